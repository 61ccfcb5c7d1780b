// Nuvel's exports: the active message module, the silent codes and the message box.

#include "nuvel.h"

#include <atomic>
#include <string>

#include "error_text.h"
#include "winmodule.h"
#include "winuser.h"

namespace {

// Nuvel's own module, recorded when it is attached, and the module whose string table is read:
// the last language library loaded, or the own module. Language libraries are never unloaded,
// so a module once active stays valid for the life of the process.
std::atomic<HMODULE> g_ownModule{nullptr};
std::atomic<HMODULE> g_activeModule{nullptr};

constexpr int kMessageBufferSize = 512;

enum class Variant
{
    Release,
    Debug
};

bool IsSilent(VeloqErrorCode code, Variant variant)
{
    if (code == VE_CANCELLED)
        return true;
    return variant == Variant::Release &&
           (code == VE_INVALID_PARAMETER || code == VE_OPERATION_FAILED);
}

HMODULE ActiveModule()
{
    if (HMODULE active = g_activeModule.load())
        return active;
    if (HMODULE own = g_ownModule.load())
        return own;
    // Called before the attach notification: a null module would read the executable's table.
    return KinemoThisModule();
}

int ReadFromActiveModule(void*, uint32_t id, char* buffer, int size)
{
    return LoadStringA(ActiveModule(), id, buffer, size);
}

void LoadText(VeloqErrorCode code, char* buffer, int size)
{
    nuvel::LoadErrorText(&ReadFromActiveModule, nullptr, code, buffer, size);
}

void ShowMessage(const char* caption, VeloqErrorCode code, Variant variant)
{
    if (IsSilent(code, variant))
        return;
    char text[kMessageBufferSize];
    LoadText(code, text, kMessageBufferSize);
    MessageBoxA(GetFocus(), text, caption, MB_ICONINFORMATION | MB_OK);
}

void ReturnMessage(VeloqErrorCode code, char* buffer, short size, Variant variant)
{
    if (buffer == nullptr || size <= 0)
        return;
    if (IsSilent(code, variant)) {
        buffer[0] = '\0';
        return;
    }
    LoadText(code, buffer, size);
}

// Records the own module as it is attached; the other notifications have nothing to do.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        g_ownModule.store(instance);
    return TRUE;
}

KINEMO_MODULE_ENTRY(DllMain);

} // namespace

extern "C" {

NUVEL_API bool NuvelCheckVersion(unsigned long major, unsigned long minor, unsigned long build,
                                 unsigned long revision, bool strict)
{
    if (major != 9 || minor != 0)
        return false;
    return !strict || (build == 0 && revision <= 1);
}

NUVEL_API void VeloqLibErrorMessage(const char* caption, VeloqErrorCode code)
{
    ShowMessage(caption, code, Variant::Release);
}

NUVEL_API void VeloqLibErrorMessageDebug(const char* caption, VeloqErrorCode code)
{
    ShowMessage(caption, code, Variant::Debug);
}

NUVEL_API void VeloqLibErrorMessageReturned(VeloqErrorCode code, char* buffer, short size)
{
    ReturnMessage(code, buffer, size, Variant::Release);
}

NUVEL_API void VeloqLibErrorMessageReturnedDebug(VeloqErrorCode code, char* buffer, short size)
{
    ReturnMessage(code, buffer, size, Variant::Debug);
}

NUVEL_API VeloqErrorCode SetNuvelLanguage(const char* libraryName)
{
    if (libraryName == nullptr || libraryName[0] == '\0') {
        g_activeModule.store(g_ownModule.load());
        return VE_SUCCESS;
    }
    // A language library holds resources only: loaded as data, a relative name is looked up in
    // the program folder alone and a code module of the same name is passed over.
    HMODULE library = LoadLibraryExA(libraryName, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (library == nullptr) {
        g_activeModule.store(g_ownModule.load());
        return VE_LIBRARY_NOT_LOADED;
    }
    g_activeModule.store(library);
    return VE_SUCCESS;
}
}
