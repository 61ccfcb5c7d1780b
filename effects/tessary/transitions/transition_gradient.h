#pragma once
// The linear colour-and-opacity gradient generator: a 24-bit image of the colours and a grey
// image of the opacities, the stops laid along a direction given in degrees.

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tessary {

// colour: a COLORREF, or the foreground (kForegroundStop) or background (kBackgroundStop)
// colour handed to the generator. location and midpoint in percent.
struct ColorStop
{
    COLORREF colour;
    int16_t location;
    int16_t midpoint;
};

inline constexpr COLORREF kForegroundStop = static_cast<COLORREF>(-1);
inline constexpr COLORREF kBackgroundStop = static_cast<COLORREF>(-2);

// The low byte of the word is the opacity in percent, its high half the location in percent.
struct OpacityStop
{
    uint32_t opacityAndLocation;
    int16_t midpoint;
};

struct GradientSpec
{
    int32_t invert = 0;
    // Carried for other kinds of gradient; the linear one does not use them.
    int32_t centreX = 0;
    int32_t centreY = 0;
    std::string name;
    int32_t reserved = 0;
    // Empty: the background colour at 0 and the foreground colour at 100.
    std::vector<ColorStop> colourStops;
    // Empty: fully opaque at 0 and at 100.
    std::vector<OpacityStop> opacityStops;
    int16_t angle = 0;
    uint16_t repeats = 0;
};

// Renders the gradient at width x height into a new 24-bit image and a new grey opacity image
// (both owned by the caller; null on failure). Angle 0 runs along stored rows from the bottom
// up, angle 90 along columns from the left.
VeloqErrorCode GenerateGradient(int32_t width, int32_t height, MemoryHandle* image,
                                MemoryHandle* opacity, const GradientSpec& spec,
                                COLORREF foreground, COLORREF background);

} // namespace tessary
