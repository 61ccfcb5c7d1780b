// Property sheets run modally and answered by scripts: a wizard whose pages set the buttons and
// refuse to be left, and a tab sheet whose changed pages enable Apply.
#include <afxdlgs.h>
#include <kinemo_testing_ui.h>

#include "afx/tests/fixtures/afx_sheet_ids.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Points to the running test's event list and is null between tests. The pages reach it through
// Log because the framework calls their hooks without any reference to the fixture.
std::vector<std::string>* g_events = nullptr;

void Log(const std::string& event)
{
    // Events that arrive outside a test are dropped.
    if (g_events)
        g_events->push_back(event);
}

class CNamePage : public CPropertyPage
{
  public:
    CNamePage() : CPropertyPage(IDD_AFX_PAGE_NAME) {}
    CString m_strName;

  protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        // Runs in both directions: it fills the edit box when the page is created and reads it
        // back in UpdateData(TRUE).
        DDX_Text(pDX, IDC_AFX_PAGE_NAME, m_strName);
    }
    BOOL OnSetActive() override
    {
        Log("name:active");
        // The page serves in tab sheets too, where there are no wizard buttons to set. PSWIZB_NEXT
        // alone leaves Back disabled, as nothing comes before this page.
        if (CPropertySheet* sheet = GetSheet(); sheet && sheet->IsWizard())
            sheet->SetWizardButtons(PSWIZB_NEXT);
        return CPropertyPage::OnSetActive();
    }
    LRESULT OnWizardNext() override
    {
        // Nobody goes on without a name.
        UpdateData(TRUE);
        Log("name:next");
        // The edit text was read into m_strName just above, so this tests what the user sees now.
        // -1 keeps the page and 0 goes on to the next one.
        return m_strName.IsEmpty() ? -1 : 0;
    }
    BOOL OnApply() override
    {
        Log("name:apply");
        // The base class does the actual applying; the override only adds the log line.
        return CPropertyPage::OnApply();
    }
    void OnReset() override { Log("name:reset"); }
    // EN_CHANGE also comes when a script sets the text, so SetDlgItemText is enough to enable
    // Apply.
    afx_msg void OnNameChange() { SetModified(); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CNamePage, CPropertyPage)
ON_EN_CHANGE(IDC_AFX_PAGE_NAME, OnNameChange)
END_MESSAGE_MAP()

class CCountPage : public CPropertyPage
{
  public:
    CCountPage() : CPropertyPage(IDD_AFX_PAGE_COUNT) {}
    int m_nCount = 2;
    // Asked at each Cancel, so a script can change it while the sheet is open.
    BOOL m_bMayCancel = TRUE;

  protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, IDC_AFX_PAGE_COUNT, m_nCount);
        // Must directly follow the DDX line of the same control: when the check fails, the focus
        // goes to the control exchanged last.
        DDV_MinMaxInt(pDX, m_nCount, 1, 10);
    }
    BOOL OnSetActive() override
    {
        Log("count:active");
        if (CPropertySheet* sheet = GetSheet(); sheet && sheet->IsWizard())
            sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
        return CPropertyPage::OnSetActive();
    }
    BOOL OnKillActive() override
    {
        // The base class runs the data exchange. A count outside 1 to 10 shows a message box and
        // gives FALSE, which keeps the page, so the log tells an attempt from a success.
        BOOL left = CPropertyPage::OnKillActive();
        Log(left ? "count:left" : "count:stays");
        return left;
    }
    BOOL OnApply() override
    {
        Log("count:apply");
        return CPropertyPage::OnApply();
    }
    BOOL OnQueryCancel() override { return m_bMayCancel; }
    void OnReset() override { Log("count:reset"); }
};

class CDonePage : public CPropertyPage
{
  public:
    CDonePage() : CPropertyPage(IDD_AFX_PAGE_DONE) {}
    BOOL m_bFinished = FALSE;

