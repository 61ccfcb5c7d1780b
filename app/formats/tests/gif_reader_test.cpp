// The GIF reader on small files put together byte by byte: the choices it makes inside the
// standard, its limits and its answers to short and malformed files.
#include "gif_test_support.h"

#include <formats/disk_file.h>

#include <vdibcore/status_control_block.h>

#include <gtest/gtest.h>

using namespace formats_test;

namespace {

// Black, red, green and blue as RGB triplets: 4 entries, so 2 table bits and 12 bytes.
const Bytes kFourColours = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};

// Read sends bytes through a real file in the temporary folder into the shared document. Tests
// that need several reads use gif::Document objects of their own, so no state carries over from
// one read to the next, and these are gone before TearDown.
class GifReader : public PaliskTest
{
  protected:
    // Writes the bytes to a file and reads it into document.
    VeloqErrorCode Read(const Bytes& bytes, gif::ReadScope scope = gif::ReadScope::Everything,
                        StatusControlBlock* progress = nullptr)
    {
        // The name is fixed, so a second call replaces the file. It stays on disk after the read,
        // and ScopesStopEarly opens it again under this name.
        const std::string path = m_folder.File("test.gif");
        WriteBytes(path, bytes);
        return document.Read(path.c_str(), scope, progress);
    }
    // The document's blocks go before the count of live blocks is taken.
    void TearDown() override
    {
        m_document.reset();
        PaliskTest::TearDown();
    }
    TempFolder m_folder;
    std::unique_ptr<gif::Document> m_document = std::make_unique<gif::Document>();
    // Bound once to the object that m_document creates, so m_document has to be declared first.
    // After the reset in TearDown the reference must not be used.
    gif::Document& document = *m_document;
};

TEST_F(GifReader, ScreenTablesAndDepth)
{
    GifBytes file;
    file.Header(3, 2, kFourColours, 2, 1).Image(0, 0, 3, 2, {0, 1, 2, 3, 2, 1}).Trailer();
    ASSERT_EQ(Read(file.bytes()), VE_SUCCESS);
    EXPECT_EQ(document.screen.width, 3u);
    EXPECT_EQ(document.screen.height, 2u);
    EXPECT_EQ(document.screen.colourResolution, 8);
    EXPECT_EQ(document.screen.tableBits, 2);
    EXPECT_EQ(document.depth, 8) << "the larger of colour resolution and table bits";
    EXPECT_EQ(document.screen.global.bytes, 12u);
    EXPECT_EQ(document.screen.backgroundIndex, 1);
    // Background index 1 picks the second triplet (255, 0, 0), and red sits in the highest of the
    // three bytes.
    EXPECT_EQ(document.BackgroundRgb(), 0xFF0000u);
    ASSERT_EQ(document.frames.size(), 1u);
    EXPECT_EQ(document.frames[0].Indices(), (Bytes{0, 1, 2, 3, 2, 1}));
    EXPECT_EQ(document.playCount, 1) << "no looping extension";

    // The DIB carries the table in use as RGBQUADs and 256 entries.
    const Bytes dib = test_dibs::BlockBytes(document.frames[0].image.dib);
    const BITMAPINFOHEADER header = test_dibs::HeaderOf(dib);
    EXPECT_EQ(header.biBitCount, 8);
    EXPECT_EQ(header.biClrUsed, 256u);
    // A row of 3 one-byte pixels is padded to 4 bytes, and 2 rows make 8.
    EXPECT_EQ(header.biSizeImage, 8u);
    // The colour table follows the 40-byte header. RGBQUAD stores blue first, so red at entry 1
    // becomes 0, 0, 255, 0.
    EXPECT_EQ(Bytes(dib.begin() + 40, dib.begin() + 48), (Bytes{0, 0, 0, 0, 0, 0, 255, 0}));
}

