// Fuzz target: a whole conversion of one in-memory DXF file. The input is
// written as a DXF file into a private temporary directory, converted there
// (the name index files live in the current directory), and everything the
// conversion left is removed again.
//
// When the input holds shapeMark, the bytes before it are the DXF file and
// the bytes after it become the compiled shape file FONT.SHX, which the seed
// drawings name in their STYLE table; so hostile shape files are fuzzed too.
//
// Every DWG of a conversion that reports success is taken apart by the
// tests' independent DWG reader: a DWG that fails any of its structure
// checks is a finding like a crash. A conversion that fails leaves no DWG.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "converter.h"

// The tests' DWG reader, compiled in; their program runner comes along
// but is not used here.
#define QUARN_BIN "quarn"
#include "../tests/support/dwg_check.cpp"
#include "../tests/support/run_quarn.cpp"

static char workdir[] = "/tmp/quarn-fuzz-XXXXXX";

static const char shapeMark[] = "\0QUARN-SHAPE-FILE\0";
static const size_t shapeMarkSize = sizeof shapeMark - 1;

static void writeFile(const char* name, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(name, "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fclose(f) != 0) std::abort();
}

static void removeWorkdir() {
    deleteTempFiles();
    unlink("IN.DXF");
    unlink("IN.DWG");
    unlink("IN.DWG.$tmp");
    unlink("FONT.SHX");
    if (chdir("/") == 0) rmdir(workdir);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, 1);
    if (!mkdtemp(workdir) || chdir(workdir) != 0) std::abort();
    std::atexit(removeWorkdir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t dxfSize = size;
    const void* mark = memmem(data, size, shapeMark, shapeMarkSize);
    if (mark != nullptr) {
        dxfSize = static_cast<size_t>(static_cast<const uint8_t*>(mark) - data);
        writeFile("FONT.SHX", data + dxfSize + shapeMarkSize, size - dxfSize - shapeMarkSize);
    }
    writeFile("IN.DXF", data, dxfSize);
    const int16_t result = quarnFile("IN.DXF");
    // Nothing but the finished DWG may be left beside the drawing.
    if (access("IN.DWG.$tmp", F_OK) == 0) std::abort();
    if (result == resultSuccess) {
        const dwgcheck::Dwg dwg = dwgcheck::checkDwgFile("IN.DWG");
        if (!dwg.ok()) {
            std::fprintf(stderr, "DWG fails its checks:\n%s\n", dwg.report().c_str());
            std::abort();
        }
    } else if (access("IN.DWG", F_OK) == 0) {
        std::fprintf(stderr, "a failed conversion left IN.DWG\n");
        std::abort();
    }
    deleteTempFiles();
    unlink("IN.DXF");
    unlink("IN.DWG");
    unlink("FONT.SHX");
    return 0;
}
