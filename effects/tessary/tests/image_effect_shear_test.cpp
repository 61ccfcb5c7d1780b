// Shear and Stretch through the built library. Shear moves line i by J = trunc(((s + 1)
// distance 2 / n) (i - E) / H), E = H / 2 (columns: W); Stretch enlarges the centre part
// w = W 100 / ((s + 1) horizontal / n + 100) (h likewise) bicubically to the whole frame.
#include "image_effect_test_support.h"

#include <test_dibs.h>
#include <vdib/bicubic.h>
#include <vdibcore/packed_dib.h>

#include <gtest/gtest.h>

#include <vector>

namespace tessary_test {
namespace {

// Colours tell positions apart, so a pixel from the wrong place shows. Up to 10 x 9 no channel
// overflows; at 120 x 120 the bytes wrap round, but the three together still differ for every
// position.
Rgb Marked(int x, int row)
{
    return Rgb{BYTE(20 * x), BYTE(30 * row), BYTE(x + 10 * row)};
}

// The remainder of a negative number is negative in C++, hence the second step: -7 in 10 gives -7,
// then 3, and 12 gives 2.
int Wrap(int v, int size)
{
    return ((v % size) + size) % size;
}

// The shear written out: wrapped lines rotate, others shift over the fill.
std::vector<Rgb> ShearReference(int width, int height, int s, int n, int distance, bool wrapped,
                                bool rows, Rgb fill)
{
    // Starting from the fill means that places no pixel moves to need no further work. A wrapped
    // line is only rotated, so there the fill is overwritten completely.
    std::vector<Rgb> out(size_t(width) * height, fill);
    // The 1.0 keeps the division in floating point. With distance 7 and n = 2 the reach is 7 at
    // step 0 and 14 at step 1.
    const double reach = (s + 1.0) * distance * 2 / n;
    for (int i = 0; i < height; ++i) {
        for (int x = 0; x < width; ++x) {
            const int line = rows ? i : x, size = rows ? width : height;
            // The centre is an integer half, row 3 of 7, and int() cuts toward zero. A reach of
            // -10 moves row 0 by -10 * -3 / 7 = 4.28, so 4; lines on the other side of the centre
            // go the opposite way.
            const int j =
                int(reach * ((rows ? i - height / 2 : x - width / 2)) / (rows ? height : width));
            const int from = rows ? x : i;
            int to = from + j;
            if (wrapped)
                to = Wrap(to, size);
            else if (to < 0 || to >= size)
                continue;
            (void)line;
            // A row shear changes only x and a column shear only the row, so the pixel stays on
            // its own line.
            const int tx = rows ? to : x, ti = rows ? i : to;
            out[size_t(ti) * width + tx] = Marked(x, i);
        }
    }
    return out;
}

TEST(TessaryShear, WrappedRowsAreRotationsOfTheirSourceRows)
{
    // Direction and Wrapped are left unset, so this also relies on the defaults being rows and
    // wrapping.
    EffectSection section("Shear");
    section.Set("Distance", 7);
    HostRun run(
        10, 6, Marked, [](int x, int row) { return BYTE(x * 20 + row); }, nullptr, nullptr);
    RunResult result = PlayRun("ShearTransition", run, 2);
    ASSERT_EQ(result.prep, 0);
    ASSERT_EQ(result.steps.size(), 2u);
    // Last step, reach 14: rows 0..5 move by -7, -4, -2, 0, 2, 4 (trunc of 14 (i - 3) / 6).
    const int shifts[6] = {-7, -4, -2, 0, 2, 4};
    for (int row = 0; row < 6; ++row) {
        for (int x = 0; x < 10; ++x) {
            // Goes backwards from the output: row 0 moves by -7, so its column 0 holds source
            // column 7.
            const int source = Wrap(x - shifts[row], 10);
            EXPECT_EQ(result.steps[1].PixelAt(x, row, 10), Marked(source, row)) << x << "," << row;
            EXPECT_EQ(result.steps[1].MaskAt(x, row, 10), source * 20 + row);
        }
    }
    // Step 0 has reach 7, so the rows move by -3, -2, -1, 0, 1 and 2.
    EXPECT_EQ(result.steps[0].pixels, ShearReference(10, 6, 0, 2, 7, true, true, Rgb{0, 0, 0}));
}

TEST(TessaryShear, UnwrappedLinesLeaveTheFillBehind)
{
    // The cases cover a plain row shear, a negative distance with an odd height, a column shear,
    // and a distance that pushes whole rows out of the frame.
    const struct
    {
        int direction;
        int distance;
        int width;
        int height;
    } cases[] = {{0, 7, 10, 6}, {0, -5, 9, 7}, {1, 6, 8, 9}, {0, 40, 10, 6}};
    for (const auto& c : cases) {
        EffectSection section("Shear");
        section.Set("Direction", c.direction);
        section.Set("Distance", c.distance);
        section.Set("Wrapped", 0);
        section.Set("BackOpacity", 255);
        section.Set("BackRed", 90);
        section.Set("BackGreen", 80);
        section.Set("BackBlue", 70);
        HostRun run(c.width, c.height, Marked, Opaque(), nullptr, nullptr);
        RunResult result = PlayRun("ShearTransition", run, 3);
        ASSERT_EQ(result.steps.size(), 3u);
        for (int s : {0, 1, 2}) {
            EXPECT_EQ(result.steps[s].pixels,
                      ShearReference(c.width, c.height, s, 3, c.distance, false, c.direction == 0,
                                     Rgb{90, 80, 70}))
                << "direction " << c.direction << " distance " << c.distance << " step " << s;
        }
        // Every fill pixel carries the fill opacity; every moved one its own mask.
        for (BYTE m : result.steps[2].masks)
            EXPECT_EQ(m, 255);
    }
    // Distance 40 across 10 columns: the outermost rows are all fill at the last step.
    EffectSection section("Shear");
    section.Set("Distance", 40);
    section.Set("Wrapped", 0);
    HostRun run(10, 6, Marked, Opaque(), nullptr, nullptr);
    RunResult result = PlayRun("ShearTransition", run, 1);
    for (int x = 0; x < 10; ++x) {
        // The reach is 80, so row 0 moves by 80 * -3 / 6 = -40. No fill is set in this section,
        // and black with mask 0 is expected: the fill is written even at opacity 0.
        EXPECT_EQ(result.steps[0].PixelAt(x, 0, 10), (Rgb{0, 0, 0}));
        EXPECT_EQ(result.steps[0].MaskAt(x, 0, 10), 0);
    }
}

// The rectangle of the frame, enlarged by the core's bicubic kernel to width x height.
std::vector<BYTE> Enlarged(const HostImage& image, int left, int top, int w, int h, int width,
                           int height, int bits)
{
    MemoryHandle part = nullptr, large = nullptr;
    // Cuts the part out at its own size, leaving all the scaling to the bicubic call.
    EXPECT_EQ(SubDib(image.handle(), &part, left, top, w, h, w, h), VE_SUCCESS);
    EXPECT_EQ(BicubicResizeDib(nullptr, part, &large, WORD(width), WORD(height), FALSE),
              VE_SUCCESS);
    // The vector holds its own copy, so both blocks can be freed before the rows are read.
    std::vector<uint8_t> bytes = test_dibs::BlockBytes(large);
    test_dibs::FreeBlock(part);
    test_dibs::FreeBlock(large);
    std::vector<BYTE> rows;
    // Pixels follow the 40-byte header and, at 8 bits, a palette of 256 four-byte entries. The
    // loop then drops the padding at the end of each stored row.
    const size_t offset = 40 + (bits == 8 ? 1024 : 0);
    for (int row = 0; row < height; ++row)
        for (int i = 0; i < width * bits / 8; ++i)
            rows.push_back(bytes[offset + row * test_dibs::StrideOf(width, bits) + i]);
    return rows;
}

// Blue, green, red is the byte order of a 24-bit DIB, which makes the result comparable with
// Enlarged.
std::vector<BYTE> Bytes(const std::vector<Rgb>& pixels)
{
    std::vector<BYTE> bytes;
    for (Rgb c : pixels) {
        bytes.push_back(c.blue);
        bytes.push_back(c.green);
        bytes.push_back(c.red);
    }
    return bytes;
}

// The rectangle is centred with integer halves: a width of 5 in 8 starts at (8 - 5) / 2 = 1, and a
// height of 5 in 6 starts at 0.
TEST(TessaryStretch, TheCentrePartShrinksAndFillsTheFrame)
{
    const struct
    {
        const char* horizontal;
        const char* vertical;
        // Rectangle per step: left, top, width, height (rows from the top).
        int rect[2][4];
    } cases[] = {
        // s = 0: 800 / 150 = 5, 600 / 100 = 6; s = 1: 800 / 200 = 4, 600 / 101 = 5.
        {"100", "1", {{1, 0, 5, 6}, {2, 0, 4, 5}}},
        // 0 % and less read as 1 %.
        {"100", "0", {{1, 0, 5, 6}, {2, 0, 4, 5}}},
        {"100", "-50", {{1, 0, 5, 6}, {2, 0, 4, 5}}},
        // 300 %: 800 / 250 = 3, 800 / 400 = 2.
        {"300", "100", {{2, 1, 3, 4}, {3, 1, 2, 3}}},
    };
    for (const auto& c : cases) {
        EffectSection section("Stretch");
        section.Set("Horizontal", c.horizontal);
        section.Set("Vertical", c.vertical);
        HostRun run(
            8, 6, Marked, [](int x, int row) { return BYTE(30 * x + row); }, nullptr, nullptr);
        RunResult result = PlayRun("StretchTransition", run, 2);
        ASSERT_EQ(result.steps.size(), 2u);
        for (int s = 0; s < 2; ++s) {
            SCOPED_TRACE(testing::Message()
                         << c.horizontal << " % x " << c.vertical << " %, step " << s);
            const int* r = c.rect[s];
            EXPECT_EQ(result.steps[s].answer, 0);
            // The expected frame is cut from the input image at each step, so a step that enlarged
            // the previous step's output would fail.
            EXPECT_EQ(Bytes(result.steps[s].pixels),
                      Enlarged(*run.imageA, r[0], r[1], r[2], r[3], 8, 6, 24));
            EXPECT_EQ(result.steps[s].masks, Enlarged(*run.maskA, r[0], r[1], r[2], r[3], 8, 6, 8));
        }
    }
}

TEST(TessaryStretch, AVeryLargeStretchFillsTheFrameWithItsCentrePixel)
{
    EffectSection section("Stretch");
    // Unclamped, 12000 / 20100 would be 0 and leave no rectangle. At the limit, a side needs at
    // least 101 pixels to keep one, hence the frame of 120.
    section.Set("Horizontal", "20000"); // read as 10000
    section.Set("Vertical", 10000);
    // 12000 / 10100 = 1: pixel (59, 59) from the top, stored row 60.
    HostRun run(120, 120, Marked, Opaque(), nullptr, nullptr);
    RunResult result = PlayRun("StretchTransition", run, 1);
    ASSERT_EQ(result.steps.size(), 1u);
    EXPECT_EQ(result.steps[0].pixels, std::vector<Rgb>(120 * 120, Marked(59, 60)));
}

TEST(TessaryStretch, AFrameWithoutMasksIsStretchedAndDone)
{
    // With no keys set both stretches default to 100, giving 800 / 200 = 4 by 600 / 200 = 3 at the
    // last step, placed at (2, 1).
    EffectSection section("Stretch");
    HostRun run(8, 6, Marked, nullptr, nullptr, nullptr, /*withMasks=*/false);
    RunResult result = PlayRun("StretchTransition", run, 2);
    ASSERT_EQ(result.steps.size(), 2u);
    EXPECT_EQ(result.steps[1].answer, 0);
    // 100 % at the last step: half the width and the height.
    EXPECT_EQ(Bytes(result.steps[1].pixels), Enlarged(*run.imageA, 2, 1, 4, 3, 8, 6, 24));
}

} // namespace
} // namespace tessary_test
