/*
 * Runs the crop tool's mouse drag on a picture and carries out the crop of a document's frames.
 * ApplyDirect turns a left press into TrackRect, a message loop of its own that lasts until
 * release or cancel and reaches the picture's owner through ICropRectHost. A click inside the
 * rectangle goes through CropTo to CropDocumentFrames, which puts g_cropShell in place and starts
 * the model's crop; the model then calls the shell back for the busy state, undo and views. The
 * installed shell and the tool manager are globals shared by the install, remove and ensure
 * functions.
 */
#include <shell/crop_tracker.h>

#include <shell/animation_doc.h>
#include <shell/frame_strip_view.h>
#include <shell/kinemo_app.h>
#include <shell/main_frame.h>
#include <shell/zoom_view.h>

#include "resources/doc_commands_ids.h"

#include <model/frame_selection.h>
#include <model/frame_set.h>

#include <afxwin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

// ---- Geometry -----------------------------------------------------------------------------

int HitTestRect(POINT point, const RECT& rect, int handleSize)
{
    // The drawing room's margin is the handle's half-size; it keeps a quarter of each side for
    // the inside as min(s, side / 2) / 2 does.
    return HitTestToolRect(point, rect, std::max(0, handleSize) / 2);
}

// A positive zoom multiplies and a negative one divides: 10 becomes 20 at zoom 2 and 5 at zoom -2.
// Passing the negated zoom therefore undoes the scaling, which is how PicturePoint gets back to
// picture units.
double ZoomScale(double value, int zoom)
{
    if (zoom > 0)
        return value * zoom;
    // Zoom 0 is no zoom: it must not divide by zero.
    if (zoom == 0)
        return value;
    return value / -zoom;
}

RECT MoveCropRect(const RECT& rect, int hit, int dx, int dy, SIZE picture)
{
    return MoveToolRect(rect, hit, dx, dy, picture);
}

// ---- CHandleTracker -----------------------------------------------------------------------

CHandleTracker::CHandleTracker(IToolMessageSource* source)
    : CPaintTool(kToolCrop, IDS_UNDO_CROP), m_pSource(source)
{
}

LPCSTR CHandleTracker::CursorOfHit(int hit)
{
    static_assert(IDC_CURSOR_CROP == kTrackerCursor, "the crop's cursor is the tracker's");
    return CursorOfToolRectHit(hit);
}

namespace {

// The picture point under a view point of the context's picture.
POINT PicturePoint(const CToolContext& context, POINT view, int zoom)
{
    // Floor keeps points left of or above the picture negative: at zoom 3 an offset of -1 gives
    // -0.33 and then -1, where a plain cast would give 0, a point in the picture.
    const double x = ZoomScale(static_cast<double>(view.x - context.m_rect.left), -zoom);
    const double y = ZoomScale(static_cast<double>(view.y - context.m_rect.top), -zoom);
    return POINT{static_cast<LONG>(std::floor(x)), static_cast<LONG>(std::floor(y))};
}

void ShowCursorOfHit(int hit)
{
    HINSTANCE instance = hit == kHitOutside ? AfxGetResourceHandle() : nullptr;
    if (HCURSOR cursor = ::LoadCursorA(instance, CHandleTracker::CursorOfHit(hit)))
        ::SetCursor(cursor);
}

} // namespace

int CHandleTracker::ApplyDirect(CToolContext* context, const ToolEvent& event)
{
    // The rectangle lives in picture coordinates: a press beside every picture has none.
    if (context == nullptr || event.kind != ToolEvent::kButtonDown || event.button != 0 ||
        context->m_pFrame == nullptr)
        return 0;
    // A host that was set is used ahead of the strip's, so the tracker can work without a
    // CFrameStripView.
    if (m_pHost != nullptr) {
        TrackRect(context, event.point, *m_pHost);
        return 0;
    }
    auto* view = dynamic_cast<CFrameStripView*>(context->m_pView);
    if (view == nullptr)
        return 0;
    CStripCropHost host(view);
    TrackRect(context, event.point, host);
    return 0;
}

