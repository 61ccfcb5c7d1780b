// Pinch and Compress squeeze the frame toward its centre line, horizontally or vertically, and
// fill what the squeezed frame no longer covers.
#include <effect_frame/dib_helper.h>
#include <image/image_effect_settings.h>
#include <image/image_effect_support.h>
#include <image/image_effects.h>
#include <tessary_library.h>

#include <palisk_guards.h>
#include <vdib/resample.h>
#include <vdibcore/division_tables.h>
#include <vdibcore/packed_dib.h>
#include <vlayer/masked_merge.h>

#include <cstring>

namespace tessary {

namespace {

constexpr const char* kUnit = "image_effect_squeeze.cpp";

constexpr BYTE kOpaque = 255;

// The source range of output position k of a line of `size` pixels squeezed by v; false when it
// lies outside the line.
bool PinchRange(int64_t k, int64_t size, double v, int64_t* first, int64_t* last)
{
    const int64_t p = (size + 1) / 2, q = size / 2;
    *first = static_cast<int64_t>(p + static_cast<double>(k - q) / v);
    *last = static_cast<int64_t>(p + static_cast<double>(k + 1 - q) / v);
    if (*first < 0 && *last >= 0)
        *first = 0;
    if (*first < size && *last >= size)
        *last = size - 1;
    return !(*first < 0 || *first >= size || *last < 0 || *last >= size || *first > *last);
}

double PinchSqueeze(int64_t line, int64_t size, double f)
{
    const double r = static_cast<double>(2 * line - size) / static_cast<double>(size);
    return 1 - f * (1 - r * r);
}

} // namespace

WORD PinchPrep(const HostEffectRecord* record, CWinApp* host)
{
    if (!CheckOneImagePrep(record, StampRule::None))
        return kEffectRefused;
    LoadPinch(host);
    return kEffectDone;
}

WORD PinchStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckOneImageStep(record, StampRule::None, ContextRule::NotNeeded, &frames))
        return kEffectRefused;
    const double f =
        (static_cast<double>(record->stepIndex) + 1) / (static_cast<double>(record->stepCount) + 1);
    const int64_t width = frames.imageA.width(), height = frames.imageA.height();
    const bool horizontal = g_pinch.direction == 0;
    const FillColour& fill = g_pinch.fill;
    for (int64_t i = 0; i < height; ++i) {
        BYTE* out = frames.output.row(static_cast<int32_t>(i));
        BYTE* outMask = frames.masks ? frames.outputMask.row(static_cast<int32_t>(i)) : nullptr;
        const double rowSqueeze = horizontal ? PinchSqueeze(i, height, f) : 0;
        for (int64_t k = 0; k < width; ++k) {
            int64_t first, last;
            const bool inside =
                horizontal ? PinchRange(k, width, rowSqueeze, &first, &last)
                           : PinchRange(i, height, PinchSqueeze(k, width, f), &first, &last);
            if (!inside) {
                out[3 * k] = fill.blue;
                out[3 * k + 1] = fill.green;
                out[3 * k + 2] = fill.red;
                if (outMask)
                    outMask[k] = fill.opacity;
                continue;
            }
            uint64_t sums[3] = {0, 0, 0}, maskSum = 0;
            for (int64_t j = first; j <= last; ++j) {
                // Horizontal: along row i; vertical: along column k.
                const int64_t x = horizontal ? j : k;
                const auto y = static_cast<int32_t>(horizontal ? i : j);
                const BYTE* pixel = frames.imageA.row(y) + 3 * x;
                const uint64_t m = frames.masks ? frames.maskA.row(y)[x] : kOpaque;
                for (int c = 0; c < 3; ++c)
                    sums[c] += m * pixel[c];
                maskSum += m;
            }
            if (maskSum == 0) {
                if (outMask)
                    outMask[k] = 0;
                continue;
            }
            for (int c = 0; c < 3; ++c)
                out[3 * k + c] = static_cast<BYTE>(sums[c] / maskSum);
            if (outMask)
                outMask[k] = static_cast<BYTE>(maskSum / static_cast<uint64_t>(last - first + 1));
        }
    }
    return kEffectDone;
}

