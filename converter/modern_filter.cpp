// The filter between the raw group reader and the translators for DXF of
// AC1012 and later. It hands on the groups that release 12 knows, with names
// in their release-12 forms and texts in the DWG's code page, and leaves out
// everything else: groups of later releases, the sections, tables, blocks and
// entity types release 12 lacks. A VIEWPORT's settings, which later releases
// keep in groups of their own, become the extended data release 12 keeps
// them in.
//
// The table builders seek back to the starts of their entries (just behind
// an entry's 0 group). The filter's state at every such place is the state it
// has after any 0 group of the same table, so a seek needs no notice: each 0
// group ends whatever the entry before had started, and a table's kind stays
// known after its ENDTAB. Every pass starts just behind the HEADER section,
// at a 0 SECTION group, which resets the section state.
#include <array>
#include <bit>
#include <charconv>
#include <iterator>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "converter.h"
#include "modern_dxf.h"
#include "modern_entities.h"

int binaryCodeWidth = 1;
bool modernFilterOn = false;
int16_t modernGroupCode = 0;

namespace {

// ---- output queue: groups handed on ahead of (or instead of) the one read ----

struct QueuedGroup {
    int16_t code;
    uint16_t length;   // of the value, the zero not included
    char value[groupTextSize];
};
constexpr int queueCapacity = 512;
QueuedGroup queue[queueCapacity];
int queueHead = 0;
int queueCount = 0;
// While set, queued groups wait: the filter has not yet decided whether
// they are handed on at all (a BLOCK whose name is not yet read).
bool holding = false;

// ---- the usual state ----
// Most groups meet the filter in a state where what it does with a group
// depends on the group's code alone: inside a release-12 entity with
// nothing pending (no queue, no braces, extended data or embedded object,
// no layout block), the same in the entity's extended data, inside a
// section that is left out, and inside an entity of a later type (its
// groups go to its translator). `fast` says which of them the filter is
// in; it is worked out behind every group that takes the full way and set
// to none by anything else that changes the state.
enum class Fast : uint8_t { none, entity, xdata, skipped, modern };
Fast fast = Fast::none;

// `fast` set, and with it modernUsual::ways (while usualReadsOn).
void setFast(Fast f);
bool usualReadsOn = true;

bool push(int16_t code, const char* value)
{
    setFast(Fast::none);
    if (queueCount == queueCapacity) return false;
    QueuedGroup& g = queue[(queueHead + queueCount) % queueCapacity];
    g.code = code;
    const std::size_t n = strnlen(value, sizeof g.value - 1);
    std::memcpy(g.value, value, n);
    g.value[n] = '\0';
    g.length = static_cast<uint16_t>(n);
    ++queueCount;
    return true;
}

void clearQueue()
{
    setFast(Fast::none);
    queueHead = queueCount = 0;
    holding = false;
}

// ---- code sets ----

struct CodeSet {
    uint64_t bits[4] = {0, 0, 0, 0};
    constexpr bool has(int c) const { return static_cast<unsigned>(c) < 256 && ((bits[c >> 6] >> (c & 63)) & 1u); }
};

constexpr CodeSet codes(std::initializer_list<int> list)
{
    CodeSet s;
    for (int c : list) s.bits[c >> 6] |= uint64_t{1} << (c & 63);
    return s;
}

constexpr CodeSet join(CodeSet a, CodeSet b)
{
    for (int i = 0; i < 4; ++i) a.bits[i] |= b.bits[i];
    return a;
}

// What a kept text group is: a name of a table kind, a text, or neither.
enum class Role : uint8_t { keep, text, layer, ltype, style, block, dimstyle, appid, view, ucs, vport };

ModernNameKind nameKind(Role r)
{
    switch (r) {
    case Role::layer: return ModernNameKind::layer;
    case Role::ltype: return ModernNameKind::ltype;
    case Role::style: return ModernNameKind::style;
    case Role::block: return ModernNameKind::block;
    case Role::dimstyle: return ModernNameKind::dimstyle;
    case Role::appid: return ModernNameKind::appid;
    case Role::view: return ModernNameKind::view;
    case Role::ucs: return ModernNameKind::ucs;
    default: return ModernNameKind::vport;
    }
}

// ---- forms of the names met before ----
// An open-addressed table of names and their forms, all kinds together; it
// takes names of up to formCacheText bytes until it is three quarters full:
// 12,288 names, so that the names of the blocks of a drawing's dimensions
// (one each) are found here in every pass too. Forms are at most
// modernNameLimit bytes.
constexpr std::size_t formCacheText = 63;
constexpr std::size_t formCacheSlots = 16384;
constexpr std::size_t formCacheFill = formCacheSlots / 4 * 3;
struct CachedForm {
    uint8_t nameLength;   // 0: an empty slot
    uint8_t formLength;
    uint8_t kind;
    char name[formCacheText];
    char form[modernNameLimit + 1];
};
CachedForm formCache[formCacheSlots];
std::size_t formCacheCount = 0;
// The slots taken, so that a drawing of few names clears only those (and the
// pages of the table that no drawing needed are never touched).
uint16_t formCacheTaken[formCacheFill];
static_assert(formCacheSlots <= 65536);
// Per slot taken: its place in formCacheTaken. The names that miss the
// recent forms below are mostly those of a drawing's many blocks, and every
// pass meets them in the order they were first met: the slot taken behind
// the one found last is looked at first, and fetched from memory ahead.
uint16_t formCacheOrder[formCacheSlots];
uint32_t formCacheNext[modernNameKinds];   // per kind: the slot to look at first; formCacheSlots: none
// Once the table is full: the last name of each kind not in it (a BLOCK's
// name and its group 3 are the same name, one behind the other).
CachedForm lastForm[modernNameKinds];

#if defined(__SSE2__)

// The first `n` (below 16) of the 16 bytes, zeros behind them.
inline __m128i leadingBytes(__m128i bytes, unsigned n)
{
    return _mm_and_si128(bytes, _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(n)),
                                               _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)));
}

// The short names met lately and their forms, two slots per hash, the
// layers' apart from the other kinds': most names of a drawing (its layers
// above all) come again and again, and are found here with a look or two,
// whatever the table behind holds; the names of many blocks, each met once
// in a pass, do not push the layers out.
struct RecentForm {
    char name[16];   // the name's bytes (those behind it not looked at)
    uint8_t length;  // 0: an empty slot
    uint8_t kind;
    char form[modernNameLimit + 1];
};
struct RecentSet {
    RecentForm slot[2];   // the one met last first
};
constexpr std::size_t recentFormSets = 256;   // for the layers, and as many for the other kinds
RecentSet recentForms[2 * recentFormSets];
bool recentFormsUsed = false;

void rememberRecentForm(RecentSet& set, ModernNameKind kind, __m128i name, std::size_t length, const char* form,
                        std::size_t formLength)
{
    set.slot[1] = set.slot[0];
    RecentForm& r = set.slot[0];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r.name), name);
    r.length = static_cast<uint8_t>(length);
    r.kind = static_cast<uint8_t>(kind);
    std::memcpy(r.form, form, formLength + 1);
    recentFormsUsed = true;
}
#endif

void clearFormCache()
{
#if defined(__SSE2__)
    if (recentFormsUsed) {
        for (RecentSet& set : recentForms) set.slot[0].length = set.slot[1].length = 0;
        recentFormsUsed = false;
    }
#endif
    for (CachedForm& f : lastForm) f.nameLength = 0;
    for (std::size_t k = 0; k < formCacheCount; ++k) formCache[formCacheTaken[k]].nameLength = 0;
    formCacheCount = 0;
    for (uint32_t& k : formCacheNext) k = formCacheSlots;
}

void applyRole(Role r, char* value)
{
    if (r == Role::keep || value[0] == '\0') return;
    if (r == Role::text)
        convertModernText(value, groupTextSize);
    else
        modernNameForm(nameKind(r), value);
}

// ---- release-12 entity types ----

enum class Special : uint8_t { none, dimension, viewport, block };

// Codes every entity may carry.
constexpr CodeSet commonCodes = codes({5, 6, 8, 38, 39, 62, 67, 210, 220, 230});

constexpr CodeSet without(CodeSet a, CodeSet b)
{
    for (int i = 0; i < 4; ++i) a.bits[i] &= ~b.bits[i];
    return a;
}

// Kept codes whose values the filter rewrites or notes.
constexpr CodeSet lookedAtCodes = codes({1, 2, 3, 4, 5, 6, 7, 8, 70});

struct Release12Type {
    const char* name;
    CodeSet kept;        // codes below 256 kept: the type's own and the common ones
    CodeSet plain;       // the kept codes that pass as they are
    Role role1, role2, role3;
    Special special;
    constexpr Release12Type(const char* n, CodeSet own, Role r1, Role r2, Role r3, Special s)
        : name(n), kept(join(commonCodes, own)), plain(without(join(commonCodes, own), lookedAtCodes)),
          role1(r1), role2(r2), role3(r3), special(s) {}
};
constexpr CodeSet corners = codes({10, 20, 30, 11, 21, 31, 12, 22, 32, 13, 23, 33});
constexpr CodeSet textCodes = codes({1, 7, 10, 20, 30, 11, 21, 31, 40, 41, 50, 51, 71, 72});

constexpr Role K = Role::keep;
constexpr Role T = Role::text;

const Release12Type release12Types[] = {
    {"LINE", codes({10, 20, 30, 11, 21, 31}), K, K, K, Special::none},
    {"POINT", codes({10, 20, 30, 50}), K, K, K, Special::none},
    {"CIRCLE", codes({10, 20, 30, 40}), K, K, K, Special::none},
    {"ARC", codes({10, 20, 30, 40, 50, 51}), K, K, K, Special::none},
    {"TRACE", corners, K, K, K, Special::none},
    {"SOLID", corners, K, K, K, Special::none},
    {"3DFACE", join(corners, codes({70})), K, K, K, Special::none},
    {"3DLINE", codes({10, 20, 30, 11, 21, 31}), K, K, K, Special::none},
    {"SHAPE", codes({2, 10, 20, 30, 40, 41, 50, 51}), K, K, K, Special::none},
    {"TEXT", join(textCodes, codes({73})), T, K, K, Special::none},
    {"INSERT", codes({2, 10, 20, 30, 41, 42, 43, 44, 45, 50, 66, 70, 71}), K, Role::block, K, Special::none},
    {"ATTDEF", join(textCodes, codes({2, 3, 70, 74})), T, T, T, Special::none},
    {"ATTRIB", join(textCodes, codes({2, 70, 74})), T, T, K, Special::none},
    {"POLYLINE", codes({10, 20, 30, 40, 41, 66, 70, 71, 72, 73, 74, 75}), K, K, K, Special::none},
    {"VERTEX", codes({10, 20, 30, 40, 41, 42, 50, 70, 71, 72, 73, 74}), K, K, K, Special::none},
    {"SEQEND", codes({}), K, K, K, Special::none},
    {"DIMENSION",
     join(corners, codes({1, 2, 3, 14, 24, 34, 15, 25, 35, 16, 26, 36, 40, 50, 51, 52, 53, 70})), T,
     Role::block, Role::dimstyle, Special::dimension},
    {"VIEWPORT", codes({10, 20, 30, 40, 41, 68, 69}), K, K, K, Special::viewport},
    {"BLOCK", codes({1, 2, 3, 10, 20, 30, 70}), T, Role::block, Role::block, Special::block},
    {"ENDBLK", codes({}), K, K, K, Special::none},
};

