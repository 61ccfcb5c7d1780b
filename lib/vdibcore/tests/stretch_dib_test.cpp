// CreateCompatibleDib, StretchSubDib and SubDib.
#include "core_fixture.h"

#include <vdibcore/packed_dib.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

using namespace test_dibs;

namespace {

// Gives the highest pixel value of a depth, which is also the last valid table index: 4 bits give
// 0x0F, 8 bits 0xFF. A depth of 32 must not be passed, because shifting a 32-bit value by 32 is
// undefined.
uint32_t MaskOf(uint16_t bits)
{
    return bits == 24 ? 0xFFFFFFu : (1u << bits) - 1;
}

// Builds a full table for palette depths and none for 24 bits. The multiples wrap at 256, so entry
// 100 holds blue 100, green 44 and red 188; since 3 and 7 are odd, no channel value repeats within
// the 256 entries, and a misplaced entry shows up.
std::vector<RGBQUAD> TableFor(uint16_t bits)
{
    if (bits > 8)
        return {};
    std::vector<RGBQUAD> table(size_t{1} << bits);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = {static_cast<BYTE>(i), static_cast<BYTE>(3 * i), static_cast<BYTE>(7 * i), 0};
    return table;
}

// The mask keeps each pixel value inside the table of its depth. Tests that fill both source and
// destination pass different salts, so that a pixel left unwritten does not match by having the
// same noise.
MemoryHandle NoiseImage(int32_t width, int32_t height, uint16_t bits, uint32_t salt = 0)
{
    uint32_t mask = MaskOf(bits);
    return MakeDib({width, height, bits, TableFor(bits), -1, 40,
                    [mask, salt](int64_t x, int64_t y) { return Noise(x, y, salt) & mask; }});
}

// The slow reference: each destination pixel from the fixed-point factors in 1/10000, the
// source row counted from the bottom; a factor of 0 takes the exact proportion.
uint64_t ReferencePlace(uint64_t l, uint64_t span, uint64_t destinationSpan)
{
    // The division truncates. For a span of 9 onto 31 the factor is 34444, and destination place
    // 30 maps to 300000 / 34444 = 8.
    uint64_t factor = destinationSpan * 10000 / span;
    uint64_t offset = factor != 0 ? l * 10000 / factor : l * span / destinationSpan;
    // A truncated factor can point past the rectangle. For 35436 columns onto 1678 the factor is
    // 473, and the last place, 1677, gives 16770000 / 473 = 35454, which is held at 35435.
    return std::min(offset, span - 1);
}

// Compares each destination pixel with the source pixel ReferencePlace picks. The rectangle is
// given from the top left, the reference counts rows from the bottom, and PixelAt counts them from
// the top, hence the conversions on both sides. A failing ASSERT here leaves only this helper, so
// the calling test goes on to free its blocks.
void ExpectStretched(const std::vector<uint8_t>& source, const std::vector<uint8_t>& result,
                     int64_t x, int64_t y, int64_t width, int64_t height)
{
    BITMAPINFOHEADER in = HeaderOf(source);
    BITMAPINFOHEADER out = HeaderOf(result);
    for (int64_t k = 0; k < out.biHeight; ++k) {
        // The rectangle's lowest row comes first. With a source height of 11, y 2 and height 7 it
        // is row 2 from the bottom, which PixelAt knows as row 8.
        int64_t row = in.biHeight - (y + height) + ReferencePlace(k, height, out.biHeight);
        for (int64_t l = 0; l < out.biWidth; ++l) {
            int64_t column = x + ReferencePlace(l, width, out.biWidth);
            ASSERT_EQ(PixelAt(result, l, out.biHeight - 1 - k),
                      PixelAt(source, column, in.biHeight - 1 - row))
                << "destination column " << l << ", row " << k << " from the bottom";
        }
    }
}

// The depths that StretchSubDib is expected to sample; 32 bits is tested as a refusal further
// down.
const uint16_t kDepths[] = {1, 4, 8, 24};

TEST_F(VDibCoreTest, CompatibleDibOfSixteenColoursGetsAFullTable)
{
    std::vector<RGBQUAD> sixteen = TableFor(4);
    // An 8-bit image that uses only 16 colours and has a 124-byte header, so its table starts at
    // another offset than the one in the new image.
    std::vector<uint8_t> bytes = DibBytes({5, 5, 8, sixteen, 16, 124});
    BITMAPINFOHEADER* h = reinterpret_cast<BITMAPINFOHEADER*>(bytes.data());
    h->biXPelsPerMeter = 2835;
    h->biYPelsPerMeter = 2834;
    h->biClrImportant = 0;
    MemoryHandle source = BlockOf(bytes);
    MemoryHandle made = CreateCompatibleDib(source, 7, 3);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(IsUnlocked(made));
    std::vector<uint8_t> out = BlockBytes(made);
    BITMAPINFOHEADER o = HeaderOf(out);
    EXPECT_EQ(o.biSize, 40u) << "the header written is 40 bytes long";
    EXPECT_EQ(o.biWidth, 7);
    EXPECT_EQ(o.biHeight, 3);
    EXPECT_EQ(o.biPlanes, 1);
    EXPECT_EQ(o.biBitCount, 8);
    EXPECT_EQ(o.biCompression, 0u);
    // Seven one-byte pixels are padded to a row of 8 bytes, as DIB rows end on a 4-byte boundary.
    EXPECT_EQ(o.biSizeImage, 8u * 3);
    EXPECT_EQ(o.biXPelsPerMeter, 2835);
    EXPECT_EQ(o.biYPelsPerMeter, 2834);
    EXPECT_EQ(o.biClrUsed, 256u);
    EXPECT_EQ(o.biClrImportant, 16u) << "the source's biClrUsed stands in for 0";
    // The table of 256 entries, the rows and one spare byte.
    ASSERT_EQ(out.size(), 1024u + 8 * 3 + 41);
    // The 64 bytes are the sixteen source entries of 4 bytes each. The next check wants the other
    // 240 entries, the rows and the spare byte to be zero.
    EXPECT_EQ(std::memcmp(out.data() + 40, sixteen.data(), 64), 0);
    EXPECT_TRUE(std::all_of(out.begin() + 40 + 64, out.end(), [](uint8_t b) { return b == 0; }));
    FreeBlock(made);
    FreeBlock(source);
}

TEST_F(VDibCoreTest, CompatibleDibOfEveryDepth)
{
    for (uint16_t bits : kDepths) {
        MemoryHandle source = NoiseImage(6, 4, bits);
        MemoryHandle made = CreateCompatibleDib(source, 13, 2);
        ASSERT_NE(made, nullptr);
        std::vector<uint8_t> in = BlockBytes(source);
        std::vector<uint8_t> out = BlockBytes(made);
        BITMAPINFOHEADER o = HeaderOf(out);
        // For 24 bits this is 0, so the size below counts no table and the table comparison covers
        // no bytes.
        uint64_t colours = bits <= 8 ? uint64_t{1} << bits : 0;
        EXPECT_EQ(o.biBitCount, bits);
        EXPECT_EQ(o.biClrUsed, colours);
        EXPECT_EQ(o.biSizeImage, StrideOf(13, bits) * 2);
        // The 41 is the 40-byte header and one spare byte. Rows of 13 pixels take 4, 8, 16 and 40
        // bytes at 1, 4, 8 and 24 bits.
        EXPECT_EQ(out.size(), 4 * colours + StrideOf(13, bits) * 2 + 41);
        EXPECT_EQ(std::memcmp(out.data() + 40, in.data() + 40, 4 * colours), 0);
        FreeBlock(made);
        FreeBlock(source);
    }
}

TEST_F(VDibCoreTest, CompatibleDibRefusals)
{
    MemoryHandle source = NoiseImage(4, 4, 8);
    EXPECT_EQ(CreateCompatibleDib(source, 0, 4), nullptr);
    EXPECT_EQ(CreateCompatibleDib(source, 4, -1), nullptr);
    EXPECT_EQ(CreateCompatibleDib(nullptr, 4, 4), nullptr);
    // A non-null value that no block call returned has to be refused like a null handle.
    EXPECT_EQ(CreateCompatibleDib(reinterpret_cast<MemoryHandle>(uintptr_t{5000}), 4, 4), nullptr);
    // Rows of 4 GiB and more are refused before anything is allocated.
    MemoryHandle wide = NoiseImage(2, 2, 24);
    // 0x7FFFFFFF columns of 3 bytes make 6442450941 bytes a row, which does not fit in 32 bits.
    EXPECT_EQ(CreateCompatibleDib(wide, 0x7FFFFFFF, 4), nullptr);
    FreeBlock(wide);
    FreeBlock(source);
}

// Stretching 4 x 4 onto 8 x 8 gives a factor of 20000, so destination place n comes from n / 2 and
// the expected pixel can be written without the reference helper.
TEST_F(VDibCoreTest, StretchDoublesEveryPixelAtEveryDepth)
{
    struct Rect
    {
        int32_t x, y, width, height;
    };
    for (uint16_t bits : kDepths) {
        // The second and third rectangles start inside a byte at 1 bit, and the third does so at 4
        // bits as well. The third also ends exactly at the right and lower edges of the 9 x 7
        // image.
        for (Rect rect : {Rect{0, 0, 4, 4}, Rect{2, 1, 4, 4}, Rect{5, 3, 4, 4}}) {
            SCOPED_TRACE(testing::Message()
                         << bits << " bits, rectangle at " << rect.x << "," << rect.y);
            MemoryHandle source = NoiseImage(9, 7, bits, bits);
            MemoryHandle target = CreateCompatibleDib(source, 8, 8);
            ASSERT_EQ(StretchSubDib(source, target, rect.x, rect.y, rect.width, rect.height),
                      VE_SUCCESS);
            std::vector<uint8_t> in = BlockBytes(source);
            std::vector<uint8_t> out = BlockBytes(target);
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x)
                    ASSERT_EQ(PixelAt(out, x, y), PixelAt(in, rect.x + x / 2, rect.y + y / 2))
                        << "pixel " << x << "," << y;
            }
            EXPECT_TRUE(IsUnlocked(source));
            EXPECT_TRUE(IsUnlocked(target));
            FreeBlock(target);
            FreeBlock(source);
        }
    }
}

