// The conversion of one DXF file into one DWG file: the order of every pass
// over the DXF. Each pass after the HEADER section starts again just behind
// it, so that the DWG sections come out in file order: header block,
// entities, symbol tables, block definitions.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "converter.h"
#include "group_code.h"
#include "modern_dxf.h"

namespace {

// Stream buffer of the DXF: the file is read several times from endOfHeaders on.
constexpr size_t dxfBufferSize = 64 * 1024;
char dxfBuffer[dxfBufferSize];

// Buffer size of the DWG stream.
constexpr int dwgBufferSize = 4096;

// The current group, shared by every pass and handed to the entity translators.
char codeText[groupTextSize];
char valueText[groupTextSize];

bool writerStarted = false;

// The block-name pass met a SHAPE inside the block definitions.
bool blocksHaveShapes = false;

inline bool isGroup0(const char* value) {
    return quickGroupCode(codeText) == 0 && equalNoCase(valueText, value);
}

// Seeks to the end of the HEADER section and searches for SECTION `name`:
// -1 when found, `missing` when not.
int16_t seekSection(FILE* dxf, const char* name, int16_t missing) {
    if (std::fseek(dxf, endOfHeaders, SEEK_SET) != 0) return missing;
    return findStartOf(dxf, "SECTION", name) == resultSuccess ? resultSuccess : missing;
}

// The result of findSection for a section that the DXF does not have.
constexpr int16_t sectionMissing = 0;

// Seeks to the end of the HEADER section and searches for SECTION `name` of
// an optional section: -1 when found, sectionMissing when the file reaches
// its EOF group first, or the reader's failure (a file cut short).
int16_t findSection(FILE* dxf, const char* name) {
    if (std::fseek(dxf, endOfHeaders, SEEK_SET) != 0) return resultReadError;
    static constexpr GroupCodeSet starts{0};
    int16_t r = readWantedGroup(dxf, codeText, valueText, starts);
    for (;;) {
        if (r != resultSuccess) return r;
        if (groupCode(codeText) == 0) {
            if (equalNoCase(valueText, "EOF")) return sectionMissing;
            if (equalNoCase(valueText, "SECTION")) {
                // The group behind 0 SECTION names the section; when it does
                // not, it is looked at as any other.
                r = readGroup(dxf, codeText, valueText);
                if (r != resultSuccess) return r;
                if (groupCode(codeText) == 2 && equalNoCase(valueText, name)) return resultSuccess;
                continue;
            }
        }
        r = readWantedGroup(dxf, codeText, valueText, starts);
    }
}

// Numbers the blocks in BLOCKS order and records one flag line per block:
// the group 70 of its BLOCK entity, or "0" when it has none, so that line k
// of the flag file always belongs to block k. A BLOCK entity gives a block
// only with a name (its first group 2) that no earlier BLOCK had; the
// definition pass leaves the others out. The names that the entities of the
// definitions use (layers, linetypes, text styles, blocks, dimension styles,
// applications) are noted here, so that each table builder can give them
// their numbers before its table is written. A DXF without BLOCKS section
// has no blocks.
int16_t blockNamePass(FILE* dxf) {
    blocksHaveShapes = false;
    int16_t r = findSection(dxf, "BLOCKS");
    if (r == sectionMissing) return resultSuccess;
    if (r != resultSuccess) return r;
    const bool xdata = kvct.outputversion >= 4;  // extended data is written
    bool inBlock = false;      // inside a BLOCK entity
    bool named = false;        // the BLOCK entity had its group 2
    bool flagSeen = false;     // the BLOCK entity had its group 70
    bool textEntity = false;   // TEXT, ATTDEF or ATTRIB: group 7 is a style
    bool blockRef = false;     // INSERT or DIMENSION: group 2 is a block
    bool dimension = false;    // DIMENSION: group 3 is a dimension style
    char name[groupTextSize] = "";
    char flag[groupTextSize] = "0";
    // Only these groups matter here; the others are passed over unread.
    static constexpr GroupCodeSet noted{0, 2, 3, 6, 7, 8, 70, 1001, 1003};
    for (;;) {
        r = readWantedGroup(dxf, codeText, valueText, noted);
        if (r != resultSuccess) return r;
        const int16_t code = quickGroupCode(codeText);
        if (code == 0) {
            if (inBlock) {
                const bool defined = named && nameIndexFind(NameKind::blocks, name) < 0;
                if (defined) {
                    matchBlockName(name, 3);
                    writeToBlockFlagFile(flag);
                }
                noteBlockEntity(defined);
            }
            // Each name is compared only with the names of its first letter.
            const char first = static_cast<char>(valueText[0] | 0x20);
            if (first == 'e' && equalNoCase(valueText, "ENDSEC")) break;
            inBlock = first == 'b' && equalNoCase(valueText, "BLOCK");
            named = false;
            flagSeen = false;
            std::memcpy(flag, "0", 2);
            textEntity = (first == 't' && equalNoCase(valueText, "TEXT")) ||
                         (first == 'a' && (equalNoCase(valueText, "ATTDEF") || equalNoCase(valueText, "ATTRIB")));
            // Their translators give every text the style STANDARD first.
            if (textEntity) noteBlockDefinitionName(NameKind::shape, "STANDARD");
            dimension = first == 'd' && equalNoCase(valueText, "DIMENSION");
            blockRef = dimension || (first == 'i' && equalNoCase(valueText, "INSERT"));
            if (first == 's' && equalNoCase(valueText, "SHAPE")) blocksHaveShapes = true;
        } else if (code == 2 && inBlock) {
            if (!named) std::memcpy(name, valueText, groupTextSize);
            named = true;
        } else if (code == 70 && inBlock && !flagSeen) {
            std::memcpy(flag, valueText, groupTextSize);
            flagSeen = true;
        } else if (code == 8 || (code == 1003 && xdata)) {
            noteBlockDefinitionName(NameKind::layer, valueText);
        } else if (code == 6) {
            noteBlockDefinitionName(NameKind::ltype, valueText);
        } else if (code == 7 && textEntity) {
            noteBlockDefinitionName(NameKind::shape, valueText);
        } else if (code == 2 && blockRef) {
            noteBlockDefinitionName(NameKind::blocks, valueText);
        } else if (code == 3 && dimension) {
            noteBlockDefinitionName(NameKind::dimstyle, valueText);
        } else if (code == 1001 && xdata) {
            noteBlockDefinitionName(NameKind::appid, valueText);
        }
    }
    return resultSuccess;
}

// AC1009: records the status (group 68) of every VIEWPORT entity, "0" for one
// without it, in the order of the entities.
int16_t viewportPass(FILE* dxf) {
    int16_t r = seekSection(dxf, "ENTITIES", resultNoEntities);
    if (r != resultSuccess) return r;
    bool inViewport = false;
    static constexpr GroupCodeSet noted{0, 68};
    for (;;) {
        r = readWantedGroup(dxf, codeText, valueText, noted);
        if (r != resultSuccess) return r;
        const int16_t code = quickGroupCode(codeText);
        if (code == 0) {
            if (inViewport) writeToViewportStackFile("0");
            // Most names begin with neither letter.
            const char first = static_cast<char>(valueText[0] | 0x20);
            if (first == 'e' && equalNoCase(valueText, "ENDSEC")) return resultSuccess;
            inViewport = first == 'v' && equalNoCase(valueText, "VIEWPORT");
        } else if (code == 68 && inViewport) {
            writeToViewportStackFile(valueText);
            inViewport = false;
        }
    }
}

// The anonymous blocks that entities of later releases became, behind the
// DXF's own definitions: each under its number in the BLOCK table.
int16_t translateAnonymousBlocks(FILE* dxf, int32_t& blockcounter) {
    if (!startModernReplay()) return resultSuccess;
    int16_t r = readGroup(dxf, codeText, valueText);
    while (r == resultSuccess && !isGroup0("ENDSEC")) {
        if (isGroup0("BLOCK")) {
            blockcounter = modernReplayNumber();
            admitNextBlock();
        }
        r = processSectionGroup(dxf, codeText, valueText, &blockcounter);
    }
    endModernReplay();
    return r;
}

// Hands every group up to the section's ENDSEC to the entity translators;
// `start` opens the DWG section once the first group has been read. The
// block-definition pass then adds the anonymous blocks.
int16_t translateSection(FILE* dxf, void (*start)(), bool definitions) {
    int16_t r = readGroup(dxf, codeText, valueText);
    if (r != resultSuccess) return r;
    start();
    int32_t blockcounter = 0;
    startSequenceSection();
    for (;;) {
        // The code once per group; of the names only ENDSEC's first letter
        // needs a closer look here.
        if (quickGroupCode(codeText) != 0) {
            r = readGroup(dxf, codeText, valueText);
        } else {
            if ((valueText[0] | 0x20) == 'e' && equalNoCase(valueText, "ENDSEC")) break;
            r = processSectionEntity(dxf, codeText, valueText, &blockcounter);
        }
        if (r != resultSuccess) return r;
    }
    if (definitions && (r = translateAnonymousBlocks(dxf, blockcounter)) != resultSuccess) return r;
    finishSequenceSection();
    return resultSuccess;
}

// A failed write of the DWG or of an index file ends the conversion.
int16_t writeFailure() {
    flushTempFiles();
    if (outputfailed) return resultWriteDWG;
    if (tempFileFailed) return resultWriteTemp;
    return resultSuccess;
}

// Runs one builder; any failure becomes the builder's own code.
int16_t build(int16_t r, int16_t failure) {
    if (r != resultSuccess) return failure;
    return writeFailure();
}

int16_t buildTables(FILE* dxf) {
    int16_t r;
    if ((r = build(buildBlockHeaders(), resultBlockHeaders)) != resultSuccess) return r;
    if ((r = build(buildLayers(dxf), resultLayerTable)) != resultSuccess) return r;
    if ((r = build(buildShapes(dxf, 2), resultStyleTable)) != resultSuccess) return r;
    if ((r = build(buildLinetypes(dxf), resultLtypeTable)) != resultSuccess) return r;
    if ((r = build(buildViews(dxf), resultViewTable)) != resultSuccess) return r;
    if (kvct.outputversion >= 3) {
        if ((r = build(buildUCSs(dxf), resultUcsTable)) != resultSuccess) return r;
        if ((r = build(buildViewports(dxf), resultVportTable)) != resultSuccess) return r;
    }
    if (kvct.outputversion >= 4) {
        if ((r = build(buildAppids(dxf), resultAppidTable)) != resultSuccess) return r;
        if ((r = build(buildDimStyles(dxf), resultDimstyleTable)) != resultSuccess) return r;
        if ((r = buildViewportEntityHeaders()) != resultSuccess) return r;
    }
    return writeFailure();
}

// Every pass behind the DWG header block, in file order.
int16_t convertSections(FILE* dxf) {
    resetEntityWarnings();
    startSequenceFile();
    startModernPass(ModernPass::header);
    int16_t r = setHeaderValues(dxf);
    if (r != resultSuccess) return r;
    writeheader();
    endOfHeaders = std::ftell(dxf);
    if (endOfHeaders < 0) return resultReadError;
    if ((r = writeFailure()) != resultSuccess) return r;

    startModernPass(ModernPass::blockNames);
    if ((r = blockNamePass(dxf)) != resultSuccess) return r;
    if ((r = writeFailure()) != resultSuccess) return r;
    startModernPass(ModernPass::styles);
    if (buildShapes(dxf, 1) != resultSuccess) return resultStyleTable;
    // A SHAPE whose shape no shape file lists keeps style 0: a drawing
    // without styles gets STANDARD there before the definitions need it.
    if (blocksHaveShapes && nameIndexCount(NameKind::shape) == 0) matchShapeName("STANDARD", 0);
    if ((r = writeFailure()) != resultSuccess) return r;
    if (kvct.outputversion >= 4) {
        startModernPass(ModernPass::viewports);
        if ((r = viewportPass(dxf)) != resultSuccess) return r;
        if ((r = writeFailure()) != resultSuccess) return r;
    }

    startModernPass(ModernPass::entities);
    if ((r = seekSection(dxf, "ENTITIES", resultNoEntities)) != resultSuccess) return r;
    if ((r = translateSection(dxf, startentitywrite, false)) != resultSuccess) return r;
    if ((r = writeFailure()) != resultSuccess) return r;

    startModernPass(ModernPass::tables);
    if ((r = buildTables(dxf)) != resultSuccess) return r;

    // A DXF without BLOCKS section gives a block-definition section of the
    // anonymous blocks alone.
    startModernPass(ModernPass::definitions);
    if ((r = findSection(dxf, "BLOCKS")) == sectionMissing) {
        startblockdefwrite();
        int32_t blockcounter = 0;
        startSequenceSection();
        if ((r = translateAnonymousBlocks(dxf, blockcounter)) != resultSuccess) return r;
        finishSequenceSection();
        endblockdefwrite();
        return writeFailure();
    }
    if (r != resultSuccess) return r;
    if ((r = translateSection(dxf, startblockdefwrite, true)) != resultSuccess) return r;
    endblockdefwrite();
    return writeFailure();
}

}  // namespace

