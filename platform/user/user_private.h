#pragma once
// The window room's private model: classes, windows, per-thread queues and timers. One
// recursive mutex guards the window table and the tree; it is never held while a window
// procedure runs or a thread waits.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gdi/region.h"
#include "user/input.h"
#include "windef.h"
#include "wingdi.h"
#include "winuser.h"

namespace kinemo::gdi {
struct Surface;
}

namespace kinemo::user {

struct WindowClass
{
    std::string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int classExtra = 0;
    int windowExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON smallIcon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::string menuName;
    WORD menuId = 0; // a menu named by number
    std::vector<uint8_t> extra;
    bool system = false; // the built-in classes, found from any instance
};

struct Timer
{
    HWND window = nullptr;
    UINT_PTR id = 0;
    UINT interval = 0;
    uint64_t due = 0;
    uint64_t order = 0; // SetTimer order, for timers due at the same time
    TIMERPROC proc = nullptr;
};

struct Queue;

// A message sent to a window of another thread; the sender waits until done.
struct SentMessage
{
    HWND window = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    bool done = false;
    bool abandoned = false; // the sender stopped waiting (timed out)
    std::shared_ptr<Queue> sender;
};

// One entry of a thread's input, in the order it came: a message to take; raw input from the
// desktop, turned into messages once everything before it was taken; or work to run then.
struct InputEntry
{
    MSG msg{};
    std::optional<RawInput> raw;
    std::function<void()> work;
};

struct Queue
{
    std::mutex mutex;
    std::condition_variable wake;
    DWORD threadId = 0;
    std::deque<MSG> posted;
    std::deque<InputEntry> input;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::vector<Timer> timers;
    uint64_t timerOrder = 0;
    bool quit = false;
    int quitCode = 0;
    bool signalled = false; // something arrived since the thread last looked
    bool alive = true;

    // Touched by the owning thread only.
    HWND focus = nullptr;
    HWND active = nullptr;
    MSG current{};            // the message being handled, for GetMessagePos/Time
    int inSend = 0;           // depth of messages sent from other threads being handled
    uint64_t sentHandled = 0; // how many messages from other threads were handled
    std::vector<std::shared_ptr<SentMessage>> handling; // being handled now, innermost last
    BYTE keys[256] = {};         // key state as of the last input message retrieved
    bool preparingInput = false; // raw input at the front is being made into messages

    void signal();
};

struct ScrollBarState
{
    int min = 0;
    int max = 100;
    UINT page = 0;
    int pos = 0;
    int trackPos = 0;
    bool enabled = true;
};

// State of a built-in control class, owned by its window.
struct ControlState
{
    virtual ~ControlState() = default;
};

// The dialog manager's state of a dialog window.
struct DialogState
{
    DLGPROC proc = nullptr;
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
    HFONT font = nullptr;
    bool ownsFont = false;
    int baseX = 8;
    int baseY = 16;
    UINT defId = 0;
    HWND savedFocus = nullptr;
};

struct Window
{
    HWND handle = nullptr;
    std::shared_ptr<WindowClass> windowClass;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string text;
    HWND parent = nullptr;      // children only
    HWND owner = nullptr;       // top-level windows only
    std::vector<HWND> children; // z-order, topmost first; creation order for new children
    UINT_PTR id = 0;
    HMENU menu = nullptr;
    HINSTANCE instance = nullptr;
    RECT rect{};   // the window rectangle: parent client coordinates (screen for top-level)
    RECT client{}; // the client area in window coordinates
    std::vector<uint8_t> extra;
    LONG_PTR userData = 0;
    std::shared_ptr<Queue> queue;

