/*
 * Resizes a DIB by area averaging: each output pixel is the weighted mean of the source pixels
 * under its footprint, measured in 256ths of a source pixel. ResampleDib checks the image, builds
 * the new block and passes ResampleBits pixels of one or three bytes, widening 4-bit ones first.
 * ResampleBits works out the column positions once; then, for each output row, SumRows collapses
 * the source rows into column sums and SumColumns turns those into pixels. The caller's handle
 * stays null unless the whole run succeeds.
 */
#include <vdib/resample.h>
#include <vdibcore/dib_layout.h>
#include <vdibcore/progress_reporter.h>

#include <palisk_guards.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr const char* kUnit = "RESAMPLE";

// trunc(256 / scale + 0.5): the footprint of one output pixel in 256ths of a source pixel. Zero
// for enlargements of more than 512 times; at most 2^39 for a source below 2^31 pixels.
uint64_t Footprint(double scale)
{
    // Halving (scale 0.5) gives 512, two whole source pixels; doubling gives 128, half of one.
    return static_cast<uint64_t>(256.0 / scale + 0.5);
}

// The first source index of output index j and that index's weight in 256ths.
void FirstAndWeight(uint32_t j, double scale, uint64_t* first, uint64_t* weight)
{
    double position = j / scale;
    // Ten pixels shrunk to four have scale 0.4: output 1 starts at 2.5, so the index is 2 and the
    // weight 128, the half of pixel 2 still ahead. A fraction just under 1 can give weight 0,
    // which the walks pass over.
    auto index = static_cast<uint64_t>(position);
    *first = index;
    *weight = static_cast<uint64_t>(256.5 - (position - static_cast<double>(index)) * 256.0);
}

// Adds the rows of one output row's footprint, weighted, into one 64-bit sum per source column
// and channel. The weights are those of the row walk: the first row's, then 256 until the
// footprint is used up. Every sum stays below 255 x uy.
void SumRows(const BYTE* source, uint64_t stride, uint64_t rowBytes, int64_t lastRow,
             uint64_t firstRow, uint64_t rowWeight, uint64_t footprint, uint64_t* sums)
{
    // The same buffer serves every output row, so the previous row's sums must go first.
    std::fill(sums, sums + rowBytes, 0);
    uint64_t remaining = footprint;
    uint64_t current = rowWeight;
    for (uint64_t row = firstRow;; ++row) {
        uint64_t weight = std::min(current, remaining);
        // A footprint reaching past the last row reads that row again, so the weights still add up
        // to the full footprint at the edge.
        const BYTE* line =
            source +
            static_cast<uint64_t>(std::min<int64_t>(static_cast<int64_t>(row), lastRow)) * stride;
        if (weight != 0) {
            for (uint64_t x = 0; x < rowBytes; ++x)
                sums[x] += line[x] * weight;
        }
        // Leaving before the subtraction keeps the unsigned remainder from wrapping. Footprint 640
        // with first weight 128 takes 128, 256 and 256, then stops.
        if (current >= remaining)
            break;
        remaining -= current;
        current = 256;
    }
}

// Makes the same walk as SumRows, but across columns and over sums that already carry the row
// weights. The divisor must not be zero, and the padding at the end of the output row is left
// untouched.
template <int Channels>
void SumColumns(const uint64_t* sums, int64_t lastColumn, const uint64_t* firsts,
                const uint64_t* weights, uint64_t footprint, uint64_t divisor, BYTE* out,
                uint32_t width)
{
    for (uint32_t j = 0; j < width; ++j) {
        uint64_t total[Channels] = {};
        uint64_t remaining = footprint;
        uint64_t current = weights[j];
        for (uint64_t column = firsts[j];; ++column) {
            uint64_t x =
                static_cast<uint64_t>(std::min<int64_t>(static_cast<int64_t>(column), lastColumn)) *
                Channels;
            uint64_t weight = std::min(current, remaining);
            for (int c = 0; c < Channels; ++c)
                total[c] += sums[x + c] * weight;
            if (current >= remaining)
                break;
            remaining -= current;
            current = 256;
        }
        // Halving four pixels of 100 both ways: each column sum is 100 x 512 = 51200, the total
        // 51200 x 512, and dividing by 512 x 512 gives 100 again. The weights total the divisor,
        // so the quotient cannot pass 255; its fraction is dropped.
        for (int c = 0; c < Channels; ++c)
            out[static_cast<uint64_t>(j) * Channels + c] = static_cast<BYTE>(total[c] / divisor);
    }
}

