// The strip's edit commands and frame drag and drop: drop positions, the clipboard formats'
// order, deletion and moves with every strip's selection, Copy and Paste through the window
// room's clipboard, and drags between strips queued as real input.
#include "shell_test_support.h"
#include "view_test_support.h"

#include <shell/child_frame.h>
#include <shell/frame_clipboard.h>
#include <shell/frame_dnd.h>
#include <shell/frame_strip_ids.h>
#include <shell/frame_strip_view.h>
#include <shell/shell_ids.h>

#include "resources/frame_clipboard_ids.h"

#include <clipboard/clip_formats.h>
#include <format_modules/still_image_modules.h>
#include <formats/filter_catalogue.h>
#include <model/frame.h>
#include <model/layer.h>

#include <palisk.h>
#include <test_dibs.h>

#include <afxole.h>
#include <kinemo_testing_ui.h>
#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace shell_test {
namespace {

using kinemo::testing::PumpUntilIdle;
using view_test::ViewHost;

// A frame whose every pixel is its number, so that its place can be read back.
void AddNumberedFrame(CFrameSet& frames, int number)
{
    // One number serves twice: as the pixel value and, in the last argument, as the delay. Frame 2
    // is filled with 0x020406 and has delay 2, so Numbers can find a frame by its delay while
    // LayerBytes checks that its pixels came along.
    view_test::AddFrame(
        frames, [number](int64_t, int64_t) { return uint32_t(number * 0x010203); }, nullptr,
        number);
}

// The shape is set before the first frame goes in. Numbers start at 1, so the frame at index i
// carries number i + 1; the tests rely on that offset when they turn a number back into an index.
void FillNumbered(CFrameSet& frames, int count, int width = 4, int height = 3)
{
    view_test::ShapeSet(frames, width, height, RGB(0, 0, 0), false);
    for (int i = 0; i < count; ++i)
        AddNumberedFrame(frames, i + 1);
}

// The frames' numbers (their delays) in order.
std::vector<int> Numbers(const CFrameSet& frames)
{
    std::vector<int> numbers;
    for (int i = 0; i < frames.GetFrameCount(); ++i)
        numbers.push_back(frames.GetFrame(i)->GetDelay());
    return numbers;
}

// Gives zero-based indices, unlike Numbers, whose values start at 1: selected {1, 3} in a fresh
// set means the frames numbered 2 and 4.
std::vector<int> SelectedOf(const CFrameSelection& selection)
{
    std::vector<int> result;
    for (int i = 0; i < selection.GetCount(); ++i)
        if (selection.IsSelected(i))
            result.push_back(i);
    return result;
}

// Puts a strip into a known state before a command. The current frame is set apart from the picks
// and need not be one of them, as in the deletion test, which picks {2, 4} with 5 current.
void Select(CFrameStripView* strip, const std::vector<int>& indices, int current)
{
    CFrameSelection& selection = strip->GetSelection();
    // Init comes first because it sizes the selection to the strip's present frame count and drops
    // earlier picks. The Cut in the clipboard test depends on that: it follows a selection of {1,
    // 3} and must delete frame 0 alone.
    selection.Init(strip->GetFrameCount());
    for (int i : indices)
        selection.Select(i, 1);
    selection.SetCurrent(current);
}

// Compares content rather than identity: two frames that hold separate image blocks with the same
// bytes give equal vectors.
std::vector<uint8_t> LayerBytes(const CAnimFrame* frame)
{
    return test_dibs::BlockBytes(frame->GetLayerImageHandle());
}

// The clipboard is shared by the whole window room, so what one test puts there would be seen by
// the next. The fixture brings the services up before a test and empties the clipboard after it.
class FrameClipboardTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        test_dibs::EnsurePalisk();
        EnsureClipboardServices();
    }
    // The program's own clipboard source is released before the clipboard is emptied. If the
    // clipboard cannot be opened, the emptying is passed over, and CloseClipboard is not called
    // without a matching open.
    void TearDown() override
    {
        ReleaseClipboardSource();
        if (::OpenClipboard(nullptr)) {
            ::EmptyClipboard();
            ::CloseClipboard();
        }
    }
};

// A hit in the slot past either end is split by its half. With 5 frames, the left half of slot 5
// touches the last frame and becomes the right side of frame 4, while the right half moves on to
// index 6 as a far drop. The front end mirrors this: slot -1 gives frame 0 or index -2. With no
// frames there is no neighbour, so the halves mean start and end, both at index 0. Other hits pass
// through unchanged.
TEST_F(FrameClipboardTest, HitTestDropRemapsTheEndSlots)
{
    struct Case
    {
        // The first four values go into RemapDropHit; the last three are the code it returns and
        // the index and part it writes back.
        int code, part, index, frames;
        int drop, dropIndex, dropPart;
    } cases[] = {
        {STRIP_HIT_AFTER_LAST, STRIP_PART_LEFT, 5, 5, DROP_ON_FRAME, 4, STRIP_PART_RIGHT},
        {STRIP_HIT_AFTER_LAST, STRIP_PART_RIGHT, 5, 5, STRIP_HIT_FAR_AFTER, 6, STRIP_PART_LEFT},
        {STRIP_HIT_BEFORE_FIRST, STRIP_PART_RIGHT, -1, 5, DROP_ON_FRAME, 0, STRIP_PART_LEFT},
        {STRIP_HIT_BEFORE_FIRST, STRIP_PART_LEFT, -1, 5, STRIP_HIT_FAR_BEFORE, -2,
         STRIP_PART_RIGHT},
        {STRIP_HIT_AFTER_LAST, STRIP_PART_LEFT, 0, 0, DROP_AT_START, 0, STRIP_PART_LEFT},
        {STRIP_HIT_AFTER_LAST, STRIP_PART_RIGHT, 0, 0, DROP_AT_END, 0, STRIP_PART_RIGHT},
        {STRIP_HIT_FRAME, STRIP_PART_PICTURE, 2, 5, STRIP_HIT_FRAME, 2, STRIP_PART_PICTURE},
        {STRIP_HIT_ABOVE, STRIP_PART_NONE, -1, 5, STRIP_HIT_ABOVE, -1, STRIP_PART_NONE},
    };
    for (const Case& c : cases) {
        // RemapDropHit changes index and part through its pointers, so the row's values are copied
        // first.
        int index = c.index, part = c.part;
        EXPECT_EQ(RemapDropHit(c.code, &index, &part, c.frames), c.drop) << c.code << c.part;
        EXPECT_EQ(index, c.dropIndex) << c.code << c.part;
        EXPECT_EQ(part, c.dropPart) << c.code << c.part;
    }
}

