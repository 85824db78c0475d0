// Translation of the DXF HEADER section into the drawing header record.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "converter.h"

namespace {

// How handle() turns the value text of a variable into its field. The two point kinds read groups
// until something else comes; each other kind takes exactly one group.
enum class conversion : uint8_t {
    int16,
    onoff,    // a 16-bit switch: any value but 0 is 1
    int8,
    real,
    text,
    point2,
    point3,
    date,
    acadver,
    handseed,
    tilemode,
    clayer,
};

// One row of the table. The field pointer carries no type, so the kind must agree with what it
// points to: handle() casts by kind alone. Rows with a null field belong to kinds that store their
// value some other way and never use the pointer.
struct headervariable {
    const char* name;
    conversion kind;
    void* field;
    std::size_t size;   // capacity of a text field
};

// Scalars are passed by address, while text, points and dates are arrays that turn into a pointer
// to their first element. TEXT also takes sizeof of the field, which gives the capacity only as
// long as the field is a true array.
#define INT16(n, f) {n, conversion::int16, &kvhd.f, 0}
#define INT8(n, f) {n, conversion::int8, &kvhd.f, 0}
#define REAL(n, f) {n, conversion::real, &kvhd.f, 0}
#define TEXT(n, f) {n, conversion::text, kvhd.f, sizeof kvhd.f}
#define POINT2(n, f) {n, conversion::point2, kvhd.f, 0}
#define POINT3(n, f) {n, conversion::point3, kvhd.f, 0}
#define DATE(n, f) {n, conversion::date, kvhd.f, 0}

const headervariable headervariables[] = {
    INT16("$ANGDIR", angdir), INT16("$ATTDIA", attdia), INT16("$ATTMODE", attmode),
    INT16("$ATTREQ", attreq), INT16("$AUNITS", aunits), INT16("$AUPREC", auprec),
    INT16("$AXISMODE", axismode), INT16("$BLIPMODE", blipmode), INT16("$CECOLOR", cecolor),
    INT16("$COORDS", coords), INT16("$DIMCLRD", dimclrd), INT16("$DIMCLRE", dimclre),
    INT16("$DIMCLRT", dimclrt), INT16("$DRAGMODE", dragmode), INT16("$FILLMODE", fillmode),
    INT16("$HANDLING", handling), INT16("$LIMCHECK", limcheck), INT16("$LUNITS", lunits),
    INT16("$LUPREC", luprec), INT16("$MAXACTVP", maxactvp), {"$MIRRTEXT", conversion::onoff, &kvhd.mirrtext, 0},
    INT16("$ORTHOMODE", orthomode),
    INT16("$OSMODE", osmode), INT16("$PDMODE", pdmode), INT16("$PLIMCHECK", plimcheck),
    INT16("$PLINEGEN", plinegen), INT16("$PSLTSCALE", psltscale), INT16("$QTEXTMODE", qtextmode),
    INT16("$REGENMODE", regenmode), INT16("$SHADEDGE", shadedge), INT16("$SHADEDIF", shadedif),
    INT16("$SKPOLY", skpoly), INT16("$SPLFRAME", splframe), INT16("$SPLINESEGS", splinesegs),
    INT16("$SPLINETYPE", splinetype), INT16("$SURFTAB1", surftab1), INT16("$SURFTAB2", surftab2),
    INT16("$SURFTYPE", surftype), INT16("$SURFU", surfu), INT16("$SURFV", surfv),
    INT16("$TREEDEPTH", treedepth), INT16("$UNITMODE", unitmode), INT16("$USERI1", useri1),
    INT16("$USERI2", useri2), INT16("$USERI3", useri3), INT16("$USERI4", useri4),
    INT16("$USERI5", useri5), INT16("$USRTIMER", usrtimer), INT16("$VISRETAIN", visretain),
    INT16("$WORLDVIEW", worldview),

    INT8("$DIMALT", dimalt), INT8("$DIMALTD", dimaltd), INT8("$DIMASO", dimaso),
    INT8("$DIMLIM", dimlim), INT8("$DIMSAH", dimsah), INT8("$DIMSE1", dimse1),
    INT8("$DIMSE2", dimse2), INT8("$DIMSHO", dimsho), INT8("$DIMSOXD", dimsoxd),
    INT8("$DIMTAD", dimtad), INT8("$DIMTIH", dimtih), INT8("$DIMTIX", dimtix),
    INT8("$DIMTOFL", dimtofl), INT8("$DIMTOH", dimtoh), INT8("$DIMTOL", dimtol),
    INT8("$DIMZIN", dimzin),

    REAL("$ANGBASE", angbase), REAL("$CHAMFERA", chamfera), REAL("$CHAMFERB", chamferb),
    REAL("$DIMALTF", dimaltf), REAL("$DIMASZ", dimasz), REAL("$DIMCEN", dimcen),
    REAL("$DIMDLE", dimdle), REAL("$DIMDLI", dimdli), REAL("$DIMEXE", dimexe),
    REAL("$DIMEXO", dimexo), REAL("$DIMGAP", dimgap), REAL("$DIMLFAC", dimlfac),
    REAL("$DIMRND", dimrnd), REAL("$DIMSCALE", dimscale), REAL("$DIMTFAC", dimtfac),
    REAL("$DIMTM", dimtm), REAL("$DIMTP", dimtp), REAL("$DIMTSZ", dimtsz),
    REAL("$DIMTVP", dimtvp), REAL("$DIMTXT", dimtxt), REAL("$ELEVATION", elevation),
    REAL("$FILLETRAD", filletrad), REAL("$LTSCALE", ltscale), REAL("$PDSIZE", pdsize),
    REAL("$PELEVATION", pelevation), REAL("$PLINEWID", plinewid), REAL("$SKETCHINC", sketchinc),
    REAL("$TEXTSIZE", textsize), REAL("$THICKNESS", thickness), REAL("$TRACEWID", tracewid),
    REAL("$USERR1", userr1), REAL("$USERR2", userr2), REAL("$USERR3", userr3),
    REAL("$USERR4", userr4), REAL("$USERR5", userr5),

    TEXT("$DIMAPOST", dimapost), TEXT("$DIMBLK", dimblk), TEXT("$DIMBLK1", dimblk1),
    TEXT("$DIMBLK2", dimblk2), TEXT("$DIMPOST", dimpost), TEXT("$MENU", menu),
    TEXT("$UCSNAME", ucsname),

    POINT2("$AXISUNIT", axisunit), POINT2("$LIMMAX", limmax), POINT2("$LIMMIN", limmin),
    POINT2("$PLIMMAX", plimmax), POINT2("$PLIMMIN", plimmin),

    POINT3("$EXTMAX", extmax), POINT3("$EXTMIN", extmin), POINT3("$INSBASE", insbase),
    POINT3("$PEXTMAX", pextmax), POINT3("$PEXTMIN", pextmin), POINT3("$PINSBASE", pinsbase),
    POINT3("$PUCSORG", pucsorg), POINT3("$PUCSXDIR", pucsxdir), POINT3("$PUCSYDIR", pucsydir),
    POINT3("$UCSORG", ucsorg), POINT3("$UCSXDIR", ucsxdir), POINT3("$UCSYDIR", ucsydir),

    DATE("$TDCREATE", tdcreate), DATE("$TDINDWG", tdindwg), DATE("$TDUPDATE", tdupdate),
    DATE("$TDUSRTIMER", tdusrtimer),

    {"$ACADVER", conversion::acadver, nullptr, 0},
    {"$HANDSEED", conversion::handseed, nullptr, 0},
    {"$TILEMODE", conversion::tilemode, nullptr, 0},
    {"$CLAYER", conversion::clayer, nullptr, 0},
};

#undef INT16
#undef INT8
#undef REAL
#undef TEXT
#undef POINT2
#undef POINT3
#undef DATE

// Adding or removing a row means changing this count too, so a row lost by mistake stops the
// build.
static_assert(sizeof headervariables / sizeof headervariables[0] == 133);

// The index of a name is the version number given to setoutputversion, so the order matters:
// "AC1009" is 4.
const char* const versionnames[5] = {"AC1002", "AC1003", "AC1004", "AC1006", "AC1009"};

// The one group in hand, shared by the loop and the handlers.
char codetext[groupTextSize];
// Handling a variable overwrites its name here with its value. The loop can go on using the table
// row it found, because the row does not lie in this buffer.
char valuetext[groupTextSize];
long groupposition;      // DXF position of the group in hand

int16_t nextgroup(FILE* dxf)
{
    // The position is taken before the read, so seeking to it later makes the same group come
    // again.
    groupposition = std::ftell(dxf);
    return readGroup(dxf, codetext, valuetext);
}

bool isblank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The leading decimal integer of a text (blanks skipped, optional sign),
// reduced modulo 2^32; 0 when there are no digits.
uint32_t leadinginteger(const char* s)
{
    while (isblank(*s))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    // Unsigned arithmetic wraps without undefined behaviour. "-5" gives 4294967291 here, which
    // becomes -5 again once a caller casts it to a signed type.
    uint32_t v = 0;
    for (; *s >= '0' && *s <= '9'; ++s)
        v = v * 10u + static_cast<uint32_t>(*s - '0');
    return negative ? 0u - v : v;
}

// Text behind the number is ignored, and a text without a number gives 0.0. strtod also accepts
// "inf" and "nan", so a caller that converts to an integer has to cope with them.
double leadingreal(const char* s)
{
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    return end == s ? 0.0 : v;
}

// Truncates toward zero into the signed 32-bit range (saturating outside it).
int32_t truncate32(double x)
{
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(x))
        return 0;
    if (x >= 2147483647.0)
        return INT32_MAX;
    if (x <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(x);
}

// Cuts the text to size - 1 characters and fills the rest with zeros, so the field is always
// terminated and keeps nothing of an earlier longer value. With a size of 4, "ABCDE" is stored as
// "ABC" and one zero. The size must be at least 1, or size - 1 wraps around.
void storetext(char* field, std::size_t size, const char* s)
{
    std::size_t n = std::strlen(s);
    if (n > size - 1)
        n = size - 1;
    std::memcpy(field, s, n);
    std::memset(field + n, 0, size - n);
}


// The next entity handle, most significant digit first, right-aligned in
// handseed. Blanks around the digits are ignored; a value with any other
// character that is not a hexadecimal digit leaves handseed unchanged.
void storehandseed(const char* s)
{
    while (isblank(*s))
        ++s;
    std::size_t len = std::strlen(s);
    while (len > 0 && isblank(s[len - 1]))
        --len;
    for (std::size_t i = 0; i < len; ++i)
        if (hexDigitValue(s[i]) < 0)
            return;
    // One character more than a group text, for the zero that may go in front.
    char digits[groupTextSize + 1];
    std::size_t n = 0;
    // An odd number of digits gets a leading zero so that the digits pair up into bytes: "ABC"
    // becomes "0ABC", stored as 0x0A in handseed[6] and 0xBC in handseed[7].
    if (len % 2 == 1 && len <= 15)
        digits[n++] = '0';
    std::memcpy(digits + n, s, len);
    n += len;
    const std::size_t bytes = n / 2;
    if (bytes > 8)
        return;
    for (std::size_t i = 0; i < bytes; ++i)
        kvhd.handseed[8 - bytes + i] =
            static_cast<uint8_t>(hexDigitValue(digits[2 * i]) * 16 + hexDigitValue(digits[2 * i + 1]));
}

// Splits a day count with a fraction into whole days and milliseconds of the day: "2448000.5"
// gives 2448000 and 43200000. Without a decimal point the second number keeps its former value.
void storedate(int32_t* date, const char* s)
{
    date[0] = static_cast<int32_t>(leadinginteger(s));
    if (const char* dot = std::strchr(s, '.'))
        date[1] = truncate32(leadingreal(dot) * 86400000.0);
}

// Reads the groups of a point variable up to the next variable name or 0
// group, which stays in hand unprocessed.
int16_t readpoint(FILE* dxf, double* p, int dimensions, bool& unprocessed)
{
    for (;;) {
        const int16_t rc = nextgroup(dxf);
        if (rc != -1)
            return rc;
        const int16_t code = groupCode(codetext);
        // This test comes before the coordinates are taken, because the group already belongs to
        // whatever follows the point. The flag makes setHeaderValues look at it instead of reading
        // another. Coordinates that did not come keep the values they had.
        if (valuetext[0] == '$' || code == 0) {
            unprocessed = true;
            return -1;
        }
        if (code == 10)
            p[0] = leadingreal(valuetext);
        else if (code == 20)
            p[1] = leadingreal(valuetext);
        else if (code == 30 && dimensions == 3)
            p[2] = leadingreal(valuetext);
    }
}

// The comparison is exact, case included. The test of the first character spares the values that
// are no variable names the walk through the table.
const headervariable* findvariable(const char* name)
{
    if (name[0] != '$')
        return nullptr;
    for (const headervariable& v : headervariables)
        if (std::strcmp(v.name, name) == 0)
            return &v;
    return nullptr;
}

// Expects the variable's name to be in hand and its value in the groups right behind it. Returns
// -1 when the loop may go on; any other result ends the header pass. Only the point kinds can set
// unprocessed.
int16_t handle(FILE* dxf, const headervariable& var, bool& unprocessed)
{
    if (var.kind == conversion::point2)
        return readpoint(dxf, static_cast<double*>(var.field), 2, unprocessed);
    if (var.kind == conversion::point3)
        return readpoint(dxf, static_cast<double*>(var.field), 3, unprocessed);

    const int16_t rc = nextgroup(dxf);
    if (rc != -1)
        return rc;
    switch (var.kind) {
    // Keeps the low 16 bits of the number, so "65535" is stored as -1.
    case conversion::int16:
        *static_cast<int16_t*>(var.field) = static_cast<int16_t>(leadinginteger(valuetext));
        break;
    // The whole 32-bit number is tested before it is narrowed, so "65536" counts as on, though its
    // low 16 bits are 0.
    case conversion::onoff:
        *static_cast<int16_t*>(var.field) = leadinginteger(valuetext) != 0 ? 1 : 0;
        break;
    case conversion::int8:
        *static_cast<int8_t*>(var.field) = static_cast<int8_t>(leadinginteger(valuetext));
        break;
    case conversion::real:
        *static_cast<double*>(var.field) = leadingreal(valuetext);
        break;
    case conversion::text:
        storetext(static_cast<char*>(var.field), var.size, valuetext);
        break;
    case conversion::date:
        storedate(static_cast<int32_t*>(var.field), valuetext);
        break;
    case conversion::acadver:
        for (int16_t i = 4; i >= 0; --i)
            if (std::strcmp(valuetext, versionnames[i]) == 0) {
                setoutputversion(i);
                return -1;
            }
        // A version that is not in the list ends the whole conversion of the header, since
        // setHeaderValues passes this result on.
        return resultBadVersion;
    case conversion::handseed:
        storehandseed(valuetext);
        break;
    case conversion::tilemode:
        kvhd.tilemode = 1;
        break;
    case conversion::clayer:
        // The current layer is a layer name like an entity's: it gets its
        // number (and so its LAYER record) from the layer index.
        matchLayername(valuetext, 4);
        break;
    // Both point kinds have returned before the switch; the labels are here only so that it names
    // every kind.
    case conversion::point2:
    case conversion::point3:
        break;
    }
    return -1;
}

} // namespace

