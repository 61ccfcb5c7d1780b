// Frame sets through real animated cursor files: written by the conversion and read back, real
// sample files read into frame sets, and files the reader refuses.
#include "ani_test_support.h"
#include "png_test_support.h"

#include <formats/ani_format.h>

#include <model/animated_cursor_converter.h>
#include <model/frame.h>
#include <model/frame_set.h>
#include <model/placed_image.h>

#include <vdibcore/division_tables.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ani_test;
using formats_test::TempFolder;

namespace {

// Pastes build the division tables, which are released before the blocks are counted.
class AniConverterTest : public formats_test::PaliskTest
{
  protected:
    void SetUp() override
    {
        // Tables left by an earlier test go before the base fixture starts; released later, they
        // would upset its count.
        FreeDivisionTables();
        PaliskTest::SetUp();
    }
    void TearDown() override
    {
        FreeDivisionTables();
        PaliskTest::TearDown();
    }
};

// A test pattern that varies with frame, column and row, so swapped frames, flipped rows or
// shifted columns show up as wrong colours. Cut to 24 bits as 0xRRGGBB: frame 1 at (2, 1) is
// 0x743E0E + 0x001626 + 0x110500 = 0x855934.
uint32_t Colour(int frame, int64_t x, int64_t y)
{
    return (0x3A1F07u * uint32_t(frame + 1) + 0x000B13u * uint32_t(x) + 0x110500u * uint32_t(y)) &
           0xFFFFFF;
}

// Spreads coverage over 0 to 255 so that a frame has pixels on both sides of the cursor mask's
// threshold: in frame 0, (3, 0) gives 111 and (4, 0) gives 148.
uint32_t Coverage(int frame, int64_t x, int64_t y)
{
    return uint32_t((x * 37 + y * 91 + frame * 53) % 256);
}

test_dibs::DibSpec Spec(int width, int height, uint16_t bits)
{
    test_dibs::DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = bits;
    return spec;
}

// Adds a 24-bit image with an 8-bit grey mask, both filled from the patterns for the given frame
// number. The tests compare by that number, so frames must be added in order, with -1 placing each
// after those already there. A failed ASSERT leaves this helper but not the test that called it.
void AddFrame(CFrameSet& set, int frame, int width, int height, int delay)
{
    test_dibs::DibSpec image = Spec(width, height, 24);
    image.pixel = [=](int64_t x, int64_t y) { return Colour(frame, x, y); };
    test_dibs::DibSpec mask = Spec(width, height, 8);
    mask.colours = test_dibs::GreyRamp();
    mask.pixel = [=](int64_t x, int64_t y) { return Coverage(frame, x, y); };
    CPlacedImage placed;
    // The blocks are handed to the placed image by address and are not freed here.
    MemoryHandle imageHandle = test_dibs::MakeDib(image);
    MemoryHandle maskHandle = test_dibs::MakeDib(mask);
    ASSERT_EQ(placed.SetImageHandle(&imageHandle), VE_SUCCESS);
    ASSERT_EQ(placed.SetMaskHandle(&maskHandle), VE_SUCCESS);
    CAnimFrame* made = nullptr;
    ASSERT_EQ(set.InsertFrameFromPlacedImage(&placed, -1, PLACE_AT_ORIGIN, FALSE, FALSE, &made),
              VE_SUCCESS);
    made->SetDelay(delay);
}

std::vector<int> Delays(const CFrameSet& set)
{
    std::vector<int> delays;
    for (int i = 0; i < set.GetFrameCount(); ++i)
        delays.push_back(set.GetFrame(i)->GetDelay());
    return delays;
}

// Writes a frame set and checks it twice: the file's own contents through CAniFormat, then the
// frame set the converter reads back. The first check matters because a mistake made alike in
// export and import would cancel out in a plain round trip.
TEST_F(AniConverterTest, FrameSetsSurviveAWrittenFile)
{
    CFrameSet set;
    set.SetSize(9, 5);
    // Chosen for the loss in halving: 10 and 20 are even and survive, 7 is odd, and 1 would halve
    // to a rate of zero.
    const int delays[] = {10, 20, 7, 1};
    for (int f = 0; f < 4; ++f)
        AddFrame(set, f, 9, 5, delays[f]);
    set.SetInfoText1("Spinner");
    set.SetInfoText2("Kinemo");
    set.SetInfoText3("Four frames");

    TempFolder folder;
    const std::string path = folder.File("round.ani");
    ASSERT_EQ(CAnimatedCursorConverter(NewAniFormat).Export(path.c_str(), nullptr, &set),
              VE_SUCCESS);

    // The file itself: four cursor frames, rates delay / 2 (0 written as 1), the three texts.
    CAniFormat ani;
    int steps = 0;
    ASSERT_EQ(ani.Open(path.c_str(), &steps), VE_SUCCESS);
    EXPECT_EQ(steps, 4);
    int count = 0;
    const DWORD* rates = nullptr;
    ASSERT_EQ(ani.GetRates(&count, &rates), VE_SUCCESS);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(std::vector<DWORD>(rates, rates + count), (std::vector<DWORD>{5, 10, 3, 1}));
    const char* text = nullptr;
    int length = 0;
    ani.GetThirdText(&text, &length);
    // The text comes with a length, and the string is built from that rather than from a
    // terminator.
    EXPECT_EQ(std::string(text, size_t(length)), "Four frames");
    ani.GetAuthor(&text, &length);
    EXPECT_EQ(std::string(text, size_t(length)), "Kinemo") << "the third text has its own chunk";

    CFrameSet back;
    WORD depth = 0;
    ASSERT_EQ(CAnimatedCursorConverter(NewAniFormat)
                  .Import(path.c_str(), nullptr, &back, &depth, TRUE, FALSE),
              VE_SUCCESS);
    EXPECT_EQ(depth, 24);
    EXPECT_EQ(back.GetWidth(), 9);
    EXPECT_EQ(back.GetHeight(), 5);
    // Rates are doubled on reading: 7 was written as 3 and returns as 6, while 1 was written as 1
    // and returns as 2.
    EXPECT_EQ(Delays(back), (std::vector<int>{10, 20, 6, 2}));
    EXPECT_EQ(std::string(back.GetInfoText1()), "Spinner");
    EXPECT_EQ(std::string(back.GetInfoText2()), "Kinemo");
    EXPECT_EQ(std::string(back.GetInfoText3()), "Four frames");
    ASSERT_EQ(back.GetFrameCount(), 4);
    // The layer's own image and mask are read here, so the soft coverage from AddFrame is seen
    // after its reduction to 0 or 255. Colours are compared just where the mask is opaque; what
    // lies under a transparent pixel is left open.
    for (int f = 0; f < 4; ++f) {
        const Bytes image = test_dibs::BlockBytes(back.GetFrame(f)->GetLayerImageHandle());
        const Bytes mask = test_dibs::BlockBytes(back.GetFrame(f)->GetLayerMaskHandle());
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 9; ++x) {
                // The AND mask keeps coverage 128 and up, opaque; below that, nothing.
                const bool kept = Coverage(f, x, y) >= 128;
                EXPECT_EQ(test_dibs::PixelAt(mask, x, y), kept ? 255u : 0u);
                if (kept) {
                    EXPECT_EQ(test_dibs::PixelAt(image, x, y), Colour(f, x, y))
                        << "frame " << f << " at " << x << ", " << y;
                }
            }
        }
    }
}

