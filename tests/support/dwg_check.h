// A small independent DWG reader for the tests: it takes a DWG file apart from
// its bytes alone and checks its structure (directory against sections, record
// chains, CRCs, reference numbers, block definition addresses, SEQEND owners,
// whole sequences and block definitions, unique handles below $HANDSEED).
// It shares no code with the writer, so a fault in the writer cannot hide
// itself by being repeated here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run_quarn.h"

namespace dwgcheck {

enum TableKind { TBLOCK, TLAYER, TSTYLE, TLTYPE, TVIEW, TUCS, TVPORT, TAPPID, TDIMSTYLE, TVX, NTABLES };

struct Table {
    uint16_t size = 0;
    int32_t count = 0;
    int32_t start = 0;
};

// One extended-data item: its type byte (group code - 1000), where its value
// starts in the file, and the value where it is a number (1001, 1003, 1070, 1071).
struct XItem {
    uint8_t type = 0;
    int32_t valueaddr = 0;
    int32_t number = 0;
};

// One entity record, decoded as far as the checks need.
struct Record {
    int32_t addr = 0;          // file address
    bool inblocks = false;     // in the block-definition section
    uint8_t type = 0;          // type byte without bit 7
    uint8_t flags = 0;         // byte 1
    uint16_t length = 0;       // bytes 2-3
    int16_t layer = 0;
    uint16_t opts = 0;         // bytes 6-7
    uint8_t extra = 0;         // AC1009 byte 8 (0 when absent)
    uint16_t xdatasize = 0;
    std::vector<XItem> xdata;
    int32_t ltype = -1;        // linetype number when present
    bool hasblockref = false;  // INSERT block / DIMENSION block number
    int32_t blockref = 0;
    bool hasstyleref = false;  // text style (TEXT, ATTDEF, ATTRIB) or shape file (SHAPE)
    int32_t styleref = 0;
    bool hasdimstyleref = false;  // DIMENSION style (AC1009)
    int32_t dimstyleref = 0;
    int handlelen = -1;        // bytes of the record's handle (-1: no handle field)
    uint64_t handle = 0;       // its value
    bool hasowner = false;     // SEQEND carrying an owner address
    int32_t owner = 0;
    int32_t typefields = 0;    // file address of the type fields
};

struct Dwg {
    int version = -1;          // 0..4 for AC1002, AC1003, AC1004, AC1006, AC1009
    uint32_t filesize = 0;
    int32_t entitiesstart = 0, entitiesend = 0, blocksstart = 0, blocksizeword = 0, extrasstart = 0;
    Table tables[NTABLES];
    std::vector<Record> entities;
    std::vector<Record> blockdefs;
    std::vector<std::string> errors;  // empty: the file passed every check
    std::vector<uint8_t> bytes;

    bool ok() const { return errors.empty(); }
    std::string report() const;       // the errors, one a line (at most the first 40)
    // Little-endian numbers at a file offset (0 beyond the end).
    uint16_t u16(int64_t at) const;
    int32_t i32(int64_t at) const;
    double f64(int64_t at) const;
};

// CRC-16/ARC (reflected polynomial 0xA001) from a start value, no final XOR.
uint16_t crc16arc(uint16_t start, const uint8_t* data, std::size_t count);

Dwg checkDwg(const std::vector<uint8_t>& bytes);
Dwg checkDwgFile(const std::string& path);

// ---- running the program in a scratch directory -------------------------

// A fresh temporary directory that the process works in while the object
// lives: it is made and entered at construction, left and removed with
// everything in it at destruction.
using ScratchDir = quarntest::InTempDir;

std::vector<uint8_t> readFileBytes(const std::string& path);
bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool copyFile(const std::string& from, const std::string& to);

// Runs the built program with one argument in the current directory and
// returns what it printed on standard output.
std::string runQuarn(const std::string& argument);

// The lines of the program's output that report a failure ("    QUARN : ",
// "FATAL ERROR", the unknown error code line); empty when there are none.
std::string failureLines(const std::string& output);

}  // namespace dwgcheck
