// Fonts and text: metrics, extents and outlines checked against the font file's own tables.
#include <cstring>

#include "canvas.h"
#include "sfnt.h"

using gdi_test::Canvas;
using gdi_test::scaled;
using gdi_test::Selected;
using gdi_test::Sfnt;

namespace {

// The tests read these files directly for expected values and ask GDI for the same fonts by family
// name, so both routes must lead to the same file.
const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kLiberationSans = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

// Height follows the GDI convention: negative gives the em size in pixels, positive the cell
// height. The zeroed structure keeps the name terminated, as at most LF_FACESIZE - 1 characters
// are copied.
HFONT make_font(const char* face, int height, int weight = FW_NORMAL, BYTE quality = 0)
{
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfQuality = quality;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

// What GetTextMetrics answers follows from the file: OS/2 win ascent and descent scaled to the
// em size, the leading from hhea's line gap beyond the win extent, OS/2's average width.
void expect_metrics_from_file(HDC dc, const Sfnt& font, long ppem)
{
    // The caller passes the em size in pixels that the selected font should have; the expected
    // values are the file's design units scaled by ppem / upem. A failed ASSERT leaves just this
    // helper, not the calling test.
    long upem = font.units_per_em();
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(dc, &tm));
    // Ascent and descent are rounded separately and then added. Rounding their sum once could
    // differ from tmHeight by a pixel.
    long ascent = scaled(font.win_ascent(), ppem, upem);
    long descent = scaled(font.win_descent(), ppem, upem);
    EXPECT_EQ(tm.tmAscent, ascent);
    EXPECT_EQ(tm.tmDescent, descent);
    EXPECT_EQ(tm.tmHeight, ascent + descent);
    // Internal leading is whatever the cell has beyond the em.
    EXPECT_EQ(tm.tmInternalLeading, ascent + descent - ppem);
    // The hhea descender is negative below the baseline, so subtracting it adds its depth. With a
    // line gap of 67, a win extent of 2000 and an hhea extent of 1950, 67 - 50 = 17 units remain;
    // a negative remainder counts as zero.
    long extra = font.hhea_line_gap() - ((font.win_ascent() + font.win_descent()) -
                                         (font.hhea_ascender() - font.hhea_descender()));
    EXPECT_EQ(tm.tmExternalLeading, std::max(0L, scaled(extra, ppem, upem)));
    EXPECT_EQ(tm.tmAveCharWidth, scaled(font.x_avg_char_width(), ppem, upem));
    EXPECT_EQ(tm.tmMaxCharWidth, scaled(font.advance_width_max(), ppem, upem));
    EXPECT_EQ(tm.tmWeight, font.weight_class());
    EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_TRUETYPE);
    EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_FIXED_PITCH); // set: a proportional font
}

// Reads the font file anew for each test and skips the test when the file could not be loaded, so
// the bodies can use font_ without checking it.
class DejaVu : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running at all.
        if (!font_.ok())
            GTEST_SKIP() << "fonts-dejavu-core is not installed";
    }
    Sfnt font_{kDejaVuSans};
};

TEST_F(DejaVu, TextMetricsFollowTheFontFileForEmAndCellHeights)
{
    Canvas canvas(4, 4);
    for (int height : {-11, -16, -28, -100}) {
        Selected f(canvas.dc(), make_font("DejaVu Sans", height));
        // For negative heights the em size is simply the magnitude, -11 giving 11.
        expect_metrics_from_file(canvas.dc(), font_, -height);
    }
    // A positive height asks for the cell: the em is scaled to fit it.
    long upem = font_.units_per_em(), cell = font_.win_ascent() + font_.win_descent();
    for (int height : {18, 28}) {
        Selected f(canvas.dc(), make_font("DejaVu Sans", height));
        // Rounds height × upem / cell to the nearest integer. With 2048 units per em and a cell of
        // 2400 units, a height of 28 gives (114688 + 2400) / 4800 = 24.
        long ppem = (2 * height * upem + cell) / (2 * cell);
        expect_metrics_from_file(canvas.dc(), font_, ppem);
    }
}

