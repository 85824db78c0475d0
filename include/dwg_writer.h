// The DWG writer's interface: the shared records the converter fills, the
// writer's globals and constant tables, and the start, write and finish calls.
// All DWG numbers are little-endian; doubles are IEEE 754 binary64.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ==== output stream, record buffer, CRC, versions, file layout ====
// The writer's control record: the entry counts of the ten tables and the
// index of the DWG version being written (0 AC1002, 1 AC1003, 2 AC1004,
// 3 AC1006, 4 AC1009).
struct kvctrecord {
    int32_t blockheadercount;
    int32_t layercount;
    int32_t linetypecount;
    int32_t shapefilecount;
    int32_t viewcount;
    int32_t ucscount;
    int32_t vportcount;
    int32_t dimstylecount;
    int32_t regappcount;
    int32_t vportenthdrcount;
    int16_t outputversion;
};
extern kvctrecord kvct;

// The DWG being written (open from initializewrite to terminatewrite).
extern FILE *outfile;

// Record assembly buffer. A static array: it always exists, so setting up
// the writer cannot fail for want of memory.
constexpr size_t recbufsize = 16384;
extern unsigned char recbuf[recbufsize];
// Offset of the next free byte of recbuf; set by the record writers.
extern uint16_t recpos;
// Set by any put primitive whose bytes would not fit behind recpos; that
// append writes nothing. Record writers test it and clear it.
extern bool recoverflow;
// Set when a write, seek, read or close of the DWG failed. Reset by
// initializewrite; final once terminatewrite has returned (the stream's
// error state is folded in there). The pipeline reports -124 when it is set.
extern bool outputfailed;

// Straight to outfile.
void writezeros(int16_t n);            // n zero bytes; nothing for n <= 0
void writedouble(double x);            // 8 bytes, IEEE 754, little-endian
void writelong(int32_t v);             // 4 bytes, little-endian
void writeshort(int16_t v);            // 2 bytes, little-endian
void writebytes(const void *data, size_t n);
void writesentinel(int row);           // the 16 bytes of sentinels[row]
int32_t outputposition();              // current offset (ftell); also sets
                                       // outputfailed once a write has failed
void seekoutput(int32_t offset);       // seek from the start, checked

// Appended to recbuf at recpos (recpos advances by the bytes appended).
void putbyte(uint8_t v);
void putshort(int16_t v);
void putlong(int32_t v);
void putdouble(double x);
void wr2real(const double *p);         // x, y
void wr3real(const double *p);         // x, y, z
void putextrusion();                   // wr3real of kvenhd.extrusion
void putstring(const char *s);         // 16-bit length, characters
void putshortstring(const char *s);    // 8-bit length, characters (at most 255)
void putbytes(const void *data, size_t n);

// CRC-16 (reflected polynomial 0xA001, no final XOR) from the start value.
uint16_t crc16(uint16_t start, const unsigned char *data, int32_t count);
// Stores crc16(0, record, size - 2) XOR mask in the record's last two bytes.
void sealrecord(unsigned char *record, int32_t size, uint16_t mask);

// CRC masks of the sealed record kinds (AC1009).
constexpr uint16_t headermask = 0x6718;
constexpr uint16_t blockheadermask = 0x91C0;
constexpr uint16_t layermask = 0xC6AD;
constexpr uint16_t shapefilemask = 0x79D4;
constexpr uint16_t linetypemask = 0xF4D1;
constexpr uint16_t viewmask = 0xAAAD;
constexpr uint16_t ucsmask = 0xB4E0;
constexpr uint16_t vportmask = 0x83FF;
constexpr uint16_t regappmask = 0xDDC1;
constexpr uint16_t dimstylemask = 0x33F8;
constexpr uint16_t vportenthdrmask = 0xC2FC;
constexpr uint16_t locatormask = 0xA904;
// The same values as a table in the order above (header, BLOCK, LAYER,
// STYLE, LTYPE, VIEW, UCS, VPORT, APPID, DIMSTYLE, VX, locator).
extern const uint16_t crcmasks[12];
// Section sentinels of AC1009 files: row 2k begins a section, row 2k+1
// (its bytewise complement) ends it.
extern const unsigned char sentinels[28][16];

