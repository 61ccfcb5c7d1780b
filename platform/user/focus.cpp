// Keyboard focus. Focus belongs to a thread's message queue, so the value is kept per thread;
// until windows exist only tests set it.

#include "kinemo_testing_ui.h"
#include "winuser.h"

namespace {

thread_local HWND t_focus = nullptr;

} // namespace

namespace kinemo::testing {

void SetFocusForTesting(HWND window)
{
    t_focus = window;
}

} // namespace kinemo::testing

extern "C" HWND WINAPI GetFocus(void)
{
    return t_focus;
}
