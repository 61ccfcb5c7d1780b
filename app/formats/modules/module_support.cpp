/*
 * Gives the format modules their common ground: whole-file reading and writing, DIB memory, and
 * the numbered calls to the job runner. A read entry loads the file, builds its pixels in a
 * NewDib, releases the handle and passes it with the facts to Deliver. A write entry goes the
 * other way: SourceDib takes the runner's image, checks its layout and hands out rows. Handles
 * have one owner at a time. NewDib frees what was not released, the deliver functions free what
 * the runner refuses, and SourceDib only locks and unlocks.
 */
#include "module_support.h"

#include <afxexcept.h>
#include <formats/disk_file.h>
#include <formats/module_image_block.h>
#include <model/read_budget.h>
#include <palisk.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace modules {

namespace {

constexpr unsigned kAllocFlags = 0x42; // movable, zeroed
constexpr uint64_t kHeaderBytes = 40;

// Writes the low byte first whatever the alignment of the target, as the DIB header requires.
void Put32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void Put16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

} // namespace

// Leaves either the whole file in bytes or, on any failure, an empty vector with an error code.
VeloqErrorCode ReadWholeFile(const char* path, std::vector<uint8_t>* bytes)
{
    bytes->clear();
    if (!path || !*path)
        return VE_FILE_OPEN;
    // The disk file refuses FIFOs, devices and folders, so nothing can hold the read.
    CDiskFile file;
    try {
        file.Open(path, DiskFileAccess::Read);
    } catch (CException* e) {
        // MFC exceptions are caught by pointer and must be released with Delete.
        e->Delete();
        return VE_FILE_OPEN;
    }
    VeloqErrorCode code = VE_SUCCESS;
    try {
        // An empty file and one above the limit are refused before any memory is reserved for
        // them.
        const uint64_t length = file.GetLength();
        if (length == 0)
            code = VE_FILE_EMPTY;
        else if (length > kMaxFileBytes)
            code = VE_OUT_OF_MEMORY;
        else
            bytes->resize(static_cast<size_t>(length));
        size_t done = 0;
        while (code == VE_SUCCESS && done < bytes->size()) {
            // Read takes a 32-bit count, so larger files are read in parts of at most 1 GiB.
            const size_t part = std::min<size_t>(bytes->size() - done, size_t(1) << 30);
            const uint32_t got = file.Read(bytes->data() + done, static_cast<uint32_t>(part));
            // The file ended before its reported length. Without this the loop would go on asking
            // for bytes that do not come.
            if (got == 0)
                code = VE_FILE_READ;
            done += got;
        }
    } catch (CException* e) {
        e->Delete();
        code = VE_FILE_READ;
    } catch (const std::bad_alloc&) {
        code = VE_OUT_OF_MEMORY;
    }
    file.Abort();
    if (code)
        bytes->clear();
    return code;
}

// After Release the handle is null and nothing is freed; otherwise the lock taken in Create is
// undone first.
NewDib::~NewDib()
{
    if (m_handle) {
        PLK_GlobalUnlock(m_handle, __FILE__, __LINE__);
        PLK_GlobalFree(m_handle, __FILE__, __LINE__);
    }
}

