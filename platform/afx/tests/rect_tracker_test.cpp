// The rectangle tracker: what each point hits, and the mouse loop moving, resizing, drawing out
// and cancelling, driven by input queued before the press is handled.
#include <afxext.h>
#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Stands in for an application window that owns a tracker. A left press starts the modal tracking
// call from inside the handler, and the outcome is kept in the members for the test to read
// afterwards.
class CTrackerWnd : public CWnd
{
  public:
    CRectTracker m_tracker;
    BOOL m_bRubberBand = FALSE;
    BOOL m_bAllowInvert = FALSE;
    // -1 is neither TRUE nor FALSE, so a press that never reached the handler can't pass for a
    // finished or cancelled gesture.
    int m_nResult = -1;
    int m_nChanges = 0;

  protected:
    // The result is stored only once tracking has ended, so the moves and the release are consumed
    // while this handler is still on the stack.
    afx_msg void OnLButtonDown(UINT, CPoint point)
    {
        m_nResult = m_bRubberBand ? m_tracker.TrackRubberBand(this, point, m_bAllowInvert)
                                  : m_tracker.Track(this, point, m_bAllowInvert);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTrackerWnd, CWnd)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

class AfxRectTracker : public testing::Test
{
  protected:
    void SetUp() override
    {
        // A class without double clicks, so that presses at one place stay presses.
        ASSERT_TRUE(m_window.CreateEx(0, AfxRegisterWndClass(0), "tracker", WS_POPUP | WS_VISIBLE,
                                      100, 100, 200, 150, nullptr, nullptr));
        // Keyboard input goes to the focused window, and the Escape in the cancel test names no
        // window.
        m_window.SetFocus();
        kinemo::testing::PumpUntilIdle();
        m_window.m_tracker.m_rect.SetRect(20, 20, 60, 50);
        m_window.m_tracker.m_nStyle = CRectTracker::solidLine | CRectTracker::resizeInside;
        m_window.m_tracker.m_sizeMin = CSize(10, 10);
    }
    void TearDown() override { m_window.DestroyWindow(); }

    // Press, the moves and what follows are all queued before the press is handled, as the
    // tracker runs its own loop inside the press's handler.
    void Gesture(CPoint from, std::initializer_list<CPoint> moves,
                 const std::function<void()>& before_release = nullptr, int button = 0)
    {
        kinemo::testing::MouseDown(m_window.m_hWnd, from.x, from.y, button);
        for (CPoint to : moves)
            kinemo::testing::MouseMove(m_window.m_hWnd, to.x, to.y);
        // Whatever this queues arrives after the last move but ahead of the release, while the
        // drag is still under way.
        if (before_release)
            before_release();
        // With no moves there is no last element to read, so the release falls on the press point
        // and the gesture is a plain click.
        CPoint last = moves.size() ? *(moves.end() - 1) : from;
        kinemo::testing::MouseUp(m_window.m_hWnd, last.x, last.y, button);
        // Dispatching the press enters the tracker's loop. After a cancelled drag, this pump also
        // drains the input the loop left behind.
        kinemo::testing::PumpUntilIdle();
    }

