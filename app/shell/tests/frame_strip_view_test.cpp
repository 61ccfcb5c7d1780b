/*
 * Drives the frame strip view through real window messages and checks its selection, zoom, menus,
 * undo, tool events and painted pixels. Each test runs on a fixture that starts the whole
 * application, resets the stored settings, builds a document of numbered frames and opens strip
 * windows on it. The derived view and tool record what the code under test hands them, so the
 * tests can look at calls as well as at state. Presses enter a modal message loop inside the view,
 * so whatever is to end that loop has to be queued, or a clock thread started, before the press is
 * sent. The painting tests take a snapshot of the client area and compare pixels at places the
 * view itself reports for its cells.
 */
#include "shell_test_support.h"
#include "view_test_support.h"

#include <shell/child_frame.h>
#include <shell/document_classes.h>
#include <shell/frame_strip_ids.h>
#include <shell/frame_strip_view.h>
#include <shell/main_frame.h>
#include <shell/shell_ids.h>

#include <test_dibs.h>
#include <testing/virtual_clock.h>

#include <afxdocview.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace shell_test {
namespace {

using kinemo::testing::PumpUntilIdle;

// A strip whose drag-out is recorded: which frames were selected as the drag began, and when.
class CRecordingStripView : public CFrameStripView
{
    // The view is built by the document template from its runtime class, not by a test, so it
    // needs dynamic creation. Tests reach the recorder by casting the view that Open returns.
    DECLARE_DYNCREATE(CRecordingStripView)
  public:
    void DragOutFrames() override
    {
        // The base class's version is not called, so the press handler gets straight back to the
        // test with the record filled.
        ++drags;
        dragTick = ::GetTickCount();
        // The list and the current frame describe the latest drag, whereas the counter adds up
        // over the life of the view.
        dragged.clear();
        for (int i = 0; i < GetSelection().GetCount(); ++i)
            if (GetSelection().IsSelected(i))
                dragged.push_back(i);
        dragCurrent = GetSelection().GetCurrent();
    }
    std::atomic<int> drags{0};
    DWORD dragTick = 0;
    std::vector<int> dragged;
    // Stays -1 until a drag has been recorded.
    int dragCurrent = -1;
};
IMPLEMENT_DYNCREATE(CRecordingStripView, CFrameStripView)

// A drawing tool that keeps every event it was handed, with the frame and placement of its
// context.
class RecordingTool : public CPaintTool
{
  public:
    // The tool goes by the brush's id, so a test must make kToolBrush current before events arrive
    // here.
    RecordingTool() : CPaintTool(kToolBrush, 0) {}
    int ApplyDirect(CToolContext* context, const ToolEvent& event) override
    {
        // The three lists grow together: index i in each belongs to the same event. The frame
        // pointers are borrowed from the document and may be compared while it is open.
        events.push_back(event);
        frames.push_back(context->m_pFrame);
        places.push_back(context->m_rect);
        return VE_SUCCESS;
    }
    std::vector<ToolEvent> events;
    std::vector<CAnimFrame*> frames;
    std::vector<RECT> places;
};

std::set<int> Selected(const CFrameSelection& s)
{
    // A set lets a test state the expected frames as a plain literal and compare it in one step,
    // whatever way the selection came about.
    std::set<int> result;
    for (int i = 0; i < s.GetCount(); ++i)
        if (s.IsSelected(i))
            result.insert(i);
    return result;
}

LPARAM At(POINT p)
{
    // Packs client coordinates as mouse messages carry them, x in the low word and y in the high
    // one: {10, 20} becomes 0x0014000A. Each coordinate keeps 16 bits.
    return MAKELPARAM(p.x, p.y);
}

// The started application with an animation of 100 x 80 frames in a strip of 600 x 300.
class StripWindow : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A failed ASSERT here ends SetUp and skips the test body, but TearDown still runs; that
        // is why it checks for a null application and a null document.
        m_app = std::make_unique<TestApp>();
        PrepareApp(*m_app);
        ASSERT_TRUE(m_app->InitInstance());
        m_frame = m_app->GetMainFrame();
        ASSERT_NE(m_frame, nullptr);
        PumpUntilIdle();
        // The settings as a first run has them, whatever an earlier test of the process wrote.
        for (const char* entry : {"Enabled", "Mode", "Wrap"})
            m_app->WriteProfileInt(kOnionSettingsSection, entry, 0);
        // These values are in place before any strip is opened. A test that wants others writes
        // them before it opens its window, or calls LoadStripSettings on a window already open.
        m_app->WriteProfileInt(kOnionSettingsSection, "Count", 1);
        m_app->WriteProfileInt(kStripSettingsSection, "ShowLabels", 1);
        m_app->WriteProfileInt(kStripSettingsSection, "SelectedRed", 0);
        // This template is not added to the application's list, so the fixture owns it and deletes
        // it itself.
        m_recordingTemplate = new CMultiDocTemplate(
            IDR_STRIP_TEMPLATE, RUNTIME_CLASS(CAnimationDoc), RUNTIME_CLASS(CAnimChildFrame),
            RUNTIME_CLASS(CRecordingStripView));
    }
    void TearDown() override
    {
        // The order matters: the document closes its windows first, the pump lets their last
        // messages through, and then the template that made those windows can go. The application
        // ends last, since all of these depend on it.
        if (m_document)
            m_document->OnCloseDocument();
        PumpUntilIdle();
        delete m_recordingTemplate;
        if (m_app)
            EndApp(*m_app);
        m_app.reset();
    }

    // A document of count frames; its first strip window is the recording one.
    CFrameStripView* Open(int count, int delay = 10)
    {
        // The document comes from the application's own strip template; just its window comes from
        // the recording one. CreateNewDocument merely constructs the object, so OnNewDocument has
        // to be called by hand before frames are added.
        m_document = static_cast<CAnimationDoc*>(m_app->StripTemplate()->CreateNewDocument());
        m_document->OnNewDocument();
        CFrameSet& frames = m_document->FrameSet();
        frames.SetSize(100, 80);
        // Each frame gets a delay of its own, counting up from the given one: Open(4, 20) gives
        // 20, 21, 22 and 23. A test can then tell from a delay which frame it was copied from.
        for (int i = 0; i < count; ++i) {
            CAnimFrame* frame = frames.InsertFrames();
            if (frame)
                frame->SetDelay(delay + i);
        }
        return AddWindow(m_recordingTemplate);
    }
    CFrameStripView* AddWindow(CDocTemplate* templ)
    {
        // Passing the existing document makes this one more window on it, not a new document. The
        // result is null when no frame window could be made or when its active view is not a
        // strip, so callers check it before use.
        CFrameWnd* child = templ->CreateNewFrame(m_document, nullptr);
        if (!child)
            return nullptr;
        templ->InitialUpdateFrame(child, m_document, TRUE);
        // A fixed outer size gives each test the same layout to start from; the pump then lets the
        // sizing and first painting finish before the view is asked for positions.
        child->SetWindowPos(nullptr, 0, 0, 640, 340, SWP_NOZORDER);
        PumpUntilIdle();
        return dynamic_cast<CFrameStripView*>(child->GetActiveView());
    }
    // The client point over the middle of a frame's picture.
    static POINT OnPicture(CFrameStripView* view, int index)
    {
        RECT r;
        // The rectangle is in client coordinates and follows the present scroll position and zoom,
        // so the point has to be taken anew after either changes. Edges at 8 and 108 give x = 58.
        view->GetCellRect(index, &r, STRIP_PART_PICTURE);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    static void ClickAt(CFrameStripView* view, POINT p, UINT keys = 0)
    {
        // The release waits in the queue for the press's loop.
        view->PostMessage(WM_LBUTTONUP, keys, At(p));
        // SendMessage does not return until the press handler, and any loop inside it, has
        // finished, so the release must already be posted. If the press ran no loop, the pump
        // afterwards delivers the release instead.
        view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | keys, At(p));
        PumpUntilIdle();
    }

    std::unique_ptr<TestApp> m_app;
    CMainFrame* m_frame = nullptr;
    CAnimationDoc* m_document = nullptr;
    CDocTemplate* m_recordingTemplate = nullptr;
};

