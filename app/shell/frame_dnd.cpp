// Dragging frames out of a strip and dropping frames into one: the drop positions of the row,
// the cursors the target chooses, the reading of the dragged data and the placing of the frames.
#include <shell/frame_dnd.h>

#include <shell/animation_doc.h>
#include <shell/document_ids.h>
#include <shell/frame_clipboard.h>
#include <shell/frame_strip_view.h>
#include <shell/kinemo_app.h>
#include <shell/main_frame.h>
#include <shell/playback_view.h>
#include <shell/shell_ids.h>

#include "resources/frame_clipboard_ids.h"

#include <clipboard/clip_formats.h>

#include <model/frame.h>
#include <model/frame_canvas.h>
#include <model/layer.h>

#include <afxole.h>
#include <windows.h>

#include <algorithm>
#include <memory>

namespace {

// Borrowed pointer, not owned: DragOutFrames holds the source in a local unique_ptr, sets this
// before the drag loop and clears it before the source is freed. It stays null while the drag
// comes from another program.
CFrameDataSource* g_currentDrag = nullptr;

DROPEFFECT EffectOfKeys(DWORD keyState)
{
    return (keyState & MK_CONTROL) != 0 ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
}

CMainFrame* MainFrame()
{
    return dynamic_cast<CMainFrame*>(AfxGetMainWnd());
}

// A strip whose document is busy takes no drop, unless the drag started in it.
bool RefusesDrop(CFrameStripView* strip)
{
    CAnimationDoc* document = strip->GetAnimationDoc();
    // DragOutFrames keeps its own document busy for the whole drag, so without the IsDraggingOut
    // exception a strip could not take back its own frames to reorder them.
    return document == nullptr || (document->IsDocumentBusy() && !strip->IsDraggingOut());
}

// The playback view takes drops into its document; a busy one only from a drag of its own
// document (which the drag itself keeps busy).
CPlaybackView* PlaybackTarget(CWnd* window)
{
    return dynamic_cast<CPlaybackView*>(window);
}

bool RefusesPlaybackDrop(CPlaybackView* view)
{
    CAnimationDoc* document = view->GetAnimationDoc();
    if (document == nullptr)
        return true;
    if (!document->IsDocumentBusy())
        return false;
    CFrameDataSource* drag = GetCurrentDrag();
    CFrameStripView* source = drag != nullptr ? drag->GetSourceView() : nullptr;
    // A busy document is refused when the drag comes from another program or from a strip of
    // another document. A source strip of the same document explains the busy state, so that drop
    // goes ahead.
    return source == nullptr || source->GetAnimationDoc() != document;
}

// Null for a window that is neither a strip nor a playback view; ReadDragged then reads without a
// document's settings.
CAnimationDoc* DocumentOfTarget(CWnd* window)
{
    if (auto* strip = dynamic_cast<CFrameStripView*>(window))
        return strip->GetAnimationDoc();
    if (CPlaybackView* view = PlaybackTarget(window))
        return view->GetAnimationDoc();
    return nullptr;
}

// Pictures of other programs and dropped files come only as copies.
bool IsCopyOnlyFormat(UINT format)
{
    return format == CF_HDROP || format == ClipMimeFormat(kClipMimeGif) ||
           format == ClipMimeFormat(kClipMimePng);
}

// A client point of the strip in picture pixels from the origin of a frame's cell.
POINT PointInCellPicture(CFrameStripView* strip, int frame, POINT client)
{
    POINT origin{0, 0};
    strip->GetCellOrigin(frame, &origin, TRUE);
    const int zoom = strip->GetZoom();
    // A negative zoom is a reduction and a positive one an enlargement. 30 client pixels give 60
    // picture pixels at zoom -2 and 10 at zoom 3; zoom 0 divides by 1. The division truncates
    // toward zero, so at zoom 3 a point 2 pixels left of the origin still gives 0.
    auto toPicture = [zoom](LONG value) {
        return zoom < 0 ? value * -zoom : value / std::max(zoom, 1);
    };
    return {toPicture(client.x - origin.x), toPicture(client.y - origin.y)};
}

} // namespace

CFrameDataSource* GetCurrentDrag()
{
    return g_currentDrag;
}

