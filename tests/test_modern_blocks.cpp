// Anonymous blocks that entities of later releases become: their names and
// numbers in the BLOCK table, their definitions behind the DXF's own, the
// INSERTs that stand for the entities, new handles, and what happens when the
// BLOCK table is full. Multilines serve as the entity that becomes a block
// (fixtures made by tests/fixtures/make_modern_blocks.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dwg_writer.h"
#include "modern_support.h"

using namespace moderntest;

namespace {

const std::string kDir = std::string(QUARN_FIXTURES) + "/modern_entities/";

// The names of the DWG's BLOCK table, in order.
std::vector<std::string> blockTable(const dwgcheck::Dwg& d)
{
    std::vector<std::string> out;
    const dwgcheck::Table& t = d.tables[dwgcheck::TBLOCK];
    for (int32_t i = 0; i < t.count; ++i) {
        const size_t at = static_cast<size_t>(t.start) + static_cast<size_t>(i) * t.size + 1;
        std::string name;
        for (size_t k = at; k < at + 32 && k < d.bytes.size() && d.bytes[k] != 0; ++k)
            name += static_cast<char>(d.bytes[k]);
        out.push_back(name);
    }
    return out;
}

uint8_t blockFlags(const dwgcheck::Dwg& d, int32_t i)
{
    const dwgcheck::Table& t = d.tables[dwgcheck::TBLOCK];
    return d.bytes[static_cast<size_t>(t.start) + static_cast<size_t>(i) * t.size];
}

class AnonymousBlocks : public ::testing::TestWithParam<std::string> {};

TEST_P(AnonymousBlocks, AreNumberedBehindTheDrawingsOwnBlocks)
{
    const Converted c = convertDrawing(kDir + GetParam());
    ASSERT_TRUE(c.made) << c.output;
    ASSERT_TRUE(c.dwg.ok()) << c.dwg.report();
    EXPECT_EQ(dwgcheck::failureLines(c.output), "");
    // The DXF's blocks first; then the block of the multiline inside B1 (4),
    // then those of the model space and paper space ones; *U5 is the DXF's,
    // so the block numbered 5 gets a form of its own.
    const std::vector<std::string> expected = {"$MODEL_SPACE", "$PAPER_SPACE", "B1", "*U5", "*U4", "*U5$1", "*U6", "*U7"};
    ASSERT_EQ(blockTable(c.dwg), expected);
    for (int32_t i = 4; i < 8; ++i) EXPECT_EQ(blockFlags(c.dwg, i) & 1, 1) << i;
    EXPECT_EQ(blockFlags(c.dwg, 2) & 1, 0);

    std::vector<int32_t> refs;
    for (const dwgcheck::Record& r : c.dwg.entities)
        if (r.type == KVEN_INSERT) refs.push_back(r.blockref);
    EXPECT_EQ(refs, (std::vector<int32_t>{2, 5, 6, 7}));
    std::vector<int32_t> inner;
    for (const dwgcheck::Record& r : c.dwg.blockdefs)
        if (r.type == KVEN_INSERT) inner.push_back(r.blockref);
    EXPECT_EQ(inner, (std::vector<int32_t>{4}));
    // One definition per record, in table order (the check pairs them).
    EXPECT_EQ(recordCount(c.dwg, KVEN_BLOCK, true), 8u);
    EXPECT_EQ(recordCount(c.dwg, KVEN_ENDBLK, true), 8u);
    // Two elements a segment: 1 + 2 + 4 + 2 + 2 LINEs in the anonymous blocks
    // and B1, beside the LINEs of B1 and *U5.
    EXPECT_EQ(recordCount(c.dwg, KVEN_LINE, true), 2u + 2u + 4u + 2u + 2u);
}

TEST_P(AnonymousBlocks, TheInsertKeepsTheEntitysProperties)
{
    dwgcheck::ScratchDir dir;
    const Filtered f = readFiltered(kDir + GetParam());
    const std::vector<Entity> inserts = ofType(entities(f.stream, "ENTITIES"), "INSERT");
    ASSERT_EQ(inserts.size(), 4u);
    // The first multiline: layer Walls, colour 3, its own handle.
    const Entity& m = inserts[1];
    EXPECT_EQ(value(m, 8), "WALLS");
    EXPECT_EQ(value(m, 62), "3");
    EXPECT_EQ(value(m, 6), "CONTINUOUS");
    EXPECT_EQ(value(m, 2).substr(0, 2), "*U");
    EXPECT_EQ(real(m, 10, -1), 0.0);
    EXPECT_EQ(real(m, 20, -1), 0.0);
    EXPECT_EQ(real(m, 30, -1), 0.0);
    EXPECT_EQ(value(m, 67), "");
    const std::string text = quarntest::readFile(kDir + GetParam());
    if (GetParam().find("ascii") != std::string::npos) {
        const size_t at = text.find("MLINE\n  5\n", text.find("ENTITIES"));
        ASSERT_NE(at, std::string::npos);
        const std::string handle = text.substr(at + 10, text.find('\n', at + 10) - at - 10);
        EXPECT_EQ(value(m, 5), handle);
    }
    // The paper-space one keeps its space.
    EXPECT_EQ(value(inserts[3], 67), "1");
    // Contents: layer 0, colour BYBLOCK, a new handle each.
    const std::vector<Block> blocks = blocksOf(f.blocks);
    ASSERT_EQ(blocks.size(), 4u);
    std::vector<std::string> handles;
    for (const Block& b : blocks)
        for (const Entity& e : b.entities) {
            EXPECT_EQ(e[0].value, "LINE");
            EXPECT_EQ(value(e, 8), "0");
            EXPECT_EQ(value(e, 62), "0");
            handles.push_back(value(e, 5));
        }
    std::sort(handles.begin(), handles.end());
    EXPECT_EQ(std::adjacent_find(handles.begin(), handles.end()), handles.end());
}

// A minimal modern drawing whose ENTITIES hold `count` two-vertex multilines.
std::string multilines(int count, bool withBlocks)
{
    std::string s = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$HANDSEED\n5\n100\n0\nENDSEC\n";
    if (withBlocks) s += "0\nSECTION\n2\nBLOCKS\n0\nENDSEC\n";
    s += "0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < count; ++i) {
        s += "0\nMLINE\n100\nAcDbEntity\n8\n0\n100\nAcDbMline\n2\nSTANDARD\n40\n1.0\n70\n0\n71\n1\n72\n2\n73\n2\n"
             "10\n0\n20\n0\n30\n0\n";
        for (int v = 0; v < 2; ++v) {
            s += "11\n" + std::to_string(v * 5) + "\n21\n" + std::to_string(i) + "\n31\n0\n12\n1\n22\n0\n32\n0\n13\n0\n23\n1\n33\n0\n";
            s += "74\n2\n41\n0.5\n41\n0\n75\n0\n74\n2\n41\n-0.5\n41\n0\n75\n0\n";
        }
    }
    s += "0\nENDSEC\n0\nEOF\n";
    return s;
}

