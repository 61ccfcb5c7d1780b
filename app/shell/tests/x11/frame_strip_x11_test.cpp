// The frame strip's click loop and a tool's shape tracking on a real X server: while the button
// is held on a picture (or the shape is tracked) the pointer is grabbed for the strip, and once
// the button comes up it is free for everyone again.
// The process chooses its display once, so a child of this test runs the strip on a private
// Xvfb and presses, moves and releases with XTest.

#include "view_test_support.h"
#include "x11/x11_child.h"

#include <shell/frame_strip_view.h>

#include "testing/virtual_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

// Last: the X headers' macros would rename names of the test framework.
#include "display/tests/private_x_server.h"

namespace {

constexpr const char* kChildFlag = "KINEMO_STRIP_X11_CHILD";
constexpr const char* kTrackChildFlag = "KINEMO_TRACK_X11_CHILD";

using Host = view_test::ViewHost<CFrameStripView>;

// Whether another client can take the pointer now; it gives it back at once.
bool PointerFreeForOthers(::Display* x)
{
    XSync(x, False);
    int answer = XGrabPointer(x, DefaultRootWindow(x), False, PointerMotionMask, GrabModeAsync,
                              GrabModeAsync, None, None, CurrentTime);
    if (answer == GrabSuccess)
        XUngrabPointer(x, CurrentTime);
    XSync(x, False);
    return answer == GrabSuccess;
}

void PumpFor(int milliseconds, const std::function<bool()>& done)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done() && std::chrono::steady_clock::now() < end) {
        kinemo::testing::PumpUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A strip on the screen of `count` frames of 40 x 30, frame i a flat colour of step * i, laid out.
std::unique_ptr<Host> StripOnScreen(int count, uint32_t step)
{
    auto host = std::make_unique<Host>(
        [count, step](CFrameSet& frames) {
            view_test::ShapeSet(frames, 40, 30, RGB(255, 255, 255), false);
            for (int i = 0; i < count; ++i)
                view_test::AddFrame(frames, [i, step](int64_t, int64_t) { return step * i; });
        },
        CRect(40, 40, 420, 220));
    host->view->OnInitialUpdate();
    kinemo::testing::PumpUntilIdle();
    return host;
}

// The named child test on a private Xvfb: its exit code, or in *skipped why it could not run.
long RunChildOnPrivateServer(const char* test, const char* flag, std::string* skipped)
{
    std::string program = kinemo::display::testing::find_program("Xvfb");
    if (program.empty()) {
        *skipped = "Xvfb is not installed";
        return 0;
    }
    kinemo::display::testing::XServer server;
    if (!server.start(program)) {
        *skipped = "the private X server did not start";
        return 0;
    }
    return x11_test::RunSelfOnServer(test, server.name, flag, "1");
}

// Run by the child on the X server; skipped in an ordinary run.
TEST(ShellStripOnX11, ChildPressMoveReleaseOnAPicture)
{
    if (!std::getenv(kChildFlag))
        GTEST_SKIP() << "runs in the child of ShellStripOnX11.ThePointerIsHeldOnlyDuringTheClick";
    // No window exists yet: the display is chosen now.
    setenv("KINEMO_DISPLAY", "x11", 1);
    // Virtual time stands still: the hold timer cannot turn the click into a drag.
    kinemo::testing::VirtualClock clock;
    std::unique_ptr<Host> host = StripOnScreen(4, 0x203040u);
    RECT picture;
    host->view->GetCellRect(2, &picture, STRIP_PART_PICTURE);
    CPoint press((picture.left + picture.right) / 2, (picture.top + picture.bottom) / 2);
    host->view->ClientToScreen(&press);

    const char* server = std::getenv("DISPLAY");
    ASSERT_NE(server, nullptr);
    kinemo::display::testing::XHand hand(server);
    ASSERT_TRUE(hand.ok());
    ::Display* other = XOpenDisplay(server);
    ASSERT_NE(other, nullptr);
    // The window is on the screen where the press goes.
    PumpFor(5000, [&] { return hand.window_at(press.x, press.y) != 0; });
    EXPECT_TRUE(PointerFreeForOthers(other));

    std::atomic<bool> released{false};
    std::atomic<bool> grabbedDuring{false};
    std::thread fingers([&] {
        hand.move(press.x, press.y);
        hand.button(true);
        for (int i = 0; i < 500 && !grabbedDuring; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            grabbedDuring = !PointerFreeForOthers(other);
        }
        // A small move stays inside the double-click box: still a click.
        hand.move(press.x + 1, press.y + 1);
        hand.button(false);
        released = true;
    });
    PumpFor(10000, [&] { return released.load(); });
    fingers.join();
    PumpFor(5000, [&] { return ::GetCapture() == nullptr; });
    EXPECT_TRUE(grabbedDuring) << "the pointer was not grabbed while the button was held";
    EXPECT_EQ(::GetCapture(), nullptr);
    bool freeAfter = false;
    PumpFor(5000, [&] { return freeAfter = PointerFreeForOthers(other); });
    EXPECT_TRUE(freeAfter) << "the pointer stayed grabbed after the release";
    // The press and release were a click on frame 2.
    EXPECT_EQ(host->view->GetCurrentFrame(), 2);
    EXPECT_TRUE(host->view->GetSelection().IsSelected(2));
    EXPECT_FALSE(host->view->GetSelection().IsSelected(0));
    XCloseDisplay(other);
}

TEST(ShellStripOnX11, ThePointerIsHeldOnlyDuringTheClick)
{
    if (std::getenv(kChildFlag))
        GTEST_SKIP() << "the child runs only the press";
    std::string skipped;
    const long code = RunChildOnPrivateServer("ShellStripOnX11.ChildPressMoveReleaseOnAPicture",
                                              kChildFlag, &skipped);
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
    EXPECT_EQ(code, 0) << "the strip's click on the X server failed (its output above)";
}

// A drawing tool's shape tracking: while TrackShape runs its loop the pointer is grabbed for the
// strip, and once the button comes up (the loop's end) it is free again.
TEST(ShellTrackOnX11, ChildTracksARectangle)
{
    if (!std::getenv(kTrackChildFlag))
        GTEST_SKIP() << "runs in the child of ShellTrackOnX11.ThePointerIsHeldOnlyWhileTracking";
    setenv("KINEMO_DISPLAY", "x11", 1);
    kinemo::testing::VirtualClock clock;
    std::unique_ptr<Host> host = StripOnScreen(3, 0x102030u);
    RECT picture;
    host->view->GetCellRect(1, &picture, STRIP_PART_PICTURE);
    const CPoint start(picture.left + 10, picture.top + 8);
    CPoint screen = start;
    host->view->ClientToScreen(&screen);

    const char* server = std::getenv("DISPLAY");
    ASSERT_NE(server, nullptr);
    kinemo::display::testing::XHand hand(server);
    ASSERT_TRUE(hand.ok());
    ::Display* other = XOpenDisplay(server);
    ASSERT_NE(other, nullptr);
    PumpFor(5000, [&] { return hand.window_at(screen.x, screen.y) != 0; });
    hand.move(screen.x, screen.y);
    EXPECT_TRUE(PointerFreeForOthers(other));

    // The tool's button is down as it asks for the shape; the hand drags and lets go.
    std::atomic<bool> grabbedDuring{false};
    std::atomic<bool> done{false};
    std::thread fingers([&] {
        for (int i = 0; i < 500 && !grabbedDuring; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            grabbedDuring = !PointerFreeForOthers(other);
        }
        hand.button(true);
        hand.move(screen.x + 5, screen.y + 3);
        hand.move(screen.x + 12, screen.y + 6);
        hand.button(false);
        done = true;
    });
    CRect tracked = host->view->TrackShape(start, 0);
    fingers.join();
    EXPECT_TRUE(done);
    EXPECT_TRUE(grabbedDuring) << "the pointer was not grabbed while the shape was tracked";
    EXPECT_EQ(::GetCapture(), nullptr);
    bool freeAfter = false;
    PumpFor(5000, [&] { return freeAfter = PointerFreeForOthers(other); });
    EXPECT_TRUE(freeAfter) << "the pointer stayed grabbed after the tracking";
    // From the start's picture pixel to the release's, both included.
    EXPECT_EQ(tracked.Width(), 13);
    EXPECT_EQ(tracked.Height(), 7);
    XCloseDisplay(other);
}

TEST(ShellTrackOnX11, ThePointerIsHeldOnlyWhileTracking)
{
    if (std::getenv(kTrackChildFlag))
        GTEST_SKIP() << "the child runs only the tracking";
    std::string skipped;
    const long code =
        RunChildOnPrivateServer("ShellTrackOnX11.ChildTracksARectangle", kTrackChildFlag, &skipped);
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
    EXPECT_EQ(code, 0) << "the tracking on the X server failed (its output above)";
}

} // namespace