// Uses the format class to write the file, which allows more steps than stored cursors. The import
// must then give one frame per step, not one per cursor.
TEST_F(AniConverterTest, StepsFollowAWrittenSequence)
{
    // Two frames shown in the order 1, 0, 1 by a "seq " chunk.
    CAniFormat writer;
    for (int f = 0; f < 2; ++f) {
        test_dibs::DibSpec image = Spec(4, 4, 24);
        image.pixel = [=](int64_t x, int64_t y) { return Colour(f, x, y); };
        test_dibs::DibSpec mask = Spec(4, 4, 1);
        mask.colours = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
        const Bytes imageBytes = test_dibs::DibBytes(image);
        const Bytes maskBytes = test_dibs::DibBytes(mask);
        ASSERT_EQ(writer.AddFrame(f, 0, imageBytes.data(), maskBytes.data()), VE_SUCCESS);
    }
    // Three different rates make the delays show the step order too: 3, 4 and 5 must come back
    // doubled as 6, 8 and 10.
    const DWORD sequence[] = {1, 0, 1};
    const DWORD rates[] = {3, 4, 5};
    ASSERT_EQ(writer.SetSequence(3, sequence), VE_SUCCESS);
    ASSERT_EQ(writer.SetRates(3, rates), VE_SUCCESS);
    TempFolder folder;
    const std::string path = folder.File("sequence.ani");
    ASSERT_EQ(writer.Write(path.c_str()), VE_SUCCESS);

    CFrameSet set;
    ASSERT_EQ(CAnimatedCursorConverter(NewAniFormat)
                  .Import(path.c_str(), nullptr, &set, nullptr, TRUE, FALSE),
              VE_SUCCESS);
    EXPECT_EQ(Delays(set), (std::vector<int>{6, 8, 10}));
    ASSERT_EQ(set.GetFrameCount(), 3);
    for (int step = 0; step < 3; ++step) {
        const Bytes image = test_dibs::BlockBytes(set.GetFrame(step)->GetLayerImageHandle());
        // One pixel is enough to tell the two cursors apart: at (2, 1) steps 0 and 2 must have
        // 0x855934 from cursor 1, and step 1 must have 0x4B3A2D from cursor 0.
        EXPECT_EQ(test_dibs::PixelAt(image, 2, 1), Colour(int(sequence[step]), 2, 1)) << step;
    }
}

