// The up-down control: range, position, its buddy and its notifications.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commctrl.h"
#include "control_parent.h"
#include "kinemo_testing_ui.h"
#include "testing/virtual_clock.h"
#include "windows.h"

namespace {

using kinemo::testing::PumpUntilIdle;
using kinemo::user::test::MakeWindow;
using kinemo::user::test::Parent;
using kinemo::user::test::TextOf;

// Drives the up-down control by messages, by clicks on its arrows and by keys in its buddy, and
// checks the position, the buddy's text and the parent's notifications. With UDS_SETBUDDYINT the
// control writes its position into the buddy and reads it back from there, so a test can change
// the text and expect the next step to start from it. The parent hears of a step through
// UDN_DELTAPOS and may refuse or change it; the scroll messages then report the result.
TEST(UserUpDown, RangeAndPositionFollowThePlatformsConventions)
{
    Parent parent;
    HWND spin = parent.Add(UPDOWN_CLASSA, "", 0, {10, 10, 26, 30}, 1030);
    ASSERT_NE(spin, nullptr);
    // The default range runs from 100 down to 0.
    EXPECT_EQ(SendMessageA(spin, UDM_GETRANGE, 0, 0), MAKELONG(0, 100));
    SendMessageA(spin, UDM_SETRANGE, 0, MAKELPARAM(2000, 0));
    // Both start at a value the range does not hold, so a message that wrote nothing would be
    // noticed.
    int lower = -1, upper = -1;
    SendMessageA(spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower),
                 reinterpret_cast<LPARAM>(&upper));
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 2000);
    // Answers the previous position, 0, while 2500 is clamped to 2000. In the UDM_GETPOS answer
    // the high word is the error flag, 0 here.
    EXPECT_EQ(SendMessageA(spin, UDM_SETPOS, 0, MAKELPARAM(2500, 0)), 0);
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS, 0, 0), MAKELONG(2000, 0));
    // Below the range, so the position becomes 0.
    SendMessageA(spin, UDM_SETPOS32, 0, -5);
    // Starts as TRUE so that finding FALSE proves the message wrote it.
    BOOL error = TRUE;
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)), 0);
    EXPECT_FALSE(error);
}

// Walks through one buddy's life: attaching, steps by mouse and key, a refused step, and text that
// is no number.
TEST(UserUpDown, ArrowsStepTheBuddyAndTellTheParent)
{
    Parent parent;
    HWND edit = parent.Add("Edit", "", WS_BORDER, {10, 10, 110, 30}, 1029);
    HWND spin = parent.Add(UPDOWN_CLASSA, "",
                           UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS,
                           {0, 0, 16, 20}, 1030);
    SendMessageA(spin, UDM_SETRANGE, 0, MAKELPARAM(2000, 0));
    // Attaching writes the current position into the empty edit, which is where the "0" below
    // comes from.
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
    // One click sends two messages: SB_THUMBPOSITION with the new position, then SB_ENDSCROLL.
    ASSERT_EQ(parent.scrolls.size(), 2u);
    EXPECT_EQ(parent.scrolls[0], std::make_pair(static_cast<UINT>(WM_VSCROLL), SB_THUMBPOSITION));
    EXPECT_EQ(parent.scrollPositions[0], 1);
    EXPECT_EQ(parent.scrolls[1].second, SB_ENDSCROLL);
    ASSERT_EQ(parent.deltas.size(), 1u);
    // The notification carries the position before the step, 0, and the change about to be made,
    // 1.
    EXPECT_EQ(parent.deltas[0].iPos, 0);
    EXPECT_EQ(parent.deltas[0].iDelta, 1);

    // The text is changed behind the control's back. The next step must read it first: 1500
    // becomes 1501, not 2. UDS_NOTHOUSANDS keeps the result free of a comma.
    SetWindowTextA(edit, "1500");
    // UDS_ARROWKEYS lets the control act on arrow keys pressed in the buddy, so the edit needs the
    // focus.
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
    // A high word of 1 says that the position could not be read from the buddy.
    EXPECT_EQ(HIWORD(SendMessageA(spin, UDM_GETPOS, 0, 0)), 1); // not a number
}

