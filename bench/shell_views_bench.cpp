// The frame renderer on a 640 x 480 frame of eight masked layers at zooms 1, 4 and -3, over the
// checker and over a background, in frames per second; beside it the plain reference: the
// canvas flattened whole and put on the DC with one StretchDIBits at the same scale.
#include <benchmark/benchmark.h>

#include "view_bench_support.h"

#include <shell/frame_renderer.h>

#include <model/frame.h>
#include <model/frame_set.h>
#include <model/layer.h>

#include <afxwin.h>
#include <test_dibs.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Runs during static initialisation, before main, so both variables are in place before a
// benchmark starts. The last argument 0 makes setenv keep a value that the environment already
// holds, so a display or home chosen by the caller wins.
const bool kPrepared = [] {
    setenv("KINEMO_DISPLAY", "headless", 0);
    std::string home = (std::filesystem::temp_directory_path() / "kinemo-views-bench").string();
    // Succeeds quietly when the directory is left over from an earlier run; a real failure throws.
    std::filesystem::create_directories(home);
    return setenv("KINEMO_HOME", home.c_str(), 0) == 0;
}();

constexpr LONG kWidth = 640;
constexpr LONG kHeight = 480;

// Eight layers, each a noisy picture under a soft-edged mask of its own.
std::unique_ptr<CFrameSet> MakeFrames(bool transparent)
{
    test_dibs::EnsurePalisk();
    auto frames = std::make_unique<CFrameSet>();
    frames->SetSize(kWidth, kHeight);
    frames->SetBitDepth(24);
    frames->SetBackgroundColour(RGB(40, 60, 80));
    // Selects what shows through the soft masks: RendererOverChecker passes true,
    // RendererOverBackground false.
    frames->SetTransparentFlag(transparent ? 1 : 0);
    auto* frame = new CAnimFrame;
    frame->SetOwner(frames.get());
    for (uint32_t layerIndex = 0; layerIndex < 8; ++layerIndex) {
        test_dibs::DibSpec image;
        image.width = kWidth;
        image.height = kHeight;
        image.bits = 24;
        image.pixel = [layerIndex](int64_t x, int64_t y) {
            return test_dibs::Noise(x, y, layerIndex) & 0xFFFFFF;
        };
        test_dibs::DibSpec mask;
        mask.width = kWidth;
        mask.height = kHeight;
        mask.bits = 8;
        mask.colours = test_dibs::GreyRamp();
        // The value rises by 1 per column and 3 per row, wraps after 255, and is shifted by 50 per
        // layer so that the masks do not coincide. Layer 2 at (10, 20) gives 10 + 60 + 100 = 170.
        mask.pixel = [layerIndex](int64_t x, int64_t y) {
            return static_cast<uint32_t>((x + y * 3 + layerIndex * 50) % 256);
        };
        auto* layer = new CLayer;
        layer->SetImage(test_dibs::MakeDib(image));
        layer->SetMask(test_dibs::MakeDib(mask));
        // Position and bounds both cover the whole canvas, so all eight layers take part in every
        // pixel.
        RECT all = {0, 0, kWidth, kHeight};
        layer->SetPosition(all);
        layer->SetBounds(all);
        frame->AddLayer(layer);
    }
    frames->AppendFrame(frame);
    return frames;
}

using view_bench::Surface;

void Renderer(benchmark::State& state, bool transparent)
{
    (void)kPrepared;
    int16_t zoom = static_cast<int16_t>(state.range(0));
    auto frames = MakeFrames(transparent);
    // The surface has exactly the zoomed size, so the frame drawn at (0, 0) fills it. It is
    // created outside the timed loop, like the frames and the renderer.
    Surface surface(CFrameRenderer::ZoomedSize(kWidth, kHeight, zoom));
    CFrameRenderer renderer;
    renderer.SetAnimation(*frames);
    for (auto _ : state) {
        VeloqErrorCode code = renderer.DrawFrame(&surface.dc, *frames, 0, zoom, CPoint(0, 0));
        benchmark::DoNotOptimize(code);
    }
    // kIsRate divides the iteration count by the measured time: 50 iterations in 2 seconds give
    // 25. One iteration is one frame.
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void RendererOverChecker(benchmark::State& state)
{
    Renderer(state, true);
}

void RendererOverBackground(benchmark::State& state)
{
    Renderer(state, false);
}

// The plain reference: the whole canvas flattened, then one stretched transfer.
void FlattenAndStretch(benchmark::State& state)
{
    (void)kPrepared;
    int16_t zoom = static_cast<int16_t>(state.range(0));
    // False gives the same frames as RendererOverBackground, which makes that the benchmark to
    // compare with.
    auto frames = MakeFrames(false);
    CSize size = CFrameRenderer::ZoomedSize(kWidth, kHeight, zoom);
    Surface surface(size);
    // COLORONCOLOR drops or repeats pixels when scaling instead of averaging them, which keeps the
    // stretch cheap.
    surface.dc.SetStretchBltMode(COLORONCOLOR);
    for (auto _ : state) {
        MemoryHandle image = nullptr;
        // Each iteration flattens into a new image, so compositing, allocation and release are all
        // part of the reference time.
        if (frames->GetFrame(0)->Flatten(&image, nullptr, nullptr) != VE_SUCCESS) {
            state.SkipWithError("flatten failed");
            // SkipWithError does not leave the loop by itself, so the break is needed; no image is
            // used after a failed Flatten.
            break;
        }
        auto* header = static_cast<BITMAPINFOHEADER*>(PLK_GlobalLock(image, "bench", __LINE__));
        // The pixels are taken to start right after the header, with no colour table between, as
        // in a 24-bit DIB: a 40-byte header puts them at offset 40.
        const BYTE* bits = reinterpret_cast<const BYTE*>(header) + header->biSize;
        ::StretchDIBits(surface.dc.m_hDC, 0, 0, size.cx, size.cy, 0, 0, kWidth, kHeight, bits,
                        reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS, SRCCOPY);
        // Header and bits both point into the locked block, so the unlock must wait until
        // StretchDIBits has returned, and the free comes after the unlock.
        PLK_GlobalUnlock(image, "bench", __LINE__);
        PLK_GlobalFree(image, "bench", __LINE__);
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The argument reaches Renderer as state.range(0). The three benchmarks take the same zooms so
// that their rates can be compared line by line.
BENCHMARK(RendererOverChecker)->Arg(1)->Arg(4)->Arg(-3)->Unit(benchmark::kMillisecond);
BENCHMARK(RendererOverBackground)->Arg(1)->Arg(4)->Arg(-3)->Unit(benchmark::kMillisecond);
BENCHMARK(FlattenAndStretch)->Arg(1)->Arg(4)->Arg(-3)->Unit(benchmark::kMillisecond);

} // namespace
