// Byte layout of the DWG header block, the version stamp and the AC1006 slot
// writers, and the header record defaults.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dwg_writer.h"

namespace {

using bytes = std::vector<unsigned char>;

// Bytes in the whole block, indexed by version 0 to 4 (AC1002 to AC1009). Each length is the end
// of the last thing that version writes: AC1002 ends after userr5, 0x399 + 8 = 0x3A1 = 929, and
// AC1009 after the two bytes at 0x6BD, 0x6BF = 1727.
constexpr uint16_t blocklength[5] = {929, 981, 1007, 1310, 1727};

// Everything written to outfile by `write`, read back.
template <class F>
bytes capture(F write)
{
    // The writers send their bytes to the global outfile, so it is pointed at a temporary file for
    // the length of one call and set back to null at the end.
    std::FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    outfile = f;
    // Cleared first, so that the check after the call sees only a failure of this call.
    outputfailed = false;
    write();
    EXPECT_FALSE(outputfailed);
    std::fflush(f);
    std::rewind(f);
    bytes out;
    int c;
    // c is an int because a byte of 0xFF must stay distinct from EOF; in a char the reading could
    // stop early or never.
    while ((c = std::fgetc(f)) != EOF)
        out.push_back(static_cast<unsigned char>(c));
    std::fclose(f);
    // The stream is closed by now, so the global must not go on pointing at it.
    outfile = nullptr;
    return out;
}

// Sets the version and writes kvhd as it stands. It does not load the defaults, so a test calls
// defaults() first, changes fields, and then gets those changes in the block.
bytes headerblock(int16_t version)
{
    setoutputversion(version);
    return capture([] { writeheader(); });
}

// Leaves kvhd in a known state whatever an earlier test put there. kvhd is shared by all the tests
// here, so each one that looks at the block starts with this.
void defaults(int16_t version)
{
    setoutputversion(version);
    setHeaderDefaults();
}

// Low byte first: FF 7F reads as 0x7FFF = 32767. at() throws beyond the end, so a block that is
// too short fails the test instead of being read outside its bounds.
int16_t i16at(const bytes& b, std::size_t off)
{
    return static_cast<int16_t>(b.at(off) | b.at(off + 1) << 8);
}

// Goes from the highest byte down, so 44 33 22 11 gives 0x11223344. The sum is kept unsigned so
// that a top byte of 0x80 or more can be shifted in without signed overflow.
int32_t i32at(const bytes& b, std::size_t off)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | b.at(off + i);
    return static_cast<int32_t>(v);
}

// Builds the 64 bits low byte first and takes them over unchanged as a double, so the tests can
// compare for exact equality.
double realat(const bytes& b, std::size_t off)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | b.at(off + i);
    return std::bit_cast<double>(v);
}

// The iterators are not checked as at() is: off + n must not pass the end of b.
bytes slice(const bytes& b, std::size_t off, std::size_t n)
{
    return bytes(b.begin() + static_cast<long>(off), b.begin() + static_cast<long>(off + n));
}

bool allzero(const bytes& b, std::size_t off, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (b.at(off + i) != 0)
            return false;
    return true;
}

// ---- the layout, as the DWG format places the header variables ----

enum class kind { i16, i8, real, point2, point3, text, date };
// One row of the layout table: where a header variable stands in the block and where its value
// comes from. fillmarkers() writes through the pointer and expected() reads through it, both
// casting by k, so k must match the real type of the field.
struct item {
    unsigned offset;
    kind k;
    // Points into the global kvhd, not at a copy, so a row always shows the current value of the
    // record.
    void* field;
    // Zero for the other kinds, whose size follows from k.
    unsigned length;    // bytes of a text field written
    int minversion;     // first version whose block holds the item
};

// The scalar kinds take the address of the field, while the points, texts and dates are arrays
// that turn into a pointer by themselves. I16(0x0E8, snapmode, 0) becomes {0x0E8, kind::i16,
// &kvhd.snapmode, 0, 0}.
#define I16(o, f, v) {o, kind::i16, &kvhd.f, 0, v}
#define I8(o, f, v) {o, kind::i8, &kvhd.f, 0, v}
#define RL(o, f, v) {o, kind::real, &kvhd.f, 0, v}
#define P2(o, f, v) {o, kind::point2, kvhd.f, 0, v}
#define P3(o, f, v) {o, kind::point3, kvhd.f, 0, v}
// n is the count of bytes in the block, which can be less than the field holds: dimblk has 32
// bytes in the record and 31 in the block.
#define TX(o, f, n, v) {o, kind::text, kvhd.f, n, v}
#define DT(o, f, v) {o, kind::date, kvhd.f, 0, v}