int16_t quarnFile(const char* path) {
    dxfType = setDXFFileType(path);
    if (dxfType != dxfASCII && dxfType != dxfBinary) return dxfType;

    std::fputs(dxfType == dxfBinary ? "BINARY\n" : "ASCII\n", stdout);
    std::fflush(stdout);
    FILE* dxf = std::fopen(path, dxfType == dxfBinary ? "rb" : "r");
    if (dxf == nullptr) return resultOpenDXF;
    std::setvbuf(dxf, dxfBuffer, _IOFBF, dxfBufferSize);
    // A short sentinel leaves the stream at the end: the first read fails.
    if (dxfType == dxfBinary) skipBinarySentinel(dxf);

    // The DWG goes beside the DXF: the last three characters become "DWG".
    std::string dwgName(path);
    dwgName.replace(dwgName.size() >= 3 ? dwgName.size() - 3 : 0, 3, "DWG");

    if (!writerStarted) {
        initkv();
        writerStarted = true;
    }
    // Fresh name index files for this drawing. They are made before the DWG
    // is opened: a directory that cannot take them leaves an earlier DWG alone.
    if (createTempFiles() != resultSuccess) {
        std::fclose(dxf);
        return resultWriteTemp;
    }
    if (initializewrite(dwgName.c_str(), dwgBufferSize) == 0) {
        std::fclose(dxf);
        return resultOpenDWG;
    }

    int16_t r = convertSections(dxf);
    std::fclose(dxf);
    if (r == resultSuccess) {
        terminatewrite();
        if (outputfailed) r = resultWriteDWG;
        return r;
    }
    // A conversion that fails leaves nothing of its own: the unfinished DWG
    // is removed and an earlier DWG of that name stays as it was. A write
    // that failed on the way is what the user is told, unless the index
    // files were the cause.
    if (outputfailed && r != resultWriteTemp) r = resultWriteDWG;
    abandonwrite();
    return r;
}
