// The DWG file layout: the file header and directory, the descriptors
// inside the header block, the AC1009 sentinels, section locator and header
// check value; and putting the file in place safely, including when a write
// fails.
#include "dwg_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using bytes = std::vector<unsigned char>;

uint16_t referencecrc(const unsigned char *p, size_t n)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

uint32_t le32(const bytes &b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

uint16_t le16(const bytes &b, size_t at)
{
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

bytes readfile(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writefile(const std::string &name, const std::string &text)
{
    std::ofstream out(name, std::ios::binary);
    out << text;
}

bool exists(const std::string &name)
{
    struct stat st;
    return lstat(name.c_str(), &st) == 0;
}

bytes sentinel(int row)
{
    return bytes(sentinels[row], sentinels[row] + 16);
}

bytes slice(const bytes &b, size_t at, size_t n)
{
    if (at + n > b.size())
        return {};
    return bytes(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
}

const unsigned char testseed[8] = {0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78};

// Opening of the block-definition section, as the block-definition writer
// does it: the closing sentinels of the VX table and the section's begin
// sentinel in AC1009, then the section's start offset.
void openblockdefs()
{
    if (kvct.outputversion >= 4) {
        writesentinel(21);
        writesentinel(22);
    }
    blocksstart = outputposition();
    inblockdefs = 1;
}

// Writes a whole DWG with the pipeline's sequence of calls: the header
// block, an entity section holding `entities` raw bytes, every table of the
// version with no entries, and a block-definition section of `blockdefs`
// raw bytes.
void writedwg(const std::string &name, int16_t version, size_t entities = 0, size_t blockdefs = 0)
{
    ASSERT_EQ(initializewrite(name.c_str(), 4096), 1);
    setoutputversion(4);
    setHeaderDefaults();
    setoutputversion(version);
    std::memcpy(kvhd.handseed, testseed, 8);
    writeheader();
    startentitywrite();
    std::vector<unsigned char> fill(entities > blockdefs ? entities : blockdefs, 0xAB);
    writebytes(fill.data(), entities);
    entitiesend = outputposition();
    startblockheaderwrite();
    startlayerwrite();
    startshapewrite();
    startlinetypewrite();
    startviewwrite();
    if (version >= 3) {
        startucswrite();
        startvportwrite();
    }
    if (version >= 4) {
        startregappwrite();
        startdimstylewrite();
        startvportenthdrwrite();
    }
    openblockdefs();
    writebytes(fill.data(), blockdefs);
    terminatewrite();
}

// Each test works in a directory of its own.
class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char templ[] = "/tmp/quarn-layout-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        ASSERT_NE(getcwd(olddir, sizeof olddir), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override
    {
        if (outfile != nullptr) {
            fclose(outfile);
            outfile = nullptr;
        }
        EXPECT_EQ(chdir(olddir), 0);
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    std::string dir;
    char olddir[4096];
};

// Table descriptor: record size, entry count, first entry offset.
void expectdescriptor(const bytes &f, size_t at, int16_t size, uint32_t count, uint32_t start, const char *what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(le16(f, at), static_cast<uint16_t>(size));
    EXPECT_EQ(le32(f, at + 2), count);
    EXPECT_EQ(le32(f, at + 6), start);
}

} // namespace

TEST_F(LayoutTest, EmptyAc1009File)
{
    writedwg("EMPTY.DWG", 4);
    ASSERT_FALSE(outputfailed);
    const bytes f = readfile("EMPTY.DWG");
    const uint32_t hl = 1727;
    ASSERT_EQ(headerlength, hl);
    // header block, S(0) .. S(22), S(23) S(24) S(25) S(26), locator, S(27)
    ASSERT_EQ(f.size(), hl + 23 * 16 + 4 * 16 + 138 + 16);

    EXPECT_EQ(slice(f, 0, 6), (bytes{'A', 'C', '1', '0', '0', '9'}));
    EXPECT_EQ(slice(f, 6, 14), (bytes{0, 0, 0, 0, 0, 0, 0x01, 0x03, 0x00, 0x05, 0x00, 0xCD, 0x00, 0x00}));

    // Sentinels back to back from the end of the header block.
    for (int row = 0; row <= 25; ++row)
        EXPECT_EQ(slice(f, hl + 16 * row, 16), sentinel(row)) << "row " << row;
    const uint32_t locatorpos = hl + 26 * 16;
    EXPECT_EQ(slice(f, locatorpos, 16), sentinel(26));
    EXPECT_EQ(slice(f, locatorpos + 16 + 138, 16), sentinel(27));

    const uint32_t entities = hl + 16;
    const uint32_t blocks = hl + 23 * 16;
    const uint32_t extras = blocks + 32;
    EXPECT_EQ(le32(f, 0x14), entities);
    EXPECT_EQ(le32(f, 0x18), entities);
    EXPECT_EQ(le32(f, 0x1C), blocks);
    EXPECT_EQ(le32(f, 0x20), 0x40000000u);
    EXPECT_EQ(le32(f, 0x24), extras);
    EXPECT_EQ(slice(f, 0x28, 4), (bytes{0, 0, 0, 0x80}));

    // Table k starts 32 bytes after table k-1 (its pair of sentinels).
    auto start = [&](int k) { return entities + 32 * (k + 1); };
    expectdescriptor(f, 0x2C, 45, 0, start(0), "BLOCK");
    expectdescriptor(f, 0x36, 41, 0, start(1), "LAYER");
    expectdescriptor(f, 0x40, 198, 0, start(2), "STYLE");
    expectdescriptor(f, 0x4A, 191, 0, start(3), "LTYPE");
    expectdescriptor(f, 0x54, 153, 0, start(4), "VIEW");
    expectdescriptor(f, 1007, 109, 0, start(5), "UCS");
    EXPECT_EQ(slice(f, 1262, 8), bytes(testseed, testseed + 8));
    expectdescriptor(f, 1280, 253, 0, start(6), "VPORT");
    expectdescriptor(f, 1298, 37, 0, start(7), "APPID");
    expectdescriptor(f, 1314, 324, 0, start(8), "DIMSTYLE");
    expectdescriptor(f, 1695, 43, 0, start(9), "VX");

    // Header block check value.
    uint16_t crc = static_cast<uint16_t>(referencecrc(f.data(), hl - 2) ^ 0x6718);
    EXPECT_EQ(le16(f, hl - 2), crc);

    // Section locator.
    const bytes loc = slice(f, locatorpos + 16, 138);
    ASSERT_EQ(loc.size(), 138u);
    EXPECT_EQ(le16(loc, 0), 16);
    EXPECT_EQ(le16(loc, 2), 138);
    EXPECT_EQ(le32(loc, 4), entities);
    EXPECT_EQ(le32(loc, 8), entities);
    EXPECT_EQ(le32(loc, 12), blocks);
    EXPECT_EQ(le32(loc, 16), extras);
    EXPECT_EQ(le32(loc, 20), 0u);
    EXPECT_EQ(le32(loc, 24), 0u);
    EXPECT_EQ(le16(loc, 28), 0);
    EXPECT_EQ(le16(loc, 30), 10);
    const int tables[10] = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11};
    const int sizes[10] = {45, 41, 198, 191, 153, 109, 253, 37, 324, 43};
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(le16(loc, 32 + 10 * k), tables[k]);
        EXPECT_EQ(le16(loc, 34 + 10 * k), sizes[k]);
        EXPECT_EQ(le16(loc, 36 + 10 * k), 0);
        EXPECT_EQ(le32(loc, 38 + 10 * k), start(k));
    }
    EXPECT_EQ(le32(loc, 132), locatorpos);
    EXPECT_EQ(le16(loc, 136), static_cast<uint16_t>(referencecrc(loc.data(), 136) ^ 0xA904));
}

TEST_F(LayoutTest, Ac1009SectionSizesWithRecords)
{
    writedwg("FULL.DWG", 4, 100, 60);
    ASSERT_FALSE(outputfailed);
    const bytes f = readfile("FULL.DWG");
    const uint32_t entities = 1727 + 16;
    EXPECT_EQ(le32(f, 0x14), entities);
    EXPECT_EQ(le32(f, 0x18), entities + 100);
    const uint32_t blocks = entities + 100 + 22 * 16;
    EXPECT_EQ(le32(f, 0x1C), blocks);
    EXPECT_EQ(le32(f, 0x20), 0x40000000u | 60);
    EXPECT_EQ(le32(f, 0x24), blocks + 60 + 32);
    EXPECT_EQ(slice(f, entities, 100), bytes(100, 0xAB));
}

// The older versions: no sentinels, no locator; the block-definition
// section runs to the end of the file.
struct olderlayout {
    int16_t version;
    const char *text;
    uint8_t stamp;          // the distinctive byte of the version stamp
    uint32_t headerlength;
};

class OlderLayout : public LayoutTest, public ::testing::WithParamInterface<olderlayout> {};

TEST_P(OlderLayout, FileHeaderAndDirectory)
{
    const olderlayout &c = GetParam();
    writedwg("OLD.DWG", c.version, 50, 70);
    ASSERT_FALSE(outputfailed);
    const bytes f = readfile("OLD.DWG");
    ASSERT_EQ(f.size(), c.headerlength + 50 + 70);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 6), c.text);
    EXPECT_EQ(slice(f, 6, 14), (bytes{0, 0, 0, 0, 0, 0, c.version == 0 ? uint8_t(0) : uint8_t(1), 0x03, 0x00, 0x05,
                                      0x00, c.stamp, 0x00, 0x00}));
    const uint32_t entities = c.headerlength;
    const uint32_t blocks = entities + 50;
    EXPECT_EQ(le32(f, 0x14), entities);
    EXPECT_EQ(le32(f, 0x18), entities + 50);
    EXPECT_EQ(le32(f, 0x1C), blocks);
    EXPECT_EQ(le32(f, 0x20), (f.size() - blocks) | 0x40000000u);
    EXPECT_EQ(le32(f, 0x24), f.size());
    EXPECT_EQ(slice(f, 0x28, 4), (bytes{0, 0, 0, 0x80}));
    // Every table is empty and starts where the entity section ends.
    expectdescriptor(f, 0x2C, blockheadersize, 0, blocks, "BLOCK");
    expectdescriptor(f, 0x36, layersize, 0, blocks, "LAYER");
    expectdescriptor(f, 0x40, shapefilesize, 0, blocks, "STYLE");
    expectdescriptor(f, 0x4A, linetypesize, 0, blocks, "LTYPE");
    expectdescriptor(f, 0x54, viewsize, 0, blocks, "VIEW");
    // The records after the header block are left as written.
    EXPECT_EQ(slice(f, entities, 50), bytes(50, 0xAB));
    EXPECT_EQ(slice(f, blocks, 70), bytes(70, 0xAB));
    if (c.version == 3) {
        expectdescriptor(f, 1007, 105, 0, blocks, "UCS");
        EXPECT_EQ(slice(f, 1262, 8), bytes(testseed, testseed + 8));
        expectdescriptor(f, 1280, 249, 0, blocks, "VPORT");
        EXPECT_EQ(slice(f, 1298, 10), (bytes{0x21, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, OlderLayout,
                         ::testing::Values(olderlayout{0, "AC1002", 0x72, 929}, olderlayout{1, "AC1003", 0x7A, 981},
                                           olderlayout{2, "AC1004", 0x81, 1007},
                                           olderlayout{3, "AC1006", 0xA0, 1310}),
                         [](const auto &info) { return std::string(info.param.text); });

TEST_F(LayoutTest, Ac1004LeavesBytesFrom1007Alone)
{
    // The AC1004 header block ends at 1007: what follows are entity records,
    // which the directory of the newer versions would overwrite.
    writedwg("A.DWG", 2, 400, 0);
    const bytes f = readfile("A.DWG");
    ASSERT_EQ(f.size(), 1007u + 400u);
    EXPECT_EQ(slice(f, 1007, 400), bytes(400, 0xAB));
}

// ---- putting the file in place ----

TEST_F(LayoutTest, ReplacesAnEarlierFileAndLeavesNoTemporary)
{
    writefile("D.DWG", "earlier");
    chmod("D.DWG", 0640);
    writedwg("D.DWG", 4);
    EXPECT_FALSE(outputfailed);
    EXPECT_EQ(readfile("D.DWG").size(), 1727u + 27 * 16 + 138 + 16);
    EXPECT_FALSE(exists("D.DWG.$tmp"));
    struct stat st;
    ASSERT_EQ(stat("D.DWG", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "permissions of the earlier file kept";
}

TEST_F(LayoutTest, WritesUnderTemporaryNameUntilFinished)
{
    writefile("E.DWG", "earlier");
    ASSERT_EQ(initializewrite("E.DWG", 4096), 1);
    setoutputversion(4);
    setHeaderDefaults();
    writeheader();
    fflush(outfile);
    EXPECT_EQ(readfile("E.DWG"), (bytes{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
    EXPECT_EQ(readfile("E.DWG.$tmp").size(), 1727u);
    startentitywrite();
    terminatewrite();
    EXPECT_FALSE(outputfailed);
    EXPECT_EQ(slice(readfile("E.DWG"), 0, 6), (bytes{'A', 'C', '1', '0', '0', '9'}));
    EXPECT_FALSE(exists("E.DWG.$tmp"));
}

// A file given up half-way is removed; the earlier file of its name stays.
TEST_F(LayoutTest, AbandonedFileLeavesTheEarlierOneAndNoTemporary)
{
    writefile("A.DWG", "earlier");
    ASSERT_EQ(initializewrite("A.DWG", 4096), 1);
    setoutputversion(4);
    setHeaderDefaults();
    writeheader();
    startentitywrite();
    abandonwrite();
    EXPECT_EQ(outfile, nullptr);
    EXPECT_EQ(readfile("A.DWG"), (bytes{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
    EXPECT_FALSE(exists("A.DWG.$tmp"));
    // Without an earlier file nothing is left.
    ASSERT_EQ(initializewrite("N.DWG", 4096), 1);
    abandonwrite();
    EXPECT_FALSE(exists("N.DWG"));
    EXPECT_FALSE(exists("N.DWG.$tmp"));
}

TEST_F(LayoutTest, FileStoppedBeforeItsHeaderIsStillFinished)
{
    // terminatewrite finishes whatever was written, even no header block.
    ASSERT_EQ(initializewrite("F.DWG", 4096), 1);
    setoutputversion(4);
    terminatewrite();
    EXPECT_FALSE(outputfailed);
    const bytes f = readfile("F.DWG");
    ASSERT_GE(f.size(), 1705u);
    EXPECT_EQ(slice(f, 0, 6), (bytes{'A', 'C', '1', '0', '0', '9'}));
    EXPECT_FALSE(exists("F.DWG.$tmp"));
}

TEST_F(LayoutTest, StaleTemporaryAndPlantedLinkAreReplaced)
{
    writefile("victim", "keep me");
    ASSERT_EQ(symlink("victim", "G.DWG.$tmp"), 0);
    writedwg("G.DWG", 2);
    EXPECT_FALSE(outputfailed);
    EXPECT_EQ(readfile("victim"), (bytes{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    struct stat st;
    ASSERT_EQ(lstat("G.DWG", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 1007);
    EXPECT_FALSE(exists("G.DWG.$tmp"));

    writefile("H.DWG.$tmp", "left by a killed run");
    writedwg("H.DWG", 0);
    EXPECT_EQ(readfile("H.DWG").size(), 929u);
    EXPECT_FALSE(exists("H.DWG.$tmp"));
}

TEST_F(LayoutTest, DirectoryUnderTheDwgNameIsRefused)
{
    ASSERT_EQ(mkdir("DIR.DWG", 0755), 0);
    EXPECT_EQ(initializewrite("DIR.DWG", 4096), 0);
    EXPECT_EQ(outfile, nullptr);
    EXPECT_FALSE(exists("DIR.DWG.$tmp"));
    struct stat st;
    ASSERT_EQ(stat("DIR.DWG", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(LayoutTest, MissingDirectoryIsRefused)
{
    EXPECT_EQ(initializewrite("nowhere/X.DWG", 4096), 0);
    EXPECT_EQ(outfile, nullptr);
}

TEST_F(LayoutTest, ReadOnlyEarlierFileIsRefused)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "every file is writable for the superuser";
    writefile("RO.DWG", "earlier");
    chmod("RO.DWG", 0444);
    EXPECT_EQ(initializewrite("RO.DWG", 4096), 0);
    EXPECT_EQ(readfile("RO.DWG"), (bytes{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
    EXPECT_FALSE(exists("RO.DWG.$tmp"));
}

TEST_F(LayoutTest, TwoFilesInARow)
{
    writedwg("ONE.DWG", 4, 10, 10);
    writedwg("TWO.DWG", 2);
    EXPECT_FALSE(outputfailed);
    const bytes f = readfile("TWO.DWG");
    ASSERT_EQ(f.size(), 1007u);
    EXPECT_EQ(le32(f, 0x14), 1007u);
    EXPECT_EQ(le32(f, 0x20), 0x40000000u);
}

// A write that fails (here: the file size limit) must leave the earlier
// DWG as it was and no temporary file. Runs in a child process so that the
// limit stays there.
struct failcase {
    const char *what;
    rlim_t limit;
    size_t entities;    // raw entity bytes, beyond the stream buffer when large
};

class WriteFailure : public LayoutTest, public ::testing::WithParamInterface<failcase> {};

TEST_P(WriteFailure, EarlierDwgIsKept)
{
    const failcase &c = GetParam();
    writefile("W.DWG", "earlier");
    fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl = {c.limit, c.limit};
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0)
            _exit(10);
        if (initializewrite("W.DWG", 4096) != 1)
            _exit(11);
        setoutputversion(4);
        setHeaderDefaults();
        writeheader();
        startentitywrite();
        std::vector<unsigned char> fill(c.entities, 0xAB);
        writebytes(fill.data(), fill.size());
        entitiesend = outputposition();
        terminatewrite();
        _exit(outputfailed ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failure was not noticed";
    EXPECT_EQ(readfile("W.DWG"), (bytes{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
    EXPECT_FALSE(exists("W.DWG.$tmp"));
}

INSTANTIATE_TEST_SUITE_P(Limits, WriteFailure,
                         ::testing::Values(failcase{"InsideTheHeader", 1000, 0},
                                           failcase{"AtTheFinish", 1800, 0},
                                           failcase{"AfterMuchOutput", 50000, 200000}),
                         [](const auto &info) { return std::string(info.param.what); });

TEST_F(LayoutTest, WriteFailureIsResetByTheNextFile)
{
    outputfailed = true;
    writedwg("N.DWG", 1);
    EXPECT_FALSE(outputfailed);
}