TEST_F(StripWindow, LayoutFollowsTheWindowAndTheSettings)
{
    CFrameStripView* view = Open(8);
    ASSERT_NE(view, nullptr);
    CRect client;
    view->GetClientRect(&client);
    // A cell is the 100 pixel picture with a gap of 8 on either side, 116 in all; columns that do
    // not fit whole are not counted.
    EXPECT_EQ(view->GetColumns(), client.Width() / 116);
    EXPECT_GT(view->GetLabelHeight(), 0);
    EXPECT_EQ(view->GetSelection().GetCount(), 8);
    EXPECT_EQ(Selected(view->GetSelection()), (std::set<int>{0}));
    EXPECT_EQ(view->GetCurrentFrame(), 0);

    // Labels off in the profile: no label line.
    m_app->WriteProfileInt(kStripSettingsSection, "ShowLabels", 0);
    // The value is larger than a colour byte on purpose: 0x1FF must still come out as a red of 255
    // without spilling into green.
    m_app->WriteProfileInt(kStripSettingsSection, "SelectedRed", 0x1FF);
    // The open view does not follow the profile by itself here; this call makes it read the
    // settings again.
    view->LoadStripSettings();
    EXPECT_EQ(view->GetLabelHeight(), 0);
    EXPECT_EQ(view->GetSelectedColour(), RGB(255, 0, 255));
}

TEST_F(StripWindow, TitlesOfTwoWindowsShowTheirNumberAndZoom)
{
    CFrameStripView* first = Open(3);
    CFrameStripView* second = AddWindow(m_app->StripTemplate());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Positive zooms enlarge and negative ones reduce, so 2 stands for 2:1 and -3 for 1:3.
    first->SetViewZoom(2);
    second->SetViewZoom(-3);
    // Numbers the windows of the document 1 and 2, which the titles below show; a document with a
    // single window would have no number.
    m_document->UpdateFrameCounts();
    CString name;
    name.LoadString(IDS_VIEW_NAME_STRIP);
    for (bool modified : {false, true}) {
        m_document->SetModifiedFlag(modified);
        first->GetParentFrame()->OnUpdateFrameTitle(TRUE);
        second->GetParentFrame()->OnUpdateFrameTitle(TRUE);
        CString one, two;
        first->GetParentFrame()->GetWindowText(one);
        second->GetParentFrame()->GetWindowText(two);
        EXPECT_EQ(one, FormatChildFrameTitle(m_document->GetTitle(), 1, name, 2, modified));
        EXPECT_EQ(two, FormatChildFrameTitle(m_document->GetTitle(), 2, name, -3, modified));
        // The comparisons above use the program's own formatter for the expected text. These two
        // searches look for the window number and the ratio literally, so a mistake inside the
        // formatter would be noticed too.
        EXPECT_NE(std::string(static_cast<LPCSTR>(one)).find(":1 "), std::string::npos);
        EXPECT_NE(std::string(static_cast<LPCSTR>(two)).find("1:3"), std::string::npos);
    }
}

TEST_F(StripWindow, ZoomKeepsTheLeftFrameAndFitsTheFrameWindow)
{
    // Thirty frames make a row much wider than the window, even at the reduced zoom, so the strip
    // can still scroll far enough to keep frame 5 at the left edge.
    CFrameStripView* view = Open(30);
    ASSERT_NE(view, nullptr);
    view->ScrollToFrame(5);
    int first, last;
    view->GetVisibleRange(&first, &last);
    ASSERT_EQ(first, 5);
    for (int16_t zoom : {2, -2, 1}) {
        view->SetViewZoom(zoom);
        PumpUntilIdle();
        view->GetVisibleRange(&first, &last);
        EXPECT_EQ(first, 5) << zoom;
        // The zoom applies to the picture's width, and the gap is added afterwards on both sides:
        // at zoom 1 that is 100 + 2 * 8 = 116.
        EXPECT_EQ(view->GetCellSize().cx, ZoomLength(100, zoom) + 2 * view->GetCellGap().cx);
        // The frame window holds the row: its height follows the cell's, with room for the
        // scroll bar of a row wider than the client.
        CRect frame;
        view->GetParentFrame()->GetWindowRect(&frame);
        EXPECT_EQ(frame.Height(), 2 * ::GetSystemMetrics(SM_CYFRAME) + 6 +
                                      ::GetSystemMetrics(SM_CYCAPTION) +
                                      2 * ::GetSystemMetrics(SM_CYHSCROLL) +
                                      view->GetLabelHeight() + view->GetCellSize().cy)
            << zoom;
    }
    // The keypad's + and - zoom the strip too.
    view->SendMessage(WM_KEYDOWN, VK_ADD, 0);
    // The loop above ended at zoom 1, so one step up gives 2. Two steps down then go from 2 to 1
    // and from 1 to -2, because the scale has neither 0 nor -1.
    EXPECT_EQ(view->GetViewZoom(), 2);
    view->SendMessage(WM_KEYDOWN, VK_SUBTRACT, 0);
    view->SendMessage(WM_KEYDOWN, VK_SUBTRACT, 0);
    EXPECT_EQ(view->GetViewZoom(), -2);
}

