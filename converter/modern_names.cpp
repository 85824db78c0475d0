// Table names of a modern drawing in the form release 12 allows: at most 31
// characters of 'A'-'Z', '0'-'9', '$', '-' and '_'.
//
// Modern names may be long, mixed case and hold any character; release 12
// compares names without case, so names that differ only in case are one
// name. Each kind keeps a map from the case-folded original to the form it
// was given, and the set of forms given, so that every reference to a name
// gets the form its first occurrence got and no two names share a form.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "modern_dxf.h"

namespace {

// Most names are release-12 names already (their folded original is their
// form): those are kept once, in `given`, marked as their own; `forms` holds
// only the names whose form differs.
struct NameSpace {
    std::unordered_map<std::string, std::string> forms;  // folded original -> a different form
    std::unordered_map<std::string, bool> given;         // every form handed out -> it is its name's own
    unsigned next = 1;                                    // counter of short forms
};

NameSpace spaces[modernNameKinds];

std::string foldCase(const char* name) {
    std::string key(name);
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
}

inline bool allowedInName(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '$' || c == '-' || c == '_';
}

inline bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Bytes of the character that starts at p: a \U+XXXX escape, a UTF-8
// sequence of a UTF-8 drawing, otherwise one byte.
std::size_t characterLength(const char* p, bool utf8) {
    if (p[0] == '\\' && (p[1] == 'U' || p[1] == 'u') && p[2] == '+' && isHexDigit(p[3]) && isHexDigit(p[4]) &&
        isHexDigit(p[5]) && isHexDigit(p[6]))
        return 7;
    const auto b = static_cast<unsigned char>(p[0]);
    if (!utf8 || b < 0xC2 || b > 0xF4) return 1;
    const std::size_t n = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    for (std::size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return 1;
    return n;
}

// The form of `name` by the character rules alone.
std::string plainForm(ModernNameKind kind, const char* name) {
    const std::string folded = foldCase(name);
    if (kind == ModernNameKind::block) {
        if (folded == "*MODEL_SPACE") return "$MODEL_SPACE";
        if (folded == "*PAPER_SPACE") return "$PAPER_SPACE";
    }
    const char* p = folded.c_str();
    std::string form;
    if (*p == '*') {
        // Anonymous blocks and the *ACTIVE viewport keep their star; a hidden
        // layer's star is dropped (the layer keeps its flags).
        if (kind == ModernNameKind::block || kind == ModernNameKind::vport) form += '*';
        if (kind == ModernNameKind::block || kind == ModernNameKind::vport || kind == ModernNameKind::layer) ++p;
    }
    const bool utf8 = modernTextIsUTF8();
    while (*p != '\0') {
        const std::size_t n = characterLength(p, utf8);
        form += (n == 1 && allowedInName(*p)) ? *p : '_';
        p += n;
    }
    return form;
}

// A form of at most modernNameLimit characters that no name of the kind has:
// the plain form cut short, then '$' and a number.
std::string shortForm(NameSpace& space, const std::string& plain) {
    for (;;) {
        char suffix[16];
        const int n = std::snprintf(suffix, sizeof suffix, "$%u", space.next++);
        std::string form = plain.substr(0, modernNameLimit - static_cast<std::size_t>(n));
        form.append(suffix, static_cast<std::size_t>(n));
        if (space.given.count(form) == 0) return form;
    }
}

}  // namespace

void resetModernNames() {
    for (NameSpace& space : spaces) space = NameSpace{};
}

void normalizeModernName(ModernNameKind kind, char* name, std::size_t size) {
    if (size == 0 || name[0] == '\0') return;
    NameSpace& space = spaces[static_cast<int>(kind)];
    std::string key = foldCase(name);
    const auto own = space.given.find(key);
    const std::string* form = nullptr;
    if (own != space.given.end() && own->second) {
        form = &own->first;
    } else if (const auto it = space.forms.find(key); it != space.forms.end()) {
        form = &it->second;
    } else {
        std::string plain = plainForm(kind, name);
        const bool free = plain.size() <= modernNameLimit && space.given.count(plain) == 0;
        if (free && plain == key) {
            form = &space.given.emplace(std::move(plain), true).first->first;
        } else {
            if (!free) plain = shortForm(space, plain);
            space.given.emplace(plain, false);
            form = &space.forms.emplace(std::move(key), std::move(plain)).first->second;
        }
    }
    const std::size_t n = std::min(form->size(), size - 1);
    std::memcpy(name, form->data(), n);
    name[n] = '\0';
}
