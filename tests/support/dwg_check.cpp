// Structure checker for DWG files of the versions AC1002 to AC1009, written
// from the file format alone.
#include "dwg_check.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

namespace dwgcheck {

namespace {

const uint8_t kSentinels[28][16] = {
    {0xC4, 0x6E, 0x68, 0x54, 0xF8, 0x6E, 0x33, 0x30, 0x63, 0x3E, 0xC1, 0x85, 0x2A, 0xDC, 0x94, 0x01},
    {0x3B, 0x91, 0x97, 0xAB, 0x07, 0x91, 0xCC, 0xCF, 0x9C, 0xC1, 0x3E, 0x7A, 0xD5, 0x23, 0x6B, 0xFE},
    {0xDB, 0xEF, 0xB3, 0xF0, 0xC7, 0x3E, 0x6D, 0xA6, 0xC9, 0xB6, 0x24, 0x5C, 0x4C, 0x6F, 0x32, 0xCB},
    {0x24, 0x10, 0x4C, 0x0F, 0x38, 0xC1, 0x92, 0x59, 0x36, 0x49, 0xDB, 0xA3, 0xB3, 0x90, 0xCD, 0x34},
    {0x0E, 0xC4, 0x64, 0x6F, 0xBB, 0x1D, 0xD3, 0x8B, 0x00, 0x49, 0xC2, 0xEF, 0x18, 0xEA, 0x6F, 0xFB},
    {0xF1, 0x3B, 0x9B, 0x90, 0x44, 0xE2, 0x2C, 0x74, 0xFF, 0xB6, 0x3D, 0x10, 0xE7, 0x15, 0x90, 0x04},
    {0xE2, 0x3E, 0xC1, 0x82, 0x43, 0x9F, 0x61, 0x77, 0x50, 0xAB, 0xC7, 0x66, 0x96, 0x00, 0x06, 0x18},
    {0x1D, 0xC1, 0x3E, 0x7D, 0xBC, 0x60, 0x9E, 0x88, 0xAF, 0x54, 0x38, 0x99, 0x69, 0xFF, 0xF9, 0xE7},
    {0xAC, 0x90, 0x1A, 0xCA, 0x1C, 0xBD, 0x95, 0x15, 0x16, 0x16, 0x4C, 0x14, 0xCE, 0x18, 0x88, 0xAF},
    {0x53, 0x6F, 0xE5, 0x35, 0xE3, 0x42, 0x6A, 0xEA, 0xE9, 0xE9, 0xB3, 0xEB, 0x31, 0xE7, 0x77, 0x50},
    {0xC1, 0x3C, 0xAA, 0x56, 0x68, 0xF4, 0xB4, 0x1E, 0x4B, 0x74, 0xF4, 0x08, 0x42, 0x4D, 0xBF, 0xA5},
    {0x3E, 0xC3, 0x55, 0xA9, 0x97, 0x0B, 0x4B, 0xE1, 0xB4, 0x8B, 0x0B, 0xF7, 0xBD, 0xB2, 0x40, 0x5A},
    {0x60, 0x4A, 0xFA, 0x3D, 0x84, 0x90, 0xCC, 0x5B, 0xEF, 0xE7, 0xD6, 0xA5, 0x7F, 0x1E, 0x61, 0xCD},
    {0x9F, 0xB5, 0x05, 0xC2, 0x7B, 0x6F, 0x33, 0xA4, 0x10, 0x18, 0x29, 0x5A, 0x80, 0xE1, 0x9E, 0x32},
    {0xF6, 0xED, 0x44, 0x61, 0x2A, 0xDC, 0xE4, 0x7B, 0x4E, 0xB9, 0x2B, 0xBB, 0x66, 0x60, 0x63, 0x8D},
    {0x09, 0x12, 0xBB, 0x9E, 0xD5, 0x23, 0x1B, 0x84, 0xB1, 0x46, 0xD4, 0x44, 0x99, 0x9F, 0x9C, 0x72},
    {0xE1, 0x25, 0xC2, 0x50, 0x36, 0x68, 0x6C, 0x0C, 0x3B, 0xD3, 0x5D, 0x56, 0xC1, 0x79, 0x1C, 0x3A},
    {0x1E, 0xDA, 0x3D, 0xAF, 0xC9, 0x97, 0x93, 0xF3, 0xC4, 0x2C, 0xA2, 0xA9, 0x3E, 0x86, 0xE3, 0xC5},
    {0xB4, 0x18, 0x3E, 0x42, 0xC9, 0x9F, 0xFF, 0xE5, 0xB6, 0xE2, 0xCB, 0xB3, 0x75, 0xC3, 0xC3, 0xB0},
    {0x4B, 0xE7, 0xC1, 0xBD, 0x36, 0x60, 0x00, 0x1A, 0x49, 0x1D, 0x34, 0x4C, 0x8A, 0x3C, 0x3C, 0x4F},
    {0xE0, 0xCA, 0x36, 0x7C, 0xCE, 0xE7, 0x58, 0x6F, 0x2B, 0x7D, 0x74, 0x55, 0x05, 0xF1, 0x44, 0x7F},
    {0x1F, 0x35, 0xC9, 0x83, 0x31, 0x18, 0xA7, 0x90, 0xD4, 0x82, 0x8B, 0xAA, 0xFA, 0x0E, 0xBB, 0x80},
    {0x72, 0x2B, 0x7D, 0xEC, 0x3E, 0x8C, 0x88, 0x6C, 0x7A, 0x72, 0x0A, 0xFD, 0xC8, 0x6C, 0x84, 0x26},
    {0x8D, 0xD4, 0x82, 0x13, 0xC1, 0x73, 0x77, 0x93, 0x85, 0x8D, 0xF5, 0x02, 0x37, 0x93, 0x7B, 0xD9},
    {0xD5, 0xF9, 0xD3, 0xBB, 0x0A, 0xA9, 0x69, 0xA6, 0xCD, 0x1C, 0x87, 0xC7, 0xEE, 0x80, 0x4B, 0x17},
    {0x2A, 0x06, 0x2C, 0x44, 0xF5, 0x56, 0x96, 0x59, 0x32, 0xE3, 0x78, 0x38, 0x11, 0x7F, 0xB4, 0xE8},
    {0x29, 0x8D, 0xD1, 0x49, 0xA9, 0x73, 0x1F, 0xEA, 0x99, 0xDE, 0x32, 0xF9, 0x4D, 0x0A, 0xE0, 0x19},
    {0xD6, 0x72, 0x2E, 0xB6, 0x56, 0x8C, 0xE0, 0x15, 0x66, 0x21, 0xCD, 0x06, 0xB2, 0xF5, 0x1F, 0xE6},
};

const char* const kVersionText[5] = {"AC1002", "AC1003", "AC1004", "AC1006", "AC1009"};
const uint16_t kHeaderLength[5] = {929, 981, 1007, 1310, 1727};
// Record sizes by version, in the order of TableKind.
const uint16_t kSizes[5][NTABLES] = {
    {38, 38, 194, 188, 92, 0, 0, 0, 0, 0},
    {38, 38, 194, 188, 92, 0, 0, 0, 0, 0},
    {37, 37, 194, 187, 91, 0, 0, 0, 0, 0},
    {37, 37, 194, 187, 149, 105, 249, 0, 0, 0},
    {45, 41, 198, 191, 153, 109, 253, 37, 324, 43},
};
const uint16_t kMasks[NTABLES] = {0x91C0, 0xC6AD, 0x79D4, 0xF4D1, 0xAAAD,
                                  0xB4E0, 0x83FF, 0xDDC1, 0x33F8, 0xC2FC};
const uint16_t kLocatorNumber[NTABLES] = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11};
const char* const kTableName[NTABLES] = {"BLOCK", "LAYER", "STYLE", "LTYPE", "VIEW",
                                         "UCS", "VPORT", "APPID", "DIMSTYLE", "VX"};

std::string hex(int64_t v) {
    char b[32];
    std::snprintf(b, sizeof b, "0x%llX", static_cast<unsigned long long>(v));
    return b;
}

int tableCount(int version) { return version >= 4 ? 10 : version == 3 ? 7 : 5; }

// Reads fields of one record, never past its end.
struct Cursor {
    const std::vector<uint8_t>& b;
    int64_t pos;
    int64_t end;
    bool over = false;
    bool take(int64_t n) {
        if (n < 0 || pos + n > end) { over = true; pos = end; return false; }
        pos += n;
        return true;
    }
    int64_t byte() {
        if (!take(1)) return 0;
        return b[pos - 1];
    }
    int64_t s16() {
        if (!take(2)) return 0;
        return static_cast<int16_t>(b[pos - 2] | (b[pos - 1] << 8));
    }
    int64_t l32() {
        if (!take(4)) return 0;
        uint32_t v = b[pos - 4] | (b[pos - 3] << 8) | (b[pos - 2] << 16) | (uint32_t(b[pos - 1]) << 24);
        return static_cast<int32_t>(v);
    }
    void text() {
        int64_t n = static_cast<uint16_t>(s16());
        take(n);
    }
};

class Checker {
public:
    explicit Checker(Dwg& d) : d_(d), b_(d.bytes) {}
    void run();

private:
    Dwg& d_;
    const std::vector<uint8_t>& b_;
    int v_ = 0;