// Record sizes of the table entries for the output version.
extern int16_t blockheadersize, layersize, shapefilesize, linetypesize,
    viewsize, ucssize, vportsize, regappsize, dimstylesize, vportenthdrsize;
// Selects the output version (0..4): outputversion, kvhd.acadver and the
// record sizes (regapp, dimstyle and vportenthdr sizes only for 4).
void setoutputversion(int16_t index);

// File layout: section and table offsets, header block length and the
// entity writer's state that a new file resets.
extern int32_t entitiesstart, entitiesend, blocksstart, extrasstart;
extern int32_t blockheaderstart, layerstart, shapefilestart, linetypestart,
    viewstart, ucsstart, vportstart, regappstart, dimstylestart,
    vportenthdrstart;
extern uint16_t headerlength;
extern int16_t inblockdefs, vportentcount, ownerpending;

void initkv();
// Opens the DWG (written under the temporary name "<name>.$tmp", created new,
// and put in place by terminatewrite) with a 64 KiB stream buffer (any
// buffersize > 0). 1 when ready, 0 when the file cannot be created, the name
// is a directory or an existing DWG of that name may not be replaced.
int initializewrite(const char *name, int buffersize);
void startentitywrite();
// Finishes, closes and puts the DWG in place; sets outputfailed (and
// removes the temporary file, leaving any earlier DWG alone) on failure.
void terminatewrite();
// Closes the DWG without finishing it and removes the temporary file: a
// conversion that fails leaves any earlier DWG of that name as it was.
void abandonwrite();
// ==== end output stream, record buffer, CRC, versions, file layout ====

// ==== header record and header block ====
// The drawing header record: every drawing-wide setting of the DWG header
// block, reset to its defaults for each DXF file and then filled from the DXF
// HEADER section. Text fields hold zero-terminated strings of at most
// (size - 1) characters with zero bytes behind the terminator. Points are
// {x, y} or {x, y, z}. Dates are {day number, milliseconds within the day}.
constexpr std::size_t kvhdmenusize = 68;
constexpr std::size_t kvhdacadversize = 7;
constexpr std::size_t kvhdpostsize = 16;     // dimpost, dimapost
constexpr std::size_t kvhdnamesize = 32;     // dimblk, dimblk1, dimblk2, ucsname

