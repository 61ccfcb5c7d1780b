// The animation document: progress positions and ownership of the bar, Escape, the busy counter
// and its guard, the handlers refusing while busy, close handling with the temporary file, the
// undo pattern with its budget and the modified flag.
#include "document_test_support.h"
#include "shell_test_support.h"

#include <shell/document_classes.h>
#include <shell/document_ids.h>
#include <shell/frame_strip_ids.h>
#include <shell/shell_ids.h>

#include <nuvel.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace shell_test {
namespace {

using kinemo::testing::MessageBoxCall;
using kinemo::testing::ScopedMessageBoxResponder;

// Holds the Escape key down or up for one scope. The destructor lets it go, so a later Update does
// not read a key left down as a cancel.
struct EscapeKey
{
    explicit EscapeKey(bool down) { kinemo::testing::SetKeyStateForTesting(VK_ESCAPE, down); }
    ~EscapeKey() { kinemo::testing::SetKeyStateForTesting(VK_ESCAPE, false); }
};

// A document on three frames with a strip selecting frames 0 and 2.
class ShellDocument : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        EnsureMemoryLibrary();
        m_doc = new TestDoc;
        // The fixture deletes it; a test that closes it says so.
        m_doc->m_bAutoDelete = FALSE;
        MakeFrames(m_doc->FrameSet(), 3);
        m_strip.m_selection.Init(3);
        m_strip.m_selection.Select(0, 1);
        m_strip.m_selection.Select(2, 1);
        m_doc->strip = &m_strip;
        // Takes the prepared frames as the saved state, so IsModified starts out false and a test
        // sees just its own changes.
        m_doc->MarkSaved();
    }
    // A test that hands the document to OnCloseDocument sets m_doc to null first; deleting null
    // does nothing.
    void TearDown() override { delete m_doc; }

    CWinApp m_app;
    RecordingDisplay m_display;
    FakeStripView m_strip;
    TestDoc* m_doc = nullptr;
};

TEST(ShellProgress, PositionOfPhasesAndSteps)
{
    struct Row
    {
        int step, steps, phase, phases, position;
    };
    const Row rows[] = {
        {25, 50, 1, 2, 75}, // 50 + 50 x 25 / 50
        {5, 10, 0, 3, 16},  // 0 + 33 x 5 / 10
        {10, 10, 2, 3, 99}, // 66 + 33: the divisions in their order lose a point
        {3, 4, 0, 0, 75},   // a single phase
        {7, 0, 0, 0, 0},    // no steps: no percentage
    };
    // The divisions are whole-number ones, done in the order of the formula. For step 5 of 10 in
    // the first of three phases, 100 / 3 is 33 and 33 x 5 / 10 is 16. A phase count of 0 gives the
    // whole 100 to one phase.
    for (const Row& row : rows) {
        ProgressRecord record;
        record.SetStep(row.step);
        record.SetSteps(row.steps);
        record.phase = row.phase;
        record.phases = row.phases;
        EXPECT_EQ(ProgressPosition(record), row.position) << row.step << "/" << row.steps;
    }
}

TEST_F(ShellDocument, UnchangedUpdateIsSkippedButEscapeStillCancels)
{
    ProgressRecord record;
    CAnimationDoc::SetupProgress(&record, 10, "Working", 0, m_doc, 0);
    EXPECT_EQ(m_display.owner, m_doc);
    EXPECT_EQ(m_display.events, (std::vector<std::string>{"begin Working"}));
    record.SetStep(4);
    EXPECT_EQ(record.Update(), 0);
    // The 0 comes from the setup and the 40 from step 4 of 10.
    EXPECT_EQ(m_display.positions, (std::vector<int>{0, 40}));
    EXPECT_EQ(record.Update(), 0); // nothing changed: the bar is left alone
    EXPECT_EQ(m_display.positions.size(), 2u);
    {
        // The key is down for this block alone. The cancel at step 5 therefore comes from the
        // record, which remembers it, and not from the keyboard.
        EscapeKey escape(true);
        EXPECT_EQ(record.Update(), 1);
    }
    EXPECT_EQ(record.cancelled, 1);
    EXPECT_EQ(m_doc->GetProgress().cancelled, 1);
    record.SetStep(5);
    EXPECT_EQ(record.Update(), 1); // stays cancelled
    // A null text ends the progress: the bar loses its owner and the document's text is emptied.
    CAnimationDoc::ProgressTextCallback(&record, nullptr);
    EXPECT_EQ(m_display.owner, nullptr);
    EXPECT_EQ(m_display.events.back(), "end");
    EXPECT_TRUE(m_doc->GetProgressText().IsEmpty());
}

