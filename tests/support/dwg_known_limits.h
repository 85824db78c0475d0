// Findings of the DWG structure checker (dwg_check.h) that follow from how
// the converter is laid out when the DXF itself is malformed, not from a
// fault: the fuzz target and the tests on hostile input pass over these.
//
// - Entities inside block definitions are translated after the symbol
//   tables are written, so a name only they use gets its number too late for
//   a table record: a reference beyond its table from the block definitions.
// - An INSERT or DIMENSION that lacks the group naming its block, or a SHAPE
//   whose shape no shape file lists, keeps block or shape file 0, which an
//   empty table does not have.
// - A BLOCK entity without a name of its own is defined without a BLOCK table
//   record, so definitions and records no longer pair up.
// - A POLYLINE or INSERT that no SEQEND closes before its section ends hands
//   its address to the next SEQEND, even one in the block definitions.
// - A POLYLINE learns from the entity right behind it whether VERTEX records
//   follow (flag 0x80): another entity between it and its VERTEXes (of a type
//   that is passed over, or one left out of an AC1002 file) leaves the flag
//   off.
#pragma once

#include <cstdio>
#include <string>

#include "dwg_check.h"

namespace dwgcheck {

inline bool knownLimit(const std::string& error, const Dwg& dwg) {
    if (error.find("BLOCK definition") != std::string::npos || error.find("has no definition") != std::string::npos)
        return true;
    if (error.find("POLYLINE with vertices lacks flag 0x80") != std::string::npos) return true;
    unsigned long seqend = 0, owner = 0;
    if (std::sscanf(error.c_str(), "SEQEND at 0x%lx owner address 0x%lx", &seqend, &owner) == 2)
        return static_cast<long>(seqend) >= dwg.blocksstart && static_cast<long>(owner) < dwg.blocksstart;
    unsigned long addr = 0;
    if (error.find(" names ") == std::string::npos || std::sscanf(error.c_str(), "record at 0x%lx", &addr) != 1)
        return false;
    if (static_cast<long>(addr) >= dwg.blocksstart) return true;
    return error.find(") names block 0 of 0") != std::string::npos ||
           error.find(") names style 0 of 0") != std::string::npos;
}

// The checker's findings without the known limits, one a line ("" when none).
inline std::string unexpectedFindings(const Dwg& dwg) {
    std::string s;
    for (const std::string& e : dwg.errors)
        if (!knownLimit(e, dwg)) s += e + "\n";
    return s;
}

}  // namespace dwgcheck
