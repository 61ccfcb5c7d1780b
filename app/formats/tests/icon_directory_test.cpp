// Icon and cursor images and their directories: sizes, offsets, the DIB round trip, real files
// and malformed ones.
#include "ani_test_support.h"
#include "png_test_support.h"

#include <formats/icon_directory.h>
#include <formats/icon_image.h>

#include <gtest/gtest.h>

using namespace ani_test;

namespace {

// Tests on this fixture get their setup from PaliskTest. The parameterised suites derive from
// TestWithParam instead, so those that build or split DIBs call EnsurePalisk themselves.
class IconTest : public formats_test::PaliskTest
{
};

// The fields are in RGBQUAD order: blue, green, red, reserved. Red equals the index, so up to 256
// entries are all different; blue wraps, 86 * 3 = 258 giving 2.
std::vector<RGBQUAD> Palette(int count)
{
    std::vector<RGBQUAD> colours(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        colours[static_cast<size_t>(i)] = RGBQUAD{BYTE(i * 3), BYTE(255 - i), BYTE(i), 0};
    return colours;
}

// A colour DIB of the icon depths; 32-bit pixels are written byte by byte.
Bytes ColourDib(int width, int height, uint16_t bits)
{
    // For 32 bits the helper first makes a 24-bit DIB, whose header is then changed and whose
    // pixels are replaced.
    test_dibs::DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = bits == 32 ? 24 : bits;
    if (bits <= 8)
        spec.colours = Palette(1 << bits);
    spec.pixel = [=](int64_t x, int64_t y) -> uint32_t {
        return bits <= 8 ? uint32_t((x * 5 + y * 3) % (1 << bits))
                         : uint32_t(x * 0x010203 + y * 0x030201);
    };
    Bytes dib = test_dibs::DibBytes(spec);
    if (bits == 32) {
        BITMAPINFOHEADER h = test_dibs::HeaderOf(dib);
        h.biBitCount = 32;
        // Rows of 4-byte pixels need no padding, so the size is simply 4 * width * height. This
        // field is set on purpose different from what the icon code writes, which is 0.
        h.biSizeImage = static_cast<DWORD>(4u * width * height);
        Bytes wide(40 + h.biSizeImage);
        std::memcpy(wide.data(), &h, 40);
        // The pattern covers the fourth byte of each pixel too, so a lost or altered alpha byte
        // shows in a comparison.
        for (size_t i = 40; i < wide.size(); ++i)
            wide[i] = static_cast<uint8_t>(i * 7);
        return wide;
    }
    return dib;
}

// The set bits form diagonals: x = 0, 3, 6 in row 0, x = 1, 4, 7 in row 1. Adjacent rows differ,
// so rows that are swapped or shifted are noticed.
Bytes MaskDib(int width, int height)
{
    test_dibs::DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = 1;
    spec.colours = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    spec.pixel = [](int64_t x, int64_t y) { return uint32_t((x + 2 * y) % 3 == 0); };
    return test_dibs::DibBytes(spec);
}

// Takes everything after the header and colour table, so that pixels can be compared where header
// fields such as biSizeImage are meant to differ.
Bytes PixelBytes(const Bytes& dib)
{
    BITMAPINFOHEADER h = test_dibs::HeaderOf(dib);
    return Bytes(dib.begin() + static_cast<std::ptrdiff_t>(test_dibs::PixelOffsetOf(h)), dib.end());
}

// Holds copies of the bytes, so the result stays valid after the handles have been freed.
struct Split
{
    Bytes image;
    Bytes mask;
};

// SplitToDibs hands over two blocks that the caller must free. Both are freed here once copied,
// which the round trip test relies on when it counts live blocks.
Split SplitImage(const CIconImage& image)
{
    MemoryHandle colour = nullptr;
    MemoryHandle mask = nullptr;
    EXPECT_EQ(image.SplitToDibs(&colour, &mask), VE_SUCCESS);
    Split split{test_dibs::BlockBytes(colour), test_dibs::BlockBytes(mask)};
    test_dibs::FreeBlock(colour);
    test_dibs::FreeBlock(mask);
    return split;
}

} // namespace

// The table, rows and maskRows fields are the expected byte counts of the three parts after the
// 40-byte header. colourCount is the directory's byte: 256 does not fit in it, so 8-bit images
// have 0, as do those without a colour table.
struct SizeCase
{
    int width;
    int height;
    uint16_t bits;
    uint32_t table;
    uint32_t rows;
    uint32_t maskRows;
    BYTE colourCount;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe the parameter;
// without it the struct would be shown as raw bytes.
void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.width << "x" << c.height << "x" << c.bits;
}

class IconSizeTest : public testing::TestWithParam<SizeCase>
{
};

TEST_P(IconSizeTest, EntrySizeIsHeaderTableRowsAndMask)
{
    test_dibs::EnsurePalisk();
    const SizeCase& c = GetParam();
    const Bytes image = ColourDib(c.width, c.height, c.bits);
    const Bytes mask = MaskDib(c.width, c.height);
    CIconImage icon;
    ASSERT_EQ(icon.SetFromDibs(image.data(), image.size(), mask.data(), mask.size()), VE_SUCCESS);
    IconDirEntry entry;
    icon.GetEntry(&entry);
    // For 32 x 32 at 4 bits: 40 + 64 + 512 + 128 = 744.
    EXPECT_EQ(entry.dwBytesInRes, 40 + c.table + c.rows + c.maskRows);
    // A side of 256 becomes 0 in the byte, which is how the directory expresses it.
    EXPECT_EQ(entry.bWidth, static_cast<BYTE>(c.width));
    EXPECT_EQ(entry.bHeight, static_cast<BYTE>(c.height));
    EXPECT_EQ(entry.bColorCount, c.colourCount);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(icon.Serialize(&bytes), VE_SUCCESS);
    // Asserted, not just expected, because the lines below index into the bytes.
    ASSERT_EQ(bytes.size(), entry.dwBytesInRes);
    // Offsets 0, 8 and 20 are the header's size, height and image size fields. The height covers
    // both bitmaps, and the image size must be 0 even for the 32-bit cases, whose source DIB has
    // it filled in.
    EXPECT_EQ(LE32(&bytes[0]), 40u);
    EXPECT_EQ(LE32(&bytes[8]), static_cast<uint32_t>(2 * c.height)) << "colour and mask rows";
    EXPECT_EQ(LE32(&bytes[20]), 0u) << "image size field";
}

// Rows are padded to 4 bytes in both bitmaps. At 3 x 5 and 24 bits a colour row is 9 bytes padded
// to 12 and a mask row 1 byte padded to 4; at 48 wide a mask row is 6 bytes padded to 8, so 384 in
// all.
INSTANTIATE_TEST_SUITE_P(
    Cases, IconSizeTest,
    testing::Values(SizeCase{32, 32, 4, 64, 512, 128, 16}, SizeCase{16, 16, 1, 8, 64, 64, 2},
                    SizeCase{16, 16, 8, 1024, 256, 64, 0}, SizeCase{32, 32, 24, 0, 3072, 128, 0},
                    SizeCase{3, 5, 24, 0, 5 * 12, 5 * 4, 0}, SizeCase{48, 48, 32, 0, 9216, 384, 0},
                    SizeCase{256, 256, 32, 0, 262144, 8192, 0}));

TEST_F(IconTest, FileImageOffsetsFollowTheDirectory)
{
    CIconDirectory directory;
    // Starts at a value that is not expected, so the check fails if GetType leaves it untouched.
    WORD type = 9;
    directory.GetType(&type);
    EXPECT_EQ(type, 0) << "a new directory";
    std::vector<uint8_t> bytes;
    EXPECT_EQ(directory.BuildFileImage(&bytes), VE_INVALID_PARAMETER) << "no image";

    // The largest image is in the middle, so picking the largest cannot be confused with picking
    // the first or the last.
    const int sides[3] = {16, 32, 8};
    for (int side : sides) {
        // The directory takes over the image: nothing here deletes it, whereas the one taken out
        // with RemoveFirst below is deleted by the test.
        auto* icon = new CIconImage;
        const Bytes image = ColourDib(side, side, 4);
        const Bytes mask = MaskDib(side, side);
        ASSERT_EQ(icon->SetFromDibs(image.data(), image.size(), mask.data(), mask.size()), 0);
        ASSERT_EQ(directory.AddImage(icon), VE_SUCCESS);
    }
    directory.SetType(kIconType);
    // These two values end up at offsets 4 and 6 of entry 1, which are bytes 26 and 28 of the file
    // and are checked after the loop.
    directory.SetEntryWord4(1, 1);
    directory.SetEntryWord6(1, 4);
    ASSERT_EQ(directory.BuildFileImage(&bytes), VE_SUCCESS);
    EXPECT_EQ(bytes[2], 1);
    EXPECT_EQ(bytes[4], 3);
    // A 6-byte header and three entries of 16 bytes: 6 + 48 = 54.
    uint32_t expectedOffset = 54;
    for (int i = 0; i < 3; ++i) {
        const uint8_t* e = &bytes[6 + 16 * i];
        // Header, 16 colours of 4 bytes, then colour and mask rows; a mask row is 4 bytes for all
        // three sides. Side 16 gives 104 + 16 * (8 + 4) = 296, so the second image starts at 350,
        // the third at 1094, and the file ends at 1262.
        const uint32_t size = 40 + 64 + uint32_t(sides[i]) * (Stride(sides[i], 4) + 4);
        EXPECT_EQ(e[0], sides[i]);
        EXPECT_EQ(LE32(e + 8), size);
        EXPECT_EQ(LE32(e + 12), expectedOffset) << "image " << i;
        expectedOffset += size;
    }
    EXPECT_EQ(bytes[6 + 16 + 4], 1);
    EXPECT_EQ(bytes[6 + 16 + 6], 4);
    // After the loop the offset is the end of the last image, so nothing may follow it.
    EXPECT_EQ(bytes.size(), expectedOffset);

    CIconDirectory back;
    ASSERT_EQ(back.ReadFileImage(bytes.data(), bytes.size()), VE_SUCCESS);
    ASSERT_EQ(back.ImageCount(), 3);
    int width = 0;
    back.EntryWidth(2, &width);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(back.FrameImageIndex(), 1) << "the largest";
    // The removed image belongs to the caller, so the test deletes it; the two left are the
    // directory's.
    CIconImage* first = nullptr;
    ASSERT_EQ(back.RemoveFirst(&first), VE_SUCCESS);
    EXPECT_EQ(first->Width(), 16);
    delete first;
    EXPECT_EQ(back.ImageCount(), 2);
}

// The parameters are width, height and bits per pixel.
class IconRoundTripTest : public testing::TestWithParam<std::tuple<int, int, uint16_t>>
{
};

TEST_P(IconRoundTripTest, SplitGivesBackTheDibsItWasSetFrom)
{
    test_dibs::EnsurePalisk();
    // Taken before anything is allocated. At the end the icon and both directories are still in
    // scope, so equality means that they hold no such blocks and that the split ones were freed.
    const int live = test_dibs::LiveBlocks();
    const auto [width, height, bits] = GetParam();
    const Bytes image = ColourDib(width, height, bits);
    const Bytes mask = MaskDib(width, height);
    CIconImage icon;
    ASSERT_EQ(icon.SetFromDibs(image.data(), image.size(), mask.data(), mask.size()), 0);
    // Through the file image and back, as a frame travels.
    CIconDirectory directory;
    // The directory keeps the image it is given, so it gets a heap copy and not the icon on the
    // stack.
    auto* copy = new CIconImage;
    *copy = icon;
    directory.AddImage(copy);
    directory.SetType(kCursorType);
    std::vector<uint8_t> file;
    ASSERT_EQ(directory.BuildFileImage(&file), VE_SUCCESS);
    CIconDirectory back;
    ASSERT_EQ(back.ReadFileImage(file.data(), file.size()), VE_SUCCESS);
    // ImageAt lends a pointer to an image that stays in the directory, so it is not deleted,
    // unlike one from RemoveFirst.
    CIconImage* read = nullptr;
    ASSERT_EQ(back.ImageAt(0, &read), VE_SUCCESS);
    const Split split = SplitImage(*read);

    const BITMAPINFOHEADER in = test_dibs::HeaderOf(image);
    const BITMAPINFOHEADER out = test_dibs::HeaderOf(split.image);
    EXPECT_EQ(out.biSize, 40u);
    EXPECT_EQ(out.biWidth, in.biWidth);
    EXPECT_EQ(out.biHeight, in.biHeight);
    EXPECT_EQ(out.biBitCount, in.biBitCount);
    // Zero even where the source DIB had the field set, as the 32-bit one does.
    EXPECT_EQ(out.biSizeImage, 0u);
    EXPECT_EQ(PixelBytes(split.image), PixelBytes(image));
    // Only depths up to 8 bits have a colour table, of 4 << bits bytes: 8 at 1 bit, 1024 at 8
    // bits.
    if (bits <= 8) {
        EXPECT_EQ(Bytes(split.image.begin() + 40, split.image.begin() + 40 + (4 << bits)),
                  Bytes(image.begin() + 40, image.begin() + 40 + (4 << bits)));
    }
    const BITMAPINFOHEADER maskHeader = test_dibs::HeaderOf(split.mask);
    EXPECT_EQ(maskHeader.biBitCount, 1);
    EXPECT_EQ(maskHeader.biClrUsed, 2u);
    EXPECT_EQ(maskHeader.biClrImportant, 2u);
    EXPECT_EQ(maskHeader.biWidth, width);
    EXPECT_EQ(maskHeader.biHeight, height);
    // Compares whole rows, so the padding bytes must survive as well.
    EXPECT_EQ(PixelBytes(split.mask), PixelBytes(mask));
    EXPECT_EQ(test_dibs::LiveBlocks(), live);
}

// The odd sizes exercise row padding: 33 pixels at 24 bits are 99 bytes padded to 100, and the
// mask's 33 bits take 8 bytes.
INSTANTIATE_TEST_SUITE_P(Depths, IconRoundTripTest,
                         testing::Values(std::make_tuple(32, 32, uint16_t{4}),
                                         std::make_tuple(7, 3, uint16_t{1}),
                                         std::make_tuple(16, 24, uint16_t{8}),
                                         std::make_tuple(33, 17, uint16_t{24}),
                                         std::make_tuple(48, 48, uint16_t{32})));

TEST_F(IconTest, SetFromDibsRefusesMasksAndImagesItCannotUse)
{
    const Bytes image = ColourDib(8, 8, 8);
    const Bytes fullMask = MaskDib(8, 8);
    // Each case has a single fault. The mask 7 wide has the same row size and byte count as one 8
    // wide, so only its header gives it away. The 257-wide pair matches in size, leaving the
    // entry's limit of 256 as the only reason to refuse it.
    struct Case
    {
        const char* what;
        Bytes image;
        Bytes mask;
        VeloqErrorCode code;
    } cases[] = {
        {"mask narrower", image, MaskDib(7, 8), VE_INVALID_DIB},
        {"mask shorter", image, MaskDib(8, 7), VE_INVALID_DIB},
        {"mask of 8 bits", image, ColourDib(8, 8, 8), VE_INVALID_DIB},
        {"mask cut short", image, Bytes(fullMask.begin(), fullMask.end() - 1), VE_INVALID_DIB},
        {"image cut short", Bytes(image.begin(), image.end() - 1), MaskDib(8, 8), VE_INVALID_DIB},
        {"image wider than an entry", ColourDib(257, 2, 24), MaskDib(257, 2), VE_IMAGE_TOO_LARGE},
    };
    for (const Case& c : cases) {
        CIconImage icon;
        EXPECT_EQ(icon.SetFromDibs(c.image.data(), c.image.size(), c.mask.data(), c.mask.size()),
                  c.code)
            << c.what;
    }
    // 16 bits is a valid DIB depth but not one that icons take; the mask matches, so the depth
    // alone is at fault.
    test_dibs::DibSpec spec;
    spec.width = 4;
    spec.height = 4;
    spec.bits = 16;
    const Bytes sixteen = test_dibs::DibBytes(spec);
    const Bytes mask = MaskDib(4, 4);
    CIconImage icon;
    EXPECT_EQ(icon.SetFromDibs(sixteen.data(), sixteen.size(), mask.data(), mask.size()),
              VE_INVALID_DIB);
    // A null image is reported as a bad parameter, not as a bad DIB.
    EXPECT_EQ(icon.SetFromDibs(nullptr, 0, mask.data(), mask.size()), VE_INVALID_PARAMETER);
}

// ---------------------------------------------------------------------------------------------
// Hand-made faults

struct IconFault
{
    // Also used as the suffix of the test's name, so it has to be unique and made of letters,
    // digits and underscores.
    const char* name;
    Bytes file;
};

void PrintTo(const IconFault& c, std::ostream* os)
{
    *os << c.name;
}

class IconFaultTest : public testing::TestWithParam<IconFault>
{
};

TEST_P(IconFaultTest, IsRefusedWith560)
{
    CIconDirectory directory;
    const Bytes& file = GetParam().file;
    EXPECT_EQ(directory.ReadFileImage(file.data(), file.size()), VE_INVALID_ICON);
    // A refused file must leave no partly read images behind.
    EXPECT_EQ(directory.ImageCount(), 0);
}

// A small valid 4 x 4 bitmap from which the faulty ones are derived, one change at a time.
IconBitmap Bitmap(uint16_t bits = 4)
{
    IconBitmap b;
    b.width = 4;
    b.height = 4;
    b.bits = bits;
    return b;
}

// Works on its own copy and returns it, so a change can be written inside the parameter list,
// where statements are not possible.
IconBitmap With(IconBitmap b, const std::function<void(IconBitmap&)>& change)
{
    change(b);
    return b;
}

// Takes the bytes by value, so patching kGood leaves the original intact for the other cases. The
// low byte goes first, as in the file.
Bytes PatchWord(Bytes bytes, size_t at, uint16_t value)
{
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
    return bytes;
}

Bytes PatchLong(Bytes bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

// The layout gives the patch offsets below: the header is at 0, the only entry at 6 with its image
// offset at 18, and the bitmap at 22. Inside the bitmap, width is at 26, height at 30, bit count
// at 36, compression at 38 and colours used at 54.
const Bytes kGood = IconFile(kIconType, {BitmapBytes(Bitmap())});

// The stored height counts colour and mask rows together, so it has to be positive and even.
// HeightHuge is even: half of it is 268435457 rows, and at 4 colour and 4 mask bytes each they
// would take 2147483656 bytes, more than a signed 32-bit integer holds.
INSTANTIATE_TEST_SUITE_P(
    Cases, IconFaultTest,
    testing::Values(
        IconFault{"ShorterThanTheHeader", Bytes{0, 0, 1, 0, 1}},
        IconFault{"ReservedNotZero", PatchWord(kGood, 0, 1)},
        IconFault{"TypeThree", PatchWord(kGood, 2, 3)},
        IconFault{"NoImages", PatchWord(kGood, 4, 0)},
        // 79 entries claimed, one is there.
        IconFault{"DirectoryPastTheEnd", PatchWord(kGood, 4, 79)},
        // Offset 10 points into the directory (which ends at 22).
        IconFault{"OffsetInsideTheDirectory", PatchLong(kGood, 18, 10)},
        IconFault{"OffsetPastTheEnd", PatchLong(kGood, 18, 0x7FFFFFFF)},
        IconFault{"MaskRowsCutShort",
                  IconFile(kIconType, {BitmapBytes(With(Bitmap(), [](auto& b) { b.cut = 1; }))})},
        IconFault{"HeaderCutShort",
                  IconFile(kIconType, {BitmapBytes(With(Bitmap(), [](auto& b) { b.cut = 145; }))})},
        // A 12-byte core header in the size field.
        IconFault{"CoreHeader", PatchLong(kGood, 22, 12)},
        IconFault{"HeaderSizePastTheEnd", PatchLong(kGood, 22, 4000)},
        IconFault{"WidthZero", PatchLong(kGood, 26, 0)},
        IconFault{"WidthAboveTheLimit", IconFile(kIconType, {BitmapBytes(With(Bitmap(24),
                                                                              [](auto& b) {
                                                                                  // One row keeps the file small while the width is
                                                                                  // over the limit, and the bitmap is otherwise built
                                                                                  // as usual.
                                                                                  b.width = 1025;
                                                                                  b.height = 1;
                                                                              }))})},
        IconFault{"HeightNegative", PatchLong(kGood, 30, uint32_t(-8))},
        IconFault{"HeightOdd", PatchLong(kGood, 30, 7)},
        IconFault{"HeightHuge", PatchLong(kGood, 30, 536870914)},
        IconFault{"SixteenBits", PatchWord(kGood, 36, 16)},
        IconFault{"TwoBits", PatchWord(kGood, 36, 2)},
        IconFault{"Compressed", PatchLong(kGood, 38, 2)},
        // 17 colours claimed for 4 bits (the table would also overlap the rows).
        IconFault{"ColourTableAboveTheDepth", PatchLong(kGood, 54, 17)},
        IconFault{
            "ThousandColours",
            IconFile(kIconType, {BitmapBytes(With(Bitmap(8), [](auto& b) { b.clrUsed = 1000; }))})},
        // The only image is PNG-compressed: nothing this reader can show.
        IconFault{"OnlyPng",
                  IconFile(kIconType, {Concat({formats_test::kPngSignature, Bytes(40, 0)})})}),
    [](const testing::TestParamInfo<IconFault>& info) { return info.param.name; });

TEST(IconDirectoryTest, EntrySizeTooSmallAndPngImagesAreTolerated)
{
    const Bytes bitmap = BitmapBytes(Bitmap(8));
    // The entry says 8 bytes; the bitmap's own header sizes it.
    IconEntryFields small;
    // Less than the bitmap's 40-byte header alone, so a reader that believed the entry could not
    // read the image.
    small.size = 8;
    Bytes file = IconFile(kCursorType, {bitmap}, {small});
    CIconDirectory directory;
    ASSERT_EQ(directory.ReadFileImage(file.data(), file.size()), VE_SUCCESS);
    ASSERT_EQ(directory.ImageCount(), 1);

    file = IconFile(kIconType, {Concat({formats_test::kPngSignature, Bytes(40, 0)}), bitmap});
    // The same directory is read into a second time. A count of 1 shows both that the PNG is
    // skipped and that the image from the first read was replaced, not added to.
    ASSERT_EQ(directory.ReadFileImage(file.data(), file.size()), VE_SUCCESS);
    EXPECT_EQ(directory.ImageCount(), 1) << "the PNG image is left out";
}

// ---------------------------------------------------------------------------------------------
// Real files

namespace {

// Apart from the code, the members mean something only when the code is VE_SUCCESS.
struct Decoded
{
    VeloqErrorCode code = VE_SUCCESS;
    int images = 0;
    WORD type = 0;
    Split frame;
    IconDirEntry entry;
};

Decoded DecodeFile(const std::string& path)
{
    Decoded d;
    const Bytes file = formats_test::ReadBytes(path);
    CIconDirectory directory;
    d.code = directory.ReadFileImage(file.data(), file.size());
    // Returns before any image is looked up, so the malformed files can go through this function
    // too.
    if (d.code != VE_SUCCESS)
        return d;
    d.images = directory.ImageCount();
    directory.GetType(&d.type);
    CIconImage* image = nullptr;
    // The image belongs to the local directory, so its entry and its pixels are copied out before
    // the function returns.
    directory.ImageAt(directory.FrameImageIndex(), &image);
    image->GetEntry(&d.entry);
    d.frame = SplitImage(*image);
    return d;
}

// The frame as RGBA: a 32-bit image's own alpha, else 0 under a set mask bit and 255 elsewhere.
uint32_t FramePixel(const Split& frame, int x, int y)
{
    // Pixels are packed as 0xRRGGBBAA, alpha in the low byte. A white pixel under a set mask bit
    // comes out as 0xFFFFFF00: the colour stays and only the alpha is cleared. For 32-bit images
    // the mask is not consulted.
    const uint32_t rgba = RgbaAt(frame.image, x, y);
    if (test_dibs::HeaderOf(frame.image).biBitCount == 32)
        return rgba;
    return MaskBitAt(frame.mask, x, y) ? (rgba & 0xFFFFFF00) : rgba;
}

// Equal alpha everywhere and equal colour within tolerance where alpha is not 0.
std::string CompareWithPng(const Split& frame, const std::string& png, int tolerance)
{
    // Returns an empty string for a match, otherwise the reason or the first pixel that differs,
    // so a failed expectation shows it directly.
    const formats_test::CodecRead expected = formats_test::ReadWithCodec(png);
    if (expected.code != VE_SUCCESS)
        return "the PNG did not decode: " + std::to_string(expected.code);
    const BITMAPINFOHEADER h = test_dibs::HeaderOf(frame.image);
    if (uint32_t(h.biWidth) != expected.picture.width ||
        uint32_t(h.biHeight) != expected.picture.height)
        return "size differs";
    for (int y = 0; y < h.biHeight; ++y) {
        for (int x = 0; x < h.biWidth; ++x) {
            const uint32_t want = expected.picture.At(uint32_t(x), uint32_t(y));
            const uint32_t got = FramePixel(frame, x, y);
            // Alpha has to match exactly; the tolerance applies to colours only. Shifts 8, 16 and
            // 24 are blue, green and red, and the loop is not entered for fully transparent pixels
            // or once a difference is found.
            bool same = (want & 0xFF) == (got & 0xFF);
            for (int shift = 8; same && (want & 0xFF) != 0 && shift < 32; shift += 8) {
                const int a = int(want >> shift & 0xFF);
                const int b = int(got >> shift & 0xFF);
                same = std::abs(a - b) <= tolerance;
            }
            if (!same) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d, %d): expected %08X, got %08X", x, y, want,
                              got);
                return text;
            }
        }
    }
    return {};
}

} // namespace