  protected:
    void ShowFinish()
    {
        // Read from the check box each time, not remembered, so a user who goes back and returns
        // finds Finish as it was left.
        BOOL agreed = IsDlgButtonChecked(IDC_AFX_PAGE_AGREE) == BST_CHECKED;
        // PSWIZB_NEXT is left out, so Finish takes the place of Next on this last page.
        GetSheet()->SetWizardButtons(PSWIZB_BACK |
                                     (agreed ? PSWIZB_FINISH : PSWIZB_DISABLEDFINISH));
    }
    BOOL OnSetActive() override
    {
        Log("done:active");
        // Needed here as well as on a click, since the previous page has set the buttons for
        // itself.
        ShowFinish();
        return CPropertyPage::OnSetActive();
    }
    BOOL OnWizardFinish() override
    {
        Log("done:finish");
        m_bFinished = TRUE;
        // TRUE lets the wizard close.
        return TRUE;
    }
    afx_msg void OnAgree() { ShowFinish(); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDonePage, CPropertyPage)
ON_BN_CLICKED(IDC_AFX_PAGE_AGREE, OnAgree)
END_MESSAGE_MAP()

// A page that passes itself by while it becomes active, as wizards skip pages that have
// nothing to ask.
class CSkipPage : public CPropertyPage
{
  public:
    // Borrows the count page's template but exchanges no data, so leaving it cannot fail on a bad
    // number. PageId cannot tell the two pages apart.
    CSkipPage() : CPropertyPage(IDD_AFX_PAGE_COUNT) {}
    BOOL m_bSkip = TRUE;

  protected:
    BOOL OnSetActive() override
    {
        Log("skip:active");
        GetSheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
        // Presses Next while the sheet is still in the middle of activating this page. The sheet
        // must accept the press and act on it only after OnSetActive has returned.
        if (m_bSkip)
            Log(GetSheet()->PressButton(PSBTN_NEXT) ? "skip:pressed" : "skip:refused");
        return CPropertyPage::OnSetActive();
    }
    LRESULT OnWizardNext() override
    {
        Log("skip:next");
        return 0;
    }
};

HWND Page(HWND sheet)
{
    return (HWND)SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
}

int PageId(HWND sheet)
{
    // The page shown, by the control only it has.
    HWND page = Page(sheet);
    // Each id is on one template only. A window with none of them gives 0, which no expected page
    // equals.
    for (int id : {IDC_AFX_PAGE_NAME, IDC_AFX_PAGE_COUNT, IDC_AFX_PAGE_AGREE})
        if (GetDlgItem(page, id))
            return id;
    return 0;
}

void Press(HWND sheet, int id)
{
    // Sent, so the sheet has handled the click, any message box included, when this returns.
    SendMessageA(GetDlgItem(sheet, id), BM_CLICK, 0, 0);
}

struct ButtonState
{
    bool visible;
    bool enabled;
    // Lets the tests compare a button's whole state with one EXPECT_EQ.
    bool operator==(const ButtonState&) const = default;
};

ButtonState Button(HWND sheet, int id)
{
    HWND button = GetDlgItem(sheet, id);
    // A button that does not exist gives {false, false}, the same as one that is hidden and
    // disabled.
    return {button && IsWindowVisible(button) != FALSE, button && IsWindowEnabled(button) != FALSE};
}

class AfxPropertySheet : public testing::Test
{
  protected:
    // The pages log into the fixture's list from here until TearDown; each test gets a new, empty
    // one.
    void SetUp() override { g_events = &m_events; }
    void TearDown() override { g_events = nullptr; }

