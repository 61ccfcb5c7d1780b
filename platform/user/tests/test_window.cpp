/*
 * Gives each test window its own handler behind one shared window procedure. MakeWindow registers
 * the class once and leaves the handler in a per-thread pointer while the window is created; the
 * first message to reach Proc copies it into a map keyed by window. Later messages look it up
 * there, and what the handler leaves unhandled goes to DefWindowProcA.
 */
#include "test_window.h"

#include <map>
#include <memory>
#include <mutex>

namespace kinemo::user::test {

namespace {

// Windows of several threads use the map; each handler runs on its window's thread.
std::mutex g_mutex;
std::map<HWND, std::shared_ptr<Handler>>& handlers()
{
    static std::map<HWND, std::shared_ptr<Handler>> map;
    return map;
}

// Messages arrive before CreateWindowExA has returned the handle, so the handler waits here. Being
// per thread, it can't reach a window created elsewhere at the same time.
thread_local Handler* g_creating = nullptr;

LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The copy keeps the handler alive if its window is destroyed while it runs. It is called
    // outside the lock, because it may send messages that enter Proc again and g_mutex can't be
    // locked twice by one thread.
    std::shared_ptr<Handler> handler;
    {
        std::lock_guard lock(g_mutex);
        auto it = handlers().find(window);
        if (it != handlers().end())
            handler = it->second;
        else if (g_creating)
            handler = handlers()[window] = std::make_shared<Handler>(*g_creating);
    }
    if (handler && *handler) {
        bool handled = false;
        LRESULT r = (*handler)(window, message, wParam, lParam, &handled);
        if (handled)
            return r;
    }
    LRESULT r = DefWindowProcA(window, message, wParam, lParam);
    // This is a window's last message; the entry goes now so that a later window with the same
    // handle value starts afresh.
    if (message == WM_NCDESTROY) {
        std::lock_guard lock(g_mutex);
        handlers().erase(window);
    }
    return r;
}

} // namespace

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
    // The pointer refers to this call's parameter and must not outlive it.
    g_creating = nullptr;
    return window;
}

} // namespace kinemo::user::test
