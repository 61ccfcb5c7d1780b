// The painting machinery: brush masks, spacing and opacity, clipping, the last point, update
// regions, view and image coordinates, the stroke loop on scripted input, the row blend, the
// colour picker and the fill.

#include <drawing/flood_fill.h>
#include <drawing/paint_tool_set.h>
#include <drawing/paint_tools.h>
#include <drawing/text_object.h>

#include <model/frame.h>
#include <model/frame_canvas.h>
#include <model/frame_set.h>

#include "palisk_fixture.h"
#include "scripted_input.h"
#include "white_frame.h"

#include <palisk_guards.h>
#include <test_dibs.h>
#include <vdibcore/dib_view.h>
#include <vdibcore/division_tables.h>

#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <cmath>

#include <deque>
#include <vector>

namespace {

// Exercises the paint tools without a window or a user: a scripted message queue drives each
// stroke, a recording view keeps what the tools ask for, and results are read back from the image
// and mask blocks of a small white frame. DrawingPaint holds the set, settings, view and context
// that its tests share, and DrawingFill and DrawingToolSet build on it. Tests that go through a
// CToolManager point the context at the manager's settings first. MakeFrame rebuilds the context,
// so whatever a test has set on it must be set again after that call.
constexpr const char* kUnit = "drawing/paint_tools_test";

// A view that records what the tools ask of it.
class RecordingView : public IToolView
{
  public:
    // There is no window, so the tools under test have to run with a null handle here.
    HWND GetToolWindow() const override { return nullptr; }
    int GetZoom() const override { return m_nZoom; }
    void InvalidateViewRect(const RECT& rect) override { invalidated.push_back(rect); }
    void RedrawAllViews(const RECT& rect) override { redrawn.push_back(rect); }
    // The text is copied into a std::string, so the caller's buffer need not outlive the call.
    void ShowToolText(const char* text) override { texts.push_back(text); }
    // Answering true lets the change go ahead. The recorded id shows which name a tool gave its
    // undo step and how many steps it asked for.
    bool PrepareChange(UINT nameId) override
    {
        prepared.push_back(nameId);
        return true;
    }
    void MarkFrameRange(int flag) override { marks.push_back(flag); }

    // Positive values enlarge and negative ones reduce: at 3 an image pixel covers three view
    // pixels, at -2 a view pixel stands for two image pixels.
    int m_nZoom = 1;
    std::vector<RECT> invalidated;
    std::vector<RECT> redrawn;
    std::vector<std::string> texts;
    std::vector<UINT> prepared;
    std::vector<int> marks;
};

using drawing_test::ScriptedInput;

// Each test starts with a 20 x 10 white 24-bit frame and an opaque mask. The settings and the
// view's records survive MakeFrame, so a test that counts records over several frames clears them
// itself.
class DrawingPaint : public drawing_test::PaliskTest
{
  protected:
    void SetUp() override
    {
        // The process keeps its division table: made before the fixture counts the blocks.
        test_dibs::EnsurePalisk();
        ASSERT_EQ(EnsureQuotientTable(), VE_SUCCESS);
        PaliskTest::SetUp();
        MakeFrame(20, 10, 24, true);
    }
    void TearDown() override
    {
        // The frames and the brush mask go before the base TearDown, because the fixture counts
        // blocks and these would still be held. The mask is freed by hand since m_settings itself
        // is destroyed only after TearDown. From here m_frame dangles until SetUp runs again.
        m_set.reset();
        palisk::Free(&m_settings.m_hBrushMask, kUnit);
        PaliskTest::TearDown();
    }

    // A frame of a white image with an opaque mask (or none).
    void MakeFrame(int width, int height, int bits, bool mask)
    {
        drawing_test::MakeWhiteFrame(&m_set, &m_frame, width, height, bits, mask);
        // A fresh context drops the position, colour and frame pointer left from the previous set.
        // It is also bound to m_settings again, even if a test had given it a manager's settings.
        m_context = CToolContext();
        m_context.m_pView = &m_view;
        m_context.SetSettings(&m_settings);
        m_context.SetFrame(m_frame);
    }