// The main frame is given the same pointer, so both must be cleared through this call before the
// drag source is destroyed.
void SetCurrentDrag(CFrameDataSource* drag)
{
    g_currentDrag = drag;
    if (CMainFrame* main = MainFrame())
        main->SetCurrentDrag(drag);
}

// Turns a raw strip hit beyond either end of the row into a drop position, rewriting index and
// part in place. Combinations that match no case below keep their code, index and part.
int RemapDropHit(int code, int* index, int* part, int frameCount)
{
    // The near half of the space after the last frame counts as that frame's right side: with 5
    // frames it becomes frame 4, right, and DropFrames inserts at position 5. The far half gets a
    // far code, for which DropFrames has no branch.
    if (code == STRIP_HIT_AFTER_LAST && frameCount > 0) {
        if (*part == STRIP_PART_LEFT) {
            *index = frameCount - 1;
            *part = STRIP_PART_RIGHT;
            return DROP_ON_FRAME;
        }
        if (*part == STRIP_PART_RIGHT) {
            *index = *index + 1;
            *part = STRIP_PART_LEFT;
            return STRIP_HIT_FAR_AFTER;
        }
    }
    // Mirror of the case above: the half next to the row becomes the left side of frame 0, which
    // DropFrames turns into position 0.
    if (code == STRIP_HIT_BEFORE_FIRST && frameCount > 0) {
        if (*part == STRIP_PART_RIGHT) {
            *index = 0;
            *part = STRIP_PART_LEFT;
            return DROP_ON_FRAME;
        }
        if (*part == STRIP_PART_LEFT) {
            *index = *index - 1;
            *part = STRIP_PART_RIGHT;
            return STRIP_HIT_FAR_BEFORE;
        }
    }
    // An empty strip has no frame to name, so the hit becomes a start or end code. Both give
    // position 0 in DropFrames, since the frame count is 0.
    if (code == STRIP_HIT_AFTER_LAST && frameCount == 0) {
        if (*part == STRIP_PART_LEFT) {
            *index = 0;
            return DROP_AT_START;
        }
        if (*part == STRIP_PART_RIGHT) {
            *index = 0;
            return DROP_AT_END;
        }
    }
    return code;
}

UINT CursorOfKind(int kind)
{
    static const UINT cursors[] = {0,
                                   IDC_CURSOR_HAND,
                                   IDC_CURSOR_MOVE,
                                   IDC_CURSOR_DRAG,
                                   IDC_CURSOR_COPY,
                                   IDC_CURSOR_INSERT,
                                   IDC_CURSOR_PICK};
    // Kinds outside 0 to 6 give 0, the same as kind 0, which has no resource of its own because
    // GiveFeedback loads a system cursor for it.
    return kind >= 0 && kind <= 6 ? cursors[kind] : 0;
}

// OLE calls this after the target has answered a move, so the kind that OnDragOver left in
// m_nCursorKind is the one shown here.
SCODE CFrameDropSource::GiveFeedback(DROPEFFECT dropEffect)
{
    const int kind = m_nCursorKind;
    // The kind is used up by one call. Over a window that sets none, such as one of another
    // program, the next call finds -1 and falls back to the default cursors instead of repeating
    // an old one.
    m_nCursorKind = -1;
    m_nShownCursor = 0;
    if ((dropEffect != DROPEFFECT_COPY && dropEffect != DROPEFFECT_MOVE) || kind < 0 || kind > 6)
        return DRAGDROP_S_USEDEFAULTCURSORS;
    HCURSOR cursor =
        kind == 0 ? ::LoadCursorA(nullptr, IDC_NO)
                  : ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(CursorOfKind(kind)));
    if (cursor != nullptr)
        ::SetCursor(cursor);
    // Records the choice: 0 stands for the default cursors, UINT(-1) for the system's no-drop
    // cursor, and other values are resource ids.
    m_nShownCursor = kind == 0 ? UINT(-1) : CursorOfKind(kind);
    return S_OK;
}

// ---- the drop target ----

CFrameDropTarget::CFrameDropTarget() = default;

CFrameDropTarget::~CFrameDropTarget()
{
    m_frames.DeleteAllFrames();
}

