// The AVI file layer: the corpus read as ffmpeg reads it, round trips through the writer, the
// resampling and combination tables, the delay rule, merging, counting, the write refusals,
// cancel and failed saves leaving the target as it was, golden header bytes, and the format
// object's refusals.
#include "avi_test_support.h"

#include <formats/avi_file.h>
#include <formats/avi_format.h>
#include <formats/import_options.h>

#include <model/frame.h>
#include <model/frame_set.h>

#include <kinemo_testing_save.h>
#include <kinemo_testing_ui.h>
#include <vdibcore/status_control_block.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

using avi_test::Bih;
using avi_test::BuildAvi;
using avi_test::StreamSpec;
using formats_test::Bytes;
using formats_test::ReadBytes;
using formats_test::TempFolder;
using formats_test::WriteBytes;
namespace fs = std::filesystem;

// Fills the table in RGBQUAD order, blue, green, red, each byte wrapping at 256. With seed 0,
// entry 1 is blue 7, green 3, red 254; with seed 9 it is blue 16, green 3, red 245. Red takes a
// different value for each index up to 256 entries, so no two entries are the same colour and a
// wrong index always shows as a wrong colour.
std::vector<RGBQUAD> Colours(int count, int seed = 0)
{
    std::vector<RGBQUAD> colours;
    for (int i = 0; i < count; ++i)
        colours.push_back(
            RGBQUAD{uint8_t(i * 7 + seed), uint8_t(i * 3), uint8_t(255 - i - seed), 0});
    return colours;
}

// Each test builds an animation with known pixels, writes or reads a file in the fixture's own
// folder, and compares RGB bytes. Rgb gives what was put in, Frames what a written file decodes
// to, and LayerRgb what the reader produced. All three give rows from the top without padding, so
// their results compare directly.
class AviFormat : public formats_test::PaliskTest
{
  protected:
    void SetUp() override
    {
        // The model keeps blocks for the process that its first frames make (its pools, and what
        // the first read frame makes): made here, before the blocks are counted.
        test_dibs::EnsurePalisk();
        // The 200 frames are destroyed at once: only what the process keeps after them matters
        // here.
        Animation(2, 2, 8, std::vector<int>(200, 10)).reset();
        {
            StreamSpec video;
            video.format = Bih(4, 2, 8, BI_RGB, Colours(256));
            video.width = 4;
            video.height = 2;
            video.chunkKind = "db";
            // Eight bytes are one whole image: a 4-pixel row at 8 bits needs no padding, and there
            // are two rows.
            video.samples = std::vector<Bytes>(12, Bytes(8, 1));
            const std::string path = m_folder.File("warm.avi");
            WriteBytes(path, BuildAvi({video}));
            CFrameSet frames;
            // The result is not checked, because this read only has to make the lasting blocks. No
            // test looks at the frames.
            CAviFrameSource().ReadAvi(path.c_str(), nullptr, &frames, nullptr, 0, TRUE);
            // Some tests count the entries of this folder and expect to find just their own file,
            // so the warm-up file must not stay.
            fs::remove(path);
        }
        // Runs last on purpose: anything the warm-up above allocates after this call would be
        // counted against the test.
        formats_test::PaliskTest::SetUp();
    }
    void TearDown() override
    {
        // The chooser is set through a free function and so outlives the test object. Clearing it
        // keeps one test's options, or its cancel, out of the next test, which may rely on having
        // no chooser.
        SetImportOptionsChooser({});
        formats_test::PaliskTest::TearDown();
    }

    // An animation whose frames' palette images hold the pictures the writer takes.
    static std::unique_ptr<CFrameSet> Animation(int width, int height, uint16_t bits,
                                                const std::vector<int>& delays,
                                                const std::vector<int>& seeds = {},
                                                int colourSeed = 0)
    {
        auto frames = std::make_unique<CFrameSet>();
        frames->SetSize(width, height);
        for (size_t f = 0; f < delays.size(); ++f) {
            // Without seeds, frame f uses seed f. When seeds are given there must be at least as
            // many as delays, since the index is not checked.
            const int seed = seeds.empty() ? int(f) : seeds[f];
            test_dibs::DibSpec spec;
            spec.width = width;
            spec.height = height;
            spec.bits = bits;
            if (bits == 8)
                spec.colours = Colours(256, colourSeed);
            // The value grows by 13 per column, 7 per row and 31 per seed, so a shifted, flipped
            // or swapped picture gives other pixels. At 8 bits it is taken modulo 256 as a palette
            // index. Otherwise it is multiplied by an odd constant and cut to 24 bits, which
            // spreads small values over the colour range and still maps different ones to
            // different colours.
            spec.pixel = [=](int64_t x, int64_t y) -> uint32_t {
                const uint32_t v = uint32_t(x * 13 + y * 7 + seed * 31);
                return bits == 8 ? v & 0xFF : (v * 2654435761u) & 0xFFFFFF;
            };
            auto* frame = new CAnimFrame;
            frame->GetImage()->ReplaceDib(test_dibs::MakeDib(spec));
            frame->SetDelay(delays[f]);
            // EXPECT and not ASSERT, because ASSERT returns without a value and this function
            // returns the set. The frame is not deleted here after it has been appended.
            EXPECT_EQ(frames->AppendFrame(frame), VE_SUCCESS);
        }
        return frames;
    }

