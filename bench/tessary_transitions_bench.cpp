// Steps per second of the two-frame transitions: Prep, then all 20 Steps of a run on 640 x 480
// frames with masks into one output, as the host's live preview plays it. The effects run
// with their settings' defaults (no host profile).
#include <transitions/transition_effects.h>

#include <effects/effect_records.h>
#include <vdibcore/division_tables.h>
#include <vdibcore/packed_dib.h>

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// Serves both as the record's stepCount and as the loop bound in Run, so a run plays indices 0 to
// 19 and the two cannot disagree.
constexpr int kSteps = 20;
constexpr const char* kUnit = "bench";

// A frame or mask held locked for the whole benchmark, as the host holds its images.
struct Image
{
    // The level is spread over three fill values: 200 passes 200, 55 and 100. Only 8-bit blocks,
    // the masks, set the flag argument after the bit depth.
    Image(int bits, BYTE level)
    {
        NewDib(&handle, kWidth, kHeight, bits, bits == 8, level, BYTE(255 - level), level / 2,
               nullptr);
        // The lock is held until the destructor, because the records carry this raw pointer and
        // not the handle.
        bytes = PLK_GlobalLock(handle, kUnit, __LINE__);
    }
    ~Image()
    {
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

    // The record holds bare pointers into these images, so it must not outlive the Frames it came
    // from. Fields not assigned here stay zero.
    HostEffectRecord Record() const
    {
        HostEffectRecord record{};
        record.cbSize = kHostRecordStamp;
        record.imageA = a.bytes;
        record.maskA = maskA.bytes;
        record.imageB = b.bytes;
        record.maskB = maskB.bytes;
        record.stepCount = kSteps;
        record.stepContext = 1;
        record.outputImage = out.bytes;
        record.outputMask = outMask.bytes;
        return record;
    }
};

Frames& SharedFrames()
{
    static Frames* frames = [] {
        // Must come before the Frames are built, since their Image constructors already allocate
        // and lock memory. The object is kept until the process ends, and all the transitions
        // share its inputs and output.
        PLK_Initialize(0, 1, 0);
        return new Frames;
    }();
    return *frames;
}

void Run(benchmark::State& state, tessary::TransitionPrep prep, tessary::TransitionStep step)
{
    // Each benchmark works on its own copy of the record, so its step index does not carry over,
    // although the pixel blocks behind it are shared.
    HostEffectRecord record = SharedFrames().Record();
    for (auto _ : state) {
        // A null prep skips the call, which is how BM_Spin runs its Step alone.
        if (prep != nullptr && prep(&record, nullptr) != kEffectDone) {
            state.SkipWithError("Prep refused the run");
            break;
        }
        for (int32_t s = 0; s < kSteps; ++s) {
            // The record is the Step's only argument, so the index has to be written before each
            // call.
            record.stepIndex = s;
            benchmark::DoNotOptimize(step(&record));
        }
    }
    // Run does not know which effect it played, so this follows every one of them, also after a
    // refused Prep. Both releases lie outside the timed loop.
    tessary::SlashWipeEnd();
    FreeDivisionTables(0);
    // This kind of counter multiplies by the iterations before dividing by time: 20 steps, 50
    // iterations and 2 seconds give 500.
    state.counters["steps_per_second"] =
        benchmark::Counter(double(kSteps), benchmark::Counter::kIsIterationInvariantRate);
}

// Pastes the name into three identifiers: Wipe defines BM_Wipe, which runs WipePrep and WipeStep.
// The semicolon after each use completes the BENCHMARK registration.
#define TRANSITION_BENCHMARK(effect)                                                               \
    void BM_##effect(benchmark::State& state)                                                      \
    {                                                                                              \
        Run(state, tessary::effect##Prep, tessary::effect##Step);                                  \
    }                                                                                              \
    BENCHMARK(BM_##effect)->Unit(benchmark::kMillisecond)

TRANSITION_BENCHMARK(Blinds);
TRANSITION_BENCHMARK(BrightnessWipe);
TRANSITION_BENCHMARK(HueWipe);
TRANSITION_BENCHMARK(SaturationWipe);
TRANSITION_BENCHMARK(Wipe);
TRANSITION_BENCHMARK(Clock);
TRANSITION_BENCHMARK(Wedge);
TRANSITION_BENCHMARK(Pinwheel);
TRANSITION_BENCHMARK(IrisWipe);
TRANSITION_BENCHMARK(StarWipe);
TRANSITION_BENCHMARK(CheckerWipe);
TRANSITION_BENCHMARK(Split);
TRANSITION_BENCHMARK(DoubleSplit);
TRANSITION_BENCHMARK(SlashWipe);
TRANSITION_BENCHMARK(Dissolve);
TRANSITION_BENCHMARK(Mosaic);
TRANSITION_BENCHMARK(Slats);
TRANSITION_BENCHMARK(SlatSpin);
TRANSITION_BENCHMARK(Curtains);
TRANSITION_BENCHMARK(SlidingBoxes);
TRANSITION_BENCHMARK(Zoom);
TRANSITION_BENCHMARK(Twist);

// Spin's Prep is the plain check; its Step needs nothing from it.
void BM_Spin(benchmark::State& state)
{
    Run(state, nullptr, tessary::SpinStep);
}
BENCHMARK(BM_Spin)->Unit(benchmark::kMillisecond);

} // namespace
