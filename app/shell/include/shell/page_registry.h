#pragma once
// The settings pages of the editor: the rooms register a page by id, the page registry hands a
// new page out for an id and takes the id back, and names each page's tab.

#include <afxdlgs.h>

#include <map>
#include <vector>

// The settings pages the settings sheet tells apart by their class, three kinds over one base
// with a changed flag and an apply operation: the first kind carries its page id; the second
// has the fixed title id 9; the third the fixed title id 8 and its own id.
class CRegistryPageKinds : public CPropertyPage
{
    DECLARE_DYNAMIC(CRegistryPageKinds)
  public:
    inline static constexpr UINT kSecondKindTitleId = 9;
    inline static constexpr UINT kThirdKindTitleId = 8;

    using CPropertyPage::CPropertyPage;
    // Writes the page's settings; true when it did.
    virtual BOOL ApplyPage() { return FALSE; }
    BOOL m_bChanged = FALSE;
};

class CRegistryIdPage : public CRegistryPageKinds
{
    DECLARE_DYNAMIC(CRegistryIdPage)
  public:
    using CRegistryPageKinds::CRegistryPageKinds;
    UINT m_nPageId = 0;
};

class CRegistryGeneralPage : public CRegistryPageKinds
{
    DECLARE_DYNAMIC(CRegistryGeneralPage)
  public:
    using CRegistryPageKinds::CRegistryPageKinds;
};

class CRegistryGroupPage : public CRegistryPageKinds
{
    DECLARE_DYNAMIC(CRegistryGroupPage)
  public:
    using CRegistryPageKinds::CRegistryPageKinds;
    UINT m_nOwnId = 0;
};

// Makes a new page for an id (null when it cannot).
using SettingsPageFactory = CPropertyPage* (*)(UINT pageId);

// The record the application constructs the registry with: the title ids of the second and
// third kind.
struct PageRegistryRecord
{
    WORD thirdKindTitleId = CRegistryPageKinds::kThirdKindTitleId;
    WORD secondKindTitleId = CRegistryPageKinds::kSecondKindTitleId;
};

// Registers a page for every registry made afterwards (the rooms do it at start-up, before the
// application makes its registry); a second registration of an id replaces the first.
void RegisterSettingsPage(UINT pageId, SettingsPageFactory factory, const char* title);
// Registers the title of a title id without a page (the kinds' shared titles 8 and 9).
void RegisterSettingsTitle(UINT titleId, const char* title);

class CPageRegistry
{
  public:
    // record: the kinds' title ids; pagesPerId: how many pages of one id may be out at once.
    CPageRegistry(const PageRegistryRecord& record, int pagesPerId);
    virtual ~CPageRegistry();
    CPageRegistry(const CPageRegistry&) = delete;
    CPageRegistry& operator=(const CPageRegistry&) = delete;

    // A new page for the id; null for an unknown id or when too many of it are out.
    virtual CPropertyPage* PageForId(UINT pageId);
    // Takes back an id handed out; false (and nothing changes) when none of it is out.
    virtual BOOL GiveBackPageId(UINT pageId);
    // The title of a title id, newly allocated (the caller frees it with delete[]): the
    // registered title, else the string of that id, else "Page" and the number.
    virtual char* TitleTextForId(UINT titleId);

    // The ids with a page, in ascending order.
    std::vector<UINT> RegisteredPageIds() const;
    int OutstandingCount(UINT pageId) const;
    // Forgets the pages and titles (at exit).
    void Clear();

  private:
    struct Entry
    {
        SettingsPageFactory factory = nullptr;
        CString title;
    };
    std::map<UINT, Entry> m_pages;
    std::map<UINT, CString> m_titles;
    std::map<UINT, int> m_outstanding;
    PageRegistryRecord m_record;
    int m_nPagesPerId = 2;
};

// The process's page registry (the application's), null when none.
CPageRegistry* GetPageRegistry();
// Installs the registry (null removes it); answers the previous one.
CPageRegistry* SetPageRegistry(CPageRegistry* registry);