struct kvhdrec {
    char menu[kvhdmenusize];
    char acadver[kvhdacadversize];           // set by setoutputversion only
    double angbase;
    int16_t angdir;
    int16_t attdia;
    int16_t attmode;
    int16_t attreq;
    int16_t aunits;
    int16_t auprec;
    int16_t axismode;
    double axisunit[2];
    double backz;
    double insbase[3];
    int16_t blipmode;
    int16_t cecolor;
    int16_t celtype;
    double chamfera;
    double chamferb;
    int16_t coords;
    int16_t slot52c;
    int16_t clayer;                          // number of the current layer
    int16_t slot18e;
    int16_t slot510;
    int16_t slot635;
    int16_t slot520;
    int16_t slot51e;
    int8_t dimalt;
    int8_t dimaltd;
    double dimaltf;
    char dimapost[kvhdpostsize];
    int8_t dimaso;
    double dimasz;
    char dimblk[kvhdnamesize];
    char dimblk1[kvhdnamesize];
    char dimblk2[kvhdnamesize];
    double dimcen;
    int16_t dimclrd;
    int16_t dimclre;
    int16_t dimclrt;
    double dimdle;
    double dimdli;
    double dimexe;
    double dimexo;
    double dimgap;
    double dimlfac;
    int8_t dimlim;
    char dimpost[kvhdpostsize];
    double dimrnd;
    int8_t dimsah;
    double dimscale;
    int8_t dimse1;
    int8_t dimse2;
    int8_t dimsho;
    int8_t dimsoxd;
    int8_t dimtad;
    double dimtfac;
    int8_t dimtih;
    int8_t dimtix;
    double dimtm;
    int8_t dimtofl;
    int8_t dimtoh;
    int8_t dimtol;
    double dimtp;
    double dimtsz;
    double dimtvp;
    double dimtxt;
    int8_t dimzin;
    int16_t dragmode;
    double elevation;
    int16_t handling;                        // not 0: entity records carry handles
    uint8_t handseed[8];                     // next handle, most significant byte first
    double extmin[3];
    double extmax[3];
    int16_t fastzoom;
    double filletrad;
    int16_t fillmode;
    int16_t flatland;
    double frontz;
    int16_t gridmode;
    double gridunit[2];
    double lenslength;
    int16_t limcheck;
    double limmin[2];
    double limmax[2];
    double ltscale;
    int16_t lunits;
    int16_t luprec;
    int16_t maxactvp;
    int16_t mirrtext;                        // 1: mirroring mirrors texts too; 0: they stay readable
    int16_t orthomode;
    int16_t osmode;
    int16_t pdmode;
    double pdsize;
    double pelevation;
    double pextmin[3];
    double pextmax[3];
    double pinsbase[3];
    int16_t plimcheck;
    double plimmin[2];
    double plimmax[2];
    int16_t plinegen;
    double plinewid;
    int16_t psltscale;
    int16_t pucsname;
    double pucsorg[3];
    double pucsxdir[3];
    double pucsydir[3];
    int16_t qtextmode;
    int16_t regenmode;
    int16_t shadedge;
    int16_t shadedif;
    double sketchinc;
    int16_t skpoly;
    double snapang;
    double snapbase[2];
    int16_t snapisopair;
    int16_t snapmode;
    int16_t snapstyle;
    double snapunit[2];
    int16_t splframe;
    int16_t splinesegs;
    int16_t splinetype;
    int16_t surftab1;
    int16_t surftab2;
    int16_t surftype;
    int16_t surfu;
    int16_t surfv;
    double target[3];
    int32_t tdcreate[2];
    int32_t tdindwg[2];
    int32_t tdupdate[2];
    int32_t tdusrtimer[2];
    double textsize;
    double thickness;
    int16_t tilemode;
    double tracewid;
    int16_t treedepth;
    int16_t ucsfollow;
    int16_t ucsicon;
    char ucsname[kvhdnamesize];
    double ucsorg[3];
    double ucsxdir[3];
    double ucsydir[3];
    int16_t unitmode;
    int16_t useri1;
    int16_t useri2;
    int16_t useri3;
    int16_t useri4;
    int16_t useri5;
    double userr1;
    double userr2;
    double userr3;
    double userr4;
    double userr5;
    int16_t usrtimer;
    double viewctr[2];
    double slot0d8;
    double viewheight;
    double viewtwist;
    int16_t visretain;
    double viewdir[3];
    int16_t worldview;
};
extern kvhdrec kvhd;

// Sets every field but acadver to its default (texts cleared, menu "acad").
void setHeaderDefaults();

// Length of the header block by output version 0..4.
constexpr uint16_t headerblocklengths[5] = {929, 981, 1007, 1310, 1727};

// Writes the header block of the output version from kvhd at the current
// position of outfile (offset 0) and sets headerlength to its end. The file
// header area and the table descriptors are provisional; terminatewrite
// rewrites them.
void writeheader();
// File bytes 6..19: six zero bytes and the 8-byte stamp of the output version.
void writeversionstamp();
// AC1006 slot at 0x512: the int16 33, then the int32 0.
void writeslot512();
void writeslot514();
// ==== end header record and header block ====

// ==== table entry record and table writers ====
// Length of every text field of the table entry record: the longest DXF value
// (255 characters) and its terminator. The record fields the texts go to are
// narrower; the writers cut them to their width.
constexpr std::size_t kvtbtextsize = 256;
// Room for dash lengths in a linetype record.
constexpr int kvtbmaxdashes = 12;

