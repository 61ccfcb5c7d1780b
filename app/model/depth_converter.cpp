/*
 * Raises a packed DIB of 1, 4, 8 or 16 bits to 4, 8 or 24 bits in a newly made block. Targets of 4
 * and 8 bits keep the pixel's index and copy the colour table, while a 24-bit target looks each
 * index up or widens a 16-bit colour. Progress is reported row by row and can stop the work.
 */
#include <model/depth_converter.h>

#include <vdibcore/dib_layout.h>
#include <vdibcore/progress_reporter.h>

#include <palisk_guards.h>
#include <vdibcore/dib_view.h>

#include <algorithm>
#include <cstring>

using vdibcore::DibView;

namespace {

constexpr const char* kUnit = "depth_converter";

// Reads one pixel, leftmost in the highest bits. At 1 bit, x = 10 is byte 1 shifted right by 5; at
// 4 bits, x = 5 is the low half of byte 2. A 16-bit pixel is stored low byte first.
uint32_t PixelAt(const BYTE* row, int64_t x, uint32_t bits)
{
    switch (bits) {
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
        return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    case 8:
        return row[x];
    default:
        return row[2 * x] | uint32_t{row[2 * x + 1]} << 8;
    }
}

void SetIndex(BYTE* row, int64_t x, uint32_t bits, uint32_t index)
{
    // Two pixels share a byte, so the other half is kept. The index must be below 16, which holds
    // because only 1-bit sources are raised to 4 bits.
    if (bits == 4) {
        BYTE& packed = row[x >> 1];
        packed = (x & 1) ? static_cast<BYTE>((packed & 0xF0) | index)
                         : static_cast<BYTE>((packed & 0x0F) | index << 4);
    } else {
        row[x] = static_cast<BYTE>(index);
    }
}

// Five bits widened to eight, so that 31 becomes 255.
BYTE Widen5(uint32_t value)
{
    value &= 31;
    // The top bits are repeated at the bottom, so the range is filled evenly: 0 stays 0, 16
    // becomes 128 + 4 = 132, and 31 becomes 248 + 7 = 255.
    return static_cast<BYTE>(value << 3 | value >> 2);
}

} // namespace

// The source is only read. On success the caller owns the new block; on any failure, including a
// cancel, *result is null if it was given at all.
VeloqErrorCode RaiseDibDepth(StatusControlBlock* status, MemoryHandle image, MemoryHandle* result,
                             int depth)
{
    if (result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    if (image == nullptr)
        return VE_INVALID_PARAMETER;
    DibView from(image, kUnit);
    if (!from)
        return VE_INVALID_PARAMETER;
    uint32_t bits = from.bits();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16)
        return VE_INVALID_PARAMETER;
    if ((depth != 4 && depth != 8 && depth != 24) || static_cast<uint32_t>(depth) <= bits)
        return VE_INVALID_PARAMETER;
    // 16-bit pixels are colours, not indexes.
    if (bits == 16 && depth != 24)
        return VE_INVALID_PARAMETER;

    uint64_t width = static_cast<uint64_t>(from.width());
    uint64_t height = static_cast<uint64_t>(from.height());
    uint32_t colours = depth <= 8 ? 1u << depth : 0;
    uint64_t bytes = PackedDibBytes(width, height, depth, colours);
    if (bytes == 0)
        return VE_OUT_OF_MEMORY;
    // Zeroed memory matters here: table entries the source lacks, row padding and pixels with an
    // index past the table all stay 0, which is black.
    palisk::OwnedBlock made(PLK_GlobalAlloc(palisk::kMoveableZeroed, bytes, kUnit, __LINE__),
                            kUnit);
    if (!made)
        return VE_OUT_OF_MEMORY;
    auto* out = static_cast<BYTE*>(PLK_GlobalLock(made.get(), kUnit, __LINE__));
    if (out == nullptr)
        return VE_OUT_OF_MEMORY;

    BITMAPINFOHEADER in;
    std::memcpy(&in, from.data(), sizeof in);
    BITMAPINFOHEADER header{};
    header.biSize = kDibHeaderBytes;
    header.biWidth = in.biWidth;
    header.biHeight = in.biHeight;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(depth);
    header.biCompression = BI_RGB;
    uint64_t stride = DibStride(width, depth);
    header.biSizeImage = static_cast<DWORD>(stride * height);
    header.biXPelsPerMeter = in.biXPelsPerMeter;
    header.biYPelsPerMeter = in.biYPelsPerMeter;
    header.biClrUsed = colours;
    header.biClrImportant = colours;
    std::memcpy(out, &header, sizeof header);

    // Entries the source's table really has; a 16-bit image has none that matter.
    uint64_t sourceColours = bits <= 8 ? from.layout().colours : 0;
    const RGBQUAD* table = DibColours(from.data());
    if (colours != 0)
        std::memcpy(DibColours(out), table, 4 * std::min<uint64_t>(sourceColours, colours));

    ProgressReporter progress(status);
    progress.ReportStart();
    progress.SetTotal(static_cast<int32_t>(std::min<uint64_t>(height, INT32_MAX)));
    BYTE* rows = out + kDibHeaderBytes + 4 * uint64_t{colours};
    for (uint64_t row = 0; row < height; ++row) {
        if (progress.ReportUnit(static_cast<int32_t>(row))) {
            // The block is unlocked before the return, where its owner frees it.
            PLK_GlobalUnlock(made.get(), kUnit, __LINE__);
            return VE_CANCELLED;
        }
        // Rows are taken and written in storage order, so the picture keeps its orientation
        // without any flipping.
        const BYTE* line = from.StorageRow(static_cast<int64_t>(row));
        BYTE* target = rows + row * stride;
        for (uint64_t x = 0; x < width; ++x) {
            uint32_t value = PixelAt(line, static_cast<int64_t>(x), bits);
            if (depth != 24) {
                SetIndex(target, static_cast<int64_t>(x), depth, value);
                continue;
            }
            BYTE* pixel = target + 3 * x;
            if (bits == 16) {
                // The low five bits are blue, the next five green and the next five red; the top
                // bit is ignored.
                pixel[0] = Widen5(value);
                pixel[1] = Widen5(value >> 5);
                pixel[2] = Widen5(value >> 10);
            } else if (value < sourceColours) {
                pixel[0] = table[value].rgbBlue;
                pixel[1] = table[value].rgbGreen;
                pixel[2] = table[value].rgbRed;
            }
        }
    }
    progress.ReportEnd();
    // Unlocked before the handle is released to the caller.
    PLK_GlobalUnlock(made.get(), kUnit, __LINE__);
    from.Unlock();
    *result = made.Release();
    return VE_SUCCESS;
}
