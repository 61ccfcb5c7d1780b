// The fill tool: work masks by mode and the fill of the layer through them.

#include <drawing/flood_fill.h>

#include <drawing/paint_tools.h>

#include <model/frame.h>

#include <vdibcore/dib_view.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Fills the layer in two stages: a work mask of 0 or 255 per pixel is computed first, and only
// then is the layer's image or mask changed through it. RunFill checks the request, asks the view,
// wraps the layer's bitmaps in a FillSource and hands that to MakeFillMask, which decides through
// FillTest which pixels belong. Because the mask is complete before any pixel is written, painted
// pixels can't influence the test.
constexpr const char* kUnit = "drawing/flood_fill";

// Whether a pixel belongs to the fill, from the start pixel's colour or mask.
class FillTest
{
  public:
    // The start must lie inside the picture, since its pixel is read here without a check;
    // MakeFillMask rejects other starts first.
    FillTest(const FillSource& source, POINT start, int mode, int tolerance)
        : m_source(source), m_mode(mode), m_tolerance(std::max(tolerance, 0))
    {
        const BYTE* at = source.Row(start.y) + int64_t(start.x) * source.bytesPerPixel;
        for (int c = 0; c < source.bytesPerPixel; ++c)
            m_start[c] = at[c];
        // A missing mask counts as 255 everywhere, here and in the test, so an equal-mask fill
        // then reaches the whole picture.
        m_startMask = source.mask != nullptr ? source.MaskRow(start.y)[start.x] : 255;
    }

    bool operator()(int x, int y) const
    {
        // This mode ignores colours and tolerance: the coverage must equal the start's exactly.
        if (m_mode == kFillEqualMask) {
            const BYTE value = m_source.mask != nullptr ? m_source.MaskRow(y)[x] : 255;
            return value == m_startMask;
        }
        const BYTE* at = m_source.Row(y) + int64_t(x) * m_source.bytesPerPixel;
        // The tolerance applies to each channel separately, not to their sum: with a start value
        // of 100 and a tolerance of 10, each channel may run from 90 to 110.
        for (int c = 0; c < m_source.bytesPerPixel; ++c)
            if (std::abs(int(at[c]) - int(m_start[c])) > m_tolerance)
                return false;
        return true;
    }

  private:
    // Held by reference, so the source must outlive the test.
    const FillSource& m_source;
    int m_mode;
    int m_tolerance;
    BYTE m_start[3] = {0, 0, 0};
    BYTE m_startMask = 255;
};

struct Seed
{
    int x;
    int y;
};

} // namespace

bool MakeFillMask(const FillSource& source, POINT start, int mode, int tolerance,
                  std::vector<BYTE>* work)
{
    if (work == nullptr || source.pixels == nullptr || source.width <= 0 || source.height <= 0 ||
        mode < kFillConnected || mode > kFillLayer || start.x < 0 || start.y < 0 ||
        start.x >= source.width || start.y >= source.height)
        return false;
    const int width = source.width, height = source.height;
    // Zero also means "not visited yet" to the span fill below.
    work->assign(size_t(width) * size_t(height), 0);
    if (mode == kFillLayer) {
        std::fill(work->begin(), work->end(), BYTE(255));
        return true;
    }
    const FillTest inside(source, start, mode, tolerance);
    if (mode == kFillSimilar) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (inside(x, y))
                    (*work)[size_t(y) * width + x] = 255;
        return true;
    }
    auto filled = [&](int x, int y) { return (*work)[size_t(y) * width + x] != 0; };
    std::vector<Seed> stack = {{int(start.x), int(start.y)}};
    while (!stack.empty()) {
        const Seed seed = stack.back();
        stack.pop_back();
        // A span filled after this seed was pushed may already have covered it.
        if (filled(seed.x, seed.y))
            continue;
        // The seed's own pixel needs no test: the start matches itself, and other seeds are pushed
        // only after passing.
        int left = seed.x, right = seed.x;
        while (left > 0 && !filled(left - 1, seed.y) && inside(left - 1, seed.y))
            --left;
        while (right + 1 < width && !filled(right + 1, seed.y) && inside(right + 1, seed.y))
            ++right;
        // The span is marked before its neighbours are scanned, so each seed not skipped fills at
        // least one new pixel and the loop must end.
        std::fill(work->begin() + int64_t(seed.y) * width + left,
                  work->begin() + int64_t(seed.y) * width + right + 1, BYTE(255));
        // One seed per run of the rows above and below that joins the span.
        for (int y : {seed.y - 1, seed.y + 1}) {
            if (y < 0 || y >= height)
                continue;
            bool inRun = false;
            // Staying within left..right keeps the fill 4-connected. For a span 2..6 with open
            // pixels at 2, 3 and 5 in the next row, seeds go to 2 and 5.
            for (int x = left; x <= right; ++x) {
                const bool open = !filled(x, y) && inside(x, y);
                if (open && !inRun)
                    stack.push_back({x, y});
                inRun = open;
            }
        }
    }
    return true;
}

