// DefWindowProcA: hit testing, the non-client size, text, colours and what it hands on to the
// parent or turns into other messages.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "control_parent.h"
#include "kinemo_testing_ui.h"
#include "test_window.h"
#include "windows.h"

namespace {

using kinemo::testing::PumpUntilIdle;
using kinemo::user::test::MakeWindow;

TEST(UserDefWindowProc, HitTestingNamesEachPartOfTheFrame)
{
    // 300 x 200 at (100, 100): a frame of 4, a caption of 18, scroll bars of 16.
    HWND window = MakeWindow(nullptr, WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE,
                             nullptr, {100, 100, 400, 300});
    struct Case
    {
        int x, y; // window coordinates
        LRESULT hit;
    };
    // The points sit inside bands that follow from those sizes: the caption covers y 4 to 21, the
    // vertical scroll bar x 280 to 295 (300 - 4 - 16 = 280) and the horizontal one y 180 to 195.
    // Where two edges meet, as at (1, 1), the corner code is expected.
    const Case cases[] = {
        {150, 100, HTCLIENT},      {150, 12, HTCAPTION},  {290, 12, HTCLOSE},
        {288, 100, HTVSCROLL},     {150, 188, HTHSCROLL}, {1, 100, HTLEFT},
        {298, 100, HTRIGHT},       {150, 198, HTBOTTOM},  {150, 1, HTTOP},
        {1, 1, HTTOPLEFT},         {298, 1, HTTOPRIGHT},  {1, 198, HTBOTTOMLEFT},
        {298, 198, HTBOTTOMRIGHT}, {-5, 100, HTNOWHERE},  {150, 250, HTNOWHERE},
    };
    // WM_NCHITTEST takes screen coordinates, so the window's origin of 100 is added: the case (-5,
    // 100) is sent as (95, 200), just left of the window.
    for (const Case& c : cases)
        EXPECT_EQ(SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(100 + c.x, 100 + c.y)), c.hit)
            << c.x << "," << c.y;
    DestroyWindow(window);

    // Without a system menu there is no close box; without a thick frame, no sizing edges.
    HWND plain =
        MakeWindow(nullptr, WS_POPUP | WS_CAPTION | WS_VISIBLE, nullptr, {100, 100, 400, 300});
    // Window point (290, 10), beside the spot that gave HTCLOSE in the first window, is plain
    // caption here.
    EXPECT_EQ(SendMessageA(plain, WM_NCHITTEST, 0, MAKELPARAM(390, 110)), HTCAPTION);
    // Window point (0, 100), on the left edge: a frame that cannot be dragged to size gives
    // HTBORDER instead of HTLEFT.
    EXPECT_EQ(SendMessageA(plain, WM_NCHITTEST, 0, MAKELPARAM(100, 200)), HTBORDER);
    DestroyWindow(plain);
}

