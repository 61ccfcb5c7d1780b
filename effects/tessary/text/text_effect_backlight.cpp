// Backlight paints the text and lets a moving light shine through it: every pixel looks N times
// along its line towards the light, and each look that lands on the text adds some light.
#include <text/text_effect_settings.h>
#include <text/text_effect_support.h>
#include <text/text_effects.h>

#include <palisk_guards.h>
#include <vdibcore/division_tables.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tessary {

namespace {

constexpr const char* kUnit = "text_effect_backlight.cpp";

constexpr BYTE kOpaque = 255;

// Progress counts are products of two values and can pass the 32-bit range, so they are pinned at
// its ends rather than cut off.
int32_t Saturated(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

WORD BacklightPrep(const TextEffectRecord* record, CWinApp* host)
{
    // The record is read only after this check accepts it.
    if (!CheckTextPrep(record, TextStamp::Required))
        return kEffectRefused;
    FrameView imageA;
    ReadFrame(record->host.imageA, &imageA);
    LoadBacklight(host, imageA.width(), imageA.height());
    return InitDivisionTables(0) == VE_SUCCESS ? kEffectDone : kEffectRefused;
}

WORD BacklightStep(const TextEffectRecord* record)
{
    TextFrames text;
    // Refuses while the division tables that BacklightPrep sets up are absent.
    if (!CheckTextStep(record, TextStamp::Required, &text) || DivisionTables.quotients == nullptr)
        return kEffectRefused;
    const BacklightSettings& s = g_backlight;
    const int32_t n = record->host.stepCount, i = record->host.stepIndex;
    const int32_t w = text.width, h = text.height, tw = text.textWidth, th = text.textHeight;
    const int64_t lx = MovingPoint(s.startX, s.endX, i, n);
    const int64_t ly = MovingPoint(s.startY, s.endY, i, n);
    // The light's y counts down from the top while rows are stored bottom first: with h = 100, ly
    // = 30 becomes row 70.
    const int64_t lightRow = int64_t{h} - ly;
    // Blue, green, red, the order of the bytes in a pixel.
    const BYTE light[3] = {GetBValue(s.lightColor), GetGValue(s.lightColor),
                           GetRValue(s.lightColor)};

    // Must come first: the text and then every light pass blend into what the output already
    // holds.
    BaseCopy(text);
    const Point origin = TextOrigin(text, s.centerText != 0, s.textLeft, s.textTop);
    {
        palisk::OwnedBlock mask(kUnit);
        if (StampedTextMask(text, origin, &mask) != VE_SUCCESS ||
            !PaintThroughMask(text, text.frames.imageB.handle, mask.get()))
            return kEffectRefused;
    }
    const int64_t samples = s.numSamples;
    // Without samples the painted text is the whole result; returning here also keeps zero out of
    // the divisions below.
    if (samples <= 0)
        return kEffectDone;

    // Stored row of the text's lowest line: h = 100, th = 20 and origin.y = 10 give 70.
    const int64_t bottom = s.centerText != 0 ? (h - th) / 2 : int64_t{h} - th - origin.y;
    const int64_t left = origin.x;
    const FrameView& out = text.frames.output;
    const FrameView& outMask = text.frames.outputMask;
    const bool masks = text.frames.masks;
    EffectProgressCallback progress = record->host.progressCallback;
    for (int64_t k = 0; k < samples; ++k) {
        // Progress runs over all steps and passes: step 2 of 10 with 8 samples reports 19 of 80 at
        // k = 3. A zero answer stops with the passes so far left in the output.
        if (progress != nullptr &&
            progress(Saturated(int64_t{n} * samples), Saturated(int64_t{i} * samples + k), 0) == 0)
            return kEffectStopped;
        // Each pass is weaker by the absorbed thousandths, and dividing by the sample count
        // spreads the intensity: absorptivity 100, intensity 200 and 4 samples give 0.5, 0.45,
        // 0.405.
        const double a = std::pow((1000 - s.absorptivity) * 0.001, static_cast<double>(k)) *
                         s.intensity / (static_cast<double>(samples) * 100.0);
        for (int64_t y = 0; y < h; ++y) {
            // Looks k/samples of the way to the light: from y = 10 towards row 50, k = 2 of 4
            // reads row 30.
            const int64_t ty = y - k * (y - lightRow) / samples - bottom;
            if (ty < 0 || ty >= th)
                continue;
            const BYTE* textRow = text.text.row(static_cast<int32_t>(ty));
            BYTE* pixel = out.row(static_cast<int32_t>(y));
            BYTE* maskRow = masks ? outMask.row(static_cast<int32_t>(y)) : nullptr;
            for (int64_t x = 0; x < w; ++x) {
                const int64_t tx = x - k * (x - lx) / samples - left;
                if (tx < 0 || tx >= tw || textRow[tx] == 0)
                    continue;
                const int t = textRow[tx];
                const int m = masks ? maskRow[x] : kOpaque;
                BYTE* c = pixel + 3 * x;
                // Reached only with masks, since m is opaque otherwise. An uncovered pixel takes
                // the light's plain colour, its strength going into the mask.
                if (m == 0) {
                    c[0] = light[0];
                    c[1] = light[1];
                    c[2] = light[2];
                    // Strong light (a above 1) saturates instead of wrapping round.
                    maskRow[x] = ClampByte(static_cast<int64_t>(t * a));
                    continue;
                }
                // The factor is 1/255: t = 255 and a = 0.5 move a channel from 100 halfway to 200,
                // to 150.
                const double share = t * 0.00392156862745098 * a;
                for (int channel = 0; channel < 3; ++channel)
                    c[channel] = ClampByte(
                        c[channel] + static_cast<int64_t>((light[channel] - c[channel]) * share));
                if (masks && m != kOpaque) {
                    // Closes part of the gap to opaque, weighted by t: m = 100, t = 255, a = 0.5
                    // give 177.
                    const double raised =
                        (t * (255 - (255 - m) * (1 - a)) + (255 - t) * m) * 0.00392156862745098;
                    maskRow[x] = ClampByte(static_cast<int64_t>(raised));
                }
            }
        }
    }
    return kEffectDone;
}

} // namespace tessary