    void err(const std::string& s) {
        if (d_.errors.size() < 200) d_.errors.push_back(s);
    }
    bool sentinelAt(int64_t at, int row) const {
        if (at < 0 || at + 16 > static_cast<int64_t>(b_.size())) return false;
        return std::memcmp(&b_[at], kSentinels[row], 16) == 0;
    }
    void expectSentinel(int64_t at, int row) {
        if (!sentinelAt(at, row)) err("sentinel row " + std::to_string(row) + " missing at " + hex(at));
    }
    Table descriptor(int64_t at) const {
        Table t;
        t.size = d_.u16(at);
        t.count = d_.i32(at + 2);
        t.start = d_.i32(at + 6);
        return t;
    }
    bool sealed(int64_t at, int64_t size, uint16_t mask) const {
        if (at < 0 || size < 2 || at + size > static_cast<int64_t>(b_.size())) return false;
        uint16_t crc = crc16arc(0, &b_[at], static_cast<std::size_t>(size - 2));
        return static_cast<uint16_t>(crc ^ mask) == d_.u16(at + size - 2);
    }
    void walkRecords(int64_t from, int64_t to, bool inblocks, std::vector<Record>& out);
    bool decode(int64_t at, int64_t limit, bool inblocks, Record& r);
    void decodeXdata(Cursor& c, Record& r);
    void decodeTypeFields(Cursor& c, Record& r);
    void textTail(Cursor& c, Record& r, uint16_t bit);
    void checkTables();
    void checkBlocks();
    void checkReferences();
    void checkOwners();
    void checkRecordKinds();
    void checkSequences(const std::vector<Record>& records, bool inblocks);
    void checkHandles();
    void checkLocator(int64_t at);
};

void Checker::run() {
    const int64_t size = static_cast<int64_t>(b_.size());
    d_.filesize = static_cast<uint32_t>(size);
    if (size < 94) {
        err("file of " + std::to_string(size) + " bytes is shorter than the file header");
        return;
    }
    for (int i = 0; i < 5; ++i)
        if (std::memcmp(&b_[0], kVersionText[i], 6) == 0) d_.version = i;
    if (d_.version < 0) {
        err("unknown version text at offset 0");
        return;
    }
    v_ = d_.version;
    d_.entitiesstart = d_.i32(0x14);
    d_.entitiesend = d_.i32(0x18);
    d_.blocksstart = d_.i32(0x1C);
    d_.blocksizeword = d_.i32(0x20);
    d_.extrasstart = d_.i32(0x24);
    if (static_cast<uint32_t>(d_.i32(0x28)) != 0x80000000u) err("word at 0x28 is not 0x80000000");
    for (int k = 0; k < 5; ++k) d_.tables[k] = descriptor(0x2C + 10 * k);
    if (v_ >= 3) {
        d_.tables[TUCS] = descriptor(1007);
        d_.tables[TVPORT] = descriptor(1280);
        if (v_ == 3) {
            if (d_.u16(1298) != 33 || d_.i32(1300) != 0 || d_.i32(1304) != 0)
                err("AC1006 bytes at 1298 are not 21 00 and eight zeros");
        }
    }
    if (v_ >= 4) {
        d_.tables[TAPPID] = descriptor(1298);
        d_.tables[TDIMSTYLE] = descriptor(1314);
        d_.tables[TVX] = descriptor(1695);
    }

    // Header block and entity section.
    const int64_t hl = kHeaderLength[v_];
    const int64_t es = hl + (v_ >= 4 ? 16 : 0);
    if (d_.entitiesstart != es)
        err("entitiesstart " + hex(d_.entitiesstart) + " but the header block ends at " + hex(hl));
    if (size < es) {
        err("file ends inside the header block");
        return;
    }
    // From AC1004 on the word at 0x3ED is the drawing's mirrored-text mode.
    if (v_ >= 2 && d_.u16(0x3ED) > 1) err("mirrored-text word at 0x3ED is " + std::to_string(d_.u16(0x3ED)));
    if (v_ >= 4) {
        if (!sealed(0, hl, 0x6718)) err("header block CRC does not verify");
        expectSentinel(hl, 0);
    }
    if (d_.entitiesend < d_.entitiesstart || d_.entitiesend > size) {
        err("entitiesend " + hex(d_.entitiesend) + " lies outside the file");
        return;
    }
    walkRecords(d_.entitiesstart, d_.entitiesend, false, d_.entities);

    // Tables, back to back behind the entity section.
    int64_t pos = d_.entitiesend;
    for (int k = 0; k < tableCount(v_); ++k) {
        if (v_ >= 4) {
            expectSentinel(pos, 2 * k + 1);
            expectSentinel(pos + 16, 2 * k + 2);
            pos += 32;
        }
        const Table& t = d_.tables[k];
        if (t.size != kSizes[v_][k])
            err(std::string(kTableName[k]) + " record size " + std::to_string(t.size) + ", expected " +
                std::to_string(kSizes[v_][k]));
        if (t.start != pos)
            err(std::string(kTableName[k]) + " table starts at " + hex(t.start) + ", expected " + hex(pos));
        if (t.count < 0 || static_cast<int64_t>(t.count) * kSizes[v_][k] > size - pos) {
            err(std::string(kTableName[k]) + " table of " + std::to_string(t.count) + " records runs past the end");
            return;
        }
        pos += static_cast<int64_t>(t.count) * kSizes[v_][k];
    }

    // Block-definition section and what follows it.
    if (v_ >= 4) {
        expectSentinel(pos, 21);
        expectSentinel(pos + 16, 22);
        pos += 32;
    }
    if (d_.blocksstart != pos)
        err("blocksstart " + hex(d_.blocksstart) + ", expected " + hex(pos) + " behind the tables");
    int64_t blocksend;
    if (v_ >= 4) {
        blocksend = static_cast<int64_t>(d_.extrasstart) - 32;
        if (blocksend < d_.blocksstart || static_cast<int64_t>(d_.extrasstart) + 186 != size) {
            err("extrasstart " + hex(d_.extrasstart) + " does not leave the closing sections at the end of the file");
            return;
        }
        expectSentinel(blocksend, 23);
        expectSentinel(blocksend + 16, 24);
        expectSentinel(d_.extrasstart, 25);
        expectSentinel(d_.extrasstart + 16, 26);
        checkLocator(d_.extrasstart + 32);
        expectSentinel(d_.extrasstart + 170, 27);
    } else {
        blocksend = size;
        if (d_.extrasstart != size) err("extrasstart " + hex(d_.extrasstart) + " is not the file length");
        if (d_.blocksstart > size) {
            err("blocksstart lies past the end of the file");
            return;
        }
    }
    const int64_t word = (blocksend - d_.blocksstart) | 0x40000000;
    if (static_cast<uint32_t>(d_.blocksizeword) != static_cast<uint32_t>(word))
        err("block-definition size word " + hex(static_cast<uint32_t>(d_.blocksizeword)) + ", expected " +
            hex(word));
    if (d_.blocksstart <= blocksend) walkRecords(d_.blocksstart, blocksend, true, d_.blockdefs);

    checkTables();
    checkBlocks();
    checkReferences();
    checkOwners();
    checkRecordKinds();
    checkSequences(d_.entities, false);
    checkSequences(d_.blockdefs, true);
    checkHandles();
}

void Checker::checkLocator(int64_t at) {
    if (!sealed(at, 138, 0xA904)) err("section locator CRC does not verify");
    if (d_.u16(at) != 16 || d_.u16(at + 2) != 138) err("section locator does not begin with 16, 138");
    if (d_.i32(at + 4) != d_.entitiesstart || d_.i32(at + 8) != d_.entitiesend ||
        d_.i32(at + 12) != d_.blocksstart || d_.i32(at + 16) != d_.extrasstart)
        err("section locator addresses disagree with the file header");
    if (d_.i32(at + 20) != 0 || d_.i32(at + 24) != 0 || d_.u16(at + 28) != 0 || d_.u16(at + 30) != 10)
        err("section locator fields 20 to 31 are not 0, 0, 0, 10");
    for (int k = 0; k < NTABLES; ++k) {
        int64_t e = at + 32 + 10 * k;
        const Table& t = d_.tables[k];
        if (d_.u16(e) != kLocatorNumber[k] || d_.u16(e + 2) != t.size ||
            d_.u16(e + 4) != static_cast<uint16_t>(t.count) || d_.i32(e + 6) != t.start)
            err(std::string("section locator entry of ") + kTableName[k] + " disagrees with the directory");
    }
    if (d_.i32(at + 132) != at - 16) err("section locator does not give the address of its sentinel");
}

void Checker::walkRecords(int64_t from, int64_t to, bool inblocks, std::vector<Record>& out) {
    int64_t at = from;
    while (at < to) {
        Record r;
        if (!decode(at, to, inblocks, r)) return;
        out.push_back(r);
        at += r.length;
    }
}

bool Checker::decode(int64_t at, int64_t limit, bool inblocks, Record& r) {
    const char* where = inblocks ? " in the block definitions" : "";
    r.addr = static_cast<int32_t>(at);
    r.inblocks = inblocks;
    const int64_t minlen = v_ >= 4 ? 10 : 8;
    if (limit - at < minlen) {
        err("record chain" + std::string(where) + " breaks at " + hex(at) + ": " + std::to_string(limit - at) +
            " bytes left before the section end " + hex(limit));
        return false;
    }
    r.type = b_[at] & 0x7F;
    r.flags = b_[at + 1];
    r.length = d_.u16(at + 2);
    r.layer = static_cast<int16_t>(d_.u16(at + 4));
    r.opts = d_.u16(at + 6);
    if (r.length < minlen || at + r.length > limit) {
        err("record at " + hex(at) + where + " has length " + std::to_string(r.length) +
            ", which does not chain to the section end " + hex(limit));
        return false;
    }
    const std::string id = "record at " + hex(at) + " (type " + std::to_string(r.type) + ")" + where;
    if (v_ >= 4) {
        uint16_t crc = crc16arc(0xC0C1, &b_[at], r.length - 2);
        if (crc != d_.u16(at + r.length - 2)) err(id + ": CRC does not verify");
    }
    if (r.flags & 0x10) err(id + ": flag 0x10 set");
    if (v_ < 4 && (r.flags & 0x40)) err(id + ": flag 0x40 before AC1009");
    if (!inblocks && (r.type == 12 || r.type == 13)) err(id + ": BLOCK or ENDBLK in the entity section");

    Cursor c{b_, at + 8, at + r.length - (v_ >= 4 ? 2 : 0)};
    if (v_ >= 4 && (r.flags & 0x40)) {
        r.extra = static_cast<uint8_t>(c.byte());
        if ((r.extra & 0x06) == 0 || (r.extra & ~0x06)) err(id + ": extra flags " + hex(r.extra));
        if (r.extra & 0x02) decodeXdata(c, r);
    }
    if (r.flags & 0x01) c.byte();
    if (r.flags & 0x02) r.ltype = v_ >= 4 ? static_cast<int32_t>(c.s16()) : static_cast<int32_t>(c.byte());
    const bool zbit = v_ >= 3 && (r.type == 1 || r.type == 2 || r.type == 13 || r.type == 21 || r.type == 22);
    if ((r.flags & 0x04) && !zbit) c.take(8);
    if (r.flags & 0x08) c.take(8);
    if (r.flags & 0x20) {
        int64_t n = c.byte();
        if (n > 8) err(id + ": handle of " + std::to_string(n) + " bytes");
        if (c.take(n) && n <= 8) {
            r.handlelen = static_cast<int>(n);
            for (int64_t i = c.pos - n; i < c.pos; ++i) r.handle = r.handle << 8 | b_[i];
        }
    }
    if (r.extra & 0x04) {
        if (c.s16() != 1) err(id + ": paper-space word is not 1");
    }
    r.typefields = static_cast<int32_t>(c.pos);
    decodeTypeFields(c, r);
    if (c.over) {
        err(id + ": fields run past the record length " + std::to_string(r.length));
    } else if (c.pos != c.end) {
        err(id + ": fields end at +" + std::to_string(c.pos - at) + " but the record holds +" +
            std::to_string(c.end - at));
    }
    return true;
}

void Checker::decodeXdata(Cursor& c, Record& r) {
    r.xdatasize = static_cast<uint16_t>(c.s16());
    const int64_t end = c.pos + r.xdatasize;
    if (end > c.end) {
        c.over = true;
        return;
    }
    Cursor x{b_, c.pos, end};
    while (x.pos < x.end && !x.over) {
        XItem it;
        it.type = static_cast<uint8_t>(x.byte());
        it.valueaddr = static_cast<int32_t>(x.pos);
        switch (it.type) {
        case 0: x.take(x.byte()); break;
        case 1: case 3: case 70: it.number = static_cast<int32_t>(x.s16()); break;
        case 2: it.number = static_cast<int32_t>(x.byte()); break;
        case 4: x.take(x.byte()); break;
        case 5: x.take(8); break;
        case 10: case 11: case 12: case 13: x.take(24); break;
        case 40: case 41: case 42: x.take(8); break;
        case 71: it.number = static_cast<int32_t>(x.l32()); break;
        default:
            err("record at " + hex(r.addr) + ": unknown extended-data item type " + std::to_string(it.type) +
                " at " + hex(it.valueaddr - 1));
            c.pos = end;
            return;
        }
        r.xdata.push_back(it);
    }
    if (x.over) err("record at " + hex(r.addr) + ": extended-data items run past xdatasize " +
                    std::to_string(r.xdatasize));
    c.pos = end;
}

void Checker::textTail(Cursor& c, Record& r, uint16_t b) {
    const uint16_t o = r.opts;
    if (o & b) c.take(8);
    if (o & (2 * b)) c.take(8);
    if (o & (4 * b)) c.take(8);
    if (o & (8 * b)) {
        r.hasstyleref = true;
        r.styleref = static_cast<int32_t>(c.byte());
    }
    if (o & (16 * b)) c.byte();
    if (o & (32 * b)) c.byte();
    if (o & (64 * b)) c.take(16);
    if (v_ >= 3 && (o & (128 * b))) c.take(24);
    if (v_ >= 4 && (o & (256 * b))) c.byte();
}

void Checker::decodeTypeFields(Cursor& c, Record& r) {
    const uint16_t o = r.opts;
    const bool z = (r.flags & 0x04) != 0;
    switch (r.type) {
    case 1:  // LINE
        c.take(16);
        if (v_ >= 3 && !z) c.take(8);
        c.take(16);
        if (v_ >= 3 && !z) c.take(8);
        if (v_ >= 3 && (o & 0x0001)) c.take(24);
        break;
    case 21:  // 3DLINE
        if (v_ >= 3) {
            c.take(16);
            if (!z) c.take(8);
            c.take(16);
            if (!z) c.take(8);
            if (o & 0x0001) c.take(24);
        } else if (v_ >= 1) {
            c.take(16);
            if (o & 0x0001) c.take(8);
            c.take(16);
            if (o & 0x0002) c.take(8);
        }
        break;
    case 2:  // POINT
        c.take(16);
        if (v_ >= 3) {
            if (!z) c.take(8);
            if (o & 0x0001) c.take(24);
            if (o & 0x0002) c.take(8);
        }
        break;
    case 3:  // CIRCLE
        c.take(24);
        if (v_ >= 3 && (o & 0x0001)) c.take(24);
        break;
    case 8:  // ARC
        c.take(40);
        if (v_ >= 3 && (o & 0x0001)) c.take(24);
        break;
    case 9:   // TRACE
    case 11:  // SOLID
        c.take(64);
        if (v_ >= 3 && (o & 0x0001)) c.take(24);
        break;
    case 4:  // SHAPE
        c.take(24);
        c.byte();
        if (o & 0x0001) c.take(8);
        r.hasstyleref = true;
        r.styleref = static_cast<int32_t>(c.byte());
        if (o & 0x0004) c.take(8);
        if (o & 0x0008) c.take(8);
        if (v_ >= 3 && (o & 0x0010)) c.take(24);
        break;
    case 7:  // TEXT
        c.take(24);
        c.text();
        textTail(c, r, 0x0001);
        break;
    case 15:  // ATTDEF
        c.take(24);
        c.text();
        c.text();
        c.text();
        c.byte();
        textTail(c, r, 0x0002);
        break;
    case 16:  // ATTRIB
        c.take(24);
        c.text();
        c.text();
        c.byte();
        if (o & 0x0001) c.byte();
        textTail(c, r, 0x0002);
        break;
    case 12:  // BLOCK
        c.take(16);
        if (v_ >= 3 && (o & 0x0001)) c.take(8);
        if (v_ >= 4 && (o & 0x0002)) c.text();
        if (v_ >= 4 && (o & 0x0004)) c.text();
        break;
    case 14:  // INSERT
        r.hasblockref = true;
        r.blockref = static_cast<int32_t>(c.s16());
        c.take(16);
        for (uint16_t bit : {0x0001, 0x0002, 0x0004, 0x0008})
            if (o & bit) c.take(8);
        if (o & 0x0010) c.s16();
        if (o & 0x0020) c.s16();
        if (o & 0x0040) c.take(8);
        if (o & 0x0080) c.take(8);
        if (v_ >= 3 && (o & 0x0100)) c.take(24);
        break;
    case 17:  // SEQEND
        if (c.end - c.pos == 4) {
            r.hasowner = true;
            r.owner = static_cast<int32_t>(c.l32());
        }
        break;
    case 19:  // POLYLINE
        if (o & 0x0001) c.byte();
        if (o & 0x0002) c.take(8);
        if (o & 0x0004) c.take(8);
        if (v_ >= 3) {
            if (o & 0x0008) c.take(24);
            for (uint16_t bit : {0x0010, 0x0020, 0x0040, 0x0080, 0x0100})
                if (o & bit) c.s16();
        }
        break;
    case 20: {  // VERTEX
        const bool face = v_ >= 4 && (o & 0x4000);
        if (!face) c.take(16);
        if (o & 0x0001) c.take(8);
        if (o & 0x0002) c.take(8);
        if (o & 0x0004) c.take(8);
        if (o & 0x0008) c.byte();
        if (o & 0x0010) c.take(8);
        if (face) {
            for (uint16_t bit : {0x0020, 0x0040, 0x0080, 0x0100})
                if (o & bit) c.s16();
        } else if (v_ >= 3 && (o & 0x0020)) {
            c.take(24);
        }
        break;
    }
    case 22:  // 3DFACE
        if (v_ >= 3) {
            for (int i = 0; i < 4; ++i) {
                c.take(16);
                if (!z) c.take(8);
            }
            if (o & 0x0001) c.s16();
        } else if (v_ >= 1) {
            for (int i = 0; i < 4; ++i) {
                c.take(16);
                if (o & (1 << i)) c.take(8);
            }
        }
        break;
    case 23:  // DIMENSION
        if (v_ >= 1) {
            const int pz = v_ >= 3 ? 8 : 0;
            r.hasblockref = true;
        r.blockref = static_cast<int32_t>(c.s16());
            c.take(16 + pz);
            c.take(16);
            if (o & 0x0001) c.take(16);
            if (o & 0x0002) c.byte();
            if (o & 0x0004) c.text();
            if (o & 0x0008) c.take(16 + pz);
            if (o & 0x0010) c.take(16 + pz);
            if (o & 0x0020) c.take(16 + pz);
            if (o & 0x0040) c.take(16);
            if (o & 0x0080) c.take(8);
            if (o & 0x0100) c.take(8);
            if (v_ >= 4 && (o & 0x0200)) c.take(8);
            if (v_ >= 4 && (o & 0x0400)) c.take(8);
            if (v_ >= 3 && (o & 0x2000)) c.take(8);
            if (v_ >= 3 && (o & 0x4000)) c.take(24);
            if (v_ >= 4 && (o & 0x8000)) {
                r.hasdimstyleref = true;
                r.dimstyleref = static_cast<int32_t>(c.s16());
            }
        }
        break;
    case 24:  // VIEWPORT
        if (v_ >= 4) {
            c.take(40);
            c.s16();
        }
        break;
    default:
        break;
    }
}

void Checker::checkTables() {
    if (v_ < 4) return;
    for (int k = TLAYER; k < NTABLES; ++k) {
        const Table& t = d_.tables[k];
        for (int32_t i = 0; i < t.count; ++i) {
            int64_t at = t.start + static_cast<int64_t>(i) * t.size;
            if (!sealed(at, t.size, kMasks[k]))
                err(std::string(kTableName[k]) + " record " + std::to_string(i) + " CRC does not verify");
        }
    }
}

void Checker::checkBlocks() {
    const Table& t = d_.tables[TBLOCK];
    std::vector<int32_t> defs;
    for (const Record& r : d_.blockdefs)
        if (r.type == 12) defs.push_back(r.addr);
    const int addrat = v_ >= 4 ? 35 : 33;
    for (int32_t i = 0; i < t.count; ++i) {
        int64_t at = t.start + static_cast<int64_t>(i) * t.size;
        uint32_t value = static_cast<uint32_t>(d_.i32(at + addrat));
        std::string id = "BLOCK record " + std::to_string(i);
        if (i >= static_cast<int32_t>(defs.size())) {
            if (value != 0) err(id + " has no definition but the address " + hex(value));
            continue;
        }
        // The relative address in the low 26 bits, bit 30 set in every version.
        const uint32_t expect = (static_cast<uint32_t>(defs[i] - d_.blocksstart) & 0x03FFFFFFu) | 0x40000000u;
        if (v_ >= 4 && !sealed(at, t.size, kMasks[TBLOCK])) err(id + " CRC does not verify");
        if (value != expect) {
            err(id + " definition address " + hex(value) + ", but BLOCK definition " + std::to_string(i) +
                " is at " + hex(expect));
        }
    }
    if (static_cast<int32_t>(defs.size()) > t.count)
        err(std::to_string(defs.size()) + " BLOCK definitions but " + std::to_string(t.count) +
            " BLOCK table records");
}

void Checker::checkReferences() {
    const int32_t layers = d_.tables[TLAYER].count;
    const int32_t ltypes = d_.tables[TLTYPE].count;
    const int32_t blocks = d_.tables[TBLOCK].count;
    const int32_t styles = d_.tables[TSTYLE].count;
    const int32_t dimstyles = d_.tables[TDIMSTYLE].count;
    const int32_t appids = d_.tables[TAPPID].count;
    auto check = [&](const Record& r, const char* what, int32_t value, int32_t count) {
        if (value < 0 || value >= count)
            err("record at " + hex(r.addr) + " (type " + std::to_string(r.type) + ") names " + what + " " +
                std::to_string(value) + " of " + std::to_string(count));
    };
    for (const std::vector<Record>* list : {&d_.entities, &d_.blockdefs}) {
        for (const Record& r : *list) {
            check(r, "layer", r.layer, layers);
            // By block is a linetype number of its own: 32766, one byte 255 before AC1009.
            const bool byblock = r.ltype == (v_ >= 4 ? 32766 : 255);
            if (r.ltype >= 0 && !byblock && !(v_ < 4 && ltypes > 255)) check(r, "linetype", r.ltype, ltypes);
            if (r.hasblockref) check(r, "block", r.blockref, blocks);
            if (r.hasstyleref && styles <= 255) check(r, "style", r.styleref, styles);
            if (r.hasdimstyleref) check(r, "dimension style", r.dimstyleref, dimstyles);
            for (const XItem& x : r.xdata) {
                if (x.type == 1) check(r, "application", x.number, appids);
                if (x.type == 3) check(r, "layer (extended data)", x.number, layers);
            }
        }
    }
    // Linetypes named by the LAYER records.
    const Table& lt = d_.tables[TLAYER];
    const int d = v_ >= 4 ? 2 : 0;
    for (int32_t i = 0; i < lt.count; ++i) {
        int64_t at = lt.start + static_cast<int64_t>(i) * lt.size;
        int16_t n = static_cast<int16_t>(d_.u16(at + 35 + d));
        if (n < 0 || n >= ltypes)
            err("LAYER record " + std::to_string(i) + " names linetype " + std::to_string(n) + " of " +
                std::to_string(ltypes));
    }
    // Viewport entity headers name VIEWPORT records of the entity section.
    if (v_ >= 4) {
        std::map<int32_t, uint8_t> types;
        for (const Record& r : d_.entities) types[r.addr] = r.type;
        const Table& vx = d_.tables[TVX];
        for (int32_t i = 0; i < vx.count; ++i) {
            int32_t a = d_.i32(vx.start + static_cast<int64_t>(i) * vx.size + 35);
            if (i == 0) {
                if (a != -1) err("VX record 0 does not carry the address -1");
                continue;
            }
            auto it = types.find(a);
            if (it == types.end() || it->second != 24)
                err("VX record " + std::to_string(i) + " address " + hex(a) + " is not a VIEWPORT record");
        }
    }
}

void Checker::checkOwners() {
    std::map<int32_t, uint8_t> types;
    for (const Record& r : d_.entities) types[r.addr] = r.type;
    for (const Record& r : d_.blockdefs) types[r.addr] = r.type;
    bool pending = false;
    int32_t pendingvalue = 0;
    int32_t pendingaddr = 0;
    for (const std::vector<Record>* list : {&d_.entities, &d_.blockdefs}) {
        for (const Record& r : *list) {
            if ((r.type == 14 && (r.flags & 0x80)) || r.type == 19) {
                pending = true;
                pendingaddr = r.addr;
                pendingvalue = r.inblocks ? r.addr - d_.blocksstart : r.addr;
            } else if (r.type == 17) {
                const std::string id = "SEQEND at " + hex(r.addr);
                if (r.hasowner) {
                    int32_t target = r.inblocks ? r.owner + d_.blocksstart : r.owner;
                    auto it = types.find(target);
                    if (it == types.end() || (it->second != 14 && it->second != 19))
                        err(id + " owner address " + hex(r.owner) + " is no INSERT or POLYLINE record");
                    else if (!pending || r.owner != pendingvalue)
                        err(id + " owner address " + hex(r.owner) + " is not that of the last INSERT or POLYLINE");
                } else if (pending) {
                    err(id + " carries no owner address, but the record at " + hex(pendingaddr) + " waits for one");
                }
                pending = false;
            }
        }
    }
}

// Flag 0x80 of a POLYLINE announces the VERTEX records behind it: set exactly
// when the next record of its section is a VERTEX. AC1002 files have no
// 3DLINE, 3DFACE or DIMENSION record.
void Checker::checkRecordKinds() {
    for (const std::vector<Record>* list : {&d_.entities, &d_.blockdefs}) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            const Record& r = (*list)[i];
            const std::string id = "record at " + hex(r.addr) + " (type " + std::to_string(r.type) + ")";
            if (r.type == 19) {
                const bool vertices = i + 1 < list->size() && (*list)[i + 1].type == 20;
                if (vertices && !(r.flags & 0x80)) err(id + ": POLYLINE with vertices lacks flag 0x80");
                if (!vertices && (r.flags & 0x80)) err(id + ": POLYLINE without vertices has flag 0x80");
            } else if (r.type != 14 && (r.flags & 0x80)) {
                err(id + ": flag 0x80 on a record that is no INSERT or POLYLINE");
            }
            if (v_ == 0 && (r.type == 21 || r.type == 22 || r.type == 23))
                err(id + ": no such record in AC1002 files");
        }
    }
}

