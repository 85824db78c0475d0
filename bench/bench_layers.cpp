// Layer benchmark: time per layer of a drawing with N layers, each used by
// entities, for N = 1,000 and 20,000 (or the sizes given on the command line).
//
//   bench_layers [N ...]
//
// For each N it writes a DXF (LTYPE, LAYER and STYLE tables, an empty BLOCKS
// section, two LINEs per layer with the layers first used in the reverse of
// their table order) into a scratch directory and measures
//   - in process: N layer lookups of the entity pass and the LAYER builder;
//   - the whole program converting the file, with its peak memory.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "converter.h"

namespace {

void group(FILE* f, int code, const std::string& value) { std::fprintf(f, "%3d\n%s\n", code, value.c_str()); }

std::string layerName(int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "LAYER_%06d", i);
    return buf;
}

bool writeDrawing(const std::string& path, int n) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return false;
    group(f, 0, "SECTION"); group(f, 2, "HEADER");
    group(f, 9, "$ACADVER"); group(f, 1, "AC1009");
    group(f, 0, "ENDSEC");
    group(f, 0, "SECTION"); group(f, 2, "TABLES");
    group(f, 0, "TABLE"); group(f, 2, "LTYPE"); group(f, 70, "1");
    group(f, 0, "LTYPE"); group(f, 2, "CONTINUOUS"); group(f, 70, "0"); group(f, 3, "Solid line");
    group(f, 72, "65"); group(f, 73, "0"); group(f, 40, "0.0");
    group(f, 0, "ENDTAB");
    group(f, 0, "TABLE"); group(f, 2, "LAYER"); group(f, 70, std::to_string(n + 1));
    group(f, 0, "LAYER"); group(f, 2, "0"); group(f, 70, "0"); group(f, 62, "7"); group(f, 6, "CONTINUOUS");
    for (int i = 0; i < n; ++i) {
        group(f, 0, "LAYER"); group(f, 2, layerName(i)); group(f, 70, "0");
        group(f, 62, std::to_string(1 + i % 255)); group(f, 6, "CONTINUOUS");
    }
    group(f, 0, "ENDTAB");
    group(f, 0, "TABLE"); group(f, 2, "STYLE"); group(f, 70, "1");
    group(f, 0, "STYLE"); group(f, 2, "STANDARD"); group(f, 70, "0"); group(f, 40, "0.0");
    group(f, 41, "1.0"); group(f, 50, "0.0"); group(f, 71, "0"); group(f, 42, "0.2"); group(f, 3, "txt");
    group(f, 4, "");
    group(f, 0, "ENDTAB");
    group(f, 0, "ENDSEC");
    group(f, 0, "SECTION"); group(f, 2, "BLOCKS"); group(f, 0, "ENDSEC");
    group(f, 0, "SECTION"); group(f, 2, "ENTITIES");
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = n - 1; i >= 0; --i) {
            group(f, 0, "LINE"); group(f, 8, layerName(i));
            group(f, 10, std::to_string(i)); group(f, 20, "0.0"); group(f, 30, "0.0");
            group(f, 11, std::to_string(i)); group(f, 21, "1.0"); group(f, 31, "0.0");
        }
    }
    group(f, 0, "ENDSEC");
    group(f, 0, "EOF");
    return std::fclose(f) == 0;
}

double seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Lookups and the LAYER builder alone (the reader's spinner goes nowhere).
double inProcessQuiet(const std::string& path, int n);
double inProcess(const std::string& path, int n) {
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    FILE* sink = std::fopen("/dev/null", "w");
    if (saved >= 0 && sink != nullptr) dup2(fileno(sink), STDOUT_FILENO);
    double t = inProcessQuiet(path, n);
    std::fflush(stdout);
    if (saved >= 0) {
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }
    if (sink != nullptr) std::fclose(sink);
    return t;
}
double inProcessQuiet(const std::string& path, int n) {
    FILE* dxf = std::fopen(path.c_str(), "r");
    if (dxf == nullptr) return -1;
    dxfType = dxfASCII;
    endOfHeaders = 0;
    outfile = std::tmpfile();
    setoutputversion(4);
    auto t0 = std::chrono::steady_clock::now();
    if (createTempFiles() != -1) return -1;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = n - 1; i >= 0; --i) matchLayername(layerName(i).c_str(), 1);
    }
    int16_t rc = buildLayers(dxf);
    double t = seconds(t0);
    std::fclose(dxf);
    std::fclose(outfile);
    outfile = nullptr;
    deleteTempFiles();
    if (rc != -1 || kvct.layercount != n + 1) {
        std::fprintf(stderr, "  builder failed: %d, %ld records\n", rc, static_cast<long>(kvct.layercount));
        return -1;
    }
    return t;
}

// The whole program; returns the wall time and sets the peak memory (kB).
double wholeProgram(const std::string& path, long& maxrssKb) {
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        FILE* quiet = std::freopen("/dev/null", "w", stdout);
        (void)quiet;
        execl(QUARN_BIN, QUARN_BIN, path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage ru {};
    if (pid < 0 || wait4(pid, &status, 0, &ru) < 0) return -1;
    double t = seconds(t0);
    maxrssKb = ru.ru_maxrss;
    return (WIFEXITED(status) && WEXITSTATUS(status) == 0) ? t : -1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {1000, 20000};

    std::string templ = (std::filesystem::temp_directory_path() / "quarn-bench-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr || chdir(templ.c_str()) != 0) {
        std::perror("scratch directory");
        return 1;
    }
    std::printf("%8s  %14s  %14s  %14s  %10s\n", "layers", "lookups+LAYER", "per layer", "program/layer", "peak RSS");
    for (int n : sizes) {
        std::string path = "layers" + std::to_string(n) + ".dxf";
        if (!writeDrawing(path, n)) {
            std::perror("writing the drawing");
            return 1;
        }
        double inproc = inProcess(path, n);
        long rss = 0;
        double whole = wholeProgram(path, rss);
        std::printf("%8d  %12.2f ms  %11.3f us  %11.3f us  %7ld kB\n", n, inproc * 1e3, inproc * 1e6 / n,
                    whole * 1e6 / n, rss);
    }
    std::error_code ec;
    std::filesystem::current_path("/", ec);
    std::filesystem::remove_all(templ, ec);
    return 0;
}
