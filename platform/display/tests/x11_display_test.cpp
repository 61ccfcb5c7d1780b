// The X11 display under a private X server: windows appear with the headless pixels, real X
// input reaches them as messages, and the event thread sleeps when nothing happens.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "display/display.h"
#include "display/tests/private_x_server.h"
#include "display/x11_display.h"
#include "kinemo_testing_ui.h"
#include "windows.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using kinemo::display::x11_event_loop_iterations;
using kinemo::display::x11_sync;
using kinemo::display::testing::pump;
using kinemo::display::testing::pump_until;
using kinemo::display::testing::shared_server;
using kinemo::display::testing::XHand;

// What the window procedures saw, for the tests to wait on: pad_proc fills everything but closed,
// which frame_proc sets. SetUp() resets it, so counts start at zero in each test.
struct Pad
{
    // Client coordinates of each WM_LBUTTONDOWN. The second press of a double click is not among
    // them; it counts in doubles.
    std::vector<POINT> clicks;
    // Virtual keys from WM_KEYDOWN, which include Shift. The characters they produce are kept
    // apart in chars.
    std::vector<WPARAM> keys;
    std::string chars;
    int doubles = 0;
    bool closed = false;
    // Moves are kept only while the pad holds the capture, so ordinary moves over it leave this
    // empty. The coordinates are the pad's own and may lie outside it.
    std::vector<POINT> capturedMoves;
};
Pad g_pad;

LRESULT CALLBACK frame_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT client;
        GetClientRect(window, &client);
        for (int band = 0; band < 8; ++band) {
            // Each band ends where the next begins because both edges come from the same formula,
            // so no rounding gap appears. With a client height of 158, band 0 covers rows 0 to 18
            // and band 1 starts at row 19. The last band ends exactly at the bottom.
            RECT r{client.left, client.top + band * client.bottom / 8, client.right,
                   client.top + (band + 1) * client.bottom / 8};
            // Every band gets its own colour, from (0, 200, 90) for band 0 to (210, 60, 195) for
            // band 7, so a picture that is shifted or cut off does not match.
            HBRUSH brush = CreateSolidBrush(RGB(band * 30, 200 - band * 20, 90 + band * 15));
            FillRect(dc, &r, brush);
            DeleteObject(brush);
        }
        SetBkMode(dc, TRANSPARENT);
        TextOutA(dc, 8, 4, "Kinemo on X", 11);
        EndPaint(window, &ps);
        return 0;
    }
    // Only noted here. The message goes on to DefWindowProcA, which destroys the window.
    if (message == WM_CLOSE)
        g_pad.closed = true;
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK pad_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT client;
        GetClientRect(window, &client);
        int n = static_cast<int>(g_pad.clicks.size());
        // The colour depends on the number of clicks, so a click changes the pixels: green is 0
        // with no click, 40 after one, 200 after five and 0 again after six.
        HBRUSH brush = CreateSolidBrush(RGB(250, 40 * (n % 6), 60));
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN:
        g_pad.clicks.push_back(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        // The keyboard goes to the pad only after this, so tests that type wait for GetFocus() to
        // name it first.
        SetFocus(window);
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    // The class has CS_DBLCLKS, so the second press of a double click comes as this message
    // instead of a WM_LBUTTONDOWN.
    case WM_LBUTTONDBLCLK:
        ++g_pad.doubles;
        return 0;
    case WM_RBUTTONDOWN:
        // The right button drives the capture: it starts with the press and ends with the release.
        // The capture tests can thus begin and end it with real X input.
        SetCapture(window);
        return 0;
    case WM_RBUTTONUP:
        ReleaseCapture();
        return 0;
    case WM_MOUSEMOVE:
        if (GetCapture() == window)
            g_pad.capturedMoves.push_back(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_KEYDOWN:
        g_pad.keys.push_back(wParam);
        return 0;
    case WM_CHAR:
        // One byte per message in the ANSI code page; an e with acute accent is stored as 0xE9.
        g_pad.chars += static_cast<char>(wParam);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

// 0x00RRGGBB pixels of a screen rectangle as the X server holds them.
std::vector<uint32_t> capture(::Display* x, const RECT& r)
{
    // An image of the root window includes the windows on top of it, so this is what a user would
    // see. The rectangle must lie within the X screen, or the server refuses the request.
    XImage* image =
        XGetImage(x, DefaultRootWindow(x), r.left, r.top, static_cast<unsigned>(r.right - r.left),
                  static_cast<unsigned>(r.bottom - r.top), AllPlanes, ZPixmap);
    std::vector<uint32_t> pixels;
    // An empty result never equals the rendering of a real window, so a failed capture counts as
    // "not shown yet" in the comparisons.
    if (!image)
        return pixels;
    for (int y = 0; y < image->height; ++y)
        for (int x2 = 0; x2 < image->width; ++x2) {
            unsigned long p = XGetPixel(image, x2, y);
            // The shifts expect eight bits per channel with red at bit 16, green at bit 8 and blue
            // at bit 0. Pixels are stored row by row from the top, so pixel (x, y) has the index y
            // * width + x.
            uint32_t red = static_cast<uint32_t>((p & image->red_mask) >> 16) & 0xFF;
            uint32_t green = static_cast<uint32_t>((p & image->green_mask) >> 8) & 0xFF;
            uint32_t blue = static_cast<uint32_t>(p & image->blue_mask) & 0xFF;
            pixels.push_back(red << 16 | green << 8 | blue);
        }
    XDestroyImage(image);
    return pixels;
}

// The window as drawn on its surface, which is what the headless display composes.
std::vector<uint32_t> headless_rendering(HWND window)
{
    return kinemo::testing::SnapshotWindow(window).pixels;
}

::Window x_window_at(::Display* x, int sx, int sy)
{
    ::Window root = DefaultRootWindow(x), child = 0;
    int wx, wy;
    // Translating from the root to the root leaves the coordinates alone; the call is made for its
    // last result, the root's child at that point. It is 0 where only the bare desktop is.
    XTranslateCoordinates(x, root, root, sx, sy, &wx, &wy, &child);
    return child;
}

// Shift goes down before the key and up after it, as a hand would do it, so the plain key symbol
// is passed even for a capital: XK_h with shift gives "H". The events are only sent; callers must
// pump until their effect shows.
void press(::Display* x, KeySym sym, bool shift = false)
{
    KeyCode shiftCode = XKeysymToKeycode(x, XK_Shift_L);
    if (shift)
        XTestFakeKeyEvent(x, shiftCode, True, 0);
    KeyCode code = XKeysymToKeycode(x, sym);
    XTestFakeKeyEvent(x, code, True, 0);
    XTestFakeKeyEvent(x, code, False, 0);
    if (shift)
        XTestFakeKeyEvent(x, shiftCode, False, 0);
    XFlush(x);
}

// Moves the pointer there first, because a button event carries no position of its own. The -1
// means the screen the pointer is on. Like press(), it does not wait for the program to react.
void click(::Display* x, int sx, int sy)
{
    XTestFakeMotionEvent(x, -1, sx, sy, 0);
    XTestFakeButtonEvent(x, 1, True, 0);
    XTestFakeButtonEvent(x, 1, False, 0);
    XFlush(x);
}

// The fixture keeps its own connection to the X server beside the layer's. Through m_x a test
// plays the user, the window manager or another client, and looks at the result from outside.
class X11DisplayTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string whyNot;
        const std::string& server = shared_server(&whyNot);
        if (server.empty())
            GTEST_SKIP() << whyNot;
        m_x = XOpenDisplay(server.c_str());
        ASSERT_NE(m_x, nullptr);
        int event, error, major, minor;
        ASSERT_TRUE(XTestQueryExtension(m_x, &event, &error, &major, &minor));

        WNDCLASSA frame{};
        // Without this style the second press would come as another WM_LBUTTONDOWN. The pad's
        // class is copied from this one and so has it too, with the arrow cursor.
        frame.style = CS_DBLCLKS;
        frame.lpfnWndProc = frame_proc;
        frame.lpszClassName = "X11TestFrame";
        frame.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        RegisterClassA(&frame);
        WNDCLASSA pad = frame;
        pad.lpfnWndProc = pad_proc;
        pad.lpszClassName = "X11TestPad";
        RegisterClassA(&pad);
        // Reset before the windows exist, since painting the pad already reads the number of
        // clicks.
        g_pad = Pad{};
        // The frame covers the screen from (40, 30) to (280, 190). Several tests rely on this when
        // they pick points inside or far outside it.
        m_frame = CreateWindowExA(0, "X11TestFrame", "x11", WS_POPUP | WS_BORDER, 40, 30, 240, 160,
                                  nullptr, nullptr, nullptr, nullptr);
        m_pad = CreateWindowExA(0, "X11TestPad", "", WS_CHILD | WS_VISIBLE, 20, 40, 80, 60, m_frame,
                                nullptr, nullptr, nullptr);
        m_edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 120, 40, 100, 24,
                                 m_frame, nullptr, nullptr, nullptr);
        ASSERT_TRUE(m_frame && m_pad && m_edit);
        ShowWindow(m_frame, SW_SHOW);
        UpdateWindow(m_frame);
        pump();
    }

    void TearDown() override
    {
        // A test may have destroyed the frame already or set it to null, and after a skip neither
        // the window nor the connection exists.
        if (m_frame && IsWindow(m_frame))
            DestroyWindow(m_frame);
        pump();
        if (m_x)
            XCloseDisplay(m_x);
        m_x = nullptr;
    }

    // Screen rectangle of a window, from the layer.
    static RECT screen_rect(HWND window)
    {
        RECT r;
        GetWindowRect(window, &r);
        return r;
    }

    // Pumping first lets pending paints reach the surface, and the sync comes before the capture
    // so that the server is not read too early. One call may still see an old picture, so tests
    // repeat it with pump_until().
    bool shows_headless_pixels()
    {
        pump();
        x11_sync();
        return capture(m_x, screen_rect(m_frame)) == headless_rendering(m_frame);
    }

    ::Display* m_x = nullptr;
    HWND m_frame = nullptr;
    HWND m_pad = nullptr;
    HWND m_edit = nullptr;
};

