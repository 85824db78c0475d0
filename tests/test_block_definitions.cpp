// The block-definition section: BLOCK and ENDBLK records, the definition
// addresses patched into the BLOCK table, owner addresses inside definitions,
// and BLOCK entities where no definition can be.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "converter.h"
#include "dwg_check.h"

namespace {

using Groups = std::vector<std::pair<int, std::string>>;

std::string dxfText(const Groups& groups)
{
    std::string s;
    for (const auto& [code, value] : groups) s += std::to_string(code) + "\n" + value + "\n";
    return s;
}

Groups join(std::initializer_list<Groups> parts)
{
    Groups out;
    for (const Groups& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Groups block(const std::string& name) { return {{0, "BLOCK"}, {8, "0"}, {2, name}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}}; }
const Groups kEndblk = {{0, "ENDBLK"}, {8, "0"}};
const Groups kLine = {{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "2"}, {31, "0"}};
const Groups kCircle = {{0, "CIRCLE"}, {8, "0"}, {10, "1"}, {20, "1"}, {30, "0"}, {40, "2"}};
const Groups kEndsec = {{0, "ENDSEC"}};

// Writes out.DWG in a scratch directory: the header block, an entity section
// from `entities`, a BLOCK table with one entry per name of `blocks`, one
// layer and one linetype, the other tables empty, and the block definitions
// from `blocksection`. Each groups list ends with 0 ENDSEC.
class BlockDefinitions : public ::testing::Test {
protected:
    dwgcheck::ScratchDir dir;
    std::string printed;  // console output of the block-definition pass

    void TearDown() override { deleteTempFiles(); }

    static int16_t feed(const Groups& groups)
    {
        if (!dwgcheck::writeFileBytes("in.dxf", toBytes(dxfText(groups)))) return -999;
        FILE* dxf = std::fopen("in.dxf", "r");
        if (!dxf) return -999;
        dxfType = dxfASCII;
        char code[groupTextSize], value[groupTextSize];
        int32_t counter = 0;
        int16_t r = readGroup(dxf, code, value);
        while (r == resultSuccess && !(groupCode(code) == 0 && equalNoCase(value, "ENDSEC")))
            r = processENTITIES(dxf, code, value, &counter);
        std::fclose(dxf);
        return r;
    }

    static std::vector<uint8_t> toBytes(const std::string& s) { return {s.begin(), s.end()}; }

    dwgcheck::Dwg write(int16_t version, const std::vector<std::string>& blocks, const Groups& blocksection,
                        const Groups& entities = kEndsec)
    {
        EXPECT_FALSE(dir.path().empty());
        EXPECT_EQ(createTempFiles(), resultSuccess);
        for (const std::string& name : blocks) matchBlockName(name.c_str(), 3);
        EXPECT_EQ(initializewrite("out.DWG", 4096), 1);
        setoutputversion(version);
        setHeaderDefaults();
        kvhd.handling = 0;
        writeheader();
        startentitywrite();
        EXPECT_EQ(feed(entities), resultSuccess);

        startblockheaderwrite();
        for (const std::string& name : blocks) {
            kvtb.block = kvtbblock{};
            std::snprintf(kvtb.block.name, sizeof kvtb.block.name, "%s", name.c_str());
            kvtb.block.nameword = -1;
            writeblockheader();
        }
        startlayerwrite();
        kvtb.layer = kvtblayer{};
        kvtb.layer.nameword = -1;
        kvtb.layer.color = 7;
        std::snprintf(kvtb.layer.name, sizeof kvtb.layer.name, "0");
        writelayer();
        startshapewrite();
        startlinetypewrite();
        kvtb.ltype = kvtbltype{};
        kvtb.ltype.nameword = -1;
        std::snprintf(kvtb.ltype.name, sizeof kvtb.ltype.name, "CONTINUOUS");
        writelinetype();
        startviewwrite();
        if (version >= 3) {
            startucswrite();
            startvportwrite();
        }
        if (version >= 4) {
            startregappwrite();
            kvtb.appid = kvtbappid{};
            kvtb.appid.nameword = -1;
            std::snprintf(kvtb.appid.name, sizeof kvtb.appid.name, "ACAD");
            writeregapp();
            startdimstylewrite();
            startvportenthdrwrite();
        }

        startblockdefwrite();
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(feed(blocksection), resultSuccess);
        std::fflush(stdout);
        printed = ::testing::internal::GetCapturedStdout();
        endblockdefwrite();
        terminatewrite();
        EXPECT_FALSE(outputfailed);
        return dwgcheck::checkDwgFile("out.DWG");
    }

    // The definition address stored in BLOCK table entry k.
    static uint32_t definitionAddress(const dwgcheck::Dwg& d, int k)
    {
        const dwgcheck::Table& t = d.tables[dwgcheck::TBLOCK];
        return static_cast<uint32_t>(d.i32(t.start + k * t.size + (d.version >= 4 ? 35 : 33)));
    }
};

class BlockDefinitionsByVersion : public BlockDefinitions, public ::testing::WithParamInterface<int16_t> {};

TEST_P(BlockDefinitionsByVersion, TwoBlocksGetTheAddressesOfTheirDefinitions)
{
    const int16_t v = GetParam();
    dwgcheck::Dwg d = write(v, {"A", "B"}, join({block("A"), kLine, kEndblk, block("B"), kCircle, kEndblk, kEndsec}));
    ASSERT_TRUE(d.ok()) << d.report();
    ASSERT_EQ(d.blockdefs.size(), 6u);
    // Bit 30 marks the word as a definition address in every version.
    const uint32_t bit30 = 0x40000000u;
    EXPECT_EQ(d.blockdefs[0].type, 12);
    EXPECT_EQ(d.blockdefs[0].addr, d.blocksstart);
    EXPECT_EQ(d.blockdefs[1].type, 1);
    EXPECT_EQ(d.blockdefs[2].type, 13);
    EXPECT_EQ(d.blockdefs[3].type, 12);
    EXPECT_EQ(definitionAddress(d, 0), 0u | bit30);
    const uint32_t lengthA = d.blockdefs[0].length + d.blockdefs[1].length + d.blockdefs[2].length;
    EXPECT_EQ(definitionAddress(d, 1), lengthA | bit30);
    // The word's bytes, at byte 33 of the entry (35 in AC1009).
    const dwgcheck::Table& t = d.tables[dwgcheck::TBLOCK];
    const int64_t word = t.start + t.size + (v >= 4 ? 35 : 33);
    const std::vector<uint8_t> expected = {static_cast<uint8_t>(lengthA), static_cast<uint8_t>(lengthA >> 8), 0x00,
                                           0x40};
    EXPECT_EQ(std::vector<uint8_t>(d.bytes.begin() + word, d.bytes.begin() + word + 4), expected);
    // The entity section keeps its end.
    EXPECT_EQ(d.entitiesend, d.entitiesstart);
    EXPECT_TRUE(d.entities.empty());
}

TEST_P(BlockDefinitionsByVersion, InsertWithAttributesInsideABlockOwnsItsSeqend)
{
    const int16_t v = GetParam();
    const Groups insert = {{0, "INSERT"}, {8, "0"}, {66, "1"}, {2, "INNER"}, {10, "5"}, {20, "5"}, {30, "0"}};
    const Groups attrib = {{0, "ATTRIB"}, {8, "0"}, {10, "5"}, {20, "4"}, {30, "0"}, {40, "1"}, {1, "v"}, {2, "T"}, {70, "0"}};
    const Groups seqend = {{0, "SEQEND"}, {8, "0"}};
    dwgcheck::Dwg d = write(v, {"INNER", "OUTER"},
                            join({block("INNER"), kLine, kEndblk, block("OUTER"), kCircle, insert, attrib, attrib,
                                  seqend, kEndblk, kEndsec}));
    ASSERT_TRUE(d.ok()) << d.report();
    const dwgcheck::Record* ins = nullptr;
    const dwgcheck::Record* seq = nullptr;
    for (const dwgcheck::Record& r : d.blockdefs) {
        if (r.type == 14) ins = &r;
        if (r.type == 17) seq = &r;
    }
    ASSERT_TRUE(ins && seq);
    EXPECT_TRUE(ins->flags & 0x80);
    ASSERT_TRUE(seq->hasowner);
    EXPECT_EQ(seq->owner, ins->addr - d.blocksstart);
}

TEST_P(BlockDefinitionsByVersion, EmptyBlocksSection)
{
    const int16_t v = GetParam();
    dwgcheck::Dwg d = write(v, {}, kEndsec);
    ASSERT_TRUE(d.ok()) << d.report();
    EXPECT_TRUE(d.blockdefs.empty());
    EXPECT_EQ(static_cast<uint32_t>(d.blocksizeword), 0x40000000u);
    if (v >= 4) {
        // Sentinel rows 21 and 22 stand right before the empty section.
        const uint8_t row21[4] = {0x1F, 0x35, 0xC9, 0x83};
        const uint8_t row22[4] = {0x72, 0x2B, 0x7D, 0xEC};
        EXPECT_EQ(std::memcmp(&d.bytes[d.blocksstart - 32], row21, 4), 0);
        EXPECT_EQ(std::memcmp(&d.bytes[d.blocksstart - 16], row22, 4), 0);
        EXPECT_EQ(d.extrasstart, d.blocksstart + 32);
    } else {
        EXPECT_EQ(static_cast<uint32_t>(d.blocksstart), d.filesize);
    }
}

std::string versionName(const ::testing::TestParamInfo<int16_t>& i)
{
    static const char* const names[] = {"AC1002", "AC1003", "AC1004", "AC1006", "AC1009"};
    return names[i.param];
}

TEST_P(BlockDefinitionsByVersion, ManyBlocksAllGetTheirAddressesAndTheRestOfTheTableStays)
{
    // 1,000 table entries, more than one run of the patching buffer holds;
    // the section defines the first 900. Every defined entry gets the address
    // of its BLOCK record (and, in AC1009, a valid seal); the last 100 keep
    // the bytes the table builder wrote.
    const int16_t v = GetParam();
    std::vector<std::string> names;
    Groups section;
    for (int k = 0; k < 1000; ++k) {
        names.push_back(std::string(1, 'B').append(std::to_string(k)));
        if (k >= 900) continue;
        for (const Groups& g : {block(names.back()), k % 2 ? kLine : kCircle, kEndblk})
            section.insert(section.end(), g.begin(), g.end());
    }
    section.push_back({0, "ENDSEC"});
    const dwgcheck::Dwg bare = write(v, names, kEndsec);
    ASSERT_TRUE(bare.ok()) << bare.report();
    deleteTempFiles();
    const dwgcheck::Dwg d = write(v, names, section);
    ASSERT_TRUE(d.ok()) << d.report();
    const uint32_t bit30 = 0x40000000u;
    int k = 0;
    for (const dwgcheck::Record& r : d.blockdefs) {
        if (r.type != 12) continue;
        ASSERT_LT(k, 900);
        EXPECT_EQ(definitionAddress(d, k), static_cast<uint32_t>(r.addr - d.blocksstart) | bit30) << k;
        ++k;
    }
    EXPECT_EQ(k, 900);
    const dwgcheck::Table& t = d.tables[dwgcheck::TBLOCK];
    const dwgcheck::Table& bt = bare.tables[dwgcheck::TBLOCK];
    ASSERT_EQ(t.count, 1000);
    ASSERT_EQ(t.size, bt.size);
    const auto entry = [](const dwgcheck::Dwg& x, const dwgcheck::Table& tt, int i) {
        return std::vector<uint8_t>(x.bytes.begin() + tt.start + i * tt.size, x.bytes.begin() + tt.start + (i + 1) * tt.size);
    };
    for (int i = 900; i < 1000; ++i) ASSERT_EQ(entry(d, t, i), entry(bare, bt, i)) << i;
    // The file goes on where the definitions end.
    EXPECT_EQ(d.filesize, static_cast<uint32_t>(d.bytes.size()));
}

INSTANTIATE_TEST_SUITE_P(Versions, BlockDefinitionsByVersion, ::testing::Values(0, 1, 2, 3, 4), versionName);

TEST_F(BlockDefinitions, BlockRecordCarriesBasePointPathAndName)
{
    const Groups full = {{0, "BLOCK"}, {8, "0"}, {2, "X"}, {70, "4"}, {10, "1"}, {20, "2"}, {30, "5"},
                         {3, "X"}, {1, "plans/x.dwg"}};
    dwgcheck::Dwg d = write(4, {"X"}, join({full, kEndblk, kEndsec}));
    ASSERT_TRUE(d.ok()) << d.report();
    const dwgcheck::Record& r = d.blockdefs.at(0);
    EXPECT_EQ(r.opts, 0x0007);
    EXPECT_TRUE(r.flags & 0x04);  // the elevation 5 among the common fields
    int64_t p = r.typefields;
    EXPECT_EQ(d.f64(p), 1.0);
    EXPECT_EQ(d.f64(p + 8), 2.0);
    EXPECT_EQ(d.f64(p + 16), 5.0);
    ASSERT_EQ(d.u16(p + 24), 11);
    EXPECT_EQ(std::string(d.bytes.begin() + p + 26, d.bytes.begin() + p + 37), "plans/x.dwg");
    ASSERT_EQ(d.u16(p + 37), 1);
    EXPECT_EQ(d.bytes[p + 39], 'X');
}

TEST_F(BlockDefinitions, BlockWithoutGroup3HasNoName)
{
    dwgcheck::Dwg d = write(4, {"X"}, join({block("X"), kEndblk, kEndsec}));
    ASSERT_TRUE(d.ok()) << d.report();
    const dwgcheck::Record& r = d.blockdefs.at(0);
    EXPECT_EQ(r.opts, 0);
    EXPECT_EQ(r.length, r.typefields - r.addr + 16 + 2);  // base point x, y and the CRC only
}

TEST_F(BlockDefinitions, OlderVersionsWriteTheBasePointOnly)
{
    const Groups full = {{0, "BLOCK"}, {8, "0"}, {2, "X"}, {10, "1"}, {20, "2"}, {30, "5"}, {3, "X"}, {1, "p"}};
    dwgcheck::Dwg d = write(2, {"X"}, join({full, kEndblk, kEndsec}));
    ASSERT_TRUE(d.ok()) << d.report();
    const dwgcheck::Record& r = d.blockdefs.at(0);
    EXPECT_EQ(r.opts, 0);
    EXPECT_EQ(r.length, r.typefields - r.addr + 16);
    EXPECT_EQ(definitionAddress(d, 0), 0x40000000u);
}

TEST_F(BlockDefinitions, UnknownGroupWarnsInBlockButNotInEndblk)
{
    Groups b = block("X");
    b.push_back({999, "comment"});
    Groups e = kEndblk;
    e.push_back({999, "comment"});
    dwgcheck::Dwg d = write(4, {"X"}, join({b, e, kEndsec}));
    ASSERT_TRUE(d.ok()) << d.report();
    const std::string warning = "QUARN Warning : Unsupport group code 999 in entity BLOCK";
    size_t at = printed.find(warning);
    EXPECT_NE(at, std::string::npos) << printed;
    EXPECT_EQ(printed.find("Warning", at + warning.size()), std::string::npos) << printed;
}

TEST_F(BlockDefinitions, BlockAndEndblkAmongTheEntitiesWriteNothing)
{
    const Groups entities = join({block("STRAY"), kLine, kEndblk, kCircle, kEndsec});
    dwgcheck::Dwg d = write(4, {"A"}, join({block("A"), kEndblk, kEndsec}), entities);
    ASSERT_TRUE(d.ok()) << d.report();
    ASSERT_EQ(d.entities.size(), 2u);
    EXPECT_EQ(d.entities[0].type, 1);
    EXPECT_EQ(d.entities[1].type, 3);
    // The block-definition pass still numbers its blocks from 0.
    EXPECT_EQ(definitionAddress(d, 0), 0x40000000u);
}

TEST_F(BlockDefinitions, BlockBeyondTheTablePatchesNothing)
{
    // The BLOCKS section names A twice; the table has one entry for it. The
    // second definition has no entry, and the LAYER table behind the BLOCK
    // table must stay as written.
    dwgcheck::Dwg d = write(4, {"A"}, join({block("A"), kLine, kEndblk, block("A"), kCircle, kEndblk, kEndsec}));
    ASSERT_EQ(d.errors.size(), 1u) << d.report();
    EXPECT_NE(d.errors[0].find("2 BLOCK definitions but 1 BLOCK table records"), std::string::npos);
    EXPECT_EQ(definitionAddress(d, 0), 0x40000000u);
    EXPECT_EQ(d.tables[dwgcheck::TLAYER].count, 1);
}

}  // namespace