// The table entry in hand: one structure per table kind, all sharing storage.
// Fields are in the order of each kind's list; DXF group codes in brackets.
struct kvtbblock {                 // block header
    uint8_t flags;                 // from "blockflg.$ac"
    char name[kvtbtextsize];       // [2]
    int16_t nameword;              // always -1
};
struct kvtblayer {
    int16_t nameword;
    int16_t color;                 // [62]
    uint8_t flags;                 // [70]
    int16_t ltype;                 // linetype number [6]
    char name[kvtbtextsize];       // [2]
};
struct kvtbstyle {                 // text style or shape file
    char bigfont[kvtbtextsize];    // [4]
    int16_t nameword;
    uint8_t generation;            // [71]
    uint8_t flags;                 // [70]
    char name[kvtbtextsize];       // [2]
    char fontfile[kvtbtextsize];   // [3]
    double oblique;                // [50] radians
    double fixedheight;            // [40]
    double widthfactor;            // [41]
    double lastheight;             // [42]
};
struct kvtbltype {
    int16_t nameword;
    char name[kvtbtextsize];       // [2]
    char description[kvtbtextsize];// [3]
    double dashes[kvtbmaxdashes];  // [49] in order
    uint8_t alignment;             // [72]
    uint8_t flags;                 // [70]
    int16_t dashcount;             // [73]
    double patternlength;          // [40]
};
struct kvtbview {
    int16_t nameword;
    double backclip;               // [44]
    double center[2];              // [10/20]
    double direction[3];           // [11/21/31]
    uint8_t flags;                 // [70]
    int8_t viewextra;              // always 0
    double frontclip;              // [43]
    double height;                 // [40]
    double lens;                   // [42]
    char name[kvtbtextsize];       // [2]
    double target[3];              // [12/22/32]
    double twist;                  // [50] radians
    int16_t viewmode;              // [71]
    double width;                  // [41]
};
struct kvtbucs {
    int16_t nameword;
    uint8_t flags;                 // [70]
    char name[kvtbtextsize];       // [2]
    double origin[3];              // [10/20/30]
    double xaxis[3];               // [11/21/31]
    double yaxis[3];               // [12/22/32]
};
struct kvtbvport {
    int16_t nameword;
    uint8_t flags;                 // [70]
    char name[kvtbtextsize];       // [2]
    double lowerleft[2];           // [10/20]
    double upperright[2];          // [11/21]
    double snapbase[2];            // [13/23]
    double snapspacing[2];         // [14/24]
    double gridspacing[2];         // [15/25]
    double center[2];              // [12/22]
    double direction[3];           // [16/26/36]
    double target[3];              // [17/27/37]
    double twist;                  // [51] radians
    double height;                 // [40]
    int16_t viewmode;              // [71]
    int16_t circlezoom;            // [72]
    int16_t fastzoom;              // [73]
    int16_t ucsicon;               // [74]
    double aspect;                 // [41]
    double backclip;               // [44]
    double frontclip;              // [43]
    int16_t grid;                  // [76]
    double lens;                   // [42]
    int16_t snapisopair;           // [78]
    int16_t snap;                  // [75]
    double snapangle;              // [50] radians
    int16_t snapstyle;             // [77]
};
struct kvtbappid {                 // registered application
    int16_t nameword;
    int16_t flags;                 // [70], low byte written
    char name[kvtbtextsize];       // [2]
};
struct kvtbdimstyle {
    int16_t nameword;
    uint8_t flags;                 // [70]
    char name[kvtbtextsize];       // [2]
    uint8_t dimalt;                // [170]
    uint8_t dimaltd;               // [171]
    double dimaltf;                // [143]
    char dimapost[kvtbtextsize];   // [4]
    double dimasz;                 // [41]
    char dimblk[kvtbtextsize];     // [5]
    char dimblk1[kvtbtextsize];    // [6]
    char dimblk2[kvtbtextsize];    // [7]
    double dimcen;                 // [141]
    int16_t dimclrd;               // [176]
    int16_t dimclre;               // [177]
    int16_t dimclrt;               // [178]
    double dimdle;                 // [46]
    double dimdli;                 // [43]
    double dimexe;                 // [44]
    double dimexo;                 // [42]
    double dimgap;                 // [147]
    double dimlfac;                // [144]
    uint8_t dimlim;                // [72]
    char dimpost[kvtbtextsize];    // [3]
    double dimrnd;                 // [45]
    uint8_t dimsah;                // [173]
    double dimscale;               // [40]
    uint8_t dimse1;                // [75]
    uint8_t dimse2;                // [76]
    double dimtfac;                // [146]
    uint8_t dimtih;                // [73]
    double dimtm;                  // [48]
    uint8_t dimtoh;                // [74]
    uint8_t dimtofl;               // [172]
    uint8_t dimtol;                // [71]
    double dimtp;                  // [47]
    double dimtsz;                 // [142]
    double dimtxt;                 // [140]
    double dimtvp;                 // [145]
    uint8_t dimsoxd;               // [175]
    uint8_t dimtad;                // [77]
    uint8_t dimtix;                // [174]
    uint8_t dimzin;                // [78]
};
union kvtbrec {
    kvtbblock block;
    kvtblayer layer;
    kvtbstyle style;
    kvtbltype ltype;
    kvtbview view;
    kvtbucs ucs;
    kvtbvport vport;
    kvtbappid appid;
    kvtbdimstyle dimstyle;
};
extern kvtbrec kvtb;

