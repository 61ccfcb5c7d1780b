// StretchDIBits and BitBlt in megapixels per second, against memcpy of the same bytes. The
// scalar variants run the general raster-operation evaluator (fast paths off).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <windows.h>

#include "gdi/gdi_private.h"

namespace {

// Measures bitmap copies and raster operations between memory DCs, and 24-bit picture transfers
// into a 32-bit bitmap, with plain memory copies as the yardstick. Buffers are built before the
// timed loop, and rate turns the pixels moved into megapixels per second. The fast-path switch is
// shared by the whole process, so the benchmarks that take the fast argument turn it back on after
// their loop; the doubling benchmark never sets it and relies on that.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct Target
{
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    void* bits = nullptr;
    explicit Target(int width = kWidth, int height = kHeight)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // A negative height makes the rows run from the top down.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        old = SelectObject(dc, bitmap);
        // 32-bit rows need no padding, so 640 x 480 x 4 = 1,228,800 bytes cover the default bitmap
        // exactly.
        std::memset(bits, 0x5A, size_t(width) * height * 4);
    }
    ~Target()
    {
        // The bitmap has to leave the DC before it can be deleted, so the original object goes
        // back in first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

struct Dib
{
    BITMAPINFO info{};
    std::vector<uint8_t> bits;
    explicit Dib(int bpp)
    {
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = kWidth;
        info.bmiHeader.biHeight = kHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = static_cast<WORD>(bpp);
        // Rows are padded to four bytes: at 24 bits, (15360 + 31) / 32 * 4 = 1920 bytes, times 480
        // rows.
        bits.resize(size_t((kWidth * bpp + 31) / 32 * 4) * kHeight);
        for (size_t i = 0; i < bits.size(); ++i)
            bits[i] = static_cast<uint8_t>(i * 131);
    }
};

void rate(benchmark::State& state, int64_t pixels)
{
    // The counter holds a total and kIsRate divides it by the measured time; 1000 passes of
    // 307,200 pixels enter as 307.2.
    state.counters["MPix/s"] = benchmark::Counter(double(pixels) * double(state.iterations()) / 1e6,
                                                  benchmark::Counter::kIsRate);
}

void BM_Memcpy32(benchmark::State& state)
{
    std::vector<uint8_t> from(size_t(kWidth) * kHeight * 4, 1), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    }
    rate(state, int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_Memcpy32);

void BM_Memcpy24(benchmark::State& state)
{
    Dib dib(24);
    std::vector<uint8_t> to(dib.bits.size());
    for (auto _ : state) {
        std::memcpy(to.data(), dib.bits.data(), dib.bits.size());
        benchmark::DoNotOptimize(to.data());
    }
    rate(state, int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_Memcpy24);

void BM_BitBltSrcCopy(benchmark::State& state)
{
    kinemo::gdi::set_fast_paths(state.range(0) != 0);
    Target source, dest;
    for (auto _ : state)
        BitBlt(dest.dc, 0, 0, kWidth, kHeight, source.dc, 0, 0, SRCCOPY);
    kinemo::gdi::set_fast_paths(true);
    rate(state, int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_BitBltSrcCopy)->Arg(1)->Arg(0)->ArgName("fast");

void BM_BitBltSrcInvert(benchmark::State& state)
{
    kinemo::gdi::set_fast_paths(state.range(0) != 0);
    Target source, dest;
    // SRCINVERT XORs the source into the destination, so the destination is read as well and its
    // colour bytes alternate between 0x5A and 0.
    for (auto _ : state)
        BitBlt(dest.dc, 0, 0, kWidth, kHeight, source.dc, 0, 0, SRCINVERT);
    kinemo::gdi::set_fast_paths(true);
    rate(state, int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_BitBltSrcInvert)->Arg(1)->Arg(0)->ArgName("fast");

void BM_StretchDIBits24OneToOne(benchmark::State& state)
{
    kinemo::gdi::set_fast_paths(state.range(0) != 0);
    Dib dib(24);
    Target dest;
    // The source runs bottom-up and the destination top-down, so the call reverses the rows
    // besides widening 24 bits to 32.
    for (auto _ : state)
        StretchDIBits(dest.dc, 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, dib.bits.data(),
                      &dib.info, DIB_RGB_COLORS, SRCCOPY);
    kinemo::gdi::set_fast_paths(true);
    rate(state, int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_StretchDIBits24OneToOne)->Arg(1)->Arg(0)->ArgName("fast");

void BM_StretchDIBits24Double(benchmark::State& state)
{
    Dib dib(24);
    Target dest(2 * kWidth, 2 * kHeight);
    SetStretchBltMode(dest.dc, COLORONCOLOR);
    for (auto _ : state)
        StretchDIBits(dest.dc, 0, 0, 2 * kWidth, 2 * kHeight, 0, 0, kWidth, kHeight,
                      dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY);
    rate(state, int64_t(4) * kWidth * kHeight); // destination pixels
}
BENCHMARK(BM_StretchDIBits24Double);

} // namespace
