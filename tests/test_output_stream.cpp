// The append and write primitives, the CRC and its seal, the sentinel and
// mask tables, and the version profiles.
#include "dwg_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Bitwise CRC-16 with the reflected polynomial 0xA001, as a reference.
uint16_t referencecrc(uint16_t crc, const unsigned char *p, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        // Each byte goes into the low half of the CRC and the bits leave at the low end, as the
        // reflected polynomial needs. No table is used, so a wrong table entry behind crc16 cannot
        // hide in the reference.
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

// Returns a copy, so the bytes stay as they were when recbuf is written again. There is no bounds
// check: from + n must not exceed recbufsize.
std::vector<unsigned char> bytesat(size_t from, size_t n)
{
    return std::vector<unsigned char>(recbuf + from, recbuf + from + n);
}

using bytes = std::vector<unsigned char>;

} // namespace

TEST(Crc16, EmptyInputReturnsStartValue)
{
    const unsigned char b = 0x55;
    EXPECT_EQ(crc16(0, &b, 0), 0);
    EXPECT_EQ(crc16(0xC0C1, &b, 0), 0xC0C1);
    // A negative count is treated as an empty input: the start value comes back and no byte enters
    // the sum.
    EXPECT_EQ(crc16(0x1234, &b, -3), 0x1234);
}

TEST(Crc16, StandardCheckValue)
{
    // Nine ASCII digits without the terminator, start value 0. The literal result ties down
    // polynomial and bit order without relying on referencecrc.
    const char *check = "123456789";
    EXPECT_EQ(crc16(0, reinterpret_cast<const unsigned char *>(check), 9), 0xBB3D);
}

TEST(Crc16, AgreesWithBitwiseReferenceForAnyStartValue)
{
    // The fixed seed gives the same 3000 bytes in each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::vector<unsigned char> data(3000);
    for (auto &c : data)
        c = static_cast<unsigned char>(rng());
    for (uint16_t start : {uint16_t(0), uint16_t(0xC0C1), uint16_t(0xFFFF), uint16_t(0x8001)})
        for (size_t n : {size_t(1), size_t(2), size_t(255), size_t(256), size_t(3000)})
            EXPECT_EQ(crc16(start, data.data(), static_cast<int32_t>(n)), referencecrc(start, data.data(), n))
                << "start " << start << " n " << n;
}

TEST(SealRecord, SizeTwoStoresTheMask)
{
    unsigned char r[2] = {0xEE, 0xEE};
    // The size includes the two CRC bytes, so size 2 leaves nothing to sum. The CRC stays 0, 0 ^
    // 0xA904 is the mask itself, and it is stored low byte first: 04 A9.
    sealrecord(r, 2, 0xA904);
    EXPECT_EQ(r[0], 0x04);
    EXPECT_EQ(r[1], 0xA9);
}

TEST(SealRecord, StoresMaskedCrcOfAllButTheLastTwoBytes)
{
    unsigned char r[40];
    for (int i = 0; i < 40; ++i)
        r[i] = static_cast<unsigned char>(i * 7 + 3);
    // The copy is taken before sealing because sealrecord writes into r. It feeds the reference
    // CRC and also shows that the 38 bytes in front of the seal are untouched.
    unsigned char before[38];
    std::memcpy(before, r, 38);
    sealrecord(r, 40, layermask);
    // The mask is written as a number instead of layermask, so a changed constant fails here
    // rather than changing both sides alike.
    uint16_t want = static_cast<uint16_t>(referencecrc(0, before, 38) ^ 0xC6AD);
    EXPECT_EQ(std::memcmp(r, before, 38), 0);
    EXPECT_EQ(r[38], want & 0xFF);
    EXPECT_EQ(r[39], want >> 8);
}

TEST(SealRecord, TooSmallRecordIsLeftAlone)
{
    unsigned char r[2] = {1, 2};
    // Sizes 1 and 0 have no room for a two-byte seal, so the record must stay as it is.
    sealrecord(r, 1, 0xFFFF);
    sealrecord(r, 0, 0xFFFF);
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(r[1], 2);
}

