// The image of an icon or cursor file (Win32 icon and cursor resource file layout, with the
// device-independent bitmap of the BITMAPINFOHEADER documentation): the colour bitmap and the
// 1-bit AND mask stored as one bitmap of twice the height, colour rows first.
#include <formats/icon_image.h>

#include <palisk_guards.h>

#include <vdibcore/dib_layout.h>

#include <cstring>
#include <new>

namespace {

// Label passed with each allocation and block guard in SplitToDibs.
constexpr const char* kUnit = "icon_image";

uint16_t ReadLE16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t ReadLE32(const uint8_t* p)
{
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

// Reads 40 bytes at p, so the caller must have checked that they are there. biSize is returned as
// found and may be larger than 40 for later header versions.
BITMAPINFOHEADER ParseHeader(const uint8_t* p)
{
    BITMAPINFOHEADER h{};
    h.biSize = ReadLE32(p);
    h.biWidth = static_cast<LONG>(ReadLE32(p + 4));
    h.biHeight = static_cast<LONG>(ReadLE32(p + 8));
    h.biPlanes = ReadLE16(p + 12);
    h.biBitCount = ReadLE16(p + 14);
    h.biCompression = ReadLE32(p + 16);
    h.biSizeImage = ReadLE32(p + 20);
    h.biXPelsPerMeter = static_cast<LONG>(ReadLE32(p + 24));
    h.biYPelsPerMeter = static_cast<LONG>(ReadLE32(p + 28));
    h.biClrUsed = ReadLE32(p + 32);
    h.biClrImportant = ReadLE32(p + 36);
    return h;
}

// The reverse of ParseHeader: writes 40 bytes in the same field order. The two must change
// together.
void PutHeader(uint8_t* p, const BITMAPINFOHEADER& h)
{
    PutLE32(p, h.biSize);
    PutLE32(p + 4, static_cast<uint32_t>(h.biWidth));
    PutLE32(p + 8, static_cast<uint32_t>(h.biHeight));
    PutLE16(p + 12, h.biPlanes);
    PutLE16(p + 14, h.biBitCount);
    PutLE32(p + 16, h.biCompression);
    PutLE32(p + 20, h.biSizeImage);
    PutLE32(p + 24, static_cast<uint32_t>(h.biXPelsPerMeter));
    PutLE32(p + 28, static_cast<uint32_t>(h.biYPelsPerMeter));
    PutLE32(p + 32, h.biClrUsed);
    PutLE32(p + 36, h.biClrImportant);
}

// The depths taken in from files and from DIBs; 16 bits is refused.
bool IsIconDepth(uint32_t bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
}

// Colour-table entries of an icon bitmap: biClrUsed, or all of the depth; none above 8 bits.
uint64_t TableEntries(const BITMAPINFOHEADER& h)
{
    if (h.biBitCount > 8)
        return 0;
    // At 4 bits a biClrUsed of 0 means 16 entries, and at four bytes each that is a table of 64
    // bytes.
    return h.biClrUsed != 0 ? h.biClrUsed : uint64_t{1} << h.biBitCount;
}

// The mask DIB's two colours: bit 0 keeps the colour image, bit 1 shows what lies below.
constexpr uint8_t kMaskTable[8] = {0, 0, 0, 0, 255, 255, 255, 0};

// Copies first and swaps afterwards, so the target keeps its old bytes if memory runs out. A size
// of 0 empties the target, and only then may the pointer be null.
VeloqErrorCode CopyBytes(std::vector<uint8_t>& target, const void* bytes, uint32_t size)
{
    if (bytes == nullptr && size != 0)
        return VE_INVALID_PARAMETER;
    try {
        const auto* begin = static_cast<const uint8_t*>(bytes);
        std::vector<uint8_t> copy(begin, begin + size);
        target.swap(copy);
    } catch (const std::bad_alloc&) {
        return VE_OUT_OF_MEMORY;
    }
    return VE_SUCCESS;
}

} // namespace

// The zeroed header gives a new image no width, which SplitToDibs reports as VE_NO_IMAGE.
CIconImage::CIconImage() : m_header{} {}

CIconImage::~CIconImage() = default;

VeloqErrorCode CIconImage::GetEntry(IconDirEntry* entry) const
{
    if (entry == nullptr)
        return VE_INVALID_PARAMETER;
    *entry = m_entry;
    return VE_SUCCESS;
}

VeloqErrorCode CIconImage::SetEntry(const IconDirEntry* entry)
{
    if (entry == nullptr)
        return VE_INVALID_PARAMETER;
    m_entry = *entry;
    return VE_SUCCESS;
}

// Stores the header as given. biHeight must be the doubled height, colour rows plus mask rows,
// because ComputeEntry and SplitToDibs halve it. The directory entry is not refreshed until
// ComputeEntry runs.
VeloqErrorCode CIconImage::SetHeader(const BITMAPINFOHEADER* header)
{
    if (header == nullptr)
        return VE_INVALID_PARAMETER;
    m_header = *header;
    return VE_SUCCESS;
}

// The size is in bytes, four for each colour. It is not compared with the header, so the caller
// has to keep the two in step.
VeloqErrorCode CIconImage::SetColorTable(const void* bytes, uint32_t size)
{
    return CopyBytes(m_colorTable, bytes, size);
}

VeloqErrorCode CIconImage::SetColorRows(const void* bytes, uint32_t size)
{
    return CopyBytes(m_colorRows, bytes, size);
}

VeloqErrorCode CIconImage::SetMaskRows(const void* bytes, uint32_t size)
{
    return CopyBytes(m_maskRows, bytes, size);
}

// Must equal what Serialize writes: Serialize sizes its buffer by it, and CIconDirectory computes
// file offsets and the total from the same lengths.
uint32_t CIconImage::SerializedSize() const
{
    return static_cast<uint32_t>(kDibHeaderBytes + m_colorTable.size() + m_colorRows.size() +
                                 m_maskRows.size());
}

// Derives the entry from the header and the blocks, so it has to run after they change. A biHeight
// of 64 gives 32, while 256 in any byte field becomes 0. wPlanes and wBitCount are left alone
// because in a cursor they hold the hotspot.
VeloqErrorCode CIconImage::ComputeEntry()
{
    m_entry.bWidth = static_cast<BYTE>(m_header.biWidth);
    m_entry.bHeight = static_cast<BYTE>(m_header.biHeight / 2);
    m_entry.bColorCount = static_cast<BYTE>(m_header.biClrUsed);
    m_entry.bReserved = 0;
    m_entry.dwBytesInRes = SerializedSize();
    return VE_SUCCESS;
}

// Writes the header, colour table, colour rows and mask rows without gaps, the order in which
// ReadBitmap takes them apart.
VeloqErrorCode CIconImage::Serialize(std::vector<uint8_t>* bytes) const
{
    if (bytes == nullptr)
        return VE_INVALID_PARAMETER;
    try {
        std::vector<uint8_t> out(SerializedSize());
        BITMAPINFOHEADER header = m_header;
        // The table follows directly after 40 bytes here, so the header must say 40 whatever
        // SetHeader was given. An image size of 0 is allowed for uncompressed bitmaps.
        header.biSize = kDibHeaderBytes;
        header.biSizeImage = 0;
        PutHeader(out.data(), header);
        uint8_t* at = out.data() + kDibHeaderBytes;
        for (const auto* block : {&m_colorTable, &m_colorRows, &m_maskRows}) {
            // An empty vector may give a null pointer, which memcpy must not receive even for zero
            // bytes.
            if (!block->empty())
                std::memcpy(at, block->data(), block->size());
            at += block->size();
        }
        bytes->swap(out);
    } catch (const std::bad_alloc&) {
        return VE_OUT_OF_MEMORY;
    }
    return VE_SUCCESS;
}

// Splits the double-height bitmap into two ordinary DIBs, colour and 1-bit mask. On success the
// caller owns both handles; on any failure after the argument check both are null.
VeloqErrorCode CIconImage::SplitToDibs(MemoryHandle* image, MemoryHandle* mask) const
{
    if (image == nullptr || mask == nullptr)
        return VE_INVALID_PARAMETER;
    *image = nullptr;
    *mask = nullptr;
    // A height of 1 would halve to 0 rows, so 2 is the least that holds an image and its mask.
    if (m_header.biWidth <= 0 || m_header.biHeight <= 1)
        return VE_NO_IMAGE;
    BITMAPINFOHEADER header = m_header;
    header.biSize = kDibHeaderBytes;
    // Each DIB has its own rows only: a stored height of 64 becomes 32 in both headers.
    header.biHeight = m_header.biHeight / 2;
    header.biSizeImage = 0;

    // Both blocks stay with their guards until both are filled, and the output handles are set
    // only after the last step that can fail.
    palisk::OwnedBlock colour(
        palisk::Allocate(kDibHeaderBytes + m_colorTable.size() + m_colorRows.size(),
                         palisk::kMoveableZeroed, kUnit),
        kUnit);
    palisk::OwnedBlock bits(
        palisk::Allocate(kDibHeaderBytes + sizeof kMaskTable + m_maskRows.size(),
                         palisk::kMoveableZeroed, kUnit),
        kUnit);
    if (!colour || !bits)
        return VE_OUT_OF_MEMORY;
    {
        // The braces end this lock before the handle is given to the caller; the mask block below
        // does the same.
        palisk::LockedBlock out(colour.get(), kUnit);
        if (!out)
            return VE_OUT_OF_MEMORY;
        PutHeader(out.data(), header);
        uint8_t* at = out.data() + kDibHeaderBytes;
        if (!m_colorTable.empty())
            std::memcpy(at, m_colorTable.data(), m_colorTable.size());
        at += m_colorTable.size();
        if (!m_colorRows.empty())
            std::memcpy(at, m_colorRows.data(), m_colorRows.size());
    }
    {
        palisk::LockedBlock out(bits.get(), kUnit);
        if (!out)
            return VE_OUT_OF_MEMORY;
        // Starts from the halved colour header so that the sizes agree, then describes one bit per
        // pixel and a table of two colours.
        BITMAPINFOHEADER maskHeader = header;
        maskHeader.biBitCount = 1;
        maskHeader.biClrUsed = 2;
        maskHeader.biClrImportant = 2;
        PutHeader(out.data(), maskHeader);
        std::memcpy(out.data() + kDibHeaderBytes, kMaskTable, sizeof kMaskTable);
        if (!m_maskRows.empty())
            std::memcpy(out.data() + kDibHeaderBytes + sizeof kMaskTable, m_maskRows.data(),
                        m_maskRows.size());
    }
    *image = colour.Release();
    *mask = bits.Release();
    return VE_SUCCESS;
}

// The reverse of SplitToDibs: joins a colour DIB and a 1-bit mask of the same size into one icon
// bitmap. The new parts are gathered in a local image, so this one stays unchanged when a check or
// a copy fails.
VeloqErrorCode CIconImage::SetFromDibs(const void* image, uint64_t imageSize, const void* mask,
                                       uint64_t maskSize)
{
    if (image == nullptr || mask == nullptr)
        return VE_INVALID_PARAMETER;
    DibLayout colour;
    DibLayout bits;
    if (!ReadDibLayout(image, imageSize, DibCheck::Pixels, &colour) ||
        !ReadDibLayout(mask, maskSize, DibCheck::Pixels, &bits))
        return VE_INVALID_DIB;
    if (!IsIconDepth(colour.bits) || bits.bits != 1)
        return VE_INVALID_DIB;
    // The mask rows are read for the colour image's size: the two must agree.
    if (bits.width != colour.width || bits.height != colour.height)
        return VE_INVALID_DIB;
    // A table cannot hold more colours than the depth can address: 16 at most for 4 bits.
    if (colour.bits <= 8 && colour.colours > (uint64_t{1} << colour.bits))
        return VE_INVALID_DIB;
    if (colour.width > kLargestIconSide || colour.height > kLargestIconSide)
        return VE_IMAGE_TOO_LARGE;

    BITMAPINFOHEADER header;
    std::memcpy(&header, image, sizeof header);
    header.biSize = kDibHeaderBytes;
    // Counts the mask rows as well, as the icon layout wants: 32 rows of picture are stored as 64.
    header.biHeight = static_cast<LONG>(colour.height * 2);
    header.biPlanes = 1;
    header.biCompression = 0;
    header.biSizeImage = 0;
    header.biClrUsed = static_cast<DWORD>(colour.bits <= 8 ? colour.colours : 0);
    header.biClrImportant = 0;

    const auto* colourBytes = static_cast<const uint8_t*>(image);
    const auto* maskBytes = static_cast<const uint8_t*>(mask);
    CIconImage made;
    made.m_entry = m_entry;
    made.m_header = header;
    VeloqErrorCode code = made.SetColorTable(colourBytes + kDibHeaderBytes,
                                             static_cast<uint32_t>(4 * TableEntries(header)));
    if (code == VE_SUCCESS)
        code = made.SetColorRows(colourBytes + colour.pixelOffset,
                                 static_cast<uint32_t>(colour.imageBytes));
    if (code == VE_SUCCESS)
        code =
            made.SetMaskRows(maskBytes + bits.pixelOffset, static_cast<uint32_t>(bits.imageBytes));
    if (code != VE_SUCCESS)
        return code;
    // Nothing can fail from here on. The entry's two middle words survive, so a cursor keeps its
    // hotspot when its picture is replaced.
    m_header = made.m_header;
    m_colorTable.swap(made.m_colorTable);
    m_colorRows.swap(made.m_colorRows);
    m_maskRows.swap(made.m_maskRows);
    return ComputeEntry();
}

// Takes one bitmap out of a file image. The sizes come from its own header and are held against
// the bytes available, not against the entry's dwBytesInRes.
VeloqErrorCode CIconImage::ReadBitmap(const uint8_t* bytes, uint64_t available,
                                      const IconDirEntry& entry)
{
    if (bytes == nullptr)
        return VE_INVALID_PARAMETER;
    if (available < kDibHeaderBytes)
        return VE_INVALID_ICON;
    BITMAPINFOHEADER header = ParseHeader(bytes);
    // Later header versions keep the first 40 bytes; the table follows the whole header.
    if (header.biSize < kDibHeaderBytes || header.biSize > available)
        return VE_INVALID_ICON;
    // The height must be positive and even because it covers colour and mask rows alike. These
    // limits come before the products below, which rely on a positive width and height.
    if (header.biWidth <= 0 || header.biWidth > kLargestIconReadSide || header.biHeight <= 0 ||
        (header.biHeight & 1) != 0 || header.biHeight / 2 > kLargestIconReadSide)
        return VE_INVALID_ICON;
    if (!IsIconDepth(header.biBitCount) || header.biCompression != 0)
        return VE_INVALID_ICON;
    // At 4 bits a count of 17 is refused. The test also bounds the table size worked out below.
    if (header.biBitCount <= 8 && header.biClrUsed > (1u << header.biBitCount))
        return VE_INVALID_ICON;
    // Some files name colours at 24 or 32 bits. Clearing the count keeps it in step with the empty
    // table and gives the entry a colour count of 0.
    if (header.biBitCount > 8)
        header.biClrUsed = 0;
    const uint64_t height = static_cast<uint64_t>(header.biHeight / 2);
    const uint64_t table = 4 * TableEntries(header);
    // DIB rows are padded to four bytes. For 32x32 at 4 bits a colour row takes 16 bytes and a
    // mask row 4, so there are 512 and 128 bytes; with the 40-byte header and 64-byte table that
    // makes 744.
    const uint64_t rows =
        DibStride(static_cast<uint64_t>(header.biWidth), header.biBitCount) * height;
    const uint64_t maskRows = DibStride(static_cast<uint64_t>(header.biWidth), 1) * height;
    // Summed in 64 bits. Once this holds, the three copies below stay inside the given bytes.
    if (uint64_t{header.biSize} + table + rows + maskRows > available)
        return VE_INVALID_ICON;

    // Skips the header by its stated size: with a 124-byte header the table starts at byte 124,
    // not 40.
    const uint8_t* at = bytes + header.biSize;
    CIconImage made;
    VeloqErrorCode code = made.SetColorTable(at, static_cast<uint32_t>(table));
    if (code == VE_SUCCESS)
        code = made.SetColorRows(at + table, static_cast<uint32_t>(rows));
    if (code == VE_SUCCESS)
        code = made.SetMaskRows(at + table + rows, static_cast<uint32_t>(maskRows));
    if (code != VE_SUCCESS)
        return code;
    // Only the first 40 bytes were kept, so a longer header is recorded as the short one that
    // Serialize writes.
    header.biSize = kDibHeaderBytes;
    header.biSizeImage = 0;
    // The file's entry supplies the planes and bit count words, or the hotspot; ComputeEntry then
    // replaces its sizes, colour count and byte length with values from the bitmap.
    m_entry = entry;
    m_header = header;
    m_colorTable.swap(made.m_colorTable);
    m_colorRows.swap(made.m_colorRows);
    m_maskRows.swap(made.m_maskRows);
    return ComputeEntry();
}
