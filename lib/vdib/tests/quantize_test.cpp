// The quantiser: exact colours when they fit, its error against a plain uniform cube of the same
// size, and the same palette whatever the order the pixels come in.
#include <vdib/quantize.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace {

// The order is red, green, blue, while RGBQUAD starts with blue, so the two cannot be copied into
// each other byte by byte.
struct Pixel
{
    BYTE red, green, blue;
};

// A smooth photo-like field: two gradients crossed with a soft ripple.
std::vector<Pixel> Photo(int width, int height)
{
    std::vector<Pixel> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The ripple lies within -40..40. It pushes red below 0 near the left edge and above
            // 255 near the right one, and converting such a double to BYTE is undefined, hence the
            // clamps.
            const double ripple = 40 * std::sin(x * 0.11) * std::cos(y * 0.07);
            pixels.push_back({BYTE(std::clamp(x * 255.0 / width + ripple, 0.0, 255.0)),
                              BYTE(std::clamp(y * 200.0 / height + 30, 0.0, 255.0)),
                              BYTE(std::clamp(128 - ripple * 2, 0.0, 255.0))});
        }
    }
    return pixels;
}

// Mean perceptual distance between each pixel and the entry the mapper picks for it. The root is
// taken per pixel, so this is an average of distances, not of squares. The pixel list must not be
// empty, as its size is the divisor.
double MeanError(const std::vector<Pixel>& pixels, const RGBQUAD* palette, int count)
{
    CPaletteMapper mapper(palette, count);
    double sum = 0;
    for (const Pixel& p : pixels) {
        const RGBQUAD& entry = palette[mapper.Nearest(p.red, p.green, p.blue)];
        sum += std::sqrt(
            OklabDistanceSquared(RgbToOklab(p.red, p.green, p.blue),
                                 RgbToOklab(entry.rgbRed, entry.rgbGreen, entry.rgbBlue)));
    }
    return sum / double(pixels.size());
}

TEST(Quantize, OklabRoundTripsEveryGrey)
{
    for (int v = 0; v < 256; ++v) {
        BYTE red, green, blue;
        // The way back rounds to bytes, so a conversion off by half a step or more in either
        // direction would move some grey to its neighbour.
        OklabToRgb(RgbToOklab(BYTE(v), BYTE(v), BYTE(v)), &red, &green, &blue);
        EXPECT_EQ(red, v);
        EXPECT_EQ(green, v);
        EXPECT_EQ(blue, v);
    }
}

TEST(Quantize, FittingColoursComeBackExactly)
{
    CColourHistogram histogram;
    const std::vector<Pixel> colours = {{255, 0, 0}, {0, 128, 0}, {7, 7, 7}, {250, 251, 252}};
    // Repeats raise the weight of a colour but not the number of distinct colours, so four entries
    // still suffice.
    for (int repeat = 0; repeat < 3; ++repeat)
        for (const Pixel& p : colours)
            histogram.Add(p.red, p.green, p.blue, 255);
    RGBQUAD palette[256] = {};
    ASSERT_EQ(BuildQuantizedPalette(histogram, 4, palette), 4);
    // The entries may come in any order, so the colours are packed as red, green, blue into one
    // number and compared as sets. A lost or altered colour makes the sets differ.
    std::set<uint32_t> got, wanted;
    for (int i = 0; i < 4; ++i)
        got.insert(uint32_t(palette[i].rgbRed) << 16 | palette[i].rgbGreen << 8 |
                   palette[i].rgbBlue);
    for (const Pixel& p : colours)
        wanted.insert(uint32_t(p.red) << 16 | p.green << 8 | p.blue);
    EXPECT_EQ(got, wanted);
    // One entry fewer: four colours no longer fit, three entries come back.
    EXPECT_EQ(BuildQuantizedPalette(histogram, 3, palette), 3);
}

