// Tooltips: tools, delays on the virtual clock, text from the owner.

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

// Drives a tooltip control through its window messages and checks what it reports, shows and
// paints. A tool is described in a TOOLINFOA and known afterwards by its window and id, so a later
// message needs just that pair to read, change or remove it. Simulated mouse moves over a tool
// start a delay, and the tests that wait for one step a virtual clock instead of sleeping.
// MakeTip, RectTool and TipTextOf shorten the tests after the first two, which spell out the same
// messages by hand.
TEST(UserToolTips, TipAppearsAfterTheDelayWithTheOwnersTextAndGoesAgain)
{
    // Declared before the parent so that it is destroyed after it: the windows never outlive the
    // clock their delays run on.
    kinemo::testing::VirtualClock clock;
    Parent parent;
    HWND button = parent.Add("Button", "Rate", BS_PUSHBUTTON, {20, 20, 120, 50}, 7);
    HWND tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                               parent.window, nullptr, nullptr, nullptr);
    ASSERT_NE(tip, nullptr);
    // Only WS_EX_TOPMOST was asked for, so the WS_EX_TOOLWINDOW bit has to come from the control
    // itself.
    EXPECT_EQ(GetWindowLongA(tip, GWL_EXSTYLE) & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST),
              WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    // TTF_IDISHWND makes uId a window handle, so the whole button is the tool and ti.rect can stay
    // empty. TTF_SUBCLASS lets the tip watch the button's mouse messages itself; without it the
    // owner would have to relay them.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = parent.window;
    ti.uId = reinterpret_cast<UINT_PTR>(button);
    // No text is stored with the tool. The tip asks the owner for it by notification, which the
    // parent records in tipRequests.
    ti.lpszText = LPSTR_TEXTCALLBACKA;
    ASSERT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 1);

    kinemo::testing::MouseMove(button, 10, 10);
    // The default initial delay is 500 ms. Stopping at 499 and then adding 1 pins the boundary
    // from both sides.
    clock.AdvanceAndPump(499);
    EXPECT_FALSE(IsWindowVisible(tip));
    clock.AdvanceAndPump(1);
    EXPECT_TRUE(IsWindowVisible(tip));
    // One showing asks for the text once. The request names the tip and the tool's id, which is
    // the button's handle here.
    ASSERT_EQ(parent.tipRequests.size(), 1u);
    EXPECT_EQ(parent.tipRequests[0].first, tip);
    EXPECT_EQ(parent.tipRequests[0].second, reinterpret_cast<UINT_PTR>(button));
    RECT tipRect, buttonRect;
    GetWindowRect(tip, &tipRect);
    GetWindowRect(button, &buttonRect);
    // The mouse was put at y = 10 inside the button, so top + 10 is its height on the screen.
    EXPECT_GT(tipRect.top, buttonRect.top + 10); // below the mouse
    // A snapshot shows the tip's colour.
    auto snap = kinemo::testing::SnapshotWindow(tip);
    // The pixel read at (2, 2) has to lie inside the snapshot.
    ASSERT_GT(snap.width, 4);
    COLORREF back = GetSysColor(COLOR_INFOBK);
    // A COLORREF keeps red in its low byte, while a snapshot pixel keeps red in bits 16 to 23, so
    // the channels are put together again in the other order.
    EXPECT_EQ(snap.at(2, 2), static_cast<uint32_t>((GetRValue(back) << 16) |
                                                   (GetGValue(back) << 8) | GetBValue(back)));

    // 5000 ms is the default time a tip stays up while the mouse rests.
    clock.AdvanceAndPump(5000);
    EXPECT_FALSE(IsWindowVisible(tip));
    // Looked for anywhere in the list, so that other notifications around the pop do not matter.
    EXPECT_NE(std::find(parent.notifications.begin(), parent.notifications.end(),
                        static_cast<UINT>(TTN_POP)),
              parent.notifications.end());
    DestroyWindow(tip);
}

