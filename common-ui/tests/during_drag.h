#pragma once
// Input from inside a modal drag loop: a zero-delay timer runs a script once the loop is
// pumping, given the window that holds the capture then; input made there reaches the drag,
// as a hand's would.

#include <windows.h>

#include <functional>
#include <utility>

namespace common_ui_test {

inline std::function<void(HWND)>& DuringDragScript()
{
    static std::function<void(HWND)> script;
    return script;
}

inline void CALLBACK DuringDrag(HWND window, UINT, UINT_PTR id, DWORD)
{
    KillTimer(window, id);
    if (auto script = std::move(DuringDragScript()))
        script(::GetCapture());
}

inline void RunDuringDrag(HWND timerWindow, std::function<void(HWND)> script)
{
    DuringDragScript() = std::move(script);
    SetTimer(timerWindow, 0x7E57, 0, DuringDrag);
}

} // namespace common_ui_test
