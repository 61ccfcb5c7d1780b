// Print preview: the preview view takes the main frame's pane with its own toolbar, renders
// the print view's pages into pages of the printer's geometry and shows them scaled down by
// area averaging.
#include <afxdlgs.h>
#include <winmodule.h>

#include <algorithm>
#include <vector>

#include "gdi/gdi_seam.h"

// Shows a view's print output on screen inside the main frame. DoPrintPreview creates the preview,
// has SetPrintView begin printing on the printer DC, then hides the frame's pane, bars and menu
// and puts the preview in their place. OnDraw asks RenderPage for each page; that lets the print
// view draw at printer resolution and keeps a scaled bitmap for later paints. Page and zoom
// commands take effect through SetCurrentPage. Closing runs through OnEndPrintPreview to
// RestoreFrame, which hands the frame back and posts the message that destroys toolbar and
// preview.
IMPLEMENT_DYNCREATE(CPreviewView, CView)

namespace {

// Posted to the preview when it closed: it and its toolbar are destroyed from the queue, never
// inside one of their own handlers.
constexpr UINT kPreviewEnd = 0x0378;
// The id the covered pane keeps while the preview has the pane's.
constexpr int kSavedPaneId = AFX_IDW_PANE_FIRST + 0xFF;
constexpr int kGap = 8; // around the pages, in pixels
constexpr int kShadow = 3;

// The preview's toolbar: its buttons command the preview view first.
class CPreviewToolBar : public CDialogBar
{
  public:
    explicit CPreviewToolBar(CPreviewView* preview) : m_pPreview(preview) { m_bAutoDelete = TRUE; }

    // The template from the application's resources when it has one, else the framework's.
    BOOL CreateBar(CFrameWnd* frame, UINT nIDTemplate)
    {
        HINSTANCE resources = AfxGetResourceHandle();
        // Here own means the framework's own template, used when no resource module is set or when
        // that module lacks this dialog.
        bool own =
            !resources || !::FindResourceA(resources, MAKEINTRESOURCEA(nIDTemplate), RT_DIALOG);
        if (own)
            AfxSetResourceHandle(KinemoThisModule());
        BOOL made =
            Create(frame, nIDTemplate, WS_CHILD | WS_VISIBLE | CBRS_TOP, AFX_IDW_PREVIEW_BAR);
        if (own)
            AfxSetResourceHandle(resources);
        return made;
    }

    void OnUpdateCmdUI(CFrameWnd*, BOOL bDisableIfNoHndler) override
    {
        if (m_pPreview)
            UpdateDialogControls(m_pPreview, bDisableIfNoHndler);
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COMMAND && m_pPreview && HIWORD(wParam) == BN_CLICKED &&
            m_pPreview->OnCmdMsg(LOWORD(wParam), CN_COMMAND, nullptr, nullptr))
            return 0;
        return CDialogBar::WindowProc(message, wParam, lParam);
    }

    CPreviewView* m_pPreview;
};

// The print view's OnPrepareDC for a page; false when the view has no such page.
bool PreparePage(CView* printView, CPrintInfo* info, CDC* dc, UINT page)
{
    // The flag is set afresh, so that a refusal of one page does not carry over to the next;
    // OnPrepareDC clears it to say that the document has ended. m_nCurPage stays at the page asked
    // for last.
    info->m_nCurPage = page;
    info->m_bContinuePrinting = TRUE;
    printView->OnPrepareDC(dc, info);
    return info->m_bContinuePrinting != FALSE;
}

} // namespace

// One finished page at its size on screen. The bitmap stays selected in its own memory DC, ready
// for BitBlt; old is what that DC held before and has to be selected back before the bitmap can be
// deleted.
struct CPreviewView::PageImage
{
    UINT page = 0;
    CSize size;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
};

using PageImages = std::vector<CPreviewView::PageImage*>;

