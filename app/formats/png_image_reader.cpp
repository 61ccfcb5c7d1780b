// Portable Network Graphics (PNG) Specification, Second Edition (W3C Recommendation, ISO/IEC
// 15948:2003): the reading of one image: chunk layout (5.3), IHDR, PLTE, tRNS, IDAT, IEND, tEXt
// and zTXt (11), filters (9), Adam7 interlace (8.2).
#include <formats/png_image_codec.h>
#include <formats/zlib_stream.h>

#include "png_codec_internal.h"

#include <palisk_guards.h>

#include <model/read_budget.h>

#include <vdibcore/dib_layout.h>
#include <vdibcore/dib_view.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace png;

namespace {

constexpr const char* kUnit = "formats/png";

constexpr uint32_t kLargestDimension = 0x7FFFFFFFu;
// Images are held three times over while they are built (data, indexed image, 24-bit image);
// 8192 x 8192 is the most the program takes.
constexpr uint64_t kLargestPixelCount = 1ull << 26;
constexpr size_t kLargestKeyCount = 768;

bool TypeIs(const BYTE* type, const char* name)
{
    return std::memcmp(type, name, 4) == 0;
}

// Key of a colour as the transparent-colour list holds it: blue in bits 16-23, red in 0-7.
uint32_t ColourKey(BYTE red, BYTE green, BYTE blue)
{
    return uint32_t(blue) << 16 | uint32_t(green) << 8 | red;
}

// A bottom-up packed DIB, its colour table zeroed (filled by the caller) and every pixel bit 0.
MemoryHandle NewDibBlock(uint32_t width, uint32_t height, uint32_t bits)
{
    const uint64_t colours = bits <= 8 ? 1u << bits : 0;
    const uint64_t bytes = PackedDibBytes(width, height, bits, colours);
    if (bytes == 0)
        return nullptr;
    MemoryHandle handle = palisk::Allocate(bytes, palisk::kMoveableZeroed, kUnit);
    if (handle == nullptr)
        return nullptr;
    palisk::LockedBlock block(handle, kUnit);
    if (!block) {
        PLK_GlobalFree(handle, kUnit, __LINE__);
        return nullptr;
    }
    BITMAPINFOHEADER header{};
    header.biSize = kDibHeaderBytes;
    header.biWidth = static_cast<LONG>(width);
    header.biHeight = static_cast<LONG>(height);
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bits);
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(DibStride(width, bits) * height);
    header.biClrUsed = static_cast<DWORD>(colours);
    header.biClrImportant = static_cast<DWORD>(colours);
    std::memcpy(block.data(), &header, sizeof header);
    return handle;
}

void SetGreyTable(RGBQUAD* table, int entries)
{
    for (int i = 0; i < entries; ++i) {
        BYTE level = static_cast<BYTE>(entries == 256 ? i : i * (255 / (entries - 1)));
        table[i] = RGBQUAD{level, level, level, 0};
    }
}

} // namespace

VeloqErrorCode CPngImageCodec::ReadPng()
{
    BYTE signature[8];
    uint32_t count = sizeof signature;
    VeloqErrorCode code = Read(signature, &count);
    if (code != VE_SUCCESS)
        return code;
    if (count != sizeof signature || std::memcmp(signature, kSignature, sizeof signature) != 0)
        return VE_NOT_PNG;
    return ReadImage(false);
}

VeloqErrorCode CPngImageCodec::ReadImage(bool headerAlreadyRead, uint32_t headerLength)
{
    m_state->Clear();
    VeloqErrorCode code = ReadChunks(headerAlreadyRead, headerLength);
    if (code != VE_SUCCESS)
        m_state->Release();
    return code;
}

VeloqErrorCode CPngImageCodec::CheckChunkLength(uint32_t length) const
{
    // A length past the end of the file is refused before anything is allocated for it.
    if (length > kLargestChunkLength || length > BytesLeft())
        return VE_PNG_CORRUPT_CHUNK;
    return VE_SUCCESS;
}

// A chunk's data read whole, locked for the reading and freed when the reader returns.
struct CPngImageCodec::ChunkData
{
    palisk::OwnedBlock owned{kUnit};
    std::optional<palisk::LockedBlock> lock;
    const BYTE* data() const { return lock ? lock->data() : nullptr; }
};

VeloqErrorCode CPngImageCodec::ReadChunkData(uint32_t length, ChunkData& chunk)
{
    if (length == 0)
        return VE_SUCCESS;
    uint32_t size = 0;
    VeloqErrorCode code = ReadBlock(chunk.owned.place(), &size, length, false);
    if (code != VE_SUCCESS)
        return code;
    if (size != length)
        return VE_FILE_READ;
    chunk.lock.emplace(chunk.owned.get(), kUnit);
    return *chunk.lock ? VE_SUCCESS : VE_OUT_OF_MEMORY;
}

VeloqErrorCode CPngImageCodec::SkipChunkData(uint32_t length)
{
    if (GetMode() != StreamMode::ReadingFirstFrame)
        return SkipForward(length);
    // A sequential stream cannot seek: the data is read and dropped.
    BYTE scratch[4096];
    while (length > 0) {
        uint32_t part = std::min<uint32_t>(length, sizeof scratch);
        VeloqErrorCode code = ReadExact(scratch, part);
        if (code != VE_SUCCESS)
            return code;
        length -= part;
    }
    return VE_SUCCESS;
}

VeloqErrorCode CPngImageCodec::ReadChunks(bool headerAlreadyRead, uint32_t headerLength)
{
    State& s = *m_state;
    bool pendingHeader = headerAlreadyRead;
    for (;;) {
        uint32_t length = headerLength;
        BYTE type[4] = {'I', 'H', 'D', 'R'};
        if (!pendingHeader) {
            BYTE header[8];
            VeloqErrorCode code = ReadExact(header, sizeof header);
            if (code != VE_SUCCESS)
                return code;
            length = ReadBE32(header);
            std::memcpy(type, header + 4, 4);
        }
        pendingHeader = false;
        VeloqErrorCode code = CheckChunkLength(length);
        if (code != VE_SUCCESS)
            return code;

        if (TypeIs(type, "IHDR"))
            code = ReadHeader(length);
        else if (TypeIs(type, "PLTE"))
            code = ReadPalette(length);
        else if (TypeIs(type, "tRNS"))
            code = ReadTransparency(length);
        else if (TypeIs(type, "IDAT"))
            code = ReadImageData(length);
        else if (TypeIs(type, "tEXt"))
            code = ReadText(length, false);
        else if (TypeIs(type, "zTXt"))
            code = ReadText(length, true);
        else if (TypeIs(type, "IEND")) {
            if (!s.headerSeen)
                return VE_PNG_CHUNK_ORDER;
            if (length != 0)
                return VE_PNG_CORRUPT_CHUNK;
            s.endSeen = true;
        } else
            code = SkipChunkData(length);
        if (code != VE_SUCCESS)
            return code;

        // The checksum is read past, not compared.
        BYTE crc[4];
        if (ReadExact(crc, sizeof crc) != VE_SUCCESS)
            return VE_NOT_PNG;
        if (s.endSeen)
            return FinishImage();
    }
}

