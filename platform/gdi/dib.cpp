// DIB headers, bitmap creation and the DIB transfer functions that touch a bitmap object
// (GetDIBits, SetDIBits, CreateDIBSection, CreateDIBitmap).

#include "gdi/dib.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "gdi/gdi_private.h"

namespace kinemo::gdi {

namespace {

// Turns blocks of DIB memory into surfaces that can be read and written row by row, and implements
// the bitmap calls on top of them. parse_dib checks a header with its colour table and fills a
// DibFormat, view_dib lays a Surface over the pixel bytes without copying them, and convert_row
// moves rows between two surfaces, going through colours when their formats differ. SetDIBits and
// GetDIBits use these in opposite directions, with the DIB as source or as target. Zero channel
// masks stand for the standard 16 and 32 bit layouts, so that equal layouts compare equal.
constexpr int kMaxDibDimension = 1 << 18;
constexpr int64_t kMaxDibBytes = int64_t(1) << 30;

// Assembles the value byte by byte, so p needs no alignment. The top byte is widened to unsigned
// before the shift, because shifting a promoted int by 24 could run into its sign bit.
uint32_t read32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

uint16_t read16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Tells whether explicit masks merely spell out the layout BI_RGB implies: 8-8-8 at 32 bits, 5-5-5
// at 16. Callers then zero the masks, which lets convert_row recognise the format as equal to a
// BI_RGB one. A 5-6-5 set (0xF800, 0x7E0, 0x1F) fails the test and keeps its masks.
bool standard_masks(int bpp, const uint32_t m[3])
{
    if (bpp == 32)
        return m[0] == 0xFF0000 && m[1] == 0xFF00 && m[2] == 0xFF;
    if (bpp == 16)
        return m[0] == 0x7C00 && m[1] == 0x3E0 && m[2] == 0x1F;
    return false;
}

} // namespace

// Works through header, masks and colour table in memory order and checks each against available
// before reading it. On false, out may already be partly filled and must not be used. On success
// colors has all 2^bpp entries for depths up to 8 and is empty above that.
bool parse_dib(const void* info, size_t available, UINT usage, const Dc* dc, DibFormat& out)
{
    out = DibFormat();
    if (!info || available < 12)
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(info);
    uint32_t headerSize = read32(p);
    bool core = headerSize == 12;
    if (!core && (headerSize < 40 || headerSize > 4096))
        return false;
    if (available < headerSize)
        return false;
    // Held in 64 bits so that the height can be negated below even for -2147483648, which has no
    // positive counterpart in 32 bits. The dimension limit then rejects it.
    int64_t width, height;
    int planes, bpp;
    DWORD compression = 0;
    DWORD colorsUsed = 0;
    if (core) {
        width = read16(p + 4);
        height = read16(p + 6);
        planes = read16(p + 8);
        bpp = read16(p + 10);
    } else {
        width = static_cast<int32_t>(read32(p + 4));
        height = static_cast<int32_t>(read32(p + 8));
        planes = read16(p + 12);
        bpp = read16(p + 14);
        compression = read32(p + 16);
        colorsUsed = read32(p + 32);
    }
    if (planes != 1)
        return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return false;
    bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0 || width > kMaxDibDimension || height > kMaxDibDimension)
        return false;
    if (compression != BI_RGB && !(compression == BI_BITFIELDS && (bpp == 16 || bpp == 32)))
        return false; // run-length and embedded formats are not read
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.topDown = topDown;
    out.bpp = bpp;
    out.compression = compression;
    out.stride = dib_stride(width, bpp);
    out.imageBytes = out.stride * height;
    if (out.imageBytes > kMaxDibBytes)
        return false;

    // offset runs up to the colour table. A 40-byte header with bit fields has its masks in bytes
    // 40 to 51 and the table from 52; a 108-byte header has the masks at 40 as well, but its table
    // starts at 108.
    size_t offset = headerSize;
    if (compression == BI_BITFIELDS) {
        // Version 1 headers keep the masks after the header; later versions inside it.
        size_t at = headerSize >= 52 ? 40 : headerSize;
        if (at + 12 > available)
            return false;
        for (int i = 0; i < 3; ++i)
            out.masks[i] = read32(p + at + 4 * i);
        if (headerSize < 52)
            offset += 12;
        if (!out.masks[0] || !out.masks[1] || !out.masks[2])
            return false;
        if (standard_masks(bpp, out.masks))
            std::fill(std::begin(out.masks), std::end(out.masks), 0);
    } else if (bpp == 16) {
        out.masks[0] = 0; // 5-5-5, the standard layout
    }

