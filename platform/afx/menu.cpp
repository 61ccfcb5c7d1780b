// Menus over the window room's menu calls, with the objects that hold them found from any
// thread and per-thread temporaries for the rest; and the command state of menu items.
#include <afxwin.h>

#include "afx/handle_maps.h"

namespace {

using PermanentMenus = kinemo::afx::PermanentHandleMap<HMENU, CMenu>;
using TemporaryMenus = kinemo::afx::TemporaryHandleMap<HMENU, CMenu>;

} // namespace

// Wraps Windows menu handles in CMenu objects and refreshes the state of menu items. An object
// that took its handle through Attach owns the menu: it is entered in the permanent map, and its
// destructor destroys the menu. FromHandle looks there first and otherwise gives a per-thread
// temporary, which owns nothing and lasts until DeleteTempMap. KinemoUpdateMenuCommandUI walks a
// popup's items and asks a command target about them.
IMPLEMENT_DYNCREATE(CMenu, CObject)

CMenu::~CMenu()
{
    DestroyMenu();
}

CMenu* PASCAL CMenu::FromHandle(HMENU hMenu)
{
    if (!hMenu)
        return nullptr;
    if (CMenu* permanent = PermanentMenus::Find(hMenu))
        return permanent;
    return TemporaryMenus::Find(hMenu, [hMenu] {
        auto* temporary = new CMenu;
        // Set directly, not through Attach, so the temporary never enters the permanent map.
        temporary->m_hMenu = hMenu;
        return temporary;
    });
}

void PASCAL CMenu::DeleteTempMap()
{
    // The handle is cleared before deletion, because the destructor would otherwise destroy a menu
    // the temporary does not own.
    TemporaryMenus::DeleteAll([](CMenu& object) { object.m_hMenu = nullptr; });
}

BOOL CMenu::Attach(HMENU hMenu)
{
    // An object holds one menu at a time, so Detach or DestroyMenu has to come first. A failed
    // create or load arrives as null and is refused here too.
    if (!hMenu || m_hMenu)
        return FALSE;
    m_hMenu = hMenu;
    PermanentMenus::Add(hMenu, this, true);
    return TRUE;
}

HMENU CMenu::Detach()
{
    HMENU menu = m_hMenu;
    m_hMenu = nullptr;
    // Removes the entry only if it still names this object, as another object's Attach may have
    // taken the handle over.
    if (menu)
        PermanentMenus::Remove(menu, this);
    return menu;
}

BOOL CMenu::CreateMenu()
{
    // Tested before the call, since a menu made for an object that already holds one would have no
    // owner.
    return !m_hMenu && Attach(::CreateMenu());
}

BOOL CMenu::CreatePopupMenu()
{
    return !m_hMenu && Attach(::CreatePopupMenu());
}

BOOL CMenu::LoadMenu(LPCSTR lpszResourceName)
{
    if (m_hMenu || !lpszResourceName)
        return FALSE;
    return Attach(::LoadMenuA(AfxGetResourceHandle(), lpszResourceName));
}

BOOL CMenu::LoadMenu(UINT nIDResource)
{
    // Id 0 becomes a null name, which the other overload refuses.
    return LoadMenu(MAKEINTRESOURCEA(nIDResource));
}

BOOL CMenu::LoadMenuIndirect(const void* lpMenuTemplate)
{
    if (m_hMenu || !lpMenuTemplate)
        return FALSE;
    return Attach(::LoadMenuIndirectA(lpMenuTemplate));
}

BOOL CMenu::DestroyMenu()
{
    // The map forgets the handle first, so that no lookup finds this object under a dead handle or
    // one Windows has given out again.
    HMENU menu = Detach();
    return menu ? ::DestroyMenu(menu) : FALSE;
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem)
{
    return ::AppendMenuA(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem)
{
    return ::InsertMenuA(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem)
{
    return ::ModifyMenuA(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}

// Unlike DeleteMenu, this leaves the item's popup alive, and someone still has to destroy it.
BOOL CMenu::RemoveMenu(UINT nPosition, UINT nFlags)
{
    return ::RemoveMenu(m_hMenu, nPosition, nFlags);
}

BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags)
{
    // A popup deleted with its item is destroyed by the window room; its object, if any, must
    // not destroy it again.
    if (nFlags & MF_BYPOSITION) {
        // Take drops the map entry and the owner loses its handle, so its destructor finds nothing
        // to destroy.
        if (HMENU sub = ::GetSubMenu(m_hMenu, (int)nPosition))
            if (CMenu* owner = PermanentMenus::Take(sub))
                owner->m_hMenu = nullptr;
    }
    return ::DeleteMenu(m_hMenu, nPosition, nFlags);
}

UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable)
{
    // Gives the previous state, or 0xFFFFFFFF when there is no such item.
    return (UINT)::EnableMenuItem(m_hMenu, nIDEnableItem, nEnable);
}

UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck)
{
    return (UINT)::CheckMenuItem(m_hMenu, nIDCheckItem, nCheck);
}

BOOL CMenu::CheckMenuRadioItem(UINT nIDFirst, UINT nIDLast, UINT nIDItem, UINT nFlags)
{
    return ::CheckMenuRadioItem(m_hMenu, nIDFirst, nIDLast, nIDItem, nFlags);
}

