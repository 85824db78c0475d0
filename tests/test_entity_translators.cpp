// Entity translation: the dispatcher, the common group codes, handles, the
// unsupported-group warning and every entity translator's group table, down
// to the fields it fills and the records the writer makes of them.
#include <gtest/gtest.h>

#include <algorithm>

#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "converter.h"
#include "modern_dxf.h"
#include "dwg_check.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int16_t AC1002 = 0, AC1003 = 1, AC1004 = 2, AC1006 = 3, AC1009 = 4;
constexpr double kPi = 3.14159265358979323846;

// One written record: its file address and its bytes.
struct Record {
    int32_t addr;
    Bytes bytes;
};

// Groups of a DXF text: code and value per group.
using Groups = std::vector<std::pair<int, std::string>>;

std::string dxfText(const Groups& groups)
{
    std::string s;
    for (const auto& g : groups) s += std::to_string(g.first) + "\n" + g.second + "\n";
    return s;
}

uint16_t u16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
int32_t i32(const Bytes& b, size_t at)
{
    return static_cast<int32_t>(static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
                                (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24));
}
double f64(const Bytes& b, size_t at)
{
    double x;
    std::memcpy(&x, b.data() + at, 8);
    return x;
}

size_t count(const std::string& hay, const std::string& needle)
{
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

std::string fileText(const char* name)
{
    std::ifstream in(name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test works in a scratch directory of its own (the name index files
// live in the current directory) and writes into a temporary DWG stream.
class Translate : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::make_unique<dwgcheck::ScratchDir>();
        ASSERT_EQ(createTempFiles(), resultSuccess);
        resetEntityWarnings();  // a new file
        setHeaderDefaults();
        outfile = std::tmpfile();
        ASSERT_NE(outfile, nullptr);
        outputfailed = false;
        recoverflow = false;
        ownerpending = 0;
        owneraddr = 0;
    }
    void TearDown() override
    {
        if (outfile != nullptr) std::fclose(outfile);
        outfile = nullptr;
        deleteTempFiles();
        dir.reset();
    }

    // Translates the groups (an ENDSEC group is appended) in the ENTITIES
    // section of a file of version v, one processENTITIES call at a time as the
    // pipeline does; keeps every record written and the console output.
    int16_t run(int16_t v, const Groups& groups, bool endsec = true)
    {
        setoutputversion(v);
        startentitywrite();
        records.clear();
        std::string text = dxfText(groups);
        if (endsec) text += "0\nENDSEC\n";
        {
            std::FILE* f = std::fopen("in.dxf", "w");
            EXPECT_NE(f, nullptr);
            std::fputs(text.c_str(), f);
            std::fclose(f);
        }
        dxfType = dxfASCII;
        std::FILE* dxf = std::fopen("in.dxf", "r");
        EXPECT_NE(dxf, nullptr);
        char code[groupTextSize], value[groupTextSize];
        int32_t blockcounter = 0;
        std::fflush(stdout);
        ::testing::internal::CaptureStdout();
        int16_t r = readGroup(dxf, code, value);
        while (r == resultSuccess && !(groupCode(code) == 0 && equalNoCase(value, "ENDSEC"))) {
            const int32_t before = outputposition();
            r = processENTITIES(dxf, code, value, &blockcounter);
            if (outputposition() != before) records.push_back({before, Bytes(recbuf, recbuf + recpos)});
        }
        std::fflush(stdout);
        output = ::testing::internal::GetCapturedStdout();
        counter = blockcounter;
        std::fclose(dxf);
        return r;
    }

    // Translates one entity and expects exactly one record.
    Bytes one(int16_t v, const Groups& groups)
    {
        EXPECT_EQ(run(v, groups), resultSuccess);
        EXPECT_EQ(records.size(), 1u);
        return records.empty() ? Bytes() : records.back().bytes;
    }

    size_t warnings() const { return count(output, "QUARN Warning"); }

    std::unique_ptr<dwgcheck::ScratchDir> dir;
    std::vector<Record> records;
    std::string output;
    int32_t counter = 0;
};

// ---- dispatcher ------------------------------------------------------------

TEST_F(Translate, UnknownGroupCodeWarningTextIsExact)
{
    Bytes rec = one(AC1004, {{0, "LINE"}, {8, "0"}, {999, "a comment"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}});
    EXPECT_EQ(count(output, "\n    QUARN Warning : Unsupport group code 999 in entity LINE\n\n"), 1u) << output;
    EXPECT_EQ(warnings(), 1u);
    ASSERT_FALSE(rec.empty());
    EXPECT_EQ(rec[0], KVEN_LINE);
    EXPECT_DOUBLE_EQ(f64(rec, rec.size() - 8), 1.0);  // end y: the groups after the comment still count
}

TEST_F(Translate, EntityNamesIgnoreCase)
{
    ASSERT_EQ(run(AC1004, {{0, "line"}, {10, "1"}, {0, "Circle"}, {40, "2"}, {0, "3dLine"}, {0, "vErTeX"}}), resultSuccess);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].bytes[0], KVEN_LINE);
    EXPECT_EQ(records[1].bytes[0], KVEN_CIRCLE);
    EXPECT_EQ(records[2].bytes[0], KVEN_3DLINE);
    EXPECT_EQ(records[3].bytes[0], KVEN_VERTEX);
    EXPECT_EQ(warnings(), 0u);
}

TEST_F(Translate, UnknownEntityTypesAreSkippedSilently)
{
    ASSERT_EQ(run(AC1009, {{0, "ELLIPSE"}, {8, "0"}, {10, "1"}, {40, "2"}, {0, "LINES"}, {10, "3"},
                           {0, "LINE"}, {10, "5"}, {20, "6"}, {11, "7"}, {21, "8"},
                           {0, "DIMENSIONS"}, {70, "1"}, {0, ""}, {1, "x"}}),
              resultSuccess);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].bytes[0], KVEN_LINE);
    EXPECT_EQ(output.find("Warning"), std::string::npos) << output;
    EXPECT_DOUBLE_EQ(kven.line.start[0], 5.0);
    EXPECT_DOUBLE_EQ(kven.line.end[1], 8.0);
}

TEST_F(Translate, EntityEndingAtEndOfFileWritesNothing)
{
    EXPECT_EQ(run(AC1009, {{0, "LINE"}, {10, "1"}, {20, "2"}}, false), resultReadError);
    EXPECT_TRUE(records.empty());
}

TEST_F(Translate, BlockAndEndblkInEntitiesSectionWriteNothing)
{
    // Nothing is patched either: the block counter stays and the stream holds
    // the entity section's sentinel only.
    const int32_t start = outputposition();
    ASSERT_EQ(run(AC1009, {{0, "BLOCK"}, {8, "0"}, {2, "B1"}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {3, "B1"},
                           {0, "LINE"}, {11, "1"},
                           {0, "ENDBLK"}, {8, "0"}, {1001, "APP"}, {1000, "x"},
                           {0, "POINT"}, {10, "2"}}),
              resultSuccess);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].bytes[0], KVEN_LINE);
    EXPECT_EQ(records[1].bytes[0], KVEN_POINT);
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(records[0].addr, start + 16);  // just behind the sentinel
    EXPECT_EQ(warnings(), 0u);
}

// ---- common codes ------------------------------------------------------------

TEST_F(Translate, EntityWithoutCommonCodesHasItsStartValues)
{
    for (int16_t v : {AC1002, AC1004, AC1009}) {
        SCOPED_TRACE(v);
        one(v, {{0, "LINE"}, {10, "1"}});
        EXPECT_EQ(kvenhd.enttype, KVEN_LINE);
        EXPECT_EQ(kvenhd.ltype, v == AC1009 ? 32767 : 256);
        EXPECT_EQ(kvenhd.color, 0);
        EXPECT_EQ(kvenhd.layer, 0);
        EXPECT_EQ(kvenhd.paperspace, 0);
        EXPECT_EQ(kvenhd.elevation, 0.0);
        EXPECT_EQ(kvenhd.thickness, 0.0);
        EXPECT_EQ(kvenhd.hasextrusion, 0);
        EXPECT_EQ(kvenhd.extrusion[0], 0.0);
        EXPECT_EQ(kvenhd.extrusion[1], 0.0);
        EXPECT_EQ(kvenhd.extrusion[2], 1.0);
        EXPECT_EQ(kvenhd.handlelen, 0);
        EXPECT_EQ(kvenhd.hasxdata, 0);
        EXPECT_EQ(kvenhd.typeflag, 0);
    }
}

TEST_F(Translate, LineWithoutLinetypeIsByLayer)
{
    const Groups line = {{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "1"}, {31, "0"}};
    Bytes r9 = one(AC1009, line);
    ASSERT_EQ(r9.size(), 42u);
    EXPECT_EQ(r9[0], 1);
    EXPECT_EQ(r9[1], 0x04);  // no linetype, no z values
    EXPECT_EQ(u16(r9, 2), 42);
    EXPECT_EQ(u16(r9, 4), 0);
    EXPECT_EQ(u16(r9, 6), 0);
    EXPECT_DOUBLE_EQ(f64(r9, 8), 0.0);
    EXPECT_DOUBLE_EQ(f64(r9, 24), 1.0);
    EXPECT_DOUBLE_EQ(f64(r9, 32), 1.0);
    EXPECT_EQ(u16(r9, 40), dwgcheck::crc16arc(0xC0C1, r9.data(), 40));

    Bytes r4 = one(AC1004, line);
    ASSERT_EQ(r4.size(), 40u);
    EXPECT_EQ(r4[1], 0x00);
    EXPECT_EQ(u16(r4, 2), 40);
}

