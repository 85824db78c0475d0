// Table builders: which DXF entry each index line's record gets, in which
// order, with which defaults, and the block header and viewport entity header
// tables. The records are read back from the writer's output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "converter.h"
#include "drawing_builder.h"
#include "dwg_check.h"

namespace {

// Each test writes a small DXF from group lists, numbers some names through the match functions as
// entities would, runs a builder, and checks the fixed-size records it wrote. The fixture holds
// the scratch file and resets the converter's globals, because outfile, the kvct counts and the
// name index are shared by all tests in the process. Names must be matched before the builder
// runs, and layers built before linetypes, since layer records also number linetypes. CurrentLayer
// and CorpusTables instead run the whole converter and inspect the finished DWG.
constexpr int16_t AC1004 = 2, AC1006 = 3, AC1009 = 4;

using Group = std::pair<int, std::string>;
using Groups = std::vector<Group>;

// Writes each group as two lines, the code right-aligned to three columns and then the value, so
// {0, "EOF"} becomes "  0" and "EOF". Values are not checked, so one holding a line break would
// shift every later pair.
std::string dxfText(const Groups& groups) {
    std::string s;
    for (const Group& g : groups) {
        char code[16];
        std::snprintf(code, sizeof code, "%3d\n", g.first);
        s += code;
        s += g.second;
        s += '\n';
    }
    return s;
}

// A table with its head: (0 TABLE) (2 kind) (70 count), the entries, ENDTAB.
Groups table(const std::string& kind, int count, const std::vector<Groups>& entries) {
    // The count comes from the caller and not from entries.size(), so a test can give a head that
    // disagrees with its entries, such as count 0 with an entry behind it.
    Groups g = {{0, "TABLE"}, {2, kind}, {70, std::to_string(count)}};
    for (const Groups& e : entries) {
        g.push_back({0, kind});
        g.insert(g.end(), e.begin(), e.end());
    }
    g.push_back({0, "ENDTAB"});
    return g;
}

// Wraps finished tables in one TABLES section that is the whole drawing. There is no HEADER
// section, so header values come from setHeaderDefaults() or from the test itself.
Groups tables(const std::vector<Groups>& parts) {
    Groups g = {{0, "SECTION"}, {2, "TABLES"}};
    for (const Groups& p : parts) g.insert(g.end(), p.begin(), p.end());
    g.push_back({0, "ENDSEC"});
    g.push_back({0, "EOF"});
    return g;
}

// One table record as read back from the output. Byte 0 holds the flags and bytes 1 to 32 the
// name; the other offsets depend on the table. In AC1009 a 2-byte word sits at 33 and moves the
// later fields, which tests express by adding d. The accessors use at(), so an offset beyond the
// record throws instead of reading stray memory.
struct Rec {
    std::vector<uint8_t> b;
    int d;  // 2 behind the name in AC1009 records
    uint8_t u8(size_t at) const { return b.at(at); }
    // The low byte comes first. Bytes FE FF give 0xFFFE, and the cast to int16_t turns that into
    // -2, which matters for the negative colours of layers.
    int16_t i16(size_t at) const { return static_cast<int16_t>(b.at(at) | (b.at(at + 1) << 8)); }
    int32_t i32(size_t at) const {
        // Each byte is widened to unsigned before the shift, so a top byte of 0x80 or more does
        // not shift into the sign bit of an int. Four FF bytes give -1.
        return static_cast<int32_t>(static_cast<uint32_t>(b.at(at)) | (static_cast<uint32_t>(b.at(at + 1)) << 8) |
                                    (static_cast<uint32_t>(b.at(at + 2)) << 16) |
                                    (static_cast<uint32_t>(b.at(at + 3)) << 24));
    }
    double f64(size_t at) const {
        double x;
        // Copied rather than cast because the fields lie at odd offsets such as 35, where a double
        // pointer would be misaligned. at() checks only the first byte, so the caller keeps at + 8
        // within the record.
        std::memcpy(&x, &b.at(at), 8);
        return x;
    }
    std::string text(size_t at, size_t width) const {
        std::string s;
        // Stops at the first zero byte or at the full width, so a name that fills all 32 bytes
        // needs no terminator.
        for (size_t i = 0; i < width && b.at(at + i) != 0; ++i) s += static_cast<char>(b.at(at + i));
        return s;
    }
    std::string name() const { return text(1, 32); }
};

class Builders : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its scratch directory.
        ASSERT_FALSE(dir.path().empty());
        begin(AC1009);
    }
    void TearDown() override {
        if (dxf != nullptr) std::fclose(dxf);
        if (outfile != nullptr) std::fclose(outfile);
        // The handle is global and outlives the fixture. Left set, the next test's begin() would
        // close the same file a second time.
        outfile = nullptr;
        deleteTempFiles();
    }
    // A fresh conversion for output version v.
    void begin(int16_t v) {
        // Tests for another version call begin() again after SetUp has already done so, so the
        // earlier output file has to be closed here first.
        if (outfile != nullptr) std::fclose(outfile);
        outfile = std::tmpfile();
        ASSERT_NE(outfile, nullptr);
        setoutputversion(v);
        // Restores the header values that an earlier test may have changed;
        // DimstyleFieldsAndTheHeaderDefaults, for one, writes into kvhd directly.
        setHeaderDefaults();
        // The table counts as a DWG being opened sets them (the tests of
        // one process share them).
        kvct.blockheadercount = kvct.layercount = kvct.linetypecount = kvct.shapefilecount = 0;
        kvct.viewcount = kvct.ucscount = kvct.vportcount = kvct.dimstylecount = kvct.regappcount = 0;
        kvct.vportenthdrcount = 0;
        // -1 is the success code here and for the builders. A reader failure comes back as a
        // different value, as TruncatedTableGivesTheReaderCode shows.
        ASSERT_EQ(createTempFiles(), -1);
    }
    void open(const Groups& groups) {
        if (dxf != nullptr) std::fclose(dxf);
        std::string text = dxfText(groups);
        // The text is written as raw bytes to a real file, because the builders read from a FILE*
        // and not from memory.
        ASSERT_TRUE(dwgcheck::writeFileBytes("t.dxf", std::vector<uint8_t>(text.begin(), text.end())));
        dxf = std::fopen("t.dxf", "r");
        ASSERT_NE(dxf, nullptr);
        // The builders are called directly, without the steps of a full conversion, so the globals
        // that describe the input are set by hand each time a new file is opened.
        dxfType = dxfASCII;
        endOfHeaders = 0;
    }
    // Reads count records of size bytes from the output, record i at start + i * size. The start
    // and count globals are valid only after the matching builder has run.
    std::vector<Rec> records(int32_t start, int32_t count, int16_t size) {
        std::vector<Rec> out;
        // The builder's last writes may still be buffered, and C wants a flush or a seek between
        // writing and reading the same stream.
        std::fflush(outfile);
        for (int32_t i = 0; i < count; ++i) {
            Rec r{std::vector<uint8_t>(static_cast<size_t>(size)), kvct.outputversion >= 4 ? 2 : 0};
            std::fseek(outfile, start + i * size, SEEK_SET);
            // A short read is reported but does not stop the loop, so the caller still gets count
            // records and can index them.
            EXPECT_EQ(std::fread(r.b.data(), 1, r.b.size(), outfile), r.b.size());
            out.push_back(r);
        }
        // Puts the position back at the end so the next builder appends. Tests call layers()
        // between two builders, and without this the second one would overwrite records already
        // written.
        std::fseek(outfile, 0, SEEK_END);
        return out;
    }
    std::vector<Rec> layers() { return records(layerstart, kvct.layercount, layersize); }
    std::vector<Rec> linetypes() { return records(linetypestart, kvct.linetypecount, linetypesize); }
    std::vector<Rec> styles() { return records(shapefilestart, kvct.shapefilecount, shapefilesize); }
    std::vector<Rec> views() { return records(viewstart, kvct.viewcount, viewsize); }
    std::vector<Rec> ucss() { return records(ucsstart, kvct.ucscount, ucssize); }
    std::vector<Rec> vports() { return records(vportstart, kvct.vportcount, vportsize); }
    std::vector<Rec> appids() { return records(regappstart, kvct.regappcount, regappsize); }
    std::vector<Rec> dimstyles() { return records(dimstylestart, kvct.dimstylecount, dimstylesize); }
    std::vector<Rec> blocks() { return records(blockheaderstart, kvct.blockheadercount, blockheadersize); }
    std::vector<Rec> vx() { return records(vportenthdrstart, kvct.vportenthdrcount, vportenthdrsize); }

    dwgcheck::ScratchDir dir;
    // Null until open() is called; TearDown closes it only when it is set.
    FILE* dxf = nullptr;
};