// The choice follows the program's list of nine formats, not the order in which another program
// offered them. The private frame list at place 1 comes before a plain bitmap at 5, and a file
// list comes last at 8.
TEST_F(FrameClipboardTest, PasteTakesTheFirstFormatOfItsOrder)
{
    std::vector<UINT> order = PasteFormatOrder();
    ASSERT_EQ(order.size(), 9u);
    EXPECT_EQ(order[1], GetPrivateClipFormat(CLIP_FRAME_LIST));
    EXPECT_EQ(order[5], UINT(CF_DIB));
    EXPECT_EQ(order[8], UINT(CF_HDROP));

    ViewHost<CFrameStripView> host([](CFrameSet& f) { FillNumbered(f, 2); });
    // Replaces the clipboard's content with empty-handed blocks of 64 bytes: these checks look at
    // which formats are present, not at the data. Once SetClipboardData succeeds the system owns
    // the block, so it is not freed here. A failed ASSERT_TRUE leaves just the lambda, not the
    // test.
    auto put = [](std::vector<UINT> formats) {
        ASSERT_TRUE(::OpenClipboard(nullptr));
        ::EmptyClipboard();
        for (UINT format : formats)
            ::SetClipboardData(format, ::GlobalAlloc(GMEM_MOVEABLE, 64));
        ::CloseClipboard();
    };
    // The bitmap is put first on purpose, so that the frame list can win by PasteFormatOrder
    // alone.
    put({CF_DIB, GetPrivateClipFormat(CLIP_FRAME_LIST)});
    EXPECT_EQ(FirstPasteFormat(), GetPrivateClipFormat(CLIP_FRAME_LIST));
    EXPECT_TRUE(view_test::StateOf(host.view, ID_EDIT_PASTE).enabled);
    put({CF_TEXT});
    // Zero stands for no format that can be pasted, and both paste commands are then disabled.
    EXPECT_EQ(FirstPasteFormat(), 0u);
    EXPECT_FALSE(view_test::StateOf(host.view, ID_EDIT_PASTE).enabled);
    EXPECT_FALSE(view_test::StateOf(host.view, ID_FRAME_PASTE_AFTER).enabled);
}

// Counts its own destructions through a counter held by the test, which shows whether an array
// call really deleted the objects or just dropped the pointers.
struct Counted
{
    explicit Counted(int* deletions) : deletions(deletions) {}
    ~Counted() { ++*deletions; }
    int* deletions;
};

// From five objects, {1, 2} takes out indices 1 and 2 and leaves three. A range such as {3, 3}
// would end at 6, past the count of 5, and is refused before anything is deleted. The current
// index follows: 4 becomes 2 when 3 and 4 go, 2 becomes 1 when it is itself deleted, 0 stays when
// the range lies after it, and an emptied array has -1.
TEST_F(FrameClipboardTest, DeleteObjectRangeChecksTheWholeRangeFirst)
{
    struct Case
    {
        int first, count, current;
        VeloqErrorCode code;
        int left, currentAfter;
        bool emptySlot;
    } cases[] = {
        {1, 2, 2, VE_SUCCESS, 3, 1, false},           {-1, 2, 2, VE_INVALID_PARAMETER, 5, 2, false},
        {3, 3, 2, VE_INVALID_PARAMETER, 5, 2, false}, {3, 2, 4, VE_SUCCESS, 3, 2, false},
        {0, 5, 2, VE_SUCCESS, 0, -1, false},          {1, 3, 0, VE_SUCCESS, 2, 0, true},
    };
    for (const Case& c : cases) {
        // Declared before the array, so the counter is still alive when the array is destroyed.
        int deletions = 0;
        CPtrGrowArray<Counted> array(100, 8, 8);
        for (int i = 0; i < 5; ++i)
            array.Append(new Counted(&deletions));
        // This is the object at index 3, the first one behind the range {1, 2}. After that
        // deletion it must have moved down to index 1.
        Counted* third = array.GetAt(3);
        if (c.emptySlot) {
            delete array.GetAt(2);
            array.SetAt(2, nullptr);
            // Deleting the object to make the empty slot has already counted once; the counter
            // starts again so that it holds what DeleteObjectRange does.
            deletions = 0;
        }
        array.SetCurrent(c.current);
        EXPECT_EQ(DeleteObjectRange(array, c.first, c.count), c.code) << c.first << "," << c.count;
        EXPECT_EQ(array.GetCount(), c.left) << c.first << "," << c.count;
        EXPECT_EQ(array.GetCurrent(), c.currentAfter) << c.first << "," << c.count;
        // A null slot inside the range is removed like any other: {1, 3} with slot 2 empty leaves
        // two objects and no gap.
        for (int i = 0; i < array.GetCount(); ++i) {
            EXPECT_NE(array.GetAt(i), nullptr);
        }
        if (c.code != VE_SUCCESS) {
            // A refused range must leave the objects alone, including those of its part that lies
            // within the array.
            EXPECT_EQ(deletions, 0);
        }
        if (c.first == 1 && c.count == 2 && !c.emptySlot) {
            EXPECT_EQ(array.GetAt(1), third);
        }
    }
    int deletions = 0;
    CPtrGrowArray<Counted> array(100, 8, 8);
    for (int i = 0; i < 3; ++i)
        array.Append(new Counted(&deletions));
    // The in-place form deletes the objects but keeps their slots as null, so the count stays 3
    // and later indices do not shift. It checks its range in the same way: 2 + 2 is past 3.
    EXPECT_EQ(DeleteObjectRangeInPlace(array, 0, 2), VE_SUCCESS);
    EXPECT_EQ(array.GetCount(), 3);
    EXPECT_EQ(array.GetAt(0), nullptr);
    EXPECT_EQ(deletions, 2);
    EXPECT_EQ(DeleteObjectRangeInPlace(array, 2, 2), VE_INVALID_PARAMETER);
}

