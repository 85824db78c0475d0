// Name index files and their companions.
//
// Every DWG reference to a table entry is the entry's position in its table.
// Names get their numbers from one text file per table kind in the current
// directory, "<number>,<name>\n" per line, line k carrying number k; names are
// unique under ASCII case folding and keep the form of their first lookup.
// Beside each file an in-memory map from the folded name to its number makes
// a lookup a hash probe; the file only ever grows by appending, in step with
// the map. The files are opened when created and stay open for appending
// until the next createTempFiles or deleteTempFiles.
//
// Nothing in the conversion reads the files back (the builders take the
// names from memory), so a file's appends need not reach the disk one by
// one: they gather in a buffer of the file's own and go out when it fills
// and at flushTempFiles, which the conversion calls at each check for a
// failed write. A failed write is flagged where it is noticed; by the
// check, every append has been tried.
#include "converter.h"
#include "number_slots.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

bool tempFileFailed = false;

namespace {

// Maps keyed by folded names are searched with a folded view of the name
// looked up, made in a buffer on the stack: no string is built per lookup.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
template <typename T>
using FoldedMap = std::unordered_map<std::string, T, NameHash, std::equal_to<>>;

// Hash of a folded name, eight bytes at a step (the last step padded with
// zeros, the length mixed in).
uint64_t hashOf(std::string_view folded) {
    uint64_t h = 0x9E3779B97F4A7C15ULL ^ folded.size();
    size_t i = 0;
    for (; i + 8 <= folded.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, folded.data() + i, 8);
        h = (h ^ w) * 0xBF58476D1CE4E5B9ULL;
        h ^= h >> 31;
    }
    uint64_t w = 0;
    std::memcpy(&w, folded.data() + i, folded.size() - i);
    h = (h ^ w) * 0x94D049BB133111EBULL;
    return h ^ (h >> 29);
}

// a to z become A to Z in the eight bytes of w.
inline uint64_t foldWord(uint64_t w) {
    constexpr uint64_t each = 0x0101010101010101ULL;
    const uint64_t low7 = w & (each * 0x7F);
    const uint64_t atLeastA = low7 + each * (0x80 - 'a');
    const uint64_t beyondZ = low7 + each * (0x80 - 'z' - 1);
    const uint64_t lower = atLeastA & ~beyondZ & ~w & (each * 0x80);
    return w - (lower >> 2);   // 0x80 >> 2 is the 0x20 between the cases
}

