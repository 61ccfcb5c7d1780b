/*
 * Runs the external edit of a strip from end to end: frames leave as PNG files in a folder, a real
 * process starts as their editor, and pictures saved in that folder come back as undo steps. The
 * editor is a small shell script on a private PATH that only records its arguments; the tests do
 * the saving themselves. Processes and file changes take their own time, so the tests wait by
 * pumping messages until a condition holds. Environment variables belong to the whole process, so
 * the fixture sets them for each test and puts them back afterwards.
 */
#include "shell_test_support.h"
#include "strip_test_support.h"
#include "view_test_support.h"

#include <shell/external_edit.h>
#include <shell/frame_export.h>
#include <shell/frame_strip_ids.h>
#include <shell/frame_strip_view.h>

#include <formats/module_image_block.h>

#include <model/frame.h>
#include <vdibcore/dib_view.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace shell_test {
namespace {

namespace fs = std::filesystem;
using kinemo::testing::PumpUntilIdle;

// The record of a recording editor: each run's arguments, NUL-separated, one run a line.
std::vector<std::vector<std::string>> ReadRuns(const std::string& record)
{
    std::vector<std::vector<std::string>> runs;
    std::string bytes = ReadFileBytes(record);
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        // A last line without its newline may still be in the making, so it is left out; a later
        // poll reads it whole.
        if (end == std::string::npos)
            break;
        std::vector<std::string> run;
        std::string line = bytes.substr(start, end - start);
        size_t at = 0;
        while (at < line.size()) {
            // Each argument ends with a NUL, so "a", NUL, "b", NUL gives two arguments and no
            // empty third. An argument must not contain a newline, since that ends the run.
            size_t nul = line.find('\0', at);
            run.push_back(line.substr(at, nul - at));
            at = nul == std::string::npos ? line.size() : nul + 1;
        }
        runs.push_back(run);
        start = end + 1;
    }
    return runs;
}

