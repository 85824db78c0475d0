// DXF input: telling ASCII from binary DXF, reading one group at a time as a
// pair of texts from either flavour, searching forward for a section or table,
// and the progress spinner.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "converter.h"
#include "modern_dxf.h"

int16_t dxfType = 0;
long endOfHeaders = 0;
// The four turns: | / - \ each followed by a carriage return.
uint64_t groupReader::spinnerTurns = std::bit_cast<uint64_t>(std::array<char, 8>{'|', '\r', '/', '\r', '-', '\r', '\\', '\r'});

constinit groupReader::RecentReals groupReader::recentReals;
#if defined(__GLIBC__) && defined(__SSE2__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constinit groupReader::LineFeedWindow groupReader::lineFeedWindow{};
#endif

using groupReader::advanceSpinner;
using groupReader::spinnerTurns;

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

inline char lowerASCII(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// ---- the stream's read buffer, scanned in place ----
// The readers look at the bytes stdio has already read for the stream (the
// same pointers getc_unlocked advances) and take whole lines, texts and
// numbers from there with one search and one copy. The stream's position is
// therefore always exactly behind the last byte taken: ftell, fseek and every
// other stdio call see the stream as if it had been read byte by byte. Where
// the buffer holds too little (at its end, or with a C library whose FILE is
// opaque) the byte-by-byte forms below do the work, with the same results.
#if defined(__GLIBC__)
inline size_t buffered(FILE* f, const char** p) {
    *p = f->_IO_read_ptr;
    return static_cast<size_t>(f->_IO_read_end - f->_IO_read_ptr);
}
inline void take(FILE* f, size_t n) { f->_IO_read_ptr += n; }
#else
inline size_t buffered(FILE*, const char** p) {
    *p = nullptr;
    return 0;
}
inline void take(FILE*, size_t) {}
#endif

// n bytes into `out`; false (having read what there was) when the file ends first.
inline bool readBytes(FILE* f, void* out, size_t n) {
    const char* p;
    if (buffered(f, &p) >= n) {
        std::memcpy(out, p, n);
        take(f, n);
        return true;
    }
    return std::fread(out, 1, n, f) == n;
}

// readLine for a line that does not end inside the buffer: byte by byte.
bool readLineSlowly(FILE* dxf, char* text) {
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

// Line feeds in eight bytes: the high bit of the first line feed byte (in
// file order, on a little-endian machine) is the lowest bit set; bits above
// it may be set falsely.
constexpr uint64_t eachByte = 0x0101010101010101ULL;
inline uint64_t lineFeeds(uint64_t w) {
    const uint64_t x = w ^ (eachByte * '\n');
    return (x - eachByte) & ~x & (eachByte * 0x80);
}

// The end of a line found `line` bytes on in the buffer: `text` holds the
// line's first bytes (at least min(line, asciiTextLimit)); cut and end it.
inline void endLine(FILE* dxf, const char* p, size_t line, char* text) {
    size_t n = line;
    // A CR before the line feed is dropped. (On a line too long for the
    // text the CR stands beyond the limit anyway.)
    if (n != 0 && p[n - 1] == '\r') --n;
    if (n > static_cast<size_t>(asciiTextLimit)) n = asciiTextLimit;
    text[n] = '\0';
    take(dxf, line + 1);
}

// One line of an ASCII DXF into `text`. The line feed, and a carriage return
// just before it, are not kept; characters beyond asciiTextLimit are dropped.
// False when the file ends (or fails) before the first character of the line.
inline bool readLine(FILE* dxf, char* text) {
    const char* p;
    const size_t avail = buffered(dxf, &p);
    if constexpr (std::endian::native == std::endian::little) {
        if (avail >= groupTextSize) {
            // Sixteen bytes at a time are copied into the text (which has
            // room for all of the first groupTextSize) until they hold the
            // line feed; most lines of a DXF end within the first sixteen.
            for (size_t i = 0; i < groupTextSize; i += 16) {
                uint64_t w[2];
                std::memcpy(w, p + i, 16);
                std::memcpy(text + i, w, 16);
                const uint64_t lf0 = lineFeeds(w[0]);
                const uint64_t lf1 = lineFeeds(w[1]);
                if ((lf0 | lf1) != 0) {
                    const size_t at = lf0 != 0 ? static_cast<size_t>(std::countr_zero(lf0)) / 8
                                               : 8 + static_cast<size_t>(std::countr_zero(lf1)) / 8;
                    endLine(dxf, p, i + at, text);
                    return true;
                }
            }
            const void* lf = std::memchr(p + groupTextSize, '\n', avail - groupTextSize);
            if (lf == nullptr) return readLineSlowly(dxf, text);
            endLine(dxf, p, static_cast<size_t>(static_cast<const char*>(lf) - p), text);
            return true;
        }
    }
    const void* lf = avail != 0 ? std::memchr(p, '\n', avail) : nullptr;
    if (lf == nullptr) return readLineSlowly(dxf, text);
    const size_t line = static_cast<size_t>(static_cast<const char*>(lf) - p);
    std::memcpy(text, p, line < static_cast<size_t>(asciiTextLimit) ? line : asciiTextLimit);
    endLine(dxf, p, line, text);
    return true;
}

// Bit i set where byte i of the 32 bytes at p is `byte`.
inline uint32_t byteMask(const char* p, char byte) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8(byte);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const uint32_t lo = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, lf)));
    const uint32_t hi = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, lf)));
    return lo | (hi << 16);
