// The strip's commands that reach outside the animation: frames from files (template 189), the
// file name for copying (247) and frames written to a folder (335), in the running editor with
// scripted dialogs; the mouse wheel while a command holds the document.

#include "document_test_support.h"
#include "shell_test_support.h"
#include "strip_test_support.h"

#include <shell/animation_files.h>
#include <shell/document_files.h>
#include <shell/external_edit.h>
#include <shell/frame_strip_view.h>
#include <shell/strip_commands.h>
#include <shell/undo_history.h>

#include "resources/small_dialogs_ids.h"
#include "resources/strip_commands_ids.h"

#include <model/frame.h>
#include <model/frame_set.h>
#include <model/placed_image.h>

#include <shlobj.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace shell_test {
namespace {

using kinemo::testing::PumpUntilIdle;

// The dialogs' room's control numbers (option_dialogs_ids.h of app/dialogs).
constexpr int kFilesAdd = 1001;
constexpr int kFilesPosition = 1008;
constexpr int kFilesDelay = 1009;
constexpr int kFilesEveryFrame = 1122;
constexpr int kCopyText = 1594;

// The buffer starts zeroed, so a control that is not there gives an empty string. Text longer than
// 1099 characters is cut to leave room for the terminator.
std::string FieldText(HWND dialog, int id)
{
    char text[1100] = {};
    ::GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// The Add button's prompt: the paths of the vector it is given.
bool PromptWithPaths(CStringList* paths, void* context)
{
    // The context is an untyped pointer, so whoever installs this prompt must pass a vector of
    // CString and keep it alive until the prompt is replaced.
    for (const CString& path : *static_cast<std::vector<CString>*>(context))
        paths->AddTail(path);
    return true;
}

// Adds a scratch folder to the document fixture, with one helper that makes input files there and
// one that runs the insert command from start to finish and collects its message boxes.
class StripFileCommands : public StripDocumentTest
{
  protected:
    void SetUp() override
    {
        StripDocumentTest::SetUp();
        m_folder = ScratchFolder("strip_files");
    }
    // A file of the program's own type with count frames of 4 x 3.
    std::string SaveFrames(const std::string& name, int count)
    {
        CFrameSet frames;
        MakeFrames(frames, count);
        const std::string path = m_folder + name;
        // This is an EXPECT, so a failed save is reported but the path is still returned, and the
        // test goes on with a file that may not exist.
        EXPECT_EQ(SaveAnimationFile(&m_app->Catalogue(), path.c_str(), &frames, kFileTypeOwn,
                                    nullptr, nullptr),
                  VE_SUCCESS);
        return path;
    }
    // Insert from Files on the view with the paths offered, the dialog run by the script; the
    // messages shown.
    std::vector<std::string> InsertFiles(CFrameStripView* view, std::vector<CString>& paths,
                                         const std::function<void(HWND)>& dialogScript)
    {
        // The prompt is a setting outside this fixture, so the previous one is kept and put back
        // below. Otherwise later tests would call PromptWithPaths with a pointer to a vector that
        // is gone.
        InsertFilesPrompt previous = SetInsertFilesPrompt(PromptWithPaths, &paths);
        // The script and the message responder must be in place before the command is sent,
        // because the dialog opens and closes inside SendMessage.
        kinemo::testing::ScopedDialogScript script(dialogScript);
        std::vector<std::string> messages;
        kinemo::testing::ScopedMessageBoxResponder boxes(
            [&](const kinemo::testing::MessageBoxCall& c) {
                // Only the text is kept. Answering IDOK at once keeps a message from waiting for a
                // user.
                messages.push_back(c.text);
                return IDOK;
            });
        view->SendMessage(WM_COMMAND, ID_FRAME_INSERT_FILES, 0);
        PumpUntilIdle();
        SetInsertFilesPrompt(previous, nullptr);
        return messages;
    }
    std::string m_folder;
};

// ---- Frames from files ----------------------------------------------------------------------

TEST_F(StripFileCommands, AListStopsAtTheFileThatCannotBeReadAndIsOneUndoStep)
{
    // The four frames have delays 10, 11, 12 and 13, so a list of delays shows where each frame
    // ended up.
    CFrameStripView* view = Open(4);
    ASSERT_NE(view, nullptr);
    CFrameSelection& selection = view->GetSelection();
    // Index -1 with state 0 clears the whole selection, so that only the frame at index 1 is
    // selected afterwards.
    selection.SelectIndexOrAll(-1, 0);
    selection.Select(1, 1);
    selection.SetCurrent(1);
    const std::string good = SaveFrames("two.kinemo", 2);
    // The good file stands on both sides of the missing one to tell stopping from skipping:
    // stopping gives 4 + 2 = 6 frames, going on would give 8.
    std::vector<CString> paths = {good.c_str(), (m_folder + "missing.kinemo").c_str(),
                                  good.c_str()};
    std::string position, delay;
    const std::vector<std::string> messages = InsertFiles(view, paths, [&](HWND dialog) {
        // The current frame's number and the first selected frame's delay are proposed.
        position = FieldText(dialog, kFilesPosition);
        delay = FieldText(dialog, kFilesDelay);
        ::SendMessageA(dialog, WM_COMMAND, kFilesAdd, 0);
        ::SetDlgItemTextA(dialog, kFilesDelay, "25");
        ::CheckDlgButton(dialog, kFilesEveryFrame, BST_CHECKED);
        ::SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    // The dialog counts frames from 1, so index 1 is proposed as 2. The delay 11 is that of the
    // frame at index 1.
    EXPECT_EQ(position, "2");
    EXPECT_EQ(delay, "11");
    // One message, naming the file; the third file (after it) was not read.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("missing.kinemo"), std::string::npos);
    CFrameSet& frames = m_document->FrameSet();
    ASSERT_EQ(frames.GetFrameCount(), 6);
    // Before frame 2: both frames of the first file, with the dialog's delay, the selection.
    const int expected[6] = {10, 25, 25, 11, 12, 13};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(frames.GetFrameDelay(i), expected[i]) << "frame " << i;
    EXPECT_EQ(selection.GetCurrent(), 1);
    // The selection moves to the inserted frames at 1 and 2. The frame selected before now stands
    // at index 3 and is no longer selected.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(selection.IsSelected(i) != 0, i == 1 || i == 2) << "frame " << i;
    // The busy state must also end when the list stopped at a bad file, or the document would stay
    // blocked.
    EXPECT_FALSE(m_document->IsDocumentBusy());
    InsertFilesSettings stored;
    stored.Load();
    // The dialog's choices are stored even though the list was not read to its end.
    EXPECT_EQ(stored.everyFrame, 1);
    // A single step takes out both frames, which brings the frame with delay 11 back to index 1.
    ASSERT_TRUE(m_document->UndoStep(&selection));
    EXPECT_EQ(frames.GetFrameCount(), 4);
    EXPECT_EQ(frames.GetFrameDelay(1), 11);
}

// Runs the same dialog twice, first cancelled and then accepted, so the second run also shows that
// the cancelled one left nothing behind.
TEST_F(StripFileCommands, FirstFramesOnlyAtTheEndWithoutSelectionAndCancelChangesNothing)
{
    CFrameStripView* view = Open(2);
    ASSERT_NE(view, nullptr);
    view->GetSelection().SelectIndexOrAll(-1, 0);
    // Stored: first frames only, at the top left.
    InsertFilesSettings().Save();
    // The list takes a path once: two files.
    const std::string first = SaveFrames("three.kinemo", 3);
    const std::string second = SaveFrames("two.kinemo", 2);
    // The files hold 3 and 2 frames. Taking the first of each gives 2 + 1 + 1 = 4 frames, while
    // every frame would give 7.
    std::vector<CString> paths = {first.c_str(), second.c_str()};
    InsertFilesPrompt previous = SetInsertFilesPrompt(PromptWithPaths, &paths);
    // The script captures this flag by reference, so one script cancels the first dialog and
    // accepts the second after the flag is set.
    bool ok = false;
    std::string position, delay;
    kinemo::testing::ScopedDialogScript script([&](HWND dialog) {
        position = FieldText(dialog, kFilesPosition);
        delay = FieldText(dialog, kFilesDelay);
        ::SendMessageA(dialog, WM_COMMAND, kFilesAdd, 0);
        ::SendMessageA(dialog, WM_COMMAND, ok ? IDOK : IDCANCEL, 0);
    });
    view->SendMessage(WM_COMMAND, ID_FRAME_INSERT_FILES, 0);
    PumpUntilIdle();
    EXPECT_EQ(m_document->FrameSet().GetFrameCount(), 2);
    EXPECT_EQ(m_document->UndoHistory().GetUndoAction(0), nullptr);
    ok = true;
    view->SendMessage(WM_COMMAND, ID_FRAME_INSERT_FILES, 0);
    PumpUntilIdle();
    // The prompt stays installed over both runs and is put back only now, while the vector it
    // reads is still alive.
    SetInsertFilesPrompt(previous, nullptr);
    // Without a selection the position proposed is one past the last frame, 2 + 1 = 3. Both
    // strings come from the second run, which overwrote those of the first.
    EXPECT_EQ(position, "3");
    EXPECT_EQ(delay, "10");
    // The first frame of each file, after the last frame, on the animation's canvas.
    CFrameSet& frames = m_document->FrameSet();
    ASSERT_EQ(frames.GetFrameCount(), 4);
    // The files hold frames 4 wide, so a width of 100 shows that the open animation keeps its own
    // size.
    EXPECT_EQ(frames.GetWidth(), 100);
    EXPECT_EQ(frames.GetFrameDelay(2), 10);
    EXPECT_EQ(frames.GetFrameDelay(3), 10);
    // The first inserted frame, at index 2, becomes the current one.
    EXPECT_EQ(view->GetSelection().GetCurrent(), 2);
}

TEST_F(StripFileCommands, FilesPastTheModelsLimitInsertNothing)
{
    CFrameStripView* view = Open(3, {4, 3});
    ASSERT_NE(view, nullptr);
    CFrameSet& frames = m_document->FrameSet();
    // Fills the model to one frame below its limit. These inserts go straight to the frame set and
    // not through a command, so they leave no undo step that could disturb the check below.
    while (frames.GetFrameCount() < CFrameSet::kFrameLimit - 1)
        ASSERT_NE(frames.InsertFrames(), nullptr);
    // The view has not been told of the frames added directly, so its layout and selection are
    // brought to the new count before the command uses them.
    view->UpdateStripLayout();
    view->GetSelection().Init(frames.GetFrameCount());
    const std::string two = SaveFrames("two.kinemo", 2);
    const std::string more = SaveFrames("more.kinemo", 2);
    std::vector<CString> paths = {two.c_str(), more.c_str()};
    const std::vector<std::string> messages = InsertFiles(view, paths, [](HWND dialog) {
        ::SendMessageA(dialog, WM_COMMAND, kFilesAdd, 0);
        ::CheckDlgButton(dialog, kFilesEveryFrame, BST_CHECKED);
        ::SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    // 4999 + 2 is past 5000: one message, no frame and no undo step.
    EXPECT_EQ(messages.size(), 1u);
    // One more frame would still have fitted, so an unchanged count shows that a file is not
    // inserted in part.
    EXPECT_EQ(frames.GetFrameCount(), CFrameSet::kFrameLimit - 1);
    EXPECT_EQ(m_document->UndoHistory().GetUndoAction(0), nullptr);
    // The refusal must release the document as well.
    EXPECT_FALSE(m_document->IsDocumentBusy());
}

TEST_F(StripFileCommands, InsertFramesCopiesTheFrameBeforeThePositionOnRequest)
{
    CFrameStripView* view = Open(3, {4, 3}, [](CFrameSet& frames) { MakeFrames(frames, 3); });
    ASSERT_NE(view, nullptr);
    CFrameSelection& selection = view->GetSelection();
    selection.SelectIndexOrAll(-1, 0);
    selection.Select(2, 1);
    // Index 2 is frame 3, so the new frame goes in between frames 2 and 3.
    selection.SetCurrent(2);
    // The dialogs' room's insert-frames dialog (122): count and the copies choice.
    constexpr int kCount = 1007, kBlank = 1013, kCopies = 1014;
    kinemo::testing::ScopedDialogScript script([&](HWND dialog) {
        ::SetDlgItemTextA(dialog, kCount, "1");
        ::CheckRadioButton(dialog, kBlank, kCopies, kCopies);
        ::SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    view->SendMessage(WM_COMMAND, ID_FRAME_INSERT_BLANK, 0);
    PumpUntilIdle();
    CFrameSet& frames = m_document->FrameSet();
    ASSERT_EQ(frames.GetFrameCount(), 4);
    // Before frame 3: a copy of frame 2 with its delay, pixels and comment.
    auto alone = [&](int index) {
        // The settings are copied before the frame, so that both sets compared differ in nothing
        // but the frame itself.
        CFrameSet one;
        one.CopySettingsFrom(frames);
        one.AppendCopyOfFrame(frames.GetFrame(index));
        return Fingerprint(one);
    };
    EXPECT_EQ(alone(2), alone(1));
    // The old frame 3 now stands at index 3. Its different fingerprint shows that the comparison
    // can tell two frames apart.
    EXPECT_NE(alone(2), alone(3));
    // The index stays 2, which now is the new copy and not the frame that was current before.
    EXPECT_EQ(selection.GetCurrent(), 2);
    // The copies choice is stored as 1. Reading with a default of 0 makes a missing entry fail
    // here.
    EXPECT_EQ(m_app->GetProfileInt("Insert Frames", "Choice", 0), 1);
}

TEST(StripFileRules, PlacementAndFileNameText)
{
    EXPECT_EQ(PlacementModeOfChoice(0), PLACE_AT_ORIGIN);
    EXPECT_EQ(PlacementModeOfChoice(1), PLACE_CENTRED);
    struct Case
    {
        const char* path;
        const char* title;
        const char* text;
    };
    // The name is what follows the last slash or backslash, with its extension. The title counts
    // only when the path is empty, which is why the title t shows up in none of the expected
    // texts.
    const Case cases[] = {
        {"/home/ann/walk.gif", "walk", "walk.gif"},
        {"C:\\films\\run.fli", "run", "run.fli"},
        {"relative.kinemo", "t", "relative.kinemo"},
        // A name that looks like a format is shown as it stands.
        {"/x/100%s%d.gif", "t", "100%s%d.gif"},
        {"", "Untitled", "Untitled"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(FileNameText(c.path, c.title)), c.text) << c.path;
}

TEST_F(StripFileCommands, FileNameTextShowsTheNameForCopying)
{
    CFrameStripView* view = Open(1);
    ASSERT_NE(view, nullptr);
    // Counts the dialogs, so that a command that does nothing can be told from one that shows an
    // empty text.
    int shown = 0;
    std::string text;
    kinemo::testing::ScopedDialogScript script([&](HWND dialog) {
        ++shown;
        text = FieldText(dialog, kCopyText);
        ::SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    // Without a path there is no name to show.
    view->SendMessage(WM_COMMAND, ID_FRAME_FILE_NAME_TEXT, 0);
    EXPECT_EQ(shown, 0);
    // The file is never created, as the command needs only the path's text. FALSE keeps the path
    // out of the recent files list.
    m_document->SetPathName((m_folder + "walk cycle.gif").c_str(), FALSE);
    view->SendMessage(WM_COMMAND, ID_FRAME_FILE_NAME_TEXT, 0);
    PumpUntilIdle();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(text, "walk cycle.gif");
}

// ---- Frames to a folder ---------------------------------------------------------------------

TEST(StripFileRules, ExportFolderRule)
{
    const std::string folder = ScratchFolder("export_rule");
    // Only the folder under bin is made. The one under elsewhere is left out on purpose for the
    // row that has to fall back to the pictures folder.
    std::filesystem::create_directories(folder + "bin/" + kExportSubFolder);
    char pictures[MAX_PATH] = {};
    // The pictures folder differs between users and machines, so the expected value is asked from
    // the system.
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_MYPICTURES, nullptr, 0, pictures)));
    struct Case
    {
        std::string stored;
        std::string editor;
        std::string folder;
    };
    // The order of choice is the stored folder, then the sub-folder beside the editor, then the
    // pictures folder. The first row has both a stored folder and an existing sub-folder, and the
    // stored one wins.
    const Case cases[] = {
        {"/srv/frames", (folder + "bin/editor").c_str(), "/srv/frames"},
        {"", folder + "bin/editor", folder + "bin/" + kExportSubFolder},
        // No sub-folder beside it, or no path at all: the pictures folder.
        {"", folder + "elsewhere/editor", pictures},
        {"", "xdg-open", pictures},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(ExportFramesFolder(c.stored.c_str(), c.editor.c_str())), c.folder)
            << c.stored << " / " << c.editor;
}

TEST_F(StripFileCommands, ExportToFolderWritesTheSelectedFramesAndStoresTheFolder)
{
    CFrameStripView* view = Open(4, {8, 6});
    ASSERT_NE(view, nullptr);
    CFrameSelection& selection = view->GetSelection();
    selection.SelectIndexOrAll(-1, 0);
    // Indexes 1 and 3 are picked so that the frames have a gap between them. The files are still
    // numbered 1 and 2, because the numbers count files written and not positions in the strip.
    selection.Select(1, 1);
    selection.Select(3, 1);
    const std::string target = m_folder + "out";
    std::filesystem::create_directories(target);
    int preset = -1;
    kinemo::testing::ScopedDialogScript script([&](HWND dialog) {
        // The preset is read before OK is sent, so it is the dialog's own proposal and not a
        // choice made by the script.
        preset =
            static_cast<int>(::SendDlgItemMessageA(dialog, IDC_OUTPUT_FRAMES, CB_GETCURSEL, 0, 0));
        ::SetDlgItemTextA(dialog, IDC_OUTPUT_FOLDER, target.c_str());
        ::SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    std::vector<std::string> messages;
    kinemo::testing::ScopedMessageBoxResponder boxes([&](const kinemo::testing::MessageBoxCall& c) {
        messages.push_back(c.text);
        return IDOK;
    });
    view->SendMessage(WM_COMMAND, ID_FRAME_EXPORT_TO_FOLDER, 0);
    PumpUntilIdle();
    // The text after the check is evaluated only when the check fails, and then the list has a
    // first message to show.
    EXPECT_TRUE(messages.empty()) << messages.front();
    // Some frames selected: the selected-frames preset; two files, numbered from 1.
    EXPECT_EQ(preset, 1);
    // The directory is listed in no fixed order, and the set sorts the names so that the first and
    // last can be checked by position.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(target))
        names.insert(entry.path().filename().string());
    ASSERT_EQ(names.size(), 2u);
    // Only the last five characters are compared, which leaves the front of the name open. A name
    // shorter than that would make substr throw.
    EXPECT_EQ(names.begin()->substr(names.begin()->size() - 5), "1.png");
    EXPECT_EQ(names.rbegin()->substr(names.rbegin()->size() - 5), "2.png");
    EXPECT_EQ(std::string(m_app->GetProfileString("Export Frames to Folder", "Folder", "")),
              target);
    EXPECT_FALSE(m_document->IsDocumentBusy());
}

TEST_F(StripFileCommands, ExportToFolderRefusesAFirstFrameOfOneUnmaskedPicture)
{
    CFrameStripView* view = Open(2, {8, 6});
    ASSERT_NE(view, nullptr);
    CAnimFrame* first = m_document->FrameSet().GetFrame(0);
    ASSERT_NE(first, nullptr);
    // One layer with a picture and no mask of its own.
    PaintPixel(m_document->FrameSet(), 0, 0, 1, 1, 200, 255);
    first->GetLayers().GetEntry(0)->FreeMask();
    first->Prepare();
    // The script cancels a dialog that should not appear, so a wrong one is counted and does not
    // leave the test waiting.
    int dialogs = 0;
    kinemo::testing::ScopedDialogScript script([&](HWND dialog) {
        ++dialogs;
        ::SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    std::vector<kinemo::testing::MessageBoxCall> boxes;
    kinemo::testing::ScopedMessageBoxResponder responder(
        [&](const kinemo::testing::MessageBoxCall& c) {
            boxes.push_back(c);
            return IDOK;
        });
    view->SendMessage(WM_COMMAND, ID_FRAME_EXPORT_TO_FOLDER, 0);
    PumpUntilIdle();
    EXPECT_EQ(dialogs, 0);
    ASSERT_EQ(boxes.size(), 1u);
    // The style also holds the button choice, so the mask leaves just the icon for the comparison.
    EXPECT_EQ(boxes[0].style & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));
}

// ---- The wheel and the editor flag ----------------------------------------------------------

TEST_F(StripFileCommands, TheWheelDoesNothingWhileTheDocumentIsBusy)
{
    CFrameStripView* view = Open(30);
    ASSERT_NE(view, nullptr);
    // Starts away from the left end, since a forward turn scrolls left and would have nowhere to
    // go from position 0.
    view->ScrollToFrame(10);
    PumpUntilIdle();
    const int before = view->GetScrollPosition().x;
    m_document->BeginDocumentBusy();
    // The wheel's turn is in the high word, where 120 is one notch. This is two full notches, and
    // the next message is half of one.
    view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 240));
    view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 60));
    EXPECT_EQ(view->GetScrollPosition().x, before);
    m_document->EndDocumentBusy();
    // Nothing was kept from the busy turns: 60 alone is no step.
    view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 60));
    // If the 60 sent while busy had been kept, this 60 would have completed a notch of 120 and
    // moved the strip.
    EXPECT_EQ(view->GetScrollPosition().x, before);
    // Now 60 + 60 = 120 makes one notch, and the strip moves left by the width of one cell.
    view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 60));
    EXPECT_EQ(view->GetScrollPosition().x, before - view->GetCellSize().cx);
}

TEST_F(StripFileCommands, TheEditorFlagFollowsTheEditorSetting)
{
    const std::string editor = m_folder + "editor";
    WriteFileBytes(editor, "#!/bin/sh\n");
    const std::string plain = m_folder + "plain";
    WriteFileBytes(plain, "text");
    // The execute permission is what separates this file from the plain one, which exists too but
    // does not count as an editor.
    std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
    struct Case
    {
        std::string setting;
        bool available;
    };
    // A setting with a path must lead to a file that can be run. A bare name such as sh is looked
    // up, so it counts although no folder is given.
    const Case cases[] = {
        {editor, true},
        {plain, false},
        {m_folder + "missing", false},
        {"sh", true},
        {"no-such-program-here", false},
    };
    for (const Case& c : cases) {
        SetExternalEditor(c.setting.c_str());
        EXPECT_EQ(ExternalEditorAvailable(), c.available) << c.setting;
        // The document is made after the setting has changed, so this covers the value a new
        // document starts with, not a change under an open one.
        CAnimationDoc document;
        EXPECT_EQ(document.HasExternalProgram(), c.available) << c.setting;
    }
    // The setting outlives this test, so the last row's missing program must not stay in place for
    // the tests that follow.
    SetExternalEditor("");
}

} // namespace
} // namespace shell_test