struct LinetypeCase {
    const char* name;
    int16_t version;
    int16_t ltype;      // expected kvenhd.ltype
    int flags;          // expected flags byte of the LINE record
    int recordsize;
};

class LinetypeNames : public Translate, public ::testing::WithParamInterface<LinetypeCase> {};

TEST_P(LinetypeNames, SpecialNamesAreNotLookedUp)
{
    const LinetypeCase& c = GetParam();
    Bytes rec = one(c.version, {{0, "LINE"}, {6, c.name}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}});
    EXPECT_EQ(kvenhd.ltype, c.ltype);
    ASSERT_EQ(rec.size(), static_cast<size_t>(c.recordsize));
    EXPECT_EQ(rec[1], c.flags);
    if (c.flags & 0x02) {
        if (c.version == AC1009)
            EXPECT_EQ(u16(rec, 8), static_cast<uint16_t>(c.ltype));
        else
            EXPECT_EQ(rec[8], static_cast<uint8_t>(c.ltype));
    }
    // The linetype index holds no entry for the special names.
    EXPECT_EQ(fileText("ltype.$ac"), std::string(c.ltype == 0 ? "0," + std::string(c.name) + "\n" : ""));
}

INSTANTIATE_TEST_SUITE_P(Versions, LinetypeNames,
                         ::testing::Values(LinetypeCase{"BYLAYER", AC1009, 32767, 0x04, 42},
                                           LinetypeCase{"ByLayer", AC1004, 256, 0x00, 40},
                                           LinetypeCase{"BYBLOCK", AC1009, 32766, 0x06, 44},
                                           LinetypeCase{"byblock", AC1004, 255, 0x02, 41},
                                           LinetypeCase{"DASHED", AC1009, 0, 0x06, 44},
                                           LinetypeCase{"DASHED", AC1002, 0, 0x02, 41}));

TEST_F(Translate, LinetypeAndLayerNamesGetIndexNumbers)
{
    ASSERT_EQ(run(AC1009, {{0, "LINE"}, {6, "DASHED"}, {8, "WALLS"},
                           {0, "LINE"}, {6, "HIDDEN"}, {8, "0"},
                           {0, "LINE"}, {6, "dashed"}, {8, "walls"}}),
              resultSuccess);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(u16(records[0].bytes, 4), 1);  // WALLS after layer 0
    EXPECT_EQ(u16(records[0].bytes, 8), 0);  // DASHED
    EXPECT_EQ(u16(records[1].bytes, 4), 0);
    EXPECT_EQ(u16(records[1].bytes, 8), 1);  // HIDDEN
    EXPECT_EQ(u16(records[2].bytes, 4), 1);
    EXPECT_EQ(u16(records[2].bytes, 8), 0);
    EXPECT_EQ(kvenhd.layer, 1);
    EXPECT_EQ(kvenhd.ltype, 0);
}

struct CommonCase {
    int code;
    const char* value;
    int16_t color, paperspace;
    double elevation, thickness;
};

class CommonCodes : public Translate, public ::testing::WithParamInterface<CommonCase> {};

TEST_P(CommonCodes, StoreIntoTheEntityHeader)
{
    const CommonCase& c = GetParam();
    one(AC1009, {{0, "CIRCLE"}, {c.code, c.value}, {10, "1"}, {40, "1"}});
    EXPECT_EQ(kvenhd.color, c.color);
    EXPECT_EQ(kvenhd.paperspace, c.paperspace);
    EXPECT_DOUBLE_EQ(kvenhd.elevation, c.elevation);
    EXPECT_DOUBLE_EQ(kvenhd.thickness, c.thickness);
    EXPECT_EQ(warnings(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Codes, CommonCodes,
                         ::testing::Values(CommonCase{62, "256", 0, 0, 0, 0},   // by layer
                                           CommonCase{62, "0", -1, 0, 0, 0},    // by block
                                           CommonCase{62, "7", 7, 0, 0, 0},
                                           CommonCase{62, "  -3", -3, 0, 0, 0},  // layer off
                                           CommonCase{67, "0", 0, 0, 0, 0},     // model space
                                           CommonCase{67, "1", 0, 1, 0, 0},
                                           CommonCase{67, "2", 0, 1, 0, 0},
                                           CommonCase{38, "2.5", 0, 0, 2.5, 0},
                                           CommonCase{39, "-4.25", 0, 0, 0, -4.25}));

// Of the codes 1 to 999, a POINT takes its own (10, 20, 30, 50) and those
// that every entity may carry; every other one gets the warning.
TEST_F(Translate, EveryCodeIsTakenOrWarnedAbout)
{
    const std::vector<int> taken{5, 6, 8, 10, 20, 30, 38, 39, 50, 62, 67, 210, 220, 230};
    for (int code = 1; code <= 999; ++code) {
        const bool known = std::find(taken.begin(), taken.end(), code) != taken.end();
        one(AC1009, {{0, "POINT"}, {code, "1"}});
        EXPECT_EQ(warnings(), known ? 0u : 1u) << code;
    }
}

TEST_F(Translate, ColourAndPaperSpaceReachTheRecord)
{
    Bytes byblock = one(AC1009, {{0, "LINE"}, {62, "0"}, {67, "0"}, {10, "0"}});
    EXPECT_EQ(byblock[1] & 0x41, 0x01);  // colour present, no extra-flags byte
    EXPECT_EQ(byblock[8], 0);           // the colour byte of by block
    Bytes bylayer = one(AC1009, {{0, "LINE"}, {62, "256"}, {10, "0"}});
    EXPECT_EQ(bylayer[1] & 0x01, 0);
    Bytes paper = one(AC1009, {{0, "LINE"}, {67, "1"}, {10, "0"}});
    EXPECT_EQ(paper[1] & 0x40, 0x40);
    EXPECT_EQ(paper[8], 0x04);
    EXPECT_EQ(u16(paper, 9), 1);  // the paper-space word
}

TEST_F(Translate, ExtrusionIsKeptEvenWhenItIsTheDefault)
{
    one(AC1009, {{0, "CIRCLE"}, {210, "0"}, {220, "0"}, {230, "1"}, {40, "1"}});
    EXPECT_EQ(kvenhd.hasextrusion, 1);
    one(AC1009, {{0, "CIRCLE"}, {210, "0.5"}, {220, "-0.25"}, {230, "0.75"}, {40, "1"}});
    EXPECT_EQ(kvenhd.hasextrusion, 1);
    EXPECT_DOUBLE_EQ(kvenhd.extrusion[0], 0.5);
    EXPECT_DOUBLE_EQ(kvenhd.extrusion[1], -0.25);
    EXPECT_DOUBLE_EQ(kvenhd.extrusion[2], 0.75);
    EXPECT_EQ(u16(records[0].bytes, 6), 0x0001);
}

TEST_F(Translate, HandleGroupFillsTheHandle)
{
    kvhd.handling = 1;
    Bytes rec = one(AC1009, {{0, "LINE"}, {5, "1A3"}, {10, "0"}});
    EXPECT_EQ(kvenhd.handlelen, 2);
    EXPECT_EQ(rec[1] & 0x20, 0x20);
    EXPECT_EQ(rec[8], 2);
    EXPECT_EQ(rec[9], 0x01);
    EXPECT_EQ(rec[10], 0xA3);
}

// ---- handles -------------------------------------------------------------------

struct HandleCase {
    const char* text;
    int16_t len;
    uint8_t bytes[8];
    bool entityHandle = true;  // false: no handle of an entity (length 0, zero bytes)
};

class Handles : public ::testing::TestWithParam<HandleCase> {};

TEST_P(Handles, TextToBytes)
{
    const HandleCase& c = GetParam();
    std::memset(kvenhd.handle, 0x55, 8);
    kvenhd.handlelen = 99;
    setHandle(c.text, 1);
    if (c.entityHandle) {
        EXPECT_EQ(kvenhd.handlelen, c.len);
        EXPECT_EQ(Bytes(kvenhd.handle, kvenhd.handle + 8), Bytes(c.bytes, c.bytes + 8));
    } else {
        EXPECT_EQ(kvenhd.handlelen, 0);
        EXPECT_EQ(Bytes(kvenhd.handle, kvenhd.handle + 8), Bytes(8, 0));
    }

    // Extended data gets the same eight bytes and leaves the entity's handle.
    std::memset(kvxd.value.handle, 0x55, 8);
    kvenhd.handlelen = 77;
    setHandle(c.text, 2);
    EXPECT_EQ(Bytes(kvxd.value.handle, kvxd.value.handle + 8), Bytes(c.bytes, c.bytes + 8));
    EXPECT_EQ(kvenhd.handlelen, 77);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Handles,
    ::testing::Values(HandleCase{"1A3", 2, {0, 0, 0, 0, 0, 0, 0x01, 0xA3}},
                      HandleCase{"7", 1, {0, 0, 0, 0, 0, 0, 0, 0x07}},
                      HandleCase{"0", 1, {0, 0, 0, 0, 0, 0, 0, 0}},
                      HandleCase{"ff", 1, {0, 0, 0, 0, 0, 0, 0, 0xFF}},
                      HandleCase{"00E2", 2, {0, 0, 0, 0, 0, 0, 0x00, 0xE2}},
                      HandleCase{"0123456789abcdef", 8, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}},
                      HandleCase{"", 0, {0, 0, 0, 0, 0, 0, 0, 0}},
                      // More than 16 digits: the last 16 (the low 64 bits); an
                      // entity gets no handle unless the digits dropped are zeros.
                      HandleCase{"FF0123456789ABCDEF", 8, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}, false},
                      HandleCase{"000123456789ABCDEF", 8, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}},
                      // A character that is no hexadecimal digit counts as 0 in its
                      // place; an entity gets no handle.
                      HandleCase{"1G", 1, {0, 0, 0, 0, 0, 0, 0, 0x10}, false},
                      HandleCase{"Z9Z", 2, {0, 0, 0, 0, 0, 0, 0x00, 0x90}, false},
                      // No seed lies above the largest number.
                      HandleCase{"FFFFFFFFFFFFFFFF", 8, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false},
                      HandleCase{"0FFFFFFFFFFFFFFFF", 8, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false},
                      HandleCase{"fffffffffffffffe", 8, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
                      HandleCase{"2B\t", 1, {0, 0, 0, 0, 0, 0, 0, 0x2B}},
                      HandleCase{"2B-", 2, {0, 0, 0, 0, 0, 0, 0x02, 0xB0}, false},
                      // Blanks around the text are dropped.
                      HandleCase{"  2B ", 1, {0, 0, 0, 0, 0, 0, 0, 0x2B}}));

