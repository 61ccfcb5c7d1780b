// Skew: the shift and new size, which rows or columns each output line covers, the fill, and the
// refusals.
#include "routine_cases.h"
#include "vdib_fixture.h"

#include <vdib/skew.h>

#include <cmath>
#include <string>

namespace {

using namespace test_dibs;
using namespace vdib_tests;

constexpr BYTE kFillRed = 7;
constexpr BYTE kFillGreen = 8;
constexpr BYTE kFillBlue = 9;
// The 24-bit fill as PixelAt reads it.
constexpr uint32_t kFill = kFillBlue | kFillGreen << 8 | kFillRed << 16;

Outcome Skew(const std::vector<uint8_t>& input, int horizontal, int vertical)
{
    return RunOn(input, [=](MemoryHandle image, MemoryHandle* result) {
        return SkewDib(nullptr, image, result, static_cast<SHORT>(horizontal),
                       static_cast<SHORT>(vertical), kFillRed, kFillGreen, kFillBlue);
    });
}

// Every pixel names its own place (never the fill): x + 1 in the low bits, the storage row in
// the high ones.
uint32_t Tag(int64_t x, int64_t row)
{
    return static_cast<uint32_t>(0x100000 | (row + 1) << 8 | (x + 1));
}

std::vector<uint8_t> TaggedImage(int width, int height)
{
    DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = 24;
    spec.pixel = [height](int64_t x, int64_t y) { return Tag(x, height - 1 - y); };
    std::vector<uint8_t> bytes = DibBytes(spec);
    PoisonPadding(bytes);
    return bytes;
}

// Pixel (x, storage row).
uint32_t At(const std::vector<uint8_t>& bytes, int64_t x, int64_t row)
{
    return PixelAt(bytes, x, HeaderOf(bytes).biHeight - 1 - row);
}

// Checks that output line i covers [start, end] of the new side with source line i, its pixels
// in order and the last repeated past the source's end, and the fill elsewhere.
void ExpectLine(const std::vector<uint8_t>& out, bool horizontal, int64_t i, int64_t start,
                int64_t end, int64_t sourceLength)
{
    BITMAPINFOHEADER header = HeaderOf(out);
    const int64_t length = horizontal ? header.biWidth : header.biHeight;
    for (int64_t j = 0; j < length; ++j) {
        uint32_t actual = horizontal ? At(out, j, i) : At(out, i, j);
        uint32_t expected = kFill;
        if (j >= start && j <= end) {
            int64_t along = std::min(j - start, sourceLength - 1);
            expected = horizontal ? Tag(along, i) : Tag(i, along);
        }
        ASSERT_EQ(actual, expected) << "line " << i << ", place " << j;
    }
}

class SkewTest : public VdibTest
{
};

// A 45-degree shear of 10 x 10: tan comes out just above 1 with the shear's constants, so the
// shift is 10, not 9; the bottom row covers columns 0 to 10 (column 10 repeating the last
// pixel) and 11 to 19 are fill.
TEST_F(SkewTest, FortyFiveDegreesOfTenByTenIsTwentyWide)
{
    Outcome outcome = Skew(TaggedImage(10, 10), 45, 0);
    ASSERT_EQ(outcome.code, VE_SUCCESS);
    BITMAPINFOHEADER header = HeaderOf(outcome.bytes);
    ASSERT_EQ(header.biWidth, 20);
    ASSERT_EQ(header.biHeight, 10);
    EXPECT_EQ(header.biSizeImage, 60u * 10);
    EXPECT_EQ(outcome.bytes.size(), 40u + 60 * 10);
    ExpectLine(outcome.bytes, true, 0, 0, 10, 10);
    EXPECT_EQ(At(outcome.bytes, 10, 0), Tag(9, 0));
    ExpectLine(outcome.bytes, true, 9, 9, 19, 10);
}

// Shears whose slope k is a whole number, where the covered span of every line follows in
// integers: with q = side / shift, line i of a positive horizontal shear covers
// [i div q, i div q + width]; a negative one covers [(height - i) div q, new width -
// ceil(i / q)]; vertical shears cover [i div q, i div q + height] and [shift - i div q, new
// height - ceil(i / q)].
TEST_F(SkewTest, WholeSlopesCoverTheSpansTheShiftGives)
{
    struct Shape
    {
        int width;
        int height;
        int angle;
        int64_t shift;
    };
    // tan 45 = 1 (just above), tan 27 = 0.5095.
    const Shape shapes[] = {
        {10, 10, 45, 10}, {7, 12, 45, 12}, {10, 10, 27, 5}, {6, 20, 27, 10}, {5, 8, 45, 8},
    };
    for (const Shape& shape : shapes) {
        std::vector<uint8_t> input = TaggedImage(shape.width, shape.height);
        for (int sign : {1, -1}) {
            for (bool horizontal : {true, false}) {
                SCOPED_TRACE(testing::Message()
                             << shape.width << " x " << shape.height << " at " << sign * shape.angle
                             << (horizontal ? " across" : " up"));
                // The vertical shear takes the shift from the width: same numbers transposed.
                const int64_t side = shape.height;
                const int64_t across = shape.width;
                std::vector<uint8_t> source =
                    horizontal ? input : TaggedImage(shape.height, shape.width);
                Outcome outcome = horizontal ? Skew(source, sign * shape.angle, 0)
                                             : Skew(source, 0, sign * shape.angle);
                ASSERT_EQ(outcome.code, VE_SUCCESS);
                BITMAPINFOHEADER header = HeaderOf(outcome.bytes);
                const int64_t newAcross = across + shape.shift;
                ASSERT_EQ(horizontal ? header.biWidth : header.biHeight, newAcross);
                ASSERT_EQ(horizontal ? header.biHeight : header.biWidth, side);
                const int64_t q = side / shape.shift;
                ASSERT_EQ(q * shape.shift, side) << "not a whole slope";
                for (int64_t i = 0; i < side; ++i) {
                    const int64_t up = (i + q - 1) / q;
                    int64_t start;
                    int64_t end;
                    if (horizontal && sign > 0) {
                        start = i / q;
                        end = start + across;
                    } else if (horizontal) {
                        start = (side - i) / q;
                        end = newAcross - up;
                    } else if (sign > 0) {
                        start = i / q;
                        end = start + across;
                    } else {
                        start = shape.shift - i / q;
                        end = newAcross - up;
                    }
                    ExpectLine(outcome.bytes, horizontal, i, start, end, across);
                }
            }
        }
    }
}

// Any slope: every row holds its whole source row, shifted by a start that moves one way only,
// close to i x shift / height (positive angles, the bottom row in place) or (height - i) x shift
// / height (negative angles).
TEST_F(SkewTest, EveryRowHoldsItsWholeSourceRowShifted)
{
    for (int width : {5, 9, 31}) {
        for (int height : {5, 12, 17}) {
            std::vector<uint8_t> input = TaggedImage(width, height);
            for (int angle : {1, 10, 33, 60, 89, -1, -10, -33, -60, -89}) {
                SCOPED_TRACE(testing::Message() << width << " x " << height << " at " << angle);
                Outcome outcome = Skew(input, angle, 0);
                ASSERT_EQ(outcome.code, VE_SUCCESS);
                BITMAPINFOHEADER header = HeaderOf(outcome.bytes);
                const double tangent = std::tan(std::abs(angle) * 3.1415927 * 0.0055555557);
                const int64_t shift = header.biWidth - width;
                EXPECT_NEAR(static_cast<double>(shift), std::max(1.0, tangent * height), 1.0);
                int64_t previous = angle > 0 ? 0 : shift;
                for (int64_t i = 0; i < height; ++i) {
                    int64_t start = 0;
                    while (start < header.biWidth && At(outcome.bytes, start, i) == kFill)
                        ++start;
                    ASSERT_LE(start + width, header.biWidth) << "row " << i << " lost pixels";
                    if (angle > 0) {
                        EXPECT_GE(start, previous) << "row " << i << " went back";
                    } else {
                        EXPECT_LE(start, previous) << "row " << i << " went back";
                    }
                    const double rise = angle > 0 ? static_cast<double>(i) : height - i;
                    EXPECT_NEAR(static_cast<double>(start), rise * shift / height, 1.0)
                        << "row " << i;
                    if (angle > 0 && i == 0) {
                        EXPECT_EQ(start, 0);
                    }
                    previous = start;
                    for (int64_t j = start; j < start + width; ++j)
                        ASSERT_EQ(At(outcome.bytes, j, i), Tag(j - start, i)) << j << ", " << i;
                }
            }
        }
    }
}

TEST_F(SkewTest, OneDegreeStillShiftsByOnePixel)
{
    Outcome outcome = Skew(TaggedImage(5, 5), 1, 0);
    ASSERT_EQ(outcome.code, VE_SUCCESS);
    ASSERT_EQ(HeaderOf(outcome.bytes).biWidth, 6);
    // k = 5: every row covers columns 0 to 5, the last repeating.
    for (int64_t i = 0; i < 5; ++i)
        ExpectLine(outcome.bytes, true, i, 0, 5, 5);
    Outcome vertical = Skew(TaggedImage(5, 5), 0, -1);
    ASSERT_EQ(vertical.code, VE_SUCCESS);
    EXPECT_EQ(HeaderOf(vertical.bytes).biHeight, 6);
    EXPECT_EQ(HeaderOf(vertical.bytes).biWidth, 5);
}

TEST_F(SkewTest, AHorizontalAngleWinsOverAVerticalOne)
{
    std::vector<uint8_t> input = TaggedImage(8, 6);
    for (int horizontal : {30, -30}) {
        Outcome alone = Skew(input, horizontal, 0);
        ASSERT_EQ(alone.code, VE_SUCCESS);
        for (int vertical : {20, -45, 89, 90, 1000}) {
            Outcome both = Skew(input, horizontal, vertical);
            ASSERT_EQ(both.code, VE_SUCCESS) << horizontal << ", " << vertical;
            EXPECT_EQ(both.bytes, alone.bytes) << horizontal << ", " << vertical;
        }
    }
}

// The bottom row stays in place for a positive shear and moves furthest for a negative one.
TEST_F(SkewTest, TheSignChoosesWhichEndMoves)
{
    std::vector<uint8_t> input = TaggedImage(10, 10);
    Outcome right = Skew(input, 45, 0);
    Outcome left = Skew(input, -45, 0);
    Outcome up = Skew(input, 0, 45);
    Outcome down = Skew(input, 0, -45);
    for (const Outcome* outcome : {&right, &left, &up, &down})
        ASSERT_EQ(outcome->code, VE_SUCCESS);
    EXPECT_EQ(At(right.bytes, 0, 0), Tag(0, 0));
    EXPECT_EQ(At(right.bytes, 0, 9), kFill);
    EXPECT_EQ(At(left.bytes, 0, 0), kFill);
    EXPECT_EQ(At(left.bytes, 10, 0), Tag(0, 0));
    EXPECT_EQ(At(left.bytes, 1, 9), Tag(0, 9));
    // Column 0 starts at the bottom going up and at row 10 going down.
    EXPECT_EQ(At(up.bytes, 0, 0), Tag(0, 0));
    EXPECT_EQ(At(up.bytes, 9, 0), kFill);
    EXPECT_EQ(At(down.bytes, 0, 9), kFill);
    EXPECT_EQ(At(down.bytes, 0, 10), Tag(0, 0));
}

TEST_F(SkewTest, EightBitImagesFillWithTheRedIndexAndKeepTheirTable)
{
    DibSpec spec;
    spec.width = 6;
    spec.height = 5;
    spec.bits = 8;
    spec.colours = NoisePalette(256, 3);
    spec.pixel = [](int64_t x, int64_t y) { return static_cast<uint32_t>(100 + x + 10 * y); };
    std::vector<uint8_t> input = DibBytes(spec);
    Outcome outcome = Skew(input, 0, 45);
    ASSERT_EQ(outcome.code, VE_SUCCESS);
    BITMAPINFOHEADER header = HeaderOf(outcome.bytes);
    ASSERT_EQ(header.biWidth, 6);
    ASSERT_EQ(header.biHeight, 11);
    EXPECT_EQ(header.biBitCount, 8);
    EXPECT_EQ(outcome.bytes.size(), 40u + 1024 + 8 * 11);
    EXPECT_TRUE(
        std::equal(input.begin() + 40, input.begin() + 40 + 1024, outcome.bytes.begin() + 40));
    // Column 5 starts at row 5: rows 0 to 4 hold the fill index.
    for (int64_t row = 0; row < 5; ++row)
        EXPECT_EQ(At(outcome.bytes, 5, row), kFillRed) << row;
    EXPECT_EQ(At(outcome.bytes, 5, 5), PixelAt(input, 5, 4));
}

TEST_F(SkewTest, RefusalsLeaveNothingBehind)
{
    struct Refusal
    {
        std::string name;
        std::vector<uint8_t> image;
        int horizontal;
        int vertical;
    };
    std::vector<uint8_t> good = TaggedImage(6, 6);
    auto depth = [](int bits) {
        DibSpec spec;
        spec.width = 6;
        spec.height = 6;
        spec.bits = static_cast<uint16_t>(bits);
        spec.colours = bits <= 8 ? NoisePalette(size_t{1} << bits, 1) : std::vector<RGBQUAD>{};
        return DibBytes(spec);
    };
    std::vector<uint8_t> compressed = depth(8);
    SetHeader(compressed, [](BITMAPINFOHEADER& h) { h.biCompression = 1; });
    std::vector<uint8_t> cut = good;
    cut.pop_back();
    const std::vector<Refusal> refusals = {
        {"both angles 0", good, 0, 0},
        {"90 across", good, 90, 0},
        {"-90 across", good, -90, 0},
        {"91 across", good, 91, 0},
        {"32767 across", good, 32767, 0},
        {"-32768 across", good, -32768, 0},
        {"90 up", good, 0, 90},
        {"-32768 up", good, 0, -32768},
        {"4 x 100", TaggedImage(4, 100), 10, 0},
        {"100 x 4", TaggedImage(100, 4), 0, 10},
        {"1-bit", depth(1), 10, 0},
        {"4-bit", depth(4), 10, 0},
        {"16-bit", depth(16), 10, 0},
        {"32-bit", depth(32), 10, 0},
        {"compressed", compressed, 10, 0},
        {"rows cut short", cut, 10, 0},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        EXPECT_EQ(Skew(refusal.image, refusal.horizontal, refusal.vertical).code,
                  VE_INVALID_PARAMETER);
    }
    EXPECT_EQ(Skew(TaggedImage(5, 5), 89, 0).code, VE_SUCCESS);
    EXPECT_EQ(Skew(TaggedImage(5, 5), 0, -89).code, VE_SUCCESS);
}

const FrameCases kSkewFrameCases([] {
    auto image = [](int bits) {
        return [bits] {
            DibSpec spec;
            spec.width = 7;
            spec.height = 6;
            spec.bits = static_cast<uint16_t>(bits);
            spec.colours = bits == 8 ? NoisePalette(256, 2) : std::vector<RGBQUAD>{};
            spec.pixel = NoisePixels(bits == 8 ? 0xFF : 0xFFFFFF, 4);
            return BlockOf(DibBytes(spec));
        };
    };
    auto skew = [](int horizontal, int vertical) {
        return [=](StatusControlBlock* status, MemoryHandle source, MemoryHandle* result) {
            return SkewDib(status, source, result, static_cast<SHORT>(horizontal),
                           static_cast<SHORT>(vertical), 1, 2, 3);
        };
    };
    // Units are output rows across and output columns up or down.
    return std::vector<FrameCase>{
        {"SkewDib24Across", image(24), skew(-30, 0), 6},
        {"SkewDib8Up", image(8), skew(0, 20), 7},
    };
});

} // namespace
