/*
 * Runs printing, preview and page setup, both for sheets of frames and for a single picture.
 * Lasting settings live in the application's profile, while the shared PrintState carries the
 * settings being edited, the preview bitmap and the flags that say what is printed or previewed.
 * Both setups use one dialog object, so each run fills its record first and clears its borrowed
 * pointers afterwards; hooks read the edits and draw the sample. A preview's Page Setup button
 * closes the preview, sets a flag and posts the setup command, and the dialog's hook, on closing,
 * clears the flag and posts the preview command again.
 */
#include <shell/print_services.h>

#include <shell/animation_doc.h>
#include <shell/color_environment.h>
#include <shell/frame_strip_view.h>
#include <shell/shell_utilities.h>

#include "resources/print_ids.h"

#include <model/frame.h>
#include <model/frame_set.h>
#include <model/image_services.h>

#include <vdib/resize.h>

#include <afxprint.h>
#include <dlgs.h>
#include <palisk.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// CPreviewView handles its buttons by the framework's own ids, so a bar with other numbers would
// show buttons that do nothing. The build stops instead.
static_assert(ID_PREVIEW_BAR_PRINT == AFX_ID_PREVIEW_PRINT);
static_assert(ID_PREVIEW_BAR_CLOSE == AFX_ID_PREVIEW_CLOSE);
static_assert(ID_PREVIEW_BAR_NEXT == AFX_ID_PREVIEW_NEXT);
static_assert(ID_PREVIEW_BAR_PREV == AFX_ID_PREVIEW_PREV);
static_assert(ID_PREVIEW_BAR_NUMPAGE == AFX_ID_PREVIEW_NUMPAGE);
static_assert(ID_PREVIEW_BAR_ZOOMIN == AFX_ID_PREVIEW_ZOOMIN);
static_assert(ID_PREVIEW_BAR_ZOOMOUT == AFX_ID_PREVIEW_ZOOMOUT);
static_assert(ID_PREVIEW_BAR_PAGEDESC == AFX_ID_PREVIEW_PAGEDESC);
// The common page setup dialog finds its controls by these standard ids, and the hooks below
// address the same ones, so the template has to use them.
static_assert(IDC_PSD_LEFT == edt4 && IDC_PSD_TOP == edt5 && IDC_PSD_RIGHT == edt6 &&
              IDC_PSD_BOTTOM == edt7);
static_assert(IDC_PSD_SAMPLE == rct1 && IDC_PSD_PRINTER == psh3 && IDC_PSD_HELP == pshHelp);

const char kPrintSection[] = "Printing";

namespace {

constexpr const char kUnit[] = "print_services.cpp";
// The order is left, top, right, bottom, the same as in Side and kMarginKeys. Loops use one index
// for all three, so they must be changed together.
constexpr int kMarginEdits[4] = {edt4, edt5, edt6, edt7};

// Gives a reference into the caller's rectangle, so the result can be assigned to. An index other
// than 0, 1 or 2 means the bottom.
LONG& Side(RECT& r, int side)
{
    return side == 0 ? r.left : side == 1 ? r.top : side == 2 ? r.right : r.bottom;
}

// Without an application object the fallback is returned, just as when the entry is absent.
int ProfileInt(const char* entry, int fallback)
{
    CWinApp* app = AfxGetApp();
    return app ? int(app->GetProfileInt(kPrintSection, entry, fallback)) : fallback;
}

void WriteInt(const char* entry, int value)
{
    if (CWinApp* app = AfxGetApp())
        app->WriteProfileInt(kPrintSection, entry, value);
}

constexpr const char* kMarginKeys[4] = {"SheetLeft", "SheetTop", "SheetRight", "SheetBottom"};

CWnd* MainWindow()
{
    return AfxGetMainWnd();
}

// The fallback stands in when the string resource cannot be loaded. Where the text is used as a
// format, its placeholders must match those of the resource.
CString LoadText(UINT id, const char* fallback)
{
    CString text;
    if (!text.LoadString(id))
        text = fallback;
    return text;
}

// Bits of a packed DIB: the colour table starts at 40 whatever biSize says.
struct DibView
{
    // Both pointers lead into the viewed block, so a view is good only while that block stays
    // locked.
    BITMAPINFOHEADER* header = nullptr;
    BYTE* bits = nullptr;
    LONG width = 0;
    LONG height = 0;
    LONG stride = 0;
};

// Checks that the header, colour table and all rows lie within size before it fills the view; on
// failure the view is left untouched. A negative height, which marks a top-down DIB, is refused
// along with zero sizes.
bool ViewDib(void* block, size_t size, DibView* view)
{
    if (!block || size < sizeof(BITMAPINFOHEADER))
        return false;
    auto* header = static_cast<BITMAPINFOHEADER*>(block);
    if (header->biWidth <= 0 || header->biHeight <= 0)
        return false;
    // A count of 0 means a full table at 8 bits or less: 8 bits give 256 entries, so the pixels
    // start at 40 + 4 * 256 = 1064. Above 8 bits no table is counted, whatever the header says.
    size_t colours = header->biClrUsed;
    if (colours == 0 && header->biBitCount <= 8)
        colours = size_t(1) << header->biBitCount;
    if (header->biBitCount > 8)
        colours = 0;
    // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4
    // gives 16 bytes rather than 15.
    const size_t stride = ((size_t(header->biBitCount) * size_t(header->biWidth) + 31) / 32) * 4;
    const size_t offset = 40 + 4 * colours;
    if (offset + stride * size_t(header->biHeight) > size)
        return false;
    view->header = header;
    view->bits = static_cast<BYTE*>(block) + offset;
    view->width = header->biWidth;
    view->height = header->biHeight;
    view->stride = LONG(stride);
    return true;
}

// A locked DIB for the length of a scope.
class LockedDib
{
  public:
    explicit LockedDib(MemoryHandle handle) : m_handle(handle)
    {
        if (!handle)
            return;
        void* block = PLK_GlobalLock(handle, kUnit, __LINE__);
        // A block that is no usable DIB is unlocked at once and m_locked stays false, so the
        // destructor does not unlock it a second time. Callers must ask ok() before they use the
        // view.
        if (block && !ViewDib(block, PLK_GlobalSize(handle, kUnit, __LINE__), &m_view)) {
            PLK_GlobalUnlock(handle, kUnit, __LINE__);
            block = nullptr;
        }
        m_locked = block != nullptr;
    }
    ~LockedDib()
    {
        if (m_locked)
            PLK_GlobalUnlock(m_handle, kUnit, __LINE__);
    }
    // A copy would unlock the same handle twice.
    LockedDib(const LockedDib&) = delete;
    LockedDib& operator=(const LockedDib&) = delete;
    bool ok() const { return m_locked; }
    const DibView& view() const { return m_view; }

  private:
    MemoryHandle m_handle;
    DibView m_view;
    bool m_locked = false;
};

// Accepts null, so failure paths can free whatever handles they have without testing each.
void FreeHandle(MemoryHandle handle)
{
    if (handle)
        PLK_GlobalFree(handle, kUnit, __LINE__);
}

} // namespace

// ---- Settings --------------------------------------------------------------------------------

