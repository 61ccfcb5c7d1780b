/*
 * Shows the frames of an animation as one row of cells and turns mouse, keys and commands into
 * selection changes, tool events and frame edits. SyncGeometry copies the document's and window's
 * present state into the geometry, which then answers where cells lie. Small changes collect in a
 * refresh queue that InvalidateQueued turns into one dirty rectangle, while a new size, zoom or
 * frame count goes through UpdateStripLayout, which also keeps the selection as long as the frame
 * list. Painting runs from OnDraw through PaintStrip. Mouse presses are offered to the drawing
 * tools first and select frames only when none is chosen.
 */
#include <shell/frame_strip_view.h>

#include "resources/print_ids.h"
#include <shell/child_frame.h>
#include <shell/crop_tracker.h>
#include <shell/document_classes.h>
#include <shell/frame_strip_ids.h>
#include <shell/frame_strip_selection.h>
#include <shell/kinemo_app.h>
#include <shell/main_frame.h>
#include <shell/shell_utilities.h>
#include <shell/undo_history.h>

#include "resources/strip_commands_ids.h"

#include <model/frame.h>
#include <model/frame_canvas.h>
#include <model/frame_set.h>
#include <model/layer.h>

#include <algorithm>

const char kStripSettingsSection[] = "Frame Strip";
const char kOnionSettingsSection[] = "Onion Skin";

namespace {

// Each channel is read by itself with the fallback's own channel as default, so a profile that
// holds only one of the three still gives a complete colour. The mask keeps the low eight bits: a
// stored 300 becomes 44.
COLORREF ProfileColour(CWinApp* app, const char* prefix, COLORREF fallback)
{
    CString red = CString(prefix) + "Red";
    CString green = CString(prefix) + "Green";
    CString blue = CString(prefix) + "Blue";
    int r = app->GetProfileInt(kStripSettingsSection, red, GetRValue(fallback));
    int g = app->GetProfileInt(kStripSettingsSection, green, GetGValue(fallback));
    int b = app->GetProfileInt(kStripSettingsSection, blue, GetBValue(fallback));
    return RGB(r & 0xFF, g & 0xFF, b & 0xFF);
}

} // namespace

// Several commands share handlers in the map below: both the plain paste and the paste as new run
// OnEditPaste, and copy, cut, duplicate and delete are enabled by the one test in
// OnUpdateEditCopy, so a change there reaches all four.
IMPLEMENT_DYNCREATE(CFrameStripView, CZoomView)

BEGIN_MESSAGE_MAP(CFrameStripView, CZoomView)
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_MBUTTONDOWN()
ON_WM_CONTEXTMENU()
ON_WM_KEYDOWN()
ON_WM_MOUSEWHEEL()
ON_WM_CREATE()
ON_WM_DESTROY()
ON_COMMAND(ID_EDIT_COPY, OnEditCopy)
ON_COMMAND(ID_EDIT_CUT, OnEditCut)
ON_COMMAND(ID_EDIT_PASTE, OnEditPaste)
ON_COMMAND(ID_FRAME_PASTE_NEW, OnEditPaste)
ON_COMMAND(ID_FRAME_PASTE_AFTER, OnPasteAfter)
ON_COMMAND(ID_FRAME_PASTE_INTO, OnPasteInto)
ON_COMMAND(ID_FRAME_DELETE, OnFrameDelete)
ON_COMMAND(ID_FRAME_DUPLICATE, OnFrameDuplicate)
ON_UPDATE_COMMAND_UI(ID_FRAME_DUPLICATE, OnUpdateEditCopy)
ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, OnUpdateEditCopy)
ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, OnUpdateEditCopy)
ON_UPDATE_COMMAND_UI(ID_FRAME_DELETE, OnUpdateEditCopy)
ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, OnUpdateEditPaste)
ON_UPDATE_COMMAND_UI(ID_FRAME_PASTE_NEW, OnUpdateEditPaste)
ON_UPDATE_COMMAND_UI(ID_FRAME_PASTE_AFTER, OnUpdateEditPaste)
ON_UPDATE_COMMAND_UI(ID_FRAME_PASTE_INTO, OnUpdateEditPaste)
ON_COMMAND(ID_FILE_PRINT, OnFilePrintSheets)
ON_COMMAND(ID_FILE_PRINT_DIRECT, OnFilePrintSheetsDirect)
ON_COMMAND(ID_PAGE_SETUP_SHEETS, OnPageSetupSheets)
ON_COMMAND(ID_PAGE_SETUP_PICTURE, OnPageSetupPicture)
ON_COMMAND(ID_PREVIEW_SHEETS, OnPreviewSheets)
ON_COMMAND(ID_PREVIEW_PICTURE, OnPreviewPicture)
ON_COMMAND(ID_PRINT_PICTURE, OnPrintPicture)
ON_COMMAND(ID_FRAME_GOTO, OnGoToFrame)
ON_UPDATE_COMMAND_UI(ID_FRAME_GOTO, OnUpdateGoToFrame)
ON_COMMAND_RANGE(ID_UNDO_LIST_FIRST, ID_UNDO_LIST_LAST, OnHistoryListItem)
ON_COMMAND_RANGE(ID_REDO_LIST_FIRST, ID_REDO_LIST_LAST, OnHistoryListItem)
ON_COMMAND(ID_FRAME_TREAT, OnTreatFrames)
ON_UPDATE_COMMAND_UI(ID_FRAME_TREAT, UpdateHasFrames)
ON_COMMAND(ID_FRAME_INSERT_TRANSITION, OnInsertTransition)
ON_UPDATE_COMMAND_UI(ID_FRAME_INSERT_TRANSITION, UpdateCanInsert)
ON_COMMAND(ID_FRAME_INSERT_TEXT_EFFECT, OnInsertTextEffect)
ON_UPDATE_COMMAND_UI(ID_FRAME_INSERT_TEXT_EFFECT, UpdateCanInsert)
ON_COMMAND(ID_FRAME_INSERT_ONE_IMAGE, OnInsertOneImageEffect)
ON_UPDATE_COMMAND_UI(ID_FRAME_INSERT_ONE_IMAGE, UpdateSelectionInRange)
ON_COMMAND(ID_FRAME_APPLY_RANGE_EFFECT, OnApplyRangeEffect)
ON_UPDATE_COMMAND_UI(ID_FRAME_APPLY_RANGE_EFFECT, UpdateHasSelection)
ON_COMMAND(ID_FRAME_APPLY_RANGE_TEXT, OnApplyRangeTextEffect)
ON_UPDATE_COMMAND_UI(ID_FRAME_APPLY_RANGE_TEXT, UpdateHasSelection)
ON_COMMAND(ID_FRAME_INSERT_BLANK, OnInsertBlankFrames)
ON_UPDATE_COMMAND_UI(ID_FRAME_INSERT_BLANK, UpdateCanInsert)
ON_COMMAND(ID_FRAME_INSERT_HERE, OnInsertFrameHere)
ON_COMMAND(ID_FRAME_THIN_OUT, OnThinOutFrames)
ON_UPDATE_COMMAND_UI(ID_FRAME_THIN_OUT, OnUpdateThinOutFrames)
ON_UPDATE_COMMAND_UI(ID_FRAME_INSERT_HERE, UpdateCanInsert)
ON_COMMAND(ID_FRAME_FIT_WINDOW, OnFitFrameToStrip)
ON_UPDATE_COMMAND_UI(ID_FRAME_FIT_WINDOW, UpdateNotBusy)
ON_COMMAND(ID_FRAME_WRITE_SEQUENCE, OnWriteFrameSequence)
ON_UPDATE_COMMAND_UI(ID_FRAME_WRITE_SEQUENCE, UpdateHasFrames)
ON_COMMAND(ID_FRAME_INSERT_FILES, OnInsertFilesAsFrames)
ON_UPDATE_COMMAND_UI(ID_FRAME_INSERT_FILES, UpdateCanInsert)
ON_COMMAND(ID_FRAME_FILE_NAME_TEXT, OnShowFileNameText)
ON_UPDATE_COMMAND_UI(ID_FRAME_FILE_NAME_TEXT, UpdateNeedsPath)
ON_COMMAND(ID_FRAME_EXPORT_TO_FOLDER, OnExportFramesToFolder)
ON_UPDATE_COMMAND_UI(ID_FRAME_EXPORT_TO_FOLDER, UpdateHasFrames)
ON_COMMAND(ID_FRAME_PASTE_AT_NUMBER, OnPasteAtFrameNumber)
ON_UPDATE_COMMAND_UI(ID_FRAME_PASTE_AT_NUMBER, UpdateCanInsert)
ON_COMMAND(ID_FRAME_REPLACE_BY_WIZARD, OnReplaceByWizard)
ON_UPDATE_COMMAND_UI(ID_FRAME_REPLACE_BY_WIZARD, UpdateHasFrames)
ON_COMMAND(ID_FRAME_EXTERNAL_EDIT, OnEditInExternalProgram)
ON_UPDATE_COMMAND_UI(ID_FRAME_EXTERNAL_EDIT, OnUpdateEditInExternalProgram)
ON_COMMAND(ID_FRAME_EXTERNAL_END, OnCancelExternalEdit)
ON_UPDATE_COMMAND_UI(ID_FRAME_EXTERNAL_END, OnUpdateCancelExternalEdit)
ON_MESSAGE(WM_USER + 4, OnEditItemChanged)
ON_MESSAGE(WM_USER + 5, OnEditFileChanged)
ON_WM_TIMER()
ON_UPDATE_COMMAND_UI(ID_EDIT_REDO, UpdateRedoMenuText)
END_MESSAGE_MAP()