struct StretchCase
{
    int32_t sourceWidth, sourceHeight;
    int32_t x, y, width, height;
    int32_t destinationWidth, destinationHeight;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StretchCase; without it a failure would print the raw bytes of the case.
void PrintTo(const StretchCase& c, std::ostream* out)
{
    *out << c.sourceWidth << "x" << c.sourceHeight << " (" << c.x << "," << c.y << " " << c.width
         << "x" << c.height << ") onto " << c.destinationWidth << "x" << c.destinationHeight;
}

class StretchAgainstReference : public VDibCoreTest, public testing::WithParamInterface<StretchCase>
{
};

TEST_P(StretchAgainstReference, EveryDepth)
{
    const StretchCase& c = GetParam();
    for (uint16_t bits : kDepths) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        MemoryHandle source = NoiseImage(c.sourceWidth, c.sourceHeight, bits, 7);
        // A destination full of noise: every pixel must be written, the table kept.
        MemoryHandle target = NoiseImage(c.destinationWidth, c.destinationHeight, bits, 99);
        // This copy is the only record of the destination's header and table, since the stretch
        // writes into the same block.
        std::vector<uint8_t> before = BlockBytes(target);
        ASSERT_EQ(StretchSubDib(source, target, c.x, c.y, c.width, c.height), VE_SUCCESS);
        std::vector<uint8_t> out = BlockBytes(target);
        // PixelOffsetOf gives the length of all that precedes the first pixel, so header and table
        // are compared in one go.
        EXPECT_EQ(std::memcmp(out.data(), before.data(), PixelOffsetOf(HeaderOf(out))), 0)
            << "the destination's header or colour table changed";
        ExpectStretched(BlockBytes(source), out, c.x, c.y, c.width, c.height);
        FreeBlock(target);
        FreeBlock(source);
    }
}

