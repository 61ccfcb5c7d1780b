// Window classes and windows: registration, creation and destruction, the tree, window longs,
// text and properties.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <strings.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "gdi/gdi_seam.h"
#include "user/hooks.h"
#include "user/menu.h"
#include "user/user_private.h"
#include "winbase.h"

namespace kinemo::user {

// Function-local static, so the first caller builds the state and later calls from other threads
// get the same object. Its mutex must be one that a thread can lock again while holding it:
// callers such as root_of and SetParent hold it while calling find, which locks it too.
State& state()
{
    static State* s = new State; // never destroyed: windows may outlive static destructors
    return *s;
}

// Looks the handle up under the state mutex and returns a shared pointer, so the Window object
// stays valid for the caller even if destroy_tree erases the handle meanwhile. The lock ends with
// the call: the window's fields are not guarded by it afterwards. A null handle gives null without
// locking.
std::shared_ptr<Window> find(HWND window)
{
    if (!window)
        return nullptr;
    State& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.windows.find(reinterpret_cast<uintptr_t>(window));
    return it == s.windows.end() ? nullptr : it->second;
}

// For calls where a dead handle is the caller's error. Plain queries such as IsWindow and
// IsWindowVisible use find instead and so leave the last error as it was.
std::shared_ptr<Window> find_checked(HWND window)
{
    auto w = find(window);
    if (!w)
        SetLastError(1400); // ERROR_INVALID_WINDOW_HANDLE
    return w;
}

DWORD current_thread_id()
{
    // The kernel is asked once per thread; the thread_local keeps the answer for later calls.
    thread_local DWORD id = static_cast<DWORD>(syscall(SYS_gettid));
    return id;
}

// Takes no lock itself; ~QueueHolder calls it with the queue's mutex held, so that a waiter
// testing its condition under that mutex cannot miss the change. It wakes all threads blocked on
// the queue, including one in the timed wait of MsgWaitForMultipleObjects.
void Queue::signal()
{
    signalled = true;
    wake.notify_all();
}

namespace {

// A value in the extra bytes of a class or window; false where it does not fit.
template <class T> bool get_extra(const std::vector<uint8_t>& extra, int index, T* v)
{
    // The sign is tested before the cast because a negative index would wrap: -4 plus 8 bytes
    // comes out as 4 and would pass the size test. With 8 extra bytes, a 4-byte value at index 4
    // fits (4 + 4 = 8), while an 8-byte value there does not (12 > 8).
    if (index < 0 || static_cast<size_t>(index) + sizeof(T) > extra.size())
        return false;
    // Copied bytewise because the index need not be aligned for T.
    std::memcpy(v, extra.data() + index, sizeof(T));
    return true;
}

template <class T> bool put_extra(std::vector<uint8_t>& extra, int index, T v)
{
    if (index < 0 || static_cast<size_t>(index) + sizeof(T) > extra.size())
        return false;
    std::memcpy(extra.data() + index, &v, sizeof(T));
    return true;
}

// Ties a queue to its thread: current_queue fills it on first use, and the destructor runs as the
// thread ends. Windows hold their own reference to the queue, so the Queue object can outlive the
// thread, marked as not alive.
struct QueueHolder
{
    std::shared_ptr<Queue> queue;
    ~QueueHolder()
    {
        if (!queue)
            return;
        std::deque<std::shared_ptr<SentMessage>> pending;
        {
            // Marking the queue dead and taking its pending messages happen under one lock, so
            // another thread holding the mutex sees either a live queue or a dead one with nothing
            // left in it. The messages are answered after the lock is released, so this mutex is
            // not held while a sender's is taken.
            std::lock_guard lock(queue->mutex);
            queue->alive = false;
            pending.swap(queue->sent);
        }
        // Senders waiting on this thread get 0 instead of waiting for ever.
        for (auto& sent : pending) {
            std::lock_guard lock(sent->sender->mutex);
            // Set under the sender's mutex and before the signal, so that a sender woken by it
            // finds the message already done.
            sent->done = true;
            sent->sender->signal();
        }
        State& s = state();
        std::lock_guard lock(s.mutex);
        s.queues.erase(queue->threadId);
    }
};

thread_local QueueHolder t_queue;

bool same_name(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// Looks for a class by atom when the name is a small integer, otherwise by name without regard to
// case. A class of the given instance or a system class wins at once; failing that, the last match
// registered by some other instance is returned, and null if nothing matches.
std::shared_ptr<WindowClass> find_class(LPCSTR name, HINSTANCE instance)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    std::shared_ptr<WindowClass> any;
    for (auto& c : s.classes) {
        bool match = IS_INTRESOURCE(name) ? c->atom == LOWORD(reinterpret_cast<uintptr_t>(name))
                                          : same_name(c->name, name);
        if (!match)
            continue;
        if (c->instance == instance || c->system)
            return c;
        any = c;
    }
    return any;
}

} // namespace

// Adds a class to the shared list and returns its new atom, or 0 with the last error set. Extra
// byte counts outside 0 to 4096 are refused, which also makes the later cast to size_t sound. The
// duplicate test and the insertion share one lock, so two threads cannot both register the same
// name for one instance.
ATOM register_class(const WNDCLASSEXA& wc, bool system)
{
    if (!wc.lpszClassName || !wc.lpfnWndProc || wc.cbClsExtra < 0 || wc.cbWndExtra < 0 ||
        wc.cbClsExtra > 4096 || wc.cbWndExtra > 4096) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    State& s = state();
    std::lock_guard lock(s.mutex);
    for (auto& c : s.classes) {
        // The same name may be registered by different instances; it clashes only with a class of
        // the same instance or with a system class. An integer name skips this test and is stored
        // as an empty name, so such a class is found through its atom.
        if (!IS_INTRESOURCE(wc.lpszClassName) && same_name(c->name, wc.lpszClassName) &&
            (c->instance == wc.hInstance || c->system)) {
            SetLastError(1410); // ERROR_CLASS_ALREADY_EXISTS
            return 0;
        }
    }
    auto c = std::make_shared<WindowClass>();
    c->name = IS_INTRESOURCE(wc.lpszClassName) ? "" : wc.lpszClassName;
    c->atom = s.nextAtom++;
    c->style = wc.style;
    c->proc = wc.lpfnWndProc;
    c->classExtra = wc.cbClsExtra;
    c->windowExtra = wc.cbWndExtra;
    c->instance = wc.hInstance;
    c->icon = wc.hIcon;
    c->smallIcon = wc.hIconSm;
    c->cursor = wc.hCursor;
    c->background = wc.hbrBackground;
    // A menu name is either a string or a small integer in the pointer. They go to separate
    // fields, and CreateWindowExA tries the string first and then the number.
    if (wc.lpszMenuName && !IS_INTRESOURCE(wc.lpszMenuName))
        c->menuName = wc.lpszMenuName;
    else if (wc.lpszMenuName)
        c->menuId = LOWORD(reinterpret_cast<uintptr_t>(wc.lpszMenuName));
    c->extra.assign(static_cast<size_t>(wc.cbClsExtra), 0);
    c->system = system;
    s.classes.push_back(c);
    return c->atom;
}

namespace {

// Sends a message straight to the window procedure of the calling thread's window.
LRESULT send(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendMessageA(window, message, wParam, lParam);
}

// Takes the window out of the one list that holds it: its parent's children, or the top-level list
// when it has no parent. It reads w.parent, so it must run before that field is changed. An owner
// plays no part, since owned windows are in the top-level list.
void unlink(Window& w)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (w.parent) {
        if (auto p = find(w.parent))
            std::erase(p->children, w.handle);
    } else {
        std::erase(s.topLevels, w.handle);
    }
}

// Second pass of destruction, after send_destroy. It goes depth first, so children get
// WM_NCDESTROY and leave the table before their parent does. The handle stays in the table until
// the last line, so it can still be looked up while its message is handled.
void destroy_tree(HWND handle)
{
    auto w = find(handle);
    if (!w)
        return;
    std::vector<HWND> children;
    {
        std::lock_guard lock(state().mutex);
        // Copied because the recursion sends messages, and their handlers may change the children
        // list while the loop runs.
        children = w->children;
    }
    for (HWND child : children)
        destroy_tree(child);
    // A capture taken while the window was being destroyed must not outlive it.
    if (GetCapture() == handle)
        ReleaseCapture();
    send(handle, WM_NCDESTROY, 0, 0);
    drop_target_destroyed(handle);
    {
        // Comes after WM_NCDESTROY so that timers set and messages posted by that handler are
        // removed as well. Without this the queue would keep entries naming a dead handle. The
        // shared pointer w keeps the queue reachable here.
        Queue* q = w->queue.get();
        std::lock_guard lock(q->mutex);
        std::erase_if(q->timers, [&](const Timer& t) { return t.window == handle; });
        std::erase_if(q->posted, [&](const MSG& m) { return m.hwnd == handle; });
        std::erase_if(q->input, [&](const InputEntry& e) { return e.msg.hwnd == handle; });
    }
    // A child has no menu to give up: CreateWindowExA stores its menu argument as the control id.
    if (!(w->style & WS_CHILD))
        window_destroyed_menu(handle, w->menu);
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.windows.erase(reinterpret_cast<uintptr_t>(handle));
}

// First pass of destruction: WM_DESTROY goes to the parent before its children, and nothing is
// removed yet, so handlers can still reach the whole tree. The children are listed after the
// parent's handler has returned, so those it destroyed itself are no longer included.
void send_destroy(HWND handle)
{
    auto w = find(handle);
    if (!w)
        return;
    clipboard_owner_destroying(handle);
    send(handle, WM_DESTROY, 0, 0);
    std::vector<HWND> children;
    {
        std::lock_guard lock(state().mutex);
        children = w->children;
    }
    for (HWND child : children)
        send_destroy(child);
}

} // namespace

