#pragma once
// The frame shared by both bicubic kernels: argument checks, the output image, the 16.16 walk
// over rows and columns with the edge rules, and clamping. A kernel supplies one static
// Interpolate(p0, p1, p2, p3, fraction) over samples in sixteenths at positions -1, 0, 1, 2.
//
// Column results do not depend on the output column, so unless the output skips most source
// columns they are computed once per output row for the whole row; the values are those of the
// sixteen-sample form.

#include <vdib/bicubic.h>
#include <vdibcore/dib_layout.h>
#include <vdibcore/progress_reporter.h>

#include <palisk_guards.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vdib::bicubic {

// trunc(source / size x 65536): source sizes stay below 2^31, so steps fit in 47 bits and every
// position j x step below 2^63.
inline uint64_t Step(int64_t source, WORD size)
{
    return static_cast<uint64_t>(static_cast<double>(source) / size * 65536.0);
}

inline BYTE ToByte(int32_t value)
{
    return value > 4095 ? 255 : value < 0 ? 0 : static_cast<BYTE>(value >> 4);
}

// Where each output column samples: the four source columns (clamped, in bytes) and the
// fraction.
struct ColumnTaps
{
    uint32_t fraction;
    uint64_t offsets[4];
};

inline void BuildTaps(int64_t sourceWidth, uint64_t stepX, int channels, uint32_t width,
                      ColumnTaps* taps)
{
    for (uint32_t j = 0; j < width; ++j) {
        uint64_t q = j * stepX;
        auto x = static_cast<int64_t>(q >> 16);
        taps[j].fraction = static_cast<uint32_t>(q & 0xFFFF);
        for (int k = 0; k < 4; ++k) {
            taps[j].offsets[k] =
                static_cast<uint64_t>(std::clamp<int64_t>(x - 1 + k, 0, sourceWidth - 1)) *
                channels;
        }
    }
}

// Down the four rows for every byte of the row: used when the output needs most source columns.
template <class Kernel>
void InterpolateRows(const BYTE* const rows[4], uint64_t rowBytes, uint32_t fy, int32_t* columns)
{
    const BYTE* r0 = rows[0];
    const BYTE* r1 = rows[1];
    const BYTE* r2 = rows[2];
    const BYTE* r3 = rows[3];
    for (uint64_t b = 0; b < rowBytes; ++b)
        columns[b] = Kernel::Interpolate(r0[b] << 4, r1[b] << 4, r2[b] << 4, r3[b] << 4, fy);
}

// The taps of every output byte laid out flat, so that the second pass is one loop over the
// bytes of the row. Only for the dense case, where a row holds fewer than 2^20 bytes.
struct FlatTaps
{
    uint64_t count = 0;
    uint32_t* offsets[4] = {};
    uint32_t* fractions = nullptr;

    static uint64_t Bytes(uint64_t count) { return 5 * sizeof(uint32_t) * count; }

    FlatTaps(uint8_t* block, const ColumnTaps* taps, uint32_t width, int channels)
        : count(uint64_t{width} * channels)
    {
        auto* words = reinterpret_cast<uint32_t*>(block);
        for (int k = 0; k < 4; ++k)
            offsets[k] = words + k * count;
        fractions = words + 4 * count;
        for (uint32_t j = 0; j < width; ++j) {
            for (int c = 0; c < channels; ++c) {
                uint64_t at = uint64_t{j} * channels + c;
                for (int k = 0; k < 4; ++k)
                    offsets[k][at] = static_cast<uint32_t>(taps[j].offsets[k] + c);
                fractions[at] = taps[j].fraction;
            }
        }
    }
};

template <class Kernel>
void InterpolateColumns(const int32_t* columns, const FlatTaps& flat, BYTE* out)
{
    const uint32_t* o0 = flat.offsets[0];
    const uint32_t* o1 = flat.offsets[1];
    const uint32_t* o2 = flat.offsets[2];
    const uint32_t* o3 = flat.offsets[3];
    const uint32_t* fractions = flat.fractions;
    for (uint64_t b = 0; b < flat.count; ++b) {
        out[b] = ToByte(Kernel::Interpolate(columns[o0[b]], columns[o1[b]], columns[o2[b]],
                                            columns[o3[b]], fractions[b]));
    }
}

// For strong reductions (a source wider than four times the output), where consecutive output
// columns never share a source column: sixteen samples per output pixel.
template <class Kernel, int Channels>
void ScaleRowSparse(const BYTE* const rows[4], const ColumnTaps* taps, uint32_t fy, BYTE* out,
                    uint32_t width)
{
    for (uint32_t j = 0; j < width; ++j) {
        const ColumnTaps& tap = taps[j];
        for (int c = 0; c < Channels; ++c) {
            int32_t column[4];
            for (int k = 0; k < 4; ++k) {
                uint64_t b = tap.offsets[k] + c;
                column[k] = Kernel::Interpolate(rows[0][b] << 4, rows[1][b] << 4, rows[2][b] << 4,
                                                rows[3][b] << 4, fy);
            }
            out[static_cast<uint64_t>(j) * Channels + c] = ToByte(
                Kernel::Interpolate(column[0], column[1], column[2], column[3], tap.fraction));
        }
    }
}

