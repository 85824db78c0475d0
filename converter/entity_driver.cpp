// Entity dispatch, the translator loop and the group codes common to every
// entity: handle, linetype, layer, elevation, thickness, colour, paper space
// and extrusion.
#include "converter.h"
#include "group_code.h"
#include "modern_dxf.h"

#include <cstdlib>
#include <cstring>

bool entityLeftOut = false;

namespace {

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }

inline bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Value of one hexadecimal digit; any other character counts as 0.
inline uint8_t hexDigit(char c)
{
    const int d = hexDigitValue(c);
    return static_cast<uint8_t>(d < 0 ? 0 : d);
}

// Reads the groups of an entity that is not to be written, up to the next 0
// group (which stays in the buffers).
int16_t skipEntity(FILE* dxf, char* code, char* value)
{
    for (;;) {
        const int16_t r = readGroup(dxf, code, value);
        if (r != resultSuccess) return r;
        if (quickGroupCode(code) == 0) return resultSuccess;
    }
}

int16_t blockEntity(FILE* dxf, char* code, char* value, int32_t* blockcounter)
{
    // Only the block-definition pass has a BLOCK table to point into; a BLOCK
    // met in the ENTITIES section is passed over whole.
    if (!inblockdefs) return skipEntity(dxf, code, value);
    initializeblockdef(*blockcounter);
    ++*blockcounter;
    return processBLOCK(dxf, code, value);
}

int16_t endblkEntity(FILE* dxf, char* code, char* value)
{
    if (!inblockdefs) return skipEntity(dxf, code, value);
    return processENDBLK(dxf, code, value);
}

using Translator = int16_t (*)(FILE*, char*, char*);

// An entity name of up to nine characters, upper case, as a number: its
// first eight bytes (zero-padded, in memory order) and its ninth.
struct NameKey {
    uint64_t head;
    char ninth;
};

constexpr NameKey keyOf(const char* name)
{
    uint64_t head = 0;
    int n = 0;
    for (; n < 8 && name[n] != '\0'; ++n) head |= static_cast<uint64_t>(static_cast<unsigned char>(name[n])) << (8 * n);
    return NameKey{head, n == 8 ? name[8] : '\0'};
}

struct EntityName {
    NameKey key;
    EntityType type;
};

constexpr EntityName entityName(const char* name, EntityKind kind, Translator translate)
{
    return EntityName{keyOf(name), EntityType{kind, translate}};
}

// Known entity names by their first letter. BLOCK and ENDBLK have no
// translator of the table: blockEntity and endblkEntity take them.
constexpr EntityName namesA[] = {entityName("ARC", EntityKind::entity, processARC),
                                 entityName("ATTRIB", EntityKind::attrib, processATTRIB),
                                 entityName("ATTDEF", EntityKind::entity, processATTDEF)};
constexpr EntityName namesB[] = {entityName("BLOCK", EntityKind::block, nullptr)};
constexpr EntityName namesC[] = {entityName("CIRCLE", EntityKind::entity, processCIRCLE)};
constexpr EntityName namesD[] = {entityName("DIMENSION", EntityKind::entity, processDIMENSION)};
constexpr EntityName namesE[] = {entityName("ENDBLK", EntityKind::endblk, nullptr)};
constexpr EntityName namesI[] = {entityName("INSERT", EntityKind::insert, processINSERT)};
constexpr EntityName namesL[] = {entityName("LINE", EntityKind::entity, processLINE)};
constexpr EntityName namesP[] = {entityName("POLYLINE", EntityKind::polyline, processPOLYLINE),
                                 entityName("POINT", EntityKind::entity, processPOINT)};
constexpr EntityName namesS[] = {entityName("SEQEND", EntityKind::seqend, processSEQEND),
                                 entityName("SOLID", EntityKind::entity, processSOLID),
                                 entityName("SHAPE", EntityKind::entity, processSHAPE)};
