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
