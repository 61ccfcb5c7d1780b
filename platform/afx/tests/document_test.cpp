// Documents and templates: File New with two templates, opening, saving safely, the questions
// before closing, the last view closing its document, and recent files.
#include "doc_view_fixture.h"

#include "testing/common_dialogs.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>

namespace docview_test {
namespace {

using kinemo::testing::PumpUntilIdle;

TEST_F(AfxDocView, FileNewOffersOnlyTheTemplateWithAFileNewNameAndNumbersUntitledDocuments)
{
    // Sent to the frame rather than called on the application, so the command routing is tested
    // too.
    m_frame->SendMessage(WM_COMMAND, ID_FILE_NEW);
    m_frame->SendMessage(WM_COMMAND, ID_FILE_NEW);
    // No new-type question: the playback template has no file-new name.
    EXPECT_TRUE(m_boxTexts.empty());
    std::vector<std::string> titles;
    // GetNextDoc moves pos on and sets it to null after the last document, so the loop needs no
    // step of its own.
    for (POSITION pos = m_animation->GetFirstDocPosition(); pos;)
        titles.push_back((LPCSTR)m_animation->GetNextDoc(pos)->GetTitle());
    EXPECT_EQ(titles, (std::vector<std::string>{"Animation1", "Animation2"}));
    EXPECT_EQ(m_playback->GetFirstDocPosition(), nullptr);
    auto* second = static_cast<CTestDoc*>(m_frame->GetActiveDocument());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetTitle(), "Animation2");
    EXPECT_EQ(Title(FrameOf(second)), "Animation2");
    // The main title takes in the active child's title, so it follows the document created last.
    EXPECT_EQ(Title(m_frame), "Kinemo Test - Animation2");
    EXPECT_EQ(second->GetPathName(), "");
    // An untitled document counts as unmodified until something sets the flag, so closing it
    // straight away asks nothing.
    EXPECT_FALSE(second->IsModified());
}

TEST_F(AfxDocView, SeveralTemplatesWithNamesAskWhichKindThroughTheNewTypeDialog)
{
    // Stored in m_sketch as well, because TearDown deletes the template through that member.
    CMultiDocTemplate* sketch = m_sketch =
        new CMultiDocTemplate(IDR_TEST_SKETCH, RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CTestChild),
                              RUNTIME_CLASS(CTestView));
    m_app.AddDocTemplate(sketch);
    std::vector<std::string> offered;
    {
        // The inner block limits the script to this one dialog; the second dialog below gets its
        // own, which cancels.
        kinemo::testing::ScopedDialogScript script([&](HWND dialog) {
            HWND list = ::GetDlgItem(dialog, AFX_IDC_LISTBOX);
            for (int i = 0; i < (int)::SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
                char text[64] = {};
                ::SendMessageA(list, LB_GETTEXT, (WPARAM)i, (LPARAM)text);
                offered.push_back(text);
            }
            ::SendMessageA(list, LB_SETCURSEL, 1, 0);
            ::SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        });
        m_app.OnFileNew();
    }
    // Playback is left out for want of a file-new name. The list keeps the order in which the
    // templates were added, so selecting index 1 above means Sketch.
    EXPECT_EQ(offered, (std::vector<std::string>{"Animation", "Sketch"}));
    ASSERT_NE(sketch->GetFirstDocPosition(), nullptr);
    POSITION pos = sketch->GetFirstDocPosition();
    EXPECT_EQ(sketch->GetNextDoc(pos)->GetTitle(), "Sketch1");
    {
        kinemo::testing::ScopedDialogScript cancel(
            [](HWND dialog) { ::SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0); });
        m_app.OnFileNew();
    }
    // Neither the choice of Sketch nor the cancelled dialog may have created an animation.
    EXPECT_EQ(m_animation->GetFirstDocPosition(), nullptr);
}

