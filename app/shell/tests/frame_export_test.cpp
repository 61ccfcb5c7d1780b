/*
 * Checks the export of frames as picture files, from splitting the chosen path to the bytes on
 * disk. ExportFrameFiles() is driven through a plan whose ask and write callbacks are scripted
 * here, so its decisions about existing files are tested without any picture format.
 * WriteFrameFile() is tested apart from it with a real catalogue and module, including saves that
 * are made to fail. The remaining tests open the save dialog and the overwrite question and press
 * their buttons from a script.
 */
#include <shell/frame_export.h>

#include <dialogs/option_dialogs.h>

#include "catalogue_test_support.h"
#include "document_test_support.h"
#include "shell_test_support.h"

#include <format_modules/still_image_modules.h>
#include <formats/filter_catalogue.h>
#include <formats/module_image_block.h>
#include <model/frame_set.h>
#include <shell/format_file_dialog.h>

#include <kinemo_testing_save.h>
#include <kinemo_testing_ui.h>
#include <testing/common_dialogs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Both kinds of slash separate folders, and only the last dot of the file name starts the
// extension: "walk.tar.gz" gives "walk.tar" and "gz". A dot in a folder name does not count, the
// root folder keeps its slash, and missing parts come back as empty strings.
TEST(FrameExport, SplitExportName)
{
    struct Case
    {
        const char* path;
        const char* folder;
        const char* base;
        const char* extension;
    } cases[] = {
        {"/home/ann/walk.gif", "/home/ann", "walk", "gif"}, {"/walk.tar.gz", "/", "walk.tar", "gz"},
        {"C:\\pics\\walk.bmp", "C:\\pics", "walk", "bmp"},  {"walk", "", "walk", ""},
        {"/home/ann.d/walk", "/home/ann.d", "walk", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CString folder, base, extension;
        SplitExportName(c.path, &folder, &base, &extension);
        EXPECT_STREQ(folder, c.folder);
        EXPECT_STREQ(base, c.base);
        EXPECT_STREQ(extension, c.extension);
    }
}

// Four frames to frame<i>.bmp; the files named in `existing` are there before, holding "old".
// The scripted answers are taken in order, one per question asked.
TEST(FrameExport, TheExistenceAnswers)
{
    const int kCancel = CQuestionDlg::kCancel, kYes = CQuestionDlg::kYes, kNo = CQuestionDlg::kNo,
              kYesAll = CQuestionDlg::kYesToAll, kNoAll = CQuestionDlg::kNoToAll;
    // In "yes does not stand", frames 0 and 2 exist. Frame 0 is asked about and replaced, frame 1
    // is written without a question, frame 2 is asked about again and kept, and frame 3 is
    // written. That makes two questions and {0, 1, 3} written.
    struct Case
    {
        const char* name;
        std::vector<int> existing;
        std::vector<int> answers;
        int failAt; // the write of this frame fails; -1 none
        std::vector<int> written;
        size_t asked;
        VeloqErrorCode code;
    } cases[] = {
        {"none there", {}, {}, -1, {0, 1, 2, 3}, 0, VE_SUCCESS},
        {"answers one by one", {0, 1, 2, 3}, {kYes, kNo, kYes, kNo}, -1, {0, 2}, 4, VE_SUCCESS},
        {"yes to all stands", {0, 1, 2, 3}, {kYesAll}, -1, {0, 1, 2, 3}, 1, VE_SUCCESS},
        {"no to all stands", {1, 2, 3}, {kNo, kNoAll}, -1, {0}, 2, VE_SUCCESS},
        {"yes does not stand", {0, 2}, {kYes, kNo}, -1, {0, 1, 3}, 2, VE_SUCCESS},
        {"cancel keeps what was written", {1, 2}, {kYes, kCancel}, -1, {0, 1}, 2, VE_CANCELLED},
        {"a failed write ends it", {}, {}, 1, {0}, 0, VE_FILE_WRITE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a folder without files from the case before, because the last check
        // expects a file that was neither there nor written to read as empty.
        const fs::path folder = shell_test::ScratchFolder("frame_export_answers");
        for (int i : c.existing)
            shell_test::WriteFileBytes(folder / ("frame" + std::to_string(i) + ".bmp"), "old");
        size_t asked = 0;
        std::vector<int> written;
        FrameExportPlan plan;
        plan.frames = {0, 1, 2, 3};
        plan.folder = folder.string().c_str();
        plan.name = [](int index) {
            CString name;
            name.Format("frame%d.bmp", index);
            return name;
        };
        plan.ask = [&](const CString& where, const CString& name) {
            EXPECT_STREQ(where, plan.folder);
            // A question may come only for a file that is really there; asking about a free name
            // fails here.
            EXPECT_TRUE(fs::exists(folder / static_cast<LPCSTR>(name)));
            // When the script runs out, the question is still counted and answered with cancel. A
            // question too many then shows up as a wrong count instead of a read past the end of
            // the answers.
            return asked < c.answers.size() ? c.answers[asked++] : (++asked, kCancel);
        };
        plan.write = [&](int index, const CString& path) {
            // The failing frame leaves no file and no entry in `written`. With failAt 1 only frame
            // 0 is written, and frames 2 and 3 must not be tried after it.
            if (index == c.failAt)
                return VE_FILE_WRITE;
            shell_test::WriteFileBytes(static_cast<LPCSTR>(path), "new");
            written.push_back(index);
            return VE_SUCCESS;
        };
        FrameExportResult result = ExportFrameFiles(plan);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(written, c.written);
        // The result keeps its own list of written files, which must be as long as the one
        // recorded here, also after a cancel or a failure.
        EXPECT_EQ(result.written.size(), c.written.size());
        for (int i = 0; i < 4; ++i) {
            const fs::path file = folder / ("frame" + std::to_string(i) + ".bmp");
            const bool wrote = std::find(written.begin(), written.end(), i) != written.end();
            const bool was = std::find(c.existing.begin(), c.existing.end(), i) != c.existing.end();
            // Every one of the four files is checked on disk: new bytes where the callback wrote,
            // the old ones where a file was kept, nothing elsewhere.
            EXPECT_EQ(shell_test::ReadFileBytes(file), wrote ? "new" : (was ? "old" : "")) << i;
        }
    }
}

// Gives the tests a catalogue with the still image modules, three frames of 40 x 30 and an option
// block set to the bitmap type. WriteFrameFile() has no type argument; the block is what gets
// prepared for a type.
class FrameFileWrite : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        shell_test::EnsureMemoryLibrary();
        InstallStillImageModules();
        ASSERT_EQ(m_catalogue.Init(kAppFileTypes, kAppFileTypeCount, 0, nullptr, nullptr),
                  VE_SUCCESS);
        shell_test::MakeFrames(m_frames, 3, 40, 30);
        m_options.Reset(kBmpType);
    }
    static constexpr int kBmpType = 1;
    CAppFilterCatalogue m_catalogue;
    CFrameSet m_frames;
    ModuleImageBlock m_options;
};

