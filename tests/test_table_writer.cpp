// Table entry records: byte layouts per kind and version, sentinels and start
// offsets of the start routines, counts, CRC seals, and the viewport entity
// header records.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dwg_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int16_t AC1002 = 0, AC1004 = 2, AC1006 = 3, AC1009 = 4;

// CRC-16/ARC computed bit by bit, independent of the writer's table.
uint16_t arc(const uint8_t *p, size_t n)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

// Expected record image built from the documented offsets.
struct Exp {
    Bytes b;
    explicit Exp(size_t size) : b(size, 0) {}
    void u8(size_t off, uint8_t v) { b.at(off) = v; }
    void i16(size_t off, int16_t v)
    {
        uint16_t u = static_cast<uint16_t>(v);
        b.at(off) = u & 0xFF;
        b.at(off + 1) = u >> 8;
    }
    void i32(size_t off, int32_t v)
    {
        uint32_t u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i)
            b.at(off + i) = (u >> (8 * i)) & 0xFF;
    }
    void f64(size_t off, double x)
    {
        uint64_t u;
        std::memcpy(&u, &x, 8);
        for (int i = 0; i < 8; ++i)
            b.at(off + i) = (u >> (8 * i)) & 0xFF;
    }
    void pts(size_t off, const double *p, int n)
    {
        for (int i = 0; i < n; ++i)
            f64(off + 8 * i, p[i]);
    }
    void txt(size_t off, const std::string &s, size_t width)
    {
        for (size_t i = 0; i < s.size() && i < width; ++i)
            b.at(off + i) = static_cast<uint8_t>(s[i]);
    }
    void seal(uint16_t mask) { i16(b.size() - 2, static_cast<int16_t>(arc(b.data(), b.size() - 2) ^ mask)); }
};

void settext(char *field, size_t cap, const std::string &s)
{
    std::memset(field, 0, cap);
    std::memcpy(field, s.data(), std::min(s.size(), cap - 1));
}
#define SETTEXT(field, s) settext(field, sizeof(field), s)

// outfile on an anonymous temporary file; the writer's stream for the test.
class TableWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        outfile = std::tmpfile();
        ASSERT_NE(outfile, nullptr);
        outputfailed = false;
        std::memset(&kvtb, 0, sizeof kvtb);
        std::memset(&kven, 0, sizeof kven);
        vportentaddr.clear();
        vportentcount = 0;
    }
    void TearDown() override
    {
        EXPECT_FALSE(outputfailed);
        std::fclose(outfile);
        outfile = nullptr;
    }
    static long pos() { return std::ftell(outfile); }
    // Bytes [off, off+n) of the output, leaving the position at the end.
    static Bytes at(long off, size_t n)
    {
        std::fflush(outfile);
        Bytes r(n);
        std::fseek(outfile, off, SEEK_SET);
        size_t got = std::fread(r.data(), 1, n, outfile);
        r.resize(got);
        std::fseek(outfile, 0, SEEK_END);
        return r;
    }
};

size_t dshift(int16_t v) { return v >= AC1009 ? 2 : 0; }

// ---- one description per table kind -------------------------------------

struct Kind {
    const char *name;
    void (*fill)();
    void (*start)();
    void (*write)();
    Bytes (*expect)(int16_t version);
    uint16_t mask;           // 0: not sealed by the table writer
    int32_t *count;
    int32_t *startaddr;
    int row;                 // closing sentinel row; row + 1 opens the table
    int16_t sizes[5];        // record size per version index, 0: no table
    int16_t firstversion;    // first version that has the table
};

// Record start common to every kind: flag byte, name, name word in AC1009.
Exp head(size_t size, int16_t v, uint8_t flags, const std::string &name)
{
    Exp e(size);
    e.u8(0, flags);
    e.txt(1, name, 32);
    if (v >= AC1009)
        e.i16(33, -1);
    return e;
}

void fillblock()
{
    kvtb.block.flags = 0x44;
    SETTEXT(kvtb.block.name, "DOOR");
    kvtb.block.nameword = -1;
}
Bytes expblock(int16_t v)
{
    Exp e = head(v >= AC1009 ? 45 : v >= AC1004 ? 37 : 38, v, 0x44, "DOOR");
    if (v >= AC1009)
        e.i32(39, -1);
    return e.b; // definition offset and CRC stay zero
}

