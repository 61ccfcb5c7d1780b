#pragma once
// Menus: CMenu holds a menu handle of the window room and destroys it with itself; menus
// without an object of their own get a temporary one (FromHandle), deleted when the thread is
// next idle without touching the menu. Included by afxwnd.h.

#include "afxwnd.h"

class KINEMO_AFX_EXPORT CMenu : public CObject
{
    DECLARE_DYNCREATE(CMenu)

  public:
    CMenu() = default;
    // Destroys the menu it still holds.
    ~CMenu() override;

    HMENU m_hMenu = nullptr;

    operator HMENU() const { return m_hMenu; }
    HMENU GetSafeHmenu() const { return m_hMenu; }
    BOOL operator==(const CMenu& other) const { return m_hMenu == other.m_hMenu; }

    // The object holding the menu (on any thread), else a temporary one; null for none.
    static CMenu* PASCAL FromHandle(HMENU hMenu);
    static void PASCAL DeleteTempMap();

    // Each makes or loads a menu held by this object; FALSE when one is held already.
    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    // From the current resource module (AfxGetResourceHandle).
    BOOL LoadMenu(LPCSTR lpszResourceName);
    BOOL LoadMenu(UINT nIDResource);
    BOOL LoadMenuIndirect(const void* lpMenuTemplate);
    BOOL DestroyMenu();
    BOOL Attach(HMENU hMenu);
    HMENU Detach();

    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = nullptr);
    BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0,
                    LPCSTR lpszNewItem = nullptr);
    BOOL ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0,
                    LPCSTR lpszNewItem = nullptr);
    BOOL RemoveMenu(UINT nPosition, UINT nFlags);
    BOOL DeleteMenu(UINT nPosition, UINT nFlags);
    // Answer the previous state (MF_ENABLED/MF_GRAYED, MF_CHECKED/MF_UNCHECKED), -1 or
    // 0xFFFFFFFF when the item does not exist.
    UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
    UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);
    BOOL CheckMenuRadioItem(UINT nIDFirst, UINT nIDLast, UINT nIDItem, UINT nFlags);
    BOOL SetMenuItemBitmaps(UINT nPosition, UINT nFlags, const CBitmap* pBmpUnchecked,
                            const CBitmap* pBmpChecked);
    BOOL SetDefaultItem(UINT uItem, BOOL fByPos = FALSE);
    UINT GetDefaultItem(UINT gmdiFlags, BOOL fByPos = FALSE) const;

    int GetMenuItemCount() const;
    UINT GetMenuItemID(int nPos) const;
    UINT GetMenuState(UINT nID, UINT nFlags) const;
    int GetMenuString(UINT nIDItem, LPSTR lpString, int nMaxCount, UINT nFlags) const;
    int GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const;
    BOOL GetMenuItemInfo(UINT uItem, LPMENUITEMINFOA lpMenuItemInfo, BOOL fByPos = FALSE) const;
    BOOL SetMenuItemInfo(UINT uItem, LPCMENUITEMINFOA lpMenuItemInfo, BOOL fByPos = FALSE);
    BOOL InsertMenuItem(UINT uItem, LPCMENUITEMINFOA lpMenuItemInfo, BOOL fByPos = FALSE);
    // The popup at nPos, as its own or a temporary object; null for a plain item.
    CMenu* GetSubMenu(int nPos) const;

    // Shows the popup and runs it until an item is chosen or the menu is dismissed; the
    // choice reaches pWnd as WM_COMMAND (or is answered, with TPM_RETURNCMD).
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect = nullptr);
};

// The layer's own: updates the items of pPopupMenu from pTarget's ON_UPDATE_COMMAND_UI handlers
// before it shows, as a frame does on WM_INITMENUPOPUP. With bDisableIfNoHndler an item that no
// target handles is greyed. Separators and submenus are left alone.
KINEMO_AFX_EXPORT void AFXAPI KinemoUpdateMenuCommandUI(CMenu* pPopupMenu, CCmdTarget* pTarget,
                                                        BOOL bDisableIfNoHndler);
