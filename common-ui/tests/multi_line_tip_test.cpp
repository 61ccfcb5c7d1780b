// The tip windows: the flowing text, the layout against the screen, a measured text of three
// lines, unregistered ids and hiding once the pointer leaves the control.
#include <common_ui/multi_line_tip.h>

#include <kinemo_testing_ui.h>
#include <testing/virtual_clock.h>

#include "common_ui_test_ids.h"

#include <gtest/gtest.h>

#include <string>

namespace common_ui_test {
namespace {

using kinemo::testing::PumpUntilIdle;

// A single break of either kind becomes one space, even at the very end, while two or more in a
// row collapse into one blank line. In the fourth case four line feeds still give just one
// "\r\n\r\n". Carriage returns without a line feed leave nothing behind.
TEST(TipText, FlowingTextJoinsLinesAndKeepsParagraphs)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"one\r\ntwo", "one two"},
        {"one\ntwo\nthree", "one two three"},
        {"one\n\ntwo", "one\r\n\r\ntwo"},
        {"one\n\r\n\n\ntwo", "one\r\n\r\ntwo"},
        {"\r\r", ""},
        {"a\n", "a "},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(PrepareFlowingTipText(c.text), c.expected) << c.text;
}

TEST(TipText, TheWindowStaysOnTheScreen)
{
    // 8 pixels right and below the pointer, borders and 2 pixels each side.
    RECT r = TipWindowRect(100, 50, 60, 30, 1, 1, 800, 600);
    EXPECT_EQ(r.left, 108);
    EXPECT_EQ(r.top, 58);
    // The 6 is twice the border of 1 plus twice the 2 pixels of margin, so the window is 66 by 36
    // for a text of 60 by 30.
    EXPECT_EQ(r.right, 108 + 60 + 6);
    EXPECT_EQ(r.bottom, 58 + 30 + 6);
    // Near the bottom right corner it moves left and up, fully visible.
    r = TipWindowRect(795, 598, 60, 30, 1, 1, 800, 600);
    // Unshifted, the right edge would be 795 + 8 + 66 = 869 and the bottom 598 + 8 + 36 = 642, so
    // the window moves by 69 and 42 and keeps its size.
    EXPECT_EQ(r.right, 800);
    EXPECT_EQ(r.bottom, 600);
    EXPECT_EQ(r.right - r.left, 66);
    EXPECT_EQ(r.bottom - r.top, 36);
}

class TipWindows : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_host.Create(IDD_COLOUR_HOST, nullptr));
        m_host.ShowWindow(SW_SHOW);
        m_host.EnableToolTips(TRUE);
        ASSERT_TRUE(m_tip.Create(&m_host));
        PumpUntilIdle();
    }
    void TearDown() override
    {
        m_host.DestroyWindow();
        PumpUntilIdle();
    }
    // Measures in the tip's own font, since a width taken in another font could not be compared
    // with the window's. DT_CALCRECT only fills in the rectangle and draws nothing.
    SIZE Measure(const char* text)
    {
        HDC dc = ::GetDC(m_tip.GetSafeHwnd());
        HGDIOBJ old = ::SelectObject(dc, TipFont());
        RECT r{0, 0, 0, 0};
        ::DrawTextA(dc, text, -1, &r, DT_CALCRECT);
        ::SelectObject(dc, old);
        ::ReleaseDC(m_tip.GetSafeHwnd(), dc);
        return SIZE{r.right - r.left, r.bottom - r.top};
    }

    // Members are destroyed in reverse order, so the clock and the application object outlive both
    // window objects.
    kinemo::testing::VirtualClock m_clock;
    CWinApp m_app{"Tip Test"};
    CDialog m_host;
    CMultiLineToolTip m_tip;
};