// Expected widths add up advances that are rounded one by one, so no pair kerning may enter the
// extent, not even in "WAVE".
TEST_F(DejaVu, ExtentsAndWidthsAreTheRoundedAdvancesOfTheCharacters)
{
    Canvas canvas(4, 4);
    const long ppem = 16, upem = font_.units_per_em();
    Selected f(canvas.dc(), make_font("DejaVu Sans", -ppem));
    const char* text = "Kinemo, 1.2 WAVE!";
    long expected = 0;
    for (const char* p = text; *p; ++p)
        expected += scaled(font_.advance(font_.glyph(uint8_t(*p))), ppem, upem);
    // The extent's height is the font's cell height whatever the characters are.
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32A(canvas.dc(), text, int(std::strlen(text)), &size));
    EXPECT_EQ(size.cx, expected);
    TEXTMETRICA tm{};
    GetTextMetricsA(canvas.dc(), &tm);
    EXPECT_EQ(size.cy, tm.tmHeight);

    INT widths[26];
    // The range includes both ends, so 'A' to 'Z' fills all 26 entries.
    ASSERT_TRUE(GetCharWidth32A(canvas.dc(), 'A', 'Z', widths));
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ(widths[i], scaled(font_.advance(font_.glyph('A' + uint32_t(i))), ppem, upem));

    // Extra spacing adds to every character; the mapping scales to logical units.
    SetTextCharacterExtra(canvas.dc(), 2);
    GetTextExtentPoint32A(canvas.dc(), "AB", 2, &size);
    // The extra 2 is added after the last character as well, giving 2 × 2 = 4.
    EXPECT_EQ(size.cx, widths[0] + widths[1] + 4);
    // Back to zero, since the checks below compare with the plain widths.
    SetTextCharacterExtra(canvas.dc(), 0);

    INT dx[4];
    int fit = 0;
    // The limit is exactly the width of "AB", and an exact fit counts, so two characters fit. The
    // running widths in dx are still filled for all four characters, past the limit.
    GetTextExtentExPointA(canvas.dc(), "ABCD", 4, widths[0] + widths[1], &fit, dx, &size);
    EXPECT_EQ(fit, 2);
    EXPECT_EQ(dx[0], widths[0]);
    EXPECT_EQ(dx[3], widths[0] + widths[1] + widths[2] + widths[3]);
}

TEST_F(DejaVu, OutlineTextMetricsFollowThePostAndOs2Tables)
{
    Canvas canvas(4, 4);
    const long ppem = 32, upem = font_.units_per_em();
    Selected f(canvas.dc(), make_font("DejaVu Sans", -ppem));
    // The structure is followed by name strings of varying length, so its full size has to be
    // asked for first.
    UINT size = GetOutlineTextMetricsA(canvas.dc(), 0, nullptr);
    ASSERT_GE(size, sizeof(OUTLINETEXTMETRICA));
    std::vector<uint8_t> buffer(size);
    auto* otm = reinterpret_cast<OUTLINETEXTMETRICA*>(buffer.data());
    ASSERT_EQ(GetOutlineTextMetricsA(canvas.dc(), size, otm), size);
    EXPECT_EQ(otm->otmSize, size);
    EXPECT_EQ(otm->otmEMSquare, UINT(upem));
    EXPECT_EQ(otm->otmsUnderscorePosition, scaled(font_.underline_position(), ppem, upem));
    EXPECT_LT(otm->otmsUnderscorePosition, 0); // below the baseline
    EXPECT_EQ(otm->otmsUnderscoreSize, scaled(font_.underline_thickness(), ppem, upem));
    EXPECT_EQ(otm->otmsStrikeoutPosition, scaled(font_.strikeout_position(), ppem, upem));
    EXPECT_EQ(otm->otmsStrikeoutSize, UINT(scaled(font_.strikeout_size(), ppem, upem)));
    // The name members are declared as pointers but hold byte offsets from the start of the
    // buffer.
    auto name = [&](LPSTR member) {
        return std::string(reinterpret_cast<const char*>(buffer.data()) +
                           reinterpret_cast<uintptr_t>(member));
    };
    EXPECT_EQ(name(otm->otmpFamilyName), "DejaVu Sans");
}

