// Entity record encoding: the common part, the type fields of each entity
// type by DWG version, the AC1009 extra-flags byte and CRC, owner addresses,
// the end of the entity section and the VIEWPORT address list.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dwg_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// These values go into kvct.outputversion and also index the opts columns of the presence table,
// and some tests compare them with >= or loop from AC1002 to AC1009. They therefore have to stay
// consecutive, ascending and starting at 0.
constexpr int16_t AC1002 = 0, AC1003 = 1, AC1004 = 2, AC1006 = 3, AC1009 = 4;

// Bitwise CRC-16 (reflected polynomial 0xA001), independent of the writer's
// table-driven one.
uint16_t referencecrc(uint16_t crc, const uint8_t *p, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        // Because the polynomial is reflected, each byte enters at the low end of the register and
        // is shifted out to the right, one bit per round. There is no final inversion, so the CRC
        // of one block can be passed in as the start value for the next.
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

// Builds expected record bytes.
struct B {
    // Each method appends to b and returns the builder, so an expected record reads as one chain
    // in file order. head() has to come first, because done() writes into bytes 2 and 3.
    Bytes b;
    B &u8(unsigned v) { b.push_back(static_cast<uint8_t>(v)); return *this; }
    // Low byte first. Negative values come out in two's complement, so s(-2) appends FE FF.
    B &s(int v) { u8(v & 0xFF); u8((v >> 8) & 0xFF); return *this; }
    // The value is made unsigned before shifting, so a negative number does not drag its sign
    // through the shifts.
    B &l(int32_t v) { for (int i = 0; i < 4; ++i) u8((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF); return *this; }
    B &d(double x)
    {
        // The bytes are copied as the host stores them, so the expected records match a
        // little-endian file only on a little-endian host.
        uint8_t t[8];
        std::memcpy(t, &x, 8);
        for (uint8_t c : t) u8(c);
        return *this;
    }
    B &p2(double x, double y) { return d(x).d(y); }
    B &p3(double x, double y, double z) { return d(x).d(y).d(z); }
    // A length word and then the characters, with no terminating zero: t("ab") appends 02 00 61
    // 62.
    B &t(const std::string &str) { s(static_cast<int>(str.size())); for (char c : str) u8(static_cast<uint8_t>(c)); return *this; }
    // Head before AC1009 (8 bytes) with the length filled in by done().
    B &head(int type, int flags, int layer, int opts) { u8(type).u8(flags).s(0).s(layer).s(opts); return *this; }
    // Completes the length (and, for AC1009, appends the CRC).
    Bytes done(bool ac1009)
    {
        // The length counts the CRC that is not yet appended: 40 bytes so far give 42, stored as
        // 2A 00. It has to be in place before the CRC is computed, since the CRC covers the length
        // bytes as well. Call this once per builder, because a second call would append another
        // CRC.
        size_t n = b.size() + (ac1009 ? 2 : 0);
        b[2] = static_cast<uint8_t>(n & 0xFF);
        b[3] = static_cast<uint8_t>(n >> 8);
        if (ac1009) {
            uint16_t c = referencecrc(0xC0C1, b.data(), b.size());
            s(c);
        }
        return b;
    }
};

// Zeroes the global entity so that a test only sets the fields it is about. The linetype cannot
// stay 0, since 0 is a real table entry, and the by-layer value depends on the output version.
// Select the version before calling this, or let version() carry the value across.
void resetentity(uint8_t type)
{
    std::memset(&kvenhd, 0, sizeof kvenhd);
    std::memset(&kven, 0, sizeof kven);
    kvenhd.enttype = type;
    kvenhd.ltype = bylayerltype();
    kvenhd.extrusion[2] = 1.0;
}

// Copies the record out of the shared buffer, so the result stays valid after the next entity is
// encoded over it.
Bytes recordbytes() { return Bytes(recbuf, recbuf + recpos); }

// The writer keeps its state in globals: the entity in hand, the record buffer, the output file
// and the section counters. The fixture puts them in a known state before each test and offers two
// ways to run the writer, encode() for the bytes alone and emit() for a record that reaches the
// file.
class EntityWriter : public ::testing::Test {
protected:
    // These globals outlive a test, so anything left from an earlier one, such as a waiting owner
    // or a drop count, is cleared here. version() comes last because it asks outfile for its
    // position.
    void SetUp() override
    {
        outfile = std::tmpfile();
        ASSERT_NE(outfile, nullptr);
        outputfailed = false;
        recoverflow = false;
        std::memset(&kvhd, 0, sizeof kvhd);
        ownerpending = 0;
        owneraddr = 0;
        entitiesdropped = 0;
        entitydropped = false;
        version(AC1009);
    }
    void TearDown() override
    {
        if (outfile)
            std::fclose(outfile);
        outfile = nullptr;
    }
    // Starts an entity section at the current position (as startentitywrite,
    // without sentinels).
    // An entity in hand keeps meaning "by layer" across the change.
    void version(int16_t v)
    {
        // This has to be read before the version changes, because the by-layer number differs:
        // 32767 in AC1009 and 256 before it. Without the conversion, an entity encoded again after
        // a switch from AC1009 to AC1004 would carry 32767 as if it were a real linetype.
        const bool bylayer = kvenhd.ltype == bylayerltype();
        kvct.outputversion = v;
        if (bylayer)
            kvenhd.ltype = bylayerltype();
        // Every version change returns to the entity section, so a test that wants block
        // definitions sets inblockdefs after this call, not before.
        inblockdefs = 0;
        // Only the count is reset here, while vportentaddr keeps its old entries. The viewport
        // test relies on the writer starting the list afresh when the count is 0.
        vportentcount = 0;
        entitiesstart = entitiesend = static_cast<int32_t>(std::ftell(outfile));
    }
    // Encodes the entity in hand without writing it.
    Bytes encode()
    {
        // The two halves are separate because extended data goes between them. Encoding alone
        // already changes shared state: a POLYLINE or an INSERT with attributes can leave
        // ownerpending set even though nothing was written.
        writeentity1();
        writeentity2();
        return recordbytes();
    }
    // Encodes and writes the entity in hand; returns its file address.
    int32_t emit()
    {
        // The address is taken before the record goes out, so it is that of the first byte. It is
        // what SEQEND and the viewport list are compared with.
        int32_t at = static_cast<int32_t>(std::ftell(outfile));
        writeentity1();
        writeentity2();
        // Success is expected here, so a test of a record that must be dropped calls the three
        // writer functions itself.
        EXPECT_EQ(emitentity(), 1);
        return at;
    }
    Bytes filebytes(long from, size_t n)
    {
        long keep = std::ftell(outfile);
        // The stream is used for both writing and reading, which C allows only with a flush or a
        // seek between the two. The seek back at the end serves the same purpose and lets the next
        // emit() append where the last one stopped.
        std::fflush(outfile);
        std::fseek(outfile, from, SEEK_SET);
        Bytes out(n);
        size_t got = std::fread(out.data(), 1, n, outfile);
        // A read that reaches the end of the file returns fewer bytes. Tests use this by asking
        // for 64 bytes at the last record and getting exactly that record.
        out.resize(got);
        std::fseek(outfile, keep, SEEK_SET);
        return out;
    }
    void line(double x0, double y0, double z0, double x1, double y1, double z1)
    {
        // This resets the whole entity, so colour, linetype, handle and other header fields have
        // to be set after line(), never before.
        resetentity(KVEN_LINE);
        double s[3] = {x0, y0, z0}, e[3] = {x1, y1, z1};
        std::memcpy(kven.line.start, s, sizeof s);
        std::memcpy(kven.line.end, e, sizeof e);
    }
};

uint16_t word(const Bytes &b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// ---- the LINE of the record examples ----

TEST_F(EntityWriter, Ac1009LineWithoutLinetypeGroup)
{
    // Both z values are 0, so flag 0x04 is set and the points are stored as x and y only; no
    // elevation follows. The size is 8 for the head, 32 for four doubles and 2 for the CRC, 42 in
    // all.
    line(0, 0, 0, 1, 1, 0);
    Bytes r = encode();
    Bytes want = B().head(1, 0x04, 0, 0).p2(0, 0).p2(1, 1).done(true);
    ASSERT_EQ(r.size(), 42u);
    EXPECT_EQ(r, want);
    EXPECT_EQ(word(r, 2), 42);
    // The CRC covers every byte before it, from the start value 0xC0C1.
    EXPECT_EQ(word(r, 40), referencecrc(0xC0C1, r.data(), 40));
}

// With handling on, flag 0x20 and the length byte are written even for an empty handle, which
// makes the record 43 bytes instead of 42.
TEST_F(EntityWriter, Ac1009LineHandleByteWhenHandlingOn)
{
    kvhd.handling = 1;
    line(0, 0, 0, 1, 1, 0);
    Bytes r = encode();
    EXPECT_EQ(r, B().head(1, 0x24, 0, 0).u8(0).p2(0, 0).p2(1, 1).done(true));
    EXPECT_EQ(r.size(), 43u);

    line(0, 0, 0, 1, 1, 0);
    // Handle bytes are right-aligned in the array: a length of 2 takes elements 6 and 7, a length
    // of 1 only element 7.
    kvenhd.handlelen = 2;
    kvenhd.handle[6] = 0x01;
    kvenhd.handle[7] = 0xA3;
    EXPECT_EQ(encode(), B().head(1, 0x24, 0, 0).u8(2).u8(0x01).u8(0xA3).p2(0, 0).p2(1, 1).done(true));
}

TEST_F(EntityWriter, Ac1009LineWithLinetypeEntry)
{
    line(0, 0, 0, 1, 1, 0);
    // Linetype 0 is an ordinary table entry, so it has to be written. Flag 0x02 joins 0x04 to give
    // 0x06, and the word adds two bytes to the 42.
    kvenhd.ltype = 0;
    Bytes r = encode();
    EXPECT_EQ(r, B().head(1, 0x06, 0, 0).s(0).p2(0, 0).p2(1, 1).done(true));
    EXPECT_EQ(r.size(), 44u);
}

TEST_F(EntityWriter, Ac1004Line)
{
    // AC1004 differs in three ways: a flat LINE does not set 0x04, there is no CRC, and the
    // linetype takes one byte. Hence 8 + 32 = 40 bytes, and 41 with a linetype.
    version(AC1004);
    line(0, 0, 0, 1, 1, 0);
    Bytes r = encode();
    EXPECT_EQ(r, B().head(1, 0, 0, 0).p2(0, 0).p2(1, 1).done(false));
    EXPECT_EQ(r.size(), 40u);

    line(0, 0, 0, 1, 1, 0);
    kvenhd.ltype = 0;
    r = encode();
    EXPECT_EQ(r, B().head(1, 0x02, 0, 0).u8(0).p2(0, 0).p2(1, 1).done(false));
    EXPECT_EQ(r.size(), 41u);
}

TEST_F(EntityWriter, ByLayerAndByBlockLinetypeByVersion)
{
    struct Row {
        int16_t version;
        int16_t bylayer, byblock;
    } rows[] = {{AC1002, 256, 255}, {AC1003, 256, 255}, {AC1004, 256, 255},
                {AC1006, 256, 255}, {AC1009, 32767, 32766}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.version);
        version(row.version);
        EXPECT_EQ(bylayerltype(), row.bylayer);
        EXPECT_EQ(byblockltype(), row.byblock);
        const bool ac1009 = row.version == AC1009;

        resetentity(KVEN_CIRCLE);
        kven.circle.radius = 2;
        // By layer is expressed by leaving the linetype out, so flag 0x02 stays clear. By block is
        // written like a table entry, as the byte FF or as the word 32766 in AC1009.
        Bytes r = encode();
        EXPECT_EQ(r[1] & 0x02, 0);

        resetentity(KVEN_CIRCLE);
        kven.circle.radius = 2;
        kvenhd.ltype = byblockltype();
        r = encode();
        B want;
        want.head(3, 0x02, 0, 0);
        if (ac1009)
            want.s(32766);
        else
            want.u8(0xFF);
        want.p2(0, 0).d(2);
        EXPECT_EQ(r, want.done(ac1009));
    }
}

// ---- common fields ----

TEST_F(EntityWriter, CommonFieldsInOrder)
{
    for (int16_t v : {AC1004, AC1009}) {
        SCOPED_TRACE(v);
        version(v);
        const bool ac1009 = v == AC1009;
        resetentity(KVEN_CIRCLE);
        // The two bytes differ, so a swapped layer word would show up as a mismatch.
        kvenhd.layer = 0x0203;
        kvenhd.color = -1;
        kvenhd.ltype = 5;
        kvenhd.elevation = 3;
        kvenhd.thickness = 4;
        kven.circle.center[0] = 7;
        kven.circle.center[1] = 8;
        kven.circle.radius = 9;
        B want;
        // Flags 0x0F announce colour (0x01), linetype (0x02), elevation (0x04) and thickness
        // (0x08), and the fields follow in that same order ahead of the type fields. Colour -1 is
        // present and goes out as the byte 0.
        want.head(3, 0x0F, 0x0203, 0).u8(0);
        if (ac1009)
            want.s(5);
        else
            want.u8(5);
        want.d(3).d(4).p2(7, 8).d(9);
        EXPECT_EQ(encode(), want.done(ac1009));

        resetentity(KVEN_CIRCLE);
        kvenhd.color = 7;
        Bytes r = encode();
        EXPECT_EQ(r[1], 0x01);
        EXPECT_EQ(r[8], 7);
    }
}

TEST_F(EntityWriter, CircleElevationPrecedesCentre)
{
    resetentity(KVEN_CIRCLE);
    kvenhd.elevation = 3;
    kven.circle.center[0] = 1;
    kven.circle.center[1] = 2;
    kven.circle.radius = 5;
    EXPECT_EQ(encode(), B().head(3, 0x04, 0, 0).d(3).p2(1, 2).d(5).done(true));
}

TEST_F(EntityWriter, HandleOnlyInAc1006OutsideBlocksAndInAc1009)
{
    struct Row {
        int16_t version;
        int16_t inblocks;
        bool handle;
    } rows[] = {{AC1004, 0, false}, {AC1006, 0, true}, {AC1006, 1, false},
                {AC1009, 0, true}, {AC1009, 1, true}};
    kvhd.handling = 1;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.version * 10 + row.inblocks);
        version(row.version);
        // Set after version(), which would otherwise put it back to 0. Only AC1006 drops the
        // handle inside block definitions; AC1009 keeps it.
        inblockdefs = row.inblocks;
        line(0, 0, 0, 1, 1, 0);
        Bytes r = encode();
        EXPECT_EQ((r[1] & 0x20) != 0, row.handle);
    }
}