// The ways of the codes below 256 inside each type in the usual state (see
// modernUsual in converter.h), for the readers.
struct UsualWays {
    uint8_t way[256];
};
UsualWays usualWays[std::size(release12Types)];
// The same for a reading of a section whose handles an earlier reading of
// it has noted: the handle passes (see handlesNoted).
UsualWays usualWaysHandlesNoted[std::size(release12Types)];
const bool usualWaysMade = [] {
    for (std::size_t t = 0; t < std::size(release12Types); ++t) {
        const Release12Type& type = release12Types[t];
        // What entityGroup does with a kept group: keptGroup, which changes
        // nothing but the value.
        for (int c = 0; c < 256; ++c) {
            usualWays[t].way[c] = type.plain.has(c)                   ? modernUsual::pass
                                  : c == 0 || c == 101 || c == 102    ? modernUsual::full
                                  : type.kept.has(c)                  ? modernUsual::look
                                                                      : modernUsual::drop;
        }
        usualWaysHandlesNoted[t] = usualWays[t];
        if (usualWays[t].way[5] == modernUsual::look) usualWaysHandlesNoted[t].way[5] = modernUsual::pass;
    }
    return true;
}();

// Types of later releases with a release-12 form of their own. Every other
// type that release 12 lacks is drawn from its proxy graphics when it
// carries them, and left out when it does not.
struct ModernType {
    const char* name;   // upper case
    const ModernTranslator* translator;
};
const ModernType modernTypes[] = {
    {"LWPOLYLINE", &lwpolylineTranslator},
    {"MESH", &meshTranslator},
    {"ELLIPSE", &ellipseTranslator},
    {"SPLINE", &splineTranslator},
    {"HELIX", &splineTranslator},
    {"XLINE", &xlineTranslator},
    {"RAY", &xlineTranslator},
    {"MTEXT", &mtextTranslator},
    {"ACAD_TABLE", &tableTranslator},
    {"ARC_DIMENSION", &arcDimensionTranslator},
    {"LARGE_RADIAL_DIMENSION", &arcDimensionTranslator},
    {"LEADER", &leaderTranslator},
    {"HATCH", &hatchTranslator},
    {"MULTILEADER", &multileaderTranslator},
    {"MLEADER", &multileaderTranslator},
    {"MLINE", &mlineTranslator},
};

// The entity types of each first letter: bit i stands for release12Types[i]
// (the low half) and for modernTypes[i] (the high half).
struct TypesByLetter {
    uint64_t bits[256];
};
constexpr TypesByLetter typesByLetterOf(const Release12Type (&old)[std::size(release12Types)],
                                        const ModernType (&later)[std::size(modernTypes)])
{
    TypesByLetter t{};
    for (std::size_t i = 0; i < std::size(old); ++i)
        t.bits[static_cast<unsigned char>(old[i].name[0])] |= uint64_t{1} << i;
    for (std::size_t i = 0; i < std::size(later); ++i)
        t.bits[static_cast<unsigned char>(later[i].name[0])] |= uint64_t{1} << (32 + i);
    return t;
}
static_assert(std::size(release12Types) <= 32 && std::size(modernTypes) <= 32);
const TypesByLetter typesByLetter = typesByLetterOf(release12Types, modernTypes);

const char* upperName(const char* value, char* out, std::size_t size)
{
    std::size_t n = 0;
    for (; n + 1 < size && value[n] != '\0'; ++n) {
        const char c = value[n];
        out[n] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    out[n] = '\0';
    return out;
}

// A type's name in upper case, as upperTypeName gives it, equals `name` (a
// name of the tables below, of at most 31 bytes).
struct TypeName {
    char bytes[32];   // the name, zero-padded
};
template <class Type, std::size_t n>
std::array<TypeName, n> typeNamesOf(const Type (&types)[n])
{
    std::array<TypeName, n> names{};
    for (std::size_t i = 0; i < n; ++i) std::strncpy(names[i].bytes, types[i].name, sizeof names[i].bytes - 1);
    return names;
}
const std::array<TypeName, std::size(release12Types)> release12Names = typeNamesOf(release12Types);
const std::array<TypeName, std::size(modernTypes)> modernNames = typeNamesOf(modernTypes);

#if defined(__SSE2__)
// `upper` (32 bytes, a zero within them) names the type of `name`: the bytes
// up to its zero, the zero included, are the name's.
inline bool sameTypeName(const char* upper, const TypeName& name)
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + 16));
    const uint32_t zeros = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_setzero_si128()))) |
                           static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, _mm_setzero_si128()))) << 16;
    const uint32_t same =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(name.bytes))))) |
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(name.bytes + 16))))) << 16;
    // The bytes up to the first zero, and it.
    const uint32_t looked = zeros ^ (zeros - 1);
    return (same & looked) == looked;
}
#else
inline bool sameTypeName(const char* upper, const TypeName& name) { return std::strcmp(upper, name.bytes) == 0; }
#endif

// upperName of an entity type into 32 bytes: the first 31 characters at most.
// `value` is a buffer of groupTextSize bytes.
void upperTypeName(const char* value, char* out)
{
#if defined(__SSE2__)
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value + 16));
    const auto upper = [](__m128i v) {
        // Bytes from 0x80 on are negative here: never taken for a letter.
        const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('z' + 1)));
        return _mm_sub_epi8(v, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
    };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), upper(a));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), upper(b));
    const uint32_t zeros = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_setzero_si128()))) |
                           static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, _mm_setzero_si128()))) << 16;
    // The text's zero stays a zero; without one in the 32 bytes it is cut at 31.
    if (zeros == 0) out[31] = '\0';
#else
    upperName(value, out, 32);
#endif
}

// The release-12 type of a name in upperTypeName's form, -1 for none.
int release12TypeOfUpper(const char* upper)
{
    const uint32_t candidates = static_cast<uint32_t>(typesByLetter.bits[static_cast<unsigned char>(upper[0])]);
    for (uint32_t m = candidates; m != 0; m &= m - 1) {
        const int k = std::countr_zero(m);
        if (sameTypeName(upper, release12Names[k])) return k;
    }
    return -1;
}

// ---- tables ----

enum class Table : uint8_t { none, layer, ltype, style, view, ucs, vport, appid, dimstyle, blockRecord, other };

struct TableRule {
    const char* name;
    Table table;
    Role nameRole;
    CodeSet kept;
};

const TableRule tableRules[] = {
    {"LAYER", Table::layer, Role::layer, codes({2, 6, 62, 70})},
    {"LTYPE", Table::ltype, Role::ltype, codes({2, 3, 40, 49, 70, 72, 73})},
    {"STYLE", Table::style, Role::style, codes({2, 3, 4, 40, 41, 42, 50, 70, 71})},
    {"VIEW", Table::view, Role::view,
     codes({2, 10, 20, 11, 21, 31, 12, 22, 32, 40, 41, 42, 43, 44, 50, 70, 71})},
    {"UCS", Table::ucs, Role::ucs, codes({2, 10, 20, 30, 11, 21, 31, 12, 22, 32, 70})},
    {"VPORT", Table::vport, Role::vport,
     codes({2,  10, 20, 11, 21, 12, 22, 13, 23, 14, 24, 15, 25, 16, 26, 36, 17, 27, 37, 40,
            41, 42, 43, 44, 50, 51, 70, 71, 72, 73, 74, 75, 76, 77, 78})},
    {"APPID", Table::appid, Role::appid, codes({2, 70})},
    {"DIMSTYLE", Table::dimstyle, Role::dimstyle,
     codes({2,   3,   4,   5,   6,   7,   40,  41,  42,  43,  44,  45,  46,  47,  48,  70,
            71,  72,  73,  74,  75,  76,  77,  78,  140, 141, 142, 143, 144, 145, 146, 147,
            170, 171, 172, 173, 174, 175, 176, 177, 178})},
    {"BLOCK_RECORD", Table::blockRecord, Role::block, codes({})},
};

// ---- header ----

enum class HeaderVar : uint8_t { drop, keep, text, name, acadver, codepage };

struct HeaderName {
    const char* name;
    Role role;
};

// Name variables of release 12 and the kind of name each holds.
const HeaderName headerNames[] = {
    {"$CLAYER", Role::layer},   {"$CELTYPE", Role::ltype},  {"$TEXTSTYLE", Role::style},
    {"$DIMSTYLE", Role::dimstyle}, {"$DIMBLK", Role::block}, {"$DIMBLK1", Role::block},
    {"$DIMBLK2", Role::block},  {"$UCSNAME", Role::ucs},    {"$PUCSNAME", Role::ucs},
};

