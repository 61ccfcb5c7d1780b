// A drag over a frame strip: 1000 drag-over moves along a row of 16 frames through the strip's
// drop target (the dragged frames read once, the insertion mark and cursor kind chosen on every
// move), beside 1000 bare HitTestDrop calls at the same points.
#include <benchmark/benchmark.h>

#include <shell/animation_doc.h>
#include <shell/frame_clipboard.h>
#include <shell/frame_dnd.h>
#include <shell/frame_strip_view.h>

#include <model/frame.h>
#include <model/frame_set.h>
#include <model/layer.h>

#include <afxole.h>
#include <afxwin.h>
#include <kinemo_testing_ui.h>
#include <test_dibs.h>

#include "view_bench_support.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Both benchmarks build a DragHost: a document of noise frames, a strip view in a frame window, a
// data source holding the frames, and a list of cursor positions. One sends those positions
// through the drop target, the other straight to the view's hit test, so the gap between their
// rates is the cost of the drag handling. The environment is set during static initialization,
// before any window exists.
const bool kPrepared = [] {
    // The final 0 keeps a value that is already set, so the caller's environment wins.
    setenv("KINEMO_DISPLAY", "headless", 0);
    std::string home = (std::filesystem::temp_directory_path() / "kinemo-dnd-bench").string();
    std::filesystem::create_directories(home);
    return setenv("KINEMO_HOME", home.c_str(), 0) == 0;
}();

constexpr LONG kWidth = 64;
constexpr LONG kHeight = 48;
constexpr int kFrames = 16;
constexpr int kMoves = 1000;

void FillFrames(CFrameSet& frames)
{
    test_dibs::EnsurePalisk();
    frames.SetSize(kWidth, kHeight);
    frames.SetBitDepth(24);
    for (int i = 0; i < kFrames; ++i)
        view_bench::AppendOneLayerFrame(frames, [i](int64_t x, int64_t y) {
            // The frame index seeds the noise, so frames differ. The mask clears the top byte:
            // 0xAB123456 becomes 0x123456.
            return test_dibs::Noise(x, y, uint32_t(i)) & 0xFFFFFF;
        });
}

struct DragHost
{
    DragHost()
    {
        document = new CAnimationDoc;
        // MFC deletes a document when its last view goes unless this is off; the destructor below
        // deletes it instead.
        document->m_bAutoDelete = FALSE;
        FillFrames(document->FrameSet());
        frame = new CFrameWnd;
        frame->Create(nullptr, "Strip", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 1940, 200));
        CRect client;
        frame->GetClientRect(&client);
        view = new CFrameStripView;
        document->AddView(view);
        view->CreateEx(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, client, frame,
                       AFX_IDW_PANE_FIRST);
        view->OnInitialUpdate();
        kinemo::testing::PumpUntilIdle();
        CFrameSelection all(kFrames);
        all.SelectIndexOrAll(-1, 1);
        source.CacheFrames(document->FrameSet(), all, nullptr);
        source.OfferFormats(false);
        // FALSE means data doesn't take over the reference. source is declared before data, so it
        // is destroyed after it.
        data.Attach(source.GetDataObject(), FALSE);
        RECT last;
        view->GetCellRect(kFrames - 1, &last, STRIP_PART_CELL);
        // Positions run evenly from x = 0 to almost 40 pixels past the last cell, at mid-height.
        // If that cell ends at 1900, the last move is at 999 * 1940 / 1000 = 1938, so the sweep
        // also covers the space after the final frame.
        for (int i = 0; i < kMoves; ++i)
            points.emplace_back(int(i * (last.right + 40) / kMoves), (last.top + last.bottom) / 2);
    }
    ~DragHost()
    {
        data.Release();
        // The frame window and its view delete themselves once their windows are destroyed, so
        // only the document is deleted by hand, after the pending messages have run.
        frame->DestroyWindow();
        kinemo::testing::PumpUntilIdle();
        delete document;
    }
    CAnimationDoc* document = nullptr;
    CFrameWnd* frame = nullptr;
    CFrameStripView* view = nullptr;
    CFrameDataSource source;
    COleDataObject data;
    std::vector<CPoint> points;
};

void DragOverMoves(benchmark::State& state)
{
    DragHost host;
    CFrameDropTarget* target = host.view->GetDropTarget();
    // Entering happens once, outside the timing, as in a real drag; the loop measures only the
    // moves that follow.
    target->OnDragEnter(host.view, &host.data, 0, host.points.front());
    for (auto _ : state) {
        DROPEFFECT effect = 0;
        for (const CPoint& point : host.points)
            effect |= target->OnDragOver(host.view, &host.data, 0, point);
        benchmark::DoNotOptimize(effect);
    }
    target->OnDragLeave(host.view);
    // kIsRate divides the count by the measured time: 50 passes in 2 seconds give 50 * 1000 / 2 =
    // 25,000 moves per second.
    state.counters["moves/s"] =
        benchmark::Counter(double(state.iterations()) * kMoves, benchmark::Counter::kIsRate);
}
BENCHMARK(DragOverMoves)->Unit(benchmark::kMillisecond);

void BareHitTestDrop(benchmark::State& state)
{
    DragHost host;
    for (auto _ : state) {
        int sum = 0;
        for (const CPoint& point : host.points) {
            int index = 0, part = 0;
            sum += host.view->HitTestDrop(point, &index, &part) + index + part;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["moves/s"] =
        benchmark::Counter(double(state.iterations()) * kMoves, benchmark::Counter::kIsRate);
}
BENCHMARK(BareHitTestDrop)->Unit(benchmark::kMillisecond);

} // namespace