// Two strips show one document, each with its own selection. A deletion asked for in one must
// shrink and shift both selections, or the other strip would go on pointing at indices that no
// longer exist.
TEST_F(FrameClipboardTest, DeleteSelectedFramesKeepsEveryStripOnItsFrames)
{
    ViewHost<CFrameStripView> host([](CFrameSet& f) { FillNumbered(f, 6); });
    auto* second = new CFrameStripView;
    host.document->AddView(second);
    ASSERT_TRUE(second->CreateEx(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50),
                                 host.frame, 0x101));
    // Indices 2 and 4 are the frames numbered 3 and 5. Both lie before the current index 5, which
    // therefore becomes 3 and still names frame 6.
    Select(host.view, {2, 4}, 5);
    second->GetSelection().Init(6);
    // The second strip's current frame is one of those to be deleted. The frame before it, old
    // index 3, moves to index 2 because index 2 goes as well.
    second->GetSelection().SetCurrent(4);
    host.view->SendMessage(WM_COMMAND, ID_FRAME_DELETE, 0);
    EXPECT_EQ(Numbers(host.Frames()), (std::vector<int>{1, 2, 4, 6}));
    EXPECT_EQ(host.view->GetSelection().GetCount(), 4);
    EXPECT_EQ(host.view->GetCurrentFrame(), 3);
    EXPECT_EQ(second->GetSelection().GetCount(), 4);
    // Its current frame was deleted: the previous one.
    EXPECT_EQ(second->GetSelection().GetCurrent(), 2);
    // One undo step brings them back.
    ASSERT_TRUE(host.document->UndoStep(&host.view->GetSelection()));
    EXPECT_EQ(Numbers(host.Frames()), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

// The drop position counts frames as they stood before the move, so a move takes off the picked
// frames that lay before it. Picking {0, 1} for position 5 inserts at 5 - 2 = 3; picking {1, 3}
// for position 3 inserts at 2. A copy removes nothing and inserts at the position as given. The
// frames put in end up selected.
TEST_F(FrameClipboardTest, MoveDroppedFramesShiftsByWhatLeftBeforeTheDrop)
{
    struct Case
    {
        std::vector<int> picked;
        int position;
        bool copy;
        std::vector<int> order;
        std::vector<int> selected;
    } cases[] = {
        {{0, 1}, 5, false, {3, 4, 5, 1, 2}, {3, 4}},
        {{3, 4}, 0, false, {4, 5, 1, 2, 3}, {0, 1}},
        {{1, 3}, 3, false, {1, 3, 2, 4, 5}, {2, 3}},
        {{0, 4}, 2, true, {1, 2, 1, 5, 3, 4, 5}, {2, 3}},
    };
    for (const Case& c : cases) {
        ViewHost<CFrameStripView> host([](CFrameSet& f) { FillNumbered(f, 5); });
        auto* other = new CFrameStripView;
        host.document->AddView(other);
        ASSERT_TRUE(other->CreateEx(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50),
                                    host.frame, 0x101));
        // The other strip starts with the right count, so that the check after the move shows
        // whether it was kept in step; the copy case grows it from 5 to 7.
        other->GetSelection().Init(5);
        // The pixels are taken before the move, indexed by the original place. Number n was at
        // index n - 1, hence the lookup by order[i] - 1 below.
        std::vector<std::vector<uint8_t>> before;
        for (int i = 0; i < 5; ++i)
            before.push_back(LayerBytes(host.Frames().GetFrame(i)));
        Select(host.view, c.picked, c.picked.front());
        ASSERT_EQ(host.view->MoveDroppedFrames(c.position, c.copy), VE_SUCCESS);
        EXPECT_EQ(Numbers(host.Frames()), c.order);
        EXPECT_EQ(SelectedOf(host.view->GetSelection()), c.selected);
        EXPECT_EQ(other->GetSelection().GetCount(), host.Frames().GetFrameCount());
        for (int i = 0; i < host.Frames().GetFrameCount(); ++i)
            EXPECT_EQ(LayerBytes(host.Frames().GetFrame(i)), before[c.order[i] - 1]);
    }
}

// Frames at 1 and 3 are picked, so the copies go in at 4, behind the last picked frame and side by
// side, though the originals are apart. The selection moves to the copies at 4 and 5.
TEST_F(FrameClipboardTest, DuplicateCopiesTheSelectionAfterItsLastFrameInOneStep)
{
    ViewHost<CFrameStripView> host([](CFrameSet& f) { FillNumbered(f, 5); });
    Select(host.view, {1, 3}, 1);
    host.view->SendMessage(WM_COMMAND, ID_FRAME_DUPLICATE, 0);
    EXPECT_EQ(Numbers(host.Frames()), (std::vector<int>{1, 2, 3, 4, 2, 4, 5}));
    EXPECT_EQ(SelectedOf(host.view->GetSelection()), (std::vector<int>{4, 5}));
    // The command must have ended its busy state by the time SendMessage returns.
    EXPECT_FALSE(host.document->IsDocumentBusy());
    // A single UndoStep has to take out both copies; two steps for one command would leave one of
    // them behind.
    ASSERT_TRUE(host.document->UndoStep(&host.view->GetSelection()));
    EXPECT_EQ(Numbers(host.Frames()), (std::vector<int>{1, 2, 3, 4, 5}));
}

// Uses two documents, so that what arrives must have travelled through the clipboard and not
// through state shared by one strip.
TEST_F(FrameClipboardTest, CopyAndPasteThroughTheClipboard)
{
    ViewHost<CFrameStripView> from([](CFrameSet& f) { FillNumbered(f, 4); });
    ViewHost<CFrameStripView> to(
        [](CFrameSet& f) { view_test::ShapeSet(f, 4, 3, RGB(0, 0, 0), false); });
    Select(from.view, {1, 3}, 1);
    from.view->SendMessage(WM_COMMAND, ID_EDIT_COPY, 0);
    // The program keeps its source object while the clipboard offers its formats; the fixture
    // releases it afterwards.
    ASSERT_NE(GetClipboardSource(), nullptr);
    EXPECT_TRUE(::IsClipboardFormatAvailable(GetPrivateClipFormat(CLIP_FRAME_LIST)));
    EXPECT_TRUE(::IsClipboardFormatAvailable(CF_DIB));

    // Into an empty document: at the start, selected.
    to.view->SendMessage(WM_COMMAND, ID_EDIT_PASTE, 0);
    EXPECT_EQ(Numbers(to.Frames()), (std::vector<int>{2, 4}));
    EXPECT_EQ(SelectedOf(to.view->GetSelection()), (std::vector<int>{0, 1}));
    // The second pasted frame came from index 3 of the source, so its pixels are compared with
    // that one.
    EXPECT_EQ(LayerBytes(to.Frames().GetFrame(1)), LayerBytes(from.Frames().GetFrame(3)));
    // After the current frame.
    Select(to.view, {0}, 0);
    to.view->SendMessage(WM_COMMAND, ID_FRAME_PASTE_AFTER, 0);
    // The pair {2, 4} goes in behind index 0, between the old 2 and the old 4.
    EXPECT_EQ(Numbers(to.Frames()), (std::vector<int>{2, 2, 4, 4}));

    // Cut copies, then deletes.
    Select(from.view, {0}, 0);
    from.view->SendMessage(WM_COMMAND, ID_EDIT_CUT, 0);
    EXPECT_EQ(Numbers(from.Frames()), (std::vector<int>{2, 3, 4}));
    Select(to.view, {0}, 0);
    // The plain paste command inserts before the current frame, so the cut frame 1 comes to the
    // front. It also shows that the data outlives the deletion of the frame it was copied from.
    to.view->SendMessage(WM_COMMAND, ID_EDIT_PASTE, 0);
    EXPECT_EQ(Numbers(to.Frames()).front(), 1);
}

