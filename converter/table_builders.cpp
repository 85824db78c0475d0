// Table builders: the DWG symbol tables from the DXF TABLES section.
//
// A DWG table holds at position k the entry that every reference with number
// k means, so each builder writes one record per line of its name index, in
// index order. One pass over the DXF table registers the entry names and
// notes where the first entry of each name begins; the records are then
// read entry by entry from those positions (in table order when the index
// order follows it, so without seeking). Each entry starts from its kind's
// defaults; a name that only entities gave carries its own name and the
// defaults.
#include "converter.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

char codeText[groupTextSize];
char valueText[groupTextSize];

struct EntryState {
    int dashIndex = 0;      // LTYPE: element the next group 49 fills
    bool ltypeSet = false;  // LAYER: group 6 named a linetype entry
    bool shapeMark = false; // STYLE: group 70 with bit 0 (a shape-file entry)
};

// The text cut to the field, the rest of the field zeros.
void copyText(char* field, const char* value) {
    const size_t n = strnlen(value, kvtbtextsize - 1);
    std::memset(field, 0, kvtbtextsize);
    std::memcpy(field, value, n);
}

int16_t toInt16(const char* v) {
    return static_cast<int16_t>(static_cast<uint16_t>(std::strtol(v, nullptr, 10)));
}
uint8_t toByte(const char* v) { return static_cast<uint8_t>(std::strtol(v, nullptr, 10)); }
double toDouble(const char* v) { return std::strtod(v, nullptr); }
double toAngle(const char* v) { return std::strtod(v, nullptr) / radConv; }

// ---- per kind: defaults, group map, finishing ----

void layerDefaults() {
    kvtblayer& r = kvtb.layer;
    r.name[0] = '\0';
    r.color = 7;
    r.flags = 0;
    r.ltype = 0;
}
void layerStore(int16_t code, const char* v, EntryState& s) {
    kvtblayer& r = kvtb.layer;
    switch (code) {
    case 2: copyText(r.name, v); break;
    case 62: r.color = toInt16(v); break;
    case 70: r.flags = toByte(v); break;
    case 6:
        if (!isSpecialLinetype(v)) {
            matchLinetype(v, 2);
            s.ltypeSet = true;
        }
        break;
    default: break;
    }
}
void layerFinish(EntryState& s) {
    // A layer without a linetype of its own draws CONTINUOUS.
    if (!s.ltypeSet) matchLinetype("CONTINUOUS", 2);
}

void ltypeDefaults() {
    kvtbltype& r = kvtb.ltype;
    r.name[0] = '\0';
    r.description[0] = '\0';
    for (double& d : r.dashes) d = 0.0;
    r.alignment = 'A';
    r.flags = 0;
    r.dashcount = 0;
    r.patternlength = 0.0;
}
void ltypeStore(int16_t code, const char* v, EntryState& s) {
    kvtbltype& r = kvtb.ltype;
    switch (code) {
    case 2: copyText(r.name, v); break;
    case 3: copyText(r.description, v); break;
    case 49:
        if (s.dashIndex < kvtbmaxdashes) r.dashes[s.dashIndex] = toDouble(v);
        ++s.dashIndex;
        break;
    case 72: r.alignment = toByte(v); break;
    case 70: r.flags = toByte(v); break;
    case 73: r.dashcount = toInt16(v); break;
    case 40: r.patternlength = toDouble(v); break;
    default: break;
    }
}
void ltypeFinish(EntryState&) {
    // The record has room for 12 dash lengths: keep the first 12.
    int16_t& n = kvtb.ltype.dashcount;
    if (n > kvtbmaxdashes) n = kvtbmaxdashes;
    if (n < 0) n = 0;
}

