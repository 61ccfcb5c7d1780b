// The GIF writer: the exact bytes of a tiny animation, round trips through the reader, the code
// stream's clears and sub-blocks, table and code sizes, refusals, progress and cancel.
#include "gif_test_support.h"

#include <formats/disk_file.h>

#include <vdibcore/status_control_block.h>

#include <gtest/gtest.h>

#include <functional>

using namespace formats_test;

namespace {

// The bit count and the byte count are set separately, so a table may hold fewer colours than
// 2^bits: three colours at 2 bits give bytes = 9, while four entries take 12. The copy has no
// bound of its own, so rgb must fit the table's array; the largest one used here is 768 bytes.
gif::ColourTable TableOf(const Bytes& rgb, int bits)
{
    gif::ColourTable table;
    table.bits = bits;
    table.bytes = static_cast<uint32_t>(rgb.size());
    std::copy(rgb.begin(), rgb.end(), table.rgb);
    return table;
}

// An 8-bit (or 1- or 4-bit) DIB of the given indices, top row first.
MemoryHandle IndexDib(uint32_t width, uint32_t height, const Bytes& indices, uint16_t bits = 8)
{
    // Only the indices matter to these tests. The DIB's own palette is sized for the depth and
    // left zeroed, because the colours to be written come from the ColourTable in the source. The
    // pixel lambda refers to this function's parameters, so it must not outlive the call.
    test_dibs::DibSpec spec;
    spec.width = static_cast<int32_t>(width);
    spec.height = static_cast<int32_t>(height);
    spec.bits = bits;
    spec.colours.resize(size_t(1) << bits);
    spec.pixel = [&](int64_t x, int64_t y) { return uint32_t(indices[size_t(y) * width + x]); };
    return test_dibs::MakeDib(spec);
}

// Each test fills source, calls Write and then inspects the file on disk. The frames' image
// handles are freed by hand, so a test that replaces source midway has to free the old images
// first or their blocks leak.
class GifWriter : public PaliskTest
{
  protected:
    void TearDown() override
    {
        // RefusesWhatItCannotWrite leaves a frame whose image is null, so this loop hands null to
        // FreeBlock as well.
        for (gif::WriteFrame& frame : source.frames)
            test_dibs::FreeBlock(frame.image);
        source.frames.clear();
        PaliskTest::TearDown();
    }
    // Every call writes to the same path, so a test that needs the result reads it before calling
    // again. The file is closed here only on success; after a failure the tests expect the writer
    // to have closed it already.
    VeloqErrorCode Write(StatusControlBlock* progress = nullptr)
    {
        CDiskFile file;
        file.Open(Path().c_str(), DiskFileAccess::Write);
        VeloqErrorCode code = gif::WriteFile(file, progress, source);
        // Sampled before the Close below, otherwise a file left open by the writer could not be
        // told from one closed here.
        m_openAfter = file.IsOpen();
        if (code == VE_SUCCESS)
            file.Close();
        return code;
    }
    std::string Path() const { return m_folder.File("written.gif"); }
    // Only the image is set; tests change the other fields through source.frames afterwards.
    // push_back may move the vector's elements, so a reference to a frame must be taken after the
    // last AddFrame it has to survive.
    void AddFrame(uint32_t width, uint32_t height, const Bytes& indices, uint16_t bits = 8)
    {
        gif::WriteFrame frame;
        frame.image = IndexDib(width, height, indices, bits);
        source.frames.push_back(frame);
    }

