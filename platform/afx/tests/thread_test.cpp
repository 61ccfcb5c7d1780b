// Framework threads as kernel objects: the handle, waits on the layer's clock, and priorities
// as nice values.
#include <afxwin.h>

#include "testing/virtual_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Shared by the test and its worker: the test sets open to let the worker finish, and the worker
// reports its nice value back. The start value of -100 lies outside the nice range of -20 to 19,
// so a report that was never made is recognisable.
struct Gate
{
    std::atomic<bool> open{false};
    std::atomic<int> nice{-100};
};

UINT WaitAtGate(LPVOID parameter)
{
    auto* gate = static_cast<Gate*>(parameter);
    while (!gate->open)
        std::this_thread::sleep_for(1ms);
    // Linux keeps a nice value for each thread, and a thread id given here reads the worker's own.
    // It is read after the gate opens, so it shows a priority changed during the wait.
    gate->nice = getpriority(PRIO_PROCESS, id_t(gettid()));
    return 5;
}

// A worker that the test deletes, held until the test has said so.
CWinThread* StartHeld(Gate* gate, int priority)
{
    // Starting suspended leaves time to clear m_bAutoDelete before the thread can run to its end
    // and delete the object the test still uses.
    CWinThread* thread = AfxBeginThread(WaitAtGate, gate, priority, 0, CREATE_SUSPENDED);
    if (thread != nullptr) {
        thread->m_bAutoDelete = FALSE;
        thread->ResumeThread();
    }
    return thread;
}

TEST(WinThreadObject, HandleIsSignalledWhenTheThreadEndsAndClosedWithTheObject)
{
    kinemo::testing::VirtualClock clock;
    Gate gate;
    CWinThread* thread = StartHeld(&gate, THREAD_PRIORITY_NORMAL);
    ASSERT_NE(thread, nullptr);
    // Copied because the thread object is gone when the handle is checked at the end.
    HANDLE handle = thread->m_hThread;
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(WaitForSingleObject(handle, 0), DWORD(WAIT_TIMEOUT));

    // The time-out is the layer's clock: the wait lasts until the clock has moved on.
    std::atomic<bool> moved{false};
    std::thread mover([&] {
        std::this_thread::sleep_for(30ms);
        // Set before the clock moves, so a wait that returned early would find it still false.
        moved = true;
        clock.Advance(1000);
    });
    EXPECT_EQ(WaitForSingleObject(handle, 1000), DWORD(WAIT_TIMEOUT));
    EXPECT_TRUE(moved);
    mover.join();

    gate.open = true;
    EXPECT_EQ(WaitForSingleObject(handle, INFINITE), DWORD(WAIT_OBJECT_0));
    // A second wait succeeds too: waiting does not use up the signal of an ended thread.
    EXPECT_EQ(WaitForSingleObject(handle, 0), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(thread->WaitForEnd(), 5u);
    delete thread;
    // Clears the error first, so the code read below must come from this CloseHandle.
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(handle));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST(WinThreadObject, PriorityBelowNormalRaisesTheNiceValue)
{
    // The expected values build on the process's own nice value and stop at 19: from 12, a raise
    // of 10 gives 19 and not 22.
    const int process = getpriority(PRIO_PROCESS, id_t(getpid()));
    struct Case
    {
        int priority;
        int raise;
    };
    const Case cases[] = {
        {THREAD_PRIORITY_BELOW_NORMAL, 5}, {THREAD_PRIORITY_LOWEST, 10}, {THREAD_PRIORITY_IDLE, 19},
        {THREAD_PRIORITY_NORMAL, 0},       {THREAD_PRIORITY_HIGHEST, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.priority);
        Gate gate;
        // The gate is open before the thread starts, so the priority must be in force by the time
        // the worker first runs.
        gate.open = true;
        CWinThread* thread = StartHeld(&gate, c.priority);
        ASSERT_NE(thread, nullptr);
        EXPECT_EQ(thread->WaitForEnd(), 5u);
        EXPECT_EQ(gate.nice.load(), std::min(process + c.raise, 19));
        delete thread;
    }

    // A running thread takes a new priority at once.
    Gate gate;
    CWinThread* thread = StartHeld(&gate, THREAD_PRIORITY_NORMAL);
    ASSERT_NE(thread, nullptr);
    // Gives the worker time to be running and polling before its priority changes.
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(thread->SetThreadPriority(THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_EQ(thread->GetThreadPriority(), THREAD_PRIORITY_BELOW_NORMAL);
    gate.open = true;
    EXPECT_EQ(thread->WaitForEnd(), 5u);
    EXPECT_EQ(gate.nice.load(), std::min(process + 5, 19));
    delete thread;
}

} // namespace
