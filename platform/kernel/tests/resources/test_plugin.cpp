// A plug-in for the module tests. Its entry function records how it was called, and its exports
// let a test read that back and watch the detach.
#include <windows.h>

#include "kernel_test_ids.h"

#include <cstdlib>

#define TEST_PLUGIN_API extern "C" __attribute__((visibility("default")))

typedef void (*DetachObserver)(HINSTANCE instance, LPVOID reserved, const char* ownString,
                               const char* fileName);

namespace {

HINSTANCE g_attachInstance = nullptr;
LPVOID g_attachReserved = nullptr;
int g_attachCount = 0;
DetachObserver g_observer = nullptr;

BOOL WINAPI PluginMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_attachInstance = instance;
        g_attachReserved = reserved;
        ++g_attachCount;
    } else if (reason == DLL_PROCESS_DETACH && g_observer != nullptr) {
        // Resources and the module's name are still there while it detaches.
        char text[64];
        LoadStringA(instance, IDS_OWN, text, sizeof text);
        char path[4096];
        GetModuleFileNameA(instance, path, sizeof path);
        g_observer(instance, reserved, text, path);
    }
    return TRUE;
}

} // namespace

KINEMO_MODULE_ENTRY(PluginMain);

TEST_PLUGIN_API int KinemoTestPluginAnswer()
{
    return 42;
}

TEST_PLUGIN_API HINSTANCE KinemoTestPluginAttachInstance()
{
    return g_attachInstance;
}

TEST_PLUGIN_API LPVOID KinemoTestPluginAttachReserved()
{
    return g_attachReserved;
}

TEST_PLUGIN_API int KinemoTestPluginAttachCount()
{
    return g_attachCount;
}

TEST_PLUGIN_API HINSTANCE KinemoTestPluginThisModule()
{
    return KinemoThisModule();
}

TEST_PLUGIN_API void KinemoTestPluginObserveDetach(DetachObserver observer)
{
    g_observer = observer;
}

// Visible to the compiler but not in the export list: the plug-in keeps it to itself.
TEST_PLUGIN_API int KinemoTestPluginUnlisted()
{
    return 7;
}

// The generator a plug-in reaches: the tests check that it is the platform's, shared with the
// executable on each thread.
TEST_PLUGIN_API int KinemoTestPluginRand()
{
    return std::rand();
}
