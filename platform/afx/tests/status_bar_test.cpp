// The status bar of a frame: panes sized from their strings with one stretching, the message
// line with its prompts, a bar that takes WM_SETTEXT itself, tips from the frame, and idle
// passes that change nothing when nothing changed.
#include <afxwin.h>
#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/afx_docview_ids.h"

namespace {

int g_frameNumber = 0;

class CBarFrame : public CFrameWnd
{
  public:
    CStatusBar m_wndStatusBar;
    afx_msg void OnUpdateFrame(CCmdUI* pCmdUI)
    {
        CString text;
        text.Format("Frame %d", g_frameNumber);
        pCmdUI->SetText(text);
    }
    afx_msg void OnUpdateZoom(CCmdUI* pCmdUI) { pCmdUI->Enable(g_frameNumber > 0); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBarFrame, CFrameWnd)
ON_UPDATE_COMMAND_UI(ID_PANE_FRAME, OnUpdateFrame)
ON_UPDATE_COMMAND_UI(ID_PANE_ZOOM, OnUpdateZoom)
END_MESSAGE_MAP()

// A bar that shows the message line its own way, as the shell's progress bar does.
class CInterceptingBar : public CStatusBar
{
  public:
    std::vector<std::string> m_texts;
    afx_msg LRESULT OnSetText(WPARAM, LPARAM lParam)
    {
        m_texts.push_back(reinterpret_cast<LPCSTR>(lParam));
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CInterceptingBar, CStatusBar)
ON_MESSAGE(WM_SETTEXT, OnSetText)
END_MESSAGE_MAP()

const UINT kIndicators[] = {ID_SEPARATOR, ID_PANE_FRAME, ID_PANE_ZOOM};

class AfxStatusBar : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        g_frameNumber = 0;
        m_frame = new CBarFrame;
        ASSERT_TRUE(m_frame->Create(nullptr, "Bars", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                    CRect(0, 0, 500, 300)));
        ASSERT_TRUE(m_frame->m_wndStatusBar.Create(m_frame));
        EXPECT_TRUE(m_frame->m_wndStatusBar.SetIndicators(kIndicators, 3));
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
    int TextWidth(const char* text)
    {
        CClientDC dc(&m_frame->m_wndStatusBar);
        HGDIOBJ old = ::SelectObject(dc.m_hDC, ::GetStockObject(DEFAULT_GUI_FONT));
        SIZE size{};
        ::GetTextExtentPoint32A(dc.m_hDC, text, (int)strlen(text), &size);
        ::SelectObject(dc.m_hDC, old);
        return size.cx;
    }
    CWinApp m_app{"Bars"};
    CBarFrame* m_frame = nullptr;
};

TEST_F(AfxStatusBar, PanesAreSizedFromTheirStringsAndTheFirstPlainOneStretches)
{
    CStatusBar& bar = m_frame->m_wndStatusBar;
    EXPECT_EQ(bar.CommandToIndex(ID_SEPARATOR), 0);
    EXPECT_EQ(bar.CommandToIndex(ID_PANE_FRAME), 1);
    EXPECT_EQ(bar.CommandToIndex(ID_PANE_ZOOM), 2);
    EXPECT_EQ(bar.CommandToIndex(12345), -1);
    UINT id = 0, style = 0;
    int width = 0;
    bar.GetPaneInfo(0, id, style, width);
    EXPECT_EQ(style, (UINT)(SBPS_NOBORDERS | SBPS_STRETCH));
    bar.GetPaneInfo(1, id, style, width);
    EXPECT_EQ(width, TextWidth("Frame 00000"));

    // The bar sits at the bottom across the frame; the fixed panes end at its right edge.
    CRect client, barRect, pane0, pane1, pane2;
    m_frame->GetClientRect(&client);
    bar.GetWindowRect(&barRect);
    m_frame->ScreenToClient(&barRect);
    EXPECT_EQ(barRect.bottom, client.bottom);
    EXPECT_EQ(barRect.Width(), client.Width());
    bar.GetItemRect(0, &pane0);
    bar.GetItemRect(1, &pane1);
    bar.GetItemRect(2, &pane2);
    EXPECT_EQ(pane1.Width(), TextWidth("Frame 00000") + 6);
    EXPECT_EQ(pane2.Width(), TextWidth("1:1") + 6);
    EXPECT_EQ(pane2.right, barRect.Width());
    EXPECT_LT(pane0.right, pane1.left);

    // A wider frame widens only the stretching pane.
    m_frame->MoveWindow(0, 0, 700, 300);
    CRect wider0, wider1;
    bar.GetItemRect(0, &wider0);
    bar.GetItemRect(1, &wider1);
    EXPECT_EQ(wider0.Width(), pane0.Width() + 200);
    EXPECT_EQ(wider1.Width(), pane1.Width());

    // The stretch can move to another pane.
    bar.SetPaneInfo(0, ID_SEPARATOR, SBPS_NOBORDERS, 50);
    bar.SetPaneInfo(1, ID_PANE_FRAME, SBPS_STRETCH, 0);
    bar.GetItemRect(0, &pane0);
    bar.GetItemRect(1, &pane1);
    EXPECT_EQ(pane0.Width(), 50 + 6);
    EXPECT_GT(pane1.Width(), 300);
}

TEST_F(AfxStatusBar, TheMessageLineShowsPromptsWhileAMenuIsOpenAndTheIdleTextAfter)
{
    CStatusBar& bar = m_frame->m_wndStatusBar;
    m_frame->SetMessageText("Loading");
    EXPECT_EQ(bar.GetPaneText(0), "Loading");
    m_frame->SendMessage(WM_MENUSELECT, MAKEWPARAM(ID_ROUTE_VIEW, MF_STRING), 1);
    EXPECT_EQ(bar.GetPaneText(0), "Handled by the view");
    m_frame->SendMessage(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    EXPECT_EQ(bar.GetPaneText(0), "Ready");
    // The control's own text of part 0 follows.
    char text[64] = {};
    ::SendMessageA(bar.m_hWnd, SB_GETTEXTA, 0, (LPARAM)text);
    EXPECT_STREQ(text, "Ready");
}

TEST_F(AfxStatusBar, ABarThatTakesWmSetTextGetsTheMessageLine)
{
    CInterceptingBar* bar = new CInterceptingBar;
    bar->m_bAutoDelete = TRUE;
    m_frame->m_wndStatusBar.DestroyWindow();
    ASSERT_TRUE(bar->Create(m_frame));
    bar->SetIndicators(kIndicators, 3);
    m_frame->SetMessageText("Rendering");
    m_frame->SetMessageText(AFX_IDS_IDLEMESSAGE);
    EXPECT_EQ(bar->m_texts, (std::vector<std::string>{"Rendering", "Ready"}));
    EXPECT_EQ(bar->GetPaneText(0), "");
}

TEST_F(AfxStatusBar, IdlePassesUpdateThePanesAndStandStillWhenNothingChanged)
{
    CStatusBar& bar = m_frame->m_wndStatusBar;
    // The idle loop as the thread runs it: until no more idle work is asked for.
    auto idlePass = [&] {
        LONG count = 0;
        MSG msg;
        while (!::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) && m_app.OnIdle(count++) &&
               count < 100) {
        }
        return count;
    };
    g_frameNumber = 12;
    LONG first = idlePass();
    EXPECT_EQ(bar.GetPaneText(1), "Frame 12");
    EXPECT_FALSE(bar.GetPaneStyle(2) & SBPS_DISABLED);
    kinemo::testing::PumpUntilIdle();

    // Nothing new: the pass asks for no painting and leaves nothing in the queue.
    LONG second = idlePass();
    EXPECT_EQ(second, first);
    EXPECT_FALSE(::GetUpdateRect(bar.m_hWnd, nullptr, FALSE));
    MSG msg;
    EXPECT_FALSE(::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));

