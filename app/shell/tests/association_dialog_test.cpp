// The file association on a fake catalogue: the check states from the classes root, the
// buttons, OK's registry values and desktop entry (checked by desktop-file-validate) with the
// recorded xdg-mime call, and Remove answered No and Yes. The desktop is a private one: its own
// home, XDG folders and a recorder in place of xdg-mime.
#include "resources/shell_services_ids.h"
#include "resources/small_dialogs_ids.h"
#include "shell/association_dialog.h"
#include "shell/shell_links.h"
#include "tests/shell_services_test_support.h"

#include <formats/filter_catalogue.h>
#include <formats/filter_table.h>

#include <kinemo_desktop.h>
#include <kinemo_testing_ui.h>
#include <palisk.h>
#include <testing/common_dialogs.h>
#include <winreg.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// One row for Fill, which passes it to AddTypeEntry.
struct FakeFormat
{
    int id;
    const char* label;
    // Separated by semicolons and without dots: "png;apng" covers the registry keys .png and
    // .apng.
    const char* extensions;
    int tables; // kSaveTableOnly / kBothTables write; kOpenTableOnly does not
};

// GIF and AVI ours / nobody's; PNG one nobody's, one another program's; TIFF one ours, one
// another's; "Odd" has an extension no key may hold; the own format sits in the second table.
const FakeFormat kFirstFormats[] = {
    {10, "GIF animation", "gif", kBothTables},
    {100, "AVI video", "avi", kBothTables},
    {106, "PNG picture", "png;apng", kBothTables},
    {17, "TIFF picture", "tif;tiff", kOpenTableOnly},
    {28, "Odd picture", "od*d;odd", kOpenTableOnly},
};
const FakeFormat kSecondFormats[] = {
    {109, "Kinemo animation", "kinemo", kBothTables},
    {10, "GIF animation", "gif", kBothTables}, // the same item text: added once
};

// Must name every extension of both format arrays. SetUp deletes these keys before seeding, and a
// key left over from an earlier test would change the check states, so a new extension above
// belongs here too.
const char* const kAllKeys[] = {".gif",  ".avi",  ".png", ".apng",  ".tif",
                                ".tiff", ".od*d", ".odd", ".kinemo"};

