// One whole run of each of Tessary's text effects on a 640 x 480 frame with its masks: the
// Prep, 20 Steps into one output image and mask, and the release of the division tables, with
// every setting at its default and a 320 x 64 text of soft-edged strokes.
#include <text_effects.h>

#include <vdibcore/division_tables.h>
#include <vdibcore/packed_dib.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kTextWidth = 320;
constexpr int kTextHeight = 64;
constexpr int kSteps = 20;

void EnsurePalisk()
{
    static bool ready = PLK_Initialize(0, 1, 0);
    (void)ready;
}

using Pixel = uint8_t (*)(int x, int y, int bits, std::mt19937& random);

// A locked picture of the given size whose bytes come from pixel.
void* Picture(int width, int height, int bits, Pixel pixel, MemoryHandle* handle)
{
    *handle = nullptr;
    if (NewDib(handle, static_cast<WORD>(width), static_cast<WORD>(height), bits, bits == 8, 0, 0,
               0, nullptr) != VE_SUCCESS)
        return nullptr;
    auto* block = static_cast<uint8_t*>(PLK_GlobalLock(*handle, "bench", __LINE__));
    const uint64_t stride = (uint64_t(width) * bits / 8 + 3) / 4 * 4;
    uint8_t* rows = block + 40 + (bits == 8 ? 1024 : 0);
    std::mt19937 random(11);
    for (int y = 0; y < height; ++y)
        for (uint64_t x = 0; x < uint64_t(width) * bits / 8; ++x)
            rows[y * stride + x] = pixel(static_cast<int>(x), y, bits, random);
    return block;
}

uint8_t Scene(int x, int y, int bits, std::mt19937& random)
{
    return bits == 8 ? static_cast<uint8_t>(x % 97 < 80 ? 255 : 3 * (x % 97))
                     : static_cast<uint8_t>(x / 5 + y / 3 + random() % 7);
}

// Upright strokes 6 wide every 16 columns with soft edges, in the middle rows.
uint8_t Strokes(int x, int y, int, std::mt19937&)
{
    if (y < 8 || y >= kTextHeight - 8)
        return 0;
    const int d = x % 16;
    return d < 6 ? 255 : d < 8 ? static_cast<uint8_t>(255 - 100 * (d - 5)) : 0;
}

struct Frames
{
    MemoryHandle handles[7] = {};
    TextEffectRecord record{};

    Frames()
    {
        EnsurePalisk();
        HostEffectRecord& host = record.host;
        host.cbSize = kTextRecordStamp;
        host.imageA = Picture(kWidth, kHeight, 24, Scene, &handles[0]);
        host.maskA = Picture(kWidth, kHeight, 8, Scene, &handles[1]);
        host.imageB = Picture(kWidth, kHeight, 24, Scene, &handles[2]);
        host.maskB = Picture(kWidth, kHeight, 8, Scene, &handles[3]);
        host.outputImage = Picture(kWidth, kHeight, 24, Scene, &handles[4]);
        host.outputMask = Picture(kWidth, kHeight, 8, Scene, &handles[5]);
        host.stepCount = kSteps;
        host.progressCallback = [](int32_t, int32_t, int32_t) { return 1; };
        record.textImage = Picture(kTextWidth, kTextHeight, 8, Strokes, &handles[6]);
        record.textWidth = kTextWidth;
        record.textHeight = kTextHeight;
        std::strcpy(record.text, "Kinemo moves text");
        record.logFont.lfHeight = -32;
        std::strcpy(record.logFont.lfFaceName, "DejaVu Sans");
    }
    ~Frames()
    {
        for (MemoryHandle handle : handles) {
            PLK_GlobalUnlock(handle, "bench", __LINE__);
            PLK_GlobalFree(handle, "bench", __LINE__);
        }
    }
};

using Prep = WORD (*)(const TextEffectRecord*, CWinApp*);
using Step = WORD (*)(const TextEffectRecord*);

void Run(benchmark::State& state, Prep prep, Step step)
{
    Frames frames;
    for (auto _ : state) {
        if (prep(&frames.record, nullptr) != kEffectDone) {
            state.SkipWithError("Prep refused the frames");
            break;
        }
        for (int32_t s = 0; s < kSteps; ++s) {
            frames.record.host.stepIndex = s;
            if (step(&frames.record) != kEffectDone) {
                state.SkipWithError("a Step failed");
                break;
            }
        }
        FreeDivisionTables(0);
    }
}

#define TESSARY_BENCH(name, prep, step)                                                            \
    BENCHMARK_CAPTURE(Run, name, prep, step)->Iterations(1)->Unit(benchmark::kMillisecond)

using namespace tessary;
TESSARY_BENCH(Backlight, BacklightPrep, BacklightStep);
TESSARY_BENCH(Bouncing, BouncePrep, BounceStep);
TESSARY_BENCH(DropShadow, ShadowPrep, ShadowStep);
TESSARY_BENCH(Highlight, HighlightPrep, HighlightStep);
TESSARY_BENCH(Marquee, MarqueeTextPrep, MarqueeTextStep);
TESSARY_BENCH(Flag, FlagPrep, FlagStep);
TESSARY_BENCH(Wheel, WheelPrep, WheelStep);

} // namespace
