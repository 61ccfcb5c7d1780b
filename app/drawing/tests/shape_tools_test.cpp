// The dragged shapes, the move tool and the selection-rectangle tool on scripted input.

#include <drawing/shape_tools.h>
#include <drawing/tool_tracker.h>

#include <model/frame.h>
#include <model/frame_canvas.h>
#include <model/frame_set.h>
#include <model/layer.h>
#include <model/layer_list.h>

#include "palisk_fixture.h"
#include "scripted_input.h"
#include "white_frame.h"

#include <palisk_guards.h>
#include <test_dibs.h>
#include <vdibcore/dib_view.h>
#include <vdibcore/division_tables.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using drawing_test::ScriptedInput;

// A view that records what the tools ask of it; its undo step keeps the layer as it was.
class UndoView : public IToolView
{
  public:
    HWND GetToolWindow() const override { return nullptr; }
    int GetZoom() const override { return zoom; }
    void InvalidateViewRect(const RECT&) override {}
    void RedrawAllViews(const RECT& rect) override { redrawn.push_back(rect); }
    void ShowToolText(const char*) override {}
    // Copies the image and mask blocks when the tool asks for its undo step, so that a test can
    // show that nothing had been painted by then. True lets the tool go on with its change.
    bool PrepareChange(UINT nameId) override
    {
        prepared.push_back(nameId);
        if (frame != nullptr) {
            imageBefore = test_dibs::BlockBytes(frame->GetLayerImageHandle());
            maskBefore = test_dibs::BlockBytes(frame->GetLayerMaskHandle());
        }
        return true;
    }
    void MarkFrameRange(int flag) override { marks.push_back(flag); }
    // Hands out the address of the member, or null when nothing is selected; the old coordinates
    // stay in selection after a clear.
    const RECT* GetToolSelection() override { return hasSelection ? &selection : nullptr; }
    void SetToolSelection(const RECT* rect) override
    {
        hasSelection = rect != nullptr;
        if (rect != nullptr)
            selection = *rect;
    }

    int zoom = 1;
    CAnimFrame* frame = nullptr;
    std::vector<uint8_t> imageBefore, maskBefore;
    std::vector<RECT> redrawn;
    std::vector<UINT> prepared;
    std::vector<int> marks;
    bool hasSelection = false;
    RECT selection = {0, 0, 0, 0};
};

LPARAM At(int x, int y)
{
    return MAKELPARAM(WORD(x), WORD(y));
}

// Gives each test a white frame, a recording view, tool settings and a context that ties them
// together by pointer. Drag plays a whole mouse gesture into a tool, and Pixel, MaskAt and
// PaintedBox read back what it left in the layer.
class DrawingShapes : public drawing_test::PaliskTest
{
  protected:
    void SetUp() override
    {
        // The process keeps its division table: made before the fixture counts the blocks.
        test_dibs::EnsurePalisk();
        ASSERT_EQ(EnsureQuotientTable(), VE_SUCCESS);
        PaliskTest::SetUp();
        // The frame is made after the base class has started counting, so its blocks are among
        // those that must be freed.
        MakeFrame(24, 16);
    }
    void TearDown() override
    {
        // Frame set and brush mask go before the base class checks for blocks left over. The
        // settings object itself lives on until the fixture is destroyed, too late for that check,
        // so its mask is freed by hand.
        m_set.reset();
        palisk::Free(&m_settings.m_hBrushMask, "shape_tools_test");
        PaliskTest::TearDown();
    }