// Items whose place does not depend on the version (plinegen, psltscale,
// treedepth, celtype and the menu are checked on their own).
const item layout[] = {
    P3(0x05E, insbase, 0), P3(0x078, extmin, 0), P3(0x090, extmax, 0),
    P2(0x0A8, limmin, 0), P2(0x0B8, limmax, 0), P2(0x0C8, viewctr, 0),
    RL(0x0D8, slot0d8, 0), RL(0x0E0, viewheight, 0), I16(0x0E8, snapmode, 0),
    P2(0x0EA, snapunit, 0), P2(0x0FA, snapbase, 0), RL(0x10A, snapang, 0),
    I16(0x112, snapstyle, 0), I16(0x114, snapisopair, 0), I16(0x116, gridmode, 0),
    P2(0x118, gridunit, 0), I16(0x128, orthomode, 0), I16(0x12A, regenmode, 0),
    I16(0x12C, fillmode, 0), I16(0x12E, qtextmode, 0), I16(0x130, dragmode, 0),
    RL(0x132, ltscale, 0), RL(0x13A, textsize, 0), RL(0x142, tracewid, 0),
    I16(0x14A, clayer, 0), I16(0x164, lunits, 0), I16(0x166, luprec, 0),
    I16(0x168, axismode, 0), P2(0x16A, axisunit, 0), RL(0x17A, sketchinc, 0),
    RL(0x182, filletrad, 0), I16(0x18A, aunits, 0), I16(0x18C, auprec, 0),
    I16(0x18E, slot18e, 0), I16(0x190, osmode, 0), I16(0x192, attmode, 0),
    RL(0x1A3, dimscale, 0), RL(0x1AB, dimasz, 0), RL(0x1B3, dimexo, 0),
    RL(0x1BB, dimdli, 0), RL(0x1C3, dimexe, 0), RL(0x1CB, dimtp, 0),
    RL(0x1D3, dimtm, 0), RL(0x1DB, dimtxt, 0), RL(0x1E3, dimcen, 0),
    RL(0x1EB, dimtsz, 0), I8(0x1F3, dimtol, 0), I8(0x1F4, dimlim, 0),
    I8(0x1F5, dimtih, 0), I8(0x1F6, dimtoh, 0), I8(0x1F7, dimse1, 0),
    I8(0x1F8, dimse2, 0), I8(0x1F9, dimtad, 0), I16(0x1FA, limcheck, 0),
    RL(0x229, elevation, 0), RL(0x231, thickness, 0), P3(0x239, viewdir, 0),
    I16(0x2E3, blipmode, 0), I8(0x2E5, dimzin, 0), RL(0x2E6, dimrnd, 0),
    RL(0x2EE, dimdle, 0), TX(0x2F6, dimblk, 31, 0), I16(0x319, coords, 0),
    I16(0x31B, cecolor, 0), DT(0x31F, tdcreate, 0), DT(0x327, tdupdate, 0),
    DT(0x32F, tdindwg, 0), DT(0x337, tdusrtimer, 0), I16(0x33F, usrtimer, 0),
    I16(0x341, fastzoom, 0), I16(0x343, skpoly, 0), RL(0x353, angbase, 0),
    I16(0x35B, angdir, 0), I16(0x35D, pdmode, 0), RL(0x35F, pdsize, 0),
    RL(0x367, plinewid, 0), I16(0x36F, useri1, 0), I16(0x371, useri2, 0),
    I16(0x373, useri3, 0), I16(0x375, useri4, 0), I16(0x377, useri5, 0),
    RL(0x379, userr1, 0), RL(0x381, userr2, 0), RL(0x389, userr3, 0),
    RL(0x391, userr4, 0), RL(0x399, userr5, 0),
    // AC1003
    I8(0x3A1, dimalt, 1), I8(0x3A2, dimaltd, 1), I8(0x3A3, dimaso, 1),
    I8(0x3A4, dimsho, 1), TX(0x3A5, dimpost, 16, 1), TX(0x3B5, dimapost, 16, 1),
    RL(0x3C5, dimaltf, 1), RL(0x3CD, dimlfac, 1),
    // AC1004
    I16(0x3D5, splinesegs, 2), I16(0x3D7, splframe, 2), I16(0x3D9, attreq, 2),
    I16(0x3DB, attdia, 2), RL(0x3DD, chamfera, 2), RL(0x3E5, chamferb, 2),
    I16(0x3ED, mirrtext, 2),
    // AC1006
    P3(0x3FB, ucsorg, 3), P3(0x413, ucsxdir, 3), P3(0x42B, ucsydir, 3),
    P3(0x443, target, 3), RL(0x45B, lenslength, 3), RL(0x463, viewtwist, 3),
    RL(0x46B, frontz, 3), RL(0x473, backz, 3), I16(0x47B, ucsfollow, 3),
    I8(0x47D, dimtofl, 3), TX(0x47E, dimblk1, 32, 3), TX(0x49F, dimblk2, 32, 3),
    I8(0x4C0, dimsah, 3), I8(0x4C1, dimtix, 3), I8(0x4C2, dimsoxd, 3),
    RL(0x4C3, dimtvp, 3), TX(0x4CB, ucsname, 32, 3), I16(0x4EC, handling, 3),
    TX(0x4EE, handseed, 8, 3), I16(0x4F6, surfu, 3), I16(0x4F8, surfv, 3),
    I16(0x4FA, surftype, 3), I16(0x4FC, surftab1, 3), I16(0x4FE, surftab2, 3),
    I16(0x50A, flatland, 3), I16(0x50C, splinetype, 3), I16(0x50E, ucsicon, 3),
    I16(0x510, slot510, 3), I16(0x51C, worldview, 3),
    // AC1009
    I16(0x51E, slot51e, 4), I16(0x520, slot520, 4), I16(0x52C, slot52c, 4),
    I16(0x531, dimclrd, 4), I16(0x533, dimclre, 4), I16(0x535, dimclrt, 4),
    I16(0x537, shadedge, 4), I16(0x539, shadedif, 4), I16(0x53D, unitmode, 4),
    RL(0x5DF, dimtfac, 4), P3(0x5E7, pucsorg, 4), P3(0x5FF, pucsxdir, 4),
    P3(0x617, pucsydir, 4), I16(0x62F, pucsname, 4), I16(0x631, tilemode, 4),
    I16(0x633, plimcheck, 4), I16(0x635, slot635, 4), P3(0x637, pextmin, 4),
    P3(0x64F, pextmax, 4), P2(0x667, plimmin, 4), P2(0x677, plimmax, 4),
    P3(0x687, pinsbase, 4), I16(0x6A9, maxactvp, 4), RL(0x6AB, dimgap, 4),
    RL(0x6B3, pelevation, 4), I16(0x6BB, visretain, 4),
};

