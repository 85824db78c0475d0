// Little-endian byte images of the DWG's fixed-size numbers, and the value of
// a hexadecimal digit; shared by the writer's modules.
#pragma once

#include <bit>
#include <cstdint>

inline void storeshort(unsigned char* d, int16_t v)
{
    const uint16_t u = static_cast<uint16_t>(v);
    d[0] = static_cast<unsigned char>(u);
    d[1] = static_cast<unsigned char>(u >> 8);
}

inline void storelong(unsigned char* d, int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    d[0] = static_cast<unsigned char>(u);
    d[1] = static_cast<unsigned char>(u >> 8);
    d[2] = static_cast<unsigned char>(u >> 16);
    d[3] = static_cast<unsigned char>(u >> 24);
}

inline void storedouble(unsigned char* d, double x)
{
    const uint64_t u = std::bit_cast<uint64_t>(x);
    for (int i = 0; i < 8; ++i)
        d[i] = static_cast<unsigned char>(u >> (8 * i));
}

// Value of one hexadecimal digit (either case), -1 for any other character.
inline int hexdigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