void viewDefaults() {
    kvtbview& r = kvtb.view;
    r.name[0] = '\0';
    r.flags = 0;
    r.backclip = 0.0;
    r.center[0] = r.center[1] = 0.0;
    r.direction[0] = r.direction[1] = 0.0;
    r.direction[2] = 1.0;
    r.frontclip = 0.0;
    r.height = 1.0;
    r.width = 1.0;
    r.lens = 50.0;
    r.target[0] = r.target[1] = r.target[2] = 0.0;
    r.twist = 0.0;
    r.viewmode = 0;
}
void viewStore(int16_t code, const char* v, EntryState&) {
    kvtbview& r = kvtb.view;
    switch (code) {
    case 2: copyText(r.name, v); break;
    case 70: r.flags = toByte(v); break;
    case 40: r.height = toDouble(v); break;
    case 41: r.width = toDouble(v); break;
    case 42: r.lens = toDouble(v); break;
    case 43: r.frontclip = toDouble(v); break;
    case 44: r.backclip = toDouble(v); break;
    case 10: r.center[0] = toDouble(v); break;
    case 20: r.center[1] = toDouble(v); break;
    case 11: r.direction[0] = toDouble(v); break;
    case 21: r.direction[1] = toDouble(v); break;
    case 31: r.direction[2] = toDouble(v); break;
    case 12: r.target[0] = toDouble(v); break;
    case 22: r.target[1] = toDouble(v); break;
    case 32: r.target[2] = toDouble(v); break;
    case 50: r.twist = toAngle(v); break;
    case 71: r.viewmode = toInt16(v); break;
    default: break;
    }
}
void viewFinish(EntryState&) { kvtb.view.viewextra = 0; }

void ucsDefaults() {
    kvtbucs& r = kvtb.ucs;
    r.name[0] = '\0';
    r.flags = 0;
    for (int i = 0; i < 3; ++i) {
        r.origin[i] = 0.0;
        r.xaxis[i] = (i == 0) ? 1.0 : 0.0;
        r.yaxis[i] = (i == 1) ? 1.0 : 0.0;
    }
}
void ucsStore(int16_t code, const char* v, EntryState&) {
    kvtbucs& r = kvtb.ucs;
    switch (code) {
    case 2: copyText(r.name, v); break;
    case 70: r.flags = toByte(v); break;
    case 10: r.origin[0] = toDouble(v); break;
    case 20: r.origin[1] = toDouble(v); break;
    case 30: r.origin[2] = toDouble(v); break;
    case 11: r.xaxis[0] = toDouble(v); break;
    case 21: r.xaxis[1] = toDouble(v); break;
    case 31: r.xaxis[2] = toDouble(v); break;
    case 12: r.yaxis[0] = toDouble(v); break;
    case 22: r.yaxis[1] = toDouble(v); break;
    case 32: r.yaxis[2] = toDouble(v); break;
    default: break;
    }
}

void vportDefaults() {
    kvtbvport& r = kvtb.vport;
    r.name[0] = '\0';
    r.flags = 0;
    r.lowerleft[0] = r.lowerleft[1] = 0.0;
    r.upperright[0] = r.upperright[1] = 1.0;
    r.snapbase[0] = r.snapbase[1] = 0.0;
    r.snapspacing[0] = r.snapspacing[1] = 1.0;
    r.gridspacing[0] = r.gridspacing[1] = 0.0;
    r.center[0] = r.center[1] = 0.0;
    r.direction[0] = r.direction[1] = 0.0;
    r.direction[2] = 1.0;
    r.target[0] = r.target[1] = r.target[2] = 0.0;
    r.twist = 0.0;
    r.height = 1.0;
    r.viewmode = 0;
    r.circlezoom = 100;
    r.fastzoom = 1;
    r.ucsicon = 3;
    r.aspect = 1.0;
    r.backclip = 0.0;
    r.frontclip = 0.0;
    r.grid = 0;
    r.lens = 50.0;
    r.snapisopair = 0;
    r.snap = 0;
    r.snapangle = 0.0;
    r.snapstyle = 0;
}
void vportStore(int16_t code, const char* v, EntryState&) {
    kvtbvport& r = kvtb.vport;
    switch (code) {
    case 2: copyText(r.name, v); break;
    case 70: r.flags = toByte(v); break;
    case 10: r.lowerleft[0] = toDouble(v); break;
    case 20: r.lowerleft[1] = toDouble(v); break;
    case 11: r.upperright[0] = toDouble(v); break;
    case 21: r.upperright[1] = toDouble(v); break;
    case 12: r.center[0] = toDouble(v); break;
    case 22: r.center[1] = toDouble(v); break;
    case 13: r.snapbase[0] = toDouble(v); break;
    case 23: r.snapbase[1] = toDouble(v); break;
    case 14: r.snapspacing[0] = toDouble(v); break;
    case 24: r.snapspacing[1] = toDouble(v); break;
    case 15: r.gridspacing[0] = toDouble(v); break;
    case 25: r.gridspacing[1] = toDouble(v); break;
    case 16: r.direction[0] = toDouble(v); break;
    case 26: r.direction[1] = toDouble(v); break;
    case 36: r.direction[2] = toDouble(v); break;
    case 17: r.target[0] = toDouble(v); break;
    case 27: r.target[1] = toDouble(v); break;
    case 37: r.target[2] = toDouble(v); break;
    case 40: r.height = toDouble(v); break;
    case 41: r.aspect = toDouble(v); break;
    case 42: r.lens = toDouble(v); break;
    case 43: r.frontclip = toDouble(v); break;
    case 44: r.backclip = toDouble(v); break;
    case 50: r.snapangle = toAngle(v); break;
    case 51: r.twist = toAngle(v); break;
    case 71: r.viewmode = toInt16(v); break;
    case 72: r.circlezoom = toInt16(v); break;
    case 73: r.fastzoom = toInt16(v); break;
    case 74: r.ucsicon = toInt16(v); break;
    case 75: r.snap = toInt16(v); break;
    case 76: r.grid = toInt16(v); break;
    case 77: r.snapstyle = toInt16(v); break;
    case 78: r.snapisopair = toInt16(v); break;
    default: break;
    }
}

