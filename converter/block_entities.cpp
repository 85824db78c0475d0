// BLOCK and ENDBLK entities of the BLOCKS section.
//
// A block definition in the DWG is a BLOCK record, the records of the block's
// entities and an ENDBLK record. The dispatcher gives the BLOCK table entry of
// the block its address (initializeblockdef) before the BLOCK is translated.
// Outside the block-definition pass (a BLOCK or ENDBLK among the drawing's
// entities) there is no table entry to point at, and nothing is written.
#include "converter.h"
#include "group_code.h"

namespace {

// Reads the groups of an entity that is not written, up to the next 0 group.
int16_t passOver(FILE* dxf, char* code, char* value)
{
    for (;;) {
        const int16_t r = readGroup(dxf, code, value);
        if (r != resultSuccess)
            return r;
        if (quickGroupCode(code) == 0)
            return resultSuccess;
    }
}

bool blockGroup(int16_t groupcode, const char* value)
{
    kvenblock& b = kven.block;
    switch (groupcode) {
    case 1:
        copyGroupText(b.xrefpath, sizeof b.xrefpath, value);
        return true;
    case 2:   // the name was numbered by the block-name pass
    case 70:  // the flags reach the BLOCK table through the block-flag index
        return true;
    case 3:
        copyGroupText(b.blockname, sizeof b.blockname, value);
        return true;
    case 10:
        b.basept[0] = groupReal(value);
        return true;
    case 20:
        b.basept[1] = groupReal(value);
        return true;
    case 30:
        b.basept[2] = groupReal(value);
        kvenhd.elevation = b.basept[2];
        return true;
    default:
        return false;
    }
}

} // namespace

int16_t processBLOCK(FILE* dxf, char* code, char* value)
{
    if (!inblockdefs)
        return passOver(dxf, code, value);
    initEntityHeader(KVEN_BLOCK);
    kven.block = kvenblock{};  // base point 0, no name, no external reference path
    return translateEntityGroups(dxf, code, value, "BLOCK", blockGroup);
}

int16_t processENDBLK(FILE* dxf, char* code, char* value)
{
    if (!inblockdefs)
        return passOver(dxf, code, value);
    initEntityHeader(KVEN_ENDBLK);
    return translateEntityGroups(dxf, code, value, "ENDBLK", nullptr);
}
