// The depth converter: every pixel keeps its colour (and palette depths their index), the
// refusals, and the calling frame every image routine shares.
#include "model_fixture.h"

#include <model/depth_converter.h>

#include <routine_harness.h>

#include <cstring>

namespace {

using namespace model_test;
using test_dibs::HeaderOf;
using test_dibs::Noise;
using test_dibs::PixelAt;

// The colour of a pixel as blue | green << 8 | red << 16, whatever the depth.
uint32_t ColourAt(const std::vector<uint8_t>& bytes, int64_t x, int64_t y)
{
    // The depth in the header picks the reading: 24-bit values are already in the answer's layout,
    // 16-bit values hold three 5-bit channels, and smaller ones are indexes into the colour table.
    BITMAPINFOHEADER header = HeaderOf(bytes);
    uint32_t value = PixelValue(bytes, x, y);
    if (header.biBitCount == 24)
        return value;
    if (header.biBitCount == 16) {
        // Widens 5 bits to 8 by repeating the top three bits at the bottom, so that the full range
        // is reached: 31 becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
        auto widen = [](uint32_t five) { return (five << 3 | five >> 2) & 0xFF; };
        return widen(value & 31) | widen(value >> 5 & 31) << 8 | widen(value >> 10 & 31) << 16;
    }
    // An index at or past the table's length counts as black. The cases with 3 and 5 colours rely
    // on this, because their noise uses the full index range.
    if (value >= test_dibs::ColoursOf(header))
        return 0;
    const auto* table = reinterpret_cast<const RGBQUAD*>(bytes.data() + 40);
    return table[value].rgbBlue | table[value].rgbGreen << 8 | table[value].rgbRed << 16;
}

// The salt feeds both the colour table and the pixels. The table is specified with 2^bits colours
// even when clrUsed names fewer, as in the case with 5 colours at 8 bits.
std::vector<uint8_t> NoisyBytes(int32_t width, int32_t height, uint16_t bits, int64_t clrUsed,
                                uint32_t salt)
{
    DibSpec spec{.width = width, .height = height, .bits = bits, .clrUsed = clrUsed};
    if (bits <= 8)
        spec.colours = Colours(1 << bits, salt);
    // The mask of the largest pixel value: 15 for 4 bits, 65535 for 16. The shift needs a depth
    // below 32.
    uint32_t top = (1u << bits) - 1;
    spec.pixel = [=](int64_t x, int64_t y) { return Noise(x, y, salt) & top; };
    auto bytes = test_dibs::DibBytes(spec);
    FillWideRows(bytes, salt);
    return bytes;
}

// One conversion: a source of bits per pixel and clrUsed, raised to depth.
struct RaiseCase
{
    const char* name;
    uint16_t bits;
    int64_t clrUsed;
    int depth;
};

class ModelRaiseDibDepth : public ModelTest, public testing::WithParamInterface<RaiseCase>
{
};

// Compares source and result by colour, so the two may differ in depth. The width of 11 ends
// inside a byte at 1 bit (11 bits) and at 4 bits (44 bits), which tests the tail of a row.
TEST_P(ModelRaiseDibDepth, ThePictureStaysTheSame)
{
    const RaiseCase& c = GetParam();
    auto source = NoisyBytes(11, 5, c.bits, c.clrUsed, 13);
    MemoryHandle image = test_dibs::BlockOf(source);
    MemoryHandle result = nullptr;
    ASSERT_EQ(RaiseDibDepth(nullptr, image, &result, c.depth), VE_SUCCESS);
    auto bytes = BlockBytes(result);
    BITMAPINFOHEADER header = HeaderOf(bytes);
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, 11);
    EXPECT_EQ(header.biHeight, 5);
    EXPECT_EQ(header.biBitCount, c.depth);
    // A palette result carries a full table whatever the source had: 3 colours at 4 bits become
    // 256 at 8 bits. A 24-bit result has none.
    uint32_t colours = c.depth <= 8 ? 1u << c.depth : 0;
    EXPECT_EQ(header.biClrUsed, colours);
    uint64_t stride = test_dibs::StrideOf(11, c.depth);
    EXPECT_EQ(header.biSizeImage, stride * 5);
    // Header, table and rows with nothing after them. At 24 bits a row of 33 bytes is padded to
    // 36, giving 40 + 0 + 180 = 220 bytes; at 8 bits it is 40 + 1024 + 60 = 1124.
    EXPECT_EQ(bytes.size(), 40 + 4 * colours + stride * 5);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 11; ++x) {
            ASSERT_EQ(ColourAt(bytes, x, y), ColourAt(source, x, y)) << x << "," << y;
            // Equal colours do not prove equal indexes, since two table entries may hold the same
            // colour, so palette results are compared by index too.
            if (c.depth <= 8) {
                ASSERT_EQ(PixelAt(bytes, x, y), PixelAt(source, x, y)) << "index at " << x;
            }
        }
    }
    FreeBlock(result);
    FreeBlock(image);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModelRaiseDibDepth,
    testing::Values(RaiseCase{"Bits1To4", 1, -1, 4}, RaiseCase{"Bits1To8", 1, -1, 8},
                    RaiseCase{"Bits1To24", 1, -1, 24}, RaiseCase{"Bits4To8", 4, -1, 8},
                    RaiseCase{"Bits4To24", 4, -1, 24}, RaiseCase{"Bits8To24", 8, -1, 24},
                    RaiseCase{"Bits8ClrUsed0To24", 8, 0, 24},
                    // Indexes past a short table are black.
                    RaiseCase{"Bits8With5ColoursTo24", 8, 5, 24},
                    RaiseCase{"Bits4With3ColoursTo8", 4, 3, 8},
                    RaiseCase{"Bits16To24", 16, -1, 24}),
    [](const testing::TestParamInfo<RaiseCase>& info) { return std::string(info.param.name); });