TEST_F(X11DisplayTest, ShowsTheWindowWithTheHeadlessPixels)
{
    RECT r = screen_rect(m_frame);
    ASSERT_TRUE(pump_until([&] { return shows_headless_pixels(); }));
    // The window is a real X window where the layer put it, not the bare desktop.
    EXPECT_NE(x_window_at(m_x, r.left + 5, r.top + 5), static_cast<::Window>(0));
    std::vector<uint32_t> shown = capture(m_x, r);
    ASSERT_FALSE(shown.empty());
    size_t width = static_cast<size_t>(r.right - r.left);
    // Index 80 * width + 120 is row 80, column 120. The points in columns 120 lie clear of the pad
    // and the edit control, and rows 20 and 140 fall into different colour bands, so a window of
    // one colour fails.
    EXPECT_NE(shown.front(), shown[80 * width + 120]) << "a blank window proves nothing";
    EXPECT_NE(shown[20 * width + 120], shown[140 * width + 120]);

    // A change of the surface reaches the screen: clicking the pad repaints it.
    RECT pad = screen_rect(m_pad);
    click(m_x, pad.left + 7, pad.top + 9);
    ASSERT_TRUE(pump_until([] { return g_pad.clicks.size() == 1; }));
    ASSERT_TRUE(pump_until([&] { return shows_headless_pixels(); }));
}

TEST_F(X11DisplayTest, TurnsXInputIntoMessages)
{
    RECT pad = screen_rect(m_pad);
    click(m_x, pad.left + 7, pad.top + 9);
    ASSERT_TRUE(pump_until([] { return g_pad.clicks.size() == 1; }));
    // The pad has no border, so a click 7 to the right of and 9 below its corner arrives as client
    // point (7, 9).
    EXPECT_EQ(g_pad.clicks[0].x, 7);
    EXPECT_EQ(g_pad.clicks[0].y, 9);
    // Keys go to the window with the focus, so typing must not start before the pad has it.
    ASSERT_TRUE(pump_until([&] { return GetFocus() == m_pad; }));

    // Letters with shift, a digit, the keypad's plus and the main keyboard's minus.
    press(m_x, XK_h, true);
    press(m_x, XK_i);
    press(m_x, XK_5);
    press(m_x, XK_KP_Add);
    press(m_x, XK_minus);
    ASSERT_TRUE(pump_until([] { return g_pad.chars.size() == 5; })) << g_pad.chars;
    EXPECT_EQ(g_pad.chars, "Hi5+-");
    // Six keys for five characters: Shift is a key without a character. The letters are virtual
    // keys, so the small "i" is listed as 'I'.
    std::vector<WPARAM> expected{VK_SHIFT, 'H', 'I', '5', VK_ADD, VK_OEM_MINUS};
    EXPECT_EQ(g_pad.keys, expected);

    // A key of a national layout that has no virtual key gives its character all the same.
    int low = 0, high = 0;
    XDisplayKeycodes(m_x, &low, &high);
    int spare = 0;
    // Looks from the highest key code down for one with no symbol at all. If the keyboard has
    // none, this step of the test is left out.
    for (int code = high; code >= low && !spare; --code)
        if (XkbKeycodeToKeysym(m_x, static_cast<KeyCode>(code), 0, 0) == NoSymbol)
            spare = code;
    if (spare) {
        // The first symbol is for the plain key, the second for the key with Shift.
        KeySym eacute[2] = {XK_eacute, XK_Eacute};
        XChangeKeyboardMapping(m_x, spare, 2, eacute, 1);
        XSync(m_x, False);
        usleep(50000); // the mapping change reaches the layer's connection as an event
        XTestFakeKeyEvent(m_x, static_cast<unsigned>(spare), True, 0);
        XTestFakeKeyEvent(m_x, static_cast<unsigned>(spare), False, 0);
        XFlush(m_x);
        EXPECT_TRUE(pump_until([] { return g_pad.chars == "Hi5+-\xE9"; })) << g_pad.chars;
        // The server is shared with the tests that follow, so the borrowed key is emptied again.
        KeySym none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(m_x, spare, 2, none, 1);
        XSync(m_x, False);
    }

    // Typed into an edit control, read back through the window text.
    RECT edit = screen_rect(m_edit);
    // The click moves the focus from the pad to the edit control; the wait below keeps the keys
    // from still going to the pad.
    click(m_x, edit.left + 10, edit.top + 10);
    ASSERT_TRUE(pump_until([&] { return GetFocus() == m_edit; }));
    press(m_x, XK_o);
    press(m_x, XK_k);
    char text[32] = {};
    ASSERT_TRUE(pump_until([&] {
        GetWindowTextA(m_edit, text, sizeof text);
        return std::string(text) == "ok";
    })) << text;

    // The wheel comes as steps of 120 to the focused window.
    std::vector<kinemo::testing::LoggedMessage> log;
    kinemo::testing::StartMessageLog(&log);
    // X reports the wheel as buttons: 4 is one step up and 5 one step down, which must arrive as
    // -120.
    XTestFakeButtonEvent(m_x, 5, True, 0);
    XTestFakeButtonEvent(m_x, 5, False, 0);
    XFlush(m_x);
    bool wheeled = pump_until([&] {
        for (const auto& m : log)
            if (m.message == WM_MOUSEWHEEL)
                return true;
        return false;
    });
    // Stopped before the assertion, because a failed ASSERT leaves the function at once while the
    // log still points to the local vector.
    kinemo::testing::StopMessageLog();
    ASSERT_TRUE(wheeled);
    for (const auto& m : log) {
        if (m.message == WM_MOUSEWHEEL) {
            // The step is in the high word and is signed; without the cast, -120 would read as
            // 65416.
            EXPECT_EQ(static_cast<short>(HIWORD(m.wParam)), -120);
        }
    }
}

TEST_F(X11DisplayTest, AClickReachesTheWindowProcedureInOneQueueTrip)
{
    RECT pad = screen_rect(m_pad);
    // Brings the pointer close to the place of the click and waits until the layer knows it, so
    // that this journey is not counted with the click.
    XTestFakeMotionEvent(m_x, -1, pad.left + 4, pad.top + 4, 0);
    XFlush(m_x);
    ASSERT_TRUE(pump_until([&] {
        POINT at;
        GetCursorPos(&at);
        return at.x == pad.left + 4 && at.y == pad.top + 4;
    }));
    pump();

    // Every piece of input queued for the click is one mouse message the window procedure
    // gets from the queue: nothing is queued twice on the way.
    std::vector<kinemo::testing::LoggedMessage> log;
    kinemo::testing::StartMessageLog(&log);
    // The counter runs on for the life of the program, so only the difference from here on belongs
    // to the click.
    uint64_t before = kinemo::testing::InputQueuedCount();
    click(m_x, pad.left + 7, pad.top + 9);
    ASSERT_TRUE(pump_until([] { return g_pad.clicks.size() == 1; }));
    bool released = pump_until([&] {
        for (const auto& m : log)
            if (m.message == WM_LBUTTONUP)
                return true;
        return false;
    });
    // Takes whatever is left in the queue, so that a message queued twice would be in the log
    // before the counts are compared.
    pump();
    uint64_t queued = kinemo::testing::InputQueuedCount() - before;
    kinemo::testing::StopMessageLog();
    ASSERT_TRUE(released);
    std::vector<UINT> dispatched;
    for (const auto& m : log)
        if (m.posted && m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) {
            EXPECT_EQ(m.window, m_pad);
            dispatched.push_back(m.message);
        }
    ASSERT_GE(dispatched.size(), 2u); // the move to the new place, if any, the press, the release
    EXPECT_EQ(dispatched.back(), static_cast<UINT>(WM_LBUTTONUP));
    // With a move, a press and a release, both numbers are three. A larger count of queued input
    // would mean that something was queued and merged or lost on the way.
    EXPECT_EQ(queued, dispatched.size());
}

TEST_F(X11DisplayTest, FollowsMovesAndCloseRequestsFromOutside)
{
    RECT r = screen_rect(m_frame);
    ::Window xid = x_window_at(m_x, r.left + 5, r.top + 5);
    ASSERT_NE(xid, static_cast<::Window>(0));
    // What a window manager does: move and resize the window, then ask it to close.
    std::vector<kinemo::testing::LoggedMessage> log;
    kinemo::testing::StartMessageLog(&log);
    // Position (100, 120) and size 300 x 200 give the rectangle (100, 120, 400, 320) that is
    // waited for. The client area is narrower by the border on both sides, 298 with a border of
    // one pixel.
    XMoveResizeWindow(m_x, xid, 100, 120, 300, 200);
    XFlush(m_x);
    ASSERT_TRUE(pump_until([&] {
        RECT now = screen_rect(m_frame);
        RECT client;
        GetClientRect(m_frame, &client);
        // The client area follows too, once the layer has recomputed the frame.
        return now.left == 100 && now.top == 120 && now.right == 400 && now.bottom == 320 &&
               client.right == 300 - 2 * GetSystemMetrics(SM_CXBORDER);
    }));
    kinemo::testing::StopMessageLog();
    // Looks for a message to the frame itself, as moving and sizing may send messages to its
    // children too.
    auto seen = [&](UINT message) {
        for (const auto& m : log)
            if (m.window == m_frame && m.message == message)
                return true;
        return false;
    };
    EXPECT_TRUE(seen(WM_WINDOWPOSCHANGED));
    EXPECT_TRUE(seen(WM_MOVE));
    EXPECT_TRUE(seen(WM_SIZE));

    XEvent close{};
    // The close request of the ICCCM: a client message of type WM_PROTOCOLS in 32-bit format whose
    // first item is WM_DELETE_WINDOW. The window is not destroyed by X; the program is asked to do
    // it.
    close.xclient.type = ClientMessage;
    close.xclient.window = xid;
    close.xclient.message_type = XInternAtom(m_x, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(m_x, "WM_DELETE_WINDOW", False));
    // With an empty event mask the event goes to the client that created the window, which is the
    // layer.
    XSendEvent(m_x, xid, False, NoEventMask, &close);
    XFlush(m_x);
    ASSERT_TRUE(pump_until([&] { return !IsWindow(m_frame); }));
    // The window went by way of WM_CLOSE and was not simply destroyed, so a program could still
    // have refused.
    EXPECT_TRUE(g_pad.closed);
}

