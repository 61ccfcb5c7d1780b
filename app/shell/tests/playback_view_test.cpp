// The playback view on the virtual clock: the frames shown for loop counts and directions, the
// intervals of each speed, a busy document deferring ticks, an animation losing its frames, a
// one-frame animation, the label in logical units, keys and wheel, and a snapshot of the window.

#include "view_test_support.h"

#include <shell/playback_view.h>
#include <shell/view_ids.h>

#include "shell_test_support.h"
#include "testing/virtual_clock.h"

#include <string>
#include <vector>

namespace {

using kinemo::testing::PumpUntilIdle;
using kinemo::testing::VirtualClock;
using view_test::StateOf;
using view_test::ViewHost;

// Remembers each frame it paints, a repeated paint of the same frame once.
class CLoggingPlaybackView : public CPlaybackView
{
  public:
    // Only neighbouring repeats collapse: paints of 0, 0, 1, 0 are kept as 0, 1, 0, so a second
    // pass still shows up while extra repaints of a window don't disturb the comparison.
    std::vector<int> shown;
    void OnDraw(CDC* pDC) override
    {
        CPlaybackView::OnDraw(pDC);
        if (shown.empty() || shown.back() != GetPosition())
            shown.push_back(GetPosition());
    }
};

// Passes every call on to the window's timers and keeps the intervals.
class CRecordingTimers : public IPlaybackTimerService
{
  public:
    // Installs itself for its lifetime and puts the earlier service back at the end, so two of
    // these must be destroyed in the reverse order of their creation.
    CRecordingTimers() : m_previous(SetPlaybackTimerService(this)) {}
    ~CRecordingTimers() override { SetPlaybackTimerService(m_previous); }
    void StartTimer(CWnd* view, UINT milliseconds) override
    {
        intervals.push_back(milliseconds);
        // The real timer still has to be started, as its ticks on the virtual clock are what move
        // the playback on.
        WindowPlaybackTimers().StartTimer(view, milliseconds);
    }
    void StopTimer(CWnd* view) override
    {
        ++stops;
        WindowPlaybackTimers().StopTimer(view);
    }
    // One entry for each StartTimer call in order, re-arms after a tick included, so back() is the
    // latest interval asked for.
    std::vector<UINT> intervals;
    int stops = 0;

  private:
    IPlaybackTimerService* m_previous;
};

// A colour that tells its own coordinates: (15, 5) gives 90, 40 and 0x80, that is 0x5A2880, so a
// shifted picture doesn't match.
uint32_t Picture(int64_t x, int64_t y)
{
    return static_cast<uint32_t>((x * 6) << 16 | (y * 8) << 8 | 0x80);
}

class ShellPlaybackView : public ::testing::Test
{
  protected:
    // An animation of count frames of 40 x 30 with the delay, loop count and repeat switch.
    void Open(int count, int delay, int16_t loops, bool repeat = false)
    {
        // Frame i has its picture shifted by 10 * i columns, which makes the frames differ. The
        // second callback gives 0 for the ten leftmost columns and 255 for the rest, so pixel
        // checks on the picture should use x of 10 or more.
        m_host = std::make_unique<ViewHost<CLoggingPlaybackView>>([&](CFrameSet& frames) {
            view_test::ShapeSet(frames, 40, 30, RGB(255, 255, 255), false);
            for (int i = 0; i < count; ++i)
                view_test::AddFrame(
                    frames, [i](int64_t x, int64_t y) { return Picture(x + i * 10, y); },
                    [](int64_t x, int64_t) { return x < 10 ? 0u : 255u; }, delay);
            frames.SetLoopCount(loops);
        });
        // Building the host may already have painted, so the log is emptied and the view
        // initialised again: each test's list begins with this start.
        View().shown.clear();
        View().OnInitialUpdate();
        // ToggleRepeat only flips the switch, so it is called just when the state differs from the
        // one wanted.
        if (View().IsRepeating() != repeat)
            View().ToggleRepeat();
        // Delivers the pending paint, so the first frame is in the log before a test moves the
        // clock.
        PumpUntilIdle();
    }
    CFrameSet& Frames() { return m_host->Frames(); }
    CLoggingPlaybackView& View() { return *m_host->view; }

