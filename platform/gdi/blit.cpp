// Block transfers: the raster-operation row kernels, painting a region with a pattern, and
// BitBlt, StretchBlt, PatBlt, SetDIBitsToDevice and StretchDIBits over one transfer routine.

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "gdi/dib.h"
#include "gdi/metafile.h"
#include "gdi/paint.h"
#include "gdi/rop.h"

namespace kinemo::gdi {

namespace {

// Chooses between the shortcuts below and the general per-pixel route. Relaxed access is enough
// because no other data is published through the flag; a change made during a transfer may take
// effect between two rows, so both routes must give the same pixels.
std::atomic<bool> g_fastPaths{true};

} // namespace

bool fast_paths_enabled()
{
    return g_fastPaths.load(std::memory_order_relaxed);
}

void set_fast_paths(bool enabled)
{
    g_fastPaths.store(enabled, std::memory_order_relaxed);
}

namespace {

void xor_bytes(uint8_t* to, const uint8_t* from, size_t count)
{
    // Sixteen bytes a step in the compiler's vectors; the source never overlaps (a snapshot
    // stands in for an overlapping one).
    typedef uint8_t Block __attribute__((vector_size(16)));
    size_t i = 0;
    // Each pass covers 32 bytes and goes through memcpy because rows may start at any alignment.
    // For 70 bytes, two passes handle 64 and the loop after them the last 6.
    for (; i + 2 * sizeof(Block) <= count; i += 2 * sizeof(Block)) {
        Block a[2], b[2];
        std::memcpy(a, to + i, sizeof a);
        std::memcpy(b, from + i, sizeof b);
        a[0] ^= b[0];
        a[1] ^= b[1];
        std::memcpy(to + i, a, sizeof a);
    }
    for (; i < count; ++i)
        to[i] ^= from[i];
}

} // namespace

// Works out any raster operation pixel by pixel, with d as both operand and result. A null source
// or pattern row counts as zeros, and the mask drops result bits that the pixel format cannot
// hold.
void rop3_row_general(uint8_t code, uint32_t* d, const uint32_t* s, const uint32_t* p, int n,
                      uint32_t mask)
{
    for (int i = 0; i < n; ++i)
        d[i] = rop3_general(code, p ? p[i] : 0, s ? s[i] : 0, d[i]) & mask;
}

// Applies one raster operation to a row of n pixel values. The direct cases read s or p without a
// check, so the caller must pass every row that the code uses; only the general route accepts null
// for them. The copying and combining cases do not mask either, so the operands must already be
// values of the destination's format.
void rop3_row(uint8_t code, uint32_t* d, const uint32_t* s, const uint32_t* p, int n, uint32_t mask)
{
    if (!fast_paths_enabled()) {
        rop3_row_general(code, d, s, p, n, mask);
        return;
    }
    switch (code) {
    case 0xCC:
        std::copy_n(s, n, d);
        return; // SRCCOPY
    case 0x88:
        for (int i = 0; i < n; ++i)
            d[i] &= s[i];
        return; // SRCAND
    case 0xEE:
        for (int i = 0; i < n; ++i)
            d[i] |= s[i];
        return; // SRCPAINT
    case 0x66:
        for (int i = 0; i < n; ++i)
            d[i] ^= s[i];
        return; // SRCINVERT
    case 0xF0:
        std::copy_n(p, n, d);
        return; // PATCOPY
    case 0x5A:
        for (int i = 0; i < n; ++i)
            d[i] ^= p[i];
        return; // PATINVERT
    case 0x55:
        // Inversion also sets the bits above the pixel's value, hence the mask: with a mask of
        // 0xFF, 0x0F becomes 0xF0 and not 0xFFFFFFF0.
        for (int i = 0; i < n; ++i)
            d[i] = ~d[i] & mask;
        return; // DSTINVERT
    case 0x00:
        std::fill_n(d, n, 0u);
        return; // BLACKNESS
    case 0xFF:
        std::fill_n(d, n, mask);
        return; // WHITENESS
    default:
        rop3_row_general(code, d, s, p, n, mask);
        return;
    }
}

// Fills a shape, given relative to the DC's origin, with a pattern. The shape is moved to surface
// coordinates and cut to the effective clip, then each remaining rectangle is loaded, combined and
// stored row by row. The operation must not use a source, because the source row handed to
// rop3_row is null.
void paint_region(Dc& dc, const Region& shape, const Pattern& pattern, uint8_t rop3)
{
    if (pattern.none || !drawable(dc) || shape.empty())
        return;
    Surface& surface = *dc.surface;
    Region area = shape;
    area.offset(dc.origin.x, dc.origin.y);
    area = Region::combine(area, dc.effective_clip(), Region::Op::And);
    uint32_t mask = surface.value_mask();
    bool usesPattern = rop3_uses_pattern(rop3);
    std::vector<uint32_t> d, p;
    std::vector<uint8_t> paint;
    std::vector<uint32_t> original;
    for (const RECT& r : area.rects()) {
        int n = r.right - r.left;
        // Solid fills of whole rows of a 32-bit surface need no reading back.
        if (fast_paths_enabled() && surface.bpp == 32 && pattern.solid &&
            (rop3 == 0xF0 || rop3 == 0x00 || rop3 == 0xFF)) {
            // Of the three codes let in here, 0xF0 writes the pattern's value, 0x00 writes zero,
            // and 0xFF writes the mask, that is, every value bit set.
            uint32_t v = rop3 == 0xF0 ? pattern.value : rop3 == 0x00 ? 0u : mask;
            for (int y = r.top; y < r.bottom; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(surface.row(y)) + r.left;
                std::fill_n(row, n, v);
            }
            continue;
        }
        d.resize(static_cast<size_t>(n));
        p.resize(static_cast<size_t>(n));
        paint.resize(static_cast<size_t>(n));
        for (int y = r.top; y < r.bottom; ++y) {
            surface.load(r.left, y, n, d.data());
            // A masked pattern is fetched even when the operation ignores its colours, because the
            // paint flags still decide which pixels may change.
            if (usesPattern || pattern.masked())
                pattern.fetch(r.left, y, n, p.data(), pattern.masked() ? paint.data() : nullptr);
            if (pattern.masked())
                original = d;
            // The operation runs over the whole row, and the saved copy then puts back the pixels
            // whose paint flag is zero. Without that copy, the gaps of a masked pattern would be
            // overwritten.
            rop3_row(rop3, d.data(), nullptr, p.data(), n, mask);
            if (pattern.masked())
                for (int i = 0; i < n; ++i)
                    if (!paint[static_cast<size_t>(i)])
                        d[static_cast<size_t>(i)] = original[static_cast<size_t>(i)];
            surface.store(r.left, y, n, d.data());
        }
    }
}

namespace {

// Source pixel values converted to the destination's format.
class Converter
{
  public:
    // Picks the conversion once for the whole transfer, so that the per-pixel work is a single
    // switch. The object keeps references to both surfaces and remembers converted values, so the
    // surfaces must outlive it and their colour tables must not change while it is in use.
    Converter(const Surface& from, const Surface& to, const Dc& dest, const Dc* source)
        : from_(from), to_(to)
    {
        // Only the colours are compared, not the reserved byte of the entries. Equal tables let
        // indexed values be copied as they are; with different tables the same index could mean
        // another colour.
        bool sameTable = from.colors.size() == to.colors.size() &&
                         std::equal(from.colors.begin(), from.colors.end(), to.colors.begin(),
                                    [](const RGBQUAD& a, const RGBQUAD& b) {
                                        return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen &&
                                               a.rgbBlue == b.rgbBlue;
                                    });
        // The monochrome cases come first because they depend on DC colours and not on the
        // surfaces' tables. Going to colour, 0 bits take the destination's text colour and 1 bits
        // its background colour. Going to monochrome, pixels equal to the source DC's background
        // become 1 and the others 0, with white standing in when there is no source DC. Two
        // monochrome surfaces reach the identity test below, which ignores their tables.
        if (from.monochrome_device && !to.monochrome_device) {
            kind_ = Kind::MonoToColor;
            zero_ = color_to_pixel(dest, dest.state.textColor);
            one_ = color_to_pixel(dest, dest.state.bkColor);
        } else if (!from.monochrome_device && to.monochrome_device) {
            kind_ = Kind::ColorToMono;
            background_ =
                source ? resolve_color(*source, source->state.bkColor) : RGB(255, 255, 255);
        } else if (from.bpp == to.bpp &&
                   std::equal(std::begin(from.masks), std::end(from.masks), std::begin(to.masks)) &&
                   (!from.indexed() || sameTable || from.monochrome_device)) {
            kind_ = Kind::Identity;
        } else if (direct(from) && direct(to)) {
            kind_ = Kind::Identity; // 24 and 32 bits hold the same 0x00RRGGBB values
        }
    }

