/*
 * Implements the Win32 tick and sleep calls on top of a replaceable process-wide clock. Each call
 * looks up the installed clock through one atomic pointer and falls back to a monotonic system
 * clock while that pointer is null.
 */
#include "kernel/clock.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <time.h>

namespace kinemo::kernel {
namespace {

class SystemClock final : public Clock
{
  public:
    uint64_t now_milliseconds() override
    {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<uint64_t>(now.tv_sec) * 1000u +
               static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    }

    void sleep_milliseconds(uint32_t milliseconds) override
    {
        if (milliseconds == 0)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
};

SystemClock& system_clock()
{
    // Never destroyed: tick counts are read from exit code too.
    static SystemClock* clock = new SystemClock;
    return *clock;
}

std::atomic<Clock*> g_clock{nullptr};

} // namespace

Clock& current_clock()
{
    Clock* clock = g_clock.load(std::memory_order_acquire);
    return clock ? *clock : system_clock();
}

// Passing null brings back the system clock. The result is never null, so a caller can hand it
// back later to restore the earlier clock. Only the pointer is stored, so the object must outlive
// its use.
Clock* install_clock(Clock* clock)
{
    Clock* previous = g_clock.exchange(clock, std::memory_order_acq_rel);
    return previous ? previous : &system_clock();
}

} // namespace kinemo::kernel

extern "C" DWORD WINAPI GetTickCount(void)
{
    // The cast keeps the low 32 bits, so the count wraps about every 49.7 days: 4294967301 ms
    // reads as 5.
    return static_cast<DWORD>(kinemo::kernel::current_clock().now_milliseconds());
}

extern "C" void WINAPI Sleep(DWORD milliseconds)
{
    kinemo::kernel::Clock& clock = kinemo::kernel::current_clock();
    if (milliseconds != INFINITE) {
        clock.sleep_milliseconds(milliseconds);
        return;
    }
    // INFINITE must never return, so it repeats 1000-second sleeps on the clock fetched above,
    // even if another is installed meanwhile.
    for (;;)
        clock.sleep_milliseconds(1000000);
}
