// Swirl: the copy at angle 0, the turn near the centre, the fill where the source falls outside,
// every pixel against the formula written out, and the refusals. It takes no status block, so
// its calling frame (place cleared, nothing left behind, input untouched) is checked here.
#include "vdib_fixture.h"

#include <vdib/swirl.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace {

using namespace test_dibs;
using namespace vdib_tests;

constexpr BYTE kFillRed = 1;
constexpr BYTE kFillGreen = 2;
constexpr BYTE kFillBlue = 3;
constexpr uint32_t kFill = kFillBlue | kFillGreen << 8 | kFillRed << 16;

Outcome Swirl(const std::vector<uint8_t>& input, double angle, BYTE red = kFillRed,
              BYTE green = kFillGreen, BYTE blue = kFillBlue)
{
    return RunOn(input, [=](MemoryHandle image, MemoryHandle* result) {
        return SwirlDib(image, result, angle, red, green, blue);
    });
}

// No pixel is the fill colour, and none repeats, so that every output pixel names its source.
std::vector<uint8_t> TaggedImage(int width, int height)
{
    DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = 24;
    spec.pixel = [](int64_t x, int64_t y) { return static_cast<uint32_t>(0x800000 | y << 10 | x); };
    std::vector<uint8_t> bytes = DibBytes(spec);
    PoisonPadding(bytes);
    return bytes;
}

std::vector<uint8_t> GreyImage(int width, int height)
{
    DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = 8;
    spec.colours = GreyRamp();
    spec.pixel = NoisePixels(0xFF, 6);
    std::vector<uint8_t> bytes = DibBytes(spec);
    PoisonPadding(bytes);
    return bytes;
}

// Pixel (x, storage row).
uint32_t At(const std::vector<uint8_t>& bytes, int64_t x, int64_t row)
{
    return PixelAt(bytes, x, HeaderOf(bytes).biHeight - 1 - row);
}

// The source of output pixel (x, storage row y), or false where the fill stays.
bool SourceOf(int64_t width, int64_t height, double angle, int64_t x, int64_t y, int64_t* sx,
              int64_t* sy)
{
    double cx = width / 2.0;
    double cy = height / 2.0;
    double reach = std::sqrt(cx * cx + cy * cy);
    double dx = x - cx;
    double dy = y - cy;
    double a = (reach - std::sqrt(dx * dx + dy * dy)) * angle / reach;
    double fx = std::trunc(cx + dx * std::cos(a) - dy * std::sin(a));
    double fy = std::trunc(cy + dy * std::cos(a) + dx * std::sin(a));
    *sx = static_cast<int64_t>(fx);
    *sy = static_cast<int64_t>(fy);
    return fx >= 0 && fy >= 0 && fx < width && fy < height;
}

class SwirlTest : public VdibTest
{
};

TEST_F(SwirlTest, AngleZeroGivesAnExactCopy)
{
    for (const std::vector<uint8_t>& input :
         {TaggedImage(13, 9), TaggedImage(1, 1), GreyImage(8, 5), GreyImage(2, 7)}) {
        Outcome outcome = Swirl(input, 0.0);
        ASSERT_EQ(outcome.code, VE_SUCCESS);
        BITMAPINFOHEADER in = HeaderOf(input);
        BITMAPINFOHEADER out = HeaderOf(outcome.bytes);
        ASSERT_EQ(out.biWidth, in.biWidth);
        ASSERT_EQ(out.biHeight, in.biHeight);
        ASSERT_EQ(out.biBitCount, in.biBitCount);
        ASSERT_EQ(outcome.bytes.size(), input.size());
        // The colour table (the ramp) and every pixel; padding is the new image's own.
        EXPECT_TRUE(std::equal(input.begin() + 40, input.begin() + PixelOffsetOf(in),
                               outcome.bytes.begin() + 40));
        for (int64_t y = 0; y < in.biHeight; ++y) {
            for (int64_t x = 0; x < in.biWidth; ++x)
                ASSERT_EQ(PixelAt(outcome.bytes, x, y), PixelAt(input, x, y)) << x << ", " << y;
        }
    }
}

// Output positions are pixel corners, turned about the image's centre. On a 40 x 40 image the
// centre (20, 20) stays; a corner 5 away turns by the angle scaled by (R - 5) / R, here chosen
// to be 60 degrees: (5, 0) reads from (2.5, 4.33) and (0, 5) from (-4.33, 2.5), counter-
// clockwise with rows counted upwards. The origin's corner lies at the full distance R and does
// not move.
TEST_F(SwirlTest, TheTurnIsLargestAtTheCentreAndNoneAtTheCorners)
{
    std::vector<uint8_t> input = TaggedImage(40, 40);
    const double reach = std::sqrt(20.0 * 20.0 + 20.0 * 20.0);
    const double angle = std::numbers::pi / 3 * reach / (reach - 5);
    Outcome outcome = Swirl(input, angle);
    ASSERT_EQ(outcome.code, VE_SUCCESS);
    EXPECT_EQ(At(outcome.bytes, 20, 20), At(input, 20, 20));
    EXPECT_EQ(At(outcome.bytes, 25, 20), At(input, 22, 24));
    EXPECT_EQ(At(outcome.bytes, 20, 25), At(input, 15, 22));
    for (double other : {0.3, -2.0, 5.0, 100.0}) {
        Outcome turned = Swirl(input, other);
        ASSERT_EQ(turned.code, VE_SUCCESS);
        EXPECT_EQ(At(turned.bytes, 0, 0), At(input, 0, 0)) << other;
        EXPECT_EQ(At(turned.bytes, 20, 20), At(input, 20, 20)) << other;
    }
}

