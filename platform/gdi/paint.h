#pragma once
// Painting: brushes realised for one DC, and the one routine that applies a raster operation
// with a pattern over a set of pixels under the DC's clip. Fills, pens, PatBlt and FillRect
// all end here.

#include <cstdint>
#include <vector>

#include "gdi/gdi_private.h"

namespace kinemo::gdi {

struct Pattern
{
    bool none = false; // a hollow brush or null pen: paints nothing
    bool solid = true;
    uint32_t value = 0;
    int width = 1;
    int height = 1;
    std::vector<uint32_t> values; // width × height pixel values of the destination
    std::vector<uint8_t> mask;    // when not empty: 0 where the pattern leaves pixels alone
    POINT origin{0, 0};           // surface coordinates of the pattern's (0, 0)

    // Pattern values of surface row y, columns x .. x + n - 1; paint gets the mask (1 where
    // painting happens) when the pattern has one.
    void fetch(int x, int y, int n, uint32_t* out, uint8_t* paint) const;
    bool masked() const { return !mask.empty(); }
};

Pattern solid_pattern(uint32_t value);
Pattern realize_brush(const Dc& dc, const BrushObject& brush);
// The brush of a pen: its colour, in the destination's pixel values.
Pattern pen_pattern(const Dc& dc);

// Applies rop3 with the pattern to the pixels of shape (device coordinates) inside the clip.
void paint_region(Dc& dc, const Region& shape, const Pattern& pattern, uint8_t rop3);

} // namespace kinemo::gdi