    TempFolder m_folder;
    gif::WriteSource source;
    bool m_openAfter = false;
};

// Compares the whole file with bytes worked out by hand, so a change in block order, in a default
// value or in the code stream shows up here even if the reader would accept it.
TEST_F(GifWriter, GoldenBytesOfATinyAnimation)
{
    source.width = 2;
    source.height = 2;
    // Four colours, black, white, red and blue: 12 bytes, which exactly fill a 2-bit table.
    source.global = TableOf({0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255}, 2);
    source.playCount = 6;
    AddFrame(2, 2, {0, 1, 2, 3});
    source.frames[0].delay = 7;
    source.frames[0].disposal = 1;
    AddFrame(2, 2, {0, 1, 2, 3});
    source.frames[1].transparentIndex = 3;
    source.frames[1].disposal = 2;
    ASSERT_EQ(Write(), VE_SUCCESS);

    // 0x91 is 0x80 for a global table, (2 - 1) << 4 = 0x10 for the palette bits and 2 - 1 = 1 for
    // the table size. The two zeros after it are the background index and the aspect ratio.
    Bytes expected = {'G',  'I', 'F', '8', '9', 'a', 2,   0,   2,   0,
                      0x91, // global table of 2^2 entries, palette bits 2
                      0,    0,   0,   0,   0,   255, 255, 255, 255, 0, 0, 0, 0, 255};
    // The looping extension with 6 - 1 = 5.
    const Bytes loop = {0x21, 0xFF, 0x0B, 'N', 'E',  'T',  'S', 'C', 'A', 'P',
                        'E',  '2',  '.',  '0', 0x03, 0x01, 5,   0,   0};
    expected.insert(expected.end(), loop.begin(), loop.end());
    // Minimum code size 2, codes clear 4, 0, 1, 2 at 3 bits, then 3, end 5 and 0 at 4 bits.
    const Bytes image = {0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0x00, 2, 3, 0x44, 0x34, 0x05, 0};
    // The packed byte is disposal << 2 plus 1 when there is a transparent index: 1 << 2 = 4 for
    // the first frame, 2 << 2 | 1 = 9 for the second. A frame without a transparent index gets
    // 0xFF in the index byte.
    const Bytes control1 = {0x21, 0xF9, 4, 0x04, 7, 0, 0xFF, 0};
    const Bytes control2 = {0x21, 0xF9, 4, 0x09, 0, 0, 3, 0};
    // Both frames have the same pixels and no local table, so one image block serves for both;
    // only the control blocks in front differ.
    for (const Bytes* part : {&control1, &image, &control2, &image})
        expected.insert(expected.end(), part->begin(), part->end());
    expected.push_back(0x3B);
    EXPECT_EQ(ReadBytes(Path()), expected);
}

// Every frame field is derived from the frame number with different moduli, so a value that is
// lost, shifted or taken from a neighbouring frame does not match on reading.
TEST_F(GifWriter, RoundTripsKeepEveryFrameValue)
{
    struct Case
    {
        size_t frames;
        uint16_t playCount;
        bool localTables;
    };
    const Case cases[] = {{1, 1, false}, {2, 0, true}, {300, 6, false}, {300, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("frames " + std::to_string(c.frames) + " play " + std::to_string(c.playCount));
        // Assigning a new WriteSource drops the handles of the previous case, so they are freed
        // first. On the first pass there are no frames.
        for (gif::WriteFrame& frame : source.frames)
            test_dibs::FreeBlock(frame.image);
        source = gif::WriteSource{};
        source.width = 12;
        source.height = 9;
        Bytes globalRgb(16 * 3);
        for (size_t i = 0; i < globalRgb.size(); ++i)
            globalRgb[i] = static_cast<uint8_t>(i * 5);
        source.global = TableOf(globalRgb, 4);
        source.backgroundIndex = 2;
        source.playCount = c.playCount;
        source.infoText = "made here";
        std::vector<Bytes> pixels;
        for (size_t i = 0; i < c.frames; ++i) {
            // Widths run from 3 to 12 and heights from 2 to 9, up to the full screen. With the
            // offsets below a frame may reach past the edge: frame 19 is 12 wide at left 1 on a
            // screen 12 wide, and its values must still come back unchanged.
            const uint32_t w = 3 + i % 10;
            const uint32_t h = 2 + i % 8;
            Bytes indices(w * h);
            // 7 and 16 have no common factor, so any 16 pixels in a row use all 16 indices, and
            // adding i shifts the pattern from one frame to the next.
            for (size_t p = 0; p < indices.size(); ++p)
                indices[p] = static_cast<uint8_t>((p * 7 + i) % 16);
            pixels.push_back(indices);
            AddFrame(w, h, indices);
            gif::WriteFrame& frame = source.frames.back();
            frame.left = static_cast<uint32_t>(i % 3);
            frame.top = static_cast<uint32_t>(i % 2);
            // From frame 86 (258) on, delays need both bytes of the field; at frame 167 the value
            // wraps, 501 % 500 = 1.
            frame.delay = static_cast<uint16_t>(i * 3 % 500);
            frame.disposal = static_cast<int>(i % 8); // every 3-bit value, 4 to 7 unassigned
            frame.transparentIndex = i % 3 == 0 ? -1 : static_cast<int>(i % 16);
            // The reader flags every transparent index equal to the background index.
            if (frame.transparentIndex == 2)
                frame.transparentIndex = 3;
            // A flagged frame must carry the background index, 2, because that is what the reader
            // reports for it. This also replaces a -1: frame 6 is divisible by 3, but 6 % 5 = 1
            // flags it, so its index becomes 2.
            frame.backgroundFlag = i % 5 == 1;
            if (frame.backgroundFlag)
                frame.transparentIndex = 2;
            // The other frames keep an empty comment, so the comparison also catches a comment
            // that ends up on the wrong frame.
            if (i % 4 == 1)
                frame.comment = "frame " + std::to_string(i);
            if (c.localTables && i % 2 == 1) {
                Bytes local(16 * 3);
                // The subtraction goes below zero in later frames and wraps in unsigned
                // arithmetic: k = 0 in frame 301 gives 210. Neighbouring local tables therefore
                // stay different.
                for (size_t k = 0; k < local.size(); ++k)
                    local[k] = static_cast<uint8_t>(255 - k - i);
                frame.local = TableOf(local, 4);
            }
        }
        ASSERT_EQ(Write(), VE_SUCCESS);

        gif::Document read;
        ASSERT_EQ(read.Read(Path().c_str()), VE_SUCCESS);
        EXPECT_EQ(read.playCount, c.playCount);
        EXPECT_EQ(read.width, 12u);
        EXPECT_EQ(read.height, 9u);
        EXPECT_EQ(read.screen.backgroundIndex, 2);
        EXPECT_EQ(Bytes(read.screen.global.rgb, read.screen.global.rgb + 48), globalRgb);
        EXPECT_EQ(read.infoText, "made here");
        ASSERT_EQ(read.frames.size(), c.frames);
        for (size_t i = 0; i < c.frames; ++i) {
            SCOPED_TRACE(i);
            const gif::Image& image = read.frames[i].image;
            const gif::WriteFrame& frame = source.frames[i];
            EXPECT_EQ(read.frames[i].Indices(), pixels[i]);
            EXPECT_EQ(image.left, frame.left);
            EXPECT_EQ(image.top, frame.top);
            EXPECT_EQ(image.delay, frame.delay);
            EXPECT_EQ(image.disposal, frame.disposal);
            EXPECT_EQ(image.transparentIndex, frame.transparentIndex);
            EXPECT_EQ(image.backgroundFlag, frame.backgroundFlag);
            EXPECT_EQ(image.comment, frame.comment);
            EXPECT_EQ(image.local.bytes, frame.local.bytes);
            EXPECT_EQ(Bytes(image.local.rgb, image.local.rgb + image.local.bytes),
                      Bytes(frame.local.rgb, frame.local.rgb + frame.local.bytes));
        }
    }
}

// The codes of one image's stream, read as a decoder does, with the table size at each.
struct CodeWalk
{
    std::vector<uint32_t> subBlockLengths;
    std::vector<uint32_t> clearsAtNextFree; // the decoder's next free code at each clear
    // Counts clear and end codes too, since it is raised before the code is examined.
    uint32_t codes = 0;
    // Stays false if the data runs out before an end code is met.
    bool ended = false;
};

// Offset must point at the minimum code size byte, just after the descriptor and any local table.
// The walk joins the sub-blocks and follows the code widths by counting table entries only; it
// never builds strings, so it depends on neither the writer's table nor the reader's.
CodeWalk WalkImage(const Bytes& file, size_t offset)
{
    CodeWalk walk;
    const int codeSize = file[offset++];
    Bytes data;
    while (file[offset] != 0) {
        const uint32_t length = file[offset];
        walk.subBlockLengths.push_back(length);
        data.insert(data.end(), file.begin() + offset + 1, file.begin() + offset + 1 + length);
        offset += length + 1;
    }
    const uint32_t clear = 1u << codeSize;
    int width = codeSize + 1;
    uint32_t nextFree = clear + 2;
    bool first = true;
    // Stops when fewer bits remain than one code needs, so the padding of the last byte is not
    // taken for a code.
    for (uint64_t bit = 0; bit + width <= data.size() * 8;) {
        uint32_t code = 0;
        // Codes are packed from the lowest bit up and may cross byte boundaries, hence the
        // bit-by-bit assembly.
        for (int k = 0; k < width; ++k, ++bit)
            code |= uint32_t((data[bit / 8] >> (bit % 8)) & 1) << k;
        ++walk.codes;
        // The next free code is recorded before the reset, as it tells how full the table was.
        // Width drops back at once: the code right after a clear is already read at codeSize + 1
        // bits.
        if (code == clear) {
            walk.clearsAtNextFree.push_back(nextFree);
            width = codeSize + 1;
            nextFree = clear + 2;
            first = true;
            continue;
        }
        if (code == clear + 1) {
            walk.ended = true;
            break;
        }
        // The first code after a clear has no predecessor to extend, so it adds no entry; each
        // later one adds one until the table holds 4096.
        if (!first && nextFree < 4096)
            ++nextFree;
        first = false;
        // With code size 2 the free codes start at 6. The second and third codes after a clear
        // bring the next free code to 8, which no longer fits 3 bits, so the fourth pixel code is
        // read at 4 bits.
        if (nextFree >= (1u << width) && width < 12)
            ++width;
    }
    return walk;
}

TEST_F(GifWriter, TheCodeStreamClearsWhenCode4095IsAssigned)
{
    source.width = 200;
    source.height = 200;
    Bytes rgb(768);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>(i);
    source.global = TableOf(rgb, 8);
    // From 258 to 4095 takes 3837 additions, so a clear is due after 3838 codes. Random pixels
    // rarely form long strings, so 40000 of them fill the table several times.
    const Bytes noise = RandomBytes(200 * 200, 17);
    AddFrame(200, 200, noise);
    ASSERT_EQ(Write(), VE_SUCCESS);

    const Bytes file = ReadBytes(Path());
    // Header, table of 768, control block of 8, descriptor of 10: then the code size.
    const size_t data = 13 + 768 + 8 + 10;
    ASSERT_EQ(file[data], 8);
    const CodeWalk walk = WalkImage(file, data);
    EXPECT_TRUE(walk.ended);
    ASSERT_GT(walk.clearsAtNextFree.size(), 3u);
    EXPECT_EQ(walk.clearsAtNextFree[0], 258u) << "the stream starts with a clear";
    // The decoder runs one entry behind the encoder: when the encoder has just assigned 4095, the
    // decoder's next free code is still 4095.
    for (size_t i = 1; i < walk.clearsAtNextFree.size(); ++i)
        EXPECT_EQ(walk.clearsAtNextFree[i], 4095u) << "clear " << i;
    // Every sub-block but the last must be full at 254 bytes, one less than the format's limit of
    // 255.
    for (size_t i = 0; i + 1 < walk.subBlockLengths.size(); ++i)
        ASSERT_EQ(walk.subBlockLengths[i], 254u) << "sub-block " << i;
    EXPECT_LE(walk.subBlockLengths.back(), 254u);

    gif::Document read;
    ASSERT_EQ(read.Read(Path().c_str()), VE_SUCCESS);
    EXPECT_EQ(read.frames[0].Indices(), noise);
}

// The code size follows the pixels as well as the table: 8-bit images with small indices get 2,
// the smallest the format allows for images, while index 200 over a 2-colour table needs 8.
TEST_F(GifWriter, TableAndCodeSizes)
{
    struct Case
    {
        const char* what;
        uint16_t bits;
        Bytes indices;
        int tableColours;
        int tableBits;
        uint8_t codeSize;
        uint8_t tableFlags;
    };
    const Case cases[] = {
        {"3 colours: a table of 4", 8, {0, 1, 2, 1}, 3, 2, 2, 0x81},
        {"2 colours at 8 bits: code size 2", 8, {0, 1, 1, 0}, 2, 1, 2, 0x80},
        {"1-bit image", 1, {1, 0, 0, 1}, 2, 1, 2, 0x80},
        {"4-bit image", 4, {15, 0, 7, 9}, 16, 4, 4, 0x83},
        {"pixels past the table widen the code", 8, {0, 200, 1, 1}, 2, 1, 8, 0x80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (gif::WriteFrame& frame : source.frames)
            test_dibs::FreeBlock(frame.image);
        source = gif::WriteSource{};
        source.width = 2;
        source.height = 2;
        AddFrame(2, 2, c.indices, c.bits);
        Bytes rgb(size_t(c.tableColours) * 3, 9);
        source.frames[0].local = TableOf(rgb, c.tableBits);
        ASSERT_EQ(Write(), VE_SUCCESS);
        const Bytes file = ReadBytes(Path());
        ASSERT_EQ(file[10] & 0x80, 0) << "no global table";
        const size_t descriptor = 13 + 8;
        ASSERT_EQ(file[descriptor], 0x2C);
        EXPECT_EQ(file[descriptor + 9], c.tableFlags);
        // The low three bits hold the table bits minus 1. Flags 0x81 give 3 << 2 = 12 bytes even
        // though the case supplies only 9, so the code size byte is found after the padded table.
        const size_t tableBytes = 3u << ((c.tableFlags & 7) + 1);
        EXPECT_EQ(file[descriptor + 10 + tableBytes], c.codeSize);
        gif::Document read;
        ASSERT_EQ(read.Read(Path().c_str()), VE_SUCCESS);
        EXPECT_EQ(read.frames[0].Indices(), c.indices);
    }
}

TEST_F(GifWriter, RefusesWhatItCannotWrite)
{
    source.width = 2;
    source.height = 1;
    test_dibs::DibSpec spec;
    spec.width = 2;
    spec.height = 1;
    spec.bits = 24;
    // Built directly because AddFrame makes indexed images only, and a 24-bit one has no indices
    // to write.
    gif::WriteFrame frame;
    frame.image = test_dibs::MakeDib(spec);
    source.frames.push_back(frame);
    EXPECT_EQ(Write(), VE_INVALID_PARAMETER);
    EXPECT_FALSE(m_openAfter) << "the writer cleans up the file itself";

    // The block is freed before the handle is cleared, since TearDown would then see only null.
    test_dibs::FreeBlock(source.frames[0].image);
    source.frames[0].image = nullptr;
    EXPECT_EQ(Write(), VE_OUT_OF_MEMORY) << "an image that cannot be locked";
    EXPECT_FALSE(m_openAfter);
}

TEST_F(GifWriter, ProgressCountsRowsAndFramesAndCancels)
{
    // Deriving from the status block lets the captureless callback reach its counters through the
    // pointer it is given.
    struct Block : StatusControlBlock
    {
        int calls = 0;
        int cancelAt = -1;
    };
    source.width = 4;
    source.height = 3;
    source.global = TableOf(Bytes(12, 1), 2);
    AddFrame(4, 3, Bytes(12, 1));
    AddFrame(4, 3, Bytes(12, 2));
    AddFrame(4, 3, Bytes(12, 3));
    // Both passes write the same source, so a write must leave the frames' images usable.
    for (int cancelAt : {-1, 4}) {
        Block block;
        block.cancelAt = cancelAt;
        block.m_pfnProgress = [](StatusControlBlock* b) {
            Block* self = static_cast<Block*>(b);
            // The count is compared before it is raised, so cancelAt 4 stops the fifth call: three
            // rows of the first frame and two of the second, which is why the frame count is 1. A
            // cancelAt of -1 never matches.
            return self->calls++ == self->cancelAt ? 1 : 0;
        };
        const VeloqErrorCode code = Write(&block);
        if (cancelAt < 0) {
            EXPECT_EQ(code, VE_SUCCESS);
            EXPECT_EQ(block.calls, 9) << "one call per row";
            EXPECT_EQ(block.m_nFrameCount, 2) << "raised before every frame after the first";
            EXPECT_EQ(block.m_nTotal, 3);
            EXPECT_EQ(block.m_nPosition, 3);
        } else {
            EXPECT_EQ(code, VE_CANCELLED);
            EXPECT_EQ(block.calls, 5);
            EXPECT_EQ(block.m_nFrameCount, 1);
            EXPECT_FALSE(m_openAfter);
        }
    }
}

} // namespace

namespace {

TEST_F(GifWriter, EncodedImagesOfEveryShapeDecodeBack)
{
    struct Case
    {
        const char* what;
        uint32_t width, height;
        uint16_t bits;
        std::function<uint8_t(uint32_t, uint32_t)> pixel;
    };
    // The long run makes the encoder use a code right after defining it, which a decoder has to
    // handle as a special case. The 33-pixel rows at 1 bit do not fill whole bytes, so row padding
    // must not leak into the pixels.
    const Case cases[] = {
        {"a single pixel", 1, 1, 8, [](uint32_t, uint32_t) { return uint8_t(5); }},
        {"5000 identical pixels in a row", 5000, 1, 8,
         [](uint32_t, uint32_t) { return uint8_t(3); }},
        {"a 4-bit gradient", 64, 64, 4,
         [](uint32_t x, uint32_t y) { return uint8_t((x + y) / 8 % 16); }},
        {"a 1-bit checkerboard", 33, 17, 1,
         [](uint32_t x, uint32_t y) { return uint8_t((x ^ y) & 1); }},
        {"long runs over 256 colours", 640, 48, 8,
         [](uint32_t x, uint32_t y) { return uint8_t((x / 7 + y * 13) & 0xFF); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (gif::WriteFrame& frame : source.frames)
            test_dibs::FreeBlock(frame.image);
        source = gif::WriteSource{};
        source.width = c.width;
        source.height = c.height;
        // All colours are equal because only indices are compared; the size, 3 << bits, fills the
        // table exactly.
        source.global = TableOf(Bytes(size_t(3) << c.bits, 7), c.bits);
        Bytes indices(size_t(c.width) * c.height);
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x)
                indices[size_t(y) * c.width + x] = c.pixel(x, y);
        AddFrame(c.width, c.height, indices, c.bits);
        ASSERT_EQ(Write(), VE_SUCCESS);
        gif::Document read;
        ASSERT_EQ(read.Read(Path().c_str()), VE_SUCCESS);
        ASSERT_EQ(read.frames.size(), 1u);
        EXPECT_EQ(read.frames[0].Indices(), indices);
    }
}

} // namespace

namespace {

TEST_F(GifWriter, TheBackgroundFlagWritesTheBackgroundIndex)
{
    source.width = 1;
    source.height = 1;
    source.global = TableOf(Bytes(12, 3), 2);
    source.backgroundIndex = 1;
    AddFrame(1, 1, {0});
    source.frames[0].transparentIndex = 3;
    source.frames[0].backgroundFlag = true;
    ASSERT_EQ(Write(), VE_SUCCESS);
    const Bytes file = ReadBytes(Path());
    // 13 bytes of header and screen, then a table of 12. The two asserts make sure that a control
    // block starts there before its fields are read.
    const size_t control = 13 + 12;
    ASSERT_EQ(file[control], 0x21);
    ASSERT_EQ(file[control + 1], 0xF9);
    EXPECT_EQ(file[control + 3] & 1, 1);
    EXPECT_EQ(file[control + 6], 1) << "the background index, not the frame's own index";
}

} // namespace
