// The palette bar's arithmetic: the integer colour rule, the spectrum, the squares and the
// value panel's texts.

#include "controls/palette_bar_model.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

// Turns hue, saturation and lightness into RGB, builds the spectrum from that, lays out and
// hit-tests the squares, and formats the value panel. SpectrumPixels takes one saturation per
// column from SpectrumSaturations and calls HlsToRgb for the pixels between the first and last
// columns. HitColorSquares tests the rectangles LayOutColorSquares returns, so drawing and clicks
// share one geometry. Nothing is kept between calls.
void HlsToRgb(int hue, int saturation, int lightness, BYTE* red, BYTE* green, BYTE* blue)
{
    const int h = hue, s = saturation, l = lightness;
    const int m2 = l < 128 ? ((s + 255) * l + 128) / 255 : l + s - (l * s + 128) / 255;
    int r = 0, g = 0, b = 0;
    // Lightness 0 gives m2 = 128 / 255 = 0; the guard avoids dividing by it and leaves black.
    if (m2 > 0) {
        const int k = h / 41;
        const int m1 = 2 * l - m2;
        const int v = (m2 - m1) * 255 / m2;
        const int f = h - 41 * k;
        // Hue 20, saturation 255, lightness 128: m2 = 255, m1 = 1, v = 254, f = 20, so d = 1300520
        // / 10240 = 127 and the colour is 255, 128, 1.
        const int d = (f * v * m2 + 5120) / 10240;
        const int up = m1 + d, down = m2 - d;
        switch (k) {
        case 0:
            r = m2, g = up, b = m1;
            break;
        case 1:
            r = down, g = m2, b = m1;
            break;
        case 2:
            r = m1, g = m2, b = up;
            break;
        case 3:
            r = m1, g = down, b = m2;
            break;
        case 4:
            r = up, g = m1, b = m2;
            break;
        default: // 5, and 6 for hues 246 .. 255
            r = m2, g = m1, b = down;
            break;
        }
    }
    // The rule stays within a byte for inputs of 0..255; outside inputs are held to it.
    auto byte = [](int v) { return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v); };
    *red = byte(r);
    *green = byte(g);
    *blue = byte(b);
}

std::vector<int> SpectrumSaturations(int width)
{
    std::vector<int> out;
    if (width <= 0)
        return out;
    out.reserve(static_cast<size_t>(width));
    // Width 4 gives half = 1 and step = 178.5: s runs 76.5, 255, 255, 76.5 and the columns get
    // 116, 255, 255, 116.
    const double half = width * 0.5 - 1.0;
    const double step = width >= 4 ? kSpectrumRampSpan / half : 0.0;
    const int middle = static_cast<int>(width * 0.5);
    double s = kSpectrumRampStart;
    for (int x = 0; x < width; ++x) {
        out.push_back(static_cast<int>(
            std::cos((255.0 - s) / 255.0 * kSpectrumAngleFactor) * kSpectrumPeak + 0.5));
        // The ramp reaches its top one column before the middle; held there, the middle
        // column peaks instead of dipping past it.
        s = x < middle ? std::min(s + step, kSpectrumRampStart + kSpectrumRampSpan) : s - step;
    }
    return out;
}

std::vector<COLORREF> SpectrumPixels(int width, int height)
{
    std::vector<COLORREF> pixels;
    if (width <= 0 || height <= 0)
        return pixels;
    pixels.resize(static_cast<size_t>(width) * height);
    const std::vector<int> saturations = SpectrumSaturations(width);
    double hue = 0.0;
    // The last row stays one step short of the range: with 123 rows the step is 2 and the last hue
    // 244.
    for (int y = 0; y < height; ++y, hue += kSpectrumHueRange / height) {
        double lightness = 0.0;
        for (int x = 0; x < width; ++x, lightness += 255.0 / width) {
            BYTE r = 0, g = 0, b = 0;
            // Tested before column 0, so a spectrum one pixel wide is white.
            if (x == width - 1)
                r = g = b = 255;
            else if (x != 0)
                HlsToRgb(static_cast<int>(hue + 0.5), saturations[static_cast<size_t>(x)],
                         static_cast<int>(lightness + 0.5), &r, &g, &b);
            pixels[static_cast<size_t>(y) * width + x] = RGB(r, g, b);
        }
    }
    return pixels;
}

ColorSquares LayOutColorSquares(const RECT& area)
{
    const LONG l = area.left + 4, t = area.top + 4, r = area.right - 4, b = area.bottom - 4;
    const LONG w = r - l, h = b - t;
    ColorSquares s{};
    // An area of 0, 0, 68, 68 gives w = h = 60: foreground 4, 4, 44, 44, background 24, 24, 64,
    // 64, strip 4, 4, 24, 64 and cell 4, 46, 22, 64.
    s.foreground = RECT{l, t, r - w / 3, b - h / 3};
    s.background = RECT{l + w / 3, t + h / 3, r, b};
    s.swapStrip = RECT{l, t, l + w / 3, b};
    s.swapCell = RECT{l, b - h / 3 + 2, l + w / 3 - 2, b};
    return s;
}

SquareHit HitColorSquares(const ColorSquares& squares, POINT point)
{
    if (PtInRect(&squares.foreground, point))
        return SquareHit::foreground;
    if (PtInRect(&squares.background, point))
        return SquareHit::background;
    if (PtInRect(&squares.swapStrip, point))
        return SquareHit::swap;
    return SquareHit::none;
}

namespace {

std::string Format(const char* format, int value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Capitals(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

ValuePanelTexts FormatValuePanel(bool shown, short red, short green, short blue, short index,
                                 short opacity, int displayMode)
{
    ValuePanelTexts t;
    // Zero opacity counts as no colour, even when shown is set.
    if (!shown || opacity == 0) {
        t.red = t.green = t.blue = t.index = kValuePlaceholder;
        t.opacity = kOpacityPlaceholder;
        return t;
    }
    const bool hex = displayMode != 0;
    auto value = [&](short v) {
        // The mask undoes the sign extension to int: -1 reads FFFF, not FFFFFFFF.
        return hex ? Capitals(Format("%x", v & 0xFFFF)) : Format("%d", v);
    };
    t.red = value(red);
    t.green = value(green);
    t.blue = value(blue);
    t.index = value(index);
    // In percent, 128 gives 12850 / 255 = 50 and 255 gives 100.
    t.opacity =
        hex ? Capitals(Format("%x", opacity & 0xFF)) : Format("%d %%", (opacity * 100 + 50) / 255);
    t.sample = true;
    return t;
}
