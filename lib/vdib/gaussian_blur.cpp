/*
 * Blurs a rectangle of an uncompressed 8-bit or 24-bit DIB into a new image, with a vertical pass
 * into one line and then a horizontal pass from that line. The integer kernel sums to a power of
 * two, so a shift does the division. One path uses product tables and 64-bit sums; the other adds
 * a tap's two samples before multiplying, through a routine picked by form. On both, the
 * rectangle's edge pixels stand in for what lies beyond it. The result is handed over only after
 * the last row.
 */
#include <vdib/gaussian_blur.h>

#include "gaussian_sums.h"

#include <vdib/cpu_features.h>
#include <vdib/gaussian_blur_forms.h>
#include <vdibcore/dib_layout.h>
#include <vdibcore/progress_reporter.h>

#include <palisk_guards.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr const char* kUnit = "Gaussian Blur";

// Heap arrays that answer null instead of throwing, so that a shortage becomes VE_OUT_OF_MEMORY.
template <typename T> std::unique_ptr<T[]> HeapArray(uint64_t count)
{
    if (count == 0 || count > SIZE_MAX / sizeof(T))
        return nullptr;
    // The trailing () zeroes the array; PrepareFolded relies on that when it ORs weights into
    // packed.
    return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<size_t>(count)]());
}

// The spread of the rounding remainder and the final trim, on taps 0..radius of one side
// (the kernel is symmetric, so both sides take the same steps).
void Distribute(std::vector<int64_t>& side, int64_t radius, int64_t remainder)
{
    const int64_t step = remainder > 0 ? 1 : -1;
    // An odd remainder gives one step to the centre, so that the rest splits evenly over pairs of
    // taps. With remainder -5 and radius 1 the centre takes -1, tap 1 takes -1 on both sides, and
    // the last -2 falls on the centre.
    if (remainder % 2 != 0) {
        side[0] += step;
        remainder -= step;
    }
    for (int64_t i = 1; i <= radius && remainder != 0; ++i) {
        side[static_cast<size_t>(i)] += step;
        remainder -= 2 * step;
    }
    side[0] += remainder;
}

} // namespace

// Answers false for a null kernel and for a sigma that is zero, negative or not a number. Sigma 1
// gives 63, 38, 8 from the centre outwards, with sum 155; scaled to 256 they become 104, 63, 13,
// so the radius is 2 and the shift 8.
bool BuildGaussianKernel(double sigma, GaussianKernel* kernel)
{
    if (kernel == nullptr || !(sigma > 0))
        return false;
    sigma = std::min(sigma, kLargestGaussianSigma);
    const double s2 = 2 * sigma * sigma;
    // The distance at which 63 x exp(-i x i / s2) has fallen to 1; further out the weights
    // truncate to 0. For sigma 1 that is 2.88, rounded up to 3.
    const auto reach = static_cast<int64_t>(std::ceil(std::sqrt(std::log(63.0) * s2)));

    // One side, tap 0 the centre.
    std::vector<int64_t> side(static_cast<size_t>(reach) + 1);
    side[0] = 63;
    int64_t total = 63;
    for (int64_t i = 1; i <= reach; ++i) {
        side[static_cast<size_t>(i)] =
            static_cast<int64_t>(63 * std::exp(-static_cast<double>(i * i) / s2));
        total += 2 * side[static_cast<size_t>(i)];
    }
    // The effective radius: where the running sum has taken every weight.
    int64_t radius = reach;
    int64_t sum = 63;
    for (int64_t i = 1; i <= reach; ++i) {
        sum += 2 * side[static_cast<size_t>(i)];
        if (sum >= total) {
            radius = i;
            break;
        }
    }
    // A very small sigma leaves only the centre: sigma 0.1 gives reach 1 with weight 0, and the
    // radius drops to 0. The centre is then scaled to 64 with shift 6, which returns samples
    // unchanged.
    if (radius > 0 && side[static_cast<size_t>(radius)] == 0)
        --radius;

    // A sum that is no power of two is scaled up to the next one, since the passes divide by
    // shifting. Rounding the weights can miss that power, and Distribute makes up the difference.
    if ((sum & (sum - 1)) != 0) {
        int64_t power = 1;
        while (power < sum && power < (int64_t{1} << 30))
            power <<= 1;
        const double factor = static_cast<double>(power) / static_cast<double>(sum);
        sum = 0;
        for (int64_t i = 0; i <= radius; ++i) {
            int64_t& weight = side[static_cast<size_t>(i)];
            weight = static_cast<int64_t>(std::round(static_cast<double>(weight) * factor));
            sum += i == 0 ? weight : 2 * weight;
        }
        Distribute(side, radius, power - sum);
        sum = power;
    }
    // Distribute may have taken the outermost weight from 1 to 0; dropping that tap does not
    // change the sum.
    if (radius > 0 && side[static_cast<size_t>(radius)] == 0)
        --radius;
    // Below the cap the sum stays within 2^24 (see kLargestGaussianSigma).
    assert(sum <= (int64_t{1} << 24));

    kernel->radius = static_cast<int32_t>(radius);
    kernel->shift = 0;
    while ((int64_t{1} << kernel->shift) < sum)
        ++kernel->shift;
    // Both sides are written out, tap i at index radius + i, which is why the passes take
    // weights.data() + radius as tap 0.
    kernel->weights.assign(static_cast<size_t>(2 * radius + 1), 0);
    for (int64_t i = -radius; i <= radius; ++i)
        kernel->weights[static_cast<size_t>(radius + i)] =
            static_cast<int32_t>(side[static_cast<size_t>(std::abs(i))]);
    return true;
}

