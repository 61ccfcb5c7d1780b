// Dragging frames out of a strip and dropping frames into one: the drop positions of the row,
// the cursors the target chooses, the reading of the dragged data and the placing of the frames.
#include <shell/frame_dnd.h>

#include <shell/animation_doc.h>
#include <shell/document_ids.h>
#include <shell/frame_clipboard.h>
#include <shell/frame_strip_view.h>
#include <shell/main_frame.h>
#include <shell/shell_ids.h>

#include "resources/frame_clipboard_ids.h"

#include <clipboard/clip_formats.h>

#include <model/frame.h>

#include <afxole.h>
#include <windows.h>

#include <memory>

namespace {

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
    return document == nullptr || (document->IsDocumentBusy() && !strip->IsDraggingOut());
}

} // namespace

CFrameDataSource* GetCurrentDrag()
{
    return g_currentDrag;
}

void SetCurrentDrag(CFrameDataSource* drag)
{
    g_currentDrag = drag;
    if (CMainFrame* main = MainFrame())
        main->SetCurrentDrag(drag);
}

int RemapDropHit(int code, int* index, int* part, int frameCount)
{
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
    return kind >= 0 && kind <= 6 ? cursors[kind] : 0;
}

SCODE CFrameDropSource::GiveFeedback(DROPEFFECT dropEffect)
{
    const int kind = m_nCursorKind;
    m_nCursorKind = -1;
    m_nShownCursor = 0;
    if ((dropEffect != DROPEFFECT_COPY && dropEffect != DROPEFFECT_MOVE) || kind < 0 || kind > 6)
        return DRAGDROP_S_USEDEFAULTCURSORS;
    HCURSOR cursor =
        kind == 0 ? ::LoadCursorA(nullptr, IDC_NO)
                  : ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(CursorOfKind(kind)));
    if (cursor != nullptr)
        ::SetCursor(cursor);
    m_nShownCursor = kind == 0 ? UINT(-1) : CursorOfKind(kind);
    return S_OK;
}

// ---- the drop target ----

CFrameDropTarget::CFrameDropTarget() = default;

CFrameDropTarget::~CFrameDropTarget()
{
    m_frames.DeleteAllFrames();
}

CLIPFORMAT CFrameDropTarget::CreateDropFormat(COleDataObject* pDataObject, CClipFormat** reader)
{
    *reader = nullptr;
    for (UINT format : DropFormatOrder()) {
        FORMATETC etc{CLIPFORMAT(format), nullptr, DVASPECT_CONTENT, -1, ClipMediumOf(format)};
        if (format != 0 && pDataObject->IsDataAvailable(CLIPFORMAT(format), &etc)) {
            *reader = CreateClipFormat(format);
            return *reader != nullptr ? CLIPFORMAT(format) : 0;
        }
    }
    return 0;
}

DROPEFFECT CFrameDropTarget::ReadDragged(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState)
{
    m_frames.DeleteAllFrames();
    auto* strip = dynamic_cast<CFrameStripView*>(pWnd);
    if (strip != nullptr && RefusesDrop(strip))
        return DROPEFFECT_NONE;
    // An object that could not be read is not read again on every move.
    IDataObject* object = pDataObject->GetIDataObject(FALSE);
    if (object != nullptr && object == m_pFailedObject)
        return DROPEFFECT_NONE;
    CClipFormat* made = nullptr;
    const CLIPFORMAT format = CreateDropFormat(pDataObject, &made);
    std::unique_ptr<CClipFormat> reader(made);
    if (format == 0)
        return DROPEFFECT_NONE;
    FORMATETC etc{format, nullptr, DVASPECT_CONTENT, -1, ClipMediumOf(format)};
    STGMEDIUM medium{};
    if (!pDataObject->GetData(format, &medium, &etc))
        return DROPEFFECT_NONE;
    CAnimationDoc* document = strip != nullptr ? strip->GetAnimationDoc() : nullptr;
    if (document != nullptr)
        m_frames.CopySettingsFrom(document->FrameSet());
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
    reader.reset();
    ::ReleaseStgMedium(&medium);
    m_nReadError = code;
    if (code != VE_SUCCESS || m_frames.GetFrameCount() == 0) {
        m_frames.DeleteAllFrames();
        m_pFailedObject = object;
        return DROPEFFECT_NONE;
    }
    m_pFailedObject = nullptr;
    return EffectOfKeys(dwKeyState);
}

DROPEFFECT CFrameDropTarget::OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState,
                                         CPoint point)
{
    m_pFailedObject = nullptr;
    m_ptLastOver = {-1, -1};
    return ReadDragged(pWnd, pDataObject, dwKeyState);
}

void CFrameDropTarget::MarkFrame(CFrameStripView* strip, int index)
{
    if (index == m_nDropIndex)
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
}

