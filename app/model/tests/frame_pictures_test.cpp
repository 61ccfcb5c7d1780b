// Solid pictures and empty masks, composing over a colour, painting under a mask and the
// difference masks of small hand-made frames.
#include "frame_fixture.h"

#include <model/frame_pictures.h>
#include <model/global_handle.h>

#include <vdibcore/division_tables.h>

namespace {

using namespace model_test;

// Merging and composing build the division tables, which the fixture releases.
using ModelFramePictures = FrameModelTest;

// A holder that takes over a block.
template <typename Holder> void Hold(Holder& holder, MemoryHandle block)
{
    // Take gets the address of this function's own copy of the handle, so whatever it writes back
    // there does not reach the caller. A failed ASSERT_EQ returns from Hold alone; the calling
    // test goes on.
    ASSERT_EQ(holder.Take(&block), VE_SUCCESS);
}

MemoryHandle TrueColour(int width, int height, std::function<uint32_t(int64_t, int64_t)> pixel)
{
    // A pixel value has red in bits 16 to 23 and blue in the low byte, the reverse of a COLORREF.
    // RGB(255, 0, 0) therefore reads back as 0xFF0000.
    return MakeDib({.width = width, .height = height, .bits = 24, .pixel = pixel});
}

MemoryHandle Mask(int width, int height, std::function<uint32_t(int64_t, int64_t)> value)
{
    // The grey ramp makes the table colour follow the index, but the tests read and compare the
    // stored index, which is the coverage.
    return MakeDib({.width = width,
                    .height = height,
                    .bits = 8,
                    .colours = test_dibs::GreyRamp(),
                    .pixel = value});
}

int CountValue(MemoryHandle mask, uint32_t value)
{
    // The count runs on the bytes BlockBytes returns, taken before the loop. The loop needs a
    // positive biHeight: a negative one would give no rows and a count of 0.
    std::vector<uint8_t> bytes = BlockBytes(mask);
    BITMAPINFOHEADER header = test_dibs::HeaderOf(bytes);
    int count = 0;
    for (int y = 0; y < header.biHeight; ++y) {
        for (int x = 0; x < header.biWidth; ++x)
            count += test_dibs::PixelAt(bytes, x, y) == value;
    }
    return count;
}

TEST_F(ModelFramePictures, CreateEmptyGivesAnAllZeroEightBitMask)
{
    CMaskHandle mask;
    ASSERT_EQ(mask.CreateEmpty({320, 200}), VE_SUCCESS);
    std::vector<uint8_t> bytes = BlockBytes(mask.GetHandle());
    BITMAPINFOHEADER header = test_dibs::HeaderOf(bytes);
    EXPECT_EQ(header.biBitCount, 8);
    EXPECT_EQ(header.biWidth, 320);
    EXPECT_EQ(header.biHeight, 200);
    // 320 * 200 = 64000, so not one pixel may differ from zero.
    EXPECT_EQ(CountValue(mask.GetHandle(), 0), 64000);
    // A zero width is refused, and the refusal must leave the mask made above in place, which the
    // next check confirms.
    EXPECT_EQ(mask.CreateEmpty({0, 200}), VE_INVALID_PARAMETER);
    EXPECT_FALSE(mask.IsEmpty());
}

TEST_F(ModelFramePictures, CreateFilledReplacesTheHeldPicture)
{
    CDibHandle image;
    ASSERT_EQ(image.CreateFilled(3, 2, RGB(10, 20, 30)), VE_SUCCESS);
    MemoryHandle first = image.GetHandle();
    ASSERT_EQ(image.CreateFilled(4, 4, RGB(255, 0, 0)), VE_SUCCESS);
    // The first handle is kept only as a value to compare with; its block is not opened after the
    // second CreateFilled. The pixel at (3, 3) lies outside the first 3 x 2 picture, so reading it
    // also proves the new size.
    EXPECT_NE(image.GetHandle(), first);
    std::vector<uint8_t> bytes = BlockBytes(image.GetHandle());
    EXPECT_EQ(test_dibs::HeaderOf(bytes).biBitCount, 24);
    EXPECT_EQ(test_dibs::PixelAt(bytes, 3, 3), 0xFF0000u);
}

TEST_F(ModelFramePictures, ComposeOverColourMixesByCoverage)
{
    // The mix lambda below calls DivisionQuotient itself, so the tables are built here first and
    // do not depend on what ComposeOverColour does. The fixture frees them in TearDown.
    ASSERT_EQ(InitDivisionTables(), VE_SUCCESS);
    CDibHandle image;
    CMaskHandle mask;
    Hold(image, TrueColour(3, 1, [](int64_t, int64_t) { return 0x102030u; }));
    // One pixel for each kind of coverage: 255 keeps the image, 0 shows only the background and
    // 128 mixes the two.
    Hold(mask, Mask(3, 1, [](int64_t x, int64_t) { return x == 0 ? 255u : x == 1 ? 0u : 128u; }));
    CDibHandle result;
    ASSERT_EQ(result.ComposeOverColour(&image, &mask, RGB(0xF0, 0x80, 0x40)), VE_SUCCESS);
    std::vector<uint8_t> bytes = BlockBytes(result.GetHandle());
    EXPECT_EQ(test_dibs::PixelAt(bytes, 0, 0), 0x102030u);
    // Stored blue, green, red: the background's are 0x40, 0x80, 0xF0.
    EXPECT_EQ(test_dibs::PixelAt(bytes, 1, 0), 0xF08040u);
    // The weights 128 and 127 add up to 255, the full coverage. For blue the sum is 0x30 * 128 +
    // 0x40 * 127 = 6144 + 8128 = 14272 before the division. Using the library's own quotient keeps
    // the expected value in step with its rounding.
    auto mix = [](uint32_t c, uint32_t b) { return uint32_t{DivisionQuotient(c * 128 + b * 127)}; };
    // The channels are put back with blue in the low byte, so 0x30 of the image pairs with 0x40 of
    // the background. Shifts bind tighter than the bitwise or, so no brackets are needed.
    uint32_t expected = mix(0x30, 0x40) | mix(0x20, 0x80) << 8 | mix(0x10, 0xF0) << 16;
    EXPECT_EQ(test_dibs::PixelAt(bytes, 2, 0), expected);

    CMaskHandle wide;
    // The mask is 4 pixels wide and the image 3; composing needs equal sizes and refuses the pair.
    Hold(wide, Mask(4, 1, nullptr));
    EXPECT_EQ(result.ComposeOverColour(&image, &wide, 0), VE_INVALID_PARAMETER);
}

TEST_F(ModelFramePictures, ConvertInPlaceRaisesPaletteImages)
{
    CDibHandle empty;
    // A holder without a picture has nothing to convert and reports a bad parameter.
    EXPECT_EQ(empty.ConvertInPlace(nullptr), VE_INVALID_PARAMETER);
    CDibHandle image;
    Hold(image, MakeDib({.width = 2,
                         .height = 2,
                         .bits = 8,
                         .colours = test_dibs::GreyRamp(),
                         .pixel = [](int64_t x, int64_t) { return x ? 200u : 7u; }}));
    // Index 200 is 0xC8, and the grey ramp turns it into the colour 0xC8C8C8 checked below.
    ASSERT_EQ(image.ConvertInPlace(nullptr), VE_SUCCESS);
    std::vector<uint8_t> bytes = BlockBytes(image.GetHandle());
    EXPECT_EQ(test_dibs::HeaderOf(bytes).biBitCount, 24);
    EXPECT_EQ(test_dibs::PixelAt(bytes, 1, 0), 0xC8C8C8u);
    // The picture is 24-bit by now, so a second conversion must succeed without replacing the
    // block. The handle comparison would catch a needless copy.
    MemoryHandle same = image.GetHandle();
    ASSERT_EQ(image.ConvertInPlace(nullptr), VE_SUCCESS);
    EXPECT_EQ(image.GetHandle(), same);
}

struct PaintCase
{
    // The depth also sets the size of the colour table: 1 << bits gives 2, 16 or 256 entries.
    uint16_t bits;
    int value;
    // Pixels of a 3-pixel row before and after, mask 0, 200, 50 and threshold 100.
    uint32_t before;
    // In the table below this equals value, since the painted number is a palette index stored as
    // it is.
    uint32_t painted;
};

class ModelPaintUnderMask : public ModelFramePictures, public testing::WithParamInterface<PaintCase>
{
};

TEST_P(ModelPaintUnderMask, PaintsOnlyBelowTheThreshold)
{
    const PaintCase& c = GetParam();
    // The entries stay zero, because the test compares indices and no colour is looked up.
    std::vector<RGBQUAD> colours(size_t(1) << c.bits);
    MemoryHandle image = MakeDib({.width = 3,
                                  .height = 1,
                                  .bits = c.bits,
                                  .colours = colours,
                                  .pixel = [&](int64_t, int64_t) { return c.before; }});
    // Against the threshold 100, the values 0 and 50 lie below it and are painted, while 200 keeps
    // its pixel. The kept pixel sits between two painted ones.
    MemoryHandle mask = Mask(3, 1, [](int64_t x, int64_t) {
        return x == 0 ? 0u : x == 1 ? 200u : 50u;
    });
    EXPECT_TRUE(PaintUnderMask(image, mask, 100, c.value));
    std::vector<uint8_t> bytes = BlockBytes(image);
    EXPECT_EQ(test_dibs::PixelAt(bytes, 0, 0), c.painted);
    EXPECT_EQ(test_dibs::PixelAt(bytes, 1, 0), c.before);
    EXPECT_EQ(test_dibs::PixelAt(bytes, 2, 0), c.painted);
    // No holder took these two blocks, so they are freed by hand for the fixture's block count.
    // The checks above are EXPECT and not ASSERT, so a failure still reaches these lines.
    FreeBlock(image);
    FreeBlock(mask);
}

// The 1-bit depth is tried both ways, setting a clear bit and clearing a set one. At 4 bits pixels
// 0 and 1 share a byte, so pixel 1 staying 3 while pixel 0 becomes 9 shows that the neighbouring
// half is preserved.
INSTANTIATE_TEST_SUITE_P(Depths, ModelPaintUnderMask,
                         testing::Values(PaintCase{1, 1, 0, 1}, PaintCase{1, 0, 1, 0},
                                         PaintCase{4, 9, 3, 9}, PaintCase{8, 77, 5, 77}));

TEST_F(ModelFramePictures, PaintUnderMaskNeedsBothPictures)
{
    MemoryHandle mask = Mask(1, 1, nullptr);
    // The mask serves for whichever argument is not null, as the call is refused before the kind
    // of picture matters.
    EXPECT_FALSE(PaintUnderMask(nullptr, mask, 1, 1));
    EXPECT_FALSE(PaintUnderMask(mask, nullptr, 1, 1));
    FreeBlock(mask);
}

// Two 4 x 3 true-colour frames with their masks and an output mask of their size.
struct TrueColourPair
{
    // A test declares the pair as a local, so these holders are destroyed before TearDown counts
    // the blocks.
    CDibHandle a;
    CDibHandle b;
    CMaskHandle maskA;
    CMaskHandle maskB;
    CMaskHandle out;
};

void MakePair(TrueColourPair& pair, std::function<uint32_t(int64_t, int64_t)> pixelB,
              std::function<uint32_t(int64_t, int64_t)> coverageA,
              std::function<uint32_t(int64_t, int64_t)> coverageB)
{
    // The noise depends on x and y, so a test can repeat this expression and get the same picture.
    // The mask drops the top byte, which a 24-bit pixel cannot store.
    auto pixelA = [](int64_t x, int64_t y) { return test_dibs::Noise(x, y) & 0xFFFFFF; };
    Hold(pair.a, TrueColour(4, 3, pixelA));
    // An empty function stands for "same picture as A", which gives two separate blocks with equal
    // pixels.
    Hold(pair.b, TrueColour(4, 3, pixelB ? pixelB : pixelA));
    Hold(pair.maskA, Mask(4, 3, coverageA));
    Hold(pair.maskB, Mask(4, 3, coverageB));
    // MakeDifferenceMask fills a mask it is given, so the output must exist in the frames' size
    // beforehand.
    ASSERT_EQ(pair.out.CreateEmpty({4, 3}), VE_SUCCESS);
}

uint32_t Opaque(int64_t, int64_t)
{
    return 255;
}

TEST_F(ModelFramePictures, IdenticalTrueColourFramesDoNotDiffer)
{
    TrueColourPair pair;
    MakePair(pair, nullptr, Opaque, Opaque);
    ASSERT_EQ(MakeDifferenceMask(&pair.out, &pair.a, &pair.b, &pair.maskA, &pair.maskB),
              VE_SUCCESS);
    // 4 * 3 = 12, so zero here means "no difference" for the whole picture.
    EXPECT_EQ(CountValue(pair.out.GetHandle(), 0), 12);
}

TEST_F(ModelFramePictures, OneRedByteChangedDiffersInExactlyOnePixel)
{
    TrueColourPair pair;
    MakePair(
        pair,
        [](int64_t x, int64_t y) {
            // This repeats the noise of frame A and flips the lowest red bit at (2, 1) only. A
            // difference of one step in one channel is the smallest there can be, so the
            // comparison must be exact.
            uint32_t value = test_dibs::Noise(x, y) & 0xFFFFFF;
            return x == 2 && y == 1 ? value ^ 0x010000 : value;
        },
        Opaque, Opaque);
    ASSERT_EQ(MakeDifferenceMask(&pair.out, &pair.a, &pair.b, &pair.maskA, &pair.maskB),
              VE_SUCCESS);
    EXPECT_EQ(CountValue(pair.out.GetHandle(), 0xFF), 1);
    EXPECT_EQ(test_dibs::PixelAt(BlockBytes(pair.out.GetHandle()), 2, 1), 0xFFu);
}

TEST_F(ModelFramePictures, CoverageDecidesBeforeColour)
{
    TrueColourPair pair;
    // Every colour differs; column 0 is transparent in both, column 1 differs in coverage.
    MakePair(
        pair, [](int64_t, int64_t) { return 0x123456u; },
        [](int64_t x, int64_t) { return x == 0 ? 0u : 255u; },
        [](int64_t x, int64_t) { return x == 0   ? 0u
                                        : x == 1 ? 100u
                                                 : 255u; });
    ASSERT_EQ(MakeDifferenceMask(&pair.out, &pair.a, &pair.b, &pair.maskA, &pair.maskB),
              VE_SUCCESS);
    // Column 0 has coverage 0 in both masks and gives 0 although the colours differ. Column 1 has
    // 255 against 100 and gives 0xFF. Columns 2 and 3 are opaque in both and are left unchecked.
    std::vector<uint8_t> bytes = BlockBytes(pair.out.GetHandle());
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(test_dibs::PixelAt(bytes, 0, y), 0u);
        EXPECT_EQ(test_dibs::PixelAt(bytes, 1, y), 0xFFu);
    }
}

