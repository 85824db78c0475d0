/*
 * Lets a test see a drawing at two depths: as the groups the converter's reader hands on, and as
 * the finished DWG. For the first, the file is read in this process once per pass, each time from
 * a fresh open, and the resulting group list is then cut into entities and blocks. The passes
 * share the converter's global state, dxfType among it, so their order matters. For the second,
 * the built program runs on a copy in a scratch directory and its result goes through the
 * structure checker.
 */
#include "modern_support.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "converter.h"
#include "modern_dxf.h"
#include "run_quarn.h"

namespace moderntest {

namespace {

// Needs dxfType set beforehand, since it decides both the open mode and whether a sentinel is
// skipped. On true the caller owns f and closes it; on false f is null and there is nothing to
// close.
bool openAndRead(const std::string& path, FILE*& f)
{
    f = std::fopen(path.c_str(), dxfType == dxfBinary ? "rb" : "r");
    if (f == nullptr) return false;
    if (dxfType == dxfBinary) skipBinarySentinel(f);
    return true;
}

// The whole file; with `blocksOnly` up to the end of the BLOCKS section, as
// the block-name pass reads it.
void readAll(FILE* f, std::vector<Group>* out, bool blocksOnly = false)
{
    char code[groupTextSize], value[groupTextSize];
    bool sectionName = false, inBlocks = false;
    while (readGroup(f, code, value) == resultSuccess) {
        // Stored before the tests below, so the EOF or ENDSEC that ends the reading is in the list
        // too.
        if (out != nullptr) out->push_back({groupCode(code), value});
        const int c = groupCode(code);
        if (c == 0 && std::string(value) == "EOF") break;
        if (blocksOnly) {
            // sectionName still describes the previous group here, so this test has to come before
            // its update. For 0 SECTION, 2 BLOCKS the first group sets sectionName and the second
            // sets inBlocks; a later 2 group, such as a block's name, finds sectionName false and
            // changes nothing.
            if (sectionName && c == 2) inBlocks = std::string(value) == "BLOCKS";
            sectionName = c == 0 && std::string(value) == "SECTION";
            if (inBlocks && c == 0 && std::string(value) == "ENDSEC") break;
        }
    }
}

// The span of the BLOCKS section in a group list: from its 0 SECTION to its
// 0 ENDSEC (both included); empty when there is none.
std::pair<size_t, size_t> blocksSpan(const std::vector<Group>& groups)
{
    // The pair is half-open: SECTION at 4, BLOCKS at 5 and ENDSEC at 9 give {4, 10}. A section
    // without ENDSEC runs to the end of the list.
    for (size_t i = 0; i + 1 < groups.size(); ++i) {
        if (groups[i].code != 0 || groups[i].value != "SECTION") continue;
        if (groups[i + 1].code != 2 || groups[i + 1].value != "BLOCKS") continue;
        for (size_t k = i + 2; k < groups.size(); ++k)
            if (groups[k].code == 0 && groups[k].value == "ENDSEC") return {i, k + 1};
        return {i, groups.size()};
    }
    return {0, 0};
}

// The BLOCKS section of `stream` replaced by the one of `definitions`.
void spliceBlocks(std::vector<Group>& stream, const std::vector<Group>& definitions)
{
    const auto [from, to] = blocksSpan(stream);
    const auto [dfrom, dto] = blocksSpan(definitions);
    // A span that was found holds at least its SECTION and name groups, so equal ends mean no
    // section. If either list lacks one, the stream stays as it was.
    if (from == to || dfrom == dto) return;
    std::vector<Group> out(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(from));
    out.insert(out.end(), definitions.begin() + static_cast<std::ptrdiff_t>(dfrom),
               definitions.begin() + static_cast<std::ptrdiff_t>(dto));
    out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(to), stream.end());
    stream = std::move(out);
}

}  // namespace

Filtered readFiltered(const std::string& path, bool withHeader)
{
    Filtered r;
    // Starts before the first converter call, so that whatever the reading prints ends up in
    // r.output and not among the test's own output.
    quarntest::StdoutCapture capture;
    createTempFiles();
    // openAndRead depends on this value. For a file of neither type no pass runs, and the result
    // has empty lists beside the captured output.
    dxfType = setDXFFileType(path.c_str());
    if (dxfType == dxfASCII || dxfType == dxfBinary) {
        FILE* f = nullptr;
        // The HEADER pass: its values (the extents among them) into kvhd.
        if (withHeader && openAndRead(path, f)) {
            startModernPass(ModernPass::header);
            setHeaderValues(f);
            std::fclose(f);
        }
        if (openAndRead(path, f)) {
            startModernPass(ModernPass::blockNames);
            // No list is passed: the groups are dropped and the pass runs just for what reading
            // them leaves behind in the converter.
            readAll(f, nullptr, true);
            std::fclose(f);
        }
        if (openAndRead(path, f)) {
            startModernPass(ModernPass::entities);
            readAll(f, &r.stream);
            std::fclose(f);
        }
        // The BLOCKS section as the definition pass reads it (the entity
        // pass only passes over it), in place of the entity pass's reading.
        if (openAndRead(path, f)) {
            startModernPass(ModernPass::definitions);
            std::vector<Group> definitions;
            readAll(f, &definitions, true);
            spliceBlocks(r.stream, definitions);
            // The numbers behind the DXF's own definitions are not known
            // here: the replay starts at the first anonymous block's.
            if (startModernReplay(INT32_MAX)) {
                char code[groupTextSize], value[groupTextSize];
                // The replay comes through the same readGroup and the same f, which therefore
                // stays open until endModernReplay.
                while (readGroup(f, code, value) == resultSuccess) {
                    r.blocks.push_back({groupCode(code), value});
                    if (groupCode(code) == 0 && std::string(value) == "ENDSEC") break;
                }
                endModernReplay();
            }
            std::fclose(f);
        }
    }
    deleteTempFiles();
    r.output = capture.text();
    return r;
}

