// The exports of the effects still to come: each answers 1 (refused) until its effect arrives
// and replaces its lines here with its own functions.
#include <effect_frame/exports.h>
#include <tessary_library.h>

#include <effects/effect_records.h>

// The parameter has no name and is never read, so a null record gets the same answer as a real
// one. Each use expands to a complete function definition, which is why the lines below end
// without a semicolon.
#define TESSARY_LATER(name, record)                                                                \
    EFFECT_EXPORT WORD name(record*)                                                               \
    {                                                                                              \
        return kEffectRefused;                                                                     \
    }

// Text effects take a TextEffectRecord and one-image effects a HostEffectRecord. When an effect
// gets its own Customize with the same signature, its line has to go in the same change, or the
// library defines that function twice and fails to link.
TESSARY_LATER(BacklightTransitionCustomize, TextEffectRecord)
TESSARY_LATER(BounceTextCustomize, TextEffectRecord)
TESSARY_LATER(CompressTransitionCustomize, HostEffectRecord)
TESSARY_LATER(DropShadowCustomize, TextEffectRecord)
TESSARY_LATER(ExplodeTransitionCustomize, HostEffectRecord)
TESSARY_LATER(GaussianBlurTransitionCustomize, HostEffectRecord)
TESSARY_LATER(HighlightTextCustomize, TextEffectRecord)
TESSARY_LATER(MarqueeCustomize, TextEffectRecord)
TESSARY_LATER(MotionBlurTransitionCustomize, HostEffectRecord)
TESSARY_LATER(PinchTransitionCustomize, HostEffectRecord)
TESSARY_LATER(PosterizeTransitionCustomize, HostEffectRecord)
TESSARY_LATER(RotateTransitionCustomize, HostEffectRecord)
TESSARY_LATER(ShakyCamTransitionCustomize, HostEffectRecord)
TESSARY_LATER(ShearTransitionCustomize, HostEffectRecord)
TESSARY_LATER(SpiralTransitionCustomize, HostEffectRecord)
TESSARY_LATER(StainedGlassTransitionCustomize, HostEffectRecord)
TESSARY_LATER(StretchTransitionCustomize, HostEffectRecord)
TESSARY_LATER(TextFlagWavingCustomize, TextEffectRecord)
TESSARY_LATER(TextWheelCustomize, TextEffectRecord)
TESSARY_LATER(WaveTransitionCustomize, HostEffectRecord)
