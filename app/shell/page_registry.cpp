// The page registry of the settings pages.
#include "shell/page_registry.h"

#include <cstring>

// The run-time class data lets IsKindOf tell the page kinds apart in GivesIdBack and PageForId.
IMPLEMENT_DYNAMIC(CRegistryPageKinds, CPropertyPage)
IMPLEMENT_DYNAMIC(CRegistryIdPage, CRegistryPageKinds)
IMPLEMENT_DYNAMIC(CRegistryGeneralPage, CRegistryPageKinds)
IMPLEMENT_DYNAMIC(CRegistryGroupPage, CRegistryPageKinds)

namespace {

struct Registration
{
    SettingsPageFactory factory;
    CString title;
};

// A function-local static is built on first use, so static initialisers in other files can
// register pages whatever their order.
std::map<UINT, Registration>& Registrations()
{
    static std::map<UINT, Registration> registrations;
    return registrations;
}

std::map<UINT, CString>& Titles()
{
    static std::map<UINT, CString> titles;
    return titles;
}

// Returns the pointer by reference, so callers can both read and replace the current registry.
CPageRegistry*& RegistrySlot()
{
    static CPageRegistry* registry = nullptr;
    return registry;
}

// The copy includes the terminating null; whoever receives it must release it with delete[].
char* NewText(const CString& text)
{
    char* copy = new char[text.GetLength() + 1];
    std::memcpy(copy, (LPCSTR)text, text.GetLength() + 1);
    return copy;
}

// Pages of the kinds that give their id back are counted while they are out.
bool GivesIdBack(CPropertyPage* page)
{
    return page->IsKindOf(RUNTIME_CLASS(CRegistryIdPage)) ||
           page->IsKindOf(RUNTIME_CLASS(CRegistryGroupPage));
}

} // namespace

// A second call with the same id replaces the first. Registries copy the table when they are
// constructed, so one that already exists does not see later registrations.
void RegisterSettingsPage(UINT pageId, SettingsPageFactory factory, const char* title)
{
    Registrations()[pageId] = Registration{factory, title ? title : ""};
}

void RegisterSettingsTitle(UINT titleId, const char* title)
{
    Titles()[titleId] = title ? title : "";
}

CPageRegistry::CPageRegistry(const PageRegistryRecord& record, int pagesPerId)
    : m_record(record), m_nPagesPerId(pagesPerId > 0 ? pagesPerId : 1)
{
    for (const auto& [id, registration] : Registrations())
        m_pages[id] = Entry{registration.factory, registration.title};
    m_titles = Titles();
}

// Clears the slot only if it still points here, so destroying an old registry leaves its successor
// installed.
CPageRegistry::~CPageRegistry()
{
    if (RegistrySlot() == this)
        RegistrySlot() = nullptr;
}

// Returns null for an unknown id, a missing factory, a factory that makes nothing, or an id whose
// limit is reached. With a limit of 1, a second request fails until GiveBackPageId is called.
CPropertyPage* CPageRegistry::PageForId(UINT pageId)
{
    auto found = m_pages.find(pageId);
    if (found == m_pages.end() || !found->second.factory)
        return nullptr;
    if (m_outstanding[pageId] >= m_nPagesPerId)
        return nullptr;
    CPropertyPage* page = found->second.factory(pageId);
    if (!page)
        return nullptr;
    // The kinds that carry an id carry the one they were made for.
    if (page->IsKindOf(RUNTIME_CLASS(CRegistryIdPage)))
        static_cast<CRegistryIdPage*>(page)->m_nPageId = pageId;
    if (page->IsKindOf(RUNTIME_CLASS(CRegistryGroupPage)))
        static_cast<CRegistryGroupPage*>(page)->m_nOwnId = pageId;
    // Only pages that return their id are counted; counting others would use up the id for good.
    if (GivesIdBack(page))
        ++m_outstanding[pageId];
    return page;
}

// FALSE means no page was out under this id, so the count cannot go below zero.
BOOL CPageRegistry::GiveBackPageId(UINT pageId)
{
    auto found = m_outstanding.find(pageId);
    if (found == m_outstanding.end() || found->second <= 0)
        return FALSE;
    --found->second;
    return TRUE;
}

// Tries the page's title, then the registered titles, then the string resource, and last a made-up
// text such as "Page 7". Empty titles count as missing. The result comes from NewText, so the
// caller owns it.
char* CPageRegistry::TitleTextForId(UINT titleId)
{
    auto page = m_pages.find(titleId);
    if (page != m_pages.end() && !page->second.title.IsEmpty())
        return NewText(page->second.title);
    auto title = m_titles.find(titleId);
    if (title != m_titles.end() && !title->second.IsEmpty())
        return NewText(title->second);
    CString text;
    if (!text.LoadString(titleId))
        text.Format("Page %u", titleId);
    return NewText(text);
}

std::vector<UINT> CPageRegistry::RegisteredPageIds() const
{
    std::vector<UINT> ids;
    for (const auto& [id, entry] : m_pages)
        if (entry.factory)
            ids.push_back(id);
    return ids;
}

int CPageRegistry::OutstandingCount(UINT pageId) const
{
    auto found = m_outstanding.find(pageId);
    return found == m_outstanding.end() ? 0 : found->second;
}

// Empties this registry's copies only. Pages still out are forgotten too, so giving back their ids
// afterwards returns FALSE.
void CPageRegistry::Clear()
{
    m_pages.clear();
    m_titles.clear();
    m_outstanding.clear();
}

CPageRegistry* GetPageRegistry()
{
    return RegistrySlot();
}

// Returns the previous registry so that the caller can restore it; neither one is deleted here.
CPageRegistry* SetPageRegistry(CPageRegistry* registry)
{
    CPageRegistry* previous = RegistrySlot();
    RegistrySlot() = registry;
    return previous;
}
