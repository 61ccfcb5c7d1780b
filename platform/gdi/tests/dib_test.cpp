// DIB sections, DIB transfers and bitmap blits: exact pixel placement and format conversion.
#include <random>

#include "canvas.h"

using gdi_test::Canvas;
using gdi_test::Selected;

namespace {

// A packed DIB built field by field: header, colour table, then rows bottom-up (or top-down).
struct PackedDib
{
    // The buffer starts with the BITMAPINFOHEADER, so info() is a cast of its first byte. Pointers
    // from info() and bits() stay good only while the vector is not resized.
    std::vector<uint8_t> bytes;
    BITMAPINFO* info() { return reinterpret_cast<BITMAPINFO*>(bytes.data()); }
    const void* bits() const { return bytes.data() + bitsOffset; }
    // Byte distance from the header to the first row in memory: 40 + 4 × 256 = 1064 for 8 bits,
    // plain 40 for 24 and 32 bits, which carry no table.
    size_t bitsOffset = 0;
};

// Colour of palette entry i of the test tables: distinct for every index.
COLORREF table_color(int i)
{
    // The multipliers are odd, so each channel on its own already runs through 256 different
    // values for i in 0..255. Entry 3, for example, is (166, 78, 169).
    return RGB((i * 53 + 7) & 0xFF, (i * 101 + 31) & 0xFF, (i * 197 + 90) & 0xFF);
}

// The pixel value at DIB image position (x, y), y counted from the top of the picture.
uint32_t pattern_value(int bpp, int x, int y)
{
    // The x * y term makes neighbouring rows differ by more than a shift, so a wrong row, column
    // or stride shows up. At (2, 1) the value is 6 + 5 + 2 = 13, which is index 13 at 4 or 8 bits
    // and index 1 at 1 bit.
    uint32_t v = static_cast<uint32_t>(x * 3 + y * 5 + x * y);
    if (bpp <= 8)
        return v % (1u << bpp);
    // The multiplication spreads the small value over all three channels. The mask keeps the top
    // byte zero, so 24-bit and 32-bit images share the same pixel values.
    return (v * 2654435761u) & 0xFFFFFF;
}

// Gives the COLORREF a test should read back for the pixel make_dib stored at (x, y). Deep pixels
// are 0xRRGGBB while a COLORREF keeps red in the low byte, hence the unpacking instead of
// returning the value itself.
COLORREF pattern_color(int bpp, int x, int y)
{
    uint32_t v = pattern_value(bpp, x, y);
    if (bpp <= 8)
        return table_color(int(v));
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// Builds the same picture for either row order: only the sign of biHeight and the memory position
// of the rows change, so pattern_color serves as the expectation for both.
PackedDib make_dib(int width, int height, int bpp, bool topDown = false)
{
    PackedDib dib;
    int colors = bpp <= 8 ? 1 << bpp : 0;
    // Rows are padded to whole 32-bit units. Thirteen pixels take 4 bytes at 1 bit, 8 bytes at 4
    // bits and 40 bytes at 24 bits.
    int stride = ((width * bpp + 31) / 32) * 4;
    dib.bitsOffset = sizeof(BITMAPINFOHEADER) + size_t(colors) * 4;
    // The zero fill is needed: the 1-bit and 4-bit cases OR their pixels in, and the padding bytes
    // have to be predictable for whole-buffer comparisons.
    dib.bytes.assign(dib.bitsOffset + size_t(stride) * height, 0);
    // Fields left at zero have a meaning here: biCompression 0 is BI_RGB, and biClrUsed 0 means
    // the full table of 1 << bpp entries, which is what gets written.
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(h);
    h.biWidth = width;
    h.biHeight = topDown ? -height : height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bpp);
    std::memcpy(dib.bytes.data(), &h, sizeof(h));
    for (int i = 0; i < colors; ++i) {
        COLORREF c = table_color(i);
        // Table entries are RGBQUADs, stored blue, green, red, with the fourth byte left at zero.
        uint8_t* e = dib.bytes.data() + sizeof(h) + 4 * i;
        e[0] = GetBValue(c);
        e[1] = GetGValue(c);
        e[2] = GetRValue(c);
    }
    for (int y = 0; y < height; ++y) {
        // With height 7 stored bottom-up, picture row 0 goes to memory row 6 and picture row 6 to
        // memory row 0.
        int memoryRow = topDown ? y : height - 1 - y;
        uint8_t* row = dib.bytes.data() + dib.bitsOffset + size_t(memoryRow) * stride;
        for (int x = 0; x < width; ++x) {
            uint32_t v = pattern_value(bpp, x, y);
            switch (bpp) {
            case 1:
                // The leftmost pixel sits in the highest bit of its byte: x = 0 shifts by 7, and x
                // = 9 lands in byte 1 with a shift of 6.
                row[x / 8] |= static_cast<uint8_t>(v << (7 - x % 8));
                break;
            case 4:
                // Even columns take the high nibble, odd columns the low one.
                row[x / 2] |= static_cast<uint8_t>(v << (x % 2 ? 0 : 4));
                break;
            case 8:
                row[x] = static_cast<uint8_t>(v);
                break;
            case 24:
                // The low byte is blue, so writing from the low byte up gives the B, G, R order of
                // a 24-bit DIB.
                row[3 * x] = static_cast<uint8_t>(v);
                row[3 * x + 1] = static_cast<uint8_t>(v >> 8);
                row[3 * x + 2] = static_cast<uint8_t>(v >> 16);
                break;
            case 32:
                std::memcpy(row + 4 * x, &v, 4);
                break;
            }
        }
    }
    return dib;
}

// Runs every depth in both row orders against one expected picture, and also checks that nothing
// outside the destination rectangle is touched.
TEST(Dib, StretchDIBitsOneToOnePlacesEveryPixelExactly)
{
    for (int bpp : {1, 4, 8, 24, 32}) {
        for (bool topDown : {false, true}) {
            PackedDib dib = make_dib(13, 7, bpp, topDown);
            Canvas canvas(20, 12, 32, RGB(1, 2, 3));
            // The result is the number of scan lines transferred, which is 7 for top-down images
            // too, although their biHeight is -7.
            int lines = StretchDIBits(canvas.dc(), 4, 3, 13, 7, 0, 0, 13, 7, dib.bits(), dib.info(),
                                      DIB_RGB_COLORS, SRCCOPY);
            EXPECT_EQ(lines, 7);
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 20; ++x) {
                    // The rectangle is half open: columns 4..16 and rows 3..9, from 4 + 13 and 3 +
                    // 7.
                    bool inside = x >= 4 && x < 17 && y >= 3 && y < 10;
                    COLORREF expected = inside ? pattern_color(bpp, x - 4, y - 3) : RGB(1, 2, 3);
                    ASSERT_EQ(canvas.at(x, y), expected)
                        << bpp << " bits, top-down " << topDown << " at " << x << "," << y;
                }
        }
    }
}

