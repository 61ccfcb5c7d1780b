// PlaceDib, PremultiplyDibMask and UnpremultiplyDibMask.
#include "merge_support.h"

using namespace vlayer_test;
using namespace test_dibs;

namespace {

// The rounding product t(a b) of two bytes, where 255 acts as one: Product(255, 7) = (1785 + 128)
// / 255 = 7, and a zero factor gives 128 / 255 = 0.
uint32_t Product(uint32_t a, uint32_t b)
{
    return (a * b + 128) / 255;
}

struct PlaceCase
{
    // Used as the test's name suffix too, so it must be unique and keep to letters, digits and
    // underscores.
    const char* name;
    // Both rectangles lie in one common space and are half open: right and bottom are the first
    // column and row outside.
    RECT destinationRect;
    RECT sourceRect;
    BOOL fillOutside;
    // A flag, not a grey level: nonzero fills with 255, zero with 0.
    BOOL fillValue;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PlaceCase; failures then show the case name instead of raw bytes.
void PrintTo(const PlaceCase& c, std::ostream* out)
{
    *out << c.name;
}

// What PlaceDib must give, walked pixel by pixel in the common space.
Bytes ExpectedPlace(Bytes target, const Bytes& factor, const PlaceCase& c)
{
    // Signed 64-bit sizes keep the coordinate differences below signed, as rectangles may start at
    // negative positions.
    const int64_t w = WidthOf(target);
    const int64_t h = HeightOf(target);
    const int64_t sw = WidthOf(factor);
    const int64_t sh = HeightOf(factor);
    const RECT& a = c.destinationRect;
    const RECT& b = c.sourceRect;
    // Inside the rectangle and also inside the mask anchored at its top left corner. With {0, 0,
    // 100, 100} and a mask 7 wide, x stops at 6.
    auto inA = [&](int64_t x, int64_t y) {
        return x >= a.left && x < a.right && y >= a.top && y < a.bottom && x - a.left < w &&
               y - a.top < h;
    };
    auto inB = [&](int64_t x, int64_t y) {
        return x >= b.left && x < b.right && y >= b.top && y < b.bottom && x - b.left < sw &&
               y - b.top < sh;
    };
    // The overlap is settled before any pixel is written, because without one even a requested
    // fill must not happen. The source {7, 0, 11, 3} starts just right of a target 7 wide, so the
    // target comes back unchanged.
    bool meet = false;
    for (int64_t y = a.top; y < a.top + h; ++y) {
        for (int64_t x = a.left; x < a.left + w; ++x)
            meet = meet || (inA(x, y) && inB(x, y));
    }
    if (!meet)
        return target;
    for (int64_t ty = 0; ty < h; ++ty) {
        for (int64_t tx = 0; tx < w; ++tx) {
            int64_t x = a.left + tx;
            int64_t y = a.top + ty;
            // The fill goes by the source alone: it runs over the whole target and does not ask
            // for inA.
            if (c.fillOutside && !inB(x, y))
                SetPixel(target, tx, ty, c.fillValue ? 255 : 0);
            // Fill needs a pixel outside the source and the product one inside it, so a pixel gets
            // at most one of them and the product reads its original value. With b.left = -2,
            // target column 0 takes source column 2.
            if (inA(x, y) && inB(x, y))
                SetPixel(target, tx, ty,
                         Product(PixelAt(target, tx, ty), PixelAt(factor, x - b.left, y - b.top)));
        }
    }
    return target;
}

class VLayerPlaceDib : public VLayerTest, public testing::WithParamInterface<PlaceCase>
{
};

// Runs each case twice: with a null result place the destination block itself is overwritten, with
// a result place the product arrives in a new block.
TEST_P(VLayerPlaceDib, InPlaceAndIntoACopy)
{
    const PlaceCase& c = GetParam();
    Bytes destination = MaskImage(7, 5, NoisePixels(1, 0xFF));
    Bytes source = MaskImage(4, 3, NoisePixels(2, 0xFF));
    // ExpectedPlace works on its own copy, so destination still holds the original bytes for the
    // second run and its final check.
    Bytes expected = ExpectedPlace(destination, source, c);

    Handles handles;
    MemoryHandle target = handles.Of(destination);
    MemoryHandle factor = handles.Of(source);
    ASSERT_EQ(PlaceDib(target, factor, nullptr, c.destinationRect, c.sourceRect, c.fillOutside,
                       c.fillValue),
              VE_SUCCESS);
    // Whole images are compared, so a change to the header fails as well as a wrong pixel.
    EXPECT_EQ(BlockBytes(target), expected);
    EXPECT_EQ(BlockBytes(factor), source);

    // With a result place the destination stays as it was.
    MemoryHandle original = handles.Of(destination);
    MemoryHandle result = reinterpret_cast<MemoryHandle>(1);
    ASSERT_EQ(PlaceDib(original, factor, &result, c.destinationRect, c.sourceRect, c.fillOutside,
                       c.fillValue),
              VE_SUCCESS);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(BlockBytes(result), expected);
    EXPECT_EQ(BlockBytes(original), destination);
    EXPECT_TRUE(IsUnlocked(result));
    EXPECT_TRUE(IsUnlocked(original));
    // The result was not made through handles, so the test has to free it itself.
    FreeBlock(result);
}

// In common_space_offsets the masks share columns 10 to 12 and rows 22 to 24: target column 0
// meets source column 1, and target row 2 meets source row 0.
const PlaceCase kPlaceCases[] = {
    {"same_place", {0, 0, 7, 5}, {0, 0, 4, 3}, FALSE, FALSE},
    {"offset_source", {0, 0, 7, 5}, {2, 1, 6, 4}, FALSE, FALSE},
    {"common_space_offsets", {10, 20, 17, 25}, {9, 22, 13, 25}, FALSE, FALSE},
    {"fill_white_outside", {0, 0, 7, 5}, {2, 1, 6, 4}, TRUE, TRUE},
    {"fill_black_outside", {0, 0, 7, 5}, {2, 1, 6, 4}, TRUE, FALSE},
    {"fill_with_source_over_the_corner", {0, 0, 7, 5}, {-2, -1, 2, 2}, TRUE, FALSE},
    {"empty_intersection_with_fill_changes_nothing", {0, 0, 7, 5}, {7, 0, 11, 3}, TRUE, TRUE},
    {"empty_source_rectangle", {0, 0, 7, 5}, {3, 3, 3, 3}, TRUE, TRUE},
    // Rectangles larger than their masks are clipped to each mask's own extent.
    {"rectangles_larger_than_masks", {0, 0, 100, 100}, {1, 1, 500, 500}, FALSE, FALSE},
    {"rectangles_larger_with_fill", {0, 0, 100, 100}, {1, 1, 500, 500}, TRUE, TRUE},
    {"destination_rectangle_smaller", {0, 0, 3, 2}, {0, 0, 4, 3}, FALSE, FALSE},
};

INSTANTIATE_TEST_SUITE_P(Cases, VLayerPlaceDib, testing::ValuesIn(kPlaceCases),
                         [](const testing::TestParamInfo<PlaceCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(VLayerTest, PlaceDibMultipliesByHand)
{
    Bytes destination = MaskImage(2, 1, [](int64_t x, int64_t) { return x ? 255u : 200u; });
    Bytes source = MaskImage(2, 1, [](int64_t x, int64_t) { return x ? 7u : 128u; });
    Handles handles;
    MemoryHandle target = handles.Of(destination);
    ASSERT_EQ(
        PlaceDib(target, handles.Of(source), nullptr, {0, 0, 2, 1}, {0, 0, 2, 1}, FALSE, FALSE),
        VE_SUCCESS);
    // t(200 x 128) = 25728 / 255 = 100; t(255 x 7) = 7.
    Bytes result = BlockBytes(target);
    EXPECT_EQ(PixelAt(result, 0, 0), 100u);
    EXPECT_EQ(PixelAt(result, 1, 0), 7u);
}

TEST_F(VLayerTest, PlaceDibRefusals)
{
    Handles handles;
    MemoryHandle mask = handles.Of(MaskImage(3, 3, NoisePixels(3, 0xFF)));
    MemoryHandle colour = handles.Of(ColourImage(3, 3, NoisePixels(4)));
    // Counted after the inputs exist, so a difference at the end can come from the refused calls
    // alone.
    const int live = LiveBlocks();
    // A non-null start value makes the clearing visible; a null one would pass even if the call
    // never wrote to it.
    MemoryHandle result = reinterpret_cast<MemoryHandle>(1);
    const RECT r{0, 0, 3, 3};
    EXPECT_EQ(PlaceDib(nullptr, mask, &result, r, r, FALSE, FALSE), VE_INVALID_PARAMETER);
    EXPECT_EQ(result, nullptr) << "the result place is cleared";
    EXPECT_EQ(PlaceDib(mask, nullptr, nullptr, r, r, FALSE, FALSE), VE_INVALID_PARAMETER);
    // The colour image has the mask's size, so its pixel format is what gets refused, first as
    // destination and then as source.
    EXPECT_EQ(PlaceDib(colour, mask, &result, r, r, FALSE, FALSE), VE_INVALID_PARAMETER);
    EXPECT_EQ(PlaceDib(mask, colour, &result, r, r, TRUE, TRUE), VE_INVALID_PARAMETER);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(LiveBlocks(), live);
    EXPECT_TRUE(IsUnlocked(mask));
    EXPECT_TRUE(IsUnlocked(colour));
}

class VLayerPremultiply : public VLayerTest, public testing::WithParamInterface<int>
{
  protected:
    // Every byte value in every channel, over a mask of m.
    static Bytes Ramp(int bits)
    {
        return bits == 24 ? ColourImage(256, 2,
                                        [](int64_t x, int64_t y) {
                                            // Row 0 is grey, row 1 gives the three bytes different
                                            // values: v = 0x10 gives 0x10, 0xEF and 0x45 from the
                                            // lowest byte up. Mixed-up channels would therefore
                                            // show.
                                            uint32_t v = static_cast<uint32_t>(x);
                                            return y ? v | (255 - v) << 8 | (v ^ 0x55) << 16
                                                     : v * 0x010101u;
                                        })
                          : GreyImage(256, 2, [](int64_t x, int64_t y) {
                                return static_cast<uint32_t>(y ? 255 - x : x);
                            });
    }
};

// Both steps round, so an exact return cannot be asked for. At level 0 a pixel of 2 becomes (2 x
// 128 + 128) / 255 = 1, and 1 x 255 / 128 gives back 1.
TEST_P(VLayerPremultiply, RoundTripAtHalfCoverageWithinOne)
{
    const int bits = GetParam();
    for (int32_t level : {0, 1, 77, 128, 254, 255}) {
        Bytes image = Ramp(bits);
        Handles handles;
        MemoryHandle picture = handles.Of(image);
        MemoryHandle mask = handles.Of(MaskImage(256, 2, [](int64_t, int64_t) { return 128u; }));
        ASSERT_EQ(PremultiplyDibMask(picture, mask, level), VE_SUCCESS);
        ASSERT_EQ(UnpremultiplyDibMask(picture, mask, level), VE_SUCCESS);
        Bytes back = BlockBytes(picture);
        // Starts past the header and any palette, where the tolerance of one would make no sense.
        const size_t start = PixelOffsetOf(HeaderOf(image));
        for (size_t i = start; i < image.size(); ++i)
            EXPECT_LE(std::abs(int(back[i]) - int(image[i])), 1)
                << "level " << level << " byte " << i;
    }
}

TEST_P(VLayerPremultiply, FormulasByHand)
{
    // The parameter is the bits per pixel. Every channel starts at 200 and blends towards the same
    // level, so one expected value serves all channels of a column.
    const int bits = GetParam();
    const int channels = bits / 8;
    // Columns: mask 0, 255, 100, 128.
    Bytes image = bits == 24 ? ColourImage(4, 1, [](int64_t, int64_t) { return 0xC8C8C8u; })
                             : GreyImage(4, 1, [](int64_t, int64_t) { return 200u; });
    const uint32_t masks[4] = {0, 255, 100, 128};
    Handles handles;
    MemoryHandle picture = handles.Of(image);
    MemoryHandle mask = handles.Of(MaskImage(4, 1, [&](int64_t x, int64_t) { return masks[x]; }));
    ASSERT_EQ(PremultiplyDibMask(picture, mask, 10), VE_SUCCESS);
    Bytes premultiplied = BlockBytes(picture);
    // m 0: t(255 x 10) = 10; m 255: stays 200; m 100: t(155 x 10 + 200 x 100) = t(21550) = 85;
    // m 128: t(127 x 10 + 200 x 128) = t(26870) = 105.
    const BYTE expected[4] = {10, 200, 85, 105};
    for (int x = 0; x < 4; ++x) {
        for (int c = 0; c < channels; ++c)
            EXPECT_EQ(RowOf(premultiplied, 0)[x * channels + c], expected[x]) << "column " << x;
    }
    // Works on the premultiplied picture. At mask 0 the 200 is already lost and the formula would
    // divide by zero, so the level 10 stays.
    ASSERT_EQ(UnpremultiplyDibMask(picture, mask, 10), VE_SUCCESS);
    Bytes back = BlockBytes(picture);
    // m 0 stays 10; m 100: 10 + 75 x 255 / 100 = 201; m 128: 10 + 95 x 255 / 128 = 199.
    const BYTE restored[4] = {10, 200, 201, 199};
    for (int x = 0; x < 4; ++x) {
        for (int c = 0; c < channels; ++c)
            EXPECT_EQ(RowOf(back, 0)[x * channels + c], restored[x]) << "column " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, VLayerPremultiply, testing::Values(8, 24));

TEST_F(VLayerTest, UnpremultiplyClampsAndTruncatesTowardZero)
{
    Handles handles;
    // 0 + 200 x 255 / 100 = 510 -> 255; 255 + (0 - 255) x 255 / 1 -> 0;
    // 100 + (99 - 100) x 255 / 128 = 100 - 1 (truncated toward zero) = 99.
    struct Case
    {
        // The order matters to the brace lists below: pixel, mask, level, expected.
        uint32_t pixel, mask;
        int32_t level;
        uint32_t expected;
    };
    // The third case tells truncation from flooring: -255 / 128 is -1 truncated, giving 99, while
    // flooring would give 98.
    for (Case c : {Case{200, 100, 0, 255}, Case{0, 1, 255, 0}, Case{99, 128, 100, 99}}) {
        MemoryHandle picture =
            handles.Of(GreyImage(1, 1, [&](int64_t, int64_t) { return c.pixel; }));
        MemoryHandle mask = handles.Of(MaskImage(1, 1, [&](int64_t, int64_t) { return c.mask; }));
        ASSERT_EQ(UnpremultiplyDibMask(picture, mask, c.level), VE_SUCCESS);
        EXPECT_EQ(PixelAt(BlockBytes(picture), 0, 0), c.expected);
    }
}

TEST_F(VLayerTest, PremultiplyRefusals)
{
    Handles handles;
    Bytes colour = ColourImage(3, 3, NoisePixels(5));
    MemoryHandle image = handles.Of(colour);
    MemoryHandle mask = handles.Of(MaskImage(3, 3, NoisePixels(6, 0xFF)));
    MemoryHandle smaller = handles.Of(MaskImage(3, 2, NoisePixels(6, 0xFF)));
    MemoryHandle nibbles = handles.Of(PaletteImage(3, 3, 4, NoisePixels(7, 15)));
    // Both routines must refuse the same input, and one list can hold them because their
    // signatures match.
    for (auto routine : {PremultiplyDibMask, UnpremultiplyDibMask}) {
        EXPECT_EQ(routine(nullptr, mask, 0), VE_INVALID_PARAMETER);
        EXPECT_EQ(routine(image, nullptr, 0), VE_INVALID_PARAMETER);
        // The mask must match the picture's size; this one is a single row short.
        EXPECT_EQ(routine(image, smaller, 0), VE_INVALID_PARAMETER);
        EXPECT_EQ(routine(image, image, 0), VE_INVALID_PARAMETER);
        EXPECT_EQ(routine(nibbles, mask, 0), VE_INVALID_PARAMETER);
        // 256 and -1 lie just outside the accepted levels, 0 to 255.
        EXPECT_EQ(routine(image, mask, 256), VE_INVALID_PARAMETER);
        EXPECT_EQ(routine(image, mask, -1), VE_INVALID_PARAMETER);
    }
    // Checked after all refusals of both routines, so a partial write before any of them would
    // show.
    EXPECT_EQ(BlockBytes(image), colour);
    for (MemoryHandle handle : {image, mask, smaller, nibbles})
        EXPECT_TRUE(IsUnlocked(handle));
}

} // namespace
