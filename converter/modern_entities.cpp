// The room of the later entity types: the entity in hand, where its release-12
// entities go, new handles, and the anonymous blocks with their companion file.
//
// Anonymous blocks. The passes read each section several times; a block is
// made once, at the first reading that can give it its number:
//  - an entity of the BLOCKS section in the block-name pass: its contents
//    go to the companion file at once, its name waits for the end of the pass
//    (the DXF's own blocks take the first numbers, one per BLOCK in order);
//  - an entity of the ENTITIES section in the viewport or the entity pass
//    (whichever comes first): named and numbered at once.
// Every later reading of the same section meets the same entities in the
// same order, so the k-th anonymous entity of a section in a pass is the
// k-th block made for that section. The definition pass reads the companion
// file back behind the DXF's own definitions, each block under its number.
#include "modern_entities.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

bool modernReplayOn = false;

namespace {

ModernEntity current;
const ModernTranslator* translator = nullptr;
ModernPass pass = ModernPass::header;

// Extended data of the entity in hand (items in release-12 forms).
struct XGroup {
    int16_t code;
    std::string value;
};
std::vector<XGroup> xdata;
bool inXdata = false;
constexpr std::size_t xdataLimit = 200;   // groups kept; they go out in one piece
bool seen5 = false, seen8 = false, seen6 = false, seen62 = false, seen67 = false;

// Where emitted groups go.
enum class Sink : uint8_t { stream, companion };
Sink sink = Sink::stream;
bool contentLookSet = false;
char contentLayer[groupTextSize] = "0";
int contentColor = -1;

// Handles.
uint64_t nextHandle = 0;
uint64_t largestSeen = 0;
uint64_t handseed = 0;

bool parseHex(const char* value, uint64_t& h)
{
    // hexDigitValue of every byte, looked up: one load a digit.
    static constexpr struct HexDigits {
        int8_t value[256];
        constexpr HexDigits() : value{}
        {
            for (int c = 0; c < 256; ++c) value[c] = static_cast<int8_t>(hexDigitValue(static_cast<char>(c)));
        }
    } hex;
    while (*value == ' ') ++value;
    uint64_t v = 0;
    int n = 0;
    for (int d; n < 16 && (d = hex.value[static_cast<unsigned char>(value[n])]) >= 0; ++n)
        v = v << 4 | static_cast<uint64_t>(d);
    value += n;
    while (*value == ' ') ++value;
    h = v;
    return n > 0 && *value == '\0' && v != ~uint64_t{0};
}

// ---- anonymous blocks ----

FILE* companion = nullptr;
bool companionFailed = false;
// The companion file's many short lines go through a buffer of its own, in
// pieces of its size: written while the blocks are made, read back once.
struct CompanionBuffer {
    char bytes[65536];
    std::size_t used = 0;   // writing: the bytes waiting; reading: the bytes in hand
    std::size_t next = 0;   // reading: where the next line starts
    bool atEnd = false;     // reading: the file has nothing more
};
CompanionBuffer companionBuffer;
// Room a line of writeCompanion may need: the code, a value, two line ends.
constexpr std::size_t companionLineRoom = groupTextSize + 16;
std::vector<int32_t> blockNumbers;             // per block, in companion order; -1 until named
std::vector<char> blockLetters;                // per block: the letter after "*" of its name
char anonymousLetter = 'U';                    // of the entity in hand
std::unordered_map<int32_t, std::string> oddNames;   // names other than *U<number>
std::vector<uint32_t> entitiesBlocks;          // blocks of the ENTITIES section, in order
std::vector<uint32_t> blocksBlocks;            // blocks of the BLOCKS section, in order
bool pendingBlocks = false;
uint32_t entitiesSeen = 0, blocksSeen = 0;     // anonymous entities met since the section began
// Every entity of a later type, per kind of section (0: ENTITIES, 1:
// BLOCKS), in the order a pass meets them: whether it is drawn as a block.
// The first reading that can make its block finds out. The reading that
// writes the section then writes only the INSERT of a block made already,
// which takes the entity's common groups and extended data: its translator
// is passed over. Both readings are of the part of the file that the
// section's search finds, up to the first ENDSEC; the count runs on over a
// section header inside that part (a damaged file), so that it names the
// same entity in both.
std::vector<bool> laterBlocks[2];
uint32_t laterSeen[2] = {0, 0};                // entities of later types met in this pass
uint32_t laterIndex = 0;                       // of the entity in hand, in that count
bool knownBlock = false;                       // the entity in hand is such a block
uint32_t pendingCount = 0;                     // blocks of the BLOCKS section not yet named
// A release-12 INSERT names its block by a 16-bit number: once the BLOCK
// table is full, the k-th anonymous entity of a section and all behind it
// are drawn in place.
constexpr int32_t blockTableLimit = 32767;
constexpr uint32_t noOverflow = 0xFFFFFFFFu;
uint32_t entitiesOverflow = noOverflow, blocksOverflow = noOverflow;
bool overflowWarned = false;
// INSERTs of blocks not yet numbered (the block-name pass's reading of
// BLOCKS), which later readings give their group 2.
uint64_t insertsWithoutName = 0;

std::string blockName(uint32_t i)
{
    const int32_t n = blockNumbers[i];
    const auto it = oddNames.find(n);
    if (it != oddNames.end()) return it->second;
    return "*U" + std::to_string(n);
}

// Gives block i its name and number: the next number of the BLOCK table.
void nameBlock(uint32_t i)
{
    const int32_t n = nameIndexCount(NameKind::blocks);
    const std::string plain = std::string("*") + blockLetters[i] + std::to_string(n);
    std::string name = plain;
    // A DXF block of that name keeps it; this one gets a form of its own.
    for (int k = 1; nameIndexFind(NameKind::blocks, name.c_str()) >= 0; ++k)
        name = plain + "$" + std::to_string(k);
    matchBlockName(name.c_str(), 3);
    blockNumbers[i] = n;
    if (name != "*U" + std::to_string(n)) oddNames.emplace(n, name);
    // Line k of the flag index belongs to block k; names other records
    // registered in between keep flags 0.
    while (blockFlagCount() < n) writeToBlockFlagFile("0");
    writeToBlockFlagFile("1");
}

bool openCompanion()
{
    if (companion != nullptr) return true;
    if (companionFailed) return false;
    companion = std::tmpfile();
    if (companion == nullptr) {
        companionFailed = true;
        tempFileFailed = true;
        return false;
    }
    companionBuffer.used = 0;
    return true;
}

// The lines waiting in the companion's buffer, into the file.
void flushCompanionLines()
{
    if (companion == nullptr || companionBuffer.used == 0) return;
    if (std::fwrite(companionBuffer.bytes, 1, companionBuffer.used, companion) != companionBuffer.used) {
        companionFailed = true;
        tempFileFailed = true;
    }
    companionBuffer.used = 0;
}

void writeCompanion(int16_t code, const char* value)
{
    if (companion == nullptr) return;
    if (sizeof companionBuffer.bytes - companionBuffer.used < companionLineRoom) flushCompanionLines();
    // One line per value: a line end inside a text (binary DXF) becomes a blank.
    char* const line = companionBuffer.bytes + companionBuffer.used;
    const std::to_chars_result r = std::to_chars(line, line + 8, code);
    char* p = r.ptr;
    *p++ = '\n';
    for (std::size_t i = 0; i + 1 < groupTextSize && value[i] != '\0'; ++i)
        *p++ = value[i] == '\n' || value[i] == '\r' ? ' ' : value[i];
    *p++ = '\n';
    companionBuffer.used += static_cast<std::size_t>(p - line);
}

// The next line of the companion file as fgets reads it (up to size - 1
// bytes, its line feed included, a zero behind); its length, 0 at the end
// of the file or on an error.
std::size_t readCompanionLine(char* line, std::size_t size)
{
    CompanionBuffer& b = companionBuffer;
    for (;;) {
        const char* start = b.bytes + b.next;
        const std::size_t avail = b.used - b.next;
        const std::size_t most = avail < size - 1 ? avail : size - 1;
        const void* feed = std::memchr(start, '\n', most);
        std::size_t n = 0;
        if (feed != nullptr)
            n = static_cast<std::size_t>(static_cast<const char*>(feed) - start) + 1;
        else if (avail >= size - 1 || (b.atEnd && avail > 0))
            n = most;
        if (n != 0) {
            std::memcpy(line, start, n);
            line[n] = '\0';
            b.next += n;
            return n;
        }
        if (b.atEnd) return 0;
        std::memmove(b.bytes, start, avail);
        b.used = avail;
        b.next = 0;
        const std::size_t room = sizeof b.bytes - b.used;
        const std::size_t got = std::fread(b.bytes + b.used, 1, room, companion);
        b.used += got;
        if (got < room) {
            if (std::ferror(companion)) return 0;
            b.atEnd = true;
        }
    }
}

// Names the contents of a block use: their table records must be written
// before the definitions are read.
int16_t contentType = 0;   // 1 TEXT-like, 2 INSERT, 3 DIMENSION
void noteContentName(int16_t code, const char* value)
{
    switch (code) {
    case 0:
        contentType = (std::strcmp(value, "TEXT") == 0 || std::strcmp(value, "ATTDEF") == 0) ? 1
                      : std::strcmp(value, "INSERT") == 0                                   ? 2
                      : std::strcmp(value, "DIMENSION") == 0                                ? 3
                                                                                             : 0;
        if (contentType == 1) noteBlockDefinitionName(NameKind::shape, "STANDARD");
        break;
    case 8:
    case 1003: noteBlockDefinitionName(NameKind::layer, value); break;
    case 6: noteBlockDefinitionName(NameKind::ltype, value); break;
    case 7:
        if (contentType == 1) noteBlockDefinitionName(NameKind::shape, value);
        break;
    case 2:
        if (contentType >= 2) noteBlockDefinitionName(NameKind::blocks, value);
        break;
    case 3:
        if (contentType == 3) noteBlockDefinitionName(NameKind::dimstyle, value);
        break;
    case 1001: noteBlockDefinitionName(NameKind::appid, value); break;
    default: break;
    }
}

// ---- replay ----
uint32_t replayBlock = 0;
int replayStep = 0;      // 0-7 the BLOCK groups, 8 contents, 9-10 ENDBLK, 11 ENDSEC
char replayName[groupTextSize];
// The definitions follow the BLOCK table's order. A number below the next
// anonymous block's that no definition has (a block only an INSERT named,
// numbered in the same reading as the anonymous blocks) gets an empty
// definition: the BLOCK table's entries then point at their definitions in
// order, with those of no definition behind them all.
int32_t replayExpected = -1;   // the number the next definition has
int32_t replayGap = -1;        // the number of the empty definition in hand, or -1

bool newDecimal(char* text, std::size_t size, uint64_t v, int base)
{
    const std::to_chars_result r = std::to_chars(text, text + size - 1, v, base);
    if (r.ec != std::errc()) return false;
    *r.ptr = '\0';
    return true;
}

// The readings that write the entities: the block contents, the ENTITIES
// section in the entity pass, the BLOCKS section in the definition pass.
// Every other reading looks at the groups the translators hand on only for
// their 0 groups and names (and turns the spinner once a group).
bool writtenReading()
{
    return sink == Sink::companion || (current.inBlocks ? pass == ModernPass::definitions : pass == ModernPass::entities);
}

bool creates(bool inBlocks)
{
    if (inBlocks) return pass == ModernPass::blockNames;
    return pass == ModernPass::viewports || pass == ModernPass::entities;
}

} // namespace