TEST(HandleDestinations, UnknownDestinationChangesNothing)
{
    std::memset(kvenhd.handle, 0x55, 8);
    std::memset(kvxd.value.handle, 0x66, 8);
    kvenhd.handlelen = 5;
    setHandle("12", 3);
    EXPECT_EQ(kvenhd.handle[7], 0x55);
    EXPECT_EQ(kvxd.value.handle[7], 0x66);
    EXPECT_EQ(kvenhd.handlelen, 5);
}

// ---- value conversions ----------------------------------------------------------

TEST(GroupValues, NumbersAreReadAsFarAsTheyGo)
{
    EXPECT_EQ(groupInteger("42"), 42);
    EXPECT_EQ(groupInteger("   -7"), -7);
    EXPECT_EQ(groupInteger("12abc"), 12);
    EXPECT_EQ(groupInteger("abc"), 0);
    EXPECT_EQ(groupInteger(""), 0);
    EXPECT_EQ(static_cast<int16_t>(groupInteger("70000")), 4464);   // low 16 bits
    EXPECT_EQ(static_cast<uint8_t>(groupInteger("300")), 44);       // low byte
    EXPECT_DOUBLE_EQ(groupReal("1.5"), 1.5);
    EXPECT_DOUBLE_EQ(groupReal("  -2.25xyz"), -2.25);
    EXPECT_DOUBLE_EQ(groupReal("1e3"), 1000.0);
    EXPECT_DOUBLE_EQ(groupReal(".5"), 0.5);
    EXPECT_EQ(groupReal("abc"), 0.0);
    EXPECT_EQ(groupReal("0x10"), 0.0);  // decimal only
    EXPECT_EQ(groupReal("inf"), 0.0);
    EXPECT_EQ(groupReal("nan"), 0.0);
    EXPECT_NEAR(groupAngle("90"), kPi / 2, 1e-15);
    EXPECT_NEAR(groupAngle("-180"), -kPi, 1e-15);
}

// Reals are read exactly as the C library reads decimal texts, in every form
// the DXF flavours produce (the binary reader gives six decimals).
TEST(GroupValues, RealsMatchTheLibraryBitForBit)
{
    uint64_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return seed >> 11;
    };
    const char* forms[] = {"%.6f", "%.3f", "%.10g", "%.15g", "%.17g", "%g", "%.0f", "%.12f"};
    char text[128];
    for (int i = 0; i < 20000; ++i) {
        const double mag = std::pow(10.0, static_cast<double>(next() % 24) - 8.0);
        double x = (static_cast<double>(next()) / 9007199254740992.0 - 0.5) * mag;
        if (i % 7 == 0) x = std::round(x);
        for (const char* f : forms) {
            std::snprintf(text, sizeof text, f, x);
            const double want = std::strtod(text, nullptr);
            const double got = groupReal(text);
            ASSERT_EQ(std::memcmp(&want, &got, sizeof want), 0) << text;
        }
    }
    for (const char* t : {"0", "-0", "-0.000000", "007.2500", "1.", "-.75", "123456789012345.6",
                          "0.0000000000000000000000001", "99999999999999999999", "1E+20", "3.0e-2",
                          // around the fast path's limits: 2^53 as digits, 19 and 20 digits,
                          // decimals that are all zeros, 22 and 23 decimals
                          "9007199254740992", "9007199254740993", "900719925474099.3", "9007199254740993.0",
                          "1234567890123456789", "12345678901234567890", "1.000000000000000001",
                          "0.0000000000000000001", "847.000000", "-847.000000", "  12.000000", "4503599627370497.5",
                          "0.1234567890123456789", "0.0000000000000000000001", "0.00000000000000000000001",
                          "18446744073709551616.000000", "1.5E", "000000000000000000001.5",
                          // six decimals: the whole part's limit, 2^53 and beyond, exponents behind
                          "9999999999999.000001", "99999999999999.000001", "9007199254.740993", "9007199254.740992",
                          "-0.000001", "1.000000e3", "1.000000E-3", "2.5000001", "0.000000x", "+3.141593",
                          // six decimals read eight bytes at a time: one to nine whole digits, signs,
                          // a byte beside the digits ('/' and ':') anywhere, something behind
                          "12345678.123456", "-12345678.123456", "+12345678.000000", "99999999.999999",
                          "123456789.123456", "-123456789.123456", "00000000.000001", "+0.000001", "-0.000000",
                          "1:.500000", "1/.500000", "12.50:000", "12.5/0000", ":2.500000", "/2.500000",
                          "12.500000\r", "12.500000 ", "1.5000000", "1..500000", "-.500000", "+-1.500000",
                          "1 .500000", "12,500000", "1234567.1234567", "1.50000",
                          // the shortest forms of modern programs, none to five decimals, no point
                          "0.0", "-0.0", "1.25", "-1.25", "0.1", "0.3", "2.675", "1.00001", "-99999.99999",
                          "123456789.12345", "123456789.1", "1234567890.1", "123456789", "-123456789",
                          "1234567890", "1.", "-1.", "1.2345e", "1.2x", "0.12345 ", "7\r", "-", "-x",
                          // one decimal
                          "5.0", "-7.5", "0.9", "999999999.9", "-999999999.9", "1.0x", "2.5\r", "3.0 "}) {
        const double want = std::strtod(t, nullptr);
        const double got = groupReal(t);
        EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << t;
    }
}

// The reals of later types' pieces are written in their shortest form, the
// texts of recent ones kept under their bits and their values under their
// texts; written and read back, each must be std::to_chars's text and the
// value strtod reads from it, whether the slots still hold it or not.
TEST(GroupValues, RealsOfPiecesAreToCharsTextsAndReadBackAsTheLibraryReads)
{
    uint64_t seed = 987654321;
    auto next = [&seed]() {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return seed >> 11;
    };
    std::vector<double> values = {0.0, 0.1, -0.3, 1e22, 1e23, 5e-324, -DBL_MIN, DBL_MAX, -DBL_MAX,
                                  9007199254740993.0, 123456789.12345679, 2.675, 1.0 / 3.0};
    for (int i = 0; i < 12000; ++i) {
        const double mag = std::pow(10.0, static_cast<double>(next() % 40) - 20.0);
        double x = (static_cast<double>(next()) / 9007199254740992.0 - 0.5) * mag;
        if (i % 5 == 0) x = std::round(x * 16.0) / 16.0;
        values.push_back(x);
    }
    std::vector<std::string> texts;
    for (int round = 0; round < 2; ++round) {
        for (const double x : values) {
            char text[32];
            const std::size_t n = putShortestReal(text, x);
            char want[32];
            const std::to_chars_result r = std::to_chars(want, want + sizeof want, x);
            ASSERT_EQ(std::string(text, n), std::string(want, r.ptr)) << x;
            ASSERT_EQ(std::strlen(text), n);
            const double read = groupReal(text);
            const double library = std::strtod(text, nullptr);
            ASSERT_EQ(std::memcmp(&read, &library, sizeof read), 0) << text;
            ASSERT_EQ(std::memcmp(&read, &x, sizeof read), 0) << text;
            if (round == 0) texts.emplace_back(text);
        }
    }
    // Read again long after they were written (most slots hold others now),
    // and with something behind the text, which the library stops at.
    for (const std::string& t : texts) {
        const double library = std::strtod(t.c_str(), nullptr);
        const double read = groupReal(t.c_str());
        ASSERT_EQ(std::memcmp(&read, &library, sizeof read), 0) << t;
        const std::string longer = t + "7";
        const double libraryLonger = std::strtod(longer.c_str(), nullptr);
        const double readLonger = groupReal(longer.c_str());
        ASSERT_EQ(std::memcmp(&readLonger, &libraryLonger, sizeof readLonger), 0) << longer;
    }
}

