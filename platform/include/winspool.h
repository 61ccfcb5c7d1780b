#pragma once
// The printer catalogue: which printers there are, which one is the default, and what each
// can do (papers, sources, copies). The print dialogs read it; the printing room fills it
// from the system's printers, and tests give it printers of their own
// (KinemoSetPrinterCatalogue).

#include <string>
#include <vector>

#include "windef.h"

#define CCHDEVICENAME 32
#define CCHFORMNAME 32

// The printer settings block (156 bytes), the printer fields only.
typedef struct _devicemodeA
{
    BYTE dmDeviceName[CCHDEVICENAME];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    short dmOrientation;
    short dmPaperSize;
    short dmPaperLength; // tenths of a millimetre
    short dmPaperWidth;
    short dmScale;
    short dmCopies;
    short dmDefaultSource;
    short dmPrintQuality;
    short dmColor;
    short dmDuplex;
    short dmYResolution;
    short dmTTOption;
    short dmCollate;
    BYTE dmFormName[CCHFORMNAME];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
} DEVMODEA, *PDEVMODEA, *LPDEVMODEA;
typedef DEVMODEA DEVMODE;
typedef LPDEVMODEA LPDEVMODE;
static_assert(sizeof(DEVMODEA) == 156);

#define DM_SPECVERSION 0x0401
#define DM_ORIENTATION 0x00000001
#define DM_PAPERSIZE 0x00000002
#define DM_PAPERLENGTH 0x00000004
#define DM_PAPERWIDTH 0x00000008
#define DM_SCALE 0x00000010
#define DM_COPIES 0x00000100
#define DM_DEFAULTSOURCE 0x00000200
#define DM_PRINTQUALITY 0x00000400
#define DM_COLOR 0x00000800
#define DM_DUPLEX 0x00001000
#define DM_YRESOLUTION 0x00002000
#define DM_COLLATE 0x00008000
#define DM_FORMNAME 0x00010000

#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2
#define DMCOLLATE_FALSE 0
#define DMCOLLATE_TRUE 1
#define DMPAPER_LETTER 1
#define DMPAPER_LEGAL 5
#define DMPAPER_A3 8
#define DMPAPER_A4 9
#define DMPAPER_A5 11
#define DMPAPER_USER 256
#define DMBIN_AUTO 7

// DeviceCapabilitiesA queries.
#define DC_PAPERS 2
#define DC_PAPERSIZE 3
#define DC_BINS 6
#define DC_BINNAMES 12
#define DC_COPIES 18
#define DC_ORIENTATION 17
#define DC_PAPERNAMES 16
#define DC_COLLATE 22

#define PRINTER_ENUM_DEFAULT 0x00000001
#define PRINTER_ENUM_LOCAL 0x00000002
#define PRINTER_ENUM_CONNECTIONS 0x00000004

typedef struct _PRINTER_INFO_1A
{
    DWORD Flags;
    LPSTR pDescription;
    LPSTR pName;
    LPSTR pComment;
} PRINTER_INFO_1A, *LPPRINTER_INFO_1A;

typedef struct _PRINTER_INFO_4A
{
    LPSTR pPrinterName;
    LPSTR pServerName;
    DWORD Attributes;
} PRINTER_INFO_4A, *LPPRINTER_INFO_4A;

#define PRINTER_ATTRIBUTE_DEFAULT 0x00000004
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040

extern "C" {

// Levels 1 and 4; the records come first in the buffer, their strings after them.
BOOL WINAPI EnumPrintersA(DWORD flags, LPSTR name, DWORD level, LPBYTE buffer, DWORD size,
                          LPDWORD needed, LPDWORD returned);
// The default printer's name; *size is the characters needed with the terminator.
BOOL WINAPI GetDefaultPrinterA(LPSTR buffer, LPDWORD size);
// DC_PAPERS (WORD ids), DC_PAPERNAMES (64-character names), DC_PAPERSIZE (POINT, tenths of a
// millimetre), DC_BINS, DC_BINNAMES (24-character names), DC_COPIES, DC_COLLATE,
// DC_ORIENTATION. Without output, the count; -1 for an unknown printer or query.
int WINAPI DeviceCapabilitiesA(LPCSTR device, LPCSTR port, WORD capability, LPSTR output,
                               const DEVMODEA* devMode);
}

namespace kinemo::printers {

struct Paper
{
    WORD id;                  // DMPAPER_…
    std::string name;         // at most 63 characters are reported
    POINT tenthsOfMm;         // width and height in portrait
    RECT margins{0, 0, 0, 0}; // unprintable edges in hundredths of a millimetre, in portrait
    std::string media;        // the system's name of the paper, given with a job
};

struct Bin
{
    WORD id;
    std::string name;
};

struct Printer
{
    std::string name;   // at most 31 characters fit a DEVMODEA
    std::string driver; // "winspool" when empty
    std::string port;
    std::vector<Paper> papers; // the first is the printer's default paper
    std::vector<Bin> bins;
    int maxCopies = 999;
    bool collate = true;
    bool isDefault = false;
    int dpi = 0; // the resolution of its pages; 0 when the printer states none (300 is used)
};

// The printers the catalogue lists: the source installed (at first the system's: the CUPS
// destinations and the "Print to PDF file" printer), none when it was replaced by an empty one.
std::vector<Printer> Printers();
// Installs a source of printers (the printing room's, or a test's list) and answers the one
// it replaces; an empty function lists no printers.
using PrinterSource = std::vector<Printer> (*)();
PrinterSource SetPrinterSource(PrinterSource source);
// A fixed list, for tests: replaces the source with one answering these printers.
void SetPrintersForTesting(std::vector<Printer> printers);
void ClearPrintersForTesting();

} // namespace kinemo::printers
