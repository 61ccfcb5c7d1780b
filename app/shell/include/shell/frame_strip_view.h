#pragma once
// The main view of an animation: every frame as a cell of one horizontal row at the view's
// zoom, with a label line under each cell; the view in which frames are selected, edited with
// the drawing tools and dragged. Its arithmetic is CStripGeometry's.

#include <shell/animation_doc.h>
#include <shell/frame_dnd.h>
#include <shell/frame_renderer.h>
#include <shell/frame_strip_layout.h>
#include <shell/zoom_view.h>

#include <drawing/paint_tool_set.h>

#include <model/frame_selection.h>

#include <afxwin.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The onion-skin settings; levels on the 0..255 scale.
struct OnionSettings
{
    bool enabled = false;
    int mode = ONION_PREVIOUS;
    int count = 1;
    int levels[3] = {77, 51, 26};
    bool wrap = false;
};

// The profile sections of the strip's display settings and of the onion skin.
extern const char kStripSettingsSection[];
extern const char kOnionSettingsSection[];

class CAnimFrame;
class CFrameCanvas;
class CFrameSet;
class CLayer;
struct EditHostCallbackTable;
class CExternalEditSession;
class IStripSecondaryTool;
enum class EUndoMissing;
struct EffectRun;

// A client window of an external edit and the frame it edits (window 0 once it closed).
struct EditEntry
{
    int32_t frame = -1;
    HWND window = nullptr;
};

// A tracked curve: a movable block of four points (two 32-bit coordinates each, picture
// coordinates), how many were set, and their Bezier bounds widened by one pixel.
struct TrackCurveRecord
{
    MemoryHandle points = nullptr;
    int count = 0;
    RECT bounds = {0, 0, 0, 0};
};

