/*
 * Drives OpenAnimationFile and SaveAnimationFile through whole round trips: frames are loaded from
 * a sample or built in memory, saved into a scratch folder, then read back by the same code and,
 * where installed, by outside tools. Two cases skip when KINEMO_TESTDATA does not lead to the
 * sample GIF, so a run without it covers less. Saves that open a dialog are answered by a
 * ScopedDialogScript, which must be in place before the save because the dialog runs inside that
 * call. Those cases also hand the catalogue to InstallFileCommands and take it back at their end.
 */
#include <shell/animation_files.h>
#include <shell/animation_save.h>
#include <shell/document_files.h>
#include <shell/file_commands.h>

#include "catalogue_test_support.h"
#include "shell_services_test_support.h"
#include "shell_test_support.h"

#include <formats/filter_catalogue.h>
#include <model/frame_set.h>

#include <afxdlgs.h>
#include <kinemo_testing_save.h>
#include <kinemo_testing_ui.h>
#include <palisk.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Goes with __LINE__ into the PLK_Global calls below, so each call carries its own place in the
// source.
constexpr char kUnit[] = "document_files_test";

// Binary mode keeps the bytes as stored, line ends included. A file that cannot be opened is not
// reported: the answer is then an empty string, the same as for an empty file.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Runs a peer tool with an argument vector (Debian's python3 captures its standard output into
// a file, no shell) and answers its exit code and output.
int RunTool(const std::vector<std::string>& arguments, const std::string& outputFile,
            std::string* output)
{
    // Under -c, sys.argv[0] is "-c" itself, so argv[1] is the output file and argv[2:] the tool
    // with its arguments. Errors are merged into the output, and the tool's exit code is passed
    // on. If the tool cannot be started, Python stops with an exception before it writes the
    // output file.
    static const char kCapture[] =
        "import subprocess, sys\n"
        "r = subprocess.run(sys.argv[2:], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)\n"
        "open(sys.argv[1], 'wb').write(r.stdout)\n"
        "sys.exit(r.returncode)\n";
    std::vector<std::string> all = {"/usr/bin/python3", "-c", kCapture, outputFile};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::string line;
    // Arguments are joined as "a" "b c", in double quotes and without escaping. Spaces and line
    // breaks survive that, but an argument must not hold a double quote; kCapture keeps to single
    // quotes.
    for (const std::string& argument : all)
        line += (line.empty() ? "\"" : " \"") + argument + "\"";
    PROCESS_INFORMATION process{};
    if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          nullptr, &process))
        return -1;
    ::WaitForSingleObject(process.hProcess, 120000);
    // If the exit code cannot be read, this value stays and becomes -1 as an int, the same answer
    // as for a process that never started. If the two minutes run out first, the code is
    // STILL_ACTIVE (259), so a test expecting 0 fails as well.
    DWORD code = 0xFFFFFFFF;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // Read only after the wait, when the script has written the file. A null output just leaves
    // the text unread.
    if (output)
        *output = ReadAll(outputFile);
    return static_cast<int>(code);
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// Adds a sample folder and a scratch folder to CatalogueTest, which supplies m_catalogue and
// m_messages.
class DocumentFiles : public shell_test::CatalogueTest
{
  protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before going on.
        CatalogueTest::SetUp();
        if (HasFatalFailure())
            return;
        const char* data = std::getenv("KINEMO_TESTDATA");
        // getenv answers null for an unset variable, and a std::string must not be built from
        // null.
        m_data = data ? data : "";
    }
    // An empty answer means the sample is absent; tests use it to skip or to leave out a case.
    std::string Sample(const std::string& relative)
    {
        std::string path = m_data + "/" + relative;
        return fs::exists(path) ? path : std::string();
    }

    std::string m_data;
    // Tests append file names directly, as in m_folder + "here.gif", so this path has to end with
    // a separator.
    std::string m_folder = shell_test::ScratchFolder("document_files");
};

