// GetGlyphOutlineA: glyph metrics, bitmaps (1 bit, and 5, 17 or 65 grey levels) and the native
// outline as TTPOLYGONHEADER / TTPOLYCURVE records in 16.16 fixed point, y up. Cubic outlines
// are converted to quadratic splines, as the native format holds quadratic ones.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gdi/font.h"
#include "gdi/gdi_private.h"

namespace kinemo::gdi {

namespace {

// Answers one glyph query in a single pass: the DC's font supplies an outline in 16.16 units, its
// box gives the metrics, and the requested format decides what follows. Native formats walk the
// contours and append binary records through a writer whose calls must come as begin, curves, end
// for each contour. Bitmap formats ask the font for a coverage image instead and pack it into
// aligned rows. Coordinates stay 64-bit while they are combined and are narrowed when a record is
// written. The result is built in a local byte vector first, so its size is known before the
// caller's buffer is touched.
struct Fx
{
    int64_t x;
    int64_t y;
};

// Clamps to 32 bits, then splits into a signed whole part and an unsigned fraction that counts
// upwards from it. Minus one half is 0xFFFF8000, which gives value -1 and fract 0x8000: -1 + 0.5.
FIXED to_fixed(int64_t v)
{
    v = std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
    auto u = static_cast<uint32_t>(static_cast<int32_t>(v));
    return FIXED{static_cast<WORD>(u & 0xFFFF), static_cast<SHORT>(static_cast<int16_t>(u >> 16))};
}

// Serialises contours one after another into a single byte vector. A contour needs begin, then its
// curves, then end, because the header's byte count is known only once the curves are in.
class RecordWriter
{
  public:
    void begin(Fx start)
    {
        // Kept as an offset, not a pointer: later curves resize the vector and may move its
        // memory.
        headerAt_ = bytes_.size();
        bytes_.resize(bytes_.size() + sizeof(TTPOLYGONHEADER));
        TTPOLYGONHEADER h{};
        // The count in cb stays 0 here until end fills it in.
        h.dwType = TT_POLYGON_TYPE;
        h.pfxStart = POINTFX{to_fixed(start.x), to_fixed(start.y)};
        std::memcpy(bytes_.data() + headerAt_, &h, sizeof(h));
    }
    void curve(WORD type, const std::vector<Fx>& points)
    {
        // An empty list writes nothing, so callers can flush pending lines without checking
        // whether there are any.
        if (points.empty())
            return;
        size_t at = bytes_.size();
        // Four bytes of type and count, then 8 bytes a point: three points take 4 + 24 = 28 bytes.
        bytes_.resize(at + 4 + points.size() * sizeof(POINTFX));
        WORD header[2] = {type, static_cast<WORD>(points.size())};
        std::memcpy(bytes_.data() + at, header, 4);
        for (size_t i = 0; i < points.size(); ++i) {
            POINTFX p{to_fixed(points[i].x), to_fixed(points[i].y)};
            std::memcpy(bytes_.data() + at + 4 + i * sizeof(POINTFX), &p, sizeof(p));
        }
    }
    void end()
    {
        // The count covers the polygon header as well as its curves: a 16-byte header with one
        // three-point record gives 44. The copy lands on cb because that is the header's first
        // member.
        DWORD cb = static_cast<DWORD>(bytes_.size() - headerAt_);
        std::memcpy(bytes_.data() + headerAt_, &cb, sizeof(cb));
    }
    std::vector<uint8_t>& bytes() { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
    // Start of the header of the contour being written; end relies on begin having set it.
    size_t headerAt_ = 0;
};

Fx mid(Fx a, Fx b)
{
    return Fx{(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// A cubic from p0 through c1, c2 to p3 as quadratic pieces (control, end) appended to out.
void cubic_to_quadratics(Fx p0, Fx c1, Fx c2, Fx p3, std::vector<std::pair<Fx, Fx>>& out)
{
    // The curve is cut at t = 0, 1/4, 1/2, 3/4 and 1, and each piece is replaced by one quadratic.
    const int pieces = 4;
    auto at = [&](double t) {
        double u = 1 - t;
        return std::pair<double, double>{
            u * u * u * p0.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * p3.x,
            u * u * u * p0.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * p3.y};
    };
    // The tangent per unit of t, which is why it is multiplied by the piece length h below.
    auto derivative = [&](double t) {
        double u = 1 - t;
        return std::pair<double, double>{
            3 * (u * u * (c1.x - p0.x) + 2 * u * t * (c2.x - c1.x) + t * t * (p3.x - c2.x)),
            3 * (u * u * (c1.y - p0.y) + 2 * u * t * (c2.y - c1.y) + t * t * (p3.y - c2.y))};
    };
    for (int i = 0; i < pieces; ++i) {
        double t0 = double(i) / pieces, t1 = double(i + 1) / pieces;
        auto a = at(t0), b = at(t1);
        auto da = derivative(t0), db = derivative(t1);
        // A quadratic's control lies half a step along the tangent from either end. For a cubic
        // the two estimates can differ, hence the average. On a straight run 0, 100, 200, 300 the
        // first piece goes from 0 to 75 with tangent 300, and both ends give 37.5.
        double h = t1 - t0;
        // The control point where the end tangents meet, averaged from both ends.
        double cx = (a.first + da.first * h / 2 + b.first - db.first * h / 2) / 2;
        double cy = (a.second + da.second * h / 2 + b.second - db.second * h / 2) / 2;
        // The last piece takes p3 itself instead of a computed point, so rounding cannot leave a
        // gap before the next curve.
        Fx end = i + 1 == pieces ? p3 : Fx{std::llround(b.first), std::llround(b.second)};
        out.push_back({Fx{std::llround(cx), std::llround(cy)}, end});
    }
}

// The native records of an outline; bezier selects cubic records (GGO_BEZIER) instead.
std::vector<uint8_t> native_records(const GlyphOutline& outline, bool bezier)
{
    RecordWriter w;
    for (const auto& contour : outline.contours) {
        size_t n = contour.size();
        if (n == 0)
            continue;
        // Begin at an on-curve point; a contour of off-curve points only begins between two.
        size_t first = n;
        // Without an on-curve point, first keeps the value n, which selects the midpoint start
        // below.
        for (size_t i = 0; i < n; ++i)
            if (contour[i].on) {
                first = i;
                break;
            }
        std::vector<OutlinePoint> points;
        Fx start;
        if (first == n) {
            start = mid(Fx{contour[n - 1].x, contour[n - 1].y}, Fx{contour[0].x, contour[0].y});
            // The start is a made-up point here, so the whole contour still has to be walked.
            points = contour;
        } else {
            start = Fx{contour[first].x, contour[first].y};
            // The start point is left out and the rest are rotated behind it: with n = 4 and first
            // = 2 the order is 3, 0, 1.
            for (size_t k = 1; k < n; ++k)
                points.push_back(contour[(first + k) % n]);
        }
        // Closing back to the start.
        points.push_back(OutlinePoint{start.x, start.y, true, false});
        w.begin(start);
        std::vector<Fx> lines;
        Fx current = start;
        size_t i = 0;
        // Gathers consecutive straight segments into one record. It must run before a curve is
        // written, or the records would leave contour order.
        auto flush_lines = [&] {
            w.curve(TT_PRIM_LINE, lines);
            lines.clear();
        };
        while (i < points.size()) {
            const OutlinePoint& p = points[i];
            // The last entry is the start point appended above. Reached as a line end it is
            // dropped, but a curve that ends there consumes it and writes it out.
            bool last = i + 1 == points.size();
            if (p.on) {
                // The closing line is implied.
                if (!last)
                    lines.push_back(Fx{p.x, p.y});
                current = Fx{p.x, p.y};
                ++i;
                continue;
            }
            flush_lines();
            if (p.cubic) {
                // c1 c2 end (the end on-curve, or implied between two cubic pairs).
                Fx c1{p.x, p.y};
                Fx c2 = i + 1 < points.size() ? Fx{points[i + 1].x, points[i + 1].y} : c1;
                Fx end;
                size_t next = i + 2;
                if (next < points.size() && points[next].on) {
                    end = Fx{points[next].x, points[next].y};
                    ++next;
                } else if (next < points.size()) {
                    // An implied end leaves next where it is, since that point is the first
                    // control of the following curve.
                    end = mid(c2, Fx{points[next].x, points[next].y});
                } else {
                    end = start;
                }
                if (bezier) {
                    w.curve(TT_PRIM_CSPLINE, {c1, c2, end});
                } else {
                    std::vector<std::pair<Fx, Fx>> quads;
                    cubic_to_quadratics(current, c1, c2, end, quads);
                    std::vector<Fx> spline;
                    for (size_t q = 0; q < quads.size(); ++q) {
                        spline.push_back(quads[q].first);
                        if (q + 1 == quads.size())
                            spline.push_back(quads[q].second);
                        else {
                            // Consecutive quadratics join at the midpoint of their controls
                            // only by chance; emit each piece as its own spline.
                            spline.push_back(quads[q].second);
                            w.curve(TT_PRIM_QSPLINE, spline);
                            spline.clear();
                        }
                    }
                    // The loop leaves the final piece in spline, so it is written here.
                    w.curve(TT_PRIM_QSPLINE, spline);
                }
                current = end;
                i = next;
                continue;
            }
            // A run of quadratic controls ending at an on-curve point; the points between
            // consecutive controls are implied, as in the native format.
            std::vector<Fx> spline;
            while (i < points.size() && !points[i].on && !points[i].cubic)
                spline.push_back(Fx{points[i].x, points[i++].y});
            Fx end = i < points.size() ? Fx{points[i].x, points[i].y} : start;
            if (i < points.size())
                ++i;
            if (bezier) {
                Fx from = current;
                for (size_t k = 0; k < spline.size(); ++k) {
                    Fx c = spline[k];
                    Fx to = k + 1 < spline.size() ? mid(c, spline[k + 1]) : end;
                    // Raises a quadratic to a cubic with the same shape: both controls lie two
                    // thirds of the way from an end to the quadratic control. From 0 through 90 to
                    // 120 gives 60 and 100.
                    Fx c1{from.x + 2 * (c.x - from.x) / 3, from.y + 2 * (c.y - from.y) / 3};
                    Fx c2{to.x + 2 * (c.x - to.x) / 3, to.y + 2 * (c.y - to.y) / 3};
                    w.curve(TT_PRIM_CSPLINE, {c1, c2, to});
                    from = to;
                }
            } else {
                // The whole run becomes one record: its controls in order, then the end point.
                spline.push_back(end);
                w.curve(TT_PRIM_QSPLINE, spline);
            }
            current = end;
        }
        // Lines still pending belong to this contour and must be in before end measures it.
        flush_lines();
        w.end();
    }
    return std::move(w.bytes());
}

// Off-curve controls count too, so the box encloses the curve but may be larger than it. The
// extremes start inverted so that the first point replaces them; the caller skips outlines without
// contours.
void outline_box(const GlyphOutline& outline, int64_t& x0, int64_t& y0, int64_t& x1, int64_t& y1)
{
    x0 = y0 = INT64_MAX;
    x1 = y1 = INT64_MIN;
    for (const auto& c : outline.contours)
        for (const OutlinePoint& p : c) {
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
}

// Whole units, rounded towards minus infinity. The negative branch works on the magnitude: -1.5 is
// -98304, and (98304 + 65535) >> 16 = 2, giving -2.
int64_t floor16(int64_t v)
{
    return v >= 0 ? v >> 16 : -((-v + 0xFFFF) >> 16);
}

// Mirrors floor16: 1.25 becomes the floor of -1.25, which is -2, and so 2.
int64_t ceil16(int64_t v)
{
    return -floor16(-v);
}

} // namespace

} // namespace kinemo::gdi

using namespace kinemo::gdi;

extern "C" {

// Returns the byte count of the data, 0 where there is none to return, or GDI_ERROR. Metrics are
// written just before a return that is not an early error.
DWORD WINAPI GetGlyphOutlineA(HDC handle, UINT character, UINT format, LPGLYPHMETRICS metrics,
                              DWORD bytes, LPVOID buffer, const MAT2* transform)
{
    auto dc = lookup_dc(handle);
    if (!dc || !metrics || !transform)
        return GDI_ERROR;
    auto font = font_for(*dc);
    if (!font)
        return GDI_ERROR;
    bool unhinted = format & GGO_UNHINTED;
    // The two modifier bits are removed so that the switch sees the bare format.
    UINT kind = format & ~(GGO_GLYPH_INDEX | GGO_UNHINTED);
    uint32_t glyph = (format & GGO_GLYPH_INDEX) ? character : font->glyph_index(character);

    // The cell increment: the advance through the transform.
    auto fixed = [](FIXED f) { return (int64_t(f.value) * 65536 + f.fract) / 65536.0; };
    double m11 = fixed(transform->eM11), m12 = fixed(transform->eM12);
    // Tenths of a degree to radians: 900 is a quarter turn, so an advance of 10 becomes ax = 0, ay
    // = 10.
    double orientation = font->logfont().lfOrientation * 3.14159265358979323846 / 1800.0;
    double advance = font->advance(glyph);
    double ax = advance * std::cos(orientation), ay = advance * std::sin(orientation);
    double m21 = fixed(transform->eM21), m22 = fixed(transform->eM22);
    GLYPHMETRICS gm{};
    gm.gmCellIncX = static_cast<SHORT>(std::lround(ax * m11 + ay * m21));
    gm.gmCellIncY = static_cast<SHORT>(std::lround(ax * m12 + ay * m22));

    GlyphOutline outline;
    if (!font->outline(glyph, unhinted, transform, outline))
        return GDI_ERROR;
    bool empty = outline.contours.empty();
    if (!empty) {
        int64_t x0, y0, x1, y1;
        outline_box(outline, x0, y0, x1, y1);
        // Whole pixels touched by the outline, at least one: x from 0.25 to 3.5 gives 4 - 0 = 4.
        gm.gmBlackBoxX = static_cast<UINT>(std::max<int64_t>(1, ceil16(x1) - floor16(x0)));
        gm.gmBlackBoxY = static_cast<UINT>(std::max<int64_t>(1, ceil16(y1) - floor16(y0)));
        // The origin is the upper left corner; y grows upwards, so its top is the rounded-up
        // maximum.
        gm.gmptGlyphOrigin = POINT{static_cast<LONG>(floor16(x0)), static_cast<LONG>(ceil16(y1))};
    } else {
        gm.gmBlackBoxX = gm.gmBlackBoxY = 1;
        gm.gmptGlyphOrigin = POINT{0, 0};
    }

    std::vector<uint8_t> data;
    switch (kind) {
    case GGO_METRICS:
        *metrics = gm;
        return 0;
    case GGO_NATIVE:
    case GGO_BEZIER:
        data = native_records(outline, kind == GGO_BEZIER);
        break;
    case GGO_BITMAP:
    case GGO_GRAY2_BITMAP:
    case GGO_GRAY4_BITMAP:
    case GGO_GRAY8_BITMAP: {
        if (empty) {
            *metrics = gm;
            return 0;
        }
        // Row order, with the off-diagonal terms placed as the cell increment uses them: x takes
        // m11 and m21, y takes m12 and m22.
        double t[4] = {m11, m21, m12, m22};
        GlyphImage image;
        bool grey = kind != GGO_BITMAP;
        if (!font->render(glyph, grey, font->logfont().lfOrientation, t, image, nullptr))
            return GDI_ERROR;
        if (image.width == 0) {
            *metrics = gm;
            return 0;
        }
        // The rendered image's own box replaces the one from the outline, so the metrics describe
        // exactly the rows in the buffer.
        gm.gmBlackBoxX = static_cast<UINT>(image.width);
        gm.gmBlackBoxY = static_cast<UINT>(image.height);
        gm.gmptGlyphOrigin = POINT{image.left, image.top};
        // The highest grey value, not the number of levels: 4 means values 0 to 4.
        int levels = kind == GGO_GRAY2_BITMAP ? 4 : kind == GGO_GRAY4_BITMAP ? 16 : 64;
        // Rows are padded to 4 bytes, with a byte a pixel for grey and a bit for monochrome. A
        // width of 10 takes 12 bytes in grey and 4 in monochrome.
        size_t pitch =
            grey ? (size_t(image.width) + 3) / 4 * 4 : (size_t(image.width) + 31) / 32 * 4;
        data.assign(pitch * size_t(image.height), 0);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                // Coverage runs from 0 to 255. With 64 as the top level, 255 maps to 64 and 128 to
                // (8192 + 127) / 255 = 32. In monochrome, 128 and above sets the bit, the leftmost
                // pixel being the top bit of its byte.
                uint8_t c = image.coverage[size_t(y) * image.width + x];
                if (grey)
                    data[size_t(y) * pitch + size_t(x)] =
                        static_cast<uint8_t>((c * levels + 127) / 255);
                else if (c >= 128)
                    data[size_t(y) * pitch + size_t(x) / 8] |=
                        static_cast<uint8_t>(0x80 >> (x % 8));
            }
        break;
    }
    default:
        return GDI_ERROR;
    }
    *metrics = gm;
    // A size query: the metrics are already filled in, and the caller learns how much memory to
    // bring.
    if (!buffer || bytes == 0)
        return static_cast<DWORD>(data.size());
    // A buffer that is too short gets nothing, not a truncated outline.
    if (bytes < data.size())
        return GDI_ERROR;
    std::memcpy(buffer, data.data(), data.size());
    return static_cast<DWORD>(data.size());
}

} // extern "C"
