/*
 * Checks the list of file types offered when saving, and the two dialogs built on it: one for
 * choosing a format and one for numbered files. Choices are made from the fixture's catalogue with
 * FillChoiceList and handed over with SetChoices before DoModal. A script then acts as the user
 * inside DoModal and records texts and states, and the test compares them afterwards. The dialogs'
 * own controls are on a child panel found with DialogPanel, while the file name and the type list
 * belong to the dialog window.
 */
#include <shell/format_file_dialog.h>

#include "catalogue_test_support.h"
#include "shell_test_support.h"

#include <formats/filter_catalogue.h>

#include <dlgs.h>
#include <kinemo_testing_ui.h>
#include <palisk.h>
#include <testing/common_dialogs.h>
#include <testing/virtual_clock.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using kinemo::testing::ScopedDialogScripts;

using shell_test::DialogPanel;

std::string Text(HWND window, int id)
{
    char text[600] = {};
    ::GetDlgItemTextA(window, id, text, sizeof text);
    return text;
}

class SaveDialogs : public shell_test::CatalogueTest
{
  protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so anything added
        // below has to come after this check.
        if (HasFatalFailure())
            return;
    }
    // Positions count from 1, and 0 means that the type is not in the list. Subtract 1 before
    // using one as an index.
    int Position(const std::vector<SaveTypeChoice>& choices, int type)
    {
        return SaveChoicePosition(choices, type);
    }

    std::string m_folder = shell_test::ScratchFolder("save_dialogs");
};

TEST_F(SaveDialogs, TheChoicesAreTheSaveTableThenTheAnimationTypes)
{
    std::vector<SaveTypeChoice> plain = FillChoiceList(&m_catalogue, false);
    std::vector<SaveTypeChoice> all = FillChoiceList(&m_catalogue, true);
    ASSERT_FALSE(plain.empty());
    // The five extra entries are the animation types looped over below. They follow the others, so
    // with n plain choices their positions are n + 1 to n + 5.
    EXPECT_EQ(all.size(), plain.size() + 5);
    for (int type : {100, 104, 105, 106, 108}) {
        EXPECT_EQ(Position(plain, type), 0) << type;
        EXPECT_GT(Position(all, type), static_cast<int>(plain.size())) << type;
    }
    EXPECT_GT(Position(all, 10), 0);
    const SaveTypeChoice& gif = all[Position(all, 10) - 1];
    EXPECT_EQ(std::string(gif.extension), "gif");
    EXPECT_NE(std::string(gif.pattern).find("*.gif"), std::string::npos) << gif.pattern;
    // Only a dot after the last '/' starts an extension. The dot in the folder "/a.b" is left
    // alone, so "picture" without an extension gets one appended, and a path that ends in '/' has
    // no name to change.
    EXPECT_EQ(std::string(ReplaceNameExtension("/a.b/picture.gif", "png")), "/a.b/picture.png");
    EXPECT_EQ(std::string(ReplaceNameExtension("/a.b/picture", "png")), "/a.b/picture.png");
    EXPECT_EQ(std::string(ReplaceNameExtension("/a.b/", "png")), "/a.b/");
}

TEST_F(SaveDialogs, ATypeChangeReloadsTheOptionsAndTheExtension)
{
    std::vector<SaveTypeChoice> choices = FillChoiceList(&m_catalogue, true);
    // One type with options and one without are looked up in the catalogue, so the test does not
    // depend on particular formats.
    auto withOptions = std::find_if(choices.begin(), choices.end(),
                                    [](const SaveTypeChoice& c) { return c.hasOptions; });
    auto without = std::find_if(choices.begin(), choices.end(),
                                [](const SaveTypeChoice& c) { return !c.hasOptions; });
    // Both searches must have succeeded before the iterators are used below.
    ASSERT_NE(withOptions, choices.end());
    ASSERT_NE(without, choices.end());
    CFormatFileDialog dialog(FALSE, nullptr, "picture.gif", OFN_HIDEREADONLY | OFN_NOCHANGEDIR,
                             nullptr, nullptr);
    dialog.m_ofn.lpstrInitialDir = m_folder.c_str();
    dialog.SetChoices(&m_catalogue, choices, withOptions->type);
    // Both start as the opposite of what is expected, so a script that ends early cannot pass the
    // checks.
    bool enabledFirst = false;
    bool enabledAfter = true;
    std::string nameAfter;
    ScopedDialogScripts scripts({[&](HWND window) {
        HWND panel = DialogPanel(window, CFormatFileDialog::kOptionsButton);
        ASSERT_NE(panel, nullptr);
        enabledFirst = ::IsWindowEnabled(::GetDlgItem(panel, CFormatFileDialog::kOptionsButton));
        ::SetDlgItemTextA(window, edt1, "picture.gif");
        // The type list has the same order as the choices, so the distance from the first one is
        // the index to pick.
        ASSERT_TRUE(kinemo::testing::ChooseComboItem(window, cmb1,
                                                     static_cast<int>(without - choices.begin())));
        enabledAfter = ::IsWindowEnabled(::GetDlgItem(panel, CFormatFileDialog::kOptionsButton));
        // The new extension is already in the name box before OK is pressed, so the user sees the
        // name that will be used.
        nameAfter = Text(window, edt1);
        shell_test::ExpectLooksAsStored(kinemo::testing::SnapshotWindow(window), "format_save");
        kinemo::testing::PressDialogButton(window, IDOK);
    }});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(enabledFirst);
    EXPECT_FALSE(enabledAfter);
    EXPECT_EQ(nameAfter, "picture." + std::string(without->extension));
    EXPECT_EQ(dialog.GetChosenType(), without->type);
    // The path returned carries the extension of the chosen type and not the ".gif" given at the
    // start.
    EXPECT_EQ(std::string(dialog.GetPathName()),
              m_folder + "picture." + std::string(without->extension));
}

