// The adjustment layer: its tables, its compositions and its clone.

#include "canvas_fixture.h"

#include <model/adjustment_layer.h>
#include <model/dib_operations.h>

#include <afxgeom.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>

namespace {

using namespace canvas_test;

// Reads through the table pointer, so the layer must have built a single table first.
std::array<int, 256> SingleOf(const CAdjustmentLayer& layer)
{
    std::array<int, 256> out{};
    for (int i = 0; i < 256; ++i)
        out[i] = layer.Tables().single[i];
    return out;
}

// Neither the initial type -1 nor the unknown type 9 can be built, and both refusals leave the
// table pointers null.
TEST(ModelAdjustmentTables, NewLayerHasNoTypeAndRefusesToBuild)
{
    CAdjustmentLayer layer;
    EXPECT_EQ(layer.GetKind(), CRasterLayer::kKindAdjustment);
    EXPECT_EQ(layer.GetType(), -1);
    EXPECT_EQ(layer.BuildTables(), VE_INVALID_PARAMETER);
    layer.SetType(9);
    EXPECT_EQ(layer.BuildTables(), VE_INVALID_PARAMETER);
    EXPECT_EQ(layer.Tables().single, nullptr);
    EXPECT_EQ(layer.Tables().channel[0], nullptr);
}

// Both types write one table per channel, so all three are compared over their full length.
TEST(ModelAdjustmentTables, DefaultLevelsAndCurvesAreTheIdentity)
{
    for (int32_t type : {kAdjustLevels, kAdjustCurves}) {
        CAdjustmentLayer layer;
        layer.SetType(type);
        ASSERT_EQ(layer.BuildTables(), VE_SUCCESS);
        for (int c = 0; c < 3; ++c) {
            ASSERT_NE(layer.Tables().channel[c], nullptr);
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(layer.Tables().channel[c][i], i) << "type " << type << " channel " << c;
        }
    }
}

// The order shows in the numbers: red 200 is halved to 100 and then inverted to 155, whereas
// inverting first would give 55 and then 27. Settings count master, red, green, blue, but the
// tables follow the DIB's byte order, so red is channel[2] and blue is channel[0].
TEST(ModelAdjustmentTables, CurvesApplyTheChannelCurveThenTheMaster)
{
    CAdjustmentLayer layer;
    layer.SetType(kAdjustCurves);
    AdjustmentSettings& s = layer.Settings();
    for (int i = 0; i < 256; ++i) {
        s.curves[0].table[i] = static_cast<BYTE>(255 - i); // master: negative
        s.curves[1].table[i] = static_cast<BYTE>(i / 2);   // red halves
    }
    ASSERT_EQ(layer.BuildTables(), VE_SUCCESS);
    EXPECT_EQ(layer.Tables().channel[2][200], 255 - 100); // red
    EXPECT_EQ(layer.Tables().channel[0][200], 255 - 200); // blue: identity, then master
}

TEST(ModelAdjustmentTables, LevelsMapInputAndOutputPoints)
{
    CAdjustmentLayer layer;
    layer.SetType(kAdjustLevels);
    AdjustmentSettings& s = layer.Settings();
    s.inputBlack[1] = 50;   // red from 50..255
    s.outputWhite[3] = 128; // blue ends at 128
    ASSERT_EQ(layer.BuildTables(), VE_SUCCESS);
    const BYTE* red = layer.Tables().channel[2];
    const BYTE* blue = layer.Tables().channel[0];
    EXPECT_EQ(red[50], 0);
    EXPECT_EQ(red[255], 255);
    // An input below the black point is held at 0 instead of going negative.
    EXPECT_EQ(red[40], 0);
    // (i - 50) / 205 x 255 for i = 152: 126.98...
    EXPECT_EQ(red[152], 126);
    EXPECT_EQ(blue[255], 128);
    EXPECT_EQ(blue[0], 0);
}

// One setting with a few sampled entries; the full length is checked for the neutral setting
// alone, at the end of the test.
struct ContrastCase
{
    int brightness;
    int contrast;
    std::vector<std::pair<int, int>> entries; // index, value
};

TEST(ModelAdjustmentTables, BrightnessContrastFollowsTheRampRules)
{
    // Brightness 20 adds to the neutral ramp: 234 gives 234 + 20 - 1 = 253, and 235 already gives
    // 255. Contrast 100 leaves a plain step between 127 and 128.
    const ContrastCase cases[] = {
        // The neutral setting lowers entries 1..254 by one.
        {0, 0, {{0, 0}, {1, 0}, {2, 1}, {128, 127}, {253, 252}, {254, 253}, {255, 255}}},
        {0, 100, {{0, 0}, {127, 0}, {128, 255}, {255, 255}}},
        // Only repeated addition of 129/255 ends below 193.
        {0, -50, {{0, 64}, {255, 192}}},
        {20, 0, {{0, 19}, {234, 253}, {235, 255}, {255, 255}}},
        {-300, -50, {{0, 0}, {255, 0}}},
    };
    for (const ContrastCase& c : cases) {
        CAdjustmentLayer layer;
        layer.SetType(kAdjustBrightnessContrast);
        layer.Settings().brightness = c.brightness;
        layer.Settings().contrast = c.contrast;
        ASSERT_EQ(layer.BuildTables(), VE_SUCCESS);
        auto table = SingleOf(layer);
        for (auto [index, value] : c.entries)
            EXPECT_EQ(table[index], value)
                << "b " << c.brightness << " c " << c.contrast << " at " << index;
    }
    // The table above only samples the neutral ramp; this covers each entry from 1 to 254.
    CAdjustmentLayer layer;
    layer.SetType(kAdjustBrightnessContrast);
    ASSERT_EQ(layer.BuildTables(), VE_SUCCESS);
    for (int i = 1; i <= 254; ++i)
        ASSERT_EQ(layer.Tables().single[i], i - 1);
}

TEST(ModelAdjustmentTables, ThresholdNegativeAndPosterize)
{
    CAdjustmentLayer layer;
    layer.SetType(kAdjustThreshold);
    // The low byte of 0x180 is 0x80 = 128, hence the step at 128 below.
    layer.Settings().thresholdLevel = 0x180; // only the low byte counts
    ASSERT_EQ(layer.BuildTables(), VE_SUCCESS);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(layer.Tables().single[i], i >= 128 ? 255 : 0);
    // Every index is at least 0, so the whole table turns white.
    layer.Settings().thresholdLevel = 0;
    ASSERT_EQ(layer.BuildTables(), VE_SUCCESS);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(layer.Tables().single[i], 255);

    layer.SetType(kAdjustNegative);
    ASSERT_EQ(layer.BuildTables(), VE_SUCCESS);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(layer.Tables().single[i], 255 - i);

    layer.SetType(kAdjustPosterize);
    layer.Settings().posterizeLevels = 1;
    // The table here is still the negative one. A refused build must leave it in place, which the
    // unchanged pointer shows.
    const BYTE* before = layer.Tables().single;
    EXPECT_EQ(layer.BuildTables(), VE_INVALID_PARAMETER);
    EXPECT_EQ(layer.Tables().single, before);
    // Three levels split the 256 inputs at 85.3 and 170.7, so 85 and 86 fall on different sides,
    // as do 170 and 171. The outputs are 0, 127 and 255.
    layer.Settings().posterizeLevels = 3;
    ASSERT_EQ(layer.BuildTables(), VE_SUCCESS);
    EXPECT_EQ(layer.Tables().single[0], 0);
    EXPECT_EQ(layer.Tables().single[85], 0);
    EXPECT_EQ(layer.Tables().single[86], 127);
    EXPECT_EQ(layer.Tables().single[170], 127);
    EXPECT_EQ(layer.Tables().single[171], 255);
}

// The caller's tables are filled and the layer's own stay null. The caller also frees them, and
// the freeing call resets the pointer.
TEST(ModelAdjustmentTables, ThresholdIntoAGivenArrayLeavesTheLayersTables)
{
    CAdjustmentLayer layer;
    AdjustmentTables given;
    given.single = new BYTE[256]();
    ASSERT_EQ(layer.BuildThresholdTable(10, &given), VE_SUCCESS);
    ASSERT_NE(given.single, nullptr);
    EXPECT_EQ(given.single[9], 0);
    EXPECT_EQ(given.single[10], 255);
    EXPECT_EQ(layer.Tables().single, nullptr);
    FreeAdjustmentTables(&given);
    EXPECT_EQ(given.single, nullptr);
}

// The default range rises from 315 to 345, holds its full value through 0 up to 15 and falls to
// nothing at 45. Its plateau runs over the end of the table, so degrees on both sides of 0 are
// checked.
TEST(ModelAdjustmentTables, HueRangeRisesFullAndFallsAcrossZero)
{
    CAdjustmentLayer layer;
    layer.SetType(kAdjustHueSaturation);
    layer.Settings().ranges[0].hue = 30;
    layer.Settings().ranges[0].saturation = 60;
    layer.Settings().ranges[0].lightness = 300;
    ASSERT_EQ(layer.BuildTables(), VE_SUCCESS);
    const int32_t* h = layer.Tables().hue[kHueShiftTable];
    const int32_t* s = layer.Tables().hue[kSaturationChangeTable];
    const int32_t* l = layer.Tables().hue[kLightnessChangeTable];
    for (int x = 315; x < 345; ++x)
        EXPECT_EQ(h[x], x - 315) << x; // 30 x (x - 315) / 30
    // One degree into the rise, 60 x 1 / 30 = 2 per cent, which is then scaled to 255 and cut to
    // 5. At full strength 60 gives 153.
    EXPECT_EQ(s[316], 2 * 255 / 100);
    for (int x : {345, 359, 0, 14})
        EXPECT_EQ(h[x], 30) << x;
    EXPECT_EQ(s[0], 60 * 255 / 100);
    EXPECT_EQ(l[0], 100); // clamped
    for (int x = 15; x < 45; ++x)
        EXPECT_EQ(h[x], 30 - (x - 15)) << x;
    // 45 and 314 lie just past the two ends of the range, 180 far away from it.
    EXPECT_EQ(h[45], 0);
    EXPECT_EQ(h[314], 0);
    EXPECT_EQ(h[180], 0);
}

TEST(ModelAdjustmentTables, StoredHueRangesOutsideTheCircleAreTakenAroundIt)
{
    // Bounds a whole number of turns away name the same degrees.
    CAdjustmentLayer plain, turned;
    for (CAdjustmentLayer* layer : {&plain, &turned}) {
        layer->SetType(kAdjustHueSaturation);
        layer->Settings().ranges[0].hue = 30;
        layer->Settings().ranges[0].saturation = 60;
    }
    // These are -45, 1065, 3615 and -675. Taken round the circle they are the default bounds 315,
    // 345, 15 and 45 that the plain layer uses.
    const int32_t bounds[4] = {315 - 360, 345 + 720, 15 + 3600, 45 - 720};
    std::memcpy(turned.Settings().ranges[0].bounds, bounds, sizeof bounds);
    ASSERT_EQ(plain.BuildTables(), VE_SUCCESS);
    ASSERT_EQ(turned.BuildTables(), VE_SUCCESS);
    for (int t : {kHueShiftTable, kSaturationChangeTable, kLightnessChangeTable})
        for (int x = 0; x < 360; ++x)
            ASSERT_EQ(turned.Tables().hue[t][x], plain.Tables().hue[t][x]) << t << " " << x;

    // Extreme stored values build at once, with the lightness still clamped.
    CAdjustmentLayer extreme;
    extreme.SetType(kAdjustHueSaturation);
    const int32_t most = std::numeric_limits<int32_t>::max();
    const int32_t least = std::numeric_limits<int32_t>::min();
    // The master change is at its largest as well, so adding it to a range's share in 32 bits
    // would overflow before the clamp to 100.
    extreme.Settings().masterChange[2] = most;
    for (AdjustmentHueRange& range : extreme.Settings().ranges) {
        range.hue = range.saturation = range.lightness = most;
        const int32_t far[4] = {least, most, least, most};
        std::memcpy(range.bounds, far, sizeof far);
    }
    ASSERT_EQ(extreme.BuildTables(), VE_SUCCESS);
    for (int x = 0; x < 360; ++x)
        EXPECT_EQ(extreme.Tables().hue[kLightnessChangeTable][x], 100) << x;
}

// Asks only that the build succeeds and, for colour balance, that the tables exist; no entry is
// compared. The NaN gamma and the distance from least to most, which does not fit 32 bits, are the
// hard inputs for levels.
TEST(ModelAdjustmentTables, ExtremeStoredLevelsAndColourBalanceStillBuild)
{
    const int32_t most = std::numeric_limits<int32_t>::max();
    const int32_t least = std::numeric_limits<int32_t>::min();
    CAdjustmentLayer levels;
    levels.SetType(kAdjustLevels);
    levels.Settings().gammas[1] = std::numeric_limits<double>::quiet_NaN();
    levels.Settings().gammas[2] = 1e300;
    levels.Settings().inputWhite[3] = most;
    levels.Settings().inputBlack[3] = least;
    EXPECT_EQ(levels.BuildTables(), VE_SUCCESS);
    // Both settings are run, since preserving luminosity may take a different route through the
    // build.
    for (int preserve : {0, 1}) {
        CAdjustmentLayer balance;
        balance.SetType(kAdjustColourBalance);
        balance.Settings().preserveLuminosity = preserve;
        const int32_t points[3] = {least, most, least};
        std::memcpy(balance.Settings().whitePoint, points, sizeof points);
        std::memcpy(balance.Settings().blackPoint, points, sizeof points);
        std::memcpy(balance.Settings().midtone, points, sizeof points);
        ASSERT_EQ(balance.BuildTables(), VE_SUCCESS) << preserve;
        for (const BYTE* table : balance.Tables().channel)
            EXPECT_NE(table, nullptr) << preserve;
    }
}

// Colorize ignores the hue ranges and gives every degree the same three values. Hue 200 is stored
// as it is, saturation 40 becomes 102 and lightness -150 is clamped to -100.
TEST(ModelAdjustmentTables, ColorizeFillsEveryEntry)
{
    CAdjustmentLayer layer;
    layer.SetType(kAdjustHueSaturation);
    layer.Settings().colorize = 1;
    layer.Settings().colorizeValues[0] = 200;
    layer.Settings().colorizeValues[1] = 40;
    layer.Settings().colorizeValues[2] = -150;
    ASSERT_EQ(layer.BuildTables(), VE_SUCCESS);
    for (int x : {0, 100, 359}) {
        EXPECT_EQ(layer.Tables().hue[kHueShiftTable][x], 200);
        EXPECT_EQ(layer.Tables().hue[kSaturationChangeTable][x], 40 * 255 / 100);
        EXPECT_EQ(layer.Tables().hue[kLightnessChangeTable][x], -100);
    }
}

TEST(ModelAdjustmentTables, NeutralColourBalanceIsTheIdentity)
{
    for (int preserve : {1, 0}) {
        CAdjustmentLayer layer;
        layer.SetType(kAdjustColourBalance);
        layer.Settings().preserveLuminosity = preserve;
        ASSERT_EQ(layer.BuildTables(), VE_SUCCESS);
        // Steps of 15 reach both ends, as 17 x 15 = 255, and a difference of one is allowed for
        // rounding.
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 256; i += 15)
                EXPECT_NEAR(layer.Tables().channel[c][i], i, 1) << preserve << " " << c;
    }
    CAdjustmentLayer layer;
    layer.SetType(kAdjustColourBalance);
    // Red must rise in the middle while blue falls there, and the white end of red must stay at
    // 255.
    layer.Settings().midtone[0] = 50; // more red in the midtones
    ASSERT_EQ(layer.BuildTables(), VE_SUCCESS);
    EXPECT_GT(layer.Tables().channel[2][128], 128);
    EXPECT_LT(layer.Tables().channel[0][128], 128);
    EXPECT_EQ(layer.Tables().channel[2][255], 255);
}

