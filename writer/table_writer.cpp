// Symbol table records: the table entry in hand and the start and write
// routines of every DWG table.
//
// Each table is one run of fixed-size records. A start routine frames the
// table (AC1009: the closing sentinel of the section before it and its own
// opening sentinel), remembers where its first record goes and resets its
// count; a write routine turns kvtb into one record in recbuf, seals it with
// the table's CRC mask in AC1009 and appends it to outfile.
#include <cstring>

#include "dwg_writer.h"

kvtbrec kvtb;

namespace {

constexpr int16_t ac1006 = 3;
constexpr int16_t ac1009 = 4;

// Width of the name field of every table record.
constexpr size_t namewidth = 32;

// Read position in vportentaddr for the VX records after record 0.
size_t vxreadpos = 0;

bool isac1009() { return kvct.outputversion >= ac1009; }

// Offset shift of the fields behind the name: AC1009 records carry the
// 2-byte name word at 33.
uint16_t namewordshift() { return isac1009() ? 2 : 0; }

// Opens a table: the sentinel rows close the section before and open this
// one (AC1009), then the start offset and the count.
void starttable(int closingrow, int32_t &start, int32_t &count)
{
    if (isac1009()) {
        writesentinel(closingrow);
        writesentinel(closingrow + 1);
    }
    start = outputposition();
    count = 0;
}

// Copies a text of kvtb (capacity bytes of storage) into a fixed-width field
// of the record at offset: the text with its terminator when it is shorter
// than the field, its first width characters otherwise. Never reads past the
// text's storage nor writes past the field; the field was zeroed before.
void puttextfield(uint16_t offset, const char *text, size_t capacity, size_t width)
{
    size_t n = strnlen(text, capacity);
    if (n > width)
        n = width;
    if (offset + width > recbufsize)
        return;
    std::memcpy(recbuf + offset, text, n);
}

// Clears the record and stores the flag byte, the name and, in AC1009, the
// name word at 33; recpos is left behind them.
void beginrecord(int16_t size, uint8_t flags, const char *name, size_t capacity, int16_t nameword)
{
    size_t n = size > 0 ? static_cast<size_t>(size) : 0;
    if (n > recbufsize)
        n = recbufsize;
    std::memset(recbuf, 0, n);
    recoverflow = false;
    recbuf[0] = flags;
    puttextfield(1, name, capacity, namewidth);
    recpos = 1 + namewidth;
    if (isac1009())
        putshort(nameword);
}

// Seals the record when the version asks for it, appends it to outfile and
// counts it.
void finishrecord(int16_t size, bool seal, uint16_t mask, int32_t &count)
{
    recoverflow = false;
    if (size <= 0)
        return;
    size_t n = static_cast<size_t>(size);
    if (n > recbufsize)
        n = recbufsize;
    if (seal && isac1009())
        sealrecord(recbuf, static_cast<int32_t>(n), mask);
    writebytes(recbuf, n);
    ++count;
}

} // namespace

// ---- BLOCK -----------------------------------------------------------------

void startblockheaderwrite()
{
    starttable(1, blockheaderstart, kvct.blockheadercount);
}

// The definition offset (and, in AC1009, the CRC) stay zero here: the block
// definition writer fills them in when it reaches the block.
void writeblockheader()
{
    const kvtbblock &b = kvtb.block;
    beginrecord(blockheadersize, b.flags, b.name, sizeof b.name, b.nameword);
    if (isac1009()) {
        putlong(0);
        putlong(-1);
    } else {
        putlong(0);
    }
    finishrecord(blockheadersize, false, blockheadermask, kvct.blockheadercount);
}

// ---- LAYER -----------------------------------------------------------------

void startlayerwrite()
{
    starttable(3, layerstart, kvct.layercount);
}

void writelayer()
{
    const kvtblayer &l = kvtb.layer;
    beginrecord(layersize, l.flags, l.name, sizeof l.name, l.nameword);
    putshort(l.color);
    putshort(l.ltype);
    finishrecord(layersize, true, layermask, kvct.layercount);
}