struct RealIcon
{
    const char* path;
    WORD type;
    // The number of images the reader keeps, which is lower than the entry count when some are
    // PNG-compressed.
    int images;
    // Width, height and bits describe the image chosen by FrameImageIndex, not the first one in
    // the file.
    int width;
    int height;
    int bits;
    // Null when there is no reference picture; the comparison is then left out.
    const char* expectedPng;
    // Pixels stated by the file's source: x, y, RGBA.
    std::vector<std::tuple<int, int, uint32_t>> pixels;
};

void PrintTo(const RealIcon& c, std::ostream* os)
{
    *os << c.path;
}

class RealIconTest : public testing::TestWithParam<RealIcon>
{
};

TEST_P(RealIconTest, ReadsAsItsSourceStates)
{
    test_dibs::EnsurePalisk();
    const RealIcon& c = GetParam();
    const std::string path = formats_test::TestData(c.path);
    // Without the sample files the test is skipped, not failed.
    if (path.empty())
        GTEST_SKIP() << "sample files not found";
    const Decoded d = DecodeFile(path);
    ASSERT_EQ(d.code, VE_SUCCESS);
    EXPECT_EQ(d.type, c.type);
    EXPECT_EQ(d.images, c.images);
    const BITMAPINFOHEADER h = test_dibs::HeaderOf(d.frame.image);
    EXPECT_EQ(h.biWidth, c.width);
    EXPECT_EQ(h.biHeight, c.height);
    EXPECT_EQ(h.biBitCount, c.bits);
    // A 256-pixel side is compared as 0 because of the cast. The entry must agree with the bitmap
    // even where the file's directory states another size, as in hopper_unexpected.ico.
    EXPECT_EQ(d.entry.bWidth, static_cast<BYTE>(c.width)) << "the entry follows the bitmap";
    EXPECT_EQ(d.entry.bHeight, static_cast<BYTE>(c.height));
    if (c.expectedPng) {
        const std::string png = formats_test::TestData(c.expectedPng);
        // Once the icon itself has been found, a missing reference picture is a failure and not a
        // reason to skip.
        ASSERT_FALSE(png.empty());
        EXPECT_EQ(CompareWithPng(d.frame, png, 0), "");
    }
    for (const auto& [x, y, rgba] : c.pixels)
        EXPECT_EQ(FramePixel(d.frame, x, y), rgba) << "at " << x << ", " << y;
}