TEST_F(ModelFramePictures, PaletteFramesCompareTheColoursTheIndicesSelect)
{
    // Table A has red at 1, table B at 2; the pictures use those indices for the same colour.
    std::vector<RGBQUAD> tableA = {{0, 0, 0, 0}, {0, 0, 255, 0}, {9, 9, 9, 0}};
    // RGBQUAD stores blue, green, red, so {0, 0, 255, 0} is red. It moves from entry 1 to entry 2,
    // trading places with the grey.
    std::vector<RGBQUAD> tableB = {{0, 0, 0, 0}, {9, 9, 9, 0}, {0, 0, 255, 0}};
    CDibHandle a;
    CDibHandle b;
    Hold(a, MakeDib({.width = 3,
                     .height = 2,
                     .bits = 8,
                     .colours = tableA,
                     .pixel = [](int64_t x, int64_t) { return x == 1 ? 1u : 0u; }}));
    Hold(b, MakeDib({.width = 3,
                     .height = 2,
                     .bits = 8,
                     .colours = tableB,
                     .pixel = [](int64_t x, int64_t) { return x == 1 ? 2u : 0u; }}));
    CMaskHandle out;
    ASSERT_EQ(out.CreateEmpty({3, 2}), VE_SUCCESS);
    // Null masks are allowed and leave the decision to the colours. Column 1 holds index 1 in A
    // and 2 in B, but both select red, so the 3 * 2 = 6 pixels count as equal.
    ASSERT_EQ(MakeDifferenceMask(&out, &a, &b, nullptr, nullptr), VE_SUCCESS);
    EXPECT_EQ(CountValue(out.GetHandle(), 0), 6);

    // With one table the indices themselves are compared.
    CDibHandle c;
    Hold(c, MakeDib({.width = 3,
                     .height = 2,
                     .bits = 8,
                     .colours = tableA,
                     .pixel = [](int64_t x, int64_t) { return x == 1 ? 2u : 0u; }}));
    // A and C share table A, where index 1 is red and 2 is grey. Column 1 therefore differs in
    // both rows, which makes 2 pixels. The same output mask is used again and must be rewritten.
    ASSERT_EQ(MakeDifferenceMask(&out, &a, &c, nullptr, nullptr), VE_SUCCESS);
    EXPECT_EQ(CountValue(out.GetHandle(), 0xFF), 2);
}

