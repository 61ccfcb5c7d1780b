// Menus: the objects that hold them and the temporaries of the rest, command state of menu items
// from the update handlers, and a context menu whose choice reaches the window's map.
#include <afxwin.h>
#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds one popup whose items each stand for a different command state and checks how the menu
// class updates, owns and tracks it. CMenuTarget answers some of the ids through its message map
// and logs the commands that arrive, while KinemoUpdateMenuCommandUI asks that same map how each
// item should look. The AfxMenu fixture keeps a visible window alive for the tests, and the
// context menu needs it as the owner that receives its messages.
enum : UINT
{
    ID_CHECKED = 100,
    ID_PLAIN = 101,
    ID_UNHANDLED = 102,
    ID_RENAMED = 103,
    ID_IN_SUBMENU = 104,
    ID_DISABLED = 105,
};

// The map leaves two ids out on purpose: ID_UNHANDLED has to end up grey, and ID_IN_SUBMENU has to
// stay as it was. ID_PLAIN has a command handler but no update handler, which is enough to keep it
// enabled.
class CMenuTarget : public CWnd
{
  public:
    std::vector<std::string> m_log;
    // Minus one means that no popup has been announced, since 0 is a valid index and the one a
    // context menu reports.
    int m_nPopupIndex = -1;

  protected:
    afx_msg void OnChecked() { m_log.push_back("checked"); }
    afx_msg void OnPlain() { m_log.push_back("plain"); }
    afx_msg void OnRenamed() { m_log.push_back("renamed"); }
    afx_msg void OnDisabled() { m_log.push_back("disabled"); }
    afx_msg void OnUpdateChecked(CCmdUI* pCmdUI) { pCmdUI->SetCheck(1); }
    afx_msg void OnUpdateRenamed(CCmdUI* pCmdUI)
    {
        // A radio mark sets the checked state as well as the bullet type, and the test looks for
        // both.
        pCmdUI->SetRadio(TRUE);
        pCmdUI->SetText("Renamed");
    }
    afx_msg void OnUpdateDisabled(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }
    // This message arrives before the popup is drawn, so states set here are the ones the user
    // sees.
    afx_msg void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu)
    {
        m_nPopupIndex = (int)nIndex;
        KinemoUpdateMenuCommandUI(pPopupMenu, this, TRUE);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CMenuTarget, CWnd)
ON_COMMAND(ID_CHECKED, OnChecked)
ON_COMMAND(ID_PLAIN, OnPlain)
ON_COMMAND(ID_RENAMED, OnRenamed)
ON_COMMAND(ID_DISABLED, OnDisabled)
ON_UPDATE_COMMAND_UI(ID_CHECKED, OnUpdateChecked)
ON_UPDATE_COMMAND_UI(ID_RENAMED, OnUpdateRenamed)
ON_UPDATE_COMMAND_UI(ID_DISABLED, OnUpdateDisabled)
ON_WM_INITMENUPOPUP()
END_MESSAGE_MAP()

// Checked, plain, unhandled, a separator, a submenu, renamed, disabled.
void BuildPopup(CMenu& menu, CMenu& submenu)
{
    ASSERT_TRUE(menu.CreatePopupMenu());
    ASSERT_TRUE(submenu.CreatePopupMenu());
    // The inner item is added first because submenu no longer holds a menu after the Detach below.
    submenu.AppendMenu(MF_STRING, ID_IN_SUBMENU, "Inner");
    menu.AppendMenu(MF_STRING, ID_CHECKED, "Checked");
    menu.AppendMenu(MF_STRING, ID_PLAIN, "Plain");
    menu.AppendMenu(MF_STRING, ID_UNHANDLED, "Unhandled");
    menu.AppendMenu(MF_SEPARATOR);
    // A menu destroys its submenus along with itself, so the handle is detached to leave the
    // parent as its one owner. Counting from 0 with the separator included, this item is at
    // position 4.
    menu.AppendMenu(MF_POPUP, (UINT_PTR)submenu.Detach(), "More");
    menu.AppendMenu(MF_STRING, ID_RENAMED, "Old name");
    menu.AppendMenu(MF_STRING | MF_GRAYED, ID_DISABLED, "Disabled");
}

class AfxMenu : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_window.CreateEx(0, nullptr, "menus", WS_POPUP | WS_VISIBLE, 50, 50, 300, 200,
                                      nullptr, nullptr));
    }
    void TearDown() override { m_window.DestroyWindow(); }

    CMenuTarget m_window;
};

