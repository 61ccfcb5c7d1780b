// The one monitor: found from any point unless the caller asks for none outside the screen,
// its work area the display's (the whole headless screen) or the one a test set, the same as
// SPI_GETWORKAREA answers and a maximised window fills.

#include <gtest/gtest.h>

#include "kinemo_testing_ui.h"
#include "windows.h"

namespace {

// Gives the tests a clean work area to start from. The override lives outside the fixture, so one
// test's setting would otherwise reach the next.
class Monitor : public ::testing::Test
{
  protected:
    // Runs even when a failed ASSERT leaves the test body early, so the override is dropped in
    // that case too.
    void TearDown() override { kinemo::testing::SetWorkAreaForTesting(nullptr); }

    // The right and bottom edges are exclusive, as in any RECT: the last pixel on the screen is at
    // right - 1, bottom - 1.
    static RECT Screen()
    {
        return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
};

TEST_F(Monitor, EveryPointFindsTheOneMonitorUnlessNoneIsAskedForOutside)
{
    const RECT screen = Screen();
    struct Case
    {
        POINT point;
        DWORD flags;
        bool found;
    };
    // The rows probe both sides of the edge: the last pixel is found, while x equal to
    // screen.right or -1 is outside and gives null under MONITOR_DEFAULTTONULL. The other two
    // flags find the monitor from any distance.
    const Case cases[] = {
        {{0, 0}, MONITOR_DEFAULTTONULL, true},
        {{screen.right - 1, screen.bottom - 1}, MONITOR_DEFAULTTONULL, true},
        {{screen.right, 10}, MONITOR_DEFAULTTONULL, false},
        {{-1, 10}, MONITOR_DEFAULTTONULL, false},
        {{-5000, 99999}, MONITOR_DEFAULTTONEAREST, true},
        {{screen.right, screen.bottom}, MONITOR_DEFAULTTOPRIMARY, true},
    };
    HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    // With a null primary the found and not-found rows would expect the same value, so the loop
    // would prove nothing.
    ASSERT_NE(primary, nullptr);
    for (const Case& c : cases) {
        HMONITOR monitor = MonitorFromPoint(c.point, c.flags);
        EXPECT_EQ(monitor, c.found ? primary : nullptr) << c.point.x << "," << c.point.y;
    }
}

TEST_F(Monitor, InfoAnswersTheScreenAndTheWorkAreaAndRefusesWhatItCannotFill)
{
    HMONITOR monitor = MonitorFromPoint(POINT{1, 1}, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    // The caller states the structure's size before the call; GetMonitorInfoA checks it to know
    // what it may fill.
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoA(monitor, &info));
    const RECT screen = Screen();
    EXPECT_TRUE(EqualRect(&info.rcMonitor, &screen));
    EXPECT_TRUE(EqualRect(&info.rcWork, &screen)); // the headless desktop has no panels
    EXPECT_EQ(info.dwFlags, static_cast<DWORD>(MONITORINFOF_PRIMARY));

    MONITORINFO small{};
    // One byte short is enough to be refused.
    small.cbSize = sizeof small - 1;
    EXPECT_FALSE(GetMonitorInfoA(monitor, &small));
    // Read directly after the refusal, before another call can change the thread's last error.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(GetMonitorInfoA(nullptr, &info));
    EXPECT_FALSE(GetMonitorInfoA(monitor, nullptr));
}

TEST_F(Monitor, ATestsWorkAreaIsWhatEveryoneSees)
{
    // Differs from the screen in its top edge, so an answer that ignored the override cannot match
    // it.
    const RECT panel{0, 30, 900, 700};
    kinemo::testing::SetWorkAreaForTesting(&panel);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromPoint(POINT{}, MONITOR_DEFAULTTOPRIMARY), &info));
    EXPECT_TRUE(EqualRect(&info.rcWork, &panel));
    RECT spi{};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &spi, 0));
    EXPECT_TRUE(EqualRect(&spi, &panel));

    // A maximised frame fills the work area, not the screen.
    HWND frame = CreateWindowExA(0, "STATIC", "frame", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    // The frame was created at 10, 10 with size 200 by 100, so a match with the panel can only
    // come from maximising.
    ShowWindow(frame, SW_MAXIMIZE);
    RECT placed{};
    GetWindowRect(frame, &placed);
    EXPECT_TRUE(EqualRect(&placed, &panel));
    DestroyWindow(frame);

    // Null removes the override, and the same query then answers the whole screen again.
    kinemo::testing::SetWorkAreaForTesting(nullptr);
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &spi, 0));
    const RECT screen = Screen();
    EXPECT_TRUE(EqualRect(&spi, &screen));
}

} // namespace
