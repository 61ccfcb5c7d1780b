#include <shell/shell_links.h>

#include <shell/kinemo_app.h>
#include <shell/shell_ids.h>

#include <shlobj.h>

#include <cstring>

// Until the settings sheet's page registry is part of the shell, the sheet has no pages to
// show and start-up makes none.
CPageRegistry* CreateAppPageRegistry()
{
    return nullptr;
}

void DestroyAppPageRegistry(CPageRegistry*) {}

void OpenSettingsSheet(CWnd* parent)
{
    CString text = "No settings pages are installed.";
    ::MessageBoxA(parent ? parent->m_hWnd : nullptr, text, AfxGetAppName(),
                  MB_OK | MB_ICONINFORMATION);
}

void RunFileAssociation(CWnd*) {}

namespace {

int CALLBACK StartAtFolder(HWND window, UINT message, LPARAM, LPARAM data)
{
    if (message == BFFM_INITIALIZED && data)
        ::SendMessageA(window, BFFM_SETSELECTIONA, TRUE, data);
    return 0;
}

} // namespace

bool RunFolderBrowser(CString& folder, UINT titleId, CWnd* parent)
{
    CString title;
    title.LoadString(titleId);
    char chosen[MAX_PATH] = {};
    BROWSEINFOA info{};
    CWnd* owner = parent ? parent : AfxGetMainWnd();
    info.hwndOwner = owner ? owner->m_hWnd : nullptr;
    info.pszDisplayName = chosen;
    info.lpszTitle = title;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS;
    info.lpfn = StartAtFolder;
    info.lParam = reinterpret_cast<LPARAM>(static_cast<LPCSTR>(folder));
    LPITEMIDLIST item = ::SHBrowseForFolderA(&info);
    if (!item)
        return false;
    bool ok = ::SHGetPathFromIDListA(item, chosen) != FALSE;
    ::CoTaskMemFree(item);
    if (!ok)
        return false;
    folder = chosen;
    return true;
}
