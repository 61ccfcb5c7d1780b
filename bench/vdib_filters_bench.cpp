// Throughput of the filters in megapixels per second on a 1920 x 1080 24-bit picture: Gaussian
// blur at standard deviations 2, 10 and 1, each by the plain path (the reference) and the lane
// path (the form the processor's features choose), then the lane path through each of its forms
// that the processor runs (plain C++, SSE2, AVX2), and a free rotation by 30 degrees with and
// without the edge blend. bench/gaussian_peer.py sets these rows beside Pillow's blur.
#include <vdib/gaussian_blur.h>
#include <vdib/gaussian_blur_forms.h>
#include <vdib/rotate.h>
#include <vdibcore/packed_dib.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

namespace {

constexpr WORD kWidth = 1920;
constexpr WORD kHeight = 1080;

void EnsurePalisk()
{
    static bool ready = PLK_Initialize(0, 1, 0);
    (void)ready;
}

// A smooth gradient with a little noise, the kind of picture a frame holds.
MemoryHandle Picture()
{
    MemoryHandle image = nullptr;
    if (NewDib(&image, kWidth, kHeight, 24, FALSE, 0, 0, 0, nullptr) != VE_SUCCESS)
        return nullptr;
    auto* block = static_cast<uint8_t*>(PLK_GlobalLock(image, "bench", __LINE__));
    const uint64_t stride = (kWidth * 3u + 3) / 4 * 4;
    uint8_t* rows = block + 40;
    std::mt19937 random(7);
    for (uint64_t y = 0; y < kHeight; ++y) {
        for (uint64_t x = 0; x < kWidth * 3u; ++x)
            rows[y * stride + x] = static_cast<uint8_t>((x / 8 + y / 5) + random() % 9);
    }
    PLK_GlobalUnlock(image, "bench", __LINE__);
    return image;
}

template <typename Run> void Measure(benchmark::State& state, Run run)
{
    EnsurePalisk();
    MemoryHandle image = Picture();
    if (image == nullptr) {
        state.SkipWithError("no picture");
        return;
    }
    for (auto _ : state) {
        MemoryHandle result = nullptr;
        if (run(image, &result) != VE_SUCCESS) {
            state.SkipWithError("the routine failed");
            break;
        }
        benchmark::DoNotOptimize(result);
        PLK_GlobalFree(result, "bench", __LINE__);
    }
    state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6,
                                                 benchmark::Counter::kIsIterationInvariantRate);
    PLK_GlobalFree(image, "bench", __LINE__);
}

// Arguments: the deviation in tenths, and 1 for the lane path.
void GaussianBlur(benchmark::State& state)
{
    const double sigma = static_cast<double>(state.range(0)) / 10;
    const BOOL lanes = state.range(1) != 0 ? TRUE : FALSE;
    Measure(state, [&](MemoryHandle image, MemoryHandle* result) {
        return GaussianBlurDib(nullptr, image, result, 0, 0, 0, 0, sigma, lanes);
    });
}

// Arguments: the deviation in tenths, and the form (0 plain, 1 SSE2, 2 AVX2).
void GaussianBlurForm(benchmark::State& state)
{
    const double sigma = static_cast<double>(state.range(0)) / 10;
    const auto form = static_cast<GaussianSumForm>(state.range(1));
    if (!GaussianSumFormRuns(form)) {
        state.SkipWithError("the processor does not run this form");
        return;
    }
    Measure(state, [&](MemoryHandle image, MemoryHandle* result) {
        return GaussianBlurDibUsing(form, nullptr, image, result, 0, 0, 0, 0, sigma);
    });
}

// Argument: 1 for the edge blend.
void Rotate30(benchmark::State& state)
{
    const BOOL edgeBlend = state.range(0) != 0 ? TRUE : FALSE;
    Measure(state, [&](MemoryHandle image, MemoryHandle* result) {
        return RotateDib(nullptr, image, result, 30.0, 1, 0, 0, 0, edgeBlend);
    });
}

BENCHMARK(GaussianBlur)
    ->ArgNames({"sigma_tenths", "lanes"})
    ->Args({20, 0})
    ->Args({20, 1})
    ->Args({100, 0})
    ->Args({100, 1})
    ->Args({10, 0})
    ->Args({10, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(GaussianBlurForm)
    ->ArgNames({"sigma_tenths", "form"})
    ->ArgsProduct({{20, 100}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Rotate30)->ArgNames({"edge_blend"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