// The other variables of a release-12 HEADER; texts are marked.
const char* const headerTexts[] = {"$MENU", "$DIMPOST", "$DIMAPOST"};
const char* const headerOthers[] = {
    "$ANGBASE",   "$ANGDIR",    "$ATTDIA",     "$ATTMODE",    "$ATTREQ",     "$AUNITS",
    "$AUPREC",    "$AXISMODE",  "$AXISUNIT",   "$BLIPMODE",   "$CECOLOR",    "$CHAMFERA",
    "$CHAMFERB",  "$COORDS",    "$DIMALT",     "$DIMALTD",    "$DIMALTF",    "$DIMASO",
    "$DIMASZ",    "$DIMCEN",    "$DIMCLRD",    "$DIMCLRE",    "$DIMCLRT",    "$DIMDLE",
    "$DIMDLI",    "$DIMEXE",    "$DIMEXO",     "$DIMGAP",     "$DIMLFAC",    "$DIMLIM",
    "$DIMRND",    "$DIMSAH",    "$DIMSCALE",   "$DIMSE1",     "$DIMSE2",     "$DIMSHO",
    "$DIMSOXD",   "$DIMTAD",    "$DIMTFAC",    "$DIMTIH",     "$DIMTIX",     "$DIMTM",
    "$DIMTOFL",   "$DIMTOH",    "$DIMTOL",     "$DIMTP",      "$DIMTSZ",     "$DIMTVP",
    "$DIMTXT",    "$DIMZIN",    "$DRAGMODE",   "$ELEVATION",  "$EXTMAX",     "$EXTMIN",
    "$FASTZOOM",  "$FILLETRAD", "$FILLMODE",   "$GRIDMODE",   "$GRIDUNIT",   "$HANDSEED",
    "$INSBASE",   "$LIMCHECK",  "$LIMMAX",     "$LIMMIN",     "$LTSCALE",    "$LUNITS",
    "$LUPREC",    "$MAXACTVP",  "$MIRRTEXT",   "$ORTHOMODE",  "$OSMODE",     "$PDMODE",
    "$PDSIZE",    "$PELEVATION", "$PEXTMAX",   "$PEXTMIN",    "$PINSBASE",   "$PLIMCHECK",
    "$PLIMMAX",   "$PLIMMIN",   "$PLINEGEN",   "$PLINEWID",   "$PSLTSCALE",  "$PUCSORG",
    "$PUCSXDIR",  "$PUCSYDIR",  "$QTEXTMODE",  "$REGENMODE",  "$SHADEDGE",   "$SHADEDIF",
    "$SKETCHINC", "$SKPOLY",    "$SNAPANG",    "$SNAPBASE",   "$SNAPISOPAIR", "$SNAPMODE",
    "$SNAPSTYLE", "$SNAPUNIT",  "$SPLFRAME",   "$SPLINESEGS", "$SPLINETYPE", "$SURFTAB1",
    "$SURFTAB2",  "$SURFTYPE",  "$SURFU",      "$SURFV",      "$TDCREATE",   "$TDINDWG",
    "$TDUPDATE",  "$TDUSRTIMER", "$TEXTSIZE",  "$THICKNESS",  "$TILEMODE",   "$TRACEWID",
    "$UCSORG",    "$UCSXDIR",   "$UCSYDIR",    "$UNITMODE",   "$USERI1",     "$USERI2",
    "$USERI3",    "$USERI4",    "$USERI5",     "$USERR1",     "$USERR2",     "$USERR3",
    "$USERR4",    "$USERR5",    "$USRTIMER",   "$VIEWCTR",    "$VIEWDIR",    "$VIEWSIZE",
    "$VISRETAIN", "$WORLDVIEW",
};

const char* const modernVersions[] = {"AC1012", "AC1014", "AC1015", "AC1018",
                                      "AC1021", "AC1024", "AC1027", "AC1032"};

struct HeaderEntry {
    HeaderVar kind;
    Role role;
};

const std::unordered_map<std::string, HeaderEntry>& headerIndex()
{
    static const std::unordered_map<std::string, HeaderEntry> index = [] {
        std::unordered_map<std::string, HeaderEntry> m;
        for (const HeaderName& h : headerNames) m.emplace(h.name, HeaderEntry{HeaderVar::name, h.role});
        for (const char* t : headerTexts) m.emplace(t, HeaderEntry{HeaderVar::text, Role::text});
        for (const char* o : headerOthers) m.emplace(o, HeaderEntry{HeaderVar::keep, Role::keep});
        m.emplace("$ACADVER", HeaderEntry{HeaderVar::acadver, Role::keep});
        m.emplace("$DWGCODEPAGE", HeaderEntry{HeaderVar::codepage, Role::keep});
        return m;
    }();
    return index;
}

// ---- state of the drawing being read ----

enum class Mode : uint8_t { watch, modern, release12 };
enum class Section : uint8_t { none, named, header, tables, blocks, entities, skipped };

Mode mode = Mode::release12;
Section section = Section::none;

// The largest handle is noted by every reading of a section. Once a pass has
// read the ENTITIES section to its end (the viewport pass) or the BLOCKS
// section (the block-name pass), the reading that writes it (the entity
// pass, the definition pass: the same section, found by the same search)
// can note no larger one, and passes its handles on unnoted.
ModernPass filterPass = ModernPass::header;
bool entitiesHandlesNoted = false, blocksHandlesNoted = false;   // by an earlier pass
bool entitiesNotedNow = false, blocksNotedNow = false;           // in this pass
bool handlesNoted()
{
    return section == Section::entities ? entitiesNotedNow : section == Section::blocks && blocksNotedNow;
}
char acadver[groupTextSize] = "";

// HEADER
HeaderVar headerVar = HeaderVar::drop;
Role headerRole = Role::keep;

// TABLES
Table table = Table::none;
const TableRule* tableRule = nullptr;
bool tableNameNext = false;   // the group after 0 TABLE names the table
bool tableHead = false;       // between the table's name and its first entry
bool entryXdata = false;      // a table entry's extended data: left out
uint64_t entryHandle = 0;
bool entryHasHandle = false;

// Groups 102 "{..." to 102 "}", left out with everything between.
bool inBraces = false;

// ENTITIES and BLOCKS
const Release12Type* entity = nullptr;   // null: no entity, or one left out
bool modernActive = false;    // an entity of a later type is in hand
// The 0 group that ended an entity drawn in place: it is read again once the
// entity's release-12 entities have been handed on.
bool deferred = false;
bool producing = false;
char deferredValue[groupTextSize];
bool embedded = false;        // behind 101 (an attribute's embedded text)
bool inXdata = false;
bool dropApplication = false; // extended data of ACAD replaced by the filter's own
bool blockNameNext = false;   // a BLOCK whose name decides whether it is kept
bool inLayout = false;        // a further layout's block: left out up to its ENDBLK
bool layoutEnd = false;       // in that block's ENDBLK

// Layer handles and names (of the LAYER table), for VIEWPORT frozen layers.
std::unordered_map<uint64_t, std::string> layerNames;

// The LAYER and LTYPE entries in the order of their tables (proxy graphics
// name layers and linetypes by their position); an entry read again in a
// later pass keeps its place.
struct TableOrder {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    void note(const char* name)
    {
        if (seen.insert(name).second) names.emplace_back(name);
    }
    void clear()
    {
        names.clear();
        seen.clear();
    }
};
TableOrder layerOrder, ltypeOrder;

// Handles and names of the BLOCK_RECORD and STYLE entries as the DXF has
// them, for entities that name a block or a text style by its handle: open
// addressing over 16-byte slots (handle, offset of the name), the names one
// after another in one text, each ended by its NUL. The first name given to
// a handle stays. About 30 bytes and the name per record.
class HandleNames {
public:
    void try_emplace(uint64_t handle, const char* name) {
        // Offsets are 32-bit: beyond 4 GB of names the rest are not kept.
        if (texts_.size() + groupTextSize >= empty) return;
        if (4 * (count_ + 1) > 3 * slots_.size()) grow();
        Slot* s = probe(handle);
        if (s->offset != empty) return;
        s->handle = handle;
        s->offset = static_cast<uint32_t>(texts_.size());
        texts_.append(name);
        texts_.push_back('\0');
        ++count_;
    }
    // The name of `handle`, or nullptr.
    const char* find(uint64_t handle) const {
        if (slots_.empty()) return nullptr;
        const Slot* s = const_cast<HandleNames*>(this)->probe(handle);
        return s->offset == empty ? nullptr : texts_.data() + s->offset;
    }
    void clear() {
        slots_.clear();
        slots_.shrink_to_fit();
        texts_.clear();
        texts_.shrink_to_fit();
        count_ = 0;
    }

private:
    static constexpr uint32_t empty = 0xFFFFFFFFu;
    struct Slot {
        uint64_t handle = 0;
        uint32_t offset = empty;
    };
    Slot* probe(uint64_t handle) {
        const size_t mask = slots_.size() - 1;
        uint64_t h = handle * 0x9E3779B97F4A7C15ULL;
        for (size_t i = static_cast<size_t>(h >> 32) & mask;; i = (i + 1) & mask)
            if (slots_[i].offset == empty || slots_[i].handle == handle) return &slots_[i];
    }
    void grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
        for (const Slot& s : old)
            if (s.offset != empty) *probe(s.handle) = s;
    }
    std::vector<Slot> slots_;
    std::string texts_;
    size_t count_ = 0;
};
HandleNames blockRecordNames, styleNames;
uint64_t recordHandle = 0;
bool recordHasHandle = false;
// ---- entry values the translators read: text style width factors (41) and
// dimension style arrow sizes (41 DIMASZ, 40 DIMSCALE), by release-12 name ----
struct NotedEntry {
    double a = -1.0, b = -1.0;   // STYLE: a width factor; DIMSTYLE: a DIMASZ, b DIMSCALE; -1 unset
};
std::unordered_map<std::string, NotedEntry> styleEntries, dimstyleEntries;
std::string notedName;   // name of the entry in hand, "" until its 2 group
NotedEntry noted;

void noteEntryValue(int16_t c, const char* value)
{
    if (c == 2) notedName = value;
    else if (c == 41) noted.a = groupReal(value);
    else if (c == 40) noted.b = groupReal(value);
    else return;
    if (notedName.empty()) return;
    if (table == Table::style) styleEntries[notedName] = noted;
    if (table == Table::dimstyle) dimstyleEntries[notedName] = noted;
}

// VIEWPORT settings of later releases.
struct ViewportSettings {
    bool present;
    double target[3], direction[3], twist, height, center[2], lens, frontclip, backclip;
    double snapangle, snapbase[2], snapspacing[2], gridspacing[2];
    int32_t status;
    int16_t circlezoom;
    std::vector<uint64_t> frozen;
};
ViewportSettings viewport;
bool inViewport = false;
constexpr std::size_t frozenLimit = 256;

// Entities left out: counted once each (at their first reading, by position).
struct LeftOut {
    std::string name;
    long count;
    long reported;
};
std::vector<LeftOut> leftOut;
long lastCounted = -1;

bool parseHandle(const char* text, uint64_t& handle)
{
    while (*text == ' ') ++text;
    uint64_t h = 0;
    int n = 0;
    for (; hexDigitValue(*text) >= 0 && n < 16; ++text, ++n) h = (h << 4) | static_cast<uint64_t>(hexDigitValue(*text));
    handle = h;
    return n > 0;
}


void noteNamedRecord(int16_t c, const char* value)
{
    if (c == 5) recordHasHandle = parseHandle(value, recordHandle);
    if (c != 2 || !recordHasHandle) return;
    (table == Table::style ? styleNames : blockRecordNames).try_emplace(recordHandle, value);
    recordHasHandle = false;
}

void pushReal(int16_t code, double v) { push(code, NumberText(v).text); }

void pushInt(int16_t code, long v) { push(code, NumberText(v).text); }

void resetEntity()
{
    entity = nullptr;
    modernActive = false;
    embedded = inXdata = dropApplication = inBraces = false;
    blockNameNext = false;
    inViewport = false;
}

void resetSectionState()
{
    resetEntity();
    table = Table::none;
    tableRule = nullptr;
    tableNameNext = tableHead = entryXdata = false;
    inLayout = layoutEnd = false;
    headerVar = HeaderVar::drop;
    if (holding) clearQueue();
}

