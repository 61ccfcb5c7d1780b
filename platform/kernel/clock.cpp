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
    uint64_t NowMilliseconds() override
    {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<uint64_t>(now.tv_sec) * 1000u +
               static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    }

    void SleepMilliseconds(uint32_t milliseconds) override
    {
        if (milliseconds == 0)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
};

SystemClock& System()
{
    // Never destroyed: tick counts are read from exit code too.
    static SystemClock* clock = new SystemClock;
    return *clock;
}

std::atomic<Clock*> g_clock{nullptr};

} // namespace

Clock& CurrentClock()
{
    Clock* clock = g_clock.load(std::memory_order_acquire);
    return clock ? *clock : System();
}

Clock* InstallClock(Clock* clock)
{
    Clock* previous = g_clock.exchange(clock, std::memory_order_acq_rel);
    return previous ? previous : &System();
}

} // namespace kinemo::kernel

extern "C" DWORD WINAPI GetTickCount(void)
{
    return static_cast<DWORD>(kinemo::kernel::CurrentClock().NowMilliseconds());
}

extern "C" void WINAPI Sleep(DWORD milliseconds)
{
    kinemo::kernel::Clock& clock = kinemo::kernel::CurrentClock();
    if (milliseconds != INFINITE) {
        clock.SleepMilliseconds(milliseconds);
        return;
    }
    for (;;)
        clock.SleepMilliseconds(1000000);
}
