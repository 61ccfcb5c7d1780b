#pragma once
// Helpers of the window room tests: a window class whose procedure a test supplies.

#include <functional>
#include <string>

#include "windows.h"

namespace kinemo::user::test {

using Handler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM, bool* handled)>;

// A top-level or child window that calls handler first and DefWindowProcA for the rest.
HWND MakeWindow(Handler handler, DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                HWND parent = nullptr, RECT rect = {100, 100, 400, 300}, UINT_PTR id = 0,
                DWORD exStyle = 0);

} // namespace kinemo::user::test
