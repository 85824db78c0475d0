// Extended data of entity records: reading the 1000-range groups, the item
// encodings, the size word and flags of AC1009 records, older versions, and
// data too long for one record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "converter.h"
#include "dwg_check.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Groups = std::vector<std::pair<int, std::string>>;

Bytes le16(int v) { return {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>((v >> 8) & 0xFF)}; }

Bytes le64(double x)
{
    Bytes b(8);
    std::memcpy(b.data(), &x, 8);
    return b;
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::string dxfText(const Groups& groups)
{
    std::string s;
    for (const auto& [code, value] : groups) s += std::to_string(code) + "\n" + value + "\n";
    return s;
}

// A DWG being written in a scratch directory, with the name indexes of a
// fresh conversion; entities are translated from DXF group text one at a time.
class EntityWriting : public ::testing::Test {
protected:
    dwgcheck::ScratchDir dir;
    bool open = false;

    void start(int16_t version)
    {
        ASSERT_FALSE(dir.path().empty());
        ASSERT_EQ(createTempFiles(), resultSuccess);
        ASSERT_EQ(initializewrite("out.DWG", 4096), 1);
        open = true;
        setoutputversion(version);
        setHeaderDefaults();
        kvhd.handling = 0;
        writeheader();
        startentitywrite();
    }

    void TearDown() override
    {
        if (open) terminatewrite();
        deleteTempFiles();
    }

    // Translates the entity that the groups hold (followed by 0 ENDSEC);
    // returns the translator's result and leaves the record in recbuf.
    int16_t translate(const Groups& groups, std::string* printed = nullptr)
    {
        Groups all = groups;
        all.push_back({0, "ENDSEC"});
        if (!dwgcheck::writeFileBytes("in.dxf", toBytes(dxfText(all)))) return -999;
        return translateFile(printed);
    }

    int16_t translateFile(std::string* printed = nullptr)
    {
        FILE* dxf = std::fopen("in.dxf", "r");
        if (!dxf) return -999;
        dxfType = dxfASCII;
        char code[groupTextSize], value[groupTextSize];
        if (printed) ::testing::internal::CaptureStdout();
        int16_t r = readGroup(dxf, code, value);
        int32_t counter = 0;
        if (r == resultSuccess) r = processENTITIES(dxf, code, value, &counter);
        std::fflush(stdout);
        if (printed) *printed = ::testing::internal::GetCapturedStdout();
        std::fclose(dxf);
        return r;
    }

    static Bytes toBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

    static Bytes record() { return Bytes(recbuf, recbuf + recpos); }

    // The extended-data items of the AC1009 record in recbuf.
    static Bytes items()
    {
        if (recpos < 11 || !(recbuf[8] & 0x02)) return {};
        const uint16_t n = static_cast<uint16_t>(recbuf[9] | (recbuf[10] << 8));
        return Bytes(recbuf + 11, recbuf + 11 + n);
    }

    static bool crcVerifies(const Bytes& rec)
    {
        if (rec.size() < 2) return false;
        uint16_t crc = dwgcheck::crc16arc(0xC0C1, rec.data(), rec.size() - 2);
        return crc == (rec[rec.size() - 2] | (rec[rec.size() - 1] << 8));
    }
};

const Groups kLine = {{0, "LINE"}, {8, "0"}, {6, "CONTINUOUS"}, {10, "0"}, {20, "0"}, {30, "0"},
                      {11, "1"}, {21, "1"}, {31, "0"}};

Groups lineWith(const Groups& xdata)
{
    Groups g = kLine;
    g.insert(g.end(), xdata.begin(), xdata.end());
    return g;
}

TEST_F(EntityWriting, LineWithApplicationAndTextIsEncodedByteForByte)
{
    start(4);
    ASSERT_EQ(translate(lineWith({{1001, "ACAD"}, {1000, "abc"}})), resultSuccess);
    const Bytes expect = cat({
        {0x01, 0x46},            // LINE; flags: linetype, no z, byte 8 present
        le16(55), le16(0), le16(0),
        {0x02}, le16(8),         // extended data follows, 8 bytes of items
        {0x01, 0x00, 0x00},      // application 0 (ACAD)
        {0x00, 0x03, 'a', 'b', 'c'},
        le16(0),                 // linetype entry 0, behind the items
        le64(0), le64(0), le64(1), le64(1),
    });
    Bytes rec = record();
    ASSERT_EQ(rec.size(), 55u);
    EXPECT_EQ(Bytes(rec.begin(), rec.end() - 2), expect);
    EXPECT_TRUE(crcVerifies(rec));
}

struct ItemCase {
    const char* name;
    Groups groups;
    Bytes items;
};

class ItemEncoding : public EntityWriting, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(ItemEncoding, GivesTheItemBytes)
{
    start(4);
    ASSERT_EQ(translate(lineWith(GetParam().groups)), resultSuccess);
    Bytes rec = record();
    EXPECT_EQ(items(), GetParam().items);
    EXPECT_EQ(rec[8], 0x02);
    EXPECT_TRUE(rec[1] & 0x40);
    EXPECT_EQ(static_cast<size_t>(rec[2] | (rec[3] << 8)), rec.size());
    EXPECT_TRUE(crcVerifies(rec));
}

const ItemCase kItems[] = {
    {"point", {{1010, "1"}, {1020, "2"}, {1030, "3"}}, cat({{10}, le64(1), le64(2), le64(3)})},
    {"worldposition", {{1011, "4"}, {1021, "5"}, {1031, "6"}}, cat({{11}, le64(4), le64(5), le64(6)})},
    {"displacement", {{1012, "1"}, {1022, "0"}, {1032, "0"}}, cat({{12}, le64(1), le64(0), le64(0)})},
    {"direction", {{1013, "0"}, {1023, "0"}, {1033, "1"}}, cat({{13}, le64(0), le64(0), le64(1)})},
    {"pointwithoutz", {{1010, "1"}, {1020, "2"}}, {}},
    // A coordinate a point's groups leave out is the point's before it (the
    // origin for an entity's first), whatever other items came between.
    {"zbehindhandle", {{1005, "1F"}, {1030, "3"}},
     cat({{5, 0, 0, 0, 0, 0, 0, 0, 0x1F}, {10}, le64(0), le64(0), le64(3)})},
    {"zbehindpoint", {{1010, "1"}, {1020, "2"}, {1030, "3"}, {1021, "5"}, {1031, "6"}},
     cat({{10}, le64(1), le64(2), le64(3), {11}, le64(1), le64(5), le64(6)})},
    {"realamidpoint", {{1010, "1"}, {1020, "2"}, {1040, "5"}, {1030, "3"}},
     cat({{40}, le64(5), {10}, le64(1), le64(2), le64(3)})},
    {"openbrace", {{1002, "{"}}, {2, 0}},
    {"closebrace", {{1002, "}"}}, {2, 1}},
    {"chunk", {{1004, "0A0B"}}, {4, 2, 0x0A, 0x0B}},
    {"chunkodddigit", {{1004, "ABC"}}, {4, 1, 0xAB}},
    {"emptychunk", {{1004, ""}}, {4, 0}},
    {"handle", {{1005, "1F"}}, {5, 0, 0, 0, 0, 0, 0, 0, 0x1F}},
    {"long", {{1071, "100000"}}, {71, 0xA0, 0x86, 0x01, 0x00}},
    {"integer", {{1070, "-2"}}, {70, 0xFE, 0xFF}},
    {"real", {{1040, "2.5"}}, cat({{40}, le64(2.5)})},
    {"distance", {{1041, "0.25"}}, cat({{41}, le64(0.25)})},
    {"scale", {{1042, "3"}}, cat({{42}, le64(3)})},
    {"emptytext", {{1000, ""}}, {0, 0}},
    {"newlayer", {{1003, "DOORS"}, {1003, "0"}, {1003, "doors"}}, {3, 1, 0, 3, 0, 0, 3, 1, 0}},
    {"newapplication", {{1001, "ACAD"}, {1001, "MINE"}, {1001, "mine"}}, {1, 0, 0, 1, 1, 0, 1, 1, 0}},
    {"unknowncodes", {{1001, "ACAD"}, {1099, "x"}, {999, "comment"}, {1070, "1"}}, {1, 0, 0, 70, 1, 0}},
};

INSTANTIATE_TEST_SUITE_P(Items, ItemEncoding, ::testing::ValuesIn(kItems),
                         [](const ::testing::TestParamInfo<ItemCase>& i) { return std::string(i.param.name); });

TEST_F(EntityWriting, UnknownGroupsInsideExtendedDataDrawNoWarning)
{
    start(4);
    std::string printed;
    ASSERT_EQ(translate(lineWith({{1001, "ACAD"}, {999, "x"}, {1099, "y"}}), &printed), resultSuccess);
    EXPECT_EQ(printed.find("Warning"), std::string::npos) << printed;
}

TEST_F(EntityWriting, PaperSpaceEntityWithExtendedData)
{
    start(4);
    Groups g = lineWith({{1001, "ACAD"}});
    g.insert(g.begin() + 2, {67, "1"});
    ASSERT_EQ(translate(g), resultSuccess);
    Bytes rec = record();
    EXPECT_EQ(rec[8], 0x06);
    EXPECT_EQ(items(), (Bytes{1, 0, 0}));
    // Behind the items: linetype, then the paper-space word, then the points.
    EXPECT_EQ(Bytes(rec.begin() + 14, rec.begin() + 18), (Bytes{0, 0, 1, 0}));
    EXPECT_EQ(rec.size(), 14u + 2 + 2 + 32 + 2);
    EXPECT_TRUE(crcVerifies(rec));
}

TEST_F(EntityWriting, PaperSpaceWordFollowsTheHandle)
{
    start(4);
    kvhd.handling = 1;
    Groups g = lineWith({{1001, "ACAD"}});
    g.insert(g.begin() + 1, {5, "2A"});
    g.insert(g.begin() + 2, {67, "1"});
    ASSERT_EQ(translate(g), resultSuccess);
    Bytes rec = record();
    EXPECT_EQ(rec[8], 0x06);
    // linetype S, handle count and byte, paper-space word
    EXPECT_EQ(Bytes(rec.begin() + 14, rec.begin() + 20), (Bytes{0, 0, 1, 0x2A, 1, 0}));
    EXPECT_TRUE(crcVerifies(rec));
}

TEST_F(EntityWriting, ExtendedDataOfEveryEntityKindKeepsTheRecordWhole)
{
    // Extended data ends the entity whatever its type; the record is still
    // complete and its fields decode to its length.
    start(4);
    const Groups xd = {{1001, "ACAD"}, {1000, "x"}, {1070, "3"}};
    const Groups entities[] = {
        {{0, "CIRCLE"}, {10, "1"}, {20, "2"}, {30, "0"}, {40, "3"}},
        {{0, "TEXT"}, {10, "1"}, {20, "2"}, {30, "0"}, {40, "1"}, {1, "hi"}},
        {{0, "POINT"}, {10, "1"}, {20, "2"}, {30, "4"}},
    };
    for (const Groups& e : entities) {
        Groups g = e;
        g.insert(g.end(), xd.begin(), xd.end());
        ASSERT_EQ(translate(g), resultSuccess) << e[0].second;
        EXPECT_EQ(items(), (Bytes{1, 0, 0, 0, 1, 'x', 70, 3, 0})) << e[0].second;
        EXPECT_TRUE(crcVerifies(record())) << e[0].second;
    }
}

TEST_F(EntityWriting, OlderVersionsReadAndSkipExtendedData)
{
    for (int16_t version : {0, 2, 3}) {
        SCOPED_TRACE(version);
        start(version);
        std::string printed;
        ASSERT_EQ(translate(kLine), resultSuccess);
        const Bytes plain = record();
        ASSERT_EQ(translate(lineWith({{1001, "ACAD"}, {1000, "abc"}, {1010, "1"}, {1020, "2"}, {1030, "3"}}),
                            &printed),
                  resultSuccess);
        EXPECT_EQ(record(), plain);
        EXPECT_EQ(printed.find("Warning"), std::string::npos);
        terminatewrite();
        open = false;
    }
}

TEST_F(EntityWriting, ReaderFailureInsideExtendedDataWritesNothing)
{
    start(4);
    const int32_t before = outputposition();
    std::string text = dxfText(lineWith({{1001, "ACAD"}, {1000, "abc"}}));
    ASSERT_TRUE(dwgcheck::writeFileBytes("in.dxf", toBytes(text + "1070\n")));  // ends mid-group
    EXPECT_EQ(translateFile(), resultReadError);
    EXPECT_EQ(outputposition(), before);
    EXPECT_EQ(entitiesend, before);
}

TEST_F(EntityWriting, ExtendedDataBeyondTheRecordBufferIsCutWithOneWarning)
{
    start(4);
    Groups xd = {{1001, "ACAD"}};
    const std::string text(250, 'x');
    for (int i = 0; i < 100; ++i) xd.push_back({1000, text});  // 25,200 bytes of items
    xd.push_back({1070, "7"});
    std::string printed;
    const int32_t before = outputposition();
    ASSERT_EQ(translate(lineWith(xd), &printed), resultSuccess);

    const std::string warning = "QUARN Warning : Extended data too long in entity LINE";
    size_t at = printed.find(warning);
    ASSERT_NE(at, std::string::npos) << printed;
    EXPECT_EQ(printed.find(warning, at + 1), std::string::npos);

    // The record was written whole and valid, with the items that fitted.
    Bytes rec = record();
    ASSERT_LE(rec.size(), recbufsize);
    EXPECT_EQ(outputposition(), before + static_cast<int32_t>(rec.size()));
    EXPECT_TRUE(crcVerifies(rec));
    Bytes it = items();
    ASSERT_GE(it.size(), 3u + 252);
    EXPECT_EQ((it.size() - 3) % 252, 0u);  // whole text items only
    EXPECT_LT(it.size(), 25200u);
    EXPECT_EQ(it.back(), 'x');              // the later integer was left out too

    // The next entity is not affected.
    printed.clear();
    ASSERT_EQ(translate(lineWith({{1001, "ACAD"}}), &printed), resultSuccess);
    EXPECT_EQ(printed.find("Warning"), std::string::npos);
    EXPECT_EQ(items(), (Bytes{1, 0, 0}));
}

TEST(WriteBinaryData, ReadsHexadecimalPairs)
{
    writeBinaryData("0A0bFF");
    EXPECT_EQ(kvxd.datalen, 3);
    EXPECT_EQ(Bytes(kvxd.value.raw, kvxd.value.raw + 3), (Bytes{0x0A, 0x0B, 0xFF}));
    writeBinaryData("7");
    EXPECT_EQ(kvxd.datalen, 0);
    std::string longest(254, 'E');
    writeBinaryData(longest.c_str());
    EXPECT_EQ(kvxd.datalen, 127);
    EXPECT_EQ(kvxd.value.raw[126], 0xEE);
}

}  // namespace
