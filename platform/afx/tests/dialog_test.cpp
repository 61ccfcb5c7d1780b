// A dialog class with a message map and data exchange, run modally and answered by a script:
// the members go into the controls, the script edits them, the members come back on OK; a
// failed validation keeps the dialog open with the focus on the faulty control.
#include <afxwin.h>
#include <kinemo_testing_ui.h>

#include "afx/tests/fixtures/afx_window_ids.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One instance stands for one run of the dialog. The initial member values are what the controls
// show first, and a test reads the members again once DoModal has returned. The two counters and
// the flag are outside the data exchange and record which handlers ran.
class CSettingsDialog : public CDialog
{
  public:
    CSettingsDialog() : CDialog(IDD_AFX_SETTINGS) {}

    // These defaults must pass the checks in DoDataExchange, because OK validates the untouched
    // controls too: 12 lies within 1 to 99, 2.5 within 0.5 to 10, and "short" has 5 of the 8
    // characters allowed.
    CString m_strName = "first";
    int m_nCount = 12;
    double m_dRate = 2.5;
    int m_bLoud = 1;
    // Zero-based position within the radio group, so 2 is the third button, which the first test
    // finds checked as IDC_AFX_MODE_C.
    int m_nMode = 2;
    int m_nSize = 1;
    CString m_strComment = "short";
    int m_nLoudClicks = 0;
    int m_nNameChanges = 0;
    BOOL m_bInitialised = FALSE;

  protected:
    BOOL OnInitDialog() override
    {
        // The strings must be in the combo box before the base class runs, since
        // CDialog::OnInitDialog loads the controls through DoDataExchange and DDX_CBIndex can only
        // select an entry that exists.
        for (const char* size : {"Small", "Medium", "Large"})
            SendDlgItemMessage(IDC_AFX_SIZE, CB_ADDSTRING, 0, (LPARAM)size);
        m_bInitialised = TRUE;
        return CDialog::OnInitDialog();
    }
    // Runs in both directions: members to controls when the dialog opens, controls to members on
    // OK. A failed conversion or check throws out of the function, so the lines after it are
    // skipped and later members keep their old values.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, IDC_AFX_NAME, m_strName);
        DDX_Text(pDX, IDC_AFX_COUNT, m_nCount);
        // A range check has to follow the exchange of its own control directly, because the focus
        // goes back to the control that was exchanged last.
        DDV_MinMaxInt(pDX, m_nCount, 1, 99);
        DDX_Text(pDX, IDC_AFX_RATE, m_dRate);
        DDV_MinMaxDouble(pDX, m_dRate, 0.5, 10.0);
        DDX_Check(pDX, IDC_AFX_LOUD, m_bLoud);
        // Names just the first button of the group; the exchange walks on from there to find the
        // checked one.
        DDX_Radio(pDX, IDC_AFX_MODE_A, m_nMode);
        DDX_CBIndex(pDX, IDC_AFX_SIZE, m_nSize);
        DDX_Text(pDX, IDC_AFX_COMMENT, m_strComment);
        // Works in both directions: on loading it limits the edit control to 8 characters, on
        // saving it checks the length.
        DDV_MaxChars(pDX, m_strComment, 8);
    }
    afx_msg void OnLoud() { ++m_nLoudClicks; }
    afx_msg void OnNameChange() { ++m_nNameChanges; }
    DECLARE_MESSAGE_MAP()
};

// Connects the control notifications to the counters. EN_CHANGE also fires when a program sets the
// text, so the script's SetDlgItemTextA counts as a name change.
BEGIN_MESSAGE_MAP(CSettingsDialog, CDialog)
ON_BN_CLICKED(IDC_AFX_LOUD, OnLoud)
ON_EN_CHANGE(IDC_AFX_NAME, OnNameChange)
END_MESSAGE_MAP()