void filllayer()
{
    kvtb.layer.nameword = -1;
    kvtb.layer.color = -5;
    kvtb.layer.flags = 0x81;
    kvtb.layer.ltype = 0x1234;
    SETTEXT(kvtb.layer.name, "WALLS");
}
Bytes explayer(int16_t v)
{
    size_t d = dshift(v);
    Exp e = head(v >= AC1009 ? 41 : v >= AC1004 ? 37 : 38, v, 0x81, "WALLS");
    e.i16(33 + d, -5);
    e.i16(35 + d, 0x1234);
    if (v >= AC1009)
        e.seal(0xC6AD);
    return e.b;
}

void fillstyle()
{
    kvtbstyle &s = kvtb.style;
    SETTEXT(s.bigfont, "bigfont.shx");
    s.nameword = -1;
    s.generation = 6;
    s.flags = 4;
    SETTEXT(s.name, "ROMANS");
    SETTEXT(s.fontfile, "romans");
    s.oblique = 0.25;
    s.fixedheight = 2.5;
    s.widthfactor = 0.8;
    s.lastheight = 0.2;
}
Bytes expstyle(int16_t v)
{
    size_t d = dshift(v);
    Exp e = head(v >= AC1009 ? 198 : 194, v, 4, "ROMANS");
    e.f64(33 + d, 2.5);
    e.f64(41 + d, 0.8);
    e.f64(49 + d, 0.25);
    e.u8(57 + d, 6);
    e.f64(58 + d, 0.2);
    e.txt(66 + d, "romans", 64);
    e.txt(130 + d, "bigfont.shx", 64);
    if (v >= AC1009)
        e.seal(0x79D4);
    return e.b;
}

void fillltype()
{
    kvtbltype &t = kvtb.ltype;
    t.nameword = -1;
    SETTEXT(t.name, "DASHED");
    SETTEXT(t.description, "__ __ __");
    for (int i = 0; i < 12; ++i)
        t.dashes[i] = 100.0 + i; // elements past the count must not appear
    t.dashes[0] = 0.5;
    t.dashes[1] = -0.25;
    t.dashes[2] = 0.125;
    t.alignment = 'A';
    t.flags = 0x40;
    t.dashcount = 3;
    t.patternlength = 0.875;
}
Bytes expltype(int16_t v)
{
    size_t d = dshift(v);
    Exp e = head(v >= AC1009 ? 191 : v >= AC1004 ? 187 : 188, v, 0x40, "DASHED");
    e.txt(33 + d, "__ __ __", 48);
    e.u8(81 + d, 'A');
    e.u8(82 + d, 3);
    e.f64(83 + d, 0.875);
    e.f64(91 + d, 0.5);
    e.f64(99 + d, -0.25);
    e.f64(107 + d, 0.125);
    if (v >= AC1009)
        e.seal(0xF4D1);
    return e.b;
}

const double vcenter[2] = {10.5, -20.25};
const double vdir[3] = {0.0, -1.0, 1.0};
const double vtarget[3] = {3.0, 4.0, 5.0};
void fillview()
{
    kvtbview &w = kvtb.view;
    w.nameword = -1;
    w.backclip = -7.5;
    std::memcpy(w.center, vcenter, sizeof vcenter);
    std::memcpy(w.direction, vdir, sizeof vdir);
    w.flags = 1;
    w.viewextra = -1; // sign-extended into the 16-bit field
    w.frontclip = 7.5;
    w.height = 30.0;
    w.lens = 50.0;
    SETTEXT(w.name, "FRONT");
    std::memcpy(w.target, vtarget, sizeof vtarget);
    w.twist = 1.5707963267948966;
    w.viewmode = 0x0102;
    w.width = 40.0;
}
Bytes expview(int16_t v)
{
    size_t d = dshift(v);
    Exp e = head(v >= AC1009 ? 153 : v >= AC1006 ? 149 : v >= AC1004 ? 91 : 92, v, 1, "FRONT");
    e.f64(33 + d, 30.0);
    e.pts(41 + d, vcenter, 2);
    e.f64(57 + d, 40.0);
    e.pts(65 + d, vdir, 3);
    if (v >= AC1006) {
        e.i16(89 + d, -1);
        e.pts(91 + d, vtarget, 3);
        e.f64(115 + d, 50.0);
        e.f64(123 + d, 1.5707963267948966);
        e.f64(131 + d, 7.5);
        e.f64(139 + d, -7.5);
        e.i16(147 + d, 0x0102);
    }
    if (v >= AC1009)
        e.seal(0xAAAD);
    return e.b;
}

