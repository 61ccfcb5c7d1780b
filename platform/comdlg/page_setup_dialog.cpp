// The page-setup dialog: paper, source, orientation and margins over the printer catalogue,
// with a sample page that a paint hook may draw part by part. Margins are in thousandths of an
// inch or hundredths of a millimetre, as the caller says or else as the locale measures, and are
// never below the minimum margins. Numbers are written and read in the C locale.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "comdlg/comdlg_ids.h"
#include "comdlg/comdlg_private.h"
#include "comdlg/printer_blocks.h"

namespace kinemo::comdlg {
namespace {

// Lets the user set paper, source, orientation and margins for a printer, or fills in the defaults
// without a window. PageSetupDlgA builds a PageSetup on its stack: printer choice first, then the
// unit, then the margins in that unit. The dialog procedure and the sample painter share this
// record through its address. While the dialog is open, margin edits and paper changes are also
// written into the caller's PAGESETUPDLGA, so Cancel has to restore the margins. OK and
// PSD_RETURNDEFAULT end in the same code, which writes the final values and the printer blocks.
constexpr const char* kStateProperty = "kinemo.comdlg.pagesetup";
// The position here is the side number that Side takes; the two orders must agree.
constexpr int kMarginEdits[4] = {edt4, edt5, edt6, edt7}; // left, top, right, bottom

struct PageSetup
{
    PAGESETUPDLGA* psd = nullptr;
    HookState hook;
    HWND dialog = nullptr;
    PrinterChoice choice;
    // Governs the margins, the minimum margins and the result of PaperSize alike. It is fixed
    // before any margin is taken over and does not change while the dialog runs.
    bool inches = true;
    RECT minMargin{};
    RECT margin{};
    // The caller's rtMargin as passed in, before defaults and minimums; Cancel puts it back.
    RECT originalMargin{};
    // Set while ShowMargins writes the edits, so that OnMarginEdit can tell the dialog's own
    // changes from the user's.
    bool updating = false;
};

PageSetup* StateOf(HWND dialog)
{
    return static_cast<PageSetup*>(GetPropA(dialog, kStateProperty));
}

// Gives a reference, so loops over the four sides can assign as well as read. Any number other
// than 0, 1 or 2 means the bottom.
LONG& Side(RECT& r, int side)
{
    return side == 0 ? r.left : side == 1 ? r.top : side == 2 ? r.right : r.bottom;
}

// LOCALE_IMEASURE is "1" for the U.S. system and "0" for metric. If the query fails the text stays
// empty and metric is used.
bool LocaleMeasuresInInches()
{
    char text[20] = "";
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, text, sizeof text);
    return std::strcmp(text, "1") == 0;
}

// The paper in the dialog's units, turned for landscape.
POINT PaperSize(const PageSetup& d)
{
    const printers::Printer& p = d.choice.printers[d.choice.printer];
    // A4, 210 by 297 mm, stands in when the printer does not list the paper in the mode.
    POINT tenths{2100, 2970};
    if (const printers::Paper* paper = PaperOf(p, d.choice.mode.dmPaperSize))
        tenths = paper->tenthsOfMm;
    // An inch is 254 tenths of a millimetre. The A4 width of 2100 becomes 8268 thousandths of an
    // inch, or 21000 hundredths of a millimetre.
    auto convert = [&](LONG t) {
        return d.inches ? static_cast<LONG>(std::lround(t * 1000.0 / 254.0)) : t * 10;
    };
    POINT size{convert(tenths.x), convert(tenths.y)};
    if (d.choice.mode.dmOrientation == DMORIENT_LANDSCAPE)
        std::swap(size.x, size.y);
    return size;
}

std::string FormatMargin(const PageSetup& d, LONG value)
{
    char text[32];
    double shown = d.inches ? value / 1000.0 : value / 100.0;
    // One byte is held back for the terminator, which to_chars does not write. Inches get two
    // decimals and millimetres one: 1000 gives "1.00", 2500 gives "25.0".
    auto result = std::to_chars(text, text + sizeof text - 1, shown, std::chars_format::fixed,
                                d.inches ? 2 : 1);
    *result.ptr = '\0';
    return text;
}

// A margin edit in units; false when it is not a number.
bool ReadMargin(const PageSetup& d, int id, LONG* value)
{
    std::string text = ItemText(d.dialog, id);
    // from_chars does not skip leading blanks, so they are passed over here; an empty or blank
    // edit is no number.
    size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos)
        return false;
    double number = 0;
    auto result = std::from_chars(text.data() + start, text.data() + text.size(), number);
    // Only blanks may follow the number, so "1.5 " passes and "1.5x" does not. The range is in
    // displayed units, and its upper end, 10000 inches, still fits a LONG after scaling. The
    // output is written only on success.
    if (result.ec != std::errc() ||
        text.find_first_not_of(' ', result.ptr - text.data()) != std::string::npos ||
        !std::isfinite(number) || number < 0 || number > 10000)
        return false;
    *value = static_cast<LONG>(std::lround(number * (d.inches ? 1000.0 : 100.0)));
    return true;
}

