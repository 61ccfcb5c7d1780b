// Frames per second of building a whole animation of blank 320 x 240 frames (a 24-bit picture
// and an 8-bit mask each) and deleting it again, and of cloning such an animation into another
// set. The counters give the animation's own memory report and the memory-handle library's peak
// block bytes, which hold the pictures.
#include <model/frame_set.h>

#include <palisk.h>

#include <benchmark/benchmark.h>

namespace {

constexpr LONG kWidth = 320;
constexpr LONG kHeight = 240;

void EnsureReady()
{
    static bool ready = [] {
        PLK_Initialize(0, 1, 0);
        return true;
    }();
    (void)ready;
}

bool Build(CFrameSet& set, int frames)
{
    set.SetSize(kWidth, kHeight);
    set.SetBackgroundColour(RGB(40, 80, 120));
    for (int i = 0; i < frames; ++i) {
        if (set.InsertNewFrameAt(set.GetFrameCount()) == nullptr)
            return false;
    }
    return true;
}

void ReportMemory(benchmark::State& state, const CFrameSet& set)
{
    CMemoryUseRecord record;
    state.counters["model_bytes"] = double(set.GetMemoryUse(&record));
    unsigned long peakBytes = 0;
    unsigned long liveBytes = 0;
    int peakCount = 0;
    int liveCount = 0;
    unsigned long threshold = 0;
    PLK_GetStatistics(&peakBytes, &liveBytes, &peakCount, &liveCount, &threshold);
    state.counters["peak_block_bytes"] = double(peakBytes);
    state.counters["peak_blocks"] = double(peakCount);
}

void BuildAndDelete(benchmark::State& state)
{
    EnsureReady();
    int frames = int(state.range(0));
    for (auto _ : state) {
        CFrameSet set;
        if (!Build(set, frames)) {
            state.SkipWithError("a frame could not be made");
            return;
        }
        state.PauseTiming();
        ReportMemory(state, set);
        state.ResumeTiming();
        set.DeleteAllFrames();
    }
    state.SetItemsProcessed(state.iterations() * frames);
    state.SetLabel("frames");
}

void Clone(benchmark::State& state)
{
    EnsureReady();
    int frames = int(state.range(0));
    CFrameSet source;
    if (!Build(source, frames)) {
        state.SkipWithError("a frame could not be made");
        return;
    }
    for (auto _ : state) {
        CFrameSet copy;
        if (copy.CloneFrom(source) != VE_SUCCESS) {
            state.SkipWithError("the clone failed");
            return;
        }
        state.PauseTiming();
        ReportMemory(state, copy);
        copy.DeleteAllFrames();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * frames);
    state.SetLabel("frames");
}

BENCHMARK(BuildAndDelete)->Arg(CFrameSet::kFrameLimit)->Unit(benchmark::kMillisecond);
BENCHMARK(Clone)->Arg(CFrameSet::kFrameLimit)->Unit(benchmark::kMillisecond);

} // namespace
