// The converter's own declarations: reader, pipeline, header translation,
// name index files, table builders and entity translators.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dwg_writer.h"

// ==== reader, pipeline, batch ====
// Result codes of a conversion: -1 success, the others name what failed.
constexpr int16_t resultSuccess = -1;
constexpr int16_t resultOpenDXF = -102;        // DXF not readable once its flavour was known
constexpr int16_t resultOpenDWG = -103;        // DWG could not be created
constexpr int16_t resultNoDXF = -104;          // DXF could not be opened at all
constexpr int16_t resultNotDXF = -105;         // neither ASCII nor binary DXF
constexpr int16_t resultReadError = -106;      // end of file or read error in the DXF
constexpr int16_t resultUnknownCode = -108;    // unknown binary group code
constexpr int16_t resultBadVersion = -109;     // $ACADVER names a version not written
constexpr int16_t resultNoEntities = -110;
constexpr int16_t resultLayerTable = -113;
constexpr int16_t resultAppidTable = -114;
constexpr int16_t resultStyleTable = -115;
constexpr int16_t resultLtypeTable = -116;
constexpr int16_t resultViewTable = -117;
constexpr int16_t resultUcsTable = -118;
constexpr int16_t resultVportTable = -119;
constexpr int16_t resultDimstyleTable = -120;
constexpr int16_t resultNoBlocks = -121;       // not returned: a missing BLOCKS section is an empty one
constexpr int16_t resultBlockHeaders = -122;
constexpr int16_t resultNoBlockDefs = -123;    // not returned either
constexpr int16_t resultWriteDWG = -124;       // a write, seek or close of the DWG failed
constexpr int16_t resultWriteTemp = -125;      // a name index file could not be written

// Size of the caller's buffers for one group: code text and value text.
constexpr int groupTextSize = 256;

// Flavour of the open DXF: 2 ASCII, 1 binary.
constexpr int16_t dxfASCII = 2;
constexpr int16_t dxfBinary = 1;
extern int16_t dxfType;
// DXF stream position just behind the HEADER section; every later pass seeks here.
extern long endOfHeaders;
// Degrees per radian; DXF angles are divided by it.
inline constexpr double radConv = 57.29577951308232;

// 2 (ASCII), 1 (binary), -104 (cannot be opened), -105 (neither). Leaves nothing open.
int16_t setDXFFileType(const char* path);
// Binary value readers used by readGroup; -1 on success, -106 on a short read.
int16_t readBinary(char* valuetext, FILE* dxf);
int16_t readString(char* valuetext, FILE* dxf);
int16_t readInteger(int16_t* value, FILE* dxf);
int16_t readFloat(double* value, FILE* dxf);
// A set of group codes (those 0 to 1087 can be members).
struct GroupCodeSet {
    uint64_t bits[17] = {};
    constexpr GroupCodeSet(std::initializer_list<int> codes) {
        for (int c : codes) bits[c / 64] |= uint64_t{1} << (c % 64);
    }
    constexpr bool has(int16_t code) const {
        const unsigned c = static_cast<uint16_t>(code);   // below 0: beyond every bit
        return c < 17 * 64 && ((bits[c / 64] >> (c % 64)) & 1) != 0;
    }
};
// Reads groups as readGroup does (the spinner turning once for each) until
// one whose code `wanted` holds, which it delivers as readGroup delivers it.
// The values of the groups passed over are not made into texts. Result as
// readGroup's for the group where it stops: -1 at a wanted group, else the
// failure of the group that could not be read.
//
// `passedStarts` (see modernPlainStarts): bits of release-12 entity types
// whose 0 groups the reading has no use for although `wanted` has code 0.
// Such a start may be passed over as the groups not wanted are (the spinner
// turning for it): in a modern drawing where the filter is in its usual
// state inside a release-12 entity, in an ASCII release-12 drawing anywhere.
// Every other 0 group is delivered.
int16_t readWantedGroup(FILE* dxf, char* codetext, char* valuetext, const GroupCodeSet& wanted,
                        uint32_t passedStarts = 0);
// Wanted groups that a reading takes as they come: each is handed to
// `take` with its value, as readGroup delivers it, in place of being
// delivered, and the reading goes on (codes below 16, bit c for code c).
struct TakenGroups {
    uint16_t codes;
    void (*take)(int16_t code, const char* value);
    bool has(int code) const { return static_cast<unsigned>(code) < 16 && ((codes >> code) & 1) != 0; }
};
// readWantedGroup that also adds the turns of the spinner it made (one per
// group read, the one delivered included) to `turnsMade`; the groups that
// `taken` (when not null) holds are taken there.
int16_t readWantedGroupCounting(FILE* dxf, char* codetext, char* valuetext, const GroupCodeSet& wanted,
                                long& turnsMade, uint32_t passedStarts = 0, const TakenGroups* taken = nullptr);
// `turns` turns of the spinner at once: the bytes of as many windmill calls.
void turnSpinnerTimes(long turns);
// Searches forward for group 0 name1 directly followed by group 2 name2
// (both compared without case): -1 when found, else the readGroup failure.
int16_t findStartOf(FILE* dxf, const char* name1, const char* name2);
// findStartOf that leaves the group it ended with in `codetext` and
// `valuetext` and adds the turns of the spinner it made to `turnsMade`.
int16_t findStartOfCounting(FILE* dxf, const char* name1, const char* name2, char* codetext, char* valuetext,
                            long& turnsMade);