// Gives each test two filled filter tables, freshly seeded classes root keys and a private desktop
// environment.
class AssociationTest : public ShellServicesTest
{
  protected:
    void SetUp() override
    {
        ShellServicesTest::SetUp();
        static const bool palisk = PLK_Initialize(0, 1, 0);
        ASSERT_TRUE(palisk);
        Fill(m_first, kFirstFormats, std::size(kFirstFormats));
        Fill(m_second, kSecondFormats, std::size(kSecondFormats));
        for (const char* key : kAllKeys) {
            // The subkey goes first, because RegDeleteKeyA does not delete a key that still has
            // subkeys.
            RegDeleteKeyA(HKEY_CLASSES_ROOT, (std::string(key) + "\\ShellNew").c_str());
            RegDeleteKeyA(HKEY_CLASSES_ROOT, key);
        }
        // The stored class differs from kKinemoFileClass in letter case only and must still count
        // as ours.
        ASSERT_TRUE(RegisterClassesRootValue(".gif", "kinemo.animation", nullptr))
            << "ours, in another letter case";
        // .png gets no key at all, so the PNG format has one extension nobody owns and one that
        // belongs to another program.
        ASSERT_TRUE(RegisterClassesRootValue(".apng", "Other.Viewer", nullptr));
        ASSERT_TRUE(RegisterClassesRootValue(".tif", kKinemoFileClass, nullptr));
        ASSERT_TRUE(RegisterClassesRootValue(".tiff", "Other.Viewer", nullptr));
        // Creating the subkey also brings the parent key into being, with an empty default value.
        // AVI and the own format are therefore nobody's although their keys exist.
        ASSERT_TRUE(RegisterClassesRootValue(".avi\\ShellNew", "", "NullFile"));
        ASSERT_TRUE(RegisterClassesRootValue(".kinemo\\ShellNew", "", "NullFile"));
        SetUpDesktop();
    }
    void TearDown() override
    {
        // A variable that was not set before is removed again rather than set to an empty string,
        // as programs can tell the two apart.
        for (const auto& [name, value] : m_saved) {
            if (value.first)
                setenv(name.c_str(), value.second.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        ShellServicesTest::TearDown();
    }

    static void Fill(CFilterTable& table, const FakeFormat* formats, size_t count)
    {
        ASSERT_EQ(VE_SUCCESS, table.Allocate());
        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ(VE_SUCCESS,
                      table.AddTypeEntry(formats[i].id, formats[i].label, formats[i].extensions, "",
                                         "", kBuiltInTypeEntry, formats[i].tables, 0))
                << formats[i].label;
    }

    // A desktop of the test's own: the MIME database knows four types, xdg-mime records.
    void SetUpDesktop()
    {
        // Must list each variable changed below, and the loop must run before the first change,
        // since TearDown restores only what was saved here.
        for (const char* name : {"HOME", "PATH", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
                                 "XDG_DATA_DIRS", "KINEMO_ARGV_RECORD", "KINEMO_ARGV_EXIT"}) {
            const char* value = std::getenv(name);
            m_saved.push_back({name, {value != nullptr, value ? value : ""}});
        }
        m_home = Folder("home");
        std::string system = Folder("system/mime");
        // Only .gif, .png, .avi and .tif have a MIME type here. The extensions .apng, .tiff, .odd
        // and .kinemo have none, so they cannot add a type to the desktop entry.
        Write(system + "/globs2", "# weight:type:glob\n50:image/gif:*.gif\n50:image/png:*.png\n"
                                  "50:video/x-msvideo:*.avi\n50:image/tiff:*.tif\n");
        std::string bin = Folder("bin");
        // A value inherited from the surrounding environment must not reach the recorder.
        unsetenv("KINEMO_ARGV_EXIT");
        setenv("HOME", m_home.c_str(), 1);
        setenv("XDG_DATA_HOME", Folder("home/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", Folder("home/config").c_str(), 1);
        setenv("XDG_DATA_DIRS", (m_root + "/system").c_str(), 1);
        m_record = m_root + "/record";
        setenv("KINEMO_ARGV_RECORD", m_record.c_str(), 1);
        // The system's tools stay reachable after the private bin folder; the desktop's
        // database refresh works on the private data folder only.
        setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
#ifdef KINEMO_ARGV_RECORDER
        // The link bears the name xdg-mime and its folder comes first in PATH, so it is found
        // before the system's tool.
        std::filesystem::create_symlink(KINEMO_ARGV_RECORDER, bin + "/xdg-mime");
#endif
    }

    // The arguments the recorder last got, without its working folder.
    std::vector<std::string> Recorded() const
    {
        // The record is a run of strings, each ended by a zero byte: working folder, program path,
        // then arguments. The folder is dropped and the path cut to its last part, so "/w",
        // "/r/bin/xdg-mime", "default" becomes "xdg-mime", "default". Text after the last zero
        // byte is ignored.
        std::string text = Read(m_record);
        std::vector<std::string> parts;
        size_t start = 0;
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\0') {
                parts.push_back(text.substr(start, i - start));
                start = i + 1;
            }
        if (!parts.empty())
            parts.erase(parts.begin());
        if (!parts.empty())
            parts[0] = parts[0].substr(parts[0].rfind('/') + 1);
        return parts;
    }

    // Tells three cases apart: "<missing>" when there is no key, an empty string when the key has
    // no default value or an empty one, and otherwise the value itself.
    std::string DefaultValue(const char* key)
    {
        HKEY handle = nullptr;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &handle) != ERROR_SUCCESS)
            return "<missing>";
        // Zeroed because the query's result is not checked: when the value does not exist the
        // buffer stays untouched and reads as an empty string.
        char value[256] = {};
        DWORD size = sizeof value;
        RegQueryValueExA(handle, nullptr, nullptr, nullptr, (LPBYTE)value, &size);
        RegCloseKey(handle);
        return value;
    }
    bool KeyExists(const char* key)
    {
        HKEY handle = nullptr;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &handle) != ERROR_SUCCESS)
            return false;
        RegCloseKey(handle);
        return true;
    }

    // The check of each item, by its text.
    static std::map<std::string, int> CheckStates(CFileAssocDlg& dialog)
    {
        // Keyed by text, so the expectations do not depend on the order of the list. The list
        // exists only while the dialog is open, so call this from a dialog script; without a list
        // the map is empty.
        std::map<std::string, int> checks;
        CAssocCheckList* list = dialog.GetCheckList();
        for (int i = 0; list && i < list->GetCount(); ++i) {
            CString text;
            list->GetText(i, text);
            checks[(LPCSTR)text] = list->GetCheck(i);
        }
        return checks;
    }
    static void Press(HWND dialog, int id)
    {
        // SendMessageA returns only after the click has been handled, so callers can look at the
        // result at once. If the button opens a modal dialog, that one has already closed again.
        SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
    }

    CFilterTable m_first, m_second;
    // Name, then whether the variable was set, then its old value.
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> m_saved;
    std::string m_home, m_record;
};