TEST_F(StripWindow, ClicksThroughTheClickLoop)
{
    CFrameStripView* view = Open(5);
    ASSERT_NE(view, nullptr);
    // The plain click sets both the current frame and the anchor to 2. The Shift click on 4 then
    // selects from the anchor up to it and leaves the anchor alone, and the Ctrl click takes frame
    // 3 out of the range.
    ClickAt(view, OnPicture(view, 2));
    EXPECT_EQ(Selected(view->GetSelection()), (std::set<int>{2}));
    ClickAt(view, OnPicture(view, 4), MK_SHIFT);
    EXPECT_EQ(Selected(view->GetSelection()), (std::set<int>{2, 3, 4}));
    EXPECT_EQ(view->GetCurrentFrame(), 4);
    EXPECT_EQ(view->GetAnchorFrame(), 2);
    ClickAt(view, OnPicture(view, 3), MK_CONTROL);
    EXPECT_EQ(Selected(view->GetSelection()), (std::set<int>{2, 4}));
    // A press on the band around a picture selects at once, without a loop.
    RECT band;
    view->GetCellRect(1, &band, STRIP_PART_TOP);
    // No release is queued for this press. Were a click loop entered here, it would find nothing
    // to end it.
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At({band.left + 3, band.top + 1}));
    EXPECT_EQ(Selected(view->GetSelection()), (std::set<int>{1}));
    // Beside the frames: nothing is selected.
    RECT last;
    // Index 5 is one past the last of five frames; the view still gives the place where the next
    // cell would be.
    view->GetCellRect(5, &last, STRIP_PART_PICTURE);
    ClickAt(view, {last.left + 5, last.top + 5});
    EXPECT_TRUE(Selected(view->GetSelection()).empty());
    EXPECT_EQ(::GetCapture(), nullptr);
    // The cast holds because Open makes its window from the recording template; a window added
    // with the application's template is not of this class.
    auto* recording = static_cast<CRecordingStripView*>(view);
    EXPECT_EQ(recording->drags, 0);
}

TEST_F(StripWindow, MovingOutOfTheDoubleClickBoxDragsTheSelection)
{
    auto* view = static_cast<CRecordingStripView*>(Open(5));
    ASSERT_NE(view, nullptr);
    ClickAt(view, OnPicture(view, 1));
    ClickAt(view, OnPicture(view, 3), MK_SHIFT);
    // Pressed on a selected frame and moved: the whole selection goes.
    POINT p = OnPicture(view, 2);
    // Both moves are queued ahead of the press so that its loop finds them. The first, of one
    // pixel, stays in the double-click box, and the second, of 40, leaves it. No release is
    // posted, since the drag itself ends the loop.
    view->PostMessage(WM_MOUSEMOVE, MK_LBUTTON, At({p.x + 1, p.y}));
    view->PostMessage(WM_MOUSEMOVE, MK_LBUTTON, At({p.x + 40, p.y}));
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(p));
    EXPECT_EQ(view->drags, 1);
    // Frame 2 was already selected, so the press must not narrow the selection to it before the
    // drag starts.
    EXPECT_EQ(view->dragged, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(::GetCapture(), nullptr);
    PumpUntilIdle();
}

TEST_F(StripWindow, PressAndHoldForOneSecondDragsThatFrameAlone)
{
    // Made before the window and the press, so that the hold is timed by this clock and not by
    // real time.
    kinemo::testing::VirtualClock clock;
    auto* view = static_cast<CRecordingStripView*>(Open(5));
    ASSERT_NE(view, nullptr);
    ClickAt(view, OnPicture(view, 0));
    // Taken before the press, so the difference measured later covers the whole wait.
    DWORD pressed = ::GetTickCount();
    // Virtual time moves on in small steps while the press's loop waits.
    std::atomic<bool> done{false};
    // The test's own thread is held inside SendMessage while the press waits, so a second thread
    // has to move the clock. Each step adds 50 ms of virtual time for about 5 ms of real time: the
    // second is reached after 20 steps, and the 400 steps at most add up to 20 seconds.
    std::thread ticker([&] {
        for (int i = 0; i < 400 && !done; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            clock.Advance(50);
        }
    });
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(OnPicture(view, 3)));
    done = true;
    // Joined before the first ASSERT, because a failed one returns from the test, and destroying a
    // thread that is still joinable terminates the process. The thread also uses the clock and the
    // flag by reference.
    ticker.join();
    ASSERT_EQ(view->drags, 1);
    // A lower bound, not an exact value: the clock moves in steps of 50 and may advance again
    // before the drag is recorded.
    EXPECT_GE(view->dragTick - pressed, 1000u);
    // Frame 0 was selected before the press; the hold on unselected frame 3 replaces that
    // selection, so frame 0 does not go along.
    EXPECT_EQ(view->dragged, (std::vector<int>{3}));
    EXPECT_EQ(view->dragCurrent, 3);
    EXPECT_EQ(::GetCapture(), nullptr);
    uint64_t due = 0;
    // The timer that measured the hold must be gone when the loop ends, or it would fire later
    // with no press under way.
    EXPECT_FALSE(kinemo::testing::NextTimerDue(&due));
}