// The native outline of a glyph point by point: records in 16.16 pixels, y up, whose points
// are the glyf table's (scaled exactly when unhinted), starting at the first on-curve point.
void expect_outline_matches_file(HDC dc, const Sfnt& font, uint32_t character, long ppem)
{
    // Walks the returned buffer and the file's contours in step, comparing each point, the glyph
    // metrics and the contour count. It asks for unhinted outlines because hinting would move
    // points away from their scaled positions.
    long upem = font.units_per_em();
    // A FIXED lists its fraction before its integer part, so {0, 1} is 1.0.
    MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS gm{};
    DWORD size =
        GetGlyphOutlineA(dc, character, GGO_NATIVE | GGO_UNHINTED, &gm, 0, nullptr, &identity);
    // GDI_ERROR is the largest DWORD, which would pass the test for a nonzero size and then be
    // used as a buffer length.
    ASSERT_NE(size, GDI_ERROR);
    ASSERT_GT(size, 0u);
    std::vector<uint8_t> data(size);
    ASSERT_EQ(GetGlyphOutlineA(dc, character, GGO_NATIVE | GGO_UNHINTED, &gm, size, data.data(),
                               &identity),
              size);
    EXPECT_EQ(gm.gmCellIncX, scaled(font.advance(font.glyph(character)), ppem, upem));
    EXPECT_EQ(gm.gmCellIncY, 0);
    // The fraction is unsigned and always adds upwards: -0.25 is stored as value -1 with fraction
    // 49152, giving -65536 + 49152 = -16384.
    auto fixed = [](const FIXED& f) { return long(f.value) * 65536 + f.fract; };
    // Products here outgrow 32 bits, 2 × 2048 × 64 × 65536 being about 17 billion, so the
    // arithmetic relies on a 64-bit long.
    auto expected16 = [&](long units) {
        // units × ppem / upem in 16.16, rounded to the nearest (halves up).
        long numerator = 2 * units * ppem * 65536 + upem, denominator = 2 * upem;
        // Division truncates towards zero, so a negative inexact quotient is lowered by one to get
        // the floor. For -1 unit at 64 ppem and 2048 units per em, -8386560 / 4096 is -2047.5,
        // truncated to -2047 and corrected to -2048.
        long q = numerator / denominator;
        return (numerator % denominator != 0 && numerator < 0) ? q - 1 : q;
    };
    auto contours = font.contours(font.glyph(character));
    // The variable at is the byte offset of the current contour's header in the buffer.
    size_t at = 0, contour = 0;
    long minX = LONG_MAX, maxY = LONG_MIN;
    while (at < data.size()) {
        ASSERT_LT(contour, contours.size());
        TTPOLYGONHEADER header;
        // Copying the header out avoids reading it through a pointer that may not be aligned for
        // the type.
        std::memcpy(&header, data.data() + at, sizeof(header));
        ASSERT_EQ(header.dwType, DWORD(TT_POLYGON_TYPE));
        // The file's points from the first on-curve one, then round to it again.
        const auto& points = contours[contour];
        size_t first = 0;
        while (!points[first].on)
            ++first;
        std::vector<gdi_test::Sfnt::Point> sequence;
        // Starts one past the first point and ends on it. Four points with first = 1 give the
        // order 2, 3, 0, 1.
        for (size_t k = 1; k <= points.size(); ++k)
            sequence.push_back(points[(first + k) % points.size()]);
        EXPECT_EQ(fixed(header.pfxStart.x), expected16(points[first].x));
        EXPECT_EQ(fixed(header.pfxStart.y), expected16(points[first].y));
        // The index runs on through all records of the contour, because the records merely cut one
        // point sequence into pieces.
        size_t record = at + sizeof(header), index = 0;
        // The header's cb counts the header itself plus all its curve records.
        while (record < at + header.cb) {
            WORD type, count;
            // Each record is a 2-byte type, a 2-byte point count and then 8 bytes per point.
            std::memcpy(&type, data.data() + record, 2);
            std::memcpy(&count, data.data() + record + 2, 2);
            for (WORD i = 0; i < count; ++i, ++index) {
                POINTFX p;
                std::memcpy(&p, data.data() + record + 4 + 8 * size_t(i), sizeof(p));
                ASSERT_LT(index, sequence.size());
                const auto& q = sequence[index];
                // Lines hold on-curve points; a spline's controls are off-curve, its last on.
                bool on = type == TT_PRIM_LINE || i + 1 == count;
                EXPECT_EQ(on, q.on) << "contour " << contour << " point " << index;
                EXPECT_EQ(fixed(p.x), expected16(q.x))
                    << "contour " << contour << " point " << index;
                EXPECT_EQ(fixed(p.y), expected16(q.y))
                    << "contour " << contour << " point " << index;
                // Control points count towards the extremes as well as on-curve points.
                minX = std::min(minX, fixed(p.x));
                maxY = std::max(maxY, fixed(p.y));
            }
            record += 4 + 8 * size_t(count);
        }
        // Only the closing line back to the start may be left out.
        EXPECT_TRUE(index == sequence.size() ||
                    (index + 1 == sequence.size() && sequence.back().on))
            << "contour " << contour;
        at += header.cb;
        ++contour;
    }
    // Catches contours missing at the end of the buffer, which the loop alone would not notice.
    EXPECT_EQ(contour, contours.size());
    // The origin is the black box's top-left corner in whole pixels, rounded outwards: a left edge
    // at -0.25 gives -1 and a top at 46.25 gives 47.
    EXPECT_EQ(gm.gmptGlyphOrigin.x, minX >> 16);
    EXPECT_EQ(gm.gmptGlyphOrigin.y, (maxY + 0xFFFF) >> 16);
}

