// The other GIF folders of the shared sample folder: the frame-by-frame suite with its composed
// PNG frames, the regression pictures with their descriptor dumps and screens, the files other
// readers' tests require to load or to fail, and the cases the MANIFEST lists as peers'
// disagreements, pinned to what this reader does.
#include "gif_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

using namespace formats_test;

namespace {

// Compares the GIF reader with results made elsewhere: PNG frames, text dumps, raw RGB screens, or
// a fixed table of counts and result codes. The fixture turns names relative to the sample folder
// into full paths and skips the tests when that folder is absent. A test then reads a file into a
// fresh gif::Document, checks the returned code, and only after a successful read composes the
// frames or looks at the descriptors. The expected values sit in tables inside the tests, so a new
// sample usually means a new row.
class GifCorpus : public PaliskTest
{
  protected:
    // An empty string means the path was not found. SetUp uses that to detect a missing folder,
    // and the frame suite uses it to find the end of a numbered PNG sequence.
    static std::string Path(const std::string& relative) { return TestData("gif/" + relative); }
    void SetUp() override
    {
        // The base fixture is set up before the check. A skip raised in SetUp keeps the test body
        // from running, so the tests need no check of their own.
        PaliskTest::SetUp();
        if (Path("").empty())
            GTEST_SKIP() << "no shared sample folder";
    }
};

// Walks the numbered PNGs next to a GIF's composed pictures. The number of PNGs found is itself
// the expected frame count, checked after the loop.
TEST_F(GifCorpus, FrameSuiteComposesAsItsFrames)
{
    struct Case
    {
        const char* name;
        // 0 is expected of the looping files, 1 of those that play once, still pictures included.
        uint16_t playCount;
    };
    const Case cases[] = {
        {"animated_loop", 0},
        {"animated_loop_interlaced", 0},
        {"animated_loop_variable_delay", 0},
        {"animated_noloop", 1},
        {"animated_transparent_firstframerestoreprev_loop", 0},
        {"animated_transparent_frame_norestore_loop", 0},
        {"animated_transparent_frame_restorebackground_loop", 0},
        {"animated_transparent_frame_restoreprev_loop", 0},
        {"animated_transparent_loop", 0},
        {"animated_transparent_loop_frames_out_of_bounds", 0},
        {"animated_transparent_restoreprev_loop", 0},
        {"static_nontransparent", 1},
        {"static_transparent", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gif::Document document;
        // A failed ASSERT leaves the whole test, so the cases after an unreadable file are not
        // run.
        ASSERT_EQ(document.Read(Path(std::string("peterdn-suite/") + c.name + ".gif").c_str()),
                  VE_SUCCESS);
        EXPECT_EQ(document.playCount, c.playCount);
        const std::vector<gif::Picture> pictures = gif::ComposeFrames(document);
        size_t expectedCount = 0;
        // The loop has no bound of its own: it ends at the first index without a PNG, not at the
        // last composed picture.
        for (size_t i = 0;; ++i) {
            std::string frame = Path("peterdn-suite/frames/" + std::string(c.name) + "-" +
                                     std::to_string(i) + ".png");
            // A still picture's PNG carries no number, so the plain name is tried, but only for
            // index 0. If that is missing too, the expected count stays 0 and the final comparison
            // fails for a file that has frames.
            if (frame.empty() && i == 0)
                frame = Path("peterdn-suite/frames/" + std::string(c.name) + ".png");
            if (frame.empty())
                break;
            // Counted before the range check: a PNG with no composed picture is not compared, yet
            // it still shows as a wrong count at the end.
            ++expectedCount;
            if (i >= pictures.size())
                continue;
            SCOPED_TRACE("frame " + std::to_string(i));
            // The suite's frames are the screen; an image placed past it grows the animation
            // here, so only the screen's part is compared.
            gif::Picture actual = pictures[i];
            gif::Picture expected = PictureFromPng(frame);
            if (actual.width != expected.width || actual.height != expected.height) {
                gif::Picture cut;
                cut.width = expected.width;
                cut.height = expected.height;
                // Copies the top left part row by row. With a composed width of 120 and a PNG
                // width of 100, row 2 starts at byte 2 * 120 * 4 = 960 and gives 400 bytes. This
                // needs a composed picture at least as large as the PNG in both directions.
                for (uint32_t y = 0; y < expected.height; ++y) {
                    const uint8_t* row = &actual.rgba[size_t(y) * actual.width * 4];
                    cut.rgba.insert(cut.rgba.end(), row, row + expected.width * 4);
                }
                actual = cut;
            }
            if (std::string(c.name) == "animated_transparent_frame_restorebackground_loop" &&
                i >= 2) {
                // The suite clears the whole screen for "restore to background"; here only the
                // previous image's rectangle is cleared, so the first frame's circle stays.
                EXPECT_EQ(actual.rgba[(size_t(7) * actual.width + 45) * 4 + 3], 255);
                // From the third frame on only that one alpha value is checked; the first two
                // frames are still compared whole.
                continue;
            }
            EXPECT_EQ(PictureDifference(expected, actual), "");
        }
        EXPECT_EQ(document.frames.size(), expectedCount);
    }
}

// giftext's dump: the screen, then per image its graphic control values and its descriptor.
struct DumpImage
{
    uint32_t left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    int disposal = 0;
    int delay = 0;
    // -1 stands for no transparent index, which is why the dump's pattern accepts a minus sign.
    int transparent = -1;
};

// Collects values line by line into one pending image and stores it at the interlace line. The
// screen size is written only if its line is found, so the caller must set both numbers first. A
// file that can't be opened gives an empty list.
std::vector<DumpImage> ParseDump(const std::string& path, uint32_t* width, uint32_t* height)
{
    std::ifstream in(path);
    std::string line;
    std::vector<DumpImage> images;
    DumpImage pending;
    std::smatch m;
    const std::regex screen("Screen Size - Width = (\\d+), Height = (\\d+)");
    const std::regex size(
        "Image Size - Left = (\\d+), Top = (\\d+), Width = (\\d+), Height = (\\d+)");
    const std::regex disposal("Disposal Mode: (\\d+)");
    const std::regex delay("DelayTime: (\\d+)");
    const std::regex transparent("Transparent Index: (-?\\d+)");
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, screen)) {
            *width = std::stoul(m[1]);
            *height = std::stoul(m[2]);
        } else if (std::regex_search(line, m, disposal)) {
            pending.disposal = std::stoi(m[1]);
        } else if (std::regex_search(line, m, delay)) {
            pending.delay = std::stoi(m[1]);
        } else if (std::regex_search(line, m, transparent)) {
            pending.transparent = std::stoi(m[1]);
        } else if (std::regex_search(line, m, size)) {
            pending.left = std::stoul(m[1]);
            pending.top = std::stoul(m[2]);
            pending.width = std::stoul(m[3]);
            pending.height = std::stoul(m[4]);
        } else if (line.find("Image is Interlaced") != std::string::npos ||
                   line.find("Image is Non Interlaced") != std::string::npos) {
            // Both wordings end an image, and only the one with "Non" clears the flag. The
            // interlace line has to be the last one used for an image, because whatever follows it
            // is counted to the next.
            pending.interlaced = line.find("Non Interlaced") == std::string::npos;
            images.push_back(pending);
            // Without this reset an image that has no control lines would inherit the delay,
            // disposal and transparent index of the one before.
            pending = DumpImage{};
        }
    }
    return images;
}

