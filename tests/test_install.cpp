// Installing the program: `cmake --install` into a temporary prefix gives
// bin/quarn and share/man/man1/quarn.1; the manual page renders without a
// warning and documents every message; the Debian package holds the same
// program and page. Tools that a machine may lack (groff, mandoc, man,
// dpkg-deb) skip their test with the reason.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "converter.h"
#include "run_quarn.h"

using quarntest::TempDir;
using quarntest::fileExists;
using quarntest::readFile;

namespace {

struct Ran {
    int status = -1;   // exit status, -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs `argv` (argv[0] looked up in PATH) with its output in files of a
// temporary directory; `env` entries ("NAME=value") are added to its environment.
Ran runCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
    TempDir io;
    const std::string outPath = io.file("out"), errPath = io.file("err");
    const pid_t pid = fork();
    if (pid < 0) return {};
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int none = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || none < 0) _exit(126);
        dup2(none, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    Ran r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    return r;
}

// The program `name` in PATH, or "" when there is none.
std::string findTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        const size_t colon = dirs.find(':', start);
        const std::string dir = dirs.substr(start, colon - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string::npos) return "";
        start = colon + 1;
    }
}

bool isExecutableFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR) != 0;
}

// Runs of blanks and line ends become one blank.
std::string squeezed(const std::string& s) {
    std::string r;
    for (char c : s) {
        const bool blank = c == ' ' || c == '\n' || c == '\t';
        if (blank && (r.empty() || r.back() == ' ')) continue;
        r += blank ? ' ' : c;
    }
    return r;
}

// One installation per test program run, into a prefix of its own.
class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        prefix_ = new TempDir;
        install_ = new Ran(runCommand({QUARN_CMAKE, "--install", QUARN_BUILD_DIR, "--prefix", prefix_->path()}));
    }
    static void TearDownTestSuite() {
        delete install_;
        delete prefix_;
        install_ = nullptr;
        prefix_ = nullptr;
    }
    void SetUp() override { ASSERT_EQ(install_->status, 0) << install_->out << install_->err; }

    static std::string program() { return prefix_->file("bin/quarn"); }
    static std::string manPage() { return prefix_->file("share/man/man1/quarn.1"); }
    // The page rendered as plain text on wide lines, so that no message is broken.
    static Ran rendered() {
        return runCommand({"groff", "-man", "-Tascii", "-P-cbu", "-rLL=300n", "-rcR=1", manPage()});
    }

    static TempDir* prefix_;
    static Ran* install_;
};
TempDir* Installed::prefix_ = nullptr;
Ran* Installed::install_ = nullptr;

