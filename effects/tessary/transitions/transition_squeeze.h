#pragma once
// The line squeeze of Spin and Twist: a line of pixels shrunk toward its middle by a factor,
// each output pixel the mask-weighted average of the source pixels that fall on it; the pixels
// the squeezed line no longer covers take the fill.

#include <windef.h>

#include <cstdint>

namespace tessary {

struct SqueezeFill
{
    // Mask byte of the uncovered pixels; when not 0 they also take the colour.
    BYTE opacity = 0;
    BYTE red = 0;
    BYTE green = 0;
    BYTE blue = 0;
};

enum class EmptyAverage
{
    // Source pixels that all have mask 0 leave the output colour as it was.
    KeepColour,
    // ... or make it black.
    Black,
};

// pixels: count pixels of 3 bytes (blue, green, red); masks: count bytes. factor in (0, 1].
// The outputs have the same layout and may not overlap the inputs.
void SqueezeLine(const BYTE* pixels, const BYTE* masks, int32_t count, double factor,
                 const SqueezeFill& fill, EmptyAverage empty, BYTE* outPixels, BYTE* outMasks);

} // namespace tessary
