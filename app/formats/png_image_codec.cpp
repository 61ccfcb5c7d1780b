// Portable Network Graphics (PNG) Specification, Second Edition (W3C Recommendation, ISO/IEC
// 15948:2003): chunk layout (5.3), IHDR, PLTE, tRNS, IDAT, IEND, tEXt and zTXt (11), filters (9),
// Adam7 interlace (8.2).
#include <formats/png_image_codec.h>

#include <palisk_guards.h>

#include <vdibcore/dib_layout.h>
#include <vdibcore/dib_view.h>
#include <vdibcore/packed_dib.h>
#include <vdibcore/palette_search.h>
#include <vdibcore/status_control_block.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kUnit = "formats/png";

constexpr BYTE kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint32_t kLargestChunkLength = 0x7FFFFFFFu;
constexpr uint32_t kLargestDimension = 0x7FFFFFFFu;
// Images are held three times over while they are built (data, indexed image, 24-bit image);
// 8192 x 8192 is the most the program takes.
constexpr uint64_t kLargestPixelCount = 1ull << 26;
constexpr uint32_t kLargestText = 1u << 20;
constexpr int kLargestKeyword = 79;
constexpr size_t kLongestTextLine = 79;
constexpr size_t kCompressedTextFrom = 1024;
constexpr size_t kLargestKeyCount = 768;

enum ColourType : int
{
    kGrey = 0,
    kRgb = 2,
    kIndexed = 3,
    kGreyAlpha = 4,
    kRgba = 6,
};

struct Pass
{
    uint32_t x0, y0, dx, dy;
};
constexpr Pass kSinglePass = {0, 0, 1, 1};
constexpr Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