// Names of one index in the form they were registered, numbered from 0, and
// a map from their folded form to their number: open addressing over the
// numbers, the folded form of a name never stored but made from its text
// when a probe compares it, eight bytes at a step. The texts live in chunks
// that never move, each padded with zeros to a multiple of eight bytes. A
// name costs its text, 12 bytes of number and length, and 8 to 22 bytes of
// slots. Every entity looks its layer up here.
class NameTable {
public:
    void clear() {
        slots_.clear();
        entries_.clear();
        entries_.shrink_to_fit();
        chunks_.clear();
        room_ = 0;
    }
    int32_t size() const { return static_cast<int32_t>(entries_.size()); }
    const char* text(int32_t k) const { return entries_[static_cast<size_t>(k)].text; }
    // The number of the name whose folded form is `folded` (hash `h`), or -1.
    int32_t find(std::string_view folded, uint64_t h) const {
        return slots_.find(static_cast<uint32_t>(h), [&](int32_t k) { return sameFolded(k, folded); });
    }
    // True when name k's folded form is `folded`.
    bool isFolded(int32_t k, std::string_view folded) const {
        return k >= 0 && k < size() && sameFolded(k, folded);
    }
    // Appends `name` (of folded form hashing to `h`, not yet here) as the
    // next number.
    int32_t insert(const char* name, size_t n, uint64_t h) {
        const int32_t number = size();
        entries_.push_back(Entry{store(name, n), static_cast<uint32_t>(n)});
        slots_.add(static_cast<uint32_t>(h), number, entries_.size());
        return number;
    }

private:
    bool sameFolded(int32_t k, std::string_view folded) const {
        const size_t n = folded.size();
        const Entry& e = entries_[static_cast<size_t>(k)];
        if (e.size != n) return false;
        const char* t = e.text;
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t a, b;
            std::memcpy(&a, t + i, 8);
            std::memcpy(&b, folded.data() + i, 8);
            if (foldWord(a) != b) return false;
        }
        if (i == n) return true;
        uint64_t a = 0, b = 0;
        std::memcpy(&a, t + i, n - i);
        std::memcpy(&b, folded.data() + i, n - i);
        return foldWord(a) == b;
    }
    // Copies the name and its NUL into the chunks, padded with zeros.
    const char* store(const char* name, size_t n) {
        const size_t need = (n + 8) & ~size_t{7};
        if (need > room_) {
            // Chunks double from 256 bytes up to 64 KB; a longer name gets
            // one of its own.
            size_t next = chunks_.empty() ? 256 : std::min<size_t>(chunkCapacity_ * 2, 65536);
            if (next < need) next = need;
            chunks_.emplace_back(new char[next]);
            chunkCapacity_ = next;
            room_ = next;
        }
        char* p = chunks_.back().get() + (chunkCapacity_ - room_);
        std::memcpy(p, name, n);
        std::memset(p + n, 0, need - n);
        room_ -= need;
        return p;
    }
    NumberSlots slots_;
    // Line k as registered and its length, side by side: a lookup that
    // finds its slot reads one entry.
    struct Entry {
        const char* text;
        uint32_t size;
    };
    std::vector<Entry> entries_;
    std::vector<std::unique_ptr<char[]>> chunks_;
    size_t chunkCapacity_ = 0;
    size_t room_ = 0;                  // free bytes at the end of the last chunk
};

// Short names of recent lookups, exactly as they were given, each with its
// number: a name keeps its number once it has one, so the same text gets
// the same answer without folding, hashing and probing the table. Entities
// name a few layers, linetypes and styles over and over; a drawing's
// hundred layers fit. A name of n <= 16 characters is its length and two
// words that cover its bytes (overlapping when n is below 16); the slot is
// a hash of the three, and a newer name takes an older one's slot.
class RecentNames {
public:
    struct Key {
        uint64_t head = 0;
        uint64_t tail = 0;
        uint32_t size = 0;
        bool usable = false;   // the name is short enough to be kept
    };
    static Key keyOf(const char* name, size_t n) {
        Key k;
        if (n > 16) return k;
        const auto* s = reinterpret_cast<const unsigned char*>(name);
        if (n >= 8) {
            std::memcpy(&k.head, s, 8);
            std::memcpy(&k.tail, s + n - 8, 8);
        } else if (n >= 4) {
            uint32_t a, b;
            std::memcpy(&a, s, 4);
            std::memcpy(&b, s + n - 4, 4);
            k.head = a;
            k.tail = b;
        } else if (n > 0) {
            k.head = s[0] | static_cast<uint64_t>(s[n / 2]) << 8 | static_cast<uint64_t>(s[n - 1]) << 16;
        }
        k.size = static_cast<uint32_t>(n);
        k.usable = true;
        return k;
    }
    // The number kept for the name of `key`, or -1. The name found or kept
    // last is looked at first: an entity often names the layer of the one
    // in front of it (a polyline's vertices), and its slot may have left
    // the cache since.
    int32_t find(const Key& key) const {
        if (!key.usable) return -1;
        const uint32_t tag = tagOf(key);
        if (last_.tag == tag && last_.head == key.head && last_.tail == key.tail) return last_.number;
        const Entry& e = entries_[slotOf(key)];
        if (e.tag == tag && e.head == key.head && e.tail == key.tail) {
            last_ = e;
            return e.number;
        }
        return -1;
    }
    void keep(const Key& key, int32_t number) {
        if (!key.usable) return;
        last_ = entries_[slotOf(key)] = Entry{key.head, key.tail, tagOf(key), number};
    }
    // Empties the slots by starting a new generation: a slot of an older
    // one matches no key. The slots are written only when the count wraps,
    // so a conversion does not touch the pages of the slots it never uses.
    void clear() {
        if (++generation_ == generationLimit) {
            for (Entry& e : entries_) e = Entry{};
            last_ = Entry{};
            generation_ = 0;
        }
    }

private:
    static constexpr size_t slotCount = 1024;
    static constexpr uint32_t generationLimit = (uint32_t{1} << 27) - 1;
    // All zeros is an empty slot: no key's tag is zero.
    struct Entry {
        uint64_t head = 0;
        uint64_t tail = 0;
        uint32_t tag = 0;      // generation and name length (at most 16)
        int32_t number = 0;
    };
    uint32_t tagOf(const Key& key) const { return (generation_ + 1) << 5 | key.size; }
    static size_t slotOf(const Key& key) {
        uint64_t h = (key.head ^ key.size) * 0x9E3779B97F4A7C15ULL;
        h ^= key.tail * 0xC2B2AE3D27D4EB4FULL;
        return static_cast<size_t>(h >> 54) & (slotCount - 1);
    }
    uint32_t generation_ = 0;
    mutable Entry last_{};
    Entry entries_[slotCount];
};

