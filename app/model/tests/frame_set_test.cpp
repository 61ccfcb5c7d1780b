// The frame set: lookup, insertion and its current-frame rules, deletion, the 5000-frame limit,
// selected frames, layers for every frame, moving and copying between sets, palettes and the
// further operations the formats and dialogs call.
#include "frame_fixture.h"

#include <model/frame_selection.h>
#include <model/placed_image.h>

#include <vdibcore/status_control_block.h>

#include <cstring>
#include <string>

namespace {

using namespace model_test;

class ModelFrameSet : public FrameModelTest
{
};

TEST_F(ModelFrameSet, NewSetIsEmpty)
{
    CFrameSet set;
    EXPECT_EQ(set.GetFrameCount(), 0);
    // -1 means that there is no current frame. The same value marks a missing background index and
    // the colour count of a set without a palette below.
    EXPECT_EQ(set.GetCurrentFrame(), -1);
    EXPECT_EQ(set.GetWidth(), 0);
    EXPECT_EQ(set.GetBitDepth(), 24);
    EXPECT_EQ(set.GetTransparentFlag(), 1);
    EXPECT_EQ(set.GetBackgroundColour(), 0u);
    EXPECT_EQ(set.GetLayersPerFrame(), 1);
    EXPECT_EQ(set.GetLoopCount(), 0);
    EXPECT_EQ(set.GetGlobalPalette()->GetBackgroundIndex(), -1);
    // The array starts with room for 32 frames and has its own upper limit, which the tests with a
    // full set run into.
    EXPECT_EQ(set.GetFrames().GetCapacity(), 32);
    EXPECT_EQ(set.GetFrames().GetLimit(), 5000);
    EXPECT_TRUE(set.IsKindOf(RUNTIME_CLASS(CFrameSet)));
    EXPECT_EQ(set.GetFrame(0), nullptr);
    EXPECT_EQ(set.GetFrame(-1), nullptr);
    EXPECT_EQ(set.GetColorCount(0), -1);
}

TEST_F(ModelFrameSet, GetFrameOutsideTheFramesIsNull)
{
    CFrameSet set;
    FillSet(set, 3);
    EXPECT_EQ(set.GetFrame(-1), nullptr);
    EXPECT_EQ(set.GetFrame(3), nullptr);
    EXPECT_NE(set.GetFrame(2), nullptr);
    EXPECT_EQ(set.GetFrame(2)->GetOwner(), &set);
    // A frame points at the set's own format and holds no copy, so the set has to outlive its
    // frames and a moved frame has to be pointed at its new set.
    EXPECT_EQ(set.GetFrame(2)->GetImageFormat(), &set.GetFormat());
    EXPECT_EQ(set.SetFrameDelay(3, 5), VE_INVALID_PARAMETER);
    // Reading the delay of a missing frame gives 0, while writing it reports an error.
    EXPECT_EQ(set.GetFrameDelay(3), 0);
}

TEST_F(ModelFrameSet, InsertingAtTheCountAppendsAndPastItFails)
{
    CFrameSet set;
    FillSet(set, 2);
    CAnimFrame* appended = set.InsertNewFrameAt(2);
    ASSERT_NE(appended, nullptr);
    EXPECT_EQ(set.GetFrame(2), appended);
    // The count is 3 by now, so 3 would append and 4 would leave a gap.
    EXPECT_EQ(set.InsertNewFrameAt(4), nullptr);
    EXPECT_EQ(set.InsertNewFrameAt(-1), nullptr);
    EXPECT_EQ(set.GetFrameCount(), 3);
    // A refused insertion leaves the frame with the caller, so the unique_ptr keeps it until an
    // insertion succeeds.
    std::unique_ptr<CAnimFrame> loose(new CAnimFrame);
    EXPECT_EQ(set.InsertFrameAt(4, loose.get()), VE_INVALID_PARAMETER);
    EXPECT_EQ(loose->GetOwner(), nullptr);
    EXPECT_EQ(set.InsertFrameAt(3, nullptr), VE_INVALID_PARAMETER);
    ASSERT_EQ(set.InsertFrameAt(1, loose.get()), VE_SUCCESS);
    // From here on the set owns the frame. release() gives up the pointer without deleting;
    // otherwise the frame would be deleted twice.
    EXPECT_EQ(set.GetFrame(1), loose.release());
    EXPECT_EQ(set.GetFrame(1)->GetOwner(), &set);
}

struct CurrentCase
{
    int current;
    int insertAt;
    int expected;
};

class ModelFrameSetInsertCurrent : public ModelFrameSet,
                                   public testing::WithParamInterface<CurrentCase>
{
};

TEST_P(ModelFrameSetInsertCurrent, CurrentMovesWithItsFrame)
{
    const CurrentCase& c = GetParam();
    CFrameSet set;
    FillSet(set, 5);
    // Current is set after filling, so the insertions of FillSet have no part in the result.
    set.SetCurrentFrame(c.current);
    ASSERT_NE(set.InsertNewFrameAt(c.insertAt), nullptr);
    EXPECT_EQ(set.GetCurrentFrame(), c.expected);
}

// Inserting at or before the current frame moves the index up with it: 3 becomes 4 for positions 2
// and 3. Position 4 lies behind it and changes nothing. With no current frame the index stays -1.
INSTANTIATE_TEST_SUITE_P(Table, ModelFrameSetInsertCurrent,
                         testing::Values(CurrentCase{3, 2, 4}, CurrentCase{3, 3, 4},
                                         CurrentCase{3, 4, 3}, CurrentCase{-1, 0, -1},
                                         CurrentCase{0, 5, 0}));

struct DeleteCase
{
    int count;
    int current;
    int deleted;
    int expectedCurrent;
};

class ModelFrameSetDeleteCurrent : public ModelFrameSet,
                                   public testing::WithParamInterface<DeleteCase>
{
};

TEST_P(ModelFrameSetDeleteCurrent, CurrentGoesToTheFollower)
{
    const DeleteCase& c = GetParam();
    CFrameSet set;
    FillSet(set, c.count);
    set.SetCurrentFrame(c.current);
    // FillSet gives delays from 1 upwards, so a delay identifies a frame and 0 can stand for "no
    // follower".
    int follower = c.deleted + 1 < c.count ? set.GetFrame(c.deleted + 1)->GetDelay() : 0;
    ASSERT_EQ(set.DeleteFrame(c.deleted), VE_SUCCESS);
    EXPECT_EQ(set.GetFrameCount(), c.count - 1);
    EXPECT_EQ(set.GetCurrentFrame(), c.expectedCurrent);
    // Only when the current frame itself was deleted, and another came after it, must current now
    // show that follower.
    if (c.current == c.deleted && follower != 0) {
        EXPECT_EQ(set.GetFrame(set.GetCurrentFrame())->GetDelay(), follower);
    }
}

// Deleting current frame 3 of 5 keeps index 3, where the follower has moved. Deleting the last
// frame falls back to 3, and deleting the only one leaves -1. Removing a frame before current
// lowers the index from 3 to 2; one after it leaves it alone.
INSTANTIATE_TEST_SUITE_P(Table, ModelFrameSetDeleteCurrent,
                         testing::Values(DeleteCase{5, 3, 3, 3}, DeleteCase{5, 4, 4, 3},
                                         DeleteCase{1, 0, 0, -1}, DeleteCase{5, 3, 1, 2},
                                         DeleteCase{5, 1, 3, 1}));

TEST_F(ModelFrameSet, DeleteKeepsTheOrderAndRefusesBadIndices)
{
    CFrameSet set;
    FillSet(set, 4);
    EXPECT_EQ(set.DeleteFrame(4), VE_INVALID_PARAMETER);
    EXPECT_EQ(set.DeleteFrames(-1), VE_INVALID_PARAMETER);
    // Given one index, DeleteFrames deletes that one frame: the delay 2 at index 1 disappears and
    // the rest keep their order.
    ASSERT_EQ(set.DeleteFrames(1), VE_SUCCESS);
    EXPECT_EQ(Delays(set), (std::vector<int>{1, 3, 4}));
    // RemoveFrameAt takes the frame out without destroying it and hands it to the caller, hence
    // the delete at the end.
    CAnimFrame* removed = set.RemoveFrameAt(0);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->GetDelay(), 1);
    EXPECT_EQ(Delays(set), (std::vector<int>{3, 4}));
    EXPECT_EQ(set.RemoveFrameAt(2), nullptr);
    delete removed;
}

