// The up-down control: two arrow buttons that step a position within a range, optionally
// attached to a buddy window whose text shows the position (UDS_SETBUDDYINT) and whose arrow
// keys step it (UDS_ARROWKEYS). Each step asks the parent first (UDN_DELTAPOS) and then tells
// it with WM_VSCROLL (WM_HSCROLL for UDS_HORZ).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commctrl.h"
#include "user/controls.h"

namespace kinemo::user {

namespace {

// Mouse presses, the repeat timer and arrow keys all end in step, which re-reads the buddy's text,
// picks an increment, lets the parent refuse or change it, stores the new position and reports it.
// The range, position, base, acceleration table and pressed arrow live in one UpDownState per
// control, which updown_proc fetches for each message and passes to its handlers. Arrow keys typed
// in the buddy arrive through buddy_proc, which is installed over the buddy's own procedure and
// finds its way back by two window properties. Those properties must be set by set_buddy and
// cleared by release_buddy, or by the buddy's own destruction.
constexpr const char* kBuddyProc = "Kinemo.UpDown.Proc";
constexpr const char* kBuddyOwner = "Kinemo.UpDown";
constexpr UINT_PTR kRepeatTimer = 1;

struct UpDownState : ControlState
{
    // The platform's default range runs from 100 down to 0.
    int lower = 100;
    // May be smaller than lower, as it is here. Code that needs an ordered range must take the min
    // and max of the two, and step works out which way the upper end lies.
    int upper = 0;
    int pos = 0;
    // Either 10 or 16; on_set_base refuses other values.
    int base = 10;
    HWND buddy = nullptr;
    std::vector<UDACCEL> accel{{0, 1}};
    int pressed = 0; // +1 the up (right) arrow, -1 the down (left) one
    int steps = 0;   // steps taken while held, for acceleration
};

bool horizontal(HWND window)
{
    return (GetWindowLongA(window, GWL_STYLE) & UDS_HORZ) != 0;
}

// Base 16 shows the bits as unsigned and ignores the thousands flag, so 255 gives 0xFF and -1
// gives 0xFFFFFFFF.
std::string format(int value, int base, bool thousands)
{
    char buffer[32];
    if (base == 16) {
        std::snprintf(buffer, sizeof buffer, "0x%X", static_cast<unsigned>(value));
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%d", value);
    std::string digits = buffer;
    if (!thousands)
        return digits;
    // Built forwards rather than by inserting, which also keeps the optimiser's overlap
    // warning quiet.
    size_t start = digits[0] == '-' ? 1 : 0;
    std::string grouped = digits.substr(0, start);
    size_t count = digits.size() - start;
    for (size_t i = 0; i < count; ++i) {
        // A comma goes in wherever the number of digits left is a multiple of three. For 1234567,
        // count is 7 and commas fall before i = 1 (6 left) and i = 4 (3 left), giving 1,234,567.
        // The i > 0 test stops 123456 from starting with a comma.
        if (i > 0 && (count - i) % 3 == 0)
            grouped += ',';
        grouped += digits[start + i];
    }
    return grouped;
}

// The number a buddy's text shows; false when it shows none.
bool parse(const std::string& text, int base, int* value)
{
    // Commas and spaces are dropped so that text written by format with thousands separators reads
    // back: 1,234 becomes 1234.
    std::string clean;
    for (char c : text)
        if (c != ',' && c != ' ')
            clean += c;
    if (clean.empty())
        return false;
    char* end = nullptr;
    long v = std::strtol(clean.c_str(), &end, base == 16 ? 16 : 10);
    // The whole text has to be a number: for 12px, strtol stops at the p and the text is rejected.
    // In base 16 strtol accepts the 0x prefix that format writes.
    if (!end || *end != 0)
        return false;
    *value = static_cast<int>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
    return true;
}

// std::clamp needs its low bound first, and lower may be the larger number, so the ends are sorted
// here. With lower 100 and upper 0, a position of 150 becomes 100.
int clamp_pos(const UpDownState& s, int pos)
{
    return std::clamp(pos, std::min(s.lower, s.upper), std::max(s.lower, s.upper));
}

void update_buddy(HWND window, UpDownState& s)
{
    // The buddy is a separate window that may be destroyed before the control, so its handle is
    // checked before each use.
    if (!s.buddy || !IsWindow(s.buddy) || !(GetWindowLongA(window, GWL_STYLE) & UDS_SETBUDDYINT))
        return;
    bool thousands = !(GetWindowLongA(window, GWL_STYLE) & UDS_NOTHOUSANDS);
    SetWindowTextA(s.buddy, format(s.pos, s.base, thousands).c_str());
}

// Reads the buddy's number into the position; false when its text is no number in range.
bool read_buddy(HWND window, UpDownState& s)
{
    // With no buddy number to read, the stored position is the answer, and this counts as success.
    if (!s.buddy || !IsWindow(s.buddy) || !(GetWindowLongA(window, GWL_STYLE) & UDS_SETBUDDYINT))
        return true;
    char text[64] = {};
    GetWindowTextA(s.buddy, text, sizeof text);
    int v = 0;
    if (!parse(text, s.base, &v))
        return false;
    // A number outside the range is still taken, but clamped, and reported as a failure: 150 in a
    // range of 0 to 100 sets the position to 100 and returns false. Text that is no number leaves
    // the position as it was.
    bool inRange = v == clamp_pos(s, v);
    s.pos = clamp_pos(s, v);
    return inRange;
}

// The position travels in the high word of wParam and is cut to 16 bits, so 70000 arrives as 4464.
// UDM_GETPOS32 gives the full value.
void notify_scroll(HWND window, const UpDownState& s, int code)
{
    HWND parent = GetParent(window);
    if (!parent)
        return;
    SendMessageA(parent, horizontal(window) ? WM_HSCROLL : WM_VSCROLL,
                 MAKEWPARAM(code, static_cast<WORD>(s.pos)), reinterpret_cast<LPARAM>(window));
}

// One step towards the upper end (direction +1) or the lower end (-1).
void step(HWND window, UpDownState& s, int direction)
{
    // The user may have typed into the buddy since the last step, so the step starts from that
    // number. The result is ignored: if the text can't be read, the step starts from the stored
    // position.
    read_buddy(window, s);
    int increment = 1;
    // The last entry whose threshold has been reached wins, so entries need to be in rising order
    // of nSec. With {0, 1} and {2, 5}, the increment is 1 until steps reaches 10 and 5 from then
    // on.
    for (const UDACCEL& a : s.accel)
        if (static_cast<int>(a.nSec) * 5 <= s.steps) // held steps come about five a second
            increment = static_cast<int>(a.nInc);
    // The up arrow moves towards upper, even when that means counting down. With the default range
    // of 100 to 0, direction +1 gives a delta of -1, so 50 becomes 49.
    int towardsUpper = s.upper >= s.lower ? 1 : -1;
    int delta = direction * towardsUpper * increment;
    HWND parent = GetParent(window);
    if (parent) {
        NMUPDOWN nm{};
        nm.hdr.hwndFrom = window;
        nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(window));
        nm.hdr.code = UDN_DELTAPOS;
        nm.iPos = s.pos;
        nm.iDelta = delta;
        if (SendMessageA(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm)) ||
            !IsWindow(window))
            return; // the parent refused the step (or closed the control)
        // The parent may have changed iDelta in the notification, so its value replaces the
        // computed one.
        delta = nm.iDelta;
    }
    int low = std::min(s.lower, s.upper), high = std::max(s.lower, s.upper);
    long next = static_cast<long>(s.pos) + delta;
    // Wrapping lands exactly on the opposite end and doesn't carry the excess over. In a range of
    // 0 to 100, 98 plus 5 gives 0 with UDS_WRAP and 100 without it.
    if (next < low || next > high) {
        if (GetWindowLongA(window, GWL_STYLE) & UDS_WRAP)
            next = next > high ? low : high;
        else
            next = std::clamp<long>(next, low, high);
    }
    if (next != s.pos) {
        s.pos = static_cast<int>(next);
        update_buddy(window, s);
    }
    // Sent even when the position stayed put at an end of the range. The buddy's text is updated
    // first, so a parent that reads it while handling this message sees the new number.
    notify_scroll(window, s, SB_THUMBPOSITION);
}

LRESULT CALLBACK buddy_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Both properties are read before WM_NCDESTROY removes them below, so that last message can
    // still be passed on to the old procedure.
    auto old = reinterpret_cast<WNDPROC>(GetPropA(window, kBuddyProc));
    HWND updown = static_cast<HWND>(GetPropA(window, kBuddyOwner));
    if (message == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN) && IsWindow(updown) &&
        IsWindowEnabled(updown)) {
        // The shared pointer keeps the control's Window object alive while step sends messages to
        // the parent, which may destroy the control.
        auto w = find(updown);
        if (w && w->control) {
            step(updown, static_cast<UpDownState&>(*w->control), wParam == VK_UP ? 1 : -1);
            return 0;
        }
    }
    if (message == WM_NCDESTROY) {
        RemovePropA(window, kBuddyProc);
        RemovePropA(window, kBuddyOwner);
        if (old)
            SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    }
    return old ? CallWindowProcA(old, window, message, wParam, lParam)
               : DefWindowProcA(window, message, wParam, lParam);
}