// Lines of a file flushed one by one; the rest wait in the file's buffer.
constexpr size_t appendBufferSize = 32768;

// An index's state starts as all zeros, so that the indexes lie in memory
// that is only given pages as it is used; their files' names are apart.
// The small fields come first, the large ones behind them.
struct NameIndex {
    FILE* fp = nullptr;     // open for appending while ready
    bool ready = false;
    bool referenced = false;  // a record holds a number of this index
    NameTable names;   // line k, and the number of each folded name
    RecentNames recent;   // texts looked up lately, as given
    int32_t next = 0;     // the number behind the one looked up last
    char buffer[appendBufferSize] = {};
};

// In the order of NameKind.
constinit NameIndex indexes[9];
struct IndexFile {
    const char* file;
    const char* firstName;  // name of the line written at creation, or nullptr
};
constexpr IndexFile indexFiles[9] = {
    {"ltype.$ac", nullptr},    {"layer.$ac", "0"},       {"appid.$ac", "ACAD"},
    {"shape.$ac", nullptr},    {"viewport.$ac", nullptr}, {"view.$ac", nullptr},
    {"ucs.$ac", nullptr},      {"dimstyle.$ac", nullptr}, {"blocks.$ac", nullptr},
};
const IndexFile& fileOf(const NameIndex& ix) { return indexFiles[&ix - indexes]; }

struct CompanionFile {
    explicit CompanionFile(const char* f) : file(f) {}
    const char* file;
    FILE* fp = nullptr;
    bool ready = false;
    char buffer[appendBufferSize];
};
CompanionFile blockFlagFile{"blockflg.$ac"};
CompanionFile shapeTableFile{"shapetbl.$ac"};
CompanionFile vportStackFile{"vportstk.$ac"};

// Per kind: names that records of the block definitions refer to, in the
// order the block-name pass met them (each once), waiting for their numbers.
NameTable pendingNames[9];
// Texts noted lately, per kind: the names of a block's entities repeat.
RecentNames pendingRecent[9];

void clearPendingNames() {
    for (NameTable& p : pendingNames) p.clear();
    for (RecentNames& r : pendingRecent) r.clear();
}

std::vector<uint8_t> blockFlags;       // value of each "blockflg.$ac" line
std::vector<int16_t> viewportStacks;   // number of each "vportstk.$ac" line
// Folded shape name -> (style number, shape number) of its first line.
FoldedMap<std::pair<uint8_t, uint8_t>> shapeNumbers;

NameIndex& indexOf(NameKind kind) { return indexes[static_cast<int>(kind)]; }

std::string foldName(const char* name) {
    std::string key(name);
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return key;
}

