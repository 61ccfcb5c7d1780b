// CMpegFormat: its arguments, the frame range, cancel, refusals, damaged and cut files, the
// shared MPEG samples and the open command's codec forms.
#include "mpeg_test_support.h"

#include <formats/import_options.h>
#include <formats/mpeg_format.h>

#include <model/frame.h>
#include <model/frame_set.h>
#include <model/read_budget.h>

#include <mpeg1/decoder.h>
#include <mpeg1/stream.h>
#include <mpeg1/vlc.h>

#include <vdibcore/dib_view.h>
#include <vdibcore/status_control_block.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using formats_test::Bytes;
using formats_test::ReadBytes;
using formats_test::TempFolder;
using formats_test::TestData;
using formats_test::WriteBytes;
using namespace mpeg_test;

// A frame's 24-bit pixels as RGB, rows from the top.
Bytes FrameRgb(const CAnimFrame* frame)
{
    // The view hides whether the rows are stored bottom-up, so callers can compare the result
    // directly with decoder output.
    vdibcore::DibView view(frame->GetLayerImageHandle(), "mpeg test");
    Bytes out;
    // Another depth gives an empty result, which then differs from any real frame it is compared
    // with.
    if (view.bits() != 24)
        return out;
    for (int64_t y = 0; y < view.height(); ++y) {
        const uint8_t* row = view.RowFromTop(y);
        for (int64_t x = 0; x < view.width(); ++x)
            out.insert(out.end(), {row[x * 3 + 2], row[x * 3 + 1], row[x * 3]});
    }
    return out;
}

// Gives the tests a folder for their files, a loader that runs the whole open, read and finish
// sequence, and a clip maker that needs ffmpeg to be installed.
class MpegFormat : public formats_test::PaliskTest
{
  protected:
    void TearDown() override
    {
        // The chooser is set through a free function and outlives the test that set it. One of
        // them captures a local variable by reference, so it must not be called once that test is
        // over.
        SetImportOptionsChooser({});
        formats_test::PaliskTest::TearDown();
    }

    // Returns the code of the step that failed, or that of Read. Finish is called after every
    // successful Open, also when Read fails, and not after a refused Open.
    VeloqErrorCode Load(const std::string& path, CFrameSet* frames,
                        StreamMode mode = StreamMode::Reading,
                        StatusControlBlock* progress = nullptr)
    {
        // The format object ends with this call, while the frames it read stay in the caller's
        // set.
        CMpegFormat format;
        VeloqErrorCode code = format.Open(path.c_str(), frames, mode, progress);
        int depth = 0;
        if (code == VE_SUCCESS) {
            code = format.Read(&depth);
            // The depth is expected to be reported for failed reads too, not just for good ones.
            EXPECT_EQ(depth, 24);
            format.Finish();
        }
        return code;
    }

    // A clip made by ffmpeg: frames of a moving test picture at 25 fps.
    std::string MakeClip(const std::string& name, int frames, std::vector<std::string> options,
                         const char* codec = "mpeg1video", const char* container = "mpeg1video")
    {
        // A failure is reported without stopping the test, since a function that returns a value
        // cannot use the fatal checks.
        const std::string path = m_folder.File(name);
        std::vector<std::string> arguments = {"-f",        "lavfi",
                                              "-i",        "testsrc2=size=64x48:rate=25",
                                              "-frames:v", std::to_string(frames),
                                              "-c:v",      codec};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {"-f", container, path});
        EXPECT_TRUE(Ffmpeg(arguments)) << "ffmpeg could not make " << name;
        return path;
    }

    // GoogleTest makes a new fixture object for each test, so no two tests share this folder.
    TempFolder m_folder;
};

