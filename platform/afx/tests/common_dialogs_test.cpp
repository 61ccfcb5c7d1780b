// The common dialogs' wrappers: a file dialog subclass with a child panel whose controls and
// the dialog's notifications reach its message map and virtuals; multiple selection read back
// name by name; the colour, font, print and page-setup wrappers over their records.
#include <afxdlgs.h>
#include <kinemo_testing_ui.h>

#include "afx/tests/fixtures/afx_comdlg_ids.h"
#include "testing/common_dialogs.h"
#include "winspool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using kinemo::testing::ScopedDialogScripts;

// Logs each notification as it arrives, so a test can check that the panel's commands and the
// dialog's own steps come through in the right order. The handlers run with m_hWnd as the child
// panel, not the file dialog around it.
class CPanelFileDialog : public CFileDialog
{
  public:
    CPanelFileDialog(BOOL open, DWORD flags)
        : CFileDialog(open, "txt", nullptr, flags, "Text files (*.txt)|*.txt|Logs (*.log)|*.log||")
    {
        // The base constructor has already filled in m_ofn, so the template flag is added to the
        // flags it holds and does not replace them. The flag, module and template name work
        // together: the dialog loads the panel from that resource.
        m_ofn.Flags |= OFN_ENABLETEMPLATE;
        m_ofn.hInstance = AfxGetResourceHandle();
        m_ofn.lpTemplateName = MAKEINTRESOURCEA(IDD_AFX_OPEN_PANEL);
    }

    std::vector<std::string> m_log;
    // How many times OnFileNameOK still turns a name down.
    int m_refusals = 1;
    BOOL m_closed = FALSE;

  protected:
    BOOL OnInitDialog() override
    {
        CFileDialog::OnInitDialog();
        m_log.push_back("init");
        return TRUE;
    }
    void OnInitDone() override { m_log.push_back("initdone"); }
    void OnFolderChange() override
    {
        CString folder = GetFolderPath();
        // Only the last part of the path is logged, which keeps the expected text independent of
        // where the test tree lies. With no slash ReverseFind gives -1, and adding 1 makes Mid
        // start at 0 and take the whole string.
        m_log.push_back("folder " + std::string((LPCSTR)folder.Mid(folder.ReverseFind('/') + 1)));
    }
    void OnFileNameChange() override
    {
        m_log.push_back("selection " + std::string((LPCSTR)GetFileName()));
    }
    // The filter index counts from 1, so the second filter is logged as "type 2".
    void OnTypeChange() override { m_log.push_back("type " + std::to_string(m_ofn.nFilterIndex)); }
    BOOL OnFileNameOK() override
    {
        m_log.push_back("ok " + std::string((LPCSTR)GetFileName()));
        // A non-zero answer keeps the dialog open. With m_refusals at 1, the first OK compares 1 >
        // 0 and is refused; the second compares 0 > 0 and is accepted.
        return m_refusals-- > 0;
    }
    afx_msg void OnInfo()
    {
        m_log.push_back("info");
        // The text is set on the panel, where the test reads it back to show that the handler acts
        // on the right window.
        SetDlgItemText(IDC_AFX_PANEL_TEXT, "Info pressed");
    }
    afx_msg void OnTypeCombo() { m_log.push_back("combo"); }
    afx_msg void OnClose()
    {
        // The flag is set before the dialog ends, since the result alone looks like a cancel. The
        // window to end is the panel's parent, because m_hWnd is the panel.
        m_closed = TRUE;
        ::EndDialog(::GetParent(m_hWnd), 0);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPanelFileDialog, CFileDialog)
ON_BN_CLICKED(IDC_AFX_PANEL_INFO, OnInfo)
ON_BN_CLICKED(IDC_AFX_PANEL_CLOSE, OnClose)
ON_CBN_SELCHANGE(1136, OnTypeCombo)
END_MESSAGE_MAP()

class AfxCommonDialogTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // KINEMO_HOME must be set before the test runs, as a string cannot be built from a null
        // pointer. The mkdir result is not checked because the directory remains from one test to
        // the next, and the files are simply written again as empty ones.
        m_tree = std::string(std::getenv("KINEMO_HOME")) + "/afx-files";
        mkdir(m_tree.c_str(), 0700);
        for (const char* name : {"one.txt", "two.txt", "notes.log"}) {
            FILE* out = std::fopen((m_tree + "/" + name).c_str(), "wb");
            ASSERT_NE(out, nullptr);
            std::fclose(out);
        }
    }
    // Finds the panel among the dialog's direct children by looking for the one that contains the
    // info button. Returns null when no child has it.
    static HWND Panel(HWND dialog)
    {
        for (HWND w = ::GetWindow(dialog, GW_CHILD); w; w = ::GetWindow(w, GW_HWNDNEXT))
            if (::GetDlgItem(w, IDC_AFX_PANEL_INFO))
                return w;
        return nullptr;
    }
    // The dialogs point at this string's characters through lpstrInitialDir, so it must not change
    // while one of them is in use.
    std::string m_tree;
};