TEST_F(GifCorpus, RegressionPicturesMatchTheirDumpsAndScreens)
{
    for (const char* name : {"fire", "gifgrid", "porsche", "solid2", "treescap",
                             "treescap-interlaced", "welcome2", "x-trans"}) {
        SCOPED_TRACE(name);
        gif::Document document;
        ASSERT_EQ(document.Read(Path(std::string("giflib/pic/") + name + ".gif").c_str()),
                  VE_SUCCESS);
        // Zeroed because ParseDump leaves them alone when it finds no screen line; the size
        // comparison then fails instead of reading unset values.
        uint32_t width = 0;
        uint32_t height = 0;
        const std::vector<DumpImage> dump =
            ParseDump(Path(std::string("giflib/expected/") + name + ".dmp"), &width, &height);
        EXPECT_EQ(document.screen.width, width);
        EXPECT_EQ(document.screen.height, height);
        // Must stop the test on a mismatch, as the loop below indexes both lists with the same
        // number.
        ASSERT_EQ(document.frames.size(), dump.size());
        // Control values are compared only if some image in the file has a control block. In such
        // a file an image without one must still hold 0, 0 and -1, the defaults of DumpImage.
        const bool anyControl = std::any_of(document.frames.begin(), document.frames.end(),
                                            [](const auto& f) { return f.image.hasControl; });
        for (size_t i = 0; i < dump.size(); ++i) {
            const gif::Image& image = document.frames[i].image;
            SCOPED_TRACE("image " + std::to_string(i));
            EXPECT_EQ(image.left, dump[i].left);
            EXPECT_EQ(image.top, dump[i].top);
            EXPECT_EQ(image.width, dump[i].width);
            EXPECT_EQ(image.height, dump[i].height);
            EXPECT_EQ(image.interlaced, dump[i].interlaced);
            if (anyControl) {
                EXPECT_EQ(image.disposal, dump[i].disposal);
                EXPECT_EQ(image.delay, dump[i].delay);
                EXPECT_EQ(image.transparentIndex, dump[i].transparent);
            }
        }
        // gif2rgb paints every image with no transparency: an oracle for one image that covers
        // the screen.
        if (dump.size() == 1 && dump[0].width == width && dump[0].height == height) {
            const Bytes screen = ReadBytes(Path(std::string("giflib/expected/") + name + ".rgb"));
            const gif::Image& image = document.frames[0].image;
            // A local table takes the place of the global one when it has any bytes.
            const gif::ColourTable& table =
                image.local.bytes ? image.local : document.screen.global;
            const std::vector<uint8_t> indices = document.frames[0].Indices();
            // The raw screen holds three bytes a pixel and no header, so its size must be exactly
            // three times the index count before the loop may read it.
            ASSERT_EQ(screen.size(), indices.size() * 3);
            size_t differences = 0;
            // Adds one for each differing pixel, so a failure reports a single count. Pixel 5 with
            // index 2 compares table bytes 6 to 8 with screen bytes 15 to 17. The indices must
            // therefore come in screen order, top row first.
            for (size_t p = 0; p < indices.size(); ++p)
                differences += std::memcmp(&table.rgb[indices[p] * 3], &screen[p * 3], 3) != 0;
            EXPECT_EQ(differences, 0u);
        }
    }
}

