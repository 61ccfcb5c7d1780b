#pragma once
// Printing in the framework: the print information a view's print hooks receive, the print
// job routine, the printing dialog and print preview. Included by afxwin.h (through afxbars.h).

#include "afxbars.h"
#include "afxprintres.h"

class CPrintDialog;
class CPreviewView;

// What a print job or a preview tells the view's hooks: the dialog with the printer and the
// pages, the page being printed and where to draw.
class KINEMO_AFX_EXPORT CPrintInfo
{
  public:
    CPrintInfo();
    ~CPrintInfo(); // deletes the dialog and the printer DC it holds
    CPrintInfo(const CPrintInfo&) = delete;
    CPrintInfo& operator=(const CPrintInfo&) = delete;

    void SetMinPage(UINT nMinPage);
    void SetMaxPage(UINT nMaxPage);
    UINT GetMinPage() const;
    UINT GetMaxPage() const;
    // The dialog's range when one was chosen, else the minimum and maximum page.
    UINT GetFromPage() const;
    UINT GetToPage() const;

    CPrintDialog* m_pPD;
    BOOL m_bDirect = FALSE;  // printed with the default printer, without the dialog
    BOOL m_bPreview = FALSE; // rendered for print preview
    BOOL m_bContinuePrinting = TRUE;
    UINT m_nCurPage = (UINT)-1;
    UINT m_nNumPreviewPages = 1; // one or two pages side by side
    CString m_strPageDesc;       // "Page %u\nPages %u-%u\n"
    LPVOID m_lpUserData = nullptr;
    CRect m_rectDraw; // the printable area in logical units of the page being drawn
};

// The modeless dialog shown while a job runs: the document, the printer, the page, and a
// Cancel button that ends the job at the next page boundary.
class KINEMO_AFX_EXPORT CPrintingDialog : public CDialog
{
    DECLARE_DYNAMIC(CPrintingDialog)
  public:
    explicit CPrintingDialog(CWnd* pParent);
    ~CPrintingDialog() override;
    // Made from the application's AFX_IDD_PRINTDLG when it has one, else the platform's.
    BOOL CreateDialogWindow();
    void SetTexts(LPCSTR lpszDocName, LPCSTR lpszPrinter, LPCSTR lpszPort);
    void SetPage(UINT nPage);
    BOOL OnInitDialog() override;
    void OnCancel() override;

    BOOL m_bUserAbort = FALSE;

  private:
    CWnd* m_pParent;
};

// What a preview changes in the main frame, to restore when it closes. DoPrintPreview takes
// the state when it succeeds and deletes it when the preview ends; after a failure it stays
// the caller's.
struct KINEMO_AFX_EXPORT CPrintPreviewState
{
    CPrintPreviewState() = default;
    virtual ~CPrintPreviewState() = default;

    HMENU hMenu = nullptr;   // the frame's menu, removed during the preview
    HWND hWndPane = nullptr; // the view or MDI client that the preview covers
    CView* pViewActiveOld = nullptr;
    CPtrList hiddenBars; // the control bars hidden during the preview
    BOOL(CALLBACK* lpfnCloseProc)(CFrameWnd* pFrameWnd) = nullptr;
};

// The preview of a print view's pages in the main frame: one or two pages, paging and zoom.
// Each page is drawn by the print view's OnPrepareDC and OnPrint into a page of the printer's
// geometry, as printing draws it, and scaled to the window by area averaging.
class KINEMO_AFX_EXPORT CPreviewView : public CView
{
    DECLARE_DYNCREATE(CPreviewView)
  public:
    CPreviewView();
    ~CPreviewView() override;

