// Icon and cursor file images (Win32 icon and cursor resource file layout: ICONDIR,
// ICONDIRENTRY and the device-independent bitmaps they point to).
#include <formats/icon_directory.h>

#include <formats/icon_image.h>

#include <cstring>
#include <new>

namespace {

// Joins two bytes, low byte first: 0x34 0x12 gives 0x1234. Reading by bytes works at odd addresses
// and on any host byte order.
uint16_t ReadLE16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t ReadLE32(const uint8_t* p)
{
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutLE16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutLE32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The eight bytes that open a PNG stream. ReadFileImage compares an entry's data with them,
// because an icon file may hold a PNG where a bitmap would otherwise stand.
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

} // namespace

CIconDirectory::CIconDirectory() = default;

CIconDirectory::~CIconDirectory()
{
    DeleteAll();
}

// Copies the header alone and leaves the image list as it is. Of these fields BuildFileImage uses
// only idType.
VeloqErrorCode CIconDirectory::SetHeader(const IconDirHeader* header)
{
    if (header == nullptr)
        return VE_INVALID_PARAMETER;
    m_header = *header;
    return VE_SUCCESS;
}

VeloqErrorCode CIconDirectory::GetType(WORD* type) const
{
    if (type == nullptr)
        return VE_INVALID_PARAMETER;
    *type = m_header.idType;
    return VE_SUCCESS;
}

VeloqErrorCode CIconDirectory::SetType(WORD type)
{
    m_header.idType = type;
    return VE_SUCCESS;
}

// Sets the stored field without adding or dropping images. BuildFileImage writes the length of the
// list instead, so this value does not reach a built file.
VeloqErrorCode CIconDirectory::SetCount(WORD count)
{
    m_header.idCount = count;
    return VE_SUCCESS;
}

// Lends the image: the directory goes on owning it, so the caller must not delete it. The pointer
// dies with the image, on DeleteAll or when ReadFileImage replaces the list. On failure the output
// is left unwritten.
VeloqErrorCode CIconDirectory::ImageAt(int index, CIconImage** image) const
{
    if (image == nullptr || index < 0 || index >= ImageCount())
        return VE_INVALID_PARAMETER;
    *image = m_images[static_cast<size_t>(index)].get();
    return VE_SUCCESS;
}

VeloqErrorCode CIconDirectory::AddImage(CIconImage* image)
{
    return InsertImage(ImageCount(), image);
}

// Takes ownership at once, before any check, so the image is deleted on each failure return too
// and the caller must not touch it afterwards. An index equal to the count appends, which is how
// AddImage uses it.
VeloqErrorCode CIconDirectory::InsertImage(int index, CIconImage* image)
{
    std::unique_ptr<CIconImage> owned(image);
    if (image == nullptr || index < 0 || index > ImageCount())
        return VE_INVALID_PARAMETER;
    // The count field is 16-bit.
    if (ImageCount() >= 0xFFFF)
        return VE_OUT_OF_MEMORY;
    try {
        m_images.insert(m_images.begin() + index, std::move(owned));
    } catch (const std::bad_alloc&) {
        return VE_OUT_OF_MEMORY;
    }
    return VE_SUCCESS;
}

// Hands ownership to the caller, who must delete the image. The release comes before the erase,
// which then destroys only an empty pointer; in the other order the image would be gone.
VeloqErrorCode CIconDirectory::RemoveFirst(CIconImage** image)
{
    if (image == nullptr || m_images.empty())
        return VE_INVALID_PARAMETER;
    *image = m_images.front().release();
    m_images.erase(m_images.begin());
    return VE_SUCCESS;
}

VeloqErrorCode CIconDirectory::DeleteAll()
{
    m_images.clear();
    return VE_SUCCESS;
}

// A stored byte of 0 stands for 256, since the field cannot hold that number: ComputeEntry turns a
// width of 256 into 0 and this turns it back.
VeloqErrorCode CIconDirectory::EntryWidth(int index, int* width) const
{
    CIconImage* image = nullptr;
    if (width == nullptr || ImageAt(index, &image) != VE_SUCCESS)
        return VE_INVALID_PARAMETER;
    IconDirEntry entry;
    image->GetEntry(&entry);
    *width = entry.bWidth == 0 ? 256 : entry.bWidth;
    return VE_SUCCESS;
}

VeloqErrorCode CIconDirectory::EntryHeight(int index, int* height) const
{
    CIconImage* image = nullptr;
    if (height == nullptr || ImageAt(index, &image) != VE_SUCCESS)
        return VE_INVALID_PARAMETER;
    IconDirEntry entry;
    image->GetEntry(&entry);
    *height = entry.bHeight == 0 ? 256 : entry.bHeight;
    return VE_SUCCESS;
}

// Changes the word at byte 4 of the directory entry by reading the whole entry, altering one field
// and storing it again. In a cursor file this word is the hotspot's x position, not a plane count.
VeloqErrorCode CIconDirectory::SetEntryWord4(int index, WORD value)
{
    CIconImage* image = nullptr;
    if (ImageAt(index, &image) != VE_SUCCESS)
        return VE_INVALID_PARAMETER;
    IconDirEntry entry;
    image->GetEntry(&entry);
    entry.wPlanes = value;
    return image->SetEntry(&entry);
}

// The word at byte 6: bits per pixel for an icon, the hotspot's y position for a cursor.
VeloqErrorCode CIconDirectory::SetEntryWord6(int index, WORD value)
{
    CIconImage* image = nullptr;
    if (ImageAt(index, &image) != VE_SUCCESS)
        return VE_INVALID_PARAMETER;
    IconDirEntry entry;
    image->GetEntry(&entry);
    entry.wBitCount = value;
    return image->SetEntry(&entry);
}

// Lays out header, then all entries, then the bitmaps in list order. With a 6-byte header and
// 16-byte entries, a single image of 744 bytes starts at offset 22 and the file has 766 bytes.
VeloqErrorCode CIconDirectory::BuildFileImage(std::vector<uint8_t>* bytes) const
{
    if (bytes == nullptr || m_images.empty())
        return VE_INVALID_PARAMETER;
    const uint64_t count = m_images.size();
    uint64_t total = kIconHeaderBytes + kIconEntryBytes * count;
    for (const auto& image : m_images)
        total += image->SerializedSize();
    // Sizes and offsets are 32-bit fields in the file, so the sum is kept in 64 bits and refused
    // here, before the casts below could cut it.
    if (total > 0xFFFFFFFFu)
        return VE_OUT_OF_MEMORY;
    try {
        std::vector<uint8_t> out(static_cast<size_t>(total));
        PutLE16(out.data(), 0);
        PutLE16(out.data() + 2, m_header.idType);
        PutLE16(out.data() + 4, static_cast<uint16_t>(count));
        uint64_t offset = kIconHeaderBytes + kIconEntryBytes * count;
        for (size_t i = 0; i < m_images.size(); ++i) {
            std::vector<uint8_t> image;
            VeloqErrorCode code = m_images[i]->Serialize(&image);
            if (code != VE_SUCCESS)
                return code;
            IconDirEntry entry;
            m_images[i]->GetEntry(&entry);
            uint8_t* e = out.data() + kIconHeaderBytes + kIconEntryBytes * i;
            // Width, height and colour count come from the bitmap rather than the stored entry.
            // The cast to a byte turns 256 into 0, the format's own way of writing it.
            e[0] = static_cast<BYTE>(m_images[i]->Width());
            e[1] = static_cast<BYTE>(m_images[i]->Height());
            e[2] = static_cast<BYTE>(m_images[i]->Header().biClrUsed);
            e[3] = 0;
            // These two words come from the stored entry, which keeps a cursor's hotspot; the
            // bitmap header has no place for it.
            PutLE16(e + 4, entry.wPlanes);
            PutLE16(e + 6, entry.wBitCount);
            PutLE32(e + 8, static_cast<uint32_t>(image.size()));
            PutLE32(e + 12, static_cast<uint32_t>(offset));
            // Stays inside the buffer because Serialize yields exactly the SerializedSize bytes
            // counted into the total. A change to one needs the same change to the other.
            std::memcpy(out.data() + offset, image.data(), image.size());
            offset += image.size();
        }
        // The caller's vector is touched only here, so a failure on the way leaves its old
        // contents.
        bytes->swap(out);
    } catch (const std::bad_alloc&) {
        return VE_OUT_OF_MEMORY;
    }
    return VE_SUCCESS;
}

// Builds the new images in a local list and swaps them in at the end, so a refused file leaves the
// directory as it was. One bitmap that cannot be read refuses the whole file.
VeloqErrorCode CIconDirectory::ReadFileImage(const uint8_t* bytes, uint64_t size)
{
    if (bytes == nullptr && size != 0)
        return VE_INVALID_PARAMETER;
    if (size < kIconHeaderBytes)
        return VE_INVALID_ICON;
    IconDirHeader header;
    header.idReserved = ReadLE16(bytes);
    header.idType = ReadLE16(bytes + 2);
    header.idCount = ReadLE16(bytes + 4);
    if (header.idReserved != 0 || (header.idType != kIconType && header.idType != kCursorType) ||
        header.idCount == 0)
        return VE_INVALID_ICON;
    // The whole entry table must lie within the bytes, since the loop reads 16 bytes per entry
    // without a further check.
    const uint64_t directoryEnd = kIconHeaderBytes + kIconEntryBytes * uint64_t{header.idCount};
    if (directoryEnd > size)
        return VE_INVALID_ICON;

    std::vector<std::unique_ptr<CIconImage>> images;
    try {
        for (uint32_t i = 0; i < header.idCount; ++i) {
            const uint8_t* e = bytes + kIconHeaderBytes + kIconEntryBytes * i;
            IconDirEntry entry;
            entry.bWidth = e[0];
            entry.bHeight = e[1];
            entry.bColorCount = e[2];
            entry.bReserved = e[3];
            entry.wPlanes = ReadLE16(e + 4);
            entry.wBitCount = ReadLE16(e + 6);
            entry.dwBytesInRes = ReadLE32(e + 8);
            entry.dwImageOffset = ReadLE32(e + 12);
            // An image inside the directory or past the end is no image. The entry's size is
            // often wrong, so the bitmap's own header sizes it, within the bytes that are there.
            if (entry.dwImageOffset < directoryEnd || entry.dwImageOffset >= size)
                return VE_INVALID_ICON;
            const uint8_t* at = bytes + entry.dwImageOffset;
            const uint64_t available = size - entry.dwImageOffset;
            // PNG images are passed over, not treated as errors. The length test comes first so
            // that the compare cannot run past the end.
            if (available >= sizeof kPngSignature &&
                std::memcmp(at, kPngSignature, sizeof kPngSignature) == 0)
                continue;
            auto image = std::make_unique<CIconImage>();
            VeloqErrorCode code = image->ReadBitmap(at, available, entry);
            if (code != VE_SUCCESS)
                return code;
            images.push_back(std::move(image));
        }
    } catch (const std::bad_alloc&) {
        return VE_OUT_OF_MEMORY;
    }
    // Reached with an empty list when each entry was a PNG.
    if (images.empty())
        return VE_INVALID_ICON;
    m_header = header;
    // Counts the images kept, not the entries in the file: three entries of which one is a PNG
    // give 2.
    m_header.idCount = static_cast<WORD>(images.size());
    m_images.swap(images);
    return VE_SUCCESS;
}

// Picks the largest area and, among equals, the greatest depth; a full tie keeps the earlier
// image. For 32x32 at 4 bits, 32x32 at 32 bits and 16x16 at 32 bits the answer is 1. An empty
// directory gives -1.
int CIconDirectory::FrameImageIndex() const
{
    int best = -1;
    uint64_t bestArea = 0;
    int bestBits = 0;
    for (int i = 0; i < ImageCount(); ++i) {
        const CIconImage& image = *m_images[static_cast<size_t>(i)];
        const uint64_t area = uint64_t(image.Width()) * uint64_t(image.Height());
        if (best < 0 || area > bestArea || (area == bestArea && image.BitCount() > bestBits)) {
            best = i;
            bestArea = area;
            bestBits = image.BitCount();
        }
    }
    return best;
}
