// The save preparation's conversions.

#include "canvas_fixture.h"

#include <model/dib_operations.h>
#include <model/image_conversions.h>
#include <model/image_services.h>

#include <gtest/gtest.h>
#include <vdibcore/status_control_block.h>

#include <string>
#include <vector>

namespace {

using canvas_test::Grey8;
using canvas_test::Indexed;
using canvas_test::Picture24;
using canvas_test::PixelOf;

// Checks the conversions an image goes through before it is saved: reduction to 256 colours,
// change to a described size, depth and colour table, the finishing step for grey images, and
// placement on a page. Small images are built from pixel functions, converted, and read back
// through ImageInfo or as raw block bytes. The conversions that produce an image return a new
// block and leave the source to the caller, so the tests free both. This log derives from the
// status block so that the text callback can reach its list through the block pointer it receives.
struct TextLog : StatusControlBlock
{
    std::vector<std::string> texts;
};

void Record(StatusControlBlock* block, const char* text)
{
    // The cast holds because the callback is installed only on a TextLog. A null text marks the
    // end of the progress report and is logged as a word of its own, so the test can check that it
    // comes last.
    static_cast<TextLog*>(block)->texts.push_back(text != nullptr ? text : "<end>");
}

// The colour of an 8-bit image's pixel through its table: blue | green << 8 | red << 16.
uint32_t ColourAt(MemoryHandle image, int64_t x, int64_t y)
{
    std::vector<uint8_t> bytes = test_dibs::BlockBytes(image);
    uint32_t index = test_dibs::PixelAt(bytes, x, y);
    // The table starts after the 40-byte header with 4 bytes an entry, stored as blue, green, red
    // and a reserved byte.
    const BYTE* entry = bytes.data() + 40 + 4 * index;
    return entry[0] | entry[1] << 8 | entry[2] << 16;
}

class ModelImageConversions : public model_test::ModelTest
{
  protected:
    void Free(MemoryHandle handle) { PLK_GlobalFree(handle, "test", __LINE__); }
};

TEST_F(ModelImageConversions, FewColoursKeepTheirValuesAt8Bits)
{
    auto colour = [](int64_t x, int64_t y) {
        // This gives five colours, black to 4 * 0x102030 = 0x4080C0. No channel overflows into its
        // neighbour, and five fit a 256-entry table, so they can be kept exactly.
        return static_cast<uint32_t>(0x102030 * ((x + y) % 5));
    };
    MemoryHandle image = Picture24(6, 4, colour);
    TextLog log;
    log.m_pfnText = Record;
    const char* const texts[3] = {"count", "choose", "map"};
    MemoryHandle result = nullptr;
    ASSERT_EQ(ReduceTo256Colours(image, &result, &log, texts), VE_SUCCESS);
    // One text is shown per stage, in the order of the array, followed by the end mark.
    EXPECT_EQ(log.texts, (std::vector<std::string>{"count", "choose", "map", "<end>"}));
    WORD bits = 0;
    ASSERT_EQ(ImageInfo(result, nullptr, nullptr, &bits, nullptr), VE_SUCCESS);
    EXPECT_EQ(bits, 8);
    // The comparison goes through the colour table, since the order in which colours get their
    // indices is not part of the contract.
    for (int64_t y = 0; y < 4; ++y)
        for (int64_t x = 0; x < 6; ++x)
            ASSERT_EQ(ColourAt(result, x, y), colour(x, y)) << x << "," << y;
    Free(result);
    Free(image);
}

TEST_F(ModelImageConversions, ManyColoursAreDitheredAndOtherDepthsRefused)
{
    MemoryHandle image = Picture24(
        30, 30, [](int64_t x, int64_t y) { return static_cast<uint32_t>(977 * (30 * y + x)); });
    MemoryHandle result = nullptr;
    ASSERT_EQ(ReduceTo256Colours(image, &result, nullptr, nullptr), VE_SUCCESS);
    int width = 0, height = 0;
    WORD bits = 0;
    ASSERT_EQ(ImageInfo(result, &width, &height, &bits, nullptr), VE_SUCCESS);
    EXPECT_EQ(width, 30);
    EXPECT_EQ(height, 30);
    EXPECT_EQ(bits, 8);
    Free(result);
    Free(image);
    MemoryHandle grey = Grey8(2, 2, [](int64_t, int64_t) { return 3; });
    EXPECT_EQ(ReduceTo256Colours(grey, &result, nullptr, nullptr), VE_INVALID_PARAMETER);
    // The variable still held the handle freed above, so a null here shows that a refused call
    // clears the output.
    EXPECT_EQ(result, nullptr);
    Free(grey);
}

TEST_F(ModelImageConversions, DescriptionGivesSizeDepthAndTable)
{
    MemoryHandle image =
        Picture24(4, 4, [](int64_t x, int64_t) { return x < 2 ? 0x101010u : 0xF0F0F0u; });
    // White comes first and black second, the reverse of the usual order, so the indices checked
    // below are right only if this very table was used.
    const RGBQUAD table[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
    ImageDescription wanted;
    wanted.bits = 8;
    // The source is 4 x 4, so the width doubles while the height halves; the proportions are not
    // kept.
    wanted.width = 8;
    wanted.height = 2;
    wanted.palette = table;
    wanted.paletteSize = 2;
    MemoryHandle result = nullptr;
    ASSERT_EQ(ConvertToDescription(image, wanted, &result), VE_SUCCESS);
    int width = 0, height = 0;
    WORD bits = 0;
    ASSERT_EQ(ImageInfo(result, &width, &height, &bits, nullptr), VE_SUCCESS);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(PixelOf(result, 0, 0), 1u); // dark: black
    EXPECT_EQ(PixelOf(result, 7, 1), 0u); // light: white
    Free(result);
    // The first has a depth that is not supported, the second a width of 0.
    for (ImageDescription bad :
         {ImageDescription{16, 4, 4, nullptr, 0}, ImageDescription{8, 0, 4, nullptr, 0}})
        EXPECT_EQ(ConvertToDescription(image, bad, &result), VE_INVALID_PARAMETER);
    wanted = ImageDescription{24, 4, 4, nullptr, 0};
    ASSERT_EQ(ConvertToDescription(image, wanted, &result), VE_SUCCESS);
    // With the source's own size and depth, the new block matches it byte for byte.
    EXPECT_EQ(test_dibs::BlockBytes(result), test_dibs::BlockBytes(image));
    Free(result);
    Free(image);
}

TEST_F(ModelImageConversions, FinishingStepAcceptsOnlyGreyImages)
{
    MemoryHandle grey = Grey8(2, 2, [](int64_t, int64_t) { return 9; });
    EXPECT_EQ(FinishGreyImage(grey), VE_SUCCESS);
    std::vector<uint8_t> bytes = test_dibs::BlockBytes(grey);
    // Offset 32 is biClrUsed in the header, low byte first, so 0 and 1 read as 256: the finished
    // image states its full table explicitly.
    EXPECT_EQ(bytes[32], 0);
    EXPECT_EQ(bytes[33], 1); // 256
    MemoryHandle coloured = Indexed(2, 2, 8, [](int64_t, int64_t) { return 1; });
    std::vector<uint8_t> before = test_dibs::BlockBytes(coloured);
    EXPECT_EQ(FinishGreyImage(coloured), VE_INVALID_PARAMETER);
    // The refusal comes before any write, so the coloured image keeps its header as it was.
    EXPECT_EQ(test_dibs::BlockBytes(coloured), before);
    Free(grey);
    Free(coloured);
}

TEST_F(ModelImageConversions, PageCentresTheImageOnWhite)
{
    test_dibs::DibSpec spec;
    spec.width = 20;
    spec.height = 10;
    spec.bits = 1;
    spec.colours = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    MemoryHandle image = test_dibs::MakeDib(spec); // all black
    MemoryHandle page = nullptr;
    ASSERT_EQ(MakePageImage(image, &page), VE_SUCCESS);
    int width = 0, height = 0;
    ASSERT_EQ(ImageInfo(page, &width, &height, nullptr, nullptr), VE_SUCCESS);
    EXPECT_EQ(width, kPageWidth);
    EXPECT_EQ(height, kPageHeight);
    EXPECT_EQ(PixelOf(page, 0, 0), 1u);
    // The 20 x 10 image covers columns 350 to 369 and rows 283 to 292. Its corners have index 0,
    // and the pixels just left and right of it have the background's index 1, so an offset of one
    // column would show.
    EXPECT_EQ(PixelOf(page, 350, 283), 0u);
    EXPECT_EQ(PixelOf(page, 349, 283), 1u);
    EXPECT_EQ(PixelOf(page, 369, 292), 0u);
    EXPECT_EQ(PixelOf(page, 370, 292), 1u);
    Free(page);
    // Only the width changes, so it alone is the reason for the refusal: a picture too wide for
    // the page is not shrunk or cut.
    spec.width = 721;
    MemoryHandle wide = test_dibs::MakeDib(spec);
    EXPECT_EQ(MakePageImage(wide, &page), VE_INVALID_PARAMETER);
    Free(wide);
    Free(image);
}

} // namespace
