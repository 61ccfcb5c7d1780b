// The text choosers' font button as the application wires it: the text entry dialog, started
// from the chooser's font, text, alignment and option, answers what the user set in it.
#include <shell/app_hosts.h>

#include <drawing/text_entry_dlg.h>
#include <effecthost/choosers.h>

#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using kinemo::testing::ScopedDialogScript;

// Reads a control's text, at most 511 characters. The zeroed buffer gives an empty string if
// nothing is copied.
std::string ItemText(HWND dialog, int id)
{
    char text[512] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

TEST(EffectTextEntry, TheEntryDialogEditsTextAlignmentOptionAndFont)
{
    TextEntryRequest request{};
    request.font.lfHeight = -24;
    request.font.lfWeight = FW_NORMAL;
    std::strcpy(request.font.lfFaceName, "DejaVu Sans");
    request.text = "Hello";
    // Alignment counts from the left button: 1 has to show as centre checked, and choosing the
    // right button has to come back as 2.
    request.alignment = 1;
    request.option = 0;
    request.maxLength = 256;
    std::string shownText;
    bool centred = false;
    // The script runs while RunEffectTextEntry is still inside the dialog. It notes the starting
    // values before overwriting them, and the checks wait until the dialog has closed.
    ScopedDialogScript script([&](HWND dialog) {
        shownText = ItemText(dialog, kTextEntryEdit);
        centred = IsDlgButtonChecked(dialog, kTextEntryCentre) == BST_CHECKED;
        SetDlgItemTextA(dialog, kTextEntryEdit, "Two\r\nlines");
        CheckRadioButton(dialog, kTextEntryLeft, kTextEntryRight, kTextEntryRight);
        CheckDlgButton(dialog, kTextEntryOption, BST_CHECKED);
        SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    ASSERT_TRUE(RunEffectTextEntry(nullptr, &request));
    EXPECT_EQ(shownText, "Hello");
    EXPECT_TRUE(centred);
    EXPECT_EQ(std::string(request.text), "Two\r\nlines");
    EXPECT_EQ(request.alignment, 2);
    EXPECT_EQ(request.option, 1);
    EXPECT_STREQ(request.font.lfFaceName, "DejaVu Sans");
}

// The text is changed before Cancel, because an untouched dialog would give back "Kept" even if
// Cancel copied its fields into the request.
TEST(EffectTextEntry, CancelChangesNothing)
{
    TextEntryRequest request{};
    std::strcpy(request.font.lfFaceName, "DejaVu Sans");
    request.text = "Kept";
    request.maxLength = 256;
    ScopedDialogScript script([&](HWND dialog) {
        SetDlgItemTextA(dialog, kTextEntryEdit, "Dropped");
        SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_FALSE(RunEffectTextEntry(nullptr, &request));
    EXPECT_EQ(std::string(request.text), "Kept");
}

} // namespace
