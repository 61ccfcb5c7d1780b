// The frame: defaults, reset, copying with distinct handles, blank layers, the bottom-layer
// mask, pasting with clipping and union coverage, and the frame's further operations.
#include "frame_fixture.h"

#include <model/dib_operations.h>

#include <winbase.h>

#include <memory>

namespace {

using namespace model_test;

class ModelFrame : public FrameModelTest
{
};

// The bytes of the current layer's image and mask.
std::vector<uint8_t> LayerImage(const CAnimFrame& frame)
{
    // The answer is a copy of the block, so a test can go on changing the frame and still hold the
    // earlier bytes. It does not follow later changes and must be fetched again after each one.
    return BlockBytes(frame.GetLayerImageHandle());
}

std::vector<uint8_t> LayerMask(const CAnimFrame& frame)
{
    return BlockBytes(frame.GetLayerMaskHandle());
}

TEST_F(ModelFrame, NewFrameHasTheDefaults)
{
    // Ticks read before and after the construction bracket the frame's own tick, as its exact
    // value can't be known.
    DWORD before = GetTickCount();
    std::unique_ptr<CAnimFrame> frame(new CAnimFrame);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetDelay(), 10);
    EXPECT_TRUE(frame->GetComment().IsEmpty());
    EXPECT_EQ(frame->GetLayerCount(), 0);
    EXPECT_EQ(frame->GetImagePaletteCount(), 0);
    EXPECT_EQ(frame->GetImage()->GetBitmapHandle(), nullptr);
    EXPECT_EQ(frame->GetLayerImageHandle(), nullptr);
    EXPECT_EQ(frame->GetImageFormat(), nullptr);
    // A frame made outside a set has no image format, so there is no size to build a blank layer
    // from. SetFormatSource, tested further down, supplies one.
    EXPECT_EQ(frame->AddLayerFromFormat(), VE_INVALID_PARAMETER);
    FrameIdentity identity = frame->GetIdentity();
    EXPECT_EQ(identity.address, reinterpret_cast<uintptr_t>(frame.get()));
    EXPECT_GE(identity.tick, before);
    EXPECT_LE(identity.tick, GetTickCount());
}

TEST_F(ModelFrame, FramesComeFromTheirPool)
{
    // The pool is shared by all frames of the process, so earlier tests may have left free places
    // in it. The checks therefore compare with the state before and assume no absolute count.
    uint64_t freeBefore = CAnimFrame::GetPool().GetFreeCount();
    uint32_t blocksBefore = CAnimFrame::GetPool().GetBlockCount();
    CAnimFrame* frame = new CAnimFrame;
    EXPECT_EQ(CAnimFrame::GetPool().GetObjectsPerBlock(), 8u);
    // A new frame either takes a free place or, when there is none, makes the pool grow by one
    // block of 8.
    EXPECT_TRUE(CAnimFrame::GetPool().GetFreeCount() + 1 == freeBefore ||
                CAnimFrame::GetPool().GetBlockCount() == blocksBefore + 1);
    CFrameCanvas* canvas = frame;
    // Deleting through the base class needs a virtual destructor, which also leads to the right
    // operator delete and so back to the pool.
    delete canvas;
    // Not an equality: if the pool had to grow, it started with 0 free places and ends with 8.
    EXPECT_GE(CAnimFrame::GetPool().GetFreeCount(), freeBefore);
}

TEST_F(ModelFrame, ResetRemovesLayersAndEmptiesTheImage)
{
    CFrameSet set;
    ShapeSet(set, 4, 4);
    CAnimFrame* frame = set.InsertNewFrameAt(0);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->AddLayerFromFormat(), VE_SUCCESS);
    ASSERT_EQ(frame->AddLayerFromFormat(), VE_SUCCESS);
    // InsertNewFrameAt already gives the frame one blank layer, so two additions make three.
    ASSERT_EQ(frame->GetLayerCount(), 3);
    frame->SetDelay(55);
    frame->GetImage()->ReplaceDib(MakeDib({.width = 2, .height = 2, .bits = 8}));
    frame->GetImage()->SetXOffset(3);
    FrameIdentity identity = frame->GetIdentity();
    frame->Reset();
    EXPECT_EQ(frame->GetLayerCount(), 0);
    EXPECT_EQ(frame->GetDelay(), 10);
    EXPECT_EQ(frame->GetImage()->GetBitmapHandle(), nullptr);
    EXPECT_EQ(frame->GetImage()->GetXOffset(), 0);
    // Reset returns the contents to the defaults but the object stays the same one, so its address
    // and tick are kept.
    EXPECT_EQ(frame->GetIdentity(), identity);
}

