// The overall DWG layout: opening the file, the entity section start, and
// the finishing pass that writes the closing sections, the file header
// with its directory and the header block's check value.
//
// The DWG is written under a temporary name beside it ("<name>.$tmp") and
// renamed onto its own name when it is complete, so a run that is stopped
// half-way never leaves a partial file in place of the one that was there.
// When any write, seek, read or close fails, the temporary file is removed,
// an earlier DWG of that name is left as it was, and outputfailed is set.
#include "dwg_writer.h"

#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

kvctrecord kvct = {};

int32_t entitiesstart = 0, entitiesend = 0, blocksstart = 0, extrasstart = 0;
int32_t blockheaderstart = 0, layerstart = 0, shapefilestart = 0, linetypestart = 0,
        viewstart = 0, ucsstart = 0, vportstart = 0, regappstart = 0, dimstylestart = 0,
        vportenthdrstart = 0;
uint16_t headerlength = 0;
int16_t inblockdefs = 0, vportentcount = 0, ownerpending = 0;

namespace {

// The stream buffer of outfile. It is used whole whatever smaller size the
// caller asks for: large files are written about twice as fast as through
// 4 KiB, and the many small writes of the header block still cost no system
// call each.
constexpr int streambuffercapacity = 65536;
char streambuffer[streambuffercapacity];

std::string dwgname;   // the name the finished file gets
std::string tempname;  // the name it is written under

// Closes outfile without finishing it and removes the temporary file.
void abandonoutput()
{
    if (outfile != nullptr) {
        fclose(outfile);
        outfile = nullptr;
    }
    if (!tempname.empty())
        unlink(tempname.c_str());
}

// Table descriptor: record size, entry count, offset of the first entry.
void writedescriptor(int16_t size, int32_t count, int32_t start)
{
    writeshort(size);
    writelong(count);
    writelong(start);
}

// One table entry of the section locator.
void putlocatorentry(int16_t table, int16_t size, int32_t count, int32_t start)
{
    putshort(table);
    putshort(size);
    putshort(static_cast<int16_t>(count));
    putlong(start);
}

// AC1009: the closing sentinels, the empty extras section and the section
// locator with its sentinels.
void writeclosingsections()
{
    writesentinel(23);
    writesentinel(24);
    extrasstart = outputposition();
    writesentinel(25);
    int32_t locatorpos = outputposition();
    writesentinel(26);

    std::memset(recbuf, 0, recbufsize);
    recpos = 0;
    putshort(16);
    putshort(138);
    putlong(entitiesstart);
    putlong(entitiesend);
    putlong(blocksstart);
    putlong(extrasstart);
    putlong(0);
    putlong(0);
    putshort(0);
    putshort(10);
    putlocatorentry(1, blockheadersize, kvct.blockheadercount, blockheaderstart);
    putlocatorentry(2, layersize, kvct.layercount, layerstart);
    putlocatorentry(3, shapefilesize, kvct.shapefilecount, shapefilestart);
    putlocatorentry(5, linetypesize, kvct.linetypecount, linetypestart);
    putlocatorentry(6, viewsize, kvct.viewcount, viewstart);
    putlocatorentry(7, ucssize, kvct.ucscount, ucsstart);
    putlocatorentry(8, vportsize, kvct.vportcount, vportstart);
    putlocatorentry(9, regappsize, kvct.regappcount, regappstart);
    putlocatorentry(10, dimstylesize, kvct.dimstylecount, dimstylestart);
    putlocatorentry(11, vportenthdrsize, kvct.vportenthdrcount, vportenthdrstart);
    putlong(locatorpos);
    sealrecord(recbuf, 138, locatormask);
    writebytes(recbuf, 138);
    writesentinel(27);
}

// The file header and directory (bytes 0 to 93) and the table descriptors
// inside the header block.
void writedirectory()
{
    int16_t v = kvct.outputversion;
    seekoutput(0);
    writebytes(kvhd.acadver, 6);
    writeversionstamp();
    writelong(entitiesstart);
    writelong(entitiesend);
    writelong(blocksstart);
    int32_t blockssize = extrasstart - blocksstart - (v >= 4 ? 32 : 0);
    writelong(static_cast<int32_t>(static_cast<uint32_t>(blockssize) | 0x40000000u));
    writelong(extrasstart);
    writelong(static_cast<int32_t>(0x80000000u));
    writedescriptor(blockheadersize, kvct.blockheadercount, blockheaderstart);
    writedescriptor(layersize, kvct.layercount, layerstart);
    writedescriptor(shapefilesize, kvct.shapefilecount, shapefilestart);
    writedescriptor(linetypesize, kvct.linetypecount, linetypestart);
    writedescriptor(viewsize, kvct.viewcount, viewstart);

    if (v >= 3) {
        seekoutput(1007);
        writedescriptor(ucssize, kvct.ucscount, ucsstart);
        seekoutput(1262);
        writebytes(kvhd.handseed, 8);
        seekoutput(1280);
        writedescriptor(vportsize, kvct.vportcount, vportstart);
        seekoutput(1298);
        if (v == 3) {
            writeslot512();
            writeslot514();
            writelong(0);
        } else {
            writedescriptor(regappsize, kvct.regappcount, regappstart);
            seekoutput(1314);
            writedescriptor(dimstylesize, kvct.dimstylecount, dimstylestart);
            seekoutput(1695);
            writedescriptor(vportenthdrsize, kvct.vportenthdrcount, vportenthdrstart);
        }
    }
}

// AC1009: reads the header block back and seals it with its check value.
void sealheaderblock()
{
    // No header block was written when the conversion stopped before it:
    // there is nothing to seal then.
    if (headerlength < 2 || headerlength > recbufsize)
        return;
    seekoutput(0);
    if (fread(recbuf, 1, headerlength, outfile) != headerlength) {
        if (ferror(outfile))
            outputfailed = true;
        return;
    }
    sealrecord(recbuf, headerlength, headermask);
    seekoutput(0);
    writebytes(recbuf, headerlength);
}

} // namespace

