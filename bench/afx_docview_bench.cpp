// An idle pass over a frame with a 40-button toolbar, a 6-pane status bar and a 20-button
// dialog bar, against as many plain SendMessage calls; and a one-line scroll of a large scaled
// view against repainting the whole view.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include <afxwin.h>
#include <kinemo_testing_ui.h>

namespace {

// Windows appear nowhere: the benchmark measures the framework, not a screen.
const bool kHeadless = [] { return setenv("KINEMO_DISPLAY", "headless", 0) == 0; }();

// The message map below covers 40 button ids and 6 pane ids from these bases; its ranges must grow
// with the counts used in BarsFrame.
constexpr UINT kFirstButton = 3000;
constexpr UINT kFirstPane = 4000;
constexpr UINT kDialogBarTemplate = 1000;

class CBenchFrame : public CFrameWnd
{
  public:
    int m_counter = 0;
    // Enables the odd ids only, so 3001 is enabled and 3000 disabled, and half of the 40 buttons
    // end up in each state.
    afx_msg void OnUpdateButton(CCmdUI* pCmdUI) { pCmdUI->Enable((pCmdUI->m_nID & 1) != 0); }
    afx_msg void OnButton(UINT) {}
    afx_msg void OnUpdatePane(CCmdUI* pCmdUI) { pCmdUI->SetText("12:34"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBenchFrame, CFrameWnd)
ON_UPDATE_COMMAND_UI_RANGE(kFirstButton, kFirstButton + 39, OnUpdateButton)
ON_COMMAND_RANGE(kFirstButton, kFirstButton + 39, OnButton)
ON_UPDATE_COMMAND_UI_RANGE(kFirstPane, kFirstPane + 5, OnUpdatePane)
END_MESSAGE_MAP()

struct BarsFrame
{
    // Declared first so that the application object is constructed before the frame and the bars
    // and destroyed after them.
    CWinApp app{"Bench"};
    // Never deleted here: an MFC frame window deletes itself once DestroyWindow has run its
    // course.
    CBenchFrame* frame = new CBenchFrame;
    CToolBar tools;
    CStatusBar status;
    CDialogBar dialogBar;

    BarsFrame()
    {
        (void)kHeadless;
        frame->Create(nullptr, "Bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 1000, 600));
        tools.Create(frame);
        std::vector<UINT> buttons;
        for (UINT i = 0; i < 40; ++i)
            buttons.push_back(kFirstButton + i);
        tools.SetButtons(buttons.data(), (int)buttons.size());
        status.Create(frame);
        // The first pane is a separator and the loop starts at 1, so the panes with text have ids
        // 4001 to 4005.
        UINT panes[6] = {ID_SEPARATOR};
        for (UINT i = 1; i < 6; ++i)
            panes[i] = kFirstPane + i;
        status.SetIndicators(panes, 6);
        dialogBar.Create(frame, kDialogBarTemplate, WS_VISIBLE | CBRS_TOP, AFX_IDW_DIALOGBAR);
        frame->RecalcLayout();
        // Must be set before OnIdle, which reaches the bars through the main window.
        app.m_pMainWnd = frame;
        // One pass runs before any timing, so the first changes of button state and pane text stay
        // out of the measurement.
        app.OnIdle(0);
        kinemo::testing::PumpUntilIdle();
    }
    ~BarsFrame()
    {
        // Cleared before the frame goes, so the application does not keep a pointer to a deleted
        // window.
        app.m_pMainWnd = nullptr;
        frame->DestroyWindow();
        kinemo::testing::PumpUntilIdle();
    }
};

void IdlePassOverBars(benchmark::State& state)
{
    BarsFrame bars;
    for (auto _ : state)
        benchmark::DoNotOptimize(bars.app.OnIdle(0));
    // Counts 40 + 6 + 20 = 66 items a pass, the same number as PlainSendsAsMany, which makes the
    // two item rates comparable.
    state.SetItemsProcessed(state.iterations() * (40 + 6 + 20));
}
BENCHMARK(IdlePassOverBars);

void PlainSendsAsMany(benchmark::State& state)
{
    BarsFrame bars;
    // WM_NULL asks for no work, so this loop measures the cost of delivering a message to a real
    // window of the same frame.
    HWND window = bars.tools.m_hWnd;
    for (auto _ : state) {
        for (int i = 0; i < 40 + 6 + 20; ++i)
            benchmark::DoNotOptimize(::SendMessageA(window, WM_NULL, 0, 0));
    }
    state.SetItemsProcessed(state.iterations() * (40 + 6 + 20));
}
BENCHMARK(PlainSendsAsMany);

class CBenchView : public CScaledScrollView
{
  public:
    void OnDraw(CDC* pDC) override
    {
        // A checkerboard of logical 16-unit cells over what the update region holds.
        CRect clip;
        pDC->GetClipBox(&clip);
        HBRUSH dark = (HBRUSH)::GetStockObject(GRAY_BRUSH);
        // Rounding down to a multiple of 16 ties the cells to the origin instead of the clip: a
        // top of 37 starts at 32. A strip exposed by scrolling therefore matches what is already
        // on the screen.
        for (int y = clip.top / 16 * 16; y < clip.bottom; y += 16)
            for (int x = clip.left / 16 * 16; x < clip.right; x += 16)
                if (((x / 16) + (y / 16)) & 1) {
                    RECT cell{x, y, x + 16, y + 16};
                    ::FillRect(pDC->m_hDC, &cell, dark);
                }
    }
};

struct ScrollFrame
{
    CFrameWnd* frame = new CFrameWnd;
    // A child of the frame, destroyed along with it; MFC views delete themselves at that point, so
    // no delete appears here.
    CBenchView* view = new CBenchView;
    ScrollFrame()
    {
        (void)kHeadless;
        frame->Create(nullptr, "Scroll", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 1000, 760));
        CRect client;
        frame->GetClientRect(&client);
        view->CreateEx(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, client, frame,
                       AFX_IDW_PANE_FIRST);
        view->SetScale(2, 2, FALSE);
        // Far larger than the window, so there is room to scroll.
        view->SetLogicalSize(20000, 20000);
        kinemo::testing::PumpUntilIdle();
    }
    ~ScrollFrame()
    {
        frame->DestroyWindow();
        kinemo::testing::PumpUntilIdle();
    }
};

void OneLineScroll(benchmark::State& state)
{
    ScrollFrame s;
    bool down = true;
    for (auto _ : state) {
        // The high byte carries the vertical code, and 0xFF in the low byte stands for no
        // horizontal one. Alternating down and up keeps the view near the top however many
        // iterations run.
        s.view->OnScroll(MAKEWORD(0xFF, down ? SB_LINEDOWN : SB_LINEUP), 0);
        // Paints at once, so the drawing falls inside the timed iteration.
        s.view->UpdateWindow();
        down = !down;
    }
}
BENCHMARK(OneLineScroll);

void FullRepaint(benchmark::State& state)
{
    ScrollFrame s;
    for (auto _ : state) {
        s.view->Invalidate(TRUE);
        s.view->UpdateWindow();
    }
}
BENCHMARK(FullRepaint);

} // namespace
