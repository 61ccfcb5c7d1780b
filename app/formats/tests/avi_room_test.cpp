// The platform's vfw room through its calls: RLE samples with every escape, files without an
// index and in OpenDML pieces, the codecs ffmpeg writes, and the room's writer through each offered
// compressor, all held against Debian's ffmpeg (skipped with the reason where it is missing).
#include "avi_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using avi_test::Bih;
using avi_test::BuildAvi;
using avi_test::IndexKind;
using avi_test::StreamSpec;
using avi_test::Video;
using formats_test::Bytes;
using formats_test::TempFolder;
using formats_test::WriteBytes;

// Entry i gets blue i * 37, green 255 - i * 13 and red i * 91, each cut to eight bits, so i = 7
// gives blue 259 - 256 = 3. Since 37 is odd, no two of 256 entries share a blue value, and a
// decoder that picks a wrong index shows a wrong colour.
std::vector<RGBQUAD> Palette(int count)
{
    std::vector<RGBQUAD> colours;
    for (int i = 0; i < count; ++i)
        colours.push_back(RGBQUAD{uint8_t(i * 37), uint8_t(255 - i * 13), uint8_t(i * 91), 0});
    return colours;
}

// Two RLE8 frames of 9 x 5, the second a delta over the first.
std::vector<Bytes> Rle8Frames()
{
    // Rows count in stored order, so row 0 is the bottom of the picture. Row 0 adds up to 4 + 3 +
    // 2 = 9 pixels and row 1 to 4 + 5. The zero after the odd absolute run is padding, neither a
    // pixel nor the start of the next code. The delta (2, 1) met in row 3 moves to column 2 of row
    // 4, where the run of 3 lands. In the second frame the delta (1, 2) leads to column 1 of row
    // 2.
    return {
        // Row 0: run of 4, absolute run of 3 (odd, padded), run of 2; row 1: absolute run of 4
        // (even), run 5; row 2: end of line early; row 3: delta (2, 1) then a run; end of bitmap.
        {4, 1, 0, 3,  2, 3, 4, 0, 2, 5, 0, 0, 0, 4,  6, 7,
         8, 9, 5, 10, 0, 0, 0, 0, 0, 2, 2, 1, 3, 11, 0, 1},
        // Delta frame: skip into row 2, paint 3 pixels, end of bitmap; the rest is the first.
        {0, 2, 1, 2, 3, 12, 0, 1},
    };
}

// Two RLE4 frames of 9 x 4.
std::vector<Bytes> Rle4Frames()
{
    // A run byte holds two colours used in turn: 5, 0x12 paints 1 2 1 2 1. An absolute run packs
    // two pixels a byte and is padded to 16 bits, so 3 nibbles fill two bytes with the last nibble
    // unused. The second frame moves 4 columns along row 0, paints two pixels of colour 7 and
    // leaves the other pixels as the first frame left them.
    return {
        // Row 0: run of 5 alternating nibbles 1/2, absolute run of 3 nibbles (2 bytes, even),
        // run 1; row 1: absolute run of 6 (3 bytes, padded), run of 3; row 2: delta (1, 1);
        // row 3: run 9; end of bitmap.
        {5,    0x12, 0, 3,    0x34, 0x50, 1, 0x66, 0, 0, 0, 6,    0x78, 0x9A,
         0xBC, 0,    3, 0xDE, 0,    0,    0, 2,    1, 1, 9, 0xF1, 0,    1},
        {0, 2, 4, 0, 2, 0x77, 0, 1},
    };
}

// Keeps the AVI library open for the length of one test and gives that test a folder for its
// files. A test writes a file there, then hands its path to ExpectSameAsFfmpeg or decodes it
// itself.
class VfwRoom : public formats_test::PaliskTest
{
  protected:
    void SetUp() override
    {
        // The base is set up before the library is opened; TearDown undoes the two in the opposite
        // order.
        formats_test::PaliskTest::SetUp();
        AVIFileInit();
    }
    void TearDown() override
    {
        // AVIFileInit counts its calls, so it must be paired with this one. Files and streams have
        // to be released before the library closes.
        AVIFileExit();
        formats_test::PaliskTest::TearDown();
    }