#else
    uint32_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        uint64_t w;
        std::memcpy(&w, p + 8 * k, 8);
        // (std::byteswap is C++23.)
        if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
        // The high bit of each byte that is `byte`, exactly...
        const uint64_t x = w ^ (eachByte * static_cast<unsigned char>(byte));
        const uint64_t low7 = eachByte * 0x7F;
        const uint64_t zero = ~(((x & low7) + low7) | x | low7);
        // ...gathered into eight bits, byte i to bit i.
        mask |= static_cast<uint32_t>(((zero >> 7) * 0x0102040810204080ULL) >> 56) << (8 * k);
    }
    return mask;
#endif
}

// Bit i set where byte i of the 32 bytes at p is a line feed.
inline uint32_t lineFeedMask(const char* p) { return byteMask(p, '\n'); }

// Bit i set where byte i of the 64 bytes at p is a line feed.
inline uint64_t lineFeedMask64(const char* p) {
    return lineFeedMask(p) | static_cast<uint64_t>(lineFeedMask(p + 32)) << 32;
}

// "%d" of a 32-bit or smaller value, without the cost of the format engine.
[[gnu::noinline]] void putDecimal(char* text, int32_t value) {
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

// "%d" of the group codes 0 to 1099, four characters and a zero each.
struct CodeTexts {
    char text[1100][5];
    constexpr CodeTexts() : text{} {
        for (int c = 0; c < 1100; ++c) {
            char digits[4] = {};
            int n = 0;
            int v = c;
            do {
                digits[n++] = static_cast<char>('0' + v % 10);
                v /= 10;
            } while (v != 0);
            for (int i = 0; i < n; ++i) text[c][i] = digits[n - 1 - i];
        }
    }
};
constexpr CodeTexts codeTexts;

// The code text of a binary group: "%d" of the code.
inline void putCode(char* codetext, int code) {
    if (code >= 0 && code < 1100) std::memcpy(codetext, codeTexts.text[code], 5);
    else putDecimal(codetext, code);
}

constexpr char digitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// "%f" of a real whose value times a million, rounded, is below 2^44.
// Returns false (writing nothing) when the value is too large, not finite, or
// so near the middle between two millionths that the product computed in
// double precision cannot tell which way "%f" rounds it.
bool putSmallDouble(char* text, double value) {
    const double scaled = (value < 0 ? -value : value) * 1e6;
    // Below 2^43 the product is within 2^-11 of the exact one.
    if (!(scaled < 0x1p43)) return false;
    const uint64_t millionths = static_cast<uint64_t>(scaled + 0.5);
    const double off = scaled - static_cast<double>(millionths);
    if (off > 0.49 || off < -0.49) return false;
    uint32_t whole = static_cast<uint32_t>(millionths / 1000000);   // below 2^25
    const uint32_t part = static_cast<uint32_t>(millionths - uint64_t{whole} * 1000000);
    if (std::signbit(value)) *text++ = '-';   // "%f" keeps the sign of -0.0 and of tiny negatives
    // The whole part, two digits at a time from the back.
    const int length = whole < 10 ? 1 : whole < 100 ? 2 : whole < 1000 ? 3 : whole < 10000 ? 4 : whole < 100000 ? 5
                     : whole < 1000000 ? 6 : whole < 10000000 ? 7 : 8;
    char* at = text + length;
    while (whole >= 100) {
        const uint32_t two = whole % 100;
        whole /= 100;
        at -= 2;
        std::memcpy(at, digitPairs + 2 * two, 2);
    }
    if (whole >= 10) std::memcpy(at - 2, digitPairs + 2 * whole, 2);
    else at[-1] = static_cast<char>('0' + whole);
    text += length;
    *text++ = '.';
    std::memcpy(text, digitPairs + 2 * (part / 10000), 2);
    std::memcpy(text + 2, digitPairs + 2 * (part / 100 % 100), 2);
    std::memcpy(text + 4, digitPairs + 2 * (part % 100), 2);
    text[6] = '\0';
    return true;
}

using groupReader::RecentReal;
using groupReader::recentRealFor;

bool putNewDouble(char* text, double value, RecentReal& recent);

// "%f" of the value into text (with room for groupTextSize bytes); true.
inline bool putDouble(char* text, double value) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    RecentReal& recent = recentRealFor(bits);
    if (recent.bits == bits) [[likely]] {
        std::memcpy(text, recent.text, 16);
        return true;
    }
    return putNewDouble(text, value, recent);
}

[[gnu::noinline]] bool putNewDouble(char* text, double value, RecentReal& recent) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    if (putSmallDouble(recent.text, value)) {
        recent.bits = bits;
        std::memcpy(text, recent.text, 16);
        return true;
    }
    // Fixed point with six decimals. A magnitude of about 1e248 and more has
    // more integer digits than the value text holds; such a value is written
    // in exponent form with every significant digit, so that it reaches the
    // DWG unchanged instead of as a cut-off digit string.
    // std::to_chars gives exactly the text of "%f", several times faster.
    const std::to_chars_result r =
        std::to_chars(text, text + groupTextSize - 1, value, std::chars_format::fixed, 6);
    if (r.ec == std::errc()) {
        *r.ptr = '\0';
        return true;
    }
    std::snprintf(text, groupTextSize, "%.17g", value);
    return true;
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
    if (!readBytes(dxf, b, sizeof b)) return resultReadError;
    const uint32_t bits = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    putDecimal(valuetext, static_cast<int32_t>(bits));
    return resultSuccess;
}