const ModernEntity& modernEntity() { return current; }

void modernName(ModernNameKind kind, char* value)
{
    modernNameForm(kind, value);
}

void modernText(char* value)
{
    if (value[0] != '\0') convertModernText(value, groupTextSize);
}

void emitGroup(int16_t code, const char* value)
{
    switch (sink) {
    case Sink::stream: emitModernGroup(code, value); break;
    case Sink::companion:
        noteContentName(code, value);
        writeCompanion(code, value);
        break;
    }
}

bool modernNumbersWritten() { return writtenReading(); }

namespace {

// A number group: its text only in the readings that write the entities.
template <typename Number>
void emitNumber(int16_t code, Number value)
{
    if (!writtenReading()) {
        emitGroup(code, "");
        return;
    }
    if (sink == Sink::stream) {
        emitModernNumber(code, value);
    } else if constexpr (std::is_same_v<Number, double>) {
        // The shortest text, as NumberText's, of the reals written lately.
        char text[32];
        putShortestReal(text, value);
        emitGroup(code, text);
    } else {
        emitGroup(code, NumberText(value).text);
    }
}

}  // namespace

void emitReal(int16_t code, double value) { emitNumber(code, value); }

void emitInt(int16_t code, long value) { emitNumber(code, value); }

void emitPoint(int16_t code, double x, double y, double z)
{
    emitReal(code, x);
    emitReal(static_cast<int16_t>(code + 10), y);
    emitReal(static_cast<int16_t>(code + 20), z);
}