// Returns the calling thread's queue, creating it on the first call and entering it in the state
// under the thread's id so that other threads can find it. ~QueueHolder removes that entry.
std::shared_ptr<Queue> current_queue()
{
    if (!t_queue.queue) {
        auto q = std::make_shared<Queue>();
        q->threadId = current_thread_id();
        t_queue.queue = q;
        State& s = state();
        std::lock_guard lock(s.mutex);
        s.queues[q->threadId] = q;
    }
    return t_queue.queue;
}

// Climbs parents, not owners, so a dialog owned by another window is its own root. The lock is
// held for the whole climb so that the tree cannot be relinked midway. A dead window, or a missing
// parent on the way, gives null.
HWND root_of(HWND window)
{
    std::lock_guard lock(state().mutex);
    auto w = find(window);
    while (w && w->parent)
        w = find(w->parent);
    return w ? w->handle : nullptr;
}

// A window does not count as its own descendant, which is why callers such as DestroyWindow
// compare the handles separately.
bool is_descendant(HWND ancestor, HWND window)
{
    std::lock_guard lock(state().mutex);
    auto w = find(window);
    while (w && w->parent) {
        if (w->parent == ancestor)
            return true;
        w = find(w->parent);
    }
    return false;
}

bool really_visible(const Window& window)
{
    std::lock_guard lock(state().mutex);
    const Window* w = &window;
    std::shared_ptr<Window> hold;
    while (w) {
        if (!(w->style & WS_VISIBLE))
            return false;
        if (!w->parent)
            return true;
        // hold keeps the parent alive while the raw pointer w refers to it. find reads w->parent
        // before the assignment drops the previous holder, so w is valid for that read. A parent
        // that is gone ends the loop, and the window counts as not visible.
        hold = find(w->parent);
        w = hold.get();
    }
    return false;
}

