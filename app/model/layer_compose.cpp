// How a raster layer lays itself onto the pixels below it: true-colour compositions through the
// blend engine, palette compositions by copying indices, and the reduced variants of each.

#include <model/layer.h>

#include <model/dib_operations.h>
#include <model/frame_canvas.h>
#include <model/image_format.h>
#include <model/layer_library.h>
#include <model/raster_desc.h>

#include <afxgeom.h>
#include <vdibcore/packed_index.h>
#include <vlayer/blend_engine.h>

#include "layer_support.h"
#include <palisk_guards.h>
#include <vdibcore/dib_view.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using model_detail::AllZero;
using model_detail::ExtentAt;
using model_detail::Product;
using vdibcore::DibView;

namespace {

constexpr const char* kUnit = "layer_compose";

// A destination buffer of the rectangle the caller asked for, rows bottom-up.
struct Destination
{
    BYTE* base;
    LONG stride;
    LONG height;
    RECT rect;

    Destination(const CRasterDesc& desc, const RECT& requested, int bits)
        : base(desc.m_pBuffer), stride(desc.m_nStride), height(desc.m_nHeight), rect(requested)
    {
        // A stride of 0 asks for tightly packed rows without alignment padding: 10 pixels take 2
        // bytes at 1 bit, 5 at 4 bits and 30 at 24 bits. Buffers with padded rows must state their
        // stride.
        if (stride == 0) {
            LONG width = desc.m_nWidth;
            stride = bits == 1 ? (width + 7) / 8 : bits == 4 ? (width + 1) / 2 : width * (bits / 8);
        }
    }
    // Canvas row y; null when the buffer has no such row.
    BYTE* Row(LONG y) const
    {
        // Counted up from the bottom edge of the request, not from the buffer's height. For a
        // request from 10 to 20, canvas row 19 is buffer row 0 and canvas row 10 is buffer row 9,
        // so a taller buffer has its spare rows at the end.
        LONG row = rect.bottom - 1 - y;
        if (base == nullptr || row < 0 || row >= height)
            return nullptr;
        return base + static_cast<ptrdiff_t>(row) * stride;
    }
    // Output row Y of a reduced view (row 0 is the last).
    BYTE* OutputRow(LONG y) const
    {
        // Here the buffer's own height sets the order, since output rows are not canvas rows: with
        // 5 rows, output row 0 is buffer row 4.
        LONG row = height - 1 - y;
        if (base == nullptr || row < 0 || row >= height)
            return nullptr;
        return base + static_cast<ptrdiff_t>(row) * stride;
    }
};

// A C-heap scratch row, freed with its scope.
class ScratchRow
{
  public:
    // At least one byte is requested because malloc(0) may return null, which callers would take
    // for a failure. They do ask for 0 bytes when a row is not needed.
    explicit ScratchRow(size_t bytes) : m_data(static_cast<BYTE*>(std::malloc(bytes ? bytes : 1)))
    {
    }
    ~ScratchRow() { std::free(m_data); }
    ScratchRow(const ScratchRow&) = delete;
    ScratchRow& operator=(const ScratchRow&) = delete;
    BYTE* get() const { return m_data; }
    explicit operator bool() const { return m_data != nullptr; }

