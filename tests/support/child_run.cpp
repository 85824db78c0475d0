#include "child_run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quarntest {

Child startQuarn(const std::string& dir, const std::vector<std::string>& args, long fileSizeLimit, int pipeSize) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
#ifdef F_SETPIPE_SZ
    if (pipeSize > 0) fcntl(out[1], F_SETPIPE_SZ, pipeSize);
#endif
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        if (chdir(dir.c_str()) != 0) _exit(126);
        if (fileSizeLimit >= 0) {
            signal(SIGXFSZ, SIG_IGN);
            rlimit rl{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
            if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(125);
        }
        std::vector<std::string> copies(args);
        std::string program = QUARN_BIN;
        std::vector<char*> argv{program.data()};
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    return Child{pid, out[0]};
}

ChildResult finishQuarn(Child& child, int seconds) {
    ChildResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (child.output >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                              std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(child.pid, SIGKILL);
            result.timedOut = true;
            close(child.output);
            child.output = -1;
            break;
        }
        pollfd fd{child.output, POLLIN, 0};
        const int r = poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (r < 0 && errno != EINTR) break;
        if (r <= 0) continue;
        char buf[65536];
        const ssize_t n = read(child.output, buf, sizeof buf);
        if (n > 0) {
            result.output.append(buf, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            close(child.output);
            child.output = -1;
        }
    }
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    child.pid = -1;
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

ChildResult runQuarnLimited(const std::string& dir, const std::vector<std::string>& args, long fileSizeLimit,
                            int seconds) {
    Child child = startQuarn(dir, args, fileSizeLimit);
    return finishQuarn(child, seconds);
}

long fileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

std::vector<std::string> directoryNames(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace quarntest