    // Sets the rate and the codec and leaves the rest at the defaults. Tests that combine with an
    // existing file build their settings themselves and clear newFile.
    static ExportSettings NewFile(int fps, DWORD handler = kUncompressedHandler)
    {
        ExportSettings settings;
        settings.framesPerSecond = fps;
        settings.compressor.fccHandler = handler;
        return settings;
    }

    // The pixel bytes of every frame of the file, decoded by the room to 24 bits.
    static std::vector<Bytes> Frames(const std::string& path)
    {
        avi_test::Video video;
        // A failed decode is recorded but does not stop the test, so callers check the number of
        // frames before they index the result.
        EXPECT_TRUE(avi_test::DecodeWithRoom(path, &video)) << path;
        return video.frames;
    }

    // What the animation's frame f looks like as RGB rows from the top.
    static Bytes Rgb(CFrameSet* frames, int f)
    {
        // Reads the frame's own palette image, the one Animation filled. At 8 bits each pixel is
        // looked up in the colour table right after the 40-byte header; at 24 bits the value is
        // already 0xRRGGBB. Both depths therefore end in the same form as a decoded file.
        const Bytes dib = test_dibs::BlockBytes(frames->GetFrame(f)->GetImage()->GetBitmapHandle());
        const BITMAPINFOHEADER h = test_dibs::HeaderOf(dib);
        Bytes rgb;
        for (int y = 0; y < h.biHeight; ++y)
            for (int x = 0; x < h.biWidth; ++x) {
                const uint32_t v = test_dibs::PixelAt(dib, x, y);
                if (h.biBitCount == 8) {
                    const auto* q = reinterpret_cast<const RGBQUAD*>(dib.data() + 40) + v;
                    rgb.insert(rgb.end(), {q->rgbRed, q->rgbGreen, q->rgbBlue});
                } else {
                    rgb.insert(rgb.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
                }
            }
        return rgb;
    }

    // A read frame's 24-bit layer as RGB rows from the top.
    static Bytes LayerRgb(CFrameSet* frames, int f)
    {
        // Takes the layer image and has no palette branch, so the layer must be 24-bit whatever
        // the file's depth. The 8-bit corpus file is compared this way too, although its reported
        // depth is 8.
        const Bytes dib = test_dibs::BlockBytes(frames->GetFrame(f)->GetLayerImageHandle());
        const BITMAPINFOHEADER h = test_dibs::HeaderOf(dib);
        Bytes rgb;
        for (int y = 0; y < h.biHeight; ++y)
            for (int x = 0; x < h.biWidth; ++x) {
                const uint32_t v = test_dibs::PixelAt(dib, x, y);
                rgb.insert(rgb.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
            }
        return rgb;
    }

    // Pass a source when the test wants to ask it something afterwards, such as FrameCount.
    // Without one, a local source lives for this call only.
    VeloqErrorCode Read(const std::string& path, CFrameSet* into, WORD* depth = nullptr,
                        int mode = 0, BOOL preview = FALSE, CAviFrameSource* source = nullptr)
    {
        CAviFrameSource own;
        return (source ? source : &own)->ReadAvi(path.c_str(), nullptr, into, depth, mode, preview);
    }

    // Constructed before SetUp runs, which already writes its warm-up file here.
    TempFolder m_folder;
};

// Compares the reader with an independent decoder, pixel by pixel. The test skips, and does not
// fail, where the corpus or ffmpeg is missing.
TEST_F(AviFormat, TheCorpusReadsAsFfmpegDecodesIt)
{
    const std::string folder = formats_test::TestData("avi/generated-ffmpeg");
    if (folder.empty())
        GTEST_SKIP() << "KINEMO_TESTDATA/avi is not there";
    if (!avi_test::HaveFfmpeg())
        GTEST_SKIP() << "Debian's ffmpeg is not installed";
    struct Case
    {
        const char* name;
        int width, height, frames;
        WORD depth;
        const char* rate;
    };
    const Case cases[] = {
        {"testsrc-33x17-bgr24-5f.avi", 33, 17, 5, 24, "15/1"},
        {"testsrc-64x48-pal8-10f.avi", 64, 48, 10, 8, "10/1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name;
        const auto facts = avi_test::Probe(path, m_folder.File(c.name));
        EXPECT_EQ(facts.at("width"), std::to_string(c.width));
        EXPECT_EQ(facts.at("nb_read_frames"), std::to_string(c.frames));
        EXPECT_EQ(facts.at("r_frame_rate"), c.rate);
        std::vector<Bytes> theirs;
        ASSERT_TRUE(
            avi_test::DecodeWithFfmpeg(path, m_folder.File(c.name), c.width, c.height, &theirs));
        // Merging is turned off because equal neighbouring frames would otherwise become one
        // longer frame, and the count could no longer match ffmpeg's. The other options stay as
        // the reader filled them in.
        SetImportOptionsChooser([](ImportSource, int, const char*, ImportOptions* options) {
            options->merge = false;
            return true;
        });
        CFrameSet frames;
        WORD depth = 0;
        ASSERT_EQ(Read(path, &frames, &depth), VE_SUCCESS);
        EXPECT_EQ(depth, c.depth);
        EXPECT_EQ(frames.GetWidth(), c.width);
        EXPECT_EQ(frames.GetHeight(), c.height);
        // The loop below indexes both sequences by this count, so a wrong count has to end the
        // test here.
        ASSERT_EQ(frames.GetFrameCount(), c.frames);
        for (int f = 0; f < c.frames; ++f)
            EXPECT_EQ(LayerRgb(&frames, f), theirs[size_t(f)]) << "frame " << f;
    }
}

// Each codec in the table is lossless, which is why the decoded frames can be compared for
// equality. The result is checked against the source pixels and, where ffmpeg is installed,
// against its decoding, so a mistake shared by this program's writer and decoder would still show.
TEST_F(AviFormat, WrittenFilesRoundTripAndFfprobeAgrees)
{
    struct Case
    {
        uint16_t bits;
        DWORD handler;
        const char* codec;
    };
    const Case cases[] = {
        {24, kUncompressedHandler, "rawvideo"},
        {8, kUncompressedHandler, "rawvideo"},
        {8, mmioFOURCC('M', 'R', 'L', 'E'), "msrle"},
        {24, mmioFOURCC('F', 'F', 'V', '1'), "ffv1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec + std::to_string(c.bits));
        // The odd width exercises row padding: 21 pixels at 24 bits are 63 bytes stored as 64, and
        // at 8 bits 21 bytes stored as 24. Delays are hundredths of a second, so at 10 samples per
        // second the middle frame of 20 fills two samples.
        auto frames = Animation(21, 11, c.bits, {10, 20, 10});
        const std::string path =
            m_folder.File(std::string(c.codec) + std::to_string(c.bits) + ".avi");
        ASSERT_EQ(WriteAvi(path.c_str(), nullptr, frames.get(), NewFile(10, c.handler)),
                  VE_SUCCESS);
        const std::vector<Bytes> back = Frames(path);
        ASSERT_EQ(back.size(), 4u); // 0.4 s at 10 per second
        EXPECT_EQ(back[0], Rgb(frames.get(), 0));
        EXPECT_EQ(back[1], Rgb(frames.get(), 1));
        EXPECT_EQ(back[2], Rgb(frames.get(), 1));
        EXPECT_EQ(back[3], Rgb(frames.get(), 2));
        if (avi_test::HaveFfmpeg()) {
            auto facts = avi_test::Probe(path, path);
            EXPECT_EQ(facts["codec_name"], c.codec);
            EXPECT_EQ(facts["width"], "21");
            EXPECT_EQ(facts["r_frame_rate"], "10/1");
            EXPECT_EQ(facts["nb_read_frames"], "4");
            std::vector<Bytes> theirs;
            ASSERT_TRUE(avi_test::DecodeWithFfmpeg(path, path, 21, 11, &theirs));
            EXPECT_EQ(theirs, back);
        }
    }
}

// Builds the expected chunks by hand and compares them with the file from its first bytes to its
// end. The picture is 2 by 2 at 24 bits: a row of 6 bytes is padded to 8, so each image is 16
// bytes, and the other sizes and offsets follow from that.
TEST_F(AviFormat, TheHeaderChunksOfATwoFrameFileAreByteExact)
{
    auto frames = Animation(2, 2, 24, {10, 10});
    const std::string path = m_folder.File("tiny.avi");
    ASSERT_EQ(WriteAvi(path.c_str(), nullptr, frames.get(), NewFile(10)), VE_SUCCESS);
    const Bytes file = ReadBytes(path);
    // RIFF, hdrl (avih 56, strl with strh 56, strf 40, strn "Kinemo video"), movi with two
    // 16-byte "00db" samples, idx1 of two key-frame entries.
    Bytes expected;
    using namespace avi_test;
    Bytes avih;
    // The main header is 14 values of 4 bytes. 100000 is the frame period in microseconds at 10
    // per second, and 160 is the data rate, 16 bytes times 10. Further on come the frame count 2,
    // one stream, the buffer size 56 and the picture size 2 by 2.
    for (uint32_t v :
         {100000u, 160u, 0u, uint32_t(AVIF_HASINDEX), 2u, 0u, 1u, 56u, 2u, 2u, 0u, 0u, 0u, 0u})
        Put32(avih, v);
    Bytes strhExact;
    Put32(strhExact, streamtypeVIDEO);
    Put32(strhExact, comptypeDIB);
    Put32(strhExact, 0); // flags
    Put32(strhExact, 0); // priority, language
    Put32(strhExact, 0); // initial frames
    // Scale, then rate: 10000 / 1000 gives 10 samples per second.
    Put32(strhExact, 1000);
    Put32(strhExact, 10000);
    Put32(strhExact, 0);  // start
    Put32(strhExact, 2);  // length
    Put32(strhExact, 56); // suggested buffer: the format and the image
    Put32(strhExact, 900);
    Put32(strhExact, 0); // sample size
    // The frame rectangle is four 16-bit values, left, top, right and bottom. With the twelve
    // 4-byte fields before it the header comes to 56 bytes.
    Put16(strhExact, 0);
    Put16(strhExact, 0);
    Put16(strhExact, 2);
    Put16(strhExact, 2);
    const Bytes strf = Bih(2, 2, 24, BI_RGB, {}, 16);
    const std::string name = "Kinemo video";
    Bytes strn(name.begin(), name.end());
    // The terminating zero counts towards the chunk's size, making it 13. As that is odd, RIFF
    // puts a pad byte after the data which the size field leaves out.
    strn.push_back(0);
    Bytes strl = Chunk("strh", strhExact);
    Append(strl, Chunk("strf", strf));
    Append(strl, Chunk("strn", strn));
    Bytes hdrl = Chunk("avih", avih);
    Append(hdrl, List("strl", strl));
    const Bytes hdrlList = List("hdrl", hdrl);
    // Checked first because the next line forms iterators this far into the file.
    ASSERT_GE(file.size(), 12 + hdrlList.size());
    EXPECT_EQ(Bytes(file.begin() + 12, file.begin() + 12 + long(hdrlList.size())), hdrlList);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{'R', 'I', 'F', 'F'}));
    EXPECT_EQ(Le32(file, 4), file.size() - 8);
    const size_t movi = 12 + hdrlList.size();
    // The list's size covers its 4-byte type and two samples of 24 bytes, each an 8-byte chunk
    // header and 16 bytes of data. It must start right where hdrl ends, so padding or an extra
    // chunk between them fails the test.
    EXPECT_EQ(Bytes(file.begin() + long(movi), file.begin() + long(movi) + 12),
              (Bytes{'L', 'I', 'S', 'T', 4 + 2 * 24, 0, 0, 0, 'm', 'o', 'v', 'i'}));
    EXPECT_EQ(Bytes(file.begin() + long(movi) + 12, file.begin() + long(movi) + 20),
              (Bytes{'0', '0', 'd', 'b', 16, 0, 0, 0}));
    // Skips the list's 12-byte header and the 48 bytes of samples.
    const size_t idx1 = movi + 12 + 48;
    Bytes idx1Expected;
    PutTag(idx1Expected, "idx1");
    Put32(idx1Expected, 32);
    // Index offsets count from the "movi" type word, not from the start of the file: the first
    // sample follows that word at 4, the second 24 bytes later at 28.
    for (uint32_t offset : {4u, 28u}) {
        PutTag(idx1Expected, "00db");
        Put32(idx1Expected, AVIIF_KEYFRAME);
        Put32(idx1Expected, offset);
        Put32(idx1Expected, 16);
    }
    // Compared up to the end of the file, so nothing may follow the index.
    EXPECT_EQ(Bytes(file.begin() + long(idx1), file.end()), idx1Expected);
}

TEST_F(AviFormat, TheAnimationIsResampledAtTheStreamsRate)
{
    struct Case
    {
        std::vector<int> delays;
        int fps;
        std::vector<int> shown; // the animation frame of each sample
    };
    // In the first case 100 hundredths of a second at a period of 10 make ten samples, five for
    // each frame. In the second the period is 20, so the samples fall at 0 and 20: frame 0 lasts
    // until 10 and frame 2 starts at 15, and frame 1 between them is never hit.
    const Case cases[] = {
        {{50, 50}, 10, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1}},
        // A frame shorter than the period is skipped.
        {{10, 5, 15}, 5, {0, 2}},
        // No playing time: each frame once.
        {{0, 0, 0}, 10, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        auto frames = Animation(4, 3, 24, c.delays);
        const std::string path = m_folder.File("resampled.avi");
        ASSERT_EQ(WriteAvi(path.c_str(), nullptr, frames.get(), NewFile(c.fps)), VE_SUCCESS);
        const std::vector<Bytes> back = Frames(path);
        ASSERT_EQ(back.size(), c.shown.size());
        for (size_t s = 0; s < back.size(); ++s)
            EXPECT_EQ(back[s], Rgb(frames.get(), c.shown[s])) << "sample " << s;
    }
}

TEST_F(AviFormat, CombiningPlacesTheAnimationAmongTheExistingFrames)
{
    // An existing video of 100 frames at 10 per second, each frame its own seed.
    std::vector<int> seeds(100);
    // These seeds lie far from the animation's 1 and 2, so no existing frame can pass for an
    // animated one, and a frame in the wrong place is noticed.
    for (int i = 0; i < 100; ++i)
        seeds[size_t(i)] = 1000 + i;
    auto existing = Animation(4, 3, 24, std::vector<int>(100, 10), seeds);
    // The animation plays 2 s: two frames of 1 s.
    auto animation = Animation(4, 3, 24, {100, 100}, {1, 2});
    struct Case
    {
        int kind;
        int frameNumber;
        std::vector<std::pair<int, int>> parts; // (existing from, to) or (-1, animation samples)
    };
    // Kind 0 overwrites from the frame number on: 20 samples placed at 20 replace frames 20 to 39,
    // and the old video continues at 40. Kind 1 puts the animation in front, kind 2 inserts it at
    // the frame number without losing a frame, and kind 3 appends it. Kinds 1 and 3 give the same
    // order whatever the frame number.
    const Case cases[] = {
        {0, 20, {{0, 20}, {-1, 20}, {40, 100}}},
        {0, 90, {{0, 90}, {-1, 20}}}, // the animation runs past the end: nothing follows
        {1, 20, {{-1, 20}, {0, 100}}},
        {2, 20, {{0, 20}, {-1, 20}, {20, 100}}},
        {3, 20, {{0, 100}, {-1, 20}}},
        {2, 500, {{0, 100}, {-1, 20}}}, // the frame number is clamped to the length
    };
    const std::string base = m_folder.File("existing.avi");
    ASSERT_EQ(WriteAvi(base.c_str(), nullptr, existing.get(), NewFile(10)), VE_SUCCESS);
    const std::vector<Bytes> old = Frames(base);
    ASSERT_EQ(old.size(), 100u);
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " at " + std::to_string(c.frameNumber));
        const std::string path = m_folder.File("combined.avi");
        // Combining changes the target file, so each case starts from a new copy of the base.
        fs::copy_file(base, path, fs::copy_options::overwrite_existing);
        ExportSettings settings;
        settings.newFile = 0;
        settings.kind = c.kind;
        settings.frameNumber = c.frameNumber;
        ASSERT_EQ(WriteAvi(path.c_str(), nullptr, animation.get(), settings), VE_SUCCESS);
        std::vector<Bytes> expected;
        for (auto [from, to] : c.parts) {
            if (from < 0)
                for (int s = 0; s < to; ++s)
                    expected.push_back(Rgb(animation.get(), s < 10 ? 0 : 1));
            else
                expected.insert(expected.end(), old.begin() + from, old.begin() + to);
        }
        const std::vector<Bytes> back = Frames(path);
        ASSERT_EQ(back.size(), expected.size());
        EXPECT_TRUE(back == expected);
    }