TEST_F(X11DisplayTest, EventThreadSleepsWhenNothingHappens)
{
    // Painting and showing must be over first; each would wake the event thread during the quiet
    // stretch.
    ASSERT_TRUE(pump_until([&] { return shows_headless_pixels(); }));
    pump();
    x11_sync();
    // Let the wake-ups of the set-up settle, then watch a quiet stretch.
    usleep(100000);
    uint64_t before = x11_event_loop_iterations();
    // About 200 ms with no input. The message pump keeps running in that time, so looking for
    // messages must not wake the event thread either.
    for (int i = 0; i < 20; ++i) {
        pump();
        usleep(10000);
    }
    EXPECT_EQ(x11_event_loop_iterations(), before);
    // And an event wakes it.
    RECT pad = screen_rect(m_pad);
    XTestFakeMotionEvent(m_x, -1, pad.left + 3, pad.top + 3, 0);
    XFlush(m_x);
    // Proves that the count stood still because the thread slept and not because it had ended.
    EXPECT_TRUE(pump_until([&] { return x11_event_loop_iterations() > before; }));
}

// A dialog from an in-memory template: an edit field and the default button.
struct DialogResult
{
    std::string text;
    bool ended = false;
};
DialogResult g_dialog;

// Dialog templates hold UTF-16 text closed by a zero word. Going through unsigned char keeps a
// byte above 0x7F from becoming a negative number. An empty text gives the zero word alone.
void put_words(std::vector<WORD>& out, const char* text)
{
    for (const char* c = text; *c; ++c)
        out.push_back(static_cast<WORD>(static_cast<unsigned char>(*c)));
    out.push_back(0);
}

// The header and each item of a template start on a DWORD boundary. An odd number of words is
// filled up with a zero first: after 5 words one is added, and the item starts at byte 12. The
// size must be even, since the copy goes by words.
void put_dwords(std::vector<WORD>& out, const void* item, size_t bytes)
{
    while (out.size() % 2)
        out.push_back(0);
    const auto* w = static_cast<const WORD*>(item);
    out.insert(out.end(), w, w + bytes / 2);
}

// The parts have a fixed order without any names: header, menu, window class, title, font size and
// typeface, then the items. A word left out or added shifts the meaning of all that follows.
std::vector<WORD> dialog_template()
{
    std::vector<WORD> t;
    DLGTEMPLATE d{};
    // DS_SETFONT is what makes the point size and the typeface after the title part of the
    // template. Without it they would be read as the first item.
    d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    // Must equal the number of entries in items below, as the reader of the template has no other
    // way to find the end.
    d.cdit = 2;
    // Positions and sizes in a template are dialog units, which depend on the font. The tests
    // therefore ask the finished windows for their pixels.
    d.x = 30;
    d.y = 20;
    d.cx = 140;
    d.cy = 60;
    put_dwords(t, &d, sizeof d);
    t.push_back(0); // no menu
    t.push_back(0); // the standard class
    put_words(t, "Kinemo dialog");
    t.push_back(8);
    put_words(t, "MS Sans Serif");
    // A compact row for each control. Its atom is the predefined class number, 0x0081 for an edit
    // control and 0x0080 for a button.
    struct Item
    {
        DWORD style;
        short x, y, cx, cy;
        WORD id;
        WORD atom;
        const char* text;
    } items[] = {
        {WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 10, 10, 120, 14, 100,
         0x0081, ""},
        {WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 45, 36, 50, 14, IDOK, 0x0080, "OK"},
    };
    for (const Item& i : items) {
        DLGITEMTEMPLATE it{};
        it.style = i.style;
        it.x = i.x;
        it.y = i.y;
        it.cx = i.cx;
        it.cy = i.cy;
        it.id = i.id;
        put_dwords(t, &it, sizeof it);
        // This word says that a class number follows and not the name of a class.
        t.push_back(0xFFFF);
        t.push_back(i.atom);
        put_words(t, i.text);
        t.push_back(0); // no creation data
    }
    return t;
}

// Keeps the typed text in g_dialog before it destroys the window, since the edit control goes with
// the dialog. FALSE leaves every other message to the default handling.
INT_PTR CALLBACK dialog_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        char text[64] = {};
        GetDlgItemTextA(dialog, 100, text, sizeof text);
        g_dialog.text = text;
        g_dialog.ended = true;
        DestroyWindow(dialog);
        return TRUE;
    }
    return FALSE;
}