std::string ItemText(HWND dialog, int id)
{
    // Zeroed so that a control without text gives an empty string; text beyond 255 characters is
    // cut off.
    char text[256] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

void Press(HWND dialog, int id)
{
    // Sent, not posted: when this returns, the dialog has already handled the button, including
    // validation and any message box. A script can therefore look at the result on its next line.
    SendMessageA(dialog, WM_COMMAND, (WPARAM)MAKELONG(id, BN_CLICKED),
                 (LPARAM)GetDlgItem(dialog, id));
}

class AfxDialog : public testing::Test
{
  protected:
    CWinApp m_app{"Dialog Test"};
    // Declared before m_responder, whose callback appends to it, so it is destroyed after the
    // responder.
    std::vector<std::string> m_boxes;
    kinemo::testing::ScopedMessageBoxResponder m_responder{
        [this](const kinemo::testing::MessageBoxCall& call) {
            m_boxes.push_back(call.text);
            // Answering at once keeps a validation message from blocking the script that pressed
            // OK.
            return IDOK;
        }};
};

TEST_F(AfxDialog, ValuesGoInAreEditedAndComeOut)
{
    CSettingsDialog dialog;
    struct Seen
    {
        std::string name, count, rate, size;
        // 9 is no button state, so a script that never ran cannot pass the comparisons below.
        UINT loud = 9, modeC = 9;
    } seen;
    // Set up before DoModal, which does not return until the dialog has ended; the script runs
    // while it is open.
    kinemo::testing::ScopedDialogScript script([&](HWND window) {
        seen.name = ItemText(window, IDC_AFX_NAME);
        seen.count = ItemText(window, IDC_AFX_COUNT);
        seen.rate = ItemText(window, IDC_AFX_RATE);
        seen.loud = IsDlgButtonChecked(window, IDC_AFX_LOUD);
        seen.modeC = IsDlgButtonChecked(window, IDC_AFX_MODE_C);
        seen.size = std::to_string(SendDlgItemMessageA(window, IDC_AFX_SIZE, CB_GETCURSEL, 0, 0));
        SetDlgItemTextA(window, IDC_AFX_NAME, "second");
        // The blanks are deliberate: the conversion has to skip them and give 42.
        SetDlgItemTextA(window, IDC_AFX_COUNT, " 42 ");
        SetDlgItemTextA(window, IDC_AFX_RATE, "7.25");
        // BM_CLICK acts like a real click: the box goes from checked to unchecked and the parent
        // gets BN_CLICKED, which makes m_nLoudClicks 1.
        SendDlgItemMessageA(window, IDC_AFX_LOUD, BM_CLICK, 0, 0);
        SendDlgItemMessageA(window, IDC_AFX_MODE_A, BM_CLICK, 0, 0);
        SendDlgItemMessageA(window, IDC_AFX_SIZE, CB_SETCURSEL, 2, 0);
        Press(window, IDOK);
    });
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_TRUE(dialog.m_bInitialised);
    EXPECT_EQ("first", seen.name);
    EXPECT_EQ("12", seen.count);
    EXPECT_EQ("2.5", seen.rate);
    EXPECT_EQ((UINT)BST_CHECKED, seen.loud);
    EXPECT_EQ((UINT)BST_CHECKED, seen.modeC);
    EXPECT_EQ("1", seen.size);

    EXPECT_STREQ("second", dialog.m_strName);
    EXPECT_EQ(42, dialog.m_nCount);
    // 7.25 has an exact binary form, so comparing for equality is sound here.
    EXPECT_EQ(7.25, dialog.m_dRate);
    EXPECT_EQ(0, dialog.m_bLoud);
    EXPECT_EQ(0, dialog.m_nMode);
    EXPECT_EQ(2, dialog.m_nSize);
    EXPECT_EQ(1, dialog.m_nLoudClicks);
    // Only a lower bound, since filling the control at the start may raise the notification as
    // well.
    EXPECT_GE(dialog.m_nNameChanges, 1);
    EXPECT_TRUE(m_boxes.empty());
    // The object outlives its window; after DoModal it must no longer hold a handle.
    EXPECT_EQ(nullptr, dialog.m_hWnd);
}

TEST_F(AfxDialog, AFailedValidationKeepsTheDialogOpenOnTheFaultyControl)
{
    // Both numeric controls get one value out of range and one that does not parse. "12abc" must
    // not be taken as 12, nor "1,5" as 1.
    struct Case
    {
        int control;
        const char* text;
        const char* message;
    } cases[] = {
        {IDC_AFX_COUNT, "500", "Please enter an integer between 1 and 99."},
        {IDC_AFX_COUNT, "12abc", "Please enter an integer."},
        {IDC_AFX_RATE, "11", "Please enter a number between 0.5 and 10."},
        {IDC_AFX_RATE, "1,5", "Please enter a number."},
    };
    for (const Case& c : cases) {
        // All cases share the fixture, so messages of the previous round would spoil the count.
        m_boxes.clear();
        CSettingsDialog dialog;
        bool stayedOpen = false;
        bool focused = false;
        kinemo::testing::ScopedDialogScript script([&](HWND window) {
            SetDlgItemTextA(window, c.control, c.text);
            // The first OK is expected to fail. The script then goes on in the same open dialog,
            // repairs the values and presses OK again.
            Press(window, IDOK);
            stayedOpen = IsWindow(window) && IsWindowVisible(window);
            focused = GetFocus() == GetDlgItem(window, c.control);
            // Both numbers are set whichever one was faulty, so the second OK passes in each case.
            SetDlgItemTextA(window, IDC_AFX_COUNT, "5");
            SetDlgItemTextA(window, IDC_AFX_RATE, "1.5");
            SetDlgItemTextA(window, IDC_AFX_COMMENT, "ok");
            Press(window, IDOK);
        });
        EXPECT_EQ(IDOK, dialog.DoModal()) << c.text;
        EXPECT_TRUE(stayedOpen) << c.text;
        EXPECT_TRUE(focused) << c.text;
        // Exactly one box also shows that the second OK raised none. It is an ASSERT because the
        // next line reads the first element.
        ASSERT_EQ(1u, m_boxes.size()) << c.text;
        EXPECT_EQ(c.message, m_boxes[0]);
        EXPECT_EQ(5, dialog.m_nCount);
        EXPECT_EQ(1.5, dialog.m_dRate);
    }
}

TEST_F(AfxDialog, MaxCharsLimitsTheEditWhenLoading)
{
    CSettingsDialog dialog;
    LRESULT limit = 0;
    kinemo::testing::ScopedDialogScript script([&](HWND window) {
        // Read before anything is typed or saved, so the limit can only come from the loading
        // exchange.
        limit = SendDlgItemMessageA(window, IDC_AFX_COMMENT, EM_GETLIMITTEXT, 0, 0);
        Press(window, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_EQ(8, limit);
}

TEST_F(AfxDialog, CancelLeavesTheMembersAndEndDialogAnswersItsCode)
{
    CSettingsDialog dialog;
    kinemo::testing::ScopedDialogScript script([&](HWND window) {
        SetDlgItemTextA(window, IDC_AFX_COUNT, "77");
        Press(window, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    // 77 is within the range and OK would have stored it; the old 12 shows that Cancel skips the
    // saving exchange.
    EXPECT_EQ(12, dialog.m_nCount);

    CSettingsDialog other;
    kinemo::testing::ScopedDialogScript ending([&](HWND window) {
        // Looks up the object attached to the handle, here "other", without making a temporary
        // wrapper. That is what makes the cast to CDialog on the next line valid.
        CWnd::FromHandlePermanent(window)->SendMessage(WM_NULL);
        static_cast<CDialog*>(CWnd::FromHandlePermanent(window))->EndDialog(IDNO);
    });
    EXPECT_EQ(IDNO, other.DoModal());
}

// The items a template's initialisation data puts into its combo box (and list box).
std::vector<std::string> ChoicesShown(std::vector<std::string>* listItems = nullptr)
{
    // A plain CDialog adds no strings itself, so whatever the script finds came with the template.
    CDialog dialog(IDD_AFX_CHOICES);
    std::vector<std::string> items;
    kinemo::testing::ScopedDialogScript script([&](HWND window) {
        const auto count = SendDlgItemMessageA(window, IDC_AFX_CHOICE, CB_GETCOUNT, 0, 0);
        for (LRESULT k = 0; k < count; ++k) {
            // CB_GETLBTEXT takes no buffer length, so the items of this template must stay below
            // 64 characters.
            char text[64] = {};
            SendDlgItemMessageA(window, IDC_AFX_CHOICE, CB_GETLBTEXT, k, (LPARAM)text);
            items.emplace_back(text);
        }
        if (listItems != nullptr) {
            const auto lines = SendDlgItemMessageA(window, IDC_AFX_CHOICE_LIST, LB_GETCOUNT, 0, 0);
            for (LRESULT k = 0; k < lines; ++k) {
                char text[64] = {};
                SendDlgItemMessageA(window, IDC_AFX_CHOICE_LIST, LB_GETTEXT, k, (LPARAM)text);
                listItems->emplace_back(text);
            }
        }
        Press(window, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    return items;
}

TEST_F(AfxDialog, TheTemplatesInitialisationDataFillsItsComboFromTheResourceModule)
{
    std::vector<std::string> list;
    // The 16-bit message number of older scripts adds a string as well.
    EXPECT_EQ(ChoicesShown(&list), (std::vector<std::string>{"Normal", "Shadows", "Highlights"}));
    EXPECT_EQ(list, (std::vector<std::string>{"First"}));

    // A language module's template comes with its own items.
    HMODULE language = LoadLibraryA("AfxTestLanguage.dll");
    ASSERT_NE(nullptr, language);
    // Kept so that the handle can be put back before the library is unloaded; otherwise later
    // resource lookups would go to a module that is gone.
    HINSTANCE own = AfxGetResourceHandle();
    AfxSetResourceHandle(language);
    // The result holds copies of the strings, so it can be compared after FreeLibrary.
    const std::vector<std::string> translated = ChoicesShown();
    AfxSetResourceHandle(own);
    FreeLibrary(language);
    EXPECT_EQ(translated, (std::vector<std::string>{"Normal", "Schatten", "Lichter"}));
}

} // namespace
