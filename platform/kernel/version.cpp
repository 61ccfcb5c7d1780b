// The platform version the system's code is told: fixed, as no real version applies here.
#include <windows.h>

#include "kernel/system_error.h"

#include <cstring>

// The caller picks the plain or the extended structure through dwOSVersionInfoSize. A null pointer
// or any other size fails before a field is written.
extern "C" BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info)
{
    if (info == nullptr || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) &&
                            info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXA)))
        return kinemo::kernel::fail(ERROR_INSUFFICIENT_BUFFER);
    info->dwMajorVersion = 5;
    info->dwMinorVersion = 1;
    info->dwBuildNumber = 2600;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXA)) {
        // The extended structure begins with the plain one's fields, so the cast only adds the
        // tail, and the size check proves that the caller has room for it.
        auto* extended = reinterpret_cast<LPOSVERSIONINFOEXA>(info);
        extended->wServicePackMajor = 0;
        extended->wServicePackMinor = 0;
        extended->wSuiteMask = 0;
        extended->wProductType = 1; // a workstation
        extended->wReserved = 0;
    }
    return TRUE;
}
