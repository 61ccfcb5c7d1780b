// The settings sheet over the page registry: unknown ids, ids given back once, the tab titles
// and ApplyChanges; the page registry's own answers.
#include "shell/page_registry.h"
#include "shell/settings_sheet.h"
#include "tests/shell_services_test_support.h"

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The dialog template shared by the test pages, plain ones included; the pages differ in class and
// name, not in layout.
constexpr UINT kTestPage = 31000;

// These two live outside the pages, because the tests read them after a sheet has deleted its
// pages.
std::vector<std::string> g_applied;
int g_destroyed = 0;

// Wraps one of the registry's page kinds, so that the same recording works for the three of them.
// A kind must take a template id in its constructor and have a virtual ApplyPage.
template <class Kind> class CTestPage : public Kind
{
  public:
    CTestPage() : Kind(kTestPage) {}
    ~CTestPage() override { ++g_destroyed; }
    // The name is recorded before the answer is given, so a page that refuses to apply appears in
    // g_applied as well.
    BOOL ApplyPage() override
    {
        g_applied.push_back(m_strName);
        return m_bAnswer;
    }
    std::string m_strName;
    BOOL m_bAnswer = TRUE;
};

// Records the ids given back, on top of the real registry.
class CRecordingRegistry : public CPageRegistry
{
  public:
    // The 2 is the number of pages of one id that may be out at the same time.
    CRecordingRegistry() : CPageRegistry(PageRegistryRecord{}, 2) {}
    BOOL GiveBackPageId(UINT pageId) override
    {
        // The id is noted before the base class decides, so a refused give-back would also show up
        // in the list, and a double one cannot go unseen.
        givenBack.push_back(pageId);
        return CPageRegistry::GiveBackPageId(pageId);
    }
    std::vector<UINT> givenBack;
};

// Pages 1 and 3 of the first kind, 2 of the second, 4 of the third, 5 a plain page.
CPropertyPage* MakePage(UINT id)
{
    // One factory is registered for the five ids and picks the class by id. The page is made with
    // new and passes to the caller. The name carries the id, so pages 1 and 3, which share a
    // class, can be told apart.
    switch (id) {
    case 1:
    case 3: {
        auto* page = new CTestPage<CRegistryIdPage>;
        page->m_strName = "id page " + std::to_string(id);
        return page;
    }
    case 2: {
        auto* page = new CTestPage<CRegistryGeneralPage>;
        page->m_strName = "general";
        return page;
    }
    case 4: {
        auto* page = new CTestPage<CRegistryGroupPage>;
        page->m_strName = "group";
        return page;
    }
    default:
        // A plain page is not a CTestPage, so it counts neither in g_destroyed nor in g_applied.
        return new CPropertyPage(kTestPage);
    }
}

class SettingsSheetTest : public ShellServicesTest
{
  protected:
    void SetUp() override
    {
        ShellServicesTest::SetUp();
        for (UINT id = 1; id <= 5; ++id)
            RegisterSettingsPage(id, MakePage, ("Page title " + std::to_string(id)).c_str());
        // The second and third kinds take their tab text from these title ids, not from the title
        // registered with the page.
        RegisterSettingsTitle(CRegistryPageKinds::kSecondKindTitleId, "General");
        RegisterSettingsTitle(CRegistryPageKinds::kThirdKindTitleId, "Formats");
        m_registry = std::make_unique<CRecordingRegistry>();
        // The globals outlast a test, so they are reset before the next one starts.
        g_applied.clear();
        g_destroyed = 0;
    }
    std::unique_ptr<CRecordingRegistry> m_registry;
};

TEST_F(SettingsSheetTest, UnknownIdsGiveNoPagesAndEndTheList)
{
    {
        CPageRegistrySheet sheet(77, m_registry.get());
        EXPECT_EQ(0, sheet.GetPageCount());
    }
    // The unknown 77 stands before 3 on purpose: pages 1 and 2 are made, then the list ends.
    const UINT ids[] = {1, 2, 77, 3};
    {
        CPageRegistrySheet sheet(ids, 4, m_registry.get());
        EXPECT_EQ(2, sheet.GetPageCount()) << "page 3 comes after the unknown id";
        EXPECT_EQ(0, m_registry->OutstandingCount(3)) << "and is never asked for";
        EXPECT_EQ(1, m_registry->OutstandingCount(1));
    }
    // The sheet has gone out of scope by now, and its end brought the count for id 1 back from 1
    // to 0.
    EXPECT_EQ(0, m_registry->OutstandingCount(1));
}

TEST_F(SettingsSheetTest, IdsAreGivenBackOnceEvenWhenTheSheetWasNeverShown)
{
    const UINT ids[] = {1, 2, 3, 4, 5};
    {
        // DoModal is never called, so the pages get no windows. Giving back the ids and deleting
        // the pages must both happen when the sheet is destroyed.
        CPageRegistrySheet sheet(ids, 5, m_registry.get());
        EXPECT_EQ(5, sheet.GetPageCount());
    }
    // Kinds one and three give their ids back; the second kind and plain pages have none.
    EXPECT_EQ((std::vector<UINT>{1, 3, 4}), m_registry->givenBack);
    // Five pages were made, but the plain page 5 has no counting destructor.
    EXPECT_EQ(4, g_destroyed) << "every test page is deleted";
    for (UINT id : {1u, 3u, 4u})
        EXPECT_EQ(0, m_registry->OutstandingCount(id));
    // A second give-back of an id that is not out is refused.
    EXPECT_FALSE(m_registry->GiveBackPageId(1));
}

