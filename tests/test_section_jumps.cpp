// The passes' later searches for a section go straight to where the first
// search of the conversion found it. A conversion that jumps must give the
// DWG, the console output (spinner included) and the result of one that
// reads from the end of the HEADER every time, byte for byte.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "converter.h"
#include "drawing_builder.h"
#include "run_quarn.h"

namespace {

namespace fs = std::filesystem;
using quarntest::Group;
using quarntest::Groups;
using quarntest::InTempDir;
using quarntest::readFile;
using quarntest::StdoutCapture;
using quarntest::writeFile;

struct Conversion {
    int16_t result = 0;
    std::string dwg;
    std::string console;
    int jumps = 0;
    uint64_t spinner = 0;   // the spinner's word when the conversion began
};

// The spinner's word of a process that has printed nothing yet.
const uint64_t spinnerAtStart = groupReader::spinnerTurns;

// Converts `files` (name, bytes) one after the other in one process, in a
// fresh directory, with the jumps on or off, the spinner starting at `spinner`.
std::vector<Conversion> convertAll(const std::vector<std::pair<std::string, std::string>>& files, bool jumps,
                                   uint64_t spinner = spinnerAtStart) {
    InTempDir here;
    std::vector<Conversion> out;
    setSectionJumps(jumps);
    groupReader::spinnerTurns = spinner;
    for (const auto& [name, bytes] : files) {
        writeFile(name, bytes);
        Conversion c;
        c.spinner = groupReader::spinnerTurns;
        {
            StdoutCapture capture;
            c.result = quarnFile(name.c_str());
            c.console = capture.text();
        }
        c.jumps = sectionJumpsMade();
        std::string dwgName = name;
        dwgName.replace(dwgName.size() - 3, 3, "DWG");
        if (quarntest::fileExists(dwgName)) c.dwg = readFile(dwgName);
        out.push_back(std::move(c));
    }
    setSectionJumps(true);
    return out;
}

Conversion convertOne(const std::string& bytes, bool jumps, const std::string& name = "drawing.dxf",
                      uint64_t spinner = spinnerAtStart) {
    return convertAll({{name, bytes}}, jumps, spinner)[0];
}

// The conversion with jumps equals the one without; the number of jumps made.
int expectSameAsSearching(const std::string& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    const Conversion searching = convertOne(bytes, false);
    const Conversion jumping = convertOne(bytes, true);
    EXPECT_EQ(searching.jumps, 0);
    EXPECT_EQ(jumping.result, searching.result);
    EXPECT_TRUE(jumping.dwg == searching.dwg) << "DWG differs (" << jumping.dwg.size() << " against "
                                              << searching.dwg.size() << " bytes)";
    EXPECT_TRUE(jumping.console == searching.console)
        << "console differs (" << jumping.console.size() << " against " << searching.console.size() << " bytes)";
    return jumping.jumps;
}

std::string fixture(const std::string& relative) { return readFile(std::string(QUARN_FIXTURES) + "/" + relative); }

// ---- sections of an ASCII DXF, to lay a drawing out another way ----

struct Section {
    std::string name;    // "" for what lies outside the sections (the EOF group)
    std::string bytes;   // from its 0 SECTION to its 0 ENDSEC, both lines of each group
};

std::vector<Section> sectionsOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start + 1));
    auto trimmed = [](std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
        size_t i = 0;
        while (i < s.size() && s[i] == ' ') ++i;
        return s.substr(i);
    };
    std::vector<Section> out;
    Section* open = nullptr;
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        const std::string code = trimmed(lines[i]), value = trimmed(lines[i + 1]);
        if (open == nullptr) {
            out.push_back(Section{});
            open = &out.back();
            if (code == "0" && value == "SECTION" && i + 3 < lines.size()) open->name = trimmed(lines[i + 3]);
        }
        open->bytes += lines[i] + lines[i + 1];
        if (code == "0" && (value == "ENDSEC" || open->name.empty())) open = nullptr;
    }
    return out;
}

// The drawing with its sections in the order `names` gives (sections it
// does not name are left out), the EOF group behind them.
std::string laidOut(const std::string& text, const std::vector<std::string>& names) {
    const std::vector<Section> sections = sectionsOf(text);
    std::string out;
    for (const std::string& name : names) {
        for (const Section& s : sections) {
            if (s.name == name) out += s.bytes;
        }
    }
    for (const Section& s : sections) {
        if (s.name.empty()) out += s.bytes;
    }
    return out;
}

// ---- whole drawings ----