TEST_F(ShellDocument, OnlyTheFirstOwnerDrivesTheBar)
{
    TestDoc* second = new TestDoc;
    ProgressRecord first;
    ProgressRecord other;
    CAnimationDoc::SetupProgress(&first, 4, "First", 0, m_doc, 0);
    CAnimationDoc::SetupProgress(&other, 4, "Second", 0, second, 0);
    EXPECT_EQ(m_display.owner, m_doc);
    other.SetStep(2);
    // Without the bar an update still returns 0, so the work goes on; it merely shows nothing. The
    // positions below hold the first document's 0 and 25, with no 50 from this one.
    EXPECT_EQ(other.Update(), 0);
    first.SetStep(1);
    EXPECT_EQ(first.Update(), 0);
    EXPECT_EQ(m_display.positions, (std::vector<int>{0, 25}));
    EXPECT_EQ(m_display.events, (std::vector<std::string>{"begin First"}));
    // The first one ends: the next update of the other takes the bar.
    m_doc->SetProgressText(&first, nullptr);
    other.SetStep(3);
    EXPECT_EQ(other.Update(), 0);
    EXPECT_EQ(m_display.owner, second);
    // Step 3 of 4. Taking the bar over happens within an ordinary update, with no second setup.
    EXPECT_EQ(m_display.positions.back(), 75);
    delete second;
    EXPECT_EQ(m_display.owner, nullptr); // a document that is gone owns nothing
}

TEST_F(ShellDocument, RefreshTakesTheBarBackWithTheLastPosition)
{
    ProgressRecord record;
    CAnimationDoc::SetupProgress(&record, 4, "Working", 0, m_doc, 0);
    record.SetStep(3);
    record.Update();
    m_display.owner = nullptr; // another document's view was activated meanwhile
    // Cleared so that the comparison below sees just what the refresh itself sends.
    m_display.events.clear();
    m_doc->RefreshProgressDisplay();
    EXPECT_EQ(m_display.owner, m_doc);
    EXPECT_EQ(m_display.events, (std::vector<std::string>{"begin Working"}));
    EXPECT_EQ(m_display.positions.back(), 75);
    // Once the progress has ended, a refresh must not claim the bar again: the owner stays null
    // and the last event is the end.
    m_doc->SetProgressText(&record, nullptr);
    m_doc->RefreshProgressDisplay();
    EXPECT_EQ(m_display.owner, nullptr);
    EXPECT_EQ(m_display.events.back(), "end");
}

// The window text changes when the posted message is dispatched, and nothing here runs a message
// loop except the update. Reading "after" therefore shows that Update handles waiting messages.
// The posted pointer is to a string literal, which is still valid at that time.
TEST_F(ShellDocument, UpdatesDispatchWaitingMessages)
{
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, AfxRegisterWndClass(0), "pump", WS_POPUP, CRect(0, 0, 10, 10),
                                nullptr, 0));
    ProgressRecord record;
    CAnimationDoc::SetupProgress(&record, 2, nullptr, 0, m_doc, 0);
    ::SetWindowTextA(window.m_hWnd, "before");
    ::PostMessageA(window.m_hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("after"));
    record.SetStep(1);
    EXPECT_EQ(record.Update(), 0);
    CString text;
    window.GetWindowText(text);
    EXPECT_STREQ(text, "after");
    window.DestroyWindow();
}

