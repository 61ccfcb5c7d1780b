/*
 * Tests the open and save file dialogs by letting scripts act inside the modal call and then
 * checking the returned record, the buffer and the error code. FileDialogTest prepares one record
 * over the folder tree; a test adjusts it and installs its script before the dialog function,
 * which returns only when the dialog has closed. LoggingHook shares g_log, g_ofn and
 * g_refuseFileOk with the fixture, which sets them before each test. Script lambdas capture locals
 * by reference, so window state can be checked after the windows are gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "comdlg_test_support.h"
#include "commdlg.h"
#include "kinemo_testing_ui.h"
#include "resources/comdlg_test_ids.h"
#include "testing/common_dialogs.h"
#include "windows.h"

namespace {

using kinemo::testing::ScopedDialogScripts;
using kinemo::testing::ScopedMessageBoxResponder;

// Pairs of label and pattern, each part ended by a zero; the literal's own final zero closes the
// list. nFilterIndex counts from 1 and the combo box from 0, so combo item 1 is filter 2, *.LOG.
const char kFilter[] = "Text files\0*.txt\0Logs\0*.LOG\0All files\0*.*\0";

// What the hook saw, one line per message it cares about.
std::vector<std::string>* g_log = nullptr;
// Number of CDN_FILEOK notifications still to be refused; the hook counts it down, so 1 refuses
// the first name and lets the next through.
int g_refuseFileOk = 0;
OPENFILENAMEA* g_ofn = nullptr;

// The hook belongs to a child window of an Explorer-style dialog, so the dialog itself is
// GetParent(child), and the CDM_ messages and EndDialog go there. g_log must point to a live
// vector while the hook runs.
UINT_PTR CALLBACK LoggingHook(HWND child, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        g_log->push_back(reinterpret_cast<OPENFILENAMEA*>(lParam) == g_ofn ? "init record"
                                                                           : "init other");
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == cmb1 && HIWORD(wParam) == CBN_SELCHANGE) {
        g_log->push_back("cmb1 changed");
        return FALSE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_CLOSE_BUTTON) {
        // Ending with 0 makes the dialog function return FALSE without an error, like a cancel.
        EndDialog(GetParent(child), 0);
        return TRUE;
    }
    if (message != WM_NOTIFY)
        return FALSE;
    auto* notify = reinterpret_cast<OFNOTIFYA*>(lParam);
    char folder[MAX_PATH] = "";
    SendMessageA(GetParent(child), CDM_GETFOLDERPATH, sizeof folder,
                 reinterpret_cast<LPARAM>(folder));
    // The test root differs from test to test, so only the last part is logged: a path ending in
    // /tree/sub logs as sub.
    std::string leaf = std::strrchr(folder, '/') ? std::strrchr(folder, '/') + 1 : folder;
    switch (notify->hdr.code) {
    case CDN_INITDONE:
        g_log->push_back("initdone");
        break;
    case CDN_FOLDERCHANGE:
        g_log->push_back("folder " + leaf);
        break;
    case CDN_SELCHANGE: {
        char spec[MAX_PATH] = "";
        SendMessageA(GetParent(child), CDM_GETSPEC, sizeof spec, reinterpret_cast<LPARAM>(spec));
        g_log->push_back(std::string("selection ") + spec);
        break;
    }
    case CDN_TYPECHANGE:
        g_log->push_back("type " + std::to_string(notify->lpOFN->nFilterIndex));
        break;
    case CDN_HELP:
        g_log->push_back("help");
        break;
    case CDN_FILEOK:
        g_log->push_back(std::string("fileok ") +
                         (std::strrchr(notify->lpOFN->lpstrFile, '/') + 1));
        if (g_refuseFileOk > 0) {
            --g_refuseFileOk;
            // A dialog procedure passes a notification's answer through DWLP_MSGRESULT and returns
            // TRUE to say that it is set; a nonzero answer to CDN_FILEOK keeps the dialog open.
            SetWindowLongPtrA(child, DWLP_MSGRESULT, 1);
            return TRUE;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

class FileDialogTest : public ComdlgFolderTest
{
  protected:
    // The base runs first because it fills m_tree, whose characters lpstrInitialDir points to;
    // m_tree must stay unchanged while the record is in use. The zeroed m_file means that no name
    // is proposed.
    void SetUp() override
    {
        ComdlgFolderTest::SetUp();
        std::memset(&m_ofn, 0, sizeof m_ofn);
        std::memset(m_file, 0, sizeof m_file);
        m_ofn.lStructSize = sizeof m_ofn;
        m_ofn.lpstrFilter = kFilter;
        m_ofn.nFilterIndex = 1;
        m_ofn.lpstrFile = m_file;
        m_ofn.nMaxFile = sizeof m_file;
        m_ofn.lpstrInitialDir = m_tree.c_str();
        m_ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
        g_log = &m_log;
        g_ofn = &m_ofn;
        g_refuseFileOk = 0;
    }
    void TearDown() override
    {
        g_log = nullptr;
        ComdlgFolderTest::TearDown();
    }

    OPENFILENAMEA m_ofn;
    char m_file[1024];
    std::vector<std::string> m_log;
};

// The expected log fixes the order: a type change is notified before the combo box message reaches
// the hook, and typing a folder name opens the folder without a CDN_FILEOK.
TEST_F(FileDialogTest, TheHookHearsEachStepInOrderAndMayRefuseTheName)
{
    m_ofn.Flags |= OFN_ENABLEHOOK | OFN_ENABLETEMPLATE;
    m_ofn.hInstance = KinemoThisModule();
    m_ofn.lpTemplateName = MAKEINTRESOURCEA(IDD_CHILD_AROUND);
    m_ofn.lpfnHook = LoggingHook;
    g_refuseFileOk = 1;
    std::vector<std::string> listed;
    ScopedDialogScripts scripts({[&](HWND dialog) {
        listed = kinemo::testing::FileDialogNames(dialog);
        ASSERT_TRUE(kinemo::testing::SelectFileDialogNames(dialog, {"alpha.txt"}));
        ASSERT_TRUE(kinemo::testing::ChooseComboItem(dialog, cmb1, 1));
        kinemo::testing::AnswerFileName(dialog, "sub");
        kinemo::testing::AnswerFileName(dialog, "inner.txt"); // refused by the hook
        // The refused name is still in the edit box and g_refuseFileOk is now 0, so pressing OK
        // alone accepts it.
        kinemo::testing::PressDialogButton(dialog, IDOK);     // taken
    }});
    ASSERT_TRUE(GetOpenFileNameA(&m_ofn));
    // Folders come first, then files, both sorted without regard to case; Beta.TXT matches *.txt,
    // while .hidden.txt and gamma.log are left out.
    EXPECT_EQ(listed, (std::vector<std::string>{"sub", "Zeta folder", "alpha.txt", "Beta.TXT",
                                                "name with space.txt"}));
    EXPECT_EQ(m_log, (std::vector<std::string>{
                         "init record", "initdone", "folder tree", "selection alpha.txt", "type 2",
                         "cmb1 changed", "folder sub", "fileok inner.txt", "fileok inner.txt"}));
    EXPECT_EQ(std::string(m_file), m_tree + "/sub/inner.txt");
    // The name starts after "/sub/", five characters past the tree path; nFileExtension likewise
    // indexes the character after the dot.
    EXPECT_EQ(m_ofn.nFileOffset, m_tree.size() + 5);
    EXPECT_EQ(std::string(m_file + m_ofn.nFileExtension), "txt");
    EXPECT_EQ(m_ofn.nFilterIndex, 2u);
}

// Without OFN_FILEMUSTEXIST a name that does not exist is accepted, as with picture.png.
// Backslashes count as separators, dot parts are resolved and ~ becomes the test's HOME.
TEST_F(FileDialogTest, TypedNamesArePathsFoldersOrPatterns)
{
    struct Case
    {
        const char* typed;
        std::string expected; // empty: the dialog stays open and is cancelled
    };
    const Case cases[] = {
        {"alpha.txt", m_tree + "/alpha.txt"},
        {"sub\\inner.txt", m_tree + "/sub/inner.txt"},
        {"./sub/../Beta.TXT", m_tree + "/Beta.TXT"},
        {"~/picture.png", m_home + "/picture.png"},
        {"/tmp", ""},            // a folder opens
        {"*.log", ""},           // a pattern filters
        {"bad\x01name.txt", ""}, // refused with a message
    };
    for (const Case& c : cases) {
        // The record is reused for every case; an earlier result left here would hide that a
        // cancelled dialog writes nothing.
        std::memset(m_file, 0, sizeof m_file);
        int boxes = 0;
        ScopedMessageBoxResponder answer([&](const kinemo::testing::MessageBoxCall&) {
            ++boxes;
            return IDOK;
        });
        ScopedDialogScripts scripts({kinemo::testing::FileNameAnswer(c.typed)});
        BOOL chosen = GetOpenFileNameA(&m_ofn);
        EXPECT_EQ(chosen != FALSE, !c.expected.empty()) << c.typed;
        EXPECT_EQ(std::string(m_file), c.expected) << c.typed;
        EXPECT_EQ(CommDlgExtendedError(), 0u) << c.typed;
        EXPECT_EQ(boxes, std::strchr(c.typed, '\x01') ? 1 : 0) << c.typed;
    }
}

TEST_F(FileDialogTest, PatternsAndFoldersChangeTheListWithoutRegardToCase)
{
    std::vector<std::vector<std::string>> seen;
    char folder[MAX_PATH] = "";
    ScopedDialogScripts scripts({[&](HWND dialog) {
        kinemo::testing::ChooseComboItem(dialog, cmb1, 1); // *.LOG
        seen.push_back(kinemo::testing::FileDialogNames(dialog));
        kinemo::testing::AnswerFileName(dialog, "*.TXT;*.Log");
        seen.push_back(kinemo::testing::FileDialogNames(dialog));
        kinemo::testing::AnswerFileName(dialog, "sub");
        seen.push_back(kinemo::testing::FileDialogNames(dialog));
        SendMessageA(dialog, CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder));
        kinemo::testing::PressDialogButton(dialog, IDCANCEL);
    }});
    EXPECT_FALSE(GetOpenFileNameA(&m_ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], (std::vector<std::string>{"sub", "Zeta folder", "gamma.log"}));
    EXPECT_EQ(seen[1], (std::vector<std::string>{"sub", "Zeta folder", "alpha.txt", "Beta.TXT",
                                                 "gamma.log", "name with space.txt"}));
    EXPECT_EQ(seen[2], (std::vector<std::string>{"inner.txt"}));
    EXPECT_EQ(std::string(folder), m_tree + "/sub");
}

// With several names the buffer holds the folder, then each bare name, each ended by a zero, and
// an empty string closes the list. The first name therefore starts one past the folder's length.
TEST_F(FileDialogTest, SeveralChosenNamesComeAsTheFolderAndEachName)
{
    m_ofn.Flags |= OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST;
    std::string typed;
    ScopedDialogScripts scripts({[&](HWND dialog) {
        ASSERT_TRUE(kinemo::testing::SelectFileDialogNames(dialog, {"alpha.txt", "Beta.TXT"}));
        char spec[256] = "";
        GetDlgItemTextA(dialog, edt1, spec, sizeof spec);
        typed = spec;
        kinemo::testing::PressDialogButton(dialog, IDOK);
    }});
    ASSERT_TRUE(GetOpenFileNameA(&m_ofn));
    EXPECT_EQ(typed, "\"alpha.txt\" \"Beta.TXT\"");
    std::vector<std::string> parts;
    for (const char* p = m_file; *p; p += std::strlen(p) + 1)
        parts.emplace_back(p);
    EXPECT_EQ(parts, (std::vector<std::string>{m_tree, "alpha.txt", "Beta.TXT"}));
    EXPECT_EQ(m_ofn.nFileOffset, m_tree.size() + 1);
}

// Twelve bytes cannot hold the path: /comdlg1/tree/alpha.txt alone needs 24 with its zero. The
// needed size comes back as a WORD in the first two bytes, and the other ten keep the zeros from
// SetUp.
TEST_F(FileDialogTest, ABufferTooSmallTellsTheSizeItNeeds)
{
    m_ofn.nMaxFile = 12;
    ScopedDialogScripts scripts({kinemo::testing::FileNameAnswer("alpha.txt")});
    EXPECT_FALSE(GetOpenFileNameA(&m_ofn));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
    WORD needed;
    std::memcpy(&needed, m_file, sizeof needed);
    EXPECT_EQ(needed, (m_tree + "/alpha.txt").size() + 1);
    for (int i = 2; i < 12; ++i)
        EXPECT_EQ(m_file[i], '\0') << "no part of the name is written";
}

// The existence check uses the completed name, so typing alpha asks about alpha.txt. No keeps the
// dialog open for the second answer, and Yes ends it.
TEST_F(FileDialogTest, SavingAsksBeforeReplacingAndAddsTheDefaultExtension)
{
    m_ofn.Flags |= OFN_OVERWRITEPROMPT;
    m_ofn.lpstrDefExt = "txt";
    std::vector<std::string> questions;
    ScopedMessageBoxResponder answer([&](const kinemo::testing::MessageBoxCall& call) {
        // Cuts at the last slash, leaving the file name and the words after it; hence only nine
        // characters, the length of alpha.txt, are compared below.
        questions.push_back(call.text.substr(call.text.rfind('/') + 1));
        EXPECT_EQ(call.style & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
        return questions.size() == 1 ? IDNO : IDYES;
    });
    ScopedDialogScripts scripts({[&](HWND dialog) {
        kinemo::testing::AnswerFileName(dialog, "alpha"); // exists as alpha.txt: No
        kinemo::testing::AnswerFileName(dialog, "alpha"); // Yes
    }});
    ASSERT_TRUE(GetSaveFileNameA(&m_ofn));
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].substr(0, 9), "alpha.txt");
    EXPECT_EQ(std::string(m_file), m_tree + "/alpha.txt");

    // A new name is not asked about and gets the extension; another extension is kept.
    questions.clear();
    for (auto [typed, expected] : {std::pair{"fresh", "fresh.txt"}, {"fresh.gif", "fresh.gif"}}) {
        ScopedDialogScripts again({kinemo::testing::FileNameAnswer(typed)});
        ASSERT_TRUE(GetSaveFileNameA(&m_ofn));
        EXPECT_EQ(std::string(m_file), m_tree + "/" + expected);
        EXPECT_EQ((m_ofn.Flags & OFN_EXTENSIONDIFFERENT) != 0, std::string(typed) == "fresh.gif");
    }
    EXPECT_TRUE(questions.empty());
}

// A missing folder gets a message of its own. gamma.log is accepted although the *.txt filter
// hides it, since the filter limits the list and not the typed name.
TEST_F(FileDialogTest, NamesThatMustExistKeepTheDialogOpenWithAMessage)
{
    m_ofn.Flags |= OFN_FILEMUSTEXIST;
    std::vector<std::string> messages;
    ScopedMessageBoxResponder answer([&](const kinemo::testing::MessageBoxCall& call) {
        messages.push_back(call.text);
        return IDOK;
    });
    ScopedDialogScripts scripts({[&](HWND dialog) {
        kinemo::testing::AnswerFileName(dialog, "missing.txt");
        kinemo::testing::AnswerFileName(dialog, "nowhere/else.txt");
        EXPECT_TRUE(IsWindow(dialog));
        kinemo::testing::AnswerFileName(dialog, "gamma.log");
    }});
    ASSERT_TRUE(GetOpenFileNameA(&m_ofn));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("File not found"), std::string::npos);
    EXPECT_NE(messages[1].find("Path does not exist"), std::string::npos);
    EXPECT_EQ(std::string(m_file), m_tree + "/gamma.log");
}

// Both templates must reach the bottom of the dialog's client area. The one placed around also
// starts at the top and extends past OK, while the one below starts no higher than the bottom of
// OK.
TEST_F(FileDialogTest, TheChildTemplateIsPlacedAroundOrBelowAndMayEndTheDialog)
{
    m_ofn.Flags |= OFN_ENABLEHOOK | OFN_ENABLETEMPLATE;
    m_ofn.hInstance = KinemoThisModule();
    m_ofn.lpfnHook = LoggingHook;
    struct Placement
    {
        int templateId;
        bool below;
    };
    for (Placement p : {Placement{IDD_CHILD_AROUND, false}, Placement{IDD_CHILD_BELOW, true}}) {
        m_ofn.lpTemplateName = MAKEINTRESOURCEA(p.templateId);
        RECT child{}, dialogClient{}, ok{};
        ScopedDialogScripts scripts({[&](HWND dialog) {
            HWND info = nullptr;
            for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
                if (GetDlgItem(w, IDC_INFO_TEXT))
                    info = w;
            ASSERT_NE(info, nullptr);
            GetWindowRect(info, &child);
            // A RECT is passed as two POINTs, and a null source window means that they are in
            // screen coordinates.
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&child), 2);
            GetClientRect(dialog, &dialogClient);
            GetWindowRect(GetDlgItem(dialog, IDOK), &ok);
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&ok), 2);
            if (!p.below)
                kinemo::testing::PressDialogButton(info, IDC_CLOSE_BUTTON);
            else
                kinemo::testing::PressDialogButton(dialog, IDCANCEL);
        }});
        EXPECT_FALSE(GetOpenFileNameA(&m_ofn));
        EXPECT_EQ(CommDlgExtendedError(), 0u);
        EXPECT_EQ(child.bottom, dialogClient.bottom) << p.templateId;
        if (p.below) {
            EXPECT_GE(child.top, ok.bottom);
        } else {
            EXPECT_EQ(child.top, 0);
            EXPECT_LT(ok.bottom, child.bottom);
        }
    }
}

// Both calls fail before a dialog appears, so no script is installed. The zeroed record has
// lStructSize 0; the second fails on its template name.
TEST_F(FileDialogTest, BadRecordsAndMissingTemplatesAreRefused)
{
    OPENFILENAMEA empty{};
    EXPECT_FALSE(GetOpenFileNameA(&empty));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
    m_ofn.Flags |= OFN_ENABLETEMPLATE | OFN_ENABLEHOOK;
    m_ofn.lpfnHook = LoggingHook;
    m_ofn.hInstance = KinemoThisModule();
    m_ofn.lpTemplateName = "NO_SUCH_TEMPLATE";
    EXPECT_FALSE(GetOpenFileNameA(&m_ofn));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_FINDRESFAILURE));
}

int g_helpMessages = 0;
// RegisterWindowMessageA returns the same number for the same string, so owner and dialog agree on
// the message.
LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    static const UINT help = RegisterWindowMessageA(HELPMSGSTRING);
    if (message == help)
        ++g_helpMessages;
    return DefWindowProcA(window, message, wParam, lParam);
}

// The help button informs both sides: the owner gets the registered message once and the hook gets
// CDN_HELP. The owner is enabled again when the call returns, so its disabled state is read inside
// the script.
TEST_F(FileDialogTest, TheOwnerIsDisabledWhileTheDialogRunsAndHearsTheHelpButton)
{
    WNDCLASSA owner{};
    owner.lpfnWndProc = OwnerProc;
    owner.hInstance = KinemoThisModule();
    owner.lpszClassName = "ComdlgTestOwner";
    RegisterClassA(&owner);
    HWND window = CreateWindowExA(0, "ComdlgTestOwner", "Owner", WS_OVERLAPPEDWINDOW, 0, 0, 300,
                                  200, nullptr, nullptr, KinemoThisModule(), nullptr);
    ASSERT_NE(window, nullptr);
    m_ofn.hwndOwner = window;
    m_ofn.Flags |= OFN_SHOWHELP | OFN_ENABLEHOOK;
    m_ofn.lpfnHook = LoggingHook;
    g_helpMessages = 0;
    bool ownerEnabled = true, helpShown = false;
    ScopedDialogScripts scripts({[&](HWND dialog) {
        ownerEnabled = IsWindowEnabled(window) != FALSE;
        helpShown = IsWindowVisible(GetDlgItem(dialog, pshHelp)) != FALSE;
        kinemo::testing::PressDialogButton(dialog, pshHelp);
        kinemo::testing::PressDialogButton(dialog, IDCANCEL);
    }});
    EXPECT_FALSE(GetOpenFileNameA(&m_ofn));
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(helpShown);
    EXPECT_TRUE(IsWindowEnabled(window));
    EXPECT_EQ(g_helpMessages, 1);
    EXPECT_NE(std::find(m_log.begin(), m_log.end(), "help"), m_log.end());
    DestroyWindow(window);
}

// Both kinds of slash separate. Zero means success; a positive result is the size needed: 23
// characters plus the zero make 24, more than the 16 offered.
TEST(FileTitle, TheNamePartOfAPath)
{
    char title[16];
    EXPECT_EQ(GetFileTitleA("C:\\work\\frame.gif", title, sizeof title), 0);
    EXPECT_STREQ(title, "frame.gif");
    EXPECT_EQ(GetFileTitleA("/a/very-long-file-name.png", title, sizeof title), 24);
}

} // namespace
