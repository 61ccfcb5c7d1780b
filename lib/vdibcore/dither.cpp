/*
 * Turns a 4, 8 or 24-bit packed DIB into a new 4, 8 or 24-bit one by nearest colour, ordered
 * dithering or error diffusion. DitherDib checks its arguments, builds the header, colour table
 * and lookup tables once, then works from the top row down. Each row is widened to blue, green,
 * red triples, converted into a scratch row by DiffuseRow or TargetRow, and copied to its place in
 * the new image. Only diffusion carries anything from row to row, in two error buffers that swap
 * roles. The caller gets the new block only after the last row.
 */
#include <vdibcore/dither.h>

#include <vdibcore/dib_layout.h>
#include <vdibcore/palette_search.h>
#include <vdibcore/progress_reporter.h>

#include <palisk_guards.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace {

constexpr const char* kUnit = "Dither";

// The default 4-bit table, NewDib's, as red, green, blue.
constexpr BYTE kVgaColours[16][3] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

// A 4 x 4 threshold pattern holding each of 0 to 15 once; DitherThreshold nests it in itself to
// get 16 x 16.
constexpr int kBayer[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

BYTE Clamp(int64_t value)
{
    return static_cast<BYTE>(std::clamp<int64_t>(value, 0, 255));
}

// Channels of a 24-bit target: the top bits repeated below.
BYTE Quantise(int precision, int channel, BYTE value)
{
    if (precision != 15 && precision != 16)
        return value;
    // Channel 1 is green, which keeps six bits at precision 16, while the others keep five.
    // Repeating the top bits below lets 255 stay 255; a five-bit 100 becomes 96 | 3 = 99.
    if (precision == 16 && channel == 1)
        return static_cast<BYTE>((value & 0xFC) | (value >> 6));
    return static_cast<BYTE>((value & 0xF8) | (value >> 5));
}

// Owns the search cache for one run. A count of 0, used for 24-bit targets, creates none.
class SearchCache
{
  public:
    explicit SearchCache(int count) : m_cache(count > 0 ? CreatePaletteSearchCache(count) : nullptr)
    {
    }
    ~SearchCache() { DestroyPaletteSearchCache(m_cache); }
    SearchCache(const SearchCache&) = delete;
    SearchCache& operator=(const SearchCache&) = delete;
    // Also takes the lock, so it has to succeed before the pointer from get goes to a search.
    bool Ready() { return m_cache != nullptr && LockPaletteSearchCache(m_cache) == VE_SUCCESS; }
    PaletteSearchCache* get() const { return m_cache; }

  private:
    PaletteSearchCache* m_cache;
};

// The settings and tables that the row routines read. DitherDib fills them before the first row,
// and the cache pointer is borrowed from its SearchCache.
struct Dither
{
    int targetBits;
    int precision;
    int method;
    bool defaultTable;
    // The target table as blue, green, red triples, and how many entries the search considers.
    BYTE working[256 * 3];
    int count;
    PaletteSearchCache* cache;
    // Source colours of palette sources (blue, green, red), black past the table.
    BYTE sourceColours[256][3];
    uint32_t sourceBits;
    // Ordered dithering.
    int threshold[16][16];
    BYTE level[256];
    BYTE remainder[256];
    // Error diffusion of palette targets: portions of e at [e + 255].
    DitherPortions portions[511];
    bool scaled;
    int64_t strength;
};

// Widens one stored row to triples, so the later steps need not know the source depth. In 4-bit
// rows the even pixel is the high half of the byte.
void SourceRow(const Dither& d, const BYTE* in, int64_t width, BYTE* colours)
{
    for (int64_t x = 0; x < width; ++x) {
        const BYTE* colour;
        if (d.sourceBits == 24)
            colour = in + 3 * x;
        else if (d.sourceBits == 8)
            colour = d.sourceColours[in[x]];
        else
            colour = d.sourceColours[(x & 1) ? in[x >> 1] & 0x0F : in[x >> 1] >> 4];
        std::memcpy(colours + 3 * x, colour, 3);
    }
}

// Writes one pixel: a 24-bit target takes bgr and ignores index, a palette target the reverse. The
// 4-bit branches keep the other half of the byte, since two pixels share it.
void Store(const Dither& d, BYTE* out, int64_t x, const BYTE bgr[3], int index)
{
    if (d.targetBits == 24) {
        std::memcpy(out + 3 * x, bgr, 3);
    } else if (d.targetBits == 8) {
        out[x] = static_cast<BYTE>(index);
    } else if (x & 1) {
        out[x >> 1] = static_cast<BYTE>((out[x >> 1] & 0xF0) | (index & 0x0F));
    } else {
        out[x >> 1] = static_cast<BYTE>((out[x >> 1] & 0x0F) | (index & 0x0F) << 4);
    }
}

int Nearest(const Dither& d, const BYTE bgr[3])
{
    return FindNearestColor(bgr[2], bgr[1], bgr[0], d.working, d.count, 3, d.cache);
}

// Picks an index of the default table directly, without a search; t is the threshold of the
// pixel's place in the pattern.
int Ordered(const Dither& d, const BYTE bgr[3], int t)
{
    const int b = bgr[0];
    const int g = bgr[1];
    const int r = bgr[2];
    if (d.targetBits == 8) {
        // A channel lies level steps of 51 up plus a remainder, and t, from 0 to 50, decides
        // whether to go one step higher. 128 is level 2 with remainder 26, so it becomes 3 where t
        // < 26 and 2 elsewhere. 255 has remainder 0 and stays at 5.
        auto step = [&](int v) { return d.level[v] + (t < d.remainder[v] ? 1 : 0); };
        return step(r) + 36 * step(b) + 6 * step(g);
    }
    // Greys mix two neighbours among black (0), 128 (8), 192 (7) and white (15). Index 8 is darker
    // than 7, so the order of the indices is not that of brightness.
    if (r == g && g == b) {
        const int e = r;
        if (e < 128)
            return (t >> 1) < e ? 8 : 0;
        if (e <= 191)
            return 128 + (t >> 2) < e ? 7 : 8;
        return e < 192 + (t >> 2) ? 7 : 15;
    }
    // Bits 1, 2 and 4 switch on red, green and blue, and 8 selects the bright half of the table.
    // Red 255, green 100, blue 0 gives 11, yellow, at t = 50 but 9, red, at t = 150.
    int index = (t < r ? 1 : 0) + (t < g ? 2 : 0) + (t < b ? 4 : 0);
    return index + (r > 128 || g > 128 || b > 128 ? 8 : 0);
}

// One row, left to right. above holds the errors that arrive from the row above (one pixel of
// margin each side), below collects those for the next row.
void DiffuseRow(const Dither& d, const BYTE* colours, int64_t width, const int16_t* above,
                int16_t* below, BYTE* out)
{
    // The slots of the first pixel take additions before any store reaches them.
    std::fill(below, below + 6, 0);
    int carry[3] = {0, 0, 0};
    for (int64_t x = 0; x < width; ++x) {
        // Slot x + 1 belongs to pixel x because of the margin. In below, left therefore points at
        // pixel x - 1, left + 3 at x and left + 6 at x + 1.
        const int16_t* from = above + 3 * (x + 1);
        int16_t* left = below + 3 * x;
        BYTE value[3];
        for (int c = 0; c < 3; ++c) {
            int64_t incoming = from[c] + carry[c];
            // The strength acts on the errors as they arrive, with 256 as full strength, and only
            // for palette targets.
            if (d.targetBits != 24 && d.scaled)
                incoming = (d.strength * incoming) >> 8;
            value[c] = Clamp(colours[3 * x + c] + incoming);
        }
        if (d.targetBits == 24) {
            BYTE quantised[3];
            for (int c = 0; c < 3; ++c) {
                quantised[c] = Quantise(d.precision, c, value[c]);
                // The two pairs below each share out half the error, giving 7/16 right, 3/16 below
                // left, 5/16 below and 1/16 below right. An error of 4 has half = 2 and sends 1 to
                // each of the four.
                const int half = (value[c] - quantised[c]) >> 1;
                const int right = (half * 7) >> 3;
                const int down = (half * 5) >> 3;
                carry[c] = right;
                left[c] = static_cast<int16_t>(left[c] + (half - down));
                left[3 + c] = static_cast<int16_t>(left[3 + c] + down);
                // This is a store, not an addition: no earlier pixel of the row has reached this
                // slot, and it still holds the errors of an older row.
                left[6 + c] = static_cast<int16_t>(half - right);
            }
            Store(d, out, x, quantised, 0);
            continue;
        }
        const int index = Nearest(d, value);
        const BYTE* entry = d.working + 3 * index;
        for (int c = 0; c < 3; ++c) {
            // Both values are bytes, so the difference is -255 to 255 and the index 0 to 510.
            const DitherPortions& p = d.portions[value[c] - entry[c] + 255];
            carry[c] = p.right;
            left[c] = static_cast<int16_t>(left[c] + p.belowLeft);
            left[3 + c] = static_cast<int16_t>(left[3 + c] + p.below);
            left[6 + c] = static_cast<int16_t>(p.belowRight);
        }
        Store(d, out, x, value, index);
    }
}

// Converts a row whose pixels do not affect each other. A 24-bit target is only quantised,
// whichever of the two methods was asked for.
void TargetRow(const Dither& d, const BYTE* colours, int64_t width, int64_t rowPhase, BYTE* out)
{
    for (int64_t x = 0; x < width; ++x) {
        const BYTE* bgr = colours + 3 * x;
        if (d.targetBits == 24) {
            const BYTE quantised[3] = {Quantise(d.precision, 0, bgr[0]),
                                       Quantise(d.precision, 1, bgr[1]),
                                       Quantise(d.precision, 2, bgr[2])};
            Store(d, out, x, quantised, 0);
        } else if (d.method == kDitherOrdered) {
            Store(d, out, x, bgr, Ordered(d, bgr, d.threshold[x % 16][rowPhase]));
        } else {
            Store(d, out, x, bgr, Nearest(d, bgr));
        }
    }
}

} // namespace