// Works once per object, since an existing handle is refused. The result is a locked, zeroed DIB
// whose header is filled in, with black table entries and pixels.
VeloqErrorCode NewDib::Create(int64_t width, int64_t height, int bits, int colours)
{
    if (m_handle || width <= 0 || height <= 0 || colours < 0 || colours > 256)
        return VE_INVALID_PARAMETER;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return VE_INVALID_PARAMETER;
    // Each side is tested alone first, so the product is formed only from sides already within the
    // limit.
    if (width > int64_t(kMaxPixels) || height > int64_t(kMaxPixels) ||
        uint64_t(width) * uint64_t(height) > kMaxPixels)
        return VE_OUT_OF_MEMORY;
    // Each image a module makes is charged to a read budget of the process's setting first.
    CReadBudget budget;
    VeloqErrorCode charged = budget.ChargeImage(uint64_t(width), uint64_t(height), unsigned(bits));
    if (charged)
        return charged;
    // Bits are rounded up to whole 32-bit groups: 5 pixels at 24 bits are 120 bits, so four groups
    // or 16 bytes. Two such rows with no table make a block of 40 + 32 = 72 bytes.
    m_stride = ((uint64_t(width) * uint64_t(bits) + 31) / 32) * 4;
    const uint64_t image = m_stride * uint64_t(height);
    const uint64_t total = kHeaderBytes + 4 * uint64_t(colours) + image;
    m_handle = PLK_GlobalAlloc(kAllocFlags, static_cast<unsigned long>(total), __FILE__, __LINE__);
    if (!m_handle)
        return VE_OUT_OF_MEMORY;
    m_bytes = static_cast<uint8_t*>(PLK_GlobalLock(m_handle, __FILE__, __LINE__));
    if (!m_bytes) {
        PLK_GlobalFree(m_handle, __FILE__, __LINE__);
        m_handle = nullptr;
        return VE_OUT_OF_MEMORY;
    }
    std::memset(m_bytes, 0, static_cast<size_t>(total));
    Put32(m_bytes, 40);
    Put32(m_bytes + 4, static_cast<uint32_t>(width));
    // A positive height marks the rows as bottom-up, which Row counts on. The compression field at
    // offset 16 stays zero, meaning uncompressed.
    Put32(m_bytes + 8, static_cast<uint32_t>(height));
    Put16(m_bytes + 12, 1);
    Put16(m_bytes + 14, static_cast<uint16_t>(bits));
    Put32(m_bytes + 20, static_cast<uint32_t>(image));
    Put32(m_bytes + 32, static_cast<uint32_t>(colours));
    m_height = height;
    m_colours = colours;
    return VE_SUCCESS;
}

// Turns a row counted from the top into its stored place: in an image 10 rows high, row 0 is
// stored as row 9. Outside the image, or without a block, the result is null.
uint8_t* NewDib::Row(int64_t topDownRow) const
{
    if (!m_bytes || topDownRow < 0 || topDownRow >= m_height)
        return nullptr;
    return m_bytes + kHeaderBytes + 4 * m_colours + uint64_t(m_height - 1 - topDownRow) * m_stride;
}

uint8_t* NewDib::Colours() const
{
    return m_bytes ? m_bytes + kHeaderBytes : nullptr;
}

void NewDib::SetGreyColours()
{
    uint8_t* colours = Colours();
    for (int i = 0; colours && i < m_colours; ++i) {
        // Spreads the entries evenly from black to white: with 16 colours entry 3 is 45 / 15... =
        // 51, and with 256 each entry equals its index, the form IsGrey accepts. A single colour
        // would divide by zero, so it is set to 0.
        const auto level = static_cast<uint8_t>(m_colours > 1 ? i * 255 / (m_colours - 1) : 0);
        colours[4 * i] = colours[4 * i + 1] = colours[4 * i + 2] = level;
    }
}

void NewDib::SetResolution(int32_t xPerMetre, int32_t yPerMetre)
{
    if (!m_bytes)
        return;
    Put32(m_bytes + 24, static_cast<uint32_t>(xPerMetre));
    Put32(m_bytes + 28, static_cast<uint32_t>(yPerMetre));
}

// Unlocks the block and passes it to the caller, who must free it or hand it on. Row and Colours
// return null afterwards.
MemoryHandle NewDib::Release()
{
    MemoryHandle handle = m_handle;
    if (handle)
        PLK_GlobalUnlock(handle, __FILE__, __LINE__);
    m_handle = nullptr;
    m_bytes = nullptr;
    return handle;
}

