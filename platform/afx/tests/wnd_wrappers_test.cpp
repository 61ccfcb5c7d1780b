// Window wrappers that do more than forward one call: finding descendants by id, the children
// under a point, scroll ranges, and dropped files reaching the map once accepted.
#include <afxwin.h>
#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs CWnd wrappers against real windows and checks what they find or report. The fixture gives
// each test a fresh popup and destroys it afterwards; tests add STATIC children through one helper
// and compare raw handles with the objects the wrappers return. The popup's class also records the
// names from a file drop in m_files, so the drop test can compare what was sent with what the
// message map delivered.
class CDropWnd : public CWnd
{
  public:
    std::vector<std::string> m_files;

  protected:
    afx_msg void OnDropFiles(HDROP hDropInfo)
    {
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        UINT count = ::DragQueryFileA(hDropInfo, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            char name[260] = {};
            ::DragQueryFileA(hDropInfo, i, name, sizeof name);
            m_files.push_back(name);
        }
        ::DragFinish(hDropInfo);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDropWnd, CWnd)
ON_WM_DROPFILES()
END_MESSAGE_MAP()

class AfxWndWrappers : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_window.CreateEx(0, nullptr, "wrappers", WS_POPUP | WS_VISIBLE, 30, 30, 240,
                                      160, nullptr, nullptr));
    }
    void TearDown() override { m_window.DestroyWindow(); }

    // Makes a 40 by 30 STATIC; for a child window the menu argument carries the control id.
    HWND Child(HWND parent, int id, int x, int y, DWORD style = WS_VISIBLE)
    {
        return ::CreateWindowExA(0, "STATIC", "", WS_CHILD | style, x, y, 40, 30, parent,
                                 (HMENU)(INT_PTR)id, nullptr, nullptr);
    }

    CDropWnd m_window;
};

TEST_F(AfxWndWrappers, DescendantsAreFoundByIdDepthFirst)
{
    HWND group = Child(m_window.m_hWnd, 1, 0, 0);
    HWND deep = Child(group, 5, 0, 0);
    // Shares id 5 with deep, so only the search order decides which of the two is found.
    HWND later = Child(m_window.m_hWnd, 5, 100, 0);
    ASSERT_TRUE(group && deep && later);
    CWnd* found = m_window.GetDescendantWindow(5);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(deep, found->m_hWnd) << "the first child's subtree comes before its sibling";
    // Only windows with objects of their own count with bOnlyPerm.
    EXPECT_EQ(nullptr, m_window.GetDescendantWindow(5, TRUE));
    CWnd own;
    ASSERT_TRUE(own.SubclassWindow(later));
    ASSERT_NE(nullptr, m_window.GetDescendantWindow(5, TRUE));
    EXPECT_EQ(&own, m_window.GetDescendantWindow(5, TRUE));
    // Detaches the handle before own goes out of scope, leaving the STATIC to the parent.
    own.UnsubclassWindow();
    EXPECT_EQ(nullptr, m_window.GetDescendantWindow(77));
}

TEST_F(AfxWndWrappers, TheChildUnderAPointAndTheScrollRange)
{
    HWND child = Child(m_window.m_hWnd, 3, 50, 50);
    ASSERT_NE(nullptr, child);
    // The child covers x 50 to 89 and y 50 to 79, so (60, 60) hits it, while (5, 5) yields the
    // parent itself rather than null.
    EXPECT_EQ(child, m_window.ChildWindowFromPoint(CPoint(60, 60))->m_hWnd);
    EXPECT_EQ(m_window.m_hWnd, m_window.ChildWindowFromPoint(CPoint(5, 5))->m_hWnd);

    m_window.SetScrollRange(SB_VERT, -5, 250, FALSE);
    int low = 0, high = 0;
    m_window.GetScrollRange(SB_VERT, &low, &high);
    EXPECT_EQ(-5, low);
    EXPECT_EQ(250, high);
}

TEST_F(AfxWndWrappers, DroppedFilesReachTheMapOnlyOnceAccepted)
{
    std::vector<std::string> files = {"/tmp/one.gif", "/tmp/two words.flc"};
    EXPECT_FALSE(kinemo::testing::DropFiles(m_window.m_hWnd, files, POINT{10, 10}));
    m_window.DragAcceptFiles();
    ASSERT_TRUE(kinemo::testing::DropFiles(m_window.m_hWnd, files, POINT{10, 10}));
    // m_files is filled only when OnDropFiles runs, so messages are pumped before the comparison.
    kinemo::testing::PumpUntilIdle();
    EXPECT_EQ(files, m_window.m_files);
    m_window.DragAcceptFiles(FALSE);
    EXPECT_FALSE(kinemo::testing::DropFiles(m_window.m_hWnd, files, POINT{10, 10}));
}

} // namespace