constexpr EntityName namesT[] = {entityName("TEXT", EntityKind::entity, processTEXT),
                                 entityName("TRACE", EntityKind::entity, processTRACE)};
constexpr EntityName namesV[] = {entityName("VERTEX", EntityKind::vertex, processVERTEX),
                                 entityName("VIEWPORT", EntityKind::entity, processVIEWPORT)};
constexpr EntityName names3[] = {entityName("3DFACE", EntityKind::entity, process3DFACE),
                                 entityName("3DLINE", EntityKind::entity, process3DLINE)};

constexpr EntityType otherType{EntityKind::other, nullptr};

template <std::size_t N>
EntityType find(const EntityName (&names)[N], const NameKey& key)
{
    for (const EntityName& e : names)
        if (e.key.head == key.head && e.key.ninth == key.ninth) return e.type;
    return otherType;
}

// The codes that setGeneralCodes takes: most groups of an entity are none
// of them and need no call.
inline bool isGeneralCode(int16_t c)
{
    constexpr uint64_t below64 = uint64_t{1} << 5 | uint64_t{1} << 6 | uint64_t{1} << 8 | uint64_t{1} << 38 |
                                 uint64_t{1} << 39 | uint64_t{1} << 62;
    if (c >= 0 && c < 64) return (below64 >> c) & 1;
    return c == 67 || c == 210 || c == 220 || c == 230;
}

// Longest entity name that the dispatcher knows ("DIMENSION").
constexpr int longestName = 9;

// Entity types that AC1002 files have no record for. Such entities are left
// out of an AC1002 DWG, with one warning per type and file.
struct NoAC1002Record {
    Translator translate;
    const char* name;
    bool warned;
};
NoAC1002Record noAC1002Records[] = {
    {process3DLINE, "3DLINE", false}, {process3DFACE, "3DFACE", false}, {processDIMENSION, "DIMENSION", false}};

// True when `t` translates a type that the output version has no record
// for; the entity is then to be skipped.
bool leftOutOfVersion(Translator t)
{
    if (kvct.outputversion != 0) return false;
    for (NoAC1002Record& r : noAC1002Records) {
        if (r.translate != t) continue;
        if (!r.warned) {
            std::printf("\n    QUARN Warning : Entity %s has no AC1002 record, left out\n\n", r.name);
            r.warned = true;
        }
        return true;
    }
    return false;
}

} // namespace

EntityType entityTypeOf(const char* value)
{
    // The name in upper case as a key; a longer value names no known type.
    uint64_t head = 0;
    char ninth = '\0';
    int n = 0;
    for (; n < longestName && value[n] != '\0'; ++n) {
        const char c = value[n];
        const char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (n < 8) head |= static_cast<uint64_t>(static_cast<unsigned char>(u)) << (8 * n);
        else ninth = u;
    }
    if (n == 0 || value[n] != '\0') return otherType;
    const NameKey key{head, ninth};
    switch (static_cast<char>(head)) {
    case 'A': return find(namesA, key);
    case 'B': return find(namesB, key);
    case 'C': return find(namesC, key);
    case 'D': return find(namesD, key);
    case 'E': return find(namesE, key);
    case 'I': return find(namesI, key);
    case 'L': return find(namesL, key);
    case 'P': return find(namesP, key);
    case 'S': return find(namesS, key);
    case 'T': return find(namesT, key);
    case 'V': return find(namesV, key);
    case '3': return find(names3, key);
    default: return otherType;
    }
}

int16_t translateEntity(FILE* dxf, char* code, char* value, int32_t* blockcounter, EntityType type)
{
    switch (type.kind) {
    case EntityKind::block: return blockEntity(dxf, code, value, blockcounter);
    case EntityKind::endblk: return endblkEntity(dxf, code, value);
    case EntityKind::other:
        // Other entity types are passed over one group at a time.
        return readGroup(dxf, code, value);
    default:
        if (leftOutOfVersion(type.translate)) return skipEntity(dxf, code, value);
        return type.translate(dxf, code, value);
    }
}