    CWinApp m_app{"Sheet Test"};
    std::vector<std::string> m_events;
    std::vector<std::string> m_boxes;
    // Records each message box and answers it with OK, so a failed validation does not block the
    // script. It is declared after m_boxes, which it writes to, and so is destroyed before it.
    kinemo::testing::ScopedMessageBoxResponder m_responder{
        [this](const kinemo::testing::MessageBoxCall& call) {
            m_boxes.push_back(call.text);
            return IDOK;
        }};
};

TEST_F(AfxPropertySheet, AWizardsPagesSetTheButtonsAndRefuseToBeLeft)
{
    CNamePage name;
    CCountPage count;
    CDonePage done;
    CPropertySheet sheet("New thing");
    sheet.AddPage(&name);
    sheet.AddPage(&count);
    sheet.AddPage(&done);
    sheet.SetWizardMode();

    struct Step
    {
        const char* what;
        int page;
        ButtonState back, next, finish;
    };
    std::vector<Step> seen;
    // The script only records what it sees. The comparisons come after DoModal, when the whole run
    // can be checked step by step.
    auto look = [&](HWND window, const char* what) {
        seen.push_back({what, PageId(window), Button(window, ID_WIZBACK),
                        Button(window, ID_WIZNEXT), Button(window, ID_WIZFINISH)});
    };
    HWND tab = nullptr;
    int focusAfterBadCount = 0;
    // Called with the sheet's window once DoModal has opened it. It has to end by closing the
    // sheet, or DoModal would not return.
    kinemo::testing::ScopedDialogScript script([&](HWND window) {
        tab = (HWND)SendMessageA(window, PSM_GETTABCONTROL, 0, 0);
        look(window, "start");
        // CNamePage::OnWizardNext returns -1 for the empty name, so the same page is seen again.
        Press(window, ID_WIZNEXT); // no name yet
        look(window, "empty name");
        SetDlgItemTextA(Page(window), IDC_AFX_PAGE_NAME, "abc");
        Press(window, ID_WIZNEXT);
        look(window, "named");
        SetDlgItemTextA(Page(window), IDC_AFX_PAGE_COUNT, "50");
        // 50 is outside 1 to 10, so OnKillActive refuses and one message box appears.
        Press(window, ID_WIZNEXT); // out of range
        look(window, "bad count");
        focusAfterBadCount = GetDlgCtrlID(GetFocus());
        SetDlgItemTextA(Page(window), IDC_AFX_PAGE_COUNT, "5");
        Press(window, ID_WIZNEXT);
        look(window, "counted");
        // The box is not ticked yet, so this press must do nothing. If it got through, the sheet
        // would close and the later steps would be missing.
        Press(window, ID_WIZFINISH); // disabled
        SendDlgItemMessageA(Page(window), IDC_AFX_PAGE_AGREE, BM_CLICK, 0, 0);
        look(window, "agreed");
        Press(window, ID_WIZBACK);
        look(window, "back");
        // The count is still 5, so the page is left without complaint, and the last page shows
        // Finish enabled at once.
        Press(window, ID_WIZNEXT);
        look(window, "again");
        Press(window, ID_WIZFINISH);
    });
    // A finished wizard reports the id of its Finish button, not IDOK.
    EXPECT_EQ(ID_WIZFINISH, sheet.DoModal());

    // A button that is not there is also disabled unless its flag was given, so neither Enter nor
    // a click reaches it.
    const ButtonState on{true, true}, off{true, false}, hiddenOff{false, false};
    struct Expected
    {
        const char* what;
        int page;
        ButtonState back, next, finish;
    } expected[] = {
        {"start", IDC_AFX_PAGE_NAME, off, on, hiddenOff},
        {"empty name", IDC_AFX_PAGE_NAME, off, on, hiddenOff},
        {"named", IDC_AFX_PAGE_COUNT, on, on, hiddenOff},
        {"bad count", IDC_AFX_PAGE_COUNT, on, on, hiddenOff},
        {"counted", IDC_AFX_PAGE_AGREE, on, hiddenOff, off},
        {"agreed", IDC_AFX_PAGE_AGREE, on, hiddenOff, on},
        {"back", IDC_AFX_PAGE_COUNT, on, on, hiddenOff},
        {"again", IDC_AFX_PAGE_AGREE, on, hiddenOff, on},
    };
    // The loop reads both lists by the same index, so their lengths must agree first.
    ASSERT_EQ(std::size(expected), seen.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(expected[i].what);
        EXPECT_STREQ(expected[i].what, seen[i].what);
        EXPECT_EQ(expected[i].page, seen[i].page);
        EXPECT_EQ(expected[i].back, seen[i].back);
        EXPECT_EQ(expected[i].next, seen[i].next);
        EXPECT_EQ(expected[i].finish, seen[i].finish);
    }
    // A wizard has no tab control.
    EXPECT_EQ(nullptr, tab);
    // The failed check put the focus back into the edit box with the bad number.
    EXPECT_EQ(IDC_AFX_PAGE_COUNT, focusAfterBadCount);
    EXPECT_STREQ("abc", name.m_strName);
    EXPECT_EQ(5, count.m_nCount);
    EXPECT_TRUE(done.m_bFinished);
    ASSERT_EQ(1u, m_boxes.size());
    EXPECT_EQ("Please enter an integer between 1 and 10.", m_boxes[0]);
    // "name:next" comes twice, for the empty name and for "abc". "count:stays" is the 50, the
    // first "count:left" the 5, and the second the return after Back. The disabled Finish left no
    // event.
    std::vector<std::string> events = {
        "name:active", "name:next",    "name:next",  "count:active", "count:stays", "count:left",
        "done:active", "count:active", "count:left", "done:active",  "done:finish",
    };
    EXPECT_EQ(events, m_events);
    // The page and sheet objects outlive their windows, so their members can still be read here.
    EXPECT_EQ(nullptr, sheet.m_hWnd);
    EXPECT_EQ(nullptr, name.m_hWnd);
}

TEST_F(AfxPropertySheet, ATabSheetAppliesItsChangedPages)
{
    CNamePage name;
    CCountPage count;
    CPropertySheet sheet("Settings");
    sheet.AddPage(&name);
    sheet.AddPage(&count);
    // Before the sheet is open, the active page is the first one added.
    EXPECT_EQ(&name, sheet.GetActivePage());

    struct Seen
    {
        ButtonState applyAtStart, applyChanged, applyApplied;
        bool stillOpen = false;
        int tabs = 0;
        std::string secondTab, renamedTab;
        int pageAfterBadCount = 0;
        std::vector<std::string> eventsAtApply;
        size_t boxesAtBadCount = 0;
    } seen;
    kinemo::testing::ScopedDialogScript script([&](HWND window) {
        // The tab control names the pages by their templates' captions and takes new texts.
        if (CTabCtrl* tab = sheet.GetTabControl()) {
            seen.tabs = tab->GetItemCount();
            char text[32] = {};
            TCITEMA item{};
            // For reading, the item needs a buffer and its size; GetItem copies the caption into
            // it.
            item.mask = TCIF_TEXT;
            item.pszText = text;
            item.cchTextMax = sizeof text;
            tab->GetItem(1, &item);
            seen.secondTab = text;
            // The cast is harmless because SetItem only reads the text.
            item.pszText = const_cast<LPSTR>("Amount");
            tab->SetItem(1, &item);
            // The item must point to the buffer again, or GetItem would write into the string
            // literal.
            item.pszText = text;
            tab->GetItem(1, &item);
            seen.renamedTab = text;
        }
        seen.applyAtStart = Button(window, ID_APPLY_NOW);
        SetDlgItemTextA(Page(window), IDC_AFX_PAGE_NAME, "renamed");
        seen.applyChanged = Button(window, ID_APPLY_NOW);
        Press(window, ID_APPLY_NOW);
        seen.applyApplied = Button(window, ID_APPLY_NOW);
        // A copy taken now, so the events of the later OK do not mix with those of Apply.
        seen.eventsAtApply = m_events;
        seen.stillOpen = IsWindowVisible(window) != FALSE;
        // The index of the page travels in wParam: 1 is the count page, which is created and
        // activated here for the first time.
        SendMessageA(window, PSM_SETCURSEL, 1, 0);
        SetDlgItemTextA(Page(window), IDC_AFX_PAGE_COUNT, "0");
        // 0 is below the minimum of 1, so OK is refused and the sheet stays open on the count
        // page.
        Press(window, IDOK);
        seen.pageAfterBadCount = PageId(window);
        seen.boxesAtBadCount = m_boxes.size();
        SetDlgItemTextA(Page(window), IDC_AFX_PAGE_COUNT, "3");
        Press(window, IDOK);
    });
    EXPECT_EQ(IDOK, sheet.DoModal());

    EXPECT_EQ(2, seen.tabs);
    EXPECT_EQ("Count", seen.secondTab);
    EXPECT_EQ("Amount", seen.renamedTab);
    EXPECT_EQ(nullptr, sheet.GetTabControl()) << "the sheet is closed";
    EXPECT_EQ((ButtonState{true, false}), seen.applyAtStart);
    EXPECT_EQ((ButtonState{true, true}), seen.applyChanged);
    // Applying clears the changed mark, which disables the button again.
    EXPECT_EQ((ButtonState{true, false}), seen.applyApplied);
    EXPECT_TRUE(seen.stillOpen);
    // Only the page that was shown is applied.
    EXPECT_EQ((std::vector<std::string>{"name:active", "name:apply"}), seen.eventsAtApply);
    EXPECT_EQ(IDC_AFX_PAGE_COUNT, seen.pageAfterBadCount);
    EXPECT_EQ(1u, seen.boxesAtBadCount);
    // OK applies both pages, as both have been shown by then: the second "name:apply" comes from
    // OK, the first from the Apply button. "count:stays" is the refused 0 and "count:left" the
    // accepted 3.
    std::vector<std::string> events = {"name:active", "name:apply", "count:active", "count:stays",
                                       "count:left",  "name:apply", "count:apply"};
    EXPECT_EQ(events, m_events);
    EXPECT_STREQ("renamed", name.m_strName);
    EXPECT_EQ(3, count.m_nCount);
    // The captions were taken from the dialog templates. The new tab text "Amount" changed only
    // the tab, not the page.
    EXPECT_STREQ("Name", name.m_strCaption);
    EXPECT_STREQ("Count", count.m_strCaption);
    EXPECT_FALSE(name.IsModified());
}

TEST_F(AfxPropertySheet, ClickingATabChangesThePageUnlessTheShownOneRefuses)
{
    CNamePage name;
    CCountPage count;
    CPropertySheet sheet("Settings");
    sheet.AddPage(&name);
    sheet.AddPage(&count);
    struct
    {
        int pageAfterClick = 0;
        int pageAfterRefusal = 0;
        int tabAfterRefusal = -1;
        size_t boxes = 0;
    } seen;
    kinemo::testing::ScopedDialogScript script([&](HWND window) {
        CTabCtrl* tab = sheet.GetTabControl();
        ASSERT_NE(nullptr, tab);
        auto clickTab = [&](int index) {
            // The rectangle is in the tab control's own coordinates, and the click goes to its
            // middle: a tab from 40 to 100 is hit at 70.
            RECT item{};
            tab->GetItemRect(index, &item);
            kinemo::testing::Click(tab->m_hWnd, (item.left + item.right) / 2,
                                   (item.top + item.bottom) / 2);
            // The click may need the message loop to take effect, so the page is looked at only
            // after pumping.
            kinemo::testing::PumpUntilIdle();
        };
        clickTab(1);
        seen.pageAfterClick = PageId(window);
        SetDlgItemTextA(Page(window), IDC_AFX_PAGE_COUNT, "0");
        // The count of 0 makes the shown page refuse, so the click must change nothing.
        clickTab(0);
        seen.pageAfterRefusal = PageId(window);
        // The tab control selects a clicked tab on its own, so the sheet has to keep or restore
        // the old selection; otherwise tab 0 would be marked above page 1.
        seen.tabAfterRefusal = tab->GetCurSel();
        seen.boxes = m_boxes.size();
        Press(window, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, sheet.DoModal());
    EXPECT_EQ(IDC_AFX_PAGE_COUNT, seen.pageAfterClick);
    EXPECT_EQ(IDC_AFX_PAGE_COUNT, seen.pageAfterRefusal);
    EXPECT_EQ(1, seen.tabAfterRefusal);
    EXPECT_EQ(1u, seen.boxes);
}

TEST_F(AfxPropertySheet, CancelResetsTheShownPagesUnlessThePageRefuses)
{
    CNamePage name;
    CCountPage count;
    count.m_bMayCancel = FALSE;
    // The last argument is the page to start on, counted from 0. It is given before any page has
    // been added and takes effect when the sheet opens.
    CPropertySheet sheet("Settings", nullptr, 1);
    sheet.AddPage(&name);
    sheet.AddPage(&count);
    bool openAfterRefusal = false;
    kinemo::testing::ScopedDialogScript script([&](HWND window) {
        // OnQueryCancel returns FALSE, so this first Cancel must leave the window and its page
        // alone.
        Press(window, IDCANCEL);
        openAfterRefusal = IsWindow(window) && PageId(window) == IDC_AFX_PAGE_COUNT;
        // The page object is shared with the running sheet, so the second Cancel sees the new
        // answer.
        count.m_bMayCancel = TRUE;
        Press(window, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, sheet.DoModal());
    EXPECT_TRUE(openAfterRefusal);
    // The name page was never shown, so it hears nothing.
    EXPECT_EQ((std::vector<std::string>{"count:active", "count:reset"}), m_events);
}

TEST_F(AfxPropertySheet, APagePressingNextAsItBecomesActiveIsPassedBy)
{
    CNamePage name;
    CSkipPage skip;
    CDonePage done;
    CPropertySheet sheet("Skipping");
    sheet.AddPage(&name);
    sheet.AddPage(&skip);
    sheet.AddPage(&done);
    sheet.SetWizardMode();
    int pageAfter = 0;
    int visiblePages = 0;
    kinemo::testing::ScopedDialogScript script([&](HWND window) {
        SetDlgItemTextA(Page(window), IDC_AFX_PAGE_NAME, "abc");
        Press(window, ID_WIZNEXT);
        // The press made inside OnSetActive is carried out later, so the sheet needs its message
        // loop before it reaches the last page.
        kinemo::testing::PumpUntilIdle();
        pageAfter = PageId(window);
        // Counts the pages on screen. The nested activation could leave the skipped page visible
        // beneath the last one, and a page never created has no window to ask.
        for (CPropertyPage* page :
             {(CPropertyPage*)&name, (CPropertyPage*)&skip, (CPropertyPage*)&done})
            visiblePages += page->m_hWnd && page->IsWindowVisible() ? 1 : 0;
        Press(window, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, sheet.DoModal());
    EXPECT_EQ(IDC_AFX_PAGE_AGREE, pageAfter);
    EXPECT_EQ(1, visiblePages);
    // "skip:pressed" comes before "skip:next", which shows that the press was accepted first and
    // acted on afterwards. Only the name page logs its reset, so the other two are silent on
    // Cancel.
    std::vector<std::string> events = {"name:active", "name:next",   "skip:active", "skip:pressed",
                                       "skip:next",   "done:active", "name:reset"};
    EXPECT_EQ(events, m_events);
}

TEST_F(AfxPropertySheet, TheHeaderFlagsChooseAWizardAndLeaveApplyOut)
{
    struct Case
    {
        DWORD flags;
        // Which of the Back button, the Apply button and the tab control must exist with these
        // flags.
        bool back, apply, tab;
    } cases[] = {
        {PSH_WIZARD, true, false, false},
        {PSH_NOAPPLYNOW, false, false, true},
        {PSH_DEFAULT, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        CNamePage name;
        CPropertySheet sheet("Flags");
        sheet.AddPage(&name);
        // The flags go straight into the header structure, without SetWizardMode, and before
        // DoModal reads them. PSH_DEFAULT is 0 and so leaves them as they were.
        sheet.m_psh.dwFlags |= c.flags;
        EXPECT_EQ(1u, sheet.m_psh.nPages);
        bool back = false, apply = false, tab = false;
        kinemo::testing::ScopedDialogScript script([&](HWND window) {
            back = GetDlgItem(window, ID_WIZBACK) != nullptr;
            apply = GetDlgItem(window, ID_APPLY_NOW) != nullptr;
            tab = sheet.GetTabControl() != nullptr;
            Press(window, IDCANCEL);
        });
        EXPECT_EQ(IDCANCEL, sheet.DoModal());
        EXPECT_EQ(c.back, back);
        EXPECT_EQ(c.apply, apply);
        EXPECT_EQ(c.tab, tab);
        // IsWizard has to agree with the flag however it was set, since the pages rely on it in
        // OnSetActive.
        EXPECT_EQ(c.back, sheet.IsWizard() != FALSE);
    }
}

TEST_F(AfxPropertySheet, ASheetWithoutPagesOrTemplatesDoesNotOpen)
{
    CPropertySheet empty("Empty");
    // -1 is the failure result, distinct from IDOK and IDCANCEL. No script is installed, because
    // no window may open.
    EXPECT_EQ(-1, empty.DoModal());
    // No dialog template has this id, so the sheet has a page but nothing to build it from.
    CPropertyPage missing(4242);
    CPropertySheet sheet("Missing");
    sheet.AddPage(&missing);
    EXPECT_EQ(-1, sheet.DoModal());
}

} // namespace