// Start routines: in AC1009 files write the closing sentinel of the section
// before and the opening sentinel of this table, then record the table's start
// offset and reset its count. Call each before the table's first record, in
// file order: BLOCK, LAYER, STYLE, LTYPE, VIEW, UCS, VPORT, APPID, DIMSTYLE, VX.
// Write routines: one fixed-size record from kvtb, sealed in AC1009 (all but
// BLOCK), appended to outfile; the table's count grows by one.
void startblockheaderwrite();
void writeblockheader();
void startlayerwrite();
void writelayer();
void startshapewrite();
void writeshapefile();
void startlinetypewrite();
void writelinetype();
void startviewwrite();
void writeview();
void startucswrite();          // AC1006 and later
void writeucs();
void startvportwrite();        // AC1006 and later
void writevport();
void startregappwrite();       // AC1009 only; nothing at all before
void writeregapp();
void startdimstylewrite();     // AC1009 only; nothing at all before
void writedimstyle();
void startvportenthdrwrite();  // AC1009 only; nothing at all before
// Viewport entity header record `index` from the VX fields of kven: record 0
// carries address -1 and status 0; record k >= 1 the next recorded VIEWPORT
// entity address. Index 0 rewinds the address list in every version.
void writevportenthdr(int16_t index);
// ==== end table entry record and table writers ====

// ==== entity records and entity writer ====
#include <vector>

// Entity type numbers (type byte of an entity record).
constexpr uint8_t KVEN_LINE = 1;
constexpr uint8_t KVEN_POINT = 2;
constexpr uint8_t KVEN_CIRCLE = 3;
constexpr uint8_t KVEN_SHAPE = 4;
constexpr uint8_t KVEN_TEXT = 7;
constexpr uint8_t KVEN_ARC = 8;
constexpr uint8_t KVEN_TRACE = 9;
constexpr uint8_t KVEN_SOLID = 11;
constexpr uint8_t KVEN_BLOCK = 12;
constexpr uint8_t KVEN_ENDBLK = 13;
constexpr uint8_t KVEN_INSERT = 14;
constexpr uint8_t KVEN_ATTDEF = 15;
constexpr uint8_t KVEN_ATTRIB = 16;
constexpr uint8_t KVEN_SEQEND = 17;
constexpr uint8_t KVEN_POLYLINE = 19;
constexpr uint8_t KVEN_VERTEX = 20;
constexpr uint8_t KVEN_3DLINE = 21;
constexpr uint8_t KVEN_3DFACE = 22;
constexpr uint8_t KVEN_DIMENSION = 23;
constexpr uint8_t KVEN_VIEWPORT = 24;

