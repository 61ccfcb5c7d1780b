#pragma once
// The built-in control classes and what they share: the window procedures, the dialog font and
// the drawing helpers of the classic look.

#include <string>
#include <vector>

#include "user/user_private.h"

namespace kinemo::user {

struct BuiltinClass
{
    const char* name;
    WNDPROC proc;
    UINT style;
    int windowExtra;
    LPCSTR cursor;
    HBRUSH background;
};
const std::vector<BuiltinClass>& builtin_classes();

LRESULT CALLBACK dialog_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK button_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK static_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK edit_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK listbox_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK combobox_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK combo_list_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK scrollbar_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK trackbar_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK progress_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK updown_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK tab_control_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK tooltip_proc(HWND, UINT, WPARAM, LPARAM);

// The state object of a control, created on first use.
template <class T> T& control_state(HWND window)
{
    auto w = find(window);
    if (!w->control)
        w->control = std::make_unique<T>();
    return static_cast<T&>(*w->control);
}

// Sends a notification to the parent: WM_COMMAND with the control's id and code.
void notify_parent(HWND control, UINT code);

// The control's font (WM_SETFONT, else the default GUI font), selected into dc.
HGDIOBJ select_control_font(HWND control, HDC dc);

// Asks the parent for the colours and brush of a control (WM_CTLCOLOR*).
HBRUSH control_colors(HWND control, HDC dc, UINT message);

// Draws text with the classic disabled look (embossed) when disabled.
void draw_control_text(HDC dc, const std::string& text, RECT rect, UINT format, bool enabled);

} // namespace kinemo::user
