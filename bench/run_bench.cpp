// The benchmark driver: generates synthetic drawings with gen_dxf and, per
// series, side by side in each round (best of the rounds): for every drawing
// of the series `wc -l` of the file, one readGroup pass over it (read_pass)
// and its conversion (quarn).
// The machine is shared and noisy, so every figure is given as a ratio to the
// `wc -l` of the same drawing measured in the same rounds; absolute times are
// printed too. Then it checks the targets:
//   1. one readGroup pass over the 100k-entity AC1009 drawing, ASCII and
//      binary, costs at most 3 times `wc -l` of it;
//   2. the conversion of that drawing costs at most 15 times `wc -l`, and
//      the same drawing written as AC1015 ASCII at most 20 times;
//   3. doubling the size of any series (entities, layers, blocks, styles;
//      release 12 and modern) doubles the time within 10 % (the time above
//      what converting a drawing of one entity costs), and peak resident
//      memory stays under 16 MB for every drawing (one with a hatch and a
//      spline of a million vertices included);
//   4. (the DWG and the console output stay byte for byte as they are: that
//      is the output checksum test of the suite, not measured here);
//   5. writing the spinner to a file or a pipe costs under 5 % of the
//      conversion (and, for information, the conversion in readGroup passes,
//      the measure before the ratios to wc -l).
//
//   run_bench [--quick] [--modern] [--series A,B,..] [--reps n] [--keep] [--dir work-directory]
//
// --quick runs a reduced set (drawings a tenth the size, no check of the
// targets that need the full sizes); --modern runs only the modern drawings,
// --series only the series named (for instance N,N-bin,M15).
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
#include <initializer_list>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string genBin = QUARN_BENCH_GEN;
std::string readBin = QUARN_BENCH_READ;
std::string quarnBin = QUARN_BENCH_QUARN;
std::string wcBin;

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

// A run of one program with its standard output as `out` says.
struct Job {
    std::vector<std::string> argv;
    Out out;
};

// Best of `reps` rounds for each job (least CPU time, which other work on the
// machine disturbs least), the jobs run one after the other in every round so
// that they see the same load of the machine; the peak memory is the largest
// seen.
std::vector<Run> bestOfRounds(const std::vector<Job>& jobs, const fs::path& dir, int reps) {
    std::vector<Run> b(jobs.size());
    std::vector<long> rss(jobs.size(), 0);
    for (int i = 0; i < reps; ++i) {
        for (size_t k = 0; k < jobs.size(); ++k) {
            Run r = runChild(jobs[k].argv, dir, jobs[k].out);
            if (r.status != 0) {
                std::fprintf(stderr, "%s failed (status %d): %s\n", jobs[k].argv[0].c_str(), r.status, r.err.c_str());
                std::exit(1);
            }
            rss[k] = std::max(rss[k], r.rssKB);
            if (i == 0 || r.user + r.sys < b[k].user + b[k].sys) b[k] = r;
        }
    }
    for (size_t k = 0; k < jobs.size(); ++k) b[k].rssKB = rss[k];
    return b;
}

struct Drawing {
    std::string series;   // see main: "N", "N-bin", "L", "B", "S", "older", "M15", "M32-bin", "H", ...
    long param = 0;       // the value the series varies
    long n = 0, l = 0, k = 0, s = 0;  // entities, layers, blocks, styles
    long huge = 0;        // gen_dxf -H: vertices of the one large hatch and spline
    bool binary = false;
    bool modern = false;  // gen_dxf -m: the drawing as a modern CAD program writes it
    bool twelveMix = false;  // gen_dxf -m -r: and of the release-12 mix only, no later types
    bool scaled = true;   // part of a scaling series
    std::string version;
    // filled by measure()
    std::string file;
    double mb = 0;
    long groups = 0;
    Run wc;
    Run conv;
    Run read;
    std::string failure;  // for a modern drawing: why it did not convert, if it did not
    bool blockTableFull = false;  // a modern drawing whose anonymous blocks filled the BLOCK table
    double fixed = 0;     // CPU time of converting a drawing of one entity, in the rounds of this one's series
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
    return (d.modern ? "m" : "") + d.version + (d.twelveMix ? "-r12mix" : "") + (d.binary ? "-bin" : "-asc") + "-n" + std::to_string(d.n) + "-l" + std::to_string(d.l) +
           "-k" + std::to_string(d.k) + "-s" + std::to_string(d.s) + (d.huge ? "-H" + std::to_string(d.huge) : "") +
           ".dxf";
}

