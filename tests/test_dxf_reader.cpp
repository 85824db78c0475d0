// The DXF reader: flavour detection, the group reader of both flavours,
// the section search and the spinner.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <cstring>
#include <string>
#include <vector>

#include "converter.h"
#include "run_quarn.h"

using quarntest::StdoutCapture;
using quarntest::TempDir;
using quarntest::readFile;
using quarntest::writeFile;

namespace {

// A value buffer with guard bytes behind its 256 bytes.
struct GuardedText {
    // An overrun of up to 64 bytes lands in memory the struct owns, so it shows as a changed guard
    // and does not damage the neighbouring variable on the stack.
    static constexpr int guard = 64;
    char bytes[groupTextSize + guard];
    // The text part is filled as well, so a reader that left out the terminating zero would hand
    // back a value with a tail of Z.
    GuardedText() { std::memset(bytes, 'Z', sizeof bytes); }
    // An overrun that writes Z itself would go unseen, so the overlong texts of the tests are made
    // of other characters.
    bool guardIntact() const {
        for (int i = groupTextSize; i < groupTextSize + guard; ++i)
            if (bytes[i] != 'Z') return false;
        return true;
    }
};

// The code and value stay empty unless the result is resultSuccess.
struct Group {
    int16_t result;
    std::string code;
    std::string value;
};

// Reads every group of `bytes` in the given flavour until the first failure
// (included in the list).
std::vector<Group> readAll(const std::string& bytes, int16_t flavour, std::string* printed = nullptr) {
    TempDir dir;
    const std::string path = dir.file("in.dxf");
    writeFile(path, bytes);
    // A binary file has to be opened raw, because its numbers may hold bytes that a text mode
    // translates or takes for the end of the file on some platforms.
    FILE* f = std::fopen(path.c_str(), flavour == dxfBinary ? "rb" : "r");
    // readGroup has no flavour argument and goes by this global, so it must be set before the
    // first read. The value outlives the test, hence each test that reads groups sets it again.
    dxfType = flavour;
    std::vector<Group> groups;
    StdoutCapture capture;
    // The bound ends the loop if a reader never fails; in that case the list has no failure at its
    // end.
    for (int i = 0; i < 1000; ++i) {
        // Fresh buffers for each group, so a text left from the group before cannot pass for the
        // current one.
        GuardedText code, value;
        const int16_t r = readGroup(f, code.bytes, value.bytes);
        // EXPECT and not ASSERT, since the ASSERT macros can only be used in functions that return
        // void.
        EXPECT_TRUE(code.guardIntact() && value.guardIntact()) << "group " << i;
        // After a failure the buffers are not looked at: they may hold half a text, or just the Z
        // fill with no zero to end it.
        groups.push_back({r, r == resultSuccess ? code.bytes : "", r == resultSuccess ? value.bytes : ""});
        if (r != resultSuccess) break;
    }
    std::fclose(f);
    // Each read also prints a spinner step. With those taken out, a test can compare the printed
    // messages as a whole.
    std::string out = quarntest::withoutSpinner(capture.text());
    if (printed != nullptr) *printed = out;
    return groups;
}

// Binary DXF pieces.
std::string le16(int v) {
    // The brace list makes two characters whatever their value, so zero bytes are kept. For
    // example -2 gives FE FF, and 0x8000 gives 00 80, which a 16-bit reader sees as -32768.
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
// Low word first: 100000 is 0x000186A0, which gives the bytes A0 86 01 00.
std::string le32(int32_t v) { return le16(v & 0xFFFF) + le16((v >> 16) & 0xFFFF); }
// Copies the bit pattern and shifts it out lowest byte first, so the order in the file is set here
// and not by the machine. 0.5 is 0x3FE0000000000000 and becomes six zero bytes, then E0 3F.
std::string le64(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    std::string s;
    for (int i = 0; i < 8; ++i) s += static_cast<char>((bits >> (8 * i)) & 0xFF);
    return s;
}
// Good for codes 0 to 254; the byte 255 is no code of its own but announces a two-byte code, see
// xcode.
std::string code8(int c) { return std::string(1, static_cast<char>(c)); }
// The zero is added as a counted string, because appending the literal "\0" would add nothing.
std::string text0(const std::string& t) { return t + std::string(1, '\0'); }
// Three bytes in all: 1071 is 0x042F and becomes FF 2F 04.
std::string xcode(int c) { return code8(255) + le16(c); }

// ---- flavour detection ----

struct FlavourCase {
    const char* name;
    std::string bytes;
    int16_t expected;
};

// Two rules are tried row by row: a binary file is known by its first 18 bytes, compared with
// case; an ASCII file by its first two tokens, a number that is 0 in 16 bits and the keyword
// SECTION in either case. 65536 passes because its low 16 bits are 0.
TEST(FlavourDetection, TellsASCIIFromBinaryFromNeither) {
    // 18 letters and blanks, CR, LF and 1A make the 21 bytes named here; the zero byte is the
    // 22nd, and the first group begins behind it.
    const std::string sentinel = std::string("AutoCAD Binary DXF\r\n\x1a", 21) + std::string(1, '\0');
    // Each refused row breaks one rule. The 25 zeros, for instance, still have the number 0 and
    // the right keyword behind them, so their length alone makes them fail.
    const std::vector<FlavourCase> cases = {
        {"plain ASCII start", "  0\nSECTION\n  2\nHEADER\n", dxfASCII},
        {"CR LF line ends", "0\r\nSECTION\r\n", dxfASCII},
        {"blank lines and blanks before the 0", "\n\n   \n   0\nSECTION\n", dxfASCII},
        {"no number counts as 0, keyword without case", "X\nsection\n", dxfASCII},
        {"leading number reduced to 16 bits", "65536\nSECTION\n", dxfASCII},
        {"leading number with a tail", "0abc\nSECTION\n", dxfASCII},
        {"code is not 0", "1\nSECTION\n", resultNotDXF},
        {"keyword with a tail", "0\nSECTIONS\n", resultNotDXF},
        {"one token only", "0\n", resultNotDXF},
        {"first token longer than 24 characters", std::string(25, '0') + "\nSECTION\n", resultNotDXF},
        {"binary sentinel", sentinel + code8(0) + text0("SECTION"), dxfBinary},
        {"only the first 18 bytes of the sentinel count", "AutoCAD Binary DXFxyzw", dxfBinary},
        {"sentinel of exactly 18 bytes", "AutoCAD Binary DXF", dxfBinary},
        {"sentinel cut short", "AutoCAD Binary DX", resultNotDXF},
        {"sentinel compared with case", "autocad Binary DXF\r\n\x1a", resultNotDXF},
        {"empty file", "", resultNotDXF},
        {"some other text", "hello world\n", resultNotDXF},
    };
    TempDir dir;
    for (const FlavourCase& c : cases) {
        const std::string path = dir.file("f.dxf");
        writeFile(path, c.bytes);
        EXPECT_EQ(setDXFFileType(path.c_str()), c.expected) << c.name;
    }
    // A file that cannot be opened has its own result, distinct from one that opens but is no DXF.
    EXPECT_EQ(setDXFFileType(dir.file("missing.dxf").c_str()), resultNoDXF);
    EXPECT_EQ(setDXFFileType(dir.path().c_str()), resultNotDXF) << "a directory opens but reads nothing";
}

// ---- ASCII group reader ----

TEST(AsciiReader, ReadsLinePairsKeepingBlanks) {
    // The last pair is 999 with an empty line: an empty value is a complete value, so three groups
    // succeed and the fourth entry is the failure at the end of the file.
    const auto g = readAll("  0\nSECTION\n  2\n HEADER  \n999\n\n", dxfASCII);
    ASSERT_EQ(g.size(), 4u);
    EXPECT_EQ(g[0].code, "  0");
    EXPECT_EQ(g[0].value, "SECTION");
    EXPECT_EQ(g[1].code, "  2");
    EXPECT_EQ(g[1].value, " HEADER  ");
    EXPECT_EQ(g[2].code, "999");
    EXPECT_EQ(g[2].value, "");
    EXPECT_EQ(g[3].result, resultReadError);
}

// The CR is dropped just where a LF follows it; the lone one inside SEC TION stays part of the
// value. A line of CR LF alone is therefore an empty value and not a text of one CR.
TEST(AsciiReader, CarriageReturnBeforeLineFeedNeverReachesText) {
    const auto g = readAll("0\r\nSEC\rTION\r\n1\r\n\r\n", dxfASCII);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[0].code, "0");
    EXPECT_EQ(g[0].value, "SEC\rTION");
    EXPECT_EQ(g[1].code, "1");
    EXPECT_EQ(g[1].value, "");
}

// The end of the file closes a line that has begun, as a line feed would. The failure comes with
// the next read, which finds nothing.
TEST(AsciiReader, LastLineWithoutLineFeedIsComplete) {
    const auto g = readAll("0\nEOF", dxfASCII);
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].value, "EOF");
    EXPECT_EQ(g[1].result, resultReadError);
}