// Runs the drag to its end before returning and answers with the part hit at the press, even after
// a cancel. The rectangle is in picture coordinates throughout; the host stores it, and the
// tracker sends it each new state.
int CHandleTracker::TrackRect(CToolContext* context, POINT press, ICropRectHost& host)
{
    IToolMessageSource& source = m_pSource != nullptr ? *m_pSource : ThreadMessageSource();
    IToolView* view = context->m_pView;
    const int zoom = view != nullptr ? view->GetZoom() : 1;
    const SIZE picture = host.GetPictureSize();
    const POINT start = PicturePoint(*context, press, zoom);
    const RECT* existing = host.GetCropRect();
    // Copied by value, since SetCropRect during the drag may change what the host's pointer shows;
    // once the drag runs, existing is only tested for null.
    const RECT before = existing != nullptr ? *existing : RECT{0, 0, 0, 0};
    // HitTestRect halves the size in integers, so 3 gives a margin of 1 picture pixel.
    m_nHit = existing != nullptr ? HitTestRect(start, *existing, 3) : kHitOutside;
    ShowCursorOfHit(m_nHit);
    int hit = m_nHit;
    RECT rect = before;
    if (hit == kHitOutside) {
        // Outside any rectangle a press starts a new one at the press, dragged by its corner.
        if (start.x < 0 || start.y < 0 || start.x >= picture.cx || start.y >= picture.cy)
            return m_nHit;
        // One pixel with exclusive right and bottom: a press at 10, 20 gives 10, 20, 11, 21. The
        // host does not get it until the mouse moves.
        rect = RECT{start.x, start.y, start.x + 1, start.y + 1};
        hit = kHitBottomRight;
    }
    HWND window = view != nullptr ? view->GetToolWindow() : nullptr;
    if (window != nullptr)
        ::SetCapture(window);
    enum class End
    {
        Open,
        Released,
        Cancelled,
    } end = End::Open;
    bool moved = false;
    POINT last = start;
    POINT releasedAt = start;
    MSG message;
    while (end == End::Open && source.Next(&message)) {
        if (IsDragCancel(message, window)) {
            end = End::Cancelled;
            continue;
        }
        switch (message.message) {
        case WM_MOUSEMOVE: {
            const POINT at = PicturePoint(
                *context, POINT{GET_X_LPARAM(message.lParam), GET_Y_LPARAM(message.lParam)}, zoom);
            // Movement within one picture pixel, common at high zoom, changes nothing and leaves
            // moved false, so that such a press still counts as a click.
            if (at.x == last.x && at.y == last.y)
                break;
            // The step is measured from the last point, not from the press, because rect already
            // contains the earlier steps.
            rect = MoveCropRect(rect, hit, at.x - last.x, at.y - last.y, picture);
            last = at;
            moved = true;
            host.SetCropRect(rect);
            host.ShowRectPane(&rect);
            break;
        }
        case WM_CAPTURECHANGED:
            // Only the capture taken by the view itself gets here: the drag goes on.
            break;
        case WM_LBUTTONUP:
            releasedAt = PicturePoint(
                *context, POINT{GET_X_LPARAM(message.lParam), GET_Y_LPARAM(message.lParam)}, zoom);
            end = End::Released;
            break;
        default:
            // Messages that are not part of the drag are passed on, so that painting and timers go
            // on during this loop.
            source.Dispatch(message);
            break;
        }
    }
    // The loop ends with the queue too (a quit, posted again by the source): nothing changes.
    if (end == End::Open)
        end = End::Cancelled;
    // The capture may already belong to another window, and then it must not be taken away. It is
    // given up before CropTo, which can take a while and show messages.
    if (window != nullptr && ::GetCapture() == window)
        ::ReleaseCapture();
    if (end == End::Cancelled) {
        if (existing != nullptr)
            host.SetCropRect(before);
        else
            host.ClearCropRect();
        host.ShowRectPane(nullptr);
        return m_nHit;
    }
    // Moving the rectangle only places it; a click inside it crops.
    if (!moved && m_nHit == kHitInside && existing != nullptr &&
        HitTestRect(releasedAt, before, 3) == kHitInside) {
        host.CropTo(before);
        host.ClearCropRect();
        host.ShowRectPane(nullptr);
        return m_nHit;
    }
    // Without a move a first press leaves no rectangle behind; a press outside an existing one
    // leaves that one as it was.
    if (!moved && existing == nullptr)
        host.ClearCropRect();
    host.ShowRectPane(nullptr);
    return m_nHit;
}

