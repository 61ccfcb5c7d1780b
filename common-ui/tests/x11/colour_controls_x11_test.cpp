// The colour controls on a real X server (a private Xvfb for this test process): the
// recent-colours popup opens wholly on the monitor and a press on the dialog behind it closes
// it, a multi-line tip shows without taking the keyboard, and over a swatch the X cursor is the
// eyedropper's own picture with its hot spot.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <common_ui/color_picker_settings.h>
#include <common_ui/colour_swatch.h>
#include <common_ui/common_ui_ids.h>
#include <common_ui/multi_line_tip.h>
#include <common_ui/recent_colours.h>
#include <kinemo_testing_ui.h>

#include "common_ui_test_ids.h"
#include "display/x11_display.h"
#include "user/input.h"

// Xlib last: its macros (None, Bool, Status) must not reach the other headers.
#include <display/tests/private_x_server.h>

namespace common_ui_test {
namespace {

using kinemo::display::testing::pump;
using kinemo::display::testing::pump_until;
using kinemo::display::testing::shared_server;
using kinemo::display::testing::XHand;

void Rest(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::atomic<HWND> g_seenPopup{nullptr};
RECT g_popupWindow{};
RECT g_popupClient{}; // screen coordinates

void CALLBACK LookAtThePopup(HWND, UINT, UINT_PTR, DWORD)
{
    HWND active = ::GetActiveWindow();
    char title[32] = "";
    ::GetWindowTextA(active, title, sizeof title);
    if (active == nullptr || std::string(title) != "Recent Colors")
        return;
    g_seenPopup = active;
    ::GetWindowRect(active, &g_popupWindow);
    ::GetClientRect(active, &g_popupClient);
    ::MapWindowPoints(active, nullptr, reinterpret_cast<POINT*>(&g_popupClient), 2);
}

class ColourControlsOnX : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string whyNot;
        const std::string& server = shared_server(&whyNot);
        if (server.empty())
            GTEST_SKIP() << whyNot;
        m_server = server;
        m_hand = std::make_unique<XHand>(server);
        ASSERT_TRUE(m_hand->ok()) << "no XTest on the private server";
        ASSERT_TRUE(m_host.Create(IDD_COLOUR_HOST, nullptr));
        m_host.SetWindowPos(nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        m_host.ShowWindow(SW_SHOW);
        ::SetActiveWindow(m_host.GetSafeHwnd());
        pump();
    }
    void TearDown() override
    {
        if (m_thread.joinable())
            m_thread.join();
        if (m_host.GetSafeHwnd())
            m_host.DestroyWindow();
        pump();
    }

    // The host's X window, once the server shows it (a captioned dialog shows its client area
    // only, the decorations being the window manager's).
    unsigned long HostWindow()
    {
        POINT origin{0, 0};
        ::ClientToScreen(m_host.GetSafeHwnd(), &origin);
        unsigned long xid = 0;
        pump_until([&] {
            kinemo::display::x11_sync();
            xid = m_hand->window_at(origin.x + 10, origin.y + 10);
            return xid != 0;
        });
        return xid;
    }

    std::string m_server;
    std::unique_ptr<XHand> m_hand;
    std::thread m_thread;
    CWinApp m_app{"Colour Controls X Test"};
    CDialog m_host{IDD_COLOUR_HOST};
};

TEST_F(ColourControlsOnX, TheRecentColoursPopupKeepsToTheMonitorAndAPressBehindCancelsIt)
{
    COLORREF standard[10], history[10];
    for (int i = 0; i < 10; ++i) {
        standard[i] = RGB(i * 20, 0, 0);
        history[i] = RGB(0, i * 20, 0);
    }
    ASSERT_NE(HostWindow(), 0u);
    POINT host{0, 0};
    ::ClientToScreen(m_host.GetSafeHwnd(), &host);
    // The pointer in the screen's corner: the popup, centred on it, must move in.
    const SIZE screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    ::SetCursorPos(screen.cx - 3, screen.cy - 3);
    const POINT behind{host.x + 15, host.y + 60};

    std::atomic<bool> done{false};
    unsigned long popupXid = 0;
    RECT shown{};
    bool overrideRedirect = false;
    // Where the program puts the popup, seen from inside its modal loop: a captioned window
    // shows its client area on the X server, the window manager adding the frame.
    g_seenPopup = nullptr;
    const UINT_PTR probe = ::SetTimer(nullptr, 0, 10, LookAtThePopup);
    m_thread = std::thread([&] {
        XHand hand(m_server);
        for (int round = 0; round < 600 && hand.ok(); ++round) {
            popupXid = hand.window_at(screen.cx - 12, screen.cy - 12);
            if (popupXid != 0)
                break;
            Rest(5);
        }
        if (popupXid != 0) {
            // The probe must have seen the popup from inside its loop before the press ends it;
            // a loaded machine may run the timer late.
            for (int round = 0; round < 600 && g_seenPopup.load() == nullptr; ++round)
                Rest(5);
            Rest(50);
            hand.window_rect(popupXid, &shown, &overrideRedirect);
        }
        // Pressed in any case, so that a popup elsewhere closes too and the test goes on.
        if (hand.ok())
            hand.click(behind.x, behind.y);
        done = true;
    });
    CColorSwatch swatch{IDC_SWATCH, true, false};
    ASSERT_TRUE(swatch.SubclassDlgItem(IDC_SWATCH, &m_host));
    CRecentColorsPopup popup(10, standard, nullptr, 10, history, nullptr, RGB(9, 9, 9), &swatch);
    const INT_PTR answer = popup.DoModal();
    ::KillTimer(nullptr, probe);
    m_thread.join();
    ASSERT_TRUE(done.load());
    ASSERT_NE(popupXid, 0u) << "the popup never showed under the pointer";
    EXPECT_EQ(answer, IDCANCEL);
    ASSERT_NE(g_seenPopup.load(), nullptr);
    // Wholly on the monitor, in its corner, and shown on the server where the program put it.
    EXPECT_GE(g_popupWindow.left, 0);
    EXPECT_GE(g_popupWindow.top, 0);
    EXPECT_EQ(g_popupWindow.right, screen.cx);
    EXPECT_EQ(g_popupWindow.bottom, screen.cy);
    EXPECT_GT(g_popupWindow.right - g_popupWindow.left, 100);
    EXPECT_TRUE(EqualRect(&shown, &g_popupClient))
        << shown.left << "," << shown.top << " " << shown.right << "," << shown.bottom;
    EXPECT_FALSE(PtInRect(&g_popupWindow, behind));
    swatch.UnsubclassWindow();
}

TEST_F(ColourControlsOnX, AMultiLineTipShowsWithoutTakingTheKeyboard)
{
    const unsigned long hostXid = HostWindow();
    ASSERT_NE(hostXid, 0u);
    ASSERT_TRUE(pump_until([&] { return m_hand->focus() == hostXid; }));
    CMultiLineTipWnd tip;
    ASSERT_TRUE(tip.Create(&m_host));
    tip.Prepare(300, 300, "R 255\nG 128\nB 0");
    const RECT rect = tip.GetTipRect();
    ASSERT_GT(rect.bottom - rect.top, 30) << "three lines";
    tip.Show();
    unsigned long tipXid = 0;
    ASSERT_TRUE(pump_until([&] {
        kinemo::display::x11_sync();
        tipXid = m_hand->window_at(rect.left + 2, rect.top + 2);
        return tipXid != 0 && tipXid != hostXid;
    }));
    RECT shown{};
    bool overrideRedirect = false;
    ASSERT_TRUE(m_hand->window_rect(tipXid, &shown, &overrideRedirect));
    EXPECT_TRUE(EqualRect(&shown, &rect));
    EXPECT_TRUE(overrideRedirect);
    // A while later the keyboard is still the host's, on the desktop and in the program.
    for (int round = 0; round < 20; ++round) {
        pump();
        Rest(5);
    }
    EXPECT_EQ(m_hand->focus(), hostXid);
    EXPECT_EQ(::GetActiveWindow(), m_host.GetSafeHwnd());
    tip.Hide();
    tip.DestroyWindow();
}

TEST_F(ColourControlsOnX, OverASwatchTheXCursorIsTheEyedropper)
{
    XHand::ShownCursor shown;
    ASSERT_TRUE(m_hand->cursor(&shown)) << "no XFixes on the private server";
    ASSERT_NE(HostWindow(), 0u);
    CColorSwatch swatch{IDC_SWATCH, true, false};
    ASSERT_TRUE(swatch.SubclassDlgItem(IDC_SWATCH, &m_host));
    CRect r;
    swatch.GetWindowRect(&r);
    m_hand->move(r.left + 4, r.top + 4);
    ASSERT_TRUE(pump_until([&] {
        return m_hand->cursor(&shown) && shown.width == 32 && shown.height == 32;
    })) << "the X cursor over the swatch is not 32 x 32";
    EXPECT_EQ(shown.hot.x, 6);
    EXPECT_EQ(shown.hot.y, 22);
    // Pixel for pixel the picture of the library's cursor: the mask leaves the rest out.
    kinemo::user::CursorImage image;
    ASSERT_TRUE(kinemo::user::cursor_image(
        ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDC_COMMON_UI_EYEDROPPER)), &image));
    EXPECT_EQ(shown.pixels, image.pixels);
    int opaque = 0;
    for (uint32_t pixel : shown.pixels)
        opaque += (pixel >> 24) != 0;
    EXPECT_GT(opaque, 40);
    EXPECT_LT(opaque, 32 * 32 / 2);
    EXPECT_EQ(shown.pixels[22 * 32 + 6], 0xFF000000u) << "the tip";
    swatch.UnsubclassWindow();
}

} // namespace
} // namespace common_ui_test
