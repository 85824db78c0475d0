// The DWG header block: the file header area, the drawing's header variables,
// fixed byte blocks and the provisional table descriptors, in the layout of
// the output version. The block is assembled in memory and written at once.
#include <bit>
#include <cstring>

#include "dwg_writer.h"

namespace {

// 0x6BF bytes, the exact length of the AC1009 block, which is the longest: its last field, the
// two-byte check value, starts at 0x6BD. A field's place in the block follows from the sizes of
// the fields before it. A field added to the AC1009 layout needs a higher limit here too, or the
// builder cuts off the end.
constexpr std::size_t maxheaderlength = 1727;

// Bytes 6..19 of the file after the version text: the version stamp.
constexpr unsigned char versionstamps[5][8] = {
    {0x00, 0x03, 0x00, 0x05, 0x00, 0x72, 0x00, 0x00},   // AC1002
    {0x01, 0x03, 0x00, 0x05, 0x00, 0x7A, 0x00, 0x00},   // AC1003
    {0x01, 0x03, 0x00, 0x05, 0x00, 0x81, 0x00, 0x00},   // AC1004
    {0x01, 0x03, 0x00, 0x05, 0x00, 0xA0, 0x00, 0x00},   // AC1006
    {0x01, 0x03, 0x00, 0x05, 0x00, 0xCD, 0x00, 0x00},   // AC1009
};

// The three fixed blocks land at 0x15C, 0x315 and 0x53F and are copied as they stand. The first
// two go into every version, the third into AC1009 alone.
constexpr unsigned char fixed15c[8] = {0x0D, 0xCB, 0x26, 0x32, 0x69, 0x96, 0xF6, 0x3F};
constexpr unsigned char fixed315[4] = {0x00, 0x00, 0x64, 0x00};
constexpr unsigned char fixed53f[8] = {0x00, 0x00, 0x1C, 0x00, 0x7E, 0xFD, 0x57, 0x42};

// The 3x3 unit matrices written at 0x251 before AC1006.
constexpr double oldmatrices[18] = {
    1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0,
    1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0,
};

// Little-endian appender over a fixed buffer; never writes past its end.
struct blockbuilder {
    unsigned char data[maxheaderlength];
    // Offset of the next byte and so the length of the block so far. It never passes the size of
    // data, so the unsigned subtraction in bytes and zeros cannot wrap round.
    std::size_t pos = 0;

    void bytes(const void* p, std::size_t n)
    {
        // What does not fit is dropped without a report. pos then stands at the end and later
        // appends add nothing.
        if (n > sizeof data - pos)
            n = sizeof data - pos;
        std::memcpy(data + pos, p, n);
        pos += n;
    }
    void byte(uint8_t v) { bytes(&v, 1); }
    void zeros(std::size_t n)
    {
        if (n > sizeof data - pos)
            n = sizeof data - pos;
        std::memset(data + pos, 0, n);
        pos += n;
    }
    // The shifts take the low byte first, so the result does not depend on the byte order of the
    // machine. real(1.0) passes 0x3FF0000000000000, which goes out as 00 00 00 00 00 00 F0 3F.
    void u64(uint64_t v)
    {
        unsigned char b[8];
        for (int i = 0; i < 8; ++i)
            b[i] = static_cast<unsigned char>(v >> (8 * i));
        bytes(b, 8);
    }
    void i16(int16_t v)
    {
        // Made unsigned first so that the shift brings in no sign bits: -1 becomes 0xFFFF and goes
        // out as FF FF.
        const auto u = static_cast<uint16_t>(v);
        const unsigned char b[2] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8)};
        bytes(b, 2);
    }
    void i32(int32_t v)
    {
        const auto u = static_cast<uint32_t>(v);
        const unsigned char b[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                                    static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
        bytes(b, 4);
    }
    void i8(int8_t v) { byte(static_cast<uint8_t>(v)); }
    void real(double x) { u64(std::bit_cast<uint64_t>(x)); }
    void point2(const double* p)
    {
        real(p[0]);
        real(p[1]);
    }
    void point3(const double* p)
    {
        real(p[0]);
        real(p[1]);
        real(p[2]);
    }
    // Ten bytes, in the same form as writedescriptor in file_layout.cpp, which later writes the
    // final values over these. The two must stay alike.
    void descriptor(int16_t size, int32_t count, int32_t start)
    {
        i16(size);
        i32(count);
        i32(start);
    }
};

