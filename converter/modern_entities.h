// Entity types of later releases drawn with release-12 entities.
//
// The filter hands the groups of such an entity to its type's translator;
// at the entity's end the translator says how it is drawn:
//  - in place: the entities it produces stand where the entity stood
//    (an LWPOLYLINE becomes a POLYLINE with its VERTEXes and SEQEND);
//  - as a block: the entities it produces go into a new anonymous block,
//    "*U" and its number in the BLOCK table (flags 1, base point 0,0,0,
//    contents in world coordinates), and one INSERT of that block at 0,0,0
//    stands where the entity stood, with the entity's handle, layer,
//    linetype, colour and extended data.
//
// A translator produces its entities piece by piece (produce() emits at most
// modernPieceLimit groups a call), so that an entity of any size streams
// through bounded buffers. The block contents go into a companion file
// while the entities are read and are read back as block definitions
// behind the DXF's own ones; the blocks get their names and numbers before
// the tables are written, with no pass of their own.
#pragma once

#include <cstdint>

#include "converter.h"
#include "modern_dxf.h"

// How an entity of a later type is drawn.
enum class ModernForm : uint8_t {
    leftOut,   // not at all: counted, and named in the left-out warning line
    inPlace,   // by the entities produce() emits, where it stood
    block,     // by an anonymous block of the entities produce() emits
};

// Most groups one call of a translator's produce() may emit.
constexpr int modernPieceLimit = 256;

struct ModernTranslator {
    void (*start)();                                 // a new entity: forget the last one
    void (*group)(int16_t code, const char* value);  // each of its groups but extended data
    ModernForm (*finish)();                          // after its last group
    bool (*produce)();                               // emits the next piece; false when done
};

// Translators of the later types (one source file per family).
extern const ModernTranslator lwpolylineTranslator;   // modern_polylines.cpp
extern const ModernTranslator meshTranslator;
extern const ModernTranslator ellipseTranslator;      // modern_curves.cpp
extern const ModernTranslator splineTranslator;       // SPLINE and HELIX
extern const ModernTranslator xlineTranslator;        // XLINE and RAY
// A new drawing: the curves' "drawn with fewer" warnings may be given again.
void resetCurveWarnings();                             // modern_curves.cpp
extern const ModernTranslator mtextTranslator;        // modern_mtext.cpp
extern const ModernTranslator tableTranslator;        // modern_dimensions.cpp: ACAD_TABLE
extern const ModernTranslator arcDimensionTranslator; // ARC_DIMENSION, LARGE_RADIAL_DIMENSION
extern const ModernTranslator leaderTranslator;
extern const ModernTranslator hatchTranslator;        // modern_hatch.cpp
extern const ModernTranslator multileaderTranslator;  // modern_multileader.cpp
extern const ModernTranslator mlineTranslator;
extern const ModernTranslator proxyTranslator;        // proxy_graphics.cpp: any other type

// ---- the entity in hand ----

// Its common properties, in their release-12 forms (first occurrence of each
// group counts).
struct ModernEntity {
    char type[32];              // its type name, upper case
    char handle[20];            // group 5, "" when it has none
    char layer[groupTextSize];  // group 8, "0" when it has none
    char ltype[groupTextSize];  // group 6, "" when it has none
    int16_t color;              // group 62
    bool hasColor;
    bool paperSpace;            // 67 1
    bool inBlocks;              // it stands in a block definition
};
const ModernEntity& modernEntity();

