// The small picture services of the formats and dialogs: filled images, depth conversion, image
// information, layer images, transparency masks, block copies, merging through a mask and row
// walks.
#include "frame_fixture.h"

#include <model/image_services.h>

namespace {

using namespace model_test;

// Merging and composing build the division tables, which the fixture releases.
using ModelImageServices = FrameModelTest;

// Frees a block at the end of a scope.
struct Block
{
    // Stays null until a call stores a handle, so a Block given to a call that is refused has
    // nothing to free.
    MemoryHandle handle = nullptr;
    // A failed ASSERT returns from the test at once, and the destructor still frees the image
    // then. Each Block must be the only owner of its handle, because a copy of the struct would
    // free the same block again.
    ~Block()
    {
        if (handle != nullptr)
            FreeBlock(handle);
    }
};

// The two ways to fill take the colour differently: CreateDibFilled gets red, green and blue as
// separate arguments, FillDib gets one RGB value. FillDib is also told the size, and refuses when
// it does not match the image.
TEST_F(ModelImageServices, FilledImagesAndFilling)
{
    Block image;
    ASSERT_EQ(CreateDibFilled(&image.handle, 3, 2, 24, FALSE, 10, 20, 30), VE_SUCCESS);
    // 0x0A141E is 10, 20, 30 with red in the high byte, read at the last pixel of the 3 x 2 image.
    EXPECT_EQ(test_dibs::PixelAt(BlockBytes(image.handle), 2, 1), 0x0A141Eu);
    ASSERT_EQ(FillDib(image.handle, 3, 2, RGB(1, 2, 3)), VE_SUCCESS);
    EXPECT_EQ(test_dibs::PixelAt(BlockBytes(image.handle), 0, 0), 0x010203u);
    EXPECT_EQ(FillDib(image.handle, 4, 2, 0), VE_INVALID_PARAMETER);
    Block grey;
    ASSERT_EQ(CreateDibFilled(&grey.handle, 2, 2, 8, TRUE, 77, 77, 77), VE_SUCCESS);
    EXPECT_EQ(test_dibs::PixelAt(BlockBytes(grey.handle), 1, 1), 77u);
    // This handle is kept outside a Block on purpose: its starting value 1 is no real block, and a
    // destructor would try to free it if the call did not clear it.
    MemoryHandle none = reinterpret_cast<MemoryHandle>(1);
    EXPECT_EQ(CreateDibFilled(&none, 0, 2, 24, FALSE, 0, 0, 0), VE_INVALID_PARAMETER);
    EXPECT_EQ(none, nullptr);
}

// Going up to 24 bits takes the colours from the image's own table, so no table is passed. Going
// down to 8 bits is given the table to which the pixels are matched.
TEST_F(ModelImageServices, DepthConversionBothWays)
{
    Block palette;
    // Two pixels with indices 0 and 255 on a grey ramp, that is black and white, which survive the
    // way up and back without loss.
    palette.handle = MakeDib({.width = 2,
                              .height = 1,
                              .bits = 8,
                              .colours = test_dibs::GreyRamp(),
                              .pixel = [](int64_t x, int64_t) { return x ? 255u : 0u; }});
    Block raised;
    ASSERT_EQ(ConvertImageDepth(nullptr, palette.handle, &raised.handle, 24), VE_SUCCESS);
    EXPECT_EQ(test_dibs::PixelAt(BlockBytes(raised.handle), 1, 0), 0xFFFFFFu);
    Block copy;
    // Converting to the depth the image already has gives a separate block with equal bytes, so
    // the caller frees source and result alike.
    ASSERT_EQ(ConvertImageDepth(nullptr, raised.handle, &copy.handle, 24), VE_SUCCESS);
    EXPECT_NE(copy.handle, raised.handle);
    EXPECT_EQ(BlockBytes(copy.handle), BlockBytes(raised.handle));
    Block reduced;
    std::vector<RGBQUAD> table = test_dibs::GreyRamp();
    ASSERT_EQ(ConvertImageDepth(table.data(), raised.handle, &reduced.handle, 8), VE_SUCCESS);
    std::vector<uint8_t> bytes = BlockBytes(reduced.handle);
    EXPECT_EQ(test_dibs::HeaderOf(bytes).biBitCount, 8);
    EXPECT_EQ(test_dibs::PixelAt(bytes, 0, 0), 0u);
    EXPECT_EQ(test_dibs::PixelAt(bytes, 1, 0), 255u);
    Block refused;
    // 4 bits are refused here, while ConvertImageToBits in the next test accepts them.
    EXPECT_EQ(ConvertImageDepth(nullptr, raised.handle, &refused.handle, 4), VE_INVALID_PARAMETER);
    Block clipboard;
    ASSERT_EQ(ConvertDibToDepth(palette.handle, 24, &clipboard.handle), VE_SUCCESS);
    EXPECT_EQ(BlockBytes(clipboard.handle), BlockBytes(raised.handle));
}

TEST_F(ModelImageServices, SavePreparationDepths)
{
    Block image;
    // Nine columns make a 1-bit row longer than one byte, so reading column 8 looks into the
    // second byte. The left four columns are bright and the rest dark.
    image.handle = MakeDib({.width = 9, .height = 2, .bits = 24, .pixel = [](int64_t x, int64_t) {
                                return x < 4 ? 0xF0F0F0u : 0x101010u;
                            }});
    for (int bits : {1, 4, 8, 24}) {
        Block converted;
        ASSERT_EQ(ConvertImageToBits(image.handle, &converted.handle, bits), VE_SUCCESS) << bits;
        std::vector<uint8_t> bytes = BlockBytes(converted.handle);
        BITMAPINFOHEADER header = test_dibs::HeaderOf(bytes);
        EXPECT_EQ(header.biBitCount, bits);
        EXPECT_EQ(header.biWidth, 9);
        if (bits == 1) {
            // The bright pixels become index 1 and the dark ones index 0 in the 1-bit image.
            EXPECT_EQ(test_dibs::PixelAt(bytes, 0, 1), 1u);
            EXPECT_EQ(test_dibs::PixelAt(bytes, 8, 1), 0u);
        }
    }
    Block refused;
    EXPECT_EQ(ConvertImageToBits(image.handle, &refused.handle, 2), VE_INVALID_PARAMETER);
    Block mask;
    // Pixels of the given colour get coverage 0 and others 255, so the colour names what is cut
    // out: the bright column 0 stays covered and the dark column 5 does not.
    ASSERT_EQ(MakeMaskFromColour(image.handle, &mask.handle, RGB(0x10, 0x10, 0x10)), VE_SUCCESS);
    std::vector<uint8_t> coverage = BlockBytes(mask.handle);
    EXPECT_EQ(test_dibs::PixelAt(coverage, 0, 0), 255u);
    EXPECT_EQ(test_dibs::PixelAt(coverage, 5, 1), 0u);
}

TEST_F(ModelImageServices, ImageInfoReadsTheHeader)
{
    Block grey;
    // A bitmap header has no field for grey, so the image is given a grey ramp as its table for
    // the last output to come out true.
    grey.handle = MakeDib({.width = 5, .height = 3, .bits = 8, .colours = test_dibs::GreyRamp()});
    int width = 0;
    int height = 0;
    WORD bits = 0;
    BOOL isGrey = FALSE;
    ASSERT_EQ(ImageInfo(grey.handle, &width, &height, &bits, &isGrey), VE_SUCCESS);
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 3);
    EXPECT_EQ(bits, 8);
    EXPECT_TRUE(isGrey);
    Block plain;
    // 8 bytes are too few for a 40-byte header.
    plain.handle = PlainBlock(8);
    EXPECT_EQ(ImageInfo(plain.handle, nullptr, nullptr, nullptr, nullptr), VE_INVALID_PARAMETER);
}