TEST_F(ShellDocument, BusyCounterNestsEndsAtZeroAndTheGuardEndsOnExceptions)
{
    // Ending without a matching begin returns 0 and must not push the counter below zero, or the
    // next begin would leave the document looking idle.
    EXPECT_EQ(m_doc->EndDocumentBusy(), 0);
    EXPECT_FALSE(m_doc->IsDocumentBusy());
    m_doc->BeginDocumentBusy();
    m_doc->BeginDocumentBusy();
    // The result tells whether there was a level to end, not how many are left. After two begins
    // the calls return 1, 1 and 0, and the document is still busy after the first of them.
    EXPECT_EQ(m_doc->EndDocumentBusy(), 1);
    EXPECT_TRUE(m_doc->IsDocumentBusy());
    EXPECT_EQ(m_doc->EndDocumentBusy(), 1);
    EXPECT_EQ(m_doc->EndDocumentBusy(), 0);
    // The callback throws while the document is busy. The exception must come through to the
    // caller, and the busy state must be gone afterwards, or each later command would be refused.
    EXPECT_THROW(
        m_doc->RunFrameCommand({}, &m_strip.m_selection,
                               []() -> VeloqErrorCode { throw std::runtime_error("inside"); }),
        std::runtime_error);
    EXPECT_FALSE(m_doc->IsDocumentBusy());
    EXPECT_THROW(
        m_doc->RunWithCallbacks(
            0, 0, [](ProgressRecord*) -> VeloqErrorCode { throw std::runtime_error("inside"); }),
        std::runtime_error);
    EXPECT_FALSE(m_doc->IsDocumentBusy());
}

TEST_F(ShellDocument, HandlersRefuseWhileBusy)
{
    // Values that differ from the document's, so that a properties handler that ran in spite of
    // the busy state would alter the fingerprint.
    m_doc->dialogValues.title = "changed";
    m_doc->frameDelay = 55;
    std::string frames = Fingerprint(m_doc->FrameSet());
    std::string selection = Fingerprint(m_strip.m_selection);
    m_doc->BeginDocumentBusy();
    m_doc->SelectAllFrames();
    m_doc->SelectNoFrames();
    m_doc->ReverseFrames();
    m_doc->EditAnimationProperties();
    m_doc->EditFrameProperties();
    // The callback would return success, so the busy code can only come from the refusal before
    // it.
    EXPECT_EQ(m_doc->RunFrameCommand({}, &m_strip.m_selection, []() { return VE_SUCCESS; }),
              VE_FUNCTION_BUSY);
    // With a null callback the check must come before the call, as there is nothing to call.
    EXPECT_EQ(m_doc->RunWithCallbacks(0, 0, nullptr), VE_FUNCTION_BUSY);
    EXPECT_FALSE(m_doc->UndoStep(&m_strip.m_selection));
    EXPECT_EQ(m_doc->dialogRuns, 0);
    EXPECT_EQ(Fingerprint(m_doc->FrameSet()), frames);
    EXPECT_EQ(Fingerprint(m_strip.m_selection), selection);
    EXPECT_EQ(m_strip.repaints, 0);
    // Every update handler disables.
    struct StateUI : CCmdUI
    {
        // Starts enabled, so a false afterwards means that the handler itself called Enable with
        // FALSE.
        BOOL enabled = TRUE;
        void Enable(BOOL on) override { enabled = on; }
    };
    for (UINT id : {ID_FRAMES_SELECT_ALL, ID_FRAMES_SELECT_NONE, ID_FRAMES_REVERSE,
                    ID_ANIMATION_PROPERTIES, ID_FRAME_PROPERTIES, ID_SHOW_PLAYBACK}) {
        StateUI ui;
        ui.m_nID = id;
        // The true result shows that a handler took the update request; without it a command
        // nobody handles could pass unnoticed.
        EXPECT_TRUE(m_doc->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr)) << id;
        EXPECT_FALSE(ui.enabled) << id;
    }
    m_doc->EndDocumentBusy();

    // Not busy: they act.
    m_doc->ReverseFrames();
    // The same calls now take effect, which shows that the busy counter held them back and not the
    // state of the fixture.
    EXPECT_NE(Fingerprint(m_doc->FrameSet()), frames);
    m_doc->SelectAllFrames();
    EXPECT_EQ(m_strip.m_selection.CountSelected(), 3);
    m_doc->SelectNoFrames();
    EXPECT_EQ(m_strip.m_selection.CountSelected(), 0);
}

