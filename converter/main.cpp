// The quarn command: converts every DXF file that one file specification
// names into a DWG file beside it, and reports each file on the console.
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "converter.h"
#include "platform.h"

namespace {

// Standard output is fully buffered: the spinner writes two bytes per group.
constexpr size_t stdoutBufferSize = 64 * 1024;
char stdoutBuffer[stdoutBufferSize];

void printBanner() {
    std::string frame;
    for (int i = 0; i < 48; ++i) frame += "\u2550";
    std::fputs(("\u2554" + frame + "\u2557\n").c_str(), stdout);
    std::fputs("\u2551            Q U A R N                           \u2551\n", stdout);
    std::printf("\u2551  ASCII/BINARY DXF ---> DWG : %s(DOS) \u2551\n", "Release 1.04");
    std::fputs("\u2551                                                \u2551\n", stdout);
    std::fputs(("\u255a" + frame + "\u255d\n\n").c_str(), stdout);
}

bool endsWithDXF(const std::string& spec) {
    return spec.size() >= 4 && equalNoCase(spec.c_str() + spec.size() - 4, ".dxf");
}

// Entries the batch passes over: dot-files, directories, system entries
// (anything that is not a file), volume labels and hidden entries.
bool passedOver(const findRecord& entry) {
    constexpr uint8_t skipped = attrDirectory | attrSystem | attrVolume | attrHidden;
    return entry.name[0] == '.' || (entry.attrib & skipped) != 0;
}

int finish(int lock) {
    std::fflush(stdout);
    unlockCurrentDirectory(lock);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, stdoutBuffer, _IOFBF, stdoutBufferSize);
    // A file size limit reached while writing a DWG fails that one file with
    // its message (the write reports the error) instead of ending the run.
    std::signal(SIGXFSZ, SIG_IGN);
    // One run at a time per directory: the name index files live here.
    const int lock = lockCurrentDirectory();
    deleteTempFiles();
    printBanner();

    if (argc < 2 || argc > 4 || std::strcmp(argv[1], "?") == 0 || std::strcmp(argv[1], "/?") == 0) {
        helpNotes();
        return finish(lock);
    }

    // Complete the file specification: a directory gets "*.dxf", a name
    // without the extension gets ".dxf".
    std::string spec(argv[1]);
    if (!spec.empty() && (spec.back() == ':' || spec.back() == '/')) spec += "*.dxf";
    if (!endsWithDXF(spec)) spec += ".dxf";
    if (spec.size() >= PATH_MAX) {
        helpNotes();
        return finish(lock);
    }

    pathParts parts;
    splitPath(spec.c_str(), &parts);

    findRecord entry;
    if (!findFirst(spec.c_str(), &entry)) {
        std::fputs("\nNo drawing DXF file(s) found.\n", stdout);
        return finish(lock);
    }
    do {
        if (passedOver(entry)) continue;
        const std::string fullName = parts.drive + parts.dir + entry.name;
        std::printf("Processing %s Type: ", fullName.c_str());
        const int16_t r = quarnFile(fullName.c_str());
        if (r != resultSuccess) {
            if (const char* message = resultMessage(r)) std::fputs(message, stdout);
            else std::printf("    QUARN : UNKNOWN ERROR CODE returned :%d:\n", r);
        }
        std::fflush(stdout);
    } while (findNext(&entry));

    deleteTempFiles();
    std::fputs("Complete.                                           \n", stdout);
    return finish(lock);
}