// ---- emitting release-12 groups ----
// They go where the entity's output goes: behind it into the DXF stream the
// translators read, or into its anonymous block.
void emitGroup(int16_t code, const char* value);
// A number's text is written only in the readings that write the entities
// (the block contents, the ENTITIES section in the entity pass, the BLOCKS
// section in the definition pass); the other passes look at no number a
// translator emits, and get the group with an empty value.
void emitReal(int16_t code, double value);
void emitInt(int16_t code, long value);
// True in the readings whose numbers are written: otherwise a translator may
// leave out computing them (never what decides how many groups it emits).
bool modernNumbersWritten();
// Groups code, code+10, code+20.
void emitPoint(int16_t code, double x, double y, double z);
// 0 `type`, then a handle (the entity's own when `ownHandle`, else a new one
// above $HANDSEED), layer, linetype, colour and paper space. Inside an
// anonymous block the entities take the contents' layer and colour (see
// setContentLook) and no linetype or paper-space flag.
void emitStart(const char* type, bool ownHandle);
// The entity's extended data.
void emitXdata();
// Layer and colour of the entities of the entity's anonymous block; until
// set, the entity's own. `layer` is a release-12 form; colour -1 leaves the
// colour out.
void setContentLook(const char* layer, int color);

// The letter after "*" of the entity's anonymous block name, 'U' unless set
// (hatches: 'X'); set in finish(), before returning ModernForm::block.
void setAnonymousPrefix(char letter);
// A new drawing: the hatch translator's once-per-file warning is due again
// (modern_hatch.cpp).
void resetHatchWarning();

// Release-12 forms of a name and a text from the DXF (in place, in a buffer
// of groupTextSize bytes).
void modernName(ModernNameKind kind, char* value);
void modernText(char* value);

// ---- values of the drawing's table entries ----
// Noted by the filter as it reads the TABLES section (before any entity is
// translated); names in their release-12 forms.
// Width factor (41) of a text style; 1 when unknown.
double modernStyleWidth(const char* style);
// DIMASZ (41) and DIMSCALE (40) of a dimension style: each that the entry
// holds is stored; false when there is no such entry.
bool modernDimstyleArrow(const char* dimstyle, double& dimasz, double& dimscale);
// The name of the entry at `index` (from 0, in the order of the DXF's table)
// of the LAYER or LTYPE table, as the DXF holds it; null when there is none.
const char* modernTableEntry(ModernNameKind kind, uint32_t index);

// ---- plumbing between the filter and the translators ----

enum class ModernOutcome : uint8_t {
    leftOut,     // nothing to hand on
    queued,      // everything is in the filter's queue
    producing,   // modernProduce() emits the rest, piece by piece
};

// A new entity of a later type in the ENTITIES or BLOCKS section.
void beginModernEntity(const ModernTranslator* t, const char* type, bool inBlocks);
// One of its groups (every group up to the next 0 group).
void modernEntityGroup(int16_t code, char* value);
// At its end.
ModernOutcome endModernEntity();
// Next piece of an entity drawn in place; false when it is done.
bool modernProduce();
// Forgets every anonymous block and the entity in hand (a new drawing).
void resetModernEntities();
// Largest handle of the drawing's entities seen so far, and $HANDSEED:
// new handles start above both.
void noteModernHandle(const char* value);
void noteModernHandseed(const char* value);
// Every reading of the ENTITIES or BLOCKS section meets its entities in the
// same order: the filter announces the start of each.
void startModernSection(bool blocks);
// A new pass (the filter's own part is done by startModernPass).
void startModernEntitiesPass(ModernPass pass);
// The counts of anonymous entities at the place a search for a section
// found (keepModernSearchPlace's slot), set again by a search going there.
void keepModernEntitiesPlace(int slot);
void resumeModernEntitiesPlace(int slot);
void forgetModernEntitiesPlaces();
// True while readModernGroup reads the anonymous block definitions.
extern bool modernReplayOn;
inline bool modernReplaying() { return modernReplayOn; }
int16_t readModernReplayGroup(char* codetext, char* valuetext);

// ---- table entries named by handle ----
// The name, as the DXF has it, of the BLOCK_RECORD (kind block) or STYLE
// (kind style) entry of a handle read in the TABLES section; false when
// no such entry was read. `name` has groupTextSize bytes.
bool modernRecordName(ModernNameKind kind, const char* handle, char* name);
