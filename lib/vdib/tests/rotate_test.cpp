// Rotation: the angle rules, quarter and half turns pixel by pixel at every depth, and free turns
// against a literal per-pixel reference.
#include "routine_cases.h"
#include "vdib_fixture.h"

#include <vdib/rotate.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace test_dibs;
using namespace vdib_tests;

// RGBQUAD lists blue first while RotateDib takes red, green, blue, so the fields are passed by
// name. A background written {255, 0, 0, 0} is therefore blue. The defaults give a clockwise turn
// on black without edge blending.
Outcome Rotate(const std::vector<uint8_t>& input, double angle, int clockwise = 1,
               RGBQUAD background = {0, 0, 0, 0}, BOOL edgeBlend = 0)
{
    return RunOn(input, [=](MemoryHandle image, MemoryHandle* result) {
        return RotateDib(nullptr, image, result, angle, clockwise, background.rgbRed,
                         background.rgbGreen, background.rgbBlue, edgeBlend);
    });
}

// Palette depths need at least one colour, because the pixel noise is reduced modulo the table
// size.
std::vector<uint8_t> NoiseImage(int width, int height, int bits, std::vector<RGBQUAD> colours,
                                uint32_t salt, int64_t clrUsed = -1)
{
    DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = static_cast<uint16_t>(bits);
    spec.colours = std::move(colours);
    spec.clrUsed = clrUsed;
    uint64_t nameable = bits == 24 ? 0 : uint64_t{1} << bits;
    uint64_t entries = spec.colours.size();
    // An index stays below both the depth's limit and the table's length: 8 bits with 20 colours
    // gives 0 to 19, so no source pixel names a missing entry. 24-bit pixels use the noise as a
    // colour directly.
    spec.pixel = [=](int64_t x, int64_t y) {
        uint32_t v = Noise(x, y, salt);
        return bits == 24 ? v & 0xFFFFFF : static_cast<uint32_t>(v % std::min(nameable, entries));
    };
    std::vector<uint8_t> bytes = DibBytes(spec);
    // The source padding is disturbed so that a turn which carried it along would fail the
    // zero-padding check in ExpectExactTurn.
    PoisonPadding(bytes);
    return bytes;
}

// Palette depths get a full table, 16 entries for 4 bits for example; 24-bit images have none.
std::vector<RGBQUAD> PaletteFor(int bits)
{
    return bits == 24 ? std::vector<RGBQUAD>{} : NoisePalette(size_t{1} << bits, 11);
}

// Bytes a packed DIB of that shape holds: header, table, rows.
uint64_t ImageBytes(int64_t width, int64_t height, int bits, uint64_t colours)
{
    // A 3 x 2 image at 8 bits with 256 colours takes 40 + 1024 + 2 rows of 4 = 1072 bytes. Turned
    // to 2 x 3 it takes 1076, since rows are padded to four bytes.
    return 40 + 4 * colours + StrideOf(width, bits) * height;
}

// --- the free turn written out pixel by pixel --------------------------------------------------

struct Colour
{
    // Signed ints let differences between channels go below zero. The order is that of the bytes
    // in a table entry, so braces can be filled straight from one.
    int blue, green, red;
};

// Squared distance over blue, green and red; the fourth byte of an entry is ignored. The caller's
// count must not exceed the table, since the bytes after it are pixels.
int NearestIndex(const std::vector<uint8_t>& bytes, uint64_t count, Colour colour)
{
    int best = 0;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* entry = bytes.data() + 40 + 4 * i;
        int64_t db = entry[0] - colour.blue;
        int64_t dg = entry[1] - colour.green;
        int64_t dr = entry[2] - colour.red;
        int64_t distance = db * db + dg * dg + dr * dr;
        // The strict comparison keeps the lowest index when two entries are equally near, so
        // duplicate colours resolve to the first. Using <= would change the expected indices.
        if (distance < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = distance;
        }
    }
    return best;
}

// True only for 8-bit images whose entry i is (i, i, i) for all 256 levels. The reference then
// treats pixel values as brightness and skips the palette search.
bool IsGreyRamp(const std::vector<uint8_t>& bytes)
{
    BITMAPINFOHEADER header = HeaderOf(bytes);
    // This has to come before the loop, which reads 256 entries without looking at the table's
    // length again.
    if (header.biBitCount != 8 || ColoursOf(header) < 256)
        return false;
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c) {
            if (bytes[40 + 4 * i + c] != i)
                return false;
        }
    }
    return true;
}