void appidDefaults() {
    kvtb.appid.name[0] = '\0';
    kvtb.appid.flags = 0;
}
void appidStore(int16_t code, const char* v, EntryState&) {
    if (code == 2) copyText(kvtb.appid.name, v);
    else if (code == 70) kvtb.appid.flags = toInt16(v);
}

void copyHeaderText(char* field, const char* text, size_t size) {
    size_t n = strnlen(text, size);
    if (n > kvtbtextsize - 1) n = kvtbtextsize - 1;
    std::memcpy(field, text, n);
    field[n] = '\0';
}

// A new dimension style takes the drawing's current dimension settings.
void dimstyleDefaults() {
    kvtbdimstyle& r = kvtb.dimstyle;
    r.name[0] = '\0';
    r.flags = 0;
    r.dimalt = static_cast<uint8_t>(kvhd.dimalt);
    r.dimaltd = static_cast<uint8_t>(kvhd.dimaltd);
    r.dimaltf = kvhd.dimaltf;
    copyHeaderText(r.dimapost, kvhd.dimapost, sizeof kvhd.dimapost);
    r.dimasz = kvhd.dimasz;
    copyHeaderText(r.dimblk, kvhd.dimblk, sizeof kvhd.dimblk);
    copyHeaderText(r.dimblk1, kvhd.dimblk1, sizeof kvhd.dimblk1);
    copyHeaderText(r.dimblk2, kvhd.dimblk2, sizeof kvhd.dimblk2);
    r.dimcen = kvhd.dimcen;
    r.dimclrd = kvhd.dimclrd;
    r.dimclre = kvhd.dimclre;
    r.dimclrt = kvhd.dimclrt;
    r.dimdle = kvhd.dimdle;
    r.dimdli = kvhd.dimdli;
    r.dimexe = kvhd.dimexe;
    r.dimexo = kvhd.dimexo;
    r.dimgap = kvhd.dimgap;
    r.dimlfac = kvhd.dimlfac;
    r.dimlim = static_cast<uint8_t>(kvhd.dimlim);
    copyHeaderText(r.dimpost, kvhd.dimpost, sizeof kvhd.dimpost);
    r.dimrnd = kvhd.dimrnd;
    r.dimsah = static_cast<uint8_t>(kvhd.dimsah);
    r.dimscale = kvhd.dimscale;
    r.dimse1 = static_cast<uint8_t>(kvhd.dimse1);
    r.dimse2 = static_cast<uint8_t>(kvhd.dimse2);
    r.dimtfac = kvhd.dimtfac;
    r.dimtih = static_cast<uint8_t>(kvhd.dimtih);
    r.dimtm = kvhd.dimtm;
    r.dimtoh = static_cast<uint8_t>(kvhd.dimtoh);
    r.dimtofl = static_cast<uint8_t>(kvhd.dimtofl);
    r.dimtol = static_cast<uint8_t>(kvhd.dimtol);
    r.dimtp = kvhd.dimtp;
    r.dimtsz = kvhd.dimtsz;
    r.dimtxt = kvhd.dimtxt;
    r.dimtvp = kvhd.dimtvp;
    r.dimsoxd = static_cast<uint8_t>(kvhd.dimsoxd);
    r.dimtad = static_cast<uint8_t>(kvhd.dimtad);
    r.dimtix = static_cast<uint8_t>(kvhd.dimtix);
    r.dimzin = static_cast<uint8_t>(kvhd.dimzin);
}
void dimstyleStore(int16_t code, const char* v, EntryState&) {
    kvtbdimstyle& r = kvtb.dimstyle;
    switch (code) {
    case 2: copyText(r.name, v); break;
    case 70: r.flags = toByte(v); break;
    case 3: copyText(r.dimpost, v); break;
    case 4: copyText(r.dimapost, v); break;
    case 5: copyText(r.dimblk, v); break;
    case 6: copyText(r.dimblk1, v); break;
    case 7: copyText(r.dimblk2, v); break;
    case 40: r.dimscale = toDouble(v); break;
    case 41: r.dimasz = toDouble(v); break;
    case 42: r.dimexo = toDouble(v); break;
    case 43: r.dimdli = toDouble(v); break;
    case 44: r.dimexe = toDouble(v); break;
    case 45: r.dimrnd = toDouble(v); break;
    case 46: r.dimdle = toDouble(v); break;
    case 47: r.dimtp = toDouble(v); break;
    case 48: r.dimtm = toDouble(v); break;
    case 71: r.dimtol = toByte(v); break;
    case 72: r.dimlim = toByte(v); break;
    case 73: r.dimtih = toByte(v); break;
    case 74: r.dimtoh = toByte(v); break;
    case 75: r.dimse1 = toByte(v); break;
    case 76: r.dimse2 = toByte(v); break;
    case 77: r.dimtad = toByte(v); break;
    case 78: r.dimzin = toByte(v); break;
    case 140: r.dimtxt = toDouble(v); break;
    case 141: r.dimcen = toDouble(v); break;
    case 142: r.dimtsz = toDouble(v); break;
    case 143: r.dimaltf = toDouble(v); break;
    case 144: r.dimlfac = toDouble(v); break;
    case 145: r.dimtvp = toDouble(v); break;
    case 146: r.dimtfac = toDouble(v); break;
    case 147: r.dimgap = toDouble(v); break;
    case 170: r.dimalt = toByte(v); break;
    case 171: r.dimaltd = toByte(v); break;
    case 172: r.dimtofl = toByte(v); break;
    case 173: r.dimsah = toByte(v); break;
    case 174: r.dimtix = toByte(v); break;
    case 175: r.dimsoxd = toByte(v); break;
    case 176: r.dimclrd = toInt16(v); break;
    case 177: r.dimclre = toInt16(v); break;
    case 178: r.dimclrt = toInt16(v); break;
    default: break;
    }
}