int16_t readExtendedGroup(FILE* dxf, char* codetext, char* valuetext) {
    int16_t code;
    if (readInteger(&code, dxf) != resultSuccess) return resultReadError;
    putCode(codetext, code);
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
    putCode(codetext, code);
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

using groupReader::BinaryForm;
using groupReader::oneByteCodes;

// Binary DXF of AC1012 and later: every group code is two bytes (unsigned,
// little-endian), code 0 included, with no 255 escape. The value's form
// follows from the code.
// `codeOut`, when given, gets the code as a number (as groupCode reads its text).
int16_t readWideBinaryGroup(FILE* dxf, char* codetext, char* valuetext, int16_t* codeOut = nullptr) {
    const int lo = getc_unlocked(dxf);
    const int hi = getc_unlocked(dxf);
    if (lo == EOF || hi == EOF) return resultReadError;
    const int code = lo | (hi << 8);
    putCode(codetext, code);
    if (codeOut != nullptr) *codeOut = static_cast<int16_t>(code);
    switch (wideValueForm(code)) {
    case WideValue::text: return readString(valuetext, dxf);
    case WideValue::real: {
        // Every digit the double holds: the shortest text that reads back
        // as the same value, not the six decimals of the one-byte flavour.
        // A drawing repeats many values often: the texts of the reals met
        // lately are kept under their bits, 4,096 of them (160 KB; 256 let
        // the coordinates of a 100,000-entity drawing push each other out).
        // A slot that holds none yet holds zero and its text.
        struct RecentShortest {
            uint64_t bits = 0;
            char text[32] = "0";
        };
        static RecentShortest recent[4096];
        double value;
        if (readFloat(&value, dxf) != resultSuccess) return resultReadError;
        const uint64_t bits = std::bit_cast<uint64_t>(value);
        RecentShortest& slot = recent[(bits * 0x9E3779B97F4A7C15ULL) >> 52];
        if (slot.bits != bits) {
            // At most 24 characters ("-2.2250738585072014e-308").
            const std::to_chars_result r = std::to_chars(slot.text, slot.text + sizeof slot.text - 1, value);
            *r.ptr = '\0';
            slot.bits = bits;
        }
        std::memcpy(valuetext, slot.text, sizeof slot.text);
        return resultSuccess;
    }
    case WideValue::int16: return readIntegerText(valuetext, dxf);
    case WideValue::int32: return readLongText(valuetext, dxf);
    case WideValue::int64: {
        unsigned char b[8];
        if (!readBytes(dxf, b, sizeof b)) return resultReadError;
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
    // Each turn is a character and a carriage return; the four turns repeat.
    char turn[2];
    std::memcpy(turn, &spinnerTurns, 2);
#if defined(__GLIBC__)
    // Both bytes straight into the room left in the stream's buffer, where
    // putchar_unlocked would put them one by one. A stream without room (or
    // line-buffered or unbuffered, which never shows any) goes the usual way.
    FILE* out = stdout;
    if (out->_IO_write_end - out->_IO_write_ptr >= 2) {
        std::memcpy(out->_IO_write_ptr, turn, 2);
        out->_IO_write_ptr += 2;
    } else {
        putchar_unlocked(turn[0]);
        putchar_unlocked(turn[1]);
    }
#else
    putchar_unlocked(turn[0]);
    putchar_unlocked(turn[1]);
#endif
    advanceSpinner(1);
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
    // The whole text, zero byte included, in the buffer: one search, one copy.
    const char* p;
    const size_t avail = buffered(dxf, &p);
    if (avail >= 32) {
        // Most texts are short: their zero byte is among the first 32, which
        // are copied whole (the value text has room for them).
        if (const uint32_t zeros = byteMask(p, '\0')) {
            std::memcpy(valuetext, p, 32);
            take(dxf, static_cast<size_t>(std::countr_zero(zeros)) + 1);
            return resultSuccess;
        }
    }
    const size_t window = avail < binaryTextLimit + 1 ? avail : binaryTextLimit + 1;
    if (const void* zero = window != 0 ? std::memchr(p, 0, window) : nullptr) {
        const size_t n = static_cast<size_t>(static_cast<const char*>(zero) - p) + 1;
        std::memcpy(valuetext, p, n);
        take(dxf, n);
        return resultSuccess;
    }
    if (window == binaryTextLimit + 1) {
        // Longer than the value text: what the byte-by-byte loop gives.
        std::memcpy(valuetext, p, binaryTextLimit);
        valuetext[binaryTextLimit] = '\0';
        take(dxf, window);
        return resultReadError;
    }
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
    if (!readBytes(dxf, b, sizeof b)) return resultReadError;
    uint64_t bits = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&bits, b, sizeof bits);
    } else {
        for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[i];
    }
    *value = std::bit_cast<double>(bits);
    return resultSuccess;
}

int16_t readBinary(char* valuetext, FILE* dxf) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const int n = getc_unlocked(dxf);
    valuetext[0] = '\0';
    if (n == EOF || n > chunkLimit) return resultReadError;
    unsigned char bytes[chunkLimit];
    if (!readBytes(dxf, bytes, static_cast<size_t>(n))) return resultReadError;
    for (int i = 0; i < n; ++i) {
        valuetext[2 * i] = hex[bytes[i] >> 4];
        valuetext[2 * i + 1] = hex[bytes[i] & 15];
    }
    valuetext[2 * n] = '\0';
    return resultSuccess;
}

