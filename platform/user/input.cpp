// Input: keyboard state, focus and activation, mouse capture, cursors, carets, and what mouse
// and keyboard input from the display (or a test) makes of messages.

#include <algorithm>
#include <atomic>
#include <cstring>

#include "display/display.h"
#include "kernel/clock.h"
#include "kinemo_testing_ui.h"
#include "user/hooks.h"
#include "user/input.h"
#include "user/user_private.h"
#include "winmodule.h"

namespace kinemo::user {

namespace {

// Turns mouse and keyboard events into window messages and keeps the state they depend on. An
// event first updates the shared cursor and key state, then finds its target through the capture,
// the window under the pointer or the focus; the resulting messages are gathered in a vector,
// which the caller posts or passes on. Focus and activation live in a thread's queue and change by
// sending messages whose handlers may change them again, so the code looks at them anew after
// sending. The caret belongs to a thread and is painted by inversion, so it must be taken away
// before its place or size changes.
struct CaretState
{
    HWND owner = nullptr;
    int width = 0;
    int height = 0;
    POINT pos{0, 0};
    // The caret shows only at 0. Starting at 1 means that a new caret needs one ShowCaret before
    // it appears.
    int hideCount = 1;
    bool drawn = false; // the caret's pixels are inverted on the window now
};
thread_local CaretState t_caret;

// The caret is drawn steady (no blinking, so that pictures of a window do not depend on time)
// by inverting its rectangle; drawing it twice takes it away.
void invert_caret()
{
    HDC dc = GetDC(t_caret.owner);
    if (!dc)
        return;
    PatBlt(dc, t_caret.pos.x, t_caret.pos.y, t_caret.width, t_caret.height, DSTINVERT);
    ReleaseDC(t_caret.owner, dc);
}

// Inverts only when the wanted state differs from drawn, because a second inversion would undo the
// first.
void show_caret_pixels(bool on)
{
    if (!t_caret.owner || on == t_caret.drawn)
        return;
    auto w = find(t_caret.owner);
    if (!w || !really_visible(*w)) {
        // A window that is gone or not visible has no caret pixels to restore, so only the flag is
        // reset.
        t_caret.drawn = false;
        return;
    }
    invert_caret();
    t_caret.drawn = on;
}

void refresh_caret()
{
    show_caret_pixels(t_caret.owner && t_caret.hideCount == 0);
}

// The last button press, kept to tell whether the next one makes a double click. wasDouble stops a
// third quick press from counting as another one.
struct ClickMemory
{
    HWND window = nullptr;
    UINT button = 0;
    uint64_t time = 0;
    POINT pos{0, 0};
    bool wasDouble = false;
};
ClickMemory g_lastClick;
HWND g_lastMouseWindow = nullptr;
std::atomic<HWND> g_foreground{nullptr}; // read by the display from other threads
std::atomic<uint64_t> g_pointerWarps{0}; // SetCursorPos calls, from any thread

// Reads the shared key state, so the event's own button must be entered first: WM_LBUTTONDOWN then
// carries MK_LBUTTON and WM_LBUTTONUP does not.
WPARAM mouse_key_flags()
{
    const BYTE* k = state().asyncKeys;
    WPARAM flags = 0;
    if (k[VK_LBUTTON] & 0x80)
        flags |= MK_LBUTTON;
    if (k[VK_RBUTTON] & 0x80)
        flags |= MK_RBUTTON;
    if (k[VK_MBUTTON] & 0x80)
        flags |= MK_MBUTTON;
    if (k[VK_SHIFT] & 0x80)
        flags |= MK_SHIFT;
    if (k[VK_CONTROL] & 0x80)
        flags |= MK_CONTROL;
    return flags;
}

// Bit 0x80 means down, and bit 0x01 flips on each change from up to down, not on repeats. From
// 0x00 a press gives 0x81, the release 0x01 and the next press 0x80.
void set_async(int vk, bool down)
{
    BYTE& k = state().asyncKeys[vk & 0xFF];
    if (down && !(k & 0x80))
        k ^= 0x01;
    k = down ? (k | 0x80) : (k & ~0x80);
}

} // namespace

// Drops what input remembers of a window that is going away. The focus and the last mouse window
// are also dropped when they lie below it. The queue and the caret are those of the calling
// thread.
void focus_destroyed(HWND window)
{
    auto q = current_queue();
    if (q->focus == window || is_descendant(window, q->focus)) {
        HWND old = q->focus;
        // Cleared before the message goes out, so that a handler asking for the focus does not get
        // the window being destroyed.
        q->focus = nullptr;
        if (IsWindow(old))
            SendMessageA(old, WM_KILLFOCUS, 0, 0);
    }
    if (q->active == window)
        q->active = nullptr;
    if (g_foreground == window)
        g_foreground = nullptr;
    if (g_lastMouseWindow == window || is_descendant(window, g_lastMouseWindow))
        g_lastMouseWindow = nullptr;
    if (g_lastClick.window == window)
        g_lastClick = ClickMemory{};
    if (t_caret.owner == window)
        t_caret = CaretState{}; // its pixels went with the window
}

bool caret_within(HWND window)
{
    return t_caret.owner && t_caret.drawn &&
           (t_caret.owner == window || is_descendant(window, t_caret.owner));
}

namespace {

void add(std::vector<MSG>& out, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Time and point stay zero here; post_all passes on only the window, the message and its two
    // parameters.
    out.push_back(MSG{window, message, wParam, lParam, 0, {}});
}

void post_all(const std::vector<MSG>& messages)
{
    for (const MSG& m : messages)
        post_input(m.hwnd, m.message, m.wParam, m.lParam);
}

} // namespace

bool cursor_hidden()
{
    return state().cursorCount < 0;
}

// Works in a fixed order: clip the point, store it, update the buttons, then look for the target.
// Finding it can send WM_NCHITTEST and call mouse hooks, so window code may run in here, while the
// resulting messages are only added to out.
void mouse_input(UINT message, POINT screen, int wheel, std::vector<MSG>& out)
{
    State& s = state();
    if (s.clipCursor) {
        // The right and bottom edges are exclusive: a clip from 0 to 100 holds the pointer to 0 to
        // 99. ClipCursor keeps the rectangle at least one wide and high, as clamp needs its bounds
        // in order.
        screen.x = std::clamp<LONG>(screen.x, s.cursorClip.left, s.cursorClip.right - 1);
        screen.y = std::clamp<LONG>(screen.y, s.cursorClip.top, s.cursorClip.bottom - 1);
    }
    s.cursor = screen;
    switch (message) {
    case WM_LBUTTONDOWN:
        set_async(VK_LBUTTON, true);
        break;
    case WM_LBUTTONUP:
        set_async(VK_LBUTTON, false);
        break;
    case WM_RBUTTONDOWN:
        set_async(VK_RBUTTON, true);
        break;
    case WM_RBUTTONUP:
        set_async(VK_RBUTTON, false);
        break;
    case WM_MBUTTONDOWN:
        set_async(VK_MBUTTON, true);
        break;
    case WM_MBUTTONUP:
        set_async(VK_MBUTTON, false);
        break;
    default:
        break;
    }
    WPARAM keys = mouse_key_flags();
    // The wheel follows the focus of the foreground window's thread, not the pointer, and falls
    // back to the foreground window itself. The position stays in screen coordinates, and a turn
    // of -120 travels in the high word as 0xFF88.
    if (message == WM_MOUSEWHEEL) {
        // The foreground window may be going away on its own thread.
        HWND top = g_foreground;
        auto t = top ? find(top) : nullptr;
        HWND target = t && t->queue ? t->queue->focus : nullptr;
        if (!target && t)
            target = top;
        if (target)
            add(out, target, WM_MOUSEWHEEL, MAKELONG(keys, static_cast<WORD>(wheel)),
                MAKELONG(screen.x, screen.y));
        return;
    }
    // A capturing window gets the event wherever the pointer is, without the disabled check or the
    // hit test below.
    HWND target = s.capture;
    LRESULT hit = HTCLIENT;
    if (!target) {
        target = WindowFromPoint(screen);
        if (!target)
            return;
        HWND top = root_of(target);
        auto t = find(top);
        if (t && (t->style & WS_DISABLED)) {
            // A window disabled by a modal loop takes no mouse input; the thread's mouse hook
            // still sees it (a popup closes on a press on its disabled owner).
            if (message != WM_MOUSEMOVE && hooks_installed()) {
                MOUSEHOOKSTRUCT mhs{screen, target, static_cast<UINT>(HTERROR), 0};
                call_hooks(WH_MOUSE, HC_ACTION, message, reinterpret_cast<LPARAM>(&mhs));
            }
            return;
        }
        hit = SendMessageA(target, WM_NCHITTEST, 0, MAKELONG(screen.x, screen.y));
    }
    // Looked up only now, since the hit test ran window code that may have destroyed the target.
    auto w = find(target);
    if (!w)
        return;
    // The request for WM_MOUSELEAVE is good for one message: the flag is cleared as it is added,
    // and the window has to ask again through TrackMouseEvent. It comes ahead of the new window's
    // own message.
    if (g_lastMouseWindow && g_lastMouseWindow != target) {
        if (auto last = find(g_lastMouseWindow); last && last->trackLeave) {
            last->trackLeave = false;
            add(out, g_lastMouseWindow, WM_MOUSELEAVE, 0, 0);
        }
    }
    g_lastMouseWindow = target;

    bool down = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
    if (down) {
        uint64_t now = kinemo::kernel::current_clock().now_milliseconds();
        int cx = GetSystemMetrics(SM_CXDOUBLECLK) / 2, cy = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        // The window's class must ask for double clicks, and the same button must go down again on
        // the same window, in time and near the first place. The metrics are full widths, so with
        // a width of 4 the press may be at most 2 pixels off to either side.
        bool isDouble = (w->windowClass->style & CS_DBLCLKS) && g_lastClick.window == target &&
                        g_lastClick.button == message && !g_lastClick.wasDouble &&
                        now - g_lastClick.time <= GetDoubleClickTime() &&
                        std::abs(screen.x - g_lastClick.pos.x) <= cx &&
                        std::abs(screen.y - g_lastClick.pos.y) <= cy;
        // Stored before message changes, so it holds the plain press. Of four quick presses the
        // second and fourth are double clicks: the third is refused by wasDouble and stored as a
        // single one.
        g_lastClick = ClickMemory{target, message, now, screen, isDouble};
        // The distance from press to double click is 2 for each of the three buttons, so the left
        // button's constants serve them all.
        if (isDouble)
            message += WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
    }
    if (hit != HTCLIENT && !s.capture) {
        // The non-client messages follow the same order as the client ones: WM_LBUTTONDOWN is
        // 0x0201 - 0x0200 + 0x00A0 = 0x00A1, WM_NCLBUTTONDOWN. They carry the hit code in place of
        // the key flags and keep screen coordinates.
        UINT nc = message - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
        add(out, target, nc, static_cast<WPARAM>(hit), MAKELONG(screen.x, screen.y));
        return;
    }
    // With a capture the point may lie left of or above the client area. The WORD cast keeps the
    // low 16 bits, so -5 is packed as 0xFFFB and GET_X_LPARAM reads -5 again.
    POINT origin = client_to_screen_offset(*w);
    add(out, target, message, keys,
        MAKELONG(static_cast<WORD>(screen.x - origin.x), static_cast<WORD>(screen.y - origin.y)));
}

void key_input(int vk, bool down, std::vector<MSG>& out)
{
    vk &= 0xFF;
    // Has to be read before set_async marks the key as down, or each press would look like a
    // repeat.
    bool repeat = down && (state().asyncKeys[vk] & 0x80);
    set_async(vk, down);
    // The left and right keys also move the common key, which the mouse flags and the Alt test
    // below read.
    if (vk == VK_LSHIFT || vk == VK_RSHIFT)
        set_async(VK_SHIFT, down);
    if (vk == VK_LCONTROL || vk == VK_RCONTROL)
        set_async(VK_CONTROL, down);
    if (vk == VK_LMENU || vk == VK_RMENU)
        set_async(VK_MENU, down);
    bool alt = (state().asyncKeys[VK_MENU] & 0x80) != 0;
    HWND top = g_foreground;
    auto t = find(top);
    if (!t)
        return;
    HWND target = t->queue->focus ? t->queue->focus : top;
    // Releasing Alt itself is a system key too, as the platform reports it.
    bool altKey = vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU;
    // A press of Alt already finds alt set by the lines above, but its release finds it cleared,
    // hence the extra test. With no focus the foreground window gets the key, as a system key too.
    bool sys = alt || (!t->queue->focus) || (altKey && !down);
    UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    // The repeat count is 1, and bits 16 to 23 hold the virtual key, not a hardware scan code.
    // Without Alt, 'A' (0x41) gives 0x00410001 when pressed, 0x40410001 while held and 0xC0410001
    // when released.
    LPARAM l = 1 | (static_cast<LPARAM>(vk) << 16);
    if (alt)
        l |= 1 << 29;
    if (repeat)
        l |= 1 << 30;
    if (!down)
        l |= static_cast<LPARAM>(0xC0000000u);
    add(out, target, message, static_cast<WPARAM>(vk), l);
}

// The character is taken as it is, without touching the key state or going through
// TranslateMessage.
void char_input(unsigned char c, std::vector<MSG>& out)
{
    HWND top = g_foreground;
    auto t = find(top);
    if (!t)
        return;
    HWND target = t->queue && t->queue->focus ? t->queue->focus : top;
    add(out, target, WM_CHAR, c, 1);
}

uint64_t pointer_warps()
{
    return g_pointerWarps.load();
}

uint64_t count_pointer_warp()
{
    return ++g_pointerWarps;
}

void raw_input_messages(const RawInput& event, std::vector<MSG>& out)
{
    switch (event.kind) {
    case RawInputKind::mouse:
        // A move stamped 3 is dropped once the count is 4. Button and wheel events are kept
        // however old they are, and so are moves without a stamp.
        if (event.message == WM_MOUSEMOVE && event.warp != RawInput::kUnstamped &&
            event.warp < g_pointerWarps.load())
            break; // read before the pointer was last moved: it would take the cursor back
        mouse_input(event.message, event.screen, event.wheel, out);
        break;
    case RawInputKind::key:
        key_input(event.virtual_key, event.down, out);
        break;
    case RawInputKind::character:
        char_input(event.character, out);
        break;
    }
}

// Posts to the queues at once what raw_input_messages would hand back to its caller.
void deliver_mouse(UINT message, POINT screen, int wheel)
{
    std::vector<MSG> messages;
    mouse_input(message, screen, wheel, messages);
    post_all(messages);
}

void deliver_key(int vk, bool down)
{
    std::vector<MSG> messages;
    key_input(vk, down, messages);
    post_all(messages);
}

void deliver_char(unsigned char c)
{
    std::vector<MSG> messages;
    char_input(c, messages);
    post_all(messages);
}

// The character a key gives on a US keyboard; 0 for none.
int key_to_char(int vk, bool shift, bool caps, bool control)
{
    if (vk >= 'A' && vk <= 'Z') {
        // Control wins over Shift and Caps Lock: Control with 'C' gives 3 in either case.
        if (control)
            return vk - 'A' + 1;
        // Shift and Caps Lock cancel each other out for letters; the other keys ignore Caps Lock.
        return (shift != caps) ? vk : vk - 'A' + 'a';
    }
    if (control)
        return 0;
    // The digit is the index into the shifted characters: Shift with '2' reads index 2, '@'.
    if (vk >= '0' && vk <= '9')
        return shift ? ")!@#$%^&*("[vk - '0'] : vk;
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return '0' + vk - VK_NUMPAD0;
    struct Pair
    {
        int vk;
        char plain;
        char shifted;
    };
    static constexpr Pair kKeys[] = {
        {VK_SPACE, ' ', ' '},     {VK_RETURN, '\r', '\r'},
        {VK_BACK, 8, 8},          {VK_TAB, 9, 9},
        {VK_ESCAPE, 27, 27},      {VK_OEM_1, ';', ':'},
        {VK_OEM_PLUS, '=', '+'},  {VK_OEM_COMMA, ',', '<'},
        {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PERIOD, '.', '>'},
        {VK_OEM_2, '/', '?'},     {VK_OEM_3, '`', '~'},
        {VK_OEM_4, '[', '{'},     {VK_OEM_5, '\\', '|'},
        {VK_OEM_6, ']', '}'},     {VK_OEM_7, '\'', '"'},
        {VK_MULTIPLY, '*', '*'},  {VK_ADD, '+', '+'},
        {VK_SUBTRACT, '-', '-'},  {VK_DECIMAL, '.', '.'},
        {VK_DIVIDE, '/', '/'},
    };
    for (const Pair& p : kKeys)
        if (p.vk == vk)
            return shift ? p.shifted : p.plain;
    return 0;
}

// Runs key_to_char backwards by trying each key plain and then shifted, with Control and Caps Lock
// off. The first match wins, and the outputs are left alone when there is none.
bool char_to_key(char c, int* vk, bool* shift)
{
    for (int k = 1; k < 256; ++k) {
        for (int s = 0; s < 2; ++s) {
            // The numeric pad comes before the punctuation keys: without this, '+' would be found
            // at VK_ADD (0x6B) and not as Shift with VK_OEM_PLUS (0xBB).
            if (k >= VK_NUMPAD0 && k <= VK_DIVIDE)
                continue;
            if (key_to_char(k, s != 0, false, false) == static_cast<unsigned char>(c)) {
                *vk = k;
                *shift = s != 0;
                return true;
            }
        }
    }
    return false;
}

} // namespace kinemo::user

