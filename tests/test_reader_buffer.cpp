// The group reader takes its lines, texts and numbers straight from the
// stream's buffer, and the passes that look for a few group codes pass over
// the others unread. Both must give exactly what reading byte by byte gives:
// the same texts (cut at the same length), the same results for short and
// damaged files, the same stream positions and the same spinner bytes,
// whatever the size of the stream's buffer and wherever a group straddles
// its end. The references here read byte by byte with fgetc.
#include <gtest/gtest.h>

#include <charconv>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "converter.h"
#include "modern_dxf.h"
#include "run_quarn.h"

using quarntest::StdoutCapture;
using quarntest::TempDir;
using quarntest::writeFile;

namespace {

// ---- references, byte by byte ----

struct Group {
    int16_t result = 0;
    std::string code;
    std::string value;
    long position = 0;  // ftell behind the group
    bool operator==(const Group&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Group& g) {
    return os << "{" << g.result << " '" << g.code << "' '" << g.value << "' @" << g.position << "}";
}

// A text as the C string the reader leaves in its buffer shows it.
std::string cString(const std::string& s) { return s.substr(0, s.find('\0')); }

// One ASCII line: the line feed and a CR just before it dropped (a line of
// more than 255 characters keeps its CR, which the cut at 254 drops anyway).
bool refLine(FILE* f, std::string& text) {
    int c = std::fgetc(f);
    if (c == EOF) return false;
    std::string line;
    while (c != EOF && c != '\n') {
        line += static_cast<char>(c);
        c = std::fgetc(f);
    }
    if (c == '\n' && !line.empty() && line.back() == '\r' && line.size() <= 255) line.pop_back();
    if (line.size() > 254) line.resize(254);
    text = cString(line);
    return true;
}

bool refBytes(FILE* f, unsigned char* out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const int c = std::fgetc(f);
        if (c == EOF) return false;
        out[i] = static_cast<unsigned char>(c);
    }
    return true;
}

int16_t refText(FILE* f, std::string& value) {
    value.clear();
    for (;;) {
        const int c = std::fgetc(f);
        if (c == EOF || (c != 0 && value.size() == 255)) return resultReadError;
        if (c == 0) return resultSuccess;
        value += static_cast<char>(c);
    }
}

int16_t refReal(FILE* f, std::string& value) {
    unsigned char b[8];
    if (!refBytes(f, b, 8)) return resultReadError;
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[i];
    const double d = std::bit_cast<double>(bits);
    char text[512];
    if (std::snprintf(text, sizeof text, "%f", d) >= groupTextSize) std::snprintf(text, sizeof text, "%.17g", d);
    value = text;
    return resultSuccess;
}

// A real of the two-byte flavour: the shortest text that reads back exactly.
int16_t refWideReal(FILE* f, std::string& value) {
    unsigned char b[8];
    if (!refBytes(f, b, 8)) return resultReadError;
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[i];
    char text[64];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, std::bit_cast<double>(bits));
    value.assign(text, r.ptr);
    return resultSuccess;
}

int16_t refInt(FILE* f, std::string& value, int bytes) {
    unsigned char b[8];
    if (!refBytes(f, b, static_cast<size_t>(bytes))) return resultReadError;
    uint64_t u = 0;
    for (int i = bytes - 1; i >= 0; --i) u = (u << 8) | b[i];
    long long v = bytes == 1 ? static_cast<long long>(u)
                : bytes == 2 ? static_cast<int16_t>(u)
                : bytes == 4 ? static_cast<int32_t>(u)
                             : static_cast<int64_t>(u);
    value = std::to_string(v);
    return resultSuccess;
}

int16_t refChunk(FILE* f, std::string& value) {
    value.clear();
    const int n = std::fgetc(f);
    if (n == EOF || n > 127) return resultReadError;
    unsigned char b[127];
    if (!refBytes(f, b, static_cast<size_t>(n))) return resultReadError;
    char hex[3];
    for (int i = 0; i < n; ++i) {
        std::snprintf(hex, sizeof hex, "%.2X", b[i]);
        value += hex;
    }
    return resultSuccess;
}

int16_t refBinary(FILE* f, std::string& code, std::string& value) {
    const int c = std::fgetc(f);
    if (c == EOF) return resultReadError;
    code = std::to_string(c);
    if (c <= 9 || c == 105) return refText(f, value);
    if (c <= 59 || (c >= 140 && c <= 149) || (c >= 210 && c <= 239)) return refReal(f, value);
    if (c <= 79 || (c >= 170 && c <= 179)) return refInt(f, value, 2);
    if (c != 255) {
        std::printf("\nFATAL ERROR : Unknown group code %d in readGroup()\n", c);
        return resultUnknownCode;
    }
    unsigned char b[2];
    if (!refBytes(f, b, 2)) return resultReadError;
    const int16_t x = static_cast<int16_t>(b[0] | (b[1] << 8));
    code = std::to_string(x);
    if (x == 1004) return refChunk(f, value);
    if (x >= 1000 && x <= 1009) return refText(f, value);
    if (x >= 1010 && x <= 1059) return refReal(f, value);
    if (x == 1071) return refInt(f, value, 4);
    if (x >= 1060 && x <= 1079) return refInt(f, value, 2);
    std::printf("\nFATAL ERROR : Unknown XDATA group code %d in readGroup()\n", x);
    return resultUnknownCode;
}

