#pragma once
// The document of both templates: one animation with its undo history, the progress of the
// operation running on it, the busy counter that locks out commands meanwhile, the file type it
// came from and a temporary file that dies with it. It finds its views, opens windows on itself
// and runs every frame command through one pattern (busy, undo, change, views, palette).

#include <shell/doc_commands.h>
#include <shell/undo_history.h>

#include <model/frame_set.h>
#include <vdibcore/status_control_block.h>

#include <afxwin.h>
#include <veloq_error.h>

#include <cstdint>
#include <functional>
#include <memory>

class CAnimationDoc;
class CFrameSelection;
class CFrameStripView;
class CPlaybackView;

// The views' update hint after frames were inserted, removed, reordered or resized: both ask for
// a full relayout.
inline constexpr LPARAM kHintFramesChanged = 12;
inline constexpr LPARAM kHintFramesRebuilt = 0x24;
inline bool IsFramesChangedHint(LPARAM hint)
{
    return hint == kHintFramesChanged || hint == kHintFramesRebuilt;
}

// The progress of one operation, handed to the model's and the formats' long operations as their
// status block: step is m_nPosition, steps m_nTotal (0 = no percentage). The two callbacks reach
// the owner's UpdateProgress and SetProgressText.
struct ProgressRecord : public StatusControlBlock
{
    CAnimationDoc* owner = nullptr;
    int32_t phase = 0;
    // 0 = a single phase.
    int32_t phases = 0;
    int32_t cancelled = 0;

    int32_t GetStep() const { return m_nPosition; }
    int32_t GetSteps() const { return m_nTotal; }
    void SetStep(int32_t step) { m_nPosition = step; }
    void SetSteps(int32_t steps) { m_nTotal = steps; }
    // The update callback: 0 go on, 1 cancelled.
    int Update() { return m_pfnProgress ? m_pfnProgress(this) : 0; }
};

// The bar position of a record: phase x 100 / phases + (100 / phases) x step / steps, each division
// unsigned and in this order; step x 100 / steps for a single phase; 0 without steps.
int ProgressPosition(const ProgressRecord& record);

// What the document asks of a frame-strip view (the strip implements it): its selection and its
// repaint.
class IFrameStripServices
{
  public:
    virtual ~IFrameStripServices() = default;
    virtual CFrameSelection& GetFrameSelection() = 0;
    // The frames or the selection changed: repaint (the status panes are the document's).
    virtual void RepaintStrip() = 0;
};

// Where the documents' progress and information panes go: the main frame's status bar, or a test's
// display.
class IDocumentStatusDisplay
{
  public:
    virtual ~IDocumentStatusDisplay() = default;
    // The document whose progress the bar shows; null when none.
    virtual CAnimationDoc* GetProgressOwner() const = 0;
    virtual void SetProgressOwner(CAnimationDoc* owner) = 0;
    // The progress layout with the document's operation text at position 0.
    virtual void BeginDocumentProgress(CAnimationDoc* document) = 0;
    // A new operation text while the progress layout shows.
    virtual void SetProgressText(const char* text) = 0;
    virtual void SetProgressPosition(int position) = 0;
    // The full layout again, the panes showing the document and view (view may be null).
    virtual void EndDocumentProgress(CAnimationDoc* document) = 0;
    virtual void RefreshDocumentPanes(CAnimationDoc* document, CView* view) = 0;
    // The document closes: its progress ends, the panes show no document.
    virtual void DocumentClosing(CAnimationDoc* document) = 0;
};
// Installs a display (null: the main frame's status bar again); answers the previous one.
IDocumentStatusDisplay* SetDocumentStatusDisplay(IDocumentStatusDisplay* display);
// The installed display, else the main frame's status bar; null without either.
IDocumentStatusDisplay* GetDocumentStatusDisplay();

// Keeps a document busy for a scope: EndDocumentBusy runs on every way out, exceptions included.
class CDocumentBusyScope
{
  public:
    explicit CDocumentBusyScope(CAnimationDoc* document);
    ~CDocumentBusyScope();
    CDocumentBusyScope(const CDocumentBusyScope&) = delete;
    CDocumentBusyScope& operator=(const CDocumentBusyScope&) = delete;

  private:
    CAnimationDoc* m_pDocument;
};

// What a frame command records and updates: RunFrameCommand's description of it.
struct FrameCommandInfo
{
    // The undo strings: the menu name and the description. 0: nothing is recorded (the history is
    // reset after the change).
    UINT undoName = 0;
    UINT undoDescription = 0;
    unsigned undoScope = kUndoSelectedFrames;
    // The frame of kUndoOneFrame.
    int undoFrame = -1;
    // All views are updated with it after a successful change (0: a plain update).
    LPARAM hint = kHintFramesChanged;
    bool resetPalette = true;
};

