// The DWG output stream, the record buffer with its append primitives, the
// CRC-16 used to seal records, and the sentinel and mask tables.
#include "byte_order.h"
#include "dwg_writer.h"

#include <bit>
#include <cstring>

FILE *outfile = nullptr;
unsigned char recbuf[recbufsize];
uint16_t recpos = 0;
bool recoverflow = false;
bool outputfailed = false;

namespace {

// Copies n doubles from p as little-endian binary64 values.
inline void storedoubles(unsigned char *d, const double *p, int n)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(d, p, 8 * static_cast<size_t>(n));
    } else {
        for (int i = 0; i < n; ++i)
            storedouble(d + 8 * i, p[i]);
    }
}

// True when n more bytes fit behind recpos; otherwise flags the overflow.
inline bool roomfor(size_t n)
{
    if (recpos + n > recbufsize) {
        recoverflow = true;
        return false;
    }
    return true;
}

constexpr uint16_t crcentry(unsigned i)
{
    uint16_t c = static_cast<uint16_t>(i);
    for (int k = 0; k < 8; ++k)
        c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0xA001) : static_cast<uint16_t>(c >> 1);
    return c;
}

struct crctablet {
    uint16_t v[256];
    constexpr crctablet() : v()
    {
        for (unsigned i = 0; i < 256; ++i)
            v[i] = crcentry(i);
    }
};
constexpr crctablet crctable;

// Sixteen bytes per step: s[k][i] is the CRC of byte i followed by k zero
// bytes (s[0] is crctable). The CRC is linear, so the bytes of a step (the
// first two combined with the running CRC) each look up their own table and
// the results are XORed; only the first two wait for the CRC of the step
// before.
struct crcslicest {
    uint16_t s[16][256];
    constexpr crcslicest() : s()
    {
        for (unsigned i = 0; i < 256; ++i)
            s[0][i] = crctable.v[i];
        for (int k = 1; k < 16; ++k)
            for (unsigned i = 0; i < 256; ++i)
                s[k][i] = static_cast<uint16_t>((s[k - 1][i] >> 8) ^ crctable.v[s[k - 1][i] & 0xFF]);
    }
};
constexpr crcslicest crcslices;

const unsigned char zeroblock[512] = {};

} // namespace

const uint16_t crcmasks[12] = {
    headermask, blockheadermask, layermask, shapefilemask, linetypemask, viewmask,
    ucsmask, vportmask, regappmask, dimstylemask, vportenthdrmask, locatormask,
};

