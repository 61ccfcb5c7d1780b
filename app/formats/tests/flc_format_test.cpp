// FLI and FLC: the encoders against the decoders, a tiny written file field by field, the
// import options, the sample files of the shared corpus, and the written files read by Pillow
// and ffmpeg (Debian's python3-pil and ffmpeg, skipped with a reason where missing).
#include "gif_test_support.h"

#include <formats/flc_codec.h>
#include <formats/flc_format.h>
#include <formats/gif_format.h>

#include <model/frame.h>
#include <model/frame_set.h>

#include <kinemo_testing_ui.h>
#include <vdibcore/dib_view.h>
#include <vdibcore/status_control_block.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using formats_test::Bytes;
using formats_test::GifBytes;
using formats_test::ReadBytes;
using formats_test::TempFolder;
using formats_test::WriteBytes;
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Encoders and decoders

flc::Image MakeImage(uint32_t width, uint32_t height, const std::function<uint8_t(int, int)>& at)
{
    // The storage is sized before the loop, which writes through Row(y). Callers give the pixel as
    // a function of x and y, so a before and after pair can differ in exactly the places a case
    // wants.
    flc::Image image;
    image.width = width;
    image.height = height;
    image.pixels.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            image.Row(y)[x] = at(int(x), int(y));
    return image;
}

