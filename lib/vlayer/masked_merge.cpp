#include <vlayer/masked_merge.h>

#include <vlayer/adjustment_pass.h>

#include "blend_kernels.h"

#include <vdibcore/dib_layout.h>
#include <vdibcore/dib_view.h>
#include <vdibcore/packed_dib.h>
#include <vdibcore/packed_index.h>

#include <palisk_guards.h>
#include <winbase.h>

#include <algorithm>
#include <cstring>
#include <optional>

using namespace vlayer;

namespace {

constexpr const char* kUnit = "DIBFunctions";

// A DIB opened later in a routine, or never: the core's view once it is.
class Image
{
  public:
    // Opening again replaces the former view. A failed open still leaves a view object behind,
    // which is why IsOpen also looks at the data pointer.
    bool Open(MemoryHandle handle)
    {
        m_view.emplace(handle, kUnit);
        return static_cast<bool>(*m_view);
    }
    // A DIB that opens but is not 8-bit gives false and stays open, so callers must go by this
    // answer and not by IsOpen afterwards.
    bool OpenMask(MemoryHandle handle) { return Open(handle) && m_view->bits() == 8; }
    void Close() { m_view.reset(); }

    bool IsOpen() const { return m_view && m_view->data() != nullptr; }
    // The accessors from here on dereference the view unchecked: call them only after a successful
    // Open.
    int64_t Width() const { return m_view->width(); }
    int64_t Height() const { return m_view->height(); }
    uint32_t Bits() const { return m_view->bits(); }
    BYTE* Block() const { return m_view->data(); }
    uint64_t BlockSize() const { return m_view->size(); }
    // Row y counted from the top.
    BYTE* Row(int64_t y) const { return m_view->RowFromTop(y); }

  private:
    std::optional<vdibcore::DibView> m_view;
};

// Reading the division table before it is built would read through a null address.
bool TablesBuilt()
{
    return DivisionTables.quotients != nullptr;
}

// The part of a merge that survives clipping, in pixels. Source and mask have separate read
// positions because a destination-sized source is read at the placement while its smaller mask is
// read from the mask's own corner.
struct Placement
{
    int64_t x = 0; // destination column of the first pixel
    int64_t y = 0; // destination row (from the top) of the first row
    int64_t width = 0;
    int64_t height = 0;
    int64_t sourceX = 0; // where the source is read
    int64_t sourceY = 0;
    int64_t maskX = 0; // where the source mask is read
    int64_t maskY = 0;
};

// Clips an extent placed at (left, top) against a destination; false when nothing is left.
// Reading the source at the placement itself keeps a destination-sized source aligned with the
// destination also where the placement is clipped at the left or top.
bool Clip(int64_t left, int64_t top, int64_t width, int64_t height, int64_t destinationWidth,
          int64_t destinationHeight, bool sourceAtPlacement, Placement* placement)
{
    // Worked out in a local, so the caller's placement stays as it was when false is returned.
    Placement p;
    p.x = left;
    p.y = top;
    p.width = width;
    p.height = height;
    // The far edge is cut before the near one, while x may still be negative; the two cuts then
    // add up. With left = -10, width = 50 and a destination 30 wide, the width becomes 30 + 10 =
    // 40 here, then 40 - 10 = 30 below, read from source column 10.
    if (p.x + p.width > destinationWidth)
        p.width = destinationWidth - p.x;
    if (p.x < 0) {
        p.maskX = p.sourceX = -p.x;
        p.width += p.x;
        p.x = 0;
    }
    if (p.y + p.height > destinationHeight)
        p.height = destinationHeight - p.y;
    if (p.y < 0) {
        p.maskY = p.sourceY = -p.y;
        p.height += p.y;
        p.y = 0;
    }
    // An extent wholly outside the destination ends with a zero or negative size here, whichever
    // side it lies on.
    if (p.width <= 0 || p.height <= 0)
        return false;
    // Only the source position is replaced; maskX and maskY keep the clipped-off amount. A mask
    // placed at left = -10 is read from column 10 while source and destination are both at column
    // 0.
    if (sourceAtPlacement) {
        p.sourceX = p.x;
        p.sourceY = p.y;
    }
    *placement = p;
    return true;
}

} // namespace

