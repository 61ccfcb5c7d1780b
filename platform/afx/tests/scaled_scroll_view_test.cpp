// The scaled scrolling base: conversions between logical and client coordinates over positions
// and scales, scroll ranges after size and scale changes, and a one-line scroll repainting only
// the band it uncovers.
#include <afxwin.h>
#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <string>

namespace {

class CPlainScrollView : public CScaledScrollView
{
  public:
    int m_paints = 0;
    void OnDraw(CDC*) override { ++m_paints; }
};

class AfxScaledScrollView : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_frame = new CFrameWnd;
        ASSERT_TRUE(m_frame->Create(nullptr, "Scroll", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                    CRect(0, 0, 320, 260)));
        m_view = new CPlainScrollView;
        CRect client;
        m_frame->GetClientRect(&client);
        ASSERT_TRUE(m_view->CreateEx(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, client, m_frame,
                                     AFX_IDW_PANE_FIRST));
        m_view->SetScrollSteps(CSize(1, 1), CSize(10, 10));
        kinemo::testing::PumpUntilIdle();
    }
    void TearDown() override
    {
        m_frame->DestroyWindow();
        kinemo::testing::PumpUntilIdle();
    }
    SCROLLINFO Bar(int nBar)
    {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        m_view->GetScrollInfo(nBar, &info, SIF_ALL);
        return info;
    }
    CFrameWnd* m_frame = nullptr;
    CPlainScrollView* m_view = nullptr;
};

std::string Show(POINT p)
{
    return std::to_string(p.x) + "," + std::to_string(p.y);
}

std::string Show(const RECT& r)
{
    return Show(POINT{r.left, r.top}) + "-" + Show(POINT{r.right, r.bottom});
}

TEST_F(AfxScaledScrollView, PointsConvertBothWaysOverPositionsAndScales)
{
    struct Case
    {
        int scale;
        POINT position; // in client pixels of the scaled picture
        POINT logical;
        POINT client;
        POINT back; // client -> logical again
    };
    const Case cases[] = {
        {1, {0, 0}, {10, 4}, {10, 4}, {10, 4}},
        {1, {6, 9}, {10, 4}, {4, -5}, {10, 4}},
        {3, {0, 0}, {7, 5}, {21, 15}, {7, 5}},
        {3, {6, 9}, {7, 5}, {15, 6}, {7, 5}},
        {-2, {0, 0}, {7, 5}, {3, 2}, {6, 4}}, // reduced: odd units fall on the even one
        {-3, {6, 9}, {30, 60}, {4, 11}, {30, 60}},
        {0, {6, 9}, {10, 4}, {4, -5}, {10, 4}},  // 0 means 1
        {-1, {6, 9}, {10, 4}, {4, -5}, {10, 4}}, // so does -1
        {4, {6, 9}, {1, 2}, {-2, -1}, {1, 2}},   // left of the position: still the same unit
    };
    for (const Case& c : cases) {
        m_view->SetScale(c.scale, c.scale, FALSE);
        m_view->SetLogicalSize(4000, 4000, FALSE);
        m_view->ScrollToPosition(CPoint(c.position));
        ASSERT_EQ(Show(m_view->GetScrollPosition()), Show(c.position)) << c.scale;
        POINT p = c.logical;
        m_view->LogicalToClient(&p);
        EXPECT_EQ(Show(p), Show(c.client)) << "scale " << c.scale << " at " << Show(c.position);
        m_view->ClientToLogical(&p);
        EXPECT_EQ(Show(p), Show(c.back)) << "scale " << c.scale << " at " << Show(c.position);
        m_view->ScrollToPosition(CPoint(0, 0));
    }
    CRect r(2, 3, 12, 8);
    m_view->SetScale(2, -2, FALSE);
    m_view->LogicalToClient(&r);
    EXPECT_EQ(Show(r), Show(CRect(4, 1, 24, 4)));
}

TEST_F(AfxScaledScrollView, RangesFollowTheLogicalSizeAndTheScale)
{
    CRect client;
    m_view->GetClientRect(&client);
    int width = client.Width(), height = client.Height();
    m_view->SetLogicalSize(width * 2, height / 2);
    EXPECT_TRUE(m_view->HasScrollBar(SB_HORZ));
    EXPECT_FALSE(m_view->HasScrollBar(SB_VERT));
    m_view->GetClientRect(&client);
    EXPECT_EQ(Bar(SB_HORZ).nMax, width * 2 - 1);
    EXPECT_EQ((int)Bar(SB_HORZ).nPage, client.Width());

    m_view->ScrollToPosition(CPoint(width, 0));
    m_view->SetScale(3, 3);
    EXPECT_TRUE(m_view->HasScrollBar(SB_HORZ));
    EXPECT_TRUE(m_view->HasScrollBar(SB_VERT));
    EXPECT_EQ(Bar(SB_HORZ).nMax, width * 6 - 1);
    EXPECT_EQ(Bar(SB_VERT).nMax, height / 2 * 3 - 1);

    // Reduced to fit, the bars go and the position returns to the corner.
    m_view->SetScale(-4, -4);
    EXPECT_FALSE(m_view->HasScrollBar(SB_HORZ));
    EXPECT_FALSE(m_view->HasScrollBar(SB_VERT));
    EXPECT_EQ(Show(m_view->GetScrollPosition()), "0,0");
}

TEST_F(AfxScaledScrollView, AOneLineScrollRepaintsOnlyTheUncoveredBand)
{
    m_view->SetScale(4, 4);
    m_view->SetLogicalSize(1000, 1000);
    kinemo::testing::PumpUntilIdle();
    CRect client;
    m_view->GetClientRect(&client);
    ::ValidateRect(m_view->m_hWnd, nullptr);

    // The combined code: low byte horizontal (none here), high byte vertical.
    EXPECT_TRUE(m_view->OnScroll(MAKEWORD(0xFF, SB_LINEDOWN), 0));
    EXPECT_EQ(Show(m_view->GetScrollPosition()), "0,4");
    CRect update;
    ASSERT_TRUE(m_view->GetUpdateRect(&update));
    EXPECT_EQ(Show(update), Show(CRect(0, client.bottom - 4, client.right, client.bottom)));

    // A page to the right through the scroll-bar message.
    ::ValidateRect(m_view->m_hWnd, nullptr);
    m_view->SendMessage(WM_HSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(Show(m_view->GetScrollPosition()), "40,4");
    ASSERT_TRUE(m_view->GetUpdateRect(&update));
    EXPECT_EQ(Show(update), Show(CRect(client.right - 40, 0, client.right, client.bottom)));

    // At the start nothing moves and nothing is painted.
    ::ValidateRect(m_view->m_hWnd, nullptr);
    m_view->ScrollToPosition(CPoint(0, 0));
    ::ValidateRect(m_view->m_hWnd, nullptr);
    EXPECT_FALSE(m_view->OnScroll(MAKEWORD(SB_LINEUP, SB_LINEUP), 0));
    EXPECT_FALSE(m_view->GetUpdateRect(&update));
}

} // namespace