    g_frameNumber = 0;
    idlePass();
    EXPECT_TRUE(bar.GetPaneStyle(2) & SBPS_DISABLED);
    EXPECT_TRUE(::GetUpdateRect(bar.m_hWnd, nullptr, FALSE));
}

TEST_F(AfxStatusBar, TheFrameAnswersTipsWithThePromptsSecondPart)
{
    struct Case
    {
        UINT id;
        const char* tip;
    };
    const Case cases[] = {
        {ID_ROUTE_VIEW, "View command"},
        {ID_FILE_SAVE, "Save"},
        {ID_PANE_FRAME, "Frame 00000"}, // one part: all of it
        // Cut to the 80 bytes of the tip's buffer, its terminator included.
        {ID_TOOL_LONG,
         "A tip far longer than a tip line holds, so that the frame must cut it at its bu"},
    };
    for (const Case& c : cases) {
        TOOLTIPTEXTA info{};
        info.hdr.hwndFrom = nullptr;
        info.hdr.idFrom = c.id;
        info.hdr.code = TTN_NEEDTEXTA;
        m_frame->SendMessage(WM_NOTIFY, c.id, (LPARAM)&info);
        ASSERT_NE(info.lpszText, nullptr) << c.id;
        EXPECT_STREQ(info.lpszText, c.tip) << c.id;
    }
}

} // namespace
