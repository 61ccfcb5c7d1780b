// The transparency treatment on 16 frames of 640 x 480 (pixels per second) in its key-colour
// mode, beside a plain loop that makes the same pixels transparent in copies of the same
// pictures, in the same run.
#include <benchmark/benchmark.h>

#include <shell/frame_treatment.h>

#include <model/frame.h>
#include <model/frame_set.h>
#include <model/layer.h>

#include <test_dibs.h>

#include "view_bench_support.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrames = 16;

uint32_t Colour(int64_t x, int64_t y)
{
    // Every third pixel near the key colour.
    return (x + y) % 3 == 0 ? 0xC4BCC0u : static_cast<uint32_t>((x * 7 + y * 13) & 0xFFFFFF);
}

void FillFrames(CFrameSet& frames)
{
    test_dibs::EnsurePalisk();
    frames.SetSize(kWidth, kHeight);
    frames.SetBitDepth(24);
    for (int i = 0; i < kFrames; ++i)
        view_bench::AppendOneLayerFrame(frames, Colour, [](int64_t, int64_t) { return 255u; })
            ->GetLayers()
            .SetCurrent(0);
}

void TreatFramePixelsKeyColour(benchmark::State& state)
{
    CFrameSet frames;
    FillFrames(frames);
    std::vector<int> list;
    for (int i = 0; i < kFrames; ++i)
        list.push_back(i);
    FrameTreatmentSettings settings;
    settings.fill = 0;
    settings.transparent = 1;
    for (auto _ : state) {
        bool changed = false, cancelled = false;
        benchmark::DoNotOptimize(
            TreatFramePixels(frames, list, settings, nullptr, &changed, &cancelled));
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kWidth * kHeight);
}
BENCHMARK(TreatFramePixelsKeyColour)->Unit(benchmark::kMillisecond);

void PlainPixelLoop(benchmark::State& state)
{
    // The same pictures as plain buffers: BGR rows padded to 4 bytes and mask rows.
    const int stride = (kWidth * 3 + 3) & ~3;
    const int maskStride = (kWidth + 3) & ~3;
    std::vector<std::vector<uint8_t>> images(kFrames, std::vector<uint8_t>(stride * kHeight));
    std::vector<std::vector<uint8_t>> masks(kFrames,
                                            std::vector<uint8_t>(maskStride * kHeight, 255));
    for (auto& image : images)
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint32_t c = Colour(x, y);
                std::memcpy(&image[y * stride + 3 * x], &c, 3);
            }
    for (auto _ : state) {
        for (int f = 0; f < kFrames; ++f) {
            for (int y = 0; y < kHeight; ++y) {
                const uint8_t* p = &images[f][y * stride];
                uint8_t* m = &masks[f][y * maskStride];
                for (int x = 0; x < kWidth; ++x, p += 3)
                    if (std::abs(p[2] - 0xC0) <= 20 && std::abs(p[1] - 0xC0) <= 20 &&
                        std::abs(p[0] - 0xC0) <= 20)
                        m[x] = 0;
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kWidth * kHeight);
}
BENCHMARK(PlainPixelLoop)->Unit(benchmark::kMillisecond);

} // namespace