void generate(Drawing& d, const fs::path& dir) {
    d.file = nameOf(d);
    if (!fs::exists(dir / d.file)) {
        std::vector<std::string> argv = {genBin};
        if (d.modern) argv.push_back("-m");
        if (d.twelveMix) argv.push_back("-r");
        if (d.binary) argv.push_back("-b");
        if (d.huge) {
            argv.push_back("-H");
            argv.push_back(std::to_string(d.huge));
        }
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
// standard output (and exits with status 1). One run with the output to
// a file tells, before the timed runs; it also tells whether the drawing's
// anonymous blocks filled the BLOCK table (32,767 blocks), behind which
// the later types are drawn in place in every reading.
std::string conversionFailure(Drawing& d, const fs::path& dir, const fs::path& dwg) {
    std::error_code ec;
    fs::remove(dwg, ec);
    runChild({quarnBin, d.file}, dir, Out::File);
    std::string said;
    if (FILE* f = std::fopen((dir / "child.out").c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, f)) {
            const std::string l = line;
            if (l.find("BLOCK table full") != std::string::npos) d.blockTableFull = true;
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

double cpu(const Run& r) { return r.user + r.sys; }

// Keeps the run of least CPU time in `b` (the first run counts as the best
// so far) and the largest peak memory of all.
void keepBest(Run& b, const Run& r, bool first) {
    if (r.status != 0) {
        std::fprintf(stderr, "a benchmark child failed (status %d): %s\n", r.status, r.err.c_str());
        std::exit(1);
    }
    const long rss = std::max(first ? 0 : b.rssKB, r.rssKB);
    if (first || cpu(r) < cpu(b)) b = r;
    b.rssKB = rss;
}

// The drawings of one series (its sizes) are measured side by side: in each
// round every size runs `wc -l`, the read pass and the conversion one after
// the other, so that the ratios to `wc -l` and the scaling steps both compare
// times taken under the same load of the machine. The sizes run in turns
// upwards and downwards, so that a load that grows or falls through a round
// does not favour one end of the series. Each round also converts `floor`,
// a drawing of one entity of the series' kind (release 12 or modern): what
// every run costs whatever the drawing (starting the program, the temporary
// files, the DWG's header and tables).
void measureSeries(const std::vector<Drawing*>& series, const Drawing& floor, const fs::path& dir, int reps) {
    // The DWG a conversion writes beside the drawing.
    const auto dwgOf = [&dir](const Drawing& d) { return dir / (d.file.substr(0, d.file.size() - 3) + "DWG"); };
    for (Drawing* d : series)
        if (d->modern) d->failure = conversionFailure(*d, dir, dwgOf(*d));
    Run fixed;
    for (int i = 0; i < reps; ++i) {
        keepBest(fixed, runChild({quarnBin, floor.file}, dir, Out::DevNull), i == 0);
        for (size_t k = 0; k < series.size(); ++k) {
            Drawing& d = *series[i % 2 == 0 ? k : series.size() - 1 - k];
            keepBest(d.wc, runChild({wcBin, "-l", d.file}, dir, Out::DevNull), i == 0);
            keepBest(d.read, runChild({readBin, d.file}, dir, Out::DevNull), i == 0);
            keepBest(d.conv, runChild({quarnBin, d.file}, dir, Out::DevNull), i == 0);
        }
    }
    std::error_code ec;
    for (Drawing* d : series) {
        d->groups = std::atol(d->read.err.c_str() + (d->read.err.rfind("groups ", 0) == 0 ? 7 : 0));
        d->fixed = cpu(fixed);
        fs::remove(dwgOf(*d), ec);
    }
    fs::remove(dwgOf(floor), ec);
}

double perWc(const Run& r, const Drawing& d) { return cpu(r) / std::max(cpu(d.wc), 1e-4); }

void printHeading() {
    std::printf("%-7s %-7s %-4s %7s %6s %6s %6s %8s %6s %7s %7s %7s %7s %7s %7s %7s\n", "series", "param", "flav",
                "entities", "layers", "blocks", "styles", "groups", "MB", "wc ms", "read ms", "conv ms", "peak MB",
                "read/wc", "conv/wc", "xread");
}

void printRow(const Drawing& d) {
    std::printf("%-7s %-7ld %-4s %7ld %6ld %6ld %6ld %8ld %6.1f %7.1f %7.1f %7.1f %7.2f %7.2f %7.2f %7.2f\n",
                d.series.c_str(), d.param, (d.version.substr(4) + (d.binary ? "b" : "a")).c_str(), d.n, d.l, d.k,
                d.s, d.groups, d.mb, 1e3 * cpu(d.wc), 1e3 * cpu(d.read), 1e3 * cpu(d.conv),
                static_cast<double>(d.conv.rssKB) / 1024.0, perWc(d.read, d), perWc(d.conv, d),
                cpu(d.conv) / cpu(d.read));
    if (!d.failure.empty()) std::printf("        ^ not converted: %s\n", d.failure.c_str());
}

bool failed = false;

void verdict(bool ok, const char* what) {
    std::printf("  [%s] %s\n", ok ? "PASS" : "FAIL", what);
    if (!ok) failed = true;
}

const Drawing* find(const std::vector<Drawing>& all, const char* series, long n) {
    for (const Drawing& d : all)
        if (d.series == series && d.n == n) return &d;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    bool modernOnly = false;
    bool keep = false;
    int reps = 5;
    std::string dirArg;
    std::string only;   // --series: the series to run, between commas
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick") quick = true;
        else if (a == "--modern") modernOnly = true;
        else if (a == "--keep") keep = true;
        else if (a == "--reps" && i + 1 < argc) reps = std::max(1, std::atoi(argv[++i]));
        else if (a == "--dir" && i + 1 < argc) dirArg = argv[++i];
        else if (a == "--series" && i + 1 < argc) only = "," + std::string(argv[++i]) + ",";
        else {
            std::fprintf(stderr, "usage: run_bench [--quick] [--modern] [--series A,B,..] [--reps n] [--keep] [--dir work-directory]\n");
            return 2;
        }
    }
    for (const char* w : {"/usr/bin/wc", "/bin/wc"}) {
        if (access(w, X_OK) == 0) {
            wcBin = w;
            break;
        }
    }
    if (wcBin.empty()) {
        std::fprintf(stderr, "run_bench: wc not found in /usr/bin or /bin\n");
        return 1;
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
    // The modern series (M..) hold the same mix in its modern form, one entity
    // in twenty of a type release 12 lacks (LWPOLYLINE, MTEXT, ELLIPSE, SPLINE,
    // pattern or solid HATCH) and one anonymous block per dimension; H adds
    // to a small modern drawing one hatch of a million boundary vertices and
    // one spline of as many control points as a SPLINE can count.
    const long scale = quick ? 10 : 1;
    std::vector<Drawing> drawings;
    auto entitySeries = [&](const char* series, bool binary, const char* version, bool modern,
                            std::initializer_list<long> sizes) {
        for (long n : sizes) {
            drawings.push_back(drawing(series, n / scale, n / scale, 100, 50, 10, binary, version));
            drawings.back().modern = modern;
        }
    };
    auto tableSeries = [&](const char* prefix, const char* version, bool modern, std::initializer_list<long> sizes) {
        for (const char kind : {'L', 'B', 'S'}) {
            const std::string series = prefix + std::string(1, kind);
            for (long p : sizes) {
                p /= scale;
                Drawing d = drawing(series.c_str(), p, 20 * p, 100, 50, 10, false, version);
                if (kind == 'L') d.l = p;
                else if (kind == 'B') d.k = p;
                else d.s = p;
                d.modern = modern;
                drawings.push_back(d);
            }
        }
    };
    if (!modernOnly) {
        entitySeries("N", false, "AC1009", false, {100000L, 200000L, 400000L});
        entitySeries("N-bin", true, "AC1009", false, {100000L, 200000L, 400000L});
        entitySeries("older", false, "AC1004", false, {100000L});
        entitySeries("older", true, "AC1006", false, {100000L});
        tableSeries("", "AC1009", false, {1000L, 2000L, 4000L, 20000L});
    }
    size_t firstModern = drawings.size();
    entitySeries("M15", false, "AC1015", true, {100000L, 200000L, 400000L});
    entitySeries("M15-bin", true, "AC1015", true, {100000L});
    // Target 2's "same drawing written as AC1015": the release-12 mix of N,
    // every entity and table in its modern form, no type of a later release.
    entitySeries("M15-r", false, "AC1015", true, {100000L});
    drawings.back().twelveMix = true;
    entitySeries("M32", false, "AC1032", true, {100000L});
    entitySeries("M32-bin", true, "AC1032", true, {100000L, 200000L, 400000L});
    tableSeries("M", "AC1015", true, {1000L, 2000L, 4000L});
    for (const bool binary : {false, true}) {
        Drawing d = drawing(binary ? "H-bin" : "H", 1000000 / scale, 1000 / scale, 10, 5, 3, binary,
                            binary ? "AC1032" : "AC1015");
        d.huge = 1000000 / scale;
        d.modern = true;
        d.scaled = false;
        drawings.push_back(d);
    }
    for (Drawing& d : drawings)
        if (d.series == "older") d.scaled = false;
    if (!only.empty()) {
        std::vector<Drawing> chosen;
        size_t modernLeft = 0;
        for (size_t i = 0; i < drawings.size(); ++i) {
            if (only.find("," + drawings[i].series + ",") == std::string::npos) continue;
            if (i < firstModern) ++modernLeft;
            chosen.push_back(drawings[i]);
        }
        drawings = chosen;
        firstModern = modernLeft;
        if (drawings.empty()) {
            std::fprintf(stderr, "run_bench: no series %s\n", only.c_str());
            return 2;
        }
        if (drawings[0].series != "N") modernOnly = true;   // the console figures need N first
    }

    std::printf("quarn benchmark: %s, best of %d rounds, standard output to /dev/null\n", dir.c_str(), reps);
    std::printf("Times are user + sys CPU time. read/wc, conv/wc: the readGroup pass and the conversion as\n"
                "multiples of `wc -l` of the same file, measured in the same rounds; xread = conversion / read\n"
                "pass. flav: version and a (ASCII) or b (binary); series M..: modern drawings (gen_dxf -m)\n\n");
    // The drawings of one entity, release 12 and modern, that the rounds of
    // each series convert beside it: a step of a series is linear when the
    // time above that cost doubles with the size.
    Drawing floors[2];
    for (const bool modern : {false, true}) {
        Drawing& f = floors[modern];
        f = drawing(modern ? "floor-m" : "floor", 1, 1, 1, 1, 1, false, modern ? "AC1015" : "AC1009");
        f.modern = modern;
        generate(f, dir);
    }
    printHeading();
    for (size_t first = 0; first < drawings.size();) {
        // The series' drawings stand next to each other.
        size_t end = first + 1;
        while (end < drawings.size() && drawings[end].series == drawings[first].series) ++end;
        std::vector<Drawing*> series;
        for (size_t i = first; i < end; ++i) {
            generate(drawings[i], dir);
            series.push_back(&drawings[i]);
        }
        measureSeries(series, floors[drawings[first].modern], dir, reps);
        for (const Drawing* d : series) printRow(*d);
        std::fflush(stdout);
        first = end;
    }

    std::printf("\nScaling (cpu = user + sys time ratio of consecutive sizes / size ratio; 1.00 is linear;\n"
                "wc/ratio: the same of `wc -l`, which shows how much of the change is the machine's;\n"
                "above fixed: the same of the time above the cost of converting a drawing of one entity\n"
                "(release 12 or modern, measured in the rounds of the series, ms), which the verdict takes):\n");
    bool scalingOK = true;
    bool modernScalingOK = true;
    for (size_t i = 1; i < drawings.size(); ++i) {
        const Drawing& a = drawings[i - 1];
        const Drawing& b = drawings[i];
        if (a.series != b.series || !a.scaled || !b.scaled) continue;
        const double sizeRatio = static_cast<double>(b.param) / static_cast<double>(a.param);
        const double timeRatio = cpu(b.conv) / cpu(a.conv);
        const double wallRatio = b.conv.wall / a.conv.wall;
        const double fixed = a.fixed;
        const double aboveRatio = (cpu(b.conv) - fixed) / std::max(cpu(a.conv) - fixed, 1e-6);
        const double norm = aboveRatio / sizeRatio;
        const double wcNorm = cpu(b.wc) / cpu(a.wc) / (b.mb / a.mb);
        std::printf("  %-7s %7ld -> %7ld: size x%.2f, cpu time x%.3f (wall x%.3f), normalised %.3f, above fixed %.3f "
                    "(fixed %.2f; wc %.3f)\n",
                    a.series.c_str(), a.param, b.param, sizeRatio, timeRatio, wallRatio, timeRatio / sizeRatio, norm,
                    1e3 * fixed, wcNorm);
        if (a.blockTableFull != b.blockTableFull) {
            // Not the same work at both sizes: the larger drawing's later
            // types are drawn in place, and its searches read every time.
            std::printf("          (the larger drawing fills the BLOCK table: not counted)\n");
            continue;
        }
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
        const std::vector<Run> conv = bestOfRounds({{{quarnBin, base.file}, Out::DevNull},
                                                    {{quarnBin, base.file}, Out::File},
                                                    {{quarnBin, base.file}, Out::Pipe}},
                                                   dir, reps);
        const Run& asNull = conv[0];
        const Run& asFile = conv[1];
        const Run& asPipe = conv[2];
        const long outBytes = static_cast<long>(fs::file_size(dir / "child.out"));
        const long turns = outBytes / 2;   // two bytes per turn
        // The last of them, spinning no turn, is the cost of starting the
        // program, taken off the spinner's times.
        const std::string spins = std::to_string(turns);
        const std::vector<Run> spin = bestOfRounds({{{readBin, "--spin", spins}, Out::DevNull},
                                                    {{readBin, "--spin", spins}, Out::File},
                                                    {{readBin, "--spin", spins}, Out::Pipe},
                                                    {{readBin, "--spin", "0"}, Out::DevNull}},
                                                   dir, reps);
        const Run& spinNull = spin[0];
        const Run& spinFile = spin[1];
        const Run& spinPipe = spin[2];
        const Run& spinNone = spin[3];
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

    // A modern drawing that does not convert fails the targets it is part of:
    // the times and the memory of a conversion that stopped early say nothing.
    std::string modernFailure;
    long modernRss = 0;
    for (size_t i = firstModern; i < drawings.size(); ++i) {
        if (modernFailure.empty() && !drawings[i].failure.empty())
            modernFailure = drawings[i].file + ": " + drawings[i].failure;
        modernRss = std::max(modernRss, drawings[i].conv.rssKB);
    }
    const std::string because = modernFailure.empty() ? "" : " -- not converted, " + modernFailure;

    std::printf("\nTargets (ratios to `wc -l` of the same drawing):\n");
    const Drawing* n100 = find(drawings, "N", 100000 / scale);
    const Drawing* b100 = find(drawings, "N-bin", 100000 / scale);
    const Drawing* m100 = find(drawings, "M15", 100000 / scale);
    const Drawing* r100 = find(drawings, "M15-r", 100000 / scale);
    if (!modernOnly && n100 && b100) {
        std::snprintf(what, sizeof what, "1. one readGroup pass over the %ldk AC1009 drawing: ASCII %.2f x wc -l (at most 3)",
                      n100->n / 1000, perWc(n100->read, *n100));
        if (!quick) verdict(perWc(n100->read, *n100) <= 3.0, what);
        std::snprintf(what, sizeof what, "1. one readGroup pass over the %ldk AC1009 drawing: binary %.2f x wc -l (at most 3)",
                      b100->n / 1000, perWc(b100->read, *b100));
        if (!quick) verdict(perWc(b100->read, *b100) <= 3.0, what);
        std::snprintf(what, sizeof what, "2. conversion of the %ldk AC1009 drawing: %.2f x wc -l (at most 15; binary %.2f)",
                      n100->n / 1000, perWc(n100->conv, *n100), perWc(b100->conv, *b100));
        if (!quick) verdict(perWc(n100->conv, *n100) <= 15.0, what);
    }
    if (r100) {
        char withLater[64] = "";
        if (m100) std::snprintf(withLater, sizeof withLater, "; M15, with later types: %.2f", perWc(m100->conv, *m100));
        std::snprintf(what, sizeof what, "2. the same drawing as AC1015 ASCII (M15-r): %.2f x wc -l (at most 20%s)%s",
                      perWc(r100->conv, *r100), withLater, because.c_str());
        if (!quick) verdict(perWc(r100->conv, *r100) <= 20.0 && modernFailure.empty(), what);
    }
    const bool anyModern = firstModern < drawings.size();
    if (!quick) {
        if (!modernOnly) verdict(scalingOK, "3. release 12: doubling N, L, B or S doubles the time within 10%");
        std::snprintf(what, sizeof what, "3. modern: doubling N, L, B or S doubles the time within 10%%%s",
                      because.c_str());
        if (anyModern) verdict(modernScalingOK && modernFailure.empty(), what);
    }
    if (!modernOnly) {
        std::snprintf(what, sizeof what, "3. peak resident memory %.2f MB for every release-12 drawing (under 16 MB)",
                      static_cast<double>(maxRss) / 1024.0);
        verdict(maxRss < 16 * 1024, what);
    }
    std::snprintf(what, sizeof what,
                  "3. peak resident memory %.2f MB for every modern drawing, the large hatch and spline included "
                  "(under 16 MB)%s",
                  static_cast<double>(modernRss) / 1024.0, because.c_str());
    if (anyModern) verdict(modernRss < 16 * 1024 && modernFailure.empty(), what);
    std::printf("  [----] 4. DWG and console output byte for byte as before: tests/test_output_checksum\n");
    if (!modernOnly) {
        // The conversion in readGroup passes was the measure before the ratios
        // to wc -l; a faster reader makes it grow, so it is shown, not judged.
        std::printf("  [----] 5. %ldk-entity AC1009 conversion = %.2f readGroup passes\n", base.n / 1000,
                    cpu(base.conv) / cpu(base.read));
        verdict(spinnerOK, "5. writing the spinner to a file or a pipe costs under 5% of the conversion");
    }

    if (!keep) fs::remove_all(dir, ec);
    return failed ? 1 : 0;
}