  private:
    BYTE* m_data;
};

// The mode in *usedMode belongs to the returned row function. Callers must put that one into the
// block, not the mode they asked for, so the two agree after a fallback.
BlendRowFunction RowFor(int mode, int pixelSize, int* usedMode)
{
    BlendRowFunction row = SelectBlendRow(mode, pixelSize);
    *usedMode = mode;
    // Modes without a row at this pixel size (hue and its kin on grey) lay the layer normally.
    if (row == nullptr) {
        *usedMode = kBlendNormal;
        row = SelectBlendRow(kBlendNormal, pixelSize);
    }
    return row;
}

// The caller's buffers must hold the whole requested rectangle.
bool CoversRequest(const CRasterDesc* image, const CRasterDesc* mask, const CRect& requested)
{
    // The whole request is checked, even though drawing stays inside the clipped part, because
    // rows and columns are counted from the edges of the request.
    return image != nullptr && mask != nullptr && image->m_pBuffer != nullptr &&
           mask->m_pBuffer != nullptr && image->m_nWidth >= requested.Width() &&
           image->m_nHeight >= requested.Height() && mask->m_nWidth >= requested.Width() &&
           mask->m_nHeight >= requested.Height();
}

// The picture has the composition's depth; a coverage mask, when there is one, is 8-bit and at
// least the picture's size.
bool PictureFits(const DibView& picture, const DibView& coverage, bool masked, int bits)
{
    if (!picture || picture.bits() != static_cast<uint32_t>(bits))
        return false;
    // Coverage is read at the same column and row as the picture, so a smaller mask would be read
    // past its end.
    return !masked || (coverage && coverage.bits() == 8 && coverage.width() >= picture.width() &&
                       coverage.height() >= picture.height());
}

// The part of the clipped rectangle an active fill covers.
CRect FillArea(const CLayerProperties& fill, const CRect& clipped)
{
    // An inactive fill leaves this empty, which the compositions treat as having no fill to draw.
    CRect part;
    if (fill.IsActive())
        part.IntersectRect(&clipped, &fill.GetPosition());
    return part;
}

// Cuts the fill's part to its mask's extent; false when the fill has a mask that is not a
// readable 8-bit picture.
bool CutToFillMask(const CLayerProperties& fill, const DibView& fillMask, CRect* part)
{
    // Without a mask the fill covers its whole part evenly, so there is nothing to cut.
    if (part->IsRectEmpty() || fill.GetMaskHandle() == nullptr)
        return true;
    if (!fillMask || fillMask.bits() != 8)
        return false;
    // The mask starts at the position's top left corner and may be smaller than the position
    // claims. A 20 x 20 mask at {10, 10, 50, 50} ends the part at 30, 30, which keeps later reads
    // inside it. The part may become empty here.
    CRect extent(ExtentAt(fill.GetPosition().left, fill.GetPosition().top,
                          static_cast<LONG>(fillMask.width()),
                          static_cast<LONG>(fillMask.height())));
    part->IntersectRect(part, &extent);
    return true;
}

BYTE GreyOf(BYTE blue, BYTE green, BYTE red)
{
    // The weights add up to 100, so the result stays within 0 to 255. The division truncates: pure
    // red 255 gives 7650 / 100 = 76.
    return static_cast<BYTE>((11 * blue + 59 * green + 30 * red) / 100);
}

} // namespace

// What the compositions share once their checks have passed.
struct CRasterLayer::ComposeContext
{
    CImageFormat* format = nullptr;
    int bits = 0;
    // Bytes per pixel for the true-colour paths. It is 1 for 1-bit and 4-bit palettes as well, so
    // the palette paths work from bits instead.
    int pixelSize = 0;
    // The requested rectangle, and it clipped to the canvas.
    CRect requested;
    // Limits what is drawn; requested stays the origin from which buffer rows and columns are
    // counted.
    CRect clipped;
    // The part of the layer's picture inside the clipped rectangle (canvas coordinates).
    CRect layerPart;
    // The layer mask takes part over area; outside it show-outside decides.
    bool layerMask = false;
    // Canvas coordinates, always inside layerPart; to be used only while layerMask is set.
    CRect area;
    // Nothing at all is to be drawn.
    bool nothing = false;
};

