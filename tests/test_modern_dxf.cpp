// Modern DXF (AC1012 to AC1032, ASCII and binary) read as release 12: the
// version table, binary group codes of two bytes, what the filter hands the
// translators, and whole conversions of the fixtures (tests/fixtures/modern,
// made by make_modern.py) and of the real modern drawings of the corpus.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "converter.h"
#include "dwg_check.h"
#include "modern_dxf.h"
#include "modern_support.h"

namespace fs = std::filesystem;

namespace {

// QUARN_FIXTURES has to be a string literal supplied by the build, as it is handed straight to
// std::string. Tests put a bare file name behind this path with a "/" between.
const std::string kFixtures = std::string(QUARN_FIXTURES) + "/modern";
// The accepted versions drive three things: the version texts patched into a drawing, the names of
// the fixtures for the filter tests, and the coverage test. A version added here therefore needs
// an ascii and a bin fixture of its own, with the version in lower case in the file name.
const char* const kModern[] = {"AC1012", "AC1014", "AC1015", "AC1018", "AC1021", "AC1024", "AC1027", "AC1032"};

std::string lower(std::string s)
{
    // The cast to unsigned char matters for bytes above 127: where char is signed they would reach
    // tolower as negative numbers, for which its behaviour is undefined.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string upper(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Lists the DXF files directly in one directory, with the extension matched in any case. A
// directory that cannot be opened sets ec instead of throwing and gives an empty list, which the
// corpus test relies on to skip itself.
std::vector<std::string> dxfFiles(const std::string& dir)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file() && lower(e.path().extension().string()) == ".dxf") out.push_back(e.path().string());
    // The directory iterator promises no order; sorting keeps the parameter order of the test
    // suites the same from run to run.
    std::sort(out.begin(), out.end());
    return out;
}

// One DXF group, with its value kept as text whatever its code. Both the independent counter and
// the list taken from the filter use it.
struct Group {
    int code;
    std::string value;
};

// ---- an independent count of what a modern ASCII DXF holds ----------------

const std::set<std::string> kRelease12 = {"LINE",   "POINT",  "CIRCLE", "ARC",      "TRACE",  "SOLID",
                                          "3DFACE", "SHAPE",  "TEXT",   "INSERT",   "ATTDEF", "ATTRIB",
                                          "POLYLINE", "VERTEX", "SEQEND", "DIMENSION", "VIEWPORT"};

// What countModern() expects of a conversion. The release-12 totals are compared with the records
// of the DWG, leftout with the warnings. The entities of a further layout block are in none of the
// fields.
struct Counts {
    size_t entities = 0;    // release-12 entities of ENTITIES
    size_t blockdefs = 0;   // release-12 entities, BLOCK and ENDBLK of BLOCKS, further layouts left out
    std::map<std::string, long> leftout;   // other types, by name (further layouts left out)
    size_t drawn = 0;       // entities of later types drawn in release-12 form
};

// Splits the text into pairs of lines, code first and value second. A last code line without a
// value line is dropped. The value keeps its leading blanks, while atoi skips those of the code,
// so "  0" and "0" both give code 0.
std::vector<Group> asciiGroups(const std::string& text)
{
    std::vector<Group> out;
    size_t p = 0;
    auto line = [&](std::string& s) {
        // A last line without a newline is still returned: e becomes the text's size and p moves
        // one past it, so the next call returns false.
        if (p >= text.size()) return false;
        size_t e = text.find('\n', p);
        if (e == std::string::npos) e = text.size();
        s = text.substr(p, e - p);
        // Files with CR LF line ends would otherwise keep the CR in the value, and a comparison
        // with "SECTION" would fail.
        if (!s.empty() && s.back() == '\r') s.pop_back();
        p = e + 1;
        return true;
    };
    std::string c, v;
    while (line(c) && line(v)) out.push_back({std::atoi(c.c_str()), v});
    return out;
}

bool isLayout(const std::string& name)
{
    // "*PAPER_SPACE" is 12 characters long, so the plain paper space block gives false and
    // "*Paper_Space0", with 13, gives true. Upper case first, because files spell the name in
    // mixed case.
    const std::string u = upper(name);
    return u.rfind("*PAPER_SPACE", 0) == 0 && u.size() > 12;
}

// Whether the entity whose 0 group stands at `at` carries proxy graphics
// that hold at least one record: a size group (92, 160) above the 8 bytes
// of their head, followed by 310 chunks.
bool carriesProxyGraphics(const std::vector<Group>& groups, size_t at)
{
    // The scan ends at the next 0 group, so it stays within the entity. The bound k + 1 lets the
    // body look at the following group without leaving the vector. The first size group that is
    // directly followed by a 310 decides the answer; a size of 8 or less means there is nothing to
    // draw.
    for (size_t k = at + 1; k + 1 < groups.size() && groups[k].code != 0; ++k)
        if ((groups[k].code == 92 || groups[k].code == 160) && groups[k + 1].code == 310)
            return std::atoll(groups[k].value.c_str()) > 8;
    return false;
}

// Walks the groups once with a small state: the current section, whether a section name is
// awaited, and whether the current block is a further layout. It works on the raw file and does
// not call the reader under test, so an entity lost by the filter shows as a difference in
// numbers. It needs ASCII input; binary fixtures are counted through their ASCII sibling.
Counts countModern(const std::string& asciiPath)
{
    Counts n;
    const std::vector<Group> groups = asciiGroups(quarntest::readFile(asciiPath));
    std::string section, type;
    bool sectionName = false, blockName = false, layout = false;
    for (size_t i = 0; i < groups.size(); ++i) {
        const Group& g = groups[i];
        if (g.code == 0) {
            type = upper(g.value);
            // A 0 SECTION arms the flag and the next group 2 gives the name. Without the flag, the
            // group 2 of a block or table entry would be taken for a section name.
            sectionName = type == "SECTION";
            // Cleared before the counting below, so the ENDSEC group itself belongs to no section
            // and is not counted.
            if (type == "ENDSEC") section.clear();
            blockName = type == "BLOCK";
            if (section == "BLOCKS" && type == "BLOCK") {
                // Its name decides; look ahead to the block's first group 2.
                for (size_t k = i + 1; k < groups.size() && groups[k].code != 0; ++k)
                    if (groups[k].code == 2) {
                        // The flag has to be known before the BLOCK group itself is counted, since
                        // a further layout's BLOCK must not add to blockdefs either. That is why
                        // the name is read ahead here and not when the loop reaches it.
                        layout = isLayout(groups[k].value);
                        break;
                    }
            }
            const bool inLayout = section == "BLOCKS" && layout;
            // For example, a BLOCK named *Paper_Space0 holding one CIRCLE adds nothing, while a
            // door block with one LINE adds three to blockdefs: BLOCK, LINE and ENDBLK.
            if (section == "ENTITIES" || (section == "BLOCKS" && !inLayout)) {
                const bool r12 = kRelease12.count(type) != 0;
                const bool block = type == "BLOCK" || type == "ENDBLK";
                if (section == "ENTITIES" && r12) ++n.entities;
                if (section == "BLOCKS" && (r12 || block)) ++n.blockdefs;
                // A later type is expected either as drawn records or as a warning, never both.
                // Proxy graphics are enough to count a type as drawn even when drawnInRelease12()
                // does not know it.
                if (!r12 && !block && type != "ENDSEC") {
                    if (moderntest::drawnInRelease12(type) || carriesProxyGraphics(groups, i))
                        ++n.drawn;
                    else
                        ++n.leftout[type];
                }
            }
            // Reset after the counting, so that the ENDBLK closing a further layout is still left
            // out with it.
            if (section == "BLOCKS" && type == "ENDBLK") layout = false;
        } else if (g.code == 2 && sectionName) {
            section = upper(g.value);
            sectionName = false;
        }
        (void)blockName;
    }
    return n;
}