// ---- AC1009 extra flags and extended data ----

TEST_F(EntityWriter, PaperSpaceWordAfterHandle)
{
    // The flag byte 0x64 combines 0x40 for the extra byte, 0x20 for the handle and 0x04 for the
    // flat LINE. The order under test is extra byte, handle length, handle, paper-space word and
    // then the points.
    kvhd.handling = 1;
    line(0, 0, 0, 1, 1, 0);
    kvenhd.paperspace = 1;
    kvenhd.handlelen = 1;
    kvenhd.handle[7] = 0x1F;
    Bytes r = encode();
    Bytes want = B().head(1, 0x64, 0, 0).u8(0x04).u8(1).u8(0x1F).s(1).p2(0, 0).p2(1, 1).done(true);
    EXPECT_EQ(r, want);
    EXPECT_EQ(pspaceflag, 1);

    // Not before AC1009: no extra byte, no word.
    version(AC1006);
    line(0, 0, 0, 1, 1, 0);
    kvenhd.paperspace = 1;
    kvhd.handling = 0;
    EXPECT_EQ(encode(), B().head(1, 0x04, 0, 0).p2(0, 0).p2(1, 1).done(false));
}

TEST_F(EntityWriter, ExtendedDataBeforeCommonFields)
{
    line(0, 0, 0, 1, 1, 0);
    kvenhd.ltype = 0;
    kvenhd.hasxdata = 1;
    writeentity1();
    // What the extended-data writer appends: the size word, then the items
    // 1001 (application 0) and 1000 "abc".
    putshort(0);
    // The start is noted after the size word, so the size counts the items alone. With eight item
    // bytes, recpos minus xdatastart is 8, and that value has to replace the 0 put there as a
    // placeholder.
    xdatastart = static_cast<int16_t>(recpos);
    const uint8_t items[] = {0x01, 0x00, 0x00, 0x00, 0x03, 'a', 'b', 'c'};
    putbytes(items, sizeof items);
    // Linetype and other common fields come behind the items, which is why the second half can
    // only run once the extended data is complete. Its expected flags are 0x46: 0x40 for the extra
    // byte, 0x04 for the flat LINE and 0x02 for the linetype.
    writeentity2();
    B want;
    want.head(1, 0x46, 0, 0).u8(0x02).s(8);
    for (uint8_t c : items) want.u8(c);
    want.s(0).p2(0, 0).p2(1, 1);
    EXPECT_EQ(recordbytes(), want.done(true));
    EXPECT_EQ(xdatasize, 8);

    // With paper space as well: extra byte 0x06, word behind the items.
    line(0, 0, 0, 1, 1, 0);
    kvenhd.hasxdata = 1;
    kvenhd.paperspace = 1;
    writeentity1();
    putshort(0);
    xdatastart = static_cast<int16_t>(recpos);
    putbytes(items, sizeof items);
    writeentity2();
    B want2;
    want2.head(1, 0x44, 0, 0).u8(0x06).s(8);
    for (uint8_t c : items) want2.u8(c);
    want2.s(1).p2(0, 0).p2(1, 1);
    EXPECT_EQ(recordbytes(), want2.done(true));
}