// The folded form of a name, for lookups: in the buffer when it fits (any
// group text does), else in a string of its own.
class Folded {
public:
    explicit Folded(const char* name) {
        const size_t n = std::strlen(name);
        if (n >= sizeof buffer_ - 8) {
            long_ = foldName(name);
            view_ = long_;
            return;
        }
        std::memcpy(buffer_, name, n);
        std::memset(buffer_ + n, 0, 8);
        for (size_t i = 0; i < n; i += 8) {
            uint64_t w;
            std::memcpy(&w, buffer_ + i, 8);
            w = foldWord(w);
            std::memcpy(buffer_ + i, &w, 8);
        }
        view_ = std::string_view(buffer_, n);
    }
    std::string_view view() const { return view_; }

private:
    char buffer_[groupTextSize + 8];
    std::string long_;
    std::string_view view_;
};

// Leading decimal integer of a text, as the C scanners read it (leading
// blanks and a sign allowed, 0 when there is none).
long leadingNumber(const char* text) { return std::strtol(text, nullptr, 10); }

// A conversion checks its files (flushTempFiles) before it succeeds; what
// a failed one left in a buffer goes to a file about to be replaced, and
// the result of that conversion is known already: nothing to report.
void closeFile(FILE*& fp) {
    if (fp != nullptr) {
        std::fclose(fp);
        fp = nullptr;
    }
}