// The colour of source pixel (x, storage row) or the background outside.
Colour SourceColour(const std::vector<uint8_t>& bytes, int64_t x, int64_t row, Colour background)
{
    BITMAPINFOHEADER header = HeaderOf(bytes);
    if (x < 0 || row < 0 || x >= header.biWidth || row >= header.biHeight)
        return background;
    // Rows count from the bottom here, as stored, but PixelAt counts from the top of the picture.
    // With a height of 7, row 0 is display row 6.
    uint32_t value = PixelAt(bytes, x, header.biHeight - 1 - row);
    if (header.biBitCount == 24)
        return {static_cast<int>(value & 0xFF), static_cast<int>(value >> 8 & 0xFF),
                static_cast<int>(value >> 16)};
    if (IsGreyRamp(bytes))
        return {static_cast<int>(value), static_cast<int>(value), static_cast<int>(value)};
    // An index past the table counts as black; reading on would take pixel bytes for a colour.
    if (value >= ColoursOf(header))
        return {0, 0, 0};
    const uint8_t* entry = bytes.data() + 40 + 4 * value;
    return {entry[0], entry[1], entry[2]};
}

// Fraction is in 1024ths: 0 gives a and 1024 gives b exactly. Rounding goes down, not towards
// zero: from 10 to 5 at 512 the step of -2.5 becomes -3, giving 7 where truncation would give 8.
int Mix(int a, int b, int64_t fraction)
{
    return a + static_cast<int>(std::floor((b - a) * fraction / 1024.0));
}

// The expected output of a free clockwise turn by angle (already reduced), pixel values by
// display position.
struct Expected
{
    // The pixels run row by row from the top of the picture, so (x, y) is at y * width + x.
    int64_t width = 0;
    int64_t height = 0;
    std::vector<uint32_t> pixels;
};