// The nearly one-to-one cases tell the truncated factor from the exact proportion. For 331 columns
// onto 330 the factor is 9969, and place 329 maps to 3290000 / 9969 = 330, where 329 x 331 / 330
// would give 329.
INSTANTIATE_TEST_SUITE_P(
    VDibCore, StretchAgainstReference,
    testing::Values(StretchCase{10, 10, 0, 0, 10, 10, 10, 10},  // identity
                    StretchCase{17, 11, 3, 2, 9, 7, 31, 5},     // wider, lower
                    StretchCase{40, 30, 5, 4, 33, 21, 7, 9},    // shrink
                    StretchCase{13, 13, 0, 0, 13, 13, 3, 40},   // squash and stretch
                    StretchCase{9, 9, 8, 8, 1, 1, 5, 3},        // one pixel everywhere
                    StretchCase{7, 300, 1, 17, 5, 251, 3, 250}, // rows nearly one to one
                    StretchCase{333, 2, 1, 0, 331, 2, 330, 1}), // columns nearly one to one
    [](const testing::TestParamInfo<StretchCase>& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so the index is
        // used and the sizes are left to PrintTo.
        return "Case" + std::to_string(info.index);
    });

// A width above 10000 times the destination width makes the horizontal factor 0; the column is
// then the exact proportion x + l x width / destination width.
TEST_F(VDibCoreTest, StretchShrinksByMoreThanTenThousand)
{
    // At 60000 columns the step of a 24-bit image is 90000 bytes.
    for (int32_t width : {30000, 60000}) {
        for (uint16_t bits : kDepths) {
            SCOPED_TRACE(testing::Message() << width << " columns of " << bits << " bits");
            MemoryHandle source = NoiseImage(width, 1, bits, 3);
            MemoryHandle target = NoiseImage(2, 1, bits, 4);
            // For 30000 columns onto 2 the factor is 20000 / 30000 = 0, and destination column 1
            // comes from 1 x 30000 / 2 = 15000. Dividing by that factor would be a division by
            // zero.
            ASSERT_EQ(StretchSubDib(source, target, 0, 0, width, 1), VE_SUCCESS);
            std::vector<uint8_t> in = BlockBytes(source);
            std::vector<uint8_t> out = BlockBytes(target);
            EXPECT_EQ(PixelAt(out, 0, 0), PixelAt(in, 0, 0));
            EXPECT_EQ(PixelAt(out, 1, 0), PixelAt(in, width / 2, 0));
            FreeBlock(target);
            FreeBlock(source);
        }
    }
    // 20001 is the smallest height that brings the vertical factor for two rows down to 0; 20000
    // would still give 1.
    MemoryHandle tall = NoiseImage(1, 20001, 8, 5);
    MemoryHandle flat = NoiseImage(1, 2, 8, 6);
    ASSERT_EQ(StretchSubDib(tall, flat, 0, 0, 1, 20001), VE_SUCCESS);
    std::vector<uint8_t> in = BlockBytes(tall);
    std::vector<uint8_t> out = BlockBytes(flat);
    // Bottom-up: destination row 0 is source row 0 from the bottom, row 1 is 20001 / 2 = 10000.
    EXPECT_EQ(PixelAt(out, 0, 1), PixelAt(in, 0, 20000));
    // PixelAt counts from the top, so row 10000 from the bottom is 20000 - 10000 in an image of
    // 20001 rows.
    EXPECT_EQ(PixelAt(out, 0, 0), PixelAt(in, 0, 20000 - 10000));
    FreeBlock(flat);
    FreeBlock(tall);
}