    bool identity() const { return kind_ == Kind::Identity; }
    // Zero masks mark the default channel layout. A surface with explicit masks is left to the
    // general conversion unless both sides have the same depth and masks.
    static bool direct(const Surface& s)
    {
        return (s.bpp == 24 || s.bpp == 32) && !(s.masks[0] | s.masks[1] | s.masks[2]);
    }

    // Converts one value. The special kinds answer at once; the general kind goes through RGB and
    // remembers its results, because neighbouring pixels often repeat.
    uint32_t one(uint32_t v)
    {
        switch (kind_) {
        case Kind::Identity:
            return v;
        case Kind::MonoToColor:
            return (v & 1) ? one_ : zero_;
        case Kind::ColorToMono:
            return (pixel_to_rgb(from_, v) & 0xFFFFFF) == background_ ? 1 : 0;
        case Kind::General:
            break;
        }
        if (haveLast_ && v == lastIn_)
            return lastOut_;
        uint32_t out;
        // With an indexed destination each distinct source value is converted once and then found
        // in the map. Other destinations keep only the last value, so the map does not grow with
        // every colour of a picture.
        if (to_.indexed()) {
            auto it = cache_.find(v);
            if (it != cache_.end()) {
                out = it->second;
            } else {
                out = rgb_to_pixel(to_, pixel_to_rgb(from_, v));
                cache_.emplace(v, out);
            }
        } else {
            out = rgb_to_pixel(to_, pixel_to_rgb(from_, v));
        }
        haveLast_ = true;
        lastIn_ = v;
        lastOut_ = out;
        return out;
    }