// ---- STYLE -----------------------------------------------------------------

void startshapewrite()
{
    starttable(5, shapefilestart, kvct.shapefilecount);
}

void writeshapefile()
{
    const kvtbstyle &s = kvtb.style;
    const uint16_t d = namewordshift();
    beginrecord(shapefilesize, s.flags, s.name, sizeof s.name, s.nameword);
    putdouble(s.fixedheight);
    putdouble(s.widthfactor);
    putdouble(s.oblique);
    putbyte(s.generation);
    putdouble(s.lastheight);
    puttextfield(66 + d, s.fontfile, sizeof s.fontfile, 64);
    puttextfield(130 + d, s.bigfont, sizeof s.bigfont, 64);
    finishrecord(shapefilesize, true, shapefilemask, kvct.shapefilecount);
}

// ---- LTYPE -----------------------------------------------------------------

void startlinetypewrite()
{
    starttable(7, linetypestart, kvct.linetypecount);
}

// The record has room for 12 dash lengths: a longer pattern keeps its first
// 12 and its count is cut to 12; a negative count writes none.
void writelinetype()
{
    const kvtbltype &t = kvtb.ltype;
    const uint16_t d = namewordshift();
    int16_t dashcount = t.dashcount;
    if (dashcount < 0)
        dashcount = 0;
    if (dashcount > kvtbmaxdashes)
        dashcount = kvtbmaxdashes;
    beginrecord(linetypesize, t.flags, t.name, sizeof t.name, t.nameword);
    puttextfield(33 + d, t.description, sizeof t.description, 48);
    recpos = static_cast<uint16_t>(81 + d);
    putbyte(t.alignment);
    putbyte(static_cast<uint8_t>(dashcount));
    putdouble(t.patternlength);
    for (int i = 0; i < dashcount; ++i)
        putdouble(t.dashes[i]);
    finishrecord(linetypesize, true, linetypemask, kvct.linetypecount);
}

// ---- VIEW ------------------------------------------------------------------

void startviewwrite()
{
    starttable(9, viewstart, kvct.viewcount);
}

// AC1002 to AC1004 views end after the direction; AC1006 adds the 3D view.
void writeview()
{
    const kvtbview &v = kvtb.view;
    beginrecord(viewsize, v.flags, v.name, sizeof v.name, v.nameword);
    putdouble(v.height);
    wr2real(v.center);
    putdouble(v.width);
    wr3real(v.direction);
    if (kvct.outputversion >= ac1006) {
        putshort(static_cast<int16_t>(v.viewextra));
        wr3real(v.target);
        putdouble(v.lens);
        putdouble(v.twist);
        putdouble(v.frontclip);
        putdouble(v.backclip);
        putshort(v.viewmode);
    }
    finishrecord(viewsize, true, viewmask, kvct.viewcount);
}

// ---- UCS -------------------------------------------------------------------

void startucswrite()
{
    starttable(11, ucsstart, kvct.ucscount);
}

void writeucs()
{
    const kvtbucs &u = kvtb.ucs;
    beginrecord(ucssize, u.flags, u.name, sizeof u.name, u.nameword);
    wr3real(u.origin);
    wr3real(u.xaxis);
    wr3real(u.yaxis);
    finishrecord(ucssize, true, ucsmask, kvct.ucscount);
}

// ---- VPORT -----------------------------------------------------------------

void startvportwrite()
{
    starttable(13, vportstart, kvct.vportcount);
}

void writevport()
{
    const kvtbvport &p = kvtb.vport;
    beginrecord(vportsize, p.flags, p.name, sizeof p.name, p.nameword);
    wr2real(p.lowerleft);
    wr2real(p.upperright);
    wr3real(p.target);
    wr3real(p.direction);
    putdouble(p.twist);
    putdouble(p.height);
    wr2real(p.center);
    putdouble(p.aspect);
    putdouble(p.lens);
    putdouble(p.frontclip);
    putdouble(p.backclip);
    putshort(p.viewmode);
    putshort(p.circlezoom);
    putshort(p.fastzoom);
    putshort(p.ucsicon);
    putshort(p.snap);
    putshort(p.grid);
    putshort(p.snapstyle);
    putshort(p.snapisopair);
    putdouble(p.snapangle);
    wr2real(p.snapbase);
    wr2real(p.snapspacing);
    wr2real(p.gridspacing);
    finishrecord(vportsize, true, vportmask, kvct.vportcount);
}