// Columns past 21845 of a 24-bit image step more than 16 bits can hold.
TEST_F(VDibCoreTest, StretchReachesFarColumnsOfWideImages)
{
    MemoryHandle source = NoiseImage(30000, 2, 24, 8);
    MemoryHandle target = NoiseImage(128, 2, 24, 9);
    // The first column read starts at byte 75000 of its row, beyond what 16 bits can address,
    // while the rectangle itself is only 64 columns wide.
    ASSERT_EQ(StretchSubDib(source, target, 25000, 0, 64, 2), VE_SUCCESS);
    std::vector<uint8_t> in = BlockBytes(source);
    std::vector<uint8_t> out = BlockBytes(target);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 128; ++x)
            ASSERT_EQ(PixelAt(out, x, y), PixelAt(in, 25000 + x / 2, y)) << "pixel " << x;
    }
    FreeBlock(target);
    FreeBlock(source);

    // A hard shrink of a wide image: big steps, and the last columns stay inside the rectangle.
    source = NoiseImage(35436, 1, 24, 10);
    target = NoiseImage(1678, 1, 24, 11);
    ASSERT_EQ(StretchSubDib(source, target, 0, 0, 35436, 1), VE_SUCCESS);
    ExpectStretched(BlockBytes(source), BlockBytes(target), 0, 0, 35436, 1);
    FreeBlock(target);
    FreeBlock(source);
}

