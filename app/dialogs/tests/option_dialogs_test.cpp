// The small option dialogs driven headless inside their modal loops, and the pure rules behind
// them: the file list, thinning out and the question series.
#include <dialogs/file_list.h>
#include <dialogs/option_dialogs.h>

#include "resources/option_dialogs_ids.h"
#include "wizard_fixtures.h"

#include <common_ui/num_edit.h>
#include <model/frame_selection.h>
#include <palisk.h>

#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kinemo::testing::MessageBoxCall;
using kinemo::testing::ScopedDialogScript;
using kinemo::testing::ScopedMessageBoxResponder;
using wizard_tests::ExpectDrawn;
using wizard_tests::PromptScript;
using wizard_tests::TestAppServices;

// A click on a button: radios and checks change their state first.
void Press(HWND dialog, int id)
{
    // SendMessageA returns after the click has been handled, so the checks that follow a Press see
    // the state the handler left behind.
    SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

bool Enabled(HWND dialog, int id)
{
    // An id the dialog doesn't have gives a null handle, which reads as disabled.
    return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}

// Copies the text out of the control, so the result can outlive the window. Text past 2047
// characters is cut to fit the buffer.
std::string ItemText(HWND dialog, int id)
{
    char text[2048] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// The text a number field shows, as if typed.
void TypeInto(CVNumEdit* field, const char* text)
{
    // Writes to the edit part itself and not through SetIntValue, so the field can hold text that
    // is no valid number, such as "", "0" or "2x".
    field->GetEditPart()->SetWindowText(text);
}

// Gives the strings in the order the list box shows them. If LB_GETCOUNT fails it yields -1, the
// loop doesn't run and the result is empty.
std::vector<std::string> ListNames(HWND dialog, int id)
{
    std::vector<std::string> names;
    HWND list = GetDlgItem(dialog, id);
    const int count = int(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[512] = {};
        SendMessageA(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        names.push_back(text);
    }
    return names;
}

// The index counts from zero; LB_ERR, which is -1, means that no entry is selected.
int ListSelection(HWND dialog, int id)
{
    return int(SendDlgItemMessageA(dialog, id, LB_GETCURSEL, 0, 0));
}

// Reduces the stored paths to their file names, in model order, so that the expected lists below
// can be written as short names.
std::vector<std::string> Names(const CFileListModel& model)
{
    std::vector<std::string> names;
    for (const CString& path : model.Paths())
        names.push_back(static_cast<const char*>(FileNameOfPath(path)));
    return names;
}

// A move past either end rotates the list instead of swapping the two ends: moving a up from the
// top of a, b, c gives b, c, a, with a selected at index 2. Removing index 2 leaves no entry
// there, so the selection falls back to 1; removing index 0 leaves it at 0, now on b.
TEST(FileListModel, MovesWrapAroundAndRemovalKeepsASelection)
{
    struct Case
    {
        const char* what;
        // The three operations share one signature, taking the selected index and returning the
        // new one, so a member pointer lets a single loop run them all.
        int (CFileListModel::*op)(int);
        int index;
        std::vector<std::string> after;
        int selection;
    } cases[] = {
        {"up from the top goes to the end", &CFileListModel::MoveUp, 0, {"b", "c", "a"}, 2},
        {"up in the middle", &CFileListModel::MoveUp, 1, {"b", "a", "c"}, 0},
        {"down from the end goes to the top", &CFileListModel::MoveDown, 2, {"c", "a", "b"}, 0},
        {"down in the middle", &CFileListModel::MoveDown, 1, {"a", "c", "b"}, 2},
        {"removing the last selects the one before", &CFileListModel::Remove, 2, {"a", "b"}, 1},
        {"removing another keeps the index", &CFileListModel::Remove, 0, {"b", "c"}, 0},
        {"nothing selected changes nothing", &CFileListModel::Remove, -1, {"a", "b", "c"}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh model per case keeps the result of one operation from becoming the input of the
        // next.
        CFileListModel model;
        // The paths mix slashes, a drive letter and backslashes, so the name comparison also
        // checks that FileNameOfPath cuts at both kinds of separator.
        model.Add(std::vector<CString>{"/pics/a", "C:\\old\\b", "/pics/c"},
                  CFileListModel::Duplicates::kKeep);
        EXPECT_EQ((model.*c.op)(c.index), c.selection);
        EXPECT_EQ(Names(model), c.after);
    }
    CFileListModel one;
    one.Add(std::vector<CString>{"/x/only.bmp"}, CFileListModel::Duplicates::kKeep);
    // With its sole entry gone the list has nothing left to select, hence -1 and not 0.
    EXPECT_EQ(one.Remove(0), -1);
    EXPECT_EQ(one.GetCount(), 0);

    CFileListModel skipping;
    // Add returns how many paths it took. The second "/a" repeats one from the same call, so 2 of
    // 3 are taken; in the next call "/b" is already listed, so 1 of 2 is taken, which makes 3 in
    // total.
    EXPECT_EQ(
        skipping.Add(std::vector<CString>{"/a", "/b", "/a"}, CFileListModel::Duplicates::kSkip), 2);
    EXPECT_EQ(skipping.Add(std::vector<CString>{"/b", "/c"}, CFileListModel::Duplicates::kSkip), 1);
    EXPECT_EQ(skipping.GetCount(), 3);
}

// The count limit is what still fits below 5000 frames, but at least 1: 5000 for an empty
// animation, 5000 - 4990 = 10, and 1 when the animation is already full.
TEST(InsertFramesDialog, EmptyAnimationAndTheFrameLimit)
{
    TestAppServices app;
    // The profile must be filled before a dialog is constructed, because the stored count and
    // choice are expected in its members before DoModal runs.
    app.profile["Insert Frames/Count"] = "7";
    app.profile["Insert Frames/Choice"] = "1";
    struct Case
    {
        int frames;
        int position, delay;
        int countLimit;
    } cases[] = {{0, 1, 10, 5000}, {4990, 12, 25, 10}, {5000, 1, 10, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        CNumericOptionsDlg dialog;
        dialog.m_nFrameCount = c.frames;
        // One more than the frame count, so that new frames can also go behind the last one. An
        // empty animation leaves position 1 as the sole choice.
        dialog.m_nPositionLimit = c.frames + 1;
        dialog.m_nPosition = c.position;
        dialog.m_nDelay = c.delay;
        // The stored 7 is taken over as it stands, even where the limit is 1; the limit comes into
        // play later, when the count field is set.
        EXPECT_EQ(dialog.m_nCount, 7);
        EXPECT_EQ(dialog.m_nChoice, 1);
        EXPECT_EQ(dialog.CountLimit(), c.countLimit);
        ScopedDialogScript script([&](HWND window) {
            EXPECT_EQ(IsDlgButtonChecked(window, IDC_INSERT_COPIES), UINT(BST_CHECKED));
            EXPECT_EQ(dialog.GetPositionEdit()->GetIntValue(), c.position);
            EXPECT_EQ(dialog.GetDelayEdit()->GetIntValue(), c.delay);
            if (c.frames == 0)
                ExpectDrawn(window, "insert-frames-122.bmp");
            // The count stops at the limit whatever is typed.
            dialog.GetCountEdit()->SetIntValue(32767, true, true);
            // The member follows the field at once, before OK. With 4990 frames, 32767 becomes 10.
            EXPECT_EQ(dialog.m_nCount, c.countLimit);
            Press(window, IDC_INSERT_BLANK);
            Press(window, IDOK);
        });
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.m_nCount, c.countLimit);
        EXPECT_EQ(dialog.m_nChoice, 0);
        // OK stores the limited count and the new choice, so the next dialog would start from
        // these values.
        EXPECT_EQ(app.profile["Insert Frames/Count"], std::to_string(c.countLimit));
        EXPECT_EQ(app.profile["Insert Frames/Choice"], "0");
        // The cases share one profile, so the starting values are put back; otherwise the next
        // dialog would fail the checks for 7 and 1.
        app.profile["Insert Frames/Choice"] = "1";
        app.profile["Insert Frames/Count"] = "7";
    }
}

TEST(InsertFilesDialog, ButtonsFollowTheListAndAddSkipsDuplicates)
{
    TestAppServices app;
    // Each press of Add uses up one of these two answers. The second answer repeats b.bmp, so it
    // brings in just c.gif.
    PromptScript prompt{{{"/pics/a.bmp", "/pics/b.bmp"}, {"/pics/b.bmp", "/more/c.gif"}}};
    CStringListDlg dialog;
    dialog.m_nFrameCount = 5;
    dialog.m_nPosition = 3;
    dialog.m_nDelay = 20;
    // The prompt is a plain function with a context pointer, so the prompt object has to live
    // until DoModal has returned.
    dialog.m_pPrompt = &PromptScript::Prompt;
    dialog.m_pPromptContext = &prompt;
    ScopedDialogScript script([&](HWND window) {
        // With an empty list there is nothing to insert, remove or move, so all four buttons start
        // out disabled.
        EXPECT_FALSE(Enabled(window, IDOK));
        EXPECT_FALSE(Enabled(window, IDC_FILES_REMOVE));
        EXPECT_FALSE(Enabled(window, IDC_FILES_UP));
        EXPECT_FALSE(Enabled(window, IDC_FILES_DOWN));
        Press(window, IDC_FILES_ADD);
        Press(window, IDC_FILES_ADD);
        EXPECT_EQ(ListNames(window, IDC_FILES_LIST),
                  (std::vector<std::string>{"a.bmp", "b.bmp", "c.gif"}));
        // After an Add the selection sits on the last entry. The wrap-around move below starts
        // from there.
        EXPECT_EQ(ListSelection(window, IDC_FILES_LIST), 2);
        EXPECT_TRUE(Enabled(window, IDOK));
        EXPECT_TRUE(Enabled(window, IDC_FILES_UP));
        ExpectDrawn(window, "insert-files-189.bmp");
        Press(window, IDC_FILES_DOWN); // the last goes to the top
        EXPECT_EQ(ListNames(window, IDC_FILES_LIST),
                  (std::vector<std::string>{"c.gif", "a.bmp", "b.bmp"}));
        EXPECT_EQ(ListSelection(window, IDC_FILES_LIST), 0);
        // The first press removes c.gif at index 0 and the selection stays at 0, now on a.bmp, so
        // the second press removes that one without a new selection.
        Press(window, IDC_FILES_REMOVE);
        Press(window, IDC_FILES_REMOVE);
        EXPECT_EQ(ListNames(window, IDC_FILES_LIST), (std::vector<std::string>{"b.bmp"}));
        // A single entry has nowhere to move, but it is enough for OK.
        EXPECT_FALSE(Enabled(window, IDC_FILES_UP));
        EXPECT_TRUE(Enabled(window, IDOK));
        // These two clicks account for m_nPlacement and m_nOption being 1 after the dialog closes;
        // m_nSecondChoice is left alone and stays 0.
        Press(window, IDC_FILES_CENTRED);
        Press(window, IDC_FILES_OPTION);
        Press(window, IDOK);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    ASSERT_EQ(dialog.m_strFiles.GetCount(), 1);
    // The list box shows bare names while the result carries the full path as the prompt gave it.
    EXPECT_STREQ(dialog.m_strFiles.GetHead(), "/pics/b.bmp");
    EXPECT_EQ(dialog.m_nPosition, 3);
    EXPECT_EQ(dialog.m_nDelay, 20);
    EXPECT_EQ(dialog.m_nPlacement, 1);
    EXPECT_EQ(dialog.m_nSecondChoice, 0);
    EXPECT_EQ(dialog.m_nOption, 1);
}

// A refused OK leaves the list whole: Remove, moves and a second OK work on it afterwards (the
// sanitised build catches any block freed too early).
TEST(InsertFilesDialog, RefusedValuesKeepTheDialogAndItsList)
{
    TestAppServices app;
    PromptScript prompt{{{"/p/one.bmp", "/p/two.bmp", "/p/three.bmp"}}};
    CStringListDlg dialog;
    dialog.m_nFrameCount = 4;
    dialog.m_pPrompt = &PromptScript::Prompt;
    dialog.m_pPromptContext = &prompt;
    std::vector<std::string> messages;
    // Answers the message box that a refused OK brings up and keeps its text, so the modal loop
    // isn't left waiting for a user.
    ScopedMessageBoxResponder boxes([&](const MessageBoxCall& call) {
        messages.push_back(call.text);
        return IDOK;
    });
    struct Entry
    {
        // Every row has exactly one bad field, so the message shows which check refused it. "2x"
        // must be refused whole and not read as 2; 5 and 32768 are the first values above the two
        // ranges.
        const char* position;
        const char* delay;
        const char* message; // empty: accepted
    } entries[] = {
        {"", "10", "between 1 and 4"},
        {"0", "10", "between 1 and 4"},
        {"5", "10", "between 1 and 4"},
        {"2x", "10", "between 1 and 4"},
        {"2", "0", "delay"},
        {"2", "32768", "delay"},
        {"2", "", "delay"},
    };
    ScopedDialogScript script([&](HWND window) {
        Press(window, IDC_FILES_ADD);
        for (const Entry& e : entries) {
            SCOPED_TRACE(std::string(e.position) + " / " + e.delay);
            // Cleared per row, so that a size of 1 below means one box for this OK and none left
            // from the row before.
            messages.clear();
            // The fields as typed: the raw text is what OK judges.
            TypeInto(dialog.GetPositionEdit(), e.position);
            TypeInto(dialog.GetDelayEdit(), e.delay);
            Press(window, IDOK);
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_NE(messages[0].find(e.message), std::string::npos) << messages[0];
            // A refused OK must neither close the window nor drop entries from the list, since the
            // next row presses OK on the same dialog.
            EXPECT_TRUE(IsWindow(window));
            EXPECT_EQ(ListNames(window, IDC_FILES_LIST).size(), 3u);
        }
        Press(window, IDC_FILES_UP);
        Press(window, IDC_FILES_REMOVE);
        messages.clear();
        // Both values are the upper ends of their ranges, the last that OK accepts: 4 where 5 was
        // refused and 32767 where 32768 was.
        TypeInto(dialog.GetPositionEdit(), "4");
        TypeInto(dialog.GetDelayEdit(), "32767");
        Press(window, IDOK);
        EXPECT_TRUE(messages.empty());
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_nPosition, 4);
    EXPECT_EQ(dialog.m_nDelay, 32767);
    ASSERT_EQ(dialog.m_strFiles.GetCount(), 2);
    // three was selected, moved above two, then removed.
    EXPECT_STREQ(dialog.m_strFiles.GetHead(), "/p/one.bmp");
    EXPECT_STREQ(dialog.m_strFiles.GetTail(), "/p/two.bmp");
}

TEST(GoToFrameDialog, BoundsAndHelp)
{
    // The recorded help requests outlast a single test, so they are cleared here to make the count
    // of 1 below belong to this dialog.
    kinemo::testing::ClearHelpRequests();
    CGoToFrameDlg dialog;
    dialog.m_nMaximum = 40;
    dialog.m_nValue = 12;
    ScopedDialogScript script([&](HWND window) {
        EXPECT_EQ(dialog.GetFrameEdit()->GetIntValue(), 12);
        double minimum = 0, maximum = 0;
        // The lower bound is 1, as frames are numbered from 1 for the user; the upper one comes
        // from m_nMaximum.
        dialog.GetFrameEdit()->GetRange(&minimum, &maximum);
        EXPECT_EQ(minimum, 1);
        EXPECT_EQ(maximum, 40);
        ExpectDrawn(window, "go-to-frame-120.bmp");
        // Help leaves the dialog open, so the script can go on to the field and OK.
        Press(window, IDHELP);
        // One past the maximum is pulled back to 40 by the field, so OK accepts it and doesn't
        // refuse it.
        dialog.GetFrameEdit()->SetIntValue(41, true, true);
        Press(window, IDOK);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_nValue, 40);
    const auto requests = kinemo::testing::HelpRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].command, UINT(HELP_CONTEXT));
    EXPECT_EQ(requests[0].data, ULONG_PTR(0x20078));
}

// Removes the entries at step - 1, 2 * step - 1 and so on, as indices from zero: step 3 over ten
// frames gives 2, 5, 8. With a selection the counting runs over the selected frames, so step 2
// over 1, 2, 4, 7, 8, 9 takes the second, fourth and sixth, which are 2, 7 and 9.
TEST(ThinOut, FramesToRemove)
{
    struct Case
    {
        const char* what;
        int frames;
        // Empty means that no frames are selected, and thinning then runs over the whole
        // animation.
        std::vector<int> selected;
        int step;
        std::vector<int> removed;
    } cases[] = {
        {"every third of ten", 10, {}, 3, {2, 5, 8}},
        {"every second of five", 5, {}, 2, {1, 3}},
        {"a step past the count", 4, {}, 5, {}},
        {"over the selection in its order", 10, {1, 2, 4, 7, 8, 9}, 2, {2, 7, 9}},
        {"no step", 10, {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FramesToThinOut(c.frames, c.selected, c.step), c.removed);
    }
}

TEST(ThinOutDialog, CountsLettersAndARefusedOk)
{
    TestAppServices app;
    std::vector<std::string> messages;
    ScopedMessageBoxResponder boxes([&](const MessageBoxCall& call) {
        messages.push_back(call.text);
        return IDOK;
    });
    // Nothing is selected, so the dialog counts all ten frames; step 3 takes 2, 5 and 8, which
    // gives the 3 removed and 7 left shown below.
    CFrameSelection view(10);
    CFrameNumberDialog dialog(&view, 10, 3);
    ScopedDialogScript script([&](HWND window) {
        EXPECT_EQ(ItemText(window, IDC_THIN_COUNT), "10");
        EXPECT_EQ(ItemText(window, IDC_THIN_REMOVED), "3");
        EXPECT_EQ(ItemText(window, IDC_THIN_LEFT), "7");
        ExpectDrawn(window, "thin-out-223.bmp");
        // A letter goes at once.
        SetDlgItemTextA(window, IDC_THIN_STEP, "3a");
        EXPECT_EQ(ItemText(window, IDC_THIN_STEP), "3");
        // 1 removes nothing, and OK refuses it without touching the selection.
        SetDlgItemTextA(window, IDC_THIN_STEP, "1");
        EXPECT_EQ(ItemText(window, IDC_THIN_REMOVED), "0");
        Press(window, IDOK);
        // One past the frame count is refused like 1 is; the accepted steps run from 2 to 10 here.
        SetDlgItemTextA(window, IDC_THIN_STEP, "11");
        Press(window, IDOK);
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_NE(messages[0].find("between 2 and 10"), std::string::npos) << messages[0];
        EXPECT_EQ(dialog.GetSelection().GetCount(), 10);
        SetDlgItemTextA(window, IDC_THIN_STEP, "4");
        Press(window, IDOK);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_nStep, 4);
    // Step 4 over ten frames hits indices 3 and 7, which leaves the 8 frames checked next.
    EXPECT_EQ(dialog.m_framesToRemove, (std::vector<int>{3, 7}));
    EXPECT_EQ(dialog.GetSelection().GetCount(), 8);
}

TEST(ThinOutDialog, WorksOnTheSelection)
{
    TestAppServices app;
    CFrameSelection view(10);
    for (int i : {0, 2, 3, 5, 6, 9})
        view.Select(i, 1);
    // Frame 9 is chosen as current because it is going to be removed, which shows where the
    // current frame goes afterwards.
    view.SetCurrent(9);
    CFrameNumberDialog dialog(&view, 10, 2);
    ScopedDialogScript script([&](HWND window) {
        // The count covers the 6 selected frames, but the number left is taken from the whole
        // animation: 10 - 3 = 7.
        EXPECT_EQ(ItemText(window, IDC_THIN_COUNT), "6");
        EXPECT_EQ(ItemText(window, IDC_THIN_REMOVED), "3");
        EXPECT_EQ(ItemText(window, IDC_THIN_LEFT), "7");
        Press(window, IDOK);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // The selected frames are 0, 2, 3, 5, 6, 9 and step 2 takes every second one of them: 2, 5 and
    // 9.
    EXPECT_EQ(dialog.m_framesToRemove, (std::vector<int>{2, 5, 9}));
    const CFrameSelection& left = dialog.GetSelection();
    ASSERT_EQ(left.GetCount(), 7);
    // 0, 3 and 6 stay selected and move to 0, 2 and 4.
    std::vector<int> selected;
    for (int i = 0; i < left.GetCount(); ++i)
        if (left.IsSelected(i))
            selected.push_back(i);
    EXPECT_EQ(selected, (std::vector<int>{0, 2, 4}));
    // The current frame 9 is gone, so the last of the seven that remain, index 6, becomes current.
    EXPECT_EQ(left.GetCurrent(), 6);
    // The view's own selection is untouched.
    EXPECT_EQ(view.GetCount(), 10);
}

// A "for all" answer, 10 or 11, is kept by the series and given to the later items without asking
// again. With answers 7 and 10, the first item gets 7, the second 10, and the other three 10 as
// well, after two questions.
TEST(QuestionDialog, TheSeriesRule)
{
    struct Case
    {
        const char* what;
        std::vector<int> answers; // the user's, in order
        std::vector<int> applied; // what each of five items gets
        int asked;
    } cases[] = {
        {"one by one", {6, 7, 6, 7, 6}, {6, 7, 6, 7, 6}, 5},
        {"yes for all", {7, 10}, {7, 10, 10, 10, 10}, 2},
        {"no for all", {11}, {11, 11, 11, 11, 11}, 1},
        {"cancel ends it", {6, 2}, {6, 2}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQuestionSeries series;
        int asked = 0;
        std::vector<int> applied;
        for (int item = 0; item < 5; ++item) {
            // The callback runs just when the series really has to ask, so asked counts the
            // questions and the answers need no entries for items settled by an earlier one.
            const int answer = series.Answer([&] { return c.answers[size_t(asked++)]; });
            applied.push_back(answer);
            // Cancel comes back like any other answer; it is the caller's loop that has to stop on
            // it.
            if (answer == IDCANCEL)
                break;
        }
        EXPECT_EQ(applied, c.applied);
        EXPECT_EQ(asked, c.asked);
    }
}

TEST(QuestionDialog, ButtonsAnswerAndTheTextIsFilled)
{
    for (int button : {IDYES, IDNO, 10, 11, IDCANCEL}) {
        SCOPED_TRACE(button);
        // Both names contain percent signs on purpose: they must reach the text unchanged and not
        // be taken as format specifiers.
        CQuestionDlg dialog("/home/ann/100%", "walk %s.bmp");
        std::string text;
        ScopedDialogScript script([&](HWND window) {
            // Read while the window exists; the checks on the text come after DoModal, when the
            // control is gone.
            text = ItemText(window, IDC_QUESTION_TEXT);
            if (button == IDYES)
                ExpectDrawn(window, "question-282.bmp");
            Press(window, button);
        });
        EXPECT_EQ(dialog.DoModal(), button);
        EXPECT_NE(text.find("/home/ann/100%"), std::string::npos) << text;
        EXPECT_NE(text.find("walk %s.bmp"), std::string::npos) << text;
        // "%s already" would remain if the placeholder in the message had not been filled. The
        // "%s" in the file name doesn't match, as ".bmp" follows it.
        EXPECT_EQ(text.find("%s already"), std::string::npos) << text;
    }
}

std::string ClipboardText()
{
    std::string text;
    // A clipboard that can't be opened gives an empty string, which then fails the comparison in
    // the test.
    if (!OpenClipboard(nullptr))
        return text;
    HANDLE data = GetClipboardData(CF_TEXT);
    if (data) {
        const char* bytes = static_cast<const char*>(GlobalLock(data));
        // The length is bounded by the size of the block, which may be larger than the text. The
        // handle belongs to the clipboard, so it is unlocked but not freed.
        if (bytes)
            text.assign(bytes, strnlen(bytes, GlobalSize(data)));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

TEST(TextCopyDialog, AThousandCharactersRoundTrip)
{
    const std::string thousand = [] {
        std::string text;
        // The letters cycle through the alphabet, so a shifted or cut text differs from the
        // original; the last one, at 999, is 999 % 26 = 11, an l.
        for (int i = 0; i < 1000; ++i)
            text += char('a' + i % 26);
        return text;
    }();
    PLK_Initialize(0, 1, 0);
    CTextCopyDialog dialog(thousand.c_str());
    ScopedDialogScript script([&](HWND window) {
        HWND edit = GetDlgItem(window, IDC_COPY_TEXT);
        EXPECT_EQ(SendMessageA(edit, EM_GETLIMITTEXT, 0, 0), 1000);
        ExpectDrawn(window, "text-copy-247.bmp");
        // A 1001st character is not taken.
        SendMessageA(edit, EM_SETSEL, 1000, 1000);
        SendMessageA(edit, WM_CHAR, 'z', 0);
        EXPECT_EQ(GetWindowTextLengthA(edit), 1000);
        Press(window, IDC_COPY_BUTTON);
        Press(window, IDOK);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // Read after the dialog has closed, so the copied text must not depend on its window.
    EXPECT_EQ(ClipboardText(), thousand);
}

} // namespace
