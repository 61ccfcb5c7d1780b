// The catalogue page: the writer's blocks in order, the colour as the page writes it, an empty
// list and an unwritable target; the dialog's refusals and a whole run over a scratch folder.
#include <dialogs/catalogue.h>

#include "resources/catalogue_ids.h"
#include "wizard_fixtures.h"

#include <common_ui/num_edit.h>

#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kinemo::testing::MessageBoxCall;
using kinemo::testing::ScopedDialogScript;
using kinemo::testing::ScopedMessageBoxResponder;
using wizard_tests::ExpectDrawn;
using wizard_tests::ScratchPath;
using wizard_tests::TestAppServices;

// Reads in binary mode so that the bytes compare equal to the writer's text on any platform; a
// file that cannot be opened gives an empty string.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One run with three records checks the file against PageText() and then looks for single pieces
// of the page by searching its text.
TEST(CatalogueWriter, BlocksInOrderAndTheColourAsWritten)
{
    TestAppServices app;
    CCatalogWriter writer;
    writer.AddRecord("/pics/zebra.gif", 2048, 1, 0);
    writer.AddRecord("C:\\old\\apple.png", 3 * 1024 * 1024, 0, 3);
    writer.AddRecord("/pics/a<b>&c.bmp", 10, 0, 0);
    writer.m_nTitleId = IDS_CATALOGUE_TITLE;
    // RGB() keeps red in the low byte, so plain red is 0x0000FF. The swap makes it 0xFF0000, which
    // the page then writes digit for digit as #FF0000.
    writer.m_nColour = SwapRedBlue(RGB(255, 0, 0));
    writer.m_nFirst1 = 120;
    writer.m_nSecond1 = 90;
    writer.m_nFirst2 = 64; // the second pair wins when set
    writer.m_strTarget = ScratchPath("catalogue.html").c_str();
    ASSERT_TRUE(writer.Run());
    EXPECT_STREQ(writer.GetFileName(), writer.m_strTarget);
    const std::string page = FileText(ScratchPath("catalogue.html"));
    EXPECT_EQ(page, writer.PageText());
    EXPECT_NE(page.find("<title>Picture Catalogue</title>"), std::string::npos);
    EXPECT_NE(page.find("#FF0000"), std::string::npos) << "red written as 0xFF0000";
    // Only the first number of the second pair is set, and that is enough to drop the whole first
    // pair: the height is 0, not 90.
    EXPECT_NE(page.find("width: 64px; min-height: 0px;"), std::string::npos);
    // The angle brackets pin the match to text between tags, so a full path elsewhere on the page
    // does not count. The second record also shows that a folder ending in a backslash is cut off.
    const size_t zebra = page.find(">zebra.gif<");
    const size_t apple = page.find(">apple.png<");
    const size_t odd = page.find(">a&lt;b&gt;&amp;c.bmp<");
    ASSERT_NE(zebra, std::string::npos);
    ASSERT_NE(apple, std::string::npos);
    ASSERT_NE(odd, std::string::npos) << "names are escaped";
    EXPECT_LT(zebra, apple);
    EXPECT_LT(apple, odd);
    EXPECT_NE(page.find("cell animation"), std::string::npos);
    // 3 * 1024 * 1024 bytes are 3145728, which is 3072.0 KB or 3.00 MB.
    EXPECT_NE(page.find("3072.0 KB (3.00 MB)"), std::string::npos);
    EXPECT_NE(page.find("large file"), std::string::npos);
    EXPECT_LT(page.find("<h1>"), zebra);
    EXPECT_GT(page.rfind("</html>"), odd);
    // Red is above 0x808080 as written: dark text.
    EXPECT_NE(page.find("color: #000000"), std::string::npos);
}

TEST(CatalogueWriter, EmptyListThrowsAndAnUnwritableTargetAnswersFalse)
{
    TestAppServices app;
    CCatalogWriter empty;
    empty.m_strTarget = ScratchPath("never.html").c_str();
    // Without records Run() throws before it creates the target, as the next check on the disk
    // shows.
    EXPECT_THROW(empty.Run(), CatalogError);
    EXPECT_FALSE(fs::exists(ScratchPath("never.html")));

    CCatalogWriter writer;
    writer.AddRecord("/a.gif", 1, 1, 0);
    writer.m_strTarget = (ScratchPath("no-such-folder") + "/page.html").c_str();
    EXPECT_FALSE(writer.Run());
    // The file name is still empty because no run of this writer has succeeded; callers can't take
    // the target for a written page.
    EXPECT_TRUE(writer.GetFileName().IsEmpty());
    // A folder in the target's place stays a folder.
    fs::create_directories(ScratchPath("a-folder"));
    writer.m_strTarget = ScratchPath("a-folder").c_str();
    EXPECT_FALSE(writer.Run());
    EXPECT_TRUE(fs::is_directory(ScratchPath("a-folder")));
}

TEST(CatalogueWriter, FindsTypesByKey)
{
    CCatalogWriter writer;
    ASSERT_NE(writer.FindType('G'), nullptr);
    EXPECT_STREQ(writer.FindType('G')->name, "GIF animations");
    EXPECT_EQ(writer.FindType('?'), nullptr);
    // AddType answers 0 for success. Adding the same type a second time and adding a null type
    // both give another value.
    EXPECT_EQ(writer.AddType(writer.FindType('G')), 0);
    EXPECT_NE(writer.AddType(writer.FindType('G')), 0);
    EXPECT_NE(writer.AddType(nullptr), 0);
}