TEST_F(ModelFrame, CopyOntoItselfIsRefused)
{
    CFrameSet set;
    FillSet(set, 1);
    CAnimFrame* frame = set.GetFrame(0);
    frame->SetDelay(7);
    const CAnimFrame& same = *frame;
    // The assignment operator answers a status code instead of a reference. Self-copy must be
    // refused before anything is cleared, as emptying the destination would empty the source too;
    // the delay and the layer are checked for that.
    EXPECT_EQ(*frame = same, VE_INVALID_PARAMETER);
    EXPECT_EQ(frame->GetDelay(), 7);
    EXPECT_EQ(frame->GetLayerCount(), 1);
}

TEST_F(ModelFrame, CopyDuplicatesEverythingButTheIdentity)
{
    CFrameSet set;
    ShapeSet(set, 3, 2, RGB(1, 2, 3));
    CAnimFrame* source = set.InsertNewFrameAt(0);
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->AddLayerFromFormat(), VE_SUCCESS);
    source->SetDelay(42);
    source->SetComment("a comment");
    source->GetImage()->ReplaceDib(
        MakeDib({.width = 3, .height = 2, .bits = 8, .pixel = [](int64_t x, int64_t y) {
                     // Gives the indices 0 to 5, one for each pixel, so a copy with shifted or
                     // swapped pixels would not compare equal.
                     return uint32_t(x + 3 * y);
                 }}));

    CFrameSet other;
    ShapeSet(other, 3, 2);
    CAnimFrame* copy = other.InsertNewFrameAt(0);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(*copy = *source, VE_SUCCESS);
    EXPECT_EQ(copy->GetDelay(), 42);
    EXPECT_STREQ(copy->GetComment(), "a comment");
    // Different handles with equal bytes show a deep copy. With a shared handle, changing or
    // freeing one frame's bitmap would reach the other.
    EXPECT_NE(copy->GetImage()->GetBitmapHandle(), source->GetImage()->GetBitmapHandle());
    EXPECT_EQ(BlockBytes(copy->GetImage()->GetBitmapHandle()),
              BlockBytes(source->GetImage()->GetBitmapHandle()));
    ASSERT_EQ(copy->GetLayerCount(), 2);
    for (int i = 0; i < 2; ++i) {
        CLayer* mine = copy->GetLayers().GetEntry(i);
        CLayer* theirs = source->GetLayers().GetEntry(i);
        EXPECT_NE(mine->GetImage(), theirs->GetImage());
        EXPECT_EQ(BlockBytes(mine->GetImage()), BlockBytes(theirs->GetImage()));
        // A copied layer has to point to its new frame. If it kept the source as its canvas, it
        // would refer to a frame of another set.
        EXPECT_EQ(mine->GetCanvas(), copy);
    }
    // The identity holds the object's address, so it can't be copied along. The owner stays as
    // well: the copy still belongs to the set it was inserted into.
    EXPECT_NE(copy->GetIdentity(), source->GetIdentity());
    EXPECT_EQ(copy->GetOwner(), &other);
}

TEST_F(ModelFrame, CopyBringsTheSourceDepthIntoTheDestinationSet)
{
    CFrameSet eight;
    FillSet(eight, 1);
    eight.SetBitDepth(8);
    CFrameSet full;
    FillSet(full, 2);
    ASSERT_EQ(full.GetBitDepth(), 24);
    ASSERT_EQ(*full.GetFrame(1) = *eight.GetFrame(0), VE_SUCCESS);
    // The depth belongs to the set, so copying a single 8-bit frame into it turns the whole set
    // from 24 to 8, including the other frame. The frame's composer has to follow.
    EXPECT_EQ(full.GetBitDepth(), 8);
    EXPECT_EQ(full.GetFrame(1)->GetComposer().GetBitDepth(), 8);
    EXPECT_EQ(eight.GetBitDepth(), 8);
}