// Every kind of drawing: release 12 and older (ASCII and binary, with and
// without the viewport pass), and modern ones whose TABLES and BLOCKS hold
// entities of later types (MTEXT, LEADER, tables and dimensions, HATCH,
// LWPOLYLINE, splines) that become anonymous blocks or are drawn in place.
TEST(SectionJumps, DrawingsConvertAsWhenEverySearchReadsFromTheHeader) {
    const char* fixtures[] = {
        "bench/bench-ascii-ac1009.dxf",
        "bench/bench-bin-ac1009.dxf",
        "bench/bench-ascii-ac1004.dxf",
        "bench/bench-bin-ac1006.dxf",
        "bench/bench-modern-ascii-ac1015.dxf",
        "bench/bench-modern-bin-ac1032.dxf",
        "bench/bench-later-ascii-ac1024.dxf",
        "bench/bench-hatches-bin-ac1015.dxf",
        "e2e/drawing-ascii-ac1002.dxf",
        "e2e/drawing-bin-ac1009.dxf",
        "modern/drawing-ascii-ac1015.dxf",
        "modern/drawing-bin-ac1032.dxf",
        "modern/cyrillic-bin-ac1018.dxf",
        "modern_entities/texts-ascii-ac1015.dxf",
        "modern_entities/texts-bin-ac1032.dxf",
        "modern_entities/hatches-ascii-ac1015.dxf",
        "modern_entities/polylines-bin-ac1015.dxf",
        "modern_entities/blocks-ascii-ac1032.dxf",
        "modern_entities/curves-ascii-ac1015.dxf",
        "modern_entities/leaders-bin-ac1024.dxf",
    };
    for (const char* f : fixtures) {
        const std::string bytes = fixture(f);
        ASSERT_FALSE(bytes.empty()) << f;
        // Each has a BLOCKS section, searched for twice; the drawings
        // written as AC1009 search for their ENTITIES twice as well.
        EXPECT_GE(expectSameAsSearching(bytes, f), 1) << f;
    }
}

TEST(SectionJumps, ModernDrawingsJumpToTheirEntitiesAndTheirBlocks) {
    for (const char* f : {"modern_entities/texts-ascii-ac1015.dxf", "modern_entities/hatches-bin-ac1032.dxf",
                          "bench/bench-ascii-ac1009.dxf"}) {
        // The first search for ENTITIES goes on from the end of BLOCKS, where
        // the block-name pass stopped; the second jumps to ENTITIES, the
        // second for BLOCKS to BLOCKS.
        EXPECT_EQ(expectSameAsSearching(fixture(f), f), 3) << f;
    }
}

// A BLOCKS section without its ENDSEC: the block-name pass reads on into
// the ENTITIES section up to its ENDSEC, which is no end of BLOCKS that a
// search for ENTITIES could go on from.
TEST(SectionJumps, BlocksLeftOpenAreNoPlaceToGoOnFrom) {
    for (const char* f : {"modern_entities/texts-ascii-ac1015.dxf", "bench/bench-ascii-ac1009.dxf"}) {
        std::string bytes = fixture(f);
        const size_t blocks = bytes.find("BLOCKS");
        ASSERT_NE(blocks, std::string::npos) << f;
        const size_t end = bytes.find("ENDSEC", blocks);
        ASSERT_NE(end, std::string::npos) << f;
        // The ENDSEC line and the code line before it.
        const size_t codeLine = bytes.rfind('\n', bytes.rfind('\n', end) - 1) + 1;
        const size_t next = bytes.find('\n', end) + 1;
        bytes.erase(codeLine, next - codeLine);
        ASSERT_LT(bytes.find("ENTITIES"), bytes.find("ENDSEC", blocks)) << f;
        EXPECT_LE(expectSameAsSearching(bytes, f), 2) << f;
    }
}

// The drawings of CAD programs, where they are at hand.
TEST(SectionJumps, CorpusDrawingsConvertAsWhenEverySearchReads) {
    const fs::path corpus(QUARN_CORPUS);
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    int seen = 0;
    for (const fs::path& dir : {corpus, corpus / "modern"}) {
        if (!fs::is_directory(dir)) continue;
        for (const auto& e : fs::directory_iterator(dir)) {
            std::string ext = e.path().extension().string();
            for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (!e.is_regular_file() || ext != ".dxf") continue;
            expectSameAsSearching(readFile(e.path().string()), e.path().filename().string());
            ++seen;
        }
    }
    if (seen == 0) GTEST_SKIP() << "no drawings in " << corpus;
}

// ---- other layouts ----

