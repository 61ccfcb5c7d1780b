#pragma once
// The document/view architecture: documents, their templates, views and the scrolling base.
// Included by afxwin.h.

#include "afxwnd.h"
#include "commdlg.h"

class CArchive;
class CDocTemplate;
class CDocument;
class CFrameWnd;
class CView;

// ---- The framework's command and resource numbers ---------------------------------------------

#define ID_FILE_CLOSE 0xE102
#define ID_FILE_SAVE 0xE103
#define ID_FILE_SAVE_AS 0xE104
#define ID_FILE_PAGE_SETUP 0xE105
#define ID_FILE_PRINT_SETUP 0xE106
#define ID_FILE_PRINT_PREVIEW 0xE109
#define ID_FILE_MRU_FILE1 0xE110
#define ID_FILE_MRU_FILE16 0xE11F
#define ID_EDIT_CLEAR 0xE120
#define ID_EDIT_COPY 0xE122
#define ID_EDIT_CUT 0xE123
#define ID_EDIT_PASTE 0xE125
#define ID_EDIT_SELECT_ALL 0xE12A
#define ID_EDIT_UNDO 0xE12B
#define ID_EDIT_REDO 0xE12C
#define ID_WINDOW_NEW 0xE130
#define ID_WINDOW_ARRANGE 0xE131
#define ID_WINDOW_CASCADE 0xE132
#define ID_WINDOW_TILE_HORZ 0xE133
#define ID_WINDOW_TILE_VERT 0xE134
#define ID_APP_ABOUT 0xE140
#define ID_APP_EXIT 0xE141
#define ID_HELP 0xE146
#define ID_NEXT_PANE 0xE150
#define ID_PREV_PANE 0xE151
#define ID_VIEW_TOOLBAR 0xE800
#define ID_VIEW_STATUS_BAR 0xE801
#define ID_SEPARATOR 0
#define AFX_IDW_TOOLBAR 0xE800
#define AFX_IDW_STATUS_BAR 0xE801
#define AFX_IDW_DIALOGBAR 0xE805
#define AFX_IDW_PANE_FIRST 0xE900
#define AFX_IDM_FIRST_MDICHILD 0xFF00

#define AFX_IDS_APP_TITLE 0xE000
#define AFX_IDS_IDLEMESSAGE 0xE001
#define AFX_IDS_ALLFILTER 0xF000
#define AFX_IDS_UNTITLED 0xF001
#define AFX_IDS_SAVEFILE 0xF002
#define AFX_IDS_OPENFILE 0xF004
#define AFX_IDP_INVALID_FILENAME 0xF100
#define AFX_IDP_FAILED_TO_OPEN_DOC 0xF101
#define AFX_IDP_FAILED_TO_SAVE_DOC 0xF102
#define AFX_IDP_ASK_TO_SAVE 0xF103
#define AFX_IDP_FAILED_TO_CREATE_DOC 0xF104
#define AFX_IDD_NEWTYPEDLG 30721
#define AFX_IDC_LISTBOX 100

// The framework's own strings: the current resource module's first, else the built-in
// English text. Empty for an unknown id.
KINEMO_AFX_EXPORT CString AFXAPI AfxLoadFrameworkString(UINT nID);
// The framework's message box for a prompt with one argument (%1), as AfxFormatString1 does.
KINEMO_AFX_EXPORT int AFXAPI AfxMessageBoxFormat(UINT nIDPrompt, LPCSTR lpszArgument,
                                                 UINT nType = MB_OK);

// What a frame is made with: the view class to create in it and the document it shows.
struct CCreateContext
{
    CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

// ---- Documents ---------------------------------------------------------------------------------

class KINEMO_AFX_EXPORT CDocument : public CCmdTarget
{
    DECLARE_DYNAMIC(CDocument)
  public:
    CDocument();
    ~CDocument() override;

    const CString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(LPCSTR lpszTitle);
    const CString& GetPathName() const { return m_strPathName; }
    // The canonical absolute path; the title becomes its file name, and with bAddToMRU the
    // path joins the recent-file list.
    virtual void SetPathName(LPCSTR lpszPathName, BOOL bAddToMRU = TRUE);
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
    virtual BOOL IsModified() { return m_bModified; }
    virtual void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified; }

    virtual POSITION GetFirstViewPosition() const { return m_viewList.GetHeadPosition(); }
    virtual CView* GetNextView(POSITION& rPosition) const
    {
        return static_cast<CView*>(m_viewList.GetNext(rPosition));
    }
    void AddView(CView* pView);
    // The last view gone closes the document (when it deletes itself).
    void RemoveView(CView* pView);
    // Every view but pSender hears OnUpdate(pSender, lHint, pHint).
    void UpdateAllViews(CView* pSender, LPARAM lHint = 0L, CObject* pHint = nullptr);
    // Numbers the frames showing this document (m_nWindow 1..n, 0 with one) and retitles them.
    virtual void UpdateFrameCounts();