// Works backwards: each output pixel is carried to a place in the source, in 1024ths of a pixel,
// and blended from the four pixels around it. Results are compared for equality, so the rounding
// at each step is part of the expectation.
Expected ReferenceTurn(const std::vector<uint8_t>& bytes, double angle, Colour background,
                       bool edgeBlend)
{
    BITMAPINFOHEADER header = HeaderOf(bytes);
    const int64_t w = header.biWidth;
    const int64_t h = header.biHeight;
    const bool grey = IsGreyRamp(bytes);
    const bool palette = header.biBitCount <= 8 && !grey;
    // Limits the nearest-colour search to entries that exist and that the depth can name: 20 for
    // an 8-bit image with 20 colours.
    const uint64_t count = std::min<uint64_t>(ColoursOf(header), uint64_t{1} << header.biBitCount);
    // A grey image stores one level per pixel, and the blue channel supplies it: a background of
    // blue 40, green 200, red 90 becomes level 40.
    if (grey)
        background = {background.blue, background.blue, background.blue};

    // Keep these constants as written. The products below are cut to whole 1024ths, so a more
    // exact pi could move a sample by one step and change a pixel.
    const double theta = angle * 0.005555555555555556 * 3.14159;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    Expected expected;
    // The size is that of the box around the turned image, rounded to nearest: 10 x 10 at 45
    // degrees gives 14.14, so 14. A 9 x 7 image at 30 degrees gives 11 x 11.
    expected.width = static_cast<int64_t>(std::trunc(w * std::fabs(c) + h * std::fabs(s) + 0.5));
    expected.height = static_cast<int64_t>(std::trunc(w * std::fabs(s) + h * std::fabs(c) + 0.5));
    // The two halves differ on purpose of the arithmetic: the width is halved as an integer and
    // the height as a real number. For 11 x 11 the centre is (5, 5.5), and treating both alike
    // would shift the samples.
    const int64_t hx = expected.width / 2;
    const double hy = expected.height / 2.0;
    // Turns a blended colour back into a pixel value: the nearest table index, the grey level, or
    // red, green and blue packed as 0xRRGGBB.
    auto encode = [&](Colour colour) -> uint32_t {
        if (palette)
            return static_cast<uint32_t>(NearestIndex(bytes, count, colour));
        if (grey)
            return static_cast<uint32_t>(colour.blue);
        return static_cast<uint32_t>(colour.blue | colour.green << 8 | colour.red << 16);
    };
    for (int64_t yTop = 0; yTop < expected.height; ++yTop) {
        // The geometry uses rows counted from the bottom, while the results are appended from the
        // top.
        const int64_t y = expected.height - 1 - yTop;
        for (int64_t x = 0; x < expected.width; ++x) {
            // Each product is truncated on its own before the subtraction. With 1.6 and 0.7 that
            // gives 1 - 0 = 1, while truncating the difference of 0.9 would give 0. The source
            // centre uses integer halves, so a width of 9 adds 4 * 1024.
            int64_t sx = static_cast<int64_t>(std::trunc((x - hx) * c * 1024)) -
                         static_cast<int64_t>(std::trunc((y - hy) * s * 1024)) + w / 2 * 1024;
            int64_t sy = static_cast<int64_t>(std::trunc((x - hx) * s * 1024)) +
                         static_cast<int64_t>(std::trunc((y - hy) * c * 1024)) + h / 2 * 1024;
            // Floor keeps positions left of the image apart from column 0: sx = -1 gives ix = -1
            // and fx = 1023. Truncation would give column 0 and a negative fraction.
            int64_t ix = static_cast<int64_t>(std::floor(sx / 1024.0));
            int64_t iy = static_cast<int64_t>(std::floor(sy / 1024.0));
            int64_t fx = sx - 1024 * ix;
            int64_t fy = sy - 1024 * iy;
            Colour colour = background;
            // The range starts at -1 because such a position still has column or row 0 as its
            // second neighbour. Anything further out touches no source pixel and stays background.
            if (ix >= -1 && iy >= -1 && ix < w && iy < h) {
                if (!edgeBlend) {
                    // Without blending, the full weight goes to the neighbour inside the image. At
                    // ix = -1 a fraction of 1024 takes column 0 alone, and at the last column 0
                    // takes that column alone, so the background adds nothing.
                    if (ix == -1)
                        fx = 1024;
                    if (ix + 1 == w)
                        fx = 0;
                    if (iy == -1)
                        fy = 1024;
                    if (iy + 1 == h)
                        fy = 0;
                }
                // Neighbours outside the image come back as the background, which is how the edge
                // blend arises when the fractions are left alone.
                Colour p00 = SourceColour(bytes, ix, iy, background);
                Colour p10 = SourceColour(bytes, ix + 1, iy, background);
                Colour p01 = SourceColour(bytes, ix, iy + 1, background);
                Colour p11 = SourceColour(bytes, ix + 1, iy + 1, background);
                // Blends along the row first, then between the rows. Each Mix rounds down, so
                // swapping the order could change a value by one.
                auto bilinear = [&](int Colour::*channel) {
                    int top = Mix(p00.*channel, p10.*channel, fx);
                    int bottom = Mix(p01.*channel, p11.*channel, fx);
                    return Mix(top, bottom, fy);
                };
                colour = {bilinear(&Colour::blue), bilinear(&Colour::green),
                          bilinear(&Colour::red)};
            }
            // Background pixels are encoded too, so in a palette image they take the nearest table
            // index instead of the exact colour.
            expected.pixels.push_back(encode(colour));
        }
    }
    return expected;
}

class RotateTest : public VdibTest
{
};

// --- angles ------------------------------------------------------------------------------------

TEST_F(RotateTest, AnglesAreReducedAndTheSenseApplied)
{
    struct Same
    {
        double angle;
        int clockwise;
        double asAngle;
        int asClockwise;
    };
    // The sign of the angle is dropped and only the flag sets the sense: -90 clockwise equals 90
    // clockwise. Counter-clockwise becomes 360 minus the reduced angle, so -30 with flag 0 is 330.
    // Whole turns are removed first, as in 390.5 to 30.5.
    const Same cases[] = {
        {-90, 1, 90, 1},  {450, 1, 90, 1},       {-450, 1, 90, 1},
        {90, 0, 270, 1},  {30, 0, 330, 1},       {390.5, 1, 30.5, 1},
        {-30, 0, 330, 1}, {1080 + 45, 1, 45, 1}, {360.0 * 1e6 + 90, 1, 90, 1},
        {180, 0, 180, 1},
    };
    std::vector<uint8_t> input = NoiseImage(5, 3, 24, {}, 1);
    for (const Same& same : cases) {
        SCOPED_TRACE(testing::Message() << same.angle << " flag " << same.clockwise);
        Outcome turned = Rotate(input, same.angle, same.clockwise);
        ASSERT_EQ(turned.code, VE_SUCCESS);
        Outcome reference = Rotate(input, same.asAngle, same.asClockwise);
        ASSERT_EQ(reference.code, VE_SUCCESS);
        EXPECT_EQ(turned.bytes, reference.bytes);
    }
    // The refusal looks at the angle before the sense: 360 - 359.995 turns by a hair.
    Outcome hair = Rotate(input, 359.995, 0);
    // What remains is 0.005 degrees, which is refused when passed in directly but accepted here as
    // the result of the change of sense.
    ASSERT_EQ(hair.code, VE_SUCCESS);
    EXPECT_EQ(HeaderOf(hair.bytes).biWidth, 5);
    EXPECT_EQ(HeaderOf(hair.bytes).biHeight, 3);
}

