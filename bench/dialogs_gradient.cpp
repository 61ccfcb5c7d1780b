// The four gradient shapes at 1920 x 1080 through their lookup rows, beside a direct per-pixel
// evaluation of the same two stops (a mix computed for every pixel) over the same picture.
#include <dialogs/gradient.h>

#include <palisk.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Times four gradient renderers and one hand-written radial loop on a picture of this size. The
// shape benchmarks go through one harness, which builds the gradient description once and then
// renders and frees an image and a mask in each timed pass. The hand-written loop uses no handles
// and writes into two buffers allocated before timing starts. Rates are in pixels, 2,073,600 for
// each pass.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// The stops run from colour (250, 20, 0) at opacity 100 to (0, 60, 240) at opacity 30.
// DirectRadial holds the same ends as literal numbers, so a change here has to be repeated there.
GradientSpec Spec()
{
    GradientSpec spec;
    spec.colorStops = std::vector<ColorStop>{{RGB(250, 20, 0), 0, 50}, {RGB(0, 60, 240), 100, 50}};
    spec.opacityStops = std::vector<OpacityStop>{{100, 0, 50}, {30, 100, 50}};
    spec.angle = 30;
    return spec;
}

void Release(MemoryHandle image, MemoryHandle mask)
{
    PLK_GlobalFree(image, __FILE__, __LINE__);
    PLK_GlobalFree(mask, __FILE__, __LINE__);
}

// The callable fixes the size and centre, so the linear shape, which takes no centre, fits the
// same loop. It must set both handles when it returns VE_SUCCESS, because both are then freed.
template <typename Render> void RunShape(benchmark::State& state, Render render)
{
    PLK_Initialize(0, 0, 0);
    const GradientSpec spec = Spec();
    for (auto _ : state) {
        MemoryHandle image = nullptr, mask = nullptr;
        if (render(spec, &image, &mask) != VE_SUCCESS) {
            state.SkipWithError("render failed");
            return;
        }
        Release(image, mask);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void Box(benchmark::State& state)
{
    RunShape(state, [](const GradientSpec& s, MemoryHandle* i, MemoryHandle* m) {
        return RenderBoxGradient(kWidth, kHeight, kWidth / 2, kHeight / 2, i, m, s);
    });
}
void Radial(benchmark::State& state)
{
    RunShape(state, [](const GradientSpec& s, MemoryHandle* i, MemoryHandle* m) {
        return RenderRadialGradient(kWidth, kHeight, kWidth / 3, kHeight / 3, i, m, s);
    });
}
void Angular(benchmark::State& state)
{
    RunShape(state, [](const GradientSpec& s, MemoryHandle* i, MemoryHandle* m) {
        return RenderAngularGradient(kWidth, kHeight, kWidth / 2, kHeight / 2, i, m, s);
    });
}
void Linear(benchmark::State& state)
{
    RunShape(state, [](const GradientSpec& s, MemoryHandle* i, MemoryHandle* m) {
        return RenderLinearGradient(kWidth, kHeight, i, m, s);
    });
}

// The plain reference: every pixel mixes the two stops itself from its distance (the radial
// shape's measure), with the midpoint's half-way rule, into a plain 24-bit buffer and a mask.
void DirectRadial(benchmark::State& state)
{
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3), mask(size_t(kWidth) * kHeight);
    const double cx = kWidth / 3.0, cy = kHeight / 3.0;
    // With the centre at (640, 360) the bottom right corner is the farthest, about 1468.6 pixels
    // away. Dividing by it keeps t between 0 and 1, so the bytes below need no clamping.
    const double far = std::sqrt((kWidth - cx) * (kWidth - cx) + (kHeight - cy) * (kHeight - cy));
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const double t = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) / far;
                uint8_t* p = &pixels[(size_t(y) * kWidth + x) * 3];
                // Bytes go blue, green, red. Pixel (0, 0) has t = 0.5 and gets 120, 40, 125.
                p[0] = uint8_t(0 + t * 240);
                p[1] = uint8_t(20 + t * 40);
                p[2] = uint8_t(250 - t * 250);
                // 76 is 30 percent of 255 rounded down; at t = 0.5 the mask byte is 165.
                mask[size_t(y) * kWidth + x] = uint8_t(255 - t * (255 - 76));
            }
        }
        benchmark::DoNotOptimize(pixels.data());
        benchmark::DoNotOptimize(mask.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

} // namespace

BENCHMARK(Box)->Unit(benchmark::kMillisecond);
BENCHMARK(Radial)->Unit(benchmark::kMillisecond);
BENCHMARK(Angular)->Unit(benchmark::kMillisecond);
BENCHMARK(Linear)->Unit(benchmark::kMillisecond);
BENCHMARK(DirectRadial)->Unit(benchmark::kMillisecond);
