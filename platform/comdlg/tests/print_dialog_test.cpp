/*
 * Tests the print and page setup dialogs and the printer queries against made-up printers handed
 * to kinemo::printers. PrintDialogTest installs two printers and a print record; PageSetupTest
 * reuses the printers but works on local records from Record. A successful dialog call leaves the
 * caller global memory blocks with the settings and device names, which Mode and Device read and
 * TearDown or Free releases. Scripts act while the modal call runs, and the paint hook works
 * through g_paintLog and g_skip, which a test sets before it opens the dialog.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "commdlg.h"
#include "kinemo_testing_ui.h"
#include "testing/common_dialogs.h"
#include "windows.h"
#include "winspool.h"

namespace {

using kinemo::testing::ScopedDialogScripts;
using kinemo::testing::ScopedMessageBoxResponder;

class PrintDialogTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Paper sizes are in tenths of a millimetre, so A4 is 2100 by 2970. The default printer is
        // handed over second, so code that simply took the first in the list would fail the tests.
        kinemo::printers::Printer office;
        office.name = "Office Laser";
        office.port = "ipp://office/laser";
        office.papers = {{DMPAPER_A4, "A4", {2100, 2970}},
                         {DMPAPER_LETTER, "Letter", {2159, 2794}}};
        office.bins = {{1, "Tray 1"}, {4, "Manual feed"}};
        office.maxCopies = 99;
        office.isDefault = true;
        kinemo::printers::Printer labels;
        labels.name = "Label Printer";
        labels.papers = {{27, "Envelope DL", {1100, 2200}}};
        labels.maxCopies = 5;
        kinemo::printers::SetPrintersForTesting({labels, office});
        m_pd.lStructSize = sizeof m_pd;
        m_pd.nMinPage = 1;
        m_pd.nMaxPage = 20;
        m_pd.nFromPage = 1;
        m_pd.nToPage = 20;
        m_pd.nCopies = 1;
    }
    void TearDown() override
    {
        // The blocks belong to the caller once a dialog function has made them; a test that never
        // got one leaves the handles null from m_pd's initialiser.
        if (m_pd.hDevMode)
            GlobalFree(m_pd.hDevMode);
        if (m_pd.hDevNames)
            GlobalFree(m_pd.hDevNames);
        kinemo::printers::ClearPrintersForTesting();
    }
    DEVMODEA Mode() const
    {
        DEVMODEA mode{};
        EXPECT_GE(GlobalSize(m_pd.hDevMode), sizeof mode);
        std::memcpy(&mode, GlobalLock(m_pd.hDevMode), sizeof mode);
        GlobalUnlock(m_pd.hDevMode);
        return mode;
    }
    std::string Device() const
    {
        auto* names = static_cast<const char*>(GlobalLock(m_pd.hDevNames));
        DEVNAMES header;
        std::memcpy(&header, names, sizeof header);
        // DEVNAMES holds offsets counted from the start of the block; the string is copied while
        // the block is still locked.
        std::string device = names + header.wDeviceOffset;
        GlobalUnlock(m_pd.hDevNames);
        return device;
    }
    PRINTDLGA m_pd{};
};

// PD_RETURNDEFAULT fills the blocks without a dialog, which the script's counter shows by staying
// 0. The paper is A4, the first that Office Laser lists.
TEST_F(PrintDialogTest, ReturnDefaultMakesTheBlocksOfTheDefaultPrinterWithoutAsking)
{
    m_pd.Flags = PD_RETURNDEFAULT;
    int dialogs = 0;
    ScopedDialogScripts scripts({[&](HWND) { ++dialogs; }});
    ASSERT_TRUE(PrintDlgA(&m_pd));
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(Device(), "Office Laser");
    DEVMODEA mode = Mode();
    EXPECT_STREQ(reinterpret_cast<const char*>(mode.dmDeviceName), "Office Laser");
    EXPECT_EQ(mode.dmPaperSize, DMPAPER_A4);
    EXPECT_EQ(mode.dmSize, sizeof(DEVMODEA));
    // Asking again with blocks in hand is the caller's mistake.
    EXPECT_FALSE(PrintDlgA(&m_pd));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(PDERR_RETDEFFAILURE));
}

// With pages 1 to 20 allowed, the four ranges fail because 0 is below the first page, 21 is past
// the last, 9 comes after 4, and the start is empty. Each gives one message and leaves the dialog
// open, so one script can try them all before 20 to 20 is accepted.
TEST_F(PrintDialogTest, PageNumbersOutsideTheRangeKeepTheDialogOpen)
{
    m_pd.Flags = PD_USEDEVMODECOPIES | PD_NOSELECTION;
    std::vector<std::string> messages;
    ScopedMessageBoxResponder answer([&](const kinemo::testing::MessageBoxCall& call) {
        messages.push_back(call.text);
        return IDOK;
    });
    bool selectionEnabled = true;
    ScopedDialogScripts scripts({[&](HWND dialog) {
        selectionEnabled = IsWindowEnabled(GetDlgItem(dialog, rad2)) != FALSE;
        CheckRadioButton(dialog, rad1, rad3, rad3);
        struct Range
        {
            const char* from;
            const char* to;
        };
        for (Range r : {Range{"0", "3"}, Range{"5", "21"}, Range{"9", "4"}, Range{"", "4"}}) {
            kinemo::testing::SetDialogText(dialog, edt1, r.from);
            kinemo::testing::SetDialogText(dialog, edt2, r.to);
            kinemo::testing::PressDialogButton(dialog, IDOK);
        }
        kinemo::testing::SetDialogText(dialog, edt1, "20");
        kinemo::testing::SetDialogText(dialog, edt2, "20");
        kinemo::testing::SetDialogText(dialog, edt3, "7");
        CheckDlgButton(dialog, chx2, BST_CHECKED);
        kinemo::testing::PressDialogButton(dialog, IDOK);
    }});
    ASSERT_TRUE(PrintDlgA(&m_pd));
    EXPECT_FALSE(selectionEnabled);
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_NE(messages[0].find("1 and 20"), std::string::npos) << messages[0];
    EXPECT_EQ(m_pd.Flags & (PD_PAGENUMS | PD_SELECTION), static_cast<DWORD>(PD_PAGENUMS));
    EXPECT_EQ(m_pd.nFromPage, 20);
    EXPECT_EQ(m_pd.nToPage, 20);
    // With PD_USEDEVMODECOPIES the copies and collation go into the settings block.
    EXPECT_EQ(m_pd.nCopies, 1);
    DEVMODEA mode = Mode();
    EXPECT_EQ(mode.dmCopies, 7);
    EXPECT_EQ(mode.dmCollate, DMCOLLATE_TRUE);
    EXPECT_EQ(m_pd.Flags & PD_COLLATE, 0u);
}

// Without PD_USEDEVMODECOPIES the count goes to nCopies and dmCopies stays 1; were both 5, a
// caller that repeats the job would print 25 copies.
TEST_F(PrintDialogTest, WithoutDevmodeCopiesTheCallerPrintsTheCopies)
{
    m_pd.Flags = PD_NOPAGENUMS | PD_HIDEPRINTTOFILE;
    bool pagesEnabled = true, fileVisible = true;
    ScopedDialogScripts scripts({[&](HWND dialog) {
        pagesEnabled = IsWindowEnabled(GetDlgItem(dialog, rad3)) != FALSE;
        fileVisible = IsWindowVisible(GetDlgItem(dialog, chx1)) != FALSE;
        // The printer is chosen before the count is typed; its maxCopies of 5 cuts the 9 down, and
        // its only paper, 27, ends up in the settings.
        ASSERT_TRUE(kinemo::testing::ChooseComboText(dialog, cmb4, "Label Printer"));
        kinemo::testing::SetDialogText(dialog, edt3, "9"); // more than it can: 5
        CheckDlgButton(dialog, chx2, BST_CHECKED);
        kinemo::testing::PressDialogButton(dialog, IDOK);
    }});
    ASSERT_TRUE(PrintDlgA(&m_pd));
    EXPECT_FALSE(pagesEnabled);
    EXPECT_FALSE(fileVisible);
    EXPECT_EQ(Device(), "Label Printer");
    EXPECT_EQ(m_pd.nCopies, 5);
    EXPECT_EQ(Mode().dmCopies, 1);
    EXPECT_NE(m_pd.Flags & PD_COLLATE, 0u);
    EXPECT_EQ(Mode().dmPaperSize, 27);
}

// The first call only obtains the default blocks; the second takes them as its starting point and
// writes into the same memory.
TEST_F(PrintDialogTest, PrintSetupChangesPaperAndOrientationAndCancelChangesNothing)
{
    m_pd.Flags = PD_RETURNDEFAULT;
    ASSERT_TRUE(PrintDlgA(&m_pd));
    HGLOBAL modeBefore = m_pd.hDevMode;
    // The flags are replaced, not extended, since PD_RETURNDEFAULT would be refused now that the
    // blocks exist.
    m_pd.Flags = PD_PRINTSETUP;
    ScopedDialogScripts scripts({[&](HWND dialog) {
        ASSERT_TRUE(kinemo::testing::ChooseComboText(dialog, cmb2, "Letter"));
        ASSERT_TRUE(kinemo::testing::ChooseComboText(dialog, cmb3, "Manual feed"));
        CheckRadioButton(dialog, rad1, rad2, rad2);
        kinemo::testing::PressDialogButton(dialog, IDOK);
    }});
    ASSERT_TRUE(PrintDlgA(&m_pd));
    EXPECT_EQ(m_pd.hDevMode, modeBefore) << "a large enough block is written in place";
    DEVMODEA mode = Mode();
    EXPECT_EQ(mode.dmPaperSize, DMPAPER_LETTER);
    EXPECT_EQ(mode.dmDefaultSource, 4);
    EXPECT_EQ(mode.dmOrientation, DMORIENT_LANDSCAPE);

    ScopedDialogScripts cancel({[&](HWND dialog) {
        kinemo::testing::ChooseComboText(dialog, cmb2, "A4");
        kinemo::testing::PressDialogButton(dialog, IDCANCEL);
    }});
    EXPECT_FALSE(PrintDlgA(&m_pd));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(Mode().dmPaperSize, DMPAPER_LETTER);
}

TEST_F(PrintDialogTest, NoPrinterAndPrinterDcsAnswerTheirErrors)
{
    kinemo::printers::SetPrintersForTesting({});
    m_pd.Flags = PD_RETURNDEFAULT;
    EXPECT_FALSE(PrintDlgA(&m_pd));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(PDERR_NODEFAULTPRN));
    PAGESETUPDLGA psd{};
    psd.lStructSize = sizeof psd;
    EXPECT_FALSE(PageSetupDlgA(&psd));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(PDERR_NODEFAULTPRN));
}

// The enumeration follows the usual Win32 pattern: a first call without a buffer reports the size
// and a second fills it. There is no fixture here, so the test must clear the printers itself at
// the end.
TEST(PrinterCatalogue, EnumerationDefaultAndCapabilities)
{
    kinemo::printers::Printer one;
    one.name = "One";
    one.papers = {{DMPAPER_A4, "A4", {2100, 2970}}, {DMPAPER_A5, "A5", {1480, 2100}}};
    kinemo::printers::Printer two;
    two.name = "Two";
    two.isDefault = true;
    kinemo::printers::SetPrintersForTesting({one, two});
    DWORD needed = 0, returned = 0;
    EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(
        EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &returned));
    ASSERT_EQ(returned, 2u);
    // The name pointers in these records lead into the same buffer, so it must outlive info.
    auto* info = reinterpret_cast<PRINTER_INFO_4A*>(buffer.data());
    EXPECT_STREQ(info[0].pPrinterName, "One");
    EXPECT_NE(info[1].Attributes & PRINTER_ATTRIBUTE_DEFAULT, 0u);
    char name[8];
    DWORD size = sizeof name;
    ASSERT_TRUE(GetDefaultPrinterA(name, &size));
    EXPECT_STREQ(name, "Two");
    EXPECT_EQ(DeviceCapabilitiesA("One", "", DC_PAPERS, nullptr, nullptr), 2);
    char names[2 * 64];
    EXPECT_EQ(DeviceCapabilitiesA("One", "", DC_PAPERNAMES, names, nullptr), 2);
    // Each paper name takes a fixed 64 characters, so the second starts at offset 64.
    EXPECT_STREQ(names + 64, "A5");
    POINT sizes[2];
    DeviceCapabilitiesA("One", "", DC_PAPERSIZE, reinterpret_cast<LPSTR>(sizes), nullptr);
    EXPECT_EQ(sizes[1].y, 2100);
    EXPECT_EQ(DeviceCapabilitiesA("Nobody", "", DC_PAPERS, nullptr, nullptr), -1);
    kinemo::printers::ClearPrintersForTesting();
}

// ---- Page setup ---------------------------------------------------------------------------------

std::vector<UINT>* g_paintLog = nullptr;
// The one paint message that the hook answers with TRUE; 0 lies outside the logged range and so
// skips nothing.
UINT g_skip = 0;
UINT_PTR CALLBACK LoggingPaintHook(HWND, UINT message, WPARAM, LPARAM)
{
    if (message >= WM_PSD_PAGESETUPDLG && message <= WM_PSD_YAFULLPAGERECT) {
        g_paintLog->push_back(message);
        return message == g_skip;
    }
    return 0;
}

class PageSetupTest : public PrintDialogTest
{
  protected:
    PAGESETUPDLGA Record(DWORD flags)
    {
        PAGESETUPDLGA psd{};
        psd.lStructSize = sizeof psd;
        psd.Flags = flags;
        return psd;
    }
    // Needed after each successful call, since the record is a local and TearDown knows only m_pd.
    void Free(PAGESETUPDLGA& psd)
    {
        GlobalFree(psd.hDevMode);
        GlobalFree(psd.hDevNames);
    }
    // The white pixels of the sample page box.
    static int WhitePixels(HWND dialog)
    {
        HWND sample = GetDlgItem(dialog, rct1);
        // The repaint is forced and finished before the snapshot; it also makes the page paint
        // hook run, which the hook test relies on.
        InvalidateRect(sample, nullptr, TRUE);
        kinemo::testing::PumpUntilIdle();
        kinemo::testing::Snapshot shot = kinemo::testing::SnapshotWindow(dialog);
        RECT r, frame;
        GetWindowRect(sample, &r);
        GetWindowRect(dialog, &frame);
        int count = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                count += shot.at(x - frame.left, y - frame.top) == 0xFFFFFF;
        return count;
    }
};

// Margins run left, top, right, bottom. Against a minimum of 500, 400, 300, 200, the left 100
// becomes 500, the right 200 becomes 300 and the bottom 700 stays. The top 600 would pass, but the
// typed 0.1 is 100 thousandths of an inch or 10 hundredths of a millimetre, so it becomes 400.
TEST_F(PageSetupTest, MarginsAreRaisedToTheMinimumInBothUnits)
{
    for (DWORD unit : {static_cast<DWORD>(PSD_INTHOUSANDTHSOFINCHES),
                       static_cast<DWORD>(PSD_INHUNDREDTHSOFMILLIMETERS)}) {
        PAGESETUPDLGA psd = Record(unit | PSD_MINMARGINS | PSD_MARGINS);
        psd.rtMinMargin = RECT{500, 400, 300, 200};
        psd.rtMargin = RECT{100, 600, 200, 700};
        std::string shownLeft, typedTop;
        ScopedDialogScripts scripts({[&](HWND dialog) {
            char text[32];
            GetDlgItemTextA(dialog, edt4, text, sizeof text);
            shownLeft = text;
            // A typed top margin below the minimum is raised too.
            kinemo::testing::SetDialogText(dialog, edt5, "0.1");
            kinemo::testing::PressDialogButton(dialog, IDOK);
        }});
        ASSERT_TRUE(PageSetupDlgA(&psd)) << unit;
        // The same 500 is half an inch or 5 mm; the box shows two decimals for inches and one for
        // millimetres.
        EXPECT_EQ(shownLeft, unit == PSD_INTHOUSANDTHSOFINCHES ? "0.50" : "5.0");
        EXPECT_EQ(psd.rtMargin.left, 500);
        EXPECT_EQ(psd.rtMargin.top, 400);
        EXPECT_EQ(psd.rtMargin.right, 300);
        EXPECT_EQ(psd.rtMargin.bottom, 700);
        EXPECT_NE(psd.Flags & unit, 0u);
        // A4 is 210 by 297 mm; divided by 25.4 that is 8.268 by 11.693 inches.
        POINT a4 = unit == PSD_INTHOUSANDTHSOFINCHES ? POINT{8268, 11693} : POINT{21000, 29700};
        EXPECT_EQ(psd.ptPaperSize.x, a4.x);
        EXPECT_EQ(psd.ptPaperSize.y, a4.y);
        Free(psd);
    }
}

// Only the country part differs between the two locales, and it is read anew at each call: US
// gives inches and a margin of 1000, one inch; DE gives hundredths of a millimetre and 2500, 25
// mm.
TEST_F(PageSetupTest, TheLocaleDecidesTheUnitsAndReturnDefaultAsksNothing)
{
    setenv("LC_MEASUREMENT", "zz_US", 1);
    setenv("LC_ALL", "", 1);
    // LC_ALL takes precedence over LC_MEASUREMENT, so it must be gone for the test's setting to
    // count.
    unsetenv("LC_ALL");
    PAGESETUPDLGA psd = Record(PSD_RETURNDEFAULT);
    ASSERT_TRUE(PageSetupDlgA(&psd));
    EXPECT_NE(psd.Flags & PSD_INTHOUSANDTHSOFINCHES, 0u);
    EXPECT_EQ(psd.rtMargin.left, 1000);
    Free(psd);
    setenv("LC_MEASUREMENT", "zz_DE", 1);
    psd = Record(PSD_RETURNDEFAULT);
    ASSERT_TRUE(PageSetupDlgA(&psd));
    EXPECT_NE(psd.Flags & PSD_INHUNDREDTHSOFMILLIMETERS, 0u);
    EXPECT_EQ(psd.rtMargin.left, 2500);
    Free(psd);
    unsetenv("LC_MEASUREMENT");
}

// Skipping the full page message leaves the page undrawn, but the later parts are still announced;
// skipping the first message ends the whole sequence.
TEST_F(PageSetupTest, ThePaintHookHearsEachPartInOrderAndTrueSkipsIt)
{
    std::vector<UINT> log;
    g_paintLog = &log;
    struct Case
    {
        UINT skip;
        std::vector<UINT> expected;
        bool pageDrawn;
    };
    const std::vector<UINT> all = {WM_PSD_PAGESETUPDLG, WM_PSD_FULLPAGERECT, WM_PSD_MINMARGINRECT,
                                   WM_PSD_MARGINRECT, WM_PSD_GREEKTEXTRECT};
    const Case cases[] = {
        {0, all, true},
        {WM_PSD_FULLPAGERECT, all, false},
        {WM_PSD_PAGESETUPDLG, {WM_PSD_PAGESETUPDLG}, false},
    };
    for (const Case& c : cases) {
        g_skip = c.skip;
        PAGESETUPDLGA psd = Record(PSD_ENABLEPAGEPAINTHOOK | PSD_INTHOUSANDTHSOFINCHES);
        psd.lpfnPagePaintHook = LoggingPaintHook;
        int white = 0;
        ScopedDialogScripts scripts({[&](HWND dialog) {
            // Opening the dialog may already have painted the sample; clearing here keeps only the
            // messages that follow.
            log.clear();
            white = WhitePixels(dialog);
            kinemo::testing::PressDialogButton(dialog, IDCANCEL);
        }});
        EXPECT_FALSE(PageSetupDlgA(&psd));
        EXPECT_EQ(log, c.expected) << c.skip;
        EXPECT_EQ(white > 100, c.pageDrawn) << c.skip;
    }
    // An envelope adds its stamp and address parts.
    kinemo::printers::Printer envelopes;
    envelopes.name = "Envelopes";
    envelopes.papers = {{27, "Envelope DL", {1100, 2200}}};
    kinemo::printers::SetPrintersForTesting({envelopes});
    // The last case left a message to skip, which would cut this sequence short.
    g_skip = 0;
    PAGESETUPDLGA psd = Record(PSD_ENABLEPAGEPAINTHOOK);
    psd.lpfnPagePaintHook = LoggingPaintHook;
    ScopedDialogScripts scripts({[&](HWND dialog) {
        log.clear();
        WhitePixels(dialog);
        kinemo::testing::PressDialogButton(dialog, IDCANCEL);
    }});
    EXPECT_FALSE(PageSetupDlgA(&psd));
    std::vector<UINT> envelope = all;
    envelope.push_back(WM_PSD_ENVSTAMPRECT);
    envelope.push_back(WM_PSD_YAFULLPAGERECT);
    EXPECT_EQ(log, envelope);
    // log is a local, so the global must not keep pointing to it.
    g_paintLog = nullptr;
}

// The hook runs before the dialog handles a message. Text it writes at WM_INITDIALOG must reach
// the record like a typed margin, so 0.75 inches reads as 750 by the time OK arrives.
UINT_PTR CALLBACK SetupHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* psd = reinterpret_cast<PAGESETUPDLGA*>(lParam);
        EXPECT_NE(psd->Flags & PSD_ENABLEPAGESETUPHOOK, 0u);
        SetDlgItemTextA(dialog, edt6, "0.75"); // as a caller's hook writes the stored margins
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        // The hook sees the margins typed so far before the dialog acts.
        auto* psd = reinterpret_cast<PAGESETUPDLGA*>(GetPropA(dialog, "test.record"));
        if (psd) {
            EXPECT_EQ(psd->rtMargin.right, 750);
        }
    }
    return 0;
}

TEST_F(PageSetupTest, TheSetupHookSeesTheRecordFirstAndTheMarginsAsTyped)
{
    PAGESETUPDLGA psd = Record(PSD_ENABLEPAGESETUPHOOK | PSD_INTHOUSANDTHSOFINCHES);
    psd.lpfnPageSetupHook = SetupHook;
    ScopedDialogScripts scripts({[&](HWND dialog) {
        SetPropA(dialog, "test.record", &psd);
        kinemo::testing::PressDialogButton(dialog, IDOK);
        RemovePropA(dialog, "test.record");
    }});
    ASSERT_TRUE(PageSetupDlgA(&psd));
    EXPECT_EQ(psd.rtMargin.right, 750);
    EXPECT_EQ(psd.rtMargin.left, 1000);
    Free(psd);
}

} // namespace
