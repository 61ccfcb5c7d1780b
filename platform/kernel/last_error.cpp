/*
 * Keeps the last-error code per thread, starting at zero, so threads do not overwrite each
 * other's.
 */
#include <windows.h>

namespace {
thread_local DWORD t_lastError = 0;
}

extern "C" void WINAPI SetLastError(DWORD code)
{
    t_lastError = code;
}

extern "C" DWORD WINAPI GetLastError(void)
{
    return t_lastError;
}