void styleDefaults() {
    kvtbstyle& r = kvtb.style;
    r.name[0] = '\0';
    r.flags = 0;
    r.fixedheight = 0.0;
    r.widthfactor = 1.0;
    r.oblique = 0.0;
    r.generation = 0;
    r.lastheight = 0.2;
    r.fontfile[0] = '\0';
    r.bigfont[0] = '\0';
}
void styleStore(int16_t code, const char* v, EntryState& s) {
    kvtbstyle& r = kvtb.style;
    switch (code) {
    case 2: copyText(r.name, v); break;
    case 3: copyText(r.fontfile, v); break;
    case 4: copyText(r.bigfont, v); break;
    case 70:
        r.flags = toByte(v);
        if (r.flags & 1) s.shapeMark = true;
        break;
    case 71: r.generation = toByte(v); break;
    case 40: r.fixedheight = toDouble(v); break;
    case 41: r.widthfactor = toDouble(v); break;
    case 42: r.lastheight = toDouble(v); break;
    case 50: r.oblique = toAngle(v); break;
    default: break;
    }
}

void noFinish(EntryState&) {}

struct TableKind {
    const char* dxfName;
    NameKind index;
    void (*lookup)(const char*, int16_t);
    void (*defaults)();
    void (*store)(int16_t, const char*, EntryState&);
    void (*finish)(EntryState&);
    char* name;                 // the kind's name field in kvtb
    int16_t* nameword;          // the kind's nameword field in kvtb
    void (*start)();
    void (*write)();
    bool wholeIndex;            // a missing table still gets a record per index line
    bool startFirst;            // table started before it is searched
    bool countDecides;          // a group 70 below 1 means no entries
};