TEST_F(AfxCommonDialogTest, AFileDialogSubclassHearsItsPanelAndTheDialogsSteps)
{
    CPanelFileDialog dialog(TRUE, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR);
    dialog.m_ofn.lpstrInitialDir = m_tree.c_str();
    std::string panelText;
    // Runs while DoModal is showing the dialog and receives the dialog's window. An assertion that
    // fails in here leaves only this function, not the test.
    ScopedDialogScripts scripts({[&](HWND window) {
        HWND panel = Panel(window);
        ASSERT_NE(panel, nullptr);
        kinemo::testing::PressDialogButton(panel, IDC_AFX_PANEL_INFO);
        char text[64];
        ::GetDlgItemTextA(panel, IDC_AFX_PANEL_TEXT, text, sizeof text);
        // Copied out now, because the panel no longer exists once DoModal returns.
        panelText = text;
        ASSERT_TRUE(kinemo::testing::SelectFileDialogNames(window, {"two.txt"}));
        // Index 1 is the second entry of the list, the log files, which makes nFilterIndex 2. The
        // change is heard twice: first by OnTypeChange, then by the message map's combo handler.
        ASSERT_TRUE(kinemo::testing::ChooseComboItem(window, cmb1, 1));
        kinemo::testing::AnswerFileName(window, "notes.log"); // refused once
        // The first attempt was refused and the dialog stayed open with its name, so a second OK
        // is needed. That is why "ok notes.log" stands in the log twice.
        kinemo::testing::PressDialogButton(window, IDOK);
    }});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(panelText, "Info pressed");
    EXPECT_EQ(dialog.m_log, (std::vector<std::string>{"init", "initdone", "folder afx-files",
                                                      "info", "selection two.txt", "type 2",
                                                      "combo", "ok notes.log", "ok notes.log"}));
    EXPECT_EQ(std::string((LPCSTR)dialog.GetPathName()), m_tree + "/notes.log");
    EXPECT_STREQ(dialog.GetFileName(), "notes.log");
    EXPECT_STREQ(dialog.GetFileExt(), "log");
    EXPECT_STREQ(dialog.GetFileTitle(), "notes");
    EXPECT_EQ(std::string((LPCSTR)dialog.GetFolderPath()), m_tree);
    EXPECT_EQ(dialog.m_ofn.nFilterIndex, 2u);
    // The wrapper must let go of its window once the dialog has closed.
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}

