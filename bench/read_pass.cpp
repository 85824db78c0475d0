// The floor of any conversion: one pass of readGroup over a whole DXF file,
// opened and buffered as the converter opens it, with standard output fully
// buffered as in the converter (the spinner turns once per group).
//
//   read_pass file.dxf      reads every group; prints "groups <n>" on stderr
//   read_pass --spin <n>    only turns the spinner n times
//   read_pass --wanted file.dxf
//                           reads only the groups of codes 0 and 68 (those
//                           the viewport pass looks at) with readWantedGroup;
//                           prints "groups <n>" (the groups delivered)
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "converter.h"

namespace {

char stdoutBuffer[64 * 1024];
char dxfBuffer[64 * 1024];

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, stdoutBuffer, _IOFBF, sizeof stdoutBuffer);
    if (argc == 3 && std::strcmp(argv[1], "--spin") == 0) {
        const long n = std::atol(argv[2]);
        for (long i = 0; i < n; ++i) windmill();
        std::fflush(stdout);
        return 0;
    }
    const bool wantedOnly = argc == 3 && std::strcmp(argv[1], "--wanted") == 0;
    if (argc != 2 && !wantedOnly) {
        std::fprintf(stderr, "usage: read_pass [--wanted] file.dxf | read_pass --spin count\n");
        return 2;
    }
    const char* path = argv[argc - 1];
    dxfType = setDXFFileType(path);
    if (dxfType != dxfASCII && dxfType != dxfBinary) {
        std::fprintf(stderr, "%s: not a DXF file\n", path);
        return 1;
    }
    FILE* dxf = std::fopen(path, dxfType == dxfBinary ? "rb" : "r");
    if (dxf == nullptr) {
        std::perror(path);
        return 1;
    }
    std::setvbuf(dxf, dxfBuffer, _IOFBF, sizeof dxfBuffer);
    if (dxfType == dxfBinary) skipBinarySentinel(dxf);
    char code[groupTextSize];
    char value[groupTextSize];
    long groups = 0;
    if (wantedOnly) {
        static constexpr GroupCodeSet noted{0, 68};
        while (readWantedGroup(dxf, code, value, noted) == resultSuccess) ++groups;
    } else {
        while (readGroup(dxf, code, value) == resultSuccess) ++groups;
    }
    std::fclose(dxf);
    std::fflush(stdout);
    std::fprintf(stderr, "groups %ld\n", groups);
    return 0;
}
