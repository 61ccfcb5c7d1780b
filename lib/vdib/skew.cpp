/*
 * Shears an 8-bit or 24-bit packed DIB along one axis and returns the slanted picture in a new,
 * larger block. The angles choose the direction, the tangent gives the shift in pixels, and the
 * canvas grows by that shift along the sheared axis. Each output row (horizontal shear) or column
 * (vertical shear) then gets a start and an end: pixels between them are copied from the source
 * and the rest take the fill colour. The new handle is handed over only after the last row or
 * column, so a cancelled run leaves the result null.
 */
#include <vdib/skew.h>
#include <vdibcore/dib_layout.h>
#include <vdibcore/progress_reporter.h>

#include <palisk_guards.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr const char* kUnit = "SkewDIB";

enum class Mode
{
    // Horizontal, negative angle: the bottom row shifted furthest right.
    Left,
    // Horizontal, positive angle: the bottom row in place, higher rows further right.
    Right,
    // Vertical, negative angle.
    Down,
    // Vertical, positive angle.
    Up,
};

// The shear's arithmetic is carried in extended precision, as it always was; the shift of a
// 45-degree shear depends on it (tan comes out just above 1, not just below).
using Real = long double;

// Drops the fraction toward zero, so -2.5 becomes -2; the Down shear relies on this for its
// negative steps.
int64_t Trunc(Real value)
{
    return static_cast<int64_t>(value);
}

void CopyPixel(BYTE* to, const BYTE* from, int bytes)
{
    to[0] = from[0];
    if (bytes == 3) {
        to[1] = from[1];
        to[2] = from[2];
    }
}

} // namespace

