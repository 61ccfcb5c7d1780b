// Shear and Stretch: geometric effects that grow over the run. Shear slides each row (or
// column) by an amount proportional to its distance from the middle; Stretch enlarges a
// shrinking centre part of the frame to the whole frame.
#include <effect_frame/dib_helper.h>
#include <image/image_effect_settings.h>
#include <image/image_effect_support.h>
#include <image/image_effects.h>
#include <tessary_library.h>

#include <palisk_guards.h>
#include <vdib/resize.h>
#include <vdibcore/packed_dib.h>

#include <cstring>

namespace tessary {

namespace {

constexpr const char* kUnit = "image_effect_shear.cpp";

// Moves `size` pixels of `bytes` bytes each, read through source(index) and written through
// target(index), by shift places: wrapped round, or into the fill (which the target holds).
template <typename Source, typename Target>
void ShiftLine(int64_t size, int64_t shift, bool wrapped, Source&& source, Target&& target)
{
    if (wrapped) {
        const int64_t j = ((shift % size) + size) % size;
        for (int64_t k = 0; k < size; ++k)
            target((k + j) % size, source(k));
        return;
    }
    if (shift >= size || shift <= -size)
        return;
    for (int64_t k = 0; k < size; ++k) {
        const int64_t to = k + shift;
        if (to >= 0 && to < size)
            target(to, source(k));
    }
}

} // namespace

WORD ShearPrep(const HostEffectRecord* record, CWinApp* host)
{
    if (!CheckOneImagePrep(record, StampRule::None))
        return kEffectRefused;
    LoadShear(host);
    return kEffectDone;
}

WORD ShearStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckOneImageStep(record, StampRule::None, ContextRule::NotNeeded, &frames))
        return kEffectRefused;
    const ShearSettings& s = g_shear;
    const bool wrapped = s.wrapped != 0;
    if (!wrapped) {
        FillFrame(frames.output, s.fill.red, s.fill.green, s.fill.blue);
        if (frames.masks)
            FillMaskBytes(frames.outputMask, s.fill.opacity);
    }
    const int64_t width = frames.imageA.width(), height = frames.imageA.height();
    const double reach = (static_cast<double>(record->stepIndex) + 1) * s.distance * 2 /
                         static_cast<double>(record->stepCount);
    if (s.direction == 0) {
        const int64_t middle = height / 2;
        for (int64_t i = 0; i < height; ++i) {
            const auto shift = static_cast<int64_t>(reach * static_cast<double>(i - middle) /
                                                    static_cast<double>(height));
            const auto row = static_cast<int32_t>(i);
            const BYTE* in = frames.imageA.row(row);
            BYTE* out = frames.output.row(row);
            ShiftLine(
                width, shift, wrapped, [&](int64_t k) { return in + 3 * k; },
                [&](int64_t to, const BYTE* pixel) { std::memcpy(out + 3 * to, pixel, 3); });
            if (frames.masks) {
                const BYTE* maskIn = frames.maskA.row(row);
                BYTE* maskOut = frames.outputMask.row(row);
                ShiftLine(
                    width, shift, wrapped, [&](int64_t k) { return maskIn + k; },
                    [&](int64_t to, const BYTE* m) { maskOut[to] = *m; });
            }
        }
        return kEffectDone;
    }
    const int64_t middle = width / 2;
    for (int64_t k = 0; k < width; ++k) {
        const auto shift = static_cast<int64_t>(reach * static_cast<double>(k - middle) /
                                                static_cast<double>(width));
        // Toward higher stored rows.
        ShiftLine(
            height, shift, wrapped,
            [&](int64_t row) { return frames.imageA.row(static_cast<int32_t>(row)) + 3 * k; },
            [&](int64_t to, const BYTE* pixel) {
                std::memcpy(frames.output.row(static_cast<int32_t>(to)) + 3 * k, pixel, 3);
            });
        if (frames.masks) {
            ShiftLine(
                height, shift, wrapped,
                [&](int64_t row) { return frames.maskA.row(static_cast<int32_t>(row)) + k; },
                [&](int64_t to, const BYTE* m) {
                    frames.outputMask.row(static_cast<int32_t>(to))[k] = *m;
                });
        }
    }
    return kEffectDone;
}

WORD StretchPrep(const HostEffectRecord* record, CWinApp* host)
{
    if (!CheckOneImagePrep(record, StampRule::None))
        return kEffectRefused;
    LoadStretch(host);
    return kEffectDone;
}

WORD StretchStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckOneImageStep(record, StampRule::None, ContextRule::NotNeeded, &frames))
        return kEffectRefused;
    const int64_t width = frames.imageA.width(), height = frames.imageA.height();
    const int64_t steps = record->stepCount, next = int64_t{record->stepIndex} + 1;
    // Percentages of 1 or more keep both divisors above 100.
    const int64_t w = width * 100 / (next * g_stretch.horizontal / steps + 100);
    const int64_t h = height * 100 / (next * g_stretch.vertical / steps + 100);
    if (w <= 0 || h <= 0)
        return kEffectDone;
    const int left = static_cast<int>((width - w) / 2), top = static_cast<int>((height - h) / 2);
    const int right = static_cast<int>((width + w) / 2 - 1);
    const int bottom = static_cast<int>((height + h) / 2 - 1);

    auto enlarge = [&](const FrameView& source, const FrameView& target, int bits) {
        palisk::OwnedBlock part(kUnit), large(kUnit);
        if (NewDib(part.place(), static_cast<WORD>(w), static_cast<WORD>(h), bits, bits == 8, 0, 0,
                   0, nullptr) != VE_SUCCESS ||
            PutDibRect(source.handle, part.get(), left, top, right, bottom, 0, 0) != VE_SUCCESS ||
            ResizeDib(nullptr, part.get(), large.place(), static_cast<WORD>(width),
                      static_cast<WORD>(height), TRUE, record->useMmx != 0) != VE_SUCCESS)
            return false;
        part.Reset();
        LockedDib result(large.get(), kUnit);
        return CopyPixelRows(result.view(), target);
    };
    // The image first; a frame without masks is done then.
    if (!enlarge(frames.imageA, frames.output, 24))
        return kEffectRefused;
    if (frames.masks && !enlarge(frames.maskA, frames.outputMask, 8))
        return kEffectRefused;
    return kEffectDone;
}

} // namespace tessary