// Nothing at all, a code line without a value line, and a code without even its line feed.
// Indexing with [0] is in range because readAll records the first read before it can leave its
// loop.
TEST(AsciiReader, EndOfFileInsideAGroupFails) {
    EXPECT_EQ(readAll("", dxfASCII)[0].result, resultReadError);
    EXPECT_EQ(readAll("0\n", dxfASCII)[0].result, resultReadError);
    EXPECT_EQ(readAll("0", dxfASCII)[0].result, resultReadError);
}

// The rest of a long line is skipped up to its line feed; otherwise it would be taken for the next
// line, and codes and values would swap places from there on. Of the 300 letters 254 are kept and
// 46 dropped. The rule holds for code lines too: the 400 sevens keep 254, and V is still their
// value.
TEST(AsciiReader, OverlongLineKeepsItsFirst254CharactersAndStaysPaired) {
    std::string longValue;
    for (int i = 0; i < 300; ++i) longValue += static_cast<char>('a' + i % 26);
    const std::string exact254(254, 'x');
    const std::string line255(255, 'y');
    const auto g = readAll("1\n" + longValue + "\n1\n" + exact254 + "\r\n1\n" + line255 + "\r\n" +
                               std::string(400, '7') + "\nV\n0\nEOF\n",
                           dxfASCII);
    // Five groups and the failing read at the end of the file.
    ASSERT_EQ(g.size(), 6u);
    EXPECT_EQ(g[0].value, longValue.substr(0, 254));
    EXPECT_EQ(g[1].code, "1");
    EXPECT_EQ(g[1].value, exact254);
    EXPECT_EQ(g[2].value, line255.substr(0, 254));
    EXPECT_EQ(g[3].code, std::string(254, '7'));
    EXPECT_EQ(g[3].value, "V");
    EXPECT_EQ(g[4].code, "0");
    EXPECT_EQ(g[4].value, "EOF");
}