// Checks depth and rectangle and works out what there is to draw. VE_SUCCESS with nothing set is a
// regular result: the compositions return it before they look at their buffers.
VeloqErrorCode CRasterLayer::PrepareComposition(ComposeContext* context, const RECT* rect,
                                                BYTE useLayerMask, bool palette) const
{
    CImageFormat* format = GetImageFormat();
    if (format == nullptr)
        return VE_NO_IMAGE;
    int bits = format->GetBitDepth();
    bool grey = format->GetGreyFlag() != 0;
    // Grey 8-bit images count as true colour because their values are levels that can be blended,
    // unlike palette indices. A depth such as 32 fits neither group and is refused either way.
    bool trueColour = bits == 24 || (bits == 8 && grey);
    bool paletteDepth = (bits == 1 || bits == 4 || bits == 8) && !trueColour;
    if (palette ? !paletteDepth : !trueColour)
        return VE_INVALID_PARAMETER;
    if (rect == nullptr)
        return VE_INVALID_PARAMETER;
    context->format = format;
    context->bits = bits;
    context->pixelSize = bits == 24 ? 3 : 1;
    context->requested = *rect;
    context->clipped = *rect;
    if (!format->ClipRect(&context->clipped)) {
        context->nothing = true;
        return VE_SUCCESS;
    }
    CRect layerPart;
    // May come out empty for a layer beside the request. The true-colour path can still go on, for
    // the fill alone.
    layerPart.IntersectRect(&m_rcPosition, &context->clipped);
    if (!layerPart.IsRectEmpty()) {
        // Clipped to the picture the layer really holds, whatever its position claims.
        SIZE size = GetDibSizeFromHandle(GetImage());
        // If the position is 100 wide but the picture only 80, the last 20 columns are dropped and
        // never read.
        CRect extent(ExtentAt(m_rcPosition.left, m_rcPosition.top, size.cx, size.cy));
        layerPart.IntersectRect(&layerPart, &extent);
    }
    context->layerPart = layerPart;
    // Palette compositions draw neither fill nor layer mask, so an empty layer part settles the
    // matter.
    if (palette) {
        context->nothing = layerPart.IsRectEmpty();
        return VE_SUCCESS;
    }
    if (layerPart.IsRectEmpty() && !m_fill.IsActive()) {
        context->nothing = true;
        return VE_SUCCESS;
    }
    if (useLayerMask != 0 && UsesLayerMask()) {
        // An all-zero rectangle means there is no mask area, and the mask itself is not looked at.
        bool absent = AllZero(m_rcLayerMask);
        if (!absent) {
            SIZE size = GetDibSizeFromHandle(GetLayerMask());
            CRect extent(ExtentAt(m_rcLayerMask.left, m_rcLayerMask.top, size.cx, size.cy));
            CRect area;
            area.IntersectRect(&layerPart, &m_rcLayerMask);
            // The mask may hold less than its rectangle claims, so the area is also cut to its
            // real size. That keeps every later read of a mask byte inside the mask.
            area.IntersectRect(&area, &extent);
            area.IntersectRect(&area, &context->clipped);
            absent = area.IsRectEmpty();
            context->area = area;
        }
        if (absent) {
            // With show-outside off, a mask that misses the layer hides everything, the fill
            // included. With it on, layerMask stays false and the layer is drawn as if it had no
            // layer mask.
            if (m_nShowOutside == 0) {
                context->nothing = true;
                return VE_SUCCESS;
            }
        } else {
            context->layerMask = true;
        }
    }
    return VE_SUCCESS;
}

VeloqErrorCode CRasterLayer::Compose(CRasterDesc* image, CRasterDesc* mask, const RECT* rect,
                                     BYTE useLayerMask)
{
    CImageFormat* format = GetImageFormat();
    if (format == nullptr)
        return VE_NO_IMAGE;
    int bits = format->GetBitDepth();
    // The same split as in PrepareComposition. Every other depth goes to ComposePalette, which
    // refuses those that are no palette depth. The layer mask flag is dropped on that way.
    if (bits == 24 || (bits == 8 && format->GetGreyFlag() != 0))
        return ComposeTrueColour(image, mask, rect, useLayerMask);
    return ComposePalette(image, mask, rect);
}