TEST_F(AfxDocView, OpeningReadsTheFileAndAnOpenPathIsActivatedNotReadAgain)
{
    std::string path = TempPath("walk.ani");
    WriteFile(path, "walk cycle");
    auto* walk = static_cast<CTestDoc*>(m_app.OpenDocumentFile(path.c_str()));
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->m_text, "walk cycle");
    EXPECT_EQ(walk->GetTitle(), "walk.ani");
    EXPECT_EQ(walk->GetDocTemplate(), m_animation); // the first template whose filter matches
    // Puts another document in front, so that the activation of "walk" below can be seen.
    NewAnimation();
    EXPECT_NE(m_frame->GetActiveDocument(), walk);

    // Another spelling of the same file finds the open document and brings it forward.
    std::string other = m_folder + "/./walk.ani";
    // The same pointer proves that the path was resolved before the comparison. The frame count
    // after it shows that no second window was opened either.
    EXPECT_EQ(m_app.OpenDocumentFile(other.c_str()), walk);
    EXPECT_EQ(m_frame->GetActiveDocument(), walk);
    EXPECT_EQ(FrameCount(walk), 1);

    // Linux names differ by case: this is another file.
    std::string upper = TempPath("Walk.ani");
    WriteFile(upper, "other");
    CDocument* second = m_app.OpenDocumentFile(upper.c_str());
    EXPECT_NE(second, walk);

    // A file that fails to read leaves nothing behind.
    int live = CTestDoc::s_live;
    std::string broken = TempPath("broken.ani");
    // The "bad" prefix makes CTestDoc::Serialize throw after it has read the text.
    WriteFile(broken, "bad data");
    EXPECT_EQ(m_app.OpenDocumentFile(broken.c_str()), nullptr);
    EXPECT_EQ(CTestDoc::s_live, live);
    ASSERT_FALSE(m_boxTexts.empty());
    EXPECT_NE(m_boxTexts.back().find("Failed to open document"), std::string::npos);
    // A path that does not exist fails in the same way, with null and no exception reaching the
    // caller.
    EXPECT_EQ(m_app.OpenDocumentFile(TempPath("missing.ani").c_str()), nullptr);
}

TEST_F(AfxDocView, SaveWritesThePathAndSaveAsTakesTheChosenName)
{
    CTestDoc* document = NewAnimation();
    document->m_text = "frames";
    document->SetModifiedFlag();
    std::string first = TempPath("first.ani");
    // Holds one answer, which the first prompt uses up. A second prompt would find the list empty
    // and count as Cancel.
    m_app.m_answers = {first};
    m_frame->SendMessage(WM_COMMAND, ID_FILE_SAVE); // untitled: Save asks for a name
    EXPECT_EQ(ReadFile(first), "frames");
    EXPECT_EQ(document->GetPathName(), first.c_str());
    EXPECT_EQ(document->GetTitle(), "first.ani");
    EXPECT_FALSE(document->IsModified());

    document->m_text = "frames 2";
    m_frame->SendMessage(WM_COMMAND, ID_FILE_SAVE); // named: no question
    // Still the single prompt of the first save, so the named document was written without asking.
    EXPECT_EQ(m_app.m_prompts.size(), 1u);
    EXPECT_EQ(ReadFile(first), "frames 2");

    std::string second = TempPath("second.ani");
    m_app.m_answers = {second};
    m_frame->SendMessage(WM_COMMAND, ID_FILE_SAVE_AS);
    EXPECT_EQ(ReadFile(second), "frames 2");
    // Save As moves the document to the new path, so a later Save goes to the second file.
    EXPECT_EQ(document->GetPathName(), second.c_str());
    EXPECT_EQ(Title(FrameOf(document)), "second.ani");

    // Cancel in Save As changes nothing.
    m_app.m_answers = {""};
    // The empty answer makes DoPromptFileName return FALSE, as if the user had pressed Cancel.
    m_frame->SendMessage(WM_COMMAND, ID_FILE_SAVE_AS);
    EXPECT_EQ(document->GetPathName(), second.c_str());
}

TEST_F(AfxDocView, FileOpenAndSaveAsAskThroughTheFileDialogWithTheTemplatesTypes)
{
    // Sends DoPromptFileName to the framework's dialog, so from here on the scripts give the names
    // and m_answers is not used.
    m_app.m_bUseFileDialog = true;
    std::string path = TempPath("dialog.ani");
    WriteFile(path, "through the dialog");
    std::vector<std::string> types;
    {
        kinemo::testing::ScopedDialogScripts scripts({[&](HWND dialog) {
            // cmb1 is the standard identifier of the file type box in the common dialogs.
            types = kinemo::testing::DialogListItems(dialog, cmb1);
            kinemo::testing::AnswerFileName(dialog, path);
        }});
        m_frame->SendMessage(WM_COMMAND, ID_FILE_OPEN);
    }
    // Both templates read animations: the type is offered once.
    EXPECT_EQ(types, (std::vector<std::string>{"Animations (*.ani)", "All Files (*.*)"}));
    auto* document = static_cast<CTestDoc*>(m_frame->GetActiveDocument());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->m_text, "through the dialog");

    // Save As: the type's extension is added to a bare name.
    {
        // The name is given as "copy" and the file is expected as "copy.ani".
        kinemo::testing::ScopedDialogScripts scripts(
            {kinemo::testing::FileNameAnswer(TempPath("copy"))});
        m_frame->SendMessage(WM_COMMAND, ID_FILE_SAVE_AS);
    }
    EXPECT_EQ(ReadFile(TempPath("copy.ani")), "through the dialog");
    EXPECT_EQ(document->GetTitle(), "copy.ani");
    // Cancel keeps everything.
    {
        kinemo::testing::ScopedDialogScripts scripts(
            {[](HWND dialog) { kinemo::testing::PressDialogButton(dialog, IDCANCEL); }});
        m_frame->SendMessage(WM_COMMAND, ID_FILE_SAVE_AS);
    }
    EXPECT_EQ(document->GetTitle(), "copy.ani");
}