// Special linetype numbers of kvenhd.ltype. By layer is omitted from the
// record; by block is written like an entry number (255 is its one byte
// before AC1009). Use the functions for the output version in hand.
constexpr int16_t KV_LTYPE_BYLAYER_OLD = 256;     // before AC1009
constexpr int16_t KV_LTYPE_BYBLOCK_OLD = 255;
constexpr int16_t KV_LTYPE_BYLAYER_AC1009 = 32767;
constexpr int16_t KV_LTYPE_BYBLOCK_AC1009 = 32766;
int16_t bylayerltype();   // by-layer value for kvct.outputversion
int16_t byblockltype();   // by-block value for kvct.outputversion

// Every text field holds up to 255 characters and its terminator; blockname
// 32 characters.
constexpr std::size_t kventextsize = 256;
constexpr std::size_t kvenblocknamesize = 33;

// Entity header: the fields common to every entity.
struct kvenhdrec {
    uint8_t enttype;         // type number (KVEN_...)
    int16_t ltype;           // linetype entry [6]; bylayerltype() = omitted
    double elevation;        // [38], and z of [30] for some types
    double thickness;        // [39]
    int16_t color;           // 0 by layer (omitted), -1 by block, else [62]
    int16_t paperspace;      // nonzero: paper space [67]
    double extrusion[3];     // [210/220/230]
    int16_t hasextrusion;    // nonzero once [210] was read
    int16_t hasxdata;        // nonzero: extended data is in the record
    uint8_t typeflag;        // nonzero: bit 7 of the type byte, no VX address
    int16_t layer;           // layer entry [8]
    uint8_t handle[8];       // big-endian, right-aligned
    int16_t handlelen;       // significant handle bytes, 0..8
};
extern kvenhdrec kvenhd;