// Lays the fill down first and the layer's picture over it, row by row through the blend engine.
// Parameter errors and lack of memory are reported before the first pixel is written.
VeloqErrorCode CRasterLayer::ComposeTrueColour(CRasterDesc* image, CRasterDesc* mask,
                                               const RECT* rect, BYTE useLayerMask)
{
    ComposeContext context;
    VeloqErrorCode code = PrepareComposition(&context, rect, useLayerMask, false);
    if (code != VE_SUCCESS || context.nothing)
        return code;
    // Comes after the test for nothing to draw, so in that case null or small buffers are
    // accepted.
    if (!CoversRequest(image, mask, context.requested))
        return VE_INVALID_PARAMETER;
    const int p = context.pixelSize;
    Destination to(*image, context.requested, context.bits);
    Destination toMask(*mask, context.requested, 8);

    DibView picture(GetImage(), kUnit);
    DibView coverage(GetMask(), kUnit);
    DibView layerMask(context.layerMask ? GetLayerMask() : nullptr, kUnit);
    const CRect& part = context.layerPart;
    bool drawPicture = !part.IsRectEmpty();
    // The picture is checked only if it will be drawn, so an active fill can be composed where the
    // layer's picture contributes nothing.
    if (drawPicture && (!PictureFits(picture, coverage, GetMask() != nullptr, context.bits) ||
                        (context.layerMask && (!layerMask || layerMask.bits() != 8))))
        return VE_INVALID_PARAMETER;

    // Every scratch row is had before anything is written, so the composition never stops
    // half way.
    CRect fillPart = FillArea(m_fill, context.clipped);
    DibView fillMask(fillPart.IsRectEmpty() ? nullptr : m_fill.GetMaskHandle(), kUnit);
    if (!CutToFillMask(m_fill, fillMask, &fillPart))
        return VE_INVALID_PARAMETER;
    size_t fillWidth = fillPart.IsRectEmpty() ? 0 : static_cast<size_t>(fillPart.Width());
    // The colour row takes p bytes per pixel, the coverage row one. Without a fill both are
    // one-byte dummies, so the test below fails only when memory runs out.
    ScratchRow fillColour(fillWidth * p), fillCoverage(fillWidth);
    ScratchRow scratch(context.layerMask ? static_cast<size_t>(part.Width()) : 0);
    if (!fillColour || !fillCoverage || !scratch)
        return VE_OUT_OF_MEMORY;

    BlendRowParams block;
    if (!fillPart.IsRectEmpty()) {
        int mode = 0;
        BlendRowFunction row = RowFor(m_fill.GetBlendMode(), p, &mode);
        BYTE blue, green, red;
        m_fill.GetColour(&blue, &green, &red);
        // A grey canvas takes the fill colour's grey level.
        if (p == 1)
            blue = GreyOf(blue, green, red);
        const RECT& at = m_fill.GetPosition();
        for (LONG y = fillPart.top; y < fillPart.bottom; ++y) {
            BYTE* destination = to.Row(y);
            BYTE* destinationMask = toMask.Row(y);
            if (destination == nullptr || destinationMask == nullptr)
                continue;
            // Null stands for a fill without a mask. Otherwise the pointer starts at the fill
            // part's first column, counted from the mask's left edge at one byte per pixel.
            const BYTE* source =
                fillMask ? fillMask.RowFromTop(y - at.top) + (fillPart.left - at.left) : nullptr;
            // The fill's own value goes in here together with its mask; the layer's opacity is
            // handed to the blend block separately.
            FillSolidRow(source, fillColour.get(), fillCoverage.get(), fillPart.Width(),
                         m_fill.GetValue(), blue, green, red, p);
            // Column 0 of both buffers is the left edge of the request. With that edge at 100 and
            // the fill part starting at 120, a 24-bit image is entered at byte 60 and the mask at
            // byte 20.
            FillBlendBlock(&block, destination + (fillPart.left - to.rect.left) * p,
                           destinationMask + (fillPart.left - toMask.rect.left), fillColour.get(),
                           fillCoverage.get(), fillPart.Width(), m_bOpacity, GetBlendRanges(),
                           fillPart.left, y, 0, mode, nullptr, 1);
            row(&block);
        }
    }
    if (!drawPicture)
        return VE_SUCCESS;

    int mode = 0;
    BlendRowFunction row = RowFor(m_bBlendMode, p, &mode);
    const CRect& area = context.area;
    for (LONG y = part.top; y < part.bottom; ++y) {
        BYTE* destination = to.Row(y);
        BYTE* destinationMask = toMask.Row(y);
        if (destination == nullptr || destinationMask == nullptr)
            continue;
        // Picture coordinates: a part starting at 60 in a layer positioned at 40 reads from column
        // 20. The part was cut to the picture's extent, so neither value leaves the picture.
        LONG sx = part.left - m_rcPosition.left;
        LONG sy = y - m_rcPosition.top;
        const BYTE* source = picture.RowFromTop(sy) + sx * p;
        const BYTE* sourceMask = GetMask() != nullptr ? coverage.RowFromTop(sy) + sx : nullptr;
        // The layer's own coverage and the layer mask are combined in the scratch row, which then
        // replaces sourceMask for this row. The stored masks are not changed.
        if (context.layerMask) {
            BYTE* cover = scratch.get();
            bool rowInside = y >= area.top && y < area.bottom;
            // Rows outside the area may not exist in the mask, so the pointer is only formed
            // inside. It points at the mask's first column, hence the subtraction of
            // m_rcLayerMask.left below.
            const BYTE* lm = rowInside ? layerMask.RowFromTop(y - m_rcLayerMask.top) : nullptr;
            for (LONG x = part.left; x < part.right; ++x) {
                unsigned m = sourceMask != nullptr ? sourceMask[x - part.left] : 255;
                // Inside the area both coverages are multiplied. Outside it, show-outside keeps
                // the layer's own coverage, so 200 stays 200, or it becomes 0.
                if (rowInside && x >= area.left && x < area.right)
                    cover[x - part.left] = Product(m, lm[x - m_rcLayerMask.left]);
                else
                    cover[x - part.left] = m_nShowOutside != 0 ? static_cast<BYTE>(m) : 0;
            }
            sourceMask = cover;
        }
        // The closing 1 is the canvas step between neighbouring pixels; the reduced variant passes
        // n there.
        FillBlendBlock(&block, destination + (part.left - to.rect.left) * p,
                       destinationMask + (part.left - toMask.rect.left), source, sourceMask,
                       part.Width(), m_bOpacity, GetBlendRanges(), part.left, y, 0, mode, nullptr,
                       1);
        row(&block);
    }
    return VE_SUCCESS;
}

