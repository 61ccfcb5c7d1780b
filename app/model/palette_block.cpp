/*
 * Holds colour tables as four-byte blue-first entries and converts them to and from packed
 * three-byte red-first tables. The stored byte size governs how much SetEntries and GetEntries
 * move, so it has to be set before them. The derived kinds add a bitmap with its placement, or
 * animation fields, and build on the base copy and reset.
 */
#include <model/palette_block.h>

#include <cstring>

CPaletteBlock::CPaletteBlock()
{
    std::memset(m_entries, 0, sizeof m_entries);
}

VeloqErrorCode CPaletteBlock::CopyFrom(const CPaletteBlock& other)
{
    if (&other == this)
        return VE_SUCCESS;
    m_bInUse = other.m_bInUse;
    m_nByteSize = other.m_nByteSize;
    m_nEntryKind = other.m_nEntryKind;
    std::memcpy(m_entries, other.m_entries, sizeof m_entries);
    m_nTableBits = other.m_nTableBits;
    m_bComment = other.m_bComment;
    return VE_SUCCESS;
}

void CPaletteBlock::Reset(BOOL keep)
{
    // Keeping only marks the block as in use; the size and the colours stay as they are.
    if (keep) {
        m_bInUse = 1;
        return;
    }
    m_bInUse = 0;
    m_nByteSize = 0;
    std::memset(m_entries, 0, sizeof m_entries);
    m_nEntryKind = 1;
    m_nTableBits = 0;
}

DWORD CPaletteBlock::SetEntries(const RGBQUAD* source)
{
    // A null source copies nothing and just reports the byte count. Any other source must hold at
    // least that many bytes; GetEntries asks the same of its destination.
    if (source != nullptr)
        std::memcpy(m_entries, source, m_nByteSize);
    return m_nByteSize;
}

DWORD CPaletteBlock::GetEntries(RGBQUAD* destination) const
{
    if (destination != nullptr)
        std::memcpy(destination, m_entries, m_nByteSize);
    return m_nByteSize;
}

VeloqErrorCode CPaletteBlock::SetByteSize(DWORD bytes)
{
    // Only whole four-byte entries are accepted: 12 means three entries, 10 is refused. After a
    // refusal the former size still holds.
    if (bytes > kLargestByteSize || bytes % 4 != 0)
        return VE_INVALID_PARAMETER;
    m_nByteSize = bytes;
    return VE_SUCCESS;
}

VeloqErrorCode CPaletteBlock::SetTableBytes(DWORD bytes)
{
    if (bytes > kLargestTableBytes || bytes % 3 != 0)
        return VE_INVALID_PARAMETER;
    // Three table bytes become one four-byte entry, so 6 bytes are two colours and are stored as
    // size 8.
    m_nByteSize = bytes / 3 * 4;
    return VE_SUCCESS;
}

DWORD CPaletteBlock::CopyTableIn(const BYTE* rgb)
{
    DWORD bytes = GetTableBytes();
    if (rgb == nullptr)
        return bytes;
    for (int i = 0; i < GetEntryCount(); ++i) {
        const BYTE* colour = rgb + 3 * i;
        // RGBQUAD starts with blue, so the order is turned round: table bytes 10, 20, 30 are
        // stored as 30, 20, 10, 0.
        m_entries[i] = {colour[2], colour[1], colour[0], 0};
    }
    return bytes;
}

DWORD CPaletteBlock::CopyTableOut(BYTE* rgb) const
{
    DWORD bytes = GetTableBytes();
    if (rgb == nullptr)
        return bytes;
    for (int i = 0; i < GetEntryCount(); ++i) {
        BYTE* colour = rgb + 3 * i;
        colour[0] = m_entries[i].rgbRed;
        colour[1] = m_entries[i].rgbGreen;
        colour[2] = m_entries[i].rgbBlue;
    }
    return bytes;
}

void CPaletteImage::Reset(BOOL keep)
{
    if (keep) {
        CPaletteBlock::Reset(TRUE);
        return;
    }
    m_nTransparentIndex = -1;
    m_bBackgroundFlag = 0;
    m_nXOffset = 0;
    m_nYOffset = 0;
    m_nPartWidth = 0;
    m_nPartHeight = 0;
    m_nDisposal = 0;
    m_bitmap.Release();
    CPaletteBlock::Reset(FALSE);
}

void CPaletteImage::ReplaceDib(MemoryHandle handle)
{
    // Without this test the held bitmap would be released and the same handle then taken again.
    if (handle == m_bitmap.GetHandle())
        return;
    m_bitmap.Release();
    // Take clears its argument, which is this function's copy; the caller's stays.
    if (handle != nullptr)
        m_bitmap.Take(&handle);
}

VeloqErrorCode CPaletteImage::CopyFrom(const CPaletteImage& other)
{
    if (&other == this)
        return VE_SUCCESS;
    m_bBackgroundFlag = other.m_bBackgroundFlag;
    m_nXOffset = other.m_nXOffset;
    m_nYOffset = other.m_nYOffset;
    m_nPartWidth = other.m_nPartWidth;
    m_nPartHeight = other.m_nPartHeight;
    m_nDisposal = other.m_nDisposal;
    m_nTransparentIndex = other.m_nTransparentIndex;
    CPaletteBlock::CopyFrom(other);
    // The base copy cannot fail, so the bitmap alone decides the result. If it fails, the fields
    // and colours above have already been replaced.
    return m_bitmap.Assign(other.m_bitmap);
}

VeloqErrorCode CAnimPalette::CopyFrom(const CAnimPalette& other)
{
    if (&other == this)
        return VE_SUCCESS;
    CPaletteBlock::CopyFrom(other);
    m_nColourIndex = other.m_nColourIndex;
    m_nValue = other.m_nValue;
    m_nMode = other.m_nMode;
    return VE_SUCCESS;
}

void CAnimPalette::SetSource(const CPaletteBlock* source)
{
    if (source == nullptr) {
        m_nColourIndex = -1;
        CPaletteBlock::Reset(FALSE);
        return;
    }
    CPaletteBlock::Reset(TRUE);
}