int16_t processENTITIES(FILE* dxf, char* code, char* value, int32_t* blockcounter)
{
    // Groups between entities are passed over one at a time.
    if (quickGroupCode(code) != 0) return readGroup(dxf, code, value);
    return translateEntity(dxf, code, value, blockcounter, entityTypeOf(value));
}

void resetEntityWarnings()
{
    for (NoAC1002Record& r : noAC1002Records) r.warned = false;
}

namespace {

// The groups of an entity up to the next 0 group or extended data, into the
// record, as `reading` reads them: a drawing under the filter (which knows
// the code of each group), an ASCII release-12 drawing (the code of a group
// read from the buffer is read from its line there), or a binary one.
enum class Reading : uint8_t { modern, ascii, binary };
template <Reading reading>
int16_t storeEntityGroups(FILE* dxf, char* code, char* value, const char* entityname, EntityGroupStore storegroup,
                          int16_t& c)
{
    if constexpr (reading != Reading::modern) {
        // The turns of the spinner for the groups taken from the buffer here,
        // made at once in front of the next output: storing a group prints
        // nothing.
        long turns = 0;
        for (;;) {
            int16_t r = resultSuccess;
            const char* line = groupReader::nextGroupByte(dxf);
            unsigned length;
            if (reading == Reading::ascii && groupReader::readShortGroup(dxf, code, value, &length)) {
                ++turns;
                c = groupReader::codeOfLine(line, length, code);
            } else if (reading == Reading::binary && binaryCodeWidth == 1 &&
                       groupReader::readBinaryGroupInBuffer(dxf, code, value)) {
                ++turns;
                c = quickGroupCode(code);
            } else {
                turnSpinnerTimes(turns);
                turns = 0;
                r = readGroup(dxf, code, value);
                c = quickGroupCode(code);
            }
            if (r != resultSuccess) return r;
            if (c == 0 || c > 999) {
                turnSpinnerTimes(turns);
                return resultSuccess;
            }
            if (isGeneralCode(c)) {
                setGeneralCodes(c, value);
                continue;
            }
            if (storegroup != nullptr && !storegroup(c, value)) {
                turnSpinnerTimes(turns);
                turns = 0;
                unknownGroupCodeWarning(c, entityname);
            }
        }
    } else {
        for (;;) {
            int16_t r = resultSuccess;
            // The groups of a release-12 entity in the filter's usual state
            // (readGroupIn's), one after the other: storing a group leaves
            // that state as it is.
            const uint8_t* ways = modernUsual::ways;
            bool read = false;
            if (ways != nullptr && !modernReplayOn && dxfType == dxfASCII) {
                // The turns of the spinner for the groups taken here, made
                // at once in front of the next output: storing a group and
                // the filter's look print nothing.
                long turns = 0;
                for (;;) {
                    const char* line = groupReader::nextGroupByte(dxf);
                    unsigned length;
                    if (!groupReader::readShortGroup(dxf, code, value, &length)) break;
                    const int16_t k = groupReader::codeOfLine(line, length, code);
                    const unsigned way = modernUsual::wayOf(ways, k);
                    if (way == modernUsual::drop) continue;
                    ++turns;
                    if (way == modernUsual::full) {
                        // A 0 group, extended data or braces: the filter's.
                        turnSpinnerTimes(turns);
                        turns = 0;
                        r = modernUsual::readFrom(dxf, code, value, k);
                        read = true;
                        break;
                    }
                    if (way == modernUsual::look) modernUsual::lookAtRead(dxf, line, length, k, value);
                    modernGroupCode = k;
                    // Codes from 1 to 255 come this way.
                    if (isGeneralCode(k)) {
                        setGeneralCodes(k, value);
                    } else if (storegroup != nullptr && !storegroup(k, value)) {
                        turnSpinnerTimes(turns);
                        turns = 0;
                        unknownGroupCodeWarning(k, entityname);
                    }
                    if (modernUsual::ways != ways) break;
                }
                turnSpinnerTimes(turns);
            }
            if (!read) r = readGroupUnderFilter(dxf, code, value);
            c = modernFilterOn ? modernGroupCode : quickGroupCode(code);
            if (r != resultSuccess) return r;
            if (c == 0 || c > 999) return resultSuccess;
            if (isGeneralCode(c)) {
                setGeneralCodes(c, value);
                continue;
            }
            if (storegroup != nullptr && !storegroup(c, value)) unknownGroupCodeWarning(c, entityname);
        }
    }
}

}  // namespace

