// The passes that want only some codes (the block-name pass, the viewport
// pass, the searches for sections) let go of the groups a later type's pieces
// queue and pass over those of release-12 entities without handing each
// through the filter; and in every pass readGroup itself takes the groups of
// a release-12 entity that the filter would only pass on or leave out. A
// conversion with these short ways must give the DWG, the console output
// (every turn of the spinner) and the result of one without them, byte for
// byte.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "converter.h"
#include "drawing_builder.h"
#include "modern_dxf.h"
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
    long skimmed = 0;
};

// The spinner's word of a process that has printed nothing yet.
const uint64_t spinnerAtStart = groupReader::spinnerTurns;

// Converts `bytes` in a fresh directory, the spinner at its first turn,
// with the skims and readGroup's reads in the usual state (`skims`) or
// every group through the filter.
Conversion convert(const std::string& bytes, bool skims) {
    InTempDir here;
    writeFile("drawing.dxf", bytes);
    setModernSkims(skims);
    setModernUsualReads(skims);
    groupReader::spinnerTurns = spinnerAtStart;
    Conversion c;
    {
        StdoutCapture capture;
        c.result = quarnFile("drawing.dxf");
        c.console = capture.text();
    }
    c.skimmed = modernGroupsSkimmed();
    setModernSkims(true);
    setModernUsualReads(true);
    if (quarntest::fileExists("drawing.DWG")) c.dwg = readFile("drawing.DWG");
    return c;
}

// The conversion with skims equals the one without; the groups skimmed.
long expectSameAsWithoutSkims(const std::string& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    const Conversion plain = convert(bytes, false);
    const Conversion skimming = convert(bytes, true);
    EXPECT_EQ(plain.skimmed, 0);
    EXPECT_EQ(skimming.result, plain.result);
    EXPECT_TRUE(skimming.dwg == plain.dwg)
        << "DWG differs (" << skimming.dwg.size() << " against " << plain.dwg.size() << " bytes)";
    EXPECT_TRUE(skimming.console == plain.console)
        << "console differs (" << skimming.console.size() << " against " << plain.console.size() << " bytes)";
    return skimming.skimmed;
}

// The text with a CR in front of every line feed.
std::string withCrLf(const std::string& text) {
    std::string out;
    for (char ch : text) {
        if (ch == '\n') out += '\r';
        out += ch;
    }
    return out;
}

std::string fixture(const std::string& relative) { return readFile(std::string(QUARN_FIXTURES) + "/" + relative); }

TEST(ModernSkims, FixtureDrawingsConvertAsWithoutSkims) {
    for (const char* f : {
             "bench/bench-modern-ascii-ac1015.dxf",
             "bench/bench-modern-bin-ac1032.dxf",
             "bench/bench-later-ascii-ac1024.dxf",
             "bench/bench-hatches-bin-ac1015.dxf",
             "modern/drawing-ascii-ac1012.dxf",
             "modern/drawing-bin-ac1012.dxf",
             "modern/drawing-ascii-ac1032.dxf",
             "modern/drawing-bin-ac1032.dxf",
             "modern/cyrillic-ascii-ac1018.dxf",
             "modern_entities/texts-ascii-ac1015.dxf",
             "modern_entities/texts-bin-ac1032.dxf",
             "modern_entities/hatches-ascii-ac1032.dxf",
             "modern_entities/polylines-bin-ac1015.dxf",
             "modern_entities/blocks-ascii-ac1015.dxf",
             "modern_entities/blocks-bin-ac1032.dxf",
             "modern_entities/curves-ascii-ac1015.dxf",
             "modern_entities/leaders-bin-ac1024.dxf",
         }) {
        EXPECT_GT(expectSameAsWithoutSkims(fixture(f), f), 0) << f;
    }
}