TEST_F(RotateTest, AnglesBelowAHundredthAndBadFlagsAreRefused)
{
    struct Refused
    {
        double angle;
        int clockwise;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Angles are judged after whole turns are removed, so 360.005 fails as 0.005. Flags other than
    // 0 and 1 fail at any angle. NaN needs its own attention, because a test such as angle < 0.01
    // is false for it.
    const Refused cases[] = {{0.005, 1}, {0, 1},       {-0.0, 1},   {360, 1}, {720, 0},
                             {-360, 1},  {360.005, 1}, {0.0099, 0}, {90, 2},  {90, -1},
                             {45, 7},    {nan, 1},     {inf, 1},    {-inf, 0}};
    std::vector<uint8_t> input = NoiseImage(4, 4, 8, PaletteFor(8), 2);
    for (const Refused& refused : cases) {
        SCOPED_TRACE(testing::Message() << refused.angle << " flag " << refused.clockwise);
        EXPECT_EQ(Rotate(input, refused.angle, refused.clockwise).code, VE_INVALID_PARAMETER);
    }
    EXPECT_EQ(Rotate(input, 0.01, 1).code, VE_SUCCESS) << "0.01 itself is a turn";
}

// --- quarter and half turns --------------------------------------------------------------------

// Where a turn takes output pixel (x, y) from, by display position.
void ExpectExactTurn(const std::vector<uint8_t>& input, const Outcome& outcome, int quarters)
{
    // A fatal assertion leaves only this helper, and the caller goes on to its next case. The size
    // checks here must come before the pixel reads that depend on them.
    ASSERT_EQ(outcome.code, VE_SUCCESS);
    BITMAPINFOHEADER in = HeaderOf(input);
    BITMAPINFOHEADER out = HeaderOf(outcome.bytes);
    const int64_t w = in.biWidth;
    const int64_t h = in.biHeight;
    // A half turn keeps the shape; quarter and three-quarter turns swap width and height.
    const int64_t nw = quarters == 2 ? w : h;
    const int64_t nh = quarters == 2 ? h : w;
    ASSERT_EQ(out.biWidth, nw);
    ASSERT_EQ(out.biHeight, nh);
    EXPECT_EQ(out.biBitCount, in.biBitCount);
    EXPECT_EQ(out.biSize, 40u);
    EXPECT_EQ(out.biSizeImage, StrideOf(nw, in.biBitCount) * nh);
    EXPECT_EQ(out.biClrUsed, in.biClrUsed);
    // The block is the turned image's own size, whatever the source's was.
    ASSERT_EQ(outcome.bytes.size(), ImageBytes(nw, nh, in.biBitCount, ColoursOf(in)));
    EXPECT_TRUE(std::equal(input.begin() + 40, input.begin() + 40 + 4 * ColoursOf(in),
                           outcome.bytes.begin() + 40))
        << "the colour table was not copied";
    for (int64_t y = 0; y < nh; ++y) {
        for (int64_t x = 0; x < nw; ++x) {
            // For a 3 x 2 source, output (0, 0) comes from (0, 1), the bottom left, after one
            // quarter; from (2, 1) after two; and from (2, 0), the top right, after three.
            int64_t fromX = quarters == 1 ? y : quarters == 2 ? w - 1 - x : w - 1 - y;
            int64_t fromY = quarters == 1 ? h - 1 - x : quarters == 2 ? h - 1 - y : x;
            ASSERT_EQ(PixelAt(outcome.bytes, x, y), PixelAt(input, fromX, fromY))
                << "output (" << x << ", " << y << ")";
        }
    }
    // The padding of a new image stays zero.
    const uint64_t used = (static_cast<uint64_t>(nw) * in.biBitCount + 7) / 8;
    // Checks whole bytes beyond the pixels: three 1-bit pixels use one byte of a four-byte row, so
    // bytes 1 to 3 must be zero.
    const uint64_t stride = StrideOf(nw, in.biBitCount);
    std::vector<uint8_t> rows = PixelBytes(outcome.bytes);
    for (int64_t y = 0; y < nh; ++y) {
        for (uint64_t i = used; i < stride; ++i)
            ASSERT_EQ(rows[y * stride + i], 0) << "row " << y;
    }
}

TEST_F(RotateTest, QuarterAndHalfTurnsMoveEveryPixelAtEveryDepth)
{
    struct Shape
    {
        int width;
        int height;
    };
    // 3 x 2 turned needs more bytes than it has at every palette depth; 32 x 1 one-bit needs 128
    // bytes of rows where it has 4.
    const Shape shapes[] = {{3, 2}, {32, 1}, {1, 1}, {5, 7}, {9, 3}};
    for (int bits : {1, 4, 8, 24}) {
        for (Shape shape : shapes) {
            std::vector<uint8_t> input =
                NoiseImage(shape.width, shape.height, bits, PaletteFor(bits), 3);
            for (int quarters : {1, 2, 3}) {
                SCOPED_TRACE(testing::Message() << bits << "-bit " << shape.width << " x "
                                                << shape.height << ", " << 90 * quarters);
                ExpectExactTurn(input, Rotate(input, 90.0 * quarters), quarters);
            }
        }
    }
}

// Pins the direction with values written out by hand, independent of the mapping formula in
// ExpectExactTurn.
TEST_F(RotateTest, AQuarterTurnMakesTheTopRowTheRightColumn)
{
    DibSpec spec;
    spec.width = 3;
    spec.height = 2;
    spec.bits = 8;
    spec.colours = NoisePalette(256, 4);
    // Top row 1 2 3, bottom row 4 5 6.
    spec.pixel = [](int64_t x, int64_t y) { return static_cast<uint32_t>(1 + x + 3 * y); };
    Outcome clockwise = Rotate(DibBytes(spec), 90);
    ASSERT_EQ(clockwise.code, VE_SUCCESS);
    // 4 1 / 5 2 / 6 3: no pixel is background.
    const uint32_t expected[3][2] = {{4, 1}, {5, 2}, {6, 3}};
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(PixelAt(clockwise.bytes, x, y), expected[y][x]) << x << ", " << y;
    }
    // The other way round the picture reads 3 6 / 2 5 / 1 4, so the top right pixel moves to the
    // top left.
    Outcome counter = Rotate(DibBytes(spec), 90, 0);
    ASSERT_EQ(counter.code, VE_SUCCESS);
    EXPECT_EQ(PixelAt(counter.bytes, 0, 0), 3u);
    EXPECT_EQ(PixelAt(counter.bytes, 0, 2), 1u);
    EXPECT_EQ(PixelAt(counter.bytes, 1, 2), 4u);
}

