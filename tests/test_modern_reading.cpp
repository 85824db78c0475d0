// Reading a modern drawing through the filter: the code of each group as a
// number straight from the reader, and the groups the filter hands on, in a
// drawing whose entities move the filter through all its states (braces
// inside an entity and inside its extended data, codes no entity keeps,
// comments, an embedded object, a further layout's block, left-out sections).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "converter.h"
#include "modern_dxf.h"
#include "run_quarn.h"

using quarntest::StdoutCapture;
using quarntest::TempDir;
using quarntest::writeFile;

namespace {

TEST(RawGroupCode, IsTheCodeGroupCodeReadsFromTheText) {
    // Code lines of every form: the usual ones, and those the reader reads
    // the long way (signs, tabs, blanks behind, no digits, long numbers, a CR
    // inside the line).
    const std::vector<std::string> lines = {
        "0",        "  0",       " 10",   "100",   "1001", "1071", "0010", "1234567",
        "12345678", "999999999", "40000", "65535", "-5",   "+5",   "\t10", " 5 ",
        "5x",       "",          "  ",    "x",     "  \r5", "1\r0", "007",  "   330"};
    for (const char* end : {"\n", "\r\n"}) {
        std::string text;
        for (int round = 0; round < 3; ++round)
            for (const std::string& line : lines) text += line + end + "v" + end;
        TempDir dir;
        const std::string path = dir.file("codes.dxf");
        writeFile(path, text);
        dxfType = dxfASCII;
        binaryCodeWidth = 1;
        FILE* withCode = std::fopen(path.c_str(), "r");
        FILE* plain = std::fopen(path.c_str(), "r");
        ASSERT_NE(withCode, nullptr);
        ASSERT_NE(plain, nullptr);
        char code[groupTextSize], value[groupTextSize], code2[groupTextSize], value2[groupTextSize];
        for (std::size_t i = 0; i < 3 * lines.size(); ++i) {
            const RawGroup g = readRawGroupCode(withCode, code, value);
            ASSERT_EQ(g.result, resultSuccess) << i;
            ASSERT_EQ(readRawGroup(plain, code2, value2), resultSuccess) << i;
            EXPECT_EQ(std::string(code), std::string(code2)) << i;
            EXPECT_EQ(std::string(value), std::string(value2)) << i;
            EXPECT_EQ(g.code, groupCode(code)) << "line '" << lines[i % lines.size()] << "'";
            EXPECT_EQ(std::ftell(withCode), std::ftell(plain)) << i;
        }
        EXPECT_EQ(readRawGroupCode(withCode, code, value).result, resultReadError);
        std::fclose(withCode);
        std::fclose(plain);
    }
}

// The drawing, one group a pair (CR LF lines in the file).
const std::vector<std::pair<const char*, const char*>> drawing = {
    {"  0", "SECTION"},
    {"  2", "HEADER"},
    {"  9", "$ACADVER"},
    {"  1", "AC1015"},
    {"  9", "$HANDSEED"},
    {"  5", "FFFF"},
    {"  0", "ENDSEC"},
    {"  0", "SECTION"},
    {"  2", "CLASSES"},
    {"  0", "CLASS"},
    {"  1", "ACDBTHING"},
    {"  0", "ENDSEC"},
    {"  0", "SECTION"},
    {"  2", "BLOCKS"},
    {"  0", "BLOCK"},
    {"  5", "20"},
    {"  8", "0"},
    {"  2", "*Paper_Space0"},
    {" 70", "     0"},
    {"  0", "LINE"},
    {"  8", "InLayout"},
    {"  0", "ENDBLK"},
    {"  0", "BLOCK"},
    {"  8", "0"},
    {"  2", "Door"},
    {" 70", "     0"},
    {" 10", "0.0"},
    {"  0", "LINE"},
    {"  5", "2A"},
    {"330", "1F"},
    {"100", "AcDbEntity"},
    {"  8", "walls"},
    {" 62", "     3"},
    {"370", "    25"},
    {"100", "AcDbLine"},
    {" 10", "1.0"},
    {" 20", "2.0"},
    {" 30", "0.0"},
    {" 11", "3.0"},
    {" 21", "4.0"},
    {" 31", "0.0"},
    {"  0", "ENDBLK"},
    {"  0", "ENDSEC"},
    {"  0", "SECTION"},
    {"  2", "ENTITIES"},
    {"  0", "LINE"},
    {"  5", "2B"},
    {"102", "{ACAD_REACTORS"},
    {"330", "1F"},
    {" 10", "9.0"},
    {"102", "}"},
    {"330", "1F"},
    {"-5", "dropped"},
    {" 10", "1.0"},
    {"999", "a comment"},
    {" 20", "2.0"},
    {" 30", "0.0"},
    {" 11", "3.0"},
    {" 21", "4.0"},
    {" 31", "0.0"},
    {"1001", "ACAD"},
    {"1000", "a text"},
    {"1002", "{"},
    {"1040", "1.5"},
    {"102", "{INSIDE"},
    {" 10", "7.0"},
    {"102", "}"},
    {"1070", "     7"},
    {"1002", "}"},
    {" 10", "99.0"},
    {"1071", "   100000"},
    {"  0", "ATTRIB"},
    {"  8", "0"},
    {" 10", "0.0"},
    {" 20", "0.0"},
    {" 30", "0.0"},
    {" 40", "2.5"},
    {"  1", "value"},
    {"  2", "TAG"},
    {"101", "Embedded Object"},
    {" 10", "5.0"},
    {"  1", "lost"},
    {"  0", "CIRCLE"},
    {"  8", "round"},
    {" 10", "1.0"},
    {" 20", "1.0"},
    {" 30", "0.0"},
    {" 40", "0.5"},
    {" 39", "1.0"},
    {" 41", "2.0"},
    {"  0", "POINT"},
    {"  8", "0"},
    {" 10", "1.0"},
    {" 20", "2.0"},
    {" 30", "3.0"},
    {"  0", "ENDSEC"},
    {"  0", "SECTION"},
    {"  2", "OBJECTS"},
    {"  0", "DICTIONARY"},
    {"  5", "C"},
    {" 10", "1.0"},
    {"  0", "ENDSEC"},
    {"  0", "EOF"}};

// What the filter hands on: code text, "|", value.
const std::vector<std::string> handedOn = {
    "  0|SECTION",
    "  2|HEADER",
    "  9|$ACADVER",
    "1|AC1009",
    "9|$HANDLING",
    "70|1",
    "  9|$HANDSEED",
    "  5|FFFF",
    "  0|ENDSEC",
    "  0|SECTION",
    "  2|CLASSES",
    "  0|ENDSEC",
    "  0|SECTION",
    "  2|BLOCKS",
    "0|BLOCK",
    "8|0",
    "2|DOOR",
    " 70|     0",
    " 10|0.0",
    "  0|LINE",
    "  5|2A",
    "  8|WALLS",
    " 62|     3",
    " 10|1.0",
    " 20|2.0",
    " 30|0.0",
    " 11|3.0",
    " 21|4.0",
    " 31|0.0",
    "  0|ENDBLK",
    "  0|ENDSEC",
    "  0|SECTION",
    "  2|ENTITIES",
    "  0|LINE",
    "  5|2B",
    " 10|1.0",
    " 20|2.0",
    " 30|0.0",
    " 11|3.0",
    " 21|4.0",
    " 31|0.0",
    "1001|ACAD",
    "1000|a text",
    "1002|{",
    "1040|1.5",
    "1070|     7",
    "1002|}",
    "1071|   100000",
    "  0|ATTRIB",
    "  8|0",
    " 10|0.0",
    " 20|0.0",
    " 30|0.0",
    " 40|2.5",
    "  1|value",
    "  2|TAG",
    "  0|CIRCLE",
    "  8|ROUND",
    " 10|1.0",
    " 20|1.0",
    " 30|0.0",
    " 40|0.5",
    " 39|1.0",
    "  0|POINT",
    "  8|0",
    " 10|1.0",
    " 20|2.0",
    " 30|3.0",
    "  0|ENDSEC",
    "  0|SECTION",
    "  2|OBJECTS",
    "  0|ENDSEC",
    "  0|EOF"};

constexpr GroupCodeSet noted{0, 1, 2, 5, 8, 10, 70, 1001, 1071};

std::vector<std::string> readThrough(const std::string& path, bool wanted, long* afterHeader = nullptr) {
    dxfType = dxfASCII;
    startModernFilter(1);
    startModernPass(ModernPass::entities);
    FILE* f = std::fopen(path.c_str(), "r");
    StdoutCapture quiet;
    char code[groupTextSize], value[groupTextSize];
    std::vector<std::string> got;
    for (int i = 0; i < 1000; ++i) {
        const int16_t r = wanted ? readWantedGroup(f, code, value, noted) : readGroup(f, code, value);
        if (r != resultSuccess) break;
        got.push_back(std::string(code) + "|" + value);
        if (afterHeader != nullptr && *afterHeader < 0 && got.back() == "  0|ENDSEC") *afterHeader = std::ftell(f);
    }
    std::fclose(f);
    modernFilterOn = false;
    return got;
}

std::string writeDrawing(const TempDir& dir) {
    std::string text;
    for (const auto& [code, value] : drawing) text += std::string(code) + "\r\n" + value + "\r\n";
    const std::string path = dir.file("states.dxf");
    writeFile(path, text);
    return path;
}

TEST(ModernReading, EveryStateHandsOnItsGroups) {
    TempDir dir;
    EXPECT_EQ(readThrough(writeDrawing(dir), false), handedOn);
}

TEST(ModernReading, ReadingForAFewCodesGivesThoseOfTheFullReading) {
    TempDir dir;
    const std::string path = writeDrawing(dir);
    std::vector<std::string> expected;
    for (const std::string& g : handedOn)
        if (noted.has(groupCode(g.c_str()))) expected.push_back(g);
    EXPECT_EQ(readThrough(path, true), expected);
}

TEST(ModernReading, APassStartedBehindTheHeaderReadsTheSameGroups) {
    // Each pass starts with a seek behind the HEADER section, whatever state
    // the reading before left the filter in: inside the left-out OBJECTS
    // section, in the middle of an entity, behind its end.
    TempDir dir;
    const std::string path = writeDrawing(dir);
    long afterHeader = -1;
    const std::vector<std::string> first = readThrough(path, false, &afterHeader);
    ASSERT_GT(afterHeader, 0);
    std::size_t from = 0;
    while (from < first.size() && first[from] != "  0|ENDSEC") ++from;
    ASSERT_LT(from, first.size());
    const std::vector<std::string> tail(first.begin() + static_cast<long>(from) + 1, first.end());

    dxfType = dxfASCII;
    startModernFilter(1);
    FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    StdoutCapture quiet;
    char code[groupTextSize], value[groupTextSize];
    const char* stops[] = {"EOF", "2B", "99.0", "round"};
    for (const char* stop : stops) {
        while (readGroup(f, code, value) == resultSuccess && std::string(value) != stop) {
        }
        for (ModernPass pass : {ModernPass::blockNames, ModernPass::viewports, ModernPass::definitions}) {
            startModernPass(pass);
            ASSERT_EQ(std::fseek(f, afterHeader, SEEK_SET), 0);
            std::vector<std::string> got;
            while (got.size() < 1000 && readGroup(f, code, value) == resultSuccess)
                got.push_back(std::string(code) + "|" + value);
            EXPECT_EQ(got, tail) << "after " << stop << ", pass " << static_cast<int>(pass);
            ASSERT_EQ(std::fseek(f, afterHeader, SEEK_SET), 0);
        }
    }
    std::fclose(f);
    modernFilterOn = false;
}

}  // namespace