PrintSettings LoadPrintSettings()
{
    PrintSettings s;
    // Negative stored margins are raised to 0.
    for (int side = 0; side < 4; ++side)
        Side(s.sheetMargins, side) = std::max(0, ProfileInt(kMarginKeys[side], 0));
    s.pictureLeft = std::max(0, ProfileInt("PictureLeft", 0));
    s.pictureTop = std::max(0, ProfileInt("PictureTop", 0));
    // The default of 3000 covers a missing entry; the tests below put it in place of a stored zero
    // or negative size as well, so the layout starts from a positive size.
    s.pictureWidth = ProfileInt("PictureWidth", 3000);
    s.pictureHeight = ProfileInt("PictureHeight", 3000);
    if (s.pictureWidth <= 0)
        s.pictureWidth = 3000;
    if (s.pictureHeight <= 0)
        s.pictureHeight = 3000;
    s.keepProportions = ProfileInt("KeepProportions", 0) != 0;
    // The entry's name differs from the field's; StorePictureSettings writes the same one.
    s.optionB = ProfileInt("ActualSize", 0) != 0;
    s.fitToPage = ProfileInt("FitToPage", 0) != 0;
    return s;
}

void StoreSheetMargins(const RECT& margins)
{
    // Side needs a rectangle it may change, hence the copy.
    RECT m = margins;
    for (int side = 0; side < 4; ++side)
        WriteInt(kMarginKeys[side], int(Side(m, side)));
}

// The entry names and the 0 or 1 form of the flags must match what LoadPrintSettings reads. Sheet
// margins are not written here; they have their own function.
void StorePictureSettings(const PrintSettings& s)
{
    WriteInt("PictureLeft", int(s.pictureLeft));
    WriteInt("PictureTop", int(s.pictureTop));
    WriteInt("PictureWidth", int(s.pictureWidth));
    WriteInt("PictureHeight", int(s.pictureHeight));
    WriteInt("KeepProportions", s.keepProportions ? 1 : 0);
    WriteInt("ActualSize", s.optionB ? 1 : 0);
    WriteInt("FitToPage", s.fitToPage ? 1 : 0);
}

// One state for the whole process, made at the first call. The hooks are plain callbacks without
// an object of their own, so this is how they reach the settings and pictures.
PrintState& GetPrintState()
{
    static PrintState state;
    return state;
}

// Clears the handles after deleting them, so calling it again does nothing. pictureSize stays,
// because it describes the frame and not the preview bitmap.
void ReleasePrintPictures()
{
    PrintState& state = GetPrintState();
    if (state.previewBitmap)
        ::DeleteObject(state.previewBitmap);
    if (state.previewPalette)
        ::DeleteObject(state.previewPalette);
    state.previewBitmap = nullptr;
    state.previewPalette = nullptr;
    state.previewSize = {0, 0};
}

// The sheets' and the picture's setup share this object, so whatever one leaves in the record is
// met by the other.
CPageSetupDialog& GetPageSetupDialog()
{
    // Made at first use and kept: its record holds the paper and the margins between uses.
    static CPageSetupDialog* dialog = new CPageSetupDialog(PSD_MARGINS);
    return *dialog;
}

// ---- Geometry on a DC
// ----------------------------------------------------------------------------

void GetPrintableRect(HDC dc, RECT* margins, RECT* printable)
{
    // The margins come from the profile in page units, while the printable rectangle is in pixels
    // of the given DC. Either result may be left out by passing null.
    RECT m = LoadPrintSettings().sheetMargins;
    if (margins)
        *margins = m;
    if (printable)
        *printable = PrintableRectOf(ReadPrinterMetrics(dc), m, PageUnitsPerInch());
}

// Renders the frame and blends it over a plain background, in place, in the rendered picture. On
// success the caller owns *image and has to free it; once the pointer is accepted, any failure
// leaves it null.
VeloqErrorCode FlattenFrameOverBackground(CFrameSet& frames, int index, MemoryHandle* image)
{
    if (!image)
        return VE_INVALID_PARAMETER;
    *image = nullptr;
    CAnimFrame* frame = frames.GetFrame(index);
    if (!frame)
        return VE_INVALID_PARAMETER;
    MemoryHandle picture = nullptr, mask = nullptr;
    VeloqErrorCode code = frame->RenderToDib(&picture, &mask, nullptr);
    if (code != VE_SUCCESS) {
        FreeHandle(picture);
        FreeHandle(mask);
        return code;
    }
    // A frame set with the transparent flag is laid over white; otherwise its own background
    // colour is used.
    const COLORREF background =
        frames.GetTransparentFlag() ? RGB(255, 255, 255) : frames.GetBackgroundColour();
    {
        LockedDib colour(picture);
        LockedDib cover(mask);
        if (!colour.ok() || colour.view().header->biBitCount != 24) {
            FreeHandle(picture);
            FreeHandle(mask);
            return VE_OUT_OF_MEMORY;
        }
        const DibView& c = colour.view();
        // The mask counts only if it is 8-bit and exactly as large as the picture. Without such a
        // mask every pixel is taken as opaque.
        const bool masked = cover.ok() && cover.view().width == c.width &&
                            cover.view().height == c.height && cover.view().header->biBitCount == 8;
        // A 24-bit DIB stores blue, green, red, so the background is put in that order to match k
        // in the loop.
        const int bg[3] = {GetBValue(background), GetGValue(background), GetRValue(background)};
        for (LONG y = 0; y < c.height; ++y) {
            BYTE* row = c.bits + size_t(y) * size_t(c.stride);
            const BYTE* m =
                masked ? cover.view().bits + size_t(y) * size_t(cover.view().stride) : nullptr;
            for (LONG x = 0; x < c.width; ++x) {
                // 255 keeps the picture's value and 0 gives the background; adding 127 rounds the
                // division to the nearest value. A value of 100 over 255 with cover 128 is (12800
                // + 32385 + 127) / 255 = 177.
                const int a = m ? m[x] : 255;
                for (int k = 0; k < 3; ++k)
                    row[3 * x + k] = BYTE((row[3 * x + k] * a + bg[k] * (255 - a) + 127) / 255);
            }
        }
    }
    FreeHandle(mask);
    *image = picture;
    return VE_SUCCESS;
}

namespace {

// The DIB stretched into a rectangle of the DC.
bool StretchDibTo(HDC dc, MemoryHandle image, const RECT& to)
{
    LockedDib dib(image);
    if (!dib.ok())
        return false;
    const DibView& v = dib.view();
    // BITMAPINFO has room for a single colour, so this suits images without a colour table, such
    // as the 24-bit ones from FlattenFrameOverBackground. The header is copied so that its size
    // and colour count can be set without touching the locked block.
    BITMAPINFO info{};
    info.bmiHeader = *v.header;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biClrUsed = 0;
    ::SetStretchBltMode(dc, HALFTONE);
    return ::StretchDIBits(dc, to.left, to.top, to.right - to.left, to.bottom - to.top, 0, 0,
                           v.width, v.height, v.bits, &info, DIB_RGB_COLORS, SRCCOPY) != 0;
}

} // namespace

