// The frame canvas: flattening, the order and range of compositions, colour picking, copies and
// the memory-use report.

#include "canvas_fixture.h"

#include <model/layer_library.h>
#include <model/model_host.h>

#include <afxgeom.h>

#include <vdibcore/status_control_block.h>
#include <vlayer/adjustment_pass.h>

#include <array>
#include <vector>

namespace {

using namespace canvas_test;

// Builds small layer stacks on the fixture's canvas, composes them by flattening, by range, by
// region or by picking one point, and checks the colours and coverage that result. Expected values
// are computed apart from the canvas, and several tests ask for the same pixel by two routes that
// must agree. Unless SetFormat changes it, the canvas is 4 by 4 with 24 bits. The remaining tests
// check cloning, the memory report, preparation, tiles and how errors from layers are passed on.
// Bitmaps handed out by the canvas are freed by the test.
constexpr uint32_t Bgr(int blue, int green, int red)
{
    // Blue is in the low byte, as in the memory order of a 24-bit DIB, so Bgr(20, 40, 60) is
    // 0x3C2814. RGB() puts red there, so the two must not be mixed when a picked colour is
    // compared with a pixel.
    return static_cast<uint32_t>(blue | green << 8 | red << 16);
}

class ModelFrameCanvas : public CanvasTest
{
  protected:
    // Flattens with a mask; both are freed by the test.
    void Flatten(MemoryHandle* image, MemoryHandle* mask)
    {
        // The ASSERT macros return from the enclosing function without a value, so this helper has
        // to be void and give its results through the pointers.
        ASSERT_EQ(Canvas().Flatten(image, mask, nullptr), VE_SUCCESS);
        ASSERT_NE(*image, nullptr);
    }
    std::vector<RGBQUAD> PaletteWithWhiteAt(int index)
    {
        std::vector<RGBQUAD> colours(16);
        for (int i = 0; i < 16; ++i)
            colours[i] = {static_cast<BYTE>(i * 10), static_cast<BYTE>(i * 5), 0, 0};
        // The entry is close to white but not 255 in each channel, so a search for exact white
        // would miss it. The other entries have red 0 and stay far from it.
        colours[index] = {250, 252, 251, 0};
        return colours;
    }
};

TEST_F(ModelFrameCanvas, EmptyCanvasFlattensToColourZeroAndMaskZero)
{
    MemoryHandle image = nullptr, mask = nullptr;
    Flatten(&image, &mask);
    auto pixels = BlockBytes(image), coverage = BlockBytes(mask);
    for (int64_t y = 0; y < 4; ++y) {
        for (int64_t x = 0; x < 4; ++x) {
            EXPECT_EQ(test_dibs::PixelAt(pixels, x, y), 0u);
            EXPECT_EQ(test_dibs::PixelAt(coverage, x, y), 0u);
        }
    }
    EXPECT_EQ(test_dibs::HeaderOf(pixels).biBitCount, 24);
    EXPECT_EQ(test_dibs::HeaderOf(coverage).biBitCount, 8);
    model_test::FreeBlock(image);
    model_test::FreeBlock(mask);
}

TEST_F(ModelFrameCanvas, FlattenRefusals)
{
    EXPECT_EQ(Canvas().Flatten(nullptr, nullptr, nullptr), VE_INVALID_PARAMETER);
    CFrameCanvas orphan;
    // The handle starts as a non-null value, so the null check below proves that a refused Flatten
    // clears its output.
    MemoryHandle image = reinterpret_cast<MemoryHandle>(1);
    EXPECT_EQ(orphan.Flatten(&image, nullptr, nullptr), VE_NO_IMAGE);
    EXPECT_EQ(image, nullptr);
}

// Two layers on a 24-bit canvas: an opaque bottom and a half-opaque, masked top.
TEST_F(ModelFrameCanvas, TwoLayersComposeAsTheFormulasSay)
{
    const uint32_t bottom = Bgr(20, 40, 60), top = Bgr(220, 120, 20);
    AddLayer(Solid24(4, 2, bottom), nullptr, {0, 0, 4, 2});
    // Right and bottom edges are exclusive. The upper layer takes columns 2 and 3 in all rows, the
    // lower one rows 0 and 1 in all columns, which gives four areas: (0,0) bottom alone, (3,1)
    // both, (2,3) top alone and (0,3) nothing.
    CLayer* upper = AddLayer(Solid24(2, 4, top), Level8(2, 4, 200), {2, 0, 4, 4});
    upper->SetOpacity(128);
    StatusControlBlock status;
    status.m_nTotal = 9;
    // The callback is a plain function pointer, so the lambda cannot capture and needs a static
    // counter. It is reset separately because a static is initialised only once, even if the test
    // is repeated in one process.
    static int calls = 0;
    calls = 0;
    status.m_pfnProgress = [](StatusControlBlock*) { return ++calls, 0; };
    MemoryHandle image = nullptr, mask = nullptr;
    ASSERT_EQ(Canvas().Flatten(&image, &mask, &status), VE_SUCCESS);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(status.m_nPosition, 9);
    // Fixes the upper layer's mask 200 and opacity 128. The caller gives the channel value already
    // there, its coverage (255 over the bottom layer, 0 over nothing) and the upper layer's
    // channel value.
    auto channel = [](int d, int md, int s, int* coverage) {
        return NormalOver(d, md, s, 200, 128, coverage);
    };
    int both = 0, alone = 0;
    uint32_t overBottom = Bgr(channel(20, 255, 220, &both), channel(40, 255, 120, &both),
                              channel(60, 255, 20, &both));
    uint32_t overNothing =
        Bgr(channel(0, 0, 220, &alone), channel(0, 0, 120, &alone), channel(0, 0, 20, &alone));
    auto pixels = BlockBytes(image), coverage = BlockBytes(mask);
    EXPECT_EQ(test_dibs::PixelAt(pixels, 0, 0), bottom);
    EXPECT_EQ(test_dibs::PixelAt(coverage, 0, 0), 255u);
    EXPECT_EQ(test_dibs::PixelAt(pixels, 3, 1), overBottom);
    EXPECT_EQ(test_dibs::PixelAt(coverage, 3, 1), static_cast<uint32_t>(both));
    EXPECT_EQ(test_dibs::PixelAt(pixels, 2, 3), overNothing);
    EXPECT_EQ(test_dibs::PixelAt(coverage, 2, 3), static_cast<uint32_t>(alone));
    EXPECT_EQ(alone, T(200, 128));
    EXPECT_EQ(test_dibs::PixelAt(coverage, 0, 3), 0u);

    // A picked colour equals the composed one.
    WORD index = 0, cover = 0;
    // The expected pixel has red in bits 16 to 23, while the picked colour has it in the low byte,
    // so the channels are taken apart and put together again.
    EXPECT_EQ(Canvas().GetColourAt(3, 1, &index, &cover),
              RGB((overBottom >> 16) & 0xFF, (overBottom >> 8) & 0xFF, overBottom & 0xFF));
    EXPECT_EQ(cover, both);
    // 0xFFFF means that there is no palette index, as on this 24-bit canvas.
    EXPECT_EQ(index, 0xFFFF);
    EXPECT_EQ(Canvas().GetColourAt(2, 3, nullptr, &cover),
              RGB((overNothing >> 16) & 0xFF, (overNothing >> 8) & 0xFF, overNothing & 0xFF));
    EXPECT_EQ(cover, alone);

    // Without the mask the image is laid over white by its coverage.
    MemoryHandle finished = nullptr;
    ASSERT_EQ(Canvas().Flatten(&finished, nullptr, nullptr), VE_SUCCESS);
    auto over = BlockBytes(finished);
    EXPECT_EQ(test_dibs::PixelAt(over, 0, 0), bottom);
    EXPECT_EQ(test_dibs::PixelAt(over, 0, 3), Bgr(255, 255, 255));
    // Blue 220 is mixed with white by the coverage, and adding 128 before dividing by 255 rounds
    // to nearest. With a coverage of 100 it would be (22000 + 39525 + 128) / 255 = 241.
    int white = (220 * alone + 255 * (255 - alone) + 128) / 255;
    EXPECT_EQ(test_dibs::PixelAt(over, 2, 3) & 0xFF, static_cast<uint32_t>(white));
    model_test::FreeBlock(finished);
    model_test::FreeBlock(image);
    model_test::FreeBlock(mask);
}

TEST_F(ModelFrameCanvas, PickedColourFollowsTheLayerMask)
{
    CLayer* layer = AddLayer(Solid24(4, 4, Bgr(90, 80, 70)), Level8(4, 4, 201), {0, 0, 4, 4});
    // The layer mask covers only the middle 2 by 2 pixels, so (1,1) is inside it and (0,0) is
    // outside although the picture reaches there.
    RECT rect = {1, 1, 3, 3};
    ASSERT_TRUE(layer->SetLayerMask(Level8(2, 2, 127), &rect));
    MemoryHandle image = nullptr, mask = nullptr;
    Flatten(&image, &mask);
    auto coverage = BlockBytes(mask);
    WORD cover = 0;
    Canvas().GetColourAt(1, 1, nullptr, &cover);
    // Picking works out a single point and Flatten a whole bitmap; both must combine the layer's
    // own mask and its layer mask alike.
    EXPECT_EQ(cover, test_dibs::PixelAt(coverage, 1, 1));
    EXPECT_EQ(cover, T(201, 127));
    Canvas().GetColourAt(0, 0, nullptr, &cover);
    EXPECT_EQ(cover, 0) << "outside the layer mask with show-outside 0";
    model_test::FreeBlock(image);
    model_test::FreeBlock(mask);
}

TEST_F(ModelFrameCanvas, ColourOutsideEveryLayer)
{
    AddLayer(Solid24(1, 1, Bgr(1, 2, 3)), nullptr, {0, 0, 1, 1});
    // The 7 shows that a miss writes the coverage as 0 instead of leaving the caller's value.
    WORD index = 0, cover = 7;
    EXPECT_EQ(Canvas().GetColourAt(3, 3, &index, &cover), 0u);
    EXPECT_EQ(cover, 0);
    EXPECT_EQ(index, 0xFFFF);
}

TEST_F(ModelFrameCanvas, PaletteFlattenWithoutMaskFillsUncoveredPixelsWithWhite)
{
    SetFormat(4, 2, 4, false);
    std::vector<RGBQUAD> palette = PaletteWithWhiteAt(11);
    ASSERT_EQ(m_owner.format.SetPalette(palette.data(), 16), VE_SUCCESS);
    // The layer fills columns 0 and 1 only, so columns 2 and 3 have to be filled by Flatten
    // itself.
    AddLayer(Indexed(2, 2, 4, [](int64_t, int64_t) { return 3u; }), nullptr, {0, 0, 2, 2});
    MemoryHandle image = nullptr;
    ASSERT_EQ(Canvas().Flatten(&image, nullptr, nullptr), VE_SUCCESS);
    auto pixels = BlockBytes(image);
    EXPECT_EQ(test_dibs::HeaderOf(pixels).biBitCount, 4);
    EXPECT_EQ(test_dibs::PixelAt(pixels, 1, 1), 3u);
    // Index 11 is where the near-white entry was put: on a palette canvas the fill is an index
    // into the canvas palette, not a colour.
    EXPECT_EQ(test_dibs::PixelAt(pixels, 2, 0), 11u);
    EXPECT_EQ(test_dibs::PixelAt(pixels, 3, 1), 11u);
    model_test::FreeBlock(image);

    MemoryHandle raised = nullptr, mask = nullptr;
    // Unlike Flatten, which kept 4 bits above, RenderToDib turns the same palette canvas into a
    // 24-bit picture.
    ASSERT_EQ(Canvas().RenderToDib(&raised, &mask, nullptr), VE_SUCCESS);
    EXPECT_EQ(test_dibs::HeaderOf(BlockBytes(raised)).biBitCount, 24);
    EXPECT_EQ(test_dibs::PixelAt(BlockBytes(mask), 1, 1), 255u);
    model_test::FreeBlock(raised);
    model_test::FreeBlock(mask);
}

TEST_F(ModelFrameCanvas, PaletteCanvasComposesEveryLayerWhateverTheRange)
{
    SetFormat(4, 1, 8, false);
    AddLayer(Indexed(4, 1, 8, [](int64_t, int64_t) { return 5u; }), nullptr, {0, 0, 4, 1});
    AddLayer(Indexed(2, 1, 8, [](int64_t, int64_t) { return 9u; }), nullptr, {2, 0, 4, 1});
    Buffers out({0, 0, 4, 1}, 8);
    ASSERT_EQ(Canvas().ComposeLayers(&out.imageDesc, &out.maskDesc, 1, 1, 1, out.rect, 1, false),
              VE_SUCCESS);
    // The upper layer starts at column 2, so a 5 here can come only from layer 0, which a range
    // starting at 1 would leave out.
    EXPECT_EQ(out.Pixel(0, 0), 5u);
    EXPECT_EQ(out.Pixel(3, 0), 9u);
}

TEST_F(ModelFrameCanvas, TrueColourCanvasComposesOnlyTheRange)
{
    AddLayer(Solid24(4, 4, Bgr(5, 5, 5)), nullptr, {0, 0, 4, 4});
    AddLayer(Solid24(2, 2, Bgr(9, 9, 9)), nullptr, {0, 0, 2, 2});
    AddLayer(Solid24(1, 1, Bgr(7, 7, 7)), nullptr, {3, 3, 4, 4})->SetVisible(0);
    Buffers out({0, 0, 4, 4}, 24);
    ASSERT_EQ(Canvas().ComposeLayers(&out.imageDesc, &out.maskDesc, 1, 3, 1, out.rect, 1, true),
              VE_SUCCESS);
    // Both layers cover this pixel with full coverage, and the 9 comes from layer 1, the only
    // visible layer in the range.
    EXPECT_EQ(out.Pixel(0, 0), Bgr(9, 9, 9));
    EXPECT_EQ(out.Mask(3, 3), 0) << "layer 0 is outside the range, layer 2 is hidden";
}

TEST_F(ModelFrameCanvas, ComposeRegion)
{
    AddLayer(Solid24(4, 4, Bgr(5, 6, 7)), nullptr, {0, 0, 4, 4});
    // Two rows of two 3-byte pixels, 12 bytes with no padding to a DWORD boundary. The 0xAA
    // filling makes a byte that was not written show up.
    std::vector<BYTE> image(2 * 3 * 2, 0xAA), mask(2 * 2, 0xAA);
    // Packed rows (stride 0) and a clear first.
    ASSERT_EQ(Canvas().ComposeRegion(image.data(), mask.data(), {1, 1, 3, 3}, 0, 0, 1, 0, -1, true),
              VE_SUCCESS);
    EXPECT_EQ(image, (std::vector<BYTE>{5, 6, 7, 5, 6, 7, 5, 6, 7, 5, 6, 7}));
    EXPECT_EQ(mask, (std::vector<BYTE>{255, 255, 255, 255}));
    // The mask is filled again so that the zeros below must come from the clear and not from the
    // previous call.
    std::fill(mask.begin(), mask.end(), 0xAA);
    EXPECT_EQ(Canvas().ComposeRegion(image.data(), mask.data(), {1, 1, 3, 3}, 0, 0, 1, 1, -1, true),
              VE_SUCCESS);
    EXPECT_EQ(mask, (std::vector<BYTE>{0, 0, 0, 0})) << "no layer from 1 on";
    // Left equals right, so the rectangle is empty. That counts as success, not as a bad
    // parameter.
    EXPECT_EQ(
        Canvas().ComposeRegion(image.data(), mask.data(), {1, 1, 1, 3}, 0, 0, 1, 0, -1, false),
        VE_SUCCESS);
    SetFormat(4, 4, 8, false);
    EXPECT_EQ(Canvas().ComposeRegion(image.data(), mask.data(), {1, 1, 3, 3}, 0, 0, 1, 0, -1, true),
              VE_INVALID_PARAMETER);
    CFrameCanvas orphan;
    EXPECT_EQ(orphan.ComposeRegion(image.data(), mask.data(), {1, 1, 3, 3}, 0, 0, 1, 0, -1, true),
              VE_NO_IMAGE);
}

TEST_F(ModelFrameCanvas, ReducedCompositionThroughTheComposer)
{
    // Blue is x * 16 + y, different for each of the 16 pixels, so a wrong source pixel cannot pass
    // unnoticed.
    auto colour = [](int64_t x, int64_t y) { return Bgr(int(x * 16 + y), 0, 1); };
    AddLayer(Picture24(4, 4, colour), nullptr, {0, 0, 4, 4});
    // The rectangle stays 4 by 4 in canvas units while the buffer has only 2 by 2 pixels, matching
    // the reduction by two asked for with -2.
    Buffers out({0, 0, 4, 4}, 24, 2, 2);
    ASSERT_EQ(Canvas().GetComposer().Compose(&Canvas(), out.image.data(), out.mask.data(), out.rect,
                                             true, 1, true, -2),
              VE_SUCCESS);
    // Reduction picks a pixel and does not average: output (1,1) is canvas (2,2) with blue 34,
    // while the mean of its 2 by 2 group would be 42.5.
    for (LONG y = 0; y < 2; ++y) {
        for (LONG x = 0; x < 2; ++x)
            EXPECT_EQ(out.Pixel(x, y), colour(2 * x, 2 * y)) << x << "," << y;
    }
}

TEST_F(ModelFrameCanvas, PalettePointNeedsFullCoverage)
{
    SetFormat(2, 1, 8, false);
    std::vector<RGBQUAD> palette = model_test::Colours(256, 5);
    ASSERT_EQ(m_owner.format.SetPalette(palette.data(), 256), VE_SUCCESS);
    MemoryHandle indices = Indexed(2, 1, 8, [](int64_t x, int64_t) { return 40u + uint32_t(x); });
    std::vector<uint8_t> bytes = BlockBytes(indices);
    // The colour table follows the 40-byte header. It is read from the copy in bytes, which must
    // therefore stay alive as long as table is used.
    const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(bytes.data() + 40);
    AddLayer(indices, Grey8(2, 1, [](int64_t x, int64_t) { return x == 0 ? 254u : 255u; }),
             {0, 0, 2, 1});
    WORD index = 0, cover = 0;
    EXPECT_EQ(Canvas().GetColourAt(0, 0, &index, &cover), 0u) << "every mask below 255";
    // The expected colour is entry 41 of the layer image's own table, since the image holds index
    // 40 at x = 0 and 41 at x = 1.
    EXPECT_EQ(Canvas().GetColourAt(1, 0, &index, &cover),
              RGB(table[41].rgbRed, table[41].rgbGreen, table[41].rgbBlue));
    EXPECT_EQ(index, 41);
    // A covered point on a palette canvas reports 0xFFFF, where a 24-bit canvas reports up to 255.
    // Callers must not compare the two scales directly.
    EXPECT_EQ(cover, 0xFFFF);
}

TEST_F(ModelFrameCanvas, CloneCopiesPaletteLayersAndSettings)
{
    AddLayer(Solid24(2, 2, Bgr(1, 2, 3)), nullptr, {0, 0, 2, 2})->SetName("base");
    Canvas().GetLayers().SetCurrent(0);
    LOGPALETTE description = {0x300, 1, {{10, 20, 30, 0}}};
    auto* palette = new CPalette;
    ASSERT_TRUE(palette->CreatePalette(&description));
    Canvas().SetDisplayPalette(palette);
    Canvas().GetSettingsBlock()[100] = 42;
    Canvas().SetScale(96.0);
    Canvas().GetNamedEntries()->AppendFirst(new CNamedEntry("extra", Level8(1, 1, 9), nullptr, 3));
    CFrameCanvas* copy = Canvas().Clone();
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->GetDisplayPalette(), nullptr);
    // The clone needs a palette object of its own; with a shared one, a change made through either
    // canvas would show in both.
    EXPECT_NE(copy->GetDisplayPalette(), palette);
    PALETTEENTRY entry = {};
    EXPECT_EQ(copy->GetDisplayPalette()->GetPaletteEntries(0, 1, &entry), 1u);
    EXPECT_EQ(entry.peRed, 10);
    EXPECT_EQ(entry.peBlue, 30);
    EXPECT_EQ(copy->GetSettingsBlock()[100], 42);
    EXPECT_EQ(copy->GetScale(), 96.0);
    // The owner is the one thing shared: the clone points to the same owner and does not copy it.
    EXPECT_EQ(copy->GetOwner(), &m_owner);
    ASSERT_EQ(copy->GetLayerCount(), 1);
    EXPECT_EQ(copy->GetLayers().GetEntry(0)->GetName(), CString("base"));
    // Each copied layer has to point back to the new canvas. A pointer left on the source would
    // tie the clone to a canvas that may be gone first.
    EXPECT_EQ(copy->GetLayers().GetEntry(0)->GetCanvas(), copy);
    EXPECT_EQ(copy->GetLayers().GetCurrent(), 0);
    EXPECT_EQ(copy->GetNamedEntries()->GetFirstList().GetCount(), 1);
    delete copy;
}

