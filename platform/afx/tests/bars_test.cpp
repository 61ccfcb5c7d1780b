// Toolbars and dialog bars of a frame: buttons from a TOOLBAR resource, their states from the
// frame's handlers at idle time, tips asked of the bar and then of the frame, drop-down lists,
// dialog-bar controls without a handler disabled, and the layout of several bars.
#include <afxwin.h>
#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/afx_docview_ids.h"

namespace {

std::vector<std::string> g_log;

// A toolbar that answers the tip of one of its buttons itself.
class COwnTipsToolBar : public CToolBar
{
  public:
    afx_msg BOOL OnNeedText(UINT, NMHDR* pNMHDR, LRESULT*)
    {
        if (pNMHDR->idFrom != ID_TOOL_UNDO)
            return FALSE;
        auto* info = reinterpret_cast<TOOLTIPTEXTA*>(pNMHDR);
        strcpy(info->szText, "Undo 3 changes");
        info->lpszText = info->szText;
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(COwnTipsToolBar, CToolBar)
ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTA, 0, 0xFFFF, OnNeedText)
END_MESSAGE_MAP()

class CBarsFrame : public CFrameWnd
{
  public:
    BOOL m_bGrid = FALSE;
    afx_msg void OnRouteView() { g_log.push_back("view command"); }
    afx_msg void OnGrid() { m_bGrid = !m_bGrid; }
    afx_msg void OnUpdateGrid(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_bGrid); }
    afx_msg void OnDialogButton() { g_log.push_back("dialog button"); }
    afx_msg void OnUndoList(NMHDR* pNMHDR, LRESULT* pResult)
    {
        g_log.push_back("undo list " +
                        std::to_string(reinterpret_cast<NMTOOLBARA*>(pNMHDR)->iItem));
        *pResult = TBDDRET_DEFAULT;
    }
    afx_msg void OnUndo() { g_log.push_back("undo"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBarsFrame, CFrameWnd)
ON_COMMAND(ID_ROUTE_VIEW, OnRouteView)
ON_COMMAND(ID_TOOL_CHECK, OnGrid)
ON_UPDATE_COMMAND_UI(ID_TOOL_CHECK, OnUpdateGrid)
ON_COMMAND(ID_DIALOGBAR_BUTTON, OnDialogButton)
ON_COMMAND(ID_TOOL_UNDO, OnUndo)
ON_NOTIFY(TBN_DROPDOWN, AFX_IDW_TOOLBAR, OnUndoList)
END_MESSAGE_MAP()

const UINT kIndicators[] = {ID_SEPARATOR, ID_PANE_FRAME};

class AfxBars : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        g_log.clear();
        m_frame = new CBarsFrame;
        ASSERT_TRUE(m_frame->Create(nullptr, "Bars", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                    CRect(0, 0, 520, 360)));
        ASSERT_TRUE(
            m_tools.Create(m_frame, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY));
        ASSERT_TRUE(m_tools.LoadToolBar(IDR_TEST_TOOLBAR));
        ASSERT_TRUE(m_dialogBar.Create(m_frame, IDD_TEST_DIALOGBAR, WS_VISIBLE | CBRS_TOP,
                                       AFX_IDW_DIALOGBAR));
        ASSERT_TRUE(m_status.Create(m_frame));
        m_status.SetIndicators(kIndicators, 2);
        ASSERT_TRUE(m_pane.CreateEx(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 1, 1),
                                    m_frame, AFX_IDW_PANE_FIRST));
        m_frame->RecalcLayout();
        m_app.m_pMainWnd = m_frame;
        kinemo::testing::PumpUntilIdle();
    }
    void TearDown() override
    {
        m_app.m_pMainWnd = nullptr;
        m_frame->DestroyWindow();
        kinemo::testing::PumpUntilIdle();
    }
    CRect InFrame(CWnd& window)
    {
        CRect r;
        window.GetWindowRect(&r);
        m_frame->ScreenToClient(&r);
        return r;
    }
    std::string Tip(CWnd& from, UINT id)
    {
        TOOLTIPTEXTA info{};
        info.hdr.hwndFrom = nullptr;
        info.hdr.idFrom = id;
        info.hdr.code = TTN_NEEDTEXTA;
        from.SendMessage(WM_NOTIFY, id, (LPARAM)&info);
        return info.lpszText ? info.lpszText : "(none)";
    }
    CWinApp m_app{"Bars"};
    CBarsFrame* m_frame = nullptr;
    COwnTipsToolBar m_tools;
    CDialogBar m_dialogBar;
    CStatusBar m_status;
    CWnd m_pane;
};