TEST(Dib, StretchDIBitsSourceRectangleCountsRowsFromTheBottom)
{
    PackedDib dib = make_dib(8, 8, 24);
    Canvas canvas(4, 3);
    // Rows 2..4 from the bottom are picture rows 3..5 from the top.
    StretchDIBits(canvas.dc(), 0, 0, 4, 3, 1, 2, 4, 3, dib.bits(), dib.info(), DIB_RGB_COLORS,
                  SRCCOPY);
    // Picture row for y = 0 is 8 - 2 - 3 = 3, and the source x of 1 shifts the columns by one.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(canvas.at(x, y), pattern_color(24, x + 1, y + 3)) << x << "," << y;
}

// Scaled transfers sample the source pixel under each destination pixel's centre.
TEST(Dib, ScaledStretchDIBitsMatchesTheCentreSamplingReference)
{
    // The sizes cover exact doubling, uneven enlargement, shrinking, a mirror on each axis at
    // original size, and an uneven width with a tripled height.
    struct Case
    {
        int dw, dh; // signed: negative mirrors
    } cases[] = {{26, 14}, {31, 9}, {7, 5}, {-13, 7}, {13, -7}, {40, 21}};
    PackedDib dib = make_dib(13, 7, 8);
    for (const Case& c : cases) {
        Canvas canvas(45, 25, 32, RGB(1, 2, 3));
        // This mode drops surplus lines instead of combining them, so each destination pixel
        // equals one source pixel and can be compared exactly.
        SetStretchBltMode(canvas.dc(), COLORONCOLOR);
        // A negative extent runs left or up from its origin. Starting at 2 + 13 = 15 for a width
        // of -13 makes the image cover columns 2..14, so the loops below can begin at 2 in every
        // case.
        int x0 = c.dw < 0 ? 2 - c.dw : 2, y0 = c.dh < 0 ? 2 - c.dh : 2;
        StretchDIBits(canvas.dc(), x0, y0, c.dw, c.dh, 0, 0, 13, 7, dib.bits(), dib.info(),
                      DIB_RGB_COLORS, SRCCOPY);
        int w = std::abs(c.dw), h = std::abs(c.dh);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                // This is (i + 0.5) × 13 / w kept in integers by doubling both sides. For w = 26,
                // i = 3 gives 7 × 13 / 52 = 1 and i = 25 gives 663 / 52 = 12, the last source
                // column.
                int sx = (2 * i + 1) * 13 / (2 * w), sy = (2 * j + 1) * 7 / (2 * h);
                if (c.dw < 0)
                    sx = 12 - sx;
                if (c.dh < 0)
                    sy = 6 - sy;
                ASSERT_EQ(canvas.at(2 + i, 2 + j), pattern_color(8, sx, sy))
                    << c.dw << "x" << c.dh << " at " << i << "," << j;
            }
    }
}

