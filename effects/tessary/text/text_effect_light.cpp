// Drop Shadow and Highlight: a text at a fixed place and a light that travels past it, casting
// the text's shadow onto the background or lighting the text's fill.
#include <text/text_effect_settings.h>
#include <text/text_effect_support.h>
#include <text/text_effects.h>

#include <palisk_guards.h>
#include <vdib/bicubic.h>
#include <vdib/resample.h>
#include <vdibcore/division_tables.h>
#include <vdibcore/packed_dib.h>
#include <vlayer/masked_merge.h>

#include <algorithm>
#include <cmath>

namespace tessary {

namespace {

constexpr const char* kUnit = "text_effect_light.cpp";

// The largest side a WORD can hold; 65536 would turn into 0 when narrowed.
constexpr int64_t kLargestSide = 0xFFFF;

// The shadow: the text's coverage scaled to width x height, black merged through it.
WORD DrawShadow(const TextFrames& text, const TextEffectRecord& record, int64_t left, int64_t top,
                int64_t width, int64_t height)
{
    const DropShadowSettings& s = g_dropShadow;
    // A shadow of no width or height has nothing to draw, and one wholly outside is not seen.
    if (width <= 0 || height <= 0 || left >= text.width || top >= text.height ||
        left + width <= 0 || top + height <= 0)
        return kEffectDone;
    // Must come before the casts below, which would cut a larger size down without notice.
    if (width > kLargestSide || height > kLargestSide)
        return kEffectRefused;
    palisk::OwnedBlock scaled(kUnit), black(kUnit);
    const auto w = static_cast<WORD>(width), h = static_cast<WORD>(height);
    VeloqErrorCode code;
    // Enlarging uses the bicubic filter and shrinking the resampler. At exactly 100 the scaled
    // size equals the text's own, so a copy is enough.
    if (s.size > 100)
        code = BicubicResizeDib(nullptr, text.text.handle, scaled.place(), w, h,
                                record.host.useMmx != 0);
    else if (s.size < 100)
        code = ResampleDib(nullptr, text.text.handle, scaled.place(), w, h);
    else
        code = CopyDib(text.text.handle, scaled.place());
    if (code != VE_SUCCESS)
        return kEffectRefused;
    // As large as the scaled coverage, so the two match in the merge.
    if (NewDib(black.place(), w, h, 24, FALSE, 0, 0, 0, nullptr) != VE_SUCCESS)
        return kEffectRefused;
    const StepFrames& f = text.frames;
    // Intensity goes from percent to a scale of 255: 50 gives 127. The right and bottom passed are
    // left + width and top + height, and the output's mask takes part only when the frames have
    // masks.
    code = MergeDib(f.output.handle, f.masks ? f.outputMask.handle : nullptr, black.get(),
                    scaled.get(), s.intensity * 255 / 100, 0, static_cast<LONG>(left),
                    static_cast<LONG>(top), static_cast<LONG>(left + width),
                    static_cast<LONG>(top + height));
    return code == VE_SUCCESS ? kEffectDone : kEffectRefused;
}

// The text painted with fill through its copied mask; a text wholly outside leaves the output.
WORD PaintCopiedText(const TextFrames& text, Point origin, MemoryHandle fill)
{
    palisk::OwnedBlock mask(kUnit);
    const VeloqErrorCode code = CopiedTextMask(text, origin, &mask);
    // A text outside the frame is a normal step of the effect, not a failure.
    if (code == kNothingVisible)
        return kEffectDone;
    if (code != VE_SUCCESS)
        return kEffectRefused;
    return PaintThroughMask(text, fill, mask.get()) ? kEffectDone : kEffectRefused;
}

} // namespace

// Leaves the settings in g_dropShadow and the division tables filled; ShadowStep reads both and
// refuses to run without the tables.
WORD ShadowPrep(const TextEffectRecord* record, CWinApp* host)
{
    if (!CheckTextPrep(record, TextStamp::Required))
        return kEffectRefused;
    LoadDropShadow(host);
    return InitDivisionTables(0) == VE_SUCCESS ? kEffectDone : kEffectRefused;
}

WORD ShadowStep(const TextEffectRecord* record)
{
    TextFrames text;
    if (!CheckTextStep(record, TextStamp::Required, &text) || DivisionTables.quotients == nullptr)
        return kEffectRefused;
    const DropShadowSettings& s = g_dropShadow;
    const int32_t n = record->host.stepCount, i = record->host.stepIndex;
    const int64_t tw = text.textWidth, th = text.textHeight, size = s.size;
    const Point origin = TextOrigin(text, s.centerText != 0, s.textLeft, s.textTop);
    const int64_t lx = MovingPoint(s.startX, s.endX, i, n);
    const int64_t ly = MovingPoint(s.startY, s.endY, i, n);
    // A text 200 wide at size 150 casts a shadow 300 wide. The 64-bit products keep large sizes
    // from overflowing.
    const int64_t width = tw * size / 100, height = th * size / 100;
    // The order matters: base picture, then shadow, then text, so that the text covers its own
    // shadow.
    BaseCopy(text);
    // The shadow's centre lies on the line from the light through the text's centre.
    const int64_t sx = lx + (tw / 2 + origin.x - lx) * (size + 100) / 100 - tw * size / 200;
    // With the light at 0, a text 200 high centred at 200 and a size of 100, the shadow's centre
    // lies at 400 and its top at 300. A larger size pushes the shadow further from the light as
    // well as enlarging it.
    const int64_t sy = ly + (th / 2 + origin.y - ly) * (size + 100) / 100 - th * size / 200;
    if (DrawShadow(text, *record, sx, sy, width, height) != kEffectDone)
        return kEffectRefused;
    return PaintCopiedText(text, origin, text.frames.imageB.handle);
}

// Prepares the same two things as ShadowPrep, with the settings going to g_highlight.
WORD HighlightPrep(const TextEffectRecord* record, CWinApp* host)
{
    if (!CheckTextPrep(record, TextStamp::Required))
        return kEffectRefused;
    LoadHighlight(host);
    return InitDivisionTables(0) == VE_SUCCESS ? kEffectDone : kEffectRefused;
}

WORD HighlightStep(const TextEffectRecord* record)
{
    TextFrames text;
    if (!CheckTextStep(record, TextStamp::Required, &text) || DivisionTables.quotients == nullptr)
        return kEffectRefused;
    const HighlightSettings& s = g_highlight;
    const int32_t n = record->host.stepCount, i = record->host.stepIndex;
    const Point origin = TextOrigin(text, s.centerText != 0, s.textLeft, s.textTop);
    const int64_t lx = MovingPoint(s.startX, s.endX, i, n);
    const int64_t ly = MovingPoint(s.startY, s.endY, i, n);
    // At least 1: the fall-off divides by the flare width.
    const int64_t flare = std::max(1, s.intensity);
    BaseCopy(text);
    palisk::OwnedBlock lit(kUnit);
    // The light is painted into a copy, so imageB stays unchanged and the next step starts from
    // the unlit picture.
    if (CopyDib(text.frames.imageB.handle, lit.place()) != VE_SUCCESS)
        return kEffectRefused;
    {
        // The inner block ends the lock before the copy's handle is passed on for painting.
        LockedDib copy(lit.get(), kUnit);
        if (!copy.ok())
            return kEffectRefused;
        // Pixels are stored blue, green, red, the reverse of a COLORREF's byte order.
        const BYTE light[3] = {GetBValue(s.lightColor), GetGValue(s.lightColor),
                               GetRValue(s.lightColor)};
        // Only the text's rectangle, cut to the frame, is lit, since nothing outside it is
        // painted. A text wholly outside leaves an empty range and the loops do not run.
        const int64_t firstRow = std::max<int64_t>(origin.y, 0);
        const int64_t endRow = std::min<int64_t>(text.height, int64_t{origin.y} + text.textHeight);
        const int64_t firstColumn = std::max<int64_t>(origin.x, 0);
        const int64_t endColumn = std::min<int64_t>(text.width, int64_t{origin.x} + text.textWidth);
        for (int64_t r = firstRow; r < endRow; ++r) {
            // Rows are stored bottom up: in a height of 480 the top row is row 479.
            BYTE* row = copy.view().row(static_cast<int32_t>(text.height - 1 - r));
            for (int64_t c = firstColumn; c < endColumn; ++c) {
                // The squared flare keeps d at 1 or more, so a colour moves towards the light's
                // but not past it. With a flare of 50, a pixel at the light has d = 1 and takes
                // the full colour; one 50 away has d = 1.41 and goes about 71 percent of the way.
                const int64_t q = (r - ly) * (r - ly) + (c - lx) * (c - lx) + flare * flare;
                const double d = std::sqrt(static_cast<double>(q)) / static_cast<double>(flare);
                BYTE* v = row + 3 * c;
                for (int channel = 0; channel < 3; ++channel)
                    v[channel] = ClampByte(v[channel] +
                                           static_cast<int64_t>((light[channel] - v[channel]) / d));
            }
        }
    }
    return PaintCopiedText(text, origin, lit.get());
}

} // namespace tessary
