#pragma once
// One image of an icon or cursor file (the ICO and CUR resource file layout of the Win32 icon
// and cursor documentation): its 16-byte directory entry, and the bitmap it names, a 40-byte
// BITMAPINFOHEADER whose height counts the colour rows and the 1-bit AND-mask rows together,
// the colour table, the colour rows and the mask rows, all bottom-up.

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

#include <cstdint>
#include <vector>

struct IconDirEntry
{
    BYTE bWidth = 0; // 0 for 256
    BYTE bHeight = 0;
    BYTE bColorCount = 0;
    BYTE bReserved = 0;
    WORD wPlanes = 0;   // hot-spot x of a cursor
    WORD wBitCount = 0; // hot-spot y of a cursor
    DWORD dwBytesInRes = 0;
    DWORD dwImageOffset = 0;
};
static_assert(sizeof(IconDirEntry) == 16);
inline constexpr uint32_t kIconEntryBytes = 16;

// The largest side of an image read from a file, and of one written (a directory entry holds a
// side of 1 to 256).
inline constexpr int32_t kLargestIconReadSide = 1024;
inline constexpr int32_t kLargestIconSide = 256;

class CIconImage
{
  public:
    CIconImage();
    ~CIconImage();

    VeloqErrorCode GetEntry(IconDirEntry* entry) const;
    VeloqErrorCode SetEntry(const IconDirEntry* entry);
    VeloqErrorCode SetHeader(const BITMAPINFOHEADER* header);
    VeloqErrorCode SetColorTable(const void* bytes, uint32_t size);
    VeloqErrorCode SetColorRows(const void* bytes, uint32_t size);
    VeloqErrorCode SetMaskRows(const void* bytes, uint32_t size);

    // Width, height (half the bitmap's), colour count and size from the header and the blocks;
    // the two entry words and the offset stay.
    VeloqErrorCode ComputeEntry();
    // Header (size 40, image size 0), colour table, colour rows, mask rows.
    VeloqErrorCode Serialize(std::vector<uint8_t>* bytes) const;
    uint32_t SerializedSize() const;

    // New Palisk blocks: the colour image (header with the image's height, table, rows) and the
    // 1-bit mask (same header with 1 bit, two colours, black then white, and the mask rows).
    VeloqErrorCode SplitToDibs(MemoryHandle* image, MemoryHandle* mask) const;
    // From packed DIBs: the colour image (1, 4, 8, 24 or 32 bits) and a 1-bit mask of the same
    // width and height, both bottom-up and uncompressed; VE_INVALID_DIB for DIBs that are not so,
    // VE_IMAGE_TOO_LARGE for a side above kLargestIconSide. The entry is computed afterwards.
    VeloqErrorCode SetFromDibs(const void* image, uint64_t imageSize, const void* mask,
                               uint64_t maskSize);

    // The bitmap at the start of bytes (available bytes from there on), every size checked
    // against them; VE_INVALID_ICON for one that is not a valid uncompressed icon bitmap. The entry
    // is kept as given, then computed.
    VeloqErrorCode ReadBitmap(const uint8_t* bytes, uint64_t available, const IconDirEntry& entry);

    const BITMAPINFOHEADER& Header() const { return m_header; }
    int32_t Width() const { return m_header.biWidth; }
    int32_t Height() const { return m_header.biHeight / 2; }
    int BitCount() const { return m_header.biBitCount; }

  private:
    IconDirEntry m_entry;
    BITMAPINFOHEADER m_header;
    std::vector<uint8_t> m_colorTable;
    std::vector<uint8_t> m_colorRows;
    std::vector<uint8_t> m_maskRows;
};
