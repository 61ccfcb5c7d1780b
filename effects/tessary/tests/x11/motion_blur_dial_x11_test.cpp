// The Motion Blur dialog on a real X server (a private Xvfb for this test process): a click
// with XTest on the top of the dial sets the angle to 90 degrees, and a click on OK ends the
// dialog with it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <afxwin.h>
#include <image/image_effect_dialogs.h>
#include <image_text_ids.h>

#include "display/x11_display.h"

// Xlib last: its macros (None, Bool, Status) must not reach the other headers.
#include <display/tests/private_x_server.h>

namespace tessary_x11_test {
namespace {

using kinemo::display::testing::shared_server;
using kinemo::display::testing::XHand;

// Waits in real time for a condition (the test program's clock may be virtual).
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

// The dialog, once it is up: its window and the screen rectangles of the dial and OK.
struct Shown
{
    std::atomic<HWND> dialog{nullptr};
    RECT dial{}, ok{};
};

class CWatchedDlg : public tessary::CMotionBlurDlg
{
  public:
    CWatchedDlg(Shown* shown) : CMotionBlurDlg(nullptr, 10, 0), m_shown(shown) {}

  protected:
    BOOL OnInitDialog() override
    {
        CMotionBlurDlg::OnInitDialog();
        ::GetWindowRect(::GetDlgItem(m_hWnd, IDC_BLUR_DIAL), &m_shown->dial);
        ::GetWindowRect(::GetDlgItem(m_hWnd, IDOK), &m_shown->ok);
        m_shown->dialog = m_hWnd;
        return TRUE;
    }

  private:
    Shown* m_shown;
};

TEST(TessaryDialogsOnX, AClickOnTheDialSetsTheAngleAndOkEndsTheDialog)
{
    std::string whyNot;
    const std::string& server = shared_server(&whyNot);
    if (server.empty())
        GTEST_SKIP() << whyNot;
    {
        XHand probe(server);
        ASSERT_TRUE(probe.ok()) << "no XTest on the private server";
    }
    CWinApp app("Tessary Dialog X Test");
    Shown shown;
    CWatchedDlg dialog(&shown);
    bool mapped = false;
    std::thread hand([&] {
        XHand x(server);
        if (!WaitFor([&] { return shown.dialog.load() != nullptr; }))
            return;
        const int cx = (shown.dial.left + shown.dial.right) / 2;
        mapped = WaitFor([&] { return x.window_at(cx, shown.dial.top + 4) != 0; });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        x.click(cx, shown.dial.top + 3);
        x.sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        x.click((shown.ok.left + shown.ok.right) / 2, (shown.ok.top + shown.ok.bottom) / 2);
        x.sync();
    });
    const INT_PTR answer = dialog.DoModal();
    hand.join();
    EXPECT_TRUE(mapped) << "the dialog never showed on the server";
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(dialog.m_angle, 90);
}

} // namespace
} // namespace tessary_x11_test
