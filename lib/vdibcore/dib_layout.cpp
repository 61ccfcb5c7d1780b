/*
 * Checks the header of a packed DIB and derives where its colours and pixels lie, and computes the
 * size that a new DIB needs. ReadDibLayout fills the caller's layout only once its checks have
 * passed; PackedDibBytes answers 0 for a size it refuses.
 */
#include <vdibcore/dib_layout.h>

#include <cstring>

bool ReadDibLayout(const void* block, uint64_t blockSize, DibCheck check, DibLayout* layout)
{
    if (block == nullptr || layout == nullptr || blockSize < kDibHeaderBytes)
        return false;
    BITMAPINFOHEADER header;
    std::memcpy(&header, block, sizeof header);
    uint32_t bits = header.biBitCount;
    if (header.biWidth <= 0 || header.biHeight <= 0)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;

    DibLayout result;
    result.width = header.biWidth;
    result.height = header.biHeight;
    result.bits = bits;
    result.compression = header.biCompression;
    // A stored count of 0 means a full table up to 8 bits, so 256 entries or 1024 bytes for an
    // 8-bit image, and no table above that.
    result.colours = header.biClrUsed != 0 ? header.biClrUsed : bits <= 8 ? 1u << bits : 0;
    result.stride = DibStride(static_cast<uint64_t>(result.width), bits);
    result.pixelOffset = kDibHeaderBytes + 4 * result.colours;
    // Width and height are below 2^31 and the stride below 2^33, so this cannot wrap.
    result.imageBytes = result.stride * static_cast<uint64_t>(result.height);
    if (result.pixelOffset > blockSize)
        return false;
    // The offset is known to be within blockSize by now, so the subtraction cannot wrap. Other
    // checks accept a layout whose pixels the block does not hold.
    if (check == DibCheck::Pixels) {
        if (result.compression != BI_RGB || result.imageBytes > blockSize - result.pixelOffset)
            return false;
    }
    *layout = result;
    return true;
}

uint64_t PackedDibBytes(uint64_t width, uint64_t height, uint32_t bits, uint64_t colours)
{
    // Each factor is at most 32 bits wide, so the products below cannot wrap.
    if (width > 0xFFFFFFFFu || height > 0xFFFFFFFFu || bits > 32 || colours > 0xFFFFFFFFu)
        return 0;
    uint64_t stride = DibStride(width, bits);
    if (stride > kLargestDibBytes)
        return 0;
    uint64_t image = stride * height;
    uint64_t total = kDibHeaderBytes + 4 * colours + image;
    if (image > kLargestDibBytes || total > kLargestDibBytes)
        return 0;
    return total;
}