BEGIN_MESSAGE_MAP(CPreviewView, CView)
ON_COMMAND(AFX_ID_PREVIEW_CLOSE, OnPreviewClose)
ON_COMMAND(AFX_ID_PREVIEW_NEXT, OnNextPage)
ON_COMMAND(AFX_ID_PREVIEW_PREV, OnPrevPage)
ON_COMMAND(AFX_ID_PREVIEW_NUMPAGE, OnNumPageChange)
ON_COMMAND(AFX_ID_PREVIEW_ZOOMIN, OnZoomIn)
ON_COMMAND(AFX_ID_PREVIEW_ZOOMOUT, OnZoomOut)
ON_COMMAND(AFX_ID_PREVIEW_PRINT, OnPreviewPrint)
ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_NEXT, OnUpdateNextPage)
ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_PREV, OnUpdatePrevPage)
ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_NUMPAGE, OnUpdateNumPageChange)
ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_ZOOMIN, OnUpdateZoomIn)
ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_ZOOMOUT, OnUpdateZoomOut)
ON_WM_KEYDOWN()
ON_WM_SIZE()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_ERASEBKGND()
ON_MESSAGE(kPreviewEnd, OnPreviewEnd)
END_MESSAGE_MAP()

CPreviewView::CPreviewView()
{
    m_pImages = new PageImages;
}

CPreviewView::~CPreviewView()
{
    DropImages();
    delete static_cast<PageImages*>(m_pImages);
    delete m_pPreviewInfo; // and the printer DC it holds
    delete m_pPreviewState;
}

// Works once per preview: m_pPreviewInfo is set before the first step that can fail, and a later
// call is refused. m_bBegun is set only after OnBeginPrinting has run, which tells the closing and
// failure paths whether OnEndPrinting is still owed.
BOOL CPreviewView::SetPrintView(CView* pPrintView)
{
    if (!pPrintView || m_pPreviewInfo)
        return FALSE;
    m_pPrintView = pPrintView;
    m_pPreviewInfo = new CPrintInfo;
    m_pPreviewInfo->m_bPreview = TRUE;
    if (!pPrintView->OnPreparePrinting(m_pPreviewInfo) || !m_pPreviewInfo->m_pPD->m_pd.hDC)
        return FALSE;
    m_hPrinterDC = m_pPreviewInfo->m_pPD->m_pd.hDC;
    // This wrapper only borrows the printer DC. A CDC deletes the DC it still holds when it is
    // destroyed, so each such use ends with Detach.
    CDC dc;
    dc.Attach(m_hPrinterDC);
    pPrintView->OnBeginPrinting(&dc, m_pPreviewInfo);
    dc.Detach();
    // One or two pages are shown: a count of 0 becomes 1, and 5 becomes 2.
    m_nPages = std::clamp<UINT>(m_pPreviewInfo->m_nNumPreviewPages, 1, 2);
    m_nCurrentPage = m_pPreviewInfo->GetMinPage();
    m_bBegun = TRUE;
    return TRUE;
}

LRESULT CPreviewView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A click does not make the preview the frame's active view (it has no document); it
    // takes the focus for its keys.
    if (message == WM_LBUTTONDOWN && m_hWnd)
        SetFocus();
    return CWnd::WindowProc(message, wParam, lParam);
}

// The print view has the last word: a page within the limits exists only if OnPrepareDC lets
// printing go on. SaveDC and RestoreDC keep the mapping mode that the view sets from staying
// behind in the shared printer DC.
bool CPreviewView::PageExists(UINT nPage)
{
    if (!m_pPreviewInfo || nPage < m_pPreviewInfo->GetMinPage() ||
        nPage > m_pPreviewInfo->GetMaxPage())
        return false;
    CDC dc;
    dc.Attach(m_hPrinterDC);
    int saved = dc.SaveDC();
    bool exists = PreparePage(m_pPrintView, m_pPreviewInfo, &dc, nPage);
    dc.RestoreDC(saved);
    dc.Detach();
    return exists;
}

CSize CPreviewView::PageSizeInWindow() const
{
    CRect client;
    GetClientRect(&client);
    CDC* printer = CDC::FromHandle(m_hPrinterDC);
    int width = std::max(1, printer->GetDeviceCaps(PHYSICALWIDTH));
    int height = std::max(1, printer->GetDeviceCaps(PHYSICALHEIGHT));
    int pages = m_nZoomState ? 1 : static_cast<int>(m_nPages);
    // With a client area of 1000 by 600 and two pages, roomX is (1000 - 24 - 6) / 2 = 485 and
    // roomY is 600 - 16 - 3 = 581. A sheet of 2100 by 2970 would be 685 high at that width, so the
    // height decides and the page becomes 410 by 581.
    int roomX = std::max(1, (client.Width() - kGap * (pages + 1) - kShadow * pages) / pages);
    int roomY = std::max(1, client.Height() - 2 * kGap - kShadow);
    // Fit the sheet in the room, keeping its proportions.
    int64_t cx = roomX, cy = int64_t(roomX) * height / width;
    if (cy > roomY) {
        cy = roomY;
        cx = int64_t(roomY) * width / height;
    }
    // Each zoom step doubles the fitted size, giving 1, 2 or 4 times.
    int factor = 1 << m_nZoomState;
    return CSize(static_cast<int>(std::max<int64_t>(1, cx * factor)),
                 static_cast<int>(std::max<int64_t>(1, cy * factor)));
}

