// The output-folder, filter-list and single-value dialogs, check-list toggling, the layout
// scaled to another font, the Enter key of push buttons and the folder-list kinds.
#include "shell_test_support.h"

#include <shell/dialog_layout.h>
#include <shell/filter_list_dialog.h>
#include <shell/folder_list_factory.h>
#include <shell/output_folder_dialog.h>
#include <shell/single_value_dialog.h>

#include "resources/small_dialogs_ids.h"

#include <afxdlgs.h>

#include "testing/common_dialogs.h"

#include <algorithm>
#include <string>
#include <vector>

namespace shell_test {
namespace {

using kinemo::testing::PumpUntilIdle;
using kinemo::testing::ScopedDialogScripts;

// Runs each dialog test inside a fully started application with its main window. The dialogs are
// modal, so a test hands over a script that works the controls while DoModal runs, saves what it
// sees in locals and checks most of them once the dialog has closed.
class SmallDialogs : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_app = std::make_unique<TestApp>();
        PrepareApp(*m_app);
        ASSERT_TRUE(m_app->InitInstance());
        // Lets the messages of start-up run out before the test opens its own windows.
        PumpUntilIdle();
        m_folder = ScratchFolder("output");
    }
    void TearDown() override
    {
        // Messages still waiting are handled while the application exists; only then is it ended
        // and released.
        PumpUntilIdle();
        if (m_app)
            EndApp(*m_app);
        m_app.reset();
    }
    std::unique_ptr<TestApp> m_app;
    std::string m_folder;
};