void startViewport()
{
    viewport.present = false;
    viewport.target[0] = viewport.target[1] = viewport.target[2] = 0.0;
    viewport.direction[0] = viewport.direction[1] = 0.0;
    viewport.direction[2] = 1.0;
    viewport.twist = viewport.height = viewport.center[0] = viewport.center[1] = 0.0;
    viewport.lens = 50.0;
    viewport.frontclip = viewport.backclip = 0.0;
    viewport.snapangle = 0.0;
    viewport.snapbase[0] = viewport.snapbase[1] = 0.0;
    viewport.snapspacing[0] = viewport.snapspacing[1] = 0.0;
    viewport.gridspacing[0] = viewport.gridspacing[1] = 0.0;
    viewport.status = 0;
    viewport.circlezoom = 100;
    viewport.frozen.clear();
    inViewport = true;
}

// A VIEWPORT group of the later releases' settings: stored, true; false for
// any other group.
bool viewportSetting(int16_t c, const char* value)
{
    ViewportSettings& v = viewport;
    const double x = groupReal(value);
    switch (c) {
    case 12: v.center[0] = x; break;
    case 22: v.center[1] = x; break;
    case 13: v.snapbase[0] = x; break;
    case 23: v.snapbase[1] = x; break;
    case 14: v.snapspacing[0] = x; break;
    case 24: v.snapspacing[1] = x; break;
    case 15: v.gridspacing[0] = x; break;
    case 25: v.gridspacing[1] = x; break;
    case 16: v.direction[0] = x; break;
    case 26: v.direction[1] = x; break;
    case 36: v.direction[2] = x; break;
    case 17: v.target[0] = x; break;
    case 27: v.target[1] = x; break;
    case 37: v.target[2] = x; break;
    case 42: v.lens = x; break;
    case 43: v.frontclip = x; break;
    case 44: v.backclip = x; break;
    case 45: v.height = x; break;
    case 50: v.snapangle = x / radConv; break;
    case 51: v.twist = x / radConv; break;
    case 72: v.circlezoom = static_cast<int16_t>(groupInteger(value)); break;
    case 90: v.status = groupInteger(value); break;
    case 331: {
        uint64_t h;
        if (parseHandle(value, h) && v.frozen.size() < frozenLimit) v.frozen.push_back(h);
        break;
    }
    default: return false;
    }
    v.present = true;
    return true;
}

// The release-12 extended data of the viewport in hand (application ACAD,
// "MVIEW"), queued behind the entity's own groups.
void queueViewportData()
{
    inViewport = false;
    if (!viewport.present) return;
    const ViewportSettings& v = viewport;
    char name[groupTextSize];
    std::strcpy(name, "ACAD");
    modernNameForm(ModernNameKind::appid, name);
    push(1001, name);
    push(1000, "MVIEW");
    push(1002, "{");
    pushInt(1070, 16);
    pushReal(1010, v.target[0]);
    pushReal(1020, v.target[1]);
    pushReal(1030, v.target[2]);
    pushReal(1010, v.direction[0]);
    pushReal(1020, v.direction[1]);
    pushReal(1030, v.direction[2]);
    pushReal(1040, v.twist);
    pushReal(1040, v.height);
    pushReal(1040, v.center[0]);
    pushReal(1040, v.center[1]);
    pushReal(1040, v.lens);
    pushReal(1040, v.frontclip);
    pushReal(1040, v.backclip);
    pushInt(1070, v.status & 31);
    pushInt(1070, v.circlezoom);
    pushInt(1070, 1);                       // fast zoom
    pushInt(1070, (v.status & 32) ? 1 : 0); // UCS icon
    // Later releases keep these switches as bits of group 90: snap 256,
    // grid 512, isometric snap style 1024, isopair top 4096 and right 8192
    // (both: left). Release 12's isopair is 0 left, 1 top, 2 right.
    const int32_t top = v.status & 4096, right = v.status & 8192;
    pushInt(1070, (v.status & 256) ? 1 : 0);        // snap
    pushInt(1070, (v.status & 512) ? 1 : 0);        // grid
    pushInt(1070, (v.status & 1024) ? 1 : 0);       // snap style
    pushInt(1070, top && !right ? 1 : right && !top ? 2 : 0);  // snap isopair
    pushReal(1040, v.snapangle);
    pushReal(1040, v.snapbase[0]);
    pushReal(1040, v.snapbase[1]);
    pushReal(1040, v.snapspacing[0]);
    pushReal(1040, v.snapspacing[1]);
    pushReal(1040, v.gridspacing[0]);
    pushReal(1040, v.gridspacing[1]);
    pushInt(1070, 0);                       // hide plot
    push(1002, "{");
    for (uint64_t h : v.frozen) {
        const auto it = layerNames.find(h);
        if (it == layerNames.end()) continue;
        // Two places stay for the closing braces.
        if (queueCount + 2 >= queueCapacity) break;
        char layer[groupTextSize];
        copyGroupText(layer, sizeof layer, it->second.c_str());
        modernNameForm(ModernNameKind::layer, layer);
        push(1003, layer);
    }
    push(1002, "}");
    push(1002, "}");
}

void countLeftOut(const char* name, FILE* dxf)
{
    const long at = std::ftell(dxf);
    if (at <= lastCounted) return;
    lastCounted = at;
    for (LeftOut& l : leftOut)
        if (l.name == name) {
            ++l.count;
            return;
        }
    leftOut.push_back(LeftOut{name, 1, 0});
}

void reportLeftOut()
{
    for (LeftOut& l : leftOut) {
        if (l.count == l.reported) continue;
        std::printf("\n    QUARN Warning : %ld entities of type %s have no release-12 form, left out\n\n",
                    l.count - l.reported, l.name.c_str());
        l.reported = l.count;
    }
}

// A further layout's block: *Paper_Space followed by more characters.
bool isLayoutBlock(const char* name)
{
    static constexpr char prefix[] = "*PAPER_SPACE";
    for (std::size_t i = 0; i + 1 < sizeof prefix; ++i) {
        char c = name[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != prefix[i]) return false;
    }
    return name[sizeof prefix - 1] != '\0';
}

enum class Action : uint8_t { pass, drop };

// Groups 102 "{name" to 102 "}" and everything between them (application
// groups of later releases): true for each of them.
bool inBracedGroups(int16_t c, const char* value)
{
    if (inBraces) {
        if (c == 102 && value[0] == '}') inBraces = false;
        return true;
    }
    if (c != 102) return false;
    inBraces = value[0] == '{';
    return true;
}

// ---- HEADER ----

Action headerGroup(int16_t c, char* value)
{
    if (c == 9) {
        const auto& index = headerIndex();
        const auto it = index.find(value);
        if (it == index.end()) {
            headerVar = HeaderVar::drop;
            return Action::drop;
        }
        headerVar = it->second.kind;
        headerRole = it->second.role;
        return Action::pass;
    }
    switch (headerVar) {
    case HeaderVar::drop: return Action::drop;
    case HeaderVar::keep:
        if (c == 5) noteModernHandseed(value);   // $HANDSEED is the only handle of the HEADER
        return Action::pass;
    case HeaderVar::text:
    case HeaderVar::name: applyRole(headerRole, value); return Action::pass;
    case HeaderVar::codepage:
        setModernTextEncoding(acadver, value);
        return Action::pass;
    case HeaderVar::acadver:
        // Read as release 12; the handles are kept.
        std::strcpy(value, "AC1009");
        push(static_cast<int16_t>(c), value);
        push(9, "$HANDLING");
        push(70, "1");
        headerVar = HeaderVar::drop;
        return Action::drop;
    }
    return Action::drop;
}

// ---- TABLES ----

Action tableGroup(int16_t c, char* value)
{
    if (c == 0) {
        inBraces = entryXdata = false;
        entryHasHandle = false;
        recordHasHandle = false;
        notedName.clear();
        noted = NotedEntry{};
        if (equalNoCase(value, "TABLE")) {
            tableNameNext = true;
            tableHead = true;
            table = Table::none;
            tableRule = nullptr;
            return Action::pass;
        }
        // ENDTAB keeps the table's kind: its entries may be read again.
        tableHead = false;
        tableNameNext = false;
        if (equalNoCase(value, "ENDTAB")) return Action::pass;
        return table == Table::blockRecord ? Action::drop : Action::pass;
    }
    if (tableNameNext) {
        tableNameNext = false;
        if (c == 2) {
            table = Table::other;
            for (const TableRule& r : tableRules)
                if (equalNoCase(value, r.name)) {
                    table = r.table;
                    tableRule = &r;
                }
            return Action::pass;
        }
    }
    if (tableHead) return c == 70 ? Action::pass : Action::drop;
    if ((table == Table::blockRecord || table == Table::style) && !entryXdata && !inBraces) noteNamedRecord(c, value);
    if (table == Table::blockRecord || entryXdata) return Action::drop;
    if (inBracedGroups(c, value)) return Action::drop;
    if (c >= 1000) {
        entryXdata = true;
        return Action::drop;
    }
    if (tableRule == nullptr) return Action::pass;   // a table release 12 does not read
    if (c == 5 && table == Table::layer) entryHasHandle = parseHandle(value, entryHandle);
    if (!tableRule->kept.has(c)) return Action::drop;
    if (c == 2) {
        if (table == Table::layer && entryHasHandle) layerNames.try_emplace(entryHandle, value);
        if (table == Table::layer) layerOrder.note(value);
        if (table == Table::ltype) ltypeOrder.note(value);
        applyRole(tableRule->nameRole, value);
        if (table == Table::style || table == Table::dimstyle) noteEntryValue(c, value);
        return Action::pass;
    }
    if ((table == Table::style || table == Table::dimstyle) && (c == 40 || c == 41)) noteEntryValue(c, value);
    switch (table) {
    case Table::layer:
        if (c == 6) applyRole(Role::ltype, value);
        break;
    case Table::ltype:
        if (c == 3) applyRole(Role::text, value);
        break;
    case Table::style:
        if (c == 3) {
            // A TrueType or OpenType font: release 12 draws the text in txt.
            const std::size_t n = std::strlen(value);
            if (n > 4 && value[n - 4] == '.') {
                char ext[4];
                upperName(value + n - 3, ext, sizeof ext);
                if (std::strcmp(ext, "TTF") == 0 || std::strcmp(ext, "TTC") == 0 || std::strcmp(ext, "OTF") == 0)
                    std::strcpy(value, "txt");
            }
        }
        break;
    case Table::dimstyle:
        if (c == 3 || c == 4) applyRole(Role::text, value);
        if (c >= 5 && c <= 7) applyRole(Role::block, value);
        break;
    default: break;
    }
    return Action::pass;
}