    void row(uint32_t* values, int n)
    {
        if (kind_ == Kind::Identity)
            return;
        for (int i = 0; i < n; ++i)
            values[i] = one(values[i]);
    }

  private:
    enum class Kind
    {
        Identity,
        MonoToColor,
        ColorToMono,
        General
    };
    const Surface& from_;
    const Surface& to_;
    Kind kind_ = Kind::General;
    uint32_t zero_ = 0, one_ = 0;
    COLORREF background_ = 0;
    std::unordered_map<uint32_t, uint32_t> cache_;
    bool haveLast_ = false;
    uint32_t lastIn_ = 0, lastOut_ = 0;
};

// The source side of a transfer, in surface coordinates. Both pointers are borrowed, so the caller
// keeps the surface and DC alive until transfer returns. A null dc means the pixels come from a
// DIB, and a null surface means there is no source at all.
struct BlitSource
{
    const Surface* surface = nullptr;
    int x = 0, y = 0, width = 0, height = 0; // signed extents: negative mirrors
    const Dc* dc = nullptr;
};

// The source index of destination index i of count, over a source of length: centre sampling.
int64_t sample(int64_t i, int64_t count, int64_t length)
{
    // This is (i + 1/2) * length / count in whole numbers. Shrinking 4 pixels to 2 picks sources 1
    // and 3; stretching 2 to 4 picks 0, 0, 1, 1. The 64-bit operands keep the product from
    // overflowing for large extents.
    return (2 * i + 1) * length / (2 * count);
}

// One transfer: destination rectangle in surface coordinates (signed extents mirror).
void transfer(Dc& dest, int dx, int dy, int dw, int dh, BlitSource src, uint8_t rop,
              const Pattern* pattern, int stretchMode)
{
    if (!drawable(dest))
        return;
    Surface& target = *dest.surface;
    bool usesSource = rop3_uses_source(rop) && src.surface;
    bool usesPattern = rop3_uses_pattern(rop);
    if (pattern && pattern->none && usesPattern)
        return; // a hollow brush paints nothing
    // Negative extents are turned into positive ones plus a flip flag, so the rest of the routine
    // sees ordinary rectangles. A destination at dx 50 with dw -10 becomes dx 40, dw 10, flipped.
    // A source that is mirrored too toggles the flag back, so two mirrors cancel out.
    bool flipX = false, flipY = false;
    if (dw < 0) {
        dx += dw;
        dw = -dw;
        flipX = true;
    }
    if (dh < 0) {
        dy += dh;
        dh = -dh;
        flipY = true;
    }
    if (usesSource) {
        if (src.width < 0) {
            src.x += src.width;
            src.width = -src.width;
            flipX = !flipX;
        }
        if (src.height < 0) {
            src.y += src.height;
            src.height = -src.height;
            flipY = !flipY;
        }
        if (src.width == 0 || src.height == 0)
            return;
    }
    // The maps below divide by dw and dh, so zero extents must leave here.
    if (dw == 0 || dh == 0)
        return;

    // A source overlapping the destination is read from a snapshot.
    std::shared_ptr<Surface> snapshot;
    // The test is for the same surface, not for overlapping rectangles, so a copy within one
    // surface is always read from the snapshot. Only the part of the source inside the surface is
    // saved.
    if (usesSource && src.surface == &target) {
        int x0 = std::max(0, src.x), y0 = std::max(0, src.y);
        int x1 = std::min(target.width, src.x + src.width);
        int y1 = std::min(target.height, src.y + src.height);
        if (x1 <= x0 || y1 <= y0)
            return;
        snapshot = make_surface(x1 - x0, y1 - y0, target.bpp, true, true);
        if (!snapshot)
            return;
        // The snapshot takes over the colour table, the monochrome flag and the masks so that the
        // converter treats it exactly like the surface it replaces.
        snapshot->colors = target.colors;
        snapshot->monochrome_device = target.monochrome_device;
        std::copy(std::begin(target.masks), std::end(target.masks), snapshot->masks);
        std::vector<uint32_t> row(static_cast<size_t>(x1 - x0));
        for (int y = y0; y < y1; ++y) {
            target.load(x0, y, x1 - x0, row.data());
            snapshot->store(0, y - y0, x1 - x0, row.data());
        }
        src.surface = snapshot.get();
        // The source position becomes relative to the snapshot, while its extent stays uncut so
        // that the scale does not change. A source at x -5 stays at -5, since x0 is then 0, and
        // its first five columns still count as outside.
        src.x -= x0;
        src.y -= y0;
    }

    // Edges are held to half the int range, so that the difference of any two of them still fits
    // in an int.
    auto clamp_int = [](int64_t v) {
        return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
    };
    Region area =
        Region::combine(Region::from_rect(clamp_int(dx), clamp_int(dy), clamp_int(int64_t(dx) + dw),
                                          clamp_int(int64_t(dy) + dh)),
                        dest.effective_clip(), Region::Op::And);
    if (area.empty())
        return;
    // The column and row maps cover only the part that is drawn, not the whole (maybe huge)
    // destination rectangle.
    const RECT drawn = area.bounds();
    const int bx0 = drawn.left, by0 = drawn.top, bx1 = drawn.right, by1 = drawn.bottom;

    // The maps are indexed from the left and top of the drawn bounds. An entry of -1 means that
    // its source pixels are not wholly inside the source, and the matching destination pixels are
    // left alone.
    std::vector<int> columns;    // source column of each destination column, or -1
    std::vector<int> columnsEnd; // shrinking with combination: end of each column's range
    std::vector<int> rowsStart, rowsEnd;
    int combine = 0; // 1 = AND, 2 = OR, 3 = average
    bool identityMap = false;
    if (usesSource) {
        const Surface& s = *src.surface;
        // With equal sizes and no flip, successive columns map to successive source columns, so a
        // row needs only its first source column. The combining modes never meet this case,
        // because they need a source larger than the destination in some direction.
        identityMap = dw == src.width && dh == src.height && !flipX && !flipY;
        // Shrinking in one direction is enough to turn combining on for both. Every other mode,
        // and any pure enlargement, takes a single sample per pixel.
        bool shrinking = src.width > dw || src.height > dh;
        if (shrinking && stretchMode == BLACKONWHITE)
            combine = 1;
        else if (shrinking && stretchMode == WHITEONBLACK)
            combine = 2;
        else if (shrinking && stretchMode == HALFTONE)
            combine = 3;
        columns.resize(static_cast<size_t>(bx1 - bx0));
        columnsEnd.resize(static_cast<size_t>(bx1 - bx0));
        for (int i = bx0 - dx; i < bx1 - dx; ++i) {
            int64_t first, last;
            // When combining, each destination column owns a half-open range of source columns.
            // For 10 source columns and 4 destination ones the ranges are 0-2, 2-5, 5-7 and 7-10,
            // with no gap between them. The lower bound of first + 1 keeps a range from being
            // empty where this direction is enlarged.
            if (combine) {
                first = int64_t(i) * src.width / dw;
                last = std::max(first + 1, int64_t(i + 1) * src.width / dw);
            } else {
                first = sample(i, dw, src.width);
                last = first + 1;
            }
            // Mirroring reflects the whole range, which also swaps its ends: in a source 10 wide,
            // 2-5 becomes 5-8. This is done before the source offset is added, because the
            // reflection is within the source rectangle.
            if (flipX) {
                int64_t f = src.width - last, l = src.width - first;
                first = f;
                last = l;
            }
            first += src.x;
            last += src.x;
            bool valid = first >= 0 && last <= s.width;
            columns[static_cast<size_t>(i - (bx0 - dx))] = valid ? static_cast<int>(first) : -1;
            columnsEnd[static_cast<size_t>(i - (bx0 - dx))] = valid ? static_cast<int>(last) : -1;
        }
        rowsStart.resize(static_cast<size_t>(by1 - by0));
        rowsEnd.resize(static_cast<size_t>(by1 - by0));
        for (int j = by0 - dy; j < by1 - dy; ++j) {
            int64_t first, last;
            if (combine) {
                first = int64_t(j) * src.height / dh;
                last = std::max(first + 1, int64_t(j + 1) * src.height / dh);
            } else {
                first = sample(j, dh, src.height);
                last = first + 1;
            }
            // Rows follow the same scheme as columns, with the range reflected before src.y is
            // added.
            if (flipY) {
                int64_t f = src.height - last, l = src.height - first;
                first = f;
                last = l;
            }
            first += src.y;
            last += src.y;
            bool valid = first >= 0 && last <= s.height;
            rowsStart[static_cast<size_t>(j - (by0 - dy))] = valid ? static_cast<int>(first) : -1;
            rowsEnd[static_cast<size_t>(j - (by0 - dy))] = valid ? static_cast<int>(last) : -1;
        }
    }

    std::unique_ptr<Converter> converter;
    if (usesSource)
        converter = std::make_unique<Converter>(*src.surface, target, dest, src.dc);
    uint32_t mask = target.value_mask();
    // Here the paint flags count only when the operation uses the pattern; a plain source copy
    // through a masked brush still writes every pixel.
    bool masked = pattern && pattern->masked() && usesPattern;
    std::vector<uint32_t> d, s, p, original, scratch;
    std::vector<uint8_t> paint;

    for (const RECT& r : area.rects()) {
        for (int y = r.top; y < r.bottom; ++y) {
            int j = y - by0;
            int x0 = r.left, x1 = r.right;
            int sy0 = 0, sy1 = 0;
            if (usesSource) {
                sy0 = rowsStart[static_cast<size_t>(j)];
                sy1 = rowsEnd[static_cast<size_t>(j)];
                // An invalid source row skips the destination row altogether, before anything is
                // loaded or stored.
                if (sy0 < 0)
                    continue;
                // Columns whose source lies outside the source stay untouched; the valid ones
                // form one run because the column map is monotonic.
                while (x0 < x1 && columns[static_cast<size_t>(x0 - bx0)] < 0)
                    ++x0;
                while (x1 > x0 && columns[static_cast<size_t>(x1 - 1 - bx0)] < 0)
                    --x1;
                if (x0 >= x1)
                    continue;
            }
            int n = x1 - x0;
            const Surface* so = usesSource ? src.surface : nullptr;
            // The plain copy and the plain inversion: same format, same geometry, whole bytes
            // (every bit of a pixel of 8 bits or more is a value bit, so bytes XOR as values do).
            if (usesSource && (rop == 0xCC || rop == 0x66) && identityMap && !combine &&
                converter->identity() && so->bpp >= 8 && so->bpp == target.bpp &&
                fast_paths_enabled()) {
                // Paint flags need no check on this route, since neither of the two codes uses a
                // pattern. The first valid column fixes the source offset, and the identity map
                // makes the following bytes line up.
                int bytes = so->bpp / 8;
                uint8_t* to = target.row(y) + static_cast<ptrdiff_t>(x0) * bytes;
                const uint8_t* from =
                    so->row(sy0) +
                    static_cast<ptrdiff_t>(columns[static_cast<size_t>(x0 - bx0)]) * bytes;
                if (rop == 0xCC)
                    std::memmove(to, from, static_cast<size_t>(n) * bytes);
                else
                    xor_bytes(to, from, static_cast<size_t>(n) * bytes);
                continue;
            }
            d.resize(static_cast<size_t>(n));
            // Reading the destination is skipped when the operation ignores it and no masked pixel
            // has to be restored. The buffer may then still hold the previous row, which cannot
            // show in the result because every pixel is overwritten.
            if (rop3_uses_dest(rop) || masked || !fast_paths_enabled())
                target.load(x0, y, n, d.data());
            if (usesSource) {
                s.resize(static_cast<size_t>(n));
                if (identityMap) {
                    so->load(columns[static_cast<size_t>(x0 - bx0)], sy0, n, s.data());
                    converter->row(s.data(), n);
                } else if (!combine) {
                    // The source row's span once, then a gather through the column map.
                    int a = columns[static_cast<size_t>(x0 - bx0)];
                    // A mirrored map runs downwards, so the ends are ordered before loading. For
                    // columns 7, 5, 3 the span 3 to 7 is loaded once, and the gather reads its
                    // entries 4, 2 and 0.
                    int b = columns[static_cast<size_t>(x1 - 1 - bx0)];
                    int lo = std::min(a, b), hi = std::max(a, b);
                    scratch.resize(static_cast<size_t>(hi - lo + 1));
                    so->load(lo, sy0, hi - lo + 1, scratch.data());
                    for (int i = 0; i < n; ++i)
                        s[static_cast<size_t>(i)] = scratch[static_cast<size_t>(
                            columns[static_cast<size_t>(x0 - bx0 + i)] - lo)];
                    converter->row(s.data(), n);
                } else {
                    for (int i = 0; i < n; ++i) {
                        int c0 = columns[static_cast<size_t>(x0 - bx0 + i)];
                        int c1 = columnsEnd[static_cast<size_t>(x0 - bx0 + i)];
                        if (combine == 3) {
                            // The average is taken over RGB channels because pixel values may be
                            // table indices, whose mean has no meaning. Adding half the count
                            // rounds to nearest: a sum of 7 over 4 pixels gives (7 + 2) / 4 = 2.
                            // The count is at least 1, since each range holds at least one row and
                            // one column.
                            uint64_t rs = 0, gs = 0, bs = 0, count = 0;
                            for (int sy = sy0; sy < sy1; ++sy)
                                for (int sx = c0; sx < c1; ++sx) {
                                    COLORREF c = pixel_to_rgb(*so, so->get(sx, sy));
                                    rs += GetRValue(c);
                                    gs += GetGValue(c);
                                    bs += GetBValue(c);
                                    ++count;
                                }
                            COLORREF mean = RGB((rs + count / 2) / count, (gs + count / 2) / count,
                                                (bs + count / 2) / count);
                            s[static_cast<size_t>(i)] = rgb_to_pixel(target, mean);
                        } else {
                            // The start value is the neutral one: all value bits for AND, zero for
                            // OR. Pixels are converted before being combined, so the bits are
                            // those of the destination's format; in a 32-bit picture, one black
                            // pixel makes the AND black and one white pixel makes the OR white.
                            uint32_t v = combine == 1 ? mask : 0;
                            for (int sy = sy0; sy < sy1; ++sy)
                                for (int sx = c0; sx < c1; ++sx) {
                                    uint32_t c = converter->one(so->get(sx, sy));
                                    v = combine == 1 ? (v & c) : (v | c);
                                }
                            s[static_cast<size_t>(i)] = v;
                        }
                    }
                }
            }
            if (usesPattern) {
                p.resize(static_cast<size_t>(n));
                paint.resize(static_cast<size_t>(n));
                if (pattern)
                    pattern->fetch(x0, y, n, p.data(), masked ? paint.data() : nullptr);
                else
                    std::fill_n(p.data(), n, 0u);
            }
            // The row is saved before the operation changes it in place; the loop after the
            // operation restores the pixels that the pattern leaves unpainted.
            if (masked)
                original = d;
            rop3_row(rop, d.data(), usesSource ? s.data() : nullptr,
                     usesPattern ? p.data() : nullptr, n, mask);
            if (masked)
                for (int i = 0; i < n; ++i)
                    if (!paint[static_cast<size_t>(i)])
                        d[static_cast<size_t>(i)] = original[static_cast<size_t>(i)];
            target.store(x0, y, n, d.data());
        }
    }
}

// A DC without a brush yields a pattern marked none, which makes transfer return early when the
// operation needs a pattern and has no effect on other operations.
Pattern brush_pattern(const Dc& dc)
{
    if (!dc.state.brush) {
        Pattern p;
        p.none = true;
        return p;
    }
    return realize_brush(dc, *dc.state.brush);
}

// Destination rectangle in surface coordinates from a logical one (mapping applied).
void device_box(const Dc& dc, int x, int y, int w, int h, int& dx, int& dy, int& dw, int& dh)
{
    // Both corners are mapped and then subtracted, so the extent follows the scale and turns
    // negative where the mapping reverses an axis. At two device units per logical unit, x 10 with
    // w 5 gives corners 20 and 30 and so dw 10. Rounding the corners and not the width also lets
    // adjoining boxes share an edge.
    POINT a = lp_to_dp(dc.state, POINT{x, y});
    POINT b = lp_to_dp(
        dc.state,
        POINT{static_cast<LONG>(std::clamp<int64_t>(int64_t(x) + w, INT32_MIN, INT32_MAX)),
              static_cast<LONG>(std::clamp<int64_t>(int64_t(y) + h, INT32_MIN, INT32_MAX))});
    dx = a.x + dc.origin.x;
    dy = a.y + dc.origin.y;
    dw = static_cast<int>(std::clamp<int64_t>(int64_t(b.x) - a.x, INT32_MIN / 2, INT32_MAX / 2));
    dh = static_cast<int>(std::clamp<int64_t>(int64_t(b.y) - a.y, INT32_MIN / 2, INT32_MAX / 2));
}

void record_blit(Dc& dc, const Surface* source, int x, int y, int w, int h, int sx, int sy, int sw,
                 int sh, DWORD rop)
{
    // The operation code is the third byte of the rop value: SRCCOPY, 0x00CC0020, gives 0xCC.
    uint8_t code = static_cast<uint8_t>(rop >> 16);
    if (!source || !rop3_uses_source(code)) {
        dc.recorder->record(META_PATBLT, {x, y, w, h, static_cast<int32_t>(rop)});
        return;
    }
    // The source pixels go into the record as a DIB; a monochrome device source becomes a
    // two-colour DIB in the text and background colours it would have been drawn in.
    int x0 = sw < 0 ? sx + sw : sx, y0 = sh < 0 ? sy + sh : sy;
    // Packing starts at the lower edge whatever the sign of the extent. For sx 50 and sw -10,
    // columns 40 to 49 are packed, and the record then says source x 10 with width -10, which
    // walks the same pixels backwards.
    std::vector<uint8_t> dib =
        packed_dib_from(*source, resolve_color(dc, dc.state.textColor),
                        resolve_color(dc, dc.state.bkColor), x0, y0, std::abs(sw), std::abs(sh));
    if (dib.empty())
        return;
    // DIB coordinates count rows from the bottom: a mirrored source starts at the far edge.
    dc.recorder->record(
        META_DIBSTRETCHBLT,
        {x, y, w, h, sw < 0 ? -sw : 0, sh < 0 ? -sh : 0, sw, sh, static_cast<int32_t>(rop)},
        std::move(dib));
}

} // namespace

} // namespace kinemo::gdi