std::vector<std::string> names(const std::vector<Rec>& rs) {
    std::vector<std::string> out;
    for (const Rec& r : rs) out.push_back(r.name());
    return out;
}
using Names = std::vector<std::string>;

// Joins prefix, number and suffix: numbered("L", 7) gives "L7" and numbered("", 3, ".0") gives
// "3.0". The result is cut to what fits in 64 bytes.
std::string numbered(const char* prefix, int i, const char* suffix = "") {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%d%s", prefix, i, suffix);
    return buf;
}

// ---- LAYER ----

// Names that only block definitions use come behind the table's own names
// (those in the table keep their table order) and get records of their own.
TEST_F(Builders, BlockDefinitionNamesComeBehindTheTable) {
    open(tables({table("LTYPE", 1, {{{2, "CONTINUOUS"}, {70, "0"}}}),
                 table("LAYER", 3, {{{2, "0"}}, {{2, "A"}, {62, "1"}}, {{2, "B"}, {62, "2"}}}),
                 table("APPID", 1, {{{2, "ACAD"}}})}));
    // Takes number 1, as layer 0 holds number 0 without any call naming it.
    matchLayername("ENTITY", 1);
    noteBlockDefinitionName(NameKind::layer, "ONLYBLOCK");
    // The table already has this layer as B, so the note must not add a record; B keeps its table
    // position and its colour.
    noteBlockDefinitionName(NameKind::layer, "b");
    noteBlockDefinitionName(NameKind::layer, "onlyblock");  // noted once
    noteBlockDefinitionName(NameKind::ltype, "BYBLOCK");    // not a linetype
    noteBlockDefinitionName(NameKind::ltype, "DOTTED");
    noteBlockDefinitionName(NameKind::appid, "MINE");
    // Noting a name only remembers it. It gets no number before buildLayers has placed the table's
    // own names, which is what keeps ONLYBLOCK at the end.
    EXPECT_EQ(nameIndexFind(NameKind::layer, "ONLYBLOCK"), -1);
    ASSERT_EQ(buildLayers(dxf), -1);
    EXPECT_EQ(names(layers()), (Names{"0", "ENTITY", "A", "B", "ONLYBLOCK"}));
    // Record 3 is B. Its colour is at 33 + 2 in AC1009, and 2 is the value from the table entry,
    // although the note spelled the name "b".
    EXPECT_EQ(layers()[3].i16(35), 2);
    ASSERT_EQ(buildLinetypes(dxf), -1);
    // CONTINUOUS comes first because it already got number 0 as the default linetype of the layers
    // built above. BYBLOCK was noted but leaves no record.
    EXPECT_EQ(names(linetypes()), (Names{"CONTINUOUS", "DOTTED"}));
    ASSERT_EQ(buildAppids(dxf), -1);
    EXPECT_EQ(names(appids()), (Names{"ACAD", "MINE"}));
}

// Runs the same layer test per output version. SetUp has already begun an AC1009 conversion, so
// the test begins again with its parameter.
class LayerOrder : public Builders, public ::testing::WithParamInterface<int16_t> {};