// Flattens the frame into a temporary image, lets FrameBoxInCell choose a centred rectangle with
// the frame's proportions and stretches the image into it. The image is freed whether or not
// drawing worked, and a drawing failure is reported as VE_OUT_OF_MEMORY.
VeloqErrorCode DrawFrameInCell(CAnimationDoc* document, int index, HDC dc, int x, int y, int cw,
                               int ch)
{
    if (!document || !dc)
        return VE_INVALID_PARAMETER;
    CFrameSet& frames = document->FrameSet();
    MemoryHandle image = nullptr;
    VeloqErrorCode code = FlattenFrameOverBackground(frames, index, &image);
    if (code != VE_SUCCESS)
        return code;
    RECT box = FrameBoxInCell(frames.GetWidth(), frames.GetHeight(), x, y, cw, ch);
    const bool drawn = StretchDibTo(dc, image, box);
    FreeHandle(image);
    return drawn ? VE_SUCCESS : VE_OUT_OF_MEMORY;
}

// ---- The sheet page setup
// --------------------------------------------------------------------------

namespace {

// The dialog passes its record only with WM_INITDIALOG, so the hook keeps it here for the later
// WM_COMMAND. PageSetupSheets clears it when the dialog has closed.
PAGESETUPDLGA* t_setupRecord = nullptr;

// A record without the millimetre flag is taken as thousandths of an inch.
int DialogUnitsPerInch(const PAGESETUPDLGA& psd)
{
    return (psd.Flags & PSD_INHUNDREDTHSOFMILLIMETERS) ? 2540 : 1000;
}

void ShowUnits(HWND dialog, int id, LONG units, int unitsPerInch)
{
    ::SetDlgItemTextA(dialog, id, FormatPageUnits(units, unitsPerInch));
}

// An edit in page units; false (the value kept) when it does not read as a number.
bool ReadUnits(HWND dialog, int id, int unitsPerInch, LONG* value)
{
    // Room for 20 characters and the terminating zero, the length to which FormatPageUnits limits
    // its texts.
    char text[21] = "";
    ::GetDlgItemTextA(dialog, id, text, sizeof text);
    return ParsePageUnits(text, unitsPerInch, value);
}

// Posted rather than sent, so the hook returns to its dialog before the command is carried out.
void PostCommand(UINT id)
{
    if (CWnd* main = MainWindow())
        main->PostMessage(WM_COMMAND, id, 0);
}

} // namespace

// Fills the margin edits when the dialog opens and stores them on OK. It returns 0 throughout, so
// the dialog still does its own handling of each message.
UINT_PTR CALLBACK SheetSetupHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        t_setupRecord = reinterpret_cast<PAGESETUPDLGA*>(lParam);
        RECT margins = LoadPrintSettings().sheetMargins;
        RECT minimum = t_setupRecord ? t_setupRecord->rtMinMargin : RECT{0, 0, 0, 0};
        const int u = PageUnitsPerInch();
        for (int side = 0; side < 4; ++side) {
            LONG& value = Side(margins, side);
            // A stored margin below the printer's minimum is raised before it is shown, so the
            // edits open with values this printer can keep.
            value = std::max(value, Side(minimum, side));
            ShowUnits(dialog, kMarginEdits[side], value, u);
        }
        return 0;
    }
    if (message == WM_COMMAND) {
        const UINT id = LOWORD(wParam);
        if (id == IDOK && t_setupRecord) {
            // The dialog keeps its record's margins as they are typed.
            RECT margins = t_setupRecord->rtMargin;
            // An edit that cannot be read leaves that side at the record's margin. Every side is
            // then raised to the minimum before the four are stored.
            for (int side = 0; side < 4; ++side) {
                LONG value;
                if (ReadUnits(dialog, kMarginEdits[side], DialogUnitsPerInch(*t_setupRecord),
                              &value))
                    Side(margins, side) = value;
                Side(margins, side) =
                    std::max(Side(margins, side), Side(t_setupRecord->rtMinMargin, side));
            }
            StoreSheetMargins(margins);
        }
        // OK and Cancel both lead back to the sheet preview if the dialog was opened from it. The
        // flag is cleared first, so the command is posted just once and a later setup from the
        // menu opens no preview.
        if (id == IDOK || id == IDCANCEL) {
            PrintState& state = GetPrintState();
            if (state.sheetPreview) {
                state.sheetPreview = false;
                PostCommand(ID_PREVIEW_SHEETS);
            }
        }
    }
    return 0;
}

// Draws a small model of the sheet in place of the sample's text. Returning 1 tells the dialog
// that the area is done; 0 leaves it to draw its usual sample, as when no cell fits.
UINT_PTR CALLBACK SheetPaintHook(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_PSD_GREEKTEXTRECT || !lParam)
        return 0;
    const PAGESETUPDLGA& psd = GetPageSetupDialog().m_psd;
    HDC dc = reinterpret_cast<HDC>(wParam);
    RECT r = *reinterpret_cast<const RECT*>(lParam);
    const int u = DialogUnitsPerInch(psd);
    const LONG width = psd.ptPaperSize.x - psd.rtMargin.left - psd.rtMargin.right;
    const LONG height = psd.ptPaperSize.y - psd.rtMargin.top - psd.rtMargin.bottom;
    int columns = 0, rows = 0, offset = 0;
    // The cells are one inch square. Letter paper of 8500 x 11000 with margins of 1000 leaves 6500
    // x 9000, which gives 4 columns, offset 250 and 5 rows.
    LayoutGrid(u, u, 0, 0, width, height, &columns, &rows, &offset);
    if (columns < 1 || rows < 1 || width <= 0)
        return 0;
    const LONG sampleWidth = r.right - r.left;
    // Both axes use the width's scale, which keeps the cells square. With 130 pixels for 6500
    // units, an inch of 1000 becomes 20 pixels.
    auto scale = [&](LONG units) { return LONG(int64_t(units) * sampleWidth / width); };
    // The DC belongs to the dialog, so its pen and brush are kept and selected back after drawing.
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(LTGRAY_BRUSH));
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            POINT at = GridCellOrigin(column, row, 0, 0, u, u, offset);
            const LONG x = r.left + scale(at.x), y = r.top + scale(at.y);
            ::Rectangle(dc, x, y, x + std::max<LONG>(scale(u), 2), y + std::max<LONG>(scale(u), 2));
        }
    // The header's mark: a short bar centred at the top.
    const LONG mark = std::max<LONG>(sampleWidth / 3, 4);
    const LONG middle = (r.left + r.right) / 2;
    ::SelectObject(dc, ::GetStockObject(DKGRAY_BRUSH));
    ::PatBlt(dc, middle - mark / 2, r.top + std::max<LONG>(scale(u) / 4, 1), mark,
             std::max<LONG>(scale(u) / 6, 1), PATCOPY);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    return 1;
}

