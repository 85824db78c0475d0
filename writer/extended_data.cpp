// Extended data items of AC1009 entity records.
//
// The items stand between the record head (with its extra-flags byte 8 and
// the size word at bytes 9-10) and the common fields. Each item is one type
// byte, the group code less 1000, and the value:
//   0     text: length byte and characters      1, 3, 70  16-bit number
//   2     brace: 0 for "{", 1 otherwise          4         length byte, bytes
//   5     handle: 8 bytes, most significant first
//   10-13 point: three doubles                   40-42     double
//   71    32-bit number
#include "byte_order.h"
#include "dwg_writer.h"

#include <cstring>

namespace {

// Bytes the item held in kvxd takes in the record; 0 for a code that has
// no item.
size_t itemsize()
{
    switch (kvxd.code) {
    case 1000: return 2 + strnlen(kvxd.value.text, 255);
    case 1001:
    case 1003:
    case 1070: return 3;
    case 1002: return 2;
    case 1004: return 2 + static_cast<size_t>(kvxd.datalen);
    case 1005: return 9;
    case 1010:
    case 1011:
    case 1012:
    case 1013: return 25;
    case 1040:
    case 1041:
    case 1042: return 9;
    case 1071: return 5;
    default: return 0;
    }
}


} // namespace

void startextendeddatawrite()
{
    xdatasize = 0;
    putshort(0);  // the size word, filled in when the record is completed
    xdatastart = static_cast<int16_t>(recpos);
}

int16_t writeextendeddata()
{
    const size_t n = itemsize();
    if (n == 0)
        return 1;
    // The common and type fields and the check value still have to follow.
    if (recpos + n + xdatatailreserve > recbufsize)
        return 0;

    putbyte(static_cast<uint8_t>(kvxd.code - 1000));
    switch (kvxd.code) {
    case 1000: {
        const size_t len = n - 2;
        putbyte(static_cast<uint8_t>(len));
        putbytes(kvxd.value.text, len);
        break;
    }
    case 1001:
    case 1003:
    case 1070:
        putshort(kvxd.value.int16);
        break;
    case 1002:
        putbyte(kvxd.value.byte == '{' ? 0 : 1);
        break;
    case 1004:
        putbyte(kvxd.datalen);
        putbytes(kvxd.value.raw, kvxd.datalen);
        break;
    case 1005:
        putbytes(kvxd.value.handle, 8);
        break;
    case 1010:
    case 1011:
    case 1012:
    case 1013:
        wr3real(kvxd.value.point);
        break;
    case 1040:
    case 1041:
    case 1042:
        putdouble(kvxd.value.real);
        break;
    case 1071:
        putlong(kvxd.value.int32);
        break;
    default:
        break;
    }
    return 1;
}

void writeBinaryData(const char *hextext)
{
    size_t n = strnlen(hextext, 2 * 255 + 1) / 2;  // a final odd digit is dropped
    if (n > 255)
        n = 255;
    kvxd.datalen = static_cast<uint8_t>(n);
    for (size_t i = 0; i < n; ++i) {
        // Each pair is read as a hexadecimal number as far as its digits go.
        int v = 0;
        for (int k = 0; k < 2; ++k) {
            int d = hexdigit(hextext[2 * i + k]);
            if (d < 0)
                break;
            v = v * 16 + d;
        }
        kvxd.value.raw[i] = static_cast<uint8_t>(v);
    }
}