// --- free turns --------------------------------------------------------------------------------

void ExpectReferenceTurn(const std::vector<uint8_t>& input, double angle, RGBQUAD background,
                         bool edgeBlend)
{
    Outcome outcome = Rotate(input, angle, 1, background, edgeBlend);
    ASSERT_EQ(outcome.code, VE_SUCCESS);
    // Rotate takes the background as an RGBQUAD and the reference as a Colour; both list blue
    // first.
    Expected expected = ReferenceTurn(
        input, angle, {background.rgbBlue, background.rgbGreen, background.rgbRed}, edgeBlend);
    BITMAPINFOHEADER in = HeaderOf(input);
    BITMAPINFOHEADER out = HeaderOf(outcome.bytes);
    ASSERT_EQ(out.biWidth, expected.width);
    ASSERT_EQ(out.biHeight, expected.height);
    EXPECT_EQ(out.biBitCount, in.biBitCount);
    EXPECT_EQ(out.biCompression, 0u);
    EXPECT_EQ(out.biSizeImage, StrideOf(expected.width, in.biBitCount) * expected.height);
    ASSERT_EQ(outcome.bytes.size(),
              ImageBytes(expected.width, expected.height, in.biBitCount, ColoursOf(in)));
    for (int64_t y = 0; y < expected.height; ++y) {
        for (int64_t x = 0; x < expected.width; ++x) {
            // Exact equality, with no tolerance for rounding differences.
            ASSERT_EQ(PixelAt(outcome.bytes, x, y), expected.pixels[y * expected.width + x])
                << "output (" << x << ", " << y << ")";
        }
    }
}

