#pragma once
// The arithmetic of printing, apart from any DC: page-setup units, the printable rectangle in
// printer pixels, the contact sheet's grid, a frame's box in its cell, the preview picture's
// size, labels fitted to a width, the pages of a frame list and the typed margin texts.

#include <afxstr.h>
#include <windef.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Units per inch of the page-setup margins: 1000 when the locale's measure ("1") is in inches,
// otherwise 2540 (hundredths of a millimetre).
int UnitsPerInchOfMeasure(const char* measure);
// The same for the user's locale (LOCALE_IMEASURE).
int PageUnitsPerInch();

// What a printer DC tells of its page (GetDeviceCaps).
struct PrinterMetrics
{
    int horzRes = 0;
    int vertRes = 0;
    int logPixelsX = 0;
    int logPixelsY = 0;
    int physicalWidth = 0;
    int physicalHeight = 0;
    int offsetX = 0;
    int offsetY = 0;
};
PrinterMetrics ReadPrinterMetrics(HDC dc);

// A length in page units as printer pixels at pixelsPerInch (64-bit products, truncated).
LONG PageUnitsToPixels(LONG units, int pixelsPerInch, int unitsPerInch);

// The printable rectangle of margins (page units, measured from the paper's edges) in the
// printer's pixels, clipped to the printable area 0..HORZRES and 0..VERTRES.
RECT PrintableRectOf(const PrinterMetrics& printer, const RECT& margins, int unitsPerInch);

// Columns and rows of cells cw x ch, each taking one and a half cells, between the bounds;
// one cell height stays free for the page header. Cells of 0 or less give no grid.
void LayoutGrid(int cw, int ch, int left, int top, int right, int bottom, int* columns, int* rows,
                int* offset);

// The top-left corner of the picture of cell (column, row) of such a grid: the columns start
// at left + offset, the rows under the header's cell height, each picture a quarter cell into
// its step so that the half-cell gaps fall on both sides and under it for the label.
POINT GridCellOrigin(int column, int row, int left, int top, int cw, int ch, int offset);

// A picture of width x height made to fit a square of side pixels, proportions kept (the
// wider side first, unsigned divisions); a side that becomes 0 is 1.
SIZE FitIntoSquare(DWORD width, DWORD height, DWORD side);
// The box of a frame in its cell: the frame fitted into 80 x 80, then scaled by cell / 80,
// centred in the cell at (x, y).
RECT FrameBoxInCell(LONG frameWidth, LONG frameHeight, int x, int y, int cw, int ch);

// The text cut to fit maximum as measure sees it: n = length x maximum / width characters,
// the first n - 3 and "..."; when that is still too wide, characters go one by one (never
// inside a UTF-8 sequence) down to the suffix alone, else to nothing. Answers the final width.
extern const char kFitSuffix[];
int FitTextToWidth(const std::function<int(const std::string&)>& measure, std::string& text,
                   int maximum);
// The same with the DC's current font (GetTextExtentPoint32A).
int FitTextToWidth(HDC dc, CString& text, int maximum);

// The first bytes of text, at most maxBytes, ending on a character boundary.
std::string CutUtf8(const std::string& text, size_t maxBytes);

// Pages of count frames at perPage a page; 0 frames give none, no room (perPage < 1) one.
int PageCountOf(int count, int perPage);
// The frames of page (1-based) of the list.
std::vector<int> FramesOfPage(const std::vector<int>& frames, int page, int perPage);

// The chosen pages clamped into min..max; changed tells whether either end moved.
struct ClampedPages
{
    unsigned first = 0;
    unsigned last = 0;
    bool changed = false;
};
ClampedPages ClampPageRange(unsigned first, unsigned last, unsigned minPage, unsigned maxPage);

// Where the picture of the picture print lies on the paper, in page units: within the paper
// less the minimum margins; with fit to page that whole area (proportions kept when asked);
// with option B the picture's own size at 96 pixels an inch; otherwise the settings' size
// limited to the area, the side not typed following the picture's aspect when proportions
// are kept. picture is the frame's size in pixels.
enum class PictureSide
{
    kWidth,
    kHeight,
};
struct PictureSettingsView
{
    LONG left, top, width, height;
    bool keepProportions, optionB, fitToPage;
};
RECT PicturePageRect(const PictureSettingsView& settings, SIZE picture, POINT paper,
                     const RECT& minMargins, int unitsPerInch, PictureSide typed);

// Margin and size texts: page units shown in the locale's unit (inches or millimetres) with
// a '.' whatever the process's locale, at most 20 characters.
CString FormatPageUnits(LONG units, int unitsPerInch);
// A typed text in inches or millimetres ('.' or ',') as page units; false for a text that is
// not a number (or not finite), which keeps the old value.
bool ParsePageUnits(const char* text, int unitsPerInch, LONG* units);