int16_t refWide(FILE* f, std::string& code, std::string& value) {
    unsigned char b[2];
    if (!refBytes(f, b, 2)) return resultReadError;
    const int c = b[0] | (b[1] << 8);
    code = std::to_string(c);
    switch (wideValueForm(c)) {
    case WideValue::text: return refText(f, value);
    case WideValue::real: return refWideReal(f, value);
    case WideValue::int16: return refInt(f, value, 2);
    case WideValue::int32: return refInt(f, value, 4);
    case WideValue::int64: return refInt(f, value, 8);
    case WideValue::int8: return refInt(f, value, 1);
    case WideValue::chunk: return refChunk(f, value);
    case WideValue::unknown: break;
    }
    std::printf("\nFATAL ERROR : Unknown group code %d in readGroup()\n", c);
    return resultUnknownCode;
}

// Console output with each spinner turn ("c\r") given as its step from the
// first one: runs that start at different places of the spinner compare equal
// when they turn alike and print the same lines between the turns.
std::string spinSteps(const std::string& out) {
    static const std::string turns = "|/-\\";
    std::string s;
    size_t first = std::string::npos;
    for (size_t i = 0; i < out.size(); ++i) {
        const size_t t = turns.find(out[i]);
        if (t != std::string::npos && i + 1 < out.size() && out[i + 1] == '\r') {
            if (first == std::string::npos) first = t;
            s += static_cast<char>('0' + (t + 4 - first) % 4);
            s += '\r';
            ++i;
        } else {
            s += out[i];
        }
    }
    return s;
}

// ---- reading a file every way ----

enum class Flavour { ascii, binary, wide };

// Stream buffer sizes: none (stdio's one-byte buffer), sizes that make most
// groups straddle a refill, and the converter's own.
const size_t bufferSizes[] = {0, 1, 7, 31, 64, 100, 257, 4096, 65536};

struct Opened {
    Opened(const std::string& path, Flavour flavour, size_t bufferSize) : buffer(bufferSize + 1) {
        f = std::fopen(path.c_str(), flavour == Flavour::ascii ? "r" : "rb");
        if (bufferSize == 0) std::setvbuf(f, nullptr, _IONBF, 0);
        else std::setvbuf(f, buffer.data(), _IOFBF, bufferSize);
        dxfType = flavour == Flavour::ascii ? dxfASCII : dxfBinary;
        binaryCodeWidth = flavour == Flavour::wide ? 2 : 1;
        modernFilterOn = false;
    }
    ~Opened() { std::fclose(f); }
    std::vector<char> buffer;
    FILE* f = nullptr;
};

constexpr int maxGroups = 100000;

// Every group until the first failure (included), by the reference.
std::vector<Group> referenceGroups(const std::string& path, Flavour flavour, std::string* printed) {
    Opened o(path, flavour, 4096);
    StdoutCapture capture;
    std::vector<Group> groups;
    for (int i = 0; i < maxGroups; ++i) {
        Group g;
        std::printf("%c\r", "|/-\\"[i % 4]);   // the turn readGroup makes first
        if (flavour == Flavour::ascii) {
            g.result = refLine(o.f, g.code) && refLine(o.f, g.value) ? resultSuccess : resultReadError;
        } else {
            g.result = flavour == Flavour::wide ? refWide(o.f, g.code, g.value) : refBinary(o.f, g.code, g.value);
            g.code = cString(g.code);
            g.value = cString(g.value);
        }
        if (g.result != resultSuccess) g.code = g.value = "";
        g.position = std::ftell(o.f);
        groups.push_back(g);
        if (g.result != resultSuccess) break;
    }
    if (printed) *printed = capture.text();
    return groups;
}

// The texts the reader delivers, guarded: nothing may be written past them.
struct Texts {
    char code[groupTextSize + 16];
    char value[groupTextSize + 16];
    Texts() {
        std::memset(code, 'Z', sizeof code);
        std::memset(value, 'Z', sizeof value);
    }
    bool intact() const {
        for (int i = groupTextSize; i < groupTextSize + 16; ++i)
            if (code[i] != 'Z' || value[i] != 'Z') return false;
        return true;
    }
};

// The groups that `read` (readGroup or readWantedGroup) gives from the
// start of the file to its first failure, each with ftell behind it.
template <typename Read>
std::vector<Group> groupsReadBy(const std::string& path, Flavour flavour, size_t bufferSize, std::string* printed,
                                Read read) {
    Opened o(path, flavour, bufferSize);
    StdoutCapture capture;
    std::vector<Group> groups;
    for (int i = 0; i < maxGroups; ++i) {
        Texts t;
        Group g;
        g.result = read(o.f, t.code, t.value);
        EXPECT_TRUE(t.intact()) << "group " << i;
        if (g.result == resultSuccess) {
            g.code = t.code;
            g.value = t.value;
        }
        g.position = std::ftell(o.f);
        groups.push_back(g);
        if (g.result != resultSuccess) break;
    }
    if (printed) *printed = capture.text();
    return groups;
}

