// Whole conversions: the program is run on real drawings and on drawings made
// by an independent DXF writer, in both DXF flavours and for every DWG
// version, and each DWG is taken apart from its bytes and checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dwg_check.h"

namespace fs = std::filesystem;

namespace {

// The position in this list is the version index used throughout, also by the checker: 0 is AC1002
// and 4 is AC1009.
const char* const kVersions[] = {"AC1002", "AC1003", "AC1004", "AC1006", "AC1009"};

// Gives -1 for an unknown name. The comparison keeps case, so names taken from files are put into
// capitals first.
int versionIndex(const std::string& text)
{
    for (int i = 0; i < 5; ++i)
        if (text == kVersions[i]) return i;
    return -1;
}

// An empty source marks the placeholder case, which skips itself.
struct Case {
    std::string name;     // test name
    std::string source;   // the DXF
    std::string version;  // the $ACADVER to give the copy; empty: as it is
    int expected;         // version index of the DWG
};

// GoogleTest finds this function through the namespace of Case, so the two must stay together;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> dxfFiles(const std::string& dir)
{
    std::vector<std::string> out;
    std::error_code ec;
    // With an error code a missing directory does not throw but gives an empty list, which is how
    // an absent corpus is noticed.
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (e.is_regular_file() && ext == ".dxf") out.push_back(e.path().string());
    }
    // Directories are listed in no fixed order; sorting keeps the order of the tests the same
    // everywhere.
    std::sort(out.begin(), out.end());
    return out;
}

// GoogleTest allows only letters, digits and underscores in such names, so drawing-bin-ac1004
// becomes drawing_bin_ac1004. Names must also be unique: two files that differ only in the
// replaced characters would clash.
std::string testName(std::string s)
{
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return s;
}

// ---- an independent look at the DXF: entities per section ----------------

const std::set<std::string> kTranslated = {"LINE",   "POINT",    "CIRCLE", "SHAPE",  "TEXT",   "ARC",
                                           "TRACE",  "SOLID",    "INSERT", "ATTDEF", "ATTRIB", "SEQEND",
                                           "POLYLINE", "VERTEX", "3DFACE", "DIMENSION", "VIEWPORT", "3DLINE"};
// Types that AC1002 files have no record for: left out of AC1002 DWGs.
const std::set<std::string> kNoAC1002Record = {"3DLINE", "3DFACE", "DIMENSION"};

// readable is set only when the walk reaches an EOF group; until then the counts may cover just
// part of the drawing.
struct DxfCounts {
    bool readable = false;
    bool binary = false;
    size_t entities = 0;   // translated entities of the ENTITIES section
    size_t blockdefs = 0;  // translated entities, BLOCK and ENDBLK of the BLOCKS section
    size_t blocks = 0;     // BLOCK entities
    size_t xdataentities = 0;  // entities of the ENTITIES section with extended data
    std::set<std::string> leftout;  // types met that the DWG version has no record for
};

// Walks the groups of a DXF of either flavour; calls f(code, value) for each
// 0 and 2 group and tells whether a group is the first of extended data.
class DxfWalk {
public:
    explicit DxfWalk(const std::vector<uint8_t>& b) : b_(b)
    {
        static const char sentinel[] = "AutoCAD Binary DXF";
        // The name of the flavour takes 18 bytes, and the groups begin at byte 22, behind the rest
        // of the sentinel. Anything else is walked as ASCII from its first byte.
        binary_ = b.size() >= 22 && std::memcmp(b.data(), sentinel, 18) == 0;
        pos_ = binary_ ? 22 : 0;
    }
    bool binary() const { return binary_; }

    // Next group; false at the end or on a malformed file.
    bool next(int& code, std::string& value)
    {
        return binary_ ? nextBinary(code, value) : nextAscii(code, value);
    }

private:
    // Held by reference, so the bytes must outlive the walk.
    const std::vector<uint8_t>& b_;
    bool binary_ = false;
    size_t pos_ = 0;

