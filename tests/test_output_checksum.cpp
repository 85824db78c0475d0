// Pins the bytes that the converter produces for generated drawings (made by
// bench/gen_dxf, see tests/fixtures/make_bench.sh): the DWG file and the
// console output, spinner included. Speed work must leave both unchanged; a
// deliberate change of the output needs the new checksums here.
#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "converter.h"
#include "group_code.h"
#include "dwg_writer.h"
#include "run_quarn.h"

namespace {

namespace fs = std::filesystem;

// The fast paths of the hot spots must give what the plain forms give.

TEST(FastPaths, GroupCodeReadsEveryTextAsStrtolDoes) {
    const char* texts[] = {
        "0", "  0", "   8", "10", "999", "1071", "  1000", "0010", "70abc", "70 ", "7\r",
        "", " ", "abc", "-3", "+5", "\t62", " \t 62", "\n5", "0x10", "  -0",
        "123456789", "999999999", "1234567890", "65546", "2147483648", "-2147483649",
        "99999999999999999999", "000000000000000000007", "12345678912",
    };
    for (const char* t : texts) {
        EXPECT_EQ(groupCode(t), static_cast<int16_t>(std::strtol(t, nullptr, 10))) << '"' << t << '"';
        EXPECT_EQ(quickGroupCode(t), static_cast<int16_t>(std::strtol(t, nullptr, 10))) << '"' << t << '"';
    }
    // Every code of one to five digits, with and without leading blanks and
    // zeros, and with what may follow the digits.
    for (int code = 0; code < 100000; code += code < 1100 ? 1 : 97) {
        for (const char* form : {"%d", "  %d", "%03d", "%d\r", "%d ", "%dx", "%05d"}) {
            char t[32];
            std::snprintf(t, sizeof t, form, code);
            ASSERT_EQ(quickGroupCode(t), static_cast<int16_t>(std::strtol(t, nullptr, 10))) << '"' << t << '"';
        }
    }
}

TEST(FastPaths, BinaryRealTextsAreThoseOfPrintf) {
    // Random bit patterns (every exponent) and typical drawing values: the
    // binary reader's text of each real must be exactly "%f" of it.
    std::string bytes;
    std::vector<double> values = {0.0, -0.0, 5e-7, -5e-7, 4.9999999e-7, 1e20, 0.1, 2.5, -1234.5678};
    uint64_t x = 88172645463325252ULL;
    while (values.size() < 20000) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        const double d = std::bit_cast<double>(x);
        if (d != d) continue;
        values.push_back(d);
        values.push_back(static_cast<double>(static_cast<int64_t>(x >> 24)) / 1e6);
    }
    char path[] = "/tmp/quarn-reals-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE* f = fdopen(fd, "w+b");
    for (double d : values) {
        std::fputc(10, f);
        std::fwrite(&d, 8, 1, f);  // little-endian host
    }
    std::rewind(f);
    dxfType = dxfBinary;
    char code[groupTextSize], value[groupTextSize], expected[512];
    quarntest::StdoutCapture spinner;
    for (double d : values) {
        ASSERT_EQ(readGroup(f, code, value), -1);
        if (std::snprintf(expected, sizeof expected, "%f", d) < static_cast<int>(groupTextSize)) {
            ASSERT_STREQ(value, expected) << d;
        }
    }
    std::fclose(f);
    unlink(path);
}

uint16_t crcBytewise(uint16_t crc, const unsigned char* data, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        crc = static_cast<uint16_t>(crc ^ data[i]);
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : (crc >> 1);
    }
    return crc;
}