// Sides already above the minimum stay as they are.
void RaiseToMinimum(RECT* margin, const RECT& minimum)
{
    margin->left = std::max(margin->left, minimum.left);
    margin->top = std::max(margin->top, minimum.top);
    margin->right = std::max(margin->right, minimum.right);
    margin->bottom = std::max(margin->bottom, minimum.bottom);
}

void ShowMargins(PageSetup& d)
{
    // SetDlgItemTextA sends EN_CHANGE before it returns. Without the flag, OnMarginEdit would read
    // the rounded text back into d.margin.
    d.updating = true;
    for (int side = 0; side < 4; ++side)
        if (GetDlgItem(d.dialog, kMarginEdits[side]))
            SetDlgItemTextA(d.dialog, kMarginEdits[side],
                            FormatMargin(d, Side(d.margin, side)).c_str());
    d.updating = false;
}

// True for paper numbers 19 to 38, both included; PaintSample then adds the stamp and address
// areas.
bool IsEnvelope(short paper)
{
    return (paper >= 19 && paper <= 37) || paper == 38;
}

// Returns 0 when there is no hook, which the callers read as "draw this part yourself"; a nonzero
// answer from the hook suppresses the dialog's own drawing.
UINT_PTR PaintHook(PageSetup& d, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!(d.psd->Flags & PSD_ENABLEPAGEPAINTHOOK) || !d.psd->lpfnPagePaintHook)
        return 0;
    return d.psd->lpfnPagePaintHook(d.dialog, message, wParam, lParam);
}