    // White with an opaque mask.
    void MakeFrame(int width, int height)
    {
        drawing_test::MakeWhiteFrame(&m_set, &m_frame, width, height);
        // A later call starts over with a new frame and an empty record, but m_settings is kept,
        // so a brush size set before it still holds.
        m_view = UndoView();
        m_view.frame = m_frame;
        m_context = CToolContext();
        m_context.m_pView = &m_view;
        m_context.SetSettings(&m_settings);
        m_context.SetFrame(m_frame);
    }
    uint32_t Pixel(int x, int y)
    {
        return test_dibs::PixelAt(test_dibs::BlockBytes(m_frame->GetLayerImageHandle()), x, y);
    }
    uint32_t MaskAt(int x, int y)
    {
        return test_dibs::PixelAt(test_dibs::BlockBytes(m_frame->GetLayerMaskHandle()), x, y);
    }
    // The box of every pixel that is no longer white.
    RECT PaintedBox()
    {
        // Starts inside out so that the first painted pixel sets all four sides. Right and bottom
        // are the last painted column and row, not one past them as in the selection; with nothing
        // painted they stay -1.
        RECT box = {1000, 1000, -1, -1};
        int width = 0, height = 0;
        m_context.GetToolImageSize(&width, &height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (Pixel(x, y) != 0xFFFFFF) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x);
                    box.bottom = std::max<LONG>(box.bottom, y);
                }
        return box;
    }
    // A press at from, moves, a release at to (view coordinates) handed to the tool.
    int Drag(CPaintTool& tool, ScriptedInput& input, POINT from, POINT to, WPARAM keys = 0)
    {
        // The move and the release are queued before the press is handed over, because the tool
        // reads its input to the end of the drag within ApplyTool. The move goes to the midpoint.
        // The keys travel with the release alone.
        input.Move((from.x + to.x) / 2, (from.y + to.y) / 2);
        input.Push(WM_LBUTTONUP, keys, At(to.x, to.y));
        ToolEvent press;
        press.kind = ToolEvent::kButtonDown;
        press.point = from;
        return ApplyTool(&m_context, &tool, press);
    }

    std::unique_ptr<CFrameSet> m_set;
    CAnimFrame* m_frame = nullptr;
    CToolSettings m_settings;
    UndoView m_view;
    CToolContext m_context;
};