// Clears the whole block first, so fields not named here are zero. A unit without a resolution is
// dropped, and a file size too large for the signed field is reported as 2147483647.
void FillFileBlock(const ImageFacts& facts, ModuleFileBlock* block)
{
    std::memset(static_cast<void*>(block), 0, sizeof *block);
    block->sizeTag = ModuleFileBlock::kSize;
    block->height = facts.height;
    block->width = facts.width;
    block->resolution = facts.resolution;
    block->resolutionUnit = facts.resolution > 0.0 ? facts.unit : 0;
    block->bitsPerPixel = block->bitsPerPixelAgain = facts.bits;
    block->secondValue = block->secondValueAgain = 1;
    block->flag = facts.grey ? 1 : 0;
    // The file's size travels in the file-state field.
    block->fileState =
        facts.fileBytes > uint64_t(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(facts.fileBytes);
    block->frameCount = facts.frames;
}

bool WantsImage(const FormatModuleRecord* record)
{
    return AskModuleEntry(record, 4);
}

// Sends the facts first and the image only if they were accepted. The image belongs to this
// function from the call on: the runner owns it after a success, and in every other case it is
// freed here. A null image sends facts alone.
VeloqErrorCode Deliver(FormatModuleRecord* record, const ImageFacts& facts, MemoryHandle image)
{
    ModuleFileBlock block;
    FillFileBlock(facts, &block);
    VeloqErrorCode code = CallModuleEntry(record, 44, reinterpret_cast<ModuleArg>(&block));
    if (code == VE_SUCCESS && image) {
        code = CallModuleEntry(record, 38, reinterpret_cast<ModuleArg>(image));
        if (code == VE_SUCCESS)
            image = nullptr;
    }
    if (image)
        PLK_GlobalFree(image, __FILE__, __LINE__);
    return code;
}

// Follows the same order and ownership as Deliver, but image and mask go over in one call, so the
// runner takes both or both are freed here.
VeloqErrorCode DeliverWithMask(FormatModuleRecord* record, const ImageFacts& facts,
                               MemoryHandle image, MemoryHandle mask)
{
    ModuleFileBlock block;
    FillFileBlock(facts, &block);
    VeloqErrorCode code = CallModuleEntry(record, 44, reinterpret_cast<ModuleArg>(&block));
    if (code == VE_SUCCESS) {
        code = CallModuleEntry(record, 39, reinterpret_cast<ModuleArg>(image),
                               reinterpret_cast<ModuleArg>(mask));
        if (code == VE_SUCCESS)
            image = mask = nullptr;
    }
    if (image)
        PLK_GlobalFree(image, __FILE__, __LINE__);
    if (mask)
        PLK_GlobalFree(mask, __FILE__, __LINE__);
    return code;
}

SourceDib::~SourceDib()
{
    if (m_handle && m_bytes)
        PLK_GlobalUnlock(m_handle, __FILE__, __LINE__);
}

// Asks the runner for the image and opens it. The handle is not freed by this class.
VeloqErrorCode SourceDib::Take(FormatModuleRecord* record)
{
    MemoryHandle image = nullptr;
    VeloqErrorCode code = CallModuleEntry(record, 17, reinterpret_cast<ModuleArg>(&image));
    return code ? code : Open(image);
}

VeloqErrorCode SourceDib::Open(MemoryHandle image)
{
    if (!image || m_handle)
        return VE_INVALID_PARAMETER;
    const uint64_t size = PLK_GlobalSize(image, __FILE__, __LINE__);
    const auto* bytes = static_cast<const uint8_t*>(PLK_GlobalLock(image, __FILE__, __LINE__));
    if (!bytes)
        return VE_INVALID_PARAMETER;
    // Stored before the checks so that the destructor undoes the lock even when the header is
    // refused. It also means an object can be opened only once.
    m_handle = image;
    m_bytes = bytes;
    if (size < kHeaderBytes)
        return VE_INVALID_PARAMETER;
    const uint32_t header = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24;
    int32_t width, height;
    uint16_t bits;
    uint32_t compression, used;
    std::memcpy(&width, bytes + 4, 4);
    std::memcpy(&height, bytes + 8, 4);
    std::memcpy(&bits, bytes + 14, 2);
    std::memcpy(&compression, bytes + 16, 4);
    std::memcpy(&m_xPerMetre, bytes + 24, 4);
    std::memcpy(&used, bytes + 32, 4);
    // The most negative height has no positive counterpart in 32 bits, so it is refused before the
    // sign is turned below.
    if (header < kHeaderBytes || header > size || width <= 0 || height == 0 ||
        height == INT32_MIN || compression != 0)
        return VE_INVALID_PARAMETER;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return VE_INVALID_PARAMETER;
    m_width = width;
    m_bottomUp = height > 0;
    m_height = height > 0 ? height : -height;
    m_bits = bits;
    // A count of 0 or one above the maximum means a full table: at 8 bits, 16 stays 16, while 0
    // and 300 both give 256.
    m_colours = bits <= 8 ? int(used && used <= (1u << bits) ? used : 1u << bits) : 0;
    m_table = bytes + header;
    m_pixels = m_table + 4 * uint64_t(m_colours);
    m_stride = ((uint64_t(width) * bits + 31) / 32) * 4;
    // Header, table and all rows must lie within the allocated block; Row and RowAsBgr read
    // without further checks and rely on this.
    if (uint64_t(m_pixels - bytes) + m_stride * uint64_t(m_height) > size)
        return VE_INVALID_PARAMETER;
    return VE_SUCCESS;
}

// Hides whether the rows are stored from the bottom or the top. The caller must keep the row
// between 0 and height - 1.
const uint8_t* SourceDib::Row(int32_t topDownRow) const
{
    const int32_t row = m_bottomUp ? m_height - 1 - topDownRow : topDownRow;
    return m_pixels + m_stride * uint64_t(row);
}

// The leftmost pixel sits in the highest bits. At 1 bit, pixel 10 is byte 1 shifted right by 5; at
// 4 bits, pixel 5 is the low half of byte 2.
unsigned SourceDib::Index(const uint8_t* row, int32_t x) const
{
    switch (m_bits) {
    case 1:
        return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4:
        return (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
    case 8:
        return row[x];
    default:
        return 0;
    }
}

// Writes three bytes a pixel without padding, so out needs room for 3 * width bytes. The fourth
// byte of 32-bit pixels is left out.
void SourceDib::RowAsBgr(int32_t topDownRow, uint8_t* out) const
{
    const uint8_t* row = Row(topDownRow);
    for (int32_t x = 0; x < m_width; ++x) {
        uint8_t* pixel = out + 3 * size_t(x);
        if (m_bits == 24) {
            std::memcpy(pixel, row + 3 * size_t(x), 3);
        } else if (m_bits == 32) {
            std::memcpy(pixel, row + 4 * size_t(x), 3);
        } else if (m_bits == 16) {
            const unsigned v = row[2 * x] | row[2 * x + 1] << 8;
            // Five bits are scaled to eight with rounding: 31 gives 255 and 16 gives (4080 + 15) /
            // 31 = 132. The top bit of the pixel is ignored.
            pixel[0] = static_cast<uint8_t>(((v & 31) * 255 + 15) / 31);
            pixel[1] = static_cast<uint8_t>((((v >> 5) & 31) * 255 + 15) / 31);
            pixel[2] = static_cast<uint8_t>((((v >> 10) & 31) * 255 + 15) / 31);
        } else {
            const unsigned index = Index(row, x);
            // A table may be shorter than the pixel bits allow, so an index beyond it gives black
            // instead of reading pixel data as colours.
            if (index < unsigned(m_colours))
                std::memcpy(pixel, m_table + 4 * index, 3);
            else
                pixel[0] = pixel[1] = pixel[2] = 0;
        }
    }
}

// Needs the full table with each entry equal to its index, so that raw pixel bytes are grey
// levels. A reversed or shorter grey table is treated as colour.
bool SourceDib::IsGrey() const
{
    if (m_bits != 8 || m_colours != 256)
        return false;
    for (int i = 0; i < 256; ++i) {
        const uint8_t* entry = m_table + 4 * i;
        if (entry[0] != i || entry[1] != i || entry[2] != i)
            return false;
    }
    return true;
}

VeloqErrorCode WriteWholeFile(const char* path, const std::vector<uint8_t>& bytes)
{
    return SaveFileSafely(path, [&](CDiskFile& file) {
        size_t done = 0;
        while (done < bytes.size()) {
            // Write gets a 32-bit count, so the data goes out in parts of at most 1 GiB.
            const size_t part = std::min<size_t>(bytes.size() - done, size_t(1) << 30);
            file.Write(bytes.data() + done, static_cast<uint32_t>(part));
            done += part;
        }
        return VE_SUCCESS;
    });
}

// Fetches the image block anew on each call and returns 0 when the runner gives none, so callers
// must treat 0 as not set. Widths 1 and 2 read unsigned values; any other width reads a signed
// 32-bit one.
int32_t ImageBlockField(const FormatModuleRecord* record, size_t offset, int width)
{
    ModuleImageBlock block;
    block.Reset(0);
    if (CallModuleEntry(record, 21, reinterpret_cast<ModuleArg>(&block)) != VE_SUCCESS)
        return 0;
    return width == 2 ? block.U16(offset) : width == 1 ? block.U8(offset) : block.I32(offset);
}

} // namespace modules
