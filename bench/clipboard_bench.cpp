// The clipboard's frame list on 100 frames of 640 x 480 (a 24-bit image with its 8-bit mask
// each): the payload written as Copy renders it and read back as Paste reads it, in megabytes
// of payload a second, beside memcpy of a block of the same size.
#include <clipboard/clip_formats.h>

#include <model/frame.h>
#include <model/frame_canvas.h>
#include <model/image_services.h>
#include <model/placed_image.h>

#include <palisk.h>
#include <windows.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrames = 100;

// Builds the frames on the first call and keeps them for the rest of the run, so the benchmarks
// share one set. The library and the table are set up before any image is made.
CFrameSet& Frames()
{
    static CFrameSet* frames = [] {
        PLK_Initialize(0, 1, 0);
        EnsureQuotientTable();
        auto* set = new CFrameSet;
        set->SetSize(kWidth, kHeight);
        set->SetBitDepth(24);
        for (int i = 0; i < kFrames; ++i) {
            MemoryHandle image = nullptr;
            // The colour depends on the index, so no two frames are filled alike; 2 * i reaches at
            // most 198 and fits a byte.
            CreateDibFilled(&image, kWidth, kHeight, 24, FALSE, BYTE(i), BYTE(2 * i), 90);
            CPlacedImage placed;
            placed.SetImageHandle(&image);
            set->InsertFrameFromPlacedImage(&placed, -1, PLACE_AT_ORIGIN, FALSE, FALSE, nullptr);
        }
        return set;
    }();
    return *frames;
}

// The caller takes over the returned block and must release it with GlobalFree.
HGLOBAL WrittenList()
{
    CClipFrameListFormat writer;
    writer.Write(&Frames());
    return static_cast<HGLOBAL>(writer.TakeData());
}

void CopyFrameList(benchmark::State& state)
{
    SIZE_T bytes = 0;
    for (auto _ : state) {
        HGLOBAL global = WrittenList();
        // The size is read before the block is freed and kept for the byte rate after the loop.
        bytes = GlobalSize(global);
        GlobalFree(global);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(CopyFrameList)->Unit(benchmark::kMillisecond);

void PasteFrameList(benchmark::State& state)
{
    // Written once outside the timed loop. The same block is handed to a new reader in each
    // iteration, so it has to stay valid until the GlobalFree at the end.
    HGLOBAL global = WrittenList();
    for (auto _ : state) {
        CFrameSet target;
        target.SetSize(kWidth, kHeight);
        CClipFrameListFormat reader;
        reader.SetData(global);
        reader.Read(&target, nullptr, nullptr, nullptr, CLIP_READ_ALL);
        benchmark::DoNotOptimize(target.GetFrameCount());
        // Emptying the target is part of the timed work, as is constructing it.
        target.DeleteAllFrames();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(GlobalSize(global)));
    GlobalFree(global);
}
BENCHMARK(PasteFrameList)->Unit(benchmark::kMillisecond);

void MemcpySameBytes(benchmark::State& state)
{
    // The list is written only to learn its size.
    HGLOBAL global = WrittenList();
    const size_t bytes = GlobalSize(global);
    GlobalFree(global);
    // Both buffers are filled before timing starts, so first use of their memory is not charged to
    // the copy.
    std::vector<char> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(MemcpySameBytes)->Unit(benchmark::kMillisecond);

} // namespace
