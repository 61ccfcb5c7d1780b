// The framework's tooltips: the default hit test names each visible child by its handle, and the
// thread's tooltip control holds the one tool under the mouse of an enabled window.
#include <afxcmn.h>
#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

namespace {

// Answers the tooltip's text requests of every tool, as a dialog does for its composites.
class CTipParent : public CWnd
{
  public:
    UINT_PTR m_lastId = 0;

  protected:
    afx_msg BOOL OnNeedText(UINT, NMHDR* pNMHDR, LRESULT* pResult)
    {
        // The cast works because the NMHDR is the first member of the larger structure that the
        // sender passes.
        auto* info = reinterpret_cast<TOOLTIPTEXTA*>(pNMHDR);
        m_lastId = pNMHDR->idFrom;
        // A literal outlives the handler, so the sender can read the text after the call returns.
        // The cast merely satisfies the field's type; the text must not be written to.
        info->lpszText = const_cast<LPSTR>("tip text");
        *pResult = 0;
        // TRUE marks the request as handled; FALSE would let an ON_NOTIFY_EX request be routed
        // further.
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTipParent, CWnd)
ON_NOTIFY_EX(TTN_NEEDTEXTA, 0, OnNeedText)
END_MESSAGE_MAP()

TEST(AfxToolTipNotify, ATextRequestNamingAWindowReachesTheEntryOfIdZero)
{
    CTipParent parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
    CWnd composite;
    ASSERT_TRUE(
        composite.CreateEx(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, parent.m_hWnd, (HMENU)31));
    // The composite passes the request on with its own handle as the id.
    TOOLTIPTEXTA request{};
    request.hdr.hwndFrom = nullptr;
    // The id is the window handle and not the control id 31, so an entry for 31 would not match
    // it.
    request.hdr.idFrom = (UINT_PTR)composite.m_hWnd;
    request.hdr.code = TTN_NEEDTEXTA;
    // SendMessage returns after the handler has run, so the request can live on the stack and be
    // read straight away.
    parent.SendMessage(WM_NOTIFY, 0, (LPARAM)&request);
    EXPECT_EQ((UINT_PTR)composite.m_hWnd, parent.m_lastId);
    EXPECT_STREQ("tip text", request.lpszText);
    // Other notifications keep to their ids.
    parent.m_lastId = 0;
    // The same id with another code must not reach the entry for id 0, which would store the
    // handle in m_lastId.
    NMHDR other{nullptr, (UINT_PTR)composite.m_hWnd, (UINT)NM_CLICK};
    parent.SendMessage(WM_NOTIFY, 0, (LPARAM)&other);
    EXPECT_EQ(0u, parent.m_lastId);
    parent.DestroyWindow();
}

// Builds an owner window with two visible children side by side and a hidden one below them, and
// takes them down again after each test.
class AfxToolTips : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, 40, 40, 200, 100,
                                     nullptr, nullptr));
        // The children span x from 10 to 60 and from 70 to 120, with control ids 7 and 8.
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(m_children[i].CreateEx(0, "STATIC", "part", WS_CHILD | WS_VISIBLE,
                                               10 + 60 * i, 10, 50, 30, m_owner.m_hWnd,
                                               (HMENU)(INT_PTR)(7 + i)));
        ASSERT_TRUE(m_hidden.CreateEx(0, "STATIC", "hidden", WS_CHILD, 10, 60, 50, 30,
                                      m_owner.m_hWnd, (HMENU)9));
    }
    void TearDown() override
    {
        // Tooltips are switched off while the window still exists.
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
    // The point (90, 20) lies in the second child. The return value is its control id, 8, while
    // the tool itself is identified by the window handle, as TTF_IDISHWND says.
    EXPECT_EQ(8, m_owner.OnToolHitTest(CPoint(90, 20), &tool));
    EXPECT_EQ(m_owner.m_hWnd, tool.hwnd);
    EXPECT_EQ((UINT_PTR)m_children[1].m_hWnd, tool.uId);
    EXPECT_TRUE(tool.uFlags & TTF_IDISHWND);
    // No text is stored; the tooltip asks for it with a notification when it needs one.
    EXPECT_EQ(LPSTR_TEXTCALLBACK, tool.lpszText);
    EXPECT_EQ(-1, m_owner.OnToolHitTest(CPoint(150, 80), &tool)) << "no child there";
    // The point is inside the hidden child's rectangle, so it is visibility that rules it out.
    EXPECT_EQ(-1, m_owner.OnToolHitTest(CPoint(20, 70), &tool)) << "a hidden child";
}

TEST_F(AfxToolTips, TheThreadsTooltipHoldsTheToolUnderTheMouse)
{
    WNDCLASSA windowClass{};
    // Without the tooltip window class there is no control to look at, so the test is skipped and
    // not failed.
    if (!::GetClassInfoA(nullptr, TOOLTIPS_CLASSA, &windowClass))
        GTEST_SKIP() << "the window room has no tooltip control yet";
    ASSERT_TRUE(m_owner.EnableToolTips());
    CToolTipCtrl* tip = KinemoGetThreadToolTip();
    ASSERT_NE(nullptr, tip);

    // Moves the mouse in the owner's coordinates and then lets the queued messages run, so the
    // tooltip has followed before anything is checked.
    auto hover = [&](int x, int y) {
        kinemo::testing::MouseMove(m_owner.m_hWnd, x, y);
        kinemo::testing::PumpUntilIdle();
    };
    // GetToolInfo fails for a window that is not registered as a tool, which makes it a membership
    // test.
    auto holds = [&](CWnd& child) {
        TOOLINFOA tool{};
        return tip->GetToolInfo(&tool, &child) != FALSE;
    };
    hover(20, 20);
    EXPECT_EQ(1, tip->GetToolCount());
    EXPECT_TRUE(holds(m_children[0]));
    hover(90, 20);
    // The count stays at 1 because the new tool replaces the old one instead of joining it.
    EXPECT_EQ(1, tip->GetToolCount());
    EXPECT_TRUE(holds(m_children[1]));
    EXPECT_FALSE(holds(m_children[0]));
    hover(150, 80);
    EXPECT_EQ(0, tip->GetToolCount());

    m_owner.EnableToolTips(FALSE);
    // The first child is hovered again, which registered a tool earlier; with tooltips off it must
    // not.
    hover(20, 20);
    EXPECT_EQ(0, tip->GetToolCount());
}

} // namespace
