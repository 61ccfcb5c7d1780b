// The MNG and PNG format object: hand-built chunk streams read into frame sets, the bytes the
// writer gives, write-then-read round trips, the sample MNG files and single PNG files.
#include "png_test_support.h"

#include <formats/png_format.h>

#include <model/frame.h>
#include <model/frame_canvas.h>
#include <model/frame_set.h>
#include <model/layer.h>

#include <vdibcore/status_control_block.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace formats_test;

namespace {

// Mng puts these eight bytes in front of its chunks, and the writer tests compare the start of a
// saved file with them. The loops that walk a file chunk by chunk start at offset 8 for the same
// reason.
const Bytes kMngSignature = {0x8A, 'M', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Wraps AppendBE32 so that a number can stand as one element of a Concat list. The highest byte
// comes first: BE32(1000) gives 0, 0, 3, 0xE8.
Bytes BE32(uint32_t value)
{
    Bytes out;
    AppendBE32(out, value);
    return out;
}

// The long form holds seven 32-bit fields, 28 bytes, and the short form stops after the first
// three, 12 bytes. ticks is the number of ticks per second, which decides how the reader turns
// FRAM delays into frame delays.
Bytes Mhdr(uint32_t width, uint32_t height, uint32_t ticks, bool shortForm = false)
{
    Bytes data = Concat({BE32(width), BE32(height), BE32(ticks)});
    // The last field is the profile: the tests expect the reader to give 1 for the long form and 0
    // where the field is absent.
    if (!shortForm)
        data = Concat({data, BE32(0), BE32(0), BE32(0), BE32(1)});
    return Chunk("MHDR", data);
}

// An embedded 8-bit RGB image (IHDR to IEND) whose pixel (x, y) is colour(x, y).
Bytes EmbeddedRgb(uint32_t width, uint32_t height, uint32_t salt)
{
    // Collects the unpacked scanlines, which are deflated as one IDAT. A row takes 1 + 3 * width
    // bytes.
    Bytes raw;
    for (uint32_t y = 0; y < height; ++y) {
        // PNG puts a filter type in front of each scanline; 0 means the bytes that follow are the
        // plain samples.
        raw.push_back(0);
        for (uint32_t x = 0; x < width; ++x) {
            // Noise gives the same colour for the same x, y and salt, so ExpectedRgb can work out
            // the picture again without decoding anything. Both must unpack the value alike.
            const uint32_t c = test_dibs::Noise(x, y, salt);
            raw.insert(raw.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        }
    }
    // Depth 8 and colour type 2 make it RGB. There is no PNG signature, because an image inside an
    // MNG stream starts directly with its IHDR.
    return Concat({Ihdr(width, height, 8, 2), Chunk("IDAT", Deflate(raw)), Chunk("IEND", {})});
}

// Builds ten bytes: the mode, the end byte of an empty name, four change bytes and the delay. The
// first change byte is 2, which asks for a new delay from here on; the other three are 0, so no
// further fields follow.
Bytes Fram(uint8_t mode, uint32_t delay)
{
    return Chunk("FRAM", Concat({{mode, 0, 2, 0, 0, 0}, BE32(delay)}));
}

// Gives the full ten-byte form: two single bytes, then two 32-bit numbers. The reader tests also
// use a one-byte TERM and expect the lengths from 2 to 9 to be refused.
Bytes Term(uint8_t action, uint8_t after, uint32_t delay, uint32_t iterations)
{
    return Chunk("TERM", Concat({{action, after}, BE32(delay), BE32(iterations)}));
}

// Joins the chunks exactly as given, without checking order or adding a MEND. The tests of
// malformed streams depend on that.
Bytes Mng(std::initializer_list<Bytes> chunks)
{
    Bytes out = kMngSignature;
    for (const Bytes& chunk : chunks)
        out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

// Top row first: red, green, blue and mask per pixel (255 without a mask).
std::vector<uint32_t> PixelsOf(MemoryHandle image, MemoryHandle mask)
{
    // Works on copies of the blocks' bytes, so neither handle is changed or freed here.
    const Bytes imageBytes = test_dibs::BlockBytes(image);
    const Bytes maskBytes = mask ? test_dibs::BlockBytes(mask) : Bytes();
    const BITMAPINFOHEADER header = test_dibs::HeaderOf(imageBytes);
    std::vector<uint32_t> pixels;
    // Counts up to biHeight, so the image must have a positive height; a negative one would give
    // an empty list.
    for (int32_t y = 0; y < header.biHeight; ++y) {
        for (int32_t x = 0; x < header.biWidth; ++x) {
            const uint32_t bgr = test_dibs::PixelAt(imageBytes, x, y);
            const uint32_t alpha = maskBytes.empty() ? 255 : test_dibs::PixelAt(maskBytes, x, y);
            // Packs a pixel as 0xRRGGBBAA. Colour 0x0A141E with no mask becomes 0x0A141EFF. The
            // mask value is put in as it is, so it has to lie within 0 to 255 or it would spill
            // into the blue byte.
            pixels.push_back((bgr & 0xFFFFFF) << 8 | alpha);
        }
    }
    return pixels;
}

// Gives what PixelsOf should return for an EmbeddedRgb image of the same size and salt, with alpha
// 255 throughout. Callers that expect a clip clear the alpha of the cut pixels afterwards.
std::vector<uint32_t> ExpectedRgb(uint32_t width, uint32_t height, uint32_t salt)
{
    std::vector<uint32_t> pixels;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t c = test_dibs::Noise(x, y, salt);
            pixels.push_back((c & 0xFFFFFF) << 8 | 255);
        }
    }
    return pixels;
}

// A frame with one 24-bit layer of noise and, with a mask, every third pixel transparent.
CAnimFrame* NoiseFrame(int32_t width, int32_t height, uint32_t salt, bool withMask, int delay)
{
    auto* frame = new CAnimFrame;
    CLayer* layer = GetLayerFactory()->NewLayer();
    // Spec of a 24-bit image. Its colour is the one EmbeddedRgb would use for the same salt, cut
    // to 24 bits.
    test_dibs::DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = 24;
    spec.pixel = [salt](int64_t x, int64_t y) { return test_dibs::Noise(x, y, salt) & 0xFFFFFF; };
    layer->SetImage(test_dibs::MakeDib(spec));
    if (withMask) {
        test_dibs::DibSpec maskSpec;
        maskSpec.width = width;
        maskSpec.height = height;
        maskSpec.bits = 8;
        maskSpec.colours = test_dibs::GreyRamp();
        // Mask value 0 is transparent and 255 opaque. Pixels (0, 0), (2, 1) and (1, 2) are among
        // those left out, so the holes run diagonally and a shifted or flipped mask would show.
        maskSpec.pixel = [](int64_t x, int64_t y) { return (x + y) % 3 == 0 ? 0u : 255u; };
        layer->SetMask(test_dibs::MakeDib(maskSpec));
    }
    // Right and bottom lie one past the last pixel, so the rectangle has exactly the image's size.
    // Position and bounds are the same, which leaves the layer unscaled and at the origin.
    const RECT whole = {0, 0, width, height};
    layer->SetPosition(whole);
    layer->SetBounds(whole);
    layer->SetCanvas(frame);
    // EXPECT is used here and not ASSERT because ASSERT can return only from a function without a
    // result, and this one returns the frame.
    EXPECT_TRUE(frame->AddLayer(layer));
    EXPECT_EQ(frame->GetLayers().SetCurrent(0), VE_SUCCESS);
    frame->SetDelay(delay);
    return frame;
}

// Fixture shared by the tests. ReadMng goes through a file in the temporary folder and ReadPath,
// which leaves the header, termination and time of the last read in members; WriteSet is the
// counterpart for writing. A round trip calls WriteSet and then ReadPath with a second frame set.
class MngFormat : public PaliskTest
{
  protected:
    void TearDown() override
    {
        // Members are destroyed only after TearDown has run. The set is let go first so that its
        // image blocks are gone when the base class does its part.
        m_frames.reset();
        PaliskTest::TearDown();
    }

    // Opens and reads a file into the caller's set and returns the first failure. When Open fails
    // it returns before the members are assigned, so they still hold the values of an earlier
    // read.
    VeloqErrorCode ReadPath(const std::string& path, CFrameSet* frames,
                            StreamMode mode = StreamMode::Reading)
    {
        CPngFormat format(frames);
        VeloqErrorCode code = format.Open(path.c_str(), mode);
        if (code != VE_SUCCESS)
            return code;
        WORD depth = 0;
        code = format.Read(&depth);
        // Checked whatever code Read gave, so a read that fails part of the way must report 24
        // bits as well.
        EXPECT_EQ(depth, 24);
        // The format object ends with this method, so the tests get copies of what it learned from
        // the stream.
        m_header = format.GetHeader();
        m_term = format.GetTermination();
        m_time = format.GetTimeStamp();
        return code;
    }
    // Starts each read with a new set, so frame counts do not add up over several calls in one
    // test. Pointers into the former set must not be used after a second call.
    VeloqErrorCode ReadMng(const Bytes& bytes, StreamMode mode = StreamMode::Reading)
    {
        m_frames = std::make_unique<CFrameSet>();
        WriteBytes(m_folder.File("in.mng"), bytes);
        return ReadPath(m_folder.File("in.mng"), m_frames.get(), mode);
    }
    // Returns the code of Open or Write. Without a stamp the time is left to the writer, and
    // without a progress block nothing can stop the save.
    VeloqErrorCode WriteSet(CFrameSet* frames, const std::string& path,
                            const CPngFormat::TimeStamp* stamp = nullptr,
                            StatusControlBlock* progress = nullptr)
    {
        CPngFormat format(frames);
        VeloqErrorCode code = format.Open(path.c_str(), StreamMode::Writing, progress);
        if (code != VE_SUCCESS)
            return code;
        if (stamp)
            format.SetTimeStamp(*stamp);
        code = format.Write();
        // Closes the file before returning, because the callers read the same path straight
        // afterwards.
        format.Close();
        return code;
    }

    // Three frames with delays 7, 20 and 3, texts, background and play count.
    std::unique_ptr<CFrameSet> ThreeFrames(int16_t playCount, BYTE transparent)
    {
        // Only the middle frame gets a mask and only the last a comment. The expected chunk list
        // depends on this: one image with alpha, and one extra tEXt inside the third image.
        auto frames = std::make_unique<CFrameSet>();
        frames->SetSize(5, 4);
        frames->SetPlayCount(playCount);
        frames->SetBackgroundColour(RGB(10, 200, 30));
        frames->SetTransparentFlag(transparent);
        frames->SetInfoText1(CString("the title"));
        frames->SetInfoText2(CString("an author"));
        frames->SetInfoText3(CString("a description"));
        // Three different delays, none of them the default of 10, so a lost delay or swapped
        // frames would be noticed.
        const int delays[3] = {7, 20, 3};
        for (int i = 0; i < 3; ++i) {
            // The salt is the index plus one, which gives each frame its own picture.
            CAnimFrame* frame = NoiseFrame(5, 4, uint32_t(i + 1), i == 1, delays[i]);
            if (i == 2)
                frame->SetComment(CString("third frame"));
            EXPECT_EQ(frames->AppendFrame(frame), VE_SUCCESS);
        }
        return frames;
    }

    TempFolder m_folder;
    // Starts as an empty set so that a test can hand it to a format object without calling ReadMng
    // first.
    std::unique_ptr<CFrameSet> m_frames = std::make_unique<CFrameSet>();
    // What the last read found in MHDR, TERM and tIME. The values mean something only after a
    // ReadPath whose Open succeeded.
    CPngFormat::Header m_header;
    CPngFormat::Termination m_term;
    CPngFormat::TimeStamp m_time;
};

// ---------------------------------------------------------------------------------------------
// Reading hand-built streams

TEST_F(MngFormat, ReadsFramesWithDelaysDisposalAndSettings)
{
    // The first image comes before the FRAM and the second after it, so one stream shows both the
    // defaults and the changed settings. BACK holds 16-bit samples whose high and low bytes
    // differ, to tell which of the two is used.
    const Bytes file =
        Mng({Mhdr(3, 2, 100), Term(3, 0, 0, 5), Chunk("BACK", {0x12, 0x34, 0x00, 0x56, 0xAB, 0x78}),
             Chunk("tEXt", Concat({Bytes{'T', 'i', 't', 'l', 'e', 0}, {'A', 'b'}})),
             Chunk("tEXt", Concat({Bytes{'T', 'i', 't', 'l', 'e', 0}, {'C'}})),
             Chunk("tEXt", Bytes{'A', 'u', 't', 'h', 'o', 'r', 0, 0xE9}),
             Chunk("tIME", {0x07, 0xEA, 12, 27, 4, 5, 6}), EmbeddedRgb(3, 2, 1), Fram(4, 25),
             EmbeddedRgb(3, 2, 2), Chunk("MEND", {})});
    ASSERT_EQ(ReadMng(file), VE_SUCCESS);
    CFrameSet& frames = *m_frames;
    EXPECT_EQ(frames.GetWidth(), 3);
    EXPECT_EQ(frames.GetHeight(), 2);
    EXPECT_EQ(frames.GetPlayCount(), 5);
    // The low byte of each 16-bit sample counts: 0x1234 gives 0x34, 0x0056 gives 0x56 and 0xAB78
    // gives 0x78.
    EXPECT_EQ(frames.GetBackgroundColour(), RGB(0x34, 0x56, 0x78));
    // Two chunks with the same keyword are joined with a line break rather than the second
    // replacing the first.
    EXPECT_EQ(std::string(frames.GetInfoText1()), "Ab\r\nC");
    // PNG text is Latin-1, so the single byte 0xE9 has to come out as the two UTF-8 bytes C3 A9.
    EXPECT_EQ(std::string(frames.GetInfoText2()), "\xC3\xA9");
    EXPECT_EQ(frames.GetTransparentFlag(), 0) << "the last framing mode was 4";
    EXPECT_TRUE(frames.UsesGlobalPalette(1));
    // The year is a 16-bit number: 0x07EA is 2026.
    EXPECT_EQ(m_time.year, 2026);
    EXPECT_EQ(m_time.month, 12);
    EXPECT_EQ(m_time.second, 6);
    EXPECT_EQ(m_header.profile, 1u);
    ASSERT_EQ(frames.GetFrameCount(), 2);
    EXPECT_EQ(frames.GetFrame(0)->GetDelay(), 10) << "no delay given yet";
    EXPECT_EQ(frames.GetFrame(0)->GetImage()->GetDisposal(), 2) << "framing mode 1";
    EXPECT_EQ(frames.GetFrame(1)->GetDelay(), 25);
    EXPECT_EQ(frames.GetFrame(1)->GetImage()->GetDisposal(), 1);
    for (int i = 0; i < 2; ++i) {
        const CAnimFrame* frame = frames.GetFrame(i);
        EXPECT_EQ(PixelsOf(frame->GetLayerImageHandle(), frame->GetLayerMaskHandle()),
                  ExpectedRgb(3, 2, uint32_t(i + 1)));
        EXPECT_EQ(frame->GetImage()->GetPartWidth(), 3);
    }
}

TEST_F(MngFormat, ShortHeaderSwapsRedAndBlueAndForcesActions)
{
    // The 12-byte MHDR selects different rules for the rest of the stream. The BACK samples 1, 2,
    // 3 must come out as RGB(3, 2, 1), where the long form would keep them in order.
    ASSERT_EQ(
        ReadMng(Mng({Mhdr(2, 2, 100, true), Term(0, 1, 0, 2), Chunk("BACK", {0, 1, 0, 2, 0, 3}),
                     EmbeddedRgb(2, 2, 1), Chunk("MEND", {})})),
        VE_SUCCESS);
    EXPECT_TRUE(m_header.shortForm);
    EXPECT_EQ(m_header.profile, 0u);
    EXPECT_EQ(m_header.layerCount, 0u);
    // The stream says action 0 and after-action 1; with the short header both are reported as 3.
    EXPECT_EQ(m_term.action, 3);
    EXPECT_EQ(m_term.afterIterations, 3);
    // Checks all three channels, so that green staying in place is tested along with the swap of
    // the other two.
    EXPECT_EQ(m_frames->GetBackgroundColour(), RGB(3, 2, 1));
    EXPECT_EQ(m_frames->GetFrameCount(), 1);
}

TEST_F(MngFormat, RefusesMalformedAndMisplacedChunks)
{
    const Bytes image = EmbeddedRgb(1, 1, 1);
    const Bytes end = Chunk("MEND", {});
    // Pairs a damaged stream with the exact code expected. Misplaced chunks give the order code,
    // most wrong lengths the corrupt-chunk code, and a stream that ends where an image or MEND
    // should go on gives a read error. The cut image lacks six bytes, so its IEND breaks off in
    // the middle of the chunk type.
    struct Case
    {
        const char* what;
        Bytes file;
        VeloqErrorCode code;
    } cases[] = {
        {"second MHDR", Mng({Mhdr(1, 1, 100), Mhdr(1, 1, 100), end}), VE_PNG_CHUNK_ORDER},
        {"MEND first", Mng({end}), VE_PNG_CHUNK_ORDER},
        {"MHDR of 13", Mng({Chunk("MHDR", Bytes(13)), end}), VE_PNG_CORRUPT_CHUNK},
        {"MEND of 1", Mng({Mhdr(1, 1, 100), Chunk("MEND", {0})}), VE_PNG_CORRUPT_CHUNK},
        {"tIME of 6", Mng({Mhdr(1, 1, 100), Chunk("tIME", Bytes(6)), end}), VE_PNG_CORRUPT_CHUNK},
        {"tIME of 8", Mng({Mhdr(1, 1, 100), Chunk("tIME", Bytes(8)), end}), VE_PNG_CORRUPT_CHUNK},
        {"BACK of 5", Mng({Mhdr(1, 1, 100), Chunk("BACK", Bytes(5)), end}), VE_PNG_CORRUPT_CHUNK},
        {"PLTE of 4", Mng({Mhdr(1, 1, 100), Chunk("PLTE", Bytes(4)), end}), VE_NOT_PNG},
        {"text without keyword end", Mng({Mhdr(1, 1, 100), Chunk("tEXt", {'T'}), end}),
         VE_PNG_CORRUPT_CHUNK},
        {"length past the file", Mng({Mhdr(1, 1, 100), BE32(1000), Bytes{'a', 'b', 'c', 'd'}}),
         VE_PNG_CORRUPT_CHUNK},
        {"other signature", Concat({{0x8A, 'J', 'N', 'G', '\r', '\n', 0x1A, '\n'}, end}),
         VE_NOT_PNG},
        {"short signature", Bytes{0x8A, 'M', 'N'}, VE_NOT_PNG},
        {"no MEND", Mng({Mhdr(1, 1, 100), image}), VE_FILE_READ},
        {"CRC field cut",
         Concat({Mng({Mhdr(1, 1, 100)}), Bytes{0, 0, 0, 0, 'x', 'x', 'x', 'x', 1}}), VE_NOT_PNG},
        {"embedded image cut", Mng({Mhdr(1, 1, 100), Bytes(image.begin(), image.end() - 6)}),
         VE_FILE_READ},
    };
    // Only 1 and 10 bytes are accepted as lengths for TERM in these tests; the loop covers what
    // lies between.
    for (int length = 2; length <= 9; ++length)
        EXPECT_EQ(ReadMng(Mng({Mhdr(1, 1, 100), Chunk("TERM", Bytes(size_t(length))), end})),
                  VE_PNG_CORRUPT_CHUNK)
            << "TERM of " << length;
    for (const Case& c : cases)
        EXPECT_EQ(ReadMng(c.file), c.code) << c.what;
    // A failed read keeps the frames made before it.
    EXPECT_EQ(ReadMng(Mng({Mhdr(1, 1, 100), image, Mhdr(1, 1, 100)})), VE_PNG_CHUNK_ORDER);
    // m_frames is the set of the latest ReadMng, so the count of 1 is the image that stood before
    // the second MHDR.
    EXPECT_EQ(m_frames->GetFrameCount(), 1);
}

TEST_F(MngFormat, AcceptsWrongChecksumsUnknownChunksAndShortForms)
{
    // Passed to Chunk in place of the computed checksum. The read must succeed even so, for a tIME
    // as well as for the closing MEND.
    const uint32_t wrong = 0xDEADBEEF;
    // The three FRAM chunks build on each other: mode 1 alone, mode 1 with delay 4, then mode 3
    // alone. The image follows the last one, so it gets mode 3 together with the delay of 4 set
    // before.
    const Bytes file = Mng({Mhdr(1, 1, 100), Chunk("TERM", {2}),
                            Chunk("tIME", {0x07, 0xD0, 1, 2, 3, 4, 5}, &wrong),
                            Chunk("xxXx", Bytes(300, 7)), Chunk("FRAM", {1}), Fram(1, 4),
                            Chunk("FRAM", {3}), EmbeddedRgb(1, 1, 1), Chunk("MEND", {}, &wrong)});
    // Both modes have to give the same result for the same stream.
    for (StreamMode mode : {StreamMode::Reading, StreamMode::ReadingKeepTotals}) {
        ASSERT_EQ(ReadMng(file, mode), VE_SUCCESS);
        EXPECT_EQ(m_term.action, 2);
        EXPECT_EQ(m_time.year, 2000);
        ASSERT_EQ(m_frames->GetFrameCount(), 1);
        EXPECT_EQ(m_frames->GetFrame(0)->GetDelay(), 4) << "a FRAM of only the mode keeps it";
        EXPECT_EQ(m_frames->GetFrame(0)->GetImage()->GetDisposal(), 1) << "framing mode 3";
    }
}

TEST_F(MngFormat, FramingDelaysFollowTheTicksAndStayInsideTheChunk)
{
    // Frame delays are hundredths of a second, so a FRAM delay is scaled by 100 / ticks. At 1000
    // ticks, 370 becomes 37; at 30 ticks, 3 becomes 10. With 0 ticks there is nothing to divide by
    // and the number is taken as it stands.
    struct Case
    {
        uint32_t ticks;
        // The damaged chunks must leave the delay at its default of 10 without failing the read.
        // One of them has three of the four delay bytes, which is still too short to be used.
        Bytes fram;
        int delay;
    } cases[] = {
        {100, Fram(1, 37), 37},
        {1000, Fram(1, 370), 37},
        {30, Fram(1, 3), 10},
        {0, Fram(1, 9), 9},
        // Change byte set but the chunk ends before the delay: the delay stays.
        {100, Chunk("FRAM", {1, 0, 2}), 10},
        {100, Chunk("FRAM", {1, 0, 2, 0, 0, 0, 0, 0, 1}), 10},
        // A name without its end.
        {100, Chunk("FRAM", {1, 'n', 'a'}), 10},
        // A name, then a delay change.
        {100, Chunk("FRAM", Concat({{1, 'a', 'b', 0, 2, 0, 0, 0}, BE32(12)})), 12},
        // No delay change asked for.
        {100, Chunk("FRAM", Concat({{1, 0, 0, 0, 0, 0}, BE32(12)})), 10},
    };
    // One image after the FRAM is enough, since a delay can be seen only on a frame made after it.
    for (const Case& c : cases) {
        ASSERT_EQ(
            ReadMng(Mng({Mhdr(1, 1, c.ticks), c.fram, EmbeddedRgb(1, 1, 1), Chunk("MEND", {})})),
            VE_SUCCESS);
        ASSERT_EQ(m_frames->GetFrameCount(), 1);
        EXPECT_EQ(m_frames->GetFrame(0)->GetDelay(), c.delay) << "ticks " << c.ticks;
    }
}

TEST_F(MngFormat, IterationMaximumBecomesThePlayCount)
{
    // 0 as play count means endless. 0x7FFE is the largest count kept; from 0x7FFF upwards the
    // result is 0. The writer uses the same limit the other way round and stores an endless
    // animation as 0x7FFF.
    const std::pair<uint32_t, int> cases[] = {{0, 0},           {1, 1},      {5, 5},
                                              {0x7FFE, 0x7FFE}, {0x7FFF, 0}, {0x7FFFFFFF, 0}};
    for (const auto& [iterations, playCount] : cases) {
        ASSERT_EQ(ReadMng(Mng({Mhdr(1, 1, 100), Term(3, 0, 0, iterations), Chunk("MEND", {})})),
                  VE_SUCCESS);
        EXPECT_EQ(m_frames->GetPlayCount(), playCount) << iterations;
        // A stream without images is valid and gives an empty set.
        EXPECT_EQ(m_frames->GetFrameCount(), 0);
    }
}

TEST_F(MngFormat, DefinitionsPlaceAndClipTheImages)
{
    // Object number 1 in two bytes, then the two flag bytes, then the place x = 2, y = 1. This is
    // the 12-byte form; four clip bounds make it 28.
    Bytes defi = Concat({{0, 1, 0, 1}, BE32(2), BE32(1)});
    // Clip left, right, top, bottom: columns 2..3 and row 1 only of the 3 x 2 image at (2, 1).
    Bytes clipped = Concat({defi, BE32(2), BE32(4), BE32(1), BE32(2)});
    // Four images under four states: no DEFI, a place, a place with a clip, and a DEFI with only
    // the object number. The last shows that place and clip do not carry over.
    ASSERT_EQ(ReadMng(Mng({Mhdr(8, 8, 100), EmbeddedRgb(3, 2, 1), Chunk("DEFI", defi),
                           EmbeddedRgb(3, 2, 2), Chunk("DEFI", clipped), EmbeddedRgb(3, 2, 3),
                           Chunk("DEFI", {0, 1}), EmbeddedRgb(3, 2, 4), Chunk("MEND", {})})),
              VE_SUCCESS);
    ASSERT_EQ(m_frames->GetFrameCount(), 4);
    // In framing mode 1 a frame otherwise gets disposal 2. Here the next image has an offset, and
    // the frame before it is expected to have 1.
    EXPECT_EQ(m_frames->GetFrame(0)->GetImage()->GetDisposal(), 1)
        << "the frame under an offset image stays";
    EXPECT_EQ(m_frames->GetFrame(1)->GetImage()->GetXOffset(), 2);
    EXPECT_EQ(m_frames->GetFrame(1)->GetImage()->GetYOffset(), 1);
    const CAnimFrame* third = m_frames->GetFrame(2);
    const std::vector<uint32_t> pixels =
        PixelsOf(third->GetLayerImageHandle(), third->GetLayerMaskHandle());
    // The clip is in canvas coordinates with right and bottom exclusive. Canvas columns 2 and 3
    // are image columns 0 and 1, and canvas row 1 is image row 0, so only the first two of the six
    // pixels stay opaque.
    const std::vector<uint8_t> expectedMask = {255, 255, 0, 0, 0, 0};
    for (size_t i = 0; i < pixels.size(); ++i)
        EXPECT_EQ(pixels[i] & 0xFF, expectedMask[i]) << "pixel " << i;
    EXPECT_EQ(m_frames->GetFrame(3)->GetImage()->GetXOffset(), 0) << "a DEFI resets the place";
    EXPECT_EQ(PixelsOf(m_frames->GetFrame(3)->GetLayerImageHandle(),
                       m_frames->GetFrame(3)->GetLayerMaskHandle()),
              ExpectedRgb(3, 2, 4));
}

TEST_F(MngFormat, GlobalPaletteAndIndexedImages)
{
    // Four entries of three bytes: red, green, blue and a dark grey. The same table serves as the
    // global palette and as the image's own.
    const Bytes palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
    // The one scanline is filter byte 0 followed by indexes 1 and 2. The image's own tRNS makes
    // only index 2 transparent, while the global tRNS names index 0, so a mix-up of the two would
    // change the result.
    const Bytes indexed =
        Concat({Ihdr(2, 1, 8, 3), Chunk("PLTE", palette), Chunk("tRNS", {255, 255, 0}),
                Chunk("IDAT", Deflate({0, 1, 2})), Chunk("IEND", {})});
    ASSERT_EQ(ReadMng(Mng({Mhdr(2, 1, 100), Chunk("PLTE", palette), Chunk("tRNS", {0}), indexed,
                           Chunk("MEND", {})})),
              VE_SUCCESS);
    const CAnimPalette* global = m_frames->GetGlobalPalette();
    // Table bytes count three per colour, 4 * 3 = 12, and say nothing about the index depth, which
    // is kept apart as table bits.
    EXPECT_EQ(global->GetTableBytes(), 12u);
    EXPECT_EQ(global->GetTableBits(), 8);
    ASSERT_EQ(m_frames->GetFrameCount(), 1);
    const CAnimFrame* frame = m_frames->GetFrame(0);
    EXPECT_EQ(frame->GetImage()->GetTableBytes(), 12u);
    EXPECT_EQ(PixelsOf(frame->GetLayerImageHandle(), frame->GetLayerMaskHandle()),
              (std::vector<uint32_t>{0x00FF00FFu, 0x0000FF00u}))
        << "index 1 (green) is opaque, index 2 (blue) transparent";
}

TEST_F(MngFormat, HeaderOfNoSizeTakesTheFirstImagesSize)
{
    // A width and height of 0 leave the size open. The first image fixes it at 3 x 2, and the
    // larger second image is read without enlarging it.
    ASSERT_EQ(ReadMng(Mng({Mhdr(0, 0, 100), EmbeddedRgb(3, 2, 1), EmbeddedRgb(5, 5, 2),
                           Chunk("MEND", {})})),
              VE_SUCCESS);
    EXPECT_EQ(m_frames->GetWidth(), 3);
    EXPECT_EQ(m_frames->GetHeight(), 2);
    EXPECT_EQ(m_frames->GetFrameCount(), 2);
}

TEST_F(MngFormat, FirstFrameModeStopsAfterOneFrame)
{
    // Ten frames with delays 1 to 10. The stream is read twice, so the single frame of the first
    // read is due to the mode and not to the data.
    Bytes file = Mng({Mhdr(2, 2, 100)});
    for (uint32_t i = 0; i < 10; ++i)
        file = Concat({file, Fram(1, i + 1), EmbeddedRgb(2, 2, i)});
    file = Concat({file, Chunk("MEND", {})});
    ASSERT_EQ(ReadMng(file, StreamMode::ReadingFirstFrame), VE_SUCCESS);
    EXPECT_EQ(m_frames->GetFrameCount(), 1);
    ASSERT_EQ(ReadMng(file), VE_SUCCESS);
    ASSERT_EQ(m_frames->GetFrameCount(), 10);
    EXPECT_EQ(m_frames->GetFrame(9)->GetDelay(), 10);
}

TEST_F(MngFormat, StopsAtTheFrameLimit)
{
    Bytes file = Mng({Mhdr(1, 1, 100)});
    const Bytes image = EmbeddedRgb(1, 1, 0);
    // The loop runs to the limit inclusive and so appends one image more than a set may hold.
    for (int i = 0; i <= CFrameSet::kFrameLimit; ++i)
        file.insert(file.end(), image.begin(), image.end());
    file = Concat({file, Chunk("MEND", {})});
    // The surplus image ends the read with an error, yet the frames made up to then stay in the
    // set.
    EXPECT_EQ(ReadMng(file), VE_OUT_OF_MEMORY);
    EXPECT_EQ(m_frames->GetFrameCount(), CFrameSet::kFrameLimit);
}

TEST_F(MngFormat, SinglePngIsOneFrameSizedFromTheImage)
{
    // Two scanlines of 7 bytes: a filter byte and two RGB pixels. The second filter byte is
    // therefore at index 7, where the last part of the test changes it.
    Bytes raw = {0, 10, 20, 30, 40, 50, 60, 0, 70, 80, 90, 100, 110, 120};
    const Bytes text = Concat({Bytes{'C', 'o', 'm', 'm', 'e', 'n', 't', 0}, {'h', 'i'}});
    const Bytes file = SimplePng(Ihdr(2, 2, 8, 2), Chunk("tEXt", text), raw);
    // ReadMng stores the bytes under a name ending in .mng. The read works because the signature
    // decides between PNG and MNG, not the file name.
    ASSERT_EQ(ReadMng(file), VE_SUCCESS);
    EXPECT_EQ(m_frames->GetWidth(), 2);
    EXPECT_EQ(m_frames->GetHeight(), 2);
    ASSERT_EQ(m_frames->GetFrameCount(), 1);
    const CAnimFrame* frame = m_frames->GetFrame(0);
    // The text comes back without a line break, since none was stored. Comments saved by the
    // writer end in one.
    EXPECT_EQ(std::string(frame->GetComment()), "hi");
    EXPECT_EQ(frame->GetDelay(), 10);
    EXPECT_EQ(PixelsOf(frame->GetLayerImageHandle(), frame->GetLayerMaskHandle()),
              (std::vector<uint32_t>{0x0A141EFFu, 0x28323CFFu, 0x46505AFFu, 0x646E78FFu}));
    // Broken PNG files answer the image's code and make nothing.
    raw[7] = 5;
    // PNG defines filter types 0 to 4, so the 5 now at raw[7] is unknown to the decoder.
    EXPECT_EQ(ReadMng(SimplePng(Ihdr(2, 2, 8, 2), {}, raw)), VE_UNKNOWN_FILTER_TYPE);
    // The failure comes while the image is being decoded, and no half-made frame may be left in
    // the set.
    EXPECT_EQ(m_frames->GetFrameCount(), 0);
}

// The colour type of the first embedded image of a file written here.
int FirstColourType(const Bytes& file)
{
    // A plain array and not a string literal, so that no closing zero becomes part of the search.
    const char kIhdr[] = {'I', 'H', 'D', 'R'};
    const auto at = std::search(file.begin(), file.end(), kIhdr, kIhdr + 4);
    // Behind the four type bytes come width (4), height (4) and depth (1), which puts the colour
    // type at data offset 9. If nothing is found, the iterator is the end, the distance is 0 and
    // the result is -1.
    return file.end() - at > 4 + 9 ? at[4 + 9] : -1;
}

// The composing's table is made once for the process, before the blocks are counted.
class MngFormatComposed : public MngFormat
{
  protected:
    void SetUp() override
    {
        // The table outlives the test that first needs it. Made within a test, it would look like
        // a block that the test had left behind, so it is made ahead of the base SetUp.
        test_dibs::EnsurePalisk();
        ASSERT_EQ(EnsureQuotientTable(), VE_SUCCESS);
        MngFormat::SetUp();
    }
};

TEST_F(MngFormatComposed, OpaqueImagesGiveLayersWithoutMasksAndWriteBackWithoutAlpha)
{
    // RGB pixels 10,20,30 / 40,50,60 / 70,80,90 / 100,110,120; the key names the second.
    const Bytes raw = {0, 10, 20, 30, 40, 50, 60, 0, 70, 80, 90, 100, 110, 120};
    const std::vector<uint32_t> opaque = {0x0A141EFFu, 0x28323CFFu, 0x46505AFFu, 0x646E78FFu};
    // A key sets the alpha of the matching pixel to 0 and leaves its colour as it was: 0x28323CFF
    // becomes 0x28323C00.
    std::vector<uint32_t> keyed = opaque;
    keyed[1] = 0x28323C00u;
    // For RGB images tRNS names one colour in three 16-bit samples. This is the second pixel, 40,
    // 50, 60; the other key differs only by 1 in red and so matches nothing.
    const Bytes hitting = Chunk("tRNS", {0, 40, 0, 50, 0, 60});
    const Bytes missing = Chunk("tRNS", {0, 41, 0, 50, 0, 60});
    struct Case
    {
        const char* what;
        Bytes transparency;
        bool mask;
        int writtenType;
        // Refers to one of the two vectors above, which have to outlive the table.
        const std::vector<uint32_t>& pixels;
    };
    const Case cases[] = {
        {"opaque RGB", {}, false, 2, opaque},
        {"a key that names no pixel", missing, false, 2, opaque},
        {"a key that cuts a pixel", hitting, true, 6, keyed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(ReadMng(SimplePng(Ihdr(2, 2, 8, 2), c.transparency, raw)), VE_SUCCESS);
        ASSERT_EQ(m_frames->GetFrameCount(), 1);
        CAnimFrame* frame = m_frames->GetFrame(0);
        // A tRNS chunk alone is not enough for a mask. It is made only when the key really hits a
        // pixel.
        EXPECT_EQ(frame->GetLayerMaskHandle() != nullptr, c.mask);
        EXPECT_EQ(PixelsOf(frame->GetLayerImageHandle(), frame->GetLayerMaskHandle()), c.pixels);
        const CLayer* layer = frame->GetLayers().GetLayer(-1);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->HasTransparency(), c.mask);
        // The frame composes to its picture with or without a mask (a left-out pixel's colour
        // is not the picture's).
        MemoryHandle composed = nullptr, coverage = nullptr;
        ASSERT_EQ(frame->RenderToDib(&composed, &coverage, nullptr), VE_SUCCESS);
        ASSERT_NE(coverage, nullptr);
        // Sets fully transparent pixels to 0 on both sides before comparing, because composing
        // need not keep a colour that cannot be seen. 0x28323C00 becomes 0, and opaque pixels stay
        // as they are.
        auto seen = [](std::vector<uint32_t> pixels) {
            for (uint32_t& pixel : pixels)
                pixel = (pixel & 0xFF) == 0 ? 0 : pixel;
            return pixels;
        };
        EXPECT_EQ(seen(PixelsOf(composed, coverage)), seen(c.pixels));
        // RenderToDib hands both blocks to the caller, so the test has to free them in each round.
        test_dibs::FreeBlock(composed);
        test_dibs::FreeBlock(coverage);
        const std::string path = m_folder.File("back.mng");
        ASSERT_EQ(WriteSet(m_frames.get(), path), VE_SUCCESS);
        // Colour type 2 is RGB and 6 is RGB with alpha.
        EXPECT_EQ(FirstColourType(ReadBytes(path)), c.writtenType)
            << "alpha is written only for a mask";
        CFrameSet back;
        ASSERT_EQ(ReadPath(path, &back), VE_SUCCESS);
        ASSERT_EQ(back.GetFrameCount(), 1);
        EXPECT_EQ(back.GetFrame(0)->GetLayerMaskHandle() != nullptr, c.mask);
        EXPECT_EQ(PixelsOf(back.GetFrame(0)->GetLayerImageHandle(),
                           back.GetFrame(0)->GetLayerMaskHandle()),
                  c.pixels);
        back.DeleteAllFrames();
    }
}

TEST_F(MngFormat, AClipGivesAnOpaqueImageAMaskOnlyWhereItCutsTheImage)
{
    // Places the image at (2, 1), where it covers columns 2 to 4 and rows 1 and 2 of the canvas.
    Bytes defi = Concat({{0, 1, 0, 1}, BE32(2), BE32(1)});
    // Left, right, top, bottom: the first holds the 3 x 2 image at (2, 1), the second cuts it.
    Bytes holding = Concat({defi, BE32(2), BE32(5), BE32(1), BE32(3)});
    Bytes cutting = Concat({defi, BE32(2), BE32(5), BE32(1), BE32(2)});
    ASSERT_EQ(ReadMng(Mng({Mhdr(8, 8, 100), Chunk("DEFI", holding), EmbeddedRgb(3, 2, 1),
                           Chunk("DEFI", cutting), EmbeddedRgb(3, 2, 2), Chunk("MEND", {})})),
              VE_SUCCESS);
    ASSERT_EQ(m_frames->GetFrameCount(), 2);
    // A clip that removes nothing must not cost the frame a mask, which would make the writer
    // store alpha.
    EXPECT_EQ(m_frames->GetFrame(0)->GetLayerMaskHandle(), nullptr);
    EXPECT_EQ(PixelsOf(m_frames->GetFrame(0)->GetLayerImageHandle(), nullptr),
              ExpectedRgb(3, 2, 1));
    ASSERT_NE(m_frames->GetFrame(1)->GetLayerMaskHandle(), nullptr);
    std::vector<uint32_t> cut = ExpectedRgb(3, 2, 2);
    // Pixels 3 to 5 are the lower row. Only their alpha goes to 0; the colours under the mask are
    // still expected unchanged.
    for (size_t i = 3; i < cut.size(); ++i)
        cut[i] &= 0xFFFFFF00u;
    EXPECT_EQ(PixelsOf(m_frames->GetFrame(1)->GetLayerImageHandle(),
                       m_frames->GetFrame(1)->GetLayerMaskHandle()),
              cut);
}

TEST_F(MngFormat, AClipCutsAnOpaqueImageWiderThanALayerSide)
{
    // An image the reader takes (65540 pixels wide) whose clip leaves out its last four columns.
    const uint32_t width = 65540;
    // The clip runs over columns 0 to 65535 and row 0. With 65540 columns in the image, the last
    // four fall outside.
    Bytes clip = Concat({{0, 1, 0, 1}, BE32(0), BE32(0), BE32(0), BE32(65536), BE32(0), BE32(1)});
    ASSERT_EQ(ReadMng(Mng({Mhdr(width, 1, 100), Chunk("DEFI", clip), EmbeddedRgb(width, 1, 3),
                           Chunk("MEND", {})})),
              VE_SUCCESS);
    ASSERT_EQ(m_frames->GetFrameCount(), 1);
    ASSERT_NE(m_frames->GetFrame(0)->GetLayerMaskHandle(), nullptr);
    std::vector<uint32_t> cut = ExpectedRgb(width, 1, 3);
    // The index equals the column, as the image has one row.
    for (size_t i = 65536; i < cut.size(); ++i)
        cut[i] &= 0xFFFFFF00u;
    EXPECT_EQ(PixelsOf(m_frames->GetFrame(0)->GetLayerImageHandle(),
                       m_frames->GetFrame(0)->GetLayerMaskHandle()),
              cut);
}

TEST_F(MngFormat, EmptyFileNameIsRefused)
{
    // The set is the empty one the fixture starts with, and no file is touched.
    CPngFormat format(m_frames.get());
    EXPECT_EQ(format.Open("", StreamMode::Reading), VE_INVALID_PARAMETER);
    EXPECT_TRUE(format.IsRefused());
    // After a refused Open, Read answers with the same code instead of trying to go on.
    EXPECT_EQ(format.Read(nullptr), VE_INVALID_PARAMETER);
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST_F(MngFormat, WritesTheAnimationChunksInOrder)
{
    // Play count 0 and a transparent background choose the TERM count and the framing mode checked
    // below.
    auto frames = ThreeFrames(0, 1);
    // A fixed time makes the tIME bytes predictable. set marks the stamp as filled in.
    CPngFormat::TimeStamp stamp;
    stamp.year = 2025;
    stamp.month = 3;
    stamp.day = 14;
    stamp.hour = 15;
    stamp.minute = 9;
    stamp.second = 26;
    stamp.set = true;
    StatusControlBlock progress;
    // A callback result of 0 lets the save go on; the cancelling tests return 1.
    progress.m_pfnProgress = [](StatusControlBlock*) { return 0; };
    const std::string path = m_folder.File("out.mng");
    ASSERT_EQ(WriteSet(frames.get(), path, &stamp, &progress), VE_SUCCESS);
    EXPECT_EQ(progress.m_nFrameCount, 3);
    const Bytes file = ReadBytes(path);
    ASSERT_GE(file.size(), 8u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), kMngSignature);
    const std::vector<ParsedChunk> chunks = ParseChunks(file);
    // Joins the chunk types in file order, so one comparison covers both the order and any chunk
    // too many or too few.
    std::string order;
    for (const ParsedChunk& chunk : chunks) {
        order += chunk.type + " ";
        // Every checksum is the standard CRC-32 of type and data.
        Bytes covered(chunk.type.begin(), chunk.type.end());
        covered.insert(covered.end(), chunk.data.begin(), chunk.data.end());
        // crc32 comes from zlib, which makes the check independent of the writer's own checksum
        // code. The length field is not covered by the checksum.
        EXPECT_EQ(chunk.crc, uint32_t(::crc32(0, covered.data(), uInt(covered.size()))))
            << chunk.type;
    }
    EXPECT_EQ(order, "MHDR tEXt tEXt tEXt tIME BACK TERM "
                     "FRAM IHDR IDAT IEND FRAM IHDR IDAT IEND FRAM IHDR tEXt IDAT IEND MEND ");
    // Guards the fixed indexes below. Chunks 0 to 6 are the settings, 7 to 10 the first frame, 11
    // to 14 the second, 15 to 19 the third with its comment, and 20 is the MEND.
    ASSERT_EQ(chunks.size(), 21u);
    // With 100 ticks per second a frame delay can be stored unchanged, as 7 and 20 are in the FRAM
    // chunks.
    EXPECT_EQ(chunks[0].data,
              Concat({BE32(5), BE32(4), BE32(100), BE32(0), BE32(0), BE32(0), BE32(11)}));
    // The writer ends each of these texts with a line break. The reader takes it off again for the
    // set's texts, as the round trip shows.
    EXPECT_EQ(chunks[1].data,
              Concat({Bytes{'A', 'u', 't', 'h', 'o', 'r', 0},
                      Bytes{'a', 'n', ' ', 'a', 'u', 't', 'h', 'o', 'r', '\r', '\n'}}));
    EXPECT_EQ(std::string(chunks[2].data.begin(), chunks[2].data.begin() + 11), "Description");
    EXPECT_EQ(std::string(chunks[3].data.begin(), chunks[3].data.begin() + 5), "Title");
    // 0x07, 0xE9 is 2025 with the high byte first.
    EXPECT_EQ(chunks[4].data, (Bytes{0x07, 0xE9, 3, 14, 15, 9, 26}));
    // Each 8-bit channel is written twice to fill 16 bits: 10 becomes 0x0A0A. The reader's use of
    // the low byte gives back 10.
    EXPECT_EQ(chunks[5].data, (Bytes{10, 10, 200, 200, 30, 30}));
    // Play count 0 is stored as 0x7FFF repeats, which the reader turns back into 0.
    EXPECT_EQ(chunks[6].data, Concat({{3, 0}, BE32(0), BE32(0x7FFF)}));
    // Delay and timeout changed for good: the delay, then the infinite timeout.
    EXPECT_EQ(chunks[7].data, Concat({{1, 0, 2, 2, 0, 0}, BE32(7), BE32(0x7FFFFFFF)}));
    EXPECT_EQ(chunks[11].data, Concat({{1, 0, 2, 2, 0, 0}, BE32(20), BE32(0x7FFFFFFF)}));
    EXPECT_EQ(chunks[8].data[9], 2) << "RGB without a mask";
    EXPECT_EQ(chunks[12].data[9], 6) << "RGB with alpha";
}

TEST_F(MngFormat, WritesTheCurrentTimeWithoutAStamp)
{
    auto frames = ThreeFrames(1, 0);
    const std::string path = m_folder.File("out.mng");
    ASSERT_EQ(WriteSet(frames.get(), path), VE_SUCCESS);
    const std::vector<ParsedChunk> chunks = ParseChunks(ReadBytes(path));
    ASSERT_GT(chunks.size(), 4u);
    ASSERT_EQ(chunks[4].type, "tIME");
    // Puts the 16-bit year together from its two bytes. The time comes from the machine's clock,
    // so the test can check only a lower limit and the range of the month.
    const uint32_t year = uint32_t(chunks[4].data[0]) << 8 | chunks[4].data[1];
    EXPECT_GE(year, 2024u);
    EXPECT_GE(chunks[4].data[2], 1);
    EXPECT_LE(chunks[4].data[2], 12);
    // A play count of 1 is stored as it is; only 0 needs the special value.
    EXPECT_EQ(chunks[6].data, Concat({{3, 0}, BE32(0), BE32(1)}));
    EXPECT_EQ(chunks[7].data[0], 4) << "no transparent background: framing mode 4";
}

TEST_F(MngFormat, RoundTripsFramesSettingsAndTexts)
{
    // 0 is the count that changes its form in the file, while 1 and 5 pass straight through.
    for (int16_t playCount : {0, 1, 5}) {
        for (BYTE transparent : {BYTE(1), BYTE(0)}) {
            SCOPED_TRACE(testing::Message()
                         << "play count " << playCount << ", transparent " << int(transparent));
            // Source frames are built anew for each combination, and the file of the round before
            // is overwritten.
            auto frames = ThreeFrames(playCount, transparent);
            const std::string path = m_folder.File("round.mng");
            ASSERT_EQ(WriteSet(frames.get(), path), VE_SUCCESS);
            CFrameSet back;
            ASSERT_EQ(ReadPath(path, &back), VE_SUCCESS);
            EXPECT_EQ(back.GetWidth(), 5);
            EXPECT_EQ(back.GetHeight(), 4);
            EXPECT_EQ(back.GetPlayCount(), playCount);
            EXPECT_EQ(back.GetBackgroundColour(), RGB(10, 200, 30));
            EXPECT_EQ(back.GetTransparentFlag(), transparent);
            EXPECT_EQ(std::string(back.GetInfoText1()), "the title");
            EXPECT_EQ(std::string(back.GetInfoText2()), "an author");
            EXPECT_EQ(std::string(back.GetInfoText3()), "a description");
            ASSERT_EQ(back.GetFrameCount(), 3);
            for (int i = 0; i < 3; ++i) {
                const CAnimFrame* source = frames->GetFrame(i);
                const CAnimFrame* read = back.GetFrame(i);
                EXPECT_EQ(read->GetDelay(), source->GetDelay());
                // The flag travels as framing mode 1 or 4 and comes back as the disposal of each
                // frame: 2 with a transparent background, 1 without.
                EXPECT_EQ(read->GetImage()->GetDisposal(), transparent ? 2 : 1);
                EXPECT_EQ(PixelsOf(read->GetLayerImageHandle(), read->GetLayerMaskHandle()),
                          PixelsOf(source->GetLayerImageHandle(), source->GetLayerMaskHandle()))
                    << "frame " << i;
            }
            // Unlike the set's texts, a frame's comment keeps the line break that the writer
            // added.
            EXPECT_EQ(std::string(back.GetFrame(2)->GetComment()), "third frame\r\n");
            back.DeleteAllFrames();
        }
    }
}

TEST_F(MngFormat, WriteNeedsAWritingStream)
{
    auto frames = ThreeFrames(0, 0);
    const std::string path = m_folder.File("out.mng");
    // Creates the file first, so that opening it for reading succeeds and the refusal can come
    // only from Write.
    ASSERT_EQ(WriteSet(frames.get(), path), VE_SUCCESS);
    CPngFormat format(frames.get());
    ASSERT_EQ(format.Open(path.c_str(), StreamMode::Reading), VE_SUCCESS);
    EXPECT_EQ(format.Write(), VE_STREAM_NOT_WRITABLE);
    // Without a frame set there is nothing to write, and this is reported although the format was
    // never opened.
    CPngFormat unbound(nullptr);
    EXPECT_EQ(unbound.Write(), VE_INVALID_PARAMETER);
}

TEST_F(MngFormat, PaletteAnimationsAreWrittenIndexed)
{
    // Four colours, 2 table bits, every frame on the global palette: each image is written as
    // indexed PNG of depth 2 from its 24-bit layer, the palette once more at the top.
    const Bytes rgb = {255, 0, 0, 0, 128, 0, 0, 0, 255, 250, 250, 250};
    CFrameSet frames;
    frames.SetSize(4, 3);
    CPaletteBlock palette;
    // CopyTableIn gets only a pointer and no length, so the table's size is set before it.
    ASSERT_EQ(palette.SetTableBytes(12), VE_SUCCESS);
    palette.CopyTableIn(rgb.data());
    palette.SetTableBits(2);
    for (uint32_t f = 0; f < 2; ++f) {
        auto* frame = new CAnimFrame;
        CLayer* layer = GetLayerFactory()->NewLayer();
        test_dibs::DibSpec spec;
        spec.width = 4;
        spec.height = 3;
        spec.bits = 24;
        spec.pixel = [&rgb, f](int64_t x, int64_t y) {
            // Steps through the four colours along the diagonals. f shifts the pattern by one
            // colour, which makes the two frames different, and every pixel is a palette colour,
            // as an indexed image needs.
            const uint8_t* c = &rgb[size_t((x + y + f) % 4) * 3];
            return uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
        };
        layer->SetImage(test_dibs::MakeDib(spec));
        const RECT whole = {0, 0, 4, 3};
        layer->SetPosition(whole);
        layer->SetBounds(whole);
        layer->SetCanvas(frame);
        ASSERT_TRUE(frame->AddLayer(layer));
        ASSERT_EQ(frame->GetLayers().SetCurrent(0), VE_SUCCESS);
        ASSERT_EQ(frames.AppendFrame(frame), VE_SUCCESS);
    }
    // Gives the set its palette, sets the 2 bits on the set's own copy of it and marks it as in
    // use. The check that follows makes sure the writer has a reason to choose indexed images.
    frames.SetGlobalPalette(&palette, 1);
    frames.GetGlobalPalette()->SetTableBits(2);
    frames.MarkGlobalPaletteInUse(1, 1);
    ASSERT_TRUE(frames.UsesGlobalPalette(1));

    const std::string path = m_folder.File("indexed.mng");
    ASSERT_EQ(WriteSet(&frames, path), VE_SUCCESS);
    const std::vector<ParsedChunk> chunks = ParseChunks(ReadBytes(path));
    int headers = 0;
    bool topPalette = false;
    for (const ParsedChunk& chunk : chunks) {
        // A PLTE seen before the first IHDR is the global one; later ones belong to an image.
        if (chunk.type == "PLTE" && headers == 0)
            topPalette = chunk.data == rgb;
        if (chunk.type == "IHDR") {
            ++headers;
            // The IHDR data holds the depth at offset 8, after width and height, and the colour
            // type at offset 9.
            EXPECT_EQ(chunk.data[8], 2) << "bit depth";
            EXPECT_EQ(chunk.data[9], 3) << "indexed";
        }
    }
    EXPECT_TRUE(topPalette);
    EXPECT_EQ(headers, 2);

    CFrameSet back;
    ASSERT_EQ(ReadPath(path, &back), VE_SUCCESS);
    ASSERT_EQ(back.GetFrameCount(), 2);
    EXPECT_EQ(back.GetGlobalPalette()->GetTableBits(), 2);
    EXPECT_EQ(back.GetGlobalPalette()->GetTableBytes(), 12u);
    for (int i = 0; i < 2; ++i) {
        // The images are compared without masks, so each pixel counts as opaque and only the
        // colours matter.
        EXPECT_EQ(PixelsOf(back.GetFrame(i)->GetLayerImageHandle(), nullptr),
                  PixelsOf(frames.GetFrame(i)->GetLayerImageHandle(), nullptr))
            << "frame " << i;
        EXPECT_EQ(back.GetFrame(i)->GetImage()->GetTableBytes(), 12u);
    }
    back.DeleteAllFrames();
    frames.DeleteAllFrames();
}

TEST_F(MngFormat, AStopThroughTheProgressCallbackAnswers100)
{
    auto frames = ThreeFrames(0, 1);
    const std::string path = m_folder.File("out.mng");
    StatusControlBlock stop;
    // A non-zero result asks for a stop. It is given on the first call, so no frame may be counted
    // as done.
    stop.m_pfnProgress = [](StatusControlBlock*) { return 1; };
    EXPECT_EQ(WriteSet(frames.get(), path, nullptr, &stop), VE_CANCELLED);
    EXPECT_EQ(stop.m_nFrameCount, 0);
    // The cancelled save left no usable animation, so a complete one is written for the reading
    // half.
    ASSERT_EQ(WriteSet(frames.get(), path), VE_SUCCESS);
    CFrameSet back;
    {
        // The inner block ends the format object, and with it the open file, before the set is
        // looked at.
        CPngFormat format(&back);
        ASSERT_EQ(format.Open(path.c_str(), StreamMode::Reading, &stop), VE_SUCCESS);
        EXPECT_EQ(format.Read(nullptr), VE_CANCELLED);
    }
    EXPECT_EQ(back.GetFrameCount(), 0);
}

TEST_F(MngFormat, AFailedSaveKeepsTheFileThatWasThere)
{
    auto frames = ThreeFrames(0, 1);
    const std::string path = m_folder.File("kept.mng");
    // Not an image at all: the test needs only bytes that it can recognise afterwards.
    const Bytes old = {'o', 'l', 'd'};
    WriteBytes(path, old);
    StatusControlBlock stop;
    stop.m_pfnProgress = [](StatusControlBlock*) { return 1; };
    // Unlike WriteSet, which opens the target itself, SaveFile has to leave the target alone until
    // the save has succeeded.
    EXPECT_EQ(CPngFormat(frames.get()).SaveFile(path.c_str(), &stop), VE_CANCELLED);
    EXPECT_EQ(ReadBytes(path), old);
    // No partial file may stay beside the target, neither after a stop nor after the successful
    // save below.
    EXPECT_FALSE(std::filesystem::exists(path + ".kinemo-part"));
    // The folder does not exist. Only failure is asked for, not a certain code.
    EXPECT_NE(CPngFormat(frames.get()).SaveFile(m_folder.File("no/such/folder.mng").c_str()),
              VE_SUCCESS);
    EXPECT_EQ(CPngFormat(frames.get()).SaveFile(""), VE_INVALID_PARAMETER);

    ASSERT_EQ(CPngFormat(frames.get()).SaveFile(path.c_str()), VE_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists(path + ".kinemo-part"));
    CFrameSet back;
    // Reading three frames from the same path shows that the old bytes were replaced.
    ASSERT_EQ(ReadPath(path, &back), VE_SUCCESS);
    EXPECT_EQ(back.GetFrameCount(), 3);
    back.DeleteAllFrames();
}

#if KINEMO_TEST_ORACLE_LIBPNG
TEST_F(MngFormat, EmbeddedImagesDecodeWithLibpng)
{
    auto frames = ThreeFrames(0, 1);
    const std::string path = m_folder.File("out.mng");
    ASSERT_EQ(WriteSet(frames.get(), path), VE_SUCCESS);
    const Bytes file = ReadBytes(path);
    // Each IHDR..IEND run after a signature is a PNG file of its own.
    std::vector<Bytes> images;
    // Skips the MNG signature. From there the loop moves by 12 + length, the 12 being the length
    // field, the type and the checksum.
    size_t at = 8;
    Bytes current;
    while (at + 12 <= file.size()) {
        const uint32_t length = ReadBE32(&file[at]);
        const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
        const Bytes chunk(file.begin() + long(at), file.begin() + long(at + 12 + length));
        // Starts a new PNG with its signature. Chunks outside an image are passed over because
        // current is empty then, so MHDR, BACK, FRAM and the like do not get into the images.
        if (type == "IHDR")
            current = kPngSignature;
        if (!current.empty())
            current.insert(current.end(), chunk.begin(), chunk.end());
        // IEND has already been appended at this point, so the copy is complete. Clearing current
        // ends the run.
        if (type == "IEND") {
            images.push_back(current);
            current.clear();
        }
        at += 12 + length;
    }
    ASSERT_EQ(images.size(), 3u);
    for (size_t i = 0; i < images.size(); ++i) {
        const std::string png = m_folder.File("frame.png");
        WriteBytes(png, images[i]);
        // Decodes with the outside library, so an error shared by this program's reader and writer
        // cannot hide.
        const RawSamples raw = OracleDecode(png);
        ASSERT_TRUE(raw.ok) << "frame " << i;
        const Picture expected = ExpectedPicture(raw);
        const CAnimFrame* frame = frames->GetFrame(int(i));
        const std::vector<uint32_t> source =
            PixelsOf(frame->GetLayerImageHandle(), frame->GetLayerMaskHandle());
        ASSERT_EQ(expected.width * expected.height, source.size());
        for (uint32_t p = 0; p < source.size(); ++p) {
            const uint8_t* rgba = &expected.rgba[size_t(p) * 4];
            // Dropping the alpha byte leaves red in bits 16 to 23, green in 8 to 15 and blue in 0
            // to 7.
            const uint32_t bgr = source[p] >> 8;
            EXPECT_EQ(rgba[0], bgr >> 16 & 0xFF);
            EXPECT_EQ(rgba[1], bgr >> 8 & 0xFF);
            EXPECT_EQ(rgba[2], bgr & 0xFF);
            EXPECT_EQ(rgba[3], source[p] & 0xFF);
        }
    }
}
#endif

// ---------------------------------------------------------------------------------------------
// The sample files

TEST_F(MngFormat, ReadsTheSampleAnimations)
{
    // The size, frame count, play count and background expected for a sample file.
    struct Case
    {
        const char* file;
        LONG width, height;
        int frameCount;
        int16_t playCount;
        COLORREF background;
    } cases[] = {
        {"animation.mng", 100, 100, 14, 0, RGB(0, 0, 0)},
        {"ball.mng", 32, 32, 24, 0, RGB(0xFF, 0xFF, 0xFF)},
        {"fire.mng", 30, 60, 33, 0, RGB(0xF7, 0xDE, 0x84)},
    };
    for (const Case& c : cases) {
        const std::string path = TestData(std::string("mng/qtimageformats/") + c.file);
        // An empty path means that the file is not there. The test is then skipped, not failed.
        if (path.empty())
            GTEST_SKIP() << "the sample folder is not there";
        SCOPED_TRACE(c.file);
        CFrameSet frames;
        ASSERT_EQ(ReadPath(path, &frames), VE_SUCCESS);
        EXPECT_EQ(frames.GetWidth(), c.width);
        EXPECT_EQ(frames.GetHeight(), c.height);
        EXPECT_EQ(frames.GetPlayCount(), c.playCount);
        EXPECT_EQ(frames.GetBackgroundColour(), c.background);
        EXPECT_EQ(frames.GetTransparentFlag(), 1) << "no FRAM: framing mode 1";
        ASSERT_EQ(frames.GetFrameCount(), c.frameCount);
        for (int i = 0; i < c.frameCount; ++i) {
            const CAnimFrame* frame = frames.GetFrame(i);
            // These files give no FRAM delay: frames keep the model's default (the peers play
            // the format's default of one tick).
            EXPECT_EQ(frame->GetDelay(), 10);
            EXPECT_EQ(frame->GetImage()->GetDisposal(), 2);
            const Bytes image = test_dibs::BlockBytes(frame->GetLayerImageHandle());
            const BITMAPINFOHEADER header = test_dibs::HeaderOf(image);
            // Frames are held with 24 bits per pixel, whatever depth the embedded image has.
            EXPECT_EQ(header.biBitCount, 24);
            EXPECT_EQ(header.biWidth, c.width);
            EXPECT_EQ(header.biHeight, c.height);
        }
        frames.DeleteAllFrames();
        CFrameSet first;
        // Reads the same file again and takes just one frame.
        ASSERT_EQ(ReadPath(path, &first, StreamMode::ReadingFirstFrame), VE_SUCCESS);
        EXPECT_EQ(first.GetFrameCount(), 1);
        first.DeleteAllFrames();
    }
}

TEST_F(MngFormat, SampleFramesMatchTheirEmbeddedImages)
{
    // Each frame of ball.mng is the picture the codec makes of its embedded PNG.
    const std::string path = TestData("mng/qtimageformats/ball.mng");
    if (path.empty())
        GTEST_SKIP() << "the sample folder is not there";
    CFrameSet frames;
    ASSERT_EQ(ReadPath(path, &frames), VE_SUCCESS);
    const Bytes file = ReadBytes(path);
    // Walks the file chunk by chunk from behind the signature and puts each embedded image into a
    // PNG file of its own.
    size_t at = 8;
    int index = 0;
    Bytes current;
    while (at + 12 <= file.size()) {
        const uint32_t length = ReadBE32(&file[at]);
        const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
        if (type == "IHDR")
            current = kPngSignature;
        if (!current.empty())
            current.insert(current.end(), file.begin() + long(at),
                           file.begin() + long(at + 12 + length));
        if (type == "IEND") {
            const std::string png = m_folder.File("frame.png");
            WriteBytes(png, current);
            // Reads the image alone, outside the animation. This sample's frames cover the whole
            // canvas, so the pixels can be compared one to one.
            CodecRead alone = ReadWithCodec(png);
            ASSERT_EQ(alone.code, VE_SUCCESS);
            // Images and frames are paired by their order in the file, so a frame left out or made
            // twice would shift the pairs.
            const CAnimFrame* frame = frames.GetFrame(index++);
            ASSERT_NE(frame, nullptr);
            const std::vector<uint32_t> pixels =
                PixelsOf(frame->GetLayerImageHandle(), frame->GetLayerMaskHandle());
            ASSERT_EQ(pixels.size(), alone.picture.rgba.size() / 4);
            for (size_t p = 0; p < pixels.size(); ++p) {
                const uint8_t* rgba = &alone.picture.rgba[p * 4];
                const uint32_t bgr = pixels[p] >> 8;
                // ASSERT ends the test at the first wrong pixel instead of reporting thousands of
                // them.
                ASSERT_EQ(rgba[0], bgr >> 16 & 0xFF);
                ASSERT_EQ(rgba[1], bgr >> 8 & 0xFF);
                ASSERT_EQ(rgba[2], bgr & 0xFF);
                ASSERT_EQ(rgba[3], pixels[p] & 0xFF);
            }
            current.clear();
        }
        at += 12 + length;
    }
    // Shows that the loop really met all 24 images and did not pass by finding none.
    EXPECT_EQ(index, 24);
    frames.DeleteAllFrames();
}

TEST_F(MngFormat, CutSampleIsRefused)
{
    const std::string path = TestData("mng/qtimageformats/corrupt.mng");
    if (path.empty())
        GTEST_SKIP() << "the sample folder is not there";
    CFrameSet frames;
    EXPECT_EQ(ReadPath(path, &frames), VE_PNG_CORRUPT_CHUNK) << "a PLTE longer than the file";
    EXPECT_EQ(frames.GetFrameCount(), 0);
    // The size stays set because the MHDR was read before the damaged chunk was reached. The frame
    // count is 0 because no image came before it.
    EXPECT_EQ(frames.GetWidth(), 32);
}

} // namespace

// ImageMagick (Debian's imagemagick, run from the file that package installs) reads the delays
// of a written animation as ours. Its reader takes a FRAM delay only when bytes follow it, and
// gives the last frame the larger of the TERM delay and the frame before's: the test holds it to
// that rule for the last frame.
TEST_F(MngFormat, ImageMagickReadsTheWrittenDelays)
{
    const char* const kConvert = "/usr/bin/convert-im6.q16";
    if (!std::filesystem::exists(kConvert))
        GTEST_SKIP() << kConvert << " (Debian's imagemagick-6.q16) is not installed";
    auto frames = ThreeFrames(0, 0);
    // The last delay is made smaller than the one before it. Otherwise the other reader's rule for
    // the last frame could not be told apart from a plain reading of 20.
    frames->SetFrameDelay(0, 5);
    frames->SetFrameDelay(1, 30);
    frames->SetFrameDelay(2, 20);
    const std::string path = m_folder.File("delays.mng");
    ASSERT_EQ(CPngFormat(frames.get()).SaveFile(path.c_str()), VE_SUCCESS);
    const std::string report = m_folder.File("delays.txt");
    // Prints the delay and the number of frames for each frame, closed by a comma, as in "5 3,30
    // 3,30 3,".
    ASSERT_EQ(formats_test::RunProgram({kConvert, path, "-format", "%T %n,", "info:" + report}),
              0u);
    std::ifstream in(report);
    std::vector<int> delays;
    int delay = 0;
    int count = 0;
    char comma = 0;
    // Takes one delay, count and comma in each round and stops when the text runs out. count then
    // still holds the number from the last complete entry.
    while (in >> delay >> count >> comma)
        delays.push_back(delay);
    ASSERT_EQ(delays.size(), 3u) << "frames";
    EXPECT_EQ(count, 3);
    EXPECT_EQ(delays[0], 5);
    EXPECT_EQ(delays[1], 30);
    EXPECT_EQ(delays[2], 30) << "the larger of the TERM delay (0) and the frame before's";

    // The program's own reader has to give 20 for the last frame, which shows that the file holds
    // the right delay and the 30 comes from the other reader's rule.
    CFrameSet back;
    ASSERT_EQ(ReadPath(path, &back), VE_SUCCESS);
    EXPECT_EQ(back.GetFrameDelay(0), 5);
    EXPECT_EQ(back.GetFrameDelay(1), 30);
    EXPECT_EQ(back.GetFrameDelay(2), 20);
    back.DeleteAllFrames();
}
