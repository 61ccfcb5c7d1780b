// MsgWaitForMultipleObjects: ends when a process ends, when a message of the mask arrives (and
// leaves it queued), on its time-out, and for all objects only when every one is signalled.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <msg_wait.h>
#include <windows.h>
#include <winprocessenv.h>

namespace {

// Owns one child process for the length of a test. A failed start leaves process null, so each
// test asserts on it first, and the destructor ends a child that still runs.
struct Started
{
    HANDLE process = nullptr;
    explicit Started(const char* line)
    {
        // CreateProcessA takes a writable command line, hence the copy of the literal.
        std::string text = line;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (CreateProcessA(nullptr, text.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                           &startup, &info)) {
            process = info.hProcess;
            CloseHandle(info.hThread);
        }
    }
    ~Started()
    {
        if (process != nullptr) {
            TerminateProcess(process, 1);
            // TerminateProcess only starts the ending; the wait keeps the handle until the process
            // is really gone.
            WaitForSingleObject(process, INFINITE);
            CloseHandle(process);
        }
    }
};

// A message posted from another thread after a while.
std::thread PostLater(DWORD thread, UINT message, int milliseconds)
{
    // Captures by value, because the thread runs on after this call's arguments are gone.
    return std::thread([=] {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        PostThreadMessageA(thread, message, 7, 0);
    });
}

TEST(MsgWaitForMultipleObjects, AProcessThatEndsEndsTheWait)
{
    Started done("/bin/sh -c true");
    ASSERT_NE(done.process, nullptr);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &done.process, FALSE, INFINITE, QS_ALLINPUT),
              WAIT_OBJECT_0);
}

TEST(MsgWaitForMultipleObjects, AMessageEndsTheWaitAndStaysQueued)
{
    Started running("/bin/sleep 30");
    ASSERT_NE(running.process, nullptr);
    MSG drain;
    // A message left over from before would end the wait at once.
    while (PeekMessageA(&drain, nullptr, 0, 0, PM_REMOVE)) {
    }
    std::thread poster = PostLater(GetCurrentThreadId(), WM_USER + 2, 50);
    const auto start = std::chrono::steady_clock::now();
    const DWORD answer =
        MsgWaitForMultipleObjects(1, &running.process, FALSE, INFINITE, QS_ALLINPUT);
    poster.join();
    // One past the last handle stands for a message: with one handle that is WAIT_OBJECT_0 + 1.
    EXPECT_EQ(answer, WAIT_OBJECT_0 + 1);
    // Five seconds lies between the 50 ms post and the 30 s sleep, so the end of the process
    // cannot pass for the message.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_USER + 2));
}

TEST(MsgWaitForMultipleObjects, TimeOutsMasksAndAllObjects)
{
    Started running("/bin/sleep 30");
    Started done("/bin/sh -c true");
    ASSERT_NE(running.process, nullptr);
    ASSERT_NE(done.process, nullptr);
    // Makes sure this handle is signalled before the waits below count on it.
    ASSERT_EQ(WaitForSingleObject(done.process, INFINITE), WAIT_OBJECT_0);
    MSG drain;
    while (PeekMessageA(&drain, nullptr, 0, 0, PM_REMOVE)) {
    }
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &running.process, FALSE, 40, QS_ALLINPUT),
              DWORD(WAIT_TIMEOUT));
    // A posted message is no key: a key-only wait runs out.
    PostThreadMessageA(GetCurrentThreadId(), WM_USER + 5, 0, 0);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &running.process, FALSE, 40, QS_KEY),
              DWORD(WAIT_TIMEOUT));
    // With no handles the message index is 0, and the message posted above is still queued.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 40, QS_ALLINPUT), WAIT_OBJECT_0);
    while (PeekMessageA(&drain, nullptr, 0, 0, PM_REMOVE)) {
    }
    HANDLE both[2] = {done.process, running.process};
    // A mask of 0 leaves only the handles: done, at index 0, satisfies the wait for one, while the
    // wait for both runs out on the sleeping process.
    EXPECT_EQ(MsgWaitForMultipleObjects(2, both, FALSE, 40, 0), WAIT_OBJECT_0);
    EXPECT_EQ(MsgWaitForMultipleObjects(2, both, TRUE, 40, 0), DWORD(WAIT_TIMEOUT));
    TerminateProcess(running.process, 1);
    EXPECT_EQ(MsgWaitForMultipleObjects(2, both, TRUE, INFINITE, 0), WAIT_OBJECT_0);
    HANDLE bogus = reinterpret_cast<HANDLE>(uintptr_t(0x7FFF1234));
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &bogus, FALSE, 0, 0), WAIT_FAILED);
}

} // namespace