TEST_F(ModelFrameCanvas, MemoryUseAddsTheLayers)
{
    MemoryHandle image = Solid24(3, 3, 0), mask = Level8(3, 3, 255);
    // The sizes are asked of the allocator instead of being worked out from 3 by 3 pixels, so
    // headers, row padding and rounding of the block are included.
    unsigned long bytes =
        PLK_GlobalSize(image, "test", __LINE__) + PLK_GlobalSize(mask, "test", __LINE__);
    AddLayer(image, mask, {0, 0, 3, 3});
    CMemoryUseRecord record;
    Canvas().AddMemoryUse(&record);
    // The table of 100 layer pointers counts in full although a single layer is present.
    EXPECT_EQ(record.m_nObjectBytes,
              sizeof(CFrameCanvas) + 100 * sizeof(CLayer*) + sizeof(CRasterLayer));
    EXPECT_EQ(record.m_nHandleBytes, bytes);
    Canvas().SetDisplayPalette(new CPalette);
    CMemoryUseRecord withPalette;
    Canvas().AddMemoryUse(&withPalette);
    EXPECT_EQ(withPalette.m_nObjectBytes, record.m_nObjectBytes + sizeof(CPalette));
}

TEST_F(ModelFrameCanvas, PrepareSetsTheSingleImageFlagAndThePalette)
{
    CLayer* layer = AddLayer(Solid24(4, 4, 0), nullptr, {0, 0, 4, 4});
    EXPECT_EQ(Canvas().Prepare(), VE_SUCCESS);
    EXPECT_EQ(Canvas().GetSingleImageFlag(), 1);
    EXPECT_EQ(Canvas().GetSingleLayerFlag(), 1);
    // This mask is 255 throughout and hides nothing, yet both flags drop: having a mask is what
    // counts, not its values. The flags are read after a new Prepare.
    layer->SetMask(Level8(4, 4, 255));
    Canvas().Prepare();
    EXPECT_EQ(Canvas().GetSingleImageFlag(), 0);
    EXPECT_EQ(Canvas().GetSingleLayerFlag(), 0);

    // A palette canvas without a palette takes the first layer's.
    Canvas().GetLayers().RemoveRange(0, 1);
    SetFormat(2, 2, 4, false);
    AddLayer(Indexed(2, 2, 4, [](int64_t, int64_t) { return 1u; }), nullptr, {0, 0, 2, 2});
    EXPECT_EQ(Canvas().GetPaletteCount(), 0);
    EXPECT_EQ(Canvas().Prepare(), VE_SUCCESS);
    // A 4-bit image has 16 colours, and after Prepare the canvas has taken them over from the
    // layer.
    EXPECT_EQ(Canvas().GetPaletteCount(), 16);
    Canvas().GetLayers().RemoveRange(0, 1);
    // Takes away the palette that the Prepare above stored. With the layers gone too, there is no
    // source left to take one from.
    m_owner.format.SetPalette(nullptr, 0);
    EXPECT_EQ(Canvas().Prepare(), VE_INVALID_PARAMETER) << "no layer has an image";
}

