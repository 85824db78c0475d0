// Name index files: numbering, case-insensitive reuse, the fields each lookup
// mode fills, compiled shape files, the companion files, exclusive creation
// and the failure flag of files that cannot be written.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "converter.h"
#include "dwg_check.h"

namespace {

// The text of an index file, its appends written out first.
std::string fileText(const std::string& path) {
    flushTempFiles();
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

const char* const allFiles[] = {
    "ltype.$ac", "layer.$ac", "appid.$ac", "shape.$ac", "viewport.$ac", "view.$ac",
    "ucs.$ac", "dimstyle.$ac", "blocks.$ac", "blockflg.$ac", "shapetbl.$ac", "vportstk.$ac",
};

// A compiled shape file: 24-byte signature, lowest, highest, count, then
// (number, length) per shape and the definitions, each opening with its name.
struct ShapeDef {
    int16_t number;
    std::string name;
    int extra;  // definition bytes after the name's NUL
};
void writeShapeFile(const std::string& path, const std::vector<ShapeDef>& shapes) {
    const char sig[] = "compiled shapes 1.0\r\n\x1a\0\0";
    std::vector<uint8_t> b(24);
    std::memcpy(b.data(), sig, 24);
    auto word = [&b](int v) {
        b.push_back(static_cast<uint8_t>(v & 0xFF));
        b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    };
    word(shapes.empty() ? 0 : shapes.front().number);
    word(shapes.empty() ? 0 : shapes.back().number);
    word(static_cast<int>(shapes.size()));
    for (const ShapeDef& s : shapes) {
        word(s.number);
        word(static_cast<int>(s.name.size()) + 1 + s.extra);
    }
    for (const ShapeDef& s : shapes) {
        for (char c : s.name) b.push_back(static_cast<uint8_t>(c));
        b.push_back(0);
        for (int i = 0; i < s.extra; ++i) b.push_back(static_cast<uint8_t>(0x40 + i));
    }
    ASSERT_TRUE(dwgcheck::writeFileBytes(path, b));
}

class NameIndex : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        setoutputversion(4);
        ASSERT_EQ(createTempFiles(), -1);
        ASSERT_FALSE(tempFileFailed);
    }
    void TearDown() override { deleteTempFiles(); }
    dwgcheck::ScratchDir dir;
};

TEST_F(NameIndex, CreatesTwelveFilesWithTheirFirstLines) {
    for (const char* f : allFiles) {
        struct stat st {};
        ASSERT_EQ(::lstat(f, &st), 0) << f;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << f;
        std::string want = std::strcmp(f, "layer.$ac") == 0   ? "0,0\n"
                           : std::strcmp(f, "appid.$ac") == 0 ? "0,ACAD\n"
                                                              : "";
        EXPECT_EQ(fileText(f), want) << f;
    }
}

TEST_F(NameIndex, FirstNumbersOfAFreshConversion) {
    matchLinetype("DASHED", 1);
    EXPECT_EQ(kvenhd.ltype, 0);
    matchLayername("WALLS", 1);
    EXPECT_EQ(kvenhd.layer, 1);
    matchAppidName("MYAPP", 1);
    EXPECT_EQ(kvxd.value.int16, 1);
    matchLayername("0", 1);
    EXPECT_EQ(kvenhd.layer, 0);
    matchAppidName("acad", 1);
    EXPECT_EQ(kvxd.value.int16, 0);
    EXPECT_EQ(fileText("ltype.$ac"), "0,DASHED\n");
    EXPECT_EQ(fileText("layer.$ac"), "0,0\n1,WALLS\n");
    EXPECT_EQ(fileText("appid.$ac"), "0,ACAD\n1,MYAPP\n");
}

TEST_F(NameIndex, CaseInsensitiveReuseKeepsTheFirstForm) {
    matchLayername("WALLS", 1);
    matchLayername("Walls", 1);
    EXPECT_EQ(kvenhd.layer, 1);
    matchLayername("walls", 1);
    EXPECT_EQ(kvenhd.layer, 1);
    EXPECT_EQ(fileText("layer.$ac"), "0,0\n1,WALLS\n");
    EXPECT_STREQ(nameIndexEntry(NameKind::layer, 1), "WALLS");
    // Only ASCII letters fold: other bytes must match exactly.
    matchLayername("W\xC4LLS", 1);
    matchLayername("W\xE4LLS", 1);
    EXPECT_EQ(nameIndexCount(NameKind::layer), 4);
}

