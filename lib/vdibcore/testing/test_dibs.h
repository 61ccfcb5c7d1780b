#pragma once
// Small packed DIBs for tests of the imaging core, built and read pixel by pixel in the slowest,
// most obvious way, so that they can serve as the oracle for the routines under test. Rows are
// addressed from the top, as the routines' callers address them.

#include <palisk.h>
#include <windef.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace test_dibs {

inline constexpr const char* kTestUnit = "test";

// Palisk started once per process, never file-backed, so that live counts are exact.
inline void EnsurePalisk()
{
    unsigned long capacity = 0;
    PLK_GetTableState(&capacity, nullptr);
    if (capacity == 0)
        PLK_Initialize(0, 1, 0);
}

inline int LiveBlocks()
{
    int live = 0;
    PLK_GetStatistics(nullptr, nullptr, nullptr, &live, nullptr);
    return live;
}

inline void FreeBlock(MemoryHandle handle)
{
    if (handle)
        PLK_GlobalFree(handle, kTestUnit, __LINE__);
}

// True when the block holds no lock: one more lock and unlock brings the count back to 0.
inline bool IsUnlocked(MemoryHandle handle)
{
    if (PLK_GlobalLock(handle, kTestUnit, __LINE__) == nullptr)
        return false;
    return !PLK_GlobalUnlock(handle, kTestUnit, __LINE__);
}

inline std::vector<uint8_t> BlockBytes(MemoryHandle handle)
{
    unsigned long size = PLK_GlobalSize(handle, kTestUnit, __LINE__);
    std::vector<uint8_t> bytes(size);
    if (size == 0)
        return bytes;
    auto* data = static_cast<const uint8_t*>(PLK_GlobalLock(handle, kTestUnit, __LINE__));
    if (data == nullptr)
        return {};
    std::memcpy(bytes.data(), data, size);
    PLK_GlobalUnlock(handle, kTestUnit, __LINE__);
    return bytes;
}

inline MemoryHandle BlockOf(const std::vector<uint8_t>& bytes)
{
    MemoryHandle handle = PLK_GlobalAlloc(0x0042, bytes.size(), kTestUnit, __LINE__);
    if (handle == nullptr)
        return nullptr;
    auto* data = static_cast<uint8_t*>(PLK_GlobalLock(handle, kTestUnit, __LINE__));
    std::memcpy(data, bytes.data(), bytes.size());
    PLK_GlobalUnlock(handle, kTestUnit, __LINE__);
    return handle;
}

inline BITMAPINFOHEADER HeaderOf(const std::vector<uint8_t>& bytes)
{
    BITMAPINFOHEADER header{};
    if (bytes.size() >= sizeof header)
        std::memcpy(&header, bytes.data(), sizeof header);
    return header;
}

inline uint64_t StrideOf(uint64_t width, uint32_t bits)
{
    return (width * bits + 31) / 32 * 4;
}

// Entries of the colour table by the reading rule.
inline uint64_t ColoursOf(const BITMAPINFOHEADER& header)
{
    if (header.biClrUsed != 0)
        return header.biClrUsed;
    return header.biBitCount <= 8 ? uint64_t{1} << header.biBitCount : 0;
}

inline uint64_t PixelOffsetOf(const BITMAPINFOHEADER& header)
{
    return 40 + 4 * ColoursOf(header);
}

// A pixel value: the index for 1 to 8 bits, blue | green << 8 | red << 16 for 24 bits.
inline uint32_t PixelAt(const std::vector<uint8_t>& bytes, int64_t x, int64_t yFromTop)
{
    BITMAPINFOHEADER header = HeaderOf(bytes);
    uint32_t bits = header.biBitCount;
    int64_t row = header.biHeight - 1 - yFromTop;
    const uint8_t* line =
        bytes.data() + PixelOffsetOf(header) + row * StrideOf(header.biWidth, bits);
    uint64_t bit = static_cast<uint64_t>(x) * bits;
    switch (bits) {
    case 1:
        return (line[bit / 8] >> (7 - bit % 8)) & 1;
    case 4:
        return (line[bit / 8] >> (4 - bit % 8)) & 0x0F;
    case 8:
        return line[x];
    case 24:
        return line[3 * x] | line[3 * x + 1] << 8 | line[3 * x + 2] << 16;
    default:
        return 0;
    }
}