TEST_F(StripWindow, QuitInsideTheClickLoopStillEndsTheProgram)
{
    CFrameStripView* view = Open(3);
    ASSERT_NE(view, nullptr);
    ::PostQuitMessage(7);
    // The quit message is already waiting when the press's loop starts. The loop has to give up on
    // it and post it again, since a quit swallowed here would leave the program's main loop
    // running.
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(OnPicture(view, 1)));
    EXPECT_EQ(::GetCapture(), nullptr);
    uint64_t due = 0;
    EXPECT_FALSE(kinemo::testing::NextTimerDue(&due));
    MSG msg;
    // Checks that the exit code came through unchanged, and takes the message off the queue so
    // that the pump in TearDown does not meet it.
    ASSERT_TRUE(::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(StripWindow, DrawingToolsGetTheMouseWithTheFrameUnderIt)
{
    CFrameStripView* view = Open(4);
    ASSERT_NE(view, nullptr);
    CToolManager manager;
    auto owned = std::make_unique<RecordingTool>();
    // The manager takes over the tool in the next step; this plain pointer is kept for reading the
    // record and is valid as long as the manager holds the tool.
    RecordingTool* tool = owned.get();
    manager.SetTool(std::move(owned));
    manager.SetCurrentTool(kToolBrush);
    m_frame->SetToolManager(&manager);
    m_frame->SetCurrentTool(kToolBrush);
    POINT p = OnPicture(view, 2);
    // Sent without a queued release, unlike ClickAt: with a drawing tool current the strip hands
    // the event on and runs no click loop.
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(p));
    view->SendMessage(WM_LBUTTONUP, 0, At({p.x + 3, p.y}));
    view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, At(p));
    RECT band;
    // With four frames, 0 to 3, cell 4 is the first empty place and cell 5 lies beyond it, which
    // is the case reported as far after the last frame.
    view->GetCellRect(5, &band, STRIP_PART_LEFT);
    view->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, At({band.left + 1, band.top + 1}));
    ASSERT_EQ(tool->events.size(), 4u);
    // The right press has the same kind as the left one; the two are told apart by the event's
    // button field.
    const ToolEvent::Kind kinds[] = {ToolEvent::kButtonDown, ToolEvent::kButtonUp,
                                     ToolEvent::kDoubleClick, ToolEvent::kButtonDown};
    RECT picture;
    view->GetCellRect(2, &picture, STRIP_PART_PICTURE);
    for (int i = 0; i < 3; ++i) {
        const ToolEvent& e = tool->events[i];
        EXPECT_EQ(e.kind, kinds[i]) << i;
        EXPECT_EQ(e.hitCode, STRIP_HIT_FRAME) << i;
        EXPECT_EQ(e.frameIndex, 2) << i;
        EXPECT_EQ(e.part, STRIP_PART_PICTURE) << i;
        EXPECT_EQ(e.frame, m_document->FrameSet().GetFrame(2)) << i;
        EXPECT_EQ(e.pictureRect.left, picture.left) << i;
        EXPECT_EQ(e.pictureRect.bottom, picture.bottom) << i;
        EXPECT_EQ(e.sourceView, static_cast<void*>(view)) << i;
        EXPECT_EQ(e.targetView, static_cast<void*>(view)) << i;
        // The tool paints on that frame, placed at its picture.
        EXPECT_EQ(tool->frames[i], m_document->FrameSet().GetFrame(2)) << i;
        EXPECT_EQ(tool->places[i].left, picture.left) << i;
        EXPECT_EQ(tool->places[i].top, picture.top) << i;
    }
    EXPECT_EQ(tool->events[0].flags, static_cast<UINT>(MK_LBUTTON));
    EXPECT_EQ(tool->events[1].point.x, p.x + 3);
    EXPECT_EQ(tool->events[1].logicalPoint.x, p.x + 3);
    // Past the frames, with the right button: no frame and no picture.
    EXPECT_EQ(tool->events[3].kind, kinds[3]);
    EXPECT_EQ(tool->events[3].button, 1);
    EXPECT_EQ(tool->events[3].hitCode, STRIP_HIT_FAR_AFTER);
    EXPECT_EQ(tool->events[3].part, STRIP_PART_LEFT);
    EXPECT_EQ(tool->events[3].frame, nullptr);
    // The selection is the tools' business now; the strip selected nothing, held nothing.
    EXPECT_EQ(Selected(view->GetSelection()), (std::set<int>{0}));
    EXPECT_EQ(::GetCapture(), nullptr);

    // Back to the frame-selection tool: the tool hears nothing more.
    m_frame->SetCurrentTool(kToolFrameSelection);
    ClickAt(view, OnPicture(view, 1));
    EXPECT_EQ(tool->events.size(), 4u);
    EXPECT_EQ(Selected(view->GetSelection()), (std::set<int>{1}));
    // The manager is local to this test and the main frame outlives it, so the pointer is taken
    // back before the manager is destroyed.
    m_frame->SetToolManager(nullptr);
}