    // An 8-bit animation after the 24-bit video: the existing frames go onto its palette.
    auto palette = Animation(4, 3, 8, {100});
    const std::string path = m_folder.File("onto-palette.avi");
    fs::copy_file(base, path, fs::copy_options::overwrite_existing);
    ExportSettings settings;
    settings.newFile = 0;
    settings.kind = 3;
    ASSERT_EQ(WriteAvi(path.c_str(), nullptr, palette.get(), settings), VE_SUCCESS);
    const std::vector<Bytes> back = Frames(path);
    // The 100 old frames and one second of animation at 10 per second.
    ASSERT_EQ(back.size(), 110u);
    const std::vector<RGBQUAD> table = Colours(256);
    // An old frame may change colour when it moves to the palette, so its exact pixels are not
    // predicted. Each pixel must only be one of the 256 table colours. The animation's own first
    // sample, at 100, must be unchanged.
    for (size_t p = 0; p < back[0].size(); p += 3) {
        const bool inTable = std::any_of(table.begin(), table.end(), [&](const RGBQUAD& q) {
            return q.rgbRed == back[0][p] && q.rgbGreen == back[0][p + 1] &&
                   q.rgbBlue == back[0][p + 2];
        });
        EXPECT_TRUE(inTable) << "pixel " << p / 3;
    }
    EXPECT_EQ(back[100], Rgb(palette.get(), 0));
}