TEST_F(EntityWriter, OlderVersionsKeepTheEightByteHead)
{
    version(AC1004);
    line(0, 0, 0, 1, 1, 0);
    kvenhd.hasxdata = 1;
    writeentity1();
    putshort(0);  // an extended-data writer that ran anyway
    // The stray word at offset 8 must not survive. The second half has to continue right behind
    // the eight-byte head, giving the usual 40 bytes instead of 42.
    writeentity2();
    EXPECT_EQ(recordbytes(), B().head(1, 0, 0, 0).p2(0, 0).p2(1, 1).done(false));
}

TEST_F(EntityWriter, TypeFlagSetsBitSeven)
{
    line(0, 0, 0, 1, 1, 0);
    // The type flag is added to the type byte itself, so LINE becomes 0x01 | 0x80 = 0x81. A reader
    // has to mask the bit off before comparing types.
    kvenhd.typeflag = 1;
    Bytes r = encode();
    EXPECT_EQ(r[0], 0x81);
}

// ---- type fields ----

TEST_F(EntityWriter, Ac1006PointZRule)
{
    // From AC1006 on, the z of a POINT decides: 5 is stored behind x and y with flag 0x04 clear,
    // while 0 is left out and sets 0x04. In AC1004 the same flag means the opposite, that an
    // elevation is present in front of the point.
    version(AC1006);
    resetentity(KVEN_POINT);
    kven.point.location[0] = 1;
    kven.point.location[1] = 2;
    kven.point.location[2] = 5;
    EXPECT_EQ(encode(), B().head(2, 0, 0, 0).p2(1, 2).d(5).done(false));

    resetentity(KVEN_POINT);
    kven.point.location[0] = 1;
    kven.point.location[1] = 2;
    kvenhd.elevation = 9;  // never written for a POINT from AC1006 on
    EXPECT_EQ(encode(), B().head(2, 0x04, 0, 0).p2(1, 2).done(false));

    version(AC1004);
    resetentity(KVEN_POINT);
    kven.point.location[2] = 5;
    kvenhd.elevation = 5;
    EXPECT_EQ(encode(), B().head(2, 0x04, 0, 0).d(5).p2(0, 0).done(false));
}