// Pasting into frames adds a layer to each selected frame and lets it follow the pointer in a
// message loop of its own until a click sets it down. The command does not return before that loop
// ends.
TEST_F(FrameClipboardTest, PasteIntoFramesFloatsTheLayerUntilAClickAndKeepsAQuit)
{
    ViewHost<CFrameStripView> host([](CFrameSet& f) { FillNumbered(f, 3, 8, 6); });
    Select(host.view, {0}, 0);
    host.view->SendMessage(WM_COMMAND, ID_EDIT_COPY, 0);
    Select(host.view, {1, 2}, 1);
    RECT picture;
    host.view->GetCellRect(2, &picture, STRIP_PART_PICTURE);
    // The move and the click are queued before the command is sent. SendMessage blocks while the
    // layer floats, so input queued after it would come too late to end the loop.
    kinemo::testing::MouseMove(host.view->m_hWnd, picture.right + 40, picture.top + 30);
    kinemo::testing::MouseDown(host.view->m_hWnd, picture.right + 40, picture.top + 30);
    host.view->SendMessage(WM_COMMAND, ID_FRAME_PASTE_INTO, 0);
    // The mouse capture must be given back on leaving the loop, after a click and after a quit
    // alike.
    EXPECT_EQ(::GetCapture(), nullptr);
    for (int frame : {1, 2}) {
        CLayerList& layers = host.Frames().GetFrame(frame)->GetLayers();
        ASSERT_EQ(layers.GetCount(), 2) << frame;
        RECT at;
        // Layer 0 is the frame's own picture and layer 1 the pasted one. Its place shows that it
        // followed the pointer, and its width of 8 that it was not scaled.
        layers.GetEntry(1)->GetPosition(&at);
        EXPECT_GT(at.left, 0) << frame;
        EXPECT_EQ(at.right - at.left, 8) << frame;
    }
    // Frame 0 was the one copied but is not selected now, so it keeps its single layer.
    EXPECT_EQ(host.Frames().GetFrame(0)->GetLayers().GetCount(), 1);
    // Input left over from the first paste is handled now, so that the second loop meets the quit
    // and not an old click.
    PumpUntilIdle();

    // A quit met inside the loop ends it and is posted again for the program's own loop.
    ::PostQuitMessage(7);
    host.view->SendMessage(WM_COMMAND, ID_FRAME_PASTE_INTO, 0);
    EXPECT_EQ(::GetCapture(), nullptr);
    MSG message;
    // Taking WM_QUIT out checks that it was posted again with its exit code, and also keeps it
    // from ending the message loops of later tests.
    ASSERT_TRUE(::PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 7u);
    // The quit ends the floating but does not take the layer back: the two layers from before
    // become three.
    EXPECT_EQ(host.Frames().GetFrame(1)->GetLayers().GetCount(), 3);
}

// One place is free and three frames are offered. The insertion must not fill the free place and
// then stop: the target keeps its count and the offered set keeps its frames.
TEST_F(FrameClipboardTest, PastePastTheFrameLimitIsRefusedWhole)
{
    ViewHost<CFrameStripView> host([](CFrameSet& f) {
        view_test::ShapeSet(f, 1, 1, RGB(0, 0, 0), false);
        for (int i = 0; i < CFrameSet::kFrameLimit - 1; ++i)
            ASSERT_NE(f.InsertFrames(), nullptr);
    });
    CFrameSet three;
    FillNumbered(three, 3, 1, 1);
    EXPECT_EQ(host.view->InsertFramesAt(three, 0, 0, 0, false), VE_OUT_OF_MEMORY);
    EXPECT_EQ(host.Frames().GetFrameCount(), CFrameSet::kFrameLimit - 1);
    EXPECT_EQ(three.GetFrameCount(), 3);
    // After the refusal the three frames still belong to this set, so the test deletes them.
    three.DeleteAllFrames();
}

