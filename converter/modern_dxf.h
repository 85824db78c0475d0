// Modern DXF (AC1012 and later) read as release 12: the binary flavour with
// two-byte group codes, the filter between the raw group reader and the
// translators that hands them release-12 groups only, and the names and
// texts of such a drawing in the forms a release-12 DWG holds.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

// The shortest text of a number that reads back as the same value.
struct NumberText {
    char text[64];
    template <class T>
    explicit NumberText(T value)
    {
        const std::to_chars_result r = std::to_chars(text, text + sizeof text - 1, value);
        *r.ptr = '\0';
    }
};

// ==== names ====
// Each kind of table name is a name space of its own.
enum class ModernNameKind : int { layer, ltype, style, block, dimstyle, appid, view, ucs, vport };
constexpr int modernNameKinds = 9;

// Longest name release 12 keeps.
constexpr std::size_t modernNameLimit = 31;

// Forgets the names of the previous drawing; called once per conversion,
// before its first group is read.
void resetModernNames();

// Rewrites `name` in place into its release-12 form. `name` is the text as the
// file holds it (in the encoding chosen by setModernTextEncoding), zero-ended,
// in a buffer of `size` bytes. The form: upper case, blanks and every other
// character that release 12 does not allow in a name ('A'-'Z', '0'-'9', '$',
// '-', '_') become '_' (one '_' per character, however many bytes it takes);
// a layer's leading '*' is dropped; a block's and a viewport's leading '*'
// stays (anonymous blocks, *ACTIVE); the blocks *MODEL_SPACE and *PAPER_SPACE
// (any case) become $MODEL_SPACE and $PAPER_SPACE. A form longer than
// modernNameLimit, or one already given to another name of the kind, is
// replaced by a short unique form. Names that differ only in the case of
// their letters are one name. The same name always gets the same form for
// the rest of the conversion.
void normalizeModernName(ModernNameKind kind, char* name, std::size_t size);

// normalizeModernName for a buffer of groupTextSize bytes, through a bounded
// cache of the names met before: a name keeps its form for the rest of the
// conversion, so a name met before is rewritten without a look into the
// name spaces. The cache is emptied with the name spaces (startModernFilter).
void modernNameForm(ModernNameKind kind, char* name);
// ==== end names ====

// ==== texts ====
// Chooses the encoding of the drawing's texts: UTF-8 from AC1021 on,
// otherwise the code page `dwgcodepage` names ("ANSI_1252" when null or
// empty). `acadver` is the $ACADVER value. Until it is called: ANSI_1252.
void setModernTextEncoding(const char* acadver, const char* dwgcodepage);

// True when the drawing's texts are UTF-8 (AC1021 and later).
bool modernTextIsUTF8();

// Converts a text value in place into the DWG's code page (the drawing's code
// page; ANSI_1252 for a UTF-8 drawing). \U+XXXX escapes of characters the code
// page holds become those characters; a character it cannot hold is written
// as its \U+XXXX escape. The result stays within `size` bytes, zero included,
// cut at a character boundary.
void convertModernText(char* text, std::size_t size);
// ==== end texts ====


// ==== modern reader ====
// Width of a binary DXF's group codes: 1 (release 12 and older, 255 escapes
// extended data) or 2 (AC1012 and later). Decided from the file by
// setDXFFileType.
extern int binaryCodeWidth;

// Form of a value in a binary DXF with two-byte codes.
enum class WideValue : uint8_t { text, real, int16, int32, int64, int8, chunk, unknown };