TEST(Dib, DibSectionsAreBottomUpPackedDibs)
{
    PackedDib dib = make_dib(5, 3, 8);
    void* bits = nullptr;
    // With DIB_RGB_COLORS no device context is needed. The call takes the header and colour table
    // from the packed DIB; its pixels are not passed in.
    HBITMAP section = CreateDIBSection(nullptr, dib.info(), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(section, nullptr);
    ASSERT_NE(bits, nullptr);
    DIBSECTION ds{};
    ASSERT_EQ(GetObject(section, sizeof(ds), &ds), int(sizeof(ds)));
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    EXPECT_EQ(ds.dsBm.bmWidth, 5);
    EXPECT_EQ(ds.dsBm.bmHeight, 3);
    // Five 8-bit pixels are padded to 8 bytes, and three such rows make the 24 bytes expected in
    // biSizeImage.
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 8);
    EXPECT_EQ(ds.dsBm.bmBitsPixel, 8);
    EXPECT_EQ(ds.dsBmih.biHeight, 3);
    EXPECT_EQ(ds.dsBmih.biSizeImage, 24u);
    BITMAP bm{};
    // The same handle answers with a plain BITMAP when the caller's buffer has only that size.
    EXPECT_EQ(GetObject(section, sizeof(bm), &bm), int(sizeof(bm)));
    EXPECT_EQ(bm.bmWidthBytes, 8);

    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, section);
    // The top-left pixel lives in the last row of memory; colours map to the nearest entry.
    SetPixel(dc, 0, 0, table_color(77));
    // Row 2 is the last of three and rows are 8 bytes apart, so picture position (0, 0) is byte
    // 16.
    EXPECT_EQ(static_cast<uint8_t*>(bits)[2 * 8 + 0], 77);
    RGBQUAD table[4];
    // Reads entries 2..5, which makes table[1] palette entry 3.
    EXPECT_EQ(GetDIBColorTable(dc, 2, 4, table), 4u);
    EXPECT_EQ(RGB(table[1].rgbRed, table[1].rgbGreen, table[1].rgbBlue), table_color(3));
    // The section has to leave the DC first, since a selected bitmap cannot be deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(section);
}

