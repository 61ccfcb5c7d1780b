#pragma once
// The text image of the text choosers: a text in a font, line by line, as an 8-bit coverage
// image cropped to its ink. Nothing here depends on the animation's size.

#include <palisk.h>
#include <veloq_error.h>
#include <windows.h>

#include <string>
#include <vector>

// Texts are at most this many characters.
inline constexpr int kMaxTextLength = 256;
// Neither side of a text image (nor of the text as measured) goes beyond this.
inline constexpr int kMaxTextImageSide = 65535;

// Where a line was drawn, in the measuring font's pixels (four times the size with option 1).
struct TextLineLayout
{
    int x;
    int y;
    int width;
    int height;
};

struct TextComposition
{
    MemoryHandle image = nullptr; // 8-bit grey DIB, the caller's
    int width = 0;
    int height = 0;
    // The measured text and its lines, in the measuring font's pixels.
    int measuredWidth = 0;
    int measuredHeight = 0;
    std::vector<TextLineLayout> lines;
    // The ink's rectangle inside the measured text, in the image's pixels.
    RECT ink = {0, 0, 0, 0};
    // The text draws nothing (only spaces, or glyphs the face lacks): no image, code 102.
    bool noInk = false;
};

// The lines of a text: separated by CR LF (a lone CR or LF stays inside its line).
std::vector<std::string> SplitTextLines(const char* text);

// A line's offset inside the widest line: alignment 1 centres, 2 aligns right, others left.
int AlignedLineOffset(int widest, int lineWidth, int alignment);

// A font read from the profile (or anywhere outside), made safe to create: height and width
// within what 1..500 points give, weight 0..1000, the face cut to 31 characters.
LOGFONTA BoundStoredFont(const LOGFONTA& font);

// Composes the text (at most 256 characters are read) in the font. Option 0 draws at the font's
// size; any other option draws at four times its height and width and reduces every 4 x 4 block
// to its mean. The image is cropped to the pixels that are not black. 102 when the text is too
// large or draws no ink (noInk set), other codes from the drawing.
VeloqErrorCode ComposeTextImage(const LOGFONTA& font, const char* text, int alignment, int option,
                                TextComposition* composition);
