// The frame strip's printing: contact sheets of its frames (a grid of one-inch cells under a
// page header, each picture with its label) and the commands of printing and page setup.
#include <shell/frame_strip_view.h>

#include <shell/frame_strip_ids.h>
#include <shell/print_services.h>

#include "resources/print_ids.h"

#include <model/frame_set.h>

#include <afxdlgs.h>

#include <algorithm>

namespace {

// The frames per page of a printer DC's grid; 0 when nothing fits.
int FramesPerPageOn(HDC dc)
{
    // 0 also covers a missing device context; SetPageRange then falls back to a single page.
    if (!dc)
        return 0;
    RECT printable;
    GetPrintableRect(dc, nullptr, &printable);
    int columns = 0, rows = 0, offset = 0;
    LayoutGrid(::GetDeviceCaps(dc, LOGPIXELSX), ::GetDeviceCaps(dc, LOGPIXELSY), printable.left,
               printable.top, printable.right, printable.bottom, &columns, &rows, &offset);
    return columns >= 1 && rows >= 1 ? columns * rows : 0;
}

// The page range of the frames to print at perPage a page: 1 to 1 without room.
void SetPageRange(CPrintInfo* pInfo, int frames, int perPage)
{
    const int pages = PageCountOf(frames, perPage);
    pInfo->SetMinPage(1);
    pInfo->SetMaxPage(UINT(std::max(pages, 1)));
}

} // namespace

std::vector<int> CFrameStripView::FramesToPrint(const CPrintInfo* pInfo) const
{
    std::vector<int> frames;
    const int count = GetFrameCount();
    // Without print dialog data there is no selection to honour, and every frame is printed.
    const bool selection = pInfo && pInfo->m_pPD && pInfo->m_pPD->PrintSelection();
    for (int i = 0; i < count; ++i)
        if (!selection || m_selection.IsSelected(i))
            frames.push_back(i);
    return frames;
}

// Sets the page range twice: before the dialog, so that it shows a plausible count, and after it,
// for the printer and the selection chosen there. The picture print skips all this with its fixed
// single page.
BOOL CFrameStripView::OnPreparePrinting(CPrintInfo* pInfo)
{
    if (!pInfo)
        return FALSE;
    if (!m_bSheetPrinting) {
        // The picture print is one page.
        pInfo->SetMinPage(1);
        pInfo->SetMaxPage(1);
        return DoPreparePrinting(pInfo);
    }
    // The selection option is offered when frames are selected.
    bool anySelected = false;
    for (int i = 0; i < GetFrameCount() && !anySelected; ++i)
        anySelected = m_selection.IsSelected(i);
    // PD_NOSELECTION greys out the dialog's selection button, so it is cleared only when there is
    // something selected.
    if (anySelected)
        pInfo->m_pPD->m_pd.Flags &= ~DWORD(PD_NOSELECTION);
    // The count on the application's printer first; the printer chosen decides at the end.
    CDC printer;
    if (CWinApp* app = AfxGetApp(); app && app->CreatePrinterDC(printer)) {
        m_nFramesPerPage = FramesPerPageOn(printer.m_hDC);
        printer.DeleteDC();
    }
    SetPageRange(pInfo, int(FramesToPrint(pInfo).size()), m_nFramesPerPage);
    if (!DoPreparePrinting(pInfo))
        return FALSE;
    // The chosen printer may have another paper size or resolution, and with it a different grid.
    if (HDC dc = pInfo->m_pPD->m_pd.hDC)
        m_nFramesPerPage = FramesPerPageOn(dc);
    // The frames are gathered again because the user may have switched to printing the selection
    // in the dialog.
    SetPageRange(pInfo, int(FramesToPrint(pInfo).size()), m_nFramesPerPage);
    return TRUE;
}

void CFrameStripView::OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo)
{
    if (!m_bSheetPrinting || !pDC || !pInfo)
        return;
    // Counted once more on the device context that is really used, so that the page range agrees
    // with the grid OnPrint lays out.
    m_nFramesPerPage = FramesPerPageOn(pDC->m_hDC);
    SetPageRange(pInfo, int(FramesToPrint(pInfo).size()), m_nFramesPerPage);
}