// The picture is not scaled to the new size. The 2 x 2 source keeps its pixels, with level 200
// turned into 0xC8C8C8, and the area up to 4 x 3 is filled with black, as point (3, 2) shows.
TEST_F(ModelImageServices, LayerImagesReachTheGivenSize)
{
    Block small;
    small.handle = MakeDib({.width = 2,
                            .height = 2,
                            .bits = 8,
                            .colours = test_dibs::GreyRamp(),
                            .pixel = [](int64_t, int64_t) { return 200u; }});
    Block layer;
    ASSERT_EQ(MakeLayerImage(small.handle, &layer.handle, 4, 3), VE_SUCCESS);
    std::vector<uint8_t> bytes = BlockBytes(layer.handle);
    BITMAPINFOHEADER header = test_dibs::HeaderOf(bytes);
    EXPECT_EQ(header.biBitCount, 24);
    EXPECT_EQ(header.biWidth, 4);
    EXPECT_EQ(header.biHeight, 3);
    EXPECT_EQ(test_dibs::PixelAt(bytes, 1, 1), 0xC8C8C8u);
    EXPECT_EQ(test_dibs::PixelAt(bytes, 3, 2), 0u);
}

TEST_F(ModelImageServices, TransparencyMaskMarksTheIndex)
{
    Block image;
    // The pixels hold indices 5, 6 and 7, and all 16 table entries have the same colour. Only a
    // comparison by index can single out the middle pixel; a comparison by colour would mark all
    // three.
    image.handle = MakeDib({.width = 3,
                            .height = 1,
                            .bits = 4,
                            .colours = std::vector<RGBQUAD>(16),
                            .pixel = [](int64_t x, int64_t) { return uint32_t(x + 5); }});
    Block mask;
    ASSERT_EQ(MakeTransparencyMask(image.handle, &mask.handle, 6), VE_SUCCESS);
    std::vector<uint8_t> bytes = BlockBytes(mask.handle);
    EXPECT_EQ(test_dibs::PixelAt(bytes, 0, 0), 255u);
    EXPECT_EQ(test_dibs::PixelAt(bytes, 1, 0), 0u);
    EXPECT_EQ(test_dibs::PixelAt(bytes, 2, 0), 255u);
    Block opaque;
    // An index of -1 matches no pixel, so the whole mask is opaque.
    ASSERT_EQ(MakeTransparencyMask(image.handle, &opaque.handle, -1), VE_SUCCESS);
    EXPECT_EQ(test_dibs::PixelAt(BlockBytes(opaque.handle), 1, 0), 255u);
}