// The row is looked up in KnownTypes(), so the list box must show the types in that same order.
// The -1 for an unknown key must not reach LB_SETSEL, which takes it as every row.
int IndexOfType(CFolderListDlg& dialog, BYTE key)
{
    const auto& known = dialog.Writer().KnownTypes();
    for (size_t i = 0; i < known.size(); ++i)
        if (known[i]->key == key)
            return int(i);
    return -1;
}

TEST(FolderListDialog, RefusalsAndAWholeRun)
{
    TestAppServices app;
    const fs::path root = ScratchPath("catalogue-folders");
    fs::create_directories(root / "walks");
    fs::create_directories(root / "runs");
    // The files are made out of order, with one extension in capitals and with two types the GIF
    // filter has to leave out.
    for (const char* name :
         {"walks/b.gif", "walks/a.GIF", "walks/notes.txt", "runs/c.gif", "runs/d.png"})
        std::ofstream(root / name) << "data";
    CFolderListDlg dialog;
    dialog.m_folders = {(root / "walks").string().c_str(), (root / "runs").string().c_str()};
    dialog.m_strTarget = (root / "page.html").string().c_str();
    dialog.m_colour = RGB(0, 0, 255);
    std::vector<std::string> messages;
    // The responder answers each message box at once and keeps its text, so a refusal does not
    // halt the script inside the modal loop.
    ScopedMessageBoxResponder boxes([&](const MessageBoxCall& call) {
        messages.push_back(call.text);
        return IDOK;
    });
    ScopedDialogScript script([&](HWND window) {
        HWND folders = GetDlgItem(window, IDC_CATALOGUE_FOLDERS);
        HWND types = GetDlgItem(window, IDC_CATALOGUE_TYPES);
        // Every folder and every type starts selected, so the script has to clear a list before OK
        // can be refused.
        EXPECT_EQ(SendMessageA(folders, LB_GETSELCOUNT, 0, 0), 2);
        EXPECT_EQ(SendMessageA(types, LB_GETSELCOUNT, 0, 0),
                  LRESULT(dialog.Writer().KnownTypes().size()));
        char name[64] = {};
        SendMessageA(folders, LB_GETTEXT, 0, LPARAM(name));
        EXPECT_STREQ(name, "walks");
        ExpectDrawn(window, "catalogue-576.bmp");
        // No type, folders chosen: 59412.
        SendMessageA(types, LB_SETSEL, FALSE, -1);
        // SendMessage returns only after the dialog has handled OK, so the refusal's text is
        // already in messages on the next line.
        SendMessageA(window, WM_COMMAND, IDOK, 0);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("type"), std::string::npos);
        // A type but no folder: 59428.
        SendMessageA(types, LB_SETSEL, TRUE, IndexOfType(dialog, 'G'));
        SendMessageA(folders, LB_SETSEL, FALSE, -1);
        SendMessageA(window, WM_COMMAND, IDOK, 0);
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_NE(messages[1].find("folder"), std::string::npos);
        // A refused OK must leave the dialog open, or the rest of the script would talk to a dead
        // window.
        EXPECT_TRUE(IsWindow(window));
        // Square cells follow the width; unticking brings the height back.
        dialog.GetWidthEdit()->SetIntValue(80, true, true);
        SendMessageA(GetDlgItem(window, IDC_CATALOGUE_SQUARE), BM_CLICK, 0, 0);
        EXPECT_EQ(dialog.GetHeightEdit()->GetIntValue(), 80);
        SendMessageA(GetDlgItem(window, IDC_CATALOGUE_SQUARE), BM_CLICK, 0, 0);
        // 90 is the height from before the tick, which the dialog has to remember while the field
        // follows the width.
        EXPECT_EQ(dialog.GetHeightEdit()->GetIntValue(), 90);
        SendMessageA(folders, LB_SETSEL, TRUE, -1);
        SendMessageA(window, WM_COMMAND, IDOK, 0);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // Still the two refusals: the last OK raised no further box.
    EXPECT_EQ(messages.size(), 2u);
    const std::vector<CCatalogRecord>& records = dialog.Writer().Records();
    ASSERT_EQ(records.size(), 3u) << "the GIF files only";
    // Folders keep their given order, with walks before runs, while the files inside a folder are
    // sorted: a.GIF comes before b.gif although it was made later.
    EXPECT_NE(std::string(records[0].name).find("a.GIF"), std::string::npos);
    EXPECT_NE(std::string(records[1].name).find("b.gif"), std::string::npos);
    EXPECT_NE(std::string(records[2].name).find("c.gif"), std::string::npos);
    const std::string page = FileText((root / "page.html").string());
    // The dialog takes a plain COLORREF and does the swap itself, unlike the writer above, whose
    // caller passes the colour already swapped.
    EXPECT_NE(page.find("#0000FF"), std::string::npos) << "blue stays blue";
    EXPECT_EQ(page.find("d.png"), std::string::npos);
}

} // namespace
