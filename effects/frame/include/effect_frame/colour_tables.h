#pragma once
// The effect libraries' standard 256-colour palette and the rules of their three inverse colour
// maps. The frame holds the palette as data; the build's generator writes the maps from the same
// definitions, so both always agree. Standard C++ only: the generator includes it too.
//
// The palette keeps the fixed entries (the eight pure colours, the grey ramp and the last ten)
// and fills entries 32 to 245 with tinted ramps: twelve hues 30 degrees apart, from red, each a
// ramp of 18 evenly spaced steps from dark (1/9 of the hue) through the hue to nine tenths of the
// way to white, laid out hue after hue; the last ramp is cut at entry 245.

#include <array>
#include <cstdint>

namespace effect_frame {

struct PaletteColour
{
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

inline constexpr int kStandardPaletteEntries = 256;

namespace detail {

inline constexpr PaletteColour kPureColours[8] = {
    {0, 0, 0},   {255, 255, 255}, {255, 0, 0},   {0, 255, 0},
    {0, 0, 255}, {255, 255, 0},   {255, 0, 255}, {0, 255, 255},
};

// Given as (blue, green, red).
inline constexpr uint8_t kLastTenBgr[10][3] = {
    {240, 128, 0}, {128, 240, 0}, {240, 0, 128},   {0, 240, 120}, {0, 128, 240},
    {128, 0, 240}, {56, 0, 192},  {128, 144, 168}, {72, 104, 96}, {96, 120, 136},
};

inline constexpr PaletteColour kRampHues[12] = {
    {255, 0, 0},   {255, 128, 0}, {255, 255, 0}, {128, 255, 0}, {0, 255, 0},   {0, 255, 128},
    {0, 255, 255}, {0, 128, 255}, {0, 0, 255},   {128, 0, 255}, {255, 0, 255}, {255, 0, 128},
};

inline constexpr int kRampSteps = 18;

constexpr uint8_t RampChannel(uint8_t hue, int step)
{
    if (step <= 9)
        return static_cast<uint8_t>((hue * step + 4) / 9);
    return static_cast<uint8_t>(hue + ((255 - hue) * (step - 9) + 5) / 10);
}

} // namespace detail

// Grey levels 16 + 8k, every fifth (48, 88, 128 ...) left out, up to 240: entries 8 to 31.
inline constexpr int kGreyRampFirst = 8;
inline constexpr int kGreyRampEntries = 24;
inline constexpr int kTintedRampFirst = kGreyRampFirst + kGreyRampEntries;
inline constexpr int kLastTenFirst = 246;

constexpr std::array<PaletteColour, kStandardPaletteEntries> StandardPaletteColours()
{
    std::array<PaletteColour, kStandardPaletteEntries> palette{};
    for (int i = 0; i < 8; ++i)
        palette[i] = detail::kPureColours[i];
    int entry = kGreyRampFirst;
    for (int k = 0; k <= 28; ++k) {
        if (k % 5 == 4)
            continue;
        auto level = static_cast<uint8_t>(16 + 8 * k);
        palette[entry++] = {level, level, level};
    }
    for (int hue = 0; hue < 12 && entry < kLastTenFirst; ++hue) {
        for (int step = 1; step <= detail::kRampSteps && entry < kLastTenFirst; ++step) {
            const PaletteColour& base = detail::kRampHues[hue];
            palette[entry++] = {detail::RampChannel(base.red, step),
                                detail::RampChannel(base.green, step),
                                detail::RampChannel(base.blue, step)};
        }
    }
    for (int i = 0; i < 10; ++i) {
        palette[kLastTenFirst + i] = {detail::kLastTenBgr[i][2], detail::kLastTenBgr[i][1],
                                      detail::kLastTenBgr[i][0]};
    }
    return palette;
}

// The 16-colour system palette of inverse map 0.
inline constexpr PaletteColour kSystemPalette16[16] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

// The inverse colour maps: three tables of one byte per 15-bit colour.
inline constexpr uint32_t kInverseMapBytes = 32768;
inline constexpr uint32_t kInverseMapCount = 3;
inline constexpr uint32_t kInverseMapsBytes = kInverseMapBytes * kInverseMapCount;

constexpr uint32_t InverseMapIndex(uint8_t red, uint8_t green, uint8_t blue)
{
    return (red >> 3) * 1024u + (green >> 3) * 32u + (blue >> 3);
}

// The 8-bit colour a 5-bit cell stands for: 0 stays 0, 31 becomes 255.
constexpr uint8_t CellChannel(uint32_t five)
{
    return static_cast<uint8_t>(five << 3 | five >> 2);
}

// Map 1's cube level of a 5-bit channel: round(v x 5 / 31) (no value falls on a half).
constexpr uint8_t CubeLevel(uint32_t five)
{
    return static_cast<uint8_t>((five * 10 + 31) / 62);
}

// Maps 0 and 2: the entry nearest to the colour by squared RGB distance, the first on a tie.
template <typename Palette>
constexpr uint8_t NearestEntry(const Palette& palette, int count, uint8_t red, uint8_t green,
                               uint8_t blue)
{
    int best = 0;
    int32_t bestDistance = INT32_MAX;
    for (int i = 0; i < count; ++i) {
        int32_t dr = palette[i].red - red;
        int32_t dg = palette[i].green - green;
        int32_t db = palette[i].blue - blue;
        int32_t distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
            if (distance == 0)
                break;
        }
    }
    return static_cast<uint8_t>(best);
}

} // namespace effect_frame