    size_t tableEntries = 0;
    if (bpp <= 8) {
        // A count of 0 means a full table, 16 entries at 4 bits. A larger count than that is
        // refused, since no pixel could address the extra entries.
        size_t max = size_t(1) << bpp;
        tableEntries = colorsUsed == 0 ? max : colorsUsed;
        if (tableEntries > max)
            return false;
    } else if (!core && usage == DIB_RGB_COLORS) {
        // Optional palette of a direct-colour DIB: skipped, but counted in the header bytes.
        if (colorsUsed > 256)
            return false;
        tableEntries = colorsUsed;
    }
    // Palette indices are WORDs, core tables hold 3-byte triples and the others 4-byte quads. An
    // 8-bit DIB with a 40-byte header and a full quad table has 1024 table bytes and headerBytes
    // of 1064.
    size_t entryBytes = usage == DIB_PAL_COLORS ? 2 : core ? 3 : 4;
    size_t tableBytes = tableEntries * entryBytes;
    if (offset > available || tableBytes > available - offset)
        return false;
    const uint8_t* table = p + offset;
    if (bpp <= 8) {
        if (usage == DIB_PAL_COLORS) {
            for (size_t i = 0; i < tableEntries; ++i)
                out.paletteIndices.push_back(read16(table + 2 * i));
            // Palette-relative tables become real colours here, so later steps need only colors.
            // Without a DC or a palette in it the default palette is used, and an index beyond the
            // palette falls back to entry 0.
            const std::vector<PALETTEENTRY>& entries =
                dc && dc->state.palette ? dc->state.palette->entries : default_palette_entries();
            for (WORD index : out.paletteIndices) {
                const PALETTEENTRY& e = entries.empty()
                                            ? PALETTEENTRY{0, 0, 0, 0}
                                            : entries[index < entries.size() ? index : 0];
                out.colors.push_back(RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0});
            }
        } else {
            for (size_t i = 0; i < tableEntries; ++i) {
                const uint8_t* e = table + entryBytes * i;
                out.colors.push_back(RGBQUAD{e[0], e[1], e[2], 0});
            }
        }
        // Indices beyond a short table read as black, as they point nowhere.
        out.colors.resize(size_t(1) << bpp, RGBQUAD{0, 0, 0, 0});
    }
    out.headerBytes = offset + tableBytes;
    return true;
}

// Builds a Surface whose pointers lead into bits, so that memory must outlive it. packed_dib_from
// and GetDIBits also write through the view, and there bits has to be writable. rows is less than
// format.height when a caller passes only a band of scan lines.
std::shared_ptr<Surface> view_dib(const DibFormat& format, const void* bits, int rows)
{
    if (!bits || rows <= 0 || format.bpp == 0)
        return nullptr;
    auto surface = std::make_shared<Surface>();
    surface->width = format.width;
    surface->height = rows;
    surface->bpp = format.bpp;
    std::copy(std::begin(format.masks), std::end(format.masks), surface->masks);
    surface->colors = format.colors;
    auto* base = static_cast<uint8_t*>(const_cast<void*>(bits)); // read only
    surface->buffer = base;
    // Row 0 of a surface is the top of the image. Bottom-up memory starts with the lowest row, so
    // top points at the last row in memory and the stride is negative: with a stride of 8 and 3
    // rows, top is base + 16 and row 1 lies at base + 8.
    if (format.topDown) {
        surface->top = base;
        surface->stride = static_cast<ptrdiff_t>(format.stride);
    } else {
        surface->top = base + (rows - 1) * format.stride;
        surface->stride = -static_cast<ptrdiff_t>(format.stride);
    }
    return surface;
}