// Waits (pumping) until the condition holds or two seconds have passed.
template <class Condition> bool PumpUntil(Condition condition)
{
    // The time spent pumping comes on top of the 200 pauses of 10 ms. A condition that is never
    // true makes this a plain pumping pause, which the tests use to show that nothing more
    // arrives.
    for (int i = 0; i < 200; ++i) {
        PumpUntilIdle();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Gives the middle pixel as 0xRRGGBB. Rows store blue, green, red, so the bytes 60 40 20 become
// 0x204060; the factor 3 holds for 24-bit images only. The failure value 0xFFFFFFFF cannot match a
// colour, whose top byte is zero.
uint32_t CentreColour(CFrameSet& frames, int index)
{
    CAnimFrame* frame = frames.GetFrame(index);
    vdibcore::DibView image(frame->GetLayerImageHandle(), "test");
    if (!image)
        return 0xFFFFFFFF;
    const BYTE* p = image.RowFromTop(image.height() / 2) + 3 * (image.width() / 2);
    return uint32_t(p[2]) << 16 | p[1] << 8 | p[0];
}

class ExternalEdit : public StripDocumentTest
{
  protected:
    void SetUp() override
    {
        StripDocumentTest::SetUp();
        m_scratch = ScratchFolder("external_edit");
        fs::create_directories(m_scratch + "bin");
        m_record = m_scratch + "runs";
        // The old values are copied into strings before setenv runs, because it may invalidate the
        // pointers that getenv returned.
        m_oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        m_oldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        // The private folder comes first, so a script named xdg-open is found before an installed
        // one. The old PATH stays behind it because the script itself needs mktemp, cat and rm.
        setenv("PATH", (m_scratch + "bin:" + m_oldPath).c_str(), 1);
        // Temporary folders now land in the scratch folder, where a test can look for leftovers.
        setenv("TMPDIR", m_scratch.c_str(), 1);
        setenv("EDIT_RECORD", m_record.c_str(), 1);
        SetExternalEditor("");
    }
    void TearDown() override
    {
        StripDocumentTest::TearDown();
        setenv("PATH", m_oldPath.c_str(), 1);
        // An empty string stands for a variable that was not set, so it is removed again and not
        // left behind empty.
        if (m_oldTmp.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", m_oldTmp.c_str(), 1);
        unsetenv("EDIT_RECORD");
    }
    // A recording editor in the private PATH: every run appends its arguments to the record in
    // one write, so that editors started together do not interleave their records.
    void InstallEditor(const std::string& name)
    {
        std::string path = m_scratch + "bin/" + name;
        // The script's own path is recorded first, so a run's real arguments begin at index 1. The
        // unnamed stream closes at the end of this statement, which leaves a complete file before
        // anything starts it.
        std::ofstream(path) << "#!/bin/sh\nrun=$(mktemp \"$EDIT_RECORD.XXXXXX\")\n"
                               "printf '%s\\0' \"$0\" \"$@\" > \"$run\"\n"
                               "printf '\\n' >> \"$run\"\n"
                               "cat \"$run\" >> \"$EDIT_RECORD\"\nrm -f \"$run\"\n";
        fs::permissions(path, fs::perms::owner_all);
    }
    // Opens count frames of 20 x 10, all in the colour 0x204060, with delays from 10 upwards, so
    // frame 1 has delay 11. Later checks rely on these values.
    CFrameStripView* Open(int count)
    {
        return StripDocumentTest::Open(count, {20, 10}, [count](CFrameSet& frames) {
            view_test::ShapeSet(frames, 20, 10, 0, false);
            for (int i = 0; i < count; ++i) {
                CAnimFrame* frame = view_test::AddFrame(
                    frames, [](int64_t, int64_t) { return 0x204060u; }, nullptr, 10 + i);
                frame->GetLayers().SetCurrent(0);
            }
        });
    }
    // A PNG of w x h in one colour, written where the test says.
    void WritePng(const std::string& path, uint32_t colour, int width = 20, int height = 10)
    {
        // Builds a set with a single frame and sends it through the program's own frame export, so
        // the tests need no picture files of their own.
        CFrameSet frames;
        view_test::ShapeSet(frames, width, height, 0, false);
        view_test::AddFrame(frames, [colour](int64_t, int64_t) { return colour; });
        ModuleImageBlock options;
        options.Reset(28);
        ASSERT_EQ(WriteFrameFile(AppCatalogue(), path.c_str(), options, &frames, 0), VE_SUCCESS);
    }

    std::string m_scratch, m_record, m_oldPath, m_oldTmp;
};

TEST_F(ExternalEdit, CommandLinesSplitBackIntoTheirArguments)
{
    EXPECT_EQ(std::string(BuildCommandLine({"/bin/ed", "/tmp/a b/frame1.png"})),
              "\"/bin/ed\" \"/tmp/a b/frame1.png\"");
    // A quote inside an argument gets a backslash. A backslash before the closing quote is
    // doubled, as it would otherwise escape that quote.
    EXPECT_EQ(std::string(BuildCommandLine({"ed", "x\"y", "tail\\"})),
              "\"ed\" \"x\\\"y\" \"tail\\\\\"");
    // A program name that contains a quote gives an empty line, as does an empty list, so callers
    // can test for IsEmpty.
    EXPECT_TRUE(BuildCommandLine({"e\"d", "x"}).IsEmpty());
    EXPECT_TRUE(BuildCommandLine({}).IsEmpty());
    // Started for real: the recorder sees the very arguments.
    InstallEditor("argv-editor");
    // Spaces, quotes, a backslash and $HOME must all arrive literally; a shell on the way would
    // expand the last.
    std::string odd = m_scratch + "name with \"quotes\" and \\ and $HOME";
    CString line = BuildCommandLine({"argv-editor", odd});
    // CreateProcessA takes the command line as a writable buffer, so it gets a copy and not the
    // CString's constant data.
    std::string buffer = static_cast<LPCSTR>(line);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(::CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &process));
    ::WaitForSingleObject(process.hProcess, 5000);
    ::CloseHandle(process.hProcess);
    if (process.hThread)
        ::CloseHandle(process.hThread);
    auto runs = ReadRuns(m_record);
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].size(), 2u);
    EXPECT_EQ(runs[0][1], odd);
}

