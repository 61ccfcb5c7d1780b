// More transfers and fills: bands of scan lines, palette-indexed tables, 16-bit layouts,
// monochrome pattern brushes, region fills and several polygons at once.
#include "canvas.h"

using gdi_test::Canvas;
using gdi_test::Selected;

namespace {

struct Dib16
{
    std::vector<uint8_t> bytes;
    const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(bytes.data()); }
    const uint8_t* bits() const { return bytes.data() + 40 + (masks ? 12 : 0); }
    bool masks;
};

// 2 × 1 pixels of 16 bits: 5-5-5 by default, 5-6-5 through BI_BITFIELDS.
Dib16 dib16(bool rgb565, uint16_t a, uint16_t b)
{
    Dib16 d{std::vector<uint8_t>(40 + (rgb565 ? 12 : 0) + 4), rgb565};
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = 2;
    h.biHeight = 1;
    h.biPlanes = 1;
    h.biBitCount = 16;
    h.biCompression = rgb565 ? BI_BITFIELDS : BI_RGB;
    std::memcpy(d.bytes.data(), &h, 40);
    if (rgb565) {
        uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
        std::memcpy(d.bytes.data() + 40, masks, 12);
    }
    uint8_t* px = d.bytes.data() + 40 + (rgb565 ? 12 : 0);
    px[0] = uint8_t(a);
    px[1] = uint8_t(a >> 8);
    px[2] = uint8_t(b);
    px[3] = uint8_t(b >> 8);
    return d;
}

TEST(Transfers, SixteenBitDibsDecodeTheirLayouts)
{
    struct Case
    {
        bool rgb565;
        uint16_t a, b;
        COLORREF ca, cb;
    } cases[] = {
        // 5-5-5: red 31 → 255 (31 << 3 | 31 >> 2), green 16 → 132, blue 1 → 8.
        {false, uint16_t(31 << 10 | 16 << 5 | 1), 0x7FFF, RGB(255, 132, 8), RGB(255, 255, 255)},
        // 5-6-5: red 1 → 8, green 63 → 255, blue 16 → 132.
        {true, uint16_t(1 << 11 | 63 << 5 | 16), 0, RGB(8, 255, 132), RGB(0, 0, 0)},
    };
    for (const Case& c : cases) {
        Dib16 d = dib16(c.rgb565, c.a, c.b);
        Canvas canvas(2, 1);
        ASSERT_EQ(StretchDIBits(canvas.dc(), 0, 0, 2, 1, 0, 0, 2, 1, d.bits(), d.info(),
                                DIB_RGB_COLORS, SRCCOPY),
                  1);
        EXPECT_EQ(canvas.at(0, 0), c.ca) << c.rgb565;
        EXPECT_EQ(canvas.at(1, 0), c.cb) << c.rgb565;
    }
}

TEST(Transfers, SetDIBitsToDevicePlacesABandOfScanLines)
{
    // A 3 × 4 bottom-up 8-bit DIB whose line k (from the bottom) has index 10 + k everywhere;
    // the buffer holds lines 1 and 2 only.
    std::vector<uint8_t> bytes(40 + 256 * 4 + 2 * 4);
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = 3;
    h.biHeight = 4;
    h.biPlanes = 1;
    h.biBitCount = 8;
    std::memcpy(bytes.data(), &h, 40);
    for (int i = 0; i < 256; ++i) {
        bytes[40 + 4 * size_t(i)] = uint8_t(i);
        bytes[40 + 4 * size_t(i) + 1] = uint8_t(i);
        bytes[40 + 4 * size_t(i) + 2] = uint8_t(i);
    }
    uint8_t* bits = bytes.data() + 40 + 1024;
    for (int line = 0; line < 2; ++line)
        std::memset(bits + 4 * line, 11 + line, 3);
    Canvas canvas(5, 6, 32, RGB(1, 1, 1));
    int set = SetDIBitsToDevice(canvas.dc(), 1, 1, 3, 4, 0, 0, 1, 2, bits,
                                reinterpret_cast<BITMAPINFO*>(bytes.data()), DIB_RGB_COLORS);
    EXPECT_EQ(set, 2);
    // Destination rows 1..4 show lines 3, 2, 1, 0 from the top: only lines 2 and 1 are here.
    for (int x = 1; x < 4; ++x) {
        EXPECT_EQ(canvas.at(x, 1), RGB(1, 1, 1));
        EXPECT_EQ(canvas.at(x, 2), RGB(12, 12, 12));
        EXPECT_EQ(canvas.at(x, 3), RGB(11, 11, 11));
        EXPECT_EQ(canvas.at(x, 4), RGB(1, 1, 1));
    }
}