TEST_P(LayerOrder, EntityLayersFirstThenTheTableRest) {
    begin(GetParam());
    open(tables({table("LTYPE", 1, {{{2, "CONTINUOUS"}, {70, "0"}}}),
                 table("LAYER", 4,
                       {{{2, "0"}, {70, "0"}, {62, "7"}, {6, "CONTINUOUS"}},
                        {{2, "A"}, {70, "1"}, {62, "1"}, {6, "CONTINUOUS"}},
                        {{2, "B"}, {70, "0"}, {62, "-2"}, {6, "DASHED"}},
                        {{2, "C"}, {70, "4"}, {62, "3"}, {6, "CONTINUOUS"}}})}));
    // Matched in lower case and against the table order, so the result shows both rules: entity
    // layers keep the order they were matched in, and lookup ignores case.
    matchLayername("b", 1);
    matchLayername("a", 1);
    ASSERT_EQ(buildLayers(dxf), -1);
    std::vector<Rec> rs = layers();
    // The record carries the table's form of the name.
    EXPECT_EQ(names(rs), (Names{"0", "B", "A", "C"}));
    // 2 for AC1009 and 0 for the older versions, which puts the colour at 35 or 33 and the
    // linetype number at 37 or 35.
    const int d = rs[0].d;
    // A negative colour from group 62 has to reach the record with its sign.
    EXPECT_EQ(rs[1].i16(33 + d), -2);
    EXPECT_EQ(rs[2].i16(33 + d), 1);
    EXPECT_EQ(rs[2].u8(0), 1);
    EXPECT_EQ(rs[3].u8(0), 4);
    // The layers' linetypes got their numbers in layer record order.
    EXPECT_EQ(rs[0].i16(35 + d), 0);
    EXPECT_EQ(rs[1].i16(35 + d), 1);
    // The LTYPE table here has no DASHED. Being named by a layer is enough to give a linetype a
    // number.
    EXPECT_EQ(nameIndexEntry(NameKind::ltype, 1), std::string("DASHED"));
    if (d == 2) {
        // Only AC1009 has this extra word behind the name, and it is -1 in a fresh record.
        EXPECT_EQ(rs[0].i16(33), -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, LayerOrder, ::testing::Values(AC1004, AC1006, AC1009));

// The header block's word at 0x14A is the number of the current layer
// ($CLAYER) in the LAYER table: the name is numbered like an entity's layer,
// ahead of the entities, and gets its record like any other layer.
TEST(CurrentLayer, HeaderWordNamesTheRecordOfClayer) {
    const char* const versions[] = {"AC1002", "AC1003", "AC1004", "AC1006", "AC1009"};
    const quarntest::Groups layers = {
        {0, "TABLE"}, {2, "LAYER"}, {70, "4"},
        {0, "LAYER"}, {2, "0"}, {70, "0"}, {62, "7"}, {6, "CONTINUOUS"},
        {0, "LAYER"}, {2, "WALLS"}, {70, "0"}, {62, "1"}, {6, "CONTINUOUS"},
        {0, "LAYER"}, {2, "FLOOR"}, {70, "0"}, {62, "2"}, {6, "CONTINUOUS"},
        {0, "LAYER"}, {2, "DOORS"}, {70, "0"}, {62, "5"}, {6, "CONTINUOUS"},
        {0, "ENDTAB"}};
    const quarntest::Groups onWalls = {{0, "CIRCLE"}, {8, "WALLS"}, {10, "1"}, {20, "1"}, {40, "1"}};
    struct Case {
        const char* clayer;                 // nullptr: no $CLAYER
        // Compared as raw bytes, low byte first, so layer number 1 is 01 00.
        std::vector<uint8_t> word;          // the bytes at 0x14A
        std::vector<std::string> records;   // LAYER record names in order
    };
    const Case cases[] = {
        // The last layer of the table; the entities' layer comes after it.
        {"DOORS", {0x01, 0x00}, {"0", "DOORS", "WALLS", "FLOOR"}},
        // Found under any case; the record carries the table's form.
        {"floor", {0x01, 0x00}, {"0", "FLOOR", "WALLS", "DOORS"}},
        // Already numbered: layer 0.
        {"0", {0x00, 0x00}, {"0", "WALLS", "FLOOR", "DOORS"}},
        // A layer the table does not define still gets a record.
        {"NEW", {0x01, 0x00}, {"0", "NEW", "WALLS", "FLOOR", "DOORS"}},
        {nullptr, {0x00, 0x00}, {"0", "WALLS", "FLOOR", "DOORS"}},
    };
    for (const char* version : versions) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(version) + " $CLAYER " + (c.clayer ? c.clayer : "absent"));
            quarntest::Groups header;
            // Without $CLAYER the header list stays empty, which must give layer 0 as the current
            // layer.
            if (c.clayer) header = {{9, "$CLAYER"}, {8, c.clayer}};
            // A new scratch directory for each conversion, so a DWG left by the previous case
            // cannot be read in place of a missing one.
            dwgcheck::ScratchDir scratch;
            const std::string text = quarntest::asciiDXF(quarntest::drawing(version, header, layers, {}, onWalls));
            ASSERT_TRUE(dwgcheck::writeFileBytes("drawing.dxf", std::vector<uint8_t>(text.begin(), text.end())));
            const std::string out = dwgcheck::runQuarn("drawing.dxf");
            ASSERT_EQ(dwgcheck::failureLines(out), "") << out;
            const dwgcheck::Dwg d = dwgcheck::checkDwgFile("drawing.DWG");
            ASSERT_TRUE(d.ok()) << d.report();
            // Compares exactly two bytes, 0x14A and 0x14B; the end of the range is exclusive.
            EXPECT_EQ(std::vector<uint8_t>(d.bytes.begin() + 0x14A, d.bytes.begin() + 0x14C), c.word);
            const dwgcheck::Table& t = d.tables[dwgcheck::TLAYER];
            std::vector<std::string> names;
            for (int32_t k = 0; k < t.count; ++k) {
                std::string name;
                for (int i = 1; i <= 32 && d.bytes.at(t.start + k * t.size + i) != 0; ++i)
                    name += static_cast<char>(d.bytes.at(t.start + k * t.size + i));
                names.push_back(name);
            }
            EXPECT_EQ(names, c.records);
        }
    }
}

TEST_F(Builders, LayerLinetypeAppendedThenWrittenByTheLinetypeBuilder) {
    open(tables({table("LTYPE", 2,
                       {{{2, "CONTINUOUS"}, {70, "0"}, {3, "Solid line"}, {72, "65"}, {73, "0"}, {40, "0.0"}},
                        {{2, "DASHED"}, {70, "0"}, {3, "__ __"}, {72, "65"}, {73, "2"}, {40, "0.75"},
                         {49, "0.5"}, {49, "-0.25"}}}),
                 table("LAYER", 1, {{{2, "0"}, {70, "0"}, {62, "7"}, {6, "DASHED"}}})}));
    // Takes linetype number 0 before any layer is read, so DASHED, met through layer 0, becomes
    // number 1.
    matchLinetype("HIDDEN", 1);  // an entity's linetype the table lacks
    ASSERT_EQ(buildLayers(dxf), -1);
    EXPECT_EQ(layers()[0].i16(37), 1);
    // Has to follow buildLayers, which gives DASHED its number. CONTINUOUS is named by neither the
    // entity nor the layer, so it comes last as number 2.
    ASSERT_EQ(buildLinetypes(dxf), -1);
    std::vector<Rec> rs = linetypes();
    EXPECT_EQ(names(rs), (Names{"HIDDEN", "DASHED", "CONTINUOUS"}));
    // HIDDEN only has its name: no dashes, empty description.
    EXPECT_EQ(rs[0].text(35, 48), "");
    // Behind the 48-byte description at 35 come the alignment at 83, the dash count at 84, the
    // pattern length at 85 and the dashes from 93, eight bytes each.
    EXPECT_EQ(rs[0].u8(84), 0);
    EXPECT_EQ(rs[0].f64(85), 0.0);
    EXPECT_EQ(rs[1].text(35, 48), "__ __");
    EXPECT_EQ(rs[1].u8(83), 65);
    EXPECT_EQ(rs[1].u8(84), 2);
    EXPECT_EQ(rs[1].f64(85), 0.75);
    EXPECT_EQ(rs[1].f64(93), 0.5);
    EXPECT_EQ(rs[1].f64(101), -0.25);
    // The next entry's dashes start again at the first element.
    EXPECT_EQ(rs[2].u8(84), 0);
    // CONTINUOUS is read from the table just before DASHED but written after it, so a dash of 0.5
    // here would mean values had carried over between records.
    EXPECT_EQ(rs[2].f64(93), 0.0);
    EXPECT_EQ(rs[2].text(35, 48), "Solid line");
}