// Uses the negative because its expected result is plain arithmetic, 255 - v, so a wrong pixel
// points to the composition and not to the table.
class ModelAdjustmentCompose : public CanvasTest
{
  protected:
    // An enabled negative layer of the canvas.
    CAdjustmentLayer* AddNegative(int16_t depth = 24)
    {
        // The tables are built before the layer joins the canvas, and the tests go on using the
        // returned pointer to change it.
        auto* layer = new CAdjustmentLayer(4, 4, depth);
        layer->SetType(kAdjustNegative);
        EXPECT_EQ(layer->BuildTables(), VE_SUCCESS);
        EXPECT_TRUE(Canvas().AddLayer(layer));
        return layer;
    }
    // 4 x 4 buffers: pixel (x, y) = 10 x + y in each channel, coverage 255 except column 0.
    void Fill(Buffers& b)
    {
        for (LONG y = 0; y < 4; ++y)
            for (LONG x = 0; x < 4; ++x) {
                // Values run from 0 to 33 and differ for each pixel, so a result read from the
                // wrong place shows up.
                BYTE v = static_cast<BYTE>(10 * x + y);
                b.SetPixel(x, y, v | v << 8 | v << 16);
                // Column 0 has no coverage, which lets a test check that uncovered pixels keep
                // their colour.
                b.SetMask(x, y, x == 0 ? 0 : 255);
            }
    }
    RECT all = {0, 0, 4, 4};
};

