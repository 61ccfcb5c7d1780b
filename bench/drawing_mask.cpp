// PaintMaskRow on rows of 1920 bytes through the division table, in bytes per second; beside
// it the same arithmetic as a plain loop dividing by 255.
#include <benchmark/benchmark.h>

#include <drawing/mask_rows.h>

#include <model/frame_canvas.h>

#include <palisk.h>

#include <cstdint>
#include <vector>

namespace {

// Compares PaintMaskRow with a plain dividing loop on rows filled with the same fixed patterns.
// The tables are set up before timing, and the capacity test keeps a repeated call from
// initialising Palisk again, since the benchmark library may run a function several times.
void PrepareTable()
{
    unsigned long capacity = 0;
    PLK_GetTableState(&capacity, nullptr);
    if (capacity == 0)
        PLK_Initialize(0, 1, 0);
    EnsureQuotientTable();
}

constexpr int kRow = 1920;

struct Rows
{
    Rows() : source(kRow), destination(kRow)
    {
        // 37 and 11 are odd, so each row passes through all 256 byte values before its pattern
        // repeats.
        for (int x = 0; x < kRow; ++x) {
            source[x] = BYTE((x * 37) & 0xFF);
            destination[x] = BYTE((x * 11) & 0xFF);
        }
    }
    std::vector<BYTE> source;
    std::vector<BYTE> destination;
};

void BM_PaintMaskRow(benchmark::State& state)
{
    PrepareTable();
    Rows rows;
    for (auto _ : state) {
        PaintMaskRow({rows.destination.data(), rows.source.data(), kRow, 200, 0});
        benchmark::DoNotOptimize(rows.destination.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kRow);
}
BENCHMARK(BM_PaintMaskRow);

void BM_PlainDividingLoop(benchmark::State& state)
{
    Rows rows;
    // The destination is not reset between passes, so its bytes climb towards 255.
    for (auto _ : state) {
        BYTE* d = rows.destination.data();
        const BYTE* s = rows.source.data();
        for (int x = 0; x < kRow; ++x) {
            // v is 0 just for a source byte of 0, where blending would leave d unchanged anyway.
            // For s = 100 and d = 50, v is 78 and d becomes 113.
            const int v = (s[x] * 200 + 128) / 255;
            if (v)
                d[x] = BYTE(((255 - v) * d[x] + 255 * v + 128) / 255);
        }
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kRow);
}
BENCHMARK(BM_PlainDividingLoop);

} // namespace

// Defines main, so a program can link just one source that has this line.
BENCHMARK_MAIN();