// Each case is encoded three ways and decoded again. The byte run stands for a whole picture and
// is decoded on its own, while both deltas are decoded on top of the earlier image. The decoded
// pixels are compared, not the encoded bytes, so an encoder may change its packets as long as the
// picture comes back.
TEST(FlcCodec, EveryEncoderRoundTripsThroughItsDecoder)
{
    struct Case
    {
        const char* what;
        uint32_t width, height;
        std::function<uint8_t(int, int)> before, after;
    };
    auto flat = [](int, int) { return uint8_t(7); };
    // Neighbours in a row always differ: x grows the sum by 7919, which after the shift is a step
    // of 989 or 990, or 221 or 222 modulo 256. That leaves the encoders no horizontal run to use,
    // and the values are the same in every test run.
    auto noise = [](int x, int y) { return uint8_t((x * 7919 + y * 104729) >> 3); };
    // Several sizes sit at the edges of the packet counts. Width 128 holds 127 fives and then a
    // six, so a full run is followed by a single pixel. The long gap changes x = 1 and x = 650,
    // leaving 648 unchanged pixels between them, more than one skip byte can express (255 + 255 +
    // 138). In the 9-wide case only column 8 changes, the one left without a partner when the word
    // delta takes pixels in pairs.
    const Case cases[] = {
        {"flat", 40, 30, flat, [](int, int) { return uint8_t(9); }},
        {"noise", 64, 20, flat, noise},
        {"one changed pixel", 33, 17, noise,
         [&](int x, int y) { return x == 20 && y == 9 ? uint8_t(1) : noise(x, y); }},
        {"a change on the last line", 31, 12, noise,
         [&](int x, int y) { return y == 11 && x > 25 ? uint8_t(0) : noise(x, y); }},
        {"odd width, last column only", 9, 5, flat,
         [](int x, int) { return x == 8 ? uint8_t(3) : uint8_t(7); }},
        {"run of 127", 127, 2, noise, [](int, int) { return uint8_t(5); }},
        {"run of 128", 128, 2, noise, [](int x, int) { return uint8_t(x == 127 ? 6 : 5); }},
        {"long unchanged gap", 700, 3, flat,
         [](int x, int) { return x == 650 || x == 1 ? uint8_t(2) : uint8_t(7); }},
        {"unchanged", 50, 40, noise, noise},
        {"alternating", 600, 2, flat, [](int x, int) { return uint8_t(x % 2 ? 8 : 7); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const flc::Image before = MakeImage(c.width, c.height, c.before);
        const flc::Image after = MakeImage(c.width, c.height, c.after);
        // DecodeChunk takes an image and a palette for every chunk type. The pixel chunks here
        // need a palette only to complete the call, and its contents are not checked.
        flc::Palette palette(768, 0);

        std::vector<uint8_t> run;
        flc::EncodeByteRun(after, &run);
        // The target starts from zeros and not from the earlier image, so the byte run has to
        // supply the picture without help from it.
        flc::Image decoded = MakeImage(c.width, c.height, [](int, int) { return uint8_t(0); });
        ASSERT_EQ(
            flc::DecodeChunk(flc::kByteRun, run.data(), uint32_t(run.size()), &decoded, &palette),
            VE_SUCCESS);
        EXPECT_EQ(decoded.pixels, after.pixels) << "byte run";

        for (uint16_t type : {uint16_t(flc::kLineDelta), uint16_t(flc::kWordDelta)}) {
            std::vector<uint8_t> delta;
            if (type == flc::kLineDelta)
                flc::EncodeLineDelta(before, after, &delta);
            else
                flc::EncodeWordDelta(before, after, &delta);
            // A delta holds only what changed, so it is decoded onto a fresh copy of the earlier
            // image. The copy is made for each type, otherwise the second delta would start from
            // the finished picture and prove nothing.
            flc::Image target = before;
            ASSERT_EQ(
                flc::DecodeChunk(type, delta.data(), uint32_t(delta.size()), &target, &palette),
                VE_SUCCESS);
            EXPECT_EQ(target.pixels, after.pixels) << "delta " << type;
        }
    }
}

TEST(FlcCodec, ColourChunksCarryAllEntriesAndWidenSixBitLevels)
{
    // The values step by 5 modulo 256, and as 5 is odd they pass through all 256 byte values.
    // Every one of the 64 levels is therefore met in the second half of the test.
    flc::Palette palette(768);
    for (int i = 0; i < 768; ++i)
        palette[i] = uint8_t(i * 5);
    std::vector<uint8_t> chunk;
    flc::EncodeColour256(palette, &chunk);
    flc::Image image = MakeImage(1, 1, [](int, int) { return uint8_t(0); });
    flc::Palette read(768, 0);
    ASSERT_EQ(
        flc::DecodeChunk(flc::kColour256, chunk.data(), uint32_t(chunk.size()), &image, &read),
        VE_SUCCESS);
    EXPECT_EQ(read, palette);

    // 64 levels: every one of the 256 entries, c << 2 | c >> 4 back.
    chunk.clear();
    flc::EncodeColour64(palette, &chunk);
    // One packet covers the whole table: two bytes of packet count, a skip byte and a count byte,
    // then 256 x 3 levels. A count byte of 0 stands for 256, which does not fit in a byte.
    ASSERT_EQ(chunk.size(), 4u + 768u);
    ASSERT_EQ(flc::DecodeChunk(flc::kColour64, chunk.data(), uint32_t(chunk.size()), &image, &read),
              VE_SUCCESS);
    // The expected value comes from the original byte, not from the chunk. For 200 the level is
    // 50, which widens to 200 | 3 = 203; for 255 it is 63, which widens to 252 | 3 = 255, so full
    // brightness survives.
    for (int i = 0; i < 768; ++i) {
        const int level = palette[i] >> 2;
        ASSERT_EQ(read[i], (level << 2) | (level >> 4)) << i;
    }
}

// The two outcomes are told apart here. Data that leads outside the image or the table is clipped
// and succeeds, whereas a packet that promises more bytes than the chunk holds gives VE_NOT_FLC. A
// short copy chunk and an unknown type are accepted.
TEST(FlcCodec, ForeignDataIsClippedToTheImageAndNeverReadPastItsChunk)
{
    flc::Palette palette(768, 0);
    // The image and palette are shared by all the cases, so each starts from what the one before
    // left. That is why only the return code and the pixel count are checked, not the pixel
    // values.
    flc::Image image = MakeImage(4, 3, [](int, int) { return uint8_t(1); });
    struct Case
    {
        const char* what;
        uint16_t type;
        Bytes data;
        VeloqErrorCode code;
    };
    // In the word delta that skips every line, 0xC000 has its two top bits set and means a skip of
    // 16384 lines in an image of 3. The cut byte run starts with 0x80, 128 literal pixels, and
    // only two follow. The colour packets skip 255 and then give two entries, so the second
    // already falls on index 256, and the next packet goes further still. The cut colour chunk has
    // a count of 0, so it promises 768 bytes and holds 2.
    const Case cases[] = {
        // Line delta: skip 2 lines, 5 lines (past the height), a packet skipping past the row.
        {"lines past the height",
         flc::kLineDelta,
         {2, 0, 5, 0, 1, 200, 2, 9, 9, 0, 0, 0, 0},
         VE_SUCCESS},
        {"line delta cut", flc::kLineDelta, {0, 0, 1, 0, 1, 0, 4, 9}, VE_NOT_FLC},
        {"word delta skipping every line", flc::kWordDelta, {1, 0, 0x00, 0xC0, 0, 0}, VE_SUCCESS},
        {"word delta cut", flc::kWordDelta, {1, 0, 1, 0, 0, 3, 1, 2}, VE_NOT_FLC},
        {"byte run longer than the row",
         flc::kByteRun,
         {1, 100, 5, 1, 100, 5, 1, 100, 5},
         VE_SUCCESS},
        {"byte run cut", flc::kByteRun, {1, 0x80, 1, 2}, VE_NOT_FLC},
        {"colour packets past 256", flc::kColour256,
         Bytes{2, 0, 255, 2, 1, 2, 3, 4, 5, 6, 9, 1, 7, 8, 9}, VE_SUCCESS},
        {"colour cut", flc::kColour256, {1, 0, 0, 0, 1, 2}, VE_NOT_FLC},
        {"copy shorter than the image", flc::kCopy, {5, 5}, VE_SUCCESS},
        {"unknown type 18", 18, {1, 2, 3}, VE_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(
            flc::DecodeChunk(c.type, c.data.data(), uint32_t(c.data.size()), &image, &palette),
            c.code);
        // 4 x 3 pixels: clipping must drop the surplus and not grow the buffer to hold it.
        EXPECT_EQ(image.pixels.size(), 12u);
    }
}

// ---------------------------------------------------------------------------------------------
// Frame sets in and out

uint16_t Le16(const Bytes& b, size_t at)
{
    // The shift binds tighter than the OR. The index is not checked, so a caller must know that at
    // + 1 lies inside the bytes.
    return uint16_t(b[at] | b[at + 1] << 8);
}

uint32_t Le32(const Bytes& b, size_t at)
{
    // Each byte is widened to uint32_t before it is shifted, because a byte of 128 or more shifted
    // by 24 as an int would run into the sign bit.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// The frame chunks of a file: offset, size and the types of their sub-chunks.
struct FrameChunkInfo
{
    size_t at;
    uint32_t size;
    std::vector<uint16_t> types;
};

// Walks the file by its own size fields, independently of the decoder under test, so a mistake
// shared by writer and reader still shows. It starts behind the 128-byte header and returns the
// chunks found up to the first one that does not fit. The ring frame is included, since the walk
// follows the bytes and not the header's frame count.
std::vector<FrameChunkInfo> FrameChunks(const Bytes& file)
{
    std::vector<FrameChunkInfo> chunks;
    size_t at = 128;
    while (at + 16 <= file.size()) {
        FrameChunkInfo info{at, Le32(file, at), {}};
        // A size below the 16-byte frame header ends the walk; a size of 0 would otherwise keep it
        // at the same offset for ever.
        if (info.size < 16 || at + info.size > file.size())
            break;
        size_t sub = at + 16;
        // The number of sub-chunks is the word at offset 6 of the frame chunk, behind its size and
        // type. Each sub-chunk begins with a 4-byte size that counts its own 6-byte header,
        // followed by the type.
        for (int c = 0; c < Le16(file, at + 6); ++c) {
            info.types.push_back(Le16(file, sub + 4));
            sub += Le32(file, sub);
        }
        chunks.push_back(info);
        at += info.size;
    }
    return chunks;
}

// Frame sets are made by writing a GIF and reading it back, then passed through CFlcFormat by Save
// and Load. Indices and Rgb turn a frame into plain bytes for comparison: the first shows whether
// the pixel numbers survived, the second whether pixels and table together give the same colours.
class FlcFormat : public formats_test::PaliskTest
{
  protected:
    void TearDown() override
    {
        // The frames go before the base class tears down. The chooser is cleared because it
        // outlives the test that set it, and some choosers hold references to locals of that test.
        m_frames.reset();
        SetImportOptionsChooser({});
        formats_test::PaliskTest::TearDown();
    }

    // Frames of width x height in 16 colours; frame f's pixels depend on f, its delay given;
    // with ownPalettes every frame has its own table.
    std::unique_ptr<CFrameSet> MakeFrames(uint16_t width, uint16_t height,
                                          const std::vector<uint16_t>& delays,
                                          bool ownPalettes = false)
    {
        // Each call overwrites the same source.gif in the test's folder, so a test that calls this
        // several times still has just one source file there. The delays go into the GIF in
        // hundredths of a second, and the frame set gives them back in that unit.
        GifBytes gif;
        gif.Header(width, height, Table(0), 4).Loop(0);
        for (size_t f = 0; f < delays.size(); ++f) {
            Bytes pixels(size_t(width) * height);
            // Every fifth pixel moves on by f while the others stay, so neighbouring frames always
            // differ, but only in part, which gives the deltas something to skip. Pixel 10 is 3 in
            // frame 0 and 5 in frame 2; pixel 11 is 3 in both. The pattern comes round after 16
            // frames.
            for (size_t p = 0; p < pixels.size(); ++p)
                pixels[p] = uint8_t((p / 3 + f * (p % 5 == 0 ? 1 : 0)) % 16);
            gif.Control(delays[f]);
            // The seeds start at 1, so no frame's own table equals the global one made from seed
            // 0.
            if (ownPalettes)
                gif.Image(0, 0, width, height, pixels, 4, false, Table(int(f) + 1), 4);
            else
                gif.Image(0, 0, width, height, pixels, 4);
        }
        gif.Trailer();
        const std::string path = m_folder.File("source.gif");
        WriteBytes(path, gif.bytes());
        auto frames = std::make_unique<CFrameSet>();
        WORD depth = 0;
        int32_t animated = 0;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be
        // used in a function that returns one.
        EXPECT_EQ(
            CGifFormat().Read(path.c_str(), nullptr, frames.get(), &depth, &animated, FALSE, FALSE),
            VE_SUCCESS);
        return frames;
    }

    static Bytes Table(int seed)
    {
        // The seed shifts red by one step and blue by eleven, so tables of different frames differ
        // in most entries by little. Entry 2 with seed 1 is 33, 225, 85.
        Bytes table;
        for (int i = 0; i < 16; ++i)
            table.insert(table.end(), {uint8_t(i * 16 + seed), uint8_t(255 - i * 15),
                                       uint8_t((i * 37 + seed * 11) & 255)});
        return table;
    }

    VeloqErrorCode Save(CFrameSet* frames, const std::string& path, bool fli = false,
                        StatusControlBlock* progress = nullptr)
    {
        CFlcFormat format(frames);
        format.SetFli(fli);
        return format.SaveFile(path.c_str(), progress);
    }

    // Returns the first failure, whether it came from Open or from Read, and closes in either
    // case. Read is not tried after a failed Open.
    VeloqErrorCode Load(const std::string& path, CFrameSet* frames,
                        StreamMode mode = StreamMode::Reading)
    {
        CFlcFormat format(frames);
        VeloqErrorCode code = format.Open(path.c_str(), mode);
        if (code == VE_SUCCESS)
            code = format.Read();
        format.Close();
        return code;
    }

    // A frame's 8-bit pixels, rows from the top, and its table as RGB.
    static Bytes Indices(const CAnimFrame* frame)
    {
        // Only width() bytes of each row are taken. DIB rows are padded to four bytes, so a row 9
        // pixels wide occupies 12, and the padding must not enter the comparison.
        vdibcore::DibView view(frame->GetImage()->GetBitmapHandle(), "flc test");
        Bytes out;
        for (int64_t y = 0; y < view.height(); ++y)
            out.insert(out.end(), view.RowFromTop(y), view.RowFromTop(y) + view.width());
        return out;
    }
    static Bytes Rgb(const CAnimFrame* frame)
    {
        vdibcore::DibView view(frame->GetImage()->GetBitmapHandle(), "flc test");
        Bytes out;
        for (int64_t y = 0; y < view.height(); ++y)
            for (int64_t x = 0; x < view.width(); ++x) {
                // RGBQUAD stores blue first; the bytes are put out as red, green, blue, the order
                // the peers' RGB output has as well.
                const RGBQUAD q = view.colours()[view.RowFromTop(y)[x]];
                out.insert(out.end(), {q.rgbRed, q.rgbGreen, q.rgbBlue});
            }
        return out;
    }

    TempFolder m_folder;
    std::unique_ptr<CFrameSet> m_frames;
};

// The fields are read straight from the bytes at their offsets. Each frame has its own table, so
// every new frame must bring a colour chunk, and the delays 1, 3, 2 include one frame without
// repeats and two with them.
TEST_F(FlcFormat, ATinyFileHasItsHeaderChunksAndRepeatsAsWritten)
{
    for (bool fli : {false, true}) {
        SCOPED_TRACE(fli ? "FLI" : "FLC");
        const uint16_t width = fli ? 320 : 6;
        const uint16_t height = fli ? 200 : 4;
        m_frames = MakeFrames(width, height, {1, 3, 2}, true);
        const std::string path = m_folder.File(fli ? "tiny.fli" : "tiny.flc");
        ASSERT_EQ(Save(m_frames.get(), path, fli), VE_SUCCESS);
        const Bytes file = ReadBytes(path);
        ASSERT_GE(file.size(), 128u);
        // The size field covers the whole file, including the ring frame that the frame count
        // leaves out.
        EXPECT_EQ(Le32(file, 0), file.size());
        EXPECT_EQ(Le16(file, 4), fli ? 0xAF11 : 0xAF12);
        EXPECT_EQ(Le16(file, 8), width);
        EXPECT_EQ(Le16(file, 10), height);
        EXPECT_EQ(Le16(file, 12), 8);
        EXPECT_EQ(Le16(file, 14), 3);
        // The speed field is in 1/70 s ticks for FLI and in milliseconds for FLC, so 10 makes one
        // FLC file frame last exactly one delay unit.
        EXPECT_EQ(Le32(file, 16), fli ? 1u : 10u);
        EXPECT_EQ(Le16(file, 38), fli ? 0 : 1);
        EXPECT_EQ(Le16(file, 40), fli ? 0 : 1);

        const std::vector<FrameChunkInfo> chunks = FrameChunks(file);
        // FLC: 1 + 3 + 2 file frames; FLI: round(0.7 d) each, at least 1: 1 + 2 + 1.
        const std::vector<uint32_t> spans =
            fli ? std::vector<uint32_t>{1, 2, 1} : std::vector<uint32_t>{1, 3, 2};
        uint32_t total = 0;
        for (uint32_t s : spans)
            total += s;
        // With the spans above that is 6 + 1 chunks for FLC and 4 + 1 for FLI.
        ASSERT_EQ(chunks.size(), total + 1) << "the ring frame follows the counted ones";
        EXPECT_EQ(Le16(file, 6), total) << "repeats counted, the ring frame not";
        const uint16_t colour = fli ? 11 : 4;
        const uint16_t delta = fli ? 12 : 7;
        // The first frame has nothing before it to differ from, so it is a colour chunk and a
        // whole picture as a byte run.
        EXPECT_EQ(chunks[0].types, (std::vector<uint16_t>{colour, 15}));
        // c walks the chunks behind the first. For each frame it passes the repeats, then the
        // chunk that brings the next frame. For FLC, chunk 1 is the second frame, 2 and 3 its
        // repeats, 4 the third frame, 5 its repeat and 6 the ring frame. The last frame has no
        // successor in the loop, so the ring frame is checked after it.
        size_t c = 1;
        for (size_t f = 1; f <= spans.size(); ++f) {
            for (uint32_t r = 1; r < spans[f - 1]; ++r, ++c) {
                // A repeat is a frame header of 16 bytes, a sub-chunk header of 6 and a delta that
                // changes nothing, 5 bytes for FLI and 8 for FLC. It carries no colour chunk even
                // though the frames have their own tables.
                EXPECT_EQ(chunks[c].size, fli ? 27u : 30u) << "repeat of frame " << f - 1;
                EXPECT_EQ(chunks[c].types, std::vector<uint16_t>{delta});
            }
            if (f < spans.size()) {
                EXPECT_EQ(chunks[c].types, (std::vector<uint16_t>{colour, delta})) << "own palette";
                ++c;
            }
        }
        // The ring frame leads from the last picture back to the first, so it must also restore
        // the first frame's table.
        EXPECT_EQ(chunks.back().types, (std::vector<uint16_t>{colour, delta})) << "ring frame";
        if (!fli) {
            // Offsets 80 and 84 point at the first and the second frame chunk. A player that loops
            // goes on at the second, because the ring frame has already brought back the first
            // picture.
            EXPECT_EQ(Le32(file, 80), 128u);
            EXPECT_EQ(Le32(file, 84), 128u + chunks[0].size);
        } else {
            EXPECT_EQ(Le32(file, 80), 0u);
        }
    }
}

// The file is written and read by the same class. FLC must return everything exactly, and FLI
// keeps the pixel indices exactly but rounds colours and delays.
TEST_F(FlcFormat, WrittenFramesReadBackWithTheirPixelsPalettesAndDelays)
{
    struct Case
    {
        const char* what;
        uint16_t width, height;
        std::vector<uint16_t> delays;
        bool ownPalettes, fli;
    };
    // 43 of the 300 frames last 4 units, so the file holds 300 + 43 x 3 = 429 counted frames, and
    // the reader has to fold them back to 300.
    std::vector<uint16_t> many(300, 1);
    for (size_t i = 0; i < many.size(); i += 7)
        many[i] = 4;
    const Case cases[] = {
        {"one frame", 8, 6, {5}, false, false},
        {"two frames", 8, 6, {2, 3}, false, false},
        {"300 frames", 16, 9, many, false, false},
        {"odd width, delays 1 5 3", 9, 7, {1, 5, 3}, false, false},
        {"own palettes", 10, 4, {2, 2, 2}, true, false},
        {"FLI", 320, 200, {10, 4}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_frames = MakeFrames(c.width, c.height, c.delays, c.ownPalettes);
        // The name has no extension, so it says nothing about whether the file is FLI or FLC. All
        // the cases write over the same path.
        const std::string path = m_folder.File("out");
        ASSERT_EQ(Save(m_frames.get(), path, c.fli), VE_SUCCESS);
        CFrameSet back;
        ASSERT_EQ(Load(path, &back), VE_SUCCESS);
        ASSERT_EQ(back.GetFrameCount(), int(c.delays.size()));
        EXPECT_EQ(back.GetWidth(), c.width);
        EXPECT_EQ(back.GetHeight(), c.height);
        for (int f = 0; f < back.GetFrameCount(); ++f) {
            SCOPED_TRACE(f);
            EXPECT_EQ(Indices(back.GetFrame(f)), Indices(m_frames->GetFrame(f)));
            if (c.fli) {
                // 64 levels: within the two low bits; the delay within one 1/70 s tick.
                const Bytes a = Rgb(back.GetFrame(f)), b = Rgb(m_frames->GetFrame(f));
                for (size_t i = 0; i < a.size(); ++i)
                    ASSERT_LE(std::abs(int(a[i]) - int(b[i])), 3) << i;
                // One tick is about 1.43 delay units, which the tolerance of 1.5 just covers. A
                // delay of 4 becomes 3 ticks, or 42.9 ms.
                EXPECT_NEAR(back.GetFrameDelay(f), c.delays[size_t(f)], 1.5);
            } else {
                EXPECT_EQ(Rgb(back.GetFrame(f)), Rgb(m_frames->GetFrame(f)));
                EXPECT_EQ(back.GetFrameDelay(f), c.delays[size_t(f)]);
            }
        }
        back.DeleteAllFrames();
    }
}

TEST_F(FlcFormat, WritingRefusesWhatTheFormatCannotHold)
{
    // FLI is 320 x 200 only: message 5197, then 101.
    m_frames = MakeFrames(64, 48, {1});
    std::vector<kinemo::testing::MessageBoxCall> shown;
    // Answers each message box with OK and records it, so that no dialog waits for a user. It
    // stays in force for both saves below.
    kinemo::testing::ScopedMessageBoxResponder responder(
        [&](const kinemo::testing::MessageBoxCall& call) {
            shown.push_back(call);
            return IDOK;
        });
    EXPECT_EQ(Save(m_frames.get(), m_folder.File("wrong.fli"), true), VE_INVALID_PARAMETER);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find("320"), std::string::npos);
    // The refusal must come before the file is made, so nothing is left at the path.
    EXPECT_FALSE(fs::exists(m_folder.File("wrong.fli")));

    // A frame whose palette image is placed away from the origin.
    m_frames->GetFrame(0)->GetImage()->SetXOffset(3);
    // FLC is not held to 320 x 200, so the frame's size is no obstacle here and the offset is what
    // gets it refused.
    EXPECT_EQ(Save(m_frames.get(), m_folder.File("moved.flc")), VE_INVALID_PARAMETER);
}

TEST_F(FlcFormat, ACancelledSaveLeavesTheOldFileAndNoTemporary)
{
    m_frames = MakeFrames(8, 6, {1, 2, 3, 4});
    const std::string path = m_folder.File("kept.flc");
    const Bytes old = {'o', 'l', 'd'};
    WriteBytes(path, old);
    StatusControlBlock stop;
    // A nonzero return asks the save to stop. It does so once two frames are reported, which is
    // midway through the four, after writing has begun.
    stop.m_pfnProgress = [](StatusControlBlock* block) {
        return block->m_nFrameCount >= 2 ? 1 : 0;
    };
    EXPECT_EQ(Save(m_frames.get(), path, false, &stop), VE_CANCELLED);
    EXPECT_EQ(stop.m_nFrameCount, 2);
    // The old contents must survive byte for byte, so the target may not be touched until the new
    // file is complete.
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path).parent_path()),
                            fs::directory_iterator()),
              2)
        << "the file and the source GIF only";
}

