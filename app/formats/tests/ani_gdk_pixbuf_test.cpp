// An animated cursor written here, read by another program's reader: gdk-pixbuf through Debian's
// python3 and its introspection bindings, started with an argument vector. Skipped where either
// is not installed.
#include "ani_test_support.h"

#include <formats/ani_format.h>

#include <model/animated_cursor_converter.h>
#include <model/frame.h>
#include <model/frame_set.h>
#include <model/placed_image.h>

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace ani_test;

namespace {

constexpr const char* kPython = "/usr/bin/python3";
// Must stay equal to the exit code in the script, which uses it when the bindings cannot be
// imported. It separates a skipped test from a reader that refused the file.
constexpr DWORD kSkipped = 77;

// Plays steps argv[2] steps and prints, per step: delay in ms, width, height and the RGBA of
// every pixel, row by row.
constexpr const char* kScript = R"(import sys
try:
    import gi
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf, GLib
except Exception:
    sys.exit(77)
animation = GdkPixbuf.PixbufAnimation.new_from_file(sys.argv[1])
clock = GLib.TimeVal()
step = animation.get_iter(clock)
with open(sys.argv[3], "w") as out:
    for i in range(int(sys.argv[2])):
        picture = step.get_pixbuf().add_alpha(False, 0, 0, 0)
        delay = step.get_delay_time()
        width, height = picture.get_width(), picture.get_height()
        pixels = picture.get_pixels()
        stride = picture.get_rowstride()
        values = []
        for y in range(height):
            for x in range(width):
                p = pixels[y * stride + 4 * x: y * stride + 4 * x + 4]
                values.append("%02x%02x%02x%02x" % tuple(p))
        out.write("%d %d %d %s\n" % (delay, width, height, " ".join(values)))
        clock.add(delay * 1000)
        step.advance(clock)
)";

using formats_test::RunProgram;

// 8 x 6 pixels of 24 bits: a colour of the frame and position; mask bit set on a diagonal.
Bytes Picture(uint32_t seed)
{
    test_dibs::DibSpec spec;
    spec.width = 8;
    spec.height = 6;
    spec.bits = 24;
    spec.pixel = [=](int64_t x, int64_t y) {
        // Each term moves the colour by its own amount: seed 1 at x 2, y 1 gives 0x102030 +
        // 0x001222 + 0x170300 = 0x273552. Swapped frames, rows or columns thus change the values.
        return uint32_t(0x102030 * seed + 0x000911 * uint32_t(x) + 0x170300 * uint32_t(y)) &
               0xFFFFFF;
    };
    return test_dibs::DibBytes(spec);
}

// Used both to make the masks and to judge the reader's output, so the two cannot drift apart.
// With seed 1 the pixels 2, 0 and 1, 1 and 0, 2 are clear.
bool Masked(int x, int y, uint32_t seed)
{
    return (x + y + int(seed)) % 3 == 0;
}

Bytes Mask(uint32_t seed)
{
    test_dibs::DibSpec spec;
    spec.width = 8;
    spec.height = 6;
    spec.bits = 1;
    // Index 1 is white and marks a clear pixel, index 0 is black and marks a solid one.
    spec.colours = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    spec.pixel = [=](int64_t x, int64_t y) { return uint32_t(Masked(int(x), int(y), seed)); };
    return test_dibs::DibBytes(spec);
}

} // namespace

// Untitled and titled: the loader refuses a file whose INFO list comes before the header.
class AniGdkPixbufTitles : public ::testing::TestWithParam<bool>
{
};

// Bool runs the test once without and once with texts, so the file is tried both with and without
// an INFO list.
INSTANTIATE_TEST_SUITE_P(AniGdkPixbufTest, AniGdkPixbufTitles, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Titled" : "Untitled"; });

TEST_P(AniGdkPixbufTitles, ReadsTheStepsDelaysAndPixelsWrittenHere)
{
    if (!std::filesystem::exists(kPython))
        GTEST_SKIP() << kPython << " is not installed";
    test_dibs::EnsurePalisk();
    formats_test::TempFolder folder;
    const std::string script = folder.File("play.py");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // script before Python is started on it.
    std::ofstream(script) << kScript;

    CAniFormat writer;
    const Bytes pictures[2] = {Picture(1), Picture(2)};
    const Bytes masks[2] = {Mask(1), Mask(2)};
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(writer.AddFrame(i, 0, pictures[i].data(), masks[i].data()), VE_SUCCESS);
    // Three steps: frame 1 for 6 jiffies, frame 0 for 12, frame 1 for 3.
    const DWORD sequence[3] = {1, 0, 1};
    const DWORD rates[3] = {6, 12, 3};
    // Three steps over two frames, so the reader must follow the sequence chunk; in stored order
    // it would show frame 0 first.
    writer.SetSequence(3, sequence);
    writer.SetRates(3, rates);
    if (GetParam()) {
        ASSERT_EQ(writer.SetTitle("Title", 6), VE_SUCCESS);
        ASSERT_EQ(writer.SetAuthor("Author", 7), VE_SUCCESS);
        ASSERT_EQ(writer.SetThirdText("Description", 12), VE_SUCCESS);
    }
    const std::string file = folder.File("written.ani");
    ASSERT_EQ(writer.Write(file.c_str()), VE_SUCCESS);

    const std::string output = folder.File("steps.txt");
    // The script sees the cursor file as argv[1], the number of steps as argv[2] and the output
    // path as argv[3]. Results come back through that file, and the exit code only tells success,
    // skip or refusal.
    const DWORD code = RunProgram({kPython, script, file, "3", output});
    if (code == kSkipped)
        GTEST_SKIP() << "gdk-pixbuf's introspection data (gir1.2-gdkpixbuf-2.0) is not installed";
    ASSERT_EQ(code, 0u) << "the reader refused the file";

    std::ifstream in(output);
    for (int step = 0; step < 3; ++step) {
        int delay = 0, width = 0, height = 0;
        ASSERT_TRUE(in >> delay >> width >> height) << "step " << step;
        // A rate is in sixtieths of a second and the reader answers in milliseconds: 6, 12 and 3
        // become 100, 200 and 50.
        EXPECT_EQ(delay, int(rates[step] * 1000 / 60)) << "step " << step;
        ASSERT_EQ(width, 8);
        ASSERT_EQ(height, 6);
        const uint32_t frame = sequence[step];
        // The loops must run in the order the script prints, row by row from the left. Each value
        // is read before the mask is looked at, so a clear pixel still uses up its entry.
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::string value;
                in >> value;
                // Eight hex digits in the order red, green, blue, alpha, so red ends up in the top
                // byte and alpha in the lowest.
                const uint32_t rgba = uint32_t(std::stoul(value, nullptr, 16));
                // Frames count from 0 but were drawn with seeds from 1, hence the added 1.
                if (Masked(x, y, frame + 1)) {
                    EXPECT_EQ(rgba & 0xFF, 0u) << "clear at " << x << ", " << y;
                    continue;
                }
                const uint32_t bgr = test_dibs::PixelAt(pictures[frame], x, y);
                // Moves blue, green and red up by one byte each and adds full alpha: 0x102941
                // becomes 0x102941FF.
                const uint32_t want =
                    (bgr & 0xFF) << 8 | (bgr >> 8 & 0xFF) << 16 | (bgr >> 16 & 0xFF) << 24 | 0xFF;
                EXPECT_EQ(rgba, want) << "step " << step << " at " << x << ", " << y;
            }
        }
    }
}

