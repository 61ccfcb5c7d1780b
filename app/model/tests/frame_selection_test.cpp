// The frame selection: position codes, searches, ranges, inserting and removing flags, and the
// repaint requests it hands its view.
#include <model/frame_selection.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

// A selection of n frames with the given ones selected.
void SelectFrames(CFrameSelection& selection, std::initializer_list<int> frames)
{
    // A failed ASSERT_EQ leaves only this helper, so the test would go on with fewer frames
    // selected.
    for (int frame : frames)
        ASSERT_EQ(selection.Select(frame, 1), VE_SUCCESS);
}

std::vector<int> Selected(const CFrameSelection& selection)
{
    // The indices come out in ascending order whatever the order of selection, so tests can
    // compare whole vectors.
    std::vector<int> frames;
    for (int i = 0; i < selection.GetCount(); ++i) {
        if (selection.IsSelected(i))
            frames.push_back(i);
    }
    return frames;
}

struct CodeCase
{
    int count;
    int current;
    int anchor;
    // Negative values are codes for positions relative to the selection; zero and above are plain
    // indices.
    int code;
    // -1 stands for "no such frame", both here and as a stored current or anchor.
    int expected;
};

class ModelFrameSelectionCodes : public testing::TestWithParam<CodeCase>
{
};

TEST_P(ModelFrameSelectionCodes, ResolveToTheirIndex)
{
    const CodeCase& c = GetParam();
    CFrameSelection selection(c.count);
    // The cases with a count of 0 pass -1 for both marks. Setting a mark to -1 succeeds and means
    // that there is none.
    ASSERT_EQ(selection.SetCurrent(c.current), VE_SUCCESS);
    ASSERT_EQ(selection.SetAnchor(c.anchor), VE_SUCCESS);
    EXPECT_EQ(selection.ResolvePosition(c.code), c.expected);
}

// With 5 frames, current 2 and anchor 1, the codes give: -2 the count 5, -3 the anchor 1, -4 the
// current 2, -5 the first 0, -6 the last 4, -7 the next 3 and -8 the previous 1. Stepping past
// either end gives -1, as do -9 and -10. In an empty selection -2 still gives 0, since the count
// exists even when no frame does.
INSTANTIATE_TEST_SUITE_P(Table, ModelFrameSelectionCodes,
                         testing::Values(CodeCase{5, 2, 1, -1, -1}, CodeCase{5, 2, 1, -2, 5},
                                         CodeCase{5, 2, 1, -3, 1}, CodeCase{5, 2, 1, -4, 2},
                                         CodeCase{5, 2, 1, -5, 0}, CodeCase{5, 2, 1, -6, 4},
                                         CodeCase{5, 2, 1, -7, 3}, CodeCase{5, 4, 1, -7, -1},
                                         CodeCase{5, 2, 1, -8, 1}, CodeCase{5, 0, 1, -8, -1},
                                         CodeCase{5, 2, 1, -9, -1}, CodeCase{5, 2, 1, -10, -1},
                                         CodeCase{5, 2, 1, 3, 3}, CodeCase{0, -1, -1, -2, 0},
                                         CodeCase{0, -1, -1, -5, -1}, CodeCase{0, -1, -1, -6, -1},
                                         CodeCase{0, -1, -1, -7, -1}, CodeCase{0, -1, -1, -8, -1}));

TEST(ModelFrameSelection, NewSelectionsHaveAnchorAndCurrentAtTheStartOrNone)
{
    CFrameSelection five(5);
    EXPECT_EQ(five.GetCount(), 5);
    EXPECT_EQ(five.GetCurrent(), 0);
    EXPECT_EQ(five.GetAnchor(), 0);
    // The marks start at frame 0, but being current does not make a frame selected.
    EXPECT_EQ(five.CountSelected(), 0);
    CFrameSelection none(0);
    EXPECT_EQ(none.GetCurrent(), -1);
    EXPECT_EQ(none.GetAnchor(), -1);
    // -1 asks for a search from the outer end, which in an empty selection finds nothing and must
    // not read a flag.
    EXPECT_EQ(none.NextSelected(-1), -1);
    EXPECT_EQ(none.PrevSelected(-1), -1);
}

