// The image file prompt with a scripted file dialog: the open form's two tables and filter
// text, the folder rule, the save form's filter index (-1 to type 31's entry or the first) and
// name extension, the settings written after a chosen file and left alone after a cancel.
#include <dialogs/image_file_prompt.h>

#include <commdlg.h>
#include <formats/filter_catalogue.h>
#include <formats/module_image_block.h>
#include <formats/profile_settings.h>
#include <palisk.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace {

// An in-memory settings store. Text and numbers alike are kept as text under the key
// "section/entry", so a test can seed a value before the prompt runs and read afterwards what was
// written.
class Profile : public CProfileSettings
{
  public:
    CString AppendToProgramFolder(const char* name) override { return name ? name : ""; }
    VeloqErrorCode GetProfileString(const char* section, const char* entry, const char* defaultText,
                                    CString& text) override
    {
        auto found = values.find(Key(section, entry));
        // A stored value wins over the default, even when it is empty. A missing entry with a null
        // default gives empty text.
        text = found != values.end() ? found->second.c_str() : (defaultText ? defaultText : "");
        return VE_SUCCESS;
    }
    VeloqErrorCode WriteProfileString(const char* section, const char* entry,
                                      const char* text) override
    {
        // Null text is stored as an empty entry rather than removing the key, so a later read
        // finds it and does not fall back to the default.
        values[Key(section, entry)] = text ? text : "";
        return VE_SUCCESS;
    }
    CString GetProgramFolder() override { return "/opt/kinemo/"; }
    VeloqErrorCode GetProfileInt(const char* section, const char* entry, int defaultValue,
                                 int& value) override
    {
        auto found = values.find(Key(section, entry));
        // std::stoi throws on text that is no number, so an entry read as an integer must be
        // seeded with decimal digits such as "-1".
        value = found != values.end() ? std::stoi(found->second) : defaultValue;
        return VE_SUCCESS;
    }
    VeloqErrorCode WriteProfileInt(const char* section, const char* entry, int value) override
    {
        values[Key(section, entry)] = std::to_string(value);
        return VE_SUCCESS;
    }
    static std::string Key(const char* section, const char* entry)
    {
        return std::string(section) + "/" + entry;
    }
    std::map<std::string, std::string> values;
};

// Records what the prompt hands the dialog and answers as scripted.
class ScriptedDialogs : public IImageFileDialogs
{
  public:
    bool RunSaveDialog(ImageFileDialogRequest& request) override { return Run(request, true); }
    bool RunOpenDialog(ImageFileDialogRequest& request) override { return Run(request, false); }

    // Both forms end here; the flag records which one the prompt asked for. A scripted cancel
    // returns false and leaves the request as it came.
    bool Run(ImageFileDialogRequest& request, bool save)
    {
        // Copied before the answer is filled in, so seen keeps the prompt's own proposal and not
        // the scripted choice.
        seen = request;
        wasSave = save;
        if (choose) {
            request.fileName = chosenPath;
            request.filterIndex = chosenIndex;
            // The record is optional. The value 77 at offset 8 is a mark that the save test looks
            // for in the caller's record afterwards.
            if (request.record)
                request.record->SetI32(8, 77); // an option the dialog set
        }
        return choose;
    }

    ImageFileDialogRequest seen;
    bool wasSave = false;
    bool choose = true;
    std::string chosenPath;
    int chosenIndex = 1;
};

class ImageFilePrompt : public testing::Test
{
  protected:
    void SetUp() override
    {
        PLK_Initialize(0, 1, 0);
        m_catalogue = std::make_unique<CAppFilterCatalogue>();
        ASSERT_EQ(m_catalogue->SetFolderSource(&m_profile), VE_SUCCESS);
        ASSERT_EQ(m_catalogue->Init(kAppFileTypes, kAppFileTypeCount, 0, nullptr, nullptr),
                  VE_SUCCESS);
        // The dialogs in force before are kept for TearDown. Without putting them back, a later
        // test would reach m_dialogs after this fixture is gone.
        m_previous = SetImageFileDialogs(&m_dialogs);
    }
    void TearDown() override
    {
        SetImageFileDialogs(m_previous);
        m_catalogue.reset();
    }

    // Declared before the catalogue, which is handed its address, so that it is destroyed after
    // it.
    Profile m_profile;
    std::unique_ptr<CAppFilterCatalogue> m_catalogue;
    ScriptedDialogs m_dialogs;
    IImageFileDialogs* m_previous = nullptr;
};