TEST_F(EntityWriter, LineZFromAc1006)
{
    version(AC1006);
    // One z that is not 0 is enough for both to be written, so the end point carries an explicit
    // 0. The extrusion comes last and is announced by option bit 1.
    line(1, 2, 3, 4, 5, 0);
    kvenhd.hasextrusion = 1;
    EXPECT_EQ(encode(), B().head(1, 0, 0, 1).p2(1, 2).d(3).p2(4, 5).d(0).p3(0, 0, 1).done(false));
}

TEST_F(EntityWriter, ThreeDLineByVersion)
{
    auto make = [] {
        resetentity(KVEN_3DLINE);
        double s[3] = {1, 2, 3}, e[3] = {4, 5, 0};
        std::memcpy(kven.line.start, s, sizeof s);
        std::memcpy(kven.line.end, e, sizeof e);
    };
    // AC1002 writes only the head for this type. AC1004 stores a z only where it is not 0 and
    // marks it in the option word, here bit 1 for the start point. AC1009 stores both z values
    // without any option bit.
    version(AC1002);
    make();
    EXPECT_EQ(encode(), B().head(21, 0, 0, 0).done(false));
    version(AC1004);
    make();
    EXPECT_EQ(encode(), B().head(21, 0, 0, 1).p2(1, 2).d(3).p2(4, 5).done(false));
    version(AC1009);
    make();
    EXPECT_EQ(encode(), B().head(21, 0, 0, 0).p2(1, 2).d(3).p2(4, 5).d(0).done(true));
}

TEST_F(EntityWriter, ThreeDFaceByVersion)
{
    auto make = [](double z) {
        resetentity(KVEN_3DFACE);
        for (int i = 0; i < 3; ++i) {
            kven.face3d.corner1[i] = 1 + i;
            kven.face3d.corner2[i] = 4 + i;
            kven.face3d.corner3[i] = 7 + i;
            kven.face3d.corner4[i] = 10 + i;
        }
        kven.face3d.corner1[2] = kven.face3d.corner2[2] = kven.face3d.corner4[2] = 0;
        kven.face3d.corner3[2] = z;
        kven.face3d.invisedges = 5;
    };
    // In AC1004 each corner has its own z bit, so a z on the third corner alone gives 0x04. In
    // AC1009 a single z forces all four out, and if all are 0 the head flag 0x04 says so. Option
    // bit 1 there stands for the invisible edges.
    version(AC1004);
    make(9);
    EXPECT_EQ(encode(), B().head(22, 0, 0, 0x04).p2(1, 2).p2(4, 5).p2(7, 8).d(9).p2(10, 11).done(false));
    version(AC1009);
    make(9);
    EXPECT_EQ(encode(), B().head(22, 0, 0, 1).p2(1, 2).d(0).p2(4, 5).d(0).p2(7, 8).d(9).p2(10, 11).d(0).s(5).done(true));
    make(0);
    EXPECT_EQ(encode(), B().head(22, 0x04, 0, 1).p2(1, 2).p2(4, 5).p2(7, 8).p2(10, 11).s(5).done(true));
}

TEST_F(EntityWriter, PolyfaceVertex)
{
    resetentity(KVEN_VERTEX);
    kven.vertex.location[0] = 3;
    // Three indices are in use, so the 99 in the fourth place must not appear in the record. The
    // option bits 0x20, 0x40 and 0x80 go with the three indices and 0x4000 with the missing
    // location. The x of 3 and the extrusion are set to show that a face vertex leaves both out.
    kven.vertex.facecount = 3;
    kven.vertex.facevertex[0] = 1;
    kven.vertex.facevertex[1] = -2;
    kven.vertex.facevertex[2] = 3;
    kven.vertex.facevertex[3] = 99;
    kven.vertex.vertexflags = 128;
    kvenhd.hasextrusion = 1;
    Bytes r = encode();
    EXPECT_EQ(r, B().head(20, 0, 0, 0x4000 | 0x0008 | 0x0020 | 0x0040 | 0x0080).u8(128).s(1).s(-2).s(3).done(true));

    // Before AC1009 the face indices are not written and the location is.
    version(AC1006);
    // The same entity is encoded again. Here bit 0x20 announces the extrusion, so its meaning
    // depends on the version and the kind of vertex.
    EXPECT_EQ(encode(), B().head(20, 0, 0, 0x0008 | 0x0020).p2(3, 0).u8(128).p3(0, 0, 1).done(false));
}