#undef I16
#undef I8
#undef RL
#undef P2
#undef P3
#undef TX
#undef DT

// Gives every field of the layout a value of its own.
void fillmarkers()
{
    // n is the row number from 1, and each value is made from it, so two fields swapped in the
    // writer show up. insbase, row 1, gets 10.5, 11.5, 12.5; snapmode, row 9, gets 0x1109.
    int n = 0;
    for (const item& it : layout) {
        ++n;
        switch (it.k) {
        case kind::i16: *static_cast<int16_t*>(it.field) = static_cast<int16_t>(0x1100 + n); break;
        // The row number itself must fit in an int8_t. The last i8 row, dimsoxd, is row 116; i8
        // rows beyond 127 would no longer get a plain positive marker.
        case kind::i8: *static_cast<int8_t*>(it.field) = static_cast<int8_t>(n); break;
        case kind::real: *static_cast<double*>(it.field) = 1000.0 + n + 0.25; break;
        case kind::point2:
        case kind::point3:
            for (int i = 0; i < (it.k == kind::point2 ? 2 : 3); ++i)
                static_cast<double*>(it.field)[i] = n * 10.0 + i + 0.5;
            break;
        case kind::text:
            // Fills just the written bytes and adds no terminator, so a writer that stops one byte
            // short or puts a zero in the last place is caught.
            for (unsigned i = 0; i < it.length; ++i)
                static_cast<char*>(it.field)[i] = static_cast<char>('A' + (n + i) % 26);
            break;
        case kind::date:
            static_cast<int32_t*>(it.field)[0] = 2400000 + n;
            static_cast<int32_t*>(it.field)[1] = 40000000 + n;
            break;
        }
    }
}

