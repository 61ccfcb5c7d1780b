#include <shell/shell_links.h>

#include <shell/association_dialog.h>
#include <shell/filter_list_dialog.h>
#include <shell/folder_browser.h>
#include <shell/kinemo_app.h>
#include <shell/page_registry.h>
#include <shell/settings_sheet.h>

#include <formats/catalogue_services.h>
#include <formats/filter_table.h>

#include <vector>

CPageRegistry* CreateAppPageRegistry()
{
    // The kinds' title ids 8 and 9; two pages of one id may be out at once.
    auto* registry = new CPageRegistry(PageRegistryRecord{}, 2);
    SetPageRegistry(registry);
    return registry;
}

void DestroyAppPageRegistry(CPageRegistry* registry)
{
    if (!registry)
        return;
    if (GetPageRegistry() == registry)
        SetPageRegistry(nullptr);
    registry->Clear();
    delete registry;
}

void OpenSettingsSheet(CWnd* parent)
{
    CPageRegistry* registry = GetPageRegistry();
    if (!registry)
        return;
    std::vector<UINT> ids = registry->RegisteredPageIds();
    if (ids.empty()) {
        ::MessageBoxA(parent ? parent->m_hWnd : nullptr, "No settings pages are installed.",
                      AfxGetAppName(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    CPageRegistrySheet sheet(ids.data(), static_cast<int>(ids.size()), registry);
    sheet.m_pParentWnd = parent;
    sheet.DoModal();
}

void RunFileAssociation(CWnd* parent)
{
    CKinemoApp* app = GetKinemoApp();
    if (!app)
        return;
    CFileAssocDlg dialog(&app->Catalogue().OpenTable(), &app->Catalogue().SaveTable(), parent);
    dialog.DoModal();
}

bool RunFolderBrowser(CString& folder, UINT titleId, CWnd* parent)
{
    CFolderBrowser browser(folder, parent);
    browser.m_strTitle.LoadString(titleId);
    if (browser.Run() != 1)
        return false;
    browser.GetPath(folder);
    return true;
}

void OpenFilterList(CWnd* parent, CFilterTable* table, int formatId, int kind)
{
    (void)kind;
    int selection = 0;
    if (table && LockFilterTable(table)) {
        if (table->IndexOfType(formatId, &selection) != VE_SUCCESS)
            selection = 0;
        UnlockFilterTable(table);
    }
    // The table has no operation that takes the list back: the list is shown, not edited, so
    // that no change is offered that would be lost on OK.
    CFilterListDialog dialog(parent, table, nullptr, true, selection);
    dialog.DoModal();
}