namespace {
std::vector<VeloqErrorCode> g_shown;
void RecordShown(VeloqErrorCode code, const char*)
{
    // Only the code is kept; the order of the entries tells which layer was called when.
    g_shown.push_back(code);
}
} // namespace

TEST_F(ModelFrameCanvas, RefreshPassesShowErrorsAndGoOn)
{
    struct Failing : CLayer
    {
        // Activate and Deactivate fail with different codes, so the recorded list shows which of
        // the two was called on each layer.
        VeloqErrorCode Activate() override { return VE_OPERATION_FAILED; }
        VeloqErrorCode Deactivate() override { return VE_NO_IMAGE; }
    };
    for (int i = 0; i < 3; ++i) {
        auto* layer = new Failing;
        ASSERT_TRUE(Canvas().AddLayer(layer));
    }
    // With layer 1 current out of three, the refresh must deactivate layer 0, activate layer 1 and
    // deactivate layer 2, which is the sequence of codes expected below.
    Canvas().GetLayers().SetCurrent(1);
    g_shown.clear();
    // The display function is a global setting, so the previous one is kept and put back at the
    // end; otherwise later tests would report into g_shown.
    ModelErrorDisplay previous = SetModelErrorDisplay(RecordShown);
    EXPECT_EQ(Canvas().RefreshLayerStates(), VE_SUCCESS);
    EXPECT_EQ(g_shown,
              (std::vector<VeloqErrorCode>{VE_NO_IMAGE, VE_OPERATION_FAILED, VE_NO_IMAGE}));
    g_shown.clear();
    // Here the failure is also returned, unlike in RefreshLayerStates, but only after all three
    // layers were tried, as the three recorded codes show.
    EXPECT_EQ(Canvas().ReactivateLayers(), VE_OPERATION_FAILED);
    EXPECT_EQ(g_shown.size(), 3u);
    SetModelErrorDisplay(previous);
}

