/*
 * Creates, converts, masks and merges DIBs held in global memory handles. The public functions
 * that make an image refuse a null result pointer and clear the result before working, so an early
 * failure leaves null there. Pixel work goes through DibView, which supplies rows counted from the
 * top, and both mask makers share one helper that differs only in the test for clear pixels.
 * FillDib and MergeThroughMask instead change an existing image in place.
 */
#include <model/image_services.h>

#include <model/dib_operations.h>
#include <model/layer_library.h>

#include <vdibcore/dib_layout.h>
#include <vdibcore/dither.h>
#include <vdibcore/division_tables.h>
#include <vdibcore/packed_dib.h>
#include <vdibcore/packed_index.h>
#include <vlayer/blend_engine.h>

#include <algorithm>

#include <palisk_guards.h>
#include <vdibcore/dib_view.h>

using vdibcore::DibView;

namespace {

constexpr const char* kUnit = "image_services.cpp";

// Sides are later cast to WORD, where 65536 would turn into 0.
bool ValidSide(int side)
{
    return side >= 1 && side <= 0xFFFF;
}

// A new 8-bit mask of the image's size: 0 where clear(row, x) holds for the image's pixel, else
// 255.
template <typename Clear>
VeloqErrorCode MaskOfImage(const DibView& dib, MemoryHandle* result, Clear clear)
{
    MemoryHandle mask = nullptr;
    // The mask begins at 255 everywhere, so the loop writes only the clear pixels.
    VeloqErrorCode code = CreateMaskOfLevel(&mask, LONG(dib.width()), LONG(dib.height()), 255);
    if (code != VE_SUCCESS)
        return code;
    palisk::OwnedBlock made(mask, kUnit);
    {
        // The inner block ends this view before the mask is handed to the caller.
        DibView coverage(mask, kUnit);
        if (!coverage)
            return VE_OUT_OF_MEMORY;
        for (int64_t y = 0; y < dib.height(); ++y) {
            const BYTE* row = dib.RowFromTop(y);
            BYTE* out = coverage.RowFromTop(y);
            for (int64_t x = 0; x < dib.width(); ++x) {
                if (clear(row, x))
                    out[x] = 0;
            }
        }
    }
    *result = made.Release();
    return VE_SUCCESS;
}

} // namespace