TEST_F(GifReader, DelaysAndAnimatedFlag)
{
    struct Case
    {
        const char* what;
        int images;
        bool control;
        int32_t animated;
        std::vector<uint16_t> delays;
    };
    // A second image or a control block is each enough to set the animated flag. The default delay
    // of 10 appears only where both are absent; two images without control blocks keep 0.
    const Case cases[] = {
        {"one image, no control: the default delay", 1, false, 0, {10}},
        {"two images, no control", 2, false, 1, {0, 0}},
        {"one image with a control block", 1, true, 1, {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GifBytes file;
        file.Header(2, 1, kFourColours, 2);
        for (int i = 0; i < c.images; ++i) {
            if (c.control)
                file.Control(7);
            file.Image(0, 0, 2, 1, {1, 2});
        }
        file.Trailer();
        gif::Document read;
        const std::string path = m_folder.File("delays.gif");
        WriteBytes(path, file.bytes());
        ASSERT_EQ(read.Read(path.c_str()), VE_SUCCESS);
        EXPECT_EQ(read.animated, c.animated);
        // Stops here on a mismatch because the loop below indexes the frames by the expected
        // count.
        ASSERT_EQ(read.frames.size(), c.delays.size());
        for (size_t i = 0; i < c.delays.size(); ++i)
            EXPECT_EQ(read.frames[i].image.delay, c.delays[i]);
    }
}

TEST_F(GifReader, GraphicControlValuesBelongToTheNextImage)
{
    GifBytes file;
    // The last argument makes 3 the background index, the same value the second control block
    // gives as its transparent index. That match is what raises the background flags checked
    // below.
    file.Header(2, 1, kFourColours, 2, 3)
        .Control(5, 1, 2)
        .Control(9, 2, 3) // a second control block overrides the first
        .Image(0, 0, 2, 1, {1, 3})
        .Image(0, 0, 2, 1, {2, 2})
        .Control(33, 3, 1) // after the last image: lost
        .Trailer();
    ASSERT_EQ(Read(file.bytes()), VE_SUCCESS);
    ASSERT_EQ(document.frames.size(), 2u);
    const gif::Image& first = document.frames[0].image;
    EXPECT_EQ(first.delay, 9);
    EXPECT_EQ(first.disposal, 2);
    EXPECT_EQ(first.transparentIndex, 3);
    EXPECT_TRUE(first.backgroundFlag) << "the transparent index is the background index";
    EXPECT_TRUE(document.transparentBackground);
    const gif::Image& second = document.frames[1].image;
    // The control values are used up by the first image: the second gets 0, 0 and -1 instead of
    // inheriting 9, 2 and 3. A delay of 33 here would mean the trailing block was applied
    // backwards.
    EXPECT_EQ(second.delay, 0);
    EXPECT_EQ(second.disposal, 0);
    EXPECT_EQ(second.transparentIndex, -1);
    EXPECT_FALSE(second.backgroundFlag);
}

TEST_F(GifReader, LoopingExtension)
{
    struct Case
    {
        int loops; // -1: no block
        // Counts all plays, so it is the stored loop value plus the first play: 5 gives 6. A value
        // of 0 stands for endless, and a file without the block plays once.
        uint16_t playCount;
    };
    for (const Case& c : {Case{-1, 1}, Case{0, 0}, Case{5, 6}, Case{65535, 0}}) {
        SCOPED_TRACE(c.loops);
        GifBytes file;
        file.Header(1, 1, kFourColours, 2);
        // The check also keeps -1 away from the cast, which would turn it into 65535 and write a
        // block for the case that must have none.
        if (c.loops >= 0)
            file.Loop(static_cast<uint16_t>(c.loops));
        file.Image(0, 0, 1, 1, {1}).Trailer();
        gif::Document read;
        const std::string path = m_folder.File("loop.gif");
        WriteBytes(path, file.bytes());
        ASSERT_EQ(read.Read(path.c_str()), VE_SUCCESS);
        // 65535 + 1 does not fit the 16-bit play count and wraps to 0, for ever.
        EXPECT_EQ(read.playCount, c.playCount);
    }
}

// The 5000 characters go out in sub-blocks of 200. After 20 of them 4000 are kept, and one more
// would make 4200, over the limit, so it is dropped whole and not cut. A comment ahead of an image
// is stored with that image, while one after the last image becomes the document's infoText.
TEST_F(GifReader, CommentsKeepWholeSubBlocksUpTo4096)
{
    const std::string longText(5000, 'x');
    GifBytes file;
    file.Header(1, 1, kFourColours, 2)
        .Comment(longText, 200)
        .Image(0, 0, 1, 1, {1})
        .Comment("after the last image")
        .Trailer();
    ASSERT_EQ(Read(file.bytes()), VE_SUCCESS);
    ASSERT_EQ(document.frames.size(), 1u);
    EXPECT_EQ(document.frames[0].image.comment, std::string(4000, 'x'))
        << "20 whole sub-blocks of 200 fit, the 21st does not";
    EXPECT_EQ(document.infoText, "after the last image");
}

TEST_F(GifReader, PrefixSignatureAndBlocksBetween)
{
    GifBytes body;
    // The fifth character may be anything, here Z, whereas a wrong last letter is refused (GIF89b
    // in ShortAndMalformedFiles). The other application's sub-block {1, 4, 0} has the form of a
    // loop count of 4, so a reader that ignored the identifier would report 5 plays instead of 1.
    body.Header(2, 1, kFourColours, 2, 0, "GIF8Za")
        .Byte(0)
        .Byte(0)
        .Byte(0x77) // an unknown introducer
        .Byte(0x21)
        .Byte(0x42) // an unknown extension with two sub-blocks
        .Byte(2)
        .Byte(1)
        .Byte(2)
        .Byte(1)
        .Byte(9)
        .Byte(0)
        .Byte(0x21)
        .Byte(0x01) // plain text
        .Byte(12)
        .Raw(Bytes(12, 0))
        .Byte(3)
        .Raw({'a', 'b', 'c'})
        .Byte(0)
        .Byte(0x21)
        .Byte(0xFF) // another application
        .Byte(11)
        .Raw({'A', 'N', 'I', 'M', 'E', 'X', 'T', 'S', '1', '.', '0'})
        .Byte(3)
        .Raw({1, 4, 0})
        .Byte(0)
        .Image(0, 0, 2, 1, {3, 1})
        .Trailer();
    // Puts 128 foreign bytes ahead of the signature, so the reader has to search for it and count
    // everything after from where it was found.
    Bytes prefixed(128, 'p');
    prefixed.insert(prefixed.end(), body.bytes().begin(), body.bytes().end());
    for (const Bytes& bytes : {body.bytes(), prefixed}) {
        gif::Document read;
        const std::string path = m_folder.File("prefix.gif");
        WriteBytes(path, bytes);
        ASSERT_EQ(read.Read(path.c_str()), VE_SUCCESS);
        ASSERT_EQ(read.frames.size(), 1u);
        EXPECT_EQ(read.frames[0].Indices(), (Bytes{3, 1}));
        EXPECT_EQ(read.playCount, 1) << "only the looping identifier loops";
    }
}

TEST_F(GifReader, InterlacedImagesOfEveryHeightMatchTheirTwins)
{
    // The small heights leave passes empty: height 1 has only the first pass, 2 to 4 have no row
    // for the second, and 5 is the first to use all four. At 9 and 17 the first pass gains a
    // second and a third row.
    for (uint16_t height : {1, 2, 3, 4, 5, 8, 9, 17}) {
        SCOPED_TRACE(height);
        Bytes rows;
        // Row y holds y % 4 and (y + 1) % 4, so neighbouring rows differ and a row put one place
        // off is noticed.
        for (uint16_t y = 0; y < height; ++y)
            rows.insert(rows.end(), {uint8_t(y % 4), uint8_t((y + 1) % 4)});
        // The rows in the order of the four passes.
        Bytes passes;
        // Each pair is a pass's first row and its step. Height 5 gives the row order 0, 4, 2, 1,
        // 3.
        for (const auto& pass :
             {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}})
            for (int y = pass.first; y < height; y += pass.second)
                passes.insert(passes.end(), rows.begin() + 2 * y, rows.begin() + 2 * y + 2);
        GifBytes plain;
        plain.Header(2, height, kFourColours, 2).Image(0, 0, 2, height, rows).Trailer();
        GifBytes interlaced;
        interlaced.Header(2, height, kFourColours, 2)
            .Image(0, 0, 2, height, passes, 2, true)
            .Trailer();
        gif::Document a;
        gif::Document b;
        WriteBytes(m_folder.File("a.gif"), plain.bytes());
        WriteBytes(m_folder.File("b.gif"), interlaced.bytes());
        ASSERT_EQ(a.Read(m_folder.File("a.gif").c_str()), VE_SUCCESS);
        ASSERT_EQ(b.Read(m_folder.File("b.gif").c_str()), VE_SUCCESS);
        EXPECT_TRUE(b.frames[0].image.interlaced);
        // The plain twin is checked against the same rows, so a failure of b alone points at the
        // interlacing and not at the decoder.
        EXPECT_EQ(a.frames[0].Indices(), rows);
        EXPECT_EQ(b.frames[0].Indices(), rows);
    }
}

TEST_F(GifReader, ZeroSizesKeepTheSizeBefore)
{
    GifBytes file;
    file.Header(3, 2, kFourColours, 2)
        .Image(0, 0, 0, 0, {1, 2, 3, 3, 2, 1}) // the screen's size
        .Image(1, 0, 2, 0, {3, 3, 3, 3})       // width 2, the height before
        .Image(0, 0, 0, 1, {2, 2})             // the width before, height 1
        .Image(0, 0, 4, 3, Bytes(12, 1))       // grows the animation
        .Trailer();
    ASSERT_EQ(Read(file.bytes()), VE_SUCCESS);
    ASSERT_EQ(document.frames.size(), 4u);
    // The third size shows what is remembered: its width 2 comes from the image before it, not
    // from the screen, which is 3 wide.
    const std::pair<uint32_t, uint32_t> sizes[] = {{3, 2}, {2, 2}, {2, 1}, {4, 3}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(document.frames[i].image.width, sizes[i].first) << i;
        EXPECT_EQ(document.frames[i].image.height, sizes[i].second) << i;
    }
    EXPECT_EQ(document.frames[1].image.left, 1u);
    // These are the size of the whole animation, which starts as the 3 x 2 screen and grows to
    // hold the 4 x 3 image.
    EXPECT_EQ(document.width, 4u);
    EXPECT_EQ(document.height, 3u);
}

TEST_F(GifReader, LocalTablesAreUsedForTheirImage)
{
    const Bytes local = {10, 20, 30, 40, 50, 60};
    GifBytes file;
    file.Header(2, 1, kFourColours, 2).Image(0, 0, 2, 1, {1, 0}, 2, false, local, 1).Trailer();
    ASSERT_EQ(Read(file.bytes()), VE_SUCCESS);
    const gif::Image& image = document.frames[0].image;
    EXPECT_EQ(image.local.bits, 1);
    EXPECT_EQ(image.local.bytes, 6u);
    const std::vector<gif::Picture> pictures = gif::ComposeFrames(document);
    // Indices 1 and 0 pick the local entries in reverse order. With the global table the first
    // pixel would be red (255, 0, 0) instead of (40, 50, 60).
    EXPECT_EQ(pictures[0].rgba, (Bytes{40, 50, 60, 255, 10, 20, 30, 255}));
}

TEST_F(GifReader, ScopesStopEarly)
{
    GifBytes file;
    file.Header(5, 4, kFourColours, 2).Image(0, 0, 1, 1, {1}).Image(0, 0, 1, 1, {2});
    // No trailer: the whole read ends with VE_FILE_READ and keeps the complete frames.
    EXPECT_EQ(Read(file.bytes()), VE_FILE_READ);
    EXPECT_EQ(document.frames.size(), 2u);

    gif::Document header;
    // Reads the same file without a trailer. The narrower scopes succeed where the full read fails
    // because they stop before the end is reached.
    ASSERT_EQ(header.Read(m_folder.File("test.gif").c_str(), gif::ReadScope::HeaderOnly),
              VE_SUCCESS);
    EXPECT_EQ(header.width, 5u);
    EXPECT_EQ(header.height, 4u);
    EXPECT_TRUE(header.frames.empty());
    EXPECT_EQ(header.depth, 0) << "nothing but the screen's size";

    gif::Document first;
    ASSERT_EQ(first.Read(m_folder.File("test.gif").c_str(), gif::ReadScope::FirstFrameOnly),
              VE_SUCCESS);
    ASSERT_EQ(first.frames.size(), 1u);
    EXPECT_FALSE(first.trailerSeen) << "a preview skips the trailer's steps";
    // The default delay of 10 for a single image without a control block is not applied in this
    // scope, so the 0 stays.
    EXPECT_EQ(first.frames[0].image.delay, 0);
}

TEST_F(GifReader, ProgressFollowsTheFileAndCancels)
{
    // The callback is a plain function pointer and cannot capture, so the answer to give and the
    // positions seen travel in a type derived from the control block, which the callback casts
    // back to.
    struct Block : StatusControlBlock
    {
        int calls = 0;
        int answer = 0;
        std::vector<int32_t> positions;
    };
    GifBytes file;
    file.Header(2, 1, kFourColours, 2)
        .Image(0, 0, 2, 1, {1, 2})
        .Image(0, 0, 2, 1, {2, 1})
        .Trailer();
    // Only the answer 1 cancels; 2 lets the read go on just as 0 does.
    for (int answer : {0, 2, 1}) {
        SCOPED_TRACE(answer);
        Block block;
        block.answer = answer;
        block.m_pfnProgress = [](StatusControlBlock* b) {
            Block* self = static_cast<Block*>(b);
            self->positions.push_back(self->m_nPosition);
            return self->answer;
        };
        gif::Document read;
        WriteBytes(m_folder.File("p.gif"), file.bytes());
        const VeloqErrorCode code =
            read.Read(m_folder.File("p.gif").c_str(), gif::ReadScope::Everything, &block);
        // Checked for the cancelled read as well, so the total has to be set before the callback
        // can stop the work.
        EXPECT_EQ(block.m_nTotal, int32_t(file.bytes().size()));
        if (answer == 1) {
            EXPECT_EQ(code, VE_CANCELLED);
            // A cancelled read must not call back again after the first answer.
            EXPECT_EQ(block.positions.size(), 1u);
        } else {
            EXPECT_EQ(code, VE_SUCCESS);
            // Two images give two calls. The second reports the file size less 1 because the
            // trailer is a single byte.
            ASSERT_EQ(block.positions.size(), 2u);
            EXPECT_EQ(block.positions[1], int32_t(file.bytes().size()) - 1) << "before the trailer";
        }
    }
}

TEST_F(GifReader, ShortAndMalformedFiles)
{
    GifBytes good;
    good.Header(2, 2, kFourColours, 2).Control(4).Image(0, 0, 2, 2, {1, 2, 3, 0}).Trailer();
    const Bytes& whole = good.bytes();
    // Every cut of the file is refused or, once the image is complete, read up to the cut.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        gif::Document read;
        WriteBytes(m_folder.File("cut.gif"), Bytes(whole.begin(), whole.begin() + cut));
        EXPECT_EQ(read.Read(m_folder.File("cut.gif").c_str()), VE_FILE_READ) << "cut at " << cut;
    }

    struct Case
    {
        const char* what;
        Bytes bytes;
        VeloqErrorCode code;
    };
    // Ends after the header and table, so that one case below can append an image to a screen with
    // no size to fall back on.
    const Bytes zeroScreen = GifBytes().Header(0, 0, kFourColours, 2).bytes();
    // The size cases carry almost no pixel data because the sizes alone must be refused. The wide
    // and the tall image have 65535 pixels each, but an animation holding both would be 65535 x
    // 65535. Codes start one bit wider than the code size, so 12 would need 13 bits where GIF
    // allows 12. In the last case the codes are 3 bits wide: 0x3C gives 4, the clear code, then 7,
    // which an emptied table cannot resolve.
    const Case cases[] = {
        {"not a GIF", Bytes(200, 'x'), VE_NOT_GIF},
        {"GIF8 without a", GifBytes().Header(1, 1, {}, 1, 0, "GIF89b").Trailer().bytes(),
         VE_NOT_GIF},
        {"image of no size on a zero screen",
         GifBytes(GifBytes().Raw(zeroScreen)).Image(0, 0, 0, 0, {}).Trailer().bytes(), VE_NOT_GIF},
        {"image past the pixel limit",
         GifBytes().Header(1, 1, kFourColours, 2).Image(0, 0, 65535, 65535, {1}).Trailer().bytes(),
         VE_OUT_OF_MEMORY},
        {"a wide and a tall image that together pass the pixel limit",
         GifBytes()
             .Header(1, 1, kFourColours, 2)
             .Image(0, 0, 65535, 1, {1})
             .Image(0, 0, 1, 65535, {1})
             .Trailer()
             .bytes(),
         VE_OUT_OF_MEMORY},
        {"screen past the pixel limit",
         GifBytes().Header(65535, 2000, kFourColours, 2).Trailer().bytes(), VE_OUT_OF_MEMORY},
        {"code size past 11",
         GifBytes()
             .Header(1, 1, kFourColours, 2)
             .Byte(0x2C)
             .Word(0)
             .Word(0)
             .Word(1)
             .Word(1)
             .Byte(0)
             .Byte(12)
             .Byte(1)
             .Byte(0)
             .Byte(0)
             .Trailer()
             .bytes(),
         VE_NOT_GIF},
        {"first code not in the table",
         GifBytes()
             .Header(1, 1, kFourColours, 2)
             .Byte(0x2C)
             .Word(0)
             .Word(0)
             .Word(1)
             .Word(1)
             .Byte(0)
             .Data({0x3C}, 2)
             .Trailer()
             .bytes(), // clear, then 7
         VE_NOT_GIF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gif::Document read;
        WriteBytes(m_folder.File("bad.gif"), c.bytes);
        EXPECT_EQ(read.Read(m_folder.File("bad.gif").c_str()), c.code);
    }

    gif::Document missing;
    // This file was never written, so opening it fails. The empty path is refused with a different
    // code, as a bad argument.
    EXPECT_EQ(missing.Read(m_folder.File("none.gif").c_str()), VE_FILE_OPEN);
    EXPECT_EQ(missing.Read(""), VE_INVALID_PARAMETER);
}

TEST_F(GifReader, TheFrameLimitEndsTheRead)
{
    GifBytes file;
    file.Header(1, 1, kFourColours, 2);
    // The <= writes one image more than the limit, so the read fails on the extra image and not on
    // the last one allowed.
    for (uint32_t i = 0; i <= gif::kMaxFrames; ++i)
        file.Image(0, 0, 1, 1, {1});
    file.Trailer();
    EXPECT_EQ(Read(file.bytes()), VE_OUT_OF_MEMORY);
    EXPECT_EQ(document.frames.size(), size_t(gif::kMaxFrames)) << "the complete frames stay";
}

} // namespace

