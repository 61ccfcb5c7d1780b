// The MPEG-1 decoder against ffmpeg's decoding of streams ffmpeg makes at test time.
#include "mpeg_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using formats_test::Bytes;
using formats_test::ReadBytes;
using formats_test::TempFolder;
using namespace mpeg_test;

// One clip to be encoded: what to draw, how to encode it and which container to wrap it in.
struct ClipCase
{
    const char* name;
    const char* source; // lavfi source
    int frames;
    std::vector<std::string> options; // encoder options
    const char* container;            // "mpeg1video" (elementary) or "mpeg" (system)
    bool audio = false;
};

// GoogleTest finds this by overload and prints the case's name instead of the bytes of the
// structure.
void PrintTo(const ClipCase& c, std::ostream* out)
{
    *out << c.name;
}

class MpegDecoderAgainstFfmpeg : public testing::TestWithParam<ClipCase>
{
};

// Encodes the clip with ffmpeg, decodes it once with our decoder and once with ffmpeg, and
// compares frame by frame, both as planes and as RGB. The two comparisons separate a decoding
// error from one in the colour conversion.
TEST_P(MpegDecoderAgainstFfmpeg, FrameCountPlanesAndRgbMatch)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg and ffprobe (Debian package ffmpeg) are not installed";
    const ClipCase& c = GetParam();
    TempFolder folder;
    // The fifth character tells the containers apart: it is '1' in "mpeg1video" and the
    // terminating zero in "mpeg", so the index stays inside both strings.
    const std::string clip = folder.File(
        std::string("clip.") + (c.container[0] == 'm' && c.container[4] == '1' ? "m1v" : "mpg"));
    // The order matters to ffmpeg: inputs come first, then the options of the output, then the
    // output's name. The optional tone is therefore added before the video options.
    std::vector<std::string> arguments = {"-f", "lavfi", "-i", c.source};
    if (c.audio)
        arguments.insert(arguments.end(), {"-f", "lavfi", "-i", "sine=frequency=440:duration=2"});
    arguments.insert(arguments.end(),
                     {"-frames:v", std::to_string(c.frames), "-c:v", "mpeg1video"});
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    // The tone lasts 2 seconds and the 20 frames 0.8, so the output is cut to the shorter stream.
    if (c.audio)
        arguments.insert(arguments.end(), {"-c:a", "mp2", "-shortest"});
    arguments.insert(arguments.end(), {"-f", c.container, clip});
    ASSERT_TRUE(Ffmpeg(arguments)) << "ffmpeg could not make the clip";

    const DecodedFrames ours = DecodeBytes(ReadBytes(clip));
    ASSERT_EQ(ours.code, VE_SUCCESS);
    // The expected number comes from the file itself, not from the number of frames requested.
    const int expectedCount = FfprobeFrameCount(clip, folder.File("count.txt"));
    EXPECT_EQ(int(ours.yuv.size()), expectedCount);
    const auto yuv = FfmpegFrames(clip, folder.File("ref.yuv"), false, ours.width, ours.height);
    const auto rgb = FfmpegFrames(clip, folder.File("ref.rgb"), true, ours.width, ours.height);
    // Fatal checks, because the loop below indexes our frames by the reference's count.
    ASSERT_EQ(yuv.size(), ours.yuv.size());
    ASSERT_EQ(rgb.size(), ours.rgb.size());
    for (size_t f = 0; f < yuv.size(); ++f) {
        // Inverse transforms may round differently, and predicted pictures carry the difference
        // on, so equality is not required. For 8-bit samples 40 dB is a mean squared error of
        // about 6.5.
        EXPECT_GE(Psnr(ours.yuv[f], yuv[f]), 40.0)
            << "planes of frame " << f << " (" << ours.types[f] << ")";
        EXPECT_GE(Psnr(ours.rgb[f], rgb[f]), 40.0)
            << "RGB of frame " << f << " (" << ours.types[f] << ")";
    }
}

// 96 x 64 is exactly 6 x 4 macroblocks of 16 pixels. The odd sizes below are not: 33 x 17 is coded
// as 48 x 32 and has to be cropped.
const char* const kMotion = "testsrc2=size=96x64:rate=25";

// The cases vary one aspect each: picture types, size, the two ends of the quantiser scale, loaded
// matrices, content with no or much motion, a system stream with audio, and a group of up to 60
// pictures in which prediction errors can pile up.
INSTANTIATE_TEST_SUITE_P(
    Clips, MpegDecoderAgainstFfmpeg,
    testing::Values(
        ClipCase{"IntraOnly", kMotion, 6, {"-g", "1", "-q:v", "4"}, "mpeg1video"},
        ClipCase{"PAndBPictures", kMotion, 13, {"-g", "12", "-bf", "2", "-q:v", "4"}, "mpeg1video"},
        ClipCase{"OddSize100x60", "testsrc2=size=100x60:rate=25", 8, {"-bf", "2"}, "mpeg1video"},
        ClipCase{"OddSize33x17", "testsrc2=size=33x17:rate=25", 8, {"-bf", "2"}, "mpeg1video"},
        ClipCase{"Qscale1", kMotion, 5, {"-q:v", "1", "-bf", "1"}, "mpeg1video"},
        ClipCase{"Qscale31", kMotion, 5, {"-q:v", "31", "-bf", "1"}, "mpeg1video"},
        ClipCase{"CustomMatrices",
                 kMotion,
                 6,
                 {"-bf", "1", "-intra_matrix",
                  "8,9,10,11,12,13,14,15,9,10,11,12,13,14,15,16,10,11,12,13,14,15,16,17,11,12,13,"
                  "14,15,16,17,18,12,13,14,15,16,17,18,19,13,14,15,16,17,18,19,20,14,15,16,17,18,"
                  "19,20,21,15,16,17,18,19,20,21,22",
                  "-inter_matrix",
                  "16,17,18,19,20,21,22,23,17,18,19,20,21,22,23,24,18,19,20,21,22,23,24,25,19,20,"
                  "21,22,23,24,25,26,20,21,22,23,24,25,26,27,21,22,23,24,25,26,27,28,22,23,24,25,"
                  "26,27,28,29,23,24,25,26,27,28,29,30"},
                 "mpeg1video"},
        ClipCase{
            "StillScene", "color=c=0x3070A0:size=64x48:rate=25", 10, {"-bf", "2"}, "mpeg1video"},
        ClipCase{"FastMotion",
                 "testsrc2=size=320x240:rate=25,scroll=h=0.15:v=0.1",
                 10,
                 {"-bf", "2", "-me_range", "64", "-g", "30"},
                 "mpeg1video"},
        ClipCase{"SystemStreamWithAudio", kMotion, 20, {"-bf", "2"}, "mpeg", true},
        ClipCase{"LongGroup",
                 "testsrc2=size=64x48:rate=25",
                 60,
                 {"-g", "60", "-bf", "2"},
                 "mpeg1video"}));

} // namespace