VeloqErrorCode CPngImageCodec::ReadHeader(uint32_t length)
{
    State& s = *m_state;
    if (s.headerSeen)
        return VE_PNG_CHUNK_ORDER;
    if (length != 13)
        return VE_PNG_CORRUPT_CHUNK;
    BYTE data[13];
    VeloqErrorCode code = ReadExact(data, sizeof data);
    if (code != VE_SUCCESS)
        return code;
    s.headerSeen = true;
    s.width = ReadBE32(data);
    s.height = ReadBE32(data + 4);
    s.bitDepth = data[8];
    s.colourType = data[9];
    s.compressionMethod = data[10];
    s.filterMethod = data[11];
    s.interlaceMethod = data[12];

    if (s.width < 1 || s.width > kLargestDimension || s.height < 1 || s.height > kLargestDimension)
        return VE_NOT_PNG;
    const int depth = s.bitDepth;
    bool depthAllowed = false;
    switch (s.colourType) {
    case kGrey:
        depthAllowed = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        break;
    case kIndexed:
        depthAllowed = depth == 1 || depth == 2 || depth == 4 || depth == 8;
        break;
    case kRgb:
    case kGreyAlpha:
    case kRgba:
        depthAllowed = depth == 8 || depth == 16;
        break;
    default:
        break;
    }
    if (!depthAllowed || s.compressionMethod != 0 || s.filterMethod != 0 ||
        (s.interlaceMethod != 0 && s.interlaceMethod != 1))
        return VE_NOT_PNG;

    const bool colour = s.colourType == kRgb || s.colourType == kRgba;
    s.colourBits = colour ? 3 * depth : depth;
    s.alphaBits = s.colourType == kGreyAlpha || s.colourType == kRgba ? depth : 0;
    s.bitsPerPixel = s.colourBits + s.alphaBits;
    if (depth == 2)
        s.imageBits = 4;
    else if (depth == 16)
        s.imageBits = colour ? 24 : 8;
    else
        s.imageBits = s.colourBits;

    // Everything the image will need is measured in 64 bits before the first allocation.
    if (uint64_t(s.width) * s.height > kLargestPixelCount)
        return VE_OUT_OF_MEMORY;
    s.passCount = s.interlaceMethod == 1 ? 7 : 1;
    s.largestBytesPerRow = 0;
    s.imageDataBytes = 0;
    for (int pass = 0; pass < s.passCount; ++pass) {
        const Pass& p = s.PassAt(pass);
        s.passPixels[pass] = s.width > p.x0 ? (s.width - p.x0 + p.dx - 1) / p.dx : 0;
        s.passRows[pass] = s.height > p.y0 ? (s.height - p.y0 + p.dy - 1) / p.dy : 0;
        if (s.passPixels[pass] == 0)
            s.passRows[pass] = 0;
        s.passBytesPerRow[pass] = (uint64_t(s.bitsPerPixel) * s.passPixels[pass] + 7) / 8;
        s.largestBytesPerRow = std::max(s.largestBytesPerRow, s.passBytesPerRow[pass]);
        s.imageDataBytes += uint64_t(s.passRows[pass]) * (s.passBytesPerRow[pass] + 1);
    }
    if (s.imageDataBytes > 0xFFFFFFFFu)
        return VE_OUT_OF_MEMORY;

    // The frame keeps a 24-bit image and an 8-bit mask at most.
    if (s.budget) {
        const VeloqErrorCode charged = s.budget->ChargeImage(s.width, s.height, 24, 1);
        if (charged != VE_SUCCESS)
            return charged;
    }
    s.image = NewDibBlock(s.width, s.height, s.imageBits);
    if (s.image == nullptr)
        return VE_OUT_OF_MEMORY;
    {
        vdibcore::DibView image(s.image, kUnit);
        if (!image)
            return VE_OUT_OF_MEMORY;
        if (s.colourType == kGrey || s.colourType == kGreyAlpha)
            SetGreyTable(image.colours(), s.GreyEntries());
    }
    // An opaque image has no mask (no mask is the whole image opaque); one whose transparency
    // comes from colour keys gets its mask when they are cut out.
    if (s.alphaBits == 0)
        return VE_SUCCESS;
    s.mask = NewDibBlock(s.width, s.height, 8);
    vdibcore::DibView mask(s.mask, kUnit);
    if (!mask)
        return VE_OUT_OF_MEMORY;
    SetGreyTable(mask.colours(), 256);
    return VE_SUCCESS;
}

namespace {

// The mask row of an image with a mask, null without one (the rows then carry no alpha).
BYTE* MaskRow(const vdibcore::DibView& mask, uint64_t y)
{
    return mask ? mask.RowFromTop(int64_t(y)) : nullptr;
}

} // namespace

MemoryHandle png::NewOpaqueMask(uint32_t width, uint32_t height)
{
    palisk::OwnedBlock made(NewDibBlock(width, height, 8), kUnit);
    vdibcore::DibView mask(made.get(), kUnit);
    if (!mask)
        return nullptr;
    SetGreyTable(mask.colours(), 256);
    std::memset(mask.pixels(), 255, mask.layout().imageBytes);
    mask.Unlock();
    return made.Release();
}

VeloqErrorCode CPngImageCodec::ReadPalette(uint32_t length)
{
    State& s = *m_state;
    if (!s.headerSeen)
        return VE_PNG_CHUNK_ORDER;
    if (length % 3 != 0 || length / 3 > 256 || s.colourType == kGrey)
        return VE_NOT_PNG;
    const int count = static_cast<int>(length / 3);
    if (s.colourType == kIndexed && count > (1 << s.bitDepth))
        return VE_NOT_PNG;
    ChunkData chunk;
    VeloqErrorCode code = ReadChunkData(length, chunk);
    if (code != VE_SUCCESS)
        return code;
    if (count > 0)
        std::memcpy(s.palette, chunk.data(), length);
    s.paletteCount = count;
    s.paletteSeen = true;
    // Once the image is converted to 24 bits its colours are final (and it has no table).
    if (s.colourType == kIndexed && !s.converted) {
        vdibcore::DibView image(s.image, kUnit);
        if (!image)
            return VE_OUT_OF_MEMORY;
        RGBQUAD* table = image.colours();
        for (int i = 0; i < count; ++i)
            table[i] = RGBQUAD{s.palette[3 * i + 2], s.palette[3 * i + 1], s.palette[3 * i], 0};
    }
    return VE_SUCCESS;
}

