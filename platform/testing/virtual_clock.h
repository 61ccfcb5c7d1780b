#pragma once
// A clock for tests: time moves only when the test says so. While installed it replaces the
// layer's clock, so timers, tick counts and double-click times follow it.

#include <atomic>
#include <cstdint>

#include "kernel/clock.h"
#include "kinemo_testing_ui.h"
#include "winuser.h"

namespace kinemo::testing {

class VirtualClock final : public kinemo::kernel::Clock
{
  public:
    explicit VirtualClock(uint64_t start = 1000) : m_now(start)
    {
        m_previous = kinemo::kernel::install_clock(this);
    }
    ~VirtualClock() override { kinemo::kernel::install_clock(m_previous); }
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    uint64_t now_milliseconds() override { return m_now.load(); }
    // Sleeping moves virtual time on at once.
    void sleep_milliseconds(uint32_t milliseconds) override { Advance(milliseconds); }

    void Advance(uint64_t milliseconds)
    {
        m_now += milliseconds;
        NotifyClockAdvanced();
    }

    // Moves time on by milliseconds in steps, stopping at each due time of the calling
    // thread's timers and handling the messages then ready, so each timer fires at its time.
    void AdvanceAndPump(uint64_t milliseconds)
    {
        uint64_t end = m_now.load() + milliseconds;
        PumpUntilIdle();
        for (;;) {
            uint64_t due = 0;
            if (!NextTimerDue(&due) || due > end)
                break;
            if (due > m_now.load())
                m_now = due;
            NotifyClockAdvanced();
            PumpUntilIdle();
        }
        m_now = end;
        NotifyClockAdvanced();
        PumpUntilIdle();
    }

  private:
    std::atomic<uint64_t> m_now;
    kinemo::kernel::Clock* m_previous = nullptr;
};

} // namespace kinemo::testing
