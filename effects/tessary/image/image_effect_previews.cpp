/*
 * Computes the shapes shown in the settings previews and draws them with GDI. The geometry
 * functions are pure integer or trigonometric mappings between percent, frame pixels, angles and
 * preview pixels, and the three public Draw functions build on them. The light preview places its
 * frame with MiddleHalf and maps each point through PercentToPreview; the blur preview fits a box
 * and scales its circles into it; the dial draws the stroke for an angle. No state is kept between
 * calls, and each drawing function puts back the pen and brush it found.
 */
#include <image/image_effect_previews.h>

#include <algorithm>
#include <cmath>

namespace tessary {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = 0.017453292519943295;

// A disc with eight short rays around it.
void DrawLight(CDC& dc, CPoint at, COLORREF fill, COLORREF rays)
{
    CBrush brush(fill);
    CPen pen(PS_SOLID, 1, rays);
    CBrush* oldBrush = dc.SelectObject(&brush);
    CPen* oldPen = dc.SelectObject(&pen);
    // Ellipse leaves out the right and bottom edges, so -3 and +4 give a disc 7 pixels wide
    // centred on the point.
    dc.Ellipse(at.x - 3, at.y - 3, at.x + 4, at.y + 4);
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            if (dx == 0 && dy == 0)
                continue;
            const bool diagonal = dx != 0 && dy != 0;
            // Diagonal rays use smaller offsets because each step moves on both axes, which keeps
            // them near the straight ones in length.
            const int inner = diagonal ? 2 : 3, outer = diagonal ? 4 : 5;
            dc.MoveTo(at.x + dx * inner, at.y + dy * inner);
            dc.LineTo(at.x + dx * outer, at.y + dy * outer);
        }
    }
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

} // namespace

CRect MiddleHalf(const CRect& r)
{
    // The quarter points of each side: for 0..200 the result runs from 50 to 150, leaving half a
    // frame of margin either side. Negative sizes from a reversed rectangle are raised to 0.
    const int left = (r.right + 3 * r.left) / 4;
    const int top = (r.bottom + 3 * r.top) / 4;
    const int width = (r.left + 3 * r.right) / 4 - left;
    const int height = (r.top + 3 * r.bottom) / 4 - top;
    return CRect(left, top, left + std::max(width, 0), top + std::max(height, 0));
}

int PercentToPreview(int percent, int size)
{
    return size > 0 ? (percent * size + size / 2) / 100 : 0;
}

int PreviewToPercent(int pixels, int size)
{
    return size > 0 ? (pixels * 100 + 50) / size : 0;
}

CRect FitImageBox(const CRect& r, int width, int height)
{
    if (width < 1 || height < 1 || r.Width() < 1 || r.Height() < 1)
        return CRect(r.left, r.top, r.left, r.top);
    // The longer side of the frame fills the rectangle and the other is scaled and centred. A 1920
    // x 1080 frame in a 100 x 100 rectangle gets a height of 56, from 22 to 78. A very thin frame
    // can come out with a side of 0, which callers see as an empty rectangle.
    if (height < width) {
        const int box = static_cast<int>(static_cast<double>(height) / width * r.Width());
        return CRect(r.left, (r.bottom + r.top - box) / 2, r.right, (r.bottom + r.top + box) / 2);
    }
    const int box = static_cast<int>(static_cast<double>(width) / height * r.Height());
    return CRect((r.right + r.left - box) / 2, r.top, (r.right + r.left + box) / 2, r.bottom);
}