// The rectangle and depth of one call that must fail. The name becomes part of the test's name, so
// it may hold only letters and digits and must be unique.
struct RefusalCase
{
    const char* name;
    int32_t x, y, width, height;
    uint16_t destinationBits;
};

// Prints the name alone, which is enough to find the case in the list below.
void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class StretchRefusals : public VDibCoreTest, public testing::WithParamInterface<RefusalCase>
{
};

TEST_P(StretchRefusals, Answer101AndLeaveBothAlone)
{
    const RefusalCase& c = GetParam();
    MemoryHandle source = NoiseImage(8, 6, 8);
    MemoryHandle target = NoiseImage(4, 4, c.destinationBits);
    std::vector<uint8_t> before = BlockBytes(target);
    // Counted after both images exist, so an equal count later means that the refused call left no
    // block behind.
    int live = LiveBlocks();
    EXPECT_EQ(StretchSubDib(source, target, c.x, c.y, c.width, c.height), VE_INVALID_PARAMETER);
    EXPECT_EQ(LiveBlocks(), live);
    // The whole block is compared, so a call that wrote some rows before it noticed the bad
    // argument would fail here.
    EXPECT_EQ(BlockBytes(target), before);
    EXPECT_TRUE(IsUnlocked(source));
    EXPECT_TRUE(IsUnlocked(target));
    FreeBlock(target);
    FreeBlock(source);
}