// Sums the offsets up to the root: a window's rect is relative to its parent's client area, and
// client is relative to the window's own corner. A child at left 10, in a parent at left 100 whose
// client area starts at 4, comes out at 10 + 100 + 4 = 114.
POINT window_to_screen_offset(const Window& window)
{
    std::lock_guard lock(state().mutex);
    POINT p{window.rect.left, window.rect.top};
    HWND parent = window.parent;
    while (parent) {
        auto p2 = find(parent);
        if (!p2)
            break;
        p.x += p2->rect.left + p2->client.left;
        p.y += p2->rect.top + p2->client.top;
        parent = p2->parent;
    }
    return p;
}

POINT client_to_screen_offset(const Window& window)
{
    POINT p = window_to_screen_offset(window);
    return POINT{p.x + window.client.left, p.y + window.client.top};
}

// Moves the client area to the origin: a client of {4, 24, 204, 124} gives {0, 0, 200, 100}.
RECT client_rect_of(const Window& window)
{
    return RECT{0, 0, window.client.right - window.client.left,
                window.client.bottom - window.client.top};
}

} // namespace kinemo::user

using namespace kinemo::user;

extern "C" {

DWORD WINAPI GetCurrentThreadId(void)
{
    return current_thread_id();
}

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* wc)
{
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The built-in classes must be in the list before the duplicate test in register_class runs;
    // otherwise an application could take one of their names first.
    register_builtin_classes();
    return register_class(*wc, false);
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc)
{
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WNDCLASSEXA ex{sizeof(WNDCLASSEXA), wc->style,        wc->lpfnWndProc,   wc->cbClsExtra,
                   wc->cbWndExtra,      wc->hInstance,    wc->hIcon,         wc->hCursor,
                   wc->hbrBackground,   wc->lpszMenuName, wc->lpszClassName, nullptr};
    register_builtin_classes();
    return register_class(ex, false);
}

BOOL WINAPI UnregisterClassA(LPCSTR name, HINSTANCE instance)
{
    auto c = find_class(name, instance);
    if (!c || c->system)
        return FALSE;
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Windows are matched by the class object itself, not by its name, so windows of a like-named
    // class from another instance do not block the removal.
    for (auto& [handle, w] : s.windows)
        if (w->windowClass == c) {
            SetLastError(1412); // ERROR_CLASS_HAS_WINDOWS
            return FALSE;
        }
    std::erase(s.classes, c);
    return TRUE;
}

BOOL WINAPI GetClassInfoExA(HINSTANCE instance, LPCSTR name, LPWNDCLASSEXA out)
{
    register_builtin_classes();
    auto c = find_class(name, instance);
    if (!c || !out)
        return FALSE;
    out->style = c->style;
    out->lpfnWndProc = c->proc;
    out->cbClsExtra = c->classExtra;
    out->cbWndExtra = c->windowExtra;
    out->hInstance = c->instance;
    out->hIcon = c->icon;
    out->hCursor = c->cursor;
    out->hbrBackground = c->background;
    out->lpszMenuName = nullptr;
    // The caller's own pointer is handed back, so it is valid only as long as the caller's string
    // is, and it may be an atom instead of text.
    out->lpszClassName = name;
    out->hIconSm = c->smallIcon;
    return c->atom;
}

BOOL WINAPI GetClassInfoA(HINSTANCE instance, LPCSTR name, LPWNDCLASSA out)
{
    WNDCLASSEXA ex{};
    ex.cbSize = sizeof(ex);
    if (!out || !GetClassInfoExA(instance, name, &ex))
        return FALSE;
    *out = WNDCLASSA{ex.style, ex.lpfnWndProc, ex.cbClsExtra,    ex.cbWndExtra, ex.hInstance,
                     ex.hIcon, ex.hCursor,     ex.hbrBackground, nullptr,       name};
    return TRUE;
}