TEST_F(AviFormat, DelaysFollowTheStreamsRate)
{
    struct Case
    {
        DWORD rate, scale;
        int step, delay;
    };
    // The delay of one frame is cut to whole hundredths before it is multiplied by the step: at 15
    // per second 100 / 15 gives 6, and a step of 2 gives 12, not the 13 of 200 / 15. At 120 per
    // second the result would be 0 and is raised to 1. A zero rate or scale counts as 10
    // hundredths per frame, and very long delays stop at kAviLongestDelay.
    const Case cases[] = {
        {15, 1, 2, 12}, {10, 1, 1, 10}, {30000, 1001, 1, 3}, {120, 1, 1, 1},
        {1, 2, 1, 200}, {0, 1, 3, 30},  {10, 0, 2, 20},      {1, 100000, 1, kAviLongestDelay},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AviFrameDelay(c.rate, c.scale, c.step), c.delay)
            << c.rate << "/" << c.scale << " step " << c.step;

    // Read: 15 per second, every second frame.
    StreamSpec video;
    video.format = Bih(4, 2, 24, BI_RGB);
    video.width = 4;
    video.height = 2;
    video.rate = 15;
    video.chunkKind = "db";
    for (int f = 0; f < 6; ++f)
        video.samples.push_back(formats_test::RandomBytes(24, uint32_t(f + 7)));
    const std::string path = m_folder.File("fifteen.avi");
    WriteBytes(path, BuildAvi({video}));
    SetImportOptionsChooser([](ImportSource source, int count, const char*, ImportOptions* o) {
        EXPECT_EQ(source, ImportSource::Avi);
        EXPECT_EQ(count, 6);
        // First and last count from 1 and both are included, so a step of 2 takes frames 1, 3 and
        // 5 of the six.
        o->first = 1;
        o->last = 6;
        o->step = 2;
        o->merge = false;
        return true;
    });
    CFrameSet frames;
    ASSERT_EQ(Read(path, &frames), VE_SUCCESS);
    ASSERT_EQ(frames.GetFrameCount(), 3);
    for (int f = 0; f < 3; ++f)
        EXPECT_EQ(frames.GetFrameDelay(f), 12);
}

