// Operations on every frame at once: colour count, content and difference areas, crop and full
// frames.

#include "canvas_fixture.h"
#include "frame_fixture.h"

#include <model/dib_operations.h>
#include <model/frame_set.h>

#include <afxgeom.h>
#include <gtest/gtest.h>
#include <vdibcore/status_control_block.h>

#include <vector>

namespace {

using canvas_test::Grey8;
using canvas_test::Level8;
using canvas_test::Picture24;
using canvas_test::PixelOf;
using canvas_test::Solid24;

constexpr uint32_t kA = 0x0000AA, kB = 0x00BB00, kC = 0xCC0000, kD = 0x123456;
constexpr COLORREF kBackground = RGB(1, 2, 3); // 0x030201 as blue | green << 8 | red << 16
// The same colour as kBackground in the order PixelOf answers, with red in the high byte: 1 << 16
// | 2 << 8 | 3. A COLORREF keeps red in the low byte, so the two constants can't be swapped.
constexpr uint32_t kBg = 0x010203;

// Index -1 selects the current layer, where GetEntry(i) addresses a layer by its number. The
// result is used unchecked, so frame f must exist and hold a layer.
CLayer* Current(CFrameSet& set, int f)
{
    return set.GetFrame(f)->GetLayers().GetLayer(-1);
}

// Each caller builds the DIBs in the call itself and keeps no handle, so the layer is the one
// place to reach them afterwards. A null mask leaves the layer without one.
void Give(CFrameSet& set, int f, MemoryHandle image, MemoryHandle mask)
{
    CLayer* layer = Current(set, f);
    layer->SetImage(image);
    layer->SetMask(mask);
}

// Keeps the calls in the order they came, so a test can compare the whole sequence of bar
// positions and not just the last one.
class RecordingProgress : public IFrameSetProgress
{
  public:
    void ShowBar() override { shown = true; }
    void SetBarPosition(int position) override { positions.push_back(position); }
    void ShowMessage(UINT id) override { messages.push_back(id); }
    bool shown = false;
    std::vector<int> positions;
    std::vector<UINT> messages;
};

class ModelFrameSetWhole : public model_test::FrameModelTest
{
};

TEST_F(ModelFrameSetWhole, CountColoursStopsAtTheFirstBeyond256)
{
    CFrameSet set;
    model_test::FillSet(set, 2, 20, 10);
    // Frame f gives 200 distinct values, from 1000 * f to 1000 * f + 199 before scaling. One frame
    // stays under 256 and only both together (400) go beyond, so the count has to carry over from
    // frame to frame. The answer 257 means "more than 256", not an exact number.
    for (int f = 0; f < 2; ++f)
        Give(set, f,
             Picture24(20, 10,
                       [f](int64_t x, int64_t y) {
                           return static_cast<uint32_t>(1000 * f + 20 * y + x) * 7 + 1;
                       }),
             nullptr);
    EXPECT_EQ(set.CountColours(nullptr), 257);

    Give(set, 0, Picture24(20, 10, [](int64_t x, int64_t) { return 0x10 * (x % 5); }), nullptr);
    // 0x20 is already among the five blues of frame 0 (0, 0x10, 0x20, 0x30, 0x40), so a colour
    // shared by two frames is counted once and the total stays 5.
    Give(set, 1, Solid24(20, 10, 0x20), nullptr);
    COLORREF colours[256] = {};
    EXPECT_EQ(set.CountColours(colours), 5);
    std::vector<COLORREF> expected = {RGB(0, 0, 0), RGB(0, 0, 0x10), RGB(0, 0, 0x20),
                                      RGB(0, 0, 0x30), RGB(0, 0, 0x40)};
    EXPECT_EQ(std::vector<COLORREF>(colours, colours + 5), expected);
}

TEST_F(ModelFrameSetWhole, CountColoursComposesOverTheBackgroundWithoutTransparency)
{
    CFrameSet set;
    model_test::FillSet(set, 1, 2, 1);
    set.SetBackgroundColour(kBackground);
    // Pixel 0 has mask 0 and pixel 1 has mask 255. With the transparent flag off, pixel 0 shows
    // the background and the count is 2; with the flag on it adds no colour and only kA remains.
    Give(set, 0, Solid24(2, 1, kA), Grey8(2, 1, [](int64_t x, int64_t) { return x ? 255 : 0; }));
    set.SetTransparentFlag(0);
    COLORREF colours[256];
    ASSERT_EQ(set.CountColours(colours), 2);
    EXPECT_EQ(colours[0], kBackground);
    EXPECT_EQ(colours[1], RGB(0, 0, 0xAA));
    set.SetTransparentFlag(1);
    EXPECT_EQ(set.CountColours(colours), 1);
}

TEST_F(ModelFrameSetWhole, ContentBoundsWidenOverFrames)
{
    CFrameSet set;
    model_test::FillSet(set, 2, 6, 6);
    for (int f = 0; f < 2; ++f)
        Give(set, f, Solid24(6, 6, kA), Level8(6, 6, 0));
    RecordingProgress progress;
    // Filled with nines to prove that the rectangle is written even when the answer is FALSE:
    // fully masked frames give an empty area at the origin.
    RECT result = {9, 9, 9, 9};
    EXPECT_FALSE(set.GetContentBounds(&result, &progress));
    EXPECT_TRUE(CRect(result) == CRect(0, 0, 0, 0));
    EXPECT_TRUE(progress.shown);
    EXPECT_EQ(progress.positions.back(), 100);

    Give(set, 0, Solid24(6, 6, kA),
         Grey8(6, 6, [](int64_t x, int64_t y) { return x == 1 && y == 2 ? 9 : 0; }));
    Give(set, 1, Solid24(6, 6, kA),
         Grey8(6, 6, [](int64_t x, int64_t y) { return x == 4 && y == 3 ? 9 : 0; }));
    RecordingProgress second;
    EXPECT_TRUE(set.GetContentBounds(&result, &second));
    // The single pixels (1, 2) and (4, 3) are the areas (1, 2, 2, 3) and (4, 3, 5, 4), as right
    // and bottom are exclusive. Their union is (1, 2, 5, 4). A mask value of 9 is enough to count
    // as content.
    EXPECT_TRUE(CRect(result) == CRect(1, 2, 5, 4));
    // Two frames move the bar by 50 each, and a closing 100 follows the one reached by the loop.
    EXPECT_EQ(second.positions, (std::vector<int>{0, 50, 100, 100}));
    EXPECT_TRUE(second.messages.empty());

    // A picture without a mask is content everywhere; a mask that cannot be read is refused.
    Give(set, 1, Solid24(6, 6, kA), nullptr);
    EXPECT_TRUE(set.GetContentBounds(&result, nullptr));
    EXPECT_TRUE(CRect(result) == CRect(0, 0, 6, 6));
    // A 24-bit picture stands in the mask's place here. The call answers FALSE as it does for
    // empty content, so the message is what tells the failure apart.
    Give(set, 1, Solid24(6, 6, kA), Solid24(6, 6, kA));
    RecordingProgress third;
    EXPECT_FALSE(set.GetContentBounds(&result, &third));
    EXPECT_EQ(third.messages, (std::vector<UINT>{CFrameSet::kCropFailedMessage}));
}

TEST_F(ModelFrameSetWhole, FindCropAreaComparesEachFrameWithTheOneBefore)
{
    CFrameSet set;
    model_test::FillSet(set, 3, 6, 6);
    for (int f = 0; f < 3; ++f)
        Give(set, f, Solid24(6, 6, kA), Level8(6, 6, 255));
    RECT result = {7, 7, 7, 7};
    EXPECT_FALSE(set.FindCropArea(&result, nullptr));
    EXPECT_TRUE(CRect(result) == CRect(0, 0, 0, 0));

    // Only frame 1 has the kB block, in columns 2 to 3 and rows 1 to 4. Frame 1 differs from frame
    // 0 there, and frame 2 differs from frame 1 in the same place, which gives (2, 1, 4, 5) with
    // exclusive edges.
    Give(set, 1,
         Picture24(
             6, 6,
             [](int64_t x, int64_t y) { return x >= 2 && x < 4 && y >= 1 && y < 5 ? kB : kA; }),
         Level8(6, 6, 255));
    RecordingProgress progress;
    EXPECT_TRUE(set.FindCropArea(&result, &progress));
    EXPECT_TRUE(CRect(result) == CRect(2, 1, 4, 5));
    EXPECT_EQ(progress.positions.back(), 100);

    CFrameSet single;
    model_test::FillSet(single, 1, 6, 6);
    // With one frame there is no pair to compare, and the rectangle keeps its sevens. Identical
    // frames, by contrast, set it to zero above.
    result = {7, 7, 7, 7};
    EXPECT_FALSE(single.FindCropArea(&result, nullptr));
    EXPECT_TRUE(CRect(result) == CRect(7, 7, 7, 7));
}

// A nonzero answer stops the operation. Waiting for position 2 lets the work get under way first,
// so the crop test can check that nothing done up to then shows in the set.
int Cancel(StatusControlBlock* status)
{
    return status->m_nPosition >= 2 ? 1 : 0;
}

TEST_F(ModelFrameSetWhole, CropFramesCutsEveryLayerOrNothing)
{
    CFrameSet set;
    model_test::FillSet(set, 2, 6, 4);
    auto colour = [](int64_t x, int64_t y) { return static_cast<uint32_t>(16 * y + x); };
    for (int f = 0; f < 2; ++f)
        Give(set, f, Picture24(6, 4, colour), Level8(6, 4, 200));
    ASSERT_EQ(set.InsertLayerAt(1), VE_SUCCESS);
    CLayer* upper = set.GetFrame(0)->GetLayers().GetEntry(1);
    upper->SetImage(Solid24(6, 4, kC));
    upper->SetPosition({0, 0, 6, 4});

    StatusControlBlock cancel;
    cancel.m_pfnProgress = Cancel;
    RECT cut = {1, 1, 4, 3};
    // The handle itself is remembered, not the pixels: after a cancelled crop the layer must still
    // hold the very same block.
    MemoryHandle before = Current(set, 0)->GetImage();
    EXPECT_FALSE(set.CropFrames(&cut, &cancel));
    EXPECT_EQ(set.GetWidth(), 6);
    EXPECT_EQ(Current(set, 0)->GetImage(), before);
    EXPECT_EQ(GetDibSizeFromHandle(upper->GetImage()).cx, 6);

    // Right (0) lies left of left (1), so the rectangle has no width and is refused.
    RECT none = {1, 1, 0, 3};
    EXPECT_FALSE(set.CropFrames(&none, nullptr));

    ASSERT_TRUE(set.CropFrames(&cut, nullptr));
    EXPECT_EQ(set.GetWidth(), 3);
    EXPECT_EQ(set.GetHeight(), 2);
    for (int f = 0; f < 2; ++f) {
        CLayer* layer = set.GetFrame(f)->GetLayers().GetEntry(0);
        // The cut starts at (1, 1), so new pixel (0, 0) is old (1, 1) with value 17, and new (2,
        // 1) is old (3, 2) with value 35.
        EXPECT_EQ(PixelOf(layer->GetImage(), 0, 0), colour(1, 1));
        EXPECT_EQ(PixelOf(layer->GetImage(), 2, 1), colour(3, 2));
        EXPECT_EQ(GetDibSizeFromHandle(layer->GetMask()).cx, 3);
        EXPECT_TRUE(CRect(layer->Position()) == CRect(0, 0, 3, 2));
    }
    // The pointer taken before the crop is still used here, so cropping has to change the layer
    // objects in place and not replace them.
    EXPECT_EQ(GetDibSizeFromHandle(upper->GetImage()).cx, 3);
    EXPECT_TRUE(CRect(upper->Position()) == CRect(0, 0, 3, 2));
}

// A partial frame: its picture in the current layer and its placement in the palette image.
void Part(CFrameSet& set, int f, int x, int y, int w, int h, uint32_t colour, int disposal,
          BYTE maskValue = 255)
{
    // The picture is only w x h, smaller than the set's frame in most calls. Where it belongs is
    // known from the offsets alone, which BuildFullFrames reads from the palette image.
    Give(set, f, Solid24(w, h, colour), Level8(w, h, maskValue));
    CPaletteImage* image = set.GetFrame(f)->GetImage();
    image->SetXOffset(x);
    image->SetYOffset(y);
    image->SetPartWidth(w);
    image->SetPartHeight(h);
    image->SetDisposal(disposal);
}

// The frame's full picture as rows of pixels, mask value 0 written as 0xFFFFFFFF.
std::vector<std::vector<uint32_t>> Seen(CFrameSet& set, int f)
{
    // Needs both an image and a mask in the current layer. The marker can't be mistaken for a
    // colour, since 24-bit pixels leave the high byte zero.
    CLayer* layer = Current(set, f);
    SIZE size = GetDibSizeFromHandle(layer->GetImage());
    std::vector<std::vector<uint32_t>> rows;
    for (LONG y = 0; y < size.cy; ++y) {
        rows.emplace_back();
        for (LONG x = 0; x < size.cx; ++x)
            rows.back().push_back(PixelOf(layer->GetMask(), x, y) == 0
                                      ? 0xFFFFFFFFu
                                      : PixelOf(layer->GetImage(), x, y));
    }
    return rows;
}

// Disposal acts on the frame that follows: 1 leaves the picture standing, 2 clears the frame's own
// area, 3 brings back what was there before the frame. So the value given to frame f is checked in
// the rows of frame f + 1.
TEST_F(ModelFrameSetWhole, FullFramesFollowTheDisposalOfTheFrameBefore)
{
    CFrameSet set;
    model_test::FillSet(set, 4, 4, 3);
    set.SetBackgroundColour(kBackground);
    set.SetPaletteMode(1);
    set.SetTransparentFlag(0);
    Part(set, 0, 0, 0, 4, 3, kA, 1);
    Part(set, 1, 1, 1, 2, 1, kB, 2);
    Part(set, 2, 0, 0, 1, 1, kC, 3);
    Part(set, 3, 3, 2, 1, 1, kD, 1);
    ASSERT_EQ(set.BuildFullFrames(nullptr), VE_SUCCESS);
    const uint32_t A = kA, B = kB, C = kC, D = kD, o = 0xFFFFFFFFu;
    using Rows = std::vector<std::vector<uint32_t>>;
    EXPECT_EQ(Seen(set, 0), (Rows{{A, A, A, A}, {A, A, A, A}, {A, A, A, A}}));
    EXPECT_EQ(Seen(set, 1), (Rows{{A, A, A, A}, {A, B, B, A}, {A, A, A, A}}));
    // Frame 1's area went back to the background (transparent); frame 2 keeps itself.
    EXPECT_EQ(Seen(set, 2), (Rows{{C, A, A, A}, {A, o, o, A}, {A, A, A, A}}));
    // A cleared pixel has mask 0 and also takes the background colour in the image.
    EXPECT_EQ(PixelOf(Current(set, 2)->GetImage(), 1, 1), kBg);
    // Frame 2 restores what was there before it.
    EXPECT_EQ(Seen(set, 3), (Rows{{A, A, A, A}, {A, o, o, A}, {A, A, A, D}}));
    for (int f = 0; f < 4; ++f)
        EXPECT_TRUE(CRect(Current(set, f)->Position()) == CRect(0, 0, 4, 3));
    // The flag was off before the call. Clearing left transparent pixels behind, so the set has to
    // be marked as transparent.
    EXPECT_EQ(set.GetTransparentFlag(), 1);
}

TEST_F(ModelFrameSetWhole, FullFramesDecideWhetherThereIsWork)
{
    struct Case
    {
        int mode;
        int x;
        bool work;
    };
    // In mode 1 the offset decides: a 2 x 2 part at x = 0 stays as it is, the same part at x = 2
    // is widened to 4 x 4. Modes 2 and 0 leave even the shifted part alone, yet still answer
    // success.
    for (Case c : {Case{1, 0, false}, Case{1, 2, true}, Case{2, 2, false}, Case{0, 2, false}}) {
        CFrameSet set;
        model_test::FillSet(set, 2, 4, 4);
        set.SetPaletteMode(c.mode);
        Part(set, 0, 0, 0, 4, 4, kA, 1);
        Part(set, 1, c.x, 0, 2, 2, kB, 1);
        ASSERT_EQ(set.BuildFullFrames(nullptr), VE_SUCCESS);
        EXPECT_EQ(GetDibSizeFromHandle(Current(set, 1)->GetImage()).cx, c.work ? 4 : 2)
            << c.mode << " " << c.x;
    }
    CFrameSet empty;
    EXPECT_EQ(empty.BuildFullFrames(nullptr), VE_SUCCESS);
}

TEST_F(ModelFrameSetWhole, FullFramesClipAHugeDisposalArea)
{
    CFrameSet set;
    model_test::FillSet(set, 2, 4, 4);
    set.SetPaletteMode(1);
    set.SetTransparentFlag(0);
    Part(set, 0, 1, 1, 2, 2, kA, 2);
    // Set after Part, so the real picture stays 2 x 2 and only the stated area is huge. Its right
    // edge would be 1 + 0x7FFFFFF0, which must be cut to the 4 x 4 frame before any pixel is
    // cleared.
    set.GetFrame(0)->GetImage()->SetPartWidth(0x7FFFFFF0);
    set.GetFrame(0)->GetImage()->SetPartHeight(0x7FFFFFF0);
    Part(set, 1, 0, 0, 1, 1, kB, 1);
    StatusControlBlock status;
    ASSERT_EQ(set.BuildFullFrames(&status), VE_SUCCESS);
    EXPECT_EQ(status.m_nTotal, 2);
    // Everything from (1, 1) on was cleared.
    EXPECT_EQ(PixelOf(Current(set, 1)->GetMask(), 3, 3), 0u);
    // Pixel (0, 0) lies outside the cleared area and is covered by frame 1's own 1 x 1 picture.
    EXPECT_EQ(PixelOf(Current(set, 1)->GetMask(), 0, 0), 255u);
    EXPECT_EQ(set.GetTransparentFlag(), 1);
}

} // namespace