TEST_F(MpegFormat, OpenRefusesBadArguments)
{
    // No file a.mpg is made here, yet opening it is expected to succeed: Open checks its
    // arguments, and a missing file is left for Read to find.
    CFrameSet frames;
    struct Case
    {
        const char* name;
        CFrameSet* animation;
        StreamMode mode;
        VeloqErrorCode expected;
    };
    const Case cases[] = {
        {"", &frames, StreamMode::Reading, VE_INVALID_PARAMETER},
        {nullptr, &frames, StreamMode::Reading, VE_INVALID_PARAMETER},
        {"a.mpg", nullptr, StreamMode::Reading, VE_INVALID_PARAMETER},
        {"a.mpg", &frames, StreamMode::Writing, VE_INVALID_PARAMETER},
        {"a.mpg", &frames, StreamMode::Closed, VE_INVALID_PARAMETER},
        {"a.mpg", &frames, StreamMode::Reading, VE_SUCCESS},
        {"a.mpg", &frames, StreamMode::ReadingKeepTotals, VE_SUCCESS},
        {"a.mpg", &frames, StreamMode::ReadingFirstFrame, VE_SUCCESS},
    };
    for (const Case& c : cases) {
        CMpegFormat format;
        EXPECT_EQ(format.Open(c.name, c.animation, c.mode, nullptr), c.expected)
            << (c.name ? c.name : "null") << " mode " << int(c.mode);
        // A refused Open must not count, or the balance between opens and finishes would be lost.
        EXPECT_EQ(format.GetOpenCount(), c.expected == VE_SUCCESS ? 1 : 0);
    }
    // Two opens need two finishes before the bindings go.
    CMpegFormat format;
    ASSERT_EQ(format.Open("a.mpg", &frames, StreamMode::Reading, nullptr), VE_SUCCESS);
    ASSERT_EQ(format.Open("a.mpg", &frames, StreamMode::Reading, nullptr), VE_SUCCESS);
    // The first Finish takes the count from 2 to 1 and leaves the frame set bound; the second
    // reaches 0 and clears both the set and the name.
    format.Finish();
    EXPECT_EQ(format.GetFrameSet(), &frames);
    format.Finish();
    EXPECT_EQ(format.GetFrameSet(), nullptr);
    EXPECT_TRUE(format.GetName().IsEmpty());
}

TEST_F(MpegFormat, PictureRatesAreTheStandards)
{
    // The code is the 4-bit field of the sequence header, so 0 to 15 covers it. Code 0 gives 0,
    // codes 1 to 8 give real rates, and 9 to 15 give -1.
    CMpegFormat format;
    const double expected[16] = {0,
                                 24000.0 / 1001,
                                 24,
                                 25,
                                 30000.0 / 1001,
                                 30,
                                 50,
                                 60000.0 / 1001,
                                 60,
                                 -1,
                                 -1,
                                 -1,
                                 -1,
                                 -1,
                                 -1,
                                 -1};
    for (int code = 0; code < 16; ++code)
        EXPECT_DOUBLE_EQ(format.GetPictureRate(code), expected[code]) << code;
}