// A damaged BLOCKS section: a second BLOCKS header stands before its ENDSEC.
// Block A holds a multiline (drawn as a block), block B behind the header
// an entity of a type without a release-12 form (left out): the definition
// pass writes the multiline's INSERT in A and nothing for the other one,
// as the block-name pass found.
TEST(AnonymousBlocks, ASectionHeaderInsideBlocksKeepsEachEntitysForm)
{
    std::string mline = "0\nMLINE\n100\nAcDbEntity\n8\n0\n100\nAcDbMline\n2\nSTANDARD\n40\n1.0\n70\n0\n71\n1\n"
                        "72\n2\n73\n2\n10\n0\n20\n0\n30\n0\n";
    for (int v = 0; v < 2; ++v) {
        mline += "11\n" + std::to_string(v * 5) + "\n21\n0\n31\n0\n12\n1\n22\n0\n32\n0\n13\n0\n23\n1\n33\n0\n";
        mline += "74\n2\n41\n0.5\n41\n0\n75\n0\n74\n2\n41\n-0.5\n41\n0\n75\n0\n";
    }
    const auto block = [](const char* name) {
        return std::string("0\nBLOCK\n8\n0\n2\n") + name + "\n70\n0\n10\n0\n20\n0\n30\n0\n3\n" + name + "\n";
    };
    std::string s = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$HANDSEED\n5\n100\n0\nENDSEC\n";
    s += "0\nSECTION\n2\nBLOCKS\n" + block("A") + mline + "0\nENDBLK\n8\n0\n";
    s += "0\nSECTION\n2\nBLOCKS\n" + block("B") + "0\nFOOBAR\n8\n0\n10\n0\n";
    s += "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n0\nENDBLK\n8\n0\n0\nENDSEC\n";
    s += "0\nSECTION\n2\nENTITIES\n0\nINSERT\n8\n0\n2\nA\n10\n0\n20\n0\n30\n0\n";
    s += "0\nINSERT\n8\n0\n2\nB\n10\n0\n20\n0\n30\n0\n0\nENDSEC\n0\nEOF\n";
    const Converted c = convertText(s);
    EXPECT_EQ(dwgcheck::failureLines(c.output), "");
    ASSERT_TRUE(c.made) << c.output;
    const dwgcheck::Dwg& d = c.dwg;
    ASSERT_TRUE(d.ok()) << d.report();
    EXPECT_EQ(recordCount(d, KVEN_INSERT, true), 1u);
    EXPECT_EQ(recordCount(d, KVEN_INSERT, false), 2u);
    EXPECT_EQ(recordCount(d, KVEN_LINE, true), 2u + 1u);
}