VeloqErrorCode CPngImageCodec::ReadTransparency(uint32_t length)
{
    State& s = *m_state;
    if (!s.headerSeen || s.dataSeen || (s.colourType == kIndexed && !s.paletteSeen))
        return VE_PNG_CHUNK_ORDER;
    ChunkData chunk;
    VeloqErrorCode code = ReadChunkData(length, chunk);
    if (code != VE_SUCCESS)
        return code;
    const BYTE* data = chunk.data();
    // Further tRNS chunks cannot make the list overflow: keys past its size are dropped.
    auto addKey = [&](uint32_t key) {
        if (s.keys.size() < kLargestKeyCount)
            s.keys.push_back(key);
    };
    switch (s.colourType) {
    case kIndexed:
        for (uint32_t i = 0; i < length && i < uint32_t(s.paletteCount); ++i) {
            if (data[i] == 0)
                addKey(ColourKey(s.palette[3 * i], s.palette[3 * i + 1], s.palette[3 * i + 2]));
        }
        break;
    case kGrey:
        if (length >= 2) {
            // 16-bit samples keep their high byte, and so does the level.
            uint32_t level = ReadBE16(data);
            if (s.bitDepth == 16)
                level >>= 8;
            if (level < uint32_t(s.GreyEntries())) {
                vdibcore::DibView image(s.image, kUnit);
                if (!image)
                    return VE_OUT_OF_MEMORY;
                const RGBQUAD& entry = image.colours()[level];
                addKey(ColourKey(entry.rgbRed, entry.rgbGreen, entry.rgbBlue));
            }
        }
        break;
    case kRgb:
        if (length >= 6) {
            // The pixels of a 16-bit image keep their high bytes; the key has to match them.
            const int shift = s.bitDepth == 16 ? 8 : 0;
            addKey(ColourKey(static_cast<BYTE>(ReadBE16(data) >> shift),
                             static_cast<BYTE>(ReadBE16(data + 2) >> shift),
                             static_cast<BYTE>(ReadBE16(data + 4) >> shift)));
        }
        break;
    default:
        break;
    }
    return VE_SUCCESS;
}

VeloqErrorCode CPngImageCodec::ReadText(uint32_t length, bool compressed)
{
    State& s = *m_state;
    ChunkData chunk;
    VeloqErrorCode code = ReadChunkData(length, chunk);
    if (code != VE_SUCCESS)
        return code;
    const BYTE* data = chunk.data();
    const BYTE* separator = data ? static_cast<const BYTE*>(std::memchr(data, 0, length)) : nullptr;
    if (separator == nullptr)
        return VE_PNG_CORRUPT_CHUNK;
    const std::string keyword = Latin1ToUtf8(data, separator - data);
    uint32_t textStart = static_cast<uint32_t>(separator - data) + 1;
    std::string text;
    if (!compressed) {
        text = Latin1ToUtf8(data + textStart, length - textStart);
    } else {
        if (textStart >= length)
            return VE_PNG_CORRUPT_CHUNK;
        if (data[textStart] != 0)
            return VE_DATA_ERROR;
        ++textStart;
        MemoryHandle inflated = nullptr;
        uint32_t size = 0;
        code = InflateBuffer(data + textStart, length - textStart, &inflated, &size, kLargestText);
        if (code != VE_SUCCESS)
            return code;
        palisk::OwnedBlock ownedText(inflated, kUnit);
        palisk::LockedBlock textBlock(inflated, kUnit);
        if (inflated && !textBlock)
            return VE_OUT_OF_MEMORY;
        text = Latin1ToUtf8(textBlock.data(), size);
    }
    if (!s.comment.IsEmpty())
        s.comment += kCommentSeparator;
    if (keyword != kCommentKeyword) {
        s.comment += keyword.c_str();
        s.comment += kKeywordJoin;
    }
    s.comment += CString(text.data(), static_cast<int>(text.size()));
    return VE_SUCCESS;
}

namespace {

// Unfilters one row in place; previous is the unfiltered row above (zeros for the first row of
// a pass).
bool Unfilter(int filter, BYTE* row, const BYTE* previous, size_t length, size_t bytesPerPixel)
{
    switch (filter) {
    case 0:
        return true;
    case 1:
        for (size_t i = bytesPerPixel; i < length; ++i)
            row[i] = static_cast<BYTE>(row[i] + row[i - bytesPerPixel]);
        return true;
    case 2:
        for (size_t i = 0; i < length; ++i)
            row[i] = static_cast<BYTE>(row[i] + previous[i]);
        return true;
    case 3:
        for (size_t i = 0; i < length; ++i) {
            int left = i >= bytesPerPixel ? row[i - bytesPerPixel] : 0;
            row[i] = static_cast<BYTE>(row[i] + ((left + previous[i]) >> 1));
        }
        return true;
    case 4:
        for (size_t i = 0; i < length; ++i) {
            int left = i >= bytesPerPixel ? row[i - bytesPerPixel] : 0;
            int upLeft = i >= bytesPerPixel ? previous[i - bytesPerPixel] : 0;
            row[i] = static_cast<BYTE>(row[i] + Paeth(left, previous[i], upLeft));
        }
        return true;
    default:
        return false;
    }
}

// Places an unfiltered row of a pass into the image and the mask.
struct RowPlacer
{
    int colourType;
    int depth;
    int imageBits;
    const vdibcore::DibView& image;
    const vdibcore::DibView& mask;

