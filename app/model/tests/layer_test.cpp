// The layer classes: reset values, hit tests, copies, fitting, cropping, the layer-mask refresh
// and conforming to a canvas.

#include "canvas_fixture.h"

#include <model/layer_library.h>

#include <afxgeom.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace {

using namespace canvas_test;

// Packs a colour as PixelOf and PixelAt answer it for 24-bit pictures, blue in the low byte, the
// reverse of the Windows RGB macro: Bgr(4, 5, 6) is 0x060504. Nothing masks the parts, so each has
// to lie within 0 to 255.
constexpr uint32_t Bgr(int blue, int green, int red)
{
    return static_cast<uint32_t>(blue | green << 8 | red << 16);
}

class ModelLayerClasses : public CanvasTest
{
};

TEST_F(ModelLayerClasses, ResetLayerDefaults)
{
    CLayer layer;
    EXPECT_TRUE(layer.IsVisible());
    EXPECT_EQ(layer.GetOpacity(), 255);
    EXPECT_EQ(layer.GetBlendMode(), 0);
    EXPECT_EQ(layer.GetIndex(), -1);
    EXPECT_EQ(layer.GetValue(), 1);
    EXPECT_EQ(layer.GetShowOutside(), 0);
    EXPECT_EQ(layer.GetLayerMaskOff(), 0);
    EXPECT_EQ(layer.GetLayerMaskState(), 0);
    EXPECT_EQ(layer.GetBlendRangeEnable(), 0);
    EXPECT_TRUE(layer.GetName().IsEmpty());
    EXPECT_FALSE(layer.HasLayerMask());
    EXPECT_EQ(layer.GetFill().GetValue(), 100);
    EXPECT_FALSE(layer.GetFill().IsActive());
    // 0, 0, 255, 255 is the full range: it lets each level through with weight 255, as the tables
    // checked below show.
    for (int channel = 0; channel < kBlendRangeSettings; ++channel) {
        const BlendRangeSetting& setting = layer.GetBlendRangeSetting(channel);
        EXPECT_EQ(std::vector<BYTE>(setting.thisLayer, setting.thisLayer + 4),
                  (std::vector<BYTE>{0, 0, 255, 255}));
        EXPECT_EQ(std::vector<BYTE>(setting.below, setting.below + 4),
                  (std::vector<BYTE>{0, 0, 255, 255}));
    }
    const BlendRanges* ranges = layer.GetBlendRanges();
    EXPECT_EQ(ranges->enableCount, 0);
    for (const BYTE* table : {ranges->sourceLuma, ranges->sourceRed, ranges->destinationBlue})
        EXPECT_TRUE(std::all_of(table, table + 256, [](BYTE w) { return w == 255; }));

    // A reset after changes gives the same values.
    layer.SetOpacity(3);
    layer.SetName("x");
    layer.SetIndex(4);
    layer.SetImage(Solid24(1, 1, 0));
    layer.ResetRasterLayer();
    EXPECT_EQ(layer.GetOpacity(), 255);
    EXPECT_EQ(layer.GetIndex(), -1);
    EXPECT_EQ(layer.GetImage(), nullptr);
}

// A factory that refuses one kind of holder.
class RefusingFactory : public CLayerFactory
{
  public:
    // 0 refuses the image holder, 1 the fill holder, 2 the raster layer's own mask holder.
    explicit RefusingFactory(int refuse) : m_refuse(refuse) {}
    CImageHandle* NewImageHolder() override
    {
        return m_refuse == 0 ? nullptr : CLayerFactory::NewImageHolder();
    }
    CMaskHandle* NewFillHolder() override
    {
        return m_refuse == 1 ? nullptr : CLayerFactory::NewFillHolder();
    }
    CMaskHandle* NewMaskHolder() override
    {
        // The image object takes the first mask holder, the raster layer the second.
        ++m_masks;
        return m_refuse == 2 && m_masks == 2 ? nullptr : CLayerFactory::NewMaskHolder();
    }

    int m_refuse;
    // Runs on across constructions, so a test sets it to 0 before the next layer; otherwise the
    // second holder counted would no longer be the raster layer's.
    int m_masks = 0;
};

TEST_F(ModelLayerClasses, MissingHoldersThrow102)
{
    for (int refuse = 0; refuse < 3; ++refuse) {
        SCOPED_TRACE(refuse);
        RefusingFactory factory(refuse);
        // The factory lives in this round only, so the one before it is put back at the round's
        // end.
        CLayerFactory* previous = SetLayerFactory(&factory);
        EXPECT_THROW({ CLayer layer; }, VeloqErrorCode);
        factory.m_masks = 0;
        // EXPECT_THROW sees only the type of the exception; a second construction checks its
        // value.
        try {
            CLayer layer;
            ADD_FAILURE() << "constructed";
        } catch (VeloqErrorCode code) {
            EXPECT_EQ(code, VE_OUT_OF_MEMORY);
        }
        factory.m_masks = 0;
        // NewLayer turns the same failure into a null pointer instead of letting the exception
        // through.
        EXPECT_EQ(GetLayerFactory()->NewLayer(), nullptr);
        SetLayerFactory(previous);
    }
    EXPECT_EQ(SetLayerFactory(nullptr), nullptr);
}