// A VERTEX belongs to the POLYLINE before it, an ATTRIB to the INSERT with
// attributes before it, and the SEQEND closes either; nothing else comes in
// between. In the block-definition section every record lies between a
// BLOCK and its ENDBLK.
void Checker::checkSequences(const std::vector<Record>& records, bool inblocks) {
    const char* where = inblocks ? " in the block definitions" : "";
    int owner = 0;  // type of the open sequence's owner: 19 POLYLINE, 14 INSERT
    int32_t owneraddr = 0;
    bool indef = false;
    int32_t defaddr = 0;
    for (const Record& r : records) {
        const std::string id = "record at " + hex(r.addr) + " (type " + std::to_string(r.type) + ")" + where;
        if (r.type == 20 || r.type == 16 || r.type == 17) {
            const int wanted = r.type == 20 ? 19 : r.type == 16 ? 14 : owner;
            if (owner == 0 || owner != wanted)
                err(id + ": " + (r.type == 20 ? "VERTEX" : r.type == 16 ? "ATTRIB" : "SEQEND") +
                    " without its POLYLINE or INSERT");
            if (r.type == 17) owner = 0;
        } else {
            if (owner != 0)
                err(id + " follows the record at " + hex(owneraddr) + ", whose sequence no SEQEND closed");
            owner = 0;
            if (inblocks && r.type == 12) {
                if (indef) err(id + ": BLOCK inside the definition at " + hex(defaddr));
                indef = true;
                defaddr = r.addr;
            } else if (inblocks && !indef) {
                err(id + " lies outside any block definition");
            } else if (inblocks && r.type == 13) {
                indef = false;
            }
            if ((r.type == 14 && (r.flags & 0x80)) || r.type == 19) {
                owner = r.type;
                owneraddr = r.addr;
            }
        }
        if (inblocks && !indef && (r.type == 20 || r.type == 16 || r.type == 17))
            err(id + " lies outside any block definition");
    }
    if (owner != 0)
        err(std::string("the sequence of the record at ") + hex(owneraddr) + where + " has no SEQEND");
    if (indef) err("the block definition at " + hex(defaddr) + " has no ENDBLK");
}