TEST_F(ExternalEdit, PicturesAreReadBackOnlyWhenSound)
{
    const std::string good = m_scratch + "good.png";
    WritePng(good, 0xFF0000);
    struct Case
    {
        const char* name;
        std::function<std::string()> make;
        VeloqErrorCode code;
    } cases[] = {
        {"good", [&] { return good; }, VE_SUCCESS},
        {"missing", [&] { return m_scratch + "none.png"; }, VE_FILE_NOT_FOUND},
        {"link",
         [&] {
             // The link leads to a sound picture, so the refusal comes from the link itself and
             // not from the content.
             std::string link = m_scratch + "link.png";
             fs::create_symlink(good, link);
             return link;
         },
         VE_FILE_OPEN},
        {"not png",
         [&] {
             std::string path = m_scratch + "text.png";
             WriteFileBytes(path, std::string(64, 'x'));
             return path;
         },
         VE_NOT_PNG},
        {"too many pixels",
         [&] {
             // 8193 x 8193 in the header: above 2^26 pixels, refused before decoding.
             std::string bytes = ReadFileBytes(good);
             // A PNG stores its width in bytes 16 to 19 and its height in bytes 20 to 23, high
             // byte first: 0x2001 is 8193, and 8193 * 8193 = 67125249 against a limit of 67108864.
             // The header's checksum is not renewed, yet the size is the error expected.
             bytes[16] = 0, bytes[17] = 0, bytes[18] = 0x20, bytes[19] = 0x01;
             bytes[20] = 0, bytes[21] = 0, bytes[22] = 0x20, bytes[23] = 0x01;
             std::string path = m_scratch + "huge.png";
             WriteFileBytes(path, bytes);
             return path;
         },
         VE_IMAGE_TOO_LARGE},
        {"cut short",
         [&] {
             std::string path = m_scratch + "short.png";
             // Forty bytes keep the 8-byte signature and the whole 25-byte header chunk and end
             // inside the next chunk, so the start looks sound and the picture data is missing.
             WriteFileBytes(path, ReadFileBytes(good).substr(0, 40));
             return path;
         },
         VE_SUCCESS /* any failure */},
    };
    for (const Case& c : cases) {
        MemoryHandle image = nullptr, mask = nullptr;
        VeloqErrorCode code = ReadEditedPicture(c.make().c_str(), &image, &mask);
        if (std::string(c.name) == "cut short") {
            EXPECT_NE(code, VE_SUCCESS);
        } else {
            EXPECT_EQ(code, c.code) << c.name;
        }
        // An image must come back exactly when the read succeeds, so a failure leaves nothing to
        // free there. The caller frees both blocks.
        EXPECT_EQ(image != nullptr, code == VE_SUCCESS) << c.name;
        if (image)
            PLK_GlobalFree(image, "test", __LINE__);
        if (mask)
            PLK_GlobalFree(mask, "test", __LINE__);
    }
}

TEST_F(ExternalEdit, EachSavedFileComesBackOnceAndCancelRemovesTheFolder)
{
    InstallEditor("xdg-open");
    CFrameStripView* view = Open(4);
    ASSERT_NE(view, nullptr);
    CFrameSelection& selection = view->GetSelection();
    // The selection is reset first, so that only frames 1 and 3 are edited. File names count from
    // 1, which makes them frame2.png and frame4.png.
    selection.SelectIndexOrAll(-1, 0);
    selection.Select(1, 1);
    selection.Select(3, 1);
    view->SendMessage(WM_COMMAND, ID_FRAME_EXTERNAL_EDIT, 0);
    ASSERT_TRUE(view->IsExternalEditRunning());
    EXPECT_TRUE(m_document->IsDocumentBusy());
    CExternalEditSession* session = view->GetEditSession();
    ASSERT_NE(session, nullptr);
    std::string folder = static_cast<LPCSTR>(session->GetFolder());
    ASSERT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    // One run per file, the file its one argument.
    ASSERT_TRUE(PumpUntil([&] { return ReadRuns(m_record).size() == 2; }));
    auto runs = ReadRuns(m_record);
    // Both editors run at the same time and may record in either order.
    std::sort(runs.begin(), runs.end());
    EXPECT_EQ(runs[0],
              (std::vector<std::string>{m_scratch + "bin/xdg-open", folder + "/frame2.png"}));
    EXPECT_EQ(runs[1],
              (std::vector<std::string>{m_scratch + "bin/xdg-open", folder + "/frame4.png"}));

    // Counted after the edit has started, so the differences below come from the saves alone.
    int steps = m_document->UndoHistory().GetUndoCount();
    // Written and closed in place.
    std::string edited = m_scratch + "edited.png";
    // The picture is finished outside the watched folder first. At 10 x 6 it covers columns 5 to
    // 14 and rows 2 to 7 of the 20 x 10 frame, so the centre pixel (10, 5) turns green.
    WritePng(edited, 0x00FF00, 10, 6);
    WriteFileBytes(folder + "/frame2.png", ReadFileBytes(edited));
    ASSERT_TRUE(PumpUntil([&] { return CentreColour(m_document->FrameSet(), 1) == 0x00FF00; }));
    // Two more seconds of pumping give a repeated import of the same save time to show up as a
    // second step.
    PumpUntil([] { return false; });
    EXPECT_EQ(m_document->UndoHistory().GetUndoCount(), steps + 1);
    // Another size is centred; the delay stays.
    EXPECT_EQ(m_document->FrameSet().GetFrameDelay(1), 11);
    // Renamed over the name.
    WritePng(m_scratch + "blue.png", 0x0000FF);
    // After the rename the name leads to a different file from the one the edit wrote, so
    // following the old file alone would miss this save.
    fs::rename(m_scratch + "blue.png", folder + "/frame4.png");
    ASSERT_TRUE(PumpUntil([&] { return CentreColour(m_document->FrameSet(), 3) == 0x0000FF; }));
    PumpUntil([] { return false; });
    EXPECT_EQ(m_document->UndoHistory().GetUndoCount(), steps + 2);
    // A corrupt save: the frame stays and the user hears of it.
    int boxes = 0;
    {
        // Answers the message box, which would otherwise wait for a user inside the pump.
        kinemo::testing::ScopedMessageBoxResponder responder([&](const auto&) {
            ++boxes;
            return IDOK;
        });
        WriteFileBytes(folder + "/frame2.png", "not a picture");
        ASSERT_TRUE(PumpUntil([&] { return boxes == 1; }));
    }
    EXPECT_EQ(CentreColour(m_document->FrameSet(), 1), 0x00FF00u);
    EXPECT_EQ(m_document->UndoHistory().GetUndoCount(), steps + 2);
    // xdg-open ended long ago, yet the edit goes on until it is ended.
    EXPECT_TRUE(view->IsExternalEditRunning());
    view->SendMessage(WM_COMMAND, ID_FRAME_EXTERNAL_END, 0);
    EXPECT_FALSE(view->IsExternalEditRunning());
    EXPECT_FALSE(m_document->IsDocumentBusy());
    EXPECT_FALSE(fs::exists(folder));
    // The edit's undo steps stay.
    EXPECT_EQ(m_document->UndoHistory().GetUndoCount(), steps + 2);
    // The corrupt save added no step, so the newest one is frame 3's blue picture, and one undo
    // brings back its first colour.
    ASSERT_TRUE(m_document->UndoStep(&view->GetSelection()));
    EXPECT_EQ(CentreColour(m_document->FrameSet(), 3), 0x204060u);
}

