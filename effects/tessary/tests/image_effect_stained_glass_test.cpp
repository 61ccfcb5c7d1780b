// Stained Glass through the built library. With the light at (lx, ly) the k-th of N samples
// stretches the rectangle from trunc(lx - lx / f) to trunc(lx + (W - lx - 1) / f) (rows from the
// top likewise), f = 1 / (1 - (k + 1) / (N + 1)), over the whole frame, laid at opacity
// trunc(((1000 - absorptivity) / 1000)^k x intensity / (N x 100) x 255).
#include "image_effect_test_support.h"

#include <test_dibs.h>
#include <vdibcore/packed_dib.h>

#include <gtest/gtest.h>

#include <vector>

namespace tessary_test {
namespace {

Rgb Marked(int x, int row)
{
    return Rgb{BYTE(40 * x), BYTE(40 * row), BYTE(x + row)};
}

// The frame's rectangle (rows from the top) stretched to 6 x 6 by the core, as stored rows.
std::vector<Rgb> Stretched(const HostImage& frame, int left, int top, int width, int height)
{
    MemoryHandle result = nullptr;
    EXPECT_EQ(SubDib(frame.handle(), &result, left, top, width, height, 6, 6), VE_SUCCESS);
    std::vector<Rgb> pixels;
    if (result == nullptr)
        return pixels;
    auto* bytes = static_cast<BYTE*>(PLK_GlobalLock(result, "test", __LINE__));
    for (int row = 0; row < 6; ++row) {
        for (int x = 0; x < 6; ++x) {
            const BYTE* p = bytes + 40 + row * 20 + 3 * x;
            pixels.push_back(Rgb{p[2], p[1], p[0]});
        }
    }
    PLK_GlobalUnlock(result, "test", __LINE__);
    PLK_GlobalFree(result, "test", __LINE__);
    return pixels;
}

// Intensity 1000 over two samples saturates every opacity (1275 and 1273, laid as 255) and
// blend mode 0 lays each sample over the last: a step shows its last sample exactly.
void SaturatingSettings(const EffectSection& section)
{
    section.Set("dStartX", "0.0");
    section.Set("dStartY", "0.0");
    section.Set("dEndX", "1.0");
    section.Set("dEndY", "1.0");
    section.Set("NumSamples", 2);
    section.Set("Intensity", 1000);
    section.Set("Absorptivity", 0);
    section.Set("BlendMode", 0);
}

TEST(TessaryStainedGlass, EachStepShowsItsSamplesStretchedAwayFromTheMovingLight)
{
    EffectSection section("StainedGlass");
    SaturatingSettings(section);
    HostRun run(6, 6, Marked, Opaque(), nullptr, nullptr);
    ProgressLog().clear();
    RunResult result = PlayRun("StainedGlassTransition", run, 3);
    ASSERT_EQ(result.prep, 0);
    ASSERT_EQ(result.steps.size(), 3u);
    // The light at 0, 2 and 4 (6 i / 3); the last sample (f = 3) takes the rectangles
    // (0, 0) 1 x 1, (1, 1) 2 x 2 and (2, 2) 2 x 2: trunc(4 - 4/3) = 2, trunc(4 + 1/3) = 4.
    const int rect[3][2] = {{0, 1}, {1, 2}, {2, 2}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(result.steps[i].answer, 0);
        EXPECT_EQ(result.steps[i].pixels,
                  Stretched(*run.imageA, rect[i][0], rect[i][0], rect[i][1], rect[i][1]))
            << "step " << i;
        EXPECT_EQ(result.steps[i].masks, std::vector<BYTE>(36, 255));
    }
    // Before each sample: (n N, i N + k, 0).
    ASSERT_EQ(ProgressLog().size(), 6u);
    for (int call = 0; call < 6; ++call) {
        EXPECT_EQ(ProgressLog()[call].first, 6);
        EXPECT_EQ(ProgressLog()[call].second, call);
        EXPECT_EQ(ProgressLog()[call].third, 0);
    }
}

TEST(TessaryStainedGlass, AnOverlargeOpacityIsLaidFullyRatherThanWrapped)
{
    // One sample at intensity 1000: 2550, whose low byte 246 would let the frame show through.
    EffectSection section("StainedGlass");
    SaturatingSettings(section);
    section.Set("NumSamples", 1);
    section.Set("dEndX", "0.0");
    section.Set("dEndY", "0.0");
    HostRun run(6, 6, Marked, Opaque(), nullptr, nullptr);
    RunResult result = PlayRun("StainedGlassTransition", run, 1);
    ASSERT_EQ(result.steps.size(), 1u);
    // f = 2: the light at (0, 0) gives the rectangle from 0 to trunc(5 / 2) = 2, 2 x 2.
    EXPECT_EQ(result.steps[0].pixels, Stretched(*run.imageA, 0, 0, 2, 2));
}

TEST(TessaryStainedGlass, FaintSamplesEndTheStep)
{
    // 50 samples at intensity 200: opacity trunc(keep^k x 10.2). With absorptivity 100 (keep
    // 0.9) sample 23 falls to 0 and ends the step after its progress report; with 1 (keep
    // 0.999) every sample is laid.
    const struct
    {
        int absorptivity;
        size_t reports;
    } cases[] = {{100, 24}, {1, 50}};
    for (const auto& c : cases) {
        EffectSection section("StainedGlass");
        section.Set("NumSamples", 50);
        section.Set("Absorptivity", c.absorptivity);
        HostRun run(8, 8, Marked, Opaque(), nullptr, nullptr);
        ProgressLog().clear();
        RunResult result = PlayRun("StainedGlassTransition", run, 1);
        ASSERT_EQ(result.steps.size(), 1u);
        EXPECT_EQ(result.steps[0].answer, 0);
        EXPECT_EQ(ProgressLog().size(), c.reports) << c.absorptivity;
    }
}

class StainedGlassStep : public testing::Test
{
  protected:
    StainedGlassStep() : run(6, 6, Marked, Opaque(), nullptr, nullptr)
    {
        SaturatingSettings(section);
    }

