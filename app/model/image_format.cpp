/*
 * Describes the size, depth, greyness and colour table of an image, and builds or updates DIBs to
 * match. Palette changes pass through SetPalette, which checks the entry count and has
 * ResizePalette provide the malloc block, so the byte count and the block change together. Images
 * arrive as global memory handles that are locked, checked by ReadDibLayout and unlocked before
 * return. The grid functions at the end use no state of the format and only move the edges of a
 * rectangle.
 */
#include <model/image_format.h>

#include <vdibcore/dib_layout.h>
#include <vdibcore/packed_dib.h>

#include <wingdi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kUnit = "image_format";

constexpr DWORD kLargestPaletteBytes = 256 * 4;

// The size to make: the given one, else the format's; false when NewDib cannot take it.
bool SizeToMake(const SIZE* size, LONG width, LONG height, WORD* outWidth, WORD* outHeight)
{
    // A given size replaces both sides. The upper limit is what a WORD holds: 65536 would be cut
    // to 0 by the casts below.
    LONG w = size ? size->cx : width;
    LONG h = size ? size->cy : height;
    if (w < 1 || h < 1 || w > 0xFFFF || h > 0xFFFF)
        return false;
    *outWidth = static_cast<WORD>(w);
    *outHeight = static_cast<WORD>(h);
    return true;
}

// The next multiple of step at or above value; the value itself when that does not fit.
LONG SnapUp(LONG value, int64_t step)
{
    // The second addition keeps the remainder positive for negative values. For value -5 and step
    // 8 the rest is 3, so the result is -5 + 5 = 0; for 13 the rest is 5 and the result 16.
    int64_t rest = ((value % step) + step) % step;
    if (rest == 0)
        return value;
    int64_t snapped = int64_t{value} + (step - rest);
    return snapped > INT32_MAX ? value : static_cast<LONG>(snapped);
}

} // namespace

CImageFormat::~CImageFormat()
{
    std::free(m_pPalette);
}

// Leaves the entries of a new block unset, so the caller must fill them. An unchanged size keeps
// the block and its contents.
VeloqErrorCode CImageFormat::ResizePalette(DWORD bytes)
{
    if (bytes == m_nPaletteBytes)
        return VE_SUCCESS;
    if (bytes == 0) {
        std::free(m_pPalette);
        m_pPalette = nullptr;
        m_nPaletteBytes = 0;
        return VE_SUCCESS;
    }
    // The new block is obtained before the old one is freed, so running out of memory leaves the
    // old palette and its size in place.
    auto* palette = static_cast<RGBQUAD*>(std::malloc(bytes));
    if (palette == nullptr)
        return VE_OUT_OF_MEMORY;
    std::free(m_pPalette);
    m_pPalette = palette;
    m_nPaletteBytes = bytes;
    return VE_SUCCESS;
}

VeloqErrorCode CImageFormat::CopyFrom(const CImageFormat& other)
{
    if (&other == this)
        return VE_SUCCESS;
    // The palette is the only part that can fail, so it goes first; on an error the size, depth
    // and grey flag are still the old ones.
    VeloqErrorCode code = SetPalette(other.m_pPalette, other.GetPaletteCount());
    if (code != VE_SUCCESS)
        return code;
    m_nWidth = other.m_nWidth;
    m_nHeight = other.m_nHeight;
    m_nBitDepth = other.m_nBitDepth;
    m_bGrey = other.m_bGrey;
    return VE_SUCCESS;
}

bool CImageFormat::CoversRect(const RECT& rect) const
{
    // True when the rectangle contains the whole image, not when the image contains the rectangle.
    return rect.left <= 0 && rect.top <= 0 && rect.right >= m_nWidth && rect.bottom >= m_nHeight;
}

bool CImageFormat::ClipRect(RECT* rect) const
{
    if (rect == nullptr)
        return false;
    RECT bounds = {0, 0, m_nWidth, m_nHeight};
    RECT in = *rect;
    // Without an overlap IntersectRect empties the caller's rectangle and the result is false.
    return IntersectRect(rect, &in, &bounds) != FALSE;
}