    // Members are destroyed in reverse order: the window goes first, while the recording service
    // is still installed, then the service is restored, and the clock goes last.
    VirtualClock m_clock;
    CRecordingTimers m_timers;
    std::unique_ptr<ViewHost<CLoggingPlaybackView>> m_host;
};

TEST(ShellPlaybackIntervals, DelayTimesTenHalvedOrDoubled)
{
    struct Case
    {
        int delay;
        bool fast, slow;
        UINT expected;
    };
    // A delay of 5 is 50 ms, 25 when fast and 100 when slow. With both switches set fast wins, and
    // a delay of 0 stays 0 even when doubled.
    for (Case c : {Case{5, false, false, 50}, Case{5, true, false, 25}, Case{5, false, true, 100},
                   Case{5, true, true, 25}, Case{0, false, false, 0}, Case{0, false, true, 0},
                   Case{3, true, false, 15}, Case{1, true, false, 5}})
        EXPECT_EQ(PlaybackInterval(c.delay, c.fast, c.slow), c.expected)
            << c.delay << " fast " << c.fast << " slow " << c.slow;
}

TEST_F(ShellPlaybackView, TwoPassesForwardStopOnTheLastFrame)
{
    Open(3, 10, 2);
    // A delay of 10 is 100 ms a frame, so two passes of three frames take about 600 ms; the rest
    // of the 3000 ms would reveal a playback that doesn't stop.
    m_clock.AdvanceAndPump(3000);
    EXPECT_EQ(View().shown, (std::vector<int>{0, 1, 2, 0, 1, 2}));
    EXPECT_FALSE(View().IsPlaying());
    EXPECT_EQ(View().GetPosition(), 2);
    // The stopped state after the last pass: the pause item is checked but can't be chosen, while
    // single steps stay available.
    EXPECT_EQ(StateOf(&View(), ID_PLAY_PAUSE).checked, 1);
    EXPECT_FALSE(StateOf(&View(), ID_PLAY_PAUSE).enabled);
    EXPECT_TRUE(StateOf(&View(), ID_PLAY_STEP_FORWARD).enabled);
    EXPECT_EQ(StateOf(&View(), ID_PLAY_FORWARD).checked, 0);
    uint64_t due = 0;
    EXPECT_FALSE(kinemo::testing::NextTimerDue(&due)) << "no timer left once stopped";
}

TEST_F(ShellPlaybackView, OnePassBackwardsWrapsFirstAndEndsOnFrameZero)
{
    Open(3, 10, 1);
    // No time has passed since Open, so the direction changes while frame 0 is still shown. The
    // first tick wraps to frame 2, and that wrap doesn't use up the single pass.
    View().PlayBackward();
    EXPECT_EQ(StateOf(&View(), ID_PLAY_BACKWARD).checked, 1);
    m_clock.AdvanceAndPump(3000);
    EXPECT_EQ(View().shown, (std::vector<int>{0, 2, 1, 0}));
    EXPECT_FALSE(View().IsPlaying());
}

TEST_F(ShellPlaybackView, LoopCountZeroNeverStopsAndDisablesRepeat)
{
    Open(3, 10, 0);
    m_clock.AdvanceAndPump(5000);
    EXPECT_TRUE(View().IsPlaying());
    // 5000 ms at 100 ms a frame is about 50 frames; 40 leaves some slack and is still far more
    // than a single pass.
    EXPECT_GE(View().shown.size(), 40u);
    EXPECT_FALSE(StateOf(&View(), ID_PLAY_REPEAT).enabled);
    EXPECT_EQ(StateOf(&View(), ID_PLAY_REPEAT).checked, 0);
    // With a loop count, repeat plays on past it.
    Frames().SetLoopCount(1);
    View().ToggleRepeat();
    EXPECT_TRUE(StateOf(&View(), ID_PLAY_REPEAT).enabled);
    EXPECT_EQ(StateOf(&View(), ID_PLAY_REPEAT).checked, 1);
    // A pass takes 300 ms, so 2000 ms go well beyond the loop count of 1 that would otherwise end
    // the playback.
    m_clock.AdvanceAndPump(2000);
    EXPECT_TRUE(View().IsPlaying());
}

TEST_F(ShellPlaybackView, EachSpeedArmsItsInterval)
{
    Open(3, 5, 0);
    ASSERT_FALSE(m_timers.intervals.empty());
    EXPECT_EQ(m_timers.intervals.back(), 50u) << "Play arms the first frame's delay";
    struct Case
    {
        void (CPlaybackView::*play)();
        UINT expected;
    };
    for (Case c :
         {Case{&CPlaybackView::PlayForwardFast, 25}, Case{&CPlaybackView::PlayForwardSlow, 100},
          Case{&CPlaybackView::PlayBackwardFast, 25}, Case{&CPlaybackView::PlayBackwardSlow, 100},
          Case{&CPlaybackView::PlayForward, 50}}) {
        // Each start is made from a paused view, and the interval is read straight after the call,
        // so it is the one the play method armed itself.
        View().Pause();
        (View().*c.play)();
        // The clock stands still throughout the loop, so the view is still on frame 0 afterwards;
        // the tick sequence below counts on that.
        EXPECT_EQ(m_timers.intervals.back(), c.expected);
        EXPECT_TRUE(View().IsPlaying());
    }
    // A tick re-arms at the interval of the frame it shows: a delay of 0 is a 0 ms timer, which
    // fires at once.
    Frames().SetFrameDelay(1, 0);
    View().Pause();
    View().PlayForwardFast();
    // Taken after PlayForwardFast, so the 25 ms it armed is left out and only the re-arms made by
    // ticks are compared.
    size_t before = m_timers.intervals.size();
    // The tick at 25 ms shows frame 1 and arms 0 ms; that timer fires within the same advance,
    // shows frame 2 and arms 50 / 2 = 25 ms.
    m_clock.AdvanceAndPump(25);
    EXPECT_EQ(View().GetPosition(), 2);
    EXPECT_EQ(std::vector<UINT>(m_timers.intervals.begin() + before, m_timers.intervals.end()),
              (std::vector<UINT>{0, 25}));
    // A step is one tick after 1 ms, then a pause.
    View().Pause();
    View().StepBackward();
    EXPECT_EQ(m_timers.intervals.back(), 1u);
    // Far longer than the step needs: the position moves from 2 to 1 and no further, so the step
    // didn't turn into playback.
    m_clock.AdvanceAndPump(1000);
    EXPECT_EQ(View().GetPosition(), 1);
    EXPECT_FALSE(View().IsPlaying());
}

TEST_F(ShellPlaybackView, ABusyDocumentDefersTicksWithTheTimerArmed)
{
    Open(3, 10, 0);
    m_host->document->BeginDocumentBusy();
    // Ten intervals pass without a change of frame, yet a timer must remain, or playback would
    // never resume when the document is free again.
    m_clock.AdvanceAndPump(1000);
    EXPECT_EQ(View().GetPosition(), 0);
    uint64_t due = 0;
    EXPECT_TRUE(kinemo::testing::NextTimerDue(&due));
    m_host->document->EndDocumentBusy();
    // One interval moves on by one frame only: the ticks that fell into the busy time aren't made
    // up for.
    m_clock.AdvanceAndPump(100);
    EXPECT_EQ(View().GetPosition(), 1);
}

TEST_F(ShellPlaybackView, LosingEveryFrameClosesTheWindow)
{
    Open(3, 10, 0);
    std::vector<kinemo::testing::LoggedMessage> log;
    kinemo::testing::StartMessageLog(&log);
    Frames().DeleteAllFrames();
    // The handle is kept in a local because the window it names is destroyed during the advance,
    // and both checks below still need it.
    HWND frame = m_host->frame->m_hWnd;
    m_clock.AdvanceAndPump(200);
    kinemo::testing::StopMessageLog();
    bool closed = false;
    // Only a posted WM_CLOSE counts. It is handled after the code that asked for it has returned,
    // so the view isn't destroyed in the middle of its own call.
    for (const auto& message : log)
        closed =
            closed || (message.window == frame && message.message == WM_CLOSE && message.posted);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(::IsWindow(frame));
}

TEST_F(ShellPlaybackView, OneFrameDisablesEveryItemAndStillShowsIt)
{
    Open(1, 10, 2);
    // Relies on the playback command ids being consecutive from ID_PLAY_PAUSE to ID_PLAY_REPEAT.
    for (UINT id = ID_PLAY_PAUSE; id <= ID_PLAY_REPEAT; ++id) {
        auto state = StateOf(&View(), id);
        EXPECT_FALSE(state.enabled) << id;
        EXPECT_EQ(state.checked, 0) << id;
    }
    EXPECT_FALSE(View().CanPlay());
    uint64_t due = 0;
    EXPECT_FALSE(kinemo::testing::NextTimerDue(&due)) << "nothing to play, no timer";
    auto shot = kinemo::testing::SnapshotWindow(View().m_hWnd);
    ASSERT_GT(shot.width, 20);
    EXPECT_EQ(shot.at(15, 5), Picture(15, 5)) << "the picture at the view's corner";
    EXPECT_EQ(View().shown, (std::vector<int>{0}));
}

TEST_F(ShellPlaybackView, TheLabelKeepsItsPixelsAtEveryZoom)
{
    Open(3, 10, 0);
    CSize label = View().GetLabelSize();
    ASSERT_GT(label.cy, 0);
    ASSERT_GT(label.cx, 0);
    SIZE size;
    // A zoom of -3 shows three units in one pixel, so a label of 16 pixels needs 48 units of
    // height below the 30 of the picture.
    View().ComputeViewSize(&size, -3, false);
    EXPECT_EQ(size.cy, 30 + 3 * label.cy);
    // At 3:1 the label's height is divided and rounded up: 16 pixels need (16 + 2) / 3 = 6 units.
    // Rounding down would cut off its last pixels.
    View().ComputeViewSize(&size, 3, false);
    EXPECT_EQ(size.cy, 30 + (label.cy + 2) / 3);
    EXPECT_EQ(size.cx, 40);
    // The document's switch stands over the profile when it re-initialises the view.
    View().SetShowFrameLabel(FALSE);
    View().OnInitialUpdate();
    EXPECT_EQ(View().GetLabelSize(), CSize(0, 0));
    View().ComputeViewSize(&size, 3, false);
    EXPECT_EQ(size.cy, 30);
    View().SetShowFrameLabel(TRUE);
    View().OnInitialUpdate();
    EXPECT_EQ(View().GetLabelSize(), label);
}

TEST_F(ShellPlaybackView, KeypadAndWheelZoomArrowsScroll)
{
    Open(3, 10, 0);
    View().SendMessage(WM_KEYDOWN, VK_ADD);
    EXPECT_EQ(View().GetViewZoom(), 2);
    // 60 is half of WHEEL_DELTA. The view has to keep the remainder, as only the second half
    // completes a notch and changes the zoom.
    View().SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 60));
    EXPECT_EQ(View().GetViewZoom(), 2);
    View().SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 60));
    EXPECT_EQ(View().GetViewZoom(), 3);
    // Three notches down go 3, 2, 1, -2, as no zoom of 0 or -1 lies between. The cast keeps the
    // negative delta's bits within the high word.
    View().SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-360)));
    EXPECT_EQ(View().GetViewZoom(), -2);
    View().SendMessage(WM_KEYDOWN, VK_SUBTRACT);
    EXPECT_EQ(View().GetViewZoom(), -3);
    // At 8:1 the picture is larger than the window: the keys scroll.
    View().SetViewZoom(8);
    m_host->frame->SetWindowPos(nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER);
    PumpUntilIdle();
    View().SendMessage(WM_KEYDOWN, VK_NEXT);
    EXPECT_EQ(View().GetScrollPosition().y, 80) << "a page is 10 units";
    View().SendMessage(WM_KEYDOWN, VK_RIGHT);
    EXPECT_EQ(View().GetScrollPosition().x, 8) << "a line is 1 unit";
    View().SendMessage(WM_KEYDOWN, VK_PRIOR);
    EXPECT_EQ(View().GetScrollPosition().y, 0);
}

