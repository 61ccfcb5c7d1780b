// MDI frames: the menus follow the active child's template, titles carry window numbers, a
// maximised child merges into the frame, and commands reach view, document, child, main frame
// and application in that order.
#include "doc_view_fixture.h"

namespace docview_test {
namespace {

// Drives an MDI main frame by sending messages to its window, then compares menu titles, captions
// and the log its handlers leave behind. The tests share the fixture's frame, application and
// templates, and each opens the documents it needs. MenuTitles flattens a menu into one string,
// joining the item texts with a bar and skipping items without text, so one comparison covers a
// whole menu bar. A null menu gives an empty string.
std::string MenuTitles(CMenu* menu)
{
    std::string out;
    for (int i = 0; menu && i < menu->GetMenuItemCount(); ++i) {
        CString text;
        menu->GetMenuString((UINT)i, text, MF_BYPOSITION);
        if (text.IsEmpty())
            continue;
        out += (out.empty() ? "" : "|") + std::string(text);
    }
    return out;
}

TEST_F(AfxDocView, TheMenuBarFollowsTheActiveChildsTemplateAndIsTheFramesOwnWithNone)
{
    EXPECT_EQ(MenuTitles(m_frame->GetMenu()), "&File|&View");
    CTestDoc* animation = NewAnimation();
    EXPECT_EQ(MenuTitles(m_frame->GetMenu()), "&File|&Route|&Window");
    std::string path = TempPath("play.ani");
    WriteFile(path, "x");
    CTestDoc* playback = OpenPlayback(path);
    ASSERT_NE(playback, nullptr);
    EXPECT_EQ(MenuTitles(m_frame->GetMenu()), "&File|&Window");
    // The Window menu of the bar in use lists both children, the active one checked.
    CMenu* window = m_frame->GetMenu()->GetSubMenu(1);
    std::vector<std::string> listed;
    for (int i = 0; i < window->GetMenuItemCount(); ++i) {
        UINT id = window->GetMenuItemID(i);
        // Child entries are numbered upward from AFX_IDM_FIRST_MDICHILD, so separators, whose id
        // is 0, and ordinary window commands fall below it and are passed over.
        if (id < AFX_IDM_FIRST_MDICHILD)
            continue;
        CString text;
        window->GetMenuString((UINT)i, text, MF_BYPOSITION);
        bool checked = window->GetMenuState((UINT)i, MF_BYPOSITION) & MF_CHECKED;
        listed.push_back(std::string(text) + (checked ? "*" : ""));
    }
    // The star is added by the loop above for a checked entry; the number before each title
    // belongs to the menu text itself.
    EXPECT_EQ(listed, (std::vector<std::string>{"&1 Animation1", "&2 play.ani*"}));

    // Both children stay open here, so the bar has to change on activation alone and not just when
    // a child is created or closed.
    m_frame->MDIActivate(FrameOf(animation));
    EXPECT_EQ(MenuTitles(m_frame->GetMenu()), "&File|&Route|&Window");
    EXPECT_EQ(m_frame->GetActiveDocument(), animation);
    // Closing the active child passes activation to the remaining one, whose template then
    // supplies the bar. The second close leaves no child, so both the menu and the caption fall
    // back to the frame's own.
    FrameOf(animation)->SendMessage(WM_CLOSE);
    EXPECT_EQ(MenuTitles(m_frame->GetMenu()), "&File|&Window");
    FrameOf(playback)->SendMessage(WM_CLOSE);
    EXPECT_EQ(MenuTitles(m_frame->GetMenu()), "&File|&View");
    EXPECT_EQ(Title(m_frame), "Kinemo Test");
}

TEST_F(AfxDocView, ClosingTheFrameOverAChildKeepsTheTemplatesSharedMenu)
{
    NewAnimation();
    // Handles are compared instead of titles, which shows that the frame carries the template's
    // own menu and not a copy of it.
    ASSERT_EQ(::GetMenu(m_frame->m_hWnd), m_animation->m_hMenuShared);
    // Windows destroys a menu that is still attached to a window being destroyed, so the shared
    // menu survives only if the frame lets go of it first.
    m_frame->DestroyWindow();
    EXPECT_TRUE(::IsMenu(m_animation->m_hMenuShared));
    EXPECT_EQ(CTestDoc::s_live, 0);
    // A new frame shows it again.
    m_frame = new CTestMainFrame;
    ASSERT_TRUE(m_frame->LoadFrame(IDR_TEST_MAINFRAME));
    m_app.m_pMainWnd = m_frame;
    NewAnimation();
    EXPECT_EQ(MenuTitles(m_frame->GetMenu()), "&File|&Route|&Window");
}

TEST_F(AfxDocView, AMaximisedChildsTitleIsMergedIntoTheFramesAndWindowCommandsArrange)
{
    CTestDoc* a = NewAnimation();
    CTestDoc* b = NewAnimation();
    // SendMessage returns after the command has been handled, so the rectangles can be read at
    // once.
    m_frame->SendMessage(WM_COMMAND, ID_WINDOW_TILE_HORZ);
    CRect ra, rb, client;
    FrameOf(a)->GetWindowRect(&ra);
    FrameOf(b)->GetWindowRect(&rb);
    ::GetClientRect(m_frame->m_hWndMDIClient, &client);
    // The children's rectangles are in screen coordinates and the client's in its own, which is
    // harmless because sizes alone are compared. Tiled one above the other, both have the full
    // width and their heights add up to the client's height.
    EXPECT_EQ(ra.Width(), client.Width());
    EXPECT_EQ(ra.Height() + rb.Height(), client.Height());

    m_frame->MDIMaximize(FrameOf(b));
    BOOL maximized = FALSE;
    EXPECT_EQ(m_frame->MDIGetActive(&maximized), FrameOf(b));
    EXPECT_TRUE(maximized);
    // Idle processing normally sends this message; sending it by hand lets the frame refresh its
    // caption before it is read.
    m_frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE);
    EXPECT_EQ(Title(m_frame), "Kinemo Test - [Animation2]");
    // Ctrl+F6 moves on to the other child, which is maximised in its place.
    m_frame->MDINext();
    EXPECT_EQ(m_frame->MDIGetActive(&maximized), FrameOf(a));
    EXPECT_TRUE(maximized);
    EXPECT_EQ(Title(m_frame), "Kinemo Test - [Animation1]");
    m_frame->MDIRestore(FrameOf(a));
    m_frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE);
    // The brackets mark a maximised child, so after the restore the title names the active child
    // without them.
    EXPECT_EQ(Title(m_frame), "Kinemo Test - Animation1");
}