// What a sample file must read as. Paths are relative to the test data folder, and delays are in
// the frame set's unit, twice the file's rate.
struct SampleFile
{
    const char* path;
    int frames;
    int width, height;
    WORD depth;
    std::vector<int> delays;
    const char* title;
    const char* author;
    // Expected step pictures.
    std::vector<const char*> pngs;
};

// GoogleTest finds this by its name and uses it to show the parameter in messages; without it the
// struct would be printed as raw bytes.
void PrintTo(const SampleFile& c, std::ostream* os)
{
    *os << c.path;
}

class AniConverterSampleTest : public AniConverterTest,
                               public testing::WithParamInterface<SampleFile>
{
};

TEST_P(AniConverterSampleTest, ReadsIntoAFrameSet)
{
    const SampleFile& c = GetParam();
    const std::string path = formats_test::TestData(c.path);
    // Without the sample files the test is skipped rather than failed, so it can run where they
    // are not installed.
    if (path.empty())
        GTEST_SKIP() << "sample files not found";
    CFrameSet set;
    WORD depth = 0;
    ASSERT_EQ(CAnimatedCursorConverter(NewAniFormat)
                  .Import(path.c_str(), nullptr, &set, &depth, TRUE, FALSE),
              VE_SUCCESS);
    EXPECT_EQ(set.GetFrameCount(), c.frames);
    EXPECT_EQ(set.GetWidth(), c.width);
    EXPECT_EQ(set.GetHeight(), c.height);
    EXPECT_EQ(depth, c.depth);
    EXPECT_EQ(Delays(set), c.delays);
    EXPECT_EQ(std::string(set.GetInfoText1()), c.title);
    EXPECT_EQ(std::string(set.GetInfoText2()), c.author);
    for (size_t i = 0; i < c.pngs.size(); ++i) {
        const formats_test::CodecRead expected =
            formats_test::ReadWithCodec(formats_test::TestData(c.pngs[i]));
        ASSERT_EQ(expected.code, VE_SUCCESS);
        const Bytes image = test_dibs::BlockBytes(set.GetFrame(int(i))->GetLayerImageHandle());
        const Bytes mask = test_dibs::BlockBytes(set.GetFrame(int(i))->GetLayerMaskHandle());
        // The largest channel difference in the step is kept and checked once after the loops,
        // which gives one message for a bad step instead of one per pixel.
        int worst = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                // Packed with red in the top byte and alpha in the lowest, as the shifts below
                // show; the frame's pixel has no alpha and red in bits 16 to 23. A wanted
                // 0x102030FF therefore matches 0x102030.
                const uint32_t want = expected.picture.At(uint32_t(x), uint32_t(y));
                ASSERT_EQ(test_dibs::PixelAt(mask, x, y), want & 0xFF)
                    << "coverage at " << x << ", " << y << " of step " << i;
                // Coverage has to match exactly at this pixel, but colour is compared for fully
                // opaque ones alone.
                if ((want & 0xFF) != 255)
                    continue;
                const uint32_t got = test_dibs::PixelAt(image, x, y);
                const int pairs[3][2] = {{int(want >> 24), int(got >> 16 & 0xFF)},
                                         {int(want >> 16 & 0xFF), int(got >> 8 & 0xFF)},
                                         {int(want >> 8 & 0xFF), int(got & 0xFF)}};
                for (const auto& pair : pairs)
                    worst = std::max(worst, std::abs(pair[0] - pair[1]));
            }
        }
        // A difference of one level in a channel is accepted; two or more fails the step.
        EXPECT_LE(worst, 1) << "step " << i;
    }
}

