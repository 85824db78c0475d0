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
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "modern_dxf.h"
#include "number_slots.h"

namespace {

// A set of texts, each with a number of its own (0, 1, ... in the order they
// came) and a value: the texts in chunks that never move, an open-addressing
// map of 8-byte slots over the numbers. About 30 bytes and the text per
// entry, where a node-based map of strings takes about 80.
class TextTable {
public:
    int32_t find(std::string_view text) const {
        return slots_.find(hashOf(text), [&](int32_t k) { return view(k) == text; });
    }
    // Adds `text` (not in the table yet) with `value`; its number.
    int32_t insert(std::string_view text, int32_t value) {
        const int32_t number = static_cast<int32_t>(entries_.size());
        entries_.push_back(Entry{store(text), static_cast<uint32_t>(text.size()), value});
        slots_.add(hashOf(text), number, entries_.size());
        return number;
    }
    std::string_view view(int32_t k) const {
        const Entry& e = entries_[static_cast<size_t>(k)];
        return std::string_view(e.text, e.size);
    }
    int32_t value(int32_t k) const { return entries_[static_cast<size_t>(k)].value; }

private:
    struct Entry {
        const char* text;
        uint32_t size;
        int32_t value;
    };
    static uint32_t hashOf(std::string_view text) {
        return static_cast<uint32_t>(std::hash<std::string_view>{}(text));
    }
    const char* store(std::string_view text) {
        // An empty name (a drawing can give one) takes no room: there may be
        // no chunk yet to point into.
        if (text.empty()) return "";
        if (text.size() > room_) {
            // Chunks double from 256 bytes up to 64 KB; a longer text gets
            // one of its own.
            size_t next = chunks_.empty() ? 256 : std::min<size_t>(capacity_ * 2, 65536);
            if (next < text.size()) next = text.size();
            chunks_.emplace_back(new char[next]);
            capacity_ = next;
            room_ = next;
        }
        char* p = chunks_.back().get() + (capacity_ - room_);
        std::memcpy(p, text.data(), text.size());
        room_ -= text.size();
        return p;
    }
    NumberSlots slots_;
    std::vector<Entry> entries_;
    std::vector<std::unique_ptr<char[]>> chunks_;
    size_t capacity_ = 0;
    size_t room_ = 0;
};

// Most names are release-12 names already (their folded original is their
// form): those are kept once, in `given`, marked as their own; `forms` holds
// only the names whose form differs, as the number of that form in `given`.
struct NameSpace {
    TextTable forms;   // folded original -> number of a different form in `given`
    TextTable given;   // every form handed out -> 1: it is its name's own, 0: not
    unsigned next = 1; // counter of short forms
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
        if (space.given.find(form) < 0) return form;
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
    int32_t form = space.given.find(key);
    if (form < 0 || space.given.value(form) == 0) {
        if (const int32_t it = space.forms.find(key); it >= 0) {
            form = space.forms.value(it);
        } else {
            std::string plain = plainForm(kind, name);
            const bool free = plain.size() <= modernNameLimit && space.given.find(plain) < 0;
            if (free && plain == key) {
                form = space.given.insert(plain, 1);
            } else {
                if (!free) plain = shortForm(space, plain);
                form = space.given.insert(plain, 0);
                space.forms.insert(key, form);
            }
        }
    }
    const std::string_view text = space.given.view(form);
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(name, text.data(), n);
    name[n] = '\0';
}
