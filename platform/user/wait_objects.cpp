// Waiting on kernel objects and the thread's message queue together. Kernel objects tell no one
// when they are signalled, so the wait looks at them in turn and blocks on the queue's wake
// between looks: a message ends the wait at once, an object within one slice.

#include <algorithm>
#include <chrono>
#include <mutex>

#include "kernel/clock.h"
#include "msg_wait.h"
#include "user/user_private.h"
#include "winbase.h"

namespace {

constexpr uint64_t kSliceMilliseconds = 5;

// Whether the queue holds a message of the kinds in the mask (left where it is).
bool QueueHolds(DWORD wakeMask)
{
    MSG msg;
    if (wakeMask & (QS_POSTMESSAGE | QS_SENDMESSAGE | QS_TIMER | QS_PAINT))
        return PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) != FALSE;
    if ((wakeMask & QS_KEY) &&
        PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE) != FALSE)
        return true;
    return (wakeMask & QS_MOUSE) &&
           PeekMessageA(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE) != FALSE;
}

} // namespace

DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                       DWORD milliseconds, DWORD wakeMask)
{
    if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && handles == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    auto& clock = kinemo::kernel::current_clock();
    const uint64_t start = clock.now_milliseconds();
    auto queue = kinemo::user::current_queue();
    for (;;) {
        DWORD signalled = 0;
        for (DWORD i = 0; i < count; ++i) {
            const DWORD state = WaitForSingleObject(handles[i], 0);
            if (state == WAIT_FAILED)
                return WAIT_FAILED;
            if (state == WAIT_OBJECT_0) {
                if (!waitAll)
                    return WAIT_OBJECT_0 + i;
                ++signalled;
            }
        }
        if (waitAll && count > 0 && signalled == count)
            return WAIT_OBJECT_0;
        if (wakeMask != 0 && QueueHolds(wakeMask))
            return WAIT_OBJECT_0 + count;
        const uint64_t elapsed = clock.now_milliseconds() - start;
        if (milliseconds != INFINITE && elapsed >= milliseconds)
            return WAIT_TIMEOUT;
        uint64_t slice = kSliceMilliseconds;
        if (milliseconds != INFINITE)
            slice = std::min<uint64_t>(slice, milliseconds - elapsed);
        // Woken by anything that arrives; a message that came just before the lock waits one
        // slice at most.
        std::unique_lock lock(queue->mutex);
        queue->wake.wait_for(lock, std::chrono::milliseconds(slice));
    }
}