// A modeless dialog gets its keyboard handling only if its messages pass through IsDialogMessageA.
// The window is checked again for each message because one of them may have closed the dialog.
void pump_dialog(HWND dialog)
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (IsWindow(dialog) && IsDialogMessageA(dialog, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// The client part of a window's headless rendering: what the X window shows of a window whose
// caption and frame the window manager draws.
std::vector<uint32_t> client_part(HWND window, const std::vector<uint32_t>& whole)
{
    // The client area's place within the whole window is the difference between its origin and the
    // window's corner, both on the screen. With the window at (30, 20) and the client origin at
    // (33, 42), copying starts at row 22, column 3. The pixels passed in must cover the full
    // window.
    RECT w, c;
    GetWindowRect(window, &w);
    GetClientRect(window, &c);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    int width = w.right - w.left;
    std::vector<uint32_t> part;
    for (int y = 0; y < c.bottom; ++y)
        for (int x = 0; x < c.right; ++x)
            part.push_back(
                whole[static_cast<size_t>(origin.y - w.top + y) * width + (origin.x - w.left + x)]);
    return part;
}

TEST_F(X11DisplayTest, DialogShowsTheHeadlessPixelsAndTakesRealInput)
{
    g_dialog = DialogResult{};
    std::vector<WORD> t = dialog_template();
    HWND dialog = CreateDialogIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATEA>(t.data()),
                                             nullptr, dialog_proc, 0);
    ASSERT_NE(dialog, nullptr);
    // The template has no WS_VISIBLE, so the dialog stays hidden until this call.
    ShowWindow(dialog, SW_SHOW);
    UpdateWindow(dialog);
    RECT client{};
    GetClientRect(dialog, &client);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    RECT onScreen{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};

    // The window manager draws the caption: the X window is the client area, pixel for pixel
    // the headless rendering's.
    bool same = pump_until([&] {
        pump_dialog(dialog);
        x11_sync();
        return capture(m_x, onScreen) == client_part(dialog, headless_rendering(dialog));
    });
    EXPECT_TRUE(same);
    EXPECT_EQ(x_window_at(m_x, onScreen.left + 2, onScreen.top + 2) != 0, true);
    EXPECT_TRUE(kinemo::display::x11_uses_shared_memory()) << "the private server offers MIT-SHM";

    RECT edit, ok;
    // The numbers 100 and IDOK are the ids given in dialog_template().
    GetWindowRect(GetDlgItem(dialog, 100), &edit);
    GetWindowRect(GetDlgItem(dialog, IDOK), &ok);
    click(m_x, edit.left + 5, edit.top + 5);
    ASSERT_TRUE(pump_until([&] {
        pump_dialog(dialog);
        return GetFocus() == GetDlgItem(dialog, 100);
    }));
    press(m_x, XK_k, true);
    press(m_x, XK_i);
    press(m_x, XK_space);
    press(m_x, XK_4);
    press(m_x, XK_2);
    char typed[32] = {};
    ASSERT_TRUE(pump_until([&] {
        pump_dialog(dialog);
        GetDlgItemTextA(dialog, 100, typed, sizeof typed);
        return std::string(typed) == "Ki 42";
    })) << typed;
    // The typed text reaches the screen too.
    EXPECT_TRUE(pump_until([&] {
        pump_dialog(dialog);
        x11_sync();
        return capture(m_x, onScreen) == client_part(dialog, headless_rendering(dialog));
    }));
    // The middle of the button, in screen coordinates. The click has to travel as real input to
    // the button, which then sends WM_COMMAND to dialog_proc.
    click(m_x, (ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2);
    ASSERT_TRUE(pump_until([&] {
        pump_dialog(dialog);
        return g_dialog.ended;
    }));
    EXPECT_EQ(g_dialog.text, "Ki 42");
    EXPECT_FALSE(IsWindow(dialog));
}

TEST_F(X11DisplayTest, PopupsOfMenusAreLeftToTheProgramOthersGetDecorations)
{
    // A tool window without caption or owner, as menus are made. The point (310, 310) used below
    // lies inside it.
    HWND menu = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "X11TestPad", "", WS_POPUP, 300,
                                300, 60, 40, nullptr, nullptr, nullptr, nullptr);
    HWND framed = CreateWindowExA(0, "X11TestPad", "framed", WS_OVERLAPPEDWINDOW, 320, 60, 200, 120,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(menu && framed);
    ShowWindow(menu, SW_SHOWNOACTIVATE);
    ShowWindow(framed, SW_SHOW);
    pump();
    x11_sync();
    ::Window menuWindow = x_window_at(m_x, 310, 310);
    // A point of the client area and not of the window's corner, because the X window covers only
    // the client area when the caption is drawn by the window manager.
    POINT inside{5, 5};
    ClientToScreen(framed, &inside);
    ::Window framedWindow = x_window_at(m_x, inside.x, inside.y);
    ASSERT_NE(menuWindow, static_cast<::Window>(0));
    ASSERT_NE(framedWindow, static_cast<::Window>(0));
    XWindowAttributes a{};
    XGetWindowAttributes(m_x, menuWindow, &a);
    // This attribute tells a window manager to leave the window alone: no decoration, no placing
    // and no focus.
    EXPECT_TRUE(a.override_redirect);
    EXPECT_EQ(a.width, 60);
    XGetWindowAttributes(m_x, framedWindow, &a);
    EXPECT_FALSE(a.override_redirect);
    RECT client;
    GetClientRect(framed, &client);
    EXPECT_EQ(a.width, client.right) << "the X window is the client area, the frame is the WM's";
    char* name = nullptr;
    ASSERT_TRUE(XFetchName(m_x, framedWindow, &name));
    EXPECT_STREQ(name, "framed");
    // XFetchName allocates the title, and the caller has to free it.
    XFree(name);
    DestroyWindow(menu);
    DestroyWindow(framed);
    pump();
}

TEST_F(X11DisplayTest, DesktopFocusActivatesAndDeactivates)
{
    HWND other = CreateWindowExA(0, "X11TestFrame", "other", WS_OVERLAPPEDWINDOW, 320, 200, 200,
                                 120, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    ShowWindow(other, SW_SHOW);
    pump();
    // Showing the second window took the activation away from the frame; without that, the change
    // back would prove nothing.
    ASSERT_EQ(GetActiveWindow(), other);
    x11_sync();
    RECT r = screen_rect(m_frame);
    ::Window frameWindow = x_window_at(m_x, r.left + 5, r.top + 5);
    ASSERT_NE(frameWindow, static_cast<::Window>(0));

    // What a window manager does when the user picks another window: the keyboard moves.
    XSetInputFocus(m_x, frameWindow, RevertToParent, CurrentTime);
    XFlush(m_x);
    EXPECT_TRUE(pump_until([&] { return GetActiveWindow() == m_frame; }));

    // A window of another program takes the keyboard: none of ours is active.
    ::Window stranger = XCreateSimpleWindow(m_x, DefaultRootWindow(m_x), 500, 400, 50, 50, 0, 0, 0);
    XMapWindow(m_x, stranger);
    // X refuses the focus to a window that is not viewable, so it has to be mapped before the next
    // call.
    XSync(m_x, False);
    XSetInputFocus(m_x, stranger, RevertToParent, CurrentTime);
    XFlush(m_x);
    EXPECT_TRUE(pump_until([&] { return GetActiveWindow() == nullptr; }));
    XDestroyWindow(m_x, stranger);
    XSync(m_x, False);
    DestroyWindow(other);
    pump();
}

TEST_F(X11DisplayTest, TheCursorFollowsTheWindowUnderTheMouse)
{
    RECT edit = screen_rect(m_edit), pad = screen_rect(m_pad);
    unsigned long beam = kinemo::display::x11_font_cursor(XC_xterm);
    unsigned long arrow = kinemo::display::x11_font_cursor(XC_left_ptr);
    // If both shapes had the same cursor, the checks below would hold whatever the layer did.
    ASSERT_NE(beam, arrow);
    XTestFakeMotionEvent(m_x, -1, edit.left + 4, edit.top + 4, 0);
    XFlush(m_x);
    // The pointer is over a child, but the cursor is asked of the frame, the top-level window.
    EXPECT_TRUE(pump_until([&] { return kinemo::display::x11_cursor_of(m_frame) == beam; }));
    XTestFakeMotionEvent(m_x, -1, pad.left + 4, pad.top + 4, 0);
    XFlush(m_x);
    EXPECT_TRUE(pump_until([&] { return kinemo::display::x11_cursor_of(m_frame) == arrow; }));
}

// Another program on the desktop: its own connection, a window, and an event loop of its own
// that answers requests for the clipboard it owns.
class OtherProgram
{
  public:
    explicit OtherProgram(const std::string& display)
    {
        m_x = XOpenDisplay(display.c_str());
        m_window = XCreateSimpleWindow(m_x, DefaultRootWindow(m_x), 0, 0, 1, 1, 0, 0, 0);
        // Needed for answers in pieces: each new piece is announced only by a change of a property
        // on this window.
        XSelectInput(m_x, m_window, PropertyChangeMask);
        m_clipboard = XInternAtom(m_x, "CLIPBOARD", False);
        m_targets = XInternAtom(m_x, "TARGETS", False);
        m_utf8 = XInternAtom(m_x, "UTF8_STRING", False);
        m_bmp = XInternAtom(m_x, "image/bmp", False);
        m_property = XInternAtom(m_x, "OTHER_PROGRAM", False);
    }
    // The serving thread uses the same connection and window, so it is joined before they go.
    ~OtherProgram()
    {
        stop_serving();
        XDestroyWindow(m_x, m_window);
        XCloseDisplay(m_x);
    }

    // Asks the owner of the clipboard for a target; empty when refused or not answered. An
    // answer in pieces is put together.
    std::vector<uint8_t> ask(Atom target, Atom* type)
    {
        // The owner is to put its answer into m_property on this window and then send a
        // SelectionNotify. The type is written only when data arrives; after a refusal it keeps
        // its old value.
        XConvertSelection(m_x, m_clipboard, target, m_property, m_window, CurrentTime);
        XFlush(m_x);
        Atom incr = XInternAtom(m_x, "INCR", False);
        bool pieces = false;
        std::vector<uint8_t> out;
        // Gives up after 400 idle rounds of 5 ms, about two seconds. Each piece starts the count
        // again, so a large answer may take longer in all.
        for (int round = 0; round < 400; ++round) {
            XEvent e;
            bool ready = false;
            if (!pieces && XCheckTypedWindowEvent(m_x, m_window, SelectionNotify, &e)) {
                // A zero property in the notice is the owner's way to refuse the target.
                if (e.xselection.property == 0)
                    return {};
                ready = true;
            } else if (pieces && XCheckTypedWindowEvent(m_x, m_window, PropertyNotify, &e)) {
                // Reading a piece deletes the property and causes a notice of its own. Only
                // notices of a new value mean that there is something to read.
                ready = e.xproperty.atom == m_property && e.xproperty.state == PropertyNewValue;
            }
            if (!ready) {
                // The program renders on request on its own thread, which is this one.
                pump();
                usleep(5000);
                continue;
            }
            Atom actual;
            int format;
            unsigned long count, after;
            unsigned char* bytes = nullptr;
            // Deletes the property once it is read, which tells the owner in a transfer by pieces
            // to write the next one. The length counts units of four bytes, so up to 64 MiB are
            // read at once.
            XGetWindowProperty(m_x, m_window, m_property, 0, 1 << 24, True, AnyPropertyType,
                               &actual, &format, &count, &after, &bytes);
            // Xlib hands out 32-bit items as an array of long, which takes eight bytes per item on
            // 64-bit systems. A list of targets is therefore as long as its atoms in memory, not
            // as on the wire.
            size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
            std::vector<uint8_t> piece(bytes, bytes + count * unit);
            XFree(bytes);
            // Sends the deletion on its way now; otherwise it could wait in the buffer while the
            // owner waits for it.
            XFlush(m_x);
            if (!pieces && actual == incr) {
                pieces = true; // deleting the size asked for the first piece
                round = 0;
                continue;
            }
            if (pieces && actual == 0)
                continue; // the notice of a piece already taken
            *type = actual;
            if (!pieces)
                return piece;
            // A piece of length zero marks the end. What was gathered before it is the whole
            // answer.
            if (piece.empty())
                return out;
            out.insert(out.end(), piece.begin(), piece.end());
            round = 0;
        }
        // Time ran out. Pieces already gathered are dropped, so a caller never takes a cut-off
        // answer for a whole one.
        return {};
    }

    // Takes the clipboard with a text (UTF-8) and a BMP file and answers from a thread.
    void own(const std::string& utf8, const std::vector<uint8_t>& bmp)
    {
        // Both are set before the thread starts and are then read there without a lock. They must
        // not change until stop_serving(), and own() must not be called again before it, as a
        // running std::thread cannot be replaced.
        m_text = utf8;
        m_picture = bmp;
        XSetSelectionOwner(m_x, m_clipboard, m_window, CurrentTime);
        // Waits until the server has the new owner, so a test may ask for the clipboard as soon as
        // own() returns.
        XSync(m_x, False);
        // Set before the thread starts, or serve() could find it false and end at once.
        m_serving = true;
        m_server = std::thread([this] { serve(); });
    }

    // May be called more than once, and also if own() never was: only a started thread is joined.
    // Afterwards the connection belongs to the caller again, so ask() can read its events.
    void stop_serving()
    {
        m_serving = false;
        if (m_server.joinable())
            m_server.join();
    }

    Atom utf8() const { return m_utf8; }
    Atom bmp() const { return m_bmp; }
    Atom targets() const { return m_targets; }
    ::Display* x() const { return m_x; }

  private:
    // Answers requests until m_serving is cleared, looking at notices about properties before new
    // requests. It keeps the state of one transfer by pieces; a further request for a large
    // picture takes that place.
    void serve()
    {
        // A picture larger than this goes in pieces, as toolkits send large data.
        const size_t piece = 64 * 1024;
        ::Window pieceTo = 0;
        Atom pieceProperty = 0;
        size_t sent = 0;
        // No transfer is under way at the start, so stray notices are ignored.
        bool ended = true;
        while (m_serving) {
            XEvent e;
            // Notices left from a transfer that ended are dropped, not taken for the next one.
            if (XCheckTypedEvent(m_x, PropertyNotify, &e)) {
                if (!ended && e.xproperty.window == pieceTo && e.xproperty.atom == pieceProperty &&
                    e.xproperty.state == PropertyDelete) {
                    // The requestor has deleted the last value, so the next part may be written. A
                    // picture of 150,000 bytes goes as 65,536, 65,536 and 18,928 bytes. Then n is
                    // 0, and that empty piece tells the requestor that the picture is complete.
                    size_t n = std::min(piece, m_picture.size() - sent);
                    XChangeProperty(m_x, pieceTo, pieceProperty, m_bmp, 8, PropModeReplace,
                                    m_picture.data() + sent, static_cast<int>(n));
                    sent += n;
                    ended = n == 0;
                    XFlush(m_x);
                }
                continue;
            }
            if (!XCheckTypedEvent(m_x, SelectionRequest, &e)) {
                usleep(2000);
                continue;
            }
            const XSelectionRequestEvent& r = e.xselectionrequest;
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.requestor = r.requestor;
            reply.selection = r.selection;
            reply.target = r.target;
            reply.time = r.time;
            // Names the property that holds the answer. It is set to zero below for a target that
            // is not offered, which means refusal.
            reply.property = r.property;
            if (r.target == m_targets) {
                Atom list[] = {m_targets, m_utf8, m_bmp};
                XChangeProperty(m_x, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(list), 3);
            } else if (r.target == m_utf8) {
                XChangeProperty(m_x, r.requestor, r.property, m_utf8, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(m_text.data()),
                                static_cast<int>(m_text.size()));
            } else if (r.target == m_bmp && m_picture.size() > piece) {
                // Done before the INCR value is written. Otherwise the requestor could delete it
                // before this client listens, and the first piece would never be sent.
                XSelectInput(m_x, r.requestor, PropertyChangeMask);
                // The value of an INCR property is the expected size. It is a 32-bit item, which
                // Xlib takes from a long.
                long size = static_cast<long>(m_picture.size());
                Atom incr = XInternAtom(m_x, "INCR", False);
                XChangeProperty(m_x, r.requestor, r.property, incr, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(&size), 1);
                pieceTo = r.requestor;
                pieceProperty = r.property;
                sent = 0;
                ended = false;
            } else if (r.target == m_bmp) {
                XChangeProperty(m_x, r.requestor, r.property, m_bmp, 8, PropModeReplace,
                                m_picture.data(), static_cast<int>(m_picture.size()));
            } else {
                reply.property = 0;
            }
            // Sent after the property has been written, because the requestor reads it as soon as
            // this event arrives.
            XSendEvent(m_x, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
            XFlush(m_x);
        }
    }

    ::Display* m_x = nullptr;
    ::Window m_window = 0;
    Atom m_clipboard, m_targets, m_utf8, m_bmp, m_property;
    std::string m_text;
    std::vector<uint8_t> m_picture;
    // Atomic because the test's thread clears it while serve() reads it.
    std::atomic<bool> m_serving{false};
    std::thread m_server;
};

// A 2 x 2 24-bit packed DIB with four distinct pixels.
std::vector<uint8_t> small_dib()
{
    // Rows of a DIB are filled up to four bytes: two pixels of three bytes take 6, so a row is 8
    // and the whole is 40 + 16 = 56 bytes. The vector starts zeroed, which leaves the compression
    // at BI_RGB.
    std::vector<uint8_t> dib(sizeof(BITMAPINFOHEADER) + 2 * 8);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    h->biSize = sizeof(BITMAPINFOHEADER);
    h->biWidth = 2;
    h->biHeight = 2;
    h->biPlanes = 1;
    h->biBitCount = 24;
    // Each row ends with its two filling bytes. The height is positive, so the first row here is
    // the lower one of the picture.
    const uint8_t pixels[16] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    std::memcpy(dib.data() + sizeof(BITMAPINFOHEADER), pixels, sizeof pixels);
    return dib;
}

// Copies into movable memory that SetClipboardData can take over. For text the size must include
// the closing zero, which sizeof of a char array does.
HANDLE global_copy(const void* data, size_t size)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(h), data, size);
    GlobalUnlock(h);
    return h;
}

TEST_F(X11DisplayTest, ClipboardTextAndPicturesReachOtherPrograms)
{
    std::string whyNot;
    OtherProgram other(shared_server(&whyNot));
    std::vector<uint8_t> dib = small_dib();
    ASSERT_TRUE(OpenClipboard(m_frame));
    EmptyClipboard();
    // In the Windows code page 0xE9 is an e with acute accent and 0x80 the euro sign. The second
    // shows that the text is not treated as Latin-1, where 0x80 is a control character.
    const char text[] = "Frame 12\r\nCaf\xE9 \x80";
    SetClipboardData(CF_TEXT, global_copy(text, sizeof text));
    SetClipboardData(CF_DIB, global_copy(dib.data(), dib.size()));
    UINT privateFormat = RegisterClipboardFormatA("Kinemo private");
    SetClipboardData(privateFormat, global_copy("x", 2));
    CloseClipboard();
    ASSERT_TRUE(kinemo::display::publish_clipboard());

    Atom type = 0;
    std::vector<uint8_t> targets = other.ask(other.targets(), &type);
    ASSERT_EQ(type, XA_ATOM);
    // The answer is raw bytes of whole atoms, so its length is divided by the size of an Atom in
    // memory.
    std::vector<Atom> list(targets.size() / sizeof(Atom));
    std::memcpy(list.data(), targets.data(), list.size() * sizeof(Atom));
    auto has = [&](Atom a) { return std::find(list.begin(), list.end(), a) != list.end(); };
    EXPECT_TRUE(has(other.utf8()));
    EXPECT_TRUE(has(other.bmp()));
    EXPECT_EQ(list.size(), 6u) << "text, the picture and no private format";

    std::vector<uint8_t> utf8 = other.ask(other.utf8(), &type);
    // CR LF has become LF, 0xE9 the two bytes C3 A9, 0x80 the three bytes E2 82 AC, and the
    // closing zero is gone.
    EXPECT_EQ(std::string(utf8.begin(), utf8.end()), "Frame 12\nCaf\xC3\xA9 \xE2\x82\xAC");
    std::vector<uint8_t> bmp = other.ask(other.bmp(), &type);
    ASSERT_EQ(bmp.size(), 14 + dib.size());
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    // Byte 10 is the low byte of the offset to the pixels: 14 + 40 = 54, since a 24-bit picture
    // has no colour table.
    EXPECT_EQ(bmp[10], 14 + sizeof(BITMAPINFOHEADER));
    EXPECT_TRUE(std::equal(dib.begin(), dib.end(), bmp.begin() + 14));
}

TEST_F(X11DisplayTest, LargePicturesGoToOtherProgramsInPieces)
{
    std::string whyNot;
    OtherProgram other(shared_server(&whyNot));
    std::vector<uint8_t> dib = kinemo::display::testing::pattern_dib(640, 480, 7, 4096);
    ASSERT_TRUE(OpenClipboard(m_frame));
    EmptyClipboard();
    SetClipboardData(CF_DIB, global_copy(dib.data(), dib.size()));
    CloseClipboard();
    ASSERT_TRUE(kinemo::display::publish_clipboard());
    Atom type = 0;
    std::vector<uint8_t> bmp = other.ask(other.bmp(), &type);
    ASSERT_EQ(bmp.size(), 14 + dib.size());
    // The type of the pieces themselves, not the INCR that announces them.
    EXPECT_EQ(type, other.bmp());
    EXPECT_TRUE(std::equal(dib.begin(), dib.end(), bmp.begin() + 14));
}

TEST_F(X11DisplayTest, LargePicturesOfAnotherProgramArriveInPieces)
{
    std::string whyNot;
    OtherProgram other(shared_server(&whyNot));
    std::vector<uint8_t> dib = kinemo::display::testing::pattern_dib(300, 200, 13, 999);
    std::vector<uint8_t> bmp(14, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    // The pixels start right behind both headers, at 54. The remaining fields of the file header
    // stay zero.
    bmp[10] = 14 + 40;
    bmp.insert(bmp.end(), dib.begin(), dib.end());
    // The picture has to be larger than the piece size in serve(), or it would be sent whole and
    // the path by pieces would not be tested.
    other.own("big", bmp);
    ASSERT_TRUE(kinemo::display::import_clipboard());
    ASSERT_TRUE(OpenClipboard(m_frame));
    HANDLE picture = GetClipboardData(CF_DIB);
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(GlobalSize(picture), dib.size());
    EXPECT_EQ(std::memcmp(GlobalLock(picture), dib.data(), dib.size()), 0);
    GlobalUnlock(picture);
    CloseClipboard();
}

TEST_F(X11DisplayTest, ClipboardOfAnotherProgramIsImported)
{
    std::string whyNot;
    OtherProgram other(shared_server(&whyNot));
    std::vector<uint8_t> dib = small_dib();
    std::vector<uint8_t> bmp(14, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[10] = 14 + 40 + 4; // the bits start after a gap of four bytes
    bmp.insert(bmp.end(), dib.begin(), dib.begin() + 40);
    // Filler with a value of its own: an importer that ignores the offset in the file header would
    // bring these bytes in as pixels.
    bmp.insert(bmp.end(), 4, 0xEE);
    bmp.insert(bmp.end(), dib.begin() + 40, dib.end());
    other.own("line one\nna\xC3\xAFve \xE2\x98\x83", bmp);

    ASSERT_TRUE(kinemo::display::import_clipboard());
    ASSERT_TRUE(OpenClipboard(m_frame));
    HANDLE text = GetClipboardData(CF_TEXT);
    HANDLE picture = GetClipboardData(CF_DIB);
    ASSERT_TRUE(text && picture);
    // LF has become CR LF and the two bytes C3 AF the single 0xEF. The snowman has no place in the
    // Windows code page and comes as a question mark.
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(text)), "line one\r\nna\xEFve ?");
    GlobalUnlock(text);
    // Headers and pixels are joined again without the gap, so the result is the 56 bytes of
    // small_dib() and not 60.
    ASSERT_EQ(GlobalSize(picture), dib.size());
    EXPECT_EQ(std::memcmp(GlobalLock(picture), dib.data(), dib.size()), 0);
    GlobalUnlock(picture);
    CloseClipboard();
    // Needed before ask() below, which reads events from the same connection as the serving
    // thread.
    other.stop_serving();

    // Once the program publishes its own again, the other program is no longer asked.
    ASSERT_TRUE(OpenClipboard(m_frame));
    EmptyClipboard();
    SetClipboardData(CF_TEXT, global_copy("mine", 5));
    CloseClipboard();
    ASSERT_TRUE(kinemo::display::publish_clipboard());
    // The program owns the clipboard now, so there is nothing to take in, and its own text must
    // not be replaced.
    EXPECT_FALSE(kinemo::display::import_clipboard());
    Atom type = 0;
    std::vector<uint8_t> back = other.ask(other.utf8(), &type);
    EXPECT_EQ(std::string(back.begin(), back.end()), "mine");
}

// The ordinary clipboard calls alone exchange text with other programs: closing after emptying
// offers it, opening takes in what another program offers.
TEST_F(X11DisplayTest, ClipboardCallsExchangeTextWithOtherPrograms)
{
    std::string whyNot;
    OtherProgram other(shared_server(&whyNot));
    ASSERT_TRUE(OpenClipboard(m_frame));
    ASSERT_TRUE(EmptyClipboard());
    const char text[] = "Scene 3\r\nTake \x80";
    SetClipboardData(CF_TEXT, global_copy(text, sizeof text));
    ASSERT_TRUE(CloseClipboard());
    Atom type = 0;
    std::vector<uint8_t> utf8 = other.ask(other.utf8(), &type);
    EXPECT_EQ(type, other.utf8());
    EXPECT_EQ(std::string(utf8.begin(), utf8.end()), "Scene 3\nTake \xE2\x82\xAC");

    // Opening without emptying offers nothing new and keeps the desktop's clipboard ours.
    ASSERT_TRUE(OpenClipboard(m_frame));
    // Reading its own text is enough here. Closing must not withdraw the offer just because
    // nothing was set this time, as the second ask() shows.
    ASSERT_NE(GetClipboardData(CF_TEXT), nullptr);
    ASSERT_TRUE(CloseClipboard());
    utf8 = other.ask(other.utf8(), &type);
    EXPECT_EQ(std::string(utf8.begin(), utf8.end()), "Scene 3\nTake \xE2\x82\xAC");

    // The picture is empty, yet serve() lists image/bmp all the same and answers with zero bytes.
    // CF_DIB must then give null and not an empty picture.
    other.own("from\nelsewhere \xC3\xA9", {});
    ASSERT_TRUE(OpenClipboard(m_frame));
    HANDLE got = GetClipboardData(CF_TEXT);
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(got)), "from\r\nelsewhere \xE9");
    GlobalUnlock(got);
    EXPECT_EQ(GetClipboardData(CF_DIB), nullptr);
    ASSERT_TRUE(CloseClipboard());
    other.stop_serving();
}