// The source is 8 x 6, so 5 + 4 passes the right edge and 3 + 4 the height. In the overflowing
// case x + width does not fit in 32 bits, and a wrapped sum would look small enough to accept. The
// last case has a valid rectangle and differs only in depth.
INSTANTIATE_TEST_SUITE_P(VDibCore, StretchRefusals,
                         testing::Values(RefusalCase{"PastTheRight", 5, 0, 4, 2, 8},
                                         RefusalCase{"PastTheTop", 0, 3, 2, 4, 8},
                                         RefusalCase{"NegativeX", -1, 0, 2, 2, 8},
                                         RefusalCase{"NegativeY", 0, -1, 2, 2, 8},
                                         RefusalCase{"ZeroWidth", 0, 0, 0, 2, 8},
                                         RefusalCase{"ZeroHeight", 0, 0, 2, 0, 8},
                                         RefusalCase{"Overflowing", 1, 0, 0x7FFFFFFF, 2, 8},
                                         RefusalCase{"OtherDepth", 0, 0, 2, 2, 24}),
                         [](const testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(VDibCoreTest, StretchRefusesImagesItCannotSample)
{
    MemoryHandle image = NoiseImage(4, 4, 8);
    EXPECT_EQ(StretchSubDib(nullptr, image, 0, 0, 1, 1), VE_INVALID_PARAMETER);
    EXPECT_EQ(StretchSubDib(image, nullptr, 0, 0, 1, 1), VE_INVALID_PARAMETER);
    // One handle may not serve as both source and destination, even though the rectangle and the
    // depth fit.
    EXPECT_EQ(StretchSubDib(image, image, 0, 0, 2, 2), VE_INVALID_PARAMETER);
    // Both images have 32 bits, so the refusal comes from the depth itself and not from a
    // mismatch.
    MemoryHandle deep = MakeDib({4, 4, 32});
    MemoryHandle deeper = MakeDib({4, 4, 32});
    EXPECT_EQ(StretchSubDib(deep, deeper, 0, 0, 2, 2), VE_INVALID_PARAMETER);
    std::vector<uint8_t> bytes = DibBytes({4, 4, 8, TableFor(8)});
    // One missing byte is enough: the last row is then incomplete, and the image must be refused
    // in either role.
    bytes.resize(bytes.size() - 1);
    MemoryHandle truncated = BlockOf(bytes);
    EXPECT_EQ(StretchSubDib(truncated, image, 0, 0, 2, 2), VE_INVALID_PARAMETER);
    EXPECT_EQ(StretchSubDib(image, truncated, 0, 0, 2, 2), VE_INVALID_PARAMETER);
    FreeBlock(truncated);
    FreeBlock(deeper);
    FreeBlock(deep);
    FreeBlock(image);
}

TEST_F(VDibCoreTest, SubDibMakesTheDestinationWhenNoneIsGiven)
{
    for (uint16_t bits : kDepths) {
        MemoryHandle source = NoiseImage(12, 9, bits, 12);
        // A null handle here asks SubDib to make the destination; the last two arguments, 11 and
        // 4, then give its size.
        MemoryHandle made = nullptr;
        ASSERT_EQ(SubDib(source, &made, 2, 3, 6, 5, 11, 4), VE_SUCCESS);
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(IsUnlocked(made));
        std::vector<uint8_t> out = BlockBytes(made);
        BITMAPINFOHEADER o = HeaderOf(out);
        EXPECT_EQ(o.biWidth, 11);
        EXPECT_EQ(o.biHeight, 4);
        EXPECT_EQ(o.biBitCount, bits);
        std::vector<uint8_t> in = BlockBytes(source);
        // After the 40-byte header the offset covers only the colour table, which must be the
        // source's own. For 24 bits the length is 0.
        EXPECT_EQ(std::memcmp(out.data() + 40, in.data() + 40, PixelOffsetOf(o) - 40), 0);
        ExpectStretched(in, out, 2, 3, 6, 5);
        FreeBlock(made);
        FreeBlock(source);
    }
}

TEST_F(VDibCoreTest, SubDibStretchesIntoAGivenDestination)
{
    MemoryHandle source = NoiseImage(12, 9, 24, 13);
    MemoryHandle given = NoiseImage(5, 5, 24, 14);
    // SubDib takes the handle's address and may write to it, so a copy is passed and compared with
    // the original afterwards.
    MemoryHandle place = given;
    // The given image's own size decides; the size arguments are not used.
    ASSERT_EQ(SubDib(source, &place, 1, 1, 10, 7, 99, 99), VE_SUCCESS);
    EXPECT_EQ(place, given);
    ExpectStretched(BlockBytes(source), BlockBytes(given), 1, 1, 10, 7);
    FreeBlock(given);
    FreeBlock(source);
}

TEST_F(VDibCoreTest, SubDibFailuresLeaveNothing)
{
    MemoryHandle source = NoiseImage(6, 6, 8);
    MemoryHandle place = nullptr;
    // The source is already counted here and is freed only after the last check, so the two counts
    // can be compared directly.
    int live = LiveBlocks();
    // Columns 4 to 7 do not exist in a 6 x 6 image. A destination made before the stretch fails
    // has to be freed again, and the caller's handle has to stay null.
    EXPECT_EQ(SubDib(source, &place, 4, 4, 4, 4, 8, 8), VE_INVALID_PARAMETER);
    EXPECT_EQ(place, nullptr);
    EXPECT_EQ(SubDib(source, &place, 0, 0, 2, 2, 0, 8), VE_INVALID_PARAMETER);
    EXPECT_EQ(SubDib(nullptr, &place, 0, 0, 2, 2, 8, 8), VE_INVALID_PARAMETER);
    EXPECT_EQ(SubDib(source, nullptr, 0, 0, 2, 2, 8, 8), VE_INVALID_PARAMETER);
    // Three bytes cannot hold a DIB header, so there is nothing to take a depth or a table from.
    MemoryHandle scrap = BlockOf({1, 2, 3});
    EXPECT_EQ(SubDib(scrap, &place, 0, 0, 1, 1, 8, 8), VE_INVALID_PARAMETER);
    EXPECT_EQ(place, nullptr);
    // The scrap block was made after the count, so it has to go before the counts are compared.
    FreeBlock(scrap);
    EXPECT_EQ(LiveBlocks(), live);
    FreeBlock(source);
}

} // namespace