TEST(PutPrimitives, LittleEndianImages)
{
    // The 0xEE fill makes stray writes visible: the appends total 55 bytes, and byte 55 must still
    // be 0xEE afterwards.
    std::memset(recbuf, 0xEE, 128);
    // recpos and recoverflow are globals that keep their values from one test to the next, so they
    // are set before the first append.
    recpos = 0;
    recoverflow = false;
    putshort(-2);
    putlong(0x12345678);
    putdouble(1.0);
    putbyte(0x9A);
    const double p2[2] = {-2.0, 0.5};
    wr2real(p2);
    const double p3[3] = {0.0, 1.0, 2.0};
    wr3real(p3);
    EXPECT_EQ(recpos, 2 + 4 + 8 + 1 + 16 + 24);
    EXPECT_FALSE(recoverflow);
    // Low byte first throughout: -2 is 0xFFFE and gives FE FF, and 1.0 is 0x3FF0000000000000 and
    // gives six zeros, then F0 3F.
    bytes want = {0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0x9A,
                  0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F,
                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0x40};
    EXPECT_EQ(bytesat(0, want.size()), want);
    EXPECT_EQ(recbuf[want.size()], 0xEE);
}

struct stringcase {
    const char *text;
    bool shortform;
    bytes image;        // what is appended, counted by recpos
};

class PutStrings : public ::testing::TestWithParam<stringcase> {};

TEST_P(PutStrings, AppendsLengthAndCharactersWithUncountedTerminator)
{
    const stringcase &c = GetParam();
    std::memset(recbuf, 0xEE, 64);
    // Starting at 5 shows that the append goes to recpos and not to the start of the buffer, and
    // leaves byte 4 as a guard in front.
    recpos = 5;
    if (c.shortform)
        putshortstring(c.text);
    else
        putstring(c.text);
    EXPECT_EQ(recpos, 5 + c.image.size());
    EXPECT_EQ(bytesat(5, c.image.size()), c.image);
    // For "AB" in the short form recpos ends at 5 + 3 = 8 and the zero lies at byte 8. As recpos
    // does not count it, the next append overwrites it.
    EXPECT_EQ(recbuf[recpos], 0) << "terminator behind the characters";
    EXPECT_EQ(recbuf[4], 0xEE);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PutStrings,
    ::testing::Values(stringcase{"", false, {0, 0}}, stringcase{"", true, {0}},
                      stringcase{"AB", false, {2, 0, 'A', 'B'}}, stringcase{"AB", true, {2, 'A', 'B'}}));

TEST(PutStrings, ShortStringOfMoreThan255CharactersKeepsCountAndTextInStep)
{
    std::string s(300, 'x');
    recpos = 0;
    // The one-byte count holds at most 255, so the text is cut to match: recpos is 1 + 255 = 256.
    // Storing 300 & 0xFF = 44 in front of 300 characters would put a reader out of step.
    putshortstring(s.c_str());
    EXPECT_EQ(recbuf[0], 255);
    EXPECT_EQ(recpos, 256);
}

TEST(PutStrings, LongStringUsesTwoByteLength)
{
    std::string s(300, 'y');
    recpos = 0;
    putstring(s.c_str());
    // 300 is 0x012C, so the length bytes are 2C 01, and recpos is 2 + 300 = 302.
    EXPECT_EQ(recbuf[0], 300 & 0xFF);
    EXPECT_EQ(recbuf[1], 300 >> 8);
    EXPECT_EQ(recpos, 302);
}

// Each append that would run past the end of recbuf writes nothing and flags
// the overflow; appends that fit exactly still go in.
struct overflowcase {
    const char *what;
    // A plain function pointer: the lambdas in the table convert to it only as long as they
    // capture nothing.
    void (*append)();
    size_t size;        // bytes the append needs
};

class RecordBufferBounds : public ::testing::TestWithParam<overflowcase> {};

TEST_P(RecordBufferBounds, NeverWritesPastTheEnd)
{
    const overflowcase &c = GetParam();
    // Two rounds per append: one byte too little room, then an exact fit. For putlong that is 3
    // bytes, refused, and 4 bytes, accepted.
    for (size_t room : {c.size - 1, c.size}) {
        SCOPED_TRACE(room);
        // The guard area of 64 bytes is larger than the biggest append in the table, 24 bytes, so
        // even a partly written value would show.
        std::memset(recbuf + recbufsize - 64, 0xEE, 64);
        // recpos has 16 bits and equals recbufsize after an exact fit, so recbufsize itself must
        // fit in 16 bits.
        recpos = static_cast<uint16_t>(recbufsize - room);
        recoverflow = false;
        c.append();
        if (room < c.size) {
            EXPECT_TRUE(recoverflow);
            EXPECT_EQ(recpos, recbufsize - room);
            for (size_t i = recbufsize - 64; i < recbufsize; ++i)
                ASSERT_EQ(recbuf[i], 0xEE) << "byte " << i;
        } else {
            EXPECT_FALSE(recoverflow);
            EXPECT_EQ(recpos, recbufsize);
        }
    }
}