// ---- binary group reader ----

struct BinaryCase {
    std::string bytes;
    std::string code;
    std::string value;
};

// All cases are laid end to end in one file, so a group for which the reader took too many or too
// few bytes would also spoil those behind it.
TEST(BinaryReader, EveryCodeRangeRendersItsValueText) {
    // Reals are rounded to six decimals and keep their sign: 4.0e-7 gives 0.000000, -4.0e-7 gives
    // -0.000000, and 0.0000005000001 is just over the half and gives 0.000001. A 1004 chunk is a
    // length byte and that many bytes, each shown as two hex digits: 3, 01, AB, FF becomes 01ABFF.
    const std::vector<BinaryCase> cases = {
        {code8(0) + text0("SECTION"), "0", "SECTION"},
        {code8(9) + text0("$ACADVER"), "9", "$ACADVER"},
        {code8(5) + text0(""), "5", ""},
        {code8(105) + text0("1A"), "105", "1A"},
        {code8(10) + le64(0.5), "10", "0.500000"},
        {code8(59) + le64(-12.25), "59", "-12.250000"},
        {code8(20) + le64(1.0e20), "20", "100000000000000000000.000000"},
        {code8(30) + le64(4.0e-7), "30", "0.000000"},
        {code8(40) + le64(-4.0e-7), "40", "-0.000000"},
        {code8(41) + le64(0.0000005000001), "41", "0.000001"},
        {code8(60) + le16(-2), "60", "-2"},
        {code8(79) + le16(32767), "79", "32767"},
        {code8(70) + le16(0x8000), "70", "-32768"},
        {code8(140) + le64(2.5), "140", "2.500000"},
        {code8(149) + le64(1.0), "149", "1.000000"},
        {code8(170) + le16(1), "170", "1"},
        {code8(179) + le16(7), "179", "7"},
        {code8(210) + le64(1.0), "210", "1.000000"},
        {code8(239) + le64(-1.0), "239", "-1.000000"},
        {xcode(1000) + text0("hello world"), "1000", "hello world"},
        {xcode(1001) + text0("APP"), "1001", "APP"},
        {xcode(1009) + text0("x"), "1009", "x"},
        {xcode(1004) + code8(3) + std::string("\x01\xab\xff", 3), "1004", "01ABFF"},
        {xcode(1004) + code8(0), "1004", ""},
        {xcode(1010) + le64(3.0), "1010", "3.000000"},
        {xcode(1059) + le64(0.125), "1059", "0.125000"},
        {xcode(1060) + le16(-5), "1060", "-5"},
        {xcode(1070) + le16(1234), "1070", "1234"},
        // 1071 is the 32-bit integer of extended data.
        {xcode(1071) + le32(100000), "1071", "100000"},
        {xcode(1071) + le32(-2147483647 - 1), "1071", "-2147483648"},
        {xcode(1072) + le16(-1), "1072", "-1"},
        {xcode(1079) + le16(9), "1079", "9"},
    };
    std::string all;
    for (const BinaryCase& c : cases) all += c.bytes;
    const auto g = readAll(all, dxfBinary);
    // One more than the cases, for the failing read at the end. A wrong size stops the test here,
    // before the loop indexes g.
    ASSERT_EQ(g.size(), cases.size() + 1);
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(g[i].result, resultSuccess) << i;
        EXPECT_EQ(g[i].code, cases[i].code) << i;
        EXPECT_EQ(g[i].value, cases[i].value) << "code " << cases[i].code;
    }
    EXPECT_EQ(g.back().result, resultReadError) << "end of file";
}

