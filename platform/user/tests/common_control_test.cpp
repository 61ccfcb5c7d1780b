/*
 * Drives the up-down, trackbar, tab and tooltip controls as a program would, with messages, mouse
 * clicks and keys, and checks both their state and what they tell their parent. A control test
 * makes a Parent, adds child controls, sends input and pumps the queue until idle before reading
 * results, because posted input has no effect until it is dispatched. Parent keeps copies of what
 * arrived, so order and contents can be checked afterwards. The tooltip tests also run on a
 * virtual clock, and the image list test works on bitmap memory without any window.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commctrl.h"
#include "kinemo_testing_ui.h"
#include "test_window.h"
#include "testing/virtual_clock.h"
#include "windows.h"

namespace {

using kinemo::testing::PumpUntilIdle;
using kinemo::user::test::MakeWindow;

// A parent that records scroll messages and notifications, and may refuse some.
struct Parent
{
    // Entries stand in order of arrival, and scrollPositions grows in step, so the same index in
    // both describes one message.
    std::vector<std::pair<UINT, int>> scrolls; // message, code
    // The high word is read as a signed short, so a position of -5 is kept as -5 and not as 65531.
    std::vector<int> scrollPositions;
    std::vector<UINT> notifications;
    // Copied whole, because the structure behind lParam belongs to the sender and need not outlive
    // the message.
    std::vector<NMUPDOWN> deltas;
    std::vector<std::pair<HWND, UINT_PTR>> tipRequests; // hwndFrom, idFrom
    UINT refuse = 0;                                    // a notification code answered 1
    std::string tipText = "Frame rate";
    HWND window = nullptr;

    // The handler captures this, so a Parent must stay at one address while its window lives. The
    // vectors are initialised before this body runs, so messages sent during creation can already
    // be recorded.
    Parent()
    {
        window = MakeWindow(
            [this](HWND, UINT m, WPARAM w, LPARAM l, bool* handled) -> LRESULT {
                if (m == WM_VSCROLL || m == WM_HSCROLL) {
                    scrolls.emplace_back(m, LOWORD(w));
                    scrollPositions.push_back(static_cast<short>(HIWORD(w)));
                }
                if (m == WM_NOTIFY) {
                    auto* hdr = reinterpret_cast<NMHDR*>(l);
                    notifications.push_back(hdr->code);
                    if (hdr->code == UDN_DELTAPOS)
                        deltas.push_back(*reinterpret_cast<NMUPDOWN*>(l));
                    // The text is copied into the control's own buffer and lpszText pointed there,
                    // so the control never holds a pointer into tipText. Text longer than the
                    // buffer is cut by snprintf.
                    if (hdr->code == TTN_GETDISPINFOA) {
                        auto* info = reinterpret_cast<NMTTDISPINFOA*>(l);
                        tipRequests.emplace_back(hdr->hwndFrom, hdr->idFrom);
                        std::snprintf(info->szText, sizeof info->szText, "%s", tipText.c_str());
                        info->lpszText = info->szText;
                    }
                    *handled = true;
                    // Answering 1 is how a program forbids the change that UDN_DELTAPOS or
                    // TCN_SELCHANGING announces. Both come before the change, so the control can
                    // still drop it.
                    return hdr->code == refuse ? 1 : 0;
                }
                return 0;
            },
            WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 400, 300});
    }
    // Destroying the parent destroys its child windows too, so tests need not destroy what Add
    // returned. The vectors are still alive here, so messages sent during destruction can be
    // recorded.
    ~Parent() { DestroyWindow(window); }

    // The rectangle gives edges in the parent's client area, not a size: {10, 10, 26, 30} makes a
    // control 16 wide and 20 high. For a child window the menu argument carries the control's id.
    HWND Add(const char* cls, const char* text, DWORD style, RECT r, int id)
    {
        return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                               r.right - r.left, r.bottom - r.top, window,
                               reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr,
                               nullptr);
    }
};

std::string TextOf(HWND window)
{
    // Holds 63 characters and the terminator. It starts zeroed, so a failed read yields an empty
    // string.
    char text[64] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

TEST(UserUpDown, RangeAndPositionFollowThePlatformsConventions)
{
    Parent parent;
    HWND spin = parent.Add(UPDOWN_CLASSA, "", 0, {10, 10, 26, 30}, 1030);
    ASSERT_NE(spin, nullptr);
    // The default range runs from 100 down to 0.
    EXPECT_EQ(SendMessageA(spin, UDM_GETRANGE, 0, 0), MAKELONG(0, 100));
    // UDM_SETRANGE packs the upper limit in the low word and the lower limit in the high word, so
    // this is 0 to 2000.
    SendMessageA(spin, UDM_SETRANGE, 0, MAKELPARAM(2000, 0));
    // Starting at -1 shows that the control wrote both values, since neither expected limit is -1.
    int lower = -1, upper = -1;
    SendMessageA(spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower),
                 reinterpret_cast<LPARAM>(&upper));
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 2000);
    // The answer is the previous position, 0. The requested 2500 lies above the range and is held
    // at 2000, as the next read shows.
    EXPECT_EQ(SendMessageA(spin, UDM_SETPOS, 0, MAKELPARAM(2500, 0)), 0);
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS, 0, 0), MAKELONG(2000, 0));
    // Below the lower limit, so the position becomes 0.
    SendMessageA(spin, UDM_SETPOS32, 0, -5);
    // Starts as TRUE so that the FALSE below must have been written by the control.
    BOOL error = TRUE;
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)), 0);
    EXPECT_FALSE(error);
}

TEST(UserUpDown, ArrowsStepTheBuddyAndTellTheParent)
{
    Parent parent;
    HWND edit = parent.Add("Edit", "", WS_BORDER, {10, 10, 110, 30}, 1029);
    // UDS_SETBUDDYINT links position and buddy text, UDS_ARROWKEYS lets Up and Down in the buddy
    // step the value, and UDS_NOTHOUSANDS keeps 1500 from being shown as "1,500".
    HWND spin = parent.Add(UPDOWN_CLASSA, "",
                           UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS,
                           {0, 0, 16, 20}, 1030);
    SendMessageA(spin, UDM_SETRANGE, 0, MAKELPARAM(2000, 0));
    SendMessageA(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(spin, UDM_GETBUDDY, 0, 0)), edit);
    EXPECT_EQ(TextOf(edit), "0");
    // Attached on the right of the buddy, which gives up the width.
    RECT e, s;
    // Both rectangles are in screen coordinates, so their edges can be compared directly.
    GetWindowRect(edit, &e);
    GetWindowRect(spin, &s);
    EXPECT_EQ(s.left, e.right);
    EXPECT_EQ(s.bottom - s.top, e.bottom - e.top);

    RECT r;
    GetClientRect(spin, &r);
    // The control is vertical, so its upper half counts up and its lower half counts down; two
    // pixels from the top is well inside the upper one.
    kinemo::testing::Click(spin, r.right / 2, 2); // the up arrow
    PumpUntilIdle();
    EXPECT_EQ(TextOf(edit), "1");
    // One click gives two scroll messages: the new position first, then the end of the scroll.
    ASSERT_EQ(parent.scrolls.size(), 2u);
    EXPECT_EQ(parent.scrolls[0], std::make_pair(static_cast<UINT>(WM_VSCROLL), SB_THUMBPOSITION));
    EXPECT_EQ(parent.scrollPositions[0], 1);
    EXPECT_EQ(parent.scrolls[1].second, SB_ENDSCROLL);
    ASSERT_EQ(parent.deltas.size(), 1u);
    // iPos is the position before the step and iDelta the proposed change, so 0 and 1 lead to the
    // "1" seen in the edit.
    EXPECT_EQ(parent.deltas[0].iPos, 0);
    EXPECT_EQ(parent.deltas[0].iDelta, 1);

    // Text put in the buddy becomes the position: the control reads 1500 back before stepping, so
    // Up gives 1501 and not 2.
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
    // A high word other than 0 in the answer means that the buddy's text could not be read as a
    // position.
    EXPECT_EQ(HIWORD(SendMessageA(spin, UDM_GETPOS, 0, 0)), 1); // not a number
}

TEST(UserUpDown, ThousandsAndWrapping)
{
    Parent parent;
    HWND edit = parent.Add("Edit", "", 0, {10, 10, 110, 30}, 1);
    // UDS_AUTOBUDDY takes the previous window in z-order as the buddy, so the edit has to be
    // created before this control.
    HWND spin = parent.Add(UPDOWN_CLASSA, "", UDS_SETBUDDYINT | UDS_WRAP | UDS_AUTOBUDDY,
                           {120, 10, 136, 30}, 2);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(spin, UDM_GETBUDDY, 0, 0)), edit);
    // The 32-bit message takes the lower limit in wParam and the upper in lParam, where
    // UDM_SETRANGE packs both into lParam.
    SendMessageA(spin, UDM_SETRANGE32, 0, 20000);
    SendMessageA(spin, UDM_SETPOS32, 0, 12345);
    EXPECT_EQ(TextOf(edit), "12,345");
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), 12345); // read back through the comma
    // The position now stands at the upper limit, so the next step up wraps to 0. Without UDS_WRAP
    // it would stay at 20000.
    SendMessageA(spin, UDM_SETPOS32, 0, 20000);
    RECT r;
    GetClientRect(spin, &r);
    kinemo::testing::Click(spin, r.right / 2, 2);
    PumpUntilIdle();
    EXPECT_EQ(TextOf(edit), "0");
}

TEST(UserTrackbar, SelectionRangeIsKeptAndShownInTheChannel)
{
    Parent parent;
    HWND slider = parent.Add(TRACKBAR_CLASSA, "", TBS_ENABLESELRANGE, {10, 10, 210, 40}, 1239);
    SendMessageA(slider, TBM_SETRANGE, FALSE, MAKELPARAM(0, 100));
    // Taken before any selection exists, as the reference both for the painted selection and for
    // its removal.
    auto before = kinemo::testing::SnapshotWindow(slider);
    SendMessageA(slider, TBM_SETSEL, TRUE, MAKELPARAM(40, 80));
    EXPECT_EQ(SendMessageA(slider, TBM_GETSELSTART, 0, 0), 40);
    EXPECT_EQ(SendMessageA(slider, TBM_GETSELEND, 0, 0), 80);
    // Moves the end alone; the start stays at 40.
    SendMessageA(slider, TBM_SETSELEND, TRUE, 90);
    EXPECT_EQ(SendMessageA(slider, TBM_GETSELEND, 0, 0), 90);
    RECT channel;
    SendMessageA(slider, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    auto after = kinemo::testing::SnapshotWindow(slider);
    // A point 60 percent along the channel lies inside the selection from 40 to 90 and far from
    // the thumb, which rests at 0. For a channel from 10 to 190 it is 10 + 180 * 60 / 100 = 118.
    int x = channel.left + (channel.right - channel.left) * 60 / 100;
    int y = (channel.top + channel.bottom) / 2;
    EXPECT_NE(after.at(x, y), before.at(x, y));
    SendMessageA(slider, TBM_CLEARSEL, TRUE, 0);
    EXPECT_EQ(SendMessageA(slider, TBM_GETSELSTART, 0, 0), -1);
    EXPECT_EQ(kinemo::testing::SnapshotWindow(slider).at(x, y), before.at(x, y));
}

// ---- Tab control --------------------------------------------------------------------------

void AddTabs(HWND tabs, const std::vector<const char*>& names)
{
    // Inserting at index i appends, provided the control starts empty. The item data is 100 plus
    // the index, so the second tab carries 101.
    for (size_t i = 0; i < names.size(); ++i) {
        TCITEMA item{};
        item.mask = TCIF_TEXT | TCIF_PARAM;
        // TCITEMA has a non-const text pointer because the same structure also receives text;
        // inserting only reads it.
        item.pszText = const_cast<char*>(names[i]);
        item.lParam = static_cast<LPARAM>(100 + i);
        SendMessageA(tabs, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
    }
}

// Clicks the centre of a tab, using the rectangle the control reports in its own client
// coordinates, and pumps until the click is handled. A failed ASSERT leaves this helper but not
// the calling test.
void ClickTab(HWND tabs, int index)
{
    RECT r;
    ASSERT_TRUE(SendMessageA(tabs, TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)));
    kinemo::testing::Click(tabs, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    PumpUntilIdle();
}

TEST(UserTabs, ClicksAskThenTellAndTheProgramSelectsQuietly)
{
    Parent parent;
    HWND tabs = parent.Add(WC_TABCONTROLA, "", WS_TABSTOP, {10, 10, 390, 250}, 0x3020);
    AddTabs(tabs, {"General", "Timing", "Colours"});
    EXPECT_EQ(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), 3);
    // The first tab inserted becomes the selected one without a message from the program.
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 0);
    ClickTab(tabs, 2);
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 2);
    // The parent is asked first, told of the change second, and hears of the click itself last.
    EXPECT_EQ(parent.notifications,
              (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE, static_cast<UINT>(NM_CLICK)}));
    parent.notifications.clear();
    parent.refuse = TCN_SELCHANGING;
    // The parent now answers 1 to TCN_SELCHANGING, so the selection stays on tab 2.
    ClickTab(tabs, 1);
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 2);
    parent.refuse = 0;
    parent.notifications.clear();
    // TCM_SETCURSEL returns the tab selected before, 2, and notifies nobody, so a program can
    // select without triggering its own handler.
    EXPECT_EQ(SendMessageA(tabs, TCM_SETCURSEL, 0, 0), 2);
    EXPECT_TRUE(parent.notifications.empty());
    SetFocus(tabs);
    kinemo::testing::PressKey(VK_RIGHT);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 1);
}

TEST(UserTabs, ItemsKeepTextAndDataAndAdjustRectRoundTrips)
{
    Parent parent;
    HWND tabs = parent.Add(WC_TABCONTROLA, "", 0, {10, 10, 390, 250}, 5);
    AddTabs(tabs, {"One", "Two"});
    TCITEMA item{};
    // With only TCIF_TEXT in the mask the item data stays as it was, which the read of 101 below
    // confirms.
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char*>("Second page");
    EXPECT_TRUE(SendMessageA(tabs, TCM_SETITEMA, 1, reinterpret_cast<LPARAM>(&item)));
    // Deliberately shorter than the title: eight bytes hold seven characters and the terminator.
    char text[8];
    TCITEMA out{};
    out.mask = TCIF_TEXT | TCIF_PARAM;
    out.pszText = text;
    out.cchTextMax = sizeof text;
    ASSERT_TRUE(SendMessageA(tabs, TCM_GETITEMA, 1, reinterpret_cast<LPARAM>(&out)));
    EXPECT_STREQ(text, "Second "); // cut to the buffer
    EXPECT_EQ(out.lParam, 101);
    EXPECT_FALSE(SendMessageA(tabs, TCM_GETITEMA, 5, reinterpret_cast<LPARAM>(&out)));
    RECT first, second;
    SendMessageA(tabs, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    SendMessageA(tabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
    // A right edge is exclusive, so equal values mean that the tabs touch without gap or overlap.
    EXPECT_EQ(second.left, first.right);
    TCHITTESTINFO hit{{second.left + 2, second.top + 2}, 0};
    EXPECT_EQ(SendMessageA(tabs, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 1);
    EXPECT_EQ(hit.flags, static_cast<UINT>(TCHT_ONITEM));
    // As large as the control, 380 by 240. FALSE turns a window rectangle into the display area
    // below the tabs, and TRUE does the reverse, so the pair must return exactly these numbers.
    RECT r{0, 0, 380, 240};
    SendMessageA(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    EXPECT_GT(r.top, second.bottom - 1);
    SendMessageA(tabs, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 380);
    EXPECT_EQ(r.bottom, 240);
    EXPECT_TRUE(SendMessageA(tabs, TCM_DELETEITEM, 0, 0));
    EXPECT_EQ(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), 1);
}

// ---- Tooltips -----------------------------------------------------------------------------

TEST(UserToolTips, TipAppearsAfterTheDelayWithTheOwnersTextAndGoesAgain)
{
    // Time moves only when the test advances it, so delays can be checked to the millisecond
    // without waiting.
    kinemo::testing::VirtualClock clock;
    Parent parent;
    HWND button = parent.Add("Button", "Rate", BS_PUSHBUTTON, {20, 20, 120, 50}, 7);
    HWND tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                               parent.window, nullptr, nullptr, nullptr);
    ASSERT_NE(tip, nullptr);
    // Creation asked for WS_EX_TOPMOST alone; the control adds WS_EX_TOOLWINDOW itself.
    EXPECT_EQ(GetWindowLongA(tip, GWL_EXSTYLE) & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST),
              WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    // TTF_IDISHWND makes uId a window handle, so the whole button is the tool. TTF_SUBCLASS lets
    // the tip watch the mouse messages itself, without the program relaying them.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = parent.window;
    ti.uId = reinterpret_cast<UINT_PTR>(button);
    // No text is stored: the tip asks ti.hwnd for it with TTN_GETDISPINFOA, which Parent answers
    // with tipText.
    ti.lpszText = LPSTR_TEXTCALLBACKA;
    ASSERT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 1);

    kinemo::testing::MouseMove(button, 10, 10);
    // 499 and then 1 pin the delay at exactly 500 milliseconds.
    clock.AdvanceAndPump(499);
    EXPECT_FALSE(IsWindowVisible(tip));
    clock.AdvanceAndPump(1);
    EXPECT_TRUE(IsWindowVisible(tip));
    ASSERT_EQ(parent.tipRequests.size(), 1u);
    EXPECT_EQ(parent.tipRequests[0].first, tip);
    EXPECT_EQ(parent.tipRequests[0].second, reinterpret_cast<UINT_PTR>(button));
    RECT tipRect, buttonRect;
    GetWindowRect(tip, &tipRect);
    GetWindowRect(button, &buttonRect);
    EXPECT_GT(tipRect.top, buttonRect.top + 10); // below the mouse
    // A snapshot shows the tip's colour.
    auto snap = kinemo::testing::SnapshotWindow(tip);
    ASSERT_GT(snap.width, 4);
    COLORREF back = GetSysColor(COLOR_INFOBK);
    // A COLORREF keeps red in its lowest byte while a snapshot pixel keeps it in the third, so the
    // channels are put together again in the other order.
    EXPECT_EQ(snap.at(2, 2), static_cast<uint32_t>((GetRValue(back) << 16) |
                                                   (GetGValue(back) << 8) | GetBValue(back)));

    // With the mouse at rest the tip goes away by itself within five seconds and reports it with
    // TTN_POP.
    clock.AdvanceAndPump(5000);
    EXPECT_FALSE(IsWindowVisible(tip));
    EXPECT_NE(std::find(parent.notifications.begin(), parent.notifications.end(),
                        static_cast<UINT>(TTN_POP)),
              parent.notifications.end());
    DestroyWindow(tip);
}

TEST(UserToolTips, ClickHidesAndRectangleToolsAnswerTheirText)
{
    kinemo::testing::VirtualClock clock;
    Parent parent;
    HWND tip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP, 0, 0, 0, 0, parent.window,
                               nullptr, nullptr, nullptr);
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    // Without TTF_IDISHWND, uId is a plain number and the tool is the rectangle below, in client
    // coordinates of ti.hwnd.
    ti.uFlags = TTF_SUBCLASS;
    ti.hwnd = parent.window;
    ti.uId = 3;
    ti.rect = RECT{200, 200, 260, 240};
    ti.lpszText = const_cast<char*>("Onion skin");
    ASSERT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
    char text[80] = {};
    // The window and uId together identify the tool. The text pointer here is the buffer to fill,
    // and wParam of TTM_GETTEXTA gives its size.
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
    // Inside the rectangle from (200, 200) to (260, 240); 600 milliseconds is past the initial
    // delay.
    kinemo::testing::MouseMove(parent.window, 210, 210);
    clock.AdvanceAndPump(600);
    EXPECT_TRUE(IsWindowVisible(tip));
    kinemo::testing::MouseDown(parent.window, 210, 210);
    kinemo::testing::MouseUp(parent.window, 210, 210);
    PumpUntilIdle();
    EXPECT_FALSE(IsWindowVisible(tip));
    clock.AdvanceAndPump(1000);
    EXPECT_FALSE(IsWindowVisible(tip)); // not again until the mouse goes to another tool
    SendMessageA(tip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&query));
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 0);
    DestroyWindow(tip);
}

} // namespace

namespace {

// A 32-bit top-down DIB section and its pixels.
HBITMAP MakeDib(int width, int height, uint32_t** bits)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the rows run from the top, so pixel (x, y) is bits[y * width + x].
    // At 32 bits a row needs no padding.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* data = nullptr;
    // The pixel memory belongs to the bitmap: it goes with DeleteObject, and the pointer must not
    // be used after that.
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &data, nullptr, 0);
    *bits = static_cast<uint32_t*>(data);
    return bitmap;
}

TEST(UserImageLists, StripsSplitIntoImagesDrawnThroughTheirMask)
{
    // Two 4x4 images side by side: the first red, the second blue with a magenta corner.
    uint32_t* strip = nullptr;
    HBITMAP source = MakeDib(8, 4, &strip);
    ASSERT_NE(source, nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            strip[y * 8 + x] = x < 4 ? 0xFF0000u : (x == 7 && y == 0 ? 0xFF00FFu : 0x0000FFu);
    // Images are 4 pixels wide, so an 8-pixel strip adds two of them. There is room for five at
    // first, and the list grows by five.
    HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR24 | ILC_MASK, 5, 5);
    ASSERT_NE(list, nullptr);
    // Returns the index of the first image added: 0 for this strip, 2 for the next, which leaves
    // four images.
    EXPECT_EQ(ImageList_AddMasked(list, source, RGB(255, 0, 255)), 0);
    EXPECT_EQ(ImageList_AddMasked(list, source, RGB(255, 0, 255)), 2);
    EXPECT_EQ(ImageList_GetImageCount(list), 4);
    int cx = 0, cy = 0;
    EXPECT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
    EXPECT_EQ(cx, 4);

    uint32_t* target = nullptr;
    HBITMAP canvas = MakeDib(4, 4, &target);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, canvas);
    // Green occurs in neither image, so a pixel that is still green was not drawn.
    std::fill(target, target + 16, 0x00FF00u);
    EXPECT_TRUE(ImageList_Draw(list, 1, dc, 0, 0, ILD_TRANSPARENT));
    // GDI may hold drawing back in a batch, so it must be flushed before the pixel memory is read
    // directly.
    GdiFlush();
    // The top byte of a 32-bit pixel is not part of its colour and is left out of the comparison.
    EXPECT_EQ(target[0] & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(target[3] & 0xFFFFFF, 0x00FF00u); // the masked corner keeps what was there
    EXPECT_FALSE(ImageList_Draw(list, 9, dc, 0, 0, ILD_NORMAL));
    // A bitmap cannot be deleted while selected into a DC, so the old one goes back before the
    // clean-up.
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_TRUE(ImageList_Remove(list, 0));
    EXPECT_EQ(ImageList_GetImageCount(list), 3);
    EXPECT_TRUE(ImageList_Destroy(list));
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
    DeleteObject(canvas);
    // The list copied the pixels when they were added, so the source bitmap is still the test's to
    // delete.
    DeleteObject(source);
}

} // namespace
