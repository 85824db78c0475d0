// Modern DXF (AC1012 and later) read as release 12: the names and texts of
// such a drawing in the forms a release-12 DWG holds.
#pragma once

#include <cstddef>
#include <cstdint>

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