// The bytes each item of the layout must produce.
bytes expected(const item& it)
{
    // Copies the field straight from memory, so it has to be called while kvhd still holds what
    // the block was written from.
    bytes out;
    auto put = [&](const void* p, std::size_t len) {
        const auto* c = static_cast<const unsigned char*>(p);
        out.insert(out.end(), c, c + len);   // test host is little-endian
    };
    switch (it.k) {
    case kind::i16: put(it.field, 2); break;
    case kind::i8: put(it.field, 1); break;
    case kind::real: put(it.field, 8); break;
    case kind::point2: put(it.field, 16); break;
    case kind::point3: put(it.field, 24); break;
    case kind::text: put(it.field, it.length); break;
    // A date is two int32_t values one after the other, 8 bytes in all.
    case kind::date: put(it.field, 8); break;
    }
    return out;
}

// version serves as the index into blocklength and the stamps; name is the text expected in
// kvhd.acadver and the suffix of the test name.
struct versioncase {
    int16_t version;
    const char* name;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// versioncase. Failures then show AC1009 instead of the raw bytes of the struct.
void PrintTo(const versioncase& c, std::ostream* os)
{
    *os << c.name;
}

// Each TEST_P below runs once for every entry of allversions.
class HeaderBlockVersion : public ::testing::TestWithParam<versioncase> {};

const versioncase allversions[] = {
    {0, "AC1002"}, {1, "AC1003"}, {2, "AC1004"}, {3, "AC1006"}, {4, "AC1009"},
};

} // namespace

// expected() copies host memory as it is, so on a big-endian host every comparison of numbers
// would be wrong; the build stops here instead.
static_assert(std::endian::native == std::endian::little, "the expected bytes are built for a little-endian host");

// The bytes really written, headerlength and the table headerblocklengths must all give the same
// size.
TEST_P(HeaderBlockVersion, DefaultBlockHasTheVersionLength)
{
    const int16_t v = GetParam().version;
    defaults(v);
    const bytes b = headerblock(v);
    EXPECT_EQ(b.size(), blocklength[v]);
    EXPECT_EQ(headerlength, blocklength[v]);
    EXPECT_EQ(headerblocklengths[v], blocklength[v]);
    // 94 is 0x5E, the offset of insbase, the first header variable.
    EXPECT_TRUE(allzero(b, 0, 94)) << "file header area";
}

// Fills every field with its marker, writes one block and compares each row of the table at its
// offset.
TEST_P(HeaderBlockVersion, EveryFieldAtItsOffset)
{
    const int16_t v = GetParam().version;
    defaults(v);
    fillmarkers();
    const bytes b = headerblock(v);
    // Stops the test on a wrong size, because slice() below does not check its range.
    ASSERT_EQ(b.size(), blocklength[v]);
    int checked = 0;
    for (const item& it : layout) {
        // The place of a later item lies beyond the end of this version's block, or holds
        // something else there.
        if (it.minversion > v)
            continue;
        const bytes want = expected(it);
        EXPECT_EQ(slice(b, it.offset, want.size()), want) << "item at 0x" << std::hex << it.offset;
        ++checked;
    }
    // Guards against a loop that skips nearly everything and so passes for nothing. AC1002 has the
    // fewest rows, 86.
    EXPECT_GT(checked, 80);
}