// The first available format in DropFormatOrder wins. The reader made for it is handed to the
// caller, who must delete it.
CLIPFORMAT CFrameDropTarget::CreateDropFormat(COleDataObject* pDataObject, CClipFormat** reader)
{
    *reader = nullptr;
    for (UINT format : DropFormatOrder()) {
        FORMATETC etc{CLIPFORMAT(format), nullptr, DVASPECT_CONTENT, -1, ClipMediumOf(format)};
        if (format != 0 && pDataObject->IsDataAvailable(CLIPFORMAT(format), &etc)) {
            *reader = CreateClipFormat(format);
            // When the chosen format has no reader the search ends with 0; later formats are not
            // tried.
            return *reader != nullptr ? CLIPFORMAT(format) : 0;
        }
    }
    return 0;
}

// Reads the whole dragged data into m_frames ahead of the drop, so that OnDragOver can preview it
// and OnDrop can place it without reading again. DROPEFFECT_NONE means that m_frames is empty.
DROPEFFECT CFrameDropTarget::ReadDragged(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState)
{
    // Emptied before any early return, because OnDragOver and OnDrop take a frame count of 0 to
    // mean that nothing has been read yet.
    m_frames.DeleteAllFrames();
    m_nReadFormat = 0;
    auto* strip = dynamic_cast<CFrameStripView*>(pWnd);
    if (strip != nullptr && RefusesDrop(strip))
        return DROPEFFECT_NONE;
    if (CPlaybackView* playback = PlaybackTarget(pWnd); playback && RefusesPlaybackDrop(playback))
        return DROPEFFECT_NONE;
    // An object that could not be read is not read again on every move.
    IDataObject* object = pDataObject->GetIDataObject(FALSE);
    // The stored pointer is compared but not dereferenced, as no reference is held on it. A
    // refusal by the target or a missing format does not set it, so those cases are tried again on
    // the next move, for instance once a busy document is free.
    if (object != nullptr && object == m_pFailedObject)
        return DROPEFFECT_NONE;
    CClipFormat* made = nullptr;
    const CLIPFORMAT format = CreateDropFormat(pDataObject, &made);
    // Takes ownership at once, so each return below frees the reader.
    std::unique_ptr<CClipFormat> reader(made);
    if (format == 0)
        return DROPEFFECT_NONE;
    FORMATETC etc{format, nullptr, DVASPECT_CONTENT, -1, ClipMediumOf(format)};
    STGMEDIUM medium{};
    if (!pDataObject->GetData(format, &medium, &etc))
        return DROPEFFECT_NONE;
    CAnimationDoc* document = DocumentOfTarget(pWnd);
    // Must come before Read, so that the frames are read into a set that already has the target
    // document's settings.
    if (document != nullptr)
        m_frames.CopySettingsFrom(document->FrameSet());
    // The medium is a union: a bitmap arrives in hBitmap, while the other media are taken from
    // hGlobal.
    HANDLE handle = medium.tymed == TYMED_GDI ? HANDLE(medium.hBitmap) : HANDLE(medium.hGlobal);
    VeloqErrorCode code = handle != nullptr ? reader->SetData(handle) : VE_NO_IMAGE;
    if (code == VE_SUCCESS) {
        ProgressRecord record;
        CAnimationDoc::SetupProgressById(&record, 0, IDS_DROP_READING, 0, document, 100);
        int readFlag = 0, frameCount = 0, extra = 0;
        code = reader->Read(&m_frames, &readFlag, &frameCount, &extra, CLIP_READ_ALL);
        if (document != nullptr)
            document->SetProgressText(&record, nullptr);
    }
    // The reader was given the medium's handle by SetData, so it goes first; released the other
    // way round, it could outlive a handle it still refers to.
    reader.reset();
    ::ReleaseStgMedium(&medium);
    m_nReadError = code;
    // A read that succeeds but brings no frames is rejected like a failed one, though m_nReadError
    // then still holds VE_SUCCESS.
    if (code != VE_SUCCESS || m_frames.GetFrameCount() == 0) {
        m_frames.DeleteAllFrames();
        m_pFailedObject = object;
        return DROPEFFECT_NONE;
    }
    m_pFailedObject = nullptr;
    m_nReadFormat = format;
    return EffectOfKeys(dwKeyState);
}

