#include <vdib/rotate.h>
#include <vdibcore/dib_layout.h>
#include <vdibcore/packed_dib.h>
#include <vdibcore/packed_index.h>
#include <vdibcore/palette_search.h>
#include <vdibcore/progress_reporter.h>

#include <palisk_guards.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr const char* kUnit = "ROTATE";

// Below this the angle is reduced by repeated subtraction, as the turn is defined; far above it
// that loop would never end (or never change the value), and the exact remainder is taken.
constexpr double kSubtractionLimit = 360.0 * 65536.0;

// Whether the angle is accepted, and the clockwise angle in [0.01, 360) that it turns by.
bool NormaliseAngle(double angle, int clockwise, double* turn)
{
    if (!std::isfinite(angle))
        return false;
    angle = std::fabs(angle);
    if (angle >= kSubtractionLimit)
        angle = std::fmod(angle, 360.0);
    while (angle >= 360.0)
        angle -= 360.0;
    if (angle < 0.01 || (clockwise != 0 && clockwise != 1))
        return false;
    *turn = clockwise == 0 ? 360.0 - angle : angle;
    return true;
}

// A block for the new image: the source's header and colour table, and room for exactly the
// new rows (never the source's size: a turned image of 1, 4 or 8 bits may need more).
MemoryHandle NewOutput(const DibLayout& layout, int64_t width, int64_t height)
{
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX)
        return nullptr;
    uint64_t bytes = PackedDibBytes(static_cast<uint64_t>(width), static_cast<uint64_t>(height),
                                    layout.bits, layout.colours);
    if (bytes == 0)
        return nullptr;
    return PLK_GlobalAlloc(palisk::kMoveableZeroed, static_cast<unsigned long>(bytes), kUnit,
                           __LINE__);
}

// The source's header with the new sides, in the 40-byte uncompressed form, and its colour
// table; answers the new stride.
uint64_t WriteOutputHeader(BYTE* output, const BYTE* source, const DibLayout& layout, int64_t width,
                           int64_t height)
{
    std::memcpy(output, source, kDibHeaderBytes + 4 * layout.colours);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(output);
    uint64_t stride = DibStride(static_cast<uint64_t>(width), layout.bits);
    header->biSize = kDibHeaderBytes;
    header->biWidth = static_cast<LONG>(width);
    header->biHeight = static_cast<LONG>(height);
    header->biCompression = BI_RGB;
    header->biSizeImage = static_cast<DWORD>(stride * static_cast<uint64_t>(height));
    return stride;
}

// Quarter and half turns, pixel for pixel, in storage coordinates (rows from the bottom).
VeloqErrorCode TurnExactly(ProgressReporter& progress, const BYTE* source, const DibLayout& layout,
                           int quarters, MemoryHandle* result)
{
    const int64_t width = layout.width;
    const int64_t height = layout.height;
    const int64_t newWidth = quarters == 2 ? width : height;
    const int64_t newHeight = quarters == 2 ? height : width;
    palisk::OwnedBlock made(NewOutput(layout, newWidth, newHeight), kUnit);
    if (!made)
        return VE_OUT_OF_MEMORY;
    palisk::LockedBlock output(made.get(), kUnit);
    if (!output)
        return VE_OUT_OF_MEMORY;
    const uint64_t stride = WriteOutputHeader(output.data(), source, layout, newWidth, newHeight);
    BYTE* outRows = output.data() + layout.pixelOffset;
    const BYTE* rows = source + layout.pixelOffset;
    const uint32_t bits = layout.bits;

    progress.SetTotal(static_cast<int32_t>(height));
    for (int64_t r = 0; r < height; ++r) {
        if (progress.ReportUnit(static_cast<int32_t>(r)))
            return VE_CANCELLED;
        const BYTE* in = rows + static_cast<uint64_t>(r) * layout.stride;
        for (int64_t x = 0; x < width; ++x) {
            // Clockwise as displayed: a quarter turn makes the top row the right column, three
            // quarters make it the left column, a half turn reverses both axes.
            int64_t toX;
            int64_t toRow;
            if (quarters == 1) {
                toX = r;
                toRow = width - 1 - x;
            } else if (quarters == 2) {
                toX = width - 1 - x;
                toRow = height - 1 - r;
            } else {
                toX = height - 1 - r;
                toRow = x;
            }
            BYTE* out = outRows + static_cast<uint64_t>(toRow) * stride;
            if (bits == 24)
                std::memcpy(out + 3 * toX, in + 3 * x, 3);
            else
                vdibcore::WritePackedIndex(out, toX, bits, vdibcore::ReadPackedIndex(in, x, bits));
        }
    }
    progress.ReportEnd();
    output.Unlock();
    *result = made.Release();
    return VE_SUCCESS;
}