TEST_F(ModelImageServices, CopyBlockAndRowWalks)
{
    Block image;
    image.handle = MakeDib({.width = 2, .height = 3, .bits = 8, .pixel = [](int64_t, int64_t y) {
                                return uint32_t(y * 10);
                            }});
    Block copy;
    ASSERT_EQ(CopyBlock(image.handle, &copy.handle), VE_SUCCESS);
    EXPECT_NE(copy.handle, image.handle);
    EXPECT_EQ(BlockBytes(copy.handle), BlockBytes(image.handle));
    Block none;
    EXPECT_EQ(CopyBlock(nullptr, &none.handle), VE_INVALID_PARAMETER);

    std::vector<int> firsts;
    // The context pointer carries the vector through the plain callback. A return of 0 goes on to
    // the next row, and any other value, here 7 at row 1, ends the walk.
    auto visit = [](void* context, int y, const BYTE* row, int width, int bits) {
        static_cast<std::vector<int>*>(context)->push_back(row[0]);
        return y == 1 ? 7 : 0;
    };
    // The walk hands the callback's value back to the caller. Rows arrive from y = 0 upwards, and
    // row 2 with its value 20 is never visited.
    EXPECT_EQ(ScanDibRows(image.handle, visit, &firsts), 7);
    EXPECT_EQ(firsts, (std::vector<int>{0, 10}));
}

TEST_F(ModelImageServices, MergeThroughMaskBlendsByCoverage)
{
    Block target;
    ASSERT_EQ(CreateDibFilled(&target.handle, 2, 1, 24, FALSE, 0, 0, 0), VE_SUCCESS);
    Block source;
    ASSERT_EQ(CreateDibFilled(&source.handle, 2, 1, 24, FALSE, 255, 255, 255), VE_SUCCESS);
    Block mask;
    // Coverage is 255 in column 0 and 0 in column 1, so the white source replaces the black target
    // on the left and leaves it alone on the right.
    mask.handle = MakeDib({.width = 2,
                           .height = 1,
                           .bits = 8,
                           .colours = test_dibs::GreyRamp(),
                           .pixel = [](int64_t x, int64_t) { return x ? 0u : 255u; }});
    ASSERT_EQ(MergeThroughMask(target.handle, nullptr, source.handle, mask.handle, 0, 0),
              VE_SUCCESS);
    std::vector<uint8_t> bytes = BlockBytes(target.handle);
    EXPECT_EQ(test_dibs::PixelAt(bytes, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(test_dibs::PixelAt(bytes, 1, 0), 0u);
    EXPECT_EQ(MergeThroughMask(target.handle, nullptr, mask.handle, nullptr, 0, 0),
              VE_INVALID_PARAMETER);
}

} // namespace
