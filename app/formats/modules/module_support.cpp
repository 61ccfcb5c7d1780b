#include "module_support.h"

#include <formats/module_image_block.h>
#include <palisk.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace modules {

namespace {

constexpr unsigned kAllocFlags = 0x42; // movable, zeroed
constexpr uint64_t kHeaderBytes = 40;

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

VeloqErrorCode ReadWholeFile(const char* path, std::vector<uint8_t>* bytes)
{
    bytes->clear();
    if (!path || !*path)
        return VE_FILE_OPEN;
    // Non-blocking, so that a FIFO cannot hold the open; only regular files are read.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return VE_FILE_OPEN;
    struct stat info
    {
    };
    VeloqErrorCode code = VE_SUCCESS;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        code = VE_FILE_OPEN;
    else if (info.st_size == 0)
        code = VE_FILE_EMPTY;
    else if (static_cast<uint64_t>(info.st_size) > kMaxFileBytes)
        code = VE_OUT_OF_MEMORY;
    if (code == VE_SUCCESS) {
        try {
            bytes->resize(static_cast<size_t>(info.st_size));
        } catch (...) {
            code = VE_OUT_OF_MEMORY;
        }
    }
    size_t done = 0;
    while (code == VE_SUCCESS && done < bytes->size()) {
        const ssize_t got = ::read(fd, bytes->data() + done, bytes->size() - done);
        if (got <= 0)
            code = VE_FILE_READ;
        else
            done += static_cast<size_t>(got);
    }
    ::close(fd);
    if (code)
        bytes->clear();
    return code;
}

NewDib::~NewDib()
{
    if (m_handle) {
        PLK_GlobalUnlock(m_handle, __FILE__, __LINE__);
        PLK_GlobalFree(m_handle, __FILE__, __LINE__);
    }
}

VeloqErrorCode NewDib::Create(int64_t width, int64_t height, int bits, int colours)
{
    if (m_handle || width <= 0 || height <= 0 || colours < 0 || colours > 256)
        return VE_INVALID_PARAMETER;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return VE_INVALID_PARAMETER;
    if (width > int64_t(kMaxPixels) || height > int64_t(kMaxPixels) ||
        uint64_t(width) * uint64_t(height) > kMaxPixels)
        return VE_OUT_OF_MEMORY;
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
    Put32(m_bytes + 8, static_cast<uint32_t>(height));
    Put16(m_bytes + 12, 1);
    Put16(m_bytes + 14, static_cast<uint16_t>(bits));
    Put32(m_bytes + 20, static_cast<uint32_t>(image));
    Put32(m_bytes + 32, static_cast<uint32_t>(colours));
    m_height = height;
    m_colours = colours;
    return VE_SUCCESS;
}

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

MemoryHandle NewDib::Release()
{
    MemoryHandle handle = m_handle;
    if (handle)
        PLK_GlobalUnlock(handle, __FILE__, __LINE__);
    m_handle = nullptr;
    m_bytes = nullptr;
    return handle;
}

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

int32_t ImageBlockField(const FormatModuleRecord* record, size_t offset, int width)
{
    ModuleImageBlock block;
    block.Reset(0);
    if (CallModuleEntry(record, 21, reinterpret_cast<ModuleArg>(&block)) != VE_SUCCESS)
        return 0;
    return width == 2 ? block.U16(offset) : width == 1 ? block.U8(offset) : block.I32(offset);
}

} // namespace modules