// A clipboard manager as desktops run one: it owns CLIPBOARD_MANAGER and, asked to save
// targets, takes the clipboard's list and its text before it answers.
class ClipboardManager
{
  public:
    // The manager owns its selection on the server before the constructor returns, so a program
    // that looks for one from then on finds it. The thread starts last, when the window and the
    // atoms it uses are set.
    explicit ClipboardManager(const std::string& display) : m_x(XOpenDisplay(display.c_str()))
    {
        m_window = XCreateSimpleWindow(m_x, DefaultRootWindow(m_x), 0, 0, 1, 1, 0, 0, 0);
        m_manager = XInternAtom(m_x, "CLIPBOARD_MANAGER", False);
        XSetSelectionOwner(m_x, m_manager, m_window, CurrentTime);
        XSync(m_x, False);
        m_thread = std::thread([this] { serve(); });
    }
    ~ClipboardManager()
    {
        // The thread sees this within one round and ends; only then may the window and the
        // connection go.
        m_stop = true;
        m_thread.join();
        XDestroyWindow(m_x, m_window);
        XCloseDisplay(m_x);
    }
    std::string saved_text()
    {
        // The text is written by the manager's thread, hence the lock. The result is a copy.
        std::lock_guard lock(m_mutex);
        return m_text;
    }
    bool saved_targets_listed()
    {
        std::lock_guard lock(m_mutex);
        return m_listed;
    }

