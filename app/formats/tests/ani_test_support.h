#pragma once
// What the RIFF, icon and animated-cursor tests share: builders of tiny chunk, icon and DIB
// fixtures, and a reader of any packed DIB of the icon depths as RGBA pixels, top row first.

#include "formats_test_support.h"

#include <test_dibs.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace ani_test {

using formats_test::Bytes;
using formats_test::Concat;

inline void PutLE16(Bytes& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void PutLE32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline uint32_t LE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline Bytes Text(const std::string& text, bool terminated = true)
{
    Bytes out(text.begin(), text.end());
    if (terminated)
        out.push_back(0);
    return out;
}

inline Bytes Words(std::initializer_list<uint32_t> values)
{
    Bytes out;
    for (uint32_t v : values)
        PutLE32(out, v);
    return out;
}

// A leaf chunk: id, size (the data's unless given), data, a pad byte after odd data.
inline Bytes Leaf(const char* id, const Bytes& data, int64_t sizeField = -1)
{
    Bytes out(id, id + 4);
    PutLE32(out,
            sizeField >= 0 ? static_cast<uint32_t>(sizeField) : static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1)
        out.push_back(0);
    return out;
}

// A "RIFF" or "LIST" chunk of the given children (already chunk bytes).
inline Bytes List(const char* id, const char* type, const Bytes& children, int64_t sizeField = -1)
{
    Bytes out(id, id + 4);
    PutLE32(out, sizeField >= 0 ? static_cast<uint32_t>(sizeField)
                                : static_cast<uint32_t>(children.size() + 4));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), children.begin(), children.end());
    return out;
}

inline Bytes Anih(uint32_t frames, uint32_t steps, uint32_t rate, uint32_t flags,
                  uint32_t width = 0, uint32_t height = 0, uint32_t bits = 0)
{
    return Leaf("anih", Words({36, frames, steps, width, height, bits, 1, rate, flags}));
}

// The bitmap of an icon image: header with twice the height, table, colour rows, mask rows.
struct IconBitmap
{
    int32_t width = 2;
    int32_t height = 2;
    uint16_t bits = 4;
    uint32_t clrUsed = 0;
    uint32_t compression = 0;
    int32_t heightField = 0; // 0: twice the height
    // Colour pixel value (index or 0xAARRGGBB) and mask bit at (x, y from top).
    std::function<uint32_t(int, int)> pixel;
    std::function<int(int, int)> maskBit;
    // Bytes cut from the end.
    size_t cut = 0;
};

inline uint64_t Stride(uint64_t width, uint32_t bits)
{
    return (width * bits + 31) / 32 * 4;
}