using Checks = std::map<std::string, int>;

TEST_F(AssociationTest, TheStatesComeFromTheClassesRoot)
{
    // The owner queries work on the dialog object without showing it.
    CFileAssocDlg dialog(&m_first, &m_second);
    EXPECT_EQ(kOwnerUs, QueryExtensionOwner(kKinemoFileClass, ".gif"));
    EXPECT_EQ(kOwnerOther, QueryExtensionOwner(kKinemoFileClass, ".apng"));
    EXPECT_EQ(kOwnerNone, QueryExtensionOwner(kKinemoFileClass, ".png"));
    EXPECT_EQ(kOwnerUs, dialog.GetFormatAssocState(17)) << "one ours beats one another's";
    // .png is nobody's and .apng another program's: a foreign owner outweighs none, just as our
    // own outweighs a foreign one.
    EXPECT_EQ(kOwnerOther, dialog.GetFormatAssocState(106));
    EXPECT_EQ(kOwnerNone, dialog.GetFormatAssocState(100));
    EXPECT_EQ(kOwnerNone, dialog.GetFormatAssocState(4711)) << "a format no table knows";

    // The starting check of formats nobody owns follows m_nCheckUnregistered, so AVI, Kinemo and
    // Odd switch between 1 and 0. PNG, GIF and TIFF must look the same in both rounds.
    for (int unregistered : {1, 0}) {
        CFileAssocDlg shown(&m_first, &m_second);
        shown.m_nCheckUnregistered = unregistered;
        Checks seen;
        // The script runs while DoModal is active and has to close the dialog itself, or DoModal
        // would not return.
        kinemo::testing::ScopedDialogScript script([&](HWND window) {
            seen = CheckStates(shown);
            // No item is selected yet, so there is no format whose filters could be listed.
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, IDC_ASSOC_FILTER_LIST)));
            if (unregistered)
                ExpectDrawn(window, "file_association");
            Press(window, IDCANCEL);
        });
        EXPECT_EQ(IDCANCEL, shown.DoModal());
        EXPECT_EQ((Checks{{"AVI video", unregistered},
                          {"GIF animation", kAssocAlreadyOurs},
                          {"Kinemo animation", unregistered},
                          {"Odd picture", unregistered},
                          {"PNG picture", kAssocLeaveAlone},
                          {"TIFF picture", kAssocAlreadyOurs}}),
                  seen);
    }
    // Only the formats the table can write.
    CFileAssocDlg writable(&m_first, nullptr);
    // TIFF and Odd sit in the open table only and drop out. AVI shows up checked although
    // m_nCheckUnregistered is not set here, which pins down its default.
    writable.m_bOnlyWritable = 1;
    Checks seen;
    kinemo::testing::ScopedDialogScript script([&](HWND window) {
        seen = CheckStates(writable);
        Press(window, IDCANCEL);
    });
    writable.DoModal();
    EXPECT_EQ((Checks{{"AVI video", 1}, {"GIF animation", 2}, {"PNG picture", 0}}), seen);
}