INSTANTIATE_TEST_SUITE_P(
    Files, RealIconTest,
    testing::Values(
        RealIcon{"ico/gdk-pixbuf/reftests/squares.ico",
                 1,
                 1,
                 100,
                 100,
                 4,
                 "ico/gdk-pixbuf/reftests/squares.ico.ref.png",
                 {}},
        // 18 entries, one PNG-compressed: the largest bitmap is the 128 x 128 32-bit one.
        RealIcon{"ico/gdk-pixbuf/reftests/bug785447.ico",
                 1,
                 17,
                 128,
                 128,
                 32,
                 "ico/gdk-pixbuf/reftests/bug785447.ico.ref.png",
                 {}},
        RealIcon{"ico/pillow/black_and_white.ico", 1, 1, 16, 16, 1, nullptr, {}},
        RealIcon{"ico/pillow/deerstalker.cur",
                 2,
                 1,
                 32,
                 32,
                 32,
                 nullptr,
                 {{10, 1, 0x00000000}, {11, 1, 0xFDFEFE01}, {16, 16, 0x545756FF}}},
        RealIcon{"ico/pillow/hopper.ico", 1, 1, 16, 16, 8, nullptr, {{0, 0, 0x010109FF}}},
        RealIcon{"ico/pillow/hopper_256x256.ico", 1, 1, 256, 256, 24, nullptr, {}},
        RealIcon{"ico/pillow/hopper_mask.ico", 1, 1, 16, 16, 1, "ico/pillow/hopper_mask.png", {}},
        // The directory says 16 x 32; the bitmap is 16 x 16.
        RealIcon{"ico/pillow/hopper_unexpected.ico", 1, 1, 16, 16, 8, nullptr, {}},
        // Rows: black opaque, white opaque, then two transparent.
        RealIcon{"ico/pillow/mask_1.cur",
                 2,
                 1,
                 1,
                 4,
                 1,
                 nullptr,
                 {{0, 0, 0x000000FF}, {0, 1, 0xFFFFFFFF}, {0, 2, 0x00000000}, {0, 3, 0xFFFFFF00}}},
        RealIcon{"ico/pillow/mask_L.cur",
                 2,
                 1,
                 1,
                 4,
                 8,
                 nullptr,
                 {{0, 0, 0x000000FF}, {0, 1, 0xFFFFFFFF}, {0, 2, 0x00000000}, {0, 3, 0xFFFFFF00}}},
        RealIcon{"ico/pillow/python.ico", 1, 3, 48, 48, 32, nullptr, {}}));