namespace {

// Fills the record for a run of the process's dialog over the application's printer; false
// without a printer.
bool PrepareSetupRecord(CPageSetupDialog& dialog, DWORD flags)
{
    CWinApp* app = AfxGetApp();
    PRINTDLGA defaults{};
    if (!app || !app->GetPrinterDeviceDefaults(&defaults))
        return false;
    PAGESETUPDLGA& psd = dialog.m_psd;
    CWnd* main = MainWindow();
    psd.hwndOwner = main ? main->m_hWnd : nullptr;
    // The record is lent the application's current printer handles. The dialog may put others in
    // their place, and SelectChosenPrinter then passes on whatever the record holds.
    psd.hDevMode = defaults.hDevMode;
    psd.hDevNames = defaults.hDevNames;
    psd.hInstance = AfxGetResourceHandle();
    // The units follow the locale at every run; the margins the record kept stay.
    psd.Flags = (psd.Flags & PSD_MARGINS) | flags;
    // With both unit flags clear the dialog takes its unit from the user's locale, as
    // PageUnitsPerInch does.
    psd.Flags &= ~DWORD(PSD_INTHOUSANDTHSOFINCHES | PSD_INHUNDREDTHSOFMILLIMETERS);
    // The minimum margins are the printer's unprintable edges.
    CDC printer;
    if (app->CreatePrinterDC(printer)) {
        const PrinterMetrics p = ReadPrinterMetrics(printer.m_hDC);
        const int u = PageUnitsPerInch();
        // Rounds up, so that a minimum margin never ends inside the unprintable edge: 100 pixels
        // at 600 dpi are 166.7 thousandths and become 167. Negative pixels count as 0, and so does
        // any edge when the resolution is unknown.
        auto units = [u](int pixels, int dpi) {
            return dpi > 0 ? LONG((int64_t(std::max(pixels, 0)) * u + dpi - 1) / dpi) : 0;
        };
        // The right and bottom edges are what remains of the sheet after the printable size and
        // the left or top offset are taken away.
        psd.rtMinMargin = {units(p.offsetX, p.logPixelsX), units(p.offsetY, p.logPixelsY),
                           units(p.physicalWidth - p.horzRes - p.offsetX, p.logPixelsX),
                           units(p.physicalHeight - p.vertRes - p.offsetY, p.logPixelsY)};
        psd.Flags |= PSD_MINMARGINS;
        printer.DeleteDC();
    }
    return true;
}

// FALSE keeps SelectPrinter from freeing the application's former handles, which may be the very
// ones the record still holds. Both setups call this after their dialog, whichever button closed
// it.
void SelectChosenPrinter(CPageSetupDialog& dialog)
{
    if (CWinApp* app = AfxGetApp())
        app->SelectPrinter(dialog.m_psd.hDevNames, dialog.m_psd.hDevMode, FALSE);
}

} // namespace

// Does nothing without a printer. The margins are stored by SheetSetupHook while the dialog is
// open, so the result of DoModal is not needed here.
void PageSetupSheets()
{
    CPageSetupDialog& dialog = GetPageSetupDialog();
    if (!PrepareSetupRecord(dialog, PSD_ENABLEPAGESETUPHOOK | PSD_ENABLEPAGEPAINTHOOK))
        return;
    PAGESETUPDLGA& psd = dialog.m_psd;
    if (!(psd.Flags & PSD_MARGINS)) {
        psd.rtMargin = LoadPrintSettings().sheetMargins;
        psd.Flags |= PSD_MARGINS;
    }
    // The hooks and the template are set for each run, since the picture's setup puts its own into
    // the same record.
    psd.lpfnPageSetupHook = SheetSetupHook;
    psd.lpfnPagePaintHook = SheetPaintHook;
    psd.lpPageSetupTemplateName = nullptr;
    dialog.DoModal();
    // The hook's pointer is meant for the time of the dialog only.
    t_setupRecord = nullptr;
    SelectChosenPrinter(dialog);
}

// ---- The picture page setup -------------------------------------------------------------------

namespace {

// What the picture dialog's two hooks share during one run. psd is set when the dialog opens and
// cleared by PageSetupPicture after it closes.
struct PictureSetup
{
    PAGESETUPDLGA* psd = nullptr;
    RECT fullPage = {0, 0, 0, 0}; // the sample's page, as the paint hook last saw it
    // Set while ShowPictureLayout writes the edits, so that a focus change reported meanwhile does
    // not start another layout.
    bool updating = false;
};
PictureSetup t_picture;

// The values are given by position, so their order must follow the fields of PictureSettingsView.
PictureSettingsView ViewOf(const PrintSettings& s)
{
    return {s.pictureLeft,          s.pictureTop,   s.pictureWidth,  s.pictureHeight,
            s.keepProportions != 0, s.optionB != 0, s.fitToPage != 0};
}

// Fit to page fixes both place and size, so it disables all the edits. optionB fixes only the size
// and leaves the position open to typing.
void EnablePictureEdits(HWND dialog, const PrintSettings& s)
{
    const bool sizeEditable = !s.fitToPage && !s.optionB;
    for (int id : {IDC_PICTURE_WIDTH, IDC_PICTURE_HEIGHT})
        if (HWND edit = ::GetDlgItem(dialog, id))
            ::EnableWindow(edit, sizeEditable);
    for (int id : kMarginEdits)
        if (HWND edit = ::GetDlgItem(dialog, id))
            ::EnableWindow(edit, !s.fitToPage);
}

void ShowPictureLayout(HWND dialog)
{
    PrintState& state = GetPrintState();
    const PrintSettings& s = state.editing;
    const int u = PageUnitsPerInch();
    t_picture.updating = true;
    ShowUnits(dialog, IDC_PICTURE_WIDTH, s.pictureWidth, u);
    ShowUnits(dialog, IDC_PICTURE_HEIGHT, s.pictureHeight, u);
    // Without a record the paper counts as 0 x 0, and the right and bottom distances then show 0.
    const POINT paper = t_picture.psd ? t_picture.psd->ptPaperSize : POINT{0, 0};
    ShowUnits(dialog, edt4, s.pictureLeft, u);
    ShowUnits(dialog, edt5, s.pictureTop, u);
    // The right and bottom edits are results and are not read back: paper 8500 wide with left 1000
    // and width 3000 shows 4500. Whatever is typed there is replaced at the next layout.
    ShowUnits(dialog, edt6, std::max<LONG>(0, paper.x - s.pictureLeft - s.pictureWidth), u);
    ShowUnits(dialog, edt7, std::max<LONG>(0, paper.y - s.pictureTop - s.pictureHeight), u);
    t_picture.updating = false;
    EnablePictureEdits(dialog, s);
    // The sample has to be redrawn by PicturePaintHook, which takes the new rectangle from the
    // same settings.
    if (HWND sample = ::GetDlgItem(dialog, rct1))
        ::InvalidateRect(sample, nullptr, TRUE);
}

// The edits read (typed sizes of 0 or less and unreadable texts keep the old values) and the
// rectangle laid out again within the paper.
void RecalcPictureLayout(HWND dialog, PictureSide typed)
{
    PrintState& state = GetPrintState();
    PrintSettings& s = state.editing;
    const int u = PageUnitsPerInch();
    LONG value;
    // In the other modes the size edits show calculated values, so reading them back would
    // overwrite the settings with rounded results.
    if (!s.fitToPage && !s.optionB) {
        if (ReadUnits(dialog, IDC_PICTURE_WIDTH, u, &value) && value > 0)
            s.pictureWidth = value;
        if (ReadUnits(dialog, IDC_PICTURE_HEIGHT, u, &value) && value > 0)
            s.pictureHeight = value;
    }
    if (!s.fitToPage) {
        if (ReadUnits(dialog, edt4, u, &value) && value >= 0)
            s.pictureLeft = value;
        if (ReadUnits(dialog, edt5, u, &value) && value >= 0)
            s.pictureTop = value;
    }
    if (t_picture.psd) {
        // The placed rectangle goes back into the settings being edited, so limits, proportions
        // and fit to page show up in the edits at once. These are the values that OK stores.
        RECT placed = PicturePageRect(ViewOf(s), state.pictureSize, t_picture.psd->ptPaperSize,
                                      t_picture.psd->rtMinMargin, u, typed);
        s.pictureLeft = placed.left;
        s.pictureTop = placed.top;
        s.pictureWidth = placed.right - placed.left;
        s.pictureHeight = placed.bottom - placed.top;
    }
    ShowPictureLayout(dialog);
}

} // namespace