// The low two bits of p and q choose the main step and the next two the fine one. For p = 1, q =
// 0, m = 16 * 12 + 0 = 192, which gives 38 for 8-bit targets and 191 for 4-bit ones. The results
// span 0 to 50 and 0 to 253.
int DitherThreshold(int targetBits, int p, int q)
{
    p &= 15;
    q &= 15;
    // f x (b1 + b2 / 16) rounded half up, with f = 25 / 8 or 127 / 8, in exact integers.
    const int m = 16 * kBayer[4 * (p % 4) + q % 4] + kBayer[4 * (p / 4) + q / 4];
    const int f = targetBits == 8 ? 25 : 127;
    return (f * m + 64) / 128;
}

// Splits e into about 1/16, 3/16, 5/16 and 7/16. Each part is taken from what the earlier ones
// left, and right gets the rest, so the four add up to e exactly: 100 gives 6, 19, 31 and 44.
DitherPortions DitherErrorPortions(int e)
{
    DitherPortions p;
    p.belowRight = (e + 8) / 16;
    p.belowLeft = (2 * (e - p.belowRight) + 5) / 10;
    p.below = (5 * (e - p.belowRight - p.belowLeft) + 6) / 12;
    p.right = e - p.belowRight - p.belowLeft - p.below;
    return p;
}