CRect CPreviewView::GetPageRect(int nSlot) const
{
    if (!m_hWnd || !m_hPrinterDC || nSlot < 0 || nSlot >= (m_nZoomState ? 1 : int(m_nPages)))
        return CRect();
    CRect client;
    GetClientRect(&client);
    CSize size = PageSizeInWindow();
    if (m_nZoomState) {
        int x = std::max(kGap, (client.Width() - size.cx) / 2) - m_ptScroll.x;
        int y = std::max(kGap, (client.Height() - size.cy) / 2) - m_ptScroll.y;
        return CRect(x, y, x + size.cx, y + size.cy);
    }
    // For two pages of width 410 in a client width of 1000, total is 820 + 11 = 831, so the first
    // page starts at 84 and the second at 84 + 421 = 505.
    int total = int(m_nPages) * size.cx + (int(m_nPages) - 1) * (kGap + kShadow);
    int x = (client.Width() - total) / 2 + nSlot * (size.cx + kGap + kShadow);
    int y = (client.Height() - size.cy) / 2;
    return CRect(x, y, x + size.cx, y + size.cy);
}

void CPreviewView::DropImages()
{
    auto* images = static_cast<PageImages*>(m_pImages);
    for (PageImage* image : *images) {
        ::SelectObject(image->dc, image->old);
        ::DeleteObject(image->bitmap);
        ::DeleteDC(image->dc);
        delete image;
    }
    images->clear();
}

