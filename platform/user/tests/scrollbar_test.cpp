// The SCROLLBAR class: range, position and the codes clicks send.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commctrl.h"
#include "control_parent.h"
#include "kinemo_testing_ui.h"
#include "windows.h"

namespace {

using kinemo::testing::PumpUntilIdle;
using kinemo::user::test::MakeWindow;
using kinemo::user::test::Parent;
using kinemo::user::test::TextOf;

TEST(UserScrollBars, ControlKeepsRangeAndClicksSendScrollCodes)
{
    Parent parent;
    HWND bar = parent.Add("ScrollBar", "", SBS_HORZ, {10, 10, 210, 26}, 9);
    SetScrollRange(bar, SB_CTL, 0, 100, FALSE);
    SetScrollPos(bar, SB_CTL, 50, TRUE);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 50);
    // The bar is 200 by 16 pixels and the points are relative to it, so x = 196 falls in the last
    // 16 pixels, where the right arrow is.
    kinemo::testing::Click(bar, 3, 8);   // the left arrow
    kinemo::testing::Click(bar, 196, 8); // the right arrow
    kinemo::testing::Click(bar, 30, 8);  // the track left of the thumb
    PumpUntilIdle();
    std::vector<int> codes;
    // Each click also ends with SB_ENDSCROLL. Those are left out so that only the codes of the
    // three clicks are compared, in their order.
    for (auto [m, c] : parent.scrolls)
        if (c != SB_ENDSCROLL)
            codes.push_back(c);
    EXPECT_EQ(codes, (std::vector<int>{SB_LINELEFT, SB_LINERIGHT, SB_PAGELEFT}));
}

TEST(UserScrollBars, ScrollInfoKeepsThePositionWithinRangeAndPage)
{
    struct Case
    {
        UINT mask;
        int min, max;
        UINT page;
        int pos;
        int gotMin, gotMax;
        UINT gotPage;
        int gotPos;
    };
    // The rows build on each other, and values that the mask does not name are ignored. The
    // position may go up to max - page + 1: a page of 10 moves it from 100 to 91, and in the last
    // row 45 becomes 50 - 20 + 1 = 31. A page of 500 is cut to the whole range, 100 - 0 + 1 = 101,
    // which leaves 0 as the only position.
    const Case cases[] = {
        {SIF_RANGE | SIF_POS, 0, 100, 0, 40, 0, 100, 0, 40},
        {SIF_POS, 0, 0, 0, 150, 0, 100, 0, 100},
        {SIF_PAGE, 0, 0, 10, 0, 0, 100, 10, 91}, // the last page starts at max - page + 1
        {SIF_POS, 0, 0, 0, -5, 0, 100, 10, 0},
        {SIF_PAGE, 0, 0, 500, 0, 0, 100, 101, 0},            // no page beyond the whole range
        {SIF_RANGE | SIF_PAGE, 20, 10, 0, 0, 20, 20, 0, 20}, // max below min becomes min
        {SIF_RANGE | SIF_PAGE | SIF_POS, -50, 50, 20, 45, -50, 50, 20, 31},
    };
    Parent parent;
    HWND bar = parent.Add("ScrollBar", "", SBS_HORZ, {10, 10, 210, 26}, 9);
    for (const Case& c : cases) {
        SCROLLINFO in{sizeof in, c.mask, c.min, c.max, c.page, c.pos, 0};
        int answered = SetScrollInfo(bar, SB_CTL, &in, TRUE);
        SCROLLINFO out{sizeof out, SIF_ALL, 0, 0, 0, 0, 0};
        ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, &out));
        EXPECT_EQ(out.nMin, c.gotMin) << c.mask << " " << c.pos;
        EXPECT_EQ(out.nMax, c.gotMax) << c.mask << " " << c.pos;
        EXPECT_EQ(out.nPage, c.gotPage) << c.mask << " " << c.pos;
        EXPECT_EQ(out.nPos, c.gotPos) << c.mask << " " << c.pos;
        // The call answers with the position after it was limited, not with the one asked for.
        EXPECT_EQ(answered, c.gotPos);
    }
    // The control's own messages read the same state.
    EXPECT_EQ(SendMessageA(bar, SBM_GETPOS, 0, 0), 31);
    // Setting a position answers with the one before it, so this still gives 31.
    EXPECT_EQ(SendMessageA(bar, SBM_SETPOS, 0, TRUE), 31);
    int low = 0, high = 0;
    SendMessageA(bar, SBM_GETRANGE, reinterpret_cast<WPARAM>(&low),
                 reinterpret_cast<LPARAM>(&high));
    EXPECT_EQ(low, -50);
    EXPECT_EQ(high, 50);
}

