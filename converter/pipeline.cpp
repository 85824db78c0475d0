// The conversion of one DXF file into one DWG file: the order of every pass
// over the DXF. Each pass after the HEADER section starts again just behind
// it, so that the DWG sections come out in file order: header block,
// entities, symbol tables, block definitions.
#include <cstdint>
#include <cstdio>
#include <string>

#include "converter.h"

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

inline bool isGroup0(const char* value) {
    return groupCode(codeText) == 0 && equalNoCase(valueText, value);
}

// Seeks to the end of the HEADER section and searches for SECTION `name`:
// -1 when found, `missing` when not.
int16_t seekSection(FILE* dxf, const char* name, int16_t missing) {
    if (std::fseek(dxf, endOfHeaders, SEEK_SET) != 0) return missing;
    return findStartOf(dxf, "SECTION", name) == resultSuccess ? resultSuccess : missing;
}

// Numbers the blocks in BLOCKS order and records one flag line per BLOCK
// entity: its group 70, or "0" when it has none, so that line k of the flag
// file always belongs to block k.
int16_t blockNamePass(FILE* dxf) {
    int16_t r = seekSection(dxf, "BLOCKS", resultNoBlocks);
    if (r != resultSuccess) return r;
    bool inBlock = false;      // inside a BLOCK entity
    bool nameMark = false;     // the next group 2 names a block
    bool flagWritten = false;  // the current BLOCK entity has its flag line
    for (;;) {
        r = readGroup(dxf, codeText, valueText);
        if (r != resultSuccess) return r;
        const int16_t code = groupCode(codeText);
        if (code == 0) {
            if (inBlock && !flagWritten) writeToBlockFlagFile("0");
            if (equalNoCase(valueText, "ENDSEC")) return resultSuccess;
            inBlock = equalNoCase(valueText, "BLOCK");
            if (inBlock) {
                nameMark = true;
                flagWritten = false;
            }
        } else if (code == 2 && nameMark) {
            matchBlockName(valueText, 3);
            nameMark = false;
        } else if (code == 70 && inBlock && !flagWritten) {
            writeToBlockFlagFile(valueText);
            flagWritten = true;
        }
    }
}

// AC1009: records the status (group 68) of every VIEWPORT entity, "0" for one
// without it, in the order of the entities.
int16_t viewportPass(FILE* dxf) {
    int16_t r = seekSection(dxf, "ENTITIES", resultNoEntities);
    if (r != resultSuccess) return r;
    bool inViewport = false;
    for (;;) {
        r = readGroup(dxf, codeText, valueText);
        if (r != resultSuccess) return r;
        const int16_t code = groupCode(codeText);
        if (code == 0) {
            if (inViewport) writeToViewportStackFile("0");
            if (equalNoCase(valueText, "ENDSEC")) return resultSuccess;
            inViewport = equalNoCase(valueText, "VIEWPORT");
        } else if (code == 68 && inViewport) {
            writeToViewportStackFile(valueText);
            inViewport = false;
        }
    }
}

// Hands every group up to the section's ENDSEC to the entity translators;
// `start` opens the DWG section once the first group has been read.
int16_t translateSection(FILE* dxf, void (*start)()) {
    int16_t r = readGroup(dxf, codeText, valueText);
    if (r != resultSuccess) return r;
    start();
    int32_t blockcounter = 0;
    while (!isGroup0("ENDSEC")) {
        r = processENTITIES(dxf, codeText, valueText, &blockcounter);
        if (r != resultSuccess) return r;
    }
    return resultSuccess;
}

// A failed write of the DWG or of an index file ends the conversion.
int16_t writeFailure() {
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
    int16_t r = setHeaderValues(dxf);
    if (r != resultSuccess) return r;
    writeheader();
    endOfHeaders = std::ftell(dxf);
    if (endOfHeaders < 0) return resultReadError;
    if ((r = writeFailure()) != resultSuccess) return r;

    if ((r = blockNamePass(dxf)) != resultSuccess) return r;
    if ((r = writeFailure()) != resultSuccess) return r;
    if (buildShapes(dxf, 1) != resultSuccess) return resultStyleTable;
    if ((r = writeFailure()) != resultSuccess) return r;
    if (kvct.outputversion >= 4) {
        if ((r = viewportPass(dxf)) != resultSuccess) return r;
        if ((r = writeFailure()) != resultSuccess) return r;
    }

    if ((r = seekSection(dxf, "ENTITIES", resultNoEntities)) != resultSuccess) return r;
    if ((r = translateSection(dxf, startentitywrite)) != resultSuccess) return r;
    if ((r = writeFailure()) != resultSuccess) return r;

    if ((r = buildTables(dxf)) != resultSuccess) return r;

    if ((r = seekSection(dxf, "BLOCKS", resultNoBlockDefs)) != resultSuccess) return r;
    if ((r = translateSection(dxf, startblockdefwrite)) != resultSuccess) return r;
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
    // Without its index files the conversion cannot be complete: the DWG is
    // abandoned like one whose write failed, so an earlier DWG of that name
    // stays as it was.
    const bool abandoned = r == resultWriteTemp;
    if (abandoned) outputfailed = true;
    terminatewrite();
    // A failed write removes the DWG whatever else went wrong, so that is
    // what the user is told.
    if (outputfailed && !abandoned) r = resultWriteDWG;
    return r;
}