TEST_F(FrameFileWrite, AFrameBecomesAPictureOverTheOldFile)
{
    const fs::path folder = shell_test::ScratchFolder("frame_export_write");
    const fs::path target = folder / "walk_1.bmp";
    shell_test::WriteFileBytes(target, "old");
    ASSERT_EQ(WriteFrameFile(&m_catalogue, target.c_str(), m_options, &m_frames, 1), VE_SUCCESS);
    const std::string bytes = shell_test::ReadFileBytes(target);
    // A bitmap starts with a 14 byte file header and a 40 byte info header, so more than 54 bytes
    // means that pixels follow. Width and height are little-endian at offsets 18 and 22, and as
    // both are below 256 their lowest bytes are enough.
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    // 40 x 30 pixels in the header.
    EXPECT_EQ(static_cast<unsigned char>(bytes[18]), 40);
    EXPECT_EQ(static_cast<unsigned char>(bytes[22]), 30);
    // The target must be the only entry in the folder, so a temporary file left behind by the
    // write would fail here.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    // No frame at the index: nothing written, the file as it was.
    EXPECT_EQ(WriteFrameFile(&m_catalogue, target.c_str(), m_options, &m_frames, 7),
              VE_INVALID_PARAMETER);
    EXPECT_EQ(shell_test::ReadFileBytes(target), bytes);
}

TEST_F(FrameFileWrite, AFailedWriteLeavesTheOldFile)
{
    for (auto failure : {kinemo::testing::SaveFailure::ReadOnlyFolder,
                         kinemo::testing::SaveFailure::FileSizeLimit}) {
        SCOPED_TRACE(kinemo::testing::SaveFailureName(failure));
        const std::string folder = shell_test::ScratchFolder("frame_export_fail");
        auto outcome = kinemo::testing::RunSaveUnderFailure(
            failure, folder, "walk_0.bmp", std::string(300, 'o'),
            [&](const std::string& path) {
                return WriteFrameFile(&m_catalogue, path.c_str(), m_options, &m_frames, 0) ==
                       VE_SUCCESS;
            },
            1024);
        // A failure that cannot be brought about in the present environment is passed over and
        // does not count as an error.
        if (!outcome.skipped.empty())
            continue;
        // Three things must hold together: the caller learns of the failure, the 300 old bytes are
        // still there, and no partly written file lies beside them.
        EXPECT_TRUE(outcome.saveReportedFailure);
        EXPECT_TRUE(outcome.oldFileIntact);
        EXPECT_TRUE(outcome.otherFiles.empty());
    }
}

