// Runs that share a directory: several at once in one directory (as a
// parallel make starts them) wait for each other and each DWG comes out as
// if converted alone; symbolic links planted under the names of the index
// files, the lock file and the DWG's temporary file make no run write
// through them; a FIFO or a device named as a shape file neither blocks the
// run nor feeds it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "child_run.h"
#include "drawing_builder.h"
#include "run_quarn.h"

using namespace quarntest;

namespace {

const std::string complete = "Complete." + std::string(43, ' ') + "\n";

// A drawing whose layers, linetypes, blocks and styles are all numbered
// through the index files, in an order of its own (`seed`), so that runs
// that mixed up each other's indexes would give different DWGs.
std::string numberedDrawing(int seed, int lines) {
    Groups tables = {{0, "TABLE"}, {2, "LAYER"}, {70, "20"}};
    for (int i = 0; i < 20; ++i) {
        std::string layer = "LAYER";
        layer += std::to_string((i * 7 + seed) % 20);
        tables.insert(tables.end(), {{0, "LAYER"}, {2, layer}, {70, "0"}, {62, std::to_string(i + 1)},
                                     {6, "CONTINUOUS"}});
    }
    tables.push_back({0, "ENDTAB"});
    Groups blocks, entities;
    for (int b = 0; b < 5; ++b) {
        std::string name = "BLK";
        name += std::to_string((b + seed) % 5);
        blocks.insert(blocks.end(), {{0, "BLOCK"}, {8, "0"}, {2, name}, {70, "0"}, {10, "0"}, {20, "0"},
                                     {30, "0"}, {0, "CIRCLE"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1"},
                                     {0, "ENDBLK"}, {8, "0"}});
        entities.insert(entities.end(), {{0, "INSERT"}, {8, "0"}, {2, name}, {10, "1"}, {20, "2"}});
    }
    for (int i = 0; i < lines; ++i) {
        std::string layer = "NEW";
        layer += std::to_string((i * 13 + seed) % 60);
        entities.insert(entities.end(), {{0, "LINE"}, {8, layer}, {10, std::to_string(i)}, {20, "0"},
                                         {11, "1"}, {21, std::to_string(seed)}});
    }
    return asciiDXF(drawing("AC1009", {}, tables, blocks, entities));
}

// "<prefix><i><suffix>"
std::string numbered(const char* prefix, int i, const char* suffix) {
    char text[64];
    std::snprintf(text, sizeof text, "%s%d%s", prefix, i, suffix);
    return text;
}

std::string referenceDWG(const std::string& dxf) {
    TempDir dir;
    writeFile(dir.file("REF.dxf"), dxf);
    runQuarn(dir.path(), {"REF.dxf"});
    return readFile(dir.file("REF.DWG"));
}

// ---- several runs at once in one directory ------------------------------

TEST(SharedDirectory, RunsStartedTogetherInOneDirectoryEachGiveTheirOwnDwg) {
    constexpr int files = 6;
    TempDir dir;
    std::vector<std::string> dxf(files), expected(files);
    for (int i = 0; i < files; ++i) {
        dxf[i] = numberedDrawing(i, 3000);
        expected[i] = referenceDWG(dxf[i]);
        writeFile(dir.file(numbered("D", i, ".dxf")), dxf[i]);
    }
    // One run per file, and two runs of the whole directory besides; each
    // run's output is read at once, so that no run stalls on it.
    std::vector<Child> children;
    for (int i = 0; i < files; ++i) children.push_back(startQuarn(dir.path(), {numbered("D", i, ".dxf")}));
    children.push_back(startQuarn(dir.path(), {"*.dxf"}));
    children.push_back(startQuarn(dir.path(), {"*.dxf"}));
    std::vector<ChildResult> results(children.size());
    std::vector<std::thread> readers;
    for (size_t c = 0; c < children.size(); ++c)
        readers.emplace_back([&, c] { results[c] = finishQuarn(children[c]); });
    for (std::thread& t : readers) t.join();
    for (size_t c = 0; c < children.size(); ++c) {
        const ChildResult& r = results[c];
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 0);
        const std::string out = withoutSpinner(afterBanner(r.output));
        std::string want;
        for (int i = 0; i < files; ++i)
            if (c >= files || static_cast<int>(c) == i)
                want += numbered("Processing D", i, ".dxf Type: ASCII\n");
        EXPECT_EQ(out, want + complete) << "run " << c;
    }
    for (int i = 0; i < files; ++i)
        EXPECT_EQ(readFile(dir.file(numbered("D", i, ".DWG"))), expected[i]) << "D" << i << ".DWG";
    std::vector<std::string> left = directoryNames(dir.path());
    EXPECT_EQ(left.size(), static_cast<size_t>(2 * files)) << "temporary files left behind";
}

// A run that holds its directory (stalled on its output, which nobody reads
// yet) keeps a second run in that directory waiting, while a run in another
// directory goes through.
TEST(SharedDirectory, SecondRunWaitsForTheFirstButOtherDirectoriesDoNot) {
    TempDir one, other;
    writeFile(one.file("BIG.dxf"), numberedDrawing(1, 40000));
    writeFile(one.file("SMALL.dxf"), numberedDrawing(2, 10));
    writeFile(other.file("SMALL.dxf"), numberedDrawing(2, 10));
    Child first = startQuarn(one.path(), {"BIG.dxf"}, -1, 4096);
    // The first run holds the directory once its DWG has been created; it
    // cannot finish, its 240,000 groups spin far more than the pipe holds.
    for (int i = 0; i < 2000 && !fileExists(one.file("BIG.DWG.$tmp")); ++i) usleep(10000);
    ASSERT_TRUE(fileExists(one.file("BIG.DWG.$tmp")));
    Child second = startQuarn(one.path(), {"SMALL.dxf"});

    const RunResult elsewhere = runQuarn(other.path(), {"SMALL.dxf"});
    EXPECT_EQ(withoutSpinner(afterBanner(elsewhere.output)), "Processing SMALL.dxf Type: ASCII\n" + complete);
    usleep(300000);
    int status = 0;
    EXPECT_EQ(waitpid(second.pid, &status, WNOHANG), 0) << "the second run did not wait";
    EXPECT_FALSE(fileExists(one.file("SMALL.DWG")));

    const ChildResult a = finishQuarn(first);
    const ChildResult b = finishQuarn(second);
    ASSERT_FALSE(a.timedOut || b.timedOut);
    EXPECT_EQ(withoutSpinner(afterBanner(b.output)), "Processing SMALL.dxf Type: ASCII\n" + complete);
    EXPECT_EQ(readFile(one.file("SMALL.DWG")), readFile(other.file("SMALL.DWG")));
    EXPECT_EQ(readFile(one.file("BIG.DWG")), referenceDWG(numberedDrawing(1, 40000)));
}

// ---- planted symbolic links ---------------------------------------------

TEST(SharedDirectory, LinksPlantedUnderTemporaryNamesAreNotFollowed) {
    TempDir dir;
    const std::string victim = "must stay as it is";
    writeFile(dir.file("victim"), victim);
    const std::string dxf = numberedDrawing(3, 50);
    writeFile(dir.file("A.dxf"), dxf);
    const std::vector<std::string> names = {
        "ltype.$ac",    "layer.$ac",    "appid.$ac",  "shape.$ac",    "viewport.$ac",
        "view.$ac",     "ucs.$ac",      "dimstyle.$ac", "blocks.$ac", "blockflg.$ac",
        "shapetbl.$ac", "vportstk.$ac", "A.DWG.$tmp", "quarn.lck",
    };
    // Links to the victim, and links to a name that does not exist yet
    // (which a create that follows links would make).
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string target = i % 2 == 0 ? dir.file("victim") : dir.file("made-" + names[i]);
        ASSERT_EQ(symlink(target.c_str(), dir.file(names[i]).c_str()), 0) << names[i];
    }
    const RunResult r = runQuarn(dir.path(), {"A.dxf"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(withoutSpinner(afterBanner(r.output)), "Processing A.dxf Type: ASCII\n" + complete);
    EXPECT_EQ(readFile(dir.file("victim")), victim);
    EXPECT_EQ(readFile(dir.file("A.DWG")), referenceDWG(dxf));
    // Only the link under the lock's name is still there: the run could not
    // use it as its lock, went on without one and left it alone.
    EXPECT_EQ(directoryNames(dir.path()), (std::vector<std::string>{"A.DWG", "A.dxf", "quarn.lck", "victim"}));
    EXPECT_EQ(std::filesystem::read_symlink(dir.file("quarn.lck")).string(), dir.file("made-quarn.lck"));
}

// ---- a FIFO or a device named as a shape file ---------------------------

TEST(SharedDirectory, FifoAndDeviceNamedAsShapeFilesDoNotHangOrFeedTheRun) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("FIFO.SHX").c_str(), 0644), 0);
    auto styles = [](const std::string& fifo, const std::string& device) {
        Groups t = {{0, "TABLE"}, {2, "STYLE"}, {70, "2"}};
        for (const std::string& font : {fifo, device})
            t.insert(t.end(), {{0, "STYLE"}, {2, ""}, {70, "1"}, {40, "0"}, {41, "1"}, {50, "0"}, {71, "0"},
                               {42, "0.2"}, {3, font}, {4, ""}});
        t.push_back({0, "ENDTAB"});
        return asciiDXF(drawing("AC1009", {}, t, {},
                                {{0, "SHAPE"}, {8, "0"}, {10, "1"}, {20, "1"}, {40, "1"}, {2, "ANY"}}));
    };
    writeFile(dir.file("A.dxf"), styles("FIFO.SHX", "/dev/zero"));
    writeFile(dir.file("B.dxf"), asciiDXF(drawing("AC1009")));
    const ChildResult r = runQuarnLimited(dir.path(), {"*.dxf"}, -1, 30);
    ASSERT_FALSE(r.timedOut) << "the run hung on the FIFO";
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(withoutSpinner(afterBanner(r.output)),
              "Processing A.dxf Type: ASCII\nProcessing B.dxf Type: ASCII\n" + complete);
    // The FIFO counts as a shape file that cannot be read: the same DWG as
    // where no file of that name exists.
    EXPECT_EQ(readFile(dir.file("A.DWG")), referenceDWG(styles("FIFO.SHX", "/dev/zero")));
    EXPECT_EQ(readFile(dir.file("B.DWG")), referenceDWG(asciiDXF(drawing("AC1009"))));
}

}  // namespace