    static uint32_t Sample(const BYTE* row, uint64_t index, int depth)
    {
        const uint64_t bit = index * depth;
        return (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
    }

    void Place(const BYTE* row, uint32_t pixels, uint64_t y, const Pass& pass) const
    {
        BYTE* target = image.RowFromTop(y);
        BYTE* alpha = MaskRow(mask, y);
        const uint64_t x0 = pass.x0;
        const uint64_t dx = pass.dx;
        const bool whole = dx == 1;
        switch (colourType) {
        case kGrey:
        case kIndexed:
            if (depth == 16) {
                for (uint64_t i = 0; i < pixels; ++i)
                    target[x0 + i * dx] = row[2 * i];
            } else if (whole && depth == imageBits) {
                std::memcpy(target, row, (uint64_t(depth) * pixels + 7) / 8);
            } else {
                for (uint64_t i = 0; i < pixels; ++i) {
                    const uint64_t x = x0 + i * dx;
                    const uint32_t value = Sample(row, i, depth);
                    if (imageBits == 8) {
                        target[x] = static_cast<BYTE>(value);
                    } else if (imageBits == 4) {
                        BYTE& b = target[x / 2];
                        b = x % 2 ? static_cast<BYTE>((b & 0xF0) | value)
                                  : static_cast<BYTE>((b & 0x0F) | value << 4);
                    } else {
                        BYTE& b = target[x / 8];
                        const BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
                        b = value ? (b | bit) : (b & ~bit);
                    }
                }
            }
            break;
        case kGreyAlpha: {
            const int step = depth / 8;
            for (uint64_t i = 0; i < pixels; ++i) {
                const uint64_t x = x0 + i * dx;
                target[x] = row[2 * step * i];
                alpha[x] = row[2 * step * i + step];
            }
            break;
        }
        case kRgb:
        case kRgba: {
            const int step = depth / 8;
            const int channels = colourType == kRgba ? 4 : 3;
            for (uint64_t i = 0; i < pixels; ++i) {
                const BYTE* source = row + uint64_t(channels) * step * i;
                BYTE* pixel = target + 3 * (x0 + i * dx);
                pixel[0] = source[2 * step];
                pixel[1] = source[step];
                pixel[2] = source[0];
                if (channels == 4)
                    alpha[x0 + i * dx] = source[3 * step];
            }
            break;
        }
        default:
            break;
        }
    }
};

} // namespace

VeloqErrorCode CPngImageCodec::ReadImageData(uint32_t length)
{
    State& s = *m_state;
    if (!s.headerSeen)
        return VE_PNG_CHUNK_ORDER;
    if (s.dataSeen) {
        // The image is complete; a stray data chunk after it adds nothing.
        return SkipChunkData(length);
    }
    s.dataSeen = true;
    return s.plainDecoding ? ReadImageDataPlain(length) : ReadImageDataByRows(length);
}

VeloqErrorCode CPngImageCodec::ReadImageDataPlain(uint32_t length)
{
    State& s = *m_state;
    const uint32_t expected = static_cast<uint32_t>(s.imageDataBytes);
    MemoryHandle block = nullptr;
    uint32_t size = 0;
    uint32_t chunkLength = length;
    for (;;) {
        VeloqErrorCode code = ReadInflated(&block, &size, chunkLength, std::max(expected, 1u));
        if (code == VE_SUCCESS)
            break;
        if (code != VE_ZLIB_STALLED)
            return code;
        // The chunk ended before the stream: the next chunk must carry on with it.
        BYTE crcAndHeader[12];
        code = ReadExact(crcAndHeader, 4);
        if (code != VE_SUCCESS) {
            CancelInflated(&block, &size);
            return VE_NOT_PNG;
        }
        code = ReadExact(crcAndHeader + 4, 8);
        if (code != VE_SUCCESS) {
            CancelInflated(&block, &size);
            return code;
        }
        if (!TypeIs(crcAndHeader + 8, "IDAT")) {
            CancelInflated(&block, &size);
            return VE_NOT_PNG;
        }
        chunkLength = ReadBE32(crcAndHeader + 4);
        code = CheckChunkLength(chunkLength);
        if (code != VE_SUCCESS) {
            CancelInflated(&block, &size);
            return code;
        }
    }
    palisk::OwnedBlock owned(block, kUnit);
    // A short stream would leave the unfiltering reading past the data.
    if (size < expected)
        return VE_DATA_ERROR;

    palisk::LockedBlock data(block, kUnit);
    vdibcore::DibView image(s.image, kUnit);
    vdibcore::DibView mask(s.mask, kUnit);
    if (!data || !image || (s.mask && !mask))
        return VE_OUT_OF_MEMORY;
    std::vector<BYTE> previous(s.largestBytesPerRow, 0);
    const size_t bytesPerPixel = (s.bitsPerPixel + 7) / 8;
    const RowPlacer placer{s.colourType, s.bitDepth, s.imageBits, image, mask};
    BYTE* cursor = data.data();
    for (int pass = 0; pass < s.passCount; ++pass) {
        const Pass& p = s.PassAt(pass);
        const size_t rowBytes = s.passBytesPerRow[pass];
        std::fill(previous.begin(), previous.end(), 0);
        for (uint32_t row = 0; row < s.passRows[pass]; ++row) {
            const int filter = cursor[0];
            BYTE* line = cursor + 1;
            if (!Unfilter(filter, line, previous.data(), rowBytes, bytesPerPixel))
                return VE_UNKNOWN_FILTER_TYPE;
            placer.Place(line, s.passPixels[pass], uint64_t(p.y0) + uint64_t(row) * p.dy, p);
            std::memcpy(previous.data(), line, rowBytes);
            cursor += rowBytes + 1;
        }
    }
    image.Unlock();
    mask.Unlock();
    data.Unlock();
    s.maskFilled = true;
    return FinishImage();
}

namespace {

constexpr uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// The whole-row routines read and write up to this many bytes past a row's end (never past the
// image's row): the row buffers carry them.
constexpr size_t kRowSlack = 32;

// Eight byte-wise sums modulo 256 in one word.
inline uint64_t AddBytes(uint64_t a, uint64_t b)
{
    return ((a & kLowBits) + (b & kLowBits)) ^ ((a ^ b) & kHighBits);
}

#if defined(__SSE2__)
inline __m128i Load16(const BYTE* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void Store16(BYTE* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// A pixel of up to four bytes in 16-bit lanes.
inline __m128i LoadPixel(const BYTE* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), _mm_setzero_si128());
}

void UpRow(BYTE* row, const BYTE* previous, size_t length)
{
    for (size_t i = 0; i < length; i += 16)
        Store16(row + i, _mm_add_epi8(Load16(row + i), Load16(previous + i)));
}

// Sub over 4-byte pixels, four at a step: each pixel summed with those before it in the register,
// then the running sum of the steps before added to all four.
void SubRow4(BYTE* row, size_t length)
{
    __m128i carry = _mm_setzero_si128();
    for (size_t i = 0; i < length; i += 16) {
        __m128i v = Load16(row + i);
        v = _mm_add_epi8(v, _mm_slli_si128(v, 4));
        v = _mm_add_epi8(v, _mm_slli_si128(v, 8));
        v = _mm_add_epi8(v, carry);
        carry = _mm_shuffle_epi32(v, 0xFF);
        Store16(row + i, v);
    }
}

// Sub over 3-byte pixels, five (15 bytes) at a step as SubRow4 does, the carry kept off the
// sums' path. A store's sixteenth byte is the next step's first: it is loaded before the store
// and written again by the next step.
void SubRow3(BYTE* row, size_t length)
{
    __m128i carry = _mm_setzero_si128();
    __m128i v = Load16(row);
    for (size_t i = 0; i < length; i += 15) {
        __m128i sum = _mm_add_epi8(v, _mm_slli_si128(v, 3));
        sum = _mm_add_epi8(sum, _mm_slli_si128(sum, 6));
        sum = _mm_add_epi8(sum, _mm_slli_si128(sum, 12));
        // The step's fifth sum in every pixel's place.
        __m128i last = _mm_srli_si128(_mm_slli_si128(sum, 1), 13);
        last = _mm_or_si128(last, _mm_slli_si128(last, 3));
        last = _mm_or_si128(last, _mm_slli_si128(last, 6));
        last = _mm_or_si128(last, _mm_slli_si128(last, 12));
        const __m128i out = _mm_add_epi8(sum, carry);
        carry = _mm_add_epi8(carry, last);
        v = Load16(row + i + 15);
        Store16(row + i, out);
    }
}

// One Paeth step in 16-bit lanes: the filtered x with its a, b and c. With e = b - c and
// d = a - c, both turned by e's sign so that e >= 0, Paeth's comparisons (a on ties with b and c,
// then b) come to: a where d >= e or d <= -2e, else b where 2d >= -e, else c. The bounds are
// worked out from b and c, beside the chain from a to the result, which compares a with them
// and chooses; the predictor is a byte, so a byte-wise sum gives the result.
inline __m128i PaethStep(__m128i x, __m128i a, __m128i b, __m128i c)
{
    const __m128i one = _mm_set1_epi16(1);
    const __m128i e = _mm_sub_epi16(b, c);
    const __m128i sign = _mm_srai_epi16(e, 15);
    const __m128i size = _mm_sub_epi16(_mm_xor_si128(e, sign), sign);
    // Bounds on a turned by the sign: d >= |e|, d <= -2|e|, d >= -floor(|e| / 2).
    const __m128i base = _mm_xor_si128(c, sign);
    const __m128i aFrom = _mm_add_epi16(base, _mm_sub_epi16(size, one));
    const __m128i aBelow = _mm_add_epi16(base, _mm_sub_epi16(one, _mm_add_epi16(size, size)));
    const __m128i bFrom = _mm_sub_epi16(base, _mm_add_epi16(_mm_srli_epi16(size, 1), one));
    const __m128i turned = _mm_xor_si128(a, sign);
    const __m128i takeA =
        _mm_or_si128(_mm_cmpgt_epi16(turned, aFrom), _mm_cmpgt_epi16(aBelow, turned));
    const __m128i bOrC =
        _mm_xor_si128(c, _mm_and_si128(_mm_cmpgt_epi16(turned, bFrom), _mm_xor_si128(b, c)));
    const __m128i predictor = _mm_or_si128(_mm_and_si128(takeA, a), _mm_andnot_si128(takeA, bOrC));
    return _mm_add_epi8(x, predictor);
}

// Paeth over pixels of 3 or 4 bytes, a pixel at a step. The next pixel is loaded before a 3-byte
// pixel's 4-byte store overwrites its first byte.
template <size_t Bytes> void PaethRow(BYTE* row, const BYTE* previous, size_t length)
{
    static_assert(Bytes == 3 || Bytes == 4);
    for (size_t i = 0; i < Bytes && i < length; ++i)
        row[i] = static_cast<BYTE>(row[i] + previous[i]);
    __m128i a = LoadPixel(row);
    __m128i c = LoadPixel(previous);
    __m128i x = LoadPixel(row + Bytes);
    for (size_t i = Bytes; i < length; i += Bytes) {
        const __m128i b = LoadPixel(previous + i);
        a = PaethStep(x, a, b, c);
        c = b;
        x = LoadPixel(row + i + Bytes);
        const int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(a, a));
        std::memcpy(row + i, &packed, 4);
    }
}

// Two Paeth rows at once: the first in the low four lanes, the second two pixels behind it in the
// high four, where its above row (the first's results) is already known; one chain of
// comparisons serves both. Each byte is PaethRow's; the rows' slack is read up to three pixels past
// their ends.
template <size_t Bytes>
void PaethRowPair(BYTE* upper, BYTE* lower, const BYTE* previous, size_t length)
{
    static_assert(Bytes == 3 || Bytes == 4);
    const size_t pixels = length / Bytes;
    const __m128i zero = _mm_setzero_si128();
    // a, b, c of both rows; the first's results one and two pixels back, which the second takes
    // as its above row.
    __m128i a = zero;
    __m128i c = zero;
    __m128i back1 = zero;
    __m128i back2 = zero;
    // The first and second rows' current filtered pixels (the second's before its start: none).
    __m128i x = _mm_unpacklo_epi64(LoadPixel(upper), zero);
    for (size_t k = 0; k < pixels + 2; ++k) {
        const __m128i b = _mm_unpacklo_epi64(LoadPixel(previous + k * Bytes), back2);
        a = PaethStep(x, a, b, c);
        c = b;
        back2 = back1;
        back1 = a;
        // The second row starts two steps late, on zeros: its a, b and c are zero then, so its
        // results are, and it starts with zero a and c as a row does.
        const __m128i lowerNext = k + 1 >= 2 ? LoadPixel(lower + (k - 1) * Bytes) : zero;
        x = _mm_unpacklo_epi64(LoadPixel(upper + (k + 1) * Bytes), lowerNext);
        const __m128i packed = _mm_packus_epi16(a, a);
        if (k < pixels) {
            const int32_t first = _mm_cvtsi128_si32(packed);
            std::memcpy(upper + k * Bytes, &first, 4);
        }
        if (k >= 2) {
            const int32_t second = _mm_cvtsi128_si32(_mm_srli_si128(packed, 4));
            std::memcpy(lower + (k - 2) * Bytes, &second, 4);
        }
    }
}

// A whole 8-bit RGB row as the image's blue, green, red: five pixels at a step, red and blue
// exchanged by 2-byte shifts under masks. A store's sixteenth byte is written again by the next
// step; the steps stop where a store would pass the image's row.
void PlaceRgbRow(const BYTE* row, uint32_t pixels, BYTE* target)
{
    const size_t bytes = size_t(pixels) * 3;
    const __m128i green = _mm_setr_epi8(0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0);
    const __m128i blue = _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 0);
    const __m128i red = _mm_setr_epi8(0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0);
    size_t i = 0;
    for (; i + 16 <= bytes; i += 15) {
        const __m128i v = Load16(row + i);
        const __m128i moved = _mm_or_si128(_mm_and_si128(_mm_srli_si128(v, 2), blue),
                                           _mm_and_si128(_mm_slli_si128(v, 2), red));
        Store16(target + i, _mm_or_si128(moved, _mm_and_si128(v, green)));
    }
    for (; i < bytes; i += 3) {
        target[i] = row[i + 2];
        target[i + 1] = row[i + 1];
        target[i + 2] = row[i];
    }
}