// Creates `name` anew for appending. An old file, or a symbolic link planted
// under the name, is removed first; the exclusive create follows no link.
FILE* createNew(const char* name, char* buffer) {
    ::unlink(name);
    int fd = ::open(name, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    FILE* fp = ::fdopen(fd, "a");
    if (fp == nullptr) {
        ::close(fd);
        return nullptr;
    }
    std::setvbuf(fp, buffer, _IOFBF, appendBufferSize);
    return fp;
}

// The line "<number>,<text>" (with number < 0: "<text>") and its line feed
// into the stream's buffer, as fprintf's "%ld,%s\n" (or "%s\n") writes it,
// without the format to parse: the bytes written, or -1 on an error.
int appendLine(FILE* fp, long number, const char* text) {
    const size_t n = std::strlen(text);
    if (n > groupTextSize) {
        return number < 0 ? std::fprintf(fp, "%s\n", text) : std::fprintf(fp, "%ld,%s\n", number, text);
    }
    char line[24 + groupTextSize + 1];
    char* p = line;
    if (number >= 0) {
        p = std::to_chars(line, line + 24, number).ptr;
        *p++ = ',';
    }
    std::memcpy(p, text, n);
    p += n;
    *p++ = '\n';
    const size_t size = static_cast<size_t>(p - line);
    return std::fwrite(line, 1, size, fp) == size ? static_cast<int>(size) : -1;
}

// After the text of an append (`printed`: fprintf's result) is in the
// stream's buffer.
bool finishAppend(int printed) {
    if (printed < 0) {
        tempFileFailed = true;
        return false;
    }
    return true;
}

int16_t createIndex(NameIndex& ix) {
    closeFile(ix.fp);
    ix.names.clear();
    ix.recent.clear();
    ix.next = 0;
    ix.referenced = false;
    ix.ready = true;  // state is fresh even when the file cannot be made
    const IndexFile& f = fileOf(ix);
    ix.fp = createNew(f.file, ix.buffer);
    if (ix.fp == nullptr) {
        tempFileFailed = true;
        return resultWriteTemp;
    }
    if (f.firstName != nullptr) {
        if (!finishAppend(std::fprintf(ix.fp, "0,%s\n", f.firstName))) return resultWriteTemp;
        const Folded first(f.firstName);
        ix.names.insert(f.firstName, first.view().size(), hashOf(first.view()));
    }
    return -1;
}

int16_t createCompanion(CompanionFile& cf) {
    closeFile(cf.fp);
    cf.ready = true;
    cf.fp = createNew(cf.file, cf.buffer);
    if (cf.fp == nullptr) {
        tempFileFailed = true;
        return resultWriteTemp;
    }
    return -1;
}

NameIndex& readyIndex(NameKind kind) {
    NameIndex& ix = indexOf(kind);
    if (!ix.ready) createIndex(ix);
    return ix;
}

// Number of `name` in its index, appending it when it is new.
int32_t registerName(NameKind kind, const char* name) {
    NameIndex& ix = readyIndex(kind);
    const size_t n = std::strlen(name);
    const RecentNames::Key recentKey = RecentNames::keyOf(name, n);
    const int32_t known = ix.recent.find(recentKey);
    if (known >= 0) return known;
    const Folded key(name);
    int32_t number = ix.next;
    // Names met once each, in the order of their numbers (the blocks of a
    // drawing's dimensions and texts, in every pass), are the one behind the
    // last: its entry lies beside the last one's, where the slot of its hash
    // lies anywhere.
    if (!ix.names.isFolded(number, key.view())) {
        const uint64_t h = hashOf(key.view());
        number = ix.names.find(key.view(), h);
        if (number < 0) {
            number = ix.names.size();
            if (ix.fp != nullptr) {
                finishAppend(appendLine(ix.fp, number, name));
            } else {
                tempFileFailed = true;
            }
            ix.names.insert(name, key.view().size(), h);
        }
    }
    ix.next = number + 1;
    ix.recent.keep(recentKey, number);
    return number;
}

int16_t low16(int32_t number) { return static_cast<int16_t>(static_cast<uint16_t>(number)); }

// A lookup in a storing mode: a record now refers to the table of `kind`.
void noteReference(NameKind kind, int16_t mode) {
    if (mode != 3) indexOf(kind).referenced = true;
}
uint8_t low8(long number) { return static_cast<uint8_t>(number); }

FILE* readyCompanion(CompanionFile& cf) {
    if (!cf.ready) {
        if (&cf == &shapeTableFile) shapeNumbers.clear();
        if (&cf == &blockFlagFile) blockFlags.clear();
        if (&cf == &vportStackFile) viewportStacks.clear();
        createCompanion(cf);
    }
    if (cf.fp == nullptr) tempFileFailed = true;
    return cf.fp;
}

uint16_t getWord(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

// ---- file life ----

int16_t createLinetypeFile() { return createIndex(indexOf(NameKind::ltype)); }
int16_t createLayerFile() { return createIndex(indexOf(NameKind::layer)); }
int16_t createAppidFile() { return createIndex(indexOf(NameKind::appid)); }
int16_t createShapeFile() { return createIndex(indexOf(NameKind::shape)); }
int16_t createViewportFile() { return createIndex(indexOf(NameKind::viewport)); }
int16_t createViewFile() { return createIndex(indexOf(NameKind::view)); }
int16_t createUCSFile() { return createIndex(indexOf(NameKind::ucs)); }
int16_t createDimStyleFile() { return createIndex(indexOf(NameKind::dimstyle)); }
int16_t createBlockNameFile() { return createIndex(indexOf(NameKind::blocks)); }
int16_t createBlockFlagFile() {
    blockFlags.clear();
    return createCompanion(blockFlagFile);
}
int16_t createShapeTableFile() {
    shapeNumbers.clear();
    return createCompanion(shapeTableFile);
}
int16_t createVportStackFile() {
    viewportStacks.clear();
    return createCompanion(vportStackFile);
}

int16_t createTempFiles() {
    tempFileFailed = false;
    clearPendingNames();
    int16_t (*const creators[])() = {
        createLinetypeFile, createLayerFile, createAppidFile, createShapeFile,
        createViewportFile, createViewFile, createUCSFile, createDimStyleFile,
        createBlockNameFile, createBlockFlagFile, createShapeTableFile, createVportStackFile,
    };
    int16_t result = -1;
    for (auto create : creators) {
        if (create() != -1) result = resultWriteTemp;
    }
    return result;
}

void flushTempFiles() {
    for (NameIndex& ix : indexes)
        if (ix.fp != nullptr && std::fflush(ix.fp) != 0) tempFileFailed = true;
    for (CompanionFile* cf : {&blockFlagFile, &shapeTableFile, &vportStackFile})
        if (cf->fp != nullptr && std::fflush(cf->fp) != 0) tempFileFailed = true;
}

void deleteTempFiles() {
    for (NameIndex& ix : indexes) {
        closeFile(ix.fp);
        ix.ready = false;
        ix.referenced = false;
        ix.names.clear();
        ix.recent.clear();
        ix.next = 0;
        ::unlink(fileOf(ix).file);
    }
    for (CompanionFile* cf : {&blockFlagFile, &shapeTableFile, &vportStackFile}) {
        closeFile(cf->fp);
        cf->ready = false;
        ::unlink(cf->file);
    }
    blockFlags.clear();
    viewportStacks.clear();
    shapeNumbers.clear();
    clearPendingNames();
}

// ---- names of the block definitions ----

void noteBlockDefinitionName(NameKind kind, const char* name) {
    if (kind == NameKind::ltype && isSpecialLinetype(name)) return;
    NameTable& p = pendingNames[static_cast<int>(kind)];
    RecentNames& recent = pendingRecent[static_cast<int>(kind)];
    const RecentNames::Key recentKey = RecentNames::keyOf(name, std::strlen(name));
    if (recent.find(recentKey) >= 0) return;
    const Folded key(name);
    const uint64_t h = hashOf(key.view());
    int32_t number = p.find(key.view(), h);
    if (number < 0) number = p.insert(name, key.view().size(), h);
    recent.keep(recentKey, number);
}

void registerBlockDefinitionNames(NameKind kind) {
    NameTable& p = pendingNames[static_cast<int>(kind)];
    if (p.size() == 0) return;
    for (int32_t k = 0; k < p.size(); ++k) registerName(kind, p.text(k));
    indexOf(kind).referenced = true;
    p.clear();
    pendingRecent[static_cast<int>(kind)].clear();
}

// ---- lookups ----

void matchLayername(const char* name, int16_t mode) {
    noteReference(NameKind::layer, mode);
    int16_t number = low16(registerName(NameKind::layer, name));
    if (mode == 1) kvenhd.layer = number;
    else if (mode == 2) kvxd.value.int16 = number;
    else if (mode == 4) kvhd.clayer = number;
}

bool isSpecialLinetype(const char* name) { return equalNoCase(name, "BYLAYER") || equalNoCase(name, "BYBLOCK"); }

void matchLinetype(const char* name, int16_t mode) {
    if (isSpecialLinetype(name)) {
        // Not an entry of the linetype table: by layer or by block.
        if (mode == 1) {
            kvenhd.ltype = equalNoCase(name, "BYLAYER") ? bylayerltype() : byblockltype();
        }
        return;
    }
    noteReference(NameKind::ltype, mode);
    int16_t number = low16(registerName(NameKind::ltype, name));
    if (mode == 1) kvenhd.ltype = number;
    else if (mode == 2) kvtb.layer.ltype = number;
}

void matchAppidName(const char* name, int16_t mode) {
    noteReference(NameKind::appid, mode);
    int16_t number = low16(registerName(NameKind::appid, name));
    if (mode == 1) kvxd.value.int16 = number;
}

void matchBlockName(const char* name, int16_t mode) {
    noteReference(NameKind::blocks, mode);
    int16_t number = low16(registerName(NameKind::blocks, name));
    if (mode == 1) kven.insert.blocknum = number;
    else if (mode == 2) kven.dimension.dimblock = number;
}

void matchDimStyleName(const char* name, int16_t mode) {
    noteReference(NameKind::dimstyle, mode);
    int16_t number = low16(registerName(NameKind::dimstyle, name));
    if (mode == 1) kven.dimension.dimstyle = number;
}

void matchShapeName(const char* name, int16_t mode) {
    if (mode != 5) noteReference(NameKind::shape, mode);
    int32_t number = registerName(NameKind::shape, name);
    uint8_t style = low8(number);
    switch (mode) {
    case 1: kven.text.props.style = style; break;
    case 2: kven.attdef.props.style = style; break;
    case 4: kven.attrib.props.style = style; break;
    case 5: addShapesToShapeTableFile(name, low16(number)); break;
    default: break;
    }
}

void matchViewName(const char* name, int16_t) { registerName(NameKind::view, name); }
void matchViewportName(const char* name, int16_t) { registerName(NameKind::viewport, name); }
void matchUCSName(const char* name, int16_t) { registerName(NameKind::ucs, name); }

// ---- shapes ----

void matchShapeTable(const char* name) {
    auto found = shapeNumbers.find(Folded(name).view());
    if (found == shapeNumbers.end()) return;
    kven.shape.shapestyle = found->second.first;
    kven.shape.shapeno = found->second.second;
}

// Compiled shape file: 24-byte signature, lowest and highest shape number,
// shape count N (16-bit words), N index entries (shape number, definition
// length), then the definitions in index order, each opening with the
// shape's NUL-terminated name.
int16_t addShapesToShapeTableFile(const char* path, int16_t styleNumber) {
    // A FIFO or device named as a font must neither block nor be read.
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    FILE* shp = ::fdopen(fd, "rb");
    if (shp == nullptr) {
        ::close(fd);
        return -1;
    }
    unsigned char head[30];
    if (std::fread(head, 1, 24, shp) < 24) {
        std::fclose(shp);
        return -1;
    }
    FILE* out = readyCompanion(shapeTableFile);
    if (std::fread(head + 24, 1, 6, shp) < 6 || out == nullptr) {
        std::fclose(shp);
        return -1;
    }
    uint16_t count = getWord(head + 28);
    std::vector<unsigned char> entries(4u * count);
    size_t whole = std::fread(entries.data(), 4, count, shp);  // entries read completely
    long definitions = 30L + 4L * count;
    uint32_t offset = 0;
    int printed = 0;
    for (size_t i = 0; i < whole && printed >= 0; ++i) {
        int16_t shapeNumber = static_cast<int16_t>(getWord(&entries[4 * i]));
        uint16_t length = getWord(&entries[4 * i + 2]);
        char nameBytes[33] = {};
        if (std::fseek(shp, definitions + static_cast<long>(offset), SEEK_SET) == 0) {
            size_t got = std::fread(nameBytes, 1, 32, shp);
            nameBytes[got] = '\0';
        }
        // The name ends at its NUL; a line break would split the line.
        nameBytes[std::strcspn(nameBytes, "\r\n")] = '\0';
        printed = std::fprintf(out, "%d,%d,%s\n", styleNumber, shapeNumber, nameBytes);
        shapeNumbers.emplace(foldName(nameBytes), std::make_pair(low8(styleNumber), low8(shapeNumber)));
        offset += length;
    }
    std::fclose(shp);
    finishAppend(printed);
    return -1;
}

// ---- companions ----

int16_t writeToBlockFlagFile(const char* text) {
    FILE* fp = readyCompanion(blockFlagFile);
    if (fp != nullptr) finishAppend(appendLine(fp, -1, text));
    blockFlags.push_back(low8(leadingNumber(text)));
    return -1;
}

int16_t writeToViewportStackFile(const char* text) {
    FILE* fp = readyCompanion(vportStackFile);
    if (fp != nullptr) finishAppend(std::fprintf(fp, "%s,STACK\n", text));
    viewportStacks.push_back(static_cast<int16_t>(static_cast<uint16_t>(leadingNumber(text))));
    return -1;
}

// ---- in-memory view ----

int32_t nameIndexCount(NameKind kind) {
    return readyIndex(kind).names.size();
}

const char* nameIndexEntry(NameKind kind, int32_t k) {
    NameIndex& ix = readyIndex(kind);
    if (k < 0 || k >= ix.names.size()) return nullptr;
    return ix.names.text(k);
}

int32_t nameIndexFind(NameKind kind, const char* name) {
    NameIndex& ix = readyIndex(kind);
    const Folded key(name);
    return ix.names.find(key.view(), hashOf(key.view()));
}

bool nameIndexReferenced(NameKind kind) { return readyIndex(kind).referenced; }

int32_t blockFlagCount() { return static_cast<int32_t>(blockFlags.size()); }
uint8_t blockFlagValue(int32_t k) {
    return (k >= 0 && static_cast<size_t>(k) < blockFlags.size()) ? blockFlags[static_cast<size_t>(k)] : 0;
}
int32_t viewportStackCount() { return static_cast<int32_t>(viewportStacks.size()); }
int16_t viewportStackValue(int32_t k) {
    return (k >= 0 && static_cast<size_t>(k) < viewportStacks.size()) ? viewportStacks[static_cast<size_t>(k)] : 0;
}
