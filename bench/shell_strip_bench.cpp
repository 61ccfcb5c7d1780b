// The frame strip painting a full row of 640 x 480 frames at zoom -4 in a client 1920 pixels
// wide, in cells per second, with the onion skin off and on; beside it the frame renderer
// drawing the same pictures alone. And the strip's layout (columns, scroll ranges, the visible
// range and hit tests) for 50 and 5000 frames, which must cost the same.
#include <benchmark/benchmark.h>

#include "view_bench_support.h"

#include <shell/document_classes.h>
#include <shell/frame_renderer.h>
#include <shell/frame_strip_layout.h>
#include <shell/frame_strip_view.h>

#include <model/frame.h>
#include <model/frame_set.h>
#include <model/layer.h>

#include <afxwin.h>
#include <kinemo_testing_ui.h>
#include <test_dibs.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

const bool kPrepared = [] {
    setenv("KINEMO_DISPLAY", "headless", 0);
    std::string home = (std::filesystem::temp_directory_path() / "kinemo-strip-bench").string();
    std::filesystem::create_directories(home);
    return setenv("KINEMO_HOME", home.c_str(), 0) == 0;
}();

constexpr LONG kWidth = 640;
constexpr LONG kHeight = 480;
constexpr int kFrames = 16;
constexpr int16_t kZoom = -4;

void FillFrames(CFrameSet& frames)
{
    view_bench::FillTwoLayerFrames(frames, kWidth, kHeight, kFrames);
}

using view_bench::Surface;

// A document and its strip in a frame window whose client is 1920 pixels wide.
struct StripHost
{
    StripHost()
    {
        document = new CAnimationDoc;
        document->m_bAutoDelete = FALSE;
        FillFrames(document->FrameSet());
        frame = new CFrameWnd;
        frame->Create(nullptr, "Strip", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 1940, 260));
        CRect client;
        frame->GetClientRect(&client);
        client.right = client.left + 1920;
        view = new CFrameStripView;
        document->AddView(view);
        view->CreateEx(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, client, frame,
                       AFX_IDW_PANE_FIRST);
        view->OnInitialUpdate();
        view->SetViewZoom(kZoom);
        kinemo::testing::PumpUntilIdle();
    }
    ~StripHost()
    {
        frame->DestroyWindow();
        kinemo::testing::PumpUntilIdle();
        delete document;
    }
    CAnimationDoc* document = nullptr;
    CFrameWnd* frame = nullptr;
    CFrameStripView* view = nullptr;
};

int VisibleFrames(CFrameStripView* view)
{
    int first, last;
    view->GetVisibleFrameRange(&first, &last);
    return last - first + 1;
}

void PaintRow(benchmark::State& state, bool onion)
{
    (void)kPrepared;
    StripHost host;
    OnionSettings settings;
    settings.enabled = onion;
    settings.mode = ONION_BOTH;
    settings.count = 1;
    host.view->SetOnionSettings(settings);
    CRect client;
    host.view->GetClientRect(&client);
    Surface surface(client.Size());
    int cells = VisibleFrames(host.view);
    for (auto _ : state)
        host.view->OnDraw(&surface.dc);
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * cells,
                                                   benchmark::Counter::kIsRate);
}

void StripPaintsARow(benchmark::State& state)
{
    PaintRow(state, false);
}

void StripPaintsARowWithOnionSkin(benchmark::State& state)
{
    PaintRow(state, true);
}

// The renderer alone on the pictures of the same cells.
void RendererDrawsTheSameCells(benchmark::State& state)
{
    (void)kPrepared;
    StripHost host;
    CRect client;
    host.view->GetClientRect(&client);
    Surface surface(client.Size());
    CFrameSet& frames = host.document->FrameSet();
    int first, last;
    host.view->GetVisibleFrameRange(&first, &last);
    CFrameRenderer renderer;
    renderer.SetAnimation(frames);
    for (auto _ : state) {
        for (int i = first; i <= last; ++i) {
            RECT picture;
            host.view->GetCellRect(i, &picture, STRIP_PART_PICTURE);
            VeloqErrorCode code = renderer.DrawFrame(&surface.dc, frames, i, kZoom,
                                                     CPoint(picture.left, picture.top));
            benchmark::DoNotOptimize(code);
        }
    }
    state.counters["cells/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * (last - first + 1), benchmark::Counter::kIsRate);
}

// Columns, scroll ranges, the visible range and a hit test per visible cell.
void Layout(benchmark::State& state)
{
    CStripGeometry geometry;
    geometry.SetPicture(kWidth, kHeight);
    geometry.SetFrameCount(static_cast<int>(state.range(0)));
    geometry.SetZoom(kZoom);
    geometry.SetLabelHeight(16);
    geometry.SetClientSize({1920, 200});
    geometry.SetScrollPosition({164 * 20, 0});
    for (auto _ : state) {
        geometry.UpdateColumns();
        geometry.SetOrigin(geometry.GetRowOrigin());
        StripScrollLayout layout = geometry.ComputeScrollLayout();
        int first, last;
        geometry.GetVisibleFrameRange(&first, &last);
        int hits = 0;
        for (int x = 5; x < 1920; x += 164) {
            int index, part;
            hits += geometry.HitTest({x, 100}, &index, &part, nullptr);
        }
        benchmark::DoNotOptimize(layout);
        benchmark::DoNotOptimize(hits);
    }
}

BENCHMARK(StripPaintsARow)->Unit(benchmark::kMillisecond);
BENCHMARK(StripPaintsARowWithOnionSkin)->Unit(benchmark::kMillisecond);
BENCHMARK(RendererDrawsTheSameCells)->Unit(benchmark::kMillisecond);
BENCHMARK(Layout)->Arg(50)->Arg(5000);

} // namespace
