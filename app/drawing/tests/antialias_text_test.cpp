// Glyph bitmaps: the level table and palettes, glyph boxes, synthesised bold and italic, the
// face styles, and the coverage against FreeType's own rendering of the same face and size.

#include <drawing/antialias_text.h>
#include <drawing/text_object.h>

#include <palisk_guards.h>
#include <vdibcore/dib_view.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "palisk_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

constexpr const char* kUnit = "drawing/antialias_text_test";
constexpr const char kSans[] = "DejaVu Sans";
// Regular only: neither bold nor italic styles.
constexpr const char kMath[] = "DejaVu Math TeX Gyre";
// The same face as kSans, named by path because FreeType opens a file and not a family name.
// Without the file the coverage test stops at FT_New_Face.
constexpr const char kSansFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A copy of a glyph's bitmap held in its own vectors, so two glyphs can be compared whatever
// becomes of their DIBs. Rows are packed without the DIB's padding: pixel (x, y) is rows[y * width
// + x].
struct Glyph
{
    int width = 0;
    int height = 0;
    int bits = 0;
    std::vector<uint8_t> table; // blue of each entry
    std::vector<uint8_t> rows;  // top row first, width bytes each
};

// Leaves the handle with its holder. If the view cannot be opened the result stays all zeros and
// empty, so a caller's check of size or depth fails before any pixel is looked at.
Glyph ReadGlyph(MemoryHandle dib)
{
    Glyph g;
    vdibcore::DibView view(dib, kUnit);
    if (!view)
        return g;
    g.width = int(view.width());
    g.height = int(view.height());
    g.bits = int(view.bits());
    for (uint64_t i = 0; i < view.layout().colours; ++i)
        g.table.push_back(view.colours()[i].rgbBlue);
    for (int y = 0; y < g.height; ++y) {
        const uint8_t* row = view.RowFromTop(y);
        // Copies one byte per pixel, which gives pixel values for 8-bit bitmaps only. The 1-bit
        // bitmap read in the palette test is one pixel wide, so the copy stays inside its 4-byte
        // row.
        g.rows.insert(g.rows.end(), row, row + g.width);
    }
    return g;
}

// A negative height follows GDI's convention for the em height, where a positive one would mean
// the taller cell: 24 pixels become -24. That is the size FT_Set_Pixel_Sizes is given, so both
// renderers can be compared.
void Request(CAntialiasText* text, const char* face, int pixels, int levels)
{
    text->m_pszFaceName = face;
    text->m_nHeight = -pixels;
    text->m_nLevels = levels;
    text->m_nPositiveMask = 1;
}

class DrawingGlyph : public drawing_test::PaliskTest
{
};

// A renderer that records where the bold merges lay the glyph.
class RecordingText : public CAntialiasText
{
  public:
    // Offsets in the order of the calls; the bold test checks the order as well as the values.
    std::vector<POINT> merges;

  protected:
    // Passes its arguments on unchanged, so the recorded glyph is the one the base class draws.
    // Dropping the forward would leave the bold bitmap without its merged copies.
    void MergeGlyph(BYTE* target, int targetStride, int targetHeight, const BYTE* source,
                    int sourceStride, int width, int height, int x, int y) override
    {
        merges.push_back(POINT{x, y});
        CAntialiasText::MergeGlyph(target, targetStride, targetHeight, source, sourceStride, width,
                                   height, x, y);
    }
};

TEST_F(DrawingGlyph, LevelsGiveTheirValueSteps)
{
    struct Case
    {
        int levels;
        int step; // non-zero values are k * step - 1
    };
    for (const Case c : {Case{64, 4}, Case{16, 16}, Case{4, 64}, Case{2, 256}}) {
        CAntialiasText text;
        Request(&text, kSans, 40, c.levels);
        ASSERT_NE(text.RenderGlyph('@'), nullptr) << c.levels;
        const Glyph g = ReadGlyph(text.GetGlyphDib());
        EXPECT_EQ(g.bits, 8) << c.levels << " levels are 8-bit after expansion";
        std::set<int> seen;
        for (uint8_t v : g.rows) {
            seen.insert(v);
            if (v != 0) {
                // With 16 levels 15, 31 and so on up to 255 pass, while 128 fails because 129 is
                // no multiple of 16. Zero is left out since 0 + 1 would fail the test although it
                // is the background.
                EXPECT_EQ((v + 1) % c.step, 0) << c.levels << " levels: value " << int(v);
            }
        }
        EXPECT_TRUE(seen.count(0)) << c.levels;
        EXPECT_TRUE(seen.count(255)) << c.levels << " levels reach 255";
        if (c.levels == 64) {
            // 64 levels allow 65 values, zero included. More than 20 of them in one glyph shows
            // that intermediate greys are really produced.
            EXPECT_GT(seen.size(), 20u) << "grey edges";
        }
        if (c.levels == 2) {
            EXPECT_EQ(seen.size(), 2u) << "0 and 255 only";
        }
    }
}

