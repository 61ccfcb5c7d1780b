#pragma once
// Gradients: colour and opacity stops on a scale of 0 to 100 turned into lookup rows, and four
// shapes (box, radial, angular, linear) rendered from those rows into a new 24-bit image with
// an 8-bit grey mask. Every index a shape computes is kept inside its rows, whatever the stops,
// angle, repetitions or size.

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

#include <afxstr.h>

#include <cstdint>
#include <optional>
#include <vector>

// A colour stop: colour, or kForegroundStop / kBackgroundStop for the application's colours
// at rendering time; position 0..100; midpoint: the percentage of the way to the next stop at
// which the two mix half and half.
inline constexpr COLORREF kForegroundStop = COLORREF(-1);
inline constexpr COLORREF kBackgroundStop = COLORREF(-2);
struct ColorStop
{
    COLORREF colour = 0;
    int16_t position = 0;
    int16_t midpoint = 50;
};
struct OpacityStop
{
    int16_t opacity = 100; // percent
    int16_t position = 0;
    int16_t midpoint = 50;
};

struct GradientSpec
{
    int reverse = 0;
    int reserved1 = 0;
    int reserved2 = 0;
    CString name;
    int reserved3 = 0;
    std::optional<std::vector<ColorStop>> colorStops;
    std::optional<std::vector<OpacityStop>> opacityStops;
    int16_t angle = 0; // degrees, the linear shape's
    int16_t repetitions = 0;
};

// The working arrays: positions and values of equal length, and the span of the positions.
struct GradientStops
{
    std::vector<int> colourPositions;
    std::vector<COLORREF> colours;
    std::vector<int> opacityPositions;
    std::vector<BYTE> opacities;
    int span = 100;
};

// The lookup rows: entry i of each is the gradient's value at row position i.
struct GradientRows
{
    std::vector<BYTE> red;
    std::vector<BYTE> green;
    std::vector<BYTE> blue;
    std::vector<BYTE> opacity;
    void Resize(size_t length);
    size_t Length() const { return red.size(); }
};

// 2k - 1 entries for k stops (a mixed stop between each two); without colour stops the
// background at 0 to the foreground at 100, without opacity stops 255 at 0 and 100. Positions
// and midpoints outside 0..100 are taken at the nearer end.
void BuildColorStops(const GradientSpec& spec, COLORREF foreground, COLORREF background,
                     GradientStops* stops);
// The application's colours (black and white without it).
void BuildColorStops(const GradientSpec& spec, GradientStops* stops);
// Both lists backwards, every position p becoming 100 - p.
void ReverseColorStops(GradientStops* stops);
// n repetitions over (n + 1) x 100, every second copy mirrored; stops shared at a copy boundary
// are counted once.
void ExpandStopPositions(GradientStops* stops, int repetitions);
// Entries offset .. offset + length - 1 of the rows; a stop at position p lies at entry
// offset + p x scale / span. Nothing outside those entries is written.
void RenderColorStops(const GradientStops& stops, GradientRows* rows, int scale, int length,
                      int offset);

// Each answers VE_SUCCESS and hands over a new image and mask (unlocked, the caller's), or a
// code and hands over nothing. 101 (VE_INVALID_PARAMETER) for a box at x = 0 on an image
// narrower than 2 pixels or without height, and a radial row of no entries.
VeloqErrorCode RenderBoxGradient(int width, int height, int cx, int cy, MemoryHandle* image,
                                 MemoryHandle* mask, GradientSpec spec);
VeloqErrorCode RenderRadialGradient(int width, int height, int cx, int cy, MemoryHandle* image,
                                    MemoryHandle* mask, GradientSpec spec);
VeloqErrorCode RenderAngularGradient(int width, int height, int cx, int cy, MemoryHandle* image,
                                     MemoryHandle* mask, GradientSpec spec);
VeloqErrorCode RenderLinearGradient(int width, int height, MemoryHandle* image, MemoryHandle* mask,
                                    GradientSpec spec);

// The linear shape's geometry for an angle and size: the row length (3N entries), the scale
// (3L) and whether the stops are reversed; and the entry of a pixel. For tests and the
// benchmark's direct evaluation.
struct LinearGradientGeometry
{
    int rowLength = 0;
    int scale = 0;
    bool reversed = false;
    int m = 0;
    double tanR = 0, cotR = 1, cosR = 1, sinR = 1, k = 1;
    int width = 0;
    int Index(int x, int y) const;
};
LinearGradientGeometry LinearGeometry(int width, int height, int angle, int repetitions,
                                      bool reverse);