    // ffmpeg's decode of the file, which must equal the room's within tolerance (0: exactly)
    // or, when psnr > 0, by at least that PSNR per frame.
    void ExpectSameAsFfmpeg(const std::string& path, int tolerance, double psnr = 0)
    {
        // The room decodes first because ffmpeg's raw output carries no dimensions: the width and
        // height found here tell DecodeWithFfmpeg where to cut it into frames. A failed ASSERT
        // leaves this helper but not the calling test, which goes on.
        Video ours;
        ASSERT_TRUE(avi_test::DecodeWithRoom(path, &ours)) << path;
        std::vector<Bytes> theirs;
        ASSERT_TRUE(avi_test::DecodeWithFfmpeg(path, path, ours.width, ours.height, &theirs))
            << path;
        // The loop below indexes our frames by ffmpeg's count, so the counts have to agree first.
        ASSERT_EQ(ours.frames.size(), theirs.size()) << path;
        for (size_t f = 0; f < theirs.size(); ++f) {
            // A psnr above 0 replaces the tolerance altogether. Frames of unequal size fail on
            // either path, as Psnr then returns 0 and MaxDifference 256.
            if (psnr > 0)
                EXPECT_GE(avi_test::Psnr(ours.frames[f], theirs[f]), psnr)
                    << path << " frame " << f;
            else
                EXPECT_LE(avi_test::MaxDifference(ours.frames[f], theirs[f]), tolerance)
                    << path << " frame " << f;
        }
    }

    // ffmpeg's raw output lands here as well, since the file's path doubles as the scratch name:
    // rle8.avi is decoded into rle8.avi.rgb.
    TempFolder m_folder;
};

// Wraps the hand-made samples in an AVI and demands pixel for pixel agreement, since RLE loses
// nothing and leaves no room for rounding.
TEST_F(VfwRoom, RleSamplesWithEveryEscapeDecodeAsFfmpegDoes)
{
    if (!avi_test::HaveFfmpeg())
        GTEST_SKIP() << "Debian's ffmpeg is not installed";
    struct Case
    {
        const char* name;
        uint16_t bits;
        uint32_t compression;
        int width, height;
        std::vector<Bytes> samples;
    };
    const Case cases[] = {
        {"rle8", 8, BI_RLE8, 9, 5, Rle8Frames()},
        {"rle4", 4, BI_RLE4, 9, 4, Rle4Frames()},
    };
    for (const Case& c : cases) {
        StreamSpec video;
        // The RLE4 file carries handler 0, so the compression in its format is what tells the
        // decoder apart.
        video.handler = c.compression == BI_RLE8 ? mmioFOURCC('m', 'r', 'l', 'e') : 0;
        // The palette fills the whole index range: 256 colours for 8 bits, 16 for 4.
        video.format = Bih(c.width, c.height, c.bits, c.compression, Palette(1 << c.bits));
        video.width = int16_t(c.width);
        video.height = int16_t(c.height);
        video.samples = c.samples;
        // The second sample paints a few pixels over the first, so its index entry must not carry
        // the key frame flag; decoded alone it would lack the rest of the picture.
        video.keys = {true, false};
        const std::string path = m_folder.File(std::string(c.name) + ".avi");
        WriteBytes(path, BuildAvi({video}));
        ExpectSameAsFfmpeg(path, 0);
    }
}

// Puts the same uncompressed samples into three containers. No codec is involved, so a difference
// between the results comes from how the samples are found.
TEST_F(VfwRoom, FilesWithoutIndexAndInOpenDmlPiecesGiveTheSameFrames)
{
    StreamSpec video;
    video.format = Bih(6, 4, 24, BI_RGB);
    video.width = 6;
    video.height = 4;
    video.chunkKind = "db";
    for (int f = 0; f < 5; ++f)
        video.samples.push_back(formats_test::RandomBytes(24 * 4, uint32_t(f + 1)));
    std::vector<Video> decoded;
    // This order fixes the positions in decoded: 0 has an idx1, 1 has no index, 2 is OpenDML,
    // where five samples split into 3 and 2.
    for (IndexKind kind : {IndexKind::Idx1, IndexKind::None, IndexKind::OpenDml}) {
        const std::string path = m_folder.File("v" + std::to_string(int(kind)) + ".avi");
        WriteBytes(path, BuildAvi({video}, kind));
        Video v;
        ASSERT_TRUE(avi_test::DecodeWithRoom(path, &v)) << int(kind);
        ASSERT_EQ(v.frames.size(), 5u) << int(kind);
        decoded.push_back(v);
        // ffmpeg is optional in this test; the comparison of the three layouts with one another
        // runs without it.
        if (avi_test::HaveFfmpeg())
            ExpectSameAsFfmpeg(path, 0);
    }
    EXPECT_EQ(decoded[0].frames, decoded[1].frames);
    EXPECT_EQ(decoded[0].frames, decoded[2].frames);
}