    // Gives 0xRRGGBB for a 24-bit image and the plain byte value for an 8-bit one. The block is
    // fetched anew on each call, so the result is current after a stroke.
    uint32_t Pixel(int x, int y)
    {
        return test_dibs::PixelAt(test_dibs::BlockBytes(m_frame->GetLayerImageHandle()), x, y);
    }
    uint32_t MaskAt(int x, int y)
    {
        return test_dibs::PixelAt(test_dibs::BlockBytes(m_frame->GetLayerMaskHandle()), x, y);
    }
    // Counts the pixels that are no longer white, where white reads as 0xFFFFFF in 24 bits and as
    // 255 in 8 bits. The size comes from the context, so the count follows whichever frame it
    // holds.
    int Painted()
    {
        int count = 0;
        int width = 0, height = 0;
        m_context.GetToolImageSize(&width, &height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                count += Pixel(x, y) != 0xFFFFFF && Pixel(x, y) != 255;
        return count;
    }
    // A stroke from the context's position through the moves, ended by a button release.
    int Stroke(POINT start, std::vector<POINT> moves, bool shift = false)
    {
        // The stroke starts from the context's position, so it is set as well as the scripted
        // message; both carry the same point.
        m_context.m_position = start;
        ScriptedInput input;
        input.shift = shift;
        // The WORD casts keep the low 16 bits of a negative coordinate: -30 travels as 0xFFE2,
        // which is -30 again when read as a signed 16-bit value.
        input.Push(kToolReadCursorMessage, 1, MAKELPARAM(WORD(start.x), WORD(start.y)));
        for (POINT p : moves)
            input.Move(p.x, p.y);
        input.Push(WM_LBUTTONUP);
        CPaintTracker tracker(&input);
        // 77 is an arbitrary name id; it comes back in m_view.prepared, where a test can look for
        // it.
        EXPECT_EQ(tracker.TrackMouseDrag(&m_context, RGB(0, 0, 0), 77), VE_SUCCESS);
        m_dirty = tracker.GetDirtyRect();
        return tracker.GetDabCount();
    }

    // Owns the frames; m_frame only points into it and has to be replaced together with it.
    std::unique_ptr<CFrameSet> m_set;
    CAnimFrame* m_frame = nullptr;
    CToolSettings m_settings;
    RecordingView m_view;
    // Holds pointers to m_settings and m_view, so it is declared after them and destroyed before
    // them.
    CToolContext m_context;
    RECT m_dirty = {0, 0, 0, 0};
};

// Copies the mask block out as 16-bit values, row by row. The count is taken from the block's
// size, so a brush of size 2 must give exactly 4 values.
std::vector<uint16_t> Brush(const CToolSettings& settings)
{
    std::vector<uint8_t> bytes = test_dibs::BlockBytes(settings.m_hBrushMask);
    std::vector<uint16_t> values(bytes.size() / 2);
    std::memcpy(values.data(), bytes.data(), values.size() * 2);
    return values;
}

TEST_F(DrawingPaint, BrushMasksAreParaboloids)
{
    CToolSettings settings;
    // These are the values before a size is chosen; an accepted size changes both, as the checks
    // for size 5 show.
    EXPECT_EQ(settings.m_nSpacing, 100);
    EXPECT_EQ(settings.m_nMaskCount, 0);
    ASSERT_TRUE(settings.SetBrushSize(1));
    EXPECT_EQ(Brush(settings), std::vector<uint16_t>{255});
    ASSERT_TRUE(settings.SetBrushSize(2));
    const std::vector<uint16_t> two = Brush(settings);
    ASSERT_EQ(two.size(), 4u);
    EXPECT_EQ(two[3], 255) << "the centre index (a / 2) x (a + 1)";
    ASSERT_TRUE(settings.SetBrushSize(5));
    const std::vector<uint16_t> five = Brush(settings);
    // Index 12 is (5 / 2) x (5 + 1), row 2 and column 2. The formula below would give 23 x 255 /
    // 25 = 234 here too, so the centre's full 255 is a case of its own.
    EXPECT_EQ(five[12], 255);
    // At (0, 0) the doubled offsets are -5 and -5, and 25 - 25 - 25 is negative, so the value is
    // held at 0.
    EXPECT_EQ(five[0], 0) << "corners lie outside the disc";
    // (25 - 1 - 1) x 255 / 25 at (3, 3), whose doubled offsets from the size are 1 and 1.
    EXPECT_EQ(five[3 * 5 + 3], (25 - 1 - 1) * 255 / 25);
    EXPECT_EQ(settings.m_nSpacing, 20);
    // Still 1 after three accepted sizes: a new mask takes the place of the old one and does not
    // add to the count.
    EXPECT_EQ(settings.m_nMaskCount, 1);
    // Sizes a byte cannot hold are refused and the mask stays.
    const MemoryHandle kept = settings.m_hBrushMask;
    EXPECT_FALSE(settings.SetBrushSize(256));
    EXPECT_FALSE(settings.SetBrushSize(0));
    EXPECT_EQ(settings.m_hBrushMask, kept);
    EXPECT_EQ(settings.m_nBrushSize, 5);
    // 255 is the largest size accepted, one below the refused 256.
    EXPECT_TRUE(settings.SetBrushSize(255));
}

TEST_F(DrawingPaint, SpacingAndOpacity)
{
    struct Case
    {
        int size;
        int spacing;
        int dabs; // along 20 pixels
    };
    // With m_nSpacing at 20 the results fit a percentage cut to whole pixels: 4 x 20 / 100 gives 0
    // and 10 x 20 / 100 gives 2. A spacing of 0 still advances one pixel at a time, so 20 pixels
    // take 21 dabs with the first; a spacing of 2 takes 20 / 2 + 1 = 11.
    for (const Case& c : {Case{4, 0, 21}, Case{10, 2, 11}, Case{1, 0, 21}}) {
        ASSERT_TRUE(m_settings.SetBrushSize(c.size));
        EXPECT_EQ(m_settings.SpacingPixels(), c.spacing) << c.size;
        MakeFrame(40, 10, 24, true);
        EXPECT_EQ(Stroke({5, 5}, {{25, 5}}), c.dabs) << c.size;
    }
    m_settings.m_nOpacity = 50;
    // 50 x 255 / 100 is 127.5, cut to 127. That leaves 128 parts of the white background for the
    // pixel checked below.
    EXPECT_EQ(m_settings.Alpha(), 127);
    // One dab of a pixel at half opacity on white.
    ASSERT_TRUE(m_settings.SetBrushSize(1));
    MakeFrame(8, 8, 24, true);
    Stroke({3, 3}, {});
    EXPECT_EQ(Pixel(3, 3), 0x808080u) << "(255 x 128 + 127) / 255";
    EXPECT_EQ(Painted(), 1);
}

TEST_F(DrawingPaint, StrokesPaintWhereTheLayerIsTransparent)
{
    // A new layer's mask is all 0: the stroke paints there and raises the mask.
    ASSERT_TRUE(m_settings.SetBrushSize(1));
    // The new frame joins the same set, so m_set still owns it. Both m_frame and the context must
    // move to it, since Pixel and MaskAt read through m_frame while the stroke paints through the
    // context.
    m_frame = m_set->InsertNewFrameAt(1);
    ASSERT_NE(m_frame, nullptr);
    m_context.SetFrame(m_frame);
    ASSERT_EQ(MaskAt(5, 5), 0u);
    Stroke({5, 5}, {});
    EXPECT_EQ(MaskAt(5, 5), 255u);
    EXPECT_EQ(Pixel(5, 5), 0u);
}

TEST_F(DrawingPaint, DabsAreClippedToTheImage)
{
    ASSERT_TRUE(m_settings.SetBrushSize(5));
    // A brush of size 5 at the corner reaches from -2 to 2 on both axes. Only 0 to 2 lies on the
    // image, and the right and bottom edges are exclusive, hence 3.
    Stroke({0, 0}, {});
    EXPECT_EQ(m_dirty.left, 0);
    EXPECT_EQ(m_dirty.top, 0);
    EXPECT_EQ(m_dirty.right, 3);
    EXPECT_EQ(m_dirty.bottom, 3);
    EXPECT_GT(Painted(), 0);
    EXPECT_EQ(Pixel(4, 4), 0xFFFFFFu);
    // A stroke wholly off the image changes nothing and asks for no redraw.
    MakeFrame(20, 10, 24, true);
    // The first stroke left its own records, which would hide whether the second one asked for
    // anything.
    m_view.redrawn.clear();
    m_view.invalidated.clear();
    // The path comes no nearer than x = -10, so even the two pixels of brush around it stay off
    // the image.
    Stroke({-30, -30}, {{-10, -40}});
    EXPECT_EQ(Painted(), 0);
    EXPECT_TRUE(m_view.invalidated.empty());
    EXPECT_TRUE(m_view.redrawn.empty());
}

TEST_F(DrawingPaint, TheLoopPaintsAndEndsCleanly)
{
    ASSERT_TRUE(m_settings.SetBrushSize(1));
    Stroke({2, 2}, {{6, 2}, {6, 6}});
    // Every pixel of the path, and no other.
    for (int x = 2; x <= 6; ++x)
        EXPECT_EQ(Pixel(x, 2), 0u) << x;
    for (int y = 2; y <= 6; ++y)
        EXPECT_EQ(Pixel(6, y), 0u) << y;
    // Five pixels along the row and five down the column share the corner (6, 2), which makes 9.
    EXPECT_EQ(Painted(), 9);
    EXPECT_EQ(m_view.prepared, std::vector<UINT>{77}) << "one undo step, before the change";
    // A whole stroke ends in a single redraw of its area, however many moves it had. The right
    // edge is exclusive: column 6 gives 7.
    ASSERT_EQ(m_view.redrawn.size(), 1u);
    EXPECT_EQ(m_view.redrawn[0].left, 2);
    EXPECT_EQ(m_view.redrawn[0].right, 7);
    POINT last;
    ASSERT_TRUE(m_context.GetLastPoint(&last));
    EXPECT_EQ(last.x, 6);
    EXPECT_EQ(last.y, 6);
    ASSERT_FALSE(m_view.texts.empty());
    EXPECT_EQ(m_view.texts.back(), "") << "the status cleared at the end";

    // Escape ends a stroke as well; unknown messages are dispatched.
    ScriptedInput input;
    // The script is written by hand because Stroke always finishes with a button release. The move
    // queued after Escape must have no effect, so one dab at the start is all that is painted.
    input.Push(kToolReadCursorMessage, 1, MAKELPARAM(10, 8));
    input.Push(WM_PAINT);
    input.Push(WM_KEYDOWN, VK_ESCAPE);
    input.Move(15, 8);
    m_context.m_position = {10, 8};
    CPaintTracker tracker(&input);
    ASSERT_EQ(tracker.TrackMouseDrag(&m_context, RGB(0, 0, 0), 77), VE_SUCCESS);
    EXPECT_EQ(tracker.GetDabCount(), 1);
    // Messages the loop handles itself, such as the key and the cursor read, must not show up
    // here.
    EXPECT_EQ(input.dispatched, std::vector<UINT>{WM_PAINT});
    EXPECT_EQ(Pixel(15, 8), 0xFFFFFFu) << "nothing after Escape";
}

TEST_F(DrawingPaint, ShiftContinuesFromTheLastPointOfTheSameFrame)
{
    ASSERT_TRUE(m_settings.SetBrushSize(1));
    Stroke({2, 2}, {});
    // There are no moves here, so whatever is painted between x = 2 and x = 8 comes from the Shift
    // press alone.
    Stroke({8, 2}, {}, true);
    for (int x = 2; x <= 8; ++x)
        EXPECT_EQ(Pixel(x, 2), 0u) << "a straight line from the last stroke's end, " << x;
    // On another frame the last point is forgotten: Shift starts at the click.
    CFrameSet other;
    // The same size as the fixture's frame, so that only the frame's identity can make the last
    // point invalid.
    other.SetSize(20, 10);
    CAnimFrame* second = other.InsertNewFrameAt(0);
    ASSERT_NE(second, nullptr);
    m_context.SetFrame(second);
    EXPECT_FALSE(m_context.HasLastPoint());
    // Takes the context off the frame in the local set, which is destroyed when the test ends.
    m_context.SetFrame(m_frame);
    MakeFrame(20, 10, 24, true);
    // SetLastPoint ties the point to the current frame's address in the settings. Flipping one bit
    // of that address makes it differ from the frame in use, and SyncLastPoint then drops the
    // point.
    m_context.SetLastPoint({2, 2});
    m_settings.m_nLastFrameAddress ^= 1; // the last point belongs to another frame
    m_context.SyncLastPoint();
    EXPECT_FALSE(m_context.HasLastPoint());
    Stroke({8, 2}, {}, true);
    // Only the click itself is painted; a line from (2, 2) would have given 7 pixels.
    EXPECT_EQ(Painted(), 1);
}

TEST_F(DrawingPaint, GreyLayersTakeTheColoursGrey)
{
    ASSERT_TRUE(m_settings.SetBrushSize(1));
    MakeFrame(6, 6, 8, false);
    // The loop is run directly because Stroke always paints black, and this case needs a colour
    // whose channels differ.
    m_context.m_position = {2, 2};
    ScriptedInput input;
    input.Push(kToolReadCursorMessage, 1, MAKELPARAM(2, 2));
    input.Push(WM_LBUTTONUP);
    CPaintTracker tracker(&input);
    ASSERT_EQ(tracker.TrackMouseDrag(&m_context, RGB(200, 100, 0), 1), VE_SUCCESS);
    EXPECT_EQ(Pixel(2, 2), GreyOfColour(RGB(200, 100, 0)));
    // The channels are weighted: their plain mean would be 100, not 119.
    EXPECT_EQ(GreyOfColour(RGB(200, 100, 0)), 119);

    // The row blend: colour by coverage x alpha, the mask raised by the same share.
    BYTE image[6] = {255, 255, 255, 0, 0, 0};
    BYTE mask[2] = {0, 100};
    const BYTE coverage[2] = {255, 128};
    BlendPaintRow(image, 3, mask, coverage, 2, 255, RGB(0, 0, 255));
    EXPECT_EQ(image[0], 255) << "blue";
    EXPECT_EQ(image[1], 0);
    EXPECT_EQ(image[2], 0);
    EXPECT_EQ(mask[0], 255);
    // Coverage 128 at alpha 255 puts 128 parts of blue over 0: (255 x 128 + 127) / 255 = 128.
    EXPECT_EQ(image[3], 128);
    // The mask moves towards 255 by the same share: (12700 + 32640 + 127) / 255 is 178.
    EXPECT_EQ(mask[1], (100 * 127 + 255 * 128 + 127) / 255);
}

TEST_F(DrawingPaint, UpdateRegionsKeepTheirIndex)
{
    CUpdateRegionList list;
    EXPECT_EQ(list.GetCurrentRegion(), nullptr);
    EXPECT_EQ(list.GetCurrentIndex(), -1);
    // Removing from an empty list does nothing; the index has to stay -1 and not go lower.
    list.RemoveCurrentRegion();
    EXPECT_EQ(list.GetCurrentIndex(), -1);
    for (int i = 0; i < 3; ++i)
        list.AddRegion(5, i, RECT{i, 0, i + 1, 1});
    // The region added last becomes the current one.
    EXPECT_EQ(list.GetCurrentIndex(), 2);
    ASSERT_NE(list.GetCurrentRegion(), nullptr);
    EXPECT_EQ(list.GetCurrentRegion()->b, 2);
    // After a removal the region before it becomes current, so the index goes 2, 1, 0 and then -1
    // once the list is empty.
    list.RemoveCurrentRegion();
    EXPECT_EQ(list.GetCurrentIndex(), 1);
    EXPECT_EQ(list.GetCurrentRegion()->b, 1);
    list.RemoveCurrentRegion();
    list.RemoveCurrentRegion();
    EXPECT_EQ(list.GetCurrentIndex(), -1);
    EXPECT_EQ(list.GetCount(), 0);
    // The list takes new regions after it has been emptied, and RemoveAllRegions must reset the
    // index along with the contents.
    list.AddRegion(1, 1, RECT{});
    list.RemoveAllRegions();
    EXPECT_EQ(list.GetCurrentIndex(), -1);
    EXPECT_EQ(list.GetCurrentRegion(), nullptr);
}

TEST_F(DrawingPaint, ViewAndImageCoordinatesAtZooms)
{
    struct Case
    {
        int zoom;
        POINT view;
        POINT image;
        POINT back;
    };
    // The image's origin is at (10, 20) in the view. At zoom 3 the point (16, 29) is (6, 9) from
    // it, so it maps to (2, 3). At -2 the point (15, 21) is (5, 1) from it and doubles to (10, 2).
    m_context.m_rect = RECT{10, 20, 110, 120};
    for (const Case& c :
         {Case{3, {16, 29}, {2, 3}, {16, 29}}, Case{3, {18, 20}, {2, 0}, {16, 20}},
          Case{-2, {15, 21}, {10, 2}, {15, 21}}, Case{1, {11, 22}, {1, 2}, {11, 22}},
          Case{3, {7, 20}, {-1, 0}, {7, 20}}}) {
        m_view.m_nZoom = c.zoom;
        const POINT image = m_context.ViewToImagePoint(c.view);
        EXPECT_EQ(image.x, c.image.x) << "zoom " << c.zoom;
        EXPECT_EQ(image.y, c.image.y) << "zoom " << c.zoom;
        // The way back lands on the top left of the image pixel: (18, 20) at zoom 3 is 8 / 3 = 2
        // and returns as 10 + 2 x 3 = 16. Points left of the rectangle give negative image
        // coordinates and are not clamped.
        const POINT back = m_context.ImageToViewPoint(image);
        EXPECT_EQ(back.x, c.back.x) << "zoom " << c.zoom;
        EXPECT_EQ(back.y, c.back.y) << "zoom " << c.zoom;
    }
    m_view.m_nZoom = 3;
    // Each edge is scaled by 3 and moved by the origin: the right edge 3 becomes 10 + 9 = 19 and
    // the bottom 2 becomes 20 + 6 = 26.
    const RECT view = m_context.ImageToViewRect(RECT{1, 1, 3, 2});
    EXPECT_EQ(view.left, 13);
    EXPECT_EQ(view.top, 23);
    EXPECT_EQ(view.right, 19);
    EXPECT_EQ(view.bottom, 26);
    const RECT image = m_context.ViewToImageRect(view);
    EXPECT_EQ(image.left, 1);
    EXPECT_EQ(image.right, 3);
}

TEST_F(DrawingPaint, ThePickerReadsTheLayer)
{
    ASSERT_TRUE(m_settings.SetBrushSize(1));
    Stroke({4, 4}, {});
    m_context.m_position = {4, 4};
    m_context.m_nType = 3;
    ASSERT_TRUE(PickColorAt(&m_context));
    EXPECT_EQ(m_context.m_crColor, RGB(0, 0, 0));
    m_context.m_position = {5, 4};
    ASSERT_TRUE(PickColorAt(&m_context));
    EXPECT_EQ(m_context.m_crColor, RGB(255, 255, 255));
    // Column 20 is the first one past a width of 20.
    m_context.m_position = {20, 4};
    EXPECT_FALSE(PickColorAt(&m_context)) << "outside the image";
}

// 4 x 4 picture: a wall of 0x000000 in column 2, the rest white; the mask 255 except row 3.
class DrawingFill : public DrawingPaint
{
  protected:
    void SetUp() override
    {
        DrawingPaint::SetUp();
        // Replacing the set destroys the frame the base SetUp made, while the context still refers
        // to it. The context is therefore rebuilt below before anything uses it.
        m_set = std::make_unique<CFrameSet>();
        m_set->SetSize(4, 4);
        m_frame = m_set->InsertNewFrameAt(0);
        ASSERT_NE(m_frame, nullptr);
        test_dibs::DibSpec image;
        image.width = 4;
        image.height = 4;
        image.bits = 24;
        image.pixel = [](int64_t x, int64_t y) {
            // The wall stops above row 3, so a connected fill from the left gets round it into
            // column 3. Pixel (3, 0) is 0xFF - 0xF8 = 7 away from white in each channel, which
            // only a tolerance of at least 7 takes in.
            return x == 2 && y < 3 ? 0x000000u : x == 3 && y == 0 ? 0xF8F8F8u : 0xFFFFFFu;
        };
        ASSERT_EQ(m_frame->SetLayerImageHandle(test_dibs::MakeDib(image)), VE_SUCCESS);
        test_dibs::DibSpec mask;
        mask.width = 4;
        mask.height = 4;
        mask.bits = 8;
        mask.colours = test_dibs::GreyRamp();
        mask.pixel = [](int64_t, int64_t y) { return y == 3 ? 0u : 255u; };
        ASSERT_EQ(m_frame->SetLayerMaskHandle(test_dibs::MakeDib(mask)), VE_SUCCESS);
        m_context = CToolContext();
        m_context.m_pView = &m_view;
        m_context.SetSettings(&m_settings);
        m_context.SetFrame(m_frame);
        m_context.m_crColor = RGB(255, 0, 0);
    }
    // Draws the picture as text, top row first, with '#' for the pure red of the fill and '.' for
    // anything else, the wall included.
    std::string Filled()
    {
        std::string rows;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x)
                rows += Pixel(x, y) == 0xFF0000u ? '#' : '.';
            rows += y < 3 ? "/" : "";
        }
        return rows;
    }
};

