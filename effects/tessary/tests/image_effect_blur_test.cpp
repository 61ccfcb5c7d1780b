// Gaussian Blur, Motion Blur and ShakyCam through the built library, each step compared with
// the pipeline its formulas give, run here on the imaging core: the frame weighted by its mask,
// blurred with the step's radius, length or drawn shake, and divided by the blurred mask.
#include "image_effect_test_support.h"

#include <image/image_effect_directional_blur.h>

#include <test_dibs.h>
#include <vdib/gaussian_blur.h>
#include <vdib/kernel_filter.h>
#include <vdibcore/division_tables.h>
#include <vdibcore/packed_dib.h>
#include <vlayer/masked_merge.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace tessary_test {
namespace {

using Blur = std::function<MemoryHandle(MemoryHandle source, bool isMask)>;

// What a step should leave: the stored rows of the divided image and of the blurred mask.
struct Expected
{
    std::vector<Rgb> pixels;
    std::vector<BYTE> masks;
};

// Builds the reference for one step: image and mask go through the same blur, and the image is
// then divided by the blurred mask. The blocks that blur returns are owned here and freed once
// their bytes are copied out.
Expected Pipeline(const HostImage& frame, const HostImage& mask, const Blur& blur)
{
    Expected e;
    MemoryHandle weighted = nullptr;
    // PremultiplyDibMask writes into the block it is given, so it gets a copy; the same frame
    // serves again for the next checked step.
    EXPECT_EQ(CopyDib(frame.handle(), &weighted), VE_SUCCESS);
    EXPECT_EQ(PremultiplyDibMask(weighted, mask.handle(), 0), VE_SUCCESS);
    MemoryHandle image = blur(weighted, false);
    MemoryHandle blurredMask = blur(mask.handle(), true);
    test_dibs::FreeBlock(weighted);
    EXPECT_EQ(UnpremultiplyDibMask(image, blurredMask, 0), VE_SUCCESS);
    std::vector<uint8_t> bytes = test_dibs::BlockBytes(image);
    std::vector<uint8_t> maskBytes = test_dibs::BlockBytes(blurredMask);
    const int w = frame.width(), h = frame.height();
    for (int row = 0; row < h; ++row) {
        for (int x = 0; x < w; ++x) {
            // A 24-bit DIB has no colour table, so pixels start right after the 40-byte header, in
            // padded rows and in blue, green, red order. At width 9 a row holds 27 bytes and takes
            // 28.
            const uint8_t* p = bytes.data() + 40 + row * test_dibs::StrideOf(w, 24) + 3 * x;
            e.pixels.push_back(Rgb{p[2], p[1], p[0]});
            // An 8-bit mask with a full table starts 256 x 4 = 1024 bytes later; at width 9 its
            // rows take 12 bytes.
            e.masks.push_back(maskBytes[40 + 1024 + row * test_dibs::StrideOf(w, 8) + x]);
        }
    }
    test_dibs::FreeBlock(image);
    test_dibs::FreeBlock(blurredMask);
    return e;
}

FramePixels Pattern()
{
    return [](int x, int row) {
        return Rgb{BYTE((37 * x + 11 * row) % 256), BYTE((x * row * 13) % 256),
                   BYTE(x % 3 == 0 ? 250 : 20)};
    };
}

// As x + row grows the mask cycles through 0, 135, 195 and 255, so hidden, partly visible and
// opaque pixels lie side by side.
MaskPixels SomeHidden()
{
    return [](int x, int row) { return BYTE((x + row) % 4 == 0 ? 0 : 60 * ((x + row) % 4) + 75); };
}

// Holds the core's division tables for the length of a test, since Pipeline calls the imaging core
// directly from it.
class TessaryBlurs : public testing::Test
{
  protected:
    void SetUp() override
    {
        EnsurePalisk();
        ASSERT_EQ(InitDivisionTables(0), VE_SUCCESS);
    }
    void TearDown() override { FreeDivisionTables(0); }
};

Blur Gaussian(double radius)
{
    return [radius](MemoryHandle source, bool) {
        MemoryHandle result = nullptr;
        EXPECT_EQ(GaussianBlurDib(nullptr, source, &result, 0, 0, 0, 0, radius, FALSE), VE_SUCCESS);
        return result;
    };
}

// The expected radius is (end - start)(s + 1) / (n + 1) + start, so neither end value is reached:
// 9 steps from 0 to 10 go from 1 to 9.
TEST_F(TessaryBlurs, GaussianRadiusGrowsFromStartTowardEnd)
{
    const struct
    {
        int start;
        int end;
        int steps;
        int check[3];
        double radius[3];
    } cases[] = {
        // 10 (s + 1) / 10: 1 .. 9.
        {0, 10, 9, {0, 4, 8}, {1, 5, 9}},
        // 9 (s + 1) / 11 + 1: 1.818 at the first step, 9.182 at the last.
        {1, 10, 10, {0, 5, 9}, {1 + 9.0 / 11, 1 + 54.0 / 11, 1 + 90.0 / 11}},
        // Falling: -6 (s + 1) / 4 + 8.
        {8, 2, 3, {0, 1, 2}, {6.5, 5, 3.5}},
    };
    for (const auto& c : cases) {
        EffectSection section("GaussianBlur");
        section.Set("StartRadius", c.start);
        section.Set("EndRadius", c.end);
        HostRun run(9, 7, Pattern(), SomeHidden(), nullptr, nullptr);
        RunResult result = PlayRun("GaussianBlurTransition", run, c.steps);
        ASSERT_EQ(result.prep, 0);
        ASSERT_EQ(result.steps.size(), size_t(c.steps));
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(testing::Message() << c.start << ".." << c.end << " step " << c.check[k]);
            const StepResult& step = result.steps[c.check[k]];
            Expected expected = Pipeline(*run.imageA, *run.maskA, Gaussian(c.radius[k]));
            EXPECT_EQ(step.answer, 0);
            EXPECT_EQ(step.pixels, expected.pixels);
            EXPECT_EQ(step.masks, expected.masks);
        }
    }
}