std::shared_ptr<Surface> view_packed_dib(const void* packed, size_t available, UINT usage,
                                         const Dc* dc, DibFormat* formatOut)
{
    DibFormat format;
    if (!parse_dib(packed, available, usage, dc, format))
        return nullptr;
    // parse_dib has ensured that headerBytes does not exceed available, so the subtraction cannot
    // wrap. SIZE_MAX means the length is unknown, and the image size then goes unchecked.
    if (available != SIZE_MAX &&
        static_cast<uint64_t>(format.imageBytes) > available - format.headerBytes)
        return nullptr;
    auto surface =
        view_dib(format, static_cast<const uint8_t*>(packed) + format.headerBytes, format.height);
    if (formatOut)
        *formatOut = std::move(format);
    return surface;
}

// Copies raw pixel values along with the table, the masks and the monochrome flag, so no colour
// conversion takes place. Going through row() lets source and copy differ in row order and
// padding.
std::shared_ptr<Surface> copy_surface(const Surface& source)
{
    auto copy = make_surface(source.width, source.height, source.bpp, true, true);
    if (!copy)
        return nullptr;
    copy->colors = source.colors;
    copy->monochrome_device = source.monochrome_device;
    std::copy(std::begin(source.masks), std::end(source.masks), copy->masks);
    // The bytes that hold pixels: device bitmaps pad rows less than DIBs do.
    size_t rowBytes = (static_cast<size_t>(source.width) * source.bpp + 7) / 8;
    for (int y = 0; y < source.height; ++y)
        std::memcpy(copy->row(y), source.row(y), rowBytes);
    return copy;
}

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Appends a 40-byte BITMAPINFOHEADER in little-endian order, at the offsets parse_dib reads: width
// at 4, height at 8, compression at 16, colour count at 32. The negative height of a top-down
// image passes through the unsigned cast and is read back as negative.
void put_header(std::vector<uint8_t>& out, int width, int height, int bpp, DWORD compression,
                uint32_t imageBytes, uint32_t colors)
{
    put32(out, 40);
    put32(out, static_cast<uint32_t>(width));
    put32(out, static_cast<uint32_t>(height));
    put16(out, 1);
    put16(out, static_cast<uint16_t>(bpp));
    put32(out, compression);
    put32(out, imageBytes);
    put32(out, 0);
    put32(out, 0);
    put32(out, colors);
    put32(out, 0);
}

} // namespace

// Copies raw pixel values rather than colours, which works because the packed DIB gets the
// surface's own depth and masks. Parts of the rectangle outside the surface stay zero, so x and y
// may be negative.
std::vector<uint8_t> packed_dib_from(const Surface& surface, COLORREF zero, COLORREF one, int x,
                                     int y, int width, int height)
{
    std::vector<uint8_t> out;
    if (width <= 0 || height <= 0 || width > kMaxDibDimension || height > kMaxDibDimension)
        return out;
    int bpp = surface.bpp;
    int64_t stride = dib_stride(width, bpp);
    if (stride * height > kMaxDibBytes)
        return out;
    bool masks = bpp >= 16 && (surface.masks[0] | surface.masks[1] | surface.masks[2]);
    std::vector<RGBQUAD> table = surface.colors;
    if (surface.monochrome_device)
        table = {RGBQUAD{GetBValue(zero), GetGValue(zero), GetRValue(zero), 0},
                 RGBQUAD{GetBValue(one), GetGValue(one), GetRValue(one), 0}};
    if (bpp > 8)
        table.clear();
    put_header(out, width, height, bpp, masks ? BI_BITFIELDS : BI_RGB,
               static_cast<uint32_t>(stride * height), static_cast<uint32_t>(table.size()));
    if (masks)
        for (uint32_t m : surface.masks)
            put32(out, m);
    for (const RGBQUAD& q : table) {
        out.push_back(q.rgbBlue);
        out.push_back(q.rgbGreen);
        out.push_back(q.rgbRed);
        out.push_back(0);
    }
    size_t bitsAt = out.size();
    // The zero fill supplies the row padding and the pixels outside the source. The view into out
    // is made only after this resize, since growing the vector later could leave its pointers
    // dangling.
    out.resize(bitsAt + static_cast<size_t>(stride * height), 0);
    DibFormat format;
    format.width = width;
    format.height = height;
    format.bpp = bpp;
    format.stride = stride;
    std::copy(std::begin(surface.masks), std::end(surface.masks), format.masks);
    format.colors = surface.colors;
    // format keeps its default topDown of false, so the view flips the rows: j = 0, the top of the
    // rectangle, lands in the last row in memory.
    auto target = view_dib(format, out.data() + bitsAt, height);
    std::vector<uint32_t> row(static_cast<size_t>(width));
    for (int j = 0; j < height; ++j) {
        int sy = y + j;
        if (sy < 0 || sy >= surface.height)
            continue;
        for (int i = 0; i < width; ++i) {
            int sx = x + i;
            row[static_cast<size_t>(i)] = (sx >= 0 && sx < surface.width) ? surface.get(sx, sy) : 0;
        }
        target->store(0, j, width, row.data());
    }
    return out;
}