// One buffer serves every call of writeheader. Bytes of an earlier header stay in it, but only
// those below pos are written out, and these have all been set anew.
blockbuilder block;

// celtype as each version stores "by layer": 256 before AC1009, 32767 in AC1009.
int16_t convertedceltype(int16_t version)
{
    // The record may hold either form: the default 256 goes out as 32767 in AC1009, and 32767 goes
    // out as 256 in the older versions. Other values pass unchanged.
    if (version >= 4)
        return kvhd.celtype == 256 ? int16_t{32767} : kvhd.celtype;
    return kvhd.celtype == 32767 ? int16_t{256} : kvhd.celtype;
}

// Clamps outputversion to 0..4, the rows of versionstamps, so that it can serve as an index: -1
// gives 0 and 7 gives 4.
int16_t versionindex()
{
    const int16_t v = kvct.outputversion;
    return v < 0 ? int16_t{0} : v > 4 ? int16_t{4} : v;
}

} // namespace

// Fills the block from offset 0 and writes it in one go. The version sections add up: the block
// ends at 929 bytes for AC1002, 981 for AC1003, 1007 for AC1004, 1310 for AC1006 and 1727 for
// AC1009. The output must stand at file offset 0, after initializewrite, which clears
// headerlength. The kvhd fields must be final by now, since of those put here only handseed is
// written again at the finish.
void writeheader()
{
    const int16_t v = versionindex();
    blockbuilder& b = block;
    b.pos = 0;

    // Only room is kept here. writedirectory fills it with 6 bytes of version text, 14 of stamp,
    // 24 of offsets and five descriptors of 10, together 94.
    b.zeros(94);                                  // file header and directory
    b.point3(kvhd.insbase);
    // Versions before AC1009 get a zero in this slot instead of no slot, so the offsets after it
    // are the same in all versions. psltscale and treedepth below work the same way.
    b.i16(v >= 4 ? kvhd.plinegen : int16_t{0});
    b.point3(kvhd.extmin);
    b.point3(kvhd.extmax);
    b.point2(kvhd.limmin);
    b.point2(kvhd.limmax);
    b.point2(kvhd.viewctr);
    b.real(kvhd.slot0d8);
    b.real(kvhd.viewheight);
    b.i16(kvhd.snapmode);
    b.point2(kvhd.snapunit);
    b.point2(kvhd.snapbase);
    b.real(kvhd.snapang);
    b.i16(kvhd.snapstyle);
    b.i16(kvhd.snapisopair);
    b.i16(kvhd.gridmode);
    b.point2(kvhd.gridunit);
    b.i16(kvhd.orthomode);
    b.i16(kvhd.regenmode);
    b.i16(kvhd.fillmode);
    b.i16(kvhd.qtextmode);
    b.i16(kvhd.dragmode);
    b.real(kvhd.ltscale);
    b.real(kvhd.textsize);
    b.real(kvhd.tracewid);
    b.i16(kvhd.clayer);
    b.byte(0x0F);                                 // 0x14C
    b.zeros(8);
    b.i16(v >= 4 ? kvhd.psltscale : int16_t{0});
    b.i16(v >= 4 ? kvhd.treedepth : int16_t{0});
    b.zeros(3);
    b.bytes(fixed15c, sizeof fixed15c);
    b.i16(kvhd.lunits);                           // 0x164
    b.i16(kvhd.luprec);
    b.i16(kvhd.axismode);
    b.point2(kvhd.axisunit);
    b.real(kvhd.sketchinc);
    b.real(kvhd.filletrad);
    b.i16(kvhd.aunits);
    b.i16(kvhd.auprec);
    b.i16(kvhd.slot18e);
    b.i16(kvhd.osmode);
    b.i16(kvhd.attmode);
    // The menu name is split: characters 0 to 13 go here with a zero after them, characters 14 to
    // 58 at 0x1FC. Both parts are copied by length, so kvhd.menu must hold at least 59 bytes, with
    // zeros after a short name.
    b.bytes(kvhd.menu, 14);                       // 0x194
    b.byte(0);
    b.real(kvhd.dimscale);                        // 0x1A3
    b.real(kvhd.dimasz);
    b.real(kvhd.dimexo);
    b.real(kvhd.dimdli);
    b.real(kvhd.dimexe);
    b.real(kvhd.dimtp);
    b.real(kvhd.dimtm);
    b.real(kvhd.dimtxt);
    b.real(kvhd.dimcen);
    b.real(kvhd.dimtsz);
    b.i8(kvhd.dimtol);                            // 0x1F3
    b.i8(kvhd.dimlim);
    b.i8(kvhd.dimtih);
    b.i8(kvhd.dimtoh);
    b.i8(kvhd.dimse1);
    b.i8(kvhd.dimse2);
    b.i8(kvhd.dimtad);
    b.i16(kvhd.limcheck);
    b.bytes(kvhd.menu + 14, 45);                  // 0x1FC
    b.real(kvhd.elevation);                       // 0x229
    b.real(kvhd.thickness);
    b.point3(kvhd.viewdir);
    // Takes 144 bytes in either case. 0.0 has no bit set, so from AC1006 on the area is all zero
    // bytes.
    for (int i = 0; i < 18; ++i)                  // 0x251
        b.real(v >= 3 ? 0.0 : oldmatrices[i]);
    b.zeros(2);
    b.i16(kvhd.blipmode);                         // 0x2E3
    b.i8(kvhd.dimzin);
    b.real(kvhd.dimrnd);
    b.real(kvhd.dimdle);
    // No terminator is added for a name of 31 characters, but the first byte of fixed315, which
    // comes next, is zero.
    b.bytes(kvhd.dimblk, 31);                     // 0x2F6
    b.bytes(fixed315, sizeof fixed315);
    b.i16(kvhd.coords);                           // 0x319
    b.i16(kvhd.cecolor);
    b.i16(convertedceltype(v));
    b.i32(kvhd.tdcreate[0]);                      // 0x31F
    b.i32(kvhd.tdcreate[1]);
    b.i32(kvhd.tdupdate[0]);
    b.i32(kvhd.tdupdate[1]);
    b.i32(kvhd.tdindwg[0]);
    b.i32(kvhd.tdindwg[1]);
    b.i32(kvhd.tdusrtimer[0]);
    b.i32(kvhd.tdusrtimer[1]);
    b.i16(kvhd.usrtimer);                         // 0x33F
    b.i16(kvhd.fastzoom);
    b.i16(kvhd.skpoly);
    b.zeros(14);
    b.real(kvhd.angbase);                         // 0x353
    b.i16(kvhd.angdir);
    b.i16(kvhd.pdmode);
    b.real(kvhd.pdsize);
    b.real(kvhd.plinewid);
    b.i16(kvhd.useri1);                           // 0x36F
    b.i16(kvhd.useri2);
    b.i16(kvhd.useri3);
    b.i16(kvhd.useri4);
    b.i16(kvhd.useri5);
    b.real(kvhd.userr1);
    b.real(kvhd.userr2);
    b.real(kvhd.userr3);
    b.real(kvhd.userr4);
    b.real(kvhd.userr5);

    if (v >= 1) {                                 // 0x3A1
        b.i8(kvhd.dimalt);
        b.i8(kvhd.dimaltd);
        b.i8(kvhd.dimaso);
        b.i8(kvhd.dimsho);
        b.bytes(kvhd.dimpost, 16);
        b.bytes(kvhd.dimapost, 16);
        b.real(kvhd.dimaltf);
        b.real(kvhd.dimlfac);
    }
    if (v >= 2) {                                 // 0x3D5
        b.i16(kvhd.splinesegs);
        b.i16(kvhd.splframe);
        b.i16(kvhd.attreq);
        b.i16(kvhd.attdia);
        b.real(kvhd.chamfera);
        b.real(kvhd.chamferb);
        b.i16(kvhd.mirrtext);                     // 0x3ED
    }
    if (v >= 3) {                                 // 0x3EF
        // Counts and offsets are provisional in this and the later descriptors. writedirectory
        // seeks to fixed positions, here 1007 (0x3EF), to write the final ones, so a change in the
        // size of anything before them must be matched there.
        b.descriptor(ucssize, kvct.ucscount, ucsstart);
        b.i16(0);
        b.point3(kvhd.ucsorg);
        b.point3(kvhd.ucsxdir);
        b.point3(kvhd.ucsydir);
        b.point3(kvhd.target);
        b.real(kvhd.lenslength);
        b.real(kvhd.viewtwist);
        b.real(kvhd.frontz);
        b.real(kvhd.backz);
        b.i16(kvhd.ucsfollow);                    // 0x47B
        b.i8(kvhd.dimtofl);
        b.bytes(kvhd.dimblk1, 32);
        b.byte(0);
        b.bytes(kvhd.dimblk2, 32);
        b.byte(0);
        b.i8(kvhd.dimsah);                        // 0x4C0
        b.i8(kvhd.dimtix);
        b.i8(kvhd.dimsoxd);
        b.real(kvhd.dimtvp);
        b.bytes(kvhd.ucsname, 32);
        b.byte(0);
        b.i16(kvhd.handling);                     // 0x4EC
        // Stands at 0x4EE, the 1262 where writedirectory writes the seed again after
        // raisehandseed.
        b.bytes(kvhd.handseed, 8);
        b.i16(kvhd.surfu);
        b.i16(kvhd.surfv);
        b.i16(kvhd.surftype);
        b.i16(kvhd.surftab1);
        b.i16(kvhd.surftab2);
        b.descriptor(vportsize, kvct.vportcount, vportstart);   // 0x500
        b.i16(kvhd.flatland);
        b.i16(kvhd.splinetype);
        b.i16(kvhd.ucsicon);
        b.i16(kvhd.slot510);
        // Both branches take ten bytes, which keeps worldview at 0x51C.
        if (v >= 4) {                             // 0x512
            b.descriptor(regappsize, kvct.regappcount, regappstart);
        } else {
            b.i16(33);                            // as writeslot512, writeslot514
            b.i32(0);
            b.i32(0);
        }
        b.i16(kvhd.worldview);
    }
    if (v >= 4) {                                 // 0x51E
        b.i16(kvhd.slot51e);
        b.i16(kvhd.slot520);
        b.descriptor(dimstylesize, kvct.dimstylecount, dimstylestart);
        b.i16(kvhd.slot52c);
        b.zeros(3);
        b.i16(kvhd.dimclrd);                      // 0x531
        b.i16(kvhd.dimclre);
        b.i16(kvhd.dimclrt);
        b.i16(kvhd.shadedge);
        b.i16(kvhd.shadedif);
        b.zeros(2);
        b.i16(kvhd.unitmode);
        b.bytes(fixed53f, sizeof fixed53f);       // 0x53F
        b.real(1.0);
        b.real(1.0);
        b.real(1.0);
        b.byte(0x6D);
        b.zeros(127);
        b.real(kvhd.dimtfac);                     // 0x5DF
        b.point3(kvhd.pucsorg);
        b.point3(kvhd.pucsxdir);
        b.point3(kvhd.pucsydir);
        b.i16(kvhd.pucsname);                     // 0x62F
        b.i16(kvhd.tilemode);
        b.i16(kvhd.plimcheck);
        b.i16(kvhd.slot635);
        b.point3(kvhd.pextmin);                   // 0x637
        b.point3(kvhd.pextmax);
        b.point2(kvhd.plimmin);
        b.point2(kvhd.plimmax);
        b.point3(kvhd.pinsbase);
        b.descriptor(vportenthdrsize, kvct.vportenthdrcount, vportenthdrstart);   // 0x69F
        b.i16(kvhd.maxactvp);
        b.real(kvhd.dimgap);
        b.real(kvhd.pelevation);
        b.i16(kvhd.visretain);
        b.zeros(2);                               // 0x6BD: check value, set at the finish
    }

    writebytes(b.data, b.pos);
    // The position equals the length only because the block starts at offset 0. For AC1009
    // sealheaderblock reads this many bytes back, and it seals nothing while the value is 0.
    headerlength = static_cast<uint16_t>(outputposition());
}

// Writes to the file and not to the block. writedirectory calls it right after the six bytes of
// acadver, so its 14 bytes end at 19 and entitiesstart follows at 20.
void writeversionstamp()
{
    writezeros(6);
    writebytes(versionstamps[versionindex()], 8);
}

// For AC1006 writedirectory calls this at 0x512, then writeslot514, then writes one more zero
// long: 2 + 4 + 4 bytes, the same ten that writeheader puts there.
void writeslot512()
{
    writeshort(33);
}

void writeslot514()
{
    writelong(0);
}
