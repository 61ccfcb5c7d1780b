// Nuvel's exports: the active message module, the silent codes and the message box.

#include "nuvel.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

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

// The program folder is the only place a relative language name is taken from: never the
// current folder.
std::string InProgramFolder(const char* name)
{
    if (name[0] == '/')
        return name;
    char program[4096];
    DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    if (length == 0 || length >= sizeof program - 1)
        return {};
    std::string path(program, length);
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return path.substr(0, slash + 1) + name;
}

bool EndsWithNoCase(const std::string& text, std::string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    for (size_t k = 0; k < suffix.size(); ++k) {
        char c = text[text.size() - suffix.size() + k];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[k])
            return false;
    }
    return true;
}

// True when the file begins with the resource container's signature.
bool IsResourceContainer(const std::string& path)
{
    static constexpr char kContainerMagic[8] = {'K', 'R', 'E', 'S', '\r', '\n', '\x1a', '\n'};
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    std::ifstream in(path, std::ios::binary);
    char magic[sizeof kContainerMagic] = {};
    in.read(magic, sizeof magic);
    return in.gcount() == sizeof magic && std::memcmp(magic, kContainerMagic, sizeof magic) == 0;
}

// A language library holds resources only, so only a resource container is ever loaded: a code
// module of the same name is passed over, and no code of a language library runs. The name a
// profile gives may end in ".dll" or carry no extension; its container is then "<stem>.kres".
std::string LanguageContainerPath(const char* name)
{
    std::string path = InProgramFolder(name);
    if (path.empty())
        return {};
    std::vector<std::string> candidates{path};
    size_t slash = path.rfind('/');
    std::string file = path.substr(slash + 1);
    if (EndsWithNoCase(file, ".dll"))
        candidates.push_back(path.substr(0, path.size() - 4) + ".kres");
    else if (file.find('.') == std::string::npos)
        candidates.push_back(path + ".kres");
    for (const std::string& candidate : candidates)
        if (IsResourceContainer(candidate))
            return candidate;
    return {};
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
    std::string path = LanguageContainerPath(libraryName);
    HMODULE library = path.empty() ? nullptr : LoadLibraryA(path.c_str());
    if (library == nullptr) {
        g_activeModule.store(g_ownModule.load());
        return VE_LIBRARY_NOT_LOADED;
    }
    g_activeModule.store(library);
    return VE_SUCCESS;
}
}