TEST(ModernSkims, CorpusDrawingsConvertAsWithoutSkims) {
    const fs::path corpus = fs::path(QUARN_CORPUS) / "modern";
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    int n = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(corpus)) {
        std::string ext = e.path().extension().string();
        for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (!e.is_regular_file() || ext != ".dxf") continue;
        expectSameAsWithoutSkims(readFile(e.path().string()), e.path().filename().string());
        ++n;
    }
    EXPECT_GT(n, 0);
}

// What a skim has to do as the filter does: note every handle (new handles of
// the entity pass lie above the largest one the earlier passes saw), give
// names their forms in the order they come (two names of one form: the
// first gets it), stop at what changes the filter's state (extended data,
// braces, an embedded object, a VIEWPORT) and at the groups its pass wants,
// and leave lines it cannot take whole from the buffer (longer than 64
// bytes) to the filter; in ASCII with either line end and in binary.
TEST(ModernSkims, HandlesNamesAndStatesAsTheFilterGivesThem) {
    const std::string longText(90, 't');
    const std::string longLayer = "layer with a name that runs past sixty-four bytes of its line, and on";
    const Groups tables = {
        {0, "SECTION"}, {2, "TABLES"},
        {0, "TABLE"}, {2, "STYLE"}, {70, "1"},
        {0, "STYLE"}, {5, "11"}, {2, "my style"}, {70, "0"}, {40, "0.0"}, {41, "0.5"}, {3, "txt"},
        {0, "ENDTAB"},
        {0, "TABLE"}, {2, "BLOCK_RECORD"}, {70, "1"},
        {0, "BLOCK_RECORD"}, {5, "31"}, {2, "Part"},
        {0, "ENDTAB"},
        {0, "ENDSEC"},
    };
    const Groups blocks = {
        {0, "SECTION"}, {2, "BLOCKS"},
        {0, "BLOCK"}, {5, "51"}, {330, "31"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbBlockBegin"},
        {2, "Part"}, {70, "0"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"}, {3, "Part"},
        {0, "LINE"}, {5, "52"}, {330, "31"}, {100, "AcDbEntity"}, {8, "in block"}, {6, "dashes"},
        {100, "AcDbLine"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"}, {11, "1.0"}, {21, "1.0"}, {31, "0.0"},
        {0, "TEXT"}, {5, "53"}, {330, "31"}, {100, "AcDbEntity"}, {8, "in block"}, {100, "AcDbText"},
        {10, "0.0"}, {20, "0.0"}, {30, "0.0"}, {40, "1.0"}, {1, longText}, {7, "my style"},
        {0, "ENDBLK"}, {5, "54"}, {330, "31"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbBlockEnd"},
        {0, "ENDSEC"},
    };
    const Groups entities = {
        {0, "SECTION"}, {2, "ENTITIES"},
        // A handle above $HANDSEED, in front of the MTEXT whose pieces get new ones.
        {0, "CIRCLE"}, {5, "FFFF0"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "a.b"}, {62, "3"},
        {100, "AcDbCircle"}, {10, "4.0"}, {20, "4.0"}, {30, "0.0"}, {40, "1.5"},
        {0, "LINE"}, {5, "61"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "a b"}, {100, "AcDbLine"},
        {10, "0.0"}, {20, "0.0"}, {30, "0.0"}, {11, "2.0"}, {21, "0.0"}, {31, "0.0"},
        {0, "MTEXT"}, {5, "62"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "a_b"}, {100, "AcDbMText"},
        {10, "1.0"}, {20, "2.0"}, {30, "0.0"}, {40, "2.5"}, {7, "my style"}, {1, "one\\Ptwo"},
        {0, "LINE"}, {5, "63"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "A_B"},
        {102, "{ACAD_REACTORS"}, {330, "1F"}, {8, "braced"}, {10, "7.0"}, {102, "}"},
        {100, "AcDbLine"}, {10, "0.0"}, {20, "1.0"}, {30, "0.0"}, {11, "2.0"}, {21, "1.0"}, {31, "0.0"},
        {0, "INSERT"}, {5, "64"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "a-b"}, {100, "AcDbBlockReference"},
        {2, "Part"}, {10, "3.0"}, {20, "3.0"}, {30, "0.0"},
        {1001, "my app"}, {1000, "note"}, {1003, "xdata layer"}, {1002, "{"}, {1070, "1"}, {1002, "}"},
        {0, "TEXT"}, {5, "65"}, {330, "1F"}, {100, "AcDbEntity"}, {8, longLayer}, {100, "AcDbText"},
        {10, "0.0"}, {20, "5.0"}, {30, "0.0"}, {40, "1.0"}, {1, longText}, {7, "MY STYLE"},
        {101, "Embedded Object"}, {10, "9.0"}, {20, "9.0"},
        {0, "VIEWPORT"}, {5, "66"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"}, {67, "1"},
        {100, "AcDbViewport"}, {10, "5.0"}, {20, "5.0"}, {30, "0.0"}, {40, "10.0"}, {41, "10.0"},
        {68, "1"}, {69, "1"},
        {0, "ENDSEC"},
    };
    Groups drawing = {{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"},
                      {5, "100"}, {9, "$HANDLING"}, {70, "1"}, {0, "ENDSEC"}};
    for (const Groups* g : {&tables, &blocks, &entities}) drawing.insert(drawing.end(), g->begin(), g->end());
    drawing.push_back({0, "EOF"});

    const std::string crlf = withCrLf(quarntest::asciiDXF(drawing));
    const struct {
        const char* what;
        std::string bytes;
    } flavours[] = {
        {"ASCII", quarntest::asciiDXF(drawing)},
        {"ASCII, CR LF", crlf},
        {"binary", quarntest::wideBinaryDXF(drawing)},
    };
    for (const auto& f : flavours) {
        const Conversion c = convert(f.bytes, true);
        ASSERT_EQ(c.result, resultSuccess) << f.what << "\n" << quarntest::withoutSpinner(c.console);
        EXPECT_GT(expectSameAsWithoutSkims(f.bytes, f.what), 0) << f.what;
    }
}

// The skims look at a layer, linetype or style name only once: a name met
// again needs no second look. Many new names of one length, each on a LINE
// and then, in its release-12 form, on an LWPOLYLINE (whose translator
// gives it its form in the viewport pass too): the LINE's name must have
// its form first, the LWPOLYLINE's gets one of its own. Every name comes
// again on a LINE behind.
TEST(ModernSkims, NamesMetAgainAreLookedAtOnce) {
    Groups drawing = {{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}, {0, "ENDSEC"},
                      {0, "SECTION"}, {2, "ENTITIES"}};
    int handle = 0x100;
    const auto line = [&](const std::string& layer, const char* ltype) {
        char h[16];
        std::snprintf(h, sizeof h, "%X", handle++);
        drawing.insert(drawing.end(), {{0, "LINE"}, {5, h}, {100, "AcDbEntity"}, {8, layer}, {6, ltype},
                                       {100, "AcDbLine"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"}, {11, "1.0"},
                                       {21, "1.0"}, {31, "0.0"}});
    };
    for (int i = 0; i < 700; ++i) {
        char name[16], form[16];
        std::snprintf(name, sizeof name, "n ame%03d", i);
        std::snprintf(form, sizeof form, "N_AME%03d", i);
        line(name, i % 2 ? "dash dot" : "DASH_DOT");
        drawing.insert(drawing.end(), {{0, "LWPOLYLINE"}, {100, "AcDbEntity"}, {8, form}, {100, "AcDbPolyline"},
                                       {90, "2"}, {70, "0"}, {10, "0.0"}, {20, "0.0"}, {10, "1.0"}, {20, "1.0"}});
    }
    for (int i = 0; i < 700; i += 3) {
        char name[16];
        std::snprintf(name, sizeof name, "n ame%03d", i);
        line(name, "dash dot");
    }
    drawing.insert(drawing.end(), {{0, "ENDSEC"}, {0, "EOF"}});
    const std::string crlf = withCrLf(quarntest::asciiDXF(drawing));
    for (const auto& [what, bytes] : {std::pair<const char*, std::string>{"ASCII", quarntest::asciiDXF(drawing)},
                                      {"ASCII, CR LF", crlf},
                                      {"binary", quarntest::wideBinaryDXF(drawing)}}) {
        const Conversion c = convert(bytes, true);
        ASSERT_EQ(c.result, resultSuccess) << what << "\n" << quarntest::withoutSpinner(c.console);
        EXPECT_GT(expectSameAsWithoutSkims(bytes, what), 0) << what;
    }
}

// The groups of a modern drawing that a reading wanting `wanted` gets, and
// the spinner's turns, with the skims on or off. `wanted` is a copy: every
// call's set lies at the same place.
struct Reading {
    std::vector<std::string> groups;
    uint64_t spinner = 0;
};
// The groups a reading takes go to the groups read, in their places.
std::vector<std::string>* takenInto = nullptr;
void takeGroup(int16_t code, const char* value) { takenInto->push_back(std::to_string(code) + "|" + value); }

Reading readWanted(const std::string& path, GroupCodeSet wanted, bool skims, uint32_t passedStarts = 0,
                   uint16_t taken = 0) {
    dxfType = dxfASCII;
    startModernFilter(1);
    startModernPass(ModernPass::viewports);
    setModernSkims(skims);
    groupReader::spinnerTurns = spinnerAtStart;
    Reading out;
    FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) return out;
    // Fresh name indexes: the anonymous blocks a reading makes are numbered
    // behind the blocks known.
    InTempDir here;
    createTempFiles();
    {
        StdoutCapture quiet;
        char code[groupTextSize], value[groupTextSize];
        const TakenGroups takes{taken, takeGroup};
        takenInto = &out.groups;
        long turns = 0;
        while (readWantedGroupCounting(f, code, value, wanted, turns, passedStarts, taken != 0 ? &takes : nullptr) ==
               resultSuccess) {
            out.groups.push_back(std::to_string(groupCode(code)) + "|" + value);
            if (out.groups.back() == "0|EOF") break;
        }
    }
    std::fclose(f);
    deleteTempFiles();
    out.spinner = groupReader::spinnerTurns;
    setModernSkims(true);
    modernFilterOn = false;
    return out;
}

// A skim's ways are made for the codes wanted, not for the place of the set
// that names them.
TEST(ModernSkims, EachWantedSetGetsItsOwnWays) {
    const std::string path = std::string(QUARN_FIXTURES) + "/modern/drawing-ascii-ac1015.dxf";
    for (const GroupCodeSet& wanted : {GroupCodeSet{0, 8}, GroupCodeSet{0, 10}, GroupCodeSet{0, 8, 5},
                                       GroupCodeSet{0, 8}}) {
        const Reading plain = readWanted(path, wanted, false);
        const Reading skimming = readWanted(path, wanted, true);
        ASSERT_GT(plain.groups.size(), 10u);
        EXPECT_EQ(skimming.groups, plain.groups);
        EXPECT_EQ(skimming.spinner, plain.spinner);
    }
}

// A reading may let the skims pass over the starts of the entity types it
// has no use for. It gets every other group as the reading without skims
// gets it: the 0 groups of the types it wants (here TEXT), of the types of
// a special kind (VIEWPORT) and of later types (MTEXT), and the ENDSEC. The
// only groups it does not get are starts of the types passed over, and the
// spinner turns for them as before. In the drawing, a lower-case name, a
// name with a trailing blank (no type: the filter leaves that entity out)
// and starts right behind starts.
TEST(ModernSkims, StartsPassedOverAreTheOnlyGroupsLeftOut) {
    const Groups body = {
        {0, "LINE"}, {5, "20"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbLine"}, {10, "0.0"}, {20, "0.0"},
        {30, "0.0"}, {11, "1.0"}, {21, "1.0"}, {31, "0.0"},
        {0, "CIRCLE"}, {5, "21"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbCircle"}, {10, "1.0"}, {20, "1.0"},
        {30, "0.0"}, {40, "2.0"},
        {0, "TEXT"}, {5, "22"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbText"}, {10, "0.0"}, {20, "0.0"},
        {30, "0.0"}, {40, "1.0"}, {1, "words"},
        {0, "line"}, {5, "23"}, {8, "0"}, {10, "0.0"}, {20, "0.0"}, {11, "3.0"}, {21, "1.0"},
        {0, "POINT"}, {5, "24"}, {8, "0"}, {10, "5.0"}, {20, "5.0"},
        {0, "SEQEND"}, {5, "25"}, {8, "0"},
        {0, "LINE "}, {5, "26"}, {8, "0"}, {10, "0.0"}, {40, "7.0"},
        {0, "ARC"}, {5, "27"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbCircle"}, {10, "1.0"}, {20, "1.0"},
        {30, "0.0"}, {40, "2.0"}, {100, "AcDbArc"}, {50, "0.0"}, {51, "90.0"},
        {0, "VIEWPORT"}, {5, "28"}, {100, "AcDbEntity"}, {8, "0"}, {67, "1"}, {100, "AcDbViewport"},
        {10, "5.0"}, {20, "5.0"}, {30, "0.0"}, {40, "10.0"}, {41, "10.0"}, {68, "1"}, {69, "1"},
        {0, "LINE"}, {5, "29"}, {8, "0"}, {10, "0.0"}, {20, "0.0"}, {11, "1.0"}, {21, "1.0"},
        {0, "MTEXT"}, {5, "2A"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbMText"}, {10, "1.0"}, {20, "2.0"},
        {30, "0.0"}, {40, "2.5"}, {1, "one"},
        {0, "POINT"}, {5, "2B"}, {8, "0"}, {10, "5.0"}, {20, "5.0"},
        {0, "TEXT"}, {5, "2C"}, {8, "0"}, {10, "0.0"}, {20, "0.0"}, {40, "1.0"}, {1, "more"},
        {0, "POINT"}, {5, "2D"}, {8, "0"}, {10, "5.0"}, {20, "5.0"},
        {0, "DIMENSION"}, {5, "2E"}, {8, "0"}, {2, "*D1"}, {10, "0.0"}, {20, "0.0"}, {70, "33"}, {1, ""},
        {3, "STANDARD"},
    };
    // The same as a release-12 drawing, read without the filter.
    const auto drawingOf = [&](const char* version) {
        Groups drawing = {{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, version}, {0, "ENDSEC"},
                          {0, "SECTION"}, {2, "ENTITIES"}};
        // Enough entities that the skims meet most starts within the buffer.
        for (int i = 0; i < 40; ++i) drawing.insert(drawing.end(), body.begin(), body.end());
        drawing.insert(drawing.end(), {{0, "ENDSEC"}, {0, "EOF"}});
        return quarntest::asciiDXF(drawing);
    };
    const std::string crlf = withCrLf(drawingOf("AC1015"));
    const uint32_t passed = modernPlainStarts({"TEXT"});
    const GroupCodeSet wanted{0, 1, 40, 68};
    for (const auto& [what, bytes] : {std::pair<const char*, std::string>{"ASCII", drawingOf("AC1015")},
                                      {"ASCII, CR LF", crlf},
                                      {"release 12", drawingOf("AC1009")}}) {
        SCOPED_TRACE(what);
        InTempDir here;
        writeFile("drawing.dxf", bytes);
        const Reading plain = readWanted("drawing.dxf", wanted, false);
        const Reading passing = readWanted("drawing.dxf", wanted, true, passed);
        EXPECT_EQ(passing.spinner, plain.spinner);
        std::size_t at = 0, left = 0;
        for (const std::string& g : plain.groups) {
            if (at < passing.groups.size() && passing.groups[at] == g) {
                ++at;
                continue;
            }
            EXPECT_TRUE(g == "0|LINE" || g == "0|line" || g == "0|CIRCLE" || g == "0|POINT" || g == "0|SEQEND" ||
                        g == "0|ARC" || g == "0|DIMENSION")
                << g << " left out, in front of group " << at;
            ++left;
        }
        EXPECT_EQ(at, passing.groups.size()) << "groups the reading without skims does not get";
        // Most of the 9 starts of the passed-over types in each round.
        EXPECT_GT(left, 40u * 5);
    }
}

// The block-name pass lets the skims pass over the starts of the entities
// it has no use for, behind an entity of no use to it: in front of each
// entity whose groups it notes (a BLOCK's flag, a text's style, the block an
// INSERT or a DIMENSION names, a SHAPE), behind a plain LINE, the conversion must come out
// as without skims. Every name noted is one that only the block definitions
// use (the INSERT's block is defined nowhere); the BLOCK has no flag of its
// own, and the 3DFACE's group 70 behind it is not the block's.
TEST(ModernSkims, BlockNamePassSeesEveryEntityItNotes) {
    const auto line = [](const char* h) {
        return Groups{{0, "LINE"}, {5, h}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbLine"}, {10, "0.0"},
                      {20, "0.0"}, {30, "0.0"}, {11, "1.0"}, {21, "1.0"}, {31, "0.0"}};
    };
    Groups drawing = {{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}, {0, "ENDSEC"},
                      {0, "SECTION"}, {2, "BLOCKS"}};
    const auto add = [&](const Groups& g) { drawing.insert(drawing.end(), g.begin(), g.end()); };
    add({{0, "BLOCK"}, {5, "30"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbBlockBegin"}, {2, "Part"},
         {10, "0.0"}, {20, "0.0"}, {30, "0.0"}, {3, "Part"}});
    add({{0, "3DFACE"}, {5, "31"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbFace"}, {10, "0.0"}, {20, "0.0"},
         {30, "0.0"}, {11, "1.0"}, {21, "0.0"}, {31, "0.0"}, {12, "1.0"}, {22, "1.0"}, {32, "0.0"}, {13, "0.0"},
         {23, "1.0"}, {33, "0.0"}, {70, "4"}});
    add(line("32"));
    add({{0, "ATTDEF"}, {5, "33"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbText"}, {10, "0.0"}, {20, "0.0"},
         {30, "0.0"}, {40, "1.0"}, {1, "value"}, {7, "attdef style"}, {100, "AcDbAttributeDefinition"},
         {3, "prompt"}, {2, "TAG"}, {70, "0"}});
    add(line("34"));
    add({{0, "TEXT"}, {5, "35"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbText"}, {10, "0.0"}, {20, "0.0"},
         {30, "0.0"}, {40, "1.0"}, {1, "words"}, {7, "block style"}});
    add(line("36"));
    add({{0, "INSERT"}, {5, "37"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbBlockReference"}, {2, "Nowhere"},
         {10, "2.0"}, {20, "2.0"}, {30, "0.0"}});
    add(line("38"));
    add({{0, "DIMENSION"}, {5, "3B"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbDimension"}, {2, "*D9"},
         {10, "0.0"}, {20, "0.0"}, {30, "0.0"}, {70, "32"}, {1, ""}, {3, "block dimstyle"}});
    add(line("3C"));
    add({{0, "SHAPE"}, {5, "39"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbShape"}, {10, "0.0"}, {20, "0.0"},
         {30, "0.0"}, {40, "1.0"}, {2, "BOX"}});
    add({{0, "ENDBLK"}, {5, "3A"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbBlockEnd"}});
    add({{0, "BLOCK"}, {5, "40"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbBlockBegin"}, {2, "Other"},
         {70, "0"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"}, {3, "Other"}});
    add(line("41"));
    add({{0, "ENDBLK"}, {5, "42"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbBlockEnd"}});
    add({{0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}});
    add(line("50"));
    add({{0, "INSERT"}, {5, "51"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbBlockReference"}, {2, "Part"},
         {10, "2.0"}, {20, "2.0"}, {30, "0.0"}});
    add({{0, "ENDSEC"}, {0, "EOF"}});
    // A drawing without styles whose blocks hold a SHAPE: the pass gives it
    // the style STANDARD.
    Groups shapes = {{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}, {0, "ENDSEC"},
                     {0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {5, "30"}, {100, "AcDbEntity"}, {8, "0"},
                     {100, "AcDbBlockBegin"}, {2, "Part"}, {70, "0"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"}};
    for (const Groups& g : {line("31"),
                            Groups{{0, "SHAPE"}, {5, "32"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbShape"},
                                   {10, "0.0"}, {20, "0.0"}, {30, "0.0"}, {40, "1.0"}, {2, "BOX"}},
                            Groups{{0, "ENDBLK"}, {5, "33"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbBlockEnd"},
                                   {0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}},
                            line("40"), Groups{{0, "ENDSEC"}, {0, "EOF"}}})
        shapes.insert(shapes.end(), g.begin(), g.end());
    for (const auto& [what, bytes] : {std::pair<const char*, std::string>{"ASCII", quarntest::asciiDXF(drawing)},
                                      {"binary", quarntest::wideBinaryDXF(drawing)},
                                      {"shapes, ASCII", quarntest::asciiDXF(shapes)}}) {
        const Conversion c = convert(bytes, true);
        ASSERT_EQ(c.result, resultSuccess) << what << "\n" << quarntest::withoutSpinner(c.console);
        EXPECT_GT(expectSameAsWithoutSkims(bytes, what), 0) << what;
    }
}

// A reading may take some of the groups it wants where they come (the
// block-name pass its layers and linetypes): it must get every group, each
// in its place, as the reading that has them delivered, with skims and
// without, in a modern drawing and in a release-12 one, with the spinner's
// turns unchanged.
TEST(ModernSkims, TakenGroupsComeInTheirPlaces) {
    const GroupCodeSet wanted{0, 2, 6, 8, 62};
    const uint16_t taken = 1 << 6 | 1 << 8;
    for (const char* f : {"modern/drawing-ascii-ac1015.dxf", "modern/cyrillic-ascii-ac1018.dxf",
                          "modern_entities/blocks-ascii-ac1015.dxf", "e2e/drawing-ascii-ac1009.dxf"}) {
        SCOPED_TRACE(f);
        const std::string path = std::string(QUARN_FIXTURES) + "/" + f;
        const Reading delivered = readWanted(path, wanted, false);
        ASSERT_GT(delivered.groups.size(), 10u);
        std::size_t names = 0;
        for (const std::string& g : delivered.groups) names += g.rfind("6|", 0) == 0 || g.rfind("8|", 0) == 0;
        EXPECT_GT(names, 5u);
        for (bool skims : {false, true}) {
            SCOPED_TRACE(skims ? "skims" : "no skims");
            const Reading taking = readWanted(path, wanted, skims, 0, taken);
            std::size_t same = 0;
            while (same < taking.groups.size() && same < delivered.groups.size() &&
                   taking.groups[same] == delivered.groups[same])
                ++same;
            EXPECT_EQ(same, delivered.groups.size())
                << "from group " << same << ": "
                << (same < taking.groups.size() ? taking.groups[same] : "(none)") << " against "
                << (same < delivered.groups.size() ? delivered.groups[same] : "(none)");
            EXPECT_EQ(taking.groups.size(), delivered.groups.size());
            EXPECT_EQ(taking.spinner, delivered.spinner);
        }
    }
}

}  // namespace