// Goes through every entry, while the parameterised test looks only at the frame image, for this
// file the 48 x 48 one.
TEST(RealIconTest, PythonIconHoldsItsThreeSizes)
{
    const std::string path = formats_test::TestData("ico/pillow/python.ico");
    if (path.empty())
        GTEST_SKIP() << "sample files not found";
    const Bytes file = formats_test::ReadBytes(path);
    CIconDirectory directory;
    ASSERT_EQ(directory.ReadFileImage(file.data(), file.size()), VE_SUCCESS);
    std::vector<int> sides;
    for (int i = 0; i < directory.ImageCount(); ++i) {
        int width = 0, height = 0;
        directory.EntryWidth(i, &width);
        directory.EntryHeight(i, &height);
        EXPECT_EQ(width, height);
        sides.push_back(width);
    }
    // The order counts as well: images must keep the order of the file.
    EXPECT_EQ(sides, (std::vector<int>{16, 32, 48}));
}

class MalformedIconFileTest : public testing::TestWithParam<const char*>
{
};

// The parameter is the path of a sample. The expected code is the same as for the hand-made
// faults, whatever is wrong with the file.
TEST_P(MalformedIconFileTest, IsRefusedWith560)
{
    const std::string path = formats_test::TestData(GetParam());
    if (path.empty())
        GTEST_SKIP() << "sample files not found";
    EXPECT_EQ(DecodeFile(path).code, VE_INVALID_ICON);
}

INSTANTIATE_TEST_SUITE_P(Files, MalformedIconFileTest,
                         testing::Values("ico/gdk-pixbuf/fail/bug778204.ico",
                                         "ico/gdk-pixbuf/fail/bug779012.ico",
                                         "ico/gdk-pixbuf/fail/invalid.1.ico",
                                         "ico/gdk-pixbuf/randomly-modified/bad-header.ico",
                                         "ico/gdk-pixbuf/randomly-modified/bug776040.ico",
                                         "ico/gdk-pixbuf/randomly-modified/crash.ico",
                                         "ico/pillow/decompression_bomb.ico",
                                         "ico/pillow/no_cursors.cur"));
