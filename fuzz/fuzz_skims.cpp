// Fuzz target: the skims of the passes that want only some codes, and
// readGroup's own reads in the filter's usual state, against the groups
// handed through the filter one by one. Each input is converted twice in a
// private temporary directory, with those short ways off and on, the
// spinner starting at the same turn: the results, the DWGs and the console
// output must be the same, byte for byte. Most inputs worth it are modern
// drawings (the seeds of fuzz_convert serve).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "converter.h"
#include "modern_dxf.h"

static char workdir[] = "/tmp/quarn-fuzz-skims-XXXXXX";

static void removeWorkdir() {
    deleteTempFiles();
    unlink("IN.DXF");
    unlink("IN.DWG");
    unlink("IN.DWG.$tmp");
    unlink("CONSOLE");
    if (chdir("/") == 0) rmdir(workdir);
}

static std::string readAll(const char* name) {
    std::string bytes;
    if (FILE* f = std::fopen(name, "rb")) {
        char chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
        std::fclose(f);
    }
    return bytes;
}

struct Conversion {
    int16_t result;
    std::string dwg;
    std::string console;
};

static uint64_t spinnerAtStart;

static Conversion convert(bool skims) {
    std::fflush(stdout);
    const int console = open("CONSOLE", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (console < 0 || dup2(console, 1) < 0) std::abort();
    close(console);
    setModernSkims(skims);
    setModernUsualReads(skims);
    groupReader::spinnerTurns = spinnerAtStart;
    Conversion c;
    c.result = quarnFile("IN.DXF");
    std::fflush(stdout);
    setModernSkims(true);
    setModernUsualReads(true);
    c.dwg = readAll("IN.DWG");
    c.console = readAll("CONSOLE");
    deleteTempFiles();
    unlink("IN.DWG");
    return c;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    spinnerAtStart = groupReader::spinnerTurns;
    if (!mkdtemp(workdir) || chdir(workdir) != 0) std::abort();
    std::atexit(removeWorkdir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (FILE* f = std::fopen("IN.DXF", "wb")) {
        if (size != 0 && std::fwrite(data, 1, size, f) != size) std::abort();
        if (std::fclose(f) != 0) std::abort();
    } else {
        std::abort();
    }
    const Conversion one = convert(false);
    const Conversion other = convert(true);
    if (one.result != other.result || one.dwg != other.dwg || one.console != other.console) {
        std::fprintf(stderr, "skims change the conversion: result %d against %d, DWG %zu against %zu bytes%s, "
                             "console %zu against %zu bytes%s\n",
                     other.result, one.result, other.dwg.size(), one.dwg.size(), one.dwg == other.dwg ? "" : " (differs)",
                     other.console.size(), one.console.size(), one.console == other.console ? "" : " (differs)");
        std::abort();
    }
    unlink("IN.DXF");
    return 0;
}
