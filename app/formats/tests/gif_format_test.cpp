// The GIF format object on the frame set: what each frame, its palette image and its layer hold
// after a read, the set's palette and settings, and write-then-read round trips of frame sets.
#include "gif_test_support.h"

#include <formats/disk_file.h>
#include <formats/gif_format.h>

#include <model/frame.h>
#include <model/frame_set.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace formats_test;

namespace {

// Checks CGifFormat through the frame sets it fills and writes. Small GIFs are built in memory,
// saved to a temporary file and read into a CFrameSet, whose frames, palettes, pictures and masks
// are then examined. One test writes the set out and reads it into a second set to compare the
// two. The sample files are read both as a frame set and as a gif::Document, which must agree on
// codes, counts and composed pixels. The four colours here are black, red, green and blue, at
// indices 0 to 3.
const Bytes kFourColours = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};

class GifFormat : public PaliskTest
{
  protected:
    // The sets are released by hand because members are otherwise destroyed only after the base
    // TearDown has run.
    void TearDown() override
    {
        m_frames.reset();
        m_other.reset();
        PaliskTest::TearDown();
    }
    // Saves the bytes under one fixed name, so each call replaces the file of the one before. The
    // depth and animated flag of the latest read stay in the members. The given set is not emptied
    // here, so a test that reads again passes a new one.
    VeloqErrorCode Read(const Bytes& bytes, CFrameSet* frames, BOOL headerOnly = FALSE,
                        BOOL firstOnly = FALSE)
    {
        WriteBytes(m_folder.File("in.gif"), bytes);
        return CGifFormat().Read(m_folder.File("in.gif").c_str(), nullptr, frames, &m_depth,
                                 &m_animated, headerOnly, firstOnly);
    }
    TempFolder m_folder;
    std::unique_ptr<CFrameSet> m_frames = std::make_unique<CFrameSet>();
    std::unique_ptr<CFrameSet> m_other = std::make_unique<CFrameSet>();
    WORD m_depth = 0;
    // Starts at a value that is neither 0 nor 1, so a read that never sets it fails the checks.
    int32_t m_animated = -1;
};