// Reads the text of one control of a dialog, cut at 299 characters.
std::string Text(HWND dialog, int id)
{
    char text[300] = "";
    ::GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

TEST_F(SmallDialogs, OutputFolderBuildsItsTargetAndRefusesBadFolders)
{
    std::vector<std::string> shown;
    // The responder holds this variable by reference, so the script can switch from No to Yes
    // between two presses of OK.
    int answer = IDNO;
    kinemo::testing::ScopedMessageBoxResponder boxes([&](const auto& call) {
        shown.push_back(call.text);
        return answer;
    });
    COutputFolderDialog dialog(nullptr, 12, 5);
    dialog.m_strStem = "frame";
    // ScratchFolder ends its path in '/'; it is cut off so that the expected target has a single
    // separator.
    const std::string folder = m_folder.substr(0, m_folder.size() - 1);
    // This file makes the dialog's first target exist already, which brings up the question later
    // on.
    WriteFileBytes(folder + "/frame.png", "x");
    std::string target, start;
    HWND focusAfterBad = nullptr, focusAfterNo = nullptr, folderEdit = nullptr;
    bool stillOpenAfterNo = false;
    {
        ScopedDialogScripts scripts({[&](HWND window) {
            folderEdit = ::GetDlgItem(window, IDC_OUTPUT_FOLDER);
            start = Text(window, IDC_OUTPUT_START);
            kinemo::testing::SetDialogText(window, IDC_OUTPUT_FOLDER, "/home/user/frames");
            // The picture is taken with a fixed path in the field, because the scratch path
            // depends on the environment and would change the pixels.
            ExpectLooksAsStored(kinemo::testing::SnapshotWindow(window), "output_folder");
            kinemo::testing::SetDialogText(window, IDC_OUTPUT_FOLDER, folder);
            // No button has been pressed since the folder was set, so the target has to follow the
            // edit field by itself.
            target = Text(window, IDC_OUTPUT_TARGET);
            // A control character is refused, and so is nothing at all.
            kinemo::testing::SetDialogText(window, IDC_OUTPUT_FOLDER, "bad\tname");
            kinemo::testing::PressDialogButton(window, IDOK);
            focusAfterBad = ::GetFocus();
            kinemo::testing::SetDialogText(window, IDC_OUTPUT_FOLDER, "");
            kinemo::testing::PressDialogButton(window, IDOK);
            // An existing first file is asked about; No stays in the dialog.
            kinemo::testing::SetDialogText(window, IDC_OUTPUT_FOLDER, folder);
            kinemo::testing::PressDialogButton(window, IDOK);
            // Recorded here because the window no longer exists once DoModal returns.
            stillOpenAfterNo = ::IsWindow(window) && ::IsWindowVisible(window);
            focusAfterNo = ::GetFocus();
            answer = IDYES;
            kinemo::testing::PressDialogButton(window, IDOK);
        }});
        EXPECT_EQ(dialog.DoModal(), IDOK);
    }
    EXPECT_EQ(start, "5"); // the smaller of the two numbers
    EXPECT_EQ(target, folder + "/frame.png");
    // Two refusals, for the tab and for the empty name, then the question twice: answered No, then
    // Yes.
    ASSERT_EQ(shown.size(), 4u);
    CString bad;
    bad.LoadString(IDS_OUTPUT_BAD_FOLDER);
    EXPECT_EQ(shown[0], static_cast<LPCSTR>(bad));
    EXPECT_EQ(shown[1], static_cast<LPCSTR>(bad));
    EXPECT_NE(shown[2].find(folder + "/frame.png"), std::string::npos);
    EXPECT_EQ(focusAfterBad, folderEdit);
    EXPECT_TRUE(stillOpenAfterNo);
    EXPECT_EQ(focusAfterNo, folderEdit);
    EXPECT_EQ(dialog.m_strFolder, folder.c_str());
    // Bytes above 0x7F and signs such as ':', '*' and '?' are accepted, while the control
    // character 0x7F is refused.
    EXPECT_TRUE(IsAcceptableFolderName("a b/\xc3\xa4:*?"));
    EXPECT_FALSE(IsAcceptableFolderName("a\x7f"));
}

// A filter list over given entries.
struct FilterListRun
{
    std::vector<FilterListEntry> entries;
    // Reported separately from the entries, so a test can claim a full table while listing a
    // single entry.
    int tableCount = 10;
    int writes = 0;
    std::vector<FilterListEntry> written;
    // Names given to the dialog's question in order; when none is left, the question counts as
    // cancelled.
    std::vector<CString> asked = {"New format"};
};

// Replaces the dialog's access to its table and to the user with the data of a run. The hooks hold
// the run by reference, so it has to outlive the dialog; they ignore the table they are given, so
// the dialog can be built with null.
void Prepare(CFilterListDialog& dialog, FilterListRun& run)
{
    dialog.m_readEntries = [&run](CFilterTable*, int) { return run.entries; };
    dialog.m_tableCount = [&run] { return run.tableCount; };
    dialog.m_writeBack = [&run](const std::vector<FilterListEntry>& entries) {
        ++run.writes;
        run.written = entries;
    };
    dialog.m_askEntry = [&run](CString& text) {
        if (run.asked.empty())
            return false;
        text = run.asked.front();
        run.asked.erase(run.asked.begin());
        return true;
    };
}

TEST_F(SmallDialogs, FilterListHoldsTwentyAndWritesBackOnlyWhenChanged)
{
    FilterListRun run;
    // Makes "Format 0" to "Format 20", one more than the list holds, so "Format 20" is dropped.
    for (int i = 0; i < 21; ++i)
        run.entries.push_back({CString("Format ") + CString(std::to_string(i).c_str()), "f", 1});
    // The table's own patterns are not listed; those with flag 0 are kept aside.
    run.entries.insert(run.entries.begin(), {"Pattern", "*.x?", 0});
    // Also inserted at the front, so the order is "Pattern kept", "Pattern", "Format 0". With flag
    // 1 this one appears neither in the list nor in m_specialTexts.
    run.entries.insert(run.entries.begin(), {"Pattern kept", "a*", 1});
    std::vector<FilterListEntry> listed;
    // Each starts as the opposite of what is expected, so a script that did not run would fail the
    // test.
    bool addAtTwenty = true, addAfterRemove = false, removeAfterRemove = true;
    {
        CFilterListDialog dialog(nullptr, nullptr, nullptr);
        Prepare(dialog, run);
        ScopedDialogScripts scripts({[&](HWND window) {
            ExpectLooksAsStored(kinemo::testing::SnapshotWindow(window), "filter_list");
            addAtTwenty = ::IsWindowEnabled(::GetDlgItem(window, IDC_FILTER_ADD));
            // A list box sends no LBN_SELCHANGE when it is selected by message, so the script
            // sends it to let the dialog update its buttons. Index 19 is "Format 19", the last
            // entry.
            HWND list = ::GetDlgItem(window, IDC_FILTER_LIST);
            ::SendMessageA(list, LB_SETSEL, TRUE, 19);
            ::SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDC_FILTER_LIST, LBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(list));
            kinemo::testing::PressDialogButton(window, IDC_FILTER_REMOVE);
            addAfterRemove = ::IsWindowEnabled(::GetDlgItem(window, IDC_FILTER_ADD));
            // The removal leaves no entry selected, so there is nothing more to remove.
            removeAfterRemove = ::IsWindowEnabled(::GetDlgItem(window, IDC_FILTER_REMOVE));
            kinemo::testing::PressDialogButton(window, IDC_FILTER_ADD);
            kinemo::testing::PressDialogButton(window, IDOK);
        }});
        EXPECT_EQ(dialog.DoModal(), IDOK);
        ASSERT_EQ(dialog.m_specialTexts.size(), 1u);
        EXPECT_EQ(dialog.m_specialTexts[0], "Pattern");
    }
    EXPECT_FALSE(addAtTwenty);
    EXPECT_TRUE(addAfterRemove);
    EXPECT_FALSE(removeAfterRemove);
    EXPECT_EQ(run.writes, 1);
    // Twenty listed, one removed and one added gives twenty again: "Format 18" keeps index 18 and
    // the new entry takes the freed index 19.
    ASSERT_EQ(run.written.size(), 20u);
    EXPECT_EQ(run.written[18].text, "Format 18");
    EXPECT_EQ(run.written[19].text, "New format");

    // Unchanged: nothing is written back. A full table says so instead of asking.
    FilterListRun full;
    full.entries = {{"One", "one", 1}};
    // The limit applies to the count of the whole table, not to the single entry listed here.
    full.tableCount = CFilterListDialog::kMaxTableEntries;
    std::vector<std::string> shown;
    kinemo::testing::ScopedMessageBoxResponder boxes([&](const auto& call) {
        shown.push_back(call.text);
        return IDOK;
    });
    {
        CFilterListDialog dialog(nullptr, nullptr, nullptr);
        Prepare(dialog, full);
        ScopedDialogScripts scripts({[&](HWND window) {
            kinemo::testing::PressDialogButton(window, IDC_FILTER_ADD);
            kinemo::testing::PressDialogButton(window, IDOK);
        }});
        dialog.DoModal();
    }
    EXPECT_EQ(full.writes, 0);
    // The prepared name is still there, so the dialog did not ask for one.
    EXPECT_EQ(full.asked.size(), 1u);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("50"), std::string::npos);
}

