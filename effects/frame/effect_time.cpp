/*
 * Answers the time from the first source that has one: the stored override, then the environment
 * variable, then the system clock.
 */
#include <effect_frame/effect_time.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace effect_frame {

namespace {

std::atomic<int64_t> g_fixedTime{-1};

bool TimeFromEnvironment(int64_t* seconds)
{
    const char* text = std::getenv("KINEMO_EFFECT_TIME");
    if (text == nullptr || *text == '\0')
        return false;
    const char* end = text + std::strlen(text);
    int64_t value = 0;
    auto [rest, error] = std::from_chars(text, end, value);
    // The whole text must be one number: "12x" leaves a rest, while a leading blank, a plus sign
    // or an overflow sets error.
    if (error != std::errc() || rest != end || value < 0)
        return false;
    *seconds = value;
    return true;
}

} // namespace

int64_t EffectTimeNow()
{
    // Loaded once, so a store from another thread cannot slip between the test and the return.
    int64_t fixed = g_fixedTime.load();
    if (fixed >= 0)
        return fixed;
    int64_t seconds = 0;
    if (TimeFromEnvironment(&seconds))
        return seconds;
    return static_cast<int64_t>(std::time(nullptr));
}

void SetEffectTimeForTesting(int64_t seconds)
{
    g_fixedTime.store(seconds < 0 ? -1 : seconds);
}

} // namespace effect_frame