// A whole 8-bit RGBA row: a 4-byte store of blue, green, red per pixel, its fourth byte the next
// pixel's first; the last pixel by bytes.
void PlaceRgbaRow(const BYTE* row, uint32_t pixels, BYTE* target, BYTE* alpha)
{
    uint32_t x = 0;
    for (; x + 1 < pixels; ++x, row += 4) {
        uint32_t rgba;
        std::memcpy(&rgba, row, 4);
        const uint32_t bgr = __builtin_bswap32(rgba) >> 8;
        std::memcpy(target + 3 * x, &bgr, 4);
        alpha[x] = static_cast<BYTE>(rgba >> 24);
    }
    if (x < pixels) {
        target[3 * x] = row[2];
        target[3 * x + 1] = row[1];
        target[3 * x + 2] = row[0];
        alpha[x] = row[3];
    }
}
#endif

// Sub over whole pixels of Bytes bytes, one word addition each; the pixel size known here, so
// that its loads and stores are plain moves.
template <size_t Bytes> void SubPixels(BYTE* row, size_t length)
{
    const size_t lead = std::min(Bytes, length);
    uint64_t left = 0;
    std::memcpy(&left, row, lead);
    size_t i = Bytes;
    for (; i + Bytes <= length; i += Bytes) {
        uint64_t current = 0;
        std::memcpy(&current, row + i, Bytes);
        left = AddBytes(current, left);
        std::memcpy(row + i, &left, Bytes);
    }
    // A row of 16-bit samples always holds whole pixels; a packed row may end short.
    for (; i < length; ++i)
        row[i] = static_cast<BYTE>(row[i] + row[i - Bytes]);
}