namespace kinemo::testing {

// Writes the field directly: no message is sent, nothing is activated and the window is not
// checked.
void SetFocusForTesting(HWND window)
{
    kinemo::user::current_queue()->focus = window;
}

// Sets the thread's table and the shared one, so that GetKeyState and GetAsyncKeyState agree. The
// toggle bit stays as it was.
void SetKeyStateForTesting(int virtualKey, bool down)
{
    auto q = kinemo::user::current_queue();
    BYTE& k = q->keys[virtualKey & 0xFF];
    k = down ? (k | 0x80) : (k & ~0x80);
    BYTE& a = kinemo::user::state().asyncKeys[virtualKey & 0xFF];
    a = down ? (a | 0x80) : (a & ~0x80);
}

} // namespace kinemo::testing

using namespace kinemo::user;

extern "C" {

// Reads the table of the thread's queue, not the shared one that input events update. The down bit
// moves to the sign, so callers can test for a value below zero; bit 0 is the toggle.
SHORT WINAPI GetKeyState(int vk)
{
    BYTE k = current_queue()->keys[vk & 0xFF];
    return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

SHORT WINAPI GetAsyncKeyState(int vk)
{
    BYTE k = state().asyncKeys[vk & 0xFF];
    return static_cast<SHORT>((k & 0x80) ? 0x8000 : 0);
}

BOOL WINAPI GetKeyboardState(PBYTE keys)
{
    if (!keys)
        return FALSE;
    std::memcpy(keys, current_queue()->keys, 256);
    return TRUE;
}

BOOL WINAPI TranslateMessage(const MSG* msg)
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool control = GetKeyState(VK_CONTROL) < 0;
    bool caps = (GetKeyState(VK_CAPITAL) & 1) != 0;
    int c = key_to_char(static_cast<int>(msg->wParam), shift, caps, control);
    if (!c)
        return FALSE;
    // Posted, not sent, so the character arrives as a message of its own, with the repeat count
    // and flags of its key.
    PostMessageA(msg->hwnd, msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR,
                 static_cast<WPARAM>(c), msg->lParam);
    return TRUE;
}

HWND WINAPI GetFocus(void)
{
    return current_queue()->focus;
}

// Activates the window's root if needed, then tells the old window and the new one. Returns the
// previous focus, or null when the window belongs to another thread or when it or a parent is
// disabled.
HWND WINAPI SetFocus(HWND window)
{
    auto q = current_queue();
    HWND old = q->focus;
    if (window) {
        auto w = find_checked(window);
        if (!w || w->queue != q)
            return nullptr;
        // A window inside a disabled or hidden parent chain cannot take the focus.
        for (auto p = w; p; p = p->parent ? find(p->parent) : nullptr)
            if (p->style & WS_DISABLED)
                return nullptr;
        HWND top = root_of(window);
        if (q->active != top)
            SetActiveWindow(top);
    }
    if (old == window)
        return old;
    if (old && IsWindow(old)) {
        // No window has the focus while the old one handles WM_KILLFOCUS.
        q->focus = nullptr;
        SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    }
    // That handler may have destroyed the new window, which then must not become the focus.
    if (window && !IsWindow(window))
        return old;
    q->focus = window;
    if (window)
        SendMessageA(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND WINAPI GetActiveWindow(void)
{
    return current_queue()->active;
}

HWND WINAPI SetActiveWindow(HWND window)
{
    auto q = current_queue();
    HWND old = q->active;
    if (window) {
        // Only top-level windows are activated; a child stands for its root.
        window = root_of(window);
        auto w = find(window);
        if (!w || w->queue != q)
            return nullptr;
    }
    if (old == window)
        return old;
    if (old && IsWindow(old)) {
        // The old window hears of its loss first, while the queue still names it as active.
        SendMessageA(old, WM_NCACTIVATE, FALSE, 0);
        SendMessageA(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(window));
    }
    // Set before the new window is told: SetFocus, called below or by a handler, then finds this
    // root active and does not come back here.
    q->active = window;
    if (window) {
        // Key, character and wheel input start from this window, so activation is what directs
        // them here.
        g_foreground = window;
        // Raises the window without moving or sizing it; SWP_NOACTIVATE keeps the call from
        // starting another activation.
        SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SendMessageA(window, WM_NCACTIVATE, TRUE, 0);
        SendMessageA(window, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
        // The handlers may have activated another window or placed the focus themselves. The
        // window takes it only if it is still active and the focus lies outside it; dialogs are
        // left out.
        if (q->active == window && (!q->focus || root_of(q->focus) != window) && !is_dialog(window))
            SetFocus(window);
    } else if (q->focus) {
        SetFocus(nullptr);
    }
    return old;
}

HWND WINAPI GetForegroundWindow(void)
{
    return g_foreground;
}

BOOL WINAPI SetForegroundWindow(HWND window)
{
    // A null return can mean a failure or that no window was active before, so the second test
    // looks at the outcome.
    return SetActiveWindow(window) != nullptr || GetActiveWindow() == root_of(window);
}

HWND WINAPI GetCapture(void)
{
    return state().capture;
}

HWND WINAPI SetCapture(HWND window)
{
    HWND old = state().capture;
    if (window && !IsWindow(window))
        return nullptr;
    // Stored before the display and the old window are told, so that a handler asking for the
    // capture sees the new owner. Capturing the same window again tells neither of them.
    state().capture = window;
    if (old != window)
        kinemo::display::current().capture_changed(window);
    if (old && old != window && IsWindow(old))
        SendMessageA(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
    return old;
}

BOOL WINAPI ReleaseCapture(void)
{
    HWND old = state().capture;
    // Cleared first, so that a WM_CAPTURECHANGED handler which releases again finds nothing to
    // release and the calls do not go round in circles.
    state().capture = nullptr;
    if (old)
        kinemo::display::current().capture_changed(nullptr);
    if (old && IsWindow(old))
        SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

BOOL WINAPI GetCursorPos(LPPOINT point)
{
    if (!point)
        return FALSE;
    *point = state().cursor;
    return TRUE;
}

BOOL WINAPI ClipCursor(const RECT* rect)
{
    State& s = state();
    s.clipCursor = rect != nullptr;
    if (rect) {
        // An empty rectangle still holds one point, so that clamping to it has an answer.
        s.cursorClip = *rect;
        // An empty {10, 10, 10, 10} becomes {10, 10, 11, 11}, which holds the pointer at 10, 10.
        s.cursorClip.right = std::max(s.cursorClip.right, s.cursorClip.left + 1);
        s.cursorClip.bottom = std::max(s.cursorClip.bottom, s.cursorClip.top + 1);
    }
    // A screen confines its pointer too, for the window taking the input meanwhile.
    HWND top = s.capture ? s.capture : GetActiveWindow();
    if (!top)
        top = g_foreground;
    kinemo::display::current().clip_pointer(rect, top ? root_of(top) : nullptr);
    return TRUE;
}

BOOL WINAPI GetClipCursor(LPRECT rect)
{
    if (!rect)
        return FALSE;
    State& s = state();
    if (s.clipCursor) {
        *rect = s.cursorClip;
    } else {
        *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    return TRUE;
}

int WINAPI ShowCursor(BOOL show)
{
    State& s = state();
    const bool wasHidden = s.cursorCount < 0;
    s.cursorCount += show ? 1 : -1;
    // Only the step between 0 and -1 changes what is seen; going from 1 to 0 or from -1 to -2
    // tells the display nothing.
    if (wasHidden != (s.cursorCount < 0)) {
        // The screen hides or shows its cursor now, not at the next move.
        HWND under = s.capture ? s.capture : WindowFromPoint(s.cursor);
        if (under)
            kinemo::display::current().cursor_changed(root_of(under));
    }
    return s.cursorCount;
}

HCURSOR WINAPI SetCursor(HCURSOR cursor)
{
    HCURSOR old = state().currentCursor;
    state().currentCursor = cursor;
    return old;
}

HCURSOR WINAPI GetCursor(void)
{
    return state().currentCursor;
}

BOOL WINAPI DestroyCursor(HCURSOR)
{
    return TRUE;
}

BOOL WINAPI DestroyIcon(HICON)
{
    return TRUE;
}

BOOL WINAPI DrawIcon(HDC dc, int x, int y, HICON icon)
{
    // The system icons of message boxes, drawn as the classic shapes.
    uintptr_t id = reinterpret_cast<uintptr_t>(icon) - 0x7800000;
    COLORREF fill = RGB(255, 255, 255), ink = RGB(0, 0, 0);
    // Stays 0 for an icon that is not listed below, which then shows as a white circle without a
    // character.
    char glyph = 0;
    switch (id) {
    case 32513:
        fill = RGB(255, 0, 0);
        ink = RGB(255, 255, 255);
        glyph = 'X';
        break;
    case 32514:
        fill = RGB(255, 255, 255);
        ink = RGB(0, 0, 255);
        glyph = '?';
        break;
    case 32515:
        fill = RGB(255, 255, 0);
        ink = RGB(0, 0, 0);
        glyph = '!';
        break;
    case 32516:
        fill = RGB(255, 255, 255);
        ink = RGB(0, 0, 255);
        glyph = 'i';
        break;
    default:
        glyph = 0;
        break;
    }
    HBRUSH brush = CreateSolidBrush(fill);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    Ellipse(dc, x + 1, y + 1, x + 31, y + 31);
    // The old pen and brush go back first, because a brush should not be deleted while it is
    // selected into a DC.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
    if (glyph) {
        HFONT font = CreateFontA(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
        HGDIOBJ old = SelectObject(dc, font);
        // Lets the fill of the circle show around the character instead of a box in the background
        // colour.
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, ink);
        RECT r{x, y, x + 32, y + 32};
        char text[2] = {glyph, 0};
        DrawTextA(dc, text, 1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SelectObject(dc, old);
        DeleteObject(font);
    }
    return TRUE;
}

BOOL WINAPI TrackMouseEvent(LPTRACKMOUSEEVENT track)
{
    if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT))
        return FALSE;
    // A query answers in the caller's own structure: the flags come back as 0 when no leave
    // message is pending.
    if (track->dwFlags & TME_QUERY) {
        track->dwFlags = 0;
        if (auto w = find(g_lastMouseWindow); w && w->trackLeave) {
            track->dwFlags = TME_LEAVE;
            track->hwndTrack = g_lastMouseWindow;
        }
        return TRUE;
    }
    auto w = find_checked(track->hwndTrack);
    if (!w)
        return FALSE;
    // The request is a flag on the window, which mouse_input turns into WM_MOUSELEAVE when the
    // mouse reaches another window; TME_CANCEL withdraws it.
    if (track->dwFlags & TME_LEAVE)
        w->trackLeave = !(track->dwFlags & TME_CANCEL);
    return TRUE;
}

BOOL WINAPI DragDetect(HWND window, POINT point)
{
    // Looks at the mouse input already queued: a move beyond the drag distance before the
    // button goes up starts a drag.
    POINT screen = point;
    // Both points are compared in screen coordinates, since the queued moves may belong to
    // different windows.
    ClientToScreen(window, &screen);
    MSG msg;
    // Does not wait for more input: an empty queue ends the loop with FALSE. The messages looked
    // at are taken off the queue.
    while (PeekMessageA(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
        if (msg.message == WM_LBUTTONUP)
            return FALSE;
        if (msg.message == WM_MOUSEMOVE) {
            POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
            ClientToScreen(msg.hwnd, &p);
            // With a drag width of 4, a move of 2 is not yet a drag and a move of 3 is.
            if (std::abs(p.x - screen.x) > GetSystemMetrics(SM_CXDRAG) / 2 ||
                std::abs(p.y - screen.y) > GetSystemMetrics(SM_CYDRAG) / 2)
                return TRUE;
        }
    }
    return FALSE;
}

BOOL WINAPI CreateCaret(HWND window, HBITMAP, int width, int height)
{
    if (!find_checked(window))
        return FALSE;
    // The old caret is taken away while its place and size are still known; the assignment below
    // overwrites them. A width or height of 0 becomes that of a window border.
    show_caret_pixels(false);
    t_caret = CaretState{window,
                         width ? width : GetSystemMetrics(SM_CXBORDER),
                         height ? height : GetSystemMetrics(SM_CYBORDER),
                         {0, 0},
                         1,
                         false};
    return TRUE;
}

BOOL WINAPI DestroyCaret(void)
{
    show_caret_pixels(false);
    t_caret = CaretState{};
    return TRUE;
}

BOOL WINAPI ShowCaret(HWND window)
{
    if (!t_caret.owner || (window && window != t_caret.owner))
        return FALSE;
    // Stops at 0, so extra calls are not saved up against a later HideCaret, while two calls of
    // HideCaret need two of ShowCaret.
    if (t_caret.hideCount > 0)
        --t_caret.hideCount;
    refresh_caret();
    return TRUE;
}

BOOL WINAPI HideCaret(HWND window)
{
    if (!t_caret.owner || (window && window != t_caret.owner))
        return FALSE;
    ++t_caret.hideCount;
    refresh_caret();
    return TRUE;
}

BOOL WINAPI SetCaretPos(int x, int y)
{
    if (!t_caret.owner)
        return FALSE;
    // Remembered so that a caret hidden at the moment moves without appearing. The inversion must
    // be undone at the old place before pos changes.
    bool was = t_caret.drawn;
    show_caret_pixels(false);
    t_caret.pos = POINT{x, y};
    if (was)
        show_caret_pixels(true);
    return TRUE;
}

UINT WINAPI GetCaretBlinkTime(void)
{
    return 530;
}

BOOL WINAPI GetCaretPos(LPPOINT point)
{
    if (!point)
        return FALSE;
    *point = t_caret.pos;
    return TRUE;
}

BOOL WINAPI MessageBeep(UINT)
{
    return TRUE;
}

} // extern "C"
