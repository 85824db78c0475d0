// Texts of a modern drawing in the code page a release-12 DWG holds.
//
// Drawings of AC1021 and later are UTF-8; earlier ones are in the code page
// their $DWGCODEPAGE names. Either may hold \U+XXXX escapes of characters
// the file's code page lacks. The DWG takes its texts in the drawing's code
// page (ANSI_1252 for a UTF-8 drawing): a character that code page holds is
// written as its bytes, any other as its \U+XXXX escape, so nothing is lost.
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "modern_dxf.h"

namespace {

const iconv_t noConverter = reinterpret_cast<iconv_t>(-1);
bool utf8Source = false;
iconv_t toCodePage = noConverter;  // UTF-32LE -> the DWG's code page
// The code page a drawing chose, opened at the first character that needs it:
// most drawings have none, and opening loads the C library's converters.
// Before any drawing chose its encoding the DWG's code page is ANSI_1252.
const char* toCodePageName = "CP1252";
bool toCodePageOpened = false;

struct CodePageName {
    const char* dxf;    // as $DWGCODEPAGE spells it
    const char* iconv;  // as the C library's converter knows it
};
constexpr CodePageName codePages[] = {
    {"ANSI_874", "CP874"},     {"ANSI_932", "CP932"},     {"ANSI_936", "CP936"},     {"ANSI_949", "CP949"},
    {"ANSI_950", "CP950"},     {"ANSI_1250", "CP1250"},   {"ANSI_1251", "CP1251"},   {"ANSI_1252", "CP1252"},
    {"ANSI_1253", "CP1253"},   {"ANSI_1254", "CP1254"},   {"ANSI_1255", "CP1255"},   {"ANSI_1256", "CP1256"},
    {"ANSI_1257", "CP1257"},   {"ANSI_1258", "CP1258"},   {"ANSI_1361", "CP1361"},   {"DOS437", "CP437"},
    {"DOS850", "CP850"},       {"DOS852", "CP852"},       {"DOS855", "CP855"},       {"DOS857", "CP857"},
    {"DOS860", "CP860"},       {"DOS861", "CP861"},       {"DOS863", "CP863"},       {"DOS864", "CP864"},
    {"DOS865", "CP865"},       {"DOS866", "CP866"},       {"DOS869", "CP869"},       {"DOS932", "CP932"},
    {"MACINTOSH", "MACINTOSH"}, {"BIG5", "BIG5"},         {"KSC5601", "CP949"},      {"JOHAB", "JOHAB"},
    {"GB2312", "GB2312"},      {"ISO8859-1", "ISO-8859-1"}, {"ISO8859-2", "ISO-8859-2"},
    {"ISO8859-3", "ISO-8859-3"}, {"ISO8859-4", "ISO-8859-4"}, {"ISO8859-5", "ISO-8859-5"},
    {"ISO8859-6", "ISO-8859-6"}, {"ISO8859-7", "ISO-8859-7"}, {"ISO8859-8", "ISO-8859-8"},
    {"ISO8859-9", "ISO-8859-9"}, {"ISO8859-10", "ISO-8859-10"},
};

bool equalFolded(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
        if (x == '\0') return true;
    }
}

const char* iconvName(const char* dwgcodepage) {
    if (dwgcodepage != nullptr)
        for (const CodePageName& cp : codePages)
            if (equalFolded(dwgcodepage, cp.dxf)) return cp.iconv;
    return "CP1252";
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The code point of a \U+XXXX escape at p, or -1.
long escapeAt(const char* p) {
    if (p[0] != '\\' || (p[1] != 'U' && p[1] != 'u') || p[2] != '+') return -1;
    long cp = 0;
    for (int i = 3; i < 7; ++i) {
        const int d = hexValue(p[i]);
        if (d < 0) return -1;
        cp = cp * 16 + d;
    }
    return cp;
}

// Decodes one UTF-8 sequence at p (n bytes on success); -1 when p does not
// start a well-formed sequence.
long utf8At(const unsigned char* p, std::size_t* n) {
    const unsigned b = p[0];
    std::size_t len;
    long cp;
    if (b >= 0xC2 && b <= 0xDF) len = 2, cp = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF) len = 3, cp = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4) len = 4, cp = b & 0x07;
    else return -1;
    for (std::size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return -1;
    *n = len;
    return cp;
}

