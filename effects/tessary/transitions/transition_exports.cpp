// The exports of the two-frame transitions: each enters the library's module state, notes the
// host's application object for the settings and runs its effect's Prep or Step.
#include <effect_frame/entry_ritual.h>
#include <effect_frame/exports.h>
#include <tessary_library.h>
#include <transitions/transition_effects.h>
#include <transitions/transition_settings.h>

using namespace tessary;

namespace {

// Guarded gets the refusal value and the lambda that does the work. Inside, the record is tested
// before its hResource is read, then the entry is made, and the effect's Prep runs with the
// application object the entry supplies.
WORD RunPrep(HostEffectRecord* record, TransitionPrep prep)
{
    return Guarded(kEffectRefused, [&]() -> WORD {
        if (record == nullptr)
            return kEffectRefused;
        // The entry is a local of the lambda, so it lives through the prep call in the return
        // statement and is destroyed only after the result is computed.
        EffectEntry entry(record->hResource);
        return prep(record, entry.hostApp());
    });
}

// The same path as RunPrep without the application object: a Step reads no profile but works from
// what its Prep left behind, as SlatSpinStep does with g_slatSpin.
WORD RunStep(HostEffectRecord* record, TransitionStep step)
{
    return Guarded(kEffectRefused, [&]() -> WORD {
        if (record == nullptr)
            return kEffectRefused;
        // This must stay a named variable although nothing refers to it; an unnamed temporary
        // would be destroyed before step runs.
        EffectEntry entry(record->hResource);
        return step(record);
    });
}

} // namespace

// The stem makes the exported name, the effect picks the function in namespace tessary. With
// BlindsTransition and Blinds it defines BlindsTransitionPrep, which runs BlindsPrep, and
// BlindsTransitionStep, which runs BlindsStep.
#define TESSARY_TRANSITION_EXPORTS(stem, effect)                                                   \
    EFFECT_EXPORT WORD stem##Prep(HostEffectRecord* record)                                        \
    {                                                                                              \
        return RunPrep(record, effect##Prep);                                                      \
    }                                                                                              \
    EFFECT_EXPORT WORD stem##Step(HostEffectRecord* record)                                        \
    {                                                                                              \
        return RunStep(record, effect##Step);                                                      \
    }

TESSARY_TRANSITION_EXPORTS(BlindsTransition, Blinds)
TESSARY_TRANSITION_EXPORTS(BrightnessWipeTransition, BrightnessWipe)
TESSARY_TRANSITION_EXPORTS(CheckerWipeTransition, CheckerWipe)
TESSARY_TRANSITION_EXPORTS(ClockTransition, Clock)
TESSARY_TRANSITION_EXPORTS(CurtainsTransition, Curtains)
TESSARY_TRANSITION_EXPORTS(DissolveTransition, Dissolve)
TESSARY_TRANSITION_EXPORTS(DoubleSplitTransition, DoubleSplit)
TESSARY_TRANSITION_EXPORTS(HueWipeTransition, HueWipe)
TESSARY_TRANSITION_EXPORTS(IrisWipeTransition, IrisWipe)
TESSARY_TRANSITION_EXPORTS(MosaicTransition, Mosaic)
TESSARY_TRANSITION_EXPORTS(PinwheelTransition, Pinwheel)
TESSARY_TRANSITION_EXPORTS(SaturationWipeTransition, SaturationWipe)
TESSARY_TRANSITION_EXPORTS(SlashWipeTransition, SlashWipe)
TESSARY_TRANSITION_EXPORTS(SlatSpinTransition, SlatSpin)
TESSARY_TRANSITION_EXPORTS(SlatsTransition, Slats)
TESSARY_TRANSITION_EXPORTS(SlidingBoxesTransition, SlidingBoxes)
TESSARY_TRANSITION_EXPORTS(SplitTransition, Split)
TESSARY_TRANSITION_EXPORTS(StarWipeTransition, StarWipe)
TESSARY_TRANSITION_EXPORTS(TwistTransition, Twist)
TESSARY_TRANSITION_EXPORTS(WedgeTransition, Wedge)
TESSARY_TRANSITION_EXPORTS(WipeTransition, Wipe)
TESSARY_TRANSITION_EXPORTS(ZoomTransition, Zoom)

// Spin's Prep is Fade's, published with the fades.
EFFECT_EXPORT WORD SpinTransitionStep(HostEffectRecord* record)
{
    return RunStep(record, SpinStep);
}

// Slash Wipe's End frees its schedule; it neither reads the record nor enters the module state.
EFFECT_EXPORT DWORD SlashWipeTransitionEnd(HostEffectRecord*)
{
    // The parameter is unnamed, so a null record makes no difference here.
    return SlashWipeEnd();
}