// Prints the document's path centred, a black bar and a note line, and returns the height used.
// With a line of 60 units this is 75 for the path, 25 for the bar of 10 with its space, and 60 for
// the note: 160 in all.
int CFrameStripView::PrintPageHeader(CDC* pDC, CPrintInfo*)
{
    auto* document = GetDocument();
    RECT printable;
    GetPrintableRect(pDC->m_hDC, nullptr, &printable);
    const int width = printable.right - printable.left;
    CString format, header, note;
    if (!format.LoadString(IDS_PRINT_HEADER))
        format = "%s";
    header.Format(format, document ? static_cast<LPCSTR>(document->GetPathName()) : "");
    if (!note.LoadString(IDS_PRINT_HEADER_NOTE))
        note.Empty();
    // Done before the extent is taken, so that the centring uses the text as it will be printed.
    FitTextToWidth(pDC->m_hDC, header, width);
    TEXTMETRIC metrics{};
    pDC->GetTextMetrics(&metrics);
    const int line = metrics.tmHeight + metrics.tmExternalLeading;
    int y = printable.top;
    const CSize extent = pDC->GetTextExtent(header);
    pDC->TextOut(printable.left + (width - extent.cx) / 2, y, header);
    y += line + line / 4;
    const int bar = std::max(1, line / 6);
    CBrush black(RGB(0, 0, 0));
    CBrush* oldBrush = pDC->SelectObject(&black);
    pDC->PatBlt(printable.left, y, width, bar, PATCOPY);
    // The black brush has to leave the device context before it is destroyed at the end of the
    // function.
    pDC->SelectObject(oldBrush);
    y += bar + line / 4;
    pDC->TextOut(printable.left, y, note);
    y += line;
    return y - printable.top;
}

// Prints one page. A contact sheet works out its grid from this device context again, picks the
// frames belonging to the current page, and draws each with its label underneath. The text
// settings are restored at the end.
void CFrameStripView::OnPrint(CDC* pDC, CPrintInfo* pInfo)
{
    if (!pDC || !pInfo)
        return;
    if (!m_bSheetPrinting) {
        PrintPicturePage(this, pDC);
        return;
    }
    auto* document = static_cast<CAnimationDoc*>(GetDocument());
    if (!document)
        return;
    HDC dc = pDC->m_hDC;
    RECT printable;
    GetPrintableRect(dc, nullptr, &printable);
    const int cw = pDC->GetDeviceCaps(LOGPIXELSX);
    const int ch = pDC->GetDeviceCaps(LOGPIXELSY);
    int columns = 0, rows = 0, offset = 0;
    LayoutGrid(cw, ch, printable.left, printable.top, printable.right, printable.bottom, &columns,
               &rows, &offset);
    if (columns < 1 || rows < 1)
        return;
    m_nFramesPerPage = columns * rows;

    // The interface font at the printer's resolution.
    LOGFONTA lf{};
    ::GetObjectA(::GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    HDC screen = ::GetDC(nullptr);
    const int screenDpi = screen ? std::max(::GetDeviceCaps(screen, LOGPIXELSY), 1) : 96;
    if (screen)
        ::ReleaseDC(nullptr, screen);
    // The stock font is sized for the screen and would be tiny on paper. A height of -11 at 96 dpi
    // becomes -69 at 600 dpi; the sign, which selects character height, is kept.
    lf.lfHeight = ::MulDiv(lf.lfHeight, ch, screenDpi);
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* oldFont = pDC->SelectObject(&font);
    const int oldMode = pDC->SetBkMode(TRANSPARENT);
    const COLORREF oldColour = pDC->SetTextColor(RGB(0, 0, 0));

    const std::vector<int> page =
        FramesOfPage(FramesToPrint(pInfo), int(pInfo->m_nCurPage), m_nFramesPerPage);
    CString format;
    if (!format.LoadString(IDS_FRAME_LABEL))
        format = "%d: %d";
    const CFrameSet& frames = document->FrameSet();
    for (size_t k = 0; k < page.size(); ++k) {
        // The header is tied to the first frame, so a page without frames stays blank.
        if (k == 0)
            PrintPageHeader(pDC, pInfo);
        // Cells fill row by row: with 6 columns, the frame at k = 7 goes to column 1 of row 1.
        const int column = int(k) % columns, row = int(k) / columns;
        const POINT at = GridCellOrigin(column, row, printable.left, printable.top, cw, ch, offset);
        const int index = page[k];
        DrawFrameInCell(document, index, dc, at.x, at.y, cw, ch);
        CString label;
        // Labels count from 1, while the frame set counts from 0.
        label.Format(format, index + 1, frames.GetFrameDelay(index));
        // The ten units taken off keep neighbouring labels from touching; the width returned is
        // used to centre the text under its cell.
        const int width = FitTextToWidth(dc, label, cw - 10);
        pDC->TextOut(at.x + (cw - width) / 2, at.y + ch + ch / 16, label);
    }
    pDC->SetTextColor(oldColour);
    pDC->SetBkMode(oldMode);
    // font is destroyed when this function returns and must not be selected at that moment.
    pDC->SelectObject(oldFont);
}

// Differs from OnFilePrintSheetsDirect only in the flag handed to PrintDocument.
void CFrameStripView::OnFilePrintSheets()
{
    PrintDocument(this, false);
}

void CFrameStripView::OnFilePrintSheetsDirect()
{
    PrintDocument(this, true);
}

void CFrameStripView::OnPageSetupSheets()
{
    PageSetupSheets();
}

void CFrameStripView::OnPageSetupPicture()
{
    PageSetupPicture(this);
}

void CFrameStripView::OnPreviewSheets()
{
    PreviewSheets(this);
}

void CFrameStripView::OnPreviewPicture()
{
    PreviewPicture(this);
}

void CFrameStripView::OnPrintPicture()
{
    PrintPicture(this);
}
