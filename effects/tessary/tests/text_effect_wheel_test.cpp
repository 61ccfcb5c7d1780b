// Wheel: every character drawn again at four times the size, turned by
// Q = O x 180 / pi + 180 degrees and reduced by ShrinkGreyDib, its centre on a circle of radius
// 2T / (3 pi) at O = 2 pi (i / n - (c + cw / 2) / T) (clockwise: 2 pi (-(c + cw / 2) / T - i / n)),
// x = sin O r and y = cos O r from the frame's centre, y downward.
#include "text_effect_test_support.h"

#include <text/text_effects.h>

#include <kinemo_testing_ui.h>
#include <test_dibs.h>
#include <vdibcore/dib_layout.h>

#include <gtest/gtest.h>

#include <cmath>

namespace tessary_test {
namespace {

using kinemo::testing::MessageBoxCall;
using kinemo::testing::ScopedMessageBoxResponder;

// A grey image from rows of values in stored order (row 0 first).
std::unique_ptr<HostImage> Grey(const std::vector<std::vector<int>>& rows)
{
    const int height = int(rows.size()), width = int(rows[0].size());
    return HostImage::Mask(width, height, [&](int x, int row) { return BYTE(rows[row][x]); });
}

struct Shrunk
{
    VeloqErrorCode code;
    std::vector<std::vector<int>> rows;
    BITMAPINFOHEADER header{};
    bool greyRamp = true;
    uint64_t blockBytes = 0;
};

Shrunk Shrink(const HostImage& image, int factor)
{
    Shrunk shrunk{};
    MemoryHandle result = nullptr;
    shrunk.code = tessary::ShrinkGreyDib(image.handle(), &result, factor);
    if (shrunk.code != VE_SUCCESS) {
        EXPECT_EQ(result, nullptr);
        return shrunk;
    }
    auto* bytes = static_cast<BYTE*>(PLK_GlobalLock(result, "test", __LINE__));
    shrunk.blockBytes = PLK_GlobalSize(result, "test", __LINE__);
    std::memcpy(&shrunk.header, bytes, sizeof shrunk.header);
    const RGBQUAD* ramp = reinterpret_cast<const RGBQUAD*>(bytes + 40);
    for (int k = 0; k < 256; ++k)
        shrunk.greyRamp = shrunk.greyRamp && ramp[k].rgbRed == k && ramp[k].rgbGreen == k &&
                          ramp[k].rgbBlue == k && ramp[k].rgbReserved == 0;
    const uint64_t stride = DibStride(uint64_t(shrunk.header.biWidth), 8);
    for (int row = 0; row < shrunk.header.biHeight; ++row) {
        const BYTE* p = bytes + 1064 + row * stride;
        shrunk.rows.emplace_back(p, p + shrunk.header.biWidth);
    }
    PLK_GlobalUnlock(result, "test", __LINE__);
    PLK_GlobalFree(result, "test", __LINE__);
    return shrunk;
}

TEST(TessaryWheelShrink, KernelsOfTwoThreeAndFour)
{
    EnsurePalisk();
    // f = 2: the sum >> 2; a fifth column and a third row are ignored.
    Shrunk two = Shrink(*Grey({{10, 20, 7, 9, 99}, {30, 41, 1, 2, 99}, {99, 99, 99, 99, 99}}), 2);
    ASSERT_EQ(two.code, VE_SUCCESS);
    EXPECT_EQ(two.rows, (std::vector<std::vector<int>>{{25, 4}}));
    // f = 3: 1 2 1 / 2 4 2 / 1 2 1, >> 4.
    Shrunk three = Shrink(*Grey({{16, 0, 0}, {0, 100, 0}, {0, 0, 255}}), 3);
    EXPECT_EQ(three.rows, (std::vector<std::vector<int>>{{(16 + 400 + 255) >> 4}}));
    // f = 4: 2 1 1 2 / 1 2 2 1 / 1 2 2 1 / 2 1 1 2, / 24.
    std::vector<std::vector<int>> block(4, std::vector<int>(4, 0));
    block[0][0] = 240;
    block[1][1] = 200;
    block[3][1] = 13;
    Shrunk four = Shrink(*Grey(block), 4);
    EXPECT_EQ(four.rows, (std::vector<std::vector<int>>{{(480 + 400 + 13) / 24}}));
    // The result's form: 40 + 1024 + stride x h bytes, 256 grey entries.
    EXPECT_EQ(two.header.biSize, 40u);
    EXPECT_EQ(two.header.biBitCount, 8);
    EXPECT_EQ(two.header.biClrUsed, 256u);
    EXPECT_EQ(two.header.biSizeImage, 4u);
    EXPECT_EQ(two.blockBytes, 40u + 1024 + 4);
    EXPECT_TRUE(two.greyRamp);
}

TEST(TessaryWheelShrink, FactorsAndDepthsRefused)
{
    EnsurePalisk();
    auto grey =
        Grey({{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}});
    for (int factor : {0, 1, 5, -4})
        EXPECT_EQ(Shrink(*grey, factor).code, VE_INVALID_PARAMETER) << factor;
    auto frame = HostImage::Frame(4, 4, [](int, int) { return Rgb{1, 2, 3}; });
    EXPECT_EQ(Shrink(*frame, 2).code, VE_INVALID_PARAMETER);
    EXPECT_EQ(Shrink(*Grey({{1, 2, 3}}), 2).code, VE_INVALID_PARAMETER);
    EXPECT_EQ(tessary::ShrinkGreyDib(nullptr, nullptr, 2), VE_INVALID_PARAMETER);
}

TEST(TessaryWheelShrink, OneBitRowsAreExpandedFirst)
{
    BYTE out[11] = {};
    const BYTE bits[2] = {0xB2, 0x60};
    tessary::ExpandMonoRow(out, bits, 11);
    const BYTE expected[11] = {255, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255};
    EXPECT_EQ(std::vector<BYTE>(out, out + 11), std::vector<BYTE>(expected, expected + 11));

    // 12 x 2 one-bit pixels, the shrink reading 12 of them per row: a count that is not a
    // multiple of 8.
    EnsurePalisk();
    test_dibs::DibSpec spec;
    spec.width = 12;
    spec.height = 2;
    spec.bits = 1;
    spec.colours = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    // Rows from the top: the top row 1 0 1 1 0 0 1 0 0 1 1 1, the bottom row all set.
    const int top[12] = {1, 0, 1, 1, 0, 0, 1, 0, 0, 1, 1, 1};
    spec.pixel = [&](int64_t x, int64_t y) -> uint32_t { return y == 0 ? top[x] : 1; };
    auto mono = HostImage::FromBytes(test_dibs::DibBytes(spec));
    Shrunk shrunk = Shrink(*mono, 2);
    ASSERT_EQ(shrunk.code, VE_SUCCESS);
    std::vector<int> row;
    for (int x = 0; x < 6; ++x)
        row.push_back((255 * (top[2 * x] + top[2 * x + 1]) + 2 * 255) >> 2);
    EXPECT_EQ(shrunk.rows, (std::vector<std::vector<int>>{row}));
}

struct WheelRun
{
    WheelRun(int size, const char* text, int height, int clockwise)
        : section("TextWheel"), run(size, size, 4, 4)
    {
        section.Set("Dir=Clockwise", clockwise);
        run.Arm(1);
        textCopy = text;
        fontHeight = height;
    }
    RunResult Play(int steps)
    {
        // The record is armed again by the run; the text and font go in through a Prep of ours.
        run.Arm(steps);
        std::strcpy(run.record.text, textCopy.c_str());
        run.record.logFont.lfHeight = fontHeight;
        RunResult result{};
        result.prep = Call("TextWheelPrep", &run.record);
        const int w = run.imageA->width();
        for (int i = 0; i < steps; ++i) {
            run.record.host.stepIndex = i;
            StepResult step;
            step.answer = Call("TextWheelStep", &run.record);
            for (int row = 0; row < w; ++row)
                for (int x = 0; x < w; ++x) {
                    step.pixels.push_back(run.output->PixelAt(x, row));
                    step.masks.push_back(run.outputMask->MaskAt(x, row));
                }
            result.steps.push_back(std::move(step));
        }
        result.end = End("TextWheelEnd")(&run.record);
        return result;
    }
    EffectSection section;
    TextRun run;
    std::string textCopy;
    int fontHeight;
};

struct Centroid
{
    double x = 0, y = 0, mass = 0;
};

// The coverage's centre of mass from the frame's centre, y downward.
Centroid CentroidOf(const StepResult& step, int size)
{
    Centroid c;
    for (int top = 0; top < size; ++top)
        for (int x = 0; x < size; ++x) {
            const double m = step.MaskAt(x, size - 1 - top, size);
            c.x += m * x;
            c.y += m * top;
            c.mass += m;
        }
    if (c.mass > 0) {
        c.x = c.x / c.mass - size / 2.0;
        c.y = c.y / c.mass - size / 2.0;
    }
    return c;
}

// One wide character goes round the centre: above at step 0 (O = -pi), then left, below and
// right counter-clockwise, and right before left clockwise.
TEST(TessaryWheel, ACharacterCirclesTheCentre)
{
    ScopedMessageBoxResponder responder([](const MessageBoxCall&) { return IDOK; });
    const struct
    {
        int clockwise;
        int signs[4][2]; // sign of x and y offset at steps 0..3
    } cases[] = {{0, {{0, -1}, {-1, 0}, {0, 1}, {1, 0}}}, {1, {{0, -1}, {1, 0}, {0, 1}, {-1, 0}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clockwise ? "clockwise" : "counter-clockwise");
        WheelRun wheel(160, "W", -60, c.clockwise);
        RunResult result = wheel.Play(4);
        ASSERT_EQ(result.prep, 0);
        double firstMass = 0;
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(result.steps[i].answer, 0);
            const Centroid centroid = CentroidOf(result.steps[i], 160);
            ASSERT_GT(centroid.mass, 0);
            if (i == 0)
                firstMass = centroid.mass;
            // Turning keeps the glyph's coverage within a few percent.
            EXPECT_NEAR(centroid.mass / firstMass, 1.0, 0.08) << "step " << i;
            const double along[2] = {centroid.x, centroid.y};
            for (int axis = 0; axis < 2; ++axis) {
                const int sign = c.signs[i][axis];
                if (sign == 0)
                    EXPECT_LT(std::abs(along[axis]), 3.0) << "step " << i << " axis " << axis;
                else
                    EXPECT_GT(sign * along[axis], 6.0) << "step " << i << " axis " << axis;
            }
        }
    }
}

// Where the first character's centre lies: (sin O r, cos O r) from the frame's centre, with
// T and cw measured with the same font.
Centroid FirstCharacterCentre(const char* text, int height, int step, int steps, bool clockwise)
{
    LOGFONTA font{};
    font.lfHeight = height;
    std::strcpy(font.lfFaceName, "DejaVu Sans");
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT handle = CreateFontIndirectA(&font);
    HGDIOBJ previous = SelectObject(dc, handle);
    double total = 0, first = 0;
    for (const char* p = text; *p != 0; ++p) {
        SIZE extent{};
        GetTextExtentPoint32A(dc, p, 1, &extent);
        total += extent.cx;
        if (p == text)
            first = extent.cx;
    }
    SelectObject(dc, previous);
    DeleteObject(handle);
    DeleteDC(dc);
    const double turn = double(step) / steps, along = (first / 2) / total;
    const double angle = 6.283185307179586 * (clockwise ? -along - turn : turn - along);
    const double radius = total * 2 / (3 * 3.141592653589793);
    return Centroid{std::sin(angle) * radius, std::cos(angle) * radius, 0};
}

// "W" and six spaces: only the first character has ink; it starts half its width past the
// angle 0 and goes round once over the steps, half a revolution on at the middle step.
TEST(TessaryWheel, TheRingTurnsOnceOverTheRun)
{
    ScopedMessageBoxResponder responder([](const MessageBoxCall&) { return IDOK; });
    for (int clockwise : {0, 1}) {
        SCOPED_TRACE(clockwise ? "clockwise" : "counter-clockwise");
        WheelRun wheel(200, "W      ", -32, clockwise);
        RunResult result = wheel.Play(6);
        const Centroid start = CentroidOf(result.steps[0], 200);
        for (int i : {0, 3, 5}) {
            ASSERT_EQ(result.steps[i].answer, 0);
            const Centroid measured = CentroidOf(result.steps[i], 200);
            const Centroid expected = FirstCharacterCentre("W      ", -32, i, 6, clockwise);
            EXPECT_NEAR(measured.x, expected.x, 3.0) << "step " << i;
            EXPECT_NEAR(measured.y, expected.y, 3.0) << "step " << i;
            EXPECT_NEAR(measured.mass / start.mass, 1.0, 0.08);
        }
        const Centroid half = CentroidOf(result.steps[3], 200);
        EXPECT_GT(std::hypot(start.x, start.y), 8.0);
        EXPECT_NEAR(half.x, -start.x, 3.0);
        EXPECT_NEAR(half.y, -start.y, 3.0);
    }
}

TEST(TessaryWheel, ATextThatCannotFitIsReportedAndStops)
{
    std::vector<MessageBoxCall> shown;
    ScopedMessageBoxResponder responder([&](const MessageBoxCall& call) {
        shown.push_back(call);
        return IDOK;
    });
    WheelRun wheel(20, "Far too long for this", -16, 0);
    RunResult result = wheel.Play(2);
    ASSERT_EQ(result.prep, 0);
    for (const StepResult& step : result.steps) {
        EXPECT_EQ(step.answer, 2);
        // The output keeps the background copy.
        for (const Rgb& p : step.pixels)
            ASSERT_EQ(p, (Rgb{40, 40, 40}));
    }
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "The text entered will not fit on the animation.");
    EXPECT_EQ(shown[0].caption, "Kinemo 3");
    EXPECT_EQ(shown[0].style & MB_ICONMASK, UINT(MB_ICONERROR));
    EXPECT_EQ(shown[0].owner, nullptr);
}

// An empty text has no ring: the step is the background copy.
TEST(TessaryWheel, AnEmptyTextDrawsNothing)
{
    WheelRun wheel(20, "", -16, 0);
    RunResult result = wheel.Play(2);
    ASSERT_EQ(result.prep, 0);
    EXPECT_EQ(result.steps[1].answer, 0);
    EXPECT_TRUE(MaskBox(result.steps[1], 20, 20).empty());
    for (const Rgb& p : result.steps[1].pixels)
        ASSERT_EQ(p, (Rgb{40, 40, 40}));
}

// A parent window of the host's interface thread does not own the worker's message box; one of
// the calling thread does.
TEST(TessaryWheel, OnlyAWindowOfTheCallingThreadOwnsTheMessage)
{
    std::vector<MessageBoxCall> shown;
    ScopedMessageBoxResponder responder([&](const MessageBoxCall& call) {
        shown.push_back(call);
        return IDOK;
    });
    ForeignAndOwnWindows windows;
    ASSERT_NE(windows.foreign, nullptr);
    ASSERT_NE(windows.own, nullptr);
    WheelRun wheel(20, "Far too long for this", -16, 0);
    wheel.run.Arm(1);
    std::strcpy(wheel.run.record.text, "Far too long for this");
    ASSERT_EQ(Call("TextWheelPrep", &wheel.run.record), 0);
    wheel.run.record.host.hwndParent = windows.foreign;
    EXPECT_EQ(Call("TextWheelStep", &wheel.run.record), 2);
    wheel.run.record.host.hwndParent = windows.own;
    EXPECT_EQ(Call("TextWheelStep", &wheel.run.record), 2);
    End("TextWheelEnd")(&wheel.run.record);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].owner, nullptr);
    EXPECT_EQ(shown[1].owner, windows.own);
}

} // namespace
} // namespace tessary_test