const TableKind layerKind{"LAYER", NameKind::layer, matchLayername, layerDefaults, layerStore,
                          layerFinish, kvtb.layer.name, &kvtb.layer.nameword, startlayerwrite,
                          writelayer, true, false, false};
const TableKind ltypeKind{"LTYPE", NameKind::ltype, matchLinetype, ltypeDefaults, ltypeStore,
                          ltypeFinish, kvtb.ltype.name, &kvtb.ltype.nameword, startlinetypewrite,
                          writelinetype, true, false, false};
const TableKind viewKind{"VIEW", NameKind::view, matchViewName, viewDefaults, viewStore,
                         viewFinish, kvtb.view.name, &kvtb.view.nameword, startviewwrite,
                         writeview, false, true, true};
const TableKind ucsKind{"UCS", NameKind::ucs, matchUCSName, ucsDefaults, ucsStore, noFinish,
                        kvtb.ucs.name, &kvtb.ucs.nameword, startucswrite, writeucs, false, true, true};
const TableKind vportKind{"VPORT", NameKind::viewport, matchViewportName, vportDefaults,
                          vportStore, noFinish, kvtb.vport.name, &kvtb.vport.nameword,
                          startvportwrite, writevport, false, true, true};
const TableKind appidKind{"APPID", NameKind::appid, matchAppidName, appidDefaults, appidStore,
                          noFinish, kvtb.appid.name, &kvtb.appid.nameword, startregappwrite,
                          writeregapp, false, true, false};
const TableKind dimstyleKind{"DIMSTYLE", NameKind::dimstyle, matchDimStyleName, dimstyleDefaults,
                             dimstyleStore, noFinish, kvtb.dimstyle.name,
                             &kvtb.dimstyle.nameword, startdimstylewrite, writedimstyle, false,
                             true, true};
const TableKind styleKind{"STYLE", NameKind::shape, matchShapeName, styleDefaults, styleStore,
                          noFinish, kvtb.style.name, &kvtb.style.nameword, startshapewrite,
                          writeshapefile, true, false, true};

bool isEndTab(const char* value) { return equalNoCase(value, "ENDTAB"); }

// Table head: the groups after the table's name up to the group 0 that opens
// the first entry (or ENDTAB). `count` gets the table's group 70 (1 when the
// head has none), `entries` whether an entry follows.
int16_t readTableHead(FILE* dxf, long& count, bool& entries, long& entryStart) {
    count = 1;
    for (;;) {
        int16_t rc = readGroup(dxf, codeText, valueText);
        if (rc != -1) return rc;
        int16_t code = groupCode(codeText);
        if (code == 70) count = std::strtol(valueText, nullptr, 10);
        if (code == 0) break;
    }
    entries = !isEndTab(valueText);
    entryStart = std::ftell(dxf);
    return -1;
}

void notePosition(std::vector<long>& positions, int32_t number, long where) {
    if (number < 0) return;
    size_t k = static_cast<size_t>(number);
    if (positions.size() <= k) positions.resize(k + 1, -1L);
    if (positions[k] < 0) positions[k] = where;  // the first entry of a name counts
}

// Writes one record per index line. positions[k] is where the DXF entry of
// line k begins (-1: the table has none; the record takes the line's name).
int16_t writeRecords(FILE* dxf, const TableKind& kind, const std::vector<long>& positions) {
    long here = -1;  // DXF position after the last entry read
    for (int32_t k = 0; k < nameIndexCount(kind.index); ++k) {
        EntryState state;
        kind.defaults();
        long where = (static_cast<size_t>(k) < positions.size()) ? positions[static_cast<size_t>(k)] : -1L;
        if (where < 0) {
            copyText(kind.name, nameIndexEntry(kind.index, k));
        } else {
            if (where != here && std::fseek(dxf, where, SEEK_SET) != 0) return resultReadError;
            for (;;) {
                int16_t rc = readGroup(dxf, codeText, valueText);
                if (rc != -1) return rc;
                int16_t code = groupCode(codeText);
                if (code == 0) break;
                kind.store(code, valueText, state);
            }
            here = std::ftell(dxf);
        }
        kind.finish(state);
        *kind.nameword = -1;
        kind.write();
    }
    return -1;
}

