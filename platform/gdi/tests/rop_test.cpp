// Raster operations against truth tables computed from their reverse Polish definitions.
#include <cstring>
#include <random>

#include "canvas.h"
#include "gdi/gdi_private.h"

using gdi_test::Canvas;
using gdi_test::rpn;
using gdi_test::Selected;

namespace {

// Pairs an operation with its formula in reverse Polish notation, where D is the destination, P
// the pen or brush, and a, o, x and n stand for and, or, xor and not. "DPna" therefore means D and
// not P.
struct Rop2Case
{
    int code;
    const char* formula;
};

const Rop2Case kRop2[] = {
    {R2_BLACK, "0"},         {R2_NOTMERGEPEN, "DPon"},
    {R2_MASKNOTPEN, "DPna"}, {R2_NOTCOPYPEN, "Pn"},
    {R2_MASKPENNOT, "PDna"}, {R2_NOT, "Dn"},
    {R2_XORPEN, "DPx"},      {R2_NOTMASKPEN, "DPan"},
    {R2_MASKPEN, "DPa"},     {R2_NOTXORPEN, "DPxn"},
    {R2_NOP, "D"},           {R2_MERGENOTPEN, "DPno"},
    {R2_COPYPEN, "P"},       {R2_MERGEPENNOT, "PDno"},
    {R2_MERGEPEN, "DPo"},    {R2_WHITE, "1"},
};

// Every ROP2 with a pen line and a brush fill over all 256 destination values of a grey
// 8-bit canvas: the index values carry the operation bit by bit.
TEST(Rop2, EveryBinaryOperationMatchesItsTruthTable)
{
    for (const Rop2Case& c : kRop2) {
        // Black and white set all bits alike, while 0x5A and 0xC3 mix set and clear bits, so an
        // operation that treats the value as a whole instead of bit by bit is caught.
        for (int pen : {0x00, 0x5A, 0xC3, 0xFF}) {
            Canvas canvas(256, 2, 8);
            for (int x = 0; x < 256; ++x) {
                // Column x starts with the value x, so one row carries the whole range of
                // destination values; row 0 is for the line and row 1 for the fill.
                canvas.set_raw(x, 0, static_cast<uint32_t>(x));
                canvas.set_raw(x, 1, static_cast<uint32_t>(x));
            }
            Selected p(canvas.dc(), CreatePen(PS_SOLID, 1, RGB(pen, pen, pen)));
            Selected b(canvas.dc(), CreateSolidBrush(RGB(pen, pen, pen)));
            SetROP2(canvas.dc(), c.code);
            MoveToEx(canvas.dc(), 0, 0, nullptr);
            LineTo(canvas.dc(), 256, 0); // the last pixel (256) is outside anyway
            // The pen has to go before the rectangle is drawn, or its border would apply the
            // operation to row 1 as well.
            SelectObject(canvas.dc(), GetStockObject(NULL_PEN));
            // Without a pen the fill stops one pixel earlier on the right and bottom, so 257 and 3
            // are needed to reach column 255 and row 1.
            Rectangle(canvas.dc(), 0, 1, 257, 3); // without a pen: fills x 0..255, row 1
            for (int x = 0; x < 256; ++x) {
                // A ROP2 has no source, so 0 is passed for it. The mask drops the high bits that a
                // not sets: ~0x5A ends in 0xA5.
                uint32_t expected = rpn(c.formula, uint32_t(pen), 0, uint32_t(x)) & 0xFF;
                ASSERT_EQ(canvas.raw(x, 0), expected) << c.formula << " pen " << pen << " d " << x;
                ASSERT_EQ(canvas.raw(x, 1), expected) << c.formula << " fill " << pen << " d " << x;
            }
        }
    }
}

// Relies on d ^ p ^ p being d. Pixels that a shape crosses more than once are restored too,
// because both passes touch them equally often.
TEST(Rop2, XorPenDrawnTwiceRestoresThePixels)
{
    Canvas canvas(40, 30, 32);
    std::mt19937 random(7);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            canvas.set_raw(x, y, random() & 0xFFFFFF);
    std::vector<uint32_t> before = canvas.snapshot();
    Selected pen(canvas.dc(), CreatePen(PS_SOLID, 1, RGB(200, 30, 90)));
    SelectObject(canvas.dc(), GetStockObject(NULL_BRUSH));
    SetROP2(canvas.dc(), R2_XORPEN);
    for (int pass = 0; pass < 2; ++pass) {
        Rectangle(canvas.dc(), 3, 4, 30, 20);
        Ellipse(canvas.dc(), 5, 5, 35, 28);
        MoveToEx(canvas.dc(), 0, 29, nullptr);
        LineTo(canvas.dc(), 39, 0);
        POINT star[] = {{20, 2}, {26, 26}, {8, 10}, {32, 10}, {14, 26}};
        Polygon(canvas.dc(), star, 5);
        if (pass == 0) {
            // Without this check the test would also pass if nothing had been drawn at all.
            EXPECT_NE(canvas.snapshot(), before);
        }
    }
    EXPECT_EQ(canvas.snapshot(), before);
}

// Like Rop2Case, with S for the source and P for the pattern brush.
struct Rop3Case
{
    DWORD code;
    const char* formula;
};

// The last three are given by number. "PSDPxax" is P ^ (S & (D ^ P)): where a source bit is set
// the destination stays, where it is clear the pattern is painted. "DSPDxax" does the reverse, and
// "SPDSxax" chooses between destination and source by the pattern.
const Rop3Case kRop3[] = {
    {SRCCOPY, "S"},          {SRCPAINT, "DSo"},       {SRCAND, "DSa"},
    {SRCINVERT, "DSx"},      {SRCERASE, "SDna"},      {NOTSRCCOPY, "Sn"},
    {NOTSRCERASE, "DSon"},   {MERGECOPY, "PSa"},      {MERGEPAINT, "DSno"},
    {PATCOPY, "P"},          {PATPAINT, "DPSnoo"},    {PATINVERT, "DPx"},
    {DSTINVERT, "Dn"},       {BLACKNESS, "0"},        {WHITENESS, "1"},
    {0x00B8074A, "PSDPxax"}, {0x00E20746, "DSPDxax"}, {0x00AC0744, "SPDSxax"},
};

// A grey 8-bit pattern brush of 8 × 8 distinct values.
HBRUSH grey_pattern_brush()
{
    // One block holds the header, 256 colours of 4 bytes and 64 pixel bytes, the packed layout
    // that CreateDIBPatternBrushPt reads.
    std::vector<uint8_t> dib(sizeof(BITMAPINFOHEADER) + 256 * 4 + 8 * 8);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    h->biSize = sizeof(BITMAPINFOHEADER);
    h->biWidth = 8;
    // A negative height stores the top row first, so byte y * 8 + x is the pixel at (x, y); the
    // expected values in the test depend on that order.
    h->biHeight = -8;
    h->biPlanes = 1;
    h->biBitCount = 8;
    auto* colors = reinterpret_cast<RGBQUAD*>(dib.data() + sizeof(BITMAPINFOHEADER));
    for (int i = 0; i < 256; ++i)
        colors[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    uint8_t* bits = dib.data() + sizeof(BITMAPINFOHEADER) + 256 * 4;
    // The factor 37 is odd, so the 64 values stay distinct after being cut to a byte: index 7
    // gives 270, stored as 14.
    for (int i = 0; i < 64; ++i)
        bits[i] = static_cast<uint8_t>(i * 37 + 11);
    return CreateDIBPatternBrushPt(dib.data(), DIB_RGB_COLORS);
}

TEST(Rop3, CommonCodesMatchTheirTruthTables)
{
    for (const Rop3Case& c : kRop3) {
        Canvas dest(64, 8, 8), source(64, 8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 64; ++x) {
                dest.set_raw(x, y, static_cast<uint32_t>((x * 7 + y * 29) & 0xFF));
                source.set_raw(x, y, static_cast<uint32_t>((x * 13 + y * 5 + 100) & 0xFF));
            }
        // The blit overwrites the destination, so its old values must be saved to serve as D in
        // the formula.
        std::vector<uint32_t> before = dest.snapshot();
        Selected brush(dest.dc(), grey_pattern_brush());
        ASSERT_TRUE(BitBlt(dest.dc(), 0, 0, 64, 8, source.dc(), 0, 0, c.code));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 64; ++x) {
                // Repeats the arithmetic of grey_pattern_brush, with the pattern starting at the
                // canvas corner: pixel (9, 1) uses index 9, and 9 * 37 + 11 = 344 is cut to 88.
                uint32_t p = static_cast<uint32_t>((((y % 8) * 8 + x % 8) * 37 + 11) & 0xFF);
                uint32_t s = source.raw(x, y), d = before[size_t(y * 64 + x)];
                ASSERT_EQ(dest.raw(x, y), rpn(c.formula, p, s, d) & 0xFF)
                    << c.formula << " at " << x << "," << y;
            }
    }
}

// The specialised loops of the common codes against the general evaluator, for every code.
TEST(Rop3, FastPathsAgreeWithTheGeneralEvaluatorForAllCodes)
{
    std::mt19937 random(3);
    Canvas source(23, 5, 32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 23; ++x)
            source.set_raw(x, y, random());
    // Both runs start from these same pixels, so a difference between them can only come from the
    // path taken.
    std::vector<uint32_t> start(23 * 5);
    for (uint32_t& v : start)
        v = random();
    for (int code = 0; code < 256; ++code) {
        std::vector<uint32_t> results[2];
        for (int fast = 0; fast < 2; ++fast) {
            // The switch is global, so it is set for each run and turned on again after the
            // comparison runs; result 0 is the general path and result 1 the fast one.
            kinemo::gdi::set_fast_paths(fast == 1);
            Canvas dest(23, 5, 32);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 23; ++x)
                    dest.set_raw(x, y, start[size_t(y * 23 + x)]);
            Selected brush(dest.dc(), CreateSolidBrush(RGB(0x12, 0x9A, 0xF0)));
            // The truth table sits in bits 16 to 23. The low word stays zero, so SRCCOPY, for
            // example, appears as 0x00CC0000 and must be recognised by its table alone.
            DWORD rop = DWORD(code) << 16;
            // The block leaves a border of untouched pixels on each side, so a loop that writes
            // too far changes the snapshot.
            BitBlt(dest.dc(), 1, 1, 20, 3, source.dc(), 2, 1, rop);
            results[fast] = dest.snapshot();
        }
        kinemo::gdi::set_fast_paths(true);
        ASSERT_EQ(results[0], results[1]) << "code " << code;
    }
}

