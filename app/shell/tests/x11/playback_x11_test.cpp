// The playback window on a real X server shows, after a tick, the pixels of its headless
// rendering. The process chooses its display once, so this headless test renders the window
// and a child of it runs the same window on a private Xvfb, reads the server's pixels of the
// view and hands them back as a picture.

#include "view_test_support.h"
#include "x11/x11_child.h"

#include <shell/playback_view.h>

#include "testing/virtual_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Last: the X headers' macros would rename names of the test framework.
#include "display/tests/private_x_server.h"

namespace {

constexpr const char* kChildFlag = "KINEMO_PLAYBACK_X11_CAPTURE";

using Host = view_test::ViewHost<CPlaybackView>;

// Three frames, the view at 2:1 after one tick: frame 1 with its label.
std::unique_ptr<Host> ShowAfterOneTick(kinemo::testing::VirtualClock& clock)
{
    auto host = std::make_unique<Host>(
        [](CFrameSet& frames) {
            view_test::ShapeSet(frames, 40, 30, RGB(250, 250, 250), true);
            for (int i = 0; i < 3; ++i)
                view_test::AddFrame(
                    frames,
                    [i](int64_t x, int64_t y) {
                        return static_cast<uint32_t>((x * 6 + i * 40) << 16 | (y * 8) << 8 | 0x80);
                    },
                    [](int64_t x, int64_t y) { return x < 12 || y > 24 ? 0u : 255u; }, 10);
        },
        CRect(40, 40, 260, 230));
    host->view->OnInitialUpdate();
    host->view->SetViewZoom(2);
    kinemo::testing::PumpUntilIdle();
    clock.AdvanceAndPump(100);
    kinemo::testing::PumpUntilIdle();
    return host;
}

// The view's window in screen coordinates.
CRect ViewOnScreen(Host& host)
{
    CRect area;
    host.view->GetWindowRect(&area);
    return area;
}

// 0x00RRGGBB pixels of a screen rectangle as the server holds them.
std::vector<uint32_t> Capture(::Display* display, const RECT& r)
{
    std::vector<uint32_t> pixels;
    XImage* image = XGetImage(display, DefaultRootWindow(display), r.left, r.top,
                              static_cast<unsigned>(r.right - r.left),
                              static_cast<unsigned>(r.bottom - r.top), AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            unsigned long p = image->f.get_pixel(image, x, y);
            pixels.push_back(static_cast<uint32_t>(((p & image->red_mask) >> 16) & 0xFF) << 16 |
                             static_cast<uint32_t>(((p & image->green_mask) >> 8) & 0xFF) << 8 |
                             static_cast<uint32_t>(p & image->blue_mask & 0xFF));
        }
    image->f.destroy_image(image);
    return pixels;
}

// Run by the child on the X server; skipped in an ordinary run.
TEST(ShellPlaybackOnX11, CapturesTheViewAfterATick)
{
    const char* out = std::getenv(kChildFlag);
    if (!out)
        GTEST_SKIP() << "runs in the child of ShellPlaybackOnX11.ShowsItsHeadlessRendering";
    // No window exists yet: the display is chosen now.
    setenv("KINEMO_DISPLAY", "x11", 1);
    kinemo::testing::VirtualClock clock;
    auto host = ShowAfterOneTick(clock);
    ASSERT_EQ(host->view->GetPosition(), 1);
    ::Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    CRect area = ViewOnScreen(*host);
    kinemo::testing::Snapshot surface = kinemo::testing::SnapshotWindow(host->view->m_hWnd);
    std::vector<uint32_t> shown;
    // The server draws what it is sent in its own time; a loaded machine can take seconds.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (shown != surface.pixels && std::chrono::steady_clock::now() < give_up) {
        kinemo::testing::PumpUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        shown = Capture(display, area);
    }
    XCloseDisplay(display);
    kinemo::testing::Snapshot picture;
    picture.width = area.Width();
    picture.height = area.Height();
    picture.pixels = shown;
    ASSERT_EQ(shown.size(), static_cast<size_t>(picture.width) * picture.height);
    ASSERT_TRUE(kinemo::testing::WriteBmp(picture, out));
}

TEST(ShellPlaybackOnX11, ShowsItsHeadlessRendering)
{
    if (std::getenv(kChildFlag))
        GTEST_SKIP() << "the child runs only the capture";
    std::string program = kinemo::display::testing::find_program("Xvfb");
    if (program.empty())
        GTEST_SKIP() << "Xvfb is not installed";
    kinemo::display::testing::XServer server;
    if (!server.start(program))
        GTEST_SKIP() << "the private X server did not start";

    // The headless rendering of this process.
    kinemo::testing::Snapshot headless;
    {
        kinemo::testing::VirtualClock clock;
        auto host = ShowAfterOneTick(clock);
        ASSERT_EQ(host->view->GetPosition(), 1);
        headless = kinemo::testing::SnapshotWindow(host->view->m_hWnd);
        CRect area = ViewOnScreen(*host);
        ASSERT_EQ(headless.width, area.Width());
        ASSERT_EQ(headless.height, area.Height());
    }

    // This test program again, on the X server, with only the capture.
    const char* home = std::getenv("KINEMO_HOME");
    ASSERT_NE(home, nullptr);
    std::string capture = (std::filesystem::path(home) / "playback_x11.bmp").string();
    // The child starts in this run's own folder.
    long code = x11_test::RunSelfOnServer("ShellPlaybackOnX11.CapturesTheViewAfterATick",
                                          server.name, kChildFlag, capture);
    ASSERT_EQ(code, 0) << "the child could not capture the window";

    kinemo::testing::Snapshot shown;
    ASSERT_TRUE(kinemo::testing::ReadBmp(capture, &shown));
    ASSERT_EQ(shown.width, headless.width);
    ASSERT_EQ(shown.height, headless.height);
    size_t differences = 0;
    for (size_t i = 0; i < shown.pixels.size(); ++i)
        differences += shown.pixels[i] != headless.pixels[i];
    EXPECT_EQ(differences, 0u);
}

} // namespace
