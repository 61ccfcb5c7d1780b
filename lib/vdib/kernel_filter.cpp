/*
 * Convolves 8-bit and 24-bit images with small integer kernels and looks those kernels up by
 * filter number. ApplyKernelFilter turns a number into a KernelSpec and picks one of four exported
 * routines by kernel size and pixel depth; these all forward to the ApplyKernel template. There
 * the arguments and layout are checked first, then one product table per coefficient is built and
 * the image is copied. Each output row is computed from padded copies of the source's rows and
 * written into the copy, so neighbours are read unfiltered. The result handle is handed over at
 * the very end, and each earlier exit after the null checks leaves it null.
 */
#include <vdib/kernel_filter.h>
#include <vdibcore/dib_layout.h>
#include <vdibcore/packed_dib.h>
#include <vdibcore/progress_reporter.h>

#include <palisk_guards.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>

namespace {

// One filter of the table. A 3 x 3 kernel fills the first nine values and the language zeroes the
// other sixteen.
struct FilterRow
{
    int filter;
    int size;
    // May be negative, which flips the sign of the sum: with filter 50 a flat area of value v sums
    // to 4v - 5v = -v, and dividing by -1 gives v back.
    SHORT divisor;
    // Added after the division. Filters 1 and 2 have coefficients that add up to 0, so a flat area
    // comes out at exactly 128 and slopes go above or below it.
    BYTE offset;
    // The kernel's rows, size x size values.
    SHORT values[25];
};

// The last row serves every number not listed.
constexpr FilterRow kFilters[] = {
    {1, 3, 1, 128, {-1, 0, 0, 0, 0, 0, 0, 0, 1}},
    {2, 3, 1, 128, {1, 0, 0, 0, 0, 0, 0, 0, -1}},
    {3, 3, 1, 0, {1, 0, 0, 1, 1, -1, 0, 0, -1}},
    {4, 3, 1, 0, {-1, 0, 0, -1, 1, 1, 0, 0, 1}},
    {5, 3, 1, 0, {2, 1, 0, 1, 1, -1, 0, -1, -2}},
    {6, 3, 1, 0, {-2, -1, 0, -1, 1, 1, 0, 1, 2}},
    {7, 3, 1, 0, {3, 1, -1, 2, 1, -2, 1, -1, -3}},
    {8, 3, 1, 0, {-3, -1, 1, -2, 1, 2, -1, 1, 3}},
    {10, 5, 44, 0, {1, 1, 2, 1, 1, 1, 2, 2, 2, 1, 2, 2, 8, 2, 2, 1, 2, 2, 2, 1, 1, 1, 2, 1, 1}},
    {11, 5, 25, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {20, 3, 6, 0, {0, -1, 0, -1, 10, -1, 0, -1, 0}},
    {21, 5, 32, 0, {-1, -1, -1, -1, -1, -1, -2, -2, -2, -1, -1, -2, 64,
                    -2, -1, -1, -2, -2, -2, -1, -1, -1, -1, -1, -1}},
    {29, 5, 1, 0, {-1, 0,  -1, 0, -1, 0, 0, -1, 0, 0,  -1, -1, 13,
                   -1, -1, 0,  0, -1, 0, 0, -1, 0, -1, 0,  -1}},
    {30, 3, 97, 0, {6, 12, 6, 12, 25, 12, 6, 12, 6}},
    {31, 3, 9, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {40, 3, 1, 255, {-1, -1, -1, -1, 9, -1, -1, -1, -1}},
    {50, 3, -1, 0, {0, 1, 0, 1, -5, 1, 0, 1, 0}},
    {51, 3, 1, 0, {-1, -1, -1, -1, 9, -1, -1, -1, -1}},
    {52, 3, 1, 0, {-1, -1, -1, 0, 1, 0, 1, 1, 1}},
    {53, 3, 1, 0, {-1, 0, 1, -1, 1, 1, -1, 0, 1}},
    {61, 3, 1, 0, {-1, -1, -1, -1, 8, -1, -1, -1, -1}},
    {62, 3, 1, 0, {-1, -1, -1, 0, 0, 0, 1, 1, 1}},
    {63, 3, 1, 0, {-1, 0, 1, -1, 0, 1, -1, 0, 1}},
    {71, 5, -7, 0, {-1, -2, -1, -2, -1, 2,  -1, 2,  -1, 2,  -1, -2, 5,
                    -2, -1, 2,  -1, 2,  -1, 2,  -1, -2, -1, -2, -1}},
    {0, 5, 49, 0, {9, 0, 3, 0, 9, 0, 0, 0, 0, 0, 3, 0, 1, 0, 3, 0, 0, 0, 0, 0, 9, 0, 3, 0, 9}},
};

// The label handed to the lock and scratch guards, one for each pairing of kernel size and pixel
// depth.
const char* UnitOf(int size, int channels)
{
    if (size == 3)
        return channels == 1 ? "Apply3x3to8BPP" : "Apply3x3to24BPP";
    return channels == 1 ? "Apply5x5to8BPP" : "Apply5x5to24BPP";
}

// n x n tables of v x coefficient, each in its own 1024-byte block, freed on every path out.
class ProductTables
{
  public:
    explicit ProductTables(const char* unit) : m_unit(unit) {}

    // Fills table i * size + j for the coefficient at (startRow + i, startColumn + j); the caller
    // must have checked that the window lies inside the 5 x 5 grid. False means a block could not
    // be had, and the tables must then not be read.
    bool Build(const KernelSpec& spec, int size, int startRow, int startColumn)
    {
        for (int i = 0; i < size; ++i) {
            for (int j = 0; j < size; ++j) {
                palisk::ScratchBlock& block = m_blocks[i * size + j].emplace(1024, m_unit);
                if (!block)
                    return false;
                auto* table = reinterpret_cast<int32_t*>(block.data());
                const int32_t coefficient = spec.coefficients[startRow + i][startColumn + j];
                // 256 entries of four bytes fill the 1024-byte block exactly. The largest product
                // is 32768 x 255 in size, and 25 of them come to 208,896,000, so the sums fit 32
                // bits.
                for (int32_t v = 0; v < 256; ++v)
                    table[v] = v * coefficient;
            }
        }
        return true;
    }

    // Valid only after Build has succeeded, and with the same size, since size is part of the
    // block index: (1, 2) is block 5 for a 3 x 3 kernel but block 7 for a 5 x 5 one.
    const int32_t* at(int i, int j, int size) const
    {
        return reinterpret_cast<const int32_t*>(m_blocks[i * size + j]->data());
    }

  private:
    const char* m_unit;
    std::optional<palisk::ScratchBlock> m_blocks[25];
};

// The shared body of the four routines. Size and Channels are compile-time constants, so the
// kernel and channel loops have fixed counts; the start selects a Size x Size window of the
// coefficient grid and is (0, 0) for 5 x 5.
template <int Size, int Channels>
VeloqErrorCode ApplyKernel(StatusControlBlock* status, MemoryHandle image, MemoryHandle* result,
                           const KernelSpec* spec, int startRow, int startColumn)
{
    constexpr int kHalf = Size / 2;
    const char* unit = UnitOf(Size, Channels);
    if (image == nullptr || result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    // A start outside the grid would read past the coefficients; a divisor of 0 has no result.
    if (spec == nullptr || startRow < 0 || startColumn < 0 || startRow + Size > 5 ||
        startColumn + Size > 5 || spec->divisor == 0)
        return VE_INVALID_PARAMETER;
    ProgressReporter progress(status);
    progress.ReportStart();

    DibLayout layout;
    {
        // This lock lasts only for the layout check; the scope ends it before CopyDib is called,
        // and the image is locked again for the filtering.
        palisk::LockedBlock source(image, unit);
        if (!source || !ReadDibLayout(source.data(), source.size(), DibCheck::Pixels, &layout))
            return VE_INVALID_PARAMETER;
    }
    // The depth must match because the loops step Channels bytes per pixel. Only the height has a
    // minimum; a narrow image, even one pixel wide, works through the repeated edge pixels.
    if (layout.bits != 8 * Channels || layout.height < Size)
        return VE_INVALID_PARAMETER;

    ProductTables tables(unit);
    if (!tables.Build(*spec, Size, startRow, startColumn))
        return VE_OUT_OF_MEMORY;

    const int64_t width = layout.width;
    const int64_t height = layout.height;
    // One padded row: a 24-bit image 10 pixels wide needs (10 + 4) x 3 = 42 bytes per row with a 5
    // x 5 kernel, and five such rows.
    const uint64_t lineBytes = static_cast<uint64_t>(width + 2 * kHalf) * Channels;
    palisk::ScratchBlock buffers(lineBytes * Size, unit);
    if (!buffers)
        return VE_OUT_OF_MEMORY;
    MemoryHandle copy = nullptr;
    // Copying the whole image supplies the header, any colour table and the row padding of the
    // result; the loops below overwrite just the pixel bytes.
    VeloqErrorCode code = CopyDib(image, &copy);
    // The image has already passed the layout check, so a refusal of the parameter at this point
    // is reported as a lack of memory.
    if (code != VE_SUCCESS)
        return code == VE_INVALID_PARAMETER ? VE_OUT_OF_MEMORY : code;
    palisk::OwnedBlock made(copy, unit);
    palisk::LockedBlock source(image, unit);
    palisk::LockedBlock output(made.get(), unit);
    if (!source || !output)
        return VE_OUT_OF_MEMORY;
    // Input comes from the original, not from the copy: rows r - kHalf to r - 1 of the copy
    // already hold filtered values when row r is computed.
    const BYTE* in = DibPixels(source.data(), layout);
    BYTE* out = DibPixels(output.data(), layout);
    const int32_t divisor = spec->divisor;
    const int32_t offset = spec->offset;

    progress.SetTotal(static_cast<int32_t>(height));
    for (int64_t r = 0; r < height; ++r) {
        // Returning here leaves the result null; the guards give up the locks, the buffers and the
        // unfinished copy.
        if (progress.ReportUnit(static_cast<int32_t>(r)))
            return VE_CANCELLED;
        // Buffer i holds storage row r - half + i (clamped), its edge pixels repeated half times
        // on each side, so that the inner loop needs no bounds.
        for (int i = 0; i < Size; ++i) {
            // With a 5 x 5 kernel at r = 0 the wanted rows -2, -1, 0, 1, 2 become 0, 0, 0, 1, 2.
            const int64_t row = std::clamp<int64_t>(r - kHalf + i, 0, height - 1);
            const BYTE* from = in + static_cast<uint64_t>(row) * layout.stride;
            BYTE* line = buffers.data() + lineBytes * i;
            std::memcpy(line + kHalf * Channels, from, static_cast<uint64_t>(width) * Channels);
            for (int e = 0; e < kHalf; ++e) {
                std::memcpy(line + e * Channels, from, Channels);
                std::memcpy(line + (kHalf + width + e) * Channels, from + (width - 1) * Channels,
                            Channels);
            }
        }
        BYTE* target = out + static_cast<uint64_t>(r) * layout.stride;
        for (int64_t x = 0; x < width; ++x) {
            for (int c = 0; c < Channels; ++c) {
                int32_t sum = 0;
                for (int i = 0; i < Size; ++i) {
                    // Starts at padded column x, which is image column x - kHalf, so j = kHalf
                    // lands on the pixel itself. Stepping by Channels keeps the sum within one
                    // colour channel.
                    const BYTE* line = buffers.data() + lineBytes * i + x * Channels + c;
                    for (int j = 0; j < Size; ++j)
                        sum += tables.at(i, j, Size)[line[j * Channels]];
                }
                // Filter 30 on a flat area of 100 sums to 9700, and 9700 / 97 gives 100 again.
                // Filter 40 on the same area gives 255 + 100 = 355, which the clamp brings to 255.
                const int32_t value = offset + sum / divisor;
                target[x * Channels + c] = static_cast<BYTE>(std::clamp(value, 0, 255));
            }
        }
    }

    progress.ReportEnd();
    // Unlocked before the handle is released to the caller, who thus receives it without this
    // routine's lock on it.
    output.Unlock();
    *result = made.Release();
    return VE_SUCCESS;
}

} // namespace

// Searches the table in order and falls back to the last row, so 0 and an unlisted number such as
// 9 both give the 5 x 5 kernel with divisor 49. A null spec is allowed when only the size is
// wanted.
int KernelSpecForFilter(int filter, KernelSpec* spec)
{
    const FilterRow* row = std::end(kFilters) - 1;
    for (const FilterRow& candidate : kFilters) {
        if (candidate.filter == filter && candidate.filter != 0) {
            row = &candidate;
            break;
        }
    }
    if (spec != nullptr) {
        *spec = {};
        spec->divisor = row->divisor;
        spec->offset = row->offset;
        // The values are packed size to a row while the grid has five columns: value 3 of a 3 x 3
        // kernel goes to row 1, column 0. Cells outside the kernel stay 0 from the reset above.
        for (int i = 0; i < row->size; ++i) {
            for (int j = 0; j < row->size; ++j)
                spec->coefficients[i][j] = row->values[i * row->size + j];
        }
    }
    return row->size;
}

VeloqErrorCode ApplyKernelFilter(StatusControlBlock* status, MemoryHandle image,
                                 MemoryHandle* result, int pixelBits, int filter)
{
    if (image == nullptr || result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    // Filled for every filter number, so an unknown number is not an error here.
    KernelSpec spec;
    const int size = KernelSpecForFilter(filter, &spec);
    MemoryHandle filtered = nullptr;
    VeloqErrorCode code;
    if (pixelBits == 24)
        code = size == 3 ? Apply3x3To24Bpp(status, image, &filtered, &spec, 0, 0)
                         : Apply5x5To24Bpp(status, image, &filtered, &spec);
    else
        code = size == 3 ? Apply3x3To8Bpp(status, image, &filtered, &spec, 0, 0)
                         : Apply5x5To8Bpp(status, image, &filtered, &spec);
    // The caller's handle is set on success only; with any other code it stays null.
    if (code == VE_SUCCESS)
        *result = filtered;
    return code;
}

VeloqErrorCode Apply3x3To8Bpp(StatusControlBlock* status, MemoryHandle image, MemoryHandle* result,
                              const KernelSpec* spec, int startRow, int startColumn)
{
    // The start may move the 3 x 3 window to rows and columns 0..2 of the grid, so (1, 1) uses the
    // middle of a 5 x 5 kernel.
    return ApplyKernel<3, 1>(status, image, result, spec, startRow, startColumn);
}

VeloqErrorCode Apply3x3To24Bpp(StatusControlBlock* status, MemoryHandle image, MemoryHandle* result,
                               const KernelSpec* spec, int startRow, int startColumn)
{
    return ApplyKernel<3, 3>(status, image, result, spec, startRow, startColumn);
}

VeloqErrorCode Apply5x5To8Bpp(StatusControlBlock* status, MemoryHandle image, MemoryHandle* result,
                              const KernelSpec* spec)
{
    // A 5 x 5 window fits the grid only at (0, 0), hence no start parameters.
    return ApplyKernel<5, 1>(status, image, result, spec, 0, 0);
}

VeloqErrorCode Apply5x5To24Bpp(StatusControlBlock* status, MemoryHandle image, MemoryHandle* result,
                               const KernelSpec* spec)
{
    return ApplyKernel<5, 3>(status, image, result, spec, 0, 0);
}