// Covers the bytes between the table's items, which no row checks. They matter because a gap of
// the wrong size would move everything behind it.
TEST_P(HeaderBlockVersion, FixedBytes)
{
    const int16_t v = GetParam().version;
    defaults(v);
    const bytes b = headerblock(v);
    EXPECT_EQ(b.at(0x14C), 0x0F);
    EXPECT_TRUE(allzero(b, 0x14D, 8));
    EXPECT_TRUE(allzero(b, 0x159, 3));
    EXPECT_EQ(slice(b, 0x15C, 8), (bytes{0x0D, 0xCB, 0x26, 0x32, 0x69, 0x96, 0xF6, 0x3F}));
    // These four bytes follow directly on the 31 of dimblk, 0x2F6 + 31 = 0x315.
    EXPECT_EQ(slice(b, 0x315, 4), (bytes{0x00, 0x00, 0x64, 0x00}));
    EXPECT_TRUE(allzero(b, 0x345, 14));
    // The doubles start at 0x251 and take 18 * 8 = 0x90 bytes, which ends at 0x2E1.
    EXPECT_TRUE(allzero(b, 0x2E1, 2)) << "two zero bytes after the 18 doubles";
    if (v >= 2) {
        EXPECT_EQ(slice(b, 0x3ED, 2), (bytes{0x01, 0x00})) << "mirrtext on by default";
    }
    if (v >= 3) {
        EXPECT_TRUE(allzero(b, 0x3F9, 2));
        // A zero byte follows each of the three 32-byte texts: dimblk1 at 0x47E ends at 0x49E,
        // dimblk2 at 0x4BF and ucsname at 0x4EB.
        EXPECT_EQ(b.at(0x49E), 0);
        EXPECT_EQ(b.at(0x4BF), 0);
        EXPECT_EQ(b.at(0x4EB), 0);
    }
    // Only AC1006 has these ten fixed bytes; AC1009 uses the same place for the regapp table
    // descriptor.
    if (v == 3) {
        EXPECT_EQ(slice(b, 0x512, 10), (bytes{0x21, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}));
    }
    if (v >= 4) {
        EXPECT_TRUE(allzero(b, 0x52E, 3));
        EXPECT_TRUE(allzero(b, 0x53B, 2));
        EXPECT_EQ(slice(b, 0x53F, 8), (bytes{0x00, 0x00, 0x1C, 0x00, 0x7E, 0xFD, 0x57, 0x42}));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(realat(b, 0x547 + 8 * i), 1.0);
        EXPECT_EQ(b.at(0x55F), 0x6D);
        // Runs up to dimtfac: 0x560 + 127 = 0x5DF.
        EXPECT_TRUE(allzero(b, 0x560, 127));
        EXPECT_TRUE(allzero(b, 0x6BD, 2)) << "check value is left to the finish";
    }
}

// Before AC1006 the 18 doubles are two 3 by 3 unit matrices in a row; from AC1006 on the same
// bytes are zero, so the place is kept and later offsets do not move.
TEST_P(HeaderBlockVersion, MatrixBlockAt251)
{
    const int16_t v = GetParam().version;
    defaults(v);
    const bytes b = headerblock(v);
    const double unit[18] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(realat(b, 0x251 + 8 * i), v >= 3 ? 0.0 : unit[i]) << "double " << i;
}

// These three stand in the part common to all versions, so an older block still has their bytes
// but must hold zero there, even when the record has a value.
TEST_P(HeaderBlockVersion, AC1009OnlyFieldsInTheCommonPart)
{
    const int16_t v = GetParam().version;
    defaults(v);
    kvhd.plinegen = 1;
    // The two bytes differ, so a swapped byte order would be seen.
    kvhd.psltscale = 0x0102;
    kvhd.treedepth = 3020;
    const bytes b = headerblock(v);
    EXPECT_EQ(i16at(b, 0x076), v >= 4 ? 1 : 0);
    EXPECT_EQ(i16at(b, 0x155), v >= 4 ? 0x0102 : 0);
    EXPECT_EQ(i16at(b, 0x157), v >= 4 ? 3020 : 0);
}

// Both 256 and 32767 in the record mean by layer, and the block gets the form of its version: 256
// before AC1009, 32767 in it. Other values such as 7 and 0 pass unchanged.
TEST_P(HeaderBlockVersion, LinetypeByLayerFollowsTheVersion)
{
    const int16_t v = GetParam().version;
    struct { int16_t celtype; int16_t before1009; int16_t in1009; } cases[] = {
        {256, 256, 32767}, {32767, 256, 32767}, {7, 7, 7}, {0, 0, 0},
    };
    for (const auto& c : cases) {
        defaults(v);
        kvhd.celtype = c.celtype;
        const bytes b = headerblock(v);
        EXPECT_EQ(i16at(b, 0x31D), v >= 4 ? c.in1009 : c.before1009) << "celtype " << c.celtype;
        // The change of form belongs to the output alone; stored in the record, it would carry
        // over to whatever reads celtype next.
        EXPECT_EQ(kvhd.celtype, c.celtype) << "the record keeps its value";
    }
}

