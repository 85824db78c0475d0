// DXF input: telling ASCII from binary DXF, reading one group at a time as a
// pair of texts from either flavour, searching forward for a section or table,
// and the progress spinner.
#include <bit>
#include <cstdint>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "converter.h"
#include "modern_dxf.h"

int16_t dxfType = 0;
long endOfHeaders = 0;

namespace {

// Longest text of an ASCII line; the rest of a longer line is dropped.
constexpr int asciiTextLimit = groupTextSize - 2;
// Longest binary text (codes 0 to 9, 105, 1000 to 1009).
constexpr int binaryTextLimit = groupTextSize - 1;
// Longest binary chunk: two hexadecimal digits per byte must fit the value text.
constexpr int chunkLimit = (groupTextSize - 2) / 2;

constexpr char sentinelText[] = "AutoCAD Binary DXF";
constexpr size_t sentinelCompared = sizeof sentinelText - 1;   // 18
constexpr size_t sentinelLength = 22;

int16_t spinner = 0;

inline char lowerASCII(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// One line of an ASCII DXF into `text`. The line feed, and a carriage return
// just before it, are not kept; characters beyond asciiTextLimit are dropped.
// False when the file ends (or fails) before the first character of the line.
bool readLine(FILE* dxf, char* text) {
    int c = getc_unlocked(dxf);
    if (c == EOF) return false;
    int n = 0;          // characters stored (at most asciiTextLimit + 1)
    bool crLast = false;
    bool cut = false;
    while (c != EOF && c != '\n') {
        if (n <= asciiTextLimit) text[n++] = static_cast<char>(c);
        else cut = true;
        crLast = (c == '\r');
        c = getc_unlocked(dxf);
    }
    // A CR before the line feed belongs to the line end, not to the text.
    if (c == '\n' && crLast && !cut) --n;
    if (n > asciiTextLimit) n = asciiTextLimit;
    text[n] = '\0';
    return true;
}

// "%d" of a 32-bit or smaller value, without the cost of the format engine.
void putDecimal(char* text, int32_t value) {
    char digits[12];
    int n = 0;
    uint32_t u = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (value < 0) *text++ = '-';
    while (n > 0) *text++ = digits[--n];
    *text = '\0';
}

void putDouble(char* text, double value) {
    // Fixed point with six decimals. A magnitude of about 1e248 and more has
    // more integer digits than the value text holds; such a value is written
    // in exponent form with every significant digit, so that it reaches the
    // DWG unchanged instead of as a cut-off digit string.
    // std::to_chars gives exactly the text of "%f", several times faster.
    const std::to_chars_result r =
        std::to_chars(text, text + groupTextSize - 1, value, std::chars_format::fixed, 6);
    if (r.ec == std::errc()) {
        *r.ptr = '\0';
        return;
    }
    std::snprintf(text, groupTextSize, "%.17g", value);
}

int16_t readDoubleText(char* valuetext, FILE* dxf) {
    double value;
    if (readFloat(&value, dxf) != resultSuccess) return resultReadError;
    putDouble(valuetext, value);
    return resultSuccess;
}

int16_t readIntegerText(char* valuetext, FILE* dxf) {
    int16_t value;
    if (readInteger(&value, dxf) != resultSuccess) return resultReadError;
    putDecimal(valuetext, value);
    return resultSuccess;
}

int16_t readLongText(char* valuetext, FILE* dxf) {
    unsigned char b[4];
    if (std::fread(b, 1, sizeof b, dxf) != sizeof b) return resultReadError;
    const uint32_t bits = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    putDecimal(valuetext, static_cast<int32_t>(bits));
    return resultSuccess;
}

int16_t readExtendedGroup(FILE* dxf, char* codetext, char* valuetext) {
    int16_t code;
    if (readInteger(&code, dxf) != resultSuccess) return resultReadError;
    putDecimal(codetext, code);
    if (code == 1004) return readBinary(valuetext, dxf);
    if (code >= 1000 && code <= 1009) return readString(valuetext, dxf);
    if (code >= 1010 && code <= 1059) return readDoubleText(valuetext, dxf);
    // 1071 is the one 32-bit integer of extended data; 1060 to 1070 and 1072
    // to 1079 are 16-bit.
    if (code == 1071) return readLongText(valuetext, dxf);
    if (code >= 1060 && code <= 1079) return readIntegerText(valuetext, dxf);
    std::printf("\nFATAL ERROR : Unknown XDATA group code %d in readGroup()\n", code);
    return resultUnknownCode;
}

int16_t readBinaryGroup(FILE* dxf, char* codetext, char* valuetext) {
    const int code = getc_unlocked(dxf);
    if (code == EOF) return resultReadError;
    putDecimal(codetext, code);
    // Code 105 is the handle of DIMSTYLE entries (5 is DIMBLK there): a text.
    if (code <= 9 || code == 105) return readString(valuetext, dxf);
    if (code <= 59) return readDoubleText(valuetext, dxf);
    if (code <= 79) return readIntegerText(valuetext, dxf);
    if (code >= 140 && code <= 149) return readDoubleText(valuetext, dxf);
    if (code >= 170 && code <= 179) return readIntegerText(valuetext, dxf);
    if (code >= 210 && code <= 239) return readDoubleText(valuetext, dxf);
    if (code == 255) return readExtendedGroup(dxf, codetext, valuetext);
    std::printf("\nFATAL ERROR : Unknown group code %d in readGroup()\n", code);
    return resultUnknownCode;
}

// Binary DXF of AC1012 and later: every group code is two bytes (unsigned,
// little-endian), code 0 included, with no 255 escape. The value's form
// follows from the code.
int16_t readWideBinaryGroup(FILE* dxf, char* codetext, char* valuetext) {
    const int lo = getc_unlocked(dxf);
    const int hi = getc_unlocked(dxf);
    if (lo == EOF || hi == EOF) return resultReadError;
    const int code = lo | (hi << 8);
    putDecimal(codetext, code);
    switch (wideValueForm(code)) {
    case WideValue::text: return readString(valuetext, dxf);
    case WideValue::real: return readDoubleText(valuetext, dxf);
    case WideValue::int16: return readIntegerText(valuetext, dxf);
    case WideValue::int32: return readLongText(valuetext, dxf);
    case WideValue::int64: {
        unsigned char b[8];
        if (std::fread(b, 1, sizeof b, dxf) != sizeof b) return resultReadError;
        uint64_t bits = 0;
        for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[i];
        const std::to_chars_result r =
            std::to_chars(valuetext, valuetext + groupTextSize - 1, static_cast<int64_t>(bits));
        *r.ptr = '\0';
        return resultSuccess;
    }
    case WideValue::int8: {
        const int b = getc_unlocked(dxf);
        if (b == EOF) return resultReadError;
        putDecimal(valuetext, b);
        return resultSuccess;
    }
    case WideValue::chunk: return readBinary(valuetext, dxf);
    case WideValue::unknown: break;
    }
    std::printf("\nFATAL ERROR : Unknown group code %d in readGroup()\n", code);
    return resultUnknownCode;
}

}  // namespace

bool equalNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (lowerASCII(*a) != lowerASCII(*b)) return false;
        if (*a == '\0') return true;
    }
}