TEST_F(AfxCommonDialogTest, ThePanelMayEndTheDialogAndTheCallerTellsItFromCancel)
{
    CPanelFileDialog dialog(TRUE, OFN_HIDEREADONLY | OFN_NOCHANGEDIR);
    dialog.m_ofn.lpstrInitialDir = m_tree.c_str();
    ScopedDialogScripts scripts({[&](HWND window) {
        kinemo::testing::PressDialogButton(Panel(window), IDC_AFX_PANEL_CLOSE);
    }});
    // Ending the dialog with 0 reads as IDCANCEL. The caller tells the two apart by m_closed,
    // while the extended error of 0 shows that the dialog did not fail.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(dialog.m_closed);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST_F(AfxCommonDialogTest, SeveralNamesAreReadBackOneByOne)
{
    CFileDialog dialog(TRUE, nullptr, nullptr,
                       OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_NOCHANGEDIR, "All|*.*||");
    // The caller supplies the buffer because several names can need more room than one path. It
    // has to outlive both runs of the dialog below.
    char buffer[2048] = "";
    dialog.m_ofn.lpstrFile = buffer;
    dialog.m_ofn.nMaxFile = sizeof buffer;
    dialog.m_ofn.lpstrInitialDir = m_tree.c_str();
    ScopedDialogScripts scripts({[&](HWND window) {
        ASSERT_TRUE(kinemo::testing::SelectFileDialogNames(window, {"one.txt", "two.txt"}));
        kinemo::testing::PressDialogButton(window, IDOK);
    }});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    std::vector<std::string> names;
    // GetNextPathName joins the folder to each name and sets pos to null after the last one, which
    // ends the loop.
    for (POSITION pos = dialog.GetStartPosition(); pos;)
        names.push_back((LPCSTR)dialog.GetNextPathName(pos));
    EXPECT_EQ(names, (std::vector<std::string>{m_tree + "/one.txt", m_tree + "/two.txt"}));

    // One name alone is the whole path.
    ScopedDialogScripts one({kinemo::testing::FileNameAnswer("notes.log")});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    POSITION pos = dialog.GetStartPosition();
    EXPECT_EQ(std::string((LPCSTR)dialog.GetNextPathName(pos)), m_tree + "/notes.log");
    EXPECT_EQ(pos, nullptr);
}

TEST(AfxColorDialog, TheSavedCustomColoursStartWhiteAndKeepWhatOKStores)
{
    COLORREF* saved = CColorDialog::GetSavedCustomColors();
    // The check starts at entry 1 because entry 0 is the one this test fills further down.
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ(saved[i], RGB(255, 255, 255));
    CColorDialog dialog(RGB(1, 2, 3), CC_FULLOPEN);
    EXPECT_NE(dialog.m_cc.Flags & CC_RGBINIT, 0u);
    ScopedDialogScripts scripts({[&](HWND window) {
        // Only red is edited, so green and blue keep the initial 2 and 3 and the result is RGB(9,
        // 2, 3). COLOR_ADD puts that colour into the first custom slot.
        kinemo::testing::SetDialogText(window, COLOR_RED, "9");
        kinemo::testing::PressDialogButton(window, COLOR_ADD);
        kinemo::testing::PressDialogButton(window, IDOK);
    }});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetColor(), RGB(9, 2, 3));
    // Read through the pointer fetched before the dialog ran, so this also proves that the dialog
    // stores into the shared array and not into a copy.
    EXPECT_EQ(saved[0], RGB(9, 2, 3));
}

TEST(AfxFontDialog, OKFillsTheLogfontFromATemplateOfFacesOnly)
{
    LOGFONTA initial{};
    // The script changes nothing but the face, so this height and the bold weight must come
    // through OK unchanged.
    initial.lfHeight = -16;
    initial.lfWeight = FW_BOLD;
    std::strcpy(initial.lfFaceName, "DejaVu Serif");
    CFontDialog dialog(&initial, CF_SCREENFONTS | CF_ENABLETEMPLATE);
    // CF_ENABLETEMPLATE was passed to the constructor, so the module and template name must be in
    // place before DoModal.
    dialog.m_cf.hInstance = AfxGetResourceHandle();
    dialog.m_cf.lpTemplateName = MAKEINTRESOURCEA(IDD_AFX_FONT_FACES);
    ScopedDialogScripts scripts({[&](HWND window) {
        ASSERT_TRUE(kinemo::testing::ChooseComboText(window, cmb1, "DejaVu Sans Mono"));
        kinemo::testing::PressDialogButton(window, IDOK);
    }});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_STREQ(dialog.GetFaceName(), "DejaVu Sans Mono");
    EXPECT_TRUE(dialog.IsBold());
    EXPECT_FALSE(dialog.IsItalic());
    EXPECT_EQ(dialog.m_lf.lfHeight, -16);
    EXPECT_GT(dialog.GetSize(), 0);
}

class AfxPrintDialogTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // One known default printer takes the place of whatever the machine has, so names, port
        // and paper can be checked exactly. Paper sizes are in tenths of a millimetre: 2100 by
        // 2970 is A4. TearDown removes the list again.
        kinemo::printers::Printer laser;
        laser.name = "Laser";
        laser.port = "usb://laser";
        laser.papers = {{DMPAPER_A4, "A4", {2100, 2970}}};
        laser.isDefault = true;
        kinemo::printers::SetPrintersForTesting({laser});
    }
    void TearDown() override { kinemo::printers::ClearPrintersForTesting(); }
};

