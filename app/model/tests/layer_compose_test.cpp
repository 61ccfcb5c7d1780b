// Layer compositions against pixels worked out by hand from the blend formulas.

#include "canvas_fixture.h"

#include <model/layer_library.h>

#include <vlayer/blend_engine.h>

#include <cstdlib>

namespace {

using namespace canvas_test;

// Packs a pixel with blue in the low byte, the reverse of the RGB macro: RGB(30, 20, 10) is the
// same colour as Bgr(10, 20, 30). Nothing is masked, so each part must lie from 0 to 255 or it
// spills into its neighbour.
constexpr uint32_t Bgr(int blue, int green, int red)
{
    return static_cast<uint32_t>(blue | green << 8 | red << 16);
}

int Blue(uint32_t c)
{
    return c & 0xFF;
}
int Green(uint32_t c)
{
    return (c >> 8) & 0xFF;
}
int Red(uint32_t c)
{
    return (c >> 16) & 0xFF;
}

// The tests add a layer to the fixture's canvas, compose it into a pair of colour and coverage
// buffers, and compare single pixels. Buffers start at colour 0 and coverage 0; Prime gives them
// another destination.
class ModelLayerCompose : public CanvasTest
{
  protected:
    // Every destination pixel of the buffers set to one colour and coverage.
    static void Prime(Buffers* buffers, uint32_t colour, BYTE coverage)
    {
        for (LONG y = 0; y < buffers->height; ++y) {
            for (LONG x = 0; x < buffers->width; ++x) {
                buffers->SetPixel(x, y, colour);
                buffers->SetMask(x, y, coverage);
            }
        }
    }

