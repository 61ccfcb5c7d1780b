#include <shell/animation_doc.h>
#include <shell/animation_files.h>
#include <shell/file_commands.h>

#include "catalogue_test_support.h"
#include "document_test_support.h"
#include "shell_services_test_support.h"
#include "shell_test_support.h"

#include <formats/filter_catalogue.h>
#include <model/frame_set.h>

#include <afxdocview.h>
#include <kinemo_testing_save.h>
#include <kinemo_testing_ui.h>
#include <testing/common_dialogs.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class DocumentSave : public shell_test::CatalogueTest
{
  protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        if (HasFatalFailure())
            return;
        m_app.m_profile["Optimize/SkipWizard"] = "1";
        InstallFileCommands(&m_catalogue);
        shell_test::MakeFrames(m_doc.FrameSet(), 3, 8, 6);
        m_doc.strip = &m_strip;
    }
    void TearDown() override
    {
        InstallFileCommands(nullptr);
        CatalogueTest::TearDown();
    }

    ScopedFakeAppServices m_app;
    shell_test::TestDoc m_doc;
    shell_test::FakeStripView m_strip;
    std::string m_folder = shell_test::ScratchFolder("document_save");
};

// The export table's reduction row through the document: the written frames become the
// document's as one undo step, and undo gives back the full-colour frames byte for byte.
TEST_F(DocumentSave, AReducedSaveIsAnUndoStep)
{
    const std::string before = shell_test::Fingerprint(m_doc.FrameSet());
    m_doc.SetFileType(kFileTypeGif);
    std::string path = m_folder + "walk.gif";
    ASSERT_TRUE(m_doc.OnSaveDocument(path.c_str()));
    EXPECT_TRUE(fs::exists(path));
    EXPECT_NE(shell_test::Fingerprint(m_doc.FrameSet()), before);
    EXPECT_FALSE(m_doc.IsModified());
    ASSERT_TRUE(m_doc.UndoStep(&m_strip.m_selection));
    EXPECT_EQ(shell_test::Fingerprint(m_doc.FrameSet()), before);
}

// Cancel in the progress dialog: no file, the frames byte-identical.
TEST_F(DocumentSave, ACancelledSaveChangesNothing)
{
    const std::string before = shell_test::Fingerprint(m_doc.FrameSet());
    m_doc.SetFileType(kFileTypeGif);
    std::string path = m_folder + "walk.gif";
    kinemo::testing::ScopedDialogScript script(
        [](HWND window) { ::SendMessageA(window, WM_COMMAND, IDCANCEL, 0); });
    EXPECT_FALSE(m_doc.OnSaveDocument(path.c_str()));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(shell_test::Fingerprint(m_doc.FrameSet()), before);
    EXPECT_TRUE(m_messages.empty());
}

// A type read but never written (MPEG-1) asks for another name and type.
TEST_F(DocumentSave, SavingAReadOnlyTypeGoesToSaveAs)
{
    m_doc.SetFileType(kFileTypeMpeg);
    std::string path = m_folder + "walk.kinemo";
    kinemo::testing::ScopedDialogScripts scripts({[&](HWND window) {
        // The own file type of the save table, then the name.
        std::vector<std::string> types = kinemo::testing::DialogListItems(window, 0x470);
        for (size_t i = 0; i < types.size(); ++i)
            if (types[i].find("Kinemo") != std::string::npos)
                kinemo::testing::ChooseComboItem(window, 0x470, static_cast<int>(i));
        kinemo::testing::AnswerFileName(window, path);
    }});
    m_doc.OnCmdMsg(ID_FILE_SAVE, CN_COMMAND, nullptr, nullptr);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find("not saved"), std::string::npos) << m_messages[0];
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(m_doc.GetFileType(), kFileTypeOwn);
    EXPECT_EQ(std::string(m_doc.GetPathName()), path);
}

// A failed save (a read-only folder, a full disk, a file-size limit) reports failure and keeps
// the old file and the frames.
TEST_F(DocumentSave, AFailedSaveKeepsTheOldFileAndTheFrames)
{
    using kinemo::testing::SaveFailure;
    m_doc.SetFileType(kFileTypeOwn);
    const std::string before = shell_test::Fingerprint(m_doc.FrameSet());
    for (SaveFailure failure :
         {SaveFailure::FileSizeLimit, SaveFailure::FullDisk, SaveFailure::ReadOnlyFolder}) {
        SCOPED_TRACE(kinemo::testing::SaveFailureName(failure));
        std::string folder = shell_test::ScratchFolder("document_save_failure");
        auto outcome = kinemo::testing::RunSaveUnderFailure(
            failure, folder, "walk.kinemo", std::string(300, 'o'),
            [&](const std::string& target) { return m_doc.OnSaveDocument(target.c_str()) != 0; },
            1024);
        if (!outcome.skipped.empty())
            continue;
        EXPECT_TRUE(outcome.saveReportedFailure);
        EXPECT_TRUE(outcome.oldFileIntact);
        EXPECT_TRUE(outcome.otherFiles.empty());
    }
    EXPECT_EQ(shell_test::Fingerprint(m_doc.FrameSet()), before);
}

// The optimisation wizard drops a frame that repeats the one before it: the document takes the
// written frames as one undo step and the strip's current frame follows the frames that went.
TEST_F(DocumentSave, TheSelectionFollowsTheFramesTheWizardDropped)
{
    m_app.m_profile.erase("Optimize/SkipWizard");
    // The frame page's optimisation box starts checked: unchanged frames are dropped.
    for (const char* entry :
         {"DropUnchanged", "DifferenceTransparency", "DisposalPerFrame", "CropToChange"})
        m_app.m_profile[std::string("Optimize/") + entry] = "1";
    CFrameSet& frames = m_doc.FrameSet();
    frames.DeleteAllFrames();
    shell_test::MakeFrames(frames, 3, 8, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            shell_test::PaintPixel(frames, 1, 0, x, y, static_cast<BYTE>(7 * x + 3 * y),
                                   x < 4 ? 255 : 0);
    frames.GetFrame(1)->SetComment(frames.GetFrame(0)->GetComment());
    m_strip.m_selection.Init(3);
    m_strip.m_selection.SetCurrent(2);
    m_strip.m_selection.SetAnchor(2);
    m_strip.m_selection.Select(2, 1);
    m_doc.SetFileType(kFileTypeGif);
    std::string path = m_folder + "repeat.gif";
    kinemo::testing::ScopedDialogScript script(shell_test::FinishWizard);
    ASSERT_TRUE(m_doc.OnSaveDocument(path.c_str()));
    ASSERT_EQ(frames.GetFrameCount(), 2);
    EXPECT_EQ(m_strip.m_selection.GetCount(), 2);
    EXPECT_EQ(m_strip.m_selection.GetCurrent(), 1);
    EXPECT_TRUE(m_strip.m_selection.IsSelected(1));
    EXPECT_TRUE(frames.GetRemovedIndices().empty());
}

} // namespace
