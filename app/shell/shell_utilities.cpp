#include <shell/shell_utilities.h>

#include <afxfile.h>
#include <windows.h>

int ClampValue(int* value, int upper, int lower)
{
    if (!value)
        return 0;
    if (*value > upper) {
        *value = upper;
        return 1;
    }
    if (*value < lower) {
        *value = lower;
        return 1;
    }
    return 0;
}

int FileExists(const char* path)
{
    if (!path || !*path)
        return 0;
    DWORD attributes = ::GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return 0;
    HANDLE file = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    ::CloseHandle(file);
    return 1;
}

double ZoomScaleFactor(int zoom)
{
    if (zoom < 0)
        return 1.0 / -static_cast<double>(zoom);
    return zoom == 0 ? 1.0 : static_cast<double>(zoom);
}

const char* TextTailFrom(const char* path)
{
    if (!path)
        return "";
    const char* tail = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            tail = p + 1;
    return tail;
}