// Text properties shared by TEXT, ATTDEF and ATTRIB.
struct kventextprops {
    double height;           // [40]
    double rotation;         // [50] radians
    double widthfactor;      // [41]
    double oblique;          // [51] radians
    uint8_t style;           // style entry [7]
    uint8_t generation;      // [71]
    uint8_t hjust;           // [72]
    uint8_t vjust;           // [73] TEXT, [74] ATTDEF/ATTRIB
    double alignpt[2];       // [11/21]
};
struct kvenline {            // LINE, 3DLINE
    double start[3];         // [10/20/30]
    double end[3];           // [11/21/31]
};
struct kvenpoint {
    double location[3];      // [10/20/30]
    double xangle;           // [50] radians
};
struct kvencircle {          // CIRCLE, ARC
    double center[3];        // [10/20/30]
    double radius;           // [40]
    double startangle;       // ARC [50] radians
    double endangle;         // ARC [51] radians
};
struct kvenshape {
    double inspt[3];         // [10/20/30]
    double size;             // [40]
    uint8_t shapestyle;      // style entry of the shape file
    uint8_t shapeno;         // shape number in that file
    double rotation;         // [50] radians
    double xscale;           // [41]
    double oblique;          // [51] radians
};
struct kventext {
    double inspt[3];         // [10/20/30]
    kventextprops props;
    char text[kventextsize]; // [1]
};
struct kvenattdef {
    double inspt[3];
    uint8_t attflags;        // [70]
    kventextprops props;
    char prompt[kventextsize];    // [3]
    char tag[kventextsize];       // [2]
    char defvalue[kventextsize];  // [1]
};
struct kvenattrib {
    double inspt[3];
    uint8_t attflags;        // [70]
    int16_t fieldlen;        // no group; 0
    kventextprops props;
    char tag[kventextsize];       // [2]
    char value[kventextsize];     // [1]
};
struct kvenblock {
    double basept[3];                    // [10/20/30]
    char blockname[kvenblocknamesize];   // [3]
    char xrefpath[kventextsize];         // [1]
};
struct kveninsert {
    int16_t attribsfollow;   // [66]
    int16_t blocknum;        // block entry [2]
    double inspt[3];         // [10/20/30]
    double xscale, yscale, zscale;       // [41, 42, 43]
    double rotation;         // [50] radians
    double rowspacing;       // [45]
    double colspacing;       // [44]
    int16_t rowcount;        // [71]
    int16_t colcount;        // [70]
};
struct kventrace {           // TRACE, SOLID, 3DFACE
    double corner1[3], corner2[3], corner3[3], corner4[3];
    int16_t invisedges;      // 3DFACE [70]
};
struct kvenpolyline {
    double startwidth;       // [40]
    double endwidth;         // [41]
    int16_t surftype;        // [75]
    int16_t mdensity;        // [73]
    int16_t ndensity;        // [74]
    int16_t mcount;          // [71]
    int16_t ncount;          // [72]
    int16_t polyflags;       // [70], low byte written
    int16_t verticesfollow;  // VERTEX records follow: flag 0x80
};
struct kvenvertex {
    double location[3];      // [10/20/30]
    double startwidth;       // [40]
    double endwidth;         // [41]
    int16_t hasstartwidth;
    int16_t hasendwidth;
    double bulge;            // [42]
    int16_t vertexflags;     // [70], low byte written
    double tangent;          // [50] radians
    int16_t facecount;       // 0, or position 1..4 of the last of [71..74]
    int16_t facevertex[4];   // [71, 72, 73, 74]
};
struct kvendimension {
    int16_t hasclonept;
    double clonept[3];       // [12/22/32]
    int16_t dimblock;        // block entry [2]
    uint8_t dimtype;         // [70]
    int16_t dimstyle;        // dimension style entry [3], -1 none
    double pt16[3];
    double pt13[3];
    double pt14[3];
    double pt15[3];
    double leaderlen;        // [40]
    double dimangle;         // [50] radians
    double textrot;          // [53] radians
    double extangle;         // [52] radians
    double textmidpt[2];     // [11/21]
    double defpt[3];         // [10/20/30]
    double hdir;             // [51] radians
    char dimtext[kventextsize];   // [1]
};
struct kvenviewport {
    int16_t vpstatus;        // [68], not written
    double center[3];        // [10/20/30]
    double width;            // [40]
    double height;           // [41]
    int16_t vpid;            // [69]
};
struct kvenvx {              // VX table entry fields (table pass only)
    int16_t vxflags;
    int16_t vxstack;
    int16_t vxword;
    char vxname[kvenblocknamesize];
};
// The type fields of the entity in hand; each type uses its own member.
union kvenrec {
    kvenline line;           // also 3DLINE
    kvenpoint point;
    kvencircle circle;
    kvencircle arc;
    kvenshape shape;
    kventext text;
    kvenattdef attdef;
    kvenattrib attrib;
    kvenblock block;
    kveninsert insert;
    kventrace trace;
    kventrace solid;
    kventrace face3d;
    kvenpolyline polyline;
    kvenvertex vertex;
    kvendimension dimension;
    kvenviewport viewport;
    kvenvx vx;
};
extern kvenrec kven;

// One extended-data item.
struct kvxdrec {
    int16_t code;            // 1000..1071
    uint8_t datalen;         // 1004: number of bytes
    union {
        char text[256];      // 1000
        int16_t int16;       // 1001, 1003, 1070
        uint8_t byte;        // 1002
        int32_t int32;       // 1071
        uint8_t handle[8];   // 1005, as kvenhd.handle
        double real;         // 1040, 1041, 1042
        double point[3];     // 1010..1013
        uint8_t raw[256];    // 1004
    } value;
};
extern kvxdrec kvxd;