CFrameStripView::CFrameStripView()
{
    m_selection.SetOwner(this);
    LoadOnionSettings();
    if (CWinApp* app = AfxGetApp())
        m_bConfirmFlag =
            static_cast<BYTE>(app->GetProfileInt(kStripSettingsSection, "Confirm", 1) != 0);
}

CFrameStripView::~CFrameStripView()
{
    // This runs before the members are destroyed, so the selection no longer points to a view that
    // is half gone.
    m_selection.SetOwner(nullptr);
}

int CFrameStripView::GetFrameCount() const
{
    // Without a document the strip counts as empty, so callers need no check of their own.
    CAnimationDoc* document = GetAnimationDoc();
    return document ? document->FrameSet().GetFrameCount() : 0;
}

void CFrameStripView::LoadOnionSettings()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    const char* s = kOnionSettingsSection;
    // Only the exact value 1 switches this on, whereas Wrap below accepts any value but 0.
    m_onion.enabled = app->GetProfileInt(s, "Enabled", 0) == 1;
    // GetProfileInt returns an unsigned number. The cast comes before the clamp so that a stored
    // -1 ends at 0; unsigned, it would be huge and end at 2.
    m_onion.mode = std::clamp(static_cast<int>(app->GetProfileInt(s, "Mode", 0)), 0, 2);
    // One weight per distance: more neighbours than levels would have no opacity to show with.
    m_onion.count =
        std::clamp(static_cast<int>(app->GetProfileInt(s, "Count", 1)), 1, m_nOnionLevels);
    // The percentages fall with distance: the first is for the frames next to the drawn one, the
    // third for those three places away. BuildOnionCanvas reads them as levels[distance - 1].
    static const int defaults[3] = {30, 20, 10};
    static const char* const names[3] = {"Level1", "Level2", "Level3"};
    for (int k = 0; k < 3; ++k)
        m_onion.levels[k] =
            OnionLevelFromPercent(static_cast<int>(app->GetProfileInt(s, names[k], defaults[k])));
    m_onion.wrap = app->GetProfileInt(s, "Wrap", 0) != 0;
}

void CFrameStripView::LoadStripSettings()
{
    if (CWinApp* app = AfxGetApp()) {
        m_bShowLabels = app->GetProfileInt(kStripSettingsSection, "ShowLabels", 1);
        m_crSelected = ProfileColour(app, "Selected", RGB(0, 0, 255));
        m_crCurrent = ProfileColour(app, "Current", RGB(255, 0, 0));
        m_crCell = ProfileColour(app, "Cell", RGB(96, 96, 96));
    }
    // The order matters from here on: measuring needs the format text, SyncGeometry needs the
    // measured height, and the cell size is read from the geometry once it is in step.
    m_strLabelFormat.LoadString(IDS_FRAME_LABEL);
    m_strNumberFormat.LoadString(IDS_FRAME_NUMBER_LABEL);
    m_nLabelHeight = MeasureLabelHeight();
    SyncGeometry();
    m_sizeCell = m_geometry.GetCellSize();
    // The scrolling base counts client pixels: the zoom is the strip's own arithmetic.
    SetScale(1, 1, FALSE);
    // One cell wide for the moment; UpdateStripLayout sets the full width when it has computed the
    // scroll layout.
    SetLogicalSize(m_sizeCell.cx, m_sizeCell.cy + m_nLabelHeight, FALSE);
    SetScrollSteps(CSize(1, 1), CSize(10, 10));
    int count = GetFrameCount();
    // A selection that already fits the document is kept. Otherwise it starts over with the first
    // frame selected, where UpdateStripLayout would resize it.
    if (m_selection.GetCount() != count) {
        m_selection.Init(count);
        if (count > 0)
            m_selection.Select(0, 1);
    }
}

int CFrameStripView::MeasureLabelHeight()
{
    // Any value but 1 hides the labels. The height of 0 then makes PaintStrip leave out the label
    // line.
    if (m_bShowLabels != 1)
        return 0;
    // A sample text is enough, because only its height is used and not its width.
    CString text;
    text.Format(m_strLabelFormat, 1, 10);
    // A null window gives the DC of the screen, so the height can be measured before the view has
    // a window.
    CClientDC dc(m_hWnd ? this : nullptr);
    CFont* old = dc.SelectObject(ViewLabelFont());
    CSize extent = dc.GetTextExtent(text);
    TEXTMETRIC metrics = {};
    dc.GetTextMetrics(&metrics);
    dc.SelectObject(old);
    return StripLabelHeight(true, extent.cy, metrics.tmHeight, metrics.tmExternalLeading);
}

POINT CFrameStripView::StripScrollPosition() const
{
    return GetScrollPosition();
}