DROPEFFECT CFrameDropTarget::OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState,
                                         CPoint point)
{
    // Each entry gets a fresh try, even with an object that failed before; an address kept from an
    // earlier drag could also belong to a new object by now.
    m_pFailedObject = nullptr;
    m_ptLastOver = {-1, -1};
    return ReadDragged(pWnd, pDataObject, dwKeyState);
}

// Moves the insertion mark to another cell or side, or removes it when index is negative. It only
// stores the place and invalidates the old and new cells; DrawDropMark draws the bar from these
// fields.
void CFrameDropTarget::MarkFrame(CFrameStripView* strip, int index, int part)
{
    // OLE repeats drag-over calls while the mouse rests, so an unchanged mark must not cause a
    // repaint. With no mark before or after, the part does not matter.
    if (index == m_nDropIndex && (index < 0 || part == m_nDropPart))
        return;
    RECT rect;
    if (m_nDropIndex >= 0) {
        strip->GetCellRect(m_nDropIndex, &rect, STRIP_PART_PICTURE);
        strip->InvalidateRect(&rect, FALSE);
    }
    if (index >= 0) {
        strip->GetCellRect(index, &rect, STRIP_PART_PICTURE);
        strip->InvalidateRect(&rect, FALSE);
    }
    m_nDropIndex = index;
    m_nDropPart = index >= 0 ? part : 0;
}

// The preview was drawn straight onto the window, so invalidating its cell is what brings the real
// picture back.
void CFrameDropTarget::RemovePreview(CFrameStripView* strip)
{
    if (m_nPreviewIndex < 0)
        return;
    RECT rect;
    strip->GetCellRect(m_nPreviewIndex, &rect, STRIP_PART_PICTURE);
    strip->InvalidateRect(&rect, FALSE);
    m_nPreviewIndex = -1;
}

// Answers each move in one of three ways: a preview when the frames would merge into a picture, a
// bar when they would be inserted, or a refusal. Preview and bar exclude each other, so each
// branch removes the other one first.
DROPEFFECT CFrameDropTarget::OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState,
                                        CPoint point)
{
    auto* strip = dynamic_cast<CFrameStripView*>(pWnd);
    CFrameDataSource* drag = GetCurrentDrag();
    // Every strip answer goes through here, so that the point is remembered and the cursor kind
    // reaches GiveFeedback. Drags from other programs have no drop source here and keep their own
    // cursors.
    auto answer = [&](int kind) {
        m_ptLastOver = point;
        if (drag != nullptr && drag->GetDropSource() != nullptr)
            drag->GetDropSource()->m_nCursorKind = kind;
        return kind <= 0 || kind > 6 ? DROPEFFECT_NONE : EffectOfKeys(dwKeyState);
    };
    if (strip != nullptr && RefusesDrop(strip))
        return answer(CURSOR_NO_DROP);
    // Frames are missing here when the read on entry was refused or failed; this second try lets a
    // drop start working while the pointer is already inside.
    if (m_frames.GetFrameCount() == 0 &&
        ReadDragged(pWnd, pDataObject, dwKeyState) == DROPEFFECT_NONE)
        return answer(CURSOR_NO_DROP);
    m_bCopyKey = (dwKeyState & MK_CONTROL) != 0 ? 1 : 0;
    if (strip == nullptr) {
        // The playback view: no mark and no cursor kind.
        m_ptLastOver = point;
        // Answering a move would tell the source that it may delete its original, so these formats
        // report a copy whatever keys are held.
        if (PlaybackTarget(pWnd) != nullptr && IsCopyOnlyFormat(m_nReadFormat))
            return DROPEFFECT_COPY;
        return EffectOfKeys(dwKeyState);
    }
    int index = -1, part = 0;
    const int code = strip->HitTestDrop(point, &index, &part);
    const bool copy = m_bCopyKey != 0;
    if (code == DROP_ON_FRAME && part == STRIP_PART_PICTURE) {
        MarkFrame(strip, -1, 0);
        if (m_nPreviewIndex != index)
            RemovePreview(strip);
        // Redrawn when the pointer has moved or the frame is new. Within one cell nothing needs
        // erasing first, since the preview canvas contains the frame's own layers as well as the
        // dropped ones.
        if (point.x != m_ptLastOver.x || point.y != m_ptLastOver.y || m_nPreviewIndex != index) {
            // The preview goes straight to the window; invalidated parts paint first.
            strip->UpdateWindow();
            strip->DrawDropPreview(index, *m_frames.GetFrame(0),
                                   DropLayerOffset(strip, index, point));
            m_nPreviewIndex = index;
        }
        return answer(copy ? CURSOR_ONTO_COPY : CURSOR_ONTO_MOVE);
    }
    RemovePreview(strip);
    if (code == DROP_ON_FRAME && (part == STRIP_PART_LEFT || part == STRIP_PART_RIGHT)) {
        MarkFrame(strip, index, part);
        return answer(copy ? CURSOR_INSERT_COPY : CURSOR_INSERT_MOVE);
    }
    // In an empty strip the end position gives index -1, hence no mark, and the start position
    // marks frame 0, which DrawDropMark skips because it is past the frame count.
    if (code == DROP_AT_START || code == DROP_AT_END) {
        if (code == DROP_AT_START)
            MarkFrame(strip, 0, STRIP_PART_LEFT);
        else
            MarkFrame(strip, strip->GetFrameCount() - 1, STRIP_PART_RIGHT);
        return answer(copy ? CURSOR_INSERT_COPY : CURSOR_INSERT_MOVE);
    }
    MarkFrame(strip, -1, 0);
    if (!(code == DROP_ON_FRAME && (part == STRIP_PART_TOP || part == STRIP_PART_BOTTOM)))
        strip->Invalidate(FALSE);
    return answer(CURSOR_NO_DROP);
}

