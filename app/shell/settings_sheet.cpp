// The settings sheet over the page registry.
#include "shell/settings_sheet.h"

#include "resources/shell_services_ids.h"
#include "shell/page_registry.h"

#include <commctrl.h>

// Shows pages obtained by number from a registry as the tabs of one property sheet. Construction
// fetches the pages and records them in both the sheet and a list of its own; opening the dialog
// then writes the tab titles. ApplyChanges walks that list, and the destructor uses it to return
// page numbers and delete the pages, so the list must match the sheet's pages.
IMPLEMENT_DYNAMIC(CPageRegistrySheet, CPropertySheet)

CPageRegistrySheet::CPageRegistrySheet(UINT pageId, CPageRegistry* registry)
    : CPropertySheet(IDS_SETTINGS_CAPTION, nullptr, 0),
      m_pRegistry(registry ? registry : GetPageRegistry()), m_pPages(new CPtrList(10))
{
    AddRegistryPage(pageId);
}

CPageRegistrySheet::CPageRegistrySheet(const UINT* pageIds, int count, CPageRegistry* registry)
    : CPropertySheet(IDS_SETTINGS_CAPTION, nullptr, 0),
      m_pRegistry(registry ? registry : GetPageRegistry()), m_pPages(new CPtrList(10))
{
    // Stops at the first number without a page: for three numbers whose second is unknown, only
    // the first gets a tab. A null array adds none.
    for (int i = 0; pageIds && i < count; ++i)
        if (!AddRegistryPage(pageIds[i]))
            break;
}

bool CPageRegistrySheet::AddRegistryPage(UINT pageId)
{
    CPropertyPage* page = m_pRegistry ? m_pRegistry->PageForId(pageId) : nullptr;
    if (!page)
        return false;
    m_pPages->AddTail(page);
    AddPage(page);
    return true;
}

CPageRegistrySheet::~CPageRegistrySheet()
{
    while (!m_pPages->IsEmpty()) {
        auto* page = static_cast<CPropertyPage*>(m_pPages->RemoveHead());
        // The number is read from the page, so it has to go back before the delete below.
        if (m_pRegistry && page->IsKindOf(RUNTIME_CLASS(CRegistryIdPage)))
            m_pRegistry->GiveBackPageId(static_cast<CRegistryIdPage*>(page)->m_nPageId);
        else if (m_pRegistry && page->IsKindOf(RUNTIME_CLASS(CRegistryGroupPage)))
            m_pRegistry->GiveBackPageId(static_cast<CRegistryGroupPage*>(page)->m_nOwnId);
        // Detached first, so the sheet never holds a pointer to a deleted page.
        RemovePage(page);
        delete page;
    }
    delete m_pPages;
}

BOOL CPageRegistrySheet::OnInitDialog()
{
    BOOL answer = CPropertySheet::OnInitDialog();
    CTabCtrl* tabs = GetTabControl();
    // Titles wait for the base call above, which creates the tab control. Page and tab share the
    // index i.
    for (int i = 0; tabs && m_pRegistry && i < GetPageCount(); ++i) {
        CPropertyPage* page = GetPage(i);
        UINT titleId = 0;
        if (page->IsKindOf(RUNTIME_CLASS(CRegistryGeneralPage)))
            titleId = CRegistryPageKinds::kSecondKindTitleId;
        else if (page->IsKindOf(RUNTIME_CLASS(CRegistryGroupPage)))
            titleId = CRegistryPageKinds::kThirdKindTitleId;
        else if (page->IsKindOf(RUNTIME_CLASS(CRegistryIdPage)))
            titleId = static_cast<CRegistryIdPage*>(page)->m_nPageId;
        char* title = m_pRegistry->TitleTextForId(titleId);
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = title;
        tabs->SendMessage(TCM_SETITEMA, (WPARAM)i, (LPARAM)&item);
        // The tab control keeps its own copy of the text, so the buffer can go.
        delete[] title;
    }
    // Both first pages are made now, so that their settings exist before the user looks.
    if (GetPageCount() > 1)
        SetActivePage(1);
    if (GetPageCount() > 0)
        SetActivePage(0);
    return answer;
}

// Returns TRUE if at least one changed page reports success, even when another fails; unchanged
// pages are skipped.
BOOL CPageRegistrySheet::ApplyChanges()
{
    BOOL applied = FALSE;
    for (POSITION position = m_pPages->GetHeadPosition(); position;) {
        auto* page = static_cast<CPropertyPage*>(m_pPages->GetNext(position));
        if (!page)
            AfxThrowInvalidArgException();
        bool known = page->IsKindOf(RUNTIME_CLASS(CRegistryIdPage)) ||
                     page->IsKindOf(RUNTIME_CLASS(CRegistryGeneralPage)) ||
                     page->IsKindOf(RUNTIME_CLASS(CRegistryGroupPage));
        if (!known)
            continue;
        // This downcast is valid only because of the kind check above.
        auto* kind = static_cast<CRegistryPageKinds*>(page);
        if (kind->m_bChanged && kind->ApplyPage())
            applied = TRUE;
    }
    return applied;
}

void CPageRegistrySheet::OnOK()
{
    PressButton(PSBTN_OK);
    if (m_hWnd)
        EndDialog(IDOK);
}