// An entity is a 0 group plus all groups up to the next 0, so 0 LINE, 8 A, 10 1.5, 0 ENDSEC gives
// one entity of three groups. With an empty section name, entities outside any section count as
// well, which blocksOf needs: the replayed definitions need not open with a SECTION group.
std::vector<Entity> entities(const std::vector<Group>& groups, const std::string& section)
{
    std::vector<Entity> out;
    std::string current;
    bool nameNext = false;
    for (size_t i = 0; i < groups.size(); ++i) {
        const Group& g = groups[i];
        // The group behind 0 SECTION is consumed here as the section's name and cannot start an
        // entity.
        if (nameNext) {
            nameNext = false;
            if (g.code == 2) current = g.value;
            continue;
        }
        if (g.code != 0) continue;
        if (g.value == "SECTION") {
            nameNext = true;
            continue;
        }
        if (g.value == "ENDSEC") {
            current.clear();
            continue;
        }
        if (g.value == "EOF") break;
        if (!section.empty() && current != section) continue;
        Entity e{g};
        for (size_t k = i + 1; k < groups.size() && groups[k].code != 0; ++k) e.push_back(groups[k]);
        out.push_back(e);
    }
    return out;
}

std::vector<Entity> ofType(const std::vector<Entity>& list, const std::string& type)
{
    std::vector<Entity> out;
    for (const Entity& e : list)
        if (!e.empty() && e[0].value == type) out.push_back(e);
    return out;
}

// The search starts at the entity's own 0 group, so code 0 yields its type.
std::string value(const Entity& e, int code, const std::string& fallback)
{
    for (const Group& g : e)
        if (g.code == code) return g.value;
    return fallback;
}

// The fallback stands for a missing group, not for a bad number: a value that strtod cannot parse
// gives 0.0.
double real(const Entity& e, int code, double fallback)
{
    for (const Group& g : e)
        if (g.code == code) return std::strtod(g.value.c_str(), nullptr);
    return fallback;
}

std::vector<std::string> values(const Entity& e, int code)
{
    std::vector<std::string> out;
    for (const Group& g : e)
        if (g.code == code) out.push_back(g.value);
    return out;
}

// Entities ahead of the first BLOCK are dropped, as there is no block to put them in. Indexing
// e[0] holds because entities() starts each entity with its 0 group.
std::vector<Block> blocksOf(const std::vector<Group>& blockGroups)
{
    std::vector<Block> out;
    for (const Entity& e : entities(blockGroups)) {
        if (e[0].value == "BLOCK") {
            out.push_back(Block{value(e, 2), {}});
        } else if (e[0].value != "ENDBLK" && !out.empty()) {
            out.back().entities.push_back(e);
        }
    }
    return out;
}

Converted convertDrawing(const std::string& path)
{
    // Read before convertText changes the working directory, so a relative path still resolves
    // against the caller's. The string carries the bytes unchanged, zero bytes included, so binary
    // drawings pass through too.
    const std::vector<uint8_t> bytes = dwgcheck::readFileBytes(path);
    return convertText(std::string(bytes.begin(), bytes.end()));
}

// Everything wanted from the scratch directory is loaded into the result before dir goes out of
// scope and deletes it. Check made before dwg: without a DWG the default one has no errors, so its
// ok() returns true.
Converted convertText(const std::string& dxf)
{
    Converted c;
    dwgcheck::ScratchDir dir;
    if (!dwgcheck::writeFileBytes("in.dxf", std::vector<uint8_t>(dxf.begin(), dxf.end()))) return c;
    c.output = dwgcheck::runQuarn("in.dxf");
    const std::vector<uint8_t> dwg = dwgcheck::readFileBytes("in.DWG");
    c.made = !dwg.empty();
    if (c.made) c.dwg = dwgcheck::checkDwg(dwg);
    return c;
}

// The comparison is exact, so case matters and a type outside the list returns false.
bool drawnInRelease12(const std::string& type)
{
    static const char* const drawn[] = {
        "LWPOLYLINE",
        "MLINE",
        "MULTILEADER",
        "MLEADER",
        "ELLIPSE",
        "SPLINE",
        "HELIX",
        "XLINE",
        "RAY",
        "MESH",
        "MTEXT",
        "ACAD_TABLE",
        "ARC_DIMENSION",
        "LARGE_RADIAL_DIMENSION",
        "LEADER",
        "HATCH",
    };
    for (const char* d : drawn)
        if (type == d) return true;
    return false;
}

// Record keeps its type byte with bit 7 cleared, so pass the type number without that bit.
size_t recordCount(const dwgcheck::Dwg& dwg, uint8_t type, bool inBlocks)
{
    size_t n = 0;
    for (const auto& r : inBlocks ? dwg.blockdefs : dwg.entities)
        if (r.type == type) ++n;
    return n;
}

}  // namespace moderntest
