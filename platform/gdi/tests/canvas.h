#pragma once
// Test helpers: small DIB-section canvases with a memory DC, and pixel pictures for messages.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

namespace gdi_test {

// A memory DC over a top-down DIB section. 32 bits by default; 8 bits get a grey table
// (index v is grey v) so that raster operations can be checked on plain index values.
class Canvas
{
  public:
    Canvas(int width, int height, int bpp = 32, COLORREF fill = RGB(255, 255, 255))
        : width_(width), height_(height), bpp_(bpp)
    {
        std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
        auto* h = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
        h->biSize = sizeof(BITMAPINFOHEADER);
        h->biWidth = width;
        h->biHeight = -height;
        h->biPlanes = 1;
        h->biBitCount = static_cast<WORD>(bpp);
        h->biCompression = BI_RGB;
        if (bpp <= 8) {
            auto* colors = reinterpret_cast<RGBQUAD*>(info.data() + sizeof(BITMAPINFOHEADER));
            int n = 1 << bpp;
            for (int i = 0; i < n; ++i) {
                BYTE v = static_cast<BYTE>(n == 256 ? i : i * 255 / (n - 1));
                colors[i] = RGBQUAD{v, v, v, 0};
            }
        }
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS,
                                   &bits_, nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
        fill_all(fill);
    }
    ~Canvas()
    {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return ((width_ * bpp_ + 31) / 32) * 4; }
    uint8_t* row(int y) const { return static_cast<uint8_t*>(bits_) + y * stride(); }

    void fill_all(COLORREF color)
    {
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                set_raw(x, y,
                        bpp_ == 32 ? (GetBValue(color) | (GetGValue(color) << 8) |
                                      (GetRValue(color) << 16))
                                   : GetRValue(color));
    }
    // The raw pixel value: the index of 8-bit canvases, 0x00RRGGBB of 32-bit ones, the
    // little-endian bytes of 16- and 24-bit ones.
    uint32_t raw(int x, int y) const
    {
        if (bpp_ == 8)
            return row(y)[x];
        uint32_t v = 0;
        std::memcpy(&v, row(y) + bpp_ / 8 * x, static_cast<size_t>(bpp_ / 8));
        return v;
    }
    void set_raw(int x, int y, uint32_t v)
    {
        if (bpp_ == 8)
            row(y)[x] = static_cast<uint8_t>(v);
        else
            std::memcpy(row(y) + bpp_ / 8 * x, &v, static_cast<size_t>(bpp_ / 8));
    }
    COLORREF at(int x, int y) const
    {
        uint32_t v = raw(x, y);
        if (bpp_ == 8)
            return RGB(v, v, v);
        return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    // One character per pixel: '#' where the pixel is `ink`, '.' elsewhere.
    std::string picture(COLORREF ink) const
    {
        std::string s;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x)
                s += at(x, y) == ink ? '#' : '.';
            s += '\n';
        }
        return s;
    }
    std::vector<uint32_t> snapshot() const
    {
        std::vector<uint32_t> out;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                out.push_back(raw(x, y));
        return out;
    }

  private:
    int width_, height_, bpp_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    void* bits_ = nullptr;
};

// Selects an object for the length of a scope and deletes it afterwards.
class Selected
{
  public:
    Selected(HDC dc, HGDIOBJ object) : dc_(dc), object_(object), old_(SelectObject(dc, object)) {}
    ~Selected()
    {
        SelectObject(dc_, old_);
        DeleteObject(object_);
    }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

  private:
    HDC dc_;
    HGDIOBJ object_;
    HGDIOBJ old_;
};

// Evaluates a raster operation written in the platform's reverse Polish notation ("DPSnoo")
// bit by bit: operands D, P, S, 0, 1 and operators a (and), o (or), x (xor), n (not).
inline uint32_t rpn(const std::string& expression, uint32_t p, uint32_t s, uint32_t d)
{
    std::vector<uint32_t> stack;
    for (char c : expression) {
        switch (c) {
        case 'D':
            stack.push_back(d);
            break;
        case 'P':
            stack.push_back(p);
            break;
        case 'S':
            stack.push_back(s);
            break;
        case '0':
            stack.push_back(0);
            break;
        case '1':
            stack.push_back(~0u);
            break;
        case 'n':
            stack.back() = ~stack.back();
            break;
        default: {
            uint32_t b = stack.back();
            stack.pop_back();
            uint32_t a = stack.back();
            stack.back() = c == 'a' ? (a & b) : c == 'o' ? (a | b) : (a ^ b);
        }
        }
    }
    return stack.back();
}

} // namespace gdi_test