TEST_F(MpegFormat, RangeStepPreviewAndCancel)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg (Debian package ffmpeg) is not installed";
    const std::string clip = MakeClip("range.m1v", 12, {"-bf", "2", "-g", "6"});
    // The frames are compared with the decoder's own output for the same file, so equality can be
    // asked for, unlike in a comparison with ffmpeg.
    const DecodedFrames all = DecodeBytes(ReadBytes(clip));
    ASSERT_EQ(all.rgb.size(), 12u);

    // Every frame, the chooser's first offer.
    int offered = 0;
    // Checks the offer, which covers frames 1 to 12, and then narrows it to 3 to 9 in steps of 2,
    // which leaves frames 3, 5, 7 and 9.
    SetImportOptionsChooser([&](ImportSource source, int count, const char*, ImportOptions* o) {
        EXPECT_EQ(source, ImportSource::Mpeg);
        offered = count;
        EXPECT_EQ(o->first, 1);
        EXPECT_EQ(o->last, count);
        o->first = 3;
        o->last = 9;
        o->step = 2;
        return true;
    });
    CFrameSet ranged;
    // The callback gets nothing but the block, so the counter travels in a type derived from it.
    // The cast back is sound because this object is the one passed to Load.
    struct CountingProgress : StatusControlBlock
    {
        int calls = 0;
    } progress;
    progress.m_pfnProgress = [](StatusControlBlock* block) {
        ++static_cast<CountingProgress*>(block)->calls;
        return 0;
    };
    ASSERT_EQ(Load(clip, &ranged, StreamMode::Reading, &progress), VE_SUCCESS);
    EXPECT_EQ(offered, 12);
    ASSERT_EQ(ranged.GetFrameCount(), 4);
    EXPECT_EQ(ranged.GetWidth(), 64);
    EXPECT_EQ(ranged.GetHeight(), 48);
    const int numbers[] = {3, 5, 7, 9};
    for (int i = 0; i < 4; ++i) {
        // Frame numbers count from 1 and the decoded list from 0, so frame 3 is compared with
        // entry 2.
        EXPECT_EQ(FrameRgb(ranged.GetFrame(i)), all.rgb[size_t(numbers[i] - 1)]) << i;
        // At 25 fps a frame lasts 4 hundredths of a second. With a step of 2 each kept frame also
        // covers the one left out, hence 8.
        EXPECT_EQ(ranged.GetFrame(i)->GetDelay(), 8) << "4 per frame at 25 fps, twice";
    }
    EXPECT_GE(progress.calls, 4);
    // The position is the number of the last frame in the file, 9, and not the count of 4 frames
    // kept.
    EXPECT_EQ(progress.m_nPosition, 9);

    // The preview asks nothing and takes the first frame.
    SetImportOptionsChooser([](ImportSource, int, const char*, ImportOptions*) {
        // Returning false alone would look like an ordinary cancel, so the call itself is reported
        // as a failure.
        ADD_FAILURE() << "the preview asked";
        return false;
    });
    CFrameSet preview;
    ASSERT_EQ(Load(clip, &preview, StreamMode::ReadingFirstFrame), VE_SUCCESS);
    ASSERT_EQ(preview.GetFrameCount(), 1);
    EXPECT_EQ(FrameRgb(preview.GetFrame(0)), all.rgb[0]);
    // No frame is skipped for the preview, so the delay is that of a single frame.
    EXPECT_EQ(preview.GetFrame(0)->GetDelay(), 4);

    // A cancel leaves the set as it was.
    SetImportOptionsChooser([](ImportSource, int, const char*, ImportOptions*) { return false; });
    CFrameSet untouched;
    EXPECT_EQ(Load(clip, &untouched), VE_CANCELLED);
    EXPECT_EQ(untouched.GetFrameCount(), 0);

    // The progress callback's 1 stops the read with the frames made so far.
    SetImportOptionsChooser({});
    // The same block is used again with a callback that stops at its first call. One frame is in
    // the set by then and stays there.
    progress.m_pfnProgress = [](StatusControlBlock*) { return 1; };
    CFrameSet stopped;
    EXPECT_EQ(Load(clip, &stopped, StreamMode::Reading, &progress), VE_CANCELLED);
    EXPECT_EQ(stopped.GetFrameCount(), 1);
}

// Keeps two refusals apart: data that cannot be read as MPEG is corrupted, while a proper MPEG-2
// stream is an unknown file type.
TEST_F(MpegFormat, RefusesMpeg2AndNonMpeg)
{
    CFrameSet frames;
    const std::string junk = m_folder.File("junk.mpg");
    WriteBytes(junk, formats_test::RandomBytes(5000, 7));
    EXPECT_EQ(Load(junk, &frames), VE_FILE_CORRUPTED);
    // A sequence header of no size.
    const std::string empty = m_folder.File("empty.m1v");
    // After the B3 start code come 12 bits of width and 12 of height, all zero. The remaining
    // bytes are an ordinary header at 25 fps and a sequence end code, so the size is the one thing
    // to refuse.
    WriteBytes(empty, {0, 0, 1, 0xB3, 0, 0, 0, 0x13, 0xFF, 0xFF, 0xE0, 0x18, 0, 0, 1, 0xB7});
    EXPECT_EQ(Load(empty, &frames), VE_FILE_CORRUPTED);
    EXPECT_EQ(frames.GetFrameCount(), 0);
    // The skip stands after the two checks that need no ffmpeg, so those run on any machine.
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg (Debian package ffmpeg) is not installed";
    for (const char* container : {"mpeg2video", "vob"}) {
        const std::string clip =
            MakeClip(std::string("two.") + container, 4, {}, "mpeg2video", container);
        // Both ways of reading must refuse the stream before any frame is added; the set is shared
        // by all loads here and has to stay empty.
        EXPECT_EQ(Load(clip, &frames), VE_UNKNOWN_FILE_TYPE) << container;
        EXPECT_EQ(Load(clip, &frames, StreamMode::ReadingFirstFrame), VE_UNKNOWN_FILE_TYPE)
            << container;
        EXPECT_EQ(frames.GetFrameCount(), 0);
    }
}

