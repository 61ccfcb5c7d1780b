// The X11 display under a private X server: windows appear with the headless pixels, real X
// input reaches them as messages, and the event thread sleeps when nothing happens.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/x11_display.h"
#include "gdi/gdi_private.h"
#include "kinemo_testing_ui.h"
#include "user/user_private.h"
#include "windows.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using kinemo::display::x11_event_loop_iterations;
using kinemo::display::x11_sync;

std::string find_program(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos)
            end = all.size();
        fs::path candidate = fs::path(all.substr(start, end - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        start = end + 1;
    }
    return {};
}

// A private X server on a display number nobody uses, stopped at the end.
class XServer
{
  public:
    bool start(const std::string& program)
    {
        for (int attempt = 0; attempt < 40; ++attempt) {
            int number = 100 + static_cast<int>((getpid() + attempt * 7) % 800);
            std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
            std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
            if (fs::exists(lock) || fs::exists(socket))
                continue;
            std::string line = program + " :" + std::to_string(number) +
                               " -screen 0 640x480x24 -nolisten tcp -noreset";
            STARTUPINFOA startup{};
            startup.cb = sizeof startup;
            PROCESS_INFORMATION info{};
            if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, &startup, &info))
                return false;
            m_process = info.hProcess;
            m_pid = static_cast<pid_t>(info.dwProcessId);
            name = ":" + std::to_string(number);
            for (int wait = 0; wait < 400; ++wait) {
                if (WaitForSingleObject(m_process, 0) != WAIT_TIMEOUT)
                    break;  // lost the number to another server; try the next
                if (owns(lock)) {
                    if (::Display* d = XOpenDisplay(name.c_str())) {
                        XCloseDisplay(d);
                        return true;
                    }
                }
                usleep(10000);
            }
            stop();
        }
        return false;
    }

    void stop()
    {
        if (!m_process)
            return;
        if (WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT)
            kill(m_pid, SIGTERM);
        WaitForSingleObject(m_process, INFINITE);
        CloseHandle(m_process);
        m_process = nullptr;
    }

    ~XServer() { stop(); }

    std::string name;

  private:
    // The lock file names the server that holds the number: ours, not a neighbour's.
    bool owns(const std::string& lock) const
    {
        std::ifstream in(lock);
        long pid = 0;
        return in >> pid && pid == m_pid;
    }

    HANDLE m_process = nullptr;
    pid_t m_pid = 0;
};

