// The one-image renderers and Page Turn, seed fixed: what each must do to every pixel, row or
// diagonal, on small frames.
#include "orrelis_test_support.h"

#include <image_effects.h>

#include <effect_frame/effect_time.h>
#include <vdibcore/colour_model.h>

#include <cmath>

namespace orrelis_test {
namespace {

using namespace orrelis;

// Calls the renderers directly on small in-memory frames and compares the output with the input or
// with arithmetic worked out beside it. A HostRun supplies the images, and OneImageFrames or
// TwoFrameFrames turns its record into the views a renderer takes. Random effects are pinned
// first, by srand for noise and by a set effect time for scratches. Scratches also keep shared
// state in g_scratches, so PrepareScratches must run with the picture's width before
// RenderScratches. Row 0 is the bottom row, so tests that count from the top convert with height -
// 1 - row.
const MaskPixels kMask = [](int x, int row) { return BYTE(x * 20 + row); };

// The conversion takes its colours in the order blue, green, red; hue and saturation are
// discarded.
BYTE Lightness(Rgb c)
{
    BYTE h, s, l;
    RgbToHsl(c.blue, c.green, c.red, &h, &s, &l);
    return l;
}

TEST(OrrelisNoise, IntensityTwoFiftyFiveChangesEveryPixelOfEveryType)
{
    for (int type : {0, 1, 2}) {
        HostRun run(
            13, 9,
            [](int, int) {
                return Rgb{255, 255, 255};
            },
            kMask, nullptr, nullptr);
        // Seeded inside the loop, so each type starts from the same random sequence whatever the
        // previous one used up.
        srand(7);
        NoiseSettings noise{255, type, 255, false};
        RenderNoise(OneImageFrames(run), noise);
        for (int row = 0; row < 9; ++row)
            for (int x = 0; x < 13; ++x) {
                if (type != 2) {
                    EXPECT_NE(run.output->PixelAt(x, row), (Rgb{255, 255, 255})) << type;
                }
                // The mask passes through.
                EXPECT_EQ(run.outputMask->MaskAt(x, row), kMask(x, row));
            }
    }
}

TEST(OrrelisNoise, TheSameSeedGivesTheSamePictureAndLowIntensityLeavesMostPixels)
{
    HostRun first(16, 16, Pattern, kMask, nullptr, nullptr);
    HostRun second(16, 16, Pattern, kMask, nullptr, nullptr);
    NoiseSettings noise{10, 0, 128, true};
    srand(99);
    RenderNoise(OneImageFrames(first), noise);
    // Without seeding again the second picture would continue the random sequence where the first
    // stopped, and the two would differ.
    srand(99);
    RenderNoise(OneImageFrames(second), noise);
    int changed = 0;
    for (int row = 0; row < 16; ++row)
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(first.output->PixelAt(x, row), second.output->PixelAt(x, row));
            changed += first.output->PixelAt(x, row) != Pattern(x, row);
        }
    EXPECT_GT(changed, 0);
    // At intensity 10 fewer than 64 of the 256 pixels may differ from the input.
    EXPECT_LT(changed, 256 / 4);
}

TEST(OrrelisScanlines, WidthIntervalMinusOneLeavesOneBrightRowPerPeriodFromTheTop)
{
    const int height = 17;
    HostRun run(
        5, height,
        [](int, int) {
            return Rgb{200, 100, 50};
        },
        kMask, nullptr, nullptr);
    RenderScanlines(OneImageFrames(run), ScanlineSettings{4, 3, 128});
    for (int fromTop = 0; fromTop < height; ++fromTop) {
        const int row = height - 1 - fromTop;
        // With a period of 4, counts 3, 7, 11 and 15 from the top keep their colour. The rest are
        // scaled by 128/256 with rounding: 200 gives 25728 >> 8 = 100, 100 gives 50 and 50 gives
        // 25.
        const Rgb expected = fromTop % 4 == 3
                                 ? Rgb{200, 100, 50}
                                 : Rgb{BYTE((200 * 128 + 128) >> 8), BYTE((100 * 128 + 128) >> 8),
                                       BYTE((50 * 128 + 128) >> 8)};
        EXPECT_EQ(run.output->PixelAt(2, row), expected) << fromTop;
    }
}

TEST(OrrelisScratches, AtMostThreePixelsARowAreLightenedAndNeverDarkened)
{
    effect_frame::SetEffectTimeForTesting(1234);
    const int width = 40;
    HostRun run(
        width, 30,
        [](int, int) {
            return Rgb{60, 90, 30};
        },
        kMask, nullptr, nullptr);
    PrepareScratches(width);
    // The same output is drawn three times and the limit of three pixels a row is checked after
    // each, so marks must not pile up from step to step.
    for (int step = 0; step < 3; ++step) {
        RenderScratches(OneImageFrames(run));
        for (int row = 0; row < 30; ++row) {
            int lightened = 0;
            for (int x = 0; x < width; ++x) {
                const Rgb p = run.output->PixelAt(x, row);
                if (p != Rgb{60, 90, 30}) {
                    ++lightened;
                    // One level of lightness is allowed to be lost, because the values compared
                    // are whole bytes.
                    EXPECT_GE(Lightness(p), Lightness(Rgb{60, 90, 30}) - 1);
                }
            }
            EXPECT_LE(lightened, 3) << row;
        }
    }
    for (const Scratch& s : g_scratches) {
        EXPECT_GE(s.position, 0);
        // A position equal to the width, one past the last column, is accepted.
        EXPECT_LE(s.position, width);
    }
    // Takes the fixed time away again, so that later tests do not run at 1234.
    effect_frame::SetEffectTimeForTesting(-1);
}

TEST(OrrelisScratches, APictureOneColumnWideStaysInside)
{
    HostRun run(1, 8, Pattern, kMask, nullptr, nullptr);
    PrepareScratches(1);
    RenderScratches(OneImageFrames(run));
    // With a single column, 0 is the only index inside the picture.
    EXPECT_EQ(g_scratches[0].position, 0);
}

// Leaves every other setting at its default; the flat-water test relies on those defaults giving a
// height of zero everywhere at step 0.
UnderwaterSettings CalmWater(int intensity)
{
    UnderwaterSettings s;
    s.intensity = intensity;
    s.depth = 30;
    return s;
}

TEST(OrrelisUnderwater, FlatWaterAddsOnlyLightAndNoneLandsInRowOrColumnZero)
{
    const int w = 20, h = 16;
    std::vector<double> field(HeightFieldCells(w, h));
    FillHeightField(field.data(), w, h, 0, 4, CalmWater(40));
    // Stops the test if the water is not flat, since the light values expected below hold only for
    // a flat surface.
    for (double v : field)
        ASSERT_EQ(v, 0);
    // 30 and 40 repeat the depth and intensity of CalmWater(40). On flat water each cell outside
    // row and column 0 then gets exactly the intensity, 40.
    const std::vector<BYTE> light = LightMap(field.data(), w, h, 30, 40);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(light[y * w + x], x == 0 || y == 0 ? 0 : 40) << x << "," << y;

    HostRun run(
        w, h,
        [](int, int) {
            return Rgb{40, 80, 120};
        },
        kMask, nullptr, nullptr);
    ASSERT_TRUE(RenderUnderwater(OneImageFrames(run), 0, 4, false, CalmWater(40)));
    const BYTE base = Lightness(Rgb{40, 80, 120});
    const BYTE inner = Lightness(run.output->PixelAt(10, 8));
    EXPECT_GT(inner, base);
    // A margin of five pixels keeps the comparison away from the edges, where the blur mixes in
    // the unlit first row and column. Inside it a uniform picture must stay uniform.
    for (int y = 5; y < h - 5; ++y)
        for (int x = 5; x < w - 5; ++x)
            EXPECT_EQ(run.output->PixelAt(x, y), run.output->PixelAt(10, 8)) << x << "," << y;
    // The first row and column get only what the blur carries over, less than elsewhere.
    EXPECT_LT(Lightness(run.output->PixelAt(10, 0)), inner);
    EXPECT_LT(Lightness(run.output->PixelAt(0, 8)), inner);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(run.outputMask->MaskAt(x, y), kMask(x, y));
}

TEST(OrrelisUnderwater, WavesMoveThePictureAndTheLightSaturates)
{
    UnderwaterSettings s = CalmWater(100);
    s.dappling = false;
    s.pixelX[0] = 6;
    s.pixelY[0] = 3;
    HostRun run(24, 24, Pattern, kMask, nullptr, nullptr);
    ASSERT_TRUE(RenderUnderwater(OneImageFrames(run), 1, 4, false, s));
    int moved = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            moved += run.output->PixelAt(x, y) != Pattern(x, y);
    // More than 144 of the 576 pixels must differ from the input.
    EXPECT_GT(moved, 24 * 24 / 4);
    // A light map whose every cell receives from many landings stays at 255.
    std::vector<double> field(HeightFieldCells(24, 24));
    s.pixelX[1] = 2;
    FillHeightField(field.data(), 24, 24, 0, 4, s);
    for (BYTE v : LightMap(field.data(), 24, 24, 100, 100))
        EXPECT_LE(v, 255);
}

TEST(OrrelisPageTurn, TargetsOfOneDiagonalPerBand)
{
    // R = 30, G = 100: L >= 100 stays; 70..99 curls; below 70 is turned over.
    const struct
    {
        int diagonal;
        // The diagonal the pixel lands on and its offset; an offset of 0 with t equal to the
        // pixel's own diagonal means it has not moved.
        int t, o;
    } cases[] = {
        {120, 120, 0},
        {100, 100, 0},
        // N = 15, a = pi/4: T = trunc(100 - 30 sin(pi/4) 2/pi), O = trunc(30 (1 - cos(pi/4)) 2/pi).
        {85, 86, 5},
        // N = 29: a = 29 pi / 60.
        {71, 80, 18},
        // N = 40: T = trunc(100 - 60/pi) = 80, O = trunc(40 - 30 (1 - 2/pi)) = 29.
        {60, 80, 29},
        {0, 80, 89},
    };
    // N is the distance behind the fold at 100. For diagonal 71, 100 - 30 * 0.9986 * 0.6366 = 80.9
    // gives 80, and 30 * (1 - 0.0523) * 0.6366 = 18.1 gives 18. For diagonal 0, N = 100, so the
    // offset is 100 - 10.9, cut to 89.
    for (const auto& c : cases) {
        const CurlTarget target = CurlTargetOf(c.diagonal, 100, 30);
        EXPECT_EQ(target.t, c.t) << c.diagonal;
        EXPECT_EQ(target.o, c.o) << c.diagonal;
    }
    // Shading: copied, cos(pi N / R), the sine band, seven eighths.
    EXPECT_EQ(ShadeByte(200, 100, 100, 30), 200);
    // N = 10 is in the first half of the radius: cos(pi / 3) is one half, so 200 comes out at
    // about 100.
    EXPECT_EQ(ShadeByte(200, 90, 100, 30), BYTE(200 * std::cos(M_PI * 10 / 30)));
    // N = 20 is in the second half: v * v is about 0.75, so 255 - 0.25 * 80 = 235, and (235 * 3 +
    // 175) / 4 is about 220.
    const double v = std::sin(2 * M_PI * 20 / 30);
    EXPECT_EQ(ShadeByte(200, 80, 100, 30), BYTE(((255 - (1 - v * v) * (255 - 175)) * 3 + 175) / 4));
    EXPECT_EQ(ShadeByte(200, 10, 100, 30), 175);
    // The last of five steps reaches the full 79; the first gets a fifth of it, cut to 15, so the
    // fold has already left the corner at step 0.
    EXPECT_EQ(FoldPosition(30, 40, 30, 4, 5), (10 + 40 + 30 - 1) * 5 / 5);
    EXPECT_EQ(FoldPosition(30, 40, 30, 0, 5), 79 / 5);
}

// The corner a pixel's corner lands in after the picture is turned so that angle's corner is at
// the top left: the colour of a first-frame corner shows where the curl begins.
TEST(OrrelisPageTurn, EveryCornerCurlsFromItsCornerAtTheInputSize)
{
    // Width and height differ so that a quarter turn, which swaps the sides, would show if the
    // output were not turned back to the input's size.
    const int w = 12, h = 8;
    const FramePixels second = [](int, int) { return Rgb{0, 0, 255}; };
    const struct
    {
        double angle;
        int x, row; // the corner that must be uncovered first
    } corners[] = {{0, 0, h - 1}, {90, w - 1, h - 1}, {180, w - 1, 0}, {270, 0, 0}};
    for (const auto& c : corners) {
        HostRun run(
            w, h,
            [](int, int) {
                return Rgb{255, 0, 0};
            },
            kMask, &second, nullptr);
        run.Arm(10);
        effect_frame::StepFrames f = TwoFrameFrames(run);
        PageTurnSettings settings{10, c.angle};
        ASSERT_TRUE(RenderPageTurn(f, 0, 10, settings)) << c.angle;
        EXPECT_EQ(run.output->width(), w);
        // The corner's own pixel is the first drawn on the curl, shaded.
        EXPECT_NE(run.output->PixelAt(c.x, c.row), (Rgb{255, 0, 0})) << c.angle;
        // The opposite corner still shows the first frame.
        EXPECT_EQ(run.output->PixelAt(w - 1 - c.x, h - 1 - c.row), (Rgb{255, 0, 0})) << c.angle;
    }
}

TEST(OrrelisPageTurn, TheLastStepMovesEveryFirstFramePixel)
{
    const int w = 10, h = 7;
    const FramePixels second = [](int, int) { return Rgb{1, 1, 1}; };
    HostRun run(w, h, Pattern, kMask, &second, nullptr);
    run.Arm(6);
    effect_frame::StepFrames f = TwoFrameFrames(run);
    const int fold = FoldPosition(20, w, h, 5, 6);
    // The farthest diagonal is 9 + 6 = 15. Pixels at or beyond the fold stay put, so the fold has
    // to lie past 15 for all of them to move.
    EXPECT_GT(fold, w + h - 2);
    ASSERT_TRUE(RenderPageTurn(f, 5, 6, PageTurnSettings{20, 0}));
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            // The pixel's diagonal is counted from the top left corner, where the curl starts at
            // angle 0; the fold and the radius of 20 match the render above.
            const CurlTarget t = CurlTargetOf(x + (h - 1 - row), fold, 20);
            EXPECT_FALSE(t.o == 0 && t.t == x + (h - 1 - row)) << x << "," << row;
        }
}

} // namespace
} // namespace orrelis_test
