// The primitives: pixels, lines, polygons, rectangles, ellipses and arcs, with the platform's
// pixel rules. A figure's outline is drawn with the pen over its interior, which the brush
// fills; each pixel is painted once per figure so that ROP2 modes such as R2_XORPEN undo
// themselves when the figure is drawn twice.

#include <algorithm>
#include <climits>
#include <cmath>

#include "gdi/draw.h"
#include "gdi/metafile.h"
#include "gdi/paint.h"
#include "gdi/path.h"
#include "gdi/rop.h"
#include "gdi/shapes.h"

namespace kinemo::gdi {

namespace {

// Draws lines and figures by turning them into pixel regions, which paint_region then paints with
// a pen or brush pattern and the DC's ROP2. The line and figure calls take one of three routes: a
// recording DC stores the logical arguments in its metafile, an open path gets device coordinates,
// and otherwise the figure is painted. Device coordinates are relative to the DC's origin, and
// device_limit gives the visible area in the same terms. The current position is kept in logical
// units and moved by MoveToEx, LineTo, PolylineTo and PolyBezierTo, and through them by ArcTo.
constexpr double kPi = 3.14159265358979323846;

// Cosmetic dash patterns in pixels: on, off, on, off …
const std::vector<int>& dash_pattern(int style)
{
    static const std::vector<int> dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6},
        dashDotDot{9, 3, 3, 3, 3, 3}, none;
    switch (style) {
    case PS_DASH:
        return dash;
    case PS_DOT:
        return dot;
    case PS_DASHDOT:
        return dashDot;
    case PS_DASHDOTDOT:
        return dashDotDot;
    // An empty pattern means a solid line. PS_SOLID, PS_NULL and PS_INSIDEFRAME all end up here,
    // so callers test for emptiness before they call dash_on.
    default:
        return none;
    }
}

// Reduces index to one period and walks the runs; those at even positions are on. For {9, 6, 3, 6}
// the period is 24, so index 40 becomes 16, passes 9 and 6 with 1 left and lands in the run of 3:
// on. The pattern must not be empty, as the period would then be 0.
bool dash_on(const std::vector<int>& pattern, int64_t index)
{
    int64_t period = 0;
    for (int v : pattern)
        period += v;
    int64_t at = index % period;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (at < pattern[i])
            return (i & 1) == 0;
        at -= pattern[i];
    }
    return true;
}

int pen_style(const Dc& dc)
{
    return dc.state.pen ? static_cast<int>(dc.state.pen->pen.lopnStyle & PS_STYLE_MASK) : PS_NULL;
}

uint8_t fill_rop(const Dc& dc)
{
    return rop2_to_rop3(dc.state.rop2);
}

// Round caps and joins of a wide pen: the disc of the pen's width around a pixel.
Region disc(POINT c, int width, const RECT* limit)
{
    // An even width has no centre pixel: width 5 around x = 10 covers 8 to 12, width 4 covers 8 to
    // 11.
    int half = width / 2;
    RECT box{c.x - half, c.y - half, c.x - half + width, c.y - half + width};
    return ellipse_region(box, limit);
}

// The body of a segment as a rectangle, with half the width laid off on each side along the
// normal: from (0, 0) to (10, 0) at width 4 the corners have y = 2 and y = -2. The ends are cut
// square, and stroke_region adds the round caps. Equal end points give no direction and a zero
// length to divide by, hence the empty region; the disc alone covers that case.
Region wide_segment(POINT a, POINT b, int width, const RECT* limit)
{
    double dx = b.x - a.x, dy = b.y - a.y;
    double length = std::hypot(dx, dy);
    if (length == 0)
        return Region();
    double hw = width / 2.0;
    double nx = -dy / length * hw, ny = dx / length * hw;
    std::vector<std::vector<PointF>> quad{
        {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}}};
    return Region::from_polygons(quad, WINDING, limit);
}

RECT normalised(RECT r)
{
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    return r;
}

RECT inflate(RECT r, int left, int top, int right, int bottom)
{
    return RECT{r.left - left, r.top - top, r.right + right, r.bottom + bottom};
}

} // namespace

// The bounding box of the clip, shifted from surface to DC coordinates so that it compares
// directly with converted points. It is empty when the DC cannot be drawn on. A clip of several
// rectangles is wider than it needs to be here, as only its box counts.
RECT device_limit(Dc& dc)
{
    if (!drawable(dc))
        return RECT{0, 0, 0, 0};
    RECT box = dc.effective_clip().bounds();
    return RECT{box.left - dc.origin.x, box.top - dc.origin.y, box.right - dc.origin.x,
                box.bottom - dc.origin.y};
}

// A pen of width 0, or one that scales to nothing, still draws one pixel wide.
int pen_width(const Dc& dc)
{
    if (!dc.state.pen)
        return 1;
    return std::max(1, length_to_device_x(dc.state, dc.state.pen->pen.lopnWidth.x));
}

