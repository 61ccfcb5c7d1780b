// Scaling, fitting and depth changes of the main program, the resampler stand-in for palette
// images and the error display a resampler's failure goes to.
#include "model_fixture.h"

#include <model/dib_operations.h>
#include <model/model_host.h>
#include <model/palette_resampler.h>

#include <vdib/resample.h>
#include <vdibcore/status_control_block.h>

#include <cstring>
#include <string>

namespace {

using namespace model_test;
using test_dibs::HeaderOf;
using test_dibs::Noise;
using test_dibs::PixelAt;

struct ShownError
{
    VeloqErrorCode code;
    std::string caption;
};

std::vector<ShownError>& Shown()
{
    static std::vector<ShownError> shown;
    return shown;
}

void RecordError(VeloqErrorCode code, const char* caption)
{
    Shown().push_back({code, caption ? caption : ""});
}

// Scaling tests watch what the model shows.
class ModelScaling : public ModelTest
{
  protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        Shown().clear();
        m_previous = SetModelErrorDisplay(RecordError);
    }
    void TearDown() override
    {
        SetModelErrorDisplay(m_previous);
        ModelTest::TearDown();
    }

  private:
    ModelErrorDisplay m_previous = nullptr;
};

MemoryHandle Noisy(int32_t width, int32_t height, uint16_t bits, uint32_t salt = 0)
{
    DibSpec spec{.width = width, .height = height, .bits = bits};
    if (bits <= 8)
        spec.colours = Colours(1 << bits, salt);
    uint32_t top = bits == 24 ? 0xFFFFFF : (1u << bits) - 1;
    spec.pixel = [=](int64_t x, int64_t y) { return Noise(x, y, salt) & top; };
    return MakeDib(spec);
}

struct ScaleCase
{
    const char* name;
    uint16_t bits;
    SIZE image;
    SIZE requested;
    BOOL keepAspect;
    SIZE expected;
};

class ModelScaleDib : public ModelScaling, public testing::WithParamInterface<ScaleCase>
{
};

TEST_P(ModelScaleDib, NewSizeFollowsTheAspectRule)
{
    const ScaleCase& c = GetParam();
    MemoryHandle image = Noisy(c.image.cx, c.image.cy, c.bits, 3);
    auto before = BlockBytes(image);
    MemoryHandle result = reinterpret_cast<MemoryHandle>(uintptr_t{0xDEAD});
    ASSERT_EQ(ScaleDib(image, c.requested.cx, c.requested.cy, &result, c.keepAspect), VE_SUCCESS);
    ASSERT_NE(result, nullptr);
    SIZE size = GetDibSizeFromHandle(result);
    EXPECT_EQ(size.cx, c.expected.cx);
    EXPECT_EQ(size.cy, c.expected.cy);
    EXPECT_EQ(GetDibBitCount(result), c.bits);
    EXPECT_TRUE(test_dibs::IsUnlocked(result));
    EXPECT_EQ(BlockBytes(image), before);
    EXPECT_TRUE(Shown().empty());
    FreeBlock(result);
    FreeBlock(image);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModelScaleDib,
    testing::Values(ScaleCase{"WideKeepsAspect", 24, {200, 100}, {50, 50}, TRUE, {50, 25}},
                    ScaleCase{"TallKeepsAspect", 24, {100, 200}, {50, 50}, TRUE, {25, 50}},
                    ScaleCase{"WithoutAspect", 24, {200, 100}, {50, 50}, FALSE, {50, 50}},
                    ScaleCase{"Enlarged", 24, {10, 20}, {30, 100}, TRUE, {30, 60}},
                    ScaleCase{"AtLeastOnePixel", 24, {300, 2}, {10, 10}, TRUE, {10, 1}},
                    ScaleCase{"ZeroRequestIsOne", 24, {8, 8}, {0, -4}, FALSE, {1, 1}},
                    ScaleCase{"PaletteKeepsAspect", 8, {200, 100}, {50, 50}, TRUE, {50, 25}},
                    ScaleCase{"Bits4", 4, {30, 10}, {9, 9}, TRUE, {9, 3}},
                    ScaleCase{"Bits1", 1, {16, 16}, {40, 20}, FALSE, {40, 20}}),
    [](const testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

TEST_F(ModelScaling, TheImagesOwnSizeMakesNothing)
{
    MemoryHandle image = Noisy(12, 7, 24);
    int live = LiveBlocks();
    MemoryHandle result = reinterpret_cast<MemoryHandle>(uintptr_t{0xDEAD});
    EXPECT_EQ(ScaleDib(image, 12, 7, &result, TRUE), VE_SUCCESS);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(LiveBlocks(), live);
    FreeBlock(image);
}

TEST_F(ModelScaling, TrueColourIsResampledByArea)
{
    MemoryHandle image = Noisy(40, 30, 24, 5);
    MemoryHandle scaled = nullptr;
    MemoryHandle reference = nullptr;
    ASSERT_EQ(ScaleDib(image, 17, 11, &scaled, FALSE), VE_SUCCESS);
    ASSERT_EQ(ResampleDib(nullptr, image, &reference, 17, 11), VE_SUCCESS);
    EXPECT_EQ(BlockBytes(scaled), BlockBytes(reference));
    FreeBlock(scaled);
    FreeBlock(reference);
    FreeBlock(image);
}

TEST_F(ModelScaling, PaletteImagesKeepTheirIndexesAndTable)
{
    // Two indexes far apart: an average of them would be neither.
    auto colours = Colours(256, 9);
    MemoryHandle image = MakeDib(
        {.width = 4, .height = 2, .bits = 8, .colours = colours, .pixel = [](auto x, auto y) {
             return (x + y) % 2 ? 200u : 3u;
         }});
    auto source = BlockBytes(image);
    MemoryHandle result = nullptr;
    ASSERT_EQ(ScaleDib(image, 8, 4, &result, FALSE), VE_SUCCESS);
    auto bytes = BlockBytes(result);
    EXPECT_EQ(std::memcmp(bytes.data() + 40, source.data() + 40, 1024), 0);
    // Doubled by nearest neighbour: every target pixel is its source pixel.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(PixelAt(bytes, x, y), PixelAt(source, x / 2, y / 2)) << x << "," << y;
    }
    FreeBlock(result);
    FreeBlock(image);
}

TEST_F(ModelScaling, AResamplerFailureIsShownWithItsOwnCode)
{
    // The palette resampler takes no 16-bit images.
    auto bytes = test_dibs::DibBytes({.width = 4, .height = 4, .bits = 16});
    MemoryHandle image = test_dibs::BlockOf(bytes);
    int live = LiveBlocks();
    MemoryHandle result = reinterpret_cast<MemoryHandle>(uintptr_t{0xDEAD});
    EXPECT_EQ(ScaleDib(image, 2, 2, &result, FALSE), VE_INVALID_PARAMETER);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(LiveBlocks(), live);
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].code, VE_INVALID_PARAMETER) << "not reported as out of memory";
    EXPECT_EQ(Shown()[0].caption, "Kinemo");
    FreeBlock(image);
}

