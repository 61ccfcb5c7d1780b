/*
 * Drives the frame strip's editing commands against a real document and view, then checks frame
 * count, delays, selection and undo history. Most tests send WM_COMMAND to the view; the effect
 * commands then get a fake chooser from the installed factory, whose ready-made frames end up in
 * the document. The fixture's log links both sides: a test sets the result's length, answer and
 * mode in it before sending a command, and reads back which templates were asked for. Frames are
 * told apart by delay: a fresh document counts up from 10, effect results from 100 and pasted
 * frames from 200. Dialogs and message boxes are answered by scoped scripts, which must be in
 * place before the command that opens them.
 */
#include "shell_test_support.h"
#include "strip_test_support.h"
#include "view_test_support.h"

#include <shell/frame_sequence.h>
#include <shell/frame_strip_view.h>
#include <shell/main_frame.h>
#include <shell/shell_ids.h>
#include <shell/strip_edit_commands.h>

#include "resources/strip_commands_ids.h"

#include <effecthost/chooser_ids.h>

#include <model/frame.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace shell_test {
namespace {

using kinemo::testing::PumpUntilIdle;

// A chooser that answers a result of its own: frame 0 is the source's, frames 1..steps the
// rendered ones with delays 100 + i.
class CFakeChooser : public IEffectChooserRun
{
  public:
    // Shared by the test and the choosers made for it, which hold a pointer to it, so it has to
    // outlive them. Changes made between two commands take effect on the next chooser.
    struct Log
    {
        std::vector<UINT> templates;
        int steps = 5;
        INT_PTR answer = IDOK;
        bool replace = false;
    };
    // Builds the whole result at once, so steps must be set before the command is sent. With steps
    // = 5 it holds six frames with delays 100 to 105.
    CFakeChooser(UINT templateId, Log* log) : m_log(log)
    {
        log->templates.push_back(templateId);
        view_test::ShapeSet(m_result, 100, 80, 0, false);
        for (int i = 0; i <= log->steps; ++i)
            view_test::AddFrame(
                m_result, [](int64_t, int64_t) { return 0x00FF00u; }, nullptr, 100 + i);
    }
    int Prepare(CFrameSet*, CFrameSelection*) override { return 0; }
    INT_PTR Run() override { return m_log->answer; }
    // Hands out a pointer to a set the chooser still owns, so it is valid only while the chooser
    // lives. The range is inclusive and starts at 1, so the source's frame with delay 100 should
    // never reach the document; expected delays therefore begin at 101.
    void GetResult(CFrameSet** result, int* first, int* last) override
    {
        *result = &m_result;
        *first = 1;
        *last = m_log->steps;
    }
    bool ReplacesCurrent() const override { return m_log->replace; }

  private:
    Log* m_log;
    CFrameSet m_result;
};

// Gathers the selected indices into a set, so a test can compare the whole selection in one go and
// an extra selected frame fails as surely as a missing one.
std::set<int> Selected(const CFrameSelection& selection)
{
    std::set<int> indices;
    for (int i = 0; i < selection.GetCount(); ++i)
        if (selection.IsSelected(i))
            indices.insert(i);
    return indices;
}

class StripEditCommands : public StripDocumentTest
{
  protected:
    void SetUp() override
    {
        StripDocumentTest::SetUp();
        // The factory captures this fixture and passes out the address of its log, so it may not
        // stay installed beyond the test. The former factory is kept for TearDown.
        m_previous = SetEffectChooserFactory(
            [this](UINT id, CWnd*) { return std::make_unique<CFakeChooser>(id, &m_log); });
    }
    // Undoes SetUp in reverse: the factory goes back first, while the fixture it captured is still
    // whole, and then the document is torn down.
    void TearDown() override
    {
        SetEffectChooserFactory(m_previous);
        StripDocumentTest::TearDown();
    }
    // Index -1 with state 0 clears the whole selection before the listed frames are added. The
    // current frame is set on its own, apart from the selected ones.
    static void SelectOnly(CFrameStripView* view, std::vector<int> indices, int current)
    {
        CFrameSelection& selection = view->GetSelection();
        selection.SelectIndexOrAll(-1, 0);
        for (int i : indices)
            selection.Select(i, 1);
        selection.SetCurrent(current);
    }
    // The delays serve as frame identities: one comparison shows which frames are present and in
    // what order, without looking at pixels.
    std::vector<int> Delays()
    {
        std::vector<int> delays;
        for (int i = 0; i < m_document->FrameSet().GetFrameCount(); ++i)
            delays.push_back(m_document->FrameSet().GetFrameDelay(i));
        return delays;
    }