// Makes index and brightness equal, so averaged bytes can be stored directly as indices. The table
// needs room for 256 entries.
void WriteGreyRamp(RGBQUAD* table)
{
    for (int i = 0; i < 256; ++i)
        table[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
}

} // namespace

// Both buffers must hold rows padded to DibStride, and the destination must arrive zeroed, because
// padding and rows with an empty footprint are not written.
VeloqErrorCode ResampleBits(StatusControlBlock* status, const BYTE* source, LONG sourceWidth,
                            LONG sourceHeight, int bits, BYTE* destination, WORD newWidth,
                            WORD newHeight)
{
    if (source == nullptr || destination == nullptr || sourceWidth <= 0 || sourceHeight <= 0 ||
        newWidth == 0 || newHeight == 0 || (bits != 8 && bits != 24))
        return VE_INVALID_PARAMETER;
    const int channels = bits / 8;
    const double scaleX = static_cast<double>(newWidth) / sourceWidth;
    const double scaleY = static_cast<double>(newHeight) / sourceHeight;
    const uint64_t footprintX = Footprint(scaleX);
    const uint64_t footprintY = Footprint(scaleY);
    const uint64_t sourceStride = DibStride(static_cast<uint64_t>(sourceWidth), bits);
    const uint64_t rowBytes = static_cast<uint64_t>(sourceWidth) * channels;
    const uint64_t stride = DibStride(newWidth, bits);

    // Column positions are the same for every output row, so they are computed once and kept.
    palisk::ScratchBlock firsts(sizeof(uint64_t) * newWidth, kUnit);
    palisk::ScratchBlock weights(sizeof(uint64_t) * newWidth, kUnit);
    palisk::ScratchBlock sums(sizeof(uint64_t) * rowBytes, kUnit);
    if (!firsts || !weights || !sums)
        return VE_OUT_OF_MEMORY;
    auto* first = reinterpret_cast<uint64_t*>(firsts.data());
    auto* weight = reinterpret_cast<uint64_t*>(weights.data());
    auto* sum = reinterpret_cast<uint64_t*>(sums.data());
    for (uint32_t j = 0; j < newWidth; ++j)
        FirstAndWeight(j, scaleX, &first[j], &weight[j]);

    ProgressReporter progress(status);
    progress.SetTotal(newHeight);
    for (uint32_t i = 0; i < newHeight; ++i) {
        // Cancelling leaves the destination partly filled; ResampleDib then returns without
        // handing it out.
        if (progress.ReportUnit(static_cast<int32_t>(i)))
            return VE_CANCELLED;
        BYTE* out = destination + i * stride;
        // A footprint of 0 (more than 512 times larger) leaves the row as it is, zero.
        if (footprintX == 0 || footprintY == 0)
            continue;
        uint64_t firstRow = 0;
        uint64_t rowWeight = 0;
        FirstAndWeight(i, scaleY, &firstRow, &rowWeight);
        SumRows(source, sourceStride, rowBytes, sourceHeight - 1, firstRow, rowWeight, footprintY,
                sum);
        // Cannot be zero here, since rows with an empty footprint were skipped above.
        const uint64_t divisor = footprintX * footprintY;
        if (channels == 1)
            SumColumns<1>(sum, sourceWidth - 1, first, weight, footprintX, divisor, out, newWidth);
        else
            SumColumns<3>(sum, sourceWidth - 1, first, weight, footprintX, divisor, out, newWidth);
    }
    return VE_SUCCESS;
}