// Writes a fresh 40-byte header from format; info is only tested for null. Core headers,
// palette-relative tables and spelled-out standard masks thus come out in one uniform form. The
// sign of the height keeps the row order, so the pixels can be copied as one block, for which bits
// must hold format.imageBytes bytes.
std::vector<uint8_t> packed_dib_copy(const void* info, const DibFormat& format, const void* bits)
{
    std::vector<uint8_t> out;
    if (!info || !bits || format.bpp == 0)
        return out;
    bool masks = format.masks[0] | format.masks[1] | format.masks[2];
    std::vector<RGBQUAD> table = format.bpp <= 8 ? format.colors : std::vector<RGBQUAD>();
    put_header(out, format.width, format.topDown ? -format.height : format.height, format.bpp,
               masks ? BI_BITFIELDS : BI_RGB, static_cast<uint32_t>(format.imageBytes),
               static_cast<uint32_t>(table.size()));
    if (masks)
        for (uint32_t m : format.masks)
            put32(out, m);
    for (const RGBQUAD& q : table) {
        out.push_back(q.rgbBlue);
        out.push_back(q.rgbGreen);
        out.push_back(q.rgbRed);
        out.push_back(0);
    }
    auto* p = static_cast<const uint8_t*>(bits);
    out.insert(out.end(), p, p + format.imageBytes);
    return out;
}

namespace {

// Pixel values of a row of `from` converted to the format of `to` through colours.
void convert_row(const Surface& from, int fx, int fy, Surface& to, int tx, int ty, int count)
{
    std::vector<uint32_t> values(static_cast<size_t>(count));
    from.load(fx, fy, count, values.data());
    // Equal depth and masks let raw values pass straight through. Indexed formats must also agree
    // in their colour tables, since the same index may mean another colour; the reserved byte of
    // the entries is ignored.
    bool identical = from.bpp == to.bpp &&
                     std::equal(std::begin(from.masks), std::end(from.masks), std::begin(to.masks));
    if (identical && from.indexed()) {
        identical = from.colors.size() == to.colors.size() &&
                    std::equal(from.colors.begin(), from.colors.end(), to.colors.begin(),
                               [](const RGBQUAD& a, const RGBQUAD& b) {
                                   return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen &&
                                          a.rgbBlue == b.rgbBlue;
                               });
    }
    // Remembers the last conversion, as neighbouring pixels often share a value: a row of 640
    // equal pixels calls rgb_to_pixel once.
    if (!identical) {
        uint32_t lastIn = 0, lastOut = 0;
        bool haveLast = false;
        for (uint32_t& v : values) {
            if (!haveLast || v != lastIn) {
                lastIn = v;
                lastOut = rgb_to_pixel(to, pixel_to_rgb(from, v));
                haveLast = true;
            }
            v = lastOut;
        }
    }
    to.store(tx, ty, count, values.data());
}

// The colour table GetDIBits hands out for an indexed format the bitmap does not share.
std::vector<RGBQUAD> default_table(int bpp)
{
    std::vector<RGBQUAD> table;
    const auto& statics = default_palette_entries();
    auto quad = [](const PALETTEENTRY& e) { return RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0}; };
    if (bpp == 1)
        return monochrome_colors();
    if (bpp == 4) {
        for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14, 15, 16, 17, 18, 19})
            table.push_back(quad(statics[static_cast<size_t>(i)]));
        return table;
    }
    // 8 bits: the static colours around a 6 × 6 × 6 cube and a grey ramp.
    for (int i = 0; i < 10; ++i)
        table.push_back(quad(statics[static_cast<size_t>(i)]));
    // The table comes to 10 + 216 + 20 + 10 = 256 entries. Blue runs fastest, so cube colour (r,
    // g, b) has index 10 + 36r + 6g + b, and full red (5, 0, 0) is entry 190. The step of 51 takes
    // level 5 to 255.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                table.push_back(RGBQUAD{static_cast<BYTE>(b * 51), static_cast<BYTE>(g * 51),
                                        static_cast<BYTE>(r * 51), 0});
    // The greys run from 12 (255 / 21) to 242 (5100 / 21), leaving out black and white, which the
    // cube already has.
    for (int i = 1; i <= 20; ++i) {
        BYTE v = static_cast<BYTE>(i * 255 / 21);
        table.push_back(RGBQUAD{v, v, v, 0});
    }
    for (int i = 10; i < 20; ++i)
        table.push_back(quad(statics[static_cast<size_t>(i)]));
    return table;
}