// Handles name one record each and lie below the drawing's $HANDSEED.
void Checker::checkHandles() {
    uint64_t seed = 0;
    for (int i = 0; i < 8; ++i) seed = seed << 8 | (v_ >= 3 && 1262 + i < static_cast<int64_t>(b_.size()) ? b_[1262 + i] : 0);
    std::map<uint64_t, int32_t> seen;
    for (const std::vector<Record>* list : {&d_.entities, &d_.blockdefs}) {
        for (const Record& r : *list) {
            if (r.handlelen <= 0) continue;
            const std::string id = "record at " + hex(r.addr) + " handle " + hex(static_cast<int64_t>(r.handle));
            if (v_ < 3) err(id + " before AC1006");
            if (r.handle >= seed) err(id + " is not below $HANDSEED " + hex(static_cast<int64_t>(seed)));
            auto [it, fresh] = seen.emplace(r.handle, r.addr);
            if (!fresh) err(id + " repeats that of the record at " + hex(it->second));
        }
    }
}

}  // namespace

uint16_t crc16arc(uint16_t start, const uint8_t* data, std::size_t count) {
    uint16_t crc = start;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

uint16_t Dwg::u16(int64_t at) const {
    if (at < 0 || at + 2 > static_cast<int64_t>(bytes.size())) return 0;
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

int32_t Dwg::i32(int64_t at) const {
    if (at < 0 || at + 4 > static_cast<int64_t>(bytes.size())) return 0;
    uint32_t v = bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (uint32_t(bytes[at + 3]) << 24);
    return static_cast<int32_t>(v);
}

double Dwg::f64(int64_t at) const {
    double x = 0;
    if (at >= 0 && at + 8 <= static_cast<int64_t>(bytes.size())) std::memcpy(&x, &bytes[at], 8);
    return x;
}

std::string Dwg::report() const {
    std::string s;
    std::size_t n = 0;
    for (const std::string& e : errors) {
        if (++n > 40) {
            s += "... and " + std::to_string(errors.size() - 40) + " more\n";
            break;
        }
        s += e + "\n";
    }
    return s;
}

Dwg checkDwg(const std::vector<uint8_t>& bytes) {
    Dwg d;
    d.bytes = bytes;
    Checker(d).run();
    return d;
}

Dwg checkDwgFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        Dwg d;
        d.errors.push_back("cannot open " + path);
        return d;
    }
    std::fclose(f);
    return checkDwg(readFileBytes(path));
}

// ---- running the program ----------------------------------------------------

std::vector<uint8_t> readFileBytes(const std::string& path) {
    std::vector<uint8_t> out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

bool copyFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
}

std::string runQuarn(const std::string& argument) {
    const quarntest::RunResult r = quarntest::runQuarn(".", {argument});
    return r.output + r.errors;
}

std::string failureLines(const std::string& output) {
    std::string found;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("QUARN : ") != std::string::npos || line.find("FATAL ERROR") != std::string::npos ||
            line.find("UNKNOWN ERROR CODE") != std::string::npos)
            found += line + "\n";
    }
    return found;
}

}  // namespace dwgcheck