// The usual forms' work after the group's code text is written and the
// stream is past the group, so that the rarer, longer ones are the last call
// of the reader (a jump, without a frame of its own to set up).
[[gnu::noinline]] bool putDecimalGroup(char* valuetext, int32_t value) {
    putDecimal(valuetext, value);
    return true;
}

bool groupReader::readBinaryShortGroup(FILE* dxf, char* codetext, char* valuetext) {
    if constexpr (std::endian::native != std::endian::little) return false;
    const char* p;
    // Room for the longest text such a group may have, and for the 32 bytes
    // looked at for a text's end.
    if (buffered(dxf, &p) < 320) return false;
    const unsigned code = static_cast<unsigned char>(p[0]);
    switch (oneByteCodes.form[code]) {
    case BinaryForm::text: {
        // Most texts are shorter than 16 bytes: one look at 16 bytes, and
        // at the next 16 only for a longer one.
#if defined(__SSE2__)
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        uint32_t zeros = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(first, _mm_setzero_si128())));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(valuetext), first);
#else
        uint32_t zeros = 0;
#endif
        if (zeros == 0) {
            zeros = byteMask(p + 1, '\0');
            if (zeros == 0) return false;
            std::memcpy(valuetext, p + 1, 32);
        }
        std::memcpy(codetext, codeTexts.text[code], 5);
        take(dxf, 2 + static_cast<size_t>(std::countr_zero(zeros)));
        return true;
    }
    case BinaryForm::real: {
        double value;
        std::memcpy(&value, p + 1, 8);
        std::memcpy(codetext, codeTexts.text[code], 5);
        take(dxf, 9);
        return putDouble(valuetext, value);
    }
    case BinaryForm::int16: {
        int16_t value;
        std::memcpy(&value, p + 1, 2);
        std::memcpy(codetext, codeTexts.text[code], 5);
        take(dxf, 3);
        if (value >= 0 && value < 100) {
            // Flags and colours: mostly one or two digits.
            std::memcpy(valuetext, digitPairs + 2 * value + (value < 10), 2);
            valuetext[1 + (value >= 10)] = '\0';
            return true;
        }
        return putDecimalGroup(valuetext, value);
    }
    default: return false;
    }
}

int16_t readRawGroup(FILE* dxf, char* codetext, char* valuetext) {
    if (dxfType == dxfASCII) {
        if (groupReader::readShortGroup(dxf, codetext, valuetext)) return resultSuccess;
        if (!readLine(dxf, codetext) || !readLine(dxf, valuetext)) return resultReadError;
        return resultSuccess;
    }
    if (binaryCodeWidth == 2) return readWideBinaryGroup(dxf, codetext, valuetext);
    if (groupReader::readBinaryShortGroup(dxf, codetext, valuetext)) return resultSuccess;
    return readBinaryGroup(dxf, codetext, valuetext);
}

namespace {

// readGroupAfterTurn of an ASCII drawing in the filter's usual state (a
// function of its own, so that the other readings do not set up its frame).
[[gnu::noinline]] int16_t readUsualGroup(FILE* dxf, char* codetext, char* valuetext) {
    int16_t r;
    if (modernUsual::readGroupIn<false>(dxf, codetext, valuetext, r)) return r;
    return readModernGroup(dxf, codetext, valuetext);
}

}  // namespace

int16_t groupReader::readGroupAfterTurn(FILE* dxf, char* codetext, char* valuetext) {
    // Modern drawings (and the HEADER of every drawing until its version is
    // known) go through the filter that hands release-12 groups on.
    if (modernFilterOn) {
        if (modernUsual::ways != nullptr && dxfType == dxfASCII) return readUsualGroup(dxf, codetext, valuetext);
        return readModernGroup(dxf, codetext, valuetext);
    }
    return readRawGroup(dxf, codetext, valuetext);
}