TEST_F(ModelFrameCanvas, OneHundredLayersAtMost)
{
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(Canvas().AddLayer(new CLayer));
    // The 101st layer can be a local object because a refused layer stays with the caller, whereas
    // the accepted ones are made with new and not deleted here.
    CLayer extra;
    EXPECT_FALSE(Canvas().AddLayer(&extra));
    EXPECT_EQ(Canvas().GetLayerCount(), 100);
}

TEST_F(ModelFrameCanvas, ConformLayersBringsEveryLayerToTheCanvas)
{
    AddLayer(Solid24(2, 2, Bgr(1, 2, 3)), nullptr, {1, 1, 3, 3});
    ASSERT_EQ(Canvas().ConformLayers(RGB(200, 100, 50)), VE_SUCCESS);
    CLayer* layer = Canvas().GetLayers().GetEntry(0);
    EXPECT_EQ(CRect(layer->Position()), CRect(0, 0, 4, 4));
    // The old picture keeps its place on the canvas: its pixel (0,0) is now at (1,1), because the
    // layer began at (1,1) before it grew.
    EXPECT_EQ(PixelOf(layer->GetImage(), 1, 1), Bgr(1, 2, 3));
    // The new border has the colour passed in, RGB(200, 100, 50), which reads back as Bgr(50, 100,
    // 200) in the bitmap.
    EXPECT_EQ(PixelOf(layer->GetImage(), 0, 0), Bgr(50, 100, 200));
}

} // namespace

