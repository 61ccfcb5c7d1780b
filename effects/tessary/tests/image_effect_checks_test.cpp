// The record checks of the one-image effects' Preps and Steps, played through the built library:
// every refused record answers 1 and leaves the output image and mask as they were.
#include "image_effect_test_support.h"

#include <test_dibs.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace tessary_test {
namespace {

// Each stem names a family of exports: Prep, Step, End and Customize are appended to it.
const char* const kStems[] = {
    "PosterizeTransition",  "RotateColorsTransition", "StreamTransition",
    "ExplodeTransition",    "StainedGlassTransition", "GaussianBlurTransition",
    "MotionBlurTransition", "ShakyCamTransition",     "PinchTransition",
    "CompressTransition",   "ShearTransition",        "StretchTransition",
    "SpiralTransition",     "RotateTransition",       "WaveTransition",
};

// Blue 99 keeps every source pixel different from the output's initial (1, 2, 3), so a write of
// source pixels cannot go unnoticed.
Rgb Marked(int x, int row)
{
    return Rgb{BYTE(20 * x), BYTE(20 * row), 99};
}

struct BadRecord
{
    const char* what;
    bool prepRefuses; // the Prep checks see it too
    // Applied after Prep has accepted the record, so Step's refusal comes from this one change.
    std::function<void(HostRun&)> spoil;
};

TEST(TessaryImageEffectChecks, RefusedRecordsLeaveTheOutputAlone)
{
    // The cases' lambdas hold references to these images, so they must outlive the loops. The
    // spare frame called second matches the run in size and depth, so only its place in the record
    // is wrong.
    auto narrow = std::shared_ptr<HostImage>(HostImage::Frame(5, 6, Marked));
    auto narrowMask = std::shared_ptr<HostImage>(HostImage::Mask(5, 6, Opaque()));
    auto second = std::shared_ptr<HostImage>(HostImage::Frame(6, 6, Marked));
    auto greyFrame = std::shared_ptr<HostImage>(HostImage::Mask(6, 6, Opaque()));
    // The run is armed for 2 steps, so the valid indices are 0 and 1, and the cases try 2 and -1.
    // For cases marked false only Step's answer is checked.
    const BadRecord cases[] = {
        {"no steps", true, [](HostRun& r) { r.record.stepCount = 0; }},
        {"negative steps", true, [](HostRun& r) { r.record.stepCount = -3; }},
        {"a second frame", true, [&](HostRun& r) { r.record.imageB = second->bytes(); }},
        {"an 8-bit first frame", true, [&](HostRun& r) { r.record.imageA = greyFrame->bytes(); }},
        {"a 24-bit mask", true, [&](HostRun& r) { r.record.maskA = second->bytes(); }},
        {"no first frame", true, [](HostRun& r) { r.record.imageA = nullptr; }},
        {"no output", false, [](HostRun& r) { r.record.outputImage = nullptr; }},
        {"a mask but no output mask", false, [](HostRun& r) { r.record.outputMask = nullptr; }},
        {"an output mask but no mask", false, [](HostRun& r) { r.record.maskA = nullptr; }},
        {"a narrower output", false, [&](HostRun& r) { r.record.outputImage = narrow->bytes(); }},
        {"a narrower output mask", false,
         [&](HostRun& r) { r.record.outputMask = narrowMask->bytes(); }},
        {"a step past the run", false, [](HostRun& r) { r.record.stepIndex = 2; }},
        {"a negative step", false, [](HostRun& r) { r.record.stepIndex = -1; }},
        {"a pointer into a block", true,
         [](HostRun& r) { r.record.imageA = static_cast<BYTE*>(r.imageA->bytes()) + 4; }},
    };
    for (const char* stem : kStems) {
        auto prep = Effect(std::string(stem) + "Prep");
        auto step = Effect(std::string(stem) + "Step");
        ASSERT_NE(prep, nullptr) << stem;
        ASSERT_NE(step, nullptr) << stem;
        for (const BadRecord& c : cases) {
            SCOPED_TRACE(testing::Message() << stem << ": " << c.what);
            HostRun run(6, 6, Marked, Opaque(), nullptr, nullptr);
            run.Arm(2);
            // Prep must accept the sound record first; otherwise a Step refusal could come from a
            // missing Prep.
            ASSERT_EQ(prep(&run.record), 0);
            c.spoil(run);
            // Stream's and Stained Glass's Preps look at the first frame only.
            const std::string name = stem;
            const bool firstFrameOnly =
                name == "StreamTransition" || name == "StainedGlassTransition";
            if (c.prepRefuses) {
                const bool secondFrame = std::string(c.what) == "a second frame";
                // Answer 0 means accepted. Among these cases only a second frame given to Stream
                // or Stained Glass passes Prep; their Steps still have to refuse it below.
                EXPECT_EQ(prep(&run.record), secondFrame && firstFrameOnly ? 0 : 1);
            }
            EXPECT_EQ(step(&run.record), 1);
            for (int row = 0; row < 6; ++row) {
                for (int x = 0; x < 6; ++x) {
                    // These are the values the output image and mask start with, so a refused Step
                    // has written nothing, not even part of a row.
                    ASSERT_EQ(run.output->PixelAt(x, row), (Rgb{1, 2, 3}));
                    ASSERT_EQ(run.outputMask->MaskAt(x, row), 77);
                }
            }
            // The record itself still renders.
            HostRun good(6, 6, Marked, Opaque(), nullptr, nullptr);
            // A fresh run of the same effect shows that the refused calls left no state that
            // blocks it. End then closes this run.
            good.Arm(2);
            EXPECT_EQ(prep(&good.record), 0);
            EXPECT_EQ(step(&good.record), 0);
            End(std::string(stem) + "End")(&good.record);
        }
        // Both entry points have to check the pointer itself before any field.
        EXPECT_EQ(prep(nullptr), 1);
        EXPECT_EQ(step(nullptr), 1);
    }
}

TEST(TessaryImageEffectChecks, RunsLeaveNoBlockBehind)
{
    for (const char* stem : kStems) {
        HostRun run(
            7, 6, Marked, [](int x, int) { return BYTE(x * 40); }, nullptr, nullptr);
        // Counted after the run's own images exist, so only blocks made and kept during PlayRun
        // would change the number.
        const int live = test_dibs::LiveBlocks();
        RunResult result = PlayRun(stem, run, 3);
        ASSERT_EQ(result.steps.size(), 3u);
        EXPECT_EQ(result.steps[2].answer, 0) << stem;
        EXPECT_EQ(test_dibs::LiveBlocks(), live) << stem;
    }
    // A Step that fails half-way frees what it made: Gaussian Blur with both radii 0.
    EffectSection section("GaussianBlur");
    // StartRadius is 0 by default, so this one key makes every step fail.
    section.Set("EndRadius", 0);
    HostRun run(7, 6, Marked, Opaque(), nullptr, nullptr);
    const int live = test_dibs::LiveBlocks();
    RunResult result = PlayRun("GaussianBlurTransition", run, 2);
    EXPECT_EQ(result.steps.at(0).answer, 1);
    EXPECT_EQ(test_dibs::LiveBlocks(), live);
}

TEST(TessaryImageEffectChecks, CustomizeRefusesNoRecordAndADialogLeftUnansweredChangesNothing)
{
    for (const char* stem : kStems) {
        auto customize = Effect(std::string(stem) + "Customize");
        // Effect returns null for an export the library lacks, which is how a stem without a
        // dialog is told apart.
        if (customize == nullptr)
            continue; // Rotate Colors and Stream have no settings dialog
        EXPECT_EQ(customize(nullptr), 1) << stem;
        // Without a screen an unanswered dialog is cancelled.
        HostRun run(6, 6, Marked, Opaque(), nullptr, nullptr);
        EXPECT_EQ(customize(&run.record), 1) << stem;
    }
}

} // namespace
} // namespace tessary_test
