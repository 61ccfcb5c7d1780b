/*
 * Does the arithmetic for a numeric edit field with a popup slider and a filled strip: filtering
 * keystrokes, turning text into numbers and back, stepping, mapping slider positions and placing
 * the popup. No state is kept between calls; the caller passes in value, range and format each
 * time. A precision code picks a format, which FormatNumber and SpinPosition then use, while
 * AcceptsChar reads the code itself. Slider and geometry code leans on ClampNumber and
 * TruncateToInt, so odd doubles are dealt with before they become pixels.
 */
#include "common_ui/num_edit_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include <afxstr.h>

namespace common_ui {

namespace {

// Indexed by precision code, so row order matters: AcceptsChar allows a decimal point for codes 0
// to 2, the rows that print decimals. SpinPosition reads the decimal count from the fourth
// character of the format, so the "%1.Nf" shape must stay.
constexpr NumPrecision kPrecisions[] = {
    {"%1.3f", 0.001, 1000}, {"%1.2f", 0.01, 100}, {"%1.1f", 0.1, 10},
    {"%1.0f", 1.0, 1},      {"%x", 1.0, 1},
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Returns -1 for a non-hex character, including the terminating null, which is what ends the digit
// loop in ParseNumber.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads leading blanks, one optional sign and then digits, stopping at the first other character.
// Text without digits gives 0.
int64_t SaturatingDecimal(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    constexpr int64_t kMost = std::numeric_limits<int64_t>::max() / 10;
    int64_t n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (n > kMost)
            return negative ? std::numeric_limits<int64_t>::min() + 1
                            : std::numeric_limits<int64_t>::max();
        n = n * 10 + (text[i] - '0');
    }
    return negative ? -n : n;
}

} // namespace

// Leaves *settings untouched when it returns false.
bool PrecisionSettings(int code, NumPrecision* settings)
{
    if (code < 0 || code > kHexPrecision || settings == nullptr)
        return false;
    *settings = kPrecisions[code];
    return true;
}

// The minimum is applied last, so it wins over a smaller maximum: 7 clamped to 10..5 gives 10. NaN
// is treated as 0 and then clamped like other values.
double ClampNumber(double x, double minimum, double maximum)
{
    if (std::isnan(x))
        x = 0;
    double v = std::min(x, maximum);
    if (minimum > v)
        v = minimum;
    return v;
}

// The limits are tested before the cast because converting an out-of-range double to int is
// undefined behaviour. NaN gives 0.
int TruncateToInt(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 2147483647.0)
        return std::numeric_limits<int>::max();
    if (x <= -2147483648.0)
        return std::numeric_limits<int>::min();
    return static_cast<int>(x);
}

