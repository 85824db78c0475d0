// Well-formed sequences in the entity and block-definition sections.
//
// A DWG reader takes a VERTEX as part of the POLYLINE before it and an ATTRIB
// as part of the INSERT before it, up to the SEQEND that carries the owner's
// address; a block definition runs from its BLOCK to its ENDBLK. A DXF may
// break any of these rules; the section loop here mends what it meets, so
// that every DWG written has whole sequences and whole definitions:
//
// - a VERTEX, ATTRIB or SEQEND that no open POLYLINE or INSERT with
//   attributes owns is left out;
// - an open sequence that another entity, an ENDBLK or the end of the
//   section interrupts gets its SEQEND first;
// - a BLOCK inside an open definition closes it with an ENDBLK first, and a
//   definition still open at the end of the section gets its ENDBLK;
// - an ENDBLK without a BLOCK, and an entity of the BLOCKS section outside
//   any definition, are left out;
// - a definition that the block-name pass gave no BLOCK table record (a
//   BLOCK without a name, or with the name of an earlier definition) is left
//   out whole.
//
// Each kind of mend prints one warning line per file.
#include "converter.h"
#include "group_code.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr const char* mendTexts[] = {
    "VERTEX without a POLYLINE before it, left out",
    "ATTRIB without an INSERT with attributes before it, left out",
    "SEQEND without a POLYLINE or INSERT before it, left out",
    "POLYLINE or INSERT without SEQEND, SEQEND added",
    "Block definition without ENDBLK, ENDBLK added",
    "ENDBLK without a BLOCK before it, left out",
    "Entity outside a block definition, left out",
    "Block definition without a name or with the name of an earlier one, left out",
    "INSERT or DIMENSION without a block name, left out",
};
constexpr int mendKinds = static_cast<int>(sizeof mendTexts / sizeof mendTexts[0]);
bool warned[mendKinds];

// Per BLOCK entity of the BLOCKS section, in order: whether the block-name
// pass gave it a BLOCK table record.
std::vector<bool> blockEntityDefined;
size_t blockEntitiesSeen = 0;

// The section in hand.
int16_t openSequence = 0;    // KVEN_POLYLINE or KVEN_INSERT while its SEQEND is due
bool sequenceEmpty = false;  // no VERTEX or ATTRIB of the open sequence yet
int16_t sequenceLayer = 0;   // layer of the open sequence's owner
bool inDefinition = false;   // between a BLOCK and its ENDBLK
bool skippingDefinition = false;
int16_t definitionLayer = 0;

using Kind = EntityKind;

int16_t skipEntity(FILE* dxf, char* code, char* value) {
    for (;;) {
        const int16_t r = readGroup(dxf, code, value);
        if (r != resultSuccess) return r;
        if (quickGroupCode(code) == 0) return resultSuccess;
    }
}

// Writes a record of `type` that has no groups of its own on `layer`.
void writeBareRecord(int16_t type, int16_t layer) {
    initEntityHeader(type);
    kvenhd.layer = layer;
    writeentity1();
    writeentity2();
    emitentity();
}

void closeSequence() {
    if (openSequence == 0) return;
    openSequence = 0;
    if (ownerpending) writeBareRecord(KVEN_SEQEND, sequenceLayer);
    mendWarning(MendKind::seqendAdded);
}

void closeDefinition() {
    closeSequence();
    if (!inDefinition) return;
    inDefinition = false;
    writeBareRecord(KVEN_ENDBLK, definitionLayer);
    mendWarning(MendKind::endblkAdded);
}

}  // namespace

void mendWarning(MendKind kind) {
    const int k = static_cast<int>(kind);
    if (k < 0 || k >= mendKinds || warned[k]) return;
    warned[k] = true;
    std::printf("\n    QUARN Warning : %s\n\n", mendTexts[k]);
}

void startSequenceFile() {
    for (bool& w : warned) w = false;
    blockEntityDefined.clear();
    startSequenceSection();
}

void noteBlockEntity(bool defined) { blockEntityDefined.push_back(defined); }

void admitNextBlock() {
    if (blockEntityDefined.size() <= blockEntitiesSeen) blockEntityDefined.resize(blockEntitiesSeen + 1);
    blockEntityDefined[blockEntitiesSeen] = true;
}

