// The exports of Fade, Fade To Grey and Pixelate. Their Preps are the plain checks, each also
// published under the name of another effect whose Prep is the same check.
#include "entry_ritual.h"
#include "exports.h"
#include "fade_effects.h"

using namespace tessary;

namespace {

// The flag chooses between the check for two frames and the check for one image; nothing else is
// prepared for these effects.
WORD PlainPrep(HostEffectRecord* record, bool twoFrames)
{
    return Guarded(kEffectRefused, [&]() -> WORD {
        if (record == nullptr)
            return kEffectRefused;
        // Built after the null test, because it reads the record, and kept until the lambda
        // returns, so the check runs within its lifetime.
        EffectEntry entry(record->hResource);
        bool passes = twoFrames ? CheckTwoFramePrep(record, StampRule::None)
                                : CheckOneImagePrep(record, StampRule::None);
        return passes ? kEffectDone : kEffectRefused;
    });
}

// The shared path of the three Steps: check the record, let the check fill the frames, then
// render. The renderer is not called for a refused record, so it may rely on the frames.
template <typename Render> WORD Step(HostEffectRecord* record, bool twoFrames, Render&& render)
{
    return Guarded(kEffectRefused, [&]() -> WORD {
        if (record == nullptr)
            return kEffectRefused;
        EffectEntry entry(record->hResource);
        StepFrames frames;
        bool passes =
            twoFrames ? CheckTwoFrameStep(record, StampRule::None, ContextRule::NotNeeded, &frames)
                      : CheckOneImageStep(record, StampRule::None, ContextRule::NotNeeded, &frames);
        if (!passes)
            return kEffectRefused;
        render(frames, record->stepCount, record->stepIndex);
        return kEffectDone;
    });
}

} // namespace

TESSARY_EXPORT WORD FadeTransitionPrep(HostEffectRecord* record)
{
    return PlainPrep(record, true);
}
// Both names share one function, so a change to this Prep also changes the Prep of Spin.
TESSARY_ALIAS(WORD, SpinTransitionPrep, FadeTransitionPrep, HostEffectRecord*);

TESSARY_EXPORT WORD FadeToGreyTransitionPrep(HostEffectRecord* record)
{
    return PlainPrep(record, false);
}
// Pixelate has its own Step below but shares this Prep, so the check must suit both effects.
TESSARY_ALIAS(WORD, PixelateTransitionPrep, FadeToGreyTransitionPrep, HostEffectRecord*);

TESSARY_EXPORT WORD FadeTransitionStep(HostEffectRecord* record)
{
    return Step(record, true, RenderFadeStep);
}

TESSARY_EXPORT WORD FadeToGreyTransitionStep(HostEffectRecord* record)
{
    return Step(record, false, RenderFadeToGreyStep);
}

TESSARY_EXPORT WORD PixelateTransitionStep(HostEffectRecord* record)
{
    // The lambda drops the step count, which Pixelate does not use: its block size follows from
    // the step index alone.
    return Step(record, false, [](const StepFrames& frames, int32_t, int32_t stepIndex) {
        RenderPixelateStep(frames, stepIndex);
    });
}
