// The page setups with their hooks, the preview flags that bring a preview back, the sample
// page's grid, the picture's layout in its dialog, and both previews with their buttons.
#include "print_test_support.h"

#include <shell/animation_doc.h>
#include <shell/child_frame.h>
#include <shell/color_environment.h>
#include <shell/frame_strip_view.h>
#include <shell/main_frame.h>
#include <shell/print_services.h>
#include <shell/shell_ids.h>

#include "resources/print_ids.h"

#include <model/frame_set.h>

#include <afxdlgs.h>
#include <afxprint.h>
#include <dlgs.h>

#include "gdi/printing.h"
#include "testing/common_dialogs.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace shell_test {
namespace {

using kinemo::testing::PumpUntilIdle;
using kinemo::testing::ScopedDialogScripts;

// The PDF printer with A4 and an unprintable quarter inch all round.
kinemo::printers::Printer EdgedPrinter()
{
    kinemo::printers::Printer printer = kinemo::gdi::pdf_printer();
    // The paper size is in tenths of a millimetre and the four edges are in hundredths: 2100 is
    // 210 mm, and 635 is 6.35 mm, the quarter inch that the tests expect as the smallest margin.
    printer.papers = {{DMPAPER_A4, "A4", {2100, 2970}, {635, 635, 635, 635}, "iso_a4_210x297mm"}};
    // At 100 dots an inch, sizes in inches turn into round pixel counts: the picture preview test
    // expects 400 pixels for 4 inches and 25 for the unprintable quarter inch.
    printer.dpi = 100;
    printer.isDefault = true;
    return printer;
}

// Gives the text of a dialog item, cut at 63 characters. The buffer starts zeroed, so an item that
// does not exist reads as an empty string.
std::string ItemText(HWND dialog, int id)
{
    char text[64] = "";
    ::GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// The WM_COMMAND messages of an id waiting for a window, taken out of its queue.
int TakePostedCommands(HWND window, UINT id)
{
    // Counts without waiting and without running the commands. Because the messages are removed, a
    // second call counts only what was posted since the first.
    int found = 0;
    MSG message;
    std::vector<MSG> others;
    // The window filter also lets through messages for child windows, so the commands put back
    // later go to the window stored in the message and not to the window passed in.
    while (::PeekMessageA(&message, window, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
        if (LOWORD(message.wParam) == id)
            ++found;
        else
            others.push_back(message);
    }
    // The other commands go back only after the loop has ended. Posted inside it, they would be
    // fetched again at once and the loop would not finish.
    for (const MSG& other : others)
        ::PostMessageA(other.hwnd, other.message, other.wParam, other.lParam);
    return found;
}

class PrintSetup : public PrintFixture
{
  protected:
    kinemo::printers::Printer TestPrinter() const override { return EdgedPrinter(); }
    // A document of frames 64 x 32, red on the left and blue on the right, in a strip window.
    CFrameStripView* Open(int count)
    {
        // Odd rows get 1 added to the blue byte: the left half is 0xD02020 on row 0 and 0xD02021
        // on row 1. Tests that compare exact colours must therefore mind the row.
        return OpenFrames(count, 64, 32, [](int, int64_t x, int64_t y) {
            return uint32_t(x < 32 ? 0xD02020 : 0x2020D0) + uint32_t(y & 1);
        });
    }
    // MFC puts the preview view in the main frame's first pane, so the pane's class tells whether
    // a preview is open. The result is null when another window is there. Ask again after a
    // preview closes, since its view is destroyed with it.
    CPreviewView* Preview()
    {
        CWnd* pane = m_frame->GetDlgItem(AFX_IDW_PANE_FIRST);
        return pane && pane->IsKindOf(RUNTIME_CLASS(CPreviewView))
                   ? static_cast<CPreviewView*>(pane)
                   : nullptr;
    }
    // Formats inches as the dialogs show them, rounded to whole page units first: 0.25 inch is 250
    // units at 1000 an inch and 635 at 2540. This keeps the tests independent of the unit in use.
    CString Units(double inches) const
    {
        return FormatPageUnits(LONG(std::lround(inches * m_u)), m_u);
    }
};

// The script works inside the modal dialog and copies what it sees into locals, which are compared
// after the dialog has closed. A first run ends with OK and a second with Cancel, and the stored
// margins are read after both.
TEST_F(PrintSetup, SheetMarginsAreRaisedToTheMinimumAndStoredOnOkOnly)
{
    std::string shown;
    {
        ScopedDialogScripts scripts({[&](HWND dialog) {
            // In the common page setup dialog edt4 is the left margin and edt5 the top one.
            shown = ItemText(dialog, edt4);
            ExpectLooksAsStored(kinemo::testing::SnapshotWindow(dialog), "page_setup_sheets");
            // Only the top margin is typed. The left and right values checked later therefore come
            // from the raised minimum and not from the script.
            kinemo::testing::SetDialogText(dialog, edt5, static_cast<LPCSTR>(Units(1.0)));
            kinemo::testing::PressDialogButton(dialog, IDOK);
        }});
        // The call returns only once the script has pressed a button, so the script must be
        // registered before it.
        PageSetupSheets();
        EXPECT_EQ(scripts.ran(), 1);
    }
    // The stored 0 was shown as the quarter inch the printer cannot reach.
    EXPECT_EQ(shown, std::string(static_cast<LPCSTR>(Units(0.25))));
    RECT margins = LoadPrintSettings().sheetMargins;
    EXPECT_EQ(margins.left, std::lround(0.25 * m_u));
    EXPECT_EQ(margins.top, m_u);
    EXPECT_EQ(margins.right, std::lround(0.25 * m_u));

    // Cancel keeps what was stored; a text that is no number keeps the old value.
    {
        ScopedDialogScripts scripts({[&](HWND dialog) {
            // Two inches differ from the stored one inch, so a value stored in spite of Cancel
            // would show in the check below.
            kinemo::testing::SetDialogText(dialog, edt5, static_cast<LPCSTR>(Units(2.0)));
            kinemo::testing::PressDialogButton(dialog, IDCANCEL);
        }});
        PageSetupSheets();
    }
    EXPECT_EQ(LoadPrintSettings().sheetMargins.top, m_u);
    // SetUp cleared the preview flags, so closing the setup must not ask for a preview.
    EXPECT_EQ(TakePostedCommands(m_frame->m_hWnd, ID_PREVIEW_SHEETS), 0);
}

TEST_F(PrintSetup, NoPrinterNoPageSetup)
{
    // Both places are emptied: the list of printers and the printer the application itself has
    // selected.
    kinemo::printers::SetPrintersForTesting({});
    m_app->SelectPrinter(nullptr, nullptr, FALSE);
    // The script is a safety net: a dialog that opened by mistake would be closed instead of
    // blocking the test, and the count of scripts run would no longer be 0.
    ScopedDialogScripts scripts(
        {[](HWND dialog) { kinemo::testing::PressDialogButton(dialog, IDOK); }});
    PageSetupSheets();
    EXPECT_EQ(scripts.ran(), 0);
}

TEST_F(PrintSetup, PreviewFlagsPostTheirPreviewOnceWhenTheSetupCloses)
{
    CFrameStripView* view = Open(2);
    ASSERT_NE(view, nullptr);
    // The flag is set by hand here, without opening a preview first.
    GetPrintState().sheetPreview = true;
    // Run 0 cancels and run 1 presses OK. The first closing uses up the flag even though it is a
    // Cancel, so the counts are 1 and then 0.
    for (int run = 0; run < 2; ++run) {
        ScopedDialogScripts scripts({[run](HWND dialog) {
            kinemo::testing::PressDialogButton(dialog, run == 0 ? IDCANCEL : IDOK);
        }});
        PageSetupSheets();
        // Taking the command out of the queue also keeps the preview from really opening when
        // messages are next pumped.
        EXPECT_EQ(TakePostedCommands(m_frame->m_hWnd, ID_PREVIEW_SHEETS), run == 0 ? 1 : 0);
    }
    EXPECT_FALSE(GetPrintState().sheetPreview);

    // The picture setup has its own flag and command. Here both runs end with OK, so only the
    // used-up flag can explain the different counts.
    GetPrintState().picturePreview = true;
    for (int run = 0; run < 2; ++run) {
        ScopedDialogScripts scripts(
            {[](HWND dialog) { kinemo::testing::PressDialogButton(dialog, IDOK); }});
        PageSetupPicture(view);
        EXPECT_EQ(scripts.ran(), 1);
        EXPECT_EQ(TakePostedCommands(m_frame->m_hWnd, ID_PREVIEW_PICTURE), run == 0 ? 1 : 0);
    }
}

TEST_F(PrintSetup, SheetSampleShowsTheGridOfOneInchCells)
{
    CPageSetupDialog& dialog = GetPageSetupDialog();
    // The unit is forced to thousandths of an inch, because the numbers below would mean something
    // else in hundredths of a millimetre.
    dialog.m_psd.Flags =
        (dialog.m_psd.Flags & ~DWORD(PSD_INHUNDREDTHSOFMILLIMETERS)) | PSD_INTHOUSANDTHSOFINCHES;
    // 8500 less two margins of 250 leaves 8000, and 11000 less 500 leaves 10500: the 8 by 10.5
    // inches that the sample of 80 by 105 pixels stands for.
    dialog.m_psd.ptPaperSize = {8500, 11000};
    dialog.m_psd.rtMargin = {250, 250, 250, 250};
    // A sample of 80 pixels for 8 inches of printable width: 10 pixels an inch.
    BITMAPINFO info{};
    // The negative height makes the bitmap top-down, so pixel (x, y) is element y * 80 + x. Rows
    // of 32-bit pixels need no padding.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 80, -105, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = ::CreateCompatibleDC(nullptr);
    HBITMAP bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    RECT white = {0, 0, 80, 105};
    ::FillRect(dc, &white, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    RECT sample = {0, 0, 80, 105};
    // A hook result other than 0 tells the common dialog that this part is already drawn; 0 lets
    // the dialog go on with its own drawing. The sample text area must give 1 and the margin
    // rectangle 0.
    EXPECT_EQ(SheetPaintHook(nullptr, WM_PSD_GREEKTEXTRECT, reinterpret_cast<WPARAM>(dc),
                             reinterpret_cast<LPARAM>(&sample)),
              1u);
    EXPECT_EQ(SheetPaintHook(nullptr, WM_PSD_MARGINRECT, reinterpret_cast<WPARAM>(dc),
                             reinterpret_cast<LPARAM>(&sample)),
              0u);
    // The mask drops the unused fourth byte, so that a pixel compares as 0xRRGGBB.
    auto pixel = [&](int x, int y) { return static_cast<uint32_t*>(bits)[y * 80 + x] & 0xFFFFFF; };
    // 8 inches: 5 columns, offset a quarter inch; 10.5 inches less the header: 6 rows.
    int columns = 0, rows = 0, offset = 0;
    LayoutGrid(1000, 1000, 0, 0, 8000, 10500, &columns, &rows, &offset);
    EXPECT_EQ(columns, 5);
    EXPECT_EQ(rows, 6);
    int filled = 0;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            // Cell origins are in thousandths of an inch and a pixel covers 100 of them. A cell is
            // 10 pixels wide, so adding 5 reaches its middle: an origin of 1000 gives pixel 10 + 5
            // = 15.
            POINT at = GridCellOrigin(column, row, 0, 0, 1000, 1000, offset);
            filled += pixel(at.x / 100 + 5, at.y / 100 + 5) == 0xC0C0C0;
        }
    EXPECT_EQ(filled, columns * rows);
    // Between the cells the page stays white.
    EXPECT_EQ(pixel(offset / 100 + 2, 12), 0xFFFFFFu);
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
}

TEST_F(PrintSetup, PictureSetupKeepsProportionsAndFitsThePage)
{
    CFrameStripView* view = Open(1);
    ASSERT_NE(view, nullptr);
    std::string width, height, fitWidth;
    bool sizeEnabledWhenFit = true;
    bool keptOld = true;
    {
        // Checking a box with CheckDlgButton, or setting a text from code, does not make the
        // dialog act as a user's click or leaving the field would. The BN_CLICKED and EN_KILLFOCUS
        // notifications are therefore sent by hand after the changes.
        ScopedDialogScripts scripts({[&](HWND dialog) {
            ExpectLooksAsStored(kinemo::testing::SnapshotWindow(dialog), "page_setup_picture");
            ::CheckDlgButton(dialog, IDC_PICTURE_KEEP_PROPORTIONS, BST_CHECKED);
            ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_PICTURE_KEEP_PROPORTIONS, BN_CLICKED),
                           0);
            // A typed 0 (or a text that is no number) keeps the old size.
            const std::string before = ItemText(dialog, IDC_PICTURE_WIDTH);
            // Zero, a negative number and plain text are tried in turn. After the field loses the
            // focus it must show the earlier width again, and one failure is enough to leave
            // keptOld false.
            for (const char* typed : {"0", "-1", "wide"}) {
                kinemo::testing::SetDialogText(dialog, IDC_PICTURE_WIDTH, typed);
                ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_PICTURE_WIDTH, EN_KILLFOCUS), 0);
                keptOld = keptOld && ItemText(dialog, IDC_PICTURE_WIDTH) == before;
            }
            // With proportions kept, the height follows from the width: 2 inches * 32 / 64 = 1
            // inch.
            kinemo::testing::SetDialogText(dialog, IDC_PICTURE_WIDTH,
                                           static_cast<LPCSTR>(Units(2.0)));
            ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_PICTURE_WIDTH, EN_KILLFOCUS), 0);
            width = ItemText(dialog, IDC_PICTURE_WIDTH);
            height = ItemText(dialog, IDC_PICTURE_HEIGHT);
            kinemo::testing::PressDialogButton(dialog, IDOK);
        }});
        PageSetupPicture(view);
        EXPECT_EQ(scripts.ran(), 1);
    }
    EXPECT_TRUE(keptOld);
    // The 2 : 1 frame: two inches wide, one high.
    EXPECT_EQ(width, std::string(static_cast<LPCSTR>(Units(2.0))));
    EXPECT_EQ(height, std::string(static_cast<LPCSTR>(Units(1.0))));
    PrintSettings stored = LoadPrintSettings();
    EXPECT_TRUE(stored.keepProportions);
    // Stored sizes are in page units, so 2 inches are 2000 units at 1000 an inch.
    EXPECT_EQ(stored.pictureWidth, 2 * m_u);
    EXPECT_EQ(stored.pictureHeight, m_u);
    // The preview picture has the frame's own size in pixels, whatever size was typed for the
    // printed picture.
    EXPECT_EQ(GetPrintState().previewSize.cx, 64);
    EXPECT_EQ(GetPrintState().previewSize.cy, 32);

    // Fit to page: the area within the minimum margins, the size edits disabled; a typed size
    // of 0 would have kept the old one. Cancel stores nothing.
    {
        ScopedDialogScripts scripts({[&](HWND dialog) {
            ::CheckDlgButton(dialog, IDC_PICTURE_FIT_TO_PAGE, BST_CHECKED);
            ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_PICTURE_FIT_TO_PAGE, BN_CLICKED), 0);
            // Both values are read while the dialog is still open, after the click has been
            // handled and before Cancel destroys the controls.
            fitWidth = ItemText(dialog, IDC_PICTURE_WIDTH);
            sizeEnabledWhenFit = ::IsWindowEnabled(::GetDlgItem(dialog, IDC_PICTURE_WIDTH));
            kinemo::testing::PressDialogButton(dialog, IDCANCEL);
        }});
        PageSetupPicture(view);
    }
    EXPECT_FALSE(sizeEnabledWhenFit);
    LONG fitted = 0;
    // The shown text is turned back into page units, so the check does not depend on how the
    // number is written. Without a successful parse the comparison below would mean nothing.
    ASSERT_TRUE(ParsePageUnits(fitWidth.c_str(), m_u, &fitted));
    // A4 is 210 mm wide: 8268 thousandths of an inch or 21000 hundredths of a millimetre. Less a
    // quarter inch on both sides this leaves 7768 or 19730, and the tolerance of 2 allows for
    // rounding.
    const LONG paperWidth = m_u == 1000 ? 8268 : 21000;
    EXPECT_NEAR(fitted, paperWidth - 2 * std::lround(0.25 * m_u), 2);
    EXPECT_FALSE(LoadPrintSettings().fitToPage);
}