    // Hands the buffers and their canvas rectangle to the layer and keeps its return code. The
    // same call serves true colour, grey and palette canvases in these tests; useLayerMask matters
    // to the layer mask cases, which pass 0 to leave that mask out.
    VeloqErrorCode Compose(CLayer* layer, Buffers* buffers, BYTE useLayerMask = 1)
    {
        return layer->Compose(&buffers->imageDesc, &buffers->maskDesc, &buffers->rect,
                              useLayerMask);
    }
};

TEST_F(ModelLayerCompose, OpaqueNormalLayerCopiesItsPixelsAndCoversItsPosition)
{
    auto colour = [](int64_t x, int64_t y) { return Bgr(10 + int(x), 20 + int(y), 30); };
    // The 2 x 2 picture sits at canvas (1, 1), so canvas point (2, 1) must show picture point (1,
    // 0). Right and bottom of the position are exclusive.
    CLayer* layer = AddLayer(Picture24(2, 2, colour), nullptr, {1, 1, 3, 3});
    Buffers out({0, 0, 4, 4}, 24);
    ASSERT_EQ(Compose(layer, &out), VE_SUCCESS);
    for (LONG y = 0; y < 4; ++y) {
        for (LONG x = 0; x < 4; ++x) {
            bool inside = x >= 1 && x < 3 && y >= 1 && y < 3;
            EXPECT_EQ(out.Pixel(x, y), inside ? colour(x - 1, y - 1) : 0u) << x << "," << y;
            EXPECT_EQ(out.Mask(x, y), inside ? 255 : 0) << x << "," << y;
        }
    }
}

// The destination gets a colour and a coverage that the layer would not produce, so any write
// shows, even one that only rewrites the mask.
TEST_F(ModelLayerCompose, OpacityZeroChangesNothingMaskIncluded)
{
    CLayer* layer = AddLayer(Solid24(4, 4, Bgr(200, 100, 50)), nullptr, {0, 0, 4, 4});
    layer->SetOpacity(0);
    Buffers out({0, 0, 4, 4}, 24);
    Prime(&out, Bgr(1, 2, 3), 77);
    ASSERT_EQ(Compose(layer, &out), VE_SUCCESS);
    for (LONG y = 0; y < 4; ++y) {
        for (LONG x = 0; x < 4; ++x) {
            EXPECT_EQ(out.Pixel(x, y), Bgr(1, 2, 3));
            EXPECT_EQ(out.Mask(x, y), 77);
        }
    }
}

// The normal row over partly covered destinations: opacity, the layer's own mask and the
// destination's coverage all enter the union and the source's share.
struct NormalCase
{
    int opacity;
    int sourceCoverage;
    int destinationCoverage;
};

class ModelLayerNormalBlend : public ModelLayerCompose,
                              public testing::WithParamInterface<NormalCase>
{
};

// The expected values come from NormalOver, called once per channel. Each call also stores the
// resulting coverage, which follows from the coverages and the opacity and so is the same for all
// three channels.
TEST_P(ModelLayerNormalBlend, MatchesTheFormula)
{
    const NormalCase& c = GetParam();
    const uint32_t source = Bgr(200, 100, 50), destination = Bgr(10, 60, 240);
    CLayer* layer = AddLayer(Solid24(4, 4, source), Level8(4, 4, c.sourceCoverage), {0, 0, 4, 4});
    layer->SetOpacity(static_cast<BYTE>(c.opacity));
    Buffers out({0, 0, 4, 4}, 24);
    Prime(&out, destination, static_cast<BYTE>(c.destinationCoverage));
    ASSERT_EQ(Compose(layer, &out), VE_SUCCESS);
    int coverage = 0;
    int blue = NormalOver(Blue(destination), c.destinationCoverage, Blue(source), c.sourceCoverage,
                          c.opacity, &coverage);
    int green = NormalOver(Green(destination), c.destinationCoverage, Green(source),
                           c.sourceCoverage, c.opacity, &coverage);
    int red = NormalOver(Red(destination), c.destinationCoverage, Red(source), c.sourceCoverage,
                         c.opacity, &coverage);
    EXPECT_EQ(out.Pixel(2, 1), Bgr(blue, green, red));
    EXPECT_EQ(out.Mask(2, 1), coverage);
}

// The destination coverages run from empty through 30 and 128 to opaque, because the source's
// share depends on how much was there before. The first case, a full source over nothing, must
// give the source itself.
INSTANTIATE_TEST_SUITE_P(Cases, ModelLayerNormalBlend,
                         testing::Values(NormalCase{255, 255, 0}, NormalCase{128, 255, 255},
                                         NormalCase{128, 255, 0}, NormalCase{255, 100, 0},
                                         NormalCase{200, 100, 128}, NormalCase{64, 200, 30},
                                         NormalCase{255, 255, 255}));

TEST_F(ModelLayerCompose, OpacityHalfOverOpaqueWorkedOut)
{
    // alpha = t(255 x 128) = 128, union 255, share = 128 x 65536 / 255 = 32896.5 -> 32897.
    CLayer* layer = AddLayer(Solid24(1, 1, Bgr(200, 100, 50)), nullptr, {0, 0, 1, 1});
    layer->SetOpacity(128);
    Buffers out({0, 0, 1, 1}, 24);
    Prime(&out, Bgr(10, 20, 30), 255);
    ASSERT_EQ(Compose(layer, &out), VE_SUCCESS);
    // The mix works in 16-bit fixed point, with 32768 added for rounding. For blue: 10 x 32639 +
    // 200 x 32897 + 32768 = 6938558, and shifted right by 16 that is 105.
    auto mix = [](int d, int s) { return (d * (65536 - 32897) + s * 32897 + 32768) >> 16; };
    EXPECT_EQ(out.Pixel(0, 0), Bgr(mix(10, 200), mix(20, 100), mix(30, 50)));
    // The plain numbers keep the check independent of the lambda, which would otherwise repeat any
    // mistake in its own formula.
    EXPECT_EQ(out.Pixel(0, 0), Bgr(105, 60, 40));
    EXPECT_EQ(out.Mask(0, 0), 255);
}

// One pixel of every blend-mode class over an opaque destination.
struct ModeCase
{
    const char* name;
    int mode;
    uint32_t source;
    uint32_t destination;
    int opacity;
    uint32_t expected;
};

class ModelLayerModes : public ModelLayerCompose, public testing::WithParamInterface<ModeCase>
{
};

// The destination is fully covered, so the coverage must stay 255 and only the colour depends on
// the mode. At opacity 255 the result of the mode's formula shows without any of the old colour
// mixed in.
TEST_P(ModelLayerModes, OverAnOpaqueDestination)
{
    const ModeCase& c = GetParam();
    CLayer* layer = AddLayer(Solid24(2, 2, c.source), nullptr, {0, 0, 2, 2});
    layer->SetBlendMode(static_cast<BYTE>(c.mode));
    layer->SetOpacity(static_cast<BYTE>(c.opacity));
    Buffers out({0, 0, 2, 2}, 24);
    Prime(&out, c.destination, 255);
    ASSERT_EQ(Compose(layer, &out), VE_SUCCESS);
    EXPECT_EQ(out.Pixel(1, 0), c.expected);
    EXPECT_EQ(out.Mask(1, 0), 255);
}

// T scales a product of two byte values back by 255. Multiply gives T(128, 200) = 100, screen
// gives 255 - T(155, 155) = 255 - 94 = 161, and the half-strength difference gives |50 - 100| = 50
// for blue and |100 - 50| = 50 for green. The third channel shows the neutral source, where the
// destination's 30 stays.
INSTANTIATE_TEST_SUITE_P(
    Classes, ModelLayerModes,
    testing::Values(
        // Generic row: multiply gives t(S x D), screen 255 - t((255 - S)(255 - D)).
        ModeCase{"multiply", kBlendMultiply, Bgr(128, 255, 0), Bgr(200, 100, 50), 255,
                 Bgr(T(128, 200), 100, 0)},
        ModeCase{"multiply_white", kBlendMultiply, Bgr(255, 255, 255), Bgr(200, 100, 50), 255,
                 Bgr(200, 100, 50)},
        ModeCase{"screen", kBlendScreen, Bgr(100, 0, 255), Bgr(100, 80, 60), 255,
                 Bgr(255 - T(155, 155), 80, 255)},
        ModeCase{"darken", kBlendDarken, Bgr(50, 150, 90), Bgr(100, 80, 90), 255, Bgr(50, 80, 90)},
        ModeCase{"lighten", kBlendLighten, Bgr(50, 150, 90), Bgr(100, 80, 90), 255,
                 Bgr(100, 150, 90)},
        // Difference at opacity 128 halves the source first: |D - t(S x 128)|.
        ModeCase{"difference_half", kBlendDifference, Bgr(200, 100, 0), Bgr(50, 100, 30), 128,
                 Bgr(std::abs(50 - T(200, 128)), std::abs(100 - T(100, 128)), 30)},
        // Weighted row: dodge with 0 and burn with 255 leave the destination.
        ModeCase{"dodge_black", kBlendDodge, Bgr(0, 0, 0), Bgr(12, 140, 250), 255,
                 Bgr(12, 140, 250)},
        ModeCase{"burn_white", kBlendBurn, Bgr(255, 255, 255), Bgr(12, 140, 250), 255,
                 Bgr(12, 140, 250)},
        // Hue-chroma row: a grey source has no hue or chroma, so colour mode keeps the grey
        // destination; the luminosity row takes the grey source's luma.
        ModeCase{"colour_grey", kBlendColour, Bgr(200, 200, 200), Bgr(100, 100, 100), 255,
                 Bgr(100, 100, 100)},
        ModeCase{"luminosity_grey", kBlendLuminosity, Bgr(200, 200, 200), Bgr(100, 100, 100), 255,
                 Bgr(200, 200, 200)},
        // Dissolve: full coverage always passes the threshold.
        ModeCase{"dissolve", kBlendDissolve, Bgr(7, 8, 9), Bgr(100, 100, 100), 255, Bgr(7, 8, 9)}),
    [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST_F(ModelLayerCompose, EveryModeOverATransparentDestination)
{
    // Most modes give the source exactly. The weighted modes rewrite the destination with its
    // share q = Md x 255 / newA = 0: dodge gives 0, burn 255, and soft light pulls the empty
    // destination to mid-grey, E = t(128 x 255) = 128, then v = t((255 - 2S) t(E E) + 2 S E).
    auto soft = [](int s) { return (((255 - 2 * s) * T(128, 128) + 2 * s * 128) + 128) / 255; };
    // The loop runs over all mode numbers, so a mode added below kBlendModeCount is tested too and
    // must either give the source or get its own branch here.
    for (int mode = 0; mode < kBlendModeCount; ++mode) {
        SCOPED_TRACE(mode);
        CLayer* layer = AddLayer(Solid24(1, 1, Bgr(33, 66, 99)), nullptr, {0, 0, 1, 1});
        layer->SetBlendMode(static_cast<BYTE>(mode));
        Buffers out({0, 0, 1, 1}, 24);
        ASSERT_EQ(Compose(layer, &out), VE_SUCCESS);
        uint32_t expected = Bgr(33, 66, 99);
        // For soft light with S = 33, T(128, 128) = 64 and the value is ((255 - 66) x 64 + 66 x
        // 128 + 128) / 255 = 20672 / 255 = 81.
        if (mode == kBlendDodge)
            expected = 0;
        else if (mode == kBlendBurn)
            expected = Bgr(255, 255, 255);
        else if (mode == kBlendSoftLight)
            expected = Bgr(soft(33), soft(66), soft(99));
        EXPECT_EQ(out.Pixel(0, 0), expected);
        EXPECT_EQ(out.Mask(0, 0), 255);
        // Takes the layer off the canvas again, so the layer added for the next mode is once more
        // at index 0. The layer pointer must not be used after this.
        Canvas().GetLayers().RemoveRange(0, 1);
    }
}

// The layer mask: a 4 x 4 layer whose layer mask of 128 covers (1, 1, 3, 3).
struct LayerMaskCase
{
    const char* name;
    // Whether the parts of the layer outside the layer mask's rectangle are shown with their own
    // coverage or hidden.
    int showOutside;
    // Switches the layer mask off in the layer itself, while useFlag below leaves it out for one
    // composition; both give the layer's plain coverage of 200.
    int off;
    BYTE useFlag;
    // Stands for a layer mask with no area. Every point is then outside it, so both expected
    // coverages are the same and showOutside alone decides them.
    bool emptyRect;
    int insideCoverage;
    int outsideCoverage;
};

class ModelLayerMasks : public ModelLayerCompose, public testing::WithParamInterface<LayerMaskCase>
{
};

TEST_P(ModelLayerMasks, CoverageInsideAndOutsideTheLayerMask)
{
    const LayerMaskCase& c = GetParam();
    CLayer* layer = AddLayer(Solid24(4, 4, Bgr(90, 80, 70)), Level8(4, 4, 200), {0, 0, 4, 4});
    RECT rect = c.emptyRect ? RECT{0, 0, 0, 0} : RECT{1, 1, 3, 3};
    // The layer's own mask of 200 and the layer mask of 128 multiply inside the rectangle: T(200,
    // 128) = 100. The empty case passes no image at all, and the state is set to cropped
    // separately just below.
    ASSERT_TRUE(layer->SetLayerMask(c.emptyRect ? nullptr : Level8(2, 2, 128), &rect));
    if (c.emptyRect)
        layer->SetLayerMaskState(CRasterLayer::kLayerMaskCropped);
    layer->SetShowOutside(c.showOutside);
    layer->SetLayerMaskOff(c.off);
    Buffers out({0, 0, 4, 4}, 24);
    ASSERT_EQ(Compose(layer, &out, c.useFlag), VE_SUCCESS);
    // (1, 2) lies inside {1, 1, 3, 3}. (0, 0) lies before it, and (3, 1) sits on the exclusive
    // right edge, so it counts as outside.
    EXPECT_EQ(out.Mask(1, 2), c.insideCoverage);
    EXPECT_EQ(out.Mask(0, 0), c.outsideCoverage);
    EXPECT_EQ(out.Mask(3, 1), c.outsideCoverage);
    // The colour is compared only where the layer contributes. With coverage 0 nothing may be
    // written, and the pixel keeps its starting 0.
    if (c.insideCoverage != 0) {
        EXPECT_EQ(out.Pixel(2, 2), Bgr(90, 80, 70));
    }
    if (c.outsideCoverage == 0) {
        EXPECT_EQ(out.Pixel(0, 3), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModelLayerMasks,
    testing::Values(LayerMaskCase{"hidden_outside", 0, 0, 1, false, T(200, 128), 0},
                    LayerMaskCase{"shown_outside", 1, 0, 1, false, T(200, 128), 200},
                    LayerMaskCase{"switched_off", 0, 1, 1, false, 200, 200},
                    LayerMaskCase{"flag_clear", 0, 0, 0, false, 200, 200},
                    LayerMaskCase{"empty_rect_hides", 0, 0, 1, true, 0, 0},
                    LayerMaskCase{"empty_rect_shown", 1, 0, 1, true, 200, 200}),
    [](const testing::TestParamInfo<LayerMaskCase>& info) { return std::string(info.param.name); });

TEST_F(ModelLayerCompose, LayerOutsideTheRectangleChangesNothingUnlessItsFillReachesIn)
{
    // The picture starts at (2, 2), just beyond the exclusive corner of the 2 x 2 rectangle, so it
    // shares no point with the buffers.
    CLayer* layer = AddLayer(Solid24(2, 2, Bgr(1, 2, 3)), nullptr, {2, 2, 4, 4});
    Buffers out({0, 0, 2, 2}, 24);
    ASSERT_EQ(Compose(layer, &out), VE_SUCCESS);
    for (BYTE value : out.mask)
        EXPECT_EQ(value, 0);

    // A fill of (10, 20, 30) with strength 100 through an opaque fill mask at (1, 1, 3, 3).
    CLayerProperties& fill = layer->GetFill();
    // No strength is set, so the 100 is what a fill starts with. The mask rectangle is in canvas
    // coordinates and meets the buffers only at (1, 1), where the coverage becomes T(255, 100) =
    // 100.
    fill.SetActive(true);
    fill.SetColour(RGB(30, 20, 10));
    fill.SetMask(Level8(2, 2, 255), {1, 1, 3, 3});
    ASSERT_EQ(Compose(layer, &out), VE_SUCCESS);
    EXPECT_EQ(out.Mask(1, 1), T(255, 100));
    EXPECT_EQ(out.Pixel(1, 1), Bgr(10, 20, 30));
    EXPECT_EQ(out.Mask(0, 0), 0);
    EXPECT_EQ(out.Mask(0, 1), 0);
}

// The picture's mask is 0 in column 0 and 255 in column 1. Laid in the other order, the opaque
// fill would cover the picture and column 1 would be blue as well.
TEST_F(ModelLayerCompose, FillIsLaidBeforeThePicture)
{
    CLayer* layer =
        AddLayer(Solid24(2, 1, Bgr(200, 200, 200)),
                 Grey8(2, 1, [](int64_t x, int64_t) { return x == 0 ? 0u : 255u; }), {0, 0, 2, 1});
    CLayerProperties& fill = layer->GetFill();
    fill.SetActive(true);
    fill.SetColour(RGB(0, 0, 255));
    fill.SetValue(255);
    fill.SetMask(Level8(2, 1, 255), {0, 0, 2, 1});
    Buffers out({0, 0, 2, 1}, 24);
    ASSERT_EQ(Compose(layer, &out), VE_SUCCESS);
    // Column 0: the fill alone; column 1: the opaque picture over the fill.
    EXPECT_EQ(out.Pixel(0, 0), Bgr(255, 0, 0));
    EXPECT_EQ(out.Pixel(1, 0), Bgr(200, 200, 200));
    EXPECT_EQ(out.Mask(0, 0), 255);
}

TEST_F(ModelLayerCompose, RectangleOffsetAddressesRowsBottomUp)
{
    // The blue part encodes the position as 16 x + y, so a wrong row or column shows in the value.
    // Buffer point (0, 0) is canvas (1, 1) and must read 17. The rectangle's height of 3 differs
    // from the canvas height of 4, which exposes rows counted from the wrong bottom edge.
    auto colour = [](int64_t x, int64_t y) { return Bgr(int(x) * 16 + int(y), 1, 2); };
    CLayer* layer = AddLayer(Picture24(4, 4, colour), nullptr, {0, 0, 4, 4});
    Buffers out({1, 1, 3, 4}, 24);
    ASSERT_EQ(Compose(layer, &out), VE_SUCCESS);
    for (LONG y = 0; y < 3; ++y) {
        for (LONG x = 0; x < 2; ++x)
            EXPECT_EQ(out.Pixel(x, y), colour(x + 1, y + 1)) << x << "," << y;
    }
}

TEST_F(ModelLayerCompose, RectanglesBeyondTheCanvasAreClipped)
{
    // The layer reaches to 5 and the rectangle to 6, both past the canvas. Buffer (1, 1) is canvas
    // (3, 3), the last point inside; buffer (2, 2) is canvas (4, 4), which the layer covers but
    // the canvas does not.
    CLayer* layer = AddLayer(Solid24(6, 6, Bgr(5, 5, 5)), nullptr, {-1, -1, 5, 5});
    Buffers out({2, 2, 6, 6}, 24);
    ASSERT_EQ(Compose(layer, &out), VE_SUCCESS);
    EXPECT_EQ(out.Mask(0, 0), 255);
    EXPECT_EQ(out.Mask(1, 1), 255);
    EXPECT_EQ(out.Mask(2, 2), 0) << "outside the 4 x 4 canvas";
    EXPECT_EQ(out.Mask(3, 0), 0);
}

TEST_F(ModelLayerCompose, BlendRangesWeightTheSourceByItsLuma)
{
    // This layer's luma range rises linearly from 0 at 0 to 255 at 100.
    CLayer* layer = AddLayer(Picture24(3, 1,
                                       [](int64_t x, int64_t) {
                                           int grey = x == 0 ? 50 : x == 1 ? 100 : 20;
                                           return Bgr(grey, grey, grey);
                                       }),
                             nullptr, {0, 0, 3, 1});
    BlendRangeSetting settings[kBlendRangeSettings];
    // All settings start fully open for this layer and for what lies below, so only the one
    // changed next has an effect.
    for (BlendRangeSetting& setting : settings)
        setting = {{0, 0, 255, 255}, {0, 0, 255, 255}};
    // Splits the low end of the first setting: weights now rise between 0 and 100 and stay full
    // above. Setting such a range also turns the blend range on, as the next check shows.
    settings[0].thisLayer[1] = 100;
    layer->SetBlendRangeSettings(settings);
    EXPECT_NE(layer->GetBlendRangeEnable(), 0);
    Buffers out({0, 0, 3, 1}, 24);
    ASSERT_EQ(Compose(layer, &out), VE_SUCCESS);
    // Weight of 50: (50 x 255 + 50) / 100 = 128; of 20: (20 x 255 + 50) / 100 = 51.
    EXPECT_EQ(out.Mask(0, 0), 128);
    // A luma of 100 is the top of the slope and already counts fully.
    EXPECT_EQ(out.Mask(1, 0), 255);
    EXPECT_EQ(out.Mask(2, 0), 51);
    // The weight lowers the coverage, not the colour: over an empty destination the source's 50
    // stays 50.
    EXPECT_EQ(out.Pixel(0, 0), Bgr(50, 50, 50));
}

TEST_F(ModelLayerCompose, GreyCanvasBlendsOneBytePixels)
{
    SetFormat(4, 4, 8, true);
    CLayer* layer = AddLayer(Level8(2, 2, 200), nullptr, {0, 0, 2, 2});
    layer->SetOpacity(128);
    Buffers out({0, 0, 4, 4}, 8, -1, -1, true);
    Prime(&out, 10, 255);
    ASSERT_EQ(Compose(layer, &out), VE_SUCCESS);
    int coverage = 0;
    EXPECT_EQ(out.Pixel(1, 1),
              static_cast<uint32_t>(NormalOver(10, 255, 200, 255, 128, &coverage)));
    // (3, 3) lies outside the 2 x 2 layer and keeps the primed level.
    EXPECT_EQ(out.Pixel(3, 3), 10u);

    // The fill takes the grey level (11 B + 59 G + 30 R) / 100 of its colour.
    CLayerProperties& fill = layer->GetFill();
    fill.SetActive(true);
    fill.SetColour(RGB(200, 100, 50));
    fill.SetValue(255);
    // The mask covers the single point (3, 3), beyond the picture, so the fill is read there
    // without the layer on top.
    fill.SetMask(Level8(1, 1, 255), {3, 3, 4, 4});
    // Fresh buffers, since the first pair already holds the layer composed once.
    Buffers grey({0, 0, 4, 4}, 8, -1, -1, true);
    ASSERT_EQ(Compose(layer, &grey), VE_SUCCESS);
    // Red 200, green 100 and blue 50 give (550 + 5900 + 6000) / 100 = 124.5, cut to 124 by the
    // whole-number division.
    EXPECT_EQ(grey.Pixel(3, 3), static_cast<uint32_t>((11 * 50 + 59 * 100 + 30 * 200) / 100));
}

// Each composition accepts only its own kind of canvas: the palette one refuses 24 bits, and the
// true colour one refuses 8 bits without the grey flag. A layer without a canvas has no format to
// check at all and answers with a different code, VE_NO_IMAGE.
TEST_F(ModelLayerCompose, WrongDepthsAndNoFormatAreRefused)
{
    CLayer* layer = AddLayer(Solid24(1, 1, 0), nullptr, {0, 0, 1, 1});
    Buffers out({0, 0, 1, 1}, 24);
    EXPECT_EQ(layer->ComposePalette(&out.imageDesc, &out.maskDesc, &out.rect),
              VE_INVALID_PARAMETER);
    SetFormat(1, 1, 8, false);
    EXPECT_EQ(layer->ComposeTrueColour(&out.imageDesc, &out.maskDesc, &out.rect, 1),
              VE_INVALID_PARAMETER);
    layer->SetCanvas(nullptr);
    EXPECT_EQ(Compose(layer, &out), VE_NO_IMAGE);
    EXPECT_EQ(layer->ComposeTrueColour(&out.imageDesc, &out.maskDesc, &out.rect, 1), VE_NO_IMAGE);
    // The layer is still in the canvas's list, so its link is put back before the fixture is torn
    // down.
    layer->SetCanvas(&Canvas());
}

// Palette compositions copy indices where the mask is not 0, whatever the opacity.
struct PaletteCase
{
    uint16_t bits;
    LONG canvasWidth;
    LONG left;
    LONG width;
};

class ModelLayerPalette : public ModelLayerCompose, public testing::WithParamInterface<PaletteCase>
{
};

TEST_P(ModelLayerPalette, IndicesLandAtTheirColumns)
{
    const PaletteCase& c = GetParam();
    SetFormat(c.canvasWidth, 2, c.bits, false);
    // The highest index of the depth serves as background. The layer's indices are taken modulo
    // this value and never reach it, so copied and untouched pixels always differ. At 1 bit the
    // layer is all 0 on a background of 1.
    uint32_t top = (1u << c.bits) - 1;
    auto index = [top](int64_t x, int64_t y) { return static_cast<uint32_t>((x * 3 + y) % top); };
    CLayer* layer =
        AddLayer(Indexed(c.width, 2, c.bits, index), nullptr, {c.left, 0, c.left + c.width, 2});
    // A blend at opacity 10 would change the values. Indices cannot be blended, so they must
    // arrive unchanged and with full coverage.
    layer->SetOpacity(10);
    Buffers out({0, 0, c.canvasWidth, 2}, c.bits);
    for (LONG y = 0; y < 2; ++y) {
        for (LONG x = 0; x < c.canvasWidth; ++x) {
            // Rows are stored bottom up, so y = 0 is the second row of the two in memory.
            BYTE* row = out.image.data() + (1 - y) * out.imageStride;
            if (c.bits == 8)
                row[x] = static_cast<BYTE>(top);
        }
    }
    // Bytes of 0xFF set every 4-bit index to 15 and every 1-bit index to 1, the top value in both
    // depths.
    if (c.bits != 8)
        std::fill(out.image.begin(), out.image.end(), 0xFF);
    ASSERT_EQ(Compose(layer, &out), VE_SUCCESS);
    for (LONG y = 0; y < 2; ++y) {
        for (LONG x = 0; x < c.canvasWidth; ++x) {
            bool inside = x >= c.left && x < c.left + c.width;
            EXPECT_EQ(out.Pixel(x, y), inside ? index(x - c.left, y) : top) << x << "," << y;
            EXPECT_EQ(out.Mask(x, y), inside ? 255 : 0) << x << "," << y;
        }
    }
}

// Below 8 bits, pixels share bytes, so the cases start and end inside a byte. At 4 bits, left 1
// begins in the second half of a byte. At 1 bit, columns 3 to 9 cross a byte border, and columns 9
// to 19 run to the end of the row. The neighbours in the shared bytes must keep the background.
INSTANTIATE_TEST_SUITE_P(Alignments, ModelLayerPalette,
                         testing::Values(PaletteCase{8, 6, 1, 4}, PaletteCase{4, 7, 1, 3},
                                         PaletteCase{4, 8, 2, 5}, PaletteCase{1, 13, 3, 7},
                                         PaletteCase{1, 16, 0, 9}, PaletteCase{1, 20, 9, 11}));

// A mask value of 1 is enough to copy the index, and the coverage written is then 255, not 1.
// Column 1 gets index 2 with full coverage; column 2 keeps index 0 and coverage 0.
TEST_F(ModelLayerCompose, PaletteLayerWithMaskCopiesOnlyCoveredIndices)
{
    SetFormat(5, 1, 4, false);
    CLayer* layer =
        AddLayer(Indexed(5, 1, 4, [](int64_t x, int64_t) { return uint32_t(x + 1); }),
                 Grey8(5, 1, [](int64_t x, int64_t) { return x % 2 ? 1u : 0u; }), {0, 0, 5, 1});
    Buffers out({0, 0, 5, 1}, 4);
    ASSERT_EQ(Compose(layer, &out), VE_SUCCESS);
    for (LONG x = 0; x < 5; ++x) {
        EXPECT_EQ(out.Pixel(x, 0), x % 2 ? uint32_t(x + 1) : 0u) << x;
        EXPECT_EQ(out.Mask(x, 0), x % 2 ? 255 : 0) << x;
    }
}

TEST_F(ModelLayerCompose, ReducedViewComposesEveryOtherPoint)
{
    auto colour = [](int64_t x, int64_t y) { return Bgr(int(x) * 16 + int(y), 7, 9); };
    CLayer* layer = AddLayer(
        Picture24(4, 4, colour),
        Grey8(4, 4, [](int64_t x, int64_t y) { return uint32_t(10 + x * 4 + y); }), {0, 0, 4, 4});
    // The rectangle stays in canvas coordinates at 4 x 4, while the buffers hold only the 2 x 2
    // reduced points.
    Buffers out({0, 0, 4, 4}, 24, 2, 2);
    // The caller supplies a colour row and a mask row as working space. Each has room for one row
    // of the reduced view and uses the same stride as the output.
    std::vector<BYTE> rowImage(out.imageStride), rowMask(out.maskStride);
    CRasterDesc rowImageDesc, rowMaskDesc;
    rowImageDesc.Init(IMAGE_24BIT, rowImage.data(), {2, 1}, out.imageStride, 0);
    rowMaskDesc.Init(IMAGE_8BIT_GREY, rowMask.data(), {2, 1}, out.maskStride, 0);
    ASSERT_EQ(layer->ComposeTrueColourReduced(-2, &out.imageDesc, &out.maskDesc, &out.rect, 1,
                                              &rowImageDesc, &rowMaskDesc),
              VE_SUCCESS);
    for (LONG y = 0; y < 2; ++y) {
        for (LONG x = 0; x < 2; ++x) {
            // A view value of -2 takes every second canvas point without averaging. Buffer (1, 1)
            // is canvas (2, 2), whose mask is 10 + 2 x 4 + 2 = 20.
            EXPECT_EQ(out.Pixel(x, y), colour(2 * x, 2 * y)) << x << "," << y;
            EXPECT_EQ(out.Mask(x, y), 10 + 8 * x + 2 * y) << x << "," << y;
        }
    }
}

// The layer mask has to be looked up at the canvas point, not at the reduced one. It starts at
// column 2, so buffer column 1 is covered only because it stands for canvas column 2.
TEST_F(ModelLayerCompose, ReducedViewKeepsTheLayerMaskProduct)
{
    CLayer* layer = AddLayer(Solid24(4, 4, Bgr(1, 2, 3)), nullptr, {0, 0, 4, 4});
    RECT rect = {2, 0, 4, 4};
    ASSERT_TRUE(layer->SetLayerMask(Level8(2, 4, 100), &rect));
    Buffers out({0, 0, 4, 4}, 24, 2, 2);
    std::vector<BYTE> rowImage(out.imageStride), rowMask(out.maskStride);
    CRasterDesc rowImageDesc, rowMaskDesc;
    rowImageDesc.Init(IMAGE_24BIT, rowImage.data(), {2, 1}, out.imageStride, 0);
    rowMaskDesc.Init(IMAGE_8BIT_GREY, rowMask.data(), {2, 1}, out.maskStride, 0);
    ASSERT_EQ(layer->ComposeTrueColourReduced(-2, &out.imageDesc, &out.maskDesc, &out.rect, 1,
                                              &rowImageDesc, &rowMaskDesc),
              VE_SUCCESS);
    EXPECT_EQ(out.Mask(0, 0), 0) << "canvas (0, 0) lies outside the layer mask";
    EXPECT_EQ(out.Mask(1, 1), 100) << "canvas (2, 2): t(255 x 100)";
}

TEST_F(ModelLayerCompose, ReducedPaletteViewCopiesEveryOtherIndex)
{
    SetFormat(4, 4, 8, false);
    auto index = [](int64_t x, int64_t y) { return uint32_t(x * 4 + y); };
    CLayer* layer = AddLayer(Indexed(4, 4, 8, index), nullptr, {0, 0, 4, 4});
    Buffers out({0, 0, 4, 4}, 8, 2, 2);
    // No working rows are passed here, since indices are copied and not blended. Buffer (1, 1)
    // must hold the index of canvas (2, 2), 2 x 4 + 2 = 10.
    ASSERT_EQ(layer->ComposePaletteReduced(-2, &out.imageDesc, &out.maskDesc, &out.rect),
              VE_SUCCESS);
    for (LONG y = 0; y < 2; ++y) {
        for (LONG x = 0; x < 2; ++x) {
            EXPECT_EQ(out.Pixel(x, y), index(2 * x, 2 * y));
            EXPECT_EQ(out.Mask(x, y), 255);
        }
    }
}

TEST_F(ModelLayerCompose, FillSolidRowMultipliesTheMaskByTheValue)
{
    BYTE source[3] = {255, 128, 0};
    BYTE colour[9], mask[3];
    // Three pixels with strength 100: the mask becomes 100 for 255, T(128, 100) = 50 for 128, and
    // 0 for 0.
    ASSERT_EQ(FillSolidRow(source, colour, mask, 3, 100, 1, 2, 3), VE_SUCCESS);
    EXPECT_EQ(mask[0], T(255, 100));
    EXPECT_EQ(mask[1], T(128, 100));
    EXPECT_EQ(mask[2], 0);
    // The third pixel has coverage 0 and still gets its three colour bytes, so the colour row is
    // filled whatever the mask holds.
    EXPECT_EQ(colour[6], 1);
    EXPECT_EQ(colour[7], 2);
    EXPECT_EQ(colour[8], 3);
}

} // namespace