TEST(ImageFilePromptTables, PositionsTypesFoldersAndFilters)
{
    // Positions 1 to 7 have entries of their own; 0 and 8 lie outside the table and both give 106.
    const int back[] = {106, 10, 106, 104, 105, 100, 109, 107, 106};
    for (int position = 0; position <= 8; ++position)
        EXPECT_EQ(TypeOfOpenFilterPosition(position), back[position]) << position;
    // The way back: 107 sits at position 7 above and 7 is expected here. Type 17 appears nowhere
    // in that table and falls to position 1.
    struct
    {
        int type, position;
    } const chosen[] = {{100, 5}, {104, 3}, {105, 4}, {106, 2},
                        {107, 7}, {109, 6}, {10, 1},  {17, 1}};
    for (auto c : chosen)
        EXPECT_EQ(OpenFilterPositionOfType(c.type), c.position) << c.type;
    // Backslashes come out as forward slashes, a file in the root keeps "/" as its folder, and a
    // bare name has an empty folder.
    struct
    {
        const char* path;
        const char* folder;
    } const folders[] = {{"/home/a/b.gif", "/home/a"},
                         {"/b.gif", "/"},
                         {"C:\\pics\\b.gif", "C:/pics"},
                         {"b.gif", ""},
                         {"\\b.gif", "/"}};
    for (auto f : folders)
        EXPECT_EQ(FolderOfPath(f.path), f.folder) << f.path;
    const std::string filter = OpenImageFilterText();
    // The Windows file dialogs expect labels and patterns ended by NUL characters, so no bar may
    // be left as a separator.
    EXPECT_EQ(filter.find('|'), std::string::npos);
    int parts = 0;
    // Counts the NULs inside the string's length. The extra one that c_str() adds behind them
    // gives the double NUL that closes such a filter.
    for (char c : filter)
        parts += c == '\0';
    EXPECT_EQ(parts, 14); // seven labels and seven pattern lists
    // Building a string from c_str() stops at the first NUL, which leaves the first label alone.
    EXPECT_EQ(std::string(filter.c_str()), "GIF animation (*.gif)");
}

TEST_F(ImageFilePrompt, TheOpenFormProposesTheTypeAndKeepsTheFolder)
{
    ModuleImageBlock record;
    record.Reset(107);
    CString path = "/home/u/old/film";
    m_dialogs.chosenPath = "/home/u/new/clip";
    m_dialogs.chosenIndex = 4; // FLI
    // The fourth argument picks the form: 0 opens here, and the save test passes 1.
    ASSERT_EQ(PromptForImageFile(path, 0, 0, 0, &record, m_catalogue.get(), &m_profile), 1);
    EXPECT_FALSE(m_dialogs.wasSave);
    // The plain table puts type 107 at position 7, but the form proposes 2, the position of type
    // 106.
    EXPECT_EQ(m_dialogs.seen.filterIndex, 2);       // 107 proposes MNG's position
    EXPECT_EQ(m_dialogs.seen.fileName, "film.mng"); // and its extension
    // With no folder in the profile the form starts in the program's own folder, not in
    // /home/u/old from the path handed in.
    EXPECT_EQ(m_dialogs.seen.initialFolder, "/opt/kinemo/animations");
    // The chosen index decides the type: position 4 is 105, which replaces 107 in the record and
    // adds .fli to a chosen name without an extension.
    EXPECT_EQ(record.Type(), 105);
    EXPECT_EQ(std::string(path), "/home/u/new/clip.fli");
    EXPECT_EQ(m_profile.values["Open Image/Folder"], "/home/u/new");
    // A cancel writes no settings and answers 0.
    m_profile.values.clear();
    m_dialogs.choose = false;
    EXPECT_EQ(PromptForImageFile(path, 0, 0, 0, &record, m_catalogue.get(), &m_profile), 0);
    // Asked with empty(), because reading through operator[] would itself insert the key.
    EXPECT_TRUE(m_profile.values.empty());
}

TEST_F(ImageFilePrompt, TheSaveFormStartsOnTheStoredFilter)
{
    int jpeg = 0;
    // The position of type 17 is asked of the catalogue, so the test does not depend on the order
    // of the save table.
    ASSERT_EQ(m_catalogue->SaveTable().IndexOfType(17, &jpeg), VE_SUCCESS);
    struct Case
    {
        const char* stored; // the stored filter index, null for none
        // A 0 is a marker here: the loop stores the position found for type 17 and expects the
        // dialog to open on it.
        int index;          // the index the dialog opens on
    };
    // The save table holds no type 31: -1 opens on the first entry.
    const Case cases[] = {{nullptr, 1}, {"-1", 1}, {"0", 1}, {nullptr, 0}};
    for (const Case& c : cases) {
        m_profile.values.clear();
        if (c.stored)
            m_profile.values["Save Image/Filter"] = c.stored;
        else if (c.index == 0)
            m_profile.values["Save Image/Filter"] = std::to_string(jpeg);
        ModuleImageBlock record;
        record.Reset(17);
        CString path = "/tmp/x/picture";
        m_dialogs.choose = true;
        m_dialogs.chosenPath = "/srv/pics/picture.jpg";
        m_dialogs.chosenIndex = jpeg;
        ASSERT_EQ(
            PromptForImageFile(path, 0, OFN_READONLY, 1, &record, m_catalogue.get(), &m_profile),
            1);
        EXPECT_TRUE(m_dialogs.wasSave);
        EXPECT_EQ(m_dialogs.seen.filterIndex, c.index == 0 ? jpeg : c.index);
        const DWORD wanted =
            OFN_EXPLORER | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK | OFN_SHOWHELP | OFN_READONLY;
        // Masking compares the wanted bits alone, so further flags in the request do not fail the
        // test. OFN_READONLY comes from the caller's third argument.
        EXPECT_EQ(m_dialogs.seen.flags & wanted, wanted);
        if (c.index == 0) {
            EXPECT_EQ(m_dialogs.seen.fileName, "picture.jpg");
        }
        EXPECT_EQ(m_dialogs.seen.initialFolder, "/opt/kinemo/pictures");
        EXPECT_EQ(record.I32(8), 77); // the dialog's record is the caller's now
        EXPECT_EQ(m_profile.values["Save Image/Folder"], "/srv/pics");
        // Whatever was stored before, the index chosen in the dialog replaces it. In the "-1" case
        // the entry goes from -1 to the position of type 17.
        EXPECT_EQ(m_profile.values["Save Image/Filter"], std::to_string(jpeg));
    }
}

} // namespace