// Call this before reading cell rectangles: the geometry gets plain values here and does not
// notice a later scroll, zoom or resize. Without a document the last picture size stays while the
// frame count becomes 0; without a window the client size is 0 by 0.
void CFrameStripView::SyncGeometry()
{
    CAnimationDoc* document = GetAnimationDoc();
    if (document)
        m_geometry.SetPicture(document->FrameSet().GetWidth(), document->FrameSet().GetHeight());
    m_geometry.SetFrameCount(GetFrameCount());
    m_geometry.SetZoom(m_nZoom);
    m_geometry.SetLabelHeight(m_nLabelHeight);
    CRect client(0, 0, 0, 0);
    if (m_hWnd)
        GetClientRect(&client);
    m_geometry.SetClientSize({client.Width(), client.Height()});
    m_geometry.SetScrollPosition(StripScrollPosition());
    m_geometry.SetOrigin(m_ptOrigin);
}

// The caller gets the member itself and not a copy, so the next SyncGeometry changes what the
// reference shows.
const CStripGeometry& CFrameStripView::Geometry()
{
    SyncGeometry();
    return m_geometry;
}

void CFrameStripView::ScrollToFrame(int index)
{
    if (!m_hWnd || index < 0 || !HasScrollBar(SB_HORZ))
        return;
    // Cells are equally wide, so the position is a plain product: with cells of 100 pixels, frame
    // 3 asks for 300. The vertical position is kept.
    ScrollToPosition(CPoint(GetCellSize().cx * index, GetScrollPosition().y));
}

// Both ends are included, and a last below first queues nothing. InvalidateQueued reads the kind:
// 1 covers the picture alone, 3 the cell with the label line below it, and other values the cell.
// Nothing is invalidated until that method runs.
void CFrameStripView::QueueRefresh(int first, int last, int kind)
{
    for (int index = first; index <= last; ++index)
        m_refreshQueue.push_back({index, kind, 0});
}

void CFrameStripView::QueueStripRefresh(const StripRefresh& refresh)
{
    m_refreshQueue.push_back(refresh);
}

void CFrameStripView::RepaintWindow()
{
    // No erase is asked for: PaintStrip lays its own ground of bands, cells and empty slots, and
    // erasing first would only flicker.
    if (m_hWnd)
        Invalidate(FALSE);
}

void CFrameStripView::UpdateColumns()
{
    SyncGeometry();
    // The null sender includes this view, so OnUpdate leads back into this method. That nesting
    // ends once the geometry reports no change of columns.
    bool changed = m_geometry.UpdateColumns();
    m_nColumns = m_geometry.GetColumns();
    if (changed && GetDocument())
        GetDocument()->UpdateAllViews(nullptr, 0, nullptr);
}

POINT CFrameStripView::GetRowOrigin()
{
    return Geometry().GetRowOrigin();
}

void CFrameStripView::UpdateStripLayout()
{
    // A command that changed the frame count keeps the selection in step through here.
    int count = GetFrameCount();
    if (m_selection.GetCount() == 0 && count > 0) {
        m_selection.Init(count);
        m_selection.Select(0, 1);
    } else if (m_selection.GetCount() != count) {
        // A list that was in use is resized and not started over. This is also the way when the
        // last frame has gone; the next layout that finds frames then takes the branch above.
        m_selection.ResizeItems(count);
    }
    SyncGeometry();
    m_geometry.UpdateColumns();
    m_nColumns = m_geometry.GetColumns();
    // Kept in a member because the End key later scrolls to its hMax.
    m_scroll = m_geometry.ComputeScrollLayout();
    SetLogicalSize(m_scroll.totalWidth, m_sizeCell.cy + m_nLabelHeight, FALSE);
    SetScrollSteps(CSize(m_scroll.hLine, m_scroll.vLine), CSize(m_scroll.hPage, m_scroll.vPage));
    if (m_hWnd) {
        UpdateScrollBars();
        Invalidate(FALSE);
    }
}

void CFrameStripView::SetSelectionRect(const RECT& rect)
{
    m_rcSelection = rect;
    m_bHasSelectionRect = true;
}

void CFrameStripView::RemoveSelectionRect()
{
    m_bHasSelectionRect = false;
    m_rcSelection = {0, 0, 0, 0};
}

// The settings come first, since they give the scrolling base a size before its own initial
// update. Scrolling to the current frame comes last because its position is a multiple of the cell
// width, which depends on the zoom.
void CFrameStripView::OnInitialUpdate()
{
    LoadStripSettings();
    CZoomView::OnInitialUpdate();
    SetViewZoom(m_nZoom, 1);
    ScrollToFrame(m_selection.GetCurrent());
}

void CFrameStripView::InvalidateQueued()
{
    // Only what the queued cells cover is painted again.
    SyncGeometry();
    CRect area(0, 0, 0, 0);
    for (const StripRefresh& refresh : m_refreshQueue) {
        // A cell out of sight is dropped with the rest of the queue; scrolling it into view paints
        // it anyway.
        if (!m_geometry.IsCellVisible(refresh.frame))
            continue;
        // The selection colours the whole cell, so a selection mark repaints all of it.
        RECT r;
        m_geometry.GetCellRect(refresh.frame, &r,
                               refresh.kind == 1 ? STRIP_PART_PICTURE : STRIP_PART_CELL);
        // The cell rectangle ends above the label line, so a label change has to reach further
        // down.
        if (refresh.kind == 3)
            r.bottom += m_nLabelHeight;
        // One rectangle bounds everything queued: cells 2 and 9 together also repaint those
        // between them. The empty rectangle at the start does not count in the union.
        area.UnionRect(&area, &r);
    }
    // The queue is emptied even when nothing was invalidated. Entries left behind would make the
    // next OnUpdate skip the layout.
    m_refreshQueue.clear();
    if (m_hWnd && !area.IsRectEmpty())
        InvalidateRect(&area, FALSE);
}

// Handlers call this after the selection functions, which change marks but do not themselves touch
// the window or the status panes.
void CFrameStripView::AfterSelectionChange()
{
    InvalidateQueued();
    if (CAnimationDoc* document = GetAnimationDoc())
        document->RefreshStatusPanes(this);
}

// A filled queue is taken as a change of single cells: those are invalidated and the layout stays.
// Only with an empty queue are origin, columns and scroll range worked out again.
void CFrameStripView::OnUpdate(CView*, LPARAM, CObject*)
{
    if (!m_refreshQueue.empty()) {
        InvalidateQueued();
        return;
    }
    // The origin is stored first because both steps below run SyncGeometry, which copies
    // m_ptOrigin into the geometry.
    m_ptOrigin = GetRowOrigin();
    UpdateColumns();
    UpdateStripLayout();
}

void CFrameStripView::OnSize(UINT nType, int cx, int cy)
{
    CZoomView::OnSize(nType, cx, cy);
    m_ptOrigin = GetRowOrigin();
    UpdateStripLayout();
}

// ---- Mouse ----------------------------------------------------------------------------------

int CFrameStripView::GetCurrentTool() const
{
    // Without a main frame the strip acts as if the selection tool were chosen, so clicks still
    // select.
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    return frame ? frame->GetCurrentTool() : kToolFrameSelection;
}