// Each request for a format gives the caller a new block to free. Rendering twice, freeing the
// first and reading the second proves that they share nothing.
TEST_F(FrameClipboardTest, RendersAreBlocksOfTheirOwn)
{
    CFrameDataSource empty;
    HANDLE handle = nullptr;
    // With no frames cached there is nothing to render or to offer, and both calls say so with an
    // error instead of giving an empty block.
    EXPECT_EQ(empty.Render(CF_DIB, &handle), VE_NO_IMAGE);
    EXPECT_EQ(empty.OfferFormats(false), VE_NO_IMAGE);

    CFrameSet frames;
    FillNumbered(frames, 2);
    CFrameSelection selection(2);
    selection.Select(0, 1);
    selection.Select(1, 1);
    unsigned long peak = 0, live = 0, threshold = 0;
    int peakCount = 0, liveBefore = 0, liveAfter = 0;
    PLK_GetStatistics(&peak, &live, &peakCount, &liveBefore, &threshold);
    {
        // The inner scope destroys the source before the statistics are read again; otherwise its
        // cached frames would count as live blocks.
        CFrameDataSource source;
        ASSERT_EQ(source.CacheFrames(frames, selection, nullptr), VE_SUCCESS);
        ASSERT_EQ(source.OfferFormats(false), VE_SUCCESS);
        EXPECT_EQ(source.GetFrameCount(), 2);
        HANDLE first = nullptr, second = nullptr;
        const UINT document = GetPrivateClipFormat(CLIP_DOCUMENT);
        ASSERT_EQ(source.Render(document, &first), VE_SUCCESS);
        ASSERT_EQ(source.Render(document, &second), VE_SUCCESS);
        ASSERT_NE(first, second);
        EXPECT_EQ(::GlobalSize(first), ::GlobalSize(second));
        ::GlobalFree(first);
        // The other is still whole and reads back.
        {
            // The reader is gone before the block is freed behind this scope, so it does not
            // outlive the memory it was given.
            CClipDocumentFormat reader;
            ASSERT_EQ(reader.SetData(second), VE_SUCCESS);
            CFrameSet back;
            EXPECT_EQ(reader.Read(&back, nullptr, nullptr, nullptr, CLIP_READ_ALL), VE_SUCCESS);
            EXPECT_EQ(back.GetFrameCount(), 2);
            back.DeleteAllFrames();
        }
        ::GlobalFree(second);
    }
    PLK_GetStatistics(&peak, &live, &peakCount, &liveAfter, &threshold);
    // The number of live blocks must return to its starting value, so neither the cache, the
    // renders nor the reading left one behind. The frames made before the first count are still
    // alive at both readings.
    EXPECT_EQ(liveAfter, liveBefore);
    frames.DeleteAllFrames();
}