TEST_F(ShellDocument, AnimationPropertiesRecordUndoOnlyWhenAValueChanged)
{
    m_doc->FrameSet().SetLoopCount(0);
    m_doc->dialogKeepsValues = true; // OK without a change
    m_doc->EditAnimationProperties();
    EXPECT_EQ(m_doc->dialogRuns, 1);
    // OK with unchanged values counts as no edit: the dialog ran once, yet there is no undo step
    // and the document stays unmodified.
    EXPECT_EQ(m_doc->UndoHistory().GetUndoCount(), 0);
    EXPECT_FALSE(m_doc->IsModified());

    m_doc->dialogKeepsValues = false;
    // The count is stored because limitedLoops is set with it. Further down the flag is cleared
    // while loopCount stays 3, and the frame set then gets 0.
    m_doc->dialogValues.loopCount = 3;
    m_doc->dialogValues.limitedLoops = TRUE;
    m_doc->dialogValues.background = RGB(10, 20, 30);
    m_doc->dialogValues.transparent = TRUE;
    m_doc->dialogValues.title = "";
    m_doc->EditAnimationProperties();
    EXPECT_EQ(m_doc->FrameSet().GetLoopCount(), 3);
    EXPECT_EQ(m_doc->FrameSet().GetBackgroundColour(), RGB(10, 20, 30));
    ASSERT_EQ(m_doc->UndoHistory().GetUndoCount(), 1);
    EXPECT_EQ(m_doc->UndoHistory().GetUndoAction(0)->GetMenuStringId(),
              static_cast<UINT>(IDS_UNDO_ANIMATION_PROPERTIES));
    EXPECT_TRUE(m_doc->IsModified());
    // Loops for ever: the stored count is 0, the dialog shows 1 with the flag clear.
    m_doc->dialogValues.limitedLoops = FALSE;
    m_doc->EditAnimationProperties();
    EXPECT_EQ(m_doc->FrameSet().GetLoopCount(), 0);
    // Two edits need two undo steps. The first brings the loop count back to 3, the second to 0
    // and the background to its old value, which is also the saved state.
    ASSERT_TRUE(m_doc->UndoStep(&m_strip.m_selection));
    ASSERT_TRUE(m_doc->UndoStep(&m_strip.m_selection));
    EXPECT_EQ(m_doc->FrameSet().GetLoopCount(), 0);
    EXPECT_EQ(m_doc->FrameSet().GetBackgroundColour(), 0u);
    EXPECT_FALSE(m_doc->IsModified()); // back at the saved state
}

TEST_F(ShellDocument, FramePropertiesChangeEverySelectedFrame)
{
    m_doc->frameDelay = 42;
    m_doc->frameComment = "note";
    m_doc->EditFrameProperties();
    EXPECT_EQ(m_doc->FrameSet().GetFrameDelay(0), 42);
    // Frame 1 is not selected and keeps its delay of 20, while frames 0 and 2 take the new values.
    EXPECT_EQ(m_doc->FrameSet().GetFrameDelay(1), 20);
    EXPECT_STREQ(m_doc->FrameSet().GetFrameComment(2), "note");
    EXPECT_GT(m_display.refreshes, 0); // the panes show the new delays
    // One step takes back the edit on both selected frames.
    ASSERT_TRUE(m_doc->UndoStep(&m_strip.m_selection));
    EXPECT_EQ(m_doc->FrameSet().GetFrameDelay(0), 10);
    EXPECT_STREQ(m_doc->FrameSet().GetFrameComment(2), "frame 2");
}