// Unfilter's result on a row buffer with kRowSlack bytes past its end (previous too, and never
// overlapping row): Up sixteen bytes, Sub of 3- and 4-byte pixels five or four pixels at a step,
// other Sub one pixel; Paeth of 3- and 4-byte pixels a pixel at a step, Average and other Paeth
// by byte.
bool UnfilterRow(int filter, BYTE* row, const BYTE* previous, size_t length, size_t bytesPerPixel)
{
#if defined(__SSE2__)
    switch (filter) {
    case 1:
        if (bytesPerPixel == 3) {
            SubRow3(row, length);
            return true;
        }
        if (bytesPerPixel == 4) {
            SubRow4(row, length);
            return true;
        }
        break;
    case 2:
        UpRow(row, previous, length);
        return true;
    case 4:
        if (bytesPerPixel == 3) {
            PaethRow<3>(row, previous, length);
            return true;
        }
        if (bytesPerPixel == 4) {
            PaethRow<4>(row, previous, length);
            return true;
        }
        break;
    default:
        break;
    }
#endif
    const size_t lead = std::min(bytesPerPixel, length);
    switch (filter) {
    case 0:
        return true;
    case 1:
        switch (bytesPerPixel) {
        case 1:
            SubPixels<1>(row, length);
            return true;
        case 2:
            SubPixels<2>(row, length);
            return true;
        case 3:
            SubPixels<3>(row, length);
            return true;
        case 4:
            SubPixels<4>(row, length);
            return true;
        case 6:
            SubPixels<6>(row, length);
            return true;
        case 8:
            SubPixels<8>(row, length);
            return true;
        default:
            return Unfilter(filter, row, previous, length, bytesPerPixel);
        }
    case 2: {
        size_t i = 0;
        for (; i + 8 <= length; i += 8) {
            uint64_t a, b;
            std::memcpy(&a, row + i, 8);
            std::memcpy(&b, previous + i, 8);
            a = AddBytes(a, b);
            std::memcpy(row + i, &a, 8);
        }
        for (; i < length; ++i)
            row[i] = static_cast<BYTE>(row[i] + previous[i]);
        return true;
    }
    case 3:
        for (size_t i = 0; i < lead; ++i)
            row[i] = static_cast<BYTE>(row[i] + (previous[i] >> 1));
        for (size_t i = lead; i < length; ++i)
            row[i] = static_cast<BYTE>(row[i] + ((row[i - bytesPerPixel] + previous[i]) >> 1));
        return true;
    case 4:
        for (size_t i = 0; i < lead; ++i)
            row[i] = static_cast<BYTE>(row[i] + previous[i]);
        for (size_t i = lead; i < length; ++i)
            row[i] = static_cast<BYTE>(
                row[i] + Paeth(row[i - bytesPerPixel], previous[i], previous[i - bytesPerPixel]));
        return true;
    default:
        return false;
    }
}

// RowPlacer's 8-bit colour rows with the channel count known.
template <int Channels>
void PlaceColour8(const BYTE* row, uint32_t pixels, BYTE* target, BYTE* alpha, const Pass& pass)
{
#if defined(__SSE2__)
    if (pass.dx == 1 && pass.x0 == 0) {
        if constexpr (Channels == 3)
            PlaceRgbRow(row, pixels, target);
        else
            PlaceRgbaRow(row, pixels, target, alpha);
        return;
    }
#endif
    const uint64_t x0 = pass.x0;
    const uint64_t dx = pass.dx;
    for (uint64_t i = 0; i < pixels; ++i, row += Channels) {
        const uint64_t x = x0 + i * dx;
        BYTE* pixel = target + 3 * x;
        pixel[0] = row[2];
        pixel[1] = row[1];
        pixel[2] = row[0];
        if constexpr (Channels == 4)
            alpha[x] = row[3];
    }
}