// Checks that the separator written for large numbers can be read back, and that a step past the
// upper end comes round to the lower one.
TEST(UserUpDown, ThousandsAndWrapping)
{
    Parent parent;
    HWND edit = parent.Add("Edit", "", 0, {10, 10, 110, 30}, 1);
    // UDS_AUTOBUDDY picks the window that comes just before the control, so the edit has to be
    // created first.
    HWND spin = parent.Add(UPDOWN_CLASSA, "", UDS_SETBUDDYINT | UDS_WRAP | UDS_AUTOBUDDY,
                           {120, 10, 136, 30}, 2);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(spin, UDM_GETBUDDY, 0, 0)), edit);
    SendMessageA(spin, UDM_SETRANGE32, 0, 20000);
    SendMessageA(spin, UDM_SETPOS32, 0, 12345);
    EXPECT_EQ(TextOf(edit), "12,345");
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), 12345); // read back through the comma
    // Already at the top, so one step up wraps to 0; without UDS_WRAP it would stay at 20000.
    SendMessageA(spin, UDM_SETPOS32, 0, 20000);
    RECT r;
    GetClientRect(spin, &r);
    kinemo::testing::Click(spin, r.right / 2, 2);
    PumpUntilIdle();
    EXPECT_EQ(TextOf(edit), "0");
}

// Holds an arrow down and follows the position in virtual time. The press steps at once, the first
// repeat comes after 400 ms and the next ones 100 ms apart.
TEST(UserUpDown, HeldArrowsRepeatAndSpeedUpByTheAccelerations)
{
    kinemo::testing::VirtualClock clock;
    Parent parent;
    HWND spin = parent.Add(UPDOWN_CLASSA, "", 0, {120, 10, 136, 50}, 90);
    SendMessageA(spin, UDM_SETRANGE32, 0, 1000);
    // The second number of each entry is the step size, so holding the arrow moves by 1 at first
    // and by 10 later.
    UDACCEL accel[] = {{0, 1}, {1, 10}};
    EXPECT_TRUE(SendMessageA(spin, UDM_SETACCEL, 2, reinterpret_cast<LPARAM>(accel)));
    UDACCEL got[4] = {};
    // There is room for four entries, but the answer is how many the control holds.
    EXPECT_EQ(SendMessageA(spin, UDM_GETACCEL, 4, reinterpret_cast<LPARAM>(got)), 2);
    EXPECT_EQ(got[1].nInc, 10u);
    // An empty table is refused, and the two entries set before stay in force, as the steps below
    // show.
    EXPECT_FALSE(SendMessageA(spin, UDM_SETACCEL, 0, reinterpret_cast<LPARAM>(accel)));
    kinemo::testing::MouseDown(spin, 8, 5); // the up arrow
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), 1);
    clock.AdvanceAndPump(399);
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), 1); // the first repeat waits
    clock.AdvanceAndPump(1);
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), 2);
    // Repeats at 500, 600 and 700 ms add 1 each: 2 + 3 = 5.
    clock.AdvanceAndPump(300); // steps two to four, still by one
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), 5);
    // Repeats at 800 and 900 ms add 10 each: 5 + 20 = 25.
    clock.AdvanceAndPump(200); // from the fifth held step on, by ten
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), 25);
    kinemo::testing::MouseUp(spin, 8, 5);
    PumpUntilIdle();
    // Long enough for several more repeats, so an unchanged 25 shows that letting go stopped them.
    clock.AdvanceAndPump(1000);
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), 25);
    EXPECT_EQ(parent.scrolls.back(),
              std::make_pair(static_cast<UINT>(WM_VSCROLL), static_cast<int>(SB_ENDSCROLL)));
    EXPECT_EQ(GetCapture(), nullptr);
}

// Uses a window with its own handler instead of Parent, since the answer here is to edit the
// notification and not just to refuse it.
TEST(UserUpDown, TheParentMayChangeTheStep)
{
    // A parent that doubles every step.
    HWND window = kinemo::user::test::MakeWindow(
        [](HWND, UINT m, WPARAM, LPARAM l, bool* handled) -> LRESULT {
            if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == UDN_DELTAPOS) {
                // The control reads iDelta back from this same struct after the call, so changing
                // it in place changes the step.
                reinterpret_cast<NMUPDOWN*>(l)->iDelta *= 2;
                *handled = true;
            }
            // 0 lets the step go ahead; any other answer to UDN_DELTAPOS would cancel it.
            return 0;
        },
        WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 200, 100});
    HWND doubled = CreateWindowExA(0, UPDOWN_CLASSA, "", WS_CHILD | WS_VISIBLE, 10, 10, 16, 40,
                                   window, nullptr, nullptr, nullptr);
    SendMessageA(doubled, UDM_SETRANGE32, 0, 100);
    SendMessageA(doubled, UDM_SETPOS32, 0, 50);
    // The control is 40 high, so y = 35 is in the lower arrow. Its step of -1 is doubled to -2,
    // which takes 50 to 48.
    kinemo::testing::Click(doubled, 8, 35); // the down arrow
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(doubled, UDM_GETPOS32, 0, 0), 48);
    // Destroys the control too, as it is a child of this window.
    DestroyWindow(window);
}

