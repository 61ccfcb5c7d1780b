#include <drawing/path_fill.h>

#include <drawing/path_stroker.h>

#include <common_ui/antialias_draw.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr int32_t kLargestSide = 16384;
// Rows converted at a time, and the rows beyond a band whose edges its filter still sees.
constexpr int32_t kBandRows = 32;
constexpr double kBandMargin = 2.0;

void AddPoint(AntialiasPath* out, const PathPoint& p, bool joined, double ox, double oy)
{
    AntialiasPoint point;
    point.flags = joined ? kAntialiasJoined : 0;
    point.x = static_cast<float>(p.x - ox);
    point.y = static_cast<float>(p.y - oy);
    out->AddTail(point);
}

} // namespace

int RenderPathCoverage(const CVectorPath& path, int32_t width, int32_t height, double originX,
                       double originY, CCoverage* coverage)
{
    if (coverage == nullptr || width < 1 || height < 1 || width > kLargestSide ||
        height > kLargestSide || !std::isfinite(originX) || !std::isfinite(originY))
        return 101;
    try {
        // Every edge goes in as a contour of its own, in the order of its upper end: the
        // converter keeps its edges sorted by that end, so each one then joins at the back.
        struct Edge
        {
            PathPoint a, b;
        };
        std::vector<Edge> edges;
        for (int32_t first = 0; first < path.GetCount();) {
            const int32_t last = path.FigureLastFrom(first);
            const PathNode* head = path.GetPathNode(first);
            // Every figure is filled as closed: its last node runs back to its first.
            for (int32_t i = first; i <= last; ++i) {
                const PathNode* a = path.GetPathNode(i);
                const PathNode* b = i < last ? path.GetPathNode(i + 1) : head;
                const std::vector<PathPoint> points = FlattenSegment(*a, *b);
                for (size_t k = 1; k < points.size(); ++k) {
                    if (!std::isfinite(points[k].x) || !std::isfinite(points[k].y))
                        return 101;
                    if (points[k - 1].y != points[k].y)
                        edges.push_back({points[k - 1], points[k]});
                }
            }
            first = last + 1;
        }
        std::stable_sort(edges.begin(), edges.end(), [](const Edge& u, const Edge& v) {
            return std::min(u.a.y, u.b.y) < std::min(v.a.y, v.b.y);
        });
        coverage->width = width;
        coverage->height = height;
        coverage->values.assign(size_t(width) * size_t(height), 0);
        // Bands of rows, each converted with the edges that reach it (and the filter's
        // margin): the converter's edge list stays short, and the winding of a row depends
        // only on the edges that cross it.
        const size_t stride = (size_t(width) + 3) / 4 * 4;
        const size_t offset = sizeof(BITMAPINFOHEADER) + 256 * 4;
        std::vector<uint8_t> dib(offset + stride * size_t(kBandRows), 0);
        for (int32_t top = 0; top < height; top += kBandRows) {
            const int32_t rows = std::min(kBandRows, height - top);
            const double low = originY + top - kBandMargin;
            const double high = originY + top + rows + kBandMargin;
            AntialiasPath outline(256);
            bool any = false;
            for (const Edge& edge : edges) {
                if (std::min(edge.a.y, edge.b.y) > high)
                    break;
                if (std::max(edge.a.y, edge.b.y) < low)
                    continue;
                AddPoint(&outline, edge.a, false, originX, originY + top);
                AddPoint(&outline, edge.b, true, originX, originY + top);
                any = true;
            }
            if (!any)
                continue;
            std::fill(dib.begin(), dib.end(), 0);
            BITMAPINFOHEADER header = {};
            header.biSize = sizeof(BITMAPINFOHEADER);
            header.biWidth = width;
            header.biHeight = -rows;
            header.biPlanes = 1;
            header.biBitCount = 8;
            header.biClrUsed = 256;
            std::memcpy(dib.data(), &header, sizeof(header));
            const int result = ScanConvertPath(reinterpret_cast<BITMAPINFOHEADER*>(dib.data()),
                                               dib.size(), outline, kCoverageShift);
            if (result != 0)
                return result;
            for (int32_t y = 0; y < rows; ++y)
                std::memcpy(coverage->values.data() + size_t(top + y) * width,
                            dib.data() + offset + size_t(y) * stride, size_t(width));
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return 102;
    } catch (VeloqErrorCode) {
        return 102;
    }
}