TEST_F(AssociationTest, TheButtonsLeaveTheThirdStateAlone)
{
    CFileAssocDlg dialog(&m_first, &m_second);
    dialog.m_nCheckUnregistered = 0;
    // Snapshots are taken inside the script and compared after DoModal, when the dialog is gone.
    std::vector<Checks> after;
    std::string extensions;
    kinemo::testing::ScopedDialogScript script([&](HWND window) {
        // Select All also takes PNG, which another program owns, whereas the button for
        // unregistered formats checks AVI, Kinemo and Odd and leaves PNG at 0. GIF and TIFF keep
        // state 2 through all three clicks.
        Press(window, IDC_ASSOC_SELECT_ALL);
        after.push_back(CheckStates(dialog));
        Press(window, IDC_ASSOC_CLEAR);
        after.push_back(CheckStates(dialog));
        Press(window, IDC_ASSOC_SELECT_UNREGISTERED);
        after.push_back(CheckStates(dialog));
        // Selecting PNG shows its extensions.
        CAssocCheckList* list = dialog.GetCheckList();
        // SetCurSel sends no LBN_SELCHANGE, so the notification a user's click would cause is sent
        // by hand.
        list->SetCurSel(list->FindStringExact(-1, "PNG picture"));
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDC_ASSOC_LIST, LBN_SELCHANGE),
                     (LPARAM)list->m_hWnd);
        char text[128] = {};
        GetDlgItemTextA(window, IDC_ASSOC_EXTENSIONS, text, sizeof text);
        extensions = text;
        Press(window, IDCANCEL);
    });
    dialog.DoModal();
    // An ASSERT, because the three snapshots are indexed below.
    ASSERT_EQ(3u, after.size());
    EXPECT_EQ((Checks{{"AVI video", 1},
                      {"GIF animation", 2},
                      {"Kinemo animation", 1},
                      {"Odd picture", 1},
                      {"PNG picture", 1},
                      {"TIFF picture", 2}}),
              after[0]);
    EXPECT_EQ((Checks{{"AVI video", 0},
                      {"GIF animation", 2},
                      {"Kinemo animation", 0},
                      {"Odd picture", 0},
                      {"PNG picture", 0},
                      {"TIFF picture", 2}}),
              after[1]);
    EXPECT_EQ((Checks{{"AVI video", 1},
                      {"GIF animation", 2},
                      {"Kinemo animation", 1},
                      {"Odd picture", 1},
                      {"PNG picture", 0},
                      {"TIFF picture", 2}}),
              after[2]);
    // The extensions appear sorted and as patterns, although the table holds them as "png;apng".
    EXPECT_EQ("*.apng, *.png", extensions);
}