uint32_t ReadBE32(const BYTE* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint16_t ReadBE16(const BYTE* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

void PutBE32(BYTE* p, uint32_t value)
{
    p[0] = static_cast<BYTE>(value >> 24);
    p[1] = static_cast<BYTE>(value >> 16);
    p[2] = static_cast<BYTE>(value >> 8);
    p[3] = static_cast<BYTE>(value);
}

bool TypeIs(const BYTE* type, const char* name)
{
    return std::memcmp(type, name, 4) == 0;
}

// Key of a colour as the transparent-colour list holds it: blue in bits 16-23, red in 0-7.
uint32_t ColourKey(BYTE red, BYTE green, BYTE blue)
{
    return uint32_t(blue) << 16 | uint32_t(green) << 8 | red;
}

// PNG text is Latin-1 and the program's strings are UTF-8.
std::string Latin1ToUtf8(const BYTE* text, size_t length)
{
    std::string result;
    result.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        BYTE c = text[i];
        if (c < 0x80) {
            result += static_cast<char>(c);
        } else {
            result += static_cast<char>(0xC0 | (c >> 6));
            result += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return result;
}

// Characters outside Latin-1 become '?'; bytes that are not UTF-8 are taken as Latin-1.
std::string Utf8ToLatin1(const char* text)
{
    std::string result;
    const auto* p = reinterpret_cast<const BYTE*>(text);
    while (*p) {
        BYTE c = *p;
        int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (c < 0x80 || (c >= 0x80 && c < 0xC0) || c >= 0xF8) {
            result += static_cast<char>(c);
            ++p;
            continue;
        }
        uint32_t code = c & (0x3F >> extra);
        int i = 1;
        for (; i <= extra && (p[i] & 0xC0) == 0x80; ++i)
            code = code << 6 | (p[i] & 0x3F);
        if (i <= extra) {
            result += static_cast<char>(c);
            ++p;
            continue;
        }
        result += code <= 0xFF ? static_cast<char>(code) : '?';
        p += extra + 1;
    }
    return result;
}

// Every line (ending at LF or CR LF) cut into parts of at most 79 characters, each part
// followed by CR LF; an empty line stays one empty line.
std::string BreakTextLines(const std::string& text)
{
    std::string result;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos)
            end = text.size();
        size_t lineEnd = end > start && text[end - 1] == '\r' ? end - 1 : end;
        if (lineEnd == start)
            result += "\r\n";
        for (size_t part = start; part < lineEnd; part += kLongestTextLine) {
            result.append(text, part, std::min(kLongestTextLine, lineEnd - part));
            result += "\r\n";
        }
        start = next;
    }
    return result;
}

BYTE Paeth(int a, int b, int c)
{
    int p = a + b - c;
    int pa = std::abs(p - a);
    int pb = std::abs(p - b);
    int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return static_cast<BYTE>(a);
    return static_cast<BYTE>(pb <= pc ? b : c);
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

struct CPngImageCodec::State
{
    // Header.
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colourType = 0;
    int compressionMethod = 0;
    int filterMethod = 0;
    int interlaceMethod = 0;
    // Derived.
    int colourBits = 0;
    int alphaBits = 0;
    int bitsPerPixel = 0;
    int imageBits = 0;
    int passCount = 0;
    uint32_t passRows[7] = {};
    uint32_t passPixels[7] = {};
    uint64_t passBytesPerRow[7] = {};
    uint64_t largestBytesPerRow = 0;
    uint64_t imageDataBytes = 0;
    // Built.
    MemoryHandle image = nullptr;
    MemoryHandle mask = nullptr;
    BYTE palette[768] = {};
    int paletteCount = 0;
    std::vector<uint32_t> keys;
    CString comment;
    // Seen.
    bool headerSeen = false;
    bool paletteSeen = false;
    bool dataSeen = false;
    bool endSeen = false;
    bool converted = false;

    void Release()
    {
        palisk::Free(&image, kUnit);
        palisk::Free(&mask, kUnit);
    }
    void Clear()
    {
        Release();
        *this = State{};
    }
    const Pass& PassAt(int pass) const
    {
        return interlaceMethod == 1 ? kAdam7[pass] : kSinglePass;
    }
    int TableEntries() const
    {
        return imageBits <= 8 ? 1 << imageBits : 0;
    }
    int GreyEntries() const
    {
        return bitDepth >= 8 ? 256 : 1 << bitDepth;
    }
};

CPngImageCodec::CPngImageCodec() : m_state(std::make_unique<State>()) {}

CPngImageCodec::~CPngImageCodec()
{
    m_state->Release();
}

VeloqErrorCode CPngImageCodec::Open(const char* fileName, StreamMode mode,
                                    StatusControlBlock* progress)
{
    if (fileName == nullptr || *fileName == '\0')
        return VE_INVALID_PARAMETER;
    return OpenFile(fileName, mode, CompressionMethod::Zlib, ChecksumMethod::Crc, progress);
}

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

VeloqErrorCode CPngImageCodec::WritePng(const PngWriteSource& source)
{
    VeloqErrorCode code = Write(kSignature, sizeof kSignature);
    if (code != VE_SUCCESS)
        return code;
    return WriteImage(source);
}

// ---------------------------------------------------------------------------------------------
// Reading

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

VeloqErrorCode CPngImageCodec::ReadChunkData(uint32_t length, MemoryHandle* block)
{
    *block = nullptr;
    if (length == 0)
        return VE_SUCCESS;
    uint32_t size = 0;
    VeloqErrorCode code = ReadBlock(block, &size, length, false);
    if (code != VE_SUCCESS)
        return code;
    if (size != length) {
        palisk::Free(block, kUnit);
        return VE_FILE_READ;
    }
    return VE_SUCCESS;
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

    if (s.width < 1 || s.width > kLargestDimension || s.height < 1 ||
        s.height > kLargestDimension)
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

    s.image = NewDibBlock(s.width, s.height, s.imageBits);
    s.mask = NewDibBlock(s.width, s.height, 8);
    if (s.image == nullptr || s.mask == nullptr)
        return VE_OUT_OF_MEMORY;
    {
        vdibcore::DibView image(s.image, kUnit);
        if (!image)
            return VE_OUT_OF_MEMORY;
        if (s.colourType == kGrey || s.colourType == kGreyAlpha)
            SetGreyTable(image.colours(), s.GreyEntries());
    }
    vdibcore::DibView mask(s.mask, kUnit);
    if (!mask)
        return VE_OUT_OF_MEMORY;
    SetGreyTable(mask.colours(), 256);
    std::memset(mask.RowFromTop(s.height - 1), 255, mask.layout().imageBytes);
    return VE_SUCCESS;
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
    MemoryHandle handle = nullptr;
    VeloqErrorCode code = ReadChunkData(length, &handle);
    if (code != VE_SUCCESS)
        return code;
    palisk::OwnedBlock owned(handle, kUnit);
    palisk::LockedBlock data(handle, kUnit);
    if (handle && !data)
        return VE_OUT_OF_MEMORY;
    if (count > 0)
        std::memcpy(s.palette, data.data(), length);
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
    MemoryHandle handle = nullptr;
    VeloqErrorCode code = ReadChunkData(length, &handle);
    if (code != VE_SUCCESS)
        return code;
    palisk::OwnedBlock owned(handle, kUnit);
    palisk::LockedBlock block(handle, kUnit);
    if (handle && !block)
        return VE_OUT_OF_MEMORY;
    const BYTE* data = block.data();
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
    MemoryHandle handle = nullptr;
    VeloqErrorCode code = ReadChunkData(length, &handle);
    if (code != VE_SUCCESS)
        return code;
    palisk::OwnedBlock owned(handle, kUnit);
    palisk::LockedBlock block(handle, kUnit);
    if (handle && !block)
        return VE_OUT_OF_MEMORY;
    const BYTE* data = block.data();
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
        code = InflateBuffer(data + textStart, length - textStart, &inflated, &size,
                             kLargestText);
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
        BYTE* alpha = mask.RowFromTop(y);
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
    if (!data || !image || !mask)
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
    if (s.imageBits != 24) {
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
    std::vector<uint32_t> keys = s.keys;
    std::sort(keys.begin(), keys.end());
    vdibcore::DibView image(s.image, kUnit);
    vdibcore::DibView mask(s.mask, kUnit);
    if (!image || !mask)
        return VE_OUT_OF_MEMORY;
    for (uint64_t y = 0; y < s.height; ++y) {
        const BYTE* pixel = image.RowFromTop(y);
        BYTE* alpha = mask.RowFromTop(y);
        for (uint64_t x = 0; x < s.width; ++x, pixel += 3) {
            if (std::binary_search(keys.begin(), keys.end(),
                                   ColourKey(pixel[2], pixel[1], pixel[0])))
                alpha[x] = 0;
        }
    }
    return VE_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// Writing

VeloqErrorCode CPngImageCodec::WriteChunk(const char* type, const void* data, uint32_t length,
                                          bool compress)
{
    return WriteChunkParts(type, nullptr, 0, data, length, compress);
}

// A chunk whose data is a stored prefix and a part that may be deflated (zTXt keeps its keyword
// readable in front of the compressed text).
VeloqErrorCode CPngImageCodec::WriteChunkParts(const char* type, const void* prefix,
                                               uint32_t prefixLength, const void* data,
                                               uint32_t length, bool compress)
{
    if (type == nullptr || std::strlen(type) != 4)
        return VE_DATA_ERROR;
    if ((prefix == nullptr && prefixLength != 0) || (data == nullptr && length != 0) ||
        uint64_t(prefixLength) + length > kLargestChunkLength)
        return VE_INVALID_PARAMETER;
    uint64_t lengthPosition = 0;
    VeloqErrorCode code = Tell(&lengthPosition);
    if (code != VE_SUCCESS)
        return code;
    BYTE field[4];
    PutBE32(field, prefixLength + length);
    code = Write(field, sizeof field);
    if (code != VE_SUCCESS)
        return code;
    TakeChecksum();
    code = Write(type, 4);
    if (code == VE_SUCCESS && prefixLength > 0)
        code = Write(prefix, prefixLength);
    uint32_t written = length;
    if (code == VE_SUCCESS && length > 0)
        code = WriteBlock(data, &written, compress);
    if (code != VE_SUCCESS)
        return code;
    if (compress && written != length) {
        uint64_t endPosition = 0;
        code = Tell(&endPosition);
        if (code == VE_SUCCESS)
            code = SeekTo(lengthPosition);
        PutBE32(field, prefixLength + written);
        if (code == VE_SUCCESS)
            code = WriteUnchecked(field, sizeof field);
        if (code == VE_SUCCESS)
            code = SeekTo(endPosition);
        if (code != VE_SUCCESS)
            return code;
    }
    PutBE32(field, TakeChecksum());
    return Write(field, sizeof field);
}

VeloqErrorCode CPngImageCodec::WriteTextChunk(const char* keyword, const char* text)
{
    if (keyword == nullptr || text == nullptr)
        return VE_INVALID_PARAMETER;
    if (*text == '\0')
        return VE_SUCCESS;
    // PNG allows keywords of 1 to 79 characters, compressed or not.
    const std::string name = Utf8ToLatin1(keyword);
    if (name.empty() || name.size() > size_t(kLargestKeyword))
        return VE_INVALID_PARAMETER;
    const std::string plain = Utf8ToLatin1(text);
    const std::string body = BreakTextLines(plain);
    std::string head = name;
    head += '\0';
    if (plain.size() < kCompressedTextFrom) {
        return WriteChunkParts("tEXt", head.data(), static_cast<uint32_t>(head.size()),
                               body.data(), static_cast<uint32_t>(body.size()), false);
    }
    head += '\0'; // compression method 0, deflate
    return WriteChunkParts("zTXt", head.data(), static_cast<uint32_t>(head.size()), body.data(),
                           static_cast<uint32_t>(body.size()), true);
}

namespace {

// How the frame is written: colour type, bit depth and the palette of an indexed image.
struct WritePlan
{
    int colourType = kRgb;
    int depth = 8;
    std::vector<BYTE> palette; // red, green, blue
    bool writePalette = false;
};

int BitsForValues(uint32_t values)
{
    int bits = 1;
    while ((1u << bits) < values)
        ++bits;
    return bits;
}

int AllowedIndexedDepth(int bits)
{
    return bits <= 1 ? 1 : bits <= 2 ? 2 : bits <= 4 ? 4 : 8;
}

uint32_t PixelIndex(const BYTE* row, uint64_t x, int bits)
{
    switch (bits) {
    case 8:
        return row[x];
    case 4:
        return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
    default:
        return (row[x / 8] >> (7 - x % 8)) & 1;
    }
}

} // namespace

VeloqErrorCode CPngImageCodec::WriteImage(const PngWriteSource& source)
{
    if (source.image == nullptr || source.paletteBytes < 0 || source.paletteBytes % 3 != 0 ||
        source.paletteBytes > 768 || (source.paletteBytes > 0 && source.palette == nullptr))
        return VE_INVALID_PARAMETER;
    if (GetMode() != StreamMode::Writing)
        return VE_STREAM_NOT_WRITABLE;
    vdibcore::DibView image(source.image, kUnit);
    if (image.data() == nullptr)
        return VE_OUT_OF_MEMORY;
    if (!image || (image.layout().bits != 1 && image.layout().bits != 4 &&
                   image.layout().bits != 8 && image.layout().bits != 24))
        return VE_INVALID_PARAMETER;
    // The image's own size: the animation's may be larger than a layer image.
    const uint64_t width = image.layout().width;
    const uint64_t height = image.layout().height;
    std::unique_ptr<vdibcore::DibView> mask;
    if (source.mask) {
        mask = std::make_unique<vdibcore::DibView>(source.mask, kUnit);
        if (mask->data() == nullptr)
            return VE_OUT_OF_MEMORY;
        if (!*mask || mask->layout().bits != 8 || uint64_t(mask->layout().width) != width ||
            uint64_t(mask->layout().height) != height)
            return VE_INVALID_PARAMETER;
    }
    bool maskCutsPixels = false;
    for (uint64_t y = 0; mask && y < height && !maskCutsPixels; ++y) {
        const BYTE* row = mask->RowFromTop(y);
        maskCutsPixels = std::any_of(row, row + width, [](BYTE a) { return a != 255; });
    }

    const int bits = static_cast<int>(image.layout().bits);
    const RGBQUAD* table = bits <= 8 ? image.colours() : nullptr;
    const uint32_t tableEntries = bits <= 8 ? static_cast<uint32_t>(image.layout().colours) : 0;
    const int paletteCount = source.paletteBytes / 3;

    WritePlan plan;
    if (source.tableBits >= 24) {
        plan.colourType = mask ? kRgba : kRgb;
        plan.writePalette = paletteCount > 0;
        plan.palette.assign(source.palette, source.palette + source.paletteBytes);
    } else if (IsGreyDib(source.image)) {
        // Grey with alpha exists only from 8 bits on, and the grey image has 8.
        plan.colourType = mask ? kGreyAlpha : kGrey;
    } else if (maskCutsPixels || (bits == 24 && paletteCount == 0)) {
        // An indexed PNG can make colours transparent but not single pixels, and a 24-bit
        // image without a palette has no indices: both keep their picture as RGB.
        plan.colourType = maskCutsPixels ? kRgba : kRgb;
        plan.writePalette = paletteCount > 0;
        plan.palette.assign(source.palette, source.palette + source.paletteBytes);
    } else {
        plan.colourType = kIndexed;
        if (paletteCount > 0) {
            plan.palette.assign(source.palette, source.palette + source.paletteBytes);
        } else {
            for (uint32_t i = 0; i < tableEntries && i < 256; ++i) {
                plan.palette.push_back(table[i].rgbRed);
                plan.palette.push_back(table[i].rgbGreen);
                plan.palette.push_back(table[i].rgbBlue);
            }
        }
        plan.writePalette = true;
    }

    // Indices of an indexed image: the image's own, or its colours' nearest palette entries.
    std::vector<BYTE> indices;
    uint32_t largestIndex = 0;
    if (plan.colourType == kIndexed) {
        indices.resize(width * height);
        const int count = static_cast<int>(plan.palette.size() / 3);
        std::vector<BYTE> bgr(plan.palette.size());
        for (int i = 0; i < count; ++i) {
            bgr[3 * i] = plan.palette[3 * i + 2];
            bgr[3 * i + 1] = plan.palette[3 * i + 1];
            bgr[3 * i + 2] = plan.palette[3 * i];
        }
        PaletteSearchCache* cache = bits == 24 ? CreatePaletteSearchCache(count) : nullptr;
        if (cache && LockPaletteSearchCache(cache) != VE_SUCCESS) {
            DestroyPaletteSearchCache(cache);
            cache = nullptr;
        }
        for (uint64_t y = 0; y < height; ++y) {
            const BYTE* row = image.RowFromTop(y);
            for (uint64_t x = 0; x < width; ++x) {
                uint32_t index;
                if (bits == 24) {
                    index = FindNearestColor(row[3 * x + 2], row[3 * x + 1], row[3 * x],
                                             bgr.data(), count, 3, cache);
                } else {
                    index = PixelIndex(row, x, bits);
                }
                indices[y * width + x] = static_cast<BYTE>(index);
                largestIndex = std::max(largestIndex, index);
            }
        }
        if (cache) {
            UnlockPaletteSearchCache(cache);
            DestroyPaletteSearchCache(cache);
        }
        // Every index used needs a palette entry; missing ones come from the image's table.
        for (uint32_t i = static_cast<uint32_t>(plan.palette.size() / 3); i <= largestIndex;
             ++i) {
            const RGBQUAD colour = table && i < tableEntries ? table[i] : RGBQUAD{0, 0, 0, 0};
            plan.palette.push_back(colour.rgbRed);
            plan.palette.push_back(colour.rgbGreen);
            plan.palette.push_back(colour.rgbBlue);
        }
        const int needed = std::max(BitsForValues(largestIndex + 1),
                                    BitsForValues(static_cast<uint32_t>(plan.palette.size() / 3)));
        plan.depth = AllowedIndexedDepth(std::max(std::max(source.tableBits, 1), needed));
    }
    if (plan.palette.size() > 768)
        plan.palette.resize(768);

    const int channels = plan.colourType == kRgba        ? 4
                         : plan.colourType == kRgb       ? 3
                         : plan.colourType == kGreyAlpha ? 2
                                                         : 1;
    const int bitsPerPixel = plan.colourType == kIndexed ? plan.depth : 8 * channels;
    const uint64_t rowBytes = (uint64_t(bitsPerPixel) * width + 7) / 8;
    const uint64_t dataBytes = (rowBytes + 1) * height;
    if (dataBytes > kLargestChunkLength)
        return VE_OUT_OF_MEMORY;
    palisk::OwnedBlock dataBlock(palisk::Allocate(dataBytes, palisk::kMoveableZeroed, kUnit),
                                 kUnit);
    if (!dataBlock)
        return VE_OUT_OF_MEMORY;
    {
        palisk::LockedBlock data(dataBlock.get(), kUnit);
        if (!data)
            return VE_OUT_OF_MEMORY;
        std::vector<BYTE> packed(rowBytes), previous(rowBytes, 0), trial(rowBytes),
            best(rowBytes);
        const size_t bytesPerPixel = (bitsPerPixel + 7) / 8;
        StatusControlBlock* progress = GetProgress();
        BYTE* out = data.data();
        for (uint64_t y = 0; y < height; ++y) {
            const BYTE* row = image.RowFromTop(y);
            const BYTE* alpha = mask ? mask->RowFromTop(y) : nullptr;
            std::fill(packed.begin(), packed.end(), 0);
            for (uint64_t x = 0; x < width; ++x) {
                BYTE red, green, blue;
                if (bits == 24) {
                    blue = row[3 * x];
                    green = row[3 * x + 1];
                    red = row[3 * x + 2];
                } else {
                    const uint32_t index = PixelIndex(row, x, bits);
                    const RGBQUAD colour =
                        index < tableEntries ? table[index] : RGBQUAD{0, 0, 0, 0};
                    red = colour.rgbRed;
                    green = colour.rgbGreen;
                    blue = colour.rgbBlue;
                }
                switch (plan.colourType) {
                case kIndexed: {
                    const uint64_t bit = x * plan.depth;
                    packed[bit / 8] |= static_cast<BYTE>(indices[y * width + x]
                                                         << (8 - plan.depth - bit % 8));
                    break;
                }
                case kGrey:
                    packed[x] = row[x];
                    break;
                case kGreyAlpha:
                    packed[2 * x] = row[x];
                    packed[2 * x + 1] = alpha[x];
                    break;
                case kRgb:
                    packed[3 * x] = red;
                    packed[3 * x + 1] = green;
                    packed[3 * x + 2] = blue;
                    break;
                default:
                    packed[4 * x] = red;
                    packed[4 * x + 1] = green;
                    packed[4 * x + 2] = blue;
                    packed[4 * x + 3] = alpha ? alpha[x] : 255;
                    break;
                }
            }
            // The filter whose bytes, read as signed, sum to the least; the lower type wins a
            // tie. Indexed rows stay unfiltered.
            int chosen = 0;
            best = packed;
            if (plan.colourType != kIndexed) {
                uint64_t bestSum = UINT64_MAX;
                for (int filter = 0; filter <= 4; ++filter) {
                    for (size_t i = 0; i < rowBytes; ++i) {
                        const int left = i >= bytesPerPixel ? packed[i - bytesPerPixel] : 0;
                        const int up = previous[i];
                        const int upLeft = i >= bytesPerPixel ? previous[i - bytesPerPixel] : 0;
                        int predictor = 0;
                        switch (filter) {
                        case 1:
                            predictor = left;
                            break;
                        case 2:
                            predictor = up;
                            break;
                        case 3:
                            predictor = (left + up) >> 1;
                            break;
                        case 4:
                            predictor = Paeth(left, up, upLeft);
                            break;
                        default:
                            break;
                        }
                        trial[i] = static_cast<BYTE>(packed[i] - predictor);
                    }
                    uint64_t sum = 0;
                    for (BYTE b : trial)
                        sum += std::min<int>(b, 256 - b);
                    if (sum < bestSum) {
                        bestSum = sum;
                        chosen = filter;
                        best = trial;
                    }
                }
            }
            *out++ = static_cast<BYTE>(chosen);
            std::memcpy(out, best.data(), rowBytes);
            out += rowBytes;
            previous = packed;
            if (progress) {
                progress->m_nPosition = static_cast<int32_t>(y + 1);
                if (progress->m_pfnProgress(progress) == 1)
                    return VE_CANCELLED;
            }
        }
    }

    BYTE header[13];
    PutBE32(header, static_cast<uint32_t>(width));
    PutBE32(header + 4, static_cast<uint32_t>(height));
    header[8] = static_cast<BYTE>(plan.depth);
    header[9] = static_cast<BYTE>(plan.colourType);
    header[10] = 0;
    header[11] = 0;
    header[12] = 0;
    image.Unlock();
    if (mask)
        mask->Unlock();
    VeloqErrorCode code = WriteChunk("IHDR", header, sizeof header, false);
    if (code == VE_SUCCESS && plan.writePalette && !plan.palette.empty())
        code = WriteChunk("PLTE", plan.palette.data(), static_cast<uint32_t>(plan.palette.size()),
                          false);
    if (code == VE_SUCCESS && source.comment && *source.comment)
        code = WriteTextChunk(kCommentKeyword, source.comment);
    if (code == VE_SUCCESS) {
        palisk::LockedBlock data(dataBlock.get(), kUnit);
        if (!data)
            return VE_OUT_OF_MEMORY;
        code = WriteChunk("IDAT", data.data(), static_cast<uint32_t>(dataBytes), true);
    }
    if (code == VE_SUCCESS)
        code = WriteChunk("IEND", nullptr, 0, false);
    return code;
}

// ---------------------------------------------------------------------------------------------
// The image read last

uint32_t CPngImageCodec::GetWidth() const
{
    return m_state->width;
}

uint32_t CPngImageCodec::GetHeight() const
{
    return m_state->height;
}

int CPngImageCodec::GetBitDepth() const
{
    return m_state->bitDepth;
}

int CPngImageCodec::GetColourType() const
{
    return m_state->colourType;
}

bool CPngImageCodec::IsInterlaced() const
{
    return m_state->interlaceMethod == 1;
}

MemoryHandle CPngImageCodec::TakeImage()
{
    MemoryHandle image = m_state->image;
    m_state->image = nullptr;
    return image;
}

MemoryHandle CPngImageCodec::TakeMask()
{
    MemoryHandle mask = m_state->mask;
    m_state->mask = nullptr;
    return mask;
}

int CPngImageCodec::GetPalette(BYTE* rgb) const
{
    if (rgb)
        std::memcpy(rgb, m_state->palette, 3 * m_state->paletteCount);
    return m_state->paletteCount;
}

const CString& CPngImageCodec::GetComment() const
{
    return m_state->comment;
}

void CPngImageCodec::ReleaseImage()
{
    m_state->Release();
}
