// The block-definition section and the patching of BLOCK table entries.
//
// Each block definition is a BLOCK record, the records of the block's entities
// and an ENDBLK record, in the entity record format. The BLOCK table, written
// before the section, receives for each block the address of its BLOCK record
// counted from the start of the section, kept to 26 bits, with bit 30 set (a
// reader finds the block's definition by that word); in AC1009 files the
// entry is sealed again with its check value.
#include "byte_order.h"
#include "dwg_writer.h"

namespace {

constexpr int16_t vAC1009 = 4;

// Offset of the definition address inside a BLOCK table entry.
constexpr int32_t blockaddroffset = 33;
constexpr int32_t blockaddroffset1009 = 35;

constexpr int32_t blockaddrmask = 0x03FFFFFF;
constexpr int32_t blockaddrbit30 = 0x40000000;

} // namespace

void startblockdefwrite()
{
    if (kvct.outputversion >= vAC1009) {
        writesentinel(21);  // end of the VX table
        writesentinel(22);  // begin of the block definitions
    }
    inblockdefs = 1;
    blocksstart = outputposition();
}

void initializeblockdef(int32_t n)
{
    // A BLOCK outside the block-definition pass has no table entry to patch,
    // and a block number beyond the table (a BLOCKS section that names a
    // block twice) must not reach into the table behind it.
    if (!inblockdefs || n < 0 || n >= kvct.blockheadercount)
        return;

    const int32_t addr = outputposition();
    const int32_t rel = (addr - blocksstart) & blockaddrmask;
    const int32_t entry = blockheaderstart + n * static_cast<int32_t>(blockheadersize);

    if (kvct.outputversion < vAC1009) {
        seekoutput(entry + blockaddroffset);
        writelong(rel | blockaddrbit30);
    } else {
        // The entry is read back whole, given its address and sealed again.
        unsigned char rec[64] = {};
        const int32_t size = blockheadersize;
        if (size < blockaddroffset1009 + 4 + 2 || size > static_cast<int32_t>(sizeof rec)) {
            outputfailed = true;
            return;
        }
        seekoutput(entry);
        if (fread(rec, 1, static_cast<size_t>(size), outfile) != static_cast<size_t>(size)) {
            outputfailed = true;
        } else {
            storelong(rec + blockaddroffset1009, rel | blockaddrbit30);
            sealrecord(rec, size, blockheadermask);
            seekoutput(entry);
            writebytes(rec, static_cast<size_t>(size));
        }
    }
    seekoutput(addr);
}

void endblockdefwrite() {}