// ENTITIES in front of BLOCKS: in a modern drawing the search for BLOCKS
// passes over entities whose later types give other groups once their
// anonymous blocks are made (an INSERT naming the block in place of
// nothing), so a later search must read them again; the one for ENTITIES
// still jumps. A release-12 drawing jumps to both.
TEST(SectionJumps, EntitiesInFrontOfBlocksAreReadAgain) {
    const struct {
        const char* fixture;
        int jumps;
    } cases[] = {
        {"modern_entities/texts-ascii-ac1015.dxf", 1},
        {"modern_entities/hatches-ascii-ac1015.dxf", 1},
        {"modern_entities/polylines-ascii-ac1032.dxf", 1},
        {"bench/bench-ascii-ac1009.dxf", 2},
        {"bench/bench-ascii-ac1004.dxf", 1},   // no viewport pass: ENTITIES is searched for once
    };
    for (const auto& c : cases) {
        const std::string bytes =
            laidOut(fixture(c.fixture), {"HEADER", "CLASSES", "TABLES", "ENTITIES", "BLOCKS", "OBJECTS"});
        ASSERT_NE(bytes.find("ENTITIES"), std::string::npos);
        EXPECT_EQ(expectSameAsSearching(bytes, c.fixture), c.jumps) << c.fixture;
    }
}

// BLOCKS behind ENTITIES's neighbours, TABLES behind everything, no BLOCKS
// at all (the second search for it goes straight to the EOF group, and the
// anonymous blocks alone make the definitions), no TABLES.
TEST(SectionJumps, OtherLayoutsConvertAsWhenEverySearchReads) {
    const std::vector<std::vector<std::string>> layouts = {
        {"HEADER", "BLOCKS", "CLASSES", "TABLES", "ENTITIES", "OBJECTS"},
        {"HEADER", "CLASSES", "BLOCKS", "ENTITIES", "OBJECTS", "TABLES"},
        {"HEADER", "CLASSES", "TABLES", "ENTITIES", "OBJECTS"},
        {"HEADER", "BLOCKS", "ENTITIES"},
    };
    for (const char* f : {"modern_entities/texts-ascii-ac1015.dxf", "modern_entities/hatches-ascii-ac1032.dxf",
                          "bench/bench-ascii-ac1009.dxf"}) {
        for (const auto& layout : layouts) {
            std::string what = f;
            for (const std::string& s : layout) what += " " + s;
            expectSameAsSearching(laidOut(fixture(f), layout), what);
        }
    }
}

// Without BLOCKS the search for it reads up to the EOF group: a release-12
// drawing goes straight there the second time, and the definitions are
// those of the anonymous blocks alone.
TEST(SectionJumps, MissingBlocksSectionIsRememberedAsMissing) {
    const struct {
        const char* fixture;
        int jumps;
    } cases[] = {
        {"bench/bench-ascii-ac1009.dxf", 2},
        {"e2e/drawing-ascii-ac1009.dxf", 2},
        {"modern_entities/texts-ascii-ac1015.dxf", 1},   // passes ENTITIES: searched for again
    };
    for (const auto& c : cases) {
        const std::string bytes = laidOut(fixture(c.fixture), {"HEADER", "CLASSES", "TABLES", "ENTITIES"});
        ASSERT_EQ(bytes.find("BLOCKS"), std::string::npos) << c.fixture;
        EXPECT_EQ(expectSameAsSearching(bytes, c.fixture), c.jumps) << c.fixture;
        EXPECT_EQ(convertOne(bytes, true).result, resultSuccess) << c.fixture;
    }
    // Binary, written as AC1009 and as AC1004 (no viewport pass).
    for (const char* version : {"AC1009", "AC1004"}) {
        Groups groups;
        bool inBlocks = false;
        for (const Group& g : quarntest::drawing(version)) {
            if (g.code == 2 && g.value == "BLOCKS" && !groups.empty() && groups.back().value == "SECTION") {
                groups.pop_back();
                inBlocks = true;
            }
            if (!inBlocks) groups.push_back(g);
            if (inBlocks && g.code == 0 && g.value == "ENDSEC") inBlocks = false;
        }
        const std::string bytes = quarntest::binaryDXF(groups);
        EXPECT_EQ(expectSameAsSearching(bytes, version), std::string(version) == "AC1009" ? 2 : 1) << version;
        EXPECT_EQ(convertOne(bytes, true).result, resultSuccess) << version;
    }
}