WORD CompressPrep(const HostEffectRecord* record, CWinApp* host)
{
    if (!CheckOneImagePrep(record, StampRule::None))
        return kEffectRefused;
    LoadCompress(host);
    return InitDivisionTables(0) == VE_SUCCESS ? kEffectDone : kEffectRefused;
}

WORD CompressStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckOneImageStep(record, StampRule::None, ContextRule::NotNeeded, &frames) ||
        record->maskB != nullptr || DivisionTables.quotients == nullptr)
        return kEffectRefused;
    const int width = frames.imageA.width(), height = frames.imageA.height();
    const double x = (static_cast<double>(record->stepCount) - record->stepIndex) /
                     (static_cast<double>(record->stepCount) + 1);
    const bool horizontal = g_compress.direction == 0;
    const int w = horizontal ? static_cast<int>(x * width) : width;
    const int h = horizontal ? height : static_cast<int>(x * height);
    const int left = (width - w) / 2, top = (height - h) / 2;

    // A frame squeezed to nothing places nothing: only the fill remains.
    if (w > 0 && h > 0) {
        palisk::OwnedBlock weighted(kUnit), image(kUnit), mask(kUnit);
        if (CopyDib(frames.imageA.handle, weighted.place()) != VE_SUCCESS)
            return kEffectRefused;
        if (frames.masks &&
            PremultiplyDibMask(weighted.get(), frames.maskA.handle, 0) != VE_SUCCESS)
            return kEffectRefused;
        if (ResampleDib(nullptr, weighted.get(), image.place(), static_cast<WORD>(w),
                        static_cast<WORD>(h)) != VE_SUCCESS)
            return kEffectRefused;
        weighted.Reset();
        if (frames.masks) {
            if (ResampleDib(nullptr, frames.maskA.handle, mask.place(), static_cast<WORD>(w),
                            static_cast<WORD>(h)) != VE_SUCCESS ||
                UnpremultiplyDibMask(image.get(), mask.get(), 0) != VE_SUCCESS)
                return kEffectRefused;
        }
        if (PutDibRect(image.get(), frames.output.handle, 0, 0, w - 1, h - 1, left, top) !=
            VE_SUCCESS)
            return kEffectRefused;
        if (frames.masks && PutDibRect(mask.get(), frames.outputMask.handle, 0, 0, w - 1, h - 1,
                                       left, top) != VE_SUCCESS)
            return kEffectRefused;
    }
    const FillColour& fill = g_compress.fill;
    if (fill.opacity == 0)
        return kEffectDone;

    palisk::OwnedBlock colour(kUnit), strips(kUnit);
    if (NewDib(colour.place(), static_cast<WORD>(width), static_cast<WORD>(height), 24, FALSE,
               fill.red, fill.green, fill.blue, nullptr) != VE_SUCCESS ||
        NewDib(strips.place(), static_cast<WORD>(width), static_cast<WORD>(height), 8, TRUE, 0, 0,
               0, nullptr) != VE_SUCCESS)
        return kEffectRefused;
    {
        LockedDib stripLock(strips.get(), kUnit);
        if (!stripLock.ok())
            return kEffectRefused;
        const FrameView& s = stripLock.view();
        // The strips the placed frame leaves on either side (above and below, vertically).
        for (int32_t row = 0; row < height; ++row) {
            BYTE* bytes = s.row(row);
            if (horizontal) {
                std::memset(bytes, kOpaque, static_cast<size_t>(left));
                std::memset(bytes + (width + w) / 2, kOpaque,
                            static_cast<size_t>(width - (width + w) / 2));
            } else {
                // Stored rows: the top strip lies at the highest rows.
                const int fromTop = height - 1 - row;
                if (fromTop < top || fromTop >= (height + h) / 2)
                    std::memset(bytes, kOpaque, static_cast<size_t>(width));
            }
        }
    }
    return MergeDib(frames.output.handle, frames.masks ? frames.outputMask.handle : nullptr,
                    colour.get(), strips.get(), 255, 0, 0, 0, width, height) == VE_SUCCESS
               ? kEffectDone
               : kEffectRefused;
}

} // namespace tessary