TEST_F(SmallDialogs, SingleValueDialogEditsItsValue)
{
    CSingleValueDialog dialog;
    dialog.m_strCaption = "Name";
    dialog.m_strValue = "old";
    std::string caption;
    {
        ScopedDialogScripts scripts({[&](HWND window) {
            char text[64] = "";
            ::GetWindowTextA(window, text, sizeof text);
            // The caption can only be read while the window exists, so it is copied out for the
            // check after the dialog.
            caption = text;
            EXPECT_EQ(Text(window, IDC_SINGLE_VALUE), "old");
            kinemo::testing::SetDialogText(window, IDC_SINGLE_VALUE, "new");
            ExpectLooksAsStored(kinemo::testing::SnapshotWindow(window), "single_value");
            kinemo::testing::PressDialogButton(window, IDOK);
        }});
        EXPECT_EQ(dialog.DoModal(), IDOK);
    }
    EXPECT_EQ(caption, "Name");
    // OK copies the edited text back into the member that supplied the first value.
    EXPECT_EQ(dialog.m_strValue, "new");
}

// A window that records the check lists' notifications.
class CRecordingWindow : public CFrameWnd
{
  public:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // For a control's WM_COMMAND the high word is the notification code. The command still
        // goes on to the frame's own handling.
        notifications.push_back(HIWORD(wParam));
        return CFrameWnd::OnCommand(wParam, lParam);
    }
    std::vector<int> notifications;
};