TEST(BinaryReader, UnknownCodesPrintTheFatalErrorLine) {
    // These codes lie in the gaps between the known ranges, many right beside an edge: 80 follows
    // 60 to 79, while 104 and 106 enclose the single code 105.
    for (int code : {80, 99, 104, 106, 139, 150, 169, 180, 209, 240, 254}) {
        std::string printed;
        const auto g = readAll(code8(code) + le16(1), dxfBinary, &printed);
        ASSERT_EQ(g.size(), 1u);
        EXPECT_EQ(g[0].result, resultUnknownCode) << code;
        // The whole output is compared, so the message must appear once and with nothing else
        // around it.
        EXPECT_EQ(printed, "\nFATAL ERROR : Unknown group code " + std::to_string(code) + " in readGroup()\n");
    }
    // Two-byte codes outside the extended data range get a message of their own. 999 is refused in
    // this form, though the ASCII reader returns it like every other code.
    for (int code : {999, 1080, 1100, 2000}) {
        std::string printed;
        const auto g = readAll(xcode(code) + le16(1), dxfBinary, &printed);
        ASSERT_EQ(g.size(), 1u);
        EXPECT_EQ(g[0].result, resultUnknownCode) << code;
        EXPECT_EQ(printed, "\nFATAL ERROR : Unknown XDATA group code " + std::to_string(code) + " in readGroup()\n");
    }
}

// Each input stops inside its first group, and that group must fail as a whole: a list of one
// entry means that no partial value came back as a success. The cut extended code ends after E8,
// the low byte of 1000 (0x03E8).
TEST(BinaryReader, ShortReadsEndTheFileWithReadError) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"double cut short", code8(10) + std::string(5, '\0')},
        {"integer cut short", code8(70) + code8(1)},
        {"extended code cut short", code8(255) + code8(0xE8)},
        {"chunk without length", xcode(1004)},
        {"chunk data cut short", xcode(1004) + code8(4) + "ab"},
        {"text without its zero byte", code8(1) + "no end"},
        {"extended text without its zero byte", xcode(1000) + "no end"},
    };
    for (const auto& [name, bytes] : cases) {
        const auto g = readAll(bytes, dxfBinary);
        ASSERT_EQ(g.size(), 1u) << name;
        EXPECT_EQ(g[0].result, resultReadError) << name;
    }
}

