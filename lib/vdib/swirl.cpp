/*
 * Twists a 24-bit colour or 8-bit grey DIB around its centre into a new DIB of the same size. It
 * works backwards: each output pixel is turned about the centre to find the source pixel it shows,
 * so no holes appear. The turn is the full angle, in radians, at the centre and falls evenly to
 * zero at the corners. Positions outside the source are skipped and keep the background that
 * NewDib was given.
 */
#include <vdib/swirl.h>
#include <vdibcore/dib_layout.h>
#include <vdibcore/packed_dib.h>

#include <palisk_guards.h>

#include <cmath>
#include <cstdint>

namespace {

constexpr const char* kUnit = "SwirlDIB";

} // namespace

VeloqErrorCode SwirlDib(MemoryHandle image, MemoryHandle* result, double angle, BYTE red,
                        BYTE green, BYTE blue)
{
    if (image == nullptr || result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    // A NaN or infinite angle has no sine; its positions could not be turned into pixels.
    if (!std::isfinite(angle))
        return VE_INVALID_PARAMETER;
    short statWidth = 0;
    short statHeight = 0;
    short bits = 0;
    int grey = 0;
    if (DibStats(image, &statWidth, &statHeight, &bits, &grey) != VE_SUCCESS)
        return VE_INVALID_PARAMETER;
    // The cast undoes the sign of a short: a side held as -25536 becomes 40000.
    const WORD width = static_cast<WORD>(statWidth);
    const WORD height = static_cast<WORD>(statHeight);
    if (width == 0 || height == 0 || !((bits == 24 && !grey) || (bits == 8 && grey)))
        return VE_INVALID_PARAMETER;
    {
        // Checking the layout before allocating lets a bad image return VE_INVALID_PARAMETER; the
        // same check after NewDib returns VE_OUT_OF_MEMORY. The scope ends this lock before the
        // new DIB is made.
        palisk::LockedBlock source(image, kUnit);
        DibLayout layout;
        if (!source || !ReadDibLayout(source.data(), source.size(), DibCheck::Pixels, &layout))
            return VE_INVALID_PARAMETER;
    }

    MemoryHandle fresh = nullptr;
    VeloqErrorCode code =
        NewDib(&fresh, width, height, bits, grey ? TRUE : FALSE, red, green, blue, nullptr);
    if (code != VE_SUCCESS)
        return code;
    palisk::OwnedBlock made(fresh, kUnit);
    // Declared after made, so on an early return both locks end before the new block's owner is
    // destroyed.
    palisk::LockedBlock source(image, kUnit);
    palisk::LockedBlock output(made.get(), kUnit);
    DibLayout in;
    DibLayout out;
    if (!source || !output || !ReadDibLayout(source.data(), source.size(), DibCheck::Pixels, &in) ||
        !ReadDibLayout(output.data(), output.size(), DibCheck::Pixels, &out))
        return VE_OUT_OF_MEMORY;

    const int pixelBytes = bits / 8;
    const BYTE* from = DibPixels(source.data(), in);
    BYTE* to = DibPixels(output.data(), out);
    const double cx = width * 0.5;
    const double cy = height * 0.5;
    const double reach = std::sqrt(cx * cx + cy * cy);
    for (int64_t y = 0; y < height; ++y) {
        BYTE* row = to + static_cast<uint64_t>(y) * out.stride;
        const double dy = static_cast<double>(y) - cy;
        for (int64_t x = 0; x < width; ++x) {
            const double dx = static_cast<double>(x) - cx;
            const double d = std::sqrt(dx * dx + dy * dy);
            // For a 6x8 image the centre is (3, 4) and reach is 5. With an angle of 2, pixel (3,
            // 4) turns by 2, pixel (0, 4) by 0.8 and pixel (0, 0) not at all. Both sides are at
            // least 1, so reach is never zero.
            const double a = (reach - d) * angle / reach;
            const double c = std::cos(a);
            const double s = std::sin(a);
            // Truncated toward zero: positions just left of or below the image land on its
            // first column or row. Every position lies within a few sides of the image, so the
            // conversion is defined.
            const auto sx = static_cast<int64_t>(cx + dx * c - dy * s);
            const auto sy = static_cast<int64_t>(cy + dy * c + dx * s);
            if (sx < 0 || sy < 0 || sx >= width || sy >= height)
                continue;
            const BYTE* pixel = from + static_cast<uint64_t>(sy) * in.stride +
                                static_cast<uint64_t>(sx) * pixelBytes;
            BYTE* target = row + static_cast<uint64_t>(x) * pixelBytes;
            for (int i = 0; i < pixelBytes; ++i)
                target[i] = pixel[i];
        }
    }

    output.Unlock();
    *result = made.Release();
    return VE_SUCCESS;
}