// Without a layer mask every point counts as outside it, so the flag alone switches between no
// change and a full negative. The coverage must come out as it went in.
TEST_F(ModelAdjustmentCompose, ShowOutsideDecidesWithoutALayerMask)
{
    CAdjustmentLayer* layer = AddNegative();
    for (int show : {0, 1}) {
        layer->SetShowOutside(show);
        // Made anew in each round, or the second would start from pixels the first had composed.
        Buffers b(all, 24);
        Fill(b);
        ASSERT_EQ(layer->ComposeTrueColour(&b.imageDesc, &b.maskDesc, &all, 1), VE_SUCCESS);
        for (LONG y = 0; y < 4; ++y)
            for (LONG x = 0; x < 4; ++x) {
                uint32_t v = 10 * x + y;
                if (show && x != 0)
                    v = 255 - v;
                ASSERT_EQ(b.Pixel(x, y), v | v << 8 | v << 16) << show << " " << x << "," << y;
                ASSERT_EQ(b.Mask(x, y), x == 0 ? 0 : 255);
            }
    }
}

// Four kinds of pixel: (1, 1) under a mask byte of 255 turns from 11 into 244, (2, 1) under a byte
// of 0 keeps 21, and (3, 3) and (1, 0) lie outside the mask's area and stay, as show-outside is
// off.
TEST_F(ModelAdjustmentCompose, LayerMaskShapesTheAdjustment)
{
    CAdjustmentLayer* layer = AddNegative();
    RECT area = {1, 1, 3, 3};
    // Full strength in its left column, none in its right column.
    ASSERT_TRUE(layer->SetLayerMask(
        Grey8(2, 2, [](int64_t x, int64_t) { return x == 0 ? 255 : 0; }), &area));
    Buffers b(all, 24);
    Fill(b);
    ASSERT_EQ(layer->ComposeTrueColour(&b.imageDesc, &b.maskDesc, &all, 1), VE_SUCCESS);
    EXPECT_EQ(b.Pixel(1, 1) & 0xFF, 255u - 11);
    EXPECT_EQ(b.Pixel(2, 1) & 0xFF, 21u);
    EXPECT_EQ(b.Pixel(3, 3) & 0xFF, 33u);
    EXPECT_EQ(b.Pixel(1, 0) & 0xFF, 10u);
}