// Indices cannot be mixed, so a pixel is either copied or left alone. Blend mode, opacity, fill
// and layer mask play no part here.
VeloqErrorCode CRasterLayer::ComposePalette(CRasterDesc* image, CRasterDesc* mask, const RECT* rect)
{
    ComposeContext context;
    VeloqErrorCode code = PrepareComposition(&context, rect, 0, true);
    if (code != VE_SUCCESS || context.nothing)
        return code;
    if (!CoversRequest(image, mask, context.requested))
        return VE_INVALID_PARAMETER;
    DibView picture(GetImage(), kUnit);
    DibView coverage(GetMask(), kUnit);
    bool masked = GetMask() != nullptr;
    if (!PictureFits(picture, coverage, masked, context.bits))
        return VE_INVALID_PARAMETER;
    const int bits = context.bits;
    Destination to(*image, context.requested, bits);
    Destination toMask(*mask, context.requested, 8);
    const CRect& part = context.layerPart;
    for (LONG y = part.top; y < part.bottom; ++y) {
        BYTE* destination = to.Row(y);
        BYTE* destinationMask = toMask.Row(y);
        if (destination == nullptr || destinationMask == nullptr)
            continue;
        LONG sy = y - m_rcPosition.top;
        const BYTE* source = picture.RowFromTop(sy);
        const BYTE* sourceMask = masked ? coverage.RowFromTop(sy) : nullptr;
        LONG dx = part.left - to.rect.left;
        LONG sx = part.left - m_rcPosition.left;
        // Only whole-byte indices without a mask can be copied as a block. At 1 and 4 bits several
        // pixels share a byte, and a mask has to be asked for each pixel.
        if (!masked && bits == 8) {
            std::memcpy(destination + dx, source + sx, static_cast<size_t>(part.Width()));
            std::memset(destinationMask + dx, 255, static_cast<size_t>(part.Width()));
            continue;
        }
        for (LONG i = 0; i < part.Width(); ++i) {
            // Coverage is a switch here: 0 leaves index and destination mask untouched, while any
            // other value, even 1, copies the index and sets the mask to 255.
            if (sourceMask != nullptr && sourceMask[sx + i] == 0)
                continue;
            // Columns are counted in pixels, so both row pointers stay at the start of their rows.
            vdibcore::WritePackedIndex(destination, dx + i, bits,
                                       vdibcore::ReadPackedIndex(source, sx + i, bits));
            destinationMask[dx + i] = 255;
        }
    }
    return VE_SUCCESS;
}