TEST_F(AfxDocView, CommandsGoViewDocumentChildMainFrameApplicationAndAThrowEndsOnlyItsCommand)
{
    CTestDoc* document = NewAnimation();
    ASSERT_NE(document, nullptr);
    struct Case
    {
        UINT id;
        std::vector<std::string> ran;
        bool enabled; // after an update pass over the menu
    };
    // Rows must stay in the order of the Route menu's items, because the loop uses the row index
    // as the menu position as well. ID_ROUTE_VIEW_AND_APP expects the view's entry alone: the
    // search ends at the first handler found.
    const Case cases[] = {
        {ID_ROUTE_VIEW, {"view"}, true},         {ID_ROUTE_DOC, {"doc"}, true},
        {ID_ROUTE_CHILD, {"child"}, true},       {ID_ROUTE_MAIN, {"main"}, true},
        {ID_ROUTE_APP, {"app"}, true},           {ID_ROUTE_VIEW_AND_APP, {"view"}, true},
        {ID_ROUTE_THROWS, {"doc throws"}, true}, {ID_ROUTE_NOWHERE, {}, false},
    };
    CMenu* route = m_frame->GetMenu()->GetSubMenu(1);
    // One pass sets the states that the loop reads later; TRUE asks for items without a handler to
    // be greyed.
    KinemoUpdateMenuCommandUI(route, m_frame, TRUE);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        Log().clear();
        m_boxTexts.clear();
        // Sending WM_COMMAND directly bypasses the menu, so the greyed ID_ROUTE_NOWHERE is
        // dispatched too and has to run nothing.
        m_frame->SendMessage(WM_COMMAND, c.id);
        EXPECT_EQ(Log(), c.ran) << c.id;
        bool enabled = !(route->GetMenuState((UINT)i, MF_BYPOSITION) & MF_GRAYED);
        EXPECT_EQ(enabled, c.enabled) << c.id;
        // The failing handler is reported and the frame goes on.
        EXPECT_EQ(m_boxTexts.size(), c.id == ID_ROUTE_THROWS ? 1u : 0u) << c.id;
    }
    EXPECT_TRUE(::IsWindow(m_frame->m_hWnd));
    // With no child open, the child's and the document's commands have no handler.
    FrameOf(document)->SendMessage(WM_CLOSE);
    // The bar is fetched again because closing the child has put the frame's own menu back.
    CMenu* file = m_frame->GetMenu()->GetSubMenu(0);
    KinemoUpdateMenuCommandUI(file, m_frame, TRUE);
    EXPECT_FALSE(file->GetMenuState(ID_FILE_NEW, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_FALSE(file->GetMenuState(ID_APP_EXIT, MF_BYCOMMAND) & MF_GRAYED);
}

TEST_F(AfxDocView, FilesDroppedOnTheMainWindowOpenThroughTheApplication)
{
    std::string a = TempPath("one.ani"), b = TempPath("two.ani");
    WriteFile(a, "1");
    WriteFile(b, "2");
    m_frame->DragAcceptFiles(TRUE);
    ASSERT_TRUE(kinemo::testing::DropFiles(m_frame->m_hWnd, {a, b}, POINT{10, 10}));
    // Anything the drop has queued is handled here, before the documents are counted.
    kinemo::testing::PumpUntilIdle();
    EXPECT_EQ(CTestDoc::s_live, 2);
    // The files open in the order given, which leaves the second one active.
    EXPECT_EQ(m_frame->GetActiveDocument()->GetTitle(), "two.ani");
}

} // namespace
} // namespace docview_test