// ---- ENTITIES and BLOCKS ----

Action xdataGroup(int16_t c, char* value)
{
    switch (c) {
    case 1001:
        applyRole(Role::appid, value);
        dropApplication = viewport.present && entity != nullptr && entity->special == Special::viewport &&
                          std::strcmp(value, "ACAD") == 0;
        break;
    case 1000: applyRole(Role::text, value); break;
    case 1003: applyRole(Role::layer, value); break;
    default: break;
    }
    return dropApplication ? Action::drop : Action::pass;
}

Action entityStart(char* value)
{
    if (inViewport) queueViewportData();
    resetEntity();
    if (inLayout) {
        if (layoutEnd) {
            inLayout = layoutEnd = false;
        } else {
            layoutEnd = equalNoCase(value, "ENDBLK");
            return Action::drop;
        }
    }
    if ((value[0] | 0x20) == 'e' && equalNoCase(value, "ENDSEC")) {
        if (section == Section::entities) reportLeftOut();
        if (section == Section::entities && filterPass == ModernPass::viewports) entitiesHandlesNoted = true;
        if (section == Section::blocks && filterPass == ModernPass::blockNames) blocksHandlesNoted = true;
        section = Section::none;
        return Action::pass;
    }
    char upper[32];
    upperTypeName(value, upper);
    if (const int k = release12TypeOfUpper(upper); k >= 0) {
        const Release12Type& t = release12Types[k];
        entity = &t;
        if (t.special == Special::viewport) startViewport();
        if (t.special == Special::block && section == Section::blocks) {
            // Held until its name shows whether it is a further layout.
            blockNameNext = true;
            holding = true;
            push(0, value);
            return Action::drop;
        }
        return Action::pass;
    }
    const uint64_t candidates = typesByLetter.bits[static_cast<unsigned char>(upper[0])];
    const ModernTranslator* t = &proxyTranslator;
    for (uint32_t m = static_cast<uint32_t>(candidates >> 32); m != 0; m &= m - 1) {
        const int k = std::countr_zero(m);
        if (sameTypeName(upper, modernNames[k])) t = modernTypes[k].translator;
    }
    beginModernEntity(t, upper, section == Section::blocks);
    modernActive = true;
    return Action::drop;
}

Action keptGroup(const Release12Type& t, int16_t c, char* value);

Action entityGroup(int16_t c, char* value, FILE* dxf)
{
    if (c == 0) {
        if (modernActive) {
            modernActive = false;
            switch (endModernEntity()) {
            case ModernOutcome::leftOut: countLeftOut(modernEntity().type, dxf); break;
            case ModernOutcome::queued: break;
            case ModernOutcome::producing:
                // Its entities go first; this group is read again behind them.
                copyGroupText(deferredValue, sizeof deferredValue, value);
                deferred = producing = true;
                return Action::drop;
            }
        }
        if (blockNameNext) holding = false;   // a BLOCK without name
        return entityStart(value);
    }
    if (inLayout || (entity == nullptr && !modernActive)) return Action::drop;
    if (inBracedGroups(c, value)) return Action::drop;
    if (c == 999) return Action::drop;
    if (modernActive) {
        modernEntityGroup(c, value);
        return Action::drop;
    }
    if (c >= 1000) {
        if (inViewport) {
            queueViewportData();
            const Action a = xdataGroup(c, value);
            inXdata = true;
            if (a == Action::pass) push(c, value);
            return Action::drop;
        }
        inXdata = true;
        return xdataGroup(c, value);
    }
    if (inXdata) return Action::drop;   // groups below 1000 inside extended data
    if (embedded) return Action::drop;
    if (c == 101) {
        embedded = true;
        return Action::drop;
    }
    if (inViewport && viewportSetting(c, value)) return Action::drop;
    const Release12Type& t = *entity;
    if (!t.kept.has(c)) return Action::drop;
    return keptGroup(t, c, value);
}

// A kept group of a release-12 entity.
Action keptGroup(const Release12Type& t, int16_t c, char* value)
{
    // Coordinates and the other numbers pass as they are.
    if (c > 8 && c != 70) return Action::pass;
    switch (c) {
    case 1: applyRole(t.role1, value); break;
    case 2:
        if (blockNameNext) {
            blockNameNext = false;
            if (isLayoutBlock(value)) {
                clearQueue();
                entity = nullptr;
                inLayout = true;
                return Action::drop;
            }
            holding = false;
        }
        applyRole(t.role2, value);
        break;
    case 3: applyRole(t.role3, value); break;
    case 5:
        if (!handlesNoted()) noteModernHandle(value);
        break;
    case 6: applyRole(Role::ltype, value); break;
    case 7: applyRole(Role::style, value); break;
    case 8: applyRole(Role::layer, value); break;
    case 70:
        if (t.special == Special::dimension) {
            const int32_t flags = groupInteger(value) & ~32;
            const std::to_chars_result r = std::to_chars(value, value + groupTextSize - 1, flags);
            *r.ptr = '\0';
        }
        break;
    default: break;
    }
    return Action::pass;
}

// ---- sections ----

Action sectionName(int16_t c, char* value)
{
    if (c != 2) {
        section = Section::none;
        return Action::pass;
    }
    if (equalNoCase(value, "HEADER")) {
        // Once the drawing is known to be modern it stays so: a further
        // HEADER section in a damaged file does not turn the filter off.
        section = Section::header;
    } else if (equalNoCase(value, "TABLES"))
        section = Section::tables;
    else if (equalNoCase(value, "BLOCKS")) {
        section = Section::blocks;
        startModernSection(true);
    } else if (equalNoCase(value, "ENTITIES")) {
        section = Section::entities;
        startModernSection(false);
    }
    else
        section = Section::skipped;   // CLASSES, OBJECTS, THUMBNAILIMAGE, ACDSDATA, ...
    return Action::pass;
}

// Undecided drawing: only its HEADER has been read. $ACADVER decides.
Action watchGroup(int16_t c, char* value)
{
    if (section == Section::named) {
        if (c == 2 && equalNoCase(value, "HEADER")) {
            section = Section::header;
            return Action::pass;
        }
        // No HEADER section: a binary file of two-byte codes is modern all
        // the same, any other is read as release 12.
        mode = binaryCodeWidth == 2 ? Mode::modern : Mode::release12;
        if (mode == Mode::modern) return sectionName(c, value);
        return Action::pass;
    }
    if (c == 0) {
        if (equalNoCase(value, "SECTION")) {
            section = Section::named;
            return Action::pass;
        }
        if (section == Section::header && equalNoCase(value, "ENDSEC")) mode = Mode::release12;
        return Action::pass;
    }
    if (section != Section::header) return Action::pass;
    if (c == 9) {
        headerVar = equalNoCase(value, "$ACADVER") ? HeaderVar::acadver : HeaderVar::keep;
        return Action::pass;
    }
    if (headerVar != HeaderVar::acadver) return Action::pass;
    bool modern = false;
    for (const char* v : modernVersions) modern = modern || std::strcmp(value, v) == 0;
    if (!modern) {
        if (binaryCodeWidth != 2) mode = Mode::release12;
        headerVar = HeaderVar::keep;
        return Action::pass;
    }
    mode = Mode::modern;
    copyGroupText(acadver, sizeof acadver, value);
    setModernTextEncoding(acadver, nullptr);
    return headerGroup(c, value);
}

Action filterGroup(int16_t c, char* value, FILE* dxf)
{
    if (mode == Mode::watch) return watchGroup(c, value);
    if (mode == Mode::release12) return Action::pass;
    if (c == 0 && (value[0] | 0x20) == 's' && equalNoCase(value, "SECTION")) {
        resetSectionState();
        section = Section::named;
        return Action::pass;
    }
    switch (section) {
    case Section::named: return sectionName(c, value);
    case Section::header:
        if (c == 0) {
            if (equalNoCase(value, "ENDSEC")) section = Section::none;
            return Action::pass;
        }
        if (c == 999) return Action::drop;
        return headerGroup(c, value);
    case Section::tables:
        if (c == 0 && equalNoCase(value, "ENDSEC")) {
            section = Section::none;
            return Action::pass;
        }
        if (c == 999) return Action::drop;
        return tableGroup(c, value);
    case Section::blocks:
    case Section::entities: return entityGroup(c, value, dxf);
    case Section::skipped:
        if (c == 0 && equalNoCase(value, "ENDSEC")) {
            section = Section::none;
            return Action::pass;
        }
        return Action::drop;
    case Section::none: return c == 999 ? Action::drop : Action::pass;
    }
    return Action::pass;
}

Fast usualState()
{
    if (mode != Mode::modern || queueCount != 0 || holding || producing || deferred) return Fast::none;
    if (section == Section::skipped) return Fast::skipped;
    if ((section == Section::entities || section == Section::blocks) && entity != nullptr && !modernActive &&
        !inLayout && !inBraces && !embedded && !inViewport && !blockNameNext) {
        if (!inXdata) return Fast::entity;
        if (!dropApplication) return Fast::xdata;
    }
    // Inside an entity of a later type, every group but a few goes to its
    // translator.
    if ((section == Section::entities || section == Section::blocks) && modernActive && !inLayout && !inBraces &&
        usualReadsOn)
        return Fast::modern;
    return Fast::none;
}

enum class Way : uint8_t { pass, drop, full, feed };

// What filterGroup does with a group of code `c` in the usual state: pass or
// drop it with nothing else to do, feed it to the translator of the entity
// of a later type in hand (and drop it), or the full way.
inline Way usualWay(int16_t c)
{
    if (fast == Fast::modern) return c == 0 || c == 102 ? Way::full : c == 999 ? Way::drop : Way::feed;
    if (fast == Fast::skipped) return c == 0 ? Way::full : Way::drop;
    if (fast == Fast::xdata) {
        // Items of extended data pass, those with names or texts take the
        // full way; groups below 1000 inside it are left out.
        if (c >= 1000) return c <= 1001 || c == 1003 ? Way::full : Way::pass;
        return c == 0 || c == 102 ? Way::full : Way::drop;
    }
    // Inside a release-12 entity the ways of usualWays, a kept group taking
    // the full way, worked out here from the type's sets (a look at its bits
    // costs less than one at its table on this path).
    if (static_cast<unsigned>(c) < 256) {
        if (entity->plain.has(c)) return Way::pass;
        if (c == 0 || c == 101 || c == 102 || entity->kept.has(c)) return Way::full;
        return Way::drop;
    }
    // Codes below 0 and from 256 to 998 are kept by no entity.
    return c >= 999 ? Way::full : Way::drop;
}

// ---- skims ----
// The ways of each release-12 type's groups for the last wanted codes a skim
// of it was asked for (the codes below 256, which are all the ways look at).
struct SkimTable {
    bool built = false;
    uint64_t wanted[4] = {};
    uint16_t taken = 0;
    SkimWays ways{};
};
SkimTable skimTables[std::size(release12Types)];
bool skimsOn = true;
long groupsSkimmed = 0;