template <class Kernel>
VeloqErrorCode Resize(StatusControlBlock* status, MemoryHandle image, MemoryHandle* result,
                      WORD width, WORD height, const char* unit)
{
    if (image == nullptr || result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    // A zero size would divide by zero in the steps.
    if (width == 0 || height == 0)
        return VE_INVALID_PARAMETER;

    palisk::LockedBlock source(image, unit);
    if (!source)
        return VE_OUT_OF_MEMORY;
    DibLayout layout;
    if (!ReadDibLayout(source.data(), source.size(), DibCheck::ColourTable, &layout))
        return VE_INVALID_PARAMETER;
    if (layout.compression != BI_RGB || (layout.bits != 8 && layout.bits != 24))
        return VE_NOT_BMP;
    if (!ReadDibLayout(source.data(), source.size(), DibCheck::Pixels, &layout))
        return VE_INVALID_PARAMETER;

    const uint32_t colours = layout.bits == 8 ? 256 : 0;
    const uint64_t bytes = PackedDibBytes(width, height, layout.bits, colours);
    if (bytes == 0)
        return VE_OUT_OF_MEMORY;
    palisk::OwnedBlock made(
        PLK_GlobalAlloc(palisk::kMoveableZeroed, static_cast<unsigned long>(bytes), unit, __LINE__),
        unit);
    if (!made)
        return VE_OUT_OF_MEMORY;
    palisk::LockedBlock target(made.get(), unit);
    if (!target)
        return VE_OUT_OF_MEMORY;

    const uint64_t stride = DibStride(width, layout.bits);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(target.data());
    header->biSize = kDibHeaderBytes;
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = static_cast<WORD>(layout.bits);
    header->biCompression = BI_RGB;
    header->biSizeImage = static_cast<DWORD>(stride * height);
    header->biClrUsed = colours;
    header->biClrImportant = colours;
    RGBQUAD* ramp = DibColours(target.data());
    for (uint32_t i = 0; i < colours; ++i)
        ramp[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};

    const BYTE* pixels = DibPixels(source.data(), layout);
    BYTE* outRows = target.data() + kDibHeaderBytes + 4 * colours;
    const uint64_t stepX = Step(layout.width, width);
    const uint64_t stepY = Step(layout.height, height);
    const int64_t lastRow = layout.height - 1;
    const uint64_t used = static_cast<uint64_t>(width) * (layout.bits / 8);

    const int channels = static_cast<int>(layout.bits / 8);
    const uint64_t rowBytes = static_cast<uint64_t>(layout.width) * channels;
    // Column results for the whole row cost no more than sixteen samples per pixel when the
    // output samples at least a quarter of the source columns.
    const bool dense = static_cast<uint64_t>(layout.width) <= 4 * uint64_t{width};
    palisk::ScratchBlock tapBlock(sizeof(ColumnTaps) * width, unit);
    palisk::ScratchBlock columnBlock(dense ? sizeof(int32_t) * rowBytes : 1, unit);
    palisk::ScratchBlock flatBlock(dense ? FlatTaps::Bytes(uint64_t{width} * channels) : 1, unit);
    if (!tapBlock || !columnBlock || !flatBlock)
        return VE_OUT_OF_MEMORY;
    auto* taps = reinterpret_cast<ColumnTaps*>(tapBlock.data());
    auto* columns = reinterpret_cast<int32_t*>(columnBlock.data());
    BuildTaps(layout.width, stepX, channels, width, taps);
    const FlatTaps flat(flatBlock.data(), taps, dense ? width : 0, channels);

    ProgressReporter progress(status);
    progress.SetTotal(height);
    for (uint32_t i = 0; i < height; ++i) {
        if (progress.ReportUnit(static_cast<int32_t>(i)))
            return VE_CANCELLED;
        uint64_t p = i * stepY;
        int64_t y = static_cast<int64_t>(p >> 16);
        uint32_t fy = static_cast<uint32_t>(p & 0xFFFF);
        const BYTE* rows[4];
        for (int k = 0; k < 4; ++k) {
            int64_t row = std::clamp<int64_t>(y - 1 + k, 0, lastRow);
            rows[k] = pixels + static_cast<uint64_t>(row) * layout.stride;
        }
        BYTE* out = outRows + i * stride;
        if (dense) {
            InterpolateRows<Kernel>(rows, rowBytes, fy, columns);
            InterpolateColumns<Kernel>(columns, flat, out);
        } else if (channels == 1) {
            ScaleRowSparse<Kernel, 1>(rows, taps, fy, out, width);
        } else {
            ScaleRowSparse<Kernel, 3>(rows, taps, fy, out, width);
        }
        std::memset(out + used, 0, stride - used);
    }

    target.Unlock();
    source.Unlock();
    *result = made.Release();
    return VE_SUCCESS;
}

} // namespace vdib::bicubic