VeloqErrorCode CreateDibFilled(MemoryHandle* result, int width, int height, int bits, BOOL grey,
                               BYTE red, BYTE green, BYTE blue, int unused)
{
    if (result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    if (!ValidSide(width) || !ValidSide(height))
        return VE_INVALID_PARAMETER;
    return NewDib(result, WORD(width), WORD(height), bits, grey, red, green, blue, nullptr);
}

VeloqErrorCode FillDib(MemoryHandle image, int width, int height, COLORREF colour)
{
    DibView dib(image, kUnit);
    // The given size must match the image exactly; it is a check, not a region to fill.
    if (!dib || dib.bits() != 24 || dib.width() != width || dib.height() != height)
        return VE_INVALID_PARAMETER;
    for (int64_t y = 0; y < dib.height(); ++y) {
        BYTE* row = dib.RowFromTop(y);
        for (int64_t x = 0; x < dib.width(); ++x) {
            // DIB pixels are stored blue first, while a COLORREF has red in its lowest byte.
            // RGB(255, 128, 0) is therefore written as 0, 128, 255.
            row[3 * x] = GetBValue(colour);
            row[3 * x + 1] = GetGValue(colour);
            row[3 * x + 2] = GetRValue(colour);
        }
    }
    return VE_SUCCESS;
}

// The palette is used only for a depth of 8. Target depths other than 8 and 24 are refused.
VeloqErrorCode ConvertImageDepth(const RGBQUAD* palette, MemoryHandle image, MemoryHandle* result,
                                 int bits)
{
    if (result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    WORD depth = GetDibBitCount(image);
    if (depth == 0)
        return VE_INVALID_PARAMETER;
    if (bits == 24) {
        // Even when no conversion is needed the result is a separate copy, so the caller can free
        // it independently of the source.
        if (depth >= 24)
            return CopyDib(image, result);
        return EnsureDib24(image, result, nullptr);
    }
    if (bits == 8)
        return DitherDib(nullptr, image, result, 8, 0, palette, 0, FALSE, 256, 0);
    return VE_INVALID_PARAMETER;
}

VeloqErrorCode ConvertDibToDepth(MemoryHandle image, int bits, MemoryHandle* result,
                                 StatusControlBlock* status)
{
    if (result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    return ConvertDibDepth(image, bits, result, status);
}

VeloqErrorCode ConvertImageToBits(MemoryHandle image, MemoryHandle* result, int bits)
{
    if (result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    if (bits == 24)
        return ConvertImageDepth(nullptr, image, result, 24);
    // The shift gives the number of colours: 256 for 8 bits and 16 for 4.
    if (bits == 8 || bits == 4)
        return DitherDib(nullptr, image, result, bits, 0, nullptr, 0, FALSE, 1 << bits, 0);
    if (bits != 1)
        return VE_INVALID_PARAMETER;
    // One bit per pixel is reached by way of 24 bits, so that the loop below reads blue, green and
    // red directly whatever the source's table was.
    MemoryHandle raised = nullptr;
    VeloqErrorCode code = ConvertImageDepth(nullptr, image, &raised, 24);
    if (code != VE_SUCCESS)
        return code;
    // Declared before the view, so it is destroyed after it: the lock ends before the block is
    // freed.
    palisk::OwnedBlock keep(raised, kUnit);
    DibView source(raised, kUnit);
    if (!source)
        return VE_INVALID_PARAMETER;
    MemoryHandle made = nullptr;
    code = NewDib(&made, WORD(source.width()), WORD(source.height()), 1, FALSE, 0, 0, 0, nullptr);
    if (code != VE_SUCCESS)
        return code;
    DibView target(made, kUnit);
    if (!target) {
        // No guard owns this block, so it has to be freed by hand on this path.
        PLK_GlobalFree(made, kUnit, __LINE__);
        return VE_OUT_OF_MEMORY;
    }
    RGBQUAD* table = DibColours(target.data());
    // Index 0 is black and 1 white, which matches the threshold below, where light pixels get 1.
    table[0] = {0, 0, 0, 0};
    table[1] = {255, 255, 255, 0};
    for (int64_t y = 0; y < source.height(); ++y) {
        const BYTE* from = source.RowFromTop(y);
        BYTE* to = target.RowFromTop(y);
        for (int64_t x = 0; x < source.width(); ++x) {
            // The grey rule of the packed DIBs: (11 x blue + 59 x green + 30 x red) / 100.
            int grey = (11 * from[3 * x] + 59 * from[3 * x + 1] + 30 * from[3 * x + 2]) / 100;
            vdibcore::WritePackedIndex(to, x, 1, grey >= 128 ? 1 : 0);
        }
    }
    target.Unlock();
    *result = made;
    return VE_SUCCESS;
}

// Only an exact match in all three channels is cleared to 0; a pixel one step off keeps 255.
VeloqErrorCode MakeMaskFromColour(MemoryHandle image, MemoryHandle* result, COLORREF colour)
{
    if (result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    DibView dib(image, kUnit);
    if (!dib || dib.bits() != 24)
        return VE_INVALID_PARAMETER;
    return MaskOfImage(dib, result, [colour](const BYTE* row, int64_t x) {
        return row[3 * x] == GetBValue(colour) && row[3 * x + 1] == GetGValue(colour) &&
               row[3 * x + 2] == GetRValue(colour);
    });
}

// Each output pointer may be null when that value is not wanted.
VeloqErrorCode ImageInfo(MemoryHandle image, int* width, int* height, WORD* bits, BOOL* grey)
{
    DibView dib(image, kUnit, DibCheck::ColourTable);
    if (!dib)
        return VE_INVALID_PARAMETER;
    if (width != nullptr)
        *width = int(dib.width());
    if (height != nullptr)
        *height = int(dib.height());
    if (bits != nullptr)
        *bits = WORD(dib.bits());
    // IsGreyDib works from the handle itself, so the view gives up its lock first; the sizes have
    // already been read by then.
    dib.Unlock();
    if (grey != nullptr)
        *grey = IsGreyDib(image) ? TRUE : FALSE;
    return VE_SUCCESS;
}

// Width and height are minimums. The picture is neither cut nor made smaller.
VeloqErrorCode MakeLayerImage(MemoryHandle image, MemoryHandle* result, int width, int height,
                              int unused)
{
    if (result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    MemoryHandle raised = nullptr;
    VeloqErrorCode code = ConvertImageDepth(nullptr, image, &raised, 24);
    if (code != VE_SUCCESS)
        return code;
    SIZE size = GetDibSizeFromHandle(raised);
    // An image that is large enough is handed over as it is, and its ownership passes to the
    // caller.
    if (size.cx >= width && size.cy >= height) {
        *result = raised;
        return VE_SUCCESS;
    }
    // Each side takes the larger value on its own: a 100 x 50 image with a wanted size of 80 x 60
    // becomes 100 x 60.
    code = PasteIntoNewDib(raised, result, std::max<LONG>(size.cx, width),
                           std::max<LONG>(size.cy, height), 0, 0, 0);
    // The paste result is a block of its own, so the converted image is freed whether or not the
    // paste succeeded.
    PLK_GlobalFree(raised, kUnit, __LINE__);
    if (code != VE_SUCCESS)
        *result = nullptr;
    return code;
}

VeloqErrorCode MakeTransparencyMask(MemoryHandle image, MemoryHandle* result, int transparentIndex)
{
    if (result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    DibView dib(image, kUnit);
    if (!dib)
        return VE_INVALID_PARAMETER;
    const uint32_t bits = dib.bits();
    // A negative index or a depth without packed indices is no error: no pixel is clear and the
    // mask is 255 throughout.
    const bool indexed = transparentIndex >= 0 && (bits == 1 || bits == 4 || bits == 8);
    return MaskOfImage(dib, result, [=](const BYTE* row, int64_t x) {
        return indexed && int(vdibcore::ReadPackedIndex(row, x, bits)) == transparentIndex;
    });
}

VeloqErrorCode CopyBlock(MemoryHandle handle, MemoryHandle* result)
{
    if (result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    if (handle == nullptr)
        return VE_INVALID_PARAMETER;
    return DuplicateHandle(handle, result);
}

// Blends the source onto the target with its top left corner at x, y, which may be negative.
// Either mask may be null; one that is given must be 8-bit and exactly as large as its image.
VeloqErrorCode MergeThroughMask(MemoryHandle target, MemoryHandle targetMask, MemoryHandle source,
                                MemoryHandle sourceMask, int x, int y)
{
    if (target == nullptr || source == nullptr)
        return VE_INVALID_PARAMETER;
    // The tables are set up on first use and must exist before blending starts.
    if (DivisionTables.quotients == nullptr && InitDivisionTables() != VE_SUCCESS)
        return VE_OUT_OF_MEMORY;
    DibView to(target, kUnit);
    DibView toMask(targetMask, kUnit);
    DibView from(source, kUnit);
    DibView fromMask(sourceMask, kUnit);
    if (!to || !from || to.bits() != 24 || from.bits() != 24)
        return VE_INVALID_PARAMETER;
    bool haveTargetMask = targetMask != nullptr;
    bool haveSourceMask = sourceMask != nullptr;
    if ((haveTargetMask && (!toMask || toMask.bits() != 8 || toMask.width() != to.width() ||
                            toMask.height() != to.height())) ||
        (haveSourceMask && (!fromMask || fromMask.bits() != 8 || fromMask.width() != from.width() ||
                            fromMask.height() != from.height())))
        return VE_INVALID_PARAMETER;
    // The overlap is computed in 64 bits, so a large x or y plus the source size cannot overflow.
    // A 50 wide source at x = -10 on a 100 wide target gives left 0 and right 40.
    int64_t left = std::max<int64_t>(x, 0);
    int64_t top = std::max<int64_t>(y, 0);
    int64_t right = std::min<int64_t>(int64_t(x) + from.width(), to.width());
    int64_t bottom = std::min<int64_t>(int64_t(y) + from.height(), to.height());
    // A source wholly outside the target changes nothing and counts as success.
    if (left >= right || top >= bottom)
        return VE_SUCCESS;
    BlendRowFunction blend = SelectBlendRow(kBlendNormal, 3);
    if (blend == nullptr)
        return VE_INVALID_PARAMETER;
    int32_t width = int32_t(right - left);
    for (int64_t row = bottom - 1; row >= top; --row) {
        int64_t sourceRow = row - y;
        // Goes back from target to source columns: with left 0 and x = -10 reading starts at
        // source column 10, for a width of 40.
        int64_t sourceColumn = left - x;
        BlendRowParams block;
        // Pixel pointers advance three bytes per column and mask pointers one, so both refer to
        // the same pixel. An absent mask is passed as null.
        FillBlendBlock(&block, to.RowFromTop(row) + 3 * left,
                       haveTargetMask ? toMask.RowFromTop(row) + left : nullptr,
                       from.RowFromTop(sourceRow) + 3 * sourceColumn,
                       haveSourceMask ? fromMask.RowFromTop(sourceRow) + sourceColumn : nullptr,
                       width, 255, nullptr, 0, 0, 0, kBlendNormal, nullptr, 1);
        blend(&block);
    }
    return VE_SUCCESS;
}

// Visits rows from the top down. The row pointer leads into the locked image, so the visitor must
// not keep it after the scan.
int ScanDibRows(MemoryHandle image, DibRowVisitor visitor, void* context)
{
    if (visitor == nullptr)
        return VE_INVALID_PARAMETER;
    DibView dib(image, kUnit);
    if (!dib)
        return VE_INVALID_PARAMETER;
    for (int64_t y = 0; y < dib.height(); ++y) {
        int answer = visitor(context, int(y), dib.RowFromTop(y), int(dib.width()), int(dib.bits()));
        // Any answer but 0 stops the scan and is returned unchanged; 0 at the end means that no
        // row stopped it.
        if (answer != 0)
            return answer;
    }
    return 0;
}
