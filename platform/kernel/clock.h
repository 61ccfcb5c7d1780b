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
    virtual uint64_t now_milliseconds() = 0;
    virtual void sleep_milliseconds(uint32_t milliseconds) = 0;
};

Clock& current_clock();

// Puts clock in place of the current one (null: the system's monotonic clock) and answers the
// previous one. The caller keeps ownership and restores the previous clock before it ends.
Clock* install_clock(Clock* clock);

} // namespace kinemo::kernel