// The picture setup prepares its preview picture; cancelled at once.
void OpenAndCancelPictureSetup(CFrameStripView* view)
{
    // Cancel discards the settings, but the picture stays in the shared print state, where the
    // callers then look at its bitmap and palette.
    ScopedDialogScripts scripts(
        {[](HWND dialog) { kinemo::testing::PressDialogButton(dialog, IDCANCEL); }});
    PageSetupPicture(view);
}

// The preview picture's pixels (read back from its bitmap).
std::vector<uint32_t> PreviewPixels()
{
    // Gives the pixels row by row from the top as 0xRRGGBB, or an empty vector when the bitmap
    // cannot be read in full. Callers check the size before they index.
    const PrintState& state = GetPrintState();
    std::vector<uint32_t> pixels(size_t(state.previewSize.cx) * state.previewSize.cy);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = state.previewSize.cx;
    // A negative height asks for the top row first, so element 0 is the top left pixel and element
    // 63 the end of row 0 in a picture 64 wide.
    info.bmiHeader.biHeight = -state.previewSize.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    HDC screen = ::GetDC(nullptr);
    // GetDIBits returns the number of rows it copied. Anything but the full height empties the
    // result, so that half-read pixels are never compared.
    const int rows = ::GetDIBits(screen, state.previewBitmap, 0, UINT(state.previewSize.cy),
                                 pixels.data(), &info, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    if (rows != state.previewSize.cy)
        pixels.clear();
    for (uint32_t& pixel : pixels)
        pixel &= 0xFFFFFF;
    return pixels;
}

// On a palette screen the preview keeps to the program's 256 colours.
class PrintSetupOnPaletteScreen : public PrintSetup
{
  protected:
    void SetUp() override
    {
        // The probe must be in place before the base SetUp starts the application, so that it
        // already sees an 8-bit screen. The previous probe is kept for TearDown.
        m_previous = CColorEnvironment::SetScreenDepthProbe([] { return 8; });
        PrintSetup::SetUp();
    }
    void TearDown() override
    {
        // The application is ended first, while the 8-bit probe still holds; only then does the
        // previous probe return for later tests.
        PrintSetup::TearDown();
        CColorEnvironment::SetScreenDepthProbe(m_previous);
    }
    CColorEnvironment::ScreenDepthProbe m_previous = nullptr;
};

TEST_F(PrintSetupOnPaletteScreen, ThePreviewPictureIsReducedToTheProgramsPalette)
{
    // Checks that the probe took effect, since the rest of the test means nothing at another
    // depth.
    ASSERT_EQ(m_app->GetScreenDepth(), 8);
    CFrameStripView* view = Open(1);
    ASSERT_NE(view, nullptr);
    OpenAndCancelPictureSetup(view);
    ASSERT_NE(GetPrintState().previewBitmap, nullptr);
    ASSERT_NE(GetPrintState().previewPalette, nullptr);
    const RGBQUAD* table = nullptr;
    ASSERT_EQ(m_app->GetStaticPalette(&table), VE_SUCCESS);
    // Table colours, palette entries and pixels are all packed as 0xRRGGBB, so one set serves for
    // looking up the last two.
    std::set<uint32_t> palette;
    for (int i = 0; i < 256; ++i)
        palette.insert(uint32_t(table[i].rgbRed) << 16 | table[i].rgbGreen << 8 | table[i].rgbBlue);
    PALETTEENTRY entries[256];
    ASSERT_EQ(::GetPaletteEntries(GetPrintState().previewPalette, 0, 256, entries), 256u);
    // The frame's colours are not among them: only a reduction brings the picture there.
    ASSERT_FALSE(palette.count(0xD02020u));
    for (const PALETTEENTRY& entry : entries)
        EXPECT_TRUE(palette.count(uint32_t(entry.peRed) << 16 | entry.peGreen << 8 | entry.peBlue));
    const std::vector<uint32_t> pixels = PreviewPixels();
    ASSERT_EQ(pixels.size(), 64u * 32u);
    for (uint32_t pixel : pixels)
        ASSERT_TRUE(palette.count(pixel)) << std::hex << pixel;
}

TEST_F(PrintSetup, OnATrueColourScreenThePreviewKeepsItsColours)
{
    CFrameStripView* view = Open(1);
    ASSERT_NE(view, nullptr);
    OpenAndCancelPictureSetup(view);
    // Without a reduction there is no palette to keep, so null is the expected answer and not a
    // failure.
    EXPECT_EQ(GetPrintState().previewPalette, nullptr);
    const std::vector<uint32_t> pixels = PreviewPixels();
    ASSERT_EQ(pixels.size(), 64u * 32u);
    // Both pixels lie on row 0, where the pattern adds nothing to the blue byte, so the plain red
    // and blue are expected.
    EXPECT_EQ(pixels[0], 0xD02020u);
    EXPECT_EQ(pixels[63], 0x2020D0u);
}

TEST_F(PrintSetup, PicturePreviewWithoutAPrinterDcSaysSo)
{
    CFrameStripView* view = Open(1);
    ASSERT_NE(view, nullptr);
    kinemo::printers::SetPrintersForTesting({});
    m_app->SelectPrinter(nullptr, nullptr, FALSE);
    std::vector<std::string> shown;
    // The responder answers in place of a user and keeps the text, so a message box cannot hold up
    // the test.
    kinemo::testing::ScopedMessageBoxResponder answer([&](const auto& call) {
        shown.push_back(call.text);
        return IDOK;
    });
    PreviewPicture(view);
    ASSERT_EQ(shown.size(), 1u);
    // The text is the framework's own message for a command that failed.
    EXPECT_EQ(shown[0], std::string(AfxLoadFrameworkString(AFX_IDP_COMMAND_FAILURE)));
    EXPECT_EQ(Preview(), nullptr);
}

TEST_F(PrintSetup, PreviewsShowTheirPagesAndComeBackFromPageSetup)
{
    StoreSheetMargins({0, 0, 0, 0});
    CFrameStripView* view = Open(3);
    ASSERT_NE(view, nullptr);
    // A fixed window size keeps the snapshots comparable with the stored pictures.
    m_frame->SetWindowPos(nullptr, 0, 0, 640, 560, SWP_NOZORDER);
    // The command goes to the strip view, as it would from the menu, and the pump lets the preview
    // finish opening before it is looked up.
    view->SendMessage(WM_COMMAND, ID_PREVIEW_SHEETS, 0);
    PumpUntilIdle();
    CPreviewView* preview = Preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->IsKindOf(RUNTIME_CLASS(CSheetPreviewView)));
    ExpectLooksAsStored(kinemo::testing::SnapshotWindow(m_frame->m_hWnd), "preview_sheets");

    // Help asks for the preview's topic.
    kinemo::testing::ClearHelpRequests();
    preview->SendMessage(WM_COMMAND, ID_PREVIEW_BAR_HELP, 0);
    ASSERT_EQ(kinemo::testing::HelpRequests().size(), 1u);
    EXPECT_EQ(kinemo::testing::HelpRequests()[0].data, ULONG_PTR(HELP_SHEET_PREVIEW));

    // Page Setup closes the preview; the setup's end brings it back.
    {
        // The script is registered before the button is sent because the setup may open while the
        // command or the pump runs. The pump then carries the whole chain through, up to the
        // reopened preview.
        ScopedDialogScripts scripts(
            {[](HWND dialog) { kinemo::testing::PressDialogButton(dialog, IDOK); }});
        preview->SendMessage(WM_COMMAND, ID_PREVIEW_BAR_PAGE_SETUP, 0);
        PumpUntilIdle();
        EXPECT_EQ(scripts.ran(), 1);
    }
    // The old pointer belongs to the closed preview, so the view has to be looked up again before
    // it is used.
    preview = Preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->IsKindOf(RUNTIME_CLASS(CSheetPreviewView)));
    preview->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_CLOSE, 0);
    PumpUntilIdle();
    EXPECT_EQ(Preview(), nullptr);

    // The picture preview: the frame at the stored place.
    PrintSettings picture;
    picture.pictureLeft = m_u;
    picture.pictureTop = m_u;
    // 4 by 2 inches keeps the 2 : 1 shape of the frame and comes out as 400 by 200 pixels at the
    // printer's 100 dots an inch.
    picture.pictureWidth = 4 * m_u;
    picture.pictureHeight = 2 * m_u;
    StorePictureSettings(picture);
    view->SendMessage(WM_COMMAND, ID_PREVIEW_PICTURE, 0);
    PumpUntilIdle();
    preview = Preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->IsKindOf(RUNTIME_CLASS(CPicturePreviewView)));
    ExpectLooksAsStored(kinemo::testing::SnapshotWindow(m_frame->m_hWnd), "preview_picture");
    const RECT placed = GetPrintState().picturePixels;
    EXPECT_EQ(placed.right - placed.left, 400);
    EXPECT_EQ(placed.bottom - placed.top, 200);
    EXPECT_EQ(placed.left, 100 - 25); // an inch from the paper's edge, less the unprintable edge
    // The preview is closed and the queue emptied before TearDown closes the document it was
    // showing.
    preview->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_CLOSE, 0);
    PumpUntilIdle();
}

} // namespace
} // namespace shell_test