TEST_F(ModelAdjustmentCompose, RefusalsAndDisabledLayerLeaveTheCanvas)
{
    // Depth 8 does not match the 24-bit buffers used below, which makes the first call a refusal.
    CAdjustmentLayer* layer = AddNegative(8);
    layer->SetShowOutside(1);
    Buffers b(all, 24);
    Fill(b);
    std::vector<BYTE> before = b.image;
    EXPECT_EQ(layer->ComposeTrueColour(&b.imageDesc, &b.maskDesc, &all, 1), VE_INVALID_PARAMETER);
    layer->SetCanvasDepth(24);
    // A disabled layer is no error: the call succeeds and does nothing.
    layer->SetEnabled(false);
    EXPECT_EQ(layer->ComposeTrueColour(&b.imageDesc, &b.maskDesc, &all, 1), VE_SUCCESS);
    layer->SetEnabled(true);
    RECT empty = {2, 2, 2, 2};
    EXPECT_EQ(layer->ComposeTrueColour(&b.imageDesc, &b.maskDesc, &empty, 1), VE_INVALID_PARAMETER);
    CRasterDesc none;
    EXPECT_EQ(layer->ComposeTrueColour(&none, &b.maskDesc, &all, 1), VE_INVALID_PARAMETER);
    // One comparison covers the calls above, refused and disabled alike, because none of them may
    // write a pixel.
    EXPECT_EQ(b.image, before);
    // No row at this pixel size: the hue change on a grey canvas does nothing.
    SetFormat(4, 4, 8, true);
    layer->SetCanvasDepth(8);
    layer->SetType(kAdjustHueSaturation);
    ASSERT_EQ(layer->BuildTables(), VE_SUCCESS);
    Buffers g(all, 8, -1, -1, true);
    std::vector<BYTE> greyBefore = g.image;
    EXPECT_EQ(layer->ComposeTrueColour(&g.imageDesc, &g.maskDesc, &all, 1), VE_SUCCESS);
    EXPECT_EQ(g.image, greyBefore);
    // This layer belongs to no canvas, so even good buffers give VE_NO_IMAGE.
    CAdjustmentLayer loose;
    EXPECT_EQ(loose.ComposeTrueColour(&b.imageDesc, &b.maskDesc, &all, 1), VE_NO_IMAGE);
}

