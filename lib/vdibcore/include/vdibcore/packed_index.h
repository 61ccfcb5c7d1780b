#pragma once
// Reading and writing one palette index in a row of a 1-, 4- or 8-bit DIB, most significant
// bits first.

#include <windef.h>

#include <cstdint>

namespace vdibcore {

inline uint32_t ReadPackedIndex(const BYTE* row, int64_t x, uint32_t bits)
{
    switch (bits) {
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
        return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    default:
        return row[x];
    }
}

inline void WritePackedIndex(BYTE* row, int64_t x, uint32_t bits, uint32_t value)
{
    switch (bits) {
    case 1: {
        BYTE bit = static_cast<BYTE>(0x80 >> (x & 7));
        row[x >> 3] = static_cast<BYTE>(value & 1 ? row[x >> 3] | bit : row[x >> 3] & ~bit);
        break;
    }
    case 4: {
        BYTE& packed = row[x >> 1];
        if (x & 1)
            packed = static_cast<BYTE>((packed & 0xF0) | (value & 0x0F));
        else
            packed = static_cast<BYTE>((packed & 0x0F) | (value & 0x0F) << 4);
        break;
    }
    default:
        row[x] = static_cast<BYTE>(value);
        break;
    }
}

} // namespace vdibcore