TEST_F(DejaVu, GlyphOutlinesMatchTheGlyfTablePointByPoint)
{
    Canvas canvas(4, 4);
    for (long ppem : {64L, 37L}) {
        Selected f(canvas.dc(), make_font("DejaVu Sans", int(-ppem)));
        // 'l' and 'L' consist of straight lines, 'O' and 'S' bring in splines, and 'O' has an
        // inner contour too.
        for (uint32_t c : {uint32_t('l'), uint32_t('L'), uint32_t('O'), uint32_t('S')}) {
            // The checks sit in a shared helper, so a failure needs this trace to tell which glyph
            // and size it belongs to.
            SCOPED_TRACE(std::string("character ") + char(c) + " at " + std::to_string(ppem));
            expect_outline_matches_file(canvas.dc(), font_, c, ppem);
        }
    }
}

TEST_F(DejaVu, GlyphTransformsBitmapsAndEmptyGlyphs)
{
    Canvas canvas(4, 4);
    Selected f(canvas.dc(), make_font("DejaVu Sans", -40));
    MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    // Members are in the order eM11, eM12, eM21, eM22, with x' = eM11·x + eM21·y and y' = eM12·x +
    // eM22·y.
    MAT2 quarter{{0, 0}, {0, 1}, {0, -1}, {0, 0}}; // x' = −y, y' = x: 90° counterclockwise
    GLYPHMETRICS plain{}, turned{};
    DWORD size = GetGlyphOutlineA(canvas.dc(), 'L', GGO_NATIVE | GGO_UNHINTED, &plain, 0, nullptr,
                                  &identity);
    // Rotation changes coordinates but not the number of records or points, so the buffer size
    // stays the same.
    ASSERT_EQ(GetGlyphOutlineA(canvas.dc(), 'L', GGO_NATIVE | GGO_UNHINTED, &turned, 0, nullptr,
                               &quarter),
              size);
    std::vector<uint8_t> a(size), b(size);
    GetGlyphOutlineA(canvas.dc(), 'L', GGO_NATIVE | GGO_UNHINTED, &plain, size, a.data(),
                     &identity);
    GetGlyphOutlineA(canvas.dc(), 'L', GGO_NATIVE | GGO_UNHINTED, &turned, size, b.data(),
                     &quarter);
    auto fixed = [](const FIXED& v) { return long(v.value) * 65536 + v.fract; };
    TTPOLYGONHEADER ha, hb;
    std::memcpy(&ha, a.data(), sizeof(ha));
    std::memcpy(&hb, b.data(), sizeof(hb));
    // The point (x, y) must turn into (-y, x); the starting point of the first contour is enough
    // to show it.
    EXPECT_EQ(fixed(hb.pfxStart.x), -fixed(ha.pfxStart.y));
    EXPECT_EQ(fixed(hb.pfxStart.y), fixed(ha.pfxStart.x));
    // The advance is rotated along with the outline: (a, 0) becomes (0, a).
    EXPECT_EQ(turned.gmCellIncX, 0);
    EXPECT_EQ(turned.gmCellIncY, plain.gmCellIncX);
    EXPECT_EQ(turned.gmBlackBoxX, plain.gmBlackBoxY);

    // A 1-bit bitmap: DWORD-aligned rows, top down, the size answered for a null buffer.
    GLYPHMETRICS gm{};
    DWORD bytes = GetGlyphOutlineA(canvas.dc(), 'l', GGO_BITMAP, &gm, 0, nullptr, &identity);
    ASSERT_NE(bytes, GDI_ERROR);
    // One bit per pixel rounded up to 32-bit units: a box 4 pixels wide takes 4 bytes per row, one
    // 33 pixels wide takes 8.
    size_t pitch = (gm.gmBlackBoxX + 31) / 32 * 4;
    EXPECT_EQ(bytes, pitch * gm.gmBlackBoxY);
    std::vector<uint8_t> bits(bytes);
    EXPECT_EQ(GetGlyphOutlineA(canvas.dc(), 'l', GGO_BITMAP, &gm, bytes, bits.data(), &identity),
              bytes);
    // 'l' is a vertical bar: every row of the black box is inked.
    for (UINT y = 0; y < gm.gmBlackBoxY; ++y) {
        bool any = false;
        for (size_t i = 0; i < pitch; ++i)
            any = any || bits[y * pitch + i];
        EXPECT_TRUE(any) << "row " << y;
    }
    // A buffer one byte short is refused as an error, not filled in part.
    EXPECT_EQ(
        GetGlyphOutlineA(canvas.dc(), 'l', GGO_BITMAP, &gm, bytes - 1, bits.data(), &identity),
        GDI_ERROR);
    for (UINT format : {UINT(GGO_GRAY2_BITMAP), UINT(GGO_GRAY4_BITMAP), UINT(GGO_GRAY8_BITMAP)}) {
        DWORD n = GetGlyphOutlineA(canvas.dc(), 'O', format, &gm, 0, nullptr, &identity);
        std::vector<uint8_t> grey(n);
        GetGlyphOutlineA(canvas.dc(), 'O', format, &gm, n, grey.data(), &identity);
        // The formats have 5, 17 and 65 grey levels counting zero, so full coverage is 4, 16 or
        // 64.
        int top = format == GGO_GRAY2_BITMAP ? 4 : format == GGO_GRAY4_BITMAP ? 16 : 64;
        // Grey bitmaps use one byte per pixel, with rows padded to multiples of four: 30 pixels
        // take 32 bytes.
        EXPECT_EQ(n, (gm.gmBlackBoxX + 3) / 4 * 4 * gm.gmBlackBoxY);
        // At this size the strokes of 'O' are thick enough to cover some pixels fully, so the top
        // level must occur.
        EXPECT_EQ(*std::max_element(grey.begin(), grey.end()), top);
    }
    // A space has no outline and no bitmap, but an advance.
    EXPECT_EQ(GetGlyphOutlineA(canvas.dc(), ' ', GGO_NATIVE, &gm, 0, nullptr, &identity), 0u);
    EXPECT_EQ(GetGlyphOutlineA(canvas.dc(), ' ', GGO_BITMAP, &gm, 0, nullptr, &identity), 0u);
    // A size of zero is not a failure here: the metrics are still filled in.
    EXPECT_GT(gm.gmCellIncX, 0);
    // The matrix is required even when no transformation is wanted.
    EXPECT_EQ(GetGlyphOutlineA(canvas.dc(), 'A', GGO_NATIVE, &gm, 0, nullptr, nullptr), GDI_ERROR);
}

