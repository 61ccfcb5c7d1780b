// Spiral and Rotate through the built library. Spiral swirls the frame and its mask by
// (s + 1) x angle / n radians; Rotate turns the frame weighted by its mask by (s + 1) x angle /
// (n + 1) degrees, brought into 0..360, fills what the turned box leaves free and merges it.
#include "image_effect_test_support.h"

#include <test_dibs.h>
#include <vdib/rotate.h>
#include <vdib/swirl.h>

#include <gtest/gtest.h>

#include <vector>

namespace tessary_test {
namespace {

// The factors give every pixel of a frame up to 9 x 9 its own colour, so a moved or mirrored pixel
// cannot pass for another. Red stays below 256 (25 x 8 = 200). Green wraps at row 8 (280 becomes
// 24), which still differs from the multiples of 35 in the rows above.
Rgb Marked(int x, int row)
{
    return Rgb{BYTE(25 * x), BYTE(35 * row), BYTE(3 * x + row)};
}

// Mask values differ from pixel to pixel and stay below 255: in a 9 x 7 frame they run from 100 to
// 186. A mask that was replaced by an opaque one or left unmoved therefore shows.
MaskPixels Varied()
{
    return [](int x, int row) { return BYTE(100 + 10 * x + row); };
}

// A handle's pixels as stored rows: 24-bit as colours, 8-bit as bytes in the red channel.
std::vector<Rgb> PixelsOf(MemoryHandle handle)
{
    // Works on a copy of the block's bytes, so the handle stays with the caller, who still has to
    // free it.
    std::vector<uint8_t> bytes = test_dibs::BlockBytes(handle);
    BITMAPINFOHEADER header = test_dibs::HeaderOf(bytes);
    const uint64_t offset = test_dibs::PixelOffsetOf(header);
    const uint64_t stride = test_dibs::StrideOf(header.biWidth, header.biBitCount);
    std::vector<Rgb> pixels;
    for (int row = 0; row < header.biHeight; ++row) {
        for (int x = 0; x < header.biWidth; ++x) {
            // The stride steps over the padding at the end of a row. The byte offset in the row is
            // x for 8-bit and 3x for 24-bit, and any other depth would be misread as 24-bit.
            const uint8_t* p = bytes.data() + offset + row * stride + x * header.biBitCount / 8;
            pixels.push_back(header.biBitCount == 8 ? Rgb{p[0], 0, 0} : Rgb{p[2], p[1], p[0]});
        }
    }
    return pixels;
}

// Pairs with PixelsOf, which puts an 8-bit value into red: the result has the same form as a
// step's masks and can be compared with them directly.
std::vector<BYTE> RedsOf(const std::vector<Rgb>& pixels)
{
    std::vector<BYTE> reds;
    for (Rgb c : pixels)
        reds.push_back(c.red);
    return reds;
}

TEST(TessarySpiral, StepsSwirlFrameAndMaskByTheGrowingAngle)
{
    // The section empties itself at both ends of its scope, so keys not set here take the effect's
    // defaults, and nothing reaches the next test.
    EffectSection section("Spiral");
    section.Set("Angle", 270);
    section.Set("BackOpacity", 255);
    section.Set("BackRed", 9);
    section.Set("BackGreen", 99);
    section.Set("BackBlue", 199);
    HostRun run(9, 7, Marked, Varied(), nullptr, nullptr);
    RunResult result = PlayRun("SpiralTransition", run, 3);
    ASSERT_EQ(result.prep, 0);
    ASSERT_EQ(result.steps.size(), 3u);
    for (int s = 0; s < 3; ++s) {
        // 270 degrees over three steps is a quarter turn each time: about 1.571, 3.142 and 4.712
        // radians. The share of one step is worked out first and then multiplied, which fixes the
        // rounding of the expected angle.
        const double angle = (s + 1) * (270 * 0.017453292519943295 / 3);
        MemoryHandle image = nullptr, mask = nullptr;
        ASSERT_EQ(SwirlDib(run.imageA->handle(), &image, angle, 9, 99, 199), VE_SUCCESS);
        // The mask is swirled by the same angle as the image, but its uncovered corners take the
        // back opacity of 255 instead of the back colour.
        ASSERT_EQ(SwirlDib(run.maskA->handle(), &mask, angle, 255, 255, 255), VE_SUCCESS);
        EXPECT_EQ(result.steps[s].answer, 0);
        EXPECT_EQ(result.steps[s].pixels, PixelsOf(image)) << s;
        EXPECT_EQ(result.steps[s].masks, RedsOf(PixelsOf(mask))) << s;
        // SwirlDib hands out a new block on each call, so both are released before the next step
        // asks for another pair.
        test_dibs::FreeBlock(image);
        test_dibs::FreeBlock(mask);
    }
}

TEST(TessarySpiral, AngleZeroCopiesTheFrame)
{
    EffectSection section("Spiral");
    section.Set("Angle", 0);
    HostRun run(5, 4, Marked, Varied(), nullptr, nullptr);
    RunResult result = PlayRun("SpiralTransition", run, 2);
    ASSERT_EQ(result.steps.size(), 2u);
    // Only the last step is compared, where a growing angle would have moved the pixels furthest.
    for (int row = 0; row < 4; ++row) {
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(result.steps[1].PixelAt(x, row, 5), Marked(x, row));
            EXPECT_EQ(result.steps[1].MaskAt(x, row, 5), Varied()(x, row));
        }
    }
}

TEST(TessarySpiral, AnOutputMaskWithAShortColourTableGetsOnlyItsRows)
{
    // The host's output mask carries 16 table entries, the swirled mask 256: only pixel rows
    // move, so nothing is written past the host's block.
    EffectSection section("Spiral");
    HostRun run(6, 5, Marked, Varied(), nullptr, nullptr);
    test_dibs::DibSpec spec;
    spec.width = 6;
    spec.height = 5;
    spec.bits = 8;
    spec.colours = std::vector<RGBQUAD>(16, RGBQUAD{0, 0, 0, 0});
    // The replacement has to be in place before PlayRun, which plays the step into it. Its table
    // takes 64 bytes where a full one takes 1024, so its pixels start 960 bytes earlier than those
    // of the swirled mask.
    run.outputMask = HostImage::FromBytes(test_dibs::DibBytes(spec));
    RunResult result = PlayRun("SpiralTransition", run, 1);
    ASSERT_EQ(result.steps.size(), 1u);
    EXPECT_EQ(result.steps[0].answer, 0);
    MemoryHandle mask = nullptr;
    // With no Angle in the section the effect turns by 360 degrees, all of it in the single step.
    // The fill of 0 matches a back opacity that was not set.
    ASSERT_EQ(SwirlDib(run.maskA->handle(), &mask, 6.283185307179586, 0, 0, 0), VE_SUCCESS);
    EXPECT_EQ(result.steps[0].masks, RedsOf(PixelsOf(mask)));
    test_dibs::FreeBlock(mask);
}

TEST(TessarySpiral, AFrameWithoutMasksSwirlsOnlyTheImage)
{
    EffectSection section("Spiral");
    HostRun run(6, 5, Marked, nullptr, nullptr, nullptr, /*withMasks=*/false);
    RunResult result = PlayRun("SpiralTransition", run, 2);
    ASSERT_EQ(result.steps.size(), 2u);
    EXPECT_EQ(result.steps[0].answer, 0);
    MemoryHandle image = nullptr;
    // The first of two steps makes half of the default 360 degrees, which is pi radians, and the
    // uncovered corners are black.
    ASSERT_EQ(SwirlDib(run.imageA->handle(), &image, 3.141592653589793, 0, 0, 0), VE_SUCCESS);
    EXPECT_EQ(result.steps[0].pixels, PixelsOf(image));
    test_dibs::FreeBlock(image);
}

TEST(TessaryRotate, OneStepOfAFullTurnTurnsHalfWay)
{
    // Opaque masks: the merge then lays the turned frame exactly.
    EffectSection section("Rotate");
    HostRun run(6, 4, Marked, Opaque(), nullptr, nullptr);
    RunResult result = PlayRun("RotateTransition", run, 1); // 360 / 2 = 180 degrees
    ASSERT_EQ(result.prep, 0);
    ASSERT_EQ(result.steps.size(), 1u);
    EXPECT_EQ(result.steps[0].answer, 0);
    for (int row = 0; row < 4; ++row) {
        for (int x = 0; x < 6; ++x) {
            // A half turn mirrors both axes: the pixel at (0, 0) shows the frame's (5, 3).
            EXPECT_EQ(result.steps[0].PixelAt(x, row, 6), Marked(5 - x, 3 - row)) << x << row;
            EXPECT_EQ(result.steps[0].MaskAt(x, row, 6), 255);
        }
    }
}

TEST(TessaryRotate, NegativeAnglesAreBroughtIntoOneTurn)
{
    // -90 over one step gives -45, turned as 315: the same as 630 (315).
    std::vector<std::vector<Rgb>> outputs;
    // Each pass has its own section object, so the angle of one pass is gone before the next one
    // writes its own.
    for (int angle : {-90, 630}) {
        EffectSection section("Rotate");
        section.Set("Angle", angle);
        HostRun run(9, 9, Marked, Opaque(), nullptr, nullptr);
        RunResult result = PlayRun("RotateTransition", run, 1);
        ASSERT_EQ(result.steps.size(), 1u);
        EXPECT_EQ(result.steps[0].answer, 0);
        outputs.push_back(result.steps[0].pixels);
    }
    // Both entries exist here, because a failed ASSERT in the loop leaves the test at once.
    EXPECT_EQ(outputs[0], outputs[1]);
    // And not the same as turning by 45.
    EffectSection section("Rotate");
    section.Set("Angle", 90);
    HostRun run(9, 9, Marked, Opaque(), nullptr, nullptr);
    EXPECT_NE(PlayRun("RotateTransition", run, 1).steps.at(0).pixels, outputs[0]);
}

TEST(TessaryRotate, AQuarterTurnOfAWideFrameFillsItsSides)
{
    // The same turn runs with the fill on and off, since the sides of the frame are treated
    // differently in the two cases.
    for (int opacity : {255, 0}) {
        EffectSection section("Rotate");
        section.Set("Angle", 180); // one step: 90 degrees
        section.Set("BackOpacity", opacity);
        section.Set("BackRed", 50);
        section.Set("BackGreen", 60);
        section.Set("BackBlue", 70);
        HostRun run(8, 4, Marked, Opaque(), nullptr, nullptr);
        RunResult result = PlayRun("RotateTransition", run, 1);
        ASSERT_EQ(result.steps.size(), 1u);
        EXPECT_EQ(result.steps[0].answer, 0);
        // The 4 x 8 box at left 2, top -2: its rows 2..5 from the top show.
        MemoryHandle turned = nullptr;
        ASSERT_EQ(RotateDib(nullptr, run.imageA->handle(), &turned, 90, 1, 0, 0, 0, FALSE),
                  VE_SUCCESS);
        const std::vector<Rgb> box = PixelsOf(turned);
        test_dibs::FreeBlock(turned);
        // Guards the indexing below: 4 x 8 pixels are needed, and the highest index used is (3 +
        // 2) x 4 + 5 - 2 = 23.
        ASSERT_EQ(box.size(), 32u);
        for (int row = 0; row < 4; ++row) {
            for (int x = 0; x < 8; ++x) {
                SCOPED_TRACE(testing::Message() << "opacity " << opacity << " " << x << "," << row);
                const Rgb got = result.steps[0].PixelAt(x, row, 8);
                const BYTE mask = result.steps[0].MaskAt(x, row, 8);
                if (x >= 2 && x < 6) {
                    // Stored row r of the frame is stored row r + 2 of the box.
                    EXPECT_EQ(got, box[size_t(row + 2) * 4 + x - 2]);
                    EXPECT_EQ(mask, 255);
                } else {
                    // With the fill off, the sides keep the colour (1, 2, 3) the output held
                    // before the step, and their mask is 0.
                    EXPECT_EQ(got, (opacity ? Rgb{50, 60, 70} : Rgb{1, 2, 3}));
                    EXPECT_EQ(mask, opacity);
                }
            }
        }
    }
}

TEST(TessaryRotate, AFrameWithoutMasksTurnsThroughAnOpaqueMask)
{
    EffectSection section("Rotate");
    HostRun run(6, 4, Marked, nullptr, nullptr, nullptr, /*withMasks=*/false);
    RunResult result = PlayRun("RotateTransition", run, 1);
    ASSERT_EQ(result.steps.size(), 1u);
    EXPECT_EQ(result.steps[0].answer, 0);
    // The default 360 degrees over one step is a half turn, so opposite corners change places.
    EXPECT_EQ(result.steps[0].PixelAt(0, 0, 6), Marked(5, 3));
    EXPECT_EQ(result.steps[0].PixelAt(5, 3, 6), Marked(0, 0));
}

TEST(TessaryRotate, AnAngleOfZeroCopiesTheFrame)
{
    EffectSection section("Rotate");
    section.Set("Angle", 0);
    HostRun run(5, 3, Marked, Varied(), nullptr, nullptr);
    RunResult result = PlayRun("RotateTransition", run, 3);
    ASSERT_EQ(result.steps.size(), 3u);
    EXPECT_EQ(result.steps[2].answer, 0);
    // The far corner of the last step has to keep both its colour and its partial mask value, 100
    // + 40 + 2 = 142.
    EXPECT_EQ(result.steps[2].PixelAt(4, 2, 5), Marked(4, 2));
    EXPECT_EQ(result.steps[2].MaskAt(4, 2, 5), Varied()(4, 2));
}

} // namespace
} // namespace tessary_test