TEST_F(SwirlTest, EveryPixelFollowsTheFormula)
{
    for (auto [width, height] : {std::pair{21, 21}, std::pair{16, 9}, std::pair{5, 30}}) {
        std::vector<uint8_t> input = TaggedImage(width, height);
        for (double angle : {0.5, -0.5, 1.0, 3.0, -7.5, 40.0}) {
            SCOPED_TRACE(testing::Message() << width << " x " << height << " by " << angle);
            Outcome outcome = Swirl(input, angle);
            ASSERT_EQ(outcome.code, VE_SUCCESS);
            for (int64_t y = 0; y < height; ++y) {
                for (int64_t x = 0; x < width; ++x) {
                    int64_t sx = 0;
                    int64_t sy = 0;
                    uint32_t expected =
                        SourceOf(width, height, angle, x, y, &sx, &sy) ? At(input, sx, sy) : kFill;
                    ASSERT_EQ(At(outcome.bytes, x, y), expected) << x << ", " << y;
                }
            }
        }
    }
}

TEST_F(SwirlTest, ALargeAngleShowsTheFillWhereTheSourceFallsOutside)
{
    std::vector<uint8_t> input = TaggedImage(30, 20);
    Outcome outcome = Swirl(input, 12.0);
    ASSERT_EQ(outcome.code, VE_SUCCESS);
    int fills = 0;
    for (int64_t y = 0; y < 20; ++y) {
        for (int64_t x = 0; x < 30; ++x)
            fills += At(outcome.bytes, x, y) == kFill;
    }
    EXPECT_GT(fills, 0);
    EXPECT_LT(fills, 30 * 20);
}

TEST_F(SwirlTest, GreyImagesFillWithTheNearestGrey)
{
    std::vector<uint8_t> input = GreyImage(40, 40);
    // The ramp entry nearest (200, 100, 50) by squared distance is 117 (the mean, 116.7), not
    // the weighted grey 124.
    Outcome outcome = Swirl(input, 12.0, 200, 100, 50);
    ASSERT_EQ(outcome.code, VE_SUCCESS);
    EXPECT_EQ(HeaderOf(outcome.bytes).biBitCount, 8);
    EXPECT_TRUE(
        std::equal(input.begin() + 40, input.begin() + 40 + 1024, outcome.bytes.begin() + 40));
    int fills = 0;
    for (int64_t y = 0; y < 40; ++y) {
        for (int64_t x = 0; x < 40; ++x) {
            int64_t sx = 0;
            int64_t sy = 0;
            if (!SourceOf(40, 40, 12.0, x, y, &sx, &sy)) {
                ++fills;
                ASSERT_EQ(At(outcome.bytes, x, y), 117u) << x << ", " << y;
            }
        }
    }
    EXPECT_GT(fills, 0);
}

TEST_F(SwirlTest, RefusalsLeaveThePlaceNullAndNothingBehind)
{
    struct Refusal
    {
        std::string name;
        std::vector<uint8_t> image;
        double angle;
    };
    auto image = [](int bits, std::vector<RGBQUAD> colours) {
        DibSpec spec;
        spec.width = 6;
        spec.height = 4;
        spec.bits = static_cast<uint16_t>(bits);
        spec.colours = std::move(colours);
        return DibBytes(spec);
    };
    std::vector<uint8_t> compressed = TaggedImage(6, 4);
    SetHeader(compressed, [](BITMAPINFOHEADER& h) { h.biCompression = 1; });
    std::vector<uint8_t> cut = GreyImage(6, 4);
    cut.pop_back();
    std::vector<uint8_t> empty = TaggedImage(6, 4);
    SetHeader(empty, [](BITMAPINFOHEADER& h) { h.biWidth = 0; });
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Refusal> refusals = {
        {"8-bit colour palette", image(8, NoisePalette(256, 1)), 1.0},
        {"4-bit", image(4, NoisePalette(16, 1)), 1.0},
        {"1-bit", image(1, NoisePalette(2, 1)), 1.0},
        {"16-bit", image(16, {}), 1.0},
        {"32-bit", image(32, {}), 1.0},
        {"zero width", empty, 1.0},
        {"compressed", compressed, 1.0},
        {"rows cut short", cut, 1.0},
        {"NaN angle", TaggedImage(6, 4), nan},
        {"infinite angle", TaggedImage(6, 4), -inf},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        EXPECT_EQ(Swirl(refusal.image, refusal.angle).code, VE_INVALID_PARAMETER);
    }
    MemoryHandle block = BlockOf(TaggedImage(6, 4));
    MemoryHandle result = reinterpret_cast<MemoryHandle>(uintptr_t{0xDEAD});
    EXPECT_EQ(SwirlDib(nullptr, &result, 1.0, 0, 0, 0), VE_INVALID_PARAMETER);
    EXPECT_EQ(SwirlDib(block, nullptr, 1.0, 0, 0, 0), VE_INVALID_PARAMETER);
    EXPECT_TRUE(IsUnlocked(block));
    FreeBlock(block);
}

} // namespace
