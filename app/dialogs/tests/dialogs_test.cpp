// The frame-range dialogs driven headless by scripts inside their modal loops, the import
// chooser over them, and the sequence file names.
#include <dialogs/frame_range_dialog.h>
#include <dialogs/import_choosers.h>
#include <dialogs/video_range_dialog.h>

#include "resources/dialogs_ids.h"

#include <common_ui/num_edit.h>
#include <formats/import_options.h>

#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

using kinemo::testing::ScopedDialogScript;

// BM_CLICK acts like a real click: the button changes its state and notifies the dialog, which has
// handled it by the time SendMessage returns.
void Click(HWND dialog, int id)
{
    SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

bool Enabled(HWND dialog, int id)
{
    return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}

// Reads at most 255 characters; a longer text comes back cut off.
std::string Text(HWND window)
{
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// A field's value as the user types it: the control tells the dialog (EN_CHANGE).
void Type(CVNumEdit* field, int value)
{
    field->SetIntValue(value, true, true);
}

// The limit is read from the control itself, so it shows what the dialog last set there after a
// change in another field.
int Maximum(CVNumEdit* field)
{
    double minimum = 0, maximum = 0;
    field->GetRange(&minimum, &maximum);
    return int(maximum);
}

int Minimum(CVNumEdit* field)
{
    double minimum = 0, maximum = 0;
    field->GetRange(&minimum, &maximum);
    return int(minimum);
}

// A snapshot shows the dialog drawn: its face and darker text on it.
void ExpectDrawn(HWND dialog, const char* name)
{
    // The asserts below leave only this helper when they fail; the calling script carries on.
    const kinemo::testing::Snapshot shot = kinemo::testing::SnapshotWindow(dialog);
    ASSERT_GT(shot.width, 100);
    ASSERT_GT(shot.height, 100);
    int dark = 0;
    // The three channels add up to between 0 and 765, and a pixel below 200 counts as dark. A grey
    // of 66 gives 198 and counts, a grey of 67 gives 201 and does not.
    for (uint32_t pixel : shot.pixels)
        dark += ((pixel >> 16 & 255) + (pixel >> 8 & 255) + (pixel & 255)) < 200;
    EXPECT_GT(dark, 200) << "text and frames drawn";
    // KINEMO_SNAPSHOT_FOLDER keeps a picture of each dialog for a look.
    if (const char* folder = std::getenv("KINEMO_SNAPSHOT_FOLDER")) {
        EXPECT_TRUE(
            kinemo::testing::WriteBmp(shot, (std::filesystem::path(folder) / name).string()));
    }
}

// Walks through one dialog in a single script, so each step starts from the values the step before
// has left.
TEST(FrameRangeDialog, StartsAllFramesAndPushesTheRangeAlong)
{
    CFrameRangeDlg dialog;
    // The count has to be set before DoModal(), because the fields take their starting values from
    // it: 1 and 10 here.
    dialog.m_nFrameCount = 10;
    dialog.m_strPath = "/home/user/films/walk.flc";
    bool ran = false;
    ScopedDialogScript script([&](HWND window) {
        // The checks live inside the script. If it never ran they would be skipped in silence,
        // which the test of this flag after DoModal() rules out.
        ran = true;
        EXPECT_EQ(IsDlgButtonChecked(window, IDC_RANGE_ALL), UINT(BST_CHECKED));
        EXPECT_EQ(IsDlgButtonChecked(window, IDC_EVERY_FRAME), UINT(BST_CHECKED));
        EXPECT_EQ(IsDlgButtonChecked(window, IDC_RANGE_OPTION), UINT(BST_CHECKED));
        // Only the file name is shown, without its folder.
        EXPECT_EQ(Text(GetDlgItem(window, IDC_RANGE_NAME)), "walk.flc");
        EXPECT_FALSE(Enabled(window, IDC_RANGE_FIRST));
        EXPECT_FALSE(Enabled(window, IDC_RANGE_LAST));
        EXPECT_FALSE(Enabled(window, IDC_RANGE_STEP));
        EXPECT_EQ(dialog.GetFirstEdit()->GetIntValue(), 1);
        EXPECT_EQ(dialog.GetLastEdit()->GetIntValue(), 10);
        ExpectDrawn(window, "frame-range-155.bmp");

        Click(window, IDC_RANGE_SOME);
        EXPECT_TRUE(Enabled(window, IDC_RANGE_FIRST));
        EXPECT_TRUE(Enabled(window, IDC_RANGE_LAST));
        Click(window, IDC_EVERY_NTH);
        EXPECT_TRUE(Enabled(window, IDC_RANGE_STEP));
        // Last 3, then first 5: the last moves to 5.
        Type(dialog.GetLastEdit(), 3);
        Type(dialog.GetFirstEdit(), 5);
        EXPECT_EQ(dialog.GetLastEdit()->GetIntValue(), 5);
        // First 2..8 allows a step of 7 at most.
        Type(dialog.GetFirstEdit(), 2);
        Type(dialog.GetLastEdit(), 8);
        // 2 to 8 are seven frames, and the step may not be larger than the number of frames in the
        // range.
        EXPECT_EQ(Maximum(dialog.GetStepEdit()), 7);
        Type(dialog.GetStepEdit(), 9);
        EXPECT_EQ(dialog.GetStepEdit()->GetIntValue(), 7);
        // Lowering the last below the first pushes the first back, and the step with it.
        Type(dialog.GetLastEdit(), 4);
        // 2 to 4 leave three frames, so the step falls from 7 to 3 without being typed.
        EXPECT_EQ(dialog.GetStepEdit()->GetIntValue(), 3);
        Type(dialog.GetLastEdit(), 1);
        // The first was 2 and follows the last down to 1. In this dialog the field just typed wins
        // and the other one gives way.
        EXPECT_EQ(dialog.GetFirstEdit()->GetIntValue(), 1);
        Type(dialog.GetLastEdit(), 6);
        Type(dialog.GetFirstEdit(), 3);
        // 3 to 6 are four frames, so a step of 2 is within the limit and stays as typed.
        Type(dialog.GetStepEdit(), 2);
        // The option starts ticked, so a single click clears it and m_nOption comes back as 0.
        Click(window, IDC_RANGE_OPTION);
        SendMessageA(window, WM_COMMAND, IDOK, 0);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(ran);
    EXPECT_EQ(dialog.m_bAllFrames, 0);
    EXPECT_EQ(dialog.m_nFirst, 3);
    EXPECT_EQ(dialog.m_nLast, 6);
    EXPECT_EQ(dialog.m_nStep, 2);
    EXPECT_EQ(dialog.m_nOption, 0);
}

// Each case acts on a fresh dialog of 12 frames and presses OK, so only the radios and fields it
// touches can change the result.
TEST(FrameRangeDialog, OkResultsFollowTheRadios)
{
    struct Case
    {
        // Names the case in the trace of a failing check, since all cases share the same
        // expectations.
        const char* what;
        std::function<void(HWND, CFrameRangeDlg&)> act;
        int all, first, last, step;
    };
    const Case cases[] = {
        {"defaults", [](HWND, CFrameRangeDlg&) {}, 1, 1, 12, 1},
        // All frames wins over what the disabled fields hold.
        {"all frames",
         [](HWND, CFrameRangeDlg& d) {
             // The fields are disabled at this point, but a value can still be set from code. OK
             // has to ignore the 4 and the 3 and answer 1 to 12 with a step of 1.
             Type(d.GetFirstEdit(), 4);
             Type(d.GetStepEdit(), 3);
         },
         1, 1, 12, 1},
        // The step counts only with every n-th, and 1 stays 1.
        {"step off", [](HWND w, CFrameRangeDlg& d) { Type(d.GetStepEdit(), 3); }, 1, 1, 12, 1},
        {"step 1",
         [](HWND w, CFrameRangeDlg& d) {
             Click(w, IDC_EVERY_NTH);
             Type(d.GetStepEdit(), 1);
         },
         1, 1, 12, 1},
        {"every 4th of a range",
         [](HWND w, CFrameRangeDlg& d) {
             Click(w, IDC_RANGE_SOME);
             Click(w, IDC_EVERY_NTH);
             // The first stays at 1, so 1 to 9 are nine frames and allow the step of 4.
             Type(d.GetLastEdit(), 9);
             Type(d.GetStepEdit(), 4);
         },
         0, 1, 9, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFrameRangeDlg dialog;
        dialog.m_nFrameCount = 12;
        ScopedDialogScript script([&](HWND window) {
            // The case's actions must come before OK, which closes the dialog and fixes the
            // results.
            c.act(window, dialog);
            SendMessageA(window, WM_COMMAND, IDOK, 0);
        });
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.m_bAllFrames, c.all);
        EXPECT_EQ(dialog.m_nFirst, c.first);
        EXPECT_EQ(dialog.m_nLast, c.last);
        EXPECT_EQ(dialog.m_nStep, c.step);
        // No case touches the option, so it keeps its ticked start.
        EXPECT_EQ(dialog.m_nOption, 1);
    }
}

// With a single frame there is nothing to choose: all three fields are held to 1 to 1 and stay
// disabled, and OK still gives a valid range.
TEST(VideoRangeDialog, OneFrameGivesEveryRangeOneToOne)
{
    CVideoRangeDlg dialog;
    dialog.m_nFrameCount = 1;
    dialog.m_nLast = 1;
    dialog.m_strPath = "clip.avi";
    ScopedDialogScript script([&](HWND window) {
        EXPECT_EQ(Text(GetDlgItem(window, IDC_RANGE_NAME)), "clip.avi");
        for (CVNumEdit* field : {dialog.GetFromEdit(), dialog.GetToEdit(), dialog.GetStepEdit()}) {
            EXPECT_EQ(Minimum(field), 1);
            EXPECT_EQ(Maximum(field), 1);
            EXPECT_FALSE(field->IsWindowEnabled());
        }
        SendMessageA(window, WM_COMMAND, IDOK, 0);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_nFirst, 1);
    EXPECT_EQ(dialog.m_nLast, 1);
    EXPECT_EQ(dialog.m_nStep, 1);
    EXPECT_EQ(dialog.m_nOption, 1);
}

// The rules differ from the frame-range dialog: here a value typed past the other end is pulled
// back instead of moving that end.
TEST(VideoRangeDialog, PullsTheRangeAndLimitsTheStep)
{
    CVideoRangeDlg dialog;
    dialog.m_nFrameCount = 20;
    // This dialog is given its last frame by the caller as well as the count.
    dialog.m_nLast = 20;
    dialog.m_strPath = "/videos/holiday.mpg";
    ScopedDialogScript script([&](HWND window) {
        ExpectDrawn(window, "video-range-193.bmp");
        Click(window, IDC_VIDEO_RANGE);
        EXPECT_TRUE(dialog.GetFromEdit()->IsWindowEnabled());
        // Choosing a range enables its two ends only; the step depends on the other pair of
        // radios.
        EXPECT_FALSE(dialog.GetStepEdit()->IsWindowEnabled());
        // Every n-th enables the step, every frame disables it again.
        Click(window, IDC_EVERY_NTH);
        EXPECT_TRUE(dialog.GetStepEdit()->IsWindowEnabled());
        Click(window, IDC_EVERY_FRAME);
        EXPECT_FALSE(dialog.GetStepEdit()->IsWindowEnabled());
        Click(window, IDC_EVERY_NTH);
        Type(dialog.GetStepEdit(), 10);
        // Narrowing to 3 frames lowers the step of 10 to 3.
        Type(dialog.GetFromEdit(), 5);
        Type(dialog.GetToEdit(), 7);
        EXPECT_EQ(dialog.GetStepEdit()->GetIntValue(), 3);
        EXPECT_EQ(Maximum(dialog.GetStepEdit()), 3);
        // The lower limit of the second field follows the first, which is 5 now.
        EXPECT_EQ(Minimum(dialog.GetToEdit()), 5);
        // From pulled back to to; to pulled up to from.
        Type(dialog.GetFromEdit(), 9);
        // 9 lies beyond the end at 7, so it becomes 7 and the end stays where it is. The range is
        // now 7 to 7, a single frame.
        EXPECT_EQ(dialog.GetFromEdit()->GetIntValue(), 7);
        EXPECT_EQ(Maximum(dialog.GetFromEdit()), 7);
        // The end moves up to 12 first, and then the start goes down to 6, which gives the range
        // expected after OK.
        Type(dialog.GetToEdit(), 12);
        Type(dialog.GetFromEdit(), 6);
        SendMessageA(window, WM_COMMAND, IDOK, 0);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_nFirst, 6);
    EXPECT_EQ(dialog.m_nLast, 12);
    // The step fell from 3 to 1 when 7 to 7 left one frame. A wider range raises the limit but
    // does not bring the old step back.
    EXPECT_EQ(dialog.m_nStep, 1) << "7..12 keeps the step of 1 the range allowed";

    // With all frames, 1..n whatever the disabled fields show.
    CVideoRangeDlg all;
    // m_nLast is not set here: the 20 expected at the end comes from the frame count.
    all.m_nFrameCount = 20;
    ScopedDialogScript allScript([&](HWND window) {
        Click(window, IDC_VIDEO_RANGE);
        Type(all.GetFromEdit(), 4);
        Type(all.GetToEdit(), 8);
        // Going back to all frames must discard the 4 and the 8 typed while the range was active.
        Click(window, IDC_VIDEO_ALL);
        SendMessageA(window, WM_COMMAND, IDOK, 0);
    });
    ASSERT_EQ(all.DoModal(), IDOK);
    EXPECT_EQ(all.m_nFirst, 1);
    EXPECT_EQ(all.m_nLast, 20);
}

// Goes through ChooseImportOptions() as an importer would, so the test covers the installed
// chooser and the copying of the dialog's results into the options.
TEST(ImportChoosers, TheFlcImportHasItsOwnCaptionAndMergeBox)
{
    InstallImportChoosers();
    std::string caption, option;
    {
        // Caption and option text are copied out inside the script, because the window no longer
        // exists once the chooser returns. The inner block also ends this script before the next
        // one is set up.
        ScopedDialogScript script([&](HWND window) {
            caption = Text(window);
            option = Text(GetDlgItem(window, IDC_RANGE_OPTION));
            Click(window, IDC_RANGE_SOME);
            SendMessageA(window, WM_COMMAND, IDOK, 0);
        });
        ImportOptions options;
        ASSERT_TRUE(ChooseImportOptions(ImportSource::Flc, 10, "/a/b.flc", &options));
        // The range radio was chosen but no field was changed, so the range is still the full 1 to
        // 10. The untouched tick arrives as merge.
        EXPECT_EQ(options.first, 1);
        EXPECT_EQ(options.last, 10);
        EXPECT_EQ(options.step, 1);
        EXPECT_TRUE(options.merge);
    }
    EXPECT_EQ(caption, "Import FLI/FLC Animation");
    EXPECT_NE(option.find("Merge"), std::string::npos);
    {
        ScopedDialogScript script(
            [](HWND window) { SendMessageA(window, WM_COMMAND, IDCANCEL, 0); });
        ImportOptions options;
        // Cancel makes the chooser answer false, which tells the importer to stop.
        EXPECT_FALSE(ChooseImportOptions(ImportSource::Avi, 10, "clip.avi", &options));
    }
    // The chooser is shared state that outlives the test, so it is reset for the tests that
    // follow.
    SetImportOptionsChooser({});
}

// ---------------------------------------------------------------------------------------------
// Sequence names

TEST(SequenceNames, BuildSequenceFileNameTable)
{
    // Untouched flags mean long names with numbering and leading zeros, without separator or
    // length limit; the other sets below change one flag each.
    SequenceNameFlags longNames;
    SequenceNameFlags shortNames;
    shortNames.longNames = 0;
    SequenceNameFlags noNumbers;
    noNumbers.numbering = 0;
    SequenceNameFlags noZeros;
    noZeros.leadingZeros = 0;
    SequenceNameFlags separated;
    separated.separator = 1;
    SequenceNameFlags limited;
    limited.lengthLimit = 1;
    // 301 bytes, longer than both limits, so the name has to be cut in each case that uses it.
    const std::string longBase = "/" + std::string(300, 'a');
    struct Case
    {
        const char* what;
        SequenceNameFlags flags;
        std::string base;
        // The index counts from 0 and the written number from 1, so index 9 of 10 gives 10.
        int index, count;
        const char* ext;
        std::string name;
    };
    // The width of the number follows the count, not the index: the first of 10 is 01, the first
    // of 9 is 1. In the short form, my film.v2 becomes my_film_v2, loses its end to leave room for
    // one digit and is set in capitals, while the extension keeps its case.
    const Case cases[] = {
        {"9 images: one digit", longNames, "/tmp/walk", 0, 9, "bmp", "/tmp/walk1.bmp"},
        {"10 images: two digits", longNames, "/tmp/walk", 9, 10, "bmp", "/tmp/walk10.bmp"},
        {"10 images, the first", longNames, "/tmp/walk", 0, 10, "bmp", "/tmp/walk01.bmp"},
        {"count 0", longNames, "walk", 0, 0, "png", "walk1.png"},
        {"count 1", longNames, "walk", 0, 1, "png", "walk1.png"},
        {"8.3 with 10 letters and 3 digits", shortNames, "/tmp/abcdefghij", 4, 100, "bmp",
         "/tmp/ABCDE005.bmp"},
        {"8.3 cleans the name", shortNames, "my film.v2", 0, 5, "gif", "MY_FILM1.gif"},
        {"numbering off", noNumbers, "/tmp/walk", 3, 50, "tga", "/tmp/walk.tga"},
        {"no leading zeros", noZeros, "walk", 4, 500, "bmp", "walk5.bmp"},
        {"separator", separated, "walk", 1, 20, "bmp", "walk_02.bmp"},
        {"root folder", longNames, "/walk", 0, 2, "bmp", "/walk1.bmp"},
        {"cut to 259", longNames, longBase, 0, 2, "bmp",
         "/" + std::string(259 - 1 - 1 - 4, 'a') + "1.bmp"},
        {"cut to 256 with the limit", limited, longBase, 0, 2, "bmp",
         "/" + std::string(256 - 1 - 1 - 4, 'a') + "1.bmp"},
        {"the limit needs an extension", limited, longBase, 0, 2, "",
         "/" + std::string(259 - 1 - 1, 'a') + "1"},
    };
    for (const Case& c : cases) {
        CString name;
        BuildSequenceFileName(c.flags, c.base.c_str(), c.index, c.count, c.ext, &name);
        EXPECT_EQ(std::string(static_cast<const char*>(name)), c.name) << c.what;
        // The length is in bytes, and 259 is the longest path in either form of limit.
        EXPECT_LE(name.GetLength(), 259) << c.what;
    }
}

// Runs every input through both rules, so the table shows side by side where they differ.
TEST(SequenceNames, CleanFileNameCharsKeepsReplacesAndDrops)
{
    struct Case
    {
        const char* in;
        const char* shortName;
        const char* longName;
    };
    // The short rule turns spaces and dots into underscores and drops what a path can't hold,
    // where the long rule puts an underscore. The two bytes of the accented letter are dropped by
    // the short rule and kept by the long one.
    const Case cases[] = {
        {"Walk01", "Walk01", "Walk01"},
        {"my film.v2", "my_film_v2", "my film.v2"},
        {"a/b\\c:d*e?f\"g<h>i|j", "abcdefghij", "a_b_c_d_e_f_g_h_i_j"},
        {"tab\there\x01", "tabhere", "tabhere"},
        {"{x}(y)$~!#%&@'`^-_", "{x}(y)$~!#%&@'`^-_", "{x}(y)$~!#%&@'`^-_"},
        {"caf\xc3\xa9", "caf", "caf\xc3\xa9"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // Both functions change their text in place, so each needs its own copy of the input.
        CString shortName(c.in), longName(c.in);
        CleanFileNameChars(&shortName);
        CleanLongFileNameChars(&longName);
        EXPECT_EQ(std::string(static_cast<const char*>(shortName)), c.shortName) << c.in;
        EXPECT_EQ(std::string(static_cast<const char*>(longName)), c.longName) << c.in;
    }
}

} // namespace
