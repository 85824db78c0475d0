// Fuzz target: a whole conversion of one in-memory DXF file. The input is
// written as a DXF file into a private temporary directory, converted there
// (the name index files live in the current directory), and everything the
// conversion left is removed again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "converter.h"

static char workdir[] = "/tmp/quarn-fuzz-XXXXXX";

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, 1);
    if (!mkdtemp(workdir) || chdir(workdir) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen("IN.DXF", "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fclose(f) != 0) std::abort();
    quarnFile("IN.DXF");
    deleteTempFiles();
    unlink("IN.DXF");
    unlink("IN.DWG");
    return 0;
}
