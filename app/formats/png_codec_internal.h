#pragma once
// What the PNG reader and writer share: the signature, the chunk length limit, the colour types,
// the Paeth predictor and the codec's state.

#include <formats/png_image_codec.h>

#include <afxstr.h>
#include <palisk.h>
#include <windef.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace png {

inline constexpr BYTE kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
inline constexpr uint32_t kLargestChunkLength = 0x7FFFFFFFu;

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

} // namespace png

struct CPngImageCodec::State
{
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

    // Frees the image and mask not taken.
    void Release();
    void Clear()
    {
        Release();
        *this = State{};
    }
    const png::Pass& PassAt(int pass) const
    {
        return interlaceMethod == 1 ? png::kAdam7[pass] : png::kSinglePass;
    }
    int TableEntries() const { return imageBits <= 8 ? 1 << imageBits : 0; }
    int GreyEntries() const { return bitDepth >= 8 ? 256 : 1 << bitDepth; }
};