void DrawCropRectangle(CFrameStripView* view, CDC* dc, const RECT& picture)
{
    const RECT* rect = view != nullptr ? view->GetSelectionRect() : nullptr;
    if (rect == nullptr || dc == nullptr)
        return;
    const int zoom = view->GetZoom();
    // Each edge is scaled and rounded by itself: 10 at zoom -3 is 3.33 and lands on 3.
    auto screen = [zoom](LONG value) {
        return static_cast<int>(std::lround(ZoomScale(static_cast<double>(value), zoom)));
    };
    CRect outline(picture.left + screen(rect->left), picture.top + screen(rect->top),
                  picture.left + screen(rect->right), picture.top + screen(rect->bottom));
    // Inverted, so that the outline shows on any picture.
    dc->InvertRect(CRect(outline.left, outline.top, outline.right, outline.top + 1));
    dc->InvertRect(CRect(outline.left, outline.bottom - 1, outline.right, outline.bottom));
    // The side strips start one pixel below the top edge and stop one above the bottom one:
    // inverting a corner twice would restore it and leave a gap.
    dc->InvertRect(CRect(outline.left, outline.top + 1, outline.left + 1, outline.bottom - 1));
    dc->InvertRect(CRect(outline.right - 1, outline.top + 1, outline.right, outline.bottom - 1));
    const int xs[3] = {outline.left, outline.CenterPoint().x, outline.right};
    const int ys[3] = {outline.top, outline.CenterPoint().y, outline.bottom};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            if (i == 1 && j == 1)
                continue;
            // A black square of 5 pixels under a white one of 3 leaves a black rim of one pixel,
            // which shows on light and dark pictures.
            dc->FillSolidRect(CRect(xs[i] - 2, ys[j] - 2, xs[i] + 3, ys[j] + 3), RGB(0, 0, 0));
            dc->FillSolidRect(CRect(xs[i] - 1, ys[j] - 1, xs[i] + 2, ys[j] + 2),
                              RGB(255, 255, 255));
        }
}

// ---- The strip's host ---------------------------------------------------------------------

CStripCropHost::CStripCropHost(CFrameStripView* view) : m_pView(view) {}

const RECT* CStripCropHost::GetCropRect()
{
    return m_pView->GetSelectionRect();
}

void CStripCropHost::SetCropRect(const RECT& rect)
{
    m_pView->SetSelectionRect(rect);
    if (m_pView->m_hWnd != nullptr)
        m_pView->Invalidate(FALSE);
}

void CStripCropHost::ClearCropRect()
{
    m_pView->RemoveSelectionRect();
    if (m_pView->m_hWnd != nullptr)
        m_pView->Invalidate(FALSE);
}

SIZE CStripCropHost::GetPictureSize()
{
    CAnimationDoc* document = m_pView->GetAnimationDoc();
    if (document == nullptr)
        return SIZE{0, 0};
    return SIZE{document->FrameSet().GetWidth(), document->FrameSet().GetHeight()};
}

void CStripCropHost::ShowRectPane(const RECT* rect)
{
    if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()))
        frame->UpdateToolStatusPane(rect);
}

bool CStripCropHost::CropTo(const RECT& rect)
{
    return CropDocumentFrames(m_pView->GetAnimationDoc(), &m_pView->GetFrameSelection(), rect);
}

// ---- The model's crop shell ---------------------------------------------------------------

// The document the next crop runs on, with the selection its undo step keeps; the model asks
// the shell for busy, panels, undo and views around CropFramesTo.
class CDocumentCropShell : public ICropFramesShell
{
  public:
    void SetTarget(CAnimationDoc* document, CFrameSelection* selection)
    {
        m_pDocument = document;
        m_pSelection = selection;
    }

    // True without a document lets the crop go on, with the later calls doing nothing or offering
    // no undo. False is kept for a busy document, and m_pCurrent is cleared there so that a
    // following EndBusy cannot end a busy state begun elsewhere.
    bool BeginBusy() override
    {
        // Without a target the crop is the active animation's.
        m_pCurrent = m_pDocument != nullptr ? m_pDocument : ActiveDocument();
        if (m_pCurrent == nullptr)
            return true;
        if (m_pCurrent->IsDocumentBusy()) {
            m_pCurrent = nullptr;
            return false;
        }
        m_pCurrent->BeginDocumentBusy();
        return true;
    }
    void EndBusy() override
    {
        if (m_pCurrent != nullptr)
            m_pCurrent->EndDocumentBusy();
        m_pCurrent = nullptr;
    }
    void EnableToolPanels(bool enable) override
    {
        if (m_pCurrent != nullptr)
            m_pCurrent->EnableToolPanels(enable);
    }
    bool CreateUndo(CFrameSet* set) override
    {
        m_action.reset();
        // A set that is not the document's own is cropped without its history.
        if (m_pCurrent == nullptr || set != &m_pCurrent->FrameSet())
            return false;
        CFrameSet& frames = m_pCurrent->FrameSet();
        CFrameSelection all(frames.GetFrameCount());
        if (frames.GetFrameCount() > 0)
            all.SetRange(0, frames.GetFrameCount() - 1, 1);
        // MakeUndoAction also succeeds with no action when undo is switched off, so the pointer is
        // tested too before an undo is promised to the model.
        return m_pCurrent->MakeUndoAction(IDS_UNDO_CROP, IDS_CROP_UNDO_INFO,
                                          kUndoAllFrames | kUndoSettings, &all, m_action) &&
               m_action != nullptr;
    }
    void DestroyUndo() override { m_action.reset(); }
    void CommitUndo() override
    {
        if (m_pCurrent != nullptr)
            m_pCurrent->CommitUndoAction(m_action, SelectionOf(m_pCurrent));
        m_action.reset();
    }
    // The strips' rectangles were measured in the picture before the crop, so they are removed
    // before the views are refreshed.
    void AfterCrop(const RECT&) override
    {
        if (m_pCurrent == nullptr)
            return;
        POSITION position = m_pCurrent->GetFirstViewPosition();
        while (position != nullptr)
            if (auto* strip = dynamic_cast<CFrameStripView*>(m_pCurrent->GetNextView(position)))
                strip->RemoveSelectionRect();
        m_pCurrent->RefreshStripViews();
        m_pCurrent->UpdateAllViews(nullptr, kHintFramesRebuilt);
        m_pCurrent->ResetGlobalPalette();
        m_pCurrent->RefreshStatusPanes(m_pCurrent->GetActiveStripView());
    }
    void ShowMessage(UINT stringId) override
    {
        // The model names its generic failure; the crop has its own words for it.
        CString text;
        if (!text.LoadString(stringId == CFrameSet::kCropFailedMessage ? IDS_CROP_FAILED
                                                                       : stringId))
            text.Format("%u", stringId);
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    }