TEST_F(MpegFormat, CutFileKeepsItsCompleteFrames)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg (Debian package ffmpeg) is not installed";
    for (const char* container : {"mpeg1video", "mpeg"}) {
        SCOPED_TRACE(container);
        // Without B pictures the stored order is the display order, so what survives the cut is an
        // unbroken run of frames from the start.
        const std::string clip = MakeClip(std::string("whole.") + container, 10,
                                          {"-bf", "0", "-g", "3"}, "mpeg1video", container);
        const Bytes whole = ReadBytes(clip);
        const DecodedFrames all = DecodeBytes(whole);
        ASSERT_EQ(all.rgb.size(), 10u);
        const std::string cut = m_folder.File(std::string("cut.") + container);
        // Keeps the first 60 percent of the bytes: 6000 of a 10000-byte file.
        WriteBytes(cut, Bytes(whole.begin(), whole.begin() + long(whole.size() * 6 / 10)));
        CFrameSet frames;
        // The read reports an error and still leaves its frames, so a caller has to look at the
        // set even when the code is not success.
        EXPECT_EQ(Load(cut, &frames), VE_FILE_READ);
        ASSERT_GT(frames.GetFrameCount(), 1);
        // Ten frames would mean that the cut took nothing away, and the test would then prove
        // nothing.
        ASSERT_LT(frames.GetFrameCount(), 10);
        for (int i = 0; i < frames.GetFrameCount(); ++i)
            EXPECT_EQ(FrameRgb(frames.GetFrame(i)), all.rgb[size_t(i)]) << i;
    }
}

TEST_F(MpegFormat, DamagedSliceResynchronises)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg (Debian package ffmpeg) is not installed";
    // The picture is 48 pixels high, which is three rows of macroblocks, so three slices give one
    // per row. Each slice starts with its own start code, where decoding can take hold again.
    const std::string clip = MakeClip("whole.m1v", 12, {"-bf", "2", "-g", "6", "-slices", "3"});
    Bytes bytes = ReadBytes(clip);
    // The second picture's second slice gets garbage after its header.
    int pictures = 0, slices = 0;
    size_t damaged = 0;
    // Walks the bytes for the prefix 00 00 01. The margin of 12 keeps the overwritten bytes, i + 5
    // to i + 10, inside the buffer, and a damaged of 0 means not found yet.
    for (size_t i = 0; i + 12 < bytes.size() && damaged == 0; ++i) {
        if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1)
            continue;
        // Code 00 starts a picture and 01 to AF start slices. The slice count begins again with
        // each picture, so the second slice is the one inside the second picture. The offset of 5
        // steps over the start code and the byte with the quantiser.
        if (bytes[i + 3] == 0x00) {
            ++pictures;
            slices = 0;
        } else if (bytes[i + 3] >= 0x01 && bytes[i + 3] <= 0xAF && pictures == 2 && ++slices == 2)
            damaged = i + 5;
    }
    ASSERT_NE(damaged, 0u);
    // F7 has no long run of zeros, so the garbage cannot look like a start code and the next real
    // one is still found.
    for (size_t i = damaged; i < damaged + 6; ++i)
        bytes[i] = 0xF7;
    const std::string bad = m_folder.File("bad.m1v");
    WriteBytes(bad, bytes);
    const DecodedFrames theirs = DecodeBytes(ReadBytes(clip));
    ASSERT_EQ(theirs.rgb.size(), 12u);
    CFrameSet frames;
    // A damaged slice is not an error of the file: the read succeeds and no frame is lost.
    ASSERT_EQ(Load(bad, &frames), VE_SUCCESS);
    ASSERT_EQ(frames.GetFrameCount(), 12);
    // The first picture is untouched; from the next I picture (the seventh) all match again.
    EXPECT_EQ(FrameRgb(frames.GetFrame(0)), theirs.rgb[0]);
    // Stored second, the P picture is shown fourth, after the two B pictures that refer to it. The
    // inequality proves that the garbage hit something. Frames 1, 2, 4 and 5 may depend on it and
    // are not checked.
    EXPECT_NE(FrameRgb(frames.GetFrame(3)), theirs.rgb[3]) << "the damaged P picture";
    for (int i = 6; i < 12; ++i)
        EXPECT_GE(Psnr(FrameRgb(frames.GetFrame(i)), theirs.rgb[size_t(i)]), 40.0) << i;
    // And against ffmpeg's decoding of the intact file.
    const auto reference = FfmpegFrames(clip, m_folder.File("ref.rgb"), true, 64, 48);
    ASSERT_EQ(reference.size(), 12u);
    for (int i = 6; i < 12; ++i)
        EXPECT_GE(Psnr(FrameRgb(frames.GetFrame(i)), reference[size_t(i)]), 40.0) << i;
}

