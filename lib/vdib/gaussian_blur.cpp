#include <vdib/gaussian_blur.h>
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
    return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<size_t>(count)]());
}

// The spread of the rounding remainder and the final trim, on taps 0..radius of one side
// (the kernel is symmetric, so both sides take the same steps).
void Distribute(std::vector<int64_t>& side, int64_t radius, int64_t remainder)
{
    const int64_t step = remainder > 0 ? 1 : -1;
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

bool BuildGaussianKernel(double sigma, GaussianKernel* kernel)
{
    if (kernel == nullptr || !(sigma > 0))
        return false;
    sigma = std::min(sigma, kLargestGaussianSigma);
    const double s2 = 2 * sigma * sigma;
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
    if (radius > 0 && side[static_cast<size_t>(radius)] == 0)
        --radius;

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
    if (radius > 0 && side[static_cast<size_t>(radius)] == 0)
        --radius;
    // Below the cap the sum stays within 2^24 (see kLargestGaussianSigma).
    assert(sum <= (int64_t{1} << 24));

    kernel->radius = static_cast<int32_t>(radius);
    kernel->shift = 0;
    while ((int64_t{1} << kernel->shift) < sum)
        ++kernel->shift;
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
    return largest < 256 && 255 * sum < 65536;
}

namespace {

// One pass's kernel: the weights of taps 0..radius of one side, their product tables for the
// taps that can fall inside a line of the rectangle, and the edge sums.
struct Pass
{
    int64_t radius = 0;
    int32_t shift = 0;
    const int32_t* side = nullptr;
    // products[t * 256 + v] = weight of tap t x v, for t = 0..tapsInside.
    std::unique_ptr<uint32_t[]> products;
    int64_t tapsInside = 0;
    // edge[d]: the weight of the taps beyond an edge for a sample d places inside it (d < radius).
    std::unique_ptr<uint64_t[]> edge;
    int64_t edges = 0;
};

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
    for (int64_t t = 0; t <= pass->tapsInside; ++t) {
        for (uint32_t v = 0; v < 256; ++v)
            pass->products[static_cast<uint64_t>(t) * 256 + v] =
                static_cast<uint32_t>(pass->side[t]) * v;
    }
    // Beyond d: taps d + 1 .. radius.
    uint64_t beyond = 0;
    for (int64_t t = kernel.radius; t >= 1; --t) {
        if (t - 1 < pass->edges)
            pass->edge[static_cast<uint64_t>(t - 1)] =
                beyond + static_cast<uint64_t>(pass->side[t]);
        beyond += static_cast<uint64_t>(pass->side[t]);
    }
    return true;
}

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
    const int64_t low = std::max(-pass.radius, first - r);
    const int64_t high = std::min(pass.radius, last - r);
    for (int64_t t = low; t <= high; ++t) {
        const BYTE* in = rows + static_cast<uint64_t>(r + t) * stride + offset;
        const uint32_t* products = pass.products.get() + static_cast<uint64_t>(std::abs(t)) * 256;
        for (uint64_t i = 0; i < bytes; ++i)
            sums[i] += products[in[i]];
    }
    for (auto [edgeRow, distance] : {std::pair{first, r - first}, std::pair{last, last - r}}) {
        const uint64_t weight = EdgeWeight(pass, distance);
        if (weight == 0)
            continue;
        const BYTE* in = rows + static_cast<uint64_t>(edgeRow) * stride + offset;
        for (uint64_t i = 0; i < bytes; ++i)
            sums[i] += weight * in[i];
    }
    for (uint64_t i = 0; i < bytes; ++i)
        line[i] = static_cast<BYTE>(sums[i] >> pass.shift);
}