const double uorg[3] = {1, 2, 3}, ux[3] = {0, 1, 0}, uy[3] = {-1, 0, 0.5};
void fillucs()
{
    kvtbucs &u = kvtb.ucs;
    u.nameword = -1;
    u.flags = 0;
    SETTEXT(u.name, "TILTED");
    std::memcpy(u.origin, uorg, sizeof uorg);
    std::memcpy(u.xaxis, ux, sizeof ux);
    std::memcpy(u.yaxis, uy, sizeof uy);
}
Bytes expucs(int16_t v)
{
    size_t d = dshift(v);
    Exp e = head(v >= AC1009 ? 109 : 105, v, 0, "TILTED");
    e.pts(33 + d, uorg, 3);
    e.pts(57 + d, ux, 3);
    e.pts(81 + d, uy, 3);
    if (v >= AC1009)
        e.seal(0xB4E0);
    return e.b;
}

// Every double of the viewport distinct so that a swapped field shows.
const double pll[2] = {0.0, 0.0}, pur[2] = {1.0, 1.0}, psb[2] = {0.5, 0.75},
             pss[2] = {2.0, 3.0}, pgs[2] = {4.0, 6.0}, pc[2] = {12.0, 22.0},
             pdir[3] = {0.0, 0.0, 1.0}, ptg[3] = {7.0, 8.0, 9.0};
void fillvport()
{
    kvtbvport &p = kvtb.vport;
    p.nameword = -1;
    p.flags = 2;
    SETTEXT(p.name, "*ACTIVE");
    std::memcpy(p.lowerleft, pll, sizeof pll);
    std::memcpy(p.upperright, pur, sizeof pur);
    std::memcpy(p.snapbase, psb, sizeof psb);
    std::memcpy(p.snapspacing, pss, sizeof pss);
    std::memcpy(p.gridspacing, pgs, sizeof pgs);
    std::memcpy(p.center, pc, sizeof pc);
    std::memcpy(p.direction, pdir, sizeof pdir);
    std::memcpy(p.target, ptg, sizeof ptg);
    p.twist = 0.1;
    p.height = 9.5;
    p.viewmode = 1;
    p.circlezoom = 100;
    p.fastzoom = 2;
    p.ucsicon = 3;
    p.aspect = 1.25;
    p.backclip = -1.0;
    p.frontclip = 1.0;
    p.grid = 4;
    p.lens = 35.0;
    p.snapisopair = 5;
    p.snap = 6;
    p.snapangle = 0.2;
    p.snapstyle = 7;
}
Bytes expvport(int16_t v)
{
    size_t d = dshift(v);
    Exp e = head(v >= AC1009 ? 253 : 249, v, 2, "*ACTIVE");
    e.pts(33 + d, pll, 2);
    e.pts(49 + d, pur, 2);
    e.pts(65 + d, ptg, 3);
    e.pts(89 + d, pdir, 3);
    e.f64(113 + d, 0.1);
    e.f64(121 + d, 9.5);
    e.pts(129 + d, pc, 2);
    e.f64(145 + d, 1.25);
    e.f64(153 + d, 35.0);
    e.f64(161 + d, 1.0);
    e.f64(169 + d, -1.0);
    e.i16(177 + d, 1);
    e.i16(179 + d, 100);
    e.i16(181 + d, 2);
    e.i16(183 + d, 3);
    e.i16(185 + d, 6);
    e.i16(187 + d, 4);
    e.i16(189 + d, 7);
    e.i16(191 + d, 5);
    e.f64(193 + d, 0.2);
    e.pts(201 + d, psb, 2);
    e.pts(217 + d, pss, 2);
    e.pts(233 + d, pgs, 2);
    if (v >= AC1009)
        e.seal(0x83FF);
    return e.b;
}

void fillappid()
{
    kvtb.appid.nameword = -1;
    kvtb.appid.flags = 0x0140; // only the low byte is written
    SETTEXT(kvtb.appid.name, "MYAPP");
}
Bytes expappid(int16_t v)
{
    Exp e = head(37, v, 0x40, "MYAPP");
    e.seal(0xDDC1);
    return e.b;
}

