// Blinds: the frame cut into equal bands, the end frame sweeping into every band along a grey
// ramp drawn by the gradient generator.
#include <effect_frame/dib_helper.h>
#include <effect_frame/effect_settings.h>
#include <tessary_library.h>
#include <transitions/transition_effects.h>
#include <transitions/transition_gradient.h>
#include <transitions/transition_settings.h>

#include <palisk_guards.h>
#include <vdibcore/dib_layout.h>
#include <vdibcore/dib_view.h>
#include <vdibcore/division_tables.h>
#include <vdibcore/packed_dib.h>

#include <algorithm>
#include <climits>

namespace tessary {

namespace {

// Each step builds a grey sweep mask for the whole frame and mixes the two images through it.
// BlindsStep has BandMask draw one ramp for a band of the usual size and one a pixel longer,
// copies the fitting ramp into each band's place, and then blends pixel by pixel, weighting each
// image by its own mask. BlindsPrep reads the settings the steps use and builds the division
// tables, so it comes before the first step.
constexpr const char* kUnit = "transition_blinds.cpp";

// A grey band mask of the ramp from dark to light across the band.
bool BandMask(int32_t width, int32_t height, bool vertical, BYTE dark, BYTE light,
              palisk::OwnedBlock* mask)
{
    GradientSpec spec;
    spec.centreX = width / 2;
    spec.centreY = height / 2;
    spec.name = "Blinds";
    spec.angle = vertical ? 90 : 0;
    palisk::OwnedBlock colours(kUnit), opacities(kUnit);
    // The ramp's colours stay with this Step: the host's swatch colours are not touched.
    if (GenerateGradient(width, height, colours.place(), opacities.place(), spec,
                         RGB(light, light, light), RGB(dark, dark, dark)) != VE_SUCCESS)
        return false;
    // The generator delivers colours, so the ramp is reduced to one grey byte per pixel before it
    // can serve as a mask.
    return GreyscaleDib(nullptr, colours.get(), mask->place()) == VE_SUCCESS;
}

} // namespace

WORD BlindsPrep(const HostEffectRecord* record, CWinApp* host)
{
    if (!CheckTwoFramePrep(record, StampRule::None))
        return kEffectRefused;
    ReadBlinds(host, SizeOf(record->imageA));
    return InitDivisionTables(0) == VE_SUCCESS ? kEffectDone : kEffectRefused;
}

WORD BlindsStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckTwoFrameStep(record, StampRule::None, ContextRule::NotNeeded, &frames))
        return kEffectRefused;
    // Works on a copy, so the whole step uses one set of values.
    const BlindsSettings settings = g_blinds;
    const int32_t w = frames.output.width();
    const int32_t h = frames.output.height();
    const int32_t n = settings.bands;
    const bool vertical = settings.orientation == 1;
    // Guards the divisions by n that follow.
    if (n < 1)
        return kEffectRefused;
    const int32_t bandWidth = vertical ? w / n : w;
    const int32_t bandHeight = vertical ? h : h / n;
    // More bands than pixels across the frame would leave bands of zero width, so the step is
    // refused.
    if (bandWidth == 0 || bandHeight == 0)
        return kEffectRefused;
    // The ramp's light end rises through the first half of the run and its dark end follows in the
    // second. With three steps, top is 128, 256 and 384, which gives light 128, 255, 255 and dark
    // 0, 0, 128.
    const int64_t top = (int64_t{record->stepIndex} + 1) * 512 / (int64_t{record->stepCount} + 1);
    const auto light = static_cast<BYTE>(std::clamp<int64_t>(top, 0, 255));
    const auto dark = static_cast<BYTE>(std::clamp<int64_t>(top - 256, 0, 255));
    palisk::OwnedBlock shorter(kUnit), longer(kUnit), frameMask(kUnit);
    if (!BandMask(bandWidth, bandHeight, vertical, dark, light, &shorter) ||
        !BandMask(vertical ? bandWidth + 1 : bandWidth, vertical ? bandHeight : bandHeight + 1,
                  vertical, dark, light, &longer))
        return kEffectRefused;
    if (NewDib(frameMask.place(), static_cast<WORD>(w), static_cast<WORD>(h), 8, TRUE, 0, 0, 0,
               nullptr) != VE_SUCCESS)
        return kEffectRefused;
    for (int64_t i = 0; i < n; ++i) {
        const int64_t across = vertical ? w : h;
        // Computing both edges from i keeps the bands adjoining, with no gap or drift. A width of
        // 640 in 6 bands gives starts 0, 106 and 213, so lengths are 106 or 107; that is why two
        // ramps are needed.
        const auto start = static_cast<int32_t>(i * across / n);
        const auto length = static_cast<int32_t>((i + 1) * across / n - start);
        const int32_t band = vertical ? bandWidth : bandHeight;
        const bool useLonger = length > band;
        const MemoryHandle source = useLonger ? longer.get() : shorter.get();
        // PutDibRect is given the index of the last pixel, not a length.
        const int32_t last = useLonger ? band : band - 1;
        const VeloqErrorCode put =
            vertical ? PutDibRect(source, frameMask.get(), 0, 0, last, h - 1, start, 0)
                     : PutDibRect(source, frameMask.get(), 0, 0, w - 1, last, 0, start);
        if (put != VE_SUCCESS)
            return kEffectRefused;
    }
    vdibcore::DibView sweepMask(frameMask.get(), kUnit);
    if (!sweepMask)
        return kEffectRefused;
    const DibLayout& layout = sweepMask.layout();
    for (int32_t row = 0; row < h; ++row) {
        const BYTE* sweep = DibPixels(sweepMask.data(), layout) + row * layout.stride;
        const BYTE* a = frames.imageA.row(row);
        const BYTE* b = frames.imageB.row(row);
        BYTE* out = frames.output.row(row);
        for (int32_t x = 0; x < w; ++x) {
            const int64_t s = sweep[x];
            const int64_t ma = MaskByte(frames.maskA, x, row);
            const int64_t mb = MaskByte(frames.maskB, x, row);
            // With s = 64, an opaque second image and a fully transparent first one, weight is 64
            // * 255 = 16320 and the output mask gets 64.
            const int64_t weight = (255 - s) * ma + s * mb;
            const auto shown = static_cast<BYTE>(weight / 255);
            if (frames.masks)
                frames.outputMask.row(row)[x] = shown;
            // Past this point weight is at least 255, so the division below cannot be by zero.
            // Dividing by weight undoes the masks' scaling, so a half-transparent pixel keeps its
            // full colour.
            if (shown == 0)
                continue;
            for (int c = 0; c < 3; ++c) {
                out[3 * x + c] = static_cast<BYTE>(
                    (mb * b[3 * x + c] * s + (255 - s) * ma * a[3 * x + c]) / weight);
            }
        }
    }
    return kEffectDone;
}

} // namespace tessary