// The frame-range operation of the commands over the selected frames: begun on the document, the
// view and the first selected frame, run, ended.
class IFrameRangeOperation
{
  public:
    virtual ~IFrameRangeOperation() = default;
    virtual VeloqErrorCode Begin(CAnimationDoc* document, CView* view, int firstSelected) = 0;
    virtual VeloqErrorCode Run(ProgressRecord* progress) = 0;
    virtual void End() = 0;
};

// What the animation properties handler shows and takes back.
struct AnimationProperties
{
    int loopCount = 1;
    // Set: the loop count counts; clear: the animation loops for ever.
    BOOL limitedLoops = FALSE;
    COLORREF background = 0;
    BOOL transparent = FALSE;
    CString title;

    bool operator==(const AnimationProperties& other) const;
};

class CAnimationDoc : public CDocument
{
    DECLARE_DYNCREATE(CAnimationDoc)
    // The model's crop runs its undo step and panels through the document's own.
    friend class CDocumentCropShell;

  public:
    CAnimationDoc();
    ~CAnimationDoc() override;

    BOOL OnNewDocument() override;
    // Reads the file into the frame set; FALSE (with the code shown) when it cannot be read.
    BOOL OnOpenDocument(LPCSTR lpszPathName) override;
    // Refused (message 21448) for every frame of a busy document.
    BOOL CanCloseFrame(CFrameWnd* pFrame) override;
    // The panes and button 20081 reset, then the close, then the temporary file deleted.
    void OnCloseDocument() override;
    void DeleteContents() override;
    BOOL IsModified() override;
    // Saving (document_files.cpp): refused for an empty or busy document; the file is written
    // through the type's writer beside the old one and replaces it only when complete.
    BOOL OnSaveDocument(LPCSTR lpszPathName) override;
    BOOL DoSave(LPCSTR lpszPathName, BOOL bReplace = TRUE) override;
    BOOL DoFileSave() override;

    CFrameSet& FrameSet() { return m_frames; }
    const CFrameSet& FrameSet() const { return m_frames; }
    CUndoHistory& UndoHistory() { return m_undo; }
    int GetFileType() const { return m_nFileType; }
    void SetFileType(int type) { m_nFileType = type; }
    int GetFileOption() const { return m_nFileOption; }
    void SetFileOption(int option) { m_nFileOption = option; }
    bool HasExternalProgram() const { return m_bExternalProgram != 0; }
    const CString& GetTempFile() const { return m_strTempFile; }
    void SetTempFile(const char* path) { m_strTempFile = path ? path : ""; }
    // With the external-program flag: a new temporary file for the program replaces any earlier
    // one; when none can be made the flag is cleared and message 5504 names the path.
    void SetUpExternalStorage(LPCSTR pathName);
    // The code of the last failed read, 0 after a success.
    VeloqErrorCode LastReadError() const { return m_nLastError; }

    // Busy counter. EndDocumentBusy answers 0 (and changes nothing) at 0, else 1; reaching 0
    // re-enables the frame tools.
    void BeginDocumentBusy() { ++m_nBusy; }
    int EndDocumentBusy();
    bool IsDocumentBusy() const { return m_nBusy > 0; }

    // Progress.
    static void SetupProgress(ProgressRecord* record, int steps, const char* text, int step,
                              CAnimationDoc* owner, int phases, int phase = 0);
    // Nothing when the string is empty.
    static void SetupProgressById(ProgressRecord* record, int steps, UINT textId, int step,
                                  CAnimationDoc* owner, int phases, int phase = 0);
    // 1 cancelled (Escape, or cancelled before), 0 go on.
    int UpdateProgress(ProgressRecord* record, BOOL forced);
    // The user cancelled (the strip's Escape): the running operation stops at its next update.
    void CancelOperation() { m_progress.cancelled = 1; }
    // Null or empty ends the operation's display.
    void SetProgressText(ProgressRecord* record, const char* text);
    void RefreshProgressDisplay();
    const CString& GetProgressText() const { return m_strProgressText; }
    const ProgressRecord& GetProgress() const { return m_progress; }
    // The record's callbacks.
    static int ProgressUpdateCallback(StatusControlBlock* block);
    static void ProgressTextCallback(StatusControlBlock* block, const char* text);
    // A record with the callbacks and the text shown (steps for a percentage); an empty text ends
    // the display.
    void RunWithCallbacks(ProgressRecord* record, const char* text, int steps);
    // A named operation under the busy counter and a progress display with the text.
    VeloqErrorCode
    RunWithCallbacks(UINT textId, int steps,
                     const std::function<VeloqErrorCode(ProgressRecord*)>& operation);

