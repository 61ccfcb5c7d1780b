// Megapixels per second of MergeDib laying a 1920 x 1080 24-bit source through an 8-bit mask
// onto a picture of the same size with its own mask, in the modes normal (0), multiply (7),
// soft light (12) and hue (3), with the specialised rows and with the plain reference rows.
// Masks: a cut-out (a disc with a soft edge: mostly 0 and 255) and a noisy one (every value).
#include <vlayer/masked_merge.h>

#include <vdibcore/division_tables.h>
#include <vdibcore/packed_dib.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr const char* kUnit = "bench";

void EnsureReady()
{
    // The lambda runs once, on the first call, and calls PLK_Initialize before it builds the
    // division tables.
    static bool ready = [] {
        PLK_Initialize(0, 1, 0);
        return InitDivisionTables() == VE_SUCCESS;
    }();
    (void)ready;
}

// A new image of the core's form whose pixels come from fill(x, y, channel).
template <class Fill> MemoryHandle MakeImage(int bits, Fill fill)
{
    MemoryHandle image = nullptr;
    NewDib(&image, kWidth, kHeight, bits, bits == 8, 0, 0, 0, nullptr);
    auto* block = static_cast<BYTE*>(PLK_GlobalLock(image, kUnit, __LINE__));
    const int channels = bits / 8;
    // Rounded up to whole 32-bit words: 5760 bytes a row at 24 bits, 1920 at 8.
    const size_t stride = (static_cast<size_t>(kWidth) * bits + 31) / 32 * 4;
    BYTE* rows = block + 40 + (bits == 8 ? 1024 : 0);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Rows are stored from the bottom up: y 0 goes to stored row 1079.
            for (int c = 0; c < channels; ++c)
                rows[static_cast<size_t>(kHeight - 1 - y) * stride + x * channels + c] =
                    fill(x, y, c);
        }
    }
    PLK_GlobalUnlock(image, kUnit, __LINE__);
    return image;
}

// Smooth gradients with a little grain, the kind of content a photograph gives.
BYTE Picture(int x, int y, int c, uint32_t salt)
{
    // All calls share this generator and it is not reseeded, so the grain depends on the order in
    // which the pictures are made.
    static std::mt19937 random(7);
    int grain = static_cast<int>(random() % 9) - 4;
    // One channel climbs across, one down and the third along the diagonal. The diagonal can reach
    // (1920 + 1079 + 99) / 12 = 258, and grain can take a value below 0, so the clamp must come
    // before the cast.
    int value = c == 0 ? x * 255 / kWidth : c == 1 ? y * 255 / kHeight : (x + y + salt) / 12;
    return static_cast<BYTE>(std::clamp(value + grain, 0, 255));
}

BYTE CutOut(int x, int y)
{
    double dx = x - kWidth / 2.0;
    double dy = y - kHeight / 2.0;
    // Positive inside a disc of radius 420 about the centre. The mask rises 16 levels a pixel: a
    // point 410 pixels out has an edge of 10 and gets 160, and from 16 pixels inside the rim it is
    // 255.
    double edge = 420.0 - std::sqrt(dx * dx + dy * dy);
    return static_cast<BYTE>(std::clamp(edge * 16.0, 0.0, 255.0));
}

// The images for one kind of mask, with the starting bytes of the two that have to be put back
// between merges.
struct Scene
{
    MemoryHandle destination, destinationMask, source, sourceMask;
    std::vector<BYTE> destinationBytes, destinationMaskBytes;
};

std::vector<BYTE> Snapshot(MemoryHandle handle)
{
    unsigned long size = PLK_GlobalSize(handle, kUnit, __LINE__);
    std::vector<BYTE> bytes(size);
    std::memcpy(bytes.data(), PLK_GlobalLock(handle, kUnit, __LINE__), size);
    PLK_GlobalUnlock(handle, kUnit, __LINE__);
    return bytes;
}

void Restore(MemoryHandle handle, const std::vector<BYTE>& bytes)
{
    std::memcpy(PLK_GlobalLock(handle, kUnit, __LINE__), bytes.data(), bytes.size());
    PLK_GlobalUnlock(handle, kUnit, __LINE__);
}

// Builds a scene on its first request and keeps it in static storage, so the reference stays valid
// and later runs reuse the images.
Scene& SceneOf(bool noisyMask)
{
    static Scene scenes[2];
    static bool made[2] = {false, false};
    Scene& scene = scenes[noisyMask];
    if (!made[noisyMask]) {
        std::mt19937 random(11);
        scene.destination = MakeImage(24, [](int x, int y, int c) { return Picture(x, y, c, 0); });
        scene.source =
            MakeImage(24, [](int x, int y, int c) { return Picture(kWidth - x, y, 2 - c, 99); });
        // The left eighth, x below 240, is 0 and the rest 255, so the merge meets both extremes of
        // the destination mask.
        scene.destinationMask = MakeImage(
            8, [](int x, int, int) { return static_cast<BYTE>(x < kWidth / 8 ? 0 : 255); });
        scene.sourceMask = MakeImage(8, [&](int x, int y, int) {
            return noisyMask ? static_cast<BYTE>(random()) : CutOut(x, y);
        });
        scene.destinationBytes = Snapshot(scene.destination);
        scene.destinationMaskBytes = Snapshot(scene.destinationMask);
        made[noisyMask] = true;
    }
    return scene;
}

void Merge(benchmark::State& state, BlendPath path)
{
    EnsureReady();
    const auto mode = static_cast<int32_t>(state.range(0));
    Scene& scene = SceneOf(state.range(1) != 0);
    for (auto _ : state) {
        // Each pass must start from the same destination, or it would blend onto the last result;
        // the copying is kept out of the timing.
        state.PauseTiming();
        Restore(scene.destination, scene.destinationBytes);
        Restore(scene.destinationMask, scene.destinationMaskBytes);
        state.ResumeTiming();
        VeloqErrorCode code = MergeDibUsing(path, scene.destination, scene.destinationMask,
                                            scene.source, scene.sourceMask, 255, mode, 0, 0, kWidth,
                                            kHeight, FALSE, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(code);
    }
    const double pixels = static_cast<double>(kWidth) * kHeight;
    // kIsRate divides only by time, so the iterations are multiplied in here, at 2.0736 megapixels
    // each.
    state.counters["Mpx/s"] = benchmark::Counter(
        pixels / 1e6 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void MergeFast(benchmark::State& state)
{
    Merge(state, BlendPath::Fast);
}

void MergeReference(benchmark::State& state)
{
    Merge(state, BlendPath::Reference);
}

// Arguments: mode, mask (0 cut-out, 1 noisy).
void Modes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"mode", "noisy"});
    for (int64_t mode : {0, 7, 12, 3}) {
        for (int64_t noisy : {0, 1})
            benchmark->Args({mode, noisy});
    }
    // Before :: only namespaces and types are looked up, so the parameter named benchmark does not
    // hide the namespace.
    benchmark->Unit(benchmark::kMillisecond);
}

BENCHMARK(MergeFast)->Apply(Modes);
BENCHMARK(MergeReference)->Apply(Modes);

} // namespace