class CFrameStripView : public CZoomView,
                        public IFrameSelectionOwner,
                        public IFrameStripServices,
                        public IToolView
{
    DECLARE_DYNCREATE(CFrameStripView)
  public:
    CFrameStripView();
    ~CFrameStripView() override;

    int GetCurrentFrame() const { return m_selection.GetCurrent(); }
    void SetCurrentFrame(int index) { m_selection.SetCurrent(index); }
    int GetAnchorFrame() const { return m_selection.GetAnchor(); }
    int GetFrameCount() const;
    CFrameSelection& GetSelection() { return m_selection; }
    const CFrameSelection& GetSelection() const { return m_selection; }

    // Settings.
    void LoadStripSettings();
    void LoadOnionSettings();
    bool GetShowLabels() const { return m_bShowLabels != 0; }
    const OnionSettings& GetOnionSettings() const { return m_onion; }
    // Settings given directly rather than through the profile (levels on the 0..255 scale).
    void SetOnionSettings(const OnionSettings& onion) { m_onion = onion; }
    COLORREF GetSelectedColour() const { return m_crSelected; }
    COLORREF GetCurrentColour() const { return m_crCurrent; }
    COLORREF GetCellColour() const { return m_crCell; }
    BYTE GetConfirmFlag() const { return m_bConfirmFlag; }

    // Geometry in client pixels, as the scroll position and the zoom give it now.
    const CStripGeometry& Geometry();
    SIZE GetCellGap() { return Geometry().GetCellGap(); }
    SIZE GetPictureSize() { return Geometry().GetPictureSize(); }
    SIZE GetCellSize() { return Geometry().GetCellSize(); }
    BOOL GetCellOrigin(int index, POINT* origin, BOOL withGap)
    {
        return Geometry().GetCellOrigin(index, origin, withGap != 0);
    }
    void GetCellRect(int index, RECT* rect, int part) { Geometry().GetCellRect(index, rect, part); }
    void GetVisibleRange(int* first, int* last) { Geometry().GetVisibleRange(first, last); }
    void GetVisibleFrameRange(int* first, int* last) override
    {
        Geometry().GetVisibleFrameRange(first, last);
    }
    BOOL IsCellVisible(int index) { return Geometry().IsCellVisible(index); }
    int HitTest(POINT point, int* index, int* part, POINT* local = nullptr)
    {
        return Geometry().HitTest(point, index, part, local);
    }
    // The frame under a point, clamped to the last frame; -1 without frames.
    int FrameIndexAtPoint(POINT point) { return Geometry().FrameIndexAtPoint(point); }
    int GetColumns() const { return m_nColumns; }
    int GetLabelHeight() const { return m_nLabelHeight; }
    POINT GetRowOriginPoint() const { return m_ptOrigin; }
    const StripScrollLayout& GetScrollLayout() const { return m_scroll; }

    // The cell becomes the leftmost visible one.
    void ScrollToFrame(int index);
    void ShowFrame(int index) { ScrollToFrame(index); }
    // Repaint requests for first..last of a kind (StripRefresh kinds).
    void QueueRefresh(int first, int last, int kind);
    const std::vector<StripRefresh>& GetRefreshQueue() const { return m_refreshQueue; }

    // Layout: the columns, the row origin, the scroll ranges.
    void UpdateColumns();
    POINT GetRowOrigin();
    virtual void UpdateStripLayout();
    // The old form: the client rectangle is measured again.
    void UpdateStripLayout(const CRect&) { UpdateStripLayout(); }

    // The selection rectangle of the crop and selection tools, in picture coordinates; null
    // when there is none.
    const RECT* GetSelectionRect() const { return m_bHasSelectionRect ? &m_rcSelection : nullptr; }
    void SetSelectionRect(const RECT& rect);
    void RemoveSelectionRect();

    // An external edit of frames is under way in this view.
    bool IsExternalEditRunning() const
    {
        return m_pEditSession != nullptr || !m_editEntries.empty();
    }
    // The files of the running edit (external_edit.cpp); null when none runs.
    CExternalEditSession* GetEditSession() const { return m_pEditSession.get(); }
    // A picture file read back into the frame at the index as one undo step.
    VeloqErrorCode ApplyEditedFile(int index, const CString& path);

    // The selection's owner.
    void QueueStripRefresh(const StripRefresh& refresh) override;
    void RepaintWindow() override;

    // What the document asks of the strip.
    CFrameSelection& GetFrameSelection() override { return m_selection; }
    void RepaintStrip() override { RepaintWindow(); }

    // The view the drawing tools paint through.
    HWND GetToolWindow() const override;
    int GetZoom() const override;
    void InvalidateViewRect(const RECT& rect) override;
    void RedrawAllViews(const RECT& rect) override;
    void ShowToolText(const char* text) override;
    bool PrepareChange(UINT nameId) override;
    void MarkFrameRange(int flag) override;
    const RECT* GetToolSelection() override;
    void SetToolSelection(const RECT* rect) override;

    // The tool event of a mouse event at a client point.
    ToolEvent BuildToolEvent(int kind, UINT flags, CPoint point, int button = 0);
    // The main frame's current tool; the frame-selection tool without a main frame.
    int GetCurrentTool() const;

    // How the press on a picture ended: a click, a drag start, or neither (a quit, a lost
    // capture, a release elsewhere).
    enum EClickResult : int
    {
        CLICK_NONE = 0,
        CLICK_CLICK = 1,
        CLICK_DRAG = 2,
    };
    EClickResult RunClickLoop(CPoint press);
    // The selected frames leave the view by drag and drop, called as a drag starts; the drag
    // and drop of frames overrides it.
    virtual void DragOutFrames();
    bool IsDraggingOut() const { return m_bDraggingOut != 0; }

    // The edit commands (frame_clipboard.cpp): where a Paste puts the frames.
    enum EPasteWhere : int
    {
        PASTE_BEFORE_CURRENT = 0,
        PASTE_AFTER_CURRENT = 1,
        PASTE_INTO_FRAMES = 2,
    };
    VeloqErrorCode CopyFramesToClipboard();
    VeloqErrorCode PasteFrames(int where);
    // The selected frames deleted as one undo step; every strip's selection follows.
    VeloqErrorCode DeleteSelectedFrames(bool whileBusy);
    // The selected frames moved (or copied) to the insertion index, one undo step.
    VeloqErrorCode MoveDroppedFrames(int position, bool copy);
    // The frames (taken out of the set) inserted at the index, selected, one undo step.
    VeloqErrorCode InsertFramesAt(CFrameSet& frames, int index, UINT undoName, UINT undoDescription,
                                  bool whileBusy);
    // Copies of the selected frames after the last of them, one undo step.
    VeloqErrorCode DuplicateSelectedFrames();
    // A new animation window on copies of the selected frames.
    VeloqErrorCode NewAnimationFromFrames();
    // Drag and drop (frame_dnd.cpp): the drop position of a point and the drop itself.
    int HitTestDrop(POINT point, int* index, int* part);
    VeloqErrorCode DropFrames(CFrameSet& frames, POINT point, DROPEFFECT effect);
    CFrameDropTarget* GetDropTarget() const { return m_pDropTarget.get(); }
    // The frame as a drop onto its picture would leave it: copies of its layers with copies of
    // the dropped frame's moved by offset (picture coordinates) on top.
    std::unique_ptr<CFrameCanvas> BuildDropCanvas(int index, const CAnimFrame& dropped,
                                                  POINT offset);
    // That canvas drawn straight onto the window, clipped to the frame's picture.
    void DrawDropPreview(int index, const CAnimFrame& dropped, POINT offset);
    // The drop target's insertion mark, where it meets the clip box.
    void DrawDropMark(CDC* dc, const CRect& clip);

    // A new frame after the current one (at 0 without one), with its delay, as one undo step;
    // it becomes the selection alone.
    void InsertFrameAfterCurrent();

    // The strip's own context menu at a client point ((-1, -1) from the keyboard).
    void ShowStripContextMenu(CPoint client);

    // The history lists under the toolbar's Undo and Redo buttons (strip_commands.cpp).
    void ShowUndoList() { ShowHistoryList(false); }
    void ShowRedoList() { ShowHistoryList(true); }
    // The external edit's client interface.
    const EditHostCallbackTable* BindEditClient(void* client, DWORD version);
    void* GetEditClient() const { return m_pEditClient; }
    BOOL AddEditEntry(int n, HWND window);
    const std::vector<EditEntry>& GetEditEntries() const { return m_editEntries; }
    void OnEditClientClosed(HWND window);

    // Tracking for the drawing tools (strip_tracking.cpp): a shape kind's rectangle (a line's
    // start and end for kind 4) in picture coordinates of the frame under the start; empty
    // when another window holds the capture, the start is on no frame or the tracking was
    // cancelled.
    CRect TrackShape(POINT start, int kind);
    // Four points of a cubic curve; FALSE (record empty) in those cases.
    BOOL TrackCurve(POINT start, TrackCurveRecord* record);

    // Frame editing (strip_edit_commands.cpp). An effect chooser's result after the current
    // frame (125, 135, 220) or in place of the selected frames (221, 222).
    void RunEffectInsertion(UINT templateId);
    void RunEffectReplacement(UINT templateId);
    // The listed frames deleted as one undo step.
    VeloqErrorCode ThinOutFrames(const std::vector<int>& list);
    // The second tool object: set (the previous one let go), released (deleted unless its
    // owner still holds it), told of an event.
    void SetSecondaryTool(std::shared_ptr<IStripSecondaryTool> tool);
    void ReleaseSecondaryTool();
    void NotifySecondaryTool(WPARAM first, LPARAM second);
    IStripSecondaryTool* GetSecondaryTool() const { return m_secondaryTool.get(); }

    void OnInitialUpdate() override;
    void OnDraw(CDC* pDC) override;
    void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr) override;
    void OnZoomChanged(int16_t oldZoom, int flag) override;
    // The label under a frame's cell.
    void DrawFrameLabel(CDC* dc, int index, const CRect& rect);
    // The frame's own layers with copies of its onion-skin neighbours' layers over them at their
    // weights, the nearest on top; null when the frame has no neighbours to show.
    std::unique_ptr<CFrameCanvas> BuildOnionCanvas(CFrameSet& frames, int index);
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;

    // Printing (frame_strip_print.cpp): contact sheets of the frames, or the current frame as
    // a picture when the sheet-printing flag is clear.
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override;
    void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override;
    // The page's header over the grid; answers its height.
    int PrintPageHeader(CDC* pDC, CPrintInfo* pInfo);
    // The frames a job prints: the selected ones with the selection option, else all.
    std::vector<int> FramesToPrint(const CPrintInfo* pInfo) const;
    // Frames per page as the last grid gave them.
    int GetFramesPerPage() const { return m_nFramesPerPage; }
    BYTE m_bSheetPrinting = 1;

  protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnEditCopy();
    afx_msg void OnEditCut();
    afx_msg void OnEditPaste();
    afx_msg void OnPasteAfter();
    afx_msg void OnPasteInto();
    afx_msg void OnFrameDelete();
    afx_msg void OnFrameDuplicate();
    afx_msg void OnUpdateEditCopy(CCmdUI* pCmdUI);
    afx_msg void OnUpdateEditPaste(CCmdUI* pCmdUI);
    afx_msg void OnFilePrintSheets();
    afx_msg void OnFilePrintSheetsDirect();
    afx_msg void OnPageSetupSheets();
    afx_msg void OnPageSetupPicture();
    afx_msg void OnPreviewSheets();
    afx_msg void OnPreviewPicture();
    afx_msg void OnPrintPicture();
    afx_msg void OnGoToFrame();
    afx_msg void OnUpdateGoToFrame(CCmdUI* pCmdUI);
    afx_msg void OnHistoryListItem(UINT id);
    afx_msg void OnTreatFrames();
    afx_msg void OnInsertTransition();
    afx_msg void OnInsertTextEffect();
    afx_msg void OnInsertOneImageEffect();
    afx_msg void OnApplyRangeEffect();
    afx_msg void OnApplyRangeTextEffect();
    afx_msg void OnInsertBlankFrames();
    afx_msg void OnInsertFrameHere();
    afx_msg void OnThinOutFrames();
    afx_msg void OnUpdateThinOutFrames(CCmdUI* pCmdUI);
    afx_msg void OnFitFrameToStrip();
    afx_msg void OnWriteFrameSequence();
    afx_msg void OnInsertFilesAsFrames();
    afx_msg void OnShowFileNameText();
    afx_msg void OnExportFramesToFolder();
    afx_msg void UpdateNeedsPath(CCmdUI* pCmdUI);
    afx_msg void OnPasteAtFrameNumber();
    afx_msg void OnReplaceByWizard();
    afx_msg void OnEditInExternalProgram();
    afx_msg void OnUpdateEditInExternalProgram(CCmdUI* pCmdUI);
    afx_msg void OnCancelExternalEdit();
    afx_msg void OnUpdateCancelExternalEdit(CCmdUI* pCmdUI);
    afx_msg LRESULT OnEditFileChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnEditItemChanged(WPARAM wParam, LPARAM lParam);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void UpdateNotBusy(CCmdUI* pCmdUI);
    afx_msg void UpdateCanInsert(CCmdUI* pCmdUI);
    afx_msg void UpdateHasFrames(CCmdUI* pCmdUI);
    afx_msg void UpdateHasSelection(CCmdUI* pCmdUI);
    afx_msg void UpdateSelectionInRange(CCmdUI* pCmdUI);
    afx_msg void UpdateMultiFrames(CCmdUI* pCmdUI);
    afx_msg void UpdateRedoMenuText(CCmdUI* pCmdUI);
    DECLARE_MESSAGE_MAP()

  private:
    // The label line's height measured with the label font in a screen DC.
    int MeasureLabelHeight();
    // The scroll position of the scrolling base.
    POINT StripScrollPosition() const;
    void SyncGeometry();
    // Everything of the clip box, into the DC (client coordinates).
    void PaintStrip(CDC* dc, const CRect& clip);
    VeloqErrorCode DrawFramePicture(CDC* dc, CFrameSet& frames, int index, const CRect& picture,
                                    const CRect& damaged);
    void HatchEmptySlot(CDC* dc, const CRect& picture, const CRect& damaged);
    // The frame window fits the row, within the MDI client.
    void ResizeFrameWindow();
    // Hands a mouse event to the tool manager when a drawing tool is current; false while the
    // frame-selection tool is.
    bool RouteToTool(int kind, UINT flags, CPoint point, int button = 0);
    // The queued cells are painted again.
    void InvalidateQueued();
    // The selection changed: its cells repaint, the status panes follow.
    void AfterSelectionChange();
    // A button other than the left one selects only.
    void SelectWithOtherButton(UINT flags, CPoint point);
    void ShowHistoryList(bool redo);
    // Tracking: a client point at the centre of its picture pixel; a strip point (client +
    // scroll) in the picture of a frame; a scroll toward a point outside the client area
    // (false when none happened); the loop (0 done, -1 cancelled or ended).
    POINT SnapTrackPoint(POINT client);
    POINT TrackClientToPicture(int frame, POINT strip);
    bool AutoScrollToward(POINT client);
    int RunTrackLoop(POINT startClient, int kind, bool curve, POINT points[4], int* count);
    // Frame editing: undo on in the application; every strip of the document; a change with its
    // undo step (what happens without one: EUndoMissing); the refresh after it; copies of
    // frames first..last inserted after the current frame (after the last without one), the
    // current frame replaced by them when asked, the inserted frames selected.
    bool IsUndoOn() const;
    bool IsBusy() const;
    void ForEachDocumentStrip(const std::function<void(CFrameStripView*)>& visit);
    VeloqErrorCode RecordEdit(UINT name, UINT description, unsigned scope, EUndoMissing missing,
                              const std::function<VeloqErrorCode()>& change, int frame = -1);
    // The running edit ends: its files go, the document is no longer busy.
    void EndExternalEditSession();
    void EnableToolPanel(bool enable);
    void AfterFramesEdited(int current);
    // The made frames inserted at index as one step, the first of them current; a failure is
    // shown.
    void InsertMadeFrames(CFrameSet& made, int index);
    // The template's chooser on the selection, run; true when it was confirmed with frames.
    bool RunEffectChooser(UINT templateId, EffectRun* run);
    VeloqErrorCode InsertFramesAfterCurrent(const CFrameSet& source, int first, int last,
                                            bool replaceCurrent);

    std::vector<StripRefresh> m_refreshQueue;
    int m_bShowLabels = 1;
    int m_nColumns = 0;
    int m_nLabelHeight = 0;
    COLORREF m_crSelected = RGB(0, 0, 255);
    COLORREF m_crCurrent = RGB(255, 0, 0);
    COLORREF m_crCell = RGB(96, 96, 96);
    POINT m_ptOrigin = {0, 0};
    SIZE m_sizeCell = {0, 0};
    OnionSettings m_onion;
    int m_nOnionLevels = 3;
    CFrameSelection m_selection;
    BYTE m_bDraggingOut = 0;
    std::shared_ptr<CExternalEditSession> m_pEditSession;
    std::shared_ptr<IStripSecondaryTool> m_secondaryTool;
    BYTE m_bConfirmFlag = 1;
    void* m_pEditClient = nullptr;
    std::vector<EditEntry> m_editEntries;

    CStripGeometry m_geometry;
    CFrameRenderer m_renderer;
    CString m_strLabelFormat;
    CString m_strNumberFormat;
    StripScrollLayout m_scroll;
    RECT m_rcSelection = {0, 0, 0, 0};
    bool m_bHasSelectionRect = false;
    // The frame a drawing tool paints while the strip hands it an event; -1 between events.
    int m_nToolFrame = -1;
    // Wheel units not yet turned into a step.
    int m_nWheelRemainder = 0;

    VeloqErrorCode ReadClipboardFrames(CFrameSet* frames);
    VeloqErrorCode PasteIntoSelectedFrames(CFrameSet& pasted);
    // The pasted layers follow the pointer until a click, a lost focus or a quit.
    void RunFloatingLayerLoop(const std::vector<CLayer*>& layers, SIZE size);
    std::unique_ptr<CFrameDropTarget> m_pDropTarget;
    // Frames per page of the contact sheets' last grid.
    int m_nFramesPerPage = 0;
};
