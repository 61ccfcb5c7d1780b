// The selection-rectangle tool of the frame strip.

#include <drawing/tool_tracker.h>

#include <model/frame_set.h>

#include <afxwin.h>

#include <algorithm>

namespace {

bool IsEmptyRect(const RECT& rect)
{
    return rect.right <= rect.left || rect.bottom <= rect.top;
}

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

// The handle zone reaches the same distance inside and outside each edge, at most margin and at
// most a quarter of the side. With left 10, right 18 and margin 3, mx is 8 / 4 = 2, so x from 8 to
// 12 is the left handle, 16 to 20 the right one and 13 to 15 the middle. A side shorter than 4
// gives a zone of 0, where only the edge itself hits.
int HitTestToolRect(POINT point, const RECT& rect, int margin)
{
    // A thin rectangle keeps an inside between its handles.
    const LONG mx = std::clamp<LONG>((rect.right - rect.left) / 4, 0, margin);
    const LONG my = std::clamp<LONG>((rect.bottom - rect.top) / 4, 0, margin);
    const LONG x = point.x, y = point.y;
    if (x < rect.left - mx || x > rect.right + mx || y < rect.top - my || y > rect.bottom + my)
        return kRectHitOutside;
    // Left wins over right and top over bottom. This matters for a side of length 0, where both
    // tests would hold at once.
    const bool left = x <= rect.left + mx, right = !left && x >= rect.right - mx;
    const bool top = y <= rect.top + my, bottom = !top && y >= rect.bottom - my;
    if (top)
        return left ? kRectHitTopLeft : right ? kRectHitTopRight : kRectHitTop;
    if (bottom)
        return left ? kRectHitBottomLeft : right ? kRectHitBottomRight : kRectHitBottom;
    return left ? kRectHitLeft : right ? kRectHitRight : kRectHitInside;
}

// Works from the rectangle at the start of the drag and the whole offset since the press. An
// inside hit shifts it without resizing; an edge or corner hit moves just the named edges and
// leaves the opposite ones fixed.
RECT MoveToolRect(const RECT& rect, int hit, int dx, int dy, SIZE picture)
{
    RECT moved = rect;
    if (hit == kRectHitInside) {
        const LONG width = rect.right - rect.left, height = rect.bottom - rect.top;
        // The position is clamped rather than the edges, so the size survives at the border: width
        // 30 at left 60 with dx 20 in a picture 100 wide gives left 70 and right 100. The inner
        // max keeps the upper bound from going below 0 when the rectangle is larger than the
        // picture, since std::clamp needs ordered bounds.
        moved.left = std::clamp<LONG>(rect.left + dx, 0, std::max<LONG>(0, picture.cx - width));
        moved.top = std::clamp<LONG>(rect.top + dy, 0, std::max<LONG>(0, picture.cy - height));
        moved.right = moved.left + width;
        moved.bottom = moved.top + height;
        return moved;
    }
    const bool left = hit == kRectHitLeft || hit == kRectHitTopLeft || hit == kRectHitBottomLeft;
    const bool right =
        hit == kRectHitRight || hit == kRectHitTopRight || hit == kRectHitBottomRight;
    const bool top = hit == kRectHitTop || hit == kRectHitTopLeft || hit == kRectHitTopRight;
    const bool bottom =
        hit == kRectHitBottom || hit == kRectHitBottomLeft || hit == kRectHitBottomRight;
    // An edge stops one pixel short of its opposite, so dragging cannot turn the rectangle over:
    // left 10, right 20 and dx 15 give 19, not 25.
    if (left)
        moved.left = std::clamp<LONG>(rect.left + dx, 0, std::max<LONG>(0, rect.right - 1));
    // The upper bound is at least rect.left + 1, which keeps the clamp bounds ordered even if the
    // rectangle begins at or past the picture's right border.
    if (right)
        moved.right = std::clamp<LONG>(rect.right + dx, rect.left + 1,
                                       std::max<LONG>(rect.left + 1, picture.cx));
    if (top)
        moved.top = std::clamp<LONG>(rect.top + dy, 0, std::max<LONG>(0, rect.bottom - 1));
    if (bottom)
        moved.bottom = std::clamp<LONG>(rect.bottom + dy, rect.top + 1,
                                        std::max<LONG>(rect.top + 1, picture.cy));
    return moved;
}

LPCSTR CursorOfToolRectHit(int hit)
{
    switch (hit) {
    case kRectHitBottom:
    case kRectHitTop:
        return IDC_SIZENS;
    case kRectHitInside:
        return IDC_SIZEALL;
    case kRectHitLeft:
    case kRectHitRight:
        return IDC_SIZEWE;
    case kRectHitBottomLeft:
    case kRectHitTopRight:
        return IDC_SIZENESW;
    case kRectHitBottomRight:
    case kRectHitTopLeft:
        return IDC_SIZENWSE;
    default:
        return MAKEINTRESOURCE(kTrackerCursor);
    }
}

// 0 means that the event is none of the tracker's business, and ApplyDirect then does nothing.
// Button 0 starts a drag; a press of any other button clears the selection.
int ToolTrackerEventOf(const ToolEvent& event)
{
    switch (event.kind) {
    case ToolEvent::kDoubleClick:
        return kTrackerDoubleClick;
    case ToolEvent::kButtonDown:
        return event.button == 0 ? kTrackerDrag : kTrackerClear;
    case ToolEvent::kMove:
        return kTrackerMove;
    default:
        return 0;
    }
}

CToolTracker::CToolTracker(IToolTrackerHost* host, IToolMessageSource* source)
    : CPaintTool(kToolSelectRect, 0), m_pHost(host), m_pSource(source)
{
}

int CToolTracker::ApplyDirect(CToolContext* context, const ToolEvent& event)
{
    const int code = ToolTrackerEventOf(event);
    return code != 0 ? TrackSelection(context, code, event.point) : 0;
}

// Notes and redraws the area covered by the old and the new rectangle together, so that the old
// outline is wiped too: 10 to 20 followed by 15 to 40 redraws 10 to 40. UnionRect ignores an empty
// rectangle; if both are empty, the new one is passed on as it is.
void CToolTracker::Record(CToolContext* context, const RECT& before, const RECT& after)
{
    RECT both;
    UnionRect(&both, &before, &after);
    if (IsEmptyRect(both))
        both = after;
    m_regions.AddRegion(5, m_pHost->FrameIndexAt(context->ImageToViewPoint(m_start)), both);
    if (context->m_pView != nullptr)
        context->m_pView->RedrawAllViews(both);
}

// Takes the point in view coordinates. A drag runs its own message loop in here, so the call
// returns only after the button is released, the drag is cancelled or the message source ends.
int CToolTracker::TrackSelection(CToolContext* context, int event, POINT point)
{
    if (context == nullptr || m_pHost == nullptr || context->m_pView == nullptr)
        return VE_INVALID_PARAMETER;
    IToolView* view = context->m_pView;
    const int frame = m_pHost->FrameIndexAt(point);
    const bool overFrame = frame >= 0 && frame < m_pHost->GetFrameCount();
    const POINT at = context->ViewToImagePoint(point);
    // Moves are handled before the frame check below, because leaving the frames has to clear the
    // status.
    if (event == kTrackerMove) {
        if (overFrame)
            ShowToolPosition(context, at);
        else
            ClearToolStatus(context);
        return 0;
    }
    if (!overFrame)
        return 0;
    const RECT* held = view->GetToolSelection();
    // A copy, because the selection is replaced during the drag and may have to be restored. After
    // this line held is only compared with null.
    const RECT before = held != nullptr ? *held : RECT{0, 0, 0, 0};
    switch (event) {
    case kTrackerClear:
        view->SetToolSelection(nullptr);
        m_rect = RECT{0, 0, 0, 0};
        Record(context, before, before);
        m_pHost->SelectionChanged();
        m_pHost->ShowRectPane(nullptr);
        return 0;
    case kTrackerDoubleClick:
        if (held == nullptr)
            return 0;
        // PtInRect leaves out the right and bottom edges and never hits an empty rectangle, so the
        // empty case further down compares with inclusive bounds. The selection is dropped only if
        // the crop reports success.
        if (!IsEmptyRect(before)) {
            if (!PtInRect(&before, at))
                return 0;
            FrameRectOperation crop;
            crop.kind = FrameRectOperation::kCrop;
            if (m_pHost->RunRectOperation(kCropProgressText, crop, before)) {
                m_rect = RECT{0, 0, 0, 0};
                view->SetToolSelection(nullptr);
                m_pHost->SelectionChanged();
                m_pHost->ShowRectPane(nullptr);
            }
            return 0;
        }
        // A rectangle without width or height cuts nothing.
        if (at.x >= before.left && at.x <= before.right && at.y >= before.top &&
            at.y <= before.bottom)
            m_pHost->ShowMessage(kEmptyRectMessage);
        return 0;
    case kTrackerDrag:
        break;
    default:
        return 0;
    }

    // The drag.
    m_bTracking = true;
    // The press point in image coordinates. Every later offset is measured from it, and Record
    // uses it to find the frame.
    m_start = at;
    m_nHit = held != nullptr ? HitTestToolRect(at, before, 3) : kRectHitOutside;
    const bool fresh = m_nHit == kRectHitOutside;
    const SIZE picture = m_pHost->GetPictureSize();
    RECT rect = before;
    // A press outside the held rectangle, or with none held, starts a new one of zero size at that
    // point. The hit becomes the bottom right corner so that CursorAt shows a sizing cursor during
    // the drag; fresh was taken before and still tells the two cases apart.
    if (fresh) {
        rect = RECT{at.x, at.y, at.x, at.y};
        m_nHit = kRectHitBottomRight;
        view->SetToolSelection(&rect);
        Record(context, before, rect);
        m_pHost->SelectionChanged();
    }
    // m_rect follows the pointer while rect keeps the starting shape. Since follow applies the
    // total offset to rect, a pointer that overshoots the border and returns finds the rectangle
    // back in step with it.
    m_rect = rect;
    m_pHost->ShowRectPane(&rect);
    IToolMessageSource& source = m_pSource != nullptr ? *m_pSource : ThreadMessageSource();
    HWND window = view->GetToolWindow();
    // With the capture, moves and the release reach this window even when the pointer is outside
    // it.
    if (window != nullptr)
        SetCapture(window);
    auto follow = [&](LPARAM lParam) {
        const POINT p =
            context->ViewToImagePoint(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        RECT next;
        if (fresh) {
            // A new rectangle spans the press and the pointer, within the picture.
            const POINT q = {std::clamp<LONG>(p.x, 0, picture.cx),
                             std::clamp<LONG>(p.y, 0, picture.cy)};
            next = RECT{std::min(m_start.x, q.x), std::min(m_start.y, q.y),
                        std::max(m_start.x, q.x), std::max(m_start.y, q.y)};
        } else {
            next = MoveToolRect(rect, m_nHit, p.x - m_start.x, p.y - m_start.y, picture);
            if (IsEmptyRect(rect))
                next = rect;
        }
        // Without a change there is nothing to redraw or to report, as when the pointer moves on
        // beyond a clamped edge.
        if (SameRect(next, m_rect))
            return;
        const RECT old = m_rect;
        m_rect = next;
        view->SetToolSelection(&m_rect);
        m_pHost->SelectionChanged();
        Record(context, old, m_rect);
        m_pHost->ShowRectPane(&m_rect);
    };
    bool cancelled = false, released = false;
    MSG message;
    while (!released && !cancelled && source.Next(&message)) {
        if (IsDragCancel(message, window)) {
            cancelled = true;
            continue;
        }
        switch (message.message) {
        case WM_MOUSEMOVE:
            follow(message.lParam);
            break;
        case WM_LBUTTONUP:
            // The release position counts as a last move, so the result fits the point of release
            // even if no move message came before it.
            follow(message.lParam);
            released = true;
            break;
        // Other messages still go out, so the window can paint while the loop runs.
        default:
            source.Dispatch(message);
            break;
        }
    }
    // The end of the queue ends the drag as a release would not: the old rectangle comes back.
    if (!released && !SameRect(m_rect, before)) {
        const RECT old = m_rect;
        m_rect = before;
        if (held != nullptr)
            view->SetToolSelection(&m_rect);
        else
            view->SetToolSelection(nullptr);
        m_pHost->SelectionChanged();
        Record(context, old, before);
    } else if (!released && held == nullptr) {
        // Reached when a new rectangle still equals the all-zero before, that is, after a press at
        // 0, 0 without growth. The zero-size selection set at the press must still be removed.
        view->SetToolSelection(nullptr);
    }
    // Another window may have taken the capture in the meantime, and then it is left alone.
    if (window != nullptr && GetCapture() == window)
        ReleaseCapture();
    m_bTracking = false;
    m_pHost->ShowRectPane(released ? &m_rect : nullptr);
    return 0;
}

// During a drag the cursor stays that of the grabbed handle, wherever the pointer is over the
// frames, and the non-client hit is ignored. Otherwise the held rectangle under the pointer
// decides.
LPCSTR CToolTracker::CursorAt(CToolContext* context, int nonClientHit, POINT point)
{
    if (context == nullptr || m_pHost == nullptr)
        return IDC_ARROW;
    const int frame = m_pHost->FrameIndexAt(point);
    if ((nonClientHit != HTCLIENT && !m_bTracking) || frame < 0)
        return IDC_ARROW;
    if (frame >= m_pHost->GetFrameCount())
        return MAKEINTRESOURCE(kTrackerCursor);
    if (m_bTracking)
        return CursorOfToolRectHit(m_nHit);
    // The margin of 3 must match the one in TrackSelection, or the cursor would announce a
    // different handle from the one a press grabs.
    const RECT* held = context->m_pView != nullptr ? context->m_pView->GetToolSelection() : nullptr;
    const int hit = held != nullptr ? HitTestToolRect(context->ViewToImagePoint(point), *held, 3)
                                    : kRectHitOutside;
    return CursorOfToolRectHit(hit);
}

void CToolTracker::SetTrackerCursor(CToolContext* context, int nonClientHit, POINT point)
{
    const LPCSTR name = CursorAt(context, nonClientHit, point);
    // The program's own cursor comes from its resources, the others from the system's.
    const bool own = name == MAKEINTRESOURCE(kTrackerCursor);
    // If the cursor cannot be loaded, the current one stays.
    if (HCURSOR cursor = LoadCursorA(own ? AfxGetResourceHandle() : nullptr, name))
        SetCursor(cursor);
}
