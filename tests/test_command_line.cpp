// The quarn command as a user runs it: banner, usage, completion of the file
// specification, the directory search and the per-file messages. Each case
// runs the built program in a fresh directory and compares its whole output.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "converter.h"
#include "run_quarn.h"

using quarntest::RunResult;
using quarntest::TempDir;
using quarntest::bannerText;
using quarntest::fileExists;
using quarntest::runQuarn;
using quarntest::writeFile;

namespace {

const std::string usage = "\nUsage   QUARN <DXF File(s)>\n";
const std::string noFile = "\nNo drawing DXF file(s) found.\n";
const std::string complete = "Complete." + std::string(43, ' ') + "\n";
// What a file that is no DXF at all gets.
std::string notDXF(const std::string& name) {
    return "Processing " + name + " Type:     QUARN : File is not ASCII or BINARY DXF!\n\n";
}

RunResult run(const TempDir& dir, const std::vector<std::string>& args) {
    RunResult r = runQuarn(dir.path(), args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
    return r;
}

// Number of characters (not bytes) of a UTF-8 text.
size_t characters(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

TEST(CommandLine, BannerIsABoxOfFiftyCharactersInUTF8) {
    TempDir dir;
    const RunResult r = run(dir, {});
    ASSERT_EQ(r.output, bannerText() + usage);
    // The box: five lines of 50 characters, then an empty line.
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = r.output.find('\n', start)) != std::string::npos && lines.size() < 6; start = nl + 1)
        lines.push_back(r.output.substr(start, nl - start));
    ASSERT_EQ(lines.size(), 6u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(characters(lines[i]), 50u) << lines[i];
    EXPECT_EQ(lines[0].substr(0, 3), "\xE2\x95\x94");   // top left corner
    EXPECT_EQ(lines[4].substr(0, 3), "\xE2\x95\x9A");   // bottom left corner
    EXPECT_EQ(lines[5], "");
}

TEST(CommandLine, UsageLineForHelpAndWrongArgumentCounts) {
    TempDir dir;
    writeFile(dir.file("a.dxf"), "not a drawing\n");
    const std::vector<std::vector<std::string>> usageCases = {
        {}, {"?"}, {"/?"}, {"?", "x"}, {"a.dxf", "b", "c", "d"}, {"a.dxf", "b", "c", "d", "e"},
    };
    for (const auto& args : usageCases) {
        EXPECT_EQ(run(dir, args).output, bannerText() + usage) << args.size();
    }
    // Two or three arguments after the program name: the extra ones are ignored.
    EXPECT_EQ(run(dir, {"a.dxf", "b"}).output, bannerText() + notDXF("a.dxf") + complete);
    EXPECT_EQ(run(dir, {"a.dxf", "b", "c"}).output, bannerText() + notDXF("a.dxf") + complete);
    // Other option-like arguments are file specifications.
    EXPECT_EQ(run(dir, {"/H"}).output, bannerText() + noFile);
    EXPECT_EQ(run(dir, {"?x"}).output, bannerText() + noFile);
}

TEST(CommandLine, NothingMatches) {
    TempDir dir;
    EXPECT_EQ(run(dir, {"nothing"}).output, bannerText() + noFile);
    EXPECT_EQ(run(dir, {"*"}).output, bannerText() + noFile);
    EXPECT_EQ(run(dir, {"no/such/dir/"}).output, bannerText() + noFile);
}

TEST(CommandLine, CompletesTheFileSpecification) {
    TempDir dir;
    writeFile(dir.file("PLAN.dxf"), "x\n");
    writeFile(dir.file("plan.Dxf"), "x\n");
    writeFile(dir.file("x.dx.dxf"), "x\n");
    writeFile(dir.file("x.dx"), "x\n");
    std::filesystem::create_directory(dir.file("DRAWINGS"));
    writeFile(dir.file("DRAWINGS/a.dxf"), "x\n");
    writeFile(dir.file("DRAWINGS/b.DXF"), "x\n");
    struct Case {
        std::string arg;
        std::string processed;   // the "Processing" part, in order
    };
    const std::vector<Case> cases = {
        {"PLAN", notDXF("PLAN.dxf") + notDXF("plan.Dxf")},       // ".dxf" appended, matched without case
        {"plan.Dxf", notDXF("PLAN.dxf") + notDXF("plan.Dxf")},   // left as it is
        {"PLAN.DXF", notDXF("PLAN.dxf") + notDXF("plan.Dxf")},
        {"x.dx", notDXF("x.dx.dxf")},                            // x.dx.dxf, never x.dx
        {"DRAWINGS/", notDXF("DRAWINGS/a.dxf") + notDXF("DRAWINGS/b.DXF")},
        {"DRAWINGS/*", notDXF("DRAWINGS/a.dxf") + notDXF("DRAWINGS/b.DXF")},
        {"DRAWINGS/?.dxf", notDXF("DRAWINGS/a.dxf") + notDXF("DRAWINGS/b.DXF")},
        {"p?an", notDXF("PLAN.dxf") + notDXF("plan.Dxf")},
    };
    for (const Case& c : cases) EXPECT_EQ(run(dir, {c.arg}).output, bannerText() + c.processed + complete) << c.arg;
    // A directory named without its trailing separator becomes DRAWINGS.dxf.
    EXPECT_EQ(run(dir, {"DRAWINGS"}).output, bannerText() + noFile);
    // An absolute directory is kept in the names.
    EXPECT_EQ(run(dir, {dir.path() + "/DRAWINGS/A"}).output,
              bannerText() + notDXF(dir.path() + "/DRAWINGS/a.dxf") + complete);
}

TEST(CommandLine, SortedOrderAndEntriesPassedOver) {
    TempDir dir;
    for (const char* name : {"c.Dxf", "b.DXF", "B.dxf", "A.dxf", "a1.dxf", ".hidden.dxf", "d.txt", "readonly.dxf"})
        writeFile(dir.file(name), "x\n");
    chmod(dir.file("readonly.dxf").c_str(), 0444);
    std::filesystem::create_directory(dir.file("sub.dxf"));
    std::filesystem::create_directory(dir.file(".dir.dxf"));
    ASSERT_EQ(mkfifo(dir.file("pipe.dxf").c_str(), 0644), 0);
    std::filesystem::create_symlink("gone.dxf", dir.file("dangling.dxf"));
    std::filesystem::create_symlink("A.dxf", dir.file("link.dxf"));
    const RunResult r = run(dir, {"*.DXF"});
    EXPECT_EQ(r.output, bannerText() + notDXF("A.dxf") + notDXF("B.dxf") + notDXF("a1.dxf") + notDXF("b.DXF") +
                            notDXF("c.Dxf") + notDXF("link.dxf") + notDXF("readonly.dxf") + complete);
}

TEST(CommandLine, OnlyDotAndDirectoryEntriesMatchSoNothingIsConverted) {
    TempDir dir;
    writeFile(dir.file(".only.dxf"), "x\n");
    // Entries match but all are passed over: the batch runs and closes.
    EXPECT_EQ(run(dir, {"*"}).output, bannerText() + complete);
}

TEST(CommandLine, LongPathsAreNeverCut) {
    TempDir dir;
    // A path far beyond the old 79 characters works as it is.
    std::string sub;
    for (int i = 0; i < 6; ++i) sub += std::string(60, static_cast<char>('a' + i)) + "/";
    std::filesystem::create_directories(dir.file(sub));
    const std::string name = sub + std::string(200, 'n') + ".dxf";
    writeFile(dir.file(name), "x\n");
    EXPECT_EQ(run(dir, {sub + std::string(200, 'n')}).output, bannerText() + notDXF(name) + complete);

    // Up to the path limit the pattern is searched; beyond it the usage line.
    const std::string fits(PATH_MAX - 1 - 4, 'q');   // ".dxf" makes PATH_MAX - 1
    EXPECT_EQ(run(dir, {fits}).output, bannerText() + noFile);
    const std::string tooLong(PATH_MAX - 4, 'q');
    EXPECT_EQ(run(dir, {tooLong}).output, bannerText() + usage);
    EXPECT_EQ(run(dir, {std::string(PATH_MAX + 100, 'q') + ".dxf"}).output, bannerText() + usage);
}

TEST(CommandLine, UnfinishedProcessingLineTakesTheMessage) {
    TempDir dir;
    writeFile(dir.file("empty.dxf"), "");
    writeFile(dir.file("text.dxf"), "hello\n");
    EXPECT_EQ(run(dir, {"*"}).output, bannerText() + notDXF("empty.dxf") + notDXF("text.dxf") + complete);
}

TEST(CommandLine, LeftoverIndexFilesGoEvenOnTheUsagePathAndNoLockStays) {
    TempDir dir;
    for (const char* name : {"layer.$ac", "ltype.$ac", "blockflg.$ac", "vportstk.$ac"}) writeFile(dir.file(name), "0,X\n");
    run(dir, {"?"});
    for (const char* name : {"layer.$ac", "ltype.$ac", "blockflg.$ac", "vportstk.$ac", "quarn.lck"})
        EXPECT_FALSE(fileExists(dir.file(name))) << name;
}

TEST(CommandLine, EveryResultCodeHasItsMessage) {
    const std::vector<std::pair<int16_t, std::string>> table = {
        {-102, "    QUARN : Could not open DXF file.\n\n"},
        {-103, "    QUARN : Could not open DWG file.\n\n"},
        {-104, "    QUARN : DXF file could not be found!\n\n"},
        {-105, "    QUARN : File is not ASCII or BINARY DXF!\n\n"},
        {-106, "    QUARN : serious error reading DXF file.\n\n"},
        {-108, "    QUARN : Unknown group code found.\n\n"},
        {-109, "    QUARN : DXF file is a version not known to QUARN.\n\n"},
        {-110, "    QUARN : DXF file does not have an entity section!\n\n"},
        {-113, "    QUARN : Can't find LAYER table in DXF file!!\n\n"},
        {-114, "    QUARN : Can't find APPID table in DXF file!!\n\n"},
        {-115, "    QUARN : Can't find STYLE table in DXF!!!\n\n"},
        {-116, "    QUARN : Can't find LTYPE table in DXF file!!\n\n"},
        {-117, "    QUARN : Can't find VIEW table in DXF file!!\n\n"},
        {-118, "    QUARN : Can't find UCS table in DXF file!!\n\n"},
        {-119, "    QUARN : Can't find VIEWPORT table in DXF file!!\n\n"},
        {-120, "    QUARN : Can't find DIMSTYLE table in DXF!!!\n\n"},
        {-121, "    QUARN : DXF file does not have an block section!\n\n"},
        {-122, "    QUARN : Can't write out block headers from DXF file.\n\n"},
        {-123, "    QUARN : Can't find BLOCKS section in DXF!!!\n\n"},
        {-124, "    QUARN : Could not write DWG file.\n\n"},
        {-125, "    QUARN : Could not write temporary files in the current directory.\n\n"},
    };
    for (const auto& [code, text] : table) {
        const char* m = resultMessage(code);
        ASSERT_NE(m, nullptr) << code;
        EXPECT_EQ(std::string(m), text) << code;
    }
    // Success and codes without a message (the UNKNOWN ERROR CODE line).
    for (int16_t code : {-1, -100, -101, -107, -111, -112, -126, 0, 5}) EXPECT_EQ(resultMessage(code), nullptr) << code;
}

}  // namespace