// Covers a tool that is a rectangle inside a window, with its text stored in the tip, and checks
// that a click dismisses the tip for as long as the mouse stays on that tool.
TEST(UserToolTips, ClickHidesAndRectangleToolsAnswerTheirText)
{
    kinemo::testing::VirtualClock clock;
    Parent parent;
    HWND tip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP, 0, 0, 0, 0, parent.window,
                               nullptr, nullptr, nullptr);
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    // Without TTF_IDISHWND the id is a plain number, and the rectangle is in the client
    // coordinates of ti.hwnd.
    ti.uFlags = TTF_SUBCLASS;
    ti.hwnd = parent.window;
    ti.uId = 3;
    ti.rect = RECT{200, 200, 260, 240};
    ti.lpszText = const_cast<char*>("Onion skin");
    ASSERT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
    char text[80] = {};
    // The query gives the window and id as the key, and lpszText is where the answer goes. The
    // size of that buffer travels in wParam.
    TOOLINFOA query{};
    query.cbSize = sizeof query;
    query.hwnd = parent.window;
    query.uId = 3;
    query.lpszText = text;
    SendMessageA(tip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&query));
    EXPECT_STREQ(text, "Onion skin");

    kinemo::testing::MouseMove(parent.window, 10, 10); // outside the tool
    clock.AdvanceAndPump(1000);
    EXPECT_FALSE(IsWindowVisible(tip));
    kinemo::testing::MouseMove(parent.window, 210, 210);
    // 600 ms is past the default initial delay of 500, so the tip must be up before the click can
    // hide it.
    clock.AdvanceAndPump(600);
    EXPECT_TRUE(IsWindowVisible(tip));
    kinemo::testing::MouseDown(parent.window, 210, 210);
    kinemo::testing::MouseUp(parent.window, 210, 210);
    PumpUntilIdle();
    EXPECT_FALSE(IsWindowVisible(tip));
    clock.AdvanceAndPump(1000);
    EXPECT_FALSE(IsWindowVisible(tip)); // not again until the mouse goes to another tool
    // The query struct serves again, since removing a tool looks at its window and id and not at
    // its text.
    SendMessageA(tip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&query));
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 0);
    DestroyWindow(tip);
}

// ---- Tools, delays, tracking and colours ---------------------------------------------------

HWND MakeTip(HWND owner)
{
    // The tip starts hidden, as WS_VISIBLE is not given, and with default delays and colours. The
    // caller destroys it.
    return CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP, 0, 0, 0, 0, owner, nullptr,
                           nullptr, nullptr);
}

// Fills a tool info for adding, changing or finding a tool. The struct holds the caller's text
// pointer and no copy, so the text must live until the message is sent. With flags left at 0 the
// tip does not watch the window's mouse, which suits tests that only send messages.
TOOLINFOA RectTool(HWND window, UINT_PTR id, RECT rect, const char* text, UINT flags = 0)
{
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = flags;
    ti.hwnd = window;
    ti.uId = id;
    ti.rect = rect;
    ti.lpszText = const_cast<char*>(text);
    return ti;
}

// Asks the tip for the text of the tool with this window and id. The buffer starts zeroed, so a
// tool that is not found comes back as an empty string; longer texts are cut to 79 characters.
std::string TipTextOf(HWND tip, HWND window, UINT_PTR id)
{
    char text[80] = {};
    TOOLINFOA query{};
    query.cbSize = sizeof query;
    query.hwnd = window;
    query.uId = id;
    query.lpszText = text;
    SendMessageA(tip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&query));
    return text;
}

// Sets one delay per row and reads all three back, to show which of them a message touches. The
// rows build on each other, so their order matters.
TEST(UserToolTips, DelaysAreSetOneByOneOrTogether)
{
    Parent parent;
    HWND tip = MakeTip(parent.window);
    struct Case
    {
        WPARAM which;
        int ms;
        UINT initial, autopop, reshow;
    };
    // TTDT_AUTOMATIC derives the others from the initial delay: 300 gives an autopop of ten times
    // that, 3000, and a reshow of a fifth, 60. A value of -1 restores defaults: for TTDT_INITIAL
    // just the 500, leaving 3000 and 60 alone, and for TTDT_AUTOMATIC all three, 500, 5000 and
    // 100.
    const Case cases[] = {
        {TTDT_INITIAL, 200, 200, 5000, 100}, {TTDT_AUTOPOP, 3000, 200, 3000, 100},
        {TTDT_RESHOW, 40, 200, 3000, 40},    {TTDT_AUTOMATIC, 300, 300, 3000, 60},
        {TTDT_INITIAL, -1, 500, 3000, 60},   {TTDT_AUTOMATIC, -1, 500, 5000, 100},
    };
    for (const Case& c : cases) {
        // The time travels in the low word and is read as signed, so -1 goes out as 0xFFFF.
        SendMessageA(tip, TTM_SETDELAYTIME, c.which, MAKELPARAM(static_cast<WORD>(c.ms), 0));
        EXPECT_EQ(SendMessageA(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0), c.initial) << c.which;
        EXPECT_EQ(SendMessageA(tip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), c.autopop) << c.which;
        EXPECT_EQ(SendMessageA(tip, TTM_GETDELAYTIME, TTDT_RESHOW, 0), c.reshow) << c.which;
    }
    DestroyWindow(tip);
}

