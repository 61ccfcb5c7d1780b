// The time the seeding effects read: the clock, unless a test fixes it.
#include <effect_frame/effect_time.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

TEST(TessaryEffectTime, TestsFixTheTimeDirectlyOrThroughTheEnvironment)
{
    effect_frame::SetEffectTimeForTesting(1234);
    EXPECT_EQ(effect_frame::EffectTimeNow(), 1234);
    effect_frame::SetEffectTimeForTesting(-1);
    const int64_t now = std::time(nullptr);
    EXPECT_LE(std::abs(effect_frame::EffectTimeNow() - now), 2);
    setenv("KINEMO_EFFECT_TIME", "77", 1);
    EXPECT_EQ(effect_frame::EffectTimeNow(), 77);
    // A value that is not a whole number of seconds is not used.
    setenv("KINEMO_EFFECT_TIME", "77s", 1);
    EXPECT_LE(std::abs(effect_frame::EffectTimeNow() - now), 2);
    unsetenv("KINEMO_EFFECT_TIME");
}

} // namespace