// LAYER, LTYPE, VIEW, UCS, VPORT, APPID, DIMSTYLE.
int16_t buildTable(FILE* dxf, const TableKind& kind) {
    if (kind.startFirst) kind.start();
    if (std::fseek(dxf, endOfHeaders, SEEK_SET) != 0) return resultReadError;
    // A table that is missing, or whose entry count says it has no entries,
    // stays empty, unless records refer to it (entities to their layers and
    // linetypes, extended data to its applications, dimensions to their
    // styles): then every name they use gets a record of default values, so
    // that no reference dangles. LAYER and LTYPE always get one record per
    // name (layer 0 is there for every entity without group 8).
    if (findStartOf(dxf, "TABLE", kind.dxfName) != -1) {
        registerBlockDefinitionNames(kind.index);
        if (kind.wholeIndex) {
            if (!kind.startFirst) kind.start();
            return writeRecords(dxf, kind, {});
        }
        return nameIndexReferenced(kind.index) ? writeRecords(dxf, kind, {}) : -1;
    }
    long count = 0;
    bool entries = false;
    long entryStart = 0;
    int16_t rc = readTableHead(dxf, count, entries, entryStart);
    if (rc != -1) return rc;
    if (kind.countDecides && count < 1) {
        registerBlockDefinitionNames(kind.index);
        return nameIndexReferenced(kind.index) ? writeRecords(dxf, kind, {}) : -1;
    }

    // Naming pass: every group 2 gets its number; the entry's name (its last
    // group 2) decides which index line the entry serves.
    //
    // LAYER entries also give their linetypes numbers, in table order, for
    // every entry up to the last one a record is read from (and for all of
    // them when some layer has no entry): linetypes of entries not (yet)
    // known to be read wait in `pending`.
    const bool layer = kind.index == NameKind::layer;
    std::vector<std::string> pending, entryLtypes;
    bool entryHasLtype = false;
    std::vector<long> positions;
    bool named = false;
    std::vector<char> entryName(groupTextSize);
    while (entries) {
        rc = readGroup(dxf, codeText, valueText);
        if (rc != -1) return rc;
        int16_t code = groupCode(codeText);
        if (code == 0) {
            int32_t number = named ? nameIndexFind(kind.index, entryName.data()) : -1;
            bool served = number >= 0 && (static_cast<size_t>(number) >= positions.size() ||
                                          positions[static_cast<size_t>(number)] < 0);
            if (served) notePosition(positions, number, entryStart);
            if (layer) {
                if (!entryHasLtype) entryLtypes.emplace_back("CONTINUOUS");
                pending.insert(pending.end(), entryLtypes.begin(), entryLtypes.end());
                if (served) {
                    for (const std::string& lt : pending) matchLinetype(lt.c_str(), 3);
                    pending.clear();
                }
                entryLtypes.clear();
                entryHasLtype = false;
            }
            if (isEndTab(valueText)) break;
            entryStart = std::ftell(dxf);
            named = false;
        } else if (code == 2) {
            kind.lookup(valueText, 3);
            std::memcpy(entryName.data(), valueText, groupTextSize);
            named = true;
        } else if (code == 6 && layer && !isSpecialLinetype(valueText)) {
            entryLtypes.emplace_back(valueText);
            entryHasLtype = true;
        }
    }
    // The names only block definitions use come behind the table's own.
    registerBlockDefinitionNames(kind.index);
    if (!pending.empty()) {
        bool everyLineRead = positions.size() >= static_cast<size_t>(nameIndexCount(kind.index));
        for (size_t k = 0; everyLineRead && k < positions.size(); ++k) everyLineRead = positions[k] >= 0;
        if (!everyLineRead) {
            for (const std::string& lt : pending) matchLinetype(lt.c_str(), 3);
        }
    }

    if (!kind.startFirst) kind.start();
    return writeRecords(dxf, kind, positions);
}

bool blankText(const char* v) {
    while (*v == ' ') ++v;
    return *v == '\0';
}

}  // namespace