// Follows three tools through replacing, listing, changing, hit testing and removal. Each step
// relies on the tools as the one before left them.
TEST(UserToolTips, ToolsAreFoundChangedAndRemovedByWindowAndId)
{
    Parent parent;
    HWND tip = MakeTip(parent.window);
    TOOLINFOA a = RectTool(parent.window, 1, {0, 0, 50, 50}, "Play");
    TOOLINFOA b = RectTool(parent.window, 2, {60, 0, 110, 50}, "Stop");
    TOOLINFOA c = RectTool(parent.window, 3, {120, 0, 170, 50}, "Loop");
    for (TOOLINFOA* ti : {&a, &b, &c})
        ASSERT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(ti)));
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 3);
    // Adding a tool again replaces it.
    TOOLINFOA again = RectTool(parent.window, 2, {60, 0, 110, 50}, "Pause");
    SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&again));
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 3);
    EXPECT_EQ(TipTextOf(tip, parent.window, 2), "Pause");

    char text[80] = {};
    TOOLINFOA info{};
    info.cbSize = sizeof info;
    info.lpszText = text;
    // The index counts from 0, so 2 is the third tool and 3 is past the end. Finding "Loop" here
    // also shows that replacing tool 2 kept its place in the list.
    ASSERT_TRUE(SendMessageA(tip, TTM_ENUMTOOLSA, 2, reinterpret_cast<LPARAM>(&info)));
    EXPECT_EQ(info.uId, 3u);
    EXPECT_STREQ(text, "Loop");
    EXPECT_FALSE(SendMessageA(tip, TTM_ENUMTOOLSA, 3, reinterpret_cast<LPARAM>(&info)));

    // The empty rectangle is harmless: this message takes the new text and finds the tool by
    // window and id.
    TOOLINFOA update = RectTool(parent.window, 1, {}, "Play all");
    SendMessageA(tip, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&update));
    EXPECT_EQ(TipTextOf(tip, parent.window, 1), "Play all");
    // A text buffer of a given size gets no more than it holds.
    char small[5] = {};
    TOOLINFOA query = RectTool(parent.window, 1, {}, nullptr);
    query.lpszText = small;
    // Five bytes hold four characters and the terminator, so "Play all" is cut to "Play" and the
    // answer counts the 4 copied.
    EXPECT_EQ(SendMessageA(tip, TTM_GETTEXTA, sizeof small, reinterpret_cast<LPARAM>(&query)), 4);
    EXPECT_STREQ(small, "Play");

    // Hit testing follows a tool's new rectangle.
    TTHITTESTINFOA hit{};
    hit.hwnd = parent.window;
    hit.pt = POINT{200, 10};
    hit.ti.cbSize = sizeof hit.ti;
    // x = 200 lies right of all three rectangles, the last of which ends at 170. Moving tool 3 to
    // 180..230 then brings the same point inside it.
    EXPECT_FALSE(SendMessageA(tip, TTM_HITTESTA, 0, reinterpret_cast<LPARAM>(&hit)));
    TOOLINFOA moved = RectTool(parent.window, 3, {180, 0, 230, 50}, nullptr);
    SendMessageA(tip, TTM_NEWTOOLRECTA, 0, reinterpret_cast<LPARAM>(&moved));
    ASSERT_TRUE(SendMessageA(tip, TTM_HITTESTA, 0, reinterpret_cast<LPARAM>(&hit)));
    EXPECT_EQ(hit.ti.uId, 3u);

    // b still carries the old text "Stop", yet it removes the tool now reading "Pause", because
    // only the window and id are compared.
    SendMessageA(tip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 2);
    EXPECT_EQ(TipTextOf(tip, parent.window, 2), "");
    // A tool info too small for its fields is refused.
    TOOLINFOA bad = RectTool(parent.window, 9, {}, "Bad");
    // Eight bytes cover just cbSize and uFlags, so the window and id would lie outside the stated
    // size.
    bad.cbSize = 8;
    EXPECT_FALSE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&bad)));
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageA(tip, TTM_WINDOWFROMPOINT, 0, 0), 0); // no point given
    DestroyWindow(tip);
}

