#pragma once
// The layer's one clock. Tick counts, sleeps and time-outs all read it, so that a test can put a
// virtual clock in its place.

#include <cstdint>

namespace kinemo::kernel {

class Clock
{
  public:
    virtual ~Clock() = default;
    // Milliseconds from an arbitrary origin, never going back.
    virtual uint64_t NowMilliseconds() = 0;
    virtual void SleepMilliseconds(uint32_t milliseconds) = 0;
};

Clock& CurrentClock();

// Puts clock in place of the current one (null: the system's monotonic clock) and answers the
// previous one. The caller keeps ownership and restores the previous clock before it ends.
Clock* InstallClock(Clock* clock);

} // namespace kinemo::kernel