TEST_F(RotateTest, FreeTurnsMatchTheLiteralReference)
{
    struct Kind
    {
        const char* name;
        int bits;
        std::vector<RGBQUAD> colours;
        int64_t clrUsed;
    };
    // These cover the three ways of encoding a result: direct colour, grey level and palette
    // search. The 20-colour table is shorter than its depth allows, and a clrUsed of 0 leaves the
    // number of colours to be taken from the bit depth.
    const Kind kinds[] = {
        {"24-bit", 24, {}, -1},
        {"8-bit grey", 8, GreyRamp(), -1},
        {"8-bit palette", 8, NoisePalette(256, 5), -1},
        {"8-bit of 20 colours", 8, NoisePalette(20, 6), -1},
        {"4-bit", 4, NoisePalette(16, 7), -1},
        {"4-bit, table by depth", 4, NoisePalette(16, 8), 0},
        {"1-bit", 1, NoisePalette(2, 9), -1},
    };
    // The angles reach all four quadrants, so sine and cosine take both signs. 0.01 is the
    // smallest accepted turn, and 89.9 lies close to a quarter turn but still has to match the
    // free-turn reference.
    const double angles[] = {30, 45, 10.5, 135, 200, 333, 0.01, 89.9, 271};
    // Three different channel values make a swapped channel show up.
    const RGBQUAD background = {40, 200, 90, 0};
    for (const Kind& kind : kinds) {
        std::vector<uint8_t> input = NoiseImage(9, 7, kind.bits, kind.colours, 10, kind.clrUsed);
        for (double angle : angles) {
            for (bool edgeBlend : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << kind.name << " at " << angle << (edgeBlend ? ", blended" : ""));
                ExpectReferenceTurn(input, angle, background, edgeBlend);
            }
        }
    }
    // One and two pixels wide or high: the neighbours beyond both edges at once.
    for (auto [width, height] : {std::pair{1, 1}, std::pair{1, 6}, std::pair{2, 1}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        std::vector<uint8_t> input = NoiseImage(width, height, 24, {}, 12);
        // At 37 degrees the 1 x 6 image becomes 4 x 5, so most output pixels have neighbours
        // outside the source.
        ExpectReferenceTurn(input, 37, background, false);
        ExpectReferenceTurn(input, 37, background, true);
    }
}

TEST_F(RotateTest, FortyFiveDegreesOfTenByTenGivesFourteenWithBackgroundCorners)
{
    DibSpec spec;
    spec.width = 10;
    spec.height = 10;
    spec.bits = 24;
    spec.pixel = [](int64_t, int64_t) { return 0xC01020u; };
    Outcome outcome = Rotate(DibBytes(spec), 45, 1, {255, 0, 0, 0});
    ASSERT_EQ(outcome.code, VE_SUCCESS);
    ASSERT_EQ(HeaderOf(outcome.bytes).biWidth, 14);
    ASSERT_EQ(HeaderOf(outcome.bytes).biHeight, 14);
    // In the reference's terms the top left corner lands at sx = -5068 - 4344 + 5120 = -4292,
    // which is column -5 and well outside the source.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{13, 0}, std::pair{0, 13}, std::pair{13, 13}})
        EXPECT_EQ(PixelAt(outcome.bytes, x, y), 0x0000FFu) << x << ", " << y;
    // The two middle pixels have four source neighbours of one colour, and blending equal colours
    // returns that colour unchanged.
    EXPECT_EQ(PixelAt(outcome.bytes, 7, 7), 0xC01020u);
    EXPECT_EQ(PixelAt(outcome.bytes, 6, 6), 0xC01020u);
}

TEST_F(RotateTest, WithoutEdgeBlendTheBorderKeepsTheSourceColour)
{
    DibSpec spec;
    spec.width = 12;
    spec.height = 12;
    spec.bits = 24;
    const uint32_t red = 0xFF0000;
    // With a plain red source on blue, any value other than those two can only be a mixture.
    spec.pixel = [red](int64_t, int64_t) { return red; };
    const RGBQUAD blue = {255, 0, 0, 0};
    int mixedOff = 0;
    int mixedOn = 0;
    for (double angle : {30.0, 45.0, 100.0}) {
        Outcome off = Rotate(DibBytes(spec), angle, 1, blue, 0);
        Outcome on = Rotate(DibBytes(spec), angle, 1, blue, 1);
        ASSERT_EQ(off.code, VE_SUCCESS);
        ASSERT_EQ(on.code, VE_SUCCESS);
        // One header serves both results, since blending affects colours and not the size.
        BITMAPINFOHEADER header = HeaderOf(off.bytes);
        for (int64_t y = 0; y < header.biHeight; ++y) {
            for (int64_t x = 0; x < header.biWidth; ++x) {
                uint32_t a = PixelAt(off.bytes, x, y);
                uint32_t b = PixelAt(on.bytes, x, y);
                // Each comparison adds 0 or 1; the totals run over all three angles, so the
                // blended count needs just one mixed pixel somewhere.
                mixedOff += a != red && a != 0x0000FF;
                mixedOn += b != red && b != 0x0000FF;
            }
        }
    }
    EXPECT_EQ(mixedOff, 0) << "without the blend a border pixel mixed with the background";
    EXPECT_GT(mixedOn, 0) << "with the blend no border pixel mixed with the background";
}