TEST_F(StripWindow, KeysMoveTheCurrentFrame)
{
    CFrameStripView* view = Open(6);
    ASSERT_NE(view, nullptr);
    ClickAt(view, OnPicture(view, 2));
    view->SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(view->GetCurrentFrame(), 3);
    EXPECT_EQ(Selected(view->GetSelection()), (std::set<int>{3}));
    // A key message does not carry the state of Shift, so it is set separately and cleared right
    // after the one key it is meant for; left set, it would turn the End below into an extending
    // move.
    kinemo::testing::SetKeyStateForTesting(VK_SHIFT, true);
    view->SendMessage(WM_KEYDOWN, VK_HOME, 0);
    kinemo::testing::SetKeyStateForTesting(VK_SHIFT, false);
    // The move to frame 3 also put the anchor there, so Shift with Home selects from 3 back to 0.
    EXPECT_EQ(Selected(view->GetSelection()), (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(view->GetCurrentFrame(), 0);
    view->SendMessage(WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(view->GetCurrentFrame(), 5);
    // Nothing after the last frame.
    view->SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(view->GetCurrentFrame(), 5);
    EXPECT_EQ(Selected(view->GetSelection()), (std::set<int>{5}));
    // A busy document ignores the keys.
    m_document->BeginDocumentBusy();
    view->SendMessage(WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(view->GetCurrentFrame(), 5);
    m_document->EndDocumentBusy();
}

TEST_F(StripWindow, InsertAddsAFrameAfterTheCurrentOneAsOneUndoStep)
{
    CFrameStripView* view = Open(4, 20);
    ASSERT_NE(view, nullptr);
    // A second window on the document with frame 3 selected there.
    CFrameStripView* other = AddWindow(m_app->StripTemplate());
    ASSERT_NE(other, nullptr);
    // Index -1 addresses all frames and 0 clears their flags, which removes the selection of frame
    // 0 that a new window starts with.
    other->GetSelection().SelectIndexOrAll(-1, 0);
    other->GetSelection().Select(3, 1);
    ClickAt(view, OnPicture(view, 1));
    CFrameSet& frames = m_document->FrameSet();
    // The frame pointers serve as identities: after the insertion, the object that was at 2 must
    // be found at 3.
    CAnimFrame* before[4];
    for (int i = 0; i < 4; ++i)
        before[i] = frames.GetFrame(i);
    // Counted beforehand, so the test checks for exactly one more step whatever the history
    // already holds.
    int undoSteps = m_document->UndoHistory().GetUndoCount();
    view->SendMessage(WM_KEYDOWN, VK_INSERT, 0);
    ASSERT_EQ(frames.GetFrameCount(), 5);
    // The new frame stands at 2, with the delay of frame 1 (21).
    EXPECT_EQ(frames.GetFrame(1), before[1]);
    EXPECT_EQ(frames.GetFrame(3), before[2]);
    EXPECT_EQ(frames.GetFrameDelay(2), 21);
    EXPECT_EQ(Selected(view->GetSelection()), (std::set<int>{2}));
    EXPECT_EQ(view->GetCurrentFrame(), 2);
    EXPECT_EQ(view->GetAnchorFrame(), 2);
    EXPECT_EQ(m_document->UndoHistory().GetUndoCount(), undoSteps + 1);
    CString text;
    ASSERT_TRUE(m_document->UndoHistory().GetMenuText(ID_EDIT_UNDO, text));
    CString name;
    name.LoadString(IDS_INSERT_FRAME_UNDO);
    EXPECT_NE(std::string(static_cast<LPCSTR>(text)).find(static_cast<LPCSTR>(name)),
              std::string::npos);
    // The other window keeps a flag per frame, its selected frame moved with it.
    EXPECT_EQ(other->GetSelection().GetCount(), 5);
    // The insertion at 2 lies before this window's selected frame, so its index goes from 3 to 4.
    // The flag follows the frame, not the position.
    EXPECT_EQ(Selected(other->GetSelection()), (std::set<int>{4}));
    // Undo takes the frame away again.
    EXPECT_TRUE(m_document->UndoStep(&view->GetSelection()));
    EXPECT_EQ(frames.GetFrameCount(), 4);
}

TEST_F(StripWindow, EscapeCancelsARunningOperationAtItsNextProgressCall)
{
    CFrameStripView* view = Open(3);
    ASSERT_NE(view, nullptr);
    // Escape with nothing running leaves the next operation alone.
    view->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    ProgressRecord record;
    // The record is tied to the document, which is where the Escape key leaves its request and
    // where UpdateProgress looks for it.
    CAnimationDoc::SetupProgress(&record, 10, nullptr, 0, m_document, 0);
    m_document->BeginDocumentBusy();
    record.SetStep(1);
    // 0 lets the operation go on and 1 tells it to stop. That it is 0 here shows that the earlier
    // Escape left no request behind.
    EXPECT_EQ(m_document->UpdateProgress(&record, FALSE), 0);
    // Other keys wait while the document is busy; Escape does not.
    view->SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(view->GetCurrentFrame(), 0);
    // The key does not interrupt anything itself; the operation learns of it when it next reports
    // progress, so one that seldom reports is slow to stop.
    view->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    record.SetStep(2);
    EXPECT_EQ(m_document->UpdateProgress(&record, FALSE), 1);
    m_document->EndDocumentBusy();
}

// The menu a right click shows: the id of its first item and the state of some items.
struct ShownMenu
{
    // Counts the menus shown, so a test can tell no menu at all from one shown twice.
    int shown = 0;
    UINT firstItem = 0;
    // Pairs of item id and menu state, in the order the ids were asked for.
    std::vector<std::pair<UINT, UINT>> states;
    CString propertiesText;
};

kinemo::testing::MenuScript RecordMenu(ShownMenu* shown, std::vector<UINT> ids)
{
    // The ids are copied into the script, but the record is reached by pointer, so it must outlive
    // the script; the tests declare it first for that reason. Everything is copied out while the
    // menu is open, and EndMenu then closes it so that the call that showed it can return.
    return [shown, ids](HWND, HMENU menu) {
        ++shown->shown;
        HMENU popup = menu;
        shown->firstItem = ::GetMenuItemID(popup, 0);
        for (UINT id : ids)
            shown->states.push_back({id, ::GetMenuState(popup, id, MF_BYCOMMAND)});
        // Zeroed first, so a menu without a properties item leaves an empty text.
        char text[100] = {};
        ::GetMenuStringA(popup, ID_FRAME_PROPERTIES, text, sizeof text, MF_BYCOMMAND);
        shown->propertiesText = text;
        ::EndMenu();
    };
}

bool Enabled(const ShownMenu& shown, UINT id)
{
    // False covers three cases: the id was not asked for, the menu has no such item, for which
    // GetMenuState gives 0xFFFFFFFF, or the item is greyed or disabled.
    for (auto& [item, state] : shown.states)
        if (item == id)
            return state != 0xFFFFFFFF && !(state & (MF_GRAYED | MF_DISABLED));
    return false;
}

TEST_F(StripWindow, RightClickBelowTheLastFrameShowsTheNoFrameMenu)
{
    CFrameStripView* view = Open(3);
    ASSERT_NE(view, nullptr);
    ShownMenu shown;
    kinemo::testing::ScopedMenuScript script(
        RecordMenu(&shown, {ID_FRAME_SELECT_ALL, ID_FRAME_PLAY}));
    RECT slot;
    // With three frames, index 3 is the empty place right after the last one.
    view->GetCellRect(3, &slot, STRIP_PART_PICTURE);
    CPoint screen(slot.left + 5, slot.top + 5);
    // WM_CONTEXTMENU carries screen coordinates, unlike the mouse messages elsewhere in these
    // tests.
    view->ClientToScreen(&screen);
    view->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view->m_hWnd),
                      MAKELPARAM(screen.x, screen.y));
    PumpUntilIdle();
    EXPECT_EQ(shown.shown, 1);
    EXPECT_EQ(shown.firstItem, static_cast<UINT>(ID_FRAME_SELECT_ALL));
    EXPECT_TRUE(Enabled(shown, ID_FRAME_SELECT_ALL));

    // On a selected frame: the frames' menu.
    ShownMenu onFrame;
    // The first script is still in force here; the menu is expected to reach this newer one, which
    // the count of 1 below confirms.
    kinemo::testing::ScopedMenuScript second(RecordMenu(&onFrame, {ID_FRAME_PASTE_INTO}));
    POINT p = OnPicture(view, 0);
    screen = CPoint(p);
    view->ClientToScreen(&screen);
    view->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view->m_hWnd),
                      MAKELPARAM(screen.x, screen.y));
    PumpUntilIdle();
    EXPECT_EQ(onFrame.shown, 1);
    EXPECT_EQ(onFrame.firstItem, static_cast<UINT>(ID_FRAME_PROPERTIES));
}