    // Views and windows.
    CFrameStripView* FindFrameStripView() const;
    CPlaybackView* FindPlaybackView() const;
    // The frame strip's services of a view; null for another view.
    static IFrameStripServices* StripServices(CView* view);
    void RefreshStripViews();
    void SetPlaybackLabels(bool show);
    // Activates the frame of a view of the class, or makes a new frame from the template.
    CFrameWnd* ShowViewWindow(CDocTemplate* pTemplate, CRuntimeClass* viewClass);
    // The frames' colours may no longer match the global palette: none, mode 6.
    void ResetGlobalPalette();
    // The frame set's palette flag after a layer changed: (state == 0, 6).
    void MarkFrameRange(int state);
    // The active view when it is this document's frame strip; null otherwise.
    virtual CView* GetActiveStripView() const;
    // The selection the commands act on: the active strip's, else the first strip's; null
    // without a strip.
    CFrameSelection* GetCommandSelection() const;
    // The status bar's panes for this document and view.
    void RefreshStatusPanes(CView* view = nullptr);

    // The undo pattern of every frame command: refused (VE_FUNCTION_BUSY, nothing done) while
    // busy; busy for the run; with undo on an action of the info's scope captured before the
    // change (error 102 shown and the history reset when it cannot be made; the command goes on);
    // then the change. After a success the action joins the history (or the history is reset),
    // all views are updated with the hint and the palette is reset; after a failure the action is
    // dropped and the change's code answered.
    VeloqErrorCode RunFrameCommand(const FrameCommandInfo& info, CFrameSelection* selection,
                                   const std::function<VeloqErrorCode()>& change);
    // The same inside a command that is already busy (a dialog ran first): no busy test.
    VeloqErrorCode RecordFrameChange(const FrameCommandInfo& info, CFrameSelection* selection,
                                     const std::function<VeloqErrorCode()>& change);
    // An undo step recorded now for a change that follows at once and cannot fail half-way (a
    // painting tool's stroke): made and added as RecordFrameChange would, the history reset when
    // it cannot be made or undo is off.
    void RecordUndoStep(const FrameCommandInfo& info, CFrameSelection* selection);
    // The frame-range operation over the selected frames under the busy counter, then all views
    // updated with hint 12.
    VeloqErrorCode RunFrameRangeOperation(IFrameRangeOperation& operation, CView* view,
                                          const CFrameSelection& selection);
    // Undo and redo under the busy counter; false when there was nothing to do.
    bool UndoStep(CFrameSelection* selection);
    bool RedoStep(CFrameSelection* selection);
    // The document was written: the history's save point is here.
    void MarkSaved();

    // A new document window (template 210 unless another is given) that takes over the frames of
    // the set (which ends empty); null when none could be made.
    static CAnimationDoc* OpenDocumentOnFrames(CFrameSet& frames,
                                               CDocTemplate* pTemplate = nullptr);

    // The handlers (also reached as commands, see document_ids.h).
    void SelectAllFrames();
    void SelectNoFrames();
    void ReverseFrames();
    void EditAnimationProperties();
    void EditFrameProperties();
    void ShowPlaybackWindow();

    // The frame commands of the document (doc_commands.cpp).
    // File New's step: OnNewDocument runs it once after RequestNewAnimation; otherwise a new
    // document starts empty (a document opened on frames, a test's).
    static void RequestNewAnimation(bool request);
    // The wizard asked for, else the new-animation settings (the dialog when the ask switch is
    // set) and the first frame; FALSE when no animation was made.
    BOOL StartNewAnimation();
    BOOL RunAnimationWizardCommand();
    BOOL RunTextWizardCommand();
    // All frames to a new size through the resize dialog.
    VeloqErrorCode ResizeAnimation();
    VeloqErrorCode RotateAnimation();
    // Mirror (the selected frames; nothing without a selection) or flip (the selected frames,
    // else every frame).
    VeloqErrorCode TransformImages(int transform);
    // The file read again into a working set, which replaces the frames only when it was read.
    bool RevertToFile();
    VeloqErrorCode SendByMail();
    // Opens the playback window, or closes the one there is.
    void TogglePlaybackWindow();
    void FocusFrameTools();
    // An animation without frames is never offered for saving.
    BOOL SaveModified() override;
    // The crop dialog on the strip's rectangle, then the frames cut to what it gives
    // (crop_commands.cpp).
    VeloqErrorCode CropAnimation();
    // The crop tool becomes the strip's tool, or gives way to the frame selection again.
    void ToggleCropTool();
    // The panels beside the MDI client, disabled while a command reshapes the frames.
    virtual void EnableToolPanels(bool enable);