// At namespace scope so that the lambdas below can use it without a capture.
const double pt[3] = {1, 2, 3};
const std::string bigtext(20000, 'z');

// The sizes include the length prefix but not the terminator: "abc" needs 2 + 3 = 5 bytes with
// putstring and 1 + 3 = 4 with putshortstring.
INSTANTIATE_TEST_SUITE_P(
    Appends, RecordBufferBounds,
    ::testing::Values(overflowcase{"putbyte", [] { putbyte(1); }, 1},
                      overflowcase{"putshort", [] { putshort(1); }, 2},
                      overflowcase{"putlong", [] { putlong(1); }, 4},
                      overflowcase{"putdouble", [] { putdouble(1); }, 8},
                      overflowcase{"wr2real", [] { wr2real(pt); }, 16},
                      overflowcase{"wr3real", [] { wr3real(pt); }, 24},
                      overflowcase{"putstring", [] { putstring("abc"); }, 5},
                      overflowcase{"putshortstring", [] { putshortstring("abc"); }, 4},
                      overflowcase{"putbytes", [] { putbytes(pt, 24); }, 24}),
    [](const auto &info) { return std::string(info.param.what); });

TEST(RecordBufferBounds, TextLongerThanTheBufferIsRefused)
{
    // With the whole buffer free, only the length of the text can cause the refusal. Should
    // recbufsize grow, bigtext must stay too long for it.
    recpos = 0;
    recoverflow = false;
    putstring(bigtext.c_str());
    EXPECT_TRUE(recoverflow);
    EXPECT_EQ(recpos, 0);
}

TEST(Sentinels, EachEndSentinelIsTheComplementOfItsBegin)
{
    // Begin sentinels are in the even rows, each followed by its end sentinel in the odd row. Two
    // complementary bytes give 0xFF when combined by XOR.
    for (int pair = 0; pair < 14; ++pair)
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(sentinels[2 * pair][i] ^ sentinels[2 * pair + 1][i], 0xFF) << "pair " << pair << " byte " << i;
}

TEST(Sentinels, FirstAndLastRows)
{
    // The complement test would still pass with pairs swapped or altered alike, so literal bytes
    // pin both ends of the table. Row 27 is the end sentinel of pair 13.
    const bytes first = {0xC4, 0x6E, 0x68, 0x54, 0xF8, 0x6E, 0x33, 0x30, 0x63, 0x3E, 0xC1, 0x85, 0x2A, 0xDC, 0x94, 0x01};
    const bytes last = {0xD6, 0x72, 0x2E, 0xB6, 0x56, 0x8C, 0xE0, 0x15, 0x66, 0x21, 0xCD, 0x06, 0xB2, 0xF5, 0x1F, 0xE6};
    EXPECT_EQ(bytes(sentinels[0], sentinels[0] + 16), first);
    EXPECT_EQ(bytes(sentinels[27], sentinels[27] + 16), last);
}

TEST(CrcMasks, TableInRecordKindOrder)
{
    const uint16_t want[12] = {0x6718, 0x91C0, 0xC6AD, 0x79D4, 0xF4D1, 0xAAAD,
                               0xB4E0, 0x83FF, 0xDDC1, 0x33F8, 0xC2FC, 0xA904};
    // The order matters as much as the values, since the masks are picked by index.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(crcmasks[i], want[i]) << i;
}

// ---- writing straight to the stream ----

class StreamWrites : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The write functions use the global outfile, so the former stream is kept and put back
        // after each test.
        saved = outfile;
        outfile = tmpfile();
        ASSERT_NE(outfile, nullptr);
    }
    void TearDown() override
    {
        fclose(outfile);
        outfile = saved;
    }
    bytes contents()
    {
        // The seek also flushes pending output, which C requires between writing and reading the
        // same stream. Afterwards the position is at the end of the file.
        fseek(outfile, 0, SEEK_END);
        long n = ftell(outfile);
        bytes b(static_cast<size_t>(n));
        rewind(outfile);
        EXPECT_EQ(fread(b.data(), 1, b.size(), outfile), b.size());
        return b;
    }
    FILE *saved = nullptr;
};

TEST_F(StreamWrites, NumbersAndSentinels)
{
    writelong(-2);
    writedouble(-2.0);
    writeshort(0x0021);
    writesentinel(3);
    bytes want = {0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0x21, 0x00};
    want.insert(want.end(), sentinels[3], sentinels[3] + 16);
    EXPECT_EQ(contents(), want);
}

