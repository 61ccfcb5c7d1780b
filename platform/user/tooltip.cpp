// Tooltips: a topmost tool window that shows a tool's text when the mouse rests on the tool.
// Mouse messages reach it relayed (TTM_RELAYEVENT) or through the tool window, which it
// subclasses for TTF_SUBCLASS tools. Text comes from the tool, a string resource, or the tool's
// window on request (TTN_GETDISPINFOA). Delays run on the layer's clock, so a virtual clock
// steps them in tests.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "commctrl.h"
#include "user/controls.h"
#include "winmodule.h"

namespace kinemo::user {

namespace {

// Names of the two window properties on a hooked tool window: the procedure that subclass_proc
// replaced, and the tip that gets the relayed messages. subclass sets both, and both are removed
// together.
constexpr const char* kSubclassProc = "Kinemo.ToolTip.Proc";
constexpr const char* kSubclassTip = "Kinemo.ToolTip";
// Both timers run on the tip window and fire once in effect: SetTimer repeats until killed, so
// on_timer and hide kill them.
constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;

// One registered tool. The pair hwnd and id is its key, so two tools may share either value but
// not both. Its text has one of three sources: the tool's window if callback is set, a string
// resource if resource is set, otherwise the text member.
struct Tool
{
    UINT flags = 0;
    HWND hwnd = nullptr;
    // With TTF_IDISHWND this holds a window handle and that whole window is the tool; rect then
    // plays no part in hit testing.
    UINT_PTR id = 0;
    RECT rect{};
    HINSTANCE instance = nullptr;
    bool callback = false;
    bool resource = false;
    UINT resourceId = 0;
    std::string text;
    LPARAM param = 0;
};

// State of one tip window. current is an index into tools, with -1 for none, so code that erases a
// tool must correct it. Tracking and TTM_POPUP can set it as well as the mouse.
struct TipState : ControlState
{
    std::vector<Tool> tools;
    bool active = true;
    int current = -1; // the tool under the mouse
    bool shown = false;
    bool suppressed = false; // a click hid the tip until the mouse leaves the tool
    bool tracking = false;   // TTM_TRACKACTIVATE
    POINT trackAt{0, 0};
    POINT lastMouse{0, 0}; // screen
    // Delays in milliseconds. initial applies when no tip was up, reshow when the mouse comes
    // straight from a tool whose tip was showing, and autopop is how long a tip stays.
    UINT initial = 500;
    UINT autopop = 5000;
    UINT reshow = 100;
    // Zero or less means no wrapping: measure and paint ask for DT_WORDBREAK only when the width
    // is positive.
    int maxWidth = -1;
    // CLR_INVALID stands for the system's tooltip colour, which is looked up at each paint or
    // query and so follows a change of system colours.
    COLORREF background = CLR_INVALID;
    COLORREF foreground = CLR_INVALID;
    // The text as last fetched. paint draws this copy, so a repaint sends no request to the tool's
    // window.
    std::string shownText;
};

// The window whose client area a tool covers.
HWND tool_window(const Tool& t)
{
    return (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd;
}

// There is at most one match, because on_add_tool overwrites a tool that has the same key instead
// of adding a second.
int find_tool(const TipState& s, HWND hwnd, UINT_PTR id)
{
    for (size_t i = 0; i < s.tools.size(); ++i)
        if (s.tools[i].hwnd == hwnd && s.tools[i].id == id)
            return static_cast<int>(i);
    return -1;
}

// Accepts a structure that ends just before lParam. Code that reads or writes lParam must
// therefore check cbSize again, as fill_info does.
bool valid_info(const TOOLINFOA* info)
{
    return info && info->cbSize >= offsetof(TOOLINFOA, lParam);
}

// The pointer may be a marker instead of a string, so the callback value, null and a packed
// resource id are sorted out before anything is read through it. MAKEINTRESOURCE(101), for
// example, sets resource, gives resourceId 101 and leaves text empty. A real string is copied, so
// the caller may free its buffer afterwards.
void set_text(Tool& t, LPSTR text, HINSTANCE instance)
{
    t.callback = text == LPSTR_TEXTCALLBACKA;
    t.resource = !t.callback && text && IS_INTRESOURCE(text);
    t.resourceId = t.resource ? static_cast<UINT>(reinterpret_cast<uintptr_t>(text)) : 0;
    t.instance = instance;
    t.text = (!t.callback && !t.resource && text) ? text : "";
}

// Writes a tool into the caller's structure, whose cbSize decides whether lParam may be written.
// With copyText false the caller's lpszText is left untouched.
void fill_info(const Tool& t, TOOLINFOA* info, bool copyText)
{
    info->uFlags = t.flags;
    info->hwnd = t.hwnd;
    info->uId = t.id;
    info->rect = t.rect;
    info->hinst = t.instance;
    if (info->cbSize >= offsetof(TOOLINFOA, lpReserved))
        info->lParam = t.param;
    if (!copyText)
        return;
    // The marker goes back, not the fetched text, so a caller that reads a tool, edits it and
    // sends it to TTM_SETTOOLINFOA keeps it a callback tool.
    if (t.callback) {
        info->lpszText = LPSTR_TEXTCALLBACKA;
    } else if (info->lpszText && info->lpszText != LPSTR_TEXTCALLBACKA &&
               !IS_INTRESOURCE(info->lpszText)) {
        // The caller's buffer holds 80 characters, as the platform documents.
        size_t n = std::min<size_t>(t.text.size(), 79);
        // A longer text is cut: 200 characters become 79 plus the terminator, which fills the 80
        // exactly.
        std::memcpy(info->lpszText, t.text.data(), n);
        info->lpszText[n] = 0;
    }
}

LRESULT CALLBACK subclass_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Puts subclass_proc in front of the target's procedure. A window that already has the tip
// property is skipped, so tools on one window share a single hook. Hooking twice would save
// subclass_proc as its own predecessor, and forwarding would then recurse without end.
void subclass(HWND tip, HWND target)
{
    if (!target || !IsWindow(target) || GetPropA(target, kSubclassTip))
        return;
    auto old = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(target, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclass_proc)));
    SetPropA(target, kSubclassProc, reinterpret_cast<HANDLE>(old));
    SetPropA(target, kSubclassTip, tip);
}

// Acts only for the tip named in the target's property. A second call finds the property gone and
// returns, which on_destroy relies on when several tools share a window.
void unsubclass(HWND tip, HWND target)
{
    if (!target || !IsWindow(target) || GetPropA(target, kSubclassTip) != tip)
        return;
    auto old = reinterpret_cast<WNDPROC>(GetPropA(target, kSubclassProc));
    if (old && GetWindowLongPtrA(target, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(subclass_proc))
        SetWindowLongPtrA(target, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    RemovePropA(target, kSubclassProc);
    RemovePropA(target, kSubclassTip);
}

// WM_MOUSELEAVE lies outside the WM_MOUSEFIRST to WM_MOUSELAST range and needs its own test;
// without it, leaving the window would not hide the tip.
bool is_relayed(UINT message)
{
    return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_MOUSELEAVE;
}

// The tip sees a mouse message first; then the old procedure gets the same message and its result
// is returned, so the tool window keeps its own behaviour.
LRESULT CALLBACK subclass_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto old = reinterpret_cast<WNDPROC>(GetPropA(window, kSubclassProc));
    HWND tip = static_cast<HWND>(GetPropA(window, kSubclassTip));
    if (tip && IsWindow(tip) && is_relayed(message)) {
        MSG msg{window, message, wParam, lParam, 0, {}};
        SendMessageA(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
    }
    // This is the last message a window gets, so the properties must go now. old was read at the
    // top and can still receive the message after they are removed.
    if (message == WM_NCDESTROY) {
        RemovePropA(window, kSubclassProc);
        RemovePropA(window, kSubclassTip);
        if (old)
            SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    }
    return old ? CallWindowProcA(old, window, message, wParam, lParam)
               : DefWindowProcA(window, message, wParam, lParam);
}

// The text to show for a tool now; asks the tool's window for a callback text.
std::string text_of(HWND tip, const Tool& t)
{
    // A failed load leaves the zeroed buffer as it is, so the result is an empty string and show
    // puts up no tip.
    if (t.resource) {
        char buffer[1024] = {};
        LoadStringA(t.instance, t.resourceId, buffer, sizeof buffer);
        return buffer;
    }
    if (!t.callback)
        return t.text;
    // The request starts with a null lpszText and an empty szText. The tool's window may fill
    // either one; if it ignores the request, the result is an empty string.
    NMTTDISPINFOA info{};
    info.hdr.hwndFrom = tip;
    info.hdr.idFrom = t.id;
    info.hdr.code = TTN_GETDISPINFOA;
    info.uFlags = t.flags;
    info.lParam = t.param;
    if (t.hwnd)
        SendMessageA(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&info));
    // The handler may have filled szText to its last byte, so the end is forced before the array
    // is read as a string.
    info.szText[sizeof info.szText - 1] = 0;
    if (!info.lpszText)
        return info.szText;
    if (info.lpszText == LPSTR_TEXTCALLBACKA)
        return "";
    // The answer may itself be a resource id. It is loaded from the hinst given in the answer, not
    // from the tool's stored instance.
    if (IS_INTRESOURCE(info.lpszText)) {
        char buffer[1024] = {};
        LoadStringA(info.hinst, static_cast<UINT>(reinterpret_cast<uintptr_t>(info.lpszText)),
                    buffer, sizeof buffer);
        return buffer;
    }
    return info.lpszText;
}

// A tool without a live window is skipped silently. hdr can live on this stack because
// SendMessageA returns only after the handler is done with it.
void notify(HWND tip, const Tool& t, UINT code)
{
    if (!t.hwnd || !IsWindow(t.hwnd))
        return;
    NMHDR hdr{tip, t.id, code};
    SendMessageA(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&hdr));
}

// The timers are killed even when no tip is up, because a show timer may still be pending. TTN_POP
// goes to the tool in current, so callers that change current must call this first.
void hide(HWND tip, TipState& s)
{
    KillTimer(tip, kShowTimer);
    KillTimer(tip, kPopTimer);
    if (!s.shown)
        return;
    // Cleared before the notification, so a handler that asks for another hide stops at the check
    // above and causes no second TTN_POP.
    s.shown = false;
    ShowWindow(tip, SW_HIDE);
    if (s.current >= 0 && s.current < static_cast<int>(s.tools.size()))
        notify(tip, s.tools[static_cast<size_t>(s.current)], TTN_POP);
}

SIZE measure(HWND tip, const TipState& s, const std::string& text)
{
    HDC dc = GetDC(tip);
    HGDIOBJ old = select_control_font(tip, dc);
    // DT_CALCRECT draws nothing and writes the needed size into r. With a positive maxWidth the
    // text wraps and r grows downwards; otherwise r widens with the text.
    RECT r{0, 0, s.maxWidth > 0 ? s.maxWidth : 0, 0};
    UINT format = DT_CALCRECT | DT_NOPREFIX | (s.maxWidth > 0 ? DT_WORDBREAK : 0);
    DrawTextA(dc, text.c_str(), -1, &r, format);
    SelectObject(dc, old);
    ReleaseDC(tip, dc);
    // The 8 and 4 match the insets of 4 and 2 on each side in paint. A text of 100 by 13 pixels
    // gives a tip of 108 by 17.
    return SIZE{r.right + 8, r.bottom + 4};
}

// Shows the tip of the current tool, if it has any text. The place starts below the cursor; a
// tracked position replaces that, and TTF_CENTERTIP replaces either one.
void show(HWND tip, TipState& s)
{
    if (s.current < 0 || s.current >= static_cast<int>(s.tools.size()))
        return;
    // A copy, not a reference: the messages sent below run the tool window's code, which may add
    // or delete tools and so move the vector's elements.
    const Tool t = s.tools[static_cast<size_t>(s.current)];
    std::string text = text_of(tip, t);
    // The text request may have run code that destroyed the tip, so the window is checked before
    // the state is used again.
    if (text.empty() || !IsWindow(tip))
        return;
    s.shownText = text;
    SIZE size = measure(tip, s, text);
    POINT at = s.lastMouse;
    // With a cursor 32 pixels high this is 20 pixels below the mouse.
    at.y += GetSystemMetrics(SM_CYCURSOR) / 2 + 4; // below the arrow's point
    if (s.tracking && (t.flags & TTF_TRACK))
        at = s.trackAt;
    if (t.flags & TTF_CENTERTIP) {
        RECT r = t.rect;
        HWND tw = tool_window(t);
        if (t.flags & TTF_IDISHWND)
            GetClientRect(tw, &r);
        // Converts both corners from client to screen coordinates, which the popup is placed in. A
        // tool from 100 to 200 across with a tip 60 wide then gets x = (300 - 60) / 2 = 120, two
        // pixels below its bottom edge.
        MapWindowPoints(tw, nullptr, reinterpret_cast<POINT*>(&r), 2);
        at = POINT{(r.left + r.right - size.cx) / 2, r.bottom + 2};
    }
    int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    // Keeps the whole tip on the screen: 1024 wide with a tip of 200 allows x from 0 to 824. The
    // inner max keeps the upper bound from going below 0 for a tip larger than the screen, as
    // std::clamp requires.
    at.x = std::clamp<int>(at.x, 0, std::max<int>(0, cx - size.cx));
    at.y = std::clamp<int>(at.y, 0, std::max<int>(0, cy - size.cy));
    SetWindowPos(tip, HWND_TOPMOST, at.x, at.y, size.cx, size.cy, SWP_NOACTIVATE);
    // TTN_SHOW: a non-zero answer means the tool's window placed the tip itself.
    notify(tip, t, TTN_SHOW);
    s.shown = true;
    SetWindowPos(tip, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(tip, nullptr, TRUE);
    UpdateWindow(tip);
    // A tracked tip stays up until the program ends the tracking, so it gets no timer.
    if (!s.tracking)
        SetTimer(tip, kPopTimer, s.autopop, nullptr);
}

// The tool under a point of a window (client coordinates); -1 for none.
int tool_at(const TipState& s, HWND window, POINT p)
{
    // The first match in list order wins where rectangles overlap. PtInRect leaves out the right
    // and bottom edges, so a rectangle from 10 to 20 contains 19 but not 20.
    for (size_t i = 0; i < s.tools.size(); ++i) {
        const Tool& t = s.tools[i];
        if (t.flags & TTF_IDISHWND) {
            if (reinterpret_cast<HWND>(t.id) == window)
                return static_cast<int>(i);
        } else if (t.hwnd == window && PtInRect(&t.rect, p)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Turns mouse messages into tip changes: entering a tool starts the show timer, leaving or
// clicking hides the tip. While tracking, the program controls the tip and the mouse is ignored.
void relay(HWND tip, TipState& s, const MSG& msg)
{
    if (!s.active || s.tracking)
        return;
    if (msg.message == WM_MOUSELEAVE) {
        hide(tip, s);
        s.current = -1;
        s.suppressed = false;
        return;
    }
    POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    POINT screen = p;
    ClientToScreen(msg.hwnd, &screen);
    if (msg.message != WM_MOUSEMOVE) {
        // Any button hides the tip until the mouse moves to another tool.
        hide(tip, s);
        // current stays set, so further moves inside this tool end at the index comparison below
        // and start no timer.
        s.suppressed = true;
        return;
    }
    // The platform can send WM_MOUSEMOVE without real motion, for example when a window appears
    // under the cursor, so an unchanged position is dropped.
    if (screen.x == s.lastMouse.x && screen.y == s.lastMouse.y && s.current >= 0)
        return;
    s.lastMouse = screen;
    int index = tool_at(s, msg.hwnd, p);
    if (index == s.current)
        return;
    // Must be read before hide clears it, since it picks the delay: by default 100 ms when a tip
    // was up, 500 ms otherwise.
    bool wasShown = s.shown;
    hide(tip, s);
    s.current = index;
    s.suppressed = false;
    if (index < 0)
        return;
    // A TME_LEAVE request is used up by one WM_MOUSELEAVE, so it is renewed for each tool entered.
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, msg.hwnd, 0};
    TrackMouseEvent(&track);
    SetTimer(tip, kShowTimer, wasShown ? s.reshow : s.initial, nullptr);
}

void paint(HWND tip, TipState& s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(tip, &ps);
    RECT r;
    GetClientRect(tip, &r);
    HBRUSH brush = s.background == CLR_INVALID ? GetSysColorBrush(COLOR_INFOBK)
                                               : CreateSolidBrush(s.background);
    FillRect(dc, &r, brush);
    // Only the brush created here is deleted; the one from GetSysColorBrush belongs to the system.
    if (s.background != CLR_INVALID)
        DeleteObject(brush);
    HGDIOBJ old = select_control_font(tip, dc);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, s.foreground == CLR_INVALID ? GetSysColor(COLOR_INFOTEXT) : s.foreground);
    InflateRect(&r, -4, -2);
    DrawTextA(dc, s.shownText.c_str(), -1, &r,
              DT_NOPREFIX | (s.maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
    SelectObject(dc, old);
    EndPaint(tip, &ps);
}

} // namespace

namespace {

LRESULT on_nc_create(HWND window, Window& w, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A tip is always a bordered popup kept on top, which the display places itself.
    std::lock_guard lock(state().mutex);
    w.style = (w.style & ~(WS_CHILD | WS_CAPTION | WS_THICKFRAME)) | WS_POPUP | WS_BORDER;
    w.exStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    return DefWindowProcA(window, message, wParam, lParam);
}

// Tool windows can outlive the tip, so their own procedures are put back here.
LRESULT on_destroy(HWND window, TipState& s)
{
    for (const Tool& t : s.tools)
        if (t.flags & TTF_SUBCLASS)
            unsubclass(window, tool_window(t));
    return 0;
}

// Adding a known key replaces the tool at its old index, so current stays valid and the tool count
// does not grow.
LRESULT on_add_tool(HWND window, TipState& s, LPARAM lParam)
{
    auto* info = reinterpret_cast<const TOOLINFOA*>(lParam);
    if (!valid_info(info))
        return FALSE;
    Tool t;
    t.flags = info->uFlags;
    t.hwnd = info->hwnd;
    t.id = info->uId;
    t.rect = info->rect;
    t.param = info->cbSize >= offsetof(TOOLINFOA, lpReserved) ? info->lParam : 0;
    set_text(t, info->lpszText, info->hinst);
    int existing = find_tool(s, t.hwnd, t.id);
    if (existing >= 0)
        s.tools[static_cast<size_t>(existing)] = t;
    else
        s.tools.push_back(t);
    if (t.flags & TTF_SUBCLASS)
        subclass(window, tool_window(t));
    return TRUE;
}

LRESULT on_delete_tool(HWND window, TipState& s, LPARAM lParam)
{
    auto* info = reinterpret_cast<const TOOLINFOA*>(lParam);
    if (!valid_info(info))
        return 0;
    int index = find_tool(s, info->hwnd, info->uId);
    if (index < 0)
        return 0;
    // hide comes before the erase because it looks up the tool in the list to send TTN_POP.
    if (index == s.current) {
        hide(window, s);
        s.current = -1;
    } else if (index < s.current) {
        // Later tools move down one place: with current 3, deleting tool 1 makes it 2, still the
        // same tool.
        --s.current;
    }
    // Copied out because its flags and window are needed after the erase.
    Tool gone = s.tools[static_cast<size_t>(index)];
    s.tools.erase(s.tools.begin() + index);
    bool stillUsed = false;
    // The hook is shared by all tools on a window, so it may go only with the last subclassing
    // tool there.
    for (const Tool& t : s.tools)
        stillUsed |= (t.flags & TTF_SUBCLASS) && tool_window(t) == tool_window(gone);
    if ((gone.flags & TTF_SUBCLASS) && !stillUsed)
        unsubclass(window, tool_window(gone));
    return 0;
}

LRESULT on_new_tool_rect(TipState& s, LPARAM lParam)
{
    auto* info = reinterpret_cast<const TOOLINFOA*>(lParam);
    int index = valid_info(info) ? find_tool(s, info->hwnd, info->uId) : -1;
    if (index >= 0)
        s.tools[static_cast<size_t>(index)].rect = info->rect;
    return 0;
}

// TTM_GETTEXTA resolves the text, asking the tool's window if need be, and returns the length
// copied. TTM_GETTOOLINFOA reports the stored tool without such a request.
LRESULT on_get_tool_info(HWND window, TipState& s, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* info = reinterpret_cast<TOOLINFOA*>(lParam);
    int index = valid_info(info) ? find_tool(s, info->hwnd, info->uId) : -1;
    if (index < 0)
        return FALSE;
    const Tool& t = s.tools[static_cast<size_t>(index)];
    if (message == TTM_GETTEXTA) {
        if (!info->lpszText || info->lpszText == LPSTR_TEXTCALLBACKA)
            return 0;
        std::string text = text_of(window, t);
        size_t room = wParam ? wParam : 80; // the buffer's size in characters
        // room is at least 1, so the subtraction cannot wrap. A buffer of 10 takes 9 characters
        // and the terminator.
        size_t n = std::min(text.size(), room - 1);
        std::memcpy(info->lpszText, text.data(), n);
        info->lpszText[n] = 0;
        return static_cast<LRESULT>(n);
    }
    fill_info(t, info, true);
    return TRUE;
}

// TTM_UPDATETIPTEXTA changes just the text; TTM_SETTOOLINFOA also replaces flags, rectangle and,
// if the structure reaches that far, lParam. The key cannot change, as it is what finds the tool.
LRESULT on_set_tool_info(HWND window, TipState& s, UINT message, LPARAM lParam)
{
    auto* info = reinterpret_cast<const TOOLINFOA*>(lParam);
    int index = valid_info(info) ? find_tool(s, info->hwnd, info->uId) : -1;
    if (index < 0)
        return 0;
    Tool& t = s.tools[static_cast<size_t>(index)];
    if (message == TTM_SETTOOLINFOA) {
        t.flags = info->uFlags;
        t.rect = info->rect;
        if (info->cbSize >= offsetof(TOOLINFOA, lpReserved))
            t.param = info->lParam;
    }
    set_text(t, info->lpszText, info->hinst);
    // paint reads shownText, so a visible tip needs that copy refreshed as well.
    if (index == s.current && s.shown) {
        s.shownText = text_of(window, t);
        InvalidateRect(window, nullptr, TRUE);
    }
    return 0;
}

// wParam is a position in the list, and deleting a tool shifts those after it. It is unsigned, so
// one bound check is enough.
LRESULT on_enum_tools(TipState& s, WPARAM wParam, LPARAM lParam)
{
    auto* info = reinterpret_cast<TOOLINFOA*>(lParam);
    if (!valid_info(info) || wParam >= s.tools.size())
        return FALSE;
    fill_info(s.tools[wParam], info, true);
    return TRUE;
}

// Answers only while a tip is visible. A null or too small structure still gets TRUE, so the
// message also works as a plain query.
LRESULT on_get_current_tool(TipState& s, LPARAM lParam)
{
    if (s.current < 0 || !s.shown)
        return FALSE;
    auto* info = reinterpret_cast<TOOLINFOA*>(lParam);
    if (valid_info(info))
        fill_info(s.tools[static_cast<size_t>(s.current)], info, true);
    return TRUE;
}

LRESULT on_hit_test(TipState& s, LPARAM lParam)
{
    auto* hit = reinterpret_cast<TTHITTESTINFOA*>(lParam);
    if (!hit)
        return FALSE;
    int index = tool_at(s, hit->hwnd, hit->pt);
    if (index < 0)
        return FALSE;
    // The hit counts even if ti is too small to fill. The text is not copied, so lpszText need not
    // be set up by the caller.
    if (hit->ti.cbSize >= offsetof(TOOLINFOA, lParam))
        fill_info(s.tools[static_cast<size_t>(index)], &hit->ti, false);
    return TRUE;
}

// The filter matters because relay treats whatever is neither a move nor a leave as a click.
LRESULT on_relay_event(HWND window, TipState& s, LPARAM lParam)
{
    if (auto* msg = reinterpret_cast<const MSG*>(lParam); msg && is_relayed(msg->message))
        relay(window, s, *msg);
    return 0;
}

LRESULT on_activate(HWND window, TipState& s, WPARAM wParam)
{
    s.active = wParam != 0;
    if (!s.active)
        hide(window, s);
    return 0;
}

// The time is a signed 16-bit value, and a negative one restores the default. TTDT_AUTOMATIC
// derives all three delays: 200 gives 200 initial, 2000 autopop and 40 reshow.
LRESULT on_set_delay_time(TipState& s, WPARAM wParam, LPARAM lParam)
{
    int ms = static_cast<short>(LOWORD(lParam));
    switch (wParam) {
    case TTDT_AUTOMATIC:
        s.initial = ms < 0 ? 500 : ms;
        s.autopop = ms < 0 ? 5000 : ms * 10;
        s.reshow = ms < 0 ? 100 : ms / 5;
        break;
    case TTDT_INITIAL:
        s.initial = ms < 0 ? 500 : ms;
        break;
    case TTDT_AUTOPOP:
        s.autopop = ms < 0 ? 5000 : ms;
        break;
    case TTDT_RESHOW:
        s.reshow = ms < 0 ? 100 : ms;
        break;
    default:
        break;
    }
    return 0;
}

// TTDT_AUTOMATIC and unknown codes report the initial delay.
LRESULT on_get_delay_time(TipState& s, WPARAM wParam)
{
    return wParam == TTDT_INITIAL   ? s.initial
           : wParam == TTDT_AUTOPOP ? s.autopop
           : wParam == TTDT_RESHOW  ? s.reshow
                                    : s.initial;
}

LRESULT on_set_max_tip_width(TipState& s, LPARAM lParam)
{
    int old = s.maxWidth;
    s.maxWidth = static_cast<int>(lParam);
    return old;
}

LRESULT on_set_tip_background_color(TipState& s, WPARAM wParam)
{
    s.background = static_cast<COLORREF>(wParam);
    return 0;
}

LRESULT on_set_tip_text_color(TipState& s, WPARAM wParam)
{
    s.foreground = static_cast<COLORREF>(wParam);
    return 0;
}

// current is kept, so the tip does not come back by itself while the mouse stays on the same tool.
LRESULT on_pop(HWND window, TipState& s)
{
    hide(window, s);
    return 0;
}

// Shows at once, without the delay, at the present cursor position. With no current tool the first
// in the list is used.
LRESULT on_pop_up(HWND window, TipState& s)
{
    if (s.current < 0 && !s.tools.empty())
        s.current = 0;
    GetCursorPos(&s.lastMouse);
    show(window, s);
    return 0;
}

// Fetches the text again, so a callback tool's window is asked for its present text.
LRESULT on_update(HWND window, TipState& s)
{
    if (s.shown && s.current >= 0) {
        s.shownText = text_of(window, s.tools[static_cast<size_t>(s.current)]);
        InvalidateRect(window, nullptr, TRUE);
    }
    return 0;
}

LRESULT on_track_activate(HWND window, TipState& s, WPARAM wParam, LPARAM lParam)
{
    auto* info = reinterpret_cast<const TOOLINFOA*>(lParam);
    if (!wParam) {
        s.tracking = false;
        hide(window, s);
        return 0;
    }
    int index = valid_info(info) ? find_tool(s, info->hwnd, info->uId) : -1;
    if (index < 0)
        return 0;
    // Hidden while current still names the old tool, so TTN_POP reaches the right window. tracking
    // must be set before show, which reads it to choose the place and to leave out the pop timer.
    hide(window, s);
    s.tracking = true;
    s.current = index;
    show(window, s);
    return 0;
}

LRESULT on_track_position(HWND window, TipState& s, LPARAM lParam)
{
    // Stored even when not tracking, so a position sent before TTM_TRACKACTIVATE is used by the
    // first show. Both halves are signed, which allows for screens left of or above the main one.
    s.trackAt = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (s.tracking && s.shown)
        SetWindowPos(window, HWND_TOPMOST, s.trackAt.x, s.trackAt.y, 0, 0,
                     SWP_NOSIZE | SWP_NOACTIVATE);
    return 0;
}

LRESULT on_timer(HWND window, TipState& s, WPARAM wParam)
{
    if (wParam == kShowTimer) {
        // Killed first, or it would fire again after every initial delay. A click or TTM_ACTIVATE
        // may have come since it was set, hence the check below.
        KillTimer(window, kShowTimer);
        if (!s.suppressed && s.active)
            show(window, s);
    } else if (wParam == kPopTimer) {
        hide(window, s);
    }
    return 0;
}

LRESULT on_paint(HWND window, TipState& s)
{
    paint(window, s);
    return 0;
}

LRESULT on_set_font(Window& w, WPARAM wParam)
{
    // Just the handle is kept. The font still belongs to the caller and must live as long as the
    // tip uses it.
    w.font = reinterpret_cast<HFONT>(wParam);
    return 0;
}

} // namespace

LRESULT CALLBACK tooltip_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto w = find(window);
    if (!w)
        return 0;
    TipState& s = control_state<TipState>(window);
    switch (message) {
    case WM_NCCREATE:
        return on_nc_create(window, *w, message, wParam, lParam);
    case WM_DESTROY:
        return on_destroy(window, s);
    case TTM_ADDTOOLA:
        return on_add_tool(window, s, lParam);
    case TTM_DELTOOLA:
        return on_delete_tool(window, s, lParam);
    case TTM_NEWTOOLRECTA:
        return on_new_tool_rect(s, lParam);
    case TTM_GETTOOLINFOA:
    case TTM_GETTEXTA:
        return on_get_tool_info(window, s, message, wParam, lParam);
    case TTM_SETTOOLINFOA:
    case TTM_UPDATETIPTEXTA:
        return on_set_tool_info(window, s, message, lParam);
    case TTM_GETTOOLCOUNT:
        return static_cast<LRESULT>(s.tools.size());
    case TTM_ENUMTOOLSA:
        return on_enum_tools(s, wParam, lParam);
    case TTM_GETCURRENTTOOLA:
        return on_get_current_tool(s, lParam);
    case TTM_HITTESTA:
        return on_hit_test(s, lParam);
    case TTM_WINDOWFROMPOINT:
        return lParam
                   ? reinterpret_cast<LRESULT>(WindowFromPoint(*reinterpret_cast<POINT*>(lParam)))
                   : 0;
    case TTM_RELAYEVENT:
        return on_relay_event(window, s, lParam);
    case TTM_ACTIVATE:
        return on_activate(window, s, wParam);
    case TTM_SETDELAYTIME:
        return on_set_delay_time(s, wParam, lParam);
    case TTM_GETDELAYTIME:
        return on_get_delay_time(s, wParam);
    case TTM_SETMAXTIPWIDTH:
        return on_set_max_tip_width(s, lParam);
    case TTM_GETMAXTIPWIDTH:
        return s.maxWidth;
    case TTM_SETTIPBKCOLOR:
        return on_set_tip_background_color(s, wParam);
    case TTM_SETTIPTEXTCOLOR:
        return on_set_tip_text_color(s, wParam);
    case TTM_GETTIPBKCOLOR:
        return s.background == CLR_INVALID ? GetSysColor(COLOR_INFOBK) : s.background;
    case TTM_GETTIPTEXTCOLOR:
        return s.foreground == CLR_INVALID ? GetSysColor(COLOR_INFOTEXT) : s.foreground;
    case TTM_POP:
        return on_pop(window, s);
    case TTM_POPUP:
        return on_pop_up(window, s);
    case TTM_UPDATE:
        return on_update(window, s);
    case TTM_TRACKACTIVATE:
        return on_track_activate(window, s, wParam, lParam);
    case TTM_TRACKPOSITION:
        return on_track_position(window, s, lParam);
    case WM_TIMER:
        return on_timer(window, s, wParam);
    // A click must not activate the tip and take the focus from the window being used.
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    // Lets the mouse through to the window below in the same thread, so a tip under the cursor
    // does not itself take the mouse from its tool.
    case WM_NCHITTEST:
        return HTTRANSPARENT;
    case WM_PAINT:
        return on_paint(window, s);
    // paint fills the whole client area, so erasing first would only add flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_SETFONT:
        return on_set_font(*w, wParam);
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace kinemo::user