TEST_F(TessaryBlurs, HiddenPixelsLendNoColour)
{
    // An opaque grey left half beside a hidden red right half: no red reaches the grey.
    EffectSection section("GaussianBlur");
    HostRun run(
        8, 6,
        [](int x, int) {
            return x < 4 ? Rgb{100, 100, 100} : Rgb{255, 0, 0};
        },
        [](int x, int) { return BYTE(x < 4 ? 255 : 0); }, nullptr, nullptr);
    // Step 1 of 2 blurs with radius 10 x 2 / 3 = 6.67, from the default 0 to 10, so the hidden
    // half starting at column 4 is within reach of every grey column.
    RunResult result = PlayRun("GaussianBlurTransition", run, 2);
    ASSERT_EQ(result.steps.size(), 2u);
    for (int row = 0; row < 6; ++row) {
        for (int x = 0; x < 4; ++x) {
            const Rgb c = result.steps[1].PixelAt(x, row, 8);
            EXPECT_NEAR(c.red, 100, 3) << x; // rounding of the weighting and division
            // The hidden red has green 0, so any of it mixed in would push red above green.
            EXPECT_EQ(c.red, c.green) << x;
        }
    }
}

TEST_F(TessaryBlurs, AnOutputMaskWithAShortColourTableGetsOnlyItsRows)
{
    // The blurred mask has 256 table entries, the host's output mask 16: only pixel rows move.
    EffectSection section("GaussianBlur");
    HostRun run(9, 7, Pattern(), SomeHidden(), nullptr, nullptr);
    test_dibs::DibSpec spec;
    spec.width = 9;
    spec.height = 7;
    spec.bits = 8;
    // Sixteen entries put this mask's rows at byte 40 + 16 x 4 = 104, against 1064 in the blurred
    // mask, so each block needs its own offset.
    spec.colours = std::vector<RGBQUAD>(16, RGBQUAD{0, 0, 0, 0});
    run.outputMask = HostImage::FromBytes(test_dibs::DibBytes(spec));
    RunResult result = PlayRun("GaussianBlurTransition", run, 1);
    ASSERT_EQ(result.steps.size(), 1u);
    EXPECT_EQ(result.steps[0].answer, 0);
    // With no keys set the radii are 0 and 10, so the only step has 10 x 1 / 2 + 0 = 5.
    Expected expected = Pipeline(*run.imageA, *run.maskA, Gaussian(5));
    EXPECT_EQ(result.steps[0].masks, expected.masks);
    EXPECT_EQ(result.steps[0].pixels, expected.pixels);
}