TEST_F(ModelFrame, BlankLayerIsTheBackgroundWithAnEmptyMask)
{
    CFrameSet set;
    ShapeSet(set, 320, 200, RGB(255, 0, 0));
    CAnimFrame* frame = set.InsertNewFrameAt(0);
    ASSERT_NE(frame, nullptr);
    std::vector<uint8_t> image = LayerImage(*frame);
    BITMAPINFOHEADER header = test_dibs::HeaderOf(image);
    EXPECT_EQ(header.biBitCount, 24);
    EXPECT_EQ(header.biWidth, 320);
    EXPECT_EQ(header.biHeight, 200);
    // Red is in the high byte of the pixel value, so RGB(255, 0, 0) reads as 0xFF0000.
    EXPECT_EQ(test_dibs::PixelAt(image, 0, 0), 0xFF0000u);
    EXPECT_EQ(test_dibs::PixelAt(image, 319, 199), 0xFF0000u);
    std::vector<uint8_t> mask = LayerMask(*frame);
    EXPECT_EQ(test_dibs::HeaderOf(mask).biBitCount, 8);
    // Samples 6 rows and 12 columns, 72 pixels in place of 64000. The steps of 29 end exactly on
    // the last column, 11 * 29 = 319.
    for (int y = 0; y < 200; y += 37) {
        for (int x = 0; x < 320; x += 29)
            ASSERT_EQ(test_dibs::PixelAt(mask, x, y), 0u);
    }
    CLayer* layer = frame->GetLayers().GetLayer(-1);
    ASSERT_NE(layer, nullptr);
    // The position covers the whole image with exclusive edges: right is the width 320, not the
    // last column 319.
    EXPECT_EQ(layer->Position().right, 320);
    EXPECT_EQ(layer->Position().bottom, 200);
    EXPECT_EQ(layer->Position().left, 0);
    EXPECT_EQ(layer->GetIndex(), 0);
    EXPECT_EQ(layer->GetCanvas(), frame);
}

TEST_F(ModelFrame, TheHundredAndFirstLayerIsRefused)
{
    CFrameSet set;
    ShapeSet(set, 1, 1);
    CAnimFrame* frame = set.InsertNewFrameAt(0);
    ASSERT_NE(frame, nullptr);
    // The frame starts with one layer, so this adds 99. A failed assertion leaves the test, which
    // keeps the loop from running on when no layer is added.
    while (frame->GetLayerCount() < 100)
        ASSERT_EQ(frame->AddLayerFromFormat(), VE_SUCCESS);
    // The limit is reported with the same code as a lack of memory, so callers can't tell the two
    // apart by the answer.
    EXPECT_EQ(frame->AddLayerFromFormat(), VE_OUT_OF_MEMORY);
    EXPECT_EQ(frame->GetLayerCount(), 100);
    EXPECT_EQ(frame->GetLayers().GetEntry(99)->GetIndex(), 99);
}

TEST_F(ModelFrame, NoLayerFromTheFactoryIsOutOfMemory)
{
    CFrameSet set;
    ShapeSet(set, 2, 2);
    CAnimFrame* frame = set.InsertNewFrameAt(0);
    ASSERT_NE(frame, nullptr);
    // Put in place only after the frame exists, because inserting the frame needs a layer as well.
    // The factory is declared before the scope object and so outlives it.
    RefusingLayerFactory refusing(0);
    ScopedLayerFactory scope(&refusing);
    EXPECT_EQ(frame->AddLayerFromFormat(), VE_OUT_OF_MEMORY);
    EXPECT_EQ(frame->GetLayerCount(), 1);
}