TEST_F(ModelLayerClasses, LayersDoNotComeFromTheImageObjectPool)
{
    // Taken from the pool before the count, so that deleting it has to raise the count by exactly
    // one. The layer, a larger derived object, must leave the count alone: a block sized for an
    // image object would not hold it.
    auto* object = new CImageObject;
    uint64_t freeBefore = CImageObject::GetPool().GetFreeCount();
    auto* layer = new CLayer;
    EXPECT_EQ(CImageObject::GetPool().GetFreeCount(), freeBefore);
    delete layer;
    EXPECT_EQ(CImageObject::GetPool().GetFreeCount(), freeBefore);
    delete object;
    EXPECT_EQ(CImageObject::GetPool().GetFreeCount(), freeBefore + 1);
}

TEST_F(ModelLayerClasses, ImageWithoutMaskHitsEverywhereInItsPosition)
{
    CLayer* layer = AddLayer(Solid24(2, 2, 1), nullptr, {1, 1, 3, 3});
    for (LONG y = 0; y < 4; ++y) {
        for (LONG x = 0; x < 4; ++x) {
            bool inside = x >= 1 && x < 3 && y >= 1 && y < 3;
            EXPECT_EQ(layer->HitTest({x, y}), inside) << x << "," << y;
            EXPECT_EQ(layer->CImageObject::HitTest({x, y}), inside);
        }
    }
    EXPECT_FALSE(layer->HasTransparency()) << "an image without a mask is not blank";
    layer->SetVisible(0);
    EXPECT_FALSE(layer->HitTest({1, 1}));
}

// One row of the hit table: what the pixel's mask, layer mask and opacity are, and whether the
// point inside the layer mask and the one outside it hit.
struct HitCase
{
    const char* name;
    BYTE mask;
    BYTE layerMask;
    bool emptyRect;
    // 1 switches the layer mask off, so that neither its bytes nor its outside count.
    int off;
    // 1 makes the area beyond the layer mask count as 255, 0 hides it.
    int showOutside;
    BYTE opacity;
    bool hitInside;
    bool hitOutside;
};

class ModelLayerHits : public ModelLayerClasses, public testing::WithParamInterface<HitCase>
{
};

// The picture covers the whole 4 x 4 canvas and the layer mask only its middle: point 2, 2 lies in
// both, point 0, 3 in the picture alone.
TEST_P(ModelLayerHits, MaskLayerMaskAndOpacityDecide)
{
    const HitCase& c = GetParam();
    CLayer* layer = AddLayer(Solid24(4, 4, 1), Level8(4, 4, c.mask), {0, 0, 4, 4});
    RECT rect = c.emptyRect ? RECT{} : RECT{1, 1, 3, 3};
    layer->SetLayerMask(c.emptyRect ? nullptr : Level8(2, 2, c.layerMask), &rect);
    // Trimmed masks carry this state; here the test sets it, as the mask is handed over
    // ready-made.
    layer->SetLayerMaskState(CRasterLayer::kLayerMaskCropped);
    layer->SetLayerMaskOff(c.off);
    layer->SetShowOutside(c.showOutside);
    layer->SetOpacity(c.opacity);
    EXPECT_EQ(layer->HitTest({2, 2}), c.hitInside);
    EXPECT_EQ(layer->HitTest({0, 3}), c.hitOutside);
}

// In faint_product, 1 x 1 / 255 rounds to 0 inside, while outside the shown area gives 1 x 255 /
// 255 = 1 and still hits. The names become part of the test names, so they use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModelLayerHits,
    testing::Values(HitCase{"plain", 255, 255, false, 0, 0, 255, true, false},
                    HitCase{"shown_outside", 255, 255, false, 0, 1, 255, true, true},
                    HitCase{"layer_mask_zero", 255, 0, false, 0, 1, 255, false, true},
                    HitCase{"switched_off", 255, 0, false, 1, 0, 255, true, true},
                    HitCase{"empty_rect_hides", 255, 0, true, 0, 0, 255, false, false},
                    HitCase{"mask_zero", 0, 255, false, 1, 0, 255, false, false},
                    // t(1 x 1) = 0, t(255 x 1) = 1: the product decides, not either byte.
                    HitCase{"faint_product", 1, 1, false, 0, 1, 255, false, true},
                    HitCase{"opacity_zero", 255, 255, false, 1, 0, 0, false, false}),
    [](const testing::TestParamInfo<HitCase>& info) { return std::string(info.param.name); });