void filldimstyle()
{
    kvtbdimstyle &s = kvtb.dimstyle;
    s.nameword = -1;
    s.flags = 0x10;
    SETTEXT(s.name, "ARCH");
    // doubles 1..15 in record order, bytes 1..14 in record order
    s.dimscale = 1; s.dimasz = 2; s.dimexo = 3; s.dimdli = 4; s.dimexe = 5;
    s.dimrnd = 6; s.dimdle = 7; s.dimtp = 8; s.dimtm = 9; s.dimtxt = 10;
    s.dimcen = 11; s.dimtsz = 12; s.dimaltf = 13; s.dimlfac = 14; s.dimtvp = 15;
    s.dimtol = 1; s.dimlim = 2; s.dimtih = 3; s.dimtoh = 4; s.dimse1 = 5;
    s.dimse2 = 6; s.dimtad = 7; s.dimzin = 8; s.dimalt = 9; s.dimaltd = 10;
    s.dimtofl = 11; s.dimsah = 12; s.dimtix = 13; s.dimsoxd = 14;
    SETTEXT(s.dimpost, "<> mm");
    SETTEXT(s.dimapost, "[] in");
    SETTEXT(s.dimblk, "DOT");
    SETTEXT(s.dimblk1, "ARROW1");
    SETTEXT(s.dimblk2, "ARROW2");
    s.dimclrd = 1; s.dimclre = 2; s.dimclrt = -3;
    s.dimtfac = 0.75;
    s.dimgap = 0.09;
}
Bytes expdimstyle(int16_t v)
{
    Exp e = head(324, v, 0x10, "ARCH");
    for (int i = 0; i < 15; ++i)
        e.f64(35 + 8 * i, i + 1.0);
    for (int i = 0; i < 14; ++i)
        e.u8(155 + i, static_cast<uint8_t>(i + 1));
    e.txt(169, "<> mm", 16);
    e.txt(185, "[] in", 16);
    e.txt(201, "DOT", 33);
    e.txt(234, "ARROW1", 33);
    e.txt(267, "ARROW2", 33);
    e.i16(300, 1);
    e.i16(302, 2);
    e.i16(304, -3);
    e.f64(306, 0.75);
    e.f64(314, 0.09);
    e.seal(0x33F8);
    return e.b;
}

const Kind kinds[] = {
    {"BLOCK", fillblock, startblockheaderwrite, writeblockheader, expblock, 0,
     &kvct.blockheadercount, &blockheaderstart, 1, {38, 38, 37, 37, 45}, AC1002},
    {"LAYER", filllayer, startlayerwrite, writelayer, explayer, 0xC6AD,
     &kvct.layercount, &layerstart, 3, {38, 38, 37, 37, 41}, AC1002},
    {"STYLE", fillstyle, startshapewrite, writeshapefile, expstyle, 0x79D4,
     &kvct.shapefilecount, &shapefilestart, 5, {194, 194, 194, 194, 198}, AC1002},
    {"LTYPE", fillltype, startlinetypewrite, writelinetype, expltype, 0xF4D1,
     &kvct.linetypecount, &linetypestart, 7, {188, 188, 187, 187, 191}, AC1002},
    {"VIEW", fillview, startviewwrite, writeview, expview, 0xAAAD,
     &kvct.viewcount, &viewstart, 9, {92, 92, 91, 149, 153}, AC1002},
    {"UCS", fillucs, startucswrite, writeucs, expucs, 0xB4E0,
     &kvct.ucscount, &ucsstart, 11, {0, 0, 0, 105, 109}, AC1006},
    {"VPORT", fillvport, startvportwrite, writevport, expvport, 0x83FF,
     &kvct.vportcount, &vportstart, 13, {0, 0, 0, 249, 253}, AC1006},
    {"APPID", fillappid, startregappwrite, writeregapp, expappid, 0xDDC1,
     &kvct.regappcount, &regappstart, 15, {0, 0, 0, 0, 37}, AC1009},
    {"DIMSTYLE", filldimstyle, startdimstylewrite, writedimstyle, expdimstyle, 0x33F8,
     &kvct.dimstylecount, &dimstylestart, 17, {0, 0, 0, 0, 324}, AC1009},
};

struct Case {
    int16_t version;
    const Kind *kind;
};

std::vector<Case> allcases()
{
    std::vector<Case> r;
    for (int16_t v : {AC1002, AC1004, AC1006, AC1009})
        for (const Kind &k : kinds)
            if (v >= k.firstversion)
                r.push_back({v, &k});
    return r;
}

std::string casename(const ::testing::TestParamInfo<Case> &info)
{
    static const char *vt[] = {"AC1002", "AC1003", "AC1004", "AC1006", "AC1009"};
    return std::string(info.param.kind->name) + "_" + vt[info.param.version];
}

