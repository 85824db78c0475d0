// Synthetic DXF drawings for the benchmark: N entities of a realistic mix (lines,
// circles, arcs, text, polylines with vertices, inserts with attributes,
// dimensions), L layers, B blocks, S text styles and some extended data, written
// as ASCII or binary DXF for a chosen $ACADVER.
//
//   gen_dxf [-b] [-v AC1009] [-n entities] [-l layers] [-k blocks] [-s styles] out.dxf
//   gen_dxf -m [-t] [-e | -x | -r] [-H vertices] [-b] [-v AC1015] [-n entities] [-l layers] [-k blocks] [-s styles] out.dxf
//
// -m writes the drawing as a modern CAD program does (AC1015 unless -v names
// AC1018, AC1021, AC1024, AC1027 or AC1032): handles, owners and subclass
// markers everywhere, CLASSES and OBJECTS sections, and one entity in twenty
// of a type release 12 lacks; its ASCII lines end in CR LF. -t then prints
// the number of entities of each type written to ENTITIES; -e makes every
// entity of ENTITIES an LWPOLYLINE, SPLINE or MTEXT in turn, -x a pattern
// HATCH, -r none of a later type (the release-12 drawing's own mix, every
// entity of it written as a modern program does); -H adds behind
// them one pattern HATCH with a boundary of that many vertices and one SPLINE
// of that many control points (at most 32763, all its groups can count).
// Either way the file is written as it is generated, in memory that does not
// grow with N.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Stream of the plain writer. It is opened in main and used only when -m is absent; namespace
// modern has an `out` of its own that hides this one.
FILE* out = nullptr;
// Set by -b. Both writers take their flavour from it: the helpers below read it directly, and main
// passes it to modern::write, which keeps a copy under the same name.
bool binary = false;

// The binary flavour stores each group by the value type its code implies.
enum class Kind { Text, Real, Int };

// Codes from 1000 up are sorted first, so the lower ranges need no upper guard: 1000 to 1009 are
// text, 1010 to 1059 reals, the rest integers. Below 1000 whatever matches neither the text nor
// the real ranges counts as an integer, such as 62, 66 or 70. A new code has to fall in the right
// branch, or binary readers lose their place.
Kind kindOf(int code) {
    if (code >= 1000) {
        if (code <= 1009) return Kind::Text;
        if (code <= 1059) return Kind::Real;
        return Kind::Int;
    }
    if (code <= 9 || code == 105) return Kind::Text;
    if ((code >= 10 && code <= 59) || (code >= 140 && code <= 149) || (code >= 210 && code <= 239))
        return Kind::Real;
    return Kind::Int;
}

// In binary a code below 1000 is one byte. From 1000 up, byte 255 announces a two-byte code, low
// byte first: 1001 (0x3E9) becomes 255, 0xE9, 0x03. Codes from 255 to 999 have no form here, so
// the plain drawing must not use them.
void putCode(int code) {
    if (!binary) {
        std::fprintf(out, "%3d\n", code);
    } else if (code >= 1000) {
        std::fputc(255, out);
        std::fputc(code & 0xFF, out);
        std::fputc((code >> 8) & 0xFF, out);
    } else {
        std::fputc(code, out);
    }
}

// Writes the text as it is, without checking that the code is a text code. In binary the length
// includes the terminating zero, which is what ends the value, so an empty text is one zero byte.
// The text must hold no line break, or the ASCII form would gain a line and mispair the codes and
// values that follow.
void g(int code, const char* text) {
    putCode(code);
    if (!binary) {
        std::fprintf(out, "%s\n", text);
    } else {
        std::fwrite(text, 1, std::strlen(text) + 1, out);
    }
}

void g(int code, const std::string& text) { g(code, text.c_str()); }

// Takes numbers for real and integer codes alike and lets kindOf choose the form. For an integer
// code the fraction is dropped and the binary form keeps the low 16 bits, so 300 is written as
// 0x2C, 0x01. Callers therefore cap counts at 32767 before they get here.
void g(int code, double value) {
    if (kindOf(code) == Kind::Int) {
        int v = static_cast<int>(value);
        putCode(code);
        if (!binary) {
            std::fprintf(out, "%6d\n", v);
        } else {
            std::fputc(v & 0xFF, out);
            std::fputc((v >> 8) & 0xFF, out);
        }
        return;
    }
    // The code is written in each branch and not once at the top, so that it directly precedes its
    // value whichever form is taken.
    putCode(code);
    if (!binary) {
        std::fprintf(out, "%.6f\n", value);
    } else {
        unsigned char bytes[8];
        std::memcpy(bytes, &value, 8);  // little-endian host
        std::fwrite(bytes, 1, 8, out);
    }
}

// Integers go through here because a literal 0 would fit both the const char* and the double
// overload of g and would not compile. The cast settles on double, which holds every int exactly,
// and g turns it back into an integer for an integer code.
void gi(int code, int value) { g(code, static_cast<double>(value)); }

// The coordinates of one point are 10 apart in their codes: base 11 gives 11, 21 and 31. All three
// are real codes for the bases used here, 10, 11, 13 and 14.
void point(int base, double x, double y, double z) {
    g(base, x);
    g(base + 10, y);
    g(base + 20, z);
}

// Index 0 is the standard layer "0", on which the block contents are drawn. Entities ask for i %
// layers, so they name a layer that the LAYER table holds.
std::string layerName(long i) { return i == 0 ? std::string("0") : "LAYER_" + std::to_string(i); }
std::string styleName(long i) { return i == 0 ? std::string("STANDARD") : "STYLE_" + std::to_string(i); }
// Block names start at BLOCK_0, which always exists because main refuses fewer than one block; the
// dimensions of the plain drawing rely on that.
std::string blockName(long i) { return "BLOCK_" + std::to_string(i); }

}  // namespace

