/*
 * Checks that the window keeps the two numbers given to its constructor, holds four cursors, and
 * shows the chosen one when it receives WM_SETCURSOR. The cursors can be read before any window
 * exists; CreateEx is needed for the message part.
 */
#include <shell/cursor_holding_window.h>

#include "shell_test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(CursorHoldingWindow, ItHoldsFourCursorsAndShowsTheChosenOne)
{
    CCursorHoldingWnd window(3, 4);
    EXPECT_EQ(window.GetFirstValue(), 3);
    EXPECT_EQ(window.GetSecondValue(), 4);
    EXPECT_EQ(window.m_nHotItem, -1);
    EXPECT_EQ(window.m_nInsertItem, -1);
    EXPECT_EQ(window.GetHeldCursor(CCursorHoldingWnd::kRefused), ::LoadCursorA(nullptr, IDC_NO));
    EXPECT_EQ(window.GetHeldCursor(CCursorHoldingWnd::kArrow), ::LoadCursorA(nullptr, IDC_ARROW));
    for (int kind : {CCursorHoldingWnd::kFirst, CCursorHoldingWnd::kSecond})
        EXPECT_NE(window.GetHeldCursor(kind), nullptr) << kind;
    EXPECT_NE(window.GetHeldCursor(CCursorHoldingWnd::kFirst),
              window.GetHeldCursor(CCursorHoldingWnd::kSecond));
    EXPECT_EQ(window.GetHeldCursor(4), nullptr);

    ASSERT_TRUE(window.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE,
                                CRect(0, 0, 40, 30), nullptr, 0));
    for (int kind : {CCursorHoldingWnd::kRefused, CCursorHoldingWnd::kFirst,
                     CCursorHoldingWnd::kSecond, CCursorHoldingWnd::kArrow}) {
        SCOPED_TRACE(kind);
        window.ChooseCursor(kind);
        // A nonzero answer tells Windows that the cursor has been set, which keeps default
        // handling from replacing it.
        EXPECT_TRUE(window.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(window.m_hWnd),
                                       MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
        EXPECT_EQ(::GetCursor(), window.GetHeldCursor(kind));
    }
    // 9 is no cursor kind, so the choice is ignored and kArrow, the last one chosen in the loop,
    // stays.
    window.ChooseCursor(9);
    EXPECT_EQ(window.GetChosenCursor(), CCursorHoldingWnd::kArrow);
}

} // namespace