std::vector<Group> readerGroups(const std::string& path, Flavour flavour, size_t bufferSize, std::string* printed) {
    return groupsReadBy(path, flavour, bufferSize, printed,
                        [](FILE* f, char* code, char* value) { return readGroup(f, code, value); });
}

std::vector<Group> wantedGroups(const std::string& path, Flavour flavour, size_t bufferSize,
                                const GroupCodeSet& wanted, std::string* printed) {
    return groupsReadBy(path, flavour, bufferSize, printed, [&wanted](FILE* f, char* code, char* value) {
        return readWantedGroup(f, code, value, wanted);
    });
}

// ---- drawings with every kind of line and value ----

struct Random {
    uint64_t x;
    explicit Random(uint64_t seed) : x(seed * 2654435761u + 88172645463325252ULL) {}
    uint32_t next() {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return static_cast<uint32_t>(x >> 16);
    }
    uint32_t below(uint32_t n) { return next() % n; }
};

// Code lines in the usual forms and in every odd one groupCode reads.
const char* const codeLines[] = {
    "  0", "  0", "  8", " 10", " 20", " 30", " 62", " 68", " 70", "  2", "  3", "  7", "1001", "1003", "1071",
    "0", "10", "000", "  0\r", " 68\r", "   0", "        0", "       10", " 70  ", "10 ", "+5", "-3", "\t62",
    "65536", "65604", "99999999", "999999999", "1234567890", "00000000068", "abc", "", " ", "\r", "6\r8", "0x10",
    "7a", "  1000000", "12345678", "8", "68",
};

std::string randomValue(Random& r) {
    static const char bytes[] = "ABCxyz019 .-+\t\r\x01\x7f\xe9\xff";
    const uint32_t kind = r.below(20);
    // Lengths that end a group within the 16 or 32 bytes the reader looks at
    // in one go, and just beyond them, as well as long ones.
    size_t n = kind < 14 ? r.below(18) : kind < 18 ? 16 + r.below(40) : 240 + r.below(400);
    std::string v;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t b = r.below(200);
        v += b == 0 ? '\0' : bytes[b % (sizeof bytes - 1)];
    }
    if (r.below(4) == 0) v += '\r';   // CR LF line end
    return v;
}

std::string randomCodeLine(Random& r) {
    if (r.below(50) == 0) return std::string(200 + r.below(200), ' ') + "0";   // a long code line
    // A zero byte ends the text: "\0" "8" reads as code 0, not 8.
    if (r.below(40) == 0) return std::string(1 + r.below(2), '\0') + (r.below(2) ? "8" : "68");
    if (r.below(10) == 0) {
        std::string digits(1 + r.below(11), ' ');
        for (char& c : digits)
            if (r.below(3) != 0) c = static_cast<char>('0' + r.below(10));
        return digits;
    }
    return codeLines[r.below(sizeof codeLines / sizeof *codeLines)];
}

std::string randomAscii(uint64_t seed, int groups) {
    Random r(seed);
    std::string s;
    for (int i = 0; i < groups; ++i) s += randomCodeLine(r) + "\n" + randomValue(r) + "\n";
    return s;
}