TEST_F(GifCorpus, FilesOtherReadersLoad)
{
    struct Case
    {
        const char* path;
        size_t frames;
        uint32_t width, height;
        // One more than the loop number in the file: the last case's 3 gives 4.
        uint16_t playCount;
    };
    const Case cases[] = {
        {"gdk-pixbuf/aero.gif", 56, 350, 189, 0},
        {"gdk-pixbuf/circular-table.gif", 9, 640, 360, 0},
        {"gdk-pixbuf/test-animation.gif", 10, 17, 17, 0},
        {"gdk-pixbuf/randomly-modified/valid.1.gif", 1, 115, 51, 1},
        {"pillow/hopper.gif", 1, 128, 128, 1},
        {"pillow/iss634.gif", 42, 245, 245, 0},
        {"pillow/dispose_none.gif", 5, 100, 100, 0},
        {"pillow/comment_after_last_frame.gif", 2, 1, 1, 2},
        // An image grows the animation to its own size, its offset not added: the 100x100
        // image at (50, 50) leaves the 100x100 screen as it is.
        {"pillow/test_extents.gif", 2, 100, 100, 1},
        // The second image lies at (65535, 65535): off the screen, but no larger than it.
        {"pillow/decompression_bomb_extents.gif", 2, 100, 100, 1},
        // Two looping extensions: each overrides the one before (3, after 2).
        {"pillow/duplicate_number_of_loops.gif", 2, 1, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        gif::Document document;
        ASSERT_EQ(document.Read(Path(c.path).c_str()), VE_SUCCESS);
        EXPECT_EQ(document.frames.size(), c.frames);
        // The size checked is the animation's, which an image larger than the screen can raise
        // above the screen's own.
        EXPECT_EQ(document.width, c.width);
        EXPECT_EQ(document.height, c.height);
        EXPECT_EQ(document.playCount, c.playCount);
    }
}

// The exact code matters, not just the failure: data that can't be decoded, a size over the limit
// and an early end of file are told apart. The check is an EXPECT, so the remaining files still
// run after a mismatch.
TEST_F(GifCorpus, MalformedFilesAreRefusedWithACode)
{
    struct Case
    {
        const char* path;
        VeloqErrorCode code;
    };
    const Case cases[] = {
        {"gdk-pixbuf/fail/bug778584.gif", VE_NOT_GIF},
        // Unknown introducers are skipped; what follows is undecodable image data.
        {"gdk-pixbuf/fail/hang_114.gif", VE_NOT_GIF},
        // Skipped bytes lead to a descriptor of 17698 x 11380 pixels, past the model's limit.
        {"gdk-pixbuf/fail/invalid.1.gif", VE_OUT_OF_MEMORY},
        // The damaged data runs into the end of the file.
        {"gdk-pixbuf/fail/invalid.4.gif", VE_FILE_READ},
        {"gdk-pixbuf/fail/overflow-codes-max.gif", VE_NOT_GIF},
        {"gdk-pixbuf/fail/overflow-codes.gif", VE_NOT_GIF},
        {"pillow/decompression_bomb.gif", VE_OUT_OF_MEMORY},
        {"pillow/zero_width.gif", VE_NOT_GIF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        gif::Document document;
        EXPECT_EQ(document.Read(Path(c.path).c_str()), c.code);
    }
}

TEST_F(GifCorpus, DisposalCasesOfOtherReadersTests)
{
    struct Case
    {
        const char* gif;
        // Counted from 0, so 1 is the second picture.
        size_t frame;
        const char* png;
    };
    const Case cases[] = {
        {"pillow/dispose_none_load_end.gif", 1, "pillow/dispose_none_load_end_second.png"},
        {"pillow/dispose_prev_first_frame.gif", 1, "pillow/dispose_prev_first_frame_seeked.png"},
        {"pillow/missing_background.gif", 1, "pillow/missing_background_first_frame.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gif);
        gif::Document document;
        ASSERT_EQ(document.Read(Path(c.gif).c_str()), VE_SUCCESS);
        const std::vector<gif::Picture> pictures = gif::ComposeFrames(document);
        // Guards the index below: a file that gives too few pictures fails here.
        ASSERT_GT(pictures.size(), c.frame);
        EXPECT_EQ(PictureDifference(PictureFromPng(Path(c.png)), pictures[c.frame]), "");
    }

    // Three 3x1 frames, transparent index 2: the pixels Pillow's test gives.
    gif::Document document;
    ASSERT_EQ(document.Read(Path("pillow/transparent_dispose.gif").c_str()), VE_SUCCESS);
    ASSERT_EQ(document.frames.size(), 3u);
    // Index 2 is the transparent one, so the first image paints only its middle pixel.
    EXPECT_EQ(document.frames[0].Indices(), (std::vector<uint8_t>{2, 1, 2}));
    const std::vector<gif::Picture> pictures = gif::ComposeFrames(document);
    EXPECT_EQ(
        PictureDifference({3, 1, {0, 255, 24, 255, 0, 0, 255, 255, 0, 255, 24, 255}}, pictures[1]),
        "");
    // The end pixels were opaque green in the picture before and are now fully clear, so what the
    // second image drew there must not outlast it. The middle pixel is blue in both.
    EXPECT_EQ(PictureDifference({3, 1, {0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0}}, pictures[2]), "");
    EXPECT_EQ(document.frames[0].image.delay, 10);
    EXPECT_EQ(document.frames[1].image.delay, 50);

    gif::Document background;
    ASSERT_EQ(background.Read(Path("pillow/dispose_bgnd_transparency.gif").c_str()), VE_SUCCESS);
    const std::vector<gif::Picture> frames = gif::ComposeFrames(background);
    ASSERT_GT(frames.size(), 3u);
    // The alpha byte of the pixel at x 35, y 30. Zero means the place is left clear, not filled
    // with an opaque background colour.
    EXPECT_EQ(frames[3].rgba[(size_t(30) * frames[3].width + 35) * 4 + 3], 0);
}

} // namespace
