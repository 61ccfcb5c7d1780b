#pragma once
// What the colour palette bar computes without a window: the integer hue/lightness/saturation
// rule, the spectrum's pixels, the squares' geometry and hit order, and the value panel's
// texts.

#include <windows.h>

#include <string>
#include <vector>

// Hue, saturation and lightness 0..255 (41 hue units per sextant; 246..255 is a seventh that
// looks like the sixth) to red, green and blue, in integers truncated toward zero.
void HlsToRgb(int hue, int saturation, int lightness, BYTE* red, BYTE* green, BYTE* blue);

// The spectrum's constants: hue 0 at the top row up to kSpectrumHueRange at the bottom,
// lightness 0 at the left up to 255 at the right, and a saturation ramp from 76.5 at both
// edges up to 255 at the middle column, turned into saturation by cos((255 - s) / 255 x pi/2)
// x 255: 116 at the edges, 255 in the middle.
constexpr double kSpectrumHueRange = 246.0;
constexpr double kSpectrumRampStart = 76.5;
constexpr double kSpectrumRampSpan = 255.0 - 76.5;
constexpr double kSpectrumAngleFactor = 1.5707963267948966;
constexpr double kSpectrumPeak = 255.0;

// The saturation of each column of a spectrum width pixels wide. Narrower than 4 pixels the
// ramp stays flat (its step would divide by zero or less).
std::vector<int> SpectrumSaturations(int width);

// The spectrum's pixels, top row first, as COLORREF: column 0 black, the last white.
std::vector<COLORREF> SpectrumPixels(int width, int height);

// The two squares and the swap cell in the area of the squares' control (client coordinates,
// before it is shrunk by 4 on each side).
struct ColorSquares
{
    RECT foreground;
    RECT background;
    RECT swapStrip; // tested after both squares: only its lower-left cell answers
    RECT swapCell;  // where the swap glyph is drawn
};
ColorSquares LayOutColorSquares(const RECT& area);

enum class SquareHit
{
    none,
    foreground,
    background,
    swap
};
// In the bar's order: the foreground square, the background square, the swap strip.
SquareHit HitColorSquares(const ColorSquares& squares, POINT point);

// What the value panel shows: the colour's values or placeholders (and the grey crossed
// sample), in decimal with the opacity in percent (mode 0) or everything in capital
// hexadecimal (mode 1).
struct ValuePanelTexts
{
    std::string red, green, blue, index, opacity;
    bool sample = false; // filled with the colour; else grey and crossed
};
constexpr const char* kValuePlaceholder = "--";
constexpr const char* kOpacityPlaceholder = "-- %";
ValuePanelTexts FormatValuePanel(bool shown, short red, short green, short blue, short index,
                                 short opacity, int displayMode);