// Sends a 24-bit picture into a 32-bit screen bitmap and reads it back, so both conversions must
// keep all 24 colour bits.
TEST(Dib, SetDIBitsAndGetDIBitsRoundTrip)
{
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 9, 6);
    ASSERT_NE(bitmap, nullptr);
    PackedDib dib = make_dib(9, 6, 24);
    EXPECT_EQ(SetDIBits(screen, bitmap, 0, 6, dib.bits(), dib.info(), DIB_RGB_COLORS), 6);

    // A zero biBitCount together with a null buffer asks GetDIBits to describe the bitmap instead
    // of copying pixels.
    BITMAPINFO query{};
    query.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    ASSERT_NE(GetDIBits(screen, bitmap, 0, 0, nullptr, &query, DIB_RGB_COLORS), 0);
    EXPECT_EQ(query.bmiHeader.biWidth, 9);
    EXPECT_EQ(query.bmiHeader.biHeight, 6);
    EXPECT_EQ(query.bmiHeader.biBitCount, 32); // a true-colour screen's bitmaps

    PackedDib out = make_dib(9, 6, 24);
    // make_dib has already painted the expected pattern here; without clearing it the comparison
    // would succeed even if nothing were written.
    std::fill(out.bytes.begin() + long(out.bitsOffset), out.bytes.end(), 0);
    EXPECT_EQ(GetDIBits(screen, bitmap, 0, 6, out.bytes.data() + out.bitsOffset, out.info(),
                        DIB_RGB_COLORS),
              6);
    // The answer fills in the image size; the pixels are the ones set.
    EXPECT_EQ(out.info()->bmiHeader.biSizeImage, 6u * 28u);
    // The comparison includes padding: each row holds 27 pixel bytes and one pad byte, which must
    // come back as zero.
    EXPECT_TRUE(std::equal(out.bytes.begin() + long(out.bitsOffset), out.bytes.end(),
                           dib.bytes.begin() + long(dib.bitsOffset)));

    // Part of the lines: lines count from the bottom.
    PackedDib band = make_dib(9, 6, 24);
    std::fill(band.bytes.begin() + long(band.bitsOffset), band.bytes.end(), 0);
    int stride = 28;
    EXPECT_EQ(GetDIBits(screen, bitmap, 2, 3, band.bytes.data() + band.bitsOffset, band.info(),
                        DIB_RGB_COLORS),
              3);
    EXPECT_TRUE(std::equal(band.bytes.begin() + long(band.bitsOffset),
                           band.bytes.begin() + long(band.bitsOffset) + 3 * stride,
                           dib.bytes.begin() + long(dib.bitsOffset) + 2 * stride));
    DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
}

