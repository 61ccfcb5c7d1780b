#pragma once
// The packed-DIB form of the imaging core and the one reading rule every routine uses. A packed
// DIB is a BITMAPINFOHEADER, the colour table at offset 40 whatever biSize says, then the rows
// bottom-up, each padded to four bytes. Headers come from files and the clipboard, so every size
// is computed in 64 bits and checked against the bytes the block really holds.

#include <windef.h>

#include <cstdint>

inline constexpr uint32_t kDibHeaderBytes = 40;
// Palisk blocks and biSizeImage are 32-bit: nothing larger is ever made.
inline constexpr uint64_t kLargestDibBytes = 0xFFFFFFFFu;

inline constexpr uint64_t DibStride(uint64_t width, uint32_t bits)
{
    return (bits * width + 31) / 32 * 4;
}

struct DibLayout
{
    int64_t width = 0;
    int64_t height = 0;
    uint32_t bits = 0;
    uint32_t compression = 0;
    // Entries of the colour table: biClrUsed, else 2^bits up to 8 bits, else 0.
    uint64_t colours = 0;
    uint64_t stride = 0;
    // 40 + 4 x colours: where the rows start.
    uint64_t pixelOffset = 0;
    // stride x height.
    uint64_t imageBytes = 0;
};

enum class DibCheck
{
    // Header and colour table lie inside the block.
    ColourTable,
    // Also uncompressed, and every row lies inside the block.
    Pixels,
};

// False when the block is shorter than a header, the width or height is not positive, the depth
// is not 1, 4, 8, 16, 24 or 32, or what the check asks for does not fit in blockSize bytes.
bool ReadDibLayout(const void* block, uint64_t blockSize, DibCheck check, DibLayout* layout);

// Bytes of a packed DIB of the core's form, or 0 when that is above kLargestDibBytes.
uint64_t PackedDibBytes(uint64_t width, uint64_t height, uint32_t bits, uint64_t colours);

inline RGBQUAD* DibColours(void* block)
{
    return reinterpret_cast<RGBQUAD*>(static_cast<BYTE*>(block) + kDibHeaderBytes);
}

inline BYTE* DibPixels(void* block, const DibLayout& layout)
{
    return static_cast<BYTE*>(block) + layout.pixelOffset;
}
