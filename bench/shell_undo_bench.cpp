// What an undo step costs on a large animation: the capture copies every layer's image and
// mask, the restore swaps frames back; plain CopyDib of the same images is the floor.
#include <shell/undo_history.h>

#include <model/frame_selection.h>
#include <model/frame_set.h>
#include <model/layer.h>
#include <vdibcore/packed_dib.h>

#include <palisk.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// With 100 frames of 8 layers the set holds 800 layers, so a full pass over images and masks
// handles up to 1600 blocks; the reserve in BM_CopyDibReference is sized from the same two
// constants.
constexpr int kFrames = 100;
constexpr int kLayers = 8;

CFrameSet& Animation()
{
    // Built on the first call and kept until the process ends, so the benchmarks share one set and
    // none of them times its construction.
    static CFrameSet* frames = [] {
        PLK_Initialize(0, 1, 0);
        auto* set = new CFrameSet;
        set->SetSize(640, 480);
        for (int i = 0; i < kFrames; ++i)
            set->InsertNewFrameAt(i);
        // Starts at 1 because each new frame is taken to hold one layer already; seven insertions
        // then bring it to eight.
        for (int k = 1; k < kLayers; ++k)
            set->InsertLayerAt(k);
        return set;
    }();
    return *frames;
}

void BM_UndoCapture(benchmark::State& state)
{
    CFrameSet& frames = Animation();
    CUndoHistory history;
    // The largest 64-bit value, so the budget does not limit what is captured.
    history.SetBudget(~0ull);
    uint64_t bytes = 0;
    for (auto _ : state) {
        CUndoAction* action = history.CreateAction(1, 2, frames, nullptr, kUndoAllFrames);
        benchmark::DoNotOptimize(action);
        // The size has to be read before the delete below, and a null action adds nothing.
        bytes += action != nullptr ? action->GetMemoryUse() : 0;
        // The delete sits inside the timed loop, so releasing the copies counts towards the cost
        // of a capture.
        delete action;
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_UndoCapture)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UndoRestoreAndRedo(benchmark::State& state)
{
    CFrameSet& frames = Animation();
    CUndoHistory history;
    history.SetBudget(~0ull);
    // The one capture is made before the loop, which leaves only the swaps in the measured time.
    history.Add(history.CreateAction(1, 2, frames, nullptr, kUndoAllFrames), nullptr);
    for (auto _ : state) {
        // Undo and Redo run as a pair so that the next iteration again finds a step to undo.
        history.Undo(frames, nullptr);
        history.Redo(frames, nullptr);
    }
    // Each iteration goes over the frames twice, once per direction: 200 items for 100 frames.
    state.SetItemsProcessed(state.iterations() * kFrames * 2);
}
BENCHMARK(BM_UndoRestoreAndRedo)->Unit(benchmark::kMillisecond);

void BM_CopyDibReference(benchmark::State& state)
{
    CFrameSet& frames = Animation();
    std::vector<MemoryHandle> copies;
    copies.reserve(kFrames * kLayers * 2);
    uint64_t bytes = 0;
    for (auto _ : state) {
        for (int i = 0; i < frames.GetFrameCount(); ++i) {
            const CAnimFrame* frame = frames.GetFrame(i);
            for (int k = 0; k < frame->GetLayerCount(); ++k) {
                const CLayer* layer = frame->GetLayers().GetEntry(k);
                for (MemoryHandle source : {layer->GetImage(), layer->GetMask()}) {
                    MemoryHandle copy = nullptr;
                    // A copy that fails is left out of both the byte count and the list to free.
                    if (CopyDib(source, &copy) == VE_SUCCESS) {
                        copies.push_back(copy);
                        bytes += PLK_GlobalSize(copy, __FILE__, __LINE__);
                    }
                }
            }
        }
        // Freed only after the whole set has been copied, so all copies exist at once, and within
        // the timed loop, like the delete in BM_UndoCapture.
        for (MemoryHandle copy : copies)
            PLK_GlobalFree(copy, __FILE__, __LINE__);
        // Without this the next iteration would free the same handles again; the vector keeps its
        // reserved capacity.
        copies.clear();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_CopyDibReference)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