TEST_F(ModelFrameSet, TheFrameLimitIsFiveThousand)
{
    CFrameSet set;
    // One-pixel frames keep the memory for 5000 frames small.
    FillSet(set, CFrameSet::kFrameLimit, 1, 1);
    // An assertion inside FillSet returns only from the helper, so the count is checked here
    // before the limit is tested.
    ASSERT_EQ(set.GetFrameCount(), 5000);
    // Capacity grows ahead of the count but is held at the limit.
    EXPECT_EQ(set.GetFrames().GetCapacity(), 5000);
    EXPECT_EQ(set.InsertNewFrameAt(5000), nullptr);
    EXPECT_EQ(set.InsertCopyAt(10), nullptr);
    EXPECT_EQ(set.AppendCopyOfFrame(set.GetFrame(0)), VE_OUT_OF_MEMORY);
    std::unique_ptr<CAnimFrame> extra(new CAnimFrame);
    // The set refuses the frame and does not take it over; the unique_ptr deletes it.
    EXPECT_EQ(set.AppendFrame(extra.get()), VE_OUT_OF_MEMORY);
    EXPECT_EQ(set.GetFrameCount(), 5000);
}

TEST_F(ModelFrameSet, CopiesTakeTheirNeighbour)
{
    CFrameSet set;
    FillSet(set, 3);
    set.GetFrame(1)->SetComment("middle");
    // The copy is made from the frame before the position, here frame 1 with the delay 2.
    CAnimFrame* copy = set.InsertCopyAt(2);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Delays(set), (std::vector<int>{1, 2, 2, 3}));
    EXPECT_STREQ(copy->GetComment(), "middle");
    EXPECT_NE(copy->GetIdentity(), set.GetFrame(1)->GetIdentity());
    EXPECT_EQ(copy->GetLayers().GetCurrent(), 0);
    // A copied layer must point to the copy as its canvas; pointing to frame 1 would leave it
    // dangling once that frame is deleted.
    EXPECT_EQ(copy->GetLayers().GetEntry(0)->GetCanvas(), copy);
    // Position 0 has no frame before it, so a blank frame with the default delay 10 is made
    // instead.
    CAnimFrame* blank = set.InsertCopyAt(0);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->GetDelay(), 10);
    EXPECT_EQ(set.InsertCopyAt(6), nullptr);
    // The last frame, index 4 with delay 3, is copied to index 5.
    ASSERT_NE(set.InsertCopyAfter(4), nullptr);
    EXPECT_EQ(Delays(set), (std::vector<int>{10, 1, 2, 2, 3, 3}));

    CFrameSet empty;
    ShapeSet(empty, 2, 2);
    // In an empty set the index 7 is ignored and one frame is made, although a copy was asked for.
    ASSERT_NE(empty.InsertFrame(7, TRUE, TRUE), nullptr);
    EXPECT_EQ(empty.GetFrameCount(), 1);
    empty.GetFrame(0)->SetDelay(4);
    // The second argument asks for a copy and the third for the place after the index. From {4}, a
    // copy after 0 gives {4, 4}, a blank frame after 0 gives {4, 10, 4}, and a blank frame before
    // 0 gives {10, 4, 10, 4}.
    ASSERT_NE(empty.InsertFrame(0, TRUE, TRUE), nullptr);
    ASSERT_NE(empty.InsertFrame(0, FALSE, TRUE), nullptr);
    ASSERT_NE(empty.InsertFrame(0, FALSE, FALSE), nullptr);
    EXPECT_EQ(Delays(empty), (std::vector<int>{10, 4, 10, 4}));
}

