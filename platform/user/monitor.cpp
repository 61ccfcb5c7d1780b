// Monitors and the pointer's position: the layer knows one monitor, the whole screen, whose
// work area is what the display reports (on X11 the window manager's) unless a test set one.

#include <mutex>
#include <optional>

#include "display/display.h"
#include "kinemo_testing_ui.h"
#include "user/user_private.h"
#include "winbase.h"

namespace kinemo::user {

namespace {

// The one monitor's handle: any fixed non-null value that no other handle uses.
HMONITOR const kPrimaryMonitor = reinterpret_cast<HMONITOR>(0x4D4F4E31);

std::mutex g_workAreaMutex;
std::optional<RECT> g_testWorkArea;

RECT screen_rect()
{
    SIZE screen = display::current().screen_size();
    return RECT{0, 0, screen.cx, screen.cy};
}

} // namespace

RECT work_area()
{
    {
        std::lock_guard lock(g_workAreaMutex);
        if (g_testWorkArea)
            return *g_testWorkArea;
    }
    RECT area = display::current().work_area();
    // A work area outside the screen or empty is no work area.
    RECT screen = screen_rect(), inside{};
    if (!IntersectRect(&inside, &area, &screen))
        return screen;
    return inside;
}

} // namespace kinemo::user

namespace kinemo::testing {

void SetWorkAreaForTesting(const RECT* area)
{
    std::lock_guard lock(user::g_workAreaMutex);
    if (area)
        user::g_testWorkArea = *area;
    else
        user::g_testWorkArea.reset();
}

} // namespace kinemo::testing

HMONITOR WINAPI MonitorFromPoint(POINT point, DWORD flags)
{
    RECT screen = kinemo::user::screen_rect();
    if (PtInRect(&screen, point))
        return kinemo::user::kPrimaryMonitor;
    // The nearest monitor and the primary one are the same one.
    return flags == MONITOR_DEFAULTTONULL ? nullptr : kinemo::user::kPrimaryMonitor;
}

BOOL WINAPI GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info)
{
    if (monitor != kinemo::user::kPrimaryMonitor || !info || info->cbSize < sizeof(MONITORINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->rcMonitor = kinemo::user::screen_rect();
    info->rcWork = kinemo::user::work_area();
    info->dwFlags = MONITORINFOF_PRIMARY;
    return TRUE;
}

BOOL WINAPI SetCursorPos(int x, int y)
{
    // The screen's pointer goes there too; the move it reports later lands on the same point.
    kinemo::display::current().move_pointer(POINT{x, y}, kinemo::user::count_pointer_warp());
    kinemo::user::deliver_mouse(WM_MOUSEMOVE, POINT{x, y}, 0);
    return TRUE;
}
