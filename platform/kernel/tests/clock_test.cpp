#include <windows.h>

#include "kernel/clock.h"

#include <gtest/gtest.h>

namespace {

class ManualClock final : public kinemo::kernel::Clock
{
  public:
    uint64_t now_milliseconds() override { return now; }
    void sleep_milliseconds(uint32_t milliseconds) override { now += milliseconds; }
    uint64_t now = 0;
};

// Installs a clock for the length of a scope.
class ScopedClock
{
  public:
    explicit ScopedClock(kinemo::kernel::Clock* clock)
        : m_previous(kinemo::kernel::install_clock(clock))
    {
    }
    ~ScopedClock() { kinemo::kernel::install_clock(m_previous); }

  private:
    kinemo::kernel::Clock* m_previous;
};

} // namespace

TEST(Clock, TickCountIsMonotonicAndFollowsSleep)
{
    DWORD before = GetTickCount();
    Sleep(30);
    DWORD after = GetTickCount();
    EXPECT_GE(after - before, 29u); // whole milliseconds, so one may be lost to truncation
    EXPECT_LT(after - before, 10000u);
}

TEST(Clock, TickCountWrapsAt32Bits)
{
    ManualClock clock;
    clock.now = 0xFFFFFFFFull - 4; // five milliseconds before the wrap
    ScopedClock installed(&clock);
    DWORD before = GetTickCount();
    EXPECT_EQ(before, 0xFFFFFFFBu);
    Sleep(10); // through the layer's clock, so the manual clock moves
    DWORD after = GetTickCount();
    EXPECT_EQ(after, 5u);
    EXPECT_EQ(after - before, 10u); // differences stay right across the wrap
}