void PaintSample(PageSetup& d, HWND sample, HDC dc)
{
    RECT area;
    GetClientRect(sample, &area);
    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    if (d.psd->Flags & PSD_DISABLEPAGEPAINTING)
        return;
    POINT paper = PaperSize(d);
    // The page proportions and the margin scaling below divide by both sides.
    if (paper.x <= 0 || paper.y <= 0)
        return;
    // The low word is the paper number, the high word 1 for landscape and 0 for portrait.
    WPARAM pageInfo = MAKELONG(static_cast<WORD>(d.choice.mode.dmPaperSize),
                               d.choice.mode.dmOrientation == DMORIENT_LANDSCAPE ? 1 : 0);
    // A nonzero answer to this first message skips the rest of the sample, not just one part.
    if (PaintHook(d, WM_PSD_PAGESETUPDLG, pageInfo, reinterpret_cast<LPARAM>(d.psd)))
        return;
    // The page, as large as the box allows with its proportions, with a shadow.
    int boxW = area.right - area.left - 8, boxH = area.bottom - area.top - 8;
    // Fits the width first and falls back to the height. In a 100 by 100 box, A4 would be 141
    // high, so it becomes 100 high and 70 wide. The products are 64-bit because paper units times
    // pixels can outgrow an int.
    int pageW = boxW, pageH = static_cast<int>(static_cast<long long>(boxW) * paper.y / paper.x);
    if (pageH > boxH) {
        pageH = boxH;
        pageW = static_cast<int>(static_cast<long long>(boxH) * paper.x / paper.y);
    }
    // Centred in a box 8 pixels smaller than the control and moved by 2, which leaves room at the
    // right and bottom for the shadow offset of 3.
    RECT page{area.left + (boxW - pageW) / 2 + 2, area.top + (boxH - pageH) / 2 + 2, 0, 0};
    page.right = page.left + pageW;
    page.bottom = page.top + pageH;
    // Turns margins into pixels inside the page: 1000 on a paper 8268 wide, drawn 70 pixels wide,
    // is 8 pixels from the edge.
    auto scaled = [&](const RECT& margins) {
        RECT r{
            page.left + static_cast<LONG>(static_cast<long long>(margins.left) * pageW / paper.x),
            page.top + static_cast<LONG>(static_cast<long long>(margins.top) * pageH / paper.y),
            page.right - static_cast<LONG>(static_cast<long long>(margins.right) * pageW / paper.x),
            page.bottom -
                static_cast<LONG>(static_cast<long long>(margins.bottom) * pageH / paper.y)};
        return r;
    };
    WPARAM hdc = reinterpret_cast<WPARAM>(dc);
    // The hook receives the address of a copy, so what it writes there cannot shift the parts
    // drawn later.
    RECT full = page;
    if (!PaintHook(d, WM_PSD_FULLPAGERECT, hdc, reinterpret_cast<LPARAM>(&full))) {
        RECT shadow = page;
        OffsetRect(&shadow, 3, 3);
        FillRect(dc, &shadow, GetSysColorBrush(COLOR_BTNSHADOW));
        FillRect(dc, &page, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        FrameRect(dc, &page, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    RECT minimum = scaled(d.minMargin);
    // The answer is not used, because the dialog draws nothing of its own for the minimum margins.
    PaintHook(d, WM_PSD_MINMARGINRECT, hdc, reinterpret_cast<LPARAM>(&minimum));
    RECT margins = scaled(d.margin);
    if (!PaintHook(d, WM_PSD_MARGINRECT, hdc, reinterpret_cast<LPARAM>(&margins)))
        FrameRect(dc, &margins, GetSysColorBrush(COLOR_GRAYTEXT));
    RECT text = margins;
    // One pixel in from each side, so the text lines do not cover the margin frame.
    InflateRect(&text, -1, -1);
    if (!PaintHook(d, WM_PSD_GREEKTEXTRECT, hdc, reinterpret_cast<LPARAM>(&text))) {
        // Lines standing for the text of the page.
        for (LONG y = text.top + 2; y + 1 < text.bottom; y += 4) {
            // Lines are 4 pixels apart, so y / 4 goes up by one for each, and every third line
            // stops a third of the width early, like the end of a paragraph.
            RECT line{text.left + 1, y,
                      text.right - ((y / 4) % 3 == 2 ? (text.right - text.left) / 3 : 1), y + 1};
            if (line.right > line.left)
                FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
        }
    }
    if (IsEnvelope(d.choice.mode.dmPaperSize)) {
        RECT stamp{page.right - pageW / 6, page.top + 2, page.right - 2, page.top + pageH / 5};
        if (!PaintHook(d, WM_PSD_ENVSTAMPRECT, hdc, reinterpret_cast<LPARAM>(&stamp)))
            FrameRect(dc, &stamp, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
        // Offered to the hook only; if it does nothing, this area stays as already painted.
        RECT address{page.left + 2, page.top + 2, page.left + pageW / 3, page.top + pageH / 4};
        PaintHook(d, WM_PSD_YAFULLPAGERECT, hdc, reinterpret_cast<LPARAM>(&address));
    }
}

// The state is the PageSetup that OnInit registered with the sample box.
void PaintPageSample(void* state, HWND sample, HDC dc)
{
    PaintSample(*static_cast<PageSetup*>(state), sample, dc);
}

void InvalidateSample(PageSetup& d)
{
    if (HWND sample = GetDlgItem(d.dialog, rct1))
        InvalidateRect(sample, nullptr, TRUE);
}

void SetUnitsCaption(PageSetup& d)
{
    if (GetDlgItem(d.dialog, grp4))
        SetDlgItemTextA(d.dialog, grp4, d.inches ? "Margins (inches)" : "Margins (millimeters)");
}

// Expects the printer choice, unit and margins to be settled already by PageSetupDlgA; it only
// shows them.
void OnInit(PageSetup& d)
{
    HWND dialog = d.dialog;
    PAGESETUPDLGA& psd = *d.psd;
    FillPapers(dialog, cmb2, d.choice);
    FillSources(dialog, cmb3, d.choice);
    ShowOrientation(dialog, d.choice);
    SetUnitsCaption(d);
    ShowMargins(d);
    ShowItem(dialog, pshHelp, (psd.Flags & PSD_SHOWHELP) != 0);
    // Disabling only stops the user: OnOK still reads the disabled edits, so their values carry
    // through to the result.
    if (psd.Flags & PSD_DISABLEMARGINS)
        for (int id : kMarginEdits)
            if (HWND edit = GetDlgItem(dialog, id))
                EnableWindow(edit, FALSE);
    if (psd.Flags & PSD_DISABLEORIENTATION)
        for (int id : {rad1, rad2})
            if (HWND radio = GetDlgItem(dialog, id))
                EnableWindow(radio, FALSE);
    if (psd.Flags & PSD_DISABLEPAPER)
        for (int id : {cmb2, cmb3})
            if (HWND combo = GetDlgItem(dialog, id))
                EnableWindow(combo, FALSE);
    if (psd.Flags & PSD_DISABLEPRINTER)
        if (HWND button = GetDlgItem(dialog, psh3))
            EnableWindow(button, FALSE);
    PaintSampleWith(GetDlgItem(dialog, rct1), &d, PaintPageSample);
    // Written before the hook's initialisation, which follows OnInit, so that the hook finds the
    // paper size and minimum margins in the record.
    psd.ptPaperSize = PaperSize(d);
    psd.rtMinMargin = d.minMargin;
}

// A margin edit changed: the record follows, so that a hook reading it sees what is typed.
void OnMarginEdit(PageSetup& d, int id)
{
    if (d.updating)
        return;
    for (int side = 0; side < 4; ++side) {
        LONG value;
        // Text that cannot be read, such as an edit just emptied, leaves the last valid margin in
        // place.
        if (kMarginEdits[side] == id && ReadMargin(d, id, &value)) {
            // The minimum applies to the recorded value, not to the text being typed: with a
            // minimum of 250 thousandths, "0.1" is recorded as 250 while the edit still says 0.1.
            Side(d.margin, side) = std::max(value, Side(d.minMargin, side));
            d.psd->rtMargin = d.margin;
        }
    }
    InvalidateSample(d);
}

bool OnOK(PageSetup& d)
{
    // Reads the edits afresh; a side whose edit is absent or unreadable keeps the value it had.
    for (int side = 0; side < 4; ++side) {
        LONG value;
        if (GetDlgItem(d.dialog, kMarginEdits[side]) && ReadMargin(d, kMarginEdits[side], &value))
            Side(d.margin, side) = value;
    }
    RaiseToMinimum(&d.margin, d.minMargin);
    // Must come before PaperSize, which depends on the paper and orientation read here.
    ReadPaperControls(d.dialog, &d.choice);
    POINT paper = PaperSize(d);
    // Opposite margins that just meet are refused too: 4134 and 4134 on a width of 8268 leave
    // nothing to print on.
    if (d.margin.left + d.margin.right >= paper.x || d.margin.top + d.margin.bottom >= paper.y) {
        Message(d.dialog, Text(IDS_MARGINS), MB_OK | MB_ICONEXCLAMATION);
        // Shows the values that were actually compared, after the minimums were applied, and the
        // dialog stays open.
        ShowMargins(d);
        return false;
    }
    return true;
}

void OnPrinterButton(PageSetup& d)
{
    PRINTDLGA pd{};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = d.dialog;
    // Asks for the printer setup form of the dialog rather than the print one.
    pd.Flags = PD_PRINTSETUP;
    // Passes the current choice on as global memory blocks, so the printer dialog starts from it.
    // From here on this method owns both handles.
    if (!WriteBlocks(d.choice, &pd.hDevNames, &pd.hDevMode))
        return;
    if (PrintDlgA(&pd)) {
        // Read into a separate record, so a failure leaves the present choice unchanged.
        PrinterChoice chosen;
        if (ChoosePrinter(pd.hDevNames, pd.hDevMode, &chosen)) {
            d.choice = chosen;
            // Papers and sources belong to a printer, so both lists are filled again for the new
            // one.
            FillPapers(d.dialog, cmb2, d.choice);
            FillSources(d.dialog, cmb3, d.choice);
            ShowOrientation(d.dialog, d.choice);
            InvalidateSample(d);
        }
    }
    // Frees whatever handles pd holds by now, after OK and after Cancel alike.
    GlobalFree(pd.hDevNames);
    GlobalFree(pd.hDevMode);
}

INT_PTR CALLBACK PageSetupProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* d = reinterpret_cast<PageSetup*>(lParam);
        d->dialog = dialog;
        SetPropA(dialog, kStateProperty, d);
        OnInit(*d);
        return HookInit(dialog, &d->hook, wParam, TRUE);
    }
    PageSetup* d = StateOf(dialog);
    if (!d)
        return FALSE;
    if (HookTakes(dialog, message, wParam, lParam))
        return TRUE;
    switch (message) {
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        int code = HIWORD(wParam);
        switch (id) {
        case IDOK:
            if (OnOK(*d))
                EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
            // OnMarginEdit has been writing to the caller's record while the user typed; this
            // takes those changes back.
            d->psd->rtMargin = d->originalMargin;
            EndDialog(dialog, 0);
            return TRUE;
        case pshHelp:
            SendHelp(d->psd->hwndOwner, dialog, reinterpret_cast<LPARAM>(d->psd));
            return TRUE;
        case psh3:
            OnPrinterButton(*d);
            return TRUE;
        case cmb2:
        case cmb3:
        case rad1:
        case rad2:
            ReadPaperControls(dialog, &d->choice);
            // Keeps the caller's record current for a hook that reads it while the dialog is open.
            d->psd->ptPaperSize = PaperSize(*d);
            InvalidateSample(*d);
            return TRUE;
        case edt4:
        case edt5:
        case edt6:
        case edt7:
            // Edits send other notifications too, such as focus changes; only a change of text
            // matters here.
            if (code == EN_CHANGE)
                OnMarginEdit(*d, id);
            return TRUE;
        default:
            return FALSE;
        }
    }
    case WM_DESTROY:
        RemovePropA(dialog, kStateProperty);
        RemovePropA(dialog, kHookProperty);
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace
} // namespace kinemo::comdlg

using namespace kinemo::comdlg;

// Returns TRUE after OK, or after PSD_RETURNDEFAULT without showing a dialog, provided that the
// printer blocks could be written.
extern "C" BOOL WINAPI PageSetupDlgA(LPPAGESETUPDLGA psd)
{
    if (!BeginRun(psd, psd ? psd->lStructSize : 0))
        return FALSE;
    // A request for defaults must come with both handles null, because the blocks for the default
    // choice are handed back through them.
    if ((psd->Flags & PSD_RETURNDEFAULT) && (psd->hDevMode || psd->hDevNames)) {
        SetExtendedError(PDERR_RETDEFFAILURE);
        return FALSE;
    }
    PageSetup d;
    d.psd = psd;
    if (!ChoosePrinter(psd->hDevNames, psd->hDevMode, &d.choice)) {
        SetExtendedError(PDERR_NODEFAULTPRN);
        return FALSE;
    }
    // Thousandths of an inch win if both unit flags are set; the locale decides only when neither
    // is.
    if (psd->Flags & PSD_INTHOUSANDTHSOFINCHES)
        d.inches = true;
    else if (psd->Flags & PSD_INHUNDREDTHSOFMILLIMETERS)
        d.inches = false;
    else
        d.inches = LocaleMeasuresInInches();
    // Leaves exactly one unit flag set, so the caller can tell which unit the returned sizes are
    // in even when the locale chose it.
    psd->Flags &= ~static_cast<DWORD>(PSD_INTHOUSANDTHSOFINCHES | PSD_INHUNDREDTHSOFMILLIMETERS);
    psd->Flags |= d.inches ? PSD_INTHOUSANDTHSOFINCHES : PSD_INHUNDREDTHSOFMILLIMETERS;
    if (psd->Flags & PSD_MINMARGINS) {
        d.minMargin = psd->rtMinMargin;
        // Negative minimums count as 0, which is also the minimum when PSD_MINMARGINS is absent.
        for (int side = 0; side < 4; ++side)
            Side(d.minMargin, side) = std::max<LONG>(0, Side(d.minMargin, side));
    }
    // The default margin is one inch, or 25 mm in metric units.
    LONG standard = d.inches ? 1000 : 2500;
    d.margin =
        (psd->Flags & PSD_MARGINS) ? psd->rtMargin : RECT{standard, standard, standard, standard};
    // Applies to the caller's margins and the defaults alike: a default of 1000 with a minimum of
    // 1200 starts at 1200.
    RaiseToMinimum(&d.margin, d.minMargin);
    d.originalMargin = psd->rtMargin;

    // Hooks and templates matter only when a window is shown, so their checks are skipped along
    // with it.
    if (!(psd->Flags & PSD_RETURNDEFAULT)) {
        if (psd->Flags & PSD_ENABLEPAGESETUPHOOK) {
            if (!psd->lpfnPageSetupHook) {
                SetExtendedError(CDERR_NOHOOK);
                return FALSE;
            }
            d.hook.hook = psd->lpfnPageSetupHook;
            d.hook.record = reinterpret_cast<LPARAM>(psd);
        }
        if ((psd->Flags & PSD_ENABLEPAGEPAINTHOOK) && !psd->lpfnPagePaintHook) {
            SetExtendedError(CDERR_NOHOOK);
            return FALSE;
        }
        RunTemplate tmpl =
            ChooseTemplate((psd->Flags & PSD_ENABLEPAGESETUPTEMPLATEHANDLE) != 0,
                           psd->hPageSetupTemplate, (psd->Flags & PSD_ENABLEPAGESETUPTEMPLATE) != 0,
                           psd->hInstance, psd->lpPageSetupTemplateName, IDD_COMDLG_PAGESETUP);
        if (!tmpl.data)
            return FALSE;
        INT_PTR result = DialogBoxIndirectParamA(tmpl.instance, tmpl.data, psd->hwndOwner,
                                                 PageSetupProc, reinterpret_cast<LPARAM>(&d));
        ReleaseTemplate(tmpl);
        if (result < 0) {
            SetExtendedError(CDERR_DIALOGFAILURE);
            return FALSE;
        }
        // After Cancel the results below are not written.
        if (result != 1)
            return FALSE;
    }
    psd->ptPaperSize = PaperSize(d);
    psd->rtMinMargin = d.minMargin;
    psd->rtMargin = d.margin;
    // Comes last because it can fail; by then the sizes and margins are already in the caller's
    // record.
    if (!WriteBlocks(d.choice, &psd->hDevNames, &psd->hDevMode)) {
        SetExtendedError(CDERR_MEMALLOCFAILURE);
        return FALSE;
    }
    return TRUE;
}