TEST_F(ModelFrame, PasteClipsNegativeOffsetsAndUnitesCoverage)
{
    CFrameSet set;
    ShapeSet(set, 4, 4, RGB(0, 0, 0));
    CAnimFrame* frame = set.InsertNewFrameAt(0);
    ASSERT_NE(frame, nullptr);
    // A 3 x 3 white source with an opaque mask, placed at (-1, -2): its lower-right 2 x 1
    // part lands on layer pixels (0, 0) and (1, 0).
    MemoryHandle image = MakeDib(
        {.width = 3, .height = 3, .bits = 24, .pixel = [](int64_t, int64_t) { return 0xFFFFFFu; }});
    MemoryHandle mask = MakeDib({.width = 3,
                                 .height = 3,
                                 .bits = 8,
                                 .colours = test_dibs::GreyRamp(),
                                 .pixel = [](int64_t, int64_t) { return 255u; }});
    // A source pixel (x, y) lands on (x - 1, y - 2). Only (1, 2) and (2, 2) reach the layer, at
    // (0, 0) and (1, 0).
    ASSERT_EQ(frame->PasteImage(-1, -1, -2, image, mask), VE_SUCCESS);
    std::vector<uint8_t> pixels = LayerImage(*frame);
    std::vector<uint8_t> coverage = LayerMask(*frame);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            bool inside = y == 0 && x < 2;
            EXPECT_EQ(test_dibs::PixelAt(pixels, x, y), inside ? 0xFFFFFFu : 0u) << x << "," << y;
            // The blank layer's mask starts at 0, so coverage appears only where source pixels
            // landed, and the rest must stay untouched.
            EXPECT_EQ(test_dibs::PixelAt(coverage, x, y), inside ? 255u : 0u) << x << "," << y;
        }
    }
    // A source without a mask covers fully; outside the layer nothing happens.
    ASSERT_EQ(frame->PasteImage(0, 3, 3, image, nullptr), VE_SUCCESS);
    EXPECT_EQ(test_dibs::PixelAt(LayerMask(*frame), 3, 3), 255u);
    // Lying wholly outside is not an error. A layer number that doesn't exist is one, and so is a
    // source that isn't 24-bit, as the next calls show.
    ASSERT_EQ(frame->PasteImage(0, 9, 9, image, nullptr), VE_SUCCESS);
    EXPECT_EQ(frame->PasteImage(5, 0, 0, image, nullptr), VE_INVALID_PARAMETER);
    MemoryHandle palette = MakeDib({.width = 1, .height = 1, .bits = 8});
    EXPECT_EQ(frame->PasteImage(-1, 0, 0, palette, nullptr), VE_INVALID_PARAMETER);
    // Pasting copies pixels and never takes over the handles. The same image served several
    // pastes, and the caller has to free it.
    FreeBlock(palette);
    FreeBlock(image);
    FreeBlock(mask);
}

TEST_F(ModelFrame, BottomLayerMaskKinds)
{
    CFrameSet set;
    ShapeSet(set, 3, 2);
    CAnimFrame* frame = set.InsertNewFrameAt(0);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->CreateBottomLayerMask(BOTTOM_MASK_OPAQUE, nullptr), VE_SUCCESS);
    std::vector<uint8_t> opaque = LayerMask(*frame);
    EXPECT_EQ(test_dibs::HeaderOf(opaque).biWidth, 3);
    EXPECT_EQ(test_dibs::PixelAt(opaque, 2, 1), 255u);
    ASSERT_EQ(frame->CreateBottomLayerMask(BOTTOM_MASK_CLEAR, nullptr), VE_SUCCESS);
    EXPECT_EQ(test_dibs::PixelAt(LayerMask(*frame), 2, 1), 0u);

    MemoryHandle given = MakeDib({.width = 3,
                                  .height = 2,
                                  .bits = 8,
                                  .colours = test_dibs::GreyRamp(),
                                  .pixel = [](int64_t x, int64_t) { return uint32_t(40 * x); }});
    ASSERT_EQ(frame->CreateBottomLayerMask(BOTTOM_MASK_COPY, given), VE_SUCCESS);
    // The copy kind duplicates the block, so the given handle still belongs to the test and can be
    // used again below.
    EXPECT_NE(frame->GetLayerMaskHandle(), given);
    EXPECT_EQ(LayerMask(*frame), BlockBytes(given));
    // This kind installs the given handle itself. From here the layer holds it, so the test must
    // not free it.
    ASSERT_EQ(frame->CreateBottomLayerMask(7, given), VE_SUCCESS);
    EXPECT_EQ(frame->GetLayerMaskHandle(), given);

    // A failed creation is answered and the layer keeps its mask.
    EXPECT_NE(frame->CreateBottomLayerMask(BOTTOM_MASK_COPY, nullptr), VE_SUCCESS);
    EXPECT_EQ(frame->GetLayerMaskHandle(), given);
    std::unique_ptr<CAnimFrame> bare(new CAnimFrame);
    // A frame without layers has no bottom layer to put the mask on.
    EXPECT_EQ(bare->CreateBottomLayerMask(BOTTOM_MASK_OPAQUE, nullptr), VE_INVALID_PARAMETER);
}