void setAnonymousPrefix(char letter) { anonymousLetter = letter; }

void setContentLook(const char* layer, int color)
{
    copyGroupText(contentLayer, sizeof contentLayer, layer);
    contentColor = color;
    contentLookSet = true;
}

void emitStart(const char* type, bool ownHandle)
{
    emitGroup(0, type);
    // New handles go only where the records are written: the block contents,
    // the ENTITIES section in the entity pass, the BLOCKS section in the
    // definition pass. The other passes do not look at handles.
    const bool written = writtenReading();
    if (ownHandle && sink != Sink::companion) {
        if (current.handle[0] != '\0') emitGroup(5, current.handle);
    } else if (written) {
        if (nextHandle < handseed) nextHandle = handseed;
        if (nextHandle <= largestSeen) nextHandle = largestSeen + 1;
        if (nextHandle == 0) nextHandle = 1;
        char text[20];
        newDecimal(text, sizeof text, nextHandle++, 16);
        for (char* p = text; *p; ++p)
            if (*p >= 'a' && *p <= 'f') *p = static_cast<char>(*p - 'a' + 'A');
        emitGroup(5, text);
    }
    if (sink == Sink::companion) {
        emitGroup(8, contentLookSet ? contentLayer : current.layer);
        const int color = contentLookSet ? contentColor : (current.hasColor ? current.color : -1);
        if (color >= 0) emitInt(62, color);
        return;
    }
    emitGroup(8, current.layer);
    if (current.ltype[0] != '\0') emitGroup(6, current.ltype);
    if (current.hasColor) emitInt(62, current.color);
    if (current.paperSpace) emitInt(67, 1);
}