TEST_F(AssociationTest, TheFilterButtonOpensTheFormatsListToLookAt)
{
    // As the application installs it at start-up.
    const FilterListOpener previous = SetFilterListOpener(OpenFilterList);
    CFileAssocDlg dialog(&m_first, &m_second);
    // Each flag starts as the opposite of what is expected, so a script that never ran cannot pass
    // unnoticed.
    bool enabled = false, addEnabled = true, removeAllEnabled = true;
    std::string firstListed;
    int listed = 0;
    // The scripts run nested: pressing the filter button in the first opens the formats list,
    // which the second script closes with OK. Only then does the first go on to press Cancel.
    kinemo::testing::ScopedDialogScripts scripts(
        {[&](HWND window) {
             CAssocCheckList* list = dialog.GetCheckList();
             list->SetCurSel(list->FindStringExact(-1, "AVI video"));
             SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDC_ASSOC_LIST, LBN_SELCHANGE),
                          (LPARAM)list->m_hWnd);
             enabled = IsWindowEnabled(GetDlgItem(window, IDC_ASSOC_FILTER_LIST));
             Press(window, IDC_ASSOC_FILTER_LIST);
             Press(window, IDCANCEL);
         },
         [&](HWND window) {
             HWND list = GetDlgItem(window, IDC_FILTER_LIST);
             listed = int(SendMessageA(list, LB_GETCOUNT, 0, 0));
             char text[128] = {};
             SendMessageA(list, LB_GETTEXT, 0, (LPARAM)text);
             firstListed = text;
             addEnabled = IsWindowEnabled(GetDlgItem(window, IDC_FILTER_ADD));
             removeAllEnabled = IsWindowEnabled(GetDlgItem(window, IDC_FILTER_REMOVE_ALL));
             Press(window, IDOK);
         }});
    dialog.DoModal();
    SetFilterListOpener(previous);
    EXPECT_EQ(scripts.ran(), 2);
    EXPECT_TRUE(enabled);
    EXPECT_GE(listed, 1);
    // rfind with position 0 tests for a prefix, so the entry may carry more text after the label.
    EXPECT_EQ(firstListed.rfind("AVI video", 0), 0u) << firstListed;
    // The table cannot take a changed list back: nothing to change is offered.
    EXPECT_FALSE(addEnabled);
    EXPECT_FALSE(removeAllEnabled);
}

TEST_F(AssociationTest, OkWritesTheClassTheEntryAndTheDefaults)
{
#ifndef KINEMO_ARGV_RECORDER
    // Skipping also keeps the test from reaching a system xdg-mime, which PATH would find in
    // /usr/bin when no recorder is linked.
    GTEST_SKIP() << "the argument recorder is built with the platform's tests";
#endif
    CFileAssocDlg dialog(&m_first, &m_second);
    // With 0 the own format starts unchecked, and the script does not check it either, so its key
    // must come through OK with its empty default value.
    dialog.m_nCheckUnregistered = 0;
    kinemo::testing::ScopedDialogScript script([&](HWND window) {
        CAssocCheckList* list = dialog.GetCheckList();
        // PNG starts at 0 because of its foreign owner and has to be checked explicitly; .apng
        // then passes from Other.Viewer to our class.
        for (const char* name : {"AVI video", "Odd picture", "PNG picture"})
            list->SetCheck(list->FindStringExact(-1, name), kAssocAssociateNow);
        Press(window, IDOK);
    });
    // OK works on whole formats: TIFF is in state 2 through .tif alone, yet .tiff is taken over
    // from Other.Viewer as well.
    EXPECT_EQ(IDOK, dialog.DoModal());
    // Items in states 1 and 2 point to the class; the forbidden key is skipped.
    for (const char* key : {".avi", ".png", ".apng", ".gif", ".tif", ".tiff", ".odd"})
        EXPECT_EQ(kKinemoFileClass, DefaultValue(key)) << key;
    // Only the one extension is passed over; .odd of the same format is still registered.
    EXPECT_FALSE(KeyExists(".od*d"));
    EXPECT_EQ("", DefaultValue(".kinemo")) << "left alone";
    EXPECT_FALSE(KeyExists(".avi\\ShellNew")) << "the new-file entry goes";
    EXPECT_TRUE(KeyExists(".kinemo\\ShellNew")) << "except the program's own";

    // The entry lies below the folder that SetUpDesktop put into XDG_DATA_HOME, so the user's real
    // one is not touched.
    std::string entry = m_home + "/data/applications/" + kKinemoDesktopId;
    std::string text = Read(entry);
    // The types stand in the order of the globs2 lines, not of the dialog's list.
    EXPECT_NE(std::string::npos,
              text.find("MimeType=image/gif;image/png;video/x-msvideo;image/tiff;\n"))
        << text;
    std::string validate = kinemo::shell::FindProgramInPath("desktop-file-validate");
    if (validate.empty()) {
        ADD_FAILURE() << "desktop-file-validate (desktop-file-utils) is part of the test set-up";
    } else {
        // The validator's exit code 0 means that it found no error in the entry.
        EXPECT_EQ(0, kinemo::shell::RunProgram({validate, entry}, 30000)) << text;
    }
    // xdg-mime made the entry the default of the types, argument by argument.
    EXPECT_EQ((std::vector<std::string>{"xdg-mime", "default", kKinemoDesktopId, "image/gif",
                                        "image/png", "video/x-msvideo", "image/tiff"}),
              Recorded());
}