constexpr WideValue wideValueForm(int code) {
    if (code <= 9) return code >= 0 ? WideValue::text : WideValue::unknown;
    if (code <= 59) return WideValue::real;
    if (code <= 79) return WideValue::int16;
    if (code <= 89) return WideValue::unknown;
    if (code <= 99) return WideValue::int32;
    if (code <= 102 || code == 105) return WideValue::text;
    if (code <= 109) return WideValue::unknown;
    if (code <= 149) return WideValue::real;
    if (code <= 159) return WideValue::unknown;
    if (code <= 169) return WideValue::int64;
    if (code <= 179) return WideValue::int16;
    if (code <= 209) return WideValue::unknown;
    if (code <= 239) return WideValue::real;
    if (code <= 269) return WideValue::unknown;
    if (code <= 289) return WideValue::int16;
    if (code <= 299) return WideValue::int8;
    if (code <= 309) return WideValue::text;
    if (code <= 319) return WideValue::chunk;
    if (code <= 369) return WideValue::text;
    if (code <= 389) return WideValue::int16;
    if (code <= 399) return WideValue::text;
    if (code <= 409) return WideValue::int16;
    if (code <= 419) return WideValue::text;
    if (code <= 429) return WideValue::int32;
    if (code <= 439) return WideValue::text;
    if (code <= 459) return WideValue::int32;
    if (code <= 469) return WideValue::real;
    if (code <= 481) return WideValue::text;
    if (code == 999) return WideValue::text;
    if (code == 1004) return WideValue::chunk;
    if (code >= 1000 && code <= 1009) return WideValue::text;
    if (code >= 1010 && code <= 1059) return WideValue::real;
    if (code >= 1060 && code <= 1070) return WideValue::int16;
    if (code == 1071) return WideValue::int32;
    return WideValue::unknown;
}

// True while readGroup hands its groups through readModernGroup: from the
// start of each drawing until its version shows it is release 12 or older
// (only HEADER groups pass meanwhile), and for the whole of a modern drawing.
extern bool modernFilterOn;

// Called once per drawing when its flavour is known (by setDXFFileType), with
// the binary code width (1 for ASCII). Forgets the previous drawing: filter
// state, names, counts of left-out entities.
void startModernFilter(int codeWidth);

// One group as the file holds it (ASCII, or binary of either code width),
// without the filter; same results as readGroup.
int16_t readRawGroup(FILE* dxf, char* codetext, char* valuetext);
// readRawGroup that also gives the group's code as a number (groupCode of
// its text), read where the reader has it at hand; both in one register.
struct RawGroup {
    int16_t result;   // readRawGroup's
    int16_t code;     // when the result is resultSuccess
};
RawGroup readRawGroupCode(FILE* dxf, char* codetext, char* valuetext);

// readGroup of a drawing under the filter: the next release-12 group.
int16_t readModernGroup(FILE* dxf, char* codetext, char* valuetext);
// The code of the group readModernGroup handed on last (groupCode of its text).
extern int16_t modernGroupCode;

// A reading that wants only some codes (readWantedGroup's) need not have the
// others handed to it one by one. skimModernGroups lets go the groups the
// filter holds up to the first one `wanted` has, and, in the filter's usual
// state inside a release-12 entity (where what it does with a group depends
// on the group's code alone), passes over the groups in the file up to the
// next one that needs the filter; the result is the number of groups it
// would have handed on (the spinner's turns). The starts of the entity
// types in `passedStarts` (readWantedGroup's) are passed over there too,
// the skim going on inside the entity they start, and the groups `taken`
// holds are taken there.
struct GroupCodeSet;
struct TakenGroups;
long skimModernGroups(FILE* dxf, const GroupCodeSet& wanted, uint32_t passedStarts = 0,
                      const TakenGroups* taken = nullptr);
