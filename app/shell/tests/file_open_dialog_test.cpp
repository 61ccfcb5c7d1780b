/*
 * Drives the file open dialog with scripts that select files, type names and press buttons while
 * DoModal runs, and checks the information panel shown beside the file list. The fixture fills a
 * scratch folder with files that only look like pictures and hands its filter catalogue to each
 * dialog. Scripts record what they see in locals, which are compared after DoModal returns.
 * Messages shown on the way collect in m_messages, so a test can also demand that none appeared.
 */
#include <shell/file_open_dialog.h>

#include "catalogue_test_support.h"
#include "shell_test_support.h"

#include <formats/filter_catalogue.h>
#include <model/frame_set.h>

#include <dlgs.h>
#include <kinemo_testing_save.h>
#include <kinemo_testing_ui.h>
#include <palisk.h>
#include <testing/common_dialogs.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using kinemo::testing::ScopedDialogScripts;

std::string S(const CString& text)
{
    return static_cast<LPCSTR>(text);
}

TEST(FileOpenPanel, TheLinesOfAPicturesHeader)
{
    // The depth is bits times samples, so 8 bits with 3 samples gives 24. It does not go above
    // that: 16 bits with 3 samples would be 48 but is still described as 24 bits. A header with 0
    // bits and 0 samples is treated like 1 bit.
    struct Case
    {
        int bits, samples;
        const char* second;
    } cases[] = {
        {8, 1, "8 bits, 256 colours"},
        {8, 3, "24 bits, 16.7 million colours"},
        {16, 3, "24 bits, 16.7 million colours"},
        {1, 1, "Black and white"},
        {4, 1, "4 bits, 16 colours"},
        {0, 0, "Black and white"},
    };
    for (const Case& c : cases) {
        CString first, second;
        DescribePictureHeader(640, 480, c.bits, c.samples, &first, &second);
        EXPECT_EQ(S(first), "640 x 480 pixels");
        EXPECT_EQ(S(second), c.second) << c.bits << " x " << c.samples;
    }
}

class FileOpen : public shell_test::CatalogueTest
{
  protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before its results are used.
        if (HasFatalFailure())
            return;
        // getenv answers null for an unset variable, and a std::string must not be built from
        // null.
        const char* data = std::getenv("KINEMO_TESTDATA");
        m_gif = std::string(data ? data : "") + "/gif/giflib/pic/porsche.gif";
        // The ending alone makes this file look like a GIF, so only reading its contents can
        // refuse it. The pipe made next is harder: opening a pipe for reading normally waits for a
        // writer, and none exists here, so a panel that simply opened it would hang.
        std::ofstream(m_folder + "noise.gif") << "this is no picture at all";
        kinemo::testing::MakeFifo(m_folder + "pipe.gif");
    }

    // File names are appended directly, so the folder's text has to end with a separator.
    std::string m_folder = shell_test::ScratchFolder("file_open");
    std::string m_gif;
};