class TableRecord : public TableWriter, public ::testing::WithParamInterface<Case> {};

// Each kind in each version: the record bytes, its size, the seal, the count,
// and the start offset after the sentinels.
TEST_P(TableRecord, RecordBytesSealCountAndStart)
{
    const Case c = GetParam();
    const Kind &k = *c.kind;
    setoutputversion(4); // the AC1009-only sizes are set once per file
    setoutputversion(c.version);
    std::fwrite("0123456789", 1, 10, outfile); // something before the table
    *k.count = 99;
    k.start();
    long first = pos();
    EXPECT_EQ(*k.count, 0);
    EXPECT_EQ(*k.startaddr, first);
    if (c.version >= AC1009) {
        EXPECT_EQ(first, 10 + 32);
        EXPECT_EQ(at(10, 16), Bytes(sentinels[k.row], sentinels[k.row] + 16));
        EXPECT_EQ(at(26, 16), Bytes(sentinels[k.row + 1], sentinels[k.row + 1] + 16));
    } else {
        EXPECT_EQ(first, 10);
    }

    k.fill();
    k.write();
    k.write();
    EXPECT_EQ(*k.count, 2);
    size_t size = static_cast<size_t>(k.sizes[c.version]);
    ASSERT_EQ(pos(), first + 2 * static_cast<long>(size));
    Bytes expected = k.expect(c.version);
    ASSERT_EQ(expected.size(), size);
    Bytes rec = at(first, size);
    EXPECT_EQ(rec, expected);
    EXPECT_EQ(at(first + static_cast<long>(size), size), expected);

    // The seal, checked on the written bytes: CRC of all but the last two
    // bytes XOR the kind's mask, low byte first; nothing before AC1009.
    if (c.version >= AC1009 && k.mask != 0) {
        uint16_t crc = arc(rec.data(), size - 2) ^ k.mask;
        EXPECT_EQ(rec[size - 2], crc & 0xFF);
        EXPECT_EQ(rec[size - 1], crc >> 8);
    } else {
        EXPECT_EQ(rec[size - 2], expected[size - 2]);
        EXPECT_EQ(rec[size - 1], expected[size - 1]);
    }
}

INSTANTIATE_TEST_SUITE_P(KindsByVersion, TableRecord, ::testing::ValuesIn(allcases()), casename);

// The example layer record, spelled out byte by byte.
TEST_F(TableWriter, LayerZeroAc1009Literal)
{
    setoutputversion(AC1009);
    startlayerwrite();
    long first = pos();
    kvtb.layer = {};
    kvtb.layer.nameword = -1;
    kvtb.layer.color = 7;
    SETTEXT(kvtb.layer.name, "0");
    writelayer();
    Bytes want(41, 0);
    want[1] = '0';
    want[33] = 0xFF;
    want[34] = 0xFF;
    want[35] = 7;
    uint16_t crc = arc(want.data(), 39) ^ 0xC6AD;
    want[39] = crc & 0xFF;
    want[40] = crc >> 8;
    EXPECT_EQ(at(first, 41), want);

    // The same entry in AC1004 and AC1002: 37 bytes, then one zero byte.
    for (int16_t v : {AC1004, AC1002}) {
        setoutputversion(v);
        long p = pos();
        writelayer();
        Bytes old(v == AC1002 ? 38 : 37, 0);
        old[1] = '0';
        old[33] = 7;
        EXPECT_EQ(at(p, old.size()), old) << v;
        EXPECT_EQ(pos(), p + static_cast<long>(old.size()));
    }
}

// In AC1009 every start routine, called in file order with no entries, writes
// its two sentinel rows back to back; each start is 32 bytes after the one
// before, and no routine writes anything in older versions.
TEST_F(TableWriter, SentinelsOfEveryStartInFileOrder)
{
    void (*starts[])() = {startblockheaderwrite, startlayerwrite, startshapewrite,
                          startlinetypewrite, startviewwrite, startucswrite,
                          startvportwrite, startregappwrite, startdimstylewrite,
                          startvportenthdrwrite};
    int32_t *addrs[] = {&blockheaderstart, &layerstart, &shapefilestart, &linetypestart,
                        &viewstart, &ucsstart, &vportstart, &regappstart,
                        &dimstylestart, &vportenthdrstart};
    setoutputversion(AC1009);
    for (void (*s)() : starts)
        s();
    ASSERT_EQ(pos(), 20 * 16);
    Bytes all = at(0, 320);
    for (int row = 1; row <= 20; ++row)
        EXPECT_EQ(0, std::memcmp(all.data() + 16 * (row - 1), sentinels[row], 16)) << row;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(*addrs[i], 32 * (i + 1)) << i;

    for (int16_t v : {AC1002, AC1004, AC1006}) {
        setoutputversion(v);
        long p = pos();
        for (void (*s)() : starts)
            s();
        EXPECT_EQ(pos(), p) << v;
    }
}