TEST_F(DejaVu, TextOutPlacesTheCellAtTheReferencePointByAlignment)
{
    struct Case
    {
        UINT align;
        // The values are selectors decoded at left and top below, not distances. For dx, -1 means
        // a full width to the left and 2 half a width; for dy, 1 means up by the ascent and 2 up
        // by the cell height.
        int dx, dy; // the cell's top-left relative to the reference point, in units of
                    // (width, ascent): see below
    } cases[] = {{TA_LEFT | TA_TOP, 0, 0},
                 {TA_RIGHT | TA_TOP, -1, 0},
                 {TA_CENTER | TA_BASELINE, 2, 1},
                 {TA_LEFT | TA_BOTTOM, 0, 2}};
    for (const Case& c : cases) {
        // Blue appears in neither the text nor its background, so any pixel painted outside the
        // cell is noticed.
        Canvas canvas(120, 60, 32, RGB(0, 0, 255));
        Selected f(canvas.dc(), make_font("DejaVu Sans", -20));
        SIZE size;
        GetTextExtentPoint32A(canvas.dc(), "Hi", 2, &size);
        TEXTMETRICA tm;
        GetTextMetricsA(canvas.dc(), &tm);
        SetTextAlign(canvas.dc(), c.align);
        SetBkColor(canvas.dc(), RGB(255, 255, 0));
        SetTextColor(canvas.dc(), RGB(0, 0, 0));
        ASSERT_TRUE(TextOutA(canvas.dc(), 60, 30, "Hi", 2));
        // The half width is truncated, so an extent of 21 moves the cell 10 pixels to the left.
        int left = 60 + (c.dx == -1 ? -size.cx : c.dx == 2 ? -size.cx / 2 : 0);
        int top = 30 - (c.dy == 1 ? tm.tmAscent : c.dy == 2 ? tm.tmHeight : 0);
        // Opaque background mode: exactly the cell is painted, text inside it.
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 120; ++x) {
                bool cell = x >= left && x < left + size.cx && y >= top && y < top + tm.tmHeight;
                COLORREF pixel = canvas.at(x, y);
                if (!cell) {
                    ASSERT_EQ(pixel, RGB(0, 0, 255)) << "align " << c.align << " " << x << "," << y;
                }
            }
        // Counts only pure black pixels, which leaves out blended edges; the limit of 20 shows
        // that text was drawn without fixing its exact shape.
        int ink = 0;
        for (int y = top; y < top + tm.tmHeight; ++y)
            for (int x = left; x < left + size.cx; ++x)
                ink += canvas.at(x, y) == RGB(0, 0, 0);
        EXPECT_GT(ink, 20) << c.align;
    }
}