namespace {

// `turns` turns of the spinner at once: the bytes that as many windmill
// calls print, from a run of the four turns.
[[gnu::noinline]] void turnSpinnerSlowly(long turns) {
    static constexpr char four[] = "|\r/\r-\r\\\r";
    static char run[520];
    if (run[0] == '\0') {
        for (size_t i = 0; i < sizeof run; ++i) run[i] = four[i % 8];
    }
    // Where the run starts: at the next turn's character.
    const auto start = [] {
        char next;
        std::memcpy(&next, &spinnerTurns, 1);
        return run + (next == '|' ? 0 : next == '/' ? 2 : next == '-' ? 4 : 6);
    };
#if defined(__GLIBC__)
    // As windmill does: into the room left in the stream's buffer when it fits.
    FILE* out = stdout;
    if (turns <= 256 && out->_IO_write_end - out->_IO_write_ptr >= 2 * turns) {
        std::memcpy(out->_IO_write_ptr, start(), static_cast<size_t>(2 * turns));
        out->_IO_write_ptr += 2 * turns;
        advanceSpinner(static_cast<unsigned>(turns));
        return;
    }
#endif
    while (turns > 0) {
        const long n = turns < 256 ? turns : 256;
        std::fwrite(start(), 1, static_cast<size_t>(2 * n), stdout);
        advanceSpinner(static_cast<unsigned>(n));
        turns -= n;
    }
}

// turnSpinnerSlowly for the usual few turns with room in stdout's buffer:
// the word of the four turns stored as often as needed (the bytes stored
// beyond the turns lie in the room left in the buffer, which later output
// overwrites).
inline void turnSpinner(long turns) {
#if defined(__GLIBC__)
    FILE* out = stdout;
    if (turns <= 64 && out->_IO_write_end - out->_IO_write_ptr >= 2 * turns + 8) {
        char* at = out->_IO_write_ptr;
        for (long i = 0; i < 2 * turns; i += 8) std::memcpy(at + i, &spinnerTurns, 8);
        out->_IO_write_ptr += 2 * turns;
        advanceSpinner(static_cast<unsigned>(turns));
        return;
    }
#endif
    turnSpinnerSlowly(turns);
}

// groupCode of the text [p, end), one character at a time.
int16_t scalarCode(const char* p, const char* end) {
    const char* d = p;
    while (d != end && *d == ' ') ++d;
    const char* q = d;
    int value = 0;
    while (q != end && *q >= '0' && *q <= '9' && q - d < 9) value = value * 10 + (*q++ - '0');
    if (q != d && (q == end || !(*q >= '0' && *q <= '9'))) return static_cast<int16_t>(value);
    char text[groupTextSize];
    const size_t n = static_cast<size_t>(end - p);
    std::memcpy(text, p, n);
    text[n] = '\0';
    return groupCode(text);
}

// asciiLineCode worked out from the line's bytes.
int16_t lineCode(const char* p, const char* end, const char* limit) {
    if (end != p && end[-1] == '\r') --end;
    const ptrdiff_t length = end - p;
    if constexpr (std::endian::native == std::endian::little) {
        if (length >= 1 && length <= 8 && limit - p >= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            // asciiLineCode keeps what this gives: no look at the recent
            // lines here.
            const int unused = static_cast<int>(8 - length) * 8;
            int16_t code;
            if (groupReader::swarCode(w << unused, unused, &code)) return code;
        }
    }
    return scalarCode(p, end);
}

// The group code of the ASCII code line [p, end) (line feed not included),
// as groupCode reads the text readLine makes of it: the code of each short
// line met lately is kept under its bytes as they stand (a CR before the
// line feed included), so that a line met before is found with one look.
// The line is short; the buffer it lies in ends at `limit`.
[[gnu::always_inline]] inline int16_t asciiLineCode(const char* p, const char* end, const char* limit) {
    if constexpr (std::endian::native == std::endian::little) {
        const ptrdiff_t length = end - p;
        if (static_cast<size_t>(length - 1) < 7 && limit - p >= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            const uint64_t key = groupReader::lineKey(w, static_cast<int>(length));
            groupReader::SeenLine& slot = groupReader::seenLine(key);
            if (slot.line == key) return slot.code;
            const int16_t code = lineCode(p, end, limit);
            slot = groupReader::SeenLine{key, code};
            return code;
        }
    }
    return lineCode(p, end, limit);
}

// Room a group passed over may need in the buffer: code, text of up to
// binaryTextLimit bytes and its zero byte, with some to spare.
constexpr ptrdiff_t passRoom = 320;

// One line of a group found in the buffer into its text: the line's length
// is below the texts' limit; a CR before the line feed is not kept.
inline void putLine(char* text, const char* line, const char* lineEnd) {
    if (lineEnd != line && lineEnd[-1] == '\r') --lineEnd;
    const size_t n = static_cast<size_t>(lineEnd - line);
    std::memcpy(text, line, n);
    text[n] = '\0';
}

// The ASCII groups that lie wholly in a stream's buffer [p, end), both lines
// shorter than 64 bytes, one after the other: next() finds the line feeds
// of the group at p (false at one it cannot take so), step() goes behind it.
struct AsciiGroupWalk {
    const char* p;
    const char* end;
    const char* codeEnd = nullptr;    // the group's line feeds
    const char* valueEnd = nullptr;
    // Bit i of `feeds`: base[i] is a line feed (only those at p or later are left).
    const char* base = nullptr;
    uint64_t feeds = 0;