  protected:
    // The dialogs and programs of the frame commands; true on OK.
    virtual bool RunNewAnimationDialog(NewAnimationSettings& settings);
    virtual bool RunResizeDialog(ResizeSettings& settings);
    virtual bool RunRotateDialog(RotateSettings& settings);
    // ID_WIZFINISH when the installed wizard finished; IDCANCEL without one.
    virtual int RunAnimationWizard(NewAnimationSettings& settings, int startPage,
                                   AnimationWizardResult& result);
    virtual int RunTextWizard(CFrameSet& frames);
    // The mail program with the file attached: 0 done, 1 no mail program, 2 it failed.
    virtual int StartMail(const char* path);
    // The crop dialog on the rectangle (null: the stored one); true and the rectangle on OK.
    virtual bool RunCropDialog(const RECT* current, RECT& chosen);

    afx_msg void OnAnimationResize();
    afx_msg void OnAnimationCrop();
    afx_msg void OnToolCrop();
    afx_msg void OnUpdateToolCrop(CCmdUI* pCmdUI);
    afx_msg void OnAnimationRotate();
    afx_msg void OnImageMirror();
    afx_msg void OnImageFlip();
    afx_msg void OnFileRevert();
    afx_msg void OnFileSendMail();
    afx_msg void OnFrameToolsFocus();
    afx_msg void OnUpdateNeedsFrames(CCmdUI* pCmdUI);
    afx_msg void OnUpdateNeedsSelection(CCmdUI* pCmdUI);
    afx_msg void OnUpdateFileRevert(CCmdUI* pCmdUI);
    afx_msg void OnUpdateFileSave(CCmdUI* pCmdUI);
    afx_msg void OnUpdateFileSaveAs(CCmdUI* pCmdUI);

    // The dialogs of the two properties handlers; true on OK.
    virtual bool RunAnimationPropertiesDialog(AnimationProperties& values);
    virtual bool RunFramePropertiesDialog(int& delay, CString& comment);
    // Whether commands record undo: the application's setting.
    virtual bool IsUndoEnabled() const;

    afx_msg void OnSelectAll();
    afx_msg void OnSelectNone();
    afx_msg void OnReverseFrames();
    afx_msg void OnAnimationProperties();
    afx_msg void OnFrameProperties();
    afx_msg void OnShowPlayback();
    afx_msg void OnFileExportFrames();
    afx_msg void OnUpdateSelectAll(CCmdUI* pCmdUI);
    afx_msg void OnUpdateSelectNone(CCmdUI* pCmdUI);
    afx_msg void OnUpdateReverseFrames(CCmdUI* pCmdUI);
    afx_msg void OnUpdateAnimationProperties(CCmdUI* pCmdUI);
    afx_msg void OnUpdateFrameProperties(CCmdUI* pCmdUI);
    afx_msg void OnUpdateShowPlayback(CCmdUI* pCmdUI);
    afx_msg void OnFileSave();
    afx_msg void OnFileSaveAs();
    afx_msg void OnEditUndo();
    afx_msg void OnEditRedo();
    afx_msg void OnUpdateEditUndo(CCmdUI* pCmdUI);
    afx_msg void OnUpdateEditRedo(CCmdUI* pCmdUI);
    DECLARE_MESSAGE_MAP()

  private:
    // Whether File New asked for a new animation (the request is cleared).
    static bool TakeNewAnimationRequest();
    // The modified flag follows the history's save point.
    void SyncModifiedFlag();
    void AfterSelectionChange(CView* strip);
    // The strip's selection: frame 0 alone, current and anchor.
    void SelectFirstFrame();
    // The undo action of a command that reshapes frames: made before the change; false (error
    // 102 shown) when undo is on and it cannot be made.
    bool MakeUndoAction(UINT name, UINT description, unsigned scope, CFrameSelection* selection,
                        std::unique_ptr<CUndoAction>& action);
    void CommitUndoAction(std::unique_ptr<CUndoAction>& action, CFrameSelection* selection);

    int32_t m_nFileType = 10;
    int32_t m_nFileOption = 0;
    CFrameSet m_frames;
    CString m_strProgressText;
    ProgressRecord m_progress;
    CUndoHistory m_undo;
    int16_t m_nBusy = 0;
    BYTE m_bExternalProgram = 0;
    CString m_strTempFile;
    VeloqErrorCode m_nLastError = VE_SUCCESS;
};