// ---- APPID (AC1009 only) ---------------------------------------------------

void startregappwrite()
{
    if (!isac1009())
        return;
    starttable(15, regappstart, kvct.regappcount);
}

void writeregapp()
{
    if (!isac1009())
        return;
    const kvtbappid &a = kvtb.appid;
    beginrecord(regappsize, static_cast<uint8_t>(a.flags), a.name, sizeof a.name, a.nameword);
    finishrecord(regappsize, true, regappmask, kvct.regappcount);
}

// ---- DIMSTYLE (AC1009 only) ------------------------------------------------

void startdimstylewrite()
{
    if (!isac1009())
        return;
    starttable(17, dimstylestart, kvct.dimstylecount);
}

void writedimstyle()
{
    if (!isac1009())
        return;
    const kvtbdimstyle &s = kvtb.dimstyle;
    beginrecord(dimstylesize, s.flags, s.name, sizeof s.name, s.nameword);
    const double reals[] = {s.dimscale, s.dimasz, s.dimexo, s.dimdli, s.dimexe,
                            s.dimrnd, s.dimdle, s.dimtp, s.dimtm, s.dimtxt,
                            s.dimcen, s.dimtsz, s.dimaltf, s.dimlfac, s.dimtvp};
    for (double x : reals)
        putdouble(x);
    const uint8_t bytes[] = {s.dimtol, s.dimlim, s.dimtih, s.dimtoh, s.dimse1,
                             s.dimse2, s.dimtad, s.dimzin, s.dimalt, s.dimaltd,
                             s.dimtofl, s.dimsah, s.dimtix, s.dimsoxd};
    for (uint8_t b : bytes)
        putbyte(b);
    puttextfield(169, s.dimpost, sizeof s.dimpost, 16);
    puttextfield(185, s.dimapost, sizeof s.dimapost, 16);
    puttextfield(201, s.dimblk, sizeof s.dimblk, 33);
    puttextfield(234, s.dimblk1, sizeof s.dimblk1, 33);
    puttextfield(267, s.dimblk2, sizeof s.dimblk2, 33);
    recpos = 300;
    putshort(s.dimclrd);
    putshort(s.dimclre);
    putshort(s.dimclrt);
    putdouble(s.dimtfac);
    putdouble(s.dimgap);
    finishrecord(dimstylesize, true, dimstylemask, kvct.dimstylecount);
}

// ---- VX: viewport entity headers (AC1009 only) -----------------------------

void startvportenthdrwrite()
{
    if (!isac1009())
        return;
    starttable(19, vportenthdrstart, kvct.vportenthdrcount);
}

// Record 0 stands for no entity (address -1, status 0); record k >= 1 takes
// the next address that the entity writer recorded for this file. A record
// asked for beyond the recorded addresses gets -1 as well.
void writevportenthdr(int16_t index)
{
    if (index == 0)
        vxreadpos = 0;
    if (!isac1009())
        return;
    const kvenvx &x = kven.vx;
    beginrecord(vportenthdrsize, static_cast<uint8_t>(x.vxflags), x.vxname, sizeof x.vxname, x.vxword);
    if (index == 0) {
        putlong(-1);
        putshort(0);
    } else {
        // The list still holds the previous file's addresses until this
        // file's first VIEWPORT is recorded (count 0 until then).
        size_t recorded = vportentcount > 0 ? vportentaddr.size() : 0;
        if (vxreadpos < recorded) {
            putlong(vportentaddr[vxreadpos]);
            ++vxreadpos;
        } else {
            putlong(-1);
        }
        putshort(x.vxstack);
    }
    finishrecord(vportenthdrsize, true, vportenthdrmask, kvct.vportenthdrcount);
}