    bool next() {
        if (feeds == 0) {
            if (end - p < 64) return false;
            base = p;
            feeds = lineFeedMask64(p);
            if (feeds == 0) return false;
        }
        codeEnd = base + std::countr_zero(feeds);
        feeds &= feeds - 1;
        if (feeds == 0) {
            const char* value = codeEnd + 1;
            if (end - value < 64) return false;
            base = value;
            feeds = lineFeedMask64(value);
            if (feeds == 0) return false;
        }
        valueEnd = base + std::countr_zero(feeds);
        feeds &= feeds - 1;
        return true;
    }
    void step() { p = valueEnd + 1; }
};

// Passes over the groups of an ASCII DXF in the stream's buffer whose codes
// `wanted` does not hold, counting them in `turns`. At a wanted group that
// lies wholly in the buffer it reads that one too, into the texts, and
// returns true (its turn not counted); else it stops in front of the first
// group that does not lie wholly in the buffer (or has a long line), leaving
// that one to readRawGroup, and returns false.
bool passAsciiGroups(FILE* dxf, const GroupCodeSet& wanted, long& turns, char* codetext, char* valuetext,
                     uint32_t passedStarts) {
    const char* start;
    const size_t avail = buffered(dxf, &start);
    AsciiGroupWalk g{start, start + avail};
    for (; g.next(); g.step()) {
        const int16_t code = asciiLineCode(g.p, g.codeEnd, g.end);
        if (wanted.has(code)) {
            if (code == 0 && passedStarts != 0) {
                // The start of an entity the reading has no use for.
                const char* text = g.codeEnd + 1;
                const size_t n = static_cast<size_t>(g.valueEnd - text) - (g.valueEnd[-1] == '\r');
                if (n < 16 && g.end - text >= 16) {
                    const int type = modernStartType(text, static_cast<unsigned>(n));
                    if (type >= 0 && ((passedStarts >> type) & 1) != 0) {
                        ++turns;
                        continue;
                    }
                }
            }
            // Both lines are shorter than 64 bytes: no cut.
            const char* value = g.codeEnd + 1;
            if (g.end - value >= 64) {
                // Copies of a fixed size, the text ended behind.
                std::memcpy(codetext, g.p, 64);
                std::memcpy(valuetext, value, 64);
                codetext[g.codeEnd - g.p - (g.codeEnd != g.p && g.codeEnd[-1] == '\r')] = '\0';
                valuetext[g.valueEnd - value - (g.valueEnd != value && g.valueEnd[-1] == '\r')] = '\0';
            } else {
                putLine(codetext, g.p, g.codeEnd);
                putLine(valuetext, value, g.valueEnd);
            }
            take(dxf, static_cast<size_t>(g.valueEnd + 1 - start));
            return true;
        }
        ++turns;
    }
    take(dxf, static_cast<size_t>(g.p - start));
    return false;
}

// Length of the zero-ended text at p within the buffer's end, zero byte
// included; 0 when it is not there or too long for a value text.
inline size_t passedText(const char* p, const char* end) {
    const ptrdiff_t window = end - p < binaryTextLimit + 1 ? end - p : binaryTextLimit + 1;
    const void* zero = window > 0 ? std::memchr(p, 0, static_cast<size_t>(window)) : nullptr;
    return zero == nullptr ? 0 : static_cast<size_t>(static_cast<const char*>(zero) - p) + 1;
}

// Length of the group at p (a binary DXF with one-byte codes) when it can be
// passed over: its code not wanted, its value whole in the buffer and as
// readBinaryGroup would read it without failing; else 0.
// Inlined into the loops that call it for every group.
[[gnu::always_inline]] inline size_t passedBinaryGroup(const unsigned char* p, const char* end,
                                                       const GroupCodeSet& wanted) {
    const int code = p[0];
    if (code == 255) {
        const int16_t extended = static_cast<int16_t>(p[1] | (p[2] << 8));
        if (wanted.has(extended)) return 0;
        if (extended == 1004) return p[3] <= chunkLimit ? 4u + p[3] : 0;
        if (extended >= 1000 && extended <= 1009) {
            const size_t n = passedText(reinterpret_cast<const char*>(p + 3), end);
            return n == 0 ? 0 : 3 + n;
        }
        if (extended >= 1010 && extended <= 1059) return 11;
        if (extended == 1071) return 7;
        if (extended >= 1060 && extended <= 1079) return 5;
        return 0;
    }
    if (wanted.has(code)) return 0;
    switch (oneByteCodes.form[code]) {
    case BinaryForm::text: {
#if defined(__SSE2__)
        // Most texts end within 16 bytes (the caller leaves passRoom bytes
        // in the buffer behind p).
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        const uint32_t zeros = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(first, _mm_setzero_si128())));
        if (zeros != 0) return 2 + static_cast<size_t>(std::countr_zero(zeros));
#endif
        const size_t n = passedText(reinterpret_cast<const char*>(p + 1), end);
        return n == 0 ? 0 : 1 + n;
    }
    case BinaryForm::real: return 9;
    case BinaryForm::int16: return 3;
    case BinaryForm::other: break;
    }
    return 0;
}

// The same for two-byte codes (AC1012 and later).
[[gnu::always_inline]] inline size_t passedWideGroup(const unsigned char* p, const char* end,
                                                     const GroupCodeSet& wanted) {
    const int code = p[0] | (p[1] << 8);
    if (wanted.has(static_cast<int16_t>(code))) return 0;
    switch (wideValueForm(code)) {
    case WideValue::text: {
        const size_t n = passedText(reinterpret_cast<const char*>(p + 2), end);
        return n == 0 ? 0 : 2 + n;
    }
    case WideValue::real: return 10;
    case WideValue::int16: return 4;
    case WideValue::int32: return 6;
    case WideValue::int64: return 10;
    case WideValue::int8: return 3;
    case WideValue::chunk: return p[2] <= chunkLimit ? 3u + p[2] : 0;
    case WideValue::unknown: break;
    }
    return 0;
}

