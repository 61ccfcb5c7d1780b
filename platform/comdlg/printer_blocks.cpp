// The DEVMODEA and DEVNAMES blocks are outside input: sizes and offsets are checked against the
// block before anything is read.
#include "comdlg/printer_blocks.h"

#include <algorithm>
#include <cstring>

namespace kinemo::comdlg {
namespace {

// Turns the caller's settings and names blocks into a PrinterChoice, moves that choice between
// printers, shows and reads it through the dialog's controls, and writes it back to blocks.
// ChoosePrinter comes first, because the fill, read and write functions index printers with
// choice.printer unchecked. Starting values come from DefaultMode, and accepted ones are laid over
// them. Combo positions double as indexes into the printer's papers and bins. Names are read from
// an offset inside the block up to a terminator or the block's end, and an offset past the end
// gives an empty name.
std::string NameInBlock(const char* base, size_t size, WORD offset)
{
    if (offset >= size)
        return {};
    return std::string(base + offset, strnlen(base + offset, size - offset));
}

} // namespace

DEVMODEA DefaultMode(const printers::Printer& printer)
{
    // Zeroing first matters: strncpy copies at most 31 bytes here and leaves the last byte of
    // dmDeviceName as the terminator.
    DEVMODEA mode{};
    std::strncpy(reinterpret_cast<char*>(mode.dmDeviceName), printer.name.c_str(),
                 CCHDEVICENAME - 1);
    mode.dmSpecVersion = DM_SPECVERSION;
    mode.dmSize = sizeof(DEVMODEA);
    mode.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_COLLATE | DM_DEFAULTSOURCE;
    mode.dmOrientation = DMORIENT_PORTRAIT;
    if (!printer.papers.empty()) {
        const printers::Paper& paper = printer.papers.front();
        mode.dmPaperSize = static_cast<short>(paper.id);
        mode.dmPaperWidth = static_cast<short>(paper.tenthsOfMm.x);
        mode.dmPaperLength = static_cast<short>(paper.tenthsOfMm.y);
    }
    mode.dmDefaultSource =
        printer.bins.empty() ? DMBIN_AUTO : static_cast<short>(printer.bins[0].id);
    mode.dmCopies = 1;
    mode.dmCollate = printer.collate ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
    mode.dmScale = 100;
    return mode;
}

// Ids are compared as WORD because DEVMODEA stores a short: 40000 arrives as -25536 and the cast
// restores it. The pointer reaches into printer.papers and lasts as long as that vector is left
// alone.
const printers::Paper* PaperOf(const printers::Printer& printer, short id)
{
    for (const printers::Paper& paper : printer.papers)
        if (paper.id == static_cast<WORD>(id))
            return &paper;
    return nullptr;
}

// Source and collation are taken from the new printer's defaults; orientation, copies and, where
// offered, paper carry over. The index must be valid, as it is not checked here.
void SwitchPrinter(PrinterChoice* choice, size_t printer)
{
    DEVMODEA old = choice->mode;
    choice->printer = printer;
    const printers::Printer& p = choice->printers[printer];
    choice->mode = DefaultMode(p);
    choice->mode.dmOrientation = old.dmOrientation;
    // A count of 50 becomes 20 on a printer with maxCopies 20; the inner max keeps clamp's bounds
    // in order when maxCopies is 0.
    choice->mode.dmCopies =
        static_cast<short>(std::clamp<int>(old.dmCopies, 1, std::max(1, p.maxCopies)));
    // A paper the new printer lacks leaves that printer's first one in place; a shared id takes
    // the new printer's dimensions.
    if (const printers::Paper* paper = PaperOf(p, old.dmPaperSize)) {
        choice->mode.dmPaperSize = static_cast<short>(paper->id);
        choice->mode.dmPaperWidth = static_cast<short>(paper->tenthsOfMm.x);
        choice->mode.dmPaperLength = static_cast<short>(paper->tenthsOfMm.y);
    }
}

bool ChoosePrinter(HGLOBAL devNames, HGLOBAL devMode, PrinterChoice* choice)
{
    choice->printers = printers::Printers();
    if (choice->printers.empty())
        return false;
    // Three steps, each overriding the last: the first printer, the first one flagged as default,
    // then one whose name matches the block.
    choice->printer = 0;
    for (size_t i = 0; i < choice->printers.size(); ++i)
        if (choice->printers[i].isDefault) {
            choice->printer = i;
            break;
        }
    if (devNames) {
        size_t size = GlobalSize(devNames);
        if (const char* base = static_cast<const char*>(GlobalLock(devNames))) {
            if (size >= sizeof(DEVNAMES)) {
                DEVNAMES names;
                std::memcpy(&names, base, sizeof names);
                std::string device = NameInBlock(base, size, names.wDeviceOffset);
                // A name that matches no printer leaves the earlier pick standing.
                for (size_t i = 0; i < choice->printers.size(); ++i)
                    if (choice->printers[i].name == device)
                        choice->printer = i;
            }
            GlobalUnlock(devNames);
        }
    }
    const printers::Printer& printer = choice->printers[choice->printer];
    // Defaults are the base, so a rejected or unflagged field still has a value that suits this
    // printer.
    choice->mode = DefaultMode(printer);
    if (devMode && GlobalSize(devMode) >= sizeof(DEVMODEA)) {
        if (const void* base = GlobalLock(devMode)) {
            DEVMODEA given;
            std::memcpy(&given, base, sizeof given);
            GlobalUnlock(devMode);
            // The copied strings may lack terminators, and the comparison below reads dmDeviceName
            // as a C string.
            given.dmDeviceName[CCHDEVICENAME - 1] = 0;
            given.dmFormName[CCHFORMNAME - 1] = 0;
            bool same =
                printer.name.compare(0, CCHDEVICENAME - 1,
                                     reinterpret_cast<const char*>(given.dmDeviceName)) == 0;
            if (same && given.dmSize >= sizeof(DEVMODEA) - 64) {
                DEVMODEA mode = choice->mode;
                // dmFields says which members the caller filled in; an orientation other than
                // portrait or landscape is ignored.
                if ((given.dmFields & DM_ORIENTATION) &&
                    (given.dmOrientation == DMORIENT_PORTRAIT ||
                     given.dmOrientation == DMORIENT_LANDSCAPE))
                    mode.dmOrientation = given.dmOrientation;
                if ((given.dmFields & DM_PAPERSIZE)) {
                    if (const printers::Paper* paper = PaperOf(printer, given.dmPaperSize)) {
                        mode.dmPaperSize = given.dmPaperSize;
                        mode.dmPaperWidth = static_cast<short>(paper->tenthsOfMm.x);
                        mode.dmPaperLength = static_cast<short>(paper->tenthsOfMm.y);
                    }
                }
                if (given.dmFields & DM_COPIES)
                    mode.dmCopies = static_cast<short>(
                        std::clamp<int>(given.dmCopies, 1, std::max(1, printer.maxCopies)));
                if (given.dmFields & DM_COLLATE)
                    mode.dmCollate = given.dmCollate ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
                // This id is not matched against the bins. One that no bin has leaves the source
                // combo without a selection, and ReadPaperControls then keeps it.
                if (given.dmFields & DM_DEFAULTSOURCE)
                    mode.dmDefaultSource = given.dmDefaultSource;
                choice->mode = mode;
            }
        }
    }
    return true;
}

bool WriteBlocks(const PrinterChoice& choice, HGLOBAL* devNames, HGLOBAL* devMode)
{
    const printers::Printer& printer = choice.printers[choice.printer];
    // Writing in place keeps the caller's handle valid; a null or too small block is replaced.
    if (*devMode && GlobalSize(*devMode) >= sizeof(DEVMODEA)) {
        if (void* base = GlobalLock(*devMode)) {
            std::memcpy(base, &choice.mode, sizeof choice.mode);
            GlobalUnlock(*devMode);
        }
    } else {
        // Allocating and filling before freeing means a failed allocation leaves the caller's old
        // block and handle intact.
        HGLOBAL block = GlobalAlloc(GHND, sizeof(DEVMODEA));
        if (!block)
            return false;
        void* base = GlobalLock(block);
        std::memcpy(base, &choice.mode, sizeof choice.mode);
        GlobalUnlock(block);
        if (*devMode)
            GlobalFree(*devMode);
        *devMode = block;
    }
    std::string driver = printer.driver.empty() ? "winspool" : printer.driver;
    // The 3 counts the terminators. With an 8-byte DEVNAMES, "winspool", "Office" and "LPT1" need
    // 8 + 8 + 6 + 4 + 3 = 29 bytes, with the strings at offsets 8, 17 and 24.
    size_t size = sizeof(DEVNAMES) + driver.size() + printer.name.size() + printer.port.size() + 3;
    // DEVNAMES offsets are WORDs, so the block must stay within their range.
    if (size > 0xFFFF)
        return false;
    HGLOBAL block = GlobalAlloc(GHND, size);
    if (!block)
        return false;
    char* base = static_cast<char*>(GlobalLock(block));
    DEVNAMES names{};
    size_t at = sizeof(DEVNAMES);
    names.wDriverOffset = static_cast<WORD>(at);
    std::memcpy(base + at, driver.c_str(), driver.size() + 1);
    at += driver.size() + 1;
    names.wDeviceOffset = static_cast<WORD>(at);
    std::memcpy(base + at, printer.name.c_str(), printer.name.size() + 1);
    at += printer.name.size() + 1;
    names.wOutputOffset = static_cast<WORD>(at);
    std::memcpy(base + at, printer.port.c_str(), printer.port.size() + 1);
    names.wDefault = printer.isDefault ? DN_DEFAULTPRN : 0;
    std::memcpy(base, &names, sizeof names);
    GlobalUnlock(block);
    // The old names block goes only after the new one is complete; the caller's handle then refers
    // to the new one.
    if (*devNames)
        GlobalFree(*devNames);
    *devNames = block;
    return true;
}

// Entries go in catalogue order so that a combo position equals an index into printers, as the
// dialog procedure assumes on a selection change. CB_SETCURSEL sends no CBN_SELCHANGE, so filling
// the list does not trigger a printer switch.
void FillPrinters(HWND dialog, int id, const PrinterChoice& choice)
{
    HWND combo = GetDlgItem(dialog, id);
    if (!combo)
        return;
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    for (const printers::Printer& p : choice.printers)
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.name.c_str()));
    SendMessageA(combo, CB_SETCURSEL, choice.printer, 0);
}

