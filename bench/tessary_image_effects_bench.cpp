// One whole run of each of Tessary's one-image effects on a 640 x 480 frame with its mask: the
// Prep, 20 Steps into one output image and mask, and the release of the division tables, with
// every setting at its default.
#include "tessary_bench_support.h"

#include <image/image_effects.h>

namespace {

using namespace tessary_bench;

// A locked 640 x 480 picture of the scene.
void* Picture(int bits, MemoryHandle* handle)
{
    return tessary_bench::Picture(kWidth, kHeight, bits, Scene, handle);
}

struct Frames : LockedBlocks<4>
{
    HostEffectRecord record{};

    Frames()
    {
        EnsurePalisk();
        record.cbSize = kHostRecordStamp;
        record.imageA = Picture(24, &handles[0]);
        record.maskA = Picture(8, &handles[1]);
        record.outputImage = Picture(24, &handles[2]);
        record.outputMask = Picture(8, &handles[3]);
        record.stepCount = kSteps;
        record.stepContext = 1;
        record.progressCallback = [](int32_t, int32_t, int32_t) { return 1; };
    }
};

using Prep = WORD (*)(const HostEffectRecord*, CWinApp*);
using Step = WORD (*)(const HostEffectRecord*);

void Run(benchmark::State& state, Prep prep, Step step)
{
    Frames frames;
    RunEffect(state, frames.record, frames.record.stepIndex, prep, step, StepAnswers::Ignored);
}

WORD RotateColorsPrep(const HostEffectRecord* record, CWinApp*)
{
    return tessary::RotateColorsPrep(record);
}
WORD StreamPrep(const HostEffectRecord* record, CWinApp*)
{
    return tessary::StreamPrep(record);
}

#define TESSARY_BENCH(name, prep, step)                                                            \
    BENCHMARK_CAPTURE(Run, name, prep, step)->Iterations(1)->Unit(benchmark::kMillisecond)

using namespace tessary;
TESSARY_BENCH(Posterize, PosterizePrep, PosterizeStep);
TESSARY_BENCH(RotateColors, RotateColorsPrep, RotateColorsStep);
TESSARY_BENCH(Stream, StreamPrep, StreamStep);
TESSARY_BENCH(Explode, ExplodePrep, ExplodeStep);
TESSARY_BENCH(StainedGlass, StainedGlassPrep, StainedGlassStep);
TESSARY_BENCH(GaussianBlur, GaussianBlurPrep, GaussianBlurStep);
TESSARY_BENCH(MotionBlur, MotionBlurPrep, MotionBlurStep);
TESSARY_BENCH(ShakyCam, ShakyCamPrep, ShakyCamStep);
TESSARY_BENCH(Pinch, PinchPrep, PinchStep);
TESSARY_BENCH(Compress, CompressPrep, CompressStep);
TESSARY_BENCH(Shear, ShearPrep, ShearStep);
TESSARY_BENCH(Stretch, StretchPrep, StretchStep);
TESSARY_BENCH(Spiral, SpiralPrep, SpiralStep);
TESSARY_BENCH(Rotate, RotatePrep, RotateStep);
TESSARY_BENCH(Wave, WavePrep, WaveStep);

} // namespace
