// Translation of the DXF HEADER section into the header record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "converter.h"

namespace {

// Every test runs in a fresh temporary directory.
class HeaderSection : public ::testing::Test {
protected:
    // mkdtemp fills in the X characters of tmpl in place, so the template has to be a writable
    // array and not a string literal. The old working directory is saved before chdir, because
    // TearDown must go back to it and the tests use relative file names throughout.
    void SetUp() override
    {
        char tmpl[] = "/tmp/quarn-header-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        olddir = cwd;
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override
    {
        // The directory is left before it is removed. rmdir takes only an empty directory and its
        // result is not checked, so a test that makes files other than in.dxf must remove them
        // itself, or the directory stays behind.
        std::remove("in.dxf");
        EXPECT_EQ(chdir(olddir.c_str()), 0);
        rmdir(dir.c_str());
    }

    // Runs the translation over an ASCII DXF of the given groups
    // (code, value, code, value, ...) and returns its result.
    int16_t translate(const std::vector<std::string>& lines, long* position = nullptr)
    {
        std::FILE* f = std::fopen("in.dxf", "w");
        for (const std::string& l : lines)
            std::fprintf(f, "%s\n", l.c_str());
        std::fclose(f);
        f = std::fopen("in.dxf", "r");
        // The format is a global that the caller sets before the translation: 2 for the text files
        // written here, 1 in the binary test.
        dxfType = 2;
        const int16_t rc = setHeaderValues(f);
        // The offset has to be taken before fclose, after which the stream may not be used.
        if (position)
            *position = std::ftell(f);
        std::fclose(f);
        return rc;
    }

    // A HEADER section holding the given groups.
    int16_t header(std::vector<std::string> groups)
    {
        // Tests that need a missing section end, trailing groups or no HEADER section at all call
        // translate() directly, since this wrapper closes the section and the file properly.
        std::vector<std::string> lines = {"0", "SECTION", "2", "HEADER"};
        lines.insert(lines.end(), groups.begin(), groups.end());
        lines.insert(lines.end(), {"0", "ENDSEC", "0", "EOF"});
        return translate(lines);
    }

    std::string dir, olddir;
};

std::vector<unsigned char> seed()
{
    // The seed is eight raw bytes in which zeros are ordinary values, so it is compared as a byte
    // vector and not as a C string.
    return std::vector<unsigned char>(kvhd.handseed, kvhd.handseed + 8);
}

} // namespace

TEST_F(HeaderSection, EmptyHeaderGivesAllDefaultsInAC1009)
{
    // The output version and the whole record are first set to something other than the defaults.
    // A field that the translation fails to initialize then shows up as 0x33 bytes instead of
    // passing by luck.
    setoutputversion(1);
    std::memset(&kvhd, 0x33, sizeof kvhd);
    ASSERT_EQ(header({}), -1);
    EXPECT_EQ(kvct.outputversion, 4);
    EXPECT_STREQ(kvhd.acadver, "AC1009");
    EXPECT_STREQ(kvhd.menu, "acad");
    EXPECT_EQ(kvhd.ltscale, 1.0);
    // extmin and pextmin have defaults of opposite sign, so neither can be derived from the other.
    EXPECT_EQ(kvhd.extmin[2], 1e20);
    EXPECT_EQ(kvhd.pextmin[0], -1e20);
    EXPECT_EQ(kvhd.tilemode, 1);
    EXPECT_EQ(kvhd.celtype, 256);
    EXPECT_EQ(seed(), std::vector<unsigned char>(8, 0));
}

TEST_F(HeaderSection, AcadverSelectsTheOutputVersion)
{
    // A version of -1 marks a value that must be refused with -109. The match is exact: a
    // neighbouring number, lower case, a trailing blank and the empty string all fail. $LTSCALE
    // behind the version is the probe: 3.0 means that reading went on. The first refused case
    // follows one that left 3.0 in the record, so finding 1.0 there also shows that the defaults
    // are set before the version is examined.
    struct { const char* value; int16_t rc; int16_t version; } cases[] = {
        {"AC1009", -1, 4}, {"AC1006", -1, 3}, {"AC1004", -1, 2},
        {"AC1003", -1, 1}, {"AC1002", -1, 0},
        {"AC1010", -109, -1}, {"ac1009", -109, -1}, {"AC1009 ", -109, -1}, {"", -109, -1},
    };
    for (const auto& c : cases) {
        const int16_t rc = header({"9", "$ACADVER", "1", c.value, "9", "$LTSCALE", "40", "3.0"});
        EXPECT_EQ(rc, c.rc) << c.value;
        if (c.version >= 0) {
            EXPECT_EQ(kvct.outputversion, c.version) << c.value;
            EXPECT_STREQ(kvhd.acadver, c.value);
            EXPECT_EQ(kvhd.ltscale, 3.0) << "the section goes on after the version";
        } else {
            EXPECT_EQ(kvhd.ltscale, 1.0) << "stops at once on " << c.value;
        }
    }
}

TEST_F(HeaderSection, NamesAreCaseSensitiveButSectionEndIsNot)
{
    // "$ltscale" counts as an unknown name and its value is passed over, while "endsec" closes the
    // section. $TEXTSIZE between them proves that the unknown name did not stop the reading, and
    // $USERR1 behind the end must keep its default.
    ASSERT_EQ(translate({"0", "SECTION", "2", "HEADER", "9", "$ltscale", "40", "5.0",
                         "9", "$TEXTSIZE", "40", "0.2", "0", "endsec",
                         "9", "$USERR1", "40", "2.5"}), -1);
    EXPECT_EQ(kvhd.ltscale, 1.0);
    EXPECT_EQ(kvhd.textsize, 0.2);
    EXPECT_EQ(kvhd.userr1, 0.0) << "nothing is read after the section end";
}

TEST_F(HeaderSection, IntegerRealAndTextConversions)
{
    // Numbers are taken from the longest usable start of the text. Leading blanks are allowed,
    // "1.5" read as an integer stops at the point and gives 1, "-1.25e3xyz" gives -1250, and text
    // without a number gives 0, not an error. Integers too big for their field keep the low bits:
    // 70000 - 65536 = 4464 and 300 - 256 = 44.
    ASSERT_EQ(header({"9", "$ANGDIR", "70", "1",
                      "9", "$LUPREC", "70", "  -3",
                      "9", "$AUPREC", "70", "1.5",
                      "9", "$USERI1", "70", "70000",      // low 16 bits: 4464
                      "9", "$USERI2", "70", "abc",
                      "9", "$DIMALTD", "70", "300",       // low 8 bits: 44
                      "9", "$DIMTOL", "70", "1",
                      "9", "$USERR1", "40", "2.5",
                      "9", "$USERR2", "40", "-1.25e3xyz",
                      "9", "$USERR3", "40", "none",
                      "9", "$DIMBLK", "1", "ARROW",
                      "9", "$DIMBLK1", "2", "DOT",        // the value's code is not examined
                      "9", "$DIMPOST", "1", "<> mm",
                      "9", "$UCSNAME", "2", "",
                      "9", "$MENU", "1", "mymenu"}), -1);
    EXPECT_EQ(kvhd.angdir, 1);
    EXPECT_EQ(kvhd.luprec, -3);
    EXPECT_EQ(kvhd.auprec, 1);
    EXPECT_EQ(kvhd.useri1, 4464);
    EXPECT_EQ(kvhd.useri2, 0);
    EXPECT_EQ(kvhd.dimaltd, 44);
    EXPECT_EQ(kvhd.dimtol, 1);
    EXPECT_EQ(kvhd.userr1, 2.5);
    EXPECT_EQ(kvhd.userr2, -1250.0);
    EXPECT_EQ(kvhd.userr3, 0.0);
    EXPECT_STREQ(kvhd.dimblk, "ARROW");
    EXPECT_STREQ(kvhd.dimblk1, "DOT");
    EXPECT_STREQ(kvhd.dimpost, "<> mm");
    EXPECT_STREQ(kvhd.ucsname, "");
    EXPECT_STREQ(kvhd.menu, "mymenu");
    // The string comparison ends at the terminator. From index 6, the first byte behind "mymenu",
    // the rest of the field has to be zero as well.
    for (std::size_t i = 6; i < sizeof kvhd.menu; ++i)
        ASSERT_EQ(kvhd.menu[i], 0);
}

TEST_F(HeaderSection, MirrtextIsAnIntegerThatDefaultsToOne)
{
    ASSERT_EQ(header({}), -1);
    EXPECT_EQ(kvhd.mirrtext, 1);
    ASSERT_EQ(header({"9", "$MIRRTEXT", "70", "     0"}), -1);
    EXPECT_EQ(kvhd.mirrtext, 0);
    // The 0 comes second because 1 is also the default: a final 1 could not be told from both
    // values being ignored.
    ASSERT_EQ(header({"9", "$MIRRTEXT", "70", "1", "9", "$MIRRTEXT", "70", "0"}), -1);
    EXPECT_EQ(kvhd.mirrtext, 0) << "the last value counts";
}

// $CLAYER is a layer name: it gets its number from the layer index, as
// entity layers do, and that number is the header's current layer.
TEST_F(HeaderSection, ClayerIsNumberedInTheLayerIndex)
{
    // index is the complete expected text of layer.$ac, one "number,name" line per layer, with
    // layer 0 present from the start. again is the same name in another letter case where it has
    // letters. Blanks inside and before a name belong to it and are kept.
    struct { const char* name; int16_t number; const char* index; const char* again; } cases[] = {
        {"0", 0, "0,0\n", "0"},
        {"DOORS", 1, "0,0\n1,DOORS\n", "doors"},
        {"  wall s", 1, "0,0\n1,  wall s\n", "  WALL S"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new index, because both DOORS and "  wall s" expect number 1. The -7
        // put into clayer cannot come from the index, so a value left unset is noticed.
        ASSERT_EQ(createTempFiles(), -1);
        kvhd.clayer = -7;
        ASSERT_EQ(header({"9", "$CLAYER", "8", c.name, "9", "$LTSCALE", "40", "2"}), -1);
        EXPECT_EQ(kvhd.clayer, c.number);
        EXPECT_EQ(kvhd.ltscale, 2.0);
        // The index is read back through a second stream, which sees only what has been written
        // out, so the converter's buffers are flushed first.
        flushTempFiles();
        std::FILE* f = std::fopen("layer.$ac", "r");
        ASSERT_NE(f, nullptr);
        char text[256] = {};
        // One byte less than the buffer is read, so the zero-filled array always stays terminated
        // for the string comparison.
        EXPECT_GT(std::fread(text, 1, sizeof text - 1, f), 0u);
        std::fclose(f);
        EXPECT_STREQ(text, c.index);
        // A later lookup of the same name, as an entity's layer, finds it.
        matchLayername(c.again, 1);
        // The lookup leaves its result in the entity record. The same number as before shows that
        // letter case is ignored and that no second entry was made for the name.
        EXPECT_EQ(kvenhd.layer, c.number);
    }
    // Without $CLAYER the current layer is layer 0.
    ASSERT_EQ(createTempFiles(), -1);
    kvhd.clayer = -7;
    ASSERT_EQ(header({}), -1);
    EXPECT_EQ(kvhd.clayer, 0);
    deleteTempFiles();
}

TEST_F(HeaderSection, LongTextIsCutToItsField)
{
    // 200 characters exceed every text field used here. An overlong value is cut with room left
    // for the terminator and is not an error, so the result is still -1. dimblk1, dimasz and
    // textsize are checked for their own values, since a copy running past its field would damage
    // other parts of the record.
    const std::string longname(200, 'B');
    ASSERT_EQ(header({"9", "$DIMBLK", "1", longname, "9", "$DIMAPOST", "1", longname,
                      "9", "$MENU", "1", longname, "9", "$TEXTSIZE", "40", "0.5"}), -1);
    EXPECT_EQ(std::string(kvhd.dimblk), std::string(31, 'B'));
    EXPECT_EQ(kvhd.dimblk[31], 0);
    EXPECT_EQ(std::string(kvhd.dimapost), std::string(15, 'B'));
    EXPECT_EQ(std::string(kvhd.menu), std::string(67, 'B'));
    EXPECT_EQ(kvhd.textsize, 0.5) << "the fields behind are untouched";
    EXPECT_EQ(kvhd.dimblk1[0], 0);
    EXPECT_EQ(kvhd.dimasz, 0.18);
}

TEST_F(HeaderSection, PointsEndAtTheNextName)
{
    // A point has no fixed number of groups, so its reader goes on until a name or the section
    // end, and that group must then be acted on and not lost: $EXTMIN directly follows $EXTMAX for
    // this reason. Coordinates are placed by group code, not by order. $INSBASE gives only a 20
    // group and an 11 group, so y becomes 4.5, the 11 is ignored, and x and z keep their default
    // 0.
    ASSERT_EQ(header({"9", "$EXTMAX", "10", "5.0", "20", "6.0", "30", "7.0",
                      "9", "$EXTMIN", "10", "-1.0", "20", "-2.0", "30", "-3.0",
                      "9", "$LIMMIN", "10", "1.0", "20", "2.0", "30", "99.0",
                      "9", "$INSBASE", "20", "4.5", "11", "8.0",
                      "9", "$LTSCALE", "40", "2.0",
                      "9", "$PUCSORG", "10", "1.5"}), -1);
    EXPECT_EQ(kvhd.extmax[0], 5.0);
    EXPECT_EQ(kvhd.extmax[1], 6.0);
    EXPECT_EQ(kvhd.extmax[2], 7.0);
    EXPECT_EQ(kvhd.extmin[0], -1.0) << "the name that ends a point is handled next";
    EXPECT_EQ(kvhd.extmin[2], -3.0);
    EXPECT_EQ(kvhd.limmin[0], 1.0);
    // limmin has two coordinates. The 99.0 given as its third must not be stored in the field
    // behind it, which is why limmax is expected to hold its default 12.0.
    EXPECT_EQ(kvhd.limmin[1], 2.0);
    EXPECT_EQ(kvhd.limmax[0], 12.0) << "the 30 group of a 2D point is skipped";
    EXPECT_EQ(kvhd.insbase[0], 0.0);
    EXPECT_EQ(kvhd.insbase[1], 4.5);
    EXPECT_EQ(kvhd.insbase[2], 0.0);
    EXPECT_EQ(kvhd.ltscale, 2.0);
    EXPECT_EQ(kvhd.pucsorg[0], 1.5) << "a point ended by the section end";
}

TEST_F(HeaderSection, PointAsLastVariableStopsAtSectionEnd)
{
    long pos = 0;
    // Here the point reader itself meets the section end. The extra SECTION group behind it makes
    // reading too far visible in the position.
    ASSERT_EQ(translate({"0", "SECTION", "2", "HEADER", "9", "$EXTMIN", "10", "1", "20", "2", "30", "3",
                         "0", "ENDSEC", "0", "SECTION"}, &pos), -1);
    EXPECT_EQ(kvhd.extmin[2], 3.0);
    // The stream stands just behind the ENDSEC group.
    const long expected = static_cast<long>(std::string("0\nSECTION\n2\nHEADER\n9\n$EXTMIN\n10\n1\n20\n2\n30\n3\n0\nENDSEC\n").size());
    // The expected offset is the length of the text up to and including ENDSEC, 53 bytes, each
    // line counted with its newline as translate() writes it.
    EXPECT_EQ(pos, expected);
}

TEST_F(HeaderSection, HandseedIsRightAligned)
{
    using v = std::vector<unsigned char>;
    // Each list holds successive $HANDSEED values of one header, and want is the seed after the
    // last. Digits fill the eight bytes from the right: "20F" is taken as 02 0F in the last two.
    // Only the bytes that the digits reach are replaced, so "5" after a full seed changes the last
    // byte to 05 and keeps the other seven. A 17th digit is dropped, while 18 digits or a
    // character that is not hexadecimal leave the seed as it was. Blanks around the digits do not
    // count.
    struct { std::vector<std::string> values; v want; } cases[] = {
        {{"20F"}, {0, 0, 0, 0, 0, 0, 0x02, 0x0F}},
        {{"1A2B3C4D5E6F7081"}, {0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70, 0x81}},
        {{"1A2B3C4D5E6F70819"}, {0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70, 0x81}},   // 17 digits
        {{"ff"}, {0, 0, 0, 0, 0, 0, 0, 0xFF}},
        {{"20F", "1A2B3C4D5E6F708192"}, {0, 0, 0, 0, 0, 0, 0x02, 0x0F}},             // 18: unchanged
        {{"1A2B3C4D5E6F7081", "5"}, {0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70, 0x05}},
        {{"20F", "12G4"}, {0, 0, 0, 0, 0, 0, 0x02, 0x0F}},                          // not hex: unchanged
        {{"  ABC  "}, {0, 0, 0, 0, 0, 0, 0x0A, 0xBC}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> groups;
        for (const std::string& s : c.values)
            groups.insert(groups.end(), {"9", "$HANDSEED", "5", s});
        ASSERT_EQ(header(groups), -1);
        EXPECT_EQ(seed(), c.want) << c.values.back();
    }
}

TEST_F(HeaderSection, DatesSplitIntoDayAndMilliseconds)
{
    // The digits before the point are the day, and the fraction is multiplied by the 86400000
    // milliseconds of a day: 0.75 gives 64800000 and 0.5 gives 43200000. The timer value gives
    // 999.9936, which must become 999 and not 1000. The second $TDUPDATE has no point, so it
    // replaces the day and leaves the 43200000 of the first.
    ASSERT_EQ(header({"9", "$TDCREATE", "40", "2449353.75",
                      "9", "$TDINDWG", "40", "3",
                      "9", "$TDUPDATE", "40", "2449353.5", "9", "$TDUPDATE", "40", "2449360",
                      "9", "$TDUSRTIMER", "40", "0.000011574"}), -1);
    EXPECT_EQ(kvhd.tdcreate[0], 2449353);
    EXPECT_EQ(kvhd.tdcreate[1], 64800000);
    EXPECT_EQ(kvhd.tdindwg[0], 3);
    EXPECT_EQ(kvhd.tdindwg[1], 0);
    EXPECT_EQ(kvhd.tdupdate[0], 2449360);
    EXPECT_EQ(kvhd.tdupdate[1], 43200000) << "a value without a point keeps the milliseconds";
    EXPECT_EQ(kvhd.tdusrtimer[0], 0);
    EXPECT_EQ(kvhd.tdusrtimer[1], 999) << "truncated toward zero";
}

TEST_F(HeaderSection, OutOfRangeMillisecondsSaturate)
{
    // The day of 1.5e10 is 1, because the exponent is not applied to the digits before the point.
    // The milliseconds exceed int32_t and must be limited before the conversion, since converting
    // an out-of-range double to an integer is undefined in C++. 2.5e400 is too large even for a
    // double.
    ASSERT_EQ(header({"9", "$TDCREATE", "40", "1.5e10", "9", "$TDINDWG", "40", "2.5e400"}), -1);
    EXPECT_EQ(kvhd.tdcreate[0], 1);
    EXPECT_EQ(kvhd.tdcreate[1], INT32_MAX);
    EXPECT_EQ(kvhd.tdindwg[1], INT32_MAX);
}

TEST_F(HeaderSection, TilemodeIsAlwaysOne)
{
    // The 0 is read and dropped. The test of the converted file relies on the same rule when it
    // gives 0 and expects 1 at offset 0x631.
    ASSERT_EQ(header({"9", "$TILEMODE", "70", "0", "9", "$LUNITS", "70", "4"}), -1);
    EXPECT_EQ(kvhd.tilemode, 1);
    EXPECT_EQ(kvhd.lunits, 4) << "the value group is consumed";
}

TEST_F(HeaderSection, UnknownVariablesAreSkipped)
{
    // The first four names have fields in the record, yet their values are not taken over. Each
    // value given differs from the default expected below, so storing it would be seen. $GRIDUNIT
    // carries two value groups, so skipping has to run up to the next name and not over a single
    // group; $AUNITS shows that the reading is in step again.
    ASSERT_EQ(header({"9", "$SNAPMODE", "70", "1", "9", "$GRIDUNIT", "10", "5.0", "20", "5.0",
                      "9", "$CELTYPE", "6", "DASHED", "9", "$FASTZOOM", "70", "0",
                      "9", "$AUNITS", "70", "3"}), -1);
    EXPECT_EQ(kvhd.snapmode, 0);
    EXPECT_EQ(kvhd.gridunit[0], 0.0);
    EXPECT_EQ(kvhd.celtype, 256);
    EXPECT_EQ(kvhd.fastzoom, 1);
    EXPECT_EQ(kvhd.aunits, 3);
}

TEST_F(HeaderSection, ReadFailuresReturnTheReaderCode)
{
    // The end of the file inside the section gives the same code wherever it falls, even when
    // every variable before it was complete, as in the first case.
    const std::vector<std::vector<std::string>> cases = {
        {"0", "SECTION", "2", "HEADER", "9", "$LTSCALE", "40", "2.0"},   // no section end
        {"0", "SECTION", "2", "HEADER", "9", "$LTSCALE"},                 // no value
        {"0", "SECTION", "2", "HEADER", "9", "$EXTMIN", "10", "1.0"},     // inside a point
        {"0", "SECTION", "2", "HEADER", "9"},                             // half a group
    };
    for (const auto& c : cases)
        EXPECT_EQ(translate(c), -106) << c.back();
}

TEST_F(HeaderSection, NothingCarriesOverToTheNextFile)
{
    // The first file gives a value other than the default to fields of several kinds: version,
    // text, point, seed, date and real. The block name has 31 characters, the most that dimblk
    // takes, so leftovers could be anywhere in the field.
    ASSERT_EQ(header({"9", "$ACADVER", "1", "AC1004", "9", "$DIMBLK", "1", "A_VERY_LONG_BLOCK_NAME_HERE_XYZ",
                      "9", "$EXTMIN", "10", "1", "20", "2", "30", "3",
                      "9", "$HANDSEED", "5", "FFFF", "9", "$TDCREATE", "40", "5.5",
                      "9", "$LTSCALE", "40", "4"}), -1);
    // If the first translation had not stored its values, the checks on the second would prove
    // nothing, so this is made sure of first.
    ASSERT_EQ(kvct.outputversion, 2);
    ASSERT_STREQ(kvhd.dimblk, "A_VERY_LONG_BLOCK_NAME_HERE_XYZ");

    ASSERT_EQ(header({"9", "$TEXTSIZE", "40", "0.3"}), -1);
    EXPECT_EQ(kvct.outputversion, 4);
    EXPECT_STREQ(kvhd.acadver, "AC1009");
    for (std::size_t i = 0; i < sizeof kvhd.dimblk; ++i)
        ASSERT_EQ(kvhd.dimblk[i], 0);
    EXPECT_EQ(kvhd.extmin[0], 1e20);
    EXPECT_EQ(kvhd.extmin[1], 1e20);
    EXPECT_EQ(kvhd.extmin[2], 1e20);
    EXPECT_EQ(seed(), std::vector<unsigned char>(8, 0));
    EXPECT_EQ(kvhd.tdcreate[1], 0);
    EXPECT_EQ(kvhd.ltscale, 1.0);
    EXPECT_EQ(kvhd.textsize, 0.3);
}

TEST_F(HeaderSection, NoHeaderSectionLeavesTheStreamAtTheFirstSection)
{
    long pos = -1;
    // A missing HEADER section is not an error: the defaults stand and the result is -1. The 999
    // comment is passed over, and the stream has to be back before the "0 SECTION" pair, at byte
    // 17, so that whoever reads next sees the TABLES section from its start. The $LTSCALE inside
    // the table is bait that must not be taken for a header variable.
    ASSERT_EQ(translate({"999", "made by hand", "0", "SECTION", "2", "TABLES",
                         "0", "TABLE", "2", "LAYER", "1", "$LTSCALE", "40", "7.0",
                         "0", "ENDTAB", "0", "ENDSEC", "0", "EOF"}, &pos), -1);
    EXPECT_EQ(pos, static_cast<long>(std::string("999\nmade by hand\n").size()));
    EXPECT_EQ(kvhd.ltscale, 1.0);
    EXPECT_EQ(kvct.outputversion, 4);
}

TEST_F(HeaderSection, BinaryDXFTakesTheSamePath)
{
    std::FILE* f = std::fopen("in.dxf", "wb");
    // The text has 21 characters and the terminating zero is the 22nd byte. It belongs to the
    // sentinel, so all 22 are written.
    const char sentinel[22] = "AutoCAD Binary DXF\r\n\x1a";
    std::fwrite(sentinel, 1, 22, f);
    // In this form a group code is one byte, and its value has no length of its own: the code
    // alone decides how many bytes follow. The helper must therefore suit the code: text with its
    // terminating zero for 0 to 9, eight bytes for the reals, two bytes for 70. A wrong choice
    // puts every later group out of step.
    auto text = [&](int code, const char* s) {
        std::fputc(code, f);
        std::fwrite(s, 1, std::strlen(s) + 1, f);
    };
    auto real = [&](int code, double x) {
        std::fputc(code, f);
        std::fwrite(&x, 1, 8, f);   // little-endian host
    };
    auto i16 = [&](int code, int16_t v) {
        std::fputc(code, f);
        std::fwrite(&v, 1, 2, f);
    };
    text(0, "SECTION");
    text(2, "HEADER");
    text(9, "$ACADVER");
    text(1, "AC1006");
    text(9, "$LTSCALE");
    real(40, 2.5);
    text(9, "$EXTMIN");
    real(10, 1.25);
    real(20, -2.0);
    real(30, 3.0);
    text(9, "$ORTHOMODE");
    i16(70, 1);
    text(9, "$TDCREATE");
    real(40, 2449353.75);
    text(0, "ENDSEC");
    std::fclose(f);

    f = std::fopen("in.dxf", "rb");
    // The translation expects the stream at the first group, so the sentinel has to be consumed
    // before it is called.
    ASSERT_TRUE(skipBinarySentinel(f));
    dxfType = 1;
    EXPECT_EQ(setHeaderValues(f), -1);
    std::fclose(f);
    EXPECT_EQ(kvct.outputversion, 3);
    EXPECT_EQ(kvhd.ltscale, 2.5);
    EXPECT_EQ(kvhd.extmin[0], 1.25);
    EXPECT_EQ(kvhd.extmin[1], -2.0);
    EXPECT_EQ(kvhd.extmin[2], 3.0);
    EXPECT_EQ(kvhd.orthomode, 1);
    EXPECT_EQ(kvhd.tdcreate[0], 2449353);
    EXPECT_EQ(kvhd.tdcreate[1], 64800000);
}

// ---- through the whole program ----

namespace {

std::vector<std::string> minimaldxf(const std::vector<std::string>& headergroups)
{
    // The smallest drawing used for whole runs: the four sections in order, with eight tables that
    // are present but empty. Only the header groups vary between tests.
    std::vector<std::string> g = {"0", "SECTION", "2", "HEADER"};
    g.insert(g.end(), headergroups.begin(), headergroups.end());
    g.insert(g.end(), {"0", "ENDSEC", "0", "SECTION", "2", "TABLES"});
    for (const char* t : {"VPORT", "LTYPE", "LAYER", "STYLE", "VIEW", "UCS", "APPID", "DIMSTYLE"})
        g.insert(g.end(), {"0", "TABLE", "2", t, "70", "0", "0", "ENDTAB"});
    g.insert(g.end(), {"0", "ENDSEC", "0", "SECTION", "2", "BLOCKS", "0", "ENDSEC",
                       "0", "SECTION", "2", "ENTITIES", "0", "ENDSEC", "0", "EOF"});
    return g;
}

void writelines(const char* name, const std::vector<std::string>& lines)
{
    // A failed ASSERT leaves only this helper, which must return void for it, and the calling test
    // goes on.
    std::FILE* f = std::fopen(name, "w");
    ASSERT_NE(f, nullptr);
    for (const std::string& l : lines)
        std::fprintf(f, "%s\n", l.c_str());
    std::fclose(f);
}

std::vector<unsigned char> readfile(const char* name)
{
    // A file that cannot be opened gives an empty vector, so callers check the size before they
    // index into the result.
    std::vector<unsigned char> out;
    std::FILE* f = std::fopen(name, "rb");
    if (!f)
        return out;
    // c is an int so that a byte 0xFF stays distinct from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF)
        out.push_back(static_cast<unsigned char>(c));
    std::fclose(f);
    return out;
}

void runquarn(const char* spec)
{
    // The single quotes keep the shell from expanding "*.dxf", so the program receives the pattern
    // itself. It runs in the test's temporary directory and writes its drawings there.
    const std::string cmd = std::string("'") + QUARN_BIN + "' '" + spec + "' > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

double realat(const std::vector<unsigned char>& b, std::size_t off)
{
    // Offsets such as 0x132 are not multiples of eight, so the bytes are copied out instead of
    // being read through a double pointer. The caller has to make sure that off + 8 lies within
    // the data.
    double x;
    std::memcpy(&x, b.data() + off, 8);   // little-endian host
    return x;
}

int32_t longat(const std::vector<unsigned char>& b, std::size_t off)
{
    int32_t v;
    std::memcpy(&v, b.data() + off, 4);
    return v;
}

void removeconverted()
{
    // Called after each case so that a later run cannot be judged by an old drawing, and so that
    // the directory is empty for TearDown. Names that do not exist are no problem, as the result
    // is ignored.
    for (const char* n : {"a.dxf", "b.dxf", "a.DWG", "b.DWG"})
        std::remove(n);
}

} // namespace

TEST_F(HeaderSection, ConvertedFileCarriesTheHeaderOfItsVersion)
{
    // length is the size of the header block for that version. The long at 0x14 holds the start of
    // the entities, which is the same number except for AC1009, where 16 more bytes come first:
    // 1727 + 16 = 1743.
    struct { const char* version; uint16_t length; unsigned char stampbyte; } cases[] = {
        {"AC1002", 929, 0x72}, {"AC1003", 981, 0x7A}, {"AC1004", 1007, 0x81},
        {"AC1006", 1310, 0xA0}, {"AC1009", 1727, 0xCD},
    };
    for (const auto& c : cases) {
        writelines("a.dxf", minimaldxf({"9", "$ACADVER", "1", c.version, "9", "$LTSCALE", "40", "2.5",
                                        "9", "$DIMBLK", "1", "ARROW", "9", "$HANDSEED", "5", "20F",
                                        "9", "$EXTMIN", "10", "1", "20", "2", "30", "3",
                                        "9", "$TILEMODE", "70", "0"}));
        runquarn("a.dxf");
        const std::vector<unsigned char> b = readfile("a.DWG");
        ASSERT_GE(b.size(), c.length) << c.version;
        EXPECT_EQ(std::string(b.begin(), b.begin() + 6), c.version);
        EXPECT_EQ(b[0x11], c.stampbyte) << c.version;
        const bool ac1009 = std::string(c.version) == "AC1009";
        EXPECT_EQ(longat(b, 0x14), c.length + (ac1009 ? 16 : 0)) << "entities follow the header block";
        EXPECT_EQ(realat(b, 0x132), 2.5);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 0x2F6)), "ARROW");
        EXPECT_EQ(realat(b, 0x078), 1.0);
        EXPECT_EQ(realat(b, 0x088), 3.0);
        // Read as a little-endian word, this is 0x7FFF for AC1009 and 1 for the older versions.
        EXPECT_EQ(b[0x31D], ac1009 ? 0xFF : 0x00);
        EXPECT_EQ(b[0x31E], ac1009 ? 0x7F : 0x01);
        // The seed lies at bytes 1262 to 1269, beyond the 1007 bytes of an AC1004 header, so it
        // can be checked only from AC1006 on. In the same way 0x631 is byte 1585, which only the
        // AC1009 header reaches.
        if (c.length >= 1310) {
            const unsigned char seedbytes[8] = {0, 0, 0, 0, 0, 0, 0x02, 0x0F};
            EXPECT_EQ(std::memcmp(b.data() + 0x4EE, seedbytes, 8), 0) << c.version;
        }
        if (ac1009) {
            EXPECT_EQ(b[0x631], 1) << "tilemode";
            EXPECT_EQ(b[0x632], 0);
        }
        removeconverted();
    }
}

// The header block's word at 0x3ED (AC1004 and later) is the drawing's $MIRRTEXT.
TEST_F(HeaderSection, ConvertedFileCarriesMirrtext)
{
    // The word occupies bytes 1005 and 1006, the last two of the 1007-byte AC1004 header. The
    // AC1002 and AC1003 headers end at 929 and 981, so for them word is false and the bytes there
    // belong to something else. A null mirrtext leaves the variable out, and the default 1 is
    // expected.
    struct { const char* version; const char* mirrtext; bool word; unsigned char low; } cases[] = {
        {"AC1004", "0", true, 0x00}, {"AC1004", "1", true, 0x01}, {"AC1006", "0", true, 0x00},
        {"AC1006", "1", true, 0x01}, {"AC1009", "0", true, 0x00}, {"AC1009", "1", true, 0x01},
        {"AC1009", nullptr, true, 0x01}, {"AC1002", "0", false, 0}, {"AC1003", "0", false, 0},
        // Any value but 0 means mirrored texts: the word holds 1.
        {"AC1009", "2", true, 0x01}, {"AC1004", "-1", true, 0x01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " $MIRRTEXT " + (c.mirrtext ? c.mirrtext : "absent"));
        std::vector<std::string> groups = {"9", "$ACADVER", "1", c.version};
        if (c.mirrtext)
            groups.insert(groups.end(), {"9", "$MIRRTEXT", "70", c.mirrtext});
        writelines("a.dxf", minimaldxf(groups));
        runquarn("a.dxf");
        const std::vector<unsigned char> b = readfile("a.DWG");
        ASSERT_GE(b.size(), 0x3EFu);
        if (c.word) {
            EXPECT_EQ(b[0x3ED], c.low);
            EXPECT_EQ(b[0x3EE], 0x00);
        } else {
            // The header block ends before 0x3ED: nothing of $MIRRTEXT is written.
            EXPECT_LT(longat(b, 0x14), 0x3ED);
        }
        removeconverted();
    }
}

TEST_F(HeaderSection, TwoFilesInOneRunShareNothing)
{
    // One run converts both files, so values of a.dxf left in memory would turn up in b.DWG. The
    // block name has 36 characters and is cut to 31, which ends it at "01234".
    writelines("a.dxf", minimaldxf({"9", "$ACADVER", "1", "AC1006",
                                    "9", "$DIMBLK", "1", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
                                    "9", "$EXTMIN", "10", "1", "20", "2", "30", "-5",
                                    "9", "$HANDSEED", "5", "ABCDEF"}));
    // This file names neither a version nor any variable that a.dxf sets, so AC1009, the zero
    // bytes and the 1e20 extents below can come only from defaults set anew for it.
    writelines("b.dxf", minimaldxf({"9", "$LTSCALE", "40", "1.0"}));
    runquarn("*.dxf");
    const std::vector<unsigned char> a = readfile("a.DWG");
    const std::vector<unsigned char> b = readfile("b.DWG");
    ASSERT_GE(a.size(), 1310u);
    ASSERT_GE(b.size(), 1727u);
    EXPECT_EQ(std::string(a.begin(), a.begin() + 6), "AC1006");
    EXPECT_EQ(std::string(a.begin() + 0x2F6, a.begin() + 0x2F6 + 31), "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
    EXPECT_EQ(realat(a, 0x088), -5.0);

    EXPECT_EQ(std::string(b.begin(), b.begin() + 6), "AC1009");
    // All 31 bytes that the first file's name filled are checked, because a shorter clearing would
    // leave its tail behind the terminator.
    for (int i = 0; i < 31; ++i)
        ASSERT_EQ(b[0x2F6 + i], 0) << "dimblk byte " << i;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(realat(b, 0x078 + 8 * i), 1e20);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(b[0x4EE + i], 0) << "handseed byte " << i;
    removeconverted();
}