void startSequenceSection() {
    openSequence = 0;
    inDefinition = false;
    skippingDefinition = false;
    blockEntitiesSeen = 0;
}

int16_t processSectionGroup(FILE* dxf, char* code, char* value, int32_t* blockcounter) {
    // Groups between entities are passed over one at a time.
    if (quickGroupCode(code) != 0) return readGroup(dxf, code, value);
    return processSectionEntity(dxf, code, value, blockcounter);
}

int16_t processSectionEntity(FILE* dxf, char* code, char* value, int32_t* blockcounter) {
    const EntityType type = entityTypeOf(value);
    const Kind kind = type.kind;
    if (kind == Kind::other) {
        // An entity of a type that is not translated is passed over, but it
        // still ends an open sequence: a VERTEX behind it has no POLYLINE.
        closeSequence();
        return translateEntity(dxf, code, value, blockcounter, type);
    }

    if (!inblockdefs) {
        // A BLOCK or ENDBLK among the drawing's entities is passed over whole
        // and writes nothing; like any other entity it ends an open sequence
        // (a POLYLINE announces VERTEX records only when one is right behind it).
        if (kind == Kind::block || kind == Kind::endblk) {
            closeSequence();
            return translateEntity(dxf, code, value, blockcounter, type);
        }
    } else {
        if (kind == Kind::block) {
            closeDefinition();
            const size_t k = blockEntitiesSeen++;
            if (k >= blockEntityDefined.size() || !blockEntityDefined[k]) {
                mendWarning(MendKind::blockLeftOut);
                skippingDefinition = true;
                return skipEntity(dxf, code, value);
            }
            skippingDefinition = false;
            const int16_t r = translateEntity(dxf, code, value, blockcounter, type);
            inDefinition = true;
            definitionLayer = kvenhd.layer;
            return r;
        }
        if (skippingDefinition) {
            if (kind == Kind::endblk) skippingDefinition = false;
            return skipEntity(dxf, code, value);
        }
        if (!inDefinition) {
            mendWarning(kind == Kind::endblk ? MendKind::endblkLeftOut : MendKind::outsideDefinition);
            return skipEntity(dxf, code, value);
        }
        if (kind == Kind::endblk) {
            closeSequence();
            inDefinition = false;
            return translateEntity(dxf, code, value, blockcounter, type);
        }
    }

    // A POLYLINE record announces VERTEX records (flag 0x80) when the entity
    // right behind it is a VERTEX; any entity there but a VERTEX or its
    // SEQEND ends the sequence, so that the flag and the records agree.
    if (openSequence == KVEN_POLYLINE && sequenceEmpty && kind != Kind::vertex && kind != Kind::seqend)
        closeSequence();
    if (kind == Kind::vertex || kind == Kind::attrib) sequenceEmpty = false;

    switch (kind) {
    case Kind::vertex:
        if (openSequence != KVEN_POLYLINE) {
            mendWarning(MendKind::vertexLeftOut);
            return skipEntity(dxf, code, value);
        }
        return translateEntity(dxf, code, value, blockcounter, type);
    case Kind::attrib:
        if (openSequence != KVEN_INSERT) {
            mendWarning(MendKind::attribLeftOut);
            return skipEntity(dxf, code, value);
        }
        return translateEntity(dxf, code, value, blockcounter, type);
    case Kind::seqend: {
        if (openSequence == 0) {
            mendWarning(MendKind::seqendLeftOut);
            return skipEntity(dxf, code, value);
        }
        const int16_t r = translateEntity(dxf, code, value, blockcounter, type);
        // A SEQEND that could not be written leaves its owner waiting.
        if (r == resultSuccess && ownerpending) writeBareRecord(KVEN_SEQEND, sequenceLayer);
        openSequence = 0;
        return r;
    }
    default:
        break;
    }

    // Any other entity ends the open sequence.
    closeSequence();
    const int16_t r = translateEntity(dxf, code, value, blockcounter, type);
    // The writer holds the owner's address once a POLYLINE, or an INSERT
    // with attributes, has been written.
    if ((kind == Kind::polyline || kind == Kind::insert) && ownerpending) {
        openSequence = kind == Kind::polyline ? KVEN_POLYLINE : KVEN_INSERT;
        sequenceEmpty = true;
        sequenceLayer = kvenhd.layer;
    }
    return r;
}

void finishSequenceSection() {
    closeSequence();
    closeDefinition();
}