TEST_F(SettingsSheetTest, TheRegistryLimitsThePagesOfOneIdThatAreOut)
{
    // These pages are taken without a sheet, so the test itself has to give back the id and delete
    // them.
    CPropertyPage* first = m_registry->PageForId(1);
    CPropertyPage* second = m_registry->PageForId(1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(nullptr, m_registry->PageForId(1)) << "two of one id at once";
    EXPECT_EQ(1u, static_cast<CRegistryIdPage*>(first)->m_nPageId);
    // This lowers the count for id 1 from two to one, so the next request succeeds although the
    // second page is still out.
    EXPECT_TRUE(m_registry->GiveBackPageId(1));
    delete first;
    CPropertyPage* third = m_registry->PageForId(1);
    EXPECT_NE(nullptr, third);
    delete second;
    delete third;
    // Other tests of the process may have registered pages of their own.
    std::vector<UINT> ours;
    for (UINT id : m_registry->RegisteredPageIds())
        if (id >= 1 && id <= 5)
            ours.push_back(id);
    EXPECT_EQ((std::vector<UINT>{1, 2, 3, 4, 5}), ours);

    // The text comes back as a new array owned by the caller, hence the unique_ptr to char[]. Id 9
    // gives the title registered for the second kind.
    std::unique_ptr<char[]> general(m_registry->TitleTextForId(9));
    EXPECT_STREQ("General", general.get());
    std::unique_ptr<char[]> page(m_registry->TitleTextForId(3));
    EXPECT_STREQ("Page title 3", page.get());
    // A title id without a registered title is a string of the resources.
    CPageRegistry plain(PageRegistryRecord{}, 2);
    // 70000 does not fit the 16 bits of a string resource id; cut to 16 bits it would be 4464. The
    // expected answer is the fallback text with the full number.
    std::unique_ptr<char[]> missing(plain.TitleTextForId(70000));
    EXPECT_STREQ("Page 70000", missing.get());
    std::unique_ptr<char[]> caption(plain.TitleTextForId(59394));
    EXPECT_STREQ("Options", caption.get());
    std::unique_ptr<char[]> unknown(m_registry->TitleTextForId(4242));
    EXPECT_STREQ("Page 4242", unknown.get());
}

TEST_F(SettingsSheetTest, ApplyChangesAppliesOnlyChangedPagesOfTheKinds)
{
    const UINT ids[] = {1, 2, 3, 4, 5};
    CPageRegistrySheet sheet(ids, 5, m_registry.get());
    EXPECT_FALSE(sheet.ApplyChanges()) << "nothing changed";
    EXPECT_TRUE(g_applied.empty());
    // The index is the place in the sheet, counted from 0, so page(2) has id 3. The cast holds for
    // indexes 0 to 3 only, as the page at 4 is a plain one.
    auto page = [&](int i) { return static_cast<CRegistryPageKinds*>(sheet.GetPage(i)); };
    page(2)->m_bChanged = TRUE;
    static_cast<CTestPage<CRegistryIdPage>*>(page(2))->m_bAnswer = FALSE;
    EXPECT_FALSE(sheet.ApplyChanges()) << "the changed page did not apply";
    page(1)->m_bChanged = TRUE;
    page(3)->m_bChanged = TRUE;
    // The refused attempt was recorded too, so the list is cleared to show just the next round.
    g_applied.clear();
    // Page 3 still refuses, yet the result is TRUE because others applied. It stands between
    // "general" and "group" in the list, so a refusal neither stops the later pages nor clears its
    // own changed mark.
    EXPECT_TRUE(sheet.ApplyChanges());
    EXPECT_EQ((std::vector<std::string>{"general", "id page 3", "group"}), g_applied);
}

TEST_F(SettingsSheetTest, TheTabsAreNamedByTheRegistryAndBothFirstPagesAreMade)
{
    // One page of each kind: the first kind shows its own page title, the other two the titles of
    // their kind.
    const UINT ids[] = {1, 2, 4};
    CPageRegistrySheet sheet(ids, 3, m_registry.get());
    std::vector<std::string> tabs;
    bool secondMade = false;
    // The script runs while DoModal is waiting, the time when the tab control and the page windows
    // exist.
    kinemo::testing::ScopedDialogScript script([&](HWND window) {
        CTabCtrl* tab = sheet.GetTabControl();
        ASSERT_NE(nullptr, tab);
        for (int i = 0; i < tab->GetItemCount(); ++i) {
            char text[64] = {};
            TCITEMA item{};
            item.mask = TCIF_TEXT;
            item.pszText = text;
            item.cchTextMax = sizeof text;
            tab->SendMessage(TCM_GETITEMA, (WPARAM)i, (LPARAM)&item);
            tabs.push_back(text);
        }
        // A property sheet normally creates a page's window when the page is first shown. The
        // second page must have its window here although the first is still the active one.
        secondMade = sheet.GetPage(1)->m_hWnd != nullptr;
        EXPECT_EQ(0, sheet.GetActiveIndex());
        char caption[64] = {};
        ::GetWindowTextA(window, caption, sizeof caption);
        EXPECT_STREQ("Options", caption);
        ExpectDrawn(window, "settings_sheet");
        // Ends the modal loop; without it DoModal below would not return.
        sheet.OnOK();
    });
    EXPECT_EQ(IDOK, sheet.DoModal());
    EXPECT_EQ((std::vector<std::string>{"Page title 1", "General", "Formats"}), tabs);
    EXPECT_TRUE(secondMade);
}

} // namespace