void FillPapers(HWND dialog, int id, const PrinterChoice& choice)
{
    HWND combo = GetDlgItem(dialog, id);
    if (!combo)
        return;
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    const printers::Printer& p = choice.printers[choice.printer];
    for (size_t i = 0; i < p.papers.size(); ++i) {
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.papers[i].name.c_str()));
        // The entry was just added, so position i exists. When no paper matches, the combo stays
        // unselected and ReadPaperControls leaves the paper as it is.
        if (p.papers[i].id == static_cast<WORD>(choice.mode.dmPaperSize))
            SendMessageA(combo, CB_SETCURSEL, i, 0);
    }
}

void FillSources(HWND dialog, int id, const PrinterChoice& choice)
{
    HWND combo = GetDlgItem(dialog, id);
    if (!combo)
        return;
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    const printers::Printer& p = choice.printers[choice.printer];
    for (size_t i = 0; i < p.bins.size(); ++i) {
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.bins[i].name.c_str()));
        if (p.bins[i].id == static_cast<WORD>(choice.mode.dmDefaultSource))
            SendMessageA(combo, CB_SETCURSEL, i, 0);
    }
    EnableWindow(combo, !p.bins.empty());
}

// Each part changes the settings only if its control exists and has a selection, so a template
// without these controls keeps the old values. It must run while choice->printer is still the
// printer the lists were filled for.
void ReadPaperControls(HWND dialog, PrinterChoice* choice)
{
    const printers::Printer& p = choice->printers[choice->printer];
    if (GetDlgItem(dialog, cmb2)) {
        auto at = SendDlgItemMessageA(dialog, cmb2, CB_GETCURSEL, 0, 0);
        if (at >= 0 && static_cast<size_t>(at) < p.papers.size()) {
            const printers::Paper& paper = p.papers[static_cast<size_t>(at)];
            choice->mode.dmPaperSize = static_cast<short>(paper.id);
            choice->mode.dmPaperWidth = static_cast<short>(paper.tenthsOfMm.x);
            choice->mode.dmPaperLength = static_cast<short>(paper.tenthsOfMm.y);
        }
    }
    if (GetDlgItem(dialog, cmb3)) {
        auto at = SendDlgItemMessageA(dialog, cmb3, CB_GETCURSEL, 0, 0);
        if (at >= 0 && static_cast<size_t>(at) < p.bins.size())
            choice->mode.dmDefaultSource = static_cast<short>(p.bins[static_cast<size_t>(at)].id);
    }
    if (GetDlgItem(dialog, rad2) && IsDlgButtonChecked(dialog, rad2) == BST_CHECKED)
        choice->mode.dmOrientation = DMORIENT_LANDSCAPE;
    else if (GetDlgItem(dialog, rad1) && IsDlgButtonChecked(dialog, rad1) == BST_CHECKED)
        choice->mode.dmOrientation = DMORIENT_PORTRAIT;
}

// Both radios are set explicitly because CheckDlgButton, unlike CheckRadioButton, does not clear
// the other one. An orientation other than landscape shows as portrait.
void ShowOrientation(HWND dialog, const PrinterChoice& choice)
{
    bool landscape = choice.mode.dmOrientation == DMORIENT_LANDSCAPE;
    CheckDlgButton(dialog, rad1, landscape ? BST_UNCHECKED : BST_CHECKED);
    CheckDlgButton(dialog, rad2, landscape ? BST_CHECKED : BST_UNCHECKED);
}

} // namespace kinemo::comdlg
