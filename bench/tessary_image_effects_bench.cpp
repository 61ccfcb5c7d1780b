// One whole run of each of Tessary's one-image effects on a 640 x 480 frame with its mask: the
// Prep, 20 Steps into one output image and mask, and the release of the division tables, with
// every setting at its default.
#include <image_effects.h>

#include <vdibcore/division_tables.h>
#include <vdibcore/packed_dib.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kSteps = 20;

void EnsurePalisk()
{
    static bool ready = PLK_Initialize(0, 1, 0);
    (void)ready;
}

// A locked picture: a gradient with a little noise, or a mask of soft stripes.
void* Picture(int bits, MemoryHandle* handle)
{
    *handle = nullptr;
    if (NewDib(handle, kWidth, kHeight, bits, bits == 8, 0, 0, 0, nullptr) != VE_SUCCESS)
        return nullptr;
    auto* block = static_cast<uint8_t*>(PLK_GlobalLock(*handle, "bench", __LINE__));
    const uint64_t stride = (uint64_t{kWidth} * bits / 8 + 3) / 4 * 4;
    uint8_t* rows = block + 40 + (bits == 8 ? 1024 : 0);
    std::mt19937 random(11);
    for (uint64_t y = 0; y < kHeight; ++y) {
        for (uint64_t x = 0; x < uint64_t{kWidth} * bits / 8; ++x) {
            rows[y * stride + x] = bits == 8
                                       ? static_cast<uint8_t>(x % 97 < 80 ? 255 : 3 * (x % 97))
                                       : static_cast<uint8_t>(x / 5 + y / 3 + random() % 7);
        }
    }
    return block;
}

struct Frames
{
    MemoryHandle handles[4] = {};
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
    ~Frames()
    {
        for (MemoryHandle handle : handles) {
            PLK_GlobalUnlock(handle, "bench", __LINE__);
            PLK_GlobalFree(handle, "bench", __LINE__);
        }
    }
};

using Prep = WORD (*)(const HostEffectRecord*, CWinApp*);
using Step = WORD (*)(const HostEffectRecord*);

void Run(benchmark::State& state, Prep prep, Step step)
{
    Frames frames;
    for (auto _ : state) {
        if (prep(&frames.record, nullptr) != kEffectDone) {
            state.SkipWithError("Prep refused the frames");
            break;
        }
        for (int32_t s = 0; s < kSteps; ++s) {
            frames.record.stepIndex = s;
            benchmark::DoNotOptimize(step(&frames.record));
        }
        FreeDivisionTables(0);
    }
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
