// Shape tracking for the drawing tools: an XOR outline follows the mouse with the capture held
// until the button is released, the strip scrolling when the pointer leaves it.

#include <shell/frame_strip_view.h>
#include <shell/strip_commands.h>

#include <controls/antialias_shapes.h>

#include <palisk.h>
#include <palisk_guards.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr const char kUnit[] = "strip_tracking.cpp";

// Capture and outline go on every way out of a loop.
struct TrackingGuard
{
    CFrameStripView* view;
    ~TrackingGuard()
    {
        // The capture is released only while this window still holds it. If another window took it
        // during the loop, releasing here would take it away from that window.
        if (::GetCapture() == view->m_hWnd)
            ::ReleaseCapture();
    }
};

} // namespace

POINT CFrameStripView::SnapTrackPoint(POINT client)
{
    int zoom = GetZoom();
    return {SnapToPixelCentre(client.x, zoom), SnapToPixelCentre(client.y, zoom)};
}

// Turns a strip point into a pixel of the given frame's picture. Taking off the present scroll
// position puts the point in the same client coordinates as the cell rectangle. Nothing is
// clamped, so the result may be negative or lie past the right or bottom edge.
POINT CFrameStripView::TrackClientToPicture(int frame, POINT strip)
{
    RECT picture;
    GetCellRect(frame, &picture, STRIP_PART_PICTURE);
    POINT scroll = GetScrollPosition();
    // Cell rectangles are client coordinates at the present scroll position.
    LONG x = strip.x - scroll.x - picture.left;
    LONG y = strip.y - scroll.y - picture.top;
    int zoom = GetZoom();
    if (zoom > 1) {
        // Rounds down on both sides of zero; plain division would fold the pixels just outside the
        // edge into 0. At zoom 4, x = 7 gives 1, x = -1 gives -((1 + 3) / 4) = -1 and x = -5 gives
        // -2.
        x = x >= 0 ? x / zoom : -((-x + zoom - 1) / zoom);
        y = y >= 0 ? y / zoom : -((-y + zoom - 1) / zoom);
    } else if (zoom < -1) {
        // A negative zoom shrinks the picture, so at -2 an offset of 5 is pixel 10. Zooms of 1, 0
        // and -1 leave the offset as it is.
        x *= -zoom;
        y *= -zoom;
    }
    return {x, y};
}

// Scrolls one step toward a pointer outside the client area. The result tells whether the position
// really changed, so at the end of the range it is false and RunTrackLoop stops reposting the
// move.
bool CFrameStripView::AutoScrollToward(POINT client)
{
    CRect area;
    GetClientRect(&area);
    int dx = 0;
    int dy = 0;
    // An eighth of the cell width, but at least 8: a width of 160 gives 20, a width of 40 gives 5
    // and is raised to 8. The same step serves both directions.
    int step = std::max<int>(8, GetCellSize().cx / 8);
    if (client.x < area.left)
        dx = -step;
    else if (client.x >= area.right)
        dx = step;
    if (client.y < area.top)
        dy = -step;
    else if (client.y >= area.bottom)
        dy = step;
    if (dx == 0 && dy == 0)
        return false;
    POINT before = GetScrollPosition();
    OnScrollBy(CSize(dx, dy));
    POINT after = GetScrollPosition();
    return before.x != after.x || before.y != after.y;
}