// Before AC1009 the APPID, DIMSTYLE and VX routines do nothing at all: no
// bytes, counts and start offsets untouched.
TEST_F(TableWriter, Ac1009OnlyTablesUntouchedBefore)
{
    setoutputversion(AC1009);
    setoutputversion(AC1006);
    regappstart = 111;
    dimstylestart = 222;
    vportenthdrstart = 333;
    kvct.regappcount = 5;
    kvct.dimstylecount = 6;
    kvct.vportenthdrcount = 7;
    fillappid();
    startregappwrite();
    writeregapp();
    filldimstyle();
    startdimstylewrite();
    writedimstyle();
    startvportenthdrwrite();
    writevportenthdr(0);
    writevportenthdr(1);
    EXPECT_EQ(pos(), 0);
    EXPECT_EQ(regappstart, 111);
    EXPECT_EQ(dimstylestart, 222);
    EXPECT_EQ(vportenthdrstart, 333);
    EXPECT_EQ(kvct.regappcount, 5);
    EXPECT_EQ(kvct.dimstylecount, 6);
    EXPECT_EQ(kvct.vportenthdrcount, 7);
}

// Name fields: a name of exactly 32 characters has no terminator, a longer
// one is cut to 32, and a kvtb text without any terminator is not read past.
TEST_F(TableWriter, NameFieldWidth)
{
    setoutputversion(AC1009);
    startlayerwrite();
    const std::string n32(32, 'N');
    const struct {
        std::string name;
    } cases[] = {{n32}, {n32 + "TAIL"}, {std::string(255, 'Q')}};
    for (const auto &c : cases) {
        kvtb.layer.nameword = -1;
        SETTEXT(kvtb.layer.name, c.name);
        long p = pos();
        writelayer();
        Bytes r = at(p, 41);
        EXPECT_EQ(std::string(r.begin() + 1, r.begin() + 33), c.name.substr(0, 32));
        EXPECT_EQ(r[33], 0xFF); // the name word follows directly
    }
    // No terminator anywhere in the field.
    std::memset(kvtb.layer.name, 'Z', sizeof kvtb.layer.name);
    long p = pos();
    writelayer();
    Bytes r = at(p, 41);
    EXPECT_EQ(std::string(r.begin() + 1, r.begin() + 33), std::string(32, 'Z'));

    // AC1002: the last byte of the 38-byte layer and block records stays
    // zero whatever the length of the name.
    setoutputversion(AC1002);
    SETTEXT(kvtb.layer.name, std::string(255, 'L'));
    p = pos();
    writelayer();
    EXPECT_EQ(at(p, 38)[37], 0);
    SETTEXT(kvtb.block.name, std::string(255, 'K'));
    p = pos();
    writeblockheader();
    Bytes b = at(p, 38);
    EXPECT_EQ(std::string(b.begin() + 1, b.begin() + 33), std::string(32, 'K'));
    EXPECT_EQ(Bytes(b.begin() + 33, b.end()), Bytes(5, 0));
}

