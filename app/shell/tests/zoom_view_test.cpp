// The zoom view base: the command table and its thresholds, single steps across the skipped
// values, the notification at the limit, the update handler on free, busy and empty documents,
// routing of the command range, the keypad, and conversions and redraws over zoom and scroll.

#include "view_test_support.h"

#include <shell/view_ids.h>
#include <shell/zoom_view.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using view_test::StateOf;
using view_test::ViewHost;

// Keeps the arguments of each zoom notification so the tests can count and compare them, and makes
// HandleZoomKey callable from outside.
class CRecordingZoomView : public CZoomView
{
  public:
    std::vector<std::pair<int, int>> changes; // (old zoom, flag)
    void OnZoomChanged(int16_t oldZoom, int flag) override
    {
        changes.emplace_back(oldZoom, flag);
        SetScale(m_nZoom, m_nZoom, FALSE);
    }
    void OnDraw(CDC*) override {}
    using CZoomView::HandleZoomKey;
};

TEST(ShellZoomCommands, EachCommandLeadsToItsZoom)
{
    struct Case
    {
        int16_t zoom;
        UINT command;
        int16_t expected;
    };
    // A jump that reaches or passes the skipped values 0 and -1 is moved on by two: 5 added to -4
    // gives 1, expected as 3, and 5 taken from 4 gives -1, expected as -3. From -5 the sum is
    // exactly 0 and 1 is expected. Results stop at 32 and -24, so 30 goes to 32. The last two rows
    // leave the zoom as it is.
    const Case cases[] = {
        {1, ID_ZOOM_IN_FIVE, 6},
        {-4, ID_ZOOM_IN_FIVE, 3},
        {-5, ID_ZOOM_IN_FIVE, 1},
        {-2, ID_ZOOM_IN_FIVE, 5},
        {-24, ID_ZOOM_IN_FIVE, -19},
        {30, ID_ZOOM_IN_FIVE, 32},
        {1, ID_ZOOM_IN, 2},
        {-2, ID_ZOOM_IN, 1},
        {32, ID_ZOOM_IN, 32},
        {-3, ID_ZOOM_IN, -2},
        {7, ID_ZOOM_ACTUAL, 1},
        {-9, ID_ZOOM_ACTUAL, 1},
        {1, ID_ZOOM_OUT, -2},
        {2, ID_ZOOM_OUT, 1},
        {-24, ID_ZOOM_OUT, -24},
        {5, ID_ZOOM_OUT_FIVE, -2},
        {4, ID_ZOOM_OUT_FIVE, -3},
        {1, ID_ZOOM_OUT_FIVE, -6},
        {10, ID_ZOOM_OUT_FIVE, 5},
        {-22, ID_ZOOM_OUT_FIVE, -24},
        {-19, ID_ZOOM_OUT_FIVE, -24},
        {6, ID_ZOOM_FIT, 6},
        {6, 20185, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZoomAfterCommand(c.zoom, c.command), c.expected)
            << "zoom " << c.zoom << " command " << c.command;
}

TEST(ShellZoomCommands, ThresholdsOfTheUpdateHandler)
{
    struct Case
    {
        UINT command;
        int16_t lastEnabled;
        int16_t firstDisabled;
    };
    // Zooming in is refused above the threshold, zooming out below it.
    for (Case c : {Case{ID_ZOOM_IN_FIVE, 27, 28}, Case{ID_ZOOM_IN, 31, 32}}) {
        // A jump of five is offered only where it fits whole: 27 leads to 32, while 28 would need
        // 33. In the same way -19 below leads to -24, while -20 would need -25.
        EXPECT_TRUE(IsZoomCommandEnabled(c.lastEnabled, c.command)) << c.command;
        EXPECT_FALSE(IsZoomCommandEnabled(c.firstDisabled, c.command)) << c.command;
        EXPECT_TRUE(IsZoomCommandEnabled(-24, c.command)) << c.command;
    }
    for (Case c : {Case{ID_ZOOM_OUT_FIVE, -19, -20}, Case{ID_ZOOM_OUT, -23, -24}}) {
        EXPECT_TRUE(IsZoomCommandEnabled(c.lastEnabled, c.command)) << c.command;
        EXPECT_FALSE(IsZoomCommandEnabled(c.firstDisabled, c.command)) << c.command;
        EXPECT_TRUE(IsZoomCommandEnabled(32, c.command)) << c.command;
    }
    for (int16_t z : {-24, 1, 32}) {
        EXPECT_TRUE(IsZoomCommandEnabled(z, ID_ZOOM_FIT));
        EXPECT_TRUE(IsZoomCommandEnabled(z, ID_ZOOM_ACTUAL));
    }
}

TEST(ShellZoomCommands, LengthsAtZooms)
{
    // Positive zooms multiply and negative ones divide: 7 at 1:2 is 3.5 and gives 3. Unzooming
    // turns this round, so 20 / 3 gives 6 and 5 at 1:4 covers 20. ScreenLengthInLogicalUnits
    // rounds up instead: 16 / 3 is 5.33 and gives 6.
    EXPECT_EQ(ZoomLength(7, 3), 21);
    EXPECT_EQ(ZoomLength(7, -2), 3);
    EXPECT_EQ(ZoomLength(7, 1), 7);
    EXPECT_EQ(UnzoomLength(20, 3), 6);
    EXPECT_EQ(UnzoomLength(-1, 3), -1) << "floor, so a point left of the picture stays outside";
    EXPECT_EQ(UnzoomLength(5, -4), 20);
    // A screen-sized item keeps its pixels: 16 pixels are 6 units at 3:1, 48 at 1:3.
    EXPECT_EQ(ScreenLengthInLogicalUnits(16, 3), 6);
    EXPECT_EQ(ScreenLengthInLogicalUnits(16, -3), 48);
    EXPECT_EQ(ScreenLengthInLogicalUnits(16, 1), 16);
}

class ShellZoomView : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Each test gets a fresh host with one frame of 8 by 6 pixels, so neither zoom nor records
        // carry over from another test.
        m_host = std::make_unique<ViewHost<CRecordingZoomView>>([](CFrameSet& frames) {
            view_test::ShapeSet(frames, 8, 6, RGB(0, 0, 0), false);
            view_test::AddFrame(frames, [](int64_t, int64_t) { return 0x102030u; });
        });
    }
    CRecordingZoomView& View() { return *m_host->view; }
    std::unique_ptr<ViewHost<CRecordingZoomView>> m_host;
};