// With an editor set by name the end of its process ends the edit, unlike xdg-open above, whose
// end leaves the edit running.
TEST_F(ExternalEdit, AnEditorThatEndsEndsTheEdit)
{
    InstallEditor("quick-editor");
    SetExternalEditor("quick-editor");
    CFrameStripView* view = Open(2);
    ASSERT_NE(view, nullptr);
    view->SendMessage(WM_COMMAND, ID_FRAME_EXTERNAL_EDIT, 0);
    ASSERT_TRUE(view->IsExternalEditRunning());
    std::string folder = static_cast<LPCSTR>(view->GetEditSession()->GetFolder());
    ASSERT_TRUE(PumpUntil([&] { return ReadRuns(m_record).size() == 1; }));
    // The poll finds it ended.
    ASSERT_TRUE(PumpUntil([&] {
        // The timer message is sent by hand, so the test need not wait for the interval. It is
        // repeated because the script may still be running for a moment after its record appears.
        view->SendMessage(WM_TIMER, IDT_EXTERNAL_EDITOR, 0);
        return !view->IsExternalEditRunning();
    }));
    EXPECT_FALSE(m_document->IsDocumentBusy());
    EXPECT_FALSE(fs::exists(folder));
    // A missing editor: nothing starts, nothing stays busy.
    SetExternalEditor("no-such-editor");
    int boxes = 0;
    kinemo::testing::ScopedMessageBoxResponder responder([&](const auto&) {
        ++boxes;
        return IDOK;
    });
    view->SendMessage(WM_COMMAND, ID_FRAME_EXTERNAL_EDIT, 0);
    EXPECT_EQ(boxes, 1);
    EXPECT_FALSE(view->IsExternalEditRunning());
    EXPECT_FALSE(m_document->IsDocumentBusy());
    size_t left = 0;
    // Adds one for each name that begins with the prefix: rfind with position 0 can match only at
    // the start. This covers the folder of the ended edit as well as that of the failed start.
    for (const auto& entry : fs::directory_iterator(m_scratch))
        left += entry.path().filename().string().rfind("kinemo-edit-", 0) == 0;
    EXPECT_EQ(left, 0u);
}

} // namespace
} // namespace shell_test