// A drawing cut short: the same result, messages and files either way.
TEST(SectionJumps, DrawingsCutShortFailAlike) {
    for (const char* f : {"modern_entities/texts-ascii-ac1015.dxf", "bench/bench-ascii-ac1009.dxf",
                          "bench/bench-bin-ac1009.dxf", "bench/bench-modern-bin-ac1032.dxf"}) {
        const std::string bytes = fixture(f);
        for (const char* section : {"TABLES", "BLOCKS", "ENTITIES"}) {
            // Cut in the middle of the section's contents.
            const size_t at = bytes.find(section);
            ASSERT_NE(at, std::string::npos) << f << " " << section;
            const size_t end = bytes.find("ENDSEC", at);
            ASSERT_NE(end, std::string::npos);
            const std::string cut = bytes.substr(0, at + (end - at) / 2);
            expectSameAsSearching(cut, std::string(f) + " cut in " + section);
            EXPECT_NE(convertOne(cut, true).result, resultSuccess);
        }
    }
}

// Each conversion starts with nothing remembered: a drawing converted after
// another, whose sections lie elsewhere, is read as on its own.
TEST(SectionJumps, NextDrawingOfTheRunSearchesAfresh) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"first.dxf", fixture("modern_entities/texts-ascii-ac1015.dxf")},
        {"second.dxf", fixture("modern_entities/hatches-ascii-ac1015.dxf")},
        {"third.dxf", fixture("bench/bench-ascii-ac1009.dxf")},
        {"fourth.dxf", fixture("modern/drawing-bin-ac1032.dxf")},
    };
    const std::vector<Conversion> together = convertAll(files, true);
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].first);
        const Conversion alone = convertOne(files[i].second, false, files[i].first, together[i].spinner);
        EXPECT_EQ(together[i].result, alone.result);
        EXPECT_TRUE(together[i].dwg == alone.dwg);
        EXPECT_TRUE(together[i].console == alone.console);
        EXPECT_EQ(together[i].jumps, 3);
    }
}

// A drawing built group by group: two STYLE and two DIMSTYLE entries of one
// name (the last entry of a name gives its values), later-type entities in
// a block and in ENTITIES, and a VIEWPORT, so that the filter's state at
// the places found covers tables, blocks held for their names and viewport
// settings.
TEST(SectionJumps, SmallModernDrawingConvertsAsWhenEverySearchReads) {
    const Groups tables = {
        {0, "SECTION"}, {2, "TABLES"},
        {0, "TABLE"}, {2, "STYLE"}, {70, "2"},
        {0, "STYLE"}, {5, "11"}, {2, "Narrow"}, {70, "0"}, {40, "0.0"}, {41, "0.5"}, {3, "txt"},
        {0, "STYLE"}, {5, "12"}, {2, "NARROW"}, {70, "0"}, {40, "0.0"}, {41, "2.0"}, {3, "txt"},
        {0, "ENDTAB"},
        {0, "TABLE"}, {2, "DIMSTYLE"}, {70, "2"},
        {0, "DIMSTYLE"}, {105, "21"}, {2, "Arrows"}, {70, "0"}, {41, "0.5"}, {40, "1.0"},
        {0, "DIMSTYLE"}, {105, "22"}, {2, "ARROWS"}, {70, "0"}, {41, "3.0"}, {40, "2.0"},
        {0, "ENDTAB"},
        {0, "TABLE"}, {2, "BLOCK_RECORD"}, {70, "1"},
        {0, "BLOCK_RECORD"}, {5, "31"}, {2, "Inner"},
        {0, "ENDTAB"},
        {0, "ENDSEC"},
    };
    const Groups mtext = {{0, "MTEXT"}, {5, "41"}, {8, "0"}, {10, "1.0"}, {20, "2.0"}, {30, "0.0"},
                          {40, "2.5"}, {7, "NARROW"}, {1, "one\\Ptwo"}};
    const Groups leader = {{0, "LEADER"}, {5, "42"}, {8, "0"}, {3, "ARROWS"}, {71, "1"}, {76, "2"},
                           {10, "0.0"}, {20, "0.0"}, {30, "0.0"}, {10, "5.0"}, {20, "5.0"}, {30, "0.0"}};
    const Groups lwpolyline = {{0, "LWPOLYLINE"}, {5, "43"}, {8, "0"}, {90, "3"}, {70, "1"},
                               {10, "0.0"}, {20, "0.0"}, {10, "4.0"}, {20, "0.0"}, {10, "4.0"}, {20, "3.0"}};
    Groups blocks = {{0, "SECTION"}, {2, "BLOCKS"},
                     {0, "BLOCK"}, {5, "51"}, {8, "0"}, {2, "Inner"}, {70, "0"}, {10, "0.0"}, {20, "0.0"},
                     {30, "0.0"}, {3, "Inner"}};
    for (const Groups* g : std::initializer_list<const Groups*>{&mtext, &leader, &lwpolyline}) blocks.insert(blocks.end(), g->begin(), g->end());
    blocks.insert(blocks.end(), {{0, "ENDBLK"}, {5, "52"}, {8, "0"},
                                 {0, "BLOCK"}, {5, "53"}, {8, "0"}, {2, "*Paper_Space0"}, {70, "0"},
                                 {10, "0.0"}, {20, "0.0"}, {30, "0.0"}, {3, "*Paper_Space0"},
                                 {0, "ENDBLK"}, {5, "54"}, {8, "0"},
                                 {0, "ENDSEC"}});
    Groups entities = {{0, "SECTION"}, {2, "ENTITIES"},
                       {0, "VIEWPORT"}, {5, "61"}, {8, "0"}, {67, "1"}, {10, "5.0"}, {20, "5.0"}, {30, "0.0"},
                       {40, "10.0"}, {41, "10.0"}, {68, "1"}, {69, "1"}, {12, "5.0"}, {22, "5.0"},
                       {90, "32800"},
                       {0, "INSERT"}, {5, "62"}, {8, "0"}, {2, "Inner"}, {10, "1.0"}, {20, "1.0"}, {30, "0.0"}};
    for (const Groups* g : std::initializer_list<const Groups*>{&mtext, &lwpolyline, &leader}) entities.insert(entities.end(), g->begin(), g->end());
    entities.insert(entities.end(), {{0, "ENDSEC"}});
    Groups drawing = {{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"},
                      {5, "100"}, {0, "ENDSEC"}};
    for (const Groups* g : std::initializer_list<const Groups*>{&tables, &blocks, &entities}) drawing.insert(drawing.end(), g->begin(), g->end());
    drawing.push_back({0, "EOF"});

    const struct {
        const char* what;
        std::string bytes;
    } flavours[] = {
        {"ASCII", quarntest::asciiDXF(drawing)},
        {"binary", quarntest::wideBinaryDXF(drawing)},
    };
    for (const auto& f : flavours) {
        const Conversion c = convertOne(f.bytes, true);
        ASSERT_EQ(c.result, resultSuccess) << f.what << "\n" << quarntest::withoutSpinner(c.console);
        EXPECT_EQ(expectSameAsSearching(f.bytes, f.what), 3) << f.what;
    }
}

}  // namespace

