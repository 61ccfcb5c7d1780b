// What the resize command adds to the scaler: copies, the mask blend and its inverse, and the
// commit, for 100 frames of 640 x 480 with a mask; ResizeDib alone on the same images and masks
// is the floor. Reductions take area resampling, enlargements the bicubic route.
#include <shell/doc_commands.h>

#include <model/frame.h>
#include <model/frame_set.h>
#include <model/layer.h>
#include <vdib/cpu_features.h>
#include <vdib/resize.h>
#include <vdibcore/division_tables.h>

#include <palisk.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Both benchmarks draw on one shared animation that is built on first use and must stay unchanged.
// ResizeCommand clones it for each pass and times ResizeFrames on the clone; ResizeDibAlone reads
// its images and masks directly and throws the results away. Each reports frames as items, so
// their rates compare directly.
constexpr int kFrames = 100;

const CFrameSet& Animation()
{
    static CFrameSet* frames = [] {
        // The library and the division tables are set up before the first frame is created. The
        // static initializer runs once, and the set lives until the process ends.
        PLK_Initialize(0, 1, 0);
        InitDivisionTables();
        auto* set = new CFrameSet;
        set->SetSize(640, 480);
        for (int i = 0; i < kFrames; ++i)
            if (CAnimFrame* frame = set->InsertNewFrameAt(i))
                frame->CreateBottomLayerMask(BOTTOM_MASK_OPAQUE, nullptr);
        return set;
    }();
    return *frames;
}

void ResizeCommand(benchmark::State& state)
{
    const LONG width = static_cast<LONG>(state.range(0));
    // Keeps the 4:3 shape of the source: 320 gives 240 and 960 gives 720.
    const LONG height = width * 3 / 4;
    const bool bicubic = width > 640;
    for (auto _ : state) {
        // ResizeFrames changes the set it is given, so each pass needs a fresh 640 x 480 copy;
        // cloning is kept out of the timing.
        state.PauseTiming();
        auto copy = std::make_unique<CFrameSet>();
        copy->CloneFrom(Animation());
        state.ResumeTiming();
        VeloqErrorCode code = ResizeFrames(*copy, width, height, bicubic, nullptr);
        if (code != VE_SUCCESS) {
            state.SkipWithError("the resize failed");
            break;
        }
        // Freeing the resized copy is left out of the measurement too.
        state.PauseTiming();
        copy.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetLabel(bicubic ? "bicubic" : "area");
}
BENCHMARK(ResizeCommand)->Arg(320)->Arg(960)->Unit(benchmark::kMillisecond)->Iterations(2);

void ResizeDibAlone(benchmark::State& state)
{
    const WORD width = static_cast<WORD>(state.range(0));
    const WORD height = static_cast<WORD>(width * 3 / 4);
    const BOOL bicubic = width > 640;
    const CFrameSet& frames = Animation();
    for (auto _ : state) {
        for (int i = 0; i < frames.GetFrameCount(); ++i) {
            const CLayer* layer = frames.GetFrame(i)->GetLayers().GetEntry(0);
            // Two resizes per frame, image and mask, though the pair counts as one item below.
            for (MemoryHandle source : {layer->GetImage(), layer->GetMask()}) {
                MemoryHandle result = nullptr;
                // The sources still belong to the layer; only the new block is freed, and only
                // when the call succeeded.
                if (ResizeDib(nullptr, source, &result, width, height, bicubic, IsMmxAvailable()) ==
                    VE_SUCCESS)
                    PLK_GlobalFree(result, __FILE__, __LINE__);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetLabel(bicubic ? "bicubic" : "area");
}
BENCHMARK(ResizeDibAlone)->Arg(320)->Arg(960)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