// OLE calls this when the pointer leaves or the drag is cancelled, but not after a drop, so OnDrop
// repeats the cleanup. The whole strip is repainted, which makes separate calls to MarkFrame and
// RemovePreview unnecessary.
void CFrameDropTarget::OnDragLeave(CWnd* pWnd)
{
    m_frames.DeleteAllFrames();
    m_pFailedObject = nullptr;
    if (auto* strip = dynamic_cast<CFrameStripView*>(pWnd)) {
        m_nDropIndex = -1;
        m_nPreviewIndex = -1;
        strip->Invalidate(FALSE);
        strip->UpdateWindow();
    }
}

BOOL CFrameDropTarget::OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropEffect,
                              CPoint point)
{
    auto* strip = dynamic_cast<CFrameStripView*>(pWnd);
    m_pFailedObject = nullptr;
    // ReadDragged expects key flags, so the agreed effect is translated back into the Ctrl flag.
    if (m_frames.GetFrameCount() == 0 &&
        ReadDragged(pWnd, pDataObject, dropEffect == DROPEFFECT_COPY ? MK_CONTROL : 0) ==
            DROPEFFECT_NONE)
        return FALSE;
    BOOL placed = FALSE;
    if (strip != nullptr)
        placed = strip->DropFrames(m_frames, point, dropEffect) == VE_SUCCESS;
    else if (auto* playback = PlaybackTarget(pWnd))
        placed = DropIntoPlayback(playback, m_frames) == VE_SUCCESS;
    m_frames.DeleteAllFrames();
    if (strip != nullptr) {
        m_nDropIndex = -1;
        m_nPreviewIndex = -1;
        strip->Invalidate(FALSE);
    }
    // FALSE makes MFC report no effect to the source, so after a failed or cancelled drop
    // DragOutFrames deletes nothing.
    return placed;
}

// ---- the strip's side ----

POINT DropLayerOffset(CFrameStripView* strip, int frame, POINT client)
{
    POINT offset = PointInCellPicture(strip, frame, client);
    CFrameDataSource* drag = GetCurrentDrag();
    if (drag != nullptr && drag->GetSourceView() != nullptr && drag->GetDropSource() != nullptr) {
        offset.x -= drag->GetDropSource()->m_ptGrab.x;
        offset.y -= drag->GetDropSource()->m_ptGrab.y;
    }
    return offset;
}

