#pragma once
// The MDI child frame of both animation windows: a title with the window number, the view's
// zoom and whether the animation has unsaved changes, and the context menus of its views.

#include <afxwin.h>

#include <cstdint>

class CAnimationDoc;
class CFrameStripView;

// What the context menus' items depend on, gathered from the document, the view, the clipboard
// and the application.
struct FrameMenuState
{
    int frameCount = 0;
    int selectedCount = 0;
    bool hasCurrent = false;
    // Undo on in the application; the texts of the actions to undo and redo, empty for none.
    bool undoEnabled = false;
    CString undoText;
    CString redoText;
    // The clipboard holds one of the formats Paste reads.
    bool clipboardPaste = false;
    // The document may hand frames to the external program; the view has an edit under way.
    bool externalProgram = false;
    bool externalEditRunning = false;
};

// The title of a child frame: the document title, ":n" for window n > 0, then the view's name
// with its zoom ratio, in the modified or the unmodified form.
CString FormatChildFrameTitle(const CString& documentTitle, int windowNumber,
                              const CString& viewName, int zoom, bool modified);

// Enables, renames and removes the items of the popup of menu 214 (frames selected).
void ApplySelectedFramesMenuRules(CMenu& popup, const FrameMenuState& state);
// Enables the items of the popup of menu 215 (no frame selected).
void ApplyNoFramesMenuRules(CMenu& popup, const FrameMenuState& state);

// Loads a context menu, lets prepare set up its first popup and tracks it at a screen point
// for owner; the chosen command goes to owner, or is posted to commandTarget when that is
// another window (so that no frame's command updates undo the menu's own rules). Throws
// VE_PALETTE_NOT_CREATED when the menu or its popup is missing or tracking fails; the menu is
// destroyed on every path.
template <typename Prepare>
void TrackContextMenu(UINT menuId, POINT screen, UINT flags, CWnd* owner, CWnd* commandTarget,
                      Prepare prepare);

class CAnimChildFrame : public CMDIChildWnd
{
    DECLARE_DYNCREATE(CAnimChildFrame)
  public:
    CAnimChildFrame();
    ~CAnimChildFrame() override;

    void OnUpdateFrameTitle(BOOL bAddToTitle) override;

    // The context menu of the active view; throws VE_NO_IMAGE without a document and
    // VE_PALETTE_NOT_CREATED for a missing menu.
    void ShowViewContextMenu(CPoint screen);

  protected:
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    DECLARE_MESSAGE_MAP()
};

// What the strip's and the child frame's menus read of a strip view and its document; the undo
// texts come from the document's history.
FrameMenuState GatherFrameMenuState(CFrameStripView* view, CAnimationDoc* document);

// ---- Template code --------------------------------------------------------------------------

#include <veloq_error.h>

template <typename Prepare>
void TrackContextMenu(UINT menuId, POINT screen, UINT flags, CWnd* owner, CWnd* commandTarget,
                      Prepare prepare)
{
    CMenu menu;
    if (!menu.LoadMenu(menuId))
        throw VE_PALETTE_NOT_CREATED;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup)
        throw VE_PALETTE_NOT_CREATED;
    prepare(*popup);
    // The menu object destroys the menu as the error leaves.
    if (!owner || !::IsWindow(owner->m_hWnd))
        throw VE_PALETTE_NOT_CREATED;
    if (!commandTarget || commandTarget == owner) {
        if (!popup->TrackPopupMenu(flags, screen.x, screen.y, owner))
            throw VE_PALETTE_NOT_CREATED;
        return;
    }
    UINT command =
        static_cast<UINT>(popup->TrackPopupMenu(flags | TPM_RETURNCMD, screen.x, screen.y, owner));
    if (command != 0)
        commandTarget->PostMessage(WM_COMMAND, command, 0);
}