TEST_F(RotateTest, OneBitImagesStayOneBitWithTheirTable)
{
    DibSpec spec;
    spec.width = 16;
    spec.height = 16;
    spec.bits = 1;
    spec.colours = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    // A checkerboard of 4 x 4 squares, large enough for both colours to survive resampling.
    spec.pixel = [](int64_t x, int64_t y) { return static_cast<uint32_t>((x / 4 + y / 4) & 1); };
    std::vector<uint8_t> input = DibBytes(spec);
    Outcome outcome = Rotate(input, 30, 1, {255, 255, 255, 0});
    ASSERT_EQ(outcome.code, VE_SUCCESS);
    BITMAPINFOHEADER out = HeaderOf(outcome.bytes);
    EXPECT_EQ(out.biBitCount, 1);
    EXPECT_EQ(out.biClrUsed, 2u);
    // Bytes 40 to 47 are the two table entries of four bytes each.
    EXPECT_TRUE(std::equal(input.begin() + 40, input.begin() + 48, outcome.bytes.begin() + 40));
    // A white background maps to entry 1; both entries appear inside.
    EXPECT_EQ(PixelAt(outcome.bytes, 0, 0), 1u);
    int ones = 0;
    for (int64_t y = 0; y < out.biHeight; ++y) {
        for (int64_t x = 0; x < out.biWidth; ++x)
            ones += static_cast<int>(PixelAt(outcome.bytes, x, y));
    }
    EXPECT_GT(ones, 0);
    // The white background already supplies ones, so it is this bound that shows black squares are
    // still present.
    EXPECT_LT(ones, out.biWidth * out.biHeight);
}

// A table shorter than the depth allows: the search must not take the pixel bytes that follow
// it for colours. White pixels (index 1) make rows of bytes 01 01 01 ..., which read as entries
// would be the exact colour (1, 1, 1) of the background.
TEST_F(RotateTest, TheSearchServesOnlyTheColoursTheTableHas)
{
    DibSpec spec;
    spec.width = 8;
    spec.height = 8;
    spec.bits = 8;
    spec.colours = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    spec.pixel = [](int64_t, int64_t) { return 1u; };
    // Blended edges produce in-between colours that must also be looked up, so both modes go
    // through the search.
    for (bool edgeBlend : {false, true}) {
        Outcome outcome = Rotate(DibBytes(spec), 30, 1, {1, 1, 1, 0}, edgeBlend);
        ASSERT_EQ(outcome.code, VE_SUCCESS);
        BITMAPINFOHEADER out = HeaderOf(outcome.bytes);
        EXPECT_EQ(out.biClrUsed, 2u);
        for (int64_t y = 0; y < out.biHeight; ++y) {
            for (int64_t x = 0; x < out.biWidth; ++x)
                ASSERT_LT(PixelAt(outcome.bytes, x, y), 2u) << x << ", " << y;
        }
        // The background (1, 1, 1) is at squared distance 3 from black and 193548 from white.
        EXPECT_EQ(PixelAt(outcome.bytes, 0, 0), 0u) << "the background is nearest to black";
    }
}

TEST_F(RotateTest, ImagesItCannotTurnAreRefused)
{
    struct Refusal
    {
        std::string name;
        std::vector<uint8_t> image;
    };
    DibSpec wide;
    wide.width = 4;
    wide.height = 3;
    wide.bits = 16;
    // Copied after the size is set, so both unsupported depths share the 4 x 3 shape.
    DibSpec deep = wide;
    deep.bits = 32;
    std::vector<uint8_t> compressed = NoiseImage(4, 3, 8, PaletteFor(8), 1);
    SetHeader(compressed, [](BITMAPINFOHEADER& h) { h.biCompression = 1; });
    std::vector<uint8_t> cut = NoiseImage(4, 3, 24, {}, 1);
    // One byte short is enough: the image needs 40 + 3 * 12 = 76 bytes and has 75.
    cut.pop_back();
    const std::vector<Refusal> refusals = {
        {"16-bit", DibBytes(wide)},
        {"32-bit", DibBytes(deep)},
        {"compressed", compressed},
        {"rows cut short", cut},
        {"shorter than a header", std::vector<uint8_t>(20, 0)},
    };
    for (const Refusal& refusal : refusals) {
        // One exact and one free angle, so both kinds of turn have to refuse the image.
        for (double angle : {90.0, 30.0}) {
            SCOPED_TRACE(refusal.name + " at " + std::to_string(angle));
            EXPECT_EQ(Rotate(refusal.image, angle).code, VE_INVALID_PARAMETER);
        }
    }
}

