/*
 * Checks that a watched file tells its window once per change, whether it is rewritten or replaced
 * by a rename, and stays silent for a neighbour file or after the watch has stopped. Each step
 * changes the folder and then calls CountChanges, which also empties the queue for the next step.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "kinemo_desktop.h"
#include "shell_test_support.h"
#include "windows.h"

namespace {

constexpr UINT kChanged = WM_APP + 7;

// The watch messages that reach the window within a while, counting until none comes for a
// short time.
int CountChanges(HWND window, UINT_PTR id)
{
    int count = 0;
    // Each message starts the 400 ms of quiet anew, so a late duplicate is still counted. A result
    // of 0 takes the full 400 ms.
    auto quietSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - quietSince < std::chrono::milliseconds(400)) {
        MSG msg;
        if (PeekMessageA(&msg, window, kChanged, kChanged, PM_REMOVE)) {
            EXPECT_EQ(msg.wParam, id);
            ++count;
            quietSince = std::chrono::steady_clock::now();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return count;
}

class FileWatchTest : public ShellTest
{
};

TEST_F(FileWatchTest, AWriteAndCloseOrARenameOverTheFileIsToldOnce)
{
    HWND window = CreateWindowExA(0, "STATIC", "watch", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    std::string frame = m_root + "/frame.png";
    Write(frame, "one");
    UINT_PTR id = kinemo::shell::WatchFile(window, kChanged, frame);
    ASSERT_NE(id, 0u);

    Write(frame, "two"); // opened, written, closed
    EXPECT_EQ(CountChanges(window, id), 1);

    // The new content is written under another name, so the rename is the only thing that happens
    // to the watched one.
    Write(m_root + "/frame.png.tmp", "three");
    ASSERT_EQ(std::rename((m_root + "/frame.png.tmp").c_str(), frame.c_str()), 0);
    EXPECT_EQ(CountChanges(window, id), 1);

    Write(m_root + "/other.png", "not watched");
    EXPECT_EQ(CountChanges(window, id), 0);

    kinemo::shell::StopWatchingFile(id);
    Write(frame, "four");
    EXPECT_EQ(CountChanges(window, id), 0);
    // An id of 0 means refused: here for a relative path, next for a folder that does not exist.
    EXPECT_EQ(kinemo::shell::WatchFile(window, kChanged, "relative/name"), 0u);
    EXPECT_EQ(kinemo::shell::WatchFile(window, kChanged, m_root + "/missing/x"), 0u);
    DestroyWindow(window);
}

} // namespace