// Returns the kept bitmap of a page at this size or draws it now; null when the page does not
// exist or when the page DC or the bitmap cannot be made. The cache owns the result, which is good
// only until the next RenderPage or DropImages call.
const CPreviewView::PageImage* CPreviewView::RenderPage(UINT nPage, CSize size)
{
    auto* images = static_cast<PageImages*>(m_pImages);
    for (PageImage* image : *images)
        if (image->page == nPage && image->size == size)
            return image;
    if (!PageExists(nPage))
        return nullptr;
    // The page as printing draws it.
    HDC page = kinemo::gdi::create_printer_page_dc(m_hPrinterDC);
    if (!page)
        return nullptr;
    CDC dc;
    dc.Attach(page);
    int saved = dc.SaveDC();
    // PageExists prepared the printer DC, not this one, so the view's mapping mode and origin have
    // to be set again here.
    PreparePage(m_pPrintView, m_pPreviewInfo, &dc, nPage);
    // The printable area, first in device pixels and then in the logical units the view draws in.
    // It has to follow PreparePage, because DPtoLP converts with the mapping set there.
    m_pPreviewInfo->m_rectDraw.SetRect(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
    dc.DPtoLP(&m_pPreviewInfo->m_rectDraw);
    m_pPrintView->OnPrint(&dc, m_pPreviewInfo);
    // Back to device units before the copy below, as StretchBlt reads its source coordinates in
    // this DC's mapping.
    dc.RestoreDC(saved);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = size.cx;
    // A negative height makes the bitmap top-down.
    info.bmiHeader.biHeight = -size.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    auto* image = new PageImage;
    image->page = nPage;
    image->size = size;
    image->dc = ::CreateCompatibleDC(nullptr);
    image->bitmap = ::CreateDIBSection(image->dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!image->bitmap) {
        ::DeleteDC(image->dc);
        delete image;
        dc.Detach();
        ::DeleteDC(page);
        return nullptr;
    }
    image->old = ::SelectObject(image->dc, image->bitmap);
    // The whole sheet, its margins included, averaged over the pixels each one covers.
    ::SetStretchBltMode(image->dc, HALFTONE);
    ::StretchBlt(image->dc, 0, 0, size.cx, size.cy, page, -dc.GetDeviceCaps(PHYSICALOFFSETX),
                 -dc.GetDeviceCaps(PHYSICALOFFSETY), dc.GetDeviceCaps(PHYSICALWIDTH),
                 dc.GetDeviceCaps(PHYSICALHEIGHT), SRCCOPY);
    dc.Detach();
    ::DeleteDC(page);
    // Keep the pages on show and the ones beside them.
    while (images->size() >= 4) {
        // The image drawn longest ago goes first, whether or not it has been used since. The new
        // one is added afterwards, so at most four are kept.
        PageImage* oldest = images->front();
        ::SelectObject(oldest->dc, oldest->old);
        ::DeleteObject(oldest->bitmap);
        ::DeleteDC(oldest->dc);
        delete oldest;
        images->erase(images->begin());
    }
    images->push_back(image);
    return image;
}

void CPreviewView::OnDraw(CDC* pDC)
{
    CRect client;
    GetClientRect(&client);
    CBrush background(::GetSysColor(COLOR_APPWORKSPACE));
    pDC->FillRect(&client, &background);
    if (!m_hPrinterDC)
        return;
    CSize size = PageSizeInWindow();
    int slots = m_nZoomState ? 1 : static_cast<int>(m_nPages);
    for (int slot = 0; slot < slots; ++slot) {
        const PageImage* image = RenderPage(m_nCurrentPage + UINT(slot), size);
        if (!image)
            continue;
        CRect r = GetPageRect(slot);
        CRect shadow = r;
        shadow.OffsetRect(kShadow, kShadow);
        CBrush black(RGB(0, 0, 0));
        pDC->FillRect(&shadow, &black);
        ::BitBlt(pDC->m_hDC, r.left, r.top, r.Width(), r.Height(), image->dc, 0, 0, SRCCOPY);
    }
}

BOOL CPreviewView::OnEraseBkgnd(CDC*)
{
    return TRUE; // OnDraw paints everything
}

void CPreviewView::SetCurrentPage(UINT nPage, BOOL)
{
    if (!m_pPreviewInfo)
        return;
    // First the limits count, then the view: asked for page 7 of at most 10 when the view ends at
    // 5, nPage goes 7, 6, 5. The lowest page is taken without a test, which also ends the loop.
    nPage = std::clamp(nPage, m_pPreviewInfo->GetMinPage(), m_pPreviewInfo->GetMaxPage());
    while (nPage > m_pPreviewInfo->GetMinPage() && !PageExists(nPage))
        --nPage;
    m_nCurrentPage = nPage;
    m_ptScroll = CPoint(0, 0);
    UpdateScrollBars();
    UINT shown = (!m_nZoomState && m_nPages == 2 && PageExists(nPage + 1)) ? 2 : 1;
    OnDisplayPageNumber(nPage, shown);
    if (m_hWnd)
        Invalidate(FALSE);
    // The buttons follow at once, not only at the next idle pass.
    if (m_pToolBar && m_pToolBar->m_hWnd && !m_bClosing)
        m_pToolBar->OnUpdateCmdUI(m_pFrame, TRUE);
}

void CPreviewView::OnDisplayPageNumber(UINT nPage, UINT nPagesDisplayed)
{
    CString formats = AfxLoadFrameworkString(AFX_IDS_PREVIEWPAGEDESC);
    // The text before the first newline is the format for one page, the text after it the format
    // for two. Without a newline the whole string serves both.
    int cut = formats.Find('\n');
    CString one = cut < 0 ? formats : formats.Left(cut);
    CString two = cut < 0 ? formats : formats.Mid(cut + 1);
    two.TrimRight("\n");
    CString text;
    if (nPagesDisplayed == 2)
        text.Format(two, nPage, nPage + 1);
    else
        text.Format(one, nPage);
    if (m_pPreviewInfo)
        m_pPreviewInfo->m_strPageDesc = formats;
    if (m_pToolBar && m_pToolBar->m_hWnd)
        m_pToolBar->SetDlgItemText(AFX_ID_PREVIEW_PAGEDESC, text);
    if (m_pFrame && m_pFrame->m_hWnd)
        m_pFrame->SetMessageText(text);
}

void CPreviewView::SetZoomState(UINT nNewState)
{
    // OnZoomIn adds one without a limit of its own, so the cap of 2 is kept here.
    m_nZoomState = std::min<UINT>(nNewState, 2);
    DropImages();
    SetCurrentPage(m_nCurrentPage, TRUE);
}

void CPreviewView::UpdateScrollBars()
{
    if (!m_hWnd)
        return;
    if (!m_nZoomState) {
        ShowScrollBar(SB_BOTH, FALSE);
        return;
    }
    CRect client;
    GetClientRect(&client);
    CSize size = PageSizeInWindow();
    for (int bar : {SB_HORZ, SB_VERT}) {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = 0;
        si.nMax = (bar == SB_HORZ ? size.cx : size.cy) + 2 * kGap;
        si.nPage = static_cast<UINT>(bar == SB_HORZ ? client.Width() : client.Height());
        si.nPos = bar == SB_HORZ ? m_ptScroll.x : m_ptScroll.y;
        ShowScrollBar(bar, TRUE);
        SetScrollInfo(bar, &si, TRUE);
    }
}

void CPreviewView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    DropImages();
    UpdateScrollBars();
    Invalidate(FALSE);
}