TEST(UserScrollBars, TheControlsBarIsOnlyAScrollBarControls)
{
    Parent parent;
    HWND edit = parent.Add("Edit", "text", 0, {10, 10, 210, 30}, 1);
    SCROLLINFO info{sizeof info, SIF_ALL, 0, 10, 0, 5, 0};
    // A control of another class has no bar of its own: nothing is read or written.
    EXPECT_EQ(SetScrollInfo(edit, SB_CTL, &info, TRUE), 0);
    EXPECT_EQ(SetScrollPos(edit, SB_CTL, 3, TRUE), 0);
    EXPECT_FALSE(GetScrollInfo(edit, SB_CTL, &info));
    // The parent window is no scroll bar control either, so SB_CTL fails for it too, although it
    // can have bars of its own.
    EXPECT_FALSE(SetScrollRange(parent.window, SB_CTL, 0, 5, FALSE));
    EXPECT_EQ(kinemo::user::test::TextOf(edit), "text");
    // The edit control must still work as before after the refused calls, so its selection is set
    // and read back.
    SendMessageA(edit, EM_SETSEL, 1, 2);
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 2u);
    // A window's own bars are kept apart.
    SetScrollRange(parent.window, SB_VERT, 0, 50, FALSE);
    SetScrollPos(parent.window, SB_VERT, 20, FALSE);
    SetScrollRange(parent.window, SB_HORZ, 0, 10, FALSE);
    EXPECT_EQ(GetScrollPos(parent.window, SB_VERT), 20);
    // Still 0 although the vertical bar was moved to 20: the two bars share no state.
    EXPECT_EQ(GetScrollPos(parent.window, SB_HORZ), 0);
    // 7 names no bar at all, so the call has to fail.
    EXPECT_FALSE(SetScrollRange(parent.window, 7, 0, 5, FALSE));
}

TEST(UserScrollBars, KeysSendTheirCodes)
{
    struct Case
    {
        int key;
        int code;
    };
    // Left and right answer with the same codes as up and down, even on this vertical bar.
    const Case cases[] = {{VK_UP, SB_LINEUP},      {VK_LEFT, SB_LINEUP},  {VK_DOWN, SB_LINEDOWN},
                          {VK_RIGHT, SB_LINEDOWN}, {VK_PRIOR, SB_PAGEUP}, {VK_NEXT, SB_PAGEDOWN},
                          {VK_HOME, SB_TOP},       {VK_END, SB_BOTTOM}};
    Parent parent;
    HWND bar = parent.Add("ScrollBar", "", SBS_VERT, {10, 10, 26, 210}, 9);
    // The keys go to the window that has the focus.
    SetFocus(bar);
    for (const Case& c : cases) {
        // Cleared for each key, so the list below holds just the code and the SB_ENDSCROLL that
        // follows it.
        parent.scrolls.clear();
        kinemo::testing::PressKey(c.key);
        PumpUntilIdle();
        EXPECT_EQ(parent.scrolls, (std::vector<std::pair<UINT, int>>{{WM_VSCROLL, c.code},
                                                                     {WM_VSCROLL, SB_ENDSCROLL}}))
            << c.key;
    }
    EXPECT_EQ(SendMessageA(bar, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
}

TEST(UserScrollBars, DraggingTheThumbTracksAndEndsAtThePosition)
{
    Parent parent;
    HWND bar = parent.Add("ScrollBar", "", SBS_HORZ, {10, 10, 210, 26}, 9);
    // With a range of 0 to 99 and a page of 10, the last position is 99 - 10 + 1 = 90.
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
    SetScrollInfo(bar, SB_CTL, &info, TRUE);
    // The thumb starts just after the left arrow, 16 pixels wide.
    kinemo::testing::Drag(bar, POINT{20, 8}, POINT{196, 8});
    PumpUntilIdle();
    // One track, the final position and the end are the least that a drag sends. The indexes below
    // count back from the end and rely on that.
    ASSERT_GE(parent.scrolls.size(), 3u);
    for (size_t i = 0; i + 2 < parent.scrolls.size(); ++i)
        EXPECT_EQ(parent.scrolls[i].second, SB_THUMBTRACK);
    EXPECT_EQ(parent.scrolls[parent.scrolls.size() - 2].second, SB_THUMBPOSITION);
    EXPECT_EQ(parent.scrolls.back().second, SB_ENDSCROLL);
    EXPECT_EQ(parent.scrollPositions[parent.scrollPositions.size() - 2], 90); // the last page
    // The entry for SB_ENDSCROLL is left out. The mouse only moves right, so the positions before
    // it must never fall.
    EXPECT_TRUE(std::is_sorted(parent.scrollPositions.begin(), parent.scrollPositions.end() - 1));
    SCROLLINFO track{sizeof track, SIF_TRACKPOS, 0, 0, 0, 0, 0};
    GetScrollInfo(bar, SB_CTL, &track);
    EXPECT_EQ(track.nTrackPos, 90);
    // The bar leaves the position to its parent.
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 0);
    EXPECT_EQ(GetCapture(), nullptr);
}

} // namespace
