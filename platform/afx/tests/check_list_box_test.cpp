// The check list box: checks that follow their items, the user's changes by mouse and key with
// the parent's notification, and the boxes as drawn.
#include <afxwin.h>
#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

class CCheckParent : public CWnd
{
  public:
    std::vector<int> m_changed; // the item under the caret at each CLBN_CHKCHANGE
    CCheckListBox* m_pList = nullptr;

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        if (HIWORD(wParam) == CLBN_CHKCHANGE && LOWORD(wParam) == 77) {
            m_changed.push_back(m_pList->GetCurSel());
            return TRUE;
        }
        return CWnd::OnCommand(wParam, lParam);
    }
};

class AfxCheckListBox : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.CreateEx(0, nullptr, "checks", WS_POPUP | WS_VISIBLE, 20, 20, 220, 160,
                                      nullptr, nullptr));
        ASSERT_TRUE(m_list.Create(WS_CHILD | WS_VISIBLE | LBS_SORT | LBS_HASSTRINGS | LBS_NOTIFY,
                                  CRect(0, 0, 200, 140), &m_parent, 77));
        m_parent.m_pList = &m_list;
        m_list.SetCheckStyle(BS_AUTO3STATE);
    }
    void TearDown() override { m_parent.DestroyWindow(); }

    void ClickBox(int index)
    {
        CRect box = m_list.GetCheckRect(index);
        kinemo::testing::Click(m_list.m_hWnd, box.CenterPoint().x, box.CenterPoint().y);
        kinemo::testing::PumpUntilIdle();
    }

    CCheckParent m_parent;
    CCheckListBox m_list;
};

TEST_F(AfxCheckListBox, ChecksFollowTheirItemsThroughSortingAndDeletion)
{
    EXPECT_NE(0u, m_list.GetStyle() & LBS_OWNERDRAWFIXED) << "owner drawing is added";
    ASSERT_EQ(0, m_list.AddString("m"));
    m_list.SetCheck(0, 1);
    ASSERT_EQ(0, m_list.AddString("a")); // sorts before "m"
    ASSERT_EQ(2, m_list.AddString("z"));
    m_list.SetCheck(2, 2);
    m_list.SetItemData(1, 1234);
    EXPECT_EQ(0, m_list.GetCheck(0));
    EXPECT_EQ(1, m_list.GetCheck(1));
    EXPECT_EQ(2, m_list.GetCheck(2));
    EXPECT_EQ(1234u, m_list.GetItemData(1)) << "the item data stay the caller's";
    m_list.DeleteString(0);
    EXPECT_EQ(1, m_list.GetCheck(0));
    EXPECT_EQ(2, m_list.GetCheck(1));
    EXPECT_EQ(-1, m_list.GetCheck(2));
    // A value above the style's highest state is held to it.
    m_list.SetCheckStyle(BS_AUTOCHECKBOX);
    m_list.SetCheck(0, 2);
    EXPECT_EQ(1, m_list.GetCheck(0));
    m_list.ResetContent();
    EXPECT_EQ(-1, m_list.GetCheck(0));
    EXPECT_EQ(0, m_list.AddString("new"));
    EXPECT_EQ(0, m_list.GetCheck(0));
}

TEST_F(AfxCheckListBox, TheUserCyclesTheStatesAndTheParentHears)
{
    m_list.AddString("first");
    m_list.AddString("second");
    ClickBox(1);
    EXPECT_EQ(1, m_list.GetCheck(1));
    EXPECT_EQ(1, m_list.GetCurSel()) << "the click selects the item as well";
    ClickBox(1);
    EXPECT_EQ(2, m_list.GetCheck(1));
    ClickBox(1);
    EXPECT_EQ(0, m_list.GetCheck(1));
    EXPECT_EQ((std::vector<int>{1, 1, 1}), m_parent.m_changed);

    // A click on the text selects without changing the check.
    CRect item;
    m_list.SendMessage(LB_GETITEMRECT, 0, (LPARAM)&item);
    kinemo::testing::Click(m_list.m_hWnd, item.right - 10, item.CenterPoint().y);
    kinemo::testing::PumpUntilIdle();
    EXPECT_EQ(0, m_list.GetCurSel());
    EXPECT_EQ(0, m_list.GetCheck(0));

    // The space bar changes the item under the caret.
    m_list.SendMessage(WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(1, m_list.GetCheck(0));
    EXPECT_EQ((std::vector<int>{1, 1, 1, 0}), m_parent.m_changed);

    // Disabled items and the styles that are not automatic keep their checks.
    m_list.Enable(0, FALSE);
    EXPECT_FALSE(m_list.IsEnabled(0));
    ClickBox(0);
    EXPECT_EQ(1, m_list.GetCheck(0));
    m_list.SetCheckStyle(BS_3STATE);
    ClickBox(1);
    EXPECT_EQ(0, m_list.GetCheck(1));
    EXPECT_EQ(4u, m_parent.m_changed.size());
}

TEST_F(AfxCheckListBox, TheBoxesShowTheirStates)
{
    m_list.AddString("clear");
    m_list.AddString("next"); // sorts after "clear"
    m_list.AddString("x-third");
    m_list.SetCheck(1, 1);
    m_list.SetCheck(2, 2);
    m_list.UpdateWindow();
    kinemo::testing::Snapshot shot = kinemo::testing::SnapshotWindow(m_parent.m_hWnd);
    ASSERT_GT(shot.width, 0);
    // Inside each box: the clear one is all window colour, the checked one has a dark mark,
    // the third state differs from both.
    auto inside = [&](int index) {
        CRect box = m_list.GetCheckRect(index);
        std::vector<uint32_t> pixels;
        for (int y = box.top + 3; y < box.bottom - 3; ++y)
            for (int x = box.left + 3; x < box.right - 3; ++x)
                pixels.push_back(shot.at(x, y));
        return pixels;
    };
    uint32_t window = ::GetSysColor(COLOR_WINDOW);
    uint32_t face = ((window & 0xFF) << 16) | (window & 0xFF00) | ((window >> 16) & 0xFF);
    std::vector<uint32_t> clear = inside(0), checked = inside(1), third = inside(2);
    ASSERT_FALSE(clear.empty());
    for (uint32_t pixel : clear)
        EXPECT_EQ(face, pixel);
    int dark = 0;
    for (uint32_t pixel : checked)
        dark += ((pixel >> 16 & 255) + (pixel >> 8 & 255) + (pixel & 255)) < 200;
    EXPECT_GT(dark, 4) << "a check mark";
    EXPECT_NE(checked, third);
    EXPECT_NE(clear, third);
}

} // namespace