// Prints the next spinner character and a carriage return.
void windmill();

// ---- readGroup ----
// Every pass reads every group through readGroup, so its usual case is
// inlined into the passes: the spinner's two bytes put straight into the room
// left in stdout's buffer, and an ASCII group whose two lines end within 32
// bytes of the stream's buffer taken from there with one look for both line
// feeds (the bytes stdio holds for the stream, the pointers getc_unlocked
// advances, so ftell and every other stdio call see the stream as if it had
// been read byte by byte). Everything else goes to readGroupAfterTurn.
extern bool modernFilterOn;
// Bytes of a binary group code: 1 (up to AC1009) or 2 (AC1012 and later).
extern int binaryCodeWidth;
// The integer a group code text begins with, reduced to 16 bits (0 when the
// text does not begin with a number).
int16_t groupCode(const char* codetext);
namespace groupReader {
// The spinner's bytes from its next turn on, as they lie in memory: the
// first two are the next turn (its character and a carriage return), and a
// turn rotates the word by those two bytes, so that the four turns of the
// period follow each other.
extern uint64_t spinnerTurns;
inline void advanceSpinner(unsigned turns) {
    const unsigned bits = 16 * (turns & 3);
    if (bits == 0) return;
    if constexpr (std::endian::native == std::endian::little)
        spinnerTurns = spinnerTurns >> bits | spinnerTurns << (64 - bits);
    else
        spinnerTurns = spinnerTurns << bits | spinnerTurns >> (64 - bits);
}
// readGroup behind its turn of the spinner.
int16_t readGroupAfterTurn(FILE* dxf, char* codetext, char* valuetext);
// One group of a binary DXF with one-byte codes lying wholly in the stream's
// buffer, as readGroupAfterTurn reads it; false, having read nothing, when
// the buffer holds too little or the group is not of the usual forms.
bool readBinaryShortGroup(FILE* dxf, char* codetext, char* valuetext);

// How a binary group with a one-byte code holds its value, and "%d" of each
// such code.
enum class BinaryForm : unsigned char { other, text, real, int16 };
struct OneByteCodes {
    BinaryForm form[256];
    char text[256][5];
    constexpr OneByteCodes() : form{}, text{} {
        for (int code = 0; code < 256; ++code) {
            BinaryForm f = BinaryForm::other;
            // Code 105 is the handle of DIMSTYLE entries (5 is DIMBLK there): a text.
            if (code <= 9 || code == 105) f = BinaryForm::text;
            else if (code <= 59) f = BinaryForm::real;
            else if (code <= 79) f = BinaryForm::int16;
            else if (code >= 140 && code <= 149) f = BinaryForm::real;
            else if (code >= 170 && code <= 179) f = BinaryForm::int16;
            else if (code >= 210 && code <= 239) f = BinaryForm::real;
            form[code] = f;
            const int digits = code < 10 ? 1 : code < 100 ? 2 : 3;
            for (int i = digits - 1, v = code; i >= 0; --i, v /= 10) text[code][i] = static_cast<char>('0' + v % 10);
        }
    }
};
inline constexpr OneByteCodes oneByteCodes;

// The texts of the reals met last: a drawing repeats a few values very often
// (zero for every Z of a flat drawing, one, the extrusion's 0 0 1, the
// coordinates a vertex shares with its neighbours). Each slot holds the bits
// of a real and its "%f" text (at most 15 characters and the zero); a slot
// that holds no real yet holds zero and the text of zero.
struct RecentReal {
    uint64_t bits;
    char text[16];
};
constexpr int recentRealBits = 12;
struct RecentReals {
    RecentReal slot[1 << recentRealBits];
    constexpr RecentReals() : slot{} {
        for (RecentReal& r : slot) {
            for (int i = 0; i < 8; ++i) r.text[i] = "0.000000"[i];
        }
    }
};
extern RecentReals recentReals;
// The slot of a real's bits.
inline RecentReal& recentRealFor(uint64_t bits) {
    return recentReals.slot[(bits * 0x9E3779B97F4A7C15ULL) >> (64 - recentRealBits)];
}

inline void turnOnce() {
#if defined(__GLIBC__)
    FILE* out = stdout;
    char* at = out->_IO_write_ptr;
    if (out->_IO_write_end - at >= 2) {
        // The word and the pointer in hand: the bytes stored into the
        // buffer cannot make them be loaded again.
        const uint64_t turns = spinnerTurns;
        std::memcpy(at, &turns, 2);
        out->_IO_write_ptr = at + 2;
        if constexpr (std::endian::native == std::endian::little)
            spinnerTurns = turns >> 16 | turns << 48;
        else
            spinnerTurns = turns << 16 | turns >> 48;
        return;
    }
#endif
    windmill();
}

#if defined(__GLIBC__) && defined(__SSE2__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Bit i set where byte i of the 16 bytes is a line feed.
inline uint32_t lineFeeds16(__m128i bytes) {
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
}
inline __m128i load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The line feeds of the 64 bytes the last ASCII group was found in, so that
// where the next group ends follows from a bit mask in hand instead of from
// a fresh look at the bytes after the last one: the next group's position
// then no longer waits for the previous group's bytes to be loaded and
// compared. The mask is a guess only: every group taken by it is checked
// against its own bytes (a seek, a refill of the buffer or another file may
// have put other bytes where the mask was made).
struct LineFeedWindow {
    const char* base;   // the first of the 64 bytes
    const char* next;   // where the group behind the last one taken starts
    uint64_t feeds;     // bit i: base[i] is a line feed; those before `next` cleared
};
extern LineFeedWindow lineFeedWindow;

// Bit i set where byte i of the 64 bytes at p is a line feed.
inline uint64_t lineFeeds64(const char* p) {
    const uint64_t lo = lineFeeds16(load16(p)) | lineFeeds16(load16(p + 16)) << 16;
    const uint64_t hi = lineFeeds16(load16(p + 32)) | lineFeeds16(load16(p + 48)) << 16;
    return lo | hi << 32;
}

// One group of an ASCII DXF, both lines ending within the first 32 of at
// least 64 bytes in the buffer; false, having read nothing, otherwise.
inline bool readShortGroup(FILE* dxf, char* codetext, char* valuetext, unsigned* codeTextLength = nullptr) {
    const char* p = dxf->_IO_read_ptr;
    if (dxf->_IO_read_end - p < 64) return false;
    LineFeedWindow& window = lineFeedWindow;
    const char* base = window.base;
    uint64_t feeds = window.feeds;
    if (p != window.next || (feeds & (feeds - 1)) == 0) [[unlikely]] {
        // The last group did not end here, or the window holds less than
        // this group's two line feeds: a new window from here.
        base = p;
        feeds = lineFeeds64(p);
        if ((feeds & (feeds - 1)) == 0) return false;
        window.base = p;
    }
    const unsigned start = static_cast<unsigned>(p - base);
    const unsigned codeLength = static_cast<unsigned>(__builtin_ctzll(feeds)) - start;
    const unsigned groupLength = static_cast<unsigned>(__builtin_ctzll(feeds & (feeds - 1))) - start;   // up to the value's line feed
    const char* codeEnd = p + codeLength;
    const char* valueEnd = p + groupLength;
    const char* value = codeEnd + 1;
    const unsigned valueLength = groupLength - codeLength - 1;
    // The window's line feeds from here on, as the bits of the bytes at p.
    const uint64_t named = feeds >> start;
    const __m128i a = load16(p);
    // Both lines are shorter than the texts' limit: the bytes looked at are
    // copied, and each text ends at its line (a CR before the line feed not
    // included).
    _mm_storeu_si128(reinterpret_cast<__m128i*>(codetext), a);
    if (groupLength < 16) [[likely]] {
        // The bytes' own line feeds up to the value's: exactly the two the
        // window names, or the window is not this group's.
        if (static_cast<unsigned>(__builtin_ctzll((lineFeeds16(a) ^ named) | uint64_t{1} << 63)) <= groupLength) {
            window.next = nullptr;
            return false;
        }
        std::memcpy(valuetext, value, 16);
    } else {
        const __m128i b = load16(p + 16);
        const uint64_t here = lineFeeds16(a) | static_cast<uint64_t>(lineFeeds16(b)) << 16;
        if (groupLength >= 32 || static_cast<unsigned>(__builtin_ctzll((here ^ named) | uint64_t{1} << 63)) <= groupLength) {
            window.next = nullptr;
            return false;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(codetext + 16), b);
        std::memcpy(valuetext, value, 32);
    }
    // The value's line starts behind a line feed: the byte before its end
    // is in the group whatever its length.
    const unsigned codeText = codeLength - (codeLength != 0 && codeEnd[-1] == '\r');
    codetext[codeText] = '\0';
    valuetext[valueLength - (valueEnd[-1] == '\r')] = '\0';
    if (codeTextLength != nullptr) *codeTextLength = codeText;
    window.next = valueEnd + 1;
    window.feeds = (feeds & (feeds - 1)) & ((feeds & (feeds - 1)) - 1);
    dxf->_IO_read_ptr = const_cast<char*>(valueEnd + 1);
    return true;
}

// A binary group with a one-byte code: a real whose text is among the recent
// ones, a 16-bit integer from 0 to 255 or a text shorter than 16 bytes, taken
// here; every other group goes to readBinaryShortGroup.
inline bool readBinaryGroupInBuffer(FILE* dxf, char* codetext, char* valuetext) {
    const char* p = dxf->_IO_read_ptr;
    if (dxf->_IO_read_end - p >= 320) {
        const unsigned code = static_cast<unsigned char>(p[0]);
        const BinaryForm form = oneByteCodes.form[code];
        if (form == BinaryForm::real) {
            uint64_t bits;
            std::memcpy(&bits, p + 1, 8);
            const RecentReal& recent = recentRealFor(bits);
            if (recent.bits == bits) {
                std::memcpy(valuetext, recent.text, 16);
                std::memcpy(codetext, oneByteCodes.text[code], 5);
                dxf->_IO_read_ptr += 9;
                return true;
            }
        } else if (form == BinaryForm::int16) {
            // Flags, colours and counts: mostly below 256, whose "%d" is that of a code.
            const unsigned value = static_cast<unsigned char>(p[1]) | static_cast<unsigned>(static_cast<unsigned char>(p[2])) << 8;
            if (value < 256) {
                std::memcpy(valuetext, oneByteCodes.text[value], 5);
                std::memcpy(codetext, oneByteCodes.text[code], 5);
                dxf->_IO_read_ptr += 3;
                return true;
            }
        } else if (form == BinaryForm::text) {
            const __m128i first = load16(p + 1);
            const uint32_t zeros = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(first, _mm_setzero_si128())));
            if (zeros != 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(valuetext), first);
                std::memcpy(codetext, oneByteCodes.text[code], 5);
                dxf->_IO_read_ptr += 2 + static_cast<unsigned>(__builtin_ctz(zeros));
                return true;
            }
        }
    }
    return readBinaryShortGroup(dxf, codetext, valuetext);
}
// Where the next group starts in the stream's buffer.
inline const char* nextGroupByte(FILE* dxf) { return dxf->_IO_read_ptr; }
#else
inline bool readShortGroup(FILE*, char*, char*, unsigned* = nullptr) { return false; }
inline const char* nextGroupByte(FILE*) { return nullptr; }
inline bool readBinaryGroupInBuffer(FILE* dxf, char* codetext, char* valuetext) {
    return readBinaryShortGroup(dxf, codetext, valuetext);
}
#endif