    // The last line may lack its line feed. In that case pos_ ends up one past the size, which is
    // why the end is tested with >= and not with ==.
    bool line(std::string& s)
    {
        if (pos_ >= b_.size()) return false;
        size_t e = pos_;
        while (e < b_.size() && b_[e] != '\n') ++e;
        s.assign(b_.begin() + pos_, b_.begin() + e);
        if (!s.empty() && s.back() == '\r') s.pop_back();
        pos_ = e + 1;
        return true;
    }
    // A code line without a value line ends the walk. atoi skips leading blanks and gives 0 for a
    // line without a number.
    bool nextAscii(int& code, std::string& value)
    {
        std::string c;
        if (!line(c) || !line(value)) return false;
        code = std::atoi(c.c_str());
        return true;
    }
    // Steps over a value without decoding it, because the counts need only codes and texts. On
    // false the position does not move.
    bool take(size_t n)
    {
        if (pos_ + n > b_.size()) return false;
        pos_ += n;
        return true;
    }
    bool cstring(std::string& value)
    {
        size_t e = pos_;
        while (e < b_.size() && b_[e] != 0) ++e;
        if (e >= b_.size()) return false;
        value.assign(b_.begin() + pos_, b_.begin() + e);
        pos_ = e + 1;
        return true;
    }
    bool nextBinary(int& code, std::string& value)
    {
        // take leaves the value alone, so without this a number group would still show the text of
        // the group before.
        value.clear();
        if (pos_ >= b_.size()) return false;
        code = b_[pos_++];
        if (code == 255) {
            if (pos_ + 2 > b_.size()) return false;
            // Low byte first: E8 03 is 1000.
            code = b_[pos_] | (b_[pos_ + 1] << 8);
            pos_ += 2;
            // Must come before the range 1000 to 1009, which contains 1004: a chunk is a length
            // byte and its data, and may hold zero bytes that would end a text early.
            if (code == 1004) {
                if (pos_ >= b_.size()) return false;
                return take(1 + b_[pos_]);
            }
            if (code >= 1000 && code <= 1009) return cstring(value);
            if (code >= 1010 && code <= 1059) return take(8);
            if (code >= 1060 && code <= 1079) return take(2);
            return false;
        }
        if (code <= 9 || code == 105) return cstring(value);  // 105: DIMSTYLE handle
        if ((code >= 10 && code <= 59) || (code >= 140 && code <= 149) || (code >= 210 && code <= 239))
            return take(8);
        if ((code >= 60 && code <= 79) || (code >= 170 && code <= 179)) return take(2);
        // The length of an unknown group is not known either, so the walk cannot go on. It ends
        // before EOF, and the drawing counts as unreadable.
        return false;
    }
};

// Counts what a DWG of version `version` holds: in AC1002 the types without
// a record there are not counted.
DxfCounts countDxf(const std::vector<uint8_t>& bytes, int version = 4)
{
    DxfCounts n;
    DxfWalk w(bytes);
    n.binary = w.binary();
    int code;
    std::string value, section, entity;
    // sectionname is true from a SECTION group to the next group 2. Without it the group 2 of a
    // BLOCK or an INSERT would be taken for the name of a section.
    bool sectionname = false, hasx = false;
    // Extended data comes behind the entity's own 0 group, so whether it has any is known only at
    // the next 0 group.
    auto endEntity = [&] {
        if (section == "ENTITIES" && hasx && kTranslated.count(entity)) ++n.xdataentities;
        hasx = false;
    };
    while (w.next(code, value)) {
        if (code == 0) {
            // Must run before entity is replaced and before ENDSEC clears the section, or the last
            // entity of the section would be judged under the wrong name or place.
            endEntity();
            entity = value;
            std::transform(entity.begin(), entity.end(), entity.begin(), [](unsigned char c) { return std::toupper(c); });
            if (entity == "SECTION") sectionname = true;
            if (entity == "ENDSEC") section.clear();
            if (entity == "EOF") {
                n.readable = true;
                break;
            }
            // The new name is in none of the sets, so neither the entity nor its extended data is
            // counted below. leftout is a set and keeps each type once, as the program warns once
            // per type.
            if (version == 0 && (section == "ENTITIES" || section == "BLOCKS") && kNoAC1002Record.count(entity)) {
                n.leftout.insert(entity);
                entity = "(left out)";
            }
            if (section == "ENTITIES" && kTranslated.count(entity)) ++n.entities;
            if (section == "BLOCKS" && (kTranslated.count(entity) || entity == "BLOCK" || entity == "ENDBLK"))
                ++n.blockdefs;
            if (section == "BLOCKS" && entity == "BLOCK") ++n.blocks;
        } else if (code == 2 && sectionname) {
            section = value;
            sectionname = false;
        } else if (code >= 1000) {
            hasx = true;
        }
    }
    return n;
}