TEST_F(TessaryBlurs, GaussianWithBothRadiiZeroFailsEveryStep)
{
    EffectSection section("GaussianBlur");
    section.Set("EndRadius", 0);
    HostRun run(6, 6, Pattern(), SomeHidden(), nullptr, nullptr);
    RunResult result = PlayRun("GaussianBlurTransition", run, 2);
    ASSERT_EQ(result.steps.size(), 2u);
    EXPECT_EQ(result.steps[0].answer, 1);
    EXPECT_EQ(result.steps[1].answer, 1);
    // The output still has its initial colour, so a failed step writes no pixel here.
    EXPECT_EQ(result.steps[1].PixelAt(0, 0, 6), (Rgb{1, 2, 3}));
}

TEST_F(TessaryBlurs, AFrameWithoutMasksBlursAsIfOpaque)
{
    EffectSection section("GaussianBlur");
    HostRun opaque(7, 6, Pattern(), Opaque(), nullptr, nullptr);
    HostRun maskless(7, 6, Pattern(), nullptr, nullptr, nullptr, /*withMasks=*/false);
    RunResult withMasks = PlayRun("GaussianBlurTransition", opaque, 3);
    RunResult without = PlayRun("GaussianBlurTransition", maskless, 3);
    ASSERT_EQ(without.steps.size(), 3u);
    EXPECT_EQ(without.steps[2].answer, 0);
    EXPECT_EQ(without.steps[2].pixels, withMasks.steps[2].pixels);
}

// Passes no mask to the blur, as Pipeline has already weighted the image; handing it one would
// also skip hidden samples and count the mask twice. The caller owns the returned block.
Blur Line(int length, int direction)
{
    return [=](MemoryHandle source, bool) {
        MemoryHandle result = nullptr;
        EXPECT_EQ(tessary::DirectionalBlurDib(nullptr, source, nullptr, &result, nullptr, 1,
                                              static_cast<int16_t>(length), direction),
                  VE_SUCCESS);
        return result;
    };
}

// The length is radius x (s + 1) / n truncated, so unlike the Gaussian radius it reaches the full
// setting at the last step. Radius 7 over 3 steps gives 2, 4 and 7.
TEST_F(TessaryBlurs, MotionLengthGrowsToTheRadiusAlongTheAngle)
{
    const struct
    {
        int radius;
        int angle;
        int steps;
        int check[3];
        int length[3];
    } cases[] = {
        {10, 0, 10, {0, 4, 9}, {1, 5, 10}},
        // Radius 1: no blur until the last step.
        {1, 30, 10, {0, 8, 9}, {0, 0, 1}},
        {7, -120, 3, {0, 1, 2}, {2, 4, 7}},
    };
    for (const auto& c : cases) {
        EffectSection section("MotionBlur");
        section.Set("BlurRadius", c.radius);
        section.Set("BlurAngle", c.angle);
        HostRun run(11, 8, Pattern(), SomeHidden(), nullptr, nullptr);
        RunResult result = PlayRun("MotionBlurTransition", run, c.steps);
        ASSERT_EQ(result.prep, 0);
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(testing::Message() << "radius " << c.radius << " step " << c.check[k]);
            // The blur counts its angle from another axis: a setting of 0 becomes 90, which is the
            // horizontal line.
            Expected expected = Pipeline(*run.imageA, *run.maskA, Line(c.length[k], 90 - c.angle));
            EXPECT_EQ(result.steps[c.check[k]].answer, 0);
            EXPECT_EQ(result.steps[c.check[k]].pixels, expected.pixels);
            EXPECT_EQ(result.steps[c.check[k]].masks, expected.masks);
        }
    }
}

