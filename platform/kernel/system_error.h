#pragma once
// Turning the system's errno values into the platform's last-error codes, in one table.

#include <windows.h>

#include <string>

namespace kinemo::kernel {

DWORD error_from_errno(int error);

// As error_from_errno, but a missing file whose folder is missing too gives ERROR_PATH_NOT_FOUND,
// as the platform tells the two apart.
DWORD error_from_path_errno(int error, const std::string& path);

// Sets the last-error value and answers FALSE, for the common failure return.
inline BOOL fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

} // namespace kinemo::kernel