bool GaussianKernelFitsLanes(const GaussianKernel& kernel)
{
    int64_t largest = 0;
    int64_t sum = 0;
    for (int32_t weight : kernel.weights) {
        largest = std::max<int64_t>(largest, weight);
        sum += weight;
    }
    // A weight must fit 8 bits and the largest possible sum 16 unsigned bits: a kernel summing to
    // 256 reaches 65280 and fits, one summing to 512 reaches 130560 and does not.
    return largest < 256 && 255 * sum < 65536;
}

namespace {

// One pass's kernel: the weights of taps 0..radius of one side, their product tables for the
// taps that can fall inside a line of the rectangle, and the edge sums.
struct Pass
{
    int64_t radius = 0;
    int32_t shift = 0;
    // Borrowed from the kernel's weights and pointing at tap 0, so the kernel must outlive the
    // pass.
    const int32_t* side = nullptr;
    // products[t * 256 + v] = weight of tap t x v, for t = 0..tapsInside.
    std::unique_ptr<uint32_t[]> products;
    int64_t tapsInside = 0;
    // edge[d]: the weight of the taps beyond an edge for a sample d places inside it (d < radius).
    std::unique_ptr<uint64_t[]> edge;
    int64_t edges = 0;
};

// One Pass serves both directions, so longestLine must be at least the longer of the rectangle's
// width and height; the table sizes follow from it.
bool PreparePass(const GaussianKernel& kernel, int64_t longestLine, Pass* pass)
{
    pass->radius = kernel.radius;
    pass->shift = kernel.shift;
    pass->side = kernel.weights.data() + kernel.radius;
    pass->tapsInside = std::min<int64_t>(kernel.radius, longestLine - 1);
    pass->products = HeapArray<uint32_t>(static_cast<uint64_t>(pass->tapsInside + 1) * 256);
    pass->edges = std::min<int64_t>(kernel.radius, longestLine);
    pass->edge = HeapArray<uint64_t>(static_cast<uint64_t>(std::max<int64_t>(pass->edges, 1)));
    if (!pass->products || !pass->edge)
        return false;
    // The products fit 32 bits: the kernel's sum stays within 2^24, and 255 x 2^24 is below 2^32.
    for (int64_t t = 0; t <= pass->tapsInside; ++t) {
        for (uint32_t v = 0; v < 256; ++v)
            pass->products[static_cast<uint64_t>(t) * 256 + v] =
                static_cast<uint32_t>(pass->side[t]) * v;
    }
    // Beyond d: taps d + 1 .. radius.
    uint64_t beyond = 0;
    // Runs from the outermost tap inwards, so beyond holds the weights already passed. For 104,
    // 63, 13 it stores edge[1] = 13 and then edge[0] = 63 + 13 = 76.
    for (int64_t t = kernel.radius; t >= 1; --t) {
        if (t - 1 < pass->edges)
            pass->edge[static_cast<uint64_t>(t - 1)] =
                beyond + static_cast<uint64_t>(pass->side[t]);
        beyond += static_cast<uint64_t>(pass->side[t]);
    }
    return true;
}

// A sample at least radius places inside an edge has no taps beyond it. The distance must stay
// below the longestLine given to PreparePass.
uint64_t EdgeWeight(const Pass& pass, int64_t distance)
{
    return distance < pass.radius ? pass.edge[static_cast<uint64_t>(distance)] : 0;
}

// The vertical sums of storage row r over rows [first, last] of the rectangle, byte by byte
// across the rectangle's part of the row, through the product tables in 64 bits.
void VerticalPlain(const Pass& pass, const BYTE* rows, uint64_t stride, uint64_t offset,
                   uint64_t bytes, int64_t first, int64_t last, int64_t r, uint64_t* sums,
                   BYTE* line)
{
    std::fill(sums, sums + bytes, 0);
    // Keeps r + t within first..last, so that rows outside the rectangle are not read; the edge
    // weights below make up for the taps cut off here.
    const int64_t low = std::max(-pass.radius, first - r);
    const int64_t high = std::min(pass.radius, last - r);
    for (int64_t t = low; t <= high; ++t) {
        const BYTE* in = rows + static_cast<uint64_t>(r + t) * stride + offset;
        const uint32_t* products = pass.products.get() + static_cast<uint64_t>(std::abs(t)) * 256;
        for (uint64_t i = 0; i < bytes; ++i)
            sums[i] += products[in[i]];
    }
    // For the first row of a tall rectangle and weights 104, 63, 13, the taps inside give 104 + 63
    // + 13 = 180 and the edge row gets 76 more, 256 in all. In a rectangle of one row both entries
    // name the same row, and both weights count.
    for (auto [edgeRow, distance] : {std::pair{first, r - first}, std::pair{last, last - r}}) {
        const uint64_t weight = EdgeWeight(pass, distance);
        if (weight == 0)
            continue;
        const BYTE* in = rows + static_cast<uint64_t>(edgeRow) * stride + offset;
        for (uint64_t i = 0; i < bytes; ++i)
            sums[i] += weight * in[i];
    }
    // The weights applied add up to 2^shift, so the result cannot exceed 255; the shift truncates.
    for (uint64_t i = 0; i < bytes; ++i)
        line[i] = static_cast<BYTE>(sums[i] >> pass.shift);
}

// One pass of the lane path along lines of length samples: the kernel folded (tap t's two samples
// added before the multiply), with only the taps that can fall inside a line; the taps beyond
// all fall on the two edge samples, whose weight is kept apart.
struct FoldedPass
{
    std::unique_ptr<int32_t[]> weights;
    // Two taps to a word, the even one in the low half and the odd one in the high half: 104, 63,
    // 13 becomes 104 | 63 << 16, then 13.
    std::unique_ptr<uint32_t[]> packed;
    GaussianFoldedKernel kernel;
    uint32_t beyond = 0;
};

bool PrepareFolded(const GaussianKernel& kernel, int64_t length, FoldedPass* pass)
{
    const int64_t taps = std::min<int64_t>(kernel.radius, length - 1);
    pass->weights = HeapArray<int32_t>(static_cast<uint64_t>(taps) + 1);
    pass->packed = HeapArray<uint32_t>(static_cast<uint64_t>(taps) / 2 + 1);
    if (!pass->weights || !pass->packed)
        return false;
    const int32_t* side = kernel.weights.data() + kernel.radius;
    for (int64_t t = 0; t <= taps; ++t) {
        pass->weights[static_cast<uint64_t>(t)] = side[t];
        pass->packed[static_cast<uint64_t>(t / 2)] |= static_cast<uint32_t>(side[t])
                                                      << (t % 2 == 0 ? 0 : 16);
    }
    // A tap longer than length - 1 falls outside the line on both sides, whichever sample is the
    // centre, so one weight serves the whole pass. With weights 104, 63, 13 and two samples, tap 2
    // gives beyond = 13.
    for (int64_t t = taps + 1; t <= kernel.radius; ++t)
        pass->beyond += static_cast<uint32_t>(side[t]);
    pass->kernel = {pass->weights.get(), pass->packed.get(), static_cast<int32_t>(taps),
                    kernel.shift};
    return true;
}

// Whether the lane forms take the kernel: their weights are 16-bit lanes.
bool LanesTake(const GaussianKernel& kernel)
{
    return std::all_of(kernel.weights.begin(), kernel.weights.end(),
                       [](int32_t weight) { return weight < 32768; });
}

void PlainFoldedSums(const GaussianFoldedKernel& kernel, const BYTE* centre,
                     const BYTE* const* pairs, const uint32_t* base, uint64_t bytes, BYTE* out)
{
    vdib_gaussian::FoldedSumsBytes(kernel, centre, pairs, base, 0, bytes, out);
}

// The horizontal pass along one intermediate line of width pixels, its first and last pixel
// standing in beyond its ends.
template <int Channels>
void Horizontal(const Pass& pass, const BYTE* line, int64_t width, BYTE* out)
{
    for (int64_t x = 0; x < width; ++x) {
        const int64_t low = std::max(-pass.radius, -x);
        const int64_t high = std::min(pass.radius, width - 1 - x);
        const uint64_t before = EdgeWeight(pass, x);
        const uint64_t after = EdgeWeight(pass, width - 1 - x);
        for (int c = 0; c < Channels; ++c) {
            // The weight of the clipped taps goes to the end pixels. In a line one pixel wide, 104
            // + 76 + 76 = 256, so the pixel comes out unchanged.
            uint64_t sum = before * line[c] + after * line[(width - 1) * Channels + c];
            for (int64_t t = low; t <= high; ++t)
                sum += pass.products[static_cast<uint64_t>(std::abs(t)) * 256 +
                                     line[(x + t) * Channels + c]];
            out[x * Channels + c] = static_cast<BYTE>(sum >> pass.shift);
        }
    }
}

} // namespace