// The answer goes by what is present, not by the pixels: a mask that is 255 throughout still
// counts as transparency, an image without a mask does not, and a layer with neither picture nor
// rectangle does.
TEST_F(ModelLayerClasses, HasTransparency)
{
    CLayer layer;
    EXPECT_TRUE(layer.HasTransparency()) << "nothing at all";
    layer.SetPosition({0, 0, 1, 1});
    EXPECT_FALSE(layer.HasTransparency()) << "no image but a rectangle";
    layer.SetImage(Solid24(1, 1, 0));
    EXPECT_FALSE(layer.HasTransparency());
    layer.SetMask(Level8(1, 1, 255));
    EXPECT_TRUE(layer.HasTransparency());
}

TEST_F(ModelLayerClasses, CopyToMakesAnOpaqueMaskWhenAsked)
{
    CLayer* layer = AddLayer(Solid24(3, 2, Bgr(4, 5, 6)), nullptr, {1, 0, 4, 2});
    layer->SetMarker(9);
    layer->SetFitState(CImageObject::kFitCropped);
    CLayer copy;
    ASSERT_EQ(layer->CopyTo(&copy, true), VE_SUCCESS);
    ASSERT_NE(copy.GetMask(), nullptr);
    auto mask = BlockBytes(copy.GetMask());
    EXPECT_EQ(test_dibs::HeaderOf(mask).biWidth, 3);
    EXPECT_EQ(test_dibs::HeaderOf(mask).biHeight, 2);
    for (int64_t y = 0; y < 2; ++y) {
        for (int64_t x = 0; x < 3; ++x)
            EXPECT_EQ(test_dibs::PixelAt(mask, x, y), 255u);
    }
    // A handle of its own with equal bytes: each layer frees its picture, so they must not share
    // one.
    EXPECT_NE(copy.GetImage(), layer->GetImage());
    EXPECT_EQ(BlockBytes(copy.GetImage()), BlockBytes(layer->GetImage()));
    EXPECT_EQ(CRect(copy.Position()), CRect(1, 0, 4, 2));
    EXPECT_EQ(copy.GetCanvas(), &Canvas());
    EXPECT_EQ(copy.GetMarker(), 9u);
    EXPECT_EQ(copy.GetFitState(), CImageObject::kFitCropped);

    EXPECT_EQ(layer->CopyTo(&copy, false), VE_INVALID_PARAMETER) << "the copy has a picture";
    EXPECT_EQ(layer->CopyTo(nullptr, false), VE_INVALID_PARAMETER);
    EXPECT_EQ(layer->CopyRasterLayer(nullptr, false), VE_INVALID_PARAMETER);
}