inline Bytes BitmapBytes(const IconBitmap& b)
{
    Bytes out;
    PutLE32(out, 40);
    PutLE32(out, static_cast<uint32_t>(b.width));
    PutLE32(out, static_cast<uint32_t>(b.heightField ? b.heightField : 2 * b.height));
    PutLE16(out, 1);
    PutLE16(out, b.bits);
    PutLE32(out, b.compression);
    PutLE32(out, 0);
    PutLE32(out, 0);
    PutLE32(out, 0);
    PutLE32(out, b.clrUsed);
    PutLE32(out, 0);
    const uint32_t colours = b.bits > 8 ? 0 : (b.clrUsed ? b.clrUsed : 1u << b.bits);
    for (uint32_t i = 0; i < colours; ++i) {
        // A recognisable colour per index: blue i, green 255 - i, red i * 7.
        out.push_back(static_cast<uint8_t>(i));
        out.push_back(static_cast<uint8_t>(255 - i));
        out.push_back(static_cast<uint8_t>(i * 7));
        out.push_back(0);
    }
    const uint64_t stride = Stride(b.width, b.bits);
    const uint64_t maskStride = Stride(b.width, 1);
    const size_t rowsAt = out.size();
    out.resize(rowsAt + stride * b.height + maskStride * b.height);
    for (int y = 0; y < b.height; ++y) {
        uint8_t* row = out.data() + rowsAt + stride * (b.height - 1 - y);
        uint8_t* maskRow =
            out.data() + rowsAt + stride * b.height + maskStride * (b.height - 1 - y);
        for (int x = 0; x < b.width; ++x) {
            const uint32_t v = b.pixel ? b.pixel(x, y) : 0;
            const uint64_t bit = uint64_t(x) * b.bits;
            switch (b.bits) {
            case 1:
                row[bit / 8] |= static_cast<uint8_t>((v & 1) << (7 - bit % 8));
                break;
            case 4:
                row[bit / 8] |= static_cast<uint8_t>((v & 15) << (4 - bit % 8));
                break;
            case 8:
                row[x] = static_cast<uint8_t>(v);
                break;
            case 24:
                row[3 * x] = static_cast<uint8_t>(v);
                row[3 * x + 1] = static_cast<uint8_t>(v >> 8);
                row[3 * x + 2] = static_cast<uint8_t>(v >> 16);
                break;
            case 32:
                std::memcpy(row + 4 * x, &v, 4);
                break;
            }
            if (b.maskBit && b.maskBit(x, y))
                maskRow[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    out.resize(out.size() - std::min(b.cut, out.size()));
    return out;
}

struct IconEntryFields
{
    int64_t width = -1; // -1: the bitmap's
    int64_t height = -1;
    uint16_t word4 = 0;
    uint16_t word6 = 0;
    int64_t size = -1;   // -1: the bitmap's bytes
    int64_t offset = -1; // -1: where it lands
};

// A complete icon (1) or cursor (2) file image of the bitmaps given.
inline Bytes IconFile(uint16_t type, const std::vector<Bytes>& bitmaps,
                      const std::vector<IconEntryFields>& fields = {}, int64_t countField = -1)
{
    Bytes out;
    PutLE16(out, 0);
    PutLE16(out, type);
    PutLE16(out, static_cast<uint16_t>(countField >= 0 ? countField : int64_t(bitmaps.size())));
    uint32_t offset = static_cast<uint32_t>(6 + 16 * bitmaps.size());
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        IconEntryFields f = i < fields.size() ? fields[i] : IconEntryFields{};
        const Bytes& bmp = bitmaps[i];
        const uint32_t width = bmp.size() >= 8 ? LE32(&bmp[4]) : 0;
        const uint32_t height = bmp.size() >= 12 ? LE32(&bmp[8]) / 2 : 0;
        out.push_back(static_cast<uint8_t>(f.width >= 0 ? f.width : width));
        out.push_back(static_cast<uint8_t>(f.height >= 0 ? f.height : height));
        out.push_back(0);
        out.push_back(0);
        PutLE16(out, f.word4);
        PutLE16(out, f.word6);
        PutLE32(out, static_cast<uint32_t>(f.size >= 0 ? f.size : int64_t(bmp.size())));
        PutLE32(out, static_cast<uint32_t>(f.offset >= 0 ? f.offset : offset));
        offset += static_cast<uint32_t>(bmp.size());
    }
    for (const Bytes& bmp : bitmaps)
        out.insert(out.end(), bmp.begin(), bmp.end());
    return out;
}

// A pixel of a packed DIB as 0xRRGGBBAA: palette colours and 24-bit pixels with alpha 255,
// 32-bit pixels with their own fourth byte.
inline uint32_t RgbaAt(const Bytes& dib, int x, int yFromTop)
{
    BITMAPINFOHEADER h = test_dibs::HeaderOf(dib);
    const uint32_t bits = h.biBitCount;
    const uint64_t colours = h.biClrUsed ? h.biClrUsed : (bits <= 8 ? 1u << bits : 0);
    const uint8_t* row = dib.data() + 40 + 4 * colours +
                         Stride(h.biWidth, bits) * uint64_t(h.biHeight - 1 - yFromTop);
    auto rgba = [](uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        return uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | a;
    };
    if (bits == 32) {
        const uint8_t* p = row + 4 * x;
        return rgba(p[2], p[1], p[0], p[3]);
    }
    if (bits == 24) {
        const uint8_t* p = row + 3 * x;
        return rgba(p[2], p[1], p[0], 255);
    }
    const uint64_t bit = uint64_t(x) * bits;
    const uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
    const uint8_t* c = dib.data() + 40 + 4 * index;
    return rgba(c[2], c[1], c[0], 255);
}

inline int MaskBitAt(const Bytes& mask, int x, int yFromTop)
{
    BITMAPINFOHEADER h = test_dibs::HeaderOf(mask);
    const uint8_t* row =
        mask.data() + 48 + Stride(h.biWidth, 1) * uint64_t(h.biHeight - 1 - yFromTop);
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

inline Bytes HeapBytes(BYTE* buffer, DWORD size)
{
    Bytes out(buffer, buffer + size);
    delete[] buffer;
    return out;
}

} // namespace ani_test