TEST_F(TessaryBlurs, MotionAnglesHalfATurnApartBlurAlike)
{
    std::vector<std::vector<Rgb>> outputs;
    // The settings 45 and -135 reach the blur as 45 and 225, which fold to the same line; with the
    // even length 6 both ways get 3 samples.
    for (int angle : {45, -135}) {
        EffectSection section("MotionBlur");
        section.Set("BlurAngle", angle);
        section.Set("BlurRadius", 6);
        HostRun run(9, 9, Pattern(), SomeHidden(), nullptr, nullptr);
        outputs.push_back(PlayRun("MotionBlurTransition", run, 1).steps.at(0).pixels);
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    // The profile's angle is clamped to -180..180: 900 reads as 180, the line of 0.
    std::vector<std::vector<Rgb>> clamped;
    // Clamped to 180, the first becomes 90 - 180 = -90 and the second becomes 90, and both give
    // the step (-256, 0), a horizontal line.
    for (const char* angle : {"900", "0"}) {
        EffectSection section("MotionBlur");
        section.Set("BlurAngle", angle);
        HostRun run(9, 9, Pattern(), SomeHidden(), nullptr, nullptr);
        clamped.push_back(PlayRun("MotionBlurTransition", run, 1).steps.at(0).pixels);
    }
    EXPECT_EQ(clamped[0], clamped[1]);
}

// Pins the time that seeds the run's draws, so the test can repeat them with the same seed.
class TessaryShakyCam : public TessaryBlurs
{
  protected:
    void SetUp() override
    {
        TessaryBlurs::SetUp();
        setenv("KINEMO_EFFECT_TIME", "987654", 1);
    }
    void TearDown() override
    {
        unsetenv("KINEMO_EFFECT_TIME");
        TessaryBlurs::TearDown();
    }
};

// Line's blur followed by a kernel filter that needs the bit depth, which is why a Blur is told
// whether it has the mask. The intermediate block is freed here.
Blur Shake(int length, int angle)
{
    return [=](MemoryHandle source, bool isMask) {
        MemoryHandle blurred = Line(length, angle)(source, isMask);
        MemoryHandle sharpened = nullptr;
        EXPECT_EQ(ApplyKernelFilter(nullptr, blurred, &sharpened, isMask ? 8 : 24, 21), VE_SUCCESS);
        test_dibs::FreeBlock(blurred);
        return sharpened;
    };
}

TEST_F(TessaryShakyCam, EachStepShakesByTwoFreshDraws)
{
    for (const char* shakiness : {"20", "0", "1"}) {
        EffectSection section("ShakyCam");
        section.Set("Shakiness", shakiness);
        // A shakiness below 1 counts as 1, which also avoids a modulo by zero; the length is then
        // 1 at every step.
        const int modulus = std::atoi(shakiness) < 1 ? 1 : std::atoi(shakiness);
        HostRun run(10, 7, Pattern(), SomeHidden(), nullptr, nullptr);
        RunResult result = PlayRun("ShakyCamTransition", run, 3);
        ASSERT_EQ(result.prep, 0);
        ASSERT_EQ(result.steps.size(), 3u);
        // The run's draws: seeded with the time after the tables, two per step.
        srand(987654);
        for (int s = 0; s < 3; ++s) {
            // The angle is drawn before the length, and the length is drawn even if it can only be
            // 1; another order would shift the later draws. At shakiness 20 the length lies in
            // 1..20.
            const int angle = rand() % 360;
            const int length = rand() % modulus + 1;
            SCOPED_TRACE(testing::Message() << "shakiness " << shakiness << " step " << s
                                            << " angle " << angle << " length " << length);
            Expected expected = Pipeline(*run.imageA, *run.maskA, Shake(length, angle));
            EXPECT_EQ(result.steps[s].answer, 0);
            EXPECT_EQ(result.steps[s].pixels, expected.pixels);
            EXPECT_EQ(result.steps[s].masks, expected.masks);
        }
    }
}

TEST_F(TessaryShakyCam, AFrameWithoutMasksShakesAsIfOpaque)
{
    EffectSection section("ShakyCam");
    HostRun opaque(8, 6, Pattern(), Opaque(), nullptr, nullptr);
    HostRun maskless(8, 6, Pattern(), nullptr, nullptr, nullptr, /*withMasks=*/false);
    // Both runs seed from the same pinned time, so they get the same shakes and can be compared
    // pixel by pixel.
    RunResult withMasks = PlayRun("ShakyCamTransition", opaque, 2);
    RunResult without = PlayRun("ShakyCamTransition", maskless, 2);
    ASSERT_EQ(without.steps.size(), 2u);
    EXPECT_EQ(without.steps[1].answer, 0);
    EXPECT_EQ(without.steps[1].pixels, withMasks.steps[1].pixels);
}

} // namespace
} // namespace tessary_test