void skimLook(int16_t c, char* value) { keptGroup(*entity, c, value); }

#if defined(__SSE2__)
// The names (layers, linetypes, text styles) looked at in this drawing, by
// code and text, with their forms: most entities name a few of them again
// and again, and a second look would only give the form given already.
struct alignas(64) LookedName {
    __m128i text;                       // the bytes, zeros behind them
    uint32_t key = 0;                   // generation, code and length; 0: none
    char form[modernNameLimit + 1];     // zeros behind it
};
constexpr std::size_t lookedNameSlots = 1024;
LookedName lookedNames[lookedNameSlots];
uint32_t lookedGeneration = 0;   // of this drawing: from 1 on

// The two slots of the name of `length` (below 16) bytes at `text` (16
// bytes there) under code `c`, its bytes in `kept` and its key in `key`: a
// name lies in either, the one looked at last in the first.
LookedName* lookedPair(int16_t c, const char* text, unsigned length, __m128i& kept, uint32_t& key)
{
    kept = leadingBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text)), length);
    key = lookedGeneration << 12 | static_cast<uint32_t>(c) << 4 | length;
    const uint64_t lo = static_cast<uint64_t>(_mm_cvtsi128_si64(kept));
    const uint64_t hi = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(kept, kept)));
    const uint64_t h = (lo ^ key) * 0x9E3779B97F4A7C15ULL + hi * 0xC2B2AE3D27D4EB4FULL;
    return &lookedNames[(h >> 55) * 2];
}
static_assert(lookedNameSlots == 1024, "the pair is the top 9 bits of the hash");

bool holds(const LookedName& slot, uint32_t key, __m128i kept)
{
    return slot.key == key && _mm_movemask_epi8(_mm_cmpeq_epi8(slot.text, kept)) == 0xFFFF;
}

// The slot of the pair that holds the name, or null.
const LookedName* lookedUp(const LookedName* pair, uint32_t key, __m128i kept)
{
    if (holds(pair[0], key, kept)) return &pair[0];
    if (holds(pair[1], key, kept)) return &pair[1];
    return nullptr;
}

// keptGroup's part for these codes, `value` holding the name: its form,
// kept in the pair's first slot (the name there moving to the second).
void giveForm(int16_t c, char* value, LookedName* pair, uint32_t key, __m128i kept)
{
    applyRole(c == 6 ? Role::ltype : c == 7 ? Role::style : Role::layer, value);
    const std::size_t n = strnlen(value, modernNameLimit + 1);
    if (n > modernNameLimit) return;
    pair[1] = pair[0];
    LookedName& slot = pair[0];
    std::memset(slot.form, 0, sizeof slot.form);
    std::memcpy(slot.form, value, n);
    slot.text = kept;
    slot.key = key;
}

void skimName(int16_t c, const char* text, unsigned length, char* form)
{
    __m128i kept;
    uint32_t key;
    LookedName* pair = lookedPair(c, text, length, kept, key);
    if (const LookedName* slot = lookedUp(pair, key, kept)) {
        if (form != nullptr) std::memcpy(form, slot->form, sizeof slot->form);
        return;
    }
    char value[groupTextSize];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(value), kept);
    giveForm(c, value, pair, key, kept);
    if (form != nullptr) std::memcpy(form, value, std::strlen(value) + 1);
}

// A new drawing: no name looked at yet.
void forgetLookedNames()
{
    if (++lookedGeneration == 1u << 20) {
        for (LookedName& n : lookedNames) n.key = 0;
        lookedGeneration = 1;
    }
}
#else
void forgetLookedNames() {}
#endif

void buildSkimWays(const Release12Type& t, const GroupCodeSet& wanted, uint16_t taken, SkimWays& w)
{
    for (int c = 0; c < 256; ++c) {
        const bool plain = t.plain.has(c);
        const bool kept = t.kept.has(c);
        SkimWay way = SkimWay::pass;
        if (c == 0 || c == 101 || c == 102)
            way = SkimWay::stop;   // the entity's end, an embedded object, braces
        else if (!plain && !kept)
            way = SkimWay::drop;
        else if (wanted.has(static_cast<int16_t>(c)) && !(c < 16 && ((taken >> c) & 1) != 0))
            way = SkimWay::stop;
        else if (!plain) {
            // Looked at: the handle and the names are noted (every name's
            // form is given in the order the names come); texts and flags
            // are only rewritten, which nobody reads here.
            const Role r = c == 1 ? t.role1 : c == 2 ? t.role2 : c == 3 ? t.role3 : Role::keep;
            const bool noted = (c >= 5 && c <= 8) || (r != Role::keep && r != Role::text);
            way = noted ? SkimWay::look : SkimWay::pass;
#if defined(__SSE2__)
            if (c >= 6 && c <= 8) way = SkimWay::name;
#endif
        }
        w.way[c] = way;
    }
    w.look = skimLook;
#if defined(__SSE2__)
    w.name = skimName;
#else
    w.name = nullptr;
#endif
}

} // namespace

void setModernSkims(bool on) { skimsOn = on; }

bool modernSkimsOn() { return skimsOn; }

void setModernUsualReads(bool on)
{
    usualReadsOn = on;
    setFast(Fast::none);
}

long modernGroupsSkimmed() { return groupsSkimmed; }

namespace {

// The ways of release-12 type `t` for the wanted and taken codes of the skim.
const SkimWays& skimWaysOf(const Release12Type& t, const GroupCodeSet& wanted, uint16_t taken)
{
    SkimTable& table = skimTables[&t - release12Types];
    if (!table.built || table.taken != taken || std::memcmp(table.wanted, wanted.bits, sizeof table.wanted) != 0) {
        buildSkimWays(t, wanted, taken, table.ways);
        std::memcpy(table.wanted, wanted.bits, sizeof table.wanted);
        table.taken = taken;
        table.built = true;
    }
    return table.ways;
}

// What the skim in hand wants: its codes, the codes it takes, the starts
// it passes over, and the types whose ways have been checked against those.
const GroupCodeSet* skimWanted = nullptr;
uint16_t skimTaken = 0;
uint32_t skimPassed = 0;
uint32_t skimChecked = 0;

// The release-12 type of the 0 group's name text (zero-padded in `value`,
// 32 bytes), as entityStart finds it; -1 for none.
int release12TypeOf(const char* value)
{
    char upper[32];
    upperTypeName(value, upper);
    return release12TypeOfUpper(upper);
}

#if defined(__SSE2__)
// The last name text met under each first byte, with its type: a drawing
// names its few types again and again.
struct StartName {
    __m128i text;        // the bytes, zeros behind them
    unsigned length = 16;
    int type = -1;
};
StartName startNames[256];

// release12TypeOf the name of `length` bytes (below 16) in `name`, zeros
// behind them.
int release12TypeOf(__m128i name, unsigned length)
{
    StartName& seen = startNames[static_cast<unsigned char>(_mm_cvtsi128_si32(name))];
    if (seen.length != length || _mm_movemask_epi8(_mm_cmpeq_epi8(seen.text, name)) != 0xFFFF) {
        alignas(16) char value[32];
        _mm_store_si128(reinterpret_cast<__m128i*>(value), name);
        _mm_store_si128(reinterpret_cast<__m128i*>(value + 16), _mm_setzero_si128());
        seen.text = name;
        seen.length = length;
        seen.type = release12TypeOf(value);
    }
    return seen.type;
}
#endif

// entityStart's work for a start of release-12 type `k` in the usual state
// inside a release-12 entity (no viewport, layout or held BLOCK in hand,
// nothing queued): the usual state with the new type.
void startPlainEntity(int k)
{
    resetEntity();
    entity = &release12Types[k];
    setFast(Fast::entity);
}

// The bits of the types startPlainEntity takes: all but VIEWPORT and BLOCK
// (a DIMENSION differs from the others in one group, not in its start).
const uint32_t plainTypes = [] {
    uint32_t bits = 0;
    for (std::size_t k = 0; k < std::size(release12Types); ++k) {
        const Special s = release12Types[k].special;
        if (s == Special::none || s == Special::dimension) bits |= uint32_t{1} << k;
    }
    return bits;
}();

// A 0 group in the usual state inside a release-12 entity goes to
// entityStart; a release-12 type of plainTypes leaves the filter in that
// state with the new type, the group handed on.
const SkimWays* skimStart(const char* text, unsigned length)
{
    const int k = modernStartType(text, length);
    if (k < 0 || ((skimPassed >> k) & 1) == 0) return nullptr;
    startPlainEntity(k);
    const uint32_t bit = uint32_t{1} << k;
    if ((skimChecked & bit) != 0) return &skimTables[k].ways;
    skimChecked |= bit;
    return &skimWaysOf(*entity, *skimWanted, skimTaken);
}

} // namespace

int modernStartType(const char* text, unsigned length)
{
#if defined(__SSE2__)
    const __m128i bytes = leadingBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text)), length);
    const unsigned zeros =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()))) | 1u << length;
    const unsigned n = static_cast<unsigned>(std::countr_zero(zeros));
    return release12TypeOf(leadingBytes(bytes, n), n);
#else
    char value[32] = {};
    std::memcpy(value, text, length);
    return release12TypeOf(value);
#endif
}

uint32_t modernPlainStarts(std::initializer_list<const char*> except)
{
    uint32_t bits = plainTypes;
    for (std::size_t k = 0; k < std::size(release12Types); ++k)
        for (const char* name : except)
            if (std::strcmp(name, release12Types[k].name) == 0) bits &= ~(uint32_t{1} << k);
    return bits;
}

long skimModernGroups(FILE* dxf, const GroupCodeSet& wanted, uint32_t passedStarts, const TakenGroups* taken)
{
    if (!skimsOn) return 0;
    long turns = 0;
    // Groups queued by a piece of a later type (its next piece is made by
    // readModernGroup, which prints what the making prints behind the
    // spinner's turns so far).
    while (queueCount > 0 && !holding) {
        if (wanted.has(queue[queueHead].code)) break;
        queueHead = (queueHead + 1) % queueCapacity;
        --queueCount;
        ++turns;
    }
    if (queueCount == 0 && fast == Fast::entity && !modernReplaying()) {
        skimWanted = &wanted;
        skimTaken = taken != nullptr ? taken->codes : 0;
        skimPassed = passedStarts;
        skimChecked = 0;
        skimRawGroups(dxf, skimWaysOf(*entity, wanted, skimTaken), turns, passedStarts != 0 ? skimStart : nullptr,
                      taken);
    }
    groupsSkimmed += turns;
    return turns;
}