void emitXdata()
{
    for (const XGroup& g : xdata) emitGroup(g.code, g.value.c_str());
}

void noteModernHandle(const char* value)
{
    uint64_t h;
    if (parseHex(value, h) && h > largestSeen) largestSeen = h;
}

void noteModernHandseed(const char* value)
{
    uint64_t h;
    if (parseHex(value, h)) handseed = h;
}

void beginModernEntity(const ModernTranslator* t, const char* type, bool inBlocks)
{
    translator = t;
    laterIndex = laterSeen[inBlocks]++;
    const std::vector<bool>& drawn = laterBlocks[inBlocks];
    const uint32_t k = inBlocks ? blocksSeen : entitiesSeen;   // the block it would be
    const std::size_t made = (inBlocks ? blocksBlocks : entitiesBlocks).size();
    knownBlock = (inBlocks ? pass == ModernPass::definitions : pass == ModernPass::entities) &&
                 laterIndex < drawn.size() && drawn[laterIndex] && k < made &&
                 k < (inBlocks ? blocksOverflow : entitiesOverflow);
    copyGroupText(current.type, sizeof current.type, type);
    current.handle[0] = '\0';
    std::strcpy(current.layer, "0");
    current.ltype[0] = '\0';
    current.color = 0;
    current.hasColor = false;
    current.paperSpace = false;
    current.inBlocks = inBlocks;
    xdata.clear();
    inXdata = false;
    seen5 = seen8 = seen6 = seen62 = seen67 = false;
    contentLookSet = false;
    anonymousLetter = 'U';
    sink = Sink::stream;
    if (t != nullptr && !knownBlock) t->start();
}

