// Translators of the entity types that refer to table entries or come in
// sequences: INSERT with its ATTRIBs, ATTDEF, POLYLINE with its VERTEXes,
// the SEQEND that closes either sequence, DIMENSION and VIEWPORT. Each member
// of a sequence is an entity of its own here; the writer carries the owner's
// address to the SEQEND.
#include "converter.h"

namespace {

inline int16_t int16Of(const char* value) { return static_cast<int16_t>(groupInteger(value)); }
inline uint8_t byteOf(const char* value) { return static_cast<uint8_t>(groupInteger(value)); }

bool insertGroup(int16_t c, const char* value)
{
    kveninsert& e = kven.insert;
    if (storeElevatedPoint(e.inspt, c, value)) return true;
    switch (c) {
    case 2:
        matchBlockName(value, 1);
        entityLeftOut = false;
        return true;
    case 41: e.xscale = groupReal(value); return true;
    case 42: e.yscale = groupReal(value); return true;
    case 43: e.zscale = groupReal(value); return true;
    case 44: e.colspacing = groupReal(value); return true;
    case 45: e.rowspacing = groupReal(value); return true;
    case 50: e.rotation = groupAngle(value); return true;
    case 66: e.attribsfollow = int16Of(value); return true;
    case 70: e.colcount = int16Of(value); return true;
    case 71: e.rowcount = int16Of(value); return true;
    default: return false;
    }
}

bool attdefGroup(int16_t c, const char* value)
{
    kvenattdef& e = kven.attdef;
    switch (c) {
    case 1: copyGroupText(e.defvalue, sizeof e.defvalue, value); return true;
    case 2: copyGroupText(e.tag, sizeof e.tag, value); return true;
    case 3: copyGroupText(e.prompt, sizeof e.prompt, value); return true;
    case 7: matchShapeName(value, 2); return true;
    case 70: e.attflags = byteOf(value); return true;
    default: return textPropertyGroup(c, value, e.inspt, e.props, 74);
    }
}

bool attribGroup(int16_t c, const char* value)
{
    kvenattrib& e = kven.attrib;
    switch (c) {
    case 1: copyGroupText(e.value, sizeof e.value, value); return true;
    case 2: copyGroupText(e.tag, sizeof e.tag, value); return true;
    case 7: matchShapeName(value, 4); return true;
    case 70: e.attflags = byteOf(value); return true;
    default: return textPropertyGroup(c, value, e.inspt, e.props, 74);
    }
}

bool polylineGroup(int16_t c, const char* value)
{
    kvenpolyline& e = kven.polyline;
    switch (c) {
    case 10:
    case 20:
    case 66: return true;  // the dummy point and the vertices-follow flag
    case 30: kvenhd.elevation = groupReal(value); return true;
    case 40: e.startwidth = groupReal(value); return true;
    case 41: e.endwidth = groupReal(value); return true;
    case 70: e.polyflags = int16Of(value); return true;
    case 71: e.mcount = int16Of(value); return true;
    case 72: e.ncount = int16Of(value); return true;
    case 73: e.mdensity = int16Of(value); return true;
    case 74: e.ndensity = int16Of(value); return true;
    case 75: e.surftype = int16Of(value); return true;
    default: return false;
    }
}

bool vertexGroup(int16_t c, const char* value)
{
    kvenvertex& e = kven.vertex;
    if (storeElevatedPoint(e.location, c, value)) return true;
    switch (c) {
    case 40:
        e.startwidth = groupReal(value);
        e.hasstartwidth = 1;
        return true;
    case 41:
        e.endwidth = groupReal(value);
        e.hasendwidth = 1;
        return true;
    case 42: e.bulge = groupReal(value); return true;
    case 50: e.tangent = groupAngle(value); return true;
    case 70: e.vertexflags = int16Of(value); return true;
    case 71:
    case 72:
    case 73:
    case 74:
        // facecount is the position of the last index group read.
        e.facevertex[c - 71] = int16Of(value);
        e.facecount = static_cast<int16_t>(c - 70);
        return true;
    default: return false;
    }
}

bool dimensionGroup(int16_t c, const char* value)
{
    kvendimension& e = kven.dimension;
    switch (c) {
    case 1: copyGroupText(e.dimtext, sizeof e.dimtext, value); return true;
    case 2:
        matchBlockName(value, 2);
        entityLeftOut = false;
        return true;
    case 3: matchDimStyleName(value, 1); return true;
    case 11: e.textmidpt[0] = groupReal(value); return true;
    case 21: e.textmidpt[1] = groupReal(value); return true;
    case 31: return true;  // the text midpoint has no z in the record
    case 12:
        e.clonept[0] = groupReal(value);
        e.hasclonept = 1;
        return true;
    case 22: e.clonept[1] = groupReal(value); return true;
    case 32: e.clonept[2] = groupReal(value); return true;
    case 40: e.leaderlen = groupReal(value); return true;
    case 50: e.dimangle = groupAngle(value); return true;
    case 51: e.hdir = groupAngle(value); return true;
    case 52: e.extangle = groupAngle(value); return true;
    case 53: e.textrot = groupAngle(value); return true;
    case 70: e.dimtype = byteOf(value); return true;
    default:
        // Group 30 is the definition point's z, not an elevation.
        return storePoint(e.defpt, c, 10, value) || storePoint(e.pt13, c, 13, value) ||
               storePoint(e.pt14, c, 14, value) || storePoint(e.pt15, c, 15, value) ||
               storePoint(e.pt16, c, 16, value);
    }
}

bool viewportGroup(int16_t c, const char* value)
{
    kvenviewport& e = kven.viewport;
    if (storeElevatedPoint(e.center, c, value)) return true;
    switch (c) {
    case 40: e.width = groupReal(value); return true;
    case 41: e.height = groupReal(value); return true;
    case 68: e.vpstatus = int16Of(value); return true;
    case 69: e.vpid = int16Of(value); return true;
    default: return false;
    }
}

// Start values of the text properties of ATTDEF and ATTRIB.
void clearTextProps(kventextprops& t)
{
    t = kventextprops{};
    t.widthfactor = 1.0;
}

} // namespace