    virtual void DeleteContents() {}
    virtual BOOL OnNewDocument();
    // Reads the file through Serialize; a failure reports AFX_IDP_FAILED_TO_OPEN_DOC and leaves
    // the contents deleted.
    virtual BOOL OnOpenDocument(LPCSTR lpszPathName);
    // Writes through Serialize beside the file and replaces it only once all is written; a
    // failure reports AFX_IDP_FAILED_TO_SAVE_DOC and keeps the old file and the modified flag.
    virtual BOOL OnSaveDocument(LPCSTR lpszPathName);
    // Closes every frame of the document, then the document itself (deleted when m_bAutoDelete).
    virtual void OnCloseDocument();
    virtual void OnChangedViewList();
    virtual void ReportSaveLoadException(LPCSTR lpszPathName, CException* e, BOOL bSaving,
                                         UINT nIDPDefault);

    // Whether pFrame may close: with no other frame left on the document, SaveModified.
    virtual BOOL CanCloseFrame(CFrameWnd* pFrame);
    // Asks to save a modified document: Yes saves (FALSE when that fails), No goes on, Cancel
    // answers FALSE.
    virtual BOOL SaveModified();
    virtual void PreCloseFrame(CFrameWnd* pFrame) {}
    // The layer's own: asks every frame of the document in turn, as though they closed one by
    // one (the last one asks SaveModified). FALSE when one refused.
    BOOL CanCloseAllFrames();

    // Saves under lpszPathName, or under a name the user chooses when it is null or empty;
    // bReplace makes that name the document's. A failure deletes nothing.
    virtual BOOL DoSave(LPCSTR lpszPathName, BOOL bReplace = TRUE);
    virtual BOOL DoFileSave();

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    CString m_strTitle;
    CString m_strPathName;
    CDocTemplate* m_pDocTemplate = nullptr;
    CPtrList m_viewList;
    BOOL m_bModified = FALSE;
    BOOL m_bAutoDelete = TRUE;
    BOOL m_bEmbedded = FALSE;

    afx_msg void OnFileClose();
    afx_msg void OnFileSave();
    afx_msg void OnFileSaveAs();

  protected:
    DECLARE_MESSAGE_MAP()

  private:
    friend class CDocTemplate;
    CPtrList m_closingFrames; // frames taken as closed while CanCloseAllFrames asks
};

// ---- Templates ---------------------------------------------------------------------------------

class KINEMO_AFX_EXPORT CDocTemplate : public CCmdTarget
{
    DECLARE_DYNAMIC(CDocTemplate)
  public:
    enum DocStringIndex
    {
        windowTitle,
        docName,
        fileNewName,
        filterName,
        filterExt,
        regFileTypeId,
        regFileTypeName
    };
    enum Confidence
    {
        noAttempt,
        maybeAttemptForeign,
        maybeAttemptNative,
        yesAttemptForeign,
        yesAttemptNative,
        yesAlreadyOpen
    };

    // The document string is the string resource nIDResource: fields separated by '\n'.
    CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                 CRuntimeClass* pViewClass);
    ~CDocTemplate() override;

    virtual void LoadTemplate();
    virtual BOOL GetDocString(CString& rString, enum DocStringIndex index) const;

    virtual POSITION GetFirstDocPosition() const = 0;
    virtual CDocument* GetNextDoc(POSITION& rPos) const = 0;
    virtual void AddDocument(CDocument* pDoc);
    virtual void RemoveDocument(CDocument* pDoc);

    virtual CDocument* CreateNewDocument();
    // A frame of the template's frame class holding a view of its view class on pDoc.
    virtual CFrameWnd* CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther);
    virtual void InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible = TRUE);
    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL bEndSession);
    // Null: a new document, titled from the document name and a counter.
    virtual CDocument* OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible = TRUE) = 0;
    virtual void SetDefaultTitle(CDocument* pDocument) = 0;
    // yesAlreadyOpen (rpDocMatch set) for an open path, yesAttemptNative when the filter's
    // extension matches, else maybeAttemptForeign.
    virtual Confidence MatchDocType(LPCSTR lpszPathName, CDocument*& rpDocMatch);

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    UINT m_nIDResource;
    CRuntimeClass* m_pDocClass;
    CRuntimeClass* m_pFrameClass;
    CRuntimeClass* m_pViewClass;
    CString m_strDocStrings;
};

// Documents each in frames of their own, sharing the template's menu and accelerators.
class KINEMO_AFX_EXPORT CMultiDocTemplate : public CDocTemplate
{
    DECLARE_DYNAMIC(CMultiDocTemplate)
  public:
    CMultiDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                      CRuntimeClass* pViewClass);
    ~CMultiDocTemplate() override;

    void LoadTemplate() override;
    POSITION GetFirstDocPosition() const override { return m_docList.GetHeadPosition(); }
    CDocument* GetNextDoc(POSITION& rPos) const override
    {
        return static_cast<CDocument*>(m_docList.GetNext(rPos));
    }
    void AddDocument(CDocument* pDoc) override;
    void RemoveDocument(CDocument* pDoc) override;
    CDocument* OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible = TRUE) override;
    void SetDefaultTitle(CDocument* pDocument) override;

    HMENU m_hMenuShared = nullptr;
    HACCEL m_hAccelTable = nullptr;
    CPtrList m_docList;
    UINT m_nUntitledCount = 0;
};

