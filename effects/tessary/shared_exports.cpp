// The shared End functions, the Underwater stubs and the library-wide exports. Each shared
// function is published under all of its names at one address.
#include "entry_ritual.h"
#include "exports.h"
#include "language_modules.h"

#include <effects/effect_records.h>
#include <effects/handshake.h>

#include <vdibcore/division_tables.h>

using namespace tessary;

// Neither End enters the library's module state.
extern "C" DWORD TessaryReleaseTablesEnd(void* record)
{
    FreeDivisionTables(0);
    return record != nullptr ? 0 : 1;
}

extern "C" DWORD TessaryPlainEnd(void* record)
{
    return record != nullptr ? 0 : 1;
}

// Underwater is listed nowhere; its four names answer 1 without reading their argument.
extern "C" DWORD TessaryUnderwaterStub(void*)
{
    return 1;
}

// The Ends of the effects whose Prep builds the division tables.
TESSARY_ALIAS(DWORD, BacklightTransitionEnd, TessaryReleaseTablesEnd, void*);
TESSARY_ALIAS(DWORD, BlindsTransitionEnd, TessaryReleaseTablesEnd, void*);
TESSARY_ALIAS(DWORD, BounceTextEnd, TessaryReleaseTablesEnd, void*);
TESSARY_ALIAS(DWORD, CheckerWipeTransitionEnd, TessaryReleaseTablesEnd, void*);
TESSARY_ALIAS(DWORD, CompressTransitionEnd, TessaryReleaseTablesEnd, void*);
TESSARY_ALIAS(DWORD, DropShadowEnd, TessaryReleaseTablesEnd, void*);
TESSARY_ALIAS(DWORD, GaussianBlurTransitionEnd, TessaryReleaseTablesEnd, void*);
TESSARY_ALIAS(DWORD, HighlightTextEnd, TessaryReleaseTablesEnd, void*);
TESSARY_ALIAS(DWORD, MarqueeEnd, TessaryReleaseTablesEnd, void*);
TESSARY_ALIAS(DWORD, MotionBlurTransitionEnd, TessaryReleaseTablesEnd, void*);
TESSARY_ALIAS(DWORD, RotateTransitionEnd, TessaryReleaseTablesEnd, void*);
TESSARY_ALIAS(DWORD, ShakyCamTransitionEnd, TessaryReleaseTablesEnd, void*);
TESSARY_ALIAS(DWORD, SlatSpinTransitionEnd, TessaryReleaseTablesEnd, void*);
TESSARY_ALIAS(DWORD, SlidingBoxesTransitionEnd, TessaryReleaseTablesEnd, void*);
TESSARY_ALIAS(DWORD, StainedGlassTransitionEnd, TessaryReleaseTablesEnd, void*);
TESSARY_ALIAS(DWORD, TextFlagWavingEnd, TessaryReleaseTablesEnd, void*);
TESSARY_ALIAS(DWORD, TextWheelEnd, TessaryReleaseTablesEnd, void*);
TESSARY_ALIAS(DWORD, WipeTransitionEnd, TessaryReleaseTablesEnd, void*);
TESSARY_ALIAS(DWORD, ZoomTransitionEnd, TessaryReleaseTablesEnd, void*);

// The Ends of the effects that hold nothing between steps.
TESSARY_ALIAS(DWORD, BrightnessWipeTransitionEnd, TessaryPlainEnd, void*);
TESSARY_ALIAS(DWORD, ClockTransitionEnd, TessaryPlainEnd, void*);
TESSARY_ALIAS(DWORD, CurtainsTransitionEnd, TessaryPlainEnd, void*);
TESSARY_ALIAS(DWORD, DissolveTransitionEnd, TessaryPlainEnd, void*);
TESSARY_ALIAS(DWORD, DoubleSplitTransitionEnd, TessaryPlainEnd, void*);
TESSARY_ALIAS(DWORD, ExplodeTransitionEnd, TessaryPlainEnd, void*);
TESSARY_ALIAS(DWORD, FadeToGreyTransitionEnd, TessaryPlainEnd, void*);
TESSARY_ALIAS(DWORD, FadeTransitionEnd, TessaryPlainEnd, void*);
TESSARY_ALIAS(DWORD, HueWipeTransitionEnd, TessaryPlainEnd, void*);
TESSARY_ALIAS(DWORD, IrisWipeTransitionEnd, TessaryPlainEnd, void*);
TESSARY_ALIAS(DWORD, MosaicTransitionEnd, TessaryPlainEnd, void*);
TESSARY_ALIAS(DWORD, PinchTransitionEnd, TessaryPlainEnd, void*);
TESSARY_ALIAS(DWORD, PinwheelTransitionEnd, TessaryPlainEnd, void*);
TESSARY_ALIAS(DWORD, PixelateTransitionEnd, TessaryPlainEnd, void*);
TESSARY_ALIAS(DWORD, PosterizeTransitionEnd, TessaryPlainEnd, void*);
TESSARY_ALIAS(DWORD, RotateColorsTransitionEnd, TessaryPlainEnd, void*);
TESSARY_ALIAS(DWORD, SaturationWipeTransitionEnd, TessaryPlainEnd, void*);
TESSARY_ALIAS(DWORD, ShearTransitionEnd, TessaryPlainEnd, void*);
TESSARY_ALIAS(DWORD, SlatsTransitionEnd, TessaryPlainEnd, void*);
TESSARY_ALIAS(DWORD, SpinTransitionEnd, TessaryPlainEnd, void*);
TESSARY_ALIAS(DWORD, SpiralTransitionEnd, TessaryPlainEnd, void*);
TESSARY_ALIAS(DWORD, SplitTransitionEnd, TessaryPlainEnd, void*);
TESSARY_ALIAS(DWORD, StarWipeTransitionEnd, TessaryPlainEnd, void*);
TESSARY_ALIAS(DWORD, StreamTransitionEnd, TessaryPlainEnd, void*);
TESSARY_ALIAS(DWORD, StretchTransitionEnd, TessaryPlainEnd, void*);
TESSARY_ALIAS(DWORD, TwistTransitionEnd, TessaryPlainEnd, void*);
TESSARY_ALIAS(DWORD, WaveTransitionEnd, TessaryPlainEnd, void*);
TESSARY_ALIAS(DWORD, WedgeTransitionEnd, TessaryPlainEnd, void*);

TESSARY_ALIAS(DWORD, UnderwaterTransitionCustomize, TessaryUnderwaterStub, void*);
TESSARY_ALIAS(DWORD, UnderwaterTransitionPrep, TessaryUnderwaterStub, void*);
TESSARY_ALIAS(DWORD, UnderwaterTransitionStep, TessaryUnderwaterStub, void*);
TESSARY_ALIAS(DWORD, UnderwaterTransitionEnd, TessaryUnderwaterStub, void*);

// Makes a language library the library's resource module. Loaded as data, once per path.
TESSARY_EXPORT HMODULE GetFxResHandle(const char* path)
{
    return Guarded<HMODULE>(nullptr, [&]() -> HMODULE {
        if (path == nullptr || *path == '\0')
            return nullptr;
        EffectEntry entry;
        HMODULE module = LanguageModule(path);
        if (module != nullptr)
            AfxSetResourceHandle(module);
        return module;
    });
}

TESSARY_EXPORT int32_t GetVersionID(int32_t* value)
{
    if (value == nullptr)
        return 0;
    *value = effects::VersionReply(*value);
    return effects::VersionCheck(*value);
}