TEST_F(ModelTest, RaiseDibDepthRefusals)
{
    // The 16-bit image is refused for 8 bits although 16 to 24 works: a palette result needs a
    // palette source.
    MemoryHandle eight = test_dibs::BlockOf(NoisyBytes(3, 3, 8, -1, 1));
    MemoryHandle sixteen = test_dibs::BlockOf(NoisyBytes(3, 3, 16, -1, 1));
    MemoryHandle colour = MakeDib({.width = 3, .height = 3, .bits = 24});
    // Sixteen bytes cannot hold the 40-byte header.
    MemoryHandle junk = PlainBlock(16);
    struct Row
    {
        const char* name;
        MemoryHandle image;
        int depth;
    };
    const Row rows[] = {
        {"the same depth", eight, 8}, {"a lower depth", eight, 4},
        {"32 bits", eight, 32},       {"16 bits to 8", sixteen, 8},
        {"from 24 bits", colour, 32}, {"an unreadable image", junk, 24},
        {"no image", nullptr, 24},
    };
    // Counted after the inputs are made, so the comparison at the end shows blocks left behind by
    // the refused calls alone.
    int live = LiveBlocks();
    for (const Row& row : rows) {
        MemoryHandle result = routine_harness::StalePlace();
        EXPECT_EQ(RaiseDibDepth(nullptr, row.image, &result, row.depth), VE_INVALID_PARAMETER)
            << row.name;
        // A refusal also has to clear the result place, so that a caller cannot mistake an old
        // handle for a new image.
        EXPECT_EQ(result, nullptr) << row.name;
    }
    EXPECT_EQ(RaiseDibDepth(nullptr, eight, nullptr, 24), VE_INVALID_PARAMETER);
    EXPECT_EQ(LiveBlocks(), live);
    for (MemoryHandle h : {eight, sixteen, colour, junk})
        FreeBlock(h);
}

} // namespace

namespace routine_harness {

// Supplies the conversions to the shared routine tests. Each case has a name, a maker of the input
// image, the call to run, and a number equal to the image's height in rows.
std::vector<RoutineCase> Cases()
{
    // Returns a maker instead of an image, so that a block is built when the maker is called and
    // not when the case list is put together.
    auto input = [](uint16_t bits, int32_t height) {
        return [=] { return test_dibs::BlockOf(NoisyBytes(9, height, bits, -1, 3)); };
    };
    // Binds the target depth, which gives the converter the three-argument form the cases share.
    auto raise = [](int depth) {
        return [=](StatusControlBlock* block, MemoryHandle image, MemoryHandle* result) {
            return RaiseDibDepth(block, image, result, depth);
        };
    };
    return {
        {"Bits8To24", input(8, 6), raise(24), 6},
        {"Bits1To8", input(1, 4), raise(8), 4},
        {"Bits16To24", input(16, 3), raise(24), 3},
    };
}

INSTANTIATE_TEST_SUITE_P(Model, RoutineFrameTest, testing::ValuesIn(Cases()), CaseName);

} // namespace routine_harness