// Frame Properties on the document's Edit menu and on the strip's context menu reach the
// document's command: both menus carry the number it handles.
TEST_F(ShellDocument, BothMenusOpenTheFrameProperties)
{
    for (UINT menuId : {UINT(IDR_STRIP_TEMPLATE), UINT(IDR_STRIP_MENU_SELECTED)}) {
        SCOPED_TRACE(menuId);
        CMenu menu;
        ASSERT_TRUE(menu.LoadMenu(menuId));
        UINT found = 0;
        // A lambda cannot name itself, so the recursion goes through a std::function captured by
        // reference. The search enters submenus and stops once an item has been found.
        std::function<void(HMENU)> search = [&](HMENU m) {
            for (int i = 0; i < ::GetMenuItemCount(m) && found == 0; ++i) {
                if (HMENU sub = ::GetSubMenu(m, i)) {
                    search(sub);
                    continue;
                }
                char text[100] = {};
                ::GetMenuStringA(m, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
                std::string plain;
                // Drops the mnemonic marks, so that a text such as "Frame &Properties" compares as
                // "Frame Properties".
                for (const char* c = text; *c; ++c)
                    if (*c != '&')
                        plain.push_back(*c);
                // Searching back from position 0 tests for a prefix, so dots or a shortcut after
                // the name do not matter.
                if (plain.rfind("Frame Properties", 0) == 0)
                    found = ::GetMenuItemID(m, i);
            }
        };
        search(menu.GetSafeHmenu());
        ASSERT_NE(found, 0u) << "no Frame Properties item";
        const int before = m_doc->dialogRuns;
        // Sends the number found in the menu, not a constant, so a menu item with a number the
        // document does not handle fails here.
        EXPECT_TRUE(m_doc->OnCmdMsg(found, CN_COMMAND, nullptr, nullptr));
        EXPECT_EQ(m_doc->dialogRuns, before + 1);
    }
}

TEST_F(ShellDocument, UndoPatternSavePointAndTheOversizedAction)
{
    FrameCommandInfo info;
    info.undoName = IDS_UNDO_INSERT_FRAMES;
    info.undoDescription = IDS_UNDO_INSERT_FRAMES_INFO;
    info.undoScope = kUndoAllFrames;
    auto insert = [this]() {
        return m_doc->FrameSet().InsertNewFrameAt(0) ? VE_SUCCESS : VE_OUT_OF_MEMORY;
    };
    EXPECT_EQ(m_doc->RunFrameCommand(info, &m_strip.m_selection, insert), VE_SUCCESS);
    EXPECT_TRUE(m_doc->IsModified());
    // Undo leads back to the saved state and clears the modified flag, and redo leaves that state
    // again. MarkSaved then moves the save point to the state with the inserted frame.
    ASSERT_TRUE(m_doc->UndoStep(&m_strip.m_selection));
    EXPECT_FALSE(m_doc->IsModified());
    ASSERT_TRUE(m_doc->RedoStep(&m_strip.m_selection));
    EXPECT_TRUE(m_doc->IsModified());
    m_doc->MarkSaved();
    EXPECT_FALSE(m_doc->IsModified());

    // A failed change records nothing and keeps the history.
    EXPECT_EQ(m_doc->RunFrameCommand(info, &m_strip.m_selection, []() { return VE_CANCELLED; }),
              VE_CANCELLED);
    // The one step is the insertion that was redone above; the cancelled command added nothing and
    // removed nothing.
    EXPECT_EQ(m_doc->UndoHistory().GetUndoCount(), 1);

    // An action the budget cannot hold: 102 shown, the command done, the history reset.
    m_doc->UndoHistory().SetBudget(16);
    std::vector<MessageBoxCall> boxes;
    ScopedMessageBoxResponder responder([&](const MessageBoxCall& call) {
        boxes.push_back(call);
        return IDOK;
    });
    int before = m_doc->FrameSet().GetFrameCount();
    EXPECT_EQ(m_doc->RunFrameCommand(info, &m_strip.m_selection, insert), VE_SUCCESS);
    // The change is kept although its undo step could not be. Going back past it is no longer
    // possible, which is why the undo and redo lists are both empty below.
    EXPECT_EQ(m_doc->FrameSet().GetFrameCount(), before + 1);
    ASSERT_EQ(boxes.size(), 1u);
    char text[300] = {};
    // The expected text is fetched from the library for the same error code, so the check does not
    // depend on its wording.
    VeloqLibErrorMessageReturned(VE_OUT_OF_MEMORY, text, sizeof text);
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(m_doc->UndoHistory().GetUndoCount(), 0);
    EXPECT_EQ(m_doc->UndoHistory().GetRedoCount(), 0);
    EXPECT_TRUE(m_doc->IsModified());

    // With undo off the history is reset and the document modified.
    m_doc->MarkSaved();
    // No step can be recorded now, so the modified flag must come from the command itself and not
    // from the undo history.
    m_doc->undoEnabled = false;
    EXPECT_EQ(m_doc->RunFrameCommand(info, &m_strip.m_selection, insert), VE_SUCCESS);
    EXPECT_TRUE(m_doc->IsModified());
}

TEST_F(ShellDocument, PaintingToolRecordsItsFrameBeforeTheStroke)
{
    std::string before = Fingerprint(m_doc->FrameSet());
    FrameCommandInfo info;
    info.undoName = IDS_UNDO_FRAME_PROPERTIES;
    info.undoDescription = IDS_UNDO_FRAME_PROPERTIES_INFO;
    info.undoScope = kUndoOneFrame;
    info.undoFrame = 1; // not among the selected frames
    // Must come before the painting, because the step has to hold the old pixels. A step recorded
    // after PaintPixel would restore the picture it was meant to undo.
    m_doc->RecordUndoStep(info, &m_strip.m_selection);
    PaintPixel(m_doc->FrameSet(), 1, 0, 2, 2, 9, 99);
    std::string after = Fingerprint(m_doc->FrameSet());
    // Makes sure that the painting changed something; otherwise the undo check below would pass
    // without proving anything.
    ASSERT_NE(after, before);
    EXPECT_TRUE(m_doc->IsModified());
    ASSERT_TRUE(m_doc->UndoStep(&m_strip.m_selection));
    EXPECT_EQ(Fingerprint(m_doc->FrameSet()), before);
    // The new pixels did not exist when the step was recorded, so redo depends on what undo saved
    // before it put the old ones back.
    ASSERT_TRUE(m_doc->RedoStep(&m_strip.m_selection));
    EXPECT_EQ(Fingerprint(m_doc->FrameSet()), after);
}

TEST_F(ShellDocument, PaletteResetAndMarkFrameRange)
{
    CPaletteBlock palette;
    RGBQUAD colours[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    // Two RGBQUAD entries of 4 bytes each make the 8 bytes.
    ASSERT_EQ(palette.SetByteSize(8), VE_SUCCESS);
    palette.SetEntries(colours);
    palette.Reset(TRUE);
    m_doc->FrameSet().SetGlobalPalette(&palette, 2);
    EXPECT_EQ(m_doc->FrameSet().GetPaletteMode(), 2);
    m_doc->ResetGlobalPalette();
    // The reset turns mode 2 into mode 6 and the colour count into -1. Marking a frame range
    // afterwards must leave that mode alone.
    EXPECT_EQ(m_doc->FrameSet().GetPaletteMode(), 6);
    EXPECT_EQ(m_doc->FrameSet().GetColorCount(), -1);
    m_doc->MarkFrameRange(1);
    EXPECT_EQ(m_doc->FrameSet().GetPaletteMode(), 6);
}

// Logs the calls in order. Begin notes whether the document is already busy, and Run whether the
// record it gets has a progress callback.
class FrameRangeRecorder : public IFrameRangeOperation
{
  public:
    std::vector<std::string> calls;
    VeloqErrorCode Begin(CAnimationDoc* document, CView*, int first) override
    {
        calls.push_back("begin " + std::to_string(first) +
                        (document->IsDocumentBusy() ? " busy" : ""));
        return VE_SUCCESS;
    }
    VeloqErrorCode Run(ProgressRecord* progress) override
    {
        calls.push_back(progress->m_pfnProgress ? "run" : "run without progress");
        return VE_SUCCESS;
    }
    void End() override { calls.push_back("end"); }
};

// Collects the hints of the document's view updates, so that their number and values can be
// compared.
class HintView : public CView
{
  public:
    std::vector<LPARAM> hints;
    void OnDraw(CDC*) override {}
    void OnUpdate(CView*, LPARAM hint, CObject*) override { hints.push_back(hint); }
};

TEST_F(ShellDocument, FrameRangeOperationRunsBusyThenRefreshesWithHint12)
{
    auto* view = new HintView;
    m_doc->AddView(view);
    FrameRangeRecorder operation;
    // Takes frame 0 out of the selection, leaving frame 2 as the first selected one; hence "begin
    // 2" in the log.
    m_strip.m_selection.Select(0, 0);
    EXPECT_EQ(m_doc->RunFrameRangeOperation(operation, view, m_strip.m_selection), VE_SUCCESS);
    EXPECT_EQ(operation.calls, (std::vector<std::string>{"begin 2 busy", "run", "end"}));
    // One hint in the list means a single refresh for the whole operation, not one for each stage.
    EXPECT_EQ(view->hints, (std::vector<LPARAM>{kHintFramesChanged}));
    EXPECT_TRUE(IsFramesChangedHint(0x24));
    EXPECT_FALSE(m_doc->IsDocumentBusy());
    // The fixture has switched m_bAutoDelete off, so losing its last view does not make the
    // document close and delete itself.
    m_doc->RemoveView(view);
    delete view;
}

TEST_F(ShellDocument, BusyDocumentRefusesEveryCloseAndTheTempFileGoesAfterTheDocument)
{
    std::vector<MessageBoxCall> boxes;
    ScopedMessageBoxResponder responder([&](const MessageBoxCall& call) {
        boxes.push_back(call);
        return IDOK;
    });
    m_doc->SetTitle("walk");
    m_doc->BeginDocumentBusy();
    // The frame argument is null, so the refusal cannot depend on which window asks. The message
    // names the document by its title.
    EXPECT_FALSE(m_doc->CanCloseFrame(nullptr)); // any frame, active or not
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("walk"), std::string::npos);
    m_doc->OnCloseDocument(); // File Close while busy: nothing happens
    EXPECT_TRUE(m_display.closing.empty());
    m_doc->EndDocumentBusy();

    std::string path = ScratchFolder("doc_close") + "temp.gif";
    std::ofstream(path) << "x";
    m_doc->SetTempFile(path.c_str());
    bool destroyed = false;
    bool fileAtDestruction = false;
    // The document reports its own end through these pointers to locals, as it can no longer be
    // asked once it is deleted.
    m_doc->destroyedFlag = &destroyed;
    m_doc->watchedPath = path;
    m_doc->watchedFileExisted = &fileAtDestruction;
    TestDoc* doc = m_doc;
    // Cleared before the close, because the document deletes itself there and TearDown would
    // otherwise delete it a second time.
    m_doc = nullptr;
    // Gives back the usual behaviour that the fixture turned off, in which OnCloseDocument ends by
    // deleting the document.
    doc->m_bAutoDelete = TRUE;
    doc->OnCloseDocument();
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(fileAtDestruction); // deleted after the document, not before
    EXPECT_EQ(m_display.closing.size(), 1u);
    EXPECT_FALSE(std::ifstream(path).good());
}

TEST_F(ShellDocument, OpenDocumentOnFramesTakesTheFramesOver)
{
    auto owned = std::make_unique<CMultiDocTemplate>(
        IDR_STRIP_TEMPLATE, RUNTIME_CLASS(CAnimationDoc), RUNTIME_CLASS(CMDIChildWnd),
        RUNTIME_CLASS(CFrameStripView));
    CMultiDocTemplate* pTemplate = owned.get();
    CMDIFrameWnd* frame = new CMDIFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300)));
    m_app.m_pMainWnd = frame;
    CFrameSet frames;
    MakeFrames(frames, 2);
    std::string fingerprint = Fingerprint(frames);
    CAnimationDoc* document = CAnimationDoc::OpenDocumentOnFrames(frames, pTemplate);
    ASSERT_NE(document, nullptr);
    // The frames are moved, not copied: the source is left empty and the document's fingerprint
    // equals the one taken before the call.
    EXPECT_EQ(frames.GetFrameCount(), 0);
    EXPECT_EQ(Fingerprint(document->FrameSet()), fingerprint);
    // The frames come from no file, so the new document counts as modified from the start.
    EXPECT_TRUE(document->IsModified());
    CFrameStripView* strip = document->FindFrameStripView();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->GetFrameSelection().GetCount(), 2); // the strip followed the new frames
    EXPECT_EQ(document->FindPlaybackView(), nullptr);
    document->SetModifiedFlag(FALSE);
    document->MarkSaved();
    document->OnCloseDocument();
    // Cleared before the window goes, so that the application does not keep a pointer to a frame
    // that deletes itself when destroyed.
    m_app.m_pMainWnd = nullptr;
    frame->DestroyWindow();
    // Handles leftover messages while the document template still exists.
    kinemo::testing::PumpUntilIdle();
}