namespace {

using namespace canvas_test;

// An adjustment layer that inverts what lies below it where its layer mask lets it.
class NegativeLayer : public CLayer
{
  public:
    NegativeLayer()
    {
        SetKind(kKindAdjustment);
        for (int i = 0; i < 256; ++i)
            m_table[i] = static_cast<BYTE>(255 - i);
        m_record.type = kAdjustNegative;
        // The record points into this same object, so it is valid only as long as the layer lives,
        // and a member-wise copy would still point to the first layer's table.
        m_record.singleTable = m_table;
    }
    // Hands out the layer's own record; the caller gets a pointer to a member and must not free
    // it.
    const AdjustmentRecord* GetAdjustment() const override { return &m_record; }
    BYTE m_table[256];
    AdjustmentRecord m_record = {};
};

TEST_F(ModelFrameCanvas, PickedColourRunsAdjustmentLayers)
{
    AddLayer(Solid24(4, 4, 0x102030), nullptr, {0, 0, 4, 4});
    auto* negative = new NegativeLayer;
    // The layer has no layer mask, so the whole canvas counts as outside one, and this setting
    // alone decides whether the adjustment applies.
    negative->SetShowOutside(1);
    ASSERT_TRUE(Canvas().AddLayer(negative));
    WORD cover = 0;
    // Each channel goes through the table: 0x10, 0x20 and 0x30 become 0xEF, 0xDF and 0xCF.
    EXPECT_EQ(Canvas().GetColourAt(1, 1, nullptr, &cover), RGB(255 - 0x10, 255 - 0x20, 255 - 0x30));
    // The coverage is still that of the opaque picture below; the adjustment changes colours only.
    EXPECT_EQ(cover, 255);
    negative->SetShowOutside(0);
    EXPECT_EQ(Canvas().GetColourAt(1, 1, nullptr, &cover), RGB(0x10, 0x20, 0x30))
        << "no layer mask and show-outside 0: the adjustment covers nothing";
}

TEST_F(ModelFrameCanvas, ProxyModeReadsTheProxyAlone)
{
    struct Proxy : CLayer
    {
        Proxy() : CLayer(0, 1) {}
    };
    AddLayer(Solid24(4, 4, 0x010203), nullptr, {0, 0, 4, 4});
    auto* proxy = new Proxy;
    proxy->SetImage(Solid24(2, 2, 0x0A0B0C));
    // The proxy takes the lower right quarter, so (3,3) lies in it and (0,0) does not.
    proxy->SetPosition({2, 2, 4, 4});
    ASSERT_TRUE(Canvas().GetLayers().InstallProxy(proxy));
    Canvas().SetProxyMode(1);
    WORD cover = 0;
    EXPECT_EQ(Canvas().GetColourAt(3, 3, nullptr, &cover), RGB(0x0A, 0x0B, 0x0C));
    EXPECT_EQ(cover, 0xFFFF);
    // The ordinary layer does cover (0,0), so the 0 proves that it is not consulted in proxy mode.
    EXPECT_EQ(Canvas().GetColourAt(0, 0, nullptr, &cover), 0u) << "outside the proxy";
    // One unmasked layer filling the canvas would otherwise set this flag; proxy mode keeps it at
    // 0.
    EXPECT_EQ(Canvas().UpdateSingleLayerFlag(), 0);
    // The proxy holds no layer, so it cannot be restored; the list deletes it.
}

TEST_F(ModelFrameCanvas, CopyFromDuplicatesTheTilesAndTheAuxiliaryBitmap)
{
    Canvas().SetAuxiliaryBitmap(Level8(2, 2, 3));
    Canvas().SetTileCount(2);
    // The temporary array lasts until the end of this statement, so the address given to Take is
    // good for the call only.
    Canvas().GetTile(0).m_image.Take(std::array<MemoryHandle, 1>{Level8(3, 3, 1)}.data());
    Canvas().GetTile(0).m_rect = {0, 0, 3, 3};
    // This tile gets a rectangle but no picture, which makes CopyFrom deal with an empty tile
    // beside a filled one.
    Canvas().GetTile(1).m_rect = {1, 1, 2, 2};
    CFrameCanvas copy;
    ASSERT_EQ(copy.CopyFrom(Canvas()), VE_SUCCESS);
    EXPECT_NE(copy.GetAuxiliaryBitmap(), Canvas().GetAuxiliaryBitmap());
    // Different handles with equal bytes: the bitmap was duplicated, not shared. The picture of
    // tile 0 is checked in the same way.
    EXPECT_EQ(BlockBytes(copy.GetAuxiliaryBitmap()), BlockBytes(Canvas().GetAuxiliaryBitmap()));
    ASSERT_EQ(copy.GetTileCount(), 2);
    EXPECT_NE(copy.GetTile(0).m_image.GetHandle(), Canvas().GetTile(0).m_image.GetHandle());
    EXPECT_EQ(BlockBytes(copy.GetTile(0).m_image.GetHandle()),
              BlockBytes(Canvas().GetTile(0).m_image.GetHandle()));
    EXPECT_NE(copy.GetTile(1).m_image.GetHandle(), nullptr) << "made at the format's size";
    EXPECT_EQ(copy.CheckTiles(), VE_SUCCESS);
    // A 1 by 1 picture exactly fits the rectangle {1, 1, 2, 2}, so the check passes until the
    // rectangle grows to 4 by 4 below.
    Canvas().GetTile(1).m_image.Take(std::array<MemoryHandle, 1>{Level8(1, 1, 1)}.data());
    EXPECT_EQ(Canvas().CheckTiles(), VE_SUCCESS);
    Canvas().GetTile(1).m_rect = {1, 1, 5, 5};
    EXPECT_EQ(Canvas().CheckTiles(), VE_INVALID_PARAMETER)
        << "a picture smaller than its rectangle";
}

} // namespace