const unsigned char sentinels[28][16] = {
    {0xC4, 0x6E, 0x68, 0x54, 0xF8, 0x6E, 0x33, 0x30, 0x63, 0x3E, 0xC1, 0x85, 0x2A, 0xDC, 0x94, 0x01},
    {0x3B, 0x91, 0x97, 0xAB, 0x07, 0x91, 0xCC, 0xCF, 0x9C, 0xC1, 0x3E, 0x7A, 0xD5, 0x23, 0x6B, 0xFE},
    {0xDB, 0xEF, 0xB3, 0xF0, 0xC7, 0x3E, 0x6D, 0xA6, 0xC9, 0xB6, 0x24, 0x5C, 0x4C, 0x6F, 0x32, 0xCB},
    {0x24, 0x10, 0x4C, 0x0F, 0x38, 0xC1, 0x92, 0x59, 0x36, 0x49, 0xDB, 0xA3, 0xB3, 0x90, 0xCD, 0x34},
    {0x0E, 0xC4, 0x64, 0x6F, 0xBB, 0x1D, 0xD3, 0x8B, 0x00, 0x49, 0xC2, 0xEF, 0x18, 0xEA, 0x6F, 0xFB},
    {0xF1, 0x3B, 0x9B, 0x90, 0x44, 0xE2, 0x2C, 0x74, 0xFF, 0xB6, 0x3D, 0x10, 0xE7, 0x15, 0x90, 0x04},
    {0xE2, 0x3E, 0xC1, 0x82, 0x43, 0x9F, 0x61, 0x77, 0x50, 0xAB, 0xC7, 0x66, 0x96, 0x00, 0x06, 0x18},
    {0x1D, 0xC1, 0x3E, 0x7D, 0xBC, 0x60, 0x9E, 0x88, 0xAF, 0x54, 0x38, 0x99, 0x69, 0xFF, 0xF9, 0xE7},
    {0xAC, 0x90, 0x1A, 0xCA, 0x1C, 0xBD, 0x95, 0x15, 0x16, 0x16, 0x4C, 0x14, 0xCE, 0x18, 0x88, 0xAF},
    {0x53, 0x6F, 0xE5, 0x35, 0xE3, 0x42, 0x6A, 0xEA, 0xE9, 0xE9, 0xB3, 0xEB, 0x31, 0xE7, 0x77, 0x50},
    {0xC1, 0x3C, 0xAA, 0x56, 0x68, 0xF4, 0xB4, 0x1E, 0x4B, 0x74, 0xF4, 0x08, 0x42, 0x4D, 0xBF, 0xA5},
    {0x3E, 0xC3, 0x55, 0xA9, 0x97, 0x0B, 0x4B, 0xE1, 0xB4, 0x8B, 0x0B, 0xF7, 0xBD, 0xB2, 0x40, 0x5A},
    {0x60, 0x4A, 0xFA, 0x3D, 0x84, 0x90, 0xCC, 0x5B, 0xEF, 0xE7, 0xD6, 0xA5, 0x7F, 0x1E, 0x61, 0xCD},
    {0x9F, 0xB5, 0x05, 0xC2, 0x7B, 0x6F, 0x33, 0xA4, 0x10, 0x18, 0x29, 0x5A, 0x80, 0xE1, 0x9E, 0x32},
    {0xF6, 0xED, 0x44, 0x61, 0x2A, 0xDC, 0xE4, 0x7B, 0x4E, 0xB9, 0x2B, 0xBB, 0x66, 0x60, 0x63, 0x8D},
    {0x09, 0x12, 0xBB, 0x9E, 0xD5, 0x23, 0x1B, 0x84, 0xB1, 0x46, 0xD4, 0x44, 0x99, 0x9F, 0x9C, 0x72},
    {0xE1, 0x25, 0xC2, 0x50, 0x36, 0x68, 0x6C, 0x0C, 0x3B, 0xD3, 0x5D, 0x56, 0xC1, 0x79, 0x1C, 0x3A},
    {0x1E, 0xDA, 0x3D, 0xAF, 0xC9, 0x97, 0x93, 0xF3, 0xC4, 0x2C, 0xA2, 0xA9, 0x3E, 0x86, 0xE3, 0xC5},
    {0xB4, 0x18, 0x3E, 0x42, 0xC9, 0x9F, 0xFF, 0xE5, 0xB6, 0xE2, 0xCB, 0xB3, 0x75, 0xC3, 0xC3, 0xB0},
    {0x4B, 0xE7, 0xC1, 0xBD, 0x36, 0x60, 0x00, 0x1A, 0x49, 0x1D, 0x34, 0x4C, 0x8A, 0x3C, 0x3C, 0x4F},
    {0xE0, 0xCA, 0x36, 0x7C, 0xCE, 0xE7, 0x58, 0x6F, 0x2B, 0x7D, 0x74, 0x55, 0x05, 0xF1, 0x44, 0x7F},
    {0x1F, 0x35, 0xC9, 0x83, 0x31, 0x18, 0xA7, 0x90, 0xD4, 0x82, 0x8B, 0xAA, 0xFA, 0x0E, 0xBB, 0x80},
    {0x72, 0x2B, 0x7D, 0xEC, 0x3E, 0x8C, 0x88, 0x6C, 0x7A, 0x72, 0x0A, 0xFD, 0xC8, 0x6C, 0x84, 0x26},
    {0x8D, 0xD4, 0x82, 0x13, 0xC1, 0x73, 0x77, 0x93, 0x85, 0x8D, 0xF5, 0x02, 0x37, 0x93, 0x7B, 0xD9},
    {0xD5, 0xF9, 0xD3, 0xBB, 0x0A, 0xA9, 0x69, 0xA6, 0xCD, 0x1C, 0x87, 0xC7, 0xEE, 0x80, 0x4B, 0x17},
    {0x2A, 0x06, 0x2C, 0x44, 0xF5, 0x56, 0x96, 0x59, 0x32, 0xE3, 0x78, 0x38, 0x11, 0x7F, 0xB4, 0xE8},
    {0x29, 0x8D, 0xD1, 0x49, 0xA9, 0x73, 0x1F, 0xEA, 0x99, 0xDE, 0x32, 0xF9, 0x4D, 0x0A, 0xE0, 0x19},
    {0xD6, 0x72, 0x2E, 0xB6, 0x56, 0x8C, 0xE0, 0x15, 0x66, 0x21, 0xCD, 0x06, 0xB2, 0xF5, 0x1F, 0xE6},
};