// With UDS_HORZ the arrows lie side by side, the right one raises the position, and the parent
// gets WM_HSCROLL in place of WM_VSCROLL.
TEST(UserUpDown, HorizontalControlsStepRightwardsAndTellWithHScroll)
{
    Parent parent;
    HWND spin = parent.Add(UPDOWN_CLASSA, "", UDS_HORZ, {10, 10, 50, 26}, 92);
    SendMessageA(spin, UDM_SETRANGE32, 0, 10);
    SendMessageA(spin, UDM_SETPOS32, 0, 5);
    // The control is 40 wide, so x = 35 falls in the right half and x = 5 in the left.
    kinemo::testing::Click(spin, 35, 8); // the right arrow
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), 6);
    // A click elsewhere keeps the next one from counting as the second half of a double click.
    kinemo::testing::Click(parent.window, 300, 250);
    kinemo::testing::Click(spin, 5, 8); // the left arrow
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), 5);
    // Without this an empty list would let the loop below pass with nothing checked.
    ASSERT_FALSE(parent.scrolls.empty());
    for (auto [message, code] : parent.scrolls)
        EXPECT_EQ(message, static_cast<UINT>(WM_HSCROLL));
    // A disabled control takes no clicks.
    EnableWindow(spin, FALSE);
    kinemo::testing::Click(spin, 35, 8);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), 5);
}

// In base 16 the control writes its buddy with a 0x prefix and must read such text back, both when
// asked and before a step.
TEST(UserUpDown, HexadecimalBuddiesAreWrittenAndRead)
{
    Parent parent;
    HWND edit = parent.Add("Edit", "", 0, {10, 10, 110, 30}, 1);
    HWND spin = parent.Add(UPDOWN_CLASSA, "", UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_ARROWKEYS,
                           {120, 10, 136, 30}, 93);
    SendMessageA(spin, UDM_SETRANGE32, 0, 1000);
    // Answers the base that was in force, 10. An unsupported base answers 0 and leaves 16 in
    // place, as UDM_GETBASE confirms.
    EXPECT_EQ(SendMessageA(spin, UDM_SETBASE, 16, 0), 10);
    EXPECT_EQ(SendMessageA(spin, UDM_SETBASE, 8, 0), 0); // only ten and sixteen
    EXPECT_EQ(SendMessageA(spin, UDM_GETBASE, 0, 0), 16);
    SendMessageA(spin, UDM_SETPOS32, 0, 255);
    EXPECT_EQ(TextOf(edit), "0xFF");
    SetWindowTextA(edit, "0x1F");
    // 0x1F is 1 * 16 + 15 = 31. The key press then makes it 32, written as 0x20.
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), 31);
    SetFocus(edit);
    kinemo::testing::PressKey(VK_UP); // the buddy's arrows step the control
    PumpUntilIdle();
    EXPECT_EQ(TextOf(edit), "0x20");
    // Text out of the range, or no number, answers an error with the nearest position.
    SetWindowTextA(edit, "5000");
    // Starts as FALSE so that finding TRUE proves the message wrote it.
    BOOL failed = FALSE;
    // The text is above the upper end whichever base it is read in, so the nearest position is
    // 1000.
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&failed)), 1000);
    EXPECT_TRUE(failed);
}

// Checks for both sides that the control takes the buddy's height, sits flush against it, and gets
// its width out of the buddy's own.
TEST(UserUpDown, AttachedControlsTakeTheBuddysSide)
{
    struct Case
    {
        DWORD style;
        bool right;
    };
    for (Case c : {Case{UDS_ALIGNRIGHT, true}, Case{UDS_ALIGNLEFT, false}}) {
        // A new parent for each side, so that the automatic buddy is this pass's edit at its full
        // width.
        Parent parent;
        HWND edit = parent.Add("Edit", "", 0, {10, 10, 110, 30}, 1);
        // Position and height given here are placeholders: attaching moves the control to the
        // buddy's edge and makes it as tall as the buddy.
        HWND spin = parent.Add(UPDOWN_CLASSA, "", c.style | UDS_AUTOBUDDY, {0, 0, 16, 16}, 94);
        RECT e, u;
        // Read after the control exists, since attaching it is what narrows the edit.
        GetWindowRect(edit, &e);
        GetWindowRect(spin, &u);
        EXPECT_EQ(u.top, e.top);
        EXPECT_EQ(u.bottom, e.bottom);
        // The edit was made 100 wide, from 10 to 110, so the two widths together must still come
        // to 100.
        EXPECT_EQ(e.right - e.left + u.right - u.left, 100); // the buddy gave up the room
        if (c.right) {
            EXPECT_EQ(u.left, e.right);
        } else {
            EXPECT_EQ(u.right, e.left);
        }
    }
}

} // namespace