ToolEvent CFrameStripView::BuildToolEvent(int kind, UINT flags, CPoint point, int button)
{
    ToolEvent event;
    event.kind = static_cast<ToolEvent::Kind>(kind);
    event.button = button;
    event.flags = flags;
    // This is the state of the keys at this moment and not at the time of the message. A negative
    // value means the top bit is set, that is, the key is down.
    event.shift = ::GetAsyncKeyState(VK_SHIFT) < 0;
    event.ctrl = ::GetAsyncKeyState(VK_CONTROL) < 0;
    event.alt = ::GetAsyncKeyState(VK_MENU) < 0;
    event.point = point;
    // The scroll position is added before the zoom is taken out: with a scroll of 100, client x 60
    // is strip pixel 160, and that is the length to unzoom.
    POINT scroll = StripScrollPosition();
    event.logicalPoint = {UnzoomLength(point.x + scroll.x, m_nZoom),
                          UnzoomLength(point.y + scroll.y, m_nZoom)};
    if (auto* app = dynamic_cast<CColorEnvironment*>(AfxGetApp())) {
        event.toolValue1 = app->GetForeColor();
        event.toolValue2 = app->GetBackColor();
    }
    event.sourceView = this;
    event.targetView = this;
    event.hitCode = HitTest(point, &event.frameIndex, &event.part);
    // Only a hit on a frame fills the frame and its picture rectangle. RouteToTool tests the frame
    // before it uses the rectangle.
    if (event.hitCode == STRIP_HIT_FRAME) {
        CAnimationDoc* document = GetAnimationDoc();
        event.frame = document ? document->FrameSet().GetFrame(event.frameIndex) : nullptr;
        GetCellRect(event.frameIndex, &event.pictureRect, STRIP_PART_PICTURE);
    }
    return event;
}

// Returns false only when the selection tool is chosen, which leaves the event to the caller. True
// also comes back when a drawing tool is chosen but no tool manager can be found, so that the
// click does not change the selection instead.
bool CFrameStripView::RouteToTool(int kind, UINT flags, CPoint point, int button)
{
    if (GetCurrentTool() == kToolFrameSelection)
        return false;
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    CToolManager* tools = frame ? frame->GetToolManager() : nullptr;
    if (!tools)
        return true;
    ToolEvent event = BuildToolEvent(kind, flags, point, button);
    // The tool paints on the frame under the pointer, placed at its picture.
    CToolContext context;
    context.m_pView = this;
    context.m_position = point;
    if (event.frame) {
        context.SetFrame(event.frame);
        context.m_rect = event.pictureRect;
    }
    // The undo step of a change is the painted frame's, whichever frames are selected.
    m_nToolFrame = event.frame ? event.frameIndex : -1;
    switch (kind) {
    case ToolEvent::kButtonDown:
        tools->OnButtonDown(&context, event);
        break;
    case ToolEvent::kButtonUp:
        tools->OnButtonUp(&context, event);
        break;
    case ToolEvent::kMove:
        tools->OnMouseMove(&context, event);
        break;
    case ToolEvent::kDoubleClick:
        tools->OnDoubleClick(&context, event);
        break;
    default:
        break;
    }
    // Cleared as soon as the tool returns, so that a PrepareChange outside a tool event records
    // the selected frames again.
    m_nToolFrame = -1;
    return true;
}

// ---- The drawing tools' view ----------------------------------------------------------------

HWND CFrameStripView::GetToolWindow() const
{
    return m_hWnd;
}

int CFrameStripView::GetZoom() const
{
    return m_nZoom;
}

void CFrameStripView::InvalidateViewRect(const RECT& rect)
{
    if (m_hWnd)
        InvalidateRect(&rect, FALSE);
}

void CFrameStripView::RedrawAllViews(const RECT& rect)
{
    RedrawImageRectInAllViews(GetDocument(), rect);
}

void CFrameStripView::ShowToolText(const char* text)
{
    if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()))
        frame->SetMessageText(text ? text : "");
}

// Tools call this before they change a picture, while the undo step can still be made from the old
// state. False means that the change must not go ahead, because there is no document or it is
// busy. A missing undo step does not stop the change: the result is still true.
bool CFrameStripView::PrepareChange(UINT nameId)
{
    CAnimationDoc* document = GetAnimationDoc();
    if (!document || document->IsDocumentBusy())
        return false;
    auto* app = dynamic_cast<CKinemoApp*>(AfxGetApp());
    if (app && app->GetUndoEnabled()) {
        CUndoHistory& history = document->UndoHistory();
        CUndoAction* action =
            m_nToolFrame >= 0
                ? history.CreateAction(nameId, nameId, document->FrameSet(), &m_selection,
                                       kUndoOneFrame, nullptr, m_nToolFrame)
                : history.CreateAction(nameId, nameId, document->FrameSet(), &m_selection,
                                       kUndoSelectedFrames);
        // An action that was not added is still owned here and is deleted; deleting null does
        // nothing. The history is reset because its older steps would not fit frames that change
        // without a step of their own.
        if (!action || !history.Add(action, &m_selection)) {
            delete action;
            history.Reset();
        }
    }
    document->SetModifiedFlag(TRUE);
    return true;
}

void CFrameStripView::MarkFrameRange(int flag)
{
    if (CAnimationDoc* document = GetAnimationDoc())
        document->MarkFrameRange(flag);
}

// A press on a picture is settled in two passes. SelectByClick runs with down set, RunClickLoop
// then waits to tell a click from a drag, and a click runs SelectByClick again as a release. The
// button's release is normally consumed by that loop and not by OnLButtonUp.
void CFrameStripView::OnLButtonDown(UINT nFlags, CPoint point)
{
    CAnimationDoc* document = GetAnimationDoc();
    if (!document || document->IsDocumentBusy())
        return;
    if (RouteToTool(ToolEvent::kButtonDown, nFlags, point)) {
        Default();
        return;
    }
    bool ctrl = (nFlags & MK_CONTROL) != 0;
    bool shift = (nFlags & MK_SHIFT) != 0;
    int index, part;
    int code = HitTest(point, &index, &part);
    bool onFrame = code == STRIP_HIT_FRAME;
    // Off the frames or on a part of the cell outside the picture no drag can start, so the click
    // is settled at once as if the button had come up.
    if (!onFrame || part != STRIP_PART_PICTURE) {
        SelectByClick(m_selection, onFrame, index, false, shift, ctrl);
        AfterSelectionChange();
        return;
    }
    // An unselected frame pressed without Ctrl is selected right here. A selected one, or any with
    // Ctrl, stays as it is until the loop below gives its result.
    SelectByClick(m_selection, true, index, true, shift, ctrl);
    AfterSelectionChange();
    switch (RunClickLoop(point)) {
    case CLICK_CLICK:
        // A plain click on one of several selected frames now leaves that one alone, and a Ctrl
        // click toggles its frame here, once. Where the press has already selected, the same
        // choice is simply made again.
        SelectByClick(m_selection, true, index, false, shift, ctrl);
        AfterSelectionChange();
        break;
    case CLICK_DRAG:
        // A drag takes the selection, or the pressed frame alone when it is not part of it.
        if (!m_selection.IsSelected(index)) {
            // This happens, for example, with Ctrl held on an unselected frame, where the press
            // changed nothing.
            m_selection.SelectIndexOrAll(-1, 0);
            m_selection.SetCurrent(index);
            m_selection.SetAnchor(FRAME_CURRENT);
            m_selection.Select(FRAME_CURRENT, 1);
            m_selection.FlushChanges();
        }
        {
            int first, last;
            // The visible cells are queued before the update below, so this view's OnUpdate
            // repaints them and does not lay out the strip anew.
            GetVisibleFrameRange(&first, &last);
            QueueRefresh(first, last, 2);
        }
        document->UpdateAllViews(nullptr, 0, nullptr);
        DragOutFrames();
        break;
    // After a lost capture or a quit the selection stays as the press left it.
    default:
        break;
    }
}

