// The line blur. Geometry is integer arithmetic in 256ths of a pixel, the trigonometry done
// once per call: each sample costs two multiplications, two shifts and the bounds tests.
#include <image/image_effect_directional_blur.h>

#include <image/image_effect_support.h>

#include <palisk_guards.h>
#include <vdibcore/status_control_block.h>

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace tessary {

namespace {

constexpr const char* kUnit = "image_effect_directional_blur.cpp";
constexpr double kRadiansPerDegree = 3.141592654 / 180;

// The sine or cosine as a step in 256ths of a pixel, cut toward zero twice: first to whole
// thousandths, then to 256ths. At 45 degrees 0.7071 becomes 707, and 707 * 256 / 1000 gives 180,
// so a slanted step can be slightly shorter than a pixel's length.
int32_t StepPart(double radians, bool sine)
{
    const auto thousandths =
        static_cast<int32_t>((sine ? std::sin(radians) : std::cos(radians)) * 1000);
    return thousandths * 256 / 1000;
}

// A new block of the source block's size holding a copy of it: a pixel no sample reaches keeps
// the source's value instead of whatever the block held.
VeloqErrorCode CopyBlock(MemoryHandle source, const FrameView& view, palisk::OwnedBlock* result)
{
    // The size is the whole block's, so header, any palette and row padding come along with the
    // pixels. The copy starts at view.bytes, which therefore has to be the start of the block.
    const unsigned long size = PLK_GlobalSize(source, kUnit, __LINE__);
    MemoryHandle handle = PLK_GlobalAlloc(2, size, kUnit, __LINE__);
    if (handle == nullptr)
        return VE_OUT_OF_MEMORY;
    *result->place() = handle;
    // The handle is already in result here, so a failed lock leaves the block with its owner and
    // not with this function.
    void* bytes = PLK_GlobalLock(handle, kUnit, __LINE__);
    if (bytes == nullptr)
        return VE_OUT_OF_MEMORY;
    std::memcpy(bytes, view.bytes, size);
    PLK_GlobalUnlock(handle, kUnit, __LINE__);
    return VE_SUCCESS;
}

// Reports through the caller's status block; with no block or no callback every method does
// nothing and Report never asks to stop.
class Progress
{
  public:
    Progress(StatusControlBlock* status, int32_t total) : m_status(status)
    {
        if (!active())
            return;
        m_status->m_nPosition = 0;
        m_status->m_nTotal = 100;
        m_status->m_pfnProgress(m_status);
        // The opening report is made against a total of 100; the row count replaces it only
        // afterwards, so later positions are rows out of total.
        m_status->m_nTotal = total;
    }
    // True when the caller asks to stop.
    bool Report(int32_t position)
    {
        if (!active())
            return false;
        m_status->m_nPosition = position;
        return m_status->m_pfnProgress(m_status) != 0;
    }
    void Finish()
    {
        if (!active())
            return;
        // The callback's answer is ignored here: the work is complete, and a late request to stop
        // no longer discards it.
        m_status->m_nPosition = m_status->m_nTotal;
        m_status->m_pfnProgress(m_status);
    }

  private:
    bool active() const { return m_status != nullptr && m_status->m_pfnProgress != nullptr; }
    StatusControlBlock* m_status;
};

// One line through a pixel, shared by the image and mask passes so that both sample exactly the
// same places.
struct Walk
{
    BlurStep step;
    int32_t back;
    int32_t forward;
    int64_t width;
    int64_t height;

    // Calls visit(column, row) for every sample inside the image, backward then forward, each
    // walk ending at the first sample outside.
    template <typename Visit> void Samples(int64_t x, int64_t y, Visit&& visit) const
    {
        // Positions are in 256ths and >> 8 rounds down, so the two directions are not mirror
        // images. From column 10 with dx 180, the forward samples fall at 2740 and 2920, columns
        // 10 and 11, and the backward ones at 2380 and 2200, columns 9 and 8. A slanted line can
        // thus meet its own starting pixel again, and that counts as another sample.
        const int64_t X = 256 * x, Y = 256 * y;
        for (int sign : {-1, 1}) {
            const int32_t count = sign < 0 ? back : forward;
            for (int32_t k = 1; k <= count; ++k) {
                const int64_t sx = X + sign * int64_t{k} * step.dx;
                const int64_t sy = Y + sign * int64_t{k} * step.dy;
                // Tested before the shift, since a negative position would become a negative
                // column or row and pass the upper bounds test. Ending the walk loses nothing: a
                // straight line that has left the image does not come back.
                if (sx < 0 || sy < 0)
                    break;
                const int64_t cx = sx >> 8, cy = sy >> 8;
                if (cx >= width || cy >= height)
                    break;
                visit(cx, cy);
            }
        }
    }
};

} // namespace

// Turns the angle into 90 - angle plus a full turn, then folds it into half a turn, because a line
// at g and at g + 180 is the same line. Angle 0 gives 90 and a step of (0, 256); angle 90 gives
// 360, folded to 180, and (-256, 0). The folds run once each, so only angles from -270 to 450 end
// inside 0..180. The 64-bit type keeps the subtraction from overflowing for extreme angles.
BlurStep DirectionalBlurStep(int angle)
{
    int64_t g = 450 - int64_t{angle};
    if (g > 360)
        g -= 360;
    if (g > 180)
        g -= 180;
    if (g == 90)
        return {0, 256};
    if (g == 180)
        return {-256, 0};
    if (g >= 0 && g < 90) {
        const double theta = static_cast<double>(g) * kRadiansPerDegree;
        return {StepPart(theta, false), StepPart(theta, true)};
    }
    if (g > 90 && g < 180) {
        // The second quadrant uses the mirrored acute angle and negates the column part: angle 135
        // gives g = 135, theta 45 degrees and a step of (-180, 180).
        const double theta = static_cast<double>(180 - g) * kRadiansPerDegree;
        return {-StepPart(theta, false), StepPart(theta, true)};
    }
    // Angles the fold leaves outside 0..180 take the pixel itself only.
    return {0, 0};
}

// Samples are read from the source blocks and results written to copies of them, so a blurred
// pixel never feeds the mean of a later one.
VeloqErrorCode DirectionalBlurDib(StatusControlBlock* status, MemoryHandle image, MemoryHandle mask,
                                  MemoryHandle* resultImage, MemoryHandle* resultMask, int maskMode,
                                  int16_t length, int angle)
{
    if (image == nullptr || resultImage == nullptr || (mask != nullptr && resultMask == nullptr))
        return VE_INVALID_PARAMETER;
    LockedDib source(image, kUnit);
    if (!source.ok() || (source.view().layout.bits != 24 && source.view().layout.bits != 8))
        return VE_INVALID_PARAMETER;
    const FrameView& in = source.view();
    LockedDib sourceMask(mask, kUnit);
    if (mask != nullptr &&
        (!sourceMask.ok() || sourceMask.view().layout.bits != 8 ||
         sourceMask.view().width() != in.width() || sourceMask.view().height() != in.height()))
        return VE_INVALID_PARAMETER;
    const FrameView& weights = sourceMask.view();

    palisk::OwnedBlock outImage(kUnit), outMask(kUnit);
    if (VeloqErrorCode error = CopyBlock(image, in, &outImage); error != VE_SUCCESS)
        return error;
    if (mask != nullptr) {
        if (VeloqErrorCode error = CopyBlock(mask, weights, &outMask); error != VE_SUCCESS)
            return error;
    }
    LockedDib resultLock(outImage.get(), kUnit);
    LockedDib resultMaskLock(outMask.get(), kUnit);
    if (!resultLock.ok() || (mask != nullptr && !resultMaskLock.ok()))
        return VE_OUT_OF_MEMORY;
    const FrameView& out = resultLock.view();

    // An odd length gives its extra sample to the forward walk: 5 becomes 2 back and 3 forward, 6
    // samples with the pixel itself. A length of 0 or less leaves only the pixel, so the image
    // comes out unchanged.
    const int32_t back = length > 0 ? length / 2 : 0;
    const int32_t forward = length > 0 ? length - back : 0;
    const Walk walk{DirectionalBlurStep(angle), back, forward, in.width(), in.height()};
    const int channels = in.layout.bits == 24 ? 3 : 1;
    const int32_t height = in.height();
    Progress progress(status, mask != nullptr ? 2 * height : height);

    for (int32_t y = 0; y < height; ++y) {
        if (progress.Report(y))
            return VE_CANCELLED;
        BYTE* target = out.row(y);
        for (int32_t x = 0; x < in.width(); ++x) {
            uint64_t sums[3] = {0, 0, 0};
            uint64_t count = 0;
            auto add = [&](int64_t cx, int64_t cy) {
                // The mask only decides whether a sample counts, not how much: a value of 1 weighs
                // the same as 255.
                if (mask != nullptr && weights.row(static_cast<int32_t>(cy))[cx] == 0)
                    return;
                const BYTE* pixel = in.row(static_cast<int32_t>(cy)) + channels * cx;
                for (int c = 0; c < channels; ++c)
                    sums[c] += pixel[c];
                ++count;
            };
            if (mask == nullptr || weights.row(y)[x] != 0)
                add(x, y);
            walk.Samples(x, y, add);
            // Nothing counted, so the copied source value stays and the division by zero is
            // avoided. A pixel whose own mask is 0 is still changed when the line meets a counted
            // sample.
            if (count == 0)
                continue;
            for (int c = 0; c < channels; ++c)
                target[channels * x + c] = static_cast<BYTE>(sums[c] / count);
        }
    }

    // With a non-zero mode the result mask is the copy already made.
    if (mask != nullptr && maskMode == 0) {
        const FrameView& blurred = resultMaskLock.view();
        for (int32_t y = 0; y < height; ++y) {
            if (progress.Report(height + y))
                return VE_CANCELLED;
            for (int32_t x = 0; x < in.width(); ++x) {
                // Unlike the image pass, zeros count here, which is what softens the mask's edge:
                // samples of 255, 0 and 0 give 85. The pixel itself is always in the sum, so count
                // is at least 1.
                uint64_t sum = weights.row(y)[x];
                uint64_t count = 1;
                walk.Samples(x, y, [&](int64_t cx, int64_t cy) {
                    sum += weights.row(static_cast<int32_t>(cy))[cx];
                    ++count;
                });
                blurred.row(y)[x] = static_cast<BYTE>(sum / count);
            }
        }
    }
    progress.Finish();

    *resultImage = outImage.Release();
    // The results are handed over only after the last step that can fail or be cancelled, so every
    // earlier return leaves the caller's places untouched.
    if (mask != nullptr)
        *resultMask = outMask.Release();
    return VE_SUCCESS;
}

} // namespace tessary
