// The exports of Fade, Fade To Grey and Pixelate. Their Preps are the plain checks, each also
// published under the name of another effect whose Prep is the same check.
#include <effect_frame/entry_ritual.h>
#include <effect_frame/exports.h>
#include <image/fade_effects.h>
#include <tessary_library.h>

using namespace tessary;

namespace {

// Returns the plain verdict of the check that the flag selects; no settings are loaded and no
// state is kept for the Step.
WORD PlainPrep(HostEffectRecord* record, bool twoFrames)
{
    return Guarded(kEffectRefused, [&]() -> WORD {
        if (record == nullptr)
            return kEffectRefused;
        // The null test has to come first, since this reads the record. The object lives to the
        // end of the lambda and so spans the check.
        EffectEntry entry(record->hResource);
        bool passes = twoFrames ? CheckTwoFramePrep(record, StampRule::None)
                                : CheckOneImagePrep(record, StampRule::None);
        return passes ? kEffectDone : kEffectRefused;
    });
}

// Takes the renderer as a parameter so that the Steps differ only in the flag and the drawing. A
// renderer must accept the frames, the step count and the step index, in that order.
template <typename Render> WORD Step(HostEffectRecord* record, bool twoFrames, Render&& render)
{
    return Guarded(kEffectRefused, [&]() -> WORD {
        if (record == nullptr)
            return kEffectRefused;
        EffectEntry entry(record->hResource);
        // Filled by the check below and of use only when it passes, which is why the refusal
        // stands before the render call.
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

EFFECT_EXPORT WORD FadeTransitionPrep(HostEffectRecord* record)
{
    return PlainPrep(record, true);
}
// A second name for the same function: whatever the Fade Prep accepts or refuses, Spin does too.
EFFECT_ALIAS(WORD, SpinTransitionPrep, FadeTransitionPrep, HostEffectRecord*);

EFFECT_EXPORT WORD FadeToGreyTransitionPrep(HostEffectRecord* record)
{
    return PlainPrep(record, false);
}
// Pixelate and Fade To Grey both work on one image, so one check serves both.
EFFECT_ALIAS(WORD, PixelateTransitionPrep, FadeToGreyTransitionPrep, HostEffectRecord*);

EFFECT_EXPORT WORD FadeTransitionStep(HostEffectRecord* record)
{
    return Step(record, true, RenderFadeStep);
}

EFFECT_EXPORT WORD FadeToGreyTransitionStep(HostEffectRecord* record)
{
    return Step(record, false, RenderFadeToGreyStep);
}

EFFECT_EXPORT WORD PixelateTransitionStep(HostEffectRecord* record)
{
    // Adapts the three arguments Step passes to the two that the Pixelate renderer takes.
    return Step(record, false, [](const StepFrames& frames, int32_t, int32_t stepIndex) {
        RenderPixelateStep(frames, stepIndex);
    });
}