std::shared_ptr<BitmapObject> make_bitmap(std::shared_ptr<Surface> surface)
{
    if (!surface)
        return nullptr;
    auto bitmap = std::make_shared<BitmapObject>();
    bitmap->surface = std::move(surface);
    return bitmap;
}

// The format of bitmaps compatible with a DC: the selected bitmap's for memory DCs, the
// screen's otherwise (true colour screens get 32-bit bitmaps).
std::shared_ptr<Surface> compatible_surface(const Dc& dc, int width, int height)
{
    // A memory DC follows its selected bitmap in depth, table and masks. With a 1-bit bitmap
    // selected the new one is monochrome too, whatever the screen's depth.
    if (dc.kind == DcKind::Memory && dc.state.bitmap) {
        const Surface& selected = *dc.state.bitmap->surface;
        auto surface = make_surface(width, height, selected.bpp, true, false);
        if (surface) {
            surface->colors = selected.colors;
            surface->monochrome_device = selected.monochrome_device || selected.bpp == 1;
            std::copy(std::begin(selected.masks), std::end(selected.masks), surface->masks);
        }
        return surface;
    }
    int bits = dc.caps.bitsPerPixel;
    if (bits > 8) {
        return make_surface(width, height, 32, true, false);
    }
    auto surface = make_surface(width, height, bits, true, false);
    if (surface) {
        surface->colors = system_palette();
        surface->monochrome_device = bits == 1;
    }
    return surface;
}

} // namespace

} // namespace kinemo::gdi

using namespace kinemo::gdi;

extern "C" {

// Rounds a depth up to the next supported one, so 5 becomes 8 and 15 becomes 16. An empty size
// yields a 1 × 1 monochrome bitmap rather than a failure. When bits is given it must hold the
// surface's full storage_bytes.
HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
    if (width < 0 || height < 0 || planes != 1 || bitsPerPixel > 32)
        return nullptr;
    if (width == 0 || height == 0) {
        width = 1;
        height = 1;
        bitsPerPixel = 1;
    }
    int bpp = bitsPerPixel <= 1    ? 1
              : bitsPerPixel <= 4  ? 4
              : bitsPerPixel <= 8  ? 8
              : bitsPerPixel <= 16 ? 16
              : bitsPerPixel <= 24 ? 24
                                   : 32;
    auto surface = make_surface(width, height, bpp, true, false);
    if (!surface)
        return nullptr;
    surface->monochrome_device = bpp == 1;
    if (bpp > 1 && bpp <= 8)
        surface->colors = default_table(bpp);
    if (bits)
        std::memcpy(surface->buffer, bits, surface->storage_bytes);
    return static_cast<HBITMAP>(register_object(make_bitmap(surface)));
}

HBITMAP WINAPI CreateBitmapIndirect(const BITMAP* bitmap)
{
    if (!bitmap)
        return nullptr;
    return CreateBitmap(bitmap->bmWidth, bitmap->bmHeight, bitmap->bmPlanes, bitmap->bmBitsPixel,
                        bitmap->bmBits);
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC handle, int width, int height)
{
    auto dc = lookup_dc(handle);
    if (!dc || width < 0 || height < 0)
        return nullptr;
    if (width == 0 || height == 0)
        return CreateBitmap(1, 1, 1, 1, nullptr);
    return static_cast<HBITMAP>(
        register_object(make_bitmap(compatible_surface(*dc, width, height))));
}