class NamedApplication : public IModelApplication
{
  public:
    bool GetMmxSetting() const override { return true; }
    const char* GetAppName() const override { return "Test Editor"; }
};

TEST_F(ModelScaling, TheCaptionIsTheApplicationsName)
{
    NamedApplication application;
    IModelApplication* previous = SetModelApplication(&application);
    auto bytes = test_dibs::DibBytes({.width = 4, .height = 4, .bits = 32});
    MemoryHandle image = test_dibs::BlockOf(bytes);
    MemoryHandle result = nullptr;
    EXPECT_NE(ScaleDib(image, 2, 2, &result, FALSE), VE_SUCCESS);
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].caption, "Test Editor");
    // MMX on: true colour still scales (the area resampler has one path).
    MemoryHandle colour = Noisy(8, 8, 24);
    EXPECT_EQ(ScaleDib(colour, 4, 4, &result, FALSE), VE_SUCCESS);
    FreeBlock(result);
    SetModelApplication(previous);
    FreeBlock(colour);
    FreeBlock(image);
}

TEST_F(ModelScaling, ScaleDibRefusals)
{
    MemoryHandle result = reinterpret_cast<MemoryHandle>(uintptr_t{0xDEAD});
    EXPECT_EQ(ScaleDib(nullptr, 4, 4, &result, TRUE), VE_INVALID_PARAMETER);
    EXPECT_EQ(result, nullptr);
    MemoryHandle image = Noisy(4, 4, 24);
    EXPECT_EQ(ScaleDib(image, 4, 4, nullptr, TRUE), VE_INVALID_PARAMETER);
    // The resamplers take 16-bit sizes.
    EXPECT_EQ(ScaleDib(image, 70000, 4, &result, FALSE), VE_INVALID_PARAMETER);
    EXPECT_EQ(result, nullptr);
    FreeBlock(image);
}

