#pragma once
// What the libraries' dialog tests do to a dialog under a script: find an item and the edit
// part of a numeric field, type into it and read it back, press a button, close the dialog.

#include <kinemo_testing_ui.h>
#include <windows.h>

#include <string>

namespace effect_test {

inline HWND Item(HWND dialog, int id)
{
    return GetDlgItem(dialog, id);
}

// The edit part of a numeric field.
inline HWND EditOf(HWND dialog, int id)
{
    return FindWindowExA(Item(dialog, id), nullptr, "Edit", nullptr);
}

inline void Type(HWND dialog, int id, const char* text)
{
    SetWindowTextA(EditOf(dialog, id), text);
    kinemo::testing::PumpUntilIdle();
}

inline std::string TextOf(HWND dialog, int id)
{
    char text[64] = {};
    GetWindowTextA(EditOf(dialog, id), text, sizeof text);
    return text;
}

inline void Press(HWND dialog, int id)
{
    SendMessageA(Item(dialog, id), BM_CLICK, 0, 0);
    kinemo::testing::PumpUntilIdle();
}

// Ends the dialog with a button once its script returns.
inline void Close(HWND dialog, int button)
{
    PostMessageA(dialog, WM_COMMAND, button, 0);
}

} // namespace effect_test