TEST_F(AfxPrintDialogTest, DefaultsCopiesAndRange)
{
    CPrintDialog dialog(FALSE, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOSELECTION);
    // Fills the device names without showing the dialog, so they can be checked before the script
    // runs.
    ASSERT_TRUE(dialog.GetDefaults());
    EXPECT_STREQ(dialog.GetDeviceName(), "Laser");
    EXPECT_STREQ(dialog.GetPortName(), "usb://laser");
    EXPECT_STREQ(dialog.GetDriverName(), "winspool");
    // The page limits have to enclose the range typed below, pages 2 to 5.
    dialog.m_pd.nMinPage = 1;
    dialog.m_pd.nMaxPage = 9;
    ScopedDialogScripts scripts({[&](HWND window) {
        ::CheckRadioButton(window, rad1, rad3, rad3);
        kinemo::testing::SetDialogText(window, edt1, "2");
        kinemo::testing::SetDialogText(window, edt2, "5");
        kinemo::testing::SetDialogText(window, edt3, "3");
        kinemo::testing::PressDialogButton(window, IDOK);
    }});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(dialog.PrintRange());
    EXPECT_EQ(dialog.GetFromPage(), 2);
    EXPECT_EQ(dialog.GetToPage(), 5);
    EXPECT_EQ(dialog.GetCopies(), 3);
    LPDEVMODEA mode = dialog.GetDevMode();
    ASSERT_NE(mode, nullptr);
    // PD_USEDEVMODECOPIES makes the device mode carry the number of copies, so the 3 must appear
    // there as well as in GetCopies.
    EXPECT_EQ(mode->dmCopies, 3);
    // GetDevMode hands back locked memory, so it is unlocked before being freed. Both handles
    // belong to the caller once the dialog is done.
    GlobalUnlock(dialog.m_pd.hDevMode);
    GlobalFree(dialog.m_pd.hDevMode);
    GlobalFree(dialog.m_pd.hDevNames);
}

int g_callerHookCalls = 0;
UINT_PTR CALLBACK CallersOwnHook(HWND, UINT message, WPARAM, LPARAM)
{
    // WM_INITDIALOG comes once for each dialog, so the count tells how many dialogs ran with this
    // hook. Returning 0 leaves the messages to the dialog's normal handling.
    if (message == WM_INITDIALOG)
        ++g_callerHookCalls;
    return 0;
}

TEST_F(AfxPrintDialogTest, PageSetupKeepsTheCallersHookAndGivesPaperAndMargins)
{
    CPageSetupDialog dialog(PSD_MARGINS | PSD_INHUNDREDTHSOFMILLIMETERS | PSD_ENABLEPAGESETUPHOOK);
    // Set after construction and with the hook flag already given, so the wrapper has to leave it
    // in place and not install its own.
    dialog.m_psd.lpfnPageSetupHook = CallersOwnHook;
    dialog.m_psd.rtMargin = RECT{1000, 1000, 1000, 1000};
    ScopedDialogScripts scripts({[&](HWND window) {
        // With the caller's hook in charge, no wrapper object is attached to the dialog's window.
        EXPECT_EQ(CWnd::FromHandlePermanent(window), nullptr);
        // The field is in millimetres and the record in hundredths, so 20.5 becomes a left margin
        // of 2050 while the top margin stays at 1000.
        kinemo::testing::SetDialogText(window, edt4, "20.5");
        kinemo::testing::PressDialogButton(window, IDOK);
    }});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(g_callerHookCalls, 1);
    // The printer's 2100 by 2970 tenths of a millimetre become 21000 by 29700 hundredths.
    EXPECT_EQ(dialog.GetPaperSize(), CSize(21000, 29700));
    RECT margins, minimum;
    dialog.GetMargins(&margins, &minimum);
    EXPECT_EQ(margins.left, 2050);
    EXPECT_EQ(margins.top, 1000);
    EXPECT_STREQ(dialog.GetDeviceName(), "Laser");
    // Nothing locked the device mode in this test, so the handles are freed directly.
    GlobalFree(dialog.m_psd.hDevMode);
    GlobalFree(dialog.m_psd.hDevNames);
}

} // namespace