int16_t translateEntityGroups(FILE* dxf, char* code, char* value, const char* entityname,
                              EntityGroupStore storegroup)
{
    int16_t c = 0;
    const int16_t r =
        modernFilterOn       ? storeEntityGroups<Reading::modern>(dxf, code, value, entityname, storegroup, c)
        : dxfType == dxfASCII ? storeEntityGroups<Reading::ascii>(dxf, code, value, entityname, storegroup, c)
                              : storeEntityGroups<Reading::binary>(dxf, code, value, entityname, storegroup, c);
    if (r != resultSuccess) {
        entityLeftOut = false;
        return r;
    }
    const bool leftOut = entityLeftOut;
    entityLeftOut = false;
    if (c > 999) {
        const int16_t r = processXDATA(dxf, code, value);
        if (r != resultSuccess) return r;
    } else {
        writeentity1();
    }
    if (leftOut) {
        mendWarning(MendKind::noBlockName);
        return resultSuccess;
    }
    // The next entity is in the buffers now: a POLYLINE tells its record
    // whether VERTEX records follow it.
    if (kvenhd.enttype == KVEN_POLYLINE)
        kven.polyline.verticesfollow = quickGroupCode(code) == 0 && equalNoCase(value, "VERTEX") ? 1 : 0;
    writeentity2();
    if (emitentity() == 0)
        std::printf("\n    QUARN Warning : Entity %s too large for its record, left out\n\n", entityname);
    return resultSuccess;
}

void initEntityHeader(int16_t type)
{
    kvenhd = kvenhdrec{};
    kvenhd.enttype = static_cast<uint8_t>(type);
    // An entity without group 6 has the linetype of its layer.
    kvenhd.ltype = bylayerltype();
    kvenhd.extrusion[2] = 1.0;
}

int16_t setGeneralCodes(int16_t groupcode, const char* value)
{
    switch (groupcode) {
    case 5:
        setHandle(value, 1);
        break;
    case 6:
        // BYLAYER and BYBLOCK are not linetypes of the table but the two
        // special numbers of the output version.
        if (equalNoCase(value, "BYLAYER"))
            kvenhd.ltype = bylayerltype();
        else if (equalNoCase(value, "BYBLOCK"))
            kvenhd.ltype = byblockltype();
        else
            matchLinetype(value, 1);
        break;
    case 8:
        matchLayername(value, 1);
        break;
    case 38:
        kvenhd.elevation = groupReal(value);
        break;
    case 39:
        kvenhd.thickness = groupReal(value);
        break;
    case 62: {
        const int16_t n = static_cast<int16_t>(groupInteger(value));
        kvenhd.color = n == 0 ? int16_t(-1) : n == 256 ? int16_t(0) : n;
        break;
    }
    case 67:
        // 0 is model space; any other value paper space.
        kvenhd.paperspace = static_cast<int16_t>(groupInteger(value)) != 0 ? 1 : 0;
        break;
    case 210:
        kvenhd.extrusion[0] = groupReal(value);
        kvenhd.hasextrusion = 1;
        break;
    case 220:
        kvenhd.extrusion[1] = groupReal(value);
        break;
    case 230:
        kvenhd.extrusion[2] = groupReal(value);
        break;
    default:
        return -2;
    }
    return resultSuccess;
}

