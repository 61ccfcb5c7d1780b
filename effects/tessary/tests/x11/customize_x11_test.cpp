// One transition's Customize on a real X server (a private Xvfb for this test process): the
// Curtains dialog shows on the screen, an XTest click on "Closing" and one on OK end it, and
// the choice reaches the host's profile.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <afxwin.h>
#include <effect_host_harness.h>
#include <kinemo_testing_ui.h>
#include <transitions/transition_dialog_ids.h>

#include "display/x11_display.h"

// Xlib last: its macros (None, Bool, Status) must not reach the other headers.
#include <display/tests/private_x_server.h>

namespace tessary_x11_test {
namespace {

using kinemo::display::testing::shared_server;
using kinemo::display::testing::XHand;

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

POINT CentreOf(HWND dialog, int id)
{
    RECT r;
    GetWindowRect(GetDlgItem(dialog, id), &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

TEST(TessaryCustomizeOnX, ClicksOnTheCurtainsDialogReachTheProfile)
{
    std::string whyNot;
    const std::string& server = shared_server(&whyNot);
    if (server.empty())
        GTEST_SKIP() << whyNot;
    XHand probe(server);
    if (!probe.ok())
        GTEST_SKIP() << "no XTest on the private server";
    CWinApp app("Tessary X Test");
    app.WriteProfileString("Tessary\\Curtains", nullptr, nullptr);
    HMODULE tessary = effect_test::LoadEffectModule(TESSARY_MODULE_PATH);
    ASSERT_NE(tessary, nullptr);
    auto customize = effect_test::Effect(tessary, "CurtainsTransitionCustomize");
    ASSERT_NE(customize, nullptr);

    effect_test::HostRun run(
        16, 16,
        [](int, int) {
            return effect_test::Rgb{1, 2, 3};
        },
        [](int, int) { return BYTE{255}; }, nullptr, nullptr);
    run.Arm(2);
    std::atomic<bool> shown{false}, clicked{false}, ended{false};
    std::thread hand;
    kinemo::testing::ScopedDialogScript script([&](HWND dialog) {
        const POINT closing = CentreOf(dialog, IDC_CURTAINS_CLOSING);
        const POINT ok = CentreOf(dialog, IDOK);
        hand = std::thread([&, dialog, closing, ok] {
            XHand x(server);
            shown = WaitFor([&] {
                x.sync();
                return x.window_at(closing.x, closing.y) != 0;
            });
            if (!shown)
                return;
            x.click(closing.x, closing.y);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            x.click(ok.x, ok.y);
            clicked = true;
            // A dialog the clicks did not end must not hold the test for ever.
            if (!WaitFor([&] { return ended.load(); }))
                PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        });
    });
    const WORD answer = customize(&run.record);
    ended = true;
    if (hand.joinable())
        hand.join();
    EXPECT_TRUE(shown) << "the dialog never showed on the server";
    EXPECT_TRUE(clicked);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(app.GetProfileInt("Tessary\\Curtains", "Action", -1), 0);
    EXPECT_EQ(app.GetProfileInt("Tessary\\Curtains", "Direction", -1), 1);
}

} // namespace
} // namespace tessary_x11_test