// Changes go into state.editing, a working copy, and reach the profile only on OK, so Cancel drops
// them. Each change of an edit or check box runs the whole cycle: read the edits, place the
// picture, show the result.
UINT_PTR CALLBACK PictureSetupHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    PrintState& state = GetPrintState();
    if (message == WM_INITDIALOG) {
        t_picture.psd = reinterpret_cast<PAGESETUPDLGA*>(lParam);
        // Loaded afresh at every opening, so nothing of an earlier cancelled dialog remains.
        state.editing = LoadPrintSettings();
        ::CheckDlgButton(dialog, IDC_PICTURE_KEEP_PROPORTIONS, state.editing.keepProportions);
        ::CheckDlgButton(dialog, IDC_PICTURE_FIT_TO_PAGE, state.editing.fitToPage);
        ::CheckDlgButton(dialog, IDC_PICTURE_OPTION_B, state.editing.optionB);
        // Runs once the boxes are set, so the dialog opens with a rectangle already fitted to this
        // paper and its minimum margins. The width leads here because nothing has been typed yet.
        RecalcPictureLayout(dialog, PictureSide::kWidth);
        return 0;
    }
    if (message != WM_COMMAND)
        return 0;
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    PrintSettings& s = state.editing;
    switch (id) {
    case IDC_PICTURE_WIDTH:
    case IDC_PICTURE_HEIGHT:
    case edt4:
    case edt5:
    case edt6:
    case edt7:
        // The layout runs when an edit loses the focus, not at each keystroke, since a half-typed
        // number would be rewritten under the user's hands. Only the height edit makes the height
        // lead; all others let it follow the width.
        if (code == EN_KILLFOCUS && !t_picture.updating)
            RecalcPictureLayout(dialog, id == IDC_PICTURE_HEIGHT ? PictureSide::kHeight
                                                                 : PictureSide::kWidth);
        return 0;
    case IDC_PICTURE_KEEP_PROPORTIONS:
        s.keepProportions = ::IsDlgButtonChecked(dialog, id) == BST_CHECKED;
        RecalcPictureLayout(dialog, PictureSide::kWidth);
        return 0;
    case IDC_PICTURE_FIT_TO_PAGE:
        // The flag must be changed before the layout, which uses it to decide whether the edits
        // are read at all.
        s.fitToPage = ::IsDlgButtonChecked(dialog, id) == BST_CHECKED;
        RecalcPictureLayout(dialog, PictureSide::kWidth);
        return 0;
    case IDC_PICTURE_OPTION_B:
        s.optionB = ::IsDlgButtonChecked(dialog, id) == BST_CHECKED;
        RecalcPictureLayout(dialog, PictureSide::kWidth);
        return 0;
    case pshHelp:
        if (CWinApp* app = AfxGetApp())
            app->WinHelp(HELP_PICTURE_PAGE_SETUP, HELP_CONTEXT);
        // A non-zero result tells the dialog that the hook has dealt with the button.
        return 1;
    case IDOK:
        // Reads and places the picture once more before storing, with the width leading if
        // proportions are kept.
        RecalcPictureLayout(dialog, PictureSide::kWidth);
        StorePictureSettings(s);
        [[fallthrough]];
    case IDCANCEL:
        // As in the sheets' hook, OK and Cancel both return to the preview that opened the dialog,
        // and clearing the flag first makes it happen once.
        if (state.picturePreview) {
            state.picturePreview = false;
            PostCommand(ID_PREVIEW_PICTURE);
        }
        return 0;
    default:
        return 0;
    }
}

UINT_PTR CALLBACK PicturePaintHook(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The whole page's rectangle comes in a message of its own, before the one for the text area.
    // It is kept because the picture is placed from the paper's edge, not from the margins.
    if (message == WM_PSD_FULLPAGERECT && lParam) {
        t_picture.fullPage = *reinterpret_cast<const RECT*>(lParam);
        return 0;
    }
    if (message != WM_PSD_GREEKTEXTRECT)
        return 0;
    PrintState& state = GetPrintState();
    const PAGESETUPDLGA* psd = t_picture.psd;
    const RECT page = t_picture.fullPage;
    // Returns 1 even with nothing to draw, so that the dialog does not put its sample text there.
    if (!psd || !state.previewBitmap || psd->ptPaperSize.x <= 0 || psd->ptPaperSize.y <= 0)
        return 1;
    HDC dc = reinterpret_cast<HDC>(wParam);
    const PrintSettings& s = state.editing;
    const int64_t pageWidth = page.right - page.left, pageHeight = page.bottom - page.top;
    // Paper units to sample pixels: on a page 170 pixels wide for paper of 8500, a left of 1000
    // becomes 20. Zero paper sizes were turned away above, so the division is defined.
    auto sx = [&](LONG v) { return int(int64_t(v) * pageWidth / psd->ptPaperSize.x); };
    auto sy = [&](LONG v) { return int(int64_t(v) * pageHeight / psd->ptPaperSize.y); };
    // StretchBlt copies from a DC, so the bitmap is selected into a temporary one. It is selected
    // out again before that DC is deleted, which leaves the bitmap free for the next paint.
    HDC memory = ::CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(memory, state.previewBitmap);
    HPALETTE oldPalette = nullptr;
    if (state.previewPalette) {
        // The palette must be realised before the copy, or the picture's colours would be matched
        // to whatever the screen holds. The DC's former palette is put back afterwards.
        oldPalette = ::SelectPalette(dc, state.previewPalette, FALSE);
        ::RealizePalette(dc);
    }
    ::SetStretchBltMode(dc, HALFTONE);
    ::StretchBlt(dc, page.left + sx(s.pictureLeft), page.top + sy(s.pictureTop),
                 std::max(sx(s.pictureWidth), 1), std::max(sy(s.pictureHeight), 1), memory, 0, 0,
                 state.previewSize.cx, state.previewSize.cy, SRCCOPY);
    if (oldPalette)
        ::SelectPalette(dc, oldPalette, FALSE);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    return 1;
}

