// Fuzz target: the DXF group reader over arbitrary bytes, in both flavours.
// The first input byte chooses the flavour (bit 0 clear: ASCII, set: binary)
// and, with bit 1, a drawing read through the filter for modern drawings
// (binary with two-byte group codes); the rest is the stream the reader
// walks until it reports the end or an error.
#include <cstdint>
#include <cstdio>
#include <unistd.h>
#include <fcntl.h>

#include "converter.h"
#include "modern_dxf.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reader turns the spinner and prints its error lines on standard output.
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    dxfType = (data[0] & 1) ? 1 : 2;
    if (data[0] & 2)
        startModernFilter(dxfType == 1 ? 2 : 1);
    else
        modernFilterOn = false;
    FILE* stream = fmemopen(const_cast<uint8_t*>(data + 1), size - 1, dxfType == 2 ? "r" : "rb");
    if (!stream) return 0;
    char code[256];
    char value[256];
    // Every successful read consumes at least one byte, so this ends; the cap
    // only keeps a single input short.
    for (int i = 0; i < 1 << 20 && readGroup(stream, code, value) == -1; ++i) {
    }
    std::fclose(stream);
    return 0;
}
