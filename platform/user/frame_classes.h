#pragma once
// The window classes of frames and their bars: the MDI client, the status bar and the toolbar.

#include <vector>

#include "user/controls.h"

namespace kinemo::user {

LRESULT CALLBACK mdi_client_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK status_bar_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK toolbar_proc(HWND, UINT, WPARAM, LPARAM);

const std::vector<BuiltinClass>& frame_classes();

// Whether window is the active child of an MDI client whose top-level window is active.
bool mdi_child_looks_active(HWND window);

} // namespace kinemo::user