TEST_F(StreamWrites, ZerosOfAnyCount)
{
    writelong(-1);
    // Counts of zero and below write nothing. The four FF bytes in front mark where the zeros must
    // begin.
    writezeros(0);
    writezeros(-5);
    writezeros(1300);
    bytes got = contents();
    ASSERT_EQ(got.size(), 4u + 1300u);
    for (size_t i = 4; i < got.size(); ++i)
        ASSERT_EQ(got[i], 0) << i;
}

TEST_F(StreamWrites, PositionAndSeek)
{
    writezeros(100);
    EXPECT_EQ(outputposition(), 100);
    // outputfailed is a global, so it is cleared first to make the check speak for this seek
    // alone.
    outputfailed = false;
    seekoutput(10);
    EXPECT_FALSE(outputfailed);
    EXPECT_EQ(outputposition(), 10);
    // The write replaces bytes 10 to 13 in place, so the file keeps its 100 bytes.
    writelong(0x01020304);
    bytes got = contents();
    EXPECT_EQ(got.size(), 100u);
    EXPECT_EQ(bytes(got.begin() + 10, got.begin() + 14), (bytes{4, 3, 2, 1}));
    // A position before the start of the file cannot be reached and must raise the flag, which is
    // then cleared so that later tests do not inherit it.
    seekoutput(-1);
    EXPECT_TRUE(outputfailed);
    outputfailed = false;
}

// ---- version profiles ----

struct versionrow {
    int16_t index;
    const char *text;
    int16_t sizes[10];  // block, layer, style, ltype, view, ucs, vport, appid, dimstyle, vx
};

std::vector<int16_t> currentsizes()
{
    // The order must match the sizes in versionrow, because the two lists are compared by position
    // alone.
    return {blockheadersize, layersize, shapefilesize, linetypesize, viewsize,
            ucssize, vportsize, regappsize, dimstylesize, vportenthdrsize};
}

class OutputVersions : public ::testing::TestWithParam<versionrow> {};

// The HEADER translation first selects AC1009 and then the DXF's version, so
// the three AC1009-only sizes keep their AC1009 values in older versions.
TEST_P(OutputVersions, AfterTheDefaultVersion)
{
    const versionrow &r = GetParam();
    setoutputversion(4);
    setoutputversion(r.index);
    EXPECT_EQ(kvct.outputversion, r.index);
    EXPECT_STREQ(kvhd.acadver, r.text);
    EXPECT_EQ(currentsizes(), std::vector<int16_t>(r.sizes, r.sizes + 10));
}

// The last three columns are 37, 324, 43 in each row, carried over from index 4. UCS and VPORT
// have size 0 below index 3.
INSTANTIATE_TEST_SUITE_P(
    Table, OutputVersions,
    ::testing::Values(versionrow{0, "AC1002", {38, 38, 194, 188, 92, 0, 0, 37, 324, 43}},
                      versionrow{1, "AC1003", {38, 38, 194, 188, 92, 0, 0, 37, 324, 43}},
                      versionrow{2, "AC1004", {37, 37, 194, 187, 91, 0, 0, 37, 324, 43}},
                      versionrow{3, "AC1006", {37, 37, 194, 187, 149, 105, 249, 37, 324, 43}},
                      versionrow{4, "AC1009", {45, 41, 198, 191, 153, 109, 253, 37, 324, 43}}),
    [](const auto &info) { return std::string(info.param.text); });

TEST(OutputVersions, OlderVersionLeavesAc1009OnlySizesAlone)
{
    // 1, 2 and 3 are sizes no version has, so any assignment would show. They stay set after this
    // test: code that needs the real ones must select index 4 first.
    regappsize = 1;
    dimstylesize = 2;
    vportenthdrsize = 3;
    setoutputversion(0);
    EXPECT_EQ(regappsize, 1);
    EXPECT_EQ(dimstylesize, 2);
    EXPECT_EQ(vportenthdrsize, 3);
    EXPECT_STREQ(kvhd.acadver, "AC1002");
    EXPECT_EQ(ucssize, 0);
    EXPECT_EQ(vportsize, 0);
}

TEST(OutputVersions, IndexOutOfRangeChangesNothing)
{
    setoutputversion(3);
    // 5 and -1 lie just outside the valid range 0 to 4. Index 3 is selected first because its view
    // size, 149, differs from that of each other version.
    setoutputversion(5);
    setoutputversion(-1);
    EXPECT_EQ(kvct.outputversion, 3);
    EXPECT_STREQ(kvhd.acadver, "AC1006");
    EXPECT_EQ(viewsize, 149);
}