int WINAPI GetClassNameA(HWND window, LPSTR name, int maxCount)
{
    auto w = find_checked(window);
    if (!w || !name || maxCount <= 0)
        return 0;
    // One byte is kept for the terminator and the name is cut to fit: "Button" with maxCount 4
    // gives "But" and returns 3, and maxCount 1 writes just the terminator.
    size_t n = std::min(w->windowClass->name.size(), static_cast<size_t>(maxCount - 1));
    std::memcpy(name, w->windowClass->name.data(), n);
    name[n] = 0;
    return static_cast<int>(n);
}

ULONG_PTR WINAPI GetClassLongPtrA(HWND window, int index)
{
    auto w = find_checked(window);
    if (!w)
        return 0;
    WindowClass& c = *w->windowClass;
    switch (index) {
    case GCLP_HBRBACKGROUND:
        return reinterpret_cast<ULONG_PTR>(c.background);
    case GCLP_HCURSOR:
        return reinterpret_cast<ULONG_PTR>(c.cursor);
    case GCLP_HICON:
        return reinterpret_cast<ULONG_PTR>(c.icon);
    case GCLP_HMODULE:
        return reinterpret_cast<ULONG_PTR>(c.instance);
    case GCL_CBWNDEXTRA:
        return static_cast<ULONG_PTR>(c.windowExtra);
    case GCL_CBCLSEXTRA:
        return static_cast<ULONG_PTR>(c.classExtra);
    case GCLP_WNDPROC:
        return reinterpret_cast<ULONG_PTR>(c.proc);
    case GCL_STYLE:
        return c.style;
    case GCW_ATOM:
        return c.atom;
    default:
        // The extra bytes belong to the class, so its windows all read the same values here.
        // Negative indexes without a case above also arrive here, and get_extra refuses them.
        if (ULONG_PTR v; get_extra(c.extra, index, &v))
            return v;
        SetLastError(1413); // ERROR_INVALID_INDEX
        return 0;
    }
}

ULONG_PTR WINAPI SetClassLongPtrA(HWND window, int index, LONG_PTR value)
{
    auto w = find_checked(window);
    if (!w)
        return 0;
    ULONG_PTR old = GetClassLongPtrA(window, index);
    WindowClass& c = *w->windowClass;
    switch (index) {
    case GCLP_HBRBACKGROUND:
        c.background = reinterpret_cast<HBRUSH>(value);
        break;
    case GCLP_HCURSOR:
        c.cursor = reinterpret_cast<HCURSOR>(value);
        break;
    case GCLP_HICON:
        c.icon = reinterpret_cast<HICON>(value);
        break;
    case GCLP_WNDPROC:
        // Affects windows created from now on. Existing ones keep the procedure they copied from
        // the class in CreateWindowExA.
        c.proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GCL_STYLE:
        c.style = static_cast<UINT>(value);
        break;
    default:
        // The module, the extra sizes and the atom can be read by GetClassLongPtrA but have no
        // case here. Their indexes are negative, so put_extra refuses them and the class stays
        // unchanged.
        if (!put_extra(c.extra, index, value))
            return 0;
    }
    return old;
}