TEST_F(DrawingGlyph, PalettesRunWithAndWithoutThePositiveMask)
{
    for (int positive : {1, 0}) {
        for (int levels : {64, 2}) {
            CAntialiasText text;
            Request(&text, kSans, 20, levels);
            // Must follow Request, which sets the mask to 1.
            text.m_nPositiveMask = positive;
            ASSERT_NE(text.RenderGlyph('A'), nullptr);
            const Glyph g = ReadGlyph(text.GetGlyphDib());
            ASSERT_EQ(g.table.size(), 256u);
            // The ends, their neighbour and a middle entry are enough to tell a straight ramp from
            // a reversed one: entry 128 holds 128 with the mask and 127 without it.
            for (int i : {0, 1, 128, 255})
                EXPECT_EQ(g.table[size_t(i)], positive ? i : 255 - i)
                    << "entry " << i << " positive " << positive << " levels " << levels;
        }
    }
    // The 1-bit bitmap before its expansion: black and white, swapped without the mask.
    const BYTE row[4] = {0x80, 0, 0, 0};
    for (BOOL positive : {TRUE, FALSE}) {
        MemoryHandle dib = nullptr;
        ASSERT_EQ(CreateGlyphDib(row, 4, 1, 1, 2, positive, &dib), VE_SUCCESS);
        const Glyph g = ReadGlyph(dib);
        ASSERT_EQ(g.table.size(), 2u);
        EXPECT_EQ(g.table[0], positive ? 0 : 255);
        EXPECT_EQ(g.table[1], positive ? 255 : 0);
        // This handle was made for the test, which has to release it in both turns; the bitmaps
        // from GetGlyphDib are only read here.
        palisk::Free(&dib, kUnit);
    }
}

TEST_F(DrawingGlyph, BoxesAreWholeRowsAndMatchTheBitmap)
{
    for (int pixels : {7, 12, 31, 72}) {
        for (UINT c : {UINT('i'), UINT('W'), UINT('.'), UINT(0x00E9)}) {
            CAntialiasText text;
            Request(&text, kSans, pixels, 64);
            RECT box;
            // The box is asked for before this object has rendered anything, so it has to be right
            // without a finished bitmap.
            ASSERT_TRUE(text.GetGlyphBox(c, &box)) << pixels << " " << c;
            EXPECT_EQ(box.left, 0);
            EXPECT_EQ(box.top, 0);
            EXPECT_EQ(box.right % 4, 0) << pixels << " px, character " << c;
            ASSERT_NE(text.RenderGlyph(c), nullptr);
            const Glyph g = ReadGlyph(text.GetGlyphDib());
            EXPECT_EQ(box.bottom, g.height);
            // The right edge counts bytes of a padded row, not pixels. A glyph 13 pixels wide
            // gives (104 + 31) / 32 * 4 = 16, and one 17 wide gives 20.
            EXPECT_EQ(box.right, (g.width * 8 + 31) / 32 * 4);
        }
    }
    CAntialiasText text;
    Request(&text, kSans, 20, 64);
    RECT box;
    EXPECT_FALSE(text.GetGlyphBox(' ', &box)) << "a space has no glyph";
    EXPECT_EQ(text.RenderGlyph(' '), nullptr);
}

TEST_F(DrawingGlyph, TheRowsAreTurnedOverUnlessKept)
{
    // 'T' has its bar at the top: in a DIB the top row is the last one stored.
    for (bool keep : {false, true}) {
        CAntialiasText text;
        Request(&text, kSans, 30, 64);
        text.m_bKeepOrientation = keep;
        ASSERT_NE(text.RenderGlyph('T'), nullptr);
        vdibcore::DibView view(text.GetGlyphDib(), kUnit);
        ASSERT_TRUE(view);
        // StorageRow counts rows as they lie in memory, where RowFromTop would hide the
        // orientation this test is about.
        auto ink = [&](int storageRow) {
            int sum = 0;
            for (int x = 0; x < view.width(); ++x)
                sum += view.StorageRow(storageRow)[x];
            return sum;
        };
        // The bar of the T fills most of its row while the foot of the stem covers a few pixels,
        // so the heavier of the two outer rows is the top of the letter.
        const bool barLast = ink(int(view.height()) - 1) > ink(0);
        EXPECT_EQ(barLast, !keep);
    }
}