TEST_F(DocumentFiles, TheSmallRulesOfSaving)
{
    EXPECT_EQ(std::string(TitleAsFileName("walk/cycle")), "walk");
    // The space ends the hex escape. Without it the c of "cycle" would be read as a further hex
    // digit, giving the single character 0x1C.
    EXPECT_EQ(std::string(TitleAsFileName("walk\x01 cycle")), "walk");
    EXPECT_EQ(std::string(TitleAsFileName("walk cycle")), "walk cycle");
    EXPECT_TRUE(SaveNeedsNewName(kFileTypeMpeg));
    EXPECT_FALSE(SaveNeedsNewName(kFileTypeGif));
    // The temporary stream is closed at the end of this statement, so the file exists complete
    // before MayWritePath looks at it. The checks after it show that a missing file, a folder and
    // an empty path are all refused.
    std::ofstream(m_folder + "here.gif") << "x";
    EXPECT_TRUE(MayWritePath((m_folder + "here.gif").c_str()));
    EXPECT_FALSE(MayWritePath((m_folder + "gone.gif").c_str()));
    EXPECT_FALSE(MayWritePath(m_folder.c_str()));
    EXPECT_FALSE(MayWritePath(""));
}

// The main road without a window: a GIF opens, and Save As writes each type that others read.
TEST_F(DocumentFiles, AGifOpensAndSavesAsEveryAnimationType)
{
    std::string gif = Sample("gif/giflib/pic/fire.gif");
    if (gif.empty())
        GTEST_SKIP() << "no sample GIF";
    CFrameSet frames;
    int type = 0;
    ASSERT_EQ(OpenAnimationFile(&m_catalogue, gif.c_str(), 0, &frames, &type, nullptr), VE_SUCCESS);
    EXPECT_EQ(type, kFileTypeGif);
    // These numbers are facts about the sample itself: 33 frames of 30 by 60. The checks on the
    // saved files below compare against them, so another fire.gif would need new numbers
    // throughout.
    ASSERT_EQ(frames.GetFrameCount(), 33);
    EXPECT_EQ(frames.GetWidth(), 30);
    EXPECT_EQ(frames.GetHeight(), 60);

    // GIF, read back by giflib.
    std::string asGif = m_folder + "fire.gif";
    ASSERT_EQ(
        SaveAnimationFile(&m_catalogue, asGif.c_str(), &frames, kFileTypeGif, nullptr, nullptr),
        VE_SUCCESS);
    std::string dump;
    // The outside readers are optional. Where one is not installed, its check is passed over and
    // the test can still succeed.
    if (fs::exists("/usr/bin/giftext")) {
        ASSERT_EQ(RunTool({"/usr/bin/giftext", asGif}, m_folder + "giftext.txt", &dump), 0) << dump;
        // giftext prints one "Image #" heading per frame, so 33 hits stand for 33 frames. The
        // failure text is cut to 400 characters because the dump is long.
        EXPECT_EQ(Count(dump, "Image #"), 33u) << dump.substr(0, 400);
        EXPECT_NE(dump.find("Width = 30, Height = 60"), std::string::npos) << dump.substr(0, 400);
    }
    CFrameSet back;
    int backType = 0;
    ASSERT_EQ(OpenAnimationFile(&m_catalogue, asGif.c_str(), 0, &back, &backType, nullptr),
              VE_SUCCESS);
    EXPECT_EQ(back.GetFrameCount(), 33);

    // MNG, checked by pngcheck.
    std::string asMng = m_folder + "fire.mng";
    ASSERT_EQ(
        SaveAnimationFile(&m_catalogue, asMng.c_str(), &frames, kFileTypeMng, nullptr, nullptr),
        VE_SUCCESS);
    if (fs::exists("/usr/bin/pngcheck")) {
        EXPECT_EQ(RunTool({"/usr/bin/pngcheck", asMng}, m_folder + "pngcheck.txt", &dump), 0)
            << dump;
    }

    // FLC, read by ffprobe.
    std::string asFlc = m_folder + "fire.flc";
    ASSERT_EQ(
        SaveAnimationFile(&m_catalogue, asFlc.c_str(), &frames, kFileTypeFlc, nullptr, nullptr),
        VE_SUCCESS);
    if (fs::exists("/usr/bin/ffprobe")) {
        // RunTool merges errors into the output, so "-v error" keeps ffprobe's banner out of the
        // text searched below. With csv=p=0 the section name is left off, and the stream prints as
        // plain values: flic,30,60.
        ASSERT_EQ(RunTool({"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                           "stream=codec_name,width,height", "-of", "csv=p=0", asFlc},
                          m_folder + "ffprobe.txt", &dump),
                  0)
            << dump;
        EXPECT_NE(dump.find("flic,30,60"), std::string::npos) << dump;
    }

    // The own file gives the same frames back.
    std::string asOwn = m_folder + "fire.kinemo";
    ASSERT_EQ(
        SaveAnimationFile(&m_catalogue, asOwn.c_str(), &frames, kFileTypeOwn, nullptr, nullptr),
        VE_SUCCESS);
    CFrameSet own;
    ASSERT_EQ(OpenAnimationFile(&m_catalogue, asOwn.c_str(), 0, &own, &backType, nullptr),
              VE_SUCCESS);
    EXPECT_EQ(backType, kFileTypeOwn);
    ASSERT_EQ(own.GetFrameCount(), frames.GetFrameCount());
    // The own format is held to more than the frame count: each delay and each byte of each image
    // block must match the frames that were saved.
    for (int i = 0; i < own.GetFrameCount(); ++i) {
        EXPECT_EQ(own.GetFrameDelay(i), frames.GetFrameDelay(i)) << i;
        MemoryHandle a = own.GetFrameImageHandle(i);
        MemoryHandle b = frames.GetFrameImageHandle(i);
        ASSERT_TRUE(a && b) << i;
        // The sizes must agree before the comparison, since memcmp reads this many bytes from both
        // blocks.
        const auto size = PLK_GlobalSize(a, kUnit, __LINE__);
        ASSERT_EQ(size, PLK_GlobalSize(b, kUnit, __LINE__)) << i;
        const void* pa = PLK_GlobalLock(a, kUnit, __LINE__);
        const void* pb = PLK_GlobalLock(b, kUnit, __LINE__);
        // An EXPECT, not an ASSERT: an ASSERT would return from the test here and leave both
        // blocks locked.
        EXPECT_EQ(std::memcmp(pa, pb, size), 0) << i;
        PLK_GlobalUnlock(a, kUnit, __LINE__);
        PLK_GlobalUnlock(b, kUnit, __LINE__);
    }
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(DocumentFiles, MalformedFilesFailWithAMessageAndNoFrames)
{
    std::string gif = Sample("gif/giflib/pic/fire.gif");
    std::vector<std::pair<std::string, std::string>> files = {
        {"empty.gif", ""},
        {"header.gif", "GIF89a\x1e\0<\0"},
        {"noise.gif", "GIF89a not really a picture"},
        {"noise.mng", "\x8aMNG\r\n\x1a\nbroken"},
        {"noise.kinemo", "nothing of ours"},
    };
    // Without the sample only this case falls away; the hand-made files still run. The first 700
    // bytes keep a genuine start but break off before the end.
    if (!gif.empty())
        files.push_back({"cut.gif", ReadAll(gif).substr(0, 700)});
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        // Messages pile up across the loop, so they are cleared per file to make the count of one
        // below belong to this file alone.
        m_messages.clear();
        std::ofstream(m_folder + name, std::ios::binary) << bytes;
        CFrameSet frames;
        int type = 0;
        VeloqErrorCode code =
            OpenAnimationFile(&m_catalogue, (m_folder + name).c_str(), 0, &frames, &type, nullptr);
        if (code == VE_SUCCESS) {
            // A cut file keeps its complete frames.
            EXPECT_GT(frames.GetFrameCount(), 0);
        } else {
            // Exactly one: with none the user would not learn why the open failed, and with two
            // the same failure would be told twice.
            EXPECT_EQ(m_messages.size(), 1u);
        }
    }
}

TEST_F(DocumentFiles, AFailedSaveLeavesTheOldFileAndNothingElse)
{
    std::string gif = Sample("gif/giflib/pic/fire.gif");
    if (gif.empty())
        GTEST_SKIP() << "no sample GIF";
    CFrameSet frames;
    int type = 0;
    ASSERT_EQ(OpenAnimationFile(&m_catalogue, gif.c_str(), 0, &frames, &type, nullptr), VE_SUCCESS);
    using kinemo::testing::SaveFailure;
    // Four file types times three kinds of failure make twelve rounds, each named in the trace so
    // that a failure can be placed.
    for (int saveType : {kFileTypeGif, kFileTypeMng, kFileTypeOwn, kFileTypeFlc}) {
        for (SaveFailure failure :
             {SaveFailure::FileSizeLimit, SaveFailure::FullDisk, SaveFailure::ReadOnlyFolder}) {
            SCOPED_TRACE(std::to_string(saveType) + " " +
                         kinemo::testing::SaveFailureName(failure));
            std::string folder = shell_test::ScratchFolder("document_files_failure");
            auto outcome = kinemo::testing::RunSaveUnderFailure(
                failure, folder, "anim.bin", std::string(200, 'o'),
                [&](const std::string& path) {
                    // Success alone counts as true, so a save that ends in any other code,
                    // cancelling included, is reported as failed.
                    return SaveAnimationFile(&m_catalogue, path.c_str(), &frames, saveType, nullptr,
                                             nullptr) == VE_SUCCESS;
                },
                1024);
            // This round could not be judged. GTEST_SKIP would return from the whole test and drop
            // the combinations still to come, so only the round is left out.
            if (!outcome.skipped.empty())
                continue;
            EXPECT_TRUE(outcome.saveReportedFailure);
            EXPECT_TRUE(outcome.oldFileIntact);
            EXPECT_TRUE(outcome.otherFiles.empty());
        }
    }
}

// The export table's reduction row: full-colour frames saved as GIF run the optimisation job on a
// working copy in the progress dialog; the copy is written and handed back, the frames stay.
TEST_F(DocumentFiles, FullColourFramesAreReducedOnACopyForAPaletteTarget)
{
    ScopedFakeAppServices app;
    // Takes the save past the wizard and straight to the progress dialog. The next test leaves
    // this entry out and gets the wizard.
    app.m_profile["Optimize/SkipWizard"] = "1";
    InstallFileCommands(&m_catalogue);
    CFrameSet frames;
    frames.SetSize(16, 12);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(frames.InsertFrames(), nullptr);
    // The starting state for the check after the save: the same null handle there shows that the
    // reduction did not touch these frames.
    ASSERT_EQ(frames.GetFrame(0)->GetImage()->GetBitmapHandle(), nullptr);

    // Cancel in the progress dialog: nothing written, nothing changed.
    std::string target = m_folder + "reduced.gif";
    {
        // The inner block ends this script before the second save, which would otherwise be
        // cancelled as well.
        kinemo::testing::ScopedDialogScript script(
            [](HWND window) { ::SendMessageA(window, WM_COMMAND, IDCANCEL, 0); });
        std::unique_ptr<CFrameSet> reduced;
        EXPECT_EQ(SaveAnimationFile(&m_catalogue, target.c_str(), &frames, kFileTypeGif, nullptr,
                                    &reduced),
                  VE_CANCELLED);
        EXPECT_EQ(reduced, nullptr);
        EXPECT_FALSE(fs::exists(target));
    }
    std::unique_ptr<CFrameSet> reduced;
    ASSERT_EQ(
        SaveAnimationFile(&m_catalogue, target.c_str(), &frames, kFileTypeGif, nullptr, &reduced),
        VE_SUCCESS);
    // On success the caller becomes owner of the reduced copy; after the cancelled save above the
    // pointer stayed null.
    ASSERT_NE(reduced, nullptr);
    EXPECT_TRUE(reduced->GetFrameCount() > 0);
    EXPECT_EQ(frames.GetFrameCount(), 3);
    EXPECT_EQ(frames.GetFrame(0)->GetImage()->GetBitmapHandle(), nullptr);
    CFrameSet back;
    int type = 0;
    ASSERT_EQ(OpenAnimationFile(&m_catalogue, target.c_str(), 0, &back, &type, nullptr),
              VE_SUCCESS);
    EXPECT_EQ(back.GetWidth(), 16);
    EXPECT_EQ(back.GetHeight(), 12);
    // The catalogue belongs to the fixture, so the installed pointer is taken back before the
    // fixture goes.
    InstallFileCommands(nullptr);
}

// Without the remembered choice to skip it, a palette target runs the optimisation wizard on a
// working copy: Cancel there writes and changes nothing; Finish writes its result.
TEST_F(DocumentFiles, APaletteTargetRunsTheOptimisationWizard)
{
    ScopedFakeAppServices app;
    InstallFileCommands(&m_catalogue);
    CFrameSet frames;
    shell_test::MakeFrames(frames, 3, 16, 12);
    // Taken before both saves, so the comparison at the end covers the cancelled run and the
    // finished one.
    const std::string before = shell_test::Fingerprint(frames);
    std::string target = m_folder + "wizard.gif";
    {
        // VE_CANCELLED alone would not prove that the wizard opened; this flag does.
        bool shown = false;
        kinemo::testing::ScopedDialogScript script([&](HWND sheet) {
            shown = true;
            ::SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
        });
        std::unique_ptr<CFrameSet> reduced;
        EXPECT_EQ(SaveAnimationFile(&m_catalogue, target.c_str(), &frames, kFileTypeGif, nullptr,
                                    &reduced),
                  VE_CANCELLED);
        EXPECT_TRUE(shown);
        EXPECT_EQ(reduced, nullptr);
        EXPECT_FALSE(fs::exists(target));
    }
    // The same save again, now with the wizard walked to its last page and finished.
    kinemo::testing::ScopedDialogScript script(shell_test::FinishWizard);
    std::unique_ptr<CFrameSet> reduced;
    ASSERT_EQ(
        SaveAnimationFile(&m_catalogue, target.c_str(), &frames, kFileTypeGif, nullptr, &reduced),
        VE_SUCCESS);
    ASSERT_NE(reduced, nullptr);
    EXPECT_TRUE(FramesOnPaletteImages(*reduced));
    EXPECT_EQ(shell_test::Fingerprint(frames), before) << "the frames handed in stay";
    CFrameSet back;
    int type = 0;
    ASSERT_EQ(OpenAnimationFile(&m_catalogue, target.c_str(), 0, &back, &type, nullptr),
              VE_SUCCESS);
    // Compared with the reduced copy, not with the three frames handed in, because the copy is
    // what was written.
    EXPECT_EQ(back.GetFrameCount(), reduced->GetFrameCount());
    EXPECT_EQ(app.m_profile.count("Optimize/OutputType"), 1u) << "Finish remembers the settings";
    InstallFileCommands(nullptr);
}

// A video runs the export wizard on a working copy: Cancel writes nothing and the frames stay.
TEST_F(DocumentFiles, AVideoRunsTheExportWizardOnACopy)
{
    ScopedFakeAppServices app;
    InstallFileCommands(&m_catalogue);
    CFrameSet frames;
    shell_test::MakeFrames(frames, 2, 16, 12);
    const std::string before = shell_test::Fingerprint(frames);
    std::string target = m_folder + "wizard.avi";
    bool shown = false;
    // Presses Cancel as a user would, and notes that a sheet did appear. The script stays in force
    // until the test ends.
    kinemo::testing::ScopedDialogScript script([&](HWND sheet) {
        shown = true;
        ::SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    });
    EXPECT_EQ(
        SaveAnimationFile(&m_catalogue, target.c_str(), &frames, kFileTypeAvi, nullptr, nullptr),
        VE_CANCELLED);
    EXPECT_TRUE(shown);
    // Cancel must come before the target is created: not even an empty file may be left behind.
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(shell_test::Fingerprint(frames), before);
    InstallFileCommands(nullptr);
}

} // namespace