TEST(AnonymousBlocks, ADrawingWithoutBlocksSectionGetsItsAnonymousBlocks)
{
    for (bool withBlocks : {false, true}) {
        SCOPED_TRACE(withBlocks);
        dwgcheck::ScratchDir dir;
        quarntest::writeFile("m.dxf", multilines(3, withBlocks));
        const std::string out = dwgcheck::runQuarn("m.dxf");
        EXPECT_EQ(dwgcheck::failureLines(out), "");
        // The table builders search the whole file for their missing tables:
        // the multilines they pass are not counted as left out.
        EXPECT_EQ(out.find("left out"), std::string::npos) << out;
        const dwgcheck::Dwg d = dwgcheck::checkDwgFile("m.DWG");
        ASSERT_TRUE(d.ok()) << d.report();
        EXPECT_EQ(blockTable(d), (std::vector<std::string>{"*U0", "*U1", "*U2"}));
        EXPECT_EQ(recordCount(d, KVEN_INSERT, false), 3u);
        EXPECT_EQ(recordCount(d, KVEN_LINE, true), 6u);
    }
}

// A block that only an INSERT names gets its number in the reading that
// numbers the anonymous blocks too when the DWG is older than AC1009 (no
// viewport pass reads ENTITIES first): here NOPE before the MTEXT's block.
// The definitions follow the BLOCK table's order, so NOPE gets an empty one
// (its BLOCK record and its ENDBLK) ahead of the anonymous block's.
TEST(AnonymousBlocks, ABlockOnlyAnInsertNamesAheadOfAnAnonymousOneGetsAnEmptyDefinition)
{
    dwgcheck::ScratchDir dir;
    // Two $ACADVER values: the first makes the drawing modern, the last
    // one makes the DWG AC1006.
    quarntest::writeFile("g.dxf",
                         "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  9\n$ACADVER\n  0\nAC1006\n"
                         "  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n"
                         "  0\nINSERT\n  8\n0\n  2\nNOPE\n 10\n0.0\n 20\n0.0\n 30\n0.0\n"
                         "  0\nMTEXT\n  8\n0\n 10\n1.0\n 20\n2.0\n 30\n0.0\n 40\n2.5\n  1\nhello\n"
                         "  0\nENDSEC\n  0\nEOF\n");
    const std::string out = dwgcheck::runQuarn("g.dxf");
    EXPECT_EQ(dwgcheck::failureLines(out), "");
    const dwgcheck::Dwg d = dwgcheck::checkDwgFile("g.DWG");
    ASSERT_TRUE(d.ok()) << d.report();
    EXPECT_EQ(d.version, 3);
    const std::vector<std::string> names = blockTable(d);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "NOPE");
    EXPECT_EQ(names[1], "*U1");
    std::vector<int> types;
    for (const dwgcheck::Record& r : d.blockdefs) types.push_back(r.type);
    ASSERT_GE(types.size(), 5u);
    EXPECT_EQ(types[0], 12);
    EXPECT_EQ(types[1], 13);
    EXPECT_EQ(types[2], 12);
    EXPECT_EQ(types.back(), 13);
    EXPECT_EQ(std::count(types.begin(), types.end(), 12), 2);
}

TEST(AnonymousBlocks, AFullBlockTableDrawsTheRestInPlace)
{
    dwgcheck::ScratchDir dir;
    const int count = 32767 + 5;
    quarntest::writeFile("m.dxf", multilines(count, true));
    const std::string out = dwgcheck::runQuarn("m.dxf");
    EXPECT_EQ(dwgcheck::failureLines(out), "");
    EXPECT_NE(out.find("\n    QUARN Warning : BLOCK table full, entities of later types drawn in place\n"),
              std::string::npos);
    const dwgcheck::Dwg d = dwgcheck::checkDwgFile("m.DWG");
    ASSERT_TRUE(d.ok()) << d.report();
    EXPECT_EQ(d.tables[dwgcheck::TBLOCK].count, 32767);
    EXPECT_EQ(recordCount(d, KVEN_INSERT, false), 32767u);
    EXPECT_EQ(recordCount(d, KVEN_LINE, false), 10u);
    EXPECT_EQ(recordCount(d, KVEN_LINE, true), 2u * 32767u);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AnonymousBlocks,
                         ::testing::Values("blocks-ascii-ac1015.dxf", "blocks-bin-ac1015.dxf", "blocks-ascii-ac1032.dxf",
                                           "blocks-bin-ac1032.dxf"));

}  // namespace