TEST_F(AssociationTest, RemoveAnsweredNoChangesNothingAndYesTakesBackOnlyOurs)
{
    std::string entryFolder = Folder("home/data/applications");
    std::string entry = entryFolder + "/" + kKinemoDesktopId;
    // The entry mixes two types of our formats with video/x-other, which the fake MIME database
    // does not know and which must survive the removal.
    const std::string before = "[Desktop Entry]\nType=Application\nName=Kinemo\nExec=kinemo %F\n"
                               "MimeType=image/gif;image/tiff;video/x-other;\n";
    Write(entry, before);
    // No has to come first: it must change nothing, so Yes then starts from the same seeded state.
    for (int answer : {IDNO, IDYES}) {
        std::vector<std::string> questions;
        kinemo::testing::ScopedMessageBoxResponder responder(
            [&](const kinemo::testing::MessageBoxCall& call) {
                questions.push_back(call.text);
                return answer;
            });
        CFileAssocDlg dialog(&m_first, &m_second);
        bool stillOpen = false;
        kinemo::testing::ScopedDialogScript script([&](HWND window) {
            Press(window, IDC_ASSOC_REMOVE);
            // After Yes the dialog has closed during the click, and there is nothing left to
            // cancel. After No it is still open and the script must end it.
            stillOpen = IsWindow(window) && dialog.GetCheckList() != nullptr;
            if (stillOpen)
                Press(window, IDCANCEL);
        });
        INT_PTR result = dialog.DoModal();
        ASSERT_EQ(1u, questions.size());
        CString question;
        // Compared with the string resource, so rewording the question does not break the test.
        ASSERT_TRUE(question.LoadString(IDS_ASSOC_REMOVE_QUESTION));
        EXPECT_EQ(std::string(question), questions[0]);
        if (answer == IDNO) {
            EXPECT_TRUE(stillOpen);
            EXPECT_EQ(IDCANCEL, result);
            EXPECT_EQ(kKinemoFileClass, DefaultValue(".tif"));
            // The odd letter case is still there, which shows that the value was not written anew.
            EXPECT_EQ("kinemo.animation", DefaultValue(".gif"));
            EXPECT_EQ(before, Read(entry));
        } else {
            EXPECT_FALSE(stillOpen);
            EXPECT_EQ(IDOK, result);
            // The default value is emptied but the key stays, otherwise DefaultValue would give
            // "<missing>".
            EXPECT_EQ("", DefaultValue(".tif"));
            EXPECT_EQ("", DefaultValue(".gif"));
            // Ownership is decided for each extension here: .tiff stays with the other program
            // although .tif of the same format is released.
            EXPECT_EQ("Other.Viewer", DefaultValue(".tiff"));
            EXPECT_EQ("Other.Viewer", DefaultValue(".apng"));
            // Only image/gif and image/tiff leave the MimeType line; the foreign type and the
            // remaining lines stay as they were.
            EXPECT_EQ("[Desktop Entry]\nType=Application\nName=Kinemo\nExec=kinemo %F\n"
                      "MimeType=video/x-other;\n",
                      Read(entry));
        }
    }
}

} // namespace