namespace {

// Turns a scroll code into a new position between 0 and limit, where page is the length of the
// window. A negative limit, when everything fits, is raised to 0, since std::clamp needs its
// bounds in order.
int ScrollTo(int position, UINT code, UINT thumb, int page, int limit)
{
    switch (code) {
    case SB_LINEUP:
        position -= 16;
        break;
    case SB_LINEDOWN:
        position += 16;
        break;
    case SB_PAGEUP:
        position -= page;
        break;
    case SB_PAGEDOWN:
        position += page;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        position = static_cast<int>(thumb);
        break;
    case SB_TOP:
        position = 0;
        break;
    case SB_BOTTOM:
        position = limit;
        break;
    default:
        break;
    }
    return std::clamp(position, 0, std::max(0, limit));
}

} // namespace

namespace {

// Moves one axis of a magnified preview: pageLength of page in a window of windowLength.
void ScrollAxis(CWnd* view, int bar, UINT code, UINT thumb, int pageLength, int windowLength,
                LONG* position)
{
    // A page of 1000 in a window of 400 gives a limit of 616. At that position the page ends at 8
    // + 1000 - 616 = 392, which leaves the same gap of 8 as at the start.
    int limit = pageLength + 2 * kGap - windowLength;
    *position = ScrollTo(*position, code, thumb, windowLength, limit);
    view->SetScrollPos(bar, *position);
    view->Invalidate(FALSE);
}

} // namespace

void CPreviewView::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar*)
{
    CRect client;
    GetClientRect(&client);
    if (m_nZoomState)
        ScrollAxis(this, SB_HORZ, nSBCode, nPos, PageSizeInWindow().cx, client.Width(),
                   &m_ptScroll.x);
}

void CPreviewView::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar*)
{
    CRect client;
    GetClientRect(&client);
    if (m_nZoomState)
        ScrollAxis(this, SB_VERT, nSBCode, nPos, PageSizeInWindow().cy, client.Height(),
                   &m_ptScroll.y);
}

void CPreviewView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    switch (nChar) {
    case VK_ESCAPE:
        OnPreviewClose();
        break;
    case VK_NEXT:
        OnNextPage();
        break;
    case VK_PRIOR:
        OnPrevPage();
        break;
    default:
        CView::OnKeyDown(nChar, nRepCnt, nFlags);
        break;
    }
}

void CPreviewView::OnNextPage()
{
    if (PageExists(m_nCurrentPage + 1))
        SetCurrentPage(m_nCurrentPage + 1, TRUE);
}

void CPreviewView::OnPrevPage()
{
    if (m_pPreviewInfo && m_nCurrentPage > m_pPreviewInfo->GetMinPage())
        SetCurrentPage(m_nCurrentPage - 1, TRUE);
}

void CPreviewView::OnNumPageChange()
{
    m_nPages = m_nPages == 1 ? 2 : 1;
    if (CWinApp* app = AfxGetApp())
        app->m_nNumPreviewPages = m_nPages;
    DropImages();
    SetCurrentPage(m_nCurrentPage, TRUE);
}

void CPreviewView::OnZoomIn()
{
    SetZoomState(m_nZoomState + 1);
}

void CPreviewView::OnZoomOut()
{
    if (m_nZoomState)
        SetZoomState(m_nZoomState - 1);
}

void CPreviewView::OnUpdateNextPage(CCmdUI* pCmdUI)
{
    // The button needs a page beyond those on show. In a document of three pages, 1 and 2 on show
    // leave it enabled because 3 exists; with 2 and 3 on show it asks for 4 and is disabled.
    pCmdUI->Enable(!m_bClosing && PageExists(m_nCurrentPage + (m_nZoomState ? 1 : m_nPages)));
}