// Works on its own copy and writes over the old version in place. All names have six characters,
// so nothing moves and both flavours stay valid. The result is empty if no version is found, or if
// fewer than six bytes are left for it.
std::vector<uint8_t> withVersion(std::vector<uint8_t> bytes, const std::string& version)
{
    static const std::string key = "$ACADVER";
    auto k = std::search(bytes.begin(), bytes.end(), key.begin(), key.end());
    if (k == bytes.end()) return {};
    static const std::string ac = "AC10";
    // The search starts at the key, so it passes over the group code between key and value,
    // whichever way the flavour writes it.
    auto v = std::search(k, bytes.end(), ac.begin(), ac.end());
    if (v == bytes.end() || bytes.end() - v < 6) return {};
    std::copy(version.begin(), version.end(), v);
    return bytes;
}

// ---- the conversions -------------------------------------------------------

std::vector<Case> fixtureCases()
{
    std::vector<Case> out;
    for (const std::string& f : dxfFiles(std::string(QUARN_FIXTURES) + "/e2e")) {
        std::string stem = fs::path(f).stem().string();  // drawing-<flavour>-<version>
        // The part behind the last hyphen: drawing-bin-ac1004 gives ac1004, then AC1004, then
        // index 2.
        std::string ver = stem.substr(stem.rfind('-') + 1);
        std::transform(ver.begin(), ver.end(), ver.begin(), [](unsigned char c) { return std::toupper(c); });
        // The empty version leaves the file as it is, so the DWG must have the version the file
        // name promises.
        out.push_back({testName(stem), f, "", versionIndex(ver)});
    }
    return out;
}

std::vector<Case> corpusCases()
{
    std::vector<Case> out;
    // Every drawing is tried with each of the five versions, whatever version it was saved in.
    for (const std::string& f : dxfFiles(QUARN_CORPUS))
        for (int v = 0; v < 5; ++v)
            out.push_back({testName(fs::path(f).stem().string() + "_" + kVersions[v]), f, kVersions[v], v});
    // The test then reports itself as skipped, so the missing corpus can be seen in the results.
    if (out.empty()) out.push_back({"none", "", "", -1});  // skipped: no corpus here
    return out;
}

class Conversion : public ::testing::TestWithParam<Case> {};

// Takes the expected counts from the DXF with DxfWalk, which shares no code with the program, then
// runs the program and compares its output and the parsed DWG with them. An ASSERT leaves this
// function only, so the caller should have nothing to do after it.
void convertAndCheck(const Case& c)
{
    std::vector<uint8_t> dxf = dwgcheck::readFileBytes(c.source);
    ASSERT_FALSE(dxf.empty()) << c.source;
    if (!c.version.empty()) {
        dxf = withVersion(dxf, c.version);
        ASSERT_FALSE(dxf.empty()) << "no $ACADVER in " << c.source;
    }
    // Counted from the altered bytes and for the version the DWG will have, since AC1002 leaves
    // types out.
    const DxfCounts counts = countDxf(dxf, c.expected);
    ASSERT_TRUE(counts.readable) << c.source;

    // The file names below are relative and refer to this directory, so dir must live until the
    // DWG has been read.
    dwgcheck::ScratchDir dir;
    ASSERT_FALSE(dir.path().empty());
    ASSERT_TRUE(dwgcheck::writeFileBytes("drawing.dxf", dxf));
    const std::string out = dwgcheck::runQuarn("drawing.dxf");

    EXPECT_NE(out.find(std::string("Processing drawing.dxf Type: ") + (counts.binary ? "BINARY\n" : "ASCII\n")),
              std::string::npos)
        << out;
    EXPECT_EQ(dwgcheck::failureLines(out), "");
    EXPECT_NE(out.find("Complete."), std::string::npos);

    // The extension of the result is in capitals, which matters on file systems that tell case
    // apart.
    dwgcheck::Dwg d = dwgcheck::checkDwgFile("drawing.DWG");
    EXPECT_TRUE(d.ok()) << d.report();
    EXPECT_EQ(d.version, c.expected);

    // Every translated entity of the drawing became one record.
    EXPECT_EQ(d.entities.size(), counts.entities);
    EXPECT_EQ(d.blockdefs.size(), counts.blockdefs);
    // Each comparison adds 0 or 1. Type 12 is the BLOCK record, and bit 0x02 of extra marks a
    // record with extended data.
    size_t blockrecords = 0, xdatarecords = 0;
    for (const auto& r : d.blockdefs) blockrecords += r.type == 12;
    for (const auto& r : d.entities) xdatarecords += (r.extra & 0x02) != 0;
    EXPECT_EQ(blockrecords, counts.blocks);
    // Extended data reaches AC1009 records only.
    if (c.expected == 4) {
        EXPECT_EQ(xdatarecords, counts.xdataentities);
    } else {
        EXPECT_EQ(xdatarecords, 0u);
    }
    // No warning that data was left out, but for the entity types that
    // AC1002 has no record for: one warning per type met.
    EXPECT_EQ(out.find("Extended data too long"), std::string::npos);
    for (const std::string& type : kNoAC1002Record) {
        const std::string warning = "\n    QUARN Warning : Entity " + type + " has no AC1002 record, left out\n\n";
        size_t n = 0;
        for (size_t at = out.find(warning); at != std::string::npos; at = out.find(warning, at + 1)) ++n;
        // count gives 0 or 1. For the later versions leftout is empty, so the same line then asks
        // that no warning was printed.
        EXPECT_EQ(n, counts.leftout.count(type)) << type;
    }
    // Catches the warning for a type outside kNoAC1002Record too, since the text is searched
    // without a name.
    if (c.expected != 0) {
        EXPECT_EQ(out.find("has no AC1002 record"), std::string::npos);
    }
}

