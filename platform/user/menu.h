#pragma once
// What the rest of the window room asks of menus: the bar in the non-client area, its
// tracking from the mouse and the keyboard, and the popup window class.

#include "user/user_private.h"

namespace kinemo::user {

// A top-level window with a menu bar (its menu handle is a live menu).
bool has_menu_bar(const Window& window);
int menu_bar_height(const Window& window);
// Draws the bar below the caption on the window DC.
void draw_menu_bar(HWND window, HDC dc);
// Runs the bar's modal loop: from a click at a screen point, or from the keyboard with a
// mnemonic character (0: the first item selected).
void track_menu_bar(HWND window, UINT key, POINT screen, bool byMouse);
bool menu_tracking();
// The window is gone: its bar and system menu go too.
void window_destroyed_menu(HWND window, HMENU menu);

LRESULT CALLBACK menu_popup_proc(HWND, UINT, WPARAM, LPARAM);

} // namespace kinemo::user