TEST_F(StripWindow, ChildFrameMenuWithAndWithoutABitmapOnTheClipboard)
{
    CFrameStripView* view = Open(4);
    ASSERT_NE(view, nullptr);
    auto* child = static_cast<CAnimChildFrame*>(view->GetParentFrame());
    CString one;
    one.LoadString(IDS_FRAME_PROPERTIES_ONE);
    for (bool dib : {false, true}) {
        // Emptied in both rounds, so what an earlier program or test left on the clipboard cannot
        // enable the paste items.
        ASSERT_TRUE(::OpenClipboard(m_frame->m_hWnd));
        ::EmptyClipboard();
        if (dib) {
            // The 4 bytes after the header are one row of one pixel: 24 bits make 3 bytes, and DIB
            // rows are padded to a multiple of 4. The block must be movable for the clipboard, and
            // the system owns it once SetClipboardData succeeds, so it is not freed here.
            HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + 4);
            auto* header = static_cast<BITMAPINFOHEADER*>(::GlobalLock(block));
            *header = {};
            header->biSize = sizeof(BITMAPINFOHEADER);
            header->biWidth = 1;
            header->biHeight = 1;
            header->biPlanes = 1;
            header->biBitCount = 24;
            ::GlobalUnlock(block);
            ::SetClipboardData(CF_DIB, block);
        }
        ::CloseClipboard();
        ShownMenu shown;
        kinemo::testing::ScopedMenuScript script(RecordMenu(
            &shown, {ID_FRAME_PASTE_INTO, ID_FRAME_PASTE_AFTER, ID_EDIT_UNDO, ID_EDIT_COPY}));
        child->ShowViewContextMenu(CPoint(10, 10));
        PumpUntilIdle();
        ASSERT_EQ(shown.shown, 1) << dib;
        EXPECT_EQ(shown.firstItem, static_cast<UINT>(ID_FRAME_PROPERTIES));
        // One frame is selected in a new window, so the item has its wording for a single frame.
        EXPECT_EQ(shown.propertiesText, one);
        EXPECT_EQ(Enabled(shown, ID_FRAME_PASTE_INTO), dib);
        EXPECT_EQ(Enabled(shown, ID_FRAME_PASTE_AFTER), dib);
        EXPECT_TRUE(Enabled(shown, ID_EDIT_COPY));
        // The frames were put straight into the frame set, which leaves no undo step, so there is
        // nothing to undo yet.
        EXPECT_FALSE(Enabled(shown, ID_EDIT_UNDO));
    }
}

// ---- Painting -------------------------------------------------------------------------------

uint32_t Rgb(COLORREF c)
{
    // A COLORREF keeps red in its low byte, while snapshot pixels are written 0xRRGGBB; colours
    // taken from the view or the system pass through here before they are compared.
    return view_test::Rgb(c);
}

// The view's client area as drawn.
kinemo::testing::Snapshot ClientShot(CWnd* view)
{
    // The snapshot covers the whole window, borders included, while cell rectangles are in client
    // coordinates. The client corner's distance from the window corner is added to each position:
    // a window at 100 with its client at 102 gives dx = 2. Pixels are stored row by row from the
    // top.
    auto shot = kinemo::testing::SnapshotWindow(view->m_hWnd);
    CRect window, client;
    view->GetWindowRect(&window);
    view->GetClientRect(&client);
    CPoint corner(0, 0);
    view->ClientToScreen(&corner);
    int dx = corner.x - window.left, dy = corner.y - window.top;
    kinemo::testing::Snapshot out;
    out.width = client.Width();
    out.height = client.Height();
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.pixels.push_back(shot.at(x + dx, y + dy));
    return out;
}

// Uses the application's own template for its windows, so the views here are plain strips without
// the drag recorder. The small frames make cells of 20 + 2 * 8 = 36 pixels, so several fit in a
// narrow window.
class StripPaint : public StripWindow
{
  protected:
    // count frames of 20 x 16, frame i filled with colours[i % 3].
    CFrameStripView* OpenColoured(int count)
    {
        m_document = static_cast<CAnimationDoc*>(m_app->StripTemplate()->CreateNewDocument());
        m_document->OnNewDocument();
        CFrameSet& frames = m_document->FrameSet();
        view_test::ShapeSet(frames, 20, 16, RGB(255, 255, 255), false);
        for (int i = 0; i < count; ++i) {
            uint32_t colour = kColours[i % 3];
            view_test::AddFrame(
                frames, [colour](int64_t, int64_t) { return colour; }, nullptr, 10 + i);
        }
        return AddWindow(m_app->StripTemplate());
    }
    // Neighbouring frames differ in colour, so a picture drawn in the wrong cell shows; frame 3
    // starts again with red.
    static constexpr uint32_t kColours[3] = {0xFF0000, 0x00FF00, 0x0000FF};
};

