// Portable Network Graphics (PNG) Specification, Second Edition (W3C Recommendation, ISO/IEC
// 15948:2003): the writing of one image: chunk layout (5.3), IHDR, PLTE, IDAT, IEND, tEXt and
// zTXt (11), filter type selection (9, 12.8).
#include <formats/png_image_codec.h>
#include <formats/zlib_stream.h>

#include "png_codec_internal.h"

#include <palisk_guards.h>

#include <vdibcore/dib_layout.h>
#include <vdibcore/dib_view.h>
#include <vdibcore/packed_dib.h>
#include <vdibcore/palette_search.h>
#include <vdibcore/status_control_block.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

using namespace png;

namespace {

constexpr const char* kUnit = "formats/png";

constexpr int kLargestKeyword = 79;
constexpr size_t kLongestTextLine = 79;
constexpr size_t kCompressedTextFrom = 1024;

void PutBE32(BYTE* p, uint32_t value)
{
    p[0] = static_cast<BYTE>(value >> 24);
    p[1] = static_cast<BYTE>(value >> 16);
    p[2] = static_cast<BYTE>(value >> 8);
    p[3] = static_cast<BYTE>(value);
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

} // namespace

VeloqErrorCode CPngImageCodec::WritePng(const PngWriteSource& source)
{
    VeloqErrorCode code = Write(kSignature, sizeof kSignature);
    if (code != VE_SUCCESS)
        return code;
    return WriteImage(source);
}

VeloqErrorCode CPngImageCodec::WriteChunk(const char* type, const void* data, uint32_t length,
                                          bool compress)
{
    return WriteChunkParts(type, nullptr, 0, data, length, compress);
}

VeloqErrorCode CPngImageCodec::WriteImageDataChunk(const void* rows, uint32_t length, bool filtered)
{
    // Filtered rows are small differences, which the filtered strategy suits (indexed rows are
    // not filtered); texts keep the default.
    if (m_pZlib && filtered)
        m_pZlib->SetStrategy(Z_FILTERED);
    const VeloqErrorCode code = WriteChunk("IDAT", rows, length, true);
    if (m_pZlib)
        m_pZlib->SetStrategy(Z_DEFAULT_STRATEGY);
    return code;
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
        return WriteChunkParts("tEXt", head.data(), static_cast<uint32_t>(head.size()), body.data(),
                               static_cast<uint32_t>(body.size()), false);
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

// The frame's pixels as the writer reads them: the image (1, 4, 8 or 24 bits) and its mask.
struct FramePixels
{
    const vdibcore::DibView& image;
    const vdibcore::DibView* mask; // null without one
    uint64_t width = 0;
    uint64_t height = 0;
    int bits = 0;
    const RGBQUAD* table = nullptr; // 1 to 8 bits
    uint32_t tableEntries = 0;

    FramePixels(const vdibcore::DibView& image, const vdibcore::DibView* mask)
        : image(image), mask(mask), width(image.layout().width), height(image.layout().height),
          bits(static_cast<int>(image.layout().bits)), table(bits <= 8 ? image.colours() : nullptr),
          tableEntries(bits <= 8 ? static_cast<uint32_t>(image.layout().colours) : 0)
    {
    }

    RGBQUAD ColourAt(const BYTE* row, uint64_t x) const
    {
        if (bits == 24)
            return RGBQUAD{row[3 * x], row[3 * x + 1], row[3 * x + 2], 0};
        const uint32_t index = PixelIndex(row, x, bits);
        return index < tableEntries ? table[index] : RGBQUAD{0, 0, 0, 0};
    }

    // True when some pixel is neither fully opaque nor left out by a colour.
    bool MaskCutsPixels() const
    {
        for (uint64_t y = 0; mask && y < height; ++y) {
            const BYTE* row = mask->RowFromTop(y);
            if (std::any_of(row, row + width, [](BYTE a) { return a != 255; }))
                return true;
        }
        return false;
    }
};

// The colour type and the palette the frame is written with (an indexed image's depth follows
// from its indices).
WritePlan PlanFor(const PngWriteSource& source, const FramePixels& pixels)
{
    const int paletteCount = source.paletteBytes / 3;
    const bool cutsPixels = pixels.MaskCutsPixels();
    WritePlan plan;
    if (source.tableBits >= 24) {
        plan.colourType = pixels.mask ? kRgba : kRgb;
        plan.writePalette = paletteCount > 0;
        plan.palette.assign(source.palette, source.palette + source.paletteBytes);
    } else if (IsGreyDib(source.image)) {
        // Grey with alpha exists only from 8 bits on, and the grey image has 8.
        plan.colourType = pixels.mask ? kGreyAlpha : kGrey;
    } else if (cutsPixels || (pixels.bits == 24 && paletteCount == 0)) {
        // An indexed PNG can make colours transparent but not single pixels, and a 24-bit
        // image without a palette has no indices: both keep their picture as RGB.
        plan.colourType = cutsPixels ? kRgba : kRgb;
        plan.writePalette = paletteCount > 0;
        plan.palette.assign(source.palette, source.palette + source.paletteBytes);
    } else {
        plan.colourType = kIndexed;
        if (paletteCount > 0) {
            plan.palette.assign(source.palette, source.palette + source.paletteBytes);
        } else {
            for (uint32_t i = 0; i < pixels.tableEntries && i < 256; ++i) {
                plan.palette.push_back(pixels.table[i].rgbRed);
                plan.palette.push_back(pixels.table[i].rgbGreen);
                plan.palette.push_back(pixels.table[i].rgbBlue);
            }
        }
        plan.writePalette = true;
    }
    return plan;
}

// Indices of an indexed image, top row first: the image's own, or its colours' nearest palette
// entries. Every index used gets a palette entry (missing ones from the image's table), and the
// depth is the least that holds the indices, the palette and the animation's table.
std::vector<BYTE> IndexPixels(const FramePixels& pixels, int tableBits, WritePlan* plan)
{
    std::vector<BYTE> indices(pixels.width * pixels.height);
    uint32_t largestIndex = 0;
    const int count = static_cast<int>(plan->palette.size() / 3);
    std::vector<BYTE> bgr(plan->palette.size());
    for (int i = 0; i < count; ++i) {
        bgr[3 * i] = plan->palette[3 * i + 2];
        bgr[3 * i + 1] = plan->palette[3 * i + 1];
        bgr[3 * i + 2] = plan->palette[3 * i];
    }
    PaletteSearchCache* cache = pixels.bits == 24 ? CreatePaletteSearchCache(count) : nullptr;
    if (cache && LockPaletteSearchCache(cache) != VE_SUCCESS) {
        DestroyPaletteSearchCache(cache);
        cache = nullptr;
    }
    for (uint64_t y = 0; y < pixels.height; ++y) {
        const BYTE* row = pixels.image.RowFromTop(y);
        for (uint64_t x = 0; x < pixels.width; ++x) {
            uint32_t index;
            if (pixels.bits == 24) {
                index = FindNearestColor(row[3 * x + 2], row[3 * x + 1], row[3 * x], bgr.data(),
                                         count, 3, cache);
            } else {
                index = PixelIndex(row, x, pixels.bits);
            }
            indices[y * pixels.width + x] = static_cast<BYTE>(index);
            largestIndex = std::max(largestIndex, index);
        }
    }
    if (cache) {
        UnlockPaletteSearchCache(cache);
        DestroyPaletteSearchCache(cache);
    }
    for (uint32_t i = static_cast<uint32_t>(plan->palette.size() / 3); i <= largestIndex; ++i) {
        const RGBQUAD colour =
            pixels.table && i < pixels.tableEntries ? pixels.table[i] : RGBQUAD{0, 0, 0, 0};
        plan->palette.push_back(colour.rgbRed);
        plan->palette.push_back(colour.rgbGreen);
        plan->palette.push_back(colour.rgbBlue);
    }
    const int needed = std::max(BitsForValues(largestIndex + 1),
                                BitsForValues(static_cast<uint32_t>(plan->palette.size() / 3)));
    plan->depth = AllowedIndexedDepth(std::max(std::max(tableBits, 1), needed));
    return indices;
}

int ChannelsOf(int colourType)
{
    switch (colourType) {
    case kRgba:
        return 4;
    case kRgb:
        return 3;
    case kGreyAlpha:
        return 2;
    default:
        return 1;
    }
}

// Row y of the frame in the plan's pixel form, into packed (rowBytes, zeroed here).
void PackRow(const FramePixels& pixels, const WritePlan& plan, const std::vector<BYTE>& indices,
             uint64_t y, std::vector<BYTE>* packed)
{
    const BYTE* row = pixels.image.RowFromTop(y);
    const BYTE* alpha = pixels.mask ? pixels.mask->RowFromTop(y) : nullptr;
    BYTE* out = packed->data();
    std::fill(packed->begin(), packed->end(), 0);
    for (uint64_t x = 0; x < pixels.width; ++x) {
        const RGBQUAD colour = pixels.ColourAt(row, x);
        switch (plan.colourType) {
        case kIndexed: {
            const uint64_t bit = x * plan.depth;
            out[bit / 8] |=
                static_cast<BYTE>(indices[y * pixels.width + x] << (8 - plan.depth - bit % 8));
            break;
        }
        case kGrey:
            out[x] = row[x];
            break;
        case kGreyAlpha:
            out[2 * x] = row[x];
            out[2 * x + 1] = alpha[x];
            break;
        case kRgb:
            out[3 * x] = colour.rgbRed;
            out[3 * x + 1] = colour.rgbGreen;
            out[3 * x + 2] = colour.rgbBlue;
            break;
        default:
            out[4 * x] = colour.rgbRed;
            out[4 * x + 1] = colour.rgbGreen;
            out[4 * x + 2] = colour.rgbBlue;
            out[4 * x + 3] = alpha ? alpha[x] : 255;
            break;
        }
    }
}

// The filter whose bytes, read as signed, sum to the least; the lower type wins a tie. Answers
// the filter type with its bytes in best. The plain form of ChooseFilter.
int ChooseFilterPlain(const std::vector<BYTE>& packed, const std::vector<BYTE>& previous,
                      size_t bytesPerPixel, std::vector<BYTE>* trial, std::vector<BYTE>* best)
{
    int chosen = 0;
    *best = packed;
    uint64_t bestSum = UINT64_MAX;
    for (int filter = 0; filter <= 4; ++filter) {
        for (size_t i = 0; i < packed.size(); ++i) {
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
            (*trial)[i] = static_cast<BYTE>(packed[i] - predictor);
        }
        uint64_t sum = 0;
        for (BYTE b : *trial)
            sum += std::min<int>(b, 256 - b);
        if (sum < bestSum) {
            bestSum = sum;
            chosen = filter;
            *best = *trial;
        }
    }
    return chosen;
}

// A filtered byte's distance from zero read as signed: what ChooseFilter sums.
inline uint32_t Magnitude(BYTE b)
{
    return b < 128 ? b : 256u - b;
}

// The bytes of one filter, each passed to take(i, byte); the first pixel apart, so that the
// loops over the rest have no test per byte.
template <int Filter, typename Take>
inline void FilterBytes(const BYTE* row, const BYTE* up, size_t length, size_t bytesPerPixel,
                        Take take)
{
    const size_t lead = std::min(bytesPerPixel, length);
    for (size_t i = 0; i < lead; ++i) {
        int predictor = 0;
        if constexpr (Filter == 2 || Filter == 4)
            predictor = up[i];
        else if constexpr (Filter == 3)
            predictor = up[i] >> 1;
        take(i, static_cast<BYTE>(row[i] - predictor));
    }
    for (size_t i = lead; i < length; ++i) {
        int predictor = 0;
        if constexpr (Filter == 1)
            predictor = row[i - bytesPerPixel];
        else if constexpr (Filter == 2)
            predictor = up[i];
        else if constexpr (Filter == 3)
            predictor = (row[i - bytesPerPixel] + up[i]) >> 1;
        else if constexpr (Filter == 4)
            predictor = Paeth(row[i - bytesPerPixel], up[i], up[i - bytesPerPixel]);
        take(i, static_cast<BYTE>(row[i] - predictor));
    }
}

template <int Filter>
uint64_t FilterSum(const BYTE* row, const BYTE* up, size_t length, size_t bytesPerPixel)
{
    uint64_t sum = 0;
    FilterBytes<Filter>(row, up, length, bytesPerPixel,
                        [&](size_t, BYTE b) { sum += Magnitude(b); });
    return sum;
}

template <int Filter>
void FilterInto(const BYTE* row, const BYTE* up, size_t length, size_t bytesPerPixel, BYTE* out)
{
    FilterBytes<Filter>(row, up, length, bytesPerPixel, [&](size_t i, BYTE b) { out[i] = b; });
}

// ChooseFilterPlain's choice and bytes: each filter's sum taken without storing its bytes, and
// only the chosen filter's bytes written.
int ChooseFilter(const std::vector<BYTE>& packed, const std::vector<BYTE>& previous,
                 size_t bytesPerPixel, std::vector<BYTE>* best)
{
    const BYTE* row = packed.data();
    const BYTE* up = previous.data();
    const size_t n = packed.size();
    const uint64_t sums[5] = {
        FilterSum<0>(row, up, n, bytesPerPixel), FilterSum<1>(row, up, n, bytesPerPixel),
        FilterSum<2>(row, up, n, bytesPerPixel), FilterSum<3>(row, up, n, bytesPerPixel),
        FilterSum<4>(row, up, n, bytesPerPixel)};
    int chosen = 0;
    for (int filter = 1; filter <= 4; ++filter) {
        if (sums[filter] < sums[chosen])
            chosen = filter;
    }
    best->resize(n);
    BYTE* out = best->data();
    switch (chosen) {
    case 0:
        std::memcpy(out, row, n);
        break;
    case 1:
        FilterInto<1>(row, up, n, bytesPerPixel, out);
        break;
    case 2:
        FilterInto<2>(row, up, n, bytesPerPixel, out);
        break;
    case 3:
        FilterInto<3>(row, up, n, bytesPerPixel, out);
        break;
    default:
        FilterInto<4>(row, up, n, bytesPerPixel, out);
        break;
    }
    return chosen;
}

// Every row packed and filtered into out, each after its filter type byte (indexed rows stay
// unfiltered), with a progress step per row; VE_CANCELLED when the progress callback stops it.
VeloqErrorCode FilterRows(const FramePixels& pixels, const WritePlan& plan,
                          const std::vector<BYTE>& indices, int bitsPerPixel, uint64_t rowBytes,
                          StatusControlBlock* progress, BYTE* out, bool plain)
{
    std::vector<BYTE> packed(rowBytes), previous(rowBytes, 0), trial(rowBytes), best(rowBytes);
    const size_t bytesPerPixel = (bitsPerPixel + 7) / 8;
    for (uint64_t y = 0; y < pixels.height; ++y) {
        PackRow(pixels, plan, indices, y, &packed);
        int chosen = 0;
        if (plan.colourType != kIndexed)
            chosen = plain ? ChooseFilterPlain(packed, previous, bytesPerPixel, &trial, &best)
                           : ChooseFilter(packed, previous, bytesPerPixel, &best);
        else
            best = packed;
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
    return VE_SUCCESS;
}

// IHDR, PLTE when the plan has one, the comment, IDAT from the filtered rows and IEND.
VeloqErrorCode WriteChunksOfImage(CPngImageCodec& codec, const WritePlan& plan, uint64_t width,
                                  uint64_t height, const char* comment, MemoryHandle dataBlock,
                                  uint64_t dataBytes)
{
    BYTE header[13];
    PutBE32(header, static_cast<uint32_t>(width));
    PutBE32(header + 4, static_cast<uint32_t>(height));
    header[8] = static_cast<BYTE>(plan.depth);
    header[9] = static_cast<BYTE>(plan.colourType);
    header[10] = 0;
    header[11] = 0;
    header[12] = 0;
    VeloqErrorCode code = codec.WriteChunk("IHDR", header, sizeof header, false);
    if (code == VE_SUCCESS && plan.writePalette && !plan.palette.empty())
        code = codec.WriteChunk("PLTE", plan.palette.data(),
                                static_cast<uint32_t>(plan.palette.size()), false);
    if (code == VE_SUCCESS && comment && *comment)
        code = codec.WriteTextChunk(CPngImageCodec::kCommentKeyword, comment);
    if (code == VE_SUCCESS) {
        palisk::LockedBlock data(dataBlock, kUnit);
        if (!data)
            return VE_OUT_OF_MEMORY;
        code = codec.WriteImageDataChunk(data.data(), static_cast<uint32_t>(dataBytes),
                                         plan.colourType != kIndexed);
    }
    if (code == VE_SUCCESS)
        code = codec.WriteChunk("IEND", nullptr, 0, false);
    return code;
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
    if (!image ||
        (image.bits() != 1 && image.bits() != 4 && image.bits() != 8 && image.bits() != 24))
        return VE_INVALID_PARAMETER;
    // The image's own size: the animation's may be larger than a layer image.
    std::unique_ptr<vdibcore::DibView> mask;
    if (source.mask) {
        mask = std::make_unique<vdibcore::DibView>(source.mask, kUnit);
        if (mask->data() == nullptr)
            return VE_OUT_OF_MEMORY;
        if (!*mask || mask->bits() != 8 || mask->width() != image.width() ||
            mask->height() != image.height())
            return VE_INVALID_PARAMETER;
    }
    const FramePixels pixels(image, mask.get());

    WritePlan plan = PlanFor(source, pixels);
    std::vector<BYTE> indices;
    if (plan.colourType == kIndexed)
        indices = IndexPixels(pixels, source.tableBits, &plan);
    if (plan.palette.size() > 768)
        plan.palette.resize(768);

    const int bitsPerPixel =
        plan.colourType == kIndexed ? plan.depth : 8 * ChannelsOf(plan.colourType);
    const uint64_t rowBytes = (uint64_t(bitsPerPixel) * pixels.width + 7) / 8;
    const uint64_t dataBytes = (rowBytes + 1) * pixels.height;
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
        VeloqErrorCode code = FilterRows(pixels, plan, indices, bitsPerPixel, rowBytes,
                                         GetProgress(), data.data(), m_state->plainEncoding);
        if (code != VE_SUCCESS)
            return code;
    }
    image.Unlock();
    if (mask)
        mask->Unlock();
    return WriteChunksOfImage(*this, plan, pixels.width, pixels.height, source.comment,
                              dataBlock.get(), dataBytes);
}