// ---- straight to outfile ----
// Short writes show in the stream's error state, which terminatewrite
// checks before the file is put in place; so these stay plain calls.

void writebytes(const void *data, size_t n)
{
#if defined(__GLIBC__)
    // Into the room left in the stream's buffer when it is there, as fwrite
    // itself copies it (a record per entity makes the call's own cost
    // count). A stream that is not writing (after a seek or a read) shows no
    // room and goes through fwrite.
    if (static_cast<size_t>(outfile->_IO_write_end - outfile->_IO_write_ptr) >= n) {
        if (n != 0)
            std::memcpy(outfile->_IO_write_ptr, data, n);
        outfile->_IO_write_ptr += n;
        return;
    }
#endif
    if (n != 0 && fwrite(data, 1, n, outfile) != n)
        outputfailed = true;
}

void writezeros(int16_t n)
{
    size_t left = n > 0 ? static_cast<size_t>(n) : 0;
    while (left > 0) {
        size_t k = left < sizeof zeroblock ? left : sizeof zeroblock;
        writebytes(zeroblock, k);
        left -= k;
    }
}

void writedouble(double x)
{
    unsigned char b[8];
    storedouble(b, x);
    writebytes(b, 8);
}

void writelong(int32_t v)
{
    unsigned char b[4];
    storelong(b, v);
    writebytes(b, 4);
}

void writeshort(int16_t v)
{
    unsigned char b[2];
    storeshort(b, v);
    writebytes(b, 2);
}

void writesentinel(int row)
{
    if (row >= 0 && row < 28)
        writebytes(sentinels[row], 16);
}

// Also notices an earlier failed write, so that a conversion can stop early.
int32_t outputposition()
{
    if (ferror(outfile))
        outputfailed = true;
    long p = ftell(outfile);
    if (p < 0 || p > INT32_MAX) {
        outputfailed = true;
        return 0;
    }
    return static_cast<int32_t>(p);
}

void seekoutput(int32_t offset)
{
    if (fseek(outfile, offset, SEEK_SET) != 0)
        outputfailed = true;
}

// ---- appended to recbuf ----

void putbyte(uint8_t v)
{
    if (!roomfor(1))
        return;
    recbuf[recpos++] = v;
}

void putshort(int16_t v)
{
    if (!roomfor(2))
        return;
    storeshort(recbuf + recpos, v);
    recpos = static_cast<uint16_t>(recpos + 2);
}

void putlong(int32_t v)
{
    if (!roomfor(4))
        return;
    storelong(recbuf + recpos, v);
    recpos = static_cast<uint16_t>(recpos + 4);
}