    CTrackerWnd m_window;
};

TEST_F(AfxRectTracker, PointsHitTheHandlesTheEdgesOrTheInside)
{
    CRectTracker& tracker = m_window.m_tracker;
    // The right and bottom edges are exclusive: (60,50) misses although the rectangle ends there,
    // while (58,48) is still on the corner handle.
    struct Case
    {
        CPoint point;
        int hit;
    } cases[] = {
        {{21, 21}, CRectTracker::hitTopLeft},     {{58, 21}, CRectTracker::hitTopRight},
        {{58, 48}, CRectTracker::hitBottomRight}, {{21, 48}, CRectTracker::hitBottomLeft},
        {{39, 21}, CRectTracker::hitTop},         {{58, 34}, CRectTracker::hitRight},
        {{39, 48}, CRectTracker::hitBottom},      {{21, 34}, CRectTracker::hitLeft},
        {{40, 35}, CRectTracker::hitMiddle},      {{10, 10}, CRectTracker::hitNothing},
        {{60, 50}, CRectTracker::hitNothing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.hit, tracker.HitTest(c.point)) << c.point.x << "," << c.point.y;

    // Turned inside out, the handle under the top left corner is the one that moves it: the
    // rectangle's right and bottom.
    tracker.m_rect.SetRect(60, 50, 20, 20);
    EXPECT_EQ(CRectTracker::hitBottomRight, tracker.HitTest(CPoint(21, 21)));
    EXPECT_EQ(CRectTracker::hitRight, tracker.HitTest(CPoint(21, 34)));
    // The height is negative here, so the side called bottom is the upper one on screen and the
    // hit is swapped to top.
    EXPECT_EQ(CRectTracker::hitTop, tracker.NormalizeHit(CRectTracker::hitBottom));

    // A small rectangle shows its corners only.
    tracker.m_rect.SetRect(20, 20, 30, 30);
    // The low four bits are the corners. The point (25,21), where a top handle would otherwise
    // sit, therefore counts as the inside.
    EXPECT_EQ(0x0Fu, tracker.GetHandleMask());
    EXPECT_EQ(CRectTracker::hitMiddle, tracker.HitTest(CPoint(25, 21)));

    // Handles outside the rectangle are part of the true rectangle.
    tracker.m_rect.SetRect(20, 20, 60, 50);
    tracker.m_nStyle = CRectTracker::resizeOutside;
    EXPECT_EQ(CRectTracker::hitTopLeft, tracker.HitTest(CPoint(18, 18)));
    CRect outer;
    tracker.GetTrueRect(&outer);
    // Each side grows by the handle size of 4: 20 - 4 = 16 and 60 + 4 = 64.
    EXPECT_EQ(CRect(16, 16, 64, 54), outer);
}

TEST_F(AfxRectTracker, DraggingMovesOrResizesTheRectangle)
{
    // Expected values are the start rectangle plus the drag distance. The top edge goes from 20 to
    // 20 + (5 - 21) = 4 and ignores the sideways travel. The left edge would reach 20 + 79 = 99,
    // but without inversion it stops at 60 - 10 = 50, the minimum width.
    struct Case
    {
        const char* what;
        CPoint from;
        CPoint to;
        BOOL allowInvert;
        CRect expected;
        BOOL changed;
    } cases[] = {
        {"move", {40, 35}, {50, 45}, FALSE, {30, 30, 70, 60}, TRUE},
        {"bottom right", {58, 48}, {78, 68}, FALSE, {20, 20, 80, 70}, TRUE},
        {"top edge only", {39, 21}, {90, 5}, FALSE, {20, 4, 60, 50}, TRUE},
        {"left past the right stops at the least width",
         {21, 34},
         {100, 34},
         FALSE,
         {50, 20, 60, 50},
         TRUE},
        {"left past the right, inverted", {21, 34}, {100, 34}, TRUE, {99, 20, 60, 50}, TRUE},
        {"a click changes nothing", {40, 35}, {40, 35}, FALSE, {20, 20, 60, 50}, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Tracking writes its result into m_rect, so each case must start again from the same
        // rectangle.
        m_window.m_tracker.m_rect.SetRect(20, 20, 60, 50);
        m_window.m_bAllowInvert = c.allowInvert;
        m_window.m_nResult = -1;
        // The midpoint makes the drag two steps, so an offset wrongly added up from step to step
        // would show in the result.
        Gesture(c.from, {CPoint((c.from.x + c.to.x) / 2, (c.from.y + c.to.y) / 2), c.to});
        EXPECT_EQ(c.changed, m_window.m_nResult);
        EXPECT_EQ(c.expected, m_window.m_tracker.m_rect);
        EXPECT_EQ(nullptr, ::GetCapture());
    }
}

TEST_F(AfxRectTracker, EscapeOrTheRightButtonCancelsAndRestores)
{
    // Uncancelled, this drag of (30,35) would leave the rectangle at (50,55,90,85).
    Gesture({40, 35}, {{70, 70}}, [] { kinemo::testing::KeyDown(VK_ESCAPE); });
    EXPECT_EQ(FALSE, m_window.m_nResult);
    EXPECT_EQ(CRect(20, 20, 60, 50), m_window.m_tracker.m_rect);

    // The first gesture also left FALSE, so without this reset the second check could pass on the
    // old value.
    m_window.m_nResult = -1;
    Gesture({58, 48}, {{90, 90}}, [this] {
        // Button 1 is the right one; Gesture holds button 0, the left, down meanwhile.
        kinemo::testing::MouseDown(m_window.m_hWnd, 90, 90, 1);
        kinemo::testing::MouseUp(m_window.m_hWnd, 90, 90, 1);
    });
    EXPECT_EQ(FALSE, m_window.m_nResult);
    EXPECT_EQ(CRect(20, 20, 60, 50), m_window.m_tracker.m_rect);
    EXPECT_EQ(nullptr, ::GetCapture());
}

TEST_F(AfxRectTracker, ARubberBandIsDrawnOutFromThePress)
{
    m_window.m_bRubberBand = TRUE;
    m_window.m_bAllowInvert = TRUE;
    Gesture({100, 80}, {{120, 90}, {140, 110}});
    EXPECT_EQ(TRUE, m_window.m_nResult);
    EXPECT_EQ(CRect(100, 80, 140, 110), m_window.m_tracker.m_rect);

    // Drawn up and to the left it is inverted; a click draws nothing.
    Gesture({100, 80}, {{70, 60}});
    EXPECT_EQ(TRUE, m_window.m_nResult);
    // The press point stays as left and top, so left 100 exceeds right 70: the rectangle is not
    // normalized.
    EXPECT_EQ(CRect(100, 80, 70, 60), m_window.m_tracker.m_rect);
    Gesture({100, 80}, {});
    EXPECT_EQ(FALSE, m_window.m_nResult);
}

TEST_F(AfxRectTracker, DrawPaintsTheOutlineAndTheHandles)
{
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    // A new memory DC holds only a one-pixel monochrome bitmap, so a colour one is needed before
    // pixels can be read back.
    ASSERT_TRUE(bitmap.CreateBitmap(80, 80, 1, 32, nullptr));
    CBitmap* old = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, 80, 80, RGB(255, 255, 255));
    m_window.m_tracker.Draw(&dc);
    const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
    EXPECT_EQ(black, dc.GetPixel(30, 20)) << "outline";
    // This pixel lies two in from both edges, so the thin outline alone would leave it white.
    EXPECT_EQ(black, dc.GetPixel(22, 22)) << "corner handle";
    EXPECT_EQ(black, dc.GetPixel(58, 34)) << "side handle";
    EXPECT_EQ(white, dc.GetPixel(40, 40)) << "inside";
    EXPECT_EQ(white, dc.GetPixel(10, 10)) << "outside";
    // The bitmap is destroyed before the DC, being declared later, and GDI can't delete a bitmap
    // that is still selected.
    dc.SelectObject(old);
}

} // namespace
