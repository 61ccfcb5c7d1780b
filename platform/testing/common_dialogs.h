#pragma once
// Scripted answers for the common dialogs: what a test (or later the shell's own tests) does
// inside a dialog script to fill a file, colour, font, folder, print or page-setup dialog the
// way a user would, through the dialog's own controls and notifications. Header only, over the
// platform's public calls.

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "commdlg.h"
#include "kinemo_testing_ui.h"
#include "windows.h"

namespace kinemo::testing {

// Runs one script per modal dialog, in the order the dialogs open; a dialog opened after the
// last script has none.
class ScopedDialogScripts
{
  public:
    explicit ScopedDialogScripts(std::vector<DialogScript> scripts)
        : m_scripts(scripts.begin(), scripts.end()),
          m_previous(SetDialogScript([this](HWND dialog) {
              if (m_scripts.empty())
                  return;
              DialogScript next = std::move(m_scripts.front());
              m_scripts.pop_front();
              ++m_ran;
              next(dialog);
          }))
    {
    }
    ~ScopedDialogScripts() { SetDialogScript(std::move(m_previous)); }
    ScopedDialogScripts(const ScopedDialogScripts&) = delete;
    ScopedDialogScripts& operator=(const ScopedDialogScripts&) = delete;
    int ran() const { return m_ran; }

  private:
    std::deque<DialogScript> m_scripts;
    int m_ran = 0;
    DialogScript m_previous;
};

// Presses a button of a dialog as a click would (BN_CLICKED to the dialog).
inline void PressDialogButton(HWND dialog, int id)
{
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Sets an edit's text (EN_CHANGE follows, as typing would send it).
inline void SetDialogText(HWND dialog, int id, const std::string& text)
{
    SetDlgItemTextA(dialog, id, text.c_str());
}

// Chooses an item of a combo box by index and tells its dialog (CBN_SELCHANGE).
inline bool ChooseComboItem(HWND dialog, int id, int index)
{
    HWND combo = GetDlgItem(dialog, id);
    if (!combo || SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0) == CB_ERR)
        return false;
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
    return true;
}

// Chooses the combo item with this text; false when there is none.
inline bool ChooseComboText(HWND dialog, int id, const std::string& text)
{
    auto index = SendDlgItemMessageA(dialog, id, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>(text.c_str()));
    return index != CB_ERR && ChooseComboItem(dialog, id, static_cast<int>(index));
}

inline std::string ListText(HWND list, int index, bool combo)
{
    auto length =
        SendMessageA(list, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0)
        return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(list, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}

// The texts of a list box or combo box of a dialog.
inline std::vector<std::string> DialogListItems(HWND dialog, int id)
{
    HWND list = GetDlgItem(dialog, id);
    std::vector<std::string> items;
    if (!list)
        return items;
    char className[32] = "";
    GetClassNameA(list, className, sizeof className);
    bool combo = std::string(className) == "ComboBox";
    auto count = SendMessageA(list, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i)
        items.push_back(ListText(list, static_cast<int>(i), combo));
    return items;
}

// ---- File dialogs ------------------------------------------------------------------------------

// The names the file list shows, folders first.
inline std::vector<std::string> FileDialogNames(HWND dialog)
{
    return DialogListItems(dialog, lst1);
}

// Selects these names of the file list (the others are unselected) as clicks would.
inline bool SelectFileDialogNames(HWND dialog, const std::vector<std::string>& names)
{
    HWND list = GetDlgItem(dialog, lst1);
    if (!list)
        return false;
    bool multiple = (GetWindowLongA(list, GWL_STYLE) & LBS_EXTENDEDSEL) != 0;
    if (multiple)
        SendMessageA(list, LB_SETSEL, FALSE, -1);
    for (const std::string& name : names) {
        auto index = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                  reinterpret_cast<LPARAM>(name.c_str()));
        if (index == LB_ERR)
            return false;
        if (multiple)
            SendMessageA(list, LB_SETSEL, TRUE, index);
        else
            SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageA(list, LB_SETCARETINDEX, static_cast<WPARAM>(index), 0);
    }
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(lst1, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
    return true;
}

// Types a name into the file-name edit and presses the OK button.
inline void AnswerFileName(HWND dialog, const std::string& name)
{
    SetDialogText(dialog, edt1, name);
    PressDialogButton(dialog, IDOK);
}

// A script answering a file dialog with a typed name.
inline DialogScript FileNameAnswer(std::string name)
{
    return [name](HWND dialog) { AnswerFileName(dialog, name); };
}

// ---- Colour and font ---------------------------------------------------------------------------

// Types a colour into the red, green and blue edits (the full dialog) and presses OK.
inline void AnswerColour(HWND dialog, COLORREF colour)
{
    SetDlgItemInt(dialog, COLOR_RED, GetRValue(colour), FALSE);
    SetDlgItemInt(dialog, COLOR_GREEN, GetGValue(colour), FALSE);
    SetDlgItemInt(dialog, COLOR_BLUE, GetBValue(colour), FALSE);
    PressDialogButton(dialog, IDOK);
}

// Chooses a face and a size in the font dialog, as typed into its combo boxes, and presses OK.
inline void AnswerFont(HWND dialog, const std::string& face, const std::string& size)
{
    if (!ChooseComboText(dialog, cmb1, face))
        SetDialogText(dialog, cmb1, face);
    if (GetDlgItem(dialog, cmb3))
        SetDialogText(dialog, cmb3, size);
    PressDialogButton(dialog, IDOK);
}

} // namespace kinemo::testing