// Runs a message loop of its own until the pointer leaves a small box, the button comes up, the
// hold timer fires or the capture is lost. Other messages are dispatched as usual, so handlers can
// run and the view can change before this returns.
CFrameStripView::EClickResult CFrameStripView::RunClickLoop(CPoint press)
{
    int cx = ::GetSystemMetrics(SM_CXDOUBLECLK);
    int cy = ::GetSystemMetrics(SM_CYDOUBLECLK);
    // The box has the system's double-click size around the press. Adding the full width to the
    // left edge keeps odd sizes whole: a press at 100 with width 5 gives 98 to 103, of which
    // PtInRect leaves out 103 itself.
    CRect still(press.x - cx / 2, press.y - cy / 2, press.x - cx / 2 + cx, press.y - cy / 2 + cy);
    SetCapture();
    SetTimer(IDT_STRIP_HOLD, STRIP_HOLD_MILLISECONDS, nullptr);
    // The capture and the timer go on every way out of the loop.
    struct Release
    {
        CFrameStripView* view;
        ~Release()
        {
            view->KillTimer(IDT_STRIP_HOLD);
            // Another window may have taken the capture in the meantime, and it must keep it.
            if (::GetCapture() == view->m_hWnd)
                ::ReleaseCapture();
        }
    } release{this};
    for (;;) {
        MSG msg;
        if (!::GetMessageA(&msg, nullptr, 0, 0)) {
            // The program is ending: its loop must see the quit too.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return CLICK_NONE;
        }
        if (msg.hwnd == m_hWnd) {
            // The coordinates are signed, because a captured pointer can be left of the client
            // area or above it. For messages other than mouse ones the point has no meaning and is
            // not used.
            CPoint point(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam));
            switch (msg.message) {
            case WM_MOUSEMOVE:
                if (!still.PtInRect(point))
                    return CLICK_DRAG;
                // A move inside the box is dropped, so OnMouseMove does not see it.
                continue;
            case WM_LBUTTONUP:
                // The release is not dispatched either. A release outside the box with no move
                // seen before it is neither a click nor a drag.
                return still.PtInRect(point) ? CLICK_CLICK : CLICK_NONE;
            case WM_TIMER:
                // Holding the button still until the timer fires starts a drag as well. Other
                // timers of this window go on to be dispatched.
                if (msg.wParam == IDT_STRIP_HOLD)
                    return CLICK_DRAG;
                break;
            default:
                break;
            }
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
        // A dispatched message can take the capture away, for instance by opening another window.
        // The release might then not arrive here and the loop would keep waiting.
        if (::GetCapture() != m_hWnd)
            return CLICK_NONE;
    }
}

void CFrameStripView::OnLButtonUp(UINT nFlags, CPoint point)
{
    // The result is not needed: with the selection tool the press handler has already settled the
    // click.
    RouteToTool(ToolEvent::kButtonUp, nFlags, point);
    Default();
}

void CFrameStripView::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    RouteToTool(ToolEvent::kDoubleClick, nFlags, point);
    Default();
}

void CFrameStripView::OnMouseMove(UINT nFlags, CPoint point)
{
    RouteToTool(ToolEvent::kMove, nFlags, point);
    Default();
}

// There is only the pass with down set and none for the release. A press on a selected frame
// therefore keeps the whole selection for the context menu, and Ctrl on a frame changes nothing,
// while a press beside the frames still clears the selection.
void CFrameStripView::SelectWithOtherButton(UINT nFlags, CPoint point)
{
    CAnimationDoc* document = GetAnimationDoc();
    if (!document || document->IsDocumentBusy())
        return;
    int index, part;
    int code = HitTest(point, &index, &part);
    SelectByClick(m_selection, code == STRIP_HIT_FRAME, index, true, (nFlags & MK_SHIFT) != 0,
                  (nFlags & MK_CONTROL) != 0);
    AfterSelectionChange();
}

void CFrameStripView::OnRButtonDown(UINT nFlags, CPoint point)
{
    CAnimationDoc* document = GetAnimationDoc();
    // The order of the tests matters: a busy document keeps the event from the tools, and
    // RouteToTool both delivers it and tells whether selecting is left to do.
    if (document && !document->IsDocumentBusy() &&
        !RouteToTool(ToolEvent::kButtonDown, nFlags, point, 1))
        SelectWithOtherButton(nFlags, point);
    Default();
}

void CFrameStripView::OnRButtonUp(UINT nFlags, CPoint point)
{
    RouteToTool(ToolEvent::kButtonUp, nFlags, point, 1);
    Default();
}

void CFrameStripView::OnMButtonDown(UINT nFlags, CPoint point)
{
    CAnimationDoc* document = GetAnimationDoc();
    if (document && !document->IsDocumentBusy() &&
        !RouteToTool(ToolEvent::kButtonDown, nFlags, point))
        SelectWithOtherButton(nFlags, point);
    Default();
}

// ---- Context menu ---------------------------------------------------------------------------

void CFrameStripView::OnContextMenu(CWnd*, CPoint point)
{
    // A drawing tool had the right button already.
    if (GetCurrentTool() != kToolFrameSelection)
        return;
    // Windows reports a menu asked for by keyboard as -1, -1. That pair is passed on unconverted,
    // since ShowStripContextMenu looks for it to choose a place itself.
    CPoint client = point;
    if (point.x != -1 || point.y != -1)
        ScreenToClient(&client);
    // The codes thrown below are not MFC exceptions, so they are caught before they can leave the
    // message handler.
    try {
        ShowStripContextMenu(client);
    } catch (VeloqErrorCode code) {
        ShowErrorCode(code);
    }
}

void CFrameStripView::ShowStripContextMenu(CPoint client)
{
    CAnimationDoc* document = GetAnimationDoc();
    if (!document)
        throw VE_NO_IMAGE;
    if (GetFrameCount() == 0)
        return;
    // A request by keyboard counts as on a frame, so the choice of menu then rests on the
    // selection alone.
    bool onFrame = true;
    if (client.x == -1 && client.y == -1) {
        CRect rect;
        GetClientRect(&rect);
        // The middle of the view is only the fallback; the first visible selected frame replaces
        // it with the middle of its picture.
        client = rect.CenterPoint();
        int first, last;
        GetVisibleFrameRange(&first, &last);
        // The lower bound keeps places before frame 0 out of the search, should the visible range
        // begin there.
        for (int i = std::max(first, 0); i <= last; ++i) {
            if (!m_selection.IsSelected(i))
                continue;
            RECT picture;
            GetCellRect(i, &picture, STRIP_PART_PICTURE);
            client = CRect(picture).CenterPoint();
            break;
        }
    } else {
        int index, part;
        onFrame = HitTest(client, &index, &part) == STRIP_HIT_FRAME;
    }
    CPoint screen = client;
    ClientToScreen(&screen);
    CWnd* target = AfxGetMainWnd() ? AfxGetMainWnd() : this;
    // By now the right button's press has settled the selection in SelectWithOtherButton, so the
    // state includes the frame just clicked.
    FrameMenuState state = GatherFrameMenuState(this, document);
    if (onFrame && state.selectedCount > 0)
        TrackContextMenu(IDR_STRIP_MENU_SELECTED, screen, TPM_LEFTALIGN | TPM_RIGHTBUTTON, this,
                         target, [&](CMenu& popup) { ApplySelectedFramesMenuRules(popup, state); });
    else
        TrackContextMenu(IDR_STRIP_MENU_NONE, screen, TPM_LEFTALIGN | TPM_RIGHTBUTTON, this, target,
                         [&](CMenu& popup) { ApplyNoFramesMenuRules(popup, state); });
}

