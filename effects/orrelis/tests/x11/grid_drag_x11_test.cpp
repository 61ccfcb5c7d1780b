// Morph's grid window on a real X server (a private Xvfb for this test process): a point
// dragged past the window's edge with XTest keeps the pointer inside the window while the
// cursor is hidden, the point stops at the edge, a corner stays where it is, and afterwards the
// pointer is free and the cursor shows again.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <afxwin.h>
#include <morph_dialog.h>
#include <morph_grid.h>

#include "display/x11_display.h"

// Xlib last: its macros (None, Bool, Status) must not reach the other headers.
#include <display/tests/private_x_server.h>

namespace orrelis_x11_test {
namespace {

using kinemo::display::testing::pump_until;
using kinemo::display::testing::shared_server;
using kinemo::display::testing::XHand;
using orrelis::CGridEditWnd;
using orrelis::CMorphGrid;
using orrelis::CVector2;

std::atomic<int> g_moved{0};

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == orrelis::kGridPointMoved)
        ++g_moved;
    return DefWindowProcA(window, message, wParam, lParam);
}

// Waits in real time for a condition of the server (the test program's clock may be virtual).
bool WaitFor(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool Hidden(XHand& hand)
{
    XHand::ShownCursor shown;
    if (!hand.cursor(&shown))
        return false;
    for (uint32_t pixel : shown.pixels)
        if (pixel >> 24)
            return false;
    return true;
}

// What the hand saw during a drag, read once the thread is done.
struct Seen
{
    bool hiddenBeforeLeaving = false;
    bool confined = false;
    bool hiddenOutside = false;
    POINT pointer{0, 0};
};

class GridDragOnX : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string whyNot;
        const std::string& server = shared_server(&whyNot);
        if (server.empty())
            GTEST_SKIP() << whyNot;
        m_server = server;
        XHand probe(server);
        ASSERT_TRUE(probe.ok()) << "no XTest on the private server";
        WNDCLASSA host{};
        host.lpfnWndProc = HostProc;
        host.lpszClassName = "OrrelisGridHost";
        host.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        RegisterClassA(&host);
        m_host = CreateWindowExA(0, "OrrelisGridHost", "Grid drag", WS_POPUP | WS_BORDER, 60, 60,
                                 260, 200, nullptr, nullptr, nullptr, nullptr);
        HWND view = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 20, 20, 200,
                                    150, m_host, nullptr, nullptr, nullptr);
        ASSERT_TRUE(m_host && view);
        ASSERT_TRUE(m_view.SubclassWindow(view));
        m_view.SetGrid(&m_grid);
        ShowWindow(m_host, SW_SHOW);
        SetActiveWindow(m_host);
        UpdateWindow(m_host);
        ASSERT_TRUE(pump_until([&] {
            kinemo::display::x11_sync();
            XHand hand(m_server);
            return hand.window_at(100, 100) != 0;
        }));
        GetWindowRect(view, &m_screen);
    }
    void TearDown() override
    {
        if (m_view.GetSafeHwnd())
            m_view.UnsubclassWindow();
        if (m_host)
            DestroyWindow(m_host);
        kinemo::display::testing::pump();
    }

    // Presses at a client point of the view, moves out to a screen point far outside, waits
    // there, and releases, while this thread runs the drag's loop.
    Seen Drag(POINT client, POINT outside)
    {
        Seen seen;
        const int movedBefore = g_moved;
        std::thread hand([&] {
            XHand x(m_server);
            const POINT from{m_screen.left + client.x, m_screen.top + client.y};
            x.move(from.x, from.y);
            x.sync();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            x.button(true);
            // The drag has begun once the cursor is gone.
            seen.hiddenBeforeLeaving = WaitFor([&] { return Hidden(x); });
            x.move((from.x + outside.x) / 2, (from.y + outside.y) / 2);
            x.move(outside.x, outside.y);
            const POINT corner{std::clamp<LONG>(outside.x, m_screen.left, m_screen.right - 1),
                               std::clamp<LONG>(outside.y, m_screen.top, m_screen.bottom - 1)};
            seen.confined = WaitFor([&] {
                POINT p = x.pointer();
                return p.x == corner.x && p.y == corner.y;
            });
            seen.pointer = x.pointer();
            seen.hiddenOutside = Hidden(x);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            x.button(false);
        });
        const bool ended = pump_until([&] { return g_moved > movedBefore; });
        hand.join();
        EXPECT_TRUE(ended) << "the drag did not end";
        kinemo::display::testing::pump();
        return seen;
    }

    std::string m_server;
    CWinApp m_app{"Orrelis Grid X Test"};
    HWND m_host = nullptr;
    CGridEditWnd m_view;
    CMorphGrid m_grid{4};
    RECT m_screen{};
};

TEST_F(GridDragOnX, APointDraggedPastTheEdgeKeepsThePointerInsideAndCornersStay)
{
    const int w = m_screen.right - m_screen.left, h = m_screen.bottom - m_screen.top;
    struct Case
    {
        const char* name;
        int i, j;
        POINT client;  // where the point is, in the view
        POINT outside; // a screen point beyond the view's edge
        POINT stop;    // where in the view the point ends up
    };
    const Case cases[] = {
        // Point [1][1], a third in and a third up, pulled far to the bottom right.
        {"inner point", 1, 1, {w / 3, h - h / 3}, {630, 470}, {w - 1, h - 1}},
        // The top right corner pulled to the screen's top left: it stays.
        {"corner", 3, 3, {w - 2, 1}, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CVector2 expected = orrelis::ConstrainDrag(4, c.i, c.j, m_view.FractionOf(c.stop));
        const Seen seen = Drag(c.client, c.outside);
        EXPECT_TRUE(seen.hiddenBeforeLeaving) << "the cursor did not hide";
        EXPECT_TRUE(seen.confined)
            << "the pointer left the window: " << seen.pointer.x << "," << seen.pointer.y;
        EXPECT_TRUE(seen.hiddenOutside);
        EXPECT_EQ(m_grid.at(c.i, c.j), expected);
        for (CVector2 corner : {CVector2{0, 0}, CVector2{0, 1}, CVector2{1, 0}, CVector2{1, 1}}) {
            const int i = corner.x == 0 ? 0 : 3, j = corner.y == 0 ? 0 : 3;
            EXPECT_EQ(m_grid.at(i, j), corner) << "corner " << i << "," << j;
        }
        // Afterwards the pointer goes anywhere and the cursor shows, with no move needed.
        XHand x(m_server);
        EXPECT_TRUE(WaitFor([&] { return !Hidden(x); })) << "the cursor stayed hidden";
        x.move(630, 10);
        EXPECT_TRUE(WaitFor([&] {
            POINT p = x.pointer();
            return p.x == 630 && p.y == 10;
        }));
    }
}

} // namespace
} // namespace orrelis_x11_test
