// The LISTBOX and COMBOBOX classes: items with data, sorted and unsorted, single, multiple and
// extended selection, owner drawing, and the notifications the parent relies on.

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "user/controls.h"

namespace kinemo::user {

namespace {

struct Item
{
    std::string text;
    ULONG_PTR data = 0;
    bool selected = false;
};

struct ListState : ControlState
{
    std::vector<Item> items;
    int current = -1; // the selection of a single-selection list; the caret otherwise
    int anchor = -1;
    int top = 0;
    int itemHeight = 0;
    bool focused = false;
    bool tracking = false;
};

bool has_strings(const Window& w)
{
    bool ownerDraw = (w.style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
    return !ownerDraw || (w.style & LBS_HASSTRINGS);
}

bool multiple(const Window& w)
{
    return (w.style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}

int item_height(HWND window, ListState& s)
{
    if (s.itemHeight > 0)
        return s.itemHeight;
    HDC dc = GetDC(window);
    HGDIOBJ old = select_control_font(window, dc);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    s.itemHeight = std::max<LONG>(1, tm.tmHeight);
    return s.itemHeight;
}

// Items compare as the platform's sorted lists do: case-insensitively.
int insert_position(const ListState& s, const std::string& text)
{
    int i = 0;
    while (i < static_cast<int>(s.items.size()) &&
           strcasecmp(s.items[i].text.c_str(), text.c_str()) <= 0)
        ++i;
    return i;
}

int find_item(const ListState& s, int after, const char* text, bool exact)
{
    int count = static_cast<int>(s.items.size());
    if (!text || count == 0)
        return LB_ERR;
    size_t length = std::strlen(text);
    int start = (after < -1 || after >= count) ? 0 : after + 1;
    for (int step = 0; step < count; ++step) {
        int i = (start + step) % count;
        const std::string& t = s.items[i].text;
        bool match =
            exact ? strcasecmp(t.c_str(), text) == 0 : strncasecmp(t.c_str(), text, length) == 0;
        if (match)
            return i;
    }
    return LB_ERR;
}

void paint_list(HWND window, HDC dc, ListState& s)
{
    auto w = find(window);
    RECT r;
    GetClientRect(window, &r);
    HBRUSH brush = control_colors(window, dc, WM_CTLCOLORLISTBOX);
    FillRect(dc, &r, brush);
    HGDIOBJ old = select_control_font(window, dc);
    int h = item_height(window, s);
    bool ownerDraw = (w->style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
    SetBkMode(dc, TRANSPARENT);
    for (int i = s.top; i < static_cast<int>(s.items.size()); ++i) {
        int y = (i - s.top) * h;
        if (y >= r.bottom)
            break;
        RECT item{0, y, r.right, y + h};
        bool selected = multiple(*w) ? s.items[i].selected : i == s.current;
        if (ownerDraw) {
            DRAWITEMSTRUCT dis{ODT_LISTBOX,
                               static_cast<UINT>(w->id),
                               static_cast<UINT>(i),
                               ODA_DRAWENTIRE,
                               selected ? static_cast<UINT>(ODS_SELECTED) : 0u,
                               window,
                               dc,
                               item,
                               s.items[i].data};
            if (s.focused && i == s.current)
                dis.itemState |= ODS_FOCUS;
            SendMessageA(w->parent, WM_DRAWITEM, w->id, reinterpret_cast<LPARAM>(&dis));
            continue;
        }
        if (selected) {
            FillRect(dc, &item, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
            SetTextColor(dc,
                         GetSysColor((w->style & WS_DISABLED) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
        }
        RECT text = item;
        text.left += 2;
        DrawTextA(dc, s.items[i].text.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        if (s.focused && i == s.current)
            DrawFocusRect(dc, &item);
    }
    SelectObject(dc, old);
}

void notify_selection(HWND window)
{
    auto w = find(window);
    if (w && (w->style & LBS_NOTIFY))
        notify_parent(window, LBN_SELCHANGE);
}

void select_single(HWND window, ListState& s, int index, bool notify)
{
    if (index < -1 || index >= static_cast<int>(s.items.size()))
        return;
    bool changed = s.current != index;
    s.current = index;
    InvalidateRect(window, nullptr, TRUE);
    if (changed && notify)
        notify_selection(window);
}

int visible_count(HWND window, ListState& s)
{
    RECT r;
    GetClientRect(window, &r);
    return std::max<int>(1, r.bottom / item_height(window, s));
}

void ensure_visible(HWND window, ListState& s, int index)
{
    if (index < 0)
        return;
    int visible = visible_count(window, s);
    if (index < s.top)
        s.top = index;
    else if (index >= s.top + visible)
        s.top = index - visible + 1;
}

} // namespace

LRESULT CALLBACK listbox_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto w = find(window);
    if (!w)
        return 0;
    ListState& s = control_state<ListState>(window);
    int count = static_cast<int>(s.items.size());
    auto valid = [&](WPARAM index) {
        return static_cast<int>(index) >= 0 && static_cast<int>(index) < count;
    };
    switch (message) {
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        if (dc)
            paint_list(window, dc, s);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_SETFOCUS:
        s.focused = true;
        InvalidateRect(window, nullptr, TRUE);
        if (w->style & LBS_NOTIFY)
            notify_parent(window, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s.focused = false;
        InvalidateRect(window, nullptr, TRUE);
        if (w->style & LBS_NOTIFY)
            notify_parent(window, LBN_KILLFOCUS);
        return 0;
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
        Item item;
        if (has_strings(*w))
            item.text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        else
            item.data = static_cast<ULONG_PTR>(lParam);
        int index;
        if (message == LB_ADDSTRING)
            index =
                (w->style & LBS_SORT) && has_strings(*w) ? insert_position(s, item.text) : count;
        else
            index = static_cast<int>(wParam) < 0 || static_cast<int>(wParam) > count
                        ? count
                        : static_cast<int>(wParam);
        s.items.insert(s.items.begin() + index, item);
        if (s.current >= index)
            ++s.current;
        InvalidateRect(window, nullptr, TRUE);
        return index;
    }
    case LB_DELETESTRING:
        if (!valid(wParam))
            return LB_ERR;
        s.items.erase(s.items.begin() + static_cast<int>(wParam));
        if (s.current == static_cast<int>(wParam))
            s.current = -1;
        else if (s.current > static_cast<int>(wParam))
            --s.current;
        InvalidateRect(window, nullptr, TRUE);
        return count - 1;
    case LB_RESETCONTENT:
        s.items.clear();
        s.current = s.anchor = -1;
        s.top = 0;
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case LB_GETCOUNT:
        return count;
    case LB_GETTEXT:
        if (!valid(wParam) || !lParam)
            return LB_ERR;
        if (!has_strings(*w)) {
            std::memcpy(reinterpret_cast<void*>(lParam), &s.items[wParam].data, sizeof(ULONG_PTR));
            return sizeof(ULONG_PTR);
        }
        std::memcpy(reinterpret_cast<char*>(lParam), s.items[wParam].text.c_str(),
                    s.items[wParam].text.size() + 1);
        return static_cast<LRESULT>(s.items[wParam].text.size());
    case LB_GETTEXTLEN:
        return valid(wParam) ? static_cast<LRESULT>(has_strings(*w) ? s.items[wParam].text.size()
                                                                    : sizeof(ULONG_PTR))
                             : LB_ERR;
    case LB_GETITEMDATA:
        return valid(wParam) ? static_cast<LRESULT>(s.items[wParam].data) : LB_ERR;
    case LB_SETITEMDATA:
        if (!valid(wParam))
            return LB_ERR;
        s.items[wParam].data = static_cast<ULONG_PTR>(lParam);
        return LB_OKAY;
    case LB_GETCURSEL:
        if (multiple(*w))
            return s.current;
        return s.current;
    case LB_SETCURSEL:
        if (multiple(*w))
            return LB_ERR;
        if (static_cast<int>(wParam) != -1 && !valid(wParam))
            return LB_ERR;
        select_single(window, s, static_cast<int>(wParam), false);
        ensure_visible(window, s, s.current);
        return static_cast<int>(wParam) == -1 ? LB_ERR : static_cast<LRESULT>(wParam);
    case LB_GETSEL:
        if (!valid(wParam))
            return LB_ERR;
        return multiple(*w) ? s.items[wParam].selected : static_cast<int>(wParam) == s.current;
    case LB_SETSEL: {
        if (!multiple(*w))
            return LB_ERR;
        int index = static_cast<int>(lParam);
        if (index == -1) {
            for (Item& i : s.items)
                i.selected = wParam != 0;
        } else if (index >= 0 && index < count) {
            s.items[index].selected = wParam != 0;
            s.current = index;
        } else {
            return LB_ERR;
        }
        InvalidateRect(window, nullptr, TRUE);
        return LB_OKAY;
    }
    case LB_SELITEMRANGE: {
        if (!multiple(*w))
            return LB_ERR;
        int first = LOWORD(lParam), last = HIWORD(lParam);
        for (int i = std::max(0, first); i <= std::min(last, count - 1); ++i)
            s.items[i].selected = wParam != 0;
        InvalidateRect(window, nullptr, TRUE);
        return LB_OKAY;
    }
    case LB_GETSELCOUNT: {
        if (!multiple(*w))
            return LB_ERR;
        return std::count_if(s.items.begin(), s.items.end(),
                             [](const Item& i) { return i.selected; });
    }
    case LB_GETSELITEMS: {
        if (!multiple(*w))
            return LB_ERR;
        int* out = reinterpret_cast<int*>(lParam);
        int written = 0;
        for (int i = 0; i < count && written < static_cast<int>(wParam); ++i)
            if (s.items[i].selected && out)
                out[written++] = i;
        return written;
    }
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
        return find_item(s, static_cast<int>(wParam), reinterpret_cast<const char*>(lParam),
                         message == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
        int found =
            find_item(s, static_cast<int>(wParam), reinterpret_cast<const char*>(lParam), false);
        if (found != LB_ERR && !multiple(*w))
            select_single(window, s, found, false);
        return found;
    }
    case LB_GETTOPINDEX:
        return s.top;
    case LB_SETTOPINDEX:
        if (!valid(wParam))
            return LB_ERR;
        s.top = static_cast<int>(wParam);
        InvalidateRect(window, nullptr, TRUE);
        return LB_OKAY;
    case LB_GETITEMHEIGHT:
        return item_height(window, s);
    case LB_SETITEMHEIGHT:
        s.itemHeight = std::clamp<int>(LOWORD(lParam), 1, 255);
        InvalidateRect(window, nullptr, TRUE);
        return LB_OKAY;
    case LB_GETITEMRECT: {
        if (!valid(wParam) || !lParam)
            return LB_ERR;
        RECT r;
        GetClientRect(window, &r);
        int h = item_height(window, s);
        *reinterpret_cast<RECT*>(lParam) = RECT{0, (static_cast<int>(wParam) - s.top) * h, r.right,
                                                (static_cast<int>(wParam) - s.top + 1) * h};
        return LB_OKAY;
    }
    case LB_GETCARETINDEX:
        return s.current;
    case LB_SETCARETINDEX:
        if (!valid(wParam))
            return LB_ERR;
        s.current = static_cast<int>(wParam);
        InvalidateRect(window, nullptr, TRUE);
        return LB_OKAY;
    case LB_GETANCHORINDEX:
        return s.anchor;
    case LB_SETANCHORINDEX:
        s.anchor = static_cast<int>(wParam);
        return LB_OKAY;
    case LB_ITEMFROMPOINT: {
        int index = s.top + GET_Y_LPARAM(lParam) / item_height(window, s);
        RECT r;
        GetClientRect(window, &r);
        bool outside = index >= count || GET_Y_LPARAM(lParam) < 0;
        return MAKELONG(std::clamp(index, 0, std::max(0, count - 1)), outside ? 1 : 0);
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        SetFocus(window);
        int index = s.top + GET_Y_LPARAM(lParam) / item_height(window, s);
        if (index < 0 || index >= count)
            return 0;
        if (w->style & LBS_MULTIPLESEL) {
            s.items[index].selected = !s.items[index].selected;
            s.current = index;
        } else if (w->style & LBS_EXTENDEDSEL) {
            bool shift = (wParam & MK_SHIFT) != 0, control = (wParam & MK_CONTROL) != 0;
            if (shift && s.anchor >= 0) {
                if (!control)
                    for (Item& i : s.items)
                        i.selected = false;
                for (int i = std::min(s.anchor, index); i <= std::max(s.anchor, index); ++i)
                    s.items[i].selected = true;
            } else if (control) {
                s.items[index].selected = !s.items[index].selected;
                s.anchor = index;
            } else {
                for (Item& i : s.items)
                    i.selected = false;
                s.items[index].selected = true;
                s.anchor = index;
            }
            s.current = index;
        } else {
            s.current = index;
        }
        InvalidateRect(window, nullptr, TRUE);
        if (!(w->style & LBS_NOSEL))
            notify_selection(window);
        if (message == WM_LBUTTONDBLCLK && (w->style & LBS_NOTIFY))
            notify_parent(window, LBN_DBLCLK);
        return 0;
    }
    case WM_KEYDOWN: {
        if (count == 0)
            return 0;
        int next = s.current;
        switch (wParam) {
        case VK_UP:
            next = std::max(0, s.current - 1);
            break;
        case VK_DOWN:
            next = std::min(count - 1, s.current + 1);
            break;
        case VK_HOME:
            next = 0;
            break;
        case VK_END:
            next = count - 1;
            break;
        case VK_PRIOR:
            next = std::max(0, s.current - visible_count(window, s));
            break;
        case VK_NEXT:
            next = std::min(count - 1, s.current + visible_count(window, s));
            break;
        case VK_SPACE:
            if ((w->style & LBS_MULTIPLESEL) && s.current >= 0) {
                s.items[s.current].selected = !s.items[s.current].selected;
                InvalidateRect(window, nullptr, TRUE);
                notify_selection(window);
            }
            return 0;
        default:
            return 0;
        }
        if (next < 0)
            next = 0;
        ensure_visible(window, s, next);
        if (multiple(*w)) {
            s.current = next;
            if (w->style & LBS_EXTENDEDSEL) {
                for (Item& i : s.items)
                    i.selected = false;
                s.items[next].selected = true;
                s.anchor = next;
                notify_selection(window);
            }
            InvalidateRect(window, nullptr, TRUE);
        } else {
            select_single(window, s, next, true);
        }
        return 0;
    }
    case WM_CHAR: {
        char text[2] = {static_cast<char>(wParam), 0};
        int found = find_item(s, s.current, text, false);
        if (found != LB_ERR && !multiple(*w)) {
            ensure_visible(window, s, found);
            select_single(window, s, found, true);
        }
        return 0;
    }
    case WM_MOUSEWHEEL: {
        int lines = -GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3;
        s.top = std::clamp(s.top + lines, 0, std::max(0, count - visible_count(window, s)));
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    }
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

namespace {

// A combo box keeps its list in a hidden list box child, so both share one implementation;
// drop-down forms add an edit child for their text.
struct ComboState : ControlState
{
    HWND list = nullptr;
    HWND edit = nullptr;
    HWND popup = nullptr; // the dropped list, a top-level window over everything
    bool dropped = false;
    bool focused = false;
    int hot = -1;         // the item under the mouse in the dropped list
    int top = 0;          // the first item the dropped list shows
    int rows = 1;         // how many it shows
    bool pressed = false; // the button went down on the combo box itself
};

constexpr const char* kComboEditProc = "Kinemo.Combo.EditProc";

int combo_type(const Window& w)
{
    return static_cast<int>(w.style & 3);
}

LRESULT to_list(HWND list, UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendMessageA(list, message, wParam, lParam);
}

void sync_edit(ComboState& s)
{
    if (!s.edit)
        return;
    int current = static_cast<int>(SendMessageA(s.list, LB_GETCURSEL, 0, 0));
    std::string text;
    if (current >= 0) {
        int length = static_cast<int>(SendMessageA(s.list, LB_GETTEXTLEN, current, 0));
        text.resize(static_cast<size_t>(std::max(length, 0)) + 1);
        SendMessageA(s.list, LB_GETTEXT, current, reinterpret_cast<LPARAM>(text.data()));
        text.resize(std::strlen(text.c_str()));
    }
    SetWindowTextA(s.edit, text.c_str());
}

constexpr int kComboEditHeight = 20;

int item_height(const ComboState& s)
{
    return std::max<int>(1, static_cast<int>(SendMessageA(s.list, LB_GETITEMHEIGHT, 0, 0)));
}

// The screen rectangle of the dropped list: below the box, as wide, as many rows as the
// control's height leaves room for (at least one, at most every item).
RECT dropped_rect(HWND window, ComboState& s)
{
    RECT r;
    GetWindowRect(window, &r);
    int count = static_cast<int>(SendMessageA(s.list, LB_GETCOUNT, 0, 0));
    int height = item_height(s);
    int room = std::max(1, (static_cast<int>(r.bottom - r.top) - kComboEditHeight - 2) / height);
    s.rows = std::max(1, std::min(room, count));
    int top = static_cast<int>(r.top) + kComboEditHeight;
    int total = s.rows * height + 2;
    int screen = GetSystemMetrics(SM_CYSCREEN);
    if (top + total > screen && r.top - total >= 0)
        top = static_cast<int>(r.top) - total; // above, when there is no room below
    return RECT{r.left, top, r.right, top + total};
}

void keep_visible(ComboState& s, int index)
{
    if (index < 0)
        return;
    if (index < s.top)
        s.top = index;
    else if (index >= s.top + s.rows)
        s.top = index - s.rows + 1;
}

LRESULT CALLBACK combo_edit_proc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto old = reinterpret_cast<WNDPROC>(GetPropA(edit, kComboEditProc));
    HWND combo = GetParent(edit);
    if (message == WM_KEYDOWN && combo &&
        (wParam == VK_UP || wParam == VK_DOWN || wParam == VK_F4 || wParam == VK_PRIOR ||
         wParam == VK_NEXT ||
         ((wParam == VK_RETURN || wParam == VK_ESCAPE) &&
          SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0))))
        return SendMessageA(combo, message, wParam, lParam);
    if (message == WM_CHAR && (wParam == '\r' || wParam == 27) && combo &&
        SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0))
        return 0;
    if (message == WM_GETDLGCODE && combo && SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0))
        return DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    if (message == WM_NCDESTROY)
        RemovePropA(edit, kComboEditProc);
    return old ? CallWindowProcA(old, edit, message, wParam, lParam)
               : DefWindowProcA(edit, message, wParam, lParam);
}

// Closes the dropped list; ok: the item under the mouse or chosen by keys becomes the selection.
void close_up(HWND window, ComboState& s, bool ok)
{
    if (!s.dropped)
        return;
    s.dropped = false;
    if (s.popup) {
        DestroyWindow(s.popup);
        s.popup = nullptr;
    }
    if (GetCapture() == window)
        ReleaseCapture();
    InvalidateRect(window, nullptr, TRUE);
    notify_parent(window, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
    notify_parent(window, CBN_CLOSEUP);
}

void drop_down(HWND window, ComboState& s)
{
    if (s.dropped)
        return;
    notify_parent(window, CBN_DROPDOWN); // the parent may fill the list now
    if (!IsWindow(window))
        return;
    s.dropped = true;
    RECT r = dropped_rect(window, s);
    s.hot = static_cast<int>(SendMessageA(s.list, LB_GETCURSEL, 0, 0));
    s.top = 0;
    keep_visible(s, s.hot);
    s.popup = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "ComboLBox", "",
                              WS_POPUP | WS_BORDER, r.left, r.top, r.right - r.left,
                              r.bottom - r.top, window, nullptr, nullptr, nullptr);
    if (s.popup) {
        SetWindowLongPtrA(s.popup, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
        SetWindowPos(s.popup, HWND_TOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        UpdateWindow(s.popup);
    }
    SetCapture(window);
    InvalidateRect(window, nullptr, TRUE);
}

// The item of the dropped list at a screen point; -1 outside it.
int dropped_item_at(HWND window, ComboState& s, POINT screen)
{
    if (!s.popup)
        return -1;
    RECT r;
    GetWindowRect(s.popup, &r);
    if (!PtInRect(&r, screen))
        return -1;
    int index = s.top + (screen.y - static_cast<int>(r.top) - 1) / item_height(s);
    int count = static_cast<int>(SendMessageA(s.list, LB_GETCOUNT, 0, 0));
    return index >= 0 && index < count ? index : -1;
}

void select_from_list(HWND window, ComboState& s, int index)
{
    int current = static_cast<int>(SendMessageA(s.list, LB_GETCURSEL, 0, 0));
    if (index < 0 || index == current)
        return;
    SendMessageA(s.list, LB_SETCURSEL, index, 0);
    sync_edit(s);
    InvalidateRect(window, nullptr, TRUE);
    notify_parent(window, CBN_SELCHANGE);
}

} // namespace

LRESULT CALLBACK combo_list_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT client;
        GetClientRect(window, &client);
        FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
        HWND combo = reinterpret_cast<HWND>(GetWindowLongPtrA(window, GWLP_USERDATA));
        auto c = find(combo);
        if (c && c->control) {
            auto& s = static_cast<ComboState&>(*c->control);
            int height = item_height(s);
            int count = static_cast<int>(SendMessageA(s.list, LB_GETCOUNT, 0, 0));
            HGDIOBJ old = select_control_font(combo, dc);
            SetBkMode(dc, TRANSPARENT);
            bool ownerDraw = (c->style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0;
            for (int i = s.top; i < count && i < s.top + s.rows; ++i) {
                RECT item{0, (i - s.top) * height, client.right, (i - s.top + 1) * height};
                bool hot = i == s.hot;
                if (ownerDraw) {
                    DRAWITEMSTRUCT dis{
                        ODT_COMBOBOX,
                        static_cast<UINT>(c->id),
                        static_cast<UINT>(i),
                        ODA_DRAWENTIRE,
                        hot ? static_cast<UINT>(ODS_SELECTED) : 0u,
                        combo,
                        dc,
                        item,
                        static_cast<ULONG_PTR>(SendMessageA(s.list, LB_GETITEMDATA, i, 0))};
                    SendMessageA(c->parent, WM_DRAWITEM, c->id, reinterpret_cast<LPARAM>(&dis));
                    continue;
                }
                if (hot)
                    FillRect(dc, &item, GetSysColorBrush(COLOR_HIGHLIGHT));
                SetTextColor(dc, GetSysColor(hot ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
                char buffer[512] = {};
                int length = static_cast<int>(SendMessageA(s.list, LB_GETTEXTLEN, i, 0));
                if (length >= 0 && length < static_cast<int>(sizeof buffer))
                    SendMessageA(s.list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buffer));
                RECT text = item;
                text.left += 2;
                DrawTextA(dc, buffer, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            }
            SelectObject(dc, old);
        }
        EndPaint(window, &ps);
        return 0;
    }
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

LRESULT CALLBACK combobox_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto w = find(window);
    if (!w)
        return 0;
    ComboState& s = control_state<ComboState>(window);
    switch (message) {
    case WM_CREATE: {
        DWORD listStyle = WS_CHILD | LBS_NOTIFY | LBS_HASSTRINGS;
        if (w->style & CBS_SORT)
            listStyle |= LBS_SORT;
        if (w->style & CBS_OWNERDRAWFIXED)
            listStyle |= LBS_OWNERDRAWFIXED;
        if (w->style & CBS_OWNERDRAWVARIABLE)
            listStyle |= LBS_OWNERDRAWVARIABLE;
        if (!(w->style & CBS_HASSTRINGS) &&
            (w->style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)))
            listStyle &= ~LBS_HASSTRINGS;
        RECT r;
        GetClientRect(window, &r);
        int editHeight = std::min<LONG>(r.bottom, 20);
        if (combo_type(*w) == CBS_SIMPLE)
            listStyle |= WS_VISIBLE | WS_BORDER;
        s.list = CreateWindowExA(0, "ListBox", "", listStyle, 0, editHeight, r.right,
                                 std::max<LONG>(0, r.bottom - editHeight), window,
                                 reinterpret_cast<HMENU>(1000), nullptr, nullptr);
        if (combo_type(*w) != CBS_DROPDOWNLIST) {
            int width =
                combo_type(*w) == CBS_SIMPLE ? r.right : r.right - GetSystemMetrics(SM_CXVSCROLL);
            s.edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 1, 1,
                                     std::max(0, width - 2), editHeight - 2, window,
                                     reinterpret_cast<HMENU>(1001), nullptr, nullptr);
            if (s.edit && combo_type(*w) == CBS_DROPDOWN) {
                // The edit hands the keys of the list to the combo box.
                auto old = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
                    s.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(combo_edit_proc)));
                SetPropA(s.edit, kComboEditProc, reinterpret_cast<HANDLE>(old));
            }
        }
        return s.list ? 0 : -1;
    }
    case WM_GETDLGCODE:
        // While the list is down, Enter and Escape close it rather than the dialog.
        return DLGC_WANTARROWS | DLGC_WANTCHARS | (s.dropped ? DLGC_WANTALLKEYS : 0);
    case WM_DESTROY:
        if (s.popup)
            DestroyWindow(s.popup);
        s.popup = nullptr;
        s.dropped = false;
        return 0;
    case WM_SETFONT:
        if (s.list)
            SendMessageA(s.list, WM_SETFONT, wParam, lParam);
        if (s.edit)
            SendMessageA(s.edit, WM_SETFONT, wParam, lParam);
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_SETFOCUS:
        s.focused = true;
        if (s.edit)
            SetFocus(s.edit);
        InvalidateRect(window, nullptr, TRUE);
        notify_parent(window, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        if (s.edit && reinterpret_cast<HWND>(wParam) == s.edit)
            return 0; // the focus moved to the box's own edit
        close_up(window, s, false);
        s.focused = false;
        InvalidateRect(window, nullptr, TRUE);
        notify_parent(window, CBN_KILLFOCUS);
        return 0;
    case WM_COMMAND:
        if (reinterpret_cast<HWND>(lParam) == s.list && HIWORD(wParam) == LBN_SELCHANGE) {
            sync_edit(s);
            InvalidateRect(window, nullptr, TRUE);
            notify_parent(window, CBN_SELCHANGE);
        } else if (reinterpret_cast<HWND>(lParam) == s.edit && HIWORD(wParam) == EN_CHANGE) {
            notify_parent(window, CBN_EDITCHANGE);
        } else if (reinterpret_cast<HWND>(lParam) == s.edit && HIWORD(wParam) == EN_UPDATE) {
            notify_parent(window, CBN_EDITUPDATE);
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        if (dc && combo_type(*w) != CBS_SIMPLE) {
            RECT r;
            GetClientRect(window, &r);
            int height = std::min<LONG>(r.bottom, 20);
            RECT box{0, 0, r.right, height};
            FillRect(dc, &box,
                     GetSysColorBrush((w->style & WS_DISABLED) ? COLOR_BTNFACE : COLOR_WINDOW));
            DrawEdge(dc, &box, EDGE_SUNKEN, BF_RECT);
            int arrow = GetSystemMetrics(SM_CXVSCROLL);
            RECT button{box.right - 2 - arrow, 2, box.right - 2, box.bottom - 2};
            DrawFrameControl(dc, &button, DFC_SCROLL,
                             DFCS_SCROLLCOMBOBOX | (s.dropped ? DFCS_PUSHED : 0));
            if (combo_type(*w) == CBS_DROPDOWNLIST) {
                int current = static_cast<int>(SendMessageA(s.list, LB_GETCURSEL, 0, 0));
                RECT text{3, 2, button.left - 1, box.bottom - 2};
                HGDIOBJ old = select_control_font(window, dc);
                if (s.focused) {
                    FillRect(dc, &text, GetSysColorBrush(COLOR_HIGHLIGHT));
                    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
                }
                if (current >= 0) {
                    char buffer[512] = {};
                    int length = static_cast<int>(SendMessageA(s.list, LB_GETTEXTLEN, current, 0));
                    if (length >= 0 && length < static_cast<int>(sizeof buffer))
                        SendMessageA(s.list, LB_GETTEXT, current, reinterpret_cast<LPARAM>(buffer));
                    RECT inner = text;
                    inner.left += 1;
                    draw_control_text(dc, buffer, inner, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX,
                                      !(w->style & WS_DISABLED));
                }
                if (s.focused)
                    DrawFocusRect(dc, &text);
                SelectObject(dc, old);
            }
        }
        EndPaint(window, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(window, &screen);
        if (s.dropped) {
            RECT box;
            GetWindowRect(window, &box);
            box.bottom = std::min<LONG>(box.bottom, box.top + kComboEditHeight);
            if (dropped_item_at(window, s, screen) >= 0) {
                s.pressed = false;
                return 0; // chosen when the button comes up
            }
            RECT list{};
            if (s.popup)
                GetWindowRect(s.popup, &list);
            if (!PtInRect(&list, screen))
                close_up(window, s, false); // outside, or on the box: closes
            return 0;
        }
        SetFocus(window);
        if (combo_type(*w) != CBS_SIMPLE) {
            s.pressed = true;
            drop_down(window, s);
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        if (s.dropped) {
            POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ClientToScreen(window, &screen);
            int index = dropped_item_at(window, s, screen);
            if (index >= 0 && index != s.hot) {
                s.hot = index;
                InvalidateRect(s.popup, nullptr, TRUE);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (s.dropped) {
            POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ClientToScreen(window, &screen);
            int index = dropped_item_at(window, s, screen);
            if (index >= 0) {
                select_from_list(window, s, index);
                close_up(window, s, true);
            }
        }
        s.pressed = false;
        return 0;
    case WM_CAPTURECHANGED:
        if (s.dropped && reinterpret_cast<HWND>(lParam) != window)
            close_up(window, s, false);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_UP || wParam == VK_DOWN || wParam == VK_HOME || wParam == VK_END ||
            wParam == VK_PRIOR || wParam == VK_NEXT) {
            int count = static_cast<int>(SendMessageA(s.list, LB_GETCOUNT, 0, 0));
            if (count == 0)
                return 0;
            int current = static_cast<int>(SendMessageA(s.list, LB_GETCURSEL, 0, 0));
            int next = wParam == VK_UP                           ? std::max(0, current - 1)
                       : wParam == VK_DOWN                       ? std::min(count - 1, current + 1)
                       : wParam == VK_HOME || wParam == VK_PRIOR ? 0
                                                                 : count - 1;
            if (wParam == VK_DOWN && (GetKeyState(VK_MENU) < 0) && !s.dropped &&
                combo_type(*w) != CBS_SIMPLE) {
                drop_down(window, s); // Alt+Down opens the list
                return 0;
            }
            if (next != current) {
                SendMessageA(s.list, LB_SETCURSEL, next, 0);
                sync_edit(s);
                InvalidateRect(window, nullptr, TRUE);
                notify_parent(window, CBN_SELCHANGE);
            }
            if (s.dropped) {
                s.hot = next;
                keep_visible(s, next);
                InvalidateRect(s.popup, nullptr, TRUE);
            }
        } else if (wParam == VK_F4) {
            if (s.dropped)
                close_up(window, s, true);
            else if (combo_type(*w) != CBS_SIMPLE)
                drop_down(window, s);
        } else if (s.dropped && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
            close_up(window, s, wParam == VK_RETURN);
        }
        return 0;
    case WM_CHAR: {
        char text[2] = {static_cast<char>(wParam), 0};
        int current = static_cast<int>(SendMessageA(s.list, LB_GETCURSEL, 0, 0));
        int found = static_cast<int>(
            SendMessageA(s.list, LB_FINDSTRING, current, reinterpret_cast<LPARAM>(text)));
        if (found >= 0 && found != current) {
            SendMessageA(s.list, LB_SETCURSEL, found, 0);
            sync_edit(s);
            InvalidateRect(window, nullptr, TRUE);
            notify_parent(window, CBN_SELCHANGE);
        }
        return 0;
    }
    case CB_SHOWDROPDOWN:
        if (combo_type(*w) == CBS_SIMPLE || s.dropped == (wParam != 0))
            return TRUE;
        if (wParam)
            drop_down(window, s);
        else
            close_up(window, s, false);
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return s.dropped;
    case CB_ADDSTRING:
        return to_list(s.list, LB_ADDSTRING, wParam, lParam);
    case CB_INSERTSTRING:
        return to_list(s.list, LB_INSERTSTRING, wParam, lParam);
    case CB_DELETESTRING: {
        LRESULT r = to_list(s.list, LB_DELETESTRING, wParam, lParam);
        InvalidateRect(window, nullptr, TRUE);
        return r;
    }
    case CB_RESETCONTENT:
        to_list(s.list, LB_RESETCONTENT, 0, 0);
        if (s.edit)
            SetWindowTextA(s.edit, "");
        InvalidateRect(window, nullptr, TRUE);
        return CB_OKAY;
    case CB_GETCOUNT:
        return to_list(s.list, LB_GETCOUNT, 0, 0);
    case CB_GETCURSEL:
        return to_list(s.list, LB_GETCURSEL, 0, 0);
    case CB_SETCURSEL: {
        LRESULT r = to_list(s.list, LB_SETCURSEL, wParam, 0);
        sync_edit(s);
        InvalidateRect(window, nullptr, TRUE);
        return r;
    }
    case CB_GETLBTEXT:
        return to_list(s.list, LB_GETTEXT, wParam, lParam);
    case CB_GETLBTEXTLEN:
        return to_list(s.list, LB_GETTEXTLEN, wParam, lParam);
    case CB_GETITEMDATA:
        return to_list(s.list, LB_GETITEMDATA, wParam, lParam);
    case CB_SETITEMDATA:
        return to_list(s.list, LB_SETITEMDATA, wParam, lParam);
    case CB_FINDSTRING:
        return to_list(s.list, LB_FINDSTRING, wParam, lParam);
    case CB_FINDSTRINGEXACT:
        return to_list(s.list, LB_FINDSTRINGEXACT, wParam, lParam);
    case CB_SELECTSTRING: {
        LRESULT r = to_list(s.list, LB_SELECTSTRING, wParam, lParam);
        sync_edit(s);
        InvalidateRect(window, nullptr, TRUE);
        return r;
    }
    case CB_GETITEMHEIGHT:
        return to_list(s.list, LB_GETITEMHEIGHT, 0, 0);
    case CB_SETITEMHEIGHT:
        return to_list(s.list, LB_SETITEMHEIGHT, 0, lParam);
    case CB_LIMITTEXT:
        return s.edit ? SendMessageA(s.edit, EM_LIMITTEXT, wParam, 0) : TRUE;
    case CB_GETEDITSEL:
        return s.edit ? SendMessageA(s.edit, EM_GETSEL, wParam, lParam) : CB_ERR;
    case CB_SETEDITSEL:
        return s.edit ? (SendMessageA(s.edit, EM_SETSEL, LOWORD(lParam),
                                      static_cast<short>(HIWORD(lParam))),
                         TRUE)
                      : CB_ERR;
    case CB_GETDROPPEDCONTROLRECT:
        if (lParam) {
            auto* out = reinterpret_cast<RECT*>(lParam);
            if (s.popup)
                GetWindowRect(s.popup, out);
            else if (combo_type(*w) != CBS_SIMPLE)
                *out = dropped_rect(window, s);
            else
                GetWindowRect(window, out);
        }
        return TRUE;
    case WM_SETTEXT:
        if (s.edit)
            return SetWindowTextA(s.edit, reinterpret_cast<const char*>(lParam));
        return CB_ERR;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
        if (s.edit)
            return SendMessageA(s.edit, message, wParam, lParam);
        int current = static_cast<int>(SendMessageA(s.list, LB_GETCURSEL, 0, 0));
        int length =
            current >= 0 ? static_cast<int>(SendMessageA(s.list, LB_GETTEXTLEN, current, 0)) : 0;
        if (message == WM_GETTEXTLENGTH)
            return std::max(length, 0);
        char* out = reinterpret_cast<char*>(lParam);
        if (!out || wParam == 0)
            return 0;
        std::string text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
        if (current >= 0)
            SendMessageA(s.list, LB_GETTEXT, current, reinterpret_cast<LPARAM>(text.data()));
        size_t n = std::min(std::strlen(text.c_str()), static_cast<size_t>(wParam - 1));
        std::memcpy(out, text.data(), n);
        out[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
        // Owner-drawn items of the inner list are drawn by the combo box's parent.
        if (auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam); dis && message == WM_DRAWITEM) {
            dis->CtlType = ODT_COMBOBOX;
            dis->CtlID = static_cast<UINT>(w->id);
            dis->hwndItem = window;
        }
        return SendMessageA(w->parent, message, w->id, lParam);
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace kinemo::user
