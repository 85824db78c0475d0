// The benchmark driver: generates synthetic drawings with gen_dxf, converts
// each with quarn and reads it once with read_pass, and prints per drawing the
// wall and user time, the peak resident memory of the conversion, the input
// rate and the ratio to the single readGroup pass. Then it checks the targets:
//   1. doubling the entities, layers, blocks or styles doubles the time (10%),
//   2. the 100k-entity AC1009 conversion costs at most 4 readGroup passes,
//   3. peak resident memory stays under 16 MB for every release-12 drawing,
//   4. with standard output to a file or a pipe the spinner costs under 5%,
//   5. a modern drawing (AC1015, written as modern CAD programs write it) of
//      100k, 200k and 400k entities converts in linear time,
//   6. and under 16 MB, in ASCII and binary.
//
//   run_bench [--quick] [--modern] [--reps n] [--keep] [--dir work-directory]
//
// --quick runs a reduced set (drawings a tenth the size, no check of the
// targets 1, 2 and 5); --modern runs only the modern drawings (targets 5, 6).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string genBin = QUARN_BENCH_GEN;
std::string readBin = QUARN_BENCH_READ;
std::string quarnBin = QUARN_BENCH_QUARN;

enum class Out { DevNull, File, Pipe };

struct Run {
    double wall = 0;     // seconds
    double user = 0;
    double sys = 0;
    long rssKB = 0;      // peak resident set of the child
    int status = -1;
    std::string err;     // what the child wrote to standard error
};

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double seconds(const timeval& tv) { return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6; }