// Passes over the ASCII groups in the stream's buffer that `ways` lets the
// filter's usual state take without the filter (see modern_dxf.h); the
// groups it would hand on are added to `turnsMade`. At a 0 group `start`
// (when not null) may take the entity's start and give the ways inside it.
template <bool taking>
void skimAsciiGroups(FILE* dxf, const SkimWays& ways, long& turnsMade, SkimStart start, const TakenGroups* taken) {
    // Counted here, not through the reference: the loop does not wait for a
    // store of the count at each group.
    long turns = 0;
    const char* begin;
    const size_t avail = buffered(dxf, &begin);
    AsciiGroupWalk g{begin, begin + avail};
    const SkimWays* w = &ways;
    for (; g.next(); g.step()) {
        const int16_t code = asciiLineCode(g.p, g.codeEnd, g.end);
        const SkimWay way = code >= 0 && code < 256 ? w->way[code]
                            : code >= 256 && code < 999 ? SkimWay::drop
                                                        : SkimWay::stop;
        if (way == SkimWay::stop) {
            if (code != 0 || start == nullptr) break;
            // Both lines are shorter than 64 bytes.
            const char* text = g.codeEnd + 1;
            const size_t n = static_cast<size_t>(g.valueEnd - text) - (g.valueEnd[-1] == '\r');
            if (n >= 16 || g.end - text < 16) break;
            const SkimWays* next = start(text, static_cast<unsigned>(n));
            if (next == nullptr) break;
            w = next;
            ++turns;
            continue;
        }
        const bool takes = taking && way != SkimWay::drop && taken->has(code);
        if (way >= SkimWay::look) {
            // Both lines are shorter than 64 bytes.
            const char* text = g.codeEnd + 1;
            const size_t n = static_cast<size_t>(g.valueEnd - text) - (g.valueEnd[-1] == '\r');
            char value[groupTextSize];
            if (way == SkimWay::name && n < 16 && g.end - text >= 16) {
                w->name(code, text, static_cast<unsigned>(n), takes ? value : nullptr);
            } else {
                putLine(value, text, g.valueEnd);
                w->look(code, value);
            }
            if (takes) taken->take(code, value);
        } else if (takes) {
            char value[groupTextSize];
            putLine(value, g.codeEnd + 1, g.valueEnd);
            taken->take(code, value);
        }
        turns += way != SkimWay::drop;
    }
    turnsMade += turns;
    take(dxf, static_cast<size_t>(g.p - begin));
}

// Passes over the groups of a binary DXF as passAsciiGroups does, but stops
// at every start the reading wants (a stop costs less here than a look at
// the start's name).
void passBinaryGroups(FILE* dxf, const GroupCodeSet& wanted, long& turns) {
    const char* start;
    const size_t avail = buffered(dxf, &start);
    const char* end = start + avail;
    const char* p = start;
    const bool wide = binaryCodeWidth == 2;
    while (end - p >= passRoom) {
        const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
        const size_t n = wide ? passedWideGroup(u, end, wanted) : passedBinaryGroup(u, end, wanted);
        if (n == 0) break;
        p += n;
        ++turns;
    }
    take(dxf, static_cast<size_t>(p - start));
}

// skimAsciiGroups for a binary DXF of either code width.
template <bool taking>
void skimBinaryGroups(FILE* dxf, const SkimWays& ways, long& turnsMade, SkimStart start, const TakenGroups* taken) {
    // Counted here, not through the reference: the loop does not wait for a
    // store of the count at each group.
    long turns = 0;
    static constexpr GroupCodeSet none{};
    const char* begin;
    const size_t avail = buffered(dxf, &begin);
    const char* end = begin + avail;
    const char* p = begin;
    const bool wide = binaryCodeWidth == 2;
    const size_t w = wide ? 2 : 1;   // bytes of the code
    const SkimWays* ws = &ways;
    while (end - p >= passRoom) {
        const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
        const int code = wide ? u[0] | (u[1] << 8) : u[0] == 255 ? 999 : u[0];
        const SkimWay way = code < 256 ? ws->way[code] : code < 999 ? SkimWay::drop : SkimWay::stop;
        if (way == SkimWay::stop && (code != 0 || start == nullptr)) break;
        const size_t n = wide ? passedWideGroup(u, end, none) : passedBinaryGroup(u, end, none);
        if (n == 0) break;
        if (way == SkimWay::stop) {
            // A 0 group: its text, zero included, within the value's room.
            if (n <= w || n - w - 1 >= 16) break;
            const SkimWays* next = start(p + w, static_cast<unsigned>(n - w - 1));
            if (next == nullptr) break;
            ws = next;
            ++turns;
            p += n;
            continue;
        }
        const bool takes = taking && way != SkimWay::drop && taken->has(code);
        if (way == SkimWay::look || way == SkimWay::name) {
            // A text (the codes looked at are all texts), its zero within
            // the value's room.
            if (n <= w) break;
            char value[groupTextSize];
            if (way == SkimWay::name && n - w - 1 < 16) {
                ws->name(static_cast<int16_t>(code), p + w, static_cast<unsigned>(n - w - 1), takes ? value : nullptr);
            } else {
                std::memcpy(value, p + w, n - w);
                ws->look(static_cast<int16_t>(code), value);
            }
            if (takes) taken->take(static_cast<int16_t>(code), value);
        } else if (takes) {
            // The codes taken are those of texts.
            if (n <= w || (wide ? wideValueForm(code) != WideValue::text
                                : oneByteCodes.form[code] != BinaryForm::text)) break;
            char value[groupTextSize];
            std::memcpy(value, p + w, n - w);
            taken->take(static_cast<int16_t>(code), value);
        }
        turns += way != SkimWay::drop;
        p += n;
    }
    turnsMade += turns;
    take(dxf, static_cast<size_t>(p - begin));
}

}  // namespace

