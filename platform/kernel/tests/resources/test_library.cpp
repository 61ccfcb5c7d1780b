// A shared library the kernel tests link: its attach code runs before the tests' main and reads
// the library's own resources with the handle it is given.
#include <windows.h>

#include "kernel_test_ids.h"

#define TEST_LIBRARY_API extern "C" __attribute__((visibility("default")))

namespace {

HINSTANCE g_instance = nullptr;
LPVOID g_reserved = nullptr;
char g_attachString[64] = "not attached";

BOOL WINAPI LibraryMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_instance = instance;
        g_reserved = reserved;
        LoadStringA(instance, IDS_OWN, g_attachString, sizeof g_attachString);
    }
    return TRUE;
}

} // namespace

KINEMO_MODULE_ENTRY(LibraryMain);

TEST_LIBRARY_API HINSTANCE KinemoTestLibraryAttachInstance()
{
    return g_instance;
}

TEST_LIBRARY_API LPVOID KinemoTestLibraryAttachReserved()
{
    return g_reserved;
}

TEST_LIBRARY_API const char* KinemoTestLibraryAttachString()
{
    return g_attachString;
}

TEST_LIBRARY_API HINSTANCE KinemoTestLibraryThisModule()
{
    return KinemoThisModule();
}
