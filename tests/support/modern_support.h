// Test helpers for the entity types of later releases: what the filter hands
// the translators for a drawing (the stream of release-12 groups, and the
// anonymous block definitions read back behind the DXF's own), and whole
// conversions into checked DWGs.
#pragma once

#include <string>
#include <vector>

#include "dwg_check.h"

namespace moderntest {

struct Group {
    int code;
    std::string value;
};
using Entity = std::vector<Group>;   // a 0 group and what follows it up to the next 0

struct Filtered {
    std::vector<Group> stream;   // the whole file as the translators read it
    std::vector<Group> blocks;   // the anonymous block definitions (BLOCK ... ENDBLK), then 0 ENDSEC
    std::string output;          // what the reading printed (warning lines, spinner)
};

// Reads a drawing in-process the way the passes do: with `withHeader` the
// HEADER section into kvhd (defaults for what it lacks; else kvhd stays as
// it is), the BLOCKS section in the block-name pass, then the whole file as
// the entity pass reads it, with its BLOCKS section as the definition pass
// reads it, then the anonymous blocks. Works in the current directory (name index files): use it
// inside a dwgcheck::ScratchDir.
Filtered readFiltered(const std::string& path, bool withHeader = false);

// The entities of a group list (optionally of one section: "ENTITIES", "BLOCKS").
std::vector<Entity> entities(const std::vector<Group>& groups, const std::string& section = "");
// The entities of one type.
std::vector<Entity> ofType(const std::vector<Entity>& list, const std::string& type);
// The value of the first group `code` of an entity; `fallback` when it has none.
std::string value(const Entity& e, int code, const std::string& fallback = "");
double real(const Entity& e, int code, double fallback = 0.0);
// Every value of group `code`.
std::vector<std::string> values(const Entity& e, int code);
// The anonymous blocks: name -> its entities.
struct Block {
    std::string name;
    std::vector<Entity> entities;
};
std::vector<Block> blocksOf(const std::vector<Group>& blockGroups);

struct Converted {
    std::string output;
    dwgcheck::Dwg dwg;
    bool made = false;
};
// Converts a copy of the drawing in a scratch directory and checks the DWG.
Converted convertDrawing(const std::string& path);
// The same for a drawing given as its text.
Converted convertText(const std::string& dxf);

// Entity types of later releases that the converter draws in release-12
// form (every one of them, wherever it stands).
bool drawnInRelease12(const std::string& type);

// How many records of an entity type the DWG holds (entities or block definitions).
size_t recordCount(const dwgcheck::Dwg& dwg, uint8_t type, bool inBlocks);

}  // namespace moderntest