// A handle text is a hexadecimal number; its digits fill the destination's
// eight bytes from the right, two digits a byte, and an odd count of digits
// gets a leading 0 (so "1A3" gives 01 A3 in the last two bytes, length 2).
// Texts that are not clean hexadecimal are read by this rule: blanks around
// the text are dropped; a character that is not a hexadecimal digit counts as
// the digit 0 (it keeps its place); of a text longer than 16 characters only
// the last 16 are taken, the low 64 bits of the number. An empty text gives
// length 0.
//
// An entity's own handle (destination 1) must name it: a text that is not
// hexadecimal, a number beyond 64 bits, and FFFFFFFFFFFFFFFF (no $HANDSEED
// can lie above it) give no handle, length 0.
void setHandle(const char* text, int16_t destination)
{
    uint8_t* dest;
    if (destination == 1)
        dest = kvenhd.handle;
    else if (destination == 2)
        dest = kvxd.value.handle;
    else
        return;

    // The usual text, one to sixteen hexadecimal digits and nothing else:
    // the number's bytes, high byte first.
    {
        // hexDigitValue of every byte, looked up without a branch per kind of digit.
        static constexpr struct HexDigits {
            int8_t value[256];
            constexpr HexDigits() : value{}
            {
                for (int c = 0; c < 256; ++c)
                    value[c] = static_cast<int8_t>(c >= '0' && c <= '9'   ? c - '0'
                                                   : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                   : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                                          : -1);
            }
        } hex;
        uint64_t v = 0;
        int n = 0;
        for (int d; n < 16 && (d = hex.value[static_cast<unsigned char>(text[n])]) >= 0; ++n)
            v = v << 4 | static_cast<uint64_t>(d);
        if (n > 0 && text[n] == '\0' && !(n == 16 && v == ~uint64_t{0})) {
            for (int i = 7; i >= 0; --i, v >>= 8) dest[i] = static_cast<uint8_t>(v);
            if (destination == 1) kvenhd.handlelen = static_cast<int16_t>((n + 1) / 2);
            return;
        }
    }

    std::memset(dest, 0, 8);
    while (isBlank(*text)) ++text;
    const char* start = text;  // digits beyond the last 16 begin here
    std::size_t len = std::strlen(text);
    while (len > 0 && isBlank(text[len - 1])) --len;
    if (len > 16) {
        text += len - 16;
        len = 16;
    }
    // Digit i counted from the end goes into byte 7 - i/2, low nibble first.
    bool clean = true;
    for (std::size_t i = 0; i < len; ++i) {
        clean = clean && hexDigitValue(text[len - 1 - i]) >= 0;
        const uint8_t d = hexDigit(text[len - 1 - i]);
        dest[7 - i / 2] = static_cast<uint8_t>(dest[7 - i / 2] | (i % 2 ? d << 4 : d));
    }
    if (destination != 1) return;
    for (const char* p = start; p < text; ++p) clean = clean && *p == '0';
    bool allOnes = len == 16;
    for (int i = 0; i < 8; ++i) allOnes = allOnes && dest[i] == 0xFF;
    if (!clean || allOnes) {
        std::memset(dest, 0, 8);
        len = 0;
    }
    kvenhd.handlelen = static_cast<int16_t>((len + 1) / 2);
}

void unknownGroupCodeWarning(int16_t groupcode, const char* entityname)
{
    std::printf("\n    QUARN Warning : Unsupport group code %d in entity %s\n\n", groupcode, entityname);
}

namespace {

double generalReal(const char* value);

} // namespace