void modernEntityGroup(int16_t code, char* value)
{
    if (code >= 1000 || inXdata) {
        if (code < 1000) return;   // groups below 1000 inside extended data
        inXdata = true;
        switch (code) {
        case 1001: modernName(ModernNameKind::appid, value); break;
        case 1003: modernName(ModernNameKind::layer, value); break;
        case 1000: modernText(value); break;
        default: break;
        }
        if (xdata.size() < xdataLimit) xdata.push_back(XGroup{code, value});
        return;
    }
    switch (code) {
    case 5:
        if (!seen5) {
            seen5 = true;
            noteModernHandle(value);
            std::size_t n = 0;
            const char* v = value;
            while (*v == ' ') ++v;
            for (; hexDigitValue(v[n]) >= 0 && n < 16; ++n) current.handle[n] = v[n];
            current.handle[v[n] == '\0' ? n : 0] = '\0';
        }
        break;
    case 8:
        if (!seen8) {
            seen8 = true;
            char layer[groupTextSize];
            copyGroupText(layer, sizeof layer, value);
            modernName(ModernNameKind::layer, layer);
            if (layer[0] != '\0') std::memcpy(current.layer, layer, sizeof layer);
        }
        break;
    case 6:
        if (!seen6) {
            seen6 = true;
            copyGroupText(current.ltype, sizeof current.ltype, value);
            modernName(ModernNameKind::ltype, current.ltype);
        }
        break;
    case 62:
        if (!seen62) {
            seen62 = true;
            current.color = static_cast<int16_t>(groupInteger(value));
            current.hasColor = true;
        }
        break;
    case 67:
        if (!seen67) {
            seen67 = true;
            current.paperSpace = groupInteger(value) == 1;
        }
        break;
    default: break;
    }
    if (translator != nullptr && !knownBlock) translator->group(code, value);
}

ModernOutcome endModernEntity()
{
    const ModernTranslator* t = translator;
    translator = nullptr;
    if (t == nullptr) return ModernOutcome::leftOut;
    const ModernForm form = knownBlock ? ModernForm::block : t->finish();
    std::vector<bool>& drawn = laterBlocks[current.inBlocks];
    if (creates(current.inBlocks) && laterIndex == drawn.size()) drawn.push_back(form == ModernForm::block);
    knownBlock = false;
    if (form == ModernForm::leftOut) return ModernOutcome::leftOut;
    if (form == ModernForm::inPlace) {
        sink = Sink::stream;
        translator = t;
        return ModernOutcome::producing;
    }

    // An anonymous block: made at the first reading that numbers it.
    const bool inBlocks = current.inBlocks;
    std::vector<uint32_t>& list = inBlocks ? blocksBlocks : entitiesBlocks;
    const uint32_t k = inBlocks ? blocksSeen++ : entitiesSeen++;
    uint32_t& overflow = inBlocks ? blocksOverflow : entitiesOverflow;
    if (k >= list.size() && k < overflow && creates(inBlocks) && k == list.size() &&
        nameIndexCount(NameKind::blocks) + static_cast<int32_t>(pendingCount) >= blockTableLimit) {
        overflow = k;
        if (!overflowWarned) {
            overflowWarned = true;
            std::printf("\n    QUARN Warning : BLOCK table full, entities of later types drawn in place\n\n");
        }
    }
    if (k >= overflow) {
        sink = Sink::stream;
        translator = t;
        return ModernOutcome::producing;
    }
    if (k >= list.size()) {
        // A reading that cannot number the block (a search through the
        // section) hands on nothing, and counts nothing as left out.
        if (!creates(inBlocks) || k > list.size()) return ModernOutcome::queued;
        if (!openCompanion()) return ModernOutcome::leftOut;
        const uint32_t i = static_cast<uint32_t>(blockNumbers.size());
        blockNumbers.push_back(-1);
        blockLetters.push_back(anonymousLetter);
        list.push_back(i);
        sink = Sink::companion;
        while (t->produce()) {
        }
        writeCompanion(-2, "");   // end of the block's contents
        sink = Sink::stream;
        if (inBlocks) {
            pendingBlocks = true;
            ++pendingCount;
        } else
            nameBlock(i);
    }
    const uint32_t i = list[k];
    emitStart("INSERT", true);
    if (blockNumbers[i] >= 0)
        emitGroup(2, blockName(i).c_str());
    else
        ++insertsWithoutName;
    emitPoint(10, 0.0, 0.0, 0.0);
    emitXdata();
    return ModernOutcome::queued;
}