// The code of a line of the usual form, blanks and then one to eight digits,
// without a branch per character: `w` holds the line's bytes at its top
// (`unused` bits of zeros below); blanks count as zeros and the digits are
// summed in three steps. False when the line has another form.
inline bool swarCode(uint64_t w, int unused, int16_t* code) {
    constexpr uint64_t eachByte = 0x0101010101010101ULL;
    const uint64_t used = ~uint64_t{0} << unused;
    const uint64_t high = eachByte * 0x80;
    const uint64_t x = w ^ (eachByte * 0x30);   // a digit becomes 0 to 9
    const uint64_t digit = ~(((x & ~high) + eachByte * 0x76) | x) & high & used;
    const uint64_t b = w ^ (eachByte * 0x20);   // a blank becomes 0
    const uint64_t blank = ~(((b & ~high) + eachByte * 0x7F) | b) & high & used;
    // Every byte a digit or a blank, at least one digit, and no blank behind
    // the first digit.
    if ((digit | blank) != (high & used) || digit == 0 || blank >= (digit & (0 - digit))) return false;
    uint64_t v = (x & ~((blank >> 7) * 0xFF)) & used;   // blanks and the bytes below the line: 0
    v = (v * 10) + (v >> 8);
    v = (((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
         (((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >> 32;
    *code = static_cast<int16_t>(static_cast<uint32_t>(v));
    return true;
}

// The code of a code line of one to seven bytes in the usual form (blanks,
// then digits), from its bytes in the low bytes of `w`: false for a line of
// another form. A drawing has few distinct code lines: the code of each such
// line seen lately is kept under its bytes and its length (in the low byte,
// which the line leaves free).
struct SeenLine {
    uint64_t line = 0;   // the line's key: its bytes at the top, its length in the low byte
    int16_t code = 0;
};
// 1024 slots: the code lines of one drawing, a few dozen, seldom share one.
inline SeenLine seenLines[1024];
inline uint64_t lineKey(uint64_t w, int length) {
    return w << ((8 - length) * 8) | static_cast<uint64_t>(length);
}
inline SeenLine& seenLine(uint64_t key) { return seenLines[(key * 0x9E3779B97F4A7C15ULL) >> 54]; }
inline bool recentLineCode(uint64_t w, int length, int16_t* code) {
    const uint64_t key = lineKey(w, length);
    SeenLine& slot = seenLine(key);
    if (slot.line == key) {
        *code = slot.code;
        return true;
    }
    // The line's last byte to the top, zeros below its first.
    if (!swarCode(key & ~uint64_t{0xFF}, (8 - length) * 8, code)) return false;
    slot = SeenLine{key, *code};
    return true;
}

// The code of the ASCII group readShortGroup has just read from `line` in
// the stream's buffer, its code text of `length` bytes, as groupCode reads
// the text: a line of the usual form is read from the buffer's bytes (a
// load from the text just stored in pieces would wait for the stores).
inline int16_t codeOfLine(const char* line, unsigned length, const char* codetext) {
    if constexpr (std::endian::native == std::endian::little) {
        if (length - 1 < 7) {
            uint64_t w;
            std::memcpy(&w, line, 8);
            int16_t code;
            if (recentLineCode(w, static_cast<int>(length), &code)) return code;
        }
    }
    return groupCode(codetext);
}

}  // namespace groupReader

// The filter of modern drawings in its usual state inside a release-12
// entity with nothing pending (nothing queued, produced or replayed), where
// what it does with a group depends only on the group's code: `ways` holds
// the way of each code there, and is null in every other state. The
// readers take the groups of ASCII drawings there themselves.
// The ways: pass (on as it is), look (on once `lookAt` has seen it: a handle
// noted, a name's form or a text's release-12 form put in its place), drop
// (left out), full (into the filter: readFrom). A table holds the ways of
// the codes below 256; codes from 256 to 998 and below 0 are dropped, the
// others take the full way.
namespace modernUsual {
enum Way : uint8_t { pass, look, drop, full };
extern const uint8_t* ways;
inline unsigned wayOf(const uint8_t* ways, int16_t code) {
    if (static_cast<uint16_t>(code) < 256) return ways[code];
    return code >= 999 ? unsigned{full} : unsigned{drop};
}
void lookAt(int16_t code, char* valuetext);
// lookAt for a layer, linetype or style (codes 6 to 8) of a text below 16
// bytes, the value's text as it stands in the stream's buffer at `text`
// (with at least 16 bytes there): the form of a name met before is put in
// its place without the filter's look.
void lookAtName(int16_t code, const char* text, unsigned length, char* valuetext);
// readGroup behind its turn of the spinner for a group read in that state
// whose way is full.
int16_t readFrom(FILE* dxf, char* codetext, char* valuetext, int16_t code);
}  // namespace modernUsual
extern bool modernReplayOn;
extern int16_t modernGroupCode;

// Reads one group into the two groupTextSize buffers: -1, -106 (end of file or
// read error) or -108 (unknown binary group code, after a FATAL ERROR line).
inline int16_t readGroup(FILE* dxf, char* codetext, char* valuetext) {
    // The usual forms print nothing: their turn of the spinner may follow
    // the reading, which then does not wait for the spinner's stores.
    if (!modernFilterOn) {
        if (dxfType == dxfASCII) {
            if (groupReader::readShortGroup(dxf, codetext, valuetext)) {
                groupReader::turnOnce();
                return resultSuccess;
            }
        } else if (binaryCodeWidth == 1) {
            if (groupReader::readBinaryGroupInBuffer(dxf, codetext, valuetext)) {
                groupReader::turnOnce();
                return resultSuccess;
            }
        }
    }
    groupReader::turnOnce();
    return groupReader::readGroupAfterTurn(dxf, codetext, valuetext);
}

namespace modernUsual {
// The look at a group of way look that readShortGroup has just read from
// `line` (its code text of `length` bytes).
inline void lookAtRead(FILE* dxf, const char* line, unsigned length, int16_t code, char* valuetext) {
    // The value's line lies behind the code's (a CR before its line feed,
    // if any) and ends in front of the next group.
    const char* text = line + length + (line[length] == '\r') + 1;
    const char* end = groupReader::nextGroupByte(dxf) - 1;
    const unsigned n = static_cast<unsigned>(end - text) - (end[-1] == '\r');
    if (code >= 6 && code <= 8 && n < 16)
        lookAtName(code, text, n, valuetext);
    else
        lookAt(code, valuetext);
}
// The next group handed on in the usual state of an ASCII drawing, its turn
// of the spinner made when `turn`: true with readGroup's result in `result`,
// false (nothing handed on; groups left out may have been passed over) when
// the filter is in another state or the next group does not lie wholly in
// the stream's buffer.
template <bool turn>
inline bool readGroupIn(FILE* dxf, char* codetext, char* valuetext, int16_t& result) {
    const uint8_t* ways = modernUsual::ways;
    if (ways == nullptr || modernReplayOn || dxfType != dxfASCII) return false;
    for (;;) {
        const char* line = groupReader::nextGroupByte(dxf);
        unsigned length;
        if (!groupReader::readShortGroup(dxf, codetext, valuetext, &length)) return false;
        const int16_t code = groupReader::codeOfLine(line, length, codetext);
        const unsigned way = wayOf(ways, code);
        if (way == drop) continue;
        if constexpr (turn) groupReader::turnOnce();
        if (way == full) {
            result = readFrom(dxf, codetext, valuetext, code);
        } else {
            if (way == look) lookAtRead(dxf, line, length, code, valuetext);
            modernGroupCode = code;
            result = resultSuccess;
        }
        return true;
    }
}
}  // namespace modernUsual

// readGroup for the loops that read most groups of a modern drawing: the
// groups of a release-12 entity in the filter's usual state are taken here,
// the filter's code of the group read is in modernGroupCode.
inline int16_t readGroupUnderFilter(FILE* dxf, char* codetext, char* valuetext) {
    int16_t r;
    if (modernUsual::readGroupIn<true>(dxf, codetext, valuetext, r)) return r;
    groupReader::turnOnce();
    return groupReader::readGroupAfterTurn(dxf, codetext, valuetext);
}
// Reads past the 22-byte sentinel of a binary DXF just opened; false when short.
bool skipBinarySentinel(FILE* dxf);

// True when the two texts are equal, ASCII letters compared without case.
bool equalNoCase(const char* a, const char* b);

// Converts one DXF file into the DWG beside it; returns a result code.
int16_t quarnFile(const char* path);
// Whether the passes' searches for a section go straight to where the first
// search of the conversion found it (the default) or search every time;
// either way the output is the same.
void setSectionJumps(bool on);
// How many searches of the last conversion went straight to their section.
int sectionJumpsMade();
// Prints the usage line.
void helpNotes();
// The message printed for a failure code; nullptr for success and for codes
// that have none (those get the UNKNOWN ERROR CODE line).
const char* resultMessage(int16_t code);
// Value of one hexadecimal digit (either case), -1 for any other character.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
// ==== end reader, pipeline, batch ====

// ==== header translation ====
// First pass over a DXF file: selects AC1009, resets kvhd to its defaults and
// stores every known HEADER variable up to the section end, selecting the
// output version named by $ACADVER. Returns -1 at the section end, -109 for a
// version that is not written, or the reader's failure code. The current
// layer ($CLAYER) is looked up in the layer index like an entity's layer, so
// the index files must exist (createTempFiles) before this pass.
int16_t setHeaderValues(FILE* dxf);
// ==== end header translation ====

// ==== name index files and table builders ====
// Name index files: one text file per table kind in the current directory,
// "%d,%s\n" per line (number, name), line k carrying number k. Beside each file
// the converter keeps an in-memory index (case-folded name -> number), so a
// lookup costs one hash probe; new names are appended to the file. The first
// 64 lines of a file are flushed as they are appended, later ones when the
// file's buffer fills and at flushTempFiles.
//
// A lookup or writer used before createTempFiles creates its file first.
//
// Set when creating or appending to any index file failed since the last
// createTempFiles(); the pipeline checks it after each pass (block names,
// first STYLE pass, viewports, entities, each builder, block definitions),
// after flushTempFiles, and then ends the conversion with resultWriteTemp
// (-125).
extern bool tempFileFailed;
// Writes out what the files hold in their buffers; a failure sets
// tempFileFailed.
void flushTempFiles();

// Creates the twelve files anew (unlinking any old file or link of that name
// first) and resets the in-memory indexes; -1, or resultWriteTemp.
int16_t createTempFiles();
// Removes the twelve files (missing ones are passed over) and forgets the indexes.
void deleteTempFiles();
// One creator per file, as createTempFiles calls them; -1 or resultWriteTemp.
int16_t createLinetypeFile();
int16_t createLayerFile();
int16_t createAppidFile();
int16_t createShapeFile();
int16_t createViewportFile();
int16_t createViewFile();
int16_t createUCSFile();
int16_t createDimStyleFile();
int16_t createBlockNameFile();
int16_t createBlockFlagFile();
int16_t createShapeTableFile();
int16_t createVportStackFile();

// Lookups: give `name` its number (appending it to the index when new) and
// store the number where `mode` says. Mode 3 registers only everywhere; mode
// 0 registers a name that a record refers to without storing it.
//   matchLayername    1: kvenhd.layer   2: kvxd value (1003)   4: kvhd.clayer
//   matchLinetype     1: kvenhd.ltype   2: kvtb LAYER ltype
//                     BYLAYER / BYBLOCK (any case) are not table entries and
//                     are never registered: mode 1 stores the output version's
//                     by-layer / by-block value, mode 2 stores nothing.
//   matchAppidName    1: kvxd value (1001)
//   matchBlockName    1: INSERT blocknum   2: DIMENSION dimblock
//   matchDimStyleName 1: DIMENSION dimstyle
//   matchShapeName    1: TEXT style  2: ATTDEF style  4: ATTRIB style (bytes)
//                     5: register, then addShapesToShapeTableFile(name, number)
//   matchViewName, matchViewportName, matchUCSName: register only
void matchLayername(const char* name, int16_t mode);
void matchLinetype(const char* name, int16_t mode);
void matchAppidName(const char* name, int16_t mode);
void matchBlockName(const char* name, int16_t mode);
void matchDimStyleName(const char* name, int16_t mode);
void matchShapeName(const char* name, int16_t mode);
void matchViewName(const char* name, int16_t mode);
void matchViewportName(const char* name, int16_t mode);
void matchUCSName(const char* name, int16_t mode);

// SHAPE group 2: stores the style and shape number of the first shape of that
// name (case-insensitive) into the SHAPE record; unknown names store nothing.
void matchShapeTable(const char* name);
// Appends one "style,shape,name" line per shape of the compiled shape file
// `path` (read only when it is a regular file); always -1.
int16_t addShapesToShapeTableFile(const char* path, int16_t styleNumber);
// Block-name pass: one line per BLOCK entity (the text of its group 70; the
// pipeline passes "0" for a BLOCK without group 70); -1.
int16_t writeToBlockFlagFile(const char* text);
// Viewport pass (AC1009): one line per VIEWPORT entity, "<group 68>,STACK"
// (the pipeline passes "0" for a VIEWPORT without group 68); -1.
int16_t writeToViewportStackFile(const char* text);

// True for the linetype names BYLAYER and BYBLOCK (any case): special values,
// not linetype table entries.
bool isSpecialLinetype(const char* name);

// In-memory view of the indexes, for the table builders and tests.
enum class NameKind : int { ltype, layer, appid, shape, viewport, view, ucs, dimstyle, blocks };
// Number of lines of the index (its next number).
int32_t nameIndexCount(NameKind kind);
// The name on line k as first registered (nullptr beyond the end).
const char* nameIndexEntry(NameKind kind, int32_t k);
// Number of `name` (case-insensitive), -1 when the index lacks it. Registers nothing.
int32_t nameIndexFind(NameKind kind, const char* name);
// True once a lookup of this kind stored a number into a record (any mode
// but register-only) since the index was created: some record of the DWG
// refers to an entry of that table.
bool nameIndexReferenced(NameKind kind);
// Names that records of the block definitions refer to. The block-name pass
// notes them (each once; BYLAYER and BYBLOCK are no linetypes); each table
// builder gives those of its kind their numbers, behind the names of its DXF
// table and before its records are written, so that every number those
// records hold names a record while the numbers of all other names stay as
// they were. createTempFiles and deleteTempFiles forget them.
void noteBlockDefinitionName(NameKind kind, const char* name);
void registerBlockDefinitionNames(NameKind kind);
// Lines of "blockflg.$ac" and their values; 0 beyond the last line.
int32_t blockFlagCount();
uint8_t blockFlagValue(int32_t k);
// Lines of "vportstk.$ac" and their status values (the number before the comma).
int32_t viewportStackCount();
int16_t viewportStackValue(int32_t k);

// Table builders: -1, or the reader's failure code. A missing table is an
// empty one: LAYER, STYLE and LTYPE then get one record of default values per
// index line, the others one per name when records refer to them.
int16_t buildBlockHeaders();
int16_t buildLayers(FILE* dxf);
int16_t buildShapes(FILE* dxf, int16_t mode);  // 1: number only, 2: number and write
int16_t buildLinetypes(FILE* dxf);
int16_t buildViews(FILE* dxf);
int16_t buildUCSs(FILE* dxf);
int16_t buildViewports(FILE* dxf);
int16_t buildAppids(FILE* dxf);
int16_t buildDimStyles(FILE* dxf);
// The viewport entity header (VX) table of AC1009, from "vportstk.$ac"; -1.
int16_t buildViewportEntityHeaders();
// ==== end name index files and table builders ====

// ==== entity translators ====
// Entity translation. Every function here takes the current DXF group in the
// caller's two 256-byte buffers (code text, value text) and returns -1 for
// success or the reader's failure code. A translator is entered with its
// entity's own 0 group in the buffers and leaves the next 0 group in them.

// Hands one group of the ENTITIES or BLOCKS section to its translator (a 0
// group naming a known entity type), or skips it. `blockcounter` numbers the
// BLOCK entities of the block-definition pass.
int16_t processENTITIES(FILE* dxf, char* code, char* value, int32_t* blockcounter);
// What the dispatcher makes of the value of a 0 group: the kind of entity
// (for the sequence rules) and its translator. Names are matched without
// regard to case; `kind` is other for every name that no translator takes.
enum class EntityKind : uint8_t { other, block, endblk, vertex, attrib, seqend, polyline, insert, entity };
struct EntityType {
    EntityKind kind;
    int16_t (*translate)(FILE*, char*, char*);   // nullptr for other, block and endblk
};
EntityType entityTypeOf(const char* value);
// processENTITIES for a 0 group whose value entityTypeOf has looked up.
int16_t translateEntity(FILE* dxf, char* code, char* value, int32_t* blockcounter, EntityType type);
// AC1002 files have no 3DLINE, 3DFACE or DIMENSION record: processENTITIES
// skips such entities and says so once per type ("    QUARN Warning : Entity
// 3DFACE has no AC1002 record, left out"). This starts the count of a new
// file: each type warns again.
void resetEntityWarnings();

// Resets kvenhd to the start values of an entity of type `type`.
void initEntityHeader(int16_t type);
// Stores a group code that every entity may carry (5, 6, 8, 38, 39, 62, 67,
// 210, 220, 230) into kvenhd: -1 when taken, -2 for any other code.
int16_t setGeneralCodes(int16_t groupcode, const char* value);
// Converts a handle text of hexadecimal digits: destination 1 = kvenhd.handle
// and kvenhd.handlelen, 2 = the first 8 bytes of kvxd.value.
void setHandle(const char* text, int16_t destination);
// Prints the unsupported-group warning for `entityname`.
void unknownGroupCodeWarning(int16_t groupcode, const char* entityname);

// Value conversions of the translators. Leading blanks are skipped and
// reading stops at the first character that does not fit; a text that is no
// number gives 0. groupInteger reads a 32-bit decimal integer (an int16 field
// keeps its low 16 bits, a byte field its low 8 bits); groupAngle reads
// degrees and gives radians.
double groupReal(const char* value);
int32_t groupInteger(const char* value);
double groupAngle(const char* value);
// Copies a value text into a text field of `size` bytes, cut to fit.
void copyGroupText(char* field, std::size_t size, const char* value);

// The loop every translator runs after it has reset kvenhd and set its start
// values: reads the entity's groups up to the next 0 group, storing the common
// codes and handing every other code below 1000 to `storegroup`, which returns
// false for a code the entity does not know (then the warning names
// `entityname`); a null `storegroup` ignores such codes silently. Extended
// data goes to processXDATA. Then the record is written. Returns -1, or the
// reader's failure code (nothing written).
using EntityGroupStore = bool (*)(int16_t groupcode, const char* value);
int16_t translateEntityGroups(FILE* dxf, char* code, char* value, const char* entityname,
                              EntityGroupStore storegroup);

// Simple entities.
int16_t processLINE(FILE* dxf, char* code, char* value);
int16_t process3DLINE(FILE* dxf, char* code, char* value);
int16_t processPOINT(FILE* dxf, char* code, char* value);
int16_t processCIRCLE(FILE* dxf, char* code, char* value);
int16_t processARC(FILE* dxf, char* code, char* value);
int16_t processTRACE(FILE* dxf, char* code, char* value);
int16_t processSOLID(FILE* dxf, char* code, char* value);
int16_t process3DFACE(FILE* dxf, char* code, char* value);
int16_t processSHAPE(FILE* dxf, char* code, char* value);
int16_t processTEXT(FILE* dxf, char* code, char* value);

// Entities that refer to tables or come in sequences.
int16_t processINSERT(FILE* dxf, char* code, char* value);
int16_t processATTDEF(FILE* dxf, char* code, char* value);
int16_t processATTRIB(FILE* dxf, char* code, char* value);
int16_t processSEQEND(FILE* dxf, char* code, char* value);
int16_t processPOLYLINE(FILE* dxf, char* code, char* value);
int16_t processVERTEX(FILE* dxf, char* code, char* value);
int16_t processDIMENSION(FILE* dxf, char* code, char* value);
int16_t processVIEWPORT(FILE* dxf, char* code, char* value);

// x, y or z of a point from groups base, base+10, base+20; false for any
// other code.
inline bool storePoint(double* p, int16_t c, int16_t base, const char* value) {
    const int d = c - base;
    if (d != 0 && d != 10 && d != 20) return false;
    p[d / 10] = groupReal(value);
    return true;
}
// The point of groups 10/20/30 whose z is also the entity's elevation.
inline bool storeElevatedPoint(double* p, int16_t c, const char* value) {
    if (!storePoint(p, c, 10, value)) return false;
    if (c == 30) kvenhd.elevation = p[2];
    return true;
}
// The insertion point (10/20/30, z also the elevation) and the text
// properties shared by TEXT, ATTDEF and ATTRIB; the vertical justification is
// group 73 in TEXT and 74 in the attributes.
bool textPropertyGroup(int16_t c, const char* value, double* inspt, kventextprops& t, int16_t vjustgroup);
// ==== end entity translators ====

// ==== extended data and block definitions ====
// Entered with the first group of code 1000 or above in the buffers; starts the
// record (writeentity1), reads the extended data up to the next 0 group and, in
// AC1009 files, appends its items. Before AC1009 the groups are read and
// skipped. When the items do not all fit in the record, the first that does
// not and all after it are left out and one warning line names the entity.
// Returns -1 or the reader's failure code.
int16_t processXDATA(FILE* dxf, char* code, char* value);
// ---- well-formed sequences (entity_sequences.cpp) ----
// What the section loop mends in a malformed DXF; each kind prints one
// warning line per file.
enum class MendKind : int {
    vertexLeftOut,      // VERTEX without an open POLYLINE
    attribLeftOut,      // ATTRIB without an open INSERT with attributes
    seqendLeftOut,      // SEQEND without an open sequence
    seqendAdded,        // sequence interrupted or left open
    endblkAdded,        // definition interrupted by a BLOCK or left open
    endblkLeftOut,      // ENDBLK without an open definition
    outsideDefinition,  // entity of the BLOCKS section outside any definition
    blockLeftOut,       // definition without a BLOCK table record of its own
    noBlockName,        // INSERT or DIMENSION without a block name
};
// Prints the warning of `kind` unless it was printed for this file already.
void mendWarning(MendKind kind);
// A new DXF file: every warning may be printed again, no BLOCK entity noted.
void startSequenceFile();
// Block-name pass: one call per BLOCK entity, in order; `defined` when it got
// a BLOCK table record (a name of its own that no earlier BLOCK had).
void noteBlockEntity(bool defined);
// The next BLOCK entity of the block-definition pass has a BLOCK table
// record of its own (one that the block-name pass did not read).
void admitNextBlock();
// The section loop: startSequenceSection before the first group of the
// ENTITIES or BLOCKS section, processSectionGroup for each group (in place of
// processENTITIES, which it calls), finishSequenceSection at its ENDSEC
// (writes the SEQEND and ENDBLK still due).
void startSequenceSection();
int16_t processSectionGroup(FILE* dxf, char* code, char* value, int32_t* blockcounter);
// processSectionGroup for a group known to be a 0 group.
int16_t processSectionEntity(FILE* dxf, char* code, char* value, int32_t* blockcounter);
void finishSequenceSection();

// Set by a translator's group store while the entity in hand cannot be
// written (an INSERT or DIMENSION that names no block): translateEntityGroups
// then reads its groups, writes nothing and clears it.
extern bool entityLeftOut;

// BLOCK and ENDBLK translators. Outside the block-definition pass they read
// the entity's groups and write nothing.
int16_t processBLOCK(FILE* dxf, char* code, char* value);
int16_t processENDBLK(FILE* dxf, char* code, char* value);
// ==== end extended data and block definitions ====
