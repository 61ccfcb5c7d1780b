#pragma once
// What the benchmarks of Tessary's effects share: Palisk, locked 640 x 480 pictures and their
// release, and one whole run of an effect (Prep, every Step, release of the division tables).

#include <effects/effect_records.h>

#include <vdibcore/division_tables.h>
#include <vdibcore/packed_dib.h>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>

namespace tessary_bench {

inline constexpr int kWidth = 640;
inline constexpr int kHeight = 480;
inline constexpr int kSteps = 20;

inline void EnsurePalisk()
{
    static bool ready = PLK_Initialize(0, 1, 0);
    (void)ready;
}

using Pixel = uint8_t (*)(int x, int y, int bits, std::mt19937& random);

// A gradient with a little noise, or a mask of soft stripes.
inline uint8_t Scene(int x, int y, int bits, std::mt19937& random)
{
    return bits == 8 ? static_cast<uint8_t>(x % 97 < 80 ? 255 : 3 * (x % 97))
                     : static_cast<uint8_t>(x / 5 + y / 3 + random() % 7);
}

// A locked picture of the given size whose bytes come from pixel.
inline void* Picture(int width, int height, int bits, Pixel pixel, MemoryHandle* handle)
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

// The blocks of a run's pictures, unlocked and freed together.
template <size_t N> struct LockedBlocks
{
    MemoryHandle handles[N] = {};

    LockedBlocks() = default;
    LockedBlocks(const LockedBlocks&) = delete;
    LockedBlocks& operator=(const LockedBlocks&) = delete;
    ~LockedBlocks()
    {
        for (MemoryHandle handle : handles) {
            PLK_GlobalUnlock(handle, "bench", __LINE__);
            PLK_GlobalFree(handle, "bench", __LINE__);
        }
    }
};

enum class StepAnswers
{
    Ignored,
    // A Step that does not answer kEffectDone ends the benchmark with an error.
    MustPass,
};

// Per iteration: the Prep, every Step in turn (stepIndex is the record's field) and the release
// of the division tables.
template <class Record, class Prep, class Step>
void RunEffect(benchmark::State& state, Record& record, int32_t& stepIndex, Prep prep, Step step,
               StepAnswers answers)
{
    for (auto _ : state) {
        if (prep(&record, nullptr) != kEffectDone) {
            state.SkipWithError("Prep refused the frames");
            break;
        }
        for (int32_t s = 0; s < kSteps; ++s) {
            stepIndex = s;
            const WORD answer = step(&record);
            benchmark::DoNotOptimize(answer);
            if (answers == StepAnswers::MustPass && answer != kEffectDone) {
                state.SkipWithError("a Step failed");
                break;
            }
        }
        FreeDivisionTables(0);
    }
}

} // namespace tessary_bench