// Composes a view shrunk by picking every n-th canvas pixel, with no averaging. rowImage and
// rowMask are the caller's work rows: each output row gathers the fill's pixels there first, then
// the picture's, overwriting what was there.
VeloqErrorCode CRasterLayer::ComposeTrueColourReduced(int16_t scale, CRasterDesc* image,
                                                      CRasterDesc* mask, const RECT* rect,
                                                      BYTE useLayerMask, CRasterDesc* rowImage,
                                                      CRasterDesc* rowMask)
{
    ComposeContext context;
    VeloqErrorCode code = PrepareComposition(&context, rect, useLayerMask, false);
    if (code != VE_SUCCESS || context.nothing)
        return code;
    // The scale must be negative: -1 is full size, -4 takes every fourth pixel. A null buffer in
    // image or mask is not an error here; OutputRow then returns null and the rows are skipped.
    if (image == nullptr || mask == nullptr || rowImage == nullptr || rowMask == nullptr ||
        rowImage->m_pBuffer == nullptr || rowMask->m_pBuffer == nullptr || scale > -1)
        return VE_INVALID_PARAMETER;
    const LONG n = -static_cast<LONG>(scale);
    const int p = context.pixelSize;
    // Kept within the work rows, since every output pixel is gathered there before blending.
    const LONG outWidth =
        std::min(image->m_nWidth, std::min(rowImage->m_nWidth, rowMask->m_nWidth));
    Destination to(*image, context.requested, context.bits);
    Destination toMask(*mask, context.requested, 8);

    DibView picture(GetImage(), kUnit);
    DibView coverage(GetMask(), kUnit);
    DibView layerMask(context.layerMask ? GetLayerMask() : nullptr, kUnit);
    const CRect& part = context.layerPart;
    bool drawPicture = !part.IsRectEmpty();
    if (drawPicture && (!PictureFits(picture, coverage, GetMask() != nullptr, context.bits) ||
                        (context.layerMask && (!layerMask || layerMask.bits() != 8))))
        return VE_INVALID_PARAMETER;
    CRect fillPart = FillArea(m_fill, context.clipped);
    DibView fillMask(fillPart.IsRectEmpty() ? nullptr : m_fill.GetMaskHandle(), kUnit);
    if (!CutToFillMask(m_fill, fillMask, &fillPart))
        return VE_INVALID_PARAMETER;

    BYTE* gathered = rowImage->m_pBuffer;
    BYTE* gatheredMask = rowMask->m_pBuffer;
    const RECT& r = context.requested;
    const CRect& area = context.area;
    BlendRowParams block;
    for (LONG y = 0; y < image->m_nHeight; ++y) {
        // With the request starting at 10 and n = 4, output rows 0, 1 and 2 show canvas rows 10,
        // 14 and 18. The loop ends at the request's bottom edge even if the image has rows left.
        LONG cy = r.top + n * y;
        if (cy >= r.bottom)
            break;
        if (cy < context.clipped.top || cy >= context.clipped.bottom)
            continue;
        BYTE* destination = to.OutputRow(y);
        BYTE* destinationMask = toMask.OutputRow(y);
        if (destination == nullptr || destinationMask == nullptr)
            continue;
        // Drawn before the picture's own row test, so the fill also appears on rows the picture
        // does not reach.
        if (!fillPart.IsRectEmpty() && cy >= fillPart.top && cy < fillPart.bottom) {
            int mode = 0;
            BlendRowFunction row = RowFor(m_fill.GetBlendMode(), p, &mode);
            BYTE blue, green, red;
            m_fill.GetColour(&blue, &green, &red);
            if (p == 1)
                blue = GreyOf(blue, green, red);
            const RECT& at = m_fill.GetPosition();
            const BYTE* source = fillMask ? fillMask.RowFromTop(cy - at.top) : nullptr;
            for (LONG x = 0; x < outWidth; ++x) {
                LONG cx = r.left + n * x;
                BYTE m = 0;
                // Columns beside the fill keep coverage 0. Inside, a missing mask counts as 255,
                // so the fill's value alone decides.
                if (cx >= fillPart.left && cx < fillPart.right)
                    m = Product(source != nullptr ? source[cx - at.left] : 255, m_fill.GetValue());
                gatheredMask[x] = m;
                if (p == 1) {
                    gathered[x] = blue;
                } else {
                    gathered[3 * x] = blue;
                    gathered[3 * x + 1] = green;
                    gathered[3 * x + 2] = red;
                }
            }
            // Unlike at full size, the destination needs no column offset: the gathered row starts
            // at output column 0, which is r.left, and spans the whole output width.
            FillBlendBlock(&block, destination, destinationMask, gathered, gatheredMask, outWidth,
                           m_bOpacity, GetBlendRanges(), r.left, cy, 0, mode, nullptr,
                           static_cast<int16_t>(n));
            row(&block);
        }
        if (!drawPicture || cy < part.top || cy >= part.bottom)
            continue;
        LONG sy = cy - m_rcPosition.top;
        const BYTE* source = picture.RowFromTop(sy);
        const BYTE* sourceMask = GetMask() != nullptr ? coverage.RowFromTop(sy) : nullptr;
        bool rowInside = context.layerMask && cy >= area.top && cy < area.bottom;
        const BYTE* lm = rowInside ? layerMask.RowFromTop(cy - m_rcLayerMask.top) : nullptr;
        for (LONG x = 0; x < outWidth; ++x) {
            LONG cx = r.left + n * x;
            // The work rows still hold the fill's or an earlier row's pixels, so columns beside
            // the picture must be reset to coverage 0.
            if (cx < part.left || cx >= part.right) {
                gatheredMask[x] = 0;
                std::memset(gathered + x * p, 0, static_cast<size_t>(p));
                continue;
            }
            LONG sx = cx - m_rcPosition.left;
            std::memcpy(gathered + x * p, source + sx * p, static_cast<size_t>(p));
            unsigned m = sourceMask != nullptr ? sourceMask[sx] : 255;
            // The same rule as at full size: the product inside the mask's area, and outside it
            // the layer's own coverage or 0, depending on show-outside.
            if (context.layerMask) {
                if (rowInside && cx >= area.left && cx < area.right)
                    m = Product(m, lm[cx - m_rcLayerMask.left]);
                else if (m_nShowOutside == 0)
                    m = 0;
            }
            gatheredMask[x] = static_cast<BYTE>(m);
        }
        int mode = 0;
        BlendRowFunction row = RowFor(m_bBlendMode, p, &mode);
        FillBlendBlock(&block, destination, destinationMask, gathered, gatheredMask, outWidth,
                       m_bOpacity, GetBlendRanges(), r.left, cy, 0, mode, nullptr,
                       static_cast<int16_t>(n));
        row(&block);
    }
    return VE_SUCCESS;
}