TEST(GroupValues, TextsAreCutToTheirField)
{
    char field[4];
    copyGroupText(field, sizeof field, "abcdef");
    EXPECT_STREQ(field, "abc");
    copyGroupText(field, sizeof field, "x");
    EXPECT_STREQ(field, "x");
}

// ---- simple entities ---------------------------------------------------------------

TEST_F(Translate, LineTableAndLostZBeforeAC1006)
{
    const Groups line = {{0, "LINE"}, {10, "1"}, {20, "2"}, {30, "5"}, {11, "3"}, {21, "4"}, {31, "5"}};
    Bytes r4 = one(AC1004, line);
    EXPECT_DOUBLE_EQ(kven.line.start[0], 1);
    EXPECT_DOUBLE_EQ(kven.line.start[1], 2);
    EXPECT_DOUBLE_EQ(kven.line.start[2], 5);
    EXPECT_DOUBLE_EQ(kven.line.end[0], 3);
    EXPECT_DOUBLE_EQ(kven.line.end[1], 4);
    EXPECT_DOUBLE_EQ(kven.line.end[2], 5);
    EXPECT_EQ(kvenhd.elevation, 0.0);  // group 30 is no elevation
    EXPECT_EQ(r4.size(), 8u + 32u);
    EXPECT_EQ(r4[1], 0);
    Bytes r9 = one(AC1009, line);
    EXPECT_EQ(r9.size(), 8u + 48u + 2u);
    EXPECT_DOUBLE_EQ(f64(r9, 24), 5.0);
    EXPECT_DOUBLE_EQ(f64(r9, 48), 5.0);
}

TEST_F(Translate, Line3DReachesTheRecordAsType21)
{
    const Groups l3 = {{0, "3DLINE"}, {8, "0"}, {10, "1"}, {20, "2"}, {30, "3"}, {11, "4"}, {21, "5"}, {31, "0"}};
    Bytes r9 = one(AC1009, l3);
    EXPECT_EQ(kvenhd.enttype, KVEN_3DLINE);
    EXPECT_DOUBLE_EQ(kven.line.start[2], 3);
    EXPECT_DOUBLE_EQ(kven.line.end[1], 5);
    EXPECT_EQ(warnings(), 0u);
    // From AC1006 the fields are those of LINE.
    ASSERT_EQ(r9.size(), 8u + 48u + 2u);
    EXPECT_EQ(r9[0], 21);
    EXPECT_DOUBLE_EQ(f64(r9, 8), 1);
    EXPECT_DOUBLE_EQ(f64(r9, 24), 3);
    EXPECT_DOUBLE_EQ(f64(r9, 32), 4);
    EXPECT_DOUBLE_EQ(f64(r9, 48), 0);
    // AC1004: z values only when not 0, with their bits.
    Bytes r4 = one(AC1004, l3);
    ASSERT_EQ(r4.size(), 8u + 16u + 8u + 16u);
    EXPECT_EQ(u16(r4, 6), 0x0001);
    EXPECT_DOUBLE_EQ(f64(r4, 24), 3);
    // AC1002 has no 3DLINE record: the entity is left out.
    ASSERT_EQ(run(AC1002, l3), resultSuccess);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(count(output, "\n    QUARN Warning : Entity 3DLINE has no AC1002 record, left out\n\n"), 1u);
    EXPECT_EQ(warnings(), 1u);
    // A 3DLINE warns under its own name.
    one(AC1009, {{0, "3DLINE"}, {40, "1"}});
    EXPECT_EQ(count(output, "Unsupport group code 40 in entity 3DLINE\n"), 1u);
}

// AC1002 files have no 3DLINE, 3DFACE or DIMENSION record. Such entities are
// left out whole (with their extended data); the records around them are
// those of a drawing without them, and each type is named once per file.
TEST_F(Translate, EntitiesWithoutAnAC1002RecordAreLeftOut)
{
    const Groups line1 = {{0, "LINE"}, {8, "0"}, {10, "1"}, {20, "2"}, {11, "3"}, {21, "4"}};
    const Groups line2 = {{0, "LINE"}, {8, "0"}, {62, "3"}, {10, "5"}, {20, "6"}, {11, "7"}, {21, "8"}};
    const std::map<std::string, Groups> entities = {
        {"3DLINE", {{0, "3DLINE"}, {8, "0"}, {10, "1"}, {20, "2"}, {30, "3"}, {11, "4"}, {21, "5"}, {31, "6"}}},
        {"3DFACE", {{0, "3DFACE"}, {8, "0"}, {10, "1"}, {20, "2"}, {30, "3"}, {11, "4"}, {21, "5"}, {31, "6"},
                    {12, "7"}, {22, "8"}, {32, "9"}, {13, "1"}, {23, "1"}, {33, "1"}, {1001, "ACAD"}, {1000, "x"}}},
        {"DIMENSION", {{0, "DIMENSION"}, {8, "0"}, {2, "*D1"}, {3, "STANDARD"}, {10, "0"}, {20, "0"}, {11, "5"},
                       {21, "1"}, {70, "0"}, {1, "<>"}, {13, "0"}, {23, "0"}, {14, "10"}, {24, "0"}}},
    };
    Groups plain = line1;
    plain.insert(plain.end(), line2.begin(), line2.end());
    ASSERT_EQ(run(AC1002, plain), resultSuccess);
    ASSERT_EQ(records.size(), 2u);
    const Bytes first = records[0].bytes, second = records[1].bytes;

    for (const auto& [type, groups] : entities) {
        SCOPED_TRACE(type);
        resetEntityWarnings();
        const std::string warning = "\n    QUARN Warning : Entity " + type + " has no AC1002 record, left out\n\n";
        // Twice among the lines, in lower case the second time.
        Groups g = line1;
        g.insert(g.end(), groups.begin(), groups.end());
        Groups lower = groups;
        for (char& ch : lower[0].second) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        g.insert(g.end(), lower.begin(), lower.end());
        g.insert(g.end(), line2.begin(), line2.end());
        ASSERT_EQ(run(AC1002, g), resultSuccess);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].bytes, first);
        EXPECT_EQ(records[1].bytes, second);
        EXPECT_EQ(records[1].addr, records[0].addr + static_cast<int32_t>(first.size()));
        EXPECT_EQ(count(output, warning), 1u);
        EXPECT_EQ(warnings(), 1u);
        // The same file again: no second warning.
        ASSERT_EQ(run(AC1002, groups), resultSuccess);
        EXPECT_TRUE(records.empty());
        EXPECT_EQ(warnings(), 0u);
        // A new file warns again.
        resetEntityWarnings();
        ASSERT_EQ(run(AC1002, groups), resultSuccess);
        EXPECT_EQ(count(output, warning), 1u);
        EXPECT_EQ(warnings(), 1u);
        // From AC1003 on the type has its record, without a warning.
        ASSERT_EQ(run(AC1003, g), resultSuccess);
        EXPECT_EQ(records.size(), 4u);
        EXPECT_EQ(records[1].bytes[0] & 0x7F, type == "3DLINE" ? 21 : type == "3DFACE" ? 22 : 23);
        EXPECT_EQ(warnings(), 0u);
    }
}

TEST_F(Translate, PointTableAndAngle)
{
    Bytes rec = one(AC1006, {{0, "POINT"}, {10, "1"}, {20, "2"}, {30, "5"}, {50, "90"}});
    EXPECT_DOUBLE_EQ(kven.point.location[0], 1);
    EXPECT_DOUBLE_EQ(kven.point.location[1], 2);
    EXPECT_DOUBLE_EQ(kven.point.location[2], 5);
    EXPECT_DOUBLE_EQ(kvenhd.elevation, 5);
    EXPECT_NEAR(kven.point.xangle, 1.5707963267948966, 1e-15);
    EXPECT_EQ(rec[1] & 0x04, 0);
    ASSERT_EQ(rec.size(), 8u + 16u + 8u + 8u);
    EXPECT_DOUBLE_EQ(f64(rec, 24), 5);
    EXPECT_EQ(u16(rec, 6), 0x0002);
    Bytes flat = one(AC1006, {{0, "POINT"}, {10, "1"}, {20, "2"}, {30, "0"}});
    EXPECT_EQ(flat[1] & 0x04, 0x04);
    EXPECT_EQ(kven.point.xangle, 0.0);  // start value, not the earlier POINT's
    EXPECT_EQ(flat.size(), 8u + 16u);
}