// Parses the longest numeric prefix and ignores what follows, so "12abc" gives 12. Null or text
// with no number gives 0.
double ParseNumber(const char* text, bool hex)
{
    if (text == nullptr)
        return 0;
    while (IsBlank(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    if (hex) {
        // The prefix is skipped only when a hex digit follows it; otherwise the leading 0 is read
        // as the number.
        if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && HexDigit(text[2]) >= 0)
            text += 2;
        if (HexDigit(*text) < 0)
            return 0;
        uint64_t n = 0;
        // Capping at 32 bits on each pass also keeps n * 16 well inside 64 bits, however long the
        // text is.
        for (; HexDigit(*text) >= 0; ++text)
            n = std::min<uint64_t>(n * 16 + HexDigit(*text), 0xFFFFFFFFu);
        const double value = static_cast<double>(n);
        return negative ? -value : value;
    }
    // A second sign is no number; from_chars would take it.
    if (*text == '+' || *text == '-')
        return 0;
    double value = 0;
    const char* end = text + std::strlen(text);
    auto [stop, error] = std::from_chars(text, end, value, std::chars_format::general);
    // from_chars leaves value unchanged when out of range, so the exponent's sign decides the
    // result: "1e400" becomes infinity and "1e-400" becomes 0.
    if (error == std::errc::result_out_of_range) {
        const char* exponent =
            std::find_if(text, stop, [](char c) { return c == 'e' || c == 'E'; });
        value = exponent + 1 < stop && exponent[1] == '-' ? 0.0 : HUGE_VAL;
    } else if (error != std::errc()) {
        return 0;
    }
    // from_chars also accepts the word "nan", which must not reach the callers as a value.
    if (std::isnan(value))
        return 0;
    return negative ? -value : value;
}

// The argument type must match the format: "%x" reads an int, the others a double. A null format
// gives an empty string.
std::string FormatNumber(double value, const char* format, bool hex)
{
    CString text;
    if (format == nullptr)
        return {};
    if (hex)
        text.Format(format, TruncateToInt(value));
    else
        text.Format(format, std::isnan(value) ? 0.0 : value);
    return std::string(static_cast<LPCSTR>(text), static_cast<size_t>(text.GetLength()));
}

// Maps the value to 1..1999, centred on 1000, from its last three displayed digits. With "%1.3f",
// 1.234 becomes 1234 and gives 1234; -1.234 becomes -1234, whose remainder -234 gives 766.
int SpinPosition(double value, const char* format, bool hex)
{
    int64_t n = 0;
    if (hex || format == nullptr) {
        n = TruncateToInt(value);
    } else {
        std::string text = FormatNumber(value, format, false);
        int decimals = 0;
        if (std::strlen(format) >= 4 && format[3] >= '0' && format[3] <= '9')
            decimals = format[3] - '0';
        // Removes the decimal separator by its place, not by its character: in "1.234" it sits at
        // 5 - 3 - 1 = 1.
        if (decimals != 0 && text.size() > static_cast<size_t>(decimals))
            text.erase(text.size() - static_cast<size_t>(decimals) - 1, 1);
        n = SaturatingDecimal(text);
    }
    return static_cast<int>(n % 1000 + 1000);
}

// Moves by n and returns a whole number. With value 9.5, n 3 and maximum 10.5, floor gives 12 and
// ceil(1.5) takes off 2, leaving 10. The minimum is checked last, so it prevails when no whole
// number fits the range.
double StepInteger(double value, int n, double minimum, double maximum)
{
    double v = std::floor(value + n);
    // The Part's one-unit walks, in closed form so that a far range costs one step.
    if (v > maximum)
        v -= std::ceil(v - maximum);
    if (v < minimum)
        v += std::ceil(minimum - v);
    return v;
}

int PopupLengthForRange(int minimum, int maximum, int parentWidth)
{
    // Widened first, since the difference of two ints can overflow an int.
    const int64_t range = int64_t{maximum} - minimum;
    int64_t length;
    if (range <= 0)
        length = 100;
    else if (range <= 50)
        length = 100 / range * range;
    else
        length = range;
    // Divides by the rounded-up ratio so the result fits the parent: 450 in a parent of 200 is
    // divided by 3, giving 150.
    if (parentWidth > 0 && length > parentWidth)
        length /= (length + parentWidth - 1) / parentWidth;
    return static_cast<int>(std::min<int64_t>(length, std::numeric_limits<int>::max()));
}

// A reversed or NaN range gives 0.
int PopupLengthForDoubleRange(double minimum, double maximum)
{
    return std::max(0, TruncateToInt(maximum - minimum));
}

bool AcceptsChar(UINT ch, const std::string& text, int selStart, int selEnd, int precisionCode)
{
    const bool hex = precisionCode == kHexPrecision;
    const size_t length = text.size();
    const size_t start =
        std::min<size_t>(static_cast<size_t>(std::max(0, std::min(selStart, selEnd))), length);
    const size_t end =
        std::min<size_t>(static_cast<size_t>(std::max(0, std::max(selStart, selEnd))), length);
    // What remains once the selection is replaced. A point or sign inside the selection therefore
    // doesn't block typing a new one. The selection ends may come in either order and are cut to
    // the text's length.
    const std::string rest = text.substr(0, start) + text.substr(end);
    auto holds = [&rest](char c) { return rest.find(c) != std::string::npos; };
    if (ch >= '0' && ch <= '9')
        return true;
    if (ch == 8)
        return true;
    if (ch == '-')
        return !hex && start == 0 && !holds('-');
    // Must come before the exponent test, because in hex 'e' is a digit.
    if (hex && ((ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F')))
        return true;
    if (ch == '.')
        return precisionCode >= 0 && precisionCode <= 2 && !holds('.');
    if (ch == 'e' || ch == 'E')
        return !hex && start != 0 && !holds('e') && !holds('E');
    return false;
}

// ---- Slider mappings ------------------------------------------------------------------------

namespace {

// Both bounds need a logarithm, so zero or negative ones make callers fall back to the linear
// mapping.
bool LogUsable(double minimum, double maximum)
{
    return minimum > 0 && maximum > 0;
}

} // namespace

// Equal steps multiply the value by equal factors: halfway along 1..100 gives 10, not 50.5. The
// fallback passes Linear, so SliderValue doesn't call back here.
double LogInterpolate(double minimum, double maximum, int position, int length)
{
    if (length == 0 || !LogUsable(minimum, maximum))
        return SliderValue(SliderScale::Linear, position, length, minimum, maximum);
    const double low = std::log(minimum);
    const double v = std::exp(low + (std::log(maximum) - low) * position / length);
    // exp(log(x)) can land slightly outside the range through rounding.
    return ClampNumber(v, minimum, maximum);
}

double SliderValue(SliderScale scale, int position, int length, double minimum, double maximum)
{
    if (length == 0 || minimum == maximum)
        return minimum;
    if (scale == SliderScale::Logarithmic && LogUsable(minimum, maximum))
        return LogInterpolate(minimum, maximum, position, length);
    return ClampNumber(minimum + position * (maximum - minimum) / length, minimum, maximum);
}

// Finds the value a linear scale would show at the same place, so linear drawing code can serve a
// logarithmic slider. In 1..100, 10 lies halfway and gives 50.5.
double LinearEquivalent(SliderScale scale, double value, double minimum, double maximum)
{
    if (scale != SliderScale::Logarithmic || !LogUsable(minimum, maximum) || value <= 0 ||
        minimum == maximum)
        return value;
    const double low = std::log(minimum);
    return minimum + (std::log(value) - low) / (std::log(maximum) - low) * (maximum - minimum);
}

// Truncation can drop a positive value below a fractional minimum: 2.7 with minimum 2.5 becomes 2,
// then 3. One step suffices when value was not below minimum.
double WholeValue(double value, double minimum)
{
    double v = std::trunc(value);
    if (v < minimum)
        v += 1;
    return v;
}

// Places the popup so that its thumb lies under the pointer, then shifts it into the work area and
// reports that shift in offset. Sums are done in 64 bits so that extreme coordinates can't
// overflow.
PopupPlacement PlacePopup(const RECT& button, POINT pressAt, double value, double minimum,
                          double maximum, int trackLength, int stripHeightPlusOne, bool horizontal,
                          const RECT& workArea)
{
    int64_t length = int64_t{trackLength} + 7;
    const int64_t workWidth = int64_t{workArea.right} - workArea.left;
    const int64_t workHeight = int64_t{workArea.bottom} - workArea.top;
    // Where the thumb lies along the track, in pixels from the minimum's end.
    auto thumb = [&](int64_t track) -> int64_t {
        if (maximum == minimum)
            return track;
        const double at = (value - minimum) * static_cast<double>(track) / (maximum - minimum);
        return TruncateToInt(at);
    };
    int64_t left, top, width, height;
    if (horizontal) {
        // The work area's height limits a horizontal track, as the field always did.
        if (length > workHeight)
            length = workHeight * 2 / 3;
        width = length;
        height = 20;
        top = int64_t{button.bottom} + stripHeightPlusOne + 2;
        if (maximum == minimum)
            left = int64_t{button.left} + pressAt.x - length + 3;
        else
            left = int64_t{button.left} -
                   TruncateToInt((value - minimum) * static_cast<double>(length - 7) /
                                     (maximum - minimum) -
                                 pressAt.x + 4);
    } else {
        if (length > workWidth)
            length = workWidth * 2 / 3;
        width = 20;
        height = length;
        left = int64_t{button.right} + 2;
        // The thumb's row is top + length - 4 - pos: put it at the pointer's.
        top = int64_t{button.top} + pressAt.y - length + 4 + thumb(length - 7);
    }
    // The left and top edges are enforced last, so they win if the popup is larger than the work
    // area.
    const int64_t movedLeft =
        std::max<int64_t>(workArea.left, std::min(left, workArea.right - width));
    const int64_t movedTop =
        std::max<int64_t>(workArea.top, std::min(top, workArea.bottom - height));
    // Half the int range, so that subtracting two narrowed edges still fits a LONG.
    auto narrow = [](int64_t v) {
        return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
    };
    PopupPlacement placement{};
    placement.rect = RECT{narrow(movedLeft), narrow(movedTop), narrow(movedLeft + width),
                          narrow(movedTop + height)};
    placement.offset = POINT{narrow(movedLeft - left), narrow(movedTop - top)};
    return placement;
}

StripColours ChooseStripColours(double value, double minimum, double maximum, COLORREF highlight,
                                COLORREF buttonHighlight, COLORREF highlightText)
{
    // Written as a negated test so that NaN also counts as out of range.
    if (!(value >= minimum && value <= maximum))
        return StripColours{RGB(255, 0, 0), RGB(255, 0, 0), false};
    // Colours count as close when the top two bits of each channel agree. Flipping the top bit of
    // each channel, as below, therefore ends the match.
    auto close = [](COLORREF a, COLORREF b) { return ((a ^ b) & 0xC0C0C0) == 0; };
    COLORREF rest = buttonHighlight;
    if (close(highlight, rest)) {
        rest = highlightText;
        if (close(highlight, rest))
            rest ^= 0x808080;
    }
    return StripColours{highlight, rest, true};
}

// With 0..200 pixels and 25 in 0..100 the split is at 50. An empty range fills the strip. left
// must not exceed right, as std::clamp requires.
int StripSplit(int left, int right, double value, double minimum, double maximum)
{
    if (maximum == minimum)
        return right;
    const double x = left + std::trunc((static_cast<double>(right) - left) * (value - minimum) /
                                       (maximum - minimum));
    return static_cast<int>(std::clamp(x, static_cast<double>(left), static_cast<double>(right)));
}

} // namespace common_ui