// The bytes of code point `cp` in the DWG's code page; false when it has none.
bool encode(long cp, std::string& out) {
    if (cp < 0x80) {
        out.assign(1, static_cast<char>(cp));
        return cp != 0;
    }
    if (!toCodePageOpened) {
        toCodePage = iconv_open(toCodePageName, "UTF-32LE");
        // A code page the C library cannot convert to: ANSI_1252's.
        if (toCodePage == noConverter) toCodePage = iconv_open("CP1252", "UTF-32LE");
        toCodePageOpened = true;
    }
    if (toCodePage == noConverter) return false;
    unsigned char in[4] = {static_cast<unsigned char>(cp), static_cast<unsigned char>(cp >> 8),
                           static_cast<unsigned char>(cp >> 16), 0};
    char buf[16];
    char* inp = reinterpret_cast<char*>(in);
    std::size_t inleft = sizeof in;
    char* outp = buf;
    std::size_t outleft = sizeof buf;
    iconv(toCodePage, nullptr, nullptr, nullptr, nullptr);  // initial shift state
    const std::size_t r = iconv(toCodePage, &inp, &inleft, &outp, &outleft);
    iconv(toCodePage, nullptr, nullptr, &outp, &outleft);   // flush any pending byte
    if (r == static_cast<std::size_t>(-1) || r != 0 || outp == buf) return false;
    out.assign(buf, static_cast<std::size_t>(outp - buf));
    return true;
}

// The \U+XXXX escape of code point `cp` (a pair of them beyond U+FFFF).
std::string escapeOf(long cp) {
    char buf[32];
    if (cp > 0xFFFF) {
        const long v = cp - 0x10000;
        std::snprintf(buf, sizeof buf, "\\U+%04lX\\U+%04lX", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
    } else {
        std::snprintf(buf, sizeof buf, "\\U+%04lX", cp);
    }
    return buf;
}

}  // namespace

bool modernTextIsUTF8() { return utf8Source; }

void setModernTextEncoding(const char* acadver, const char* dwgcodepage) {
    // AC1021 and every later version text sort after "AC1020".
    utf8Source = acadver != nullptr && std::strlen(acadver) == 6 && std::strncmp(acadver, "AC", 2) == 0 &&
                 std::strcmp(acadver, "AC1021") >= 0;
    const char* name = utf8Source ? "CP1252" : iconvName(dwgcodepage);
    if (toCodePageOpened && std::strcmp(name, toCodePageName) == 0) return;   // the one in hand
    if (toCodePage != noConverter) iconv_close(toCodePage);
    toCodePage = noConverter;
    toCodePageOpened = false;
    toCodePageName = name;
}

void convertModernText(char* text, std::size_t size) {
    if (size == 0) return;
    // Most texts are plain ASCII without escapes: nothing to do.
    const char* scan = text;
    while (*scan != '\0' && static_cast<unsigned char>(*scan) < 0x80 && *scan != '\\') ++scan;
    if (*scan == '\0') return;

    std::string result;
    std::string piece;
    const char* p = text;
    while (*p != '\0') {
        long cp = escapeAt(p);
        std::size_t n = 7;
        if (cp < 0 && utf8Source && static_cast<unsigned char>(*p) >= 0x80)
            cp = utf8At(reinterpret_cast<const unsigned char*>(p), &n);
        if (cp < 0) {
            // A byte of the drawing's code page (or a stray byte of a UTF-8
            // drawing, kept as it is): the DWG takes it unchanged.
            piece.assign(1, *p);
            n = 1;
        } else if (!encode(cp, piece)) {
            piece = escapeOf(cp);
        }
        if (result.size() + piece.size() > size - 1) break;  // cut at a character
        result += piece;
        p += n;
    }
    std::memcpy(text, result.data(), result.size());
    text[result.size()] = '\0';
}