TEST_F(AfxMenu, UpdateHandlersSetTheItemsAndUnhandledOnesAreGreyed)
{
    CMenu menu, submenu;
    BuildPopup(menu, submenu);
    // The disabled item starts enabled here, so that only its handler can grey it.
    menu.EnableMenuItem(ID_DISABLED, MF_BYCOMMAND | MF_ENABLED);
    KinemoUpdateMenuCommandUI(&menu, &m_window, TRUE);

    auto state = [&](UINT id) { return menu.GetMenuState(id, MF_BYCOMMAND); };
    // Masking with both flags checks two things at once: the item is checked and it is not grey.
    EXPECT_EQ((UINT)MF_CHECKED, state(ID_CHECKED) & (MF_CHECKED | MF_GRAYED));
    EXPECT_EQ(0u, state(ID_PLAIN) & (MF_CHECKED | MF_GRAYED));
    EXPECT_EQ((UINT)MF_GRAYED, state(ID_UNHANDLED) & MF_GRAYED);
    EXPECT_EQ((UINT)MF_GRAYED, state(ID_DISABLED) & MF_GRAYED);
    EXPECT_EQ((UINT)MF_CHECKED, state(ID_RENAMED) & MF_CHECKED);
    CString text;
    menu.GetMenuString(ID_RENAMED, text, MF_BYCOMMAND);
    EXPECT_STREQ("Renamed", text);
    MENUITEMINFOA info{};
    // The size has to be filled in before the call, and the mask limits the answer to the item
    // type, where the radio flag is kept.
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE;
    ASSERT_TRUE(menu.GetMenuItemInfo(ID_RENAMED, &info));
    EXPECT_TRUE(info.fType & MFT_RADIOCHECK);
    // The submenu's own item is left for its own popup.
    CMenu* more = menu.GetSubMenu(4);
    ASSERT_NE(nullptr, more);
    EXPECT_EQ(0u, more->GetMenuState(ID_IN_SUBMENU, MF_BYCOMMAND) & MF_GRAYED);
    // Three commands, the separator, the submenu and two more commands make seven, so the update
    // has changed items in place without adding or losing one.
    EXPECT_EQ(7, menu.GetMenuItemCount());
}

TEST_F(AfxMenu, HeldMenusAreFoundAndTemporariesNeverDestroyTheirMenu)
{
    // No CMenu owns this handle, so the test destroys it itself at the end.
    HMENU raw = ::CreatePopupMenu();
    HMENU held;
    {
        CMenu menu;
        ASSERT_TRUE(menu.CreatePopupMenu());
        held = menu.m_hMenu;
        EXPECT_EQ(&menu, CMenu::FromHandle(held));
        EXPECT_FALSE(menu.CreateMenu()) << "a held menu was replaced";
        // A handle without a holder gets a temporary object, and asking again yields the same one
        // until the temporaries are cleared.
        CMenu* temporary = CMenu::FromHandle(raw);
        ASSERT_NE(nullptr, temporary);
        EXPECT_EQ(temporary, CMenu::FromHandle(raw));
        EXPECT_EQ(nullptr, CMenu::FromHandle(nullptr));
        // The pointer in temporary is dead after this call, while the menu it stood for must live
        // on.
        CMenu::DeleteTempMap();
        EXPECT_TRUE(::IsMenu(raw));
    }
    EXPECT_FALSE(::IsMenu(held)) << "the holder did not destroy its menu";
    CMenu adopted;
    ASSERT_TRUE(adopted.Attach(raw));
    // Detaching before adopted goes out of scope keeps its destructor from destroying raw.
    EXPECT_EQ(raw, adopted.Detach());
    EXPECT_TRUE(::IsMenu(raw));
    ::DestroyMenu(raw);
}

TEST_F(AfxMenu, APopupDeletedWithItsItemIsLetGoByItsHolder)
{
    CMenu bar, popup;
    ASSERT_TRUE(bar.CreateMenu());
    ASSERT_TRUE(popup.CreatePopupMenu());
    ASSERT_TRUE(popup.AppendMenu(MF_STRING, ID_UNHANDLED, "Plain"));
    // The handle is copied because popup.m_hMenu is expected to be null later on.
    HMENU sub = popup.m_hMenu;
    ASSERT_TRUE(bar.AppendMenu(MF_POPUP, (UINT_PTR)sub, "File"));
    // DeleteMenu destroys the submenu together with its item, behind the back of the object
    // holding it.
    ASSERT_TRUE(bar.DeleteMenu(0, MF_BYPOSITION));
    EXPECT_FALSE(::IsMenu(sub)) << "the popup outlived its item";
    EXPECT_EQ(nullptr, popup.m_hMenu) << "the holder still claims a destroyed menu";
    // Windows may reuse handle values, so a stale entry could later return popup for some other
    // menu. The lookup may create a temporary for the old value, which the next line clears.
    EXPECT_NE(&popup, CMenu::FromHandle(sub));
    CMenu::DeleteTempMap();
    EXPECT_FALSE(popup.DestroyMenu());
}

TEST_F(AfxMenu, AContextMenuIsUpdatedBeforeItShowsAndItsChoiceReachesTheMap)
{
    CMenu menu, submenu;
    BuildPopup(menu, submenu);
    UINT shownState = 0;
    // The script runs while TrackPopupMenu is in its modal loop, after the popup has been
    // announced, so the state it saves already includes the update.
    kinemo::testing::ScopedMenuScript script([&](HWND popup, HMENU tracked) {
        shownState = ::GetMenuState(tracked, ID_UNHANDLED, MF_BYCOMMAND);
        RECT item{};
        // GetMenuItemRect answers in screen coordinates, which is why the centre is converted
        // before the click.
        ASSERT_TRUE(::GetMenuItemRect(nullptr, tracked, 1, &item)); // "Plain"
        POINT centre{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
        ::ScreenToClient(popup, &centre);
        kinemo::testing::Click(popup, centre.x, centre.y);
    });
    EXPECT_TRUE(menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, 60, 60, &m_window));
    // The choice comes back as a posted WM_COMMAND, so it reaches the log once the queue is
    // pumped.
    kinemo::testing::PumpUntilIdle();
    EXPECT_EQ((UINT)MF_GRAYED, shownState & MF_GRAYED);
    EXPECT_EQ(0, m_window.m_nPopupIndex);
    EXPECT_EQ((std::vector<std::string>{"plain"}), m_window.m_log);
}

} // namespace
