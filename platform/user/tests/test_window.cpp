#include "test_window.h"

#include <map>
#include <memory>

namespace kinemo::user::test {

namespace {

std::map<HWND, Handler>& handlers()
{
    static std::map<HWND, Handler> map;
    return map;
}

Handler* g_creating = nullptr;

LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto it = handlers().find(window);
    Handler* handler = it != handlers().end() ? &it->second : nullptr;
    if (!handler && g_creating) {
        handlers()[window] = *g_creating;
        handler = &handlers()[window];
    }
    if (handler && *handler) {
        bool handled = false;
        LRESULT r = (*handler)(window, message, wParam, lParam, &handled);
        if (handled)
            return r;
    }
    LRESULT r = DefWindowProcA(window, message, wParam, lParam);
    if (message == WM_NCDESTROY)
        handlers().erase(window);
    return r;
}

}  // namespace

HWND MakeWindow(Handler handler, DWORD style, HWND parent, RECT rect, UINT_PTR id, DWORD exStyle)
{
    static bool registered = [] {
        WNDCLASSA wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = Proc;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = "KinemoTestWindow";
        return RegisterClassA(&wc) != 0;
    }();
    (void)registered;
    g_creating = &handler;
    HWND window = CreateWindowExA(exStyle, "KinemoTestWindow", "Test", style, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, parent,
                                  reinterpret_cast<HMENU>(id), nullptr, nullptr);
    g_creating = nullptr;
    return window;
}

}  // namespace kinemo::user::test