// The first 14 characters go to 0x194, a zero byte follows at 0x1A2, and the next 45 go to 0x1FC.
// A short menu leaves the rest of both slots zero.
TEST_P(HeaderBlockVersion, MenuIsSplitOverTwoSlots)
{
    const int16_t v = GetParam().version;
    defaults(v);
    bytes b = headerblock(v);
    EXPECT_EQ(slice(b, 0x194, 14), (bytes{'a', 'c', 'a', 'd', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(b.at(0x1A2), 0);
    EXPECT_TRUE(allzero(b, 0x1FC, 45));

    // A 67-character menu: bytes 0..13 and 14..58 are written, the rest not.
    for (int i = 0; i < 67; ++i)
        kvhd.menu[i] = static_cast<char>('0' + i % 64);
    // Of the 67 characters, 14 + 45 = 59 fit, so the last 8 are dropped.
    kvhd.menu[67] = 0;
    b = headerblock(v);
    EXPECT_EQ(slice(b, 0x194, 14), bytes(kvhd.menu, kvhd.menu + 14));
    EXPECT_EQ(b.at(0x1A2), 0);
    EXPECT_EQ(slice(b, 0x1FC, 45), bytes(kvhd.menu + 14, kvhd.menu + 59));
    // elevation starts right behind the second slot, 0x1FC + 45 = 0x229, so this shows that the
    // long menu does not spill over.
    EXPECT_EQ(realat(b, 0x229), kvhd.elevation);
}

TEST_P(HeaderBlockVersion, FullLengthDimblkHasNoTerminator)
{
    const int16_t v = GetParam().version;
    defaults(v);
    // Copies 32 bytes, the 31 characters and the literal's own terminator, which fills the field
    // exactly.
    std::memcpy(kvhd.dimblk, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", 32);   // 31 characters
    const bytes b = headerblock(v);
    EXPECT_EQ(slice(b, 0x2F6, 31), bytes(kvhd.dimblk, kvhd.dimblk + 31));
    EXPECT_EQ(slice(b, 0x315, 4), (bytes{0x00, 0x00, 0x64, 0x00}));
}

// A descriptor is 10 bytes: the record size in 2, the count in 4 and the start in 4. For the ucs
// table these stand at 0x3EF, 0x3F1 and 0x3F5. Counts come from kvct and starts from separate
// globals, not from kvhd.
TEST_P(HeaderBlockVersion, TableDescriptorsTakeTheWriterState)
{
    const int16_t v = GetParam().version;
    defaults(v);
    kvct.ucscount = 3;
    ucsstart = 0x11223344;
    kvct.vportcount = 4;
    vportstart = 0x01020304;
    kvct.regappcount = 5;
    regappstart = 0x0A0B0C0D;
    kvct.dimstylecount = 6;
    dimstylestart = 0x7F000001;
    kvct.vportenthdrcount = 7;
    vportenthdrstart = 1234567;
    const bytes b = headerblock(v);
    // regapp starts at AC1009 although AC1006 also has bytes at 0x512, because those are the fixed
    // ones tested in FixedBytes.
    struct { unsigned off; int16_t size; int32_t count; int32_t start; int minversion; } d[] = {
        {0x3EF, ucssize, 3, 0x11223344, 3},
        {0x500, vportsize, 4, 0x01020304, 3},
        {0x512, regappsize, 5, 0x0A0B0C0D, 4},
        {0x522, dimstylesize, 6, 0x7F000001, 4},
        {0x69F, vportenthdrsize, 7, 1234567, 4},
    };
    for (const auto& e : d) {
        if (v < e.minversion)
            continue;
        EXPECT_EQ(i16at(b, e.off), e.size) << std::hex << e.off;
        EXPECT_EQ(i32at(b, e.off + 2), e.count) << std::hex << e.off;
        EXPECT_EQ(i32at(b, e.off + 6), e.start) << std::hex << e.off;
    }
    if (v >= 3) {
        // The record sizes follow the version: both the ucs and the vport record are 4 bytes
        // longer in AC1009 than in AC1006.
        EXPECT_EQ(i16at(b, 0x3EF), v == 3 ? 105 : 109);
        EXPECT_EQ(i16at(b, 0x500), v == 3 ? 249 : 253);
    }
    // kvct outlives the test, so the counts go back to zero for the blocks that later tests write.
    kvct.ucscount = kvct.vportcount = kvct.regappcount = kvct.dimstylecount = kvct.vportenthdrcount = 0;
}

// The stamp is 14 bytes: six zeros, then the eight of the version's row.
TEST_P(HeaderBlockVersion, VersionStamp)
{
    const int16_t v = GetParam().version;
    const unsigned char stamps[5][8] = {
        {0x00, 0x03, 0x00, 0x05, 0x00, 0x72, 0x00, 0x00},
        {0x01, 0x03, 0x00, 0x05, 0x00, 0x7A, 0x00, 0x00},
        {0x01, 0x03, 0x00, 0x05, 0x00, 0x81, 0x00, 0x00},
        {0x01, 0x03, 0x00, 0x05, 0x00, 0xA0, 0x00, 0x00},
        {0x01, 0x03, 0x00, 0x05, 0x00, 0xCD, 0x00, 0x00},
    };
    setoutputversion(v);
    const bytes b = capture([] { writeversionstamp(); });
    bytes want(6, 0);
    want.insert(want.end(), stamps[v], stamps[v] + 8);
    EXPECT_EQ(b, want);
    EXPECT_STREQ(kvhd.acadver, GetParam().name);
}

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(Versions, HeaderBlockVersion, ::testing::ValuesIn(allversions),
                         [](const auto& info) { return std::string(info.param.name); });

// Calls the two writers by themselves; together they give the first six of the ten bytes
// FixedBytes expects at 0x512 in AC1006.
TEST(HeaderBlock, SlotWritersOfAC1006)
{
    const bytes b = capture([] {
        writeslot512();
        writeslot514();
    });
    EXPECT_EQ(b, (bytes{0x21, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

// Spells out the defaults as numbers, read from the finished block, so a changed default and a
// misplaced field both fail here.
TEST(HeaderBlock, DefaultValuesInAC1009Block)
{
    defaults(4);
    const bytes b = headerblock(4);
    // extmin starts above extmax, a box turned inside out, so no real extent is claimed before
    // there is one. 0x088 is its third coordinate.
    EXPECT_EQ(realat(b, 0x078), 1e20);           // extmin
    EXPECT_EQ(realat(b, 0x088), 1e20);
    EXPECT_EQ(realat(b, 0x090), -1e20);          // extmax
    EXPECT_EQ(realat(b, 0x0C8), 6.591288);       // viewctr
    EXPECT_EQ(realat(b, 0x0D0), 4.579184);
    EXPECT_EQ(realat(b, 0x0E0), 9.158369);
    EXPECT_EQ(realat(b, 0x0B8), 12.0);           // limmax
    EXPECT_EQ(realat(b, 0x0C0), 9.0);
    EXPECT_EQ(realat(b, 0x1AB), 0.18);           // dimasz
    EXPECT_EQ(realat(b, 0x1B3), 0.0625);         // dimexo
    EXPECT_EQ(realat(b, 0x1BB), 0.38);           // dimdli
    EXPECT_EQ(realat(b, 0x3C5), 25.4);           // dimaltf
    EXPECT_EQ(i16at(b, 0x31B), 256);             // cecolor
    // The record's 256 for celtype appears here as 32767, low byte first.
    EXPECT_EQ(slice(b, 0x31D, 2), (bytes{0xFF, 0x7F}));
    // Unlike extmin, pextmin starts at -1e20, the same value as pextmax.
    EXPECT_EQ(realat(b, 0x637), -1e20);          // pextmin
    EXPECT_EQ(realat(b, 0x64F), -1e20);          // pextmax
    EXPECT_EQ(i16at(b, 0x62F), -1);              // pucsname
    EXPECT_EQ(i16at(b, 0x631), 1);               // tilemode
    EXPECT_EQ(i16at(b, 0x51E), 5);
    EXPECT_EQ(i16at(b, 0x520), 1);
    EXPECT_EQ(i16at(b, 0x6A9), 16);              // maxactvp
    EXPECT_EQ(i16at(b, 0x539), 70);              // shadedif
    EXPECT_EQ(realat(b, 0x45B), 50.0);           // lenslength
    EXPECT_TRUE(allzero(b, 0x4EE, 8));           // handseed
    EXPECT_TRUE(allzero(b, 0x2F6, 31));          // dimblk
}

// Starts from a record full of rubbish, so a field that setHeaderDefaults() forgets keeps 0x5A
// bytes and differs from its default.
TEST(HeaderRecord, DefaultsResetEveryField)
{
    setoutputversion(2);
    std::memset(&kvhd, 0x5A, sizeof kvhd);
    // Seven bytes take in the terminator, which the fill has just overwritten and the string
    // comparison needs.
    std::memcpy(kvhd.acadver, "AC1004", 7);
    setHeaderDefaults();
    EXPECT_STREQ(kvhd.acadver, "AC1004") << "the version text is not a default";
    EXPECT_TRUE(std::memcmp(kvhd.menu, "acad\0\0\0", 7) == 0);
    // Goes on to the end of the field, past the bytes compared above: no remains of a longer,
    // earlier menu may stay behind the new text.
    for (std::size_t i = 4; i < sizeof kvhd.menu; ++i)
        ASSERT_EQ(kvhd.menu[i], 0);
    for (const char* t : {kvhd.dimapost, kvhd.dimpost})
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ(t[i], 0);
    for (const char* t : {kvhd.dimblk, kvhd.dimblk1, kvhd.dimblk2, kvhd.ucsname})
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ(t[i], 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(kvhd.handseed[i], 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(kvhd.extmin[i], 1e20);
        EXPECT_EQ(kvhd.extmax[i], -1e20);
        EXPECT_EQ(kvhd.pextmin[i], -1e20);
        EXPECT_EQ(kvhd.pextmax[i], -1e20);
    }
    EXPECT_EQ(kvhd.tdcreate[0], 0);
    EXPECT_EQ(kvhd.tdcreate[1], 0);
    EXPECT_EQ(kvhd.tdusrtimer[1], 0);
    EXPECT_EQ(kvhd.celtype, 256);
    EXPECT_EQ(kvhd.dimaltd, 2);
    EXPECT_EQ(kvhd.dimsho, 1);
    EXPECT_EQ(kvhd.splinesegs, 8);
    EXPECT_EQ(kvhd.luprec, 4);
    EXPECT_EQ(kvhd.pucsxdir[0], 1.0);
    EXPECT_EQ(kvhd.ucsydir[1], 1.0);
    EXPECT_EQ(kvhd.snapunit[1], 1.0);
    EXPECT_EQ(kvhd.viewdir[2], 1.0);
    EXPECT_EQ(kvhd.textsize, 0.2);
    EXPECT_EQ(kvhd.tracewid, 0.05);
    EXPECT_EQ(kvhd.sketchinc, 0.1);
    EXPECT_EQ(kvhd.dimgap, 0.09);

    // The block written from a record once full of other bytes equals the
    // block of a record that never held anything else.
    const bytes reused = headerblock(4);
    // The other side starts from zeros, so a written field without a default would be 0x5A in one
    // block and 0 in the other. This also covers fields not checked one by one above.
    std::memset(&kvhd, 0, sizeof kvhd);
    setoutputversion(4);
    setHeaderDefaults();
    EXPECT_EQ(reused, headerblock(4));
}

// /dev/full is a Linux device that refuses every write as if the disk were full; where it cannot
// be opened the test is skipped.
TEST(HeaderBlock, WriteFailureIsNoticed)
{
    std::FILE* f = std::fopen("/dev/full", "wb");
    if (f == nullptr)
        GTEST_SKIP() << "no /dev/full";
    // Without this the 1727 bytes could wait in the stream's buffer, and the failure would come
    // only at fclose(), after outputfailed has been checked.
    std::setvbuf(f, nullptr, _IONBF, 0);
    outfile = f;
    outputfailed = false;
    defaults(4);
    writeheader();
    EXPECT_TRUE(outputfailed);
    std::fclose(f);
    outfile = nullptr;
    // The failure was wanted, so the shared flag is cleared for whatever runs next.
    outputfailed = false;
}