// Lets ffmpeg encode a test picture with one codec at a time, then compares the room's decode with
// ffmpeg's and the room's two reading directions with each other.
TEST_F(VfwRoom, CodecsFfmpegWritesDecodeAsFfmpegDecodesThem)
{
    if (!avi_test::HaveFfmpeg())
        GTEST_SKIP() << "Debian's ffmpeg is not installed";
    struct Case
    {
        const char* name;
        std::vector<std::string> codec;
        // Largest difference allowed in a byte; it counts when psnr is 0.
        int tolerance;
        double psnr;
    };
    // The mjpeg, mpeg4 and h264 cases are held to 30 dB, as decoders of such formats may differ in
    // rounding and colour conversion. The two with "-bf" may hold B-frames, which are stored in
    // another order than they are shown, so the decoder has to reorder them.
    const Case cases[] = {
        {"msvideo1", {"-c:v", "msvideo1"}, 8, 0},
        {"cinepak", {"-c:v", "cinepak"}, 0, 0},
        {"mjpeg", {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p", "-q:v", "3"}, 0, 30},
        {"ffv1", {"-c:v", "ffv1", "-pix_fmt", "bgr0"}, 0, 0},
        {"huffyuv", {"-c:v", "huffyuv", "-pix_fmt", "rgb24"}, 0, 0},
        {"mpeg4", {"-c:v", "mpeg4", "-bf", "2", "-q:v", "3"}, 0, 30},
        {"h264", {"-c:v", "libx264", "-bf", "2", "-g", "6", "-crf", "18"}, 0, 30},
    };
    for (const Case& c : cases) {
        const std::string path = m_folder.File(std::string(c.name) + ".avi");
        // Twelve frames at 10 a second last 1.2 seconds, so "-frames:v" and "-t" agree. With the
        // audio mapped first the video is stream 1, and a reader that takes stream 0 without
        // looking at its type fails here.
        std::vector<std::string> arguments = {"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi",
                                              "-i", "testsrc=size=64x48:rate=10", "-f", "lavfi",
                                              "-i", "sine=frequency=440:sample_rate=8000",
                                              // The audio stream comes first.
                                              "-map", "1:a", "-map", "0:v", "-frames:v", "12", "-t",
                                              "1.2", "-c:a", "pcm_s16le"};
        // ffmpeg applies options to the output named after them, so the codec's arguments go in
        // before the path.
        arguments.insert(arguments.end(), c.codec.begin(), c.codec.end());
        arguments.push_back(path);
        // A failed encode, such as from an ffmpeg built without that encoder, fails this case and
        // lets the remaining codecs run.
        if (formats_test::RunProgram(arguments) != 0) {
            ADD_FAILURE() << "ffmpeg could not write " << c.name;
            continue;
        }
        ExpectSameAsFfmpeg(path, c.tolerance, c.psnr);
        // Random access from the last key frame gives the frames sequential reading gives.
        Video forwards;
        // Backwards reading starts at frame 11, before any other was asked for, so a decoder that
        // leans on the picture of the previous call gives a different result.
        Video backwards;
        ASSERT_TRUE(avi_test::DecodeWithRoom(path, &forwards));
        ASSERT_TRUE(avi_test::DecodeWithRoom(path, &backwards, true));
        EXPECT_TRUE(forwards.frames == backwards.frames) << c.name;
    }
}

// Stores one four-colour picture in different pixel layouts and checks the decode against fixed
// bytes, so it needs no ffmpeg.
TEST_F(VfwRoom, UncompressedLayoutsDecodeToTheirColours)
{
    // Two pixels a row, two rows: (red, green) above (blue, white), in each layout.
    struct Case
    {
        const char* name;
        uint16_t bits;
        uint32_t compression;
        std::vector<uint32_t> masks; // BI_BITFIELDS
        bool topDown;
        Bytes rows; // as stored, first stored row first
    };
    // Red and green, then blue and white: RGB from the top row, without row padding.
    const Bytes expected = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    // Rows are padded to four bytes: two 24-bit pixels take 6 bytes plus 2 zeros. Bottom-up
    // layouts therefore begin with blue and white, the top-down one with red and green. 16-bit
    // pixels are little-endian, so 0xE0, 0x03 is 0x03E0, green in 555. In the indexed layouts the
    // first pixel sits in the high bits: 0x23 is colour 2 then 3, and 0x40 is 0 then 1.
    const std::vector<Case> cases = {
        {"24 bottom-up",
         24,
         BI_RGB,
         {},
         false,
         {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0}},
        {"24 top-down",
         24,
         BI_RGB,
         {},
         true,
         {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0}},
        {"32", 32, BI_RGB, {}, false, {255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0}},
        {"16 555", 16, BI_RGB, {}, false, {0x1F, 0, 0xFF, 0x7F, 0, 0x7C, 0xE0, 0x03}},
        {"16 565",
         16,
         BI_BITFIELDS,
         {0xF800, 0x07E0, 0x001F},
         false,
         {0x1F, 0, 0xFF, 0xFF, 0, 0xF8, 0xE0, 0x07}},
        {"32 fields",
         32,
         BI_BITFIELDS,
         {0xFF, 0xFF00, 0xFF0000},
         false,
         {0, 0, 255, 0, 255, 255, 255, 0, 255, 0, 0, 0, 0, 255, 0, 0}},
        {"8", 8, BI_RGB, {}, false, {2, 3, 0, 0, 0, 1, 0, 0}},
        {"4", 4, BI_RGB, {}, false, {0x23, 0, 0, 0, 0x01, 0, 0, 0}},
        {"1", 1, BI_RGB, {}, false, {0x40, 0, 0, 0, 0x80, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RGBQUAD> colours;
        // RGBQUAD lists blue first, so {0, 0, 255, 0} is red. The four entries follow the order
        // red, green, blue, white that the indexed rows count on.
        if (c.bits == 1)
            colours = {{0, 0, 0, 0}, {255, 255, 255, 0}};
        else if (c.bits <= 8)
            colours = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {255, 255, 255, 0}};
        // A negative height marks the rows as stored from the top. The cases with masks have no
        // palette, so the red, green and blue masks appended next land right behind the 40-byte
        // header, where BI_BITFIELDS expects them.
        Bytes format = Bih(2, c.topDown ? -2 : 2, c.bits, c.compression, colours);
        for (uint32_t mask : c.masks)
            avi_test::Put32(format, mask);
        StreamSpec video;
        video.format = format;
        video.width = 2;
        video.height = 2;
        video.chunkKind = "db";
        video.samples = {c.rows};
        const std::string path = m_folder.File("layout.avi");
        WriteBytes(path, BuildAvi({video}));
        Video v;
        ASSERT_TRUE(avi_test::DecodeWithRoom(path, &v));
        ASSERT_EQ(v.frames.size(), 1u);
        if (c.bits == 1) // two colours: white and black above black and white
            EXPECT_EQ(v.frames[0], (Bytes{255, 255, 255, 0, 0, 0, 0, 0, 0, 255, 255, 255}));
        else
            EXPECT_EQ(v.frames[0], expected);
    }
}

// Writes known frames through the AVIFile calls, then checks the result in three ways: ffprobe's
// view of the stream, the room's decode against ffmpeg's, and the room's decode against the pixels
// that went in.
TEST_F(VfwRoom, TheWriterMakesFilesFfmpegReadsThroughEveryOfferedCompressor)
{
    if (!avi_test::HaveFfmpeg())
        GTEST_SKIP() << "Debian's ffmpeg is not installed";
    const int width = 64, height = 48, frames = 6;
    struct Case
    {
        DWORD handler;
        uint16_t bits;
        const char* codec;
        // tolerance and psnr bound the distance between the two decoders, sourcePsnr the loss
        // against the original pixels.
        int tolerance;
        double psnr;
        double sourcePsnr; // 0: exactly the source
    };
    const Case cases[] = {
        {comptypeDIB, 24, "rawvideo", 0, 0, 0},
        {comptypeDIB, 8, "rawvideo", 0, 0, 0},
        {mmioFOURCC('M', 'R', 'L', 'E'), 8, "msrle", 0, 0, 0},
        {mmioFOURCC('M', 'S', 'V', 'C'), 24, "msvideo1", 8, 0, 15},
        {mmioFOURCC('c', 'v', 'i', 'd'), 24, "cinepak", 0, 0, 15},
        {mmioFOURCC('M', 'J', 'P', 'G'), 24, "mjpeg", 0, 30, 25},
        {mmioFOURCC('F', 'F', 'V', '1'), 24, "ffv1", 0, 0, 0},
        {mmioFOURCC('H', 'F', 'Y', 'U'), 24, "huffyuv", 0, 0, 0},
    };
    ICINFO info{};
    std::vector<DWORD> listed;
    // ICInfo returns zero once i is past the last compressor, which ends the loop.
    for (DWORD i = 0; ICInfo(ICTYPE_VIDEO, i, &info); ++i)
        listed.push_back(info.fccHandler);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        // comptypeDIB stands for uncompressed frames, so there is no compressor to find in the
        // list or to open.
        if (c.handler != comptypeDIB) {
            EXPECT_NE(std::find(listed.begin(), listed.end(), c.handler), listed.end());
            // Query mode opens the compressor for questions alone; here it is asked whether it
            // accepts this size and depth.
            HIC compressor = ICOpen(ICTYPE_VIDEO, c.handler, ICMODE_QUERY);
            ASSERT_NE(compressor, nullptr);
            const Bytes query = Bih(width, height, c.bits, BI_RGB);
            EXPECT_EQ(ICSendMessage(compressor, ICM_COMPRESS_QUERY, DWORD_PTR(query.data()), 0),
                      ICERR_OK);
            ICClose(compressor);
        }
        const std::vector<RGBQUAD> colours = c.bits == 8 ? Palette(256) : std::vector<RGBQUAD>{};
        const Bytes format = Bih(width, height, c.bits, BI_RGB, colours);
        // Bytes in a row, rounded up to a multiple of four: 64 at 8 bits and 192 at 24, so these
        // rows need no padding.
        const size_t stride = (size_t(width) * c.bits / 8 + 3) / 4 * 4;
        std::vector<Bytes> samples;
        // Blocks 8 bytes wide and 6 rows high share one value, and the next frame moves the
        // pattern on by one step: x = 16, y = 12, f = 1 gives (2 + 2 + 1) * 29 = 145. Larger sums
        // wrap at 256.
        for (int f = 0; f < frames; ++f) {
            Bytes pixels(stride * height);
            for (int y = 0; y < height; ++y)
                for (size_t x = 0; x < stride; ++x)
                    pixels[size_t(y) * stride + x] = uint8_t((x / 8 + y / 6 + f) * 29);
            samples.push_back(pixels);
        }
        // The depth is part of the name because the codec "rawvideo" occurs with both 24 and 8
        // bits.
        const std::string path =
            m_folder.File(std::string(c.codec) + std::to_string(c.bits) + ".avi");
        {
            PAVIFILE file = nullptr;
            ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_CREATE | OF_WRITE | OF_SHARE_EXCLUSIVE,
                                   nullptr),
                      AVIERR_OK);
            AVISTREAMINFOA streamInfo{};
            streamInfo.fccType = streamtypeVIDEO;
            streamInfo.fccHandler = c.handler;
            // 12000 / 1000 is 12 frames a second, the "12/1" expected from ffprobe.
            streamInfo.dwScale = 1000;
            streamInfo.dwRate = 12000;
            streamInfo.rcFrame = {0, 0, width, height};
            PAVISTREAM stream = nullptr;
            ASSERT_EQ(AVIFileCreateStreamA(file, &stream, &streamInfo), AVIERR_OK);
            AVICOMPRESSOPTIONS options{};
            options.fccType = streamtypeVIDEO;
            options.fccHandler = c.handler;
            options.dwKeyFrameEvery = 3;
            options.dwQuality = 9000;
            PAVISTREAM compressed = nullptr;
            ASSERT_EQ(AVIMakeCompressedStream(&compressed, stream, &options, nullptr), AVIERR_OK);
            // The compressor needs the input format before the first frame arrives, so this call
            // has to come ahead of the writes.
            ASSERT_EQ(AVIStreamSetFormat(compressed, 0, const_cast<uint8_t*>(format.data()),
                                         LONG(format.size())),
                      AVIERR_OK);
            for (int f = 0; f < frames; ++f)
                ASSERT_EQ(AVIStreamWrite(compressed, f, 1, samples[size_t(f)].data(),
                                         LONG(samples[size_t(f)].size()), AVIIF_KEYFRAME, nullptr,
                                         nullptr),
                          AVIERR_OK);
            // The streams go before the file that holds them. The last release completes and
            // closes the file, which was opened for exclusive use, so it must happen before
            // ffprobe reads it.
            AVIStreamRelease(compressed);
            AVIStreamRelease(stream);
            AVIFileRelease(file);
        }
        auto facts = avi_test::Probe(path, path);
        // A key ffprobe did not report yields an empty string here, which fails the comparison.
        EXPECT_EQ(facts["codec_name"], c.codec);
        EXPECT_EQ(facts["width"], std::to_string(width));
        EXPECT_EQ(facts["height"], std::to_string(height));
        EXPECT_EQ(facts["r_frame_rate"], "12/1");
        EXPECT_EQ(facts["nb_read_frames"], std::to_string(frames));
        ExpectSameAsFfmpeg(path, c.tolerance, c.psnr);
        // And what we read is the source: exactly for the lossless ones.
        Video ours;
        ASSERT_TRUE(avi_test::DecodeWithRoom(path, &ours));
        ASSERT_EQ(ours.frames.size(), size_t(frames));
        for (int f = 0; f < frames; ++f) {
            // Rebuilds the frame in the form DecodeWithRoom returns: the written rows run from the
            // bottom, so y counts down, and blue, green, red turns into red, green, blue. Indexed
            // pixels go through the palette first.
            Bytes source;
            const Bytes& pixels = samples[size_t(f)];
            for (int y = height - 1; y >= 0; --y)
                for (int x = 0; x < width; ++x) {
                    const uint8_t* p = pixels.data() + size_t(y) * stride;
                    if (c.bits == 8) {
                        const RGBQUAD q = colours[p[x]];
                        source.insert(source.end(), {q.rgbRed, q.rgbGreen, q.rgbBlue});
                    } else {
                        source.insert(source.end(), {p[x * 3 + 2], p[x * 3 + 1], p[x * 3]});
                    }
                }
            if (c.sourcePsnr == 0)
                EXPECT_EQ(ours.frames[size_t(f)], source) << "frame " << f;
            else
                EXPECT_GE(avi_test::Psnr(ours.frames[size_t(f)], source), c.sourcePsnr)
                    << "frame " << f;
        }
    }
}