TEST_F(DrawingGlyph, BoldOfAFamilyWithoutBoldGrowsByTheDirection)
{
    struct Case
    {
        double m00, m10, m01, m11; // layer space, y down
        double angle;
        int growX, growY;
        // Where each copy of the glyph lands in the enlarged bitmap. Offsets stay at 0 or 1: at
        // 180 degrees the bold grows to the left, so the first copy starts at x = 1 and the second
        // goes to 0. The diagonals need a third copy.
        std::vector<POINT> offsets;
    };
    const double c45 = std::sqrt(0.5);
    const Case cases[] = {
        {1, 0, 0, 1, 0, 1, 0, {{0, 0}, {1, 0}}},
        {0, 1, -1, 0, 90, 0, 1, {{0, 0}, {0, 1}}},
        {-1, 0, 0, -1, 180, 1, 0, {{1, 0}, {0, 0}}},
        {0, -1, 1, 0, 270, 0, 1, {{0, 1}, {0, 0}}},
        {c45, c45, -c45, c45, 45, 1, 1, {{0, 0}, {1, 1}, {0, 1}}},
        {-c45, c45, -c45, -c45, 135, 1, 1, {{1, 0}, {0, 1}, {1, 1}}},
        {-c45, -c45, c45, -c45, 225, 1, 1, {{1, 1}, {0, 0}, {1, 0}}},
        {c45, -c45, c45, c45, 315, 1, 1, {{0, 1}, {1, 0}, {1, 1}}},
    };
    for (const Case& c : cases) {
        // The table lists the matrix by columns, as SetTransformation takes it, but
        // DirectionAngleOf reads rows. The second case, 0, 1, -1, 0, becomes {{0, -1}, {1, 0}}:
        // the x axis turns to (0, 1), which is down and so 90 degrees.
        const double matrix[2][2] = {{c.m00, c.m01}, {c.m10, c.m11}};
        EXPECT_NEAR(DirectionAngleOf(matrix), c.angle, 1e-9);
        CAntialiasText plain;
        Request(&plain, kMath, 24, 64);
        plain.SetTransformation(c.m00, c.m10, c.m01, c.m11);
        ASSERT_NE(plain.RenderGlyph('H'), nullptr);
        const Glyph regular = ReadGlyph(plain.GetGlyphDib());
        RECT plainBox;
        ASSERT_TRUE(plain.GetGlyphBox('H', &plainBox));

        RecordingText bold;
        Request(&bold, kMath, 24, 64);
        bold.m_bBold = 1;
        bold.SetTransformation(c.m00, c.m10, c.m01, c.m11);
        ASSERT_NE(bold.RenderGlyph('H'), nullptr) << c.angle;
        EXPECT_TRUE(bold.SynthesisesBold());
        EXPECT_EQ(bold.GetLogFont().lfWeight, FW_NORMAL) << "the regular face is widened";
        const Glyph grown = ReadGlyph(bold.GetGlyphDib());
        EXPECT_EQ(grown.width, regular.width + c.growX) << c.angle;
        EXPECT_EQ(grown.height, regular.height + c.growY) << c.angle;
        // An assertion, because the loop below uses one index for both lists.
        ASSERT_EQ(bold.merges.size(), c.offsets.size()) << c.angle;
        for (size_t i = 0; i < c.offsets.size(); ++i) {
            EXPECT_EQ(bold.merges[i].x, c.offsets[i].x) << c.angle << " merge " << i;
            EXPECT_EQ(bold.merges[i].y, c.offsets[i].y) << c.angle << " merge " << i;
        }
        RECT boldBox;
        ASSERT_TRUE(bold.GetGlyphBox('H', &boldBox));
        EXPECT_EQ(boldBox.bottom, plainBox.bottom + c.growY);
        // Computed from the pixel width, since the growth cannot be added to the padded edge: 13
        // to 14 pixels stays at 16 bytes, 16 to 17 goes from 16 to 20.
        EXPECT_EQ(boldBox.right, ((regular.width + c.growX) * 8 + 31) / 32 * 4);
        // Each pixel keeps the larger coverage: nothing of the glyph at offset 0 is lost.
        if (c.growY == 0 && c.offsets[0].x == 0) {
            // Only the unrotated case gets here. Its first copy lies at (0, 0), so the same x and
            // y name the same spot in both bitmaps, though their row widths differ by one.
            for (int y = 0; y < regular.height; ++y)
                for (int x = 0; x < regular.width; ++x)
                    ASSERT_GE(grown.rows[size_t(y * grown.width + x)],
                              regular.rows[size_t(y * regular.width + x)]);
        }
    }
    // A family with its own bold renders at 700 without widening.
    RecordingText real;
    Request(&real, kSans, 24, 64);
    real.m_bBold = 1;
    ASSERT_NE(real.RenderGlyph('H'), nullptr);
    EXPECT_FALSE(real.SynthesisesBold());
    EXPECT_EQ(real.GetLogFont().lfWeight, FW_BOLD);
    EXPECT_TRUE(real.merges.empty());
}