// Binary groups of every value form, with texts and chunks at and beyond
// their limits only where `damaged` says so.
std::string randomBinary(uint64_t seed, int groups, bool wide, bool damaged) {
    Random r(seed);
    std::string s;
    auto le = [&](uint64_t v, int n) {
        for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto text = [&](size_t n) {
        for (size_t i = 0; i < n; ++i) s += static_cast<char>(1 + r.below(255));
        s += '\0';
    };
    auto real = [&]() {
        static const double typical[] = {0.0, -0.0, 0.5, 1.5, -3.25, 100.0, 1e20, 5e-7, 4.9999999e-7, 1e300,
                                         123456.7890125, 8796093.022208, 2.5e-6, -1e-9};
        double d = typical[r.below(sizeof typical / sizeof *typical)];
        if (r.below(3) == 0) d = std::bit_cast<double>((static_cast<uint64_t>(r.next()) << 32) | r.next());
        if (d != d) d = 1.0;
        le(std::bit_cast<uint64_t>(d), 8);
    };
    auto textLength = [&]() -> size_t {
        if (damaged && r.below(30) == 0) return 255 + r.below(3);   // 256 and more: too long
        // Short ones, those about the 16 and 32 bytes the reader looks at
        // in one go for the zero byte, and long ones.
        if (r.below(8) == 0) return 200 + r.below(56);
        return r.below(4) == 0 ? 12 + r.below(24) : r.below(12);
    };
    auto chunkLength = [&]() -> int { return damaged && r.below(20) == 0 ? 128 + static_cast<int>(r.below(100)) : static_cast<int>(r.below(128)); };
    for (int i = 0; i < groups; ++i) {
        if (wide) {
            static const int codes[] = {0, 1, 2, 5, 8, 10, 20, 40, 62, 70, 90, 100, 102, 105, 140, 160, 170, 210,
                                        280, 290, 300, 310, 330, 370, 390, 400, 410, 420, 430, 440, 460, 470,
                                        999, 1000, 1004, 1010, 1040, 1070, 1071};
            int c = codes[r.below(sizeof codes / sizeof *codes)];
            if (damaged && r.below(200) == 0) c = 85;   // unknown
            le(static_cast<uint64_t>(c), 2);
            switch (wideValueForm(c)) {
            case WideValue::text: text(textLength()); break;
            case WideValue::real: real(); break;
            case WideValue::int16: le(r.next(), 2); break;
            case WideValue::int32: le(r.next(), 4); break;
            case WideValue::int64: le((static_cast<uint64_t>(r.next()) << 32) | r.next(), 8); break;
            case WideValue::int8: le(r.next(), 1); break;
            case WideValue::chunk: {
                const int n = chunkLength();
                s += static_cast<char>(n);
                for (int k = 0; k < n; ++k) s += static_cast<char>(r.next());
                break;
            }
            case WideValue::unknown: break;
            }
            continue;
        }
        // The edges of every range of codes with one value form (a table
        // tells the forms apart on the usual path).
        static const int codes[] = {0, 1, 2, 5, 8, 9, 10, 11, 20, 30, 38, 40, 50, 59, 60, 62, 68, 70, 78, 79,
                                    105, 140, 141, 149, 170, 171, 179, 210, 211, 230, 239, 255, 255, 255};
        const int c = codes[r.below(sizeof codes / sizeof *codes)];
        if (damaged && r.below(200) == 0) {
            static const int unknown[] = {80, 100, 104, 106, 139, 150, 169, 180, 209, 240, 254};
            s += static_cast<char>(unknown[r.below(sizeof unknown / sizeof *unknown)]);
            continue;
        }
        s += static_cast<char>(c);
        if (c <= 9 || c == 105) text(textLength());
        else if (c <= 59 || (c >= 140 && c <= 149) || (c >= 210 && c <= 239)) real();
        else if (c != 255) le(r.next(), 2);
        else {
            static const int xcodes[] = {1000, 1001, 1002, 1003, 1004, 1005, 1010, 1020, 1040, 1059, 1060, 1070,
                                         1071, 1079};
            int x = xcodes[r.below(sizeof xcodes / sizeof *xcodes)];
            if (damaged && r.below(100) == 0) x = 1080;
            le(static_cast<uint64_t>(x), 2);
            if (x == 1004) {
                const int n = chunkLength();
                s += static_cast<char>(n);
                for (int k = 0; k < n; ++k) s += static_cast<char>(r.next());
            } else if (x <= 1009) text(textLength());
            else if (x <= 1059) real();
            else if (x == 1071) le(r.next(), 4);
            else le(r.next(), 2);
        }
    }
    return s;
}

std::string drawingFor(Flavour flavour, uint64_t seed, int groups, bool damaged) {
    return flavour == Flavour::ascii ? randomAscii(seed, groups)
                                     : randomBinary(seed, groups, flavour == Flavour::wide, damaged);
}

const char* nameOf(Flavour f) { return f == Flavour::ascii ? "ASCII" : f == Flavour::wide ? "wide binary" : "binary"; }

// ---- readGroup against the byte-by-byte reference ----

TEST(BufferedReader, EveryGroupAsReadByteByByteInEveryBufferSize) {
    TempDir dir;
    const std::string path = dir.file("r.dxf");
    for (Flavour flavour : {Flavour::ascii, Flavour::binary, Flavour::wide}) {
        for (uint64_t seed = 1; seed <= 3; ++seed) {
            const bool damaged = seed == 3;
            writeFile(path, drawingFor(flavour, seed, 800, damaged));
            std::string expectedOut;
            const std::vector<Group> expected = referenceGroups(path, flavour, &expectedOut);
            if (!damaged) {
                ASSERT_EQ(expected.size(), 801u) << nameOf(flavour);
            }
            for (size_t size : bufferSizes) {
                std::string out;
                const std::vector<Group> got = readerGroups(path, flavour, size, &out);
                ASSERT_EQ(got.size(), expected.size()) << nameOf(flavour) << " seed " << seed << " buffer " << size;
                for (size_t i = 0; i < got.size(); ++i)
                    ASSERT_EQ(got[i], expected[i]) << nameOf(flavour) << " seed " << seed << " buffer " << size
                                                   << " group " << i;
                // One turn per group and any FATAL ERROR line, in their order.
                EXPECT_EQ(spinSteps(out), spinSteps(expectedOut)) << nameOf(flavour) << " buffer " << size;
            }
        }
    }
}

TEST(BufferedReader, FilesCutAnywhereGiveTheSameResults) {
    TempDir dir;
    const std::string path = dir.file("cut.dxf");
    for (Flavour flavour : {Flavour::ascii, Flavour::binary, Flavour::wide}) {
        const std::string whole = drawingFor(flavour, 7, 40, false);
        for (size_t cut = 0; cut <= whole.size(); cut += 1 + cut / 40) {
            writeFile(path, whole.substr(0, cut));
            const std::vector<Group> expected = referenceGroups(path, flavour, nullptr);
            for (size_t size : {size_t{0}, size_t{5}, size_t{65536}}) {
                EXPECT_EQ(readerGroups(path, flavour, size, nullptr), expected)
                    << nameOf(flavour) << " cut at " << cut << " buffer " << size;
            }
        }
    }
}

TEST(BufferedReader, LongLinesAreCutAt254WhereverTheBufferEnds) {
    // A line of n characters, then a short group: the first 254 characters
    // form the text, the CR of a CR LF end never shows, the rest of the line
    // is dropped and the next group is read whole.
    TempDir dir;
    const std::string path = dir.file("long.dxf");
    for (size_t n : {250u, 253u, 254u, 255u, 256u, 257u, 300u, 5000u, 70000u}) {
        for (const char* end : {"\n", "\r\n"}) {
            std::string line(n, 'x');
            for (size_t i = 0; i < n; i += 7) line[i] = static_cast<char>('a' + i % 26);
            writeFile(path, "  1\n" + line + end + "  0\nEOF\n");
            for (size_t size : bufferSizes) {
                const std::vector<Group> got = readerGroups(path, Flavour::ascii, size, nullptr);
                ASSERT_EQ(got.size(), 3u) << n << " buffer " << size;
                EXPECT_EQ(got[0].value, line.substr(0, std::min<size_t>(n, 254))) << n << " buffer " << size;
                EXPECT_EQ(got[1].code, "  0");
                EXPECT_EQ(got[1].value, "EOF");
                EXPECT_EQ(got[2].result, resultReadError);
            }
        }
    }
}

TEST(BufferedReader, ACarriageReturnAtABufferEndStaysOutOfTheText) {
    // "0\r" and "AB\r" with the CR as the last byte of one buffer fill and
    // the line feed as the first of the next.
    TempDir dir;
    const std::string path = dir.file("cr.dxf");
    for (size_t pad = 0; pad < 20; ++pad) {
        const std::string lead = std::string(pad, ' ') + "5\r\nX\r\n";
        writeFile(path, lead + "  0\r\nAB\r\n  0\nC\r");
        for (size_t size : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{16}}) {
            const std::vector<Group> got = readerGroups(path, Flavour::ascii, size, nullptr);
            ASSERT_EQ(got.size(), 4u);
            EXPECT_EQ(got[0].value, "X");
            EXPECT_EQ(got[1].code, "  0");
            EXPECT_EQ(got[1].value, "AB");
            // The last line has no line feed: its CR is part of the text.
            EXPECT_EQ(got[2].value, "C\r");
            EXPECT_EQ(got[3].result, resultReadError);
        }
    }
}