inline void SetPixel(std::vector<uint8_t>& bytes, int64_t x, int64_t yFromTop, uint32_t value)
{
    BITMAPINFOHEADER header = HeaderOf(bytes);
    uint32_t bits = header.biBitCount;
    int64_t row = header.biHeight - 1 - yFromTop;
    uint8_t* line = bytes.data() + PixelOffsetOf(header) + row * StrideOf(header.biWidth, bits);
    uint64_t bit = static_cast<uint64_t>(x) * bits;
    switch (bits) {
    case 1:
        line[bit / 8] = static_cast<uint8_t>((line[bit / 8] & ~(0x80 >> bit % 8)) |
                                             (value & 1) << (7 - bit % 8));
        break;
    case 4:
        line[bit / 8] = static_cast<uint8_t>((line[bit / 8] & ~(0xF0 >> bit % 8)) |
                                             (value & 0x0F) << (4 - bit % 8));
        break;
    case 8:
        line[x] = static_cast<uint8_t>(value);
        break;
    case 24:
        line[3 * x] = static_cast<uint8_t>(value);
        line[3 * x + 1] = static_cast<uint8_t>(value >> 8);
        line[3 * x + 2] = static_cast<uint8_t>(value >> 16);
        break;
    default:
        break;
    }
}

struct DibSpec
{
    int32_t width = 1;
    int32_t height = 1;
    uint16_t bits = 8;
    // Written at 40 with biClrUsed = its size (when clrUsed is not given).
    std::vector<RGBQUAD> colours;
    int64_t clrUsed = -1;
    uint32_t headerSize = 40;
    // Pixel value at (x, y from top); null leaves every pixel 0.
    std::function<uint32_t(int64_t, int64_t)> pixel;
};

inline std::vector<uint8_t> DibBytes(const DibSpec& spec)
{
    BITMAPINFOHEADER header{};
    header.biSize = spec.headerSize;
    header.biWidth = spec.width;
    header.biHeight = spec.height;
    header.biPlanes = 1;
    header.biBitCount = spec.bits;
    header.biClrUsed = spec.clrUsed >= 0 ? static_cast<DWORD>(spec.clrUsed)
                                         : static_cast<DWORD>(spec.colours.size());
    header.biClrImportant = header.biClrUsed;
    uint64_t stride = StrideOf(spec.width, spec.bits);
    header.biSizeImage = static_cast<DWORD>(stride * spec.height);
    // The table takes the entries the reading rule gives; the rows follow it.
    uint64_t tableEntries = ColoursOf(header);
    std::vector<uint8_t> bytes(40 + 4 * tableEntries + stride * spec.height);
    std::memcpy(bytes.data(), &header, sizeof header);
    uint64_t given = std::min<uint64_t>(tableEntries, spec.colours.size());
    if (given != 0)
        std::memcpy(bytes.data() + 40, spec.colours.data(), 4 * given);
    if (spec.pixel) {
        for (int64_t y = 0; y < spec.height; ++y) {
            for (int64_t x = 0; x < spec.width; ++x)
                SetPixel(bytes, x, y, spec.pixel(x, y));
        }
    }
    return bytes;
}

inline MemoryHandle MakeDib(const DibSpec& spec)
{
    return BlockOf(DibBytes(spec));
}

inline std::vector<RGBQUAD> GreyRamp()
{
    std::vector<RGBQUAD> ramp(256);
    for (int i = 0; i < 256; ++i)
        ramp[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    return ramp;
}

// A deterministic pseudo-random byte of (x, y, salt), so that pictures have no symmetry.
inline uint32_t Noise(int64_t x, int64_t y, uint32_t salt = 0)
{
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
                 salt * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

} // namespace test_dibs