TEST_F(GifFormat, ReadFillsFramesPalettesAndLayers)
{
    GifBytes file;
    // A 4x3 screen, a table of 2 bits and background index 1, which is red. The second image's
    // transparent index is also 1, and the flags checked below depend on that match.
    file.Header(4, 3, kFourColours, 2, 1)
        .Loop(5)
        .Comment("first")
        .Control(12, 2, 3)
        .Image(1, 1, 2, 2, {0, 1, 2, 3})
        .Control(30, 1, 1) // the background index: the set's transparent-background flag
        .Image(0, 0, 3, 1, {3, 1, 2}, 2, false, {9, 8, 7, 6, 5, 4}, 1)
        .Comment("trailing")
        .Trailer();
    ASSERT_EQ(Read(file.bytes(), m_frames.get()), VE_SUCCESS);
    CFrameSet& frames = *m_frames;
    EXPECT_EQ(m_animated, 1);
    EXPECT_EQ(m_depth, 8);
    EXPECT_EQ(frames.GetWidth(), 4);
    EXPECT_EQ(frames.GetHeight(), 3);
    // The file's loop number 5 becomes 6 plays.
    EXPECT_EQ(frames.GetLoopCount(), 6);
    EXPECT_EQ(frames.GetTransparentFlag(), 1);
    EXPECT_EQ(frames.GetBackgroundColour(), RGB(255, 0, 0));
    // A comment ahead of an image belongs to that frame; one after the last image becomes the
    // set's text.
    EXPECT_EQ(std::string(frames.GetInfoText1()), "trailing");
    // Four colours of three bytes.
    EXPECT_EQ(frames.GetGlobalPalette()->GetTableBytes(), 12u);
    EXPECT_EQ(frames.GetGlobalPalette()->GetTableBits(), 2);
    EXPECT_EQ(frames.GetGlobalPalette()->GetBackgroundIndex(), 1);
    EXPECT_EQ(frames.GetPaletteMode(), 0);
    ASSERT_EQ(frames.GetFrameCount(), 2);

    const CAnimFrame* first = frames.GetFrame(0);
    EXPECT_EQ(first->GetDelay(), 12);
    EXPECT_EQ(std::string(first->GetComment()), "first");
    const CPaletteImage* image = first->GetImage();
    EXPECT_EQ(image->GetXOffset(), 1);
    EXPECT_EQ(image->GetYOffset(), 1);
    EXPECT_EQ(image->GetPartWidth(), 2);
    EXPECT_EQ(image->GetPartHeight(), 2);
    EXPECT_EQ(image->GetDisposal(), 2);
    EXPECT_EQ(image->GetTransparentIndex(), 3);
    EXPECT_EQ(image->GetBackgroundFlag(), 0);
    EXPECT_EQ(image->GetTableBytes(), 0u) << "the global table is used";
    EXPECT_TRUE(image->IsInUse());
    const Bytes dib = test_dibs::BlockBytes(image->GetBitmapHandle());
    EXPECT_EQ(test_dibs::HeaderOf(dib).biBitCount, 8);
    // The 2x2 image holds indices 0, 1 in its top row and 2, 3 below, so the lower right pixel is
    // 3.
    EXPECT_EQ(test_dibs::PixelAt(dib, 1, 1), 3u);

    // The layer: the 24-bit picture of the image and the mask of its transparent index.
    const Bytes picture = test_dibs::BlockBytes(frames.GetFrameImageHandle(0));
    const Bytes mask = test_dibs::BlockBytes(frames.GetFrameMaskHandle(0));
    EXPECT_EQ(test_dibs::HeaderOf(picture).biBitCount, 24);
    // Values read as 0xRRGGBB. Index 1 lies at x 1, y 0 and gives red; index 2 lies at x 0, y 1
    // and gives green.
    EXPECT_EQ(test_dibs::PixelAt(picture, 1, 0), 0xFF0000u) << "red";
    EXPECT_EQ(test_dibs::PixelAt(picture, 0, 1), 0x00FF00u);
    // The mask is 255 where the image is opaque and 0 where its index is the transparent one:
    // index 0 here, then index 3.
    EXPECT_EQ(test_dibs::PixelAt(mask, 0, 0), 255u);
    EXPECT_EQ(test_dibs::PixelAt(mask, 1, 1), 0u);

    const CAnimFrame* second = frames.GetFrame(1);
    EXPECT_EQ(second->GetDelay(), 30);
    // Set for this frame alone, as its transparent index equals the background index; the first
    // frame's index 3 does not.
    EXPECT_EQ(second->GetImage()->GetBackgroundFlag(), 1);
    EXPECT_EQ(second->GetImage()->GetTableBytes(), 6u);
    const Bytes secondPicture = test_dibs::BlockBytes(frames.GetFrameImageHandle(1));
    // The row is 3, 1, 2 and the local table has two entries, 9 8 7 and 6 5 4. The pixel at x 1
    // has index 1, so it takes the second entry and not the global red.
    EXPECT_EQ(test_dibs::PixelAt(secondPicture, 1, 0), 0x060504u) << "the local table";
}

TEST_F(GifFormat, HeaderOnlyFirstFrameAndTheDefaultDelay)
{
    GifBytes file;
    // Neither a control block nor a trailer: the two images are complete, but the file ends too
    // early.
    file.Header(6, 5, kFourColours, 2).Image(0, 0, 2, 2, {1, 1, 1, 1}).Image(0, 0, 1, 1, {2});
    GifBytes single;
    single.Header(6, 5, kFourColours, 2).Image(0, 0, 2, 2, {1, 1, 1, 1}).Trailer();

    // A header-only read sets the size and adds no frames.
    ASSERT_EQ(Read(file.bytes(), m_frames.get(), TRUE), VE_SUCCESS);
    EXPECT_EQ(m_frames->GetWidth(), 6);
    EXPECT_EQ(m_frames->GetHeight(), 5);
    EXPECT_EQ(m_frames->GetFrameCount(), 0);

    // Reading stops after the first image, so the missing trailer is not reached and the read
    // succeeds. The same bytes read in full fail below.
    ASSERT_EQ(Read(file.bytes(), m_other.get(), FALSE, TRUE), VE_SUCCESS);
    EXPECT_EQ(m_other->GetFrameCount(), 1);
    m_other = std::make_unique<CFrameSet>();
    EXPECT_EQ(Read(file.bytes(), m_other.get()), VE_FILE_READ) << "no trailer";
    EXPECT_EQ(m_other->GetFrameCount(), 2) << "the complete frames stay";

    m_other = std::make_unique<CFrameSet>();
    ASSERT_EQ(Read(single.bytes(), m_other.get()), VE_SUCCESS);
    EXPECT_EQ(m_animated, 0);
    // An image without a control block gets a delay of 10, which is a tenth of a second in GIF's
    // units.
    EXPECT_EQ(m_other->GetFrameDelay(0), 10);
}