// Collects the stroke's pixels in one region, so that crossings and joins are painted once. closed
// runs parallel to figures and needs an entry for each. Dash styles play no part here;
// stroke_polylines deals with them.
Region stroke_region(Dc& dc, const std::vector<std::vector<POINT>>& figures,
                     const std::vector<bool>& closed)
{
    RECT limit = device_limit(dc);
    int width = pen_width(dc);
    Region result;
    std::vector<POINT> points;
    for (size_t f = 0; f < figures.size(); ++f) {
        const auto& fig = figures[f];
        if (fig.empty())
            continue;
        // A closed figure gains a segment back to its first point, but only from three points on,
        // since with two it would retrace the same line. Four closed points give 3 + 1 = 4
        // segments.
        size_t segments = fig.size() - 1 + (closed[f] && fig.size() > 2 ? 1 : 0);
        // One-pixel lines are gathered as points over all figures and merged once at the end,
        // while wide ones are united piece by piece. A figure of a single point therefore draws
        // nothing at width 1 and a dot at larger widths.
        if (width <= 1) {
            for (size_t i = 0; i < segments; ++i)
                line_points(fig[i], fig[(i + 1) % fig.size()], limit, points);
            continue;
        }
        // Once the stroke covers all that can be seen, the rest of a long figure (thousands of
        // points of a flattened curve in a metafile) changes nothing; pieces whose reach
        // misses what can be seen are skipped.
        auto covered = [&] {
            return result.rects().size() == 1 && EqualRect(&result.rects()[0], &limit);
        };
        auto reaches = [&](POINT a, POINT b) {
            // Taken in 64 bits, so that adding the reach cannot overflow near the ends of the LONG
            // range. The extra 1 is a margin: at width 5 the reach is 3, while the disc extends 2
            // from its centre.
            int64_t reach = width / 2 + 1;
            return std::min<int64_t>(a.x, b.x) - reach < limit.right &&
                   std::max<int64_t>(a.x, b.x) + reach > limit.left &&
                   std::min<int64_t>(a.y, b.y) - reach < limit.bottom &&
                   std::max<int64_t>(a.y, b.y) + reach > limit.top;
        };
        for (size_t i = 0; i < fig.size() && !covered(); ++i) {
            if (reaches(fig[i], fig[i]))
                result = Region::combine(result, disc(fig[i], width, &limit), Region::Op::Or);
            // For the last point of an open figure b wraps round to the first point; the test i <
            // segments keeps that segment from being drawn.
            POINT a = fig[i], b = fig[(i + 1) % fig.size()];
            if (i < segments && reaches(a, b))
                result = Region::combine(result, wide_segment(a, b, width, &limit), Region::Op::Or);
        }
    }
    if (!points.empty())
        result = Region::combine(result, Region::from_points(std::move(points)), Region::Op::Or);
    return result;
}

// Draws the lines with the DC's pen. Wide pens are painted solid whatever their style; only
// one-pixel styled pens reach the dash loop, which sorts the pixels into on and off.
void stroke_polylines(Dc& dc, const std::vector<std::vector<POINT>>& figures,
                      const std::vector<bool>& closed)
{
    int style = pen_style(dc);
    if (style == PS_NULL || !drawable(dc))
        return;
    Pattern pen = pen_pattern(dc);
    uint8_t rop = fill_rop(dc);
    int width = pen_width(dc);
    const std::vector<int>& dashes = dash_pattern(style);
    if (width > 1 || dashes.empty()) {
        paint_region(dc, stroke_region(dc, figures, closed), pen, rop);
        return;
    }
    // A styled cosmetic pen: the gaps take the background colour when the mode is opaque.
    RECT limit = device_limit(dc);
    std::vector<POINT> points, on, off;
    std::vector<int64_t> steps;
    // Carries the dash position across segments and figures, so corners do not restart the
    // pattern. With {18, 6} and a first segment of length 20, the next begins at index 20, inside
    // the gap that runs to 23.
    int64_t base = 0;
    for (size_t f = 0; f < figures.size(); ++f) {
        const auto& fig = figures[f];
        if (fig.empty())
            continue;
        size_t segments = fig.size() - 1 + (closed[f] && fig.size() > 2 ? 1 : 0);
        for (size_t i = 0; i < segments; ++i) {
            POINT a = fig[i], b = fig[(i + 1) % fig.size()];
            points.clear();
            steps.clear();
            // steps pairs each point with its index along the segment. Counting the returned
            // points instead would shift the dashes whenever limit cuts off the start of a line.
            // For the same reason base grows by the full length, even if no point was visible.
            line_points(a, b, limit, points, &steps);
            for (size_t k = 0; k < points.size(); ++k)
                (dash_on(dashes, base + steps[k]) ? on : off).push_back(points[k]);
            base += line_length(a, b);
        }
    }
    paint_region(dc, Region::from_points(std::move(on)), pen, rop);
    if (dc.state.bkMode == OPAQUE)
        paint_region(dc, Region::from_points(std::move(off)),
                     solid_pattern(color_to_pixel(dc, dc.state.bkColor)), rop);
}

// exclude is the pen's outline, or null without a pen. With those pixels taken out, fill and
// stroke no longer overlap.
void fill_polygons(Dc& dc, const std::vector<std::vector<PointF>>& polygons, int fillMode,
                   const Region* exclude)
{
    if (!drawable(dc) || !dc.state.brush || dc.state.brush->style == BS_NULL)
        return;
    RECT limit = device_limit(dc);
    Region area = Region::from_polygons(polygons, fillMode, &limit);
    if (exclude)
        area = Region::combine(area, *exclude, Region::Op::Diff);
    paint_region(dc, area, realize_brush(dc, *dc.state.brush), fill_rop(dc));
}