TEST_F(AviFormat, ReadingTakesTheVideoStreamMergesCountsAndCancels)
{
    // Audio first, then video of three identical frames and a different one.
    StreamSpec audio;
    audio.type = streamtypeAUDIO;
    audio.format = Bytes(18, 0);
    audio.chunkKind = "wb";
    audio.samples = {Bytes(100, 1), Bytes(100, 2)};
    StreamSpec video;
    video.format = Bih(3, 2, 24, BI_RGB);
    video.width = 3;
    video.height = 2;
    video.chunkKind = "db";
    const Bytes same = formats_test::RandomBytes(24, 3);
    video.samples = {same, same, same, formats_test::RandomBytes(24, 4)};
    const std::string path = m_folder.File("audio-first.avi");
    WriteBytes(path, BuildAvi({audio, video}));

    CFrameSet merged;
    ASSERT_EQ(Read(path, &merged), VE_SUCCESS); // no chooser: every frame, merging on
    // The three equal frames of 10 become one of 30, and the different one keeps its 10, so the
    // playing time is unchanged.
    ASSERT_EQ(merged.GetFrameCount(), 2);
    EXPECT_EQ(merged.GetFrameDelay(0), 30);
    EXPECT_EQ(merged.GetFrameDelay(1), 10);

    CAviFrameSource source;
    CFrameSet counted;
    // Mode 1 only counts. It reports the 4 stored frames, before any merging, and adds none to the
    // set.
    ASSERT_EQ(Read(path, &counted, nullptr, 1, FALSE, &source), VE_SUCCESS);
    EXPECT_EQ(source.FrameCount(), 4);
    EXPECT_EQ(counted.GetFrameCount(), 0);

    CFrameSet preview;
    ASSERT_EQ(Read(path, &preview, nullptr, 0, TRUE), VE_SUCCESS);
    EXPECT_EQ(preview.GetFrameCount(), 1);

    // Returning false means the user cancelled. This chooser stays set for the rest of the test,
    // so the last read must fail on the missing video stream before it could be reported as
    // cancelled.
    SetImportOptionsChooser([](ImportSource, int, const char*, ImportOptions*) { return false; });
    CFrameSet cancelled;
    EXPECT_EQ(Read(path, &cancelled), VE_CANCELLED);
    EXPECT_EQ(cancelled.GetFrameCount(), 0);

    // Not a video: 5405, and the read fails.
    std::vector<unsigned> shown;
    // Answers the message box for as long as it is in scope and counts the calls, as exactly one
    // message is expected.
    kinemo::testing::ScopedMessageBoxResponder responder(
        [&](const kinemo::testing::MessageBoxCall&) {
            shown.push_back(1);
            return IDOK;
        });
    WriteBytes(path, BuildAvi({audio}));
    CFrameSet none;
    EXPECT_EQ(Read(path, &none), VE_FILE_READ);
    EXPECT_EQ(shown.size(), 1u);
}

