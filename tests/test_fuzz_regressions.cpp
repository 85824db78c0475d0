// The inputs the fuzz targets of fuzz/ once crashed or hung on, or whose DWG
// failed the structure checks (and a few hostile inputs made by hand), kept
// in tests/fixtures/fuzz/: each goes through the group reader in both
// flavours and through a whole conversion, in process, as the fuzz targets
// run them; and a second conversion of each in the same run gives the DWG
// of the first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "converter.h"
#include "dwg_check.h"
#include "run_quarn.h"

using namespace quarntest;

namespace {

// The mark that splits a conversion input into the DXF and the shape file
// FONT.SHX (as fuzz/fuzz_convert.cpp does).
const std::string shapeMark("\0QUARN-SHAPE-FILE\0", 18);

std::vector<std::string> inputs() {
    std::vector<std::string> names;
    const std::string dir = std::string(QUARN_FIXTURES) + "/fuzz";
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string input(const std::string& name) { return readFile(std::string(QUARN_FIXTURES) + "/fuzz/" + name); }

// Standard output (spinner, reader and translator messages) goes to
// /dev/null while the object lives.
class QuietOutput {
public:
    QuietOutput() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietOutput() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

class FuzzRegression : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzRegression, GroupReaderInBothFlavoursReachesTheEnd) {
    std::string bytes = input(GetParam());
    for (const int16_t flavour : {dxfASCII, dxfBinary}) {
        dxfType = flavour;
        FILE* stream = fmemopen(bytes.data(), bytes.size(), "rb");
        if (bytes.empty()) stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        char code[groupTextSize];
        char value[groupTextSize];
        int16_t r = resultSuccess;
        {
            QuietOutput quiet;
            for (long i = 0; i < (1L << 22) && r == resultSuccess; ++i) r = readGroup(stream, code, value);
        }
        std::fclose(stream);
        EXPECT_TRUE(r == resultReadError || r == resultUnknownCode) << "flavour " << flavour << ": " << r;
        EXPECT_LT(std::strlen(code), static_cast<size_t>(groupTextSize));
        EXPECT_LT(std::strlen(value), static_cast<size_t>(groupTextSize));
    }
}

// The input as the conversion target takes it: IN.DXF, and FONT.SHX from
// the bytes behind the mark.
void writeConversionInput(const std::string& bytes) {
    const size_t mark = bytes.find(shapeMark);
    writeFile("IN.DXF", bytes.substr(0, mark));
    if (mark != std::string::npos) writeFile("FONT.SHX", bytes.substr(mark + shapeMark.size()));
}

TEST_P(FuzzRegression, ConversionEndsWithAResultAndLeavesOnlyItsDwg) {
    InTempDir here;
    writeConversionInput(input(GetParam()));
    int16_t r;
    {
        QuietOutput quiet;
        r = quarnFile("IN.DXF");
        deleteTempFiles();
    }
    EXPECT_TRUE(r == resultSuccess || resultMessage(r) != nullptr) << "result " << r;
    EXPECT_FALSE(fileExists("IN.DWG.$tmp"));
    // What converts gives a sound DWG (as the fuzz target demands).
    if (r == resultSuccess) {
        const dwgcheck::Dwg dwg = dwgcheck::checkDwgFile("IN.DWG");
        EXPECT_TRUE(dwg.ok()) << dwg.report();
    }
    for (const auto& e : std::filesystem::directory_iterator("."))
        EXPECT_EQ(e.path().filename().string().find(".$ac"), std::string::npos) << e.path();
}

// A run converts one drawing after another: what a conversion leaves behind
// must not change the next one's DWG.
TEST_P(FuzzRegression, ASecondConversionInTheRunGivesTheSameDwg) {
    InTempDir here;
    writeConversionInput(input(GetParam()));
    int16_t results[2];
    std::string dwgs[2];
    for (int k = 0; k < 2; ++k) {
        {
            QuietOutput quiet;
            results[k] = quarnFile("IN.DXF");
            deleteTempFiles();
        }
        if (fileExists("IN.DWG")) dwgs[k] = readFile("IN.DWG");
        std::remove("IN.DWG");
    }
    EXPECT_EQ(results[1], results[0]);
    EXPECT_TRUE(dwgs[1] == dwgs[0]) << "DWG of " << dwgs[1].size() << " bytes against " << dwgs[0].size();
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzRegression, ::testing::ValuesIn(inputs()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string n = info.param;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FuzzRegression);

}  // namespace