TEST_F(DrawingFill, ModesReachTheirPixels)
{
    struct Case
    {
        int mode;
        int tolerance;
        POINT start;
        bool mask;
        const char* filled;
        const char* masks; // the mask after a mask fill
    };
    // With tolerance 0 the pixel (3, 0) stays out; with 8 it joins. The equal-mask fill ignores
    // colour and crosses the wall, stopping at row 3 where the mask changes from 255 to 0. The
    // last case starts in that row and fills the mask, so the picture stays as it was.
    const Case cases[] = {
        {kFillConnected, 0, {1, 1}, false, "##../##.#/##.#/####", nullptr},
        {kFillConnected, 8, {0, 0}, false, "##.#/##.#/##.#/####", nullptr},
        {kFillSimilar, 0, {0, 0}, false, "##../##.#/##.#/####", nullptr},
        {kFillEqualMask, 0, {0, 0}, false, "####/####/####/....", nullptr},
        {kFillLayer, 0, {1, 1}, false, "####/####/####/####", nullptr},
        {kFillEqualMask, 0, {1, 3}, true, "..../..../..../....", "255,255"},
    };
    for (const Case& c : cases) {
        // The framework has already run SetUp, so each case tears down first and then builds a new
        // picture. The calls stay paired, and the framework's own TearDown closes the last SetUp.
        TearDown();
        SetUp();
        m_settings.m_nFillMode = c.mode;
        m_settings.m_nFillTolerance = c.tolerance;
        m_settings.m_bFillMask = c.mask ? 1 : 0;
        m_context.m_position = c.start;
        // The view's records outlive TearDown and SetUp, so they are emptied for the exact
        // comparisons below.
        m_view.prepared.clear();
        m_view.marks.clear();
        CFillOperation fill(88);
        ASSERT_EQ(fill.RunFill(&m_context), VE_SUCCESS) << c.mode;
        EXPECT_EQ(Filled(), c.filled) << "mode " << c.mode << " tolerance " << c.tolerance;
        EXPECT_EQ(m_view.prepared, std::vector<UINT>{88});
        EXPECT_EQ(m_view.marks, std::vector<int>{1});
        // A null text marks an image fill; any other text marks a mask fill, whose row 3 must have
        // gone from 0 to 255.
        if (c.masks != nullptr) {
            EXPECT_EQ(MaskAt(0, 3), 255u) << "the mask filled instead of the image";
            EXPECT_EQ(MaskAt(3, 3), 255u);
        }
    }
    TearDown();
    SetUp();
    // A mode outside the known ones is refused with an error and leaves the picture untouched.
    m_settings.m_nFillMode = 4;
    CFillOperation fill;
    EXPECT_EQ(fill.RunFill(&m_context), VE_INVALID_PARAMETER);
    EXPECT_EQ(Filled(), "..../..../..../....");
}