namespace {

// Lines of an ASCII DXF from "code|value|code|value|...".
std::string groupLines(const std::string& text) {
    std::string out;
    size_t start = 0;
    for (size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1)
        out += text.substr(start, bar - start) + "\n";
    return out + text.substr(start) + "\n";
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Once the BLOCK table is full, entities of later types are drawn in place
// in every reading of their section, searches included, and a multileader
// whose block content is missing says so in each: the searches then read.
TEST(SectionJumps, AFullBlockTableSearchesEveryTime) {
    std::string s = groupLines("0|SECTION|2|HEADER|9|$ACADVER|1|AC1015|0|ENDSEC|0|SECTION|2|BLOCKS|"
                               "0|BLOCK|8|0|2|MANY|70|0|10|0|20|0|30|0|3|MANY");
    const std::string leader = groupLines("0|LEADER|8|0|71|0|10|0|20|0|30|0|10|1|20|0|30|0");
    for (int i = 0; i < 32767; ++i) s += leader;
    s += groupLines("0|MULTILEADER|5|A0|8|0|100|AcDbMLeader|270|2|300|CONTEXT_DATA{|40|1|140|1|"
                    "296|1|341|ABC|15|1|25|1|35|0|"
                    "302|LEADER{|290|1|291|1|10|5|20|0|30|0|11|1|21|0|31|0|40|3|90|0|"
                    "304|LEADER_LINE{|10|0|20|0|30|0|91|0|305|}|303|}|301|}");
    s += groupLines("0|ENDBLK|8|0|0|ENDSEC|0|SECTION|2|ENTITIES|0|INSERT|8|0|2|MANY|10|0|20|0|30|0|"
                    "0|ENDSEC|0|EOF");
    EXPECT_EQ(expectSameAsSearching(s, "full BLOCK table"), 0);
    const Conversion c = convertOne(s, true);
    EXPECT_EQ(c.result, resultSuccess);
    EXPECT_NE(c.console.find("BLOCK table full"), std::string::npos);
    // At least the block-name pass, the searches of the viewport and the
    // entity pass and the definition pass (the table builders' searches for
    // their missing tables read the BLOCKS section too).
    EXPECT_GE(occurrences(c.console, "Block content of a multileader not found (handle ABC)"), 4u);
}

}  // namespace