// Keeps the playback view from running on real timers, so nothing advances while the windows are
// being counted.
class NoTimers : public IPlaybackTimerService
{
  public:
    void StartTimer(CWnd*, UINT) override {}
    void StopTimer(CWnd*) override {}
};

TEST_F(ShellDocument, ShowViewWindowActivatesAnExistingViewOrMakesOne)
{
    NoTimers timers;
    // The earlier service is kept and put back at the end, since timers is a local and must not
    // stay installed after the test.
    IPlaybackTimerService* previousTimers = SetPlaybackTimerService(&timers);
    auto strips = std::make_unique<CMultiDocTemplate>(
        IDR_STRIP_TEMPLATE, RUNTIME_CLASS(CAnimationDoc), RUNTIME_CLASS(CMDIChildWnd),
        RUNTIME_CLASS(CFrameStripView));
    auto playbacks = std::make_unique<CMultiDocTemplate>(
        IDR_PLAYBACK_TEMPLATE, RUNTIME_CLASS(CAnimationDoc), RUNTIME_CLASS(CMDIChildWnd),
        RUNTIME_CLASS(CPlaybackView));
    CMDIFrameWnd* frame = new CMDIFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300)));
    m_app.m_pMainWnd = frame;
    // A null path makes a new, empty document with its first strip window.
    auto* document = dynamic_cast<CAnimationDoc*>(strips->OpenDocumentFile(nullptr));
    ASSERT_NE(document, nullptr);
    MakeFrames(document->FrameSet(), 2);
    auto viewCount = [document]() {
        int count = 0;
        // GetNextView moves the position on and leaves it null after the last view, which ends the
        // loop.
        for (POSITION p = document->GetFirstViewPosition(); p != nullptr; ++count)
            document->GetNextView(p);
        return count;
    };
    CFrameWnd* stripFrame = document->FindFrameStripView()->GetParentFrame();
    // The document already has a strip, so its present frame is returned and the number of views
    // stays at 1.
    EXPECT_EQ(document->ShowViewWindow(strips.get(), RUNTIME_CLASS(CFrameStripView)), stripFrame);
    EXPECT_EQ(viewCount(), 1);
    CFrameWnd* playbackFrame =
        document->ShowViewWindow(playbacks.get(), RUNTIME_CLASS(CPlaybackView));
    ASSERT_NE(playbackFrame, nullptr);
    EXPECT_NE(playbackFrame, stripFrame);
    EXPECT_EQ(viewCount(), 2);
    ASSERT_NE(document->FindPlaybackView(), nullptr);
    // The first request made a second window; this one finds it and returns the same frame, so the
    // count stays at 2.
    EXPECT_EQ(document->ShowViewWindow(playbacks.get(), RUNTIME_CLASS(CPlaybackView)),
              playbackFrame);
    EXPECT_EQ(viewCount(), 2);
    // The setting is made on the document and must arrive in its playback view.
    document->SetPlaybackLabels(false);
    EXPECT_FALSE(document->FindPlaybackView()->GetShowFrameLabel());
    document->MarkSaved();
    document->SetModifiedFlag(FALSE);
    document->OnCloseDocument();
    m_app.m_pMainWnd = nullptr;
    frame->DestroyWindow();
    kinemo::testing::PumpUntilIdle();
    SetPlaybackTimerService(previousTimers);
}

} // namespace
} // namespace shell_test