// Builds a set from made bytes, writes it and reads it into a second set, then compares frame by
// frame. Both sets are new in each round, so no frames carry over.
TEST_F(GifFormat, WrittenFrameSetsReadBackTheSame)
{
    // 300 takes the frame number past what one byte can hold, and it is also the round with loop
    // number 0.
    for (int frameCount : {1, 2, 300}) {
        SCOPED_TRACE(frameCount);
        m_frames = std::make_unique<CFrameSet>();
        m_other = std::make_unique<CFrameSet>();
        GifBytes file;
        file.Header(8, 6, kFourColours, 2, 0).Loop(frameCount == 300 ? 0 : 3);
        for (int i = 0; i < frameCount; ++i) {
            Bytes pixels(12);
            for (size_t p = 0; p < pixels.size(); ++p)
                pixels[p] = static_cast<uint8_t>((p + i) % 4);
            // Varies the values by frame number: delays 0 to 49, disposals 0 to 3, and transparent
            // index none, 2 or 3. Frame 4 has delay 4, disposal 0 and index 2.
            file.Control(static_cast<uint16_t>(i % 50), i % 4, i % 3 == 0 ? -1 : 1 + i % 3);
            // Odd frames carry a local table of 12 bytes, even ones rely on the global table, so
            // both kinds must survive the writing. The offsets reach 4 across and 2 down, which
            // keeps the 4x3 images inside the 8x6 screen.
            if (i % 2)
                file.Image(uint16_t(i % 5), uint16_t(i % 3), 4, 3, pixels, 2, false,
                           {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 2);
            else
                file.Image(uint16_t(i % 5), uint16_t(i % 3), 4, 3, pixels);
        }
        file.Trailer();
        ASSERT_EQ(Read(file.bytes(), m_frames.get()), VE_SUCCESS);

        const std::string written = m_folder.File("out.gif");
        {
            CDiskFile out;
            out.Open(written.c_str(), DiskFileAccess::Write);
            ASSERT_EQ(CGifFormat().Write(&out, nullptr, m_frames.get()), VE_SUCCESS);
            // The file is closed before it is read back through its path.
            out.Close();
        }
        ASSERT_EQ(CGifFormat().Read(written.c_str(), nullptr, m_other.get(), &m_depth, &m_animated,
                                    FALSE, FALSE),
                  VE_SUCCESS);
        // Stops the test on a mismatch, as the loop below takes frames from both sets by index.
        ASSERT_EQ(m_other->GetFrameCount(), frameCount);
        EXPECT_EQ(m_other->GetLoopCount(), m_frames->GetLoopCount());
        EXPECT_EQ(m_other->GetWidth(), 8);
        EXPECT_EQ(m_other->GetHeight(), 6);
        for (int i = 0; i < frameCount; ++i) {
            SCOPED_TRACE(i);
            const CAnimFrame* a = m_frames->GetFrame(i);
            const CAnimFrame* b = m_other->GetFrame(i);
            EXPECT_EQ(b->GetDelay(), a->GetDelay());
            EXPECT_EQ(b->GetImage()->GetDisposal(), a->GetImage()->GetDisposal());
            EXPECT_EQ(b->GetImage()->GetTransparentIndex(), a->GetImage()->GetTransparentIndex());
            EXPECT_EQ(b->GetImage()->GetXOffset(), a->GetImage()->GetXOffset());
            EXPECT_EQ(b->GetImage()->GetYOffset(), a->GetImage()->GetYOffset());
            EXPECT_EQ(b->GetImage()->GetTableBytes(), a->GetImage()->GetTableBytes());
            // Comparing the finished pictures and masks also covers the pixel data and the
            // colours, which the fields above do not.
            EXPECT_EQ(test_dibs::BlockBytes(m_other->GetFrameImageHandle(i)),
                      test_dibs::BlockBytes(m_frames->GetFrameImageHandle(i)));
            EXPECT_EQ(test_dibs::BlockBytes(m_other->GetFrameMaskHandle(i)),
                      test_dibs::BlockBytes(m_frames->GetFrameMaskHandle(i)));
        }
    }
}

// Damaged samples count too: the frame set must return the same code as the document and keep the
// same number of frames. Size and play count are compared only after a successful read.
TEST_F(GifFormat, SampleFilesReadAsTheDocumentDoes)
{
    const std::string root = TestData("gif");
    if (root.empty())
        GTEST_SKIP() << "no shared sample folder";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".gif")
            continue;
        SCOPED_TRACE(entry.path().string());
        gif::Document document;
        const VeloqErrorCode expected = document.Read(entry.path().c_str());
        CFrameSet frames;
        int32_t animated = 0;
        EXPECT_EQ(CGifFormat().Read(entry.path().c_str(), nullptr, &frames, nullptr, &animated,
                                    FALSE, FALSE),
                  expected);
        EXPECT_EQ(size_t(frames.GetFrameCount()), document.frames.size());
        EXPECT_EQ(animated, document.animated);
        if (expected == VE_SUCCESS) {
            EXPECT_EQ(uint32_t(frames.GetWidth()), document.width);
            EXPECT_EQ(uint16_t(frames.GetLoopCount()), document.playCount);
        }
    }
}

