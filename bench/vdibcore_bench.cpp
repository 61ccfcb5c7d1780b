// Throughput of the imaging core's base: nearest-colour searches per second with and without the
// palette cache (over scattered colours and over the smooth runs of a real picture), and bytes
// per second of NewDib and CopyDib on a 1024 x 1024 24-bit image.
#include <vdibcore/packed_dib.h>
#include <vdibcore/palette_search.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

void EnsurePalisk()
{
    static bool ready = PLK_Initialize(0, 1, 0);
    (void)ready;
}

struct Colour
{
    BYTE red, green, blue;
};

// Four bytes an entry, the step Search passes on. Seeding with the count gives the plain and
// cached runs of one size the same table.
std::vector<BYTE> RandomTable(int count)
{
    std::mt19937 random(static_cast<unsigned>(count));
    std::vector<BYTE> table(4 * static_cast<size_t>(count));
    for (BYTE& b : table)
        b = static_cast<BYTE>(random());
    return table;
}

// Scattered: every colour unrelated to the last. Smooth: a gradient with a little noise, the
// kind of run a photograph or a blend gives.
std::vector<Colour> Colours(bool smooth)
{
    std::mt19937 random(42);
    // 65536 colours, exactly one 256 x 256 gradient in the smooth case.
    std::vector<Colour> colours(1 << 16);
    for (size_t i = 0; i < colours.size(); ++i) {
        if (smooth) {
            // Colour 300 has x 44 and y 1: red climbs by one from colour to colour, green by one
            // every 256.
            int x = static_cast<int>(i % 256), y = static_cast<int>(i / 256);
            int n = static_cast<int>(random() % 5);
            // Blue can pass 255: with x and y at 255 and noise of 4 the sum is 259, which the cast
            // stores as 3.
            colours[i] = {static_cast<BYTE>(x), static_cast<BYTE>(y),
                          static_cast<BYTE>((x + y) / 2 + n)};
        } else {
            // A braced list is evaluated from left to right, so the seed fixes which draw becomes
            // red, green and blue.
            colours[i] = {static_cast<BYTE>(random()), static_cast<BYTE>(random()),
                          static_cast<BYTE>(random())};
        }
    }
    return colours;
}

void Search(benchmark::State& state, bool useCache, bool smooth)
{
    EnsurePalisk();
    int count = static_cast<int>(state.range(0));
    std::vector<BYTE> table = RandomTable(count);
    std::vector<Colour> colours = Colours(smooth);
    PaletteSearchCache* cache = nullptr;
    // The cache is made for the table's count and locked before the first search. It outlives the
    // loop, so what it keeps from one pass is there for the next.
    if (useCache) {
        cache = CreatePaletteSearchCache(count);
        if (cache == nullptr || LockPaletteSearchCache(cache) != VE_SUCCESS) {
            state.SkipWithError("no cache");
            return;
        }
    }
    for (auto _ : state) {
        // Summing the results and handing over the sum keeps the compiler from dropping the
        // searches.
        unsigned sum = 0;
        for (const Colour& c : colours)
            sum += FindNearestColor(c.red, c.green, c.blue, table.data(), count, 4, cache);
        benchmark::DoNotOptimize(sum);
    }
    // One item is one colour, so the reported item rate is searches per second.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(colours.size()));
    DestroyPaletteSearchCache(cache);
}

void BM_FindNearestColor_Plain_Scattered(benchmark::State& state)
{
    Search(state, false, false);
}
void BM_FindNearestColor_Cached_Scattered(benchmark::State& state)
{
    Search(state, true, false);
}
void BM_FindNearestColor_Plain_Smooth(benchmark::State& state)
{
    Search(state, false, true);
}
void BM_FindNearestColor_Cached_Smooth(benchmark::State& state)
{
    Search(state, true, true);
}

BENCHMARK(BM_FindNearestColor_Plain_Scattered)->Arg(16)->Arg(256);
BENCHMARK(BM_FindNearestColor_Cached_Scattered)->Arg(16)->Arg(256);
BENCHMARK(BM_FindNearestColor_Plain_Smooth)->Arg(16)->Arg(256);
BENCHMARK(BM_FindNearestColor_Cached_Smooth)->Arg(16)->Arg(256);

constexpr WORD kSide = 1024;
// A 40-byte header and three bytes a pixel, 3145768 in all; rows of 3072 bytes need no padding.
constexpr int64_t kImageBytes = 40 + int64_t{3} * kSide * kSide;

void BM_NewDib_1024_24(benchmark::State& state)
{
    EnsurePalisk();
    // The release is timed along with the creation.
    for (auto _ : state) {
        MemoryHandle image = nullptr;
        NewDib(&image, kSide, kSide, 24, FALSE, 10, 20, 30, nullptr);
        benchmark::DoNotOptimize(image);
        PLK_GlobalFree(image, "bench", __LINE__);
    }
    state.SetBytesProcessed(state.iterations() * kImageBytes);
}
BENCHMARK(BM_NewDib_1024_24);

void BM_CopyDib_1024_24(benchmark::State& state)
{
    EnsurePalisk();
    // One source serves all passes and is made outside the timed loop, so only the copy and its
    // release are measured.
    MemoryHandle source = nullptr;
    if (NewDib(&source, kSide, kSide, 24, FALSE, 10, 20, 30, nullptr) != VE_SUCCESS) {
        state.SkipWithError("no source");
        return;
    }
    for (auto _ : state) {
        MemoryHandle copy = nullptr;
        CopyDib(source, &copy);
        benchmark::DoNotOptimize(copy);
        PLK_GlobalFree(copy, "bench", __LINE__);
    }
    state.SetBytesProcessed(state.iterations() * kImageBytes);
    PLK_GlobalFree(source, "bench", __LINE__);
}
BENCHMARK(BM_CopyDib_1024_24);

} // namespace