TEST_F(ModelAdjustmentCompose, ReducedAdjustsEveryNthPoint)
{
    CAdjustmentLayer* layer = AddNegative();
    layer->SetShowOutside(1);
    // A quarter of the points: the 4 x 4 area at a reduction of 2 fills a 2 x 2 output.
    Buffers out(all, 24, 2, 2);
    for (LONG y = 0; y < 2; ++y)
        for (LONG x = 0; x < 2; ++x) {
            // The factor runs from 1 to 4, so (0, 0) holds 0x101010 and (1, 1) holds 0x404040.
            out.SetPixel(x, y, 0x101010 * (x + 2 * y + 1));
            out.SetMask(x, y, 255);
        }
    Buffers row(RECT{0, 0, 2, 1}, 24);
    // A reduction of -1 is refused, while -2 stands for every second point.
    EXPECT_EQ(layer->ComposeTrueColourReduced(-1, &out.imageDesc, &out.maskDesc, &all, 1,
                                              &row.imageDesc, &row.maskDesc),
              VE_INVALID_PARAMETER);
    ASSERT_EQ(layer->ComposeTrueColourReduced(-2, &out.imageDesc, &out.maskDesc, &all, 1,
                                              &row.imageDesc, &row.maskDesc),
              VE_SUCCESS);
    EXPECT_EQ(out.Pixel(1, 1), 0xFFFFFFu - 0x404040u);
    EXPECT_EQ(out.Pixel(0, 0), 0xFFFFFFu - 0x101010u);
}