    gdi::Region update; // client coordinates
    bool erase = false;
    bool frameDirty = false;
    bool internalPaint = false;
    std::shared_ptr<gdi::Surface> surface; // top-level windows
    std::map<std::string, HANDLE> props;
    ScrollBarState scroll[2];
    HFONT font = nullptr;
    HCURSOR cursorSet = nullptr;
    std::unique_ptr<ControlState> control;
    std::unique_ptr<DialogState> dialog;
    bool destroying = false;
    bool created = false;
    bool trackLeave = false;
};

struct State
{
    std::recursive_mutex mutex;
    std::map<uintptr_t, std::shared_ptr<Window>> windows;
    std::vector<HWND> topLevels; // z-order, topmost first
    std::vector<std::shared_ptr<WindowClass>> classes;
    std::map<DWORD, std::weak_ptr<Queue>> queues;
    uintptr_t nextHandle = 0x10010;
    ATOM nextAtom = 0xC000;
    HWND capture = nullptr;
    POINT cursor{0, 0};
    HCURSOR currentCursor = nullptr;
    int cursorCount = 0;
    BYTE asyncKeys[256] = {};
    bool clipCursor = false;
    RECT cursorClip{};
};

State& state();
std::shared_ptr<Window> find(HWND window);
std::shared_ptr<Window> find_checked(HWND window); // sets ERROR_INVALID_WINDOW_HANDLE
std::shared_ptr<Queue> current_queue();
DWORD current_thread_id();
void register_builtin_classes();
ATOM register_class(const WNDCLASSEXA& windowClass, bool system);

// Relations and coordinates.
HWND root_of(HWND window);
bool is_descendant(HWND ancestor, HWND window);
bool really_visible(const Window& window);
POINT client_to_screen_offset(const Window& window);
POINT window_to_screen_offset(const Window& window);
RECT client_rect_of(const Window& window); // (0, 0, width, height)

// The work area of the one monitor (monitor.cpp), screen coordinates.
RECT work_area();

// Non-client geometry: the insets of frame, caption and scroll bars for a style.
RECT nonclient_insets(DWORD style, DWORD exStyle, bool hasMenu);
void recalc_client(Window& window);

// Messages.
LRESULT call_window_proc(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void post_input(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void wake_all_queues();

// Input: what a piece of input makes, each message for its own window (of any thread), in
// screen coordinates; the deliver_ forms queue the messages at once (tests, SetCursorPos).
void mouse_input(UINT message, POINT screen, int wheel, std::vector<MSG>& out);
void key_input(int virtualKey, bool down, std::vector<MSG>& out);
void char_input(unsigned char c, std::vector<MSG>& out);
void raw_input_messages(const RawInput& event, std::vector<MSG>& out);
void deliver_mouse(UINT message, POINT screen, int wheel);
// SetCursorPos: one more pointer warp, its number returned (pointer_warps() of input.h).
uint64_t count_pointer_warp();
void deliver_key(int virtualKey, bool down);
void deliver_char(unsigned char c);
// The character a key gives on a US keyboard (0: none), and the key that gives a character.
int key_to_char(int virtualKey, bool shift, bool caps, bool control);
bool char_to_key(char c, int* virtualKey, bool* shift);

// Painting.
void invalidate(HWND window, const gdi::Region* region, bool erase, bool children);
// Invalidates the visible children under an area of parent's client area.
void invalidate_children(const Window& parent, const gdi::Region& area, bool erase);
void invalidate_frame(HWND window);
void ensure_surface(Window& top);
bool paint_pending(const Window& window);
void draw_nonclient(HWND window);
void notify_display(HWND window);
void install_dc_provider();
// Draws a scroll bar (of a window or a scroll-bar control) in the classic look.
void draw_scroll_bar(HDC dc, const RECT& area, bool vertical, const ScrollBarState& bar,
                     bool enabled);

// Focus and activation, kept per thread.
void focus_destroyed(HWND window);
// A window that owns the clipboard renders what it still owes before it goes.
void clipboard_owner_destroying(HWND window);
// A destroyed window's drop target is let go.
void drop_target_destroyed(HWND window);
// The drag loop's default cursors, drawn here.
enum class DragCursor
{
    copy,
    move,
};
HCURSOR drag_cursor(DragCursor kind);
// The caret is shown on window or one of its descendants.
bool caret_within(HWND window);

// The dialog manager, for DefWindowProc and the controls.
bool is_dialog(HWND window);
void controls_init();

// Per window message log for tests.
void log_message(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool posted);

} // namespace kinemo::user