TEST_F(SmallDialogs, CheckListsToggleByMouseAndSpace)
{
    // Allocated with new and not deleted here, because a frame window deletes itself when
    // DestroyWindow ends it.
    auto* window = new CRecordingWindow;
    ASSERT_TRUE(window->Create(nullptr, "Checks", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                               CRect(10, 10, 300, 200)));
    CProgramCheckList list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_HASSTRINGS | LBS_NOTIFY,
                            CRect(5, 5, 200, 150), window, 77));
    list.SetCheckStyle(BS_AUTO3STATE);
    for (const char* item : {"one", "two", "three"})
        list.AddString(item);
    list.SetCheck(0, 0);
    list.SetCheck(1, 1);
    list.SetCheck(2, 2);
    struct Case
    {
        int item, before, after;
    };
    // Unchecked becomes checked, checked becomes unchecked, and the third state becomes checked.
    // Toggling does not lead back to the third state.
    for (const Case& c : {Case{0, 0, 1}, Case{1, 1, 0}, Case{2, 2, 1}}) {
        EXPECT_EQ(list.GetCheck(c.item), c.before);
        EXPECT_TRUE(ToggleCheck(&list, c.item));
        EXPECT_EQ(list.GetCheck(c.item), c.after);
    }
    // Index 5 is past the three items, so nothing toggles; a disabled item refuses in the same
    // way.
    EXPECT_FALSE(ToggleCheck(&list, 5));
    list.Enable(0, FALSE);
    EXPECT_FALSE(ToggleCheck(&list, 0));
    list.Enable(0, TRUE);

    // A press on the box of item 2 and the space key on it: each toggles and tells the parent.
    list.SetCheck(2, 2);
    // The press has to hit the check box itself, so its centre is taken from the list's own
    // geometry.
    CRect box = list.GetCheckRect(2);
    // Drops what the set-up caused, so that only the mouse press and the key are counted.
    window->notifications.clear();
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON,
                     MAKELPARAM(box.CenterPoint().x, box.CenterPoint().y));
    list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(box.CenterPoint().x, box.CenterPoint().y));
    EXPECT_EQ(list.GetCheck(2), 1);
    // The mouse took the item from 2 to 1; the space key takes it from 1 to 0.
    list.SendMessage(WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(list.GetCheck(2), 0);
    int checks = 0;
    // The list may send other codes too, such as selection changes, so only the check code is
    // counted.
    for (int code : window->notifications)
        checks += code == int(CProgramCheckList::kCheckChanged);
    EXPECT_EQ(checks, 2);
    window->DestroyWindow();
}

TEST_F(SmallDialogs, LayoutScalesWithTheFontInEachMode)
{
    TEXTMETRICA narrow{}, wide{}, zero{};
    // Widths scale by 9/6 = 1.5. Heights scale by 2, because the external leading is added first:
    // (24 + 2) / (12 + 1) = 26/13.
    narrow.tmAveCharWidth = 6;
    narrow.tmHeight = 12;
    narrow.tmExternalLeading = 1; // 13
    wide.tmAveCharWidth = 9;
    wide.tmHeight = 24;
    wide.tmExternalLeading = 2; // 26
    struct Case
    {
        DialogScaleMode mode;
        RECT window; // screen
    };
    // The window starts 200 by 100 at (100, 100) and grows to 300 by 200. Kept around its centre
    // (200, 150) it spans 50 to 350 and 50 to 250; kept at its top left it ends at (400, 300). The
    // last mode leaves it as it was.
    const Case cases[] = {
        {DialogScaleMode::kKeepCentre, {50, 50, 350, 250}},
        {DialogScaleMode::kKeepTopLeft, {100, 100, 400, 300}},
        {DialogScaleMode::kChildrenOnly, {100, 100, 300, 200}},
    };
    for (const Case& c : cases) {
        // Each mode gets a new window, since scaling changes the layout it starts from. A plain
        // popup has no border, so its client area is the whole window.
        auto* window = new CFrameWnd;
        ASSERT_TRUE(
            window->Create(nullptr, "Layout", WS_POPUP | WS_VISIBLE, CRect(100, 100, 300, 200)));
        CButton child;
        ASSERT_TRUE(child.Create("A", WS_CHILD | WS_VISIBLE, CRect(10, 20, 40, 33), window, 5));
        ScaleDialogLayout(c.mode, window->m_hWnd, narrow, wide,
                          static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)));
        CRect r;
        window->GetWindowRect(&r);
        EXPECT_EQ(r, CRect(c.window)) << int(c.mode);
        CRect placed;
        child.GetWindowRect(&placed);
        window->ScreenToClient(&placed);
        // The child at (10, 20), 30 by 13, moves to (15, 40) and becomes 45 by 26. This is the
        // same in each mode, as the mode only decides about the window.
        EXPECT_EQ(placed, CRect(15, 40, 15 + 45, 40 + 26)) << int(c.mode);
        // The new font is also handed to the children, so their text matches the scaled boxes.
        EXPECT_EQ(child.SendMessage(WM_GETFONT), LRESULT(::GetStockObject(DEFAULT_GUI_FONT)));
        // An old metric of 0 would divide by 0: nothing changes.
        ScaleDialogLayout(c.mode, window->m_hWnd, zero, wide, nullptr);
        CRect same;
        window->GetWindowRect(&same);
        EXPECT_EQ(same, r);
        window->DestroyWindow();
    }
}