// Each case must be refused with the old file's bytes unchanged and no second file in the folder.
TEST_F(AviFormat, WritesThatCannotBeRightAreRefusedBeforeAnythingIsWritten)
{
    const std::string path = m_folder.File("kept.avi");
    const Bytes old = {'o', 'l', 'd'};
    struct Case
    {
        const char* what;
        std::unique_ptr<CFrameSet> frames;
        ExportSettings settings;
    };
    // A case owns its animation through a unique_ptr, so cases are moved into the vector and the
    // frames live until the loop has written them.
    std::vector<Case> cases;
    cases.push_back({"rate 0", Animation(4, 4, 24, {10}), NewFile(0)});
    cases.push_back({"rate 101", Animation(4, 4, 24, {10}), NewFile(101)});
    {
        auto frames = Animation(4, 4, 24, {10});
        auto other = Animation(5, 4, 24, {10});
        frames->AppendCopyOfFrame(other->GetFrame(0));
        // A copy brings the frame into this set's format: give it its own picture instead.
        test_dibs::DibSpec spec;
        spec.width = 5;
        spec.height = 4;
        spec.bits = 24;
        frames->GetFrame(1)->GetImage()->ReplaceDib(test_dibs::MakeDib(spec));
        cases.push_back({"two sizes", std::move(frames), NewFile(10)});
    }
    {
        auto frames = Animation(4, 4, 8, {10});
        auto other = Animation(4, 4, 8, {10}, {}, 9);
        frames->AppendCopyOfFrame(other->GetFrame(0));
        test_dibs::DibSpec spec;
        spec.width = 4;
        spec.height = 4;
        spec.bits = 8;
        // Seed 9 makes this table differ from the first frame's, which uses seed 0. Size and depth
        // are the same, so only the colour tables can cause the refusal.
        spec.colours = Colours(256, 9);
        frames->GetFrame(1)->GetImage()->ReplaceDib(test_dibs::MakeDib(spec));
        cases.push_back({"two colour tables", std::move(frames), NewFile(10)});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, so no case depends on what the one before left behind.
        WriteBytes(path, old);
        EXPECT_EQ(WriteAvi(path.c_str(), nullptr, c.frames.get(), c.settings),
                  VE_INVALID_PARAMETER);
        EXPECT_EQ(ReadBytes(path), old);
        EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path).parent_path()),
                                fs::directory_iterator{}),
                  1);
    }
    // Combining with a video of another size.
    auto small = Animation(4, 4, 24, {10});
    // This second file comes after the loop because the loop expects a single entry in the folder.
    const std::string other = m_folder.File("other.avi");
    ASSERT_EQ(WriteAvi(other.c_str(), nullptr, Animation(6, 6, 24, {10}).get(), NewFile(10)),
              VE_SUCCESS);
    const Bytes before = ReadBytes(other);
    ExportSettings combine;
    combine.newFile = 0;
    combine.kind = 3;
    EXPECT_EQ(WriteAvi(other.c_str(), nullptr, small.get(), combine), VE_INVALID_PARAMETER);
    EXPECT_EQ(ReadBytes(other), before);
}

