#pragma once
// Conversions between red-green-blue and two other colour models, in pure integer arithmetic
// with fixed scales so that results are the same everywhere. Intermediate values are in
// sixteenths (a channel of 255 is 4080); the hue circle is 4080 sixteenths, 680 per sixth, red at
// 0, yellow 680, green 1360, cyan 2040, blue 2720, magenta 3400.

#include <windef.h>

// Hue, saturation and lightness, each a byte (hue 0..255 round the circle). Channels 0..255.
void RgbToHsl(int red, int green, int blue, BYTE* hue, BYTE* saturation, BYTE* lightness);
void HslToRgb(int hue, int saturation, int lightness, BYTE* red, BYTE* green, BYTE* blue);

// Hue in sixteenths (-1 for greys, else 0..4079), chroma and luma in sixteenths.
void RgbToHueChroma(int red, int green, int blue, int* hue, int* chroma, int* luma);
// The colour of a hue, chroma and luma as RgbToHueChroma gives them; also answers the blue byte.
BYTE HueChromaToRgb(int hue, int chroma, int luma, BYTE* red, BYTE* green, BYTE* blue);