TEST_F(AfxDocView, AFailingSaveLeavesTheOldFileAndTheChosenFileByteIdentical)
{
    std::string path = TempPath("keep.ani");
    // The two control bytes make sure that the comparison is one of bytes and not just of readable
    // text.
    WriteFile(path, "old contents\x01\x02");
    ::chmod(path.c_str(), 0640);
    auto* document = static_cast<CTestDoc*>(m_app.OpenDocumentFile(path.c_str()));
    ASSERT_NE(document, nullptr);
    document->m_text = "new contents that fail";
    document->SetModifiedFlag();
    // From here on Serialize writes the first three bytes, "new", and then throws a disk-full
    // error, so each save breaks off part-way.
    CTestDoc::s_failSerialize = true;
    EXPECT_FALSE(document->DoFileSave());
    EXPECT_EQ(ReadFile(path), std::string("old contents\x01\x02"));
    // The flag must survive the failure, or the user could close the document and lose the changes
    // without a question.
    EXPECT_TRUE(document->IsModified());
    ASSERT_FALSE(m_boxTexts.empty());
    EXPECT_NE(m_boxTexts.back().find("Failed to save document"), std::string::npos);

    // Save As over an existing file: that file stays too, and is not deleted.
    std::string victim = TempPath("victim.ani");
    WriteFile(victim, "someone else's");
    m_app.m_answers = {victim};
    // A null path makes DoSave ask for a name, which gives the route of Save As over an existing
    // file.
    EXPECT_FALSE(document->DoSave(nullptr));
    EXPECT_EQ(ReadFile(victim), "someone else's");
    // The document keeps its old path, since it only takes the new one after a save that worked.
    EXPECT_EQ(document->GetPathName(), path.c_str());

    // No temporary file is left beside them, and a good save keeps the file's mode.
    CTestDoc::s_failSerialize = false;
    EXPECT_TRUE(document->DoFileSave());
    EXPECT_EQ(ReadFile(path), "new contents that fail");
    struct stat info
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask strips the file type bits and leaves the permissions. 0640 was set above so that a
    // file created afresh with default permissions would be noticed.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder)) {
        (void)entry;
        ++entries;
    }
    // Just keep.ani and victim.ani; a forgotten temporary file would make it three.
    EXPECT_EQ(entries, 2);
}

TEST_F(AfxDocView, SaveModifiedAsksOnlyForAModifiedDocumentAndFollowsTheAnswer)
{
    // Each row gives the state of the document and the answer, then the expected result of
    // SaveModified: TRUE means that closing may go on. "No" therefore gives TRUE although nothing
    // is saved, while Cancel and a failed save give FALSE.
    struct Case
    {
        const char* name;
        bool modified;
        int answer;
        bool saveFails;
        BOOL expected;
        size_t questions; // message boxes including a save failure's
    };
    const Case cases[] = {
        {"clean", false, IDYES, false, TRUE, 0},          {"no", true, IDNO, false, TRUE, 1},
        {"cancel", true, IDCANCEL, false, FALSE, 1},      {"yes", true, IDYES, false, TRUE, 1},
        {"yes, save fails", true, IDYES, true, FALSE, 2},
    };
    for (const Case& c : cases) {
        std::string path = TempPath(std::string(c.name) + ".ani");
        WriteFile(path, "before");
        auto* document = static_cast<CTestDoc*>(m_app.OpenDocumentFile(path.c_str()));
        ASSERT_NE(document, nullptr) << c.name;
        document->m_text = "after";
        // The text differs from the file in each row, even in the clean one, so it is the flag and
        // not the contents that decides whether to ask.
        document->SetModifiedFlag(c.modified);
        CTestDoc::s_failSerialize = c.saveFails;
        m_boxTexts.clear();
        // The second answer is for the box that reports a failed save. Assigning the whole list
        // also drops answers the previous row left unused.
        m_boxAnswers = {c.answer, IDOK};
        EXPECT_EQ(document->SaveModified(), c.expected) << c.name;
        EXPECT_EQ(m_boxTexts.size(), c.questions) << c.name;
        if (c.modified && !m_boxTexts.empty()) {
            EXPECT_EQ(m_boxTexts[0], "Save changes to " + std::string(c.name) + ".ani?");
        }
        // The file may change in one case only: modified, answered with Yes, and the save works.
        // In all other rows it must still read "before".
        bool saved = c.modified && c.answer == IDYES && !c.saveFails;
        EXPECT_EQ(ReadFile(path), saved ? "after" : "before") << c.name;
        CTestDoc::s_failSerialize = false;
        // Cleared so that closing the document at the end of the row asks no further question.
        document->SetModifiedFlag(FALSE);
        document->OnCloseDocument();
    }
}