namespace {

TEST_F(GifReader, ExtensionsOfOtherLengthsCannotShiftTheReader)
{
    GifBytes file;
    // The packed byte 0x09 has the transparency bit set and disposal 2 in bits 2 to 4; the delay
    // of 25 and the index 2 follow. A reader that assumed 4 bytes would take 0xAA as the next
    // sub-block length and swallow the image.
    file.Header(2, 1, kFourColours, 2)
        // A graphic control block of 6 bytes: its fields from the first 4, the rest skipped.
        .Byte(0x21)
        .Byte(0xF9)
        .Byte(6)
        .Byte(0x09)
        .Word(25)
        .Byte(2)
        .Byte(0xAA)
        .Byte(0xBB)
        .Byte(0)
        .Image(0, 0, 2, 1, {1, 2})
        // An empty graphic control block and an application block of 3 bytes.
        .Byte(0x21)
        .Byte(0xF9)
        .Byte(0)
        .Byte(0x21)
        .Byte(0xFF)
        .Byte(3)
        .Raw({'N', 'E', 'T'})
        .Byte(0)
        .Image(0, 0, 2, 1, {2, 1})
        .Trailer();
    ASSERT_EQ(Read(file.bytes()), VE_SUCCESS);
    ASSERT_EQ(document.frames.size(), 2u);
    EXPECT_EQ(document.frames[0].image.delay, 25);
    EXPECT_EQ(document.frames[0].image.disposal, 2);
    EXPECT_EQ(document.frames[0].image.transparentIndex, 2);
    // The empty control block has no fields to give, so the second image gets the defaults and
    // nothing left over from the first.
    EXPECT_EQ(document.frames[1].image.delay, 0);
    EXPECT_EQ(document.frames[1].image.transparentIndex, -1);
    EXPECT_EQ(document.playCount, 1);
    // The right pixels in the last image show that the reader was still in step after the odd
    // lengths.
    EXPECT_EQ(document.frames[1].Indices(), (Bytes{2, 1}));
}

} // namespace