namespace {

// Fills shape with the brush (minus the outline) and paints the outline with the pen.
void fill_and_outline(Dc& dc, const Region& interior, const Region& outline)
{
    // interior may overlap outline, as the difference is taken here. With a null pen callers must
    // pass an empty outline, or its pixels would be left out by both brush and pen.
    if (dc.state.brush && dc.state.brush->style != BS_NULL)
        paint_region(dc, Region::combine(interior, outline, Region::Op::Diff),
                     realize_brush(dc, *dc.state.brush), fill_rop(dc));
    if (pen_style(dc) != PS_NULL)
        paint_region(dc, outline, pen_pattern(dc), fill_rop(dc));
}

// A closed figure of pixels (rectangle, ellipse, rounded rectangle) drawn with pen and brush.
// shape(box) answers the figure's pixels inside a device box.
template <class Shape> void draw_box_figure(Dc& dc, RECT box, Shape shape)
{
    box = normalised(box);
    RECT limit = device_limit(dc);
    int style = pen_style(dc);
    if (style == PS_NULL) {
        // Without a pen the figure loses its right and bottom pixels, like a polygon fill.
        RECT inner{box.left, box.top, box.right - 1, box.bottom - 1};
        // A 10 × 10 box at (0, 0) becomes 0 to 9 with the right edge exclusive, so 9 × 9 pixels
        // are filled.
        fill_and_outline(dc, shape(inner, &limit), Region());
        return;
    }
    int width = pen_width(dc);
    RECT outer = box;
    // Centres a wide pen on the boundary pixels: width 5 adds 2 on each side, width 4 adds 1 at
    // the left and top and 2 at the right and bottom. PS_INSIDEFRAME keeps the box, so the whole
    // stroke stays within it.
    if (width > 1 && style != PS_INSIDEFRAME)
        outer = inflate(box, (width - 1) / 2, (width - 1) / 2, width / 2, width / 2);
    Region all = shape(outer, &limit);
    Region outline;
    if (width <= 1) {
        // The outline of the visible part, computed one pixel beyond the limit so that the
        // limit's own edges are not taken for the figure's.
        RECT wider = inflate(limit, 1, 1, 1, 1);
        outline = inner_boundary(shape(outer, &wider));
        outline = Region::combine(outline, Region(limit), Region::Op::And);
    } else {
        // The outline is what lies between outer and a copy shrunk by the pen's width on each
        // side. When the pen is too wide for the figure this box turns inside out, and the shape
        // function has to cope with that.
        RECT inner = inflate(outer, -width, -width, -width, -width);
        outline = Region::combine(all, shape(inner, &limit), Region::Op::Diff);
    }
    const std::vector<int>& dashes = dash_pattern(style);
    if (width <= 1 && !dashes.empty() && style != PS_INSIDEFRAME) {
        if (dc.state.brush && dc.state.brush->style != BS_NULL)
            paint_region(dc, Region::combine(all, outline, Region::Op::Diff),
                         realize_brush(dc, *dc.state.brush), fill_rop(dc));
        // Styled outlines of boxes run as a polyline around the figure's boundary pixels.
        std::vector<std::vector<POINT>> figures{{{box.left, box.top},
                                                 {box.right - 1, box.top},
                                                 {box.right - 1, box.bottom - 1},
                                                 {box.left, box.bottom - 1}}};
        stroke_polylines(dc, figures, {true});
        return;
    }
    fill_and_outline(dc, all, outline);
}

// The max calls turn an inverted box into an empty one. A box from 0 to 10 with a pen of 12 is
// shrunk to left 7 and right 4; coming out empty, it leaves the whole figure to the outline.
Region rect_shape(const RECT& r, const RECT* limit)
{
    Region region =
        Region::from_rect(r.left, r.top, std::max(r.left, r.right), std::max(r.top, r.bottom));
    if (limit)
        region = Region::combine(region, Region(*limit), Region::Op::And);
    return region;
}

// The angle of a device point around the centre, counterclockwise as seen on the screen.
double angle_of(double cx, double cy, double x, double y)
{
    // y grows downwards on the screen, so it is negated: a point straight above the centre has the
    // angle π/2.
    return std::atan2(-(y - cy), x - cx);
}

// fmod keeps the sign of its argument, so a negative remainder is moved up by a full turn: -π/2
// becomes 3π/2.
double normalise_angle(double a)
{
    a = std::fmod(a, 2 * kPi);
    return a < 0 ? a + 2 * kPi : a;
}

// An arc in device coordinates. start and sweep run counterclockwise whatever the DC's direction,
// so for a clockwise DC start is the angle of the caller's end point. startPoint and endPoint are
// not exchanged and stay with the caller's start and end.
struct ArcGeometry
{
    RECT box;
    double cx, cy;              // centre in pixel coordinates
    double start, sweep;        // counterclockwise from start over sweep radians
    POINT startPoint, endPoint; // on the ellipse
};

ArcGeometry arc_geometry(const Dc& dc, int left, int top, int right, int bottom, int xs, int ys,
                         int xe, int ye)
{
    ArcGeometry g;
    g.box = normalised(rect_to_device(dc.state, RECT{left, top, right, bottom}));
    POINT s = lp_to_dp(dc.state, POINT{xs, ys});
    POINT e = lp_to_dp(dc.state, POINT{xe, ye});
    // right and bottom are exclusive, so a box from 0 to 10 covers pixels 0 to 9 and has its
    // centre at 4.5.
    g.cx = (double(g.box.left) + g.box.right - 1) / 2;
    g.cy = (double(g.box.top) + g.box.bottom - 1) / 2;
    double a0 = angle_of(g.cx, g.cy, s.x, s.y), a1 = angle_of(g.cx, g.cy, e.x, e.y);
    // Going clockwise from start to end covers the same part of the ellipse as going
    // counterclockwise from end to start.
    if (dc.state.arcDirection == AD_CLOCKWISE)
        std::swap(a0, a1);
    g.start = a0;
    g.sweep = normalise_angle(a1 - a0);
    // Two radials in the same direction mean the full ellipse rather than nothing.
    if (g.sweep == 0)
        g.sweep = 2 * kPi;
    double rx = (g.box.right - g.box.left - 1) / 2.0, ry = (g.box.bottom - g.box.top - 1) / 2.0;
    // Finds where the ray at angle meets the ellipse by scaling its unit vector by t. Along the x
    // axis with rx = 4.5 the root is 1 / 4.5, so t is 4.5, and a centre of 4.5 gives pixel 9. A
    // box one pixel thick has a zero radius, whose term is left out to avoid dividing by zero.
    auto onEllipse = [&](double angle) {
        double dx = std::cos(angle), dy = -std::sin(angle);
        double denominator =
            std::sqrt((rx > 0 ? dx * dx / (rx * rx) : 0) + (ry > 0 ? dy * dy / (ry * ry) : 0));
        double t = denominator > 0 ? 1 / denominator : 0;
        return POINT{static_cast<LONG>(std::lround(g.cx + dx * t)),
                     static_cast<LONG>(std::lround(g.cy + dy * t))};
    };
    double first = angle_of(g.cx, g.cy, s.x, s.y), last = angle_of(g.cx, g.cy, e.x, e.y);
    g.startPoint = onEllipse(first);
    g.endPoint = onEllipse(last);
    return g;
}

// The centre has no angle of its own and counts as inside. The small tolerance keeps a pixel on
// the end radial from dropping out through rounding.
bool in_sweep(const ArcGeometry& g, double x, double y)
{
    if (x == g.cx && y == g.cy)
        return true;
    return normalise_angle(angle_of(g.cx, g.cy, x, y) - g.start) <= g.sweep + 1e-12;
}

Region filter_sweep(const Region& region, const ArcGeometry& g)
{
    std::vector<POINT> points;
    for (const RECT& r : region.rects())
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (in_sweep(g, x, y))
                    points.push_back(POINT{x, y});
    return Region::from_points(std::move(points));
}

// The sector of the sweep as a polygon fan reaching beyond the ellipse.
Region sector_region(const ArcGeometry& g, const RECT& limit)
{
    // Fan points lie at most π/8 apart, so the straight edges between them come no nearer to the
    // centre than about 98% of reach, well outside the ellipse. A quarter sweep gives 4 steps, a
    // full one 16.
    double reach =
        4.0 * (std::abs(g.box.right - g.box.left) + std::abs(g.box.bottom - g.box.top) + 2);
    std::vector<PointF> fan{{g.cx, g.cy}};
    int steps = std::max(2, static_cast<int>(std::ceil(g.sweep / (kPi / 8))));
    for (int i = 0; i <= steps; ++i) {
        double a = g.start + g.sweep * i / steps;
        fan.push_back(PointF{g.cx + reach * std::cos(a), g.cy - reach * std::sin(a)});
    }
    return Region::from_polygons({fan}, WINDING, &limit);
}

enum class ArcKind
{
    Arc,
    Pie,
    Chord
};

// Builds the outline from a full elliptical ring cut down to the sweep, adds the straight edges of
// a pie or chord, then fills the inside around the outline. A plain arc has no inside and returns
// once the outline is painted.
void draw_arc(Dc& dc, const ArcGeometry& g, ArcKind kind)
{
    RECT limit = device_limit(dc);
    int width = pen_width(dc);
    int style = pen_style(dc);
    RECT outer = g.box;
    if (width > 1 && style != PS_INSIDEFRAME)
        outer = inflate(g.box, (width - 1) / 2, (width - 1) / 2, width / 2, width / 2);
    Region ring;
    RECT wider = inflate(limit, 1, 1, 1, 1);
    if (width <= 1)
        ring = inner_boundary(ellipse_region(outer, &wider));
    else
        ring =
            Region::combine(ellipse_region(outer, &limit),
                            ellipse_region(inflate(outer, -width, -width, -width, -width), &limit),
                            Region::Op::Diff);
    // Undoes the wider clip of the thin ring and bounds the number of pixels that filter_sweep has
    // to test one by one.
    ring = Region::combine(ring, Region(limit), Region::Op::And);
    Region outline = style == PS_NULL ? Region() : filter_sweep(ring, g);
    POINT centre{static_cast<LONG>(std::lround(g.cx)), static_cast<LONG>(std::lround(g.cy))};
    std::vector<std::vector<POINT>> extra;
    // The edges run from the arc's end back to its start, for a pie by way of the centre.
    // stroke_region gives them the pen's width.
    if (kind == ArcKind::Pie)
        extra = {{g.endPoint, centre, g.startPoint}};
    else if (kind == ArcKind::Chord)
        extra = {{g.endPoint, g.startPoint}};
    if (!extra.empty() && style != PS_NULL) {
        outline = Region::combine(outline, stroke_region(dc, extra, {false}), Region::Op::Or);
        // The end points themselves belong to the outline.
        outline = Region::combine(outline, Region::from_points({g.startPoint, g.endPoint}),
                                  Region::Op::Or);
    }
    outline = Region::combine(outline, Region(limit), Region::Op::And);
    if (kind == ArcKind::Arc) {
        paint_region(dc, outline, pen_pattern(dc), fill_rop(dc));
        return;
    }
    Region inside = ellipse_region(g.box, &limit);
    if (kind == ArcKind::Pie) {
        inside = Region::combine(inside, sector_region(g, limit), Region::Op::And);
    } else {
        // The chord keeps the side of the line from start to end on which the arc runs.
        double mid = g.start + g.sweep / 2;
        double rx = (g.box.right - g.box.left) / 2.0, ry = (g.box.bottom - g.box.top) / 2.0;
        double mx = g.cx + rx * std::cos(mid), my = g.cy - ry * std::sin(mid);
        double ax = g.startPoint.x, ay = g.startPoint.y;
        double bx = g.endPoint.x, by = g.endPoint.y;
        double dx = bx - ax, dy = by - ay;
        // Start and end can fall on the same pixel, as they do for a full sweep, and then give no
        // direction. The line at right angles to the direction of mid takes its place, which also
        // keeps length from being zero below.
        if (dx == 0 && dy == 0) {
            dx = -std::sin(mid);
            dy = -std::cos(mid);
        }
        double length = std::hypot(dx, dy);
        dx /= length;
        dy /= length;
        double nx = -dy, ny = dx;
        // (nx, ny) is at right angles to the chord. A negative dot product means that (mx, my),
        // the middle of the arc, lies on the other side, so the normal is turned round to point at
        // it.
        if ((mx - ax) * nx + (my - ay) * ny < 0) {
            nx = -nx;
            ny = -ny;
        }
        double reach =
            4.0 * (std::abs(g.box.right - g.box.left) + std::abs(g.box.bottom - g.box.top) + 2);
        // The half plane as a large rectangle: the chord's line extended by reach both ways, then
        // pushed by reach along the normal, far enough to hold all of the ellipse on that side.
        std::vector<PointF> half{{ax - dx * reach, ay - dy * reach},
                                 {ax + dx * reach, ay + dy * reach},
                                 {ax + dx * reach + nx * reach, ay + dy * reach + ny * reach},
                                 {ax - dx * reach + nx * reach, ay - dy * reach + ny * reach}};
        inside = Region::combine(inside, Region::from_polygons({half}, WINDING, &limit),
                                 Region::Op::And);
    }
    fill_and_outline(dc, inside, outline);
}

std::vector<POINT> to_device(const Dc& dc, const POINT* points, size_t count)
{
    std::vector<POINT> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = lp_to_dp(dc.state, points[i]);
    return out;
}

std::vector<int32_t> flat_points(const POINT* points, size_t count)
{
    std::vector<int32_t> args;
    args.reserve(count * 2);
    for (size_t i = 0; i < count; ++i)
        args.insert(args.end(), {points[i].x, points[i].y});
    return args;
}

// Flattens Bézier segments after start (device coordinates) into integer points.
void flatten_to_points(POINT start, const std::vector<POINT>& controls, std::vector<POINT>& out)
{
    // start is not added to out; callers put it there first. Each group of three controls
    // continues from the last point of the group before. Points that round to the same pixel as
    // the one before are dropped, so the stroke gets no zero-length segments from them.
    PointF p0{double(start.x), double(start.y)};
    std::vector<PointF> flat;
    for (size_t i = 0; i + 2 < controls.size() + 0 && i + 2 < controls.size(); i += 3) {
        PointF c1{double(controls[i].x), double(controls[i].y)};
        PointF c2{double(controls[i + 1].x), double(controls[i + 1].y)};
        PointF p3{double(controls[i + 2].x), double(controls[i + 2].y)};
        flat.clear();
        flatten_bezier(p0, c1, c2, p3, flat);
        for (const PointF& f : flat) {
            POINT p{static_cast<LONG>(std::lround(f.x)), static_cast<LONG>(std::lround(f.y))};
            if (out.empty() || out.back().x != p.x || out.back().y != p.y)
                out.push_back(p);
        }
        p0 = p3;
    }
}

} // namespace

} // namespace kinemo::gdi