// Works on a plain byte buffer and needs no frame, so it does without the fixture. The size, over
// 16 million pixels, puts load on the way the fill keeps its pending work.
TEST(DrawingFillMask, ACheckerboardOf4096)
{
    constexpr int kSide = 4096;
    std::vector<BYTE> pixels(size_t(kSide) * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            pixels[size_t(y) * kSide + x] = (x + y) % 2 ? 255 : 0;
    FillSource source;
    source.pixels = pixels.data();
    // One byte per pixel and no padding, so the stride equals the width. The source only points at
    // the pixels, so the vector has to outlive the calls.
    source.stride = kSide;
    source.bytesPerPixel = 1;
    source.width = kSide;
    source.height = kSide;
    std::vector<BYTE> work;
    // Squares touch only at corners: the 4-connected area is the start alone.
    ASSERT_TRUE(MakeFillMask(source, {100, 100}, kFillConnected, 0, &work));
    size_t reached = 0;
    for (BYTE v : work)
        reached += v != 0;
    EXPECT_EQ(reached, 1u);
    // Similar pixels need not touch, so every square of the start's colour is taken, which is half
    // of them.
    ASSERT_TRUE(MakeFillMask(source, {100, 100}, kFillSimilar, 0, &work));
    reached = 0;
    for (BYTE v : work)
        reached += v != 0;
    EXPECT_EQ(reached, size_t(kSide) * kSide / 2);
    // Within a tolerance of 255 every pixel joins, through spans without recursion.
    ASSERT_TRUE(MakeFillMask(source, {0, 0}, kFillConnected, 255, &work));
    reached = 0;
    for (BYTE v : work)
        reached += v != 0;
    EXPECT_EQ(reached, size_t(kSide) * kSide);
    // The start must lie inside the picture; x = 4096 is one past the last column.
    EXPECT_FALSE(MakeFillMask(source, {kSide, 0}, kFillConnected, 0, &work));
    EXPECT_FALSE(MakeFillMask(source, {0, 0}, 4, 0, &work));
}

} // namespace

