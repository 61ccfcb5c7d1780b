// Every Step of the transitions frees what it makes, on the way to success and on the way to
// a failure; after End nothing of a run is left but what the host owns.
#include "transition_test_support.h"

#include <test_dibs.h>

#include <gtest/gtest.h>

namespace tessary_test {
namespace {

const char* const kStems[] = {
    "BlindsTransition",       "BrightnessWipeTransition", "CheckerWipeTransition",
    "ClockTransition",        "CurtainsTransition",       "DissolveTransition",
    "DoubleSplitTransition",  "HueWipeTransition",        "IrisWipeTransition",
    "MosaicTransition",       "PinwheelTransition",       "SaturationWipeTransition",
    "SlashWipeTransition",    "SlatSpinTransition",       "SlatsTransition",
    "SlidingBoxesTransition", "SpinTransition",           "SplitTransition",
    "StarWipeTransition",     "TwistTransition",          "WedgeTransition",
    "WipeTransition",         "ZoomTransition",
};

TEST(TessaryTransitionBlocks, RunsLeaveNoBlockBehind)
{
    for (const char* stem : kStems) {
        SCOPED_TRACE(stem);
        for (bool masks : {true, false}) {
            HostRun run(24, 18, kStartFrame, kOpaque, &kEndFrame, nullptr, masks);
            // Start without division tables, as a run whose End released them leaves things.
            End("WipeTransitionEnd")(nullptr);
            const int live = test_dibs::LiveBlocks();
            RunResult result = PlayRun(stem, run, 6);
            ASSERT_EQ(result.steps.size(), 6u);
            EXPECT_EQ(result.prep, 0);
            // Every transition's dialog is cancelled; Wipe answers 0 all the same.
            EXPECT_EQ(result.customize, std::string(stem) == "WipeTransition" ? 0 : 1);
            // Spin and Twist refuse frames without masks; every other step draws.
            const bool refuses = !masks && (std::string(stem) == "SpinTransition" ||
                                            std::string(stem) == "TwistTransition");
            for (const StepResult& step : result.steps)
                EXPECT_EQ(step.answer, refuses ? 1 : 0);
            EXPECT_EQ(result.end, 0u);
            EXPECT_EQ(test_dibs::LiveBlocks(), live) << (masks ? "with masks" : "without masks");
        }
    }
}

} // namespace
} // namespace tessary_test