TEST(FastPaths, Crc16OfEveryLengthAndStartAgreesWithTheBitwiseForm) {
    unsigned char data[300];
    uint32_t x = 12345;
    for (unsigned char& b : data) {
        x = x * 1103515245u + 12345u;
        b = static_cast<unsigned char>(x >> 16);
    }
    for (uint16_t start : {0x0000, 0xC0C1, 0xFFFF, 0x1234}) {
        for (int32_t n = 0; n <= 300; ++n) {
            ASSERT_EQ(crc16(start, data, n), crcBytewise(start, data, n)) << "length " << n << " start " << start;
        }
        // From an odd offset too: the eight-byte steps must not assume alignment.
        EXPECT_EQ(crc16(start, data + 3, 250), crcBytewise(start, data + 3, 250));
    }
}

// FNV-1a, 64 bits.
uint64_t fnv1a64(const std::string& bytes) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return h;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string hex(uint64_t v) {
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

struct Pinned {
    const char* fixture;   // under tests/fixtures/bench/
    uint64_t dwgSum;       // FNV-1a 64 of the DWG
    uint64_t dwgSize;
    uint64_t consoleSum;   // FNV-1a 64 of standard output
};

class OutputChecksum : public ::testing::TestWithParam<Pinned> {
protected:
    void SetUp() override {
        char templ[] = "/tmp/quarn-checksum-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

TEST_P(OutputChecksum, DwgAndConsoleAreUnchanged) {
    const Pinned& p = GetParam();
    const fs::path source = fs::path(QUARN_FIXTURES) / "bench" / p.fixture;
    ASSERT_TRUE(fs::exists(source)) << source;
    fs::copy_file(source, dir_ / p.fixture);

    // Standard output goes to a file: fully buffered, as in a batch job.
    const std::string cmd = "cd '" + dir_.string() + "' && '" + QUARN_BIN + "' '" + p.fixture +
                            "' > console.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);

    std::string dwgName = p.fixture;
    dwgName.replace(dwgName.size() - 3, 3, "DWG");
    const std::string dwg = slurp(dir_ / dwgName);
    ASSERT_FALSE(dwg.empty()) << "no DWG written";
    EXPECT_EQ(dwg.size(), p.dwgSize);
    EXPECT_EQ(hex(fnv1a64(dwg)), hex(p.dwgSum)) << "DWG of " << p.fixture << " changed";

    const std::string console = slurp(dir_ / "console.txt");
    EXPECT_EQ(hex(fnv1a64(console)), hex(p.consoleSum))
        << "console output of " << p.fixture << " changed (" << console.size() << " bytes)";
}

// Checksums of the output before any speed work.
const Pinned pinned[] = {
    {"bench-ascii-ac1009.dxf", 0x85b816ff5661e233ULL, 64677, 0xf075f15d0a2abeceULL},
    {"bench-bin-ac1009.dxf", 0x85b816ff5661e233ULL, 64677, 0x98194319f846bd40ULL},
    {"bench-ascii-ac1004.dxf", 0xc251ffc01672ebbcULL, 21312, 0xe7173e031e5c1424ULL},
    {"bench-bin-ac1006.dxf", 0xec35bd8375d8c0dbULL, 22584, 0x942a1eb6512d057bULL},
    // Drawings as later releases write them, through the filter and the
    // entity translators (pinned before the speed work on that path).
    {"bench-modern-ascii-ac1015.dxf", 0x122e3765db1eb0b2ULL, 179007, 0x6dda536059f08aa1ULL},
    {"bench-modern-bin-ac1032.dxf", 0x122e3765db1eb0b2ULL, 179007, 0x098774ee169639c4ULL},
    {"bench-later-ascii-ac1024.dxf", 0xa59ffdfbb7c13960ULL, 221830, 0xc914c38df724ed12ULL},
    {"bench-hatches-bin-ac1015.dxf", 0xb47d8fc0b52ff2e4ULL, 40966, 0xcea4b23b5f5e7358ULL},
};

INSTANTIATE_TEST_SUITE_P(GeneratedDrawings, OutputChecksum, ::testing::ValuesIn(pinned),
                         [](const ::testing::TestParamInfo<Pinned>& info) {
                             std::string name = info.param.fixture;
                             name = name.substr(0, name.size() - 4);
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

}  // namespace