int16_t buildBlockHeaders() {
    registerBlockDefinitionNames(NameKind::blocks);
    startblockheaderwrite();
    for (int32_t k = 0; k < nameIndexCount(NameKind::blocks); ++k) {
        kvtb.block.flags = blockFlagValue(k);
        copyText(kvtb.block.name, nameIndexEntry(NameKind::blocks, k));
        kvtb.block.nameword = -1;
        writeblockheader();
    }
    return -1;
}

int16_t buildLayers(FILE* dxf) { return buildTable(dxf, layerKind); }
int16_t buildLinetypes(FILE* dxf) { return buildTable(dxf, ltypeKind); }
int16_t buildViews(FILE* dxf) { return buildTable(dxf, viewKind); }
int16_t buildUCSs(FILE* dxf) { return buildTable(dxf, ucsKind); }
int16_t buildViewports(FILE* dxf) { return buildTable(dxf, vportKind); }
int16_t buildAppids(FILE* dxf) { return buildTable(dxf, appidKind); }
int16_t buildDimStyles(FILE* dxf) { return buildTable(dxf, dimstyleKind); }

// Text styles and shape files. A shape-file entry (empty name) is indexed
// under its font file name, and the shapes of that file are listed with the
// entry's number. Mode 1 numbers only; mode 2 numbers again and writes the
// table, one record per index line (also when the DXF table is empty, so that
// the styles entities named still have their records).
int16_t buildShapes(FILE* dxf, int16_t mode) {
    if (std::fseek(dxf, endOfHeaders, SEEK_SET) != 0) return resultReadError;
    // A DXF without STYLE table has an empty one: the styles that entities
    // name get records of default values.
    if (findStartOf(dxf, "TABLE", "STYLE") != -1) {
        if (mode == 1) return -1;
        registerBlockDefinitionNames(NameKind::shape);
        startshapewrite();
        return writeRecords(dxf, styleKind, {});
    }
    long count = 0;
    bool entries = false;
    long firstEntry = 0;
    int16_t rc = readTableHead(dxf, count, entries, firstEntry);
    if (rc != -1) return rc;
    if (count < 1) entries = false;

    // Naming pass.
    bool mark = false;
    while (entries) {
        rc = readGroup(dxf, codeText, valueText);
        if (rc != -1) return rc;
        int16_t code = groupCode(codeText);
        if (code == 0) {
            if (isEndTab(valueText)) break;
            mark = false;
        } else if (code == 2) {
            if (!blankText(valueText)) matchShapeName(valueText, 3);
            else mark = true;
        } else if (code == 3 && mark) {
            matchShapeName(valueText, 5);
        }
    }
    if (mode == 1) return -1;
    // The styles only block definitions use come behind the table's own.
    registerBlockDefinitionNames(NameKind::shape);

    // Which entry serves each index line: its font file when group 70 marks
    // it a shape file, its name otherwise; the first such entry counts.
    std::vector<long> positions;
    if (entries) {
        if (std::fseek(dxf, firstEntry, SEEK_SET) != 0) return resultReadError;
        long entryStart = firstEntry;
        EntryState state;
        styleDefaults();
        for (;;) {
            rc = readGroup(dxf, codeText, valueText);
            if (rc != -1) return rc;
            int16_t code = groupCode(codeText);
            if (code == 0) {
                const char* key = state.shapeMark ? kvtb.style.fontfile : kvtb.style.name;
                notePosition(positions, nameIndexFind(NameKind::shape, key), entryStart);
                if (isEndTab(valueText)) break;
                entryStart = std::ftell(dxf);
                state = EntryState{};
                styleDefaults();
            } else {
                styleStore(code, valueText, state);
            }
        }
    }
    startshapewrite();
    return writeRecords(dxf, styleKind, positions);
}

int16_t buildViewportEntityHeaders() {
    startvportenthdrwrite();
    kven.vx.vxflags = 0;
    kven.vx.vxstack = 0;
    kven.vx.vxword = -1;
    kven.vx.vxname[0] = '\0';
    writevportenthdr(0);
    for (int32_t k = 1; k <= viewportStackCount(); ++k) {
        kven.vx.vxflags = 1;
        kven.vx.vxword = -1;
        kven.vx.vxname[0] = '\0';
        kven.vx.vxstack = viewportStackValue(k - 1);
        writevportenthdr(static_cast<int16_t>(k < 32767 ? k : 32767));
    }
    return -1;
}
