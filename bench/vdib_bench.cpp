// Throughput of the scalers in output megapixels per second: a 1920 x 1080 picture reduced to
// 1280 x 720 and enlarged to 3840 x 2160, by the plain bicubic kernel (the reference), its lane
// form and the area resampler, in 24 and 8 bits.
#include <vdib/bicubic.h>
#include <vdib/resample.h>
#include <vdibcore/packed_dib.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>

namespace {

// The static's initialiser runs on the first call alone, so each benchmark can call this first
// without starting the library again.
void EnsurePalisk()
{
    static bool ready = PLK_Initialize(0, 1, 0);
    (void)ready;
}

// A smooth gradient with a little noise, the kind of picture a frame holds.
MemoryHandle Picture(int bits)
{
    MemoryHandle image = nullptr;
    if (NewDib(&image, 1920, 1080, bits, bits == 8, 0, 0, 0, nullptr) != VE_SUCCESS)
        return nullptr;
    auto* block = static_cast<uint8_t*>(PLK_GlobalLock(image, "bench", __LINE__));
    // Rows are padded to a multiple of four bytes; a 1920-pixel row needs none, being 5760 bytes
    // at 24 bits and 1920 at 8.
    const uint64_t stride = (1920u * bits / 8 + 3) / 4 * 4;
    // The pixels follow a 40-byte header and, at 8 bits, a table of 256 four-byte colours.
    uint8_t* rows = block + 40 + (bits == 8 ? 1024 : 0);
    // A fixed seed gives every scaler the same picture from run to run.
    std::mt19937 random(7);
    for (uint64_t y = 0; y < 1080; ++y) {
        // x counts bytes, not pixels, and the cast wraps the sum: 719 + 215 + 8 = 942 is stored as
        // 174.
        for (uint64_t x = 0; x < 1920u * bits / 8; ++x)
            rows[y * stride + x] = static_cast<uint8_t>((x / 8 + y / 5) + random() % 9);
    }
    PLK_GlobalUnlock(image, "bench", __LINE__);
    return image;
}

enum Scaler
{
    kPlain,
    kLanes,
    kArea,
};

void Scale(benchmark::State& state)
{
    EnsurePalisk();
    const auto scaler = static_cast<Scaler>(state.range(0));
    const int bits = static_cast<int>(state.range(1));
    const auto width = static_cast<WORD>(state.range(2));
    const auto height = static_cast<WORD>(state.range(3));
    MemoryHandle image = Picture(bits);
    if (image == nullptr) {
        state.SkipWithError("no picture");
        return;
    }
    // Each pass frees its result inside the timed loop, so the figures include that release.
    for (auto _ : state) {
        MemoryHandle result = nullptr;
        VeloqErrorCode code = scaler == kArea ? ResampleDib(nullptr, image, &result, width, height)
                              : scaler == kLanes
                                  ? BicubicResizeMmx(nullptr, image, &result, width, height)
                                  : BicubicResize(nullptr, image, &result, width, height);
        if (code != VE_SUCCESS) {
            state.SkipWithError("the scaler failed");
            // Leaves the loop but not the function, so the picture is still freed below.
            break;
        }
        benchmark::DoNotOptimize(result);
        PLK_GlobalFree(result, "bench", __LINE__);
    }
    // The library multiplies this by the iterations and divides by the elapsed time. Output pixels
    // count, so 1280 x 720 adds 0.9216 a pass.
    state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(width) * height / 1e6,
                                                 benchmark::Counter::kIsIterationInvariantRate);
    PLK_GlobalFree(image, "bench", __LINE__);
}

void Sizes(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"scaler", "bits", "width", "height"});
    for (int scaler : {kPlain, kLanes, kArea}) {
        for (int bits : {24, 8}) {
            bench->Args({scaler, bits, 1280, 720});
            bench->Args({scaler, bits, 3840, 2160});
        }
    }
    bench->Unit(benchmark::kMillisecond);
}

BENCHMARK(Scale)->Apply(Sizes);

} // namespace