TEST_F(AfxDocView, TheLastViewClosingClosesTheDocumentAndWindowNumbersFollowTheFrames)
{
    CTestDoc* document = NewAnimation();
    // Opens a second frame on the same document instead of creating another one.
    m_frame->SendMessage(WM_COMMAND, ID_WINDOW_NEW);
    ASSERT_EQ(FrameCount(document), 2);
    // The number after the colon appears only while the document has more than one frame; below,
    // the title goes back to plain "Animation1".
    EXPECT_EQ(Title(FrameOf(document, 0)), "Animation1:1");
    EXPECT_EQ(Title(FrameOf(document, 1)), "Animation1:2");

    // UpdateAllViews skips the sender and passes the hint.
    auto* first = static_cast<CTestView*>(FrameOf(document, 0)->GetActiveView());
    auto* second = static_cast<CTestView*>(FrameOf(document, 1)->GetActiveView());
    document->UpdateAllViews(first, 0x24);
    // The first view may hold hints from its own start, so only the last one is tested, and it
    // must not be 0x24.
    EXPECT_TRUE(first->m_hints.empty() || first->m_hints.back() != 0x24);
    ASSERT_FALSE(second->m_hints.empty());
    EXPECT_EQ(second->m_hints.back(), 0x24);

    FrameOf(document, 1)->SendMessage(WM_CLOSE);
    // An ASSERT, because the lines below go on using the document pointer.
    ASSERT_EQ(CTestDoc::s_live, 1);
    EXPECT_EQ(FrameCount(document), 1);
    EXPECT_EQ(Title(FrameOf(document)), "Animation1");
    // A modified document asks before its last frame closes, not before the others.
    document->SetModifiedFlag();
    // No means discard: the document may go without being saved.
    m_boxAnswers = {IDNO};
    FrameOf(document)->SendMessage(WM_CLOSE);
    // One box in the whole test: closing the second frame asked nothing.
    EXPECT_EQ(m_boxTexts.size(), 1u);
    EXPECT_EQ(CTestDoc::s_live, 0);
    EXPECT_EQ(m_animation->GetFirstDocPosition(), nullptr);
}