void CPreviewView::OnUpdatePrevPage(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!m_bClosing && m_pPreviewInfo && m_nCurrentPage > m_pPreviewInfo->GetMinPage());
}

void CPreviewView::OnUpdateNumPageChange(CCmdUI* pCmdUI)
{
    pCmdUI->SetText(AfxLoadFrameworkString(m_nPages == 1 ? AFX_IDS_TWOPAGE : AFX_IDS_ONEPAGE));
    pCmdUI->Enable(!m_bClosing && !m_nZoomState);
}

void CPreviewView::OnUpdateZoomIn(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!m_bClosing && m_nZoomState < 2);
}

void CPreviewView::OnUpdateZoomOut(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!m_bClosing && m_nZoomState > 0);
}

// Goes through the print view, so that an override of OnEndPrintPreview is run. RestoreFrame only
// posts the message that destroys the preview, so this object still exists when the call returns
// and dc can be detached.
void CPreviewView::OnPreviewClose()
{
    if (m_bClosing || !m_pPrintView)
        return;
    CDC dc;
    dc.Attach(m_hPrinterDC);
    m_pPrintView->OnEndPrintPreview(&dc, m_pPreviewInfo, CPoint(0, 0), this);
    dc.Detach();
}

void CPreviewView::OnPreviewPrint()
{
    if (m_bClosing)
        return;
    CView* printView = m_pPrintView;
    // RestoreFrame posts its end message during this call, ahead of the print command below.
    // Posted messages are taken in order, so the preview is destroyed before printing starts.
    OnPreviewClose();
    // After the preview is gone, from the queue.
    if (printView && printView->m_hWnd)
        ::PostMessageA(printView->m_hWnd, WM_COMMAND, ID_FILE_PRINT, 0);
}

// Gives the frame back what DoPrintPreview took from it. m_bClosing is set before anything else,
// so a second close, even one that arrives while this runs, finds nothing to do.
void CPreviewView::RestoreFrame()
{
    if (m_bClosing)
        return;
    m_bClosing = TRUE;
    CFrameWnd* frame = m_pFrame;
    CPrintPreviewState* state = m_pPreviewState;
    if (m_pToolBar && m_pToolBar->m_hWnd) {
        m_pToolBar->ShowWindow(SW_HIDE);
        if (frame)
            frame->RemoveControlBar(m_pToolBar);
    }
    if (m_hWnd) {
        ShowWindow(SW_HIDE);
        // The preview gives up the pane's id before the covered pane takes it back; otherwise two
        // children would carry AFX_IDW_PANE_FIRST and the layout could pick the wrong one.
        SetDlgCtrlID(0);
    }
    if (frame && frame->m_hWnd && state) {
        for (POSITION pos = state->hiddenBars.GetHeadPosition(); pos;) {
            auto* bar = static_cast<CControlBar*>(state->hiddenBars.GetNext(pos));
            if (bar->m_hWnd)
                bar->ShowWindow(SW_SHOWNOACTIVATE);
        }
        if (state->hWndPane && ::IsWindow(state->hWndPane)) {
            ::SetWindowLongPtrA(state->hWndPane, GWLP_ID, AFX_IDW_PANE_FIRST);
            ::ShowWindow(state->hWndPane, SW_SHOW);
        }
        ::SetMenu(frame->m_hWnd, state->hMenu);
        frame->RecalcLayout();
        if (state->pViewActiveOld && state->pViewActiveOld->m_hWnd)
            state->pViewActiveOld->SetFocus();
        // Called when the frame is whole again but before the state, which holds this pointer, is
        // deleted.
        if (state->lpfnCloseProc)
            state->lpfnCloseProc(frame);
    }
    delete m_pPreviewState;
    m_pPreviewState = nullptr;
    if (m_hWnd)
        PostMessage(kPreviewEnd);
}

LRESULT CPreviewView::OnPreviewEnd(WPARAM, LPARAM)
{
    // The toolbar goes first because it holds a pointer to this view. No member may be touched
    // after the view's own DestroyWindow, since the object is gone by then.
    if (m_pToolBar && m_pToolBar->m_hWnd)
        m_pToolBar->DestroyWindow(); // it deletes itself
    m_pToolBar = nullptr;
    DestroyWindow(); // and so does the view
    return 0;
}

// ---- The view's side ----------------------------------------------------------------------

