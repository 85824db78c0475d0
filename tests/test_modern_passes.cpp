// The groups the translators of later entity types hand on in the passes
// that write nothing (the viewport pass reading the ENTITIES section): the
// same groups as in the entity pass, one for one (the spinner turns once a
// group), with the same 0 groups and names; only the numbers are left empty
// and only written readings give entities new handles.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "converter.h"
#include "dwg_check.h"
#include "modern_dxf.h"
#include "modern_support.h"
#include "run_quarn.h"

using namespace moderntest;

namespace {

const std::string kDir = std::string(QUARN_FIXTURES) + "/modern_entities/";

// The ENTITIES section as `pass` reads it, behind a block-name pass (which
// numbers the anonymous blocks of the BLOCKS section).
std::vector<Group> entitiesAsRead(const std::string& path, ModernPass pass)
{
    std::vector<Group> out;
    for (ModernPass p : {ModernPass::blockNames, pass}) {
        FILE* f = std::fopen(path.c_str(), dxfType == dxfBinary ? "rb" : "r");
        if (f == nullptr) break;
        if (dxfType == dxfBinary) skipBinarySentinel(f);
        startModernPass(p);
        char code[groupTextSize], value[groupTextSize];
        bool sectionName = false, inEntities = false, inBlocks = false;
        while (readGroup(f, code, value) == resultSuccess) {
            const int c = groupCode(code);
            const std::string v = value;
            if (sectionName && c == 2) {
                inEntities = v == "ENTITIES";
                inBlocks = v == "BLOCKS";
            }
            sectionName = c == 0 && v == "SECTION";
            if (c == 0 && v == "ENDSEC") {
                if (p == ModernPass::blockNames && inBlocks) break;
                inEntities = inBlocks = false;
            }
            if (c == 0 && v == "EOF") break;
            if (p == pass && inEntities) out.push_back({c, v});
        }
        std::fclose(f);
    }
    return out;
}

bool isNumber(const std::string& v)
{
    if (v.empty()) return false;
    char* end = nullptr;
    std::strtod(v.c_str(), &end);
    return *end == '\0';
}

class UnwrittenPass : public ::testing::TestWithParam<std::string> {};

TEST_P(UnwrittenPass, SameGroupsAsTheEntityPassNumbersLeftEmpty)
{
    dwgcheck::ScratchDir dir;
    quarntest::StdoutCapture capture;
    createTempFiles();
    const std::string path = kDir + GetParam();
    dxfType = setDXFFileType(path.c_str());
    ASSERT_TRUE(dxfType == dxfASCII || dxfType == dxfBinary);
    const std::vector<Group> viewports = entitiesAsRead(path, ModernPass::viewports);
    const std::vector<Group> written = entitiesAsRead(path, ModernPass::entities);
    deleteTempFiles();
    ASSERT_FALSE(written.empty());
    std::size_t emptied = 0, i = 0;
    for (std::size_t k = 0; k < written.size(); ++k) {
        const Group& w = written[k];
        // A new handle of the entity pass: the other passes give none.
        if (w.code == 5 && (i >= viewports.size() || viewports[i].code != 5)) continue;
        ASSERT_LT(i, viewports.size()) << "group " << k << " of the entity pass is missing";
        const Group& v = viewports[i++];
        ASSERT_EQ(v.code, w.code) << "group " << k;
        if (v.value == w.value) continue;
        EXPECT_TRUE(v.value.empty() && isNumber(w.value) && w.code != 0)
            << "group " << k << " code " << w.code << ": \"" << v.value << "\" against \"" << w.value << "\"";
        ++emptied;
    }
    EXPECT_EQ(i, viewports.size()) << "the viewport pass hands on more groups";
    EXPECT_GT(emptied, 0u) << "the drawing has entities drawn in place";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, UnwrittenPass,
                         ::testing::Values("curves-ascii-ac1015.dxf", "curves-bin-ac1032.dxf",
                                           "polylines-ascii-ac1015.dxf", "polylines-bin-ac1032.dxf",
                                           "leaders-ascii-ac1024.dxf", "blocks-ascii-ac1015.dxf"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param.substr(0, info.param.size() - 4);
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace

namespace {

// An LWPOLYLINE of three vertices, without a handle of its own: its POLYLINE,
// VERTEXes and SEQEND get new ones.
std::string lwpolyline()
{
    return "0\nLWPOLYLINE\n100\nAcDbEntity\n8\n0\n100\nAcDbPolyline\n90\n3\n70\n0\n"
           "10\n0\n20\n0\n10\n1\n20\n0\n10\n1\n20\n1\n";
}

std::string lineWithHandle(unsigned handle)
{
    char h[16];
    std::snprintf(h, sizeof h, "%X", handle);
    return std::string("0\nLINE\n5\n") + h + "\n100\nAcDbEntity\n8\n0\n100\nAcDbLine\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n";
}

}  // namespace

// New handles lie above every handle of the drawing, $HANDSEED or not: the
// entity pass and the definition pass give them above the largest handle the
// earlier readings of the drawing noted, in the BLOCKS and the ENTITIES
// section alike (the DWG check finds every handle once, below the DWG's
// $HANDSEED). The drawing's handles lie above its $HANDSEED, each section's
// above the last one's, the largest behind the LWPOLYLINEs of its section.
TEST(NewHandles, LieAboveEveryHandleOfTheDrawing)
{
    std::string s = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$HANDSEED\n5\n100\n0\nENDSEC\n";
    s += "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n5\n200\n100\nAcDbEntity\n8\n0\n100\nAcDbBlockBegin\n2\nPART\n70\n0\n"
         "10\n0\n20\n0\n30\n0\n3\nPART\n";
    for (unsigned h = 0x201; h < 0x210; ++h) s += lineWithHandle(h) + lwpolyline();
    s += lineWithHandle(0x2000) + "0\nENDBLK\n5\n201F\n100\nAcDbEntity\n8\n0\n100\nAcDbBlockEnd\n0\nENDSEC\n";
    s += "0\nSECTION\n2\nENTITIES\n";
    for (unsigned h = 0x3001; h < 0x3010; ++h) s += lineWithHandle(h) + lwpolyline();
    s += lineWithHandle(0x30000) + "0\nINSERT\n5\n30001\n100\nAcDbEntity\n8\n0\n100\nAcDbBlockReference\n2\nPART\n"
         "10\n0\n20\n0\n30\n0\n0\nENDSEC\n0\nEOF\n";
    const Converted c = convertText(s);
    EXPECT_EQ(dwgcheck::failureLines(c.output), "");
    ASSERT_TRUE(c.made) << c.output;
    const dwgcheck::Dwg& d = c.dwg;
    ASSERT_TRUE(d.ok()) << d.report();
    size_t fresh = 0;
    for (const std::vector<dwgcheck::Record>* records : {&d.entities, &d.blockdefs})
        for (const dwgcheck::Record& r : *records)
            if (r.handlelen > 0 && r.handle > 0x30001) ++fresh;
    // Three VERTEXes and the SEQEND of each of the 15 + 15 LWPOLYLINEs (the
    // POLYLINE keeps the LWPOLYLINE's handle, here none).
    EXPECT_EQ(fresh, 30u * 4u);
}