// The last sample is the one with pictures. Its second picture is listed again for the fourth
// step, so a repeated cursor is checked as well as the order, and its second delay of 40 differs
// from the others' 20.
INSTANTIATE_TEST_SUITE_P(
    Files, AniConverterSampleTest,
    testing::Values(
        // No rate table: every step takes 2 x the header's 12 jiffies.
        SampleFile{
            "ani/aniFileExtractor/test.ani", 20, 32, 32, 32, std::vector<int>(20, 24), "", "", {}},
        SampleFile{"ani/gdk-pixbuf/test-animation.ani",
                   18,
                   48,
                   48,
                   32,
                   std::vector<int>(18, 4),
                   "",
                   "",
                   {}},
        SampleFile{"ani/kimageformats/test.ani",
                   4,
                   32,
                   32,
                   32,
                   {20, 40, 20, 20},
                   "ANI Test",
                   "KDE Community",
                   {"ani/kimageformats/test_1.png", "ani/kimageformats/test_2.png",
                    "ani/kimageformats/test_3.png", "ani/kimageformats/test_2.png"}}));

// The three imports share one frame set, so the counts also show that a refused file leaves
// nothing behind for the next import.
TEST_F(AniConverterTest, RefusedFilesAddNoFrames)
{
    const std::string corrupt = formats_test::TestData("ani/gdk-pixbuf/fail/CVE-2022-48622.ani");
    if (corrupt.empty())
        GTEST_SKIP() << "sample files not found";
    CFrameSet set;
    EXPECT_EQ(CAnimatedCursorConverter(NewAniFormat)
                  .Import(corrupt.c_str(), nullptr, &set, nullptr, TRUE, FALSE),
              VE_FILE_CORRUPTED);
    EXPECT_EQ(set.GetFrameCount(), 0);

    // A RIFF file of another form reads as an empty animation.
    TempFolder folder;
    const std::string wave = folder.File("sound.wav");
    // A well-formed RIFF list whose form is WAVE, with one 16-byte chunk. It has no cursor frames,
    // and the expected result is success with a count of zero, unlike the corrupt file above.
    formats_test::WriteBytes(wave, List("RIFF", "WAVE", Leaf("fmt ", Bytes(16, 1))));
    EXPECT_EQ(CAnimatedCursorConverter(NewAniFormat)
                  .Import(wave.c_str(), nullptr, &set, nullptr, TRUE, FALSE),
              VE_SUCCESS);
    EXPECT_EQ(set.GetFrameCount(), 0);

    const std::string missing = folder.File("missing.ani");
    // The exact code for a file that does not exist is left open; it must just not be success.
    EXPECT_NE(CAnimatedCursorConverter(NewAniFormat)
                  .Import(missing.c_str(), nullptr, &set, nullptr, TRUE, FALSE),
              VE_SUCCESS);
}

// A cursor file's directory entry keeps width and height in one byte, with 0 standing for 256, so
// a width of 300 cannot be stored and the export must refuse it.
TEST_F(AniConverterTest, FramesTooLargeForACursorAreNotWritten)
{
    CFrameSet set;
    set.SetSize(300, 2);
    AddFrame(set, 0, 300, 2, 10);
    TempFolder folder;
    const std::string path = folder.File("wide.ani");
    // Known contents are put at the target path first, so an export that emptied or replaced the
    // file before finding the frame too wide would be caught.
    const Bytes before = {'k', 'e', 'p', 't'};
    formats_test::WriteBytes(path, before);
    EXPECT_EQ(CAnimatedCursorConverter(NewAniFormat).Export(path.c_str(), nullptr, &set),
              VE_INVALID_DIB);
    EXPECT_EQ(formats_test::ReadBytes(path), before) << "a failed export leaves the file alone";
}

} // namespace