TEST_P(Conversion, GivesAWellFormedDwg)
{
    const Case& c = GetParam();
    // True only for the placeholder that corpusCases adds when it finds no drawings.
    if (c.source.empty()) GTEST_SKIP() << "no corpus at " << QUARN_CORPUS;
    convertAndCheck(c);
}

std::string caseName(const ::testing::TestParamInfo<Case>& i) { return i.param.name; }

INSTANTIATE_TEST_SUITE_P(Fixtures, Conversion, ::testing::ValuesIn(fixtureCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Corpus, Conversion, ::testing::ValuesIn(corpusCases()), caseName);

TEST(Fixtures, CoverBothFlavoursAndEveryVersion)
{
    std::set<std::pair<bool, int>> seen;
    for (const Case& c : fixtureCases()) {
        DxfCounts n = countDxf(dwgcheck::readFileBytes(c.source));
        ASSERT_TRUE(n.readable) << c.source;
        // A fixture without entities, blocks or extended data would let the comparisons of
        // convertAndCheck pass on 0 == 0.
        EXPECT_GT(n.entities, 0u);
        EXPECT_GT(n.blocks, 0u);
        EXPECT_GT(n.xdataentities, 0u);
        seen.insert({n.binary, c.expected});
    }
    // Two flavours times five versions; the set counts a repeated pair once.
    EXPECT_EQ(seen.size(), 10u);
}

// Each fixture is first converted alone in a directory of its own and its DWG kept by case name;
// then all are converted by a single run, and each result must match byte for byte.
TEST(Batch, OneRunConvertsEveryFileAsSingleRunsDo)
{
    // The writer and the name indexes carry nothing from one file to the next.
    const std::vector<Case> cases = fixtureCases();
    ASSERT_FALSE(cases.empty());
    std::map<std::string, std::vector<uint8_t>> single;
    for (const Case& c : cases) {
        dwgcheck::ScratchDir dir;
        ASSERT_TRUE(dwgcheck::copyFile(c.source, "one.dxf"));
        dwgcheck::runQuarn("one.dxf");
        single[c.name] = dwgcheck::readFileBytes("one.DWG");
        ASSERT_FALSE(single[c.name].empty()) << c.name;
    }
    dwgcheck::ScratchDir dir;
    // The files keep their own names here, as they share one directory.
    for (const Case& c : cases) ASSERT_TRUE(dwgcheck::copyFile(c.source, fs::path(c.source).filename().string()));
    const std::string out = dwgcheck::runQuarn("*.dxf");
    EXPECT_EQ(dwgcheck::failureLines(out), "");
    for (const Case& c : cases) {
        std::string dwg = fs::path(c.source).stem().string() + ".DWG";
        // The single runs called every file one.dxf, so equality also asks that the DWG does not
        // depend on the name of its source.
        EXPECT_EQ(dwgcheck::readFileBytes(dwg), single[c.name]) << dwg;
    }
}

TEST(ExtendedData, BothFlavoursGiveTheSameItems)
{
    // The first LINE of the drawing carries one item of every kind; the binary
    // flavour delivers its chunk as a byte string, the ASCII one as hex digits.
    std::vector<uint8_t> items[2];
    for (int i = 0; i < 2; ++i) {
        const std::string name = i ? "drawing-bin-ac1009.dxf" : "drawing-ascii-ac1009.dxf";
        dwgcheck::ScratchDir dir;
        ASSERT_TRUE(dwgcheck::copyFile(std::string(QUARN_FIXTURES) + "/e2e/" + name, "x.dxf"));
        dwgcheck::runQuarn("x.dxf");
        dwgcheck::Dwg d = dwgcheck::checkDwgFile("x.DWG");
        ASSERT_TRUE(d.ok()) << d.report();
        const dwgcheck::Record* line = nullptr;
        // The first LINE record (type 1) that has extended data.
        for (const auto& r : d.entities)
            if (r.type == 1 && !r.xdata.empty()) {
                line = &r;
                break;
            }
        ASSERT_TRUE(line) << name;
        std::vector<int> types;
        for (const auto& x : line->xdata) types.push_back(x.type);
        // An item's type is its group code less 1000: 71 stands for 1071, 3 for a layer name, 4
        // for a chunk. The indexes used below follow this order.
        EXPECT_EQ(types, (std::vector<int>{1, 0, 2, 40, 70, 71, 10, 11, 3, 4, 5, 2})) << name;
        EXPECT_EQ(line->xdata[4].number, 12);
        EXPECT_EQ(line->xdata[5].number, 100000) << name;  // group 1071, 32 bits in both flavours
        EXPECT_EQ(line->xdata[8].number, 2);  // layer DOORS
        // The address is that of the length byte, so the four bytes compared are the length 3 and
        // the data.
        const int32_t chunk = line->xdata[9].valueaddr;
        EXPECT_EQ(std::vector<uint8_t>(d.bytes.begin() + chunk, d.bytes.begin() + chunk + 4),
                  (std::vector<uint8_t>{3, 0x0A, 0x0B, 0xFF}))
            << name;
        // The type byte stands right before the value, so one byte back is the start of the first
        // item, and xdatasize bytes from there cover all items.
        const int32_t from = line->xdata[0].valueaddr - 1;
        items[i].assign(d.bytes.begin() + from, d.bytes.begin() + from + line->xdatasize);
    }
    EXPECT_EQ(items[0], items[1]);
}

TEST(Handles, AC1006BlockDefinitionsCarryNoHandles)
{
    // The drawing has $HANDLING 1: AC1006 entity records carry handles, the
    // records inside block definitions do not; AC1009 records carry them in both.
    for (const char* name : {"drawing-ascii-ac1006.dxf", "drawing-ascii-ac1009.dxf"}) {
        // Adds the file name to each failure inside the loop.
        SCOPED_TRACE(name);
        dwgcheck::ScratchDir dir;
        ASSERT_TRUE(dwgcheck::copyFile(std::string(QUARN_FIXTURES) + "/e2e/" + name, "h.dxf"));
        dwgcheck::runQuarn("h.dxf");
        dwgcheck::Dwg d = dwgcheck::checkDwgFile("h.DWG");
        ASSERT_TRUE(d.ok()) << d.report();
        ASSERT_FALSE(d.entities.empty());
        ASSERT_FALSE(d.blockdefs.empty());
        for (const auto& r : d.entities) EXPECT_TRUE(r.flags & 0x20) << r.addr;
        // Bit 0x20 of the flags marks a handle. The right side is true for the AC1009 file and
        // false for the AC1006 one.
        for (const auto& r : d.blockdefs) EXPECT_EQ((r.flags & 0x20) != 0, d.version == 4) << r.addr;
    }
}

// ---- the checker itself sees the faults it is meant to find ----------------

std::vector<uint8_t> convertFixture(const std::string& name)
{
    // The directory goes away on return, so the DWG is handed back as bytes and checked in memory.
    // The result is empty if the copy failed.
    dwgcheck::ScratchDir dir;
    if (!dwgcheck::copyFile(std::string(QUARN_FIXTURES) + "/e2e/" + name, "f.dxf")) return {};
    dwgcheck::runQuarn("f.dxf");
    return dwgcheck::readFileBytes("f.DWG");
}

// Low byte first, in place: 99 is written as 63 00. Both bytes must already exist, as b does not
// grow.
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Seals an AC1009 entity record again after a change.
void reseal(std::vector<uint8_t>& b, const dwgcheck::Record& r)
{
    // The last two bytes of a record hold the CRC of those before them. Without the new value the
    // checker would also report a CRC fault, and the test would not show that it accepts the seal
    // and still finds the wrong field. The length must be the one from the unchanged file.
    put16(b, r.addr + r.length - 2, dwgcheck::crc16arc(0xC0C1, &b[r.addr], r.length - 2));
}

// An empty text means that the checker found nothing.
std::string errorsOf(const std::vector<uint8_t>& b) { return dwgcheck::checkDwg(b).report(); }

// Each step starts from the good bytes again and makes one change, so a report belongs to that
// change alone. The addresses in d stay right because the changes do not move other bytes.
TEST(Checker, FindsFaultsInAnAC1009File)
{
    const std::vector<uint8_t> good = convertFixture("drawing-ascii-ac1009.dxf");
    ASSERT_FALSE(good.empty());
    const dwgcheck::Dwg d = dwgcheck::checkDwg(good);
    ASSERT_TRUE(d.ok()) << d.report();
    ASSERT_EQ(d.version, 4);

    const dwgcheck::Record* line = nullptr;
    const dwgcheck::Record* seqend = nullptr;
    const dwgcheck::Record* xdata = nullptr;
    for (const auto& r : d.entities) {
        if (!line && r.type == 1) line = &r;
        // A SEQEND with an owner address and extended data that begins with an application item
        // are needed below for their references to other records.
        if (!seqend && r.type == 17 && r.hasowner) seqend = &r;
        if (!xdata && !r.xdata.empty() && r.xdata[0].type == 1) xdata = &r;
    }
    ASSERT_TRUE(line && seqend && xdata);
    std::vector<uint8_t> b;

    b = good;
    // The word at 0x18 is made to say that the entities end two bytes later than they do.
    put32(b, 0x18, static_cast<uint32_t>(d.entitiesend + 2));
    EXPECT_NE(errorsOf(b), "");

    b = good;
    // One bit of the stored CRC itself, so the contents of the record remain correct. There is no
    // reseal, as that would undo the change.
    b[line->addr + line->length - 1] ^= 1;
    EXPECT_NE(errorsOf(b).find("CRC does not verify"), std::string::npos);

    b = good;
    // The length stands at offset 2 of the record. With 8 more, the step to the next record lands
    // inside it.
    put16(b, line->addr + 2, static_cast<uint16_t>(line->length + 8));
    EXPECT_NE(errorsOf(b).find("record"), std::string::npos);

    b = good;
    // The layer index stands at offset 4, and the drawing has no layer 99. Resealing keeps the CRC
    // right, so the index is the only fault.
    put16(b, line->addr + 4, 99);
    reseal(b, *line);
    EXPECT_NE(errorsOf(b).find("names layer 99"), std::string::npos) << errorsOf(b);

    b = good;
    // The SEQEND's own fields begin with the address of its owner; one byte further on, no record
    // starts.
    put32(b, seqend->typefields, static_cast<uint32_t>(seqend->owner + 1));
    reseal(b, *seqend);
    EXPECT_NE(errorsOf(b).find("owner address"), std::string::npos) << errorsOf(b);

    b = good;
    put16(b, xdata->xdata[0].valueaddr, 50);
    reseal(b, *xdata);
    EXPECT_NE(errorsOf(b).find("names application 50"), std::string::npos) << errorsOf(b);

    b = good;
    const dwgcheck::Table& blocks = d.tables[dwgcheck::TBLOCK];
    ASSERT_GE(blocks.count, 2);
    // size is the length of one record, so this is byte 35 of record 1, hence the demand for at
    // least two records.
    b[blocks.start + blocks.size + 35] ^= 0x10;
    EXPECT_NE(errorsOf(b).find("BLOCK record 1"), std::string::npos) << errorsOf(b);

    b = good;
    b[d.tables[dwgcheck::TLAYER].start + 5] ^= 1;
    EXPECT_NE(errorsOf(b).find("LAYER record 0 CRC"), std::string::npos) << errorsOf(b);

    b = good;
    b[200] ^= 1;
    EXPECT_NE(errorsOf(b).find("header block CRC"), std::string::npos);

    b = good;
    // Counted from the end of the file: byte 40 of the 138 bytes that stop 16 bytes before it.
    b[b.size() - 16 - 138 + 40] ^= 1;
    EXPECT_NE(errorsOf(b).find("section locator"), std::string::npos);

    b = good;
    b.pop_back();
    EXPECT_NE(errorsOf(b), "");
}

TEST(Checker, FindsRecordsThatAC1002FilesDoNotHave)
{
    const std::vector<uint8_t> good = convertFixture("drawing-ascii-ac1002.dxf");
    ASSERT_FALSE(good.empty());
    const dwgcheck::Dwg d = dwgcheck::checkDwg(good);
    ASSERT_TRUE(d.ok()) << d.report();
    ASSERT_EQ(d.version, 0);
    for (uint8_t type : {21, 22, 23}) {
        std::vector<uint8_t> b = good;
        // The type is the first byte of a record. Nothing is resealed, since only the AC1009
        // records are sealed in these tests.
        b[d.entities.at(0).addr] = type;
        EXPECT_NE(errorsOf(b).find("no such record in AC1002 files"), std::string::npos) << errorsOf(b);
    }
}

TEST(Checker, FindsFaultsInAnAC1004File)
{
    const std::vector<uint8_t> good = convertFixture("drawing-bin-ac1004.dxf");
    ASSERT_FALSE(good.empty());
    const dwgcheck::Dwg d = dwgcheck::checkDwg(good);
    ASSERT_TRUE(d.ok()) << d.report();
    ASSERT_EQ(d.version, 2);
    std::vector<uint8_t> b;

    b = good;
    const dwgcheck::Table& blocks = d.tables[dwgcheck::TBLOCK];
    // The definition address takes the bytes 33 to 36 of the record, lowest first, so this moves
    // it by one byte.
    b[blocks.start + 33] ^= 0x01;
    EXPECT_NE(errorsOf(b).find("BLOCK record 0 definition address"), std::string::npos) << errorsOf(b);

    // The definition address without bit 30.
    b = good;
    // Byte 36 is the top byte of the address, so its 0x40 is bit 30 of the whole. The ASSERT makes
    // sure that the next line really changes something.
    ASSERT_EQ(b[blocks.start + 36], 0x40);
    b[blocks.start + 36] = 0x00;
    EXPECT_NE(errorsOf(b).find("BLOCK record 0 definition address"), std::string::npos) << errorsOf(b);

    // A POLYLINE with vertices carries flag 0x80.
    b = good;
    // Only the first POLYLINE (type 19) is changed. If there were none, b would stay good and the
    // check behind the loop would fail.
    for (const dwgcheck::Record& p : d.entities) {
        if (p.type != 19) continue;
        ASSERT_EQ(b[p.addr + 1] & 0x80, 0x80);
        b[p.addr + 1] &= 0x7F;
        break;
    }
    EXPECT_NE(errorsOf(b).find("POLYLINE with vertices lacks flag 0x80"), std::string::npos) << errorsOf(b);

    // The mirrored-text word is 0 or 1.
    b = good;
    put16(b, 0x3ED, 2);
    EXPECT_NE(errorsOf(b).find("mirrored-text word at 0x3ED is 2"), std::string::npos) << errorsOf(b);

    b = good;
    const dwgcheck::Record& r = d.entities.at(0);
    put16(b, r.addr + 2, static_cast<uint16_t>(r.length + 1));
    EXPECT_NE(errorsOf(b).find("record"), std::string::npos);

    b = good;
    // The word at 0x20 is made to point one byte behind the size word of the block definitions.
    put32(b, 0x20, static_cast<uint32_t>(d.blocksizeword + 1));
    EXPECT_NE(errorsOf(b).find("size word"), std::string::npos);

    b = good;
    // A byte too many at the end must be noticed as well as the missing one in the AC1009 test.
    b.push_back(0);
    EXPECT_NE(errorsOf(b), "");
}

}  // namespace