// An indexed or grey row of a pass put into the 24-bit image through the colour table (what the
// conversion after the plain form would give), its alpha into the mask.
void PlaceThroughTable(const BYTE* row, uint32_t pixels, int colourType, int depth,
                       const RGBQUAD* table, BYTE* target, BYTE* alpha, const Pass& pass)
{
    auto put = [&](uint64_t x, uint32_t index) {
        BYTE* pixel = target + 3 * x;
        pixel[0] = table[index].rgbBlue;
        pixel[1] = table[index].rgbGreen;
        pixel[2] = table[index].rgbRed;
    };
    const uint64_t x0 = pass.x0;
    const uint64_t dx = pass.dx;
    if (colourType == kGreyAlpha) {
        const int step = depth / 8;
        for (uint64_t i = 0; i < pixels; ++i) {
            const uint64_t x = x0 + i * dx;
            put(x, row[2 * step * i]);
            alpha[x] = row[2 * step * i + step];
        }
    } else if (depth == 16) {
        for (uint64_t i = 0; i < pixels; ++i)
            put(x0 + i * dx, row[2 * i]);
    } else if (depth == 8) {
        for (uint64_t i = 0; i < pixels; ++i)
            put(x0 + i * dx, row[i]);
    } else {
        for (uint64_t i = 0; i < pixels; ++i)
            put(x0 + i * dx, RowPlacer::Sample(row, i, depth));
    }
}

} // namespace

// The plain form's answers in the plain form's order, with the stream inflated into one row at
// a time: the chunk's stored bytes read whole as before, each completed row unfiltered and
// placed at once.
VeloqErrorCode CPngImageCodec::ReadImageDataByRows(uint32_t length)
{
    State& s = *m_state;
    if (m_nCompression != CompressionMethod::Zlib || !m_pZlib)
        return VE_INVALID_PARAMETER;
    const uint32_t expected = static_cast<uint32_t>(s.imageDataBytes);
    const uint32_t limit = std::max(expected, 1u);

    // Indexed and grey images go straight into the 24-bit image through their table.
    RGBQUAD table[256] = {};
    const bool throughTable = s.imageBits != 24;
    if (throughTable) {
        {
            vdibcore::DibView indexed(s.image, kUnit);
            if (!indexed)
                return VE_OUT_OF_MEMORY;
            std::memcpy(table, indexed.colours(), sizeof(RGBQUAD) * s.TableEntries());
        }
        MemoryHandle direct = NewDibBlock(s.width, s.height, 24);
        if (direct == nullptr)
            return VE_OUT_OF_MEMORY;
        palisk::Free(&s.image, kUnit);
        s.image = direct;
        s.imageDirect = true;
    }
    vdibcore::DibView image(s.image, kUnit);
    vdibcore::DibView mask(s.mask, kUnit);
    if (!image || (s.mask && !mask))
        return VE_OUT_OF_MEMORY;
    const RowPlacer placer{s.colourType, s.bitDepth, s.imageBits, image, mask};
    const size_t bytesPerPixel = (s.bitsPerPixel + 7) / 8;

    // The row being filled (its filter byte first), the unfiltered row above it (after its filter
    // byte), and a completed Paeth row held back to be unfiltered with the row after it; a
    // finished row becomes the one above.
    std::vector<BYTE> buffers[3];
    for (std::vector<BYTE>& buffer : buffers)
        buffer.assign(s.largestBytesPerRow + 1 + kRowSlack, 0);
    BYTE* current = buffers[0].data();
    BYTE* above = buffers[1].data();
    BYTE* held = nullptr;
    BYTE* spare = buffers[2].data();
#if defined(__SSE2__)
    const bool pairs = bytesPerPixel == 3 || bytesPerPixel == 4;
#else
    const bool pairs = false;
#endif
    int pass = 0;
    uint32_t row = 0;
    uint32_t filled = 0;
    uint64_t total = 0;
    bool badFilter = false;
    auto skipEmptyPasses = [&] {
        while (pass < s.passCount && s.passRows[pass] == 0)
            ++pass;
    };
    skipEmptyPasses();
    auto place = [&](const BYTE* line, uint32_t index) {
        const Pass& p = s.PassAt(pass);
        const uint64_t y = uint64_t(p.y0) + uint64_t(index) * p.dy;
        if (throughTable)
            PlaceThroughTable(line, s.passPixels[pass], s.colourType, s.bitDepth, table,
                              image.RowFromTop(y), MaskRow(mask, y), p);
        else if (s.bitDepth == 8 && s.colourType == kRgb)
            PlaceColour8<3>(line, s.passPixels[pass], image.RowFromTop(y), nullptr, p);
        else if (s.bitDepth == 8 && s.colourType == kRgba)
            PlaceColour8<4>(line, s.passPixels[pass], image.RowFromTop(y), mask.RowFromTop(y), p);
        else
            placer.Place(line, s.passPixels[pass], y, p);
    };
    // Unfilters and places one completed row, which becomes the row above; the buffer it leaves
    // is returned.
    auto finish = [&](BYTE* buffer, uint32_t index) {
        const size_t rowBytes = s.passBytesPerRow[pass];
        if (!badFilter && !UnfilterRow(buffer[0], buffer + 1, above + 1, rowBytes, bytesPerPixel))
            badFilter = true;
        if (badFilter)
            return buffer;
        place(buffer + 1, index);
        std::swap(buffer, above);
        return buffer;
    };
    // Takes count new bytes of the current row; a completed row is unfiltered and placed, a
    // Paeth row that has another row of its pass after it held back for that one.
    auto rowsTaken = [&](uint32_t count) {
        total += count;
        filled += count;
        const size_t rowBytes = s.passBytesPerRow[pass];
        if (filled < rowBytes + 1)
            return;
        filled = 0;
        if (held != nullptr) {
#if defined(__SSE2__)
            if (!badFilter && current[0] == 4) {
                if (bytesPerPixel == 3)
                    PaethRowPair<3>(held + 1, current + 1, above + 1, rowBytes);
                else
                    PaethRowPair<4>(held + 1, current + 1, above + 1, rowBytes);
                place(held + 1, row - 1);
                place(current + 1, row);
                spare = above;
                above = current;
                current = held;
            } else
#endif
            {
                spare = finish(held, row - 1);
                current = finish(current, row);
            }
            held = nullptr;
        } else if (pairs && !badFilter && current[0] == 4 && row + 1 < s.passRows[pass]) {
            held = current;
            current = spare;
        } else {
            current = finish(current, row);
        }
        if (++row == s.passRows[pass]) {
            row = 0;
            ++pass;
            std::fill_n(above, s.largestBytesPerRow + 1 + kRowSlack, 0);
            skipEmptyPasses();
        }
    };

    if (m_pZlib->IsInflating())
        m_pZlib->EndInflate();
    VeloqErrorCode code = m_pZlib->BeginInflate();
    if (code != VE_SUCCESS)
        return code;
    auto fail = [&](VeloqErrorCode failure) {
        if (m_pZlib->IsInflating())
            m_pZlib->EndInflate();
        return failure;
    };

    std::vector<BYTE> stored;
    uint32_t chunkLength = length;
    for (;;) {
        // The chunk's bytes, as far as the file holds them.
        const uint32_t wanted = static_cast<uint32_t>(std::min<uint64_t>(chunkLength, BytesLeft()));
        uint32_t got = wanted;
        if (wanted != 0) {
            if (stored.size() < wanted)
                stored.resize(wanted);
            code = Read(stored.data(), &got);
            if (code != VE_SUCCESS)
                return fail(code);
        } else {
            got = 0;
        }
        const BYTE* input = got != 0 ? stored.data() : nullptr;
        uint32_t inputDone = 0;
        // One chunk's part of the stream: VE_SUCCESS at its end, VE_ZLIB_STALLED when the chunk is
        // used up first.
        VeloqErrorCode part = VE_SUCCESS;
        for (;;) {
            if (total >= limit) {
                // Full: the stream may still end without another byte; any further byte is
                // refused.
                uint8_t probe = 0;
                uint32_t probeDone = 0;
                code = m_pZlib->Inflate(input, got, &inputDone, &probe, 1, &probeDone);
                if (probeDone > 0)
                    return fail(VE_DATA_ERROR);
                if (m_pZlib->IsEnded())
                    part = VE_SUCCESS;
                else if ((code == VE_SUCCESS || code == VE_ZLIB_STALLED) && inputDone == got)
                    part = VE_ZLIB_STALLED;
                else
                    return fail(code == VE_SUCCESS ? VE_ZLIB_FAILED : code);
                break;
            }
            const size_t rowBytes = pass < s.passCount ? s.passBytesPerRow[pass] + 1 : 1;
            BYTE* out = current + filled;
            const uint32_t room = static_cast<uint32_t>(
                std::min<uint64_t>(rowBytes - filled, uint64_t(limit) - total));
            uint32_t done = 0;
            code = m_pZlib->Inflate(input, got, &inputDone, out, room, &done);
            if (pass < s.passCount)
                rowsTaken(done);
            else
                total += done; // the one byte an image of no data may take
            if (m_pZlib->IsEnded()) {
                part = VE_SUCCESS;
                break;
            }
            if (code != VE_SUCCESS && code != VE_ZLIB_STALLED)
                return fail(code);
            if (done == room)
                continue;
            if (inputDone == got) {
                part = VE_ZLIB_STALLED;
                break;
            }
            return fail(VE_ZLIB_FAILED);
        }
        if (part == VE_SUCCESS) {
            code = m_pZlib->EndInflate();
            if (code != VE_SUCCESS)
                return code;
            break;
        }
        // The chunk ended before the stream: the next chunk must carry on with it.
        BYTE crcAndHeader[12];
        if (ReadExact(crcAndHeader, 4) != VE_SUCCESS)
            return fail(VE_NOT_PNG);
        code = ReadExact(crcAndHeader + 4, 8);
        if (code != VE_SUCCESS)
            return fail(code);
        if (!TypeIs(crcAndHeader + 8, "IDAT"))
            return fail(VE_NOT_PNG);
        chunkLength = ReadBE32(crcAndHeader + 4);
        code = CheckChunkLength(chunkLength);
        if (code != VE_SUCCESS)
            return fail(code);
    }
    // A short stream would leave rows unread.
    if (total < expected)
        return VE_DATA_ERROR;
    if (badFilter)
        return VE_UNKNOWN_FILTER_TYPE;
    image.Unlock();
    mask.Unlock();
    s.maskFilled = true;
    return FinishImage();
}