namespace {

// The lane path's rows: the vertical sums into the middle of a line padded with its edge pixels,
// then the horizontal sums from it, each through the form's routine.
class LaneRows
{
  public:
    // Must succeed before Blur is called. The kernel's weights are copied, but in is kept as a
    // pointer and must stay valid through the Blur calls.
    bool Prepare(const GaussianKernel& kernel, GaussianFoldedSums sums, const BYTE* in,
                 uint64_t stride, uint64_t offset, int64_t first, int64_t last, int64_t columns,
                 int channels)
    {
        m_sums = sums;
        m_in = in;
        m_stride = stride;
        m_offset = offset;
        m_first = first;
        m_last = last;
        m_channels = channels;
        m_bytes = static_cast<uint64_t>(columns) * static_cast<uint64_t>(channels);
        if (!PrepareFolded(kernel, last - first + 1, &m_vertical) ||
            !PrepareFolded(kernel, columns, &m_horizontal))
            return false;
        const auto pad = static_cast<uint64_t>(m_horizontal.kernel.taps) * channels;
        m_line = HeapArray<BYTE>(m_bytes + 2 * pad);
        m_verticalPairs =
            HeapArray<const BYTE*>(2 * static_cast<uint64_t>(m_vertical.kernel.taps) + 1);
        m_horizontalPairs =
            HeapArray<const BYTE*>(2 * static_cast<uint64_t>(m_horizontal.kernel.taps) + 1);
        if (!m_line || !m_verticalPairs || !m_horizontalPairs)
            return false;
        m_middle = m_line.get() + pad;
        // The left sample of tap t sits at 2t - 2 and the right one at 2t - 1. These pointers are
        // set once, because the line stays in place; the vertical ones change with the row and are
        // set in Blur.
        for (int32_t t = 1; t <= m_horizontal.kernel.taps; ++t) {
            const auto step = static_cast<uint64_t>(t) * channels;
            m_horizontalPairs[2 * static_cast<uint64_t>(t) - 2] = m_middle - step;
            m_horizontalPairs[2 * static_cast<uint64_t>(t) - 1] = m_middle + step;
        }
        // The taps beyond the rectangle's rows fall on its first and last row, for every row.
        if (m_vertical.beyond != 0 || m_horizontal.beyond != 0) {
            m_base = HeapArray<uint32_t>(m_bytes);
            if (!m_base)
                return false;
        }
        if (m_vertical.beyond != 0) {
            m_verticalBase = HeapArray<uint32_t>(m_bytes);
            if (!m_verticalBase)
                return false;
            const BYTE* top = Row(first);
            const BYTE* bottom = Row(last);
            // One side's weights are at most half of 2^24, so beyond x (255 + 255) still fits 32
            // bits.
            for (uint64_t i = 0; i < m_bytes; ++i)
                m_verticalBase[i] = m_vertical.beyond * (static_cast<uint32_t>(top[i]) + bottom[i]);
        }
        return true;
    }

