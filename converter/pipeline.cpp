// The conversion of one DXF file into one DWG file: the order of every pass
// over the DXF. Each pass after the HEADER section starts again just behind
// it, so that the DWG sections come out in file order: header block,
// entities, symbol tables, block definitions.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "converter.h"
#include "group_code.h"
#include "modern_dxf.h"

namespace {

// Stream buffer of the DXF: the file is read several times from endOfHeaders on.
constexpr size_t dxfBufferSize = 64 * 1024;
char dxfBuffer[dxfBufferSize];

// Buffer size of the DWG stream.
constexpr int dwgBufferSize = 4096;

// The current group, shared by every pass and handed to the entity translators.
char codeText[groupTextSize];
char valueText[groupTextSize];

bool writerStarted = false;

// The block-name pass met a SHAPE inside the block definitions.
bool blocksHaveShapes = false;

inline bool isGroup0(const char* value) {
    return quickGroupCode(codeText) == 0 && equalNoCase(valueText, value);
}

// The searches for a section. Every pass after the HEADER starts again
// behind it and searches for its section; the first search for a section in
// a conversion remembers where it ended (found: behind the group 2 naming
// the section; missing: behind the EOF group), with the turns the spinner
// made on the way and what the modern filter held there, and a later search
// for it goes straight there: it turns the spinner as often and leaves the
// filter and the group buffers as a reading from endOfHeaders leaves them.
// A search that failed (a file cut short) is not remembered. Nor is one of a
// modern drawing that passed over an ENTITIES section: through the filter
// the entities there give other groups in later passes (their anonymous
// blocks are made on the way), so a later reading turns the spinner another
// number of times.
enum class SearchKind : uint8_t { seek, find };
enum class SearchOutcome : uint8_t { unknown, found, missing };

struct SearchPlace {
    SearchKind kind;
    const char* name;
    SearchOutcome outcome = SearchOutcome::unknown;
    long position = -1;
    long turns = 0;              // of the spinner, in the first search
    bool filterOn = false;       // modernFilterOn in the first search
    bool passedEntities = false; // it passed over an ENTITIES section
    char code[groupTextSize]{};  // the group it ended with
    char value[groupTextSize]{};
};
SearchPlace searchPlaces[] = {{SearchKind::seek, "ENTITIES"}, {SearchKind::find, "BLOCKS"}};
static_assert(sizeof searchPlaces / sizeof searchPlaces[0] <= modernSearchPlaces);

bool sectionJumpsOn = true;
int sectionJumps = 0;   // made in this conversion

// The end of the BLOCKS section, where the block-name pass stops reading: a
// first search for ENTITIES, which reads the BLOCKS section before it, goes
// on from there. Its reading of BLOCKS hands on the groups the block-name
// pass read, and one more for each INSERT of an anonymous block that pass
// made (the group 2 with the block's name, known from the end of that pass
// on); the filter's state there is the same.
struct BlocksEnd {
    bool kept = false;
    long position = -1;   // behind the ENDSEC
    long turns = 0;       // of the spinner, from endOfHeaders
    bool filterOn = false;
};
BlocksEnd blocksEnd;
constexpr int blocksEndSlot = 2;
static_assert(blocksEndSlot >= static_cast<int>(sizeof searchPlaces / sizeof searchPlaces[0]) &&
              blocksEndSlot < modernSearchPlaces);

SearchPlace* searchPlace(SearchKind kind, const char* name) {
    for (SearchPlace& p : searchPlaces) {
        if (p.kind == kind && std::strcmp(p.name, name) == 0) return &p;
    }
    return nullptr;
}

int slotOf(const SearchPlace& p) { return static_cast<int>(&p - searchPlaces); }

void forgetSearchPlaces() {
    for (SearchPlace& p : searchPlaces) {
        p.outcome = SearchOutcome::unknown;
        p.position = -1;
        p.turns = 0;
    }
    blocksEnd = BlocksEnd{};
    forgetModernSearchPlaces();
    sectionJumps = 0;
}

// The end of a first search, the group it ended with in `code` and `value`.
void rememberSearch(FILE* dxf, SearchPlace* p, SearchOutcome outcome, long turns, const char* code,
                    const char* value) {
    if (p == nullptr || !sectionJumpsOn || p->outcome != SearchOutcome::unknown) return;
    const long at = std::ftell(dxf);
    if (at < 0) return;
    if (modernFilterOn && !keepModernSearchPlace(slotOf(*p))) return;
    p->outcome = outcome;
    p->position = at;
    p->turns = turns;
    p->filterOn = modernFilterOn;
    std::memcpy(p->code, code, groupTextSize);
    std::memcpy(p->value, value, groupTextSize);
}

// Straight to `position`, where a reading from endOfHeaders made `turns`
// turns of the spinner and left the modern filter as slot `slot` keeps it
// (`filterOn`: whether the filter was on there). False when the place
// cannot be gone to (the search is then made).
bool jumpTo(FILE* dxf, long position, long turns, bool filterOn, int slot) {
    if (!sectionJumpsOn || filterOn != modernFilterOn) return false;
    if (modernFilterOn && modernBlockTableFull()) return false;
    if (std::fseek(dxf, position, SEEK_SET) != 0) return false;
    if (modernFilterOn && !resumeModernSearchPlace(slot)) return false;
    turnSpinnerTimes(turns);
    ++sectionJumps;
    return true;
}

// A later search: straight to the remembered place, `code` and `value`
// getting the group the search ended with.
bool goToSearchPlace(FILE* dxf, const SearchPlace* p, char* code, char* value) {
    if (p == nullptr || p->outcome == SearchOutcome::unknown ||
        !jumpTo(dxf, p->position, p->turns, p->filterOn, slotOf(*p)))
        return false;
    std::memcpy(code, p->code, groupTextSize);
    std::memcpy(value, p->value, groupTextSize);
    return true;
}

// The block-name pass at the ENDSEC of the BLOCKS section that the first
// search for BLOCKS found: `turns` turns of the spinner since that search,
// `inserts` INSERTs that later readings give one group more, `sections`
// when it met a 0 SECTION on the way (a section left open: the sections
// are not where they seem).
void keepBlocksEnd(FILE* dxf, long turns, uint64_t inserts, bool sections) {
    const SearchPlace* blocks = searchPlace(SearchKind::find, "BLOCKS");
    if (!sectionJumpsOn || sections || blocks == nullptr || blocks->outcome != SearchOutcome::found ||
        blocks->passedEntities || blocks->filterOn != modernFilterOn) return;
    const long at = std::ftell(dxf);
    if (at < 0) return;
    if (modernFilterOn && !keepModernSearchPlace(blocksEndSlot)) return;
    blocksEnd = BlocksEnd{true, at, blocks->turns + turns + static_cast<long>(inserts), modernFilterOn};
}

// A first search for ENTITIES: straight to the end of BLOCKS, `turns`
// getting the turns of the reading up to there; false when it is not known.
bool goToBlocksEnd(FILE* dxf, long& turns) {
    if (!blocksEnd.kept || !jumpTo(dxf, blocksEnd.position, blocksEnd.turns, blocksEnd.filterOn, blocksEndSlot))
        return false;
    turns = blocksEnd.turns;
    return true;
}

// Seeks to the end of the HEADER section and searches for SECTION `name`:
// -1 when found, `missing` when not.
int16_t seekSection(FILE* dxf, const char* name, int16_t missing) {
    char code[groupTextSize];
    char value[groupTextSize];
    SearchPlace* place = searchPlace(SearchKind::seek, name);
    if (goToSearchPlace(dxf, place, code, value)) return resultSuccess;
    long turns = 0;
    const bool behindBlocks = std::strcmp(name, "ENTITIES") == 0 && goToBlocksEnd(dxf, turns);
    if (!behindBlocks && std::fseek(dxf, endOfHeaders, SEEK_SET) != 0) return missing;
    if (findStartOfCounting(dxf, "SECTION", name, code, value, turns) != resultSuccess) return missing;
    rememberSearch(dxf, place, SearchOutcome::found, turns, code, value);
    return resultSuccess;
}

// The result of findSection for a section that the DXF does not have.
constexpr int16_t sectionMissing = 0;

// findSection's search from where the stream is; `turns` counts the
// spinner's turns, `entities` is set when it passes an ENTITIES section.
int16_t searchSection(FILE* dxf, const char* name, long& turns, bool& entities) {
    static constexpr GroupCodeSet starts{0};
    int16_t r = readWantedGroupCounting(dxf, codeText, valueText, starts, turns);
    for (;;) {
        if (r != resultSuccess) return r;
        if (groupCode(codeText) == 0) {
            if (equalNoCase(valueText, "EOF")) return sectionMissing;
            if (equalNoCase(valueText, "SECTION")) {
                // The group behind 0 SECTION names the section; when it does
                // not, it is looked at as any other.
                r = readGroup(dxf, codeText, valueText);
                ++turns;
                if (r != resultSuccess) return r;
                if (groupCode(codeText) == 2) {
                    if (equalNoCase(valueText, name)) return resultSuccess;
                    if (equalNoCase(valueText, "ENTITIES")) entities = true;
                }
                continue;
            }
        }
        r = readWantedGroupCounting(dxf, codeText, valueText, starts, turns);
    }
}

// Seeks to the end of the HEADER section and searches for SECTION `name` of
// an optional section: -1 when found, sectionMissing when the file reaches
// its EOF group first, or the reader's failure (a file cut short).
int16_t findSection(FILE* dxf, const char* name) {
    SearchPlace* place = searchPlace(SearchKind::find, name);
    if (goToSearchPlace(dxf, place, codeText, valueText)) {
        return place->outcome == SearchOutcome::found ? resultSuccess : sectionMissing;
    }
    if (std::fseek(dxf, endOfHeaders, SEEK_SET) != 0) return resultReadError;
    long turns = 0;
    bool entities = false;
    const int16_t r = searchSection(dxf, name, turns, entities);
    if ((r == resultSuccess || r == sectionMissing) && !(entities && modernFilterOn)) {
        rememberSearch(dxf, place, r == resultSuccess ? SearchOutcome::found : SearchOutcome::missing, turns,
                       codeText, valueText);
        if (place != nullptr && place->outcome != SearchOutcome::unknown) place->passedEntities = entities;
    }
    return r;
}

// Numbers the blocks in BLOCKS order and records one flag line per block:
// the group 70 of its BLOCK entity, or "0" when it has none, so that line k
// of the flag file always belongs to block k. A BLOCK entity gives a block
// only with a name (its first group 2) that no earlier BLOCK had; the
// definition pass leaves the others out. The names that the entities of the
// definitions use (layers, linetypes, text styles, blocks, dimension styles,
// applications) are noted here, so that each table builder can give them
// their numbers before its table is written. A DXF without BLOCKS section
// has no blocks.
int16_t blockNamePass(FILE* dxf) {
    blocksHaveShapes = false;
    int16_t r = findSection(dxf, "BLOCKS");
    if (r == sectionMissing) return resultSuccess;
    if (r != resultSuccess) return r;
    const bool xdata = kvct.outputversion >= 4;  // extended data is written
    bool inBlock = false;      // inside a BLOCK entity
    bool named = false;        // the BLOCK entity had its group 2
    bool flagSeen = false;     // the BLOCK entity had its group 70
    bool textEntity = false;   // TEXT, ATTDEF or ATTRIB: group 7 is a style
    bool blockRef = false;     // INSERT or DIMENSION: group 2 is a block
    bool dimension = false;    // DIMENSION: group 3 is a dimension style
    char name[groupTextSize] = "";
    char flag[groupTextSize] = "0";
    // Only these groups matter here; the others are passed over unread.
    static constexpr GroupCodeSet noted{0, 2, 3, 6, 7, 8, 70, 1001, 1003};
    long turns = 0;              // of the spinner, for the search for ENTITIES
    bool sections = false;       // a 0 SECTION before the ENDSEC
    const uint64_t inserts = modernInsertsWithoutName();
    // Behind an entity of no interest here the starts of the entities of no
    // interest change nothing; layers and linetypes are noted as they come.
    static const uint32_t others =
        modernPlainStarts({"TEXT", "ATTDEF", "ATTRIB", "INSERT", "DIMENSION", "SHAPE"});
    static constexpr TakenGroups names{1 << 6 | 1 << 8, [](int16_t code, const char* value) {
                                           noteBlockDefinitionName(code == 8 ? NameKind::layer : NameKind::ltype, value);
                                       }};
    for (;;) {
        const bool atRest = !inBlock && !textEntity && !blockRef;
        r = readWantedGroupCounting(dxf, codeText, valueText, noted, turns, atRest ? others : 0, &names);
        if (r != resultSuccess) return r;
        const int16_t code = quickGroupCode(codeText);
        if (code == 0) {
            // Each name is compared only with the names of its first letter.
            const char first = static_cast<char>(valueText[0] | 0x20);
            if (first == 's' && equalNoCase(valueText, "SECTION")) sections = true;
            if (inBlock) {
                const bool defined = named && nameIndexFind(NameKind::blocks, name) < 0;
                if (defined) {
                    matchBlockName(name, 3);
                    writeToBlockFlagFile(flag);
                }
                noteBlockEntity(defined);
            }
            if (first == 'e' && equalNoCase(valueText, "ENDSEC")) {
                keepBlocksEnd(dxf, turns, modernInsertsWithoutName() - inserts, sections);
                break;
            }
            inBlock = first == 'b' && equalNoCase(valueText, "BLOCK");
            named = false;
            flagSeen = false;
            std::memcpy(flag, "0", 2);
            textEntity = (first == 't' && equalNoCase(valueText, "TEXT")) ||
                         (first == 'a' && (equalNoCase(valueText, "ATTDEF") || equalNoCase(valueText, "ATTRIB")));
            // Their translators give every text the style STANDARD first.
            if (textEntity) noteBlockDefinitionName(NameKind::shape, "STANDARD");
            dimension = first == 'd' && equalNoCase(valueText, "DIMENSION");
            blockRef = dimension || (first == 'i' && equalNoCase(valueText, "INSERT"));
            if (first == 's' && equalNoCase(valueText, "SHAPE")) blocksHaveShapes = true;
        } else if (code == 2 && inBlock) {
            if (!named) std::memcpy(name, valueText, groupTextSize);
            named = true;
        } else if (code == 70 && inBlock && !flagSeen) {
            std::memcpy(flag, valueText, groupTextSize);
            flagSeen = true;
        } else if (code == 8 || (code == 1003 && xdata)) {
            noteBlockDefinitionName(NameKind::layer, valueText);
        } else if (code == 6) {
            noteBlockDefinitionName(NameKind::ltype, valueText);
        } else if (code == 7 && textEntity) {
            noteBlockDefinitionName(NameKind::shape, valueText);
        } else if (code == 2 && blockRef) {
            noteBlockDefinitionName(NameKind::blocks, valueText);
        } else if (code == 3 && dimension) {
            noteBlockDefinitionName(NameKind::dimstyle, valueText);
        } else if (code == 1001 && xdata) {
            noteBlockDefinitionName(NameKind::appid, valueText);
        }
    }
    return resultSuccess;
}

// AC1009: records the status (group 68) of every VIEWPORT entity, "0" for one
// without it, in the order of the entities.
int16_t viewportPass(FILE* dxf) {
    int16_t r = seekSection(dxf, "ENTITIES", resultNoEntities);
    if (r != resultSuccess) return r;
    bool inViewport = false;
    static constexpr GroupCodeSet noted{0, 68};
    // Outside a VIEWPORT the starts of the other entities change nothing here.
    static const uint32_t others = modernPlainStarts();
    for (;;) {
        r = readWantedGroup(dxf, codeText, valueText, noted, inViewport ? 0 : others);
        if (r != resultSuccess) return r;
        const int16_t code = quickGroupCode(codeText);
        if (code == 0) {
            if (inViewport) writeToViewportStackFile("0");
            // Most names begin with neither letter.
            const char first = static_cast<char>(valueText[0] | 0x20);
            if (first == 'e' && equalNoCase(valueText, "ENDSEC")) return resultSuccess;
            inViewport = first == 'v' && equalNoCase(valueText, "VIEWPORT");
        } else if (code == 68 && inViewport) {
            writeToViewportStackFile(valueText);
            inViewport = false;
        }
    }
}

// The anonymous blocks that entities of later releases became, behind the
// DXF's own definitions: each under its number in the BLOCK table.
int16_t translateAnonymousBlocks(FILE* dxf, int32_t& blockcounter) {
    if (!startModernReplay(blockcounter)) return resultSuccess;
    int16_t r = readGroup(dxf, codeText, valueText);
    while (r == resultSuccess && !isGroup0("ENDSEC")) {
        if (isGroup0("BLOCK")) {
            blockcounter = modernReplayNumber();
            admitNextBlock();
        }
        r = processSectionGroup(dxf, codeText, valueText, &blockcounter);
    }
    endModernReplay();
    return r;
}

// Hands every group up to the section's ENDSEC to the entity translators;
// `start` opens the DWG section once the first group has been read. The
// block-definition pass then adds the anonymous blocks.
int16_t translateSection(FILE* dxf, void (*start)(), bool definitions) {
    int16_t r = readGroup(dxf, codeText, valueText);
    if (r != resultSuccess) return r;
    start();
    int32_t blockcounter = 0;
    startSequenceSection();
    for (;;) {
        // The code once per group; of the names only ENDSEC's first letter
        // needs a closer look here.
        if (quickGroupCode(codeText) != 0) {
            r = readGroup(dxf, codeText, valueText);
        } else {
            if ((valueText[0] | 0x20) == 'e' && equalNoCase(valueText, "ENDSEC")) break;
            r = processSectionEntity(dxf, codeText, valueText, &blockcounter);
        }
        if (r != resultSuccess) return r;
    }
    if (definitions && (r = translateAnonymousBlocks(dxf, blockcounter)) != resultSuccess) return r;
    finishSequenceSection();
    return resultSuccess;
}

// A failed write of the DWG or of an index file ends the conversion.
int16_t writeFailure() {
    flushTempFiles();
    if (outputfailed) return resultWriteDWG;
    if (tempFileFailed) return resultWriteTemp;
    return resultSuccess;
}

// Runs one builder; any failure becomes the builder's own code.
int16_t build(int16_t r, int16_t failure) {
    if (r != resultSuccess) return failure;
    return writeFailure();
}

int16_t buildTables(FILE* dxf) {
    int16_t r;
    if ((r = build(buildBlockHeaders(), resultBlockHeaders)) != resultSuccess) return r;
    if ((r = build(buildLayers(dxf), resultLayerTable)) != resultSuccess) return r;
    if ((r = build(buildShapes(dxf, 2), resultStyleTable)) != resultSuccess) return r;
    if ((r = build(buildLinetypes(dxf), resultLtypeTable)) != resultSuccess) return r;
    if ((r = build(buildViews(dxf), resultViewTable)) != resultSuccess) return r;
    if (kvct.outputversion >= 3) {
        if ((r = build(buildUCSs(dxf), resultUcsTable)) != resultSuccess) return r;
        if ((r = build(buildViewports(dxf), resultVportTable)) != resultSuccess) return r;
    }
    if (kvct.outputversion >= 4) {
        if ((r = build(buildAppids(dxf), resultAppidTable)) != resultSuccess) return r;
        if ((r = build(buildDimStyles(dxf), resultDimstyleTable)) != resultSuccess) return r;
        if ((r = buildViewportEntityHeaders()) != resultSuccess) return r;
    }
    return writeFailure();
}

// Every pass behind the DWG header block, in file order.
int16_t convertSections(FILE* dxf) {
    forgetSearchPlaces();
    resetEntityWarnings();
    startSequenceFile();
    startModernPass(ModernPass::header);
    int16_t r = setHeaderValues(dxf);
    if (r != resultSuccess) return r;
    writeheader();
    endOfHeaders = std::ftell(dxf);
    if (endOfHeaders < 0) return resultReadError;
    if ((r = writeFailure()) != resultSuccess) return r;

    startModernPass(ModernPass::blockNames);
    if ((r = blockNamePass(dxf)) != resultSuccess) return r;
    if ((r = writeFailure()) != resultSuccess) return r;
    startModernPass(ModernPass::styles);
    if (buildShapes(dxf, 1) != resultSuccess) return resultStyleTable;
    // A SHAPE whose shape no shape file lists keeps style 0: a drawing
    // without styles gets STANDARD there before the definitions need it.
    if (blocksHaveShapes && nameIndexCount(NameKind::shape) == 0) matchShapeName("STANDARD", 0);
    if ((r = writeFailure()) != resultSuccess) return r;
    if (kvct.outputversion >= 4) {
        startModernPass(ModernPass::viewports);
        if ((r = viewportPass(dxf)) != resultSuccess) return r;
        if ((r = writeFailure()) != resultSuccess) return r;
    }

    startModernPass(ModernPass::entities);
    if ((r = seekSection(dxf, "ENTITIES", resultNoEntities)) != resultSuccess) return r;
    if ((r = translateSection(dxf, startentitywrite, false)) != resultSuccess) return r;
    if ((r = writeFailure()) != resultSuccess) return r;

    startModernPass(ModernPass::tables);
    if ((r = buildTables(dxf)) != resultSuccess) return r;

    // A DXF without BLOCKS section gives a block-definition section of the
    // anonymous blocks alone.
    startModernPass(ModernPass::definitions);
    if ((r = findSection(dxf, "BLOCKS")) == sectionMissing) {
        startblockdefwrite();
        int32_t blockcounter = 0;
        startSequenceSection();
        if ((r = translateAnonymousBlocks(dxf, blockcounter)) != resultSuccess) return r;
        finishSequenceSection();
        endblockdefwrite();
        return writeFailure();
    }
    if (r != resultSuccess) return r;
    if ((r = translateSection(dxf, startblockdefwrite, true)) != resultSuccess) return r;
    endblockdefwrite();
    return writeFailure();
}

}  // namespace

