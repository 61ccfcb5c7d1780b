#pragma once
// The printer settings (DEVMODEA) and names (DEVNAMES) blocks the print dialogs take from the
// caller and hand back, read with their sizes checked, and the catalogue's printers.

#include <string>
#include <vector>

#include "commdlg.h"
#include "windows.h"
#include "winspool.h"

namespace kinemo::comdlg {

struct PrinterChoice
{
    std::vector<printers::Printer> printers;
    size_t printer = 0;
    DEVMODEA mode{};
};

// The printers and the one the caller's names block asks for (else the default), with the
// caller's settings block when it is well-formed and names that printer, else its defaults.
// False when there is no printer.
bool ChoosePrinter(HGLOBAL devNames, HGLOBAL devMode, PrinterChoice* choice);

// Settings of a printer: its first paper, portrait, one copy, collated.
DEVMODEA DefaultMode(const printers::Printer& printer);
// Moves the settings to another printer, keeping what that printer can do.
void SwitchPrinter(PrinterChoice* choice, size_t printer);

const printers::Paper* PaperOf(const printers::Printer& printer, short id);

// Writes the blocks back: the settings in place when the caller's block is large enough, else
// a new block replacing it; a new names block replacing the old. False when memory fails.
bool WriteBlocks(const PrinterChoice& choice, HGLOBAL* devNames, HGLOBAL* devMode);

// Fills the printer, paper and source combo boxes (those the template has).
void FillPrinters(HWND dialog, int id, const PrinterChoice& choice);
void FillPapers(HWND dialog, int id, const PrinterChoice& choice);
void FillSources(HWND dialog, int id, const PrinterChoice& choice);
// Reads the paper and source combo boxes and the orientation radios into the settings.
void ReadPaperControls(HWND dialog, PrinterChoice* choice);
void ShowOrientation(HWND dialog, const PrinterChoice& choice);

} // namespace kinemo::comdlg
