// The print and print-setup dialogs over the printer catalogue: printer, range, copies and
// collation, print to file; or printer, paper, source and orientation. The caller's settings
// and names blocks are read checked and written back on OK only.
#include <algorithm>
#include <cstring>
#include <string>

#include "comdlg/comdlg_ids.h"
#include "comdlg/comdlg_private.h"
#include "comdlg/printer_blocks.h"

namespace kinemo::comdlg {
namespace {

// Runs the modal print and print-setup dialogs behind PrintDlgA. One PrintDialog on PrintDlgA's
// stack carries the run: ChoosePrinter fills its choice, InitPrint or InitSetup shows it, and the
// dialog procedure finds it again through a window property. OK reads the controls into that
// state, and Finish moves the state into the caller's record once the dialog has closed, so Cancel
// ends the run before any of that copying. A PD_RETURNDEFAULT call goes from ChoosePrinter
// straight to Finish without a window.
constexpr const char* kStateProperty = "kinemo.comdlg.print";

// Answers wait here, apart from the caller's record. ReadPrint fills the pages, copies,
// rangeFlags, collate and toFile, so they mean something only after the print dialog ended with
// OK.
struct PrintDialog
{
    PRINTDLGA* pd = nullptr;
    HookState hook;
    HWND dialog = nullptr;
    PrinterChoice choice;
    bool setup = false;
    WORD fromPage = 0, toPage = 0, copies = 1;
    DWORD rangeFlags = 0;
    bool collate = false;
    bool toFile = false;
};

// Null before WM_INITDIALOG sets the property and after WM_DESTROY removes it. Messages such as
// WM_SETFONT arrive earlier, so the result has to be tested.
PrintDialog* StateOf(HWND dialog)
{
    return static_cast<PrintDialog*>(GetPropA(dialog, kStateProperty));
}

bool Has(HWND dialog, int id)
{
    return GetDlgItem(dialog, id) != nullptr;
}

void ShowPrinterFacts(PrintDialog& d)
{
    const printers::Printer& p = d.choice.printers[d.choice.printer];
    SetDlgItemTextA(d.dialog, stc14, p.port.empty() ? p.name.c_str() : p.port.c_str());
}

void InitPrint(PrintDialog& d)
{
    PRINTDLGA& pd = *d.pd;
    HWND dialog = d.dialog;
    FillPrinters(dialog, cmb4, d.choice);
    ShowPrinterFacts(d);
    // PD_PAGENUMS wins when both range flags are set, and neither flag means all pages.
    int range = (pd.Flags & PD_PAGENUMS) ? rad3 : (pd.Flags & PD_SELECTION) ? rad2 : rad1;
    CheckRadioButton(dialog, rad1, rad3, range);
    if (pd.Flags & PD_NOSELECTION)
        EnableWindow(GetDlgItem(dialog, rad2), FALSE);
    if (pd.Flags & PD_NOPAGENUMS)
        for (int id : {rad3, edt1, edt2, stc2, stc3})
            if (HWND item = GetDlgItem(dialog, id))
                EnableWindow(item, FALSE);
    if (pd.nFromPage != 0xFFFF && Has(dialog, edt1))
        SetDlgItemInt(dialog, edt1, pd.nFromPage, FALSE);
    if (pd.nToPage != 0xFFFF && Has(dialog, edt2))
        SetDlgItemInt(dialog, edt2, pd.nToPage, FALSE);
    // The count comes from the settings under PD_USEDEVMODECOPIES and from nCopies otherwise; 0 is
    // shown as 1.
    int copies = (pd.Flags & PD_USEDEVMODECOPIES) ? d.choice.mode.dmCopies : pd.nCopies;
    if (Has(dialog, edt3))
        SetDlgItemInt(dialog, edt3, static_cast<UINT>(std::max(1, copies)), FALSE);
    bool collate = (pd.Flags & PD_USEDEVMODECOPIES) ? d.choice.mode.dmCollate == DMCOLLATE_TRUE
                                                    : (pd.Flags & PD_COLLATE) != 0;
    CheckDlgButton(dialog, chx2, collate ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, chx1, (pd.Flags & PD_PRINTTOFILE) ? BST_CHECKED : BST_UNCHECKED);
    // Hidden or disabled, the box keeps the check mark set above, so ReadPrint still picks up the
    // caller's PD_PRINTTOFILE.
    if (pd.Flags & PD_HIDEPRINTTOFILE)
        ShowItem(dialog, chx1, false);
    else if (pd.Flags & PD_DISABLEPRINTTOFILE)
        EnableWindow(GetDlgItem(dialog, chx1), FALSE);
}

void InitSetup(PrintDialog& d)
{
    FillPrinters(d.dialog, cmb1, d.choice);
    ShowPrinterFacts(d);
    FillPapers(d.dialog, cmb2, d.choice);
    FillSources(d.dialog, cmb3, d.choice);
    ShowOrientation(d.dialog, d.choice);
}

// Reads a page number edit; false when it is not a number.
bool PageOf(HWND dialog, int id, WORD* page)
{
    BOOL translated = FALSE;
    UINT value = GetDlgItemInt(dialog, id, &translated, FALSE);
    // A larger value would wrap in a WORD: 65537 would pass as page 1. On failure *page keeps what
    // the caller put there.
    if (!translated || value > 0xFFFF)
        return false;
    *page = static_cast<WORD>(value);
    return true;
}

// Only a bad page range returns false and keeps the dialog open; a bad copy count is corrected
// silently. The caller's record is read here but not changed.
bool ReadPrint(PrintDialog& d)
{
    PRINTDLGA& pd = *d.pd;
    HWND dialog = d.dialog;
    d.rangeFlags = 0;
    if (IsDlgButtonChecked(dialog, rad2) == BST_CHECKED)
        d.rangeFlags = PD_SELECTION;
    else if (IsDlgButtonChecked(dialog, rad3) == BST_CHECKED)
        d.rangeFlags = PD_PAGENUMS;
    // With all pages or a selection, Finish writes these same numbers back.
    d.fromPage = pd.nFromPage;
    d.toPage = pd.nToPage;
    if (d.rangeFlags == PD_PAGENUMS) {
        WORD from = 0, to = 0;
        bool numbers = PageOf(dialog, edt1, &from);
        if (numbers && !PageOf(dialog, edt2, &to))
            to = from; // "from" alone prints that page
        // With limits 1 to 10, 3 and a blank second edit give 3 to 3, while 5 to 4, 0 to 2 or a
        // blank first edit is refused.
        if (!numbers || from < pd.nMinPage || from > pd.nMaxPage || to < pd.nMinPage ||
            to > pd.nMaxPage || from > to) {
            Message(dialog,
                    Text(IDS_PAGE_RANGE,
                         std::to_string(pd.nMinPage) + " and " + std::to_string(pd.nMaxPage)),
                    MB_OK | MB_ICONEXCLAMATION);
            if (HWND edit = GetDlgItem(dialog, edt1)) {
                SetFocus(edit);
                SendMessageA(edit, EM_SETSEL, 0, -1);
            }
            return false;
        }
        d.fromPage = from;
        d.toPage = to;
    }
    const printers::Printer& printer = d.choice.printers[d.choice.printer];
    d.copies = 1;
    if (Has(dialog, edt3)) {
        WORD copies = 1;
        if (!PageOf(dialog, edt3, &copies) || copies < 1)
            copies = 1;
        // With maxCopies 99, 150 becomes 99; the inner max keeps a maxCopies of 0 from turning the
        // count into 0.
        d.copies = static_cast<WORD>(std::min<int>(copies, std::max(1, printer.maxCopies)));
    }
    d.collate = IsDlgButtonChecked(dialog, chx2) == BST_CHECKED;
    d.toFile = IsDlgButtonChecked(dialog, chx1) == BST_CHECKED;
    return true;
}

INT_PTR CALLBACK PrintDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* d = reinterpret_cast<PrintDialog*>(lParam);
        d->dialog = dialog;
        SetPropA(dialog, kStateProperty, d);
        if (d->setup)
            InitSetup(*d);
        else
            InitPrint(*d);
        ShowItem(dialog, pshHelp, (d->pd->Flags & PD_SHOWHELP) != 0);
        return HookInit(dialog, &d->hook, wParam, TRUE);
    }
    PrintDialog* d = StateOf(dialog);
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
            if (d->setup) {
                ReadPaperControls(dialog, &d->choice);
            } else if (!ReadPrint(*d)) {
                return TRUE;
            }
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        case pshHelp:
            SendHelp(d->pd->hwndOwner, dialog, reinterpret_cast<LPARAM>(d->pd));
            return TRUE;
        case cmb1:
        case cmb4:
            if (code == CBN_SELCHANGE) {
                auto at = SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
                // CB_GETCURSEL is negative when nothing is selected. The position doubles as an
                // index into printers, which holds while the list keeps the order FillPrinters
                // gave it.
                if (at >= 0 && static_cast<size_t>(at) < d->choice.printers.size()) {
                    // The selections are positions in the old printer's lists, so they must be
                    // read before SwitchPrinter changes which lists they index.
                    if (d->setup)
                        ReadPaperControls(dialog, &d->choice);
                    SwitchPrinter(&d->choice, static_cast<size_t>(at));
                    ShowPrinterFacts(*d);
                    if (d->setup) {
                        FillPapers(dialog, cmb2, d->choice);
                        FillSources(dialog, cmb3, d->choice);
                    }
                }
            }
            return TRUE;
        // Filling the edits in InitPrint raises EN_CHANGE too; the focus test keeps that from
        // moving the radio off the caller's range.
        case edt1:
        case edt2:
            // Typing a page number chooses the page range.
            if (code == EN_CHANGE && !d->setup && GetFocus() == GetDlgItem(dialog, id))
                CheckRadioButton(dialog, rad1, rad3, rad3);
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

// The choice into the record: range, pages, copies and collation where the caller asked for
// them, the blocks, and the DC when asked.
BOOL Finish(PrintDialog& d, bool dialogRan)
{
    PRINTDLGA& pd = *d.pd;
    // After setup or PD_RETURNDEFAULT the record's range, pages and copy count stay as the caller
    // left them.
    if (dialogRan && !d.setup) {
        // The old answers are cleared first; otherwise a caller's PD_PAGENUMS would stay set next
        // to a newly chosen PD_SELECTION.
        pd.Flags &= ~static_cast<DWORD>(PD_SELECTION | PD_PAGENUMS | PD_COLLATE | PD_PRINTTOFILE);
        pd.Flags |= d.rangeFlags | (d.toFile ? PD_PRINTTOFILE : 0);
        pd.nFromPage = d.fromPage;
        pd.nToPage = d.toPage;
        // The count goes to one place and the other gets 1: three copies become dmCopies 3 with
        // nCopies 1, or the reverse. This has to precede WriteBlocks, which copies mode into the
        // caller's block.
        if (pd.Flags & PD_USEDEVMODECOPIES) {
            d.choice.mode.dmCopies = static_cast<short>(d.copies);
            d.choice.mode.dmCollate = d.collate ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
            pd.nCopies = 1;
        } else {
            d.choice.mode.dmCopies = 1;
            pd.nCopies = d.copies;
            pd.Flags |= d.collate ? PD_COLLATE : 0;
        }
    }
    if (!WriteBlocks(d.choice, &pd.hDevNames, &pd.hDevMode)) {
        SetExtendedError(CDERR_MEMALLOCFAILURE);
        return FALSE;
    }
    // PD_RETURNDC wins when both flags are set. The blocks are already written back by now, even
    // if creating the DC fails.
    if (pd.Flags & (PD_RETURNDC | PD_RETURNIC)) {
        const printers::Printer& p = d.choice.printers[d.choice.printer];
        std::string driver = p.driver.empty() ? "winspool" : p.driver;
        pd.hDC = (pd.Flags & PD_RETURNDC)
                     ? CreateDCA(driver.c_str(), p.name.c_str(), p.port.c_str(), &d.choice.mode)
                     : CreateICA(driver.c_str(), p.name.c_str(), p.port.c_str(), &d.choice.mode);
        if (!pd.hDC) {
            SetExtendedError(PDERR_CREATEICFAILURE);
            return FALSE;
        }
    }
    return TRUE;
}

} // namespace
} // namespace kinemo::comdlg

