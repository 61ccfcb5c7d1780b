// Area resampling against a slow reference that walks every output pixel's footprint row by row
// and column by column with the remaining weights, exactly as the method is written.
#include "routine_cases.h"
#include "vdib_fixture.h"

#include <vdib/resample.h>
#include <vdibcore/status_control_block.h>

#include <algorithm>
#include <string>

namespace {

using namespace test_dibs;
using namespace vdib_tests;

// A source value as the resampler reads it: the blue byte of a 4-bit pixel's entry (0 past the
// table), the index of an 8-bit pixel, one channel of a 24-bit pixel.
uint64_t SourceValue(const std::vector<uint8_t>& source, int64_t x, int64_t storageRow, int channel)
{
    // Storage row 0 is the first row in memory, which in a bottom-up image is the lowest one,
    // while PixelAt counts from the top. In a 4-row image storage row 0 is therefore y = 3.
    BITMAPINFOHEADER header = HeaderOf(source);
    uint32_t pixel = PixelAt(source, x, header.biHeight - 1 - storageRow);
    if (header.biBitCount == 4) {
        if (pixel >= ColoursOf(header))
            return 0;
        // Blue is the first of an entry's four bytes, so no offset is added to the entry's start.
        return source[40 + 4 * pixel];
    }
    return pixel >> (8 * channel) & 0xFF;
}

// Builds the expected image as a complete DIB, so comparing against it also covers header, grey
// ramp and padding. A 24-bit source gives 24 bits; 4-bit and 8-bit sources both give 8. The
// arithmetic must stay in step with the resampler's, rounding included, since the tests ask for
// equal bytes.
std::vector<uint8_t> ReferenceResample(const std::vector<uint8_t>& source, uint32_t width,
                                       uint32_t height)
{
    BITMAPINFOHEADER header = HeaderOf(source);
    const int64_t sw = header.biWidth, sh = header.biHeight;
    const int bits = header.biBitCount == 24 ? 24 : 8;
    DibSpec spec;
    spec.width = static_cast<int32_t>(width);
    spec.height = static_cast<int32_t>(height);
    spec.bits = static_cast<uint16_t>(bits);
    if (bits == 8)
        spec.colours = GreyRamp();
    std::vector<uint8_t> out = DibBytes(spec);

    const double sx = static_cast<double>(width) / sw;
    const double sy = static_cast<double>(height) / sh;
    // Width and height of one output pixel's footprint in 256ths of a source pixel, rounded. Going
    // from 7 to 3 columns gives 256 x 7 / 3 = 597.33, so 597. An enlargement of exactly 512 gives
    // 0.5 + 0.5 = 1; anything beyond it truncates to 0.
    const auto ux = static_cast<uint64_t>(256.0 / sx + 0.5);
    const auto uy = static_cast<uint64_t>(256.0 / sy + 0.5);
    for (uint32_t i = 0; i < height; ++i) {
        double y = i / sy;
        // r0 is the source row the footprint starts in and wy the part of that row still ahead, in
        // 256ths. For output row 1 of 7 rows going to 3, y = 2.333, so r0 = 2 and wy = 256.5 -
        // 85.33 = 171 after truncation.
        auto r0 = static_cast<int64_t>(y);
        auto wy = static_cast<uint64_t>(256.5 - (y - r0) * 256);
        for (uint32_t j = 0; j < width; ++j) {
            double x = j / sx;
            auto c0 = static_cast<int64_t>(x);
            auto wx = static_cast<uint64_t>(256.5 - (x - c0) * 256);
            uint32_t value = 0;
            for (int channel = 0; channel < bits / 8; ++channel) {
                uint64_t sum = 0;
                // f is what remains of the footprint's height and d what remains of the current
                // row. With f = 597 and d = 171 the rows weigh 171, 256 and 170, which add up to
                // 597 again. Both start afresh for each channel.
                uint64_t f = uy, d = wy;
                for (int64_t row = r0;; ++row) {
                    uint64_t rowWeight = std::min(d, f);
                    // Rounding can carry the footprint past the source, so the last row is read
                    // again instead of one that does not exist; the columns below are held back
                    // the same way.
                    int64_t r = std::min(row, sh - 1);
                    uint64_t e = ux, c = wx;
                    int64_t column = c0;
                    // Takes whole remainders of columns while the footprint reaches beyond them.
                    // The addition after the loop takes the last part, where e no longer exceeds
                    // c, so the column weights add up to ux.
                    while (e > c) {
                        sum += SourceValue(source, std::min(column, sw - 1), r, channel) * c *
                               rowWeight;
                        e -= c;
                        c = 256;
                        ++column;
                    }
                    sum +=
                        SourceValue(source, std::min(column, sw - 1), r, channel) * e * rowWeight;
                    // When the footprint ends exactly at a row's edge, d equals f and the walk
                    // stops there, without visiting a further row of weight 0.
                    if (d < f) {
                        f -= d;
                        d = 256;
                    } else {
                        break;
                    }
                }
                // The weights add up to ux * uy, so dividing by it gives the mean, rounded down. A
                // footprint of 0 would divide by zero; such pixels are 0 by definition.
                uint64_t mean = ux == 0 || uy == 0 ? 0 : sum / (ux * uy);
                value |= static_cast<uint32_t>(mean) << (8 * channel);
            }
            // i counts rows in storage order, so it is turned round for SetPixel, matching
            // SourceValue.
            SetPixel(out, j, height - 1 - i, value);
        }
    }
    return out;
}

VeloqErrorCode Resample(MemoryHandle image, MemoryHandle* result, WORD width, WORD height)
{
    return ResampleDib(nullptr, image, result, width, height);
}

// Indexed depths get a full table of 2^bits entries, so no index falls outside it. The palette is
// noise too, which exposes a resampler that copies it where a grey ramp is due.
std::vector<uint8_t> NoisyImage(int bits, int32_t width, int32_t height, uint32_t salt)
{
    DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = static_cast<uint16_t>(bits);
    if (bits <= 8)
        spec.colours = NoisePalette(size_t{1} << bits, salt);
    // 24 and 32 bits share one mask; shifting 1u by 32 would be undefined.
    spec.pixel = NoisePixels(bits >= 24 ? 0xFFFFFF : (1u << bits) - 1, salt);
    std::vector<uint8_t> bytes = DibBytes(spec);
    // Noise in the padding reveals a footprint that runs past the last pixel of a row.
    PoisonPadding(bytes, salt);
    return bytes;
}

struct ScaleCase
{
    int bits;
    int32_t width;
    int32_t height;
    WORD newWidth;
    WORD newHeight;
};

std::string CaseText(const ScaleCase& scale)
{
    return std::to_string(scale.bits) + "-bit " + std::to_string(scale.width) + "x" +
           std::to_string(scale.height) + " -> " + std::to_string(scale.newWidth) + "x" +
           std::to_string(scale.newHeight);
}

class ResampleTest : public VdibTest
{
};

// Odd ratios, both directions, one-pixel lines, enlargements of about and above 512 times (where
// the footprint becomes 0) and sizes whose rounded footprint reaches one column or row past the
// source (49 -> 512, 197 -> 512); blocks are exact and the padding is noise.
TEST_F(ResampleTest, MatchesTheFootprintWalk)
{
    // The limit of 512 is approached from both sides: 2 -> 1023 columns gives 256 / 511.5 + 0.5 =
    // 1.0005, a footprint of 1, while 2 -> 1025 gives 0.9995, a footprint of 0.
    const std::vector<ScaleCase> cases = {
        {8, 7, 7, 3, 3},      {8, 3, 3, 7, 7},     {8, 1, 1, 5, 5},      {24, 7, 3, 3, 7},
        {24, 3, 7, 7, 3},     {24, 1, 5, 5, 1},    {4, 7, 5, 3, 9},      {4, 1, 1, 5, 3},
        {8, 13, 9, 4, 17},    {24, 13, 9, 4, 17},  {8, 600, 2, 1, 1},    {24, 5, 600, 2, 1},
        {8, 2, 2, 1023, 1},   {8, 2, 1, 1025, 2},  {24, 1, 2, 700, 3},   {8, 50, 40, 37, 41},
        {24, 64, 48, 63, 47}, {4, 33, 17, 16, 35}, {24, 17, 17, 17, 17}, {8, 2, 2, 1, 1},
        {8, 49, 3, 512, 2},   {24, 3, 49, 2, 512}, {24, 197, 2, 512, 1}, {8, 1, 197, 1, 512},
    };
    for (const ScaleCase& scale : cases) {
        SCOPED_TRACE(CaseText(scale));
        std::vector<uint8_t> input =
            NoisyImage(scale.bits, scale.width, scale.height, scale.width + scale.newHeight);
        Outcome outcome = RunOn(input, [&](MemoryHandle image, MemoryHandle* result) {
            return Resample(image, result, scale.newWidth, scale.newHeight);
        });
        ASSERT_EQ(outcome.code, VE_SUCCESS);
        // Whole images are compared, so a wrong header field or stray padding fails as surely as a
        // wrong pixel.
        EXPECT_EQ(outcome.bytes, ReferenceResample(input, scale.newWidth, scale.newHeight));
    }
}

TEST_F(ResampleTest, EnlargingMoreThan512TimesGivesZero)
{
    // Both source pixels are made white so that black in the result can only come from the empty
    // footprint: 256 / 513 + 0.5 is just under 1 and truncates to 0. One direction is enough, as
    // the height merely goes from 2 to 3.
    std::vector<uint8_t> input = NoisyImage(24, 1, 2, 3);
    SetPixel(input, 0, 0, 0xFFFFFF);
    SetPixel(input, 0, 1, 0xFFFFFF);
    Outcome outcome = RunOn(input, [](MemoryHandle image, MemoryHandle* result) {
        return Resample(image, result, 513, 3);
    });
    ASSERT_EQ(outcome.code, VE_SUCCESS);
    for (uint8_t byte : PixelBytes(outcome.bytes))
        ASSERT_EQ(byte, 0);
}

TEST_F(ResampleTest, SameSizeGivesAnIdenticalPicture)
{
    for (int bits : {8, 24}) {
        for (auto [width, height] : {std::pair{1, 1}, {3, 2}, {17, 9}, {64, 33}}) {
            SCOPED_TRACE(std::to_string(bits) + "-bit " + std::to_string(width) + "x" +
                         std::to_string(height));
            std::vector<uint8_t> input = NoisyImage(bits, width, height, 8);
            Outcome outcome = RunOn(input, [&](MemoryHandle image, MemoryHandle* result) {
                return Resample(image, result, static_cast<WORD>(width), static_cast<WORD>(height));
            });
            ASSERT_EQ(outcome.code, VE_SUCCESS);
            // At scale 1 the footprint is 256 and begins on a pixel's edge, so it covers one
            // source pixel exactly. Only pixels are compared: the 8-bit input has a noise palette
            // and noisy padding, which the result does not take over.
            for (int64_t y = 0; y < height; ++y) {
                for (int64_t x = 0; x < width; ++x)
                    ASSERT_EQ(PixelAt(outcome.bytes, x, y), PixelAt(input, x, y));
            }
        }
    }
}

// (a + b + c + d) / 4 rounded down, for each channel.
TEST_F(ResampleTest, HalvingTwoByTwoGivesTheFlooredMean)
{
    struct Quad
    {
        uint32_t values[4];
        uint32_t mean;
    };
    const std::vector<Quad> quads = {
        {{10, 20, 30, 41}, 25},      {{0, 0, 0, 3}, 0},           {{255, 255, 255, 254}, 254},
        {{1, 2, 3, 4}, 2},           {{255, 255, 255, 255}, 255}, {{0, 1, 1, 1}, 0},
        {{100, 101, 102, 104}, 101},
    };
    for (const Quad& quad : quads) {
        for (int bits : {8, 24}) {
            SCOPED_TRACE(std::to_string(bits) + "-bit, mean " + std::to_string(quad.mean));
            DibSpec spec;
            spec.width = 2;
            spec.height = 2;
            spec.bits = static_cast<uint16_t>(bits);
            // In 24 bits the channels carry the value, its complement and the value again.
            spec.pixel = [&quad, bits](int64_t x, int64_t y) -> uint32_t {
                // The values are listed row by row from the top: value 2 is at x = 0, y = 1.
                uint32_t v = quad.values[2 * y + x];
                return bits == 8 ? v : v | (255 - v) << 8 | v << 16;
            };
            Outcome outcome = RunOn(DibBytes(spec), [](MemoryHandle image, MemoryHandle* result) {
                return Resample(image, result, 1, 1);
            });
            ASSERT_EQ(outcome.code, VE_SUCCESS);
            // The complement needs a sum of its own because rounding down is not symmetric. For
            // 10, 20, 30, 41 the mean is 101 / 4 = 25, while the complements give 919 / 4 = 229
            // and not 255 - 25 = 230.
            uint32_t complement = 255 - quad.values[0] + 255 - quad.values[1] + 255 -
                                  quad.values[2] + 255 - quad.values[3];
            uint32_t expected =
                bits == 8 ? quad.mean : quad.mean | complement / 4 << 8 | quad.mean << 16;
            EXPECT_EQ(PixelAt(outcome.bytes, 0, 0), expected);
        }
    }
}

// A 2048 x 2048 grey image into one pixel: the weight total is 2^38, far past 32 bits.
TEST_F(ResampleTest, LargeReductionsSumInSixtyFourBits)
{
    DibSpec spec;
    spec.width = 2048;
    spec.height = 2048;
    spec.bits = 8;
    spec.pixel = [](int64_t x, int64_t y) { return static_cast<uint32_t>((x * 7 + y * 3) % 256); };
    std::vector<uint8_t> input = DibBytes(spec);
    // Each source pixel has the same weight of 256 x 256, which cancels out, so the plain sum over
    // the pixel count gives the same floored mean.
    uint64_t total = 0;
    for (int64_t y = 0; y < 2048; ++y) {
        for (int64_t x = 0; x < 2048; ++x)
            total += (x * 7 + y * 3) % 256;
    }
    Outcome outcome = RunOn(input, [](MemoryHandle image, MemoryHandle* result) {
        return Resample(image, result, 1, 1);
    });
    ASSERT_EQ(outcome.code, VE_SUCCESS);
    EXPECT_EQ(PixelAt(outcome.bytes, 0, 0), total / (2048 * 2048));
}

// The indexes run through 0..15 whatever the length of the table, so a short table leaves some of
// them without an entry. Moving one column adds 1 and moving one row adds 3, so neighbours differ
// in both directions.
std::vector<uint8_t> FourBitImage(int32_t width, int32_t height, std::vector<RGBQUAD> table)
{
    DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = 4;
    spec.colours = std::move(table);
    spec.pixel = [](int64_t x, int64_t y) { return static_cast<uint32_t>((x + 3 * y) % 16); };
    std::vector<uint8_t> bytes = DibBytes(spec);
    PoisonPadding(bytes);
    return bytes;
}

TEST_F(ResampleTest, FourBitGreyTableGivesAnEightBitGreyImage)
{
    std::vector<RGBQUAD> grey(16);
    // 17 x k spreads the 16 greys over the full range: 15 x 17 = 255.
    for (int k = 0; k < 16; ++k)
        grey[k] = {static_cast<BYTE>(17 * k), static_cast<BYTE>(17 * k), static_cast<BYTE>(17 * k),
                   0};
    // Odd width: the last pixel of a row is the high nibble of its last byte.
    std::vector<uint8_t> input = FourBitImage(5, 3, grey);
    // The same size, a doubling and a reduction; the first also allows a check without the
    // reference.
    for (auto [width, height] : {std::pair{5, 3}, {10, 6}, {2, 1}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        Outcome outcome = RunOn(input, [&](MemoryHandle image, MemoryHandle* result) {
            return Resample(image, result, static_cast<WORD>(width), static_cast<WORD>(height));
        });
        ASSERT_EQ(outcome.code, VE_SUCCESS);
        BITMAPINFOHEADER header = HeaderOf(outcome.bytes);
        EXPECT_EQ(header.biBitCount, 8);
        EXPECT_EQ(header.biClrUsed, 256u);
        EXPECT_EQ(header.biClrImportant, 256u);
        std::vector<RGBQUAD> ramp = GreyRamp();
        // The 16-entry source table must not survive: the result has a full ramp of 256 entries,
        // 1024 bytes, right behind the header.
        EXPECT_EQ(std::memcmp(outcome.bytes.data() + 40, ramp.data(), 1024), 0);
        EXPECT_EQ(outcome.bytes, ReferenceResample(input, width, height));
        // At the unchanged size a pixel is simply the grey of its entry, which tests the table
        // lookup independently of ReferenceResample.
        if (width == 5) {
            for (int64_t y = 0; y < 3; ++y) {
                for (int64_t x = 0; x < 5; ++x)
                    EXPECT_EQ(PixelAt(outcome.bytes, x, y), 17 * ((x + 3 * y) % 16));
            }
        }
    }
}

TEST_F(ResampleTest, FourBitColourTablesResampleTheirBlueBytes)
{
    std::vector<RGBQUAD> colours(16);
    // Blue runs from 200 down to 65, while green, red and the fourth byte hold other values, so
    // reading the wrong byte of an entry or using the bare index gives a different picture.
    for (int k = 0; k < 16; ++k)
        colours[k] = {static_cast<BYTE>(200 - 9 * k), static_cast<BYTE>(k), 255, 77};
    Outcome outcome =
        RunOn(FourBitImage(7, 2, colours), [](MemoryHandle image, MemoryHandle* result) {
            return Resample(image, result, 7, 2);
        });
    ASSERT_EQ(outcome.code, VE_SUCCESS);
    for (int64_t y = 0; y < 2; ++y) {
        for (int64_t x = 0; x < 7; ++x)
            EXPECT_EQ(PixelAt(outcome.bytes, x, y), 200 - 9 * ((x + 3 * y) % 16));
    }
}

TEST_F(ResampleTest, FourBitIndexesPastAShortTableReadAsZero)
{
    std::vector<RGBQUAD> four = {{50, 0, 0, 0}, {60, 0, 0, 0}, {70, 0, 0, 0}, {80, 0, 0, 0}};
    // The 9 x 2 image uses indexes 0..8 in its top row and 3..11 in the next, so both sides of the
    // table's end occur. Index 3 gives 80, index 4 gives 0.
    Outcome outcome = RunOn(FourBitImage(9, 2, four), [](MemoryHandle image, MemoryHandle* result) {
        return Resample(image, result, 9, 2);
    });
    ASSERT_EQ(outcome.code, VE_SUCCESS);
    for (int64_t y = 0; y < 2; ++y) {
        for (int64_t x = 0; x < 9; ++x) {
            uint32_t index = (x + 3 * y) % 16;
            EXPECT_EQ(PixelAt(outcome.bytes, x, y), index < 4 ? 50 + 10 * index : 0);
        }
    }
}

TEST_F(ResampleTest, RefusalsLeaveNothingBehind)
{
    // Returns a maker instead of the bytes; bits is captured by value because the maker runs
    // later, in the loop over the refusals.
    auto image = [](int bits) { return [bits] { return NoisyImage(bits, 6, 4, 1); }; };
    struct Refusal
    {
        std::string name;
        std::function<std::vector<uint8_t>()> image;
        WORD width;
        WORD height;
    };
    const std::vector<Refusal> refusals = {
        {"zero width", image(8), 0, 3},
        {"zero height", image(24), 3, 0},
        {"2-bit", image(2), 3, 3},
        {"1-bit", image(1), 3, 3},
        {"16-bit", image(16), 3, 3},
        {"32-bit", image(32), 3, 3},
        {"8-bit run-length",
         [] {
             std::vector<uint8_t> bytes = NoisyImage(8, 6, 4, 1);
             SetHeader(bytes, [](BITMAPINFOHEADER& h) { h.biCompression = 1; });
             return bytes;
         },
         3, 3},
        {"rows cut short",
         [] {
             std::vector<uint8_t> bytes = NoisyImage(24, 6, 4, 1);
             bytes.resize(bytes.size() - 1);
             return bytes;
         },
         3, 3},
        {"shorter than a header", [] { return std::vector<uint8_t>(20, 0); }, 3, 3},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        // Taken before RunOn, so equal counts afterwards mean that neither the input nor a
        // half-made result is still held.
        int before = LiveBlocks();
        Outcome outcome = RunOn(refusal.image(), [&](MemoryHandle image, MemoryHandle* result) {
            return Resample(image, result, refusal.width, refusal.height);
        });
        EXPECT_EQ(outcome.code, VE_INVALID_PARAMETER);
        EXPECT_EQ(LiveBlocks(), before);
    }
}

TEST_F(ResampleTest, TheCoreWorksOnBareRows)
{
    std::vector<uint8_t> input = NoisyImage(24, 11, 7, 4);
    std::vector<uint8_t> expected = ReferenceResample(input, 5, 9);
    // Filled with 0xCC so that bytes the core leaves alone can be told from bytes it sets to 0.
    std::vector<uint8_t> rows(PixelBytes(expected).size(), 0xCC);
    // The core takes pixel rows without a header; with 24 bits there is no table, so they start at
    // offset 40.
    EXPECT_EQ(ResampleBits(nullptr, input.data() + 40, 11, 7, 24, rows.data(), 5, 9), VE_SUCCESS);
    // The padding of each row is not written.
    std::vector<uint8_t> wanted = PixelBytes(expected);
    for (size_t row = 0; row < 9; ++row) {
        for (size_t x = 0; x < 16; ++x) {
            uint8_t byte = rows[row * 16 + x];
            // Five pixels take 15 bytes of a 16-byte row, so only byte 15 has to keep its fill.
            EXPECT_EQ(byte, x < 15 ? wanted[row * 16 + x] : 0xCC) << row << ", " << x;
        }
    }
}

TEST_F(ResampleTest, TheCoreRefusesWhatItCannotRead)
{
    // The 2 x 2 images in the calls fit well within 64 bytes. The source is all ones and the
    // target all zeros, so pixels written before a refusal would show in the final check.
    std::vector<uint8_t> source(64, 1), target(64, 0);
    struct Call
    {
        const char* name;
        const BYTE* source;
        LONG width, height;
        int bits;
        BYTE* target;
        WORD newWidth, newHeight;
    };
    // Each call has a single bad argument. 4 bits is among them although ResampleDib takes such
    // images: the core has no colour table to look them up in.
    const std::vector<Call> calls = {
        {"null source", nullptr, 2, 2, 8, target.data(), 2, 2},
        {"null target", source.data(), 2, 2, 8, nullptr, 2, 2},
        {"zero width", source.data(), 0, 2, 8, target.data(), 2, 2},
        {"negative height", source.data(), 2, -2, 8, target.data(), 2, 2},
        {"zero new width", source.data(), 2, 2, 8, target.data(), 0, 2},
        {"zero new height", source.data(), 2, 2, 24, target.data(), 2, 0},
        {"4 bits", source.data(), 2, 2, 4, target.data(), 2, 2},
        {"32 bits", source.data(), 2, 2, 32, target.data(), 2, 2},
    };
    for (const Call& call : calls) {
        EXPECT_EQ(ResampleBits(nullptr, call.source, call.width, call.height, call.bits,
                               call.target, call.newWidth, call.newHeight),
                  VE_INVALID_PARAMETER)
            << call.name;
    }
    EXPECT_EQ(target, std::vector<uint8_t>(64, 0));
}

// Records each progress report and asks to stop at the chosen row. Positions start at 0, so -1
// never matches and lets the run finish.
class StopAtRow : public StatusControlBlock
{
  public:
    explicit StopAtRow(int32_t row) : m_row(row) { m_pfnProgress = &Report; }
    std::vector<std::pair<int32_t, int32_t>> reports;

  private:
    static int Report(StatusControlBlock* block)
    {
        // The cast down is valid because only this class's constructor installs Report, so the
        // block it receives is a StopAtRow.
        auto* self = static_cast<StopAtRow*>(block);
        // Recorded before the answer is given, so the row that stops the run is itself in the
        // list.
        self->reports.emplace_back(block->m_nPosition, block->m_nTotal);
        return block->m_nPosition == self->m_row ? 1 : 0;
    }
    int32_t m_row;
};

// The core reports each row but leaves the start and end reports to its callers.
TEST_F(ResampleTest, TheCoreReportsRowsAndStops)
{
    std::vector<uint8_t> input = NoisyImage(8, 6, 6, 2);
    // Three pixels are padded to 4 bytes, times 5 rows. The source rows begin behind the header
    // and the 1024-byte table.
    std::vector<uint8_t> rows(4 * 5, 0);
    StopAtRow all(-1);
    EXPECT_EQ(ResampleBits(&all, input.data() + 40 + 1024, 6, 6, 8, rows.data(), 3, 5), VE_SUCCESS);
    EXPECT_EQ(all.reports,
              (std::vector<std::pair<int32_t, int32_t>>{{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}}));
    StopAtRow third(2);
    EXPECT_EQ(ResampleBits(&third, input.data() + 40 + 1024, 6, 6, 8, rows.data(), 3, 5),
              VE_CANCELLED);
    // The run ends with the report that asked for it: position 2 is the last entry and rows 3 and
    // 4 are never reported.
    EXPECT_EQ(third.reports, (std::vector<std::pair<int32_t, int32_t>>{{0, 5}, {1, 5}, {2, 5}}));
}

const FrameCases kResampleFrameCases([] {
    struct Shape
    {
        const char* name;
        int bits;
        int32_t width, height;
        WORD newWidth, newHeight;
    };
    std::vector<FrameCase> cases;
    for (Shape shape :
         {Shape{"ResampleDib8Down", 8, 30, 20, 11, 7}, Shape{"ResampleDib24Up", 24, 5, 4, 13, 9},
          Shape{"ResampleDib4Odd", 4, 7, 5, 3, 8}}) {
        FrameCase frame;
        frame.name = shape.name;
        // The shape is copied into the lambda, since the loop variable is gone by the time the
        // case is run.
        frame.makeInput = [shape] {
            return BlockOf(NoisyImage(shape.bits, shape.width, shape.height, 6));
        };
        frame.run = [shape](StatusControlBlock* status, MemoryHandle image, MemoryHandle* result) {
            return ResampleDib(status, image, result, shape.newWidth, shape.newHeight);
        };
        // Progress counts output rows, not source rows: the 20-row image reduced to 7 rows has 7
        // units.
        frame.units = shape.newHeight;
        cases.push_back(frame);
    }
    return cases;
});

} // namespace
