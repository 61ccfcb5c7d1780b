// The up-down control: range, position, its buddy and its notifications.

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

TEST(UserUpDown, RangeAndPositionFollowThePlatformsConventions)
{
    Parent parent;
    HWND spin = parent.Add(UPDOWN_CLASSA, "", 0, {10, 10, 26, 30}, 1030);
    ASSERT_NE(spin, nullptr);
    // The default range runs from 100 down to 0.
    EXPECT_EQ(SendMessageA(spin, UDM_GETRANGE, 0, 0), MAKELONG(0, 100));
    SendMessageA(spin, UDM_SETRANGE, 0, MAKELPARAM(2000, 0));
    int lower = -1, upper = -1;
    SendMessageA(spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower),
                 reinterpret_cast<LPARAM>(&upper));
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 2000);
    EXPECT_EQ(SendMessageA(spin, UDM_SETPOS, 0, MAKELPARAM(2500, 0)), 0);
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS, 0, 0), MAKELONG(2000, 0));
    SendMessageA(spin, UDM_SETPOS32, 0, -5);
    BOOL error = TRUE;
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)), 0);
    EXPECT_FALSE(error);
}

TEST(UserUpDown, ArrowsStepTheBuddyAndTellTheParent)
{
    Parent parent;
    HWND edit = parent.Add("Edit", "", WS_BORDER, {10, 10, 110, 30}, 1029);
    HWND spin = parent.Add(UPDOWN_CLASSA, "",
                           UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS,
                           {0, 0, 16, 20}, 1030);
    SendMessageA(spin, UDM_SETRANGE, 0, MAKELPARAM(2000, 0));
    SendMessageA(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(spin, UDM_GETBUDDY, 0, 0)), edit);
    EXPECT_EQ(TextOf(edit), "0");
    // Attached on the right of the buddy, which gives up the width.
    RECT e, s;
    GetWindowRect(edit, &e);
    GetWindowRect(spin, &s);
    EXPECT_EQ(s.left, e.right);
    EXPECT_EQ(s.bottom - s.top, e.bottom - e.top);

    RECT r;
    GetClientRect(spin, &r);
    kinemo::testing::Click(spin, r.right / 2, 2); // the up arrow
    PumpUntilIdle();
    EXPECT_EQ(TextOf(edit), "1");
    ASSERT_EQ(parent.scrolls.size(), 2u);
    EXPECT_EQ(parent.scrolls[0], std::make_pair(static_cast<UINT>(WM_VSCROLL), SB_THUMBPOSITION));
    EXPECT_EQ(parent.scrollPositions[0], 1);
    EXPECT_EQ(parent.scrolls[1].second, SB_ENDSCROLL);
    ASSERT_EQ(parent.deltas.size(), 1u);
    EXPECT_EQ(parent.deltas[0].iPos, 0);
    EXPECT_EQ(parent.deltas[0].iDelta, 1);

    SetWindowTextA(edit, "1500");
    SetFocus(edit);
    kinemo::testing::PressKey(VK_UP);
    PumpUntilIdle();
    EXPECT_EQ(TextOf(edit), "1501");
    kinemo::testing::Click(spin, r.right / 2, r.bottom - 2); // the down arrow
    PumpUntilIdle();
    EXPECT_EQ(TextOf(edit), "1500");

    // The parent may refuse a step.
    parent.refuse = UDN_DELTAPOS;
    kinemo::testing::PressKey(VK_UP);
    PumpUntilIdle();
    EXPECT_EQ(TextOf(edit), "1500");

    SetWindowTextA(edit, "many");
    EXPECT_EQ(HIWORD(SendMessageA(spin, UDM_GETPOS, 0, 0)), 1); // not a number
}

TEST(UserUpDown, ThousandsAndWrapping)
{
    Parent parent;
    HWND edit = parent.Add("Edit", "", 0, {10, 10, 110, 30}, 1);
    HWND spin = parent.Add(UPDOWN_CLASSA, "", UDS_SETBUDDYINT | UDS_WRAP | UDS_AUTOBUDDY,
                           {120, 10, 136, 30}, 2);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(spin, UDM_GETBUDDY, 0, 0)), edit);
    SendMessageA(spin, UDM_SETRANGE32, 0, 20000);
    SendMessageA(spin, UDM_SETPOS32, 0, 12345);
    EXPECT_EQ(TextOf(edit), "12,345");
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), 12345); // read back through the comma
    SendMessageA(spin, UDM_SETPOS32, 0, 20000);
    RECT r;
    GetClientRect(spin, &r);
    kinemo::testing::Click(spin, r.right / 2, 2);
    PumpUntilIdle();
    EXPECT_EQ(TextOf(edit), "0");
}

} // namespace