// Builds the window, enters it in the table and then sends WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE,
// WM_SIZE and WM_MOVE in that order. The table entry comes before the first message because
// handlers are given the handle and may use it. A refusal by the hook, WM_NCCREATE or WM_CREATE
// takes the window down through DestroyWindow and returns null.
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param)
{
    register_builtin_classes();
    if (!className) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto windowClass = find_class(className, instance);
    if (!windowClass) {
        SetLastError(1407); // ERROR_CANNOT_FIND_WND_CLASS
        return nullptr;
    }
    // A message-only window is treated as a plain top-level one without an owner, so it joins the
    // top-level list.
    if (parent == HWND_MESSAGE)
        parent = nullptr;
    std::shared_ptr<Window> parentWindow = parent ? find(parent) : nullptr;
    if ((style & WS_CHILD) && !parentWindow) {
        SetLastError(1406); // ERROR_TLW_WITH_WSCHILD
        return nullptr;
    }
    if (parent && !parentWindow) {
        SetLastError(1400);
        return nullptr;
    }

    auto w = std::make_shared<Window>();
    w->windowClass = windowClass;
    w->proc = windowClass->proc;
    // Visibility is held back so that the window stays hidden while its creation messages run; the
    // ShowWindow at the end acts on the caller's original style.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    if (windowName && !IS_INTRESOURCE(windowName)) // an icon static may be named by number
        w->text = windowName;
    w->instance = instance;
    w->extra.assign(static_cast<size_t>(windowClass->windowExtra), 0);
    // The window belongs to the creating thread for good: DestroyWindow refuses calls from a
    // thread with another queue.
    w->queue = current_queue();
    if (style & WS_CHILD) {
        w->parent = parent;
        w->id = reinterpret_cast<UINT_PTR>(menu);
    } else {
        // The owner is the root above the given parent: passing a button inside a dialog makes the
        // dialog the owner.
        w->owner = parent ? root_of(parent) : nullptr;
        // Without a menu of its own, a top-level window gets its class's menu.
        if (!menu && !windowClass->menuName.empty())
            menu = LoadMenuA(instance ? instance : windowClass->instance,
                             windowClass->menuName.c_str());
        else if (!menu && windowClass->menuId)
            menu = LoadMenuA(instance ? instance : windowClass->instance,
                             MAKEINTRESOURCEA(windowClass->menuId));
        w->menu = menu;
        // Overlapped windows always have a caption.
        if (!(style & WS_POPUP))
            w->style |= WS_CLIPSIBLINGS | WS_CAPTION;
    }
    // A default x usually decides y too. With x defaulted and y = 300, an overlapped window lands
    // at 40, 40, a popup keeps its y and lands at 40, 300, and a child goes to 0, 0.
    if (x == CW_USEDEFAULT) {
        x = (style & WS_CHILD) ? 0 : 40;
        if (y == CW_USEDEFAULT || !(style & WS_POPUP))
            y = (style & WS_CHILD) ? 0 : 40;
    }
    // A default width replaces the height as well, whatever was passed. CW_USEDEFAULT as the
    // height alone is a negative number, which the clamp below turns into 0.
    if (width == CW_USEDEFAULT) {
        width = (style & WS_CHILD) ? 0 : 640;
        height = (style & WS_CHILD) ? 0 : 480;
    }
    w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};

    HWND handle;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        handle = reinterpret_cast<HWND>(s.nextHandle);
        s.nextHandle += 4;
        w->handle = handle;
        s.windows[reinterpret_cast<uintptr_t>(handle)] = w;
        // An owned popup is a top-level window: only a child joins its parent's list.
        if (style & WS_CHILD)
            parentWindow->children.push_back(handle); // the bottom of the z-order
        else
            s.topLevels.insert(s.topLevels.begin(), handle);
    }
    recalc_client(*w);

    // The structure lists height before width and y before x, the reverse of the parameters.
    // Position and size are the resolved ones, while the style is the caller's, still with
    // WS_VISIBLE and without the bits added above.
    CREATESTRUCTA cs{
        param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
        windowName, className, exStyle};
    if (hooks_installed()) {
        // A computer-based-training hook may refuse the window or change its creation.
        CBT_CREATEWNDA cbt{&cs, HWND_TOP};
        if (call_hooks(WH_CBT, HCBT_CREATEWND, reinterpret_cast<WPARAM>(handle),
                       reinterpret_cast<LPARAM>(&cbt))) {
            DestroyWindow(handle);
            SetLastError(1400);
            return nullptr;
        }
    }
    if (!SendMessageA(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(handle);
        // Set after DestroyWindow, whose messages and calls may change the last error.
        SetLastError(1400);
        return nullptr;
    }
    NCCALCSIZE_PARAMS ncp{};
    // The window rectangle goes in and the client rectangle comes back in the same coordinates, so
    // the window's corner is subtracted. For a window {40, 40, 680, 520} and an answer {44, 64,
    // 676, 516}, client becomes {4, 24, 636, 476}.
    ncp.rgrc[0] = w->rect;
    SendMessageA(handle, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&ncp));
    w->client = RECT{ncp.rgrc[0].left - w->rect.left, ncp.rgrc[0].top - w->rect.top,
                     ncp.rgrc[0].right - w->rect.left, ncp.rgrc[0].bottom - w->rect.top};
    if (SendMessageA(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    // The handler may have destroyed the window. The shared pointer w would still work, but the
    // handle is dead and must not be returned. The test is repeated below because the size, move
    // and parent messages run handlers too.
    if (!IsWindow(handle))
        return nullptr;
    w->created = true;
    RECT client = client_rect_of(*w);
    SendMessageA(handle, WM_SIZE, SIZE_RESTORED, MAKELONG(client.right, client.bottom));
    SendMessageA(handle, WM_MOVE, 0,
                 MAKELONG(w->rect.left + w->client.left, w->rect.top + w->client.top));
    if ((style & WS_CHILD) && !(exStyle & WS_EX_NOPARENTNOTIFY) && parent)
        SendMessageA(parent, WM_PARENTNOTIFY, MAKELONG(WM_CREATE, w->id),
                     reinterpret_cast<LPARAM>(handle));
    if (!IsWindow(handle))
        return nullptr;
    if (style & WS_VISIBLE)
        ShowWindow(handle, SW_SHOW);
    return handle;
}

// Destroys a window of the calling thread with the windows it owns and its children. The order
// matters: the window is hidden and loses focus and capture while still linked, WM_DESTROY then
// goes through the intact tree, and after that the window is unlinked and the tree leaves the
// table.
BOOL WINAPI DestroyWindow(HWND handle)
{
    auto w = find_checked(handle);
    if (!w || w->destroying)
        return FALSE;
    if (w->queue != current_queue()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (hooks_installed() &&
        call_hooks(WH_CBT, HCBT_DESTROYWND, reinterpret_cast<WPARAM>(handle), 0))
        return FALSE;
    // Makes a second DestroyWindow on this window, for instance from its own WM_DESTROY handler,
    // return FALSE instead of starting over. It is set after the hook, so a refused destruction
    // leaves the window usable.
    w->destroying = true;
    // Owned top-level windows go first.
    if (!w->parent) {
        std::vector<HWND> owned;
        {
            State& s = state();
            std::lock_guard lock(s.mutex);
            for (HWND top : s.topLevels)
                if (auto t = find(top); t && t->owner == handle)
                    owned.push_back(top);
        }
        // Runs on a collected list with the lock released, since each call sends messages and
        // edits the top-level list. An owned window destroys those it owns in the same way.
        for (HWND o : owned)
            DestroyWindow(o);
    }
    if (w->style & WS_VISIBLE)
        SetWindowPos(handle, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    if (w->parent && !(w->exStyle & WS_EX_NOPARENTNOTIFY))
        SendMessageA(w->parent, WM_PARENTNOTIFY, MAKELONG(WM_DESTROY, w->id),
                     reinterpret_cast<LPARAM>(handle));
    focus_destroyed(handle);
    if (GetCapture() == handle || is_descendant(handle, GetCapture()))
        ReleaseCapture();
    send_destroy(handle);
    // The top window alone needs unlinking; the lists that hold its descendants belong to windows
    // that destroy_tree removes.
    unlink(*w);
    destroy_tree(handle);
    notify_display(handle);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND window)
{
    return find(window) != nullptr;
}

BOOL WINAPI IsChild(HWND parent, HWND window)
{
    return is_descendant(parent, window);
}

BOOL WINAPI IsWindowVisible(HWND window)
{
    auto w = find(window);
    return w && really_visible(*w);
}

BOOL WINAPI IsWindowEnabled(HWND window)
{
    auto w = find(window);
    return w && !(w->style & WS_DISABLED);
}

// Returns whether the window was disabled before the call, not whether the call succeeded. Asking
// for the state it already has sends no messages and repaints nothing.
BOOL WINAPI EnableWindow(HWND window, BOOL enable)
{
    auto w = find_checked(window);
    if (!w)
        return FALSE;
    bool wasDisabled = (w->style & WS_DISABLED) != 0;
    if (enable && wasDisabled) {
        w->style &= ~WS_DISABLED;
        SendMessageA(window, WM_ENABLE, TRUE, 0);
        invalidate(window, nullptr, true, false);
    } else if (!enable && !wasDisabled) {
        // Sent before the style changes, so the window is still enabled while it ends a drag or
        // menu. Focus and capture are then taken away before WM_ENABLE reports the new state.
        SendMessageA(window, WM_CANCELMODE, 0, 0);
        w->style |= WS_DISABLED;
        if (GetFocus() == window || is_descendant(window, GetFocus()))
            SetFocus(nullptr);
        if (GetCapture() == window)
            ReleaseCapture();
        SendMessageA(window, WM_ENABLE, FALSE, 0);
        invalidate(window, nullptr, true, false);
    }
    return wasDisabled ? TRUE : FALSE;
}

BOOL WINAPI IsIconic(HWND window)
{
    auto w = find(window);
    return w && (w->style & WS_MINIMIZE);
}

BOOL WINAPI IsZoomed(HWND window)
{
    auto w = find(window);
    return w && (w->style & WS_MAXIMIZE);
}

HWND WINAPI GetParent(HWND window)
{
    auto w = find_checked(window);
    if (!w)
        return nullptr;
    if (w->style & WS_CHILD)
        return w->parent;
    // An overlapped window reports null even if it has an owner; GetWindow with GW_OWNER returns
    // that owner.
    return (w->style & WS_POPUP) ? w->owner : nullptr;
}

// Moves a window to the top of another parent's children, or of the top-level list when newParent
// is null. It is hidden before the move and shown again after. The style bits for child and popup
// are left as they are. The result is the old parent, so null can also mean that the window was
// top-level.
HWND WINAPI SetParent(HWND child, HWND newParent)
{
    auto w = find_checked(child);
    if (!w)
        return nullptr;
    auto p = newParent ? find_checked(newParent) : nullptr;
    if (newParent && !p)
        return nullptr;
    HWND old = w->parent;
    bool visible = (w->style & WS_VISIBLE) != 0;
    if (visible)
        ShowWindow(child, SW_HIDE);
    {
        std::lock_guard lock(state().mutex);
        // Must come before w->parent changes, since unlink uses it to pick the list. It locks the
        // state mutex again on the same thread.
        unlink(*w);
        if (p) {
            w->parent = newParent;
            p->children.insert(p->children.begin(), child);
        } else {
            w->parent = nullptr;
            state().topLevels.insert(state().topLevels.begin(), child);
        }
    }
    if (visible)
        ShowWindow(child, SW_SHOWNA);
    return old;
}

HWND WINAPI GetAncestor(HWND window, UINT flags)
{
    auto w = find_checked(window);
    if (!w)
        return nullptr;
    switch (flags) {
    case GA_PARENT:
        return w->parent;
    case GA_ROOT:
        return root_of(window);
    case GA_ROOTOWNER: {
        HWND h = root_of(window);
        // Alternates between owner and root until a root has no owner. For a button in a dialog
        // owned by a main window, the root is the dialog, its owner leads to the main window, and
        // that is returned.
        while (auto r = find(h)) {
            if (!r->owner)
                break;
            h = root_of(r->owner);
        }
        return h;
    }
    default:
        return nullptr;
    }
}

HWND WINAPI GetWindow(HWND window, UINT command)
{
    auto w = find_checked(window);
    if (!w)
        return nullptr;
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (command == GW_CHILD)
        return w->children.empty() ? nullptr : w->children.front();
    if (command == GW_OWNER)
        return w->owner;
    if (command == GW_ENABLEDPOPUP)
        return nullptr;
    const std::vector<HWND>* siblings = &s.topLevels;
    std::shared_ptr<Window> parent;
    if (w->parent) {
        parent = find(w->parent);
        if (!parent)
            return nullptr;
        siblings = &parent->children;
    }
    if (siblings->empty())
        return nullptr;
    // The lists run from the top of the z-order to the bottom. With A, B, C, the next after B is
    // C, the one before B is A, and there is none after C. A window already unlinked but not yet
    // erased is not found, so next and previous give null.
    auto it = std::find(siblings->begin(), siblings->end(), window);
    switch (command) {
    case GW_HWNDFIRST:
        return siblings->front();
    case GW_HWNDLAST:
        return siblings->back();
    case GW_HWNDNEXT:
        return it == siblings->end() || it + 1 == siblings->end() ? nullptr : *(it + 1);
    case GW_HWNDPREV:
        return it == siblings->begin() || it == siblings->end() ? nullptr : *(it - 1);
    default:
        return nullptr;
    }
}

HWND WINAPI GetTopWindow(HWND window)
{
    if (!window) {
        std::lock_guard lock(state().mutex);
        return state().topLevels.empty() ? nullptr : state().topLevels.front();
    }
    return GetWindow(window, GW_CHILD);
}

HWND WINAPI GetDesktopWindow(void)
{
    // Null stands for the desktop in this code: GetTopWindow, FindWindowExA and EnumChildWindows
    // take a null parent to mean the top-level windows.
    return nullptr;
}

HWND WINAPI FindWindowExA(HWND parent, HWND after, LPCSTR className, LPCSTR windowName)
{
    std::vector<HWND> candidates;
    {
        std::lock_guard lock(state().mutex);
        if (parent) {
            auto p = find(parent);
            if (!p)
                return nullptr;
            candidates = p->children;
        } else {
            candidates = state().topLevels;
        }
    }
    // The search begins behind the given sibling: with A, B, C and after = B, only C is tested. If
    // after is not in the list, nothing is tested and the result is null.
    bool started = after == nullptr;
    for (HWND h : candidates) {
        if (!started) {
            started = h == after;
            continue;
        }
        auto w = find(h);
        if (!w || w->destroying)
            continue;
        if (className) {
            bool match =
                IS_INTRESOURCE(className)
                    ? w->windowClass->atom == LOWORD(reinterpret_cast<uintptr_t>(className))
                    : same_name(w->windowClass->name, className);
            if (!match)
                continue;
        }
        // The title must match exactly, including case, while class names are compared without it.
        // A null class or title matches anything.
        if (windowName && w->text != windowName)
            continue;
        return h;
    }
    return nullptr;
}

HWND WINAPI FindWindowA(LPCSTR className, LPCSTR windowName)
{
    return FindWindowExA(nullptr, nullptr, className, windowName);
}

BOOL WINAPI EnumWindows(WNDENUMPROC callback, LPARAM param)
{
    if (!callback)
        return FALSE;
    std::vector<HWND> tops;
    {
        std::lock_guard lock(state().mutex);
        tops = state().topLevels;
    }
    // Works on a copy with the lock released, because the callback may create or destroy windows.
    // Those destroyed since the copy was made are skipped, and those created since are not
    // visited.
    for (HWND h : tops)
        if (IsWindow(h) && !callback(h, param))
            return FALSE;
    return TRUE;
}

namespace {

// Visits each child before that child's own children. A parent that has vanished counts as
// finished, not as a stop, so a callback may destroy the window it was given and the walk goes on
// to the next sibling. False comes back only when the callback asked to stop.
bool enum_children(HWND parent, WNDENUMPROC callback, LPARAM param)
{
    std::vector<HWND> children;
    {
        std::lock_guard lock(state().mutex);
        auto p = find(parent);
        if (!p)
            return true;
        children = p->children;
    }
    for (HWND h : children) {
        if (!IsWindow(h))
            continue;
        if (!callback(h, param))
            return false;
        if (!enum_children(h, callback, param))
            return false;
    }
    return true;
}

} // namespace

BOOL WINAPI EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM param)
{
    if (!callback)
        return FALSE;
    if (!parent)
        return EnumWindows(callback, param);
    return enum_children(parent, callback, param) ? TRUE : FALSE;
}

BOOL WINAPI EnumThreadWindows(DWORD threadId, WNDENUMPROC callback, LPARAM param)
{
    if (!callback)
        return FALSE;
    std::vector<HWND> tops;
    {
        std::lock_guard lock(state().mutex);
        for (HWND h : state().topLevels)
            if (auto w = find(h); w && w->queue->threadId == threadId)
                tops.push_back(h);
    }
    for (HWND h : tops)
        if (IsWindow(h) && !callback(h, param))
            return FALSE;
    return TRUE;
}

DWORD WINAPI GetWindowThreadProcessId(HWND window, LPDWORD processId)
{
    auto w = find_checked(window);
    if (!w)
        return 0;
    if (processId)
        *processId = static_cast<DWORD>(getpid());
    // Still readable after the thread has ended, since the window shares ownership of its queue.
    return w->queue->threadId;
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND window, int index)
{
    auto w = find_checked(window);
    if (!w)
        return 0;
    switch (index) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>((w->style & WS_CHILD) ? w->parent : w->owner);
    case GWLP_ID:
        return static_cast<LONG_PTR>(w->id);
    case GWL_STYLE:
        return static_cast<LONG>(w->style);
    case GWL_EXSTYLE:
        return static_cast<LONG>(w->exStyle);
    case GWLP_USERDATA:
        return w->userData;
    default:
        // Tries the pointer-sized value first and falls back to a LONG near the end of the extra
        // bytes. Where these are 8 and 4 bytes, index 4 of 8 extra bytes is too late for the first
        // (12 > 8) but fits the second.
        if (LONG_PTR v; get_extra(w->extra, index, &v))
            return v;
        if (LONG v; get_extra(w->extra, index, &v))
            return v;
        SetLastError(1413);
        return 0;
    }
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND window, int index, LONG_PTR value)
{
    auto w = find_checked(window);
    if (!w)
        return 0;
    LONG_PTR old = GetWindowLongPtrA(window, index);
    switch (index) {
    case GWLP_WNDPROC:
        w->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWLP_HINSTANCE:
        w->instance = reinterpret_cast<HINSTANCE>(value);
        break;
    case GWLP_HWNDPARENT:
        // A child's parent also decides which list holds it, so the change must go through
        // SetParent. An owner is a single field and needs no relinking.
        if (w->style & WS_CHILD)
            SetParent(window, reinterpret_cast<HWND>(value));
        else
            w->owner = reinterpret_cast<HWND>(value);
        break;
    case GWLP_ID:
        w->id = static_cast<UINT_PTR>(value);
        break;
    case GWL_STYLE:
    case GWL_EXSTYLE: {
        DWORD& field = index == GWL_STYLE ? w->style : w->exStyle;
        DWORD newValue = static_cast<DWORD>(value);
        // The visible bit is carried over from the current style: writing 0 to a visible window
        // leaves WS_VISIBLE set.
        if (index == GWL_STYLE) // visibility changes through ShowWindow only
            newValue = (newValue & ~WS_VISIBLE) | (w->style & WS_VISIBLE);
        // Laid out like STYLESTRUCT, old style first, because handlers read it through the
        // message's lParam. What is stored is styleNew after WM_STYLECHANGING, so a handler can
        // alter the new style before it takes effect.
        struct
        {
            DWORD styleOld;
            DWORD styleNew;
        } change{field, newValue};
        SendMessageA(window, WM_STYLECHANGING, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&change));
        field = change.styleNew;
        SendMessageA(window, WM_STYLECHANGED, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&change));
        break;
    }
    case GWLP_USERDATA:
        w->userData = value;
        break;
    default:
        if (!put_extra(w->extra, index, value) &&
            !put_extra(w->extra, index, static_cast<LONG>(value))) {
            SetLastError(1413);
            return 0;
        }
    }
    return old;
}