TEST_F(AfxBars, AToolbarFromItsResourceFindsItsButtonsByCommand)
{
    EXPECT_EQ(m_tools.GetCount(), 4);
    EXPECT_EQ(m_tools.CommandToIndex(ID_ROUTE_VIEW), 0);
    EXPECT_EQ(m_tools.CommandToIndex(ID_TOOL_CHECK), 2);
    EXPECT_EQ(m_tools.CommandToIndex(ID_TOOL_UNDO), 3);
    EXPECT_EQ(m_tools.CommandToIndex(4242), -1);
    EXPECT_EQ(m_tools.GetItemID(1), (UINT)ID_SEPARATOR);
    CRect first, check, undo;
    m_tools.GetItemRect(0, &first);
    m_tools.GetItemRect(2, &check);
    m_tools.GetItemRect(3, &undo);
    // 16 x 15 images give 23 x 22 buttons; the separator between takes 6.
    EXPECT_EQ(first.Width(), 23);
    EXPECT_EQ(first.Height(), 22);
    EXPECT_EQ(check.left, first.right + 6);
    EXPECT_EQ(undo.left, check.right);

    // A click inside a button reaches the frame as its command.
    kinemo::testing::Click(m_tools.m_hWnd, first.CenterPoint().x, first.CenterPoint().y);
    kinemo::testing::PumpUntilIdle();
    EXPECT_EQ(g_log, (std::vector<std::string>{"view command"}));
}

TEST_F(AfxBars, IdlePassesSetCheckedButtonsAndDisableThoseWithoutAHandler)
{
    m_app.OnIdle(0);
    int check = m_tools.CommandToIndex(ID_TOOL_CHECK);
    EXPECT_FALSE(m_tools.GetButtonStyle(check) & TBBS_CHECKED);
    m_frame->SendMessage(WM_COMMAND, ID_TOOL_CHECK);
    m_app.OnIdle(0);
    EXPECT_TRUE(m_tools.GetButtonStyle(check) & TBBS_CHECKED);
    EXPECT_FALSE(m_tools.GetButtonStyle(m_tools.CommandToIndex(ID_ROUTE_VIEW)) & TBBS_DISABLED);

    // The dialog bar's button with a handler stays; the one without is disabled, the label
    // is left alone.
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(m_dialogBar.m_hWnd, ID_DIALOGBAR_BUTTON)));
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(m_dialogBar.m_hWnd, ID_DIALOGBAR_ORPHAN)));
    // Its commands go to the frame.
    ::SendMessageA(m_dialogBar.m_hWnd, WM_COMMAND, MAKEWPARAM(ID_DIALOGBAR_BUTTON, BN_CLICKED),
                   (LPARAM)::GetDlgItem(m_dialogBar.m_hWnd, ID_DIALOGBAR_BUTTON));
    EXPECT_EQ(g_log, (std::vector<std::string>{"dialog button"}));
}

TEST_F(AfxBars, TipsComeFromTheBarFirstAndThenFromItsFrame)
{
    EXPECT_EQ(Tip(m_tools, ID_TOOL_UNDO), "Undo 3 changes");
    EXPECT_EQ(Tip(m_tools, ID_TOOL_CHECK), "Grid");
    EXPECT_EQ(Tip(m_tools, ID_ROUTE_VIEW), "View command");
    // The hit test names the button under the point for the thread's tooltip.
    CRect undo;
    m_tools.GetItemRect(3, &undo);
    TOOLINFOA tool{};
    tool.cbSize = sizeof tool;
    EXPECT_EQ(m_tools.OnToolHitTest(undo.CenterPoint(), &tool), (INT_PTR)ID_TOOL_UNDO);
    EXPECT_EQ(tool.hwnd, m_tools.m_hWnd);
    EXPECT_EQ(tool.lpszText, LPSTR_TEXTCALLBACK);
    CRect separator;
    m_tools.GetItemRect(1, &separator);
    EXPECT_EQ(m_tools.OnToolHitTest(separator.CenterPoint(), nullptr), -1);
    // With the flyby style the frame's line shows the prompt of the button under the mouse.
    kinemo::testing::MouseMove(m_tools.m_hWnd, undo.CenterPoint().x, undo.CenterPoint().y);
    kinemo::testing::PumpUntilIdle();
    EXPECT_EQ(m_status.GetPaneText(0), "Undo the last change");
}

TEST_F(AfxBars, ADropDownButtonAsksTheFrameForItsList)
{
    m_tools.SetButtonStyle(3, TBBS_DROPDOWN);
    CRect undo;
    m_tools.GetItemRect(3, &undo);
    kinemo::testing::Click(m_tools.m_hWnd, undo.CenterPoint().x, undo.CenterPoint().y);
    kinemo::testing::PumpUntilIdle();
    EXPECT_EQ(g_log, (std::vector<std::string>{"undo list " + std::to_string(ID_TOOL_UNDO)}));
}

TEST_F(AfxBars, BarsLieAtTheirSidesInCreationOrderWithTheStatusBarLowest)
{
    CRect client, tools = InFrame(m_tools), dialog = InFrame(m_dialogBar),
                  status = InFrame(m_status), pane = InFrame(m_pane);
    m_frame->GetClientRect(&client);
    EXPECT_EQ(tools.top, 0);
    EXPECT_EQ(tools.Width(), client.Width());
    EXPECT_EQ(dialog.top, tools.bottom);
    EXPECT_EQ(status.bottom, client.bottom);
    EXPECT_EQ(pane.top, dialog.bottom);
    EXPECT_EQ(pane.bottom, status.top);
    // Hiding a bar through its command gives its room to the view.
    m_frame->SendMessage(WM_COMMAND, ID_VIEW_TOOLBAR);
    EXPECT_FALSE(m_tools.IsVisible());
    EXPECT_EQ(InFrame(m_dialogBar).top, 0);
    EXPECT_EQ(InFrame(m_pane).top, dialog.Height());
}

} // namespace