TEST_F(ModelFramePictures, IndicesPastAShortTableAreNotReadAsColours)
{
    // Two entries in A (biClrUsed 2), index 5 used; B has a full table.
    std::vector<RGBQUAD> shortTable = {{0, 0, 0, 0}, {1, 1, 1, 0}};
    std::vector<RGBQUAD> fullTable(256);
    CDibHandle a;
    CDibHandle b;
    Hold(a, MakeDib({.width = 2,
                     .height = 1,
                     .bits = 8,
                     .colours = shortTable,
                     .pixel = [](int64_t x, int64_t) { return x ? 5u : 0u; }}));
    Hold(b, MakeDib({.width = 2,
                     .height = 1,
                     .bits = 8,
                     .colours = fullTable,
                     .pixel = [](int64_t x, int64_t) { return x ? 5u : 0u; }}));
    CMaskHandle out;
    ASSERT_EQ(out.CreateEmpty({2, 1}), VE_SUCCESS);
    // Index 5 has no entry in the two-colour table, so pixel 1 is reported as different even
    // though both pictures store 5. Pixel 0 selects black in both tables and stays equal.
    ASSERT_EQ(MakeDifferenceMask(&out, &a, &b, nullptr, nullptr), VE_SUCCESS);
    std::vector<uint8_t> bytes = BlockBytes(out.GetHandle());
    EXPECT_EQ(test_dibs::PixelAt(bytes, 0, 0), 0u);
    EXPECT_EQ(test_dibs::PixelAt(bytes, 1, 0), 0xFFu);
}

TEST_F(ModelFramePictures, MismatchedPicturesAreRefused)
{
    CDibHandle a;
    CDibHandle b;
    CMaskHandle out;
    Hold(a, TrueColour(4, 3, nullptr));
    Hold(b, TrueColour(3, 3, nullptr));
    ASSERT_EQ(out.CreateEmpty({4, 3}), VE_SUCCESS);
    // Frame B is 3 pixels wide against 4, which is refused even though the output mask matches
    // frame A.
    EXPECT_EQ(MakeDifferenceMask(&out, &a, &b, nullptr, nullptr), VE_INVALID_PARAMETER);
    CMaskHandle empty;
    // An empty mask holder is not the same as a null mask pointer: null means "no mask", while a
    // holder without a block cannot be locked and gives VE_OUT_OF_MEMORY.
    EXPECT_EQ(MakeDifferenceMask(&out, &a, &a, &empty, nullptr), VE_OUT_OF_MEMORY);
    // The failure must undo the locks taken before it; a count left above zero would keep the
    // pictures locked.
    EXPECT_EQ(a.GetLockCount(), 0);
    EXPECT_EQ(out.GetLockCount(), 0);
}

} // namespace