void putdouble(double x)
{
    if (!roomfor(8))
        return;
    storedouble(recbuf + recpos, x);
    recpos = static_cast<uint16_t>(recpos + 8);
}

void wr2real(const double *p)
{
    if (!roomfor(16))
        return;
    storedoubles(recbuf + recpos, p, 2);
    recpos = static_cast<uint16_t>(recpos + 16);
}

void wr3real(const double *p)
{
    if (!roomfor(24))
        return;
    storedoubles(recbuf + recpos, p, 3);
    recpos = static_cast<uint16_t>(recpos + 24);
}

void putbytes(const void *data, size_t n)
{
    if (!roomfor(n))
        return;
    if (n != 0)
        std::memcpy(recbuf + recpos, data, n);
    recpos = static_cast<uint16_t>(recpos + n);
}

// The characters are followed by a zero byte that recpos does not count
// (so the next append overwrites it); it is left out when the record
// ends exactly at the end of the buffer.
void putstring(const char *s)
{
    size_t n = std::strlen(s);
    if (!roomfor(2 + n))
        return;
    storeshort(recbuf + recpos, static_cast<int16_t>(n));
    std::memcpy(recbuf + recpos + 2, s, n);
    recpos = static_cast<uint16_t>(recpos + 2 + n);
    if (recpos < recbufsize)
        recbuf[recpos] = 0;
}

// The length is one byte, so at most 255 characters are stored: the count
// always matches the characters that follow it.
void putshortstring(const char *s)
{
    size_t n = std::strlen(s);
    if (n > 255)
        n = 255;
    if (!roomfor(1 + n))
        return;
    recbuf[recpos] = static_cast<unsigned char>(n);
    std::memcpy(recbuf + recpos + 1, s, n);
    recpos = static_cast<uint16_t>(recpos + 1 + n);
    if (recpos < recbufsize)
        recbuf[recpos] = 0;
}

// ---- checking ----

uint16_t crc16(uint16_t start, const unsigned char *data, int32_t count)
{
    uint16_t crc = start;
    int32_t i = 0;
    const auto &t = crcslices.s;
    for (; i + 16 <= count; i += 16) {
        const unsigned char *d = data + i;
        crc = static_cast<uint16_t>(
            (t[15][(crc ^ d[0]) & 0xFF] ^ t[14][((crc >> 8) ^ d[1]) & 0xFF]) ^
            ((t[13][d[2]] ^ t[12][d[3]] ^ t[11][d[4]] ^ t[10][d[5]] ^ t[9][d[6]] ^ t[8][d[7]] ^ t[7][d[8]]) ^
             (t[6][d[9]] ^ t[5][d[10]] ^ t[4][d[11]] ^ t[3][d[12]] ^ t[2][d[13]] ^ t[1][d[14]] ^ t[0][d[15]])));
    }
    // The last two to fifteen bytes in one step of as many tables (the CRC's
    // two bytes combined with the first two), a last byte alone.
    const int32_t left = count - i;
    if (left >= 2) {
        const unsigned char *d = data + i;
        uint16_t c = 0;
        for (int32_t k = 2; k < left; ++k)
            c = static_cast<uint16_t>(c ^ t[left - 1 - k][d[k]]);
        return static_cast<uint16_t>(c ^ t[left - 1][(crc ^ d[0]) & 0xFF] ^ t[left - 2][((crc >> 8) ^ d[1]) & 0xFF]);
    }
    if (left == 1)
        crc = static_cast<uint16_t>((crc >> 8) ^ crctable.v[(crc ^ data[i]) & 0xFF]);
    return crc;
}

void sealrecord(unsigned char *record, int32_t size, uint16_t mask)
{
    if (size < 2)
        return;
    uint16_t crc = static_cast<uint16_t>(crc16(0, record, size - 2) ^ mask);
    record[size - 2] = static_cast<unsigned char>(crc);
    record[size - 1] = static_cast<unsigned char>(crc >> 8);
}
