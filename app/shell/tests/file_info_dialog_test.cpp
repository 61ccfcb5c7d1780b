/*
 * Checks the helpers that build the texts of the file information dialog, and then the dialog
 * itself with a fake module behind it. The helper tests run tables of input and expected text, so
 * a new rule is mostly a new row. The dialog test works from inside: its script gets the window
 * while Run is busy, copies the control texts into locals and posts IDOK, and the comparisons
 * follow once Run has returned. The numbers used as indexes into FileInfoTexts and as control ids
 * are part of what is checked, so renumbering either breaks these tests.
 */
#include <shell/file_info_dialog.h>

#include "shell_test_support.h"

#include <kinemo_testing_ui.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The result is a copy, so it stays valid after a temporary CString passed in has gone.
std::string S(const CString& text)
{
    return static_cast<LPCSTR>(text);
}

TEST(FileInfo, SplitPathTakesTheLastSeparator)
{
    // A path without a separator belongs to the current folder, which is known only at run time,
    // so the first row's expected value is asked from the system.
    char current[MAX_PATH + 1] = {};
    ::GetFullPathNameA(".", MAX_PATH, current, nullptr);
    // Both '/' and '\' separate, and whichever comes last wins: "/home/me\win/a.gif" is cut at its
    // final '/'. The separator is dropped from the folder except at a root, where "/anim.gif" must
    // give "/" and "C:\a.gif" must give "C:\".
    struct Case
    {
        const char* path;
        std::string folder, name;
    } cases[] = {
        {"anim.gif", current, "anim.gif"},        {"/home/me/anim.gif", "/home/me", "anim.gif"},
        {"/anim.gif", "/", "anim.gif"},           {"C:\\a.gif", "C:\\", "a.gif"},
        {"C:\\pics\\a.gif", "C:\\pics", "a.gif"}, {"/home/me\\win/a.gif", "/home/me\\win", "a.gif"},
    };
    for (const Case& c : cases) {
        FileInfoTexts texts;
        SplitInfoPath(c.path, &texts);
        EXPECT_EQ(S(texts.text[0]), c.folder) << c.path;
        EXPECT_EQ(S(texts.fileName), c.name) << c.path;
    }
}

TEST(FileInfo, ColoursAreTwoToTheDepthGrouped)
{
    // 2^63 is the highest power of two an unsigned 64-bit number can hold, so depth 63 is the last
    // one written out in digits and depth 64 changes to the form "2^64". Depth 0 gives 2^0, which
    // is 1.
    struct Case
    {
        unsigned depth;
        const char* text;
    } cases[] = {{1, "2"},
                 {8, "256"},
                 {24, "16,777,216"},
                 {32, "4,294,967,296"},
                 {40, "1,099,511,627,776"},
                 {63, "9,223,372,036,854,775,808"},
                 {64, "2^64"},
                 {0, "1"}};
    for (const Case& c : cases)
        EXPECT_EQ(S(ColourCountText(c.depth)), c.text) << c.depth;
}