TEST_F(StripPaint, CellColoursForCurrentAndSelectedFrames)
{
    CFrameStripView* view = OpenColoured(4);
    ASSERT_NE(view, nullptr);
    CFrameSelection& s = view->GetSelection();
    // 0 current unselected, 1 selected, 2 selected and current... two cases in one row: the
    // current frame moves between the paints.
    struct Case
    {
        int current;
        std::set<int> selected;
    } cases[] = {{0, {1}}, {2, {1, 2}}};
    for (const Case& c : cases) {
        // The selection object is changed directly, not by a click, so the test asks for the
        // repaint itself further down.
        s.SelectIndexOrAll(-1, 0);
        for (int i : c.selected)
            s.Select(i, 1);
        s.SetCurrent(c.current);
        view->Invalidate(FALSE);
        PumpUntilIdle();
        auto shot = ClientShot(view);
        for (int i = 0; i < 4; ++i) {
            RECT cell, picture;
            view->GetCellRect(i, &cell, STRIP_PART_CELL);
            view->GetCellRect(i, &picture, STRIP_PART_PICTURE);
            bool selected = c.selected.count(i) != 0;
            uint32_t ground = Rgb(selected ? view->GetSelectedColour() : view->GetCellColour());
            int midX = (cell.left + cell.right) / 2;
            // The left band is the cell's colour; the picture the frame's.
            EXPECT_EQ(shot.at(cell.left + 1, (cell.top + cell.bottom) / 2), ground) << i;
            EXPECT_EQ(shot.at(midX, (picture.top + picture.bottom) / 2), kColours[i % 3]) << i;
            // The upper half of the top band and the lower half of the bottom band mark the
            // current frame; the halves next to the picture keep the cell's colour.
            uint32_t mark = i == c.current ? Rgb(view->GetCurrentColour()) : ground;
            EXPECT_EQ(shot.at(midX, cell.top + 1), mark) << i << " current " << c.current;
            EXPECT_EQ(shot.at(midX, cell.bottom - 2), mark) << i << " current " << c.current;
            EXPECT_EQ(shot.at(midX, picture.top - 2), ground) << i;
            EXPECT_EQ(shot.at(midX, picture.bottom + 1), ground) << i;
        }
    }
}

TEST_F(StripPaint, AClickRepaintsTheCellsWhoseSelectionChanged)
{
    CFrameStripView* view = OpenColoured(4);
    ASSERT_NE(view, nullptr);
    // The first painting is finished before the click. There is no Invalidate afterwards, so the
    // changed pixels must come from the repaint the click itself asks for: frame 0 loses its
    // selection and frame 2 gains it.
    PumpUntilIdle();
    ClickAt(view, OnPicture(view, 2));
    PumpUntilIdle();
    auto shot = ClientShot(view);
    for (int i = 0; i < 4; ++i) {
        RECT cell;
        view->GetCellRect(i, &cell, STRIP_PART_CELL);
        uint32_t ground = Rgb(i == 2 ? view->GetSelectedColour() : view->GetCellColour());
        // Every band of the cell, the bottom one and the right one too.
        EXPECT_EQ(shot.at(cell.left + 1, (cell.top + cell.bottom) / 2), ground) << i;
        EXPECT_EQ(shot.at(cell.right - 2, (cell.top + cell.bottom) / 2), ground) << i;
        EXPECT_EQ(shot.at(cell.left + 2, cell.bottom - 5), ground) << i;
    }
}

TEST_F(StripPaint, EmptySlotsAreHatchedWithAPatternThatTravelsWithThem)
{
    CFrameStripView* view = OpenColoured(12);
    ASSERT_NE(view, nullptr);
    // A client width of 35 more than whole cells: the slot after the last frame shows whole.
    view->GetParentFrame()->SetWindowPos(nullptr, 0, 0, 240, 200, SWP_NOZORDER | SWP_NOMOVE);
    PumpUntilIdle();
    CRect client;
    view->GetClientRect(&client);
    // Computed from the measured client, since the width of the borders depends on the system. A
    // client of 232 leaves 16 over whole cells, so 19 are added, and 251 leaves 35.
    int widen = (35 - client.Width() % 36 + 36) % 36;
    view->GetParentFrame()->SetWindowPos(nullptr, 0, 0, 240 + widen, 200,
                                         SWP_NOZORDER | SWP_NOMOVE);
    PumpUntilIdle();
    view->GetClientRect(&client);
    ASSERT_EQ(client.Width() % 36, 35);
    ASSERT_GT(view->GetScrollLayout().hMax, 8);
    // The pattern of the slot after the last frame, relative to its picture's corner.
    auto pattern = [&](int position, std::vector<uint32_t>* out) {
        view->ScrollToPosition(CPoint(position, 0));
        view->Invalidate(FALSE);
        PumpUntilIdle();
        auto shot = ClientShot(view);
        RECT slot, label;
        view->GetCellRect(12, &slot, STRIP_PART_PICTURE);
        view->GetCellRect(12, &label, STRIP_PART_CELL);
        out->clear();
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                int px = slot.left + x, py = slot.top + y;
                out->push_back(px < client.right ? shot.at(px, py) : 0xFFFFFFFF);
            }
        // No label under an empty slot: the label line is the face colour alone.
        bool plain = true;
        for (int x = label.left; x < std::min<LONG>(label.right, client.right); ++x)
            for (int y = label.bottom; y < label.bottom + view->GetLabelHeight(); ++y)
                plain = plain && shot.at(x, y) == Rgb(::GetSysColor(COLOR_3DFACE));
        EXPECT_TRUE(plain) << position;
    };
    int hMax = view->GetScrollLayout().hMax;
    std::vector<uint32_t> first, second;
    pattern(hMax, &first);
    // Three pixels less scroll moves the slot three to the right. A hatch aligned to the window
    // would then look different inside the slot; one aligned to the slot gives the same patch.
    pattern(hMax - 3, &second);
    EXPECT_EQ(first, second);
    // Two equal patches could also both be blank, so both colours of the hatch must occur.
    std::set<uint32_t> colours(first.begin(), first.end());
    EXPECT_TRUE(colours.count(0xC0C0C0)) << "the hatch";
    EXPECT_TRUE(colours.count(0xFFFFFF)) << "its white ground";
}

TEST_F(StripPaint, LabelsUnderTheFrames)
{
    CFrameStripView* view = OpenColoured(3);
    ASSERT_NE(view, nullptr);
    ASSERT_GT(view->GetLabelHeight(), 0);
    PumpUntilIdle();
    auto shot = ClientShot(view);
    uint32_t face = Rgb(::GetSysColor(COLOR_3DFACE));
    for (int i = 0; i < 3; ++i) {
        RECT cell;
        view->GetCellRect(i, &cell, STRIP_PART_CELL);
        int ink = 0;
        // Each pixel that is not the face colour counts as one. The low threshold proves that
        // something was written without depending on the font.
        for (int y = cell.bottom; y < cell.bottom + view->GetLabelHeight(); ++y)
            for (int x = cell.left; x < cell.right; ++x)
                ink += shot.at(x, y) != face;
        EXPECT_GT(ink, 3) << "frame " << i << " has its label";
    }
}