void initkv() {}

int initializewrite(const char *name, int buffersize)
{
    ownerpending = 0;
    resethandles();
    outputfailed = false;
    recoverflow = false;
    headerlength = 0;  // set by writeheader; 0 until this file has its header block
    if (outfile != nullptr)  // a file that was never finished
        abandonoutput();
    dwgname.clear();
    tempname.clear();

    // The DWG name must not be a directory, and an existing DWG must be one
    // that this run may replace.
    struct stat old;
    bool exists = stat(name, &old) == 0;
    if (exists && (S_ISDIR(old.st_mode) || access(name, W_OK) != 0))
        return 0;

    dwgname = name;
    tempname = dwgname + ".$tmp";
    // A temporary file left by a run that was killed goes first; then the
    // file is made new, following no symbolic link.
    unlink(tempname.c_str());
    int fd = open(tempname.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        tempname.clear();
        return 0;
    }
    if (exists && S_ISREG(old.st_mode))
        fchmod(fd, old.st_mode & 07777);
    outfile = fdopen(fd, "w+b");
    if (outfile == nullptr) {
        close(fd);
        abandonoutput();
        return 0;
    }
    int size = buffersize > 0 ? streambuffercapacity : 0;
    // The initial seek lets the stream know its offset from the start, so
    // that telling the position (after every entity record) costs no system
    // call.
    if (size <= 0 || setvbuf(outfile, streambuffer, _IOFBF, static_cast<size_t>(size)) != 0 ||
        fseek(outfile, 0, SEEK_SET) != 0) {
        abandonoutput();
        return 0;
    }

    kvct.blockheadercount = 0;
    kvct.layercount = 0;
    kvct.linetypecount = 0;
    kvct.shapefilecount = 0;
    kvct.viewcount = 0;
    kvct.ucscount = 0;
    kvct.vportcount = 0;
    kvct.dimstylecount = 0;
    kvct.regappcount = 0;
    kvct.vportenthdrcount = 0;
    return 1;
}

void startentitywrite()
{
    vportentcount = 0;
    if (kvct.outputversion >= 4)
        writesentinel(0);
    entitiesstart = entitiesend = outputposition();
    inblockdefs = 0;
}

void abandonwrite()
{
    abandonoutput();
    tempname.clear();
}

void terminatewrite()
{
    if (outfile == nullptr)
        return;

    if (kvct.outputversion >= 4)
        writeclosingsections();
    else
        extrasstart = outputposition();
    raisehandseed();
    writedirectory();
    if (kvct.outputversion >= 4)
        sealheaderblock();

    // The file must be wholly on disk before it takes the DWG's name.
    if (fflush(outfile) != 0 || ferror(outfile) || fsync(fileno(outfile)) != 0)
        outputfailed = true;
    if (fclose(outfile) != 0)
        outputfailed = true;
    outfile = nullptr;
    if (!outputfailed && rename(tempname.c_str(), dwgname.c_str()) != 0)
        outputfailed = true;
    if (outputfailed)
        unlink(tempname.c_str());
    tempname.clear();
}