using namespace kinemo::comdlg;

extern "C" BOOL WINAPI PrintDlgA(LPPRINTDLGA pd)
{
    // A null record is passed on with size 0, so pd is not dereferenced until BeginRun has
    // accepted it.
    if (!BeginRun(pd, pd ? pd->lStructSize : 0))
        return FALSE;
    PrintDialog d;
    d.pd = pd;
    d.setup = (pd->Flags & PD_PRINTSETUP) != 0;
    // These handles could steer ChoosePrinter away from the default printer, so the two requests
    // exclude each other.
    if ((pd->Flags & PD_RETURNDEFAULT) && (pd->hDevMode || pd->hDevNames)) {
        SetExtendedError(PDERR_RETDEFFAILURE);
        return FALSE;
    }
    if (!ChoosePrinter(pd->hDevNames, pd->hDevMode, &d.choice)) {
        SetExtendedError(PDERR_NODEFAULTPRN);
        return FALSE;
    }
    if (pd->Flags & PD_RETURNDEFAULT)
        return Finish(d, false);
    DWORD hookFlag = d.setup ? PD_ENABLESETUPHOOK : PD_ENABLEPRINTHOOK;
    if (pd->Flags & hookFlag) {
        d.hook.hook = d.setup ? pd->lpfnSetupHook : pd->lpfnPrintHook;
        if (!d.hook.hook) {
            SetExtendedError(CDERR_NOHOOK);
            return FALSE;
        }
        d.hook.record = reinterpret_cast<LPARAM>(pd);
    }
    RunTemplate tmpl =
        d.setup ? ChooseTemplate((pd->Flags & PD_ENABLESETUPTEMPLATEHANDLE) != 0,
                                 pd->hSetupTemplate, (pd->Flags & PD_ENABLESETUPTEMPLATE) != 0,
                                 pd->hInstance, pd->lpSetupTemplateName, IDD_COMDLG_PRINTSETUP)
                : ChooseTemplate((pd->Flags & PD_ENABLEPRINTTEMPLATEHANDLE) != 0,
                                 pd->hPrintTemplate, (pd->Flags & PD_ENABLEPRINTTEMPLATE) != 0,
                                 pd->hInstance, pd->lpPrintTemplateName, IDD_COMDLG_PRINT);
    if (!tmpl.data)
        return FALSE;
    INT_PTR result = DialogBoxIndirectParamA(tmpl.instance, tmpl.data, pd->hwndOwner,
                                             PrintDialogProc, reinterpret_cast<LPARAM>(&d));
    // Released before the result is examined, which covers failure, Cancel and OK alike. Cancel
    // gives 0 and returns FALSE with no error set here.
    ReleaseTemplate(tmpl);
    if (result < 0) {
        SetExtendedError(CDERR_DIALOGFAILURE);
        return FALSE;
    }
    if (result != 1)
        return FALSE;
    return Finish(d, true);
}