// Returns 0 with the points filled, or -1 after Escape, a lost capture or WM_QUIT. A shape ends at
// the first button release with a count of 2. A curve needs three releases, and the points not yet
// placed follow the pointer meanwhile.
int CFrameStripView::RunTrackLoop(POINT startClient, int kind, bool curve, POINT points[4],
                                  int* count)
{
    // Points are kept in strip coordinates (client + scroll), so that a scroll keeps them in
    // place on the picture.
    auto toStrip = [this](POINT client) {
        POINT scroll = GetScrollPosition();
        return POINT{client.x + scroll.x, client.y + scroll.y};
    };
    auto toClient = [this](POINT strip) {
        POINT scroll = GetScrollPosition();
        return POINT{strip.x - scroll.x, strip.y - scroll.y};
    };
    POINT start = toStrip(SnapTrackPoint(startClient));
    for (int i = 0; i < 4; ++i)
        points[i] = start;
    *count = 1;
    POINT current = start;
    bool drawn = false;
    // Drawing the same outline twice restores the pixels, so each call flips drawn. The points and
    // the scroll position must not change between a draw and the erase that belongs to it.
    auto draw = [&]() {
        CClientDC dc(this);
        if (curve) {
            POINT client[4];
            for (int i = 0; i < 4; ++i)
                client[i] = toClient(points[i]);
            CPen pen(PS_SOLID, 1, RGB(0x80, 0x80, 0x80));
            CPen* oldPen = dc.SelectObject(&pen);
            int oldRop = dc.SetROP2(R2_XORPEN);
            ::PolyBezier(dc.m_hDC, client, 4);
            dc.SetROP2(oldRop);
            dc.SelectObject(oldPen);
        } else {
            DrawTrackShape(&dc, toClient(start), toClient(current), kind);
        }
        drawn = !drawn;
    };
    SetCapture();
    TrackingGuard guard{this};
    draw();
    auto erase = [&]() {
        if (drawn)
            draw();
    };
    for (;;) {
        MSG msg;
        // Zero means WM_QUIT, which is now off the queue. Posting it again lets the outer message
        // loop end as well.
        if (!::GetMessageA(&msg, nullptr, 0, 0)) {
            erase();
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return -1;
        }
        if (msg.hwnd == m_hWnd) {
            POINT client = {GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
            switch (msg.message) {
            case WM_MOUSEMOVE: {
                // The outline must go before the scroll moves its pixels. UpdateWindow then paints
                // the uncovered part first, because a later paint would wipe out pieces of the new
                // outline.
                erase();
                if (AutoScrollToward(client)) {
                    // Held still outside, the strip goes on scrolling.
                    PostMessage(WM_MOUSEMOVE, msg.wParam, msg.lParam);
                    UpdateWindow();
                }
                current = toStrip(SnapTrackPoint(client));
                if (curve)
                    for (int i = *count; i < 4; ++i)
                        points[i] = current;
                draw();
                continue;
            }
            case WM_LBUTTONUP:
            case WM_RBUTTONUP:
                erase();
                current = toStrip(SnapTrackPoint(client));
                if (!curve) {
                    points[1] = current;
                    *count = 2;
                    return 0;
                }
                for (int i = *count; i < 4; ++i)
                    points[i] = current;
                // The first release fixes points[1], the second points[2] and the third points[3],
                // taking the count from 1 to 4. PolyBezier reads them as start, two control points
                // and end.
                if (++*count >= 4)
                    return 0;
                draw();
                continue;
            // Presses between the releases of a curve are swallowed, so the view's own handlers do
            // not start something else.
            case WM_LBUTTONDOWN:
            case WM_RBUTTONDOWN:
                continue;
            case WM_KEYDOWN:
                if (msg.wParam == VK_ESCAPE) {
                    erase();
                    return -1;
                }
                continue;
            default:
                break;
            }
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
        // A dispatched message may have cost this window the capture. The releases could then go
        // elsewhere, so the tracking counts as cancelled.
        if (::GetCapture() != m_hWnd) {
            erase();
            return -1;
        }
    }
}

CRect CFrameStripView::TrackShape(POINT start, int kind)
{
    CRect result(0, 0, 0, 0);
    HWND capture = ::GetCapture();
    if ((capture != nullptr && capture != m_hWnd) || !m_hWnd)
        return result;
    int frame = -1;
    int part = 0;
    if (HitTest(start, &frame, &part) != STRIP_HIT_FRAME || frame < 0)
        return result;
    POINT points[4];
    int count = 0;
    if (RunTrackLoop(start, kind, false, points, &count) != 0)
        return result;
    POINT a = TrackClientToPicture(frame, points[0]);
    POINT b = TrackClientToPicture(frame, points[1]);
    // Kind 4 keeps the direction from start to end. From (5,2) to (3,7) it returns (5,2,3,7),
    // while other kinds return the sorted (3,2,6,8), whose right and bottom are exclusive.
    if (kind == 4)
        return CRect(a.x, a.y, b.x, b.y);
    return CRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1,
                 std::max(a.y, b.y) + 1);
}

BOOL CFrameStripView::TrackCurve(POINT start, TrackCurveRecord* record)
{
    if (record == nullptr || !m_hWnd)
        return FALSE;
    record->points = nullptr;
    record->count = 0;
    record->bounds = CRect(0, 0, 0, 0);
    HWND capture = ::GetCapture();
    if (capture != nullptr && capture != m_hWnd)
        return FALSE;
    int frame = -1;
    int part = 0;
    if (HitTest(start, &frame, &part) != STRIP_HIT_FRAME || frame < 0)
        return FALSE;
    // Room for four pairs of 32-bit values, 32 bytes. It is allocated before the loop, so a
    // shortage of memory shows before the user has drawn anything.
    palisk::OwnedBlock block(PLK_GlobalAlloc(GHND, 4 * 2 * sizeof(int32_t), kUnit, __LINE__),
                             kUnit);
    if (!block)
        return FALSE;
    POINT points[4];
    int count = 0;
    if (RunTrackLoop(start, 0, true, points, &count) != 0)
        return FALSE;
    POINT picture[4];
    {
        palisk::LockedBlock locked(block.get(), kUnit);
        if (!locked)
            return FALSE;
        for (int i = 0; i < 4; ++i) {
            picture[i] = TrackClientToPicture(frame, points[i]);
            int32_t xy[2] = {picture[i].x, picture[i].y};
            std::memcpy(locked.data() + 8 * i, xy, sizeof xy);
        }
    }
    RECT bounds;
    GetBezierBounds(&bounds, picture, 4);
    ::InflateRect(&bounds, 1, 1);
    record->bounds = bounds;
    record->count = count;
    // Set after the last step that can fail, so record->points stays null on the failing paths
    // after it was cleared. From here the caller holds the block.
    record->points = block.Release();
    return TRUE;
}