enum class Kind
{
    // Blue, green and red interpolated.
    TrueColour,
    // 8-bit grey ramp: the value interpolated.
    Grey,
    // 1, 4 or 8 bits: the entries' colours interpolated and mapped back to an index.
    Palette,
};

// A palette cache that is destroyed on every path out.
class SearchCache
{
  public:
    explicit SearchCache(int count) : m_cache(CreatePaletteSearchCache(count)) {}
    ~SearchCache() { DestroyPaletteSearchCache(m_cache); }
    SearchCache(const SearchCache&) = delete;
    SearchCache& operator=(const SearchCache&) = delete;
    bool Ready() { return m_cache != nullptr && LockPaletteSearchCache(m_cache) == VE_SUCCESS; }
    PaletteSearchCache* get() const { return m_cache; }

  private:
    PaletteSearchCache* m_cache;
};

struct Interpolation
{
    Kind kind;
    uint32_t bits;
    bool edgeBlend;
    int64_t width;
    int64_t height;
    const BYTE* rows;
    uint64_t stride;
    // Blue, green, red of the background; its index for palette images.
    int background[3];
    uint32_t backgroundIndex;
    // Palette images: every index's colour (blue, green, red), black past the table.
    int colours[256][3];
    const BYTE* table;
    int count;
    PaletteSearchCache* cache;
};

// Channels of source pixel (x, row): the background outside the source.
void Sample(const Interpolation& in, int64_t x, int64_t row, int channels[3])
{
    if (x < 0 || row < 0 || x >= in.width || row >= in.height) {
        channels[0] = in.background[0];
        channels[1] = in.background[1];
        channels[2] = in.background[2];
        return;
    }
    const BYTE* line = in.rows + static_cast<uint64_t>(row) * in.stride;
    switch (in.kind) {
    case Kind::TrueColour:
        channels[0] = line[3 * x];
        channels[1] = line[3 * x + 1];
        channels[2] = line[3 * x + 2];
        break;
    case Kind::Grey:
        channels[0] = line[x];
        break;
    case Kind::Palette: {
        const int* colour = in.colours[vdibcore::ReadPackedIndex(line, x, in.bits)];
        channels[0] = colour[0];
        channels[1] = colour[1];
        channels[2] = colour[2];
        break;
    }
    }
}

// Output pixel x of an output row from source position (sx, sy) in 1024ths.
void Interpolate(const Interpolation& in, int64_t sx, int64_t sy, BYTE* out, int64_t x)
{
    const int64_t ix = sx >> 10;
    const int64_t iy = sy >> 10;
    const int channels = in.kind == Kind::Grey ? 1 : 3;
    int value[3] = {in.background[0], in.background[1], in.background[2]};
    if (ix >= -1 && iy >= -1 && ix < in.width && iy < in.height) {
        int64_t fx = sx - ix * 1024;
        int64_t fy = sy - iy * 1024;
        // Without the blend the fractions are forced so that outside neighbours weigh nothing.
        if (!in.edgeBlend) {
            if (ix < 0)
                fx = 1024;
            if (ix + 1 >= in.width)
                fx = 0;
            if (iy < 0)
                fy = 1024;
            if (iy + 1 >= in.height)
                fy = 0;
        }
        int p00[3], p10[3], p01[3], p11[3];
        Sample(in, ix, iy, p00);
        Sample(in, ix + 1, iy, p10);
        Sample(in, ix, iy + 1, p01);
        Sample(in, ix + 1, iy + 1, p11);
        for (int c = 0; c < channels; ++c) {
            int64_t top = p00[c] + (((p10[c] - p00[c]) * fx) >> 10);
            int64_t bottom = p01[c] + (((p11[c] - p01[c]) * fx) >> 10);
            value[c] = static_cast<int>(top + (((bottom - top) * fy) >> 10));
        }
    } else if (in.kind == Kind::Palette) {
        vdibcore::WritePackedIndex(out, x, in.bits, in.backgroundIndex);
        return;
    }
    switch (in.kind) {
    case Kind::TrueColour:
        out[3 * x] = static_cast<BYTE>(value[0]);
        out[3 * x + 1] = static_cast<BYTE>(value[1]);
        out[3 * x + 2] = static_cast<BYTE>(value[2]);
        break;
    case Kind::Grey:
        out[x] = static_cast<BYTE>(value[0]);
        break;
    case Kind::Palette:
        vdibcore::WritePackedIndex(
            out, x, in.bits,
            FindNearestColor(static_cast<BYTE>(value[2]), static_cast<BYTE>(value[1]),
                             static_cast<BYTE>(value[0]), in.table, in.count, 4, in.cache));
        break;
    }
}

