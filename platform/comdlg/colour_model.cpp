// HSL on the dialog's 240 scale, in integers, rounding to the nearest step.
#include "comdlg/colour_model.h"

#include <algorithm>
#include <cmath>

namespace kinemo::comdlg {
namespace {

constexpr int kScale = 240;
constexpr int kHues = 240; // 0..239 shown, 240 wraps to 0

// One channel from the hue position (in sixths of the circle scaled to kHues).
int Channel(int low, int high, int hue)
{
    hue = ((hue % kHues) + kHues) % kHues;
    if (hue < kHues / 6)
        return low + ((high - low) * hue + kHues / 12) / (kHues / 6);
    if (hue < kHues / 2)
        return high;
    if (hue < kHues * 2 / 3)
        return low + ((high - low) * (kHues * 2 / 3 - hue) + kHues / 12) / (kHues / 6);
    return low;
}

} // namespace

Hsl HslOfRgb(COLORREF colour)
{
    int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    int high = std::max({r, g, b}), low = std::min({r, g, b});
    Hsl hsl;
    hsl.luminance = ((high + low) * kScale + 255) / 510;
    if (high == low)
        return hsl; // grey: hue and saturation 0
    int span = high - low;
    if (hsl.luminance <= kScale / 2)
        hsl.saturation = (span * kScale + (high + low) / 2) / (high + low);
    else
        hsl.saturation = (span * kScale + (510 - high - low) / 2) / (510 - high - low);
    // The hue in sixths of the circle, rounded to the nearest of its 240 steps.
    double sixth = kHues / 6.0;
    double position;
    if (r == high)
        position = sixth * (g - b) / span;
    else if (g == high)
        position = 2 * sixth + sixth * (b - r) / span;
    else
        position = 4 * sixth + sixth * (r - g) / span;
    int hue = static_cast<int>(std::lround(position));
    hsl.hue = ((hue % kHues) + kHues) % kHues;
    return hsl;
}

COLORREF RgbOfHsl(const Hsl& hsl)
{
    int l = std::clamp(hsl.luminance, 0, kScale);
    int s = std::clamp(hsl.saturation, 0, kScale);
    int high255;
    if (l <= kScale / 2)
        high255 = (l * (kScale + s) * 255 + kScale * kScale / 2) / (kScale * kScale);
    else
        high255 = ((l + s) * kScale - l * s) * 255 / (kScale * kScale);
    int low255 = 2 * l * 255 / kScale - high255;
    high255 = std::clamp(high255, 0, 255);
    low255 = std::clamp(low255, 0, 255);
    if (s == 0) {
        int grey = (l * 255 + kScale / 2) / kScale;
        return RGB(grey, grey, grey);
    }
    int r = Channel(low255, high255, hsl.hue + kHues / 3);
    int g = Channel(low255, high255, hsl.hue);
    int b = Channel(low255, high255, hsl.hue - kHues / 3);
    return RGB(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
}

} // namespace kinemo::comdlg
