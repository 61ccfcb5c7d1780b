#pragma once
// An icon (type 1) or cursor (type 2) file image, as the Win32 icon and cursor resource file
// layout describes it: a 6-byte header (reserved 0, type, count), one 16-byte entry per image,
// then the images at the offsets their entries give.

#include <veloq_error.h>
#include <windef.h>

#include <cstdint>
#include <memory>
#include <vector>

class CIconImage;

struct IconDirHeader
{
    WORD idReserved = 0;
    WORD idType = 0;
    WORD idCount = 0;
};
static_assert(sizeof(IconDirHeader) == 6);
inline constexpr uint32_t kIconHeaderBytes = 6;

inline constexpr WORD kIconType = 1;
inline constexpr WORD kCursorType = 2;

class CIconDirectory
{
  public:
    // Type 0 and no images.
    CIconDirectory();
    ~CIconDirectory();
    CIconDirectory(const CIconDirectory&) = delete;
    CIconDirectory& operator=(const CIconDirectory&) = delete;

    VeloqErrorCode SetHeader(const IconDirHeader* header);
    VeloqErrorCode GetType(WORD* type) const;
    VeloqErrorCode SetType(WORD type);
    // The header's count field; BuildFileImage writes the number of images it holds.
    VeloqErrorCode SetCount(WORD count);
    int ImageCount() const { return static_cast<int>(m_images.size()); }
    VeloqErrorCode ImageAt(int index, CIconImage** image) const;
    // The directory takes the image over, also on failure.
    VeloqErrorCode AddImage(CIconImage* image);
    VeloqErrorCode InsertImage(int index, CIconImage* image);
    // Hands the first image to the caller, who deletes it.
    VeloqErrorCode RemoveFirst(CIconImage** image);
    VeloqErrorCode DeleteAll();
    // A side of 1 to 256 (an entry's 0 stands for 256).
    VeloqErrorCode EntryWidth(int index, int* width) const;
    VeloqErrorCode EntryHeight(int index, int* height) const;
    // Planes and bit count of an icon, or the hot spot of a cursor.
    VeloqErrorCode SetEntryWord4(int index, WORD value);
    VeloqErrorCode SetEntryWord6(int index, WORD value);
    // The file image: header, entries (offsets from 6 + 16 n on), images; VE_INVALID_PARAMETER with
    // no image.
    VeloqErrorCode BuildFileImage(std::vector<uint8_t>* bytes) const;

    // Replaces the content with the file image in bytes. Header, count, every entry and every
    // bitmap are checked against size: VE_INVALID_ICON for a fault, and for a file image holding no
    // bitmap. PNG-compressed images are left out.
    VeloqErrorCode ReadFileImage(const uint8_t* bytes, uint64_t size);
    // The image a frame shows: the largest, then the deepest, then the first; -1 with none.
    int FrameImageIndex() const;

  private:
    IconDirHeader m_header;
    std::vector<std::unique_ptr<CIconImage>> m_images;
};