namespace {

// On an 8-bit screen the image becomes 8 bits in the program's static palette and a palette of
// those colours is made; elsewhere nothing changes. False when either cannot be made.
bool ReduceToScreenPalette(MemoryHandle* image, HPALETTE* palette)
{
    // An application object without the CColorEnvironment interface counts like a screen of
    // another depth: success, with image and palette left alone.
    auto* app = dynamic_cast<CColorEnvironment*>(AfxGetApp());
    if (app == nullptr || app->GetScreenDepth() != 8)
        return true;
    const RGBQUAD* table = nullptr;
    if (app->GetStaticPalette(&table) != VE_SUCCESS || table == nullptr)
        return false;
    MemoryHandle reduced = nullptr;
    if (ConvertImageDepth(table, *image, &reduced, 8) != VE_SUCCESS || reduced == nullptr)
        return false;
    // LOGPALETTE declares a single entry, so this structure repeats its layout with 256 of them
    // and is cast for the call. The order and types of the fields must stay as they are.
    struct
    {
        WORD version;
        WORD count;
        PALETTEENTRY entries[256];
    } logical{0x300, 256, {}};
    for (int i = 0; i < 256; ++i)
        logical.entries[i] = {table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
    *palette = ::CreatePalette(reinterpret_cast<const LOGPALETTE*>(&logical));
    if (*palette == nullptr) {
        // Only the new image is freed; the caller still owns *image after every failure.
        FreeHandle(reduced);
        return false;
    }
    // The old image is given up only now that both the reduced one and the palette exist.
    FreeHandle(*image);
    *image = reduced;
    return true;
}

// The preview picture of the current frame (at most 180 x 180) as a bitmap of the screen; the
// frame's size into the state. A failure is shown.
bool MakePreviewPicture(CFrameStripView* view)
{
    auto* document = view ? static_cast<CAnimationDoc*>(view->GetDocument()) : nullptr;
    if (!document || document->FrameSet().GetFrameCount() == 0)
        return false;
    CFrameSet& frames = document->FrameSet();
    // Holds the current frame within the set; the count is known to be above 0, so the upper bound
    // is valid.
    const int current = std::clamp(view->GetCurrentFrame(), 0, frames.GetFrameCount() - 1);
    MemoryHandle image = nullptr;
    VeloqErrorCode code = FlattenFrameOverBackground(frames, current, &image);
    if (code != VE_SUCCESS) {
        ShowErrorCode(code);
        return false;
    }
    PrintState& state = GetPrintState();
    state.pictureSize = {frames.GetWidth(), frames.GetHeight()};
    // A frame of 720 x 360 becomes 180 x 90, and smaller frames keep their size. pictureSize above
    // holds the full size, because the layout needs the real proportions and pixels.
    SIZE preview = FitIntoSquare(DWORD(std::max<LONG>(frames.GetWidth(), 1)),
                                 DWORD(std::max<LONG>(frames.GetHeight(), 1)), 180);
    MemoryHandle resized = nullptr;
    code = ResizeDib(nullptr, image, &resized, WORD(preview.cx), WORD(preview.cy), FALSE, FALSE);
    FreeHandle(image);
    if (code != VE_SUCCESS || !resized) {
        FreeHandle(resized);
        // A resize that reports success without an image is shown as lack of memory.
        ShowErrorCode(code != VE_SUCCESS ? code : VE_OUT_OF_MEMORY);
        return false;
    }
    // The old preview goes only once the new image exists. It has to go before the next step,
    // which writes a new palette handle over the old one.
    ReleasePrintPictures();
    // On a palette screen the picture keeps to the program's 256 colours, which the dialog's
    // sample realises when it draws.
    if (!ReduceToScreenPalette(&resized, &state.previewPalette)) {
        FreeHandle(resized);
        ShowErrorCode(VE_OUT_OF_MEMORY);
        return false;
    }
    {
        LockedDib dib(resized);
        HDC screen = ::GetDC(nullptr);
        if (dib.ok()) {
            const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.view().header);
            HPALETTE oldPalette = nullptr;
            // The bitmap is made in the screen's format, so the palette is selected and realised
            // first for the colours to match it. The scope also ends the lock before the image is
            // freed below.
            if (state.previewPalette) {
                oldPalette = ::SelectPalette(screen, state.previewPalette, FALSE);
                ::RealizePalette(screen);
            }
            state.previewBitmap = ::CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT,
                                                   dib.view().bits, info, DIB_RGB_COLORS);
            if (oldPalette)
                ::SelectPalette(screen, oldPalette, FALSE);
            state.previewSize = {dib.view().width, dib.view().height};
        }
        ::ReleaseDC(nullptr, screen);
    }
    FreeHandle(resized);
    // Catches a DIB that could not be locked as well as a bitmap that could not be made.
    if (!state.previewBitmap) {
        ShowErrorCode(VE_OUT_OF_MEMORY);
        return false;
    }
    return true;
}

} // namespace

// Builds the preview picture first, since the paint hook draws from it; if that fails, its error
// has been shown and no dialog opens. The settings are stored by PictureSetupHook, so DoModal's
// result is not used.
void PageSetupPicture(CFrameStripView* view)
{
    if (!view || !view->GetDocument())
        return;
    view->m_bSheetPrinting = 0;
    if (!MakePreviewPicture(view))
        return;
    CPageSetupDialog& dialog = GetPageSetupDialog();
    if (!PrepareSetupRecord(dialog, PSD_ENABLEPAGEPAINTHOOK | PSD_ENABLEPAGESETUPTEMPLATE |
                                        PSD_ENABLEPAGESETUPHOOK | PSD_SHOWHELP))
        return;
    PAGESETUPDLGA& psd = dialog.m_psd;
    psd.lpfnPageSetupHook = PictureSetupHook;
    psd.lpfnPagePaintHook = PicturePaintHook;
    psd.lpPageSetupTemplateName = MAKEINTRESOURCEA(IDD_PICTURE_PAGE_SETUP);
    // The picture's dialog shows its position in the margin edits: the sheets' margins are
    // not to be changed by it.
    const RECT keptMargins = psd.rtMargin;
    // Only the PSD_MARGINS bit is kept, and it goes back together with the margins, so the sheets'
    // setup finds both as it left them.
    const DWORD keptFlags = psd.Flags & PSD_MARGINS;
    dialog.DoModal();
    psd.rtMargin = keptMargins;
    psd.Flags = (psd.Flags & ~DWORD(PSD_MARGINS)) | keptFlags;
    // Cleared because the hooks test this pointer before they use the paper size.
    t_picture.psd = nullptr;
    psd.lpPageSetupTemplateName = nullptr;
    SelectChosenPrinter(dialog);
}

// ---- Printing --------------------------------------------------------------------------------