VeloqErrorCode TurnFreely(ProgressReporter& progress, MemoryHandle image, const BYTE* source,
                          const DibLayout& layout, double angle, BYTE red, BYTE green, BYTE blue,
                          bool edgeBlend, MemoryHandle* result)
{
    // Pi as the turn has always taken it.
    const double theta = angle * 0.005555555555555556 * 3.14159;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const int64_t width = layout.width;
    const int64_t height = layout.height;
    const double w = static_cast<double>(width);
    const double h = static_cast<double>(height);
    const double newWidthExact = w * std::fabs(c) + h * std::fabs(s) + 0.5;
    const double newHeightExact = w * std::fabs(s) + h * std::fabs(c) + 0.5;
    if (newWidthExact >= 2147483648.0 || newHeightExact >= 2147483648.0)
        return VE_OUT_OF_MEMORY;
    const auto newWidth = static_cast<int64_t>(newWidthExact);
    const auto newHeight = static_cast<int64_t>(newHeightExact);

    std::unique_ptr<Interpolation> interpolation(new (std::nothrow) Interpolation());
    if (!interpolation)
        return VE_OUT_OF_MEMORY;
    Interpolation& in = *interpolation;
    in.bits = layout.bits;
    in.edgeBlend = edgeBlend;
    in.width = width;
    in.height = height;
    in.rows = source + layout.pixelOffset;
    in.stride = layout.stride;
    in.background[0] = blue;
    in.background[1] = green;
    in.background[2] = red;
    in.kind = layout.bits == 24 ? Kind::TrueColour : IsGreyDib(image) ? Kind::Grey : Kind::Palette;
    if (in.kind == Kind::Grey)
        in.background[0] = in.background[1] = in.background[2] = blue;

    // The accelerator serves the entries the table really has that a pixel can name.
    const uint64_t nameable = uint64_t{1} << (layout.bits <= 8 ? layout.bits : 0);
    in.count = static_cast<int>(layout.colours < nameable ? layout.colours : nameable);
    SearchCache cache(in.kind == Kind::Palette ? in.count : 0);
    if (in.kind == Kind::Palette) {
        if (!cache.Ready())
            return VE_OUT_OF_MEMORY;
        in.cache = cache.get();
        in.table = source + kDibHeaderBytes;
        for (int i = 0; i < in.count; ++i) {
            in.colours[i][0] = in.table[4 * i];
            in.colours[i][1] = in.table[4 * i + 1];
            in.colours[i][2] = in.table[4 * i + 2];
        }
        in.backgroundIndex = FindNearestColor(red, green, blue, in.table, in.count, 4, in.cache);
    }

    // One multiply per table entry: every pixel's source position is then two additions.
    palisk::ScratchBlock columnCos(sizeof(int64_t) * static_cast<uint64_t>(newWidth), kUnit);
    palisk::ScratchBlock columnSin(sizeof(int64_t) * static_cast<uint64_t>(newWidth), kUnit);
    palisk::ScratchBlock rowCos(sizeof(int64_t) * static_cast<uint64_t>(newHeight), kUnit);
    palisk::ScratchBlock rowSin(sizeof(int64_t) * static_cast<uint64_t>(newHeight), kUnit);
    if (!columnCos || !columnSin || !rowCos || !rowSin)
        return VE_OUT_OF_MEMORY;
    auto* xc = reinterpret_cast<int64_t*>(columnCos.data());
    auto* xs = reinterpret_cast<int64_t*>(columnSin.data());
    auto* yc = reinterpret_cast<int64_t*>(rowCos.data());
    auto* ys = reinterpret_cast<int64_t*>(rowSin.data());
    const int64_t halfWidth = newWidth / 2;
    const double halfHeight = static_cast<double>(newHeight) / 2;
    for (int64_t x = 0; x < newWidth; ++x) {
        const auto dx = static_cast<double>(x - halfWidth);
        xc[x] = static_cast<int64_t>(dx * c * 1024);
        xs[x] = static_cast<int64_t>(dx * s * 1024);
    }
    for (int64_t y = 0; y < newHeight; ++y) {
        const double dy = static_cast<double>(y) - halfHeight;
        yc[y] = static_cast<int64_t>(dy * c * 1024);
        ys[y] = static_cast<int64_t>(dy * s * 1024);
    }
    const int64_t centreX = width / 2 * 1024;
    const int64_t centreY = height / 2 * 1024;

    palisk::OwnedBlock made(NewOutput(layout, newWidth, newHeight), kUnit);
    if (!made)
        return VE_OUT_OF_MEMORY;
    palisk::LockedBlock output(made.get(), kUnit);
    if (!output)
        return VE_OUT_OF_MEMORY;
    const uint64_t stride = WriteOutputHeader(output.data(), source, layout, newWidth, newHeight);
    BYTE* outRows = output.data() + layout.pixelOffset;

    progress.SetTotal(static_cast<int32_t>(newHeight));
    for (int64_t y = 0; y < newHeight; ++y) {
        if (progress.ReportUnit(static_cast<int32_t>(y)))
            return VE_CANCELLED;
        BYTE* out = outRows + static_cast<uint64_t>(y) * stride;
        for (int64_t x = 0; x < newWidth; ++x)
            Interpolate(in, xc[x] - ys[y] + centreX, xs[x] + yc[y] + centreY, out, x);
    }
    progress.ReportEnd();
    output.Unlock();
    *result = made.Release();
    return VE_SUCCESS;
}

} // namespace