  private:
    static CAnimationDoc* ActiveDocument()
    {
        auto* frame = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
        CMDIChildWnd* child = frame != nullptr ? frame->MDIGetActive() : nullptr;
        return child != nullptr ? dynamic_cast<CAnimationDoc*>(child->GetActiveDocument())
                                : nullptr;
    }
    CFrameSelection* SelectionOf(CAnimationDoc* document) const
    {
        if (document == m_pDocument && m_pSelection != nullptr)
            return m_pSelection;
        return document->GetCommandSelection();
    }

    CAnimationDoc* m_pCurrent = nullptr;
    CAnimationDoc* m_pDocument = nullptr;
    CFrameSelection* m_pSelection = nullptr;
    std::unique_ptr<CUndoAction> m_action;
};

namespace {

CDocumentCropShell g_cropShell;
bool g_bCropShellInstalled = false;
ICropFramesShell* g_pPreviousCropShell = nullptr;
std::unique_ptr<CToolManager> g_pCropToolManager;

} // namespace

// SetTarget has to come before CropFrames, which calls the shell back while it runs. Afterwards
// the target is cleared and the former shell restored, so that a later crop does not use a
// document or selection that may be gone.
bool CropDocumentFrames(CAnimationDoc* document, CFrameSelection* selection, const RECT& rect)
{
    if (document == nullptr)
        return false;
    // The shell is put in place for this crop whether or not start-up installed it.
    ICropFramesShell* previous = SetCropFramesShell(&g_cropShell);
    g_cropShell.SetTarget(document, selection);
    ProgressRecord record;
    CAnimationDoc::SetupProgressById(&record, 0, IDS_CROP_PROGRESS, 0, document, 0);
    const bool cropped = document->FrameSet().CropFrames(&rect, &record);
    document->SetProgressText(&record, nullptr);
    g_cropShell.SetTarget(nullptr, nullptr);
    SetCropFramesShell(previous);
    return cropped;
}

void InstallCropSeams()
{
    // A second install would record g_cropShell as its own predecessor, and RemoveCropSeams would
    // then put it back instead of taking it out.
    if (g_bCropShellInstalled)
        return;
    g_pPreviousCropShell = SetCropFramesShell(&g_cropShell);
    g_bCropShellInstalled = true;
}

void RemoveCropSeams()
{
    if (!g_bCropShellInstalled)
        return;
    SetCropFramesShell(g_pPreviousCropShell);
    g_bCropShellInstalled = false;
    // The frame holds a plain pointer to the manager, so it has to drop it before reset destroys
    // the object; a manager set by others is left alone.
    if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()))
        if (frame->GetToolManager() == g_pCropToolManager.get())
            frame->SetToolManager(nullptr);
    g_pCropToolManager.reset();
}

// Uses the manager the frame already has and makes one only when there is none. The crop tool is
// added only if its place is empty, so repeated calls keep the tool in use.
CToolManager* EnsureCropToolManager()
{
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    if (frame == nullptr)
        return nullptr;
    CToolManager* manager = frame->GetToolManager();
    if (manager == nullptr) {
        if (!g_pCropToolManager)
            g_pCropToolManager = std::make_unique<CToolManager>();
        manager = g_pCropToolManager.get();
        frame->SetToolManager(manager);
    }
    if (manager->GetTool(kToolCrop) == nullptr)
        manager->SetTool(std::make_unique<CHandleTracker>());
    return manager;
}