TEST_F(EntityWriter, VertexFields)
{
    resetentity(KVEN_VERTEX);
    // Presence follows hasendwidth and not the value, so an end width of 0 is still written and
    // sets bit 0x02.
    kven.vertex.hasendwidth = 1;
    kven.vertex.endwidth = 0;
    kven.vertex.bulge = 0.5;
    kven.vertex.tangent = 1.5;
    EXPECT_EQ(encode(), B().head(20, 0, 0, 0x02 | 0x04 | 0x10).p2(0, 0).d(0).d(0.5).d(1.5).done(true));
}

TEST_F(EntityWriter, DimensionTypeZero)
{
    resetentity(KVEN_DIMENSION);
    kven.dimension.dimblock = 4;
    // A zeroed dimstyle would count as a style that is present, so -1 is needed to leave the field
    // out.
    kven.dimension.dimstyle = -1;
    kven.dimension.defpt[0] = 1;
    kven.dimension.textmidpt[0] = 2;
    EXPECT_EQ(encode(), B()
                            .head(23, 0, 0, 0x0008 | 0x0010)
                            .s(4)
                            .p3(1, 0, 0)
                            .p2(2, 0)
                            .p3(0, 0, 0)
                            .p3(0, 0, 0)
                            .done(true));

    // AC1004: no z values.
    version(AC1004);
    EXPECT_EQ(encode(), B().head(23, 0, 0, 0x0018).s(4).p2(1, 0).p2(2, 0).p2(0, 0).p2(0, 0).done(false));
    // AC1002: no type fields at all.
    version(AC1002);
    EXPECT_EQ(encode(), B().head(23, 0, 0, 0).done(false));
}

TEST_F(EntityWriter, DimensionGeometryByType)
{
    struct Row {
        int16_t version;
        uint8_t dimtype;
        // Checked together with 0x0002, the bit for the type byte, which is set because no row
        // uses type 0.
        uint16_t geometry;  // option bits of the geometry points
        // From AC1006 on, points have three doubles: 48 is two such points, 24 is one, and 88 is
        // three plus one point of x and y. In AC1004 four points of x and y make 64. Types 5 and 6
        // have no geometry in AC1006, and type 7 has none at all.
        size_t points;      // bytes of geometry
    } rows[] = {
        {AC1009, 1, 0x18, 48},   {AC1009, 6, 0x18, 48},  {AC1006, 6, 0, 0},
        {AC1009, 2, 0x78, 88},   {AC1009, 5, 0x78, 88},  {AC1006, 5, 0, 0},
        {AC1004, 2, 0x78, 64},   {AC1009, 3, 0x20, 24},  {AC1009, 4 | 0x80, 0x20, 24},
        {AC1009, 7, 0, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.version * 100 + row.dimtype);
        version(row.version);
        resetentity(KVEN_DIMENSION);
        kven.dimension.dimtype = row.dimtype;
        kven.dimension.dimstyle = -1;
        Bytes r = encode();
        // The fixed part is the head, the block word, the definition point, its z from AC1006 on,
        // the text midpoint and the type byte. For AC1009 that is 51, so a type 1 record is 51 +
        // 48 + 2 = 101 bytes.
        size_t head = 8 + 2 + 16 + (row.version >= AC1006 ? 8 : 0) + 16 + 1;
        EXPECT_EQ(word(r, 6), 0x0002 | row.geometry);
        EXPECT_EQ(r.size(), head + row.points + (row.version == AC1009 ? 2 : 0));
    }
}

TEST_F(EntityWriter, TextVerticalJustificationByVersion)
{
    auto make = [] {
        resetentity(KVEN_TEXT);
        kven.text.props.height = 2;
        // The width factor is omitted at 1, not at the 0 that resetentity() leaves, so it has to
        // be set to keep the field out of the record.
        kven.text.props.widthfactor = 1.0;
        kven.text.props.vjust = 2;
        std::strcpy(kven.text.text, "ab");
    };
    version(AC1004);
    make();
    EXPECT_EQ(encode(), B().head(7, 0, 0, 0).p2(0, 0).d(2).t("ab").done(false));
    version(AC1006);
    make();
    EXPECT_EQ(encode(), B().head(7, 0, 0, 0).p2(0, 0).d(2).t("ab").done(false));
    version(AC1009);
    make();
    EXPECT_EQ(encode(), B().head(7, 0, 0, 0x100).p2(0, 0).d(2).t("ab").u8(2).done(true));
}

TEST_F(EntityWriter, TextTailAllFields)
{
    resetentity(KVEN_ATTRIB);
    kvenattrib &a = kven.attrib;
    a.props.height = 1;
    a.props.rotation = 0.5;
    a.props.widthfactor = 2;
    a.props.oblique = 0.25;
    a.props.style = 3;
    a.props.generation = 4;
    a.props.hjust = 1;
    a.props.vjust = 3;
    // One coordinate that is not 0 is enough for the whole alignment point to be written.
    a.props.alignpt[1] = 6;
    a.attflags = 8;
    a.fieldlen = 12;
    std::strcpy(a.value, "V");
    std::strcpy(a.tag, "T");
    kvenhd.hasextrusion = 1;
    // The ten option bits match ten optional fields, from the field length to the vertical
    // justification. The attribute flags have no bit and are always written, as the ATTDEF below
    // shows with a 0. The vertical justification comes after the extrusion, at the very end.
    EXPECT_EQ(encode(), B()
                            .head(16, 0, 0, 0x3FF)
                            .p2(0, 0)
                            .d(1)
                            .t("V")
                            .t("T")
                            .u8(8)
                            .u8(12)
                            .d(0.5)
                            .d(2)
                            .d(0.25)
                            .u8(3)
                            .u8(4)
                            .u8(1)
                            .p2(0, 6)
                            .p3(0, 0, 1)
                            .u8(3)
                            .done(true));

    resetentity(KVEN_ATTDEF);
    kven.attdef.props.widthfactor = 1;
    kven.attdef.props.style = 1;
    std::strcpy(kven.attdef.defvalue, "D");
    std::strcpy(kven.attdef.prompt, "P");
    std::strcpy(kven.attdef.tag, "T");
    EXPECT_EQ(encode(), B().head(15, 0, 0, 0x10).p2(0, 0).d(0).t("D").t("P").t("T").u8(0).u8(1).done(true));
}