void setSectionJumps(bool on) { sectionJumpsOn = on; }

int sectionJumpsMade() { return sectionJumps; }

int16_t quarnFile(const char* path) {
    dxfType = setDXFFileType(path);
    if (dxfType != dxfASCII && dxfType != dxfBinary) return dxfType;

    std::fputs(dxfType == dxfBinary ? "BINARY\n" : "ASCII\n", stdout);
    std::fflush(stdout);
    FILE* dxf = std::fopen(path, dxfType == dxfBinary ? "rb" : "r");
    if (dxf == nullptr) return resultOpenDXF;
    std::setvbuf(dxf, dxfBuffer, _IOFBF, dxfBufferSize);
    // A short sentinel leaves the stream at the end: the first read fails.
    if (dxfType == dxfBinary) skipBinarySentinel(dxf);

    // The DWG goes beside the DXF: the last three characters become "DWG".
    std::string dwgName(path);
    dwgName.replace(dwgName.size() >= 3 ? dwgName.size() - 3 : 0, 3, "DWG");

    if (!writerStarted) {
        initkv();
        writerStarted = true;
    }
    // Fresh name index files for this drawing. They are made before the DWG
    // is opened: a directory that cannot take them leaves an earlier DWG alone.
    if (createTempFiles() != resultSuccess) {
        std::fclose(dxf);
        return resultWriteTemp;
    }
    if (initializewrite(dwgName.c_str(), dwgBufferSize) == 0) {
        std::fclose(dxf);
        return resultOpenDWG;
    }

    int16_t r = convertSections(dxf);
    std::fclose(dxf);
    if (r == resultSuccess) {
        terminatewrite();
        if (outputfailed) r = resultWriteDWG;
        return r;
    }
    // A conversion that fails leaves nothing of its own: the unfinished DWG
    // is removed and an earlier DWG of that name stays as it was. A write
    // that failed on the way is what the user is told, unless the index
    // files were the cause.
    if (outputfailed && r != resultWriteTemp) r = resultWriteDWG;
    abandonwrite();
    return r;
}
