// A plug-in whose entry function refuses the load, as one that cannot start does.
#include <windows.h>

namespace {

BOOL WINAPI RefusingMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH) {
        OutputDebugStringA("refusing plug-in: attach\n");
        return FALSE;
    }
    if (reason == DLL_PROCESS_DETACH)
        OutputDebugStringA("refusing plug-in: detach\n");
    return TRUE;
}

} // namespace

KINEMO_MODULE_ENTRY(RefusingMain);

extern "C" __attribute__((visibility("default"))) int KinemoRefusingPluginAnswer()
{
    return 1;
}