TEST_F(DrawingGlyph, FaceStylesOfBothFaces)
{
    struct Case
    {
        const char* face;
        bool answer;
        BYTE noBold, noItalic;
    };
    for (const Case& c : {Case{kSans, false, 0, 0}, Case{kMath, true, 1, 1}, Case{"", true, 1, 1},
                          Case{nullptr, true, 1, 1}}) {
        // 9 is neither answer, so an output left unwritten is noticed.
        BYTE noBold = 9, noItalic = 9;
        // A null name is replaced for the message only, as a null char pointer must not be
        // streamed.
        EXPECT_EQ(CheckFaceStyles(c.face, &noBold, &noItalic), c.answer) << (c.face ? c.face : "");
        EXPECT_EQ(noBold, c.noBold);
        EXPECT_EQ(noItalic, c.noItalic);
    }
}

TEST_F(DrawingGlyph, ItalicOfAnUprightFamilyIsASlantedUprightFont)
{
    auto inkCentre = [](const Glyph& g, int y) {
        double sum = 0, weight = 0;
        for (int x = 0; x < g.width; ++x) {
            sum += x * g.rows[size_t(y * g.width + x)];
            weight += g.rows[size_t(y * g.width + x)];
        }
        // The centre weighted by coverage: equal ink at x = 3 and x = 4 gives 3.5. A row without
        // ink gives -1 instead of dividing by zero.
        return weight > 0 ? sum / weight : -1.0;
    };
    CAntialiasText upright;
    Request(&upright, kMath, 40, 64);
    ASSERT_NE(upright.RenderGlyph('l'), nullptr);
    const Glyph straight = ReadGlyph(upright.GetGlyphDib());

    CAntialiasText italic;
    Request(&italic, kMath, 40, 64);
    italic.m_bItalic = 1;
    ASSERT_NE(italic.RenderGlyph('l'), nullptr);
    EXPECT_TRUE(italic.SynthesisesItalic());
    EXPECT_EQ(italic.GetLogFont().lfItalic, 0) << "the upright font";
    const double shear = std::tan(18.5 * 3.14159265358979323846 / 180);
    // The matrix entry is 16.16 fixed point, so 65536 stands for 1. The tangent of 18.5 degrees is
    // about 0.3346, stored as roughly 21930.
    EXPECT_NEAR(FixedValue(italic.GetMatrix().eM21) / 65536.0, shear, 1e-4);
    const Glyph slanted = ReadGlyph(italic.GetGlyphDib());
    EXPECT_GT(slanted.width, straight.width + 5);
    // The top leans right by about the shear of the height.
    const double lean = inkCentre(slanted, 1) - inkCentre(slanted, slanted.height - 2);
    EXPECT_NEAR(lean, shear * (slanted.height - 3), 2.0);

    // A family with italics asks for them and is not slanted.
    CAntialiasText real;
    Request(&real, kSans, 40, 64);
    real.m_bItalic = 1;
    ASSERT_NE(real.RenderGlyph('l'), nullptr);
    EXPECT_FALSE(real.SynthesisesItalic());
    EXPECT_EQ(real.GetLogFont().lfItalic, 1);
    // A shear here would slant a face that is already italic a second time.
    EXPECT_EQ(FixedValue(real.GetMatrix().eM21), 0);
}

