// The status bar in a frame of its own: its three layouts and the texts that move between them,
// the progress panes and control, and the information panes of a document and its views.
#include "document_test_support.h"

#include <shell/document_classes.h>
#include <shell/document_ids.h>
#include <shell/status_bar.h>

#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

namespace shell_test {
namespace {

// Holds the bar as a member, so the bar object lives exactly as long as its frame.
class CStatusTestFrame : public CFrameWnd
{
  public:
    CMainStatusBar m_bar;
};

// Gives each test a real frame with a laid-out status bar. The helpers find panes by command ID,
// because the index of a pane depends on the layout in use.
class ShellStatusBar : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        EnsureMemoryLibrary();
        m_frame = new CStatusTestFrame;
        ASSERT_TRUE(m_frame->Create(nullptr, "Status", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                    CRect(0, 0, 500, 200)));
        m_app.m_pMainWnd = m_frame;
        ASSERT_TRUE(m_frame->m_bar.CreateFor(m_frame));
        m_frame->RecalcLayout();
        kinemo::testing::PumpUntilIdle();
    }
    void TearDown() override
    {
        // Cleared before the frame goes: the framework posts a quit message when the application's
        // main window is destroyed, and that would end the message loop of a later test.
        m_app.m_pMainWnd = nullptr;
        // The frame deletes itself here, so m_frame must not be used afterwards.
        m_frame->DestroyWindow();
        kinemo::testing::PumpUntilIdle();
    }
    CMainStatusBar& Bar() { return m_frame->m_bar; }
    CString PaneText(UINT id) { return Bar().GetPaneText(Bar().CommandToIndex(id)); }
    int PaneWidth(UINT id)
    {
        UINT paneId = 0;
        UINT style = 0;
        int width = -1;
        Bar().GetPaneInfo(Bar().CommandToIndex(id), paneId, style, width);
        return width;
    }
    static CString Text(UINT id)
    {
        CString text;
        text.LoadString(id);
        return text;
    }

    CWinApp m_app;
    CStatusTestFrame* m_frame = nullptr;
};

TEST_F(ShellStatusBar, LayoutsFollowProgressPromptsAndTheIdleText)
{
    EXPECT_EQ(Bar().GetState(), CProgressStatusBar::kMessagePane);
    // The message layout has a single pane, which is why the prompt is read at index 0 further
    // down.
    EXPECT_EQ(Bar().GetCount(), 1);
    Bar().BeginProgress("Reading");
    EXPECT_EQ(Bar().GetState(), CProgressStatusBar::kProgressLayout);
    EXPECT_TRUE(Bar().ProgressControl().IsWindowVisible());
    // A menu prompt and the idle text would normally switch the layout; while progress is shown
    // neither may hide it.
    Bar().SetWindowText("Opens a file");
    Bar().SetWindowText(Bar().GetIdleText());
    EXPECT_EQ(Bar().GetState(), CProgressStatusBar::kProgressLayout); // both ignored
    EXPECT_STREQ(PaneText(ID_INDICATOR_OPERATION), "Reading");
    Bar().SetPaneText("Writing");
    EXPECT_STREQ(PaneText(ID_INDICATOR_OPERATION), "Writing");
    Bar().SetProgress(40);
    EXPECT_EQ(Bar().ProgressControl().GetPos(), 40);
    // The message is a second way to the same position and carries it in wParam.
    Bar().SendMessage(CProgressStatusBar::kSetProgressMessage, 70);
    EXPECT_EQ(Bar().ProgressControl().GetPos(), 70);

    // Ending with no document goes to the full layout, not back to the message pane the bar
    // started with.
    Bar().EndProgress(nullptr);
    EXPECT_EQ(Bar().GetState(), CProgressStatusBar::kFullLayout);
    EXPECT_FALSE(Bar().ProgressControl().IsWindowVisible());
    EXPECT_EQ(Bar().GetCount(), 4);
    EXPECT_STREQ(PaneText(ID_INDICATOR_ANIMATION), Text(IDS_NO_ANIMATION) + Text(IDS_PANE_SUFFIX));

    // A prompt swaps the full layout for the single pane, and the idle text brings the full layout
    // back.
    Bar().SetWindowText("Opens a file");
    EXPECT_EQ(Bar().GetState(), CProgressStatusBar::kMessagePane);
    EXPECT_STREQ(Bar().GetPaneText(0), "Opens a file");
    Bar().SetWindowText(Bar().GetIdleText());
    EXPECT_EQ(Bar().GetState(), CProgressStatusBar::kFullLayout);
}

