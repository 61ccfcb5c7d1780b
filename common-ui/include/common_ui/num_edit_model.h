#pragma once
// The value model of the numeric-entry field as pure functions: what the field does with
// numbers, texts, keys and slider positions, apart from any window. Numbers are formatted and
// read in the C locale whatever the process locale.

#include <cstdint>
#include <string>

#include <windef.h>

namespace common_ui {

// Precision codes 0 .. 4: three, two, one or no decimals, or hexadecimal.
constexpr int kHexPrecision = 4;

struct NumPrecision
{
    const char* format;
    double step;
    int scaleFactor;
};

// The settings of a code; false (and nothing written) for a code outside 0 .. 4.
bool PrecisionSettings(int code, NumPrecision* settings);

// The smaller of x and maximum, raised to minimum when that is larger (minimum above maximum:
// always minimum). Not-a-number counts as 0.
double ClampNumber(double x, double minimum, double maximum);

// Saturating conversion toward zero; not-a-number gives 0.
int TruncateToInt(double x);

// The text's number: hexadecimal ("%x": optional sign and 0x, digits) or decimal with sign,
// decimals and exponent; text that does not start with a number, and not-a-number, read as 0.
double ParseNumber(const char* text, bool hex);

// The value through the printf format: in hexadecimal mode the value truncated to an int.
std::string FormatNumber(double value, const char* format, bool hex);

// The spin control's position for a value: (n mod 1000, with n's sign) + 1000, n being the
// value in display steps (the formatted text without its decimal point).
int SpinPosition(double value, const char* format, bool hex);

// floor(value + n), walked back into the range one whole unit at a time.
double StepInteger(double value, int n, double minimum, double maximum);

// The popup track length asked for by -1: from an integer range, limited by a parent
// parentWidth pixels wide (no limit when it is 0 or less); from a double range, the range.
int PopupLengthForRange(int minimum, int maximum, int parentWidth);
int PopupLengthForDoubleRange(double minimum, double maximum);

// Whether a typed character is taken, the edit holding text with the selection
// selStart .. selEnd that the character replaces.
bool AcceptsChar(UINT ch, const std::string& text, int selStart, int selEnd, int precisionCode);

// The value of the mouse wheel's delta in notches (toward zero).
inline int WheelNotches(int delta)
{
    return delta / 120;
}

// ---- Slider mappings (positions 0 .. length) ----------------------------------------------

enum class SliderScale
{
    Linear = 0,
    Logarithmic = 1,
};

// The value at a position, limited to the range; the minimum when the range is empty or the
// length 0; a logarithmic scale with a bound of 0 or less maps linearly.
double SliderValue(SliderScale scale, int position, int length, double minimum, double maximum);
double LogInterpolate(double minimum, double maximum, int position, int length);
// The logarithmic value's place on a linear track of the same range (the value itself for a
// linear scale or a bound of 0 or less).
double LinearEquivalent(SliderScale scale, double value, double minimum, double maximum);
// With Ctrl held: whole values only, one up when truncation fell below the minimum.
double WholeValue(double value, double minimum);

// The popup slider's rectangle in screen coordinates and how far the work area moved it.
struct PopupPlacement
{
    RECT rect;
    POINT offset;
};

// button: the arrow button's window rectangle; pressAt: the press in its client coordinates;
// value: the value (its linear equivalent for a logarithmic scale).
PopupPlacement PlacePopup(const RECT& button, POINT pressAt, double value, double minimum,
                          double maximum, int trackLength, int stripHeightPlusOne, bool horizontal,
                          const RECT& workArea);

// The strip's colours without a painter: fill and rest, or red (0x0000FF) for both when the
// value is outside the range.
struct StripColours
{
    COLORREF fill;
    COLORREF rest;
    bool inRange;
};
StripColours ChooseStripColours(double value, double minimum, double maximum, COLORREF highlight,
                                COLORREF buttonHighlight, COLORREF highlightText);

// The first column of the strip's rest: left + (right - left) (value - minimum) / range,
// the right edge for an empty range.
int StripSplit(int left, int right, double value, double minimum, double maximum);

} // namespace common_ui
