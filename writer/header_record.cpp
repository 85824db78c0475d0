// The drawing header record and its defaults.
#include <cstring>

#include "dwg_writer.h"

// Holds the one header record that writeheader copies into the file, and the routine that brings
// it to a known state. That routine sets each field writeheader reads, so it has to run before a
// drawing's own values are stored, which it would overwrite. It must run again for a further
// drawing, or values of the one before carry over. The defaults are the same for all output
// versions; writeheader leaves out or converts what a version stores differently.
kvhdrec kvhd;

namespace {

// p must have room for two doubles, which point2 of the header block later reads in the same
// order.
void setpoint2(double* p, double x, double y)
{
    p[0] = x;
    p[1] = y;
}

void setpoint3(double* p, double x, double y, double z)
{
    p[0] = x;
    p[1] = y;
    p[2] = z;
}

} // namespace

void setHeaderDefaults()
{
    // The whole field is cleared first because writeheader copies 59 bytes of it whatever the
    // length of the name. Without this, the tail of a longer earlier name would follow "acad" and
    // its terminator into the file.
    std::memset(kvhd.menu, 0, sizeof kvhd.menu);
    std::strcpy(kvhd.menu, "acad");
    // acadver belongs to setoutputversion.
    kvhd.angbase = 0.0;
    kvhd.angdir = 0;
    kvhd.attdia = 0;
    kvhd.attmode = 1;
    kvhd.attreq = 1;
    kvhd.aunits = 0;
    kvhd.auprec = 0;
    kvhd.axismode = 0;
    setpoint2(kvhd.axisunit, 0.0, 0.0);
    kvhd.backz = 0.0;
    setpoint3(kvhd.insbase, 0.0, 0.0, 0.0);
    kvhd.blipmode = 1;
    kvhd.cecolor = 256;
    // The form used before AC1009; convertedceltype turns it into 32767 for AC1009.
    kvhd.celtype = 256;
    kvhd.chamfera = 0.0;
    kvhd.chamferb = 0.0;
    kvhd.coords = 0;
    kvhd.slot52c = 0;
    kvhd.clayer = 0;
    kvhd.slot18e = 0;
    kvhd.slot510 = 0;
    kvhd.slot635 = 0;
    kvhd.slot520 = 1;
    // This and slot520 reach the file only in AC1009.
    kvhd.slot51e = 5;
    kvhd.dimalt = 0;
    kvhd.dimaltd = 2;
    kvhd.dimaltf = 25.4;
    std::memset(kvhd.dimapost, 0, sizeof kvhd.dimapost);
    kvhd.dimaso = 1;
    kvhd.dimasz = 0.18;
    // Cleared in full, as writeheader copies 31 bytes of this name and 32 of each of the next two
    // without looking for their ends.
    std::memset(kvhd.dimblk, 0, sizeof kvhd.dimblk);
    std::memset(kvhd.dimblk1, 0, sizeof kvhd.dimblk1);
    std::memset(kvhd.dimblk2, 0, sizeof kvhd.dimblk2);
    kvhd.dimcen = 0.09;
    kvhd.dimclrd = 0;
    kvhd.dimclre = 0;
    kvhd.dimclrt = 0;
    kvhd.dimdle = 0.0;
    kvhd.dimdli = 0.38;
    kvhd.dimexe = 0.18;
    kvhd.dimexo = 0.0625;
    kvhd.dimgap = 0.09;
    kvhd.dimlfac = 1.0;
    kvhd.dimlim = 0;
    std::memset(kvhd.dimpost, 0, sizeof kvhd.dimpost);
    kvhd.dimrnd = 0.0;
    kvhd.dimsah = 0;
    kvhd.dimscale = 1.0;
    kvhd.dimse1 = 0;
    kvhd.dimse2 = 0;
    kvhd.dimsho = 1;
    kvhd.dimsoxd = 0;
    kvhd.dimtad = 0;
    kvhd.dimtfac = 1.0;
    kvhd.dimtih = 1;
    kvhd.dimtix = 0;
    kvhd.dimtm = 0.0;
    kvhd.dimtofl = 0;
    kvhd.dimtoh = 1;
    kvhd.dimtol = 0;
    kvhd.dimtp = 0.0;
    kvhd.dimtsz = 0.0;
    kvhd.dimtvp = 0.0;
    kvhd.dimtxt = 0.18;
    kvhd.dimzin = 0;
    kvhd.dragmode = 2;
    kvhd.elevation = 0.0;
    kvhd.handling = 0;
    // A starting value only. terminatewrite calls raisehandseed before the seed is written for the
    // last time.
    std::memset(kvhd.handseed, 0, sizeof kvhd.handseed);
    // The box starts inside out, with its minimum above its maximum, so it contains no point.
    // Taking the smaller and larger value with a first coordinate of 5 gives 5 for both ends.
    setpoint3(kvhd.extmin, 1e20, 1e20, 1e20);
    setpoint3(kvhd.extmax, -1e20, -1e20, -1e20);
    kvhd.fastzoom = 1;
    kvhd.filletrad = 0.0;
    kvhd.fillmode = 1;
    kvhd.flatland = 0;
    kvhd.frontz = 0.0;
    kvhd.gridmode = 0;
    setpoint2(kvhd.gridunit, 0.0, 0.0);
    kvhd.lenslength = 50.0;
    kvhd.limcheck = 0;
    setpoint2(kvhd.limmin, 0.0, 0.0);
    setpoint2(kvhd.limmax, 12.0, 9.0);
    kvhd.ltscale = 1.0;
    kvhd.lunits = 2;
    kvhd.luprec = 4;
    kvhd.maxactvp = 16;
    kvhd.mirrtext = 1;
    kvhd.orthomode = 0;
    kvhd.osmode = 0;
    kvhd.pdmode = 0;
    kvhd.pdsize = 0.0;
    kvhd.pelevation = 0.0;
    setpoint3(kvhd.pextmin, -1e20, -1e20, -1e20);
    setpoint3(kvhd.pextmax, -1e20, -1e20, -1e20);
    setpoint3(kvhd.pinsbase, 0.0, 0.0, 0.0);
    kvhd.plimcheck = 0;
    setpoint2(kvhd.plimmin, 0.0, 0.0);
    setpoint2(kvhd.plimmax, 12.0, 9.0);
    kvhd.plinegen = 0;
    kvhd.plinewid = 0.0;
    kvhd.psltscale = 0;
    // Goes out as FF FF, the two-byte form of -1.
    kvhd.pucsname = -1;
    setpoint3(kvhd.pucsorg, 0.0, 0.0, 0.0);
    setpoint3(kvhd.pucsxdir, 1.0, 0.0, 0.0);
    setpoint3(kvhd.pucsydir, 0.0, 1.0, 0.0);
    kvhd.qtextmode = 0;
    kvhd.regenmode = 1;
    kvhd.shadedge = 3;
    kvhd.shadedif = 70;
    kvhd.sketchinc = 0.1;
    kvhd.skpoly = 0;
    kvhd.snapang = 0.0;
    setpoint2(kvhd.snapbase, 0.0, 0.0);
    kvhd.snapisopair = 0;
    kvhd.snapmode = 0;
    kvhd.snapstyle = 0;
    setpoint2(kvhd.snapunit, 1.0, 1.0);
    kvhd.splframe = 0;
    kvhd.splinesegs = 8;
    kvhd.splinetype = 6;
    kvhd.surftab1 = 6;
    kvhd.surftab2 = 6;
    kvhd.surftype = 6;
    kvhd.surfu = 6;
    kvhd.surfv = 6;
    setpoint3(kvhd.target, 0.0, 0.0, 0.0);
    // Each of these four is a pair of 32-bit numbers, and writeheader writes element 0 before
    // element 1.
    kvhd.tdcreate[0] = kvhd.tdcreate[1] = 0;
    kvhd.tdindwg[0] = kvhd.tdindwg[1] = 0;
    kvhd.tdupdate[0] = kvhd.tdupdate[1] = 0;
    kvhd.tdusrtimer[0] = kvhd.tdusrtimer[1] = 0;
    kvhd.textsize = 0.2;
    kvhd.thickness = 0.0;
    kvhd.tilemode = 1;
    kvhd.tracewid = 0.05;
    kvhd.treedepth = 0;
    kvhd.ucsfollow = 0;
    kvhd.ucsicon = 1;
    std::memset(kvhd.ucsname, 0, sizeof kvhd.ucsname);
    setpoint3(kvhd.ucsorg, 0.0, 0.0, 0.0);
    setpoint3(kvhd.ucsxdir, 1.0, 0.0, 0.0);
    setpoint3(kvhd.ucsydir, 0.0, 1.0, 0.0);
    kvhd.unitmode = 0;
    kvhd.useri1 = 0;
    kvhd.useri2 = 0;
    kvhd.useri3 = 0;
    kvhd.useri4 = 0;
    kvhd.useri5 = 0;
    kvhd.userr1 = 0.0;
    kvhd.userr2 = 0.0;
    kvhd.userr3 = 0.0;
    kvhd.userr4 = 0.0;
    kvhd.userr5 = 0.0;
    kvhd.usrtimer = 1;
    // The view centre lies half of viewheight above zero: 9.158369 / 2 is about 4.579184, so the
    // lower edge of the view falls at y = 0. Change the two together to keep it there.
    setpoint2(kvhd.viewctr, 6.591288, 4.579184);
    kvhd.slot0d8 = 0.0;
    kvhd.viewheight = 9.158369;
    kvhd.viewtwist = 0.0;
    kvhd.visretain = 0;
    setpoint3(kvhd.viewdir, 0.0, 0.0, 1.0);
    kvhd.worldview = 1;
}