const FrameCases kRotateFrameCases([] {
    auto image = [](int width, int height, int bits, std::vector<RGBQUAD> colours) {
        // Captured by value, because the returned maker runs after this call's parameters are
        // gone. The image is built only when the maker is called.
        return [=] { return BlockOf(NoiseImage(width, height, bits, colours, 5)); };
    };
    auto turn = [](double angle, BOOL edgeBlend) {
        // The angle and blend flag are copied into the callback for the same reason. The
        // background channels 10, 20 and 30 differ from one another.
        return [=](StatusControlBlock* status, MemoryHandle source, MemoryHandle* result) {
            return RotateDib(status, source, result, angle, 1, 10, 20, 30, edgeBlend);
        };
    };
    // Units are source rows for quarter and half turns and output rows otherwise:
    // 6 x 5 at 30 degrees is 8 x 7.
    return std::vector<FrameCase>{
        {"RotateDib24Free", image(6, 5, 24, {}), turn(30, 1), 7},
        {"RotateDibGreyFree", image(6, 5, 8, GreyRamp()), turn(30, 0), 7},
        {"RotateDib8PaletteFree", image(6, 5, 8, PaletteFor(8)), turn(30, 0), 7},
        {"RotateDib4Quarter", image(6, 5, 4, PaletteFor(4)), turn(90, 0), 5},
        {"RotateDib1Half", image(6, 5, 1, PaletteFor(1)), turn(180, 0), 5},
        {"RotateDib24ThreeQuarters", image(6, 5, 24, {}), turn(270, 0), 5},
    };
});

} // namespace

// --- the effects' form ---------------------------------------------------------------------------

TEST_F(RotateTest, ModeZeroTurnsCounterClockwiseAndModeOneUndoesIt)
{
    const std::vector<uint8_t> input = NoiseImage(7, 4, 24, {}, 3);
    // Only these angles can be undone exactly, as they move pixels without blending them.
    for (double angle : {90.0, 180.0, 270.0}) {
        SCOPED_TRACE(angle);
        Outcome turned = RunOn(input, [=](MemoryHandle image, MemoryHandle* result) {
            // This overload takes no status block, background or blend flag; its last argument is
            // the mode.
            return RotateDib(image, result, angle, 0);
        });
        ASSERT_EQ(turned.code, VE_SUCCESS);
        // Mode 0 must give the same bytes as the full form with its clockwise flag at 0.
        EXPECT_EQ(turned.bytes, Rotate(input, angle, 0).bytes);
        Outcome back = RunOn(turned.bytes, [=](MemoryHandle image, MemoryHandle* result) {
            return RotateDib(image, result, angle, 1);
        });
        ASSERT_EQ(back.code, VE_SUCCESS);
        EXPECT_EQ(HeaderOf(back.bytes).biWidth, 7);
        EXPECT_EQ(HeaderOf(back.bytes).biHeight, 4);
        // The pixels come back, row by row (the rows' padding is not the picture's).
        ASSERT_EQ(back.bytes.size(), input.size());
        // A row has 7 * 3 = 21 colour bytes in a stride of 24. The last 3 are left out, since the
        // source's padding was disturbed while a turned image has zeros there.
        for (int row = 0; row < 4; ++row)
            EXPECT_TRUE(std::equal(input.begin() + 40 + 24 * row,
                                   input.begin() + 40 + 24 * row + 21,
                                   back.bytes.begin() + 40 + 24 * row))
                << row;
    }
    // The mode follows the same rule as the clockwise flag: a value of 2 is refused even at a
    // valid angle.
    Outcome refused = RunOn(input, [](MemoryHandle image, MemoryHandle* result) {
        return RotateDib(image, result, 90, 2);
    });
    EXPECT_EQ(refused.code, VE_INVALID_PARAMETER);
}