TEST_F(FileOpen, TheReadInformationTable)
{
    if (!fs::exists(m_gif))
        GTEST_SKIP() << "no sample GIF";
    fs::copy_file(m_gif, m_folder + "porsche.gif");
    // One time for every file, so that the listing's dates stay as stored.
    using namespace std::chrono;
    // File times use file_clock, so the calendar date has to be converted from the system clock.
    const auto stamp = file_clock::from_sys(time_point_cast<seconds>(sys_days{year{2024} / 3 / 1}));
    for (const char* name : {"porsche.gif", "noise.gif", "pipe.gif"})
        fs::last_write_time(m_folder + name, stamp);
    CFileOpenDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_NOCHANGEDIR, nullptr,
                           nullptr, &m_catalogue);
    dialog.m_ofn.lpstrInitialDir = m_folder.c_str();
    struct Seen
    {
        std::string first, second;
        bool info = false, read = false;
    };
    std::vector<Seen> seen;
    ScopedDialogScripts scripts({[&](HWND window) {
        HWND panel = nullptr;
        // The information controls sit on a child panel and not on the dialog's own window. The
        // panel is recognised by owning the information button.
        for (HWND w = ::GetWindow(window, GW_CHILD); w; w = ::GetWindow(w, GW_HWNDNEXT))
            if (::GetDlgItem(w, CFileOpenDialog::kInfoButton))
                panel = w;
        ASSERT_NE(panel, nullptr);
        for (const char* name : {"porsche.gif", "noise.gif", "pipe.gif"}) {
            ASSERT_TRUE(kinemo::testing::SelectFileDialogNames(window, {name})) << name;
            char text[256] = {};
            Seen one;
            ::GetDlgItemTextA(panel, CFileOpenDialog::kFirstLine, text, sizeof text);
            one.first = text;
            ::GetDlgItemTextA(panel, CFileOpenDialog::kSecondLine, text, sizeof text);
            one.second = text;
            one.info = ::IsWindowEnabled(::GetDlgItem(panel, CFileOpenDialog::kInfoButton));
            one.read = dialog.LastSelectionRead();
            seen.push_back(one);
            // The stored picture shows the readable file selected, so the snapshot is taken in the
            // first round only.
            if (seen.size() == 1)
                shell_test::ExpectLooksAsStored(kinemo::testing::SnapshotWindow(window),
                                                "file_open");
        }
        kinemo::testing::PressDialogButton(window, IDCANCEL);
    }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, "320 x 200 pixels");
    // For this GIF only the size line is filled. The second line stays empty instead of naming a
    // depth.
    EXPECT_EQ(seen[0].second, "");
    EXPECT_TRUE(seen[0].info);
    EXPECT_TRUE(seen[0].read);
    // The noise file and the pipe must look the same to the user: one error line, no second line
    // and a disabled information button.
    for (size_t i : {1u, 2u}) {
        EXPECT_EQ(seen[i].first, "The file cannot be read.") << i;
        EXPECT_EQ(seen[i].second, "") << i;
        EXPECT_FALSE(seen[i].info) << i;
        EXPECT_FALSE(seen[i].read) << i;
    }
    // An unreadable selection is reported in the panel alone. A message box on each click through
    // a folder would show up here.
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(FileOpen, TheNameCheckAndTheCloseButton)
{
    // Only the file's existence matters to the name check, so a bare signature is enough.
    std::ofstream(m_folder + "one.gif") << "GIF89a";
    {
        // The block ends the first dialog and its scripts before the second pair is set up.
        CFileOpenDialog dialog(TRUE, nullptr, nullptr,
                               OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_ALLOWMULTISELECT, nullptr,
                               nullptr, &m_catalogue);
        dialog.m_ofn.lpstrInitialDir = m_folder.c_str();
        ScopedDialogScripts scripts({[&](HWND window) {
            // One missing name refuses the whole answer: "one.gif" exists, but "two.gif" brings
            // the single expected message and the dialog stays open. The second answer is accepted
            // and ends it with IDOK.
            kinemo::testing::AnswerFileName(window, "\"one.gif\" \"two.gif\"");
            kinemo::testing::AnswerFileName(window, "one.gif");
        }});
        EXPECT_EQ(dialog.DoModal(), IDOK);
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_NE(m_messages[0].find("two.gif"), std::string::npos) << m_messages[0];
        EXPECT_FALSE(dialog.WasClosed());
    }
    // Emptied so that the last check counts only messages of the second dialog.
    m_messages.clear();
    CFileOpenDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_NOCHANGEDIR, nullptr,
                           nullptr, &m_catalogue);
    dialog.m_ofn.lpstrInitialDir = m_folder.c_str();
    ScopedDialogScripts scripts({[&](HWND window) {
        for (HWND w = ::GetWindow(window, GW_CHILD); w; w = ::GetWindow(w, GW_HWNDNEXT))
            if (::GetDlgItem(w, CFileOpenDialog::kCloseButton))
                kinemo::testing::PressDialogButton(w, CFileOpenDialog::kCloseButton);
    }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The close button and Cancel both end DoModal with IDCANCEL, so callers need WasClosed to
    // tell them apart.
    EXPECT_TRUE(dialog.WasClosed());
    EXPECT_TRUE(m_messages.empty());
}

} // namespace