namespace {

using namespace canvas_test;

TEST_F(ModelFrameCanvas, PickingAgreesWithFlatteningWhenTheLayerMaskMissesThePicture)
{
    for (int show = 0; show < 2; ++show) {
        SCOPED_TRACE(show);
        CLayer* layer = AddLayer(Solid24(2, 2, 0x0000FF), nullptr, {0, 0, 2, 2});
        // The layer mask lies at pixel (3,3) alone and does not touch the picture, which ends at
        // column and row 1. The setting for outside the mask therefore governs the whole picture.
        RECT rect = {3, 3, 4, 4};
        layer->SetLayerMask(Level8(1, 1, 255), &rect);
        layer->SetShowOutside(show);
        CLayerProperties& fill = layer->GetFill();
        fill.SetActive(true);
        fill.SetValue(255);
        // The fill's mask is the bottom row across the full width, so the fill reaches pixels that
        // the picture does not.
        fill.SetMask(Level8(4, 1, 255), {0, 3, 4, 4});
        MemoryHandle image = nullptr, mask = nullptr;
        Flatten(&image, &mask);
        auto coverage = BlockBytes(mask);
        // The four points are the picture at (0,0), the fill row at (0,3) and (2,3), and (2,0)
        // where neither lies. None of them is (3,3), the one pixel inside the layer mask.
        for (LONG x : {0, 2}) {
            for (LONG y : {0, 3}) {
                WORD cover = 0;
                Canvas().GetColourAt(x, y, nullptr, &cover);
                EXPECT_EQ(cover, test_dibs::PixelAt(coverage, x, y)) << x << "," << y;
            }
        }
        // This pixel is in the fill row but outside the layer mask, so the fill shows at full
        // coverage with show-outside 1 and not at all with 0.
        EXPECT_EQ(test_dibs::PixelAt(coverage, 0, 3), show ? 255u : 0u) << "the fill";
        model_test::FreeBlock(image);
        model_test::FreeBlock(mask);
        // Removes the layer so that the second pass starts from an empty canvas; otherwise the
        // first pass's layer would lie beneath the new one.
        Canvas().GetLayers().RemoveRange(0, 1);
    }
}

} // namespace
