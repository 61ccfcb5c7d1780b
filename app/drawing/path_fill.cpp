#include <drawing/path_fill.h>

#include <drawing/path_stroker.h>

#include <common_ui/antialias_draw.h>

#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr int32_t kLargestSide = 16384;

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
        AntialiasPath outline(256);
        for (int32_t first = 0; first < path.GetCount();) {
            int32_t last = first;
            while (!path.GetPathNode(last)->Has(kNodeClosing)) {
                const PathNode* next = path.GetPathNode(last + 1);
                if (next == nullptr || next->figureStart)
                    break;
                ++last;
            }
            const PathNode* head = path.GetPathNode(first);
            AddPoint(&outline, head->anchor, false, originX, originY);
            // Every figure is filled as closed: its last node runs back to its first.
            for (int32_t i = first; i <= last; ++i) {
                const PathNode* a = path.GetPathNode(i);
                const PathNode* b = i < last ? path.GetPathNode(i + 1) : head;
                const std::vector<PathPoint> points = FlattenSegment(*a, *b);
                for (size_t k = 1; k < points.size(); ++k)
                    AddPoint(&outline, points[k], true, originX, originY);
            }
            first = last + 1;
        }
        const size_t stride = (size_t(width) + 3) / 4 * 4;
        const size_t offset = sizeof(BITMAPINFOHEADER) + 256 * 4;
        std::vector<uint8_t> dib(offset + stride * size_t(height), 0);
        BITMAPINFOHEADER header = {};
        header.biSize = sizeof(BITMAPINFOHEADER);
        header.biWidth = width;
        header.biHeight = -height;
        header.biPlanes = 1;
        header.biBitCount = 8;
        header.biClrUsed = 256;
        std::memcpy(dib.data(), &header, sizeof(header));
        const int result = ScanConvertPath(reinterpret_cast<BITMAPINFOHEADER*>(dib.data()),
                                           dib.size(), outline, kCoverageShift);
        if (result != 0)
            return result;
        coverage->width = width;
        coverage->height = height;
        coverage->values.assign(size_t(width) * size_t(height), 0);
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(coverage->values.data() + size_t(y) * width,
                        dib.data() + offset + size_t(y) * stride, size_t(width));
        return 0;
    } catch (const std::bad_alloc&) {
        return 102;
    } catch (VeloqErrorCode) {
        return 102;
    }
}
