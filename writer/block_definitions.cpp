// The block-definition section and the patching of BLOCK table entries.
//
// Each block definition is a BLOCK record, the records of the block's entities
// and an ENDBLK record, in the entity record format. The BLOCK table, written
// before the section, receives for each block the address of its BLOCK record
// counted from the start of the section, kept to 26 bits, with bit 30 set (a
// reader finds the block's definition by that word); in AC1009 files the
// entry is sealed again with its check value. The words are gathered while
// the definitions are written and put into the table by endblockdefwrite.
#include "byte_order.h"
#include "dwg_writer.h"

#include <vector>

namespace {

constexpr int16_t vAC1009 = 4;

// Offset of the definition address inside a BLOCK table entry.
constexpr int32_t blockaddroffset = 33;
constexpr int32_t blockaddroffset1009 = 35;

constexpr int32_t blockaddrmask = 0x03FFFFFF;
constexpr int32_t blockaddrbit30 = 0x40000000;

// The word each BLOCK table entry is to receive (0: none yet; a word always
// has bit 30 set). The entries are patched together at the end of the
// section, in one pass over the table in runs of the buffer's size, rather
// than by a read, a write and three seeks per block.
std::vector<int32_t> blockaddresses;
unsigned char patchbuffer[16384];

} // namespace

void startblockdefwrite()
{
    if (kvct.outputversion >= vAC1009) {
        writesentinel(21);  // end of the VX table
        writesentinel(22);  // begin of the block definitions
    }
    inblockdefs = 1;
    blocksstart = outputposition();
    blockaddresses.clear();
}

void initializeblockdef(int32_t n)
{
    // A BLOCK outside the block-definition pass has no table entry to patch,
    // and a block number beyond the table (a BLOCKS section that names a
    // block twice) must not reach into the table behind it.
    if (!inblockdefs || n < 0 || n >= kvct.blockheadercount)
        return;
    if (blockaddresses.empty())
        blockaddresses.assign(static_cast<size_t>(kvct.blockheadercount), 0);
    const int32_t rel = (outputposition() - blocksstart) & blockaddrmask;
    blockaddresses[static_cast<size_t>(n)] = rel | blockaddrbit30;
}

void endblockdefwrite()
{
    if (blockaddresses.empty())
        return;
    const int32_t size = blockheadersize;
    const int32_t wordat = kvct.outputversion < vAC1009 ? blockaddroffset : blockaddroffset1009;
    const bool sealed = kvct.outputversion >= vAC1009;
    if (size < wordat + 4 + (sealed ? 2 : 0) || size > static_cast<int32_t>(sizeof patchbuffer)) {
        outputfailed = true;
        blockaddresses.clear();
        return;
    }
    const int32_t end = outputposition();
    const int32_t count = static_cast<int32_t>(blockaddresses.size());
    const int32_t perrun = static_cast<int32_t>(sizeof patchbuffer) / size;
    int32_t k = 0;
    while (k < count && !outputfailed) {
        while (k < count && blockaddresses[static_cast<size_t>(k)] == 0)
            ++k;
        if (k == count)
            break;
        // Entries k to last (the last one patched within a buffer's reach)
        // are read, given their words and written back.
        int32_t last = k;
        for (int32_t i = k; i < count && i < k + perrun; ++i)
            if (blockaddresses[static_cast<size_t>(i)] != 0)
                last = i;
        const size_t bytes = static_cast<size_t>(last - k + 1) * static_cast<size_t>(size);
        const int32_t at = blockheaderstart + k * size;
        seekoutput(at);
        if (outputfailed || fread(patchbuffer, 1, bytes, outfile) != bytes) {
            outputfailed = true;
            break;
        }
        for (int32_t i = k; i <= last; ++i) {
            const int32_t word = blockaddresses[static_cast<size_t>(i)];
            if (word == 0)
                continue;
            unsigned char *entry = patchbuffer + static_cast<size_t>(i - k) * static_cast<size_t>(size);
            storelong(entry + wordat, word);
            if (sealed)
                sealrecord(entry, size, blockheadermask);
        }
        seekoutput(at);
        writebytes(patchbuffer, bytes);
        k = last + 1;
    }
    seekoutput(end);
    blockaddresses.clear();
    blockaddresses.shrink_to_fit();
}