DROPEFFECT CFrameDropTarget::OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState,
                                        CPoint point)
{
    auto* strip = dynamic_cast<CFrameStripView*>(pWnd);
    CFrameDataSource* drag = GetCurrentDrag();
    auto answer = [&](int kind) {
        m_ptLastOver = point;
        if (drag != nullptr && drag->GetDropSource() != nullptr)
            drag->GetDropSource()->m_nCursorKind = kind;
        return kind <= 0 || kind > 6 ? DROPEFFECT_NONE : EffectOfKeys(dwKeyState);
    };
    if (strip != nullptr && RefusesDrop(strip))
        return answer(CURSOR_NO_DROP);
    if (m_frames.GetFrameCount() == 0 &&
        ReadDragged(pWnd, pDataObject, dwKeyState) == DROPEFFECT_NONE)
        return answer(CURSOR_NO_DROP);
    m_bCopyKey = (dwKeyState & MK_CONTROL) != 0 ? 1 : 0;
    if (strip == nullptr)
        return EffectOfKeys(dwKeyState);
    int index = -1, part = 0;
    const int code = strip->HitTestDrop(point, &index, &part);
    const bool copy = m_bCopyKey != 0;
    if (code == DROP_ON_FRAME && part == STRIP_PART_PICTURE) {
        MarkFrame(strip, -1);
        return answer(copy ? CURSOR_ONTO_COPY : CURSOR_ONTO_MOVE);
    }
    if (code == DROP_ON_FRAME && (part == STRIP_PART_LEFT || part == STRIP_PART_RIGHT)) {
        MarkFrame(strip, index);
        return answer(copy ? CURSOR_INSERT_COPY : CURSOR_INSERT_MOVE);
    }
    if (code == DROP_AT_START || code == DROP_AT_END) {
        MarkFrame(strip, code == DROP_AT_START ? 0 : strip->GetFrameCount() - 1);
        return answer(copy ? CURSOR_INSERT_COPY : CURSOR_INSERT_MOVE);
    }
    MarkFrame(strip, -1);
    strip->Invalidate(FALSE);
    return answer(CURSOR_NO_DROP);
}

void CFrameDropTarget::OnDragLeave(CWnd* pWnd)
{
    m_frames.DeleteAllFrames();
    m_pFailedObject = nullptr;
    if (auto* strip = dynamic_cast<CFrameStripView*>(pWnd)) {
        m_nDropIndex = -1;
        strip->Invalidate(FALSE);
        strip->UpdateWindow();
    }
}

BOOL CFrameDropTarget::OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropEffect,
                              CPoint point)
{
    auto* strip = dynamic_cast<CFrameStripView*>(pWnd);
    m_pFailedObject = nullptr;
    if (m_frames.GetFrameCount() == 0 &&
        ReadDragged(pWnd, pDataObject, dropEffect == DROPEFFECT_COPY ? MK_CONTROL : 0) ==
            DROPEFFECT_NONE)
        return FALSE;
    BOOL placed = FALSE;
    if (strip != nullptr)
        placed = strip->DropFrames(m_frames, point, dropEffect) == VE_SUCCESS;
    m_frames.DeleteAllFrames();
    if (strip != nullptr) {
        m_nDropIndex = -1;
        strip->Invalidate(FALSE);
    }
    return placed;
}

// ---- the strip's side ----

int CFrameStripView::HitTestDrop(POINT point, int* index, int* part)
{
    const int code = HitTest(point, index, part);
    return RemapDropHit(code, index, part, GetFrameCount());
}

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
        VeloqErrorCode composed = document->RecordFrameChange(info, &m_selection, [&]() {
            return target.GetFrame(index)->MergeLayersFrom(*frames.GetFrame(0));
        });
        if (composed == VE_SUCCESS)
            document->UpdateAllViews(nullptr, kHintFramesChanged, nullptr);
        return composed;
    }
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

void CFrameStripView::DragOutFrames()
{
    CAnimationDoc* document = GetAnimationDoc();
    if (document == nullptr || document->IsDocumentBusy())
        return;
    const int pressed = m_selection.GetCurrent();
    if (pressed < 0 || m_selection.CountSelected() == 0)
        return;
    document->BeginDocumentBusy();
    m_bDraggingOut = 1;
    auto source = std::make_unique<CFrameDataSource>();
    SetCurrentDrag(source.get());

    auto dropSource = std::make_unique<CFrameDropSource>();
    POINT cursor{0, 0};
    ::GetCursorPos(&cursor);
    ::ScreenToClient(m_hWnd, &cursor);
    POINT origin{0, 0};
    GetCellOrigin(pressed, &origin, TRUE);
    const int zoom = GetZoom();
    auto toPicture = [zoom](LONG value) {
        return zoom < 0 ? value * -zoom : value / std::max(zoom, 1);
    };
    dropSource->m_ptGrab = {toPicture(cursor.x - origin.x), toPicture(cursor.y - origin.y)};
    dropSource->m_pSourceView = this;
    dropSource->m_nGrabbedRank = m_selection.CountSameBefore(pressed);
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
        ClientToScreen(&start);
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
    m_pDropTarget->Register(this);
    return 0;
}

void CFrameStripView::OnDestroy()
{
    if (m_pDropTarget)
        m_pDropTarget->Revoke();
    CZoomView::OnDestroy();
}