// The shared samples: two system streams and their video streams copied out by ffmpeg.
TEST_F(MpegFormat, SharedSamples)
{
    struct Sample
    {
        const char* system;
        const char* elementary;
        int frames;
    };
    const Sample samples[] = {
        {"mpeg/fastled/file.mpeg", "mpeg/derived-ffmpeg/file.m1v", 2},
        {"mpeg/fastled/test_audio_video.mpg", "mpeg/derived-ffmpeg/test_audio_video.m1v", 25},
    };
    for (const Sample& s : samples) {
        // An empty path means that the sample is not installed, and the test is then skipped.
        const std::string system = TestData(s.system), elementary = TestData(s.elementary);
        if (system.empty() || elementary.empty())
            GTEST_SKIP() << "KINEMO_TESTDATA/mpeg is not there";
        SCOPED_TRACE(s.system);
        // The same video with and without its system layer must give the same frames, which tests
        // the separation of the streams on its own.
        CFrameSet a, b;
        ASSERT_EQ(Load(system, &a), VE_SUCCESS);
        ASSERT_EQ(Load(elementary, &b), VE_SUCCESS);
        ASSERT_EQ(a.GetFrameCount(), s.frames);
        ASSERT_EQ(b.GetFrameCount(), s.frames);
        EXPECT_EQ(a.GetWidth(), 2);
        EXPECT_EQ(a.GetHeight(), 2);
        for (int i = 0; i < s.frames; ++i)
            EXPECT_EQ(FrameRgb(a.GetFrame(i)), FrameRgb(b.GetFrame(i))) << i;
    }
    // ffmpeg's colours of file.mpeg (MANIFEST), top-left, top-right, bottom-left, bottom-right.
    const uint8_t expected[2][12] = {
        {71, 71, 198, 235, 235, 255, 4, 4, 131, 0, 0, 118},
        {255, 209, 209, 120, 0, 0, 98, 0, 0, 161, 33, 33},
    };
    CFrameSet frames;
    ASSERT_EQ(Load(TestData("mpeg/fastled/file.mpeg"), &frames), VE_SUCCESS);
    for (int f = 0; f < 2; ++f) {
        // A 2 x 2 picture has one Cb and one Cr sample for all four pixels, so these differ in
        // brightness alone. In the first frame the bottom-left 4, 4, 131 is the top-left 71, 71,
        // 198 less 67 in each channel.
        const Bytes rgb = FrameRgb(frames.GetFrame(f));
        ASSERT_EQ(rgb.size(), 12u);
        for (size_t i = 0; i < 12; ++i)
            EXPECT_NEAR(int(rgb[i]), int(expected[f][i]), 4) << "frame " << f << " byte " << i;
    }
}