int16_t groupCode(const char* codetext) {
    // Every pass takes the code of every group: the usual form (blanks, then
    // up to nine digits) is read here, with the result strtol gives it;
    // anything else (tabs, signs, longer numbers, no number) goes to strtol.
    const char* p = codetext;
    while (*p == ' ') ++p;
    const char* q = p;
    int value = 0;
    while (*q >= '0' && *q <= '9' && q - p < 9) value = value * 10 + (*q++ - '0');
    if (q != p && !(*q >= '0' && *q <= '9')) return static_cast<int16_t>(value);
    return static_cast<int16_t>(std::strtol(codetext, nullptr, 10));
}

void windmill() {
    static constexpr char turns[4] = {'|', '/', '-', '\\'};
    putchar_unlocked(turns[spinner & 3]);
    putchar_unlocked('\r');
    spinner = static_cast<int16_t>(spinner >= 3 ? 0 : spinner + 1);
}

int16_t setDXFFileType(const char* path) {
    FILE* f = std::fopen(path, "r");
    if (f == nullptr) return resultNoDXF;
    char first[25] = "";
    char second[25] = "";
    const int got = std::fscanf(f, "%24s %24s", first, second);
    std::fclose(f);
    if (got == 2 && groupCode(first) == 0 && equalNoCase(second, "SECTION")) {
        startModernFilter(1);
        return dxfASCII;
    }

    f = std::fopen(path, "rb");
    if (f == nullptr) return resultNoDXF;
    // The sentinel and the first group's code: 0 as one byte and then the
    // "S" of SECTION, or 0 as two bytes (AC1012 and later).
    unsigned char head[sentinelLength + 2];
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (n >= sentinelCompared && std::memcmp(head, sentinelText, sentinelCompared) == 0) {
        const bool wide = n == sizeof head && head[sentinelLength] == 0 && head[sentinelLength + 1] == 0;
        startModernFilter(wide ? 2 : 1);
        return dxfBinary;
    }
    return resultNotDXF;
}

