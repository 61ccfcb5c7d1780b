// The framework's tooltips: the default hit test names each visible child by its handle, and the
// thread's tooltip control holds the one tool under the mouse of an enabled window.
#include <afxcmn.h>
#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

namespace {

class AfxToolTips : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, 40, 40, 200, 100,
                                     nullptr, nullptr));
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(m_children[i].CreateEx(0, "STATIC", "part", WS_CHILD | WS_VISIBLE,
                                               10 + 60 * i, 10, 50, 30, m_owner.m_hWnd,
                                               (HMENU)(INT_PTR)(7 + i)));
        ASSERT_TRUE(m_hidden.CreateEx(0, "STATIC", "hidden", WS_CHILD, 10, 60, 50, 30,
                                      m_owner.m_hWnd, (HMENU)9));
    }
    void TearDown() override
    {
        m_owner.EnableToolTips(FALSE);
        m_owner.DestroyWindow();
    }

    CWnd m_owner;
    CWnd m_children[2];
    CWnd m_hidden;
};

TEST_F(AfxToolTips, EveryVisibleChildIsAToolNamedByItsHandle)
{
    TOOLINFOA tool{};
    EXPECT_EQ(8, m_owner.OnToolHitTest(CPoint(90, 20), &tool));
    EXPECT_EQ(m_owner.m_hWnd, tool.hwnd);
    EXPECT_EQ((UINT_PTR)m_children[1].m_hWnd, tool.uId);
    EXPECT_TRUE(tool.uFlags & TTF_IDISHWND);
    EXPECT_EQ(LPSTR_TEXTCALLBACK, tool.lpszText);
    EXPECT_EQ(-1, m_owner.OnToolHitTest(CPoint(150, 80), &tool)) << "no child there";
    EXPECT_EQ(-1, m_owner.OnToolHitTest(CPoint(20, 70), &tool)) << "a hidden child";
}

TEST_F(AfxToolTips, TheThreadsTooltipHoldsTheToolUnderTheMouse)
{
    WNDCLASSA windowClass{};
    if (!::GetClassInfoA(nullptr, TOOLTIPS_CLASSA, &windowClass))
        GTEST_SKIP() << "the window room has no tooltip control yet";
    ASSERT_TRUE(m_owner.EnableToolTips());
    CToolTipCtrl* tip = KinemoGetThreadToolTip();
    ASSERT_NE(nullptr, tip);

    auto hover = [&](int x, int y) {
        kinemo::testing::MouseMove(m_owner.m_hWnd, x, y);
        kinemo::testing::PumpUntilIdle();
    };
    auto holds = [&](CWnd& child) {
        TOOLINFOA tool{};
        return tip->GetToolInfo(&tool, &child) != FALSE;
    };
    hover(20, 20);
    EXPECT_EQ(1, tip->GetToolCount());
    EXPECT_TRUE(holds(m_children[0]));
    hover(90, 20);
    EXPECT_EQ(1, tip->GetToolCount());
    EXPECT_TRUE(holds(m_children[1]));
    EXPECT_FALSE(holds(m_children[0]));
    hover(150, 80);
    EXPECT_EQ(0, tip->GetToolCount());

    m_owner.EnableToolTips(FALSE);
    hover(20, 20);
    EXPECT_EQ(0, tip->GetToolCount());
}

} // namespace