TEST_F(AfxDocView, ARefusingDocumentHoldsOnEveryWayOfClosing)
{
    CTestDoc* document = NewAnimation();
    document->m_bRefuseClose = TRUE;
    // Kept as a handle, since IsWindow can still be asked once the frame object is gone.
    HWND child = FrameOf(document)->m_hWnd;
    HWND client = m_frame->m_hWndMDIClient;
    struct Path
    {
        const char* name;
        std::function<void()> close;
    };
    // Each entry reaches the document by another route: system command, menu command, key, and
    // close messages to the child and to the main window. They can all run on the same document
    // because none of them may succeed.
    const std::vector<Path> paths = {
        {"close box", [&] { ::SendMessageA(child, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"File Close", [&] { m_frame->SendMessage(WM_COMMAND, ID_FILE_CLOSE); }},
        {"Ctrl+F4",
         [&] {
             // The key state is set by hand because no real key is pressed, and released again so
             // that Ctrl does not stay down for the later routes.
             kinemo::testing::SetKeyStateForTesting(VK_CONTROL, true);
             MSG msg{child, WM_KEYDOWN, VK_F4, 0, 0, {0, 0}};
             // Called directly because shortcut keys are handled before a message is dispatched,
             // and no message loop runs here.
             m_frame->PreTranslateMessage(&msg);
             kinemo::testing::SetKeyStateForTesting(VK_CONTROL, false);
         }},
        {"main window", [&] { m_frame->SendMessage(WM_CLOSE); }},
        {"App Exit", [&] { m_frame->SendMessage(WM_COMMAND, ID_APP_EXIT); }},
        {"MDI client", [&] { ::SendMessageA(child, WM_CLOSE, 0, 0); }},
    };
    for (const Path& path : paths) {
        path.close();
        // Lets any posted close messages take effect before the checks, so a delayed close would
        // be noticed.
        PumpUntilIdle();
        EXPECT_TRUE(::IsWindow(child)) << path.name;
        EXPECT_TRUE(::IsWindow(m_frame->m_hWnd)) << path.name;
        EXPECT_EQ(CTestDoc::s_live, 1) << path.name;
    }
    (void)client;
    // Allowed again, the same path closes.
    document->m_bRefuseClose = FALSE;
    ::SendMessageA(child, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(::IsWindow(child));
    EXPECT_EQ(CTestDoc::s_live, 0);
}

TEST_F(AfxDocView, ClosingTheMainWindowAsksEveryDocumentAndARefusalLeavesAllOpen)
{
    CTestDoc* a = NewAnimation();
    CTestDoc* b = NewAnimation();
    a->SetModifiedFlag();
    b->SetModifiedFlag();
    // The first document may close, the second cancels: nothing closes.
    m_boxAnswers = {IDNO, IDCANCEL};
    m_frame->SendMessage(WM_CLOSE);
    // Two boxes show that the second document was asked although the first had already agreed.
    EXPECT_EQ(m_boxTexts.size(), 2u);
    EXPECT_TRUE(::IsWindow(m_frame->m_hWnd));
    // The agreement of the first document must not close it by itself; closing starts only when
    // all have agreed.
    EXPECT_EQ(CTestDoc::s_live, 2);
    EXPECT_EQ(FrameCount(a), 1);
}

TEST_F(AfxDocView, RecentFilesFillTheFileMenuAndAnEntryThatFailsToOpenIsRemoved)
{
    // Room for four entries, more than the two used here, so none drops out for lack of space.
    m_app.LoadStdProfileSettings(4);
    std::string a = TempPath("a.ani"), b = TempPath("b&c.ani");
    WriteFile(a, "a");
    WriteFile(b, "b");
    ASSERT_NE(m_app.OpenDocumentFile(a.c_str()), nullptr);
    ASSERT_NE(m_app.OpenDocumentFile(b.c_str()), nullptr);
    // With the documents closed, choosing an entry has to open the file again and cannot just
    // activate an open window.
    m_app.CloseAllDocuments(FALSE);

    CMenu* bar = m_frame->GetMenu();
    CMenu* file = bar->GetSubMenu(0);
    // Brings the menu up to date and returns the labels of the recent file entries, with " (off)"
    // added to a greyed one. An empty list that shows a greyed placeholder would thus stand out.
    auto labels = [&] {
        KinemoUpdateMenuCommandUI(file, m_frame, TRUE);
        std::vector<std::string> out;
        for (int i = 0; i < file->GetMenuItemCount(); ++i) {
            UINT id = file->GetMenuItemID(i);
            // Skips the other entries of the File menu, including separators and submenus, whose
            // identifiers lie outside the range.
            if (id < ID_FILE_MRU_FILE1 || id > ID_FILE_MRU_FILE16)
                continue;
            CString text;
            file->GetMenuString((UINT)i, text, MF_BYPOSITION);
            bool enabled = !(file->GetMenuState((UINT)i, MF_BYPOSITION) & MF_GRAYED);
            out.push_back(std::string(text) + (enabled ? "" : " (off)"));
        }
        return out;
    };
    // The file opened last comes first. The single ampersand marks the digit as the access key;
    // the one in the file name is doubled so that the menu shows it as a character.
    EXPECT_EQ(labels(), (std::vector<std::string>{"&1 b&&c.ani", "&2 a.ani"}));
    // Asking again does not repeat the entries.
    EXPECT_EQ(labels().size(), 2u);

    ::unlink(a.c_str());
    // The second entry, a.ani, whose file has just been deleted.
    m_frame->SendMessage(WM_COMMAND, ID_FILE_MRU_FILE1 + 1);
    // The failed entry is gone, while b&c.ani keeps its place as number 1.
    EXPECT_EQ(labels(), (std::vector<std::string>{"&1 b&&c.ani"}));
    m_frame->SendMessage(WM_COMMAND, ID_FILE_MRU_FILE1);
    ASSERT_NE(m_frame->GetActiveDocument(), nullptr);
    // Compared with the resolved path, as the temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(m_frame->GetActiveDocument()->GetPathName(),
              std::filesystem::canonical(b).string().c_str());
}

} // namespace
} // namespace docview_test
