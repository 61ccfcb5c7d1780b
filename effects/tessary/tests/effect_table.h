/*
 * Holds one fixed table of effects and expands it into the complete list of names the library must
 * publish. Effects builds the table on its first call and hands out the same one afterwards;
 * AllExportNames walks it, adds the suffixes to each stem, and appends the names that follow no
 * table entry. The End kinds let a test work out which names must lead to the same function.
 */
#pragma once
// The library's effects as the hosts know them: every stem with its kind, whether it has a
// settings dialog and which End it shares. The tests derive the export names from it on their
// own, so that a typo in the library's export list or catalogue shows.

#include <string>
#include <vector>

namespace tessary_test {

// What an effect works on. AllExportNames does not read it, so a wrong kind here leaves the list
// of names unchanged.
enum class Kind
{
    TwoFrame,
    OneImage,
    Text,
};

// Entries of the kinds ReleasesTables and Plain share one End function per kind, and the exports
// test compares addresses to prove it. Own marks an End that shares its address with no other
// name; SlashWipeTransition is the one entry that has it.
enum class EndKind
{
    ReleasesTables,
    Plain,
    Own,
};

struct EffectInfo
{
    // The name without its suffix: "Marquee" gives MarqueePrep, MarqueeStep and MarqueeEnd.
    const char* stem;
    Kind kind;
    // When false, no Customize name is listed for the effect.
    bool customize;
    EndKind end;
};

inline const std::vector<EffectInfo>& Effects()
{
    using enum Kind;
    using enum EndKind;
    // The table has 48 entries, 19 of them ReleasesTables, 28 Plain and 1 Own. The exports test
    // has these totals written out, so adding, removing or reclassifying an effect means changing
    // the numbers there too.
    static const std::vector<EffectInfo> effects = {
        {"BacklightTransition", Text, true, ReleasesTables},
        {"BlindsTransition", TwoFrame, true, ReleasesTables},
        {"BounceText", Text, true, ReleasesTables},
        {"BrightnessWipeTransition", TwoFrame, true, Plain},
        {"CheckerWipeTransition", TwoFrame, true, ReleasesTables},
        {"ClockTransition", TwoFrame, true, Plain},
        {"CompressTransition", OneImage, true, ReleasesTables},
        {"CurtainsTransition", TwoFrame, true, Plain},
        {"DissolveTransition", TwoFrame, false, Plain},
        {"DoubleSplitTransition", TwoFrame, false, Plain},
        {"DropShadow", Text, true, ReleasesTables},
        {"ExplodeTransition", OneImage, true, Plain},
        {"FadeToGreyTransition", OneImage, false, Plain},
        {"FadeTransition", TwoFrame, false, Plain},
        {"GaussianBlurTransition", OneImage, true, ReleasesTables},
        {"HighlightText", Text, true, ReleasesTables},
        {"HueWipeTransition", TwoFrame, true, Plain},
        {"IrisWipeTransition", TwoFrame, true, Plain},
        {"Marquee", Text, true, ReleasesTables},
        {"MosaicTransition", TwoFrame, true, Plain},
        {"MotionBlurTransition", OneImage, true, ReleasesTables},
        {"PinchTransition", OneImage, true, Plain},
        {"PinwheelTransition", TwoFrame, true, Plain},
        {"PixelateTransition", OneImage, false, Plain},
        {"PosterizeTransition", OneImage, true, Plain},
        {"RotateColorsTransition", OneImage, false, Plain},
        {"RotateTransition", OneImage, true, ReleasesTables},
        {"SaturationWipeTransition", TwoFrame, true, Plain},
        {"ShakyCamTransition", OneImage, true, ReleasesTables},
        {"ShearTransition", OneImage, true, Plain},
        {"SlashWipeTransition", TwoFrame, true, Own},
        {"SlatSpinTransition", TwoFrame, false, ReleasesTables},
        {"SlatsTransition", TwoFrame, true, Plain},
        {"SlidingBoxesTransition", TwoFrame, true, ReleasesTables},
        {"SpinTransition", TwoFrame, true, Plain},
        {"SpiralTransition", OneImage, true, Plain},
        {"SplitTransition", TwoFrame, true, Plain},
        {"StainedGlassTransition", OneImage, true, ReleasesTables},
        {"StarWipeTransition", TwoFrame, true, Plain},
        {"StreamTransition", OneImage, false, Plain},
        {"StretchTransition", OneImage, true, Plain},
        {"TextFlagWaving", Text, true, ReleasesTables},
        {"TextWheel", Text, true, ReleasesTables},
        {"TwistTransition", TwoFrame, true, Plain},
        {"WaveTransition", OneImage, true, Plain},
        {"WedgeTransition", TwoFrame, false, Plain},
        {"WipeTransition", TwoFrame, true, ReleasesTables},
        {"ZoomTransition", TwoFrame, true, ReleasesTables},
    };
    return effects;
}

// Every published name: each effect's Customize (when it has one), Prep, Step and End, the
// four Underwater names and the three library-wide functions.
inline std::vector<std::string> AllExportNames()
{
    // The total is 190: 48 effects with three names each make 144, the 39 with a dialog add 39,
    // and 4 + 3 names follow below.
    std::vector<std::string> names;
    for (const EffectInfo& effect : Effects()) {
        std::string stem = effect.stem;
        if (effect.customize)
            names.push_back(stem + "Customize");
        names.push_back(stem + "Prep");
        names.push_back(stem + "Step");
        names.push_back(stem + "End");
    }
    // These stay out of the table because all four lead to a single function, which no EndKind
    // describes.
    for (const char* suffix : {"Customize", "Prep", "Step", "End"})
        names.push_back(std::string("UnderwaterTransition") + suffix);
    for (const char* name : {"GetFxResHandle", "SetColorSwatches", "GetVersionID"})
        names.push_back(name);
    return names;
}

} // namespace tessary_test