int16_t readString(char* valuetext, FILE* dxf) {
    int n = 0;
    for (;;) {
        const int c = getc_unlocked(dxf);
        if (c == EOF || (c != 0 && n == binaryTextLimit)) {
            // No zero byte before the end of the file, or a text that does
            // not fit the value buffer: the file cannot be read any further.
            valuetext[n] = '\0';
            return resultReadError;
        }
        valuetext[n] = static_cast<char>(c);
        if (c == 0) return resultSuccess;
        ++n;
    }
}

int16_t readInteger(int16_t* value, FILE* dxf) {
    const int lo = getc_unlocked(dxf);
    const int hi = getc_unlocked(dxf);
    if (lo == EOF || hi == EOF) return resultReadError;
    *value = static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
    return resultSuccess;
}

int16_t readFloat(double* value, FILE* dxf) {
    unsigned char b[8];
    if (std::fread(b, 1, sizeof b, dxf) != sizeof b) return resultReadError;
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[i];
    *value = std::bit_cast<double>(bits);
    return resultSuccess;
}

int16_t readBinary(char* valuetext, FILE* dxf) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const int n = getc_unlocked(dxf);
    valuetext[0] = '\0';
    if (n == EOF || n > chunkLimit) return resultReadError;
    unsigned char bytes[chunkLimit];
    if (std::fread(bytes, 1, static_cast<size_t>(n), dxf) != static_cast<size_t>(n)) return resultReadError;
    for (int i = 0; i < n; ++i) {
        valuetext[2 * i] = hex[bytes[i] >> 4];
        valuetext[2 * i + 1] = hex[bytes[i] & 15];
    }
    valuetext[2 * n] = '\0';
    return resultSuccess;
}

int16_t readRawGroup(FILE* dxf, char* codetext, char* valuetext) {
    if (dxfType == dxfASCII) {
        if (!readLine(dxf, codetext) || !readLine(dxf, valuetext)) return resultReadError;
        return resultSuccess;
    }
    if (binaryCodeWidth == 2) return readWideBinaryGroup(dxf, codetext, valuetext);
    return readBinaryGroup(dxf, codetext, valuetext);
}

int16_t readGroup(FILE* dxf, char* codetext, char* valuetext) {
    windmill();
    // Modern drawings (and the HEADER of every drawing until its version is
    // known) go through the filter that hands release-12 groups on.
    if (modernFilterOn) return readModernGroup(dxf, codetext, valuetext);
    return readRawGroup(dxf, codetext, valuetext);
}

int16_t findStartOf(FILE* dxf, const char* name1, const char* name2) {
    char code[groupTextSize];
    char value[groupTextSize];
    for (;;) {
        int16_t r = readGroup(dxf, code, value);
        if (r != resultSuccess) return r;
        if (groupCode(code) != 0 || !equalNoCase(value, name1)) continue;
        r = readGroup(dxf, code, value);
        if (r != resultSuccess) return r;
        if (groupCode(code) == 2 && equalNoCase(value, name2)) return resultSuccess;
    }
}

// Skips the sentinel at the start of a binary DXF opened for reading.
bool skipBinarySentinel(FILE* dxf) {
    unsigned char head[sentinelLength];
    return std::fread(head, 1, sizeof head, dxf) == sizeof head;
}
