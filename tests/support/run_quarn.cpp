/*
 * Gives tests a place to work and a way to watch output. Temporary directories and the capture of
 * this process's standard output are tied to object lifetimes, so leaving a scope undoes them. The
 * program itself runs as a child whose two output streams are collected through pipes, and the
 * text helpers then strip banner and spinner from what it printed.
 */
#include "run_quarn.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quarntest {

// An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the X's in place, hence the
// writable, zero-terminated copy.
TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/quarn-test-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // Entries a test made read-only still go: the directory itself is ours.
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

InTempDir::InTempDir() {
    old_ = std::filesystem::current_path().string();
    std::filesystem::current_path(dir_.path());
}

// Moves out first; dir_ is destroyed after this body and deletes the directory then. The error
// code keeps the destructor from throwing.
InTempDir::~InTempDir() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
}

StdoutCapture::StdoutCapture() : path_(dir_.file("stdout")) {
    // Text buffered so far belongs to the old output and must leave before the descriptor is
    // switched.
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (saved_ < 0 || fd < 0) throw std::runtime_error("cannot capture standard output");
    dup2(fd, STDOUT_FILENO);
    close(fd);
}

StdoutCapture::~StdoutCapture() { restore(); }

// Ends the capture, so later prints reach the real output; a second call reads the same file
// again.
std::string StdoutCapture::text() {
    restore();
    return readFile(path_);
}

// saved_ at -1 marks the capture as over, which lets text() and the destructor both call this. The
// flush comes before dup2 so that buffered text still lands in the file.
void StdoutCapture::restore() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
}

// The status is the program's exit code, or -1 if a signal ended it. The child reports 126 when it
// cannot enter dir and 127 when execv fails.
RunResult runQuarn(const std::string& dir, const std::vector<std::string>& args) {
    RunResult result;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        close(err[0]);
        close(err[1]);
        if (chdir(dir.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        std::string program = QUARN_BIN;
        argv.push_back(program.data());
        // argv points into these copies, so they have to live until execv.
        std::vector<std::string> copies(args);
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Unlike exit, this does not flush stdio buffers inherited from the parent, which would
        // print their text twice.
        _exit(127);
    }
    // While the parent held a write end open, read would not report end of file and the loop below
    // would not finish.
    close(out[1]);
    close(err[1]);
    // Both pipes are drained together: reading one to its end first could block forever once the
    // child fills the other.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.output, &result.errors};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[65536];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                // poll ignores negative descriptors, so the finished pipe drops out while the
                // other goes on.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Each row is 48 columns between its borders; the title row is 12 + 9 + 27.
std::string bannerText() {
    std::string frame;
    for (int i = 0; i < 48; ++i) frame += "\u2550";
    return "\u2554" + frame + "\u2557\n"
           "\u2551" + std::string(12, ' ') + "Q U A R N" + std::string(27, ' ') + "\u2551\n"
           "\u2551  ASCII/BINARY DXF ---> DWG : Release 1.04(DOS) \u2551\n"
           "\u2551" + std::string(48, ' ') + "\u2551\n"
           "\u255a" + frame + "\u255d\n\n";
}

// Returns an empty string both when the banner is missing and when nothing follows it.
std::string afterBanner(const std::string& output) {
    const std::string banner = bannerText();
    if (output.compare(0, banner.size(), banner) != 0) return std::string();
    return output.substr(banner.size());
}

// Drops a spinner mark only together with the carriage return behind it: "a|\r/\rb" becomes "ab",
// while the dash in "a-b" stays.
std::string withoutSpinner(const std::string& output) {
    std::string s;
    s.reserve(output.size());
    for (size_t i = 0; i < output.size(); ++i) {
        const char c = output[i];
        if ((c == '|' || c == '/' || c == '-' || c == '\\') && i + 1 < output.size() && output[i + 1] == '\r') {
            ++i;
            continue;
        }
        s += c;
    }
    return s;
}

// A file that cannot be opened reads as empty.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// lstat does not follow links, so a dangling symbolic link counts as existing.
bool fileExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

}  // namespace quarntest