TEST_F(ShellStatusBar, EmptyOperationTextGetsTheMarginAlone)
{
    Bar().BeginProgress("");
    // The pane is as wide as its text plus 10, so an empty text leaves just the 10.
    EXPECT_EQ(PaneWidth(ID_INDICATOR_OPERATION), 10);
    Bar().EndProgress(nullptr);
    Bar().BeginProgress("A longer text");
    EXPECT_GT(PaneWidth(ID_INDICATOR_OPERATION), 10);
}

TEST_F(ShellStatusBar, ProgressControlStaysInsetInTheStretchingPaneAfterAResize)
{
    Bar().BeginProgress("Working");
    // Grows and then shrinks the frame, so a control that only followed growth would fail at 300.
    for (int width : {500, 800, 300}) {
        m_frame->SetWindowPos(nullptr, 0, 0, width, 200, SWP_NOZORDER | SWP_NOMOVE);
        m_frame->RecalcLayout();
        kinemo::testing::PumpUntilIdle();
        CRect pane;
        Bar().GetItemRect(Bar().CommandToIndex(ID_SEPARATOR), &pane);
        CRect control;
        Bar().ProgressControl().GetWindowRect(&control);
        // The control's rectangle comes in screen coordinates and the pane's in those of the bar,
        // so it is converted before comparing. The inset is 2 at the sides and 3 at top and
        // bottom.
        Bar().ScreenToClient(&control);
        EXPECT_EQ(control, CRect(pane.left + 2, pane.top + 3, pane.right - 2, pane.bottom - 3))
            << width;
        EXPECT_EQ(Bar().GetPaneStyle(Bar().CommandToIndex(ID_SEPARATOR)) & SBPS_STRETCH,
                  static_cast<UINT>(SBPS_STRETCH));
    }
}

TEST_F(ShellStatusBar, PanesOfAStripAPlaybackViewAndNoDocument)
{
    TestDoc* doc = new TestDoc;
    // Keeps the framework from deleting the document with its last view; the test deletes it at
    // the end.
    doc->m_bAutoDelete = FALSE;
    MakeFrames(doc->FrameSet(), 3, 6, 5); // delays 10, 20, 30
    FakeStripView strip;
    strip.m_selection.Init(3);
    // Frames 0 and 2 are selected, with delays 10 + 30 = 40, shown as 0.4; all three add up to 60,
    // shown as 0.6.
    strip.m_selection.Select(0, 1);
    strip.m_selection.Select(2, 1);
    // Panes are only written in the full layout, so the bar is brought there first.
    Bar().EndProgress(nullptr);
    Bar().RefreshPanes(doc, &strip, nullptr);
    CString expected;
    expected.Format(Text(IDS_STRIP_DURATION), 0.6, 0.4);
    EXPECT_STREQ(PaneText(ID_INDICATOR_DURATION), expected + Text(IDS_PANE_SUFFIX));
    expected.Format(Text(IDS_ANIMATION_SIZE), 3, 6, 5);
    EXPECT_STREQ(PaneText(ID_INDICATOR_ANIMATION), expected + Text(IDS_PANE_SUFFIX));
    // Without a position the tool pane falls back to the idle text.
    EXPECT_STREQ(PaneText(ID_INDICATOR_TOOL_POSITION), Bar().GetIdleText());
    POINT pair = {12, 7};
    Bar().RefreshPanes(doc, &strip, &pair);
    expected.Format(Text(IDS_POSITION_PAIR), 12, 7);
    EXPECT_STREQ(PaneText(ID_INDICATOR_TOOL_POSITION), expected);

    // A playback view has no frame selection, so its text holds the total duration alone.
    CPlaybackView playback;
    Bar().RefreshPanes(doc, &playback, nullptr);
    expected.Format(Text(IDS_PLAYBACK_DURATION), 0.6);
    EXPECT_STREQ(PaneText(ID_INDICATOR_DURATION), expected + Text(IDS_PANE_SUFFIX));

    // Right and bottom lie before left and top, as after a drag up and to the left. The size is
    // still positive: 30 - 10 = 20 and 40 - 15 = 25.
    RECT rect = {30, 40, 10, 15};
    Bar().UpdateToolStatusPane(&rect);
    expected.Format(Text(IDS_TOOL_RECT), 30, 40, 10, 15, 20, 25);
    EXPECT_STREQ(PaneText(ID_INDICATOR_TOOL_POSITION), expected);
    Bar().UpdateToolStatusPaneB();
    EXPECT_STREQ(PaneText(ID_INDICATOR_TOOL_POSITION), Bar().GetIdleText());

    Bar().RefreshPanes(nullptr, nullptr, nullptr);
    EXPECT_STREQ(PaneText(ID_INDICATOR_ANIMATION), Text(IDS_NO_ANIMATION) + Text(IDS_PANE_SUFFIX));
    EXPECT_STREQ(PaneText(ID_INDICATOR_DURATION), "");
    // Panes are written in the full layout only.
    Bar().BeginProgress("Working");
    Bar().RefreshPanes(doc, &strip, nullptr);
    Bar().EndProgress(nullptr);
    // The refresh made during progress is not caught up later: the pane still has its earlier
    // text.
    EXPECT_STREQ(PaneText(ID_INDICATOR_ANIMATION), Text(IDS_NO_ANIMATION) + Text(IDS_PANE_SUFFIX));
    delete doc;
}

