// The current folder, the error mode and short path names.

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/path.h"
#include "kernel/system_error.h"
#include <windows.h>
#include <winprocessenv.h>

using namespace kinemo::kernel;

namespace {

// Only stored, so that the next SetErrorMode can answer it; nothing here acts on it.
std::atomic<UINT> g_errorMode{0};

} // namespace

// A copy needs room for the final null, but the answer on success leaves it out: "/tmp" needs a
// buffer of 5 and answers 4, while a null or smaller buffer answers 5 and is not written.
extern "C" DWORD WINAPI GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer)
{
    std::string folder(4096, '\0');
    if (!getcwd(folder.data(), folder.size())) {
        SetLastError(error_from_errno(errno));
        return 0;
    }
    folder.resize(std::strlen(folder.c_str()));
    if (!buffer || folder.size() + 1 > bufferLength)
        return static_cast<DWORD>(folder.size() + 1);
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return static_cast<DWORD>(folder.size());
}

extern "C" BOOL WINAPI SetCurrentDirectoryA(LPCSTR path)
{
    std::string native = native_path(path);
    if (native.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (chdir(native.c_str()) != 0) {
        SetLastError(error_from_errno(errno));
        return FALSE;
    }
    return TRUE;
}

extern "C" UINT WINAPI SetErrorMode(UINT mode)
{
    return g_errorMode.exchange(mode);
}

// No short form is made: an existing path comes back as it was given. The size rule is that of
// GetCurrentDirectoryA.
extern "C" DWORD WINAPI GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD bufferLength)
{
    std::string native = native_path(longPath);
    struct stat info;
    if (native.empty() || stat(native.c_str(), &info) != 0) {
        SetLastError(native.empty() ? ERROR_INVALID_PARAMETER : ERROR_FILE_NOT_FOUND);
        return 0;
    }
    size_t length = std::strlen(longPath);
    if (!shortPath || length + 1 > bufferLength)
        return static_cast<DWORD>(length + 1);
    // memmove, because callers may pass the same buffer for both paths.
    std::memmove(shortPath, longPath, length + 1);
    return static_cast<DWORD>(length);
}

extern "C" BOOL WINAPI KinemoIsExecutableFile(LPCSTR path)
{
    std::string native = native_path(path);
    struct stat info;
    // Folders are ruled out because their execute bit means search permission.
    if (native.empty() || stat(native.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return FALSE;
    return access(native.c_str(), X_OK) == 0 ? TRUE : FALSE;
}

extern "C" BOOL WINAPI KinemoCreatePrivateFolder(LPCSTR parent, LPCSTR prefix, LPSTR folder,
                                                 DWORD size)
{
    std::string base = native_path(parent);
    // The prefix may not hold a slash, so the new folder lies directly in parent.
    if (base.empty() || !folder || (prefix && std::strchr(prefix, '/'))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (base.back() != '/')
        base += '/';
    std::string name = base + (prefix ? prefix : "") + "XXXXXX";
    // Checked before the folder is made, so a short buffer leaves nothing behind: "/tmp" and "kin"
    // make 14 characters and need 15 bytes.
    if (name.size() + 1 > size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // mkdtemp makes the folder with mode 0700.
    if (!mkdtemp(name.data())) {
        SetLastError(error_from_errno(errno));
        return FALSE;
    }
    std::memcpy(folder, name.c_str(), name.size() + 1);
    return TRUE;
}