// ---- Views -------------------------------------------------------------------------------------

class CPrintInfo;
class CPreviewView;
struct CPrintPreviewState;

class KINEMO_AFX_EXPORT CView : public CWnd
{
    DECLARE_DYNAMIC(CView)
  public:
    CView() = default;
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    // The frame the view sits in.
    CFrameWnd* GetParentFrame() const;

    virtual void OnDraw(CDC* pDC) = 0;
    virtual void OnInitialUpdate();
    // Repaints the whole view by default.
    virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
    virtual void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView);
    virtual void OnActivateFrame(UINT nState, CFrameWnd* pFrameWnd) {}
    // With print information and an unknown page count (maximum 0xFFFF), only page 1 prints.
    virtual void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr);

    // Printing: OnPreparePrinting (by default DoPreparePrinting; FALSE ends the command),
    // OnBeginPrinting, per page OnPrepareDC and OnPrint (by default OnDraw), OnEndPrinting.
    virtual BOOL OnPreparePrinting(CPrintInfo* pInfo);
    // The default printer without a dialog when direct or previewing, else the application's
    // print dialog; FALSE on Cancel or without a printer DC.
    BOOL DoPreparePrinting(CPrintInfo* pInfo);
    virtual void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) {}
    virtual void OnPrint(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) {}
    // Ends a preview: OnEndPrinting, then the frame is restored and the preview destroyed.
    virtual void OnEndPrintPreview(CDC* pDC, CPrintInfo* pInfo, POINT point, CPreviewView* pView);
    // Shows the preview in the main frame: the toolbar from the template nIDResource (the
    // application's, else the framework's AFX_IDD_PREVIEW_TOOLBAR), pPrintView's pages in a new
    // view of pPreviewViewClass (a CPreviewView). FALSE on failure, pState then the caller's.
    BOOL DoPrintPreview(UINT nIDResource, CView* pPrintView, CRuntimeClass* pPreviewViewClass,
                        CPrintPreviewState* pState);

    // The view first, then its document.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // A press of a mouse button makes the view its frame's active one first.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

    CDocument* m_pDocument = nullptr;

  protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    // The print commands a derived view maps: ID_FILE_PRINT asks with the print dialog,
    // ID_FILE_PRINT_DIRECT prints with the application's printer; then AfxPrintJob.
    afx_msg void OnFilePrint();
    // The preview with the framework's toolbar and CPreviewView; AFX_IDP_COMMAND_FAILURE
    // when it cannot start.
    afx_msg void OnFilePrintPreview();
    DECLARE_MESSAGE_MAP()
};

// The program's scrolling view: a logical size drawn at a scale, scrolled in client pixels.
// The scale has the zoom's form: n >= 1 draws a logical unit n times, -n reduces n times, 0 and
// -1 mean 1. A logical length L is L * n pixels, or L / n truncated.
class KINEMO_AFX_EXPORT CScaledScrollView : public CView
{
    DECLARE_DYNAMIC(CScaledScrollView)
  public:
    CScaledScrollView() = default;

    // The logical size of what the view shows.
    virtual void SetLogicalSize(int cx, int cy, BOOL bRedraw = TRUE);
    CSize GetLogicalSize() const { return m_sizeLogical; }
    // Steps in logical units; each step is at least one pixel.
    void SetScrollSteps(CSize sizeLine, CSize sizePage);
    // The position, in client pixels of the scaled picture (0, 0 at its corner).
    CPoint GetScrollPosition() const { return m_ptPosition; }
    void ScrollToPosition(CPoint ptPixels);
    // Whether the axis (SB_HORZ, SB_VERT) shows a scroll bar now.
    BOOL HasScrollBar(int nBar) const;
    // Ranges, pages and positions of both bars from the size, scale and client size.
    void UpdateScrollBars();
    // nScrollCode: low byte the horizontal code, high byte the vertical one, 0xFF none.
    virtual BOOL OnScroll(UINT nScrollCode, UINT nPos, BOOL bDoScroll = TRUE);
    virtual BOOL OnScrollBy(CSize sizeScroll, BOOL bDoScroll = TRUE);

    int ScaleLength(int logical, int scale) const;
    int UnscaleLength(int pixels, int scale) const;
    void LogicalToClient(LPPOINT lpPoint) const;
    void LogicalToClient(LPRECT lpRect) const;
    void ClientToLogical(LPPOINT lpPoint) const;
    void ClientToLogical(LPRECT lpRect) const;
    int GetScaleX() const { return m_nScaleX; }
    int GetScaleY() const { return m_nScaleY; }

    void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr) override;

    // The base's last virtual.
    virtual void SetScale(int nScaleX, int nScaleY, BOOL bRedraw = TRUE);

  protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    DECLARE_MESSAGE_MAP()

  private:
    int TrackPosition(int nBar) const;
    CSize m_sizeLogical{0, 0};
    CSize m_sizeLine{1, 1};
    CSize m_sizePage{10, 10};
    CPoint m_ptPosition{0, 0};
    int m_nScaleX = 1;
    int m_nScaleY = 1;
};

#include "afxframe.h"