int16_t setHeaderValues(FILE* dxf)
{
    // Version and defaults are set before any group is read, so a variable that the DXF leaves out
    // keeps its default and a file without $ACADVER counts as "AC1009".
    setoutputversion(4);
    setHeaderDefaults();

    bool unprocessed = false;
    bool aftersection = false;     // the group before was 0 SECTION
    long sectionposition = 0;
    for (;;) {
        // After a point the group in hand is still to be looked at. It may be the name of the next
        // variable or the 0 ENDSEC that ends the section, and reading on would lose it.
        if (!unprocessed) {
            const int16_t rc = nextgroup(dxf);
            if (rc != -1)
                return rc;
        }
        unprocessed = false;

        const int16_t code = groupCode(codetext);
        if (code == 0 && equalNoCase(valuetext, "ENDSEC"))
            return -1;
        // A DXF without a HEADER section: leave the stream at the start of
        // the first section so that the later passes still find it.
        if (aftersection && code == 2 && !equalNoCase(valuetext, "HEADER") && sectionposition >= 0) {
            // For a file that begins with 0 SECTION, 2 TABLES, this goes back to before the 0
            // group, not just before the 2 group. If the seek fails, the loop reads on.
            if (std::fseek(dxf, sectionposition, SEEK_SET) == 0)
                return -1;
        }
        // Set only after the test above, which needs to know about the group before, not the one
        // in hand.
        aftersection = code == 0 && equalNoCase(valuetext, "SECTION");
        if (aftersection)
            sectionposition = groupposition;

        // Names are found by the value text, whatever the group code. A variable that is not in
        // the table needs no handling: its value groups simply pass through this loop.
        if (const headervariable* var = findvariable(valuetext)) {
            const int16_t rc = handle(dxf, *var, unprocessed);
            if (rc != -1)
                return rc;
        }
    }
}
