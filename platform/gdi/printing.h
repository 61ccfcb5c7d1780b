#pragma once
// Printing inside the GDI room: the system's printers (CUPS and the PDF printer), the page
// geometry of a printer and its settings, and printer DCs with their jobs.

#include <cstdint>
#include <string>
#include <vector>

#include "windows.h"
#include "winspool.h"

namespace kinemo::gdi {

// The printer that always exists; it writes the job to DOCINFO.lpszOutput.
inline constexpr const char* kPdfPrinterName = "Print to PDF file";
inline constexpr const char* kPdfDriver = "PDF";
inline constexpr const char* kCupsDriver = "CUPS";
inline constexpr int kDefaultDpi = 300;
inline constexpr int kMaxDpi = 600;
// A page raster (24 bits a pixel) larger than this is refused at StartPage.
inline constexpr int64_t kMaxPageBytes = int64_t(256) << 20;

// The CUPS destinations (when a server answers) and the PDF printer; the CUPS default is the
// default printer, else the PDF printer.
std::vector<printers::Printer> system_printers();
// The PDF printer alone, with its papers (the locale's paper first).
printers::Printer pdf_printer();
// The DMPAPER_ code of a size (tenths of a millimetre, portrait) within a millimetre, else 0.
WORD paper_code_for_size(POINT tenthsOfMm);

// Where a page lies, in device pixels of the printer's resolution.
struct PageGeometry
{
    int dpi = kDefaultDpi;
    int pageWidth = 0; // the whole sheet as oriented
    int pageHeight = 0;
    int offsetX = 0; // the printable area's corner on the sheet
    int offsetY = 0;
    int printableWidth = 0;
    int printableHeight = 0;
    double pointsWidth = 0; // the sheet in PDF points
    double pointsHeight = 0;
};

// The paper a settings block chooses on a printer (its paper code, else its own width and
// length, else the printer's default paper) and the page it makes. False when the printer has
// no paper or the block names sizes that make no page.
bool choose_page(const printers::Printer& printer, const DEVMODEA* mode, printers::Paper* paper,
                 PageGeometry* geometry);

// CreateDCA / CreateICA for a printer of the catalogue; null when there is none of that name.
HDC create_printer_dc(LPCSTR driver, LPCSTR device, const void* initData, bool information);

} // namespace kinemo::gdi
