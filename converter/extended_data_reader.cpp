// Reading the extended data that ends a DXF entity.
//
// Extended data is the last part of an entity: groups with codes from 1000
// up, up to the next 0 group. In AC1009 files each group becomes one item of
// the entity record (a point takes its three groups and is written at its z
// group); application and layer names become their entry numbers. Older
// records have no place for extended data, and its groups are read and
// passed over.
#include <cstring>

#include "converter.h"
#include "group_code.h"

namespace {

constexpr int16_t vAC1009 = 4;

// The DXF name of an entity type, for the warning about left-out items.
const char* entityName(uint8_t type)
{
    switch (type) {
    case KVEN_LINE: return "LINE";
    case KVEN_POINT: return "POINT";
    case KVEN_CIRCLE: return "CIRCLE";
    case KVEN_SHAPE: return "SHAPE";
    case KVEN_TEXT: return "TEXT";
    case KVEN_ARC: return "ARC";
    case KVEN_TRACE: return "TRACE";
    case KVEN_SOLID: return "SOLID";
    case KVEN_BLOCK: return "BLOCK";
    case KVEN_ENDBLK: return "ENDBLK";
    case KVEN_INSERT: return "INSERT";
    case KVEN_ATTDEF: return "ATTDEF";
    case KVEN_ATTRIB: return "ATTRIB";
    case KVEN_SEQEND: return "SEQEND";
    case KVEN_POLYLINE: return "POLYLINE";
    case KVEN_VERTEX: return "VERTEX";
    case KVEN_3DLINE: return "3DLINE";
    case KVEN_3DFACE: return "3DFACE";
    case KVEN_DIMENSION: return "DIMENSION";
    case KVEN_VIEWPORT: return "VIEWPORT";
    default: return "?";
    }
}

// The coordinates of the entity's points as their groups come: a point
// item is written at its z group; a coordinate its groups leave out is the
// one of the point before it (some writers give x only when it changes),
// never what another item left in kvxd.
double point[3];

// Fills kvxd from one group; true when the group completes an item.
bool takeGroup(int16_t c, const char* value)
{
    kvxd.code = c;
    switch (c) {
    case 1000:
        copyGroupText(kvxd.value.text, sizeof kvxd.value.text, value);
        return true;
    case 1001:
        matchAppidName(value, 1);
        return true;
    case 1002:
        kvxd.value.byte = static_cast<uint8_t>(value[0]);
        return true;
    case 1003:
        matchLayername(value, 2);
        return true;
    case 1004:
        writeBinaryData(value);
        return true;
    case 1005:
        setHandle(value, 2);
        return true;
    case 1010: case 1011: case 1012: case 1013:
        point[0] = groupReal(value);
        return false;
    case 1020: case 1021: case 1022: case 1023:
        point[1] = groupReal(value);
        return false;
    case 1030: case 1031: case 1032: case 1033:
        // The point is written at its z group, under the code of its x group.
        kvxd.code = static_cast<int16_t>(c - 20);
        point[2] = groupReal(value);
        std::memcpy(kvxd.value.point, point, sizeof point);
        return true;
    case 1040: case 1041: case 1042:
        kvxd.value.real = groupReal(value);
        return true;
    case 1070:
        kvxd.value.int16 = static_cast<int16_t>(groupInteger(value));
        return true;
    case 1071:
        kvxd.value.int32 = groupInteger(value);
        return true;
    default:
        return false;  // other codes, also those below 1000, give no item
    }
}

} // namespace

int16_t processXDATA(FILE* dxf, char* code, char* value)
{
    const bool carried = kvct.outputversion >= vAC1009;
    kvenhd.hasxdata = carried ? 1 : 0;
    writeentity1();
    if (carried)
        startextendeddatawrite();

    // Once an item does not fit in the record, it and all items after it are
    // left out, so that what is written stays the data's beginning.
    bool full = false;
    // Each entity's points start from the origin.
    point[0] = point[1] = point[2] = 0.0;
    for (;;) {
        if (carried && !full && takeGroup(quickGroupCode(code), value))
            full = writeextendeddata() == 0;
        const int16_t r = readGroup(dxf, code, value);
        if (r != resultSuccess)
            return r;
        if (quickGroupCode(code) == 0)
            break;
    }
    if (full)
        std::printf("\n    QUARN Warning : Extended data too long in entity %s, items left out\n\n",
                    entityName(kvenhd.enttype));
    return resultSuccess;
}