TEST(Quantize, ZeroCoverageAddsNothing)
{
    // A pixel with coverage 0 must not count as a colour. The palette is then built from an empty
    // histogram and still has one entry; the nines put there beforehand show whether it was
    // written.
    CColourHistogram histogram;
    histogram.Add(1, 2, 3, 0);
    EXPECT_EQ(histogram.GetCount(), 0u);
    RGBQUAD palette[1] = {{9, 9, 9, 9}};
    EXPECT_EQ(BuildQuantizedPalette(histogram, 16, palette), 1);
    EXPECT_EQ(palette[0].rgbRed, 0);
}

// A plain reference: the uniform cube with the same number of entries or more.
TEST(Quantize, BeatsAUniformCubeOnAPhoto)
{
    const std::vector<Pixel> pixels = Photo(160, 120);
    CColourHistogram histogram;
    for (const Pixel& p : pixels)
        histogram.Add(p.red, p.green, p.blue, 255);
    // Makes sure that the photo has too many colours for the exact path, so that the comparison
    // below measures real quantising.
    EXPECT_FALSE(histogram.IsExact());
    struct Case
    {
        int colours;
        int levels; // per channel of the cube: levels^3 >= colours
    };
    // The cubes have 27, 64 and 343 entries against 16, 64 and 256, so the reference never has
    // fewer colours to work with.
    for (const Case& c : {Case{16, 3}, Case{64, 4}, Case{256, 7}}) {
        RGBQUAD ours[256] = {};
        const int count = BuildQuantizedPalette(histogram, c.colours, ours);
        EXPECT_LE(count, c.colours);
        std::vector<RGBQUAD> cube;
        // The steps run from 0 to 255 inclusive; with 3 levels they are 0, 127 and 255. The braces
        // fill blue first, as RGBQUAD is laid out.
        for (int r = 0; r < c.levels; ++r)
            for (int g = 0; g < c.levels; ++g)
                for (int b = 0; b < c.levels; ++b)
                    cube.push_back(RGBQUAD{BYTE(b * 255 / (c.levels - 1)),
                                           BYTE(g * 255 / (c.levels - 1)),
                                           BYTE(r * 255 / (c.levels - 1)), 0});
        const double ourError = MeanError(pixels, ours, count);
        const double cubeError = MeanError(pixels, cube.data(), int(cube.size()));
        // The cube spends entries on colours the photo lacks, so an adaptive palette has to win
        // clearly: at most 60 percent of the cube's error is accepted.
        EXPECT_LT(ourError, cubeError * 0.6) << c.colours << " colours";
    }
}

TEST(Quantize, OrderOfPixelsDoesNotChangeThePalette)
{
    std::vector<Pixel> pixels = Photo(64, 48);
    CColourHistogram forward, backward;
    for (const Pixel& p : pixels)
        forward.Add(p.red, p.green, p.blue, 200);
    std::reverse(pixels.begin(), pixels.end());
    for (const Pixel& p : pixels)
        backward.Add(p.red, p.green, p.blue, 200);
    RGBQUAD first[256] = {}, second[256] = {};
    const int count = BuildQuantizedPalette(forward, 32, first);
    ASSERT_EQ(BuildQuantizedPalette(backward, 32, second), count);
    // Compared entry by entry, so the order of the palette must match as well as its colours.
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(first[i].rgbRed, second[i].rgbRed);
        EXPECT_EQ(first[i].rgbGreen, second[i].rgbGreen);
        EXPECT_EQ(first[i].rgbBlue, second[i].rgbBlue);
    }
}

TEST(Quantize, MapperSkipsTheExcludedEntry)
{
    const RGBQUAD palette[3] = {{0, 0, 0, 0}, {10, 10, 10, 0}, {255, 255, 255, 0}};
    CPaletteMapper mapper(palette, 3);
    EXPECT_EQ(mapper.Nearest(1, 1, 1), 0);
    mapper.Exclude(0);
    // Excluding entry 0 leaves the numbering alone: the dark colour goes to the next nearest,
    // still index 1, and white stays index 2.
    EXPECT_EQ(mapper.Nearest(1, 1, 1), 1);
    EXPECT_EQ(mapper.Nearest(250, 250, 250), 2);
}

} // namespace