TEST_F(NameIndex, ANameRepeatedInARowKeepsItsNumberAndAFreshIndexForgetsIt) {
    matchLayername("X", 1);
    matchLayername("A", 1);
    matchLayername("A", 1);
    EXPECT_EQ(kvenhd.layer, 2);
    matchLayername("a", 1);
    EXPECT_EQ(kvenhd.layer, 2);
    matchLayername("0", 1);
    EXPECT_EQ(kvenhd.layer, 0);
    EXPECT_EQ(fileText("layer.$ac"), "0,0\n1,X\n2,A\n");
    // A new drawing numbers from scratch: the name looked up last before
    // is a new name there.
    for (bool deleteFirst : {false, true}) {
        SCOPED_TRACE(deleteFirst ? "deleted, then created" : "created again");
        matchLayername("X", 1);
        matchLayername("A", 1);
        if (deleteFirst) deleteTempFiles();
        ASSERT_EQ(createTempFiles(), -1);
        matchLayername("A", 1);
        EXPECT_EQ(kvenhd.layer, 1);
        matchLayername("A", 1);
        EXPECT_EQ(kvenhd.layer, 1);
        EXPECT_EQ(fileText("layer.$ac"), "0,0\n1,A\n");
    }
}

TEST_F(NameIndex, OnlyAsciiLettersFoldWhateverTheBytesAndLength) {
    // Names of every byte value (bytes 0x80 and up are no letters) at every
    // place of names from 1 to 40 characters: the ASCII-folded form finds
    // the same number, every other name is new.
    int32_t next = 1;   // layer "0" is number 0
    for (size_t length : {1u, 7u, 8u, 9u, 16u, 17u, 40u}) {
        for (int b = 1; b < 256; ++b) {
            std::string name(length, 'q');
            name[(static_cast<size_t>(b) * 7) % length] = static_cast<char>(b);
            std::string upper = name;
            for (char& c : upper)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            const int32_t before = nameIndexFind(NameKind::layer, upper.c_str());
            matchLayername(name.c_str(), 1);
            if (before >= 0) {
                EXPECT_EQ(kvenhd.layer, before) << length << " " << b;
                continue;
            }
            EXPECT_EQ(kvenhd.layer, next) << length << " " << b;
            ++next;
            matchLayername(upper.c_str(), 1);
            EXPECT_EQ(kvenhd.layer, next - 1) << length << " " << b;
            // A byte with its high bit set is no letter: 0xE1 is not 0xC1.
            if (b >= 0xC1 && b <= 0xDA) {
                std::string high = name;
                high[(static_cast<size_t>(b) * 7) % length] = static_cast<char>(b + 0x20);
                EXPECT_LT(nameIndexFind(NameKind::layer, high.c_str()), 0) << length << " " << b;
            }
        }
    }
    EXPECT_EQ(nameIndexCount(NameKind::layer), next);
}

TEST_F(NameIndex, NamesOneByteApartAtAnyPlaceStayApartWhateverTheOrder) {
    // Short names (up to 17 characters, the empty one too) that differ in
    // one byte only, at each place: each is its own name, and looking them
    // up again, in another order and mixed with their other case, gives
    // the numbers of the first round.
    std::vector<std::string> names{""};
    for (size_t length = 1; length <= 17; ++length) {
        names.emplace_back(length, 'q');
        for (size_t i = 0; i < length; ++i) {
            std::string name(length, 'q');
            name[i] = 'r';
            names.push_back(name);
        }
    }
    std::vector<int16_t> numbers;
    for (const std::string& name : names) {
        matchLayername(name.c_str(), 1);
        numbers.push_back(kvenhd.layer);
        EXPECT_EQ(kvenhd.layer, static_cast<int16_t>(numbers.size())) << '"' << name << '"';
    }
    for (int round = 0; round < 3; ++round) {
        for (size_t k = names.size(); k-- > 0;) {
            std::string name = names[(k * 7 + static_cast<size_t>(round)) % names.size()];
            const int16_t want = numbers[(k * 7 + static_cast<size_t>(round)) % names.size()];
            if (round == 1)
                for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            matchLayername(name.c_str(), 1);
            ASSERT_EQ(kvenhd.layer, want) << '"' << name << "\" round " << round;
        }
    }
    EXPECT_EQ(nameIndexCount(NameKind::layer), static_cast<int32_t>(names.size()) + 1);
}