// Groups whose lines end in a line feed alone, in CR LF, in CR CR LF or
// hold a CR inside, each line of several lengths about the 16 and 32 bytes
// the reader looks at in one go, every code ending with every value ending:
// the texts are those of reading byte by byte (one CR before a line feed
// dropped, every other kept).
TEST(BufferedReader, EveryMixOfLineEndsGivesTheTextsOfReadingByteByByte) {
    TempDir dir;
    const std::string path = dir.file("ends.dxf");
    const char* const ends[] = {"\n", "\r\n", "\r\r\n"};
    std::string drawing;
    for (size_t codeLength : {0u, 1u, 3u, 8u, 14u}) {
        for (size_t valueLength : {0u, 1u, 5u, 10u, 13u, 14u, 15u, 20u, 27u, 28u}) {
            for (const char* codeEnd : ends) {
                for (const char* valueEnd : ends) {
                    for (bool innerCR : {false, true}) {
                        std::string value(valueLength, 'v');
                        if (innerCR && valueLength > 1) value[valueLength / 2] = '\r';
                        drawing += std::string(codeLength, ' ').substr(0, codeLength ? codeLength - 1 : 0) +
                                   (codeLength ? "8" : "") + codeEnd + value + valueEnd;
                    }
                }
            }
        }
    }
    drawing += "  0\nEOF\n";
    writeFile(path, drawing);
    const std::vector<Group> expected = referenceGroups(path, Flavour::ascii, nullptr);
    ASSERT_EQ(expected.size(), 5u * 10u * 3u * 3u * 2u + 2u);
    for (size_t size : {size_t{64}, size_t{100}, size_t{4096}, size_t{65536}}) {
        const std::vector<Group> got = readerGroups(path, Flavour::ascii, size, nullptr);
        ASSERT_EQ(got.size(), expected.size()) << size;
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "buffer " << size << " group " << i;
    }
}