TEST_F(ShellZoomView, StepsSkipZeroAndMinusOneAndNotifyAtTheLimit)
{
    View().SetViewZoom(1);
    View().ZoomOut();
    EXPECT_EQ(View().GetViewZoom(), -2);
    View().ZoomIn();
    EXPECT_EQ(View().GetViewZoom(), 1);
    View().SetViewZoom(32);
    // The change to 32 was recorded too; without the clearing, the count below would not show what
    // ZoomIn at the limit adds.
    View().changes.clear();
    View().ZoomIn();
    EXPECT_EQ(View().GetViewZoom(), 32);
    ASSERT_EQ(View().changes.size(), 1u);
    // The zoom stayed the same, yet the view is told, with 32 as the old zoom and 1 as the flag.
    EXPECT_EQ(View().changes[0], std::make_pair(32, 1));
    View().SetViewZoom(-24);
    View().ZoomOut();
    EXPECT_EQ(View().GetViewZoom(), -24);
    // SetViewZoom keeps no limits: that is the callers' business.
    View().SetViewZoom(40, 0);
    EXPECT_EQ(View().GetViewZoom(), 40);
    EXPECT_EQ(View().changes.back(), std::make_pair(-24, 0));
}

TEST_F(ShellZoomView, CommandsRouteThroughTheRangeAndTheKeypad)
{
    View().SetViewZoom(-4);
    View().changes.clear();
    EXPECT_TRUE(View().OnCmdMsg(ID_ZOOM_IN_FIVE, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(View().GetViewZoom(), 3);
    // The command counts as handled although it neither changes the zoom nor adds a record.
    EXPECT_TRUE(View().OnCmdMsg(ID_ZOOM_FIT, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(View().GetViewZoom(), 3);
    EXPECT_EQ(View().changes.size(), 1u) << "20181 does nothing in this class";
    EXPECT_TRUE(View().HandleZoomKey(VK_ADD));
    EXPECT_EQ(View().GetViewZoom(), 4);
    EXPECT_TRUE(View().HandleZoomKey(VK_SUBTRACT));
    EXPECT_TRUE(View().HandleZoomKey(VK_SUBTRACT));
    EXPECT_EQ(View().GetViewZoom(), 2);
    EXPECT_FALSE(View().HandleZoomKey('A'));
}

TEST_F(ShellZoomView, UpdateHandlerFollowsZoomBusyAndFrames)
{
    View().SetViewZoom(28);
    EXPECT_FALSE(StateOf(&View(), ID_ZOOM_IN_FIVE).enabled);
    EXPECT_TRUE(StateOf(&View(), ID_ZOOM_IN).enabled);
    EXPECT_TRUE(StateOf(&View(), ID_ZOOM_FIT).enabled);
    View().SetViewZoom(-20);
    EXPECT_FALSE(StateOf(&View(), ID_ZOOM_OUT_FIVE).enabled);
    EXPECT_TRUE(StateOf(&View(), ID_ZOOM_OUT).enabled);
    View().SetViewZoom(1);
    m_host->document->BeginDocumentBusy();
    for (UINT id = ID_ZOOM_IN_FIVE; id <= ID_ZOOM_OUT_FIVE; ++id)
        EXPECT_FALSE(StateOf(&View(), id).enabled) << "busy " << id;
    m_host->document->EndDocumentBusy();
    // Enabled again once the busy state ends, so the refusals above came from that state and not
    // from the zoom of 1.
    EXPECT_TRUE(StateOf(&View(), ID_ZOOM_ACTUAL).enabled);
    m_host->Frames().DeleteAllFrames();
    for (UINT id = ID_ZOOM_IN_FIVE; id <= ID_ZOOM_OUT_FIVE; ++id)
        EXPECT_FALSE(StateOf(&View(), id).enabled) << "empty " << id;
}

TEST_F(ShellZoomView, ConversionsHonourZoomAndScroll)
{
    // The logical size leaves room to scroll beyond the small picture. The assertion on the
    // position guards the numbers below, which are worked out for a scroll of exactly (7, 5).
    View().SetLogicalSize(100, 100, FALSE);
    View().SetViewZoom(3);
    kinemo::testing::PumpUntilIdle();
    View().ScrollToPosition(CPoint(7, 5));
    ASSERT_EQ(View().GetScrollPosition(), CPoint(7, 5));
    CPoint point(4, 2);
    View().ImageToView(&point);
    // Scaled first, then shifted by the scroll: 4 * 3 - 7 = 5 and 2 * 3 - 5 = 1.
    EXPECT_EQ(point, CPoint(5, 1));
    View().ViewToImage(&point);
    EXPECT_EQ(point, CPoint(4, 2));
    // A view rectangle grows to every picture pixel it touches.
    CRect rect(0, 0, 3, 3);
    View().ViewToImage(&rect);
    // With the scroll added the rectangle is (7, 5, 10, 8). Divided by 3, left and top round down
    // to 2 and 1, right and bottom round up to 4 and 3.
    EXPECT_EQ(rect, CRect(2, 1, 4, 3));
    View().SetViewZoom(-2);
    View().ScrollToPosition(CPoint(0, 0));
    point = CPoint(9, 4);
    View().ImageToView(&point);
    EXPECT_EQ(point, CPoint(4, 2));
    View().ViewToImage(&point);
    // At 1:2 the way back is not exact: 9 / 2 gives 4, and 4 * 2 gives 8, the first of the two
    // picture pixels that share a view pixel.
    EXPECT_EQ(point, CPoint(8, 4));
}

TEST_F(ShellZoomView, RedrawMarksTheViewAreaOfAPictureRectangle)
{
    View().SetLogicalSize(100, 100, FALSE);
    View().SetViewZoom(4);
    kinemo::testing::PumpUntilIdle();
    View().ScrollToPosition(CPoint(2, 3));
    // Lets the painting caused by the zoom and scroll finish, so that the update rectangle read
    // below comes from the redraw under test.
    kinemo::testing::PumpUntilIdle();
    CZoomView::RedrawImageRectInAllViews(m_host->document, CRect(1, 1, 3, 2));
    CRect update;
    ASSERT_TRUE(View().GetUpdateRect(&update, FALSE));
    // (1, 1, 3, 2) at 4:1 is (4, 4, 12, 8); less the scroll of (2, 3) it is (2, 1, 10, 5).
    EXPECT_EQ(update, CRect(2, 1, 10, 5));
    kinemo::testing::PumpUntilIdle();
    EXPECT_FALSE(View().GetUpdateRect(&update, FALSE));
}

} // namespace
