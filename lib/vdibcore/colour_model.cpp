/*
 * Converts colours both ways between RGB bytes and two hue-based models, in integers scaled to
 * sixteenths of a byte step. One pair rounds hue, saturation and lightness to bytes; the other
 * passes hue, chroma and luma on in sixteenths, so less is lost on the way back. Both lay hue on a
 * circle of 4080 in six sectors of 680, with red at 0, green at 1360 and blue at 2720.
 */
#include <vdibcore/colour_model.h>

#include <algorithm>

namespace {

constexpr int kFull = 4080; // 255 in sixteenths
constexpr int kSixth = 680;

// A non-negative value in sixteenths to a byte, half up.
BYTE RoundSixteenths(int value)
{
    return static_cast<BYTE>((value >> 4) + ((value & 15) >= 8 ? 1 : 0));
}

// One channel at hue h: it climbs from m1 to m2 over the first sixth, holds m2 up to the half,
// falls back over the next sixth and then stays at m1. The factor 72 / 51 maps 680 to 960, the
// divisor of both ramps.
int HslChannel(int h, int m1, int m2, int d)
{
    if (h < kSixth)
        return m1 + ((h * d * 72) / 51) / 960;
    if (h < 3 * kSixth)
        return m2;
    if (h < 4 * kSixth)
        return m1 + ((3840 - (h * 72) / 51) * d) / 960;
    return m1;
}

} // namespace

void RgbToHsl(int red, int green, int blue, BYTE* hue, BYTE* saturation, BYTE* lightness)
{
    int r = 16 * red;
    int g = 16 * green;
    int b = 16 * blue;
    int max = std::max({r, g, b});
    int min = std::min({r, g, b});
    BYTE l = RoundSixteenths((max + min) / 2);
    *lightness = l;
    if (max == min) {
        *saturation = 0;
        *hue = 0;
        return;
    }
    int d = max - min;
    // Neither divisor can be 0, since max > min here. Pure red has max 4080 and min 0, which gives
    // l = 128 and a saturation of 4080, or 255 as a byte.
    int s = l <= 128 ? kFull * d / (max + min) : kFull * d / (2 * kFull - max - min);
    *saturation = RoundSixteenths(s);
    int h;
    // With red largest and blue above green the offset is negative, so 5760, a full circle on the
    // 960 scale, is added: magenta gives (5760 - 960) * 51 / 72 = 3400, hue 213.
    if (r == max)
        h = g >= b ? kSixth * (g - b) / d : ((g - b) * 960 / d + 5760) * 51 / 72;
    else if (g == max)
        h = kSixth * (b - r) / d + 2 * kSixth;
    else
        h = kSixth * (r - g) / d + 4 * kSixth;
    *hue = RoundSixteenths(h);
}

void HslToRgb(int hue, int saturation, int lightness, BYTE* red, BYTE* green, BYTE* blue)
{
    if (saturation == 0) {
        *red = *green = *blue = static_cast<BYTE>(lightness);
        return;
    }
    // m2 and m1 are the largest and smallest channel. The byte steps make the round trip inexact:
    // pure red arrives as 0, 255, 128, gives m2 = 255 and m1 = 1, and comes back as (255, 1, 1).
    int m2 = lightness < 128 ? lightness * (255 + saturation) / 255
                             : saturation + lightness - saturation * lightness / 255;
    int m1 = 2 * lightness - m2;
    int M1 = 16 * m1;
    int M2 = 16 * m2;
    int D = 16 * (m2 - m1);

    int h = 16 * hue + 2 * kSixth;
    if (h > kFull)
        h -= kFull;
    *red = RoundSixteenths(HslChannel(h, M1, M2, D));
    *green = RoundSixteenths(HslChannel(16 * hue, M1, M2, D));
    h = 16 * hue - 2 * kSixth;
    if (h < 0)
        h += kFull;
    *blue = RoundSixteenths(HslChannel(h, M1, M2, D));
}

// Grey has no hue and gets -1, which HueChromaToRgb tests for.
void RgbToHueChroma(int red, int green, int blue, int* hue, int* chroma, int* luma)
{
    *luma = (4800 * red + 9440 * green + 1760 * blue) / 1000;
    int r = 16 * red;
    int g = 16 * green;
    int b = 16 * blue;
    int max = std::max({r, g, b});
    int min = std::min({r, g, b});
    int d = max - min;
    *chroma = d;
    if (d == 0)
        *hue = -1;
    else if (r == max)
        *hue = kSixth * (g - b) / d + (b > g ? kFull : 0);
    else if (g == max)
        *hue = kSixth * (b - r) / d + 2 * kSixth;
    else
        *hue = kSixth * (r - g) / d + 4 * kSixth;
}

BYTE HueChromaToRgb(int hue, int chroma, int luma, BYTE* red, BYTE* green, BYTE* blue)
{
    // Outside what RgbToHueChroma gives, a clamp keeps every division below defined.
    luma = std::clamp(luma, 0, kFull);
    chroma = std::clamp(chroma, 0, kFull);
    if (chroma == 0 || hue < 0) {
        *red = *green = *blue = static_cast<BYTE>((luma + 8) >> 4);
        return *blue;
    }
    int sector = hue / kSixth;
    int rising = chroma * (hue % kSixth) / kSixth;
    int falling = chroma * (kSixth - hue % kSixth) / kSixth;
    int c[3] = {0, 0, 0};
    switch (sector) {
    case 0:
        c[0] = chroma;
        c[1] = rising;
        break;
    case 1:
        c[0] = falling;
        c[1] = chroma;
        break;
    case 2:
        c[1] = chroma;
        c[2] = rising;
        break;
    case 3:
        c[1] = falling;
        c[2] = chroma;
        break;
    case 4:
        c[0] = rising;
        c[2] = chroma;
        break;
    case 5:
        c[0] = chroma;
        c[2] = falling;
        break;
    // A hue of 4080 or more leaves all three at 0, which ends as a grey of the given luma.
    default:
        break;
    }
    int pureLuma = (300 * c[0] + 590 * c[1] + 110 * c[2]) / 1000;
    // Scaling down meets the luma and keeps the hue at the cost of chroma. Full red has pureLuma
    // 1224, so luma 612 halves it to 2040.
    if (pureLuma > luma) {
        for (int& x : c)
            x = x * luma / pureLuma;
    } else {
        for (int& x : c)
            x += luma - pureLuma;
        int largest = std::max({c[0], c[1], c[2]});
        if (largest > kFull) {
            // Pulls the channels towards luma until the largest is exactly 4080. Full red at luma
            // 2040 goes from 4896, 816, 816 to 4080, 1165, 1165.
            int k = kFull - luma;
            int s = largest - luma;
            int base = luma - k * luma / s;
            for (int& x : c)
                x = k * x / s + base;
        }
    }
    *red = static_cast<BYTE>((c[0] + 8) >> 4);
    *green = static_cast<BYTE>((c[1] + 8) >> 4);
    *blue = static_cast<BYTE>((c[2] + 8) >> 4);
    return *blue;
}