TEST_F(ModelLayerClasses, CloneCarriesEverySetting)
{
    CLayer* layer = AddLayer(Solid24(2, 2, 3), Level8(2, 2, 40), {0, 0, 2, 2});
    RECT rect = {0, 0, 1, 1};
    layer->SetLayerMask(Level8(1, 1, 70), &rect);
    layer->SetLayerMaskState(CRasterLayer::kLayerMaskCropped);
    layer->SetName("top");
    layer->SetOpacity(90);
    layer->SetBlendMode(kBlendScreen);
    layer->SetShowOutside(1);
    layer->SetKind(3);
    layer->SetFlag(2);
    layer->SetValue(5);
    BlendRangeSetting settings[kBlendRangeSettings];
    for (BlendRangeSetting& setting : settings)
        setting = {{0, 0, 255, 255}, {0, 0, 255, 255}};
    // One narrowed bound makes the compiled ranges differ from the reset ones, so the comparison
    // below cannot pass on a layer that was merely constructed.
    settings[2].below[3] = 200;
    layer->SetBlendRangeSettings(settings);
    layer->GetFill().SetActive(true);
    layer->GetFill().SetMask(Level8(1, 1, 255), {0, 0, 1, 1});
    // Clone answers a base pointer to a new object the caller owns; the cast below shows that the
    // derived class was kept.
    std::unique_ptr<CRasterLayer> copy(layer->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(dynamic_cast<CLayer*>(copy.get()), nullptr);
    EXPECT_EQ(copy->GetName(), CString("top"));
    EXPECT_EQ(copy->GetOpacity(), 90);
    EXPECT_EQ(copy->GetBlendMode(), kBlendScreen);
    EXPECT_EQ(copy->GetShowOutside(), 1);
    EXPECT_EQ(copy->GetKind(), 3);
    EXPECT_EQ(copy->GetFlag(), 2);
    EXPECT_EQ(copy->GetValue(), 5);
    EXPECT_EQ(copy->GetLayerMaskState(), CRasterLayer::kLayerMaskCropped);
    EXPECT_EQ(copy->GetBlendRangeSetting(2).below[3], 200);
    EXPECT_EQ(std::memcmp(&copy->GetCompiledRanges(), &layer->GetCompiledRanges(),
                          sizeof(CompiledBlendRanges)),
              0);
    // The clone needs its own layer mask and fill mask, as both layers free what they hold.
    EXPECT_NE(copy->GetLayerMask(), layer->GetLayerMask());
    EXPECT_EQ(BlockBytes(copy->GetLayerMask()), BlockBytes(layer->GetLayerMask()));
    EXPECT_TRUE(copy->GetFill().IsActive());
    EXPECT_NE(copy->GetFill().GetMaskHandle(), layer->GetFill().GetMaskHandle());
}

TEST_F(ModelLayerClasses, OffsetLeavesEmptyRectanglesEmpty)
{
    CLayer layer;
    layer.SetPosition({1, 1, 3, 3});
    layer.SetLayerMaskRect(0, 0, 0, 0);
    // Adds 5 and -1 to the position. The two empty rectangles mean nothing is there and must not
    // turn into 5, -1, 5, -1.
    layer.Offset(5, -1);
    EXPECT_EQ(CRect(layer.Position()), CRect(6, 0, 8, 2));
    EXPECT_EQ(CRect(layer.Bounds()), CRect(0, 0, 0, 0));
    EXPECT_EQ(CRect(layer.LayerMaskRect()), CRect(0, 0, 0, 0));
}

TEST_F(ModelLayerClasses, RefreshLayerMask2WithoutADibCoversTheCanvas)
{
    for (int show = 0; show < 2; ++show) {
        SCOPED_TRACE(show);
        // No layer mask is set, so the refresh has to create one over the canvas: 255 throughout
        // when the outside is shown, 0 when it is hidden, which keeps the layer's look.
        CLayer* layer = AddLayer(Solid24(4, 4, 0), nullptr, {0, 0, 4, 4});
        layer->SetShowOutside(show);
        layer->SetLayerMaskState(CRasterLayer::kLayerMaskCropped);
        ASSERT_EQ(layer->RefreshLayerMask2(), VE_SUCCESS);
        EXPECT_EQ(CRect(layer->LayerMaskRect()), CRect(0, 0, 4, 4));
        EXPECT_EQ(layer->GetLayerMaskState(), CRasterLayer::kLayerMaskFitted);
        auto mask = BlockBytes(layer->GetLayerMask());
        EXPECT_EQ(test_dibs::HeaderOf(mask).biWidth, 4);
        EXPECT_EQ(test_dibs::HeaderOf(mask).biHeight, 4);
        for (int64_t y = 0; y < 4; ++y) {
            for (int64_t x = 0; x < 4; ++x)
                EXPECT_EQ(test_dibs::PixelAt(mask, x, y), show ? 255u : 0u);
        }
        Canvas().GetLayers().RemoveRange(0, 1);
    }
}

TEST_F(ModelLayerClasses, RefreshLayerMask2MovesEdgesToTheCanvas)
{
    CLayer* layer = AddLayer(Solid24(4, 4, 0), nullptr, {0, 0, 4, 4});
    // A 3 x 3 layer mask at (2, -1): its top row lies above the canvas and holds content at
    // its left, its right column beyond the canvas holds nothing.
    RECT rect = {2, -1, 5, 2};
    // The rows are 10, 20, 0 then 40, 50, 0 then 70, 80, 0, so each nonzero value names its place.
    layer->SetLayerMask(Grey8(3, 3,
                              [](int64_t x, int64_t y) {
                                  return x == 2 ? 0u : static_cast<uint32_t>(10 * (1 + x + 3 * y));
                              }),
                        &rect);
    ASSERT_EQ(layer->RefreshLayerMask2(), VE_SUCCESS);
    // Left and bottom extend to the canvas edge, right is cut to it; the top keeps its
    // content row because both the rectangle and the content lie beyond it.
    EXPECT_EQ(CRect(layer->LayerMaskRect()), CRect(0, -1, 4, 4));
    auto mask = BlockBytes(layer->GetLayerMask());
    EXPECT_EQ(test_dibs::PixelAt(mask, 0, 0), 0u) << "new area";
    // The new rectangle starts at 0, -1, so the old corner at 2, -1 is pixel 2, 0 with 10, and the
    // old pixel 1, 2 becomes 3, 2 with 10 x (1 + 1 + 6) = 80.
    EXPECT_EQ(test_dibs::PixelAt(mask, 2, 0), 10u);
    EXPECT_EQ(test_dibs::PixelAt(mask, 3, 2), 80u);
    EXPECT_EQ(test_dibs::PixelAt(mask, 3, 4), 0u);
    EXPECT_EQ(layer->GetLayerMaskState(), CRasterLayer::kLayerMaskFitted);
    // A layer that keeps its extent answers success. Without a canvas the same layer fails, so the
    // canvas is checked before that flag.
    layer->SetKeepExtent(1);
    EXPECT_EQ(layer->RefreshLayerMask2(), VE_SUCCESS);
    layer->SetCanvas(nullptr);
    EXPECT_EQ(layer->RefreshLayerMask2(), VE_NO_IMAGE);
    layer->SetCanvas(&Canvas());
}

TEST_F(ModelLayerClasses, RefreshLayerMaskTrimsToItsContent)
{
    CLayer* layer = AddLayer(Solid24(4, 4, 0), nullptr, {0, 0, 4, 4});
    RECT rect = {0, 0, 4, 4};
    // The value outside decides what counts as empty: 255 when shown. Only the 9 at 2, 1 differs,
    // so one pixel remains.
    layer->SetShowOutside(1);
    layer->SetLayerMask(
        Grey8(4, 4, [](int64_t x, int64_t y) { return x == 2 && y == 1 ? 9u : 255u; }), &rect);
    ASSERT_EQ(layer->RefreshLayerMask(1), VE_SUCCESS);
    EXPECT_EQ(CRect(layer->LayerMaskRect()), CRect(2, 1, 3, 2)) << "255 is the background";
    EXPECT_EQ(layer->GetLayerMaskState(), CRasterLayer::kLayerMaskCropped);
    EXPECT_EQ(PixelOf(layer->GetLayerMask(), 0, 0), 9u);
}

struct FitCase
{
    const char* name;
    RECT position;
};

class ModelLayerFit : public ModelLayerClasses, public testing::WithParamInterface<FitCase>
{
};

TEST_P(ModelLayerFit, FitToCanvasCutsAndExtends)
{
    const RECT& at = GetParam().position;
    CRect position(at);
    // Each pixel holds its own coordinates plus 1, so a shifted copy shows and no picture pixel
    // equals the 0 of newly added area.
    auto colour = [](int64_t x, int64_t y) { return Bgr(1 + int(x), 1 + int(y), 7); };
    CLayer* layer = AddLayer(Picture24(position.Width(), position.Height(), colour),
                             Level8(position.Width(), position.Height(), 200), at);
    ASSERT_EQ(layer->FitToCanvas(), VE_SUCCESS);
    EXPECT_EQ(CRect(layer->Position()), CRect(0, 0, 4, 4));
    EXPECT_EQ(layer->GetFitState(), CImageObject::kFitFitted);
    for (LONG y = 0; y < 4; ++y) {
        for (LONG x = 0; x < 4; ++x) {
            bool inside = position.PtInRect({x, y});
            EXPECT_EQ(PixelOf(layer->GetImage(), x, y),
                      inside ? colour(x - position.left, y - position.top) : 0u)
                << x << "," << y;
            EXPECT_EQ(PixelOf(layer->GetMask(), x, y), inside ? 200u : 0u) << x << "," << y;
        }
    }
}

// cut_and_extend is 4 wide and 5 high: its left column and its last three rows fall away, and
// column 3 and rows 0 and 1 are new. Canvas pixel 0, 2 then shows picture pixel 1, 0, which is
// Bgr(2, 1, 7).
INSTANTIATE_TEST_SUITE_P(Margins, ModelLayerFit,
                         testing::Values(FitCase{"extend", {1, 1, 3, 3}},
                                         FitCase{"cut", {-2, -1, 6, 5}},
                                         FitCase{"cut_and_extend", {-1, 2, 3, 7}}),
                         [](const testing::TestParamInfo<FitCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ModelLayerClasses, FitToCanvasWithoutPictureOrFormat)
{
    CLayer* layer = AddLayer(nullptr, nullptr, {0, 0, 0, 0});
    ASSERT_EQ(layer->FitToCanvas(), VE_SUCCESS);
    EXPECT_EQ(CRect(layer->Position()), CRect(0, 0, 4, 4));
    EXPECT_EQ(PixelOf(layer->GetMask(), 3, 3), 0u) << "a blank mask";
    CLayer keep;
    keep.SetCanvas(&Canvas());
    // Keeping the extent skips the refit but still marks the layer as fitted.
    keep.SetKeepExtent(1);
    keep.SetPosition({1, 1, 2, 2});
    EXPECT_EQ(keep.FitToCanvas(), VE_SUCCESS);
    EXPECT_EQ(keep.GetFitState(), CImageObject::kFitFitted);
    EXPECT_EQ(CRect(keep.Position()), CRect(1, 1, 2, 2)) << "kept as it is";
    // Without a canvas this call answers VE_OPERATION_FAILED, where CreateBlank and
    // RefreshLayerMask2 answer VE_NO_IMAGE.
    CLayer orphan;
    EXPECT_EQ(orphan.FitToCanvas(), VE_OPERATION_FAILED);
}

TEST_F(ModelLayerClasses, CropToMaskCutsToTheContent)
{
    auto colour = [](int64_t x, int64_t y) { return Bgr(int(x), int(y), 3); };
    // Mask content at 1, 2 and 2, 2 in a layer at 10, 10 gives canvas columns 11 and 12 of row 12.
    // The image is cut by the same amount, so its first pixel is the old 1, 2.
    CLayer* layer = AddLayer(
        Picture24(4, 4, colour),
        Grey8(4, 4, [](int64_t x, int64_t y) { return (x == 1 || x == 2) && y == 2 ? 50u : 0u; }),
        {10, 10, 14, 14});
    ASSERT_EQ(layer->CropToMask(), VE_SUCCESS);
    EXPECT_EQ(CRect(layer->Position()), CRect(11, 12, 13, 13));
    EXPECT_EQ(layer->GetFitState(), CImageObject::kFitCropped);
    EXPECT_EQ(PixelOf(layer->GetImage(), 0, 0), colour(1, 2));
    EXPECT_EQ(PixelOf(layer->GetImage(), 1, 0), colour(2, 2));
    EXPECT_TRUE(layer->ComputeBounds());
    EXPECT_EQ(CRect(layer->Bounds()), CRect(11, 12, 13, 13));
}

TEST_F(ModelLayerClasses, CreateBlank)
{
    CLayer* layer = AddLayer(nullptr, nullptr, {});
    // The rectangle makes a 2 x 3 picture, so 1, 2 is its last pixel. The 255 is the blue part and
    // the 0 behind it the mask's value.
    ASSERT_EQ(layer->CreateBlank({1, 1, 3, 4}, true, 0, 0, 255, 0), VE_SUCCESS);
    EXPECT_EQ(PixelOf(layer->GetImage(), 1, 2), Bgr(255, 0, 0));
    EXPECT_EQ(PixelOf(layer->GetMask(), 1, 2), 0u);
    EXPECT_EQ(CRect(layer->Position()), CRect(1, 1, 3, 4));
    EXPECT_TRUE(CRect(layer->Bounds()).IsRectEmpty()) << "a mask of 0 covers nothing";
    // The layer has its picture by now, and a blank does not replace one.
    EXPECT_EQ(layer->CreateBlank({0, 0, 1, 1}, false, 0, 0, 0, 0), VE_INVALID_PARAMETER);
    CLayer orphan;
    EXPECT_EQ(orphan.CreateBlank({0, 0, 1, 1}, false, 0, 0, 0, 0), VE_NO_IMAGE);
}

TEST_F(ModelLayerClasses, ConformToALargerCanvasPlacesThePicture)
{
    SetFormat(5, 3, 24, false);
    CLayer* layer = AddLayer(Solid24(2, 2, Bgr(9, 8, 7)), Level8(2, 2, 60), {2, 1, 4, 3});
    RECT rect = {0, 0, 1, 1};
    layer->SetShowOutside(1);
    layer->SetLayerMask(Level8(1, 1, 33), &rect);
    ASSERT_EQ(layer->Conform(5, 3, 24, false, RGB(200, 100, 50)), VE_SUCCESS);
    EXPECT_EQ(CRect(layer->Position()), CRect(0, 0, 5, 3));
    // Pixel 2, 1 is the picture's first: it stays at its place on the canvas while new area grows
    // around it.
    EXPECT_EQ(PixelOf(layer->GetImage(), 2, 1), Bgr(9, 8, 7));
    EXPECT_EQ(PixelOf(layer->GetImage(), 0, 0), 0u) << "a layer with a mask is filled black";
    EXPECT_EQ(PixelOf(layer->GetMask(), 3, 2), 60u);
    EXPECT_EQ(PixelOf(layer->GetMask(), 4, 0), 0u);
    EXPECT_EQ(CRect(layer->LayerMaskRect()), CRect(0, 0, 5, 3));
    EXPECT_EQ(PixelOf(layer->GetLayerMask(), 0, 0), 33u);
    EXPECT_EQ(PixelOf(layer->GetLayerMask(), 4, 2), 255u) << "shown outside stays shown";
}

TEST_F(ModelLayerClasses, FillClipAndTrim)
{
    CLayer layer;
    CLayerProperties& fill = layer.GetFill();
    fill.SetMask(Grey8(3, 3, [](int64_t x, int64_t y) { return x == 1 && y == 1 ? 90u : 0u; }),
                 {2, 2, 5, 5});
    // Of the 3 x 3 mask at 2, 2 only its middle, 1, 1, is filled, so the trim leaves canvas pixel
    // 3, 3.
    ASSERT_EQ(fill.Trim(), VE_SUCCESS);
    EXPECT_EQ(CRect(fill.GetPosition()), CRect(3, 3, 4, 4));
    EXPECT_EQ(fill.GetState(), 2);
    // Given a larger rectangle, the clip extends the mask with 0 and moves the state from 2,
    // trimmed, to 1.
    ASSERT_EQ(fill.Clip({0, 0, 5, 5}), VE_SUCCESS);
    EXPECT_EQ(CRect(fill.GetPosition()), CRect(0, 0, 5, 5));
    EXPECT_EQ(fill.GetState(), 1);
    EXPECT_EQ(PixelOf(fill.GetMaskHandle(), 3, 3), 90u);
    EXPECT_EQ(PixelOf(fill.GetMaskHandle(), 0, 0), 0u);
    RECT probe = {4, 4, 9, 9};
    EXPECT_TRUE(fill.ClipToPosition(&probe));
    EXPECT_EQ(CRect(probe), CRect(4, 4, 5, 5));
    BYTE blue, green, red;
    fill.SetColour(RGB(1, 2, 3));
    // COLORREF keeps red lowest, but the results come blue first: RGB(1, 2, 3) gives blue 3 and
    // red 1.
    fill.GetColour(&blue, &green, &red);
    EXPECT_EQ(blue, 3);
    EXPECT_EQ(red, 1);
}

TEST_F(ModelLayerClasses, ApplyCanvasPaletteWritesTheFormatsTable)
{
    SetFormat(2, 2, 8, false);
    std::vector<RGBQUAD> palette = model_test::Colours(256, 9);
    m_owner.format.SetPalette(palette.data(), 256);
    CLayer* layer =
        AddLayer(Indexed(2, 2, 8, [](int64_t, int64_t) { return 0u; }), nullptr, {0, 0, 2, 2});
    ASSERT_EQ(layer->ApplyCanvasPalette(), VE_SUCCESS);
    auto bytes = BlockBytes(layer->GetImage());
    // The colour table follows the 40-byte header, 256 entries of 4 bytes, and must hold the
    // format's colours rather than those the picture came with.
    EXPECT_EQ(std::memcmp(bytes.data() + 40, palette.data(), 256 * 4), 0);
    CLayer orphan;
    EXPECT_EQ(orphan.ApplyCanvasPalette(), VE_NO_IMAGE);
}

TEST_F(ModelLayerClasses, MemoryUseCountsTheThreePictures)
{
    MemoryHandle image = Solid24(3, 3, 0), mask = Level8(3, 3, 1), layerMask = Level8(2, 2, 1);
    // The sizes are asked for before the layer takes the handles, and not worked out here, so the
    // test does not depend on how blocks are rounded.
    uint64_t bytes = PLK_GlobalSize(image, "test", __LINE__) +
                     PLK_GlobalSize(mask, "test", __LINE__) +
                     PLK_GlobalSize(layerMask, "test", __LINE__);
    CLayer layer;
    layer.SetImage(image);
    layer.SetMask(mask);
    layer.SetLayerMask(layerMask, nullptr);
    CMemoryUseRecord record;
    layer.AddMemoryUse(&record);
    EXPECT_EQ(record.m_nObjectBytes, sizeof(CRasterLayer));
    EXPECT_EQ(record.m_nHandleBytes, bytes);
}

} // namespace

namespace {

using namespace canvas_test;

TEST_F(ModelLayerClasses, PictureHandover)
{
    CLayer layer;
    MemoryHandle none = nullptr;
    // A null handle is refused; a real one is taken over and the caller's variable cleared, so
    // that two owners cannot remain.
    EXPECT_EQ(layer.TakeImage(&none), VE_INVALID_PARAMETER);
    MemoryHandle image = Solid24(2, 2, 5), mask = Level8(2, 2, 9);
    ASSERT_EQ(layer.TakeImage(&image), VE_SUCCESS);
    EXPECT_EQ(image, nullptr);
    ASSERT_EQ(layer.TakeMask(&mask), VE_SUCCESS);
    MemoryHandle heldImage = layer.GetImage(), heldMask = layer.GetMask();
    layer.SetPosition({1, 1, 3, 3});
    // Forgetting gives both up without freeing them: they belong elsewhere now.
    layer.ForgetPicture();
    EXPECT_EQ(layer.GetImage(), nullptr);
    EXPECT_TRUE(CRect(layer.Position()).IsRectEmpty());
    EXPECT_EQ(PixelOf(heldImage, 1, 1), 5u);
    EXPECT_EQ(PixelOf(heldMask, 1, 1), 9u);
    model_test::FreeBlock(heldImage);
    model_test::FreeBlock(heldMask);
    layer.SetImage(Solid24(1, 1, 0));
    MemoryHandle out = nullptr;
    // The macro binds out by reference and compares after the call has written it, so both sides
    // are the detached handle.
    EXPECT_EQ(layer.DetachImage(&out), out);
    EXPECT_EQ(layer.GetImage(), nullptr);
    model_test::FreeBlock(out);
}

TEST_F(ModelLayerClasses, CoordinateConversions)
{
    CLayer* layer = AddLayer(Solid24(3, 3, 0), nullptr, {2, 1, 5, 4});
    RECT rect = {1, 0, 4, 6};
    // Subtracts the layer's corner 2, 1; with true the result is also cut to the layer's own 3 x 3
    // area.
    layer->CanvasToLayer(&rect, false);
    EXPECT_EQ(CRect(rect), CRect(-1, -1, 2, 5));
    layer->CanvasToLayer(&(rect = {1, 0, 4, 6}), true);
    EXPECT_EQ(CRect(rect), CRect(0, 0, 2, 3));
    layer->LayerToCanvas(&(rect = {0, 0, 5, 5}), false);
    EXPECT_EQ(CRect(rect), CRect(2, 1, 7, 6));
    layer->LayerToCanvas(&(rect = {0, 0, 5, 5}), true);
    EXPECT_EQ(CRect(rect), CRect(2, 1, 4, 4)) << "clipped to the 4 x 4 canvas";

    // A stored position at the ends of the coordinate range moves rectangles by clamped steps.
    const LONG least = std::numeric_limits<LONG>::min(), most = std::numeric_limits<LONG>::max();
    // The shift is clamped before it is added: minus the least LONG would be 2147483648, so it
    // becomes 2147483647. Left is then -5 + most = most - 5, and right, 5 + most, stops at most.
    layer->SetPosition({least, least, most, most});
    layer->CanvasToLayer(&(rect = {-5, 0, 5, 10}), false);
    EXPECT_EQ(CRect(rect), CRect(most - 5, most, most, most));
    layer->CanvasToLayer(&(rect = {-5, 0, 5, 10}), true);
    EXPECT_TRUE(CRect(rect).IsRectEmpty());
    // Adding the least value, the left edge would pass below the range and stops there; right and
    // bottom still fit at least + 5 and least + 10.
    layer->LayerToCanvas(&(rect = {-5, 0, 5, 10}), false);
    EXPECT_EQ(CRect(rect), CRect(least, least, least + 5, least + 10));
}

TEST_F(ModelLayerClasses, FitToRectAndLayerMaskArea)
{
    CLayer* layer = AddLayer(Solid24(2, 2, 0x010101), nullptr, {0, 0, 2, 2});
    ASSERT_EQ(layer->FitToRect({0, 0, 2, 2}), VE_SUCCESS);
    EXPECT_EQ(layer->GetFitState(), CImageObject::kFitNone) << "an equal rectangle changes nothing";
    // Column 0 is cut and a row added: the new first pixel is the old 1, 0, and 1, 2 is filler.
    ASSERT_EQ(layer->FitToRect({1, 0, 3, 3}), VE_SUCCESS);
    EXPECT_EQ(CRect(layer->Position()), CRect(1, 0, 3, 3));
    EXPECT_EQ(PixelOf(layer->GetImage(), 0, 0), 0x010101u);
    EXPECT_EQ(PixelOf(layer->GetImage(), 1, 2), 0u);

    RECT rect = {0, 0, 2, 2};
    layer->SetShowOutside(1);
    layer->SetLayerMask(Level8(2, 2, 40), &rect);
    // An area equal to the canvas makes the state fitted, a smaller one cropped. The second call
    // starts at 1, 1, so its first pixel is the old 40 there.
    layer->SetLayerMaskArea({0, 0, 4, 4});
    EXPECT_EQ(CRect(layer->LayerMaskRect()), CRect(0, 0, 4, 4));
    EXPECT_EQ(layer->GetLayerMaskState(), CRasterLayer::kLayerMaskFitted);
    EXPECT_EQ(PixelOf(layer->GetLayerMask(), 3, 3), 255u) << "new area shown, as outside was";
    EXPECT_EQ(PixelOf(layer->GetLayerMask(), 1, 1), 40u);
    layer->SetLayerMaskArea({1, 1, 3, 3});
    EXPECT_EQ(layer->GetLayerMaskState(), CRasterLayer::kLayerMaskCropped);
    EXPECT_EQ(PixelOf(layer->GetLayerMask(), 0, 0), 40u);
    layer->ReleasePictures();
    EXPECT_EQ(layer->GetImage(), nullptr);
    EXPECT_FALSE(layer->HasLayerMask());
}

} // namespace

namespace {

using namespace canvas_test;

// Rectangles of stored layers come from files: extreme ones are refused or clipped, never
// wrapped.
TEST_F(ModelLayerClasses, ExtremeRectanglesAreSafe)
{
    // The least value is written as a difference because 2147483648 does not fit a LONG, so a
    // plain minus sign would be applied to a literal of another type.
    constexpr LONG kMax = 2147483647, kMin = -2147483647 - 1;
    // The last pixel of the range, a rectangle whose width of 4294967295 overflows a LONG, and one
    // at the left end.
    for (RECT position : {RECT{kMax - 1, kMax - 1, kMax, kMax}, RECT{kMin, kMin, kMax, kMax},
                          RECT{kMin, 0, kMin + 2, 2}}) {
        CLayer* layer = AddLayer(Solid24(2, 2, 1), Level8(2, 2, 255), position);
        RECT rect = {kMin, kMin, kMax, kMax};
        layer->SetLayerMask(Level8(2, 2, 255), &rect);
        layer->SetShowOutside(1);
        // Only the return of these calls matters. kMax - 1 is the greatest coordinate a rectangle
        // can contain, since its right edge is excluded.
        for (LONG x : {kMin, LONG{0}, LONG{3}, kMax - 1})
            layer->HitTest({x, x});
        Buffers out({0, 0, 4, 4}, 24);
        EXPECT_EQ(layer->Compose(&out.imageDesc, &out.maskDesc, &out.rect, 1), VE_SUCCESS);
        MemoryHandle image = nullptr, mask = nullptr;
        EXPECT_EQ(Canvas().Flatten(&image, &mask, nullptr), VE_SUCCESS);
        model_test::FreeBlock(image);
        model_test::FreeBlock(mask);
        Canvas().GetColourAt(1, 1, nullptr, nullptr);
        // The codes of these three calls are ignored: refusing and clipping are both accepted
        // here, as long as each call returns.
        layer->RefreshLayerMask2();
        layer->FitToCanvas();
        layer->CropToMask();
        Canvas().GetLayers().RemoveRange(0, 1);
    }
}

} // namespace