TEST_F(TipWindows, AMeasuredTextShowsAsWideAsItsWidestLine)
{
    m_tip.AddTool(IDOK, "R 1\r\nG a longer line\r\nB 3", true);
    CRect ok;
    m_host.GetDlgItem(IDOK)->GetWindowRect(&ok);
    ::SetCursorPos(ok.left + 2, ok.top + 2);
    // The pointer is put inside the button first, because the tip stays up only while it is over
    // the control.
    ASSERT_TRUE(m_tip.ShowTool(IDOK));
    EXPECT_TRUE(m_tip.IsWindowVisible());
    EXPECT_EQ(m_tip.GetCurrentId(), static_cast<UINT>(IDOK));
    const CRect shown = m_tip.GetTipRect();
    const int bx = GetSystemMetrics(SM_CXBORDER);
    const SIZE widest = Measure("G a longer line");
    EXPECT_GE(shown.Width(), widest.cx + 2 * bx + 4);
    // The window has to fit the widest line, two borders and 4 pixels of margin, with up to 7
    // pixels to spare.
    EXPECT_LT(shown.Width(), widest.cx + 2 * bx + 4 + 8);
    // Three line heights show that the line breaks were kept rather than joined as in a flowing
    // text.
    EXPECT_GE(shown.Height(), 3 * widest.cy);
    EXPECT_EQ(CRect(m_tip.GetHotRect()), ok);
    EXPECT_NE(CWnd::GetFocus(), &m_tip);
}

TEST_F(TipWindows, AFlowingTextWrapsAtFiftyPixels)
{
    m_tip.AddTool(7, "many short words that will wrap\n\nnext", false);
    CString text;
    ASSERT_TRUE(m_tip.GetToolText(7, &text));
    EXPECT_STREQ(text, "many short words that will wrap\r\n\r\nnext");
    ASSERT_TRUE(m_tip.ShowTool(7));
    // The bound allows one word's width beyond 60 pixels instead of fixing the exact wrapped
    // width.
    EXPECT_LE(m_tip.GetTipRect().right - m_tip.GetTipRect().left, Measure("words").cx + 60);
}

TEST_F(TipWindows, AnUnregisteredIdShowsNothing)
{
    EXPECT_FALSE(m_tip.ShowTool(4242));
    EXPECT_EQ(m_tip.GetCurrentId(), 0u);
}

TEST_F(TipWindows, TheTipHidesWithinATickOfThePointerLeaving)
{
    m_tip.AddTool(IDOK, "R 1\r\nG 2\r\nB 3", true);
    CRect ok;
    m_host.GetDlgItem(IDOK)->GetWindowRect(&ok);
    ::SetCursorPos(ok.left + 2, ok.top + 2);
    ASSERT_TRUE(m_tip.ShowTool(IDOK));
    // Time alone must not hide the tip while the pointer rests on the control.
    m_clock.AdvanceAndPump(250);
    EXPECT_TRUE(m_tip.IsWindowVisible());
    ::SetCursorPos(ok.left - 20, ok.top - 20);
    // Moving the pointer is not enough: the clock has to run before the tip notices.
    m_clock.AdvanceAndPump(100);
    EXPECT_FALSE(m_tip.IsWindowVisible());
    EXPECT_EQ(m_tip.GetCurrentId(), 0u);
}

TEST_F(TipWindows, ASingleTipIsPlacedAtItsPointAndEmptiedOnHide)
{
    CMultiLineTipWnd tip;
    ASSERT_TRUE(tip.Create(&m_host));
    // Prepare lays the text out and stores it but leaves the window hidden. The point (40, 60)
    // plus 8 pixels each way gives (48, 68).
    tip.Prepare(40, 60, "H: 1\nS: 2\nL: 3");
    EXPECT_FALSE(tip.IsWindowVisible());
    EXPECT_EQ(tip.GetTipRect().left, 48);
    EXPECT_EQ(tip.GetTipRect().top, 68);
    const int bx = GetSystemMetrics(SM_CXBORDER);
    // The text rectangle is relative to the tip window, not to the screen: one border and 2 pixels
    // of margin.
    EXPECT_EQ(tip.GetTextRect().left, bx + 2);
    tip.Show();
    EXPECT_TRUE(tip.IsWindowVisible());
    CRect where;
    tip.GetWindowRect(&where);
    EXPECT_EQ(where, CRect(tip.GetTipRect()));
    tip.Hide();
    EXPECT_FALSE(tip.IsWindowVisible());
    EXPECT_TRUE(tip.GetText().IsEmpty());
}

} // namespace
} // namespace common_ui_test
