/*
 * Maps errno values to last-error codes through one table, with a second entry point that looks at
 * the path to tell a missing file from a missing folder. Neither function sets the last error;
 * they return the code to the caller.
 */
#include "kernel/system_error.h"

#include <cerrno>
#include <sys/stat.h>

namespace kinemo::kernel {

DWORD error_from_errno(int error)
{
    struct Entry
    {
        int error;
        DWORD code;
    };
    static constexpr Entry kTable[] = {
        {0, NO_ERROR},
        {ENOENT, ERROR_FILE_NOT_FOUND},
        {ENOTDIR, ERROR_PATH_NOT_FOUND},
        {EACCES, ERROR_ACCESS_DENIED},
        {EPERM, ERROR_ACCESS_DENIED},
        {EISDIR, ERROR_ACCESS_DENIED},
        {ETXTBSY, ERROR_SHARING_VIOLATION},
        {EBADF, ERROR_INVALID_HANDLE},
        {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
        {EEXIST, ERROR_FILE_EXISTS},
        {EINVAL, ERROR_INVALID_PARAMETER},
        {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
        {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
        {ENOSPC, ERROR_DISK_FULL},
        {EDQUOT, ERROR_DISK_FULL},
        {EFBIG, ERROR_DISK_FULL},
        {EROFS, ERROR_WRITE_PROTECT},
        {EXDEV, ERROR_NOT_SAME_DEVICE},
        {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
        {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
        {ELOOP, ERROR_PATH_NOT_FOUND},
        {EBUSY, ERROR_BUSY},
        {ENOEXEC, ERROR_BAD_EXE_FORMAT},
        {ENOTSUP, ERROR_NOT_SUPPORTED},
        {EAGAIN, ERROR_NOT_ENOUGH_MEMORY},
    };
    for (const Entry& entry : kTable) {
        if (entry.error == error)
            return entry.code;
    }
    // An errno value that is not in the table ends here, so callers get a failure code even for
    // unknown errors.
    return ERROR_GEN_FAILURE;
}

DWORD error_from_path_errno(int error, const std::string& path)
{
    if (error == ENOENT) {
        std::string::size_type slash = path.find_last_of('/');
        // The slash is kept, so "/a.txt" gives "/" rather than an empty path; a bare name is
        // looked up in the current folder.
        std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        struct stat status;
        if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
            return ERROR_PATH_NOT_FOUND;
    }
    return error_from_errno(error);
}

} // namespace kinemo::kernel
