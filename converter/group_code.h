// The code of a group, read from its code text inside the loops that take
// the code of every group: the usual text (blanks, then one to four digits)
// is read in line, any other goes to groupCode. Both give the same code.
#pragma once

#include <cstdint>

#include "converter.h"

inline int16_t quickGroupCode(const char* codetext) {
    const char* p = codetext;
    while (*p == ' ') ++p;
    // Each character is looked at only behind a digit, so never past the
    // text's terminator.
    unsigned v = static_cast<unsigned>(static_cast<unsigned char>(p[0])) - '0';
    if (v <= 9) {
        unsigned d = static_cast<unsigned>(static_cast<unsigned char>(p[1])) - '0';
        if (d > 9) return static_cast<int16_t>(v);
        v = v * 10 + d;
        d = static_cast<unsigned>(static_cast<unsigned char>(p[2])) - '0';
        if (d > 9) return static_cast<int16_t>(v);
        v = v * 10 + d;
        d = static_cast<unsigned>(static_cast<unsigned char>(p[3])) - '0';
        if (d > 9) return static_cast<int16_t>(v);
        v = v * 10 + d;
        d = static_cast<unsigned>(static_cast<unsigned char>(p[4])) - '0';
        if (d > 9) return static_cast<int16_t>(v);
    }
    return groupCode(codetext);
}