    // Writes m_bytes bytes to target for storage row r, which must lie within first..last. Calls
    // share the line and the pair array, so they must not overlap.
    void Blur(int64_t r, BYTE* target)
    {
        for (int32_t t = 1; t <= m_vertical.kernel.taps; ++t) {
            m_verticalPairs[2 * static_cast<uint64_t>(t) - 2] = Row(std::max(r - t, m_first));
            m_verticalPairs[2 * static_cast<uint64_t>(t) - 1] = Row(std::min(r + t, m_last));
        }
        m_sums(m_vertical.kernel, Row(r), m_verticalPairs.get(), m_verticalBase.get(), m_bytes,
               m_middle);
        // The line's first and last pixel stand in beyond its ends.
        const auto pad = static_cast<uint64_t>(m_horizontal.kernel.taps) * m_channels;
        const BYTE* lastPixel = m_middle + m_bytes - m_channels;
        // Has to come between the two passes: the copied pixels are those of the line just
        // written, and the horizontal sums read them. pad is a multiple of the channel count, so i
        // % m_channels keeps the colours in step.
        for (uint64_t i = 0; i < pad; ++i) {
            m_line[i] = m_middle[i % m_channels];
            m_middle[m_bytes + i] = lastPixel[i % m_channels];
        }
        const uint32_t* base = nullptr;
        if (m_horizontal.beyond != 0) {
            // Rebuilt for each row, unlike m_verticalBase, since the line's end pixels change with
            // the row.
            for (uint64_t i = 0; i < m_bytes; ++i) {
                const uint64_t c = i % m_channels;
                m_base[i] =
                    m_horizontal.beyond * (static_cast<uint32_t>(m_middle[c]) + lastPixel[c]);
            }
            base = m_base.get();
        }
        m_sums(m_horizontal.kernel, m_middle, m_horizontalPairs.get(), base, m_bytes, target);
    }