TEST_F(ModelFrameSet, BlankFramesGetTheLayersPerFrameAndTheCurrentLayer)
{
    CFrameSet set;
    FillSet(set, 1);
    ASSERT_EQ(set.InsertLayerAt(1), VE_SUCCESS);
    set.SetCurrentLayer(1);
    CAnimFrame* frame = set.InsertNewFrameAt(1);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetLayerCount(), 2);
    EXPECT_EQ(frame->GetLayers().GetCurrent(), 1);
    // A new frame needs two layers here, and the budget allows one. The insertion must fail as a
    // whole and not add a frame with one layer.
    RefusingLayerFactory refusing(1);
    // Declared after the factory, the scope ends first and puts the earlier factory back while
    // this one still exists.
    ScopedLayerFactory scope(&refusing);
    EXPECT_EQ(set.InsertNewFrameAt(0), nullptr);
    EXPECT_EQ(set.GetFrameCount(), 2);
}

TEST_F(ModelFrameSet, DeleteSelectedFramesLeavesTheOthers)
{
    CFrameSet set;
    FillSet(set, 6);
    CFrameSelection selection(6);
    for (int i : {1, 3, 4})
        ASSERT_EQ(selection.Select(i, 1), VE_SUCCESS);
    // Indices 1, 3 and 4 hold the delays 2, 4 and 5, so 1, 3 and 6 remain. The indices refer to
    // the set before deletion, so the method must allow for the shift as frames go.
    set.DeleteSelectedFrames(&selection);
    EXPECT_EQ(Delays(set), (std::vector<int>{1, 3, 6}));
    // The selection is read and not changed: it still has three flags for six frames. Bringing it
    // into line with the set is the caller's task.
    EXPECT_EQ(selection.CountSelected(), 3);
}

struct TextLog : StatusControlBlock
{
    // The log derives from the control block, so the callbacks, which capture nothing, can cast
    // the block they receive back to the log.
    std::vector<std::string> texts;
    int steps = 0;
};

TEST_F(ModelFrameSet, ReverseSelectedFramesSwapsOverTheSelectedPositions)
{
    CFrameSet set;
    FillSet(set, 5);
    std::vector<FrameIdentity> before = Identities(set);
    CFrameSelection selection(5);
    for (int i : {0, 2, 3})
        ASSERT_EQ(selection.Select(i, 1), VE_SUCCESS);
    TextLog log;
    // A null text ends the operation. It is logged as "(end)", because a std::string cannot be
    // built from a null pointer.
    log.m_pfnText = [](StatusControlBlock* block, const char* text) {
        static_cast<TextLog*>(block)->texts.push_back(text ? text : "(end)");
    };
    // The answer asks to stop; the reversal finishes all the same.
    log.m_pfnProgress = [](StatusControlBlock* block) {
        ++static_cast<TextLog*>(block)->steps;
        return 1;
    };
    // The selected positions are paired from the outside in: 0 swaps with 3, while 2 is in the
    // middle and stays. Frames 1 and 4 are not selected and keep their places.
    set.ReverseSelectedFrames(&selection, &log);
    std::vector<FrameIdentity> after = Identities(set);
    EXPECT_EQ(after,
              (std::vector<FrameIdentity>{before[3], before[1], before[2], before[0], before[4]}));
    // The total counts the three selected frames. The single swap settles two of them, so the
    // position ends at 2 after one progress call.
    EXPECT_EQ(log.m_nTotal, 3);
    EXPECT_EQ(log.m_nPosition, 2);
    EXPECT_EQ(log.steps, 1);
    ASSERT_EQ(log.texts.size(), 2u);
    EXPECT_EQ(log.texts[1], "(end)");

    // The status block may be null. Reversing the same positions again restores the first order.
    set.ReverseSelectedFrames(&selection, nullptr);
    EXPECT_EQ(Identities(set), before);
}

TEST_F(ModelFrameSet, DeleteAllFramesKeepsTextsAndPalette)
{
    CFrameSet set;
    FillSet(set, 3, 5, 4);
    set.SetInfoText1("title");
    set.SetInfoText2("author");
    set.SetInfoText3("third");
    set.SetTransparentFlag(0);
    set.SetBackgroundColour(RGB(9, 9, 9));
    set.SetLoopCount(3);
    set.SetPaletteMode(2);
    // This raises the layers per frame to 2, so the reset to 1 below can be seen.
    ASSERT_EQ(set.InsertLayerAt(0), VE_SUCCESS);
    set.AddRemovedIndex(4);
    set.DeleteAllFrames();
    EXPECT_EQ(set.GetFrameCount(), 0);
    EXPECT_EQ(set.GetCurrentFrame(), -1);
    EXPECT_EQ(set.GetWidth(), 0);
    EXPECT_EQ(set.GetHeight(), 0);
    EXPECT_EQ(set.GetTransparentFlag(), 1);
    EXPECT_EQ(set.GetBackgroundColour(), 0u);
    EXPECT_EQ(set.GetLoopCount(), 0);
    EXPECT_EQ(set.GetLayersPerFrame(), 1);
    EXPECT_STREQ(set.GetInfoText1(), "title");
    EXPECT_STREQ(set.GetInfoText2(), "author");
    EXPECT_STREQ(set.GetInfoText3(), "third");
    // The palette mode and the removed indices outlive the frames, as do the three texts, while
    // size, background, transparency and loop count return to their starting values.
    EXPECT_EQ(set.GetPaletteMode(), 2);
    EXPECT_EQ(set.GetRemovedIndices().size(), 1u);
}