void release_buddy(HWND window, UpDownState& s)
{
    if (!s.buddy || !IsWindow(s.buddy))
        return;
    // Another up-down control may have hooked this buddy first. Only the control named in the
    // property may take the hook off.
    if (GetPropA(s.buddy, kBuddyOwner) == window) {
        auto old = reinterpret_cast<WNDPROC>(GetPropA(s.buddy, kBuddyProc));
        if (old &&
            GetWindowLongPtrA(s.buddy, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(buddy_proc))
            SetWindowLongPtrA(s.buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        RemovePropA(s.buddy, kBuddyProc);
        RemovePropA(s.buddy, kBuddyOwner);
    }
}

HWND set_buddy(HWND window, UpDownState& s, HWND buddy)
{
    HWND previous = s.buddy;
    // The old buddy is let go before the new one is stored, because release_buddy works on
    // s.buddy. Passing a null or dead window therefore just detaches.
    release_buddy(window, s);
    s.buddy = buddy && IsWindow(buddy) ? buddy : nullptr;
    if (!s.buddy)
        return previous;
    DWORD style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
    // A window already hooked by an up-down control keeps that hook. Hooking it twice would store
    // buddy_proc as its own old procedure and make it call itself without end.
    if ((style & UDS_ARROWKEYS) && !GetPropA(s.buddy, kBuddyOwner)) {
        auto old = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(s.buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(buddy_proc)));
        SetPropA(s.buddy, kBuddyProc, reinterpret_cast<HANDLE>(old));
        SetPropA(s.buddy, kBuddyOwner, window);
    }
    if (style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) {
        // Attached: the control takes its width from the buddy's side, at the buddy's height.
        HWND parent = GetParent(window);
        RECT b, self;
        GetWindowRect(s.buddy, &b);
        GetWindowRect(window, &self);
        // GetWindowRect gives screen coordinates while MoveWindow takes the parent's client
        // coordinates for a child.
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&b), 2);
        int width = std::max<int>(self.right - self.left, 1);
        // A control as wide as its buddy or wider would leave the buddy no room, so it falls back
        // to the width of a scroll bar.
        if (width >= b.right - b.left)
            width = GetSystemMetrics(SM_CXVSCROLL);
        // The buddy gives up the width the control takes, so together they fill the buddy's old
        // rectangle. A buddy from 10 to 110 with a control 16 wide ends at 94, and the control
        // covers 94 to 110. Right alignment wins when both styles are set.
        if (style & UDS_ALIGNRIGHT) {
            MoveWindow(s.buddy, b.left, b.top, b.right - b.left - width, b.bottom - b.top, TRUE);
            MoveWindow(window, b.right - width, b.top, width, b.bottom - b.top, TRUE);
        } else {
            MoveWindow(s.buddy, b.left + width, b.top, b.right - b.left - width, b.bottom - b.top,
                       TRUE);
            MoveWindow(window, b.left, b.top, width, b.bottom - b.top, TRUE);
        }
    }
    update_buddy(window, s);
    return previous;
}

