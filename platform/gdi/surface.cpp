#include <algorithm>
#include <cstring>

#include "gdi/gdi_private.h"

namespace kinemo::gdi {

namespace {

// Larger surfaces are refused rather than attempted.
constexpr int64_t kMaxSurfaceBytes = int64_t(1) << 30;
constexpr int kMaxDimension = 1 << 18;

uint32_t pack555(COLORREF c)
{
    return ((GetRValue(c) >> 3) << 10) | ((GetGValue(c) >> 3) << 5) | (GetBValue(c) >> 3);
}

BYTE expand5(uint32_t v)
{
    return static_cast<BYTE>((v << 3) | (v >> 2));
}

bool has_masks(const Surface& s)
{
    return s.masks[0] | s.masks[1] | s.masks[2];
}

BYTE extract(uint32_t value, uint32_t mask)
{
    if (mask == 0)
        return 0;
    int shift = __builtin_ctz(mask);
    uint32_t max = mask >> shift;
    uint32_t v = (value & mask) >> shift;
    return static_cast<BYTE>((uint64_t(v) * 255 + max / 2) / max);
}

uint32_t insert(BYTE component, uint32_t mask)
{
    if (mask == 0)
        return 0;
    int shift = __builtin_ctz(mask);
    uint32_t max = mask >> shift;
    return static_cast<uint32_t>((uint64_t(component) * max + 127) / 255) << shift;
}

} // namespace

int64_t dib_stride(int64_t width, int bpp)
{
    return (width * bpp + 31) / 32 * 4;
}

int64_t ddb_stride(int64_t width, int bpp)
{
    return (width * bpp + 15) / 16 * 2;
}

uint32_t Surface::value_mask() const
{
    switch (bpp) {
    case 1:
        return 0x1;
    case 4:
        return 0xF;
    case 8:
        return 0xFF;
    case 16:
        return 0xFFFF;
    case 24:
        return 0xFFFFFF;
    default:
        return 0xFFFFFFFF;
    }
}

uint32_t Surface::get(int x, int y) const
{
    const uint8_t* p = row(y);
    switch (bpp) {
    case 1:
        return (p[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
        return (x & 1) ? (p[x >> 1] & 0xF) : (p[x >> 1] >> 4);
    case 8:
        return p[x];
    case 16:
        return p[2 * x] | (p[2 * x + 1] << 8);
    case 24:
        return p[3 * x] | (p[3 * x + 1] << 8) | (uint32_t(p[3 * x + 2]) << 16);
    default: {
        uint32_t v;
        std::memcpy(&v, p + 4 * x, 4);
        return v;
    }
    }
}

void Surface::put(int x, int y, uint32_t v)
{
    uint8_t* p = row(y);
    switch (bpp) {
    case 1: {
        uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
        p[x >> 3] = (v & 1) ? (p[x >> 3] | bit) : (p[x >> 3] & ~bit);
        break;
    }
    case 4:
        if (x & 1)
            p[x >> 1] = static_cast<uint8_t>((p[x >> 1] & 0xF0) | (v & 0xF));
        else
            p[x >> 1] = static_cast<uint8_t>((p[x >> 1] & 0x0F) | ((v & 0xF) << 4));
        break;
    case 8:
        p[x] = static_cast<uint8_t>(v);
        break;
    case 16:
        p[2 * x] = static_cast<uint8_t>(v);
        p[2 * x + 1] = static_cast<uint8_t>(v >> 8);
        break;
    case 24:
        p[3 * x] = static_cast<uint8_t>(v);
        p[3 * x + 1] = static_cast<uint8_t>(v >> 8);
        p[3 * x + 2] = static_cast<uint8_t>(v >> 16);
        break;
    default:
        std::memcpy(p + 4 * x, &v, 4);
        break;
    }
}

void Surface::load(int x, int y, int count, uint32_t* out) const
{
    if (bpp == 32) {
        std::memcpy(out, row(y) + 4 * static_cast<ptrdiff_t>(x), 4 * static_cast<size_t>(count));
        return;
    }
    if (bpp == 24) {
        const uint8_t* p = row(y) + 3 * static_cast<ptrdiff_t>(x);
        for (int i = 0; i < count; ++i, p += 3)
            out[i] = p[0] | (p[1] << 8) | (uint32_t(p[2]) << 16);
        return;
    }
    if (bpp == 8) {
        const uint8_t* p = row(y) + x;
        for (int i = 0; i < count; ++i)
            out[i] = p[i];
        return;
    }
    for (int i = 0; i < count; ++i)
        out[i] = get(x + i, y);
}

void Surface::store(int x, int y, int count, const uint32_t* in)
{
    if (bpp == 32) {
        std::memcpy(row(y) + 4 * static_cast<ptrdiff_t>(x), in, 4 * static_cast<size_t>(count));
        return;
    }
    if (bpp == 24) {
        uint8_t* p = row(y) + 3 * static_cast<ptrdiff_t>(x);
        for (int i = 0; i < count; ++i, p += 3) {
            p[0] = static_cast<uint8_t>(in[i]);
            p[1] = static_cast<uint8_t>(in[i] >> 8);
            p[2] = static_cast<uint8_t>(in[i] >> 16);
        }
        return;
    }
    if (bpp == 8) {
        uint8_t* p = row(y) + x;
        for (int i = 0; i < count; ++i)
            p[i] = static_cast<uint8_t>(in[i]);
        return;
    }
    for (int i = 0; i < count; ++i)
        put(x + i, y, in[i]);
}

std::shared_ptr<Surface> make_surface(int width, int height, int bpp, bool topDown,
                                      bool dwordAligned)
{
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension)
        return nullptr;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return nullptr;
    int64_t stride = dwordAligned ? dib_stride(width, bpp) : ddb_stride(width, bpp);
    int64_t bytes = stride * height;
    if (bytes <= 0 || bytes > kMaxSurfaceBytes)
        return nullptr;
    auto surface = std::make_shared<Surface>();
    surface->width = width;
    surface->height = height;
    surface->bpp = bpp;
    surface->storage.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]());
    if (!surface->storage)
        return nullptr;
    surface->storage_bytes = static_cast<size_t>(bytes);
    surface->buffer = surface->storage.get();
    if (topDown) {
        surface->top = surface->buffer;
        surface->stride = static_cast<ptrdiff_t>(stride);
    } else {
        surface->top = surface->buffer + (height - 1) * stride;
        surface->stride = -static_cast<ptrdiff_t>(stride);
    }
    if (bpp <= 8) {
        if (bpp == 1)
            surface->colors = monochrome_colors();
        else
            surface->colors.assign(size_t(1) << bpp, RGBQUAD{0, 0, 0, 0});
    }
    return surface;
}

