// The look of each top-level common dialog, against the image stored beside the tests.
// KINEMO_UPDATE_IMAGES=1 writes the images anew (look at them before committing them). What a
// dialog shows is fixed by the test: a folder of known files and times in UTC, test printers,
// the colour and font chosen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <utime.h>

#include "comdlg_test_support.h"
#include "commdlg.h"
#include "kinemo_testing_ui.h"
#include "shlobj.h"
#include "testing/common_dialogs.h"
#include "windows.h"
#include "winspool.h"

namespace {

using kinemo::testing::ScopedDialogScripts;

// Runs each common dialog through its Windows call, with a script that receives the dialog's
// window while the call is still waiting. The script compares the window's pixels with a stored
// BMP and then presses Cancel, which is why the tests expect FALSE or a null result. The
// ComdlgSnapshots fixture pins what could change the picture from one machine to another: the time
// zone, the listed files and the printer. Its SetUp must run before a dialog opens, and its
// TearDown puts the time zone and printers back for later tests.
std::string ImagePath(const std::string& name)
{
    return std::string(KINEMO_COMDLG_TEST_IMAGES) + "/" + name + ".bmp";
}

// Gives -1 for images of different size, so the loop can index both pixel arrays with one counter
// and a size mismatch can't pass as 0 differences.
int Differences(const kinemo::testing::Snapshot& a, const kinemo::testing::Snapshot& b)
{
    if (a.width != b.width || a.height != b.height)
        return -1;
    int count = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        count += a.pixels[i] != b.pixels[i];
    return count;
}

// Snapshots the dialog and compares it with its stored image, then cancels it.
void ExpectStoredLook(HWND dialog, const std::string& name)
{
    // Queued work, such as the repaint after a script has selected a file, has to finish before
    // the picture is taken.
    kinemo::testing::PumpUntilIdle();
    kinemo::testing::Snapshot shot = kinemo::testing::SnapshotWindow(dialog);
    // ASSERT macros return from the function they stand in, so this helper has to stay void.
    ASSERT_GT(shot.width, 0);
    std::string path = ImagePath(name);
    // A value that starts with '1' turns writing on; "0" or an empty value just compares. After
    // writing, the file is read back and compared too, so an update run also checks the BMP round
    // trip.
    if (const char* update = std::getenv("KINEMO_UPDATE_IMAGES"); update && *update == '1') {
        ASSERT_TRUE(kinemo::testing::WriteBmp(shot, path));
    }
    kinemo::testing::Snapshot expected;
    ASSERT_TRUE(kinemo::testing::ReadBmp(path, &expected)) << path;
    // EXPECT rather than ASSERT: a wrong image must still reach the Cancel below, or the call
    // under test would go on waiting for its dialog.
    EXPECT_EQ(Differences(shot, expected), 0) << name;
    kinemo::testing::PressDialogButton(dialog, IDCANCEL);
}

class ComdlgSnapshots : public ComdlgFolderTest
{
  protected:
    void SetUp() override
    {
        ComdlgFolderTest::SetUp();
        // The value is copied because setenv may invalidate the pointer from getenv. m_hadTz tells
        // an unset TZ from an empty one, which TearDown must restore differently.
        const char* tz = std::getenv("TZ");
        m_tz = tz ? tz : "";
        m_hadTz = tz != nullptr;
        setenv("TZ", "UTC", 1);
        tzset();
        // Known sizes and times for the file list.
        m_frames = m_root + "/frames";
        mkdir(m_frames.c_str(), 0700);
        mkdir((m_frames + "/backgrounds").c_str(), 0700);
        Write(m_frames + "/walk cycle.gif", std::string(3000, 'g'));
        Write(m_frames + "/logo.png", std::string(120, 'p'));
        Write(m_frames + "/README.txt", "x");
        // Writing a file sets its modification time, so the fixed time has to be applied after the
        // writes.
        for (const char* name : {"walk cycle.gif", "logo.png", "README.txt"}) {
            utimbuf times{1700000000, 1700000000};
            utime((m_frames + "/" + name).c_str(), &times);
        }
        kinemo::printers::Printer laser;
        laser.name = "Office Laser";
        laser.port = "ipp://office/laser";
        // Paper sizes are in tenths of a millimetre: 2100 by 2970 is A4's 210 by 297 mm.
        laser.papers = {{DMPAPER_A4, "A4", {2100, 2970}}, {DMPAPER_LETTER, "Letter", {2159, 2794}}};
        laser.bins = {{1, "Tray 1"}};
        laser.isDefault = true;
        kinemo::printers::SetPrintersForTesting({laser});
    }
    void TearDown() override
    {
        kinemo::printers::ClearPrintersForTesting();
        if (m_hadTz)
            setenv("TZ", m_tz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        ComdlgFolderTest::TearDown();
    }
    // The record points into the caller's buffer and m_frames, so both must outlive the dialog
    // call.
    OPENFILENAMEA FileRecord(char* buffer, DWORD size)
    {
        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof ofn;
        // The filter list ends with two NULs: the one written here and the one the literal adds
        // itself.
        ofn.lpstrFilter = "Pictures\0*.gif;*.png\0All files\0*.*\0";
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = buffer;
        ofn.nMaxFile = size;
        ofn.lpstrInitialDir = m_frames.c_str();
        ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
        return ofn;
    }
    std::string m_frames, m_tz;
    bool m_hadTz = false;
};

TEST_F(ComdlgSnapshots, OpenAndSave)
{
    char buffer[512] = "";
    OPENFILENAMEA ofn = FileRecord(buffer, sizeof buffer);
    {
        ScopedDialogScripts scripts({[](HWND dialog) {
            kinemo::testing::SelectFileDialogNames(dialog, {"logo.png"});
            ExpectStoredLook(dialog, "open");
        }});
        EXPECT_FALSE(GetOpenFileNameA(&ofn));
    }
    // The save dialog takes its proposed name from the buffer. Filter indexes count from 1, so 2
    // below is "All files".
    std::strcpy(buffer, "new animation.gif");
    ofn.nFilterIndex = 2;
    ScopedDialogScripts scripts({[](HWND dialog) { ExpectStoredLook(dialog, "save"); }});
    EXPECT_FALSE(GetSaveFileNameA(&ofn));
}

TEST_F(ComdlgSnapshots, ColourClosedAndFull)
{
    COLORREF custom[16];
    // Gives sixteen different colours, from (255, 255, 255) at i = 0 to (75, 255, 135) at i = 15,
    // so a swapped or missing box changes the image.
    for (int i = 0; i < 16; ++i)
        custom[i] = RGB(255 - i * 12, 255, 255 - i * 8);
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof cc;
    cc.rgbResult = RGB(0, 128, 192);
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT;
    {
        ScopedDialogScripts scripts({[](HWND dialog) { ExpectStoredLook(dialog, "colour"); }});
        EXPECT_FALSE(ChooseColorA(&cc));
    }
    // CC_RGBINIT is kept so that the full dialog starts from the same rgbResult as the closed one.
    cc.Flags = CC_RGBINIT | CC_FULLOPEN;
    ScopedDialogScripts scripts({[](HWND dialog) { ExpectStoredLook(dialog, "colour_full"); }});
    EXPECT_FALSE(ChooseColorA(&cc));
}

TEST_F(ComdlgSnapshots, Font)
{
    LOGFONTA lf{};
    // A negative height asks for a character height of 16 units; a positive one would mean the
    // cell height, which includes internal leading.
    lf.lfHeight = -16;
    lf.lfWeight = FW_NORMAL;
    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    CHOOSEFONTA cf{};
    cf.lStructSize = sizeof cf;
    cf.lpLogFont = &lf;
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
    ScopedDialogScripts scripts({[](HWND dialog) { ExpectStoredLook(dialog, "font"); }});
    EXPECT_FALSE(ChooseFontA(&cf));
}

// The selection can be set once the window exists, which BFFM_INITIALIZED reports. TRUE says that
// data is a path string rather than an item list; it is the lParam given in BROWSEINFOA.
int CALLBACK SnapshotBrowseCallback(HWND window, UINT message, LPARAM, LPARAM data)
{
    if (message == BFFM_INITIALIZED)
        SendMessageA(window, BFFM_SETSELECTIONA, TRUE, data);
    return 0;
}

TEST_F(ComdlgSnapshots, FolderBrowser)
{
    // The list shows the folder's ancestors, so the folder has a fixed place of its own.
    std::string fixed = "/tmp/kinemo-comdlg-snapshot";
    mkdir(fixed.c_str(), 0700);
    // Parents come before their children, since mkdir makes one level. Folders left by an earlier
    // run make it fail without effect.
    for (const char* folder : {"/frames", "/frames/walk", "/frames/run", "/sounds"})
        mkdir((fixed + folder).c_str(), 0700);
    std::string start = fixed + "/frames";
    BROWSEINFOA info{};
    info.lpszTitle = "Choose the folder of the frames:";
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS;
    info.lpfn = SnapshotBrowseCallback;
    info.lParam = reinterpret_cast<LPARAM>(start.c_str());
    ScopedDialogScripts scripts({[](HWND dialog) { ExpectStoredLook(dialog, "folder_browser"); }});
    EXPECT_EQ(SHBrowseForFolderA(&info), nullptr);
}

TEST_F(ComdlgSnapshots, PrintPrintSetupAndPageSetup)
{
    PRINTDLGA pd{};
    pd.lStructSize = sizeof pd;
    pd.Flags = PD_PAGENUMS | PD_NOSELECTION;
    pd.nMinPage = 1;
    pd.nMaxPage = 12;
    // Pages 2 to 5 lie within the allowed 1 to 12, and PD_PAGENUMS has the range chosen at the
    // start.
    pd.nFromPage = 2;
    pd.nToPage = 5;
    pd.nCopies = 2;
    {
        ScopedDialogScripts scripts({[](HWND dialog) { ExpectStoredLook(dialog, "print"); }});
        EXPECT_FALSE(PrintDlgA(&pd));
    }
    pd.Flags = PD_PRINTSETUP;
    {
        ScopedDialogScripts scripts({[](HWND dialog) { ExpectStoredLook(dialog, "print_setup"); }});
        EXPECT_FALSE(PrintDlgA(&pd));
    }
    PAGESETUPDLGA psd{};
    psd.lStructSize = sizeof psd;
    psd.Flags = PSD_INHUNDREDTHSOFMILLIMETERS | PSD_MARGINS;
    // Margins are in hundredths of a millimetre: 20 mm left and right, 25 mm top and bottom.
    psd.rtMargin = RECT{2000, 2500, 2000, 2500};
    ScopedDialogScripts scripts({[](HWND dialog) { ExpectStoredLook(dialog, "page_setup"); }});
    EXPECT_FALSE(PageSetupDlgA(&psd));
}

} // namespace