// Fields that a malformed entity leaves out stay 0: each translator clears
// its part of kven before it sets the start values.

int16_t processINSERT(FILE* dxf, char* code, char* value)
{
    initEntityHeader(KVEN_INSERT);
    kveninsert& e = kven.insert;
    e = kveninsert{};
    e.xscale = e.yscale = e.zscale = 1.0;
    e.rowcount = e.colcount = 1;
    entityLeftOut = true;  // until group 2 names the block
    return translateEntityGroups(dxf, code, value, "INSERT", insertGroup);
}

int16_t processATTDEF(FILE* dxf, char* code, char* value)
{
    initEntityHeader(KVEN_ATTDEF);
    kvenattdef& e = kven.attdef;
    e.inspt[0] = e.inspt[1] = e.inspt[2] = 0.0;
    e.attflags = 0;
    clearTextProps(e.props);
    e.prompt[0] = e.tag[0] = e.defvalue[0] = '\0';
    matchShapeName("STANDARD", 2);
    return translateEntityGroups(dxf, code, value, "ATTDEF", attdefGroup);
}

int16_t processATTRIB(FILE* dxf, char* code, char* value)
{
    initEntityHeader(KVEN_ATTRIB);
    kvenattrib& e = kven.attrib;
    e.inspt[0] = e.inspt[1] = e.inspt[2] = 0.0;
    e.attflags = 0;
    e.fieldlen = 0;  // no group carries the field length
    clearTextProps(e.props);
    e.tag[0] = e.value[0] = '\0';
    matchShapeName("STANDARD", 4);
    return translateEntityGroups(dxf, code, value, "ATTRIB", attribGroup);
}

// SEQEND has no fields of its own: any code that is not common is ignored
// without a warning.
int16_t processSEQEND(FILE* dxf, char* code, char* value)
{
    initEntityHeader(KVEN_SEQEND);
    return translateEntityGroups(dxf, code, value, "SEQEND", nullptr);
}

int16_t processPOLYLINE(FILE* dxf, char* code, char* value)
{
    initEntityHeader(KVEN_POLYLINE);
    kven.polyline = kvenpolyline{};
    return translateEntityGroups(dxf, code, value, "POLYLINE", polylineGroup);
}

int16_t processVERTEX(FILE* dxf, char* code, char* value)
{
    initEntityHeader(KVEN_VERTEX);
    kven.vertex = kvenvertex{};
    return translateEntityGroups(dxf, code, value, "VERTEX", vertexGroup);
}

int16_t processDIMENSION(FILE* dxf, char* code, char* value)
{
    initEntityHeader(KVEN_DIMENSION);
    kvendimension& e = kven.dimension;
    e = kvendimension{};
    e.dimstyle = -1;  // no dimension style
    entityLeftOut = true;  // until group 2 names the block
    return translateEntityGroups(dxf, code, value, "DIMENSION", dimensionGroup);
}

int16_t processVIEWPORT(FILE* dxf, char* code, char* value)
{
    initEntityHeader(KVEN_VIEWPORT);
    kven.viewport = kvenviewport{};
    return translateEntityGroups(dxf, code, value, "VIEWPORT", viewportGroup);
}