// Picks every n-th pixel as the true-colour variant does, but copies indices straight into the
// output. With nothing to blend, it needs no work rows.
VeloqErrorCode CRasterLayer::ComposePaletteReduced(int16_t scale, CRasterDesc* image,
                                                   CRasterDesc* mask, const RECT* rect)
{
    ComposeContext context;
    VeloqErrorCode code = PrepareComposition(&context, rect, 0, true);
    if (code != VE_SUCCESS || context.nothing)
        return code;
    if (image == nullptr || mask == nullptr || scale > -1)
        return VE_INVALID_PARAMETER;
    DibView picture(GetImage(), kUnit);
    DibView coverage(GetMask(), kUnit);
    bool masked = GetMask() != nullptr;
    if (!PictureFits(picture, coverage, masked, context.bits))
        return VE_INVALID_PARAMETER;
    const LONG n = -static_cast<LONG>(scale);
    const int bits = context.bits;
    Destination to(*image, context.requested, bits);
    Destination toMask(*mask, context.requested, 8);
    const RECT& r = context.requested;
    const CRect& part = context.layerPart;
    for (LONG y = 0; y < image->m_nHeight; ++y) {
        LONG cy = r.top + n * y;
        if (cy >= r.bottom)
            break;
        // The picture is all there is to draw, so rows outside its part leave the output and its
        // mask as they were.
        if (cy < part.top || cy >= part.bottom)
            continue;
        BYTE* destination = to.OutputRow(y);
        BYTE* destinationMask = toMask.OutputRow(y);
        if (destination == nullptr || destinationMask == nullptr)
            continue;
        LONG sy = cy - m_rcPosition.top;
        const BYTE* source = picture.RowFromTop(sy);
        const BYTE* sourceMask = masked ? coverage.RowFromTop(sy) : nullptr;
        for (LONG x = 0; x < image->m_nWidth && x < mask->m_nWidth; ++x) {
            // With r.left = 0 and n = 2, output column 5 is canvas column 10; for a layer
            // positioned at 4 that is picture column 6.
            LONG cx = r.left + n * x;
            if (cx < part.left || cx >= part.right)
                continue;
            LONG sx = cx - m_rcPosition.left;
            if (sourceMask != nullptr && sourceMask[sx] == 0)
                continue;
            // The target column is the output's x and the source column the picture's sx, both
            // counted in pixels at any palette depth.
            vdibcore::WritePackedIndex(destination, x, bits,
                                       vdibcore::ReadPackedIndex(source, sx, bits));
            destinationMask[x] = 255;
        }
    }
    return VE_SUCCESS;
}