void startModernFilter(int codeWidth)
{
    setFast(Fast::none);
    groupsSkimmed = 0;
    binaryCodeWidth = codeWidth;
    modernFilterOn = true;
    mode = Mode::watch;
    section = Section::none;
    entitiesHandlesNoted = blocksHandlesNoted = entitiesNotedNow = blocksNotedNow = false;
    acadver[0] = '\0';
    resetSectionState();
    clearQueue();
    layerNames.clear();
    layerOrder.clear();
    ltypeOrder.clear();
    blockRecordNames.clear();
    styleNames.clear();
    recordHasHandle = false;
    styleEntries.clear();
    dimstyleEntries.clear();
    leftOut.clear();
    lastCounted = -1;
    viewport.present = false;
    deferred = producing = false;
    resetModernEntities();
    resetModernNames();
    clearFormCache();
    forgetLookedNames();
    setModernTextEncoding("", nullptr);
}

bool emitModernGroup(int16_t code, const char* value) { return push(code, value); }

// ---- the reals of pieces ----
// The pieces of a later type repeat their coordinates (an end of one segment
// is the start of the next), and each real written is read back soon by the
// entity translators. The shortest text of the reals written lately is kept
// under their bits, and their values under their texts; the shortest text
// reads back as exactly the value it was written from, so a text found
// there needs no parsing.
namespace {

// Longest shortest text of a double ("-2.2250738585072014e-308") and more.
constexpr std::size_t realTextRoom = 32;

struct TextOfReal {
    uint64_t bits;
    uint64_t length;               // 0: an empty slot
    char text[realTextRoom];       // zeros behind the text
};
struct RealOfText {
    char text[realTextRoom];   // zeros behind the text
    double value;
};
constexpr int textOfRealBits = 12;
constexpr int realOfTextBits = 11;   // a text is read back soon after it is written
TextOfReal textsOfReals[1 << textOfRealBits];
RealOfText realsOfTexts[1 << realOfTextBits];

std::size_t textSlot(const char* padded)
{
    uint64_t a, b, c, d;
    std::memcpy(&a, padded, 8);
    std::memcpy(&b, padded + 8, 8);
    std::memcpy(&c, padded + 16, 8);
    std::memcpy(&d, padded + 24, 8);
    uint64_t h = (a * 0x9E3779B97F4A7C15ULL) ^ (b * 0xC2B2AE3D27D4EB4FULL) ^ (c * 0x165667B19E3779F9ULL) ^ d;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ULL;
    return static_cast<std::size_t>(h >> (64 - realOfTextBits));
}

}  // namespace

std::size_t putShortestReal(char* out, double value)
{
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    TextOfReal& known = textsOfReals[(bits * 0x9E3779B97F4A7C15ULL) >> (64 - textOfRealBits)];
    if (known.length == 0 || known.bits != bits) {
        char text[realTextRoom] = {};
        const std::to_chars_result r = std::to_chars(text, text + realTextRoom - 1, value);
        known.bits = bits;
        known.length = static_cast<uint64_t>(r.ptr - text);
        std::memcpy(known.text, text, realTextRoom);
    }
    // The whole padded text at once: its zeros end it.
    std::memcpy(out, known.text, realTextRoom);
    RealOfText& slot = realsOfTexts[textSlot(known.text)];
    std::memcpy(slot.text, known.text, realTextRoom);
    slot.value = value;
    return static_cast<std::size_t>(known.length);
}

bool recentModernReal(const char* text, double& value)
{
    char padded[realTextRoom] = {};
    const std::size_t n = strnlen(text, realTextRoom);
    if (n == 0 || n == realTextRoom) return false;
    std::memcpy(padded, text, n);
    const RealOfText& slot = realsOfTexts[textSlot(padded)];
    if (std::memcmp(slot.text, padded, realTextRoom) != 0) return false;
    value = slot.value;
    return true;
}

template <class T>
bool emitModernNumber(int16_t code, T value)
{
    if (queueCount == queueCapacity) return false;
    setFast(Fast::none);
    QueuedGroup& g = queue[(queueHead + queueCount) % queueCapacity];
    // The same text as NumberText's, straight into the queue.
    if constexpr (std::is_same_v<T, double>) {
        g.length = static_cast<uint16_t>(putShortestReal(g.value, value));
    } else {
        const std::to_chars_result r = std::to_chars(g.value, g.value + sizeof(NumberText::text) - 1, value);
        *r.ptr = '\0';
        g.length = static_cast<uint16_t>(r.ptr - g.value);
    }
    g.code = code;
    ++queueCount;
    return true;
}
template bool emitModernNumber<double>(int16_t, double);
template bool emitModernNumber<long>(int16_t, long);

#if defined(__SSE2__)
// Names shorter than 16 bytes (most of them), looked at 16 bytes at a time:
// `bytes` the first 16 bytes of the name's buffer, `n` its length.
struct ShortName {
    __m128i bytes;
    unsigned n;
    uint32_t in;   // bit i set for the name's byte i
    uint32_t hash(ModernNameKind kind) const
    {
        const __m128i kept = leadingBytes(bytes, n);
        const uint64_t lo = static_cast<uint64_t>(_mm_cvtsi128_si64(kept));
        const uint64_t hi = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(kept, kept)));
        uint64_t h = lo ^ (hi * 0xC2B2AE3D27D4EB4FULL) ^ (uint64_t{n} << 48 | uint64_t{static_cast<unsigned>(kind)} << 56);
        // A product carries only upwards: the bits are folded down before
        // and after it, so that every byte of the name reaches the low ones.
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDULL;
        h ^= h >> 33;
        return static_cast<uint32_t>(h);
    }
    // True when `stored` (at least 16 bytes) begins with the name's bytes.
    bool begins(const char* stored) const
    {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stored));
        return (static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(s, bytes))) & in) == in;
    }
};
#endif

void modernNameForm(ModernNameKind kind, char* name)
{
    if (name[0] == '\0') return;
    std::size_t n = 0;
    std::size_t i;
    CachedForm& last = lastForm[static_cast<int>(kind)];
#if defined(__SSE2__)
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(name));
    const uint32_t zeros = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(first, _mm_setzero_si128())));
    RecentSet* recent = nullptr;
    if (zeros != 0) {
        const unsigned length = static_cast<unsigned>(std::countr_zero(zeros));
        const ShortName s{first, length, (1u << length) - 1};
        n = length;
        const uint32_t h = s.hash(kind);
        // The slots of the name in front of the table: a look or two for a
        // name met lately.
        recent = &recentForms[(h >> 23) % recentFormSets + (kind == ModernNameKind::layer ? 0 : recentFormSets)];
        for (const RecentForm& r : recent->slot) {
            if (r.length == n && r.kind == static_cast<uint8_t>(kind) && s.begins(r.name)) {
                std::memcpy(name, r.form, sizeof r.form);
                return;
            }
        }
        uint32_t& next = formCacheNext[static_cast<int>(kind)];
        const auto found = [&](std::size_t slot) {
            const CachedForm& f = formCache[slot];
            std::memcpy(name, f.form, f.formLength + 1u);
            rememberRecentForm(*recent, kind, first, n, f.form, f.formLength);
            const std::size_t behind = formCacheOrder[slot] + 1u;
            next = behind < formCacheCount ? formCacheTaken[behind] : formCacheSlots;
            if (next != formCacheSlots) {
                const char* line = reinterpret_cast<const char*>(&formCache[next]);
                __builtin_prefetch(line);
                __builtin_prefetch(line + sizeof(CachedForm) - 1);
            }
        };
        if (next != formCacheSlots) {
            const CachedForm& f = formCache[next];
            if (f.nameLength == n && f.kind == static_cast<uint8_t>(kind) && s.begins(f.name)) {
                found(next);
                return;
            }
        }
        i = h % formCacheSlots;
        for (; formCache[i].nameLength != 0; i = (i + 1) % formCacheSlots) {
            const CachedForm& f = formCache[i];
            if (f.nameLength == n && f.kind == static_cast<uint8_t>(kind) && s.begins(f.name)) {
                found(i);
                return;
            }
        }
        if (last.nameLength == n && s.begins(last.name)) {
            std::memcpy(name, last.form, last.formLength + 1u);
            rememberRecentForm(*recent, kind, first, n, last.form, last.formLength);
            return;
        }
    } else
#endif
    {
        uint32_t h = 2166136261u ^ static_cast<uint32_t>(kind);
        for (; n <= formCacheText && name[n] != '\0'; ++n) h = (h ^ static_cast<unsigned char>(name[n])) * 16777619u;
        if (n > formCacheText) {
            normalizeModernName(kind, name, groupTextSize);
            return;
        }
        i = (h ^ (h >> 15)) % formCacheSlots;
        for (; formCache[i].nameLength != 0; i = (i + 1) % formCacheSlots) {
            const CachedForm& f = formCache[i];
            if (f.nameLength == n && f.kind == static_cast<uint8_t>(kind) && std::memcmp(f.name, name, n) == 0) {
                std::memcpy(name, f.form, f.formLength + 1u);
                return;
            }
        }
        if (last.nameLength == n && std::memcmp(last.name, name, n) == 0) {
            std::memcpy(name, last.form, last.formLength + 1u);
            return;
        }
    }
    char original[formCacheText];
    std::memcpy(original, name, n);
    normalizeModernName(kind, name, groupTextSize);
    const std::size_t m = std::strlen(name);
    if (m > modernNameLimit) return;
#if defined(__SSE2__)
    if (recent != nullptr) rememberRecentForm(*recent, kind, first, n, name, m);
#endif
    CachedForm& f = formCacheCount < formCacheFill ? formCache[i] : last;
    if (&f == &formCache[i]) {
        formCacheOrder[i] = static_cast<uint16_t>(formCacheCount);
        formCacheTaken[formCacheCount++] = static_cast<uint16_t>(i);
    }
    f.nameLength = static_cast<uint8_t>(n);
    f.formLength = static_cast<uint8_t>(m);
    f.kind = static_cast<uint8_t>(kind);
    std::memcpy(f.name, original, n);
    std::memcpy(f.form, name, m + 1);
}

void putModernCode(char* codetext, int16_t code)
{
    if (code >= 0 && code < 256) {
        // The texts of the one-byte codes, zero-padded, at hand.
        std::memcpy(codetext, groupReader::oneByteCodes.text[code], 5);
        return;
    }
    if (code >= 0 && code < 10000) {
        // The usual codes: their digits straight into the text.
        char* p = codetext;
        if (code >= 1000) *p++ = static_cast<char>('0' + code / 1000);
        if (code >= 100) *p++ = static_cast<char>('0' + code / 100 % 10);
        if (code >= 10) *p++ = static_cast<char>('0' + code / 10 % 10);
        *p++ = static_cast<char>('0' + code % 10);
        *p = '\0';
        return;
    }
    const NumberText t(code);
    copyGroupText(codetext, groupTextSize, t.text);
}