// The reader keeps the line feeds of the bytes around the group it read
// last, to find the next group's ends without looking again. A seek, a
// refill of the buffer by reading byte by byte, or another file read into
// the same buffer may put other bytes at the very place where the next
// group was expected: the groups read there must be those of the new bytes.
// Part A holds groups of one shape, part B (one buffer further on) groups of
// other line lengths, its first group starting at the same place in the
// buffer as A's group k + 1.
TEST(BufferedReader, GroupsAfterASeekOrARefillAreThoseOfTheNewBytes) {
    TempDir dir;
    const std::string path = dir.file("seek.dxf");
    constexpr size_t size = 4096;
    enum class Way { seek, byteByByte, otherFile };
    int sameAddress = 0;
    for (Way way : {Way::seek, Way::byteByByte, Way::otherFile}) {
        for (int k = 1; k <= 40; ++k) {
            std::string a;
            size_t end = 0;   // behind A's group k
            for (int i = 0; a.size() < size; ++i) {
                a += " 10\n" + std::to_string(i % 7) + ".5\n";
                if (i + 1 == k) end = a.size();
            }
            a.resize(2 * size, '\n');
            // A filler group up to the place of `end`, a group whose code
            // line holds lone CRs where A's group k + 1 has its line feeds,
            // then groups with lines of other lengths (CR LF ends among them).
            std::string b = "999\n" + std::string(end - 5, 'x') + "\n" + " 10\r1.5\r  7\nq\n";
            for (int i = 0; i < 59; ++i)
                b += std::string(1 + i % 3, ' ') + std::to_string(i % 9) + (i % 4 == 0 ? "\r\n" : "\n") +
                     std::string(i % 11, 'L') + "\n";
            writeFile(path, a + b);
            const long target = static_cast<long>(2 * size + end);
            // The reference: byte by byte from the target on.
            std::vector<Group> expected;
            {
                FILE* f = std::fopen(path.c_str(), "r");
                ASSERT_EQ(std::fseek(f, target, SEEK_SET), 0);
                for (int i = 0; i < 60; ++i) {
                    Group g;
                    g.result = refLine(f, g.code) && refLine(f, g.value) ? resultSuccess : resultReadError;
                    g.position = std::ftell(f);
                    expected.push_back(g);
                }
                std::fclose(f);
            }
            std::vector<char> buffer(size);
            FILE* f = std::fopen(path.c_str(), "r");
            std::setvbuf(f, buffer.data(), _IOFBF, size);
            dxfType = dxfASCII;
            modernFilterOn = false;
            StdoutCapture capture;
            Texts t;
            for (int i = 0; i < k; ++i) ASSERT_EQ(readGroup(f, t.code, t.value), resultSuccess);
            ASSERT_EQ(std::ftell(f), static_cast<long>(end));
#if defined(__GLIBC__)
            const char* expectedAt = f->_IO_read_ptr;
#endif
            if (way == Way::seek) {
                ASSERT_EQ(std::fseek(f, target, SEEK_SET), 0);
            } else if (way == Way::byteByByte) {
                for (long at = static_cast<long>(end); at < target; ++at) ASSERT_NE(std::fgetc(f), EOF);
            } else {
                std::fclose(f);
                f = std::fopen(path.c_str(), "r");
                std::setvbuf(f, buffer.data(), _IOFBF, size);
                for (long at = 0; at < target; ++at) ASSERT_NE(std::fgetc(f), EOF);
            }
#if defined(__GLIBC__)
            if (f->_IO_read_ptr == expectedAt) ++sameAddress;
#endif
            for (int i = 0; i < 60; ++i) {
                Texts got;
                Group g;
                g.result = readGroup(f, got.code, got.value);
                ASSERT_TRUE(got.intact());
                if (g.result == resultSuccess) {
                    g.code = got.code;
                    g.value = got.value;
                }
                g.position = std::ftell(f);
                ASSERT_EQ(g, expected[static_cast<size_t>(i)]) << static_cast<int>(way) << " k " << k << " group " << i;
            }
            std::fclose(f);
        }
    }
#if defined(__GLIBC__)
    // The new bytes did lie where the next group was expected.
    EXPECT_GT(sameAddress, 40);
#endif
}

// ---- passing over groups ----

const GroupCodeSet wantedSets[] = {
    GroupCodeSet{0}, GroupCodeSet{0, 68}, GroupCodeSet{0, 2, 3, 6, 7, 8, 70, 1001, 1003}, GroupCodeSet{5, 1071},
    GroupCodeSet{},
};

// readWantedGroup gives the groups readGroup gives whose codes are wanted,
// at the same positions, with the failure where readGroup fails, and prints
// the same bytes: one spinner turn per group read, passed over or not.
TEST(PassingOver, WantedGroupsAreThoseReadGroupGives) {
    TempDir dir;
    const std::string path = dir.file("w.dxf");
    for (Flavour flavour : {Flavour::ascii, Flavour::binary, Flavour::wide}) {
        for (uint64_t seed = 11; seed <= 13; ++seed) {
            writeFile(path, drawingFor(flavour, seed, 800, seed == 13));
            std::string allOut;
            const std::vector<Group> all = readerGroups(path, flavour, 65536, &allOut);
            for (const GroupCodeSet& wanted : wantedSets) {
                std::vector<Group> expected;
                for (const Group& g : all)
                    if (g.result != resultSuccess || wanted.has(groupCode(g.code.c_str()))) expected.push_back(g);
                for (size_t size : bufferSizes) {
                    std::string out;
                    const std::vector<Group> got = wantedGroups(path, flavour, size, wanted, &out);
                    ASSERT_EQ(got, expected) << nameOf(flavour) << " seed " << seed << " buffer " << size;
                    EXPECT_EQ(spinSteps(out), spinSteps(allOut))
                        << nameOf(flavour) << " seed " << seed << " buffer " << size;
                }
            }
        }
    }
}

