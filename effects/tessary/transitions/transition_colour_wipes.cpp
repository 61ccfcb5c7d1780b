// Luminance, Hue and Saturation wipes: every pixel switches to the end frame once a threshold
// moving through its colour key has passed it. Pixels are visited in stored order.
#include <effect_frame/effect_settings.h>
#include <tessary_library.h>
#include <transitions/transition_effects.h>
#include <transitions/transition_settings.h>

#include <vdibcore/colour_model.h>

#include <climits>
#include <cstdlib>

namespace tessary {

namespace {

// Twice the key the source gives: one frame's value doubled, or the two frames' sum, so that
// halving it gives the truncated mean.
int TwiceKey(int source, int a, int b)
{
    // With both frames, 101 and 50 give 151, which a halving caller turns into 75. A source that
    // is neither the start nor the end frame counts as both.
    return source == kStartFrame ? 2 * a : source == kEndFrame ? 2 * b : a + b;
}

struct Hsl
{
    BYTE hue;
    BYTE saturation;
    BYTE lightness;
};

Hsl HslAt(const FrameView& frame, int32_t x, int32_t row)
{
    // Pixels are three bytes in the order blue, green, red, so red is p[2] and blue is p[0].
    const BYTE* p = frame.row(row) + 3 * x;
    Hsl hsl{};
    RgbToHsl(p[2], p[1], p[0], &hsl.hue, &hsl.saturation, &hsl.lightness);
    return hsl;
}

bool CheckStep(const HostEffectRecord* record, StepFrames* frames)
{
    return CheckTwoFrameStep(record, StampRule::HostRecord, ContextRule::Required, frames);
}

// Every pixel takes the frame chooseEnd picks, with its mask byte.
template <typename ChooseEnd> WORD ColourWipeStep(const StepFrames& frames, ChooseEnd&& chooseEnd)
{
    for (int32_t row = 0; row < frames.output.height(); ++row) {
        for (int32_t x = 0; x < frames.output.width(); ++x) {
            // Both frames are read at the output's own coordinates, even when the source setting
            // names only one of them.
            const bool end = chooseEnd(HslAt(frames.imageA, x, row), HslAt(frames.imageB, x, row));
            CopyPixel(frames, end ? Source::End : Source::Start, x, row);
        }
    }
    return kEffectDone;
}

} // namespace

WORD BrightnessWipePrep(const HostEffectRecord* record, CWinApp* host)
{
    // A refused record returns before the settings are read. The Step has no host to ask, so it
    // relies on what the Prep left in g_brightnessWipe.
    if (!CheckTwoFramePrep(record, StampRule::HostRecord))
        return kEffectRefused;
    ReadBrightnessWipe(host);
    return kEffectDone;
}

WORD BrightnessWipeStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckStep(record, &frames))
        return kEffectRefused;
    // Widened before the 1 is added, so neither the sum nor the product overflows. With stepCount
    // 9, stepIndex 0 gives 25 and stepIndex 4 gives 127.
    const int64_t g = (int64_t{record->stepIndex} + 1) * 255 / (int64_t{record->stepCount} + 1);
    const BrightnessWipeSettings settings = g_brightnessWipe;
    // Dark first, the threshold climbs from 0 and keys below it switch; otherwise it falls from
    // 255 and keys above it switch. For g = 25 the two thresholds are 25 and 230.
    const int64_t threshold = settings.darkFirst ? g : 255 - g;
    return ColourWipeStep(frames, [&](const Hsl& a, const Hsl& b) {
        const int64_t key = TwiceKey(settings.source, a.lightness, b.lightness) / 2;
        return settings.darkFirst ? key < threshold : key > threshold;
    });
}

WORD HueWipePrep(const HostEffectRecord* record, CWinApp* host)
{
    if (!CheckTwoFramePrep(record, StampRule::HostRecord))
        return kEffectRefused;
    ReadHueWipe(host);
    return kEffectDone;
}

WORD HueWipeStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckStep(record, &frames))
        return kEffectRefused;
    // Scaled to 128, the largest distance the hue test lets through unfolded: stepCount 9 and
    // stepIndex 4 give 64.
    const int64_t threshold =
        (int64_t{record->stepIndex} + 1) * 128 / (int64_t{record->stepCount} + 1);
    const HueWipeSettings settings = g_hueWipe;
    return ColourWipeStep(frames, [&](const Hsl& a, const Hsl& b) {
        const int key = TwiceKey(settings.source, a.hue, b.hue) / 2;
        // Hue is a circle, so a distance over 128 is measured the other way round: key 250 and hue
        // 10 are 240 apart, which becomes 15.
        int distance = std::abs(key - settings.hue);
        if (distance > 128)
            distance = 255 - distance;
        return distance < threshold;
    });
}

WORD SaturationWipePrep(const HostEffectRecord* record, CWinApp* host)
{
    if (!CheckTwoFramePrep(record, StampRule::HostRecord))
        return kEffectRefused;
    ReadSaturationWipe(host);
    return kEffectDone;
}

WORD SaturationWipeStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckStep(record, &frames))
        return kEffectRefused;
    const int64_t v = (int64_t{record->stepIndex} + 1) * 510 / (int64_t{record->stepCount} + 1);
    const SaturationWipeSettings settings = g_saturationWipe;
    const int64_t threshold = settings.greyFirst ? v : 510 - v;
    return ColourWipeStep(frames, [&](const Hsl& a, const Hsl& b) {
        // The key stays doubled here, from 0 to 510, so the sum of two frames loses no half. The
        // threshold is therefore scaled to 510 as well: with stepCount 9, stepIndex 0 gives 51, or
        // 459 when the coloured pixels go first.
        const int64_t key = TwiceKey(settings.source, a.saturation, b.saturation);
        return settings.greyFirst ? key < threshold : key > threshold;
    });
}

} // namespace tessary
