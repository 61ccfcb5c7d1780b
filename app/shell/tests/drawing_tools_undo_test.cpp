// The drawing tools on a strip window of a running application: each shape is one step of the
// document's own history, and undoing it gives the frame back byte for byte.

#include "shell_test_support.h"

#include <shell/animation_doc.h>
#include <shell/child_frame.h>
#include <shell/document_classes.h>
#include <shell/frame_strip_ids.h>
#include <shell/frame_strip_view.h>
#include <shell/main_frame.h>

#include <drawing/shape_tools.h>

#include <model/frame.h>
#include <model/frame_set.h>

#include <test_dibs.h>

#include <deque>
#include <memory>
#include <vector>

namespace shell_test {
namespace {

using kinemo::testing::PumpUntilIdle;

// Packs a client point as mouse messages carry it, x in the low word and y in the high one: (5,
// 20) becomes 0x00140005.
LPARAM At(POINT p)
{
    return MAKELPARAM(p.x, p.y);
}

// The tool's drag takes these messages instead of the thread's queue.
class Script : public IToolMessageSource
{
  public:
    // Fills in only the message and its position; the window, the key flags and the time stay
    // zero.
    void Push(UINT message, POINT p)
    {
        MSG m{};
        m.message = message;
        m.lParam = At(p);
        queue.push_back(m);
    }
    // Hands the messages out in the order they were pushed. False means that the script has run
    // out; nothing here waits for more.
    bool Next(MSG* message) override
    {
        if (queue.empty())
            return false;
        *message = queue.front();
        queue.pop_front();
        return true;
    }
    // Dispatching does nothing, and the cursor and the Shift key have fixed answers, so a drag
    // does not depend on the real mouse or keyboard.
    void Dispatch(const MSG&) override {}
    POINT CursorPosition(HWND) override { return {0, 0}; }
    bool IsShiftDown() override { return false; }
    std::deque<MSG> queue;
};

// Starts the whole application and opens a document of three frames in a strip window. The main
// window borrows the fixture's tool manager, and the tools read the fixture's script, so both must
// stay alive until TearDown has detached them. The document, frame and view members are plain
// pointers that the fixture does not delete.
class DrawingToolsUndo : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_app = std::make_unique<TestApp>();
        PrepareApp(*m_app);
        ASSERT_TRUE(m_app->InitInstance());
        m_frame = m_app->GetMainFrame();
        ASSERT_NE(m_frame, nullptr);
        PumpUntilIdle();
        // The tests take steps back from the history, so a switched-off undo is caught here and
        // not as a puzzling failure later.
        ASSERT_TRUE(m_app->GetUndoEnabled());
        m_document = static_cast<CAnimationDoc*>(m_app->StripTemplate()->CreateNewDocument());
        m_document->OnNewDocument();
        CFrameSet& frames = m_document->FrameSet();
        // The size and the frames are in place before the strip window is created, so its first
        // layout already has all three pictures.
        frames.SetSize(40, 30);
        for (int i = 0; i < 3; ++i) {
            CAnimFrame* frame = frames.InsertFrames();
            ASSERT_NE(frame, nullptr);
            test_dibs::DibSpec image;
            image.width = 40;
            image.height = 30;
            image.bits = 24;
            image.pixel = [i](int64_t x, int64_t y) { return uint32_t(0x204060 + x * 3 + y + i); };
            ASSERT_EQ(frame->SetLayerImageHandle(test_dibs::MakeDib(image)), VE_SUCCESS);
            // The mask starts at 255 everywhere, so a hole left by moving pixels shows up as
            // changed mask bytes.
            test_dibs::DibSpec opaque;
            opaque.width = 40;
            opaque.height = 30;
            opaque.bits = 8;
            opaque.colours = test_dibs::GreyRamp();
            opaque.pixel = [](int64_t, int64_t) { return 255u; };
            ASSERT_EQ(frame->SetLayerMaskHandle(test_dibs::MakeDib(opaque)), VE_SUCCESS);
        }
        CDocTemplate* strips = m_app->StripTemplate();
        CFrameWnd* child = strips->CreateNewFrame(m_document, nullptr);
        ASSERT_NE(child, nullptr);
        strips->InitialUpdateFrame(child, m_document, TRUE);
        child->SetWindowPos(nullptr, 0, 0, 640, 340, SWP_NOZORDER);
        PumpUntilIdle();
        m_view = dynamic_cast<CFrameStripView*>(child->GetActiveView());
        ASSERT_NE(m_view, nullptr);
        m_frame->SetToolManager(&m_tools);
    }
    // The tool and its manager are detached while the main window still exists, then the document
    // closes, the pending messages run and the application ends. The null checks matter because
    // TearDown also runs after a SetUp that stopped at an assertion.
    void TearDown() override
    {
        if (m_frame != nullptr) {
            m_frame->SetCurrentTool(kToolFrameSelection);
            m_frame->SetToolManager(nullptr);
        }
        if (m_document)
            m_document->OnCloseDocument();
        PumpUntilIdle();
        if (m_app)
            EndApp(*m_app);
        m_app.reset();
    }