// ==== modern drawings ====
// The drawing as a modern CAD program (AC1015 and later) writes it: every
// object with its handle (5), its owner (330) and its subclass markers (100);
// CLASSES and OBJECTS sections; a BLOCK_RECORD table; *Model_Space and
// *Paper_Space blocks; one anonymous *D block per dimension; lineweights,
// plot styles, true colours and transparency; LWPOLYLINE, MTEXT, ELLIPSE,
// SPLINE and HATCH among the entities. Binary files of these releases give
// every group code two bytes (code 0 included) and store each value by the
// type its code implies, below.
namespace modern {

// Opened and closed by write(). The functions of this namespace see this stream and not the global
// one of the same name.
FILE* out = nullptr;
bool binary = false;
int release = 1015;   // the number of $ACADVER: AC1015 is 1015

// In binary these take, in order: a zero-terminated string, 8 bytes, 2, 4, 8 and 1 bytes, and a
// length byte followed by data. integer() and the other value functions must agree with that.
enum class Type { Text, Real, Int16, Int32, Int64, Byte, Chunk };

// Maps a code to its value type by ranges that do not overlap, so the order of the tests does not
// matter. Samples: 62 is Int16, 90 Int32, 160 Int64, 290 Byte, 310 Chunk and 330 Text, since
// handles travel as hexadecimal text. A code in no range ends the program with status 3, so a new
// one must be given its range first.
Type typeOf(int code) {
    auto in = [code](int lo, int hi) { return code >= lo && code <= hi; };
    if (in(0, 9) || in(100, 102) || code == 105 || in(300, 309) || in(320, 369) || in(390, 399) ||
        in(410, 419) || in(430, 439) || in(470, 481) || code == 999 || in(1000, 1003) || in(1005, 1009))
        return Type::Text;
    if (in(10, 59) || in(110, 149) || in(210, 239) || in(460, 469) || in(1010, 1059)) return Type::Real;
    if (in(60, 79) || in(170, 179) || in(270, 289) || in(370, 389) || in(400, 409) || in(1060, 1070))
        return Type::Int16;
    if (in(90, 99) || in(420, 429) || in(440, 459) || code == 1071) return Type::Int32;
    if (in(160, 169)) return Type::Int64;
    if (in(290, 299)) return Type::Byte;
    if (in(310, 319) || code == 1004) return Type::Chunk;
    std::fprintf(stderr, "gen_dxf: group code %d has no value type\n", code);
    std::exit(3);
}

// Each value function checks that its group code carries its kind of value.
void need(int code, bool ok) {
    // The check comes before the code is written. It matters most for binary output: values there
    // carry no type, so one of the wrong width would shift the reading of all that follows.
    if (!ok) {
        std::fprintf(stderr, "gen_dxf: group code %d written with the wrong value type\n", code);
        std::exit(3);
    }
}

bool isInteger(Type t) { return t == Type::Int16 || t == Type::Int32 || t == Type::Int64 || t == Type::Byte; }

// Takes a length, so the text need not be terminated. CR LF is written out by hand, which works
// because write() opens the file in binary mode and no translation adds another CR.
void line(const char* text, size_t n) {
    std::fwrite(text, 1, n, out);
    std::fwrite("\r\n", 1, 2, out);
}

// Unlike the plain writer's function of this name, binary codes are two bytes throughout, low byte
// first, with no 255 escape: 1071 (0x42F) becomes 0x2F, 0x04. In ASCII the code is right-aligned
// in three columns, and four-digit codes simply run wider.
void putCode(int code) {
    if (binary) {
        std::fputc(code & 0xFF, out);
        std::fputc((code >> 8) & 0xFF, out);
    } else {
        char t[8];
        line(t, static_cast<size_t>(std::snprintf(t, sizeof t, "%3d", code)));
    }
}

// Shifts the bytes out one at a time, so the result is little-endian on any host. `bytes` may be 8
// at most. Negative values arrive as their two's complement, and cutting them to the width keeps
// their meaning: -3 in two bytes is 0xFD, 0xFF.
void putLE(unsigned long long v, int bytes) {
    unsigned char b[8];
    for (int k = 0; k < bytes; ++k) b[k] = static_cast<unsigned char>(v >> (8 * k));
    std::fwrite(b, 1, static_cast<size_t>(bytes), out);
}

// The value must contain neither a zero byte nor a line break, as these end it in the binary and
// the ASCII form respectively. The terminating zero is added here because a string_view need not
// have one.
void text(int code, std::string_view value) {
    need(code, typeOf(code) == Type::Text);
    putCode(code);
    if (binary) {
        std::fwrite(value.data(), 1, value.size(), out);
        std::fputc(0, out);
    } else {
        line(value.data(), value.size());
    }
}

// Reals in ASCII as such programs write them: the shortest text that reads
// back as the same double, with at least one decimal ("0.0", "2.5",
// "434.0388777361952", "1.0E+20").
void real(int code, double value) {
    need(code, typeOf(code) == Type::Real);
    putCode(code);
    if (binary) {
        // The double is moved into an integer of the same size so that putLE can order its bytes
        // without regard to the host.
        std::uint64_t bits;
        std::memcpy(&bits, &value, 8);
        putLE(bits, 8);
        return;
    }
    char t[48];
    // to_chars picks the shorter of plain and exponent notation, so 1000 comes out as "1000" but
    // 100000 as "1e+05". The shortest form of a double stays well within the 32 characters
    // offered, which leaves room in the buffer for the two that may be inserted below.
    char* end = std::to_chars(t, t + 32, value).ptr;
    // Without an exponent `e` equals `end`, and the steps below then work on the end of the
    // number.
    char* e = std::find(t, end, 'e');
    if (std::find(t, e, '.') == e) {   // no decimal point in the mantissa
        // Shifts the exponent, if there is one, two places right to make room for ".0": "1e+20"
        // becomes "1.0e+20". With no exponent zero bytes move and the digits are simply appended,
        // "0" giving "0.0". Both pointers then advance so that `e` still marks the exponent for
        // the next step.
        std::memmove(e + 2, e, static_cast<size_t>(end - e));
        e[0] = '.';
        e[1] = '0';
        end += 2;
        e += 2;
    }
    if (e != end) *e = 'E';
    line(t, static_cast<size_t>(end - t));
}

// The width in the file follows from the code, not from the argument. Binary output keeps the low
// bytes only, while ASCII prints the full number, so a value too large for its code would differ
// between the two flavours. Callers keep counts within range for that reason.
void integer(int code, long long value) {
    const Type t = typeOf(code);
    need(code, isInteger(t));
    putCode(code);
    if (binary) {
        putLE(static_cast<unsigned long long>(value),
              t == Type::Int16 ? 2 : t == Type::Int32 ? 4 : t == Type::Int64 ? 8 : 1);
        return;
    }
    char s[32];
    // Minimum column widths by type, with numbers right-aligned; a longer number is printed whole
    // and not cut.
    const int width = t == Type::Int32 ? 9 : t == Type::Int64 ? 18 : 6;
    line(s, static_cast<size_t>(std::snprintf(s, sizeof s, "%*lld", width, value)));
}

// Binary data: groups of at most 127 bytes, in ASCII two upper-case
// hexadecimal digits per byte.
void chunks(int code, const unsigned char* data, size_t n) {
    // A do loop, so that empty data still gives one group of length zero. Longer data repeats the
    // same code: the 200-byte preview image of a block becomes a group of 127 bytes and one of 73.
    need(code, typeOf(code) == Type::Chunk);
    do {
        const size_t part = std::min<size_t>(n, 127);
        putCode(code);
        if (binary) {
            std::fputc(static_cast<int>(part), out);
            std::fwrite(data, 1, part, out);
        } else {
            static const char digits[] = "0123456789ABCDEF";
            // 127 bytes need 254 digits, so 256 characters are enough. line() takes the length,
            // and no terminator is stored.
            char hex[256];
            for (size_t k = 0; k < part; ++k) {
                hex[2 * k] = digits[data[k] >> 4];
                hex[2 * k + 1] = digits[data[k] & 15];
            }
            line(hex, 2 * part);
        }
        data += part;
        n -= part;
    } while (n > 0);
}

// Handles are upper-case hexadecimal without leading zeros. Handle 0 is written as "0" and stands
// for no owner. As it goes through text(), the code must be one that typeOf calls Text, such as 5,
// 105, 330, 340, 350, 360, 390 or 1005.
void handle(int code, unsigned long h) {
    char t[24];
    std::snprintf(t, sizeof t, "%lX", h);
    text(code, t);
}

void point(int base, double x, double y, double z) {
    real(base, x);
    real(base + 10, y);
    real(base + 20, z);
}

// For points that have no z group, such as the vertices of an LWPOLYLINE or of a hatch boundary.
void point2(int base, double x, double y) {
    real(base, x);
    real(base + 10, y);
}

// The extrusion direction along the z axis, in codes 210, 220 and 230.
void extrusion() { point(210, 0, 0, 1); }

// ---- the drawing's contents ----

long layers = 10, blocks = 5, styles = 3, entities = 1000;
// Computed by write() before the handles are laid out, since the ranges for the *D blocks depend
// on it. The later types replace entities with i % 20 == 19, which never end in 8, so they take
// nothing away from this count.
long dimensions = 0;   // one per ten entities: i % 10 == 8
long hugeSize = 0;     // -H: vertices of the one large HATCH and SPLINE behind the others
bool laterOnly = false;   // -e: every entity an LWPOLYLINE, SPLINE or MTEXT
bool hatchesOnly = false; // -x: every entity a pattern HATCH
bool releaseTwelveOnly = false; // -r: no entity of a later type: the release-12 drawing's mix

// A number of the i in [0, n) with i % m == r.
long countOf(long n, long m, long r) { return n > r ? (n - 1 - r) / m + 1 : 0; }

// Texts of AC1021 and later are UTF-8; earlier ones are in the code page of
// $DWGCODEPAGE (ANSI_1252), with \U+XXXX for a character it lacks.
bool utf8() { return release >= 1021; }
std::string diameter() { return utf8() ? "\xE2\x8C\x80" : "\\U+2300"; }     // U+2300
std::string plusMinus() { return utf8() ? "\xC2\xB1" : "\xB1"; }            // U+00B1
std::string oSlash() { return utf8() ? "\xC3\x98" : "\xD8"; }               // U+00D8
std::string oUmlaut() { return utf8() ? "\xC3\xB6" : "\xF6"; }              // U+00F6

// Layer names as people give them: lower case and blanks on some, one
// longer than release 12 allows, a few with letters outside ASCII.
std::string layerName(long i) {
    // The order of the tests matters: with a single layer, index 1 is Defpoints and not the long
    // name. Valid indexes run from 0 to `layers` inclusive, and `layers` must already be set.
    // Examples with ten layers: 2 is "Walls level 2", 3 is "LAYER_3", 7 the one with the umlaut,
    // 10 is "Defpoints".
    if (i == 0) return "0";
    if (i == layers) return "Defpoints";
    if (i == 1) return "Layer 1 with a name longer than thirty-one characters";
    // The umlaut is joined at run time because in a single literal the hexadecimal escape would
    // swallow the "be" that follows it, both being hexadecimal digits.
    if (i % 8 == 7) return "M" + oUmlaut() + "bel " + std::to_string(i);
    if (i % 4 == 2) return "Walls level " + std::to_string(i);
    return "LAYER_" + std::to_string(i);
}
std::string styleName(long i) {
    // Styles 2, 5, 8 and so on are the "Notes" ones. The STYLE table gives the same indexes a
    // TrueType font, so the two tests belong together.
    if (i == 0) return "Standard";
    if (i % 3 == 2) return "Notes " + std::to_string(i);
    return "STYLE_" + std::to_string(i);
}
// The BLOCK_RECORD, the BLOCK and the INSERT all get the name from here, so that they agree: 0 is
// "BLOCK_0", 1 is "Door 1", 4 is "Door 4".
std::string blockName(long b) { return b % 3 == 1 ? "Door " + std::to_string(b) : "BLOCK_" + std::to_string(b); }
// Numbered from 1: dimension 0 uses *D1.
std::string dimBlockName(long k) { return "*D" + std::to_string(k + 1); }

// Handles. The objects whose handles others refer to get theirs from fixed
// numbers or from ranges laid out by the counts; the entities take theirs in
// the order they are written.
enum Fixed : unsigned long {
    // Each value must be unique and below hFirstFree, where the computed ranges begin. Zero is
    // left out because it means "no owner" in a 330 group.
    hBlockRecordTable = 0x1, hLayerTable = 0x2, hStyleTable = 0x3, hLtypeTable = 0x5, hViewTable = 0x6,
    hUcsTable = 0x7, hVportTable = 0x8, hAppidTable = 0x9, hDimstyleTable = 0xA, hRootDict = 0xC,
    hGroupDict = 0xD, hLayoutDict = 0xE, hPlotStyleDict = 0xF, hPlotStyleNormal = 0x10, hMlineStyleDict = 0x11,
    hMlineStandard = 0x12, hLtByBlock = 0x13, hLtByLayer = 0x14, hLtContinuous = 0x15, hLtDashed = 0x16,
    hVportActive = 0x17, hAppAcad = 0x18, hAppBench = 0x19, hDimStandard = 0x1A, hDimIso = 0x1B,
    hModelRecord = 0x1C, hPaperRecord = 0x1D, hModelBlock = 0x1E, hModelEnd = 0x1F, hPaperBlock = 0x20,
    hPaperEnd = 0x21, hModelLayout = 0x22, hPaperLayout = 0x23, hLayerTableXdict = 0x24, hSettings = 0x25,
    hFirstFree = 0x30
};

// Must equal the number of handles userBlock() takes. With one more object in the block and this
// unchanged, the last handle of a block would be the first of the next.
constexpr long userBlockHandles = 6;   // BLOCK, LINE, CIRCLE, LWPOLYLINE, ATTDEF, ENDBLK
// The same rule holds for dimensionBlock().
constexpr long dimBlockHandles = 10;   // BLOCK, 3 LINE, 2 SOLID, MTEXT, 2 POINT, ENDBLK
// An upper bound, used only for the handle seed: a POLYLINE takes one for itself, four for its
// vertices and one for its SEQEND.
constexpr long maxEntityHandles = 8;   // the most one entity of ENTITIES takes (a POLYLINE: 6)

// Each range starts where the one before it ends. They are fixed before anything is written,
// because tables near the start of the file already refer to objects that come much later.
unsigned long layerBase, layerXdictBase, styleBase, userRecordBase, dimRecordBase, userBlockBase, dimBlockBase,
    entityBase, handleSeed;

void layOutHandles() {
    // With the defaults (10 layers, 5 blocks, 3 styles, 1000 entities, hence 100 dimensions) the
    // ranges start at: layers 48, layer dictionaries 59, styles 63, user records 66, dimension
    // records 71, user blocks 171, dimension blocks 201, entities 1201. The seed is then 1201 +
    // 8000 + 1 = 9202.
    layerBase = hFirstFree;
    layerXdictBase = layerBase + static_cast<unsigned long>(layers) + 1;            // + Defpoints
    // Two handles, a dictionary and its record, for each i below `layers` with i % 8 == 1. For ten
    // layers these are 1 and 9: (10 - 1 - 1) / 8 + 1 = 2, so four handles.
    styleBase = layerXdictBase + 2 * static_cast<unsigned long>(countOf(layers, 8, 1));
    userRecordBase = styleBase + static_cast<unsigned long>(styles);
    dimRecordBase = userRecordBase + static_cast<unsigned long>(blocks);
    userBlockBase = dimRecordBase + static_cast<unsigned long>(dimensions);
    dimBlockBase = userBlockBase + userBlockHandles * static_cast<unsigned long>(blocks);
    entityBase = dimBlockBase + dimBlockHandles * static_cast<unsigned long>(dimensions);
    // The seed has to lie above every handle in the file, since a program that opens the drawing
    // numbers new objects from there. Most entities take fewer than eight handles, so a gap
    // remains, which does no harm.
    handleSeed = entityBase + maxEntityHandles * static_cast<unsigned long>(entities) + 1;
    // The large HATCH and the large SPLINE take one handle each.
    if (hugeSize > 0) handleSeed += 2;
}

// Index `layers` is valid too and gives the handle of Defpoints.
unsigned long layerHandle(long i) { return layerBase + static_cast<unsigned long>(i); }
bool layerHasXdict(long i) { return i % 8 == 1; }
// The pair for layer 1 is the first and the pair for layer 9 the second, as i / 8 numbers them 0,
// 1 and so on. The dictionary has the returned handle, its record the next one.
unsigned long layerXdict(long i) { return layerXdictBase + 2 * static_cast<unsigned long>(i / 8); }
unsigned long styleHandle(long i) { return styleBase + static_cast<unsigned long>(i); }

// What was written, by type, for -t.
struct Tally {
    // The pointer is kept and the text is not copied, so callers must pass strings that live to
    // the end of the program, such as literals.
    const char* type;
    long count;
};
// In order of first appearance, which is also the order in which -t prints them.
std::vector<Tally> tallies;
// A linear search by content is enough for the dozen or so types there are, and it works for equal
// literals stored at different addresses.
void tally(const char* type) {
    for (Tally& t : tallies)
        if (std::strcmp(t.type, type) == 0) {
            ++t.count;
            return;
        }
    tallies.push_back({type, 1});
}

// A hatch's pattern groups for ANSI31 at scale 1: angle, scale, not double,
// and its one line (45 degrees through 0,0, offset 1/8 inch, no dashes).
void ansi31Pattern() {
    // These groups are read by position, so their order counts: 78 announces one pattern line,
    // whose groups 53 to 46 follow, and 79 ends it with a dash count of zero.
    real(52, 0);
    real(41, 1);
    integer(77, 0);
    integer(78, 1);
    real(53, 45);
    real(43, 0);
    real(44, 0);
    // The offset is perpendicular to the 45-degree line, so each component is 0.125 times the
    // cosine of 45 degrees, 0.0884, with x negative.
    real(45, -0.0883883476483184);
    real(46, 0.0883883476483184);
    integer(79, 0);
}

void sectionStart(const char* name) {
    text(0, "SECTION");
    text(2, name);
}
void sectionEnd() { text(0, "ENDSEC"); }

// Names the owner once more as a reactor. The callers place it between the object's handle and its
// 330 group.
void reactors(unsigned long owner) {
    text(102, "{ACAD_REACTORS");
    handle(330, owner);
    text(102, "}");
}

// Links an object to its extension dictionary; code 360 makes the link one of ownership. The
// dictionary itself is written in objects().
void xdictionary(unsigned long dict) {
    text(102, "{ACAD_XDICTIONARY");
    handle(360, dict);
    text(102, "}");
}

// ---- HEADER ----

// Header variables and the release that brought them. A value of several
// numbers (a point) is written as groups code, code + 10, code + 20.
struct Variable {
    const char* name;
    // First release that has the variable; 0 means that it goes into every release.
    int since;
    int code;
    // Kept as text, whatever the type: variable() converts it to what the code calls for.
    const char* value;
};

// The order of the entries is the order in the file. header() looks for $SURFTAB1 to place
// $HANDSEED before it, so removing that entry would drop the handle seed as well.
const Variable variables[] = {
    {"$INSBASE", 0, 10, "0 0 0"}, {"$EXTMIN", 0, 10, "0 0 0"}, {"$EXTMAX", 0, 10, "1000 1000 0"},
    {"$LIMMIN", 0, 10, "0 0"}, {"$LIMMAX", 0, 10, "1000 1000"}, {"$ORTHOMODE", 0, 70, "0"},
    {"$REGENMODE", 0, 70, "1"}, {"$FILLMODE", 0, 70, "1"}, {"$QTEXTMODE", 0, 70, "0"},
    {"$MIRRTEXT", 0, 70, "0"}, {"$LTSCALE", 0, 40, "1"}, {"$ATTMODE", 0, 70, "1"},
    {"$TEXTSIZE", 0, 40, "2.5"}, {"$TRACEWID", 0, 40, "1"}, {"$TEXTSTYLE", 0, 7, "Standard"},
    {"$CLAYER", 0, 8, "0"}, {"$CELTYPE", 0, 6, "ByLayer"}, {"$CECOLOR", 0, 62, "256"},
    {"$CELTSCALE", 0, 40, "1"}, {"$DISPSILH", 0, 70, "0"}, {"$DIMSCALE", 0, 40, "1"},
    {"$DIMASZ", 0, 40, "2.5"}, {"$DIMEXO", 0, 40, "0.625"}, {"$DIMDLI", 0, 40, "3.75"},
    {"$DIMRND", 0, 40, "0"}, {"$DIMDLE", 0, 40, "0"}, {"$DIMEXE", 0, 40, "1.25"},
    {"$DIMTP", 0, 40, "0"}, {"$DIMTM", 0, 40, "0"}, {"$DIMTXT", 0, 40, "2.5"},
    {"$DIMCEN", 0, 40, "2.5"}, {"$DIMTSZ", 0, 40, "0"}, {"$DIMTOL", 0, 70, "0"},
    {"$DIMLIM", 0, 70, "0"}, {"$DIMTIH", 0, 70, "0"}, {"$DIMTOH", 0, 70, "0"},
    {"$DIMSE1", 0, 70, "0"}, {"$DIMSE2", 0, 70, "0"}, {"$DIMTAD", 0, 70, "1"},
    {"$DIMZIN", 0, 70, "8"}, {"$DIMBLK", 0, 1, ""}, {"$DIMASO", 0, 70, "1"},
    {"$DIMSHO", 0, 70, "1"}, {"$DIMPOST", 0, 1, ""}, {"$DIMAPOST", 0, 1, ""},
    {"$DIMALT", 0, 70, "0"}, {"$DIMALTD", 0, 70, "3"}, {"$DIMALTF", 0, 40, "0.03937007874016"},
    {"$DIMLFAC", 0, 40, "1"}, {"$DIMTOFL", 0, 70, "1"}, {"$DIMTVP", 0, 40, "0"},
    {"$DIMTIX", 0, 70, "0"}, {"$DIMSOXD", 0, 70, "0"}, {"$DIMSAH", 0, 70, "0"},
    {"$DIMBLK1", 0, 1, ""}, {"$DIMBLK2", 0, 1, ""}, {"$DIMSTYLE", 0, 2, "ISO-25"},
    {"$DIMCLRD", 0, 70, "0"}, {"$DIMCLRE", 0, 70, "0"}, {"$DIMCLRT", 0, 70, "0"},
    {"$DIMTFAC", 0, 40, "1"}, {"$DIMGAP", 0, 40, "0.625"}, {"$DIMJUST", 0, 70, "0"},
    {"$DIMSD1", 0, 70, "0"}, {"$DIMSD2", 0, 70, "0"}, {"$DIMTOLJ", 0, 70, "0"},
    {"$DIMTZIN", 0, 70, "8"}, {"$DIMALTZ", 0, 70, "0"}, {"$DIMALTTZ", 0, 70, "0"},
    {"$DIMUPT", 0, 70, "0"}, {"$DIMDEC", 0, 70, "2"}, {"$DIMTDEC", 0, 70, "2"},
    {"$DIMALTU", 0, 70, "2"}, {"$DIMALTTD", 0, 70, "3"}, {"$DIMTXSTY", 0, 7, "Standard"},
    {"$DIMAUNIT", 0, 70, "0"}, {"$DIMADEC", 0, 70, "0"}, {"$DIMALTRND", 0, 40, "0"},
    {"$DIMAZIN", 0, 70, "0"}, {"$DIMDSEP", 0, 70, "44"}, {"$DIMATFIT", 0, 70, "3"},
    {"$DIMFRAC", 0, 70, "0"}, {"$DIMLDRBLK", 0, 1, ""}, {"$DIMLUNIT", 0, 70, "2"},
    {"$DIMLWD", 0, 70, "-2"}, {"$DIMLWE", 0, 70, "-2"}, {"$DIMTMOVE", 0, 70, "0"},
    {"$DIMFXL", 1021, 40, "1"}, {"$DIMFXLON", 1021, 70, "0"}, {"$DIMJOGANG", 1021, 40, "0.7853981633974483"},
    {"$DIMTFILL", 1021, 70, "0"}, {"$DIMTFILLCLR", 1021, 70, "0"}, {"$DIMARCSYM", 1021, 70, "0"},
    {"$DIMLTYPE", 1021, 6, ""}, {"$DIMLTEX1", 1021, 6, ""}, {"$DIMLTEX2", 1021, 6, ""},
    {"$DIMTXTDIRECTION", 1024, 70, "0"}, {"$LUNITS", 0, 70, "2"}, {"$LUPREC", 0, 70, "4"},
    {"$SKETCHINC", 0, 40, "1"}, {"$FILLETRAD", 0, 40, "0"}, {"$AUNITS", 0, 70, "0"},
    {"$AUPREC", 0, 70, "0"}, {"$MENU", 0, 1, "."}, {"$ELEVATION", 0, 40, "0"},
    {"$PELEVATION", 0, 40, "0"}, {"$THICKNESS", 0, 40, "0"}, {"$LIMCHECK", 0, 70, "0"},
    {"$CHAMFERA", 0, 40, "0"}, {"$CHAMFERB", 0, 40, "0"}, {"$CHAMFERC", 0, 40, "0"},
    {"$CHAMFERD", 0, 40, "0"}, {"$SKPOLY", 0, 70, "0"}, {"$TDCREATE", 0, 40, "2459000.5"},
    {"$TDUCREATE", 0, 40, "2459000.458333333"}, {"$TDUPDATE", 0, 40, "2459001.25"},
    {"$TDUUPDATE", 0, 40, "2459001.208333333"}, {"$TDINDWG", 0, 40, "0.0416666667"},
    {"$TDUSRTIMER", 0, 40, "0.0416666667"}, {"$USRTIMER", 0, 70, "1"}, {"$ANGBASE", 0, 50, "0"},
    {"$ANGDIR", 0, 70, "0"}, {"$PDMODE", 0, 70, "0"}, {"$PDSIZE", 0, 40, "0"},
    {"$PLINEWID", 0, 40, "0"}, {"$SPLFRAME", 0, 70, "0"}, {"$SPLINETYPE", 0, 70, "6"},
    {"$SPLINESEGS", 0, 70, "8"}, {"$SURFTAB1", 0, 70, "6"}, {"$SURFTAB2", 0, 70, "6"},
    {"$SURFTYPE", 0, 70, "6"}, {"$SURFU", 0, 70, "6"}, {"$SURFV", 0, 70, "6"},
    {"$UCSBASE", 0, 2, ""}, {"$UCSNAME", 0, 2, ""}, {"$UCSORG", 0, 10, "0 0 0"},
    {"$UCSXDIR", 0, 10, "1 0 0"}, {"$UCSYDIR", 0, 10, "0 1 0"}, {"$UCSORTHOREF", 0, 2, ""},
    {"$UCSORTHOVIEW", 0, 70, "0"}, {"$UCSORGTOP", 0, 10, "0 0 0"}, {"$UCSORGBOTTOM", 0, 10, "0 0 0"},
    {"$UCSORGLEFT", 0, 10, "0 0 0"}, {"$UCSORGRIGHT", 0, 10, "0 0 0"}, {"$UCSORGFRONT", 0, 10, "0 0 0"},
    {"$UCSORGBACK", 0, 10, "0 0 0"}, {"$PUCSBASE", 0, 2, ""}, {"$PUCSNAME", 0, 2, ""},
    {"$PUCSORG", 0, 10, "0 0 0"}, {"$PUCSXDIR", 0, 10, "1 0 0"}, {"$PUCSYDIR", 0, 10, "0 1 0"},
    {"$PUCSORTHOREF", 0, 2, ""}, {"$PUCSORTHOVIEW", 0, 70, "0"}, {"$USERI1", 0, 70, "0"},
    {"$USERI2", 0, 70, "0"}, {"$USERR1", 0, 40, "0"}, {"$USERR2", 0, 40, "0"},
    {"$WORLDVIEW", 0, 70, "1"}, {"$SHADEDGE", 0, 70, "3"}, {"$SHADEDIF", 0, 70, "70"},
    {"$TILEMODE", 0, 70, "1"}, {"$MAXACTVP", 0, 70, "64"}, {"$PINSBASE", 0, 10, "0 0 0"},
    {"$PLIMCHECK", 0, 70, "0"}, {"$PEXTMIN", 0, 10, "0 0 0"}, {"$PEXTMAX", 0, 10, "0 0 0"},
    {"$PLIMMIN", 0, 10, "0 0"}, {"$PLIMMAX", 0, 10, "420 297"}, {"$UNITMODE", 0, 70, "0"},
    {"$VISRETAIN", 0, 70, "1"}, {"$PLINEGEN", 0, 70, "0"}, {"$PSLTSCALE", 0, 70, "1"},
    {"$TREEDEPTH", 0, 70, "3020"}, {"$CMLSTYLE", 0, 2, "Standard"}, {"$CMLJUST", 0, 70, "0"},
    {"$CMLSCALE", 0, 40, "20"}, {"$PROXYGRAPHICS", 0, 70, "1"}, {"$MEASUREMENT", 0, 70, "1"},
    {"$CELWEIGHT", 0, 370, "-1"}, {"$ENDCAPS", 0, 280, "0"}, {"$JOINSTYLE", 0, 280, "0"},
    {"$LWDISPLAY", 0, 290, "0"}, {"$INSUNITS", 0, 70, "4"}, {"$HYPERLINKBASE", 0, 1, ""},
    {"$STYLESHEET", 0, 1, ""}, {"$XEDIT", 0, 290, "1"}, {"$CEPSNTYPE", 0, 380, "0"},
    {"$PSTYLEMODE", 0, 290, "1"}, {"$FINGERPRINTGUID", 0, 2, "{5D3A6C1E-8F20-4B7A-9C41-2E6F0B8D7A13}"},
    {"$VERSIONGUID", 0, 2, "{0A4E9B72-31C5-4D68-A7F0-96B2C3E5D184}"}, {"$EXTNAMES", 0, 290, "1"},
    {"$PSVPSCALE", 0, 40, "0"}, {"$OLESTARTUP", 0, 290, "0"}, {"$SORTENTS", 1018, 280, "127"},
    {"$INDEXCTL", 1018, 280, "0"}, {"$HIDETEXT", 1018, 280, "1"}, {"$XCLIPFRAME", 1018, 280, "0"},
    {"$HALOGAP", 1018, 280, "0"}, {"$OBSCOLOR", 1018, 70, "257"}, {"$OBSLTYPE", 1018, 280, "0"},
    {"$INTERSECTIONDISPLAY", 1018, 280, "0"}, {"$INTERSECTIONCOLOR", 1018, 70, "257"},
    {"$DIMASSOC", 1018, 280, "2"}, {"$PROJECTNAME", 1018, 1, ""}, {"$CAMERADISPLAY", 1021, 290, "0"},
    {"$LENSLENGTH", 1021, 40, "50"}, {"$CAMERAHEIGHT", 1021, 40, "0"}, {"$STEPSPERSEC", 1021, 40, "2"},
    {"$STEPSIZE", 1021, 40, "6"}, {"$3DDWFPREC", 1021, 40, "2"}, {"$PSOLWIDTH", 1021, 40, "0.25"},
    {"$PSOLHEIGHT", 1021, 40, "4"}, {"$LOFTANG1", 1021, 50, "1.570796326794897"},
    {"$LOFTANG2", 1021, 50, "1.570796326794897"}, {"$LOFTMAG1", 1021, 40, "0"}, {"$LOFTMAG2", 1021, 40, "0"},
    {"$LOFTPARAM", 1021, 70, "7"}, {"$LOFTNORMALS", 1021, 280, "1"}, {"$LATITUDE", 1021, 40, "48.2"},
    {"$LONGITUDE", 1021, 40, "16.37"}, {"$NORTHDIRECTION", 1021, 40, "0"}, {"$TIMEZONE", 1021, 70, "1000"},
    {"$LIGHTGLYPHDISPLAY", 1021, 280, "1"}, {"$TILEMODELIGHTSYNCH", 1021, 280, "1"},
    {"$SOLIDHIST", 1021, 280, "0"}, {"$SHOWHIST", 1021, 280, "1"}, {"$DWFFRAME", 1021, 280, "2"},
    {"$DGNFRAME", 1021, 280, "0"}, {"$REALWORLDSCALE", 1021, 290, "1"}, {"$INTERFERECOLOR", 1021, 62, "1"},
    {"$CSHADOW", 1021, 280, "0"}, {"$SHADOWPLANELOCATION", 1021, 40, "0"},
};

void variable(const Variable& v) {
    text(9, v.name);
    const Type t = typeOf(v.code);
    if (t == Type::Text) {
        text(v.code, v.value);
    } else if (t == Type::Real) {
        const char* p = v.value;
        // Each strtod skips the blank before a number and leaves `end` behind it, while the code
        // goes up by ten: "1000 1000 0" under code 10 becomes 10, 20 and 30. The text must hold
        // only numbers with single blanks between them and none at the end, as the loop stops at
        // the terminator alone.
        for (int code = v.code; *p != '\0'; code += 10) {
            char* end;
            real(code, std::strtod(p, &end));
            p = end;
        }
    } else {
        integer(v.code, std::atoll(v.value));
    }
}

void header(const std::string& version) {
    sectionStart("HEADER");
    text(9, "$ACADVER");
    text(1, version);
    text(9, "$ACADMAINTVER");
    // Code and value switch together: from AC1032 on the number goes into a 32-bit group, before
    // that into a 16-bit one.
    integer(release >= 1032 ? 90 : 70, release >= 1032 ? 29 : 6);
    text(9, "$DWGCODEPAGE");
    text(3, "ANSI_1252");
    if (release >= 1018) {
        text(9, "$LASTSAVEDBY");
        text(1, "bench");
    }
    if (release >= 1027) {
        text(9, "$REQUIREDVERSIONS");
        integer(160, 0);
    }
    for (const Variable& v : variables) {
        // $HANDSEED cannot stand in the constant table because its value follows from the counts
        // given on the command line.
        if (std::strcmp(v.name, "$SURFTAB1") == 0) {
            text(9, "$HANDSEED");
            handle(5, handleSeed);
        }
        if (v.since <= release) variable(v);
    }
    sectionEnd();
}

// ---- CLASSES ----

void classes() {
    struct Class {
        const char* dxfName;
        const char* className;
        int since;
        int flags;
        // Number of objects of the class in the drawing, written from AC1018 on.
        long instances;
        int isEntity;
    };
    // The instance counts must match what objects() writes: one dictionary with a default, one
    // placeholder and two layouts. The classes with a count of zero are declared without being
    // used.
    const Class list[] = {
        {"ACDBDICTIONARYWDFLT", "AcDbDictionaryWithDefault", 0, 0, 1, 0},
        {"ACDBPLACEHOLDER", "AcDbPlaceHolder", 0, 0, 1, 0},
        {"LAYOUT", "AcDbLayout", 0, 0, 2, 0},
        {"DICTIONARYVAR", "AcDbDictionaryVar", 0, 0, 0, 0},
        {"TABLESTYLE", "AcDbTableStyle", 0, 4095, 0, 0},
        {"MATERIAL", "AcDbMaterial", 1021, 1153, 0, 0},
        {"VISUALSTYLE", "AcDbVisualStyle", 1021, 4095, 0, 0},
        {"SCALE", "AcDbScale", 1021, 1153, 0, 0},
        {"MLEADERSTYLE", "AcDbMLeaderStyle", 1021, 4095, 0, 0},
    };
    sectionStart("CLASSES");
    for (const Class& c : list) {
        if (c.since > release) continue;
        text(0, "CLASS");
        text(1, c.dxfName);
        text(2, c.className);
        text(3, "Drawing Database Classes");
        integer(90, c.flags);
        if (release >= 1018) integer(91, c.instances);
        integer(280, 0);
        integer(281, c.isEntity);
    }
    sectionEnd();
}

// ---- TABLES ----

void tableStart(const char* name, unsigned long h, long count, unsigned long xdict = 0) {
    text(0, "TABLE");
    text(2, name);
    handle(5, h);
    if (xdict != 0) xdictionary(xdict);
    // A symbol table has no owner, hence handle 0.
    handle(330, 0);
    text(100, "AcDbSymbolTable");
    // A 16-bit group, so callers cap the count at 32767. The records behind it are written in full
    // whatever the count says, and the caller ends the table with ENDTAB.
    integer(70, count);
}

// Begins a table record up to its own subclass marker; the caller adds the name and the rest.
// handleCode exists for DIMSTYLE, whose records carry their handle in 105 instead of 5.
void recordStart(const char* type, const char* subclass, unsigned long h, unsigned long table,
                 unsigned long xdict = 0, int handleCode = 5) {
    text(0, type);
    handle(handleCode, h);
    if (xdict != 0) xdictionary(xdict);
    handle(330, table);
    text(100, "AcDbSymbolTableRecord");
    text(100, subclass);
}

void tables() {
    sectionStart("TABLES");

    tableStart("VPORT", hVportTable, 1);
    recordStart("VPORT", "AcDbViewportTableRecord", hVportActive, hVportTable);
    text(2, "*Active");
    integer(70, 0);
    point2(10, 0, 0);
    point2(11, 1, 1);
    point2(12, 500, 500);
    point2(13, 0, 0);
    point2(14, 10, 10);
    point2(15, 10, 10);
    point(16, 0, 0, 1);
    point(17, 0, 0, 0);
    real(40, 1000);
    real(41, 1.5);
    real(42, 50);
    real(43, 0);
    real(44, 0);
    real(50, 0);
    real(51, 0);
    // 72 gets 1000, 73 and 74 get 1, and the other codes 0.
    for (int code : {71, 72, 73, 74, 75, 76, 77, 78}) integer(code, code == 72 ? 1000 : code == 73 || code == 74 ? 1 : 0);
    integer(281, 0);
    integer(65, 1);
    point(110, 0, 0, 0);
    point(111, 1, 0, 0);
    point(112, 0, 1, 0);
    integer(79, 0);
    real(146, 0);
    if (release >= 1021) {
        integer(60, 3);
        integer(61, 5);
        integer(292, 1);
        integer(282, 1);
        real(141, 0);
        real(142, 0);
        integer(63, 250);
        integer(421, 3355443);
    }
    text(0, "ENDTAB");

    tableStart("LTYPE", hLtypeTable, 4);
    // Three records here and DASHED below make up the four announced in the table's count.
    for (unsigned long h : {hLtByBlock, hLtByLayer, hLtContinuous}) {
        recordStart("LTYPE", "AcDbLinetypeTableRecord", h, hLtypeTable);
        text(2, h == hLtByBlock ? "ByBlock" : h == hLtByLayer ? "ByLayer" : "Continuous");
        integer(70, 0);
        text(3, h == hLtContinuous ? "Solid line" : "");
        integer(72, 65);
        integer(73, 0);
        real(40, 0);
    }
    recordStart("LTYPE", "AcDbLinetypeTableRecord", hLtDashed, hLtypeTable);
    text(2, "DASHED");
    integer(70, 0);
    text(3, "Dashed __ __ __ __ __ __");
    integer(72, 65);
    integer(73, 2);
    // The length of the whole pattern: a dash of 0.5 and a gap of 0.25. Gaps are the negative
    // lengths below, and 73 announces how many 49 and 74 pairs follow.
    real(40, 0.75);
    real(49, 0.5);
    integer(74, 0);
    real(49, -0.25);
    integer(74, 0);
    text(0, "ENDTAB");

    // Layer `layers` is Defpoints, where the dimensions keep their points.
    tableStart("LAYER", hLayerTable, std::min(layers + 1, 32767L), hLayerTableXdict);
    // The bound is inclusive, which gives layers + 1 records with Defpoints last.
    for (long i = 0; i <= layers; ++i) {
        recordStart("LAYER", "AcDbLayerTableRecord", layerHandle(i), hLayerTable,
                    layerHasXdict(i) ? layerXdict(i) : 0);
        text(2, layerName(i));
        integer(70, 0);
        // Cycles through 1 to 255, so that layer 255 starts again at 1. The values 0 and 256 are
        // left out, as they mean BYBLOCK and BYLAYER.
        const int colour = i == layers ? 7 : 1 + static_cast<int>(i % 255);
        integer(62, i % 50 == 49 ? -colour : colour);   // a few layers are off
        text(6, i % 7 == 3 ? "DASHED" : "Continuous");
        if (i == layers) integer(290, 0);               // Defpoints is never plotted
        // Lineweights are in hundredths of a millimetre, and -3 stands for the default: layer 4
        // gets 0.50 mm, layer 2 gets 0.25 mm, layers 0, 1 and 3 the default.
        integer(370, i % 5 == 4 ? 50 : i % 5 == 2 ? 25 : -3);
        // Refers forward to the placeholder object written in objects(), which works because its
        // handle is a fixed one.
        handle(390, hPlotStyleNormal);
    }
    text(0, "ENDTAB");

    tableStart("STYLE", hStyleTable, std::min(styles, 32767L));
    for (long i = 0; i < styles; ++i) {
        recordStart("STYLE", "AcDbTextStyleTableRecord", styleHandle(i), hStyleTable);
        text(2, styleName(i));
        integer(70, 0);
        real(40, 0);
        real(41, 1);
        real(50, 0);
        integer(71, 0);
        real(42, 2.5);
        // The same test as in styleName(), so the "Notes" styles are the TrueType ones.
        const bool trueType = i % 3 == 2;
        text(3, trueType ? "sans.ttf" : "txt");
        text(4, "");
        if (trueType) {
            // Extended data may only name an application from the APPID table, which is why ACAD
            // is registered below.
            text(1001, "ACAD");
            text(1000, "Sans");
            integer(1071, 34);
        }
    }
    text(0, "ENDTAB");

    tableStart("VIEW", hViewTable, 0);
    text(0, "ENDTAB");
    tableStart("UCS", hUcsTable, 0);
    text(0, "ENDTAB");

    tableStart("APPID", hAppidTable, 2);
    // BENCH is registered for the extended data that some lines and circles carry.
    for (unsigned long h : {hAppAcad, hAppBench}) {
        recordStart("APPID", "AcDbRegAppTableRecord", h, hAppidTable);
        text(2, h == hAppAcad ? "ACAD" : "BENCH");
        integer(70, 0);
    }
    text(0, "ENDTAB");

    tableStart("DIMSTYLE", hDimstyleTable, 2);
    text(100, "AcDbDimStyleTable");
    integer(71, 0);
    recordStart("DIMSTYLE", "AcDbDimStyleTableRecord", hDimStandard, hDimstyleTable, 0, 105);
    text(2, "Standard");
    integer(70, 0);
    // The dimension style's text style, Standard. It exists because main insists on at least one
    // style.
    handle(340, styleHandle(0));
    // This is the style that $DIMSTYLE and the DIMENSION entities name, so its name must stay the
    // same in all three places.
    recordStart("DIMSTYLE", "AcDbDimStyleTableRecord", hDimIso, hDimstyleTable, 0, 105);
    text(2, "ISO-25");
    integer(70, 0);
    real(41, 2.5);
    real(42, 0.625);
    real(43, 3.75);
    real(44, 1.25);
    integer(73, 0);
    integer(74, 0);
    integer(77, 1);
    integer(78, 8);
    real(140, 2.5);
    real(141, 2.5);
    real(143, 0.03937007874016);
    real(147, 0.625);
    integer(171, 3);
    integer(172, 1);
    integer(271, 2);
    integer(272, 2);
    integer(274, 3);
    integer(278, 44);
    integer(283, 0);
    integer(284, 8);
    handle(340, styleHandle(0));
    text(0, "ENDTAB");

    tableStart("BLOCK_RECORD", hBlockRecordTable, std::min(2 + blocks + dimensions, 32767L));
    // Writes the record of one block. The layout handle is real for the model and paper space
    // records and 0 for ordinary blocks.
    auto record = [](unsigned long h, const std::string& name, unsigned long layout, bool preview) {
        recordStart("BLOCK_RECORD", "AcDbBlockTableRecord", h, hBlockRecordTable);
        text(2, name);
        handle(340, layout);
        integer(70, 0);
        integer(280, 1);
        integer(281, 0);
        if (preview) {
            // A small preview image, as some programs store with a block.
            unsigned char image[200];
            // The conversion keeps the low eight bits, and adding the handle makes the images of
            // neighbouring blocks differ.
            for (size_t k = 0; k < sizeof image; ++k) image[k] = static_cast<unsigned char>(k * 37 + h);
            chunks(310, image, sizeof image);
        }
    };
    record(hModelRecord, "*Model_Space", hModelLayout, false);
    record(hPaperRecord, "*Paper_Space", hPaperLayout, false);
    // Blocks 0, 4, 8 and so on get a preview, so files with and without binary data in their
    // records both occur even in a small drawing.
    for (long b = 0; b < blocks; ++b) record(userRecordBase + static_cast<unsigned long>(b), blockName(b), 0, b % 4 == 0);
    for (long k = 0; k < dimensions; ++k) record(dimRecordBase + static_cast<unsigned long>(k), dimBlockName(k), 0, false);
    text(0, "ENDTAB");

    sectionEnd();
}

// ---- entities ----

void entityStart(const char* type, unsigned long h, unsigned long owner, const std::string& layer) {
    text(0, type);
    handle(5, h);
    handle(330, owner);
    // The common part of an entity. Colour, linetype and lineweight belong to this subclass, so
    // callers write them before the next 100 group.
    text(100, "AcDbEntity");
    text(8, layer);
}

// The properties that some entities carry of their own, as drawn by hand.
void properties(long i) {
    if (i % 13 == 0) text(6, i % 26 == 0 ? "DASHED" : "ByLayer");
    if (i % 17 == 0) integer(62, 1 + i % 7);
    if (i % 19 == 0) {
        integer(62, 30);
        // The low six bits of i go into the blue byte, giving up to 64 shades of one orange: i =
        // 19 gives 0xFF7F13.
        integer(420, 0xFF7F00 ^ (i & 0x3F));    // true colour 0x00RRGGBB
    }
    if (i % 11 == 0) integer(370, i % 22 == 0 ? 35 : 18);
    // The top byte 0x02 says that the low byte holds an alpha value. As i is a multiple of 23
    // here, i % 230 runs from 0 to 207 and the alpha from 25 to 232; i = 23 gives 0x02000030.
    if (i % 23 == 0) integer(440, 0x02000000 | (i % 230 + 25));   // alpha
}

// Extended data of the BENCH application, every group kind of it.
void extendedData(long i, double x, double y) {
    // Must come after the last ordinary group of the entity, as codes from 1000 up close it. The
    // name has to be in the APPID table.
    text(1001, "BENCH");
    text(1000, "note " + std::to_string(i));
    text(1002, "{");
    real(1040, 1.25);
    integer(1070, 7);
    // 100000 and more does not fit 16 bits, so this value needs the 32-bit code 1071.
    integer(1071, 100000 + i);
    real(1010, x);
    real(1020, y);
    real(1030, 0);
    handle(1005, layerHandle(0));
    // The fifth byte is the low byte of i, so that the data differs between entities; the others
    // are constant and include zero, 0x80 and 0xFF.
    const unsigned char bytes[8] = {0xDE, 0xAD, 0x00, 0x01, static_cast<unsigned char>(i), 0x7F, 0x80, 0xFF};
    chunks(1004, bytes, sizeof bytes);
    text(1002, "}");
}

// A complete LINE in the plane z = 0, for use inside blocks. byBlock gives it colour 0, so that it
// takes the colour of whatever refers to the block.
void line2(unsigned long h, unsigned long owner, const std::string& layer, double x0, double y0, double x1,
           double y1, bool byBlock = false) {
    entityStart("LINE", h, owner, layer);
    if (byBlock) integer(62, 0);
    text(100, "AcDbLine");
    point(10, x0, y0, 0);
    point(11, x1, y1, 0);
}

// Writes only the part that is particular to the type; the caller has already started the entity.
// The count in 90 must match the loop below. From i it takes nothing but whether the outline is
// closed.
void lwpolyline(long i, double x, double y) {
    text(100, "AcDbPolyline");
    integer(90, 5);
    integer(70, i % 2);   // every other one closed
    real(43, 0);
    const double xs[] = {0, 2, 2, 1, 0}, ys[] = {0, 0, 1, 1.5, 1};
    for (int v = 0; v < 5; ++v) {
        point2(10, x + xs[v], y + ys[v]);
        // The bulge belongs to the vertex just written and bends the segment that starts there,
        // here from (2, 1) to (1, 1.5).
        if (v == 2) real(42, 0.4142135623730951);   // a 45-degree arc segment
    }
}

// The user blocks: a symbol with an attribute definition.
void userBlock(long b) {
    const unsigned long record = userRecordBase + static_cast<unsigned long>(b);
    // The handles are taken in writing order, six per block, as userBlockHandles says. Block b
    // therefore never reaches into the range of block b + 1.
    unsigned long h = userBlockBase + userBlockHandles * static_cast<unsigned long>(b);
    const std::string name = blockName(b);
    entityStart("BLOCK", h++, record, "0");
    text(100, "AcDbBlockBegin");
    text(2, name);
    // Bit 2 tells that the block has attribute definitions.
    integer(70, 2);
    point(10, 0, 0, 0);
    text(3, name);
    text(1, "");
    line2(h++, record, "0", 0, 0, 10, 0);
    entityStart("CIRCLE", h++, record, "0");
    text(100, "AcDbCircle");
    point(10, 5, 5, 0);
    real(40, 5);
    entityStart("LWPOLYLINE", h++, record, "0");
    // An i of 1 makes the outline closed.
    lwpolyline(1, 0, 0);
    entityStart("ATTDEF", h++, record, "0");
    text(100, "AcDbText");
    point(10, 0, -3, 0);
    real(40, 1);
    text(1, "");
    text(100, "AcDbAttributeDefinition");
    if (release >= 1024) integer(280, 0);
    text(3, "Tag value?");
    // The ATTRIB that entity() writes behind each INSERT carries the same tag.
    text(2, "TAG");
    integer(70, 0);
    entityStart("ENDBLK", h++, record, "0");
    text(100, "AcDbBlockEnd");
}

// Where entity i of ENTITIES stands.
double xOf(long i) { return static_cast<double>(i % 1000); }
// Entities fill rows of 1000: number 2345 stands at (345, 2).
double yOf(long i) { return static_cast<double>(i / 1000); }

// The anonymous block of dimension k (entity 10 k + 8): dimension line, two
// extension lines, two arrowheads, the measurement text and the definition
// points, as the dimension was last drawn.
void dimensionBlock(long k) {
    // The inverse of k = i / 10 in entity(): dimension 3 is entity 38. Both must use the same
    // rule, or the block would be drawn somewhere other than its dimension.
    const long i = 10 * k + 8;
    const double x = xOf(i), y = yOf(i);
    const unsigned long record = dimRecordBase + static_cast<unsigned long>(k);
    unsigned long h = dimBlockBase + dimBlockHandles * static_cast<unsigned long>(k);
    const std::string name = dimBlockName(k);
    entityStart("BLOCK", h++, record, "0");
    text(100, "AcDbBlockBegin");
    text(2, name);
    // Bit 1 marks an anonymous block.
    integer(70, 1);
    point(10, 0, 0, 0);
    text(3, name);
    text(1, "");
    // The dimension line lies 0.5 above the measured points. Colour BYBLOCK lets the parts follow
    // the colour of the DIMENSION.
    line2(h++, record, "0", x, y + 0.5, x + 2, y + 0.5, true);
    line2(h++, record, "0", x, y + 0.0625, x, y + 0.625, true);
    line2(h++, record, "0", x + 2, y + 0.0625, x + 2, y + 0.625, true);
    for (int side = 0; side < 2; ++side) {
        // The arrowheads point outwards: the left one has its tip at x and its base at x + 0.25,
        // the right one its tip at x + 2 and its base at x + 1.75.
        const double tip = side == 0 ? x : x + 2, back = side == 0 ? x + 0.25 : x + 1.75;
        entityStart("SOLID", h++, record, "0");
        integer(62, 0);
        text(100, "AcDbTrace");
        point(10, tip, y + 0.5, 0);
        point(11, back, y + 0.5417, 0);
        point(12, back, y + 0.4583, 0);
        // A SOLID needs four corners; repeating the third makes it a triangle.
        point(13, back, y + 0.4583, 0);
    }
    entityStart("MTEXT", h++, record, "0");
    integer(62, 0);
    text(100, "AcDbMText");
    point(10, x + 1, y + 0.6, 0);
    real(40, 0.25);
    real(41, 0);
    integer(71, 8);
    integer(72, 1);
    // The measured distance, from x to x + 2. It agrees with group 42 of the DIMENSION.
    text(1, "2");
    text(7, styleName(0));
    for (int side = 0; side < 2; ++side) {
        entityStart("POINT", h++, record, layerName(layers));
        integer(62, 0);
        text(100, "AcDbPoint");
        point(10, side == 0 ? x : x + 2, y, 0);
    }
    entityStart("ENDBLK", h++, record, "0");
    text(100, "AcDbBlockEnd");
}

void blocksSection() {
    sectionStart("BLOCKS");
    // Both layout blocks are written empty; the entities of model space follow in ENTITIES and
    // point to hModelRecord as their owner. The common part is spelled out because entityStart()
    // has no place for the 67 group before the layer.
    for (int paper = 0; paper < 2; ++paper) {
        const unsigned long record = paper ? hPaperRecord : hModelRecord;
        const char* name = paper ? "*Paper_Space" : "*Model_Space";
        text(0, "BLOCK");
        handle(5, paper ? hPaperBlock : hModelBlock);
        handle(330, record);
        text(100, "AcDbEntity");
        if (paper) integer(67, 1);
        text(8, "0");
        text(100, "AcDbBlockBegin");
        text(2, name);
        integer(70, 0);
        point(10, 0, 0, 0);
        text(3, name);
        text(1, "");
        text(0, "ENDBLK");
        handle(5, paper ? hPaperEnd : hModelEnd);
        handle(330, record);
        text(100, "AcDbEntity");
        if (paper) integer(67, 1);
        text(8, "0");
        text(100, "AcDbBlockEnd");
    }
    // The user blocks come first and the dimension blocks second, the same order as in the
    // BLOCK_RECORD table.
    for (long b = 0; b < blocks; ++b) userBlock(b);
    for (long k = 0; k < dimensions; ++k) dimensionBlock(k);
    sectionEnd();
}

// The position in this list is the case number in entity(), with HATCH handled by the default
// case. Both must change together.
const char* const modernTypes[] = {"LWPOLYLINE", "MTEXT", "ELLIPSE", "SPLINE", "HATCH"};

// Writes entity i and whatever belongs to it. `next` is the next free handle: the entity takes
// one, and vertices, attributes and SEQEND take more, so the entities must be written in order.
// The type and all variations depend on i alone, which makes the drawing the same for the same
// options.
void entity(long i, unsigned long& next) {
    const unsigned long h = next++;
    const unsigned long owner = hModelRecord;
    const std::string layer = layerName(i % layers);
    const double x = xOf(i), y = yOf(i);
    // Only the entity itself is tallied; VERTEX, ATTRIB and SEQEND are started through
    // entityStart() directly and are not counted.
    auto start = [&](const char* type) {
        tally(type);
        entityStart(type, h, owner, layer);
        properties(i);
    };
    // One in twenty is of a type that release 12 does not have (with -e
    // every one: LWPOLYLINE, SPLINE and MTEXT in turn).
    if (laterOnly || hatchesOnly || (i % 20 == 19 && !releaseTwelveOnly)) {
        // Positions in modernTypes: i % 3 picks LWPOLYLINE, SPLINE, MTEXT in that order.
        static constexpr long laterKinds[] = {0, 3, 1};
        // In the normal mix i = 19, 39, 59, 79 and 99 give the five types in turn, and 119 starts
        // over.
        const long kind = hatchesOnly ? 4 : laterOnly ? laterKinds[i % 3] : (i / 20) % 5;
        const char* type = modernTypes[kind];
        start(type);
        switch (kind) {
        case 0:
            lwpolyline(i, x, y);
            break;
        case 1:
            text(100, "AcDbMText");
            point(10, x, y, 0);
            real(40, 0.5);
            real(41, 12);
            integer(71, 1);
            integer(72, 5);
            text(1, "{\\fSans|b0|i0|c0|p34;Note " + std::to_string(i) + "}\\P" + oSlash() + "12 " +
                        plusMinus() + "0.1, " + diameter() + "8");
            text(7, styleName(i % styles));
            real(50, 0);
            integer(73, 1);
            real(44, 1);
            break;
        case 2:
            text(100, "AcDbEllipse");
            point(10, x, y, 0);
            point(11, 1.5, 0.5, 0);    // end of the major axis, from the centre
            extrusion();
            real(40, 0.4);
            real(41, 0);
            // In the normal mix ellipses stand at i = 59, 159 and so on. 59 % 40 is 19 and gives a
            // full turn, 159 % 40 is 39 and gives half of one.
            real(42, i % 40 == 19 ? 6.283185307179586 : 3.141592653589793);
            break;
        case 3:
            text(100, "AcDbSpline");
            extrusion();
            integer(70, 8);
            integer(71, 3);
            // The number of knots is the control points plus the degree plus one: 4 + 3 + 1 = 8.
            // The counts must match the two loops below.
            integer(72, 8);
            integer(73, 4);
            integer(74, 0);
            real(42, 1e-10);
            real(43, 1e-10);
            // Four zeros and four ones clamp the curve at both ends and make it a single cubic
            // segment.
            for (int k = 0; k < 8; ++k) real(40, k < 4 ? 0.0 : 1.0);
            for (int k = 0; k < 4; ++k) point(10, x + k, y + (k % 2) * 0.8, 0);
            break;
        default: {
            // In the normal mix hatches stand at i = 99, 199 and so on: 99 % 40 is 19 and gives a
            // solid fill, 199 % 40 is 39 and gives the ANSI31 pattern.
            const bool solid = i % 40 == 19;
            text(100, "AcDbHatch");
            point(10, 0, 0, 0);
            extrusion();
            text(2, solid ? "SOLID" : "ANSI31");
            integer(70, solid ? 1 : 0);
            integer(71, 0);
            integer(91, 1);
            integer(92, 3);       // external, polyline
            integer(72, 0);
            integer(73, 1);
            integer(93, 4);
            // Goes round a rectangle: (0, 0), (1, 0), (1, 0.8), (0, 0.8), relative to the entity's
            // place. The count in 93 above must match.
            for (int v = 0; v < 4; ++v) point2(10, x + (v == 1 || v == 2 ? 1.0 : 0.0), y + (v >= 2 ? 0.8 : 0.0));
            integer(97, 0);
            integer(75, 0);
            integer(76, 1);
            // The pattern groups belong to a pattern fill only; a solid one goes straight on to
            // the seed point.
            if (!solid) {
                ansi31Pattern();
            }
            integer(98, 1);
            // The seed point is the middle of the rectangle.
            point2(10, x + 0.5, y + 0.4);
            // From AC1018 on a solid hatch also carries the gradient groups, here with 450 at zero
            // for no gradient.
            if (solid && release >= 1018) {
                integer(450, 0);
                integer(451, 0);
                real(460, 0);
                real(461, 0);
                integer(452, 0);
                real(462, 1);
                integer(453, 0);
                text(470, "LINEAR");
            }
            break;
        }
        }
        // The later type takes the place of the ordinary one. In the normal mix that is a POINT,
        // since i ends in 9.
        return;
    }
    switch (i % 10) {
    case 0: case 1: case 2:
        start("LINE");
        text(100, "AcDbLine");
        point(10, x, y, 0);
        point(11, x + 1.5, y + 0.5, 0);
        // Extended data closes an entity, so it comes after the last group of the LINE.
        if (i % 30 == 0) extendedData(i, x, y);
        break;
    case 3:
        start("CIRCLE");
        // properties() has already given a colour to the multiples of 17 and 19, so the circle's
        // own colour is left out for those and group 62 is not written again.
        if (i % 17 != 0 && i % 19 != 0) integer(62, 3);
        text(100, "AcDbCircle");
        point(10, x, y, 0);
        real(40, 0.75);
        if (i % 60 == 33) extendedData(i, x, y);
        break;
    case 4:
        start("ARC");
        text(100, "AcDbCircle");
        point(10, x, y, 0);
        real(40, 1);
        text(100, "AcDbArc");
        real(50, 15);
        real(51, 195);
        break;
    case 5:
        start("TEXT");
        text(100, "AcDbText");
        point(10, x, y, 0);
        real(40, 0.5);
        text(1, i % 50 == 5 ? "Text " + std::to_string(i) + " " + oSlash() + "12 " + plusMinus() + "0.1"
                            : "Text " + std::to_string(i));
        real(50, 30);
        text(7, styleName(i % styles));
        // A TEXT has this subclass marker twice, before and after its main groups.
        text(100, "AcDbText");
        break;
    case 6: {
        start("POLYLINE");
        text(100, "AcDb2dPolyline");
        // Tells the reader that VERTEX entities follow, up to a SEQEND.
        integer(66, 1);
        point(10, 0, 0, 0);
        integer(70, 1);
        for (int v = 0; v < 4; ++v) {
            // Each vertex has its own handle and is owned by the POLYLINE, not by model space.
            entityStart("VERTEX", next++, h, layer);
            text(100, "AcDbVertex");
            text(100, "AcDb2dVertex");
            // Bit 0 of v moves along x and bit 1 along y: (0, 0), (1, 0), (0, 1), (1, 1).
            point(10, x + (v & 1), y + (v >> 1), 0);
            integer(70, 0);
        }
        entityStart("SEQEND", next++, h, layer);
        break;
    }
    case 7: {
        start("INSERT");
        text(100, "AcDbBlockReference");
        integer(66, 1);
        // The remainder keeps to blocks that exist; main makes sure that there is at least one.
        text(2, blockName(i % blocks));
        point(10, x, y, 0);
        real(41, 1);
        real(42, 1);
        real(43, 1);
        real(50, 0);
        entityStart("ATTRIB", next++, h, layer);
        text(100, "AcDbText");
        // The ATTDEF of the block is at (0, -3), and the insert neither scales nor rotates, so the
        // attribute lies three below the insertion point.
        point(10, x, y - 3, 0);
        real(40, 1);
        text(1, "V" + std::to_string(i));
        text(100, "AcDbAttribute");
        if (release >= 1024) integer(280, 0);
        text(2, "TAG");
        integer(70, 0);
        entityStart("SEQEND", next++, h, layer);
        break;
    }
    case 8: {
        // Counts the dimensions, as i ends in 8: entity 38 is dimension 3 and uses block *D4.
        const long k = i / 10;
        start("DIMENSION");
        text(100, "AcDbDimension");
        if (release >= 1024) integer(280, 0);
        text(2, dimBlockName(k));
        point(10, x + 2, y + 0.5, 0);
        point(11, x + 1, y + 0.6, 0);
        integer(70, 32);        // rotated, its block used by this dimension only
        integer(71, 5);
        // The measurement, equal to the distance between the points in 13 and 14.
        real(42, 2);
        text(1, "");
        text(3, "ISO-25");
        text(100, "AcDbAlignedDimension");
        point(13, x, y, 0);
        point(14, x + 2, y, 0);
        real(50, 0);
        text(100, "AcDbRotatedDimension");
        break;
    }
    default:
        start("POINT");
        text(100, "AcDbPoint");
        point(10, x, y, 0);
        break;
    }
}

// A pattern HATCH whose boundary is one polyline of hugeSize vertices, and a
// cubic SPLINE of as many control points as its groups can count: entities
// whose size has no bound in the file.
void hugeEntities(unsigned long& next) {
    const std::string layer = layerName(0);
    tally("HATCH");
    entityStart("HATCH", next++, hModelRecord, layer);
    text(100, "AcDbHatch");
    point(10, 0, 0, 0);
    extrusion();
    text(2, "ANSI31");
    integer(70, 0);
    integer(71, 0);
    integer(91, 1);
    integer(92, 3);       // external, polyline
    integer(72, 0);
    integer(73, 1);
    // The vertex count is a 32-bit group, so it needs no cap like the one for the spline below.
    integer(93, hugeSize);
    // A zigzag along the x axis, closed by the way back along y = -1.
    for (long v = 0; v < hugeSize; ++v) {
        const bool back = v >= hugeSize / 2;
        // With ten vertices, v = 0 to 4 go right at x = 0 to 4 with y alternating between 0 and
        // 0.5, and v = 5 to 9 come back at x = 4 to 0 on y = -1.
        const double x = back ? static_cast<double>(hugeSize - 1 - v) : static_cast<double>(v);
        point2(10, x, back ? -1.0 : static_cast<double>(v % 2) * 0.5);
    }
    integer(97, 0);
    integer(75, 0);
    integer(76, 1);
    ansi31Pattern();
    integer(98, 1);
    // Halfway between the zigzag, which stays at or above 0, and the way back at -1.
    point2(10, 0.5, -0.5);

    // Knot and control point counts are 16-bit groups: at most 32767 points.
    const long points = hugeSize < 32767 - 4 ? hugeSize : 32767 - 4;
    tally("SPLINE");
    entityStart("SPLINE", next++, hModelRecord, layer);
    text(100, "AcDbSpline");
    extrusion();
    integer(70, 8);
    integer(71, 3);
    // Degree 3 needs four more knots than points. The cap of 32763 points brings this to 32767,
    // the largest value of a signed 16-bit group.
    integer(72, points + 4);
    integer(73, points);
    integer(74, 0);
    real(42, 1e-10);
    real(43, 1e-10);
    // Clamped uniform knots: 0 four times, then 1 to n - 4, then n - 3 four times.
    for (long k = 0; k < points + 4; ++k) {
        // For six points the ten knots are 0 0 0 0 1 2 3 3 3 3.
        const long t = k < 4 ? 0 : k >= points ? points - 3 : k - 3;
        real(40, static_cast<double>(t));
    }
    for (long v = 0; v < points; ++v) point(10, static_cast<double>(v), static_cast<double>(v % 3), 0);
}

void entitiesSection() {
    sectionStart("ENTITIES");
    // Starts behind all ranges laid out for tables and blocks. It is passed by reference, so the
    // large entities continue with the first handle that the others left free.
    unsigned long next = entityBase;
    for (long i = 0; i < entities; ++i) entity(i, next);
    if (hugeSize > 0) hugeEntities(next);
    sectionEnd();
}

// ---- OBJECTS ----

void dictionaryStart(const char* type, unsigned long h, unsigned long owner, bool hardOwner) {
    text(0, type);
    handle(5, h);
    // The root dictionary has no owner and so gets no reactor either.
    if (owner != 0) reactors(owner);
    handle(330, owner);
    text(100, "AcDbDictionary");
    if (hardOwner) integer(280, 1);
    integer(281, 1);
}

// Adds an entry to the dictionary started last, so entries must follow their dictionaryStart()
// before any other object begins. Code 350 is a soft owner link, and 360, used for the layers'
// records, a hard one.
void entry(const char* name, unsigned long h, int code = 350) {
    text(3, name);
    handle(code, h);
}

void layout(unsigned long h, const char* name, int tab, unsigned long record) {
    text(0, "LAYOUT");
    handle(5, h);
    reactors(hLayoutDict);
    handle(330, hLayoutDict);
    text(100, "AcDbPlotSettings");
    text(1, "");
    text(2, "none_device");
    text(4, "ISO_A3_(420.00_x_297.00_MM)");
    text(6, "");
    int margin = 40;   // 40 to 49: margins, paper size, origin
    // Ten values for the ten codes 40 to 49. One more would reach code 50, and one fewer would
    // shift the meaning of those behind it.
    for (double v : {7.5, 20.0, 7.5, 20.0, 420.0, 297.0, 0.0, 0.0, 0.0, 0.0}) real(margin++, v);
    real(140, 0);
    real(141, 0);
    real(142, 1);
    real(143, 1);
    // The two values differ by 1024, the bit that is set for the model tab.
    integer(70, tab == 0 ? 1712 : 688);
    integer(72, 1);
    integer(73, 0);
    integer(74, 5);
    text(7, "");
    integer(75, 16);
    integer(76, 0);
    integer(77, 2);
    integer(78, 300);
    real(147, 1);
    real(148, 0);
    real(149, 0);
    // Codes such as 70 and 76 occur again from here on; the subclass marker is what keeps them
    // apart from the plot settings above.
    text(100, "AcDbLayout");
    text(1, name);
    integer(70, 1);
    integer(71, tab);
    point2(10, 0, 0);
    point2(11, 420, 297);
    point(12, 0, 0, 0);
    point(14, 0, 0, 0);
    point(15, 1000, 1000, 0);
    real(146, 0);
    point(13, 0, 0, 0);
    point(16, 1, 0, 0);
    point(17, 0, 1, 0);
    integer(76, 0);
    // The block record that the layout shows. The record points back to the layout with its 340
    // group, so the pairs must match in both places.
    handle(330, record);
}

void objects() {
    sectionStart("OBJECTS");
    // The root dictionary must come first in the section; the objects named in it follow in any
    // order, as the entries refer to them by handle.
    dictionaryStart("DICTIONARY", hRootDict, 0, false);
    entry("ACAD_GROUP", hGroupDict);
    entry("ACAD_LAYOUT", hLayoutDict);
    entry("ACAD_MLINESTYLE", hMlineStyleDict);
    entry("ACAD_PLOTSTYLENAME", hPlotStyleDict);
    entry("BENCH_SETTINGS", hSettings);
    dictionaryStart("DICTIONARY", hGroupDict, hRootDict, false);
    dictionaryStart("DICTIONARY", hLayoutDict, hRootDict, false);
    entry("Layout1", hPaperLayout);
    entry("Model", hModelLayout);
    dictionaryStart("DICTIONARY", hMlineStyleDict, hRootDict, false);
    entry("Standard", hMlineStandard);
    dictionaryStart("ACDBDICTIONARYWDFLT", hPlotStyleDict, hRootDict, false);
    entry("Normal", hPlotStyleNormal);
    text(100, "AcDbDictionaryWithDefault");
    // The entry to use when a name is not found. It belongs to the subclass started just above, so
    // it follows the ordinary entries.
    handle(340, hPlotStyleNormal);
    text(0, "ACDBPLACEHOLDER");
    handle(5, hPlotStyleNormal);
    reactors(hPlotStyleDict);
    handle(330, hPlotStyleDict);

    // Settings a program keeps for itself, in data groups of every kind.
    text(0, "XRECORD");
    handle(5, hSettings);
    reactors(hRootDict);
    handle(330, hRootDict);
    text(100, "AcDbXrecord");
    integer(280, 1);
    text(1, "synthetic drawing");
    point(10, 0, 0, 0);
    real(40, 1.5);
    integer(70, 3);
    integer(90, entities);
    // Adding 2 to the power of 32 makes sure that the value needs the 64-bit group.
    integer(160, 4294967296LL + entities);
    integer(290, 1);
    text(300, "settings");
    // The 30 bytes without a value are zero. The 40 bytes fit one group.
    const unsigned char blob[40] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    chunks(310, blob, sizeof blob);

    text(0, "MLINESTYLE");
    handle(5, hMlineStandard);
    reactors(hMlineStyleDict);
    handle(330, hMlineStyleDict);
    text(100, "AcDbMlineStyle");
    text(2, "Standard");
    integer(70, 0);
    text(3, "");
    integer(62, 256);
    real(51, 90);
    real(52, 90);
    integer(71, 2);
    // Two offsets, as many as the count in 71 announces.
    for (double offset : {0.5, -0.5}) {
        real(49, offset);
        integer(62, 256);
        text(6, "BYLAYER");
    }

    layout(hModelLayout, "Model", 0, hModelRecord);
    layout(hPaperLayout, "Layout1", 1, hPaperRecord);

    // The extension dictionary that the LAYER table refers to. It has no entries.
    dictionaryStart("DICTIONARY", hLayerTableXdict, hLayerTable, true);
    // The extension dictionaries of the layers, each with one record of the
    // layer's own data.
    for (long i = 0; i < layers; ++i) {
        // With ten layers, layers 1 and 9 get a dictionary and a record.
        if (!layerHasXdict(i)) continue;
        const unsigned long d = layerXdict(i);
        dictionaryStart("DICTIONARY", d, layerHandle(i), true);
        entry("BENCH_LAYER_INFO", d + 1, 360);
        text(0, "XRECORD");
        handle(5, d + 1);
        reactors(d);
        handle(330, d);
        text(100, "AcDbXrecord");
        integer(280, 1);
        text(1, "layer " + std::to_string(i));
        // Keeps the number within a signed 16-bit group when there are more than 32767 layers.
        integer(70, i % 32768);
        real(40, 0.25 * static_cast<double>(i));
    }
    sectionEnd();
}

// Returns 0 on success, 1 when the file cannot be opened or completed, and 2 for a release it does
// not write. The counts must be at least 1 for layers, blocks and styles, which main checks. They
// are set first, then the handles are laid out, and only then is anything written, since the
// header already needs the handle seed.
int write(const char* path, const std::string& version, bool binaryFlavour, long n, long l, long k, long s,
          bool printTally) {
    static const char* const releases[] = {"AC1015", "AC1018", "AC1021", "AC1024", "AC1027", "AC1032"};
    if (std::find_if(std::begin(releases), std::end(releases), [&](const char* r) { return version == r; }) ==
        std::end(releases)) {
        std::fprintf(stderr, "gen_dxf: -m writes AC1015, AC1018, AC1021, AC1024, AC1027 or AC1032, not %s\n",
                     version.c_str());
        return 2;
    }
    // Skips the "AC" of a name that has just been checked: "AC1018" gives 1018, which the
    // functions above compare with the release that brought a group.
    release = std::atoi(version.c_str() + 2);
    binary = binaryFlavour;
    entities = n;
    layers = l;
    blocks = k;
    styles = s;
    // For 1000 entities this is (1000 - 1 - 8) / 10 + 1 = 100.
    dimensions = laterOnly || hatchesOnly ? 0 : countOf(entities, 10, 8);   // -e and -x draw no dimensions
    layOutHandles();
    out = std::fopen(path, "wb");
    if (!out) {
        std::perror(path);
        return 1;
    }
    // Static, because the stream uses it until it is closed; setvbuf must also come before the
    // first output.
    static char buffer[1 << 16];
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
    // The length is given as a number because the signature ends in a zero byte: 18 characters,
    // CR, LF, 0x1A and 0 make 22.
    if (binary) std::fwrite("AutoCAD Binary DXF\r\n\x1a\0", 1, 22, out);
    header(version);
    classes();
    tables();
    blocksSection();
    entitiesSection();
    objects();
    text(0, "EOF");
    // Closing flushes the buffer, so this is where a full disk shows up even if the earlier writes
    // seemed to succeed.
    if (std::fclose(out) != 0) {
        std::perror(path);
        return 1;
    }
    // The tally goes to standard output, and only after the file has been completed.
    if (printTally)
        for (const Tally& t : tallies) std::printf("%s %ld\n", t.type, t.count);
    return 0;
}

}  // namespace modern
// ==== end modern drawings ====

