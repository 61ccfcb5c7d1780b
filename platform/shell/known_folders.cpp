// Known folders from the XDG user folders, and the desktop's change notice.
#include <cstring>
#include <sys/stat.h>

#include "comdlg/user_folders.h"
#include "kinemo_desktop.h"
#include "shell/shell_private.h"
#include "shlobj.h"

namespace kinemo::shell {
namespace {

// Maps CSIDL numbers to folders of the user and can create a missing one on request; a separate
// notice refreshes the desktop database after associations change. SHGetSpecialFolderPathA turns
// its create argument into the flag that SHGetFolderPathA understands and reduces the result to a
// BOOL. User folders that are not configured fall back to the home folder, while an unknown number
// gives an empty string, which the caller reports as an invalid argument.
std::string FolderOf(int csidl)
{
    std::string home = comdlg::HomeFolder();
    auto user = [&](const char* key) {
        std::string folder = comdlg::UserFolder(key);
        return folder.empty() ? home : folder;
    };
    switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        return user("DESKTOP");
    case CSIDL_PERSONAL:
        return user("DOCUMENTS");
    case CSIDL_MYPICTURES:
        return user("PICTURES");
    case CSIDL_MYVIDEO:
        return user("VIDEOS");
    case CSIDL_MYMUSIC:
        return user("MUSIC");
    case CSIDL_PROFILE:
        return home;
    case CSIDL_APPDATA:
        return ConfigHome();
    case CSIDL_LOCAL_APPDATA:
        return DataHome();
    default:
        return {};
    }
}

} // namespace
} // namespace kinemo::shell

using namespace kinemo::shell;

extern "C" {

HRESULT WINAPI SHGetFolderPathA(HWND, int folder, HANDLE, DWORD, LPSTR path)
{
    if (!path)
        return E_INVALIDARG;
    // Emptied first, so each failure after this point leaves an empty string.
    path[0] = '\0';
    // The create flag shares the integer with the folder number and must be masked off before the
    // lookup.
    std::string found = FolderOf(folder & ~CSIDL_FLAG_CREATE);
    // The terminator has to fit as well, so 259 characters is the longest path returned.
    if (found.empty() || found.size() >= MAX_PATH)
        return E_INVALIDARG;
    struct stat s;
    if (stat(found.c_str(), &s) != 0 || !S_ISDIR(s.st_mode)) {
        // Without the flag a missing folder is an error.
        if (!(folder & CSIDL_FLAG_CREATE) || !MakeFolders(found))
            return E_FAIL;
    }
    std::memcpy(path, found.c_str(), found.size() + 1);
    return S_OK;
}

BOOL WINAPI SHGetSpecialFolderPathA(HWND owner, LPSTR path, int folder, BOOL create)
{
    return SHGetFolderPathA(owner, folder | (create ? CSIDL_FLAG_CREATE : 0), nullptr, 0, path) ==
           S_OK;
}

void WINAPI SHChangeNotify(LONG event, UINT, LPCVOID, LPCVOID)
{
    // The event is a bit mask; kinds other than a change of associations are ignored.
    if (!(event & SHCNE_ASSOCCHANGED))
        return;
    std::string tool = FindProgramInPath("update-desktop-database");
    std::string folder = ApplicationsFolder();
    struct stat s;
    // Without the tool or the applications folder there is nothing to refresh.
    if (tool.empty() || stat(folder.c_str(), &s) != 0)
        return;
    // Waits up to 30 seconds. The result is dropped, as this call has no way to report it.
    RunProgram({tool, folder}, 30000);
}

} // extern "C"