HBITMAP WINAPI CreateDIBSection(HDC handle, const BITMAPINFO* info, UINT usage, void** bits,
                                HANDLE section, DWORD offset)
{
    if (bits)
        *bits = nullptr;
    auto dc = handle ? lookup_dc(handle) : nullptr;
    DibFormat format;
    // Only a pointer comes in, so info must really hold the header, masks and table it announces.
    if (!parse_dib(info, SIZE_MAX, usage, dc.get(), format))
        return nullptr;
    auto surface = make_surface(format.width, format.height, format.bpp, format.topDown, true);
    if (!surface)
        return nullptr;
    if (format.bpp <= 8)
        surface->colors = format.colors;
    std::copy(std::begin(format.masks), std::end(format.masks), surface->masks);
    auto bitmap = make_bitmap(surface);
    bitmap->dibSection = true;
    bitmap->section = section;
    bitmap->offset = offset;
    BITMAPINFOHEADER& h = bitmap->header;
    // parse_dib accepts a size of 12 or at least 40, so the else branch is the core header, whose
    // 16-bit fields are rebuilt as a BITMAPINFOHEADER.
    if (info->bmiHeader.biSize >= sizeof(BITMAPINFOHEADER)) {
        std::memcpy(&h, info, sizeof(BITMAPINFOHEADER));
    } else {
        h = BITMAPINFOHEADER{};
        h.biWidth = format.width;
        h.biHeight = format.height;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(format.bpp);
    }
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biSizeImage = static_cast<DWORD>(format.imageBytes);
    if (format.compression == BI_BITFIELDS) {
        for (int i = 0; i < 3; ++i)
            bitmap->bitfields[i] = format.masks[i];
        // parse_dib has zeroed standard masks; the object records them in full again.
        if (!format.masks[0]) {
            bool wide = format.bpp == 32;
            bitmap->bitfields[0] = wide ? 0xFF0000 : 0x7C00;
            bitmap->bitfields[1] = wide ? 0xFF00 : 0x3E0;
            bitmap->bitfields[2] = wide ? 0xFF : 0x1F;
        }
    }
    // Hands out the surface's own buffer, so what the caller writes there changes the bitmap
    // without a further call.
    if (bits)
        *bits = surface->buffer;
    return static_cast<HBITMAP>(register_object(bitmap));
}

// Views the lines passed in bits as a surface of their own and converts them row by row into the
// bitmap. Stock bitmaps are refused. The result is the number of rows that fell inside the bitmap,
// which can be less than lines.
int WINAPI SetDIBits(HDC handle, HBITMAP bitmapHandle, UINT start, UINT lines, const void* bits,
                     const BITMAPINFO* info, UINT usage)
{
    auto bitmap = lookup_as<BitmapObject>(bitmapHandle, OBJ_BITMAP);
    auto dc = handle ? lookup_dc(handle) : nullptr;
    DibFormat format;
    if (!bitmap || bitmap->stock || !bits || !parse_dib(info, SIZE_MAX, usage, dc.get(), format))
        return 0;
    Surface& target = *bitmap->surface;
    if (start >= static_cast<UINT>(format.height))
        return 0;
    lines = std::min<UINT>(lines, static_cast<UINT>(format.height) - start);
    if (lines == 0)
        return 0;
    auto source = view_dib(format, bits, static_cast<int>(lines));
    if (!source)
        return 0;
    int width = std::min(format.width, target.width);
    int copied = 0;
    for (UINT i = 0; i < lines; ++i) {
        // Row i of the buffer is DIB line start + i, counted from the bottom when bottom-up.
        int dibLine = static_cast<int>(start + i);
        int targetY = format.topDown ? dibLine : format.height - 1 - dibLine;
        int sourceY = format.topDown ? static_cast<int>(i) : static_cast<int>(lines - 1 - i);
        if (targetY < 0 || targetY >= target.height)
            continue;
        convert_row(*source, 0, sourceY, target, 0, targetY, width);
        ++copied;
    }
    return copied;
}