using namespace kinemo::gdi;

extern "C" {

// Writes straight to the surface, without ROP2 and regardless of an open path. The clip is in
// surface coordinates, so the DC's origin is added first. The result is the colour as stored,
// which can differ from color where the surface's format cannot hold it exactly.
COLORREF WINAPI SetPixel(HDC handle, int x, int y, COLORREF color)
{
    auto dc = lookup_dc(handle);
    if (!dc)
        return CLR_INVALID;
    if (dc->recorder) {
        dc->recorder->record(META_SETPIXEL, {x, y, static_cast<int32_t>(color)});
        return color & 0xFFFFFF;
    }
    if (!drawable(*dc))
        return CLR_INVALID;
    POINT p = lp_to_dp(dc->state, POINT{x, y});
    int sx = p.x + dc->origin.x, sy = p.y + dc->origin.y;
    if (!dc->effective_clip().contains(sx, sy))
        return CLR_INVALID;
    uint32_t value = color_to_pixel(*dc, color);
    dc->surface->put(sx, sy, value);
    return pixel_to_rgb(*dc->surface, value);
}

BOOL WINAPI SetPixelV(HDC dc, int x, int y, COLORREF color)
{
    return SetPixel(dc, x, y, color) != CLR_INVALID;
}

COLORREF WINAPI GetPixel(HDC handle, int x, int y)
{
    auto dc = lookup_dc(handle);
    if (!dc || !drawable(*dc) || dc->recorder)
        return CLR_INVALID;
    POINT p = lp_to_dp(dc->state, POINT{x, y});
    int sx = p.x + dc->origin.x, sy = p.y + dc->origin.y;
    if (!dc->effective_clip().contains(sx, sy))
        return CLR_INVALID;
    return pixel_to_rgb(*dc->surface, dc->surface->get(sx, sy));
}

// Stores the position in logical units. LineTo converts it only when it draws, so a change of
// mapping in between moves the start of the line.
BOOL WINAPI MoveToEx(HDC handle, int x, int y, LPPOINT previous)
{
    auto dc = lookup_dc(handle);
    if (!dc)
        return FALSE;
    if (previous)
        *previous = dc->state.position;
    dc->state.position = POINT{x, y};
    if (dc->recorder)
        dc->recorder->record(META_MOVETO, {x, y});
    else if (path_open(*dc))
        path_move_to(*dc, lp_to_dp(dc->state, POINT{x, y}));
    return TRUE;
}

BOOL WINAPI LineTo(HDC handle, int x, int y)
{
    auto dc = lookup_dc(handle);
    if (!dc)
        return FALSE;
    POINT from = dc->state.position;
    dc->state.position = POINT{x, y};
    if (dc->recorder) {
        dc->recorder->record(META_LINETO, {x, y});
        return TRUE;
    }
    POINT a = lp_to_dp(dc->state, from), b = lp_to_dp(dc->state, POINT{x, y});
    if (path_open(*dc)) {
        path_ensure_figure(*dc, a);
        path_line_to(*dc, b);
        return TRUE;
    }
    stroke_polylines(*dc, {{a, b}}, {false});
    return TRUE;
}

// Neither uses nor moves the current position; PolylineTo does both.
BOOL WINAPI Polyline(HDC handle, const POINT* points, int count)
{
    auto dc = lookup_dc(handle);
    if (!dc || !points || count < 2)
        return FALSE;
    if (dc->recorder) {
        dc->recorder->record(META_POLYLINE, flat_points(points, size_t(count)));
        return TRUE;
    }
    std::vector<POINT> device = to_device(*dc, points, size_t(count));
    if (path_open(*dc)) {
        path_move_to(*dc, device[0]);
        for (size_t i = 1; i < device.size(); ++i)
            path_line_to(*dc, device[i]);
        return TRUE;
    }
    stroke_polylines(*dc, {device}, {false});
    return TRUE;
}

BOOL WINAPI PolylineTo(HDC handle, const POINT* points, DWORD count)
{
    auto dc = lookup_dc(handle);
    if (!dc || !points || count == 0 || count > 0x1000000)
        return FALSE;
    std::vector<POINT> all{dc->state.position};
    all.insert(all.end(), points, points + count);
    dc->state.position = points[count - 1];
    if (dc->recorder) {
        // Recorded as a plain polyline with the current position in front. As a polyline leaves
        // the position alone, the move that follows makes playback end where this call does.
        dc->recorder->record(META_POLYLINE, flat_points(all.data(), all.size()));
        dc->recorder->record(META_MOVETO, {all.back().x, all.back().y});
        return TRUE;
    }
    std::vector<POINT> device = to_device(*dc, all.data(), all.size());
    if (path_open(*dc)) {
        path_ensure_figure(*dc, device[0]);
        for (size_t i = 1; i < device.size(); ++i)
            path_line_to(*dc, device[i]);
        return TRUE;
    }
    stroke_polylines(*dc, {device}, {false});
    return TRUE;
}

// Draws the lines one by one through Polyline, so a count below 2 fails the call after the earlier
// lines have already been drawn or recorded.
BOOL WINAPI PolyPolyline(HDC handle, const POINT* points, const DWORD* counts, DWORD polylines)
{
    if (!points || !counts)
        return FALSE;
    const POINT* p = points;
    for (DWORD i = 0; i < polylines; ++i) {
        if (counts[i] > INT_MAX)
            return FALSE;
        if (!Polyline(handle, p, static_cast<int>(counts[i])))
            return FALSE;
        p += counts[i];
    }
    return TRUE;
}

// Takes one start point and three more points per curve, so 4, 7 and 10 are valid counts. The
// current position is not changed.
BOOL WINAPI PolyBezier(HDC handle, const POINT* points, DWORD count)
{
    auto dc = lookup_dc(handle);
    if (!dc || !points || count < 4 || (count - 1) % 3 != 0 || count > 0x1000000)
        return FALSE;
    if (dc->recorder) {
        dc->recorder->record(EMR_ONLY_POLYBEZIER, flat_points(points, count));
        return TRUE;
    }
    std::vector<POINT> device = to_device(*dc, points, count);
    if (path_open(*dc)) {
        path_move_to(*dc, device[0]);
        for (size_t i = 1; i + 2 < device.size(); i += 3)
            path_bezier_to(*dc, device[i], device[i + 1], device[i + 2]);
        return TRUE;
    }
    std::vector<POINT> flat{device[0]};
    flatten_to_points(device[0], std::vector<POINT>(device.begin() + 1, device.end()), flat);
    stroke_polylines(*dc, {flat}, {false});
    return TRUE;
}

// The current position is the start point here, so count has to be a multiple of 3, and the
// position moves on to the last point.
BOOL WINAPI PolyBezierTo(HDC handle, const POINT* points, DWORD count)
{
    auto dc = lookup_dc(handle);
    if (!dc || !points || count < 3 || count % 3 != 0 || count > 0x1000000)
        return FALSE;
    POINT start = dc->state.position;
    dc->state.position = points[count - 1];
    if (dc->recorder) {
        std::vector<POINT> all{start};
        all.insert(all.end(), points, points + count);
        dc->recorder->record(EMR_ONLY_POLYBEZIERTO, flat_points(all.data(), all.size()));
        return TRUE;
    }
    POINT a = lp_to_dp(dc->state, start);
    std::vector<POINT> device = to_device(*dc, points, count);
    if (path_open(*dc)) {
        path_ensure_figure(*dc, a);
        for (size_t i = 0; i + 2 < device.size(); i += 3)
            path_bezier_to(*dc, device[i], device[i + 1], device[i + 2]);
        return TRUE;
    }
    std::vector<POINT> flat{a};
    flatten_to_points(a, device, flat);
    stroke_polylines(*dc, {flat}, {false});
    return TRUE;
}

BOOL WINAPI PolyPolygon(HDC handle, const POINT* points, const INT* counts, int polygons)
{
    auto dc = lookup_dc(handle);
    if (!dc || !points || !counts || polygons <= 0)
        return FALSE;
    // The counts are checked before a point is read. The total is kept in 64 bits and capped at
    // each step, so it cannot overflow.
    int64_t total = 0;
    for (int i = 0; i < polygons; ++i) {
        if (counts[i] < 2)
            return FALSE;
        total += counts[i];
        if (total > 0x1000000)
            return FALSE;
    }
    if (dc->recorder) {
        // For two triangles args holds 2, 3, 3 and then 12 coordinates. A single polygon is
        // recorded as its coordinates alone.
        std::vector<int32_t> args{polygons};
        for (int i = 0; i < polygons; ++i)
            args.push_back(counts[i]);
        std::vector<int32_t> flat = flat_points(points, size_t(total));
        args.insert(args.end(), flat.begin(), flat.end());
        dc->recorder->record(polygons == 1 ? uint16_t(META_POLYGON) : uint16_t(META_POLYPOLYGON),
                             polygons == 1 ? flat : args);
        return TRUE;
    }
    std::vector<std::vector<POINT>> figures;
    std::vector<std::vector<PointF>> polys;
    const POINT* p = points;
    for (int i = 0; i < polygons; ++i) {
        figures.push_back(to_device(*dc, p, size_t(counts[i])));
        p += counts[i];
        std::vector<PointF> poly;
        for (const POINT& d : figures.back())
            poly.push_back(PointF{double(d.x), double(d.y)});
        polys.push_back(std::move(poly));
    }
    if (path_open(*dc)) {
        for (const auto& f : figures)
            path_add_polygon(*dc, f);
        return TRUE;
    }
    std::vector<bool> closed(figures.size(), true);
    bool pen = pen_style(*dc) != PS_NULL;
    Region outline;
    // The outline's region is needed before the fill, so that it can be left out there.
    // stroke_polylines later works out the stroke again on its own, since a styled pen is painted
    // in two parts.
    if (pen)
        outline = stroke_region(*dc, figures, closed);
    fill_polygons(*dc, polys, dc->state.fillMode, pen ? &outline : nullptr);
    if (pen)
        stroke_polylines(*dc, figures, closed);
    return TRUE;
}

BOOL WINAPI Polygon(HDC dc, const POINT* points, int count)
{
    return PolyPolygon(dc, points, &count, 1);
}

BOOL WINAPI Rectangle(HDC handle, int left, int top, int right, int bottom)
{
    auto dc = lookup_dc(handle);
    if (!dc)
        return FALSE;
    if (dc->recorder) {
        dc->recorder->record(META_RECTANGLE, {left, top, right, bottom});
        return TRUE;
    }
    RECT box = normalised(rect_to_device(dc->state, RECT{left, top, right, bottom}));
    if (path_open(*dc)) {
        // A path takes corner pixels, which lie one inside the exclusive right and bottom: a box
        // of (0, 0, 10, 10) has its corners at 0 and 9.
        path_add_polygon(*dc, {{box.left, box.top},
                               {box.left, box.bottom - 1},
                               {box.right - 1, box.bottom - 1},
                               {box.right - 1, box.top}});
        return TRUE;
    }
    draw_box_figure(*dc, box, rect_shape);
    return TRUE;
}

BOOL WINAPI RoundRect(HDC handle, int left, int top, int right, int bottom, int width, int height)
{
    auto dc = lookup_dc(handle);
    if (!dc)
        return FALSE;
    if (dc->recorder) {
        dc->recorder->record(META_ROUNDRECT, {left, top, right, bottom, width, height});
        return TRUE;
    }
    RECT box = rect_to_device(dc->state, RECT{left, top, right, bottom});
    int cw = length_to_device_x(dc->state, width), ch = length_to_device_y(dc->state, height);
    if (path_open(*dc)) {
        box = normalised(box);
        path_add_polygon(*dc, {{box.left, box.top},
                               {box.left, box.bottom - 1},
                               {box.right - 1, box.bottom - 1},
                               {box.right - 1, box.top}});
        return TRUE;
    }
    // The corner sizes are already in device units and stay fixed, while draw_box_figure calls the
    // shape with both the outer and the shrunk box.
    draw_box_figure(*dc, box, [cw, ch](const RECT& r, const RECT* limit) {
        return round_rect_region(r, cw, ch, limit);
    });
    return TRUE;
}

BOOL WINAPI Ellipse(HDC handle, int left, int top, int right, int bottom)
{
    auto dc = lookup_dc(handle);
    if (!dc)
        return FALSE;
    if (dc->recorder) {
        dc->recorder->record(META_ELLIPSE, {left, top, right, bottom});
        return TRUE;
    }
    RECT box = rect_to_device(dc->state, RECT{left, top, right, bottom});
    if (path_open(*dc)) {
        path_add_ellipse(*dc, normalised(box));
        return TRUE;
    }
    draw_box_figure(*dc, box,
                    [](const RECT& r, const RECT* limit) { return ellipse_region(r, limit); });
    return TRUE;
}

namespace {

// The common body of Arc, Pie and Chord; function is the metafile record type to write. A box of
// less than one pixel in either direction succeeds without drawing anything.
BOOL arc_call(HDC handle, int l, int t, int r, int b, int xs, int ys, int xe, int ye, ArcKind kind,
              uint16_t function)
{
    auto dc = lookup_dc(handle);
    if (!dc)
        return FALSE;
    if (dc->recorder) {
        dc->recorder->record(function, {l, t, r, b, xs, ys, xe, ye});
        return TRUE;
    }
    ArcGeometry g = arc_geometry(*dc, l, t, r, b, xs, ys, xe, ye);
    if (g.box.right - g.box.left < 1 || g.box.bottom - g.box.top < 1)
        return TRUE;
    if (path_open(*dc)) {
        // Paths take the arc as flattened lines from its start to its end.
        int steps = std::max(4, static_cast<int>(std::ceil(g.sweep / (kPi / 32))));
        double rx = (g.box.right - g.box.left - 1) / 2.0;
        double ry = (g.box.bottom - g.box.top - 1) / 2.0;
        std::vector<POINT> points;
        // A quarter sweep takes 16 steps and so gives 17 points, both ends included; very short
        // sweeps still get 4 steps.
        for (int i = 0; i <= steps; ++i) {
            double a = g.start + g.sweep * i / steps;
            points.push_back(POINT{static_cast<LONG>(std::lround(g.cx + rx * std::cos(a))),
                                   static_cast<LONG>(std::lround(g.cy - ry * std::sin(a)))});
        }
        // The points were made counterclockwise. Turned round, they run from the caller's start to
        // its end again.
        if (dc->state.arcDirection == AD_CLOCKWISE)
            std::reverse(points.begin(), points.end());
        if (kind == ArcKind::Pie) {
            points.insert(points.begin(), POINT{static_cast<LONG>(std::lround(g.cx)),
                                                static_cast<LONG>(std::lround(g.cy))});
        }
        if (kind == ArcKind::Arc) {
            path_move_to(*dc, points[0]);
            for (size_t i = 1; i < points.size(); ++i)
                path_line_to(*dc, points[i]);
        } else {
            path_add_polygon(*dc, points);
        }
        return TRUE;
    }
    draw_arc(*dc, g, kind);
    return TRUE;
}

} // namespace

BOOL WINAPI Arc(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye)
{
    return arc_call(dc, l, t, r, b, xs, ys, xe, ye, ArcKind::Arc, META_ARC);
}

BOOL WINAPI ArcTo(HDC handle, int l, int t, int r, int b, int xs, int ys, int xe, int ye)
{
    auto dc = lookup_dc(handle);
    if (!dc)
        return FALSE;
    // A line from the current position to the arc's start, the arc, and the end as position.
    ArcGeometry g = arc_geometry(*dc, l, t, r, b, xs, ys, xe, ye);
    bool clockwise = dc->state.arcDirection == AD_CLOCKWISE;
    POINT first = clockwise ? g.endPoint : g.startPoint;
    POINT last = clockwise ? g.startPoint : g.endPoint;
    // LineTo, Arc and MoveToEx take logical coordinates and handle recording and open paths
    // themselves, so the computed device points are converted back first.
    POINT firstLogical = dp_to_lp(dc->state, first);
    LineTo(handle, firstLogical.x, firstLogical.y);
    BOOL ok = Arc(handle, l, t, r, b, xs, ys, xe, ye);
    POINT lastLogical = dp_to_lp(dc->state, last);
    MoveToEx(handle, lastLogical.x, lastLogical.y, nullptr);
    return ok;
}

BOOL WINAPI Pie(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye)
{
    return arc_call(dc, l, t, r, b, xs, ys, xe, ye, ArcKind::Pie, META_PIE);
}

BOOL WINAPI Chord(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye)
{
    return arc_call(dc, l, t, r, b, xs, ys, xe, ye, ArcKind::Chord, META_CHORD);
}

} // extern "C"