// Collects the warning lines of the converter's output, each cut from its marker to the end of the
// line. Text standing before the marker on the same line, such as progress output, is thereby
// dropped.
std::string warningsOf(const std::string& output)
{
    std::string out;
    size_t p = 0;
    while ((p = output.find("QUARN Warning : ", p)) != std::string::npos) {
        const size_t e = output.find('\n', p);
        out += output.substr(p, e - p) + "\n";
        // When the last warning has no newline, e and so p are npos; the next find then fails and
        // the loop ends.
        p = e;
    }
    return out;
}

// Builds the warnings that the left-out counts call for, one line per type. The wording must equal
// the converter's to the letter, because whole lines are compared. A count of 2 for type FOO gives
// "QUARN Warning : 2 entities of type FOO have no release-12 form, left out".
std::string expectedWarnings(const Counts& c)
{
    std::string out;
    for (const auto& [type, n] : c.leftout)
        out += "QUARN Warning : " + std::to_string(n) + " entities of type " + type +
               " have no release-12 form, left out\n";
    return out;
}

// Sorted, so that the order of the lines does not matter.
std::string sortedLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t p = 0;
    // Text that ends in a newline stops here with p at its size, so no empty line is added at the
    // end.
    while (p < text.size()) {
        size_t e = text.find('\n', p);
        if (e == std::string::npos) e = text.size();
        lines.push_back(text.substr(p, e - p));
        p = e + 1;
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// The result of one run: what the program printed, and the DWG as read back by the checker. When
// no DWG was written, dwg stays as default-built and only output tells what happened.
struct Converted {
    std::string output;
    dwgcheck::Dwg dwg;
};

// Runs the converter on the given bytes and reads back its result. Taking bytes and not a path
// lets the version test pass in patched drawings that exist on no disk.
Converted convert(const std::vector<uint8_t>& dxf)
{
    // Held until the return, because the relative names drawing.dxf and drawing.DWG are used all
    // the way down the function.
    dwgcheck::ScratchDir dir;
    EXPECT_TRUE(dwgcheck::writeFileBytes("drawing.dxf", dxf));
    Converted c;
    c.output = dwgcheck::runQuarn("drawing.dxf");
    if (fs::exists("drawing.DWG")) c.dwg = dwgcheck::checkDwgFile("drawing.DWG");
    return c;
}

// The binary sibling of an ASCII fixture and back.
std::string asciiSibling(const std::string& path)
{
    // Turns "drawing-bin-ac1015.dxf" into "drawing-ascii-ac1015.dxf"; the 5 is the length of
    // "-bin-". A path without that part comes back unchanged, so callers can pass either flavour.
    std::string s = path;
    const size_t k = s.rfind("-bin-");
    if (k != std::string::npos) s.replace(k, 5, "-ascii-");
    return s;
}

// The common demands on a whole conversion: no failure line, no unsupported group code, a
// completed run, a DWG the checker accepts, and record numbers that agree with counts. The checks
// are EXPECTs, so one run reports all the differences of a drawing.
void expectGoodConversion(const std::string& path, const Counts& counts, bool exactWarnings)
{
    const Converted c = convert(dwgcheck::readFileBytes(path));
    EXPECT_EQ(dwgcheck::failureLines(c.output), "") << path;
    EXPECT_EQ(c.output.find("Unsupport group code"), std::string::npos) << c.output;
    EXPECT_NE(c.output.find("Complete."), std::string::npos);
    EXPECT_TRUE(c.dwg.ok()) << path << "\n" << c.dwg.report();
    EXPECT_EQ(c.dwg.version, 4);
    // With no later types, the numbers must match exactly. A drawn later entity can become several
    // records, or an anonymous block with a BLOCK and ENDBLK of its own, so then only a lower
    // bound over both lists together can be given.
    if (counts.drawn == 0) {
        EXPECT_EQ(c.dwg.entities.size(), counts.entities) << path;
        EXPECT_EQ(c.dwg.blockdefs.size(), counts.blockdefs) << path;
    } else {
        // Each entity of a later type adds at least one record.
        EXPECT_GE(c.dwg.entities.size() + c.dwg.blockdefs.size(), counts.entities + counts.blockdefs + counts.drawn)
            << path;
    }
    // Both sides are compared in full, so a warning too many fails just as a missing one does.
    if (exactWarnings) {
        EXPECT_EQ(sortedLines(warningsOf(c.output)), sortedLines(expectedWarnings(counts))) << c.output;
    }
}

// ---- the groups the filter hands on, read in-process -------------------

std::vector<Group> filtered(const std::string& path)
{
    // Must stand before the first readGroup() call, since the filter prints while it reads.
    quarntest::StdoutCapture quiet;   // the spinner and the warning lines
    std::vector<Group> out;
    // dxfType is shared with the reader and not local. setDXFFileType() also settles
    // binaryCodeWidth, so it has to run before the first group is read.
    dxfType = setDXFFileType(path.c_str());
    // A file of another kind gives an empty list, not a failed test; callers therefore check the
    // size or the presence of entities before they loop.
    if (dxfType != dxfASCII && dxfType != dxfBinary) return out;
    FILE* f = std::fopen(path.c_str(), dxfType == dxfBinary ? "rb" : "r");
    if (f == nullptr) return out;
    // The groups of a binary file begin after the sentinel; without this step its text would be
    // read as group codes.
    if (dxfType == dxfBinary) skipBinarySentinel(f);
    char code[groupTextSize], value[groupTextSize];
    // Reading ends at the EOF group, which is included in the list, or at the first result other
    // than success. A read error thus shows as a shorter list.
    while (readGroup(f, code, value) == resultSuccess) {
        out.push_back({groupCode(code), value});
        if (out.back().code == 0 && out.back().value == "EOF") break;
    }
    std::fclose(f);
    (void)quiet.text();
    return out;
}

// The entities (0 group and what follows up to the next 0) of one type.
std::vector<std::vector<Group>> entitiesOf(const std::vector<Group>& gs, const std::string& type)
{
    std::vector<std::vector<Group>> out;
    for (size_t i = 0; i < gs.size(); ++i) {
        // The comparison is exact and in upper case, as the filter hands the names on. It works
        // for table entries such as LAYER or STYLE as well, since they too start with a 0 group.
        if (gs[i].code != 0 || gs[i].value != type) continue;
        std::vector<Group> e{gs[i]};
        // Stops at the next 0 group, so a POLYLINE holds its own groups but not those of its
        // VERTEX records, and an INSERT does not hold its ATTRIBs.
        for (size_t k = i + 1; k < gs.size() && gs[k].code != 0; ++k) e.push_back(gs[k]);
        out.push_back(e);
    }
    return out;
}

// Gives the first group with this code, or nullptr when there is none; a group with an empty value
// is thus told apart from an absent one. The pointer points into e and is valid only as long as e
// lives unchanged.
const std::string* valueOf(const std::vector<Group>& e, int code)
{
    for (const Group& g : e)
        if (g.code == code) return &g.value;
    return nullptr;
}

std::string need(const std::vector<Group>& e, int code)
{
    const std::string* v = valueOf(e, code);
    return v ? *v : std::string("<none>");
}

// The one entry of a table or entity list whose group `code` is `value`.
std::vector<Group> findBy(const std::vector<std::vector<Group>>& list, int code, const std::string& value)
{
    for (const auto& e : list)
        if (const std::string* v = valueOf(e, code); v && *v == value) return e;
    return {};
}

// Text that holds no number gives 0, so where 0 is a possible answer the caller has to check first
// that the group exists.
double real(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

// The one entity whose group `code` holds the number `v`.
std::vector<Group> byReal(const std::vector<std::vector<Group>>& list, int code, double v)
{
    // Compared as numbers, because the same value can be written in different ways: the binary
    // reader hands on "3" where an ASCII file may hold "3.0".
    for (const auto& e : list)
        if (const std::string* x = valueOf(e, code); x && std::fabs(real(*x) - v) < 1e-9) return e;
    return {};
}

// ---- the version table ----------------------------------------------------

std::vector<uint8_t> withVersion(std::vector<uint8_t> bytes, const std::string& from, const std::string& to)
{
    // Replaces the first occurrence only. Equal length is required so that no byte behind it
    // moves, which keeps a binary file readable. When the text is not found the result is empty,
    // not the unpatched drawing, so a test cannot pass on the wrong version.
    auto k = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    if (k == bytes.end() || from.size() != to.size()) return {};
    std::copy(to.begin(), to.end(), k);
    return bytes;
}

// Takes one AC1015 drawing in each flavour and changes nothing but its version text, so a
// different outcome can come only from how that version is treated.
TEST(ModernVersions, EveryModernVersionGivesAC1009AndOthersAreRefused)
{
    const std::string base[] = {kFixtures + "/drawing-ascii-ac1015.dxf", kFixtures + "/drawing-bin-ac1015.dxf"};
    // Taken from the program's own message function, so a change in wording does not break this
    // test.
    const std::string refused = resultMessage(resultBadVersion);
    for (const std::string& path : base) {
        const std::vector<uint8_t> bytes = dwgcheck::readFileBytes(path);
        ASSERT_FALSE(bytes.empty()) << path;
        for (const char* v : kModern) {
            const Converted c = convert(withVersion(bytes, "AC1015", v));
            EXPECT_EQ(dwgcheck::failureLines(c.output), "") << path << " " << v;
            EXPECT_TRUE(c.dwg.ok()) << v << "\n" << c.dwg.report();
            EXPECT_EQ(c.dwg.version, 4) << v;
        }
        // AC1013 and AC1016 lie between accepted versions and AC1033 lies just above the last one.
        // A test by range, such as "from AC1012 on", would let them through.
        for (const char* v : {"AC1011", "AC1013", "AC1016", "AC1033", "AC1040", "AC2000"}) {
            const Converted c = convert(withVersion(bytes, "AC1015", v));
            EXPECT_NE(c.output.find(refused), std::string::npos) << path << " " << v << "\n" << c.output;
        }
    }
}

// ---- binary DXF with two-byte codes ---------------------------------------

struct WideCase {
    // One group of a binary file: its code, its bytes and the text expected from the reader. The
    // bytes do not include the code, which the test writes itself.
    int code;
    std::vector<uint8_t> bytes;   // the value as the file holds it
    std::string text;             // as the reader hands it on
};

// The low n bytes of v, lowest first: le(70000, 4) is 70 11 01 00 in hex, since 70000 is 0x11170.
// Negative values are cast to the unsigned type of the field's width by the callers, so -2 in two
// bytes is FE FF.
std::vector<uint8_t> le(uint64_t v, int n)
{
    std::vector<uint8_t> b;
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return b;
}

// Strings in binary DXF end with a zero byte, which the reader needs to find the end.
std::vector<uint8_t> str(const std::string& s)
{
    std::vector<uint8_t> b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

std::vector<uint8_t> dbl(double d)
{
    uint64_t bits;
    // Copies the bits instead of converting the number. Passing them on through le() gives the low
    // byte first on any host.
    std::memcpy(&bits, &d, 8);
    return le(bits, 8);
}

std::vector<WideCase> wideCases()
{
    // The first case has to stay code 0: the width of the codes is decided from the first group of
    // the file. Most of the others are the two ends of a code range, such as 60 and 79 or 290 and
    // 299, where a wrong limit would show. Binary chunks (310, 1004) hold a length byte and then
    // that many bytes, expected as upper-case hex; length 0 gives an empty text.
    std::vector<WideCase> cases = {
        {0, str("SECTION"), "SECTION"},
        {2, str("HEADER"), "HEADER"},
        {60, le(static_cast<uint16_t>(-2), 2), "-2"},
        {79, le(7, 2), "7"},
        {90, le(70000, 4), "70000"},
        {99, le(static_cast<uint32_t>(-3), 4), "-3"},
        {105, str("1F"), "1F"},
        {110, dbl(0.5), "0.5"},
        // Every digit of the double, not six decimals.
        {10, dbl(0.1 + 0.2), "0.30000000000000004"},
        {20, dbl(1.0 / 3.0), "0.3333333333333333"},
        {30, dbl(1e-9), "1e-09"},
        {149, dbl(-2.25), "-2.25"},
        {160, le(uint64_t{1} << 40, 8), "1099511627776"},
        {169, le(5, 8), "5"},
        {170, le(12, 2), "12"},
        {179, le(13, 2), "13"},
        {210, dbl(1.0), "1"},
        {239, dbl(3.0), "3"},
        {270, le(14, 2), "14"},
        {289, le(15, 2), "15"},
        {290, {1}, "1"},
        {299, {0}, "0"},
        {300, str("t300"), "t300"},
        {309, str("t309"), "t309"},
        {310, {2, 0xAB, 0x01}, "AB01"},
        {319, {0}, ""},
        {320, str("h320"), "h320"},
        {369, str("h369"), "h369"},
        {370, le(static_cast<uint16_t>(-1), 2), "-1"},
        {389, le(3, 2), "3"},
        {390, str("p390"), "p390"},
        {399, str("p399"), "p399"},
        {400, le(4, 2), "4"},
        {409, le(9, 2), "9"},
        {410, str("Layout1"), "Layout1"},
        {419, str("t419"), "t419"},
        {420, le(0x00FF8000, 4), "16744448"},
        {429, le(1, 4), "1"},
        {430, str("c430"), "c430"},
        {439, str("c439"), "c439"},
        {440, le(0x02000080, 4), "33554560"},
        {459, le(2, 4), "2"},
        {460, dbl(4.5), "4.5"},
        {469, dbl(5.5), "5.5"},
        {470, str("t470"), "t470"},
        {481, str("t481"), "t481"},
        {999, str("comment"), "comment"},
        {1000, str("x"), "x"},
        {1003, str("L"), "L"},
        {1004, {3, 1, 2, 255}, "0102FF"},
        {1005, str("2A"), "2A"},
        {1009, str("t1009"), "t1009"},
        {1010, dbl(6.0), "6"},
        {1059, dbl(7.0), "7"},
        {1060, le(8, 2), "8"},
        {1070, le(static_cast<uint16_t>(-9), 2), "-9"},
        {1071, le(static_cast<uint32_t>(-100000), 4), "-100000"},
    };
    // The ends of the range of doubles from 10 to 59, followed by string codes outside the ranges
    // above.
    cases.push_back({10, dbl(1.5), "1.5"});
    cases.push_back({59, dbl(2.5), "2.5"});
    cases.push_back({5, str("ABC"), "ABC"});
    cases.push_back({100, str("AcDbEntity"), "AcDbEntity"});
    cases.push_back({102, str("{ACAD_XDICTIONARY"), "{ACAD_XDICTIONARY"});
    return cases;
}

std::vector<uint8_t> sentinel()
{
    const char s[] = "AutoCAD Binary DXF\r\n\x1a";
    // The visible characters with CR, LF and 1A make 21 bytes; the 22nd is the literal's own
    // terminating zero, which is part of the sentinel.
    return std::vector<uint8_t>(s, s + 22);
}

// Writes all the cases into one file and reads them back in order. Since nothing separates the
// groups, a value read with the wrong length would shift all that follow, and the next code would
// already differ.
TEST(ModernBinary, EveryCodeRangeHasItsValueForm)
{
    quarntest::InTempDir dir;
    std::vector<uint8_t> file = sentinel();
    const std::vector<WideCase> cases = wideCases();
    for (const WideCase& c : cases) {
        const std::vector<uint8_t> code = le(static_cast<uint16_t>(c.code), 2);
        file.insert(file.end(), code.begin(), code.end());
        file.insert(file.end(), c.bytes.begin(), c.bytes.end());
    }
    ASSERT_TRUE(dwgcheck::writeFileBytes("wide.dxf", file));
    dxfType = setDXFFileType("wide.dxf");
    ASSERT_EQ(dxfType, dxfBinary);
    EXPECT_EQ(binaryCodeWidth, 2);
    FILE* f = std::fopen("wide.dxf", "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(skipBinarySentinel(f));
    char code[groupTextSize], value[groupTextSize];
    for (const WideCase& c : cases) {
        // An ASSERT, because after one failed read the position in the file is unknown and the
        // later comparisons would mean nothing.
        ASSERT_EQ(readRawGroup(f, code, value), resultSuccess) << c.code;
        EXPECT_EQ(std::string(code), std::to_string(c.code));
        EXPECT_EQ(std::string(value), c.text) << "code " << c.code;
    }
    // The file ends right after the last value, so a further read must fail. Success here would
    // mean that some bytes were left over.
    EXPECT_EQ(readRawGroup(f, code, value), resultReadError);
    std::fclose(f);
}

TEST(ModernFilter, CodeTextsOfQueuedGroupsAreTheirDecimals)
{
    // Both sides of each change in the number of digits, 9 and 10 up to 9999 and 10000, and the
    // two ends of a 16-bit integer.
    for (int code : {0, 1, 9, 10, 62, 99, 100, 255, 256, 330, 999, 1000, 1071, 9999, 10000, 32767, -1, -2, -32768}) {
        char text[groupTextSize];
        // Filled with a character that is no digit, so that a missing end of string or a stray
        // write shows in the comparison.
        std::memset(text, '#', sizeof text);
        putModernCode(text, static_cast<int16_t>(code));
        EXPECT_STREQ(text, std::to_string(code).c_str());
        EXPECT_EQ(groupCode(text), code);
    }
}

TEST(ModernBinary, CodesWithoutValueFormAreRefused)
{
    quarntest::InTempDir dir;
    // Codes just beside the accepted ranges: 80 follows 79, 159 precedes 160, 1072 follows 1071.
    // 65535 is FF FF in the file and must be reported as 65535, not as -1.
    for (int bad : {80, 89, 103, 150, 159, 240, 269, 482, 998, 1072, 1080, 65535}) {
        std::vector<uint8_t> file = sentinel();
        const std::vector<uint8_t> code = le(static_cast<uint16_t>(bad), 2);
        // A proper SECTION group comes first, so that the two-byte width is recognised and the bad
        // code is read as the second group.
        file.insert(file.end(), {0, 0});
        const std::vector<uint8_t> s = str("SECTION");
        file.insert(file.end(), s.begin(), s.end());
        file.insert(file.end(), code.begin(), code.end());
        // Eight bytes are as many as the longest number takes, so the refusal cannot be mistaken
        // for the end of the file.
        file.insert(file.end(), {1, 2, 3, 4, 5, 6, 7, 8});
        ASSERT_TRUE(dwgcheck::writeFileBytes("bad.dxf", file));
        dxfType = setDXFFileType("bad.dxf");
        FILE* f = std::fopen("bad.dxf", "rb");
        ASSERT_NE(f, nullptr);
        skipBinarySentinel(f);
        char c[groupTextSize], v[groupTextSize];
        quarntest::StdoutCapture out;
        // The capture already runs during this read, and the exact comparison below therefore also
        // shows that a good group prints nothing.
        EXPECT_EQ(readRawGroup(f, c, v), resultSuccess);
        EXPECT_EQ(readRawGroup(f, c, v), resultUnknownCode) << bad;
        EXPECT_EQ(out.text(), "\nFATAL ERROR : Unknown group code " + std::to_string(bad) + " in readGroup()\n");
        std::fclose(f);
    }
}

// The byte after the first zero decides: 00 53 is a one-byte code 0 followed by the "S" of
// SECTION, while 00 00 is a two-byte code 0.
TEST(ModernBinary, CodeWidthIsDecidedFromTheFirstGroup)
{
    quarntest::InTempDir dir;
    std::vector<uint8_t> narrow = sentinel();
    narrow.push_back(0);
    const std::vector<uint8_t> s = str("SECTION");
    narrow.insert(narrow.end(), s.begin(), s.end());
    std::vector<uint8_t> wide = sentinel();
    wide.insert(wide.end(), {0, 0});
    wide.insert(wide.end(), s.begin(), s.end());
    ASSERT_TRUE(dwgcheck::writeFileBytes("narrow.dxf", narrow));
    ASSERT_TRUE(dwgcheck::writeFileBytes("wide.dxf", wide));
    // The wide file goes first, leaving binaryCodeWidth at 2. The narrow one must set it back to
    // 1, so a value left over from the previous file would be noticed.
    EXPECT_EQ(setDXFFileType("wide.dxf"), dxfBinary);
    EXPECT_EQ(binaryCodeWidth, 2);
    EXPECT_EQ(setDXFFileType("narrow.dxf"), dxfBinary);
    EXPECT_EQ(binaryCodeWidth, 1);
}

// ---- what the filter hands on ---------------------------------------------

class Filtered : public ::testing::TestWithParam<std::string> {};

TEST_P(Filtered, OnlyReleaseTwelveGroupsReachTheTranslators)
{
    const std::vector<Group> gs = filtered(kFixtures + "/" + GetParam());
    // filtered() gives an empty list when it cannot read the file, and the loops below would then
    // pass without testing anything.
    ASSERT_GT(gs.size(), 100u);
    for (const Group& g : gs) {
        // Release 12 has codes below 240 and extended data from 1000 on.
        EXPECT_TRUE(g.code < 240 || (g.code >= 1000 && g.code <= 1071)) << g.code << " " << g.value;
        // Subclass markers and the braces of control groups lie below 240 and would pass the check
        // before, so they need one of their own.
        EXPECT_FALSE(g.code >= 100 && g.code <= 102) << g.value;
        if (g.code == 0) {
            // Sections, table entries and entities that release 12 does not know. Those among them
            // that are entities may appear redrawn, but no longer under their own name.
            for (const char* gone : {"CLASS", "DICTIONARY", "LAYOUT", "BLOCK_RECORD", "LWPOLYLINE", "MTEXT",
                                     "SPLINE", "ELLIPSE", "XRECORD"})
                EXPECT_NE(g.value, gone);
        }
        EXPECT_NE(g.value, "table entry data");   // extended data of a layer
    }
}

TEST_P(Filtered, HeaderIsReleaseTwelveWithHandles)
{
    const std::vector<Group> gs = filtered(kFixtures + "/" + GetParam());
    std::vector<std::string> names;
    for (const Group& g : gs) {
        // The header is expected as the first section, so the first ENDSEC ends it. Going on would
        // mix in groups 9 that are not variable names.
        if (g.code == 0 && g.value == "ENDSEC") break;
        if (g.code == 9) names.push_back(g.value);
    }
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "$ACADVER");
    EXPECT_EQ(names[1], "$HANDLING");
    auto at = std::find_if(gs.begin(), gs.end(), [](const Group& g) { return g.value == "$ACADVER"; });
    ASSERT_NE(at, gs.end());
    EXPECT_EQ((at + 1)->value, "AC1009");
    // Counted from $ACADVER: +1 is its value, +2 the group 9 with $HANDLING, and +3 the value of
    // $HANDLING. Both variables are therefore tested for order as well as content.
    EXPECT_EQ((at + 3)->code, 70);
    EXPECT_EQ((at + 3)->value, "1");
    // Exactly one, so the variable is not written a second time when the drawing brings its own.
    EXPECT_EQ(std::count(names.begin(), names.end(), "$HANDLING"), 1);
    for (const char* dropped : {"$LWDISPLAY", "$PSTYLEMODE", "$INSUNITS", "$ACADMAINTVER", "$MEASUREMENT"})
        EXPECT_EQ(std::count(names.begin(), names.end(), dropped), 0) << dropped;
    for (const char* kept : {"$CLAYER", "$EXTMIN", "$LTSCALE", "$HANDSEED", "$DIMSTYLE", "$TEXTSTYLE"})
        EXPECT_EQ(std::count(names.begin(), names.end(), kept), 1) << kept;
}

// Names of later releases can be longer and hold characters that release 12 does not take. What is
// tested is that a changed name is the same in its table and wherever it is referred to, and that
// two names do not become one.
TEST_P(Filtered, NamesHaveOneFormForEveryReference)
{
    const std::vector<Group> gs = filtered(kFixtures + "/" + GetParam());
    const auto layers = entitiesOf(gs, "LAYER");
    std::set<std::string> layerNames;
    for (const auto& l : layers) layerNames.insert(need(l, 2));
    EXPECT_TRUE(layerNames.count("0"));
    EXPECT_TRUE(layerNames.count("WALLS"));
    EXPECT_TRUE(layerNames.count("MY_LAYER"));
    // The hidden layer loses its "*" and keeps its flags.
    EXPECT_TRUE(layerNames.count("HIDDENX"));
    EXPECT_EQ(need(findBy(layers, 2, "HIDDENX"), 62), "2");
    // Release 12 allows 31 characters, from letters, digits, "$", "-" and "_".
    for (const std::string& n : layerNames) {
        EXPECT_LE(n.size(), 31u) << n;
        EXPECT_EQ(n.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789$-_"), std::string::npos) << n;
    }
    // The set drops duplicates and the list does not, so equal sizes mean that all the forms
    // differ.
    EXPECT_EQ(layerNames.size(), layers.size()) << "two layers share a form";
    // Linetypes: special names as release 12 spells them, no element groups.
    const auto ltypes = entitiesOf(gs, "LTYPE");
    std::set<std::string> ltypeNames;
    for (const auto& l : ltypes) {
        ltypeNames.insert(need(l, 2));
        EXPECT_EQ(valueOf(l, 74), nullptr);
        EXPECT_EQ(valueOf(l, 9), nullptr);
    }
    EXPECT_TRUE(ltypeNames.count("CONTINUOUS"));
    EXPECT_TRUE(ltypeNames.count("DASHED_LINE"));
    EXPECT_TRUE(ltypeNames.count("GASLINE"));
    // The layers refer to linetypes by name, so these references must have been changed in the
    // same way as the table entries above.
    EXPECT_EQ(need(findBy(layers, 2, "WALLS"), 6), "DASHED_LINE");
    EXPECT_EQ(need(findBy(layers, 2, "MY_LAYER"), 6), "GASLINE");
    EXPECT_EQ(need(findBy(ltypes, 2, "GASLINE"), 73), "3");

    // Every entity names layers of the table, in their forms.
    const char* types[] = {"LINE", "POINT", "CIRCLE", "ARC", "SOLID", "TEXT", "INSERT", "POLYLINE", "DIMENSION"};
    // An entity without a group 8 is passed over; where there is one, its layer has to be an entry
    // of the table.
    for (const char* t : types)
        for (const auto& e : entitiesOf(gs, t))
            if (const std::string* l = valueOf(e, 8)) {
                EXPECT_TRUE(layerNames.count(*l)) << t << " on " << *l;
            }
    // The entities on the two colliding names keep apart, and the long name
    // is one form wherever it is used.
    const auto point = byReal(entitiesOf(gs, "POINT"), 30, 3.0);
    // The entities are found by their geometry, here a radius of 2, because their layer names are
    // the very thing under test.
    const auto circle = byReal(entitiesOf(gs, "CIRCLE"), 40, 2.0);
    const auto arc = entitiesOf(gs, "ARC");
    ASSERT_FALSE(point.empty());
    ASSERT_FALSE(circle.empty());
    ASSERT_FALSE(arc.empty());
    EXPECT_NE(need(point, 8), need(circle, 8));
    EXPECT_LE(need(arc[0], 8).size(), 31u);
    EXPECT_EQ(need(circle, 6), "BYBLOCK");
    const auto line = entitiesOf(gs, "LINE");
    ASSERT_FALSE(line.empty());
    size_t dashed = 0;
    for (const auto& l : line) {
        // The comparison adds 0 or 1, so dashed counts the lines that carry the changed linetype
        // name; exactly one is expected.
        dashed += need(l, 6) == "DASHED_LINE";
        EXPECT_EQ(valueOf(l, 48), nullptr);   // linetype scale
        EXPECT_EQ(valueOf(l, 60), nullptr);   // visibility
    }
    EXPECT_EQ(dashed, 1u);

    // Styles: a TrueType font becomes txt.
    const auto styles = entitiesOf(gs, "STYLE");
    // The reference in a TEXT and the table entry are both tested for the name ARIAL_STYLE, while
    // the SHX font of the other style must stay as it is.
    EXPECT_EQ(need(findBy(styles, 2, "ARIAL_STYLE"), 3), "txt");
    EXPECT_EQ(need(findBy(styles, 2, "SIMPLE"), 3), "simplex.shx");
    EXPECT_EQ(need(entitiesOf(gs, "TEXT")[0], 7), "ARIAL_STYLE");
    const auto attdef = entitiesOf(gs, "ATTDEF");
    ASSERT_EQ(attdef.size(), 1u);
    EXPECT_EQ(need(attdef[0], 7), "SIMPLE");
    EXPECT_EQ(need(attdef[0], 3), "Room number?");
    EXPECT_EQ(valueOf(attdef[0], 280), nullptr);

    // Applications: the name in extended data is the table's form.
    std::set<std::string> apps;
    for (const auto& a : entitiesOf(gs, "APPID")) apps.insert(need(a, 2));
    EXPECT_TRUE(apps.count("MY_APP"));
    EXPECT_TRUE(apps.count("ACAD"));
}

// Follows the references between blocks and their users: the DIMENSION must name the anonymous
// block that is in the list, and the INSERTs must find theirs.
TEST_P(Filtered, BlocksAreTheModelPaperAndDrawnOnes)
{
    const std::vector<Group> gs = filtered(kFixtures + "/" + GetParam());
    std::vector<std::string> blocks;
    for (const auto& b : entitiesOf(gs, "BLOCK")) blocks.push_back(need(b, 2));
    // The dimension's arrow block _CLOSEDFILLED is the fifth.
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(std::count(blocks.begin(), blocks.end(), "_CLOSEDFILLED"), 1);
    EXPECT_EQ(std::count(blocks.begin(), blocks.end(), "$MODEL_SPACE"), 1);
    EXPECT_EQ(std::count(blocks.begin(), blocks.end(), "$PAPER_SPACE"), 1);
    EXPECT_EQ(std::count(blocks.begin(), blocks.end(), "DOOR_BLOCK"), 1);
    std::string anonymous;
    // Only the "*D" is fixed; the number behind it is left open, and the dimension is compared
    // with whatever name is found.
    for (const std::string& b : blocks)
        if (b.rfind("*D", 0) == 0) anonymous = b;
    ASSERT_FALSE(anonymous.empty());
    EXPECT_EQ(entitiesOf(gs, "ENDBLK").size(), 5u);
    // The further layout's circle is left out with its block.
    for (const auto& c : entitiesOf(gs, "CIRCLE")) EXPECT_NE(need(c, 40), "1.0") << "layout entity";

    const auto dims = entitiesOf(gs, "DIMENSION");
    ASSERT_EQ(dims.size(), 1u);
    EXPECT_EQ(need(dims[0], 2), anonymous);
    EXPECT_EQ(need(dims[0], 3), "MY_DIM");
    // Bit 32 of the dimension type must be cleared. Type 33, for instance, would have to arrive as
    // 1.
    EXPECT_EQ(std::atoi(need(dims[0], 70).c_str()) & 32, 0);
    for (int code : {42, 71, 73, 74, 75}) EXPECT_EQ(valueOf(dims[0], code), nullptr) << code;
    std::set<std::string> dimstyles;
    for (const auto& d : entitiesOf(gs, "DIMSTYLE")) dimstyles.insert(need(d, 2));
    EXPECT_TRUE(dimstyles.count("MY_DIM"));
    EXPECT_TRUE(dimstyles.count("STANDARD"));

    // The door, and the dimension block's two arrows.
    const auto inserts = entitiesOf(gs, "INSERT");
    ASSERT_EQ(inserts.size(), 3u);
    const auto door = findBy(inserts, 2, "DOOR_BLOCK");
    ASSERT_FALSE(door.empty());
    // Group 66 says that attributes follow the INSERT; without it a reader would not expect the
    // ATTRIB and SEQEND behind it.
    EXPECT_EQ(need(door, 66), "1");
    EXPECT_EQ(need(findBy(inserts, 2, "_CLOSEDFILLED"), 0), "INSERT");
    // Paper-space entities of ENTITIES stay in paper space.
    size_t paper = 0;
    // Counts the lines flagged as paper space. One is expected, so the flag is neither lost nor
    // spread to model space lines.
    for (const auto& l : entitiesOf(gs, "LINE")) paper += need(l, 67) == "1";
    EXPECT_EQ(paper, 1u);
}

// Release 12 keeps the view of a viewport in extended data under ACAD, as a fixed sequence without
// names. A value is known only by its place, so the test compares the order as strictly as the
// values.
TEST_P(Filtered, ViewportSettingsBecomeExtendedData)
{
    const std::vector<Group> gs = filtered(kFixtures + "/" + GetParam());
    const auto vps = entitiesOf(gs, "VIEWPORT");
    std::vector<Group> vp;
    for (const auto& v : vps)
        if (need(v, 40) != "<none>" && std::fabs(real(need(v, 40)) - 8.0) < 1e-9) vp = v;
    ASSERT_FALSE(vp.empty());
    EXPECT_EQ(need(vp, 67), "1");
    for (int code : {10, 20, 40, 41, 68, 69}) EXPECT_NE(valueOf(vp, code), nullptr) << code;
    // These settings must not remain as plain groups, since their values are expected in the
    // extended data below.
    for (int code : {12, 13, 16, 17, 42, 45, 51, 72, 90}) EXPECT_EQ(valueOf(vp, code), nullptr) << code;
    std::vector<Group> x;
    for (const Group& g : vp)
        if (g.code >= 1000) x.push_back(g);
    // Degrees in one radian. Angles are given in degrees in the DXF and expected in radians: 30 /
    // deg is about 0.5236.
    const double deg = 57.29577951308232;
    const std::vector<std::pair<int, std::string>> text = {{1001, "ACAD"}, {1000, "MVIEW"}, {1002, "{"}};
    ASSERT_GE(x.size(), 3u);
    for (size_t i = 0; i < text.size(); ++i) {
        EXPECT_EQ(x[i].code, text[i].first);
        EXPECT_EQ(x[i].value, text[i].second);
    }
    const std::vector<std::pair<int, double>> items = {
        {1070, 16},    {1010, 1},     {1020, 2},     {1030, 3},    {1010, 0},     {1020, -1},   {1030, 1},
        {1040, 30 / deg}, {1040, 12}, {1040, 3},     {1040, 2},    {1040, 35},    {1040, 1.25}, {1040, -2.5},
        {1070, 2},     {1070, 500},   {1070, 1},     {1070, 1},    {1070, 1},     {1070, 0},    {1070, 0},
        {1070, 0},     {1040, 15 / deg}, {1040, 0.125}, {1040, 0.375}, {1040, 0.5}, {1040, 0.25}, {1040, 2},
        {1040, 3},     {1070, 0}};
    // Three groups of head, 30 items and 5 groups of the frozen layer list make 38. An ASSERT,
    // because the indexes below run up to the last of them.
    ASSERT_EQ(x.size(), 3 + items.size() + 5) << "frozen layers and braces";
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(x[3 + i].code, items[i].first) << i;
        EXPECT_NEAR(real(x[3 + i].value), items[i].second, 1e-9) << i;
    }
    const size_t f = 3 + items.size();
    EXPECT_EQ(x[f].code, 1002);
    EXPECT_EQ(x[f].value, "{");
    EXPECT_EQ(x[f + 1].code, 1003);
    EXPECT_EQ(x[f + 1].value, "FROZEN_IN_VP");
    EXPECT_EQ(x[f + 2].code, 1003);
    // The expected name is taken from a point on the same layer and not written out, so the test
    // does not depend on which form the filter picks for it. It shows that frozen layers use the
    // same form as entities.
    EXPECT_EQ(x[f + 2].value, need(byReal(entitiesOf(gs, "POINT"), 30, 3.0), 8));   // the layer "a b"
    EXPECT_EQ(x[f + 3].value, "}");
    EXPECT_EQ(x[f + 4].value, "}");
}

// The switches release 12 keeps in a viewport's extended data (snap, grid,
// snap style, isopair) come from the bits of group 90; 0 when not set.
TEST(ModernViewport, SwitchesComeFromTheStatusBits)
{
    // A value of group 90 with the four switches it should give. The isopair takes two bits: 4096
    // gives 1, 8192 gives 2, and neither or both give 0. The last case sets several bits at once,
    // so that they are seen not to disturb each other.
    struct Case {
        int status;
        int snap, grid, style, isopair;
    } cases[] = {
        {0, 0, 0, 0, 0},         {256, 1, 0, 0, 0},        {512, 0, 1, 0, 0},
        {1024, 0, 0, 1, 0},      {4096, 0, 0, 0, 1},       {8192, 0, 0, 0, 2},
        {4096 | 8192, 0, 0, 0, 0}, {256 | 512 | 1024 | 8192 | 31, 1, 1, 1, 2},
    };
    // The process id keeps test processes running at the same time from overwriting each other's
    // file.
    const std::string path = (fs::temp_directory_path() / ("quarn-viewport-" + std::to_string(::getpid()) + ".dxf")).string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // The smallest drawing that serves here: a header with the version and one viewport in
        // paper space, without any tables. Only the value of group 90 changes between the cases.
        const std::string dxf = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n"
                                "0\nSECTION\n2\nENTITIES\n0\nVIEWPORT\n5\n1A\n8\n0\n67\n1\n10\n5\n20\n4\n30\n0\n"
                                "40\n8\n41\n6\n68\n1\n69\n2\n90\n" + std::to_string(c.status) +
                                "\n0\nENDSEC\n0\nEOF\n";
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(dxf.data(), 1, dxf.size(), f);
        std::fclose(f);
        const auto vps = entitiesOf(filtered(path), "VIEWPORT");
        ASSERT_EQ(vps.size(), 1u);
        std::vector<std::string> ints;   // the 1070 items in order
        for (const Group& g : vps[0])
            if (g.code == 1070) ints.push_back(g.value);
        // 16, view mode, circle zoom, fast zoom, UCS icon, snap, grid, snap style, isopair, hide plot
        ASSERT_EQ(ints.size(), 10u);
        // The low five bits are the view mode. In the last case the status is 10015, and 10015 &
        // 31 is 31.
        EXPECT_EQ(ints[1], std::to_string(c.status & 31));
        EXPECT_EQ(ints[5], std::to_string(c.snap));
        EXPECT_EQ(ints[6], std::to_string(c.grid));
        EXPECT_EQ(ints[7], std::to_string(c.style));
        EXPECT_EQ(ints[8], std::to_string(c.isopair));
        EXPECT_EQ(ints[9], "0");
    }
    std::remove(path.c_str());
}

TEST_P(Filtered, ExtendedDataKeepsItsItems)
{
    const std::vector<Group> gs = filtered(kFixtures + "/" + GetParam());
    // Gathers the extended data of all lines that have any. As the size is compared below, a
    // second line with extended data would fail the test too.
    std::vector<Group> x;
    for (const auto& l : entitiesOf(gs, "LINE"))
        if (valueOf(l, 1001)) {
            for (const Group& g : l)
                if (g.code >= 1000) x.push_back(g);
        }
    const std::vector<std::pair<int, std::string>> want = {
        {1001, "MY_APP"}, {1000, "x text"}, {1003, "MY_LAYER"}, {1040, "1.5"}, {1070, "3"},
        {1071, "70000"},  {1004, "01AB"},   {1010, "1"},        {1020, "2"},   {1030, "3"}};
    ASSERT_EQ(x.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(x[i].code, want[i].first) << i;
        // Codes 1010 to 1059 are real numbers, whose text can differ between ASCII and binary, so
        // they are compared by value. Names, integers and hex chunks have to match to the letter.
        if (x[i].code >= 1010 && x[i].code < 1060) {
            EXPECT_NEAR(real(x[i].value), real(want[i].second), 1e-9) << i;
        } else {
            EXPECT_EQ(x[i].value, want[i].second) << i;
        }
    }
}

// Eight versions in two flavours make 16 names. They are built from the list and not read from the
// disk, so a missing fixture makes tests fail instead of vanish.
std::vector<std::string> filteredFixtures()
{
    std::vector<std::string> out;
    for (const char* v : kModern)
        for (const char* f : {"ascii", "bin"}) out.push_back(std::string("drawing-") + f + "-" + lower(v) + ".dxf");
    return out;
}

// GoogleTest takes only letters, digits and underscores in a parameter name, and the names must
// differ. "drawing-ascii-ac1015.dxf" becomes "drawing_ascii_ac1015".
std::string paramName(const ::testing::TestParamInfo<std::string>& i)
{
    std::string s = fs::path(i.param).stem().string();
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return s;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Filtered, ::testing::ValuesIn(filteredFixtures()), paramName);

// ---- texts ----------------------------------------------------------------

TEST(ModernTexts, TextsReachTheDwgInItsCodePage)
{
    struct Case {
        std::string file;
        std::string text;   // the TEXT value as the translators get it
    };
    // The DXF writer escapes what the file's code page cannot hold; a UTF-8
    // file holds it as it is. Either way the DWG's code page gets the escape.
    const std::string western = "Gr\xFC\xDF" "e \\U+2211 \xE9";
    // In the text above the literal is split before the "e", since a hex escape would otherwise
    // take that letter as a further digit.
    const Case cases[] = {
        {"drawing-ascii-ac1015.dxf", western}, {"drawing-bin-ac1018.dxf", western},
        {"drawing-ascii-ac1021.dxf", western}, {"drawing-bin-ac1032.dxf", western},
        {"cyrillic-ascii-ac1018.dxf", "\xCF\xF0\xE8\xE2\xE5\xF2 \\U+2211"},
        {"cyrillic-bin-ac1018.dxf", "\xCF\xF0\xE8\xE2\xE5\xF2 \\U+2211"},
    };
    for (const Case& c : cases) {
        const std::vector<Group> gs = filtered(kFixtures + "/" + c.file);
        const auto texts = entitiesOf(gs, "TEXT");
        ASSERT_EQ(texts.size(), 1u) << c.file;
        EXPECT_EQ(need(texts[0], 1), c.text) << c.file;
        const auto attribs = entitiesOf(gs, "ATTRIB");
        ASSERT_EQ(attribs.size(), 1u) << c.file;
        // The Cyrillic drawings hold another attribute value, so this text is expected only of the
        // files named drawing-.
        if (c.file.rfind("drawing", 0) == 0) {
            EXPECT_EQ(need(attribs[0], 1), "R\xE4um 7") << c.file;
        }
        EXPECT_EQ(need(attribs[0], 2), "Room No") << c.file;
        // The text's layer is a name of the LAYER table.
        std::set<std::string> layers;
        // The layer name is compared with the table as the filter gives it, which shows that both
        // went through the same change of encoding and form.
        for (const auto& l : entitiesOf(gs, "LAYER")) layers.insert(need(l, 2));
        EXPECT_TRUE(layers.count(need(texts[0], 8))) << c.file << " " << need(texts[0], 8);
    }
}

// ---- whole conversions ----------------------------------------------------

class ModernFixture : public ::testing::TestWithParam<std::string> {};

TEST_P(ModernFixture, ConvertsIntoAWellFormedAC1009Dwg)
{
    const std::string path = kFixtures + "/" + GetParam();
    // countModern() reads ASCII only, so a binary fixture is measured against the numbers of its
    // sibling.
    const Counts counts = countModern(asciiSibling(path));
    // Guards the comparison itself: if the counter found nothing, an empty DWG would look right.
    EXPECT_GT(counts.entities, 20u);
    expectGoodConversion(path, counts, true);
}

class BinaryFixture : public ::testing::TestWithParam<std::string> {};

// Both files hold the same drawing, so differences can only come from reading the binary form.
// Type, layer, number of extended data items and table sizes are compared record by record, which
// would show a group that was lost or shifted.
TEST_P(BinaryFixture, GivesTheRecordsOfItsAsciiTwin)
{
    const std::string path = kFixtures + "/" + GetParam();
    const Converted b = convert(dwgcheck::readFileBytes(path));
    const Converted a = convert(dwgcheck::readFileBytes(asciiSibling(path)));
    // An ASSERT, as the loop indexes both lists by the size of the first.
    ASSERT_EQ(a.dwg.entities.size(), b.dwg.entities.size());
    for (size_t i = 0; i < a.dwg.entities.size(); ++i) {
        EXPECT_EQ(a.dwg.entities[i].type, b.dwg.entities[i].type) << i;
        EXPECT_EQ(a.dwg.entities[i].layer, b.dwg.entities[i].layer) << i;
        EXPECT_EQ(a.dwg.entities[i].xdata.size(), b.dwg.entities[i].xdata.size()) << i;
    }
    for (int t = 0; t < dwgcheck::NTABLES; ++t) EXPECT_EQ(a.dwg.tables[t].count, b.dwg.tables[t].count) << t;
}

TEST(ModernTables, LinetypeTableHoldsNoByBlockOrByLayerEntry)
{
    const Converted c = convert(dwgcheck::readFileBytes(kFixtures + "/drawing-ascii-ac1024.dxf"));
    // The table counts are worth comparing only when the checker could read the DWG.
    ASSERT_TRUE(c.dwg.ok()) << c.dwg.report();
    // CONTINUOUS, DASHED_LINE and GASLINE: the DXF's ByBlock and ByLayer
    // entries are no table entries of release 12.
    EXPECT_EQ(c.dwg.tables[dwgcheck::TLTYPE].count, 3);
    // Five blocks of the DXF and the anonymous blocks of its two MTEXTs.
    EXPECT_EQ(c.dwg.tables[dwgcheck::TBLOCK].count, 5 + 2);
}

// File names without their directory, because the tests put kFixtures in front again and
// paramName() turns them into test names. A fixture added to the directory is taken up without a
// change here.
std::vector<std::string> allFixtures()
{
    std::vector<std::string> out;
    for (const std::string& f : dxfFiles(kFixtures)) out.push_back(fs::path(f).filename().string());
    return out;
}

std::vector<std::string> binaryFixtures()
{
    std::vector<std::string> out;
    for (const std::string& f : allFixtures())
        if (f.find("-bin-") != std::string::npos) out.push_back(f);
    return out;
}

// Covers whatever lies in the directory, the Cyrillic drawings included, while the filter tests
// above run on the drawing- files alone.
INSTANTIATE_TEST_SUITE_P(Fixtures, ModernFixture, ::testing::ValuesIn(allFixtures()), paramName);
INSTANTIATE_TEST_SUITE_P(Fixtures, BinaryFixture, ::testing::ValuesIn(binaryFixtures()), paramName);

// The two suites above follow the contents of the directory and would simply shrink if a file were
// gone. This test names the files that must be there.
TEST(ModernFixtures, CoverEveryVersionInBothFlavours)
{
    const std::vector<std::string> files = allFixtures();
    for (const char* v : kModern)
        for (const char* f : {"ascii", "bin"}) {
            const std::string name = std::string("drawing-") + f + "-" + lower(v) + ".dxf";
            EXPECT_EQ(std::count(files.begin(), files.end(), name), 1) << name;
        }
}

// Runs over drawings that may not be present on a machine, and skips instead of failing when there
// are none. SCOPED_TRACE adds the file name to each failure, as all the files share this one test.
TEST(ModernCorpus, RealDrawingsConvertWithEveryReleaseTwelveEntity)
{
    const std::string dir = std::string(QUARN_CORPUS) + "/modern";
    const std::vector<std::string> files = dxfFiles(dir);
    if (files.empty()) GTEST_SKIP() << "no modern corpus at " << dir;
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        const std::vector<uint8_t> bytes = dwgcheck::readFileBytes(f);
        // The size is tested before memcmp, so a very short file is not read past its end. The 18
        // bytes are the text of the sentinel without its line end.
        const bool binary = bytes.size() > 18 && std::memcmp(bytes.data(), "AutoCAD Binary DXF", 18) == 0;
        if (binary) {
            // No independent count of binary drawings here: only the check.
            const Converted c = convert(bytes);
            EXPECT_EQ(dwgcheck::failureLines(c.output), "");
            EXPECT_TRUE(c.dwg.ok()) << c.dwg.report();
            continue;
        }
        // An ASCII drawing is its own source for the count, and its warnings must match that count
        // exactly, just as for the fixtures.
        expectGoodConversion(f, countModern(f), true);
    }
}

}  // namespace