TEST_F(NameIndex, NamesMetAgainInTheirOrderKeepTheirNumbers) {
    // The blocks of a drawing's dimensions are met once each in every pass,
    // in the order of their numbers: met again so, in the other case, they
    // keep their numbers; a name one byte off the next one is a name of its
    // own, and the next one keeps its number behind it.
    const int count = 300;
    auto nameOf = [](int k) { return "*d" + std::to_string(k); };
    for (int k = 0; k < count; ++k) {
        matchBlockName(nameOf(k).c_str(), 1);
        ASSERT_EQ(kven.insert.blocknum, static_cast<int16_t>(k));
    }
    for (int k = 0; k < count; ++k) {
        std::string name = nameOf(k);
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        matchBlockName(name.c_str(), 1);
        ASSERT_EQ(kven.insert.blocknum, static_cast<int16_t>(k)) << name;
    }
    int32_t next = count;
    for (int k = 0; k + 1 < count; k += 2) {
        matchBlockName(nameOf(k).c_str(), 1);
        ASSERT_EQ(kven.insert.blocknum, static_cast<int16_t>(k));
        std::string off = nameOf(k + 1);
        off[1] = 'e';
        matchBlockName(off.c_str(), 1);
        ASSERT_EQ(kven.insert.blocknum, static_cast<int16_t>(next)) << off;
        ++next;
        matchBlockName(nameOf(k + 1).c_str(), 1);
        ASSERT_EQ(kven.insert.blocknum, static_cast<int16_t>(k + 1));
    }
    EXPECT_EQ(nameIndexCount(NameKind::blocks), next);
}

TEST_F(NameIndex, NamesNotedForTheDefinitionsAreRegisteredOncePerDrawing) {
    // Noted again and again, in both cases: registered once, in the order
    // first noted.
    for (int k = 0; k < 3; ++k) {
        noteBlockDefinitionName(NameKind::layer, "DEF");
        noteBlockDefinitionName(NameKind::layer, "def");
        noteBlockDefinitionName(NameKind::layer, "OTHER");
    }
    registerBlockDefinitionNames(NameKind::layer);
    EXPECT_EQ(fileText("layer.$ac"), "0,0\n1,DEF\n2,OTHER\n");
    // Behind the registration a noted name is new to the pending list again;
    // the index keeps its number.
    noteBlockDefinitionName(NameKind::layer, "DEF");
    noteBlockDefinitionName(NameKind::layer, "LAST");
    registerBlockDefinitionNames(NameKind::layer);
    EXPECT_EQ(fileText("layer.$ac"), "0,0\n1,DEF\n2,OTHER\n3,LAST\n");
    // A name noted in one drawing and not registered there is noted anew in
    // the next.
    noteBlockDefinitionName(NameKind::ltype, "DASHED");
    ASSERT_EQ(createTempFiles(), -1);
    noteBlockDefinitionName(NameKind::ltype, "DASHED");
    registerBlockDefinitionNames(NameKind::ltype);
    EXPECT_EQ(fileText("ltype.$ac"), "0,DASHED\n");
}

TEST_F(NameIndex, NamesWithCommasAreWholeNames) {
    matchBlockName("X", 3);
    matchBlockName("Y", 3);
    matchBlockName("Z", 3);
    matchBlockName("A,B", 1);
    EXPECT_EQ(kven.insert.blocknum, 3);
    matchBlockName("a,b", 1);
    EXPECT_EQ(kven.insert.blocknum, 3);
    matchBlockName("A", 1);
    EXPECT_EQ(kven.insert.blocknum, 4);
    EXPECT_EQ(fileText("blocks.$ac"), "0,X\n1,Y\n2,Z\n3,A,B\n4,A\n");
}

TEST_F(NameIndex, RepeatedUnknownNameAppendsOnce) {
    matchDimStyleName("STANDARD", 1);
    matchDimStyleName("STANDARD", 1);
    EXPECT_EQ(kven.dimension.dimstyle, 0);
    EXPECT_EQ(fileText("dimstyle.$ac"), "0,STANDARD\n");
}