VeloqErrorCode MergeDib(MemoryHandle destination, MemoryHandle destinationMask, MemoryHandle source,
                        MemoryHandle sourceMask, int32_t opacity, int32_t mode, LONG left, LONG top,
                        LONG right, LONG bottom, BOOL keepDestinationMask,
                        const BlendRanges* ranges, const void* reserved,
                        const AdjustmentRecord* adjustment)
{
    return MergeDibUsing(BlendPath::Fast, destination, destinationMask, source, sourceMask, opacity,
                         mode, left, top, right, bottom, keepDestinationMask, ranges, reserved,
                         adjustment);
}

// Works in stages: validate, choose the row function, lay out and clip, make a working source if
// needed, then run the rows. Opacity, mode and ranges act only through the blend rows; a palette
// merge checks the opacity's range but otherwise ignores them.
VeloqErrorCode MergeDibUsing(BlendPath path, MemoryHandle destination, MemoryHandle destinationMask,
                             MemoryHandle source, MemoryHandle sourceMask, int32_t opacity,
                             int32_t mode, LONG left, LONG top, LONG, LONG,
                             BOOL keepDestinationMask, const BlendRanges* ranges, const void*,
                             const AdjustmentRecord* adjustment)
{
    if (destination == nullptr || (source == nullptr && adjustment == nullptr))
        return VE_INVALID_PARAMETER;
    if (!TablesBuilt() || opacity < 0 || opacity > 255)
        return VE_INVALID_PARAMETER;

    // Every refusal comes before a pixel is read or anything is made.
    Image target;
    if (!target.Open(destination))
        return VE_INVALID_PARAMETER;
    const bool grey = IsGreyDib(destination);
    const uint32_t bits = target.Bits();
    // Key 9 marks an 8-bit grey DIB, so that it is blended as levels while an 8-bit palette DIB
    // has its indices copied.
    const uint32_t key = grey ? 9 : bits;
    if (key != 1 && key != 4 && key != 8 && key != 9 && key != 24)
        return VE_INVALID_PARAMETER;
    const bool blending = key == 9 || key == 24;
    const int pixelSize = key == 24 ? 3 : 1;
    const int64_t width = target.Width();
    const int64_t height = target.Height();

    Image targetMask;
    if (destinationMask != nullptr) {
        // The destination mask is addressed with the destination's own columns and rows, so its
        // size must match exactly.
        if (!targetMask.OpenMask(destinationMask) || targetMask.Width() != width ||
            targetMask.Height() != height)
            return VE_INVALID_PARAMETER;
    }
    Image coverage;
    // Only the depth is checked here; whether the mask's size fits depends on the source and is
    // settled at the layout.
    if (sourceMask != nullptr && !coverage.OpenMask(sourceMask))
        return VE_INVALID_PARAMETER;

    // Without a source, or with an adjustment on 24 bits, a white image of the destination's
    // size stands in for the source; on a grey destination it is grey white.
    const bool scratch = source == nullptr || (adjustment != nullptr && bits == 24);
    bool greyCopy = false;
    int64_t sourceWidth = width;
    int64_t sourceHeight = height;
    // With a scratch image the given source is not opened at all, so its depth and size do not
    // matter, and the source size stays that of the destination.
    if (!scratch) {
        Image probe;
        if (!probe.Open(source))
            return VE_INVALID_PARAMETER;
        if (grey) {
            if (probe.Bits() != 8 && probe.Bits() != 24)
                return VE_INVALID_PARAMETER;
            greyCopy = probe.Bits() == 24;
        } else if (probe.Bits() != bits) {
            return VE_INVALID_PARAMETER;
        }
        sourceWidth = probe.Width();
        sourceHeight = probe.Height();
    }

    BlendRowParams block{};
    BlendRowFunction row = nullptr;
    if (adjustment != nullptr) {
        // Palette destinations have no adjustment rows.
        if (!blending)
            return VE_INVALID_PARAMETER;
        // This also stores functions in the block, which FillBlendBlock leaves alone when given an
        // adjustment. The one block must therefore be kept for the whole merge and not cleared
        // between rows.
        row = SelectAdjustRow(&block, adjustment->type, mode, pixelSize);
        if (row == nullptr || !AdjustmentTablesPresent(*adjustment))
            return VE_INVALID_PARAMETER;
    } else if (blending) {
        row = SelectBlendRow(mode, pixelSize, path);
        if (row == nullptr)
            return VE_INVALID_PARAMETER;
    }

    // The layout: the whole source, or only the mask's rectangle of a destination-sized source.
    const int64_t maskWidth = coverage.IsOpen() ? coverage.Width() : width;
    const int64_t maskHeight = coverage.IsOpen() ? coverage.Height() : height;
    int64_t extentWidth = sourceWidth;
    int64_t extentHeight = sourceHeight;
    bool sourceAtPlacement = false;
    // For a 100 x 100 destination and source with a 20 x 20 mask, the extent is 20 x 20 and the
    // source is read at the place where the mask lands. Without a mask, maskWidth and maskHeight
    // are the destination's, so a smaller source differs from them too and simply keeps its own
    // extent.
    if (maskWidth != sourceWidth || maskHeight != sourceHeight) {
        if (sourceWidth == width && sourceHeight == height) {
            extentWidth = maskWidth;
            extentHeight = maskHeight;
            sourceAtPlacement = true;
        } else if (coverage.IsOpen()) {
            return VE_INVALID_PARAMETER;
        }
    }
    Placement at;
    // Nothing to draw counts as success, and is answered before any working copy is made.
    if (!Clip(left, top, extentWidth, extentHeight, width, height, sourceAtPlacement, &at))
        return VE_SUCCESS;

    // Declared before the view that reads it, so that on return the view is destroyed first and
    // the block after it.
    palisk::OwnedBlock made(kUnit);
    MemoryHandle read = source;
    if (scratch) {
        // NewDib's sizes are 16-bit.
        if (width > 0xFFFF || height > 0xFFFF)
            return VE_OUT_OF_MEMORY;
        MemoryHandle white = nullptr;
        if (NewDib(&white, static_cast<WORD>(width), static_cast<WORD>(height), grey ? 8 : 24,
                   grey ? TRUE : FALSE, 255, 255, 255, nullptr) != VE_SUCCESS)
            return VE_OUT_OF_MEMORY;
        made.Reset(white);
        read = white;
    } else if (greyCopy) {
        MemoryHandle copy = nullptr;
        VeloqErrorCode code = GreyscaleDib(nullptr, source, &copy);
        if (code != VE_SUCCESS)
            return code;
        made.Reset(copy);
        read = copy;
    }
    Image picture;
    if (!picture.Open(read))
        return VE_INVALID_PARAMETER;

    // Used by the palette loop only; the blend rows get the same wish through the block's
    // keepMask.
    const bool writeMask = targetMask.IsOpen() && keepDestinationMask == 0;
    for (int64_t j = 0; j < at.height; ++j) {
        BYTE* to = target.Row(at.y + j);
        BYTE* toMask = targetMask.IsOpen() ? targetMask.Row(at.y + j) : nullptr;
        const BYTE* from = picture.Row(at.sourceY + j);
        const BYTE* fromMask = coverage.IsOpen() ? coverage.Row(at.maskY + j) : nullptr;
        if (blending) {
            // Image columns are scaled by pixelSize, while masks hold one byte per pixel.
            FillBlendBlock(&block, to + at.x * pixelSize, toMask ? toMask + at.x : nullptr,
                           from + at.sourceX * pixelSize, fromMask ? fromMask + at.maskX : nullptr,
                           static_cast<int32_t>(at.width), opacity, ranges,
                           static_cast<int32_t>(at.sourceX), static_cast<int32_t>(at.sourceY + j),
                           keepDestinationMask ? 1 : 0, mode, adjustment, 1);
            row(&block);
        } else if (fromMask == nullptr && bits == 8) {
            // Without a source mask the whole span is copied and the destination mask is left
            // alone. memmove allows the two spans to overlap, as when a DIB is merged onto itself.
            std::memmove(to + at.x, from + at.sourceX, static_cast<size_t>(at.width));
        } else {
            // Pixel by pixel, so that bit and nibble offsets of the two images may differ.
            for (int64_t i = 0; i < at.width; ++i) {
                // Palette indices cannot be mixed, so coverage acts as a switch: any non-zero
                // value writes the index in full.
                BYTE m = fromMask ? fromMask[at.maskX + i] : 255;
                if (m == 0)
                    continue;
                vdibcore::WritePackedIndex(to, at.x + i, bits,
                                           vdibcore::ReadPackedIndex(from, at.sourceX + i, bits));
                // The source's coverage replaces the destination's here; it is not united with it
                // as in the blend rows.
                if (fromMask && writeMask)
                    toMask[at.x + i] = m;
            }
        }
    }
    return VE_SUCCESS;
}