TEST_F(SmallDialogs, EnterOnAButtonShowsItPushed)
{
    auto* window = new CFrameWnd;
    ASSERT_TRUE(window->Create(nullptr, "Buttons", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                               CRect(10, 10, 200, 100)));
    CProgramButton button;
    ASSERT_TRUE(
        button.Create("Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(5, 5, 80, 30), window, 9));
    std::vector<kinemo::testing::LoggedMessage> log;
    // The focus is set before logging starts, so its own messages stay out of the log.
    kinemo::testing::SetFocusForTesting(button.m_hWnd);
    kinemo::testing::StartMessageLog(&log);
    button.SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    // Another key must not push the button; the count of one pushed state below covers both keys.
    button.SendMessage(WM_KEYDOWN, 'A', 0);
    kinemo::testing::StopMessageLog();
    std::vector<WPARAM> states;
    for (const auto& m : log)
        if (m.window == button.m_hWnd && m.message == BM_SETSTATE)
            states.push_back(m.wParam);
    // Pushed first, then back up (disabling may reset the state too).
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states.front(), 1u);
    EXPECT_EQ(states.back(), 0u);
    EXPECT_EQ(std::count(states.begin(), states.end(), WPARAM(1)), 1);
    EXPECT_EQ(button.PushedLooks(), 1);
    // The button ends up enabled, so it can be used again after the push was shown.
    EXPECT_TRUE(button.IsWindowEnabled());
    // Without the focus Enter changes nothing.
    kinemo::testing::SetFocusForTesting(window->m_hWnd);
    button.SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(button.PushedLooks(), 1);
    window->DestroyWindow();
}

// Needs no windows, so it runs without the application fixture.
TEST(FolderListKinds, KindsEightAndNineAndNoneElse)
{
    std::unique_ptr<CFolderList> flagged = CreateFolderList(8);
    ASSERT_NE(flagged, nullptr);
    EXPECT_NE(dynamic_cast<CFlaggedFolderList*>(flagged.get()), nullptr);
    std::unique_ptr<CFolderList> plain = CreateFolderList(9);
    ASSERT_NE(plain, nullptr);
    // Kind 9 makes a list too, but not the flagged class, which is what tells it from kind 8.
    EXPECT_EQ(dynamic_cast<CFlaggedFolderList*>(plain.get()), nullptr);
    // 7 and 10 are the direct neighbours of the valid kinds, and unknown kinds give null rather
    // than a default list.
    for (int kind : {0, 7, 10, -1})
        EXPECT_EQ(CreateFolderList(kind), nullptr);
    // The number is appended without padding.
    EXPECT_EQ(IndexedEntryName(0), "Entry0");
    EXPECT_EQ(IndexedEntryName(12), "Entry12");
}

} // namespace
} // namespace shell_test
