#pragma once
// Small pieces the program's dialogs share: a dialog's layout scaled to another font, the
// toggling of check-list items by mouse and space key, and push buttons that show their
// pushed look when Enter presses them.

#include <afxctl.h>
#include <afxwin.h>

// The three ways of ScaleDialogLayout.
enum class DialogScaleMode : int
{
    kKeepCentre = 0,  // the window is resized about its centre
    kKeepTopLeft = 1, // the window is resized from its top-left corner
    kChildrenOnly = 2 // the window keeps its size
};

// Scales the window (by mode) and every child's place and size by new / old average
// character width and new / old (height + external leading); the children get newFont. An
// old metric of 0 changes nothing.
void ScaleDialogLayout(DialogScaleMode mode, HWND window, const TEXTMETRICA& oldMetrics,
                       const TEXTMETRICA& newMetrics, HFONT newFont);
// The same from the window's own font to the application's interface font.
void ScaleDialogLayout(int mode, CWnd* window);

// Toggles an item: a two-state item flips, an item in the third state becomes ticked; the
// list is redrawn. True when the state changed (an item outside the list or disabled: false).
bool ToggleCheck(CCheckListBox* list, int item);

// The check-list of the program's dialogs: a press on an item's box or the space key toggles
// it with ToggleCheck and tells the parent (WM_COMMAND, notification 0x28).
class CProgramCheckList : public CCheckListBox
{
    DECLARE_DYNAMIC(CProgramCheckList)
  public:
    static constexpr UINT kCheckChanged = 0x28;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    void ToggleAndNotify(int item);
};

// The program's push button: Enter on the focused button shows it pushed (state 1, disabled,
// state 0, enabled) before the key goes its usual way.
class CProgramButton : public CButton
{
    DECLARE_DYNAMIC(CProgramButton)
  public:
    // Whether Enter may show the pushed look; true unless a derived button says otherwise.
    virtual bool AcceptsEnter() const { return true; }
    // Every state the button was set to by Enter, for those who watch it.
    int PushedLooks() const { return m_nPushedLooks; }

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    int m_nPushedLooks = 0;
};