// Works in three ways: a zero biBitCount only describes the bitmap, a null bits fills in header
// and table and returns the height, and otherwise the requested lines are converted into bits. The
// depth and size asked for may differ from the bitmap's.
int WINAPI GetDIBits(HDC handle, HBITMAP bitmapHandle, UINT start, UINT lines, LPVOID bits,
                     LPBITMAPINFO info, UINT usage)
{
    auto bitmap = lookup_as<BitmapObject>(bitmapHandle, OBJ_BITMAP);
    if (!bitmap || !info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER))
        return 0;
    const Surface& source = *bitmap->surface;
    BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biBitCount == 0) {
        // Describe the bitmap only.
        h.biWidth = source.width;
        h.biHeight = source.height;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(source.bpp);
        h.biCompression =
            (source.masks[0] && (source.bpp == 16 || source.bpp == 32)) ? BI_BITFIELDS : BI_RGB;
        h.biSizeImage = static_cast<DWORD>(dib_stride(source.width, source.bpp) * source.height);
        h.biXPelsPerMeter = 0;
        h.biYPelsPerMeter = 0;
        h.biClrUsed = 0;
        h.biClrImportant = 0;
        // The caller's block must have room for three masks after the header in this case.
        if (h.biCompression == BI_BITFIELDS)
            std::memcpy(info->bmiColors, source.masks, sizeof(source.masks));
        return 1;
    }
    int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return 0;
    if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS)
        return 0;
    // INT_MIN is refused because negating it below would overflow an int.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT_MIN)
        return 0;
    int width = h.biWidth;
    int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    bool topDown = h.biHeight < 0;
    int64_t stride = dib_stride(width, bpp);
    if (stride * height > kMaxDibBytes)
        return 0;
    h.biSizeImage = static_cast<DWORD>(stride * height);
    // The colour table: the bitmap's own when the depth matches, else the default one.
    std::vector<RGBQUAD> table;
    if (bpp <= 8) {
        table = (source.indexed() && source.bpp == bpp) ? source.colors : default_table(bpp);
        // The table is padded to all 2^bpp entries and written whole, so an 8-bit request needs
        // 256 × 4 = 1024 bytes after the header, or 512 for palette indices.
        table.resize(size_t(1) << bpp, RGBQUAD{0, 0, 0, 0});
        if (usage == DIB_PAL_COLORS) {
            auto* indices = reinterpret_cast<WORD*>(info->bmiColors);
            for (size_t i = 0; i < table.size(); ++i)
                indices[i] = static_cast<WORD>(i);
        } else {
            std::memcpy(info->bmiColors, table.data(), table.size() * sizeof(RGBQUAD));
        }
        h.biClrUsed = 0;
    }
    uint32_t masks[3] = {0, 0, 0};
    if (h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32)) {
        // The masks are input here: the caller chooses the layout, and standard masks are zeroed
        // as in parse_dib.
        std::memcpy(masks, info->bmiColors, sizeof(masks));
        if (!masks[0] || !masks[1] || !masks[2])
            return 0;
        if (standard_masks(bpp, masks))
            std::fill(std::begin(masks), std::end(masks), 0);
    }
    // Comes after the header and table are written, so a caller can size its buffer from
    // biSizeImage and call again with bits.
    if (!bits)
        return static_cast<int>(height);
    if (start >= static_cast<UINT>(height))
        return 0;
    lines = std::min<UINT>(lines, static_cast<UINT>(height) - start);
    DibFormat format;
    format.width = width;
    format.height = height;
    format.topDown = topDown;
    format.bpp = bpp;
    format.stride = stride;
    std::copy(std::begin(masks), std::end(masks), format.masks);
    format.colors = table;
    auto target = view_dib(format, bits, static_cast<int>(lines));
    if (!target)
        return 0;
    int copyWidth = std::min(width, source.width);
    int copied = 0;
    for (UINT i = 0; i < lines; ++i) {
        int dibLine = static_cast<int>(start + i);
        // For a bottom-up request of height 10 and start 0, i = 0 is image row 9 and goes to the
        // bottom row of the view. Rows the bitmap lacks are neither written nor counted, and
        // columns beyond its width keep what bits held.
        int sourceY = topDown ? dibLine : height - 1 - dibLine;
        int targetY = topDown ? static_cast<int>(i) : static_cast<int>(lines - 1 - i);
        if (sourceY < 0 || sourceY >= source.height)
            continue;
        convert_row(source, 0, sourceY, *target, 0, targetY, copyWidth);
        ++copied;
    }
    return copied;
}