// ---- Keys -----------------------------------------------------------------------------------

void CFrameStripView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    CAnimationDoc* document = GetAnimationDoc();
    if (!document)
        return;
    if (nChar == VK_ESCAPE) {
        // Only a running operation: a cancel left behind would stop the next one at its start.
        if (document->IsDocumentBusy())
            document->CancelOperation();
        return;
    }
    // Escape is handled above this test because it is the key that has to work while an operation
    // runs.
    if (document->IsDocumentBusy())
        return;
    // GetKeyState gives the keys as they were for the message being handled, unlike the
    // asynchronous state used for tool events.
    bool shift = ::GetKeyState(VK_SHIFT) < 0;
    bool ctrl = ::GetKeyState(VK_CONTROL) < 0;
    int count = GetFrameCount();
    int current = m_selection.GetCurrent();
    switch (nChar) {
    case VK_SPACE:
        if (count > 0) {
            SelectWithSpace(m_selection, shift, ctrl);
            ScrollToFrame(m_selection.GetCurrent());
            AfterSelectionChange();
            RepaintWindow();
        }
        return;
    case VK_HOME:
    case VK_END:
        if (count > 0) {
            MoveCurrentFrame(m_selection, nChar == VK_HOME ? 0 : count - 1, shift, ctrl);
            // Home and End go to the ends of the scroll range and not to the left edge of a cell,
            // as the arrows do.
            if (m_hWnd)
                ScrollToPosition(
                    CPoint(nChar == VK_HOME ? 0 : m_scroll.hMax, GetScrollPosition().y));
            AfterSelectionChange();
            RepaintWindow();
        }
        return;
    case VK_LEFT:
    case VK_RIGHT: {
        int target = nChar == VK_LEFT ? current - 1 : current + 1;
        // There is no wrapping: at either end the key does nothing. The test of current is needed
        // too, since with no current frame, -1, the right arrow would arrive at a valid 0.
        if (current >= 0 && target >= 0 && target < count) {
            MoveCurrentFrame(m_selection, target, shift, ctrl);
            ScrollToFrame(m_selection.GetCurrent());
            AfterSelectionChange();
            RepaintWindow();
        }
        return;
    }
    case VK_PRIOR:
        // As in the MFC scroll view, the low byte is the horizontal scroll code and the high byte
        // the vertical one, with 0xFF for no movement. 0xFF02 thus pages left and 0x02FF pages up;
        // the cases below use the same coding.
        OnScroll(shift ? 0xFF02 : 0x02FF, 0);
        return;
    case VK_NEXT:
        OnScroll(shift ? 0xFF03 : 0x03FF, 0);
        return;
    case VK_UP:
        OnScroll(0x00FF, 0);
        return;
    case VK_DOWN:
        OnScroll(0x01FF, 0);
        return;
    case VK_INSERT:
        InsertFrameAfterCurrent();
        return;
    case VK_DELETE:
        // Sent as a command, so that it takes the same route as the menu item. SendMessage returns
        // only when the command has run, so the current frame read afterwards is the one the
        // deletion left.
        if (CFrameWnd* frame = GetParentFrame())
            frame->SendMessage(WM_COMMAND, ID_FRAME_DELETE, 0);
        if (m_selection.GetCurrent() >= 0)
            ScrollToFrame(m_selection.GetCurrent());
        return;
    default:
        break;
    }
    if (HandleZoomKey(nChar))
        return;
    CZoomView::OnKeyDown(nChar, nRepCnt, nFlags);
}

BOOL CFrameStripView::OnMouseWheel(UINT nFlags, short zDelta, CPoint)
{
    // A command holding the document keeps the strip where it is.
    if (IsBusy())
        return TRUE;
    // Whole steps of 120; what is left waits for the next turn.
    m_nWheelRemainder += zDelta;
    // Division rounds towards zero, so the remainder keeps its sign. Two turns of 100 give one
    // step and leave 80; a single turn of -50 gives no step and is kept.
    int steps = m_nWheelRemainder / 120;
    m_nWheelRemainder -= steps * 120;
    for (int i = 0; i < std::abs(steps); ++i) {
        if (nFlags & MK_CONTROL) {
            if (steps > 0)
                ZoomIn();
            else
                ZoomOut();
        } else {
            // Away from the user is towards the first frame, a cell a step.
            OnScrollBy(CSize(steps > 0 ? -m_sizeCell.cx : m_sizeCell.cx, 0));
        }
    }
    return TRUE;
}
// ---- Painting -------------------------------------------------------------------------------

void CFrameStripView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo)
{
    // The strip paints in client pixels; its geometry already holds the scroll position.
    CView::OnPrepareDC(pDC, pInfo);
}

// The clip area is painted into a bitmap and copied in one go, so that the layers of fill, picture
// and label do not flicker. If the bitmap cannot be made, the same painting goes straight to the
// window.
void CFrameStripView::OnDraw(CDC* pDC)
{
    CRect clip;
    if (pDC->GetClipBox(&clip) == NULLREGION || clip.IsRectEmpty())
        return;
    CDC memory;
    CBitmap bitmap;
    if (!memory.CreateCompatibleDC(pDC) ||
        !bitmap.CreateCompatibleBitmap(pDC, clip.Width(), clip.Height())) {
        PaintStrip(pDC, clip);
        return;
    }
    CBitmap* oldBitmap = memory.SelectObject(&bitmap);
    // The shifted origin lets PaintStrip keep its client coordinates: with a clip that starts at
    // 200, client x 200 lands on column 0 of the bitmap.
    memory.SetViewportOrg(-clip.left, -clip.top);
    PaintStrip(&memory, clip);
    memory.SetViewportOrg(0, 0);
    pDC->BitBlt(clip.left, clip.top, clip.Width(), clip.Height(), &memory, 0, 0, SRCCOPY);
    // The bitmap is declared after the DC and so destroyed before it; it must not be selected any
    // more at that point.
    memory.SelectObject(oldBitmap);
}