TEST(ModelFrameSelection, NextAndPreviousWalkTheSelectedFrames)
{
    CFrameSelection selection(5);
    SelectFrames(selection, {1, 3});
    // NextSelected looks strictly after the given index and -1 starts it at the front.
    // PrevSelected mirrors this, with -1 starting it at the back. Feeding the result back in
    // therefore walks the selection until -1 comes out.
    EXPECT_EQ(selection.NextSelected(-1), 1);
    EXPECT_EQ(selection.NextSelected(1), 3);
    EXPECT_EQ(selection.NextSelected(3), -1);
    EXPECT_EQ(selection.PrevSelected(-1), 3);
    EXPECT_EQ(selection.PrevSelected(3), 1);
    EXPECT_EQ(selection.PrevSelected(1), -1);
    EXPECT_EQ(selection.CountSelected(), 2);
    // Frame 3 is selected and has one selected frame before it, frame 1. Index 5 is the count and
    // no frame, so it gives -1.
    EXPECT_EQ(selection.CountSameBefore(3), 1);
    EXPECT_EQ(selection.CountSameBefore(4), 2);
    EXPECT_EQ(selection.CountSameBefore(5), -1);
}

TEST(ModelFrameSelection, NextAfterTheLastCurrentFrameIsNone)
{
    CFrameSelection selection(5);
    ASSERT_EQ(selection.SetCurrent(4), VE_SUCCESS);
    // With current on the last frame FRAME_NEXT resolves to -1, which SetCurrent accepts and
    // stores as "none". A plain index outside the frames, as in the next call, is refused instead.
    ASSERT_EQ(selection.SetCurrent(FRAME_NEXT), VE_SUCCESS);
    EXPECT_EQ(selection.GetCurrent(), -1);
    EXPECT_EQ(selection.SetCurrent(5), VE_INVALID_PARAMETER);
    EXPECT_EQ(selection.SetAnchor(FRAME_END), VE_INVALID_PARAMETER);
}