// The value buffer has 256 bytes with the terminating zero. A text of 255 characters fills it; a
// chunk of 127 bytes needs 254 hex digits and the zero, 255 bytes, while one of 128 bytes would
// need 257.
TEST(BinaryReader, TextsAndChunksNeverOverrunTheValueBuffer) {
    const std::string t255(255, 't');
    const std::string chunk127(127, '\x5a');
    std::string hex127;
    for (int i = 0; i < 127; ++i) hex127 += "5A";
    // The longest text and chunk that fit, then the next group still reads.
    auto g = readAll(code8(1) + text0(t255) + xcode(1004) + code8(127) + chunk127 + code8(0) + text0("EOF"),
                     dxfBinary);
    ASSERT_EQ(g.size(), 4u);
    EXPECT_EQ(g[0].value, t255);
    EXPECT_EQ(g[1].value, hex127);
    EXPECT_EQ(g[2].value, "EOF");

    // One byte more fails the read (the guard bytes are checked by readAll).
    g = readAll(code8(1) + text0(t255 + "t") + code8(0) + text0("EOF"), dxfBinary);
    // The read fails and does not cut the text, unlike an overlong ASCII line, and the EOF group
    // behind it is not reached.
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].result, resultReadError);
    // There is no zero byte in these 2000, so it is the size of the buffer that must stop the
    // reader.
    g = readAll(xcode(1000) + std::string(2000, 'q'), dxfBinary);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].result, resultReadError);
    g = readAll(xcode(1004) + code8(128) + std::string(128, 'c') + code8(0) + text0("EOF"), dxfBinary);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].result, resultReadError);
    // The largest length the byte can give, which would need 511 bytes of text. Taken as a signed
    // char it would be -1 and slip under an upper limit.
    g = readAll(xcode(1004) + code8(255) + std::string(255, 'c'), dxfBinary);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].result, resultReadError);
}

TEST(BinaryReader, HugeDoublesStayInsideTheValueBuffer) {
    // "%f" of 1e300 has 301 integer digits, more than a value text holds: the
    // text takes the exponent form instead and reads back as the same double;
    // the next group follows in step.
    for (double x : {1e300, -1.7976931348623157e308, 1e247}) {
        // 1e247 lies at the edge: "%f" gives it at most 248 integer digits, a point and six
        // decimals, 255 characters, which just leave room for the zero.
        const auto g = readAll(code8(10) + le64(x) + code8(0) + text0("EOF"), dxfBinary);
        ASSERT_EQ(g.size(), 3u);
        EXPECT_LT(g[0].value.size(), 256u);
        // Exact equality asks for enough digits: 17 significant ones bring back every double.
        EXPECT_EQ(std::strtod(g[0].value.c_str(), nullptr), x) << g[0].value;
        EXPECT_EQ(g[1].value, "EOF");
    }
}