TEST_F(FlcFormat, ImportOptionsPickRangeStepAndMergeFrames)
{
    // Ten distinct frames of delay 1 (10 ms), each written once.
    std::vector<uint16_t> delays(10, 1);
    m_frames = MakeFrames(8, 6, delays);
    const std::string path = m_folder.File("ten.flc");
    ASSERT_EQ(Save(m_frames.get(), path), VE_SUCCESS);

    struct Case
    {
        ImportOptions options;
        // The set counts from 0, so the comparison below subtracts 1.
        std::vector<int> frames; // 1-based file frames kept
        std::vector<int> delays;
    };
    // The third case takes 1, 5 and 9 out of 1 to 10. Frames 2 to 4 and 6 to 8 add to the delay
    // before them, giving 4 and 4, while 9 is followed by frame 10 alone and gets 2. The delays
    // therefore always add up to the length of the chosen range.
    const Case cases[] = {
        {{3, 8, 1, true}, {3, 4, 5, 6, 7, 8}, {1, 1, 1, 1, 1, 1}},
        // Every 2nd from the first kept; the dropped ones lengthen the frame before.
        {{3, 8, 2, true}, {3, 5, 7}, {2, 2, 2}},
        {{1, 10, 4, false}, {1, 5, 9}, {4, 4, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.step);
        // The lambda refers to the current case, so it is replaced in each round before the load
        // uses it. The count it is given is 10: the ring frame is not offered for import.
        SetImportOptionsChooser(
            [&](ImportSource source, int count, const char*, ImportOptions* options) {
                EXPECT_EQ(source, ImportSource::Flc);
                EXPECT_EQ(count, 10);
                *options = c.options;
                return true;
            });
        CFrameSet back;
        ASSERT_EQ(Load(path, &back), VE_SUCCESS);
        ASSERT_EQ(back.GetFrameCount(), int(c.frames.size()));
        for (size_t i = 0; i < c.frames.size(); ++i) {
            EXPECT_EQ(Indices(back.GetFrame(int(i))), Indices(m_frames->GetFrame(c.frames[i] - 1)));
            EXPECT_EQ(back.GetFrameDelay(int(i)), c.delays[i]);
        }
        back.DeleteAllFrames();
    }

    // Merging folds the repeats of a written delay back into one frame.
    m_frames = MakeFrames(8, 6, {1, 5, 3});
    ASSERT_EQ(Save(m_frames.get(), path), VE_SUCCESS);
    // With no chooser set, the defaults apply, and they merge. The file has 1 + 5 + 3 counted
    // frames, which must come back as three.
    SetImportOptionsChooser({});
    CFrameSet merged;
    ASSERT_EQ(Load(path, &merged), VE_SUCCESS);
    ASSERT_EQ(merged.GetFrameCount(), 3);
    EXPECT_EQ(merged.GetFrameDelay(1), 5);
    merged.DeleteAllFrames();

    // A cancelled chooser leaves the set untouched.
    SetImportOptionsChooser([](ImportSource, int, const char*, ImportOptions*) { return false; });
    CFrameSet untouched;
    // The size is set to a value the file does not have, so a load that changed the set before
    // asking would show in the width below.
    untouched.SetSize(3, 3);
    EXPECT_EQ(Load(path, &untouched), VE_CANCELLED);
    EXPECT_EQ(untouched.GetFrameCount(), 0);
    EXPECT_EQ(untouched.GetWidth(), 3);
    // The preview reads the first frame alone and asks nothing.
    CFrameSet preview;
    // The chooser that answers false is still set, so success shows that this mode does not depend
    // on it.
    EXPECT_EQ(Load(path, &preview, StreamMode::ReadingFirstFrame), VE_SUCCESS);
    EXPECT_EQ(preview.GetFrameCount(), 1);
    preview.DeleteAllFrames();
}

// Each case spoils one thing, so the code it expects belongs to that check. After each failure the
// set must still have no frames.
TEST_F(FlcFormat, HeadersAreCheckedBeforeAnythingIsMade)
{
    // Only the magic, frame count, dimensions and depth are filled in. The size field at offset 0
    // stays zero.
    auto header = [](uint16_t magic, uint16_t frames, uint16_t width, uint16_t height,
                     uint16_t depth) {
        Bytes bytes(128, 0);
        bytes[4] = uint8_t(magic);
        bytes[5] = uint8_t(magic >> 8);
        bytes[6] = uint8_t(frames);
        bytes[7] = uint8_t(frames >> 8);
        bytes[8] = uint8_t(width);
        bytes[9] = uint8_t(width >> 8);
        bytes[10] = uint8_t(height);
        bytes[11] = uint8_t(height >> 8);
        bytes[12] = uint8_t(depth);
        return bytes;
    };
    struct Case
    {
        const char* what;
        Bytes file;
        VeloqErrorCode code;
    };
    // A complete 16-byte chunk with type 0x1234 where the frame type 0xF1FA belongs.
    Bytes frameOfOtherType = header(0xAF12, 1, 4, 4, 8);
    frameOfOtherType.insert(frameOfOtherType.end(),
                            {16, 0, 0, 0, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // The chunk claims 200 bytes, but only 18 follow the header.
    Bytes framePastTheFile = header(0xAF12, 1, 4, 4, 8);
    framePastTheFile.insert(framePastTheFile.end(),
                            {200, 0, 0, 0, 0xFA, 0xF1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0});
    // The frame itself is consistent at 22 bytes. Its one sub-chunk claims a size of 3, less than
    // the 6 bytes its own size and type occupy.
    Bytes shortSubChunk = header(0xAF12, 1, 4, 4, 8);
    shortSubChunk.insert(shortSubChunk.end(), {22, 0, 0, 0, 0xFA, 0xF1, 1, 0, 0, 0,  0,
                                               0,  0, 0, 0, 0,    3,    0, 0, 0, 15, 0});
    // In the case that is too large, one frame would need 65535 x 65535 bytes, nearly 4 GiB. Its
    // depth of 0 gets past the check that refuses depth 4, since the result is the memory error
    // and not VE_NOT_FLC.
    const Case cases[] = {
        {"short header", Bytes(100, 0), VE_FILE_READ},
        {"bad magic", header(0x1234, 1, 4, 4, 8), VE_NOT_FLC},
        {"depth 4", header(0xAF12, 1, 4, 4, 4), VE_NOT_FLC},
        {"no frames", header(0xAF12, 0, 4, 4, 8), VE_NOT_FLC},
        {"no width", header(0xAF11, 1, 0, 4, 8), VE_NOT_FLC},
        {"too large", header(0xAF12, 1, 65535, 65535, 0), VE_OUT_OF_MEMORY},
        {"frame of another type", frameOfOtherType, VE_NOT_FLC},
        {"frame past the file", framePastTheFile, VE_FILE_READ},
        {"sub-chunk under 6 bytes", shortSubChunk, VE_NOT_FLC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = m_folder.File("bad.flc");
        WriteBytes(path, c.file);
        CFrameSet frames;
        EXPECT_EQ(Load(path, &frames), c.code);
        EXPECT_EQ(frames.GetFrameCount(), 0);
    }

    // A warning answered No.
    const std::string path = m_folder.File("huge.flc");
    // 5000 frames of 64 MiB each come to over 300 GiB, so the user is asked first. The file ends
    // after its header; that the result is VE_CANCELLED and not a read error shows that the
    // question comes before the first frame is read.
    WriteBytes(path, header(0xAF12, 5000, 8192, 8192, 8));
    kinemo::testing::ScopedMessageBoxResponder no([](const kinemo::testing::MessageBoxCall& call) {
        // Only these bits are compared, so further style flags would pass. MB_DEFBUTTON2 makes No
        // the default answer.
        EXPECT_EQ(call.style & (MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2),
                  UINT(MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2));
        return IDNO;
    });
    CFrameSet frames;
    EXPECT_EQ(Load(path, &frames), VE_CANCELLED);
}

// ---------------------------------------------------------------------------------------------
// The shared corpus

std::string Sample(const std::string& name)
{
    return formats_test::TestData("fli/pillow/" + name);
}

TEST_F(FlcFormat, ReadsTheSampleFilesAsTheirManifestSays)
{
    const std::string a = Sample("a.fli");
    if (a.empty())
        GTEST_SKIP() << "KINEMO_TESTDATA/fli is not there";
    // Takes every file frame without merging, so the counts below are those of the files and do
    // not depend on which frames happen to be equal. It stays set for all the loads in this test.
    SetImportOptionsChooser([](ImportSource, int count, const char*, ImportOptions* options) {
        *options = ImportOptions{1, count, 1, false};
        return true;
    });
    CFrameSet frames;
    ASSERT_EQ(Load(a, &frames), VE_SUCCESS);
    EXPECT_EQ(frames.GetFrameCount(), 384);
    EXPECT_EQ(frames.GetWidth(), 320);
    EXPECT_EQ(frames.GetFrameDelay(0), 7) << "5 jiffies are 71 ms";
    // Frame 50 against Pillow's: within 3 (Pillow widens six bits as c << 2).
    const formats_test::CodecRead expected = formats_test::ReadWithCodec(Sample("a_fli.png"));
    ASSERT_EQ(expected.code, VE_SUCCESS);
    const Bytes rgb = Rgb(frames.GetFrame(50));
    // The loaded frame has three bytes per pixel and the reference four, hence the different
    // strides in the loop. The size is asserted first so that the loop stays inside both.
    ASSERT_EQ(rgb.size(), size_t(expected.picture.width) * expected.picture.height * 3);
    for (size_t p = 0; p < rgb.size() / 3; ++p)
        for (int c = 0; c < 3; ++c)
            ASSERT_LE(std::abs(int(rgb[p * 3 + c]) - int(expected.picture.rgba[p * 4 + c])), 3)
                << "pixel " << p;
    frames.DeleteAllFrames();

    CFrameSet flc;
    ASSERT_EQ(Load(Sample("2422.flc"), &flc), VE_SUCCESS) << "prefix chunk skipped";
    EXPECT_EQ(flc.GetFrameDelay(0), 17) << "171 ms";
    // Three bytes per entry, so the ranges checked below are entries 1, 127 and 255.
    BYTE table[768];
    flc.GetFrame(0)->GetImage()->CopyTableOut(table);
    EXPECT_EQ(Bytes(table + 3, table + 6), (Bytes{255, 255, 255}));
    EXPECT_EQ(Bytes(table + 381, table + 384), (Bytes{204, 204, 12}));
    EXPECT_EQ(Bytes(table + 765, table + 768), (Bytes{252, 0, 0}));
    flc.DeleteAllFrames();

    CFrameSet hopper, twin;
    ASSERT_EQ(Load(Sample("hopper.fli"), &hopper), VE_SUCCESS) << "size field one too large";
    ASSERT_EQ(Load(Sample("hopper_palette_chunk_second.fli"), &twin), VE_SUCCESS);
    ASSERT_EQ(hopper.GetFrameCount(), 1);
    ASSERT_EQ(twin.GetFrameCount(), 1);
    // Compared by colour and not by index, so the table each file supplies is part of the check.
    EXPECT_EQ(Rgb(hopper.GetFrame(0)), Rgb(twin.GetFrame(0)));
    hopper.DeleteAllFrames();
    twin.DeleteAllFrames();

    // Every malformed file is refused with a code, at once.
    for (const char* name :
         {"crash-5762152299364352.fli", "timeout-bff0a9dc7243a8e6ede2408d2ffa6a9964698b87.fli",
          "timeout-9139147ce93e20eb14088fe238e541443ffd64b3.fli", "fli_overrun.bin",
          "fli_overrun2.bin", "fli_overflow.fli", "fli_oob/02r00.fli", "fli_oob/03r00.fli",
          "fli_oob/04r00.fli", "fli_oob/05r00.fli", "fli_oob/06r00.fli"}) {
        SCOPED_TRACE(name);
        CFrameSet bad;
        const auto start = std::chrono::steady_clock::now();
        // Any failure code will do, since the files are broken in different ways. The time limit
        // catches a reader that does refuse the file, but only after a very long loop.
        EXPECT_NE(Load(Sample(name), &bad), VE_SUCCESS);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        bad.DeleteAllFrames();
    }
}

// ---------------------------------------------------------------------------------------------
// Peers

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kFfmpeg = "/usr/bin/ffmpeg";

// Pillow: the frame count, then per file frame its duration; its RGB and its indices in files.
// Pillow takes the colours of the first frame only, so frames of their own palettes are held to
// their indices there (ffmpeg shows their colours).
constexpr const char* kPillowScript = R"(import sys
try:
    from PIL import Image
except Exception:
    sys.exit(77)
im = Image.open(sys.argv[1])
with open(sys.argv[2], "w") as out:
    out.write("%d\n" % im.n_frames)
    for i in range(im.n_frames):
        im.seek(i)
        open(sys.argv[2] + ".%d" % i, "wb").write(im.convert("RGB").tobytes())
        open(sys.argv[2] + ".p%d" % i, "wb").write(im.tobytes())
        out.write("%d\n" % im.info.get("duration", 0))
)";

// The files are read by programs that share no code with the encoder, so a misreading of the
// format common to this writer and reader would show. The test is skipped only if both are
// missing; with one of them, its half still runs.
TEST_F(FlcFormat, PillowAndFfmpegReadTheWrittenFiles)
{
    const bool python = fs::exists(kPython);
    const bool ffmpeg = fs::exists(kFfmpeg);
    if (!python && !ffmpeg)
        GTEST_SKIP() << "neither Debian's python3 nor ffmpeg is installed";
    const std::string script = m_folder.File("pillow.py");
    // The stream is a temporary that closes at the end of the statement, so the script is complete
    // on disk before Python starts.
    std::ofstream(script) << kPillowScript;
    struct Case
    {
        const char* what;
        uint16_t width, height;
        std::vector<uint16_t> delays;
        bool ownPalettes, fli;
    };
    const Case cases[] = {
        {"1 frame", 8, 6, {1}, false, false},
        {"2 frames", 8, 6, {1, 1}, false, false},
        {"300 frames", 12, 5, std::vector<uint16_t>(300, 1), false, false},
        {"odd width, delays 1 5 3", 9, 7, {1, 5, 3}, false, false},
        {"own palettes", 10, 4, {2, 1, 2}, true, false},
        {"FLI 320 x 200", 320, 200, {1, 2}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_frames = MakeFrames(c.width, c.height, c.delays, c.ownPalettes);
        const std::string path = m_folder.File(c.fli ? "peer.fli" : "peer.flc");
        ASSERT_EQ(Save(m_frames.get(), path, c.fli), VE_SUCCESS);
        const uint16_t counted = Le16(ReadBytes(path), 6);
        // The file frame of each written frame, the frame's RGB.
        std::vector<int> owner;
        // Repeats each frame's index once per file frame, so owner[i] is the source of file frame
        // i. Delays 1, 5, 3 give 0, 1 1 1 1 1, 2 2 2, nine in all. For FLI, delays 1 and 2 are 0.7
        // and 1.4 ticks and both round to one.
        for (size_t f = 0; f < c.delays.size(); ++f) {
            const int spans = c.fli ? std::max(1, int(std::lround(c.delays[f] * 0.7)))
                                    : std::max<int>(c.delays[f], 1);
            owner.insert(owner.end(), size_t(spans), int(f));
        }
        // Must hold before owner serves as an index for the peers' frames.
        ASSERT_EQ(owner.size(), counted);
        const size_t frameBytes = size_t(c.width) * c.height * 3;
        if (python) {
            const std::string report = m_folder.File("pillow.txt");
            // The report path is also the prefix of the frame files: .N holds the RGB and .pN the
            // indices of frame N. The script exits with 77 if Pillow cannot be imported, and that
            // is reported as skipped and not as a failure.
            const DWORD code = formats_test::RunProgram({kPython, script, path, report});
            if (code == 77) {
                std::cout << "[ skipped ] Pillow (python3-pil) is not installed\n";
            } else {
                ASSERT_EQ(code, 0u);
                std::ifstream in(report);
                int count = 0;
                in >> count;
                EXPECT_EQ(count, counted) << "Pillow's frames are the header's";
                // The count was only expected, not asserted, to match, so the second bound keeps
                // owner in range if it does not. The bound by count also keeps the loop off frame
                // files left by an earlier, longer case.
                for (int i = 0; i < count && i < int(owner.size()); ++i) {
                    int duration = 0;
                    in >> duration;
                    // One file frame lasts 14.29 ms in FLI, and the script prints whole
                    // milliseconds.
                    EXPECT_NEAR(duration, c.fli ? 1000.0 / 70 : 10.0, 1.0);
                    EXPECT_EQ(ReadBytes(report + ".p" + std::to_string(i)),
                              Indices(m_frames->GetFrame(owner[size_t(i)])))
                        << "Pillow frame " << i;
                    if (c.ownPalettes)
                        continue;
                    const Bytes rgb = ReadBytes(report + "." + std::to_string(i));
                    const Bytes want = Rgb(m_frames->GetFrame(owner[size_t(i)]));
                    ASSERT_EQ(rgb.size(), want.size());
                    for (size_t b = 0; b < rgb.size(); ++b)
                        ASSERT_LE(std::abs(int(rgb[b]) - int(want[b])), c.fli ? 3 : 0)
                            << "Pillow frame " << i << " byte " << b;
                }
            }
        }
        if (ffmpeg) {
            const std::string raw = m_folder.File("ffmpeg.rgb");
            ASSERT_EQ(formats_test::RunProgram({kFfmpeg, "-v", "error", "-y", "-i", path, "-f",
                                                "rawvideo", "-pix_fmt", "rgb24", raw}),
                      0u);
            const Bytes all = ReadBytes(raw);
            // A remainder would mean that the output is cut or has another frame size, and the
            // frame offsets below would be wrong.
            ASSERT_EQ(all.size() % frameBytes, 0u);
            EXPECT_EQ(all.size() / frameBytes, size_t(counted) + 1) << "with the ring frame";
            for (size_t i = 0; i * frameBytes < all.size(); ++i) {
                const Bytes want =
                    Rgb(m_frames->GetFrame(i < owner.size() ? owner[i] : 0)); // ring = frame 0
                // For FLI the comparison is exact, unlike the one with Pillow, because the
                // widening is worked out here: 200 becomes 200 | 3 = 203, the same as level 50
                // widened by c << 2 | c >> 4. Frames with their own tables are included, so this
                // is where a peer checks their colours.
                for (size_t b = 0; b < frameBytes; ++b)
                    ASSERT_EQ(all[i * frameBytes + b],
                              c.fli ? (want[b] & 0xFC) | want[b] >> 6 : want[b])
                        << "ffmpeg frame " << i << " byte " << b;
            }
        }
    }
}

} // namespace