TEST_F(Translate, CircleAndArc)
{
    Bytes c = one(AC1009, {{0, "CIRCLE"}, {10, "1"}, {20, "2"}, {30, "2"}, {40, "3.5"}});
    EXPECT_DOUBLE_EQ(kven.circle.center[0], 1);
    EXPECT_DOUBLE_EQ(kven.circle.center[1], 2);
    EXPECT_DOUBLE_EQ(kven.circle.center[2], 2);
    EXPECT_DOUBLE_EQ(kven.circle.radius, 3.5);
    EXPECT_DOUBLE_EQ(kvenhd.elevation, 2);
    // Elevation in the common part, then centre x, y and radius.
    ASSERT_EQ(c.size(), 8u + 8u + 16u + 8u + 2u);
    EXPECT_EQ(c[1], 0x04);
    EXPECT_DOUBLE_EQ(f64(c, 8), 2);
    EXPECT_DOUBLE_EQ(f64(c, 16), 1);
    EXPECT_DOUBLE_EQ(f64(c, 32), 3.5);

    Bytes a = one(AC1004, {{0, "ARC"}, {10, "1"}, {20, "2"}, {40, "3"}, {50, "180"}, {51, "-90"}});
    EXPECT_NEAR(kven.arc.startangle, kPi, 1e-15);
    EXPECT_NEAR(kven.arc.endangle, -kPi / 2, 1e-15);
    ASSERT_EQ(a.size(), 8u + 16u + 24u);
    EXPECT_NEAR(f64(a, 32), kPi, 1e-15);
    EXPECT_EQ(warnings(), 0u);
}

TEST_F(Translate, TraceSolidAnd3DFaceCorners)
{
    Groups corners = {{10, "1"}, {20, "2"}, {30, "3"}, {11, "4"}, {21, "5"}, {31, "6"},
                      {12, "7"}, {22, "8"}, {32, "9"}, {13, "10"}, {23, "11"}, {33, "12"}};
    for (const char* name : {"TRACE", "SOLID", "3DFACE"}) {
        SCOPED_TRACE(name);
        Groups g = {{0, name}};
        g.insert(g.end(), corners.begin(), corners.end());
        one(AC1009, g);
        const kventrace& e = kven.trace;
        const double* all[4] = {e.corner1, e.corner2, e.corner3, e.corner4};
        for (int k = 0; k < 4; ++k)
            for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(all[k][j], 3 * k + j + 1);
        // The first corner's z is the elevation of TRACE and SOLID; 3DFACE
        // keeps every z in its corners.
        EXPECT_EQ(kvenhd.elevation, std::string(name) == "3DFACE" ? 0.0 : 3.0);
        EXPECT_EQ(warnings(), 0u);
    }
    // A SOLID of three corners has its fourth at (0, 0, 0), whatever came before.
    Bytes s = one(AC1004, {{0, "SOLID"}, {10, "1"}, {20, "1"}, {11, "2"}, {21, "2"}, {12, "3"}, {22, "3"}});
    EXPECT_EQ(kven.solid.corner4[0], 0.0);
    EXPECT_EQ(kven.solid.corner4[1], 0.0);
    EXPECT_EQ(kven.solid.corner4[2], 0.0);
    ASSERT_EQ(s.size(), 8u + 64u);
    EXPECT_EQ(f64(s, 56), 0.0);
    // 3DFACE takes group 70; TRACE and SOLID warn about it.
    one(AC1009, {{0, "3DFACE"}, {70, "5"}});
    EXPECT_EQ(kven.face3d.invisedges, 5);
    EXPECT_EQ(warnings(), 0u);
    one(AC1009, {{0, "TRACE"}, {70, "5"}});
    EXPECT_EQ(count(output, "\n    QUARN Warning : Unsupport group code 70 in entity TRACE\n\n"), 1u);
    one(AC1009, {{0, "SOLID"}, {70, "5"}});
    EXPECT_EQ(count(output, "\n    QUARN Warning : Unsupport group code 70 in entity SOLID\n\n"), 1u);
}

TEST_F(Translate, ShapeTable)
{
    // A compiled shape file of two shapes, registered as style entry 3 the
    // way the STYLE pass does it.
    {
        Bytes shx(24, ' ');
        std::memcpy(shx.data(), "shapes 1.0", 10);
        auto word = [&shx](int v) {
            shx.push_back(static_cast<uint8_t>(v & 0xFF));
            shx.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        };
        word(129), word(130), word(2);           // lowest, highest, count
        word(129), word(6), word(130), word(4);  // number and length of each definition
        const uint8_t defs[] = {'D', 'O', 'T', 0, 1, 0, 'B', 'O', 'X', 0};
        shx.insert(shx.end(), defs, defs + sizeof defs);
        shx.resize(shx.size() + 32, 0);
        ASSERT_TRUE(dwgcheck::writeFileBytes("box.shx", shx));
        addShapesToShapeTableFile("box.shx", 3);
    }
    one(AC1009, {{0, "SHAPE"}, {2, "box"}, {10, "1"}, {20, "2"}, {30, "4"}, {40, "2.5"},
                 {41, "0.5"}, {50, "45"}, {51, "15"}});
    const kvenshape& e = kven.shape;
    EXPECT_EQ(e.shapestyle, 3);
    EXPECT_EQ(e.shapeno, 130);
    EXPECT_DOUBLE_EQ(e.inspt[0], 1);
    EXPECT_DOUBLE_EQ(e.inspt[2], 4);
    EXPECT_DOUBLE_EQ(kvenhd.elevation, 4);
    EXPECT_DOUBLE_EQ(e.size, 2.5);
    EXPECT_DOUBLE_EQ(e.xscale, 0.5);
    EXPECT_NEAR(e.rotation, kPi / 4, 1e-15);
    EXPECT_NEAR(e.oblique, kPi / 12, 1e-15);
    // Without the optional groups: start values; an unknown shape leaves 0.
    one(AC1009, {{0, "SHAPE"}, {2, "NOSUCH"}, {40, "1"}});
    EXPECT_EQ(kven.shape.shapestyle, 0);
    EXPECT_EQ(kven.shape.shapeno, 0);
    EXPECT_EQ(kven.shape.xscale, 1.0);
    EXPECT_EQ(kven.shape.rotation, 0.0);
    EXPECT_EQ(kven.shape.oblique, 0.0);
    EXPECT_EQ(u16(records[0].bytes, 6), 0x0002);  // only the style bit
}

TEST_F(Translate, TextTable)
{
    one(AC1009, {{0, "TEXT"}, {10, "1"}, {20, "2"}, {30, "3"}, {40, "2.5"}, {1, "Hello, world"}});
    // Without group 7 the style is STANDARD, which the index now holds.
    EXPECT_EQ(fileText("shape.$ac"), "0,STANDARD\n");
    EXPECT_EQ(kven.text.props.style, 0);
    EXPECT_STREQ(kven.text.text, "Hello, world");
    EXPECT_DOUBLE_EQ(kvenhd.elevation, 3);
    EXPECT_EQ(kven.text.props.widthfactor, 1.0);

    one(AC1009, {{0, "TEXT"}, {7, "ROMANS"}, {10, "1"}, {20, "2"}, {40, "2.5"}, {1, "x"}, {11, "4"}, {21, "5"},
                 {31, "6"}, {41, "0.8"}, {50, "30"}, {51, "10"}, {71, "2"}, {72, "1"}, {73, "3"}});
    const kventextprops& t = kven.text.props;
    EXPECT_EQ(t.style, 1);
    EXPECT_DOUBLE_EQ(t.alignpt[0], 4);
    EXPECT_DOUBLE_EQ(t.alignpt[1], 5);
    EXPECT_DOUBLE_EQ(t.height, 2.5);
    EXPECT_DOUBLE_EQ(t.widthfactor, 0.8);
    EXPECT_NEAR(t.rotation, kPi / 6, 1e-15);
    EXPECT_NEAR(t.oblique, kPi / 18, 1e-15);
    EXPECT_EQ(t.generation, 2);
    EXPECT_EQ(t.hjust, 1);
    EXPECT_EQ(t.vjust, 3);
    EXPECT_EQ(warnings(), 0u);  // group 31 is taken silently
    EXPECT_EQ(fileText("shape.$ac"), "0,STANDARD\n1,ROMANS\n");
    EXPECT_EQ(u16(records[0].bytes, 6), 0x01FF & ~0x0080);  // every property but the extrusion

    // Vertical justification is written in AC1009 only.
    Bytes r4 = one(AC1004, {{0, "TEXT"}, {40, "1"}, {1, "a"}, {73, "2"}});
    EXPECT_EQ(u16(r4, 6), 0);
    Bytes r9 = one(AC1009, {{0, "TEXT"}, {40, "1"}, {1, "a"}, {73, "2"}});
    EXPECT_EQ(u16(r9, 6), 0x0100);
}

