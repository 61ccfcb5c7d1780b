#pragma once
// The kernel object of a thread the layer starts: signalled once the thread has ended, so that
// WaitForSingleObject and CloseHandle serve thread handles as they serve the other kinds.

#include "kernel/kernel_object.h"

#include <condition_variable>
#include <mutex>

#include <sys/types.h>

namespace kinemo::kernel {

class ThreadObject final : public KernelObject
{
  public:
    // The last thing the thread does.
    void finish();
    // Reads the layer's clock for the time-out and never moves it, so a test's virtual clock
    // decides when the wait is over.
    DWORD wait(DWORD milliseconds) override;

  private:
    std::mutex m_lock;
    std::condition_variable m_ended;
    bool m_finished = false;
};

// Gives thread (a system thread id) the nice value of priority (THREAD_PRIORITY_*): the
// process's own raised by 5 below normal, 10 at the lowest and 19 when idle. Priorities above
// normal keep the process's value, as going below it needs privileges. False when the system
// refuses.
bool set_thread_nice(pid_t thread, int priority);

} // namespace kinemo::kernel