TEST(FileInfo, TheFiguresOfTheBlock)
{
    // The physical size is pixels divided by resolution, with two decimals: 300 / 150 = 2.00 and
    // 150 / 150 = 1.00. Unit 1 means inches and 2 centimetres. Another unit makes even a
    // resolution of 72 count as unknown: the figure is "-", the physical size is empty and the
    // unit text falls back to inches.
    struct Case
    {
        const char* what;
        RECT image;
        double resolution;
        int unit;
        std::string pixels, resolutionText, unitText, physical;
    } cases[] = {
        {"inches",
         {0, 0, 300, 150},
         150,
         1,
         "300 x 150 pixels",
         "150",
         "pixels per inch",
         "2.00 x 1.00 inches"},
        {"centimetres",
         {0, 0, 100, 50},
         50,
         2,
         "100 x 50 pixels",
         "50",
         "pixels per centimetre",
         "2.00 x 1.00 cm"},
        {"no resolution", {0, 0, 10, 10}, 0, 1, "10 x 10 pixels", "-", "pixels per inch", ""},
        {"another unit", {0, 0, 10, 10}, 72, 3, "10 x 10 pixels", "-", "pixels per inch", ""},
        {"no size", {0, 0, 0, 0}, 0, 0, "-", "-", "pixels per inch", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileInfoBlock block;
        block.image = c.image;
        block.resolution = c.resolution;
        block.unit = c.unit;
        block.depth = 24;
        block.secondCount = 3;
        block.texts[0] = "A title";
        block.present[0] = true;
        // This string is filled in but its present flag is not set, and text[6] is expected to
        // stay empty below.
        block.texts[2] = "not present";
        FileInfoTexts texts;
        ComputeInfoFigures(block, "PNG", &texts);
        EXPECT_EQ(S(texts.text[10]), c.pixels);
        EXPECT_EQ(S(texts.text[12]), c.resolutionText);
        EXPECT_EQ(S(texts.text[11]), c.unitText);
        EXPECT_EQ(S(texts.text[9]), c.physical);
        EXPECT_EQ(S(texts.text[2]), "24");
        EXPECT_EQ(S(texts.text[7]), "16,777,216");
        EXPECT_EQ(S(texts.text[8]), "3");
        EXPECT_EQ(S(texts.text[13]), "A title");
        EXPECT_EQ(S(texts.text[6]), "");
        EXPECT_EQ(S(texts.text[4]), "PNG file");
    }
}

TEST(FileInfo, APathIsCompactedUntilItFitsTheWidth)
{
    // Six pixels a character.
    auto measure = [](const CString& text) { return 6 * text.GetLength(); };
    const CString path = "/home/someone/pictures/walking/cat.gif";
    // The limit is inclusive: the path has 38 characters, so a width of 6 * 38 = 228 returns it
    // unchanged.
    EXPECT_EQ(S(FitPathToWidth(path, 6 * path.GetLength(), measure)), S(path));
    for (int characters : {30, 20, 12}) {
        SCOPED_TRACE(characters);
        const CString shown = FitPathToWidth(path, 6 * characters, measure);
        EXPECT_LE(shown.GetLength(), characters);
        // The longest that fits: one character more would not.
        EXPECT_GT(CompactPathText(path, shown.GetLength() + 1).GetLength(), characters);
        EXPECT_NE(S(shown).find("..."), std::string::npos) << S(shown);
    }
    // Even a width of 0 leaves the first character instead of an empty text.
    EXPECT_EQ(S(FitPathToWidth(path, 0, measure)), "/");
}

// Fills the block before it returns its answer, so a failing call also leaves plausible figures
// behind. The dialog has to go by the returned code and not by the contents of the block.
class FakeInfo : public IFileInfoModule
{
  public:
    VeloqErrorCode answer = VE_SUCCESS;
    int calls = 0;
    VeloqErrorCode GetFormatFileInfo(const char*, FileInfoBlock* block) override
    {
        ++calls;
        block->image = {0, 0, 320, 200};
        block->resolution = 72;
        block->unit = 1;
        block->depth = 8;
        block->secondCount = 12;
        block->texts[1] = "Someone";
        block->present[1] = true;
        return answer;
    }
    CString GetFormatName() override { return "GIF"; }
};

TEST(FileInfo, TheDialogShowsTheFileAndEndsAtOnceWithoutInformation)
{
    // The folder has 72 characters and the whole path 88, so both exceed the limits of 33 and 80
    // checked below. A shorter name would let those checks pass without any shortening.
    std::string folder = "/home/someone/a folder with a rather long name/and deeper still/pictures";
    std::string path = folder + "/walking cat.gif";
    FakeInfo module;
    CFileInfoDlg dialog(&module, path.c_str(), VE_SUCCESS);
    std::string caption;
    std::string compacted, shortPath, colours, folderText, folderShown, pathShown;
    kinemo::testing::ScopedDialogScript script([&](HWND window) {
        char text[256] = {};
        ::GetWindowTextA(window, text, sizeof text);
        caption = text;
        ::GetDlgItemTextA(window, 1114, text, sizeof text);
        compacted = text;
        ::GetDlgItemTextA(window, 1420, text, sizeof text);
        folderText = text;
        // The window text of a CPathControl is the whole path, while ShownText is the part that
        // fits, so the C++ object is needed here. The cast gives null for a control of another
        // class; folderShown then stays empty and the search for "pictures" fails.
        if (auto* control =
                dynamic_cast<CPathControl*>(CWnd::FromHandlePermanent(::GetDlgItem(window, 1420))))
            folderShown = control->ShownText();
        if (auto* control =
                dynamic_cast<CPathControl*>(CWnd::FromHandlePermanent(::GetDlgItem(window, 1169))))
            pathShown = control->ShownText();
        ::GetDlgItemTextA(window, 1169, text, sizeof text);
        shortPath = text;
        ::GetDlgItemTextA(window, 1424, text, sizeof text);
        colours = text;
        shell_test::ExpectLooksAsStored(kinemo::testing::SnapshotWindow(window), "file_info");
        ::PostMessageA(window, WM_COMMAND, IDOK, 0);
    });
    // The script posts its IDOK instead of sending it, so the command is handled only after the
    // script has returned and everything has been read.
    EXPECT_EQ(dialog.Run(), IDOK);
    EXPECT_EQ(caption, "walking cat.gif");
    // The folder's control holds the whole folder and shows what fits its width.
    EXPECT_EQ(folderText, folder);
    EXPECT_LT(folderShown.size(), folder.size());
    EXPECT_NE(folderShown.find("pictures"), std::string::npos) << folderShown;
    // The path keeps its file name in view.
    EXPECT_NE(pathShown.find("walking cat.gif"), std::string::npos) << pathShown;
    EXPECT_LE(compacted.size(), 33u);
    EXPECT_NE(compacted.find("pictures"), std::string::npos) << compacted;
    EXPECT_LE(shortPath.size(), 80u);
    EXPECT_NE(shortPath.find("walking cat.gif"), std::string::npos) << shortPath;
    // The fake reports a depth of 8, and 2^8 is 256.
    EXPECT_EQ(colours, "256");
    EXPECT_EQ(S(dialog.GetTexts().text[3]), "Someone");

    // A failure from the module ends Run with IDCANCEL, and GetResult keeps the module's own code
    // although the constructor was given VE_SUCCESS.
    FakeInfo failing;
    failing.answer = VE_FILE_READ;
    CFileInfoDlg refused(&failing, path.c_str(), VE_SUCCESS);
    EXPECT_EQ(refused.Run(), IDCANCEL);
    EXPECT_EQ(refused.GetResult(), VE_FILE_READ);
    // Without a module there is nothing to ask, and the dialog reports VE_INVALID_PARAMETER
    // itself.
    CFileInfoDlg none(static_cast<IFileInfoModule*>(nullptr), path.c_str(), VE_SUCCESS);
    EXPECT_EQ(none.Run(), IDCANCEL);
    EXPECT_EQ(none.GetResult(), VE_INVALID_PARAMETER);
}

} // namespace
