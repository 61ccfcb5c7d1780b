#pragma once
// What the PNG reader and writer and the MNG/PNG format object share: the signature, the chunk and
// text limits, big-endian fields, Latin-1 text, the colour types, the Paeth predictor and the
// codec's state.

#include <formats/png_image_codec.h>

#include <afxstr.h>
#include <palisk.h>
#include <windef.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace png {

inline constexpr BYTE kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
inline constexpr uint32_t kLargestChunkLength = 0x7FFFFFFFu;
// The most inflated bytes a compressed text may give.
inline constexpr uint32_t kLargestText = 1u << 20;

inline uint32_t ReadBE32(const BYTE* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline uint16_t ReadBE16(const BYTE* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// PNG text is Latin-1 and the program's strings are UTF-8.
inline std::string Latin1ToUtf8(const BYTE* text, size_t length)
{
    std::string result;
    result.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const BYTE c = text[i];
        if (c < 0x80) {
            result += static_cast<char>(c);
        } else {
            result += static_cast<char>(0xC0 | (c >> 6));
            result += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return result;
}

enum ColourType : int
{
    kGrey = 0,
    kRgb = 2,
    kIndexed = 3,
    kGreyAlpha = 4,
    kRgba = 6,
};

// Where a pass of the interlace takes its pixels: the first column and row, and the steps.
struct Pass
{
    uint32_t x0, y0, dx, dy;
};
inline constexpr Pass kSinglePass = {0, 0, 1, 1};
inline constexpr Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                   {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

inline BYTE Paeth(int a, int b, int c)
{
    int p = a + b - c;
    int pa = std::abs(p - a);
    int pb = std::abs(p - b);
    int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return static_cast<BYTE>(a);
    return static_cast<BYTE>(pb <= pc ? b : c);
}

// A new 8-bit mask of the image's size, every pixel opaque; null out of memory. Any size the
// reader takes.
MemoryHandle NewOpaqueMask(uint32_t width, uint32_t height);

} // namespace png

struct CPngImageCodec::State
{
    CReadBudget* budget = nullptr;
    // Header.
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colourType = 0;
    int compressionMethod = 0;
    int filterMethod = 0;
    int interlaceMethod = 0;
    // Derived.
    int colourBits = 0;
    int alphaBits = 0;
    int bitsPerPixel = 0;
    int imageBits = 0;
    int passCount = 0;
    uint32_t passRows[7] = {};
    uint32_t passPixels[7] = {};
    uint64_t passBytesPerRow[7] = {};
    uint64_t largestBytesPerRow = 0;
    uint64_t imageDataBytes = 0;
    // Built.
    MemoryHandle image = nullptr;
    MemoryHandle mask = nullptr;
    BYTE palette[768] = {};
    int paletteCount = 0;
    std::vector<uint32_t> keys;
    CString comment;
    // Seen.
    bool headerSeen = false;
    bool paletteSeen = false;
    bool dataSeen = false;
    bool endSeen = false;
    bool converted = false;
    // The mask holds 255 wherever no alpha was read (an image with alpha writes every pixel).
    bool maskFilled = false;
    // The image block is already the 24-bit one (rows went straight into it through the table).
    bool imageDirect = false;
    // The whole data inflated first and unfiltered after (the plain form, for tests).
    bool plainDecoding = false;
    // Each row's filter chosen by trying every filter into a buffer (the plain form, for tests).
    bool plainEncoding = false;

    // Frees the image and mask not taken.
    void Release();
    void Clear()
    {
        Release();
        CReadBudget* const kept = budget;
        const bool plainIn = plainDecoding;
        const bool plainOut = plainEncoding;
        *this = State{};
        budget = kept;
        plainDecoding = plainIn;
        plainEncoding = plainOut;
    }
    const png::Pass& PassAt(int pass) const
    {
        return interlaceMethod == 1 ? png::kAdam7[pass] : png::kSinglePass;
    }
    int TableEntries() const { return imageBits <= 8 ? 1 << imageBits : 0; }
    int GreyEntries() const { return bitDepth >= 8 ? 256 : 1 << bitDepth; }
};