  private:
    // Converts a target of CLIPBOARD to its own property; empty when refused or late.
    std::vector<uint8_t> ask(Atom target, Atom* type)
    {
        Atom clipboard = XInternAtom(m_x, "CLIPBOARD", False);
        Atom property = XInternAtom(m_x, "MANAGER_SAVED", False);
        XConvertSelection(m_x, clipboard, target, property, m_window, CurrentTime);
        XFlush(m_x);
        // Waits about two seconds at most. Answers in pieces are not put together here, so this
        // suits only short contents such as the list and a small text.
        for (int round = 0; round < 400; ++round) {
            XEvent e;
            if (!XCheckTypedWindowEvent(m_x, m_window, SelectionNotify, &e)) {
                usleep(5000);
                continue;
            }
            if (e.xselection.property == 0)
                return {};
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* bytes = nullptr;
            XGetWindowProperty(m_x, m_window, property, 0, 1 << 20, True, AnyPropertyType, type,
                               &format, &count, &after, &bytes);
            size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
            std::vector<uint8_t> out(bytes, bytes + count * unit);
            XFree(bytes);
            return out;
        }
        return {};
    }
    void serve()
    {
        Atom save = XInternAtom(m_x, "SAVE_TARGETS", False);
        while (!m_stop) {
            XEvent e;
            if (!XCheckTypedEvent(m_x, SelectionRequest, &e)) {
                usleep(2000);
                continue;
            }
            const XSelectionRequestEvent r = e.xselectionrequest;
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.requestor = r.requestor;
            reply.selection = r.selection;
            reply.target = r.target;
            reply.time = r.time;
            // Only a request to save gets a property in its reply. For anything else it stays
            // zero, which is a refusal.
            if (r.target == save) {
                Atom type = 0;
                // These requests go back to the program that is itself waiting for the reply to
                // SAVE_TARGETS. It has to keep answering for its clipboard in the meantime, or
                // both sides would wait until time runs out.
                std::vector<uint8_t> list = ask(XInternAtom(m_x, "TARGETS", False), &type);
                std::vector<uint8_t> text = ask(XInternAtom(m_x, "UTF8_STRING", False), &type);
                // Taken only after both answers are in, so a caller of saved_text() is not held up
                // by the transfers.
                std::lock_guard lock(m_mutex);
                m_listed = !list.empty();
                m_text.assign(text.begin(), text.end());
                reply.property = r.property;
            }
            // Sent after the copies are stored. A program that ends on this reply therefore loses
            // nothing.
            XSendEvent(m_x, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
            XFlush(m_x);
        }
    }

    ::Display* m_x;
    ::Window m_window = 0;
    Atom m_manager = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    // Guards m_text and m_listed, which the manager's thread writes and the test reads.
    std::mutex m_mutex;
    std::string m_text;
    bool m_listed = false;
};

// Renders the text only when asked. The test never reads the clipboard itself, so the text can
// come into being only through the manager's request.
LRESULT CALLBACK late_text_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_RENDERFORMAT && wParam == CF_TEXT) {
        const char text[] = "kept\r\nafter the end";
        SetClipboardData(CF_TEXT, global_copy(text, sizeof text));
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// At its end the program hands what it owns to the clipboard manager: even a format never
// rendered before is rendered then and taken by the manager.
TEST_F(X11DisplayTest, AtTheEndTheClipboardGoesToTheClipboardManager)
{
    std::string whyNot;
    // Made before the clipboard is filled, so that there is someone to hand it to.
    ClipboardManager manager(shared_server(&whyNot));
    WNDCLASSA owner{};
    owner.lpfnWndProc = late_text_proc;
    owner.lpszClassName = "X11LateTextOwner";
    RegisterClassA(&owner);
    HWND window = CreateWindowExA(0, "X11LateTextOwner", "", WS_POPUP, 0, 0, 4, 4, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_TRUE(OpenClipboard(window));
    ASSERT_TRUE(EmptyClipboard());
    SetClipboardData(CF_TEXT, nullptr);
    ASSERT_TRUE(CloseClipboard());
    x11_sync();
    // The checks follow without any waiting, so this call may return only when the manager has its
    // copy.
    kinemo::display::current().hand_over_clipboard();
    EXPECT_TRUE(manager.saved_targets_listed());
    EXPECT_EQ(manager.saved_text(), "kept\nafter the end");
    DestroyWindow(window);
}

TEST_F(X11DisplayTest, DoubleClicksNeedTheSamePlaceAndACapturedWindowSeesMovesOutside)
{
    RECT pad = screen_rect(m_pad);
    // A second click away from the first is a click; one more at the same place is a double.
    click(m_x, pad.left + 5, pad.top + 5);
    // The second click is 20 pixels away and so starts anew; the third is at the same place and
    // makes the double. That leaves two entries in clicks and one in doubles.
    click(m_x, pad.left + 25, pad.top + 5);
    click(m_x, pad.left + 25, pad.top + 5);
    ASSERT_TRUE(pump_until([] { return g_pad.clicks.size() == 2 && g_pad.doubles == 1; }))
        << g_pad.clicks.size() << " clicks, " << g_pad.doubles << " doubles";

    // The pad captures the mouse with its right button; moves beyond the top-level reach it.
    XTestFakeMotionEvent(m_x, -1, pad.left + 3, pad.top + 3, 0);
    // Button 3 is the right one, on which pad_proc takes the capture.
    XTestFakeButtonEvent(m_x, 3, True, 0);
    XFlush(m_x);
    ASSERT_TRUE(pump_until([&] { return GetCapture() == m_pad; }));
    XTestFakeMotionEvent(m_x, -1, 600, 450, 0);
    XFlush(m_x);
    // The screen point (600, 450) in the pad's own coordinates. With the pad's left edge at 61, x
    // is 539, far beyond its width of 80.
    POINT expected{600 - pad.left, 450 - pad.top};
    EXPECT_TRUE(pump_until([&] {
        return !g_pad.capturedMoves.empty() && g_pad.capturedMoves.back().x == expected.x &&
               g_pad.capturedMoves.back().y == expected.y;
    }));
    XTestFakeButtonEvent(m_x, 3, False, 0);
    XFlush(m_x);
    EXPECT_TRUE(pump_until([&] { return GetCapture() == nullptr; }));
}

// Whether another client can take the pointer now; it gives it back at once.
bool pointer_free_for_others(::Display* x)
{
    // The layer's own grab or release must have reached the server first, or the answer would be
    // about an earlier state.
    x11_sync();
    // The server refuses the grab while another client holds the pointer, so trying it is the way
    // to find out.
    int answer = XGrabPointer(x, DefaultRootWindow(x), False, PointerMotionMask, GrabModeAsync,
                              GrabModeAsync, None, None, CurrentTime);
    if (answer == GrabSuccess)
        XUngrabPointer(x, CurrentTime);
    // Makes sure the pointer is given back before the caller goes on; otherwise this client could
    // stand in the way of the layer's next grab.
    XSync(x, False);
    return answer == GrabSuccess;
}

TEST_F(X11DisplayTest, ACapturedWindowKeepsThePointerWithNoButtonDownUntilTheCaptureGoes)
{
    // The ways in which a capture can end or lose its window. After each of them the pointer must
    // be free for other programs.
    enum class End
    {
        Release,
        DestroyWindow,
        DestroyTopLevel,
        HideTopLevel
    };
    struct Case
    {
        const char* name;
        End end;
    };
    const Case cases[] = {
        {"released", End::Release},
        {"captured window destroyed", End::DestroyWindow},
        {"top-level destroyed", End::DestroyTopLevel},
        {"top-level hidden", End::HideTopLevel},
    };
    // The frames made below take the same place on the screen, so the fixture's own is moved out
    // of the way.
    ShowWindow(m_frame, SW_HIDE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND frame = CreateWindowExA(0, "X11TestFrame", "grab", WS_POPUP | WS_BORDER | WS_VISIBLE,
                                     40, 30, 240, 160, nullptr, nullptr, nullptr, nullptr);
        HWND padWindow = CreateWindowExA(0, "X11TestPad", "", WS_CHILD | WS_VISIBLE, 20, 40, 80, 60,
                                         frame, nullptr, nullptr, nullptr);
        ASSERT_TRUE(frame && padWindow);
        UpdateWindow(frame);
        pump();
        // Moves recorded in the case before would otherwise satisfy the wait below.
        g_pad = Pad{};
        RECT pad = screen_rect(padWindow);
        ASSERT_TRUE(pointer_free_for_others(m_x));
        SetCapture(padWindow);
        pump();
        // No button has been pressed, so X has made no grab of its own accord; the refusal comes
        // from the capture alone.
        EXPECT_FALSE(pointer_free_for_others(m_x));
        XTestFakeMotionEvent(m_x, -1, 600, 450, 0);
        XFlush(m_x);
        POINT expected{600 - pad.left, 450 - pad.top};
        // Makes sure that the point is really outside the pad, where it would get no moves without
        // the capture.
        ASSERT_GT(expected.x, pad.right - pad.left);
        ASSERT_GT(expected.y, pad.bottom - pad.top);
        EXPECT_TRUE(pump_until([&] {
            return !g_pad.capturedMoves.empty() && g_pad.capturedMoves.back().x == expected.x &&
                   g_pad.capturedMoves.back().y == expected.y;
        }));
        switch (c.end) {
        case End::Release:
            ReleaseCapture();
            break;
        case End::DestroyWindow:
            DestroyWindow(padWindow);
            break;
        case End::DestroyTopLevel:
            DestroyWindow(frame);
            break;
        case End::HideTopLevel:
            ShowWindow(frame, SW_HIDE);
            break;
        }
        pump();
        EXPECT_TRUE(pointer_free_for_others(m_x));
        // For a hidden top-level window only the release of the pointer is asked; whether the
        // capture itself stays is left open.
        if (c.end != End::HideTopLevel) {
            EXPECT_EQ(GetCapture(), nullptr);
        }
        // Clears a capture that the hidden case may have left, so that the next case starts
        // without one.
        ReleaseCapture();
        if (IsWindow(frame))
            DestroyWindow(frame);
        pump();
    }
}

TEST_F(X11DisplayTest, ChildWindowsKeepTheirClassicFramesInsideTheTopLevel)
{
    // A top-level window whose caption belongs to the window manager, with a child that has a
    // caption of its own. The layer must draw the child's, as the X screen shows it only within
    // the parent's client area.
    HWND main = CreateWindowExA(0, "X11TestFrame", "main", WS_OVERLAPPEDWINDOW, 300, 40, 300, 220,
                                nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(main, nullptr);
    HWND child = CreateWindowExA(0, "X11TestPad", "document",
                                 WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU,
                                 20, 20, 160, 110, main, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    ShowWindow(main, SW_SHOW);
    UpdateWindow(main);
    RECT client{};
    GetClientRect(main, &client);
    POINT origin{0, 0};
    ClientToScreen(main, &origin);
    RECT onScreen{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    EXPECT_TRUE(pump_until([&] {
        pump();
        x11_sync();
        return capture(m_x, onScreen) == client_part(main, headless_rendering(main));
    }));
    // The child's caption is on the X screen, in the caption colour, drawn by the layer.
    RECT childRect;
    GetWindowRect(child, &childRect);
    // The middle row of the child's caption: below its sizing frame and half a caption height
    // further down.
    int captionY =
        childRect.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
    std::vector<uint32_t> line =
        capture(m_x, RECT{childRect.left + 40, captionY, childRect.left + 41, captionY + 1});
    ASSERT_EQ(line.size(), 1u);
    COLORREF caption = GetSysColor(COLOR_ACTIVECAPTION),
             inactive = GetSysColor(COLOR_INACTIVECAPTION);
    // A COLORREF has red in the lowest byte, while capture() gives red in the highest of three, so
    // the channels are swapped before the comparison.
    auto rgb = [](COLORREF c) {
        return static_cast<uint32_t>(GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c));
    };
    // Either colour will do, since the test does not settle whether the child counts as active.
    EXPECT_TRUE(line[0] == rgb(caption) || line[0] == rgb(inactive)) << std::hex << line[0];
    DestroyWindow(main);
    pump();
}

TEST_F(X11DisplayTest, TheMonitorsWorkAreaIsTheWindowManagersWhenItSetsOne)
{
    std::string whyNot;
    XHand wm(shared_server(&whyNot));
    ASSERT_TRUE(wm.ok());
    struct Case
    {
        // Each four are left, top, width and height, while the expected RECT holds right and
        // bottom: a top of 24 and a height of 432 give a bottom of 456.
        std::vector<long> property; // _NET_WORKAREA, four items per desktop
        RECT expected;
    };
    const Case cases[] = {
        {{}, RECT{0, 0, 640, 480}},                             // no window manager
        {{0, 24, 640, 432}, RECT{0, 24, 640, 456}},             // a panel at the top and bottom
        {{10, 0, 600, 480, 0, 0, 1, 1}, RECT{10, 0, 610, 480}}, // the first desktop's
        {{600, 400, 500, 500}, RECT{600, 400, 640, 480}},       // cut off by the screen
        {{0, 0, 0, 480}, RECT{0, 0, 640, 480}},                 // empty: none
        {{0, 0, 640}, RECT{0, 0, 640, 480}},                    // short: none
    };
    // The same property is changed from case to case, so the layer has to take up each new value
    // and must not keep the first one it read.
    for (const Case& c : cases) {
        wm.set_work_area(c.property);
        HMONITOR monitor = MonitorFromPoint(POINT{5, 5}, MONITOR_DEFAULTTONULL);
        ASSERT_NE(monitor, nullptr);
        MONITORINFO info{};
        info.cbSize = sizeof info;
        ASSERT_TRUE(GetMonitorInfoA(monitor, &info));
        EXPECT_TRUE(EqualRect(&info.rcWork, &c.expected))
            << c.property.size() << " items: " << info.rcWork.left << "," << info.rcWork.top << ","
            << info.rcWork.right << "," << info.rcWork.bottom;
        EXPECT_EQ(info.rcMonitor.right, 640);
        EXPECT_EQ(info.rcMonitor.bottom, 480);
        RECT spi{};
        // The older call has to agree with the monitor's answer, since programs use either.
        ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &spi, 0));
        EXPECT_TRUE(EqualRect(&spi, &c.expected));
    }
    // A test's own work area wins over the window manager's until it is taken back.
    wm.set_work_area({0, 24, 640, 432});
    RECT mine{0, 0, 320, 240};
    // The window manager's area from the line above stays set, so the test can see which of the
    // two wins and that the other returns.
    kinemo::testing::SetWorkAreaForTesting(&mine);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromPoint(POINT{}, MONITOR_DEFAULTTOPRIMARY), &info));
    EXPECT_TRUE(EqualRect(&info.rcWork, &mine));
    kinemo::testing::SetWorkAreaForTesting(nullptr);
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromPoint(POINT{}, MONITOR_DEFAULTTOPRIMARY), &info));
    EXPECT_EQ(info.rcWork.top, 24);
    // Takes the property away again, as later tests use the same server.
    wm.set_work_area({});
}