VeloqErrorCode ResampleDib(StatusControlBlock* status, MemoryHandle image, MemoryHandle* result,
                           WORD width, WORD height)
{
    if (image == nullptr || result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    // A zero size would make the footprint infinite.
    if (width == 0 || height == 0)
        return VE_INVALID_PARAMETER;

    palisk::LockedBlock source(image, kUnit);
    if (!source)
        return VE_OUT_OF_MEMORY;
    DibLayout layout;
    if (!ReadDibLayout(source.data(), source.size(), DibCheck::Pixels, &layout))
        return VE_INVALID_PARAMETER;
    if (layout.bits != 4 && layout.bits != 8 && layout.bits != 24)
        return VE_INVALID_PARAMETER;

    ProgressReporter progress(status);
    progress.ReportStart();

    // 4-bit and 8-bit sources both give an 8-bit result with a full grey ramp; the bytes of an
    // 8-bit source are averaged as stored, without consulting its colour table.
    const uint32_t bits = layout.bits == 24 ? 24 : 8;
    const uint32_t colours = bits == 8 ? 256 : 0;
    const uint64_t bytes = PackedDibBytes(width, height, bits, colours);
    if (bytes == 0)
        return VE_OUT_OF_MEMORY;
    // Zeroed memory matters: ResampleBits relies on it, and header fields not set below, such as
    // the resolution, stay 0.
    palisk::OwnedBlock made(PLK_GlobalAlloc(palisk::kMoveableZeroed,
                                            static_cast<unsigned long>(bytes), kUnit, __LINE__),
                            kUnit);
    if (!made)
        return VE_OUT_OF_MEMORY;
    palisk::LockedBlock target(made.get(), kUnit);
    if (!target)
        return VE_OUT_OF_MEMORY;

    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(target.data());
    header->biSize = kDibHeaderBytes;
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = static_cast<WORD>(bits);
    header->biCompression = BI_RGB;
    header->biSizeImage = static_cast<DWORD>(DibStride(width, bits) * height);
    header->biClrUsed = colours;
    header->biClrImportant = colours;
    if (bits == 8)
        WriteGreyRamp(DibColours(target.data()));
    // Pixels start after header and table: 40 + 4 x 256 = 1064 bytes in for 8 bits, 40 for 24
    // bits.
    BYTE* out = target.data() + kDibHeaderBytes + 4 * colours;
    const BYTE* pixels = DibPixels(source.data(), layout);

    VeloqErrorCode code;
    if (layout.bits == 4) {
        // Each nibble becomes the blue byte of its entry; an index past the table reads as 0.
        const uint64_t expandedStride = DibStride(static_cast<uint64_t>(layout.width), 8);
        palisk::ScratchBlock expanded(expandedStride * static_cast<uint64_t>(layout.height), kUnit);
        if (!expanded)
            return VE_OUT_OF_MEMORY;
        const RGBQUAD* table = DibColours(source.data());
        for (int64_t y = 0; y < layout.height; ++y) {
            const BYTE* from = pixels + static_cast<uint64_t>(y) * layout.stride;
            BYTE* to = expanded.data() + static_cast<uint64_t>(y) * expandedStride;
            for (int64_t x = 0; x < layout.width; ++x) {
                BYTE pair = from[x / 2];
                // The high nibble is the left pixel: byte 0x3A holds index 3, then index 10.
                uint32_t index = x % 2 == 0 ? pair >> 4 : pair & 0x0F;
                to[x] = index < layout.colours ? table[index].rgbBlue : 0;
            }
        }
        code = ResampleBits(status, expanded.data(), static_cast<LONG>(layout.width),
                            static_cast<LONG>(layout.height), 8, out, width, height);
    } else {
        code = ResampleBits(status, pixels, static_cast<LONG>(layout.width),
                            static_cast<LONG>(layout.height), static_cast<int>(layout.bits), out,
                            width, height);
    }
    if (code != VE_SUCCESS)
        return code;

    progress.ReportEnd();
    // Unlocking comes before the release so that the caller receives an unlocked handle; pointers
    // into the block must not be used afterwards.
    target.Unlock();
    source.Unlock();
    *result = made.Release();
    return VE_SUCCESS;
}
