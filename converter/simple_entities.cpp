// Translators of the stand-alone entity types: LINE, 3DLINE, POINT, CIRCLE,
// ARC, TRACE, SOLID, 3DFACE, SHAPE and TEXT. Each resets the entity records,
// sets its start values and stores its own group codes; the common codes,
// extended data and the writing of the record are the shared loop's.
#include "converter.h"

namespace {

bool lineGroup(int16_t c, const char* value)
{
    kvenline& e = kven.line;
    // Group 30 is the start point's z only, not an elevation.
    return storePoint(e.start, c, 10, value) || storePoint(e.end, c, 11, value);
}

bool pointGroup(int16_t c, const char* value)
{
    kvenpoint& e = kven.point;
    if (storeElevatedPoint(e.location, c, value)) return true;
    switch (c) {
    case 50: e.xangle = groupAngle(value); return true;
    default: return false;
    }
}

bool circleGroup(int16_t c, const char* value)
{
    kvencircle& e = kven.circle;
    if (storeElevatedPoint(e.center, c, value)) return true;
    switch (c) {
    case 40: e.radius = groupReal(value); return true;
    default: return false;
    }
}

bool arcGroup(int16_t c, const char* value)
{
    kvencircle& e = kven.arc;
    switch (c) {
    case 50: e.startangle = groupAngle(value); return true;
    case 51: e.endangle = groupAngle(value); return true;
    default: return circleGroup(c, value);
    }
}

bool cornerGroup(kventrace& e, int16_t c, const char* value)
{
    return storePoint(e.corner1, c, 10, value) || storePoint(e.corner2, c, 11, value) ||
           storePoint(e.corner3, c, 12, value) || storePoint(e.corner4, c, 13, value);
}

// Corners of TRACE and SOLID. Their record holds two-dimensional corners:
// the first corner's z (group 30) is the entity's elevation.
bool traceGroup(int16_t c, const char* value)
{
    kventrace& e = kven.trace;
    return storeElevatedPoint(e.corner1, c, value) || cornerGroup(e, c, value);
}

// 3DFACE keeps the z of every corner in its record; none is an elevation.
bool face3dGroup(int16_t c, const char* value)
{
    if (c == 70) {
        kven.face3d.invisedges = static_cast<int16_t>(groupInteger(value));
        return true;
    }
    return cornerGroup(kven.face3d, c, value);
}

bool shapeGroup(int16_t c, const char* value)
{
    kvenshape& e = kven.shape;
    if (storeElevatedPoint(e.inspt, c, value)) return true;
    switch (c) {
    case 2: matchShapeTable(value); return true;
    case 40: e.size = groupReal(value); return true;
    case 41: e.xscale = groupReal(value); return true;
    case 50: e.rotation = groupAngle(value); return true;
    case 51: e.oblique = groupAngle(value); return true;
    default: return false;
    }
}

bool textGroup(int16_t c, const char* value)
{
    kventext& e = kven.text;
    switch (c) {
    case 1: copyGroupText(e.text, sizeof e.text, value); return true;
    case 7: matchShapeName(value, 1); return true;
    default: return textPropertyGroup(c, value, e.inspt, e.props, 73);
    }
}

} // namespace

// Fields that a malformed entity leaves out stay 0: each translator clears
// its part of kven before it sets the start values.

int16_t processLINE(FILE* dxf, char* code, char* value)
{
    initEntityHeader(KVEN_LINE);
    kven.line = kvenline{};
    return translateEntityGroups(dxf, code, value, "LINE", lineGroup);
}

// 3DLINE carries the groups of LINE.
int16_t process3DLINE(FILE* dxf, char* code, char* value)
{
    initEntityHeader(KVEN_3DLINE);
    kven.line = kvenline{};
    return translateEntityGroups(dxf, code, value, "3DLINE", lineGroup);
}

int16_t processPOINT(FILE* dxf, char* code, char* value)
{
    initEntityHeader(KVEN_POINT);
    kven.point = kvenpoint{};
    return translateEntityGroups(dxf, code, value, "POINT", pointGroup);
}

int16_t processCIRCLE(FILE* dxf, char* code, char* value)
{
    initEntityHeader(KVEN_CIRCLE);
    kven.circle = kvencircle{};
    return translateEntityGroups(dxf, code, value, "CIRCLE", circleGroup);
}

int16_t processARC(FILE* dxf, char* code, char* value)
{
    initEntityHeader(KVEN_ARC);
    kven.arc = kvencircle{};
    return translateEntityGroups(dxf, code, value, "ARC", arcGroup);
}

int16_t processTRACE(FILE* dxf, char* code, char* value)
{
    initEntityHeader(KVEN_TRACE);
    kven.trace = kventrace{};
    return translateEntityGroups(dxf, code, value, "TRACE", traceGroup);
}

int16_t processSOLID(FILE* dxf, char* code, char* value)
{
    initEntityHeader(KVEN_SOLID);
    kven.solid = kventrace{};  // a SOLID of three corners has corner 4 at (0, 0, 0)
    return translateEntityGroups(dxf, code, value, "SOLID", traceGroup);
}

int16_t process3DFACE(FILE* dxf, char* code, char* value)
{
    initEntityHeader(KVEN_3DFACE);
    kven.face3d = kventrace{};
    return translateEntityGroups(dxf, code, value, "3DFACE", face3dGroup);
}

int16_t processSHAPE(FILE* dxf, char* code, char* value)
{
    initEntityHeader(KVEN_SHAPE);
    kven.shape = kvenshape{};
    kven.shape.xscale = 1.0;
    // A shape that no shape file lists keeps style 0: a drawing without
    // styles gets STANDARD there.
    if (nameIndexCount(NameKind::shape) == 0) matchShapeName("STANDARD", 0);
    return translateEntityGroups(dxf, code, value, "SHAPE", shapeGroup);
}

int16_t processTEXT(FILE* dxf, char* code, char* value)
{
    initEntityHeader(KVEN_TEXT);
    kven.text.inspt[0] = kven.text.inspt[1] = kven.text.inspt[2] = 0.0;
    kven.text.props = kventextprops{};
    kven.text.props.widthfactor = 1.0;
    kven.text.text[0] = '\0';
    // A TEXT without group 7 has the style STANDARD.
    matchShapeName("STANDARD", 1);
    return translateEntityGroups(dxf, code, value, "TEXT", textGroup);
}
