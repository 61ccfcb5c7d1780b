// Paths: recording figures between BeginPath and EndPath, and filling, stroking, flattening
// and turning them into regions.

#include "gdi/path.h"

#include <algorithm>
#include <cmath>

#include "gdi/draw.h"
#include "gdi/metafile.h"
#include "gdi/shapes.h"

namespace kinemo::gdi {

// The comparison is with the bare PT_MOVETO, so a single-point figure that was closed carries the
// close flag and is kept, while a pending move is overwritten: moves to (1,1) and then (5,5) leave
// only (5,5).
void path_move_to(Dc& dc, POINT p)
{
    Path& path = dc.state.path;
    // A move right after a move replaces it: a figure needs a line or curve to exist.
    if (!path.types.empty() && path.types.back() == PT_MOVETO) {
        path.points.back() = p;
    } else {
        path.points.push_back(p);
        path.types.push_back(PT_MOVETO);
    }
    path.figureOpen = true;
}

void path_ensure_figure(Dc& dc, POINT start)
{
    if (!dc.state.path.figureOpen)
        path_move_to(dc, start);
}

// Without an open figure, the line starts a new one at the path's last point, or at p itself when
// the path is empty. Callers that know the current position call path_ensure_figure first to set
// the start.
void path_line_to(Dc& dc, POINT p)
{
    Path& path = dc.state.path;
    if (!path.figureOpen)
        path_move_to(dc, path.points.empty() ? p : path.points.back());
    path.points.push_back(p);
    path.types.push_back(PT_LINETO);
}

// Adds the three points of one cubic curve; its start is the point already at the end of the path.
// path_figures relies on these points staying together in threes.
void path_bezier_to(Dc& dc, POINT c1, POINT c2, POINT end)
{
    Path& path = dc.state.path;
    if (!path.figureOpen)
        path_move_to(dc, path.points.empty() ? c1 : path.points.back());
    for (POINT p : {c1, c2, end}) {
        path.points.push_back(p);
        path.types.push_back(PT_BEZIERTO);
    }
}

// Closing sets a flag on the last point and adds no point back to the start. Clearing figureOpen
// makes the next line or curve begin a new figure; with nothing open the call does nothing.
void path_close_figure(Dc& dc)
{
    Path& path = dc.state.path;
    if (!path.figureOpen || path.types.empty())
        return;
    path.types.back() |= PT_CLOSEFIGURE;
    path.figureOpen = false;
}

// The closing edge is implied by the flag, so points need not repeat the first one. An empty list
// leaves the path as it was.
void path_add_polygon(Dc& dc, const std::vector<POINT>& points)
{
    if (points.empty())
        return;
    dc.state.path.figureOpen = false;
    path_move_to(dc, points[0]);
    for (size_t i = 1; i < points.size(); ++i)
        path_line_to(dc, points[i]);
    path_close_figure(dc);
}

void path_add_ellipse(Dc& dc, const RECT& box)
{
    // Four quarter arcs; the control points sit at kappa of the radius along the tangents.
    constexpr double kappa = 0.5522847498307936;
    // Right and bottom are exclusive, hence the −1: a box from 0 to 11 has its centre at 5 and
    // radius 5, touching pixels 0 and 10. The cast to double comes before the addition so that
    // large coordinates cannot overflow the sum.
    double cx = (double(box.left) + box.right - 1) / 2, cy = (double(box.top) + box.bottom - 1) / 2;
    double rx = (box.right - box.left - 1) / 2.0, ry = (box.bottom - box.top - 1) / 2.0;
    auto pt = [](double x, double y) {
        return POINT{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
    };
    dc.state.path.figureOpen = false;
    path_move_to(dc, pt(cx + rx, cy));
    // Right to top. For the 0 to 11 box this goes from (10,5) over the controls (10,2) and (8,0)
    // to (5,0). The next three arcs continue to the left, the bottom and back to the right.
    path_bezier_to(dc, pt(cx + rx, cy - ry * kappa), pt(cx + rx * kappa, cy - ry), pt(cx, cy - ry));
    path_bezier_to(dc, pt(cx - rx * kappa, cy - ry), pt(cx - rx, cy - ry * kappa), pt(cx - rx, cy));
    path_bezier_to(dc, pt(cx - rx, cy + ry * kappa), pt(cx - rx * kappa, cy + ry), pt(cx, cy + ry));
    path_bezier_to(dc, pt(cx + rx * kappa, cy + ry), pt(cx + rx, cy + ry * kappa), pt(cx + rx, cy));
    path_close_figure(dc);
}

// Walks the points once and keeps figures and closed the same length. A move starts a figure, as
// does the very first point whatever its type, so figures.back() exists for every later point.
void path_figures(const Path& path, std::vector<std::vector<PointF>>& figures,
                  std::vector<bool>& closed)
{
    figures.clear();
    closed.clear();
    for (size_t i = 0; i < path.points.size(); ++i) {
        // The close flag shares the byte with the type and must be removed first, or the last
        // point of a closed curve or line would match no type.
        BYTE type = path.types[i] & ~PT_CLOSEFIGURE;
        PointF p{double(path.points[i].x), double(path.points[i].y)};
        if (type == PT_MOVETO || figures.empty()) {
            figures.push_back({p});
            closed.push_back(false);
        } else if (type == PT_BEZIERTO && i + 2 < path.points.size()) {
            // The start is copied because the same vector is handed on to receive the curve's
            // points and may reallocate as it grows.
            PointF start = figures.back().back();
            PointF c2{double(path.points[i + 1].x), double(path.points[i + 1].y)};
            PointF end{double(path.points[i + 2].x), double(path.points[i + 2].y)};
            flatten_bezier(start, p, c2, end, figures.back());
            // Skips the second control point and the end. The close test below then reads the end
            // point's type, which is where path_close_figure put the flag.
            i += 2;
        } else {
            // Line points land here, and so does a curve point with fewer than two points after
            // it, which keeps the reads above within the array.
            figures.back().push_back(p);
        }
        if (path.types[i] & PT_CLOSEFIGURE)
            closed.back() = true;
    }
}

namespace {

// Flattens the path and rounds it to whole pixels for the stroking code. Flattened curves can have
// several points within one pixel: (2.1,3.0) and (2.4,3.2) both become (2,3) and are stored once.
// Only neighbours are merged, and every figure keeps at least one point, so closed still matches
// out by index.
void integer_figures(const Path& path, std::vector<std::vector<POINT>>& out,
                     std::vector<bool>& closed)
{
    std::vector<std::vector<PointF>> figures;
    path_figures(path, figures, closed);
    out.clear();
    for (const auto& f : figures) {
        std::vector<POINT> points;
        for (const PointF& p : f) {
            POINT q{static_cast<LONG>(std::lround(p.x)), static_cast<LONG>(std::lround(p.y))};
            if (points.empty() || points.back().x != q.x || points.back().y != q.y)
                points.push_back(q);
        }
        out.push_back(std::move(points));
    }
}

// The common precondition of the calls that use a finished path: null for a bad handle, and also
// while the bracket is still open or when no path was made.
std::shared_ptr<Dc> closed_path_dc(HDC handle)
{
    auto dc = lookup_dc(handle);
    if (!dc || dc->state.path.state != PathState::Closed)
        return nullptr;
    return dc;
}

// Overlapping figures combine by the DC's current polygon fill mode, so the mode at the time of
// this call counts, not the one set while the path was recorded.
Region path_region(Dc& dc)
{
    std::vector<std::vector<PointF>> figures;
    std::vector<bool> closed;
    path_figures(dc.state.path, figures, closed);
    return Region::from_polygons(figures, dc.state.fillMode);
}

// Resets points, types and state together, so a path that was used cannot be used a second time.
void discard(Dc& dc)
{
    dc.state.path = Path();
}

} // namespace

} // namespace kinemo::gdi

using namespace kinemo::gdi;

extern "C" {

// Any earlier path, open or closed, is thrown away. A recording DC notes the call and also keeps
// its own path state, which EndPath and CloseFigure check later.
BOOL WINAPI BeginPath(HDC handle)
{
    auto dc = lookup_dc(handle);
    if (!dc)
        return FALSE;
    if (dc->recorder)
        dc->recorder->record(EMR_ONLY_BEGINPATH, {});
    dc->state.path = Path();
    dc->state.path.state = PathState::Open;
    return TRUE;
}

// Only an open bracket can be ended. The call is recorded before that check, so a recording holds
// it even when FALSE is returned.
BOOL WINAPI EndPath(HDC handle)
{
    auto dc = lookup_dc(handle);
    if (!dc)
        return FALSE;
    if (dc->recorder)
        dc->recorder->record(EMR_ONLY_ENDPATH, {});
    if (dc->state.path.state != PathState::Open)
        return FALSE;
    dc->state.path.state = PathState::Closed;
    dc->state.path.figureOpen = false;
    return TRUE;
}

BOOL WINAPI AbortPath(HDC handle)
{
    auto dc = lookup_dc(handle);
    if (!dc)
        return FALSE;
    if (dc->recorder)
        dc->recorder->record(EMR_ONLY_ABORTPATH, {});
    discard(*dc);
    return TRUE;
}

// Fails outside an open bracket, but succeeds without effect when the bracket has no open figure.
BOOL WINAPI CloseFigure(HDC handle)
{
    auto dc = lookup_dc(handle);
    if (!dc)
        return FALSE;
    if (dc->recorder)
        dc->recorder->record(EMR_ONLY_CLOSEFIGURE, {});
    if (dc->state.path.state != PathState::Open)
        return FALSE;
    path_close_figure(*dc);
    return TRUE;
}

// A recording DC only stores the call and reports success without looking at its path. On other
// DCs the path must be closed, and filling uses it up. Open figures are filled too, since the
// closed flags are not passed on.
BOOL WINAPI FillPath(HDC handle)
{
    auto dc = lookup_dc(handle);
    if (dc && dc->recorder) {
        dc->recorder->record(EMR_ONLY_FILLPATH, {});
        return TRUE;
    }
    dc = closed_path_dc(handle);
    if (!dc)
        return FALSE;
    std::vector<std::vector<PointF>> figures;
    std::vector<bool> closed;
    path_figures(dc->state.path, figures, closed);
    fill_polygons(*dc, figures, dc->state.fillMode, nullptr);
    discard(*dc);
    return TRUE;
}

// Unlike filling, this passes on the closed flags, so an open figure gets no line from its last
// point back to its first. The path is used up afterwards.
BOOL WINAPI StrokePath(HDC handle)
{
    auto dc = lookup_dc(handle);
    if (dc && dc->recorder) {
        dc->recorder->record(EMR_ONLY_STROKEPATH, {});
        return TRUE;
    }
    dc = closed_path_dc(handle);
    if (!dc)
        return FALSE;
    std::vector<std::vector<POINT>> figures;
    std::vector<bool> closed;
    integer_figures(dc->state.path, figures, closed);
    stroke_polylines(*dc, figures, closed);
    discard(*dc);
    return TRUE;
}

BOOL WINAPI StrokeAndFillPath(HDC handle)
{
    auto dc = lookup_dc(handle);
    if (dc && dc->recorder) {
        dc->recorder->record(EMR_ONLY_STROKEANDFILLPATH, {});
        return TRUE;
    }
    dc = closed_path_dc(handle);
    if (!dc)
        return FALSE;
    // The fill takes the unrounded figures while the pen takes whole-pixel ones, so the path is
    // flattened once for each.
    std::vector<std::vector<PointF>> figures;
    std::vector<bool> closed;
    path_figures(dc->state.path, figures, closed);
    std::vector<std::vector<POINT>> lines;
    std::vector<bool> lineClosed;
    integer_figures(dc->state.path, lines, lineClosed);
    // Every figure of a filled path is closed, also for its outline.
    std::fill(lineClosed.begin(), lineClosed.end(), true);
    // Computed before anything is painted, from the same lines and flags that are stroked below,
    // so the outline the fill is given matches the one drawn. The stroke comes last and lies on
    // top of the fill.
    Region outline = stroke_region(*dc, lines, lineClosed);
    fill_polygons(*dc, figures, dc->state.fillMode, &outline);
    stroke_polylines(*dc, lines, lineClosed);
    discard(*dc);
    return TRUE;
}

// Replaces curves by line segments and leaves the path closed and ready for use. A recording DC
// notes the call and then goes on to flatten its own path as well.
BOOL WINAPI FlattenPath(HDC handle)
{
    auto dc = lookup_dc(handle);
    if (dc && dc->recorder)
        dc->recorder->record(EMR_ONLY_FLATTENPATH, {});
    dc = closed_path_dc(handle);
    if (!dc)
        return FALSE;
    std::vector<std::vector<POINT>> figures;
    std::vector<bool> closed;
    integer_figures(dc->state.path, figures, closed);
    Path flat;
    flat.state = PathState::Closed;
    for (size_t f = 0; f < figures.size(); ++f) {
        for (size_t i = 0; i < figures[f].size(); ++i) {
            flat.points.push_back(figures[f][i]);
            flat.types.push_back(i == 0 ? PT_MOVETO : PT_LINETO);
        }
        // The flag belongs on the last point of this figure, so it is set before the next figure's
        // points are added.
        if (closed[f] && !flat.types.empty())
            flat.types.back() |= PT_CLOSEFIGURE;
    }
    dc->state.path = std::move(flat);
    return TRUE;
}

BOOL WINAPI WidenPath(HDC handle)
{
    auto dc = closed_path_dc(handle);
    if (!dc)
        return FALSE;
    std::vector<std::vector<POINT>> figures;
    std::vector<bool> closed;
    integer_figures(dc->state.path, figures, closed);
    // The widened path is the stroke's pixels as closed rectangles.
    Region stroke = stroke_region(*dc, figures, closed);
    Path wide;
    wide.state = PathState::Closed;
    for (const RECT& r : stroke.rects()) {
        for (POINT p : {POINT{r.left, r.top}, POINT{r.right, r.top}, POINT{r.right, r.bottom},
                        POINT{r.left, r.bottom}}) {
            wide.points.push_back(p);
            // Each rectangle adds exactly four points, so a type count divisible by four means a
            // new rectangle starts: types 0, 4 and 8 are moves, the others lines.
            wide.types.push_back(wide.types.size() % 4 == 0 ? PT_MOVETO : PT_LINETO);
        }
        wide.types.back() |= PT_CLOSEFIGURE;
    }
    dc->state.path = std::move(wide);
    return TRUE;
}

// A count of 0 asks for the number of points. Otherwise the buffers must hold the whole path, or
// −1 is returned and nothing is written. The path is kept.
int WINAPI GetPath(HDC handle, LPPOINT points, LPBYTE types, int count)
{
    auto dc = closed_path_dc(handle);
    if (!dc)
        return -1;
    const Path& path = dc->state.path;
    int n = static_cast<int>(path.points.size());
    if (count == 0)
        return n;
    if (count < n || !points || !types)
        return -1;
    for (int i = 0; i < n; ++i) {
        // Stored points are in device coordinates and are converted back with the mapping in force
        // now. The types are copied with their close flags.
        points[i] = dp_to_lp(dc->state, path.points[static_cast<size_t>(i)]);
        types[i] = path.types[static_cast<size_t>(i)];
    }
    return n;
}

// The path is used up, and the new region handle belongs to the caller, who must delete it.
HRGN WINAPI PathToRegion(HDC handle)
{
    auto dc = closed_path_dc(handle);
    if (!dc)
        return nullptr;
    auto object = std::make_shared<RegionObject>();
    object->region = path_region(*dc);
    discard(*dc);
    return static_cast<HRGN>(register_object(object));
}

BOOL WINAPI SelectClipPath(HDC handle, int mode)
{
    auto dc = lookup_dc(handle);
    if (dc && dc->recorder) {
        dc->recorder->record(EMR_ONLY_SELECTCLIPPATH, {mode});
        return TRUE;
    }
    dc = closed_path_dc(handle);
    if (!dc)
        return FALSE;
    // PathToRegion also discards the path, so it is gone even if combining the clip fails. The
    // temporary region can be deleted afterwards because the DC's clip does not hold on to the
    // handle.
    HRGN region = PathToRegion(handle);
    int result = ExtSelectClipRgn(handle, region, mode);
    DeleteObject(region);
    // An empty resulting clip still counts as success; only ERROR gives FALSE.
    return result != ERROR;
}

} // extern "C"
