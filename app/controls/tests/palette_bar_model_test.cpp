// The palette bar's arithmetic: the colour rule, the spectrum, the squares' hit order and the
// value panel's texts.
#include <controls/palette_bar_model.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

COLORREF Hls(int h, int s, int l)
{
    BYTE r = 0, g = 0, b = 0;
    HlsToRgb(h, s, l, &r, &g, &b);
    return RGB(r, g, b);
}

TEST(PaletteBarModel, HlsToRgbFollowsTheIntegerRule)
{
    struct Case
    {
        int h, s, l;
        COLORREF expected;
    };
    const Case cases[] = {
        {0, 0, 0, RGB(0, 0, 0)},           // black
        {100, 0, 255, RGB(255, 255, 255)}, // white at full lightness without saturation
        {0, 255, 128, RGB(255, 1, 1)},     // red
        {82, 255, 128, RGB(1, 255, 1)},    // the third sextant starts at green
        {164, 255, 128, RGB(1, 1, 255)},   // the fifth at blue
        {123, 0, 100, RGB(100, 100, 100)}, // no saturation: grey of the lightness
        {20, 255, 128, RGB(255, 128, 1)}   // half way to yellow,
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hls(c.h, c.s, c.l), c.expected) << c.h << "," << c.s << "," << c.l;
    // Hues 246 .. 255 are a seventh sextant coloured like the sixth.
    for (int s : {255, 128})
        for (int l : {60, 128, 200})
            EXPECT_EQ(Hls(250, s, l), Hls(205 + 4, s, l)) << s << "," << l;
}

TEST(PaletteBarModel, TheSpectrumRunsFromBlackToWhiteWithSaturationPeakingInTheMiddle)
{
    for (int width : {4, 9, 64, 151}) {
        const int height = 20;
        const std::vector<COLORREF> pixels = SpectrumPixels(width, height);
        ASSERT_EQ(pixels.size(), static_cast<size_t>(width * height));
        for (int y = 0; y < height; ++y) {
            EXPECT_EQ(pixels[static_cast<size_t>(y) * width], RGB(0, 0, 0)) << width << "," << y;
            EXPECT_EQ(pixels[static_cast<size_t>(y) * width + width - 1], RGB(255, 255, 255));
        }
        const std::vector<int> s = SpectrumSaturations(width);
        ASSERT_EQ(s.size(), static_cast<size_t>(width));
        EXPECT_EQ(s[static_cast<size_t>(width / 2)], 255) << width;
        EXPECT_EQ(*std::max_element(s.begin(), s.end()), 255) << width;
        EXPECT_GE(*std::min_element(s.begin(), s.end()), 0);
        EXPECT_EQ(s.front(), 116); // cos(0.7 x pi/2) x 255
    }
    // The top row starts at hue 0: red in the middle; lower rows move on round the circle.
    const std::vector<COLORREF> pixels = SpectrumPixels(65, 40);
    EXPECT_EQ(GetGValue(pixels[32]), GetBValue(pixels[32]));
    EXPECT_GT(GetRValue(pixels[32]), GetGValue(pixels[32]));
    EXPECT_NE(pixels[32], pixels[20 * 65 + 32]);
    // Narrower than 4 pixels the ramp is flat instead of dividing by zero.
    for (int width : {1, 2, 3}) {
        const std::vector<int> s = SpectrumSaturations(width);
        EXPECT_TRUE(std::all_of(s.begin(), s.end(), [&](int v) { return v == s[0]; })) << width;
        EXPECT_EQ(SpectrumPixels(width, 2).back(), RGB(255, 255, 255));
    }
    EXPECT_TRUE(SpectrumPixels(0, 5).empty());
}

TEST(PaletteBarModel, SquaresAnswerForegroundThenBackgroundThenSwap)
{
    // 68 x 68, shrunk by 4 to 60 x 60: thirds of 20.
    const ColorSquares squares = LayOutColorSquares(RECT{0, 0, 68, 68});
    EXPECT_EQ(squares.foreground.left, 4);
    EXPECT_EQ(squares.foreground.right, 44);
    EXPECT_EQ(squares.background.top, 24);
    EXPECT_EQ(squares.background.bottom, 64);
    struct Case
    {
        POINT at;
        SquareHit expected;
    };
    const Case cases[] = {
        {{34, 34}, SquareHit::foreground}, // where both overlap
        {{10, 10}, SquareHit::foreground}, {{54, 54}, SquareHit::background},
        {{10, 54}, SquareHit::swap}, // the lower-left cell
        {{54, 10}, SquareHit::none}, // the upper-right cell
        {{2, 2}, SquareHit::none},   // the margin
    };
    for (const Case& c : cases)
        EXPECT_EQ(HitColorSquares(squares, c.at), c.expected) << c.at.x << "," << c.at.y;
}

TEST(PaletteBarModel, ValueTextsInBothModes)
{
    struct Case
    {
        short opacity;
        int mode;
        const char* opacityText;
    };
    const Case cases[] = {
        {255, 0, "100 %"}, {128, 0, "50 %"}, {1, 0, "0 %"},  {-1, 0, "0 %"},
        {-1, 1, "FF"},     {128, 1, "80"},   {255, 1, "FF"},
    };
    for (const Case& c : cases) {
        const ValuePanelTexts t = FormatValuePanel(true, 10, 171, 255, -1, c.opacity, c.mode);
        EXPECT_EQ(t.opacity, c.opacityText) << c.opacity << " mode " << c.mode;
        EXPECT_TRUE(t.sample);
        EXPECT_EQ(t.red, c.mode ? "A" : "10");
        EXPECT_EQ(t.green, c.mode ? "AB" : "171");
        EXPECT_EQ(t.blue, c.mode ? "FF" : "255");
    }
    // No colour, or opacity 0: placeholders and the grey crossed sample.
    for (bool shown : {false, true}) {
        const ValuePanelTexts t = FormatValuePanel(shown, 10, 20, 30, 4, 0, 0);
        EXPECT_EQ(t.red, kValuePlaceholder);
        EXPECT_EQ(t.blue, kValuePlaceholder);
        EXPECT_EQ(t.opacity, kOpacityPlaceholder);
        EXPECT_FALSE(t.sample);
    }
}

} // namespace