// Works from back to front: ground bands, cell colour, marks of the current frame, picture, drop
// mark and at last the label line. Each step relies on covering part of the one before, so the
// order cannot be changed freely.
void CFrameStripView::PaintStrip(CDC* dc, const CRect& clip)
{
    CAnimationDoc* document = GetAnimationDoc();
    SyncGeometry();
    CFont* oldFont = dc->SelectObject(ViewLabelFont());
    CRect client;
    GetClientRect(&client);
    SIZE cell = m_geometry.GetCellSize();
    int rowTop = m_ptOrigin.y - m_geometry.GetScrollPosition().y;
    int rowBottom = rowTop + cell.cy;
    COLORREF face = ::GetSysColor(COLOR_3DFACE);
    // Above the row, and below it from the label line (drawn over where there are labels).
    for (CRect band : {CRect(client.left, client.top, client.right, rowTop),
                       CRect(client.left, rowBottom, client.right, client.bottom)}) {
        if (band.IntersectRect(&band, &clip))
            dc->FillSolidRect(&band, face);
    }
    // Without a document the count is 0 and the visible slots are all hatched as empty.
    CFrameSet* frames = document ? &document->FrameSet() : nullptr;
    int count = frames ? frames->GetFrameCount() : 0;
    if (frames)
        m_renderer.PrepareFromApplication(*frames);
    int first, last;
    m_geometry.GetVisibleRange(&first, &last);
    int current = m_selection.GetCurrent();
    // A position between two cells shows part of one more.
    ++last;
    for (int i = first; i <= last; ++i) {
        // The range can run past the frames. Such a slot gets a null frame, which keeps it from
        // being marked or drawn as a picture.
        CAnimFrame* frame = i >= 0 && i < count ? frames->GetFrame(i) : nullptr;
        RECT r;
        m_geometry.GetCellRect(i, &r, STRIP_PART_CELL);
        CRect whole(r), visible;
        if (!visible.IntersectRect(&whole, &clip)) {
            continue;
        }
        bool selected = frame && m_selection.IsSelected(i);
        // The whole cell is filled and the picture then covers its inner part, so the colour stays
        // visible as a border.
        dc->FillSolidRect(&whole, selected ? m_crSelected : m_crCell);
        // The current frame is marked in the outer half of the top and bottom borders. The inner
        // half keeps the selection colour, so both states can be read at once. The half is rounded
        // up: a border of 5 gives 3, and one of 1 still shows.
        if (frame && i == current) {
            m_geometry.GetCellRect(i, &r, STRIP_PART_TOP);
            CRect top(r);
            top.bottom = top.top + (top.Height() + 1) / 2;
            dc->FillSolidRect(&top, m_crCurrent);
            m_geometry.GetCellRect(i, &r, STRIP_PART_BOTTOM);
            CRect bottom(r);
            bottom.top = bottom.bottom - (bottom.Height() + 1) / 2;
            dc->FillSolidRect(&bottom, m_crCurrent);
        }
        m_geometry.GetCellRect(i, &r, STRIP_PART_PICTURE);
        CRect picture(r), damaged;
        if (damaged.IntersectRect(&picture, &clip)) {
            if (frame) {
                DrawFramePicture(dc, *frames, i, picture, damaged);
                DrawCropRectangle(this, dc, picture);
            } else
                HatchEmptySlot(dc, picture, damaged);
        }
    }
    // Drawn after the loop, so that no cell's fill covers it.
    DrawDropMark(dc, clip);
    // The label line: its ground, then the labels of the frames.
    if (m_nLabelHeight > 0) {
        // Slots without a frame get the ground here too, but no text.
        for (int i = first; i <= last; ++i) {
            RECT r;
            m_geometry.GetCellRect(i, &r, STRIP_PART_CELL);
            CRect label(r.left, r.bottom, r.right, r.bottom + m_nLabelHeight), visible;
            if (!visible.IntersectRect(&label, &clip))
                continue;
            dc->FillSolidRect(&label, face);
            if (m_bShowLabels == 1 && i >= 0 && i < count)
                DrawFrameLabel(dc, i, label);
        }
    }
    dc->SelectObject(oldFont);
}

void CFrameStripView::HatchEmptySlot(CDC* dc, const CRect& picture, const CRect& damaged)
{
    CBrush hatch;
    if (!hatch.CreateHatchBrush(HS_DIAGCROSS, RGB(192, 192, 192)))
        return;
    // The pattern starts at the slot's corner, so that it travels with the slot.
    POINT corner = picture.TopLeft();
    // The brush origin counts in device units, which differ from client pixels in the memory DC
    // because OnDraw has shifted its origin.
    dc->LPtoDP(&corner);
    // The hatch repeats every 8 pixels. The remainder of a negative number is negative in C++, so
    // 8 is added: a corner at -3 gives 5.
    dc->SetBrushOrg(((corner.x % 8) + 8) % 8, ((corner.y % 8) + 8) % 8);
    COLORREF oldColour = dc->SetBkColor(RGB(255, 255, 255));
    int oldMode = dc->SetBkMode(OPAQUE);
    // Only the damaged part is filled. It joins the rest without a seam, because the pattern is
    // tied to the picture's corner and not to this rectangle.
    dc->FillRect(&damaged, &hatch);
    dc->SetBkMode(oldMode);
    dc->SetBkColor(oldColour);
    dc->SetBrushOrg(0, 0);
}

// Puts copies of the frame's own layers on a temporary canvas, then one weakened layer from each
// neighbour in reach. Null means that there is no neighbour to show, and DrawFramePicture then
// draws the frame itself. Failures are thrown as codes, which that method catches.
std::unique_ptr<CFrameCanvas> CFrameStripView::BuildOnionCanvas(CFrameSet& frames, int index)
{
    int count = frames.GetFrameCount();
    OnionNeighbours around =
        ComputeOnionNeighbours(m_onion.mode, m_onion.count, m_onion.wrap, count, index);
    if (around.before == 0 && around.after == 0)
        return nullptr;
    // Copies of the layers only: no frame lends anything, so none can lose a layer or keep a
    // changed opacity whatever happens while the picture is drawn.
    auto canvas = std::make_unique<CFrameCanvas>();
    canvas->SetOwner(&frames);
    auto add = [&](const CLayer* layer, int level) {
        // The copy is owned here until the canvas has accepted it. A throw before the release at
        // the end therefore deletes it.
        std::unique_ptr<CRasterLayer> copy(layer->Clone());
        auto* clone = dynamic_cast<CLayer*>(copy.get());
        if (!clone)
            throw VE_OUT_OF_MEMORY;
        // A level scales the layer's own opacity, and adding 127 rounds to nearest: opacity 128 at
        // level 77 gives 39. The frame's own layers come with -1 and keep theirs.
        if (level >= 0)
            clone->SetOpacity(static_cast<BYTE>((clone->GetOpacity() * level + 127) / 255));
        if (!canvas->AddLayer(clone))
            throw VE_OUT_OF_MEMORY;
        copy.release();
    };
    CAnimFrame* frame = frames.GetFrame(index);
    for (int l = 0; l < frame->GetLayerCount(); ++l)
        add(frame->GetLayers().GetEntry(l), -1);
    // The nearest neighbours last, on top.
    int reach = std::min(std::max(around.before, around.after), 3);
    // The two sides can differ in length. With 2 before and 1 after, the order is -2, then -1 and
    // 1. The reach is capped at 3 because there are only three levels.
    for (int k = reach; k >= 1; --k) {
        for (int distance : {-k, k}) {
            if ((distance < 0 && k > around.before) || (distance > 0 && k > around.after))
                continue;
            CAnimFrame* neighbour = frames.GetFrame(OnionNeighbourIndex(index, distance, count));
            // A missing neighbour counts as one without layers and is skipped.
            int layers = neighbour ? neighbour->GetLayerCount() : 0;
            if (layers == 0)
                continue;
            // A neighbour lends a single layer: the one at index 1 when it has several, otherwise
            // its only one.
            add(neighbour->GetLayers().GetEntry(layers > 1 ? 1 : 0), m_onion.levels[k - 1]);
        }
    }
    return canvas;
}