// Covers the two ways a started write can end early: the progress callback asks for a stop, or the
// disk refuses the data.
TEST_F(AviFormat, ACancelledOrFailedWriteLeavesTheTargetAndNoTemporary)
{
    auto frames = Animation(8, 8, 24, {10, 10, 10, 10});
    const std::string path = m_folder.File("target.avi");
    const Bytes old = {'k', 'e', 'e', 'p'};
    auto files = [&] {
        return std::distance(fs::directory_iterator(m_folder.File("")), fs::directory_iterator{});
    };

    WriteBytes(path, old);
    StatusControlBlock progress{};
    // Static because the callback is a plain function pointer, and a lambda that captures a local
    // cannot convert to one. It is reset below since a static keeps its value when the test is
    // repeated in one process.
    static int calls;
    calls = 0;
    // Any result but 0 cancels. Waiting for the third call lets the write get under way first.
    progress.m_pfnProgress = [](StatusControlBlock*) -> int { return ++calls == 3 ? 1 : 0; };
    EXPECT_EQ(WriteAvi(path.c_str(), &progress, frames.get(), NewFile(10)), VE_CANCELLED);
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(files(), 1);

    // The disk refuses the bytes: the old file stays and nothing is left beside it.
    frames = Animation(32, 32, 24, {10, 10, 10, 10});
    for (auto failure : {kinemo::testing::SaveFailure::FileSizeLimit,
                         kinemo::testing::SaveFailure::ReadOnlyFolder}) {
        SCOPED_TRACE(kinemo::testing::SaveFailureName(failure));
        const fs::path where =
            fs::path(m_folder.File("")) / kinemo::testing::SaveFailureName(failure);
        // Each failure gets its own folder, so the check for other files sees only what that save
        // left.
        fs::create_directories(where);
        const auto outcome = kinemo::testing::RunSaveUnderFailure(
            failure, where.string(), "film.avi", "keep",
            [&](const std::string& target) {
                return WriteAvi(target.c_str(), nullptr, frames.get(), NewFile(10)) == VE_SUCCESS;
            },
            2048);
        // A failure that cannot be produced in this environment is passed over.
        if (!outcome.skipped.empty())
            continue;
        EXPECT_TRUE(outcome.saveReportedFailure);
        EXPECT_TRUE(outcome.oldFileIntact);
        EXPECT_TRUE(outcome.otherFiles.empty());
    }
}