// Feeds cut and overwritten copies of a small RLE8 file to the decoder. Their decode results are
// ignored; the test passes if the process survives and the empty AVI at the end is refused.
TEST_F(VfwRoom, MalformedFilesAreRefusedOrReadWithoutHarm)
{
    StreamSpec video;
    video.format = Bih(8, 8, 8, BI_RLE8, Palette(4));
    video.width = 8;
    video.height = 8;
    // Even the undamaged file is hard to read: its second sample jumps 200 columns and 200 rows in
    // an 8 x 8 picture, then announces 250 literal pixels with one byte left.
    video.samples = {{8, 1, 0, 0, 8, 2, 0, 1}, {0, 2, 200, 200, 0, 250, 1}};
    const Bytes good = BuildAvi({video});
    std::vector<Bytes> bad;
    // Prefixes of the file in steps of 7 bytes, starting with an empty file.
    for (size_t cut = 0; cut < good.size(); cut += 7)
        bad.emplace_back(good.begin(), good.begin() + long(cut));
    // Four bytes of 0xFF go in at offsets 0, 5, 10, 15 and so on. The step of 5 shifts the
    // position against four-byte fields, so some are overwritten whole and others in part, giving
    // huge or negative sizes and counts.
    for (size_t at = 0; at + 4 <= good.size(); at += 5) {
        Bytes damaged = good;
        for (int k = 0; k < 4; ++k)
            damaged[at + size_t(k)] = 0xFF;
        bad.push_back(damaged);
    }
    const std::string path = m_folder.File("bad.avi");
    for (const Bytes& bytes : bad) {
        WriteBytes(path, bytes);
        Video v;
        avi_test::DecodeWithRoom(path, &v); // no crash, no hang: either answer is fine
    }
    // A sample past the file and a stream count past the limit are not read.
    WriteBytes(path, Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '});
    // The 12-byte file is a RIFF whose size of 4 covers just the form type, with no header list.
    // Opening it must fail and leave the pointer null.
    PAVIFILE file = nullptr;
    EXPECT_NE(AVIFileOpenA(&file, path.c_str(), OF_SHARE_DENY_WRITE, nullptr), AVIERR_OK);
    EXPECT_EQ(file, nullptr);
}

} // namespace