TEST_F(EntityWriter, UnterminatedTextFieldIsBounded)
{
    resetentity(KVEN_TEXT);
    kven.text.props.widthfactor = 1;
    // No zero byte is left in the array, so a plain string scan would run past its end. The writer
    // has to stop at 255 characters, which gives 8 + 16 + 8 + 2 + 255 + 2 = 290 bytes.
    std::memset(kven.text.text, 'x', sizeof kven.text.text);
    Bytes r = encode();
    // inspt, height, then the length word: 255 characters at most.
    EXPECT_EQ(word(r, 8 + 16 + 8), 255);
    EXPECT_EQ(r.size(), 8u + 16 + 8 + 2 + 255 + 2);
    EXPECT_FALSE(recoverflow);
}

TEST_F(EntityWriter, ShapeAndBlockAndPolylineFields)
{
    resetentity(KVEN_SHAPE);
    kven.shape.size = 2;
    kven.shape.shapeno = 65;
    kven.shape.shapestyle = 1;
    kven.shape.xscale = 1;
    kven.shape.oblique = 0.1;
    EXPECT_EQ(encode(), B().head(4, 0, 0, 0x0A).p2(0, 0).d(2).u8(65).u8(1).d(0.1).done(true));

    resetentity(KVEN_BLOCK);
    kven.block.basept[2] = 4;
    std::strcpy(kven.block.blockname, "B1");
    // Option bit 1 is the z of the base point and bit 4 the name; the unset path would be bit 2.
    // Before AC1006 neither z nor name is stored, so only the x and y remain.
    EXPECT_EQ(encode(), B().head(12, 0, 0, 0x05).p2(0, 0).d(4).t("B1").done(true));
    version(AC1004);
    EXPECT_EQ(encode(), B().head(12, 0, 0, 0).p2(0, 0).done(false));

    version(AC1009);
    resetentity(KVEN_POLYLINE);
    kven.polyline.polyflags = 0x140;  // low byte written
    kven.polyline.endwidth = 1;
    kven.polyline.mcount = 3;
    kven.polyline.surftype = 6;
    EXPECT_EQ(encode(), B().head(19, 0, 0, 0x0001 | 0x0004 | 0x0010 | 0x0100).u8(0x40).d(1).s(3).s(6).done(true));
    // The mark is set by encoding alone, with no call to emitentity().
    EXPECT_EQ(ownerpending, 1);
}

// A POLYLINE that VERTEX records follow sets flag 0x80, as an INSERT with
// attributes does; the flag goes with the other common flags.
TEST_F(EntityWriter, PolylineWithVerticesSetsFlag80)
{
    for (int16_t v : {AC1002, AC1003, AC1004, AC1006, AC1009}) {
        SCOPED_TRACE(v);
        version(v);
        const bool ac1009 = v == AC1009;
        resetentity(KVEN_POLYLINE);
        kven.polyline.verticesfollow = 1;
        EXPECT_EQ(encode(), B().head(19, 0x80, 0, 0).done(ac1009));
        // The entity is not reset between the three cases, so the fields add up, and the last case
        // differs from the second only in flag 0x80.
        kven.polyline.polyflags = 1;
        kvenhd.color = 3;
        kvenhd.elevation = 2;
        EXPECT_EQ(encode(), B().head(19, 0x80 | 0x01 | 0x04, 0, 0x0001).u8(3).d(2).u8(1).done(ac1009));
        kven.polyline.verticesfollow = 0;
        EXPECT_EQ(encode(), B().head(19, 0x01 | 0x04, 0, 0x0001).u8(3).d(2).u8(1).done(ac1009));
    }
}

TEST_F(EntityWriter, ViewportOnlyInAc1009)
{
    resetentity(KVEN_VIEWPORT);
    kven.viewport.center[0] = 1;
    kven.viewport.center[1] = 2;
    kven.viewport.center[2] = 3;
    kven.viewport.width = 4;
    kven.viewport.height = 5;
    kven.viewport.vpid = 2;
    EXPECT_EQ(encode(), B().head(24, 0, 0, 0).p3(1, 2, 3).d(4).d(5).s(2).done(true));
    version(AC1006);
    EXPECT_EQ(encode(), B().head(24, 0, 0, 0).done(false));
}