// Takes the format object through its states: refused after a failed Open, working on a path it
// opened itself, and refusing to write through a file handed to it.
TEST_F(AviFormat, TheFormatObjectRefusesWhatIsNotItsOwnFile)
{
    auto frames = Animation(4, 4, 24, {10, 10});
    const std::string path = m_folder.File("object.avi");
    {
        CAviFormat format(frames.get());
        EXPECT_EQ(format.Open("", StreamMode::Writing), VE_INVALID_PARAMETER);
        // The failed Open leaves no path to work on, so both calls must refuse.
        EXPECT_EQ(format.Write(), VE_AVI_REFUSED);
        EXPECT_EQ(format.Read(), VE_AVI_REFUSED);
    }
    {
        CAviFormat format(frames.get());
        ASSERT_EQ(format.Open(path.c_str(), StreamMode::Writing), VE_SUCCESS);
        EXPECT_FALSE(fs::exists(path)); // nothing opened before the write
        ASSERT_EQ(format.Write(), VE_SUCCESS);
        format.Close();
    }
    CFrameSet back;
    {
        CAviFormat format(&back);
        ASSERT_EQ(format.Open(path.c_str(), StreamMode::ReadingFirstFrame), VE_SUCCESS);
        ASSERT_EQ(format.Read(), VE_SUCCESS);
        format.Close();
    }
    // The file holds two different frames, so a count of 1 comes from the first-frame mode and not
    // from merging.
    EXPECT_EQ(back.GetFrameCount(), 1);
    {
        // Declared before the format object and therefore destroyed after it, so the attached file
        // outlives its user.
        CDiskFile other;
        other.Open(m_folder.File("elsewhere").c_str(), DiskFileAccess::Write);
        CAviFormat format(frames.get());
        ASSERT_EQ(format.AttachFile(&other, StreamMode::Writing, CompressionMethod::Stored,
                                    ChecksumMethod::None, nullptr),
                  VE_SUCCESS);
        // Attaching succeeds and the refusal comes only at the write, so callers must check the
        // result of Write as well.
        EXPECT_EQ(format.Write(), VE_AVI_REFUSED);
    }
}

} // namespace