TEST_F(MpegFormat, CodecFormsReadAsTheReaderDoes)
{
    const std::string sample = TestData("mpeg/fastled/test_audio_video.mpg");
    if (sample.empty())
        GTEST_SKIP() << "KINEMO_TESTDATA/mpeg is not there";
    CFrameSet direct;
    ASSERT_EQ(Load(sample, &direct, StreamMode::ReadingKeepTotals), VE_SUCCESS);
    CFrameSet forwarded;
    // Whatever the name says, the object made here is a CMpegFormat, and the calls below must give
    // what using that class directly gives.
    std::unique_ptr<CMpegFormat> codec = CreatePngCodecB();
    ASSERT_NE(codec, nullptr);
    ASSERT_EQ(ReadCodecFramesB(codec.get(), &forwarded, CString(sample.c_str()), 3, nullptr),
              VE_SUCCESS);
    // The order is create, read, finish, destroy. The last step takes the address of the pointer
    // and leaves it null.
    EXPECT_EQ(FinishCodecFramesB(codec.get()), VE_SUCCESS);
    DestroyPngCodecB(&codec);
    EXPECT_EQ(codec, nullptr);
    ASSERT_EQ(forwarded.GetFrameCount(), direct.GetFrameCount());
    // The codec is gone by now, so the forwarded frames must not depend on it.
    for (int i = 0; i < direct.GetFrameCount(); ++i)
        EXPECT_EQ(FrameRgb(forwarded.GetFrame(i)), FrameRgb(direct.GetFrame(i))) << i;
}

TEST_F(MpegFormat, LimitsAndBudget)
{
    const std::string sample = TestData("mpeg/fastled/test_audio_video.mpg");
    if (sample.empty())
        GTEST_SKIP() << "KINEMO_TESTDATA/mpeg is not there";
    // More frames than allowed, more pixels than allowed.
    struct Case
    {
        uint64_t pixels;
        uint32_t frames;
        VeloqErrorCode expected;
    };
    // The sample has 25 frames of 2 x 2 pixels. A limit of 24 frames or 3 pixels is one too few
    // and fails, while 25 and 4 pass: the limits themselves are still allowed.
    for (const Case& c : {Case{1u << 26, 24, VE_OUT_OF_MEMORY}, Case{3, 5000, VE_OUT_OF_MEMORY},
                          Case{4, 25, VE_SUCCESS}}) {
        CMpegFormat format;
        mpeg1::DecoderLimits limits;
        limits.maxPixels = c.pixels;
        limits.maxFrames = c.frames;
        // The limits are set before Open, and the refusal comes from Read, where the stream is
        // first looked at.
        format.SetLimits(limits);
        CFrameSet frames;
        ASSERT_EQ(format.Open(sample.c_str(), &frames, StreamMode::Reading, nullptr), VE_SUCCESS);
        int depth = 0;
        EXPECT_EQ(format.Read(&depth), c.expected) << c.pixels << " " << c.frames;
        // Needed after a failed Read as well, because the Open before it succeeded.
        format.Finish();
    }
}

} // namespace

namespace {

// Bits written first-highest, for hand-made streams.
class BitWriter
{
  public:
    // Writes the lowest count bits of value, the highest of them first: Put(5, 4) adds 0101.
    // Returning the writer lets the fields of a header be chained in stream order.
    BitWriter& Put(uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            m_bits.push_back(uint8_t(value >> i & 1));
        }
        return *this;
    }
    // Takes a code as it is printed in the tables, so leading zeros count and no length has to be
    // given.
    BitWriter& Code(const char* bits)
    {
        for (const char* c = bits; *c; ++c)
            m_bits.push_back(uint8_t(*c == '1'));
        return *this;
    }
    // Pads to a byte with zeros and adds a start code.
    BitWriter& StartCode(uint8_t code)
    {
        // Start codes are found on byte boundaries, so the bits before one are filled up first.
        // StartCode(0xB3) then adds the bytes 00 00 01 B3.
        while (m_bits.size() % 8)
            m_bits.push_back(0);
        return Put(0x000001, 24).Put(code, 8);
    }
    // Pads the last byte with zeros and packs the bits. The padding stays in the writer, so
    // anything written after this call would begin on a byte boundary.
    Bytes Take()
    {
        while (m_bits.size() % 8)
            m_bits.push_back(0);
        Bytes out(m_bits.size() / 8, 0);
        // Bit i goes to byte i / 8, counted from the top: bit 9 lands in byte 1 under the mask
        // 0x40.
        for (size_t i = 0; i < m_bits.size(); ++i)
            out[i / 8] = uint8_t(out[i / 8] | m_bits[i] << (7 - i % 8));
        return out;
    }