// The texts of nearly every real: a minus maybe, one to nine whole digits
// and, behind a point, up to six decimals, nothing more ("%f" gives six,
// the binary DXF's texts and most ASCII ones; modern programs write the
// shortest form, "0.0", "1.25"). Read here with the result the general path
// below gives them: at most 15 digits are an exact double, and so is the
// power of ten, so one division rounds as the C library does. Every other
// text goes to the general path.
double groupReal(const char* value)
{
    const auto digit = [](char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0'; };
    const char* q = value + (value[0] == '-');
    unsigned d = digit(q[0]);
    if (d > 9) return generalReal(value);
    uint64_t whole = d;
    const char* r = q + 1;
    // Each character is looked at only behind a digit or the point.
    while ((d = digit(*r)) <= 9) {
        whole = whole * 10 + d;
        ++r;
    }
    if (r - q > 9) return generalReal(value);
    const bool negative = value[0] == '-';
    if (*r == '\0') return negative ? -static_cast<double>(whole) : static_cast<double>(whole);
    if (*r != '.') return generalReal(value);
    const char* f = r + 1;
    const unsigned f0 = digit(f[0]);
    // One decimal, the shortest form's most frequent texts ("0.0", "7.5").
    if (f0 <= 9 && f[1] == '\0') {
        const double x = f0 == 0 ? static_cast<double>(whole) : static_cast<double>(whole * 10 + f0) / 10.0;
        return negative ? -x : x;
    }
    // Six decimals, the usual case: the digits summed without a chain
    // through each.
    if (f0 <= 9) {
        const unsigned f1 = digit(f[1]);
        if (f1 <= 9) {
            const unsigned f2 = digit(f[2]);
            if (f2 <= 9) {
                const unsigned f3 = digit(f[3]);
                if (f3 <= 9) {
                    const unsigned f4 = digit(f[4]);
                    if (f4 <= 9) {
                        const unsigned f5 = digit(f[5]);
                        if (f5 <= 9 && f[6] == '\0') {
                            const uint64_t part = f0 * 100000u + f1 * 10000u + f2 * 1000u + f3 * 100u + f4 * 10u + f5;
                            // The quotient is the whole part exactly when the decimals are all 0.
                            const double x = part == 0 ? static_cast<double>(whole)
                                                       : static_cast<double>(whole * 1000000 + part) / 1e6;
                            return negative ? -x : x;
                        }
                    }
                }
            }
        }
    }
    // None or two to five decimals.
    static constexpr uint64_t tens[7] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    static constexpr double powers[7] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
    uint64_t m = whole;
    int n = 0;
    for (; n < 6 && (d = digit(f[n])) <= 9; ++n) m = m * 10 + d;
    if (n == 6 || f[n] != '\0') return generalReal(value);
    const double x = m == whole * tens[n] ? static_cast<double>(whole) : static_cast<double>(m) / powers[n];
    return negative ? -x : x;
}

namespace {

// strtod's value of the text at p, which the filter may have written
// lately (the pieces of later types give most such long texts).
double readReal(const char* p)
{
    double value;
    if (recentModernReal(p, value)) return value;
    return std::strtod(p, nullptr);
}

[[gnu::noinline]] double generalReal(const char* value)
{
    const char* p = value;
    while (isSpace(*p)) ++p;
    const char* q = p;
    if (*q == '+' || *q == '-') ++q;
    // Decimal reals only: no hexadecimal, infinity or NaN forms.
    if (!(isDigit(*q) || (*q == '.' && isDigit(q[1])))) return 0.0;
    if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X')) return 0.0;

    // Fast path for the usual forms (no exponent, at most 19 digits, at most
    // 22 decimals, the digits as a whole at most 2^53): the digits and the
    // power of ten are both exact doubles, so one division gives the
    // correctly rounded value, the same as strtod. Everything else goes to
    // strtod.
    uint64_t m = 0;   // wraps on more than 19 digits; then strtod reads the text
    const char* r = q;
    for (; isDigit(*r); ++r) m = m * 10 + static_cast<uint64_t>(*r - '0');
    const uint64_t whole = m;
    const ptrdiff_t wholeDigits = r - q;
    const char* decimalsStart = r;
    if (*r == '.') {
        decimalsStart = ++r;
        const char* f = r;
        if (isDigit(f[0]) && isDigit(f[1]) && isDigit(f[2]) && isDigit(f[3]) && isDigit(f[4]) && isDigit(f[5]) &&
            !isDigit(f[6]) && f[6] != 'e' && f[6] != 'E' && wholeDigits <= 13) {
            // Six decimals, the form every real of a binary DXF has and most
            // of an ASCII one: the digits summed without a chain through
            // each, and no division when they are all 0.
            const uint64_t part = static_cast<uint64_t>(f[0] - '0') * 100000 + static_cast<uint64_t>(f[1] - '0') * 10000 +
                                  static_cast<uint64_t>(f[2] - '0') * 1000 + static_cast<uint64_t>(f[3] - '0') * 100 +
                                  static_cast<uint64_t>(f[4] - '0') * 10 + static_cast<uint64_t>(f[5] - '0');
            m = m * 1000000 + part;   // below 10^19
            if (part == 0) return *p == '-' ? -static_cast<double>(whole) : static_cast<double>(whole);
            if (m > (uint64_t{1} << 53)) return readReal(p);
            const double x = static_cast<double>(m) / 1e6;
            return *p == '-' ? -x : x;
        }
        for (; isDigit(*r); ++r) m = m * 10 + static_cast<uint64_t>(*r - '0');
    }
    const ptrdiff_t decimals = r - decimalsStart;
    if (*r == 'e' || *r == 'E' || wholeDigits + decimals > 19 || m > (uint64_t{1} << 53)) return readReal(p);
    static constexpr uint64_t tens[20] = {1ULL,
                                          10ULL,
                                          100ULL,
                                          1000ULL,
                                          10000ULL,
                                          100000ULL,
                                          1000000ULL,
                                          10000000ULL,
                                          100000000ULL,
                                          1000000000ULL,
                                          10000000000ULL,
                                          100000000000ULL,
                                          1000000000000ULL,
                                          10000000000000ULL,
                                          100000000000000ULL,
                                          1000000000000000ULL,
                                          10000000000000000ULL,
                                          100000000000000000ULL,
                                          1000000000000000000ULL,
                                          10000000000000000000ULL};
    static constexpr double powers[20] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                          1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
    // Decimals that are all 0 ("12.000000", the usual form of a binary DXF's
    // whole numbers) make m the whole part times a power of ten: the quotient
    // is the whole part exactly, and the division can be left out.
    const double x = m == whole * tens[decimals] ? static_cast<double>(whole)
                                                 : static_cast<double>(m) / powers[decimals];
    return *p == '-' ? -x : x;
}

} // namespace

int32_t groupInteger(const char* value)
{
    const char* p = value;
    while (isSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Accumulated modulo 2^32: the low bits are those of the full number.
    uint32_t n = 0;
    for (; isDigit(*p); ++p) n = n * 10u + static_cast<uint32_t>(*p - '0');
    if (negative) n = 0u - n;
    return static_cast<int32_t>(n);
}

double groupAngle(const char* value) { return groupReal(value) / radConv; }

void copyGroupText(char* field, std::size_t size, const char* value)
{
    if (size == 0) return;
    std::size_t n = 0;
    for (; n + 1 < size && value[n] != '\0'; ++n) field[n] = value[n];
    field[n] = '\0';
}

bool textPropertyGroup(int16_t c, const char* value, double* inspt, kventextprops& t, int16_t vjustgroup)
{
    if (storeElevatedPoint(inspt, c, value)) return true;
    if (c == vjustgroup) {
        t.vjust = static_cast<uint8_t>(groupInteger(value));
        return true;
    }
    switch (c) {
    case 11: t.alignpt[0] = groupReal(value); return true;
    case 21: t.alignpt[1] = groupReal(value); return true;
    case 31: return true;  // the alignment point has no z in the record
    case 40: t.height = groupReal(value); return true;
    case 41: t.widthfactor = groupReal(value); return true;
    case 50: t.rotation = groupAngle(value); return true;
    case 51: t.oblique = groupAngle(value); return true;
    case 71: t.generation = static_cast<uint8_t>(groupInteger(value)); return true;
    case 72: t.hjust = static_cast<uint8_t>(groupInteger(value)); return true;
    default: return false;
    }
}