int main(int argc, char** argv) {
    std::string version = "AC1009";
    bool versionGiven = false, modernForm = false, printTally = false;
    long entities = 1000, layers = 10, blocks = 5, styles = 3;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the following argument as the option's value and moves i past it, so the loop does
        // not read it again. Ends the program with status 2 when there is none.
        auto next = [&]() -> const char* {
            if (i + 1 >= argc) { std::fprintf(stderr, "missing value after %s\n", a.c_str()); std::exit(2); }
            return argv[++i];
        };
        // An argument that matches no option is taken as the output path, the last one winning.
        if (a == "-b") binary = true;
        else if (a == "-v") { version = next(); versionGiven = true; }
        else if (a == "-m") modernForm = true;
        else if (a == "-t") printTally = true;
        else if (a == "-n") entities = std::atol(next());
        else if (a == "-l") layers = std::atol(next());
        else if (a == "-k") blocks = std::atol(next());
        else if (a == "-s") styles = std::atol(next());
        else if (a == "-H") modern::hugeSize = std::atol(next());
        else if (a == "-e") modern::laterOnly = true;
        else if (a == "-x") modern::hatchesOnly = true;
        else if (a == "-r") modern::releaseTwelveOnly = true;
        else path = argv[i];
    }
    // Layers, blocks and styles are divisors in i % layers and the like, so zero must not get
    // through. As atol gives 0 for text that is no number, such values are refused here too. Zero
    // entities are fine and give an empty ENTITIES section.
    if (!path || layers < 1 || blocks < 1 || styles < 1 || entities < 0) {
        std::fprintf(stderr, "usage: gen_dxf [-m [-t] [-e | -x | -r] [-H vertices]] [-b] [-v AC1009] [-n entities] [-l layers] [-k blocks] [-s styles] out.dxf\n");
        return 2;
    }
    // The default of AC1009 is not a release the modern form writes, so without -v AC1015 takes
    // its place.
    if (modernForm)
        return modern::write(path, versionGiven ? version : "AC1015", binary, entities, layers, blocks, styles,
                             printTally);
    out = std::fopen(path, binary ? "wb" : "w");
    if (!out) { std::perror(path); return 1; }
    static char buffer[1 << 16];
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
    if (binary) std::fwrite("AutoCAD Binary DXF\r\n\x1a\0", 1, 22, out);
    // These two switches decide which tables and groups the chosen release gets: VPORT and UCS
    // from AC1006, and handles, APPID, DIMSTYLE and extended data with AC1009 only.
    const bool r12 = version == "AC1009";
    const bool r10 = r12 || version == "AC1006";

    g(0, "SECTION"); g(2, "HEADER");
    g(9, "$ACADVER"); g(1, version);
    g(9, "$INSBASE"); point(10, 0, 0, 0);
    g(9, "$EXTMIN"); point(10, 0, 0, 0);
    g(9, "$EXTMAX"); point(10, 1000, 1000, 0);
    g(9, "$LIMMAX"); g(10, 1000.0); g(20, 1000.0);
    g(9, "$TEXTSIZE"); g(40, 2.5);
    // Announces handles only for the release in which common() writes them.
    g(9, "$HANDLING"); gi(70, r12 ? 1 : 0);
    g(9, "$HANDSEED"); g(5, "FFFF");
    g(9, "$TDCREATE"); g(40, 2459000.5);
    g(0, "ENDSEC");

    g(0, "SECTION"); g(2, "TABLES");
    if (r10) {
        g(0, "TABLE"); g(2, "VPORT"); gi(70, 1);
        g(0, "VPORT"); g(2, "*ACTIVE"); gi(70, 0);
        g(10, 0.0); g(20, 0.0); g(11, 1.0); g(21, 1.0); g(12, 500.0); g(22, 500.0);
        g(40, 1000.0); g(41, 1.5); g(50, 0.0); g(51, 0.0); gi(71, 0); gi(72, 100);
        g(0, "ENDTAB");
    }
    g(0, "TABLE"); g(2, "LTYPE"); gi(70, 2);
    g(0, "LTYPE"); g(2, "CONTINUOUS"); gi(70, 0); g(3, "Solid line"); gi(72, 65); gi(73, 0); g(40, 0.0);
    g(0, "LTYPE"); g(2, "DASHED"); gi(70, 0); g(3, "__ __ __"); gi(72, 65); gi(73, 2); g(40, 0.75);
    g(49, 0.5); g(49, -0.25);
    g(0, "ENDTAB");
    // The count is capped because the binary form has 16 bits for it; the records are written in
    // full all the same.
    g(0, "TABLE"); g(2, "LAYER"); gi(70, static_cast<int>(layers > 32767 ? 32767 : layers));
    for (long i = 0; i < layers; ++i) {
        g(0, "LAYER"); g(2, layerName(i)); gi(70, 0); gi(62, 1 + static_cast<int>(i % 255));
        g(6, i % 7 == 3 ? "DASHED" : "CONTINUOUS");
    }
    g(0, "ENDTAB");
    g(0, "TABLE"); g(2, "STYLE"); gi(70, static_cast<int>(styles > 32767 ? 32767 : styles));
    for (long i = 0; i < styles; ++i) {
        g(0, "STYLE"); g(2, styleName(i)); gi(70, 0); g(40, 0.0); g(41, 1.0); g(50, 0.0);
        gi(71, 0); g(42, 2.5); g(3, "txt"); g(4, "");
    }
    g(0, "ENDTAB");
    g(0, "TABLE"); g(2, "VIEW"); gi(70, 0); g(0, "ENDTAB");
    if (r10) { g(0, "TABLE"); g(2, "UCS"); gi(70, 0); g(0, "ENDTAB"); }
    if (r12) {
        g(0, "TABLE"); g(2, "APPID"); gi(70, 2);
        g(0, "APPID"); g(2, "ACAD"); gi(70, 0);
        // Needed by the extended data of the lines below.
        g(0, "APPID"); g(2, "BENCH"); gi(70, 0);
        g(0, "ENDTAB");
        g(0, "TABLE"); g(2, "DIMSTYLE"); gi(70, 1);
        g(0, "DIMSTYLE"); g(2, "STANDARD"); gi(70, 0); g(40, 1.0); g(41, 0.18); g(140, 0.18);
        g(0, "ENDTAB");
    }
    g(0, "ENDSEC");

    g(0, "SECTION"); g(2, "BLOCKS");
    for (long b = 0; b < blocks; ++b) {
        g(0, "BLOCK"); g(8, "0"); g(2, blockName(b)); gi(70, 2); point(10, 0, 0, 0);
        g(0, "LINE"); g(8, "0"); point(10, 0, 0, 0); point(11, 10, 0, 0);
        g(0, "CIRCLE"); g(8, "0"); point(10, 5, 5, 0); g(40, 5.0);
        g(0, "ATTDEF"); g(8, "0"); point(10, 0, -3, 0); g(40, 1.0); g(1, "");
        g(3, "Tag value?"); g(2, "TAG"); gi(70, 0);
        g(0, "ENDBLK"); g(8, "0");
    }
    g(0, "ENDSEC");

    g(0, "SECTION"); g(2, "ENTITIES");
    long handle = 0x100;
    // The groups that follow the type name of an entity. It is also called for vertices,
    // attributes and SEQEND, so each of these gets a handle of its own but the layer, linetype and
    // colour of entity i.
    auto common = [&](long i) {
        if (r12) g(5, [&] { char h[24]; std::snprintf(h, sizeof h, "%lX", handle++); return std::string(h); }());
        g(8, layerName(i % layers));
        // Some entities carry their own linetype and colour, as drawn by hand.
        if (i % 13 == 0) g(6, i % 26 == 0 ? "DASHED" : "BYLAYER");
        if (i % 17 == 0) gi(62, 1 + static_cast<int>(i % 7));
    };
    for (long i = 0; i < entities; ++i) {
        const double x = static_cast<double>(i % 1000), y = static_cast<double>(i / 1000);
        switch (i % 10) {
        case 0: case 1: case 2:
            g(0, "LINE"); common(i); point(10, x, y, 0); point(11, x + 1.5, y + 0.5, 0);
            // Extended data comes last in the entity, and only in the release that has the APPID
            // table written above.
            if (r12 && i % 30 == 0) {
                g(1001, "BENCH"); g(1000, "note " + std::to_string(i)); g(1040, 1.25); gi(1070, 7);
                g(1010, x); g(1020, y); g(1030, 0.0);
            }
            break;
        case 3:
            // common() has already written a colour for multiples of 17, so group 62 is skipped
            // for them here.
            g(0, "CIRCLE"); common(i); if (i % 17 != 0) gi(62, 3); point(10, x, y, 0); g(40, 0.75);
            break;
        case 4:
            g(0, "ARC"); common(i); point(10, x, y, 0); g(40, 1.0); g(50, 15.0); g(51, 195.0);
            break;
        case 5:
            g(0, "TEXT"); common(i); point(10, x, y, 0); g(40, 0.5); g(1, "Text " + std::to_string(i));
            g(7, styleName(i % styles)); g(50, 30.0);
            break;
        case 6: {
            g(0, "POLYLINE"); common(i); gi(66, 1); point(10, 0, 0, 0); gi(70, 1);
            for (int v = 0; v < 4; ++v) {
                // The same corner order as in the modern form: (0, 0), (1, 0), (0, 1), (1, 1).
                g(0, "VERTEX"); common(i); point(10, x + (v & 1), y + (v >> 1), 0);
            }
            g(0, "SEQEND"); common(i);
            break;
        }
        case 7:
            g(0, "INSERT"); common(i); gi(66, 1); g(2, blockName(i % blocks)); point(10, x, y, 0);
            g(41, 1.0); g(42, 1.0); g(50, 0.0);
            g(0, "ATTRIB"); common(i); point(10, x, y - 3, 0); g(40, 1.0); g(1, "V" + std::to_string(i));
            g(2, "TAG"); gi(70, 0);
            g(0, "SEQEND"); common(i);
            break;
        case 8:
            // There are no blocks per dimension in this form; every DIMENSION names block 0.
            g(0, "DIMENSION"); common(i); g(2, blockName(0)); point(10, x + 2, y, 0);
            point(11, x + 1, y + 0.5, 0); gi(70, 0); g(1, "");
            point(13, x, y, 0); point(14, x + 2, y, 0);
            // The style is named only where a DIMSTYLE table has been written.
            if (r12) g(3, "STANDARD");
            break;
        default:
            g(0, "POINT"); common(i); point(10, x, y, 0);
            break;
        }
    }
    g(0, "ENDSEC");
    g(0, "EOF");
    // The buffered rest is written on closing, so a failure here means that the file is
    // incomplete.
    if (std::fclose(out) != 0) { std::perror(path); return 1; }
    return 0;
}