LONG WINAPI GetWindowLongA(HWND window, int index)
{
    // Keeps just the part that fits a LONG, so pointers such as the window procedure need the Ptr
    // form.
    return static_cast<LONG>(GetWindowLongPtrA(window, index));
}

LONG WINAPI SetWindowLongA(HWND window, int index, LONG value)
{
    return static_cast<LONG>(SetWindowLongPtrA(window, index, value));
}

WORD WINAPI GetWindowWord(HWND window, int index)
{
    auto w = find_checked(window);
    WORD v = 0;
    // An index that does not fit leaves v at 0 and sets no error, so it looks the same as a stored
    // 0.
    if (w)
        get_extra(w->extra, index, &v);
    return v;
}

BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text)
{
    if (!find_checked(window))
        return FALSE;
    // The text goes through the window procedure, which may handle it in its own way; a null text
    // is sent as an empty one.
    return SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE
                                                                                           : FALSE;
}

int WINAPI GetWindowTextA(HWND window, LPSTR text, int maxCount)
{
    if (!text || maxCount <= 0)
        return 0;
    // Done before the handle is checked, so the caller has a valid empty string even when the call
    // fails.
    text[0] = 0;
    if (!find_checked(window))
        return 0;
    return static_cast<int>(SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(maxCount),
                                         reinterpret_cast<LPARAM>(text)));
}