COLORREF CFillOperation::GetFillColour(const CToolContext& context) const
{
    return context.m_crColor;
}

VeloqErrorCode CFillOperation::RunFill(CToolContext* context)
{
    if (context == nullptr || context->m_pFrame == nullptr || context->m_pSettings == nullptr)
        return VE_INVALID_PARAMETER;
    const CToolSettings& settings = *context->m_pSettings;
    const int mode = settings.m_nFillMode;
    if (mode < kFillConnected || mode > kFillLayer)
        return VE_INVALID_PARAMETER;
    CAnimFrame* frame = context->m_pFrame;
    if (frame->GetLayerImageHandle() == nullptr)
        return VE_INVALID_PARAMETER;
    IToolView* view = context->m_pView;
    // A refusal by the view counts as success, and the layer is still untouched at this point.
    if (view != nullptr && !view->PrepareChange(m_nNameId))
        return VE_SUCCESS;
    // Filling the mask needs one; a maskless layer gets an opaque one first.
    if (settings.m_bFillMask) {
        // Must precede the fetch of the mask handle below, so that a newly made mask is the one
        // used.
        const VeloqErrorCode made = frame->EnsureLayerMask(0, 0);
        if (made != VE_SUCCESS)
            return made;
    }
    vdibcore::DibView image(frame->GetLayerImageHandle(), kUnit);
    if (!image || (image.bits() != 24 && image.bits() != 8))
        return VE_INVALID_PARAMETER;
    vdibcore::DibView maskView(frame->GetLayerMaskHandle(), kUnit);
    // A mask of another depth or size is treated as absent.
    const bool hasMask = maskView && maskView.bits() == 8 && maskView.width() == image.width() &&
                         maskView.height() == image.height();
    // The picture's rows run bottom up: the source walks them from the top with a negative
    // stride.
    FillSource source;
    source.width = int(image.width());
    source.height = int(image.height());
    source.bytesPerPixel = image.bits() == 24 ? 3 : 1;
    source.pixels = image.RowFromTop(0);
    // A single row has no second one to measure from; stride 0 is enough because only row 0 is
    // read.
    source.stride = source.height > 1 ? image.RowFromTop(1) - image.RowFromTop(0) : 0;
    if (hasMask) {
        source.mask = maskView.RowFromTop(0);
        source.maskStride = source.height > 1 ? maskView.RowFromTop(1) - maskView.RowFromTop(0) : 0;
    }
    std::vector<BYTE> work;
    // A start outside the picture ends here as success, with nothing painted or redrawn.
    if (!MakeFillMask(source, context->m_position, mode, settings.m_nFillTolerance, &work))
        return VE_SUCCESS;
    const COLORREF colour = GetFillColour(*context);
    for (int y = 0; y < source.height; ++y) {
        const BYTE* coverage = work.data() + size_t(y) * source.width;
        if (settings.m_bFillMask) {
            if (!hasMask)
                break;
            BYTE* mask = maskView.RowFromTop(y);
            // Coverage is 0 or 255, so a mask value of 80 stays 80 outside the fill and becomes
            // 255 inside it.
            for (int x = 0; x < source.width; ++x)
                mask[x] = std::max(mask[x], coverage[x]);
        } else {
            BlendPaintRow(image.RowFromTop(y), source.bytesPerPixel,
                          hasMask ? maskView.RowFromTop(y) : nullptr, coverage, source.width, 255,
                          colour);
        }
    }
    if (view != nullptr) {
        RECT rect;
        context->GetToolRect(&rect);
        view->RedrawAllViews(rect);
        view->MarkFrameRange(1);
    }
    return VE_SUCCESS;
}