TEST_F(Installed, ProgramAndManPageAreInThePrefix) {
    ASSERT_TRUE(isExecutableFile(program())) << program();
    ASSERT_TRUE(fileExists(manPage())) << manPage();
    EXPECT_EQ(readFile(manPage()), readFile(std::string(QUARN_BUILD_DIR) + "/quarn.1"));
    // The page carries the program's release number.
    EXPECT_EQ(readFile(manPage()).rfind(".TH QUARN 1 ", 0), 0u);
    EXPECT_NE(readFile(manPage()).find("\"quarn " QUARN_VERSION "\""), std::string::npos);
    // The installed program is the one built.
    EXPECT_EQ(readFile(program()), readFile(QUARN_BIN));
    const Ran version = runCommand({program(), "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "quarn " QUARN_VERSION "\n");
}

TEST_F(Installed, ManPageHasNoGroffWarnings) {
    if (findTool("groff").empty()) GTEST_SKIP() << "groff is not installed";
    const Ran r = runCommand({"groff", "-ww", "-z", "-man", manPage()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST_F(Installed, ManPageHasNoMandocLintMessages) {
    if (findTool("mandoc").empty()) GTEST_SKIP() << "mandoc is not installed";
    const Ran r = runCommand({"mandoc", "-T", "lint", manPage()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out + r.err, "");
}

TEST_F(Installed, ManRendersThePageWithoutWarnings) {
    if (findTool("man").empty()) GTEST_SKIP() << "man is not installed";
    if (findTool("groff").empty()) GTEST_SKIP() << "groff is not installed (man renders with it)";
    if (runCommand({"man", "--help"}).out.find("--warnings") == std::string::npos)
        GTEST_SKIP() << "this man has no --warnings option";
    const Ran r = runCommand({"man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", manPage()},
                             {"LC_ALL=C.UTF-8", "MANROFFSEQ=", "MANWIDTH=80"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(r.out.empty());
}

TEST_F(Installed, ManPageNamesEverySectionAndFile) {
    if (findTool("groff").empty()) GTEST_SKIP() << "groff is not installed";
    const Ran r = rendered();
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string page = squeezed(r.out);
    for (const char* text :
         {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILE SPECIFICATION", "EXIT STATUS", "FILES", "EXAMPLES",
          "DIAGNOSTICS", "quarn filespec", "--help", "--version", "AC1002", "AC1003", "AC1004", "AC1006",
          "AC1009", "$ACADVER", "quarn.lck", "waits", "*.$ac", "layer.$ac", "vportstk.$ac", "sorted order",
          "dot-files", "Every matching file was converted", "no file matched", "Wrong arguments"})
        EXPECT_NE(page.find(text), std::string::npos) << text;
}

// Every message the program prints has its entry: the result messages (all
// codes that have one), the fixed warnings and the other lines. Warnings
// with a name or a count in them are looked for up to that part.
TEST_F(Installed, ManPageListsEveryMessage) {
    if (findTool("groff").empty()) GTEST_SKIP() << "groff is not installed";
    const Ran r = rendered();
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string page = squeezed(r.out);
    int results = 0;
    for (int code = -200; code <= 0; ++code) {
        const char* message = resultMessage(static_cast<int16_t>(code));
        if (message == nullptr) continue;
        ++results;
        EXPECT_NE(page.find(squeezed(message).substr(1, std::string::npos)), std::string::npos) << message;
    }
    EXPECT_GE(results, 21);
    for (const char* text : {
             "QUARN : UNKNOWN ERROR CODE returned :",
             "QUARN Warning : Unsupport group code ",
             "QUARN Warning : Entity ",
             " has no AC1002 record, left out",
             " too large for its record, left out",
             "QUARN Warning : Extended data too long in entity ",
             " entities of type ",
             " have no release-12 form, left out",
             "QUARN Warning : BLOCK table full, entities of later types drawn in place",
             "QUARN Warning : VERTEX without a POLYLINE before it, left out",
             "QUARN Warning : ATTRIB without an INSERT with attributes before it, left out",
             "QUARN Warning : SEQEND without a POLYLINE or INSERT before it, left out",
             "QUARN Warning : POLYLINE or INSERT without SEQEND, SEQEND added",
             "QUARN Warning : Block definition without ENDBLK, ENDBLK added",
             "QUARN Warning : ENDBLK without a BLOCK before it, left out",
             "QUARN Warning : Entity outside a block definition, left out",
             "QUARN Warning : Block definition without a name or with the name of an earlier one, left out",
             "QUARN Warning : INSERT or DIMENSION without a block name, left out",
             "FATAL ERROR : Unknown group code ",
             "FATAL ERROR : Unknown XDATA group code ",
             " in readGroup()",
             "Usage QUARN <DXF File(s)>",
             "No drawing DXF file(s) found.",
             "Complete.",
         })
        EXPECT_NE(page.find(text), std::string::npos) << text;
}

// A message added to the program without its entry in the page is caught
// here: every message text in the converter's sources, up to its first
// varying part, is in the page.
TEST_F(Installed, ManPageHasEveryMessageOfTheSources) {
    if (findTool("groff").empty()) GTEST_SKIP() << "groff is not installed";
    const Ran r = rendered();
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string page = squeezed(r.out);
    int found = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::string(QUARN_SOURCE_DIR) + "/converter")) {
        const std::string ext = e.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        const std::string source = readFile(e.path().string());
        for (const std::string marker : {"QUARN Warning : ", "QUARN : ", "FATAL ERROR : "}) {
            for (size_t at = source.find(marker); at != std::string::npos; at = source.find(marker, at + 1)) {
                std::string text = source.substr(at, source.find_first_of("%\"\\\n", at) - at);
                while (!text.empty() && text.back() == ' ') text.pop_back();
                ++found;
                EXPECT_NE(page.find(text), std::string::npos) << e.path().filename().string() << ": " << text;
            }
        }
    }
    EXPECT_GE(found, 30);
}

// The Debian package, made into a directory of its own: its name, its
// control fields and its files, and the program and page it unpacks.
TEST(DebianPackage, HoldsTheProgramAndTheManPage) {
    if (findTool("dpkg-deb").empty()) GTEST_SKIP() << "dpkg-deb is not installed";
    TempDir out;
    const Ran made = runCommand({QUARN_CPACK, "-G", "DEB", "--config", std::string(QUARN_BUILD_DIR) + "/CPackConfig.cmake",
                                 "-B", out.path()});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    std::string deb;
    for (const auto& e : std::filesystem::directory_iterator(out.path()))
        if (e.path().extension() == ".deb") {
            EXPECT_EQ(deb, "") << "more than one package";
            deb = e.path().string();
        }
    ASSERT_NE(deb, "") << made.out;
    const std::string name = std::filesystem::path(deb).filename().string();
    EXPECT_EQ(name.rfind("quarn_" QUARN_VERSION "_", 0), 0u) << name;
    if (!findTool("dpkg").empty()) {
        std::string arch = runCommand({"dpkg", "--print-architecture"}).out;
        while (!arch.empty() && arch.back() == '\n') arch.pop_back();
        EXPECT_EQ(name, "quarn_" QUARN_VERSION "_" + arch + ".deb");
    }

    const Ran fields = runCommand({"dpkg-deb", "-f", deb, "Package", "Version", "Maintainer", "Section"});
    ASSERT_EQ(fields.status, 0) << fields.err;
    EXPECT_EQ(fields.out, "Package: quarn\nVersion: " QUARN_VERSION "\nMaintainer: QUARN developers\nSection: graphics\n");
    const Ran depends = runCommand({"dpkg-deb", "-f", deb, "Depends"});
    EXPECT_NE(depends.out.find("libc6"), std::string::npos) << depends.out;
    // The C++ runtime is a dependency only when the program does not hold it.
    if (QUARN_STATIC_CXX_RUNTIME)
        EXPECT_EQ(depends.out.find("libstdc++6"), std::string::npos) << depends.out;
    else
        EXPECT_NE(depends.out.find("libstdc++6"), std::string::npos) << depends.out;

    const Ran listing = runCommand({"dpkg-deb", "-c", deb});
    ASSERT_EQ(listing.status, 0) << listing.err;
    EXPECT_NE(listing.out.find(" ./usr/bin/quarn\n"), std::string::npos) << listing.out;
    const bool gzipped = listing.out.find(" ./usr/share/man/man1/quarn.1.gz\n") != std::string::npos;
    EXPECT_TRUE(gzipped || listing.out.find(" ./usr/share/man/man1/quarn.1\n") != std::string::npos) << listing.out;

    // Unpacked: a working program and the page that was built.
    const std::string root = out.file("root");
    const Ran unpacked = runCommand({"dpkg-deb", "-x", deb, root});
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    const Ran version = runCommand({root + "/usr/bin/quarn", "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "quarn " QUARN_VERSION "\n");
    const std::string page = root + "/usr/share/man/man1/quarn.1";
    if (gzipped) {
        if (findTool("gzip").empty()) GTEST_SKIP() << "gzip is not installed to read the packed page";
        const Ran unzipped = runCommand({"gzip", "-d", page + ".gz"});
        ASSERT_EQ(unzipped.status, 0) << unzipped.err;
    }
    EXPECT_EQ(readFile(page), readFile(std::string(QUARN_BUILD_DIR) + "/quarn.1"));
}

}  // namespace