int WINAPI GetWindowTextLengthA(HWND window)
{
    if (!find_checked(window))
        return 0;
    return static_cast<int>(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0));
}

BOOL WINAPI SetPropA(HWND window, LPCSTR name, HANDLE data)
{
    auto w = find_checked(window);
    if (!w || !name)
        return FALSE;
    // An integer name becomes a text key, so 5 and the string "#5" name the same property. Setting
    // a name again replaces the earlier handle. GetPropA and RemovePropA must build the key in the
    // same way to find it.
    std::string key =
        IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name)) : name;
    w->props[key] = data;
    return TRUE;
}

HANDLE WINAPI GetPropA(HWND window, LPCSTR name)
{
    auto w = find(window);
    if (!w || !name)
        return nullptr;
    std::string key =
        IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name)) : name;
    auto it = w->props.find(key);
    return it == w->props.end() ? nullptr : it->second;
}

HANDLE WINAPI RemovePropA(HWND window, LPCSTR name)
{
    auto w = find(window);
    if (!w || !name)
        return nullptr;
    std::string key =
        IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name)) : name;
    auto it = w->props.find(key);
    if (it == w->props.end())
        return nullptr;
    // Handed back so that the caller can release what it refers to; nothing is freed here.
    HANDLE h = it->second;
    w->props.erase(it);
    return h;
}

} // extern "C"
