#pragma once
// The hue-chroma conversions of the colour model for the fast rows: the same integer formulas,
// with each mode computing only the parts it uses and the divisions by a variable taken as one
// multiply by a reciprocal. Exact: for 0 <= n < 2^25 and 1 <= d <= 8160, m = ceil(2^39 / d)
// errs by less than 2^-14 < 1/d over n, so floor(n x m / 2^39) = floor(n / d), and n x m stays
// below 2^64. The formulas'
// numerators and divisors stay within those bounds (below 4080 x 8160 and 8160).

#include <vlayer/blend_engine.h>

#include <vdibcore/colour_model.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace vlayer {

class ExactDivisions
{
  public:
    static constexpr int kLargestDivisor = 8160;

    static const ExactDivisions& Get()
    {
        static const ExactDivisions divisions;
        return divisions;
    }

    // n / d for n >= 0.
    int Divide(int n, int d) const
    {
        return static_cast<int>(
            (static_cast<uint64_t>(n) * m_reciprocals[static_cast<size_t>(d)]) >> 39);
    }

    // n / d truncated toward zero, as the language divides.
    int DivideSigned(int n, int d) const { return n < 0 ? -Divide(-n, d) : Divide(n, d); }

    // The division tables' entries, worked out instead of read (a row whose coverage varies
    // pixel by pixel reads them all over and misses the cache): t(x) = (x + 128) / 255, and
    // R[a][u] = (a x 65536 + u / 2) / u for u in 1..255 (a numerator below 2^24).
    static uint32_t Quotient(uint32_t product) { return (product + 128) / 255; }
    uint32_t Share(uint32_t alpha, uint32_t unionAlpha) const
    {
        return static_cast<uint32_t>(
            Divide(static_cast<int>(alpha * 65536 + unionAlpha / 2), static_cast<int>(unionAlpha)));
    }

  private:
    ExactDivisions()
    {
        m_reciprocals[0] = 0;
        for (int d = 1; d <= kLargestDivisor; ++d)
            m_reciprocals[static_cast<size_t>(d)] =
                ((uint64_t{1} << 39) + static_cast<uint64_t>(d) - 1) / static_cast<uint64_t>(d);
    }

    std::array<uint64_t, kLargestDivisor + 1> m_reciprocals;
};

namespace hue_chroma {

constexpr int kFull = 4080; // 255 in sixteenths
constexpr int kSixth = 680;

// RgbToHueChroma's hue alone.
inline int Hue(const ExactDivisions& divisions, int red, int green, int blue)
{
    const int r = 16 * red;
    const int g = 16 * green;
    const int b = 16 * blue;
    const int max = std::max({r, g, b});
    const int d = max - std::min({r, g, b});
    if (d == 0)
        return -1;
    if (r == max)
        return divisions.DivideSigned(kSixth * (g - b), d) + (b > g ? kFull : 0);
    if (g == max)
        return divisions.DivideSigned(kSixth * (b - r), d) + 2 * kSixth;
    return divisions.DivideSigned(kSixth * (r - g), d) + 4 * kSixth;
}

// RgbToHueChroma's chroma and luma.
inline int Chroma(int red, int green, int blue)
{
    return 16 * (std::max({red, green, blue}) - std::min({red, green, blue}));
}

inline int Luma(int red, int green, int blue)
{
    return (4800 * red + 9440 * green + 1760 * blue) / 1000;
}

// HueChromaToRgb, writing blue, green, red to bgr.
inline void ToRgb(const ExactDivisions& divisions, int hue, int chroma, int luma, BYTE* bgr)
{
    luma = std::clamp(luma, 0, kFull);
    chroma = std::clamp(chroma, 0, kFull);
    if (chroma == 0 || hue < 0) {
        bgr[0] = bgr[1] = bgr[2] = static_cast<BYTE>((luma + 8) >> 4);
        return;
    }
    const int sector = hue / kSixth;
    const int within = hue % kSixth;
    const int rising = chroma * within / kSixth;
    const int falling = chroma * (kSixth - within) / kSixth;
    // Which of 0, chroma, rising and falling each channel takes in each sector (none past 5).
    static constexpr uint8_t kPick[7][3] = {{1, 2, 0}, {3, 1, 0}, {0, 1, 2}, {0, 3, 1},
                                            {2, 0, 1}, {1, 0, 3}, {0, 0, 0}};
    const int values[4] = {0, chroma, rising, falling};
    const uint8_t* pick = kPick[std::min(sector, 6)];
    int c[3] = {values[pick[0]], values[pick[1]], values[pick[2]]};
    const int pureLuma = (300 * c[0] + 590 * c[1] + 110 * c[2]) / 1000;
    if (pureLuma > luma) {
        for (int& x : c)
            x = divisions.Divide(x * luma, pureLuma);
    } else {
        for (int& x : c)
            x += luma - pureLuma;
        const int largest = std::max({c[0], c[1], c[2]});
        if (largest > kFull) {
            const int k = kFull - luma;
            const int s = largest - luma;
            const int base = luma - divisions.Divide(k * luma, s);
            for (int& x : c)
                x = divisions.Divide(k * x, s) + base;
        }
    }
    bgr[2] = static_cast<BYTE>((c[0] + 8) >> 4);
    bgr[1] = static_cast<BYTE>((c[1] + 8) >> 4);
    bgr[0] = static_cast<BYTE>((c[2] + 8) >> 4);
}

} // namespace hue_chroma

// HueChromaColour<Mode> of blend_kernels.h: n from destination d and source s (blue, green, red).
template <int Mode>
inline void FastHueChromaColour(const ExactDivisions& divisions, const BYTE* d, const BYTE* s,
                                BYTE* n)
{
    using namespace hue_chroma;
    const int hue = Mode == kBlendSaturation ? Hue(divisions, d[2], d[1], d[0])
                                             : Hue(divisions, s[2], s[1], s[0]);
    const int chroma = Mode == kBlendHue ? Chroma(d[2], d[1], d[0]) : Chroma(s[2], s[1], s[0]);
    ToRgb(divisions, hue, chroma, Luma(d[2], d[1], d[0]), n);
}

} // namespace vlayer