    // The frame unchanged, as stored rows.
    std::vector<Rgb> PlainCopy() const
    {
        std::vector<Rgb> pixels;
        for (int row = 0; row < 6; ++row)
            for (int x = 0; x < 6; ++x)
                pixels.push_back(Marked(x, row));
        return pixels;
    }
    std::vector<Rgb> Output() const
    {
        std::vector<Rgb> pixels;
        for (int row = 0; row < 6; ++row)
            for (int x = 0; x < 6; ++x)
                pixels.push_back(run.output->PixelAt(x, row));
        return pixels;
    }
    WORD Prep() { return Effect("StainedGlassTransitionPrep")(&run.record); }
    WORD Step() { return Effect("StainedGlassTransitionStep")(&run.record); }

    EffectSection section{"StainedGlass"};
    HostRun run;
};

TEST_F(StainedGlassStep, ACallbackAnsweringZeroStopsWithThePlainCopy)
{
    run.Arm(2);
    ASSERT_EQ(Prep(), 0);
    run.record.progressCallback = [](int32_t, int32_t, int32_t) { return 0; };
    EXPECT_EQ(Step(), 2);
    EXPECT_EQ(Output(), PlainCopy());
}

TEST_F(StainedGlassStep, NoSamplesGiveThePlainCopy)
{
    for (const char* samples : {"0", "-3"}) {
        section.Set("NumSamples", samples);
        run.Arm(2);
        ASSERT_EQ(Prep(), 0);
        EXPECT_EQ(Step(), 0) << samples;
        EXPECT_EQ(Output(), PlainCopy()) << samples;
    }
}

TEST_F(StainedGlassStep, FramesWithoutMasksGetThePlainCopyAndAnswer101)
{
    HostRun maskless(6, 6, Marked, nullptr, nullptr, nullptr, /*withMasks=*/false);
    maskless.Arm(2);
    ASSERT_EQ(Effect("StainedGlassTransitionPrep")(&maskless.record), 0);
    EXPECT_EQ(Effect("StainedGlassTransitionStep")(&maskless.record), 101);
    for (int row = 0; row < 6; ++row)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(maskless.output->PixelAt(x, row), Marked(x, row));
}

TEST_F(StainedGlassStep, RefusesAWrongStamp)
{
    run.Arm(2);
    run.record.cbSize = 68;
    EXPECT_EQ(Prep(), 1);
    EXPECT_EQ(Step(), 1);
    EXPECT_EQ(run.output->PixelAt(0, 0), (Rgb{1, 2, 3}));
}

} // namespace
} // namespace tessary_test