// Every layer of every frame, with its opacity.
std::vector<std::pair<const void*, int>> LayersOf(CFrameSet& frames)
{
    // Records identity and order, not pixels: frame with layer count, layer with opacity, canvas
    // with its index. Comparing two such lists reveals a layer added, removed, replaced or moved,
    // and an opacity that was changed for drawing and not put back.
    std::vector<std::pair<const void*, int>> result;
    for (int i = 0; i < frames.GetFrameCount(); ++i) {
        CAnimFrame* frame = frames.GetFrame(i);
        result.push_back({frame, frame->GetLayerCount()});
        for (int l = 0; l < frame->GetLayerCount(); ++l) {
            CLayer* layer = frame->GetLayers().GetEntry(l);
            result.push_back({layer, layer->GetOpacity()});
            result.push_back({layer->GetCanvas(), l});
        }
    }
    return result;
}

TEST_F(StripPaint, OnionSkinShowsTheNeighboursAndLeavesTheirLayersAlone)
{
    // Written before the window is opened, because the view takes up the onion settings as it is
    // created.
    m_app->WriteProfileInt(kOnionSettingsSection, "Enabled", 1);
    m_app->WriteProfileInt(kOnionSettingsSection, "Mode", ONION_PREVIOUS);
    m_app->WriteProfileInt(kOnionSettingsSection, "Count", 1);
    CFrameStripView* view = OpenColoured(3);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->GetOnionSettings().enabled);
    EXPECT_NE(view->BuildOnionCanvas(m_document->FrameSet(), 1), nullptr);
    // The nearest neighbour is drawn at 30 %: 0.3 * 255 = 76.5, rounded to 77.
    EXPECT_EQ(view->GetOnionSettings().levels[0], 77);
    CFrameSet& frames = m_document->FrameSet();
    // A second layer on frame 1, white over its green: frame 2's ghost is that layer.
    {
        test_dibs::DibSpec image;
        image.width = 20;
        image.height = 16;
        image.bits = 24;
        image.pixel = [](int64_t, int64_t) { return 0xFFFFFFu; };
        auto* layer = new CLayer;
        layer->SetImage(test_dibs::MakeDib(image));
        RECT all = {0, 0, 20, 16};
        layer->SetPosition(all);
        layer->SetBounds(all);
        ASSERT_TRUE(frames.GetFrame(1)->AddLayer(layer));
    }
    // Taken after the extra layer went in, so what is compared is the effect of painting alone.
    auto before = LayersOf(frames);
    view->Invalidate(FALSE);
    PumpUntilIdle();
    auto shot = ClientShot(view);
    EXPECT_EQ(LayersOf(frames), before);
    auto middle = [&](int i) {
        RECT r;
        view->GetCellRect(i, &r, STRIP_PART_PICTURE);
        return shot.at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    // Frame 0 has no previous frame without wrap.
    EXPECT_EQ(middle(0), 0xFF0000u);
    // Frame 1: its own layers (white on top), frame 0's single layer (red) at 30 % over them.
    uint32_t p = middle(1);
    // Red over white leaves red at 255 and lowers green and blue to 255 - 77 = 178. The margin of
    // 2 allows for rounding in the blend.
    EXPECT_EQ((p >> 16) & 0xFF, 255u);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 178, 2);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 178, 2);
    // Frame 2: frame 1's layer 1 (white), not its green layer 0, at 30 % over blue.
    p = middle(2);
    // White at 77 over blue raises red and green to 77 and keeps blue at 255. The green layer
    // would have left red at 0 and lowered blue to 178, so these channels tell which layer was
    // used.
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 77, 2);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 77, 2);
    EXPECT_EQ(p & 0xFF, 255u);
}

TEST_F(StripPaint, AFailingRendererLeavesEveryFrameAsItWas)
{
    m_app->WriteProfileInt(kOnionSettingsSection, "Enabled", 1);
    // With both directions and wrap on, the first and last frames have neighbours on both sides
    // too, so each of the four frames goes through the onion skin path.
    m_app->WriteProfileInt(kOnionSettingsSection, "Mode", ONION_BOTH);
    m_app->WriteProfileInt(kOnionSettingsSection, "Wrap", 1);
    CFrameStripView* view = OpenColoured(4);
    ASSERT_NE(view, nullptr);
    CFrameSet& frames = m_document->FrameSet();
    auto before = LayersOf(frames);
    // A depth the renderer refuses: every picture fails to compose, onion skin and all.
    frames.SetBitDepth(16);
    view->Invalidate(FALSE);
    PumpUntilIdle();
    // The depth is put back before the checks, so the document is in its ordinary state again when
    // it is closed.
    frames.SetBitDepth(24);
    EXPECT_EQ(LayersOf(frames), before);
    // The list above does not hold the owner, so it is checked separately: each frame must still
    // belong to its set after the failed painting.
    for (int i = 0; i < frames.GetFrameCount(); ++i)
        EXPECT_EQ(frames.GetFrame(i)->GetOwner(), &frames) << i;
}

TEST_F(StripPaint, StripLooksAsStored)
{
    m_app->WriteProfileInt(kOnionSettingsSection, "Enabled", 1);
    m_app->WriteProfileInt(kOnionSettingsSection, "Mode", ONION_BOTH);
    CFrameStripView* view = OpenColoured(5);
    ASSERT_NE(view, nullptr);
    // The stored picture fits one client size, so the window is given fixed measures before
    // anything is drawn for the comparison.
    view->GetParentFrame()->SetWindowPos(nullptr, 0, 0, 260, 140, SWP_NOZORDER | SWP_NOMOVE);
    PumpUntilIdle();
    ClickAt(view, OnPicture(view, 1));
    ClickAt(view, OnPicture(view, 3), MK_SHIFT);
    // Ctrl is held for this one key and released at once, since the state is shared with whatever
    // runs later in the process.
    kinemo::testing::SetKeyStateForTesting(VK_CONTROL, true);
    view->SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
    kinemo::testing::SetKeyStateForTesting(VK_CONTROL, false);
    view->Invalidate(FALSE);
    PumpUntilIdle();
    // One picture covers selection, current mark, onion skin and labels together. It also rests on
    // the settings SetUp writes, such as a count of 1 and no wrap, so changing those defaults
    // changes the expected picture.
    ExpectLooksAsStored(ClientShot(view), "frame_strip");
}

} // namespace
} // namespace shell_test
