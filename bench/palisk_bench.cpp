// The memory-handle library's block operations with 20,000 live blocks (an animation of 5000
// frames holds images, masks and layer masks), each beside the platform call it wraps.
#include <palisk.h>
#include <winbase.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr int kLiveBlocks = 20000;
constexpr unsigned long kBlockSize = 64;

// A library holding kLiveBlocks blocks, with a few free entries scattered below the top so
// that the lowest free one is not simply the next.
struct LiveTable
{
    LiveTable()
    {
        PLK_Initialize(0, 1, 0);
        for (int i = 0; i < kLiveBlocks; ++i)
            handles.push_back(PLK_GlobalAlloc(0x42, kBlockSize, __FILE__, __LINE__));
    }
    ~LiveTable() { PLK_ReportLeaks(); }

    // Indexes into handles in a fixed random order, so every run touches the same blocks.
    std::vector<size_t> Order(size_t count) const
    {
        std::mt19937 random(1);
        std::vector<size_t> order(count);
        for (size_t& at : order)
            at = random() % handles.size();
        return order;
    }

    std::vector<MemoryHandle> handles;
};

void BM_PaliskAllocFree(benchmark::State& state)
{
    LiveTable table;
    // A hole near the top: every allocation takes it and every free gives it back.
    size_t hole = kLiveBlocks - 10;
    PLK_GlobalFree(table.handles[hole], __FILE__, __LINE__);
    for (auto _ : state) {
        MemoryHandle handle = PLK_GlobalAlloc(0x42, kBlockSize, __FILE__, __LINE__);
        benchmark::DoNotOptimize(handle);
        PLK_GlobalFree(handle, __FILE__, __LINE__);
    }
    table.handles[hole] = PLK_GlobalAlloc(0x42, kBlockSize, __FILE__, __LINE__);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PaliskAllocFree);

void BM_PlatformAllocFree(benchmark::State& state)
{
    LiveTable table;
    for (auto _ : state) {
        HGLOBAL global = GlobalAlloc(0x42, kBlockSize);
        benchmark::DoNotOptimize(global);
        GlobalFree(global);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlatformAllocFree);

void BM_PaliskLockUnlock(benchmark::State& state)
{
    LiveTable table;
    std::vector<size_t> order = table.Order(4096);
    size_t next = 0;
    for (auto _ : state) {
        MemoryHandle handle = table.handles[order[next++ % order.size()]];
        benchmark::DoNotOptimize(PLK_GlobalLock(handle, __FILE__, __LINE__));
        PLK_GlobalUnlock(handle, __FILE__, __LINE__);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PaliskLockUnlock);

void BM_PlatformLockUnlock(benchmark::State& state)
{
    LiveTable table;
    std::vector<HGLOBAL> globals;
    for (MemoryHandle handle : table.handles)
        globals.push_back(PLK_GetGlobal(handle, __FILE__, __LINE__));
    std::vector<size_t> order = table.Order(4096);
    size_t next = 0;
    for (auto _ : state) {
        HGLOBAL global = globals[order[next++ % order.size()]];
        benchmark::DoNotOptimize(GlobalLock(global));
        GlobalUnlock(global);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlatformLockUnlock);

void BM_PaliskHandleFromPointer(benchmark::State& state)
{
    LiveTable table;
    std::vector<void*> pointers;
    for (MemoryHandle handle : table.handles)
        pointers.push_back(PLK_GlobalLock(handle, __FILE__, __LINE__));
    std::vector<size_t> order = table.Order(4096);
    size_t next = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            PLK_GlobalHandle(pointers[order[next++ % order.size()]], __FILE__, __LINE__));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PaliskHandleFromPointer);

void BM_PlatformHandleFromPointer(benchmark::State& state)
{
    LiveTable table;
    std::vector<void*> pointers;
    for (MemoryHandle handle : table.handles)
        pointers.push_back(PLK_GlobalLock(handle, __FILE__, __LINE__));
    std::vector<size_t> order = table.Order(4096);
    size_t next = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(GlobalHandle(pointers[order[next++ % order.size()]]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlatformHandleFromPointer);

// Filling a table from empty to 20,000 blocks and emptying it again, lowest index first.
void BM_PaliskFillAndEmpty(benchmark::State& state)
{
    PLK_Initialize(0, 1, 0);
    std::vector<MemoryHandle> handles(kLiveBlocks);
    for (auto _ : state) {
        for (MemoryHandle& handle : handles)
            handle = PLK_GlobalAlloc(0x42, kBlockSize, __FILE__, __LINE__);
        for (MemoryHandle handle : handles)
            PLK_GlobalFree(handle, __FILE__, __LINE__);
    }
    PLK_ReportLeaks();
    state.SetItemsProcessed(state.iterations() * kLiveBlocks * 2);
}
BENCHMARK(BM_PaliskFillAndEmpty);

} // namespace