// Percent to a factor over 256, rounded: 100 gives 256. With reduce, three quarters are used, so
// 100 becomes 75 and gives 192.
int64_t DitherStrengthFactor(int strength, BOOL reduce)
{
    int64_t s = strength;
    if (reduce)
        s = (s * 3) >> 2;
    return (s * 256 + 50) / 100;
}

VeloqErrorCode DitherDib(StatusControlBlock* status, MemoryHandle source, MemoryHandle* result,
                         int targetBits, int precision, const RGBQUAD* palette, int method,
                         BOOL reduce, int paletteSize, int strength)
{
    if (result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    if (source == nullptr)
        return VE_INVALID_PARAMETER;
    if (targetBits != 4 && targetBits != 8 && targetBits != 24)
        return VE_INVALID_PARAMETER;
    if (method != kDitherNearest && method != kDitherOrdered && method != kDitherDiffusion)
        return VE_INVALID_PARAMETER;
    // The ordered indices are those of the default tables; with another table they would name
    // other colours.
    if (method == kDitherOrdered && palette != nullptr && targetBits != 24)
        return VE_INVALID_PARAMETER;

    palisk::LockedBlock from(source, kUnit);
    DibLayout layout;
    if (!from || !ReadDibLayout(from.data(), from.size(), DibCheck::Pixels, &layout))
        return VE_INVALID_PARAMETER;
    // ReadDibLayout also accepts 1, 16 and 32 bits, which SourceRow cannot widen.
    if (layout.bits != 4 && layout.bits != 8 && layout.bits != 24)
        return VE_INVALID_PARAMETER;

    // The parentheses zero the whole struct; source colours past a short table rely on this to be
    // black.
    std::unique_ptr<Dither> work(new (std::nothrow) Dither());
    if (!work)
        return VE_OUT_OF_MEMORY;
    Dither& d = *work;
    d.targetBits = targetBits;
    d.precision = precision;
    d.method = method;
    d.sourceBits = layout.bits;
    const int entries = targetBits == 24 ? 0 : 1 << targetBits;
    // A count above the table would make the search read past it; 0 would make empty cells.
    const int64_t largest = int64_t{1} << targetBits;
    // For 24-bit targets this may be as large as 16777216. It goes into the header as it is, while
    // the search count stops at 256.
    const int64_t important = std::clamp<int64_t>(paletteSize, 1, largest);
    d.count = static_cast<int>(std::min<int64_t>(important, 256));

    ProgressReporter progress(status);
    progress.ReportStart();
    SearchCache cache(entries != 0 ? d.count : 0);
    if (entries != 0) {
        if (!cache.Ready())
            return VE_OUT_OF_MEMORY;
        d.cache = cache.get();
    }

    const int64_t width = layout.width;
    const int64_t height = layout.height;
    const uint64_t stride = DibStride(static_cast<uint64_t>(width), targetBits);
    const uint64_t bytes = PackedDibBytes(static_cast<uint64_t>(width),
                                          static_cast<uint64_t>(height), targetBits, entries);
    if (bytes == 0)
        return VE_OUT_OF_MEMORY;
    palisk::OwnedBlock made(PLK_GlobalAlloc(palisk::kMoveableZeroed,
                                            static_cast<unsigned long>(bytes), kUnit, __LINE__),
                            kUnit);
    if (!made)
        return VE_OUT_OF_MEMORY;
    // Declared after made, so on an early return this lock is released before the block's owner is
    // destroyed.
    palisk::LockedBlock to(made.get(), kUnit);
    if (!to)
        return VE_OUT_OF_MEMORY;
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(to.data());
    header->biSize = kDibHeaderBytes;
    header->biWidth = static_cast<LONG>(width);
    header->biHeight = static_cast<LONG>(height);
    header->biPlanes = 1;
    header->biBitCount = static_cast<WORD>(targetBits);
    header->biCompression = BI_RGB;
    header->biSizeImage = static_cast<DWORD>(stride * static_cast<uint64_t>(height));
    header->biClrUsed = static_cast<DWORD>(entries);
    header->biClrImportant = static_cast<DWORD>(important);

    RGBQUAD* table = DibColours(to.data());
    for (int i = 0; i < entries; ++i) {
        // A caller's palette must hold 16 or 256 entries to match the target depth, even when
        // paletteSize is smaller, since all of them are copied.
        if (palette != nullptr) {
            table[i] = palette[i];
        } else if (targetBits == 4) {
            table[i] = {kVgaColours[i][2], kVgaColours[i][1], kVgaColours[i][0], 0};
        } else if (i < 216) {
            // 36 x blue + 6 x green + red.
            table[i] = {static_cast<BYTE>(51 * (i / 36)), static_cast<BYTE>(51 * (i / 6 % 6)),
                        static_cast<BYTE>(51 * (i % 6)), 0};
        }
        table[i].rgbReserved = 0;
        d.working[3 * i] = table[i].rgbBlue;
        d.working[3 * i + 1] = table[i].rgbGreen;
        d.working[3 * i + 2] = table[i].rgbRed;
    }

    if (layout.bits <= 8) {
        const RGBQUAD* colours = DibColours(from.data());
        // biClrUsed may exceed 256, but sourceColours has room for no more.
        const uint64_t known = std::min<uint64_t>(layout.colours, 256);
        for (uint64_t i = 0; i < known; ++i) {
            d.sourceColours[i][0] = colours[i].rgbBlue;
            d.sourceColours[i][1] = colours[i].rgbGreen;
            d.sourceColours[i][2] = colours[i].rgbRed;
        }
    }
    if (method == kDitherOrdered) {
        for (int p = 0; p < 16; ++p) {
            for (int q = 0; q < 16; ++q)
                d.threshold[p][q] = DitherThreshold(targetBits, p, q);
        }
        for (int v = 0; v < 256; ++v) {
            d.level[v] = static_cast<BYTE>(v / 51);
            d.remainder[v] = static_cast<BYTE>(v - 51 * (v / 51));
        }
    }
    if (method == kDitherDiffusion) {
        for (int e = -255; e <= 255; ++e)
            d.portions[e + 255] = DitherErrorPortions(e);
        // The same reduction as in DitherStrengthFactor, so that a result of exactly 100 skips the
        // scaling: 134 with reduce gives 402 >> 2 = 100.
        const int64_t effective = reduce ? (int64_t{strength} * 3) >> 2 : strength;
        d.scaled = effective != 100;
        d.strength = DitherStrengthFactor(strength, reduce);
    }

    // One extra pixel on each side takes the errors of the first and last pixel that fall outside
    // the image; DiffuseRow does not read them back.
    const uint64_t errorBytes = static_cast<uint64_t>(width + 2) * 3 * sizeof(int16_t);
    palisk::ScratchBlock errorsA(errorBytes, kUnit);
    palisk::ScratchBlock errorsB(errorBytes, kUnit);
    palisk::ScratchBlock sourceRow(static_cast<uint64_t>(width) * 3, kUnit);
    palisk::ScratchBlock targetRow(stride, kUnit);
    if (!errorsA || !errorsB || !sourceRow || !targetRow)
        return VE_OUT_OF_MEMORY;
    auto* above = reinterpret_cast<int16_t*>(errorsA.data());
    auto* below = reinterpret_cast<int16_t*>(errorsB.data());

    const BYTE* rowsIn = DibPixels(from.data(), layout);
    BYTE* rowsOut = to.data() + kDibHeaderBytes + 4 * static_cast<uint64_t>(entries);
    progress.SetTotal(static_cast<int32_t>(height));
    for (int64_t y = 0; y < height; ++y) {
        // On a cancel *result is still null, and the guards release what was made so far.
        if (progress.ReportUnit(static_cast<int32_t>(y)))
            return VE_CANCELLED;
        // Rows from the top: storage row height - 1 - y.
        const uint64_t storage = static_cast<uint64_t>(height - 1 - y);
        SourceRow(d, rowsIn + storage * layout.stride, width, sourceRow.data());
        // Clears the row padding and the spare half byte of an odd 4-bit width, which the row
        // routines do not write.
        std::memset(targetRow.data(), 0, stride);
        if (method == kDitherDiffusion) {
            DiffuseRow(d, sourceRow.data(), width, above, below, targetRow.data());
            // What this row collected becomes what arrives at the next one.
            std::swap(above, below);
        } else {
            // The pattern is anchored to the storage row, so it is counted from the bottom of the
            // image.
            TargetRow(d, sourceRow.data(), width, static_cast<int64_t>(storage % 16),
                      targetRow.data());
        }
        std::memcpy(rowsOut + storage * stride, targetRow.data(), stride);
    }

    progress.ReportEnd();
    // Unlocked by hand, so that the caller receives a block that this routine no longer holds
    // locked.
    to.Unlock();
    from.Unlock();
    *result = made.Release();
    return VE_SUCCESS;
}
