#pragma once
// Raster operations. A ternary code's high byte is its truth table: bit (P·4 + S·2 + D) holds
// the result for pattern, source and destination bits P, S and D. A binary code R2_x is the
// truth table (x − 1) over (P·2 + D), so it maps onto the ternary table that ignores S, and
// one evaluator serves both.

#include <cstdint>

namespace kinemo::gdi {

// The general evaluator: every bit of the result through the truth table.
inline uint32_t rop3_general(uint8_t code, uint32_t p, uint32_t s, uint32_t d)
{
    uint32_t r = 0;
    for (int i = 0; i < 8; ++i)
        if ((code >> i) & 1)
            r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return r;
}

constexpr uint8_t rop2_to_rop3(int rop2)
{
    unsigned table = static_cast<unsigned>(rop2 - 1) & 15;
    uint8_t code = 0;
    for (int i = 0; i < 8; ++i) {
        int index = (((i >> 2) & 1) << 1) | (i & 1);
        if ((table >> index) & 1)
            code = static_cast<uint8_t>(code | (1 << i));
    }
    return code;
}

constexpr bool rop3_uses_source(uint8_t c)
{
    return (((c >> 2) ^ c) & 0x33) != 0;
}

constexpr bool rop3_uses_pattern(uint8_t c)
{
    return (((c >> 4) ^ c) & 0x0F) != 0;
}

constexpr bool rop3_uses_dest(uint8_t c)
{
    return (((c >> 1) ^ c) & 0x55) != 0;
}

// d[i] = rop(p[i], s[i], d[i]) & mask for i < n; s and p may be null when the code ignores
// them. rop3_row uses the specialised loops of the common codes when fast paths are on.
void rop3_row(uint8_t code, uint32_t* d, const uint32_t* s, const uint32_t* p, int n,
              uint32_t mask);
void rop3_row_general(uint8_t code, uint32_t* d, const uint32_t* s, const uint32_t* p, int n,
                      uint32_t mask);

} // namespace kinemo::gdi
