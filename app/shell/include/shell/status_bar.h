#pragma once
// The main window's status bar. CProgressStatusBar switches between the full indicator layout,
// a single message pane and a progress layout (a progress control in the stretching pane, the
// operation's text beside it); CMainStatusBar fills the information panes from the active
// document and view and shows the documents' progress.

#include <shell/animation_doc.h>

#include <afxcmn.h>
#include <afxwin.h>

#include <cstdint>
#include <vector>

class CProgressStatusBar : public CStatusBar
{
    DECLARE_DYNAMIC(CProgressStatusBar)
  public:
    enum EMode : BYTE
    {
        kCreating = 0,
        kFullLayout = 1,
        kMessagePane = 2,
        kProgressLayout = 3,
    };
    // The progress control's id and where it is made before it is placed.
    static constexpr UINT kProgressControlId = 101;
    // The message twin of SetProgress: the position in wParam.
    static constexpr UINT kSetProgressMessage = WM_USER + 0x165;

    CProgressStatusBar();
    ~CProgressStatusBar() override;

    // The full layout's ids are copied; the bar starts with the single message pane.
    BOOL Create(CWnd* pParentWnd, const UINT* lpIDArray, int nIDCount);
    void ShowMessagePane();
    void BeginProgress(const char* text);
    // 0..100.
    void SetProgress(int position);
    // The operation text; shown at once in the progress layout.
    void SetPaneText(const char* text);
    using CStatusBar::SetPaneText;
    // Called when a document becomes active: the full layout again.
    virtual void EndProgress(CDocument* document);
    BYTE GetState() const { return m_nMode; }
    const CString& GetOperationText() const { return m_strOperation; }
    const CString& GetIdleText() const { return m_strIdle; }
    CProgressCtrl& ProgressControl() { return m_progress; }

  protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetProgressMessage(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    // Makes the hidden control at (200, 0, 400, 200), range 0..100, without the static edge.
    bool CreateProgressControl();
    // Moves the control into the stretching pane, inset by (2, 3) and (-4, -6).
    void PlaceProgressControl();

    BYTE m_nMode = kCreating;
    CString m_strOperation;
    CString m_strIdle;
    CProgressCtrl m_progress;
    int16_t m_nIndicators = 0;
    std::vector<UINT> m_indicators;
};

class CMainStatusBar : public CProgressStatusBar, public IDocumentStatusDisplay
{
    DECLARE_DYNAMIC(CMainStatusBar)
  public:
    CMainStatusBar();
    ~CMainStatusBar() override;

    // The bar with the message pane and the four information panes.
    BOOL CreateFor(CFrameWnd* parent);

    void EndProgress(CDocument* document) override { ActivateDocument(document); }
    // Leaves the progress layout and shows the document's panes.
    void ActivateDocument(CDocument* document);
    // The information panes, in the full layout only. pair: the position pane's two numbers
    // (for a frame strip), or null.
    void RefreshPanes(CDocument* document, CView* view, const POINT* pair);
    // A painting tool's rectangle in the position pane; null shows the idle text.
    void UpdateToolStatusPane(const RECT* rect);
    void UpdateToolStatusPaneB();
    void SetStatusPane(UINT paneId, UINT style, int width, const char* text);
    // At idle time: a document that became active gets its panes.
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

    // IDocumentStatusDisplay.
    CAnimationDoc* GetProgressOwner() const override { return m_pProgressOwner; }
    void SetProgressOwner(CAnimationDoc* owner) override { m_pProgressOwner = owner; }
    void BeginDocumentProgress(CAnimationDoc* document) override;
    void SetProgressText(const char* text) override { SetPaneText(text); }
    void SetProgressPosition(int position) override { SetProgress(position); }
    void EndDocumentProgress(CAnimationDoc* document) override;
    void RefreshDocumentPanes(CAnimationDoc* document, CView* view) override;
    void DocumentClosing(CAnimationDoc* document) override;

  private:
    CAnimationDoc* m_pProgressOwner = nullptr;
    // The document whose panes show (compared only: it may be gone).
    const void* m_pShownDocument = nullptr;
};

// The texts of the information panes, formatted as RefreshPanes writes them (without the suffix).
CString FormatSizePane(const CDocument* document);
// Total and selected seconds for a strip selection (null: none selected), or the total alone.
CString FormatDurationPane(const CFrameSet& frames, const CFrameSelection* selection,
                           bool playback);
