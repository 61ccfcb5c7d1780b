// Posterize and Rotate Colors: the colours of the one frame change, its pixels stay in place.
#include <image/image_effect_settings.h>
#include <image/image_effect_support.h>
#include <image/image_effects.h>

#include <palisk_guards.h>
#include <vdib/posterize.h>
#include <vdibcore/colour_model.h>

#include <algorithm>

namespace tessary {

namespace {

constexpr const char* kUnit = "image_effect_colour.cpp";

} // namespace

// The step export gets no host, so the stored settings are loaded here and PosterizeStep works
// from g_posterize. A record that fails its check is refused before any setting is touched.
WORD PosterizePrep(const HostEffectRecord* record, CWinApp* host)
{
    if (!CheckOneImagePrep(record, StampRule::None))
        return kEffectRefused;
    LoadPosterize(host);
    return kEffectDone;
}

WORD PosterizeStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckOneImageStep(record, StampRule::None, ContextRule::NotNeeded, &frames))
        return kEffectRefused;
    // A level count outside the range is pulled to the nearest end: 0 becomes 2 and 12 becomes 8.
    const int levels = std::clamp(g_posterize.levels, 2, 8);
    palisk::OwnedBlock posterized(kUnit);
    if (PosterizeDib(nullptr, frames.imageA.handle, posterized.place(),
                     static_cast<short>(levels)) != VE_SUCCESS)
        return kEffectRefused;
    LockedDib target(posterized.get(), kUnit);
    const FrameView& p = target.view();
    // The blend below walks both images with the width and height of image A at three bytes a
    // pixel, so a result of another size or depth would be read out of bounds.
    if (!target.ok() || p.layout.bits != 24 || p.width() != frames.imageA.width() ||
        p.height() != frames.imageA.height())
        return kEffectRefused;
    // The weights n - s - 1 and s + 1 add up to n, so the quotient stays within a byte. With n = 4
    // and s = 1, bytes 100 and 200 give (100 * 2 + 2 * 200) / 4 = 150. The last step, s = 3, gives
    // the posterized byte itself.
    const int64_t n = record->stepCount, s = record->stepIndex;
    const int32_t width = frames.imageA.width();
    for (int32_t y = 0; y < frames.imageA.height(); ++y) {
        const BYTE* a = frames.imageA.row(y);
        const BYTE* posterizedRow = p.row(y);
        BYTE* out = frames.output.row(y);
        for (int32_t i = 0; i < 3 * width; ++i)
            out[i] = static_cast<BYTE>((a[i] * (n - s - 1) + (s + 1) * posterizedRow[i]) / n);
    }
    // No pixel moves, so the mask of image A serves the output unchanged.
    if (frames.masks)
        CopyPixelRows(frames.maskA, frames.outputMask);
    return kEffectDone;
}

WORD RotateColorsPrep(const HostEffectRecord* record)
{
    return CheckOneImagePrep(record, StampRule::None) ? kEffectDone : kEffectRefused;
}

WORD RotateColorsStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckOneImageStep(record, StampRule::None, ContextRule::NotNeeded, &frames))
        return kEffectRefused;
    // The shift runs modulo 240 on a hue circle of 255 steps, as the effect always has.
    const int64_t shift = (int64_t{record->stepIndex} + 1) * 240 / (int64_t{record->stepCount} + 1);
    for (int32_t y = 0; y < frames.imageA.height(); ++y) {
        const BYTE* in = frames.imageA.row(y);
        BYTE* out = frames.output.row(y);
        for (int32_t x = 0; x < frames.imageA.width(); ++x) {
            BYTE hue, saturation, lightness;
            RgbToHsl(in[3 * x + 2], in[3 * x + 1], in[3 * x], &hue, &saturation, &lightness);
            // With 9 steps, step 4 has a shift of 5 * 240 / 10 = 120, and hue 200 becomes 320 %
            // 240 = 80. The last step shifts by 216, short of a full turn.
            const int turned = static_cast<int>((shift + hue) % 240);
            HslToRgb(turned, saturation, lightness, &out[3 * x + 2], &out[3 * x + 1], &out[3 * x]);
        }
    }
    if (frames.masks)
        CopyPixelRows(frames.maskA, frames.outputMask);
    return kEffectDone;
}

} // namespace tessary
