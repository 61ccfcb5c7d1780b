#pragma once
// The settings sheet: the pages of one id or a list of ids from the page registry, their tabs
// named by the registry, the changed ones applied, and every page given back when the sheet
// goes.

#include <afxcoll.h>
#include <afxdlgs.h>

class CPageRegistry;

class CPageRegistrySheet : public CPropertySheet
{
    DECLARE_DYNAMIC(CPageRegistrySheet)
  public:
    // The registry is the process's when null.
    explicit CPageRegistrySheet(UINT pageId, CPageRegistry* registry = nullptr);
    // Stops at the first id without a page.
    CPageRegistrySheet(const UINT* pageIds, int count, CPageRegistry* registry = nullptr);
    ~CPageRegistrySheet() override;

    BOOL OnInitDialog() override;
    // Applies every page of the three kinds whose changed flag is set; true when one applied.
    BOOL ApplyChanges();
    // Presses OK and ends the sheet.
    void OnOK();

    CPtrList* GetPageList() const { return m_pPages; }

  private:
    bool AddRegistryPage(UINT pageId);

    CPageRegistry* m_pRegistry = nullptr;
    CPtrList* m_pPages = nullptr;
};