void skimRawGroups(FILE* dxf, const SkimWays& ways, long& turns, SkimStart start, const TakenGroups* taken) {
    // The usual skims take nothing: their loops look at no taken codes.
    if (dxfType == dxfASCII) {
        if (taken != nullptr)
            skimAsciiGroups<true>(dxf, ways, turns, start, taken);
        else
            skimAsciiGroups<false>(dxf, ways, turns, start, nullptr);
    } else {
        if (taken != nullptr)
            skimBinaryGroups<true>(dxf, ways, turns, start, taken);
        else
            skimBinaryGroups<false>(dxf, ways, turns, start, nullptr);
    }
}

RawGroup readRawGroupCode(FILE* dxf, char* codetext, char* valuetext) {
    if (dxfType == dxfASCII) {
#if defined(__GLIBC__)
        const char* line = dxf->_IO_read_ptr;
        unsigned length;
        if (groupReader::readShortGroup(dxf, codetext, valuetext, &length))
            return {resultSuccess, groupReader::codeOfLine(line, length, codetext)};
#endif
        if (!readLine(dxf, codetext) || !readLine(dxf, valuetext)) return {resultReadError, 0};
        return {resultSuccess, groupCode(codetext)};
    }
    if (binaryCodeWidth == 2) {
        int16_t code = 0;
        const int16_t r = readWideBinaryGroup(dxf, codetext, valuetext, &code);
        return {r, code};
    }
    const int16_t r = readRawGroup(dxf, codetext, valuetext);
    return {r, r == resultSuccess ? groupCode(codetext) : int16_t{0}};
}

int16_t readWantedGroup(FILE* dxf, char* codetext, char* valuetext, const GroupCodeSet& wanted,
                        uint32_t passedStarts) {
    long turns = 0;
    return readWantedGroupCounting(dxf, codetext, valuetext, wanted, turns, passedStarts);
}

int16_t readWantedGroupCounting(FILE* dxf, char* codetext, char* valuetext, const GroupCodeSet& wanted,
                                long& turnsMade, uint32_t passedStarts, const TakenGroups* taken) {
    if (modernFilterOn) {
        for (;;) {
            // The groups not wanted need not come through the filter one by
            // one: those it holds are let go, and inside a release-12 entity
            // those in the file are passed over.
            if (const long turns = skimModernGroups(dxf, wanted, passedStarts, taken); turns != 0) {
                turnSpinner(turns);
                turnsMade += turns;
            }
            // The filter knows the code of each group it hands on.
            const bool filtered = modernFilterOn;
            const int16_t r = readGroup(dxf, codetext, valuetext);
            ++turnsMade;
            if (r != resultSuccess) return r;
            const int16_t code = filtered ? modernGroupCode : groupCode(codetext);
            if (!wanted.has(code)) continue;
            if (taken == nullptr || !taken->has(code)) return r;
            taken->take(code, valuetext);
        }
    }
    if (!modernSkimsOn()) passedStarts = 0;
    for (;;) {
        long turns = 0;
        if (dxfType == dxfASCII) {
            if (passAsciiGroups(dxf, wanted, turns, codetext, valuetext, passedStarts)) {
                turnSpinner(turns + 1);
                turnsMade += turns + 1;
                if (taken == nullptr) return resultSuccess;
                const int16_t code = groupCode(codetext);
                if (!taken->has(code)) return resultSuccess;
                taken->take(code, valuetext);
                continue;
            }
        } else {
            passBinaryGroups(dxf, wanted, turns);
        }
        // The next group is wanted or was not passed over: it is read as
        // readGroup reads it, its turn of the spinner first.
        turnSpinner(turns + 1);
        turnsMade += turns + 1;
        const int16_t r = readRawGroup(dxf, codetext, valuetext);
        if (r != resultSuccess) return r;
        const int16_t code = groupCode(codetext);
        if (!wanted.has(code)) continue;
        if (taken == nullptr || !taken->has(code)) return r;
        taken->take(code, valuetext);
    }
}

void turnSpinnerTimes(long turns) {
    if (turns > 0) turnSpinner(turns);
}

int16_t findStartOf(FILE* dxf, const char* name1, const char* name2) {
    char code[groupTextSize];
    char value[groupTextSize];
    long turns = 0;
    return findStartOfCounting(dxf, name1, name2, code, value, turns);
}

int16_t findStartOfCounting(FILE* dxf, const char* name1, const char* name2, char* codetext, char* valuetext,
                            long& turnsMade) {
    static constexpr GroupCodeSet starts{0};
    for (;;) {
        int16_t r = readWantedGroupCounting(dxf, codetext, valuetext, starts, turnsMade);
        if (r != resultSuccess) return r;
        if (!equalNoCase(valuetext, name1)) continue;
        r = readGroup(dxf, codetext, valuetext);
        ++turnsMade;
        if (r != resultSuccess) return r;
        if (groupCode(codetext) == 2 && equalNoCase(valuetext, name2)) return resultSuccess;
    }
}

// Skips the sentinel at the start of a binary DXF opened for reading.
bool skipBinarySentinel(FILE* dxf) {
    unsigned char head[sentinelLength];
    return std::fread(head, 1, sizeof head, dxf) == sizeof head;
}