TEST(BinaryReader, RepeatedAndAlternatingValuesKeepTheirOwnTexts) {
    // Reals and 16-bit integers drawn again and again from pools larger than
    // any table of recent values (so that many share a slot and displace each
    // other), with the values whose texts differ in one character only (the
    // signs of zero, neighbouring doubles, ties "%f" rounds to even, values
    // that round up into the whole part) and values of the general form
    // (huge, tiny, not finite): each text must be "%f" or "%d" of its value.
    std::vector<double> reals = {0.0, -0.0, 1.0, -1.0, 0.0078125, 0.0234375, 2.5, 1e20, -1e300, 3e-5, -4e-7,
                                 0.9999995, 0.99999949999999994, 8388607.9999995, 8388608.5, 1e-300,
                                 std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    // The doubles next below and, in the line after, next above 1 to 100. Their bits differ from
    // the whole number but "%f" rounds to it, so the neighbour below 1 must read 1.000000.
    for (int i = 0; i < 100; ++i) reals.push_back(std::nextafter(1.0 + i, 0.0));
    for (int i = 0; i < 100; ++i) reals.push_back(std::nextafter(1.0 + i, 1e9));
    // Half of the reals come from a pool many times the size of the table.
    std::vector<double> many;
    // Quarter steps from -40 to 4959.75, each held exactly by a double.
    for (int i = 0; i < 20000; ++i) many.push_back(i * 0.25 - 40);
    // The values around a change of sign or of the number of digits, and both ends of the 16-bit
    // range.
    std::vector<int> integers = {-32768, -1000, -100, -99, -10, -9, -1, 0, 1, 9, 10, 11, 99, 100, 101, 32767};
    for (int i = 0; i < 300; ++i) integers.push_back(i);
    // A xorshift generator with a fixed start gives the same file in each run, so a failing index
    // can be found again. The start must not be 0, from which the sequence would never leave.
    uint32_t x = 2463534242u;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    std::string bytes;
    std::vector<std::string> expected;
    // Large enough for the longest text here: "%f" of -1e300 takes a sign, 301 digits, a point and
    // six decimals, 309 characters.
    char text[512];
    for (int i = 0; i < 60000; ++i) {
        // About one group in four is an integer; the reals are split evenly between the small pool
        // and the large one.
        if (next() % 4 == 0) {
            const int v = integers[next() % integers.size()];
            bytes += code8(70);
            bytes += le16(v);
            std::snprintf(text, sizeof text, "%d", v);
        } else {
            const double d = next() % 2 == 0 ? reals[next() % reals.size()] : many[next() % many.size()];
            bytes += code8(10 + static_cast<int>(next() % 3) * 10);
            bytes += le64(d);
            std::snprintf(text, sizeof text, "%f", d);
        }
        expected.push_back(text);
    }
    // readAll is of no use here, since it stops after 1000 groups and this file has 60000.
    TempDir dir;
    const std::string path = dir.file("in.dxf");
    writeFile(path, bytes);
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    dxfType = dxfBinary;
    StdoutCapture capture;
    char code[groupTextSize], value[groupTextSize];
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(readGroup(f, code, value), resultSuccess) << i;
        // A "%f" text too long for the buffer, here the one of -1e300, has no expected form to
        // compare with; the read must still succeed and leave the file at the next group.
        if (expected[i].size() < static_cast<size_t>(groupTextSize)) {
            ASSERT_STREQ(value, expected[i].c_str()) << i;
        }
    }
    EXPECT_EQ(readGroup(f, code, value), resultReadError);
    std::fclose(f);
}

// ---- section search ----

int16_t searchIn(const std::string& bytes, int16_t flavour, const char* n1, const char* n2, std::string* next) {
    TempDir dir;
    const std::string path = dir.file("in.dxf");
    writeFile(path, bytes);
    FILE* f = std::fopen(path.c_str(), "rb");
    dxfType = flavour;
    StdoutCapture capture;
    const int16_t r = findStartOf(f, n1, n2);
    char code[groupTextSize], value[groupTextSize];
    // The group read next shows where the search left the file. It is given as code/value, or as
    // none if there is no further group; after a failed search the caller's string is not touched.
    if (r == resultSuccess && next != nullptr)
        *next = readGroup(f, code, value) == resultSuccess ? std::string(code) + "/" + value : "none";
    std::fclose(f);
    return r;
}

// The first search passes over the HEADER section and then matches section and entities without
// regard to case; the second passes over the table LTYPE. In both, the next read must give the
// group right behind the name.
TEST(FindStartOf, StopsJustBehindTheNameGroup) {
    std::string next;
    EXPECT_EQ(searchIn("0\nSECTION\n2\nHEADER\n0\nENDSEC\n  0\nsection\n  2\nentities\n0\nLINE\n", dxfASCII,
                       "SECTION", "ENTITIES", &next),
              resultSuccess);
    EXPECT_EQ(next, "0/LINE");
    EXPECT_EQ(searchIn("0\nTABLE\n2\nLTYPE\n0\nENDTAB\n0\nTABLE\n2\nLAYER\n70\n3\n", dxfASCII, "TABLE", "LAYER",
                       &next),
              resultSuccess);
    EXPECT_EQ(next, "70/3");
}