// TRACE and SOLID records keep two-dimensional corners: the z of the corners
// goes into the common part as the elevation (flag 0x04), in every version.
TEST_F(Translate, TraceAndSolidCarryTheirZAsTheElevation)
{
    auto le = [](Bytes& b, const void* p, size_t n) {
        const uint8_t* q = static_cast<const uint8_t*>(p);
        b.insert(b.end(), q, q + n);
    };
    struct {
        const char* name;
        uint8_t type;
        int16_t version;
    } cases[] = {{"TRACE", 9, AC1002}, {"TRACE", 9, AC1004}, {"SOLID", 11, AC1004}, {"TRACE", 9, AC1006},
                 {"TRACE", 9, AC1009}, {"SOLID", 11, AC1009}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in version " + std::to_string(c.version));
        const Bytes r = one(c.version, {{0, c.name}, {8, "0"}, {10, "1"}, {20, "2"}, {30, "2.5"}, {11, "3"},
                                        {21, "4"}, {31, "2.5"}, {12, "5"}, {22, "6"}, {32, "2.5"}, {13, "7"},
                                        {23, "8"}, {33, "2.5"}});
        const bool ac1009 = c.version == AC1009;
        const uint16_t length = static_cast<uint16_t>(8 + 8 + 64 + (ac1009 ? 2 : 0));
        Bytes expected = {c.type, 0x04, static_cast<uint8_t>(length), 0, 0, 0, 0, 0};
        const double elevation = 2.5;
        le(expected, &elevation, 8);
        for (int k = 1; k <= 8; ++k) {
            const double x = k;
            le(expected, &x, 8);
        }
        if (ac1009) {
            const uint16_t crc = dwgcheck::crc16arc(0xC0C1, expected.data(), expected.size());
            le(expected, &crc, 2);
        }
        EXPECT_EQ(r, expected);
    }
    // An AC1009 TRACE of the r11 drawings: 82 bytes with its elevation.
    EXPECT_EQ(one(AC1009, {{0, "TRACE"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "1"}}).size(), 82u);
    // Without z: no elevation, the record of old.
    EXPECT_EQ(one(AC1009, {{0, "SOLID"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}}).size(), 74u);
}

// Group 30 and group 38 both set the elevation of TRACE and SOLID; the one
// later in the file counts.
TEST_F(Translate, TraceElevationTakesTheLaterOfGroups30And38)
{
    for (const char* name : {"TRACE", "SOLID"}) {
        SCOPED_TRACE(name);
        one(AC1004, {{0, name}, {38, "4"}, {10, "1"}, {20, "1"}, {30, "9"}});
        EXPECT_DOUBLE_EQ(kvenhd.elevation, 9);
        one(AC1004, {{0, name}, {10, "1"}, {20, "1"}, {30, "9"}, {38, "4"}});
        EXPECT_DOUBLE_EQ(kvenhd.elevation, 4);
        // The z of the other corners is not an elevation.
        one(AC1004, {{0, name}, {31, "5"}, {32, "6"}, {33, "7"}});
        EXPECT_EQ(kvenhd.elevation, 0.0);
    }
}

// Which groups set the elevation besides group 38.
TEST_F(Translate, GroupThirtySetsElevationOnlyWhereItShould)
{
    struct {
        const char* name;
        bool elevation;
    } cases[] = {{"LINE", false}, {"3DLINE", false}, {"POINT", true}, {"CIRCLE", true}, {"ARC", true},
                 {"TRACE", true}, {"SOLID", true}, {"3DFACE", false}, {"SHAPE", true}, {"TEXT", true},
                 {"INSERT", true}, {"ATTDEF", true}, {"ATTRIB", true}, {"POLYLINE", true},
                 {"VERTEX", true}, {"DIMENSION", false}, {"VIEWPORT", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Groups g = {{0, c.name}, {30, "7.5"}};
        // An INSERT or DIMENSION without its block is not written.
        if (std::strcmp(c.name, "INSERT") == 0 || std::strcmp(c.name, "DIMENSION") == 0) g.push_back({2, "B"});
        one(AC1009, g);
        EXPECT_DOUBLE_EQ(kvenhd.elevation, c.elevation ? 7.5 : 0.0);
        EXPECT_EQ(warnings(), 0u);
    }
}

// ---- complex entities -----------------------------------------------------------------

TEST_F(Translate, InsertTable)
{
    one(AC1009, {{0, "INSERT"}, {2, "DOOR"}, {10, "1"}, {20, "2"}, {30, "3"}, {41, "2"}, {42, "3"}, {43, "4"},
                 {44, "5"}, {45, "6"}, {50, "90"}, {70, "7"}, {71, "8"}});
    const kveninsert& e = kven.insert;
    EXPECT_EQ(e.blocknum, 0);
    EXPECT_EQ(fileText("blocks.$ac"), "0,DOOR\n");
    EXPECT_DOUBLE_EQ(e.inspt[2], 3);
    EXPECT_DOUBLE_EQ(kvenhd.elevation, 3);
    EXPECT_DOUBLE_EQ(e.xscale, 2);
    EXPECT_DOUBLE_EQ(e.yscale, 3);
    EXPECT_DOUBLE_EQ(e.zscale, 4);
    EXPECT_DOUBLE_EQ(e.colspacing, 5);
    EXPECT_DOUBLE_EQ(e.rowspacing, 6);
    EXPECT_NEAR(e.rotation, kPi / 2, 1e-15);
    EXPECT_EQ(e.colcount, 7);
    EXPECT_EQ(e.rowcount, 8);
    EXPECT_EQ(e.attribsfollow, 0);
    EXPECT_EQ(u16(records[0].bytes, 6), 0x00FF);

    // Without the optional groups: start values, no optional fields.
    Bytes plain = one(AC1004, {{0, "INSERT"}, {2, "WINDOW"}, {10, "1"}, {20, "2"}});
    EXPECT_EQ(kven.insert.blocknum, 1);
    EXPECT_EQ(kven.insert.xscale, 1.0);
    EXPECT_EQ(kven.insert.rowcount, 1);
    EXPECT_EQ(kven.insert.colcount, 1);
    EXPECT_EQ(plain.size(), 8u + 2u + 16u);
    EXPECT_EQ(u16(plain, 6), 0);
    EXPECT_EQ(u16(plain, 8), 1);
}

TEST_F(Translate, InsertWithAttribsAndSeqend)
{
    for (int16_t v : {AC1004, AC1009}) {
        SCOPED_TRACE(v);
        ASSERT_EQ(run(v, {{0, "INSERT"}, {8, "0"}, {66, "1"}, {2, "B"}, {10, "0"}, {20, "0"},
                          {0, "ATTRIB"}, {10, "1"}, {20, "1"}, {40, "1"}, {1, "v1"}, {2, "T1"}, {70, "0"},
                          {0, "ATTRIB"}, {10, "2"}, {20, "2"}, {40, "1"}, {1, "v2"}, {2, "T2"}, {70, "0"},
                          {0, "SEQEND"}, {8, "0"}, {99, "ignored"},
                          {0, "SEQEND"}}),
                  resultSuccess);
        ASSERT_EQ(records.size(), 5u);
        EXPECT_EQ(records[0].bytes[1] & 0x80, 0x80);
        const Bytes& seq = records[3].bytes;
        const size_t crc = v == AC1009 ? 2 : 0;
        ASSERT_EQ(seq.size(), 8u + 4u + crc);
        EXPECT_EQ(seq[0], KVEN_SEQEND);
        EXPECT_EQ(i32(seq, 8), records[0].addr);
        // A SEQEND with nothing waiting has no type fields.
        EXPECT_EQ(records[4].bytes.size(), 8u + crc);
        EXPECT_EQ(warnings(), 0u);  // SEQEND ignores group 99 silently
    }
}

TEST_F(Translate, AttdefAndAttribTables)
{
    one(AC1009, {{0, "ATTDEF"}, {10, "1"}, {20, "2"}, {30, "3"}, {40, "2"}, {1, "def"}, {3, "Prompt?"}, {2, "TAG"},
                 {70, "2"}, {7, "ROMANS"}, {11, "4"}, {21, "5"}, {31, "6"}, {41, "0.9"}, {50, "45"}, {51, "5"},
                 {71, "4"}, {72, "2"}, {74, "1"}, {73, "12"}});
    const kvenattdef& d = kven.attdef;
    EXPECT_STREQ(d.defvalue, "def");
    EXPECT_STREQ(d.prompt, "Prompt?");
    EXPECT_STREQ(d.tag, "TAG");
    EXPECT_EQ(d.attflags, 2);
    EXPECT_EQ(d.props.style, 1);  // STANDARD went first
    EXPECT_DOUBLE_EQ(d.inspt[2], 3);
    EXPECT_DOUBLE_EQ(kvenhd.elevation, 3);
    EXPECT_DOUBLE_EQ(d.props.alignpt[1], 5);
    EXPECT_DOUBLE_EQ(d.props.widthfactor, 0.9);
    EXPECT_NEAR(d.props.rotation, kPi / 4, 1e-15);
    EXPECT_NEAR(d.props.oblique, kPi / 36, 1e-15);
    EXPECT_EQ(d.props.generation, 4);
    EXPECT_EQ(d.props.hjust, 2);
    EXPECT_EQ(d.props.vjust, 1);
    EXPECT_EQ(count(output, "\n    QUARN Warning : Unsupport group code 73 in entity ATTDEF\n\n"), 1u);
    EXPECT_EQ(warnings(), 1u);
    EXPECT_EQ(fileText("shape.$ac"), "0,STANDARD\n1,ROMANS\n");
    EXPECT_EQ(u16(records[0].bytes, 6) & 0x0001, 0);  // never bit 0x0001

    Bytes rec = one(AC1009, {{0, "ATTRIB"}, {10, "1"}, {20, "2"}, {40, "2"}, {1, "val"}, {2, "TAG"}, {70, "1"},
                             {73, "9"}, {74, "2"}});
    const kvenattrib& a = kven.attrib;
    EXPECT_STREQ(a.value, "val");
    EXPECT_STREQ(a.tag, "TAG");
    EXPECT_EQ(a.attflags, 1);
    EXPECT_EQ(a.fieldlen, 0);
    EXPECT_EQ(a.props.vjust, 2);
    EXPECT_EQ(a.props.style, 0);
    EXPECT_EQ(a.props.oblique, 0.0);
    EXPECT_EQ(a.props.alignpt[0], 0.0);
    EXPECT_EQ(count(output, "\n    QUARN Warning : Unsupport group code 73 in entity ATTRIB\n\n"), 1u);
    // No field length, no obliquing, no alignment point: only vertical justification.
    EXPECT_EQ(u16(rec, 6), 0x0200);
}

TEST_F(Translate, PolylineWithVerticesAndSeqend)
{
    ASSERT_EQ(run(AC1009, {{0, "POLYLINE"}, {8, "0"}, {66, "1"}, {10, "0"}, {20, "0"}, {30, "7"}, {70, "1"},
                           {40, "0.5"}, {41, "0.25"}, {71, "3"}, {72, "4"}, {73, "5"}, {74, "6"}, {75, "8"},
                           {0, "VERTEX"}, {10, "1"}, {20, "2"}, {30, "7"}, {40, "0.1"}, {42, "1"}, {50, "90"},
                           {70, "16"},
                           {0, "VERTEX"}, {10, "3"}, {20, "4"}, {41, "0"},
                           {0, "SEQEND"}}),
              resultSuccess);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(warnings(), 0u);
    EXPECT_EQ(records[0].bytes[1] & 0x04, 0x04);  // elevation 7
    EXPECT_EQ(records[0].bytes[1] & 0x80, 0x80);  // vertices follow
    for (size_t k = 1; k < 4; ++k) EXPECT_EQ(records[k].bytes[1] & 0x80, 0) << k;
    EXPECT_EQ(u16(records[0].bytes, 6), 0x0001 | 0x0002 | 0x0004 | 0x0010 | 0x0020 | 0x0040 | 0x0080 | 0x0100);
    const Bytes& seq = records[3].bytes;
    ASSERT_EQ(seq.size(), 8u + 4u + 2u);
    EXPECT_EQ(i32(seq, 8), records[0].addr);
    // The first vertex: start width, bulge, flags, tangent.
    EXPECT_EQ(u16(records[1].bytes, 6), 0x0001 | 0x0004 | 0x0008 | 0x0010);
    // The last vertex has only its end width, even though it is 0.
    EXPECT_EQ(u16(records[2].bytes, 6), 0x0002);
    EXPECT_EQ(kven.vertex.hasendwidth, 1);
    EXPECT_EQ(kven.vertex.hasstartwidth, 0);
    EXPECT_EQ(kven.vertex.bulge, 0.0);
}

// Flag 0x80 of a POLYLINE record tells that VERTEX records follow it: it is
// set from the entity that comes next in the DXF, not from group 66.
TEST_F(Translate, PolylineFlagFollowsTheNextEntity)
{
    const Groups vertex = {{0, "VERTEX"}, {10, "1"}, {20, "2"}};
    const Groups seqend = {{0, "SEQEND"}};
    struct {
        const char* what;
        int16_t version;
        Groups polyline;
        Groups after;
        uint8_t flag;
    } cases[] = {
        {"vertices", AC1004, {{0, "POLYLINE"}, {66, "1"}}, vertex, 0x80},
        {"vertices in lower case", AC1002, {{0, "POLYLINE"}, {66, "1"}}, {{0, "vertex"}, {10, "1"}, {20, "2"}}, 0x80},
        {"vertices without group 66", AC1006, {{0, "POLYLINE"}}, vertex, 0x80},
        {"vertices after extended data", AC1009, {{0, "POLYLINE"}, {66, "1"}, {1001, "ACAD"}, {1000, "x"}}, vertex,
         0x80},
        {"no vertices", AC1009, {{0, "POLYLINE"}, {66, "1"}}, seqend, 0x00},
        {"no vertices after extended data", AC1009, {{0, "POLYLINE"}, {1001, "ACAD"}, {1070, "3"}}, seqend, 0x00},
        {"a line next", AC1004, {{0, "POLYLINE"}, {66, "1"}}, {{0, "LINE"}, {10, "0"}, {20, "0"}}, 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Groups g = c.polyline;
        g.insert(g.end(), c.after.begin(), c.after.end());
        ASSERT_EQ(run(c.version, g), resultSuccess);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].bytes[0], 19);
        EXPECT_EQ(records[0].bytes[1] & 0x80, c.flag);
        EXPECT_EQ(records[1].bytes[1] & 0x80, 0);
    }
}