VeloqErrorCode SkewDib(StatusControlBlock* status, MemoryHandle image, MemoryHandle* result,
                       SHORT horizontalAngle, SHORT verticalAngle, BYTE red, BYTE green, BYTE blue)
{
    if (image == nullptr || result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    Mode mode;
    int angle;
    // A non-zero horizontal angle wins and the vertical one is then ignored. Widening to int
    // before std::abs keeps -32768 in range.
    if (horizontalAngle != 0) {
        mode = horizontalAngle < 0 ? Mode::Left : Mode::Right;
        angle = std::abs(static_cast<int>(horizontalAngle));
    } else if (verticalAngle != 0) {
        mode = verticalAngle < 0 ? Mode::Down : Mode::Up;
        angle = std::abs(static_cast<int>(verticalAngle));
    } else {
        return VE_INVALID_PARAMETER;
    }
    // At 90 degrees and beyond the tangent gives no size (or an infinite one).
    if (angle >= 90)
        return VE_INVALID_PARAMETER;

    palisk::LockedBlock source(image, kUnit);
    DibLayout layout;
    if (!source || !ReadDibLayout(source.data(), source.size(), DibCheck::Pixels, &layout))
        return VE_INVALID_PARAMETER;
    if ((layout.bits != 8 && layout.bits != 24) || layout.width < 5 || layout.height < 5)
        return VE_INVALID_PARAMETER;

    // Created only after the arguments and the image have passed, so a refused call reports
    // nothing.
    ProgressReporter progress(status);
    progress.ReportStart();

    // Degrees to radians. Both float constants lie slightly above pi and 1/180, so a 45-degree
    // shear of 100 rows shifts by 100, not 99.
    const Real tangent = std::tan(static_cast<Real>(angle) * static_cast<Real>(3.1415927f) *
                                  static_cast<Real>(0.0055555557f));
    const bool horizontal = mode == Mode::Left || mode == Mode::Right;
    const int64_t width = layout.width;
    const int64_t height = layout.height;
    // Below 90 degrees the tangent is at most 57.3, so the shift of a 32-bit side fits.
    const int64_t shift = std::max<int64_t>(1, Trunc(tangent * (horizontal ? height : width)));
    // The shift is at least 1 even where the product truncates to 0 (1 degree over 5 rows gives
    // 0.087), so h / d below never divides by zero.
    const int64_t newWidth = horizontal ? width + shift : width;
    const int64_t newHeight = horizontal ? height : height + shift;
    if (newWidth > INT32_MAX || newHeight > INT32_MAX)
        return VE_OUT_OF_MEMORY;
    const uint64_t bytes =
        PackedDibBytes(static_cast<uint64_t>(newWidth), static_cast<uint64_t>(newHeight),
                       layout.bits, layout.colours);
    if (bytes == 0)
        return VE_OUT_OF_MEMORY;
    palisk::OwnedBlock made(PLK_GlobalAlloc(palisk::kMoveableZeroed,
                                            static_cast<unsigned long>(bytes), kUnit, __LINE__),
                            kUnit);
    if (!made)
        return VE_OUT_OF_MEMORY;
    palisk::LockedBlock output(made.get(), kUnit);
    if (!output)
        return VE_OUT_OF_MEMORY;

    // Header and colour table keep their size, which lets layout.pixelOffset serve the output as
    // well as the source. Only the fields that depend on the new size are then rewritten.
    std::memcpy(output.data(), source.data(), kDibHeaderBytes + 4 * layout.colours);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(output.data());
    const uint64_t stride = DibStride(static_cast<uint64_t>(newWidth), layout.bits);
    header->biSize = kDibHeaderBytes;
    header->biWidth = static_cast<LONG>(newWidth);
    header->biHeight = static_cast<LONG>(newHeight);
    header->biSizeImage = static_cast<DWORD>(stride * static_cast<uint64_t>(newHeight));

    const int pixelBytes = static_cast<int>(layout.bits / 8);
    // 24-bit pixels are stored blue, green, red. For 8-bit images only the first byte is used, and
    // red is taken as the pixel value itself.
    const BYTE fill[3] = {pixelBytes == 1 ? red : blue, green, red};
    const BYTE* in = source.data() + layout.pixelOffset;
    BYTE* out = output.data() + layout.pixelOffset;
    auto at = [pixelBytes](BYTE* rows, uint64_t rowStride, int64_t x, int64_t y) {
        return rows + static_cast<uint64_t>(y) * rowStride + static_cast<uint64_t>(x) * pixelBytes;
    };
    auto from = [&](int64_t x, int64_t y) {
        return in + static_cast<uint64_t>(y) * layout.stride +
               static_cast<uint64_t>(x) * pixelBytes;
    };

    const Real w = static_cast<Real>(width);
    const Real h = static_cast<Real>(height);
    const Real d = static_cast<Real>(shift);
    if (horizontal) {
        progress.SetTotal(static_cast<int32_t>(newHeight));
        // k is the number of rows per column of shift, negative when the start moves left as the
        // row number grows.
        const Real k = mode == Mode::Right ? h / d : -h / d;
        const int64_t lift = mode == Mode::Right ? 0 : Trunc(-d * k);
        // Kept whole, not truncated: a truncated end loses up to 1 / k source columns from every
        // row, all but one of them for a narrow image at a steep angle.
        const Real last = (mode == Mode::Right ? -w : -static_cast<Real>(newWidth)) * k;
        for (int64_t i = 0; i < newHeight; ++i) {
            if (progress.ReportUnit(static_cast<int32_t>(i)))
                return VE_CANCELLED;
            // With h = 100 and d = 50, k is 2 or -2. Row 40 covers 20 to w + 20 for Right; for
            // Left, lift is 100 and the row covers 30 to w + 30.
            const int64_t start = Trunc(static_cast<Real>(i - lift) / k);
            const int64_t end = Trunc((static_cast<Real>(i) - last) / k);
            for (int64_t j = 0; j < newWidth; ++j) {
                BYTE* pixel = at(out, stride, j, i);
                // The end is inclusive, so a row can span w + 1 columns; the clamp then repeats
                // the last source column instead of reading past it.
                if (j >= start && j <= end)
                    CopyPixel(pixel, from(std::clamp<int64_t>(j - start, 0, width - 1), i),
                              pixelBytes);
                else
                    CopyPixel(pixel, fill, pixelBytes);
            }
        }
    } else {
        progress.SetTotal(static_cast<int32_t>(newWidth));
        const Real k = mode == Mode::Up ? d / w : -d / w;
        for (int64_t i = 0; i < newWidth; ++i) {
            if (progress.ReportUnit(static_cast<int32_t>(i)))
                return VE_CANCELLED;
            const Real step = static_cast<Real>(i) * k;
            // For Down the first column sits highest: with w = 100 and d = 50, column 40 has step
            // -20, start 30 and end h + 30.
            const int64_t start = mode == Mode::Up ? Trunc(step) : shift + Trunc(step);
            const int64_t end = Trunc((mode == Mode::Up ? h : static_cast<Real>(newHeight)) + step);
            for (int64_t j = 0; j < newHeight; ++j) {
                BYTE* pixel = at(out, stride, i, j);
                if (j >= start && j <= end)
                    CopyPixel(pixel, from(i, std::clamp<int64_t>(j - start, 0, height - 1)),
                              pixelBytes);
                else
                    CopyPixel(pixel, fill, pixelBytes);
            }
        }
    }

    progress.ReportEnd();
    // The block is unlocked before its handle goes to the caller, and Release stops made from
    // owning it.
    output.Unlock();
    *result = made.Release();
    return VE_SUCCESS;
}