VeloqErrorCode PlaceDib(MemoryHandle destination, MemoryHandle source, MemoryHandle* result,
                        const RECT& destinationRect, const RECT& sourceRect, BOOL fillOutside,
                        BOOL fillValue)
{
    // Cleared first, so the caller finds null there after any refusal.
    if (result != nullptr)
        *result = nullptr;
    if (destination == nullptr || source == nullptr || !TablesBuilt())
        return VE_INVALID_PARAMETER;
    Image original;
    Image factor;
    if (!original.OpenMask(destination) || !factor.OpenMask(source))
        return VE_INVALID_PARAMETER;

    palisk::OwnedBlock copy(kUnit);
    Image copied;
    const Image* target = &original;
    if (result != nullptr) {
        copy.Reset(PLK_GlobalAlloc(palisk::kMoveableZeroed,
                                   static_cast<unsigned long>(original.BlockSize()), kUnit,
                                   __LINE__));
        palisk::LockedBlock to(copy.get(), kUnit);
        // A failed allocation is caught here too, as a block that cannot be locked.
        if (!to)
            return VE_OUT_OF_MEMORY;
        std::memcpy(to.data(), original.Block(), original.BlockSize());
        to.Unlock();
        if (!copied.OpenMask(copy.get()))
            return VE_OUT_OF_MEMORY;
        original.Close();
        target = &copied;
    }

    // Each rectangle clipped to its own mask's extent.
    const int64_t w = target->Width();
    const int64_t h = target->Height();
    const int64_t aLeft = destinationRect.left;
    const int64_t aTop = destinationRect.top;
    // A rectangle may be larger than its mask: left 0 and right 100 on a mask 80 wide ends at 80.
    const int64_t aRight = std::min<int64_t>(destinationRect.right, aLeft + w);
    const int64_t aBottom = std::min<int64_t>(destinationRect.bottom, aTop + h);
    const int64_t bLeft = sourceRect.left;
    const int64_t bTop = sourceRect.top;
    const int64_t bRight = std::min<int64_t>(sourceRect.right, bLeft + factor.Width());
    const int64_t bBottom = std::min<int64_t>(sourceRect.bottom, bTop + factor.Height());
    const int64_t left = std::max(aLeft, bLeft);
    const int64_t top = std::max(aTop, bTop);
    const int64_t right = std::min(aRight, bRight);
    const int64_t bottom = std::min(aBottom, bBottom);

    // When the rectangles do not meet, even the outside fill is skipped, yet a requested result
    // still receives the unchanged copy.
    if (right > left && bottom > top) {
        if (fillOutside) {
            const BYTE fill = fillValue ? 255 : 0;
            // The source rectangle in the target's columns and rows, kept within them.
            const int64_t x0 = std::clamp<int64_t>(bLeft - aLeft, 0, w);
            // The lower bound x0 keeps the span from turning negative. A source rectangle from -20
            // to 50 over an 80-wide target at 0 gives x0 = 0 and x1 = 50, so columns 50 to 79 are
            // filled.
            const int64_t x1 = std::clamp<int64_t>(bRight - aLeft, x0, w);
            const int64_t y0 = std::clamp<int64_t>(bTop - aTop, 0, h);
            const int64_t y1 = std::clamp<int64_t>(bBottom - aTop, y0, h);
            for (int64_t y = 0; y < h; ++y) {
                BYTE* line = target->Row(y);
                if (y < y0 || y >= y1) {
                    std::memset(line, fill, static_cast<size_t>(w));
                } else {
                    std::memset(line, fill, static_cast<size_t>(x0));
                    std::memset(line + x1, fill, static_cast<size_t>(w - x1));
                }
            }
        }
        const BYTE* quotients = DivisionTables.quotients;
        for (int64_t y = top; y < bottom; ++y) {
            // Common coordinates become each mask's own by subtracting its rectangle's corner.
            // With the target at 0 and the source at 50, column 50 of the target meets column 0 of
            // the source.
            BYTE* line = target->Row(y - aTop) + (left - aLeft);
            const BYTE* by = factor.Row(y - bTop) + (left - bLeft);
            for (int64_t x = 0; x < right - left; ++x)
                line[x] = quotients[line[x] * by[x]];
        }
    }
    // The view is closed before the handle passes to the caller, so no view of ours is left on a
    // block we no longer own.
    copied.Close();
    if (result != nullptr)
        *result = copy.Release();
    return VE_SUCCESS;
}

