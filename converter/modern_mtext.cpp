// MTEXT in release-12 form: an anonymous block of TEXT entities, one per line.
//
// The text (groups 3, then a final 1) streams through three steps, none of
// which holds more than one line:
//  1. while the groups are read, the inline formatting is removed and the
//     plain text is kept as a sequence of characters (a UTF-8 sequence, a
//     \U+XXXX or \M+nXXXX escape, a %%x code each count as one) and
//     paragraph marks, spilled to a temporary file beyond its first pieces;
//  2. at the entity's end (height, reference width and style are known only
//     then) the characters are broken into lines: at each paragraph mark, and
//     where a reference width (41) is given at the last space before the
//     estimated line width exceeds it;
//  3. produce() emits one TEXT per line, left-aligned on its baseline.
//
// Estimated width of a character: height x the style's width factor x 0.5
// for narrow characters (space, i, l, I, j, 1, ., ,, :, ;, ', !, |, (, ), [,
// ], f, t, r), 1.0 for wide ones (m, w, M, W, @, %) and for the full-width
// scripts from U+2E80 on (ideographs, kana, hangul), 0.75 for any other.
// Inline height and width changes (\H, \W) do not change the estimate.
// Line pitch: 5/3 x height x line spacing factor (44). The attachment point
// (71) places the block of lines, as wide as its widest line and as high as
// height + (lines - 1) x pitch, around the insertion point.
//
// The text's direction is the last read of the rotation 50 (degrees, in the
// plane of the extrusion 210) and the direction vector 11/21/31 (world
// coordinates); each TEXT stands in the entity coordinates of the extrusion.
//
// A line the DWG cannot hold (more than 255 characters once in the DWG's
// code page) is wrapped, at its last space when it has one.
#include <cctype>
#include <cmath>
#include <cstring>

#include "modern_entities.h"
#include "spill_buffer.h"

namespace {

constexpr std::size_t lineLimit = groupTextSize - 1;   // characters a TEXT holds

// ---- step 1: the plain text ----

// Marks in the stream of characters (a character is a length byte 1-15 and
// its bytes).
constexpr unsigned char markParagraph = 0xF0;
constexpr unsigned char markHardSpace = 0xF1;   // a space that does not break
constexpr unsigned char markSpace = 0xF2;       // a space lines break at

struct Piece {
    unsigned char bytes[248];
    uint16_t count;
};

class ByteStream {
public:
    void clear()
    {
        pieces_.clear();
        piece_.count = 0;
        readPos_ = 0;
        haveRead_ = false;
    }
    void put(unsigned char b)
    {
        if (piece_.count == sizeof piece_.bytes) {
            pieces_.push(piece_);
            piece_.count = 0;
        }
        piece_.bytes[piece_.count++] = b;
    }
    void rewind()
    {
        if (piece_.count > 0) pieces_.push(piece_);
        piece_.count = 0;
        pieces_.rewind();
        haveRead_ = false;
    }
    bool get(unsigned char& b)
    {
        while (!haveRead_ || readPos_ >= read_.count) {
            if (!pieces_.next(read_)) return false;
            haveRead_ = true;
            readPos_ = 0;
        }
        b = read_.bytes[readPos_++];
        return true;
    }

private:
    SpillBuffer<Piece> pieces_{64};
    Piece piece_{};
    Piece read_{};
    uint16_t readPos_ = 0;
    bool haveRead_ = false;
};

// ---- step 2: lines ----

struct Line {
    char text[groupTextSize];
    double units;   // estimated width in heights x width factor
};

// The code point of a UTF-8 sequence of 3 or 4 bytes or of a \U+XXXX escape.
long codePoint(const char* c, int n)
{
    const auto b = [&](int i) { return static_cast<long>(static_cast<unsigned char>(c[i])); };
    if (n == 3) return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    if (n == 4) return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    long v = 0;
    for (int i = 3; i < 7; ++i) v = (v << 4) | (hexDigitValue(c[i]) & 15);
    return c[1] == 'U' ? v : 0;   // \M+nXXXX: a character of a double-byte code page
}

// Width of a character in heights (before the width factor).
double charUnits(const char* c, int n)
{
    // Ideographs and the other full-width scripts (from U+2E80) are square.
    if (n == 3 || n == 4 || (n == 7 && c[0] == '\\')) return codePoint(c, n) >= 0x2E80 ? 1.0 : 0.75;
    if (n != 1) return 0.75;
    switch (c[0]) {
    case ' ': case 'i': case 'l': case 'I': case 'j': case '1': case '.': case ',': case ':':
    case ';': case '\'': case '!': case '|': case '(': case ')': case '[': case ']': case 'f':
    case 't': case 'r':
        return 0.5;
    case 'm': case 'w': case 'M': case 'W': case '@': case '%': return 1.0;
    default: return 0.75;
    }
}

// Length of a character once in the DWG's code page.
std::size_t convertedLength(const char* c, int n)
{
    if (n == 1 && static_cast<unsigned char>(c[0]) < 0x80) return 1;
    char text[groupTextSize];
    std::memcpy(text, c, static_cast<std::size_t>(n));
    text[n] = '\0';
    modernText(text);
    return std::strlen(text);
}

struct Mtext {
    double base[3];
    double height, refWidth, spacing;
    int attach;
    double direction[3];
    double rotation;          // degrees (group 50 in degrees, as every angle of the DXF)
    int directionFrom;        // 0 none, 1 rotation 50, 2 vector 11/21/31 (the last one read)
    double extrusion[3];
    char style[groupTextSize];
    bool columns;             // past 75: groups 50 are column heights
    bool embedded;            // past 101: an embedded object's groups