// Composes the frame's layers followed by the shifted dropped ones, in the order DropFrames merges
// them. Returns null if the frame does not exist or a layer cannot be cloned or added.
std::unique_ptr<CFrameCanvas> CFrameStripView::BuildDropCanvas(int index, const CAnimFrame& dropped,
                                                               POINT offset)
{
    CAnimationDoc* document = GetAnimationDoc();
    CAnimFrame* frame = document != nullptr ? document->FrameSet().GetFrame(index) : nullptr;
    if (frame == nullptr)
        return nullptr;
    // Copies only: the document's frames and the dropped ones stay as they are.
    auto canvas = std::make_unique<CFrameCanvas>();
    canvas->SetOwner(&document->FrameSet());
    auto add = [&](const CLayer* layer, bool moved) {
        std::unique_ptr<CRasterLayer> copy(layer->Clone());
        auto* clone = dynamic_cast<CLayer*>(copy.get());
        if (clone == nullptr)
            return false;
        if (moved)
            clone->Offset(offset.x, offset.y);
        if (!canvas->AddLayer(clone))
            return false;
        // The canvas owns the clone once AddLayer has succeeded; until then the unique_ptr frees
        // it on each failing return.
        copy.release();
        return true;
    };
    for (int l = 0; l < frame->GetLayerCount(); ++l)
        if (!add(frame->GetLayers().GetEntry(l), false))
            return nullptr;
    // The cast serves to reach the layer list; the layers are cloned and not changed.
    CAnimFrame& source = const_cast<CAnimFrame&>(dropped);
    for (int l = 0; l < source.GetLayerCount(); ++l)
        if (!add(source.GetLayers().GetEntry(l), true))
            return nullptr;
    return canvas;
}

void CFrameStripView::DrawDropPreview(int index, const CAnimFrame& dropped, POINT offset)
{
    std::unique_ptr<CFrameCanvas> canvas = BuildDropCanvas(index, dropped, offset);
    CAnimationDoc* document = GetAnimationDoc();
    if (!canvas || document == nullptr || m_hWnd == nullptr)
        return;
    RECT r;
    GetCellRect(index, &r, STRIP_PART_PICTURE);
    CRect picture(r);
    CClientDC dc(this);
    // Shifted layers can reach beyond the frame, so drawing is clipped to this picture and does
    // not spill into neighbouring cells.
    dc.IntersectClipRect(&picture);
    m_renderer.PrepareFromApplication(document->FrameSet());
    m_renderer.DrawCanvas(&dc, canvas.get(), m_nZoom, picture.TopLeft(), &picture);
}

void CFrameStripView::DrawDropMark(CDC* dc, const CRect& clip)
{
    const CFrameDropTarget* target = m_pDropTarget.get();
    // The stored index can lie outside the row, as with frame 0 marked in an empty strip, so it is
    // checked against the present count.
    if (target == nullptr || target->m_nDropIndex < 0 || target->m_nDropIndex >= GetFrameCount())
        return;
    RECT r;
    m_geometry.GetCellRect(target->m_nDropIndex, &r, STRIP_PART_PICTURE);
    CRect picture(r);
    // A bar at the picture's edge on the side the frames go in, dark with a light core so that
    // it shows over any picture.
    const int width = std::min<int>(4, std::max<int>(1, picture.Width() / 4));
    CRect bar = picture;
    if (target->m_nDropPart == STRIP_PART_RIGHT)
        bar.left = bar.right - width;
    else
        bar.right = bar.left + width;
    CRect visible;
    if (!visible.IntersectRect(&bar, &clip))
        return;
    dc->FillSolidRect(&bar, RGB(0, 0, 0));
    // A light core needs a dark pixel on both sides: width 4 gives 1 dark, 2 light, 1 dark, while
    // widths 1 and 2 stay all dark.
    if (bar.Width() > 2) {
        CRect core = bar;
        core.DeflateRect(1, 0);
        dc->FillSolidRect(&core, RGB(255, 255, 255));
    }
}

// OnDragOver and DropFrames both resolve the point here, so frames go in where the mark showed.
int CFrameStripView::HitTestDrop(POINT point, int* index, int* part)
{
    const int code = HitTest(point, index, part);
    return RemapDropHit(code, index, part, GetFrameCount());
}