// Composes the frames by two routes, BuildFullFrames on the frame set and ComposeFrames on the
// document, and requires the same pixels. Files that fail to read or have no frames are passed
// over.
TEST_F(GifFormat, FullFramesOfTheSampleFilesMatchTheComposedDocument)
{
    const std::string root = TestData("gif");
    if (root.empty())
        GTEST_SKIP() << "no shared sample folder";
    size_t composed = 0;
    for (const char* folder : {"pygif-suite", "peterdn-suite", "pillow", "giflib/pic"}) {
        for (const auto& entry : std::filesystem::directory_iterator(root + "/" + folder)) {
            if (entry.path().extension() != ".gif")
                continue;
            SCOPED_TRACE(entry.path().string());
            gif::Document document;
            if (document.Read(entry.path().c_str()) != VE_SUCCESS || document.frames.empty())
                continue;
            const std::vector<gif::Picture> pictures = gif::ComposeFrames(document);
            CFrameSet frames;
            int32_t animated = 0;
            ASSERT_EQ(CGifFormat().Read(entry.path().c_str(), nullptr, &frames, nullptr, &animated,
                                        FALSE, FALSE),
                      VE_SUCCESS);
            // Has to come before the handles are taken: until then a frame's picture is only its
            // own image, while the checks below expect the size of the whole animation.
            ASSERT_EQ(frames.BuildFullFrames(nullptr), VE_SUCCESS);
            bool anyClear = false;
            for (int i = 0; i < frames.GetFrameCount(); ++i) {
                SCOPED_TRACE(i);
                const Bytes picture = test_dibs::BlockBytes(frames.GetFrameImageHandle(i));
                const Bytes mask = test_dibs::BlockBytes(frames.GetFrameMaskHandle(i));
                const gif::Picture& expected = pictures[size_t(i)];
                ASSERT_EQ(uint32_t(test_dibs::HeaderOf(picture).biWidth), expected.width);
                ASSERT_EQ(uint32_t(test_dibs::HeaderOf(picture).biHeight), expected.height);
                // The copy only supplies the size. The loop overwrites all four bytes of each
                // pixel, so no expected value remains in it.
                gif::Picture actual = expected;
                for (uint32_t y = 0; y < expected.height; ++y) {
                    for (uint32_t x = 0; x < expected.width; ++x) {
                        // Packed as 0xRRGGBB, so red is in the high byte: 0xFF0000 gives 255, 0,
                        // 0. The fourth byte comes from the mask.
                        const uint32_t bgr = test_dibs::PixelAt(picture, x, y);
                        uint8_t* p = &actual.rgba[(size_t(y) * expected.width + x) * 4];
                        p[0] = uint8_t(bgr >> 16);
                        p[1] = uint8_t(bgr >> 8);
                        p[2] = uint8_t(bgr);
                        p[3] = uint8_t(test_dibs::PixelAt(mask, x, y));
                        anyClear |= p[3] != 255;
                    }
                }
                EXPECT_EQ(PictureDifference(expected, actual), "");
            }
            // The set counts as transparent if a pixel of any frame is not fully opaque, or if the
            // document marks its background as transparent.
            EXPECT_EQ(frames.GetTransparentFlag() != 0, anyClear || document.transparentBackground);
            ++composed;
        }
    }
    // Keeps the test from passing when the folders hold few files that can be compared.
    EXPECT_GT(composed, 50u);
}

} // namespace