CRect RadiusCircle(const CRect& box, int radius, int width)
{
    const CPoint c((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    // Multiplying before dividing matters: in integers radius / width would be 0 for every radius
    // below the width.
    const int r = width > 0 ? radius * box.Width() / width / 2 : 0;
    return CRect(c.x - r, c.y - r, c.x + r, c.y + r);
}

bool DialAngle(const CRect& dial, CPoint point, int* angle)
{
    if (point.x <= dial.left || point.x >= dial.right || point.y <= dial.top ||
        point.y >= dial.bottom)
        return false;
    // The row difference is taken as cy - point.y because client rows grow downward: points above
    // the centre give positive angles, points below it negative ones. The conversion cuts toward
    // zero, and angle is left unset when the point is refused.
    const int cx = dial.left + (dial.right - dial.left) / 2;
    const int cy = dial.bottom - (dial.bottom - dial.top) / 2;
    *angle = static_cast<int>(std::atan2(double(cy - point.y), double(point.x - cx)) *
                              kDegreesPerRadian);
    return true;
}

void DialStroke(const CRect& dial, int angle, CPoint* from, CPoint* to)
{
    const int cx = (dial.left + dial.right) / 2, cy = (dial.top + dial.bottom) / 2;
    const double a = angle * kRadiansPerDegree;
    // Half the dial's size on each axis, so the stroke runs through the centre from edge to edge.
    // On a 0..100 dial angle 0 goes from (0, 50) to (100, 50); adding 180 swaps the ends but draws
    // the same line.
    const double dx = dial.Width() * std::cos(a) / 2, dy = dial.Height() * std::sin(a) / 2;
    *from = CPoint(static_cast<int>(cx - dx), static_cast<int>(cy + dy));
    *to = CPoint(static_cast<int>(cx + dx), static_cast<int>(cy - dy));
}

void ArrowHead(CPoint start, CPoint end, CPoint tips[2])
{
    const CPoint mid((start.x + end.x) / 2, (start.y + end.y) / 2);
    // With the arguments in this order alpha is the path's direction less 90 degrees, so the two
    // betas lie 135 degrees to either side of the direction and the strokes point backward. A path
    // from (0, 0) to (100, 0) has its midpoint at (50, 0) and tips at (43, 7) and (43, -7).
    const double alpha = std::atan2(double(start.x - end.x), double(end.y - start.y));
    const double betas[2] = {alpha - 2.356194490192345, alpha - 0.7853981633974483};
    for (int k = 0; k < 2; ++k)
        tips[k] = CPoint(mid.x + static_cast<int>(10 * std::cos(betas[k])),
                         mid.y + static_cast<int>(10 * std::sin(betas[k])));
}

void DrawLightPreview(CDC& dc, const CRect& client, const LightPath& path)
{
    CRect inner = client;
    inner.DeflateRect(1, 1);
    const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT), paper = GetSysColor(COLOR_WINDOW);
    dc.FillSolidRect(&inner, ink);
    if (inner.Width() < 1 || inner.Height() < 1)
        return;
    // Positions may lie outside the frame and even the pane; the clip keeps their strokes off the
    // one-pixel border.
    dc.IntersectClipRect(&inner);
    CRect box = MiddleHalf(inner);
    const int pw = box.Width(), ph = box.Height();
    CPen framePen(PS_SOLID, 1, paper);
    CPen* oldPen = dc.SelectObject(&framePen);
    CBrush* oldBrush = static_cast<CBrush*>(dc.SelectStockObject(NULL_BRUSH));
    dc.Rectangle(box.left, box.top, box.right + 1, box.bottom + 1);
    auto at = [&](int x, int y) {
        return CPoint(box.left + PercentToPreview(x, pw), box.top + PercentToPreview(y, ph));
    };
    if (path.withText) {
        CPen dotted(PS_DOT, 1, paper);
        dc.SelectObject(&dotted);
        const CPoint corner = at(path.textLeft, path.textTop);
        dc.Rectangle(corner.x, corner.y, corner.x + PercentToPreview(path.textWidth, pw),
                     corner.y + PercentToPreview(path.textHeight, ph));
        // The dotted pen is destroyed at the end of this block, so it must be out of the device
        // context first.
        dc.SelectObject(&framePen);
    }
    const CPoint start = at(path.startX, path.startY), end = at(path.endX, path.endY);
    dc.MoveTo(start);
    dc.LineTo(end);
    CPoint tips[2];
    ArrowHead(start, end, tips);
    const CPoint mid((start.x + end.x) / 2, (start.y + end.y) / 2);
    for (const CPoint& tip : tips) {
        dc.MoveTo(mid);
        dc.LineTo(tip);
    }
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
    DrawLight(dc, end, RGB(255, 0, 0), paper);
    // The start is drawn last, so the green light stays visible when both points coincide.
    DrawLight(dc, start, RGB(0, 255, 0), paper);
    // Removes the clip region altogether, including one the caller may have set before the call.
    dc.SelectClipRgn(nullptr);
}

void DrawBlurPreview(CDC& dc, const CRect& client, int width, int height, int start, int end)
{
    CRect r = client;
    r.DeflateRect(2, 2);
    CPen pen(PS_SOLID, 1, GetSysColor(COLOR_WINDOW));
    CBrush paper(GetSysColor(COLOR_WINDOW));
    CPen* oldPen = dc.SelectObject(&pen);
    CBrush* oldBrush = dc.SelectObject(&paper);
    dc.Rectangle(&r);
    const CRect box = FitImageBox(r, width, height);
    // A frame or item without area gets only the background, with no box or circles.
    if (!box.IsRectEmpty()) {
        CBrush ink(GetSysColor(COLOR_WINDOWTEXT));
        dc.SelectObject(&ink);
        dc.Rectangle(&box);
        // The hollow brush lets the circles show as outlines over the box, and also takes ink out
        // of the device context before it is destroyed.
        dc.SelectStockObject(NULL_BRUSH);
        CPen red(PS_SOLID, 1, RGB(255, 0, 0)), green(PS_SOLID, 1, RGB(0, 255, 0));
        const CRect endCircle = RadiusCircle(box, end, width);
        const CRect startCircle = RadiusCircle(box, start, width);
        dc.SelectObject(&red);
        dc.Ellipse(&endCircle);
        dc.SelectObject(&green);
        dc.Ellipse(&startCircle);
        dc.SelectObject(&pen);
    }
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

void DrawDial(CDC& dc, const CRect& dial, int angle)
{
    CPen pen(PS_SOLID, 2, RGB(0, 0, 0));
    CBrush white(RGB(255, 255, 255));
    CPen* oldPen = dc.SelectObject(&pen);
    CBrush* oldBrush = dc.SelectObject(&white);
    dc.Ellipse(&dial);
    CPoint from, to;
    DialStroke(dial, angle, &from, &to);
    dc.MoveTo(from);
    dc.LineTo(to);
    const int cx = (dial.left + dial.right) / 2, cy = (dial.top + dial.bottom) / 2;
    // Drawn after the stroke, so the white hub covers its middle.
    dc.Ellipse(cx - 3, cy - 3, cx + 3, cy + 3);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

} // namespace tessary
