// The blend rows on single pixels, with every expected value worked out from the formulas (the
// working is in the comments: t(x) = (x + 128) / 255, R[a][u] = (65536 a + u / 2) / u).
#include "vlayer_fixture.h"

#include <ostream>
#include <string>

using namespace vlayer_test;

namespace {

constexpr int kNoMask = -1;

struct PixelCase
{
    const char* name;
    int32_t mode;
    std::vector<BYTE> destination;
    std::vector<BYTE> source;
    int sourceMask;
    int destinationMask;
    int32_t opacity;
    std::vector<BYTE> expected;
    // kNoMask: the destination mask is null and must stay so.
    int expectedMask;
    BYTE keep = 0;
};

void PrintTo(const PixelCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<BYTE> Grey(int value)
{
    return std::vector<BYTE>(3, static_cast<BYTE>(value));
}

void CheckPixel(const PixelCase& c, BlendPath path)
{
    const int pixelSize = static_cast<int>(c.destination.size());
    Row row{c.destination, c.source, {}, {}};
    if (c.destinationMask != kNoMask)
        row.destinationMask = std::vector<BYTE>{static_cast<BYTE>(c.destinationMask)};
    if (c.sourceMask != kNoMask)
        row.sourceMask = std::vector<BYTE>{static_cast<BYTE>(c.sourceMask)};
    RowSettings settings;
    settings.mode = c.mode;
    settings.opacity = c.opacity;
    settings.keep = c.keep;
    Blend(row, settings, pixelSize, path);
    EXPECT_EQ(row.destination, c.expected) << c.name;
    if (c.expectedMask != kNoMask) {
        EXPECT_EQ((*row.destinationMask)[0], c.expectedMask) << c.name;
    }
    EXPECT_EQ(row.source, c.source) << "the source is read only";
}

class VLayerBlendPixel : public VLayerTest, public testing::WithParamInterface<PixelCase>
{
};

TEST_P(VLayerBlendPixel, ReferenceRow)
{
    CheckPixel(GetParam(), BlendPath::Reference);
}

TEST_P(VLayerBlendPixel, FastRow)
{
    CheckPixel(GetParam(), BlendPath::Fast);
}

std::string CaseName(const testing::TestParamInfo<PixelCase>& info)
{
    std::string name = info.param.name;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    }
    return name;
}

// Normal: alpha = t(Ms x op), newA = Md + t((255 - Md) alpha), w = R[alpha][newA],
// D' = (D (65536 - w) + S w + 32768) >> 16.
const PixelCase kNormalCases[] = {
    // alpha = t(100 x 255) = 100, newA = 100, w = R[100][100] = 65536: the source exactly.
    {"over_transparent_copies_source",
     0,
     {10, 20, 30},
     {200, 100, 50},
     100,
     0,
     255,
     {200, 100, 50},
     100},
    {"opaque_replaces", 0, {10, 20, 30}, {200, 100, 50}, 255, 255, 255, {200, 100, 50}, 255},
    // alpha = t(255 x 128) = 128, newA = 255, w = R[128][255] = 32897;
    // (255 x 32897 + 32768) >> 16 = 128.
    {"opacity_128_over_opaque", 0, {0, 0, 0}, {255, 255, 255}, 255, 255, 128, {128, 128, 128}, 255},
    // alpha = 128, newA = 128 + t(127 x 128) = 192, w = R[128][192] = 43691;
    // (100 x 21845 + 200 x 43691 + 32768) >> 16 = 167, (255 x 43691 + 32768) >> 16 = 170,
    // (255 x 21845 + 32768) >> 16 = 85.
    {"half_mask_over_half_destination",
     0,
     {100, 0, 255},
     {200, 255, 0},
     128,
     128,
     255,
     {167, 170, 85},
     192},
    {"half_mask_over_half_destination_grey", 0, {100}, {200}, 128, 128, 255, {167}, 192},
    {"keep_mask_leaves_coverage", 0, {100}, {200}, 128, 128, 255, {167}, 128, 1},
    {"null_masks_count_opaque", 0, {1, 2, 3}, {4, 5, 6}, kNoMask, kNoMask, 255, {4, 5, 6}, kNoMask},
    {"mask_0_leaves_pixel", 0, {1, 2, 3}, {4, 5, 6}, 0, 77, 255, {1, 2, 3}, 77},
    {"opacity_0_leaves_pixel", 0, {1, 2, 3}, {4, 5, 6}, 255, 77, 0, {1, 2, 3}, 77},
    // alpha = t(1 x 255) = 1, newA = 1 + t(254) = 2, w = R[1][2] = 32768:
    // (1 x 32768 + 32768) >> 16 = 1, the half rounded up.
    {"half_share_rounds_up", 0, {0}, {1}, 1, 1, 255, {1}, 2},
};

INSTANTIATE_TEST_SUITE_P(Normal, VLayerBlendPixel, testing::ValuesIn(kNormalCases), CaseName);

// Generic row: op, alpha = t(Ms x op), B = channel(D, S, op, 255 - op),
// c1 = t(B Md + S (255 - Md)), c2 = t(B Ms + D (255 - Ms)), D' = (c2 (65536 - w) + c1 w) >> 16.
const PixelCase kChannelCases[] = {
    {"multiply_by_white_is_identity",
     7,
     {10, 100, 200},
     Grey(255),
     255,
     255,
     255,
     {10, 100, 200},
     255},
    {"screen_with_black_is_identity",
     8,
     {10, 100, 200},
     Grey(0),
     255,
     255,
     255,
     {10, 100, 200},
     255},
    {"difference_full_opacity", 13, {200, 50, 0}, {50, 200, 0}, 255, 255, 255, {150, 150, 0}, 255},
    // t(100 x 128) = 50, B = |200 - 50| = 150, c1 = c2 = 150.
    {"difference_halves_source_at_128", 13, {200}, {100}, 255, 255, 128, {150}, 255},
    // t(200 x 100) = 78 = B; c1 = t(78 x 128 + 200 x 127) = t(35384) = 139; w = 65536.
    {"multiply_over_half_destination", 7, {100}, {200}, 255, 128, 255, {139}, 255},
    // alpha = 128, w = 32897; c1 = 78, c2 = t(78 x 128 + 100 x 127) = t(22684) = 89;
    // (89 x 32639 + 78 x 32897 + 32768) >> 16 = 83.
    {"multiply_through_half_mask", 7, {100}, {200}, 128, 255, 255, {83}, 255},
    {"multiply_over_transparent_gives_source", 7, {100}, {200}, 255, 0, 255, {200}, 255},
    {"multiply_null_masks", 7, {100}, {200}, kNoMask, kNoMask, 255, {78}, kNoMask},
    // (200 x 100) >> 7 = 156.
    {"overlay_dark_destination", 10, {100}, {200}, 255, 255, 255, {156}, 255},
    // 255 - ((155 x 55) >> 7) = 189.
    {"overlay_light_destination", 10, {200}, {100}, 255, 255, 255, {189}, 255},
    {"hard_light_dark_source", 11, {200}, {100}, 255, 255, 255, {156}, 255},
    {"hard_light_light_source", 11, {100}, {200}, 255, 255, 255, {189}, 255},
    // t(100 x 55 + 200 x 155) = t(36500) = 143.
    {"exclusion", 16, {100}, {200}, 255, 255, 255, {143}, 255},
    // 255 - t(55 x 155) = 255 - 33 = 222.
    {"screen", 8, {100}, {200}, 255, 255, 255, {222}, 255},
    // B = t(50 x 128 + 100 x 127) = t(19100) = 75; c1 = c2 = 75.
    {"darken_at_128", 1, {100}, {50}, 255, 255, 128, {75}, 255},
    {"lighten_takes_lighter",
     2,
     {100, 100, 100},
     {200, 50, 100},
     255,
     255,
     255,
     {200, 100, 100},
     255},
    {"darken_takes_darker", 1, {100, 100, 100}, {200, 50, 100}, 255, 255, 255, {100, 50, 100}, 255},
    {"channel_mask_0_leaves_pixel", 7, {100}, {200}, 0, 9, 255, {100}, 9},
    {"channel_keep_mask", 7, {100}, {200}, 255, 128, 255, {139}, 128, 1},
};

INSTANTIATE_TEST_SUITE_P(Channel, VLayerBlendPixel, testing::ValuesIn(kChannelCases), CaseName);

// Weighted row: q = Md x 255 / newA; dodge s = t(S alpha), min(255, D q / (255 - s)); burn
// s = t((255 - S) alpha), 255 - (255 - D) q / (255 - s); soft light through E and w.
const PixelCase kWeightedCases[] = {
    {"dodge_with_black_is_identity", 14, {123, 0, 255}, Grey(0), 255, 255, 255, {123, 0, 255}, 255},
    {"burn_with_white_is_identity",
     15,
     {123, 0, 255},
     Grey(255),
     255,
     255,
     255,
     {123, 0, 255},
     255},
    // 100 x 255 / (255 - 128) = 200.
    {"dodge_mid_source", 14, {100}, {128}, 255, 255, 255, {200}, 255},
    {"dodge_saturates", 14, {200}, {200}, 255, 255, 255, {255}, 255},
    // 155 x 255 / 128 = 308 > 255.
    {"burn_to_black", 15, {100}, {128}, 255, 255, 255, {0}, 255},
    // 255 - 55 x 255 / 200 = 185.
    {"burn", 15, {200}, {200}, 255, 255, 255, {185}, 255},
    // newA = 255, q = 128: 100 x 128 / 255 = 50.
    {"dodge_half_destination", 14, {100}, {0}, 255, 128, 255, {50}, 255},
    // q = 0, so D q = 0 gives 0.
    {"dodge_over_transparent", 14, {100}, {0}, 255, 0, 255, {0}, 255},
    // E = 100, v = t(-t(10000) + 256 x 100) = t(25561) = 100.
    {"soft_light_mid_source", 12, {100}, {128}, 255, 255, 255, {100}, 255},
    // v = t(255 x t(10000)) = 39.
    {"soft_light_black_source", 12, {100}, {0}, 255, 255, 255, {39}, 255},
    // sqrt(100) = 159: v = t(2 (159 x 72 + 55 x 100)) = t(33896) = 133.
    {"soft_light_light_source", 12, {100}, {200}, 255, 255, 255, {133}, 255},
    // E = t(100 x 128 + 128 x 127) = 114, sqrt(114) = 170: v = t(2 (170 x 72 + 55 x 114)) = 145.
    {"soft_light_half_destination", 12, {100}, {200}, 255, 128, 255, {145}, 255},
    // w = 32897: (133 x 32897 + 100 x 32639) >> 16 = 116.
    {"soft_light_half_mask", 12, {100}, {200}, 128, 255, 255, {116}, 255},
    // The largest table indexes: t(65025) = 255 and t(2 x 255 x 127) = 254.
    {"soft_light_white_mid", 12, {255}, {128}, 255, 255, 255, {255}, 255},
    {"soft_light_white_white", 12, {255}, {255}, 255, 255, 255, {254}, 255},
    {"soft_light_black_white", 12, {0}, {255}, 255, 255, 255, {0}, 255},
    {"weighted_keep_mask", 14, {100}, {0}, 255, 128, 255, {50}, 128, 1},
};

INSTANTIATE_TEST_SUITE_P(Weighted, VLayerBlendPixel, testing::ValuesIn(kWeightedCases), CaseName);

// Hue-chroma and luminosity rows through the DIB core's hue-chroma conversion (hues in
// sixteenths, 680 a sixth; luma (4800 R + 9440 G + 1760 B) / 1000).
const PixelCase kColourCases[] = {
    // A grey source has no hue: grey of the red's luma 1224, (1224 + 8) >> 4 = 77.
    {"hue_of_grey_source", 3, {0, 0, 255}, Grey(128), 255, 255, 255, Grey(77), 255},
    // Blue's hue 2720 with red's chroma 4080 and luma 1224: (0, 0, 4080) lifted by 776, then
    // scaled into range: red = green = 872, blue = 4080 -> (55, 55, 255).
    {"hue_of_blue_on_red", 3, {0, 0, 255}, {255, 0, 0}, 255, 255, 255, {255, 55, 55}, 255},
    {"saturation_of_grey_source", 4, {0, 0, 255}, Grey(128), 255, 255, 255, Grey(77), 255},
    // Red's hue and chroma with grey 128's luma 2048: (4080, 0, 0) lifted by 824 to
    // (4904, 824, 824), scaled to (4080, 1177, 1177) -> (255, 74, 74).
    {"colour_of_red_on_grey", 5, Grey(128), {0, 0, 255}, 255, 255, 255, {74, 74, 255}, 255},
    {"hue_over_transparent_gives_source",
     3,
     {0, 0, 255},
     {255, 0, 0},
     255,
     0,
     255,
     {255, 0, 0},
     255},
    // e = 0, v = 0: the mix is D (no hue); u = 0: red's luma 1224 -> grey 77.
    {"luminosity_of_red_on_grey", 6, Grey(128), {0, 0, 255}, 255, 255, 255, Grey(77), 255},
    {"luminosity_over_transparent_gives_source",
     6,
     Grey(128),
     {0, 0, 255},
     200,
     0,
     255,
     {0, 0, 255},
     200},
    // u = 0: the source's luma 3200 -> 200.
    {"luminosity_half_destination", 6, Grey(100), Grey(200), 255, 128, 255, Grey(200), 255},
    // u = t(127 x 255) = 127: (127 x 1600 + 128 x 3200) / 255 = 2403 -> 150.
    {"luminosity_half_mask", 6, Grey(100), Grey(200), 128, 255, 255, Grey(150), 255},
    {"luminosity_keep_mask", 6, Grey(100), Grey(200), 255, 128, 255, Grey(200), 128, 1},
};

INSTANTIATE_TEST_SUITE_P(Colour, VLayerBlendPixel, testing::ValuesIn(kColourCases), CaseName);

// Dissolve: a pixel becomes S where alpha >= random[y mod 128][x mod 128].
class VLayerDissolve : public VLayerTest, public testing::WithParamInterface<BlendPath>
{
};

TEST_P(VLayerDissolve, FullCoverageReplacesEveryPixel)
{
    for (int pixelSize : {1, 3}) {
        Row row{std::vector<BYTE>(300 * pixelSize, 10), std::vector<BYTE>(300 * pixelSize, 200),
                std::vector<BYTE>(300, 40), std::vector<BYTE>(300, 255)};
        RowSettings settings;
        settings.mode = kBlendDissolve;
        settings.sourceX = 17;
        settings.sourceY = 3;
        Blend(row, settings, pixelSize, GetParam());
        EXPECT_EQ(row.destination, row.source);
        EXPECT_EQ(*row.destinationMask, std::vector<BYTE>(300, 255));
    }
}

TEST_P(VLayerDissolve, CoverageOneTakesThresholdsZeroAndOne)
{
    // Negative coordinates pick their entries by an unsigned modulo: -3 is column 125.
    for (int32_t sourceX : {0, 5, -3, 1000}) {
        for (int32_t sourceY : {0, 77, -1}) {
            // Ms 1 at full opacity: alpha = t(255) = 1.
            Row row{std::vector<BYTE>(256, 10), std::vector<BYTE>(256, 200),
                    std::vector<BYTE>(256, 40), std::vector<BYTE>(256, 1)};
            RowSettings settings;
            settings.mode = kBlendDissolve;
            settings.sourceX = sourceX;
            settings.sourceY = sourceY;
            Blend(row, settings, 1, GetParam());
            int taken = 0;
            for (int i = 0; i < 256; ++i) {
                int column = ((sourceX + i) % 128 + 128) % 128;
                int line = (sourceY % 128 + 128) % 128;
                bool take = DivisionTables.random[line][column] <= 1;
                taken += take;
                EXPECT_EQ(row.destination[i], take ? 200 : 10) << sourceX << "," << sourceY;
                EXPECT_EQ((*row.destinationMask)[i], take ? 255 : 40);
            }
            // The table is rand() % 254: a few entries of 256 are 0 or 1, not all.
            EXPECT_LT(taken, 64);
        }
    }
}

TEST_P(VLayerDissolve, KeepMaskAndNullMasks)
{
    Row row{
        std::vector<BYTE>(128, 10), std::vector<BYTE>(128, 200), std::vector<BYTE>(128, 40), {}};
    RowSettings settings;
    settings.mode = kBlendDissolve;
    settings.keep = 1;
    Blend(row, settings, 1, GetParam());
    EXPECT_EQ(row.destination, row.source);
    EXPECT_EQ(*row.destinationMask, std::vector<BYTE>(128, 40));

    Row unmasked{std::vector<BYTE>(128, 10), std::vector<BYTE>(128, 200), {}, {}};
    settings.keep = 0;
    Blend(unmasked, settings, 1, GetParam());
    EXPECT_EQ(unmasked.destination, unmasked.source);
}

INSTANTIATE_TEST_SUITE_P(Paths, VLayerDissolve,
                         testing::Values(BlendPath::Reference, BlendPath::Fast));

// The coverage function with an enabled blend-range record.
class VLayerBlendRanges : public VLayerTest, public testing::WithParamInterface<BlendPath>
{
  protected:
    static BlendRanges Open()
    {
        BlendRanges ranges{};
        ranges.enableCount = 1;
        for (BYTE* table : {ranges.sourceLuma, ranges.sourceRed, ranges.sourceGreen,
                            ranges.sourceBlue, ranges.destinationLuma, ranges.destinationRed,
                            ranges.destinationGreen, ranges.destinationBlue})
            std::fill(table, table + 256, 255);
        return ranges;
    }
};

TEST_P(VLayerBlendRanges, SourceLumaBandIsZeroed)
{
    BlendRanges ranges = Open();
    // Lumas 100..150 of the source get weight 0.
    std::fill(ranges.sourceLuma + 100, ranges.sourceLuma + 151, 0);
    // Pixel lumas (59 G + 30 R + 11 B) / 100: 120, 99, 151.
    const std::vector<BYTE> source = {120, 120, 120, 99, 99, 99, 151, 151, 151};
    for (int32_t mode : {kBlendNormal, kBlendMultiply, kBlendSoftLight, kBlendDissolve}) {
        Row row{std::vector<BYTE>(9, 50), source, std::vector<BYTE>(3, 255), {}};
        RowSettings settings;
        settings.mode = mode;
        settings.ranges = &ranges;
        Blend(row, settings, 3, GetParam());
        EXPECT_EQ(std::vector<BYTE>(row.destination.begin(), row.destination.begin() + 3),
                  std::vector<BYTE>(3, 50))
            << "mode " << mode << ": the band is left alone";
        if (mode == kBlendNormal || mode == kBlendDissolve) {
            EXPECT_EQ(std::vector<BYTE>(row.destination.begin() + 3, row.destination.end()),
                      std::vector<BYTE>(source.begin() + 3, source.end()));
        }
    }

    // The flag switches the luma table off; a count of 0 switches the record off.
    for (int variant = 0; variant < 2; ++variant) {
        BlendRanges off = ranges;
        if (variant == 0)
            off.sourceLumaOff = 1;
        else
            off.enableCount = 0;
        Row row{std::vector<BYTE>(9, 50), source, std::vector<BYTE>(3, 255), {}};
        RowSettings settings;
        settings.ranges = &off;
        Blend(row, settings, 3, GetParam());
        EXPECT_EQ(row.destination, source) << "variant " << variant;
    }
}

TEST_P(VLayerBlendRanges, EachChannelTableReadsItsOwnChannel)
{
    // Source (blue, green, red) = (10, 100, 200), destination (30, 60, 90): zeroing the entry
    // of the table's own channel value blocks the pixel, the other channels' values do not.
    const std::vector<BYTE> source = {10, 100, 200};
    const std::vector<BYTE> destination = {30, 60, 90};
    auto check = [&](BYTE* table, BYTE own, BYTE other, BlendRanges& ranges) {
        RowSettings settings;
        settings.ranges = &ranges;
        table[other] = 0;
        Row passes{destination, source, std::vector<BYTE>{255}, {}};
        Blend(passes, settings, 3, GetParam());
        EXPECT_EQ(passes.destination, source);
        table[other] = 255;
        table[own] = 0;
        Row blocked{destination, source, std::vector<BYTE>{255}, {}};
        Blend(blocked, settings, 3, GetParam());
        EXPECT_EQ(blocked.destination, destination);
        table[own] = 255;
    };
    BlendRanges ranges = Open();
    check(ranges.sourceBlue, 10, 100, ranges);
    check(ranges.sourceGreen, 100, 200, ranges);
    check(ranges.sourceRed, 200, 10, ranges);
    check(ranges.destinationBlue, 30, 60, ranges);
    check(ranges.destinationGreen, 60, 90, ranges);
    check(ranges.destinationRed, 90, 30, ranges);
    // Lumas: source (100 x 59 + 200 x 30 + 10 x 11) / 100 = 120, destination
    // (60 x 59 + 90 x 30 + 30 x 11) / 100 = 65.
    check(ranges.sourceLuma, 120, 121, ranges);
    check(ranges.destinationLuma, 65, 64, ranges);
}

TEST_P(VLayerBlendRanges, WeightsMultiplyIntoTheOpacity)
{
    BlendRanges ranges = Open();
    // Source red 255 weighs 128: alpha = t(128 x 255) = 128, as at opacity 128 (D' = 128).
    ranges.sourceRed[255] = 128;
    Row row{{0, 0, 0}, {255, 255, 255}, std::vector<BYTE>{255}, {}};
    RowSettings settings;
    settings.ranges = &ranges;
    Blend(row, settings, 3, GetParam());
    EXPECT_EQ(row.destination, Grey(128));

    // A destination weight takes part only where the destination has coverage.
    BlendRanges destination = Open();
    destination.destinationBlue[0] = 0;
    Row covered{{0, 0, 0}, {255, 255, 255}, std::vector<BYTE>{255}, {}};
    settings.ranges = &destination;
    Blend(covered, settings, 3, GetParam());
    EXPECT_EQ(covered.destination, Grey(0));
    Row bare{{0, 0, 0}, {255, 255, 255}, std::vector<BYTE>{0}, {}};
    Blend(bare, settings, 3, GetParam());
    EXPECT_EQ(bare.destination, Grey(255));

    // One-byte pixels weigh by the red tables only.
    BlendRanges grey = Open();
    grey.sourceRed[200] = 0;
    grey.sourceLuma[200] = 0;
    Row zeroed{{10, 10}, {200, 201}, {}, {}};
    settings.ranges = &grey;
    Blend(zeroed, settings, 1, GetParam());
    EXPECT_EQ(zeroed.destination, (std::vector<BYTE>{10, 201}));
}

INSTANTIATE_TEST_SUITE_P(Paths, VLayerBlendRanges,
                         testing::Values(BlendPath::Reference, BlendPath::Fast));

TEST_F(VLayerTest, BlockCarriesItsOwnSize)
{
    BlendRowParams block{};
    BYTE pixel[3] = {};
    FillBlendBlock(&block, pixel, nullptr, pixel, nullptr, 1, 200, nullptr, -4, 9, 1,
                   kBlendMultiply, nullptr, 1);
    EXPECT_EQ(block.size, sizeof(BlendRowParams));
    EXPECT_EQ(block.width, 1);
    EXPECT_EQ(block.opacity, 200);
    EXPECT_EQ(block.sourceX, -4);
    EXPECT_EQ(block.sourceY, 9);
    EXPECT_EQ(block.keepMask, 1);
    EXPECT_EQ(block.xStep, 1);
    EXPECT_EQ(block.channelFunction, BlendChannelOf(kBlendMultiply));

    // With an adjustment the channel and lookup functions stay as they were.
    AdjustmentRecord record{};
    block.channelFunction = BlendChannelOf(kBlendScreen);
    block.lookupFunction = LookupTableEntry;
    FillBlendBlock(&block, pixel, nullptr, pixel, nullptr, 1, 255, nullptr, 0, 0, 0, kBlendMultiply,
                   &record, 1);
    EXPECT_EQ(block.channelFunction, BlendChannelOf(kBlendScreen));
    EXPECT_EQ(block.lookupFunction, LookupTableEntry);
    EXPECT_EQ(block.adjustment, &record);
}

TEST_F(VLayerTest, ChannelFunctionsByMode)
{
    for (int32_t mode = -2; mode < 20; ++mode) {
        bool none = mode == kBlendNormal || mode == kBlendLuminosity || mode == kBlendDissolve ||
                    mode < 0 || mode >= kBlendModeCount;
        EXPECT_EQ(BlendChannelOf(mode) == nullptr, none) << "mode " << mode;
    }
    EXPECT_STREQ(EffectBlendModeName(0), "Normal");
    EXPECT_STREQ(EffectBlendModeName(1), "Shadows");
    EXPECT_STREQ(EffectBlendModeName(2), "Highlights");
    EXPECT_EQ(EffectBlendModeName(3), nullptr);
}

} // namespace