namespace {

// Opens an 8- or 24-bit image and an 8-bit mask of its size; false otherwise.
bool OpenImageAndMask(MemoryHandle image, MemoryHandle mask, int32_t level, Image* picture,
                      Image* coverage)
{
    // The level's range matters to the table: with it kept, the index in PremultiplyDibMask cannot
    // exceed 255 x 255.
    if (image == nullptr || mask == nullptr || level < 0 || level > 255)
        return false;
    if (!picture->Open(image) || (picture->Bits() != 8 && picture->Bits() != 24))
        return false;
    // OpenMask has to come first in this chain, because Width and Height need an opened view.
    return coverage->OpenMask(mask) && coverage->Width() == picture->Width() &&
           coverage->Height() == picture->Height();
}

} // namespace

VeloqErrorCode PremultiplyDibMask(MemoryHandle image, MemoryHandle mask, int32_t level)
{
    Image picture;
    Image coverage;
    if (!TablesBuilt() || !OpenImageAndMask(image, mask, level, &picture, &coverage))
        return VE_INVALID_PARAMETER;
    const int channels = picture.Bits() == 24 ? 3 : 1;
    const BYTE* quotients = DivisionTables.quotients;
    const uint32_t flat = static_cast<uint32_t>(level);
    for (int64_t y = 0; y < picture.Height(); ++y) {
        BYTE* p = picture.Row(y);
        const BYTE* m = coverage.Row(y);
        for (int64_t x = 0; x < picture.Width(); ++x, p += channels) {
            const uint32_t alpha = m[x];
            // Only a shortcut: full coverage would give the same byte back through the table.
            if (alpha == 255)
                continue;
            // The two weights add up to 255, so the sum stays within 65025. Level 255, mask 128
            // and p = 0 give 127 x 255 = 32385, which the table turns into 127.
            for (int c = 0; c < channels; ++c)
                p[c] = quotients[(255 - alpha) * flat + p[c] * alpha];
        }
    }
    return VE_SUCCESS;
}