namespace {

// The tools through the manager on the same frames.
class DrawingToolSet : public DrawingPaint
{
  protected:
    // A stroke of the tool from the press through the moves (view coordinates, zoom 1).
    void Drag(CToolManager& manager, int tool, POINT from, std::vector<POINT> moves, int button)
    {
        // The tool only gets a raw pointer. The fixture keeps the input in m_inputs, which lives
        // longer than a manager local to the test.
        ScriptedInput* input = new ScriptedInput;
        m_inputs.emplace_back(input);
        // Replaces the manager's own tool of this kind with one that reads the script. Messages
        // can still be pushed afterwards, because they are read only once OnButtonDown starts the
        // stroke.
        manager.SetTool(std::make_unique<CMaskBrushTool>(
            tool, tool == kToolEraser ? kToolNameEraser : kToolNameBrush, tool == kToolEraser,
            input));
        input->Push(kToolReadCursorMessage, 1, MAKELPARAM(WORD(from.x), WORD(from.y)));
        for (POINT p : moves)
            input->Move(p.x, p.y);
        // The release has to belong to the button that was pressed.
        input->Push(button ? WM_RBUTTONUP : WM_LBUTTONUP);
        manager.SetCurrentTool(tool);
        ToolEvent event;
        event.point = from;
        event.button = button;
        // The whole scripted stroke runs inside this call, so its result can be checked as soon as
        // it returns.
        EXPECT_TRUE(manager.OnButtonDown(&m_context, event));
    }
    std::vector<std::unique_ptr<ScriptedInput>> m_inputs;
};

TEST_F(DrawingToolSet, BrushAndEraserStrokes)
{
    CToolManager manager;
    m_context.SetSettings(&manager.GetSettings());
    Drag(manager, kToolBrush, {2, 2}, {{5, 2}}, 0);
    for (int x = 2; x <= 5; ++x)
        EXPECT_EQ(Pixel(x, 2), 0u) << "the first colour, black without an application";
    Drag(manager, kToolBrush, {2, 4}, {}, 1);
    EXPECT_EQ(Pixel(2, 4), 0xFFFFFFu) << "the right button paints the second colour";
    EXPECT_EQ(m_view.prepared, (std::vector<UINT>{kToolNameBrush, kToolNameBrush}));

    // The eraser lowers the mask of a layer that had none (it gets an opaque one first).
    MakeFrame(20, 10, 24, false);
    // The setup has to be a layer without a mask, or the check after the stroke would not show
    // that the eraser made one.
    ASSERT_EQ(m_frame->GetLayerMaskHandle(), nullptr);
    Drag(manager, kToolEraser, {3, 3}, {{6, 3}}, 0);
    ASSERT_NE(m_frame->GetLayerMaskHandle(), nullptr);
    for (int x = 3; x <= 6; ++x)
        EXPECT_EQ(MaskAt(x, 3), 0u) << x;
    EXPECT_EQ(MaskAt(3, 4), 255u);
    EXPECT_EQ(Pixel(4, 3), 0xFFFFFFu) << "the image stays";
    // The strip's selection tool is not the manager's.
    manager.SetCurrentTool(kToolFrameSelection);
    EXPECT_FALSE(manager.OnButtonDown(&m_context, ToolEvent{}));
}

TEST_F(DrawingToolSet, FillAndPickerByButton)
{
    CToolManager manager;
    m_context.SetSettings(&manager.GetSettings());
    manager.GetSettings().m_nFillMode = kFillLayer;
    manager.SetCurrentTool(kToolFill);
    ToolEvent click;
    click.point = {1, 1};
    EXPECT_TRUE(manager.OnButtonDown(&m_context, click));
    // The far corner from the click shows that the fill covers the whole layer.
    EXPECT_EQ(Pixel(19, 9), 0u);
    EXPECT_EQ(m_view.prepared, std::vector<UINT>{kToolNameFill});
    manager.SetCurrentTool(kToolPicker);
    EXPECT_TRUE(manager.OnButtonDown(&m_context, click));
    // The left button picks into type 1 and the right button into type 2.
    EXPECT_EQ(m_context.m_nType, 1);
    EXPECT_EQ(m_context.m_crColor, RGB(0, 0, 0));
    click.button = 1;
    EXPECT_TRUE(manager.OnButtonDown(&m_context, click));
    EXPECT_EQ(m_context.m_nType, 2);
    // Dispatch needs its context and settings.
    EXPECT_EQ(ApplyTool(nullptr, manager.GetTool(kToolFill), click), VE_INVALID_PARAMETER);
    // A context with neither settings, view nor frame; both entry points must report it as an
    // invalid parameter.
    CToolContext bare;
    EXPECT_EQ(ApplyTool(&bare, manager.GetTool(kToolFill), click), VE_INVALID_PARAMETER);
    EXPECT_EQ(TrackTool(&bare, manager.GetTool(kToolFill)), VE_INVALID_PARAMETER);
}

TEST_F(DrawingToolSet, TextLaysOutByLinesAndAlignment)
{
    CFontInfo font;
    font.size = 20;
    font.spacing = 2;
    const auto left = LayOutText("ab\r\nc", font, {100, 50}, 12, 0, true);
    // The objects are a, b, CR, LF and c, so the second line's only letter is at index 4.
    ASSERT_EQ(left.size(), 5u) << "one object per character, CR and LF too";
    // The spacing goes between characters and not after the last one, and the line break adds no
    // width.
    const int lineWidth = left[0]->m_nAdvance + 2 + left[1]->m_nAdvance;
    EXPECT_EQ(left[0]->m_origin.x, 100);
    EXPECT_EQ(left[1]->m_origin.x, 100 + left[0]->m_nAdvance + 2);
    // The origin is on the baseline, so the first line sits one ascent below the given top. The
    // next line adds the first one's descent and another ascent.
    EXPECT_EQ(left[0]->m_origin.y, 50 + left[0]->m_nAscent);
    EXPECT_EQ(left[4]->m_origin.y, 50 + 2 * left[0]->m_nAscent + left[0]->m_nDescent)
        << "the next line";
    EXPECT_EQ(left[4]->m_origin.x, 100);
    const auto centre = LayOutText("ab\r\nc", font, {100, 50}, 1, 0, true);
    EXPECT_EQ(centre[0]->m_origin.x, std::round(100 - lineWidth / 2.0));
    const auto right = LayOutText("ab\r\nc", font, {100, 50}, 2, 0, true);
    EXPECT_EQ(right[0]->m_origin.x, 100 - lineWidth);
    // Each line is aligned by its own width, here a single character without spacing.
    EXPECT_EQ(right[4]->m_origin.x, 100 - right[4]->m_nAdvance);
    // UTF-8 decodes to characters.
    const auto accented = LayOutText("\xC3\xA9\xE2\x82\xAC", font, {0, 0}, 12, 0, true);
    // Five bytes make two characters: C3 A9 gives 0xE9 and E2 82 AC gives 0x20AC.
    ASSERT_EQ(accented.size(), 2u);
    EXPECT_EQ(accented[0]->m_nCharacter, 0xE9u);
    EXPECT_EQ(accented[1]->m_nCharacter, 0x20ACu);
}

TEST_F(DrawingToolSet, TheTextToolDrawsWhatTheDialogGives)
{
    MakeFrame(120, 60, 24, true);
    CToolManager manager;
    m_context.SetSettings(&manager.GetSettings());
    manager.SetCurrentTool(kToolText);
    // Has to be in place before the click, because the dialog opens inside OnButtonDown. It fills
    // in the text field and then sends the same command as a press of OK.
    kinemo::testing::ScopedDialogScript script([](HWND dialog) {
        SetDlgItemTextA(dialog, 1582, "Hi");
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     LPARAM(GetDlgItem(dialog, IDOK)));
    });
    ToolEvent click;
    click.point = {10, 10};
    EXPECT_TRUE(manager.OnButtonDown(&m_context, click));
    // A lower bound, since the exact number of pixels depends on how the font draws the letters.
    EXPECT_GT(Painted(), 30);
    EXPECT_EQ(m_view.prepared, std::vector<UINT>{kToolNameText});
    ASSERT_EQ(m_view.redrawn.size(), 1u);
    EXPECT_GE(m_view.redrawn[0].left, 10);
    EXPECT_GE(m_view.redrawn[0].top, 10);
    // Nothing outside what was redrawn changed.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x) {
            POINT p = {x, y};
            // PtInRect leaves out the right and bottom edges, which matches the exclusive edges of
            // the redrawn rectangle.
            if (!PtInRect(&m_view.redrawn[0], p)) {
                ASSERT_EQ(Pixel(x, y), 0xFFFFFFu) << x << "," << y;
            }
        }
    // Cancel changes nothing.
    MakeFrame(120, 60, 24, true);
    m_view.prepared.clear();
    kinemo::testing::ScopedDialogScript cancel(
        [](HWND dialog) { SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); });
    // The click still counts as handled when the dialog is cancelled; only the picture and the
    // undo list show the difference.
    EXPECT_TRUE(manager.OnButtonDown(&m_context, click));
    EXPECT_EQ(Painted(), 0);
    EXPECT_TRUE(m_view.prepared.empty());
}

} // namespace