TEST_F(Builders, LayerLinetypesNumberedInTableOrder) {
    // Every entry up to the last one read gives its linetype a number, in
    // table order, whatever the order of the layer records.
    open(tables({table("LAYER", 4,
                       {{{2, "0"}, {6, "CONTINUOUS"}},
                        {{2, "A"}, {6, "DASHED"}},
                        {{2, "B"}, {6, "HIDDEN"}},
                        {{2, "a"}, {6, "DOTTED"}}})}));
    // B becomes record 1, right behind layer 0, although it is the third table entry. This makes
    // record order differ from table order.
    matchLayername("B", 1);
    ASSERT_EQ(buildLayers(dxf), -1);
    // Traced by table entry: layer 0 gives CONTINUOUS number 0, A gives DASHED 1, B gives HIDDEN
    // 2. In record order HIDDEN would have come first.
    EXPECT_EQ(nameIndexFind(NameKind::ltype, "DASHED"), 1);
    EXPECT_EQ(nameIndexFind(NameKind::ltype, "HIDDEN"), 2);
    // A second entry of a name after the last entry read is never read.
    EXPECT_EQ(nameIndexFind(NameKind::ltype, "DOTTED"), -1);
    std::vector<Rec> rs = layers();
    ASSERT_EQ(names(rs), (Names{"0", "B", "A"}));
    // Record 1 is B with HIDDEN, number 2, and record 2 is A with DASHED, number 1. The linetype
    // numbers do not rise with the records.
    EXPECT_EQ(rs[1].i16(37), 2);
    EXPECT_EQ(rs[2].i16(37), 1);

    // With a layer only entities name, every entry is passed.
    ASSERT_EQ(createTempFiles(), -1);
    // No table entry has this name, so the search for it runs to the end of the table and reaches
    // the second "a", whose DOTTED then takes the next number, 3.
    matchLayername("ENTITYONLY", 1);
    ASSERT_EQ(buildLayers(dxf), -1);
    EXPECT_EQ(nameIndexFind(NameKind::ltype, "DOTTED"), 3);
}

TEST_F(Builders, EachLayerStartsFromTheDefaults) {
    // The first entry sets flags, colour and linetype all away from their defaults, so anything
    // left over from it would show in the sparse entries behind it.
    open(tables({table("LAYER", 3,
                       {{{2, "0"}, {70, "1"}, {62, "5"}, {6, "DASHED"}},
                        {{2, "PLAIN"}},
                        {{2, "HALF"}, {62, "2"}}})}));
    matchLayername("ENTITYONLY", 1);
    ASSERT_EQ(buildLayers(dxf), -1);
    std::vector<Rec> rs = layers();
    ASSERT_EQ(names(rs), (Names{"0", "ENTITYONLY", "PLAIN", "HALF"}));
    // Looked up rather than assumed to be 0, because DASHED from the first entry also takes a
    // number.
    const int32_t continuous = nameIndexFind(NameKind::ltype, "CONTINUOUS");
    ASSERT_GE(continuous, 0);
    for (size_t i = 1; i < rs.size(); ++i) {
        SCOPED_TRACE(rs[i].name());
        EXPECT_EQ(rs[i].u8(0), 0);
        EXPECT_EQ(rs[i].i16(37), continuous);
    }
    // Records 1 and 2 have no group 62 of their own and get colour 7. HALF, record 3, gives only a
    // colour and keeps its 2.
    EXPECT_EQ(rs[1].i16(35), 7);
    EXPECT_EQ(rs[2].i16(35), 7);
    EXPECT_EQ(rs[3].i16(35), 2);
}

TEST_F(Builders, EmptyLayerTableReadsNoEntry) {
    open(tables({table("LAYER", 0, {}), table("LTYPE", 0, {}), table("APPID", 0, {})}));
    matchLayername("WALLS", 1);
    matchAppidName("MINE", 1);
    ASSERT_EQ(buildLayers(dxf), -1);
    EXPECT_EQ(names(layers()), (Names{"0", "WALLS"}));
    EXPECT_EQ(layers()[1].i16(35), 7);
    ASSERT_EQ(buildLinetypes(dxf), -1);
    // No entity or table entry names CONTINUOUS; it is there because the default layers refer to
    // it.
    EXPECT_EQ(names(linetypes()), (Names{"CONTINUOUS"}));
    EXPECT_EQ(linetypes()[0].u8(83), 'A');
    ASSERT_EQ(buildAppids(dxf), -1);
    // With an empty APPID table present, ACAD still gets the first record. Without the table no
    // record is written at all, as MissingTablesAreEmptyOnes checks.
    EXPECT_EQ(names(appids()), (Names{"ACAD", "MINE"}));
}

// A missing table is an empty one: LAYER, LTYPE and STYLE get a record of
// default values for every name that entities gave.
TEST_F(Builders, MissingTablesAreEmptyOnes) {
    // A TABLES section with an unrelated table, so the searches for the others run through valid
    // input and find nothing.
    open(tables({table("VIEW", 0, {})}));
    matchLayername("WALLS", 1);
    matchLinetype("DASHED", 1);
    matchShapeName("NOTES", 1);
    // The first style pass has to cope with a missing table too, not only the second one, which
    // writes the record for NOTES.
    EXPECT_EQ(buildShapes(dxf, 1), -1);
    EXPECT_EQ(buildLayers(dxf), -1);
    EXPECT_EQ(names(layers()), (Names{"0", "WALLS"}));
    EXPECT_EQ(layers()[1].i16(35), 7);
    EXPECT_EQ(buildShapes(dxf, 2), -1);
    EXPECT_EQ(kvct.shapefilecount, 1);
    EXPECT_EQ(buildLinetypes(dxf), -1);
    // The layers' CONTINUOUS comes behind the entity's linetype.
    EXPECT_EQ(names(linetypes()), (Names{"DASHED", "CONTINUOUS"}));
    // The optional ones leave an empty table, framed in AC1009.
    int32_t before = outputposition();
    EXPECT_EQ(buildAppids(dxf), -1);
    EXPECT_EQ(kvct.regappcount, 0);
    // The start lies 32 bytes behind the old output position even though no record follows, so an
    // empty table still takes up space in AC1009.
    EXPECT_EQ(regappstart, before + 32);
    EXPECT_EQ(buildDimStyles(dxf), -1);
    EXPECT_EQ(kvct.dimstylecount, 0);
    EXPECT_EQ(buildUCSs(dxf), -1);
    EXPECT_EQ(kvct.ucscount, 0);
}

TEST_F(Builders, TruncatedTableGivesTheReaderCode) {
    // Built by hand because tables() would close the section properly. The head promises two
    // entries, but the text ends inside the first.
    std::string text = dxfText({{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LAYER"}, {70, "2"},
                                {0, "LAYER"}, {2, "0"}, {62, "7"}});
    ASSERT_TRUE(dwgcheck::writeFileBytes("t.dxf", std::vector<uint8_t>(text.begin(), text.end())));
    dxf = std::fopen("t.dxf", "r");
    ASSERT_NE(dxf, nullptr);
    dxfType = dxfASCII;
    endOfHeaders = 0;
    // Keeps whatever the reader prints about the bad input out of the test's own output.
    testing::internal::CaptureStdout();
    int16_t rc = buildLayers(dxf);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, resultReadError);
}

// ---- LTYPE ----

TEST_F(Builders, DashesBeyondTwelveAreCut) {
    // Group 73 claims 15 dashes and 15 do follow, so both the stored count and the values have to
    // be limited to 12.
    Groups e = {{2, "MANY"}, {70, "0"}, {3, "many"}, {72, "65"}, {73, "15"}, {40, "15.0"}};
    for (int i = 1; i <= 15; ++i) e.push_back({49, numbered("", i, ".0")});
    open(tables({table("LTYPE", 2, {e, {{2, "NEXT"}, {73, "1"}, {49, "2.5"}}})}));
    ASSERT_EQ(buildLinetypes(dxf), -1);
    std::vector<Rec> rs = linetypes();
    ASSERT_EQ(names(rs), (Names{"MANY", "NEXT"}));
    EXPECT_EQ(rs[0].u8(84), 12);
    // The last dash kept is at 93 + 8 * 11 = 181 and has the value 12.0.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(rs[0].f64(93 + 8 * i), i + 1.0) << i;
    EXPECT_EQ(rs[1].u8(84), 1);
    EXPECT_EQ(rs[1].f64(93), 2.5);
    // MANY had 2.0 in this slot. NEXT gives one dash only, so the slot must be back to zero.
    EXPECT_EQ(rs[1].f64(101), 0.0);
}