// Switching a tip off keeps its tools but stops it from showing; switching it on again makes the
// next entry into a tool count.
TEST(UserToolTips, AnInactiveTipStaysHidden)
{
    kinemo::testing::VirtualClock clock;
    Parent parent;
    HWND tip = MakeTip(parent.window);
    TOOLINFOA ti = RectTool(parent.window, 1, {0, 0, 100, 100}, "Play", TTF_SUBCLASS);
    SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
    SendMessageA(tip, TTM_ACTIVATE, FALSE, 0);
    kinemo::testing::MouseMove(parent.window, 10, 10);
    clock.AdvanceAndPump(1000);
    EXPECT_FALSE(IsWindowVisible(tip));
    SendMessageA(tip, TTM_ACTIVATE, TRUE, 0);
    // The mouse leaves the tool's 0..100 square and comes back, so that a fresh entry starts the
    // delay.
    kinemo::testing::MouseMove(parent.window, 200, 200);
    kinemo::testing::MouseMove(parent.window, 20, 20);
    clock.AdvanceAndPump(600);
    EXPECT_TRUE(IsWindowVisible(tip));
    // TTM_POP hides it at once.
    SendMessageA(tip, TTM_POP, 0, 0);
    // Checked without pumping or moving the clock, so the hiding must happen inside the message.
    EXPECT_FALSE(IsWindowVisible(tip));
    DestroyWindow(tip);
}

// A tracked tip is shown, moved and hidden by its owner's messages, with neither the mouse nor the
// delays taking part.
TEST(UserToolTips, TrackedTipsShowWhereToldAndStay)
{
    kinemo::testing::VirtualClock clock;
    Parent parent;
    HWND tip = MakeTip(parent.window);
    // TTF_ABSOLUTE puts the tip's corner exactly at the given screen point, which lets the test
    // compare left and top directly.
    TOOLINFOA ti = RectTool(parent.window, 1, {}, "Frame 12", TTF_TRACK | TTF_ABSOLUTE);
    SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
    // Sent before the tip is activated, so it first appears in the right place.
    SendMessageA(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(150, 120));
    SendMessageA(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
    PumpUntilIdle();
    ASSERT_TRUE(IsWindowVisible(tip));
    RECT r;
    GetWindowRect(tip, &r);
    EXPECT_EQ(r.left, 150);
    EXPECT_EQ(r.top, 120);
    // Four times the default autopop time of 5000 ms.
    clock.AdvanceAndPump(20000); // no automatic pop while tracking
    EXPECT_TRUE(IsWindowVisible(tip));
    // A visible tip moves at once, with no second activation.
    SendMessageA(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(40, 60));
    GetWindowRect(tip, &r);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 60);
    SendMessageA(tip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&ti));
    EXPECT_FALSE(IsWindowVisible(tip));
    DestroyWindow(tip);
}

// Colours start as the system's, can be replaced, and must show up in the painted window as well
// as in the answers.
TEST(UserToolTips, ColoursAreKeptAndPainted)
{
    Parent parent;
    HWND tip = MakeTip(parent.window);
    EXPECT_EQ(static_cast<COLORREF>(SendMessageA(tip, TTM_GETTIPBKCOLOR, 0, 0)),
              GetSysColor(COLOR_INFOBK));
    EXPECT_EQ(static_cast<COLORREF>(SendMessageA(tip, TTM_GETTIPTEXTCOLOR, 0, 0)),
              GetSysColor(COLOR_INFOTEXT));
    SendMessageA(tip, TTM_SETTIPBKCOLOR, RGB(10, 200, 30), 0);
    SendMessageA(tip, TTM_SETTIPTEXTCOLOR, RGB(1, 2, 3), 0);
    EXPECT_EQ(static_cast<COLORREF>(SendMessageA(tip, TTM_GETTIPBKCOLOR, 0, 0)), RGB(10, 200, 30));
    EXPECT_EQ(static_cast<COLORREF>(SendMessageA(tip, TTM_GETTIPTEXTCOLOR, 0, 0)), RGB(1, 2, 3));
    // Tracking shows the tip without a mouse move or a delay, so this test needs no virtual clock.
    TOOLINFOA ti = RectTool(parent.window, 1, {}, "Frame", TTF_TRACK | TTF_ABSOLUTE);
    SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
    SendMessageA(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
    auto snap = kinemo::testing::SnapshotWindow(tip);
    ASSERT_GT(snap.width, 4);
    // RGB(10, 200, 30) in the snapshot's order: 10 is 0A, 200 is C8 and 30 is 1E.
    EXPECT_EQ(snap.at(2, 2), 0x0AC81Eu);
    // Setting the width answers the previous one, and -1 stands for no limit.
    EXPECT_EQ(SendMessageA(tip, TTM_SETMAXTIPWIDTH, 0, 120), -1); // the old width: none
    EXPECT_EQ(SendMessageA(tip, TTM_GETMAXTIPWIDTH, 0, 0), 120);
    DestroyWindow(tip);
}

} // namespace