TEST_F(X11DisplayTest, SetCursorPosMovesTheXPointer)
{
    std::string whyNot;
    XHand hand(shared_server(&whyNot));
    ASSERT_TRUE(hand.ok());
    const POINT targets[] = {{100, 90}, {200, 150}, {60, 50}};
    for (POINT target : targets) {
        // Moves inside the frame the server has reported but the layer has not yet taken, as
        // a user's arrive just before the program warps the pointer.
        for (int step = 0; step < 8; ++step)
            hand.move(60 + step * 20, 60 + step * 10);
        // Makes sure the server has handled the moves before the warp is asked for; the order of
        // the two is what is tested.
        hand.sync();
        ASSERT_TRUE(SetCursorPos(target.x, target.y));
        x11_sync();
        POINT now = hand.pointer();
        EXPECT_EQ(now.x, target.x);
        EXPECT_EQ(now.y, target.y);
        // Nothing reported before the warp reaches a window afterwards, nor takes the layer's
        // cursor back.
        std::vector<POINT> moves;
        // Watches for about 80 ms, so that an old move that arrives late is still caught.
        for (int round = 0; round < 40; ++round) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_MOUSEMOVE) {
                    // The message carries client coordinates of the window it is for, so they are
                    // turned into screen coordinates before the comparison.
                    POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
                    ClientToScreen(msg.hwnd, &p);
                    moves.push_back(p);
                }
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            usleep(2000);
        }
        for (POINT p : moves)
            EXPECT_TRUE(p.x == target.x && p.y == target.y)
                << "a move to " << p.x << "," << p.y << " after the warp to " << target.x << ","
                << target.y;
        POINT at{};
        GetCursorPos(&at);
        EXPECT_TRUE(at.x == target.x && at.y == target.y) << at.x << "," << at.y;
    }
}