VeloqErrorCode RotateDib(StatusControlBlock* status, MemoryHandle image, MemoryHandle* result,
                         double angle, int clockwise, BYTE red, BYTE green, BYTE blue,
                         BOOL edgeBlend)
{
    if (image == nullptr || result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    double turn = 0;
    if (!NormaliseAngle(angle, clockwise, &turn))
        return VE_INVALID_PARAMETER;

    palisk::LockedBlock source(image, kUnit);
    DibLayout layout;
    if (!source || !ReadDibLayout(source.data(), source.size(), DibCheck::Pixels, &layout))
        return VE_INVALID_PARAMETER;
    // 16- and 32-bit images are refused: zero pixels would not be their turned picture.
    if (layout.bits != 1 && layout.bits != 4 && layout.bits != 8 && layout.bits != 24)
        return VE_INVALID_PARAMETER;

    ProgressReporter progress(status);
    progress.ReportStart();
    if (turn == 90.0 || turn == 180.0 || turn == 270.0)
        return TurnExactly(progress, source.data(), layout, static_cast<int>(turn / 90), result);
    return TurnFreely(progress, image, source.data(), layout, turn, red, green, blue,
                      edgeBlend != 0, result);
}

VeloqErrorCode RotateDib(MemoryHandle image, MemoryHandle* result, double angle, int mode)
{
    if (mode != 0 && mode != 1) {
        if (result != nullptr)
            *result = nullptr;
        return VE_INVALID_PARAMETER;
    }
    return RotateDib(nullptr, image, result, angle, mode == 1 ? 1 : 0, 0, 0, 0, FALSE);
}