TEST_F(NameIndex, LongNamesKeepTheNumbering) {
    // Lines are read whole: a long name is one name, not several.
    std::string longName(250, 'L');
    longName += ",TAIL";
    std::string longer(600, 'q');
    matchLayername(longName.c_str(), 1);
    EXPECT_EQ(kvenhd.layer, 1);
    matchLayername(longer.c_str(), 1);
    EXPECT_EQ(kvenhd.layer, 2);
    matchLayername("NEXT", 1);
    EXPECT_EQ(kvenhd.layer, 3);
    matchLayername(longName.c_str(), 1);
    EXPECT_EQ(kvenhd.layer, 1);
    EXPECT_EQ(fileText("layer.$ac"), "0,0\n1," + longName + "\n2," + longer + "\n3,NEXT\n");
}

TEST_F(NameIndex, ManyNamesOfEveryLengthKeepTheirNumbersAndTexts) {
    // Enough names, of lengths 3 to 300, for the index to grow many times
    // over: every one keeps its number, its text, and is found in any case.
    auto nameOf = [](int k) {
        std::string name(1, 'b');
        name += std::to_string(k);
        name += 'x';
        name.resize(std::max(name.size(), static_cast<size_t>(k * 7 % 301)), static_cast<char>('a' + k % 26));
        return name;
    };
    const int count = 20000;
    const char* firstText = nullptr;
    std::string expected;
    for (int k = 0; k < count; ++k) {
        const std::string name = nameOf(k);
        matchBlockName(name.c_str(), 1);
        ASSERT_EQ(kven.insert.blocknum, static_cast<int16_t>(k)) << name;
        if (k == 0) firstText = nameIndexEntry(NameKind::blocks, 0);
        expected += std::to_string(k);
        expected += ',';
        expected += name;
        expected += '\n';
    }
    ASSERT_EQ(nameIndexCount(NameKind::blocks), count);
    EXPECT_EQ(nameIndexEntry(NameKind::blocks, 0), firstText);   // texts never move
    for (int k = 0; k < count; ++k) {
        std::string name = nameOf(k);
        ASSERT_STREQ(nameIndexEntry(NameKind::blocks, k), name.c_str());
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ASSERT_EQ(nameIndexFind(NameKind::blocks, name.c_str()), k) << name;
        name.back() = '#';   // same length, one byte off: another name
        ASSERT_EQ(nameIndexFind(NameKind::blocks, name.c_str()), -1) << name;
    }
    EXPECT_EQ(nameIndexEntry(NameKind::blocks, count), nullptr);
    EXPECT_EQ(nameIndexEntry(NameKind::blocks, -1), nullptr);
    flushTempFiles();
    EXPECT_FALSE(tempFileFailed);
    EXPECT_EQ(fileText("blocks.$ac"), expected);
}

