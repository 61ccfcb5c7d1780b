// ShellExecuteExA: a regular executable file runs with its parameters as the kernel room splits
// them; any other file (a document, a folder) opens with xdg-open FILE. Never a shell.
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/path.h"
#include "kinemo_desktop.h"
#include "shell/shell_private.h"
#include "shellapi.h"

namespace kinemo::shell {
namespace {

// Opens a file by starting a process, and reports in the manner of the Windows call. ShellExecuteA
// packs its arguments into the structure and hands them to ShellExecuteExA, which checks them,
// resolves the working folder and then the file, and picks either the file itself or xdg-open as
// the program. Failures after the structure check go through one helper that sets hInstApp and the
// last error together. Callers of the short form see just hInstApp, where success is a value above
// 32.
constexpr size_t kArgumentLimit = 32 * 1024;

BOOL Fail(SHELLEXECUTEINFOA* info, int code, DWORD error)
{
    info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(code));
    SetLastError(error);
    return FALSE;
}

// The regular-file test matters because folders usually carry the execute permission as well, and
// they belong to xdg-open.
bool IsExecutableFile(const std::string& path)
{
    struct stat s;
    return stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode) && access(path.c_str(), X_OK) == 0;
}

} // namespace
} // namespace kinemo::shell

using namespace kinemo::shell;

extern "C" {

BOOL WINAPI ShellExecuteExA(LPSHELLEXECUTEINFOA info)
{
    if (!info || info->cbSize == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Cleared before anything can fail, so a caller does not find an old handle there after an
    // error.
    info->hProcess = nullptr;
    // A missing or empty verb means open, and "edit" takes the same path as "open".
    if (info->lpVerb && *info->lpVerb && strcasecmp(info->lpVerb, "open") != 0 &&
        strcasecmp(info->lpVerb, "edit") != 0)
        return Fail(info, SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);
    // The bounded strnlen stops at 32768 bytes; a name that long without its terminator is refused
    // as not found.
    if (!info->lpFile || !*info->lpFile || strnlen(info->lpFile, kArgumentLimit) >= kArgumentLimit)
        return Fail(info, SE_ERR_FNF, ERROR_FILE_NOT_FOUND);
    const char* parameters = info->lpParameters ? info->lpParameters : "";
    if (strnlen(parameters, kArgumentLimit) >= kArgumentLimit)
        return Fail(info, SE_ERR_OOM, ERROR_INVALID_PARAMETER);
    std::string directory = info->lpDirectory && *info->lpDirectory
                                ? kinemo::kernel::native_path(info->lpDirectory)
                                : "";
    if (!directory.empty()) {
        struct stat s;
        if (stat(directory.c_str(), &s) != 0 || !S_ISDIR(s.st_mode))
            return Fail(info, SE_ERR_PNF, ERROR_PATH_NOT_FOUND);
    }

    std::string file = kinemo::kernel::native_path(info->lpFile);
    std::string path = file;
    // A relative name is taken from the given folder, or from the current one when none was given.
    if (file[0] != '/') {
        std::string base = directory;
        if (base.empty()) {
            char cwd[4096];
            base = getcwd(cwd, sizeof cwd) ? cwd : ".";
        }
        path = base + "/" + file;
        struct stat s;
        // PATH is searched only for a bare name that is absent from the base folder, so a local
        // file wins over an installed program. A name with a slash, like "bin/tool", is not
        // searched for.
        if (stat(path.c_str(), &s) != 0 && file.find('/') == std::string::npos) {
            std::string found = FindProgramInPath(file);
            if (!found.empty())
                path = found;
        }
    }
    struct stat s;
    if (stat(path.c_str(), &s) != 0) {
        struct stat parent;
        // Tells a missing file from a missing folder. For "/missing.txt" the slash is at 0 and the
        // folder comes out empty, hence the "/" in its place.
        std::string folder = path.substr(0, path.rfind('/'));
        bool folderThere = stat(folder.empty() ? "/" : folder.c_str(), &parent) == 0;
        return Fail(info, folderThere ? SE_ERR_FNF : SE_ERR_PNF,
                    folderThere ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    }

    std::string program, commandLine;
    if (IsExecutableFile(path)) {
        program = path;
        commandLine = CommandLineOf({path});
        // The parameters are added as they came, because quoting them would turn several arguments
        // into one.
        if (*parameters)
            commandLine += std::string(" ") + parameters;
    } else {
        // The parameters are not passed on in this branch.
        program = FindProgramInPath("xdg-open");
        if (program.empty())
            return Fail(info, SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);
        commandLine = CommandLineOf({program, path});
    }
    PROCESS_INFORMATION process{};
    if (!StartProgram(program, commandLine, directory.empty() ? nullptr : directory.c_str(),
                      &process)) {
        // Read before Fail, which sets the last error anew.
        DWORD error = GetLastError();
        return Fail(info, error == ERROR_ACCESS_DENIED ? SE_ERR_ACCESSDENIED : SE_ERR_FNF, error);
    }
    CloseHandle(process.hThread);
    // With this flag the process handle passes to the caller, who must close it; otherwise it is
    // closed here.
    if (info->fMask & SEE_MASK_NOCLOSEPROCESS)
        info->hProcess = process.hProcess;
    else
        CloseHandle(process.hProcess);
    // 33 is the smallest value that callers testing for more than 32 take as success.
    info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(33));
    SetLastError(NO_ERROR);
    return TRUE;
}

HINSTANCE WINAPI ShellExecuteA(HWND window, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                               LPCSTR directory, INT show)
{
    SHELLEXECUTEINFOA info{};
    // ShellExecuteExA refuses a size of 0 before it sets hInstApp.
    info.cbSize = sizeof info;
    info.hwnd = window;
    info.lpVerb = verb;
    info.lpFile = file;
    info.lpParameters = parameters;
    info.lpDirectory = directory;
    info.nShow = show;
    // The BOOL can be ignored because hInstApp carries the outcome either way.
    ShellExecuteExA(&info);
    return info.hInstApp;
}

} // extern "C"
