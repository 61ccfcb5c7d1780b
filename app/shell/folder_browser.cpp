// The folder chooser over the shell room's browser.
#include "shell/folder_browser.h"

#include "resources/shell_services_ids.h"

#include <shlobj.h>

namespace {

// One folder is shared by all CFolderBrowser objects: the constructor overwrites it and Run
// replaces it with the choice, so GetPath has to be called before another browser is constructed.
CString& StartFolder()
{
    static CString folder;
    return folder;
}

} // namespace

const CString& FolderBrowserStartFolder()
{
    return StartFolder();
}

CFolderBrowser::CFolderBrowser(const char* startFolder, CWnd* parent)
{
    StartFolder() = startFolder ? startFolder : "";
    m_pParent = parent ? parent : AfxGetMainWnd();
}

// Returns 1 for a chosen folder and 2 for a cancel or a failure, in which case the start folder is
// kept.
int CFolderBrowser::Run()
{
    if (m_strTitle.IsEmpty())
        m_strTitle.LoadString(IDS_FOLDER_BROWSER_TITLE);
    LPMALLOC allocator = nullptr;
    if (SHGetMalloc(&allocator) != S_OK || !allocator)
        return 2;
    char name[MAX_PATH] = {};
    BROWSEINFOA info{};
    info.hwndOwner = m_pParent ? m_pParent->GetSafeHwnd() : nullptr;
    info.pszDisplayName = name;
    info.lpszTitle = m_strTitle;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS;
    info.lpfn = &CFolderBrowser::BrowseCallback;
    // The callback gets a pointer into the shared string, which must therefore stay unchanged
    // until SHBrowseForFolderA returns.
    info.lParam = (LPARAM)(LPCSTR)StartFolder();
    LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
    if (!chosen) {
        allocator->Release();
        return 2;
    }
    char path[MAX_PATH] = {};
    BOOL converted = SHGetPathFromIDListA(chosen, path);
    allocator->Free(chosen);
    allocator->Release();
    if (!converted)
        return 2;
    StartFolder() = path;
    return 1;
}

void CFolderBrowser::GetPath(CString& path) const
{
    path = StartFolder();
}

int CALLBACK CFolderBrowser::BrowseCallback(HWND window, UINT message, LPARAM, LPARAM data)
{
    // The selection can be set only once the browser window is ready; TRUE says that data is a
    // path string, not an item list.
    if (message == BFFM_INITIALIZED && data)
        ::SendMessageA(window, BFFM_SETSELECTION, TRUE, data);
    return 0;
}