// Which arrow a client point is on: +1 up (right), -1 down (left).
int arrow_at(HWND window, POINT p)
{
    RECT r;
    GetClientRect(window, &r);
    if (horizontal(window))
        return p.x >= r.right / 2 ? 1 : -1;
    return p.y < r.bottom / 2 ? 1 : -1;
}

// The halves are split at the same midpoint that arrow_at uses, so the button drawn as pushed is
// the one that was hit. Keep the two in step.
void paint(HWND window, UpDownState& s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT r;
    GetClientRect(window, &r);
    bool enabled = IsWindowEnabled(window) != FALSE;
    RECT first = r, second = r;
    UINT firstKind, secondKind;
    if (horizontal(window)) {
        first.right = r.right / 2;
        second.left = first.right;
        firstKind = DFCS_SCROLLLEFT;
        secondKind = DFCS_SCROLLRIGHT;
    } else {
        first.bottom = r.bottom / 2;
        second.top = first.bottom;
        firstKind = DFCS_SCROLLUP;
        secondKind = DFCS_SCROLLDOWN;
    }
    // The first rectangle is the up arrow when vertical, the left (down) arrow when horizontal.
    int firstDirection = horizontal(window) ? -1 : 1;
    UINT inactive = enabled ? 0 : DFCS_INACTIVE;
    DrawFrameControl(dc, &first, DFC_SCROLL,
                     firstKind | inactive | (s.pressed == firstDirection ? DFCS_PUSHED : 0));
    DrawFrameControl(dc, &second, DFC_SCROLL,
                     secondKind | inactive | (s.pressed == -firstDirection ? DFCS_PUSHED : 0));
    EndPaint(window, &ps);
}

} // namespace