TEST_F(Translate, PolylineFields)
{
    one(AC1006, {{0, "POLYLINE"}, {66, "1"}, {10, "9"}, {20, "9"}, {30, "2"}, {40, "1.5"}, {41, "2.5"},
                 {70, "64"}, {71, "3"}, {72, "4"}, {73, "5"}, {74, "6"}, {75, "8"}});
    const kvenpolyline& p = kven.polyline;
    EXPECT_DOUBLE_EQ(kvenhd.elevation, 2);
    EXPECT_DOUBLE_EQ(p.startwidth, 1.5);
    EXPECT_DOUBLE_EQ(p.endwidth, 2.5);
    EXPECT_EQ(p.polyflags, 64);
    EXPECT_EQ(p.mcount, 3);
    EXPECT_EQ(p.ncount, 4);
    EXPECT_EQ(p.mdensity, 5);
    EXPECT_EQ(p.ndensity, 6);
    EXPECT_EQ(p.surftype, 8);
    EXPECT_EQ(warnings(), 0u);
}

TEST_F(Translate, PolyfaceVertex)
{
    Bytes rec = one(AC1009, {{0, "VERTEX"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "128"},
                             {71, "1"}, {72, "-2"}, {73, "3"}});
    EXPECT_EQ(kven.vertex.facecount, 3);
    EXPECT_EQ(kven.vertex.facevertex[0], 1);
    EXPECT_EQ(kven.vertex.facevertex[1], -2);
    EXPECT_EQ(kven.vertex.facevertex[2], 3);
    EXPECT_EQ(u16(rec, 6), 0x4000 | 0x0008 | 0x0020 | 0x0040 | 0x0080);
    ASSERT_EQ(rec.size(), 8u + 1u + 6u + 2u);  // flags byte and three indices, no location
    EXPECT_EQ(u16(rec, 11), static_cast<uint16_t>(-2));

    // 71 and 72 only: facecount 2; 71..74 with 74 = 0: facecount 4.
    one(AC1009, {{0, "VERTEX"}, {70, "128"}, {71, "1"}, {72, "2"}});
    EXPECT_EQ(kven.vertex.facecount, 2);
    EXPECT_EQ(kven.vertex.facevertex[2], 0);  // not the earlier vertex's
    one(AC1009, {{0, "VERTEX"}, {70, "128"}, {71, "1"}, {72, "2"}, {73, "3"}, {74, "0"}});
    EXPECT_EQ(kven.vertex.facecount, 4);
    // The position of the last index group read, not a count.
    one(AC1009, {{0, "VERTEX"}, {74, "5"}, {71, "1"}});
    EXPECT_EQ(kven.vertex.facecount, 1);
}

