// The mask brush's rows against the formula they implement, and its drawing object of type 9.
#include <drawing/mask_rows.h>

#include <model/frame_canvas.h>
#include <model/vector_object.h>

#include "palisk_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace drawing_test {
namespace {

// The division table's rounding: n / 255 to the nearest.
int Quotient(int n)
{
    return (n + 128) / 255;
}

class DrawingMaskRows : public PaliskTest
{
  protected:
    void SetUp() override
    {
        // The process keeps its table: made before the fixture counts the blocks.
        test_dibs::EnsurePalisk();
        ASSERT_EQ(EnsureQuotientTable(), VE_SUCCESS);
        PaliskTest::SetUp();
    }
};

TEST_F(DrawingMaskRows, PaintAndEraseFollowTheirFormula)
{
    struct Case
    {
        BYTE destination, source;
        int opacity;
        BYTE painted, erased;
    };
    const Case cases[] = {
        {0, 255, 255, 255, 0},    // a full brush paints 255 and erases to 0
        {200, 255, 255, 255, 0},  //
        {100, 0, 255, 100, 100},  // no brush leaves the mask
        {100, 255, 0, 100, 100},  // nor does opacity 0
        {100, 128, 255, 178, 50}, // half a brush: halfway
        {255, 64, 128, 255, 223}, // paint cannot go past 255
    };
    for (const Case& c : cases) {
        BYTE paint = c.destination, erase = c.destination;
        PaintMaskRow({&paint, &c.source, 1, c.opacity, 0});
        EraseMaskRow({&erase, &c.source, 1, c.opacity, 0});
        EXPECT_EQ(paint, c.painted) << int(c.destination) << " " << int(c.source);
        EXPECT_EQ(erase, c.erased) << int(c.destination) << " " << int(c.source);
    }
    // Every pair against the formula, one long row each.
    std::vector<BYTE> source, paint, erase, expectPaint, expectErase;
    for (int d = 0; d < 256; d += 3)
        for (int s = 0; s < 256; s += 5) {
            source.push_back(BYTE(s));
            paint.push_back(BYTE(d));
            erase.push_back(BYTE(d));
            const int v = Quotient(s * 200);
            expectPaint.push_back(BYTE(v ? Quotient((255 - v) * d + 255 * v) : d));
            expectErase.push_back(BYTE(v ? Quotient((255 - v) * d) : d));
        }
    const int count = int(source.size());
    PaintMaskRow({paint.data(), source.data(), count, 200, 0});
    EraseMaskRow({erase.data(), source.data(), count, 200, 0});
    EXPECT_EQ(paint, expectPaint);
    EXPECT_EQ(erase, expectErase);
}

TEST_F(DrawingMaskRows, SkippedMissingAndEmptyRowsAreLeftAlone)
{
    const BYTE source[3] = {255, 255, 255};
    BYTE row[3] = {10, 20, 30};
    PaintMaskRow({row, source, 3, 255, 1});
    EraseMaskRow({row, nullptr, 3, 255, 0});
    PaintMaskRow({nullptr, source, 3, 255, 0});
    EraseMaskRow({row, source, 0, 255, 0});
    PaintMaskRow({row, source, -4, 255, 0});
    EXPECT_EQ(row[0], 10);
    EXPECT_EQ(row[1], 20);
    EXPECT_EQ(row[2], 30);
    // Only count bytes are touched.
    PaintMaskRow({row, source, 2, 255, 0});
    EXPECT_EQ(row[1], 255);
    EXPECT_EQ(row[2], 30);
}

TEST_F(DrawingMaskRows, Type9ObjectsComeFromTheirPoolAndAreChecked)
{
    CMaskBrushObject* object = CreateType9Object(CMaskBrushObject::kErase, 128);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetType(), VECTOR_KIND_MASK_BRUSH);
    EXPECT_EQ(object->GetMode(), CMaskBrushObject::kErase);
    EXPECT_FALSE(object->GetName().IsEmpty());
    EXPECT_GE(CMaskBrushObject::kPoolSlotBytes, size_t(672));
    // A refused initialisation gives nothing back.
    EXPECT_EQ(CreateType9Object(7, 0), nullptr);
    EXPECT_EQ(CreateType9Object(CMaskBrushObject::kPaint, 256), nullptr);

    EXPECT_EQ(CheckType9(object, CMaskBrushObject::kPaint, 255), VE_SUCCESS);
    EXPECT_EQ(object->GetMode(), CMaskBrushObject::kPaint);
    BYTE row[2] = {0, 0};
    const BYTE brush[2] = {255, 0};
    object->ApplyRow(row, brush, 2);
    EXPECT_EQ(row[0], 255);
    EXPECT_EQ(row[1], 0);

    CGroupObject group(nullptr);
    EXPECT_EQ(CheckType9(&group, 0, 0), VE_INVALID_PARAMETER);
    EXPECT_EQ(CheckType9(nullptr, 0, 0), VE_INVALID_PARAMETER);
    delete object;
}

} // namespace
} // namespace drawing_test
