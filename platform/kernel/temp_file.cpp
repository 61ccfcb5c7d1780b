// Temporary files: the folder from $TMPDIR, and new files created atomically and exclusively.
#include <windows.h>

#include "kernel/path.h"
#include "kernel/system_error.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace kinemo::kernel;

extern "C" DWORD WINAPI GetTempPathA(DWORD bufferLength, LPSTR buffer)
{
    const char* folder = std::getenv("TMPDIR");
    std::string path = folder && *folder ? folder : "/tmp";
    if (path.back() != '/')
        path += '/';
    if (path.size() + 1 > bufferLength)
        return static_cast<DWORD>(path.size() + 1);
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

extern "C" UINT WINAPI GetTempFileNameA(LPCSTR pathName, LPCSTR prefix, UINT unique,
                                        LPSTR tempFileName)
{
    std::string folder = native_path(pathName);
    if (folder.empty() || tempFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (folder.back() != '/')
        folder += '/';
    std::string start = prefix ? std::string(prefix).substr(0, 3) : std::string();
    if (start.find_first_of("/\\") != std::string::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    folder += start;
    // "XXXX.TMP" and the terminator must fit MAX_PATH.
    if (folder.size() + 9 > MAX_PATH) {
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return 0;
    }
    auto compose = [&](UINT number) {
        std::snprintf(tempFileName, MAX_PATH, "%s%04X.TMP", folder.c_str(), number & 0xFFFF);
    };
    if (unique != 0) {
        compose(unique);
        return unique;
    }

    // The numbers are tried from a random start; O_EXCL makes every attempt safe against an
    // existing file or link of that name, whoever put it there.
    std::random_device random;
    UINT number = random() % 0xFFFF + 1;
    for (UINT attempt = 0; attempt < 0xFFFF; ++attempt, number = number % 0xFFFF + 1) {
        compose(number);
        int descriptor = open(tempFileName, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor >= 0) {
            fchmod(descriptor, 0600); // whatever the umask
            close(descriptor);
            return number;
        }
        if (errno != EEXIST) {
            SetLastError(error_from_path_errno(errno, tempFileName));
            tempFileName[0] = '\0';
            return 0;
        }
    }
    tempFileName[0] = '\0';
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}