struct Pad {
    std::vector<POINT> clicks;
    std::vector<WPARAM> keys;
    std::string chars;
    int doubles = 0;
    bool closed = false;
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
            RECT r{client.left, client.top + band * client.bottom / 8, client.right,
                   client.top + (band + 1) * client.bottom / 8};
            HBRUSH brush = CreateSolidBrush(RGB(band * 30, 200 - band * 20, 90 + band * 15));
            FillRect(dc, &r, brush);
            DeleteObject(brush);
        }
        SetBkMode(dc, TRANSPARENT);
        TextOutA(dc, 8, 4, "Kinemo on X", 11);
        EndPaint(window, &ps);
        return 0;
    }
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
        HBRUSH brush = CreateSolidBrush(RGB(250, 40 * (n % 6), 60));
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN:
        g_pad.clicks.push_back(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        SetFocus(window);
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_LBUTTONDBLCLK: ++g_pad.doubles; return 0;
    case WM_KEYDOWN: g_pad.keys.push_back(wParam); return 0;
    case WM_CHAR: g_pad.chars += static_cast<char>(wParam); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

void pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Pumps until the condition holds; false when it never does within a generous number of rounds.
bool pump_until(const std::function<bool()>& done)
{
    for (int round = 0; round < 1000; ++round) {
        pump();
        if (done())
            return true;
        usleep(5000);
    }
    return false;
}

// 0x00RRGGBB pixels of a screen rectangle as the X server holds them.
std::vector<uint32_t> capture(::Display* x, const RECT& r)
{
    XImage* image = XGetImage(x, DefaultRootWindow(x), r.left, r.top,
                              static_cast<unsigned>(r.right - r.left),
                              static_cast<unsigned>(r.bottom - r.top), AllPlanes, ZPixmap);
    std::vector<uint32_t> pixels;
    if (!image)
        return pixels;
    for (int y = 0; y < image->height; ++y)
        for (int x2 = 0; x2 < image->width; ++x2) {
            unsigned long p = XGetPixel(image, x2, y);
            uint32_t red = static_cast<uint32_t>((p & image->red_mask) >> 16) & 0xFF;
            uint32_t green = static_cast<uint32_t>((p & image->green_mask) >> 8) & 0xFF;
            uint32_t blue = static_cast<uint32_t>(p & image->blue_mask) & 0xFF;
            pixels.push_back(red << 16 | green << 8 | blue);
        }
    XDestroyImage(image);
    return pixels;
}

// The same window as the headless display composes it.
std::vector<uint32_t> headless_rendering(HWND window)
{
    auto w = kinemo::user::find(window);
    auto headless = kinemo::display::make_headless_display(SIZE{640, 480});
    headless->update({kinemo::display::TopLevel{window, w->rect, true, w->surface}});
    kinemo::display::Image screen = headless->compose();
    std::vector<uint32_t> pixels;
    for (int y = w->rect.top; y < w->rect.bottom; ++y)
        for (int x = w->rect.left; x < w->rect.right; ++x)
            pixels.push_back(screen.pixels[static_cast<size_t>(y) * screen.width + x]);
    return pixels;
}

::Window x_window_at(::Display* x, int sx, int sy)
{
    ::Window root = DefaultRootWindow(x), child = 0;
    int wx, wy;
    XTranslateCoordinates(x, root, root, sx, sy, &wx, &wy, &child);
    return child;
}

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

void click(::Display* x, int sx, int sy)
{
    XTestFakeMotionEvent(x, -1, sx, sy, 0);
    XTestFakeButtonEvent(x, 1, True, 0);
    XTestFakeButtonEvent(x, 1, False, 0);
    XFlush(x);
}

class X11DisplayTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string program = find_program("Xvfb");
        if (program.empty())
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(m_server.start(program)) << "the X server did not start";
        setenv("DISPLAY", m_server.name.c_str(), 1);
        setenv("KINEMO_DISPLAY", "x11", 1);
        if (std::string(kinemo::display::current().name()) != "x11")
            GTEST_SKIP() << "this process already chose another display";
        m_x = XOpenDisplay(m_server.name.c_str());
        ASSERT_NE(m_x, nullptr);
        int event, error, major, minor;
        ASSERT_TRUE(XTestQueryExtension(m_x, &event, &error, &major, &minor));

        WNDCLASSA frame{};
        frame.style = CS_DBLCLKS;
        frame.lpfnWndProc = frame_proc;
        frame.lpszClassName = "X11TestFrame";
        frame.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        RegisterClassA(&frame);
        WNDCLASSA pad = frame;
        pad.lpfnWndProc = pad_proc;
        pad.lpszClassName = "X11TestPad";
        RegisterClassA(&pad);
        g_pad = Pad{};
        m_frame = CreateWindowExA(0, "X11TestFrame", "x11", WS_POPUP | WS_BORDER, 40, 30, 240,
                                  160, nullptr, nullptr, nullptr, nullptr);
        m_pad = CreateWindowExA(0, "X11TestPad", "", WS_CHILD | WS_VISIBLE, 20, 40, 80, 60,
                                m_frame, nullptr, nullptr, nullptr);
        m_edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 120, 40, 100,
                                 24, m_frame, nullptr, nullptr, nullptr);
        ASSERT_TRUE(m_frame && m_pad && m_edit);
        ShowWindow(m_frame, SW_SHOW);
        UpdateWindow(m_frame);
        pump();
    }

    void TearDown() override
    {
        if (m_frame && IsWindow(m_frame))
            DestroyWindow(m_frame);
        pump();
        if (m_x)
            XCloseDisplay(m_x);
    }

    // Screen rectangle of a window, from the layer.
    static RECT screen_rect(HWND window)
    {
        RECT r;
        GetWindowRect(window, &r);
        return r;
    }

    bool shows_headless_pixels()
    {
        pump();
        x11_sync();
        return capture(m_x, screen_rect(m_frame)) == headless_rendering(m_frame);
    }

    XServer m_server;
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
    EXPECT_EQ(g_pad.clicks[0].x, 7);
    EXPECT_EQ(g_pad.clicks[0].y, 9);
    ASSERT_TRUE(pump_until([&] { return GetFocus() == m_pad; }));

    // Letters with shift, a digit, the keypad's plus and the main keyboard's minus.
    press(m_x, XK_h, true);
    press(m_x, XK_i);
    press(m_x, XK_5);
    press(m_x, XK_KP_Add);
    press(m_x, XK_minus);
    ASSERT_TRUE(pump_until([] { return g_pad.chars.size() == 5; })) << g_pad.chars;
    EXPECT_EQ(g_pad.chars, "Hi5+-");
    std::vector<WPARAM> expected{VK_SHIFT, 'H', 'I', '5', VK_ADD, VK_OEM_MINUS};
    EXPECT_EQ(g_pad.keys, expected);

    // Typed into an edit control, read back through the window text.
    RECT edit = screen_rect(m_edit);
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
    XTestFakeButtonEvent(m_x, 5, True, 0);
    XTestFakeButtonEvent(m_x, 5, False, 0);
    XFlush(m_x);
    bool wheeled = pump_until([&] {
        for (const auto& m : log)
            if (m.message == WM_MOUSEWHEEL)
                return true;
        return false;
    });
    kinemo::testing::StopMessageLog();
    ASSERT_TRUE(wheeled);
    for (const auto& m : log) {
        if (m.message == WM_MOUSEWHEEL) {
            EXPECT_EQ(static_cast<short>(HIWORD(m.wParam)), -120);
        }
    }
}