TEST_F(Translate, DimensionTable)
{
    one(AC1009, {{0, "DIMENSION"}, {2, "*D1"}, {3, "ARCH"}, {10, "1"}, {20, "2"}, {30, "3"}, {11, "4"}, {21, "5"},
                 {31, "6"}, {12, "7"}, {22, "8"}, {32, "9"}, {70, "2"}, {1, "<>"}, {13, "10"}, {23, "11"},
                 {33, "12"}, {14, "13"}, {24, "14"}, {34, "15"}, {15, "16"}, {25, "17"}, {35, "18"},
                 {16, "19"}, {26, "20"}, {36, "21"}, {40, "22"}, {50, "30"}, {51, "60"}, {52, "90"},
                 {53, "120"}});
    const kvendimension& d = kven.dimension;
    EXPECT_EQ(warnings(), 0u);
    EXPECT_EQ(d.dimblock, 0);
    EXPECT_EQ(d.dimstyle, 0);
    EXPECT_EQ(fileText("blocks.$ac"), "0,*D1\n");
    EXPECT_EQ(fileText("dimstyle.$ac"), "0,ARCH\n");
    EXPECT_DOUBLE_EQ(d.defpt[2], 3);
    EXPECT_EQ(kvenhd.elevation, 0.0);
    EXPECT_DOUBLE_EQ(d.textmidpt[0], 4);
    EXPECT_DOUBLE_EQ(d.textmidpt[1], 5);
    EXPECT_EQ(d.hasclonept, 1);
    EXPECT_DOUBLE_EQ(d.clonept[0], 7);
    EXPECT_DOUBLE_EQ(d.clonept[2], 9);
    EXPECT_EQ(d.dimtype, 2);
    EXPECT_STREQ(d.dimtext, "<>");
    EXPECT_DOUBLE_EQ(d.pt13[0], 10);
    EXPECT_DOUBLE_EQ(d.pt14[1], 14);
    EXPECT_DOUBLE_EQ(d.pt15[2], 18);
    EXPECT_DOUBLE_EQ(d.pt16[0], 19);
    EXPECT_DOUBLE_EQ(d.pt16[2], 21);
    EXPECT_DOUBLE_EQ(d.leaderlen, 22);
    EXPECT_NEAR(d.dimangle, kPi / 6, 1e-15);
    EXPECT_NEAR(d.hdir, kPi / 3, 1e-15);
    EXPECT_NEAR(d.extangle, kPi / 2, 1e-15);
    EXPECT_NEAR(d.textrot, 2 * kPi / 3, 1e-15);
    EXPECT_EQ(u16(records[0].bytes, 6), 0xFFFF & ~(0x0800 | 0x1000 | 0x4000));

    // Type 0 without a style: pt13 and pt14 with z, no style field.
    Bytes rec = one(AC1009, {{0, "DIMENSION"}, {2, "*D2"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "0"}, {21, "0"}});
    EXPECT_EQ(kven.dimension.dimstyle, -1);
    EXPECT_EQ(kven.dimension.hasclonept, 0);
    EXPECT_EQ(kven.dimension.dimblock, 1);
    EXPECT_EQ(u16(rec, 6), 0x0018);
    EXPECT_EQ(rec.size(), 8u + 2u + 24u + 16u + 48u + 2u);
}

TEST_F(Translate, ViewportTable)
{
    Bytes rec = one(AC1009, {{0, "VIEWPORT"}, {10, "1"}, {20, "2"}, {30, "3"}, {40, "4"}, {41, "5"},
                             {68, "2"}, {69, "7"}});
    const kvenviewport& e = kven.viewport;
    EXPECT_DOUBLE_EQ(e.center[0], 1);
    EXPECT_DOUBLE_EQ(e.center[2], 3);
    EXPECT_DOUBLE_EQ(e.width, 4);
    EXPECT_DOUBLE_EQ(e.height, 5);
    EXPECT_EQ(e.vpstatus, 2);
    EXPECT_EQ(e.vpid, 7);
    EXPECT_EQ(warnings(), 0u);
    ASSERT_EQ(vportentaddr.size(), 1u);
    EXPECT_EQ(vportentaddr[0], records[0].addr);
    // Centre with z, width, height, number; the elevation of group 30 is in the common part.
    ASSERT_EQ(rec.size(), 8u + 8u + 24u + 16u + 2u + 2u);
    EXPECT_EQ(u16(rec, 56), 7);
}

TEST_F(Translate, ExtendedDataEndsTheEntity)
{
    // The groups of the extended data belong to the entity: the next entity is
    // translated as usual, and nothing of them is a warning.
    ASSERT_EQ(run(AC1004, {{0, "LINE"}, {10, "1"}, {1001, "APP"}, {1000, "text"}, {1070, "3"},
                           {0, "POINT"}, {10, "2"}}),
              resultSuccess);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].bytes.size(), 8u + 32u);  // no place for extended data before AC1009
    EXPECT_EQ(records[1].bytes[0], KVEN_POINT);
    EXPECT_EQ(warnings(), 0u);
}

// ---- the corpus: every entity type of each release -------------------------------

// The number of entities of the ENTITIES section that the converter writes.
size_t translatedEntities(const std::string& path)
{
    static const char* const known[] = {"LINE", "POINT", "CIRCLE", "SHAPE", "TEXT", "ARC", "TRACE",
                                        "SOLID", "INSERT", "ATTDEF", "ATTRIB", "SEQEND", "POLYLINE",
                                        "VERTEX", "3DFACE", "3DLINE", "DIMENSION", "VIEWPORT"};
    std::ifstream in(path);
    std::string code, value;
    bool inentities = false, sawsection = false;
    size_t n = 0;
    auto trim = [](std::string& s) {
        if (!s.empty() && s.back() == '\r') s.pop_back();
    };
    while (std::getline(in, code) && std::getline(in, value)) {
        trim(code);
        trim(value);
        if (std::atoi(code.c_str()) == 2 && sawsection && value == "ENTITIES") inentities = true;
        sawsection = std::atoi(code.c_str()) == 0 && value == "SECTION";
        if (std::atoi(code.c_str()) != 0 || !inentities) continue;
        if (value == "ENDSEC") break;
        for (const char* k : known) n += equalNoCase(value.c_str(), k) ? 1 : 0;
    }
    return n;
}

TEST(Corpus, EveryEntityOfEachReleaseIsWritten)
{
    const std::string corpus = QUARN_CORPUS;
    std::FILE* probe = std::fopen((corpus + "/README.md").c_str(), "r");
    if (probe == nullptr) GTEST_SKIP() << "no corpus";
    std::fclose(probe);
    for (const char* name : {"r26-entities", "r9-entities", "r10-entities", "r11-entities", "r12-example"}) {
        SCOPED_TRACE(name);
        const std::string source = corpus + "/" + name + ".dxf";
        const size_t expected = translatedEntities(source);
        EXPECT_GT(expected, 0u);
        dwgcheck::ScratchDir dir;
        ASSERT_TRUE(dwgcheck::copyFile(source, std::string(name) + ".dxf"));
        const std::string out = dwgcheck::runQuarn(std::string(name) + ".dxf");
        EXPECT_EQ(dwgcheck::failureLines(out), "");
        dwgcheck::Dwg dwg = dwgcheck::checkDwgFile(std::string(name) + ".DWG");
        EXPECT_TRUE(dwg.ok()) << dwg.report();
        EXPECT_EQ(dwg.entities.size(), expected);
    }
}

} // namespace

// ---- entity names ----------------------------------------------------------------

// The dispatcher takes every known name in any case and nothing else: a
// name one character short or long, or longer than the longest known one,
// is another type.
TEST(EntityNames, KindAndTranslatorOfEachName)
{
    struct Case {
        const char* name;
        EntityKind kind;
        int16_t (*translate)(FILE*, char*, char*);
    };
    const Case cases[] = {
        {"LINE", EntityKind::entity, processLINE},         {"line", EntityKind::entity, processLINE},
        {"LiNe", EntityKind::entity, processLINE},         {"3DLINE", EntityKind::entity, process3DLINE},
        {"3dface", EntityKind::entity, process3DFACE},     {"POINT", EntityKind::entity, processPOINT},
        {"CIRCLE", EntityKind::entity, processCIRCLE},     {"ARC", EntityKind::entity, processARC},
        {"TRACE", EntityKind::entity, processTRACE},       {"SOLID", EntityKind::entity, processSOLID},
        {"SHAPE", EntityKind::entity, processSHAPE},       {"TEXT", EntityKind::entity, processTEXT},
        {"ATTDEF", EntityKind::entity, processATTDEF},     {"ATTRIB", EntityKind::attrib, processATTRIB},
        {"INSERT", EntityKind::insert, processINSERT},     {"POLYLINE", EntityKind::polyline, processPOLYLINE},
        {"VERTEX", EntityKind::vertex, processVERTEX},     {"SEQEND", EntityKind::seqend, processSEQEND},
        {"DIMENSION", EntityKind::entity, processDIMENSION}, {"dimension", EntityKind::entity, processDIMENSION},
        {"VIEWPORT", EntityKind::entity, processVIEWPORT}, {"BLOCK", EntityKind::block, nullptr},
        {"endblk", EntityKind::endblk, nullptr},
        {"", EntityKind::other, nullptr},                  {"LIN", EntityKind::other, nullptr},
        {"LINES", EntityKind::other, nullptr},             {"LINE ", EntityKind::other, nullptr},
        {"DIMENSIONS", EntityKind::other, nullptr},        {"DIMENSIOM", EntityKind::other, nullptr},
        {"POLYLINEX", EntityKind::other, nullptr},         {"ENDSEC", EntityKind::other, nullptr},
        {"LWPOLYLINE", EntityKind::other, nullptr},        {"ELLIPSE", EntityKind::other, nullptr},
        {"TABLE", EntityKind::other, nullptr},             {"\xC9LINE", EntityKind::other, nullptr},
    };
    for (const Case& c : cases) {
        const EntityType t = entityTypeOf(c.name);
        EXPECT_EQ(t.kind, c.kind) << c.name;
        EXPECT_EQ(t.translate, c.translate) << c.name;
    }
}