// A drop on a picture merges the first dragged frame into it as extra layers; a drop beside one
// inserts or moves frames. Any result other than VE_SUCCESS makes OnDrop report failure.
VeloqErrorCode CFrameStripView::DropFrames(CFrameSet& frames, POINT point, DROPEFFECT effect)
{
    CAnimationDoc* document = GetAnimationDoc();
    if (document == nullptr || frames.GetFrameCount() == 0)
        return VE_NO_IMAGE;
    int index = -1, part = 0;
    const int code = HitTestDrop(point, &index, &part);
    CFrameDataSource* drag = GetCurrentDrag();
    CFrameStripView* source = drag != nullptr ? drag->GetSourceView() : nullptr;
    if (code == DROP_ON_FRAME && part == STRIP_PART_PICTURE) {
        // The dragged frames onto one of themselves: nothing changes.
        if (source == this && m_selection.IsSelected(index))
            return VE_CANCELLED;
        CFrameSet& target = document->FrameSet();
        if (index < 0 || index >= target.GetFrameCount())
            return VE_INVALID_PARAMETER;
        FrameCommandInfo info;
        info.undoName = IDS_UNDO_DRAG;
        info.undoDescription = IDS_UNDO_DRAG_INFO;
        info.undoScope = kUndoAllFrames;
        const POINT offset = DropLayerOffset(this, index, point);
        VeloqErrorCode composed = document->RecordFrameChange(info, &m_selection, [&]() {
            CAnimFrame* frame = target.GetFrame(index);
            // Counted before the merge, because the merged layers follow the existing ones: with 2
            // layers present and 3 merged in, indexes 2 to 4 are shifted and the frame's own stay
            // put.
            const int below = frame->GetLayerCount();
            VeloqErrorCode merged = frame->MergeLayersFrom(*frames.GetFrame(0));
            // The picture lands where the pointer holds it.
            for (int l = below; merged == VE_SUCCESS && l < frame->GetLayerCount(); ++l)
                frame->GetLayers().GetEntry(l)->Offset(offset.x, offset.y);
            return merged;
        });
        if (composed == VE_SUCCESS)
            document->UpdateAllViews(nullptr, kHintFramesChanged, nullptr);
        // The move flag is left unset here, so after a move DragOutFrames still deletes the
        // selected frames from the source strip; their content now lives in the target frame.
        return composed;
    }
    // An insertion index from 0 to the frame count: the left side of frame 2 gives 2, its right
    // side 3.
    int position;
    if (code == DROP_AT_END)
        position = GetFrameCount();
    else if (code == DROP_AT_START)
        position = 0;
    else if (code == DROP_ON_FRAME && part == STRIP_PART_RIGHT)
        position = index + 1;
    else if (code == DROP_ON_FRAME && part == STRIP_PART_LEFT)
        position = index;
    else
        return VE_CANCELLED;
    // Within the drag's own document the frames themselves move (or are copied) in one step.
    if (source != nullptr && source->GetAnimationDoc() == document) {
        VeloqErrorCode moved = source->MoveDroppedFrames(position, effect == DROPEFFECT_COPY);
        // Tells DragOutFrames that the frames have already left their old place; without it a move
        // would end by deleting the selected frames.
        if (moved == VE_SUCCESS)
            drag->SetMoveDone(true);
        return moved;
    }
    VeloqErrorCode inserted = InsertFramesAt(frames, position, IDS_UNDO_DRAG, IDS_UNDO_DRAG_INFO,
                                             document->IsDocumentBusy());
    if (inserted == VE_SUCCESS)
        document->ResetGlobalPalette();
    return inserted;
}

// Places the frames through the application's active document, so the view's window is activated
// first and the result is checked before anything changes.
VeloqErrorCode DropIntoPlayback(CView* view, CFrameSet& frames)
{
    auto* app = dynamic_cast<CKinemoApp*>(AfxGetApp());
    auto* zoom = dynamic_cast<CZoomView*>(view);
    CAnimationDoc* document = zoom != nullptr ? zoom->GetAnimationDoc() : nullptr;
    if (app == nullptr || document == nullptr || frames.GetFrameCount() == 0)
        return VE_NO_IMAGE;
    if (CFrameWnd* frame = view->GetParentFrame())
        frame->ActivateFrame();
    // The frames go to the active document: it must be this view's.
    CMainFrame* main = app->GetMainFrame();
    CMDIChildWnd* active = main != nullptr ? main->MDIGetActive() : nullptr;
    // Activation may not have brought this document to the front; giving up here keeps the frames
    // from landing in another one.
    if (active == nullptr || active->GetActiveDocument() != document)
        return VE_NO_IMAGE;
    VeloqErrorCode code = app->SetActiveFrames(&frames, IDS_UNDO_DRAG, IDS_UNDO_DRAG_INFO);
    // The drag's own document holds the frames now; its strip deletes nothing afterwards.
    CFrameDataSource* drag = GetCurrentDrag();
    CFrameStripView* source = drag != nullptr ? drag->GetSourceView() : nullptr;
    if (code == VE_SUCCESS && source != nullptr && source->GetAnimationDoc() == document)
        drag->SetMoveDone(true);
    if (code == VE_SUCCESS)
        document->ResetGlobalPalette();
    return code;
}