using namespace kinemo::gdi;

extern "C" {

// Codes that need a source are refused, as there is none to read. A recording DC stores the
// logical rectangle as given, before any mapping; otherwise the rectangle is mapped and sent
// through transfer with an empty source.
BOOL WINAPI PatBlt(HDC handle, int x, int y, int width, int height, DWORD rop)
{
    auto dc = lookup_dc(handle);
    if (!dc)
        return FALSE;
    uint8_t code = static_cast<uint8_t>(rop >> 16);
    if (rop3_uses_source(code))
        return FALSE;
    if (dc->recorder) {
        dc->recorder->record(META_PATBLT, {x, y, width, height, static_cast<int32_t>(rop)});
        return TRUE;
    }
    int dx, dy, dw, dh;
    device_box(*dc, x, y, width, height, dx, dy, dw, dh);
    Pattern pattern = brush_pattern(*dc);
    transfer(*dc, dx, dy, dw, dh, BlitSource{}, code, &pattern, dc->state.stretchMode);
    return TRUE;
}

BOOL WINAPI StretchBlt(HDC destHandle, int x, int y, int width, int height, HDC srcHandle, int xSrc,
                       int ySrc, int srcWidth, int srcHeight, DWORD rop)
{
    auto dc = lookup_dc(destHandle);
    if (!dc)
        return FALSE;
    uint8_t code = static_cast<uint8_t>(rop >> 16);
    std::shared_ptr<Dc> source;
    // The source handle is looked at only when the operation reads it, so it may be null for
    // pattern and destination operations.
    if (rop3_uses_source(code)) {
        source = lookup_dc(srcHandle);
        if (!source || !drawable(*source))
            return FALSE;
    }
    if (dc->recorder) {
        int sx = 0, sy = 0, sw = srcWidth, sh = srcHeight;
        if (source) {
            POINT p = lp_to_dp(source->state, POINT{xSrc, ySrc});
            sx = p.x + source->origin.x;
            sy = p.y + source->origin.y;
        }
        record_blit(*dc, source ? source->surface.get() : nullptr, x, y, width, height, sx, sy, sw,
                    sh, rop);
        return TRUE;
    }
    int dx, dy, dw, dh;
    device_box(*dc, x, y, width, height, dx, dy, dw, dh);
    BlitSource src;
    if (source) {
        int sx, sy, sw, sh;
        // Each rectangle goes through the mapping of its own DC, and the signs of the results
        // carry any mirroring into transfer.
        device_box(*source, xSrc, ySrc, srcWidth, srcHeight, sx, sy, sw, sh);
        src = BlitSource{source->surface.get(), sx, sy, sw, sh, source.get()};
    }
    Pattern pattern = brush_pattern(*dc);
    transfer(*dc, dx, dy, dw, dh, src, code, &pattern, dc->state.stretchMode);
    return TRUE;
}

BOOL WINAPI BitBlt(HDC destHandle, int x, int y, int width, int height, HDC srcHandle, int xSrc,
                   int ySrc, DWORD rop)
{
    auto dc = lookup_dc(destHandle);
    if (!dc)
        return FALSE;
    uint8_t code = static_cast<uint8_t>(rop >> 16);
    std::shared_ptr<Dc> source;
    if (rop3_uses_source(code)) {
        source = lookup_dc(srcHandle);
        if (!source || !drawable(*source))
            return FALSE;
    }
    if (dc->recorder) {
        int sx = 0, sy = 0;
        if (source) {
            POINT p = lp_to_dp(source->state, POINT{xSrc, ySrc});
            sx = p.x + source->origin.x;
            sy = p.y + source->origin.y;
        }
        int sw = width, sh = height;
        // The source must match the destination's size in device pixels, so the logical size is
        // converted with the destination DC's mapping and not the source's.
        if (source) {
            sw = length_to_device_x(dc->state, width);
            sh = length_to_device_y(dc->state, height);
        }
        record_blit(*dc, source ? source->surface.get() : nullptr, x, y, width, height, sx, sy, sw,
                    sh, rop);
        return TRUE;
    }
    int dx, dy, dw, dh;
    device_box(*dc, x, y, width, height, dx, dy, dw, dh);
    BlitSource src;
    if (source) {
        // The source has the destination's size in device pixels, at the source's origin.
        POINT p = lp_to_dp(source->state, POINT{xSrc, ySrc});
        // Giving the source the destination's extents, signs included, rules out any scaling. If
        // the mapping makes dw negative, the two flips cancel and the copy still runs unmirrored.
        src = BlitSource{
            source->surface.get(), p.x + source->origin.x, p.y + source->origin.y, dw, dh,
            source.get()};
    }
    Pattern pattern = brush_pattern(*dc);
    transfer(*dc, dx, dy, dw, dh, src, code, &pattern, dc->state.stretchMode);
    return TRUE;
}

// Stretches a DIB onto the DC and returns the DIB's height in lines, even when clipping leaves
// nothing to draw. Zero means a bad handle, null bits, or a DIB that could not be used. No buffer
// length is passed in, so the caller must supply a complete header, colour table and set of bits.
int WINAPI StretchDIBits(HDC handle, int xDest, int yDest, int destWidth, int destHeight, int xSrc,
                         int ySrc, int srcWidth, int srcHeight, const void* bits,
                         const BITMAPINFO* info, UINT usage, DWORD rop)
{
    auto dc = lookup_dc(handle);
    if (!dc || !bits)
        return 0;
    DibFormat format;
    if (!parse_dib(info, SIZE_MAX, usage, dc.get(), format))
        return 0;
    if (dc->recorder) {
        std::vector<uint8_t> dib = packed_dib_copy(info, format, bits);
        if (dib.empty())
            return 0;
        dc->recorder->record(META_STRETCHDIB,
                             {xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight,
                              DIB_RGB_COLORS, static_cast<int32_t>(rop)},
                             std::move(dib));
        return format.height;
    }
    auto view = view_dib(format, bits, format.height);
    if (!view)
        return 0;
    // DIB coordinates: a bottom-up DIB's source rectangle is measured from its bottom row.
    int64_t sy = format.topDown ? ySrc : int64_t(format.height) - ySrc - srcHeight;
    // With 100 lines, ySrc 10 and srcHeight 20, a bottom-up DIB gives sy 70, so rows 70 to 89
    // counted from the top are used. A negative height stays signed here, and transfer turns it
    // into a flip.
    int64_t sh = srcHeight;
    int dx, dy, dw, dh;
    device_box(*dc, xDest, yDest, destWidth, destHeight, dx, dy, dw, dh);
    BlitSource src{view.get(),
                   xSrc,
                   static_cast<int>(std::clamp<int64_t>(sy, INT32_MIN / 2, INT32_MAX / 2)),
                   srcWidth,
                   static_cast<int>(sh),
                   nullptr};
    Pattern pattern = brush_pattern(*dc);
    transfer(*dc, dx, dy, dw, dh, src, static_cast<uint8_t>(rop >> 16), &pattern,
             dc->state.stretchMode);
    return format.height;
}

// Draws a band of a DIB's lines without scaling and returns the number of lines accepted, after
// cutting the count to the DIB's height. The bits hold only the band, beginning with line
// startScan, while the header describes the whole picture.
int WINAPI SetDIBitsToDevice(HDC handle, int xDest, int yDest, DWORD width, DWORD height, int xSrc,
                             int ySrc, UINT startScan, UINT lines, const void* bits,
                             const BITMAPINFO* info, UINT usage)
{
    auto dc = lookup_dc(handle);
    if (!dc || !bits || width > INT32_MAX || height > INT32_MAX)
        return 0;
    DibFormat format;
    if (!parse_dib(info, SIZE_MAX, usage, dc.get(), format))
        return 0;
    if (startScan >= static_cast<UINT>(format.height))
        return 0;
    // Subtracting first avoids overflow in startScan + lines. In a DIB of 100 lines, startScan 90
    // with 20 lines leaves 10.
    lines = std::min<UINT>(lines, static_cast<UINT>(format.height) - startScan);
    if (lines == 0)
        return 0;
    int w = static_cast<int>(width), h = static_cast<int>(height);
    if (dc->recorder) {
        // Recorded as a 1:1 stretch of the lines given, which replays the same pixels.
        DibFormat band = format;
        // The height and byte count are reduced before the copy, because the caller's bits cover
        // only these lines and not the whole picture.
        band.height = static_cast<int>(lines);
        band.imageBytes = band.stride * band.height;
        std::vector<uint8_t> dib = packed_dib_copy(info, band, bits);
        if (dib.empty())
            return 0;
        int64_t bandY = int64_t(ySrc) - startScan; // the band's own lines
        dc->recorder->record(META_STRETCHDIB,
                             {xDest, yDest, w, h, xSrc, static_cast<int32_t>(bandY), w, h,
                              static_cast<int32_t>(DIB_RGB_COLORS), static_cast<int32_t>(SRCCOPY)},
                             std::move(dib));
        return static_cast<int>(lines);
    }
    DibFormat band = format;
    band.height = static_cast<int>(lines);
    auto view = view_dib(band, bits, static_cast<int>(lines));
    if (!view)
        return 0;
    // The view's rows are DIB lines startScan .. startScan + lines − 1 in memory order.
    int64_t sy = format.topDown ? int64_t(ySrc) - startScan : int64_t(startScan) + lines - ySrc - h;
    POINT origin = lp_to_dp(dc->state, POINT{xDest, yDest});
    BlitSource src{
        view.get(), xSrc, static_cast<int>(std::clamp<int64_t>(sy, INT32_MIN / 2, INT32_MAX / 2)),
        w,          h,    nullptr};
    // A plain copy reads no pattern, so null is passed for it, and with equal extents on both
    // sides the stretch mode has no effect.
    transfer(*dc, origin.x + dc->origin.x, origin.y + dc->origin.y, w, h, src, 0xCC, nullptr,
             COLORONCOLOR);
    return static_cast<int>(lines);
}

} // extern "C"