// header gives only the size of the new bitmap; the format follows the DC, or is monochrome
// without one. info describes the bits and may differ from header. If filling fails, the bitmap is
// still returned.
HBITMAP WINAPI CreateDIBitmap(HDC handle, const BITMAPINFOHEADER* header, DWORD init,
                              const void* bits, const BITMAPINFO* info, UINT usage)
{
    auto dc = lookup_dc(handle);
    if (!header)
        return nullptr;
    int width = header->biWidth;
    int height = header->biHeight;
    if (header->biSize == 12) {
        auto* core = reinterpret_cast<const BITMAPCOREHEADER*>(header);
        width = core->bcWidth;
        height = core->bcHeight;
    }
    if (height == INT_MIN || width <= 0)
        return nullptr;
    height = height < 0 ? -height : height;
    HBITMAP bitmap = nullptr;
    if (dc) {
        bitmap = CreateCompatibleBitmap(handle, width, height);
    } else {
        auto surface = make_surface(width, height, 1, true, false);
        if (surface)
            surface->monochrome_device = true;
        bitmap = static_cast<HBITMAP>(register_object(make_bitmap(surface)));
    }
    if (!bitmap)
        return nullptr;
    if ((init & CBM_INIT) && bits && info) {
        DibFormat format;
        if (parse_dib(info, SIZE_MAX, usage, dc.get(), format))
            SetDIBits(handle, bitmap, 0, static_cast<UINT>(format.height), bits, info, usage);
    }
    return bitmap;
}

// Copies whole rows only, spaced by ddb_stride. With a stride of 10 and bytes of 25, two rows are
// copied and 20 is returned. A null bits asks for the total size.
LONG WINAPI GetBitmapBits(HBITMAP handle, LONG bytes, LPVOID bits)
{
    auto bitmap = lookup_as<BitmapObject>(handle, OBJ_BITMAP);
    if (!bitmap || bytes < 0)
        return 0;
    const Surface& s = *bitmap->surface;
    int64_t stride = ddb_stride(s.width, s.bpp);
    int64_t total = stride * s.height;
    if (!bits)
        return static_cast<LONG>(total);
    int64_t n = std::min<int64_t>(bytes, total);
    auto* out = static_cast<uint8_t*>(bits);
    size_t rowBytes = static_cast<size_t>(std::min<int64_t>(stride, dib_stride(s.width, s.bpp)));
    for (int y = 0; y < s.height && (y + 1) * stride <= n; ++y)
        std::memcpy(out + y * stride, s.row(y), rowBytes);
    return static_cast<LONG>(n / stride * stride);
}

// The inverse of GetBitmapBits. y stops at the first row that bytes does not cover in full, so an
// incomplete last row is ignored and the result counts just the rows written. Stock bitmaps are
// refused.
LONG WINAPI SetBitmapBits(HBITMAP handle, DWORD bytes, const void* bits)
{
    auto bitmap = lookup_as<BitmapObject>(handle, OBJ_BITMAP);
    if (!bitmap || bitmap->stock || !bits)
        return 0;
    Surface& s = *bitmap->surface;
    int64_t stride = ddb_stride(s.width, s.bpp);
    auto* in = static_cast<const uint8_t*>(bits);
    size_t rowBytes = static_cast<size_t>(std::min<int64_t>(stride, dib_stride(s.width, s.bpp)));
    int y = 0;
    for (; y < s.height && (y + 1) * stride <= int64_t(bytes); ++y)
        std::memcpy(s.row(y), in + y * stride, rowBytes);
    return static_cast<LONG>(y * stride);
}

BOOL WINAPI GetBitmapDimensionEx(HBITMAP handle, LPSIZE size)
{
    auto bitmap = lookup_as<BitmapObject>(handle, OBJ_BITMAP);
    if (!bitmap || !size)
        return FALSE;
    *size = bitmap->dimension;
    return TRUE;
}

} // extern "C"