TEST_F(DejaVu, TransparentTextLeavesTheBackgroundAndDrawTextLaysOutLines)
{
    Canvas canvas(200, 100);
    Selected f(canvas.dc(), make_font("DejaVu Sans", -14));
    SetBkMode(canvas.dc(), TRANSPARENT);
    TextOutA(canvas.dc(), 5, 5, "x", 1);
    SIZE size;
    GetTextExtentPoint32A(canvas.dc(), "x", 1, &size);
    EXPECT_EQ(canvas.at(5, 5), RGB(255, 255, 255)); // above the x-height, nothing painted

    TEXTMETRICA tm;
    GetTextMetricsA(canvas.dc(), &tm);
    SIZE file, word;
    GetTextExtentPoint32A(canvas.dc(), "File", 4, &file);
    // Starts out empty: DT_CALCRECT has to grow it to the size of the text while keeping its
    // top-left corner.
    RECT r{10, 10, 10, 10};
    // The prefix character is not measured; DT_CALCRECT only measures.
    int height = DrawTextA(canvas.dc(), "&File", -1, &r, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(height, tm.tmHeight);
    EXPECT_EQ(r.right - r.left, file.cx);
    EXPECT_EQ(r.bottom - r.top, tm.tmHeight);
    // The previous call changed the rectangle, so it is set up again.
    r = RECT{10, 10, 10, 10};
    // With DT_NOPREFIX the ampersand is an ordinary character and adds its own width.
    DrawTextA(canvas.dc(), "&File", -1, &r, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    GetTextExtentPoint32A(canvas.dc(), "&File", 5, &word);
    EXPECT_EQ(r.right - r.left, word.cx);

    // Word wrapping at the rectangle's width; lines also break at the text's own line feeds.
    SIZE one;
    GetTextExtentPoint32A(canvas.dc(), "alpha beta", 10, &one);
    // The width is exactly that of "alpha beta", so these two words share a line, "gamma" wraps,
    // and "delta" follows the line feed: three lines.
    r = RECT{0, 0, one.cx, 0};
    height = DrawTextA(canvas.dc(), "alpha beta gamma\ndelta", -1, &r, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_EQ(height, 3 * tm.tmHeight);
    EXPECT_LE(r.right, one.cx);
    // The width is ample and wrapping is off, so only line breaks count. "\r\n" must count as one,
    // otherwise there would be four lines.
    r = RECT{0, 0, 1000, 0};
    height = DrawTextA(canvas.dc(), "one\r\ntwo\nthree", -1, &r, DT_CALCRECT);
    EXPECT_EQ(height, 3 * tm.tmHeight);

    // Centred and right-aligned single lines, and the end ellipsis within the width.
    Canvas line(100, 20);
    Selected g(line.dc(), make_font("DejaVu Sans", -14));
    GetTextExtentPoint32A(line.dc(), "ab", 2, &word);
    RECT full{0, 0, 100, 20};
    DrawTextA(line.dc(), "ab", 2, &full, DT_SINGLELINE | DT_RIGHT | DT_VCENTER);
    // Both start beyond the opposite end of the canvas, so the first black pixel replaces them.
    int rightmost = -1, leftmost = 1000;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 100; ++x)
            if (line.at(x, y) == RGB(0, 0, 0)) {
                rightmost = std::max(rightmost, x);
                leftmost = std::min(leftmost, x);
            }
    EXPECT_LT(rightmost, 100);
    // Right alignment puts the text cell in the last word.cx columns, so the ink may start no
    // further left.
    EXPECT_GE(leftmost, 100 - word.cx);
    // The text is far wider than 40 pixels. The measured width must be that of the shortened text
    // with its ellipsis.
    RECT narrow{0, 0, 40, 20};
    DrawTextA(line.dc(), "a rather long line of text", -1, &narrow,
              DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
    EXPECT_LE(narrow.right, 40);
}

// Checks the substitution by name and, for the sans faces, also by metrics, so that the right file
// is really in use and not just its name reported.
TEST(Fonts, ClassicFacesAreSubstitutedFromOneTable)
{
    Sfnt liberation(kLiberationSans);
    if (!liberation.ok())
        GTEST_SKIP() << "fonts-liberation is not installed";
    Canvas canvas(4, 4);
    for (const char* face : {"Arial", "MS Sans Serif", "MS Shell Dlg"}) {
        Selected f(canvas.dc(), make_font(face, -13));
        // GetTextFace names the font actually in use, not the one that was asked for.
        char name[64] = {};
        GetTextFaceA(canvas.dc(), sizeof(name), name);
        EXPECT_STREQ(name, "Liberation Sans") << face;
        expect_metrics_from_file(canvas.dc(), liberation, 13);
    }
    // Only the first element spells out std::pair; the type of the second braces follows from it.
    for (auto [face, family] :
         {std::pair{"Times New Roman", "Liberation Serif"}, {"Courier New", "Liberation Mono"}}) {
        Selected f(canvas.dc(), make_font(face, -13));
        char name[64] = {};
        GetTextFaceA(canvas.dc(), sizeof(name), name);
        EXPECT_STREQ(name, family);
    }
    // A face that is not installed falls back by its family.
    LOGFONTA lf{};
    lf.lfHeight = -12;
    // The serif family bits are the only hint for a name that matches nothing.
    lf.lfPitchAndFamily = FF_ROMAN;
    std::strcpy(lf.lfFaceName, "No Such Face");
    Selected f(canvas.dc(), CreateFontIndirectA(&lf));
    char name[64] = {};
    GetTextFaceA(canvas.dc(), sizeof(name), name);
    EXPECT_STREQ(name, "Liberation Serif");
}

TEST(Fonts, DefaultGuiFontAndFontObjects)
{
    LOGFONTA lf{};
    // For a font, GetObject returns the number of bytes stored, here the whole LOGFONTA.
    ASSERT_EQ(GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf), int(sizeof(lf)));
    EXPECT_EQ(lf.lfHeight, -11);
    EXPECT_STREQ(lf.lfFaceName, "MS Shell Dlg");
    HFONT bold =
        CreateFontA(28, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                    PROOF_QUALITY, VARIABLE_PITCH | FF_SWISS, "Arial");
    LOGFONTA back{};
    // GetObject gives back the request as it was made: the name stays "Arial" and the height 28,
    // although text output uses a substitute.
    GetObjectA(bold, sizeof(back), &back);
    EXPECT_EQ(back.lfHeight, 28);
    EXPECT_EQ(back.lfWeight, FW_BOLD);
    EXPECT_STREQ(back.lfFaceName, "Arial");
    Canvas canvas(4, 4);
    HGDIOBJ old = SelectObject(canvas.dc(), bold);
    TEXTMETRICA tm;
    GetTextMetricsA(canvas.dc(), &tm);
    // Looks at the font in use rather than the request, showing that a bold weight was really
    // obtained.
    EXPECT_GE(tm.tmWeight, 600);
    // A cell height of 28 gives a cell of 28 (within the rounding of the em size).
    EXPECT_NEAR(tm.tmHeight, 28, 1);
    SelectObject(canvas.dc(), old);
    DeleteObject(bold);
}

// Receives what collect is told. The three vectors grow together, so the same index in each
// belongs to the same report.
struct Enumerated
{
    std::vector<std::string> faces;
    std::vector<std::string> styles;
    std::vector<DWORD> types;
    // Number of reports after which collect ends the enumeration.
    int stopAfter = 1000;
};

// Records one report and decides whether to go on. The style name lies beyond the LOGFONTA part,
// in the ENUMLOGFONTEXA that contains it.
int CALLBACK collect(const LOGFONTA* lf, const TEXTMETRICA*, DWORD type, LPARAM data)
{
    auto* e = reinterpret_cast<Enumerated*>(data);
    e->faces.emplace_back(lf->lfFaceName);
    e->styles.emplace_back(
        reinterpret_cast<const char*>(reinterpret_cast<const ENUMLOGFONTEXA*>(lf)->elfStyle));
    e->types.push_back(type);
    // The new entry is counted already, so with stopAfter = 1 the first call returns 0 and stops.
    return int(e->faces.size()) < e->stopAfter;
}

TEST(Fonts, EnumerationListsFamiliesAndTheirStyles)
{
    Canvas canvas(4, 4);
    Enumerated all;
    // Without a family name the enumeration goes over the installed families; with one, as further
    // down, it goes over that family's styles.
    EnumFontFamiliesA(canvas.dc(), nullptr, collect, reinterpret_cast<LPARAM>(&all));
    EXPECT_NE(std::find(all.faces.begin(), all.faces.end(), "DejaVu Sans"), all.faces.end());
    for (DWORD t : all.types)
        EXPECT_EQ(t, DWORD(TRUETYPE_FONTTYPE));

    Enumerated styles;
    LOGFONTA lf{};
    // DEFAULT_CHARSET places no restriction on the character set.
    lf.lfCharSet = DEFAULT_CHARSET;
    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    EnumFontFamiliesExA(canvas.dc(), &lf, collect, reinterpret_cast<LPARAM>(&styles), 0);
    EXPECT_NE(std::find(styles.styles.begin(), styles.styles.end(), "Bold"), styles.styles.end());
    for (const std::string& face : styles.faces)
        EXPECT_EQ(face, "DejaVu Sans");

    Enumerated stopped;
    stopped.stopAfter = 1;
    // The enumeration returns the last callback's result, which is 0 when the callback stopped it.
    EXPECT_EQ(EnumFontFamiliesA(canvas.dc(), nullptr, collect, reinterpret_cast<LPARAM>(&stopped)),
              0);
    EXPECT_EQ(stopped.faces.size(), 1u);
}

} // namespace

namespace {

// One piece of a contour with its points as 16.16 numbers. Type 0 marks the starting point, which
// records_of stores as a record of its own; the TT_PRIM types begin at 1.
struct Record
{
    WORD type;
    std::vector<std::pair<long, long>> points;
};

// Turns a glyph's outline buffer into contours made of records, so that native and Bezier outlines
// can be compared in the same form.
std::vector<std::vector<Record>> records_of(HDC dc, UINT character, UINT format)
{
    MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS gm{};
    DWORD size = GetGlyphOutlineA(dc, character, format, &gm, 0, nullptr, &identity);
    std::vector<uint8_t> data(size);
    GetGlyphOutlineA(dc, character, format, &gm, size, data.data(), &identity);
    auto fixed = [](const FIXED& f) { return long(f.value) * 65536 + f.fract; };
    std::vector<std::vector<Record>> contours;
    for (size_t at = 0; at + sizeof(TTPOLYGONHEADER) <= data.size();) {
        TTPOLYGONHEADER h;
        std::memcpy(&h, data.data() + at, sizeof(h));
        // The start is given only in the header, so it is put first as a record holding a single
        // point.
        std::vector<Record> records{{0, {{fixed(h.pfxStart.x), fixed(h.pfxStart.y)}}}};
        for (size_t r = at + sizeof(h); r < at + h.cb;) {
            WORD header[2];
            std::memcpy(header, data.data() + r, 4);
            Record record{header[0], {}};
            for (WORD i = 0; i < header[1]; ++i) {
                POINTFX p;
                std::memcpy(&p, data.data() + r + 4 + 8 * size_t(i), sizeof(p));
                record.points.emplace_back(fixed(p.x), fixed(p.y));
            }
            records.push_back(record);
            r += 4 + 8 * size_t(header[1]);
        }
        contours.push_back(records);
        // Moves on to the next contour by the header's own byte count, which includes its records.
        at += h.cb;
    }
    return contours;
}

TEST_F(DejaVu, BezierOutlinesPassThroughTheNativeSplinesOnCurvePoints)
{
    Canvas canvas(4, 4);
    Selected f(canvas.dc(), make_font("DejaVu Sans", -50));
    for (UINT c : {UINT('L'), UINT('O'), UINT('S')}) {
        auto native = records_of(canvas.dc(), c, GGO_NATIVE | GGO_UNHINTED);
        auto bezier = records_of(canvas.dc(), c, GGO_BEZIER | GGO_UNHINTED);
        // Both formats describe the same contours in the same order, so they are compared index by
        // index.
        ASSERT_EQ(native.size(), bezier.size());
        for (size_t k = 0; k < native.size(); ++k) {
            // The end points of the pieces: the native on-curve points, and the points the
            // native format implies between two controls.
            std::vector<std::pair<long, long>> ends, bezierEnds;
            for (const Record& r : native[k]) {
                // Lines and the starting record hold nothing but end points, so all their points
                // are taken over.
                if (r.type != TT_PRIM_QSPLINE) {
                    ends.insert(ends.end(), r.points.begin(), r.points.end());
                    continue;
                }
                // Controls are all points but the last; consecutive ones imply a point between.
                for (size_t i = 0; i + 2 < r.points.size(); ++i)
                    ends.emplace_back((r.points[i].first + r.points[i + 1].first) / 2,
                                      (r.points[i].second + r.points[i + 1].second) / 2);
                // The last point of a spline record lies on the curve and ends its final piece.
                // Controls a, b, c and end e thus give the middle of a and b, the middle of b and
                // c, and e.
                ends.push_back(r.points.back());
            }
            for (const Record& r : bezier[k]) {
                if (r.type == TT_PRIM_CSPLINE) {
                    // Each cubic piece is two controls and an end point, so the points come in
                    // threes and the ends are at 2, 5, 8 and so on.
                    ASSERT_EQ(r.points.size() % 3, 0u);
                    for (size_t i = 2; i < r.points.size(); i += 3)
                        bezierEnds.push_back(r.points[i]);
                } else {
                    bezierEnds.insert(bezierEnds.end(), r.points.begin(), r.points.end());
                }
                EXPECT_NE(r.type, TT_PRIM_QSPLINE);
            }
            // Compares order and count as well as values, so each quadratic piece must become
            // exactly one cubic with the same end point.
            EXPECT_EQ(ends, bezierEnds) << char(c) << " contour " << k;
        }
    }
}

} // namespace