// Goes through ComposeRegion instead of calling the layer directly: the solid layer beneath
// supplies 0x102030, and the adjustment above turns it into 0xEFDFCF.
TEST_F(ModelAdjustmentCompose, CanvasComposesThroughTheLayer)
{
    AddLayer(Solid24(4, 4, 0x102030), nullptr, all);
    CAdjustmentLayer* layer = AddNegative();
    layer->SetShowOutside(1);
    Buffers b(all, 24);
    ASSERT_EQ(Canvas().ComposeRegion(b.image.data(), b.mask.data(), all, b.imageStride,
                                     b.maskStride, 1, 0, -1, true),
              VE_SUCCESS);
    EXPECT_EQ(b.Pixel(2, 2), 0xEFDFCFu);
}

TEST_F(ModelAdjustmentCompose, CloneHasTablesOfItsOwn)
{
    CAdjustmentLayer* layer = AddNegative();
    // The clone is expected to be enabled all the same, so this flag is not carried over, unlike
    // type, depth, name and bounds.
    layer->SetEnabled(false);
    layer->SetName("adjust");
    RECT bounds = {1, 1, 2, 2};
    layer->SetBounds(bounds);
    // The clone is not added to the canvas, so the test owns it and has to free it.
    std::unique_ptr<CRasterLayer> copy(layer->Clone());
    ASSERT_NE(copy, nullptr);
    // Clone returns the base type; the cast proves that an adjustment layer was made and not a
    // plain raster layer.
    auto* adjustment = dynamic_cast<CAdjustmentLayer*>(copy.get());
    ASSERT_NE(adjustment, nullptr);
    EXPECT_TRUE(adjustment->IsEnabled());
    EXPECT_EQ(adjustment->GetType(), kAdjustNegative);
    EXPECT_EQ(adjustment->GetCanvasDepth(), 24);
    EXPECT_EQ(adjustment->GetName(), CString("adjust"));
    EXPECT_TRUE(CRect(adjustment->Bounds()) == CRect(bounds));
    ASSERT_NE(adjustment->Tables().single, nullptr);
    EXPECT_NE(adjustment->Tables().single, layer->Tables().single);
    EXPECT_EQ(adjustment->Tables().single[3], 252);
    // Rebuilding the source must not reach the clone, whose entry 3 stays 255 - 3 = 252.
    layer->SetType(kAdjustThreshold);
    ASSERT_EQ(layer->BuildTables(), VE_SUCCESS);
    EXPECT_EQ(adjustment->Tables().single[3], 252);
}