    // The picture's client rectangle of a frame at zoom 1.
    RECT Picture(int index)
    {
        RECT r;
        m_view->GetCellRect(index, &r, STRIP_PART_PICTURE);
        return r;
    }
    // Returns a copy of the bytes, so a snapshot taken before a drag keeps its content while the
    // frame changes.
    std::vector<uint8_t> ImageOf(int index)
    {
        return test_dibs::BlockBytes(m_document->FrameSet().GetFrame(index)->GetLayerImageHandle());
    }
    std::vector<uint8_t> MaskOf(int index)
    {
        return test_dibs::BlockBytes(m_document->FrameSet().GetFrame(index)->GetLayerMaskHandle());
    }
    // A drag of the tool over frame index's picture, from (x0, y0) to (x1, y1) in its pixels.
    void Drag(std::unique_ptr<CPaintTool> tool, int index, POINT from, POINT to)
    {
        // The id has to be read first: the next line moves the tool away and leaves the pointer
        // null.
        const int id = tool->GetId();
        m_tools.SetTool(std::move(tool));
        m_tools.SetCurrentTool(id);
        m_frame->SetCurrentTool(id);
        const RECT picture = Picture(index);
        const POINT press = {picture.left + from.x, picture.top + from.y};
        // The script is filled before the button-down goes out, because SendMessage returns only
        // after the view has handled the press, and the drag reads its messages from the script.
        // The pointer goes sideways first and then down: a drag from (5, 5) to (30, 20) passes
        // through (30, 5).
        m_script.Push(WM_MOUSEMOVE, {picture.left + to.x, picture.top + from.y});
        m_script.Push(WM_LBUTTONUP, {picture.left + to.x, picture.top + to.y});
        m_view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(press));
        PumpUntilIdle();
    }

    std::unique_ptr<TestApp> m_app;
    CMainFrame* m_frame = nullptr;
    CAnimationDoc* m_document = nullptr;
    CFrameStripView* m_view = nullptr;
    CToolManager m_tools;
    Script m_script;
};

// Takes each shape through drawing, undo, redo and a second undo. That last undo puts frame 2 back
// to its first state, so the next shape starts from the same picture.
TEST_F(DrawingToolsUndo, EveryShapeIsOneStepThatUndoesByteForByte)
{
    struct Case
    {
        int id;
        UINT name;
        int kind;
    };
    const Case cases[] = {
        {kToolLine, kToolNameLine, kShapeLine},
        {kToolRectangle, kToolNameRectangle, kShapeRectangle},
        {kToolFilledEllipse, kToolNameEllipse, kShapeFilledEllipse},
    };
    // Frame 0 is selected; the tools paint frame 2, under the pointer.
    for (const Case& c : cases) {
        const std::vector<uint8_t> image = ImageOf(2), mask = MaskOf(2);
        const std::vector<uint8_t> other = ImageOf(0);
        Drag(std::make_unique<CShapeTool>(c.id, c.name, c.kind, &m_script), 2, {5, 5}, {30, 20});
        // Without this, the undo checks would also pass for a tool that painted nothing.
        ASSERT_NE(ImageOf(2), image) << c.id;
        EXPECT_EQ(ImageOf(0), other) << c.id;
        CUndoAction* step = m_document->UndoHistory().GetUndoAction(0);
        ASSERT_NE(step, nullptr) << c.id;
        ASSERT_TRUE(m_document->UndoStep(&m_view->GetFrameSelection())) << c.id;
        EXPECT_EQ(ImageOf(2), image) << c.id;
        EXPECT_EQ(MaskOf(2), mask) << c.id;
        // Redo paints it again.
        ASSERT_TRUE(m_document->RedoStep(&m_view->GetFrameSelection())) << c.id;
        EXPECT_NE(ImageOf(2), image) << c.id;
        ASSERT_TRUE(m_document->UndoStep(&m_view->GetFrameSelection())) << c.id;
        EXPECT_EQ(ImageOf(2), image) << c.id;
    }
    // A finished drag must have let go of the mouse; a capture left behind would keep drawing
    // mouse input to the strip.
    EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(DrawingToolsUndo, MovingTheSelectedPixelsUndoes)
{
    const std::vector<uint8_t> image = ImageOf(1), mask = MaskOf(1);
    m_view->SetToolSelection(nullptr);
    // The press at (6, 6) falls inside this 10 x 8 rectangle, so the drag starts on the selected
    // pixels.
    const RECT selection = {4, 4, 14, 12};
    m_view->SetToolSelection(&selection);
    ASSERT_NE(m_view->GetToolSelection(), nullptr);
    Drag(std::make_unique<CMoveTool>(&m_script), 1, {6, 6}, {16, 10});
    // The hole is transparent, the pixels moved with their mask.
    ASSERT_NE(MaskOf(1), mask);
    ASSERT_NE(ImageOf(1), image);
    ASSERT_NE(m_view->GetToolSelection(), nullptr);
    // The drag from (6, 6) to (16, 10) moves by (10, 4), and the selection goes with the pixels:
    // left 4 becomes 14 and top 4 becomes 8.
    EXPECT_EQ(m_view->GetToolSelection()->left, 14);
    EXPECT_EQ(m_view->GetToolSelection()->top, 8);
    // A single step has to restore image and mask together, both where the pixels were taken and
    // where they landed.
    ASSERT_TRUE(m_document->UndoStep(&m_view->GetFrameSelection()));
    EXPECT_EQ(ImageOf(1), image);
    EXPECT_EQ(MaskOf(1), mask);
    m_view->SetToolSelection(nullptr);
    EXPECT_EQ(m_view->GetToolSelection(), nullptr);
}

} // namespace
} // namespace shell_test
