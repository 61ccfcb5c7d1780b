#pragma once
// The frame shared by both bicubic kernels: argument checks, the output image, the 16.16 walk
// over rows and columns with the edge rules, and clamping. A kernel supplies one static
// Interpolate(p0, p1, p2, p3, fraction) over samples in sixteenths at positions -1, 0, 1, 2.
//
// Column results do not depend on the output column, so each is computed once per output row
// and kept in a four-column window that slides with the source column; the values are those of
// the plain sixteen-sample form.

#include "vdib_blocks.h"

#include <vdib/bicubic.h>
#include <vdibcore/dib_layout.h>
#include <vdibcore/progress_reporter.h>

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

template <class Kernel, int Channels>
void ScaleRow(const BYTE* const rows[4], int64_t sourceWidth, uint64_t stepX, uint32_t fy,
              BYTE* out, uint32_t width)
{
    // window[k] holds the column results of source column base + k (before clamping).
    int32_t window[4][Channels];
    int64_t windowBase = 0;
    bool filled = false;
    const int64_t last = sourceWidth - 1;
    auto fill = [&](int slot, int64_t column) {
        int64_t x = std::clamp<int64_t>(column, 0, last) * Channels;
        for (int c = 0; c < Channels; ++c) {
            window[slot][c] = Kernel::Interpolate(rows[0][x + c] << 4, rows[1][x + c] << 4,
                                                  rows[2][x + c] << 4, rows[3][x + c] << 4, fy);
        }
    };
    for (uint32_t j = 0; j < width; ++j) {
        uint64_t q = j * stepX;
        int64_t base = static_cast<int64_t>(q >> 16) - 1;
        uint32_t fx = static_cast<uint32_t>(q & 0xFFFF);
        // Positions only grow, so the window only moves right.
        int64_t shift = filled ? base - windowBase : 4;
        if (shift >= 4) {
            for (int k = 0; k < 4; ++k)
                fill(k, base + k);
        } else if (shift > 0) {
            int kept = 4 - static_cast<int>(shift);
            std::memmove(window[0], window[shift], sizeof window[0] * kept);
            for (int k = kept; k < 4; ++k)
                fill(k, base + k);
        }
        windowBase = base;
        filled = true;
        for (int c = 0; c < Channels; ++c) {
            out[static_cast<uint64_t>(j) * Channels + c] = ToByte(
                Kernel::Interpolate(window[0][c], window[1][c], window[2][c], window[3][c], fx));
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

    LockedBlock source(image, unit, __LINE__);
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
    OwnedBlock made(
        PLK_GlobalAlloc(kZeroedBlock, static_cast<unsigned long>(bytes), unit, __LINE__), unit);
    if (!made)
        return VE_OUT_OF_MEMORY;
    LockedBlock target(made.get(), unit, __LINE__);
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
        if (layout.bits == 8)
            ScaleRow<Kernel, 1>(rows, layout.width, stepX, fy, out, width);
        else
            ScaleRow<Kernel, 3>(rows, layout.width, stepX, fy, out, width);
        std::memset(out + used, 0, stride - used);
    }

    target.Unlock();
    source.Unlock();
    *result = made.Release();
    return VE_SUCCESS;
}

} // namespace vdib::bicubic