namespace {

LRESULT on_create(HWND window, Window& w, UpDownState& s)
{
    // The previous window in z-order is normally the sibling created just before this control, so
    // the buddy has to be created first.
    if (w.style & UDS_AUTOBUDDY)
        set_buddy(window, s, GetWindow(window, GW_HWNDPREV));
    return 0;
}

LRESULT on_destroy(HWND window, UpDownState& s)
{
    release_buddy(window, s);
    return 0;
}

LRESULT on_set_range(UpDownState& s, LPARAM lParam)
{
    // The low word is the upper end and the high word the lower one, each a signed 16-bit number.
    // The cast to short keeps negative limits: 0xFFFF is -1.
    s.upper = static_cast<short>(LOWORD(lParam));
    s.lower = static_cast<short>(HIWORD(lParam));
    s.pos = clamp_pos(s, s.pos);
    return 0;
}

LRESULT on_set_range_32(UpDownState& s, WPARAM wParam, LPARAM lParam)
{
    // The order differs from the packed form: lower comes in wParam and upper in lParam, both at
    // full width.
    s.lower = static_cast<int>(wParam);
    s.upper = static_cast<int>(lParam);
    s.pos = clamp_pos(s, s.pos);
    return 0;
}

LRESULT on_get_range_32(UpDownState& s, WPARAM wParam, LPARAM lParam)
{
    // Either pointer may be null when the caller wants only one end.
    if (wParam)
        *reinterpret_cast<int*>(wParam) = s.lower;
    if (lParam)
        *reinterpret_cast<int*>(lParam) = s.upper;
    return 0;
}

LRESULT on_set_position(HWND window, UpDownState& s, UINT message, LPARAM lParam)
{
    int old = s.pos;
    // UDM_SETPOS carries a signed 16-bit position in the low word, while UDM_SETPOS32 uses the
    // full int. The parent isn't notified of either; only step and the end of a press do that.
    int pos = message == UDM_SETPOS ? static_cast<short>(LOWORD(lParam)) : static_cast<int>(lParam);
    s.pos = clamp_pos(s, pos);
    update_buddy(window, s);
    return old;
}

LRESULT on_get_position(HWND window, UpDownState& s)
{
    bool ok = read_buddy(window, s);
    // The high word is an error flag: 0 when the buddy's text gave a position in range, 1 when it
    // didn't. The low word holds the position either way.
    return MAKELONG(static_cast<WORD>(s.pos), ok ? 0 : 1);
}

LRESULT on_get_position_32(HWND window, UpDownState& s, LPARAM lParam)
{
    bool ok = read_buddy(window, s);
    // The optional flag reports an error, so it is the reverse of ok: TRUE means the buddy's text
    // was no number in range.
    if (lParam)
        *reinterpret_cast<BOOL*>(lParam) = ok ? FALSE : TRUE;
    return s.pos;
}

LRESULT on_set_base(HWND window, UpDownState& s, WPARAM wParam)
{
    // Zero tells the caller the base was refused; success returns the previous base, which is 10
    // or 16.
    if (wParam != 10 && wParam != 16)
        return 0;
    int old = s.base;
    s.base = static_cast<int>(wParam);
    update_buddy(window, s);
    return old;
}

LRESULT on_set_accel(UpDownState& s, WPARAM wParam, LPARAM lParam)
{
    auto* entries = reinterpret_cast<const UDACCEL*>(lParam);
    // An empty table is refused, so accel has at least one entry at all times. The limit of 64
    // bounds how much is read from the caller's pointer.
    if (!entries || wParam == 0 || wParam > 64)
        return FALSE;
    s.accel.assign(entries, entries + wParam);
    return TRUE;
}

LRESULT on_get_accel(UpDownState& s, WPARAM wParam, LPARAM lParam)
{
    auto* out = reinterpret_cast<UDACCEL*>(lParam);
    // Copies no more than the caller has room for but returns the full count. Asking for 2 of 5
    // entries copies 2 and returns 5, and a null pointer just gets the count.
    size_t n = std::min<size_t>(wParam, s.accel.size());
    for (size_t i = 0; out && i < n; ++i)
        out[i] = s.accel[i];
    return static_cast<LRESULT>(s.accel.size());
}

LRESULT on_left_button_down(HWND window, UpDownState& s, LPARAM lParam)
{
    if (!IsWindowEnabled(window))
        return 0;
    s.pressed = arrow_at(window, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    s.steps = 0;
    // Capture brings the button release here even if the pointer has left the control by then;
    // without it the arrow could stay pressed and keep repeating.
    SetCapture(window);
    InvalidateRect(window, nullptr, FALSE);
    step(window, s, s.pressed);
    // The first step is taken at once, then there is a longer wait before repeating, so a short
    // click steps once. on_timer sets the same timer id again, which replaces the 400 ms interval
    // with 100 ms.
    SetTimer(window, kRepeatTimer, 400, nullptr);
    return 0;
}

LRESULT on_timer(HWND window, UpDownState& s, WPARAM wParam)
{
    // A WM_TIMER may still be handled after the button is released, and pressed being 0 makes it
    // harmless.
    if (wParam == kRepeatTimer && s.pressed) {
        ++s.steps;
        step(window, s, s.pressed);
        SetTimer(window, kRepeatTimer, 100, nullptr);
    }
    return 0;
}

LRESULT on_release(HWND window, UpDownState& s, UINT message)
{
    if (s.pressed) {
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED straight back into this
        // handler. The nested call then finds nothing pressed, and SB_ENDSCROLL goes out once.
        s.pressed = 0;
        KillTimer(window, kRepeatTimer);
        // On WM_CAPTURECHANGED the capture has already gone elsewhere, so only a button release
        // gives it up.
        if (message == WM_LBUTTONUP && GetCapture() == window)
            ReleaseCapture();
        InvalidateRect(window, nullptr, FALSE);
        notify_scroll(window, s, SB_ENDSCROLL);
    }
    return 0;
}

LRESULT on_key_down(HWND window, Window& w, UpDownState& s, UINT message, WPARAM wParam,
                    LPARAM lParam)
{
    // Without UDS_ARROWKEYS the arrow keys get default handling like other keys.
    if ((w.style & UDS_ARROWKEYS) && (wParam == VK_UP || wParam == VK_DOWN)) {
        step(window, s, wParam == VK_UP ? 1 : -1);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT on_enable(HWND window)
{
    InvalidateRect(window, nullptr, FALSE);
    return 0;
}

LRESULT on_paint(HWND window, UpDownState& s)
{
    paint(window, s);
    return 0;
}

} // namespace

LRESULT CALLBACK updown_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Holding this shared pointer keeps the Window object alive for the whole call, even if a
    // message sent by a handler destroys the window.
    auto w = find(window);
    if (!w)
        return 0;
    UpDownState& s = control_state<UpDownState>(window);
    switch (message) {
    case WM_CREATE:
        return on_create(window, *w, s);
    case WM_DESTROY:
        return on_destroy(window, s);
    case UDM_SETRANGE:
        return on_set_range(s, lParam);
    case UDM_GETRANGE:
        // Packed the same way UDM_SETRANGE reads it: upper in the low word, lower in the high
        // word.
        return MAKELONG(static_cast<WORD>(s.upper), static_cast<WORD>(s.lower));
    case UDM_SETRANGE32:
        return on_set_range_32(s, wParam, lParam);
    case UDM_GETRANGE32:
        return on_get_range_32(s, wParam, lParam);
    case UDM_SETPOS:
    case UDM_SETPOS32:
        return on_set_position(window, s, message, lParam);
    case UDM_GETPOS:
        return on_get_position(window, s);
    case UDM_GETPOS32:
        return on_get_position_32(window, s, lParam);
    case UDM_SETBUDDY:
        return reinterpret_cast<LRESULT>(set_buddy(window, s, reinterpret_cast<HWND>(wParam)));
    case UDM_GETBUDDY:
        return reinterpret_cast<LRESULT>(s.buddy);
    case UDM_SETBASE:
        return on_set_base(window, s, wParam);
    case UDM_GETBASE:
        return s.base;
    case UDM_SETACCEL:
        return on_set_accel(s, wParam, lParam);
    case UDM_GETACCEL:
        return on_get_accel(s, wParam, lParam);
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click, and treating it as a plain press
    // keeps fast clicking from losing steps.
    case WM_LBUTTONDBLCLK:
        return on_left_button_down(window, s, lParam);
    case WM_TIMER:
        return on_timer(window, s, wParam);
    case WM_LBUTTONUP:
    // Losing the capture ends the press just as a button release does, so the repeat stops.
    case WM_CAPTURECHANGED:
        return on_release(window, s, message);
    case WM_KEYDOWN:
        return on_key_down(window, *w, s, message, wParam, lParam);
    case WM_GETDLGCODE:
        // Asks a dialog to send arrow keys here instead of using them to move the focus.
        return DLGC_WANTARROWS;
    case WM_ENABLE:
        return on_enable(window);
    case WM_PAINT:
        return on_paint(window, s);
    case WM_ERASEBKGND:
        // The two buttons cover the whole client area, so erasing the background first would only
        // cause flicker.
        return 1;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace kinemo::user
