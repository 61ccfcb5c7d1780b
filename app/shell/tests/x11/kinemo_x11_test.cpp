// The kinemo program itself on a private X server: it shows its main window, File > Exit chosen
// with the mouse ends it with code 0, and without a display it refuses to start.

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Last: the X headers' macros would rename names of the test framework.
#include "display/tests/private_x_server.h"

namespace {

using kinemo::display::testing::XHand;

// A first-run home of the program's own, inside the test's configuration folder.
std::string FreshHome(const char* name)
{
    const char* base = std::getenv("KINEMO_HOME");
    std::filesystem::path home =
        std::filesystem::path(base && *base ? base : ::testing::TempDir()) / name;
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home / "config");
    return home.string();
}

// Starts the program with only the given environment; the process handle, or null.
HANDLE StartKinemo(const std::vector<std::string>& environment)
{
    std::string block;
    for (const std::string& entry : environment)
        block += entry + '\0';
    block += '\0';
    std::string commandLine = "\"" KINEMO_PROGRAM "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, block.data(),
                        nullptr, &startup, &process))
        return nullptr;
    CloseHandle(process.hThread);
    return process.hProcess;
}

std::vector<std::string> HomeEnvironment(const std::string& home)
{
    const char* path = std::getenv("PATH");
    return {"HOME=" + home, "KINEMO_HOME=" + home + "/config",
            "XDG_CONFIG_HOME=" + home + "/xdg-config", "XDG_DATA_HOME=" + home + "/xdg-data",
            std::string("PATH=") + (path ? path : "/usr/bin:/bin")};
}

bool WaitFor(const std::function<bool()>& done, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The program's end, waited for in real time (the test program's own clock may be virtual).
bool Ends(HANDLE process)
{
    return WaitFor([&] { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }, 30);
}

TEST(KinemoOnX11, ShowsItsWindowAndFileExitEndsItWithCodeZero)
{
    std::string why;
    const std::string& server = kinemo::display::testing::shared_server(&why);
    if (server.empty())
        GTEST_SKIP() << why;
    XHand hand(server);
    ASSERT_TRUE(hand.ok());

    std::vector<std::string> environment = HomeEnvironment(FreshHome("kinemo_x11_exit"));
    environment.push_back("DISPLAY=" + server);
    environment.push_back("KINEMO_DISPLAY=x11");
    HANDLE process = StartKinemo(environment);
    ASSERT_NE(process, nullptr);

    // A first run asks which file types to open; a close request answers it.
    unsigned long window = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            return (window = hand.window_named("File Types")) != 0 ||
                   hand.window_named("Kinemo") != 0;
        },
        60));
    if (window)
        hand.close_request(window);
    unsigned long frame = 0;
    ASSERT_TRUE(WaitFor([&] { return (frame = hand.window_named("Kinemo")) != 0; }, 30));
    RECT area{};
    bool overrideRedirect = true;
    ASSERT_TRUE(hand.window_rect(frame, &area, &overrideRedirect));
    EXPECT_FALSE(overrideRedirect);
    EXPECT_GT(area.right - area.left, 300);

    // The start-up picture in the middle goes with a click, as a person dismisses it.
    const POINT middle{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
    RECT picture{};
    bool pictureIsPopup = false;
    if (WaitFor(
            [&] {
                unsigned long shown = hand.window_at(middle.x, middle.y);
                return shown != 0 && shown != frame &&
                       hand.window_rect(shown, &picture, &pictureIsPopup) && pictureIsPopup;
            },
            3))
        hand.click(middle.x, middle.y);
    WaitFor([&] { return hand.window_at(middle.x, middle.y) == frame; }, 3);

    // File on the menu bar.
    const POINT file{area.left + 15, area.top + 9};
    RECT popup{};
    bool opened = false;
    for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
        hand.click(file.x, file.y);
        opened = WaitFor(
            [&] {
                unsigned long below = hand.window_at(file.x + 10, file.y + 30);
                bool isOverride = false;
                return below != 0 && below != frame &&
                       hand.window_rect(below, &popup, &isOverride) && isOverride;
            },
            3);
    }
    ASSERT_TRUE(opened);
    // Exit is the menu's last item.
    hand.click(popup.left + 25, popup.bottom - 8);
    if (!Ends(process)) {
        // Not left running to hold the test's output: the desktop's close request ends it.
        hand.close_request(frame);
        Ends(process);
        CloseHandle(process);
        FAIL() << "File > Exit did not end the program";
    }
    DWORD code = STILL_ACTIVE;
    ASSERT_TRUE(GetExitCodeProcess(process, &code));
    EXPECT_EQ(code, 0u);
    CloseHandle(process);
}

TEST(KinemoOnX11, WithoutADisplayItRefusesToStart)
{
    HANDLE process = StartKinemo(HomeEnvironment(FreshHome("kinemo_x11_none")));
    ASSERT_NE(process, nullptr);
    ASSERT_TRUE(Ends(process));
    DWORD code = STILL_ACTIVE;
    ASSERT_TRUE(GetExitCodeProcess(process, &code));
    EXPECT_EQ(code, 1u);
    CloseHandle(process);
}

} // namespace