    // Prepares printing in preview mode (OnPreparePrinting, then OnBeginPrinting on the
    // printer's DC); FALSE when the view refuses or there is no printer DC.
    virtual BOOL SetPrintView(CView* pPrintView);
    void SetCurrentPage(UINT nPage, BOOL bClearRatios = TRUE);
    UINT GetCurrentPage() const { return m_nCurrentPage; }
    UINT GetPagesShown() const { return m_nPages; }
    // 0 shows whole pages; 1 and 2 magnify one page two and four times, with scroll bars.
    void SetZoomState(UINT nNewState);
    UINT GetZoomState() const { return m_nZoomState; }
    // Where page slot 0 or 1 lies in the client area; empty when it shows no page.
    CRect GetPageRect(int nSlot) const;
    // Puts "Page n" (or "Pages n-m") into the toolbar's page text and the frame's message line.
    virtual void OnDisplayPageNumber(UINT nPage, UINT nPagesDisplayed);
    void OnDraw(CDC* pDC) override;

    CPrintPreviewState* m_pPreviewState = nullptr;
    CView* m_pPrintView = nullptr;
    CPrintInfo* m_pPreviewInfo = nullptr;
    CDialogBar* m_pToolBar = nullptr;

  protected:
    // Closes the preview: the print view's OnEndPrintPreview restores the frame.
    afx_msg void OnPreviewClose();
    afx_msg void OnNextPage();
    afx_msg void OnPrevPage();
    afx_msg void OnNumPageChange();
    afx_msg void OnZoomIn();
    afx_msg void OnZoomOut();
    // Closes the preview and sends ID_FILE_PRINT to the print view.
    afx_msg void OnPreviewPrint();
    afx_msg void OnUpdateNextPage(CCmdUI* pCmdUI);
    afx_msg void OnUpdatePrevPage(CCmdUI* pCmdUI);
    afx_msg void OnUpdateNumPageChange(CCmdUI* pCmdUI);
    afx_msg void OnUpdateZoomIn(CCmdUI* pCmdUI);
    afx_msg void OnUpdateZoomOut(CCmdUI* pCmdUI);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

  public:
    // Undoes what DoPrintPreview changed in the frame and destroys the preview (the view
    // deletes itself). Called by CView::OnEndPrintPreview.
    void RestoreFrame();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Whether the print view has page nPage (its OnPrepareDC leaves m_bContinuePrinting set).
    bool PageExists(UINT nPage);

    struct PageImage;

  protected:
    afx_msg LRESULT OnPreviewEnd(WPARAM wParam, LPARAM lParam);

  private:
    // The page drawn by the print view and scaled to size; null when the page does not exist.
    const PageImage* RenderPage(UINT nPage, CSize size);
    CSize PageSizeInWindow() const;
    void UpdateScrollBars();
    void DropImages();

    HDC m_hPrinterDC = nullptr;
    UINT m_nPages = 1;
    UINT m_nZoomState = 0;
    UINT m_nCurrentPage = 1;
    CPoint m_ptScroll{0, 0};
    void* m_pImages = nullptr; // the cache of scaled pages
    CFrameWnd* m_pFrame = nullptr;
    BOOL m_bClosing = FALSE;
    BOOL m_bBegun = FALSE; // OnBeginPrinting was called; OnEndPrinting is owed
    friend class CView;
};

// The framework's print job for a prepared print info (its dialog holds the printer's DC and
// blocks): asks for the output file when the printer writes one (the PDF printer, print to
// file) with the save dialog, which may be cancelled (the job then ends quietly and
// FALSE comes back with *pbCancelled set); then OnBeginPrinting, StartDoc with the title (cut
// to 31 characters), the abort procedure and the printing dialog (lpszStatusText, else the
// title), the main window disabled; for each page from GetFromPage to GetToPage while
// m_bContinuePrinting: OnPrepareDC, StartPage, OnPrint, EndPage; EndDoc, or AbortDoc after an
// error or Cancel; OnEndPrinting. A failing StartDoc shows AFX_IDP_FAILED_TO_START_PRINT, a
// failure after it AFX_IDP_FAILED_TO_PRINT; Cancel in the printing dialog shows nothing. TRUE
// when the job was completed.
KINEMO_AFX_EXPORT BOOL AFXAPI AfxPrintJob(CView* pView, CPrintInfo* pInfo, LPCSTR lpszTitle,
                                          LPCSTR lpszStatusText = nullptr,
                                          BOOL* pbCancelled = nullptr);
