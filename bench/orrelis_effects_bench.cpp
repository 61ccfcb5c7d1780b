// Runs per second of Orrelis's effects: 20 Steps on 640 x 480 frames with masks, Morph on 9 x 9
// grids and Underwater with all 16 waves, beside Tessary's Fade on the same frames in the same
// run for scale. The effects' own functions, as their exports call them after the checks.
#include <image/fade_effects.h>
#include <image_effects.h>
#include <morph_grid.h>
#include <orrelis_settings.h>

#include <effect_frame/record_checks.h>
#include <effects/effect_records.h>
#include <vdibcore/packed_dib.h>

#include <benchmark/benchmark.h>

namespace {

// Times picture effects the way a host drives them, one full run of 20 steps per iteration. The
// frames are allocated and locked once, on first use, and shared by all the benchmarks, which
// overwrite the same output picture and mask. Each benchmark prepares its settings and passes a
// step function to Run, which fills in the record, has it checked and then calls that function.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kSteps = 20;
constexpr const char* kUnit = "bench";

// A DIB that stays locked for the object's whole life, so bytes can be put into effect records
// directly.
struct Image
{
    Image(int bits, BYTE level)
    {
        NewDib(&handle, kWidth, kHeight, bits, bits == 8, level, BYTE(255 - level), level / 2,
               nullptr);
        bytes = PLK_GlobalLock(handle, kUnit, __LINE__);
    }
    ~Image()
    {
        // Undoes the constructor in reverse: the lock is released before the block is freed.
        PLK_GlobalUnlock(handle, kUnit, __LINE__);
        PLK_GlobalFree(handle, kUnit, __LINE__);
    }
    MemoryHandle handle = nullptr;
    void* bytes = nullptr;
};

struct Frames
{
    Image a{24, 200}, b{24, 40}, out{24, 0};
    Image maskA{8, 255}, maskB{8, 230}, outMask{8, 0};
    // The record only borrows the pointers, so it is valid as long as this object lives.
    HostEffectRecord Record(bool twoFrames) const
    {
        HostEffectRecord record{};
        record.cbSize = kHostRecordStamp;
        record.imageA = a.bytes;
        record.maskA = maskA.bytes;
        // One-image effects get null for the second picture and its mask.
        record.imageB = twoFrames ? b.bytes : nullptr;
        record.maskB = twoFrames ? maskB.bytes : nullptr;
        record.stepCount = kSteps;
        record.outputImage = out.bytes;
        record.outputMask = outMask.bytes;
        return record;
    }
};

// The library is started before the first image is allocated, inside the same one-time
// initialiser. The object is never deleted, so its pointers hold until the process ends.
Frames& SharedFrames()
{
    static Frames* frames = [] {
        PLK_Initialize(0, 1, 0);
        return new Frames;
    }();
    return *frames;
}

// The twoFrames flag sets both the contents of the record and the check applied to it. It has to
// be true for a step that reads imageB or maskB.
template <typename Step> void Run(benchmark::State& state, bool twoFrames, Step step)
{
    HostEffectRecord record = SharedFrames().Record(twoFrames);
    for (auto _ : state) {
        // Steps count from 0 to 19, and the reported time covers all of them; a single step is a
        // twentieth of it.
        for (int32_t s = 0; s < kSteps; ++s) {
            record.stepIndex = s;
            effect_frame::StepFrames frames;
            const bool checked =
                twoFrames
                    ? effect_frame::CheckTwoFrameStep(&record, effect_frame::StampRule::HostRecord,
                                                      effect_frame::ContextRule::NotNeeded, &frames)
                    : effect_frame::CheckOneImageStep(&record, effect_frame::StampRule::HostRecord,
                                                      effect_frame::ContextRule::NotNeeded,
                                                      &frames);
            // The step is called only if the check passed, since the check is what fills frames.
            // The checks are part of the measured time.
            if (!checked || !step(frames, s)) {
                state.SkipWithError("a Step failed");
                return;
            }
        }
    }
}

void BM_TessaryFade(benchmark::State& state)
{
    Run(state, true, [](const effect_frame::StepFrames& f, int s) {
        // The result is not examined, so the lambda always reports success.
        tessary::RenderFadeStep(f, kSteps, s);
        return true;
    });
}

void BM_Morph(benchmark::State& state)
{
    orrelis::CMorphGrid start(9), end(9);
    // Only the inner points move; rows and columns 0 and 8 keep their place. At i = j = 1 the
    // shift is 0.02 * (2 - 1) = 0.02 across and 0.01 down the second axis.
    for (int i = 1; i < 8; ++i)
        for (int j = 1; j < 8; ++j)
            end.at(i, j) = end.at(i, j) + orrelis::CVector2{0.02 * ((i + j) % 3 - 1), 0.01};
    Run(state, true, [&](const effect_frame::StepFrames& f, int s) {
        // Runs from 1/21 to 20/21, so no step equals either source frame in full.
        const double t = (s + 1.0) / (kSteps + 1.0);
        // The warp returns 0 on success. Picture and mask use the same grids and the same t, which
        // keeps them aligned, and the mask is skipped if the picture fails.
        return orrelis::RenderMeshWarp(9, &start, &end, &f.imageA, &f.output, &f.imageB, t, t) ==
                   0 &&
               orrelis::RenderMeshWarp(9, &start, &end, &f.maskA, &f.outputMask, &f.maskB, t, t) ==
                   0;
    });
}

void BM_PageTurn(benchmark::State& state)
{
    // The two benchmark arguments become the two settings in order, the second as a double.
    const orrelis::PageTurnSettings settings{static_cast<int>(state.range(0)),
                                             static_cast<double>(state.range(1))};
    Run(state, true, [&](const effect_frame::StepFrames& f, int s) {
        return orrelis::RenderPageTurn(f, s, kSteps, settings);
    });
}

void BM_Noise(benchmark::State& state)
{
    const orrelis::NoiseSettings settings{64, static_cast<int>(state.range(0)), 255, false};
    // A fixed seed makes anything drawn from rand repeat from run to run. It is set once, not for
    // each iteration.
    srand(1);
    Run(state, false, [&](const effect_frame::StepFrames& f, int) {
        orrelis::RenderNoise(f, settings);
        return true;
    });
}

void BM_Scratches(benchmark::State& state)
{
    // Done once ahead of the loop, so the preparation is not part of the measured time.
    orrelis::PrepareScratches(kWidth);
    Run(state, false, [](const effect_frame::StepFrames& f, int) {
        orrelis::RenderScratches(f);
        return true;
    });
}

void BM_TvScanlines(benchmark::State& state)
{
    Run(state, false, [](const effect_frame::StepFrames& f, int) {
        orrelis::RenderScanlines(f, orrelis::ScanlineSettings{5, 2, 50});
        return true;
    });
}

void BM_Underwater(benchmark::State& state)
{
    orrelis::UnderwaterSettings settings;
    // Gives every wave its own values: with 16 waves, pixelX climbs from 20 to 125, while pixelY
    // falls from 35 through 0 at k = 7 to -40.
    for (int k = 0; k < orrelis::kWaveCount; ++k) {
        settings.pixelX[k] = 20.0 + 7 * k;
        settings.pixelY[k] = 35.0 - 5 * k;
    }
    Run(state, false, [&](const effect_frame::StepFrames& f, int s) {
        return orrelis::RenderUnderwater(f, s, kSteps, false, settings);
    });
}

BENCHMARK(BM_TessaryFade)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Morph)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageTurn)->Args({255, 0})->Args({255, 90})->Unit(benchmark::kMillisecond);
// The argument goes into the second noise setting, so three variants are timed.
BENCHMARK(BM_Noise)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scratches)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TvScanlines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Underwater)->Unit(benchmark::kMillisecond);

} // namespace