TEST_F(X11DisplayTest, ClipCursorConfinesTheXPointerUntilItIsFreed)
{
    std::string whyNot;
    XHand hand(shared_server(&whyNot));
    ASSERT_TRUE(hand.ok());
    const RECT pad = screen_rect(m_pad);
    // Asks the server for the pointer and not the layer, as only the server's answer shows that
    // the pointer is really held.
    auto pointer_settles_at = [&](POINT expected) {
        return pump_until([&] {
            x11_sync();
            POINT p = hand.pointer();
            return p.x == expected.x && p.y == expected.y;
        });
    };
    struct Case
    {
        const char* name;
        bool captured; // the drag's way: capture first, then the clip
    };
    for (const Case c : {Case{"with the capture", true}, Case{"without a capture", false}}) {
        SCOPED_TRACE(c.name);
        SetActiveWindow(m_frame);
        hand.move(pad.left + 5, pad.top + 5);
        pump();
        if (c.captured)
            SetCapture(m_pad);
        ClipCursor(&pad);
        pump();
        // Far outside, the server keeps the pointer at the rectangle's nearest corner.
        hand.move(600, 450);
        // The right and bottom edges do not belong to a rectangle: with a pad from 61 to 141, the
        // last column the pointer can reach is 140.
        EXPECT_TRUE(pointer_settles_at({pad.right - 1, pad.bottom - 1}));
        // Letting the capture go leaves the clip holding.
        ReleaseCapture();
        pump();
        hand.move(2, 2);
        // The left and top edges do belong to the rectangle, so here the corner is taken as it is.
        EXPECT_TRUE(pointer_settles_at({pad.left, pad.top}));
        POINT layer{};
        // The layer's own idea of the cursor must follow the held pointer and not the place the
        // hand aimed at.
        EXPECT_TRUE(pump_until([&] {
            GetCursorPos(&layer);
            return layer.x == pad.left && layer.y == pad.top;
        }));
        // Asked last: the server lets another client's refused grab free a confined pointer.
        EXPECT_FALSE(pointer_free_for_others(m_x));
        ClipCursor(nullptr);
        pump();
        // With the clip gone nothing may be left of the grab, also in the case that began with a
        // capture.
        EXPECT_TRUE(pointer_free_for_others(m_x));
        hand.move(600, 450);
        EXPECT_TRUE(pointer_settles_at({600, 450}));
    }
}

TEST_F(X11DisplayTest, AnOwnedPopupWithoutCaptionSitsWhereItIsPutAndTakesTheFocus)
{
    ASSERT_TRUE(pump_until([&] { return shows_headless_pixels(); }));
    auto x_focus = [&] {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_x, &focus, &revert);
        return focus;
    };
    const ::Window frameXid = x_window_at(m_x, 45, 35);
    // The frame must have the X focus first, so that its move to the popup and back can be seen.
    ASSERT_TRUE(pump_until([&] { return x_focus() == frameXid; }));
    // For a WS_POPUP window the parent argument names its owner: the popup is not placed inside
    // the frame but belongs to it.
    HWND popup = CreateWindowExA(0, "X11TestPad", "", WS_POPUP | WS_BORDER, 300, 250, 120, 20,
                                 m_frame, nullptr, nullptr, nullptr);
    ASSERT_NE(popup, nullptr);
    ShowWindow(popup, SW_SHOW);
    UpdateWindow(popup);
    pump();
    x11_sync();
    ::Window xid = x_window_at(m_x, 310, 255);
    ASSERT_NE(xid, static_cast<::Window>(0));
    // Placed by the program alone: no window manager may move it.
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(m_x, xid, &attributes));
    EXPECT_TRUE(attributes.override_redirect);
    // Screen coordinates as given to CreateWindowExA, not counted from the owner's corner.
    EXPECT_EQ(attributes.x, 300);
    EXPECT_EQ(attributes.y, 250);
    EXPECT_EQ(attributes.width, 120);
    // The program activated it, so the desktop's keyboard goes to it.
    EXPECT_EQ(GetActiveWindow(), popup);
    ASSERT_TRUE(pump_until([&] { return x_focus() == xid; }));
    // Typed without a click, so the key can reach the pad's window procedure only through the
    // focus.
    press(m_x, XK_q);
    ASSERT_TRUE(pump_until([] { return g_pad.chars == "q"; })) << g_pad.chars;
    // Gone, it gives the keyboard back to its owner.
    DestroyWindow(popup);
    pump();
    // Waits on the server's focus: without a window manager nobody but the program can give it
    // back to the frame.
    ASSERT_TRUE(pump_until([&] { return x_focus() == frameXid; }));
}

// A closed drop-down box above an edit leaves it the clicks: typed keys all reach the edit.
TEST_F(X11DisplayTest, TypingReachesAnEditBelowAClosedDropDownBox)
{
    // The height of 120 includes the opened list, so the box reaches down to 130 and over the edit
    // control, which starts at 40. While the list is closed, that part must not take clicks.
    HWND combo = CreateWindowExA(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 120,
                                 10, 100, 120, m_frame, nullptr, nullptr, nullptr);
    ASSERT_NE(combo, nullptr);
    // Over the edit, as a dialog's earlier control is.
    SetWindowPos(combo, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    for (const char* item : {"/", "/tmp", "~ (home)"})
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    // Selects "~ (home)", the third entry. A key that went to the box could change this choice,
    // which the last check would notice.
    SendMessageA(combo, CB_SETCURSEL, 2, 0);
    ASSERT_TRUE(pump_until([&] { return shows_headless_pixels(); }));
    RECT edit = screen_rect(m_edit);
    click(m_x, edit.left + 10, edit.top + 10);
    ASSERT_TRUE(pump_until([&] { return GetFocus() == m_edit; }));
    // The click on the edit control must not have opened the list either.
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    for (KeySym key : {XK_slash, XK_t, XK_m, XK_p, XK_slash, XK_a, XK_period, XK_g, XK_i, XK_f})
        press(m_x, key);
    char text[32] = {};
    EXPECT_TRUE(pump_until([&] {
        GetWindowTextA(m_edit, text, sizeof text);
        return std::string(text) == "/tmp/a.gif";
    })) << text;
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
}

// With no window manager to give it the keyboard, the program's first window shown while none
// of its windows is active takes it itself, also one shown without activation.
TEST_F(X11DisplayTest, TheFirstWindowShownTakesTheKeyboardWithNoWindowManager)
{
    // Without the fixture's frame the program has no active window, which is the condition for
    // this test. The pointer is set to null so that TearDown() leaves it alone.
    DestroyWindow(m_frame);
    m_frame = nullptr;
    pump();
    ASSERT_EQ(GetActiveWindow(), nullptr);
    HWND main = CreateWindowExA(0, "X11TestPad", "main", WS_OVERLAPPEDWINDOW, 60, 50, 200, 120,
                                nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(main, nullptr);
    // On its own this call would leave the window inactive; here it must become active because no
    // other window is.
    ShowWindow(main, SW_SHOWNOACTIVATE);
    UpdateWindow(main);
    pump();
    x11_sync();
    EXPECT_EQ(GetActiveWindow(), main);
    EXPECT_EQ(GetFocus(), main);
    RECT r = screen_rect(main);
    POINT inside{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    const ::Window xid = x_window_at(m_x, inside.x, inside.y);
    ASSERT_NE(xid, static_cast<::Window>(0));
    // The server's focus is checked as well as the layer's, since real keys go where the server
    // sends them.
    EXPECT_TRUE(pump_until([&] {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_x, &focus, &revert);
        return focus == xid;
    }));
    // Keys reach it with no click, wherever the pointer is.
    XTestFakeMotionEvent(m_x, -1, 1000, 700, 0);
    press(m_x, XK_m);
    EXPECT_TRUE(pump_until([] { return g_pad.chars == "m"; })) << g_pad.chars;
    DestroyWindow(main);
    pump();
}

// Has no fixture and needs no X server: it only looks at how the environment decides which display
// is made.
TEST(X11DisplayChoice, NoScreenIsAClearMessage)
{
    setenv("KINEMO_DISPLAY", "x11", 1);
    setenv("DISPLAY", ":979", 1);
    // The call ends the program, so gtest runs it in a child process and checks the exit code and
    // the text on the error output. The test itself goes on.
    EXPECT_EXIT(kinemo::display::make_display_from_environment(SIZE{640, 480}),
                ::testing::ExitedWithCode(1), "no screen to show windows on");
    setenv("KINEMO_DISPLAY", "headless", 1);
    EXPECT_STREQ(kinemo::display::make_display_from_environment(SIZE{640, 480})->name(),
                 "headless");
    // A name that is not known must end the program with a message and not fall back to some
    // display.
    setenv("KINEMO_DISPLAY", "vga", 1);
    EXPECT_EXIT(kinemo::display::make_display_from_environment(SIZE{640, 480}),
                ::testing::ExitedWithCode(1), "not a display");
    // The environment belongs to the whole process, so it is left with a value that works without
    // a screen.
    setenv("KINEMO_DISPLAY", "headless", 1);
}

} // namespace