TEST_F(DrawingGlyph, BoldWidthFactorAndItsDefault)
{
    LOGFONTA font;
    FillGlyphLogFont(&font, kSans, -20, FW_BOLD, 0, 0, 0, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTA regular = font;
    // The factor is asked for with a bold font but rests on the regular width, plus the one pixel
    // that widening adds: a width of 20 gives 21 / 20 = 1.05.
    regular.lfWeight = FW_NORMAL;
    HFONT handle = CreateFontIndirectA(&regular);
    HGDIOBJ old = SelectObject(dc, handle);
    INT width = 0;
    ASSERT_TRUE(GetCharWidth32A(dc, 'm', 'm', &width));
    // GDI does not delete a font that is still selected, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(handle);
    DeleteDC(dc);
    ASSERT_GT(width, 0);
    EXPECT_DOUBLE_EQ(BoldWidthFactor(font, 'm'), (width + 1.0) / width);
    // A combining acute accent does not advance: the default factor, not a division by zero.
    EXPECT_DOUBLE_EQ(BoldWidthFactor(font, 0x0301), 1.0);
}

TEST_F(DrawingGlyph, AnglesAndRotatedPoints)
{
    struct Case
    {
        double in, out;
    };
    // At most one turn is added or taken away: 800 gives 440, not 80, and 360 stays 360. A caller
    // cannot count on a result below 360.
    for (const Case& c : {Case{-90, 270}, Case{0, 0}, Case{360, 360}, Case{370, 10}, Case{-10, 350},
                          Case{800, 440}}) {
        EXPECT_DOUBLE_EQ(NormalizeAngle(c.in), c.out) << c.in;
    }
    POINT out;
    // The centre comes before the point. With y down, 90 degrees turns the offset (10, 0) into (0,
    // 10), the same sense as DirectionAngleOf.
    RotatePoint(&out, POINT{10, 10}, POINT{20, 10}, 90);
    EXPECT_EQ(out.x, 10);
    EXPECT_EQ(out.y, 20);
    RotatePoint(&out, POINT{0, 0}, POINT{0, 5}, 180);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, -5);
}

// FreeType's own grey rendering of the same face at the same pixel size is the oracle: the
// glyph must have its size within a pixel and its ink within a few per cent.
TEST_F(DrawingGlyph, CoverageIsNearFreeTypesOwnRendering)
{
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, kSansFile, 0, &face), 0) << kSansFile;
    for (int pixels : {12, 24, 48}) {
        ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels)), 0);
        for (UINT c : {UINT('a'), UINT('g'), UINT('Q'), UINT('8')}) {
            ASSERT_EQ(FT_Load_Char(face, c, FT_LOAD_DEFAULT), 0);
            ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
            // Refers to the face's single glyph slot, which the next FT_Load_Char overwrites, so
            // it is used within this turn only.
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            double reference = 0;
            for (unsigned y = 0; y < bitmap.rows; ++y)
                for (unsigned x = 0; x < bitmap.width; ++x)
                    reference += bitmap.buffer[y * unsigned(bitmap.pitch) + x];

            CAntialiasText text;
            Request(&text, kSans, pixels, 64);
            ASSERT_NE(text.RenderGlyph(c), nullptr);
            const Glyph g = ReadGlyph(text.GetGlyphDib());
            double ink = 0;
            for (uint8_t v : g.rows)
                ink += v;
            EXPECT_NEAR(g.width, int(bitmap.width), 1) << pixels << " px '" << char(c) << "'";
            EXPECT_NEAR(g.height, int(bitmap.rows), 1) << pixels << " px '" << char(c) << "'";
            // Both sums run from 0 to 255 per pixel, so they compare directly. The 6 per cent
            // leaves room for 64 levels against FreeType's 256: a reference of 10000 accepts 9400
            // to 10600.
            EXPECT_NEAR(ink / reference, 1.0, 0.06) << pixels << " px '" << char(c) << "'";
            // The left bearing has no tolerance, unlike the size: one pixel off would shift the
            // letter against its neighbours.
            EXPECT_EQ(text.GetMetrics().gmptGlyphOrigin.x, face->glyph->bitmap_left)
                << pixels << " px '" << char(c) << "'";
        }
    }
    // The face goes first, because closing the library also destroys the faces still open in it.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

} // namespace