TEST_F(Builders, ByLayerAndByBlockEntriesAreNotRecords) {
    // The two names are spelled in different cases to show that they are recognised whatever their
    // case.
    open(tables({table("LTYPE", 3,
                       {{{2, "ByBlock"}, {70, "0"}, {73, "0"}},
                        {{2, "BYLAYER"}, {70, "0"}, {73, "0"}},
                        {{2, "CONTINUOUS"}, {70, "0"}, {73, "0"}}}),
                 table("LAYER", 1, {{{2, "0"}, {62, "7"}, {6, "BYLAYER"}}})}));
    ASSERT_EQ(buildLayers(dxf), -1);
    ASSERT_EQ(buildLinetypes(dxf), -1);
    EXPECT_EQ(names(linetypes()), (Names{"CONTINUOUS"}));
    // A layer given BYLAYER gets linetype number 0, and that number belongs to CONTINUOUS, the
    // only name in the index.
    EXPECT_EQ(layers()[0].i16(37), 0);
    EXPECT_EQ(nameIndexCount(NameKind::ltype), 1);
}

// ---- VIEW, UCS, VPORT ----

TEST_F(Builders, ViewTableWithCountZeroWritesNoRecord) {
    // The head says 0 but an entry follows. The count decides, so IGNORED gets neither a record
    // nor a number.
    open(tables({table("VIEW", 0, {{{2, "IGNORED"}, {40, "1.0"}}})}));
    int32_t before = outputposition();
    ASSERT_EQ(buildViews(dxf), -1);
    EXPECT_EQ(kvct.viewcount, 0);
    EXPECT_EQ(viewstart, before + 32);
    EXPECT_EQ(nameIndexCount(NameKind::view), 0);
}

TEST_F(Builders, ViewFields) {
    // The first view sets nearly every field and the second only its name and height, so the
    // second shows both the defaults and any value carried over.
    open(tables({table("VIEW", 2,
                       {{{2, "TOP"}, {70, "0"}, {40, "10.0"}, {10, "1.5"}, {20, "2.5"}, {41, "20.0"},
                         {11, "0.0"}, {21, "0.0"}, {31, "1.0"}, {12, "3"}, {22, "4"}, {32, "5"},
                         {42, "35.0"}, {43, "1.25"}, {44, "-1.25"}, {50, "90"}, {71, "3"}},
                        {{2, "SIDE"}, {40, "2.0"}}})}));
    ASSERT_EQ(buildViews(dxf), -1);
    std::vector<Rec> rs = views();
    ASSERT_EQ(names(rs), (Names{"TOP", "SIDE"}));
    const Rec& r = rs[0];
    EXPECT_EQ(r.i16(33), -1);
    EXPECT_EQ(r.f64(35), 10.0);
    EXPECT_EQ(r.f64(43), 1.5);
    EXPECT_EQ(r.f64(51), 2.5);
    EXPECT_EQ(r.f64(59), 20.0);
    EXPECT_EQ(r.f64(83), 1.0);
    EXPECT_EQ(r.i16(91), 0);
    EXPECT_EQ(r.f64(93), 3.0);
    EXPECT_EQ(r.f64(109), 5.0);
    EXPECT_EQ(r.f64(117), 35.0);
    // Group 50 is in degrees and the record holds radians, so 90 becomes pi / 2. The small
    // tolerance allows for rounding in the conversion.
    EXPECT_NEAR(r.f64(125), std::numbers::pi / 2, 1e-15);
    EXPECT_EQ(r.f64(133), 1.25);
    EXPECT_EQ(r.f64(141), -1.25);
    EXPECT_EQ(r.i16(149), 3);
    // The second view does not inherit the first one's values.
    EXPECT_EQ(rs[1].f64(35), 2.0);
    EXPECT_EQ(rs[1].f64(59), 1.0);
    EXPECT_EQ(rs[1].f64(125), 0.0);
    // The default lens length is 50, although the view before it was given 35.
    EXPECT_EQ(rs[1].f64(117), 50.0);
    EXPECT_EQ(rs[1].i16(149), 0);
}

TEST_F(Builders, UcsFields) {
    // In AC1006 there is no extra word behind the name, so the fields start at 33: origin at 33, x
    // axis at 57 and y axis at 81, three doubles each.
    begin(AC1006);
    open(tables({table("UCS", 2,
                       {{{2, "TILT"}, {70, "0"}, {10, "1"}, {20, "2"}, {30, "3"}, {11, "0"}, {21, "1"},
                         {31, "0"}, {12, "-1"}, {22, "0"}, {32, "0"}},
                        {{2, "PLAIN"}}})}));
    ASSERT_EQ(buildUCSs(dxf), -1);
    std::vector<Rec> rs = ucss();
    ASSERT_EQ(names(rs), (Names{"TILT", "PLAIN"}));
    EXPECT_EQ(rs[0].f64(33), 1.0);
    EXPECT_EQ(rs[0].f64(49), 3.0);
    EXPECT_EQ(rs[0].f64(65), 1.0);  // x axis y
    EXPECT_EQ(rs[0].f64(81), -1.0); // y axis x
    // A UCS that gives no axes gets the unit axes and not zero vectors.
    EXPECT_EQ(rs[1].f64(57), 1.0);  // (1, 0, 0)
    EXPECT_EQ(rs[1].f64(89), 1.0);  // (0, 1, 0)
    EXPECT_EQ(rs[1].f64(33), 0.0);
}

TEST_F(Builders, VportPointsWhateverTheGroupOrder) {
    open(tables({table("VPORT", 2,
                       {{{2, "*ACTIVE"}, {23, "7.5"}, {22, "6.5"}, {13, "5.5"}, {12, "4.5"}, {70, "0"},
                         {50, "30"}, {51, "45"}, {75, "1"}, {76, "1"}, {72, "500"}},
                        {{2, "*active"}, {12, "99"}}})}));
    ASSERT_EQ(buildViewports(dxf), -1);
    std::vector<Rec> rs = vports();
    ASSERT_EQ(rs.size(), 1u);  // one record per name: the first entry of it
    const Rec& r = rs[0];
    const int d = 2;
    // The first entry's value. The second entry has the same name in another case, and its 99 must
    // not replace it.
    EXPECT_EQ(r.f64(129 + d), 4.5);
    EXPECT_EQ(r.f64(137 + d), 6.5);
    EXPECT_EQ(r.f64(201 + d), 5.5);
    EXPECT_EQ(r.f64(209 + d), 7.5);
    // Group 51, 45 degrees, goes to 113 + d and group 50, 30 degrees, to 193 + d. Both are stored
    // in radians.
    EXPECT_NEAR(r.f64(113 + d), std::numbers::pi / 4, 1e-15);
    EXPECT_NEAR(r.f64(193 + d), std::numbers::pi / 6, 1e-15);
    EXPECT_EQ(r.i16(179 + d), 500);
    EXPECT_EQ(r.i16(185 + d), 1);
    EXPECT_EQ(r.i16(187 + d), 1);
}