// Which option bits each type sets, by version, with every optional field
// holding a value that is present.
TEST_F(EntityWriter, OptionalFieldPresenceByTypeAndVersion)
{
    // Sets each optional field to something other than its default, so that any bit missing from
    // the word is due to the version and not to the value. It resets the entity first and
    // therefore has to run after version().
    auto full = [](uint8_t type) {
        resetentity(type);
        kvenhd.hasextrusion = 1;
        switch (type) {
        case KVEN_POINT: kven.point.xangle = 1; break;
        case KVEN_SHAPE: kven.shape.rotation = 1; kven.shape.xscale = 2; kven.shape.oblique = 1; break;
        case KVEN_TEXT: {
            kventextprops &p = kven.text.props;
            p.rotation = 1; p.widthfactor = 2; p.oblique = 1; p.style = 1; p.generation = 2;
            p.hjust = 1; p.vjust = 1; p.alignpt[0] = 1;
            break;
        }
        case KVEN_INSERT: {
            kveninsert &e = kven.insert;
            e.xscale = e.yscale = e.zscale = 2; e.rotation = 1; e.colcount = e.rowcount = 2;
            e.colspacing = e.rowspacing = 1;
            break;
        }
        case KVEN_POLYLINE: {
            kvenpolyline &e = kven.polyline;
            e.polyflags = 1; e.startwidth = e.endwidth = 1;
            e.mcount = e.ncount = e.mdensity = e.ndensity = e.surftype = 1;
            break;
        }
        case KVEN_VERTEX: {
            kvenvertex &e = kven.vertex;
            e.hasstartwidth = e.hasendwidth = 1; e.bulge = 1; e.vertexflags = 1; e.tangent = 1;
            break;
        }
        case KVEN_DIMENSION: {
            kvendimension &e = kven.dimension;
            e.hasclonept = 1; e.dimtype = 0x20; std::strcpy(e.dimtext, "<>"); e.leaderlen = 1;
            e.dimangle = 1; e.extangle = 1; e.textrot = 1; e.hdir = 1; e.dimstyle = 0;
            break;
        }
        case KVEN_BLOCK:
            kven.block.basept[2] = 1;
            std::strcpy(kven.block.xrefpath, "x");
            std::strcpy(kven.block.blockname, "b");
            break;
        case KVEN_3DFACE: kven.face3d.invisedges = 1; break;
        default: break;
        }
    };
    struct Row {
        uint8_t type;
        uint16_t opts[5];  // AC1002, AC1003, AC1004, AC1006, AC1009
    } rows[] = {
        {KVEN_LINE, {0, 0, 0, 0x1, 0x1}},
        {KVEN_POINT, {0, 0, 0, 0x3, 0x3}},
        {KVEN_CIRCLE, {0, 0, 0, 0x1, 0x1}},
        {KVEN_ARC, {0, 0, 0, 0x1, 0x1}},
        {KVEN_TRACE, {0, 0, 0, 0x1, 0x1}},
        {KVEN_SOLID, {0, 0, 0, 0x1, 0x1}},
        {KVEN_SHAPE, {0xF, 0xF, 0xF, 0x1F, 0x1F}},
        {KVEN_TEXT, {0x7F, 0x7F, 0x7F, 0xFF, 0x1FF}},
        {KVEN_BLOCK, {0, 0, 0, 0x1, 0x7}},
        {KVEN_ENDBLK, {0, 0, 0, 0, 0}},
        {KVEN_INSERT, {0xFF, 0xFF, 0xFF, 0x1FF, 0x1FF}},
        {KVEN_POLYLINE, {0x7, 0x7, 0x7, 0x1FF, 0x1FF}},
        {KVEN_VERTEX, {0x1F, 0x1F, 0x1F, 0x3F, 0x3F}},
        {KVEN_3DFACE, {0, 0, 0, 0x1, 0x1}},
        {KVEN_DIMENSION, {0, 0x19F, 0x19F, 0x619F, 0xE79F}},
        {KVEN_SEQEND, {0, 0, 0, 0, 0}},
        {KVEN_VIEWPORT, {0, 0, 0, 0, 0}},
        {10, {0, 0, 0, 0, 0}},
    };
    for (const Row &row : rows) {
        // The loop variable is both the output version and the column of opts.
        for (int16_t v = AC1002; v <= AC1009; ++v) {
            SCOPED_TRACE(std::to_string(row.type) + " in version " + std::to_string(v));
            version(v);
            full(row.type);
            Bytes r = encode();
            EXPECT_EQ(word(r, 6), row.opts[v]);
            EXPECT_EQ(word(r, 2), r.size());
            // Type 10 matches no entity, so only the head is written: 8 bytes, or 10 with the CRC.
            if (row.type == 10) {
                EXPECT_EQ(r.size(), v == AC1009 ? 10u : 8u);
            }
        }
    }
}

// ---- owner addresses, section end, viewport list ----

TEST_F(EntityWriter, InsertAttribSeqendOwnerAddress)
{
    for (int16_t v : {AC1004, AC1009}) {
        SCOPED_TRACE(v);
        version(v);
        // A LINE goes first so that the INSERT does not sit at the section start, where an address
        // relative to the section would be 0 and easy to miss.
        line(0, 0, 0, 1, 1, 0);
        emit();
        resetentity(KVEN_INSERT);
        kven.insert.attribsfollow = 1;
        kven.insert.xscale = kven.insert.yscale = kven.insert.zscale = 1;
        kven.insert.rowcount = kven.insert.colcount = 1;
        kven.insert.blocknum = 2;
        int32_t insertat = emit();
        Bytes ins = filebytes(insertat, 2);
        EXPECT_EQ(ins[1] & 0x80, 0x80);
        // The attributes in between must leave the remembered owner alone: SEQEND has to point at
        // the INSERT, not at the record before it.
        for (int i = 0; i < 2; ++i) {
            resetentity(KVEN_ATTRIB);
            kven.attrib.props.widthfactor = 1;
            emit();
        }
        resetentity(KVEN_SEQEND);
        int32_t seqat = emit();
        const bool ac1009 = v == AC1009;
        EXPECT_EQ(filebytes(seqat, 64), B().head(17, 0, 0, 0).l(insertat).done(ac1009));
        EXPECT_EQ(ownerpending, 0);

        // Nothing waiting: no type fields.
        resetentity(KVEN_SEQEND);
        EXPECT_EQ(encode(), B().head(17, 0, 0, 0).done(ac1009));
    }
}

TEST_F(EntityWriter, OwnerAddressInsideBlockDefinitionsAndSectionEnd)
{
    version(AC1004);
    line(0, 0, 0, 1, 1, 0);
    emit();
    const int32_t sectionend = entitiesend;
    // The block-definition section begins here.
    blocksstart = static_cast<int32_t>(std::ftell(outfile));
    // From here on owner addresses count from blocksstart, and entitiesend must stop moving. The
    // LINE takes 40 bytes and the BLOCK 24, so the POLYLINE is at file address 64 and SEQEND
    // stores 64 - 40 = 24.
    inblockdefs = 1;
    resetentity(KVEN_BLOCK);
    emit();
    resetentity(KVEN_POLYLINE);
    int32_t polyat = emit();
    resetentity(KVEN_VERTEX);
    emit();
    resetentity(KVEN_SEQEND);
    int32_t seqat = emit();
    EXPECT_EQ(filebytes(seqat, 64), B().head(17, 0, 0, 0).l(polyat - blocksstart).done(false));
    EXPECT_EQ(entitiesend, sectionend);
}