TEST(UserDefWindowProc, TheClientAreaIsTheWindowLessItsFrame)
{
    struct Case
    {
        DWORD style;
        DWORD exStyle;
        RECT client; // of a 300 x 200 window rectangle at (0, 0)
    };
    // The overlapped window loses 4 on each side and 18 more at the top for the caption, 4 + 18 =
    // 22; the dialog frame is 3, so its top is 3 + 18 = 21. Scroll bars take 16 from the right and
    // bottom only: 300 - 16 = 284, 200 - 16 = 184.
    const Case cases[] = {
        {WS_POPUP, 0, {0, 0, 300, 200}},
        {WS_POPUP | WS_BORDER, 0, {1, 1, 299, 199}},
        {WS_OVERLAPPEDWINDOW, 0, {4, 22, 296, 196}},
        {WS_POPUP | WS_CAPTION, WS_EX_DLGMODALFRAME, {3, 21, 297, 197}},
        {WS_POPUP | WS_VSCROLL | WS_HSCROLL, 0, {0, 0, 284, 184}},
        {WS_POPUP, WS_EX_CLIENTEDGE, {2, 2, 298, 198}},
    };
    for (const Case& c : cases) {
        HWND window = MakeWindow(nullptr, c.style, nullptr, {0, 0, 300, 200}, 0, c.exStyle);
        // With wParam FALSE, lParam points to a single RECT that holds the window rectangle on
        // entry and the client rectangle on return, so it is filled anew for each case.
        RECT r{0, 0, 300, 200};
        SendMessageA(window, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
        EXPECT_EQ(r.left, c.client.left) << std::hex << c.style;
        EXPECT_EQ(r.top, c.client.top) << std::hex << c.style;
        EXPECT_EQ(r.right, c.client.right) << std::hex << c.style;
        EXPECT_EQ(r.bottom, c.client.bottom) << std::hex << c.style;
        DestroyWindow(window);
    }
}

TEST(UserDefWindowProc, TextIsCopiedUpToTheBuffer)
{
    HWND window = MakeWindow(nullptr, WS_POPUP, nullptr);
    SetWindowTextA(window, "Kinemo editor");
    char small[7] = {};
    // The size counts the terminating null: a buffer of 7 takes 6 characters, and the return value
    // leaves the null out.
    EXPECT_EQ(SendMessageA(window, WM_GETTEXT, sizeof small, reinterpret_cast<LPARAM>(small)), 6);
    EXPECT_STREQ(small, "Kinemo");
    EXPECT_EQ(SendMessageA(window, WM_GETTEXT, 0, reinterpret_cast<LPARAM>(small)), 0);
    EXPECT_EQ(SendMessageA(window, WM_GETTEXT, 10, 0), 0);
    EXPECT_EQ(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0), 13);
    SendMessageA(window, WM_SETTEXT, 0, 0); // no text: empty
    EXPECT_EQ(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0), 0);
    DestroyWindow(window);
}

TEST(UserDefWindowProc, ControlColoursAreTheEditsWhiteOrTheFace)
{
    HWND window = MakeWindow(nullptr, WS_POPUP, nullptr);
    HDC dc = GetDC(window);
    struct Case
    {
        UINT message;
        int background;
    };
    const Case cases[] = {
        {WM_CTLCOLOREDIT, COLOR_WINDOW},    {WM_CTLCOLORLISTBOX, COLOR_WINDOW},
        {WM_CTLCOLORBTN, COLOR_BTNFACE},    {WM_CTLCOLORSTATIC, COLOR_BTNFACE},
        {WM_CTLCOLORDLG, COLOR_BTNFACE},    {WM_CTLCOLORSCROLLBAR, COLOR_BTNFACE},
        {WM_CTLCOLORMSGBOX, COLOR_BTNFACE},
    };
    for (const Case& c : cases) {
        // The answer comes in two parts: the returned brush is for the control's background, while
        // the text and background colours are set on the DC passed in wParam.
        LRESULT brush = SendMessageA(window, c.message, reinterpret_cast<WPARAM>(dc), 0);
        EXPECT_EQ(reinterpret_cast<HBRUSH>(brush), GetSysColorBrush(c.background)) << c.message;
        EXPECT_EQ(GetBkColor(dc), GetSysColor(c.background)) << c.message;
        EXPECT_EQ(GetTextColor(dc), GetSysColor(COLOR_WINDOWTEXT)) << c.message;
    }
    ReleaseDC(window, dc);
    DestroyWindow(window);
}

// A child that leaves everything to DefWindowProcA, in a parent that records what reaches it.
struct Family
{
    std::vector<UINT> parentGot;
    LPARAM contextPoint = 0;
    HWND parent = nullptr;
    HWND child = nullptr;