// Takes the longer way through a frame set and the converter, so it also covers the change from
// 8-bit masks to 1-bit ones and from frame delays to cursor rates.
TEST(AniGdkPixbufTest, ReadsAFrameSetExportedHere)
{
    if (!std::filesystem::exists(kPython))
        GTEST_SKIP() << kPython << " is not installed";
    test_dibs::EnsurePalisk();
    formats_test::TempFolder folder;
    const std::string script = folder.File("play.py");
    std::ofstream(script) << kScript;

    // Two frames whose masks are 255 off the diagonal pattern and 40 on it.
    CFrameSet set;
    set.SetSize(8, 6);
    const int delays[2] = {20, 12};
    for (uint32_t f = 1; f <= 2; ++f) {
        test_dibs::DibSpec mask;
        mask.width = 8;
        mask.height = 6;
        mask.bits = 8;
        mask.colours = test_dibs::GreyRamp();
        // The values lie far apart on the grey scale. The exporter has to turn 40 into a clear
        // pixel and 255 into a solid one, because a cursor mask has one bit per pixel.
        mask.pixel = [=](int64_t x, int64_t y) { return Masked(int(x), int(y), f) ? 40u : 255u; };
        const Bytes picture = Picture(f);
        MemoryHandle image = test_dibs::BlockOf(picture);
        MemoryHandle coverage = test_dibs::MakeDib(mask);
        CPlacedImage placed;
        ASSERT_EQ(placed.SetImageHandle(&image), VE_SUCCESS);
        ASSERT_EQ(placed.SetMaskHandle(&coverage), VE_SUCCESS);
        CAnimFrame* frame = nullptr;
        // The index -1 puts the frame at the end: the output is expected in the order of
        // insertion. The call hands back the new frame, which is needed to set its delay.
        ASSERT_EQ(
            set.InsertFrameFromPlacedImage(&placed, -1, PLACE_AT_ORIGIN, FALSE, FALSE, &frame),
            VE_SUCCESS);
        frame->SetDelay(delays[f - 1]);
    }
    const std::string file = folder.File("exported.ani");
    // No sequence is involved here, so the file has one step for each frame and the script is
    // asked for 2.
    ASSERT_EQ(CAnimatedCursorConverter(NewAniFormat).Export(file.c_str(), nullptr, &set),
              VE_SUCCESS);

    const std::string output = folder.File("steps.txt");
    const DWORD code = RunProgram({kPython, script, file, "2", output});
    if (code == kSkipped)
        GTEST_SKIP() << "gdk-pixbuf's introspection data (gir1.2-gdkpixbuf-2.0) is not installed";
    ASSERT_EQ(code, 0u) << "the reader refused the file";

    std::ifstream in(output);
    for (uint32_t f = 1; f <= 2; ++f) {
        int delay = 0, width = 0, height = 0;
        ASSERT_TRUE(in >> delay >> width >> height) << "frame " << f;
        // Rate delay / 2 in jiffies of 1/60 s.
        EXPECT_EQ(delay, delays[f - 1] / 2 * 1000 / 60);
        ASSERT_EQ(width, 8);
        ASSERT_EQ(height, 6);
        const Bytes picture = Picture(f);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::string value;
                in >> value;
                const uint32_t rgba = uint32_t(std::stoul(value, nullptr, 16));
                // Here f is itself the seed, counted from 1, so nothing is added as it is in the
                // test above.
                if (Masked(x, y, f)) {
                    EXPECT_EQ(rgba & 0xFF, 0u) << "clear at " << x << ", " << y;
                    continue;
                }
                const uint32_t bgr = test_dibs::PixelAt(picture, x, y);
                const uint32_t want =
                    (bgr & 0xFF) << 8 | (bgr >> 8 & 0xFF) << 16 | (bgr >> 16 & 0xFF) << 24 | 0xFF;
                EXPECT_EQ(rgba, want) << "frame " << f << " at " << x << ", " << y;
            }
        }
    }
}
