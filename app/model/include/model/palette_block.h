#pragma once
// The colour tables of the animation model: CPaletteBlock, a fixed table of 256 blue, green,
// red, 0 entries with its byte size; CPaletteImage, a frame's palette with its bitmap and the
// placement a reader leaves; CAnimPalette, the animation's global palette. README.md lists which
// member carries each value the file formats read and write.

#include <model/global_handle.h>

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

#include <cstdint>

class CPaletteBlock
{
  public:
    static constexpr DWORD kLargestByteSize = 256 * 4;
    static constexpr DWORD kLargestTableBytes = 256 * 3;

    // Not in use, no entries (all zero), entry kind 1, no table bits, comment flag 1.
    CPaletteBlock();
    virtual ~CPaletteBlock() = default;
    CPaletteBlock(const CPaletteBlock&) = delete;
    CPaletteBlock& operator=(const CPaletteBlock&) = delete;

    // Every field of the other block; answers VE_SUCCESS.
    VeloqErrorCode CopyFrom(const CPaletteBlock& other);
    // keep != 0 marks the palette in use and changes nothing else; keep 0 clears the flag, the
    // size, the entries and the table bits and sets the kind to 1. The comment flag stays.
    void Reset(BOOL keep);
    // Copies byte-size bytes between the table and source or destination; answers the size.
    DWORD SetEntries(const RGBQUAD* source);
    DWORD GetEntries(RGBQUAD* destination) const;

    // Bytes of the table in use, 4 per entry; VE_INVALID_PARAMETER above 1024 or for a partial
    // entry.
    VeloqErrorCode SetByteSize(DWORD bytes);
    DWORD GetByteSize() const { return m_nByteSize; }
    int GetEntryCount() const { return static_cast<int>(m_nByteSize / 4); }

    // The file formats' view of the same table: 3 bytes red, green, blue per colour in file
    // order, 0 bytes for no palette. Setting the table bytes sets the byte size;
    // VE_INVALID_PARAMETER above 768 or for a partial colour.
    VeloqErrorCode SetTableBytes(DWORD bytes);
    DWORD GetTableBytes() const { return m_nByteSize / 4 * 3; }
    // Converts as many triples as the table bytes say into the entries, or out of them; answers
    // the table bytes.
    DWORD CopyTableIn(const BYTE* rgb);
    DWORD CopyTableOut(BYTE* rgb) const;

    // The colour-table size in bits the formats read and write (1..8, 24 for true colour).
    void SetTableBits(int bits) { m_nTableBits = bits; }
    int GetTableBits() const { return m_nTableBits; }
    // 1 while comments are to be written with the palette's owner.
    void SetCommentFlag(BYTE flag) { m_bComment = flag; }
    BYTE GetCommentFlag() const { return m_bComment; }

    bool IsInUse() const { return m_bInUse != 0; }
    int GetEntryKind() const { return static_cast<int>(m_nEntryKind); }
    const RGBQUAD* GetEntryTable() const { return m_entries; }
    RGBQUAD* GetEntryTable() { return m_entries; }

  protected:
    DWORD m_bInUse = 0;
    DWORD m_nByteSize = 0;
    RGBQUAD m_entries[256];
    DWORD m_nEntryKind = 1;
    int32_t m_nTableBits = 0;
    BYTE m_bComment = 1;
};

// A frame's palette and bitmap, with the placement of a partial picture inside the animation.
class CPaletteImage : public CPaletteBlock
{
  public:
    // An empty bitmap, every attribute 0, no transparent index.
    CPaletteImage() = default;

    // keep 0 clears every attribute, releases the bitmap and resets the block; keep != 0 only
    // marks the block in use.
    void Reset(BOOL keep);
    // Keeps the given block as the bitmap, releasing the held one, unless it is the held one.
    // The caller's variable is left as it is; the block is the palette image's from now on.
    void ReplaceDib(MemoryHandle handle);
    // The attributes, the index and the block, then a duplicate of the other's bitmap. On a
    // duplication error (answered) the bitmap stays as it was.
    VeloqErrorCode CopyFrom(const CPaletteImage& other);
    // The palette alone, from any block.
    using CPaletteBlock::CopyFrom;

    // Set: the transparent index is the background index.
    void SetBackgroundFlag(int32_t flag) { m_bBackgroundFlag = flag; }
    int32_t GetBackgroundFlag() const { return m_bBackgroundFlag; }
    void SetXOffset(int32_t x) { m_nXOffset = x; }
    int32_t GetXOffset() const { return m_nXOffset; }
    void SetYOffset(int32_t y) { m_nYOffset = y; }
    int32_t GetYOffset() const { return m_nYOffset; }
    void SetPartWidth(int32_t width) { m_nPartWidth = width; }
    int32_t GetPartWidth() const { return m_nPartWidth; }
    void SetPartHeight(int32_t height) { m_nPartHeight = height; }
    int32_t GetPartHeight() const { return m_nPartHeight; }
    // The GIF disposal methods: 2 restores the background, 3 the previous picture.
    void SetDisposal(int32_t disposal) { m_nDisposal = disposal; }
    int32_t GetDisposal() const { return m_nDisposal; }
    // -1 for none.
    void SetTransparentIndex(int32_t index) { m_nTransparentIndex = index; }
    int32_t GetTransparentIndex() const { return m_nTransparentIndex; }

    CGlobalHandle& GetBitmap() { return m_bitmap; }
    const CGlobalHandle& GetBitmap() const { return m_bitmap; }
    MemoryHandle GetBitmapHandle() const { return m_bitmap.GetHandle(); }

  private:
    int32_t m_bBackgroundFlag = 0;
    int32_t m_nXOffset = 0;
    int32_t m_nYOffset = 0;
    int32_t m_nPartWidth = 0;
    int32_t m_nPartHeight = 0;
    CGlobalHandle m_bitmap;
    int32_t m_nDisposal = 0;
    int32_t m_nTransparentIndex = -1;
};

// The animation's global palette.
class CAnimPalette : public CPaletteBlock
{
  public:
    // No background index.
    CAnimPalette() = default;

    // The block and the three fields after it; answers VE_SUCCESS.
    VeloqErrorCode CopyFrom(const CAnimPalette& other);
    using CPaletteBlock::CopyFrom;
    // Null clears the block and the background index; a palette marks the block in use (its
    // colours are set through SetEntries or CopyTableIn).
    void SetSource(const CPaletteBlock* source);

    // The background colour index of the formats, -1 for none.
    void SetBackgroundIndex(int32_t index) { m_nColourIndex = index; }
    int32_t GetBackgroundIndex() const { return m_nColourIndex; }
    void SetValue(int32_t value) { m_nValue = value; }
    int32_t GetValue() const { return m_nValue; }
    // The palette mode: how the frames use the global palette.
    void SetMode(int32_t mode) { m_nMode = mode; }
    int32_t GetMode() const { return m_nMode; }

  private:
    int32_t m_nColourIndex = -1;
    int32_t m_nValue = 0;
    int32_t m_nMode = 0;
};