// ---- STYLE ----

void writeShapeFile(const std::string& path, const std::vector<std::pair<int, std::string>>& shapes) {
    std::vector<uint8_t> b(24, 0);
    // The signature is 22 bytes with its closing 0x1A, so the last two bytes of the head stay
    // zero.
    std::memcpy(b.data(), "compiled shapes 1.0\r\n\x1a", 22);
    auto word = [&b](int v) {
        b.push_back(static_cast<uint8_t>(v & 0xFF));
        b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    };
    word(shapes.front().first);
    word(shapes.back().first);
    word(static_cast<int>(shapes.size()));
    for (const auto& s : shapes) {
        word(s.first);
        // The length covers the name and the three bytes written behind it, so "ONE" is listed as
        // 3 + 3 = 6. It must change together with the bytes written in the loop below.
        word(static_cast<int>(s.second.size()) + 3);
    }
    for (const auto& s : shapes) {
        for (char c : s.second) b.push_back(static_cast<uint8_t>(c));
        // The first zero ends the name; 1 and 0 stand in as the shape's body.
        for (uint8_t v : {0, 1, 0}) b.push_back(v);
    }
    ASSERT_TRUE(dwgcheck::writeFileBytes(path, b));
}

// Four style entries of different kinds: a plain font, a nameless shape-file entry with flag 1, a
// style with every field set, and one with only a name and flags. The count is separate, so a
// caller can announce none of them.
Groups styleExample(int count) {
    return tables({table("STYLE", count,
                         {{{2, "STANDARD"}, {70, "0"}, {40, "0.0"}, {41, "1.0"}, {50, "0.0"}, {71, "0"},
                           {42, "0.2"}, {3, "txt"}, {4, ""}},
                          {{2, ""}, {70, "1"}, {40, "0.0"}, {41, "1.0"}, {50, "0.0"}, {71, "0"},
                           {42, "1.0"}, {3, "shapes.shx"}, {4, ""}},
                          {{2, "ROMANS"}, {70, "0"}, {40, "2.5"}, {41, "0.8"}, {50, "15"}, {71, "2"},
                           {42, "2.5"}, {3, "simplex"}, {4, "big"}},
                          {{2, "ITALIC"}, {70, "0"}}})});
}

TEST_F(Builders, StyleTableWithAShapeFile) {
    writeShapeFile("shapes.shx", {{1, "ONE"}, {2, "TWO"}, {3, "THREE"}});
    open(styleExample(4));
    // Pass 1 numbers the four style names and lists the shapes in the file, but writes no record,
    // so the record count is still 0.
    ASSERT_EQ(buildShapes(dxf, 1), -1);
    EXPECT_EQ(kvct.shapefilecount, 0);
    EXPECT_EQ(nameIndexCount(NameKind::shape), 4);
    // Works only after pass 1, which listed the shapes. TWO is found in style 1, the nameless
    // entry, as shape number 2.
    matchShapeTable("TWO");
    EXPECT_EQ(kven.shape.shapestyle, 1);
    EXPECT_EQ(kven.shape.shapeno, 2);
    // Matched between the passes, so it takes number 4 behind the table's styles, and pass 2
    // writes a record of defaults for it.
    matchShapeName("LATE", 1);  // a style only a TEXT entity names

    ASSERT_EQ(buildShapes(dxf, 2), -1);
    std::vector<Rec> rs = styles();
    ASSERT_EQ(names(rs), (Names{"STANDARD", "", "ROMANS", "ITALIC", "LATE"}));
    const int d = 2;
    EXPECT_EQ(rs[0].text(66 + d, 64), "txt");
    EXPECT_EQ(rs[1].u8(0), 1);
    EXPECT_EQ(rs[1].text(66 + d, 64), "shapes.shx");
    EXPECT_EQ(rs[1].f64(58 + d), 1.0);
    EXPECT_EQ(rs[2].f64(33 + d), 2.5);
    EXPECT_EQ(rs[2].f64(41 + d), 0.8);
    EXPECT_NEAR(rs[2].f64(49 + d), 15 / 57.29577951308232, 1e-15);
    EXPECT_EQ(rs[2].u8(57 + d), 2);
    EXPECT_EQ(rs[2].text(66 + d, 64), "simplex");
    EXPECT_EQ(rs[2].text(130 + d, 64), "big");
    // ITALIC has only its own fields: no font file from ROMANS.
    EXPECT_EQ(rs[3].text(66 + d, 64), "");
    EXPECT_EQ(rs[3].f64(41 + d), 1.0);
    // ITALIC gives no group 42. The 0.2 is the default and not the 2.5 of ROMANS, the entry before
    // it.
    EXPECT_EQ(rs[3].f64(58 + d), 0.2);
    EXPECT_EQ(rs[4].f64(58 + d), 0.2);
    EXPECT_EQ(rs[4].text(130 + d, 64), "");

    // Both passes listed the shapes; the first lines still resolve.
    flushTempFiles();
    std::vector<uint8_t> tbl = dwgcheck::readFileBytes("shapetbl.$ac");
    // Each line holds the style number, the shape number and the shape name.
    EXPECT_EQ(std::string(tbl.begin(), tbl.end()), "1,1,ONE\n1,2,TWO\n1,3,THREE\n1,1,ONE\n1,2,TWO\n1,3,THREE\n");
}

TEST_F(Builders, EmptyStyleTableStillGetsItsRecords) {
    open(styleExample(0));
    ASSERT_EQ(buildShapes(dxf, 1), -1);
    // Four entries are in the text, but the head counts none, so pass 1 enters no names.
    EXPECT_EQ(nameIndexCount(NameKind::shape), 0);
    matchShapeName("STANDARD", 1);
    int32_t before = outputposition();
    ASSERT_EQ(buildShapes(dxf, 2), -1);
    // As with the other AC1009 tables, the records start 32 bytes behind the old output position.
    EXPECT_EQ(shapefilestart, before + 32);
    std::vector<Rec> rs = styles();
    ASSERT_EQ(names(rs), (Names{"STANDARD"}));
    EXPECT_EQ(rs[0].f64(43), 1.0);
    EXPECT_EQ(rs[0].f64(60), 0.2);
}

// ---- APPID, DIMSTYLE ----

TEST_F(Builders, AppidsAfterTheExtendedDataOnes) {
    open(tables({table("APPID", 3, {{{2, "ACAD"}, {70, "0"}}, {{2, "OTHER"}, {70, "1"}}, {{2, "USED"}, {70, "2"}}})}));
    // Matched in lower case and ahead of OTHER, so USED moves to record 1 with the table's
    // spelling and its flags of 2. ACAD keeps record 0.
    matchAppidName("used", 1);
    ASSERT_EQ(buildAppids(dxf), -1);
    std::vector<Rec> rs = appids();
    ASSERT_EQ(names(rs), (Names{"ACAD", "USED", "OTHER"}));
    EXPECT_EQ(rs[1].u8(0), 2);
    EXPECT_EQ(rs[2].u8(0), 1);
    EXPECT_EQ(rs[2].i16(33), -1);
}