// The status display a test watches: who owns the bar and which panes were asked for.
class CWatchedStatus : public IDocumentStatusDisplay
{
  public:
    // Takes the place of the current display until it is destroyed, when the earlier one returns.
    CWatchedStatus() : m_previous(SetDocumentStatusDisplay(this)) {}
    ~CWatchedStatus() override { SetDocumentStatusDisplay(m_previous); }
    CAnimationDoc* GetProgressOwner() const override { return owner; }
    void SetProgressOwner(CAnimationDoc* document) override { owner = document; }
    void BeginDocumentProgress(CAnimationDoc*) override { ++progressShown; }
    void SetProgressText(const char*) override {}
    void SetProgressPosition(int) override {}
    void EndDocumentProgress(CAnimationDoc*) override {}
    void RefreshDocumentPanes(CAnimationDoc* document, CView* view) override
    {
        panes.emplace_back(document, view);
    }
    void DocumentClosing(CAnimationDoc*) override {}

    CAnimationDoc* owner = nullptr;
    int progressShown = 0;
    // One pair for each refresh; two null pointers stand for panes without a document.
    std::vector<std::pair<CAnimationDoc*, CView*>> panes;

  private:
    IDocumentStatusDisplay* m_previous;
};

TEST_F(ShellPlaybackView, ActivationHandsTheStatusBarToItsDocument)
{
    Open(3, 10, 0);
    // Created after Open, so the activation calls that opening may cause aren't recorded.
    CWatchedStatus status;
    CAnimationDoc other;
    status.owner = &other;
    View().OnActivateView(TRUE, &View(), nullptr);
    EXPECT_EQ(status.owner, nullptr) << "taken from the other document; this one shows no progress";
    ASSERT_FALSE(status.panes.empty());
    EXPECT_EQ(status.panes.back(), std::make_pair(m_host->document, static_cast<CView*>(&View())));
    // A document with an operation running shows its progress on activation.
    ProgressRecord record{};
    m_host->document->SetupProgress(&record, 10, "Working", 0, m_host->document, 0);
    status.owner = &other;
    // Cleared after SetupProgress, which may show progress by itself, so the count is that of the
    // activation alone.
    status.progressShown = 0;
    View().OnActivateView(TRUE, &View(), nullptr);
    EXPECT_EQ(status.owner, m_host->document);
    EXPECT_GT(status.progressShown, 0);
    m_host->document->SetProgressText(&record, nullptr);
    // Going to a view without a document lets the bar go.
    View().OnActivateView(FALSE, nullptr, &View());
    EXPECT_EQ(status.owner, nullptr);
    EXPECT_EQ(status.panes.back(),
              std::make_pair(static_cast<CAnimationDoc*>(nullptr), static_cast<CView*>(nullptr)));
}

TEST_F(ShellPlaybackView, WindowWithItsLabel)
{
    Open(3, 10, 0);
    View().SetViewZoom(2);
    PumpUntilIdle();
    // The clock hasn't moved since Open, so the window still shows frame 0 and its label, and the
    // picture compared is the same on each run.
    shell_test::ExpectLooksAsStored(kinemo::testing::SnapshotWindow(m_host->frame->m_hWnd),
                                    "playback_window");
}

} // namespace