// The image becomes 24-bit and the transparent colours are cut out of the mask; once per image,
// after its data (or at its end when it had none).
VeloqErrorCode CPngImageCodec::FinishImage()
{
    State& s = *m_state;
    if (s.converted)
        return VE_SUCCESS;
    s.converted = true;
    // An image with alpha but no data keeps every pixel opaque.
    if (s.mask != nullptr && !s.maskFilled) {
        vdibcore::DibView mask(s.mask, kUnit);
        if (!mask)
            return VE_OUT_OF_MEMORY;
        std::memset(mask.pixels(), 255, mask.layout().imageBytes);
        s.maskFilled = true;
    }
    if (s.imageBits != 24 && !s.imageDirect) {
        MemoryHandle converted = NewDibBlock(s.width, s.height, 24);
        if (converted == nullptr)
            return VE_OUT_OF_MEMORY;
        palisk::OwnedBlock owned(converted, kUnit);
        {
            vdibcore::DibView source(s.image, kUnit);
            vdibcore::DibView target(converted, kUnit);
            if (!source || !target)
                return VE_OUT_OF_MEMORY;
            const RGBQUAD* table = source.colours();
            const int bits = s.imageBits;
            for (uint64_t y = 0; y < s.height; ++y) {
                const BYTE* in = source.RowFromTop(y);
                BYTE* out = target.RowFromTop(y);
                for (uint64_t x = 0; x < s.width; ++x) {
                    uint32_t index = bits == 8   ? in[x]
                                     : bits == 4 ? (in[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F
                                                 : (in[x / 8] >> (7 - x % 8)) & 1;
                    out[3 * x] = table[index].rgbBlue;
                    out[3 * x + 1] = table[index].rgbGreen;
                    out[3 * x + 2] = table[index].rgbRed;
                }
            }
        }
        palisk::Free(&s.image, kUnit);
        s.image = owned.Release();
    }
    if (s.keys.empty())
        return VE_SUCCESS;
    if (s.mask == nullptr) {
        s.mask = NewOpaqueMask(s.width, s.height);
        if (s.mask == nullptr)
            return VE_OUT_OF_MEMORY;
    }
    std::vector<uint32_t> keys = s.keys;
    std::sort(keys.begin(), keys.end());
    vdibcore::DibView image(s.image, kUnit);
    vdibcore::DibView mask(s.mask, kUnit);
    if (!image || !mask)
        return VE_OUT_OF_MEMORY;
    bool cut = false;
    for (uint64_t y = 0; y < s.height; ++y) {
        const BYTE* pixel = image.RowFromTop(y);
        BYTE* alpha = mask.RowFromTop(y);
        for (uint64_t x = 0; x < s.width; ++x, pixel += 3) {
            if (std::binary_search(keys.begin(), keys.end(),
                                   ColourKey(pixel[2], pixel[1], pixel[0]))) {
                alpha[x] = 0;
                cut = true;
            }
        }
    }
    // Keys that name no pixel's colour leave the image opaque.
    if (!cut && s.alphaBits == 0) {
        mask.Unlock();
        palisk::Free(&s.mask, kUnit);
    }
    return VE_SUCCESS;
}
