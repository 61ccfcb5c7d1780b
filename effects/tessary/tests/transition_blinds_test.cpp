// Blinds and its gradient generator. A band's ramp of L rows is three entries per row: the
// stops E (bottom) and D (top) widened by their midpoint (E + D) >> 1 at entry 3L x 50 / 100,
// a rising segment ending three entries short of the next stop, its step shortened by
// 3 step / count when it spans more than three; every row samples entry 3 x its row.
#include "transition_test_support.h"

#include <effect_frame/colour_environment.h>
#include <transitions/transition_gradient.h>

#include <vdibcore/dib_layout.h>

#include <gtest/gtest.h>

#include <utility>

namespace tessary_test {
namespace {

Rgb Grey(BYTE v)
{
    return Rgb{v, v, v};
}

const FramePixels kLight = [](int, int) { return Grey(200); };
const FramePixels kDark = [](int, int) { return Grey(40); };

// (40 S + (255 - S) 200) / 255 for opaque masks.
BYTE Blend(int sweep)
{
    return BYTE((40 * sweep + (255 - sweep) * 200) / 255);
}

// 16 x 12 in four bands of three rows over three steps: D0 = (s+1) 512 / 4 = 128, 256, 384.
// Ramp of 9 entries, midpoint at entry 4:
//   s = 0: E 0, D 128, midpoint 64: entry 0 is 0; from entry 1 the step 64 - 192/5 = 26 over
//          2: entry 3 = 64 + 26 = 90; entries 6.. are 128.
//   s = 1: E 0, D 255, midpoint 127: 0, 127 + 128 - 384/5 = 179, 255.
//   s = 2: E 128, D 255, midpoint 191: 128, 191 + 26 = 217, 255.
TEST(TessaryBlinds, EveryBandSweepsAlongItsRamp)
{
    const int sweeps[3][3] = {{0, 90, 128}, {0, 179, 255}, {128, 217, 255}};
    MaskPixels masks = [](int x, int row) { return BYTE(x == 15 && row == 4 ? 0 : 255); };
    MaskPixels maskB = [](int x, int row) { return BYTE(x == 15 && row == 4 ? 0 : 255); };
    HostRun run(16, 12, kLight, masks, &kDark, &maskB);
    RunResult result = PlayRun("BlindsTransition", run, 3);
    EXPECT_EQ(result.prep, 0);
    EXPECT_EQ(result.end, 0u);
    ASSERT_EQ(result.steps.size(), 3u);
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(result.steps[s].answer, 0);
        for (int row = 0; row < 12; ++row) {
            for (int x = 0; x < 15; ++x) {
                // Each band's bottom row is a stored row divisible by 3.
                EXPECT_EQ(result.steps[s].PixelAt(x, row, 16), Grey(Blend(sweeps[s][row % 3])))
                    << "step " << s << " at " << x << "," << row;
                EXPECT_EQ(result.steps[s].MaskAt(x, row, 16), 255);
            }
        }
        // Both masks 0: the pixel keeps what the output held, its mask becomes 0.
        EXPECT_EQ(result.steps[s].PixelAt(15, 4, 16), (Rgb{1, 2, 3}));
        EXPECT_EQ(result.steps[s].MaskAt(15, 4, 16), 0);
    }
}

// Bands of columns, 16 wide in four: a ramp of 12 entries, midpoint at 6; in one step E 0, D
// 255: entries 0, 42, 84 (step 127 over 3), then from entry 3 the step 128 - 384/6 = 64 over 3:
// entry 6 = 127 + 64 = 191, entries 9.. are 255. Column x samples entry 3 (x mod 4).
TEST(TessaryBlinds, VerticalBandsRunFromTheLeft)
{
    EffectSettings settings("Blinds");
    settings.Set("Orientation", 1);
    HostRun run(16, 2, kLight, kOpaque, &kDark, nullptr);
    RunResult result = PlayRun("BlindsTransition", run, 1);
    ASSERT_EQ(result.steps.size(), 1u);
    const int sweeps[4] = {0, 127, 191, 255};
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(result.steps[0].PixelAt(x, 1, 16), Grey(Blend(sweeps[x % 4]))) << x;
}

// 100 rows in three bands: rows 0, 33 and 66 from the top, 33, 33 and 34 long; the last takes
// the longer band mask, so its bottom row has the ramp's low end E. At s = 8 of 9, D0 = 460:
// D 255, E 204.
TEST(TessaryBlinds, TheLongerBandsUseTheLongerMask)
{
    EffectSettings settings("Blinds");
    settings.Set("NumBlinds", 3);
    HostRun run(1, 100, kLight, kOpaque, &kDark, nullptr);
    RunResult result = PlayRun("BlindsTransition", run, 9);
    ASSERT_EQ(result.steps.size(), 9u);
    const StepResult& last = result.steps[8];
    EXPECT_EQ(last.PixelAt(0, 0, 1), Grey(Blend(204)));
    // The band tops (rows 0, 33 and 66 from the top) are D.
    for (int top : {0, 33, 66})
        EXPECT_EQ(last.PixelAt(0, 99 - top, 1), Grey(Blend(255))) << top;
    // n = 9, s = 0: D0 = 51: D 51 at the tops, E 0 at the bottoms.
    EXPECT_EQ(result.steps[0].PixelAt(0, 99, 1), Grey(Blend(51)));
    EXPECT_EQ(result.steps[0].PixelAt(0, 67, 1), Grey(Blend(0)));
}

// Band counts from a hand-edited profile are clamped to the dialog's 1 .. the frame's rows:
// 1000 bands of 12 rows are bands of one row, each the ramp's top D; 0 is one band.
TEST(TessaryBlinds, BandCountsOutsideTheDialogsRangeAreClamped)
{
    {
        EffectSettings settings("Blinds");
        settings.Set("NumBlinds", 1000);
        HostRun run(2, 12, kLight, kOpaque, &kDark, nullptr);
        RunResult result = PlayRun("BlindsTransition", run, 3);
        ASSERT_EQ(result.steps.size(), 3u);
        for (int row = 0; row < 12; ++row)
            EXPECT_EQ(result.steps[0].PixelAt(1, row, 2), Grey(Blend(128))) << row;
    }
    {
        EffectSettings one("Blinds");
        one.Set("NumBlinds", 1);
        HostRun expectedRun(2, 12, kLight, kOpaque, &kDark, nullptr);
        RunResult expected = PlayRun("BlindsTransition", expectedRun, 3);
        EffectSettings none("Blinds");
        none.Set("NumBlinds", 0);
        HostRun run(2, 12, kLight, kOpaque, &kDark, nullptr);
        RunResult result = PlayRun("BlindsTransition", run, 3);
        ASSERT_EQ(result.steps.size(), 3u);
        for (int s = 0; s < 3; ++s) {
            EXPECT_EQ(result.steps[s].answer, 0);
            EXPECT_EQ(result.steps[s].pixels, expected.steps[s].pixels);
        }
    }
}

TEST(TessaryBlinds, WithoutMasksTheFramesBlendAsOpaque)
{
    HostRun run(16, 12, kLight, nullptr, &kDark, nullptr, /*withMasks=*/false);
    RunResult result = PlayRun("BlindsTransition", run, 3);
    ASSERT_EQ(result.steps.size(), 3u);
    EXPECT_EQ(result.steps[1].answer, 0);
    EXPECT_EQ(result.steps[1].PixelAt(3, 1, 16), Grey(Blend(179)));
}

// The ramps' greys stay with the Step: the host's swatch colours, which the library's
// application object keeps, are what they were.
TEST(TessaryBlinds, TheHostsSwatchColoursAreLeftAlone)
{
    using SetColorSwatches = void (*)(COLORREF, COLORREF);
    auto setColorSwatches = reinterpret_cast<SetColorSwatches>(Export("SetColorSwatches"));
    ASSERT_NE(setColorSwatches, nullptr);
    setColorSwatches(RGB(10, 20, 30), RGB(40, 50, 60));
    HostRun run(16, 12, kLight, kOpaque, &kDark, nullptr);
    RunResult result = PlayRun("BlindsTransition", run, 3);
    ASSERT_EQ(result.steps.size(), 3u);
    EXPECT_EQ(result.steps[2].answer, 0);
    auto* colours = static_cast<CColorEnvironment*>(TessaryState()->m_pCurrentWinApp.load());
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(colours->GetForegroundColor(), RGB(10, 20, 30));
    EXPECT_EQ(colours->GetBackgroundColor(), RGB(40, 50, 60));
    setColorSwatches(RGB(255, 255, 255), 0);
}

// The generator itself: colours, opacities and the angle's direction.
TEST(TessaryGradient, RampsRunAlongTheAngle)
{
    EnsurePalisk();
    auto pixels = [](MemoryHandle handle, int x, int row) {
        auto* bytes = static_cast<BYTE*>(PLK_GlobalLock(handle, "", 0));
        DibLayout layout;
        EXPECT_TRUE(ReadDibLayout(bytes, PLK_GlobalSize(handle, "", 0), DibCheck::Pixels, &layout));
        const BYTE* p = DibPixels(bytes, layout) + row * layout.stride + x * (layout.bits / 8);
        std::vector<BYTE> values(p, p + layout.bits / 8);
        PLK_GlobalUnlock(handle, "", 0);
        return values;
    };
    tessary::GradientSpec spec;
    spec.name = "Blinds";
    MemoryHandle image = nullptr, opacity = nullptr;
    // Red at the bottom, blue at the top; three rows: entries 0, 3, 6 of 9.
    ASSERT_EQ(
        tessary::GenerateGradient(2, 3, &image, &opacity, spec, RGB(0, 0, 255), RGB(255, 0, 0)),
        VE_SUCCESS);
    EXPECT_EQ(pixels(image, 0, 0), (std::vector<BYTE>{0, 0, 255}));
    // Blue rises as the grey ramp did: 0, 179, 255. Red falls from 255 to the midpoint 127
    // over entries 0..3, then from 127 towards 0 over entries 4..8 without reaching it:
    // entry 3 is 127 + 128 x 1 / 4 = 159, entry 6 is 127 x 3 / 5 = 76.
    EXPECT_EQ(pixels(image, 1, 2), (std::vector<BYTE>{255, 0, 76}));
    EXPECT_EQ(pixels(image, 0, 1), (std::vector<BYTE>{179, 0, 159}));
    EXPECT_EQ(pixels(opacity, 1, 1), (std::vector<BYTE>{255}));
    PLK_GlobalFree(image, "", 0);
    PLK_GlobalFree(opacity, "", 0);
    // Angle 90: along columns from the left.
    spec.angle = 90;
    ASSERT_EQ(
        tessary::GenerateGradient(3, 2, &image, &opacity, spec, RGB(255, 255, 255), RGB(0, 0, 0)),
        VE_SUCCESS);
    EXPECT_EQ(pixels(image, 0, 1), (std::vector<BYTE>{0, 0, 0}));
    EXPECT_EQ(pixels(image, 2, 0), (std::vector<BYTE>{255, 255, 255}));
    PLK_GlobalFree(image, "", 0);
    PLK_GlobalFree(opacity, "", 0);
    // Explicit stops inverted: the foreground stop at 0 comes out at the far end.
    spec.angle = 0;
    spec.invert = 1;
    spec.colourStops = {{tessary::kForegroundStop, 0, 50}, {RGB(0, 0, 0), 100, 50}};
    ASSERT_EQ(
        tessary::GenerateGradient(1, 3, &image, &opacity, spec, RGB(9, 9, 9), RGB(200, 200, 200)),
        VE_SUCCESS);
    EXPECT_EQ(pixels(image, 0, 0), (std::vector<BYTE>{0, 0, 0}));
    EXPECT_EQ(pixels(image, 0, 2), (std::vector<BYTE>{9, 9, 9}));
    PLK_GlobalFree(image, "", 0);
    PLK_GlobalFree(opacity, "", 0);
    EXPECT_EQ(tessary::GenerateGradient(0, 3, &image, &opacity, spec, 0, 0), VE_INVALID_PARAMETER);
    EXPECT_EQ(image, nullptr);
}

} // namespace
} // namespace tessary_test