namespace {

void ShowCommandFailure()
{
    AfxMessageBox(AfxLoadFrameworkString(AFX_IDP_COMMAND_FAILURE), MB_OK | MB_ICONEXCLAMATION,
                  AFX_IDP_COMMAND_FAILURE);
}

// Prepares and runs one job, for the sheets or for the single picture. The order matters: mark the
// document busy, set the mode flags, let the view prepare, check the page range and only then
// print.
void RunPrintJob(CFrameStripView* view, bool direct, bool sheets)
{
    auto* document = view ? static_cast<CAnimationDoc*>(view->GetDocument()) : nullptr;
    if (!document)
        return;
    // Answers with a beep rather than starting a second operation on a document that is already in
    // use.
    if (document->IsDocumentBusy()) {
        ::MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    // Holds the document busy until the function returns, through the print dialog and the job
    // itself, on every path out.
    CDocumentBusyScope busy(document);
    // Both flags are set before the view's first printing call, so that its handlers already find
    // the right mode.
    view->m_bSheetPrinting = sheets ? 1 : 0;
    GetPrintState().picturePrinting = !sheets;
    CPrintInfo info;
    info.m_bDirect = direct ? TRUE : FALSE;
    if (!view->OnPreparePrinting(&info))
        return;
    // The title is cut to 31 bytes without splitting a UTF-8 character.
    std::string title = CutUtf8(std::string(static_cast<LPCSTR>(document->GetTitle())), 31);
    CPrintDialog* pd = info.m_pPD;
    if (pd->PrintRange()) {
        ClampedPages pages = ClampPageRange(pd->m_pd.nFromPage, pd->m_pd.nToPage, info.GetMinPage(),
                                            info.GetMaxPage());
        // Asks only if the typed range had to change: pages 1 to 9 of a 4-page job become 1 to 4
        // and are offered to the user.
        if (pages.changed) {
            CString question;
            question.Format(LoadText(IDS_PRINT_RANGE_CLAMPED, "Print pages %d to %d?"),
                            int(pages.first), int(pages.last));
            if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES) {
                CDC dc;
                // On refusal the view gets its end call with the printer's DC, borrowed for that
                // moment. Without Detach the CDC's destructor would delete a handle it does not
                // own.
                dc.Attach(pd->m_pd.hDC);
                view->OnEndPrinting(&dc, &info);
                dc.Detach();
                return;
            }
        }
        // The job gets its range through info, so the clamped pages have to be written back into
        // the dialog's record.
        pd->m_pd.nFromPage = WORD(pages.first);
        pd->m_pd.nToPage = WORD(pages.last);
    }
    CString status = LoadText(IDS_PRINT_STATUS, "Printing ");
    status += title.c_str();
    AfxPrintJob(view, &info, title.c_str(), status);
}

bool RunPreview(CFrameStripView* view, UINT bar, CRuntimeClass* previewClass)
{
    // Allocated because the state lives as long as the preview, which outlasts this call. The
    // framework takes it over on success; after a failure it has to be deleted here.
    auto* state = new CPrintPreviewState;
    if (!view->DoPrintPreview(bar, view, previewClass, state)) {
        ShowCommandFailure();
        delete state;
        return false;
    }
    return true;
}

// The picture's rectangle in the pixels of a printer DC.
RECT PicturePixelsOn(HDC dc)
{
    // Uses the stored settings rather than those being edited, and needs state.pictureSize set
    // beforehand, which PrintPicturePage and PreviewPicture both see to.
    PrintState& state = GetPrintState();
    PrintSettings s = LoadPrintSettings();
    const int u = PageUnitsPerInch();
    PrinterMetrics p = ReadPrinterMetrics(dc);
    RECT placed;
    if (s.fitToPage && !s.optionB) {
        // The printable area of the printer, proportions kept when asked.
        const LONG paperWidth = LONG(int64_t(p.physicalWidth) * u / std::max(p.logPixelsX, 1));
        const LONG paperHeight = LONG(int64_t(p.physicalHeight) * u / std::max(p.logPixelsY, 1));
        RECT minimum = {
            LONG(int64_t(p.offsetX) * u / std::max(p.logPixelsX, 1)),
            LONG(int64_t(p.offsetY) * u / std::max(p.logPixelsY, 1)),
            LONG(int64_t(p.physicalWidth - p.horzRes - p.offsetX) * u / std::max(p.logPixelsX, 1)),
            LONG(int64_t(p.physicalHeight - p.vertRes - p.offsetY) * u /
                 std::max(p.logPixelsY, 1))};
        placed = PicturePageRect(ViewOf(s), state.pictureSize, {paperWidth, paperHeight}, minimum,
                                 u, PictureSide::kWidth);
    } else {
        // A very large page without margins keeps the stored position and size from being clamped
        // to this printer's paper. A quarter of the range leaves room for the sums in
        // PicturePageRect.
        placed = PicturePageRect(ViewOf(s), state.pictureSize, {INT32_MAX / 4, INT32_MAX / 4},
                                 RECT{0, 0, 0, 0}, u, PictureSide::kWidth);
    }
    RECT pixels;
    // The offset is subtracted because the DC starts at the printable corner. The size is
    // converted on its own, so rounding the position does not change it: left 1000 and width 3000
    // at 600 dpi, 1000 per inch and offset 150 give 450 to 2250.
    pixels.left = PageUnitsToPixels(placed.left, p.logPixelsX, u) - p.offsetX;
    pixels.top = PageUnitsToPixels(placed.top, p.logPixelsY, u) - p.offsetY;
    pixels.right = pixels.left + PageUnitsToPixels(placed.right - placed.left, p.logPixelsX, u);
    pixels.bottom = pixels.top + PageUnitsToPixels(placed.bottom - placed.top, p.logPixelsY, u);
    return pixels;
}

} // namespace

void PrintDocument(CFrameStripView* view, bool direct)
{
    RunPrintJob(view, direct, true);
}

void PrintPicture(CFrameStripView* view)
{
    auto* document = view ? static_cast<CAnimationDoc*>(view->GetDocument()) : nullptr;
    if (!document || document->FrameSet().GetFrameCount() == 0)
        return;
    PrintState& state = GetPrintState();
    // Set before the job starts, because the picture's rectangle is calculated from it.
    state.pictureSize = {document->FrameSet().GetWidth(), document->FrameSet().GetHeight()};
    RunPrintJob(view, false, false);
    // RunPrintJob has switched the view to picture mode; this returns it to sheets, also when the
    // job was cancelled.
    view->m_bSheetPrinting = 1;
}

// Draws the current frame, flattened, into the rectangle PicturePixelsOn gives for this DC. Every
// failure leaves the page blank without a message. The size is set again here, so the page does
// not depend on which command started the printing.
void PrintPicturePage(CFrameStripView* view, CDC* dc)
{
    auto* document = view ? static_cast<CAnimationDoc*>(view->GetDocument()) : nullptr;
    if (!document || !dc || !dc->m_hDC)
        return;
    CFrameSet& frames = document->FrameSet();
    if (frames.GetFrameCount() == 0)
        return;
    GetPrintState().pictureSize = {frames.GetWidth(), frames.GetHeight()};
    const int current = std::clamp(view->GetCurrentFrame(), 0, frames.GetFrameCount() - 1);
    MemoryHandle image = nullptr;
    if (FlattenFrameOverBackground(frames, current, &image) != VE_SUCCESS)
        return;
    StretchDibTo(dc->m_hDC, image, PicturePixelsOn(dc->m_hDC));
    FreeHandle(image);
}

void PreviewSheets(CFrameStripView* view)
{
    if (!view || !view->GetDocument())
        return;
    // Sheet mode is set before the preview starts, since an earlier picture command may have left
    // both flags the other way.
    view->m_bSheetPrinting = 1;
    GetPrintState().picturePrinting = false;
    RunPreview(view, IDD_SHEET_PREVIEW_BAR, RUNTIME_CLASS(CSheetPreviewView));
}