// The lane path's vertical sums, multiplied directly into lanes that the compiler can pack:
// 16-bit lanes for kernels whose every sum of weight x sample stays below 65536
// (GaussianKernelFitsLanes), 32-bit lanes for the others (below the deviation cap every sum is
// below 255 x 2^24). Neither can overflow, so both give the plain path's sums.
template <typename Lane>
void VerticalLanes(const Pass& pass, const BYTE* rows, uint64_t stride, uint64_t offset,
                   uint64_t bytes, int64_t first, int64_t last, int64_t r, Lane* lanes, BYTE* line)
{
    std::fill(lanes, lanes + bytes, 0);
    const int64_t low = std::max(-pass.radius, first - r);
    const int64_t high = std::min(pass.radius, last - r);
    for (int64_t t = low; t <= high; ++t) {
        const BYTE* in = rows + static_cast<uint64_t>(r + t) * stride + offset;
        const auto weight = static_cast<Lane>(pass.side[std::abs(t)]);
        for (uint64_t i = 0; i < bytes; ++i)
            lanes[i] = static_cast<Lane>(lanes[i] + weight * in[i]);
    }
    for (auto [edgeRow, distance] : {std::pair{first, r - first}, std::pair{last, last - r}}) {
        const auto weight = static_cast<Lane>(EdgeWeight(pass, distance));
        if (weight == 0)
            continue;
        const BYTE* in = rows + static_cast<uint64_t>(edgeRow) * stride + offset;
        for (uint64_t i = 0; i < bytes; ++i)
            lanes[i] = static_cast<Lane>(lanes[i] + weight * in[i]);
    }
    for (uint64_t i = 0; i < bytes; ++i)
        line[i] = static_cast<BYTE>(lanes[i] >> pass.shift);
}

// The lane path's horizontal pass: tap by tap along the whole line in 32-bit lanes instead of
// pixel by pixel, then the edge weights of the pixels near each end.
template <int Channels>
void HorizontalLanes(const Pass& pass, const BYTE* line, int64_t width, uint32_t* lanes, BYTE* out)
{
    const uint64_t bytes = static_cast<uint64_t>(width) * Channels;
    std::fill(lanes, lanes + bytes, 0);
    const int64_t reach = std::min<int64_t>(pass.radius, width - 1);
    for (int64_t t = -reach; t <= reach; ++t) {
        const auto weight = static_cast<uint32_t>(pass.side[std::abs(t)]);
        const int64_t begin = std::max<int64_t>(0, -t);
        const int64_t end = std::min<int64_t>(width, width - t);
        const BYTE* from = line + (begin + t) * Channels;
        uint32_t* to = lanes + begin * Channels;
        const int64_t count = (end - begin) * Channels;
        for (int64_t i = 0; i < count; ++i)
            to[i] += weight * from[i];
    }
    const int64_t near = std::min<int64_t>(pass.radius, width);
    for (int64_t d = 0; d < near; ++d) {
        const auto weight = static_cast<uint32_t>(pass.edge[static_cast<uint64_t>(d)]);
        for (int c = 0; c < Channels; ++c) {
            lanes[d * Channels + c] += weight * line[c];
            lanes[(width - 1 - d) * Channels + c] += weight * line[(width - 1) * Channels + c];
        }
    }
    for (uint64_t i = 0; i < bytes; ++i)
        out[i] = static_cast<BYTE>(lanes[i] >> pass.shift);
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
            uint64_t sum = before * line[c] + after * line[(width - 1) * Channels + c];
            for (int64_t t = low; t <= high; ++t)
                sum += pass.products[static_cast<uint64_t>(std::abs(t)) * 256 +
                                     line[(x + t) * Channels + c]];
            out[x * Channels + c] = static_cast<BYTE>(sum >> pass.shift);
        }
    }
}

} // namespace