TEST(FindStartOf, NameGroupMustFollowDirectly) {
    // SECTION SECTION ENTITIES: the second SECTION is not examined as a start.
    EXPECT_EQ(searchIn("0\nSECTION\n0\nSECTION\n2\nENTITIES\n0\nEOF\n", dxfASCII, "SECTION", "ENTITIES", nullptr),
              resultReadError);
    // A group 5 between SECTION and its name breaks the pair. In the two lines below, SECTION
    // stands under code 1, or the name is another one; each search then runs into the end of the
    // file.
    EXPECT_EQ(searchIn("0\nSECTION\n5\nA\n2\nENTITIES\n0\nEOF\n", dxfASCII, "SECTION", "ENTITIES", nullptr),
              resultReadError);
    EXPECT_EQ(searchIn("1\nSECTION\n2\nENTITIES\n", dxfASCII, "SECTION", "ENTITIES", nullptr), resultReadError);
    EXPECT_EQ(searchIn("0\nSECTION\n2\nBLOCKS\n", dxfASCII, "SECTION", "ENTITIES", nullptr), resultReadError);
}

TEST(FindStartOf, BinaryFlavourAndItsFailures) {
    std::string next;
    const std::string found = code8(0) + text0("SECTION") + code8(2) + text0("BLOCKS") + code8(70) + le16(4);
    EXPECT_EQ(searchIn(found, dxfBinary, "SECTION", "BLOCKS", &next), resultSuccess);
    EXPECT_EQ(next, "70/4");
    // 81 is no known code, and it stands where the name should be. The search passes on the result
    // of the failed read and does not turn it into a read error.
    EXPECT_EQ(searchIn(code8(0) + text0("SECTION") + code8(81) + le16(0), dxfBinary, "SECTION", "BLOCKS", nullptr),
              resultUnknownCode);
}

// ---- spinner ----

TEST(Windmill, TurnsAQuarterStepPerCallAndKeepsItsPlace) {
    StdoutCapture capture;
    // Nine calls are two full turns and one step, so the wrap from the last character to the first
    // is seen twice.
    for (int i = 0; i < 9; ++i) windmill();
    const std::string out = capture.text();
    ASSERT_EQ(out.size(), 18u);
    const std::string turn = "|/-\\";
    // The place in the turn is kept for the whole process and earlier reads have moved it, so the
    // start is taken from the first character printed.
    const size_t start = turn.find(out[0]);
    ASSERT_NE(start, std::string::npos);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(out[2 * i], turn[(start + i) % 4]) << i;
        EXPECT_EQ(out[2 * i + 1], '\r');
    }
    // One group read is one step further.
    StdoutCapture again;
    dxfType = dxfASCII;
    TempDir dir;
    writeFile(dir.file("g.dxf"), "0\nEOF\n");
    FILE* f = std::fopen(dir.file("g.dxf").c_str(), "r");
    char code[groupTextSize], value[groupTextSize];
    EXPECT_EQ(readGroup(f, code, value), resultSuccess);
    std::fclose(f);
    const std::string step = again.text();
    ASSERT_EQ(step.size(), 2u);
    // The nine calls used the places start to start + 8, so this is the tenth: from a start of 0
    // it is 9 % 4 = 1, the slash.
    EXPECT_EQ(step[0], turn[(start + 9) % 4]);
}

// ---- small helpers every translator uses ----

TEST(GroupText, CodeIsTheLeadingNumberReducedTo16Bits) {
    EXPECT_EQ(groupCode("  0"), 0);
    EXPECT_EQ(groupCode("10"), 10);
    EXPECT_EQ(groupCode("1071"), 1071);
    EXPECT_EQ(groupCode("-3"), -3);
    EXPECT_EQ(groupCode("70abc"), 70);
    // A text without a number cannot be told from a real code 0.
    EXPECT_EQ(groupCode("abc"), 0);
    EXPECT_EQ(groupCode(""), 0);
    // 65546 - 65536 = 10.
    EXPECT_EQ(groupCode("65546"), 10);
    EXPECT_TRUE(equalNoCase("EndSec", "ENDSEC"));
    EXPECT_FALSE(equalNoCase("ENDSE", "ENDSEC"));
    // Blanks count: a value with a trailing blank does not match the keyword.
    EXPECT_FALSE(equalNoCase("ENDSEC ", "ENDSEC"));
    EXPECT_TRUE(equalNoCase("", ""));
}

}  // namespace
