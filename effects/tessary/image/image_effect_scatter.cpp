// Stream and Explode move the frame's pixels straight on its bytes, without imaging routines.
#include <effect_frame/effect_time.h>
#include <image/image_effect_settings.h>
#include <image/image_effect_support.h>
#include <image/image_effects.h>
#include <tessary_library.h>

#include <windows.h>

#include <cstring>

namespace tessary {

namespace {

// rand() in -1..1 through the run-time's 1 / 32767.
double Uniform()
{
    return rand() * 3.051850947599719e-05 * 2 - 1;
}

} // namespace

WORD StreamPrep(const HostEffectRecord* record)
{
    // Stream's Prep looks at the first frame only; its Step refuses a second one.
    if (record == nullptr)
        return kEffectRefused;
    HostEffectRecord firstFrame = *record;
    firstFrame.imageB = nullptr;
    return CheckOneImagePrep(&firstFrame, StampRule::HostRecord) ? kEffectDone : kEffectRefused;
}

WORD StreamStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckOneImageStep(record, StampRule::HostRecord, ContextRule::Required, &frames))
        return kEffectRefused;
    const int32_t height = frames.imageA.height();
    const auto kept = static_cast<int32_t>((int64_t{record->stepCount} - record->stepIndex) *
                                           height / (int64_t{record->stepCount} + 1));
    // The top rows are kept; every row below them repeats the last one kept's neighbour.
    const int32_t boundary = height - kept - 1;
    auto copy = [&](const FrameView& from, const FrameView& to) {
        for (int32_t row = height - 1; row >= 0; --row) {
            const int32_t source = row > boundary ? row : boundary;
            std::memcpy(to.row(row), from.row(source), from.layout.stride);
        }
    };
    copy(frames.imageA, frames.output);
    if (frames.masks)
        copy(frames.maskA, frames.outputMask);
    return kEffectDone;
}

WORD ExplodePrep(const HostEffectRecord* record, CWinApp* host)
{
    if (!CheckOneImagePrep(record, StampRule::None))
        return kEffectRefused;
    LoadExplode(host);
    srand(static_cast<unsigned>(EffectTimeNow()));
    for (int k = 0; k < 4096; ++k) {
        const double x1 = Uniform();
        const double x2 = Uniform();
        g_explode.tx[k] = x2 * x1 * g_explode.speed / record->stepCount;
        const double x3 = Uniform();
        const double x4 = Uniform();
        g_explode.ty[k] = x4 * x3 * g_explode.speed / record->stepCount;
    }
    return kEffectDone;
}

WORD ExplodeStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckOneImageStep(record, StampRule::None, ContextRule::NotNeeded, &frames))
        return kEffectRefused;
    const FillColour& fill = g_explode.fill;
    FillFrame(frames.output, fill.red, fill.green, fill.blue);
    if (frames.masks)
        FillMaskBytes(frames.outputMask, fill.opacity);
    const double v = static_cast<double>(record->stepIndex) + 1;
    const int64_t width = frames.imageA.width(), height = frames.imageA.height();
    // Row by row from stored row 0, each from the left: a later pixel covers an earlier one.
    for (int64_t i = 0; i < height; ++i) {
        const BYTE* in = frames.imageA.row(static_cast<int32_t>(i));
        for (int64_t j = 0; j < width; ++j) {
            const int k = static_cast<int>((j % 64) * 64 + i % 64);
            const int64_t x = j + static_cast<int64_t>(v * g_explode.tx[k]);
            const int64_t y = i + static_cast<int64_t>(v * g_explode.ty[k]);
            if (x < 0 || x >= width || y < 0 || y >= height)
                continue;
            BYTE* out = frames.output.row(static_cast<int32_t>(y)) + 3 * x;
            std::memcpy(out, in + 3 * j, 3);
            if (frames.masks)
                frames.outputMask.row(static_cast<int32_t>(y))[x] =
                    frames.maskA.row(static_cast<int32_t>(i))[j];
        }
    }
    return kEffectDone;
}

} // namespace tessary