// Runs a whole drag from copying the selection to the cleanup, and returns after the drop or
// cancel because DoDragDrop is modal. Once the document is marked busy there is no early return,
// so the steps at the end always undo those at the start.
void CFrameStripView::DragOutFrames()
{
    CAnimationDoc* document = GetAnimationDoc();
    if (document == nullptr || document->IsDocumentBusy())
        return;
    const int pressed = m_selection.GetCurrent();
    if (pressed < 0 || m_selection.CountSelected() == 0)
        return;
    // Held until the end so that other work stays off the document during the drag; the drop
    // checks above let this drag's own targets through.
    document->BeginDocumentBusy();
    m_bDraggingOut = 1;
    auto source = std::make_unique<CFrameDataSource>();
    SetCurrentDrag(source.get());

    auto dropSource = std::make_unique<CFrameDropSource>();
    POINT cursor{0, 0};
    ::GetCursorPos(&cursor);
    ::ScreenToClient(m_hWnd, &cursor);
    // Taken in picture pixels, so the grab point stays right when the target strip has another
    // zoom.
    dropSource->m_ptGrab = PointInCellPicture(this, pressed, cursor);
    dropSource->m_pSourceView = this;
    dropSource->m_nGrabbedRank = m_selection.CountSameBefore(pressed);
    // Ownership passes to the source on the next line; this plain pointer remains for the
    // DoDragDrop call and is valid as long as the source lives.
    CFrameDropSource* feedback = dropSource.get();
    source->SetDropSource(std::move(dropSource));

    // The copy shows its text but does not pump messages: the drag's own moves and release are
    // queued already and belong to the drag loop.
    ProgressRecord record;
    CAnimationDoc::SetupProgressById(&record, 0, IDS_DRAG_COPYING, 0, document, 100);
    VeloqErrorCode code = source->CacheFrames(document->FrameSet(), m_selection, nullptr);
    document->SetProgressText(&record, nullptr);
    if (code == VE_SUCCESS && source->OfferFormats(false) == VE_SUCCESS) {
        CRect start;
        GetCellRect(pressed, &start, STRIP_PART_PICTURE);
        // DoDragDrop wants screen coordinates and starts the real drag once the pointer leaves
        // this rectangle, so small movements within the pressed picture drag nothing.
        ClientToScreen(&start);
        // The group joins what the drop changes in this document with the deletion below, so one
        // undo takes back the whole drag. EndGroup is told whether any drop took place.
        document->UndoHistory().BeginGroup(IDS_UNDO_DRAG, IDS_UNDO_DRAG_INFO);
        const DROPEFFECT effect =
            source->DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE, &start, feedback);
        // A drop in this document moved the frames itself; elsewhere a move leaves here.
        if (effect == DROPEFFECT_MOVE && !source->IsMoveDone()) {
            DeleteSelectedFrames(true);
            document->ResetGlobalPalette();
            Invalidate(FALSE);
        }
        document->UndoHistory().EndGroup(effect != DROPEFFECT_NONE);
    }
    // Must precede the reset, or the global and the main frame would keep a pointer to a destroyed
    // source.
    SetCurrentDrag(nullptr);
    source.reset();
    m_bDraggingOut = 0;
    document->EndDocumentBusy();
}

int CFrameStripView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CZoomView::OnCreate(lpCreateStruct) == -1)
        return -1;
    m_pDropTarget = std::make_unique<CFrameDropTarget>();
    // Registering needs an existing window handle, so it happens here and not in a constructor.
    m_pDropTarget->Register(this);
    return 0;
}

void CFrameStripView::OnDestroy()
{
    // Revoked while the window still exists; the target is null if OnCreate failed before making
    // it.
    if (m_pDropTarget)
        m_pDropTarget->Revoke();
    CZoomView::OnDestroy();
}