TEST_F(ShellStatusBar, DocumentProgressAndItsCloseEndTheDisplay)
{
    TestDoc* doc = new TestDoc;
    doc->m_bAutoDelete = FALSE;
    MakeFrames(doc->FrameSet(), 2);
    EXPECT_EQ(GetDocumentStatusDisplay(), &Bar());
    ProgressRecord record;
    // Setting up progress for the document switches the bar's layout and makes the document its
    // owner.
    CAnimationDoc::SetupProgress(&record, 4, "Reading", 0, doc, 0);
    EXPECT_EQ(Bar().GetProgressOwner(), doc);
    EXPECT_EQ(Bar().GetState(), CProgressStatusBar::kProgressLayout);
    EXPECT_STREQ(PaneText(ID_INDICATOR_OPERATION), "Reading");
    // Step 3 of the 4 set up above is 75 percent.
    record.SetStep(3);
    EXPECT_EQ(record.Update(), 0);
    EXPECT_EQ(Bar().ProgressControl().GetPos(), 75);
    doc->SetProgressText(&record, "Writing");
    EXPECT_STREQ(PaneText(ID_INDICATOR_OPERATION), "Writing");

    // The closing document owned the bar: the panes show no document.
    Bar().DocumentClosing(doc);
    EXPECT_EQ(Bar().GetProgressOwner(), nullptr);
    EXPECT_EQ(Bar().GetState(), CProgressStatusBar::kFullLayout);
    EXPECT_STREQ(PaneText(ID_INDICATOR_ANIMATION), Text(IDS_NO_ANIMATION) + Text(IDS_PANE_SUFFIX));
    delete doc;
}

TEST_F(ShellStatusBar, IdleTimeShowsTheDocumentThatBecameActive)
{
    Bar().EndProgress(nullptr);
    // Starts from the no-document texts, so that the change seen below can only come from the idle
    // pass.
    Bar().RefreshPanes(nullptr, nullptr, nullptr);
    // The frame's active view shows the animation.
    TestDoc* doc = new TestDoc;
    doc->m_bAutoDelete = FALSE;
    MakeFrames(doc->FrameSet(), 2, 8, 6);
    CCreateContext context;
    context.m_pCurrentDoc = doc;
    // The frame creates the view from this class and ties it to the document of the context.
    context.m_pNewViewClass = RUNTIME_CLASS(CFrameStripView);
    CView* view = static_cast<CView*>(m_frame->CreateView(&context));
    ASSERT_NE(view, nullptr);
    m_frame->SetActiveView(view);
    // Called directly in place of the framework's idle loop. The bar gets no document here and has
    // to find it through the frame's active view.
    Bar().OnUpdateCmdUI(m_frame, FALSE);
    CString expected;
    expected.Format(Text(IDS_ANIMATION_SIZE), 2, 8, 6);
    EXPECT_STREQ(PaneText(ID_INDICATOR_ANIMATION), expected + Text(IDS_PANE_SUFFIX));
    // Closing it brings the no-document texts back, and the next idle pass keeps them.
    m_frame->SetActiveView(nullptr);
    // The view is deactivated first, so the frame keeps no pointer to a destroyed window. It
    // deletes itself here, so only the document is left to delete.
    view->DestroyWindow();
    Bar().DocumentClosing(doc);
    // With no active view left, a further idle pass must not bring the closed document's size
    // back.
    Bar().OnUpdateCmdUI(m_frame, FALSE);
    EXPECT_STREQ(PaneText(ID_INDICATOR_ANIMATION), Text(IDS_NO_ANIMATION) + Text(IDS_PANE_SUFFIX));
    delete doc;
}

} // namespace
} // namespace shell_test
