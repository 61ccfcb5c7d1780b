/*
 * Computes where things are in a horizontal strip of frames, without drawing anything.
 * CStripGeometry derives the cell from the picture size, the zoom and a gap around it, and cell
 * positions, hit tests and scroll ranges all build on that cell. Client coordinates come from
 * subtracting the scroll position. The visible range relies on the column count stored by
 * UpdateColumns, which has to run after a change of client size, picture size or zoom. The free
 * functions cover scrolling across a zoom change, labels, onion neighbours and the window size.
 */
#include <shell/frame_strip_layout.h>

#include <shell/zoom_view.h>

#include <algorithm>
#include <climits>

namespace {

// C++ division rounds toward zero, which would put points just left of the first cell into cell 0.
// Here -1 / 100 gives -1. The divisor must not be 0.
int FloorDiv(int a, int b)
{
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Right and bottom edges are outside, so a point on the border of two adjoining cells belongs to
// just one.
bool PointInRect(const RECT& rect, POINT point)
{
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top &&
           point.y < rect.bottom;
}

} // namespace

// ---- CStripGeometry -------------------------------------------------------------------------

SIZE CStripGeometry::GetCellGap() const
{
    int gap;
    if (m_nZoom <= -5)
        gap = 1;
    else if (m_nZoom <= -3)
        gap = 2;
    else if (m_nZoom <= 0)
        gap = 4;
    else if (m_nZoom == 1)
        gap = 8;
    else if (m_nZoom <= 3)
        gap = 16;
    else
        gap = 20;
    return {gap, gap};
}

SIZE CStripGeometry::GetPictureSize() const
{
    return {ZoomLength(m_sizePicture.cx, Zoom()), ZoomLength(m_sizePicture.cy, Zoom())};
}

SIZE CStripGeometry::GetCellSize() const
{
    SIZE gap = GetCellGap();
    SIZE picture = GetPictureSize();
    // The gap lies on both sides: a picture shown as 100 x 80 at zoom 1 has a gap of 8 and a cell
    // of 116 x 96.
    return {picture.cx + 2 * gap.cx, picture.cy + 2 * gap.cy};
}

// Rectangles are relative to the cell's corner. The top and bottom parts span the full width and
// own the corners, left and right cover only the picture's height, so the four borders and the
// picture fill the cell without overlap.
RECT CStripGeometry::GetCellPartRect(int part) const
{
    SIZE g = GetCellGap();
    SIZE p = GetPictureSize();
    SIZE c = GetCellSize();
    switch (part) {
    case STRIP_PART_PICTURE:
        return {g.cx, g.cy, g.cx + p.cx, g.cy + p.cy};
    case STRIP_PART_CELL:
        return {0, 0, c.cx, c.cy};
    case STRIP_PART_TOP:
        return {0, 0, c.cx, g.cy};
    case STRIP_PART_BOTTOM:
        return {0, g.cy + p.cy, c.cx, c.cy};
    case STRIP_PART_LEFT:
        return {0, g.cy, g.cx, g.cy + p.cy};
    case STRIP_PART_RIGHT:
        return {g.cx + p.cx, g.cy, c.cx, g.cy + p.cy};
    default:
        return {0, 0, 0, 0};
    }
}

// The origin is filled in for any index, even one scrolled out of view; only the return value says
// whether the cell is visible.
bool CStripGeometry::GetCellOrigin(int index, POINT* origin, bool withGap) const
{
    SIZE cell = GetCellSize();
    POINT point = {cell.cx * index - m_ptScroll.x, m_ptOrigin.y - m_ptScroll.y};
    if (withGap) {
        SIZE gap = GetCellGap();
        point.x += gap.cx;
        point.y += gap.cy;
    }
    if (origin)
        *origin = point;
    return IsCellVisible(index);
}

void CStripGeometry::GetCellRect(int index, RECT* rect, int part) const
{
    POINT origin;
    GetCellOrigin(index, &origin, false);
    RECT r = GetCellPartRect(part);
    // An unknown part has an empty rectangle, which stays at 0, 0 and so contains no point.
    if (r.right > r.left || r.bottom > r.top) {
        r.left += origin.x;
        r.right += origin.x;
        r.top += origin.y;
        r.bottom += origin.y;
    }
    *rect = r;
}

// Both ends are inclusive, giving one cell more than the whole columns, since a scrolled strip can
// show a piece of a cell at each side. The last index may lie beyond the frames;
// GetVisibleFrameRange cuts it.
void CStripGeometry::GetVisibleRange(int* first, int* last) const
{
    SIZE cell = GetCellSize();
    int f = cell.cx > 0 ? m_ptScroll.x / cell.cx : 0;
    *first = f;
    *last = f + m_nColumns;
}

void CStripGeometry::GetVisibleFrameRange(int* first, int* last) const
{
    GetVisibleRange(first, last);
    *last = std::min(*last, m_nFrames - 1);
}

bool CStripGeometry::IsCellVisible(int index) const
{
    int first, last;
    GetVisibleRange(&first, &last);
    return index >= first && index <= last;
}

bool CStripGeometry::HitTestCellPart(int index, POINT point, int part, POINT* local) const
{
    RECT rect;
    GetCellRect(index, &rect, part);
    if (!PointInRect(rect, point))
        return false;
    // The local point is measured from the part's corner and scaled back to unzoomed pixels.
    if (local)
        *local = {UnzoomLength(point.x - rect.left, Zoom()),
                  UnzoomLength(point.y - rect.top, Zoom())};
    return true;
}

// Sorts a client point into above, below, on a frame, or beside the frames, and names the cell
// part it hit. The index is not limited to existing frames: it is -1 just before the first and
// m_nFrames just after the last. Above and below the row it is INT_MIN or INT_MAX, and the part
// stays STRIP_PART_NONE.
int CStripGeometry::HitTest(POINT point, int* index, int* part, POINT* local) const
{
    SIZE cell = GetCellSize();
    int top = m_ptOrigin.y - m_ptScroll.y;
    *part = STRIP_PART_NONE;
    if (local)
        *local = {0, 0};
    if (point.y < top) {
        *index = INT_MIN;
        return STRIP_HIT_ABOVE;
    }
    if (point.y >= top + cell.cy) {
        *index = INT_MAX;
        return STRIP_HIT_BELOW;
    }
    // From the leftmost visible cell, a step per cell either way.
    int first, last;
    GetVisibleRange(&first, &last);
    int i = first;
    if (cell.cx > 0) {
        POINT origin;
        GetCellOrigin(i, &origin, false);
        // With cells 100 wide and the first visible one starting at -30, x = 175 gives 205 / 100 =
        // 2 cells further on.
        i += FloorDiv(point.x - origin.x, cell.cx);
    }
    *index = i;
    for (int p : {STRIP_PART_CELL, STRIP_PART_PICTURE, STRIP_PART_TOP, STRIP_PART_BOTTOM,
                  STRIP_PART_LEFT, STRIP_PART_RIGHT}) {
        POINT where;
        bool inside = HitTestCellPart(i, point, p, &where);
        // The whole cell is tested first only to leave early; it is not reported as a part itself.
        if (p == STRIP_PART_CELL) {
            if (!inside)
                break;
            continue;
        }
        if (inside) {
            *part = p;
            if (local)
                *local = where;
            break;
        }
    }
    if (i >= 0 && i < m_nFrames)
        return STRIP_HIT_FRAME;
    if (i == -1)
        return STRIP_HIT_BEFORE_FIRST;
    if (i == m_nFrames)
        return STRIP_HIT_AFTER_LAST;
    return i < -1 ? STRIP_HIT_FAR_BEFORE : STRIP_HIT_FAR_AFTER;
}

// Unlike HitTest, this ignores the vertical position and pulls points beside the strip to the
// first or last frame. It returns -1 only when there are no frames.
int CStripGeometry::FrameIndexAtPoint(POINT point) const
{
    if (m_nFrames <= 0)
        return -1;
    SIZE cell = GetCellSize();
    int index = cell.cx > 0 ? FloorDiv(point.x + m_ptScroll.x, cell.cx) : 0;
    return std::clamp(index, 0, m_nFrames - 1);
}

// Stores how many whole cells fit, at least 1 even if a cell is wider than the client area. The
// result tells whether the number changed.
bool CStripGeometry::UpdateColumns()
{
    SIZE cell = GetCellSize();
    int columns = cell.cx > 0 ? m_sizeClient.cx / cell.cx : 1;
    columns = std::max(columns, 1);
    bool changed = columns != m_nColumns;
    m_nColumns = columns;
    return changed;
}

POINT CStripGeometry::GetRowOrigin() const
{
    int h = m_sizeClient.cy;
    int c = GetCellSize().cy;
    int l = m_nLabelHeight;
    // With cell height 200 and label height 20, a client height of 300 centres the row at 50,
    // while 230 leaves no room for a label's height on both sides and puts it at 10. At 220 or
    // less the row starts at 0.
    if (h > c + 2 * l)
        return {0, (h - c) / 2};
    if (h > c + l)
        return {0, h - c - l};
    return {0, 0};
}

StripScrollLayout CStripGeometry::ComputeScrollLayout() const
{
    StripScrollLayout layout;
    SIZE cell = GetCellSize();
    int w = m_sizeClient.cx;
    int h = m_sizeClient.cy;
    int pitch = std::max<int>(cell.cx, 1);
    layout.totalWidth = m_nFrames * pitch;
    // The remainder makes the furthest scroll position fall on a cell boundary: five cells of 100
    // in a width of 250 total 550, so hMax is 300, the start of the fourth cell.
    if (pitch <= w)
        layout.totalWidth += w % pitch;
    layout.hMax = std::max(layout.totalWidth - w, 0);
    // A cell wider than the window scrolls by single pixels, as steps of a whole cell would skip
    // parts of it. Otherwise lines and pages are whole cells.
    if (pitch > w) {
        layout.hLine = 1;
        layout.hPage = w;
    } else {
        layout.hLine = pitch;
        layout.hPage = (w / pitch) * pitch;
    }
    layout.vMax = std::max(cell.cy + m_nLabelHeight - h, 0);
    // When enlarged, one line is one picture pixel, and the page is cut down to a multiple of it.
    layout.vLine = m_nZoom > 1 ? m_nZoom : 1;
    layout.vPage = (h / layout.vLine) * layout.vLine;
    return layout;
}

// ---- Free computations ----------------------------------------------------------------------

int ScrollPositionAfterZoom(int position, int oldCellWidth, int oldZoom, int newCellWidth,
                            int newZoom, int clientWidth)
{
    if (oldCellWidth <= 0)
        return 0;
    // Example: position 250 with cells of 116 at zoom 1 is frame 2 plus 18. For cells of 232 at
    // zoom 2 in a client width of 200 the result is 464 + 36 = 500. If the new cell fits the
    // client area, the offset is dropped and the frame starts at the edge.
    int frame = position / oldCellWidth;
    int offset = position - frame * oldCellWidth;
    int result = frame * newCellWidth;
    if (newCellWidth > clientWidth) {
        // The offset follows the picture's scale, so that the same picture column stays at the
        // edge; zoom steps below 1 are reductions, not negative factors.
        int oldScale = oldZoom > 1 ? oldZoom : 1;
        int oldReduce = oldZoom < -1 ? -oldZoom : 1;
        int newScale = newZoom > 1 ? newZoom : 1;
        int newReduce = newZoom < -1 ? -newZoom : 1;
        long long scaled = static_cast<long long>(offset) * newScale * oldReduce /
                           (static_cast<long long>(oldScale) * newReduce);
        // Capped at the cell's last pixel so that the position cannot slip into the next frame.
        result += static_cast<int>(std::min<long long>(scaled, newCellWidth - 1));
    }
    return result;
}

int StripLabelHeight(bool showLabels, int textHeight, int fontHeight, int externalLeading)
{
    if (!showLabels)
        return 0;
    return textHeight + (fontHeight + externalLeading) / 4;
}

// Tries the long label, then the number alone, and at last numbers on some frames only. Widths are
// measured with the frame count and a three-digit delay, not with this frame's values, so the
// whole strip settles on the same form.
CString ChooseFrameLabel(const CString& longFormat, const CString& numberFormat, int index,
                         int count, int delay, int width,
                         const std::function<int(const CString&)>& measure)
{
    CString text;
    CString widest;
    widest.Format(longFormat, count, 888);
    if (measure(widest) <= width) {
        text.Format(longFormat, index + 1, delay);
        return text;
    }
    widest.Format(numberFormat, count);
    int numberWidth = measure(widest);
    if (numberWidth <= width) {
        text.Format(numberFormat, index + 1);
        return text;
    }
    // A number 40 wide in a width of 30 gives k = 80 / 30 = 2, so only frames 2, 4, 6 and so on
    // are labelled. A width of 0 leaves every label empty.
    int k = width > 0 ? 2 * numberWidth / width : 0;
    if (k > 0 && (index + 1) % k == 0)
        text.Format(numberFormat, index + 1);
    return text;
}

OnionNeighbours ComputeOnionNeighbours(int mode, int count, bool wrap, int frameCount, int index)
{
    OnionNeighbours result;
    int n = frameCount;
    // A frame is not its own neighbour, so at most frameCount - 1 remain; a single frame has none.
    int c = std::min(n - 1, count);
    if (c <= 0 || index < 0 || index >= n)
        return result;
    bool before = mode == ONION_PREVIOUS || mode == ONION_BOTH;
    bool after = mode == ONION_FOLLOWING || mode == ONION_BOTH;
    // Without wrapping, the frames available on each side are the limit, and the two sides cannot
    // meet.
    if (before)
        result.before = wrap ? c : std::min(c, index);
    if (after)
        result.after = wrap ? c : std::min(c, n - 1 - index);
    // Around a short animation both sides would meet: none of its frames is shown twice.
    switch (result.before + result.after - n) {
    // Both sides together may take n - 1 frames, leaving out the current one. Five frames with 3
    // on each side make 6 - 5 = 1, and both sides drop to 2; four frames make 6 - 4 = 2 and end as
    // 2 before and 1 after.
    case 0:
        result.after -= 1;
        break;
    case 1:
        result.before -= 1;
        result.after -= 1;
        break;
    case 2:
        result.before -= 1;
        result.after -= 2;
        break;
    case 3:
        result.before -= 2;
        result.after -= 2;
        break;
    default:
        break;
    }
    result.before = std::max(result.before, 0);
    result.after = std::max(result.after, 0);
    return result;
}

// distance is negative for earlier frames. The remainder keeps that sign, hence the correction:
// one step back from frame 0 of 5 gives -1, which becomes 4.
int OnionNeighbourIndex(int index, int distance, int frameCount)
{
    if (frameCount <= 0)
        return -1;
    int i = (index + distance) % frameCount;
    return i < 0 ? i + frameCount : i;
}

int OnionLevelFromPercent(int percent)
{
    percent = std::clamp(percent, 0, 100);
    // Maps 0 to 100 onto 0 to 255, rounded to nearest: 50 percent gives 12800 / 100 = 128.
    return (percent * 255 + 50) / 100;
}

SIZE ComputeStripFrameSize(int frameCount, SIZE cell, int labelHeight,
                           const StripFrameMetrics& metrics, SIZE mdiClient, POINT frameTopLeft)
{
    int width = std::max(frameCount, 1) * cell.cx + 2 * metrics.cxFrame + 4;
    int height =
        2 * metrics.cyFrame + 6 + metrics.cyCaption + metrics.cyHScroll + labelHeight + cell.cy;
    int maxHeight = mdiClient.cy - frameTopLeft.y - 2;
    int maxWidth = mdiClient.cx - frameTopLeft.x - 2;
    // Height is settled first, because cutting it calls for a vertical scroll bar whose width
    // counts in the width test that follows.
    if (height > maxHeight) {
        height = maxHeight;
        width += metrics.cxVScroll;
    }
    if (width > maxWidth) {
        width = maxWidth;
        // A width cut to the limit gets room for the horizontal scroll bar as far as the height
        // limit allows.
        if (height + metrics.cyHScroll <= maxHeight)
            height += metrics.cyHScroll;
        else
            height = maxHeight;
    }
    return {width, height};
}
