// The numeric field's value model without windows: texts, spin positions, steps, popup
// lengths, the key filter, slider mappings, popup placement and the strip's colours.
#include <common_ui/num_edit_model.h>

#include "decimal_comma_locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace common_ui_test {
namespace {

using namespace common_ui;

const char* Format(int code)
{
    NumPrecision p{};
    EXPECT_TRUE(PrecisionSettings(code, &p));
    return p.format;
}

TEST(NumEditModel, PrecisionTable)
{
    struct Row
    {
        int code;
        const char* format;
        double step;
        int factor;
    };
    for (const Row& r : {Row{0, "%1.3f", 0.001, 1000}, Row{1, "%1.2f", 0.01, 100},
                         Row{2, "%1.1f", 0.1, 10}, Row{3, "%1.0f", 1, 1}, Row{4, "%x", 1, 1}}) {
        NumPrecision p{};
        ASSERT_TRUE(PrecisionSettings(r.code, &p));
        EXPECT_STREQ(p.format, r.format);
        EXPECT_DOUBLE_EQ(p.step, r.step);
        EXPECT_EQ(p.scaleFactor, r.factor);
    }
    NumPrecision untouched{"keep", 5, 7};
    EXPECT_FALSE(PrecisionSettings(5, &untouched));
    EXPECT_FALSE(PrecisionSettings(-1, &untouched));
    EXPECT_STREQ(untouched.format, "keep");
}

TEST(NumEditModel, SpinPositionCountsDisplaySteps)
{
    struct Case
    {
        double value;
        int code;
        int expected;
    };
    const Case cases[] = {
        {2.5, 1, 1250},          {-2.5, 1, 750},    {0, 1, 1000},     {1999.0, 3, 1999},
        {-1.0, 3, 999},          {12.345, 0, 1345}, {0.26, 2, 1003},  // 0.26 shows as 0.3
        {255, 4, 1255},          {1e300, 0, 1807},  {-1e300, 2, 193}, // saturating, sign kept
        {2147483648.0, 4, 1647},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpinPosition(c.value, Format(c.code), c.code == kHexPrecision), c.expected)
            << c.value << " at code " << c.code;
}

TEST(NumEditModel, TextsInAndOutInTheCLocale)
{
    // A decimal-comma locale changes nothing.
    DecimalCommaLocale comma; // where none can be had, the C locale is checked alone
    struct Parse
    {
        const char* text;
        bool hex;
        double expected;
    };
    const Parse parses[] = {
        {"1e2", false, 100},
        {"  -2.75", false, -2.75},
        {"3,5", false, 3},
        {"abc", false, 0},
        {"--1", false, 0},
        {"nan", false, 0},
        {"1e999", false, HUGE_VAL},
        {"ff", true, 255},
        {"0x1A", true, 26},
        {"zz", true, 0},
        {"1g", true, 1},
        {"fffffffffff", true, 4294967295.0},
        {"", false, 0},
    };
    for (const Parse& p : parses)
        EXPECT_EQ(ParseNumber(p.text, p.hex), p.expected) << '"' << p.text << '"';
    EXPECT_EQ(FormatNumber(2.5, "%1.2f", false), "2.50");
    EXPECT_EQ(FormatNumber(-0.04, "%1.1f", false), "-0.0");
    EXPECT_EQ(FormatNumber(171.9, "%02X", true), "AB");
    EXPECT_EQ(FormatNumber(1e12, "%x", true), "7fffffff");
}

TEST(NumEditModel, ClampingAndWholeSteps)
{
    EXPECT_EQ(ClampNumber(250, 0, 100), 100);
    EXPECT_EQ(ClampNumber(-5, 0, 100), 0);
    EXPECT_EQ(ClampNumber(50, 80, 20), 80); // minimum above maximum: always the minimum
    EXPECT_EQ(ClampNumber(std::nan(""), 10, 20), 10);
    EXPECT_EQ(TruncateToInt(1e20), std::numeric_limits<int>::max());
    EXPECT_EQ(TruncateToInt(-7.9), -7);

    EXPECT_EQ(StepInteger(7.5, 1, -10, 10), 8);
    EXPECT_EQ(StepInteger(7.5, -2, -10, 10), 5);
    EXPECT_EQ(StepInteger(9.5, 1, 0.5, 9.5), 9);  // walked back inside
    EXPECT_EQ(StepInteger(0.5, -1, 0.5, 9.5), 1); // the first whole number inside
    EXPECT_EQ(StepInteger(1e9, 1, 1e9, 0), 1e9);  // a far, inverted range in one step
    EXPECT_EQ(WheelNotches(60), 0);
    EXPECT_EQ(WheelNotches(-240), -2);
    EXPECT_EQ(WheelNotches(-119), 0);
}

TEST(NumEditModel, PopupLengthFromTheRange)
{
    EXPECT_EQ(PopupLengthForRange(0, 7, 500), 98);
    EXPECT_EQ(PopupLengthForRange(0, 0, 500), 100);
    EXPECT_EQ(PopupLengthForRange(0, 50, 500), 100);
    EXPECT_EQ(PopupLengthForRange(0, 255, 200), 127);
    EXPECT_EQ(PopupLengthForRange(0, 255, 0), 255); // a parent not yet sized: no limit
    EXPECT_EQ(PopupLengthForRange(0, 300, 100), 100);
    EXPECT_EQ(PopupLengthForRange(INT32_MIN, INT32_MAX, 1000), 999);
    EXPECT_EQ(PopupLengthForDoubleRange(0, 2.75), 2);
}

TEST(NumEditModel, KeyFilter)
{
    struct Case
    {
        UINT ch;
        const char* text;
        int start, end, code;
        bool accepted;
    };
    const Case cases[] = {
        {'5', "", 0, 0, 3, true},     {8, "12", 2, 2, 3, true},     {'-', "12", 0, 0, 3, true},
        {'-', "12", 1, 1, 3, false},                                // not at the start
        {'-', "-12", 0, 0, 3, false}, {'-', "-12", 0, 1, 3, true},  // replaces the sign
        {'-', "", 0, 0, 4, false},    {'.', "1.5", 3, 3, 2, false}, // a second point
        {'.', "15", 1, 1, 3, false},  {'.', "15", 1, 1, 0, true},   {'e', "1", 1, 1, 3, true},
        {'e', "", 0, 0, 3, false},    {'E', "1e2", 3, 3, 1, false}, {'a', "1", 1, 1, 4, true},
        {'F', "1", 1, 1, 4, true},    {'a', "1", 1, 1, 3, false},   {'x', "1", 1, 1, 4, false},
        {22, "1", 1, 1, 3, false},    {3, "1", 1, 1, 3, false},     {' ', "1", 1, 1, 3, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AcceptsChar(c.ch, c.text, c.start, c.end, c.code), c.accepted)
            << "char " << c.ch << " into \"" << c.text << "\" at " << c.start << " code " << c.code;
}

TEST(NumEditModel, SliderMappings)
{
    EXPECT_NEAR(SliderValue(SliderScale::Logarithmic, 50, 100, 1, 1000), 31.62, 0.01);
    EXPECT_NEAR(LinearEquivalent(SliderScale::Logarithmic, 31.6227766, 1, 1000), 500.5, 0.01);
    EXPECT_DOUBLE_EQ(SliderValue(SliderScale::Linear, 25, 100, 0, 10), 2.5);
    EXPECT_DOUBLE_EQ(SliderValue(SliderScale::Linear, 150, 100, 0, 10), 10);
    EXPECT_DOUBLE_EQ(SliderValue(SliderScale::Linear, 5, 0, 3, 10), 3); // no length
    EXPECT_DOUBLE_EQ(SliderValue(SliderScale::Linear, 5, 10, 4, 4), 4); // empty range
    // A logarithmic scale with a bound of 0 or less maps linearly.
    EXPECT_DOUBLE_EQ(SliderValue(SliderScale::Logarithmic, 50, 100, 0, 10), 5);
    EXPECT_DOUBLE_EQ(LinearEquivalent(SliderScale::Logarithmic, 3, -1, 10), 3);
    EXPECT_EQ(WholeValue(9.7, 0), 9);
    EXPECT_EQ(WholeValue(0.5, 0.25), 1);
    EXPECT_EQ(WholeValue(-2.5, -3), -2);
}

TEST(NumEditModel, PopupPlacementKeepsTheThumbUnderThePointer)
{
    const RECT work{0, 0, 800, 600};
    // The arrow button at 100..111, 50..64; value 50 of 0..100 on a 100-pixel track.
    const RECT button{100, 50, 111, 64};
    PopupPlacement p = PlacePopup(button, POINT{5, 5}, 50, 0, 100, 100, 4, true, work);
    EXPECT_EQ(p.rect.top, 64 + 4 + 2);
    EXPECT_EQ(p.rect.bottom - p.rect.top, 20);
    EXPECT_EQ(p.rect.right - p.rect.left, 107);
    EXPECT_EQ(p.rect.left, 100 - (50 - 5 + 4));
    EXPECT_EQ(p.offset.x, 0);
    EXPECT_EQ(p.offset.y, 0);
    // Near the right edge: moved left, the pointer to follow by the same amount.
    const RECT far{780, 50, 791, 64};
    p = PlacePopup(far, POINT{5, 5}, 10, 0, 100, 100, 4, true, work);
    EXPECT_EQ(p.rect.right, 800);
    EXPECT_EQ(p.offset.x, p.rect.left - (780 - (10 - 5 + 4)));
    EXPECT_LT(p.offset.x, 0);
    // The work area's height limits a horizontal track.
    p = PlacePopup(button, POINT{5, 5}, 0, 0, 1000, 1000, 4, true, RECT{0, 0, 2000, 300});
    EXPECT_EQ(p.rect.right - p.rect.left, 200);
    // An empty range puts the thumb's end under the pointer.
    p = PlacePopup(button, POINT{5, 5}, 3, 3, 3, 100, 4, true, work);
    EXPECT_EQ(p.rect.left, 100 + 5 - 107 + 3);
    // A vertical track opens right of the button.
    p = PlacePopup(button, POINT{5, 5}, 50, 0, 100, 100, 4, false, work);
    EXPECT_EQ(p.rect.left, 113);
    EXPECT_EQ(p.rect.right - p.rect.left, 20);
    EXPECT_EQ(p.rect.bottom - p.rect.top, 107);
}

TEST(NumEditModel, StripColoursStayDistinct)
{
    StripColours c = ChooseStripColours(5, 0, 10, RGB(0, 0, 128), RGB(255, 255, 255), RGB(1, 1, 1));
    EXPECT_EQ(c.rest, RGB(255, 255, 255));
    // Highlight equal to button highlight: the rest takes the highlight text colour.
    c = ChooseStripColours(5, 0, 10, RGB(200, 200, 200), RGB(200, 200, 200), RGB(0, 0, 0));
    EXPECT_EQ(c.fill, RGB(200, 200, 200));
    EXPECT_EQ(c.rest, RGB(0, 0, 0));
    // Still too close: the rest's top bits flip.
    c = ChooseStripColours(5, 0, 10, RGB(200, 200, 200), RGB(210, 200, 200), RGB(199, 199, 199));
    EXPECT_EQ(c.rest, RGB(199 ^ 0x80, 199 ^ 0x80, 199 ^ 0x80));
    c = ChooseStripColours(5, 10, 0, RGB(0, 0, 128), RGB(255, 255, 255), RGB(1, 1, 1));
    EXPECT_FALSE(c.inRange);
    EXPECT_EQ(c.fill, static_cast<COLORREF>(0x0000FF));
    EXPECT_EQ(StripSplit(1, 101, 25, 0, 100), 26);
    EXPECT_EQ(StripSplit(1, 101, 4, 4, 4), 101);
}

} // namespace
} // namespace common_ui_test