void PreviewPicture(CFrameStripView* view)
{
    if (!view || !view->GetDocument())
        return;
    PrintState& state = GetPrintState();
    state.picturePrinting = true;
    view->m_bSheetPrinting = 0;
    // The picture is prepared as the page setup prepares it, without opening the dialog: the
    // dialog, closing with the preview flag set, would post this command again and open
    // itself once more. The preview's Page Setup button opens it.
    state.picturePreview = false;
    if (!MakePreviewPicture(view))
        return;
    // The picture's rectangle on the default printer, whose DC is checked before it is read.
    CPrintDialog defaults(FALSE);
    HDC dc = nullptr;
    // GetDefaults fetches the default printer without showing a dialog. If it brings no DC, one is
    // created from the names and mode it returned.
    if (defaults.GetDefaults())
        dc = defaults.m_pd.hDC ? defaults.m_pd.hDC : defaults.CreatePrinterDC();
    if (dc) {
        state.picturePixels = PicturePixelsOn(dc);
        ::DeleteDC(dc);
    }
    // CPrintDialog does not free these two blocks, so they are released here, whether or not a DC
    // was made.
    if (defaults.m_pd.hDevNames)
        ::GlobalFree(defaults.m_pd.hDevNames);
    if (defaults.m_pd.hDevMode)
        ::GlobalFree(defaults.m_pd.hDevMode);
    // The DC is already deleted; its value now only tells whether there was a printer.
    if (!dc) {
        ShowCommandFailure();
        return;
    }
    RunPreview(view, IDD_PICTURE_PREVIEW_BAR, RUNTIME_CLASS(CPicturePreviewView));
    state.picturePreview = false;
}

// ---- The previews ------------------------------------------------------------------------------

namespace {

// The page text of a preview in the program's own words (the framework's string numbers are
// taken by other texts of this program).
void ShowPreviewPage(CPreviewView* view, UINT page, UINT shown)
{
    // The text holds two formats split by a line break, one page first and two pages second. For
    // page 3 with two pages shown, the fallback gives "Pages 3-4". Without a break the same text
    // serves for both.
    CString formats = LoadText(IDS_PREVIEW_PAGE_DESC, "Page %u\nPages %u-%u\n");
    const int cut = formats.Find('\n');
    CString one = cut < 0 ? formats : formats.Left(cut);
    CString two = cut < 0 ? formats : formats.Mid(cut + 1);
    two.TrimRight("\n");
    CString text;
    if (shown == 2)
        text.Format(two, page, page + 1);
    else
        text.Format(one, page);
    // Here the framework expects the pair of formats together, not the finished text.
    if (view->m_pPreviewInfo)
        view->m_pPreviewInfo->m_strPageDesc = formats;
    if (view->m_pToolBar && view->m_pToolBar->m_hWnd)
        view->m_pToolBar->SetDlgItemText(ID_PREVIEW_BAR_PAGEDESC, text);
    // The type is checked before the cast, because a main window need not be a CFrameWnd.
    if (CWnd* main = MainWindow(); main && main->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
        static_cast<CFrameWnd*>(main)->SetMessageText(text);
}

} // namespace

// The preview view is created from its runtime class, which RunPreview passes on, so it has to be
// dynamically creatable. Commands not listed in the map fall through to CPreviewView.
IMPLEMENT_DYNCREATE(CSheetPreviewView, CPreviewView)
BEGIN_MESSAGE_MAP(CSheetPreviewView, CPreviewView)
ON_COMMAND(ID_PREVIEW_BAR_PRINT, OnPreviewPrintSheets)
ON_COMMAND(ID_PREVIEW_BAR_PAGE_SETUP, OnPreviewPageSetup)
ON_COMMAND(ID_PREVIEW_BAR_HELP, OnPreviewHelp)
ON_UPDATE_COMMAND_UI(ID_PREVIEW_BAR_NUMPAGE, OnUpdatePageButton)
END_MESSAGE_MAP()

void CSheetPreviewView::OnDisplayPageNumber(UINT nPage, UINT nPagesDisplayed)
{
    ShowPreviewPage(this, nPage, nPagesDisplayed);
}

void CPicturePreviewView::OnDisplayPageNumber(UINT nPage, UINT nPagesDisplayed)
{
    ShowPreviewPage(this, nPage, nPagesDisplayed);
}

void CSheetPreviewView::OnUpdatePageButton(CCmdUI* pCmdUI)
{
    // The program's own texts: the framework's string numbers are used by other texts here.
    CString text;
    // The button names what a click would bring: two pages while one is shown, one page otherwise.
    // It is enabled only while the preview is not zoomed in.
    text.LoadString(GetPagesShown() == 1 ? IDS_PREVIEW_TWO_PAGE : IDS_PREVIEW_ONE_PAGE);
    pCmdUI->SetText(text);
    pCmdUI->Enable(GetZoomState() == 0);
}

void CSheetPreviewView::OnPreviewPrintSheets()
{
    // The window is fetched before closing, as closing the preview ends this view; after that call
    // no member may be used. The print command then reaches the strip's view.
    CWnd* main = MainWindow();
    OnPreviewClose();
    if (main)
        main->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
}

void CSheetPreviewView::OnPreviewPageSetup()
{
    CWnd* main = MainWindow();
    OnPreviewClose();
    // Tells SheetSetupHook to bring the preview back when the dialog closes. The setup command is
    // posted, so this handler of the closed view returns before the dialog opens.
    GetPrintState().sheetPreview = true;
    if (main)
        main->PostMessage(WM_COMMAND, ID_PAGE_SETUP_SHEETS, 0);
}

void CSheetPreviewView::OnPreviewHelp()
{
    if (CWinApp* app = AfxGetApp())
        app->WinHelp(HELP_SHEET_PREVIEW, HELP_CONTEXT);
}

// Like the sheets' preview, but without a page button of its own, and its print command goes to
// the picture's job.
IMPLEMENT_DYNCREATE(CPicturePreviewView, CPreviewView)
BEGIN_MESSAGE_MAP(CPicturePreviewView, CPreviewView)
ON_COMMAND(ID_PREVIEW_BAR_PRINT, OnPreviewPrintPicture)
ON_COMMAND(ID_PREVIEW_BAR_PAGE_SETUP, OnPreviewPageSetup)
ON_COMMAND(ID_PREVIEW_BAR_HELP, OnPreviewHelp)
END_MESSAGE_MAP()

void CPicturePreviewView::OnPreviewPrintPicture()
{
    // Closed first: with the preview up, the command would reach the preview, not the strip.
    CWnd* main = MainWindow();
    // The handler must not touch its members after this call, which ends the preview view.
    OnPreviewClose();
    if (main)
        main->SendMessage(WM_COMMAND, ID_PRINT_PICTURE, 0);
}

void CPicturePreviewView::OnPreviewPageSetup()
{
    CWnd* main = MainWindow();
    OnPreviewClose();
    // PictureSetupHook looks at this flag on OK or Cancel, clears it and posts ID_PREVIEW_PICTURE.
    // PreviewPicture clears it too, so a flag left over from a dialog that never opened has no
    // later effect.
    GetPrintState().picturePreview = true;
    if (main)
        main->PostMessage(WM_COMMAND, ID_PAGE_SETUP_PICTURE, 0);
}

void CPicturePreviewView::OnPreviewHelp()
{
    if (CWinApp* app = AfxGetApp())
        app->WinHelp(HELP_PICTURE_PREVIEW, HELP_CONTEXT);
}