TEST(Transfers, PaletteIndexTablesResolveThroughTheSelectedPalette)
{
    std::vector<uint8_t> logical(sizeof(LOGPALETTE) + 3 * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(logical.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = 4;
    lp->palPalEntry[0] = {10, 20, 30, 0};
    lp->palPalEntry[1] = {200, 0, 0, 0};
    lp->palPalEntry[2] = {0, 200, 0, 0};
    lp->palPalEntry[3] = {0, 0, 200, 0};
    HPALETTE palette = CreatePalette(lp);
    // A 2 × 1 1-bit DIB with a table of palette indices 3 and 1.
    std::vector<uint8_t> dib(40 + 2 * 2 + 4);
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = 2;
    h.biHeight = 1;
    h.biPlanes = 1;
    h.biBitCount = 1;
    h.biClrUsed = 2;
    std::memcpy(dib.data(), &h, 40);
    dib[40] = 3;
    dib[42] = 1;
    dib[44] = 0x40; // pixel 0 → entry 0, pixel 1 → entry 1
    Canvas canvas(2, 1);
    SelectPalette(canvas.dc(), palette, FALSE);
    StretchDIBits(canvas.dc(), 0, 0, 2, 1, 0, 0, 2, 1, dib.data() + 44,
                  reinterpret_cast<BITMAPINFO*>(dib.data()), DIB_PAL_COLORS, SRCCOPY);
    EXPECT_EQ(canvas.at(0, 0), RGB(0, 0, 200));
    EXPECT_EQ(canvas.at(1, 0), RGB(200, 0, 0));
    SelectPalette(canvas.dc(), static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    DeleteObject(palette);
}

TEST(Transfers, GetDIBitsToEightBitsPicksTheNearestEntries)
{
    Canvas canvas(3, 1);
    canvas.set_raw(0, 0, 0xFF0000); // red
    canvas.set_raw(1, 0, 0x00FF00);
    canvas.set_raw(2, 0, 0x000000);
    std::vector<uint8_t> info(40 + 256 * 4);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    h->biSize = 40;
    h->biWidth = 3;
    h->biHeight = 1;
    h->biPlanes = 1;
    h->biBitCount = 8;
    uint8_t bits[4] = {};
    ASSERT_EQ(GetDIBits(canvas.dc(), canvas.bitmap(), 0, 1, bits,
                        reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS),
              1);
    auto* table = reinterpret_cast<RGBQUAD*>(info.data() + 40);
    for (int i = 0; i < 3; ++i) {
        const RGBQUAD& q = table[bits[i]];
        COLORREF got = RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
        EXPECT_EQ(got, canvas.at(i, 0)) << i; // all three are in the default table
    }
}

TEST(Fills, MonochromePatternBrushesTakeTheTextAndBackgroundColours)
{
    // An 8 × 2 monochrome pattern: row 0 all 1 bits, row 1 all 0 bits.
    uint8_t bits[] = {0xFF, 0x00, 0x00, 0x00};
    HBITMAP mono = CreateBitmap(8, 2, 1, 1, bits);
    HBRUSH brush = CreatePatternBrush(mono);
    DeleteObject(mono); // the brush keeps its own copy
    Canvas canvas(4, 4);
    SetTextColor(canvas.dc(), RGB(9, 9, 9));
    SetBkColor(canvas.dc(), RGB(250, 0, 0));
    RECT all{0, 0, 4, 4};
    FillRect(canvas.dc(), &all, brush);
    EXPECT_EQ(canvas.at(0, 0), RGB(250, 0, 0));
    EXPECT_EQ(canvas.at(3, 1), RGB(9, 9, 9));
    EXPECT_EQ(canvas.at(2, 2), RGB(250, 0, 0));
    DeleteObject(brush);
}

TEST(Fills, FillRgnFrameRgnAndInvertRgn)
{
    Canvas canvas(10, 10);
    HRGN region = CreateRectRgn(1, 1, 9, 9);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    FrameRgn(canvas.dc(), region, black, 2, 1);
    EXPECT_EQ(canvas.picture(RGB(0, 0, 0)), "..........\n"
                                            ".########.\n"
                                            ".##....##.\n"
                                            ".##....##.\n"
                                            ".##....##.\n"
                                            ".##....##.\n"
                                            ".##....##.\n"
                                            ".##....##.\n"
                                            ".########.\n"
                                            "..........\n");
    InvertRgn(canvas.dc(), region);
    EXPECT_EQ(canvas.at(1, 1), RGB(255, 255, 255));
    EXPECT_EQ(canvas.at(4, 4), RGB(0, 0, 0));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HRGN small = CreateEllipticRgn(3, 3, 7, 7);
    FillRgn(canvas.dc(), small, red);
    EXPECT_EQ(canvas.at(4, 4), RGB(255, 0, 0));
    EXPECT_EQ(canvas.at(0, 0), RGB(255, 255, 255));
    DeleteObject(red);
    DeleteObject(small);
    DeleteObject(region);
}

TEST(Fills, PolyPolygonFillsEachPolygonUnderOneFillMode)
{
    // Two nested squares: ALTERNATE leaves the inner one empty, WINDING (same direction) fills it.
    POINT points[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {3, 3}, {7, 3}, {7, 7}, {3, 7}};
    INT counts[] = {4, 4};
    for (int mode : {ALTERNATE, WINDING}) {
        Canvas canvas(11, 11);
        SelectObject(canvas.dc(), GetStockObject(BLACK_BRUSH));
        SelectObject(canvas.dc(), GetStockObject(NULL_PEN));
        SetPolyFillMode(canvas.dc(), mode);
        ASSERT_TRUE(PolyPolygon(canvas.dc(), points, counts, 2));
        EXPECT_EQ(canvas.at(1, 1), RGB(0, 0, 0));
        EXPECT_EQ(canvas.at(5, 5), mode == WINDING ? RGB(0, 0, 0) : RGB(255, 255, 255)) << mode;
        EXPECT_EQ(canvas.at(10, 5), RGB(255, 255, 255)); // right edge outside
    }
}

} // namespace

// A stretch to a destination far larger than the surface maps only the part that is drawn: the
// source's two columns still land where the scale puts them, and nothing the size of the whole
// destination is allocated on the way.
TEST(Transfers, StretchToAHugeDestinationDrawsOnlyTheClippedPart)
{
    struct Dib2x1
    {
        BITMAPINFOHEADER header;
        uint32_t pixels[2];
    } dib{};
    dib.header.biSize = sizeof(BITMAPINFOHEADER);
    dib.header.biWidth = 2;
    dib.header.biHeight = 1;
    dib.header.biPlanes = 1;
    dib.header.biBitCount = 32;
    dib.pixels[0] = 0x00FF0000; // red
    dib.pixels[1] = 0x000000FF; // blue
    const auto* info = reinterpret_cast<const BITMAPINFO*>(&dib.header);
    struct Case
    {
        int x, width;
        COLORREF left, right;
    } cases[] = {
        {0, 1 << 26, RGB(255, 0, 0), RGB(255, 0, 0)},                // the left half covers it all
        {-(1 << 25) + 4, 1 << 26, RGB(255, 0, 0), RGB(0, 0, 255)},   // the halves meet at x = 4
        {(1 << 25) + 4, -(1 << 26), RGB(0, 0, 255), RGB(255, 0, 0)}, // mirrored about x = 4
    };
    for (const Case& c : cases) {
        Canvas canvas(8, 2);
        ASSERT_NE(StretchDIBits(canvas.dc(), c.x, 0, c.width, 2, 0, 0, 2, 1, dib.pixels, info,
                                DIB_RGB_COLORS, SRCCOPY),
                  0);
        EXPECT_EQ(canvas.at(0, 1), c.left) << c.x;
        EXPECT_EQ(canvas.at(7, 1), c.right) << c.x;
    }
}