TEST(PassingOver, CutFilesFailAsReadGroupFails) {
    TempDir dir;
    const std::string path = dir.file("wc.dxf");
    for (Flavour flavour : {Flavour::ascii, Flavour::binary, Flavour::wide}) {
        const std::string whole = drawingFor(flavour, 21, 60, false);
        for (size_t cut = 0; cut <= whole.size(); cut += 1 + cut / 30) {
            writeFile(path, whole.substr(0, cut));
            std::string allOut;
            const std::vector<Group> all = readerGroups(path, flavour, 65536, &allOut);
            std::vector<Group> expected;
            for (const Group& g : all)
                if (g.result != resultSuccess || groupCode(g.code.c_str()) == 0) expected.push_back(g);
            std::string out;
            EXPECT_EQ(wantedGroups(path, flavour, 65536, GroupCodeSet{0}, &out), expected)
                << nameOf(flavour) << " cut at " << cut;
            EXPECT_EQ(spinSteps(out), spinSteps(allOut)) << nameOf(flavour) << " cut at " << cut;
        }
    }
}

// A wanted group found in the buffer is copied in pieces of a fixed size
// when there is room behind it, else line by line: lines of every length
// about those sizes (and about the 16 and 32 bytes readGroup looks at), with
// LF and CR LF ends, wanted and passed over, shifted across the ends of
// buffers of several sizes, and between them runs of groups passed over long
// and short enough to take the spinner's turns at once and one by one.
TEST(PassingOver, LinesAboutTheCopySizesEndWhereReadGroupEndsThem) {
    TempDir dir;
    const std::string path = dir.file("l.dxf");
    const size_t lengths[] = {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 48, 62, 63, 64, 65, 66, 126, 127, 128, 129};
    std::string body;
    int k = 0;
    for (size_t codeLength : {size_t{1}, size_t{3}, size_t{4}, size_t{15}, size_t{16}, size_t{17}, size_t{62},
                              size_t{63}, size_t{64}, size_t{65}}) {
        for (size_t valueLength : lengths) {
            for (const char* ending : {"\n", "\r\n"}) {
                // Code 0 or 68 in a line of codeLength bytes: blanks, then digits.
                const std::string digits = (k % 3 == 0) ? "68" : "0";
                const std::string code = std::string(codeLength > digits.size() ? codeLength - digits.size() : 0, ' ') + digits;
                std::string value;
                for (size_t i = 0; i < valueLength; ++i) value += static_cast<char>('a' + (i + k) % 26);
                body += code + ending + value + ending;
                // Groups passed over: from none to more than 64 of them.
                const int passed = (k * 7) % 5 == 0 ? 70 + k % 3 : k % 4;
                for (int i = 0; i < passed; ++i) body += std::string(i % 2 ? " 10" : "  8") + ending + value.substr(0, (i * 5) % 40) + ending;
                ++k;
            }
        }
    }
    for (size_t shift : {0, 1, 5, 13, 31, 40}) {
        writeFile(path, std::string(shift / 2, ' ') + "5\n" + std::string(shift - shift / 2, 'x') + "\n" + body);
        std::string allOut;
        const std::vector<Group> all = readerGroups(path, Flavour::ascii, 65536, &allOut);
        ASSERT_EQ(all.back().result, resultReadError);
        for (const GroupCodeSet& wanted : {GroupCodeSet{0, 68}, GroupCodeSet{0}, GroupCodeSet{68}}) {
            std::vector<Group> expected;
            for (const Group& g : all)
                if (g.result != resultSuccess || wanted.has(groupCode(g.code.c_str()))) expected.push_back(g);
            for (size_t size : {size_t{64}, size_t{100}, size_t{127}, size_t{128}, size_t{129}, size_t{257}, size_t{4096}, size_t{65536}}) {
                std::string out;
                ASSERT_EQ(wantedGroups(path, Flavour::ascii, size, wanted, &out), expected)
                    << "shift " << shift << " buffer " << size;
                EXPECT_EQ(spinSteps(out), spinSteps(allOut)) << "shift " << shift << " buffer " << size;
            }
        }
    }
}

TEST(PassingOver, UnderTheModernFilterGroupsAreThoseOfReadGroup) {
    // While the filter is on (the HEADER of every drawing, all of a modern
    // one), groups are read through it one by one.
    TempDir dir;
    const std::string path = dir.file("m.dxf");
    writeFile(path, "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1015\r\n  0\r\nENDSEC\r\n"
                    "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nLINE\r\n  5\r\n1F\r\n100\r\nAcDbEntity\r\n"
                    "  8\r\nWalls\r\n 10\r\n1.5\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n");
    auto values = [&](bool wanted) {
        dxfType = dxfASCII;
        startModernFilter(1);
        FILE* f = std::fopen(path.c_str(), "r");
        StdoutCapture quiet;
        char code[groupTextSize], value[groupTextSize];
        std::vector<std::string> got;
        for (int i = 0; i < 100; ++i) {
            const int16_t r = wanted ? readWantedGroup(f, code, value, GroupCodeSet{0, 8})
                                     : readGroup(f, code, value);
            if (r != resultSuccess) break;
            const int16_t c = groupCode(code);
            if (c == 0 || c == 8) got.push_back(std::string(code) + "/" + value);
        }
        std::fclose(f);
        return got;
    };
    const std::vector<std::string> expected = values(false);
    EXPECT_GE(expected.size(), 5u);
    EXPECT_EQ(values(true), expected);
    modernFilterOn = false;
}

