// The few operating-system services the batch driver needs, in the shape of
// the DOS services the converter was laid out for: a directory search with a
// wildcard pattern that reports each entry's attribute bits, the split of a
// path into drive, directory, name and extension, and a lock that keeps two
// runs in one directory apart. On Linux, '/' separates directories and there
// are no drive letters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Attribute bits of a directory entry.
constexpr uint8_t attrReadOnly = 0x01;
constexpr uint8_t attrHidden = 0x02;      // names beginning with '.'
constexpr uint8_t attrSystem = 0x04;      // anything that is neither file nor directory
constexpr uint8_t attrVolume = 0x08;      // never reported here
constexpr uint8_t attrDirectory = 0x10;
constexpr uint8_t attrArchive = 0x20;     // every regular file

// A path split into its parts; joined again they give the path back.
struct pathParts {
    std::string drive;       // always empty: no drive letters
    std::string dir;         // up to and including the last '/', or empty
    std::string name;        // the last component without its extension
    std::string ext;         // from the last '.' of the last component, or empty
};
void splitPath(const char* path, pathParts* parts);

// True when `name` matches the wildcard `pattern` ('*' any run of characters,
// '?' exactly one), ASCII letters compared without regard to case.
bool wildcardMatch(const char* pattern, const char* name);

// Directory search. findFirst lists every entry of the pattern's directory
// whose name matches the pattern's last component, in byte order of the
// names, and reports the first; findNext the next one. Both return false
// when there is no further entry. The found name is the entry's own name,
// without the directory.
struct findRecord {
    uint8_t attrib = 0;
    std::string name;
    std::vector<std::string> names;   // the matches, sorted
    std::vector<uint8_t> attribs;
    size_t next = 0;
};
bool findFirst(const char* spec, findRecord* rec);
bool findNext(findRecord* rec);

// Takes an exclusive advisory lock on "quarn.lck" in the current directory,
// waiting while another run holds it, so that two runs never share the name
// index files of one directory. Returns the lock's descriptor, or -1 when
// the lock file cannot be used (the run then goes on without it).
int lockCurrentDirectory();
// Removes the lock file and releases the lock.
void unlockCurrentDirectory(int fd);
