// The conversion of one file: the result codes of its passes, the lines the
// block-name and viewport passes record, failures of the DWG or of the index
// files, and whole runs of the program (one after another and side by side).
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "converter.h"
#include "dwg_check.h"
#include "run_quarn.h"

using quarntest::InTempDir;
using quarntest::RunResult;
using quarntest::TempDir;
using quarntest::afterBanner;
using quarntest::fileExists;
using quarntest::readFile;
using quarntest::runQuarn;
using quarntest::withoutSpinner;
using quarntest::writeFile;

namespace fs = std::filesystem;

namespace {

using Groups = std::vector<std::pair<int, std::string>>;

std::string asciiDXF(const Groups& groups) {
    std::string s;
    for (const auto& [code, value] : groups) s += std::to_string(code) + "\n" + value + "\n";
    return s;
}

Groups section(const char* name, const Groups& body) {
    Groups g = {{0, "SECTION"}, {2, name}};
    g.insert(g.end(), body.begin(), body.end());
    g.push_back({0, "ENDSEC"});
    return g;
}

Groups join(std::initializer_list<Groups> parts) {
    Groups g;
    for (const Groups& p : parts) g.insert(g.end(), p.begin(), p.end());
    return g;
}

Groups headerOf(const char* version) {
    return section("HEADER", {{9, "$ACADVER"}, {1, version}});
}

// The tables every conversion needs: linetypes, layers, text styles.
const Groups styleTable = section(
    "TABLES", {{0, "TABLE"}, {2, "LTYPE"}, {70, "1"}, {0, "LTYPE"}, {2, "CONTINUOUS"}, {70, "0"}, {3, "Solid"},
               {72, "65"}, {73, "0"}, {40, "0.0"}, {0, "ENDTAB"},
               {0, "TABLE"}, {2, "LAYER"}, {70, "1"}, {0, "LAYER"}, {2, "0"}, {70, "0"}, {62, "7"},
               {6, "CONTINUOUS"}, {0, "ENDTAB"},
               {0, "TABLE"}, {2, "STYLE"}, {70, "1"}, {0, "STYLE"}, {2, "STANDARD"}, {70, "0"}, {40, "0.0"},
               {41, "1.0"}, {50, "0.0"}, {71, "0"}, {42, "0.2"}, {3, "txt"}, {4, ""}, {0, "ENDTAB"}});

const Groups oneLine = section("ENTITIES", {{0, "LINE"}, {8, "0"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"},
                                            {11, "1.0"}, {21, "1.0"}, {31, "0.0"}});

const Groups eof = {{0, "EOF"}};

std::string samplePath(const char* name) { return std::string(QUARN_SOURCE_DIR) + "/samples/" + name; }

// Converts `content` as name.dxf in the current directory; the lines the
// conversion printed (spinner taken out) go to `printed`.
int16_t convert(const std::string& content, std::string* printed = nullptr, const char* name = "drawing.dxf") {
    writeFile(name, content);
    quarntest::StdoutCapture capture;
    const int16_t r = quarnFile(name);
    if (printed != nullptr) *printed = withoutSpinner(capture.text());
    return r;
}

std::vector<std::string> lines(const std::string& path) {
    std::vector<std::string> v;
    const std::string text = readFile(path);
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        v.push_back(text.substr(start, nl - start));
    return v;
}

// A DXF without BLOCKS section has no block definitions; one cut short
// before its BLOCKS section keeps the read error.
TEST(Pipeline, MissingBlocksSectionIsAnEmptyOne) {
    InTempDir here;
    for (const char* version : {"AC1009", "AC1004"}) {
        SCOPED_TRACE(version);
        std::string printed;
        EXPECT_EQ(convert(asciiDXF(join({headerOf(version), styleTable, oneLine, eof})), &printed), resultSuccess);
        EXPECT_EQ(printed, "ASCII\n");
        const dwgcheck::Dwg d = dwgcheck::checkDwgFile("drawing.DWG");
        EXPECT_TRUE(d.ok()) << d.report();
        EXPECT_EQ(d.entities.size(), 1u);
        EXPECT_TRUE(d.blockdefs.empty());
    }
    std::string cut = asciiDXF(join({headerOf("AC1009"), styleTable, oneLine}));
    EXPECT_EQ(convert(cut), resultReadError);
}

// The entity translators take the groups of an entity from the stream's
// buffer and turn the spinner for them at once, in front of the next group
// read another way: a file cut short inside an entity (the entity pass
// the first to read ENTITIES, as for output below AC1009) prints a turn
// for every group read before the failure, as when each of those groups is
// read one by one (its code line too long for the buffer's short way).
TEST(Pipeline, ATurnForEveryGroupReadInFrontOfAFailure) {
    InTempDir here;
    // Enough groups that most lie 64 bytes and more in front of the end.
    Groups groups = {{0, "LINE"}, {8, "0"}, {62, "1"}};
    for (int i = 0; i < 30; ++i) groups.insert(groups.end(), {{10, "0.0"}, {20, "0.0"}});
    const std::string head = asciiDXF(join({headerOf("AC1006"), styleTable, section("BLOCKS", {}),
                                            {{0, "SECTION"}, {2, "ENTITIES"}}}));
    std::string shortLines = head + asciiDXF(groups);
    std::string longLines = head;
    for (const auto& [code, value] : groups) longLines += std::string(70, ' ') + std::to_string(code) + "\n" + value + "\n";
    const uint64_t spinner = groupReader::spinnerTurns;
    std::string consoles[2];
    for (int k = 0; k < 2; ++k) {
        writeFile("drawing.dxf", k == 0 ? shortLines : longLines);
        groupReader::spinnerTurns = spinner;
        quarntest::StdoutCapture capture;
        EXPECT_EQ(quarnFile("drawing.dxf"), resultReadError);
        consoles[k] = capture.text();
    }
    EXPECT_GT(consoles[0].size(), 2 * groups.size());
    EXPECT_TRUE(consoles[0] == consoles[1]) << consoles[0].size() << " against " << consoles[1].size() << " bytes";
}

TEST(Pipeline, MissingEntitiesSectionFails) {
    InTempDir here;
    const Groups blocks = section("BLOCKS", {});
    // AC1009 finds out in the viewport pass, the older versions in the entity pass.
    for (const char* version : {"AC1009", "AC1006", "AC1004", "AC1002"}) {
        EXPECT_EQ(convert(asciiDXF(join({headerOf(version), styleTable, blocks, eof}))), resultNoEntities) << version;
    }
}

TEST(Pipeline, ResultCodesOfTheEarlySteps) {
    InTempDir here;
    EXPECT_EQ(quarnFile("missing.dxf"), resultNoDXF);
    EXPECT_FALSE(fileExists("missing.DWG"));
    std::string printed;
    EXPECT_EQ(convert("just text\n", &printed, "text.dxf"), resultNotDXF);
    EXPECT_EQ(printed, "");
    EXPECT_FALSE(fileExists("text.DWG"));
    // A HEADER section that never ends: the reader runs into the end of the file.
    EXPECT_EQ(convert("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n", &printed), resultReadError);
    EXPECT_EQ(printed, "ASCII\n");
    // A binary file cut inside its sentinel.
    EXPECT_EQ(convert(std::string("AutoCAD Binary DXF\r\n", 20), &printed, "cut.dxf"), resultReadError);
    EXPECT_EQ(printed, "BINARY\n");
}

TEST(Pipeline, SamplesConvertInBothFlavours) {
    InTempDir here;
    std::string printed;
    EXPECT_EQ(convert(readFile(samplePath("house.dxf")), &printed, "house.dxf"), resultSuccess);
    EXPECT_EQ(printed, "ASCII\n");
    EXPECT_EQ(convert(readFile(samplePath("bracket.dxf")), &printed, "bracket.dxf"), resultSuccess);
    EXPECT_EQ(printed, "BINARY\n");
    EXPECT_EQ(convert(readFile(samplePath("site.dxf")), &printed, "site.dxf"), resultSuccess);
    for (const char* dwg : {"house.DWG", "bracket.DWG", "site.DWG"}) {
        ASSERT_TRUE(fileExists(dwg)) << dwg;
        EXPECT_EQ(readFile(dwg).substr(0, 6), std::string(dwg) == "site.DWG" ? "AC1004" : "AC1009") << dwg;
    }
}

TEST(Pipeline, OneBlockFlagLinePerBlockEntity) {
    InTempDir here;
    const Groups blocks = section(
        "BLOCKS", {{0, "BLOCK"}, {8, "0"}, {2, "FIRST"}, {70, "2"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"},
                   {0, "ATTDEF"}, {8, "0"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"}, {40, "1.0"}, {1, "v"},
                   {3, "prompt"}, {2, "TAG"}, {70, "0"},
                   {0, "POLYLINE"}, {8, "0"}, {66, "1"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"}, {70, "1"},
                   {0, "VERTEX"}, {8, "0"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"}, {70, "0"},
                   {0, "SEQEND"}, {8, "0"},
                   {0, "ENDBLK"}, {8, "0"},
                   // No group 70 at all: still one flag line, "0".
                   {0, "BLOCK"}, {8, "0"}, {2, "SECOND"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"},
                   {0, "INSERT"}, {8, "0"}, {2, "FIRST"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"}, {70, "3"},
                   {0, "ENDBLK"}, {8, "0"},
                   {0, "BLOCK"}, {8, "0"}, {2, "THIRD"}, {70, "64"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"},
                   {0, "ENDBLK"}, {8, "0"}});
    EXPECT_EQ(convert(asciiDXF(join({headerOf("AC1009"), styleTable, blocks, oneLine, eof}))), resultSuccess);
    EXPECT_EQ(lines("blocks.$ac"), (std::vector<std::string>{"0,FIRST", "1,SECOND", "2,THIRD"}));
    EXPECT_EQ(lines("blockflg.$ac"), (std::vector<std::string>{"2", "0", "64"}));
}

TEST(Pipeline, OneStatusLinePerViewportEntity) {
    InTempDir here;
    const Groups viewport = {{0, "VIEWPORT"}, {8, "0"}, {10, "5.0"}, {20, "5.0"}, {30, "0.0"},
                             {40, "10.0"}, {41, "10.0"}};
    Groups ents = {{0, "VIEWPORT"}, {8, "0"}, {10, "5.0"}, {20, "5.0"}, {30, "0.0"}, {40, "10.0"},
                   {41, "10.0"}, {68, "1"}, {69, "1"}};
    ents.insert(ents.end(), viewport.begin(), viewport.end());          // no group 68
    ents.insert(ents.end(), oneLine.begin() + 2, oneLine.end() - 1);   // a LINE between
    ents.insert(ents.end(), {{0, "viewport"}, {8, "0"}, {68, "  2"}, {69, "2"}});
    EXPECT_EQ(convert(asciiDXF(join({headerOf("AC1009"), styleTable, section("BLOCKS", {}),
                                     section("ENTITIES", ents), eof}))),
              resultSuccess);
    EXPECT_EQ(lines("vportstk.$ac"), (std::vector<std::string>{"1,STACK", "0,STACK", "  2,STACK"}));
    // Older versions have no viewport pass.
    EXPECT_EQ(convert(asciiDXF(join({headerOf("AC1006"), styleTable, section("BLOCKS", {}),
                                     section("ENTITIES", ents), eof}))),
              resultSuccess);
    EXPECT_EQ(lines("vportstk.$ac"), std::vector<std::string>{});
}

TEST(Pipeline, IndexFilesThatCannotBeWrittenEndTheConversion) {
    InTempDir here;
    fs::create_directory("blockflg.$ac");   // no file can take this name
    EXPECT_EQ(convert(readFile(samplePath("house.dxf")), nullptr, "house.dxf"), resultWriteTemp);
    // The failure belongs to that directory only: the next conversion elsewhere succeeds.
    InTempDir elsewhere;
    EXPECT_EQ(convert(readFile(samplePath("house.dxf")), nullptr, "house.dxf"), resultSuccess);
}

TEST(Pipeline, DWGThatCannotBeWrittenIsReported) {
    InTempDir here;
    writeFile("house.dxf", readFile(samplePath("house.dxf")));
    // The DWG may not grow beyond 1000 bytes: its header block alone is longer.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::freopen("/dev/null", "w", stdout);
        _exit(-quarnFile("house.dxf"));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), -resultWriteDWG);
}

// ---- whole runs of the program ----

std::vector<std::string> sampleNames() { return {"bracket.dxf", "house.dxf", "site.dxf"}; }

void copySamples(const TempDir& dir) {
    for (const std::string& name : sampleNames()) writeFile(dir.file(name), readFile(samplePath(name.c_str())));
}

TEST(Run, SamplesGiveOneLinePerFileAndTheClosingLine) {
    TempDir dir;
    copySamples(dir);
    const RunResult r = runQuarn(dir.path(), {"*"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(withoutSpinner(afterBanner(r.output)),
              "Processing bracket.dxf Type: BINARY\n"
              "Processing house.dxf Type: ASCII\n"
              "Processing site.dxf Type: ASCII\n"
              "Complete.                                           \n");
    // The spinner turns once per group read.
    EXPECT_GT(afterBanner(r.output).size(), withoutSpinner(afterBanner(r.output)).size() + 1000);
    // Nothing of the run stays but the DWG files.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"bracket.DWG", "bracket.dxf", "house.DWG", "house.dxf", "site.DWG",
                                              "site.dxf"}));
}

TEST(Run, EachFileOfABatchIsConvertedAsIfAlone) {
    TempDir together;
    copySamples(together);
    runQuarn(together.path(), {"*"});
    for (const std::string& name : sampleNames()) {
        TempDir alone;
        writeFile(alone.file(name), readFile(samplePath(name.c_str())));
        runQuarn(alone.path(), {name});
        const std::string dwg = name.substr(0, name.size() - 3) + "DWG";
        EXPECT_EQ(readFile(alone.file(dwg)), readFile(together.file(dwg))) << dwg;
    }
}

TEST(Run, RunsSideBySideInOneDirectoryWaitForEachOther) {
    // Reference DWGs of one run alone.
    TempDir reference;
    copySamples(reference);
    runQuarn(reference.path(), {"*"});

    TempDir shared;
    copySamples(shared);
    constexpr int runs = 8;
    std::vector<pid_t> pids;
    for (int i = 0; i < runs; ++i) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(shared.path().c_str()) != 0) _exit(126);
            std::freopen("/dev/null", "w", stdout);
            execl(QUARN_BIN, QUARN_BIN, "*", static_cast<char*>(nullptr));
            _exit(127);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (const std::string& name : sampleNames()) {
        const std::string dwg = name.substr(0, name.size() - 3) + "DWG";
        const std::string expected = readFile(reference.file(dwg));
        ASSERT_FALSE(expected.empty()) << dwg;
        EXPECT_EQ(readFile(shared.file(dwg)), expected) << dwg;
    }
    EXPECT_FALSE(fileExists(shared.file("quarn.lck")));
    EXPECT_FALSE(fileExists(shared.file("layer.$ac")));
}

TEST(Run, CorpusConvertsEveryFile) {
    const std::string corpus = QUARN_CORPUS;
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    TempDir dir;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(corpus)) {
        const std::string n = e.path().filename().string();
        if (n.size() > 4 && n.substr(n.size() - 4) == ".dxf") names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    std::string expected;
    for (const std::string& n : names) expected += "Processing " + n + " Type: ASCII\n";
    expected += "Complete.                                           \n";
    // The corpus folder is read-only: the DWGs go to a copy.
    for (const std::string& n : names) writeFile(dir.file(n), readFile(corpus + "/" + n));
    const RunResult r = runQuarn(dir.path(), {"*"});
    EXPECT_EQ(withoutSpinner(afterBanner(r.output)), expected);
    for (const std::string& n : names) EXPECT_TRUE(fileExists(dir.file(n.substr(0, n.size() - 3) + "DWG"))) << n;
}

}  // namespace
