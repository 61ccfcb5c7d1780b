#pragma once
// Hue, saturation and luminance as the colour dialog shows them: hue 0..239, saturation and
// luminance 0..240.

#include "windef.h"

namespace kinemo::comdlg {

struct Hsl
{
    int hue = 0;
    int saturation = 0;
    int luminance = 0;
};

Hsl HslOfRgb(COLORREF colour);
COLORREF RgbOfHsl(const Hsl& hsl);

} // namespace kinemo::comdlg
