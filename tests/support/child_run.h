// Starting the built quarn program as a child that a test can limit, stall
// and kill: a file size limit (with SIGXFSZ ignored, so that writes fail with
// EFBIG instead of ending the process), standard output into a pipe that the
// test reads when it chooses, and a deadline after which the child is killed.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "run_quarn.h"

namespace quarntest {

struct Child {
    pid_t pid = -1;
    int output = -1;   // read end of the child's standard output (and error)
};

// Starts QUARN_BIN with `args` in `dir`. `fileSizeLimit` >= 0 sets RLIMIT_FSIZE
// in the child. `pipeSize` > 0 shrinks the output pipe to that many bytes, so
// that a child which nobody reads stalls early.
Child startQuarn(const std::string& dir, const std::vector<std::string>& args, long fileSizeLimit = -1,
                 int pipeSize = 0);
// Reads the child's output to its end and waits for it; a child still running
// after `seconds` is killed (status -1, timedOut set).
struct ChildResult {
    int status = -1;        // exit status, -1 when it did not exit normally
    int signal = 0;         // the signal that ended it, if one did
    bool timedOut = false;
    std::string output;
};
ChildResult finishQuarn(Child& child, int seconds = 120);
// startQuarn and finishQuarn in one.
ChildResult runQuarnLimited(const std::string& dir, const std::vector<std::string>& args, long fileSizeLimit,
                            int seconds = 120);

// Size of a file, -1 when it does not exist.
long fileSize(const std::string& path);
// The names in a directory, sorted.
std::vector<std::string> directoryNames(const std::string& dir);

}  // namespace quarntest