TEST(GroupCodes, ASetHoldsExactlyItsCodes) {
    constexpr GroupCodeSet s{0, 63, 64, 68, 1071, 1087};
    for (int c = -5; c < 1200; ++c) {
        const bool member = c == 0 || c == 63 || c == 64 || c == 68 || c == 1071 || c == 1087;
        EXPECT_EQ(s.has(static_cast<int16_t>(c)), member) << c;
    }
    EXPECT_FALSE(s.has(-32768));
    EXPECT_FALSE(GroupCodeSet{}.has(0));
}

// ---- reals ----

TEST(BinaryReals, ValuesNearTheRoundingPointsAreThoseOfPrintf) {
    // Values at and next to the middle between two millionths, at the edge
    // of the fast form's range and beyond it: each must read as "%f" prints it.
    std::vector<double> values;
    for (double base : {0.0, 1.0, 2.0, 10.0, 123.0, 4095.0, 8796093.0, 8796094.0, 17592186.0, 1e9}) {
        for (double half : {0.5e-6, 1.5e-6, 2.5e-6, 0.0000125, 0.4999995, 0.9999995}) {
            double v = base + half;
            for (int step = -3; step <= 3; ++step) {
                double w = v;
                for (int k = 0; k < (step < 0 ? -step : step); ++k) w = std::nextafter(w, step < 0 ? -1e300 : 1e300);
                values.push_back(w);
                values.push_back(-w);
            }
        }
    }
    for (double v : {0x1p43 / 1e6, 8796093.022208, 8796093.0222075, 8796093.0222085, 1e-300, -1e-300, 5e-7,
                     -5e-7, 4.99999999e-7, 9.5e-7, 999999.9999995, 1e15, 1e16})
        values.push_back(v);
    TempDir dir;
    std::string bytes;
    for (double d : values) {
        bytes += static_cast<char>(10);
        const uint64_t bits = std::bit_cast<uint64_t>(d);
        for (int i = 0; i < 8; ++i) bytes += static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
    const std::string path = dir.file("reals.dxf");
    writeFile(path, bytes);
    const std::vector<Group> got = readerGroups(path, Flavour::binary, 65536, nullptr);
    ASSERT_EQ(got.size(), values.size() + 1);
    for (size_t i = 0; i < values.size(); ++i) {
        char expected[512];
        std::snprintf(expected, sizeof expected, "%f", values[i]);
        EXPECT_EQ(got[i].value, expected) << values[i];
    }
}

// Reals of the two-byte flavour, whose texts the reader keeps for the values
// it met lately: zero of both signs (a slot holding no value yet holds
// zero's bits), extremes, and ten thousand values met again and again, more
// than are kept, so that a value comes back after others took its place.
TEST(BinaryReals, WideRealsMetAgainGiveTheirShortestText) {
    std::vector<double> values = {0.0, -0.0, 0.0, 5e-324, -5e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
                                  -1.7976931348623157e308, 0.1, 1.0 / 3.0, -0.0, 0.0};
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 10000; ++i) values.push_back(round == 1 ? -i * 0.25 : i * 0.125 + 1e-9 * (i % 7));
    TempDir dir;
    std::string bytes;
    for (double d : values) {
        bytes += static_cast<char>(10);
        bytes += static_cast<char>(0);
        const uint64_t bits = std::bit_cast<uint64_t>(d);
        for (int i = 0; i < 8; ++i) bytes += static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
    const std::string path = dir.file("wide.dxf");
    writeFile(path, bytes);
    for (size_t size : {size_t{0}, size_t{65536}}) {
        const std::vector<Group> got = readerGroups(path, Flavour::wide, size, nullptr);
        ASSERT_EQ(got.size(), values.size() + 1);
        for (size_t i = 0; i < values.size(); ++i) {
            char expected[64];
            *std::to_chars(expected, expected + sizeof expected - 1, values[i]).ptr = '\0';
            ASSERT_EQ(got[i].value, expected) << i;
            ASSERT_EQ(got[i].code, "10") << i;
        }
    }
}

// ---- the spinner ----

TEST(Spinner, TurnsWrittenStraightIntoTheBufferAreThoseOfPutchar) {
    // Standard output with room for an odd number of bytes: a turn's two
    // bytes then straddle a flush.
    for (size_t size : {size_t{1}, size_t{3}, size_t{5}, size_t{4097}}) {
        StdoutCapture capture;
        std::vector<char> buffer(size);
        std::fflush(stdout);
        std::setvbuf(stdout, buffer.data(), _IOFBF, size);
        for (int i = 0; i < 1001; ++i) windmill();
        std::fflush(stdout);
        // A buffer of its own, which outlives the test: setvbuf with none
        // would keep the one about to be freed.
        static char spare[BUFSIZ];
        std::setvbuf(stdout, spare, _IOFBF, sizeof spare);
        const std::string out = capture.text();
        ASSERT_EQ(out.size(), 2002u) << size;
        const std::string turns = "|/-\\";
        const size_t first = turns.find(out[0]);
        ASSERT_NE(first, std::string::npos);
        for (size_t i = 0; i < 1001; ++i) {
            ASSERT_EQ(out[2 * i], turns[(first + i) % 4]) << i;
            ASSERT_EQ(out[2 * i + 1], '\r') << i;
        }
    }
}

}  // namespace