    CFakeChooser::Log m_log;
    EffectChooserFactory m_previous;
};

// Covers three placements of a result: after a current frame, at the end when there is none, and
// nowhere on Cancel. The steps build on each other, so the expected counts run 15, 10, 12, 12.
TEST_F(StripEditCommands, EffectResultGoesAfterTheCurrentFrameSelected)
{
    CFrameStripView* view = Open(10);
    ASSERT_NE(view, nullptr);
    SelectOnly(view, {2}, 2);
    view->SendMessage(WM_COMMAND, ID_FRAME_INSERT_TRANSITION, 0);
    ASSERT_EQ(m_document->FrameSet().GetFrameCount(), 15);
    EXPECT_EQ(Selected(view->GetSelection()), (std::set<int>{3, 4, 5, 6, 7}));
    EXPECT_EQ(view->GetCurrentFrame(), 3);
    // The five new frames follow index 2 (delay 12) and take indices 3 to 7; the old index 3
    // (delay 13) moves to 8.
    EXPECT_EQ(Delays(),
              (std::vector<int>{10, 11, 12, 101, 102, 103, 104, 105, 13, 14, 15, 16, 17, 18, 19}));
    EXPECT_FALSE(m_document->IsDocumentBusy());
    // One undo step takes it all back.
    ASSERT_TRUE(m_document->UndoStep(&view->GetSelection()));
    EXPECT_EQ(m_document->FrameSet().GetFrameCount(), 10);

    // No current frame: after the last.
    view->GetSelection().SelectIndexOrAll(-1, 0);
    // The undo brought back ten frames, so appending two puts them at indices 10 and 11.
    view->GetSelection().SetCurrent(-1);
    m_log.steps = 2;
    view->SendMessage(WM_COMMAND, ID_FRAME_INSERT_TEXT_EFFECT, 0);
    ASSERT_EQ(m_document->FrameSet().GetFrameCount(), 12);
    EXPECT_EQ(Selected(view->GetSelection()), (std::set<int>{10, 11}));
    EXPECT_EQ(m_document->FrameSet().GetFrameDelay(10), 101);
    // Cancelled: nothing.
    m_log.answer = IDCANCEL;
    view->SendMessage(WM_COMMAND, ID_FRAME_INSERT_TRANSITION, 0);
    EXPECT_EQ(m_document->FrameSet().GetFrameCount(), 12);
    // A chooser is made before its answer is known, so the cancelled run leaves its template here
    // too.
    EXPECT_EQ(m_log.templates, (std::vector<UINT>{125, 135, 125}));
}

// With a budget too small for any action, the commands differ: the transition goes in silently
// without an undo step, while the other two refuse with a message and leave the frames alone.
TEST_F(StripEditCommands, WithoutAnUndoStepEachTemplateDoesItsOwnThing)
{
    CFrameStripView* view = Open(4);
    ASSERT_NE(view, nullptr);
    // No action fits the history's budget.
    m_document->UndoHistory().SetBudget(1);
    struct Case
    {
        UINT command;
        int added;
        // Null means no box may appear. "5435" marks a string resource to load for the comparison;
        // other text is looked for as it stands.
        const char* message;
    } cases[] = {
        {ID_FRAME_INSERT_TRANSITION, 5, nullptr},
        {ID_FRAME_INSERT_TEXT_EFFECT, 0, "5435"},
        {ID_FRAME_INSERT_ONE_IMAGE, 0, "Not enough memory"},
    };
    for (const Case& c : cases) {
        // An insertion moves the selection to the new frames, so each case starts again from frame
        // 0.
        SelectOnly(view, {0}, 0);
        std::vector<std::string> messages;
        kinemo::testing::ScopedMessageBoxResponder boxes(
            [&](const kinemo::testing::MessageBoxCall& call) {
                messages.push_back(call.text);
                return IDOK;
            });
        // Read afresh for each case, because the transition already grows the document from 4
        // frames to 9.
        int before = m_document->FrameSet().GetFrameCount();
        view->SendMessage(WM_COMMAND, c.command, 0);
        EXPECT_EQ(m_document->FrameSet().GetFrameCount(), before + c.added) << c.command;
        if (c.message) {
            CString expected = c.message;
            if (expected == "5435")
                expected.LoadString(5435);
            ASSERT_EQ(messages.size(), 1u) << c.command;
            // A substring search, so the box may wrap the expected text in more words.
            EXPECT_NE(messages[0].find(static_cast<LPCSTR>(expected)), std::string::npos)
                << messages[0];
        } else {
            EXPECT_TRUE(messages.empty()) << c.command;
        }
        // Holds for the transition as well: its frames were added, yet there is nothing to undo.
        EXPECT_EQ(m_document->UndoHistory().GetUndoCount(), 0);
        EXPECT_FALSE(m_document->IsDocumentBusy());
    }
}

// Replacing takes out the current frame (delay 11) and puts both result frames in its place, so 4
// - 1 + 2 = 5 frames remain. One undo must reverse the removal and the insertion together.
TEST_F(StripEditCommands, OneImageEffectReplacesTheCurrentFrameWhenAsked)
{
    CFrameStripView* view = Open(4);
    ASSERT_NE(view, nullptr);
    SelectOnly(view, {1}, 1);
    m_log.steps = 2;
    m_log.replace = true;
    view->SendMessage(WM_COMMAND, ID_FRAME_INSERT_ONE_IMAGE, 0);
    EXPECT_EQ(Delays(), (std::vector<int>{10, 101, 102, 12, 13}));
    EXPECT_EQ(Selected(view->GetSelection()), (std::set<int>{1, 2}));
    EXPECT_EQ(view->GetCurrentFrame(), 1);
    ASSERT_TRUE(m_document->UndoStep(&view->GetSelection()));
    EXPECT_EQ(Delays(), (std::vector<int>{10, 11, 12, 13}));
}

// Result frames are matched to selected frames in order, and unselected ones in between stay. For
// selection 1, 3, 4 the delays 101, 102, 103 land at those very indices, and the count does not
// change.
TEST_F(StripEditCommands, ReplacementIsPairwiseAndKeepsTheSelection)
{
    CFrameStripView* view = Open(6);
    ASSERT_NE(view, nullptr);
    SelectOnly(view, {1, 3, 4}, 3);
    // As many result frames as selected ones.
    m_log.steps = 3;
    view->SendMessage(WM_COMMAND, ID_FRAME_APPLY_RANGE_EFFECT, 0);
    EXPECT_EQ(Delays(), (std::vector<int>{10, 101, 12, 102, 103, 15}));
    EXPECT_EQ(Selected(view->GetSelection()), (std::set<int>{1, 3, 4}));
    EXPECT_EQ(view->GetCurrentFrame(), 3);
    ASSERT_TRUE(m_document->UndoStep(&view->GetSelection()));
    EXPECT_EQ(Delays(), (std::vector<int>{10, 11, 12, 13, 14, 15}));
    // A short result replaces the first frames only; nothing is read past its end.
    m_log.steps = 2;
    // The selection is not set again, so this also relies on 1, 3, 4 still being selected after
    // the undo. Two result frames fill indices 1 and 3, and index 4 keeps its delay of 14.
    view->SendMessage(WM_COMMAND, ID_FRAME_APPLY_RANGE_TEXT, 0);
    EXPECT_EQ(Delays(), (std::vector<int>{10, 101, 12, 102, 14, 15}));
    EXPECT_EQ(m_log.templates, (std::vector<UINT>{221, 222}));
}

TEST_F(StripEditCommands, BlankFramesAndTheModelsLimit)
{
    CFrameStripView* view = Open(3, {4, 3});
    ASSERT_NE(view, nullptr);
    SelectOnly(view, {1}, 1);
    // The dialogs' room's insert-frames dialog (122): count, position and delay fields.
    constexpr int kCount = 1007, kPosition = 1008, kDelay = 1009;
    std::string position, delay;
    // Runs while the modal dialog is open. Position and delay are read before anything is typed,
    // so they are the values the command filled in; only the count is changed.
    kinemo::testing::ScopedDialogScript script([&](HWND dialog) {
        char text[16] = {};
        ::GetDlgItemTextA(dialog, kPosition, text, sizeof text);
        position = text;
        ::GetDlgItemTextA(dialog, kDelay, text, sizeof text);
        delay = text;
        ::SetDlgItemTextA(dialog, kCount, "2");
        ::SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    view->SendMessage(WM_COMMAND, ID_FRAME_INSERT_BLANK, 0);
    // Before the current frame, with the delay of the frame before it.
    EXPECT_EQ(position, "2");
    // The position is shown counting from 1, so current index 1 reads "2". The delay comes from
    // index 0.
    EXPECT_EQ(delay, "10");
    // Two blank frames with delay 10 take indices 1 and 2, pushing the old frames 11 and 12 back.
    EXPECT_EQ(Delays(), (std::vector<int>{10, 10, 10, 11, 12}));
    EXPECT_EQ(Selected(view->GetSelection()), (std::set<int>{1, 2}));
    EXPECT_EQ(view->GetSelection().GetCurrent(), 1);
    // The accepted count is stored in the profile.
    EXPECT_EQ(m_app->GetProfileInt("Insert Frames", "Count", 0), 2);
    EXPECT_TRUE(view_test::StateOf(view, ID_FRAME_INSERT_BLANK).enabled);
    // At the model's 5000 frames the insertions are off.
    CFrameSet& frames = m_document->FrameSet();
    // Fills the model directly, without the view's commands. The assertion inside the loop ends
    // the test if an insertion fails; otherwise the count would never reach the limit.
    while (frames.GetFrameCount() < CFrameSet::kFrameLimit)
        ASSERT_NE(frames.InsertFrames(), nullptr);
    // The frames were added behind the view's back, so it has to be brought up to date before its
    // command states are read.
    view->UpdateStripLayout();
    for (UINT id : {ID_FRAME_INSERT_BLANK, ID_FRAME_INSERT_HERE, ID_FRAME_INSERT_TRANSITION})
        EXPECT_FALSE(view_test::StateOf(view, id).enabled) << id;
    // Sending the command straight to the window must not get past the limit either.
    view->SendMessage(WM_COMMAND, ID_FRAME_INSERT_BLANK, 0);
    EXPECT_EQ(frames.GetFrameCount(), CFrameSet::kFrameLimit);
    // A busy document disables everything.
    frames.DeleteFrame(0);
    m_document->BeginDocumentBusy();
    EXPECT_FALSE(view_test::StateOf(view, ID_FRAME_INSERT_BLANK).enabled);
    EXPECT_FALSE(view_test::StateOf(view, ID_FRAME_FIT_WINDOW).enabled);
    m_document->EndDocumentBusy();
}

// Insertion is all or nothing. Three places are free and the result has five frames, so none goes
// in, not even the three that would fit; the user gets one message and no undo step is left.
TEST_F(StripEditCommands, EffectResultBeyondTheLimitInsertsNothing)
{
    CFrameStripView* view = Open(2, {4, 3});
    ASSERT_NE(view, nullptr);
    CFrameSet& frames = m_document->FrameSet();
    while (frames.GetFrameCount() < CFrameSet::kFrameLimit - 3)
        ASSERT_NE(frames.InsertFrames(), nullptr);
    view->UpdateStripLayout();
    SelectOnly(view, {0}, 0);
    int boxes = 0;
    kinemo::testing::ScopedMessageBoxResponder responder([&](const auto&) {
        ++boxes;
        return IDOK;
    });
    m_log.steps = 5;
    view->SendMessage(WM_COMMAND, ID_FRAME_INSERT_TRANSITION, 0);
    EXPECT_EQ(frames.GetFrameCount(), CFrameSet::kFrameLimit - 3);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(m_document->UndoHistory().GetUndoCount(), 0);
}

// The list may be unsorted, and its indices refer to the frames as they were before the call.
// Indices 8, 2 and 5 remove delays 18, 12 and 15; deleting one by one without allowing for the
// shift would hit other frames.
TEST_F(StripEditCommands, ThinOutDeletesTheListedFramesAsOneStep)
{
    CFrameStripView* view = Open(10);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->ThinOutFrames({8, 2, 5}), VE_SUCCESS);
    EXPECT_EQ(Delays(), (std::vector<int>{10, 11, 13, 14, 16, 17, 19}));
    EXPECT_EQ(view->GetSelection().GetCount(), 7);
    EXPECT_EQ(view->GetCurrentFrame(), 2);
    EXPECT_EQ(m_document->UndoHistory().GetUndoCount(), 1);
    // Seven frames are left, indices 0 to 6, so 7 is the first one out of range. The undo that
    // follows still restores all ten, so the refused call added no step of its own.
    EXPECT_EQ(view->ThinOutFrames({7}), VE_INVALID_PARAMETER);
    ASSERT_TRUE(m_document->UndoStep(&view->GetSelection()));
    EXPECT_EQ(m_document->FrameSet().GetFrameCount(), 10);
}

// The command: the thin-out dialog's step, then every third frame leaves as one undo step;
// Cancel leaves the frames.
TEST_F(StripEditCommands, TheThinOutCommandRemovesEveryNthFrame)
{
    constexpr int kThinStep = 1430;
    CFrameStripView* view = Open(10);
    ASSERT_NE(view, nullptr);
    {
        // Kept in its own block so that this script is gone before the next one is installed for
        // the same dialog.
        kinemo::testing::ScopedDialogScript cancel(
            [](HWND dialog) { ::SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0); });
        view->SendMessage(WM_COMMAND, ID_FRAME_THIN_OUT, 0);
    }
    EXPECT_EQ(m_document->FrameSet().GetFrameCount(), 10);
    bool shown = false;
    std::vector<std::string> messages;
    kinemo::testing::ScopedMessageBoxResponder boxes(
        [&](const kinemo::testing::MessageBoxCall& call) {
            messages.push_back(call.text);
            return IDOK;
        });
    // The first OK is refused with a message box, answered by the responder above, and the dialog
    // stays open; the second OK is accepted, all within one run of the script.
    kinemo::testing::ScopedDialogScript script([&](HWND dialog) {
        shown = true;
        // A step of 1 is refused; string 21447 serves the paste-at prompt too.
        ::SetDlgItemTextA(dialog, kThinStep, "1");
        ::SendMessageA(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        ::SetDlgItemTextA(dialog, kThinStep, "3");
        ::SendMessageA(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    });
    view->SendMessage(WM_COMMAND, ID_FRAME_THIN_OUT, 0);
    EXPECT_TRUE(shown);
    EXPECT_EQ(messages, (std::vector<std::string>{"Enter a number from 2 to 10."}));
    // A step of 3 removes the third, sixth and ninth frames, indices 2, 5 and 8, whose delays are
    // 12, 15 and 18.
    EXPECT_EQ(Delays(), (std::vector<int>{10, 11, 13, 14, 16, 17, 19}));
    EXPECT_EQ(m_document->UndoHistory().GetUndoCount(), 1);
}

TEST_F(StripEditCommands, ASequenceThreeToNineByTwoWritesFourNamedPictures)
{
    CFrameStripView* view = Open(10);
    ASSERT_NE(view, nullptr);
    // The range is given in frame numbers from 1 and comes back as indices from 0: numbers 3, 5,
    // 7, 9 become 2, 4, 6, 8.
    EXPECT_EQ(FramesOfRange(3, 9, 2, 10), (std::vector<int>{2, 4, 6, 8}));
    // An end beyond the count is cut back to the last frame, here from 30 to 10.
    EXPECT_EQ(FramesOfRange(8, 30, 1, 10), (std::vector<int>{7, 8, 9}));
    // A step of 0 still yields all ten frames, so it acts as a step of 1.
    EXPECT_EQ(FramesOfRange(1, 10, 0, 10).size(), 10u);
    const std::string folder = ScratchFolder("frame_sequence");
    FramesToFolderValues values;
    values.baseName = "walk";
    std::vector<CString> written;
    ASSERT_EQ(WriteFramesToFolder(m_document, folder.c_str(), 0, FramesOfRange(3, 9, 2, 10), values,
                                  &written),
              VE_SUCCESS);
    ASSERT_EQ(written.size(), 4u);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no promised order, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"walk1.png", "walk2.png", "walk3.png", "walk4.png"}));
    // Numbered from 1; PNG pictures of the animation's size.
    std::string bytes = ReadFileBytes(folder + "walk2.png");
    // In a PNG file the width and height are big-endian four-byte numbers ending at offsets 19 and
    // 23. Both sizes are below 256, so checking the last byte of each is enough here.
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    EXPECT_EQ(static_cast<unsigned char>(bytes[19]), 100);
    EXPECT_EQ(static_cast<unsigned char>(bytes[23]), 80);
    EXPECT_FALSE(m_document->IsDocumentBusy());
    // A frame that is not there: nothing written.
    EXPECT_EQ(WriteFramesToFolder(m_document, folder.c_str(), 0, {3, 12}, values),
              VE_INVALID_PARAMETER);
}