  private:
    // One element per bit, 0 or 1, in stream order.
    std::vector<uint8_t> m_bits;
};

// A 16 x 16 sequence header at 25 fps with the default matrices.
void SequenceHeader(BitWriter& w)
{
    // In order: width, height, square pixels, rate code 3 for 25 fps, a bit rate of all ones for
    // variable, and the marker bit that must be 1.
    w.StartCode(0xB3).Put(16, 12).Put(16, 12).Put(1, 4).Put(3, 4).Put(0x3FFFF, 18).Put(1, 1);
    // The buffer size, then three zero flags: not constrained, no intra matrix and no inter
    // matrix. The header is 64 bits long and ends on a byte boundary.
    w.Put(20, 10).Put(0, 1).Put(0, 1).Put(0, 1);
}

} // namespace

// A D picture (DC coefficients only) made by hand: each block is flat at its DC, and the DC
// predictions run through the four luma blocks and each chroma block.
TEST_F(MpegFormat, DcOnlyPictureFromHandMadeBits)
{
    BitWriter w;
    SequenceHeader(w);
    // The fields are the picture's number 0 in its group, type 4 for a D picture, a buffer delay
    // of all ones and a zero bit for no extra information.
    w.StartCode(0x00).Put(0, 10).Put(4, 3).Put(0xFFFF, 16).Put(0, 1);
    w.StartCode(0x01).Put(1, 5).Put(0, 1); // quantiser 1, no extra information
    w.Code("1").Code("1");                 // address increment 1, type D
    // The DC prediction starts at mid-grey, 128 in pixel terms, so a difference of +20 makes the
    // block 148. Size 0 in Y1 means no difference and repeats it.
    w.Code("1110").Put(20, 5);             // Y0: size 5, +20
    w.Code("100");                         // Y1: size 0
    // A first bit of 0 marks a negative difference, found by taking away 2^size - 1: 0101 is 5 -
    // 15 = -10. Y2 becomes 148 - 10 = 138, and Y3 follows it.
    w.Code("110").Put(5, 4);               // Y2: size 4, -10
    w.Code("100");                         // Y3: size 0
    // Each chroma plane has its own prediction, also starting at 128. Cb is 128 + 5 = 133. In Cr
    // the bits 00 give 0 - 3 = -3, hence 125.
    w.Code("110").Put(5, 3);               // Cb: size 3, +5
    w.Code("10").Put(0, 2);                // Cr: size 2, -3
    // This bit exists in D pictures alone.
    w.Code("1");                           // end of macroblock
    w.StartCode(0xB7);
    const Bytes stream = w.Take();
    const DecodedFrames frames = DecodeBytes(stream);
    ASSERT_EQ(frames.code, VE_SUCCESS);
    ASSERT_EQ(frames.yuv.size(), 1u);
    EXPECT_EQ(frames.types[0], 'D');
    const Bytes& planes = frames.yuv[0];
    // The planes lie one behind the other: 256 bytes of luma, 64 of Cb from 256 on and 64 of Cr
    // from 320 on.
    ASSERT_EQ(planes.size(), 16u * 16 + 2 * 64);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(planes[size_t(y * 16 + x)], y < 8 ? 148 : 138) << x << "," << y;
    }
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(planes[256 + size_t(i)], 133);
        EXPECT_EQ(planes[320 + size_t(i)], 125);
    }
}

// Bits no table holds end the slice; the macroblocks it did not deliver are grey in an I
// picture, and the picture is still shown.
TEST_F(MpegFormat, UndecodableSliceLeavesGreyInAnIntraPicture)
{
    BitWriter w;
    SequenceHeader(w);
    w.StartCode(0x00).Put(0, 10).Put(1, 3).Put(0xFFFF, 16).Put(0, 1);
    w.StartCode(0x01).Put(1, 5).Put(0, 1);
    w.Code("1").Code("1"); // address increment 1, intra
    // The luma sizes end at 1111110, so seven ones match nothing. The slice breaks off in its
    // first block, before any sample of the macroblock is known.
    w.Code("1111111");     // a luma DC size no table holds
    w.StartCode(0xB7);
    const DecodedFrames frames = DecodeBytes(w.Take());
    ASSERT_EQ(frames.code, VE_SUCCESS);
    ASSERT_EQ(frames.yuv.size(), 1u);
    // All three planes are checked, since 128 is the neutral value for brightness and for both
    // colour differences.
    for (uint8_t value : frames.yuv[0])
        ASSERT_EQ(value, 128);
}

