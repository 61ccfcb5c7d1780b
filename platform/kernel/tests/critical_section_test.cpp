/*
 * Checks that a critical section counts nested entries by its owner and keeps other threads out
 * until each entry has been matched by a leave. The first test probes the section from a helper
 * thread, the second lets eight threads compete for it around unprotected data.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(CriticalSection, IsReEntrantForTheOwningThread)
{
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EnterCriticalSection(&section); // the owner enters again without blocking
    EXPECT_TRUE(TryEnterCriticalSection(&section));

    // The probe needs its own thread, since a try by the owner would succeed. Joining before the
    // return makes the captured result complete.
    auto otherThreadGetsIn = [&] {
        BOOL entered = FALSE;
        std::thread other([&] {
            entered = TryEnterCriticalSection(&section);
            if (entered)
                LeaveCriticalSection(&section);
        });
        other.join();
        return entered != FALSE;
    };
    EXPECT_FALSE(otherThreadGetsIn());
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    EXPECT_FALSE(otherThreadGetsIn()); // entered three times, left twice
    LeaveCriticalSection(&section);
    EXPECT_TRUE(otherThreadGetsIn());
    DeleteCriticalSection(&section);
    EXPECT_EQ(section.impl, nullptr);
}

TEST(CriticalSection, ExcludesOtherThreads)
{
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    int counter = 0; // plain on purpose: only the section protects it
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                EnterCriticalSection(&section);
                EnterCriticalSection(&section);
                // fetch_add returns the count before the addition, so anything but 0 means another
                // thread was inside at the same moment.
                if (inside.fetch_add(1) != 0)
                    overlapped = true;
                ++counter;
                inside.fetch_sub(1);
                LeaveCriticalSection(&section);
                LeaveCriticalSection(&section);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(overlapped);
    // 8 threads times 10000 rounds; a lost update would leave the total lower.
    EXPECT_EQ(counter, 80000);
    DeleteCriticalSection(&section);
}