// Runs argv in `dir` with standard output as `out` says (the pipe is drained
// here), standard error into a file that is read back.
Run runChild(const std::vector<std::string>& argv, const fs::path& dir, Out out) {
    Run r;
    const fs::path errFile = dir / "child.err";
    const fs::path outFile = dir / "child.out";
    // A fresh output file each time: truncating the last run's output would
    // count in this run's time.
    if (out == Out::File) {
        std::error_code ec;
        fs::remove(outFile, ec);
    }
    int pipefd[2] = {-1, -1};
    if (out == Out::Pipe && pipe(pipefd) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    const double start = now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        int fd = -1;
        if (out == Out::DevNull) fd = open("/dev/null", O_WRONLY);
        else if (out == Out::File) fd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        else fd = pipefd[1];
        if (fd < 0 || dup2(fd, 1) < 0) _exit(127);
        if (out == Out::Pipe) close(pipefd[0]);
        int efd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (efd < 0 || dup2(efd, 2) < 0) _exit(127);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    if (out == Out::Pipe) {
        close(pipefd[1]);
        static char sink[1 << 16];
        for (;;) {
            const ssize_t n = read(pipefd[0], sink, sizeof sink);
            if (n > 0) continue;
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        close(pipefd[0]);
    }
    int status = 0;
    rusage ru{};
    while (wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
    }
    r.wall = now() - start;
    r.user = seconds(ru.ru_utime);
    r.sys = seconds(ru.ru_stime);
    r.rssKB = ru.ru_maxrss;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (FILE* f = std::fopen(errFile.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) r.err += line;
        std::fclose(f);
    }
    return r;
}

// Best of `reps` runs (least CPU time, which other work on the machine
// disturbs least); the peak memory is the largest seen.
Run best(const std::vector<std::string>& argv, const fs::path& dir, Out out, int reps) {
    Run b;
    long rss = 0;
    for (int i = 0; i < reps; ++i) {
        Run r = runChild(argv, dir, out);
        if (r.status != 0) {
            std::fprintf(stderr, "%s failed (status %d): %s\n", argv[0].c_str(), r.status, r.err.c_str());
            std::exit(1);
        }
        rss = std::max(rss, r.rssKB);
        if (i == 0 || r.user + r.sys < b.user + b.sys) b = r;
    }
    b.rssKB = rss;
    return b;
}

struct Drawing {
    std::string series;   // "N", "N-bin", "L", "B", "S", "older", "M" or "M-bin"
    long param = 0;       // the value the series varies
    long n = 0, l = 0, k = 0, s = 0;  // entities, layers, blocks, styles
    bool binary = false;
    bool modern = false;  // gen_dxf -m: the drawing as a modern CAD program writes it
    std::string version;
    // filled by measure()
    std::string file;
    double mb = 0;
    long groups = 0;
    Run conv;
    Run read;
    std::string failure;  // for a modern drawing: why it did not convert, if it did not
};

Drawing drawing(const char* series, long param, long n, long l, long k, long s, bool binary, const char* version) {
    Drawing d;
    d.series = series;
    d.param = param;
    d.n = n;
    d.l = l;
    d.k = k;
    d.s = s;
    d.binary = binary;
    d.version = version;
    return d;
}

std::string nameOf(const Drawing& d) {
    return (d.modern ? "m" : "") + d.version + (d.binary ? "-bin" : "-asc") + "-n" + std::to_string(d.n) + "-l" + std::to_string(d.l) +
           "-k" + std::to_string(d.k) + "-s" + std::to_string(d.s) + ".dxf";
}

void generate(Drawing& d, const fs::path& dir) {
    d.file = nameOf(d);
    if (!fs::exists(dir / d.file)) {
        std::vector<std::string> argv = {genBin};
        if (d.modern) argv.push_back("-m");
        if (d.binary) argv.push_back("-b");
        for (const std::string& a : {std::string("-v"), d.version, std::string("-n"), std::to_string(d.n),
                                     std::string("-l"), std::to_string(d.l), std::string("-k"),
                                     std::to_string(d.k), std::string("-s"), std::to_string(d.s), d.file})
            argv.push_back(a);
        Run r = runChild(argv, dir, Out::DevNull);
        if (r.status != 0) {
            std::fprintf(stderr, "gen_dxf failed: %s\n", r.err.c_str());
            std::exit(1);
        }
    }
    d.mb = static_cast<double>(fs::file_size(dir / d.file)) / 1e6;
}

// A modern drawing may not convert at all: the converter then says so on
// standard output (its exit status is always 0). One run with the output to
// a file tells, before the timed runs.
std::string conversionFailure(const Drawing& d, const fs::path& dir, const fs::path& dwg) {
    std::error_code ec;
    fs::remove(dwg, ec);
    runChild({quarnBin, d.file}, dir, Out::File);
    std::string said;
    if (FILE* f = std::fopen((dir / "child.out").c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, f)) {
            const std::string l = line;
            size_t at = l.find("QUARN :");
            if (at == std::string::npos) at = l.find("FATAL ERROR");
            if (at != std::string::npos) {
                said = l.substr(at);   // the spinner's characters stand before it
                said.erase(said.find_last_not_of(" \r\n") + 1);
                break;
            }
        }
        std::fclose(f);
    }
    fs::remove(dir / "child.out", ec);
    if (!said.empty()) return said;
    if (!fs::exists(dwg, ec) || fs::file_size(dwg, ec) == 0) return "no DWG written";
    return "";
}

void measure(Drawing& d, const fs::path& dir, int reps) {
    std::string dwg = d.file;
    dwg.replace(dwg.size() - 3, 3, "DWG");
    if (d.modern) d.failure = conversionFailure(d, dir, dir / dwg);
    d.read = best({readBin, d.file}, dir, Out::DevNull, reps);
    d.groups = std::atol(d.read.err.c_str() + (d.read.err.rfind("groups ", 0) == 0 ? 7 : 0));
    d.conv = best({quarnBin, d.file}, dir, Out::DevNull, reps);
    std::error_code ec;
    fs::remove(dir / dwg, ec);
}

double cpu(const Run& r) { return r.user + r.sys; }

void printHeading() {
    std::printf("%-6s %-6s %-4s %8s %6s %6s %6s %8s %6s %7s %7s %7s %7s %6s %6s\n", "series", "param", "flav",
                "entities", "layers", "blocks", "styles", "groups", "MB", "wall s", "user s", "sys s", "peak MB",
                "MB/s", "xread");
}

void printRow(const Drawing& d) {
    std::printf("%-6s %-6ld %-4s %8ld %6ld %6ld %6ld %8ld %6.1f %7.3f %7.3f %7.3f %7.2f %6.1f %6.2f\n",
                d.series.c_str(), d.param, (d.version.substr(4) + (d.binary ? "b" : "a")).c_str(), d.n, d.l, d.k,
                d.s, d.groups, d.mb, d.conv.wall, d.conv.user, d.conv.sys,
                static_cast<double>(d.conv.rssKB) / 1024.0, d.mb / d.conv.wall, cpu(d.conv) / cpu(d.read));
    if (!d.failure.empty()) std::printf("       ^ not converted: %s\n", d.failure.c_str());
}

bool failed = false;

void verdict(bool ok, const char* what) {
    std::printf("  [%s] %s\n", ok ? "PASS" : "FAIL", what);
    if (!ok) failed = true;
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    bool modernOnly = false;
    bool keep = false;
    int reps = 5;
    std::string dirArg;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick") quick = true;
        else if (a == "--modern") modernOnly = true;
        else if (a == "--keep") keep = true;
        else if (a == "--reps" && i + 1 < argc) reps = std::max(1, std::atoi(argv[++i]));
        else if (a == "--dir" && i + 1 < argc) dirArg = argv[++i];
        else {
            std::fprintf(stderr, "usage: run_bench [--quick] [--modern] [--reps n] [--keep] [--dir work-directory]\n");
            return 2;
        }
    }
    fs::path dir;
    if (dirArg.empty()) {
        char templ[] = "/tmp/quarn-bench-XXXXXX";
        if (mkdtemp(templ) == nullptr) {
            std::perror("mkdtemp");
            return 1;
        }
        dir = templ;
    } else {
        dir = dirArg;
        fs::create_directories(dir);
        keep = true;
    }
    dir = fs::absolute(dir);

    // Each series varies one size; the others stay at 100 layers, 50 blocks and
    // 10 styles. In the L, B and S series the drawing has 20 entities per
    // layer, block or style, so that the entities use every one of them.
    // The modern series M holds the entities of N in their modern form, one in
    // twenty of a type release 12 lacks, and one anonymous block per dimension.
    const long scale = quick ? 10 : 1;
    std::vector<Drawing> drawings;
    if (!modernOnly) {
        for (long n : {100000L, 200000L, 400000L})
            drawings.push_back(drawing("N", n / scale, n / scale, 100, 50, 10, false, "AC1009"));
        for (long n : {100000L, 200000L, 400000L})
            drawings.push_back(drawing("N-bin", n / scale, n / scale, 100, 50, 10, true, "AC1009"));
        drawings.push_back(drawing("older", 100000 / scale, 100000 / scale, 100, 50, 10, false, "AC1004"));
        drawings.push_back(drawing("older", 100000 / scale, 100000 / scale, 100, 50, 10, true, "AC1006"));
        for (const char* series : {"L", "B", "S"}) {
            for (long p : {1000L, 2000L, 4000L, 20000L}) {
                p /= scale;
                Drawing d = drawing(series, p, 20 * p, 100, 50, 10, false, "AC1009");
                if (series[0] == 'L') d.l = p;
                else if (series[0] == 'B') d.k = p;
                else d.s = p;
                drawings.push_back(d);
            }
        }
    }
    const size_t firstModern = drawings.size();
    for (long n : {100000L, 200000L, 400000L})
        drawings.push_back(drawing("M", n / scale, n / scale, 100, 50, 10, false, "AC1015"));
    drawings.push_back(drawing("M-bin", 100000 / scale, 100000 / scale, 100, 50, 10, true, "AC1015"));
    for (size_t i = firstModern; i < drawings.size(); ++i) drawings[i].modern = true;

    std::printf("quarn benchmark: %s, best of %d runs, standard output to /dev/null\n", dir.c_str(), reps);
    std::printf("xread = conversion time / one readGroup pass over the same file (user + sys time);\n"
                "flav: version and a (ASCII) or b (binary); series M: modern drawings (gen_dxf -m)\n\n");
    printHeading();
    for (Drawing& d : drawings) {
        generate(d, dir);
        measure(d, dir, reps);
        printRow(d);
        std::fflush(stdout);
    }

    std::printf("\nScaling (cpu = user + sys time ratio of consecutive sizes / size ratio; 1.00 is linear):\n");
    bool scalingOK = true;
    bool modernScalingOK = true;
    for (size_t i = 1; i < drawings.size(); ++i) {
        const Drawing& a = drawings[i - 1];
        const Drawing& b = drawings[i];
        if (a.series != b.series || a.series == "older") continue;
        const double sizeRatio = static_cast<double>(b.param) / static_cast<double>(a.param);
        const double timeRatio = cpu(b.conv) / cpu(a.conv);
        const double wallRatio = b.conv.wall / a.conv.wall;
        const double norm = timeRatio / sizeRatio;
        std::printf("  %-6s %6ld -> %6ld: size x%.2f, cpu time x%.3f (wall x%.3f), normalised %.3f\n",
                    a.series.c_str(), a.param, b.param, sizeRatio, timeRatio, wallRatio, norm);
        if (norm < 0.9 || norm > 1.1) (a.modern ? modernScalingOK : scalingOK) = false;
    }

    std::error_code ec;
    char what[512];
    bool spinnerOK = true;
    long maxRss = 0;
    const Drawing& base = drawings[0];
    if (!modernOnly) {
        // The spinner: the conversion of the 100k drawing with standard output to
        // /dev/null, a file and a pipe. The spinner is all the conversion writes
        // there beyond a few lines, so the extra time over /dev/null is what
        // writing it costs. The spinner alone (as many turns as the conversion
        // makes, one per group read) shows its whole cost, putting the characters
        // into the stdio buffer included.
        std::printf("\nConsole output (%s):\n", base.file.c_str());
        const Run asNull = best({quarnBin, base.file}, dir, Out::DevNull, reps);
        const Run asFile = best({quarnBin, base.file}, dir, Out::File, reps);
        const Run asPipe = best({quarnBin, base.file}, dir, Out::Pipe, reps);
        const long outBytes = static_cast<long>(fs::file_size(dir / "child.out"));
        const long turns = outBytes / 2;   // two bytes per turn
        const Run spinNull = best({readBin, "--spin", std::to_string(turns)}, dir, Out::DevNull, reps);
        const Run spinFile = best({readBin, "--spin", std::to_string(turns)}, dir, Out::File, reps);
        const Run spinPipe = best({readBin, "--spin", std::to_string(turns)}, dir, Out::Pipe, reps);
        // The cost of starting the program, taken off the spinner's times.
        const Run spinNone = best({readBin, "--spin", "0"}, dir, Out::DevNull, reps);
        std::printf("  console output %ld bytes (~%ld spinner turns)\n", outBytes, turns);
        std::printf("  %-10s %10s %14s %14s %14s\n", "stdout", "cpu s", "write cost", "spinner alone",
                    "alone/convert");
        struct Row {
            const char* name;
            const Run* conv;
            const Run* spin;
        } rows[] = {{"/dev/null", &asNull, &spinNull}, {"file", &asFile, &spinFile}, {"pipe", &asPipe, &spinPipe}};
        for (const Row& r : rows) {
            const double writeCost = cpu(*r.conv) / cpu(asNull) - 1;
            const double alone = std::max(0.0, cpu(*r.spin) - cpu(spinNone));
            std::printf("  %-10s %10.3f %+13.1f%% %13.4fs %13.1f%%\n", r.name, cpu(*r.conv), 100 * writeCost, alone,
                        100 * alone / cpu(*r.conv));
            if (r.conv != &asNull && writeCost >= 0.05) spinnerOK = false;
        }
        std::printf("  write cost = conversion time over the same with standard output to /dev/null;\n"
                    "  spinner alone = the same number of turns without the conversion (user + sys time)\n");
        fs::remove(dir / "child.out", ec);
        for (size_t i = 0; i < firstModern; ++i) maxRss = std::max(maxRss, drawings[i].conv.rssKB);
        maxRss = std::max({maxRss, asFile.rssKB, asPipe.rssKB});
    }

    std::printf("\nTargets:\n");
    if (!modernOnly) {
        if (!quick) verdict(scalingOK, "1. doubling N, L, B or S doubles the time within 10%");
        const double ratio100k = cpu(base.conv) / cpu(base.read);
        std::snprintf(what, sizeof what, "2. 100k-entity AC1009 conversion = %.2f readGroup passes (at most 4)",
                      ratio100k);
        if (!quick) verdict(ratio100k <= 4.0, what);
        std::snprintf(what, sizeof what, "3. peak resident memory %.2f MB for every release-12 drawing (under 16 MB)",
                      static_cast<double>(maxRss) / 1024.0);
        verdict(maxRss < 16 * 1024, what);
        verdict(spinnerOK, "4. writing the spinner to a file or a pipe costs under 5% of the conversion");
    }
    // A modern drawing that does not convert fails both of its targets: the
    // times and the memory of a conversion that stopped early say nothing.
    std::string modernFailure;
    long modernRss = 0;
    for (size_t i = firstModern; i < drawings.size(); ++i) {
        if (modernFailure.empty() && !drawings[i].failure.empty())
            modernFailure = drawings[i].file + ": " + drawings[i].failure;
        modernRss = std::max(modernRss, drawings[i].conv.rssKB);
    }
    const std::string because = modernFailure.empty() ? "" : " -- not converted, " + modernFailure;
    const Drawing& m100k = drawings[firstModern];
    std::snprintf(what, sizeof what, "5. modern %ldk-entity AC1015 drawing: doubling N doubles the time within 10%%%s",
                  m100k.n / 1000, because.c_str());
    if (!quick) verdict(modernScalingOK && modernFailure.empty(), what);
    std::snprintf(what, sizeof what, "6. modern drawings, ASCII and binary: peak resident memory %.2f MB (under 16 MB)%s",
                  static_cast<double>(modernRss) / 1024.0, because.c_str());
    verdict(modernRss < 16 * 1024 && modernFailure.empty(), what);

    if (!keep) fs::remove_all(dir, ec);
    return failed ? 1 : 0;
}