TEST_F(Builders, AppidAndDimstyleNeedAc1009) {
    begin(AC1006);
    open(tables({table("APPID", 1, {{{2, "ACAD"}}}), table("DIMSTYLE", 1, {{{2, "STANDARD"}}})}));
    int32_t before = outputposition();
    EXPECT_EQ(buildAppids(dxf), -1);
    EXPECT_EQ(buildDimStyles(dxf), -1);
    // Before AC1009 these two builders report success and write nothing, not even the 32 bytes
    // that precede an empty table in AC1009.
    EXPECT_EQ(outputposition(), before);
}

TEST_F(Builders, DimstyleFieldsAndTheHeaderDefaults) {
    // Set after SetUp has loaded the defaults, to values the table entry does not use, so each
    // record shows where its fields came from.
    kvhd.dimasz = 0.33;
    kvhd.dimtxt = 0.44;
    kvhd.dimtih = 1;
    std::strcpy(kvhd.dimpost, "mm");
    open(tables({table("DIMSTYLE", 1,
                       {{{2, "MINE"}, {70, "0"}, {3, "<>cm"}, {5, "DOT"}, {40, "2.0"}, {41, "0.5"},
                         {140, "0.25"}, {147, "0.125"}, {71, "1"}, {174, "1"}, {177, "3"}, {146, "0.75"}}})}));
    matchDimStyleName("ENTITYSTYLE", 1);
    ASSERT_EQ(buildDimStyles(dxf), -1);
    std::vector<Rec> rs = dimstyles();
    ASSERT_EQ(names(rs), (Names{"ENTITYSTYLE", "MINE"}));
    const Rec& m = rs[1];
    EXPECT_EQ(m.f64(35), 2.0);        // dimscale
    EXPECT_EQ(m.f64(43), 0.5);        // dimasz
    // The numeric settings are consecutive doubles from 35, so number 9 is at 35 + 72 = 107.
    EXPECT_EQ(m.f64(35 + 9 * 8), 0.25);  // dimtxt
    EXPECT_EQ(m.u8(155), 1);          // dimtol
    // The on/off settings are single bytes from 155; this one is at 167.
    EXPECT_EQ(m.u8(155 + 12), 1);     // dimtix
    EXPECT_EQ(m.text(169, 16), "<>cm");
    EXPECT_EQ(m.text(201, 33), "DOT");
    EXPECT_EQ(m.i16(302), 3);
    EXPECT_EQ(m.f64(306), 0.75);
    EXPECT_EQ(m.f64(314), 0.125);
    // A style only an entity names takes the drawing's dimension settings.
    const Rec& e = rs[0];
    EXPECT_EQ(e.f64(43), 0.33);
    EXPECT_EQ(e.f64(35 + 9 * 8), 0.44);
    EXPECT_EQ(e.u8(155 + 2), 1);
    EXPECT_EQ(e.text(169, 16), "mm");
    // dimscale was not changed above, so the record must agree with whatever default the header
    // holds.
    EXPECT_EQ(e.f64(35), kvhd.dimscale);
}

// ---- BLOCK headers and VX ----

TEST_F(Builders, BlockHeadersInBlockOrderWithFlags) {
    for (auto [name, flags] : {std::pair{"DOOR", "0"}, {"*U1", "1"}, {"ATTS", "2"}}) {
        // Defining a block and writing its flags go together, one flag line for each numbered
        // block in the same order. Numbering another block between the two calls would give later
        // blocks the wrong flags.
        matchBlockName(name, 3);
        writeToBlockFlagFile(flags);
    }
    // Finds DOOR under another case and adds no record.
    matchBlockName("door", 1);
    matchBlockName("ONLYINSERTED", 1);
    ASSERT_EQ(buildBlockHeaders(), -1);
    std::vector<Rec> rs = blocks();
    ASSERT_EQ(names(rs), (Names{"DOOR", "*U1", "ATTS", "ONLYINSERTED"}));
    EXPECT_EQ(rs[1].u8(0), 1);
    EXPECT_EQ(rs[2].u8(0), 2);
    // ONLYINSERTED was never defined, so no flag line exists for it, and its flags must be 0
    // instead of a repeat of the last line.
    EXPECT_EQ(rs[3].u8(0), 0);
    EXPECT_EQ(rs[0].i16(33), -1);
    EXPECT_EQ(rs[0].i32(39), -1);
}

TEST_F(Builders, ViewportEntityHeadersForThreeViewports) {
    // The addresses and the count are globals, set here by hand in place of viewport entities
    // being written.
    vportentaddr = {0x1000, 0x2000, 0x3000};
    vportentcount = 3;
    // The status is passed on as DXF text. The leading spaces in "  2" must not keep it from being
    // read as 2.
    for (const char* status : {"1", "  2", "0"}) writeToViewportStackFile(status);
    ASSERT_EQ(buildViewportEntityHeaders(), -1);
    std::vector<Rec> rs = vx();
    // One more record than there are viewports: record 0 is an empty one with address -1, and
    // viewport k gets record k.
    ASSERT_EQ(rs.size(), 4u);
    EXPECT_EQ(rs[0].i32(35), -1);
    EXPECT_EQ(rs[0].i16(39), 0);
    const int32_t addr[] = {0x1000, 0x2000, 0x3000};
    const int16_t status[] = {1, 2, 0};
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(rs[k].u8(0), 1);
        EXPECT_EQ(rs[k].name(), "");
        EXPECT_EQ(rs[k].i16(33), -1);
        // Records count from 1 here and the address list from 0, hence k - 1.
        EXPECT_EQ(rs[k].i32(35), addr[k - 1]);
        EXPECT_EQ(rs[k].i16(39), status[k - 1]);
    }
    // These globals outlive the test and begin() does not reset them, so they are cleared here for
    // the tests that follow.
    vportentaddr.clear();
    vportentcount = 0;
}

// ---- speed shape: index order against table order ----

TEST_F(Builders, ReverseEntityOrderStillPairsEveryEntry) {
    std::vector<Groups> entries;
    const int n = 300;
    for (int i = 0; i < n; ++i)
        entries.push_back({{2, numbered("L", i)}, {70, "0"}, {62, std::to_string(1 + i % 200)}});
    open(tables({table("LAYER", n, entries)}));
    // Matches L299, L297 and so on down to L1: 150 of the 300 layers, in lower case and against
    // the table order, so each needed entry lies ahead of the one before it.
    for (int i = n - 1; i >= 0; i -= 2) matchLayername(numbered("l", i).c_str(), 1);
    ASSERT_EQ(buildLayers(dxf), -1);
    std::vector<Rec> rs = layers();
    // The 300 table layers and layer 0, which the table does not contain.
    ASSERT_EQ(rs.size(), static_cast<size_t>(n + 1));
    for (size_t k = 1; k < rs.size(); ++k) {
        int i = std::stoi(rs[k].name().substr(1));
        // The colour is computed from the number in the name, so a record paired with the wrong
        // entry shows up: L299 must have 1 + 299 % 200 = 100.
        ASSERT_EQ(rs[k].i16(35), 1 + i % 200) << rs[k].name();
        if (k <= n / 2) {
            // The first 150 records follow the matching order: k = 1 is L299 and k = 150 is L1.
            ASSERT_EQ(i, n - 1 - 2 * static_cast<int>(k - 1));
        }
    }
}

