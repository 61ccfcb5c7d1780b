/*
 * Lets waiters block on a flag guarded by a mutex until a thread reports its end, with time-outs
 * measured on the layer's clock, and derives a thread's nice value from the process's.
 */
#include "kernel/thread.h"

#include "kernel/clock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <sys/resource.h>
#include <unistd.h>

namespace kinemo::kernel {

void ThreadObject::finish()
{
    {
        std::lock_guard guard(m_lock);
        m_finished = true;
    }
    m_ended.notify_all();
}

DWORD ThreadObject::wait(DWORD milliseconds)
{
    Clock& clock = current_clock();
    uint64_t start = clock.now_milliseconds();
    std::unique_lock guard(m_lock);
    while (!m_finished) {
        // With 0 milliseconds this returns on the first pass, so the call only polls.
        if (milliseconds != INFINITE && clock.now_milliseconds() - start >= milliseconds)
            return WAIT_TIMEOUT;
        // Short slices, so that a clock moved by someone else is seen soon.
        m_ended.wait_for(guard, std::chrono::milliseconds(5));
    }
    return WAIT_OBJECT_0;
}

bool set_thread_nice(pid_t thread, int priority)
{
    int raise = 0;
    if (priority <= THREAD_PRIORITY_IDLE)
        raise = 19;
    else if (priority <= THREAD_PRIORITY_LOWEST)
        raise = 10;
    else if (priority <= THREAD_PRIORITY_BELOW_NORMAL)
        raise = 5;
    // -1 is also a valid nice value, so only errno tells a failure apart.
    errno = 0;
    int process = getpriority(PRIO_PROCESS, id_t(getpid()));
    if (process == -1 && errno != 0)
        return false;
    // 19 is the weakest nice value: a process at 12 with a raise of 10 gets 19, not 22.
    int nice = std::min(process + raise, 19);
    return setpriority(PRIO_PROCESS, id_t(thread), nice) == 0;
}

} // namespace kinemo::kernel