// No module is handed layers to write: the layered choice is refused with a message, the
// single-file choice goes on.
class LayeredExport : public shell_test::CatalogueTest
{
};

// The layered choice is added by hand to the normal ones and preselected. With fixed numbering the
// box is shown and can be ticked, and the export is then refused with one message; without it the
// box stays hidden and the export may go on.
TEST_F(LayeredExport, TheOptionComesWithType31AndFixedNumberingAndIsRefused)
{
    const std::string folder = shell_test::ScratchFolder("layered_export");
    std::vector<SaveTypeChoice> choices = FillChoiceList(&m_catalogue, false);
    SaveTypeChoice layered;
    layered.type = CNumberedSaveDialog::kLayeredType;
    layered.label = "Layered picture";
    layered.pattern = "*.jp2";
    layered.extension = "jp2";
    choices.push_back(layered);
    for (bool fixed : {true, false}) {
        SCOPED_TRACE(fixed);
        // The fixture collects messages over the whole test, so the list is emptied for the count
        // of each round.
        m_messages.clear();
        CNumberedSaveDialog dialog("frame.jp2", OFN_HIDEREADONLY | OFN_NOCHANGEDIR, nullptr,
                                   nullptr, fixed);
        dialog.m_ofn.lpstrInitialDir = folder.c_str();
        dialog.SetChoices(&m_catalogue, choices, CNumberedSaveDialog::kLayeredType);
        // Starts as the opposite of what is expected, so the check below fails if the script never
        // ran.
        bool visible = !fixed;
        kinemo::testing::ScopedDialogScripts scripts({[&](HWND window) {
            HWND panel = shell_test::DialogPanel(window, CNumberedSaveDialog::kLayered);
            ASSERT_NE(panel, nullptr);
            // CheckDlgButton() changes the tick without notifying the parent, so the click message
            // is sent by hand with this handle, as a real click would do. The hidden box gets the
            // same treatment, and the dialog must still not report a layered export.
            HWND box = ::GetDlgItem(panel, CNumberedSaveDialog::kLayered);
            visible = ::IsWindowVisible(box);
            ::CheckDlgButton(panel, CNumberedSaveDialog::kLayered, BST_CHECKED);
            ::SendMessageA(panel, WM_COMMAND, MAKEWPARAM(CNumberedSaveDialog::kLayered, BN_CLICKED),
                           reinterpret_cast<LPARAM>(box));
            kinemo::testing::PressDialogButton(window, IDOK);
        }});
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(visible, fixed);
        EXPECT_EQ(dialog.IsLayered(), fixed);
        const CString path = dialog.GetPathName();
        EXPECT_EQ(LayeredExportPossible(dialog.IsLayered(), path), !fixed);
        ASSERT_EQ(m_messages.size(), fixed ? 1u : 0u);
        if (fixed) {
            // The message has to name the file the user chose.
            EXPECT_NE(m_messages[0].find(static_cast<LPCSTR>(path)), std::string::npos)
                << m_messages[0];
        }
        // Neither the dialog nor the check for a layered export may create a file.
        EXPECT_TRUE(fs::is_empty(folder));
    }
}

TEST(FileExistsDialog, ItsButtonsAnswerAndItShowsWhere)
{
    shell_test::EnsureMemoryLibrary();
    // DoModal() must return the identifier of the pressed button unchanged, since callers tell the
    // "to all" answers from the plain ones by it.
    for (int button :
         std::vector<int>{IDYES, IDNO, CQuestionDlg::kYesToAll, CQuestionDlg::kNoToAll, IDCANCEL}) {
        SCOPED_TRACE(button);
        CQuestionDlg dialog("/home/ann/frames", "walk_03.bmp");
        std::string question;
        kinemo::testing::ScopedDialogScript script([&](HWND window) {
            // The text is read inside the script because the window is gone once DoModal()
            // returns.
            char text[600] = {};
            ::GetDlgItemTextA(window, 1616, text, sizeof text);
            question = text;
            // The dialog looks the same whichever button is pressed later, so one comparison with
            // the stored picture is enough.
            if (button == IDYES)
                shell_test::ExpectLooksAsStored(kinemo::testing::SnapshotWindow(window),
                                                "file_exists");
            kinemo::testing::PressDialogButton(window, button);
        });
        EXPECT_EQ(dialog.DoModal(), button);
        EXPECT_NE(question.find("/home/ann/frames"), std::string::npos) << question;
        EXPECT_NE(question.find("walk_03.bmp"), std::string::npos) << question;
    }
}

} // namespace