uint32_t nearest_index(const RGBQUAD* colors, size_t count, COLORREF rgb)
{
    int r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
    uint32_t best = 0;
    int bestDistance = INT32_MAX;
    for (size_t i = 0; i < count; ++i) {
        int dr = colors[i].rgbRed - r, dg = colors[i].rgbGreen - g, db = colors[i].rgbBlue - b;
        int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<uint32_t>(i);
            if (distance == 0)
                break;
        }
    }
    return best;
}

COLORREF decode_masked(uint32_t value, const uint32_t masks[3])
{
    return RGB(extract(value, masks[0]), extract(value, masks[1]), extract(value, masks[2]));
}

uint32_t encode_masked(COLORREF rgb, const uint32_t masks[3])
{
    return insert(GetRValue(rgb), masks[0]) | insert(GetGValue(rgb), masks[1]) |
           insert(GetBValue(rgb), masks[2]);
}

uint32_t rgb_to_pixel(const Surface& surface, COLORREF rgb)
{
    rgb &= 0x00FFFFFF;
    if (surface.bpp >= 16 && has_masks(surface))
        return encode_masked(rgb, surface.masks);
    switch (surface.bpp) {
    case 16:
        return pack555(rgb);
    case 24:
    case 32:
        return GetBValue(rgb) | (GetGValue(rgb) << 8) | (uint32_t(GetRValue(rgb)) << 16);
    default:
        if (surface.colors.empty())
            return 0;
        return nearest_index(surface.colors.data(), surface.colors.size(), rgb);
    }
}

COLORREF pixel_to_rgb(const Surface& surface, uint32_t v)
{
    if (surface.bpp >= 16 && has_masks(surface))
        return decode_masked(v, surface.masks);
    switch (surface.bpp) {
    case 16:
        return RGB(expand5((v >> 10) & 31), expand5((v >> 5) & 31), expand5(v & 31));
    case 24:
    case 32:
        return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    default: {
        v &= surface.value_mask();
        if (v >= surface.colors.size())
            return 0;
        const RGBQUAD& q = surface.colors[v];
        return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    }
}

const std::vector<RGBQUAD>& monochrome_colors()
{
    static const std::vector<RGBQUAD> colors{{0, 0, 0, 0}, {255, 255, 255, 0}};
    return colors;
}

const std::vector<PALETTEENTRY>& default_palette_entries()
{
    // The platform's twenty static colours: ten at the bottom, ten at the top.
    static const std::vector<PALETTEENTRY> entries{
        {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},
        {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0},
        {192, 220, 192, 0}, {166, 202, 240, 0}, {255, 251, 240, 0}, {160, 160, 164, 0},
        {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},     {255, 255, 0, 0},
        {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0}};
    return entries;
}

} // namespace kinemo::gdi
