// The undo history on small animations: every kind of change undone to the byte and redone,
// groups, the memory budget, the menu texts and the save point.
#include "document_test_support.h"

#include <shell/document_ids.h>
#include <shell/undo_history.h>

#include <model/adjustment_layer.h>
#include <model/layer.h>

#include <gtest/gtest.h>

#include <functional>

namespace shell_test {
namespace {

// The starting state of the tests. Frames 0 and 2 are selected with frame 1 left out, so a capture
// of the selected frames has a gap in it; the current frame and the anchor differ, so mixing them
// up would show.
struct Fixture
{
    CFrameSet frames;
    CFrameSelection selection;

    explicit Fixture(int count = 3)
    {
        MakeFrames(frames, count);
        // Frame 2 also has an adjustment layer above its picture.
        auto* adjustment = new CAdjustmentLayer(4, 3, 24);
        adjustment->SetType(4);
        adjustment->Settings().brightness = 30;
        if (count > 2 && !frames.GetFrame(2)->AddLayer(adjustment))
            delete adjustment;
        // The selection takes its size from the set, so the frames have to exist before this.
        selection.Init(frames.GetFrameCount());
        selection.Select(0, 1);
        selection.Select(2, 1);
        selection.SetCurrent(2);
        selection.SetAnchor(0);
    }
};

// One kind of change and the scope to capture for it. The scope has to cover everything the change
// touches, because undo can bring back only what was captured.
struct UndoCase
{
    const char* name;
    unsigned scope;
    std::function<void(Fixture&)> change;
};

// Rows with kUndoSelectedFrames keep to frames 0 and 2, the ones Fixture selects. An ASSERT inside
// a row leaves only that lambda, not the test that called it.
const UndoCase kCases[] = {
    {"reverse", kUndoSelectedFrames,
     [](Fixture& f) { f.frames.ReverseSelectedFrames(&f.selection, nullptr); }},
    {"re-time", kUndoSelectedFrames,
     [](Fixture& f) {
         f.frames.SetFrameDelay(0, 77);
         f.frames.SetFrameComment(2, "changed");
     }},
    {"insert", kUndoAllFrames,
     [](Fixture& f) {
         // The set knows nothing of the selection here, so the selection is given its new entry by
         // hand. Undo then has to take both from four entries back to three.
         f.frames.InsertNewFrameAt(1);
         f.selection.InsertItems(1, 1);
         f.selection.Select(1, 1);
     }},
    {"delete", kUndoAllFrames,
     [](Fixture& f) {
         f.frames.DeleteSelectedFrames(&f.selection);
         // The selection drops the entries of the deleted frames, the higher index first: with
         // entry 0 gone, entry 2 would have become entry 1.
         f.selection.RemoveItems(1, 2);
         f.selection.RemoveItems(1, 0);
     }},
    {"resize", kUndoAllFrames | kUndoSettings,
     [](Fixture& f) {
         // Right and bottom are exclusive, so 3 - 1 leaves 2 x 2 pixels. The crop changes the size
         // of the set besides its frames, which is why the scope joins two flags.
         RECT rect = {1, 1, 3, 3};
         ASSERT_EQ(f.frames.CropFramesTo(rect, nullptr), VE_SUCCESS);
     }},
    {"layers", kUndoSelectedFrames,
     [](Fixture& f) {
         PaintPixel(f.frames, 0, 0, 1, 1, 200, 17);
         CLayer* layer = f.frames.GetFrame(2)->GetLayers().GetEntry(0);
         layer->SetOpacity(90);
         layer->SetBlendMode(3);
         layer->SetName("painted");
         // The rectangle is 4 x 3, like the adjustment layers made here, but starts at x = 1.
         RECT position = {1, 0, 5, 3};
         layer->SetPosition(position);
     }},
    {"adjustment layers", kUndoSelectedFrames,
     [](Fixture& f) {
         // Entry 0 is the picture and entry 1 the adjustment layer Fixture put above it; the cast
         // gives null if that order ever changes.
         auto* adjustment =
             dynamic_cast<CAdjustmentLayer*>(f.frames.GetFrame(2)->GetLayers().GetEntry(1));
         ASSERT_NE(adjustment, nullptr);
         adjustment->Settings().brightness = -12;
         adjustment->SetEnabled(false);
         auto* added = new CAdjustmentLayer(4, 3, 24);
         added->SetType(6);
         added->Settings().posterizeLevels = 3;
         // Frame 0 gains a layer, so undo has to restore the number of layers as well as their
         // settings. The frame owns the layer once AddLayer succeeds.
         ASSERT_TRUE(f.frames.GetFrame(0)->AddLayer(added));
     }},
    {"new layer everywhere", kUndoAllFrames,
     [](Fixture& f) { ASSERT_EQ(f.frames.InsertLayerAt(1), VE_SUCCESS); }},
    {"settings", kUndoSettings,
     [](Fixture& f) {
         // Touches no frame, so the settings flag alone must be enough to undo it.
         f.frames.SetLoopCount(5);
         f.frames.SetBackgroundColour(RGB(1, 2, 3));
         f.frames.SetTransparentFlag(0);
         f.frames.SetInfoText1("title");
         f.frames.SetInfoText3("third");
         f.frames.SetPaletteMode(6);
     }},
};

// Runs each row on a fresh fixture and history, comparing fingerprints of frames and selection
// after undo, redo and a second undo.
TEST(ShellUndoHistory, UndoRestoresEveryByteAndRedoTheChange)
{
    for (const UndoCase& c : kCases) {
        Fixture f;
        CUndoHistory history;
        std::string before = Fingerprint(f.frames);
        std::string selectionBefore = Fingerprint(f.selection);
        // Starts as a failure, so the success expected below proves that CreateAction set it.
        VeloqErrorCode code = VE_OPERATION_FAILED;
        // The action captures the state as it is now, so it has to be created before the change
        // runs.
        CUndoAction* action = history.CreateAction(IDS_UNDO_PASTE, IDS_UNDO_PASTE_INFO, f.frames,
                                                   &f.selection, c.scope, &code);
        ASSERT_NE(action, nullptr) << c.name;
        EXPECT_EQ(code, VE_SUCCESS);
        c.change(f);
        std::string after = Fingerprint(f.frames);
        std::string selectionAfter = Fingerprint(f.selection);
        // A row that changed nothing would pass every undo check below without testing anything.
        ASSERT_NE(after, before) << c.name;
        ASSERT_TRUE(history.Add(action, &f.selection));

        ASSERT_TRUE(history.Undo(f.frames, &f.selection)) << c.name;
        EXPECT_EQ(Fingerprint(f.frames), before) << c.name;
        EXPECT_EQ(Fingerprint(f.selection), selectionBefore) << c.name;
        // The action moves from one list to the other: the redo list holds the same pointer, not a
        // copy.
        EXPECT_EQ(history.GetUndoAction(0), nullptr);
        EXPECT_EQ(history.GetRedoAction(0), action);

        ASSERT_TRUE(history.Redo(f.frames, &f.selection)) << c.name;
        EXPECT_EQ(Fingerprint(f.frames), after) << c.name;
        EXPECT_EQ(Fingerprint(f.selection), selectionAfter) << c.name;
        // And back again: the swap holds both states.
        ASSERT_TRUE(history.Undo(f.frames, &f.selection));
        EXPECT_EQ(Fingerprint(f.frames), before) << c.name;
    }
}

// Two nested groups around two changes must act as one step. Afterwards an empty group and a
// refused one are closed on the same history, which by then holds that one step.
TEST(ShellUndoHistory, GroupUndoesAsOneAndAnEmptyOrDroppedGroupLeavesNothing)
{
    Fixture f;
    CUndoHistory history;
    std::string before = Fingerprint(f.frames);
    history.BeginGroup(IDS_UNDO_DRAG, IDS_UNDO_DRAG_INFO);
    // An open group already stands on the undo list as its newest entry, which is how the test
    // gets hold of it.
    auto* group = dynamic_cast<CUndoGroupAction*>(history.GetUndoAction(0));
    ASSERT_NE(group, nullptr);
    group->SetContext(nullptr, &f.selection);
    history.BeginGroup(IDS_UNDO_DRAG, IDS_UNDO_DRAG_INFO); // nested: one group
    history.Add(history.CreateAction(IDS_UNDO_DROP, IDS_UNDO_DROP_INFO, f.frames, &f.selection,
                                     kUndoAllFrames),
                &f.selection);
    f.frames.InsertNewFrameAt(0);
    // This capture is taken after the insertion and holds the set with the extra frame. Undo
    // therefore has to go through the members newest first, or this later state would overwrite
    // the restored one.
    history.Add(history.CreateAction(IDS_UNDO_DROP, IDS_UNDO_DROP_INFO, f.frames, &f.selection,
                                     kUndoSelectedFrames),
                &f.selection);
    f.frames.SetFrameDelay(0, 99);
    // Closes only the inner of the two BeginGroup calls; the group stays open until the second
    // EndGroup.
    history.EndGroup(true);
    EXPECT_TRUE(history.InGroup());
    EXPECT_FALSE(history.Undo(f.frames, &f.selection)); // not while the group is open
    history.EndGroup(true);
    EXPECT_FALSE(history.InGroup());
    ASSERT_EQ(history.GetUndoCount(), 1);
    // The menu shows the text given to the group, not the drop text of its members.
    EXPECT_EQ(history.GetUndoAction(0)->GetMenuStringId(), static_cast<UINT>(IDS_UNDO_DRAG));
    std::string after = Fingerprint(f.frames);
    ASSERT_TRUE(history.Undo(f.frames, &f.selection));
    EXPECT_EQ(Fingerprint(f.frames), before);
    ASSERT_TRUE(history.Redo(f.frames, &f.selection));
    EXPECT_EQ(Fingerprint(f.frames), after);

    // A group that recorded nothing disappears; one whose drop was refused resets the history,
    // since its changes were made and are now recorded nowhere.
    history.BeginGroup(IDS_UNDO_DRAG, IDS_UNDO_DRAG_INFO);
    history.EndGroup(true);
    EXPECT_EQ(history.GetUndoCount(), 1);
    history.BeginGroup(IDS_UNDO_DRAG, IDS_UNDO_DRAG_INFO);
    history.Add(history.CreateAction(IDS_UNDO_DROP, IDS_UNDO_DROP_INFO, f.frames, &f.selection,
                                     kUndoAllFrames),
                &f.selection);
    // Unlike the empty group above, this one takes everything with it: the earlier step that was
    // still undoable goes too, and the count falls from 1 to 0.
    history.EndGroup(false);
    EXPECT_EQ(history.GetUndoCount(), 0);
}

TEST(ShellUndoHistory, BudgetDropsTheOldestAndRefusesAnActionLargerThanItself)
{
    Fixture f;
    CUndoHistory history;
    uint64_t one = CUndoAction::MeasureCapture(f.frames, &f.selection, kUndoAllFrames);
    // Room for two and a half captures. The third action would need three, so the oldest is
    // dropped, and after four actions the two newest remain.
    history.SetBudget(one * 2 + one / 2);
    for (int i = 0; i < 4; ++i) {
        // The IDs only mark the order of creation: 5003 is the newest and 5002 the one before it.
        CUndoAction* action =
            history.CreateAction(5000 + i, 0, f.frames, &f.selection, kUndoAllFrames);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(history.Add(action, &f.selection));
        EXPECT_LE(history.GetMemoryUse(), history.GetBudget());
    }
    ASSERT_EQ(history.GetUndoCount(), 2);
    EXPECT_EQ(history.GetUndoAction(0)->GetMenuStringId(), 5003u);
    EXPECT_EQ(history.GetUndoAction(1)->GetMenuStringId(), 5002u);

    // One byte less than a single capture needs. Existing history shrinks to its newest action,
    // but a new capture of this size is refused with null and an error code.
    history.SetBudget(one - 1);
    EXPECT_EQ(history.GetUndoCount(), 1); // the newest stays while nothing else fits
    VeloqErrorCode code = VE_SUCCESS;
    EXPECT_EQ(history.CreateAction(1, 2, f.frames, &f.selection, kUndoAllFrames, &code), nullptr);
    EXPECT_EQ(code, VE_OUT_OF_MEMORY);
}

TEST(ShellUndoHistory, MenuTextsNameTheActionOrLeaveTheItem)
{
    Fixture f;
    CUndoHistory history;
    // A known text, to show that GetMenuText leaves the string alone when it returns false.
    CString text = "unchanged";
    EXPECT_FALSE(history.GetMenuText(ID_EDIT_UNDO, text));
    EXPECT_FALSE(history.GetMenuText(ID_EDIT_REDO, text));
    EXPECT_STREQ(text, "unchanged");
    history.Add(history.CreateAction(IDS_UNDO_REVERSE, IDS_UNDO_REVERSE_INFO, f.frames,
                                     &f.selection, kUndoSelectedFrames),
                &f.selection);
    // The expected text is built from the same string resources, so the test holds no wording of
    // its own.
    CString name;
    CString format;
    ASSERT_TRUE(name.LoadString(IDS_UNDO_REVERSE));
    ASSERT_TRUE(format.LoadString(IDS_UNDO_MENU));
    CString expected;
    expected.Format(format, static_cast<LPCSTR>(name));
    ASSERT_TRUE(history.GetMenuText(ID_EDIT_UNDO, text));
    EXPECT_STREQ(text, expected);
    EXPECT_FALSE(history.GetMenuText(ID_EDIT_REDO, text));
    // Moves the action to the redo list, so the same name now has to appear in the redo format.
    history.Undo(f.frames, &f.selection);
    ASSERT_TRUE(format.LoadString(IDS_REDO_MENU));
    expected.Format(format, static_cast<LPCSTR>(name));
    ASSERT_TRUE(history.GetMenuText(ID_EDIT_REDO, text));
    EXPECT_STREQ(text, expected);
    // Texts of one string block in two scripts: both found.
    CString about;
    // String resources are stored in blocks of 16 IDs; 5352 belongs to the block from 5344 to
    // 5359.
    EXPECT_TRUE(about.LoadString(5352)); // the About box's, in shell.rc
    EXPECT_TRUE(name.LoadString(IDS_UNDO_DROP));
}

// Being away from the save point depends on whether the current state is the saved one, not on how
// many steps are recorded. The test walks away from it and back, then loses it in three ways: a
// new change after an undo, a reset and the budget.
TEST(ShellUndoHistory, SavePointFollowsUndoRedoAndUnrecordedChanges)
{
    Fixture f;
    CUndoHistory history;
    // Records one undoable step. Frame 0 is selected and so within the captured scope, and adding
    // 1 to its delay makes each step a real change.
    auto record = [&]() {
        history.Add(history.CreateAction(1, 2, f.frames, &f.selection, kUndoSelectedFrames),
                    &f.selection);
        f.frames.SetFrameDelay(0, f.frames.GetFrameDelay(0) + 1);
    };
    history.SetSavePoint();
    EXPECT_FALSE(history.IsAwayFromSavePoint());
    record();
    EXPECT_TRUE(history.IsAwayFromSavePoint());
    history.Undo(f.frames, &f.selection);
    EXPECT_FALSE(history.IsAwayFromSavePoint());
    history.Redo(f.frames, &f.selection);
    history.SetSavePoint(); // saved after the change
    // Undoing past the save counts as a change too: the file now holds the newer state.
    history.Undo(f.frames, &f.selection);
    EXPECT_TRUE(history.IsAwayFromSavePoint());
    record(); // the saved state was the redo step: gone for good
    history.Undo(f.frames, &f.selection);
    EXPECT_TRUE(history.IsAwayFromSavePoint());
    history.SetSavePoint();
    history.Reset(); // a change nobody recorded
    EXPECT_TRUE(history.IsAwayFromSavePoint());

    // The oldest dropped by the budget takes the saved state with it.
    history.SetSavePoint();
    // Room for one capture but not two, so the second record drops the first. The saved state lies
    // two steps back and undo can go back only one.
    history.SetBudget(CUndoAction::MeasureCapture(f.frames, &f.selection, kUndoSelectedFrames) + 1);
    record();
    record();
    history.Undo(f.frames, &f.selection);
    EXPECT_TRUE(history.IsAwayFromSavePoint());
}

} // namespace
} // namespace shell_test