namespace {

TEST_F(DrawingToolSet, PolygonsCloseOnTheFirstCornerOrADoubleClick)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<UINT, POINT>> input;
        bool filled;
    };
    // The press at (2, 2) is the first corner and the script supplies the rest. Closing at (3, 3)
    // shows that a click one pixel off the first corner still counts as on it.
    const Case cases[] = {
        {"closed on the first corner",
         {{WM_LBUTTONDOWN, {16, 2}}, {WM_LBUTTONDOWN, {16, 8}}, {WM_LBUTTONDOWN, {3, 3}}},
         true},
        {"closed by a double click",
         {{WM_LBUTTONDOWN, {16, 2}}, {WM_LBUTTONDOWN, {16, 8}}, {WM_LBUTTONDBLCLK, {16, 8}}},
         true},
        {"cancelled by Escape",
         {{WM_LBUTTONDOWN, {16, 2}}, {WM_LBUTTONDOWN, {16, 8}}, {WM_KEYDOWN, {0, 0}}},
         false},
        {"two corners are no polygon",
         {{WM_LBUTTONDOWN, {16, 2}}, {WM_LBUTTONDBLCLK, {16, 2}}},
         false},
    };
    for (const Case& c : cases) {
        MakeFrame(20, 10, 24, true);
        m_view.prepared.clear();
        // Declared before the manager, so it is destroyed after the tool that holds its address.
        ScriptedInput input;
        for (const auto& [message, p] : c.input)
            input.Push(message, message == WM_KEYDOWN ? VK_ESCAPE : 0,
                       MAKELPARAM(WORD(p.x), WORD(p.y)));
        CToolManager manager;
        // Repeated for each case, because MakeFrame has just bound the context to the fixture's
        // settings again.
        m_context.SetSettings(&manager.GetSettings());
        manager.SetTool(std::make_unique<CPolygonTool>(&input));
        manager.SetCurrentTool(kToolPolygon);
        ToolEvent press;
        press.point = {2, 2};
        EXPECT_TRUE(manager.OnButtonDown(&m_context, press));
        if (c.filled) {
            // The slanted edge from (2, 2) to (16, 8) is at about y = 7 when x = 14, so (14, 3)
            // lies inside the triangle.
            EXPECT_EQ(Pixel(14, 3), 0u) << c.what;
            EXPECT_EQ(Pixel(2, 8), 0xFFFFFFu) << c.what << ": outside the triangle";
            EXPECT_EQ(m_view.prepared, std::vector<UINT>{kToolNamePolygon}) << c.what;
        } else {
            EXPECT_EQ(Painted(), 0) << c.what;
            // A polygon that is given up must not leave an empty undo step behind.
            EXPECT_TRUE(m_view.prepared.empty()) << c.what;
        }
    }
}

} // namespace