TEST_F(ModelFrameSet, InsertLayerAtGoesToEveryFrameOrNone)
{
    CFrameSet set;
    FillSet(set, 3);
    // Frames have one layer, so the valid positions are 0 and 1, the latter on top.
    EXPECT_EQ(set.InsertLayerAt(2), VE_INVALID_PARAMETER);
    EXPECT_EQ(set.InsertLayerAt(-1), VE_INVALID_PARAMETER);
    {
        // A budget of 2 for three frames lets the first two layers through and refuses the third.
        // The layers already added must then be taken back, or the frames would differ in layer
        // count.
        RefusingLayerFactory refusing(2);
        ScopedLayerFactory scope(&refusing);
        EXPECT_EQ(set.InsertLayerAt(0), VE_OUT_OF_MEMORY);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(set.GetFrame(i)->GetLayerCount(), 1) << i;
    EXPECT_EQ(set.GetLayersPerFrame(), 1);

    MemoryHandle original = set.GetFrame(0)->GetLayers().GetEntry(0)->GetImage();
    // The bytes are copied now, as the insertion below moves this layer to another index.
    std::vector<uint8_t> bytes = BlockBytes(original);
    ASSERT_EQ(set.InsertLayerAt(0), VE_SUCCESS);
    EXPECT_EQ(set.GetLayersPerFrame(), 2);
    for (int i = 0; i < 3; ++i) {
        CLayerList& layers = set.GetFrame(i)->GetLayers();
        ASSERT_EQ(layers.GetCount(), 2);
        EXPECT_EQ(layers.GetEntry(0)->GetIndex(), 0);
        EXPECT_EQ(layers.GetEntry(1)->GetIndex(), 1);
        // Current was 0 and follows its layer to 1, so the user's layer stays chosen when one is
        // put below it.
        EXPECT_EQ(layers.GetCurrent(), 1);
        EXPECT_EQ(layers.GetEntry(1)->GetCanvas(), set.GetFrame(i));
    }
    // The layer that was at 0 is now above the new one, with its picture.
    EXPECT_EQ(BlockBytes(set.GetFrame(0)->GetLayers().GetEntry(1)->GetImage()), bytes);
    ASSERT_EQ(set.InsertLayerAt(2), VE_SUCCESS);
    EXPECT_EQ(set.GetFrame(2)->GetLayerCount(), 3);
}

TEST_F(ModelFrameSet, TransferMovesFramesAndKeepsTheirIdentity)
{
    CFrameSet source;
    FillSet(source, 5);
    CFrameSet target;
    FillSet(target, 2);
    std::vector<FrameIdentity> moved = Identities(source);
    // TRUE places the frames after index 0, and the range 1 to 3 is inclusive. The delays 2, 3 and
    // 4 go between the target's 1 and 2.
    ASSERT_EQ(target.TransferFrames(TRUE, 0, &source, 1, 3), VE_SUCCESS);
    EXPECT_EQ(Delays(target), (std::vector<int>{1, 2, 3, 4, 2}));
    EXPECT_EQ(Delays(source), (std::vector<int>{1, 5}));
    // The frames themselves are moved, not copied, so their identities go with them while owner
    // and layer canvas must fit the target.
    EXPECT_EQ(target.GetFrame(1)->GetIdentity(), moved[1]);
    EXPECT_EQ(target.GetFrame(3)->GetIdentity(), moved[3]);
    EXPECT_EQ(target.GetFrame(2)->GetOwner(), &target);
    EXPECT_EQ(target.GetFrame(2)->GetLayers().GetEntry(0)->GetCanvas(), target.GetFrame(2));
    // FALSE places the frame before index 0. The source holds {1, 5} now, so the frame with delay
    // 1 moves.
    ASSERT_EQ(target.TransferFrames(FALSE, 0, &source, 0, 0), VE_SUCCESS);
    EXPECT_EQ(Delays(target).front(), 1);
    // One frame is left in the source, so index 1 is refused. So are position 9 in the target and
    // a transfer from a set into itself.
    EXPECT_EQ(target.TransferFrames(FALSE, 0, &source, 1, 1), VE_INVALID_PARAMETER);
    EXPECT_EQ(target.TransferFrames(FALSE, 9, &source, 0, 0), VE_INVALID_PARAMETER);
    EXPECT_EQ(target.TransferFrames(FALSE, 0, &target, 0, 0), VE_INVALID_PARAMETER);
    EXPECT_EQ(source.GetFrameCount(), 1);
}

TEST_F(ModelFrameSet, TransferIntoAFullSetLosesNothing)
{
    CFrameSet target;
    FillSet(target, CFrameSet::kFrameLimit - 1, 1, 1);
    CFrameSet source;
    FillSet(source, 3, 1, 1);
    std::vector<FrameIdentity> identities = Identities(source);
    // One place is free and two frames are asked for. The room is checked for the whole range, so
    // no frame leaves the source.
    EXPECT_EQ(target.TransferFrames(FALSE, 0, &source, 0, 1), VE_OUT_OF_MEMORY);
    EXPECT_EQ(target.GetFrameCount(), CFrameSet::kFrameLimit - 1);
    EXPECT_EQ(Identities(source), identities);
    // A single frame still fits and brings the target to exactly its limit.
    ASSERT_EQ(target.TransferFrames(FALSE, 0, &source, 2, 2), VE_SUCCESS);
    EXPECT_EQ(target.GetFrameCount(), CFrameSet::kFrameLimit);
    EXPECT_EQ(source.GetFrameCount(), 2);
}

TEST_F(ModelFrameSet, CopyFromMovesTheFramesAndCopiesTheSettings)
{
    CFrameSet other;
    FillSet(other, 3, 6, 5);
    other.SetInfoText1("t");
    other.SetInfoText2("a");
    other.SetLoopCount(4);
    other.SetExtraValue(77);
    other.SetBackgroundColour(RGB(1, 2, 3));
    other.SetTransparentFlag(0);
    other.GetGlobalPalette()->SetBackgroundIndex(5);
    std::vector<FrameIdentity> identities = Identities(other);
    CFrameSet set;
    FillSet(set, 2);
    // In spite of the name the frames are moved: the identities stay the same and the source ends
    // up empty. The settings are copied, and the two frames the target had are replaced.
    ASSERT_EQ(set.CopyFrom(other), VE_SUCCESS);
    EXPECT_EQ(Identities(set), identities);
    EXPECT_EQ(other.GetFrameCount(), 0);
    EXPECT_EQ(set.GetWidth(), 6);
    EXPECT_EQ(set.GetHeight(), 5);
    EXPECT_STREQ(set.GetInfoText1(), "t");
    EXPECT_STREQ(set.GetInfoText2(), "a");
    EXPECT_EQ(set.GetLoopCount(), 4);
    EXPECT_EQ(set.GetExtraValue(), 77);
    EXPECT_EQ(set.GetBackgroundColour(), RGB(1, 2, 3));
    EXPECT_EQ(set.GetTransparentFlag(), 0);
    EXPECT_EQ(set.GetGlobalPalette()->GetBackgroundIndex(), 5);
    // The moved frames pointed to the format of the other set and must now use this one's, or they
    // would dangle after that set is gone.
    EXPECT_EQ(set.GetFrame(0)->GetImageFormat(), &set.GetFormat());
}

TEST_F(ModelFrameSet, CopyingASetOntoItselfChangesNothing)
{
    CFrameSet set;
    FillSet(set, 3);
    // Taking over frames clears the target first, which for the same set would destroy the source.
    // All three calls refuse this.
    EXPECT_EQ(set.CopyFrom(set), VE_INVALID_PARAMETER);
    EXPECT_EQ(set.CopySettingsFrom(set), VE_INVALID_PARAMETER);
    EXPECT_EQ(set.CloneFrom(set), VE_INVALID_PARAMETER);
    EXPECT_EQ(set.GetFrameCount(), 3);
    CFrameSet other;
    // Copying settings from another set also drops the frames already here.
    ASSERT_EQ(set.CopySettingsFrom(other), VE_SUCCESS);
    EXPECT_EQ(set.GetFrameCount(), 0);
}

TEST_F(ModelFrameSet, ClonesAreIndependent)
{
    // The source lives on the heap so that it can be destroyed in the middle of the test.
    auto source = std::make_unique<CFrameSet>();
    FillSet(*source, 3, 4, 4);
    source->SetBitDepth(8);
    source->GetFrame(1)->SetComment("c");
    std::vector<uint8_t> image = BlockBytes(source->GetFrameImageHandle(1));
    CFrameSet clone;
    ASSERT_EQ(clone.CloneFrom(*source), VE_SUCCESS);
    ASSERT_EQ(clone.GetFrameCount(), 3);
    EXPECT_EQ(clone.GetBitDepth(), 8);
    EXPECT_NE(clone.GetFrameImageHandle(1), source->GetFrameImageHandle(1));
    EXPECT_EQ(source->GetFrameCount(), 3);
    // The clone is read after its source is gone, so frames, comments and pictures must not share
    // storage with it.
    source.reset();
    EXPECT_EQ(Delays(clone), (std::vector<int>{1, 2, 3}));
    EXPECT_STREQ(clone.GetFrameComment(1), "c");
    EXPECT_EQ(BlockBytes(clone.GetFrameImageHandle(1)), image);
    EXPECT_EQ(clone.GetFrame(2)->GetOwner(), &clone);
}

TEST_F(ModelFrameSet, TotalDurationAndMemoryUse)
{
    CFrameSet set;
    ShapeSet(set, 4, 4);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(set.InsertNewFrameAt(i), nullptr);
    // New frames have the delay 10 in hundredths of a second: 3 * 10 / 100 = 0.3.
    EXPECT_DOUBLE_EQ(set.GetTotalDuration(), 0.3);
    CMemoryUseRecord frame;
    set.GetFrame(0)->AddMemoryUse(&frame);
    CMemoryUseRecord record;
    // The three frames are blank and equal, so one measured frame times three, plus the set object
    // itself, gives the total.
    EXPECT_EQ(set.GetMemoryUse(&record), sizeof(CFrameSet) + 3 * frame.GetTotal());
}

TEST_F(ModelFrameSet, GlobalPaletteReachesEveryFrame)
{
    CFrameSet set;
    FillSet(set, 2);
    EXPECT_FALSE(set.UsesGlobalPalette(0));
    CPaletteBlock palette;
    // 16 bytes are four entries of four bytes, which is the colour count checked below.
    ASSERT_EQ(palette.SetByteSize(16), VE_SUCCESS);
    palette.GetEntryTable()[3] = {7, 8, 9, 0};
    palette.Reset(TRUE);
    set.SetGlobalPalette(&palette, 1);
    EXPECT_EQ(set.GetPaletteMode(), 1);
    EXPECT_EQ(set.GetColorCount(0), 4);
    // Entry 3 was written as blue 7, green 8, red 9, and it must arrive in the image palette of
    // the frames.
    EXPECT_EQ(set.GetFrame(1)->GetImage()->GetEntryTable()[3].rgbRed, 9);
    EXPECT_TRUE(set.UsesGlobalPalette(1));
    // The argument is a palette mode and not a frame index: the palette was set with mode 1, so
    // asking for 0 fails.
    EXPECT_FALSE(set.UsesGlobalPalette(0));
    // One frame that no longer uses the palette is enough to make the answer for the whole set
    // false, until the set marks its frames again.
    set.GetFrame(1)->MarkPaletteInUse(0);
    EXPECT_FALSE(set.UsesGlobalPalette(1));
    set.MarkGlobalPaletteInUse(1, 1);
    EXPECT_TRUE(set.UsesGlobalPalette(1));
    // A null palette clears the set's table and background index and empties the palettes of the
    // frames as well.
    set.SetGlobalPalette(nullptr, 0);
    EXPECT_EQ(set.GetColorCount(0), -1);
    EXPECT_EQ(set.GetGlobalPalette()->GetBackgroundIndex(), -1);
    EXPECT_EQ(set.GetFrame(0)->GetImagePaletteCount(), 0);

    CFrameSet empty;
    // With no frames to mark, the mode 3 must still be remembered by the set.
    empty.MarkGlobalPaletteInUse(1, 3);
    EXPECT_TRUE(empty.UsesGlobalPalette(3));
}

// A placed 2 x 2 white image, optionally with a mask of one value.
void PlaceWhite(CPlacedImage& placed, int width = 2, int height = 2, int maskValue = -1)
{
    MemoryHandle image =
        MakeDib({.width = width, .height = height, .bits = 24, .pixel = [](int64_t, int64_t) {
                     return 0xFFFFFFu;
                 }});
    // The handle is handed over by address, so nothing here frees it.
    ASSERT_EQ(placed.SetImageHandle(&image), VE_SUCCESS);
    // The default -1 means "no mask"; 0 is a real value that gives a fully transparent one, hence
    // the comparison with zero.
    if (maskValue >= 0) {
        MemoryHandle mask =
            MakeDib({.width = width,
                     .height = height,
                     .bits = 8,
                     .colours = test_dibs::GreyRamp(),
                     .pixel = [=](int64_t, int64_t) { return uint32_t(maskValue); }});
        ASSERT_EQ(placed.SetMaskHandle(&mask), VE_SUCCESS);
    }
}

struct ChoiceCase
{
    int choice;
    int index;
    // Where the pasted frame ends up in a set of three, or -1 for a refusal.
    int frame;
    // A paste into an existing frame or a refusal leaves 3, and an insertion gives 4.
    int count;
};

class ModelFrameSetFromImage : public ModelFrameSet, public testing::WithParamInterface<ChoiceCase>
{
};

TEST_P(ModelFrameSetFromImage, ChoiceDecidesTheFrame)
{
    const ChoiceCase& c = GetParam();
    CFrameSet set;
    FillSet(set, 3, 4, 4);
    CPlacedImage placed;
    PlaceWhite(placed, 2, 2, 255);
    CAnimFrame* out = nullptr;
    VeloqErrorCode code = set.InsertFrameFromImage(&placed, c.index, c.choice, FALSE, FALSE, &out);
    // The image is used up even when the call is refused, so this is checked before the branch. A
    // caller cannot try again with the same object.
    EXPECT_TRUE(placed.GetImage().IsEmpty());
    EXPECT_EQ(set.GetFrameCount(), c.count);
    if (c.frame < 0) {
        EXPECT_EQ(code, VE_INVALID_PARAMETER);
        EXPECT_EQ(out, nullptr);
        return;
    }
    ASSERT_EQ(code, VE_SUCCESS);
    EXPECT_EQ(out, set.GetFrame(c.frame));
    std::vector<uint8_t> pixels = BlockBytes(out->GetLayerImageHandle());
    // The 2 x 2 image lands at the top-left of a 4 x 4 frame: (1, 1) is its last pixel, and (2, 2)
    // is still background.
    EXPECT_EQ(test_dibs::PixelAt(pixels, 1, 1), 0xFFFFFFu);
    EXPECT_EQ(test_dibs::PixelAt(pixels, 2, 2), 0u);
    EXPECT_EQ(test_dibs::PixelAt(BlockBytes(out->GetLayerMaskHandle()), 0, 0), 255u);
}

// Choice 0 inserts at the front and ignores the index 9. Choice 1 inserts before the index and
// needs an existing frame, so 3 is refused. Choice 2 pastes into the frame and keeps the count.
// Choice 3 inserts after it and 4 appends. The unlisted 7 acts like 3: index 1 leads to 2.
INSTANTIATE_TEST_SUITE_P(Table, ModelFrameSetFromImage,
                         testing::Values(ChoiceCase{0, 9, 0, 4}, ChoiceCase{1, 2, 2, 4},
                                         ChoiceCase{1, 3, -1, 3}, ChoiceCase{2, 1, 1, 3},
                                         ChoiceCase{2, -1, -1, 3}, ChoiceCase{3, 0, 1, 4},
                                         ChoiceCase{4, 0, 3, 4}, ChoiceCase{7, 1, 2, 4}));

TEST_F(ModelFrameSet, ImagesCanBeFittedAndCentred)
{
    CFrameSet set;
    FillSet(set, 1, 8, 8);
    CPlacedImage placed;
    PlaceWhite(placed, 4, 2);
    CAnimFrame* out = nullptr;
    ASSERT_EQ(set.InsertFrameFromImage(&placed, 0, 2, FALSE, TRUE, &out), VE_SUCCESS);
    // Fitted to 8 x 4 keeping the aspect, at the top-left.
    std::vector<uint8_t> pixels = BlockBytes(out->GetLayerImageHandle());
    EXPECT_EQ(test_dibs::PixelAt(pixels, 7, 3), 0xFFFFFFu);
    EXPECT_EQ(test_dibs::PixelAt(pixels, 7, 4), 0u);

    // The first call emptied the placed image, so it is filled again.
    PlaceWhite(placed, 2, 2);
    // Index -1 appends. The 2 x 2 image starts at (8 - 2) / 2 = 3 and covers 3 and 4 in both
    // directions, so (2, 2) stays background.
    ASSERT_EQ(set.InsertFrameFromPlacedImage(&placed, -1, PLACE_CENTRED, FALSE, FALSE, &out),
              VE_SUCCESS);
    EXPECT_EQ(out, set.GetFrame(1));
    pixels = BlockBytes(out->GetLayerImageHandle());
    EXPECT_EQ(test_dibs::PixelAt(pixels, 3, 3), 0xFFFFFFu);
    EXPECT_EQ(test_dibs::PixelAt(pixels, 4, 4), 0xFFFFFFu);
    EXPECT_EQ(test_dibs::PixelAt(pixels, 2, 2), 0u);
    EXPECT_EQ(set.InsertFrameFromImage(nullptr, 0, 0, FALSE, FALSE, &out), VE_INVALID_PARAMETER);
}

TEST_F(ModelFrameSet, InsertFramesMakesOpaqueFramesForOpaqueAnimations)
{
    CFrameSet set;
    ShapeSet(set, 3, 3, RGB(0, 0, 255));
    set.SetTransparentFlag(0);
    CAnimFrame* first = set.InsertFrames(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(set.GetFrame(0), first);
    // With the transparent flag off a new frame must cover its whole area with the background
    // colour. With the flag on, as below, its mask starts at 0.
    EXPECT_EQ(test_dibs::PixelAt(BlockBytes(first->GetLayerMaskHandle()), 2, 2), 255u);
    EXPECT_EQ(test_dibs::PixelAt(BlockBytes(first->GetLayerImageHandle()), 2, 2), 0x0000FFu);
    set.SetTransparentFlag(1);
    CAnimFrame* second = set.InsertFrames(0);
    ASSERT_NE(second, nullptr);
    // In a filled set the new frame goes after index 0; the first call had no frame to follow and
    // used 0.
    EXPECT_EQ(set.GetFrame(1), second);
    EXPECT_EQ(test_dibs::PixelAt(BlockBytes(second->GetLayerMaskHandle()), 2, 2), 0u);
}

TEST_F(ModelFrameSet, InsertFramesFromCopiesAndKeepsTheSource)
{
    CFrameSet source;
    FillSet(source, 4);
    CFrameSet set;
    FillSet(set, 2);
    // As with TransferFrames, TRUE means after the index and the range is inclusive, but these are
    // copies with new identities and the source keeps its four frames.
    ASSERT_EQ(set.InsertFramesFrom(TRUE, 0, &source, 1, 2), VE_SUCCESS);
    EXPECT_EQ(Delays(set), (std::vector<int>{1, 2, 3, 2}));
    EXPECT_EQ(source.GetFrameCount(), 4);
    EXPECT_NE(set.GetFrame(1)->GetIdentity(), source.GetFrame(1)->GetIdentity());
    EXPECT_EQ(set.GetFrame(1)->GetOwner(), &set);
    // Copying a set into itself is allowed, unlike a transfer. The source frames shift as copies
    // go in before them, yet the result must be the old four frames twice.
    ASSERT_EQ(set.InsertFramesFrom(FALSE, 0, &set, 0, 3), VE_SUCCESS);
    EXPECT_EQ(Delays(set), (std::vector<int>{1, 2, 3, 2, 1, 2, 3, 2}));
    EXPECT_EQ(set.InsertFramesFrom(FALSE, 0, &source, 2, 4), VE_INVALID_PARAMETER);
    // The set has eight frames, so 7 is the last index that a frame can be placed after.
    EXPECT_EQ(set.InsertFramesFrom(TRUE, 8, &source, 0, 0), VE_INVALID_PARAMETER);

    CFrameSet target;
    ASSERT_EQ(source.CopyFrames(&target), VE_SUCCESS);
    EXPECT_EQ(Delays(target), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(source.CopyFrames(&source), VE_INVALID_PARAMETER);
}

TEST_F(ModelFrameSet, InsertFramesFromStopsBeforeTheLimit)
{
    CFrameSet set;
    FillSet(set, CFrameSet::kFrameLimit - 1, 1, 1);
    CFrameSet source;
    FillSet(source, 2, 1, 1);
    // Two frames do not fit in the one free place, and the call must not insert the first of them.
    // The single append after it uses that place.
    EXPECT_EQ(set.InsertFramesFrom(FALSE, 0, &source, 0, 1), VE_OUT_OF_MEMORY);
    EXPECT_EQ(set.GetFrameCount(), CFrameSet::kFrameLimit - 1);
    EXPECT_EQ(set.AppendNewFrame(source.GetFrame(0)), VE_SUCCESS);
    EXPECT_EQ(set.AppendNewFrame(source.GetFrame(0)), VE_OUT_OF_MEMORY);
}

TEST_F(ModelFrameSet, RectOperationFillsTheSelectedFrames)
{
    CFrameSet set;
    FillSet(set, 3, 4, 4);
    CFrameSelection selection(3);
    ASSERT_EQ(selection.Select(1, 1), VE_SUCCESS);
    FrameRectOperation fill;
    fill.colour = RGB(10, 20, 30);
    fill.selection = &selection;
    // The bottom edge 9 lies past the 4-pixel height and is cut off, so row 3 is still filled.
    // RGB(10, 20, 30) reads back as 0x0A141E.
    EXPECT_TRUE(set.RectOperation(&fill, {1, 1, 3, 9}));
    std::vector<uint8_t> pixels = BlockBytes(set.GetFrameImageHandle(1));
    EXPECT_EQ(test_dibs::PixelAt(pixels, 2, 3), 0x0A141Eu);
    EXPECT_EQ(test_dibs::PixelAt(pixels, 0, 0), 0u);
    // Filling also makes the mask opaque; the colour would otherwise stay invisible in a blank
    // frame. Frame 0 is not selected and stays as it was.
    EXPECT_EQ(test_dibs::PixelAt(BlockBytes(set.GetFrameMaskHandle(1)), 1, 1), 255u);
    EXPECT_EQ(test_dibs::PixelAt(BlockBytes(set.GetFrameImageHandle(0)), 2, 3), 0u);
    // A rectangle wholly outside the frames changes nothing and answers FALSE.
    EXPECT_FALSE(set.RectOperation(&fill, {10, 10, 12, 12}));
    FrameRectOperation clear;
    clear.kind = FrameRectOperation::kClear;
    // No selection is assigned to this operation, yet it reaches frame 1. Clearing sets the
    // coverage back to 0.
    EXPECT_TRUE(set.RectOperation(&clear, {0, 0, 4, 4}));
    EXPECT_EQ(test_dibs::PixelAt(BlockBytes(set.GetFrameMaskHandle(1)), 1, 1), 0u);
    EXPECT_FALSE(set.RectOperation(nullptr, {0, 0, 4, 4}));
}

TEST_F(ModelFrameSet, ForEachFrameImageVisitsUntilAnAnswer)
{
    CFrameSet set;
    FillSet(set, 3);
    std::vector<int> seen;
    // The visitor captures nothing, so it can be passed as a plain function; the list travels
    // through the context pointer.
    auto visit = [](void* context, int index, CAnimFrame* frame, MemoryHandle image,
                    MemoryHandle mask) {
        auto* list = static_cast<std::vector<int>*>(context);
        list->push_back(index);
        EXPECT_EQ(image, frame->GetLayerImageHandle());
        EXPECT_NE(mask, nullptr);
        // An answer other than VE_SUCCESS ends the walk and becomes the result, so frame 2 is not
        // visited.
        return index == 1 ? VE_CANCELLED : VE_SUCCESS;
    };
    EXPECT_EQ(set.ForEachFrameImage(visit, &seen), VE_CANCELLED);
    EXPECT_EQ(seen, (std::vector<int>{0, 1}));
    EXPECT_EQ(set.ForEachFrameImage(nullptr, nullptr), VE_INVALID_PARAMETER);
}

TEST_F(ModelFrameSet, ReadFromFileGoesThroughTheInstalledReader)
{
    CFrameSet set;
    EXPECT_EQ(set.ReadFromFile("a.kin", nullptr, FALSE), VE_UNKNOWN_FILE_TYPE);
    // The reader is shared by all sets, so the previous one is kept and put back at the end for
    // the tests that follow.
    FrameSetFileReader previous = SetFrameSetFileReader(
        [](CFrameSet* target, const char* path, StatusControlBlock*, BOOL firstOnly) {
            target->SetInfoText1(path);
            // The two results only show that the firstOnly argument reaches the reader and that
            // its answer comes back unchanged.
            return firstOnly ? VE_CANCELLED : VE_SUCCESS;
        });
    EXPECT_EQ(set.ReadFromFile("a.kin", nullptr, FALSE), VE_SUCCESS);
    EXPECT_STREQ(set.GetInfoText1(), "a.kin");
    EXPECT_EQ(set.ReadFromFile("a.kin", nullptr, TRUE), VE_CANCELLED);
    EXPECT_EQ(set.ReadFromFile("", nullptr, FALSE), VE_INVALID_PARAMETER);
    SetFrameSetFileReader(previous);
}

TEST_F(ModelFrameSet, PerFrameAccessorsReachTheCurrentLayer)
{
    CFrameSet set;
    FillSet(set, 1, 2, 2);
    ASSERT_EQ(set.SetFrameDelay(0, 25), VE_SUCCESS);
    EXPECT_EQ(set.GetFrameDelay(0), 25);
    ASSERT_EQ(set.SetFrameComment(0, "x"), VE_SUCCESS);
    EXPECT_STREQ(set.GetFrameComment(0), "x");
    MemoryHandle image = MakeDib({.width = 2, .height = 2, .bits = 24});
    // The frame takes over this very block, as the equal handle shows, so the test does not free
    // it.
    ASSERT_EQ(set.SetFrameImageHandle(0, image), VE_SUCCESS);
    EXPECT_EQ(set.GetFrameImageHandle(0), image);
    EXPECT_EQ(set.GetFrameImageHandle(1), nullptr);
    EXPECT_EQ(set.SetFrameImageHandle(1, image), VE_INVALID_PARAMETER);
    EXPECT_NE(set.GetFrameMaskHandle(0), nullptr);
    CImageFormat* format = set.GetCanvasFormat();
    EXPECT_EQ(format, &set.GetFormat());
    // The owner value is the address of the set in integer form, the same link that GetOwner gives
    // as a pointer.
    EXPECT_EQ(set.GetFrame(0)->GetOwnerValue(), reinterpret_cast<LONG_PTR>(&set));
}

} // namespace