VeloqErrorCode UnpremultiplyDibMask(MemoryHandle image, MemoryHandle mask, int32_t level)
{
    Image picture;
    Image coverage;
    if (!OpenImageAndMask(image, mask, level, &picture, &coverage))
        return VE_INVALID_PARAMETER;
    const int channels = picture.Bits() == 24 ? 3 : 1;
    for (int64_t y = 0; y < picture.Height(); ++y) {
        BYTE* p = picture.Row(y);
        const BYTE* m = coverage.Row(y);
        for (int64_t x = 0; x < picture.Width(); ++x, p += channels) {
            const int32_t alpha = m[x];
            // Zero coverage would divide by zero, and the flat level left there holds nothing of
            // the former colour.
            if (alpha == 0)
                continue;
            // Signed arithmetic, since p may lie below level: level 255, mask 128 and p = 127 give
            // 255 + (-128 x 255 / 128) = 0. Rounding in the stored byte is magnified by small
            // masks, so results can leave the byte range and are clamped: level 0, mask 100 and p
            // = 200 give 510, stored as 255.
            for (int c = 0; c < channels; ++c)
                p[c] = static_cast<BYTE>(std::clamp(level + (p[c] - level) * 255 / alpha, 0, 255));
        }
    }
    return VE_SUCCESS;
}
