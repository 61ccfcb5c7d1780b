#pragma once
// The editor's printing: the stored sheet margins and picture settings, the one page-setup
// dialog of the process with its hooks, the printable rectangle of a printer DC, a frame
// drawn into a contact-sheet cell, the print command and the two print previews.

#include <shell/print_geometry.h>

#include <afxdlgs.h>
#include <afxwin.h>
#include <palisk.h>
#include <veloq_error.h>

class CAnimationDoc;
class CFrameSet;
class CFrameStripView;

// The profile section of the eleven printing settings.
extern const char kPrintSection[];

struct PrintSettings
{
    RECT sheetMargins = {0, 0, 0, 0}; // page units
    LONG pictureLeft = 0;
    LONG pictureTop = 0;
    LONG pictureWidth = 3000;
    LONG pictureHeight = 3000;
    BOOL keepProportions = FALSE;
    BOOL optionB = FALSE; // the picture at its own size, a pixel per 1/96 inch
    BOOL fitToPage = FALSE;
};
PrintSettings LoadPrintSettings();
void StoreSheetMargins(const RECT& margins);
void StorePictureSettings(const PrintSettings& settings);

// What the previews, the page setups and the picture print share in the process.
struct PrintState
{
    bool sheetPreview = false;   // a sheet page setup was opened from the preview
    bool picturePreview = false; // a picture page setup was opened from the preview
    bool picturePrinting = false;
    // The preview picture of the picture page setup (at most 180 x 180) and its palette.
    HBITMAP previewBitmap = nullptr;
    HPALETTE previewPalette = nullptr;
    SIZE previewSize = {0, 0};
    // The size of the current frame the preview was made from.
    SIZE pictureSize = {0, 0};
    // The picture rectangle in the default printer's pixels (PreviewPicture).
    RECT picturePixels = {0, 0, 0, 0};
    // The settings the picture page setup is editing.
    PrintSettings editing;
};
PrintState& GetPrintState();
// Releases the preview picture (at exit, and before a new one is made).
void ReleasePrintPictures();

// The one page-setup dialog of the process.
CPageSetupDialog& GetPageSetupDialog();

// The sheet margins from the profile into margins, and the printable rectangle of the printer
// DC they leave.
void GetPrintableRect(HDC dc, RECT* margins, RECT* printable);

// The current frame's layers flattened over the animation's background (white for a
// transparent animation) into a new 24-bit DIB; the caller frees it.
VeloqErrorCode FlattenFrameOverBackground(CFrameSet& frames, int index, MemoryHandle* image);
// Frame index of the document's frames fitted into a cell of the printer DC.
VeloqErrorCode DrawFrameInCell(CAnimationDoc* document, int index, HDC dc, int x, int y, int cw,
                               int ch);

// The page-setup hooks.
UINT_PTR CALLBACK SheetSetupHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
UINT_PTR CALLBACK SheetPaintHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
UINT_PTR CALLBACK PictureSetupHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
UINT_PTR CALLBACK PicturePaintHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The commands.
void PageSetupSheets();
void PageSetupPicture(CFrameStripView* view);
// ID_FILE_PRINT (with the print dialog) and direct printing (the application's printer).
void PrintDocument(CFrameStripView* view, bool direct);
void PreviewSheets(CFrameStripView* view);
void PreviewPicture(CFrameStripView* view);
// Command 20112: the current frame at the stored position and size.
void PrintPicture(CFrameStripView* view);
// The picture print's page: the current frame drawn at the picture rectangle.
void PrintPicturePage(CFrameStripView* view, CDC* dc);

// The two previews: Print, Page Setup and Help.
class CSheetPreviewView : public CPreviewView
{
    DECLARE_DYNCREATE(CSheetPreviewView)
  public:
    void OnDisplayPageNumber(UINT nPage, UINT nPagesDisplayed) override;

  protected:
    afx_msg void OnPreviewPrintSheets();
    afx_msg void OnPreviewPageSetup();
    afx_msg void OnPreviewHelp();
    afx_msg void OnUpdatePageButton(CCmdUI* pCmdUI);
    DECLARE_MESSAGE_MAP()
};

class CPicturePreviewView : public CPreviewView
{
    DECLARE_DYNCREATE(CPicturePreviewView)
  public:
    void OnDisplayPageNumber(UINT nPage, UINT nPagesDisplayed) override;

  protected:
    afx_msg void OnPreviewPrintPicture();
    afx_msg void OnPreviewPageSetup();
    afx_msg void OnPreviewHelp();
    DECLARE_MESSAGE_MAP()
};