// Entity writer state of the record in hand.
extern int16_t entflags, entopts, pspaceflag;
// Extended data of the record in hand: byte count and the recpos where the
// items begin (set by startextendeddatawrite).
extern int16_t xdatasize, xdatastart;
// File address of the last INSERT with attributes or POLYLINE (from
// blocksstart inside block definitions), written by the next SEQEND.
extern int32_t owneraddr;
// File addresses of the VIEWPORT records of the entity section, in the order
// written (AC1009). vportentcount (above) follows its size up to 32767 (it
// does not wrap); read vportentaddr.size() for the full count. The list is
// emptied when the first VIEWPORT after startentitywrite (vportentcount 0)
// is recorded.
extern std::vector<int32_t> vportentaddr;

// Writing one entity: writeentity1 starts the record in recbuf (or
// processXDATA does), writeentity2 appends the common and type fields and
// completes it, emitentity writes it to outfile. A record that did not fit in
// recbuf is not written: emitentity then returns 0 and sets entitydropped
// (1 when the record was written). entitiesdropped counts such records of the
// current file.
void writeentity1();
void writeentity2();
int16_t emitentity();
// Handles of the entity records of one file: resethandles forgets them
// (initializewrite); notehandle takes the 8 handle bytes of a record (most
// significant first) and is false for a handle already written, which the
// record then leaves off; raisehandseed sets kvhd.handseed above the largest
// handle written when it is not already (the finishing pass).
void resethandles();
bool notehandle(const uint8_t *handle);
void raisehandseed();
extern bool entitydropped;
extern int32_t entitiesdropped;

// Type encoders: append the type fields of kven for kvenhd.enttype; `bit` is
// the first option bit (1).
void wrline(int16_t bit);
void wrpoint(int16_t bit);
void wrcircle(int16_t bit);
void wrshape(int16_t bit);
void wrtext(int16_t bit);
void wrarc(int16_t bit);
void wrtrace(int16_t bit);
void wrsolid(int16_t bit);
void wrblock(int16_t bit);
void wrendblk(int16_t bit);
void wrinsert(int16_t bit);
void wrattdef(int16_t bit);
void wrattrib(int16_t bit);
void wrseqend(int16_t bit);
void wrpolyline(int16_t bit);
void wrvertex(int16_t bit);
void wr3dline(int16_t bit);
void wr3dface(int16_t bit);
void wrdimension(int16_t bit);
void wrviewport(int16_t bit);
void wrtexttail(int16_t bit, const kventextprops &props);
// ==== end entity records and entity writer ====

// ==== extended data and block definitions ====
// Extended data (AC1009 entity records): the items follow the record head from
// byte 11; startextendeddatawrite reserves the size word, writeextendeddata
// appends the item held in kvxd. Items that would not leave room in recbuf for
// the rest of the record are left out: writeextendeddata then returns 0
// (1 when the item was appended).
void startextendeddatawrite();
int16_t writeextendeddata();
// Fills kvxd datalen and value from a text of hexadecimal digit pairs (group
// 1004); an odd final digit is dropped, at most 255 bytes are taken.
void writeBinaryData(const char* hextext);
// Bytes kept free in recbuf behind the extended data for the common and type
// fields of the record and its CRC.
constexpr uint16_t xdatatailreserve = 2048;

// Block-definition section. startblockdefwrite opens it (AC1009: sentinel rows
// 21 and 22) and sets inblockdefs and blocksstart; initializeblockdef(n) notes
// the address of the definition about to start for BLOCK table entry n, and
// endblockdefwrite, at the end of the section, writes every noted address into
// its entry (with bit 30 set; in AC1009 the entry re-sealed) and returns to the
// end of the file. Outside the block-definition pass, or for n beyond the
// BLOCK table, initializeblockdef notes nothing; a later note for the same
// entry replaces the earlier one.
void startblockdefwrite();
void initializeblockdef(int32_t n);
void endblockdefwrite();
// ==== end extended data and block definitions ====
