// The batch driver's texts: the usage line and the message of each result code.
#include <cstdint>
#include <cstdio>

#include "converter.h"

// Holds fixed wording only: one function writes its text to stdout itself, the other maps a code
// to a string and leaves the printing to its caller. They share no state and can be called in any
// order.
void helpNotes() {
    std::fputs("\nUsage   QUARN <DXF File(s)>\n", stdout);
}

// The result points to a string literal, so it stays valid for the whole run and must not be freed
// or changed. Each text carries its own indent and closing blank line.
const char* resultMessage(int16_t code) {
    switch (code) {
    case resultOpenDXF: return "    QUARN : Could not open DXF file.\n\n";
    case resultOpenDWG: return "    QUARN : Could not open DWG file.\n\n";
    // -104 means the first open failed; -102 above means the file's flavour was already known when
    // reading it failed.
    case resultNoDXF: return "    QUARN : DXF file could not be found!\n\n";
    case resultNotDXF: return "    QUARN : File is not ASCII or BINARY DXF!\n\n";
    case resultReadError: return "    QUARN : serious error reading DXF file.\n\n";
    case resultUnknownCode: return "    QUARN : Unknown group code found.\n\n";
    case resultBadVersion: return "    QUARN : DXF file is a version not known to QUARN.\n\n";
    case resultNoEntities: return "    QUARN : DXF file does not have an entity section!\n\n";
    case resultLayerTable: return "    QUARN : Can't find LAYER table in DXF file!!\n\n";
    case resultAppidTable: return "    QUARN : Can't find APPID table in DXF file!!\n\n";
    case resultStyleTable: return "    QUARN : Can't find STYLE table in DXF!!!\n\n";
    case resultLtypeTable: return "    QUARN : Can't find LTYPE table in DXF file!!\n\n";
    case resultViewTable: return "    QUARN : Can't find VIEW table in DXF file!!\n\n";
    case resultUcsTable: return "    QUARN : Can't find UCS table in DXF file!!\n\n";
    case resultVportTable: return "    QUARN : Can't find VIEWPORT table in DXF file!!\n\n";
    case resultDimstyleTable: return "    QUARN : Can't find DIMSTYLE table in DXF!!!\n\n";
    case resultNoBlocks: return "    QUARN : DXF file does not have an block section!\n\n";
    case resultBlockHeaders: return "    QUARN : Can't write out block headers from DXF file.\n\n";
    case resultNoBlockDefs: return "    QUARN : Can't find BLOCKS section in DXF!!!\n\n";
    case resultWriteDWG: return "    QUARN : Could not write DWG file.\n\n";
    case resultWriteTemp: return "    QUARN : Could not write temporary files in the current directory.\n\n";
    // Success (-1) lands here as well as unlisted values such as -107, so test for null before
    // printing.
    default: return nullptr;
    }
}
