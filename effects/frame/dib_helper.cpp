// Rectangle moves between frames and masks. Every one reads the images' layouts against their
// blocks' real sizes, so a wrong rectangle is refused instead of reaching past an image.
#include <effect_frame/dib_helper.h>

#include <vdibcore/dib_layout.h>
#include <vdibcore/dib_view.h>
#include <vdibcore/packed_dib.h>

#include <cstdint>
#include <cstring>

namespace effect_frame {

namespace {

constexpr const char* kUnit = "dib_helper.cpp";

// The failure kinds of PutDibRect; each ends as 101.
enum ELocalErrors
{
    kBadSource = 0,
    kBadDestination = 1,
    kBadDepth = 2,
    kBadSourceRect = 3,
    kBadPlace = 4,
    kCopied = -1,
};

// Finds the block that a locked pointer belongs to, so that the layout is checked against the
// block's own size and not against a size claimed by the caller.
bool LayoutOfLocked(const void* bytes, DibLayout* layout)
{
    MemoryHandle handle = PLK_GlobalHandle(bytes, kUnit, __LINE__);
    if (handle == nullptr)
        return false;
    return ReadDibLayout(bytes, PLK_GlobalSize(handle, kUnit, __LINE__), DibCheck::Pixels, layout);
}

// Works in 64 bits, so the sum of two int values cannot overflow. With a limit of 100, first 90
// and count 10 fit, and first 91 does not. A count of 0 is accepted.
bool Inside(int64_t first, int64_t count, int64_t limit)
{
    return first >= 0 && count >= 0 && first + count <= limit;
}

// Accepts 24-bit frames and 8-bit images that IsGreyDib confirms; an 8-bit image with another
// palette is refused.
bool FrameOrMask(MemoryHandle handle, const DibLayout& layout)
{
    return layout.bits == 24 || (layout.bits == 8 && IsGreyDib(handle));
}

} // namespace

// Copies between two locked images of equal width and depth. Rows are counted as they lie in
// memory, row 0 being the first one stored, unlike PutDibRect, which counts from the top of the
// picture.
bool CopyDibRect(const void* source, void* destination, int sourceX, int sourceRow, int width,
                 int rows, int destinationX, int destinationRow)
{
    if (source == nullptr || destination == nullptr)
        return false;
    DibLayout from, to;
    // The layouts are read first, and the later tests rely on them. Depths below 8 bits are
    // refused because pixels are addressed by whole bytes.
    bool fits = LayoutOfLocked(source, &from) && LayoutOfLocked(destination, &to) &&
                from.width == to.width && from.bits == to.bits && from.bits % 8 == 0 &&
                Inside(sourceX, width, from.width) && Inside(sourceRow, rows, from.height) &&
                Inside(destinationX, width, to.width) && Inside(destinationRow, rows, to.height);
    if (!fits)
        return false;
    const uint64_t pixelBytes = from.bits / 8;
    // Covers only the rectangle's pixels: 10 pixels of 24 bits make 30 bytes. Row padding and
    // neighbouring pixels are left alone.
    const uint64_t rowBytes = static_cast<uint64_t>(width) * pixelBytes;
    const BYTE* in = static_cast<const BYTE*>(source) + from.pixelOffset +
                     static_cast<uint64_t>(sourceRow) * from.stride + sourceX * pixelBytes;
    BYTE* out = static_cast<BYTE*>(destination) + to.pixelOffset +
                static_cast<uint64_t>(destinationRow) * to.stride + destinationX * pixelBytes;
    for (int row = 0; row < rows; ++row) {
        // Both pointers may name the same image, and memmove allows the two spans of a row to
        // overlap.
        std::memmove(out, in, rowBytes);
        in += from.stride;
        out += to.stride;
    }
    return true;
}

// Copies a rectangle whose right and bottom edges are included: left 2 and right 5 move 4 columns.
// Rows count from the top of the picture, and a rectangle that does not fit is refused, not
// clipped.
VeloqErrorCode PutDibRect(MemoryHandle source, MemoryHandle destination, int left, int top,
                          int right, int bottom, int destinationX, int destinationY)
{
    // The lambda lets each check leave with its own reason, while the caller sees only success or
    // VE_INVALID_PARAMETER.
    auto put = [&]() -> int {
        if (source == nullptr || !PLK_VerifyPLKHandle(source, kUnit, __LINE__))
            return kBadSource;
        if (destination == nullptr || !PLK_VerifyPLKHandle(destination, kUnit, __LINE__))
            return kBadDestination;
        vdibcore::DibView from(source, kUnit);
        vdibcore::DibView to(destination, kUnit);
        if (!from || !to)
            return kBadDepth;
        // Both layouts are references into the views, so the views have to live until the copy is
        // done.
        const DibLayout& in = from.layout();
        const DibLayout& out = to.layout();
        if (!FrameOrMask(source, in) || !FrameOrMask(destination, out) || in.bits != out.bits)
            return kBadDepth;
        if (right < left || bottom < top || left < 0 || left >= in.width || top < 0 ||
            top >= in.height || right >= in.width || bottom >= in.height)
            return kBadSourceRect;
        // The last column and row that would be written, in 64 bits so that a large destination
        // cannot wrap round to a valid value.
        const int64_t lastX = int64_t{destinationX} + (right - left);
        const int64_t lastY = int64_t{destinationY} + (bottom - top);
        if (destinationX < 0 || destinationX >= out.width || destinationY < 0 ||
            destinationY >= out.height || lastX >= out.width || lastY >= out.height)
            return kBadPlace;
        const uint64_t pixelBytes = in.bits / 8;
        const uint64_t rowBytes = static_cast<uint64_t>(right - left + 1) * pixelBytes;
        // Rows are stored from the bottom up, so the picture's row 0 lies last: with a height of
        // 100 and top 0 the copy starts at stored row 99.
        const BYTE* inRow = from.data() + in.pixelOffset +
                            static_cast<uint64_t>(in.height - top - 1) * in.stride +
                            left * pixelBytes;
        BYTE* outRow = to.data() + out.pixelOffset +
                       static_cast<uint64_t>(out.height - destinationY - 1) * out.stride +
                       destinationX * pixelBytes;
        // Rows from the top: one stride down in memory is one row down in the picture.
        for (int row = top; row <= bottom; ++row) {
            std::memmove(outRow, inRow, rowBytes);
            // No step after the last row: that row may be the first in memory, and the pointer
            // would move in front of the pixels.
            if (row < bottom) {
                inRow -= in.stride;
                outRow -= out.stride;
            }
        }
        return kCopied;
    };
    return put() == kCopied ? VE_SUCCESS : VE_INVALID_PARAMETER;
}

// Here right and bottom lie just outside the rectangle, unlike in PutDibRect: left 2 and right 5
// take 3 columns, and right may equal the image's width. When an argument is refused, *result
// keeps its old value.
VeloqErrorCode TakeSubDib(MemoryHandle source, MemoryHandle* result, int left, int top, int right,
                          int bottom, int newWidth, int newHeight)
{
    if (source == nullptr || result == nullptr || !PLK_VerifyPLKHandle(source, kUnit, __LINE__))
        return VE_INVALID_PARAMETER;
    vdibcore::DibView image(source, kUnit);
    if (!image)
        return VE_INVALID_PARAMETER;
    const DibLayout& layout = image.layout();
    if (left < 0 || top < 0 || right < 0 || bottom < 0 || left >= layout.width ||
        top >= layout.height || right > layout.width || bottom > layout.height || left >= right ||
        top >= bottom || newWidth <= 0 || newHeight <= 0)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    return SubDib(source, result, left, top, right - left, bottom - top, newWidth, newHeight);
}

VeloqErrorCode TakeSubDibRect(MemoryHandle source, MemoryHandle* result, int left, int top,
                              int right, int bottom)
{
    // Widened before the subtraction, which could overflow for extreme coordinates. TakeSubDib
    // then checks the rectangle against the image; this function only makes the new size equal to
    // the rectangle's.
    const int64_t width = int64_t{right} - left;
    const int64_t height = int64_t{bottom} - top;
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX)
        return VE_INVALID_PARAMETER;
    return TakeSubDib(source, result, left, top, right, bottom, static_cast<int>(width),
                      static_cast<int>(height));
}

} // namespace effect_frame