const char* modernTableEntry(ModernNameKind kind, uint32_t index)
{
    const TableOrder* order = kind == ModernNameKind::layer ? &layerOrder
                              : kind == ModernNameKind::ltype ? &ltypeOrder
                                                               : nullptr;
    if (order == nullptr || index >= order->names.size()) return nullptr;
    return order->names[index].c_str();
}

bool modernRecordName(ModernNameKind kind, const char* handle, char* name)
{
    uint64_t h;
    if (!parseHandle(handle, h)) return false;
    const char* found = (kind == ModernNameKind::style ? styleNames : blockRecordNames).find(h);
    if (found == nullptr) return false;
    copyGroupText(name, groupTextSize, found);
    return true;
}

double modernStyleWidth(const char* style)
{
    const auto it = styleEntries.find(style);
    return it != styleEntries.end() && it->second.a > 0.0 ? it->second.a : 1.0;
}

bool modernDimstyleArrow(const char* dimstyle, double& dimasz, double& dimscale)
{
    const auto it = dimstyleEntries.find(dimstyle);
    if (it == dimstyleEntries.end()) return false;
    if (it->second.a >= 0.0) dimasz = it->second.a;
    if (it->second.b >= 0.0) dimscale = it->second.b;
    return true;
}

void startModernPass(ModernPass pass)
{
    // Every pass starts with a seek: nothing read before it is handed on.
    filterPass = pass;
    entitiesNotedNow = pass == ModernPass::entities && entitiesHandlesNoted;
    blocksNotedNow = pass == ModernPass::definitions && blocksHandlesNoted;
    setFast(Fast::none);
    deferred = producing = false;
    clearQueue();
    resetEntity();
    startModernEntitiesPass(pass);
}

namespace {

// The filter's part of a group read (code `c`, value in `valuetext`): true
// when it is handed on as it stands, false when it is dropped or queued.
bool filterRead(int16_t c, char* valuetext, FILE* dxf)
{
#if defined(__SSE2__)
    // The start of a plain release-12 entity behind another: the usual state
    // goes on with its type (valuetext has room for 16 bytes).
    if (c == 0 && fast == Fast::entity) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(valuetext));
        const unsigned zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
        if (zeros != 0) {
            const unsigned length = static_cast<unsigned>(std::countr_zero(zeros));
            const int k = release12TypeOf(leadingBytes(bytes, length), length);
            if (k >= 0 && ((plainTypes >> k) & 1) != 0) {
                startPlainEntity(k);
                modernGroupCode = 0;
                return true;
            }
        }
    }
#endif
    const Mode before = mode;
    const Action a = filterGroup(c, valuetext, dxf);
    // A binary file of one-byte codes found to be release 12: readGroup
    // reads it directly from here on.
    if (before == Mode::watch && mode == Mode::release12 && binaryCodeWidth != 2) modernFilterOn = false;
    setFast(usualState());
    if (a == Action::drop) return false;
    if (queueCount == 0 && !holding) {
        modernGroupCode = c;
        return true;
    }
    push(c, valuetext);
    return false;
}

void setFast(Fast f)
{
    fast = f;
    modernUsual::ways = f != Fast::entity || !usualReadsOn ? nullptr
                        : handlesNoted()                    ? usualWaysHandlesNoted[entity - release12Types].way
                                                            : usualWays[entity - release12Types].way;
}

} // namespace

int16_t readModernGroup(FILE* dxf, char* codetext, char* valuetext)
{
    for (;;) {
        if (queueCount > 0 && !holding) {
            const QueuedGroup& g = queue[queueHead];
            putModernCode(codetext, g.code);
            modernGroupCode = g.code;
            std::memcpy(valuetext, g.value, g.length + 1u);
            queueHead = (queueHead + 1) % queueCapacity;
            --queueCount;
            return resultSuccess;
        }
        if (producing) {
            // One piece at a time, into the empty queue.
            producing = modernProduce();
            continue;
        }
        if (modernReplaying()) return readModernReplayGroup(codetext, valuetext);
        int16_t r = resultSuccess;
        int16_t c = 0;
        if (deferred) {
            deferred = false;
            putModernCode(codetext, 0);
            std::memcpy(valuetext, deferredValue, std::strlen(deferredValue) + 1);
        } else {
            // The groups of an entity of a later type that go to its
            // translator, one after the other while it queues nothing.
            bool read = false;
            while (fast == Fast::modern && queueCount == 0 && dxfType == dxfASCII) {
                const char* line = groupReader::nextGroupByte(dxf);
                unsigned length;
                if (!groupReader::readShortGroup(dxf, codetext, valuetext, &length)) break;
                const int16_t k = groupReader::codeOfLine(line, length, codetext);
                const Way w = usualWay(k);
                if (w == Way::feed) {
                    modernEntityGroup(k, valuetext);
                } else if (w != Way::drop) {
                    c = k;
                    read = true;
                    break;
                }
            }
            if (!read) {
                const RawGroup g = readRawGroupCode(dxf, codetext, valuetext);
                r = g.result;
                c = g.code;
            }
        }
        if (r != resultSuccess) return r;
        if (fast != Fast::none) {
            const Way w = usualWay(c);
            if (w == Way::pass) {
                modernGroupCode = c;
                return resultSuccess;
            }
            if (w == Way::drop) continue;
            if (w == Way::feed) {
                modernEntityGroup(c, valuetext);
                continue;
            }
        }
        if (filterRead(c, valuetext, dxf)) return resultSuccess;
    }
}

const uint8_t* modernUsual::ways = nullptr;

void modernUsual::lookAt(int16_t code, char* valuetext) { keptGroup(*entity, code, valuetext); }

void modernUsual::lookAtName(int16_t code, const char* text, unsigned length, char* valuetext)
{
#if defined(__SSE2__)
    __m128i kept;
    uint32_t key;
    LookedName* pair = lookedPair(code, text, length, kept, key);
    if (const LookedName* slot = lookedUp(pair, key, kept)) {
        std::memcpy(valuetext, slot->form, sizeof slot->form);
        return;
    }
    giveForm(code, valuetext, pair, key, kept);
#else
    (void)text;
    (void)length;
    keptGroup(*entity, code, valuetext);
#endif
}

int16_t modernUsual::readFrom(FILE* dxf, char* codetext, char* valuetext, int16_t code)
{
    if (filterRead(code, valuetext, dxf)) return resultSuccess;
    return readModernGroup(dxf, codetext, valuetext);
}

// ---- places that searches for a section found ----
// A search for a section reads from the end of the HEADER up to the group 2
// that names the section. What that reading leaves behind in the filter is
// of two kinds. The section state is set anew by the 0 SECTION and group 2
// in front of the place (everything else the reading touched there is
// overwritten before it is looked at again); it is kept here as the search
// left it and set again by a later search that goes straight to the place.
// What the reading notes for good (layer and record names by handle, table
// orders, name forms, the largest handle) it notes the same on every
// reading, the first value of each staying; the STYLE and DIMSTYLE values
// are the exception, the last entry of a name counting: a reading gives
// every name it passes the values it had there, so the kept values are laid
// over the ones in hand.
namespace {

struct SearchPlace {
    bool kept = false;
    Mode mode = Mode::release12;
    Section section = Section::none;
    HeaderVar headerVar = HeaderVar::drop;
    Role headerRole = Role::keep;
    Table table = Table::none;
    const TableRule* tableRule = nullptr;
    bool tableNameNext = false, tableHead = false, entryXdata = false;
    uint64_t entryHandle = 0;
    bool entryHasHandle = false;
    bool inBraces = false;
    const Release12Type* entity = nullptr;
    bool modernActive = false, embedded = false, inXdata = false, dropApplication = false;
    bool blockNameNext = false, inLayout = false, layoutEnd = false;
    uint64_t recordHandle = 0;
    bool recordHasHandle = false;
    std::string notedName;
    NotedEntry noted;
    ViewportSettings viewport{};
    bool inViewport = false;
    std::unordered_map<std::string, NotedEntry> styleEntries, dimstyleEntries;
};
SearchPlace searchPlaces[modernSearchPlaces];

// The section state, kept and set again field by field: `move(kept, live)`
// for each, one list for both ways.
template <class Move>
void eachSectionState(SearchPlace& p, Move move)
{
    move(p.section, section);
    move(p.headerVar, headerVar);
    move(p.headerRole, headerRole);
    move(p.table, table);
    move(p.tableRule, tableRule);
    move(p.tableNameNext, tableNameNext);
    move(p.tableHead, tableHead);
    move(p.entryXdata, entryXdata);
    move(p.entryHandle, entryHandle);
    move(p.entryHasHandle, entryHasHandle);
    move(p.inBraces, inBraces);
    move(p.entity, entity);
    move(p.modernActive, modernActive);
    move(p.embedded, embedded);
    move(p.inXdata, inXdata);
    move(p.dropApplication, dropApplication);
    move(p.blockNameNext, blockNameNext);
    move(p.inLayout, inLayout);
    move(p.layoutEnd, layoutEnd);
    move(p.recordHandle, recordHandle);
    move(p.recordHasHandle, recordHasHandle);
    move(p.notedName, notedName);
    move(p.noted, noted);
    move(p.viewport, viewport);
    move(p.inViewport, inViewport);
}

}  // namespace

bool keepModernSearchPlace(int slot)
{
    if (slot < 0 || slot >= modernSearchPlaces) return false;
    SearchPlace& p = searchPlaces[slot];
    p.kept = false;
    // Only a place with nothing in hand: no group waiting, no entity
    // producing, a drawing whose kind is known.
    if (queueCount != 0 || holding || deferred || producing || modernReplaying() || mode == Mode::watch) return false;
    p.mode = mode;
    eachSectionState(p, [](auto& kept, const auto& live) { kept = live; });
    p.styleEntries = styleEntries;
    p.dimstyleEntries = dimstyleEntries;
    keepModernEntitiesPlace(slot);
    p.kept = true;
    return true;
}

bool resumeModernSearchPlace(int slot)
{
    if (slot < 0 || slot >= modernSearchPlaces || !searchPlaces[slot].kept) return false;
    SearchPlace& p = searchPlaces[slot];
    if (p.mode != mode || modernReplaying()) return false;
    clearQueue();
    deferred = producing = false;
    eachSectionState(p, [](const auto& kept, auto& live) { live = kept; });
    for (const auto& [name, values] : p.styleEntries) styleEntries[name] = values;
    for (const auto& [name, values] : p.dimstyleEntries) dimstyleEntries[name] = values;
    resumeModernEntitiesPlace(slot);
    return true;
}

void forgetModernSearchPlaces()
{
    for (SearchPlace& p : searchPlaces) p = SearchPlace{};
    forgetModernEntitiesPlaces();
}
