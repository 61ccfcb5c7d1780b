#pragma once
// The image format of a canvas: size, depth, grey flag and palette, and what is made from it.

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

#include <cstdint>

class CImageFormat
{
  public:
    // All zero, no palette.
    CImageFormat() = default;
    virtual ~CImageFormat();
    CImageFormat(const CImageFormat&) = delete;
    CImageFormat& operator=(const CImageFormat&) = delete;

    // Every field and a copy of the palette; VE_OUT_OF_MEMORY (nothing changed) when memory runs
    // out.
    VeloqErrorCode CopyFrom(const CImageFormat& other);

    // True when the rectangle covers (0, 0, width, height).
    bool CoversRect(const RECT& rect) const;
    // Intersects the rectangle with (0, 0, width, height) in place; true when something is left.
    bool ClipRect(RECT* rect) const;

    // A new image of the given size (the format's when null) with the format's depth and grey
    // flag, every pixel (red, green, blue) or the entry nearest to it. *result is cleared first;
    // VE_INVALID_PARAMETER for a size outside 1..65535.
    VeloqErrorCode CreateDib(MemoryHandle* result, const SIZE* size, BYTE red, BYTE green,
                             BYTE blue) const;
    // An 8-bit grey mask of one level.
    VeloqErrorCode CreateMaskDib(MemoryHandle* result, const SIZE* size, BYTE value) const;

    // Unless the format is 24 bits deep, writes the palette into the image's colour table, as
    // much as both hold. VE_INVALID_PARAMETER for a null or unreadable image.
    VeloqErrorCode ApplyPaletteToDib(MemoryHandle image) const;
    // The palette becomes a copy of the image's colour table (at most 256 entries), or none when
    // it has none. VE_INVALID_PARAMETER for a null or unreadable image, VE_OUT_OF_MEMORY for
    // memory.
    VeloqErrorCode TakePaletteFromDib(MemoryHandle image);

    // The entry count in *count and, when there are entries, the entries in *entries.
    void GetPalette(int* count, RGBQUAD* entries) const;
    int GetPaletteCount() const { return static_cast<int>(m_nPaletteBytes / 4); }
    const RGBQUAD* GetPaletteEntries() const { return m_pPalette; }
    // count entries (0 frees the palette); VE_INVALID_PARAMETER for a count above 256 or missing
    // entries, VE_OUT_OF_MEMORY for memory.
    VeloqErrorCode SetPalette(const RGBQUAD* entries, int count);
    // 256 entries, entry i = (i, i, i, 0).
    VeloqErrorCode SetGreyPalette();

    // A negative grid value (top bit set) is a grid step of its magnitude: left and top move up
    // to the next multiple of the step; right and bottom likewise; or all four. Other values
    // leave the rectangle as it is.
    static void SnapTopLeftToGrid(int16_t grid, RECT* rect);
    static void SnapBottomRightToGrid(int16_t grid, RECT* rect);
    static void SnapRectToGrid(int16_t grid, RECT* rect);

    LONG GetWidth() const { return m_nWidth; }
    LONG GetHeight() const { return m_nHeight; }
    WORD GetBitDepth() const { return m_nBitDepth; }
    BYTE GetGreyFlag() const { return m_bGrey; }
    void SetSize(LONG width, LONG height)
    {
        m_nWidth = width;
        m_nHeight = height;
    }
    void SetBitDepth(WORD bits) { m_nBitDepth = bits; }
    void SetGreyFlag(BYTE grey) { m_bGrey = grey; }

  protected:
    LONG m_nWidth = 0;
    LONG m_nHeight = 0;
    WORD m_nBitDepth = 0;
    BYTE m_bGrey = 0;
    // 4 per entry; m_pPalette is null when it is 0.
    DWORD m_nPaletteBytes = 0;
    RGBQUAD* m_pPalette = nullptr;

  private:
    VeloqErrorCode ResizePalette(DWORD bytes);
};