// The bits of the release-12 entity types that the filter starts in its
// usual state (all but VIEWPORT and BLOCK), less those named (upper case),
// for readWantedGroup's passedStarts.
uint32_t modernPlainStarts(std::initializer_list<const char*> except = {});
// The release-12 entity type (its bit there) of a 0 group whose name text
// stands in a buffer (`length` below 16 bytes, at least 16 bytes there; the
// bytes up to a zero byte are its text), -1 for none.
int modernStartType(const char* text, unsigned length);
// The way of each code below 256 there: stop (the group goes through the
// filter: a 0 group, an item that changes the filter's state, or a group the
// reading wants), drop (the filter leaves it out), pass (the filter hands it
// on as it is) or look (the filter notes its value, the handle or a name's
// form, and hands it on: `look` is called with the value's text). Codes from
// 256 to 998 are dropped, the others stop.
// A code of way name (a layer, linetype or text style) is looked at as one
// of way look, but through `name`, with the text as it stands in the
// buffer (`length` below 16 bytes, at least 16 bytes there): a name looked
// at once needs no second look, its form is kept (and put in `form`, room
// for groupTextSize bytes, when that is not null). The codes of the
// reading's taken groups (see readWantedGroupCounting) do not stop.
enum class SkimWay : uint8_t { stop, drop, pass, look, name };
struct SkimWays {
    SkimWay way[256];
    void (*look)(int16_t code, char* value);
    void (*name)(int16_t code, const char* text, unsigned length, char* form);
};
// For tests: skims on (as they start) or off, and the number of groups the
// skims let go or passed over that the filter would have handed on, since
// the filter last started.
void setModernSkims(bool on);
long modernGroupsSkimmed();
// Whether the skims are on; off, the readings of release-12 drawings pass
// over no starts of entities either (readWantedGroup's passedStarts).
bool modernSkimsOn();
// For tests: the short ways of the filter's usual states on (as it starts)
// or off: the readers' own reading of the groups of a release-12 entity
// (see modernUsual in converter.h) and the groups of an entity of a later
// type fed straight to its translator. Off, every group takes the filter's
// full way.
void setModernUsualReads(bool on);
// A 0 group met by a skim, its value's text as it stands in the buffer
// (`length` below 16 bytes, at least 16 bytes there): the ways inside the
// entity it starts when the filter has taken the start and the skim goes
// on there, else null (the skim stops in front of the group).
using SkimStart = const SkimWays* (*)(const char* text, unsigned length);
// The reader's part: the groups from the stream's buffer as `ways` says,
// up to a group that stops or one not wholly in the buffer; `turns` gets
// one for each group of way pass or look, and for each start that `start`
// (when not null) takes. The groups of way pass, look or name whose codes
// `taken` (when not null) holds go to its take with their values.
void skimRawGroups(FILE* dxf, const SkimWays& ways, long& turns, SkimStart start = nullptr,
                   const TakenGroups* taken = nullptr);

// The shortest text of `value` (std::to_chars's) into `out`, which has room
// for 32 bytes, ended by a zero; its length. The texts of the reals met
// lately are kept, and so are the values of the texts written.
std::size_t putShortestReal(char* out, double value);
// The value of a real whose text the filter wrote lately (in the pieces of a
// later type), as a text of that form reads: false when the text is not one
// of them.
bool recentModernReal(const char* text, double& value);

// The text of a group code, into a code buffer of groupTextSize bytes.
void putModernCode(char* codetext, int16_t code);
// Queues one release-12 group behind the one in hand; false when the queue
// is full (the group is lost).
bool emitModernGroup(int16_t code, const char* value);
// The same with the text of a number (NumberText's), for double and long.
template <class T>
bool emitModernNumber(int16_t code, T value);

// The passes of a conversion, announced by the pipeline before each of them
// (entity types of later releases become entities and anonymous blocks in
// some passes and are only read in others).
enum class ModernPass : uint8_t { header, blockNames, styles, viewports, entities, tables, definitions };
void startModernPass(ModernPass pass);

// Behind the DXF's own block definitions, the definition pass reads those
// of the anonymous blocks: startModernReplay returns false when there are
// none, else readGroup hands on their groups from then on (each BLOCK ...
// ENDBLK, then 0 ENDSEC) until endModernReplay. While a BLOCK group is in
// hand, modernReplayNumber gives its number in the BLOCK table. nextNumber:
// the number behind the DXF's own definitions; a number from there up to an
// anonymous block's that has no definition gets an empty one.
bool startModernReplay(int32_t nextNumber);
int32_t modernReplayNumber();
void endModernReplay();

// Searches for a section that go straight to the place an earlier search of
// the same conversion found (just behind the group 2 naming the section):
// keepModernSearchPlace, called there by that search, keeps what the
// reading left in the filter (false when the place cannot be kept: groups
// still in hand, or a drawing of unknown kind); resumeModernSearchPlace sets
// the filter as a reading up to that place leaves it (false when nothing is
// kept). A slot per search; forgetModernSearchPlaces at the start of each
// conversion.
constexpr int modernSearchPlaces = 4;
bool keepModernSearchPlace(int slot);
bool resumeModernSearchPlace(int slot);
void forgetModernSearchPlaces();
// True once the BLOCK table was full: entities of later types are then
// drawn in place in every reading, each reading printing their warnings.
bool modernBlockTableFull();
// The INSERTs of anonymous blocks handed on so far without their group 2
// (their blocks, of the BLOCKS section, are numbered at the end of the
// block-name pass; every later reading gives them the group).
uint64_t modernInsertsWithoutName();
// ==== end modern reader ====