// ---- corpus drawings: every table entry of the DXF in its DWG table ----

std::string folded(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Names of the entries of each DXF table (ASCII flavour), in table order,
// with the first colour given for each LAYER entry.
struct DxfTables {
    std::map<std::string, std::vector<std::string>> names;
    std::map<std::string, int> layerColour;
    std::string clayer = "0";  // $CLAYER of the HEADER section
};
DxfTables readDxfTables(const std::string& path) {
    DxfTables t;
    std::vector<uint8_t> bytes = dwgcheck::readFileBytes(path);
    std::string text(bytes.begin(), bytes.end()), line;
    std::vector<std::string> lines;
    for (char c : text) {
        if (c == '\n') {
            // Drops the carriage return of drawings with CR LF line ends, which would otherwise
            // stay on every value.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    std::string kind, entry;
    bool inTable = false;
    // A DXF file alternates code and value lines, so i moves by two and lines[i] is always a code.
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        int code = std::atoi(lines[i].c_str());
        const std::string& v = lines[i + 1];
        if (code == 9 && v == "$CLAYER" && i + 3 < lines.size()) {
            // The variable's name is on line i + 1 and the next group's code on i + 2, so its
            // value is on i + 3.
            t.clayer = lines[i + 3];
        } else if (code == 0 && v == "TABLE") {
            inTable = true;
            // Marks that the table's kind is still to come. The first group 2 behind TABLE fills
            // it in, and later ones are entry names.
            kind = "?";
        } else if (code == 0 && v == "ENDTAB") {
            inTable = false;
        } else if (inTable && code == 2 && kind == "?") {
            kind = v;
        } else if (inTable && code == 0) {
            // This branch comes after the tests for TABLE and ENDTAB, so a group 0 that gets here
            // starts an entry, whose name is not yet known.
            entry.clear();
        } else if (inTable && code == 2) {
            entry = v;
            t.names[kind].push_back(v);
        } else if (inTable && code == 62 && kind == "LAYER" && !t.layerColour.count(folded(entry))) {
            t.layerColour[folded(entry)] = std::atoi(v.c_str());
        }
    }
    return t;
}

TEST(CorpusTables, EveryEntryOnceInItsDwgTable) {
    namespace fs = std::filesystem;
    // Without the directory the test counts as skipped and not as passed, so a run that checked
    // nothing can be told apart.
    if (!fs::is_directory(QUARN_CORPUS)) GTEST_SKIP() << "no corpus here";
    int files = 0;
    for (const auto& de : fs::directory_iterator(QUARN_CORPUS)) {
        if (de.path().extension() != ".dxf") continue;
        ++files;
        SCOPED_TRACE(de.path().filename().string());
        DxfTables dxfTables = readDxfTables(de.path().string());
        dwgcheck::ScratchDir scratch;
        ASSERT_TRUE(dwgcheck::copyFile(de.path().string(), "drawing.dxf"));
        std::string out = dwgcheck::runQuarn("drawing.dxf");
        ASSERT_EQ(dwgcheck::failureLines(out), "") << out;
        dwgcheck::Dwg d = dwgcheck::checkDwgFile("drawing.DWG");
        ASSERT_GE(d.version, 0);
        const std::pair<const char*, dwgcheck::TableKind> kinds[] = {
            {"LAYER", dwgcheck::TLAYER}, {"LTYPE", dwgcheck::TLTYPE}, {"VIEW", dwgcheck::TVIEW},
            {"UCS", dwgcheck::TUCS},     {"VPORT", dwgcheck::TVPORT}, {"APPID", dwgcheck::TAPPID},
            {"DIMSTYLE", dwgcheck::TDIMSTYLE}, {"STYLE", dwgcheck::TSTYLE},
        };
        for (auto [kind, tk] : kinds) {
            SCOPED_TRACE(kind);
            // Versions count upward with AC1006 as 3 and AC1009 as 4. UCS and VPORT are checked
            // from 3 on, APPID and DIMSTYLE only at 4.
            if ((tk == dwgcheck::TUCS || tk == dwgcheck::TVPORT) && d.version < 3) continue;
            if ((tk == dwgcheck::TAPPID || tk == dwgcheck::TDIMSTYLE) && d.version < 4) continue;
            const dwgcheck::Table& tb = d.tables[tk];
            if (tk == dwgcheck::TLAYER || tk == dwgcheck::TLTYPE || tk == dwgcheck::TSTYLE) {
                // Each drawing needs at least one layer, linetype and style record, even if its
                // own tables are empty or absent.
                EXPECT_GT(tb.count, 0);
            }
            std::map<std::string, int> seen;  // folded record name -> record number
            for (int32_t k = 0; k < tb.count; ++k) {
                int64_t at = tb.start + static_cast<int64_t>(k) * tb.size;
                std::string name;
                for (int i = 1; i <= 32 && d.bytes.at(at + i) != 0; ++i) name += static_cast<char>(d.bytes.at(at + i));
                // Shape-file styles have empty names and there may be several of them, so they are
                // left out of the check for duplicates.
                if (!name.empty()) {
                    EXPECT_EQ(seen.count(folded(name)), 0u) << name << " twice";
                    seen[folded(name)] = k;
                }
                // The header's current layer is this record's number.
                if (tk == dwgcheck::TLAYER && folded(name) == folded(dxfTables.clayer)) {
                    // Compared under folding, because $CLAYER may be spelled in another case than
                    // the record.
                    EXPECT_EQ(d.u16(0x14A), k) << "current layer " << name;
                }
                if (tk == dwgcheck::TLAYER && dxfTables.layerColour.count(folded(name))) {
                    // The colour is behind the name at 33, or at 35 in AC1009, and is signed, so a
                    // negative colour has to survive.
                    EXPECT_EQ(static_cast<int16_t>(d.u16(at + 33 + (d.version == 4 ? 2 : 0))),
                              dxfTables.layerColour[folded(name)])
                        << name;
                }
            }
            for (const std::string& n : dxfTables.names[kind]) {
                // A record holds 32 name characters, so a longer DXF name is cut the same way
                // before the lookup.
                std::string key = folded(n.substr(0, 32));
                if (tk == dwgcheck::TLTYPE && (key == "BYLAYER" || key == "BYBLOCK")) {
                    EXPECT_EQ(seen.count(key), 0u);
                    continue;
                }
                if (n.empty()) continue;  // a shape-file entry, keyed by its font file
                EXPECT_EQ(seen.count(key), 1u) << n;
            }
        }
    }
    // A directory without drawings is also reported as skipped, because the loop checked nothing.
    if (files == 0) GTEST_SKIP() << "no corpus drawings";
}

}  // namespace