void CView::OnEndPrintPreview(CDC* pDC, CPrintInfo* pInfo, POINT, CPreviewView* pView)
{
    if (pView && pView->m_bBegun) {
        // Cleared before the call, so that OnEndPrinting runs once for the one OnBeginPrinting
        // even if closing is entered again.
        pView->m_bBegun = FALSE;
        OnEndPrinting(pDC, pInfo);
    }
    if (pView)
        pView->RestoreFrame();
}

// On TRUE the preview owns pState and deletes it when it closes. On FALSE the caller still owns
// it, because it is handed over only after the last step that can fail. The class given must
// derive from CPreviewView, as the created object is cast to that.
BOOL CView::DoPrintPreview(UINT nIDResource, CView* pPrintView, CRuntimeClass* pPreviewViewClass,
                           CPrintPreviewState* pState)
{
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->IsKindOf(RUNTIME_CLASS(CFrameWnd)) || !pState || !pPrintView ||
        !pPreviewViewClass || !pPreviewViewClass->IsDerivedFrom(RUNTIME_CLASS(CPreviewView)))
        return FALSE;
    auto* frame = static_cast<CFrameWnd*>(main);
    auto* view = static_cast<CPreviewView*>(pPreviewViewClass->CreateObject());
    if (!view)
        return FALSE;
    view->m_pFrame = frame;
    auto fail = [&] {
        if (view->m_bBegun) {
            CDC dc;
            dc.Attach(view->m_hPrinterDC);
            pPrintView->OnEndPrinting(&dc, view->m_pPreviewInfo);
            dc.Detach();
            view->m_bBegun = FALSE;
        }
        if (view->m_pToolBar && view->m_pToolBar->m_hWnd)
            view->m_pToolBar->DestroyWindow();
        if (view->m_hWnd)
            view->DestroyWindow(); // deletes it
        else
            delete view;
        return FALSE;
    };
    if (!view->SetPrintView(pPrintView))
        return fail();
    // A temporary id next to the saved one, since the old pane still has AFX_IDW_PANE_FIRST at
    // this point.
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_HSCROLL | WS_VSCROLL, CRect(0, 0, 0, 0),
                      frame, kSavedPaneId + 1))
        return fail();
    auto* bar = new CPreviewToolBar(view);
    if (!bar->CreateBar(frame, nIDResource)) {
        delete bar;
        return fail();
    }
    view->m_pToolBar = bar;

    // The frame gives its pane, bars and menu to the preview.
    view->m_pPreviewState = pState;
    pState->pViewActiveOld = frame->GetActiveView();
    for (POSITION pos = frame->m_listControlBars.GetHeadPosition(); pos;) {
        auto* other = static_cast<CControlBar*>(frame->m_listControlBars.GetNext(pos));
        if (other != bar && other->m_hWnd && other->IsVisible()) {
            other->ShowWindow(SW_HIDE);
            pState->hiddenBars.AddTail(other);
        }
    }
    pState->hWndPane = ::GetDlgItem(frame->m_hWnd, AFX_IDW_PANE_FIRST);
    if (pState->hWndPane) {
        ::SetWindowLongPtrA(pState->hWndPane, GWLP_ID, kSavedPaneId);
        ::ShowWindow(pState->hWndPane, SW_HIDE);
    }
    pState->hMenu = ::GetMenu(frame->m_hWnd);
    ::SetMenu(frame->m_hWnd, nullptr);
    // The id is what makes this view the frame's pane: RecalcLayout gives the room left by the
    // bars to the child that carries it. The old pane has had to give it up first.
    view->SetDlgCtrlID(AFX_IDW_PANE_FIRST);
    view->ShowWindow(SW_SHOW);
    frame->RecalcLayout();
    view->SetFocus();
    view->ShowScrollBar(SB_BOTH, FALSE);
    view->SetCurrentPage(view->m_nCurrentPage, TRUE);
    return TRUE;
}

void CView::OnFilePrintPreview()
{
    auto* state = new CPrintPreviewState;
    if (!DoPrintPreview(AFX_IDD_PREVIEW_TOOLBAR, this, RUNTIME_CLASS(CPreviewView), state)) {
        AfxMessageBox(AfxLoadFrameworkString(AFX_IDP_COMMAND_FAILURE), MB_OK | MB_ICONEXCLAMATION,
                      AFX_IDP_COMMAND_FAILURE);
        delete state;
    }
}