TEST_F(EntityWriter, EntitiesEndAdvancesByEachRecord)
{
    std::fputs("0123456789", outfile);  // something before the section
    version(AC1009);
    EXPECT_EQ(entitiesstart, 10);
    int32_t expected = entitiesstart;
    for (int i = 0; i < 5; ++i) {
        // Record sizes vary on purpose. The first LINE is flat with 42 bytes, while the second has
        // a colour byte and both z values, 8 + 1 + 48 + 2 = 59, so a fixed step would fail.
        line(i, 0, i, 1, 1, 0);
        kvenhd.color = static_cast<int16_t>(i);
        writeentity1();
        writeentity2();
        expected += recpos;
        EXPECT_EQ(emitentity(), 1);
        EXPECT_EQ(entitiesend, expected);
        EXPECT_EQ(std::ftell(outfile), expected);
    }
    // The records chain by their length words.
    Bytes all = filebytes(entitiesstart, static_cast<size_t>(entitiesend - entitiesstart));
    size_t at = 0;
    int n = 0;
    while (at < all.size()) {
        size_t len = word(all, at + 2);
        // A length of 0 would keep this loop from ending, and one past the data would make the CRC
        // check read outside the vector, so both stop the test at once.
        ASSERT_GT(len, 0u);
        ASSERT_LE(at + len, all.size());
        EXPECT_EQ(word(all, at + len - 2), referencecrc(0xC0C1, all.data() + at, len - 2));
        at += len;
        ++n;
    }
    EXPECT_EQ(n, 5);
}

TEST_F(EntityWriter, EveryViewportAddressIsKept)
{
    const int count = 300;  // well past any 128-entry list
    std::vector<int32_t> at;
    line(0, 0, 0, 1, 1, 0);
    emit();
    for (int i = 0; i < count; ++i) {
        resetentity(KVEN_VIEWPORT);
        kven.viewport.vpid = static_cast<int16_t>(i + 2);
        // The addresses are collected here independently of the writer and compared with its list
        // as a whole, which checks order as well as count.
        at.push_back(emit());
        if (i == 10) {
            // A viewport marked by the type flag is not listed.
            resetentity(KVEN_VIEWPORT);
            kvenhd.typeflag = 1;
            int32_t flagged = emit();
            EXPECT_EQ(filebytes(flagged, 1)[0], 0x98);
        }
    }
    ASSERT_EQ(vportentaddr.size(), static_cast<size_t>(count));
    EXPECT_EQ(vportentcount, count);
    EXPECT_EQ(vportentaddr, at);
    // Samples every 37th address. The vpid lies behind the head, the centre and the two sizes, at
    // offset 48, and i + 2 ties the record to its place in the list.
    for (int i = 0; i < count; i += 37) {
        Bytes r = filebytes(vportentaddr[i], 60);
        EXPECT_EQ(r[0], 24);
        EXPECT_EQ(word(r, 8 + 24 + 16), i + 2);  // vpid
    }

    // The next file's list starts empty again.
    version(AC1009);
    resetentity(KVEN_VIEWPORT);
    int32_t first = emit();
    // A size of 1 shows that the 300 earlier addresses are gone, although version() only reset the
    // count.
    ASSERT_EQ(vportentaddr.size(), 1u);
    EXPECT_EQ(vportentaddr[0], first);

    // Before AC1009 nothing is listed.
    version(AC1006);
    resetentity(KVEN_VIEWPORT);
    emit();
    EXPECT_EQ(vportentcount, 0);
}

TEST_F(EntityWriter, RecordThatDoesNotFitIsNotWritten)
{
    line(0, 0, 0, 1, 1, 0);
    emit();
    const int32_t end = entitiesend;
    const long pos = std::ftell(outfile);

    // Extended data that leaves no room for the rest of the record.
    auto overfull = [] {
        // Has to run after resetentity(), which would clear this flag again.
        kvenhd.hasxdata = 1;
        writeentity1();
        putshort(0);
        xdatastart = static_cast<int16_t>(recpos);
        // Moves the write position to 20 bytes before the end of the buffer instead of producing
        // real items. The fields of a VIEWPORT alone need 24 + 16 + 2 = 42 bytes, so the second
        // half cannot fit.
        recpos = static_cast<uint16_t>(recbufsize - 20);
        writeentity2();
    };

    resetentity(KVEN_INSERT);
    // With attributes to follow, this INSERT would normally leave an owner waiting. Dropping it
    // has to clear that, or a later SEQEND would store the address of a record that is not in the
    // file.
    kven.insert.attribsfollow = 1;
    overfull();
    EXPECT_EQ(emitentity(), 0);
    EXPECT_TRUE(entitydropped);
    EXPECT_EQ(entitiesdropped, 1);
    EXPECT_EQ(std::ftell(outfile), pos);
    EXPECT_EQ(entitiesend, end);
    // Its SEQEND has no owner to point at.
    EXPECT_EQ(ownerpending, 0);

    resetentity(KVEN_VIEWPORT);
    overfull();
    EXPECT_EQ(emitentity(), 0);
    EXPECT_TRUE(vportentaddr.empty() || vportentcount == 0);
    EXPECT_EQ(vportentcount, 0);
    EXPECT_EQ(entitiesdropped, 2);

    // The next record is written normally.
    line(0, 0, 0, 1, 1, 0);
    emit();
    // entitydropped describes the latest record only and is cleared by the next one that fits,
    // while entitiesdropped keeps counting.
    EXPECT_FALSE(entitydropped);
    // The two dropped records left no gap: the section grows by exactly the 42 bytes of this LINE.
    EXPECT_EQ(entitiesend, end + 42);
    EXPECT_FALSE(recoverflow);
}

} // namespace
