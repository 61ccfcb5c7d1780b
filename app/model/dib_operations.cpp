/*
 * Copies, clips, scales, reduces and edits packed bitmaps held in movable memory blocks. Most
 * functions open a DibView on the handle, test it, and then walk rows through the pointers it
 * gives. Functions with a result parameter set it to null before the work and store a new handle
 * only on success. In ScaleDib, FitDibWithin and EnsureDib24 a null result together with
 * VE_SUCCESS means that the image already meets the request, so callers must test the handle as
 * well as the code. Clipping is done in 64-bit source coordinates, which lets positions be
 * negative.
 */
#include <model/dib_operations.h>

#include <model/depth_converter.h>
#include <model/model_host.h>
#include <model/palette_resampler.h>

#include <vdib/resize.h>
#include <vdibcore/dib_layout.h>
#include <vdibcore/packed_dib.h>

#include <palisk_guards.h>
#include <vdibcore/dib_view.h>

#include <algorithm>
#include <cstring>

using vdibcore::DibView;

namespace {

constexpr const char* kUnit = "dib_operations";

// The left pixel of a pair sits in the high half of the byte: x = 4 reads the high half of row[2],
// x = 5 the low half.
BYTE NibbleAt(const BYTE* row, int64_t x)
{
    BYTE packed = row[x >> 1];
    return (x & 1) ? packed & 0x0F : packed >> 4;
}

// Rewrites one half of the shared byte and keeps the neighbouring pixel; bits of value above the
// low four are dropped.
void SetNibble(BYTE* row, int64_t x, BYTE value)
{
    BYTE& packed = row[x >> 1];
    if (x & 1)
        packed = static_cast<BYTE>((packed & 0xF0) | (value & 0x0F));
    else
        packed = static_cast<BYTE>((packed & 0x0F) | (value & 0x0F) << 4);
}

// The leftmost pixel is the top bit. For x = 10 the byte is row[1] and the shift is 7 - 2 = 5.
BYTE BitAt(const BYTE* row, int64_t x)
{
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// Any non-zero value sets the bit, so callers need not reduce it to 1 first.
void SetBit(BYTE* row, int64_t x, BYTE value)
{
    BYTE mask = static_cast<BYTE>(0x80 >> (x & 7));
    row[x >> 3] = static_cast<BYTE>(value ? row[x >> 3] | mask : row[x >> 3] & ~mask);
}

// The source span that lands inside the destination, in source coordinates.
struct Span
{
    int64_t first;
    int64_t end;
    bool empty() const { return first >= end; }
};

// With a source of 10, a destination of 8 and at = -3, the span is 3 to 10, landing on 0 to 7.
// With at = 5 it is 0 to 3, and with at = 8 it is 0 to 0, which is empty.
Span ClipSpan(int64_t sourceLength, int64_t destinationLength, int64_t at)
{
    return {std::max<int64_t>(0, -at), std::min(sourceLength, destinationLength - at)};
}

// The destination's table takes the source's, as much as both hold.
void CopyColourTable(const DibView& destination, const DibView& source)
{
    // Destination entries beyond the shorter length keep the colours they had.
    uint64_t bytes = std::min(destination.TableBytes(), source.TableBytes());
    std::memmove(DibColours(destination.data()), DibColours(source.data()), bytes);
}

} // namespace

// Puts the source's top left corner at (x, y) of the destination, counted from the top, and drops
// whatever falls outside. Both images must have the same depth. skipZero has an effect at 8 bits
// only, where index 0 then counts as transparent.
VeloqErrorCode CopyDibAt(MemoryHandle destination, MemoryHandle source, int x, int y, BOOL skipZero)
{
    // Rows of an image copied onto itself would be read after they were written.
    if (destination == nullptr || source == nullptr || destination == source)
        return VE_INVALID_PARAMETER;
    DibView to(destination, kUnit);
    DibView from(source, kUnit);
    if (!to || !from || to.bits() != from.bits())
        return VE_INVALID_PARAMETER;
    // This comes before the depth test and the clipping, so the destination's colours change even
    // when no pixel is copied.
    CopyColourTable(to, from);
    uint32_t bits = to.bits();
    if (bits != 4 && bits != 8 && bits != 24)
        return VE_SUCCESS;
    Span columns = ClipSpan(from.width(), to.width(), x);
    Span rows = ClipSpan(from.height(), to.height(), y);
    if (columns.empty() || rows.empty())
        return VE_SUCCESS;
    int64_t count = columns.end - columns.first;
    for (int64_t sy = rows.first; sy < rows.end; ++sy) {
        const BYTE* in = from.RowFromTop(sy);
        BYTE* out = to.RowFromTop(y + sy);
        if (bits == 24) {
            // The start cannot be negative: columns.first is at least -x, so x + columns.first is
            // 0 or more.
            std::memcpy(out + 3 * (x + columns.first), in + 3 * columns.first, 3 * count);
        } else if (bits == 8) {
            if (!skipZero) {
                std::memcpy(out + x + columns.first, in + columns.first, count);
                continue;
            }
            for (int64_t sx = columns.first; sx < columns.end; ++sx) {
                if (in[sx] != 0)
                    out[x + sx] = in[sx];
            }
        } else {
            // Pixel by pixel, because an odd x moves a pixel from one half of a byte to the other
            // and whole bytes would not line up.
            for (int64_t sx = columns.first; sx < columns.end; ++sx)
                SetNibble(out, x + sx, NibbleAt(in, sx));
        }
    }
    return VE_SUCCESS;
}

// The mask works as a switch, not as a blend: a level of 1 copies the whole pixel just as 255
// does, and only 0 leaves the destination alone.
VeloqErrorCode CopyDibMasked(MemoryHandle destination, MemoryHandle source, MemoryHandle mask,
                             int x, int y)
{
    if (destination == nullptr || source == nullptr || mask == nullptr || destination == source)
        return VE_INVALID_PARAMETER;
    DibView to(destination, kUnit);
    DibView from(source, kUnit);
    DibView cover(mask, kUnit);
    if (!to || !from || !cover || to.bits() != 24 || from.bits() != 24 || cover.bits() != 8)
        return VE_INVALID_PARAMETER;
    // The mask is read at source positions, so it must cover the source.
    if (cover.width() != from.width() || cover.height() != from.height())
        return VE_INVALID_PARAMETER;
    CopyColourTable(to, from);
    Span columns = ClipSpan(from.width(), to.width(), x);
    Span rows = ClipSpan(from.height(), to.height(), y);
    if (columns.empty() || rows.empty())
        return VE_SUCCESS;
    for (int64_t sy = rows.first; sy < rows.end; ++sy) {
        const BYTE* in = from.RowFromTop(sy);
        const BYTE* level = cover.RowFromTop(sy);
        BYTE* out = to.RowFromTop(y + sy);
        for (int64_t sx = columns.first; sx < columns.end; ++sx) {
            if (level[sx] != 0)
                std::memcpy(out + 3 * (x + sx), in + 3 * sx, 3);
        }
    }
    return VE_SUCCESS;
}

// Cuts a rectangle, with y counted from the top, into a new bitmap of the same depth that the
// caller then owns. Nothing is clipped: a rectangle that reaches even one pixel outside the source
// is refused.
VeloqErrorCode ExtractSubDib(MemoryHandle source, MemoryHandle* result, int x, int y, int width,
                             int height)
{
    if (result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    if (source == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0)
        return VE_INVALID_PARAMETER;
    DibView from(source, kUnit);
    if (!from)
        return VE_INVALID_PARAMETER;
    // Added in 64 bits, since x + width could overflow an int and then pass the test as a negative
    // number.
    if (int64_t{x} + width > from.width() || int64_t{y} + height > from.height())
        return VE_INVALID_PARAMETER;

    uint32_t bits = from.bits();
    uint64_t stride = DibStride(static_cast<uint64_t>(width), bits);
    // The table by the reading rule, as the source holds it; one spare byte after the rows.
    uint64_t tableBytes = from.TableBytes();
    // Sized with the source's own colour count, because its table is copied unchanged and the rows
    // must begin right after it.
    uint64_t bytes = PackedDibBytes(static_cast<uint64_t>(width), static_cast<uint64_t>(height),
                                    bits, from.layout().colours);
    // The spare byte counts towards the limit too, as it is part of the block asked for below.
    if (bytes == 0 || bytes + 1 > kLargestDibBytes)
        return VE_OUT_OF_MEMORY;
    palisk::OwnedBlock made(PLK_GlobalAlloc(palisk::kMoveable, bytes + 1, kUnit, __LINE__), kUnit);
    if (!made)
        return VE_OUT_OF_MEMORY;
    auto* out = static_cast<BYTE*>(PLK_GlobalLock(made.get(), kUnit, __LINE__));
    if (out == nullptr)
        return VE_OUT_OF_MEMORY;

    // Starting from the source's header carries over the fields not set below, among them the bit
    // count, the compression and the number of colours used.
    BITMAPINFOHEADER header;
    std::memcpy(&header, from.data(), sizeof header);
    // The table sits at 40 whatever the source's header size said.
    header.biSize = kDibHeaderBytes;
    header.biWidth = width;
    // Positive, which declares the rows as stored bottom up; the loop below has to write them in
    // that order.
    header.biHeight = height;
    header.biSizeImage = static_cast<DWORD>(stride * static_cast<uint64_t>(height));
    std::memcpy(out, &header, sizeof header);
    std::memcpy(out + kDibHeaderBytes, DibColours(from.data()), tableBytes);

    BYTE* rows = out + kDibHeaderBytes + tableBytes;
    for (int64_t r = 0; r < height; ++r) {
        const BYTE* in = from.RowFromTop(y + r);
        // The top row goes last in storage: for a height of 3, r = 0 is written to stored row 2
        // and r = 2 to stored row 0.
        BYTE* line = rows + static_cast<uint64_t>(height - 1 - r) * stride;
        // Padding and unused bits are 0, never left over from the heap.
        std::memset(line, 0, stride);
        switch (bits) {
        case 1:
            // x need not fall on a byte boundary. With x = 3, bit 3 of the source row becomes the
            // first bit of the new one.
            for (int64_t i = 0; i < width; ++i)
                SetBit(line, i, BitAt(in, x + i));
            break;
        case 4:
            for (int64_t i = 0; i < width; ++i)
                SetNibble(line, i, NibbleAt(in, x + i));
            break;
        default:
            // 8, 16, 24 and 32 bits are whole bytes.
            std::memcpy(line, in + uint64_t{bits / 8} * x, uint64_t{bits / 8} * width);
            break;
        }
    }
    // Offset bytes is the last position of the block, which was allocated one byte larger than the
    // bitmap.
    out[bytes] = 0;
    PLK_GlobalUnlock(made.get(), kUnit, __LINE__);
    from.Unlock();
    *result = made.Release();
    return VE_SUCCESS;
}

// The right and bottom edges are exclusive: left 10 and right 30 give a width of 20. An empty or
// reversed rectangle is refused by ExtractSubDib.
VeloqErrorCode ExtractSubDibRect(MemoryHandle source, MemoryHandle* result, const RECT& rect)
{
    int64_t width = int64_t{rect.right} - rect.left;
    int64_t height = int64_t{rect.bottom} - rect.top;
    // Tested before the casts to int, which would cut a larger value. ExtractSubDib is not reached
    // on this path, so the result is cleared here.
    if (width > INT32_MAX || height > INT32_MAX) {
        if (result != nullptr)
            *result = nullptr;
        return VE_INVALID_PARAMETER;
    }
    return ExtractSubDib(source, result, rect.left, rect.top, static_cast<int>(width),
                         static_cast<int>(height));
}

namespace {

// Copies the header out while the block is locked, so callers hold no pointer into it. The fields
// are not checked, only that the block is large enough to contain a header.
bool ReadHeader(MemoryHandle image, BITMAPINFOHEADER* header)
{
    if (image == nullptr)
        return false;
    const void* data = PLK_GlobalLock(image, kUnit, __LINE__);
    if (data == nullptr)
        return false;
    // Without this test the copy could read past the end of a small block. The unlock below runs
    // whichever way it turns out.
    bool whole = PLK_GlobalSize(image, kUnit, __LINE__) >= sizeof *header;
    if (whole)
        std::memcpy(header, data, sizeof *header);
    PLK_GlobalUnlock(image, kUnit, __LINE__);
    return whole;
}

} // namespace

// An unreadable or null handle gives 0 x 0. The height keeps the sign stored in the header.
SIZE GetDibSizeFromHandle(MemoryHandle image)
{
    BITMAPINFOHEADER header;
    if (!ReadHeader(image, &header))
        return SIZE{0, 0};
    return SIZE{header.biWidth, header.biHeight};
}

// 0 stands for a handle that could not be read.
WORD GetDibBitCount(MemoryHandle image)
{
    BITMAPINFOHEADER header;
    return ReadHeader(image, &header) ? header.biBitCount : 0;
}

// Scales to the given size or, with keepAspect, to the largest size of the same proportions that
// fits inside it, give or take rounding. When the requested size equals the present one, no image
// is made and *result stays null.
VeloqErrorCode ScaleDib(MemoryHandle image, int width, int height, MemoryHandle* result,
                        BOOL keepAspect)
{
    if (result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    if (image == nullptr)
        return VE_INVALID_PARAMETER;
    int64_t width0;
    int64_t height0;
    uint32_t bits;
    {
        // The view lives only inside these braces, so it is gone before the handle is passed to a
        // resampler.
        DibView from(image, kUnit);
        if (!from)
            return VE_INVALID_PARAMETER;
        width0 = from.width();
        height0 = from.height();
        bits = from.bits();
    }
    if (width == width0 && height == height0)
        return VE_SUCCESS;

    // Zero and negative requests become 1, so neither the divisions below nor the resamplers meet
    // an empty size.
    int64_t requestedWidth = std::max(1, width);
    int64_t requestedHeight = std::max(1, height);
    int64_t newWidth = requestedWidth;
    int64_t newHeight = requestedHeight;
    if (keepAspect) {
        // The width is tried first. A 400 x 200 image asked into 100 x 100 has ratio 2 and becomes
        // 100 x 50. A 200 x 400 image has ratio 0.5 and would be 200 high, so the width is cut to
        // 100 * 100 / 200 = 50 and the height to 100.
        double ratio = static_cast<double>(width0) / static_cast<double>(height0);
        newHeight = std::max<int64_t>(1, static_cast<int64_t>(newWidth / ratio));
        if (newHeight > requestedHeight) {
            newWidth = std::max<int64_t>(1, requestedHeight * newWidth / newHeight);
            newHeight = requestedHeight;
        }
    }
    // Both resamplers take 16-bit sizes.
    if (newWidth > 0xFFFF || newHeight > 0xFFFF)
        return VE_INVALID_PARAMETER;

    VeloqErrorCode code;
    if (bits == 24) {
        BOOL mmx = GetModelApplication().GetMmxSetting() ? TRUE : FALSE;
        code = ResizeDib(nullptr, image, result, static_cast<WORD>(newWidth),
                         static_cast<WORD>(newHeight), FALSE, mmx);
    } else {
        // Palette images keep their indexes; the area resampler would read them as grey.
        code = ResamplePaletteDib(nullptr, image, result, static_cast<WORD>(newWidth),
                                  static_cast<WORD>(newHeight));
    }
    if (code != VE_SUCCESS) {
        // Frees whatever the resampler left behind, so a caller that sees an error never has a
        // handle to release.
        if (*result != nullptr) {
            PLK_GlobalFree(*result, kUnit, __LINE__);
            *result = nullptr;
        }
        // The resampler's own code, so that the user is not told of memory when it was not.
        ShowModelError(code);
    }
    return code;
}

// Only ever shrinks. An image already inside both limits answers VE_SUCCESS with a null result; an
// 800 x 400 image limited to 400 x 400 becomes 400 x 200.
VeloqErrorCode FitDibWithin(MemoryHandle image, MemoryHandle* result, int maxWidth, int maxHeight)
{
    if (result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    if (image == nullptr)
        return VE_INVALID_PARAMETER;
    int64_t width;
    int64_t height;
    {
        DibView from(image, kUnit);
        if (!from)
            return VE_INVALID_PARAMETER;
        width = from.width();
        height = from.height();
    }
    if (width <= maxWidth && height <= maxHeight)
        return VE_SUCCESS;
    return ScaleDib(image, maxWidth, maxHeight, result, TRUE);
}

// Makes a new image only for depths below 24. For 24 bits and more *result stays null and the
// caller goes on with the image it passed.
VeloqErrorCode EnsureDib24(MemoryHandle image, MemoryHandle* result, StatusControlBlock* status)
{
    if (image == nullptr || result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    uint32_t bits;
    {
        DibView from(image, kUnit);
        if (!from)
            return VE_INVALID_PARAMETER;
        bits = from.bits();
    }
    if (bits >= 24)
        return VE_SUCCESS;
    return RaiseDibDepth(status, image, result, 24);
}

// Raises the depth but never lowers it: an image already at or above the requested depth goes to
// CopyDib as it is. Unlike EnsureDib24, it does not answer success early for such an image.
VeloqErrorCode ConvertDibDepth(MemoryHandle image, int depth, MemoryHandle* result,
                               StatusControlBlock* status)
{
    if (image == nullptr || result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    uint32_t bits;
    {
        DibView from(image, kUnit);
        if (!from)
            return VE_INVALID_PARAMETER;
        bits = from.bits();
    }
    // Compared as signed 64-bit values, so a negative depth stays below bits instead of turning
    // into a huge unsigned number.
    if (static_cast<int64_t>(bits) < depth)
        return RaiseDibDepth(status, image, result, depth);
    return CopyDib(image, result);
}

namespace {

// Each nibble as four bytes, most significant bit first.
struct NibbleBytes
{
    // Nibble 10, binary 1010, gives 255, 0, 255, 0.
    BYTE bytes[16][4];
    constexpr NibbleBytes() : bytes()
    {
        for (int nibble = 0; nibble < 16; ++nibble) {
            for (int bit = 0; bit < 4; ++bit)
                bytes[nibble][bit] = (nibble >> (3 - bit)) & 1 ? 255 : 0;
        }
    }
};

constexpr NibbleBytes kNibbleBytes;

// Weights of the 3 x 3 and 4 x 4 blocks, in storage order.
constexpr int kWeights3[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
// The weights add up to 48, those of the 3 x 3 block to 16. ReduceBlock divides by these sums, so
// a change to a weight needs a matching change there.
constexpr int kWeights4[4][4] = {{4, 2, 2, 4}, {2, 4, 4, 2}, {2, 4, 4, 2}, {4, 2, 2, 4}};

// Returns the weighted mean of a factor x factor block whose left edge is at column, rounded down.
// Any factor other than 2 or 3 is handled as 4, so the caller must check the range.
BYTE ReduceBlock(const BYTE* const* rows, int64_t column, int factor)
{
    int sum = 0;
    if (factor == 2) {
        for (int j = 0; j < 2; ++j)
            sum += rows[j][column] + rows[j][column + 1];
        // Levels 10, 11, 12 and 14 add up to 47, and 47 >> 2 gives 11.
        return static_cast<BYTE>(sum >> 2);
    }
    if (factor == 3) {
        for (int j = 0; j < 3; ++j) {
            for (int i = 0; i < 3; ++i)
                sum += kWeights3[j][i] * rows[j][column + i];
        }
        return static_cast<BYTE>(sum >> 4);
    }
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i)
            sum += kWeights4[j][i] * rows[j][column + i];
    }
    // Dividing by 6 and then by 8 is a division by 48. A block of 255s sums to 12240, then 2040,
    // then 255, so the result fits a byte.
    return static_cast<BYTE>((sum / 6) >> 3);
}

} // namespace

// Turns 1-bit pixels into levels of 0 or 255 and writes exactly count bytes. For count = 10, one
// byte goes through the nibble table and two bits of the next are done singly.
void ExpandBitsToBytes(BYTE* output, const BYTE* row, int count)
{
    if (output == nullptr || row == nullptr || count <= 0)
        return;
    int whole = count / 8;
    for (int i = 0; i < whole; ++i) {
        std::memcpy(output, kNibbleBytes.bytes[row[i] >> 4], 4);
        std::memcpy(output + 4, kNibbleBytes.bytes[row[i] & 0x0F], 4);
        output += 8;
    }
    // When count is a multiple of 8 the loop does not run, so row[whole], which may lie past the
    // row, is not read.
    int rest = count % 8;
    for (int bit = 0; bit < rest; ++bit)
        output[bit] = (row[whole] >> (7 - bit)) & 1 ? 255 : 0;
}

// Shrinks by a factor of 2, 3 or 4 into an 8-bit image with a grey table. The source's palette is
// not consulted: an 8-bit index is taken as the level itself, and a set bit as 255.
VeloqErrorCode ReduceDibToGrey(MemoryHandle source, MemoryHandle* result, int factor)
{
    if (result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    if (source == nullptr || factor < 2 || factor > 4)
        return VE_INVALID_PARAMETER;
    DibView from(source, kUnit);
    // Only 8-bit values or 1-bit rows can be read as levels.
    if (!from || (from.bits() != 1 && from.bits() != 8))
        return VE_INVALID_PARAMETER;
    // Rounded down, so leftover pixels are dropped: 101 columns at factor 2 give 50. A source
    // smaller than the factor gives 0 and is refused below.
    int64_t width = from.width() / factor;
    int64_t height = from.height() / factor;
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX)
        return VE_INVALID_PARAMETER;

    uint64_t stride = DibStride(static_cast<uint64_t>(width), 8);
    uint64_t bytes =
        PackedDibBytes(static_cast<uint64_t>(width), static_cast<uint64_t>(height), 8, 256);
    if (bytes == 0)
        return VE_OUT_OF_MEMORY;
    // Zeroed, because the loop writes only width bytes of each row and the padding after them must
    // still be defined.
    palisk::OwnedBlock made(PLK_GlobalAlloc(palisk::kMoveableZeroed, bytes, kUnit, __LINE__),
                            kUnit);
    if (!made)
        return VE_OUT_OF_MEMORY;
    // The expanded rows of a 1-bit source: factor rows of width x factor levels.
    bool expand = from.bits() == 1;
    // Never more than the source's width, so expanding a row reads only pixels it has.
    uint64_t span = static_cast<uint64_t>(width * factor);
    palisk::OwnedBlock work(
        expand ? PLK_GlobalAlloc(palisk::kMoveable, span * factor, kUnit, __LINE__) : nullptr,
        kUnit);
    if (expand && !work)
        return VE_OUT_OF_MEMORY;
    auto* out = static_cast<BYTE*>(PLK_GlobalLock(made.get(), kUnit, __LINE__));
    BYTE* levels =
        expand ? static_cast<BYTE*>(PLK_GlobalLock(work.get(), kUnit, __LINE__)) : nullptr;
    // One lock may have succeeded while the other failed, so each is undone on its own.
    if (out == nullptr || (expand && levels == nullptr)) {
        if (out != nullptr)
            PLK_GlobalUnlock(made.get(), kUnit, __LINE__);
        if (levels != nullptr)
            PLK_GlobalUnlock(work.get(), kUnit, __LINE__);
        return VE_OUT_OF_MEMORY;
    }

    BITMAPINFOHEADER header{};
    header.biSize = kDibHeaderBytes;
    header.biWidth = static_cast<LONG>(width);
    header.biHeight = static_cast<LONG>(height);
    header.biPlanes = 1;
    header.biBitCount = 8;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(stride * static_cast<uint64_t>(height));
    header.biClrUsed = 256;
    header.biClrImportant = 256;
    std::memcpy(out, &header, sizeof header);
    RGBQUAD* table = DibColours(out);
    // Entry i is the grey of level i, which makes the stored bytes both index and brightness.
    for (int i = 0; i < 256; ++i)
        table[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};

    // 1024 is the 256 table entries at 4 bytes each.
    BYTE* rows = out + kDibHeaderBytes + 1024;
    const BYTE* block[4];
    // Storage order: output row r from source storage rows factor x r onward.
    for (int64_t r = 0; r < height; ++r) {
        // At factor 3, output row 2 is made from stored rows 6, 7 and 8. An 8-bit source is read
        // in place; a 1-bit one is first expanded into the work block, which is reused for each
        // output row.
        for (int j = 0; j < factor; ++j) {
            const BYTE* in = from.StorageRow(r * factor + j);
            if (expand) {
                BYTE* line = levels + j * span;
                ExpandBitsToBytes(line, in, static_cast<int>(span));
                block[j] = line;
            } else {
                block[j] = in;
            }
        }
        BYTE* line = rows + static_cast<uint64_t>(r) * stride;
        for (int64_t c = 0; c < width; ++c)
            line[c] = ReduceBlock(block, c * factor, factor);
    }
    if (levels != nullptr)
        PLK_GlobalUnlock(work.get(), kUnit, __LINE__);
    PLK_GlobalUnlock(made.get(), kUnit, __LINE__);
    from.Unlock();
    *result = made.Release();
    return VE_SUCCESS;
}

// Changes matching pixels in place. The values are raw pixel contents, that is palette indexes up
// to 8 bits, and no colour is looked up. An old value too large for the depth matches nothing, and
// a new one is cut to the pixel's size.
VeloqErrorCode ReplacePixelValue(MemoryHandle image, DWORD oldValue, DWORD newValue)
{
    if (image == nullptr)
        return VE_INVALID_PARAMETER;
    DibView dib(image, kUnit);
    if (!dib)
        return VE_INVALID_PARAMETER;
    if (oldValue == newValue)
        return VE_SUCCESS;
    const DibLayout& layout = dib.layout();
    for (int64_t row = 0; row < layout.height; ++row) {
        BYTE* line = dib.StorageRow(row);
        switch (layout.bits) {
        case 1:
            // Only two values: when the old one is one of them, every pixel ends as the new one.
            if (oldValue <= 1)
                std::memset(line, newValue != 0 ? 0xFF : 0x00, layout.stride);
            break;
        case 4:
            if (oldValue > 0x0F)
                break;
            for (int64_t x = 0; x < layout.width; ++x) {
                if (NibbleAt(line, x) == oldValue)
                    SetNibble(line, x, static_cast<BYTE>(newValue));
            }
            break;
        case 8:
            if (oldValue > 0xFF)
                break;
            for (int64_t x = 0; x < layout.width; ++x) {
                if (line[x] == oldValue)
                    line[x] = static_cast<BYTE>(newValue);
            }
            break;
        case 24:
            if (oldValue > 0xFFFFFF)
                break;
            for (int64_t x = 0; x < layout.width; ++x) {
                BYTE* pixel = line + 3 * x;
                // The first stored byte is the lowest: bytes 0x10, 0x20, 0x30 compare as 0x302010.
                // As a bitmap stores blue first, red ends up in the high byte, the reverse of a
                // COLORREF.
                DWORD value = pixel[0] | DWORD{pixel[1]} << 8 | DWORD{pixel[2]} << 16;
                if (value == oldValue) {
                    pixel[0] = static_cast<BYTE>(newValue);
                    pixel[1] = static_cast<BYTE>(newValue >> 8);
                    pixel[2] = static_cast<BYTE>(newValue >> 16);
                }
            }
            break;
        // The remaining depths are left unchanged and still answer success.
        default:
            return VE_SUCCESS;
        }
    }
    return VE_SUCCESS;
}

// Returns a COLORREF with the mask level in its top byte. A pixel stored as 0x10, 0x20, 0x30
// without a mask gives 0xFF102030. Failures return 0, which is also the answer for a black pixel
// under a mask level of 0.
DWORD GetDibPixelColour(POINT point, MemoryHandle image, MemoryHandle mask)
{
    DibView picture(image, kUnit);
    if (!picture || picture.bits() != 24)
        return 0;
    if (point.x < 0 || point.y < 0 || point.x >= picture.width() || point.y >= picture.height())
        return 0;
    DWORD level = 255;
    if (mask != nullptr) {
        DibView cover(mask, kUnit);
        if (!cover || cover.bits() != 8 || point.x >= cover.width())
            return 0;
        // The same storage row as the pixel.
        int64_t row = picture.height() - 1 - point.y;
        // Counting from the bottom lines up the lower edges when the heights differ. With a
        // picture 100 high and a mask 80 high, y = 30 reads mask row 69, while y = 10 would need
        // row 89 and returns 0.
        if (row >= cover.height())
            return 0;
        level = cover.StorageRow(row)[point.x];
    }
    const BYTE* pixel = picture.RowFromTop(point.y) + 3 * static_cast<int64_t>(point.x);
    return level << 24 | DWORD{pixel[0]} << 16 | DWORD{pixel[1]} << 8 | pixel[2];
}