TEST_F(SaveDialogs, ARefusedNameKeepsTheDialogOpenWithItsMessage)
{
    CFormatFileDialog dialog(FALSE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_NOCHANGEDIR, nullptr,
                             nullptr);
    dialog.m_ofn.lpstrInitialDir = m_folder.c_str();
    dialog.SetChoices(&m_catalogue, FillChoiceList(&m_catalogue, true), 10);
    ScopedDialogScripts scripts({[&](HWND window) {
        // The folder "missing" does not exist, so the name is refused with one message and the
        // dialog remains to take the next answer.
        kinemo::testing::AnswerFileName(window, m_folder + "missing/a.gif"); // 211
        kinemo::testing::AnswerFileName(window, "fine.gif");
    }});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find("missing"), std::string::npos) << m_messages[0];
    // A bare name is completed with the initial folder, and nothing of the refused path is left
    // over.
    EXPECT_EQ(std::string(dialog.GetPathName()), m_folder + "fine.gif");
}

TEST_F(SaveDialogs, FixedNumberingTicksAndDisablesTheNumberingBox)
{
    for (bool fixed : {true, false}) {
        SCOPED_TRACE(fixed);
        AfxGetApp();
        CNumberedSaveDialog dialog("frame.gif", OFN_HIDEREADONLY | OFN_NOCHANGEDIR, nullptr,
                                   nullptr, fixed);
        dialog.m_ofn.lpstrInitialDir = m_folder.c_str();
        dialog.SetChoices(&m_catalogue, FillChoiceList(&m_catalogue, false), 10);
        // Starts as false, so a panel that was not found cannot pass for a ticked box.
        bool checked = false;
        bool enabled = false;
        ScopedDialogScripts scripts({[&](HWND window) {
            HWND panel = DialogPanel(window, CNumberedSaveDialog::kNumbering);
            ASSERT_NE(panel, nullptr);
            checked = ::IsDlgButtonChecked(panel, CNumberedSaveDialog::kNumbering) == BST_CHECKED;
            enabled = ::IsWindowEnabled(::GetDlgItem(panel, CNumberedSaveDialog::kNumbering));
            if (fixed)
                shell_test::ExpectLooksAsStored(kinemo::testing::SnapshotWindow(window),
                                                "numbered_save");
            kinemo::testing::PressDialogButton(window, IDCANCEL);
        }});
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        // The box is ticked in both rounds. Fixed numbering only takes away the possibility to
        // change it.
        EXPECT_TRUE(checked);
        EXPECT_EQ(enabled, !fixed);
    }
}

TEST_F(SaveDialogs, TheSampleFollowsANewNameButNotANewCase)
{
    // Timers run on this clock, so nothing happens between two steps of the script until it
    // advances the time.
    kinemo::testing::VirtualClock clock;
    CNumberedSaveDialog dialog("frame.gif", OFN_HIDEREADONLY | OFN_NOCHANGEDIR, nullptr, nullptr,
                               true);
    dialog.m_ofn.lpstrInitialDir = m_folder.c_str();
    dialog.SetChoices(&m_catalogue, FillChoiceList(&m_catalogue, false), 10);
    std::vector<std::string> samples;
    ScopedDialogScripts scripts({[&](HWND window) {
        HWND panel = DialogPanel(window, CNumberedSaveDialog::kSample);
        ASSERT_NE(panel, nullptr);
        samples.push_back(Text(panel, CNumberedSaveDialog::kSample));
        ::SetDlgItemTextA(window, edt1, "walk.gif");
        samples.push_back(Text(panel, CNumberedSaveDialog::kSample)); // not yet
        // The name is not read while it is being typed but by a timer, and 300 units of the clock
        // are enough for it to run.
        clock.AdvanceAndPump(300);
        samples.push_back(Text(panel, CNumberedSaveDialog::kSample));
        // Another case of the same name: the timer sees no new name.
        ::SetDlgItemTextA(panel, CNumberedSaveDialog::kSample, "kept");
        ::SetDlgItemTextA(window, edt1, "WALK.GIF");
        // "kept" was written over the sample as a marker. A timer that took "WALK.GIF" for a new
        // name would replace it with fresh sample names.
        clock.AdvanceAndPump(300);
        samples.push_back(Text(panel, CNumberedSaveDialog::kSample));
        kinemo::testing::PressDialogButton(window, IDCANCEL);
    }});
    dialog.DoModal();
    ASSERT_EQ(samples.size(), 4u);
    EXPECT_NE(samples[0].find("frame"), std::string::npos) << samples[0];
    EXPECT_EQ(samples[1], samples[0]);
    // The number goes between the name and the extension and has two digits, so the sample runs
    // from walk01.gif to walk10.gif.
    EXPECT_NE(samples[2].find("walk01.gif"), std::string::npos) << samples[2];
    EXPECT_NE(samples[2].find("walk10.gif"), std::string::npos) << samples[2];
    EXPECT_EQ(samples[3], "kept");
}

} // namespace