BOOL CMenu::SetMenuItemBitmaps(UINT nPosition, UINT nFlags, const CBitmap* pBmpUnchecked,
                               const CBitmap* pBmpChecked)
{
    // The menu does not own the bitmaps; they must outlive their use in it.
    return ::SetMenuItemBitmaps(m_hMenu, nPosition, nFlags,
                                pBmpUnchecked ? (HBITMAP)pBmpUnchecked->m_hObject : nullptr,
                                pBmpChecked ? (HBITMAP)pBmpChecked->m_hObject : nullptr);
}

BOOL CMenu::SetDefaultItem(UINT uItem, BOOL fByPos)
{
    return ::SetMenuDefaultItem(m_hMenu, uItem, fByPos);
}

UINT CMenu::GetDefaultItem(UINT gmdiFlags, BOOL fByPos) const
{
    return ::GetMenuDefaultItem(m_hMenu, fByPos, gmdiFlags);
}

int CMenu::GetMenuItemCount() const
{
    return ::GetMenuItemCount(m_hMenu);
}

UINT CMenu::GetMenuItemID(int nPos) const
{
    return ::GetMenuItemID(m_hMenu, nPos);
}

UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const
{
    return ::GetMenuState(m_hMenu, nID, nFlags);
}

int CMenu::GetMenuString(UINT nIDItem, LPSTR lpString, int nMaxCount, UINT nFlags) const
{
    return ::GetMenuStringA(m_hMenu, nIDItem, lpString, nMaxCount, nFlags);
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const
{
    rString.Empty();
    // The first call only measures. For &Open it gives 5, so the second gets a buffer of 6 to hold
    // the terminator.
    int length = ::GetMenuStringA(m_hMenu, nIDItem, nullptr, 0, nFlags);
    if (length <= 0)
        return 0;
    LPSTR buffer = rString.GetBuffer(length + 1);
    int copied = ::GetMenuStringA(m_hMenu, nIDItem, buffer, length + 1, nFlags);
    rString.ReleaseBuffer(copied > 0 ? (copied < length ? copied : length) : 0);
    return rString.GetLength();
}

BOOL CMenu::GetMenuItemInfo(UINT uItem, LPMENUITEMINFOA lpMenuItemInfo, BOOL fByPos) const
{
    return ::GetMenuItemInfoA(m_hMenu, uItem, fByPos, lpMenuItemInfo);
}

BOOL CMenu::SetMenuItemInfo(UINT uItem, LPCMENUITEMINFOA lpMenuItemInfo, BOOL fByPos)
{
    return ::SetMenuItemInfoA(m_hMenu, uItem, fByPos, lpMenuItemInfo);
}

BOOL CMenu::InsertMenuItem(UINT uItem, LPCMENUITEMINFOA lpMenuItemInfo, BOOL fByPos)
{
    return ::InsertMenuItemA(m_hMenu, uItem, fByPos, lpMenuItemInfo);
}

// The result may be a temporary object: use it at once rather than keeping it past idle time.
CMenu* CMenu::GetSubMenu(int nPos) const
{
    return CMenu::FromHandle(::GetSubMenu(m_hMenu, nPos));
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect)
{
    // With TPM_RETURNCMD in nFlags the result is the chosen command id, not a success flag.
    return ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, pWnd ? pWnd->m_hWnd : nullptr, lpRect);
}

void AFXAPI KinemoUpdateMenuCommandUI(CMenu* pPopupMenu, CCmdTarget* pTarget,
                                      BOOL bDisableIfNoHndler)
{
    if (!pPopupMenu || !pPopupMenu->m_hMenu || !pTarget)
        return;
    CCmdUI state;
    state.m_pMenu = pPopupMenu;
    state.m_nIndexMax = (UINT)pPopupMenu->GetMenuItemCount();
    // For a menu of Open, a separator, a submenu and Exit, DoUpdate runs at indexes 0 and 3 only.
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        UINT id = pPopupMenu->GetMenuItemID((int)state.m_nIndex);
        // Separators answer 0 and submenus 0xFFFFFFFF.
        if (id == 0 || id == (UINT)-1)
            continue;
        state.m_nID = id;
        state.m_pSubMenu = nullptr;
        state.DoUpdate(pTarget, bDisableIfNoHndler);
        // A handler may have added or removed items.
        state.m_nIndexMax = (UINT)pPopupMenu->GetMenuItemCount();
    }
}

// ---- The window's menus -------------------------------------------------------------------------

CMenu* CWnd::GetMenu() const
{
    return CMenu::FromHandle(::GetMenu(m_hWnd));
}

BOOL CWnd::SetMenu(CMenu* pMenu)
{
    // Null takes the menu off the window. The menu that was there before is not destroyed.
    return ::SetMenu(m_hWnd, pMenu ? pMenu->m_hMenu : nullptr);
}

void CWnd::DrawMenuBar()
{
    ::DrawMenuBar(m_hWnd);
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert) const
{
    // When bRevert is TRUE, Windows resets the system menu and answers null, so the result is null
    // too.
    return CMenu::FromHandle(::GetSystemMenu(m_hWnd, bRevert));
}

void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL)
{
    Default();
}