TEST(DrawingShapeRules, LinesSnapToMultiplesOf45Degrees)
{
    struct Case
    {
        POINT end;
        POINT snapped;
    };
    // The slope decides: tan 22.5 is about 0.414 and tan 67.5 about 2.414. (10, 5) has slope 0.5
    // and takes the longer side for both, (10, 10); (-10, -4) has 0.4 and goes flat.
    const Case cases[] = {
        {{10, 3}, {10, 0}},    // below tan 22.5: horizontal
        {{10, 5}, {10, 10}},   // between: the diagonal by dx
        {{5, 10}, {10, 10}},   // steeper: the diagonal by dy
        {{3, 10}, {0, 10}},    // above tan 67.5: vertical
        {{-10, -4}, {-10, 0}}, // the signs are kept
        {{-6, 7}, {-7, 7}},    {{0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        const POINT moved = SnapLineEnd45({20, 30}, {20 + c.end.x, 30 + c.end.y});
        EXPECT_EQ(moved.x - 20, c.snapped.x) << c.end.x << "," << c.end.y;
        EXPECT_EQ(moved.y - 30, c.snapped.y) << c.end.x << "," << c.end.y;
    }
}

TEST_F(DrawingShapes, ALineIsOneUndoStepAtTheBrushSize)
{
    ASSERT_TRUE(m_settings.SetBrushSize(3));
    const std::vector<uint8_t> before = test_dibs::BlockBytes(m_frame->GetLayerImageHandle());
    ScriptedInput input;
    CShapeTool line(kToolLine, kToolNameLine, kShapeLine, &input);
    EXPECT_EQ(Drag(line, input, {3, 8}, {18, 8}), VE_SUCCESS);
    ASSERT_EQ(m_view.prepared, std::vector<UINT>{kToolNameLine});
    // The step was taken before the first change.
    EXPECT_EQ(m_view.imageBefore, before);
    // The ends at 3 and 18 are left out by two columns each, so that just the solid middle must be
    // exactly black.
    for (int x = 5; x <= 16; ++x)
        EXPECT_EQ(Pixel(x, 8), 0u) << x;
    const RECT box = PaintedBox();
    EXPECT_GE(box.left, 1);
    EXPECT_LE(box.right, 20);
    EXPECT_GE(box.top, 6) << "three pixels wide about row 8";
    EXPECT_LE(box.bottom, 10);
    ASSERT_EQ(m_view.redrawn.size(), 1u);
    EXPECT_LE(m_view.redrawn[0].left, box.left);
    // The redrawn rectangle excludes its right side, while box.right is itself a painted column,
    // hence the + 1.
    EXPECT_GE(m_view.redrawn[0].right, box.right + 1);
    EXPECT_EQ(m_view.marks, std::vector<int>{1});
    EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(DrawingShapes, ShiftSnapsTheLine)
{
    ASSERT_TRUE(m_settings.SetBrushSize(1));
    ScriptedInput input;
    CShapeTool line(kToolLine, kToolNameLine, kShapeLine, &input);
    // The offset of (18, 3) has slope 0.17, below 0.414, so the end moves from (20, 7) to (20, 4).
    // Shift comes from the release message here; input.shift stays false.
    EXPECT_EQ(Drag(line, input, {2, 4}, {20, 7}, MK_SHIFT), VE_SUCCESS);
    // Snapped to the horizontal: nothing below row 5.
    const RECT box = PaintedBox();
    EXPECT_LE(box.bottom, 5);
    EXPECT_NE(Pixel(10, 4), 0xFFFFFFu);
    EXPECT_EQ(Pixel(10, 7), 0xFFFFFFu);
}

TEST_F(DrawingShapes, RectanglesAndEllipsesOutlinedAndFilled)
{
    ASSERT_TRUE(m_settings.SetBrushSize(1));
    struct Case
    {
        int kind;
        bool centrePainted;
        bool cornerPainted;
    };
    // Centre is pixel (11, 7) and corner is (4, 3). Filling decides the first, and the second
    // separates rectangles, which reach their corner, from ellipses, which do not.
    const Case cases[] = {
        {kShapeRectangle, false, true},
        {kShapeFilledRectangle, true, true},
        {kShapeEllipse, false, false},
        {kShapeFilledEllipse, true, false},
    };
    for (const Case& c : cases) {
        // A new frame for each shape, or the paint of the last one would count in the box and the
        // pixel checks.
        MakeFrame(24, 16);
        ScriptedInput input;
        CShapeTool tool(kToolRectangle, kToolNameRectangle, c.kind, &input);
        EXPECT_EQ(Drag(tool, input, {4, 3}, {18, 12}), VE_SUCCESS) << c.kind;
        EXPECT_EQ(m_view.prepared.size(), 1u) << c.kind;
        EXPECT_EQ(Pixel(11, 7) != 0xFFFFFF, c.centrePainted) << c.kind;
        EXPECT_EQ(Pixel(4, 3) != 0xFFFFFF, c.cornerPainted) << c.kind;
        // Within the box (a pixel's spread for the smooth edges), nothing beyond it.
        const RECT box = PaintedBox();
        EXPECT_GE(box.left, 3) << c.kind;
        EXPECT_GE(box.top, 2) << c.kind;
        EXPECT_LE(box.right, 19) << c.kind;
        EXPECT_LE(box.bottom, 13) << c.kind;
        // The middles of the sides are on every shape.
        EXPECT_NE(Pixel(11, 3), 0xFFFFFFu) << c.kind;
        EXPECT_NE(Pixel(4, 7), 0xFFFFFFu) << c.kind;
        if (c.kind == kShapeFilledRectangle) {
            // Filled at full opacity: within its smooth edge every pixel exactly black.
            for (int y = 4; y <= 11; ++y)
                for (int x = 5; x <= 17; ++x)
                    ASSERT_EQ(Pixel(x, y), 0u) << x << "," << y;
        }
    }
}

TEST_F(DrawingShapes, CancelledDragsChangeNothing)
{
    const std::vector<uint8_t> before = test_dibs::BlockBytes(m_frame->GetLayerImageHandle());
    // Escape, the right button and a cancelled mode end the drag by message; 0 queues no end, so
    // Next answers false after the move. None of them is an error to the caller.
    for (UINT end : {UINT(WM_KEYDOWN), UINT(WM_RBUTTONDOWN), UINT(WM_CANCELMODE), 0u}) {
        ScriptedInput input;
        input.Move(10, 10);
        if (end != 0)
            input.Push(end, end == WM_KEYDOWN ? VK_ESCAPE : 0);
        // Without an end the queue runs dry, as at a quit.
        CShapeTool tool(kToolLine, kToolNameLine, kShapeLine, &input);
        ToolEvent press;
        press.point = {2, 2};
        EXPECT_EQ(ApplyTool(&m_context, &tool, press), VE_SUCCESS);
    }
    // The undo step is taken once a drag has been completed, so a cancelled one leaves no empty
    // step behind.
    EXPECT_TRUE(m_view.prepared.empty());
    EXPECT_EQ(test_dibs::BlockBytes(m_frame->GetLayerImageHandle()), before);
}

TEST_F(DrawingShapes, ZoomedViewsDrawInImagePixels)
{
    ASSERT_TRUE(m_settings.SetBrushSize(1));
    m_view.zoom = 4;
    // The picture's place in the view: 24 x 16 pixels at zoom 4 are 96 x 64, starting at (100,
    // 50). View x 123 is then (123 - 100) / 4 = 5, rounded down.
    m_context.m_rect = RECT{100, 50, 196, 114};
    ScriptedInput input;
    CShapeTool tool(kToolFilledRectangle, kToolNameRectangle, kShapeFilledRectangle, &input);
    // View (108, 58) is image (2, 2); view (123, 69) is image (5, 4).
    EXPECT_EQ(Drag(tool, input, {108, 58}, {123, 69}), VE_SUCCESS);
    const RECT box = PaintedBox();
    EXPECT_GE(box.left, 1);
    EXPECT_GE(box.top, 1);
    EXPECT_LE(box.right, 6);
    EXPECT_LE(box.bottom, 5);
    EXPECT_EQ(Pixel(3, 3), 0u);
    EXPECT_EQ(Pixel(4, 3), 0u);
    EXPECT_EQ(Pixel(8, 3), 0xFFFFFFu);
}

TEST_F(DrawingShapes, MoveLiftsTheSelectionOrMovesTheLayer)
{
    // A black 3 x 2 block at (2, 2) moved by (5, 4): the hole turns transparent.
    RECT block = {2, 2, 5, 4};
    ASSERT_TRUE(m_settings.SetBrushSize(1));
    {
        vdibcore::DibView image(m_frame->GetLayerImageHandle(), "shape_tools_test");
        ASSERT_TRUE(image);
        // Three bytes make a pixel, so the offset 3 * 2 is column 2 and 9 bytes cover columns 2 to
        // 4.
        for (int y = 2; y < 4; ++y)
            std::memset(image.RowFromTop(y) + 3 * 2, 0, 9);
    }
    m_view.hasSelection = true;
    m_view.selection = block;
    {
        ScriptedInput input;
        CMoveTool move(&input);
        EXPECT_EQ(Drag(move, input, {3, 3}, {8, 7}), VE_SUCCESS);
    }
    EXPECT_EQ(m_view.prepared, std::vector<UINT>{kToolNameMove});
    for (int y = 2; y < 4; ++y)
        for (int x = 2; x < 5; ++x)
            EXPECT_EQ(MaskAt(x, y), 0u) << x << "," << y;
    // The block of columns 2 to 4 and rows 2 to 3 lands on columns 7 to 9 and rows 6 to 7.
    for (int y = 6; y < 8; ++y)
        for (int x = 7; x < 10; ++x) {
            EXPECT_EQ(Pixel(x, y), 0u) << x << "," << y;
            EXPECT_EQ(MaskAt(x, y), 255u) << x << "," << y;
        }
    EXPECT_EQ(MaskAt(6, 6), 255u);
    EXPECT_EQ(Pixel(6, 6), 0xFFFFFFu);
    EXPECT_EQ(m_view.selection.left, 7);
    EXPECT_EQ(m_view.selection.top, 6);
    EXPECT_EQ(m_view.selection.right, 10);
    // A drop partly past the edge keeps what lies inside.
    {
        ScriptedInput input;
        CMoveTool move(&input);
        // The drag of 15 takes the block from columns 7 to 9 to columns 22 to 24. The picture ends
        // at column 23, so two of the three columns remain.
        EXPECT_EQ(Drag(move, input, {8, 7}, {23, 7}), VE_SUCCESS);
    }
    EXPECT_EQ(Pixel(22, 6), 0u);
    EXPECT_EQ(Pixel(23, 6), 0u);

    // Without a selection the layer moves.
    m_view.hasSelection = false;
    CLayer* layer = m_frame->GetLayers().GetLayer(-1);
    ASSERT_NE(layer, nullptr);
    const RECT position = layer->Position();
    const std::vector<uint8_t> pixels = test_dibs::BlockBytes(m_frame->GetLayerImageHandle());
    {
        ScriptedInput input;
        CMoveTool move(&input);
        EXPECT_EQ(Drag(move, input, {5, 5}, {2, 9}), VE_SUCCESS);
    }
    // Moving a layer changes its position by the drag, (-3, 4), and leaves its pixel block as it
    // was.
    EXPECT_EQ(layer->Position().left, position.left - 3);
    EXPECT_EQ(layer->Position().top, position.top + 4);
    EXPECT_EQ(test_dibs::BlockBytes(m_frame->GetLayerImageHandle()), pixels);
    // A click without a move is no step.
    const size_t steps = m_view.prepared.size();
    {
        ScriptedInput input;
        CMoveTool move(&input);
        // The helper still queues a move message, so it is the distance of zero that counts and
        // not the lack of a move.
        EXPECT_EQ(Drag(move, input, {5, 5}, {5, 5}), VE_SUCCESS);
    }
    EXPECT_EQ(m_view.prepared.size(), steps);
}

// ---- The selection-rectangle tool -----------------------------------------------------------

TEST(DrawingToolTracker, HitCodesAndTheirCursors)
{
    const RECT rect = {10, 10, 50, 30};
    struct Case
    {
        POINT point;
        int hit;
        LPCSTR cursor;
    };
    // The margin is 3 around the edges: (30, 31) is 1 past the bottom edge and still a hit, (30,
    // 34) is 4 past and lies outside. Near two edges at once, the corner wins.
    const Case cases[] = {
        {{30, 20}, kRectHitInside, IDC_SIZEALL},
        {{30, 31}, kRectHitBottom, IDC_SIZENS},
        {{30, 9}, kRectHitTop, IDC_SIZENS},
        {{8, 20}, kRectHitLeft, IDC_SIZEWE},
        {{52, 20}, kRectHitRight, IDC_SIZEWE},
        {{9, 31}, kRectHitBottomLeft, IDC_SIZENESW},
        {{51, 9}, kRectHitTopRight, IDC_SIZENESW},
        {{51, 31}, kRectHitBottomRight, IDC_SIZENWSE},
        {{10, 10}, kRectHitTopLeft, IDC_SIZENWSE},
        {{60, 20}, kRectHitOutside, MAKEINTRESOURCE(kTrackerCursor)},
        {{30, 34}, kRectHitOutside, MAKEINTRESOURCE(kTrackerCursor)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HitTestToolRect(c.point, rect, 3), c.hit) << c.point.x << "," << c.point.y;
        // Cursor ids are numbers cast to pointers, so the pointers are compared and not the text.
        EXPECT_EQ(CursorOfToolRectHit(c.hit), c.cursor) << c.hit;
    }
    // A thin rectangle keeps its inside.
    EXPECT_EQ(HitTestToolRect({12, 20}, RECT{10, 10, 14, 30}, 3), kRectHitInside);
    // Moves keep a pixel and the picture.
    const SIZE picture = {60, 40};
    // Moved by 30, the rectangle would reach 80 in a picture 60 wide, so it stops at 20 to 60 and
    // keeps its width of 40. The top would be -10 and stops at 0.
    const RECT moved = MoveToolRect(rect, kRectHitInside, 30, -20, picture);
    EXPECT_EQ(moved.left, 20);
    EXPECT_EQ(moved.top, 0);
    EXPECT_EQ(moved.right, 60);
    // The right side would pass the left one at 10 and stops one pixel beyond it, at 11.
    const RECT squeezed = MoveToolRect(rect, kRectHitRight, -100, 0, picture);
    EXPECT_EQ(squeezed.right, 11);
    const RECT grown = MoveToolRect(rect, kRectHitTopLeft, -4, -3, picture);
    EXPECT_EQ(grown.left, 6);
    EXPECT_EQ(grown.top, 7);
    EXPECT_EQ(grown.right, 50);
}

// The strip as the tracker sees it: frames 0 .. count - 1 at x below 100 per frame, one picture
// of the set, its crop running the set's rectangle operation.
class FakeTrackerHost : public IToolTrackerHost
{
  public:
    // -1 stands for no frame at all. An x past the last frame still gives an index, such as 1 for
    // x 140, which is then no less than the frame count.
    int FrameIndexAt(POINT view) override { return view.y < 0 ? -1 : int(view.x / 100); }
    int GetFrameCount() override { return set != nullptr ? set->GetFrameCount() : 0; }
    SIZE GetPictureSize() override { return SIZE{set->GetWidth(), set->GetHeight()}; }
    void SelectionChanged() override { ++changes; }
    void ShowRectPane(const RECT* rect) override { panes.push_back(rect != nullptr); }
    bool RunRectOperation(UINT textId, const FrameRectOperation& operation,
                          const RECT& rect) override
    {
        texts.push_back(textId);
        // The crop really runs on the set, so a test can read the new size from it.
        return set->RectOperation(&operation, rect);
    }
    void ShowMessage(UINT textId) override { messages.push_back(textId); }

    CFrameSet* set = nullptr;
    int changes = 0;
    std::vector<bool> panes;
    std::vector<UINT> texts;
    std::vector<UINT> messages;
};

// The crop's undo step: taken once around the crop.
class CountingCropShell : public ICropFramesShell
{
  public:
    bool BeginBusy() override { return true; }
    void EndBusy() override {}
    void EnableToolPanels(bool) override {}
    bool CreateUndo(CFrameSet*) override
    {
        ++created;
        return true;
    }
    void DestroyUndo() override { ++destroyed; }
    void CommitUndo() override { ++committed; }
    void AfterCrop(const RECT&) override {}
    void ShowMessage(UINT) override {}
    // A step that is kept shows as created and committed with none destroyed.
    int created = 0, destroyed = 0, committed = 0;
};

class DrawingTracker : public DrawingShapes
{
  protected:
    void SetUp() override
    {
        DrawingShapes::SetUp();
        m_host.set = m_set.get();
        m_previous = SetCropFramesShell(&m_shell);
    }
    void TearDown() override
    {
        // The shell in use is shared beyond this fixture, so the former one is put back before
        // m_shell goes away.
        SetCropFramesShell(m_previous);
        DrawingShapes::TearDown();
    }
    ToolEvent EventAt(ToolEvent::Kind kind, POINT p, int button = 0)
    {
        ToolEvent event;
        event.kind = kind;
        event.point = p;
        event.button = button;
        return event;
    }

    FakeTrackerHost m_host;
    CountingCropShell m_shell;
    ICropFramesShell* m_previous = nullptr;
};

TEST_F(DrawingTracker, DragsDrawAndReshapeTheRectangle)
{
    ScriptedInput input;
    CToolTracker tracker(&m_host, &input);
    EXPECT_EQ(tracker.GetHitCode(), kRectHitOutside);
    // A press outside any rectangle: a new one from the press to the release.
    input.Move(8, 6);
    input.Push(WM_LBUTTONUP, 0, At(14, 9));
    // The press and the release become opposite corners as they are: (4, 3) and (14, 9) give a
    // rectangle 10 wide and 6 high.
    ApplyTool(&m_context, &tracker, EventAt(ToolEvent::kButtonDown, {4, 3}));
    ASSERT_TRUE(m_view.hasSelection);
    EXPECT_EQ(m_view.selection.left, 4);
    EXPECT_EQ(m_view.selection.top, 3);
    EXPECT_EQ(m_view.selection.right, 14);
    EXPECT_EQ(m_view.selection.bottom, 9);
    // A new rectangle is drawn by its bottom right corner, and the hit code of that corner is kept
    // after the release.
    EXPECT_EQ(tracker.GetHitCode(), kRectHitBottomRight);
    EXPECT_FALSE(tracker.IsTracking());
    EXPECT_GE(m_host.changes, 2);
    // Each change recorded its region (kind 5) for the frame and was redrawn.
    ASSERT_NE(tracker.GetRegions().GetCurrentRegion(), nullptr);
    EXPECT_EQ(tracker.GetRegions().GetCurrentRegion()->a, 5);
    EXPECT_EQ(tracker.GetRegions().GetCurrentRegion()->b, 0);
    EXPECT_EQ(size_t(tracker.GetRegions().GetCount()), m_view.redrawn.size());
    // Nothing was painted: the selection is no change of the frame.
    EXPECT_TRUE(m_view.prepared.empty());

    // Inside it moves whole, within the picture.
    input.Push(WM_LBUTTONUP, 0, At(30, 4));
    // From (8, 6) to (30, 4) is (22, -2). The left side would go to 26, but a width of 10 in a
    // picture of 24 stops it at 14; the top goes from 3 to 1.
    ApplyTool(&m_context, &tracker, EventAt(ToolEvent::kButtonDown, {8, 6}));
    EXPECT_EQ(tracker.GetHitCode(), kRectHitInside);
    EXPECT_EQ(m_view.selection.left, 14);
    EXPECT_EQ(m_view.selection.right, 24);
    EXPECT_EQ(m_view.selection.top, 1);
    // Escape puts the rectangle back.
    input.Move(20, 14);
    input.Push(WM_KEYDOWN, VK_ESCAPE);
    // The press at (24, 7) takes the bottom right corner, and the move to (20, 14) comes before
    // Escape, so there is a change to take back.
    ApplyTool(&m_context, &tracker, EventAt(ToolEvent::kButtonDown, {24, 7}));
    EXPECT_EQ(tracker.GetHitCode(), kRectHitBottomRight);
    EXPECT_EQ(m_view.selection.right, 24);
    EXPECT_EQ(m_view.selection.bottom, 7);

    // The right button clears it.
    ApplyTool(&m_context, &tracker, EventAt(ToolEvent::kButtonDown, {5, 5}, 1));
    EXPECT_FALSE(m_view.hasSelection);
    // Past the frames nothing happens.
    input.Push(WM_LBUTTONUP, 0, At(150, 9));
    // x 140 belongs to frame index 1, but the set has just one frame.
    ApplyTool(&m_context, &tracker, EventAt(ToolEvent::kButtonDown, {140, 5}));
    EXPECT_FALSE(m_view.hasSelection);
}

TEST_F(DrawingTracker, CursorsFollowTheFrameAndTheHitCode)
{
    ScriptedInput input;
    CToolTracker tracker(&m_host, &input);
    m_view.hasSelection = true;
    m_view.selection = RECT{4, 4, 16, 12};
    EXPECT_EQ(tracker.CursorAt(&m_context, HTCLIENT, {10, 8}), IDC_SIZEALL);
    EXPECT_EQ(tracker.CursorAt(&m_context, HTCLIENT, {16, 8}), IDC_SIZEWE);
    EXPECT_EQ(tracker.CursorAt(&m_context, HTCLIENT, {22, 8}), MAKEINTRESOURCE(kTrackerCursor));
    // Outside the client area, or over no frame: the arrow; past the animation: 223.
    EXPECT_EQ(tracker.CursorAt(&m_context, HTCAPTION, {10, 8}), IDC_ARROW);
    EXPECT_EQ(tracker.CursorAt(&m_context, HTCLIENT, {10, -3}), IDC_ARROW);
    EXPECT_EQ(tracker.CursorAt(&m_context, HTCLIENT, {110, 8}), MAKEINTRESOURCE(kTrackerCursor));
}

TEST_F(DrawingTracker, ADoubleClickInsideCropsAsOneUndoStep)
{
    ScriptedInput input;
    CToolTracker tracker(&m_host, &input);
    // An empty rectangle cuts nothing: its message.
    m_view.hasSelection = true;
    // Left equals right, so the rectangle has height but no width and counts as empty.
    m_view.selection = RECT{5, 5, 5, 9};
    ApplyTool(&m_context, &tracker, EventAt(ToolEvent::kDoubleClick, {5, 7}));
    EXPECT_EQ(m_host.messages, std::vector<UINT>{kEmptyRectMessage});
    EXPECT_TRUE(m_host.texts.empty());
    EXPECT_EQ(m_set->GetWidth(), 24);

    m_view.selection = RECT{2, 3, 12, 9};
    // Outside the rectangle a double click does nothing.
    ApplyTool(&m_context, &tracker, EventAt(ToolEvent::kDoubleClick, {20, 12}));
    EXPECT_TRUE(m_host.texts.empty());
    ApplyTool(&m_context, &tracker, EventAt(ToolEvent::kDoubleClick, {6, 6}));
    EXPECT_EQ(m_host.texts, std::vector<UINT>{kCropProgressText});
    EXPECT_EQ(m_set->GetWidth(), 10);
    EXPECT_EQ(m_set->GetHeight(), 6);
    EXPECT_EQ(m_shell.created, 1);
    EXPECT_EQ(m_shell.committed, 1);
    EXPECT_EQ(m_shell.destroyed, 0);
    EXPECT_FALSE(m_view.hasSelection) << "emptied after the crop";
    // The tracker's own rectangle is emptied with the view's selection, as both held coordinates
    // of the picture before the crop.
    EXPECT_EQ(tracker.GetRect().right, 0);
}

} // namespace