VeloqErrorCode GaussianBlurDib(StatusControlBlock* status, MemoryHandle image, MemoryHandle* result,
                               LONG left, LONG top, LONG right, LONG bottom, double sigma, BOOL mmx)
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
    if (layout.compression != BI_RGB || (layout.bits != 8 && layout.bits != 24))
        return VE_NOT_BMP;
    if (!ReadDibLayout(source.data(), source.size(), DibCheck::Pixels, &layout))
        return VE_INVALID_PARAMETER;
    if (!(sigma > 0))
        return VE_INVALID_PARAMETER;

    // The rectangle, clipped to the image: reaching past it would read and write outside.
    const int64_t width = layout.width;
    const int64_t height = layout.height;
    const int64_t x0 = std::max<int64_t>(left, 0);
    const int64_t y0 = std::max<int64_t>(top, 0);
    const int64_t x1 = std::min<int64_t>(right == 0 ? width : right, width);
    const int64_t y1 = std::min<int64_t>(bottom == 0 ? height : bottom, height);
    if (x1 <= x0 || y1 <= y0)
        return VE_INVALID_PARAMETER;
    const bool whole = x0 == 0 && y0 == 0 && x1 == width && y1 == height;
    // Storage rows of the rectangle, from the bottom.
    const int64_t first = height - y1;
    const int64_t last = height - 1 - y0;
    const int64_t columns = x1 - x0;
    const int64_t rectangleRows = y1 - y0;

    GaussianKernel kernel;
    BuildGaussianKernel(sigma, &kernel);
    const int channels = static_cast<int>(layout.bits / 8);
    // The lane path serves 24-bit images when the caller's MMX flag is set; 8-bit images always
    // take the plain path.
    const bool lanes = mmx && channels == 3;
    const bool narrowLanes = lanes && GaussianKernelFitsLanes(kernel);
    const uint64_t bytes = static_cast<uint64_t>(columns) * channels;
    Pass pass;
    auto sums = HeapArray<uint64_t>(lanes ? 1 : bytes);
    auto narrow = HeapArray<uint16_t>(narrowLanes ? bytes : 1);
    auto wide = HeapArray<uint32_t>(lanes ? bytes : 1);
    auto line = HeapArray<BYTE>(bytes);
    if (!PreparePass(kernel, std::max(columns, rectangleRows), &pass) || !sums || !narrow ||
        !wide || !line)
        return VE_OUT_OF_MEMORY;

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
    RGBQUAD* ramp = DibColours(output.data());
    for (uint32_t i = 0; i < colours; ++i)
        ramp[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    const BYTE* in = DibPixels(source.data(), layout);
    BYTE* out = output.data() + kDibHeaderBytes + 4 * colours;
    if (!whole)
        std::memcpy(out, in, layout.imageBytes);

    const uint64_t offset = static_cast<uint64_t>(x0) * channels;
    progress.SetTotal(static_cast<int32_t>(rectangleRows));
    for (int64_t r = first; r <= last; ++r) {
        BYTE* target = out + static_cast<uint64_t>(r) * layout.stride + offset;
        if (narrowLanes)
            VerticalLanes(pass, in, layout.stride, offset, bytes, first, last, r, narrow.get(),
                          line.get());
        else if (lanes)
            VerticalLanes(pass, in, layout.stride, offset, bytes, first, last, r, wide.get(),
                          line.get());
        else
            VerticalPlain(pass, in, layout.stride, offset, bytes, first, last, r, sums.get(),
                          line.get());
        if (lanes)
            HorizontalLanes<3>(pass, line.get(), columns, wide.get(), target);
        else if (channels == 3)
            Horizontal<3>(pass, line.get(), columns, target);
        else
            Horizontal<1>(pass, line.get(), columns, target);
        if (progress.ReportUnit(static_cast<int32_t>(r - first + 1)))
            return VE_CANCELLED;
    }

    output.Unlock();
    *result = made.Release();
    return VE_SUCCESS;
}

VeloqErrorCode GaussianBlurDib(MemoryHandle image, MemoryHandle* result, double radius, BOOL mmx)
{
    return GaussianBlurDib(nullptr, image, result, 0, 0, 0, 0, radius, mmx);
}