TEST_F(MpegFormat, ReadBudgetKeepsTheFramesBeforeItsLimit)
{
    const std::string sample = TestData("mpeg/fastled/test_audio_video.mpg");
    if (sample.empty())
        GTEST_SKIP() << "KINEMO_TESTDATA/mpeg is not there";
    // The limit is exactly three 24-bit images of 2 x 2 pixels, so the third frame still fits and
    // the fourth goes over.
    SetReadBudgetLimit(CReadBudget::ImageBytes(2, 2, 24, 1) * 3);
    CFrameSet frames;
    const VeloqErrorCode code = Load(sample, &frames);
    // The limit does not belong to the format object and would hold for later tests too, so it is
    // put back to 0 straight after the load.
    SetReadBudgetLimit(0);
    EXPECT_EQ(code, VE_READ_BUDGET_EXCEEDED);
    EXPECT_EQ(frames.GetFrameCount(), 3);
}

// A motion vector pointing past the picture is held inside it: the P picture's only
// macroblock, moved by (-8, -8) pixels in a 16 x 16 picture, copies the reference in place.
TEST_F(MpegFormat, MotionVectorsStayInsideTheReference)
{
    BitWriter w;
    SequenceHeader(w);
    w.StartCode(0x00).Put(0, 10).Put(1, 3).Put(0xFFFF, 16).Put(0, 1);
    w.StartCode(0x01).Put(1, 5).Put(0, 1);
    w.Code("1").Code("1");                // address increment 1, intra
    // The difference +20 makes Y0 148. In Y1 the bits 01011 are 11 - 31 = -20, which returns it to
    // 128, and the other blocks stay there. The one bright quarter makes a shifted copy easy to
    // tell from one in place.
    w.Code("1110").Put(20, 5).Code("10"); // Y0: size 5, +20; end of block
    w.Code("1110").Put(11, 5).Code("10"); // Y1: size 5, -20
    w.Code("100").Code("10");             // Y2, Y3: size 0
    w.Code("100").Code("10");
    w.Code("00").Code("10"); // Cb, Cr: size 0
    w.Code("00").Code("10");
    // A P picture has two more fields after the buffer delay: a 0 for vectors in half-pels and a
    // range code of 1, which limits them to -16..15.
    w.StartCode(0x00).Put(1, 10).Put(2, 3).Put(0xFFFF, 16).Put(0, 1).Put(1, 3).Put(0, 1);
    w.StartCode(0x01).Put(1, 5).Put(0, 1);
    // Forward only means that no pattern and no coefficients follow, so the macroblock is a plain
    // copy of what the vector points at.
    w.Code("1").Code("001");                   // address increment 1, forward only
    // The horizontal part comes first, then the vertical. Each is 0 + 16, outside the range, and
    // 16 - 32 = -16 half-pels is -8 pixels.
    w.Code("00000011000").Code("00000011000"); // +16 wraps to -16 half-pels
    w.StartCode(0xB7);
    const DecodedFrames frames = DecodeBytes(w.Take());
    ASSERT_EQ(frames.code, VE_SUCCESS);
    ASSERT_EQ(frames.yuv.size(), 2u);
    EXPECT_EQ(frames.types[0], 'I');
    EXPECT_EQ(frames.types[1], 'P');
    // Byte 0 is the corner of Y0 and byte 8 that of Y1. The two values show that the reference has
    // the edge the next check relies on.
    EXPECT_EQ(frames.yuv[0][0], 148);
    EXPECT_EQ(frames.yuv[0][8], 128);
    EXPECT_EQ(frames.yuv[1], frames.yuv[0]);
}