    // step 1 state
    ByteStream chars;
    int state;                // Esc below
    int resume;               // the state a gathered UTF-8 sequence returns to
    char pending[16];         // a character being gathered
    int pendingCount, pendingWant;

    // step 2 result
    SpillBuffer<Line> lines{32};
    long lineCount;
    double widest;            // units

    // step 3 state
    double axisX[3], axisY[3], normal[3];   // text frame in world coordinates
    double ocsX[3], ocsY[3];
    double left, firstBaseline, pitch, widthFactor;
    long produced;
} mt;

enum Esc : int {
    normal,
    backslash,     // after '\'
    skipCode,      // inside \f..; and the like, up to ';'
    stack,         // inside \S..;
    stackEscape,   // after '\' inside \S
    caret,         // after '^'
    percent1,      // after '%'
    percent2,      // after '%%'
    unicode,       // gathering \U+XXXX or \M+nXXXX
    utf8,          // gathering a UTF-8 sequence
};

void putChar(const char* c, int n)
{
    mt.chars.put(static_cast<unsigned char>(n));
    for (int i = 0; i < n; ++i) mt.chars.put(static_cast<unsigned char>(c[i]));
}

void putText(char c)
{
    if (c == ' ') {
        mt.chars.put(markSpace);
        return;
    }
    putChar(&c, 1);
}

// One byte of the plain text outside escapes; gathers UTF-8 sequences.
void plainByte(unsigned char b)
{
    if (b < 0x20) {
        putText(' ');
        return;
    }
    if (b >= 0xC0 && modernTextIsUTF8()) {
        mt.pending[0] = static_cast<char>(b);
        mt.pendingCount = 1;
        mt.pendingWant = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        mt.resume = mt.state == stackEscape ? stack : mt.state;
        mt.state = utf8;
        return;
    }
    putText(static_cast<char>(b));
}

void flushPending()
{
    if (mt.pendingCount > 0) putChar(mt.pending, mt.pendingCount);
    mt.pendingCount = 0;
}

void textByte(unsigned char b)
{
    const char c = static_cast<char>(b);
    switch (mt.state) {
    case normal:
        if (c == '\\') mt.state = backslash;
        else if (c == '^') mt.state = caret;
        else if (c == '%') mt.state = percent1;
        else if (c != '{' && c != '}') plainByte(b);
        return;
    case backslash:
        mt.state = normal;
        switch (c) {
        case 'P': case 'N': case 'X': mt.chars.put(markParagraph); return;
        case '~': mt.chars.put(markHardSpace); return;
        case '\\': case '{': case '}': putChar(&c, 1); return;
        case 'S': mt.state = stack; return;
        case 'f': case 'F': case 'H': case 'W': case 'Q': case 'T': case 'A': case 'C': case 'c': case 'p':
            mt.state = skipCode;
            return;
        case 'L': case 'l': case 'O': case 'o': case 'K': case 'k': return;
        case 'U': case 'M':
            mt.pending[0] = '\\';
            mt.pending[1] = c;
            mt.pendingCount = 2;
            mt.pendingWant = c == 'U' ? 7 : 8;
            mt.state = unicode;
            return;
        default:
            // Not a code: the backslash stays text.
            putChar("\\", 1);
            textByte(b);
            return;
        }
    case skipCode:
        if (c == ';') mt.state = normal;
        return;
    case stack:
        if (c == ';') mt.state = normal;
        else if (c == '\\') mt.state = stackEscape;
        else if (c == '^' || c == '#' || c == '/') putChar("/", 1);
        else plainByte(b);
        return;
    case stackEscape:
        plainByte(b);
        if (mt.state == stackEscape) mt.state = stack;
        return;
    case caret:
        mt.state = normal;
        if (c == 'J') mt.chars.put(markParagraph);
        else if (c == 'I' || c == 'M') putText(' ');
        else if (c == ' ') putChar("^", 1);
        else {
            putChar("^", 1);
            textByte(b);
        }
        return;
    case percent1:
        if (c == '%') {
            mt.state = percent2;
            return;
        }
        mt.state = normal;
        putChar("%", 1);
        textByte(b);
        return;
    case percent2: {
        mt.state = normal;
        if (b < 0x20 || b >= 0x80 || c == '\\' || c == '{' || c == '}' || c == '^') {
            putChar("%%", 2);
            textByte(b);
            return;
        }
        const char code[3] = {'%', '%', c};
        putChar(code, 3);
        return;
    }
    case unicode: {
        // \U+XXXX, \M+nXXXX: kept as they stand (the code page conversion
        // reads them); anything else ends the escape.
        const int at = mt.pendingCount;
        const bool fits = at == 2 ? c == '+' : std::isxdigit(b) != 0;
        if (fits) {
            mt.pending[mt.pendingCount++] = c;
            if (mt.pendingCount == mt.pendingWant) {
                flushPending();
                mt.state = normal;
            }
            return;
        }
        for (int i = 0; i < mt.pendingCount; ++i) putChar(&mt.pending[i], 1);
        mt.pendingCount = 0;
        mt.state = normal;
        textByte(b);
        return;
    }
    case utf8:
        if ((b & 0xC0) == 0x80) {
            mt.pending[mt.pendingCount++] = c;
            if (mt.pendingCount == mt.pendingWant) {
                flushPending();
                mt.state = mt.resume;
            }
            return;
        }
        flushPending();   // a broken sequence: what it has so far
        mt.state = mt.resume;
        textByte(b);
        return;
    }
}

void endText()
{
    switch (mt.state) {
    case backslash: putChar("\\", 1); break;
    case caret: putChar("^", 1); break;
    case percent1: putChar("%", 1); break;
    case percent2: putChar("%%", 2); break;
    case unicode:
        for (int i = 0; i < mt.pendingCount; ++i) putChar(&mt.pending[i], 1);
        break;
    case utf8: flushPending(); break;
    default: break;
    }
    mt.pendingCount = 0;
    mt.state = normal;
}

// ---- step 2 ----

struct LineBuilder {
    Line line;
    std::size_t length;      // bytes
    std::size_t converted;   // characters in the DWG's code page
    // Last breaking space of the line: its byte position, and the width and
    // converted length before it.
    bool hasSpace;
    std::size_t spaceAt, spaceConverted;
    double spaceUnits;
};

void addLine(const char* text, std::size_t n, double units)
{
    Line l;
    std::memcpy(l.text, text, n);
    l.text[n] = '\0';
    l.units = units;
    mt.lines.push(l);
    ++mt.lineCount;
    if (units > mt.widest) mt.widest = units;
}

void resetBuilder(LineBuilder& lb)
{
    lb.length = lb.converted = 0;
    lb.line.units = 0.0;
    lb.hasSpace = false;
}

// Ends the line at its last space: the rest starts the next line.
void breakAtSpace(LineBuilder& lb)
{
    addLine(lb.line.text, lb.spaceAt, lb.spaceUnits);
    const std::size_t from = lb.spaceAt + 1;
    const std::size_t rest = lb.length - from;
    std::memmove(lb.line.text, lb.line.text + from, rest);
    lb.length = rest;
    lb.converted -= lb.spaceConverted + 1;
    lb.line.units -= lb.spaceUnits + charUnits(" ", 1);
    if (lb.line.units < 0.0) lb.line.units = 0.0;
    lb.hasSpace = false;
}

void appendChar(LineBuilder& lb, const char* c, int n, bool breaking)
{
    const std::size_t cl = convertedLength(c, n);
    auto overfull = [&] { return lb.converted + cl > lineLimit || lb.length + static_cast<std::size_t>(n) > lineLimit; };
    if (overfull()) {
        if (lb.hasSpace) breakAtSpace(lb);
        if (overfull()) {
            addLine(lb.line.text, lb.length, lb.line.units);
            resetBuilder(lb);
        }
    }
    if (lb.converted + cl > lineLimit) return;   // a character the line cannot hold at all
    if (breaking) {
        lb.hasSpace = true;
        lb.spaceAt = lb.length;
        lb.spaceConverted = lb.converted;
        lb.spaceUnits = lb.line.units;
    }
    std::memcpy(lb.line.text + lb.length, c, static_cast<std::size_t>(n));
    lb.length += static_cast<std::size_t>(n);
    lb.converted += cl;
    lb.line.units += charUnits(c, n);
    // Wider than the reference width: break at the last space before.
    const double scale = mt.height * mt.widthFactor;
    if (mt.refWidth > 0.0 && lb.line.units * scale > mt.refWidth && lb.hasSpace && lb.spaceAt > 0)
        breakAtSpace(lb);
}

void buildLines()
{
    mt.lines.clear();
    mt.lineCount = 0;
    mt.widest = 0.0;
    mt.chars.rewind();
    LineBuilder lb;
    resetBuilder(lb);
    unsigned char b;
    while (mt.chars.get(b)) {
        if (b == markParagraph) {
            addLine(lb.line.text, lb.length, lb.line.units);
            resetBuilder(lb);
            continue;
        }
        if (b == markSpace || b == markHardSpace) {
            appendChar(lb, " ", 1, b == markSpace);
            continue;
        }
        char c[16];
        const int n = b & 15;
        int got = 0;
        while (got < n && mt.chars.get(b)) c[got++] = static_cast<char>(b);
        if (got == n && n > 0) appendChar(lb, c, n, false);
    }
    addLine(lb.line.text, lb.length, lb.line.units);
    mt.lines.rewind();
}

// ---- step 3 ----

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void cross(const double* a, const double* b, double* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

bool normalize(double* v)
{
    const double n = std::sqrt(dot(v, v));
    if (!(n > 1e-12)) return false;
    for (int i = 0; i < 3; ++i) v[i] /= n;
    return true;
}

// The axes of the entity coordinate system of a normal (the arbitrary axis
// algorithm of the DXF format).
void ocsAxes(const double* normal, double* ax, double* ay)
{
    static const double worldY[3] = {0.0, 1.0, 0.0}, worldZ[3] = {0.0, 0.0, 1.0};
    if (std::fabs(normal[0]) < 1.0 / 64.0 && std::fabs(normal[1]) < 1.0 / 64.0)
        cross(worldY, normal, ax);
    else
        cross(worldZ, normal, ax);
    normalize(ax);
    cross(normal, ax, ay);
    normalize(ay);
}

void frame()
{
    double* n = mt.normal;
    for (int i = 0; i < 3; ++i) n[i] = mt.extrusion[i];
    if (!normalize(n)) {
        n[0] = n[1] = 0.0;
        n[2] = 1.0;
    }
    ocsAxes(n, mt.ocsX, mt.ocsY);
    double* x = mt.axisX;
    bool have = false;
    if (mt.directionFrom == 2) {
        // The direction in the text's plane.
        const double d = dot(mt.direction, n);
        for (int i = 0; i < 3; ++i) x[i] = mt.direction[i] - d * n[i];
        have = normalize(x);
    }
    if (!have) {
        const double a = mt.directionFrom == 1 ? mt.rotation / radConv : 0.0;
        for (int i = 0; i < 3; ++i) x[i] = mt.ocsX[i] * std::cos(a) + mt.ocsY[i] * std::sin(a);
    }
    cross(n, x, mt.axisY);
    normalize(mt.axisY);
}

void mtStart()
{
    mt.base[0] = mt.base[1] = mt.base[2] = 0.0;
    mt.height = 1.0;
    mt.refWidth = 0.0;
    mt.spacing = 1.0;
    mt.attach = 1;
    mt.direction[0] = 1.0;
    mt.direction[1] = mt.direction[2] = 0.0;
    mt.rotation = 0.0;
    mt.directionFrom = 0;
    mt.extrusion[0] = mt.extrusion[1] = 0.0;
    mt.extrusion[2] = 1.0;
    std::strcpy(mt.style, "STANDARD");
    mt.columns = mt.embedded = false;
    mt.chars.clear();
    mt.state = mt.resume = normal;
    mt.pendingCount = 0;
    mt.lines.clear();
    mt.lineCount = 0;
    mt.produced = 0;
}

void mtGroup(int16_t code, const char* value)
{
    // The value as a real, read only by the groups that are reals.
    const auto x = [value] { return groupReal(value); };
    if (code == 101) mt.embedded = true;
    if (mt.embedded) return;
    switch (code) {
    case 1:
    case 3:
        for (const char* p = value; *p != '\0'; ++p) textByte(static_cast<unsigned char>(*p));
        break;
    case 10: case 20: case 30: mt.base[(code - 10) / 10] = x(); break;
    case 11: case 21: case 31:
        mt.direction[(code - 11) / 10] = x();
        mt.directionFrom = 2;
        break;
    case 210: case 220: case 230: mt.extrusion[(code - 210) / 10] = x(); break;
    case 40: mt.height = x(); break;
    case 41: mt.refWidth = x(); break;
    case 44: mt.spacing = x(); break;
    case 50:
        if (mt.columns) break;
        mt.rotation = x();
        mt.directionFrom = 1;
        break;
    case 75: mt.columns = true; break;
    case 71: mt.attach = static_cast<int>(groupInteger(value)); break;
    case 7:
        copyGroupText(mt.style, sizeof mt.style, value);
        modernName(ModernNameKind::style, mt.style);
        if (mt.style[0] == '\0') std::strcpy(mt.style, "STANDARD");
        break;
    default: break;
    }
}

ModernForm mtFinish()
{
    endText();
    if (!(mt.height > 0.0) || !std::isfinite(mt.height)) mt.height = 1.0;
    if (!(mt.spacing > 0.0) || !std::isfinite(mt.spacing)) mt.spacing = 1.0;
    if (!std::isfinite(mt.refWidth)) mt.refWidth = 0.0;
    if (mt.attach < 1 || mt.attach > 9) mt.attach = 1;
    mt.widthFactor = modernStyleWidth(mt.style);
    buildLines();
    frame();
    mt.pitch = 5.0 / 3.0 * mt.height * mt.spacing;
    const double blockHeight = mt.height + static_cast<double>(mt.lineCount - 1) * mt.pitch;
    const double blockWidth = mt.widest * mt.height * mt.widthFactor;
    const int row = (mt.attach - 1) / 3, column = (mt.attach - 1) % 3;
    const double top = row == 0 ? 0.0 : row == 1 ? blockHeight / 2.0 : blockHeight;
    mt.left = column == 0 ? 0.0 : column == 1 ? -blockWidth / 2.0 : -blockWidth;
    mt.firstBaseline = top - mt.height;
    mt.produced = 0;
    return ModernForm::block;
}

bool mtProduce()
{
    Line l;
    for (;;) {
        if (!mt.lines.next(l)) return false;
        const long k = mt.produced++;
        if (l.text[0] == '\0') continue;   // an empty line only takes its room
        const double dy = mt.firstBaseline - static_cast<double>(k) * mt.pitch;
        double p[3];
        for (int i = 0; i < 3; ++i) p[i] = mt.base[i] + mt.axisX[i] * mt.left + mt.axisY[i] * dy;
        emitStart("TEXT", false);
        emitPoint(10, dot(p, mt.ocsX), dot(p, mt.ocsY), dot(p, mt.normal));
        emitReal(40, mt.height);
        modernText(l.text);
        emitGroup(1, l.text);
        const double angle = std::atan2(dot(mt.axisX, mt.ocsY), dot(mt.axisX, mt.ocsX)) * radConv;
        if (angle != 0.0) emitReal(50, angle);
        emitGroup(7, mt.style);
        if (mt.normal[0] != 0.0 || mt.normal[1] != 0.0 || mt.normal[2] != 1.0)
            emitPoint(210, mt.normal[0], mt.normal[1], mt.normal[2]);
        return true;
    }
}

} // namespace

const ModernTranslator mtextTranslator = {mtStart, mtGroup, mtFinish, mtProduce};