TEST_F(X11DisplayTest, FollowsMovesAndCloseRequestsFromOutside)
{
    RECT r = screen_rect(m_frame);
    ::Window xid = x_window_at(m_x, r.left + 5, r.top + 5);
    ASSERT_NE(xid, static_cast<::Window>(0));
    // What a window manager does: move and resize the window, then ask it to close.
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

    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = xid;
    close.xclient.message_type = XInternAtom(m_x, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(m_x, "WM_DELETE_WINDOW", False));
    XSendEvent(m_x, xid, False, NoEventMask, &close);
    XFlush(m_x);
    ASSERT_TRUE(pump_until([&] { return !IsWindow(m_frame); }));
    EXPECT_TRUE(g_pad.closed);
}

TEST_F(X11DisplayTest, EventThreadSleepsWhenNothingHappens)
{
    ASSERT_TRUE(pump_until([&] { return shows_headless_pixels(); }));
    pump();
    x11_sync();
    // Let the wake-ups of the set-up settle, then watch a quiet stretch.
    usleep(100000);
    uint64_t before = x11_event_loop_iterations();
    for (int i = 0; i < 20; ++i) {
        pump();
        usleep(10000);
    }
    EXPECT_EQ(x11_event_loop_iterations(), before);
    // And an event wakes it.
    RECT pad = screen_rect(m_pad);
    XTestFakeMotionEvent(m_x, -1, pad.left + 3, pad.top + 3, 0);
    XFlush(m_x);
    EXPECT_TRUE(pump_until([&] { return x11_event_loop_iterations() > before; }));
}

TEST(X11DisplayChoice, NoScreenIsAClearMessage)
{
    setenv("KINEMO_DISPLAY", "x11", 1);
    setenv("DISPLAY", ":979", 1);
    EXPECT_EXIT(kinemo::display::make_display_from_environment(SIZE{640, 480}),
                ::testing::ExitedWithCode(1), "no screen to show windows on");
    setenv("KINEMO_DISPLAY", "headless", 1);
    EXPECT_STREQ(kinemo::display::make_display_from_environment(SIZE{640, 480})->name(),
                 "headless");
    setenv("KINEMO_DISPLAY", "vga", 1);
    EXPECT_EXIT(kinemo::display::make_display_from_environment(SIZE{640, 480}),
                ::testing::ExitedWithCode(1), "not a display");
    setenv("KINEMO_DISPLAY", "headless", 1);
}

}  // namespace