bool modernProduce()
{
    if (translator == nullptr) return false;
    if (!translator->produce()) {
        translator = nullptr;
        return false;
    }
    return true;
}

void resetModernEntities()
{
    translator = nullptr;
    if (companion != nullptr) std::fclose(companion);
    companion = nullptr;
    companionFailed = false;
    blockNumbers.clear();
    blockNumbers.shrink_to_fit();
    blockLetters.clear();
    blockLetters.shrink_to_fit();
    resetHatchWarning();
    oddNames.clear();
    entitiesBlocks.clear();
    entitiesBlocks.shrink_to_fit();
    blocksBlocks.clear();
    blocksBlocks.shrink_to_fit();
    for (std::vector<bool>& drawn : laterBlocks) {
        drawn.clear();
        drawn.shrink_to_fit();
    }
    laterSeen[0] = laterSeen[1] = 0;
    knownBlock = false;
    pendingBlocks = false;
    pendingCount = 0;
    entitiesOverflow = blocksOverflow = noOverflow;
    overflowWarned = false;
    insertsWithoutName = 0;
    entitiesSeen = blocksSeen = 0;
    nextHandle = 0;
    largestSeen = 0;
    handseed = 0;
    modernReplayOn = false;
    pass = ModernPass::header;
    sink = Sink::stream;
    resetCurveWarnings();
}

void startModernEntitiesPass(ModernPass p)
{
    // The blocks of the BLOCKS section get their numbers behind the DXF's own.
    if (pendingBlocks && pass == ModernPass::blockNames && p != ModernPass::blockNames) {
        for (uint32_t i : blocksBlocks)
            if (blockNumbers[i] < 0) nameBlock(i);
        pendingBlocks = false;
        pendingCount = 0;
    }
    pass = p;
    entitiesSeen = blocksSeen = 0;
    laterSeen[0] = laterSeen[1] = 0;
    translator = nullptr;
    knownBlock = false;
}

void startModernSection(bool blocks)
{
    if (blocks)
        blocksSeen = 0;
    else
        entitiesSeen = 0;
}

bool startModernReplay(int32_t nextNumber)
{
    if (blockNumbers.empty() || companion == nullptr) return false;
    replayExpected = nextNumber;
    replayGap = -1;
    flushCompanionLines();
    companionBuffer.used = companionBuffer.next = 0;
    companionBuffer.atEnd = false;
    if (std::fflush(companion) != 0 || std::fseek(companion, 0, SEEK_SET) != 0) {
        tempFileFailed = true;
        return false;
    }
    modernReplayOn = true;
    replayBlock = 0;
    replayStep = 0;
    return true;
}

int32_t modernReplayNumber()
{
    if (!modernReplayOn) return -1;
    if (replayGap >= 0) return replayGap;
    return replayBlock < blockNumbers.size() ? blockNumbers[replayBlock] : -1;
}

void endModernReplay()
{
    modernReplayOn = false;
    if (companion != nullptr) std::fclose(companion);
    companion = nullptr;
}


