// Reading modern DXF (AC1012 to AC1032) as release 12: the binary flavour
// with two-byte group codes, and the filter between the raw group reader and
// the translators that hands them release-12 groups only.
#pragma once

#include <cstdint>
#include <cstdio>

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

// readGroup of a drawing under the filter: the next release-12 group.
int16_t readModernGroup(FILE* dxf, char* codetext, char* valuetext);

// True once the HEADER showed a $ACADVER of AC1012 or later.
bool modernDrawing();

// Entity types that release 12 lacks. A type's translator receives the
// entity's groups (its 0 group first, groups without meaning already left
// out) and then code -1 at its end; it hands on release-12 groups with
// emitModernGroup. A type without translator is left out, counted, and
// named in one warning line per drawing.
using ModernTranslator = void (*)(int16_t code, const char* value);
struct ModernType {
    const char* name;   // upper case
    ModernTranslator translate;
};
// Queues one release-12 group behind the one in hand; false when the queue
// is full (the group is lost).
bool emitModernGroup(int16_t code, const char* value);
// ==== end modern reader ====
