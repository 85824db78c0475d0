// Running the built quarn program, and temporary working directories, for tests.
#pragma once

#include <string>
#include <vector>

namespace quarntest {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

private:
    std::string path_;
};

// Makes a TempDir the current directory for its lifetime (for tests that
// create the name index files in-process); the old one comes back after.
class InTempDir {
public:
    InTempDir();
    ~InTempDir();
    InTempDir(const InTempDir&) = delete;
    InTempDir& operator=(const InTempDir&) = delete;
    const TempDir& dir() const { return dir_; }
    const std::string& path() const { return dir_.path(); }

private:
    TempDir dir_;
    std::string old_;
};

// Sends what the process writes to standard output into a file until text()
// is called (or the object goes away); text() returns what was written.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;
    std::string text();

private:
    void restore();
    TempDir dir_;
    std::string path_;
    int saved_ = -1;
};

struct RunResult {
    int status = -1;          // exit status, or -1 when it did not exit normally
    std::string output;       // everything written to standard output
    std::string errors;       // everything written to standard error
};

// Runs QUARN_BIN with `args` in directory `dir` and waits for it.
RunResult runQuarn(const std::string& dir, const std::vector<std::string>& args);

// Standard output of a run with the banner taken off the front (empty when
// the output does not start with the banner).
std::string afterBanner(const std::string& output);
// The banner exactly as the program prints it.
std::string bannerText();
// Drops the progress spinner's "c\r" pairs from a run's output.
std::string withoutSpinner(const std::string& output);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);

}  // namespace quarntest