TEST_F(ModelScaling, FitDibWithinScalesOnlyWhatDoesNotFit)
{
    struct Row
    {
        const char* name;
        SIZE image;
        SIZE limit;
        bool made;
        SIZE expected;
    };
    const Row rows[] = {
        {"fits", {20, 10}, {20, 10}, false, {0, 0}},
        {"fits easily", {5, 5}, {20, 10}, false, {0, 0}},
        {"too wide", {40, 10}, {20, 20}, true, {20, 5}},
        {"too tall", {10, 40}, {20, 20}, true, {5, 20}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryHandle image = Noisy(row.image.cx, row.image.cy, 24);
        MemoryHandle result = reinterpret_cast<MemoryHandle>(uintptr_t{0xDEAD});
        ASSERT_EQ(FitDibWithin(image, &result, row.limit.cx, row.limit.cy), VE_SUCCESS);
        EXPECT_EQ(result != nullptr, row.made);
        if (result != nullptr) {
            SIZE size = GetDibSizeFromHandle(result);
            EXPECT_EQ(size.cx, row.expected.cx);
            EXPECT_EQ(size.cy, row.expected.cy);
            FreeBlock(result);
        }
        FreeBlock(image);
    }
}

int CountReports(StatusControlBlock* block)
{
    ++block->m_nFrameCount;
    return 0;
}

TEST_F(ModelScaling, EnsureDib24ConvertsOnlyLowerDepths)
{
    MemoryHandle colour = Noisy(4, 3, 24);
    MemoryHandle result = reinterpret_cast<MemoryHandle>(uintptr_t{0xDEAD});
    int live = LiveBlocks();
    ASSERT_EQ(EnsureDib24(colour, &result, nullptr), VE_SUCCESS);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(LiveBlocks(), live);

    MemoryHandle palette = Noisy(4, 3, 4, 2);
    auto source = BlockBytes(palette);
    StatusControlBlock block;
    block.m_pfnProgress = CountReports;
    ASSERT_EQ(EnsureDib24(palette, &result, &block), VE_SUCCESS);
    EXPECT_GT(block.m_nFrameCount, 0) << "the status block was not handed on";
    auto bytes = BlockBytes(result);
    EXPECT_EQ(HeaderOf(bytes).biBitCount, 24);
    const auto* table = reinterpret_cast<const RGBQUAD*>(source.data() + 40);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            const RGBQUAD& entry = table[PixelAt(source, x, y)];
            uint32_t expected = entry.rgbBlue | entry.rgbGreen << 8 | entry.rgbRed << 16;
            EXPECT_EQ(PixelAt(bytes, x, y), expected);
        }
    }
    FreeBlock(result);

    // A block without a callback is not touched.
    StatusControlBlock silent;
    silent.m_nPosition = -3;
    ASSERT_EQ(EnsureDib24(palette, &result, &silent), VE_SUCCESS);
    EXPECT_EQ(silent.m_nPosition, -3);
    FreeBlock(result);

    EXPECT_EQ(EnsureDib24(nullptr, &result, nullptr), VE_INVALID_PARAMETER);
    EXPECT_EQ(EnsureDib24(palette, nullptr, nullptr), VE_INVALID_PARAMETER);
    FreeBlock(palette);
    FreeBlock(colour);
}

TEST_F(ModelScaling, ConvertDibDepthRaisesOrDuplicates)
{
    MemoryHandle image = Noisy(7, 3, 1, 4);
    auto source = BlockBytes(image);
    MemoryHandle result = nullptr;
    ASSERT_EQ(ConvertDibDepth(image, 8, &result, nullptr), VE_SUCCESS);
    auto raised = BlockBytes(result);
    EXPECT_EQ(HeaderOf(raised).biBitCount, 8);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(PixelAt(raised, x, y), PixelAt(source, x, y));
    }
    FreeBlock(result);

    // Not below the requested depth: a duplicate.
    for (int depth : {1, 0}) {
        ASSERT_EQ(ConvertDibDepth(image, depth, &result, nullptr), VE_SUCCESS);
        EXPECT_NE(result, image);
        EXPECT_EQ(BlockBytes(result), source);
        FreeBlock(result);
    }
    FreeBlock(image);
}

// ---- The palette resampler ----------------------------------------------------------------

class ModelPaletteResampler : public ModelTest
{
};

TEST_F(ModelPaletteResampler, NearestNeighbourOverEveryPaletteDepth)
{
    for (uint16_t bits : {1, 4, 8}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        MemoryHandle image = Noisy(6, 4, bits, bits);
        auto source = BlockBytes(image);
        MemoryHandle result = nullptr;
        ASSERT_EQ(ResamplePaletteDib(nullptr, image, &result, 12, 8), VE_SUCCESS);
        auto bytes = BlockBytes(result);
        BITMAPINFOHEADER header = HeaderOf(bytes);
        EXPECT_EQ(header.biWidth, 12);
        EXPECT_EQ(header.biHeight, 8);
        EXPECT_EQ(header.biBitCount, bits);
        size_t table = 4u << bits;
        EXPECT_EQ(std::memcmp(bytes.data() + 40, source.data() + 40, table), 0);
        // Doubled: each source pixel becomes a 2 x 2 square of its index.
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 12; ++x)
                EXPECT_EQ(PixelAt(bytes, x, y), PixelAt(source, x / 2, y / 2)) << x << "," << y;
        }
        FreeBlock(result);
        FreeBlock(image);
    }
}

TEST_F(ModelPaletteResampler, Refusals)
{
    MemoryHandle colour = Noisy(4, 4, 24);
    MemoryHandle palette = Noisy(4, 4, 8);
    MemoryHandle result = reinterpret_cast<MemoryHandle>(uintptr_t{0xDEAD});
    EXPECT_EQ(ResamplePaletteDib(nullptr, colour, &result, 2, 2), VE_INVALID_PARAMETER);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(ResamplePaletteDib(nullptr, palette, &result, 0, 2), VE_INVALID_PARAMETER);
    EXPECT_EQ(ResamplePaletteDib(nullptr, nullptr, &result, 2, 2), VE_INVALID_PARAMETER);
    EXPECT_EQ(ResamplePaletteDib(nullptr, palette, nullptr, 2, 2), VE_INVALID_PARAMETER);
    FreeBlock(colour);
    FreeBlock(palette);
}

} // namespace