// The fixed-width text fields of the style, linetype and dimension style
// records are cut to their width; the byte behind each field is its
// neighbour's, not the text's.
TEST_F(TableWriter, TextFieldsCutToWidth)
{
    setoutputversion(AC1009);
    fillstyle();
    std::memset(kvtb.style.fontfile, 'F', sizeof kvtb.style.fontfile);
    std::memset(kvtb.style.bigfont, 'B', sizeof kvtb.style.bigfont);
    startshapewrite();
    long p = pos();
    writeshapefile();
    Bytes s = at(p, 198);
    EXPECT_EQ(std::string(s.begin() + 68, s.begin() + 132), std::string(64, 'F'));
    EXPECT_EQ(std::string(s.begin() + 132, s.begin() + 196), std::string(64, 'B'));

    fillltype();
    std::memset(kvtb.ltype.description, 'D', sizeof kvtb.ltype.description);
    startlinetypewrite();
    p = pos();
    writelinetype();
    Bytes l = at(p, 191);
    EXPECT_EQ(std::string(l.begin() + 35, l.begin() + 83), std::string(48, 'D'));
    EXPECT_EQ(l[83], 'A'); // alignment right behind

    filldimstyle();
    std::memset(kvtb.dimstyle.dimpost, 'p', sizeof kvtb.dimstyle.dimpost);
    std::memset(kvtb.dimstyle.dimapost, 'a', sizeof kvtb.dimstyle.dimapost);
    std::memset(kvtb.dimstyle.dimblk, 'x', sizeof kvtb.dimstyle.dimblk);
    std::memset(kvtb.dimstyle.dimblk1, 'y', sizeof kvtb.dimstyle.dimblk1);
    std::memset(kvtb.dimstyle.dimblk2, 'z', sizeof kvtb.dimstyle.dimblk2);
    startdimstylewrite();
    p = pos();
    writedimstyle();
    Bytes d = at(p, 324);
    EXPECT_EQ(std::string(d.begin() + 169, d.begin() + 185), std::string(16, 'p'));
    EXPECT_EQ(std::string(d.begin() + 185, d.begin() + 201), std::string(16, 'a'));
    EXPECT_EQ(std::string(d.begin() + 201, d.begin() + 234), std::string(33, 'x'));
    EXPECT_EQ(std::string(d.begin() + 234, d.begin() + 267), std::string(33, 'y'));
    EXPECT_EQ(std::string(d.begin() + 267, d.begin() + 300), std::string(33, 'z'));
    EXPECT_EQ(d[300], 1); // dimclrd
}

// Dash counts: the first `dashcount` lengths, the rest of the 12 zero; more
// than 12 are cut to 12 (count byte included); a negative count writes none.
TEST_F(TableWriter, LinetypeDashCounts)
{
    const struct {
        int16_t dashcount;
        int written;
    } cases[] = {{0, 0}, {2, 2}, {12, 12}, {13, 12}, {300, 12}, {-1, 0}};
    for (int16_t v : {AC1004, AC1009}) {
        setoutputversion(v);
        startlinetypewrite();
        size_t d = dshift(v);
        for (const auto &c : cases) {
            fillltype();
            for (int i = 0; i < 12; ++i)
                kvtb.ltype.dashes[i] = i + 0.5;
            kvtb.ltype.dashcount = c.dashcount;
            long p = pos();
            writelinetype();
            size_t size = v >= AC1009 ? 191 : 187;
            ASSERT_EQ(pos(), p + static_cast<long>(size));
            Bytes r = at(p, size);
            EXPECT_EQ(r[82 + d], c.written) << c.dashcount;
            for (int i = 0; i < 12; ++i) {
                double x;
                std::memcpy(&x, r.data() + 91 + d + 8 * i, 8);
                EXPECT_EQ(x, i < c.written ? i + 0.5 : 0.0) << c.dashcount << " " << i;
            }
            if (v >= AC1009) {
                EXPECT_EQ(r[189] | (r[190] << 8), arc(r.data(), 189) ^ 0xF4D1);
            }
        }
    }
}

// The VX records: record 0 with address -1 and status 0, then the recorded
// VIEWPORT addresses in order with each record's status.
class VxRecords : public TableWriter {
protected:
    void setvx(int16_t flags, int16_t stack, int16_t word, const std::string &name)
    {
        kven.vx.vxflags = flags;
        kven.vx.vxstack = stack;
        kven.vx.vxword = word;
        SETTEXT(kven.vx.vxname, name);
    }
    static Bytes expect(int16_t flags, const std::string &name, int16_t word, int32_t addr, int16_t stack)
    {
        Exp e(43);
        e.u8(0, static_cast<uint8_t>(flags));
        e.txt(1, name, 32);
        e.i16(33, word);
        e.i32(35, addr);
        e.i16(39, stack);
        e.seal(0xC2FC);
        return e.b;
    }
    Bytes record(int16_t index)
    {
        long p = pos();
        writevportenthdr(index);
        EXPECT_EQ(pos(), p + 43);
        return at(p, 43);
    }
};