TEST(Dib, MalformedHeadersAreRefused)
{
    struct Case
    {
        const char* what;
        // The lambdas capture nothing, so they convert to plain function pointers.
        void (*change)(BITMAPINFOHEADER&);
    } cases[] = {
        {"no size", [](BITMAPINFOHEADER& h) { h.biSize = 0; }},
        {"two planes", [](BITMAPINFOHEADER& h) { h.biPlanes = 2; }},
        {"3 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 3; }},
        {"negative width", [](BITMAPINFOHEADER& h) { h.biWidth = -4; }},
        {"zero height", [](BITMAPINFOHEADER& h) { h.biHeight = 0; }},
        {"huge",
         [](BITMAPINFOHEADER& h) {
             h.biWidth = 0x7FFFFFFF;
             h.biHeight = 0x7FFFFFFF;
         }},
        {"most negative height", [](BITMAPINFOHEADER& h) { h.biHeight = INT32_MIN; }},
        {"too many colours", [](BITMAPINFOHEADER& h) { h.biClrUsed = 257; }},
        {"run-length", [](BITMAPINFOHEADER& h) { h.biCompression = BI_RLE8; }},
        {"memory overflow",
         [](BITMAPINFOHEADER& h) {
             // Each dimension is plausible alone, but at 8 bits the image needs 40,000,000,000
             // bytes, more than 32 bits can count.
             h.biWidth = 200000;
             h.biHeight = 200000;
         }},
    };
    // Every case starts from a fresh valid 4 × 4 image, so the changed header fields are the sole
    // reason for a refusal. Both entry points have to refuse: the transfer and the section
    // creation.
    for (const Case& c : cases) {
        PackedDib dib = make_dib(4, 4, 8);
        c.change(dib.info()->bmiHeader);
        Canvas canvas(4, 4);
        EXPECT_EQ(StretchDIBits(canvas.dc(), 0, 0, 4, 4, 0, 0, 4, 4, dib.bits(), dib.info(),
                                DIB_RGB_COLORS, SRCCOPY),
                  0)
            << c.what;
        void* bits = nullptr;
        EXPECT_EQ(CreateDIBSection(nullptr, dib.info(), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr)
            << c.what;
        // The pointer went in as null and must still be null after the failed call.
        EXPECT_EQ(bits, nullptr);
    }
}

TEST(Blit, MonochromeBitmapsConvertThroughTextAndBackgroundColours)
{
    // 8 × 2 monochrome bitmap, WORD-aligned rows: 0xF0 = four 1 bits then four 0 bits.
    uint8_t bits[] = {0xF0, 0x00, 0x0F, 0x00};
    HBITMAP mono = CreateBitmap(8, 2, 1, 1, bits);
    HDC source = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(source, mono);
    Canvas canvas(8, 2);
    // In a blit from monochrome to colour the destination DC decides: 1 bits take its background
    // colour, 0 bits its text colour. Row 0 therefore starts with four blue pixels and row 1 with
    // four red ones.
    SetTextColor(canvas.dc(), RGB(200, 0, 0));
    SetBkColor(canvas.dc(), RGB(0, 0, 200));
    BitBlt(canvas.dc(), 0, 0, 8, 2, source, 0, 0, SRCCOPY);
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(canvas.at(x, 0), x < 4 ? RGB(0, 0, 200) : RGB(200, 0, 0));
        EXPECT_EQ(canvas.at(x, 1), x < 4 ? RGB(200, 0, 0) : RGB(0, 0, 200));
    }
    // Back to monochrome: the source DC's background colour becomes 1, the rest 0.
    SetBkColor(canvas.dc(), RGB(200, 0, 0));
    // Red now selects the 1 bits, and red was the colour of the former 0 bits, so both rows come
    // back inverted.
    BitBlt(source, 0, 0, 8, 2, canvas.dc(), 0, 0, SRCCOPY);
    uint8_t out[4] = {};
    GetBitmapBits(mono, 4, out);
    // Rows are two bytes wide: out[0] and out[2] hold the pixels, out[1] and out[3] only padding.
    EXPECT_EQ(out[0], 0x0F);
    EXPECT_EQ(out[2], 0xF0);
    SelectObject(source, old);
    DeleteDC(source);
    DeleteObject(mono);
}

TEST(Blit, BitBltWithinOneSurfaceCopiesFromTheOriginalPixels)
{
    Canvas canvas(10, 1);
    for (int x = 0; x < 10; ++x)
        canvas.set_raw(x, 0, uint32_t(x));
    // Source 0..7 and destination 2..9 overlap. A simple left-to-right copy would read pixel 2
    // after overwriting it and put 0 instead of 2 into pixel 4.
    BitBlt(canvas.dc(), 2, 0, 8, 1, canvas.dc(), 0, 0, SRCCOPY);
    for (int x = 2; x < 10; ++x)
        EXPECT_EQ(canvas.raw(x, 0), uint32_t(x - 2));
}

TEST(Blit, ShrinkingKeepsDarkPixelsInBlackOnWhiteMode)
{
    Canvas source(4, 1), dest(2, 1);
    source.set_raw(1, 0, 0); // one black pixel among white ones
    // BLACKONWHITE combines the merged pixels with AND, so black wins; WHITEONBLACK uses OR, so
    // white wins; COLORONCOLOR keeps just the sampled pixel, (2 × 0 + 1) × 4 / 4 = 1, the black
    // one.
    for (int mode : {BLACKONWHITE, WHITEONBLACK, COLORONCOLOR}) {
        // Repainting in grey keeps the result of the previous mode from passing for this one.
        dest.fill_all(RGB(9, 9, 9));
        SetStretchBltMode(dest.dc(), mode);
        StretchBlt(dest.dc(), 0, 0, 2, 1, source.dc(), 0, 0, 4, 1, SRCCOPY);
        // Destination pixel 0 covers source 0 and 1; centre sampling reads source 1 for it.
        COLORREF first = mode == WHITEONBLACK ? RGB(255, 255, 255) : RGB(0, 0, 0);
        EXPECT_EQ(dest.at(0, 0), first) << mode;
        EXPECT_EQ(dest.at(1, 0), RGB(255, 255, 255)) << mode;
    }
}

TEST(Blit, CompatibleBitmapsFollowTheirDc)
{
    HDC screen = GetDC(nullptr);
    // The screen reports 24 colour bits, yet its compatible bitmaps store 32 bits per pixel, as
    // checked further down.
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 24);
    EXPECT_EQ(GetDeviceCaps(screen, PLANES), 1);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
    HDC memory = CreateCompatibleDC(screen);
    // A fresh memory DC holds a 1 × 1 monochrome bitmap, so its compatible bitmaps are too.
    HBITMAP mono = CreateCompatibleBitmap(memory, 4, 4);
    BITMAP bm{};
    GetObject(mono, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    HBITMAP color = CreateCompatibleBitmap(screen, 4, 4);
    GetObject(color, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    EXPECT_EQ(bm.bmWidthBytes, 16);
    // A compatible bitmap is not a DIB section, so it exposes no pixel pointer.
    EXPECT_EQ(bm.bmBits, nullptr);
    HGDIOBJ old = SelectObject(memory, color);
    EXPECT_NE(old, nullptr);
    // A bitmap is selected into one DC at a time and cannot be deleted while selected.
    HDC other = CreateCompatibleDC(screen);
    EXPECT_EQ(SelectObject(other, color), nullptr);
    EXPECT_FALSE(DeleteObject(color));
    // Putting the previous bitmap back releases the colour bitmap, after which deleting it
    // succeeds.
    SelectObject(memory, old);
    EXPECT_TRUE(DeleteObject(color));
    // Every memory DC takes its default bitmap back, however many there are.
    HBITMAP first = CreateCompatibleBitmap(screen, 2, 2),
            second = CreateCompatibleBitmap(screen, 2, 2);
    HGDIOBJ defaultOfOther = SelectObject(other, first);
    HGDIOBJ defaultOfMemory = SelectObject(memory, second);
    // Both DCs hand back the same handle: the default bitmap is shared, so the rule of one DC at a
    // time does not hold for it.
    EXPECT_EQ(defaultOfOther, defaultOfMemory);
    EXPECT_EQ(SelectObject(other, defaultOfOther), first);
    EXPECT_EQ(SelectObject(memory, defaultOfMemory), second);
    EXPECT_TRUE(DeleteObject(first));
    EXPECT_TRUE(DeleteObject(second));
    DeleteObject(mono);
    DeleteDC(other);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

} // namespace