// Two mask bytes of 200, at (1, 1) and (2, 1), are all the content there is, so cropping leaves a
// 2 x 1 mask at {1, 1, 3, 2}. Fitting then grows it back to the canvas with 0 around the same two
// pixels.
TEST_F(ModelAdjustmentCompose, CropAndFitMoveTheLayerMaskWithThePosition)
{
    CAdjustmentLayer* layer = AddNegative();
    RECT all4 = {0, 0, 4, 4};
    ASSERT_TRUE(layer->SetLayerMask(
        Grey8(4, 4, [](int64_t x, int64_t y) { return x >= 1 && x < 3 && y == 1 ? 200 : 0; }),
        &all4));
    layer->SetPosition(all4);
    ASSERT_EQ(layer->CropToMask(), VE_SUCCESS);
    EXPECT_TRUE(CRect(layer->Position()) == CRect(1, 1, 3, 2));
    EXPECT_TRUE(CRect(layer->LayerMaskRect()) == CRect(1, 1, 3, 2));
    EXPECT_EQ(GetDibSizeFromHandle(layer->GetLayerMask()).cx, 2);
    EXPECT_EQ(layer->GetFitState(), CImageObject::kFitCropped);

    ASSERT_EQ(layer->FitToCanvas(), VE_SUCCESS);
    EXPECT_TRUE(CRect(layer->Position()) == CRect(all4));
    EXPECT_TRUE(CRect(layer->LayerMaskRect()) == CRect(all4));
    EXPECT_EQ(PixelOf(layer->GetLayerMask(), 1, 1), 200u);
    EXPECT_EQ(PixelOf(layer->GetLayerMask(), 0, 0), 0u);
    EXPECT_EQ(layer->GetFitState(), CImageObject::kFitFitted);
    // The composition reads the moved mask where it now lies.
    Buffers b(all, 24);
    Fill(b);
    ASSERT_EQ(layer->ComposeTrueColour(&b.imageDesc, &b.maskDesc, &all, 1), VE_SUCCESS);
    // The mask byte 200 applies the negative only in part, so the test asks for a change and not
    // for an exact value.
    EXPECT_NE(b.Pixel(1, 1) & 0xFF, 11u);
    EXPECT_EQ(b.Pixel(3, 3) & 0xFF, 33u);

    // Starts without a layer mask block. Cropping still sets the state, and fitting is then
    // expected to produce a full-size mask of the outside value, 255 here because show-outside is
    // on.
    CAdjustmentLayer* bare = AddNegative();
    bare->SetShowOutside(1);
    ASSERT_EQ(bare->CropToMask(), VE_SUCCESS);
    EXPECT_EQ(bare->GetLayerMaskState(), CRasterLayer::kLayerMaskCropped);
    ASSERT_EQ(bare->FitToCanvas(), VE_SUCCESS);
    // Moves the position away by hand, so that the second fit has something to put right.
    bare->SetPosition({1, 1, 2, 2});
    ASSERT_EQ(bare->FitToCanvas(), VE_SUCCESS);
    EXPECT_TRUE(CRect(bare->Position()) == CRect(all4));
    EXPECT_EQ(GetDibSizeFromHandle(bare->GetLayerMask()).cx, 4);
    EXPECT_EQ(PixelOf(bare->GetLayerMask(), 3, 3), 255u);
}

} // namespace