TEST_F(NameIndex, EveryModeFillsItsField) {
    struct Case {
        const char* what;
        void (*lookup)(const char*, int16_t);
        int16_t mode;
        int want;                        // number of "SECOND"
        std::function<int(void)> field;  // the field the mode fills
        std::function<void(void)> mark;  // sets it to a marker
    };
    const std::vector<Case> cases = {
        // Layer "0" and application "ACAD" hold number 0.
        {"layer 1", matchLayername, 1, 2, [] { return kvenhd.layer; }, [] { kvenhd.layer = -7; }},
        {"layer 2", matchLayername, 2, 2, [] { return kvxd.value.int16; }, [] { kvxd.value.int16 = -7; }},
        {"layer 4", matchLayername, 4, 2, [] { return kvhd.clayer; }, [] { kvhd.clayer = -7; }},
        {"ltype 1", matchLinetype, 1, 1, [] { return kvenhd.ltype; }, [] { kvenhd.ltype = -7; }},
        {"ltype 2", matchLinetype, 2, 1, [] { return kvtb.layer.ltype; }, [] { kvtb.layer.ltype = -7; }},
        {"appid 1", matchAppidName, 1, 2, [] { return kvxd.value.int16; }, [] { kvxd.value.int16 = -7; }},
        {"block 1", matchBlockName, 1, 1, [] { return kven.insert.blocknum; }, [] { kven.insert.blocknum = -7; }},
        {"block 2", matchBlockName, 2, 1, [] { return kven.dimension.dimblock; },
         [] { kven.dimension.dimblock = -7; }},
        {"dimstyle 1", matchDimStyleName, 1, 1, [] { return kven.dimension.dimstyle; },
         [] { kven.dimension.dimstyle = -7; }},
        {"text style", matchShapeName, 1, 1, [] { return kven.text.props.style; },
         [] { kven.text.props.style = 0xEE; }},
        {"attdef style", matchShapeName, 2, 1, [] { return kven.attdef.props.style; },
         [] { kven.attdef.props.style = 0xEE; }},
        {"attrib style", matchShapeName, 4, 1, [] { return kven.attrib.props.style; },
         [] { kven.attrib.props.style = 0xEE; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.lookup("FIRST", 3);
        c.mark();
        int marker = c.field();
        c.lookup("SECOND", 3);  // register only: the field keeps its marker
        c.lookup("OTHER", 3);
        EXPECT_EQ(c.field(), marker);
        c.lookup("second", c.mode);
        EXPECT_EQ(c.field(), c.want);
    }
}

TEST_F(NameIndex, RegisterOnlyKindsNumberInOrder) {
    matchViewName("V1", 3);
    matchViewName("V2", 3);
    matchViewName("v1", 3);
    matchViewportName("*ACTIVE", 3);
    matchUCSName("U", 3);
    EXPECT_EQ(fileText("view.$ac"), "0,V1\n1,V2\n");
    EXPECT_EQ(fileText("viewport.$ac"), "0,*ACTIVE\n");
    EXPECT_EQ(fileText("ucs.$ac"), "0,U\n");
    EXPECT_EQ(nameIndexFind(NameKind::view, "V2"), 1);
    EXPECT_EQ(nameIndexFind(NameKind::view, "V3"), -1);
}

TEST_F(NameIndex, StyleNumbersAreStoredAsBytes) {
    for (int i = 0; i < 300; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "S%d", i);
        matchShapeName(name, 3);
    }
    matchShapeName("S299", 1);
    EXPECT_EQ(kven.text.props.style, 299 & 0xFF);
}

TEST_F(NameIndex, ByLayerAndByBlockAreNotLinetypes) {
    for (int16_t version : {2, 4}) {
        SCOPED_TRACE(version);
        setoutputversion(version);
        matchLinetype("ByLayer", 1);
        EXPECT_EQ(kvenhd.ltype, version == 4 ? 32767 : 256);
        matchLinetype("BYBLOCK", 1);
        EXPECT_EQ(kvenhd.ltype, version == 4 ? 32766 : 255);
        kvtb.layer.ltype = 5;
        matchLinetype("bylayer", 2);
        EXPECT_EQ(kvtb.layer.ltype, 5);
        matchLinetype("BYBLOCK", 3);
    }
    EXPECT_EQ(fileText("ltype.$ac"), "");
    matchLinetype("CONTINUOUS", 1);
    EXPECT_EQ(kvenhd.ltype, 0);
}

TEST_F(NameIndex, ShapeFileShapesAreListedInIndexOrder) {
    writeShapeFile("shapes.shx", {{1, "BOX", 3}, {2, "TRI", 0}, {7, "DOT", 5}, {130, "ARROW", 1},
                                  {-2, "NEG", 2}});
    matchShapeName("STANDARD", 3);
    matchShapeName("shapes.shx", 5);
    EXPECT_EQ(fileText("shape.$ac"), "0,STANDARD\n1,shapes.shx\n");
    EXPECT_EQ(fileText("shapetbl.$ac"), "1,1,BOX\n1,2,TRI\n1,7,DOT\n1,130,ARROW\n1,-2,NEG\n");

    kven.shape.shapestyle = 0;
    kven.shape.shapeno = 0;
    matchShapeTable("dot");
    EXPECT_EQ(kven.shape.shapestyle, 1);
    EXPECT_EQ(kven.shape.shapeno, 7);
    matchShapeTable("NEG");
    EXPECT_EQ(kven.shape.shapeno, 0xFE);
    kven.shape.shapestyle = 9;
    kven.shape.shapeno = 9;
    matchShapeTable("NOSUCH");
    EXPECT_EQ(kven.shape.shapestyle, 9);
    EXPECT_EQ(kven.shape.shapeno, 9);

    // Each registration appends the shapes again; the first line still counts.
    matchShapeName("shapes.shx", 5);
    EXPECT_EQ(fileText("shapetbl.$ac"),
              "1,1,BOX\n1,2,TRI\n1,7,DOT\n1,130,ARROW\n1,-2,NEG\n"
              "1,1,BOX\n1,2,TRI\n1,7,DOT\n1,130,ARROW\n1,-2,NEG\n");
    EXPECT_EQ(nameIndexCount(NameKind::shape), 2);
}

TEST_F(NameIndex, FirstShapeFileWinsForACommonName) {
    writeShapeFile("a.shx", {{5, "COMMON", 0}});
    writeShapeFile("b.shx", {{9, "COMMON", 0}, {10, "ONLYB", 0}});
    matchShapeName("a.shx", 5);
    matchShapeName("b.shx", 5);
    matchShapeTable("common");
    EXPECT_EQ(kven.shape.shapestyle, 0);
    EXPECT_EQ(kven.shape.shapeno, 5);
    matchShapeTable("ONLYB");
    EXPECT_EQ(kven.shape.shapestyle, 1);
    EXPECT_EQ(kven.shape.shapeno, 10);
}

TEST_F(NameIndex, UnreadableShapeFilesAddNothing) {
    ASSERT_TRUE(dwgcheck::writeFileBytes("short.shx", std::vector<uint8_t>(23, 'x')));
    ASSERT_EQ(::mkfifo("fifo.shx", 0600), 0);
    ASSERT_EQ(::mkdir("dir.shx", 0700), 0);
    // A name 30 bytes long but with a count that promises more than the file has.
    std::vector<uint8_t> cut(24, 's');
    for (uint8_t v : {1, 0, 9, 0, 9, 0, 1, 0, 4}) cut.push_back(v);
    ASSERT_TRUE(dwgcheck::writeFileBytes("cut.shx", cut));
    for (const char* f : {"missing.shx", "short.shx", "fifo.shx", "dir.shx", "/dev/zero", "cut.shx"}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(addShapesToShapeTableFile(f, 3), -1);
    }
    EXPECT_EQ(fileText("shapetbl.$ac"), "");
    EXPECT_FALSE(tempFileFailed);
}

TEST_F(NameIndex, ShapeNamesAreCutAt32Bytes) {
    writeShapeFile("long.shx", {{1, std::string(40, 'N'), 0}, {2, "AFTER", 0}});
    addShapesToShapeTableFile("long.shx", 4);
    EXPECT_EQ(fileText("shapetbl.$ac"), "4,1," + std::string(32, 'N') + "\n4,2,AFTER\n");
}

TEST_F(NameIndex, CompanionFiles) {
    for (const char* f : {"2", "0", "  64", ""}) writeToBlockFlagFile(f);
    EXPECT_EQ(fileText("blockflg.$ac"), "2\n0\n  64\n\n");
    ASSERT_EQ(blockFlagCount(), 4);
    EXPECT_EQ(blockFlagValue(0), 2);
    EXPECT_EQ(blockFlagValue(2), 64);
    EXPECT_EQ(blockFlagValue(3), 0);
    EXPECT_EQ(blockFlagValue(4), 0);

    for (const char* v : {"     1", "2", "-3", "x"}) writeToViewportStackFile(v);
    EXPECT_EQ(fileText("vportstk.$ac"), "     1,STACK\n2,STACK\n-3,STACK\nx,STACK\n");
    ASSERT_EQ(viewportStackCount(), 4);
    EXPECT_EQ(viewportStackValue(0), 1);
    EXPECT_EQ(viewportStackValue(2), -3);
    EXPECT_EQ(viewportStackValue(3), 0);
}

TEST_F(NameIndex, CreateEmptiesEverythingAgain) {
    matchLayername("A", 1);
    matchBlockName("B", 3);
    writeToBlockFlagFile("1");
    writeShapeFile("s.shx", {{1, "S", 0}});
    matchShapeName("s.shx", 5);
    ASSERT_EQ(createTempFiles(), -1);
    EXPECT_EQ(fileText("layer.$ac"), "0,0\n");
    EXPECT_EQ(fileText("blocks.$ac"), "");
    EXPECT_EQ(fileText("shapetbl.$ac"), "");
    EXPECT_EQ(blockFlagCount(), 0);
    kven.shape.shapestyle = 77;
    matchShapeTable("S");
    EXPECT_EQ(kven.shape.shapestyle, 77);
    matchLayername("B", 1);
    EXPECT_EQ(kvenhd.layer, 1);
}

TEST_F(NameIndex, DeleteRemovesAllTwelve) {
    ASSERT_EQ(::unlink("view.$ac"), 0);  // a missing one is passed over
    deleteTempFiles();
    for (const char* f : allFiles) EXPECT_FALSE(exists(f)) << f;
    deleteTempFiles();
    // A lookup afterwards starts its file afresh.
    matchLayername("NEW", 1);
    EXPECT_EQ(kvenhd.layer, 1);
    EXPECT_EQ(fileText("layer.$ac"), "0,0\n1,NEW\n");
}

TEST_F(NameIndex, PlantedLinksAreNotFollowed) {
    deleteTempFiles();
    ASSERT_TRUE(dwgcheck::writeFileBytes("victim", {'k', 'e', 'e', 'p'}));
    ASSERT_EQ(::symlink("victim", "layer.$ac"), 0);
    ASSERT_EQ(::symlink("nowhere", "ltype.$ac"), 0);
    ASSERT_EQ(createTempFiles(), -1);
    EXPECT_EQ(fileText("victim"), "keep");
    EXPECT_FALSE(exists("nowhere"));
    struct stat st {};
    ASSERT_EQ(::lstat("layer.$ac", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(fileText("layer.$ac"), "0,0\n");
}

TEST_F(NameIndex, FileThatCannotBeCreatedFails) {
    deleteTempFiles();
    ASSERT_EQ(::mkdir("ucs.$ac", 0700), 0);  // cannot be replaced by a file
    EXPECT_EQ(createTempFiles(), resultWriteTemp);
    EXPECT_TRUE(tempFileFailed);
    // The others are still there and work.
    matchLayername("A", 1);
    EXPECT_EQ(kvenhd.layer, 1);
    ASSERT_EQ(::rmdir("ucs.$ac"), 0);
    EXPECT_EQ(createTempFiles(), -1);
    EXPECT_FALSE(tempFileFailed);
}

TEST_F(NameIndex, ReadOnlyDirectoryFails) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    deleteTempFiles();
    ASSERT_EQ(::chmod(".", 0500), 0);
    EXPECT_EQ(createTempFiles(), resultWriteTemp);
    EXPECT_TRUE(tempFileFailed);
    ::chmod(".", 0700);
}

TEST_F(NameIndex, FullDeviceSetsTheFlag) {
    // A file size limit stands in for a full disk: appends past it fail.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit tight = old;
    tight.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    // Appends wait in the file's buffer; the flush after each pass writes
    // them and flags the one that fails.
    matchLayername("SHORT", 1);
    flushTempFiles();
    bool afterShort = tempFileFailed;
    matchLayername(std::string(100, 'X').c_str(), 1);
    const bool beforeFlush = tempFileFailed;
    flushTempFiles();
    bool afterLong = tempFileFailed;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
    EXPECT_FALSE(afterShort);
    EXPECT_FALSE(beforeFlush);
    EXPECT_TRUE(afterLong);
    // The in-memory numbering goes on regardless.
    EXPECT_EQ(kvenhd.layer, 2);
    ASSERT_EQ(createTempFiles(), -1);
    EXPECT_FALSE(tempFileFailed);
}

TEST_F(NameIndex, AppendsReachTheFileAtTheFlush) {
    // Appends gather in the file's buffer (a 32 KB one: these fit) and reach
    // the disk at the next flush, which flags a write that fails.
    std::string expected = "0,0\n";
    for (int k = 1; k <= 100; ++k) {
        const std::string name = std::string(1, 'L').append(std::to_string(k));
        matchLayername(name.c_str(), 1);
        expected.append(std::to_string(k)).append(1, ',').append(name).append(1, '\n');
    }
    struct stat st {};
    ASSERT_EQ(::stat("layer.$ac", &st), 0);
    EXPECT_EQ(st.st_size, 0);
    flushTempFiles();
    ASSERT_EQ(::stat("layer.$ac", &st), 0);
    EXPECT_EQ(static_cast<size_t>(st.st_size), expected.size());
    EXPECT_EQ(fileText("layer.$ac"), expected);
    EXPECT_FALSE(tempFileFailed);

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit tight = old;
    tight.rlim_cur = static_cast<rlim_t>(expected.size()) + 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    for (int k = 101; k <= 150; ++k) matchLayername(std::string(1, 'L').append(std::to_string(k)).c_str(), 1);
    const bool beforeFlush = tempFileFailed;   // the lines wait in the buffer
    flushTempFiles();
    const bool afterFlush = tempFileFailed;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
    EXPECT_FALSE(beforeFlush);
    EXPECT_TRUE(afterFlush);
    EXPECT_EQ(kvenhd.layer, 150);
    ASSERT_EQ(createTempFiles(), -1);
    EXPECT_FALSE(tempFileFailed);
    EXPECT_EQ(fileText("layer.$ac"), "0,0\n");
}

}  // namespace