VeloqErrorCode CImageFormat::CreateDib(MemoryHandle* result, const SIZE* size, BYTE red, BYTE green,
                                       BYTE blue) const
{
    if (result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    WORD width;
    WORD height;
    if (!SizeToMake(size, m_nWidth, m_nHeight, &width, &height))
        return VE_INVALID_PARAMETER;
    // The grey flag counts only at 8 bits; at other depths it is passed on as false.
    BOOL grey = m_bGrey && m_nBitDepth == 8;
    return NewDib(result, width, height, m_nBitDepth, grey, red, green, blue, nullptr);
}

VeloqErrorCode CImageFormat::CreateMaskDib(MemoryHandle* result, const SIZE* size, BYTE value) const
{
    if (result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    WORD width;
    WORD height;
    if (!SizeToMake(size, m_nWidth, m_nHeight, &width, &height))
        return VE_INVALID_PARAMETER;
    return NewDib(result, width, height, 8, TRUE, value, value, value, nullptr);
}

VeloqErrorCode CImageFormat::ApplyPaletteToDib(MemoryHandle image) const
{
    if (image == nullptr)
        return VE_INVALID_PARAMETER;
    if (m_nBitDepth == 24)
        return VE_SUCCESS;
    auto* dib = static_cast<BYTE*>(PLK_GlobalLock(image, kUnit, __LINE__));
    if (dib == nullptr)
        return VE_INVALID_PARAMETER;
    DibLayout layout;
    bool readable =
        ReadDibLayout(dib, PLK_GlobalSize(image, kUnit, __LINE__), DibCheck::ColourTable, &layout);
    // Without a palette the image keeps its own table and the call still succeeds.
    if (readable && m_pPalette != nullptr) {
        // A larger palette than the image's table would run into its rows.
        uint64_t bytes = std::min<uint64_t>(m_nPaletteBytes, 4 * layout.colours);
        std::memcpy(DibColours(dib), m_pPalette, bytes);
    }
    PLK_GlobalUnlock(image, kUnit, __LINE__);
    return readable ? VE_SUCCESS : VE_INVALID_PARAMETER;
}

VeloqErrorCode CImageFormat::TakePaletteFromDib(MemoryHandle image)
{
    if (image == nullptr)
        return VE_INVALID_PARAMETER;
    auto* dib = static_cast<BYTE*>(PLK_GlobalLock(image, kUnit, __LINE__));
    if (dib == nullptr)
        return VE_INVALID_PARAMETER;
    DibLayout layout;
    VeloqErrorCode code = VE_INVALID_PARAMETER;
    if (ReadDibLayout(dib, PLK_GlobalSize(image, kUnit, __LINE__), DibCheck::ColourTable,
                      &layout)) {
        // The cap keeps the count within what SetPalette accepts. A count of 0 releases the
        // present palette.
        int count = static_cast<int>(std::min<uint64_t>(layout.colours, 256));
        code = SetPalette(DibColours(dib), count);
    }
    PLK_GlobalUnlock(image, kUnit, __LINE__);
    return code;
}

// The caller's array must hold the whole palette, up to 1024 bytes. Passing null for entries asks
// for the count alone; without a palette the array is left untouched.
void CImageFormat::GetPalette(int* count, RGBQUAD* entries) const
{
    if (count != nullptr)
        *count = GetPaletteCount();
    if (entries != nullptr && m_pPalette != nullptr)
        std::memcpy(entries, m_pPalette, m_nPaletteBytes);
}

VeloqErrorCode CImageFormat::SetPalette(const RGBQUAD* entries, int count)
{
    if (count < 0 || count > 256 || (count > 0 && entries == nullptr))
        return VE_INVALID_PARAMETER;
    DWORD bytes = static_cast<DWORD>(4 * count);
    if (bytes == 0)
        return ResizePalette(0);
    // The source may be this format's own palette, which a re-allocation would free.
    RGBQUAD held[256];
    std::memcpy(held, entries, bytes);
    VeloqErrorCode code = ResizePalette(bytes);
    if (code != VE_SUCCESS)
        return code;
    std::memcpy(m_pPalette, held, bytes);
    return VE_SUCCESS;
}

VeloqErrorCode CImageFormat::SetGreyPalette()
{
    RGBQUAD ramp[256];
    for (int i = 0; i < 256; ++i)
        ramp[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    static_assert(sizeof ramp == kLargestPaletteBytes);
    return SetPalette(ramp, 256);
}

void CImageFormat::SnapTopLeftToGrid(int16_t grid, RECT* rect)
{
    // Only a negative grid snaps, and its magnitude is the step: -8 moves edges up to multiples of
    // 8. Zero and positive grids leave the rectangle alone.
    if (rect == nullptr || grid >= 0)
        return;
    int64_t step = -int64_t{grid};
    rect->left = SnapUp(rect->left, step);
    rect->top = SnapUp(rect->top, step);
}

void CImageFormat::SnapBottomRightToGrid(int16_t grid, RECT* rect)
{
    if (rect == nullptr || grid >= 0)
        return;
    int64_t step = -int64_t{grid};
    rect->right = SnapUp(rect->right, step);
    rect->bottom = SnapUp(rect->bottom, step);
}

void CImageFormat::SnapRectToGrid(int16_t grid, RECT* rect)
{
    SnapTopLeftToGrid(grid, rect);
    SnapBottomRightToGrid(grid, rect);
}