TEST_F(VxRecords, RecordZeroThenAddresses)
{
    setoutputversion(AC1009);
    vportentaddr = {0x1000, 0x2345, 0x30000};
    vportentcount = 3;
    kvct.vportenthdrcount = 9;
    startvportenthdrwrite();
    EXPECT_EQ(kvct.vportenthdrcount, 0);
    EXPECT_EQ(vportenthdrstart, 32);
    EXPECT_EQ(at(0, 16), Bytes(sentinels[19], sentinels[19] + 16));
    EXPECT_EQ(at(16, 16), Bytes(sentinels[20], sentinels[20] + 16));

    setvx(0x0105, 77, 9, "ZERO"); // status ignored in record 0
    EXPECT_EQ(record(0), expect(0x05, "ZERO", 9, -1, 0));
    setvx(1, 1, -1, "");
    EXPECT_EQ(record(1), expect(1, "", -1, 0x1000, 1));
    setvx(1, -2, -1, "");
    EXPECT_EQ(record(2), expect(1, "", -1, 0x2345, -2));
    setvx(1, 3, -1, "");
    EXPECT_EQ(record(3), expect(1, "", -1, 0x30000, 3));
    EXPECT_EQ(kvct.vportenthdrcount, 4);

    // Past the recorded addresses: no address, and nothing read past the list.
    EXPECT_EQ(record(4), expect(1, "", -1, -1, 3));

    // Index 0 rewinds the read position.
    setvx(0, 0, 0, "");
    record(0);
    setvx(1, 5, -1, "");
    EXPECT_EQ(record(1), expect(1, "", -1, 0x1000, 5));
}

// Index 0 rewinds in every version, even where nothing is written.
TEST_F(VxRecords, RewindAlsoBeforeAc1009)
{
    setoutputversion(AC1009);
    vportentaddr = {100, 200};
    vportentcount = 2;
    record(0);
    record(1);
    setoutputversion(AC1006);
    long p = pos();
    writevportenthdr(0);
    EXPECT_EQ(pos(), p);
    setoutputversion(AC1009);
    setvx(1, 0, -1, "");
    EXPECT_EQ(record(1), expect(1, "", -1, 100, 0));
}

// A file without VIEWPORT entities: the list may still hold the previous
// file's addresses (count 0); none of them is used.
TEST_F(VxRecords, StaleAddressesOfEarlierFileUnused)
{
    setoutputversion(AC1009);
    vportentaddr = {500, 600};
    vportentcount = 0;
    record(0);
    setvx(1, 2, -1, "");
    EXPECT_EQ(record(1), expect(1, "", -1, -1, 2));
}

// The VX name is written in 32 bytes, whatever its storage holds.
TEST_F(VxRecords, NameCutTo32)
{
    setoutputversion(AC1009);
    std::memset(kven.vx.vxname, 'V', sizeof kven.vx.vxname);
    kven.vx.vxflags = 1;
    kven.vx.vxword = -1;
    Bytes r = record(0);
    EXPECT_EQ(std::string(r.begin() + 1, r.begin() + 33), std::string(32, 'V'));
    EXPECT_EQ(r[33], 0xFF);
}

// A BLOCK start in AC1009 closes the entity section (row 1) and opens the
// BLOCK table (row 2); an AC1009 BLOCK record is not sealed here.
TEST_F(TableWriter, BlockRecordUnsealedWithPlaceholders)
{
    setoutputversion(AC1009);
    startblockheaderwrite();
    fillblock();
    long p = pos();
    writeblockheader();
    Bytes r = at(p, 45);
    EXPECT_EQ(Bytes(r.begin() + 35, r.begin() + 39), Bytes(4, 0));
    EXPECT_EQ(Bytes(r.begin() + 39, r.begin() + 43), Bytes(4, 0xFF));
    EXPECT_EQ(r[43], 0);
    EXPECT_EQ(r[44], 0);
}

} // namespace

namespace {

// Records and sentinels go through the writer's checked output: a device
// that refuses every byte marks the output as failed.
TEST(TableWriterOutput, WriteErrorIsNoticed)
{
    FILE *full = std::fopen("/dev/full", "wb");
    if (full == nullptr)
        GTEST_SKIP() << "no /dev/full";
    std::setvbuf(full, nullptr, _IONBF, 0);
    FILE *saved = outfile;
    outfile = full;
    setoutputversion(AC1009);
    for (void (*write)() : {writelayer, writeview, writedimstyle}) {
        outputfailed = false;
        write();
        EXPECT_TRUE(outputfailed);
    }
    outputfailed = false;
    startlayerwrite();
    EXPECT_TRUE(outputfailed);
    outputfailed = false;
    outfile = saved;
    std::fclose(full);
}

} // namespace
