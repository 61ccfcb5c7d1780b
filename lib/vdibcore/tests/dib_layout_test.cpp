// The reading rule of packed DIBs and the size limit of the ones the core makes.
#include <vdibcore/dib_layout.h>

#include "test_dibs.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace test_dibs;

namespace {

// One packed DIB given as raw bytes, so that a case can hold a header no image would have, and the
// answer expected at each check level. In the table below a block that is readable with its pixels
// is also readable with its colour table.
struct LayoutCase
{
    const char* name;
    std::vector<uint8_t> bytes;
    bool colourTable; // readable with DibCheck::ColourTable
    bool pixels;      // readable with DibCheck::Pixels
};

// GoogleTest finds this through the argument's type and prints the name where it would otherwise
// dump the bytes of a failing case.
void PrintTo(const LayoutCase& c, std::ostream* out)
{
    *out << c.name;
}

// The bytes of spec with patch written at offset and the last cut bytes removed.
std::vector<uint8_t> Edited(DibSpec spec, size_t offset, std::vector<uint8_t> patch, size_t cut = 0)
{
    std::vector<uint8_t> bytes = DibBytes(spec);
    // The offsets in use are those of BITMAPINFOHEADER: 4 is biWidth, 8 biHeight, 14 biBitCount,
    // 16 biCompression and 32 biClrUsed. Values are little-endian, and the patch must fit in the
    // block.
    std::copy(patch.begin(), patch.end(), bytes.begin() + offset);
    bytes.erase(bytes.end() - static_cast<ptrdiff_t>(cut), bytes.end());
    return bytes;
}

std::vector<RGBQUAD> Sixteen()
{
    return std::vector<RGBQUAD>(16);
}

class LayoutTable : public testing::TestWithParam<LayoutCase>
{
};

TEST_P(LayoutTable, Reads)
{
    const LayoutCase& c = GetParam();
    DibLayout layout;
    EXPECT_EQ(ReadDibLayout(c.bytes.data(), c.bytes.size(), DibCheck::ColourTable, &layout),
              c.colourTable);
    EXPECT_EQ(ReadDibLayout(c.bytes.data(), c.bytes.size(), DibCheck::Pixels, &layout), c.pixels);
}

// The 8-bit block has 40 + 1024 + 3 x 8 = 1088 bytes, so TableCut keeps 88 of them, 48 bytes into
// the table. Names become part of the test names: letters, digits and underscores only, with no
// duplicates.
INSTANTIATE_TEST_SUITE_P(
    VDibCore, LayoutTable,
    testing::Values(
        LayoutCase{"Whole", DibBytes({5, 3, 8, GreyRamp()}), true, true},
        LayoutCase{"OneByteShort", Edited({5, 3, 8, GreyRamp()}, 0, {}, 1), true, false},
        // Rows of 16 bytes: the block ends with the header.
        LayoutCase{"HeaderOnly", Edited({5, 3, 24}, 0, {}, 48), true, false},
        LayoutCase{"TableCut", Edited({5, 3, 8, GreyRamp()}, 0, {}, 1000), false, false},
        LayoutCase{"ShorterThanAHeader", std::vector<uint8_t>(39), false, false},
        LayoutCase{"WidthZero", Edited({5, 3, 24}, 4, {0, 0, 0, 0}), false, false},
        LayoutCase{"HeightNegative", Edited({5, 3, 24}, 8, {0xFD, 0xFF, 0xFF, 0xFF}), false, false},
        LayoutCase{"TwoBits", Edited({5, 3, 8, GreyRamp()}, 14, {2, 0}), false, false},
        LayoutCase{"HugeColourCount", Edited({5, 3, 8, GreyRamp()}, 32, {0xFF, 0xFF, 0xFF, 0xFF}),
                   false, false},
        LayoutCase{"Compressed", Edited({5, 3, 8, GreyRamp()}, 16, {1, 0, 0, 0}), true, false},
        LayoutCase{"SixteenEntriesOf8Bits", DibBytes({5, 3, 8, Sixteen(), 16}), true, true},
        // 2^31 - 1 pixels wide: the rows cannot be in a small block, and nothing wraps.
        LayoutCase{"WidestHeader", Edited({5, 3, 32}, 4, {0xFF, 0xFF, 0xFF, 0x7F}), true, false},
        LayoutCase{"TallestHeader", Edited({5, 3, 32}, 8, {0xFF, 0xFF, 0xFF, 0x7F}), true, false}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(VDibCoreDibLayout, FieldsOfAReadImage)
{
    std::vector<uint8_t> bytes = DibBytes({13, 4, 4, Sixteen(), 0});
    DibLayout layout;
    ASSERT_TRUE(ReadDibLayout(bytes.data(), bytes.size(), DibCheck::Pixels, &layout));
    EXPECT_EQ(layout.width, 13);
    EXPECT_EQ(layout.height, 4);
    EXPECT_EQ(layout.bits, 4u);
    EXPECT_EQ(layout.colours, 16u) << "biClrUsed 0 means 2^bits";
    // 13 pixels of 4 bits are 52 bits, 7 bytes, padded to the next multiple of 4; four such rows
    // give the 32 image bytes.
    EXPECT_EQ(layout.stride, 8u);
    EXPECT_EQ(layout.pixelOffset, 40u + 64);
    EXPECT_EQ(layout.imageBytes, 32u);

    // The table sits at 40 whatever biSize says.
    bytes = DibBytes({2, 2, 24, {}, -1, 124});
    ASSERT_TRUE(ReadDibLayout(bytes.data(), bytes.size(), DibCheck::Pixels, &layout));
    EXPECT_EQ(layout.colours, 0u);
    EXPECT_EQ(layout.pixelOffset, 40u);
}

// A size that does not fit in 32 bits is answered with 0, which no real DIB can have.
TEST(VDibCoreDibLayout, PackedSizesStopAtFourGiB)
{
    EXPECT_EQ(PackedDibBytes(3, 2, 24, 0), 40u + 24);
    EXPECT_EQ(PackedDibBytes(1, 1, 1, 2), 40u + 8 + 4);
    // The row of 65535 bytes is padded to 65536; the total of 4294902824 is still below
    // 4294967295.
    EXPECT_EQ(PackedDibBytes(65535, 65535, 8, 256), 40u + 1024 + 65536ull * 65535);
    EXPECT_EQ(PackedDibBytes(65535, 65535, 24, 0), 0u);
    // About 2^66 bytes: the product overflows 64 bits too, so checking the finished product would
    // come too late.
    EXPECT_EQ(PackedDibBytes(0xFFFFFFFFull, 0xFFFFFFFFull, 32, 0), 0u);
    EXPECT_EQ(PackedDibBytes(uint64_t{1} << 40, 1, 8, 0), 0u);
    // The last byte that fits, and one more.
    EXPECT_EQ(PackedDibBytes(4, (0xFFFFFFFFull - 40) / 4, 8, 0), 40 + (0xFFFFFFFFull - 40) / 4 * 4);
    // 1073741813 rows make 4294967292 bytes, 3 below the limit; one more row of 4 makes exactly
    // 2^32.
    EXPECT_EQ(PackedDibBytes(4, (0xFFFFFFFFull - 40) / 4 + 1, 8, 0), 0u);
}

} // namespace