// The whole-byte copy and inversion between surfaces of one format against the general path, at
// every depth they serve, over widths around the 32-byte step (odd ones leave row padding),
// transfers that start inside a row, and a surface blitted onto itself.
TEST(Rop3, WholeByteCopyAndInversionAgreeWithTheGeneralPath)
{
    struct Transfer
    {
        // The canvas size comes first, then the destination corner, the size of the block and the
        // source corner.
        int width, height, x, y, w, h, sx, sy;
    };
    // A width of 33 is one byte past the 32-byte step at 8 bits, and a width of 11 is one byte
    // past it at 24 bits.
    const Transfer transfers[] = {{1, 1, 0, 0, 1, 1, 0, 0},    {3, 2, 1, 0, 2, 2, 0, 0},
                                  {11, 3, 0, 1, 11, 2, 0, 0},  {17, 4, 3, 1, 13, 3, 1, 0},
                                  {33, 5, 0, 0, 33, 5, 0, 0},  {70, 6, 5, 2, 61, 4, 2, 1},
                                  {129, 3, 1, 0, 127, 3, 0, 0}};
    std::mt19937 random(29);
    for (DWORD rop : {DWORD(SRCINVERT), DWORD(SRCCOPY)}) {
        for (int bpp : {8, 16, 24, 32}) {
            for (const Transfer& t : transfers) {
                // Counts the pixel bytes only. The padding at the end of a row is neither filled
                // nor compared, since its contents carry no meaning.
                const size_t rowBytes = size_t(t.width) * size_t(bpp / 8);
                // Onto itself, source and destination can overlap, as when a block moves from (2,
                // 1) to (5, 2). The fast copy must then not read pixels it has already written.
                for (bool itself : {false, true}) {
                    std::vector<uint8_t> sourceBytes(rowBytes * size_t(t.height));
                    std::vector<uint8_t> destBytes(sourceBytes.size());
                    for (uint8_t& v : sourceBytes)
                        v = static_cast<uint8_t>(random());
                    for (uint8_t& v : destBytes)
                        v = static_cast<uint8_t>(random());
                    std::vector<uint8_t> results[2];
                    for (int fast = 0; fast < 2; ++fast) {
                        kinemo::gdi::set_fast_paths(fast == 1);
                        Canvas source(t.width, t.height, bpp), dest(t.width, t.height, bpp);
                        for (int y = 0; y < t.height; ++y) {
                            std::memcpy(source.row(y), &sourceBytes[size_t(y) * rowBytes],
                                        rowBytes);
                            std::memcpy(dest.row(y), &destBytes[size_t(y) * rowBytes], rowBytes);
                        }
                        ASSERT_TRUE(BitBlt(dest.dc(), t.x, t.y, t.w, t.h,
                                           itself ? dest.dc() : source.dc(), t.sx, t.sy, rop));
                        for (int y = 0; y < t.height; ++y)
                            results[fast].insert(results[fast].end(), dest.row(y),
                                                 dest.row(y) + rowBytes);
                    }
                    kinemo::gdi::set_fast_paths(true);
                    // Copying a surface onto itself at the same place rightly changes nothing, so
                    // that combination is left out. Inversion there gives zeros, which do differ
                    // from the random bytes.
                    if (!itself || rop == SRCINVERT) {
                        ASSERT_NE(results[0], destBytes) << "nothing was drawn";
                    }
                    ASSERT_EQ(results[1], results[0])
                        << "rop " << std::hex << rop << std::dec << ", " << bpp << " bits, "
                        << t.width << " wide" << (itself ? ", onto itself" : "");
                }
            }
        }
    }
}

} // namespace