TEST(ModelFrameSelection, RangesTakeEitherOrderAndRefuseOutsideEnds)
{
    CFrameSelection selection(6);
    // The ends are inclusive and may come in either order: 4 and 2 select 2, 3 and 4.
    ASSERT_EQ(selection.SetRange(4, 2, 1), VE_SUCCESS);
    EXPECT_EQ(Selected(selection), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(selection.SetRange(-1, 2, 1), VE_INVALID_PARAMETER);
    EXPECT_EQ(selection.SetRange(2, 6, 1), VE_INVALID_PARAMETER);
    // The two refused calls must change nothing, not even the part of the range that lies inside.
    EXPECT_EQ(Selected(selection), (std::vector<int>{2, 3, 4}));

    // A shift-move as the views do it: clear, move, select anchor..current.
    ASSERT_EQ(selection.SetAnchor(1), VE_SUCCESS);
    // Clearing the flags leaves the anchor at 1, which the last step relies on.
    ASSERT_EQ(selection.SetRange(FRAME_FIRST, FRAME_LAST, 0), VE_SUCCESS);
    ASSERT_EQ(selection.SetCurrent(5), VE_SUCCESS);
    // The codes are resolved when the call is made, so current must already be 5. The range is
    // then 1 to 5.
    ASSERT_EQ(selection.SetRange(FRAME_ANCHOR, FRAME_CURRENT, 1), VE_SUCCESS);
    EXPECT_EQ(Selected(selection), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(ModelFrameSelection, SelectToggleAndInvert)
{
    CFrameSelection selection(4);
    EXPECT_EQ(selection.Select(4, 1), VE_INVALID_PARAMETER);
    EXPECT_EQ(selection.Select(-1, 1), VE_INVALID_PARAMETER);
    EXPECT_EQ(selection.Toggle(-1), VE_INVALID_PARAMETER);
    ASSERT_EQ(selection.Toggle(2), VE_SUCCESS);
    EXPECT_EQ(Selected(selection), (std::vector<int>{2}));
    selection.InvertAll();
    EXPECT_EQ(Selected(selection), (std::vector<int>{0, 1, 3}));
    // Here -1 means every frame, whereas Select refuses it above.
    ASSERT_EQ(selection.SelectIndexOrAll(-1, 1), VE_SUCCESS);
    EXPECT_EQ(selection.CountSelected(), 4);
    ASSERT_EQ(selection.SelectIndexOrAll(1, 0), VE_SUCCESS);
    EXPECT_EQ(Selected(selection), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(selection.SelectIndexOrAll(4, 0), VE_INVALID_PARAMETER);
}

TEST(ModelFrameSelection, InsertingAddsUnselectedFlagsWithoutMovingTheMarks)
{
    CFrameSelection selection(4);
    SelectFrames(selection, {1, 3});
    ASSERT_EQ(selection.SetCurrent(3), VE_SUCCESS);
    // The count comes first and the index second: two flags at index 4, the end. The selected
    // frames lie before it and keep their indices.
    ASSERT_EQ(selection.InsertItems(2, 4), VE_SUCCESS);
    EXPECT_EQ(selection.GetCount(), 6);
    EXPECT_EQ(Selected(selection), (std::vector<int>{1, 3}));
    EXPECT_EQ(selection.InsertItems(1, 7), VE_INVALID_PARAMETER);
    // An insertion of no items is an error, not a silent success.
    EXPECT_EQ(selection.InsertItems(0, 0), VE_INVALID_PARAMETER);
    // InsertItemsAt takes the index first and then the count. Two flags at index 1 push the
    // selected frames from 1 and 3 to 3 and 5, while current stays 3. A caller who wants the mark
    // to follow its frame has to move it.
    ASSERT_EQ(selection.InsertItemsAt(1, 2), VE_SUCCESS);
    EXPECT_EQ(Selected(selection), (std::vector<int>{3, 5}));
    EXPECT_EQ(selection.GetCurrent(), 3);
}

TEST(ModelFrameSelection, RemovingClampsCurrentAndAnchorOnly)
{
    CFrameSelection selection(5);
    SelectFrames(selection, {0, 2, 4});
    ASSERT_EQ(selection.SetCurrent(4), VE_SUCCESS);
    ASSERT_EQ(selection.SetAnchor(2), VE_SUCCESS);
    // RemoveItems also takes the count before the index. Removing frame 4 leaves 4 frames, so
    // current is clamped from 4 to 3, while the anchor at 2 still fits.
    ASSERT_EQ(selection.RemoveItems(1, 4), VE_SUCCESS);
    EXPECT_EQ(selection.GetCurrent(), 3);
    EXPECT_EQ(selection.GetAnchor(), 2);
    // Frame 1 goes and the selected frame 2 slides to 1. Current drops from 3 to 2 only because 3
    // no longer exists; a mark that still fits is not shifted.
    ASSERT_EQ(selection.RemoveItems(1, 1), VE_SUCCESS);
    EXPECT_EQ(Selected(selection), (std::vector<int>{0, 1}));
    EXPECT_EQ(selection.GetCurrent(), 2);
    // Three frames are left: two from index 2 would run to 4, and index 3 is the count. Both are
    // refused whole.
    EXPECT_EQ(selection.RemoveItems(2, 2), VE_INVALID_PARAMETER);
    EXPECT_EQ(selection.RemoveItems(1, 3), VE_INVALID_PARAMETER);
    EXPECT_EQ(selection.GetCount(), 3);
    // Removing the last frames leaves no index to clamp to, so both marks become -1.
    ASSERT_EQ(selection.RemoveItems(3, 0), VE_SUCCESS);
    EXPECT_EQ(selection.GetCurrent(), -1);
    EXPECT_EQ(selection.GetAnchor(), -1);
}

TEST(ModelFrameSelection, MovingCarriesFlagsAndMarksWithTheirFrames)
{
    CFrameSelection selection(6);
    SelectFrames(selection, {1, 2});
    ASSERT_EQ(selection.SetCurrent(2), VE_SUCCESS);
    ASSERT_EQ(selection.SetAnchor(4), VE_SUCCESS);
    // The arguments are from, to and count. Moving frames 1 and 2 to 3 gives the order 0, 3, 4, 1,
    // 2, 5, so "to" is where the block starts afterwards. Current follows frame 2 to index 4, and
    // the anchor's frame 4 slides down to 2.
    ASSERT_EQ(selection.MoveItems(1, 3, 2), VE_SUCCESS);
    EXPECT_EQ(Selected(selection), (std::vector<int>{3, 4}));
    EXPECT_EQ(selection.GetCurrent(), 4);
    EXPECT_EQ(selection.GetAnchor(), 2);
    // The block goes to the front and the frames it passes move up by two, which takes the anchor
    // from 2 to 4.
    ASSERT_EQ(selection.MoveItems(3, 0, 2), VE_SUCCESS);
    EXPECT_EQ(Selected(selection), (std::vector<int>{0, 1}));
    EXPECT_EQ(selection.GetCurrent(), 1);
    EXPECT_EQ(selection.GetAnchor(), 4);
    // Two frames starting at 5 would end at 7 in a set of 6.
    EXPECT_EQ(selection.MoveItems(0, 5, 2), VE_INVALID_PARAMETER);
}

TEST(ModelFrameSelection, InitAndResize)
{
    CFrameSelection selection(3);
    SelectFrames(selection, {2});
    ASSERT_EQ(selection.SetCurrent(2), VE_SUCCESS);
    ASSERT_EQ(selection.ResizeItems(5), VE_SUCCESS);
    EXPECT_EQ(Selected(selection), (std::vector<int>{2}));
    // Shrinking cuts off the flag of frame 2 and clamps current from 2 to the new last frame, 1.
    ASSERT_EQ(selection.ResizeItems(2), VE_SUCCESS);
    EXPECT_EQ(selection.CountSelected(), 0);
    EXPECT_EQ(selection.GetCurrent(), 1);
    EXPECT_EQ(selection.ResizeItems(-1), VE_INVALID_PARAMETER);
    // Init starts over: current returns to 0 and the pending changes of the earlier calls are
    // dropped.
    selection.Init(7);
    EXPECT_EQ(selection.GetCount(), 7);
    EXPECT_EQ(selection.GetCurrent(), 0);
    EXPECT_EQ(selection.GetChangedCount(), 0);
}

TEST(ModelFrameSelection, CopyTakesEverything)
{
    CFrameSelection source(4);
    SelectFrames(source, {1});
    ASSERT_EQ(source.SetCurrent(3), VE_SUCCESS);
    // The target starts with another size, so the copy must replace the count as well as the
    // flags.
    CFrameSelection copy(1);
    copy.CopyFrom(source);
    EXPECT_EQ(Selected(copy), (std::vector<int>{1}));
    EXPECT_EQ(copy.GetCurrent(), 3);
    EXPECT_EQ(copy.GetChangedCount(), source.GetChangedCount());
}

// The view side of a selection: a visible range and the requests it was given.
class RecordingOwner : public IFrameSelectionOwner
{
  public:
    void GetVisibleFrameRange(int* first, int* last) override
    {
        *first = m_nFirst;
        *last = m_nLast;
    }
    // Requests are only stored, so a test can check their number and order after a flush.
    void QueueStripRefresh(const StripRefresh& refresh) override { m_requests.push_back(refresh); }
    void RepaintWindow() override { ++m_nRepaints; }

    int m_nFirst = 0;
    // A last index below the first means that nothing is visible, the state an owner starts in
    // here.
    int m_nLast = -1;
    std::vector<StripRefresh> m_requests;
    int m_nRepaints = 0;
};

TEST(ModelFrameSelection, ChangesRecordResolvedIndices)
{
    CFrameSelection selection(5);
    ASSERT_EQ(selection.SetCurrent(2), VE_SUCCESS);
    // SetCurrent(2) was recorded too; flushing it lets the count below start from zero.
    selection.FlushChanges();
    // The code is stored as index 2, so a later move of current cannot change which frame is
    // repainted.
    ASSERT_EQ(selection.Select(FRAME_CURRENT, 1), VE_SUCCESS);
    ASSERT_EQ(selection.SetAnchor(4), VE_SUCCESS);
    // Setting the anchor, inserting and removing add no entries to the list. The pair of calls
    // leaves the count at 5 and current at 2.
    ASSERT_EQ(selection.InsertItems(1, 0), VE_SUCCESS);
    ASSERT_EQ(selection.RemoveItems(1, 0), VE_SUCCESS);
    // Moving current records the frame it leaves and the frame it reaches. Together with the
    // Select this gives 2, 2, 4, so the list may hold duplicates.
    ASSERT_EQ(selection.SetCurrent(4), VE_SUCCESS);
    ASSERT_EQ(selection.GetChangedCount(), 3);
    EXPECT_EQ(selection.GetChanged(0), 2);
    EXPECT_EQ(selection.GetChanged(1), 2);
    EXPECT_EQ(selection.GetChanged(2), 4);
}

TEST(ModelFrameSelection, FlushPostsOneRequestPerChangedVisibleFrame)
{
    CFrameSelection selection(20);
    RecordingOwner owner;
    owner.m_nFirst = 5;
    owner.m_nLast = 9;
    selection.SetOwner(&owner);
    ASSERT_EQ(selection.SetRange(3, 6, 1), VE_SUCCESS);
    // Frame 6 is now recorded twice but must lead to one request. Frames 3, 4 and 12 lie outside
    // the visible 5 to 9, which leaves requests for 5 and 6.
    ASSERT_EQ(selection.Toggle(6), VE_SUCCESS);
    ASSERT_EQ(selection.Select(12, 1), VE_SUCCESS);
    // Refresh flushes the changes and then asks for one repaint of the window; FlushChanges alone
    // does not.
    selection.Refresh();
    ASSERT_EQ(owner.m_requests.size(), 2u);
    EXPECT_EQ(owner.m_requests[0].frame, 5);
    EXPECT_EQ(owner.m_requests[1].frame, 6);
    EXPECT_EQ(owner.m_requests[0].kind, kStripRefreshSelection);
    EXPECT_EQ(owner.m_requests[0].value, 0);
    EXPECT_EQ(owner.m_nRepaints, 1);
    EXPECT_EQ(selection.GetChangedCount(), 0);
}

TEST(ModelFrameSelection, FlushWithNothingVisibleOrNoOwnerOnlyEmptiesTheList)
{
    CFrameSelection selection(3);
    RecordingOwner owner;
    selection.SetOwner(&owner);
    ASSERT_EQ(selection.Select(1, 1), VE_SUCCESS);
    selection.FlushChanges();
    EXPECT_TRUE(owner.m_requests.empty());
    EXPECT_EQ(selection.GetChangedCount(), 0);
    // With the owner detached the list is still emptied, so it cannot keep growing while no view
    // is attached. The repaint count stays 0.
    selection.SetOwner(nullptr);
    ASSERT_EQ(selection.Select(2, 1), VE_SUCCESS);
    selection.Refresh();
    EXPECT_EQ(selection.GetChangedCount(), 0);
    EXPECT_EQ(owner.m_nRepaints, 0);
}

TEST(ModelFrameSelection, ArraysGrowByTheirStep)
{
    CSelectionArray<BYTE> automatic;
    automatic.SetSize(1);
    // Without a set step the array adds some room. The sizes fit a step of an eighth of the old
    // size and at least 4: one element gets 4, and 101 after 100 gets 100 + 12 = 112. A jump
    // beyond the step, as to 100, allocates just what is asked for.
    EXPECT_EQ(automatic.GetAllocated(), 4);
    automatic.SetSize(100);
    EXPECT_EQ(automatic.GetAllocated(), 100);
    automatic.SetSize(101);
    EXPECT_EQ(automatic.GetAllocated(), 112);
    EXPECT_EQ(automatic[100], 0);
    // Size 0 releases the storage instead of keeping it for later growth.
    automatic.SetSize(0);
    EXPECT_EQ(automatic.GetAllocated(), 0);
    EXPECT_EQ(automatic.GetData(), nullptr);
    CSelectionArray<int32_t> stepped;
    // A set step replaces the automatic one, so 3 elements get room for 10.
    stepped.SetGrowBy(10);
    stepped.SetSize(3);
    EXPECT_EQ(stepped.GetAllocated(), 10);
}

} // namespace
