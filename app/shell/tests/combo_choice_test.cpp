/*
 * Drives the modal combo box dialog with scripted window messages and checks what its getters
 * report once DoModal has returned. One test picks an entry and confirms it; the other confirms
 * with the selection cleared.
 */
#include "shell_test_support.h"

#include <shell/combo_choice_dialog.h>
#include <shell/shell_ids.h>

namespace shell_test {
namespace {

TEST(ShellLanguageDialog, ChosenEntryGivesItsLanguageNumber)
{
    CWinApp app;
    kinemo::testing::Snapshot shot;
    kinemo::testing::ScopedDialogScript script([&](HWND dialog) {
        HWND combo = ::GetDlgItem(dialog, IDC_COMBO_CHOICE);
        ASSERT_EQ(::SendMessageA(combo, CB_GETCOUNT, 0, 0), 10);
        // The item data has to equal the list position, which is what lets selection 2 below be
        // compared with kLanguageNames[2].
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(::SendMessageA(combo, CB_GETITEMDATA, i, 0), i);
        kinemo::testing::PumpUntilIdle();
        shot = kinemo::testing::SnapshotWindow(dialog);
        ::SendMessageA(combo, CB_SETCURSEL, 2, 0);
        ::SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    CComboChoiceDlg dialog;
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetChosenIndex(), 2);
    EXPECT_STREQ(dialog.GetChosenText(), kLanguageNames[2]);
    ExpectLooksAsStored(shot, "language");
}

TEST(ShellLanguageDialog, NoSelectionIsCancel)
{
    CWinApp app;
    // CB_SETCURSEL with -1 clears the selection, so OK arrives with nothing chosen and the dialog
    // has to end as cancelled.
    kinemo::testing::ScopedDialogScript script([&](HWND dialog) {
        ::SendMessageA(::GetDlgItem(dialog, IDC_COMBO_CHOICE), CB_SETCURSEL, (WPARAM)-1, 0);
        ::SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    CComboChoiceDlg dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.GetChosenIndex(), -1);
}

} // namespace
} // namespace shell_test
