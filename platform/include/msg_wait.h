#pragma once
// Waiting on kernel objects and the thread's message queue together (the window room).

#include <windows.h>

#ifndef MAXIMUM_WAIT_OBJECTS
#define MAXIMUM_WAIT_OBJECTS 64
#endif

extern "C" {

// Until one of the objects (all of them with waitAll) is signalled, WAIT_OBJECT_0 + index (+ 0
// for all), or the queue holds a message of the kinds in wakeMask, WAIT_OBJECT_0 + count; the
// message stays in the queue. WAIT_TIMEOUT on the layer's clock, WAIT_FAILED for a bad handle.
DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                       DWORD milliseconds, DWORD wakeMask);
}