VeloqErrorCode CFrameStripView::DrawFramePicture(CDC* dc, CFrameSet& frames, int index,
                                                 const CRect& picture, const CRect& damaged)
{
    CAnimFrame* frame = frames.GetFrame(index);
    // This owns the canvas until the drawing is done, since the renderer is handed a plain
    // pointer.
    std::unique_ptr<CFrameCanvas> onion;
    if (m_onion.enabled) {
        try {
            onion = BuildOnionCanvas(frames, index);
        } catch (VeloqErrorCode) {
            // Without the copies the frame is drawn alone.
            onion.reset();
        }
    }
    CFrameCanvas* canvas = onion ? onion.get() : static_cast<CFrameCanvas*>(frame);
    return m_renderer.DrawCanvas(dc, canvas, m_nZoom, picture.TopLeft(), &damaged);
}

void CFrameStripView::DrawFrameLabel(CDC* dc, int index, const CRect& rect)
{
    CAnimationDoc* document = GetAnimationDoc();
    if (!document)
        return;
    TEXTMETRIC metrics = {};
    dc->GetTextMetrics(&metrics);
    // A quarter of the line height is left free above the text: a line of 16 gives a gap of 4.
    int top = rect.top + (metrics.tmHeight + metrics.tmExternalLeading) / 4;
    const CFrameSet& frames = document->FrameSet();
    // The choice of wording depends on the room in the cell, so it is given a function that
    // measures text with the font PaintStrip has selected into this DC. An empty result draws
    // nothing.
    CString label =
        ChooseFrameLabel(m_strLabelFormat, m_strNumberFormat, index, frames.GetFrameCount(),
                         frames.GetFrameDelay(index), rect.Width(), [dc](const CString& text) {
                             return static_cast<int>(dc->GetTextExtent(text).cx);
                         });
    if (label.IsEmpty())
        return;
    int oldMode = dc->SetBkMode(TRANSPARENT);
    COLORREF oldColour = dc->SetTextColor(::GetSysColor(COLOR_WINDOWTEXT));
    int width = dc->GetTextExtent(label).cx;
    dc->TextOut(rect.left + rect.Width() / 2 - width / 2, top, label);
    dc->SetTextColor(oldColour);
    dc->SetBkMode(oldMode);
}

void CFrameStripView::OnZoomChanged(int16_t oldZoom, int flag)
{
    // The old scroll position and cell width are saved before the layout changes them; the new
    // position is worked out from old and new values together.
    CPoint position = GetScrollPosition();
    int oldCell = m_sizeCell.cx;
    SyncGeometry();
    // Stored before UpdateStripLayout runs, because that takes the logical height from m_sizeCell.
    m_sizeCell = m_geometry.GetCellSize();
    m_ptOrigin = GetRowOrigin();
    UpdateColumns();
    UpdateStripLayout();
    CRect client;
    GetClientRect(&client);
    int x = ScrollPositionAfterZoom(position.x, oldCell, oldZoom, m_sizeCell.cx, m_nZoom,
                                    client.Width());
    // Scrolling waits until the layout has set the scroll range that belongs to the new zoom.
    ScrollToPosition(CPoint(x, position.y));
    ResizeFrameWindow();
    if (CFrameWnd* frame = GetParentFrame())
        frame->OnUpdateFrameTitle(TRUE);
    // With flag 1 the document's other views are updated as well. The null sender means that this
    // view's OnUpdate runs once more too.
    if (flag == 1 && GetDocument())
        GetDocument()->UpdateAllViews(nullptr, 0, nullptr);
}

// Fits the frame window to the strip after a zoom. A minimized or maximized window keeps its size,
// and so does a frame without a parent window.
void CFrameStripView::ResizeFrameWindow()
{
    CFrameWnd* frame = GetParentFrame();
    CWnd* client = frame ? frame->GetParent() : nullptr;
    if (!frame || !client || frame->IsIconic() || frame->IsZoomed())
        return;
    CRect area, place;
    client->GetClientRect(&area);
    frame->GetWindowRect(&place);
    // The window's place is converted to the parent's client coordinates, the ones in which the
    // available area is measured.
    client->ScreenToClient(&place);
    StripFrameMetrics metrics{::GetSystemMetrics(SM_CXFRAME), ::GetSystemMetrics(SM_CYFRAME),
                              ::GetSystemMetrics(SM_CYCAPTION), ::GetSystemMetrics(SM_CYHSCROLL),
                              ::GetSystemMetrics(SM_CXVSCROLL)};
    SIZE size = ComputeStripFrameSize(GetFrameCount(), m_sizeCell, m_nLabelHeight, metrics,
                                      {area.Width(), area.Height()}, place.TopLeft());
    // The two zeros are ignored because of SWP_NOMOVE: only the size changes.
    frame->SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOACTIVATE);
}

// ---- Insert ---------------------------------------------------------------------------------

void CFrameStripView::InsertFrameAfterCurrent()
{
    CAnimationDoc* document = GetAnimationDoc();
    if (!document)
        return;
    CFrameSet& frames = document->FrameSet();
    int current = m_selection.GetCurrent();
    // The new frame goes behind the current one, or to place 0 when there is none.
    int index = current >= 0 ? current + 1 : 0;
    FrameCommandInfo info;
    info.undoName = IDS_INSERT_FRAME_UNDO;
    info.undoDescription = IDS_FRAME_CHANGE_UNDO;
    info.undoScope = kUndoAllFrames;
    // Tells a failed insertion from other errors that RunFrameCommand may return: only the
    // insertion brings up the message here.
    bool failed = false;
    VeloqErrorCode code = document->RunFrameCommand(info, &m_selection, [&]() {
        CAnimFrame* frame =
            current >= 0 ? frames.InsertNewFrameAfter(current) : frames.InsertNewFrameAt(0);
        if (!frame) {
            failed = true;
            return VE_OUT_OF_MEMORY;
        }
        // The new frame takes over the delay of the frame it follows. Without such a frame it
        // keeps the delay it was created with.
        if (current >= 0)
            frame->SetDelay(frames.GetFrameDelay(current));
        // Every strip of the document keeps one flag per frame, in their places.
        POSITION position = document->GetFirstViewPosition();
        while (position) {
            if (auto* strip = dynamic_cast<CFrameStripView*>(document->GetNextView(position)))
                strip->m_selection.InsertItems(1, index);
        }
        // This has to follow InsertItems: after the last of 5 frames the new index is 5, which
        // exists only once the list has grown.
        m_selection.SelectIndexOrAll(-1, 0);
        m_selection.SetCurrent(index);
        m_selection.SetAnchor(FRAME_CURRENT);
        m_selection.Select(FRAME_CURRENT, 1);
        m_selection.FlushChanges();
        // The cells from the new frame to the last have all moved one place, so their pictures and
        // their numbered labels are both out of date.
        QueueRefresh(index, frames.GetFrameCount() - 1, 2);
        QueueRefresh(index, frames.GetFrameCount() - 1, 3);
        return VE_SUCCESS;
    });
    if (failed)
        AfxMessageBox(IDS_FRAME_COMMAND_FAILED, MB_OK | MB_ICONEXCLAMATION);
    if (code != VE_SUCCESS)
        return;
    // The strip scrolls only when the new cell is out of sight, so that it does not jump under the
    // user.
    if (!IsCellVisible(index))
        ScrollToFrame(index);
    document->RefreshStatusPanes(this);
}