// Dragged frames are also files for other programs: one PNG a frame, written when asked into a
// private folder; the clipboard does not offer them.
TEST_F(FrameClipboardTest, ADragOffersTheFramesAsPngFilesInAPrivateFolder)
{
    InstallStillImageModules();
    CAppFilterCatalogue catalogue;
    ASSERT_EQ(catalogue.Init(kAppFileTypes, kAppFileTypeCount, 0, nullptr, nullptr), VE_SUCCESS);
    CFrameSet frames;
    FillNumbered(frames, 2);
    CFrameSelection selection(2);
    selection.Select(0, 1);
    selection.Select(1, 1);
    CFrameDataSource source;
    ASSERT_EQ(source.CacheFrames(frames, selection, nullptr), VE_SUCCESS);
    ASSERT_EQ(source.OfferFormats(false), VE_SUCCESS);
    FORMATETC files{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    COleDataObject offered;
    // FALSE leaves the release of the data object to the source; the attached COleDataObject just
    // looks at it.
    offered.Attach(source.GetDataObject(), FALSE);
    EXPECT_TRUE(offered.IsDataAvailable(CF_HDROP, &files));
    std::vector<std::string> names;
    // Two requests for two frames fill names with four paths: 0 and 1 from the first, 2 and 3 from
    // the second. Entries 0 and 2 are thus the same frame written twice and must be different
    // files.
    for (int request = 0; request < 2; ++request) {
        HANDLE handle = nullptr;
        ASSERT_EQ(source.Render(CF_HDROP, &handle), VE_SUCCESS);
        HDROP drop = static_cast<HDROP>(handle);
        // With 0xFFFFFFFF as the index, DragQueryFile returns the number of files instead of a
        // name.
        ASSERT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0), 2u);
        for (UINT i = 0; i < 2; ++i) {
            char name[MAX_PATH] = {};
            DragQueryFileA(drop, i, name, MAX_PATH);
            names.push_back(name);
            std::ifstream in(name, std::ios::binary);
            char signature[8] = {};
            in.read(signature, 8);
            // The length is given on both sides because the eight bytes read have no terminating
            // zero.
            EXPECT_EQ(std::string(signature, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << name;
        }
        ::GlobalFree(handle);
    }
    EXPECT_NE(names[0], names[2]) << "each request writes anew";
    const std::filesystem::path folder = std::filesystem::path(names[0]).parent_path();
    EXPECT_EQ(folder.parent_path().string(), CFrameDataSource::DragFileRoot());
    // The file's folder and the root above it must both be open to their owner alone. The mask
    // leaves the read, write and execute bits, so special mode bits do not upset the comparison.
    for (const std::filesystem::path& f : {folder, folder.parent_path()})
        EXPECT_EQ(std::filesystem::status(f).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all)
            << f;

    CFrameDataSource copied;
    ASSERT_EQ(copied.CacheFrames(frames, selection, nullptr), VE_SUCCESS);
    // The argument true offers the formats for the clipboard, which leaves the file list out; the
    // drag above passed false.
    ASSERT_EQ(copied.OfferFormats(true), VE_SUCCESS);
    COleDataObject clipboard;
    clipboard.Attach(copied.GetDataObject(), FALSE);
    EXPECT_FALSE(clipboard.IsDataAvailable(CF_HDROP, &files));
    frames.DeleteAllFrames();
}

// GiveFeedback uses up the cursor kind: it shows the cursor and sets the kind back to -1, so the
// kind has to be set anew before the next call. S_OK tells OLE that the source has set the cursor
// itself. With no kind, or with no drop effect, OLE is asked for its default cursors.
TEST_F(FrameClipboardTest, FeedbackShowsTheKindsCursorOnce)
{
    CFrameDropSource source;
    struct Case
    {
        int kind;
        DROPEFFECT effect;
        SCODE answer;
        UINT cursor;
    } cases[] = {
        {CURSOR_INSERT_COPY, DROPEFFECT_COPY, S_OK, IDC_CURSOR_COPY},
        {CURSOR_ONTO_COPY, DROPEFFECT_COPY, S_OK, IDC_CURSOR_MOVE},
        {CURSOR_INSERT_MOVE, DROPEFFECT_MOVE, S_OK, IDC_CURSOR_DRAG},
        {CURSOR_ONTO_MOVE, DROPEFFECT_MOVE, S_OK, IDC_CURSOR_HAND},
        {CURSOR_NO_DROP, DROPEFFECT_MOVE, S_OK, UINT(-1)},
        {CURSOR_INSERT_COPY, DROPEFFECT_NONE, DRAGDROP_S_USEDEFAULTCURSORS, 0},
        {-1, DROPEFFECT_COPY, DRAGDROP_S_USEDEFAULTCURSORS, 0},
    };
    for (const Case& c : cases) {
        source.m_nCursorKind = c.kind;
        EXPECT_EQ(source.GiveFeedback(c.effect), c.answer) << c.kind;
        EXPECT_EQ(source.m_nShownCursor, c.cursor) << c.kind;
        EXPECT_EQ(source.m_nCursorKind, -1);
    }
}

// Two documents side by side, a drag queued as real input from a picture of the first.
class FrameDragTest : public FrameClipboardTest
{
  protected:
    // The target is given in the client coordinates of the receiving strip, and Drag returns once
    // the queued input, the drop included, has been handled.
    void Drag(ViewHost<CFrameStripView>& from, int frame, ViewHost<CFrameStripView>& to,
              POINT target, bool ctrl)
    {
        RECT picture;
        from.view->GetCellRect(frame, &picture, STRIP_PART_PICTURE);
        POINT start{(picture.left + picture.right) / 2, (picture.top + picture.bottom) / 2};
        // The drag is queued at the source window, so the end point is carried over the screen
        // into that window's coordinates. It may lie outside its client area.
        POINT end = target;
        ::ClientToScreen(to.view->m_hWnd, &end);
        ::ScreenToClient(from.view->m_hWnd, &end);
        // Control is held from before the input is queued until it has been pumped, because the
        // choice between copy and move is made while the drag runs. It is released again so that
        // later drags start without it.
        if (ctrl)
            kinemo::testing::SetKeyStateForTesting(VK_CONTROL, true);
        kinemo::testing::QueueDrag(from.view->m_hWnd, start, end, 6);
        PumpUntilIdle();
        if (ctrl)
            kinemo::testing::SetKeyStateForTesting(VK_CONTROL, false);
    }
    // The right band of a frame's cell: an insertion after it.
    static POINT After(CFrameStripView* strip, int frame)
    {
        RECT cell;
        strip->GetCellRect(frame, &cell, STRIP_PART_RIGHT);
        return {(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
    }
};

// Both runs give the target the same {1, 2, 2}; they differ in the source. Without Control frame 2
// is removed there, with Control it stays.
TEST_F(FrameDragTest, AMoveToAnotherDocumentLeavesTheSourceAndACopyDoesNot)
{
    for (bool ctrl : {false, true}) {
        // The two hosts are placed with a gap between them, so a point in one strip cannot also
        // lie in the other.
        ViewHost<CFrameStripView> from([](CFrameSet& f) { FillNumbered(f, 3); },
                                       CRect(0, 0, 300, 200));
        ViewHost<CFrameStripView> to([](CFrameSet& f) { FillNumbered(f, 2); },
                                     CRect(0, 300, 300, 500));
        Select(from.view, {1}, 1);
        Drag(from, 1, to, After(to.view, 1), ctrl);
        EXPECT_EQ(Numbers(to.Frames()), (std::vector<int>{1, 2, 2})) << ctrl;
        const std::vector<int> left = ctrl ? std::vector<int>{1, 2, 3} : std::vector<int>{1, 3};
        EXPECT_EQ(Numbers(from.Frames()), left) << ctrl;
        EXPECT_EQ(from.view->GetSelection().GetCount(), from.Frames().GetFrameCount());
        EXPECT_FALSE(from.document->IsDocumentBusy());
        // No drag may stay recorded once the drop is done.
        EXPECT_EQ(GetCurrentDrag(), nullptr);
    }
}

TEST_F(FrameDragTest, AMoveWithinOneDocumentKeepsEveryFrame)
{
    ViewHost<CFrameStripView> host([](CFrameSet& f) { FillNumbered(f, 4); }, CRect(0, 0, 400, 200));
    std::vector<std::vector<uint8_t>> before;
    for (int i = 0; i < 4; ++i)
        before.push_back(LayerBytes(host.Frames().GetFrame(i)));
    Select(host.view, {0}, 0);
    // Dropping behind index 2 means position 3; the dragged frame itself leaves from before it, so
    // it lands at index 2 and the order is 2, 3, 1, 4.
    Drag(host, 0, host, After(host.view, 2), false);
    EXPECT_EQ(Numbers(host.Frames()), (std::vector<int>{2, 3, 1, 4}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(LayerBytes(host.Frames().GetFrame(i)), before[Numbers(host.Frames())[i] - 1]);
    // Dropped onto its own picture: nothing changes.
    Select(host.view, {1}, 1);
    RECT picture;
    host.view->GetCellRect(1, &picture, STRIP_PART_PICTURE);
    // The press is at the centre of the picture and the release near its corner, so this is a real
    // drag that ends on the frame it began with.
    Drag(host, 1, host, {picture.left + 2, picture.top + 2}, false);
    EXPECT_EQ(Numbers(host.Frames()), (std::vector<int>{2, 3, 1, 4}));
}

// Message boxes the code under test shows, answered with OK.
class ShownMessages
{
  public:
    // The responder's function holds this object's address, so the object must stay where it was
    // made. The list is declared before the responder and so is built earlier and destroyed later.
    ShownMessages()
        : m_responder([this](const kinemo::testing::MessageBoxCall& call) {
              calls.push_back(call);
              return IDOK;
          })
    {
    }
    std::vector<kinemo::testing::MessageBoxCall> calls;

  private:
    kinemo::testing::ScopedMessageBoxResponder m_responder;
};

// The paste items are enabled by the format on the clipboard alone, so each format is put there by
// itself. The state is gathered without a strip or a document, and the clipboard part is still
// filled in.
TEST_F(FrameClipboardTest, PasteItemsFollowWhatPasteCanRead)
{
    EnsureClipboardServices();
    struct Case
    {
        UINT format;
        bool readable;
    } cases[] = {
        {CF_TEXT, false},
        {CF_HDROP, true},
        {CF_DIB, true},
        {GetPrivateClipFormat(CLIP_DOCUMENT), true},
        {GetPrivateClipFormat(CLIP_IMAGE_MASK), true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(::OpenClipboard(nullptr));
        ::EmptyClipboard();
        ::SetClipboardData(c.format, ::GlobalAlloc(GMEM_MOVEABLE, 64));
        ::CloseClipboard();
        EXPECT_EQ(GatherFrameMenuState(nullptr, nullptr).clipboardPaste, c.readable) << c.format;
    }
}

// A second thread holds the clipboard open while the paste runs. The paste must give up with one
// message, leave the frames and the busy state as they were, and work once the clipboard is free.
TEST_F(FrameClipboardTest, PasteWhileAnotherHoldsTheClipboardSays5200)
{
    ViewHost<CFrameStripView> host([](CFrameSet& f) { FillNumbered(f, 2); });
    Select(host.view, {0}, 0);
    host.view->SendMessage(WM_COMMAND, ID_EDIT_COPY, 0);
    ShownMessages shown;
    std::promise<void> opened, release;
    std::thread holder([&] {
        const BOOL held = ::OpenClipboard(nullptr);
        // Signalled after the attempt to open, so the paste below does not start before the holder
        // has the clipboard.
        opened.set_value();
        release.get_future().wait();
        // The thread that opened the clipboard also closes it, and does so just when its own open
        // succeeded.
        if (held)
            ::CloseClipboard();
    });
    opened.get_future().wait();
    host.view->SendMessage(WM_COMMAND, ID_EDIT_PASTE, 0);
    release.set_value();
    // Joined before the first assertion that can leave the test: destroying a thread that is still
    // joinable would end the whole program.
    holder.join();
    ASSERT_EQ(shown.calls.size(), 1u);
    CString busy;
    ASSERT_TRUE(busy.LoadString(IDS_CLIPBOARD_BUSY));
    EXPECT_EQ(shown.calls[0].text, std::string(static_cast<LPCSTR>(busy)));
    EXPECT_EQ(shown.calls[0].style & (MB_ICONINFORMATION | MB_SYSTEMMODAL),
              UINT(MB_ICONINFORMATION | MB_SYSTEMMODAL));
    EXPECT_EQ(Numbers(host.Frames()), (std::vector<int>{1, 2}));
    EXPECT_FALSE(host.document->IsDocumentBusy());
    // Let go, the same paste goes through.
    host.view->SendMessage(WM_COMMAND, ID_EDIT_PASTE, 0);
    EXPECT_EQ(Numbers(host.Frames()), (std::vector<int>{1, 1, 2}));
}

// The same file list is tried as a drag and as a paste. Both fail with the same error and leave
// the frames alone, but they report it differently: the drop target keeps it in m_nReadError, the
// paste shows a message.
TEST_F(FrameClipboardTest, AFileOfNoKnownTypeIsRefusedWith103AndChangesNothing)
{
    ViewHost<CFrameStripView> host([](CFrameSet& f) { FillNumbered(f, 2); });
    const std::string path = ScratchFolder("unknown_drop") + "notes.qqq";
    WriteFileBytes(path, "no picture in here");
    const char* names[] = {path.c_str()};
    // Makes a new block on each call, because the data source and the clipboard each take over the
    // one they are given.
    auto fileList = [&] { return KinemoMakeDropFiles(names, 1, POINT{0, 0}, FALSE); };

    COleDataSource source;
    source.CacheGlobalData(CF_HDROP, fileList());
    COleDataObject dropped;
    dropped.Attach(source.GetDataObject(), FALSE);
    CFrameDropTarget* target = host.view->GetDropTarget();
    ASSERT_NE(target, nullptr);
    RECT band;
    host.view->GetCellRect(1, &band, STRIP_PART_RIGHT);
    const POINT after{(band.left + band.right) / 2, (band.top + band.bottom) / 2};
    // The refusal already comes on entering, so the pointer shows that no drop is possible before
    // the button is released.
    EXPECT_EQ(target->OnDragEnter(host.view, &dropped, 0, after), DROPEFFECT_NONE);
    EXPECT_EQ(target->m_nReadError, VE_UNKNOWN_FILE_TYPE);
    // The drop is sent in spite of the refused effect, to check that OnDrop refuses by itself and
    // does not rely on the earlier answer.
    EXPECT_FALSE(target->OnDrop(host.view, &dropped, DROPEFFECT_COPY, after));
    EXPECT_EQ(target->m_nReadError, VE_UNKNOWN_FILE_TYPE);
    EXPECT_EQ(Numbers(host.Frames()), (std::vector<int>{1, 2}));

    // Pasted, the same list is refused and said so once.
    ShownMessages shown;
    ASSERT_TRUE(::OpenClipboard(nullptr));
    ::EmptyClipboard();
    ::SetClipboardData(CF_HDROP, fileList());
    ::CloseClipboard();
    Select(host.view, {0}, 0);
    // Called directly and not as a command, since a command would not hand back the error code.
    EXPECT_EQ(host.view->PasteFrames(CFrameStripView::PASTE_BEFORE_CURRENT), VE_UNKNOWN_FILE_TYPE);
    EXPECT_EQ(shown.calls.size(), 1u);
    EXPECT_EQ(Numbers(host.Frames()), (std::vector<int>{1, 2}));
    EXPECT_FALSE(host.document->IsDocumentBusy());
}

// What a drag over the strip shows: the insertion mark on the side the frames go in, and over a
// picture the frame as the drop would leave it; the drop composes at the same place.
TEST_F(FrameClipboardTest, DragOverMarksTheInsertionAndPreviewsTheComposedFrame)
{
    ViewHost<CFrameStripView> host([](CFrameSet& f) { FillNumbered(f, 3, 16, 12); },
                                   CRect(0, 0, 400, 200));
    CFrameSet dragged;
    FillNumbered(dragged, 1, 16, 12);
    CFrameSelection first(1);
    first.Select(0, 1);
    CFrameDataSource source;
    ASSERT_EQ(source.CacheFrames(dragged, first, nullptr), VE_SUCCESS);
    ASSERT_EQ(source.OfferFormats(false), VE_SUCCESS);
    COleDataObject object;
    object.Attach(source.GetDataObject(), FALSE);
    CFrameDropTarget* target = host.view->GetDropTarget();
    ASSERT_NE(target, nullptr);
    auto picture = [&](int frame) {
        RECT r;
        host.view->GetCellRect(frame, &r, STRIP_PART_PICTURE);
        return CRect(r);
    };
    // Pending painting is carried out first; a snapshot taken without it could still show the
    // strip as it was before the last drag call.
    auto shot = [&] {
        host.view->UpdateWindow();
        return kinemo::testing::SnapshotWindow(host.view->m_hWnd);
    };
    const CRect p0 = picture(0), p1 = picture(1), p2 = picture(2);
    ASSERT_GE(p1.Width(), 16);
    const kinemo::testing::Snapshot before = shot();
    // The dragged frame has number 1, as has frame 0 of the strip, so the colour of frame 0's
    // picture tells what the dragged picture will look like.
    const uint32_t dropColour = before.at(p0.left + 1, p0.top + 1);
    const uint32_t frame2Colour = before.at(p2.left + 1, p2.top + 1);
    const uint32_t frame1Edge = before.at(p1.right - 1, p1.top + 2);
    ASSERT_NE(dropColour, frame2Colour);

    RECT band;
    host.view->GetCellRect(1, &band, STRIP_PART_RIGHT);
    const POINT after{(band.left + band.right) / 2, (band.top + band.bottom) / 2};
    EXPECT_EQ(target->OnDragEnter(host.view, &object, 0, after), DROPEFFECT_MOVE);
    // The keys are read again on each call: without one the drag moves, with Control it copies.
    EXPECT_EQ(target->OnDragOver(host.view, &object, MK_CONTROL, after), DROPEFFECT_COPY);
    EXPECT_EQ(target->m_nDropIndex, 1);
    EXPECT_EQ(target->m_nDropPart, STRIP_PART_RIGHT);
    kinemo::testing::Snapshot marked = shot();
    const int middle = (p1.top + p1.bottom) / 2;
    // The mark is a black column at the picture's right edge with a white one inside it. The mask
    // drops the top byte, which is not part of the colour.
    EXPECT_EQ(marked.at(p1.right - 1, middle) & 0xFFFFFF, 0u);
    EXPECT_EQ(marked.at(p1.right - 2, middle) & 0xFFFFFF, 0xFFFFFFu);
    // The left side is unchanged, so the mark stands just on the side where the frames would go
    // in.
    EXPECT_EQ(marked.at(p1.left + 1, middle), before.at(p1.left + 1, middle));

    // Over frame 2's picture: no mark; the dragged picture from the pointer on.
    const POINT over{p2.left + p2.Width() / 2, p2.top + p2.Height() / 2};
    EXPECT_EQ(target->OnDragOver(host.view, &object, 0, over), DROPEFFECT_MOVE);
    // An index of -1 means no insertion mark; the old one must also be painted away, which the
    // edge pixel of frame 1 shows.
    EXPECT_EQ(target->m_nDropIndex, -1);
    kinemo::testing::Snapshot preview = shot();
    EXPECT_EQ(preview.at(p1.right - 1, p1.top + 2), frame1Edge);
    // The dragged layer begins at the pointer in the middle of the picture. The lower right corner
    // therefore shows its colour, while the upper left corner keeps that of the frame.
    EXPECT_EQ(preview.at(p2.right - 2, p2.bottom - 2), dropColour);
    EXPECT_EQ(preview.at(p2.left + 1, p2.top + 1), frame2Colour);
    // Away to the band above the row: the picture shows the frame alone again.
    RECT top;
    host.view->GetCellRect(2, &top, STRIP_PART_TOP);
    EXPECT_EQ(target->OnDragOver(host.view, &object, 0, {top.left + 2, top.top}), DROPEFFECT_NONE);
    EXPECT_EQ(shot().at(p2.right - 2, p2.bottom - 2), before.at(p2.right - 2, p2.bottom - 2));

    // Dropped there, the frame keeps the picture where the preview showed it.
    const POINT offset = DropLayerOffset(host.view, 2, over);
    EXPECT_TRUE(target->OnDrop(host.view, &object, DROPEFFECT_MOVE, over));
    CLayerList& layers = host.Frames().GetFrame(2)->GetLayers();
    ASSERT_EQ(layers.GetCount(), 2);
    RECT at;
    layers.GetEntry(1)->GetPosition(&at);
    EXPECT_EQ(at.left, offset.x);
    EXPECT_EQ(at.top, offset.y);
    // An offset of zero would also come from a drop that ignored the pointer, so the test makes
    // sure that it is not zero.
    EXPECT_GT(offset.x, 0);
    EXPECT_EQ(shot().at(p2.right - 2, p2.bottom - 2), dropColour);
    dragged.DeleteAllFrames();
}

// The first drop, made with the usual budget, leaves a step that could be undone. The second finds
// no room for its own, and the earlier step must go too, since it describes a document that no
// longer matches the frames.
TEST_F(FrameDragTest, ADropWhoseUndoStepCannotBeMadeStandsWithTheHistoryReset)
{
    ViewHost<CFrameStripView> from([](CFrameSet& f) { FillNumbered(f, 3); }, CRect(0, 0, 300, 200));
    ViewHost<CFrameStripView> to([](CFrameSet& f) { FillNumbered(f, 2); }, CRect(0, 300, 300, 500));
    Select(from.view, {0}, 0);
    Drag(from, 0, to, After(to.view, 1), true);
    ASSERT_EQ(Numbers(to.Frames()), (std::vector<int>{1, 2, 1}));
    // No room for the next step: the drop stands, the error is said, nothing is left to undo.
    ShownMessages shown;
    to.document->UndoHistory().SetBudget(0);
    Select(from.view, {2}, 2);
    // Control makes this a copy, so the source keeps its three frames and the effect on the target
    // can be seen by itself.
    Drag(from, 2, to, After(to.view, 2), true);
    EXPECT_EQ(Numbers(to.Frames()), (std::vector<int>{1, 2, 1, 3}));
    EXPECT_EQ(shown.calls.size(), 1u);
    // False means that there is nothing to undo: not the second drop, and not the first either.
    EXPECT_FALSE(to.document->UndoStep(&to.view->GetSelection()));
    EXPECT_EQ(Numbers(from.Frames()), (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(to.document->IsDocumentBusy());
}

// The drag is a move, so the refusal matters on both sides: the target takes nothing, and the
// source must not delete a frame that has not arrived anywhere.
TEST_F(FrameDragTest, ABusyDocumentRefusesDropsFromElsewhere)
{
    ViewHost<CFrameStripView> from([](CFrameSet& f) { FillNumbered(f, 2); }, CRect(0, 0, 300, 200));
    ViewHost<CFrameStripView> to([](CFrameSet& f) { FillNumbered(f, 2); }, CRect(0, 300, 300, 500));
    to.document->BeginDocumentBusy();
    Select(from.view, {0}, 0);
    Drag(from, 0, to, After(to.view, 1), false);
    // Ends the busy state begun above, after the drag has been fully pumped, so that the target
    // was busy for the whole of it.
    to.document->EndDocumentBusy();
    EXPECT_EQ(Numbers(to.Frames()), (std::vector<int>{1, 2}));
    EXPECT_EQ(Numbers(from.Frames()), (std::vector<int>{1, 2}));
}

} // namespace
} // namespace shell_test
