// Directory search, path split and run lock on a POSIX system.
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char lockFileName[] = "quarn.lck";

inline unsigned char foldCase(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

uint8_t attributesOf(const std::string& path, const char* name) {
    uint8_t attrib = 0;
    if (name[0] == '.') attrib |= attrHidden;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return attrib | attrSystem;   // e.g. a dangling link
    if (S_ISDIR(st.st_mode)) attrib |= attrDirectory;
    else if (S_ISREG(st.st_mode)) attrib |= attrArchive;
    else attrib |= attrSystem;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attrib |= attrReadOnly;
    return attrib;
}

}  // namespace

void splitPath(const char* path, pathParts* parts) {
    const std::string p(path);
    const size_t slash = p.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    parts->drive.clear();
    parts->dir = p.substr(0, nameStart);
    const size_t dot = p.rfind('.');
    const size_t extStart = (dot == std::string::npos || dot < nameStart) ? p.size() : dot;
    parts->name = p.substr(nameStart, extStart - nameStart);
    parts->ext = p.substr(extStart);
}

bool wildcardMatch(const char* pattern, const char* name) {
    const char* star = nullptr;     // last '*' seen in the pattern
    const char* resume = nullptr;   // where in the name that '*' matches up to
    while (*name != '\0') {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern != '\0' &&
                   (*pattern == '?' || foldCase(static_cast<unsigned char>(*pattern)) ==
                                           foldCase(static_cast<unsigned char>(*name)))) {
            ++pattern;
            ++name;
        } else if (star != nullptr) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

bool findFirst(const char* spec, findRecord* rec) {
    pathParts parts;
    splitPath(spec, &parts);
    const std::string pattern = parts.name + parts.ext;
    rec->names.clear();
    rec->attribs.clear();
    rec->next = 0;
    DIR* d = opendir(parts.dir.empty() ? "." : parts.dir.c_str());
    if (d == nullptr) return false;
    std::vector<std::string> found;
    while (const dirent* e = readdir(d)) {
        if (wildcardMatch(pattern.c_str(), e->d_name)) found.emplace_back(e->d_name);
    }
    closedir(d);
    std::sort(found.begin(), found.end());
    for (const std::string& n : found) rec->attribs.push_back(attributesOf(parts.dir + n, n.c_str()));
    rec->names = std::move(found);
    return findNext(rec);
}

bool findNext(findRecord* rec) {
    if (rec->next >= rec->names.size()) return false;
    rec->name = rec->names[rec->next];
    rec->attrib = rec->attribs[rec->next];
    ++rec->next;
    return true;
}

int lockCurrentDirectory() {
    for (;;) {
        const int fd = open(lockFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) return -1;
        int r;
        do r = flock(fd, LOCK_EX); while (r != 0 && errno == EINTR);
        if (r != 0) {
            close(fd);
            return -1;
        }
        // The run before may have removed the file between our open and our
        // lock; then the lock guards nothing and we start again.
        struct stat held, named;
        if (fstat(fd, &held) == 0 && lstat(lockFileName, &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return fd;
        close(fd);
    }
}

void unlockCurrentDirectory(int fd) {
    if (fd < 0) return;
    unlink(lockFileName);
    close(fd);
}