TEST_F(ModelFrame, MergeEnsureMaskAndFormatSource)
{
    CFrameSet set;
    FillSet(set, 2, 3, 3);
    CAnimFrame* first = set.GetFrame(0);
    CAnimFrame* second = set.GetFrame(1);
    ASSERT_EQ(second->AddLayerFromFormat(), VE_SUCCESS);
    ASSERT_EQ(first->MergeLayersFrom(*second), VE_SUCCESS);
    // One layer of its own plus the two of the second frame. The layers taken in must name the
    // first frame as their canvas.
    EXPECT_EQ(first->GetLayerCount(), 3);
    EXPECT_EQ(first->GetLayers().GetEntry(2)->GetCanvas(), first);
    EXPECT_EQ(first->MergeLayersFrom(*first), VE_INVALID_PARAMETER);

    ASSERT_EQ(first->SetLayerMaskHandle(nullptr), VE_SUCCESS);
    EXPECT_EQ(first->GetLayerMaskHandle(), nullptr);
    ASSERT_EQ(first->EnsureLayerMask(0, 0), VE_SUCCESS);
    ASSERT_NE(first->GetLayerMaskHandle(), nullptr);
    // A layer without a mask counts as fully covered, so the mask made for it is 255 throughout
    // and the picture looks the same as before.
    EXPECT_EQ(test_dibs::PixelAt(LayerMask(*first), 1, 1), 255u);

    std::unique_ptr<CAnimFrame> free(new CAnimFrame);
    free->SetFormatSource(&set);
    // The frame points to the set's own format and holds no copy, so the set must live as long as
    // the frame uses it. Here the frame is declared later and destroyed first.
    EXPECT_EQ(free->GetImageFormat(), &set.GetFormat());
    EXPECT_EQ(free->AddLayerFromFormat(), VE_SUCCESS);
}

TEST_F(ModelFrame, PaletteOfTheImage)
{
    std::unique_ptr<CAnimFrame> frame(new CAnimFrame);
    CPaletteBlock palette;
    // 8 bytes are two entries of 4 bytes each, which makes entry 1 the last valid one.
    ASSERT_EQ(palette.SetByteSize(8), VE_SUCCESS);
    palette.GetEntryTable()[1] = {1, 2, 3, 0};
    palette.Reset(TRUE);
    frame->GetImage()->SetXOffset(5);
    frame->SetImagePalette(&palette);
    EXPECT_EQ(frame->GetImagePaletteCount(), 1);
    // Entries are stored as blue, green, red, so {1, 2, 3, 0} has green 2.
    EXPECT_EQ(frame->GetImage()->GetEntryTable()[1].rgbGreen, 2);
    EXPECT_EQ(frame->GetImage()->GetXOffset(), 5);
    frame->SetImagePalette(nullptr);
    EXPECT_EQ(frame->GetImagePaletteCount(), 0);
    // Passing null does more than drop the palette: the image's placement is reset too, and the
    // offset goes from 5 to 0. Setting a palette left it alone.
    EXPECT_EQ(frame->GetImage()->GetXOffset(), 0);
    frame->MarkPaletteInUse(1);
    EXPECT_EQ(frame->GetImagePaletteCount(), 1);
}

TEST_F(ModelFrame, MemoryUseCountsTheFrameTheBitmapAndTheCanvas)
{
    CFrameSet set;
    FillSet(set, 1, 8, 8);
    CAnimFrame* frame = set.GetFrame(0);
    CMemoryUseRecord bare;
    // The qualified name calls the base version directly and bypasses the override, which gives
    // the canvas share alone. It is measured before the bitmap is set, so the sum below holds only
    // if the canvas doesn't count the bitmap itself.
    frame->CFrameCanvas::AddMemoryUse(&bare);
    frame->GetImage()->ReplaceDib(MakeDib({.width = 4, .height = 4, .bits = 8}));
    CMemoryUseRecord record;
    frame->AddMemoryUse(&record);
    EXPECT_EQ(record.GetTotal(),
              bare.GetTotal() + sizeof(CAnimFrame) + frame->GetImage()->GetBitmap().GetSize());
}

} // namespace
