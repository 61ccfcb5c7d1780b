// Clock, Wedge and Pinwheel: every pixel takes the start or end frame by the angle under which
// it is seen from the frame's centre. Rows are stored rows (row 0 at the bottom), so r - cy is
// positive above the centre.
#include <effect_frame/effect_settings.h>
#include <tessary_library.h>
#include <transitions/transition_effects.h>
#include <transitions/transition_settings.h>

#include <climits>
#include <cmath>

namespace tessary {

namespace {

template <typename ChooseEnd> void RenderByAngle(const StepFrames& frames, ChooseEnd&& chooseEnd)
{
    const int32_t cx = frames.output.width() / 2;
    const int32_t cy = frames.output.height() / 2;
    for (int32_t row = 0; row < frames.output.height(); ++row) {
        for (int32_t x = 0; x < frames.output.width(); ++x)
            CopyPixel(frames, chooseEnd(x - cx, row - cy) ? Source::End : Source::Start, x, row);
    }
}

bool CheckContextStep(const HostEffectRecord* record, StepFrames* frames)
{
    return CheckTwoFrameStep(record, StampRule::HostRecord, ContextRule::Required, frames);
}

} // namespace

WORD ClockPrep(const HostEffectRecord* record, CWinApp* host)
{
    if (!CheckTwoFramePrep(record, StampRule::None))
        return kEffectRefused;
    ReadClock(host);
    return kEffectDone;
}

WORD ClockStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckTwoFrameStep(record, StampRule::None, ContextRule::NotNeeded, &frames))
        return kEffectRefused;
    const bool clockwise = g_clock.clockwise;
    double theta = (record->stepIndex + 1.0) * kTwoPi / (record->stepCount + 1.0);
    if (clockwise)
        theta = kTwoPi - theta;
    // The clock's horizontal offset runs from right to left.
    RenderByAngle(frames, [&](int32_t u, int32_t v) {
        double a = std::atan2(static_cast<double>(-u), static_cast<double>(v));
        if (a < 0)
            a += kTwoPi;
        return clockwise ? !(a <= theta) : a < theta;
    });
    return kEffectDone;
}

WORD WedgePrep(const HostEffectRecord* record, CWinApp*)
{
    return CheckTwoFramePrep(record, StampRule::HostRecord) ? kEffectDone : kEffectRefused;
}

WORD WedgeStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckContextStep(record, &frames))
        return kEffectRefused;
    const double opening = (record->stepIndex + 1.0) * kPi / (record->stepCount + 1.0);
    RenderByAngle(frames, [&](int32_t u, int32_t v) {
        return std::fabs(std::atan2(static_cast<double>(u), static_cast<double>(v))) <= opening;
    });
    return kEffectDone;
}

WORD PinwheelPrep(const HostEffectRecord* record, CWinApp* host)
{
    if (!CheckTwoFramePrep(record, StampRule::HostRecord))
        return kEffectRefused;
    ReadPinwheel(host);
    return kEffectDone;
}

WORD PinwheelStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckContextStep(record, &frames))
        return kEffectRefused;
    // Fewer than one petal would make the petal angle infinite or negative and the reduction
    // below endless; the start value 0 counts as one petal.
    const int petals = g_pinwheel.petals < 1 ? 1 : g_pinwheel.petals;
    const bool clockwise = g_pinwheel.clockwise;
    const double petal = kTwoPi / petals;
    const double n = record->stepCount;
    const double s = record->stepIndex;
    const double t = clockwise ? (s + 1) * petal / (n + 1) : (n - s) * petal / (n + 1);
    RenderByAngle(frames, [&](int32_t u, int32_t v) {
        double a = std::atan2(static_cast<double>(u), static_cast<double>(v));
        if (a < 0)
            a += kTwoPi;
        while (a > petal)
            a -= petal;
        return clockwise ? a <= t : a > t;
    });
    return kEffectDone;
}

} // namespace tessary