  private:
    const BYTE* Row(int64_t r) const
    {
        return m_in + static_cast<uint64_t>(r) * m_stride + m_offset;
    }

    GaussianFoldedSums m_sums = nullptr;
    const BYTE* m_in = nullptr;
    uint64_t m_stride = 0;
    uint64_t m_offset = 0;
    int64_t m_first = 0;
    int64_t m_last = 0;
    uint64_t m_channels = 1;
    uint64_t m_bytes = 0;
    FoldedPass m_vertical;
    FoldedPass m_horizontal;
    std::unique_ptr<BYTE[]> m_line;
    BYTE* m_middle = nullptr;
    std::unique_ptr<const BYTE*[]> m_verticalPairs;
    std::unique_ptr<const BYTE*[]> m_horizontalPairs;
    std::unique_ptr<uint32_t[]> m_verticalBase;
    std::unique_ptr<uint32_t[]> m_base;
};

VeloqErrorCode Blur(StatusControlBlock* status, MemoryHandle image, MemoryHandle* result, LONG left,
                    LONG top, LONG right, LONG bottom, double sigma, bool mmx, GaussianSumForm form)
{
    if (image == nullptr || result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    ProgressReporter progress(status);
    progress.ReportStart();

    palisk::LockedBlock source(image, kUnit);
    if (!source)
        return VE_OUT_OF_MEMORY;
    DibLayout layout;
    if (!ReadDibLayout(source.data(), source.size(), DibCheck::ColourTable, &layout))
        return VE_INVALID_PARAMETER;
    // The format is judged before the pixels are checked, so that an unsupported depth or
    // compression answers VE_NOT_BMP even when the pixel data is short.
    if (layout.compression != BI_RGB || (layout.bits != 8 && layout.bits != 24))
        return VE_NOT_BMP;
    if (!ReadDibLayout(source.data(), source.size(), DibCheck::Pixels, &layout))
        return VE_INVALID_PARAMETER;
    // Written so that a NaN is refused too; after it, BuildGaussianKernel below cannot answer
    // false.
    if (!(sigma > 0))
        return VE_INVALID_PARAMETER;

    // The rectangle, clipped to the image: reaching past it would read and write outside.
    const int64_t width = layout.width;
    const int64_t height = layout.height;
    const int64_t x0 = std::max<int64_t>(left, 0);
    const int64_t y0 = std::max<int64_t>(top, 0);
    // Zero for right or bottom means the image's own edge, so four zeros select the whole image.
    const int64_t x1 = std::min<int64_t>(right == 0 ? width : right, width);
    const int64_t y1 = std::min<int64_t>(bottom == 0 ? height : bottom, height);
    if (x1 <= x0 || y1 <= y0)
        return VE_INVALID_PARAMETER;
    const bool whole = x0 == 0 && y0 == 0 && x1 == width && y1 == height;
    // Storage rows of the rectangle, from the bottom.
    const int64_t first = height - y1;
    // Rows count upwards in storage: with height 10, top 2 and bottom 5, the storage rows are 5 to
    // 7.
    const int64_t last = height - 1 - y0;
    const int64_t columns = x1 - x0;
    const int64_t rectangleRows = y1 - y0;

    GaussianKernel kernel;
    BuildGaussianKernel(sigma, &kernel);
    const int channels = static_cast<int>(layout.bits / 8);
    // The lane path serves 24-bit images when the caller's MMX flag is set; 8-bit images always
    // take the plain path.
    const bool lanes = mmx && channels == 3;
    const uint64_t bytes = static_cast<uint64_t>(columns) * channels;
    Pass pass;
    std::unique_ptr<uint64_t[]> sums;
    std::unique_ptr<BYTE[]> line;
    if (!lanes) {
        sums = HeapArray<uint64_t>(bytes);
        line = HeapArray<BYTE>(bytes);
        if (!PreparePass(kernel, std::max(columns, rectangleRows), &pass) || !sums || !line)
            return VE_OUT_OF_MEMORY;
    }

    const uint32_t colours = layout.bits == 8 ? 256 : 0;
    const uint64_t imageBytes = PackedDibBytes(static_cast<uint64_t>(width),
                                               static_cast<uint64_t>(height), layout.bits, colours);
    if (imageBytes == 0)
        return VE_OUT_OF_MEMORY;
    palisk::OwnedBlock made(PLK_GlobalAlloc(palisk::kMoveableZeroed,
                                            static_cast<unsigned long>(imageBytes), kUnit,
                                            __LINE__),
                            kUnit);
    if (!made)
        return VE_OUT_OF_MEMORY;
    palisk::LockedBlock output(made.get(), kUnit);
    if (!output)
        return VE_OUT_OF_MEMORY;
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(output.data());
    header->biSize = kDibHeaderBytes;
    header->biWidth = static_cast<LONG>(width);
    header->biHeight = static_cast<LONG>(height);
    header->biPlanes = 1;
    header->biBitCount = static_cast<WORD>(layout.bits);
    header->biCompression = BI_RGB;
    header->biSizeImage = static_cast<DWORD>(layout.imageBytes);
    header->biClrUsed = colours;
    header->biClrImportant = colours;
    // An 8-bit result gets a grey ramp, under which the averaged index bytes read as grey levels;
    // the source's own colour table is not copied.
    RGBQUAD* ramp = DibColours(output.data());
    for (uint32_t i = 0; i < colours; ++i)
        ramp[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    const BYTE* in = DibPixels(source.data(), layout);
    BYTE* out = output.data() + kDibHeaderBytes + 4 * colours;
    // Pixels outside the rectangle keep their source values. A whole-image blur writes all pixels
    // itself and needs no copy.
    if (!whole)
        std::memcpy(out, in, layout.imageBytes);

    const uint64_t offset = static_cast<uint64_t>(x0) * channels;
    LaneRows laneRows;
    if (lanes) {
        // Weights too large for the lanes, or a form that cannot run here, fall back to
        // PlainFoldedSums on the same folded data.
        GaussianFoldedSums routine = LanesTake(kernel) ? GaussianFoldedSumsOf(form) : nullptr;
        if (routine == nullptr)
            routine = PlainFoldedSums;
        if (!laneRows.Prepare(kernel, routine, in, layout.stride, offset, first, last, columns,
                              channels))
            return VE_OUT_OF_MEMORY;
    }
    progress.SetTotal(static_cast<int32_t>(rectangleRows));
    // The sums read from in, not out, so finished rows do not feed into later ones.
    for (int64_t r = first; r <= last; ++r) {
        BYTE* target = out + static_cast<uint64_t>(r) * layout.stride + offset;
        if (!lanes)
            VerticalPlain(pass, in, layout.stride, offset, bytes, first, last, r, sums.get(),
                          line.get());
        if (lanes)
            laneRows.Blur(r, target);
        else if (channels == 3)
            Horizontal<3>(pass, line.get(), columns, target);
        else
            Horizontal<1>(pass, line.get(), columns, target);
        // Cancelling returns before Release, so *result stays null.
        if (progress.ReportUnit(static_cast<int32_t>(r - first + 1)))
            return VE_CANCELLED;
    }

    output.Unlock();
    *result = made.Release();
    return VE_SUCCESS;
}

} // namespace

bool GaussianSumFormRuns(GaussianSumForm form)
{
    return GaussianFoldedSumsOf(form) != nullptr;
}

GaussianFoldedSums GaussianFoldedSumsOf(GaussianSumForm form)
{
    switch (form) {
    case GaussianSumForm::Plain:
        return PlainFoldedSums;
    case GaussianSumForm::Sse2:
        return vdib_gaussian::Sse2FoldedSums();
    case GaussianSumForm::Avx2:
        // The processor is asked first: AVX2 instructions on one that lacks them would end the
        // program.
        return IsAvx2Available() ? vdib_gaussian::Avx2FoldedSums() : nullptr;
    }
    return nullptr;
}

GaussianSumForm ChosenGaussianSumForm()
{
    // Settled on the first call and kept. AVX2 is tried before SSE2, and Plain is left when
    // neither runs.
    static const GaussianSumForm chosen = [] {
        for (GaussianSumForm form : {GaussianSumForm::Avx2, GaussianSumForm::Sse2}) {
            if (GaussianSumFormRuns(form))
                return form;
        }
        return GaussianSumForm::Plain;
    }();
    return chosen;
}

VeloqErrorCode GaussianBlurDibUsing(GaussianSumForm form, StatusControlBlock* status,
                                    MemoryHandle image, MemoryHandle* result, LONG left, LONG top,
                                    LONG right, LONG bottom, double sigma)
{
    // The true selects the lane path for 24-bit images; for 8-bit ones the form has no effect.
    return Blur(status, image, result, left, top, right, bottom, sigma, true, form);
}

VeloqErrorCode GaussianBlurDib(StatusControlBlock* status, MemoryHandle image, MemoryHandle* result,
                               LONG left, LONG top, LONG right, LONG bottom, double sigma, BOOL mmx)
{
    return Blur(status, image, result, left, top, right, bottom, sigma, mmx != FALSE,
                ChosenGaussianSumForm());
}

VeloqErrorCode GaussianBlurDib(MemoryHandle image, MemoryHandle* result, double radius, BOOL mmx)
{
    // The radius is passed on as sigma, and the four zeros select the whole image.
    return GaussianBlurDib(nullptr, image, result, 0, 0, 0, 0, radius, mmx);
}