int16_t readModernReplayGroup(char* codetext, char* valuetext)
{
    auto give = [&](int16_t code, const char* value) {
        putModernCode(codetext, code);
        modernGroupCode = code;
        copyGroupText(valuetext, groupTextSize, value);
        return resultSuccess;
    };
    if (replayBlock >= blockNumbers.size()) {
        if (replayStep == 11) return resultReadError;
        replayStep = 11;
        return give(0, "ENDSEC");
    }
    switch (replayStep) {
    case 0: {
        const int32_t n = blockNumbers[replayBlock];
        if (replayExpected >= 0 && replayExpected < n) {
            replayGap = replayExpected;
            const char* name = nameIndexEntry(NameKind::blocks, replayGap);
            copyGroupText(replayName, sizeof replayName, name != nullptr ? name : "");
        } else {
            copyGroupText(replayName, sizeof replayName, blockName(replayBlock).c_str());
        }
        ++replayStep;
        return give(0, "BLOCK");
    }
    case 1: ++replayStep; return give(8, "0");
    case 2: ++replayStep; return give(2, replayName);
    case 3: ++replayStep; return give(70, replayGap >= 0 ? "0" : "1");
    case 4: ++replayStep; return give(10, "0.0");
    case 5: ++replayStep; return give(20, "0.0");
    case 6: ++replayStep; return give(30, "0.0");
    case 7: ++replayStep; return give(3, replayName);
    case 8: {
        if (replayGap >= 0) {
            replayStep = 9;
            return give(0, "ENDBLK");
        }
        char line[groupTextSize + 2];
        if (!readCompanionLine(line, sizeof line)) return resultReadError;
        const int16_t code = groupCode(line);
        if (code == -2) {
            // The value line of the end mark is empty.
            if (!readCompanionLine(line, sizeof line)) return resultReadError;
            replayStep = 9;
            return give(0, "ENDBLK");
        }
        std::size_t n = readCompanionLine(line, sizeof line);
        if (n == 0) return resultReadError;
        if (line[n - 1] == '\n') --n;
        if (n > groupTextSize - 1) n = groupTextSize - 1;
        putModernCode(codetext, code);
        modernGroupCode = code;
        std::memcpy(valuetext, line, n);
        valuetext[n] = '\0';
        return resultSuccess;
    }
    case 9:
        if (replayGap >= 0) {
            replayExpected = replayGap + 1;
            replayGap = -1;
        } else {
            if (blockNumbers[replayBlock] >= 0) replayExpected = blockNumbers[replayBlock] + 1;
            ++replayBlock;
        }
        replayStep = 0;
        return give(8, "0");
    default: return resultReadError;
    }
}

namespace {

struct EntitiesPlace {
    const ModernTranslator* translator = nullptr;
    uint32_t entitiesSeen = 0, blocksSeen = 0;
    uint32_t laterSeen[2] = {0, 0};
    uint32_t laterIndex = 0;
    bool knownBlock = false;
};
EntitiesPlace entitiesPlaces[modernSearchPlaces];

}  // namespace

void keepModernEntitiesPlace(int slot)
{
    if (slot < 0 || slot >= modernSearchPlaces) return;
    entitiesPlaces[slot] =
        EntitiesPlace{translator, entitiesSeen, blocksSeen, {laterSeen[0], laterSeen[1]}, laterIndex, knownBlock};
}

void resumeModernEntitiesPlace(int slot)
{
    if (slot < 0 || slot >= modernSearchPlaces) return;
    const EntitiesPlace& p = entitiesPlaces[slot];
    translator = p.translator;
    entitiesSeen = p.entitiesSeen;
    blocksSeen = p.blocksSeen;
    laterSeen[0] = p.laterSeen[0];
    laterSeen[1] = p.laterSeen[1];
    laterIndex = p.laterIndex;
    knownBlock = p.knownBlock;
    sink = Sink::stream;
}

void forgetModernEntitiesPlaces()
{
    for (EntitiesPlace& p : entitiesPlaces) p = EntitiesPlace{};
}

bool modernBlockTableFull()
{
    return entitiesOverflow != noOverflow || blocksOverflow != noOverflow;
}

uint64_t modernInsertsWithoutName() { return insertsWithoutName; }