    Family()
    {
        // The handler captures this, so a Family must stay at one address while its parent window
        // lives. Messages other than these four stay unhandled, WM_CLOSE among them, which the
        // Alt+F4 case depends on.
        parent = MakeWindow(
            [this](HWND, UINT m, WPARAM, LPARAM l, bool* handled) -> LRESULT {
                if (m == WM_MOUSEWHEEL || m == WM_HELP || m == WM_CONTEXTMENU ||
                    m == WM_SETCURSOR) {
                    parentGot.push_back(m);
                    if (m == WM_CONTEXTMENU)
                        contextPoint = l;
                    *handled = true;
                    // A value the test can recognise: getting 7 back from the child shows that the
                    // parent's result is returned, not merely that the message arrived.
                    return m == WM_MOUSEWHEEL ? 7 : 0;
                }
                return 0;
            },
            WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 300, 200});
        child = MakeWindow(nullptr, WS_CHILD | WS_VISIBLE, parent, {10, 10, 110, 60});
    }
    ~Family() { DestroyWindow(parent); }
};

TEST(UserDefWindowProc, AChildHandsMouseHelpAndContextRequestsToItsParent)
{
    Family f;
    EXPECT_EQ(SendMessageA(f.child, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0), 7);
    SendMessageA(f.child, WM_HELP, 0, 0);
    SendMessageA(f.child, WM_SETCURSOR, reinterpret_cast<WPARAM>(f.child),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    // SendMessageA returns after the message has been handled, so the list is complete without
    // pumping; the comparison also fixes the order and rules out duplicates.
    EXPECT_EQ(f.parentGot, (std::vector<UINT>{WM_MOUSEWHEEL, WM_HELP, WM_SETCURSOR}));

    // The right button's release asks for a context menu at its screen point.
    f.parentGot.clear();
    kinemo::testing::MouseDown(f.child, 20, 30, 1);
    kinemo::testing::MouseUp(f.child, 20, 30, 1);
    PumpUntilIdle();
    EXPECT_EQ(std::count(f.parentGot.begin(), f.parentGot.end(), WM_CONTEXTMENU), 1);
    // The child lies at (10, 10) in a frameless parent at the screen's origin, so its client point
    // (20, 30) becomes (30, 40).
    POINT screen{20, 30};
    ClientToScreen(f.child, &screen);
    EXPECT_EQ(GET_X_LPARAM(f.contextPoint), screen.x);
    EXPECT_EQ(GET_Y_LPARAM(f.contextPoint), screen.y);
}

TEST(UserDefWindowProc, KeysForContextMenusAndClosing)
{
    struct Case
    {
        const char* name;
        std::vector<int> held;
        int key;
        bool context;
    };
    const Case cases[] = {
        {"apps", {}, VK_APPS, true},
        {"shift_f10", {VK_SHIFT}, VK_F10, true},
        {"plain_letter", {}, 'A', false},
    };
    for (const Case& c : cases) {
        // A new Family for each case starts with an empty list, so back() below sees only what
        // reached the parent in this case.
        Family f;
        kinemo::testing::SetFocusForTesting(nullptr);
        SetFocus(f.child);
        for (int key : c.held)
            kinemo::testing::KeyDown(key);
        kinemo::testing::PressKey(c.key);
        for (int key : c.held)
            kinemo::testing::KeyUp(key);
        PumpUntilIdle();
        bool context = !f.parentGot.empty() && f.parentGot.back() == WM_CONTEXTMENU;
        EXPECT_EQ(context, c.context) << c.name;
        if (c.context) {
            EXPECT_EQ(f.contextPoint, -1) << c.name; // from the keyboard: no point, (-1, -1)
        }
    }
    // Alt+F4 closes the top-level window, which DefWindowProcA destroys.
    Family f;
    // The focus is on the child, yet the parent must go: the request to close reaches the
    // top-level window, not the one that has the keyboard.
    SetFocus(f.child);
    kinemo::testing::KeyDown(VK_MENU);
    kinemo::testing::PressKey(VK_F4);
    kinemo::testing::KeyUp(VK_MENU);
    PumpUntilIdle();
    EXPECT_FALSE(IsWindow(f.parent));
    // The release of Alt found no window to go to: the thread's key state is put right.
    kinemo::testing::SetKeyStateForTesting(VK_MENU, false);
}

} // namespace