TEST_F(StripEditCommands, PasteAtANumberAsksWithinTheCountAndPastesThere)
{
    CFrameStripView* view = Open(5);
    ASSERT_NE(view, nullptr);
    std::vector<int> positions;
    // Stands in for the real clipboard: it records where the command wants to paste and inserts
    // two frames with delays 200 and 201. The former paster is kept to be put back at the end.
    ClipboardFramePaster previous = SetClipboardFramePaster(
        [&](CFrameSet& frames, CFrameSelection&, int position, ProgressRecord*) {
            positions.push_back(position);
            CFrameSet clip;
            view_test::ShapeSet(clip, 100, 80, 0, false);
            for (int i = 0; i < 2; ++i)
                view_test::AddFrame(
                    clip, [](int64_t, int64_t) { return 0u; }, nullptr, 200 + i);
            return frames.InsertFramesFrom(FALSE, position, &clip, 0, 1);
        });
    std::vector<std::string> messages;
    kinemo::testing::ScopedMessageBoxResponder boxes(
        [&](const kinemo::testing::MessageBoxCall& call) {
            messages.push_back(call.text);
            return IDOK;
        });
    // With five frames, 6 is refused and the dialog stays open for the 3. The snapshot is taken
    // before typing, so it shows the prompt as it first appears.
    kinemo::testing::ScopedDialogScript script([](HWND dialog) {
        ExpectLooksAsStored(kinemo::testing::SnapshotWindow(dialog), "frame_number_prompt");
        ::SetDlgItemTextA(dialog, IDC_FRAME_NUMBER, "6");
        ::SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        ::SetDlgItemTextA(dialog, IDC_FRAME_NUMBER, "3");
        ::SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    view->SendMessage(WM_COMMAND, ID_FRAME_PASTE_AT_NUMBER, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Enter a number from 1 to 5.");
    // One entry shows that the refused number never reached the paster. The accepted number 3
    // arrives as index 2.
    EXPECT_EQ(positions, (std::vector<int>{2}));
    EXPECT_EQ(Delays(), (std::vector<int>{10, 11, 200, 201, 12, 13, 14}));
    EXPECT_EQ(Selected(view->GetSelection()), (std::set<int>{2, 3}));
    // The profile keeps the number as typed, counting from 1, not the index.
    EXPECT_EQ(m_app->GetProfileInt(kStripSettingsSection, "PasteNumber", 0), 3);
    ASSERT_TRUE(m_document->UndoStep(&view->GetSelection()));
    EXPECT_EQ(m_document->FrameSet().GetFrameCount(), 5);
    // Without a stand-in the strip reads the clipboard, empty here: nothing changes.
    SetClipboardFramePaster(nullptr);
    if (::OpenClipboard(nullptr)) {
        ::EmptyClipboard();
        ::CloseClipboard();
    }
    messages.clear();
    kinemo::testing::ScopedDialogScript ok(
        [](HWND dialog) { ::SendMessageA(dialog, WM_COMMAND, IDOK, 0); });
    view->SendMessage(WM_COMMAND, ID_FRAME_PASTE_AT_NUMBER, 0);
    EXPECT_EQ(m_document->FrameSet().GetFrameCount(), 5);
    EXPECT_FALSE(m_document->IsDocumentBusy());
    // TearDown restores the effect chooser factory but not the paster, so the test puts this one
    // back itself.
    SetClipboardFramePaster(previous);
}

// Keeps each notification's arguments in order, for the test to compare.
class CRecordingTool : public IStripSecondaryTool
{
  public:
    void Notify(WPARAM first, LPARAM second) override { calls.push_back({first, second}); }
    std::vector<std::pair<WPARAM, LPARAM>> calls;
};

TEST_F(StripEditCommands, SecondToolIsToldAndEnablesThePanel)
{
    CFrameStripView* view = Open(2);
    ASSERT_NE(view, nullptr);
    auto tool = std::make_shared<CRecordingTool>();
    std::weak_ptr<CRecordingTool> watch = tool;
    view->SetSecondaryTool(tool);
    // Drops the test's own reference, so from here the view's share keeps the tool alive, and the
    // weak pointer can tell when the view lets go.
    tool.reset();
    view->NotifySecondaryTool(3, 4);
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(watch.lock()->calls, (std::vector<std::pair<WPARAM, LPARAM>>{{3, 4}}));
    CWnd* panel = m_app->GetMainFrame()->FrameTools().GetDlgItem(IDC_TOOL_PANEL);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->IsWindowEnabled());
    view->ReleaseSecondaryTool();
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(panel->IsWindowEnabled());
    // After the release there is no tool to tell; the call just has to return without touching the
    // destroyed one.
    view->NotifySecondaryTool(5, 6);
}

TEST_F(StripEditCommands, AWizardCancelledChangesNothing)
{
    CFrameStripView* view = Open(3);
    ASSERT_NE(view, nullptr);
    kinemo::testing::ScopedDialogScript script(
        [](HWND dialog) { ::SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0); });
    view->SendMessage(WM_COMMAND, ID_FRAME_REPLACE_BY_WIZARD, 0);
    // Lets posted messages run first, so that a change made late would still show in the checks
    // below.
    PumpUntilIdle();
    EXPECT_EQ(Delays(), (std::vector<int>{10, 11, 12}));
    EXPECT_EQ(m_document->UndoHistory().GetUndoCount(), 0);
    EXPECT_FALSE(m_document->IsDocumentBusy());
}

TEST_F(StripEditCommands, RedoItemNamesTheStepOrSaysThereIsNone)
{
    CFrameStripView* view = Open(3);
    ASSERT_NE(view, nullptr);
    CString text;
    // Captures the text an update handler sets, so the Redo item can be checked without a menu.
    struct CTextCmdUI : view_test::CStateCmdUI
    {
        using CStateCmdUI::CStateCmdUI;
        void SetText(LPCSTR lpszText) override { shown = lpszText; }
        CString shown;
    };
    CTextCmdUI empty(ID_EDIT_REDO);
    empty.DoUpdate(view, FALSE);
    CString nothing;
    nothing.LoadString(5501);
    EXPECT_EQ(std::string(empty.shown), std::string(nothing));
    EXPECT_FALSE(empty.enabled);
    // Thinning out and then undoing leaves one step that can be redone, which gives the item a
    // name to show.
    ASSERT_EQ(view->ThinOutFrames({1}), VE_SUCCESS);
    ASSERT_TRUE(m_document->UndoStep(&view->GetSelection()));
    CTextCmdUI one(ID_EDIT_REDO);
    one.DoUpdate(view, FALSE);
    // The expected text is taken from the history itself, so the item must match it exactly; the
    // search below then makes sure that it names the action.
    ASSERT_TRUE(m_document->UndoHistory().GetMenuText(ID_EDIT_REDO, text));
    EXPECT_EQ(std::string(one.shown), std::string(text));
    EXPECT_NE(std::string(one.shown).find("Thin Out"), std::string::npos);
    EXPECT_TRUE(one.enabled);
}

} // namespace
} // namespace shell_test
