// The LISTBOX class: items with data, sorted and unsorted, single, multiple and extended
// selection, owner drawing, and the notifications the parent relies on.

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "user/controls.h"

namespace kinemo::user {

namespace {

// One row of the list. Which members count depends on the styles: has_strings() decides whether
// the text is kept, multiple() whether the selected flag is.
struct Item
{
    std::string text;
    // The application's own value, set by LB_SETITEMDATA. In a list without strings it is the item
    // itself, filled from the lParam of the message that adds it.
    ULONG_PTR data = 0;
    // Used by multiple and extended selection lists; a single-selection list goes by
    // ListState::current and leaves this false.
    bool selected = false;
};

// The state of one list window. current and anchor are -1 or an index into items, so code that
// adds or removes items has to move them along.
struct ListState : ControlState
{
    std::vector<Item> items;
    int current = -1; // the selection of a single-selection list; the caret otherwise
    // Where a shift click in an extended list starts its range; -1 while there is none.
    int anchor = -1;
    // Index of the item painted in the first row; hit tests and item rectangles are reckoned from
    // it.
    int top = 0;
    // 0 means not measured yet: item_height() fills it in on first use, and LB_SETITEMHEIGHT puts
    // its own value there.
    int itemHeight = 0;
    bool focused = false;
    bool tracking = false;
};

// An owner-drawn list without LBS_HASSTRINGS keeps just the data value of an item; its text stays
// empty and is neither sorted by nor returned.
bool has_strings(const Window& w)
{
    bool ownerDraw = (w.style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
    return !ownerDraw || (w.style & LBS_HASSTRINGS);
}

bool multiple(const Window& w)
{
    return (w.style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}

// Height of a row, measured once from the control's font and then kept. The result is at least 1,
// which the divisions by it in visible_count() and in the hit tests depend on.
int item_height(HWND window, ListState& s)
{
    if (s.itemHeight > 0)
        return s.itemHeight;
    HDC dc = GetDC(window);
    HGDIOBJ old = select_control_font(window, dc);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    // The previous font goes back into the DC before the DC is released, so that the control's
    // font is not left selected in it.
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    s.itemHeight = std::max<LONG>(1, tm.tmHeight);
    return s.itemHeight;
}

// Items compare as the platform's sorted lists do: case-insensitively.
int insert_position(const ListState& s, const std::string& text)
{
    int i = 0;
    // Equal texts are passed over too, so a duplicate lands behind the ones already there: adding
    // "apple" to "Apple", "pear" gives index 1. The scan relies on the items being in order
    // already; LB_INSERTSTRING can break that order, and then the first greater item decides.
    while (i < static_cast<int>(s.items.size()) &&
           strcasecmp(s.items[i].text.c_str(), text.c_str()) <= 0)
        ++i;
    return i;
}

// Searches from the item behind after, wraps at the end and tries after itself last. With 5 items
// and after = 3 the order is 4, 0, 1, 2, 3. An after of -1 or out of range starts at item 0.
// Without exact, text needs to match just the beginning of an item.
int find_item(const ListState& s, int after, const char* text, bool exact)
{
    int count = static_cast<int>(s.items.size());
    if (!text || count == 0)
        return LB_ERR;
    size_t length = std::strlen(text);
    int start = (after < -1 || after >= count) ? 0 : after + 1;
    for (int step = 0; step < count; ++step) {
        // The remainder also covers after being the last item: with 5 items start is 5, which
        // becomes 0.
        int i = (start + step) % count;
        const std::string& t = s.items[i].text;
        bool match =
            exact ? strcasecmp(t.c_str(), text) == 0 : strncasecmp(t.c_str(), text, length) == 0;
        if (match)
            return i;
    }
    return LB_ERR;
}

// Paints the background and then the rows from top down to the lower edge, including a last row
// that is only partly visible. It covers the whole client area itself, which is why listbox_proc
// answers WM_ERASEBKGND with 1.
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
    // Text is drawn without a background box, so it does not paint over the highlight filled in
    // beneath it.
    SetBkMode(dc, TRANSPARENT);
    for (int i = s.top; i < static_cast<int>(s.items.size()); ++i) {
        int y = (i - s.top) * h;
        if (y >= r.bottom)
            break;
        RECT item{0, y, r.right, y + h};
        // The two kinds of list keep their selection in different places; in a multiple-selection
        // list current is just the caret and says nothing about being selected.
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
            // The parent draws the whole row, highlight and focus mark included, from the state
            // bits and the item's data; nothing is drawn over it afterwards.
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
        // DT_NOPREFIX shows an ampersand in an item as it is instead of underlining the character
        // behind it.
        DrawTextA(dc, s.items[i].text.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        if (s.focused && i == s.current)
            DrawFocusRect(dc, &item);
    }
    SelectObject(dc, old);
}

// Tells the parent of a selection change if the list has LBS_NOTIFY. The window is looked up
// afresh, and one that no longer exists is passed over.
void notify_selection(HWND window)
{
    auto w = find(window);
    if (w && (w->style & LBS_NOTIFY))
        notify_parent(window, LBN_SELCHANGE);
}

// Moves the selection of a single-selection list; -1 clears it and other indices outside the list
// are ignored. Handlers of user input pass notify as true, those of messages from the program pass
// false, so a program is not notified of its own change.
void select_single(HWND window, ListState& s, int index, bool notify)
{
    if (index < -1 || index >= static_cast<int>(s.items.size()))
        return;
    bool changed = s.current != index;
    s.current = index;
    InvalidateRect(window, nullptr, TRUE);
    // Choosing the item that is already selected repaints but does not notify.
    if (changed && notify)
        notify_selection(window);
}

// Number of rows that fit completely: a client height of 100 with rows of 16 gives 6. It is at
// least 1, so that paging still moves in a list lower than one row.
int visible_count(HWND window, ListState& s)
{
    RECT r;
    GetClientRect(window, &r);
    return std::max<int>(1, r.bottom / item_height(window, s));
}

// Scrolls by as little as brings the item into view. With top 0 and 6 visible rows, index 8 gives
// top 3, showing rows 3 to 8. It does not invalidate the window; the callers do that.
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

// An item index given in a message names an item of the list.
bool valid(const ListState& s, WPARAM index)
{
    // Seen as an int, a wParam of -1 is negative and so refused; handlers that give -1 a meaning
    // test for it themselves.
    return static_cast<int>(index) >= 0 &&
           static_cast<int>(index) < static_cast<int>(s.items.size());
}

} // namespace

namespace {

LRESULT on_paint(HWND window, ListState& s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (dc)
        paint_list(window, dc, s);
    // EndPaint is called even when BeginPaint gave no DC, so the two calls stay paired.
    EndPaint(window, &ps);
    return 0;
}

LRESULT on_set_focus(HWND window, Window& w, ListState& s)
{
    // Set before the repaint is requested, since paint_list() draws the focus mark on the current
    // item according to it.
    s.focused = true;
    InvalidateRect(window, nullptr, TRUE);
    if (w.style & LBS_NOTIFY)
        notify_parent(window, LBN_SETFOCUS);
    return 0;
}

LRESULT on_kill_focus(HWND window, Window& w, ListState& s)
{
    s.focused = false;
    InvalidateRect(window, nullptr, TRUE);
    if (w.style & LBS_NOTIFY)
        notify_parent(window, LBN_KILLFOCUS);
    return 0;
}

// Adds an item and returns its index. LB_ADDSTRING finds the sorted place under LBS_SORT, or else
// appends; LB_INSERTSTRING takes the position it is given and does not sort.
LRESULT on_add_string(HWND window, Window& w, ListState& s, UINT message, WPARAM wParam,
                      LPARAM lParam)
{
    int count = static_cast<int>(s.items.size());
    Item item;
    if (has_strings(w))
        item.text = lParam ? reinterpret_cast<const char*>(lParam) : "";
    else
        item.data = static_cast<ULONG_PTR>(lParam);
    int index;
    if (message == LB_ADDSTRING)
        index = (w.style & LBS_SORT) && has_strings(w) ? insert_position(s, item.text) : count;
    else
        index = static_cast<int>(wParam) < 0 || static_cast<int>(wParam) > count
                    ? count
                    : static_cast<int>(wParam);
    // index lies between 0 and count here, so the iterator is valid, with the end included.
    s.items.insert(s.items.begin() + index, item);
    // The selection and the anchor stay on their items.
    if (s.current >= index)
        ++s.current;
    // As with current, -1 is below any index and stays -1. An anchor at 2 becomes 3 when an item
    // goes in at 1.
    if (s.anchor >= index)
        ++s.anchor;
    InvalidateRect(window, nullptr, TRUE);
    return index;
}

// Removes an item and returns how many are left. count is taken before the removal, so the new
// last index is count - 2.
LRESULT on_delete_string(HWND window, ListState& s, WPARAM wParam)
{
    int count = static_cast<int>(s.items.size());
    if (!valid(s, wParam))
        return LB_ERR;
    int index = static_cast<int>(wParam);
    s.items.erase(s.items.begin() + index);
    // The selection and the anchor stay on their items, or go with them; a shift click must
    // not reach past the items left.
    for (int* at : {&s.current, &s.anchor}) {
        if (*at == index)
            *at = -1;
        else if (*at > index)
            --*at;
    }
    // Keeps top on an item that still exists: with 5 items and top 4, a deletion brings top to 3.
    // Removing the last remaining item gives 0.
    s.top = std::clamp(s.top, 0, std::max(0, count - 2));
    InvalidateRect(window, nullptr, TRUE);
    return count - 1;
}

LRESULT on_reset_content(HWND window, ListState& s)
{
    s.items.clear();
    s.current = s.anchor = -1;
    s.top = 0;
    InvalidateRect(window, nullptr, TRUE);
    return 0;
}

// Copies the text with its terminator and returns the length without it. The buffer's size is not
// passed in the message, so the caller must have made room, one byte more than LB_GETTEXTLEN
// reports.
LRESULT on_get_text(Window& w, ListState& s, WPARAM wParam, LPARAM lParam)
{
    if (!valid(s, wParam) || !lParam)
        return LB_ERR;
    if (!has_strings(w)) {
        // A list without strings hands out the data value in place of text, and its size as the
        // length; LB_GETTEXTLEN reports the same size.
        std::memcpy(reinterpret_cast<void*>(lParam), &s.items[wParam].data, sizeof(ULONG_PTR));
        return sizeof(ULONG_PTR);
    }
    std::memcpy(reinterpret_cast<char*>(lParam), s.items[wParam].text.c_str(),
                s.items[wParam].text.size() + 1);
    return static_cast<LRESULT>(s.items[wParam].text.size());
}

LRESULT on_get_text_length(Window& w, ListState& s, WPARAM wParam)
{
    return valid(s, wParam) ? static_cast<LRESULT>(has_strings(w) ? s.items[wParam].text.size()
                                                                  : sizeof(ULONG_PTR))
                            : LB_ERR;
}

LRESULT on_set_item_data(ListState& s, WPARAM wParam, LPARAM lParam)
{
    if (!valid(s, wParam))
        return LB_ERR;
    s.items[wParam].data = static_cast<ULONG_PTR>(lParam);
    return LB_OKAY;
}

// With multiple selection this is the caret. With nothing current it is -1, which is also the
// value of LB_ERR.
LRESULT on_get_current_selection(Window& w, ListState& s)
{
    if (multiple(w))
        return s.current;
    return s.current;
}

// For single-selection lists. The parent gets no LBN_SELCHANGE, as the program itself made the
// change.
LRESULT on_set_current_selection(HWND window, Window& w, ListState& s, WPARAM wParam)
{
    if (multiple(w))
        return LB_ERR;
    if (static_cast<int>(wParam) != -1 && !valid(s, wParam))
        return LB_ERR;
    select_single(window, s, static_cast<int>(wParam), false);
    ensure_visible(window, s, s.current);
    // Clearing the selection with -1 returns LB_ERR although it succeeded; the caller cannot tell
    // it from a failure by the result.
    return static_cast<int>(wParam) == -1 ? LB_ERR : static_cast<LRESULT>(wParam);
}

LRESULT on_get_selection(Window& w, ListState& s, WPARAM wParam)
{
    if (!valid(s, wParam))
        return LB_ERR;
    return multiple(w) ? s.items[wParam].selected : static_cast<int>(wParam) == s.current;
}

// The message has its parameters the other way round from most here: wParam is the new state and
// lParam the index. An index of -1 sets the whole list and leaves the caret; a single item takes
// the caret with it.
LRESULT on_set_selection(HWND window, Window& w, ListState& s, WPARAM wParam, LPARAM lParam)
{
    int count = static_cast<int>(s.items.size());
    if (!multiple(w))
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

LRESULT on_select_item_range(HWND window, Window& w, ListState& s, WPARAM wParam, LPARAM lParam)
{
    int count = static_cast<int>(s.items.size());
    if (!multiple(w))
        return LB_ERR;
    // Both ends are included and packed as 16-bit values, so items past 65535 cannot be reached
    // this way. The range is cut to the list: 7 to 20 in a list of 10 sets items 7, 8 and 9.
    int first = LOWORD(lParam), last = HIWORD(lParam);
    for (int i = std::max(0, first); i <= std::min(last, count - 1); ++i)
        s.items[i].selected = wParam != 0;
    InvalidateRect(window, nullptr, TRUE);
    return LB_OKAY;
}

LRESULT on_get_selection_count(Window& w, ListState& s)
{
    if (!multiple(w))
        return LB_ERR;
    return std::count_if(s.items.begin(), s.items.end(), [](const Item& i) { return i.selected; });
}

// Writes the selected indices in ascending order, at most wParam of them, and returns how many
// were written. Without a buffer the result is 0.
LRESULT on_get_selection_items(Window& w, ListState& s, WPARAM wParam, LPARAM lParam)
{
    int count = static_cast<int>(s.items.size());
    if (!multiple(w))
        return LB_ERR;
    int* out = reinterpret_cast<int*>(lParam);
    int written = 0;
    for (int i = 0; i < count && written < static_cast<int>(wParam); ++i)
        if (s.items[i].selected && out)
            out[written++] = i;
    return written;
}

LRESULT on_find_string(ListState& s, UINT message, WPARAM wParam, LPARAM lParam)
{
    // wParam is the item to search behind, -1 to begin at the top, just as find_item() takes it.
    return find_item(s, static_cast<int>(wParam), reinterpret_cast<const char*>(lParam),
                     message == LB_FINDSTRINGEXACT);
}

LRESULT on_select_string(HWND window, Window& w, ListState& s, WPARAM wParam, LPARAM lParam)
{
    int found =
        find_item(s, static_cast<int>(wParam), reinterpret_cast<const char*>(lParam), false);
    // Selecting happens without a notification, and a multiple-selection list keeps its selection
    // as it was.
    if (found != LB_ERR && !multiple(w))
        select_single(window, s, found, false);
    return found;
}

LRESULT on_set_top_index(HWND window, ListState& s, WPARAM wParam)
{
    if (!valid(s, wParam))
        return LB_ERR;
    s.top = static_cast<int>(wParam);
    InvalidateRect(window, nullptr, TRUE);
    return LB_OKAY;
}

LRESULT on_set_item_height(HWND window, ListState& s, LPARAM lParam)
{
    // The lower bound matters beyond looks: a stored 0 would mean not measured, and item_height()
    // would replace it by the font's height.
    s.itemHeight = std::clamp<int>(LOWORD(lParam), 1, 255);
    InvalidateRect(window, nullptr, TRUE);
    return LB_OKAY;
}

LRESULT on_get_item_rect(HWND window, ListState& s, WPARAM wParam, LPARAM lParam)
{
    if (!valid(s, wParam) || !lParam)
        return LB_ERR;
    RECT r;
    GetClientRect(window, &r);
    int h = item_height(window, s);
    *reinterpret_cast<RECT*>(lParam) = RECT{0, (static_cast<int>(wParam) - s.top) * h, r.right,
                                            (static_cast<int>(wParam) - s.top + 1) * h};
    return LB_OKAY;
}

LRESULT on_set_caret_index(HWND window, ListState& s, WPARAM wParam)
{
    if (!valid(s, wParam))
        return LB_ERR;
    s.current = static_cast<int>(wParam);
    InvalidateRect(window, nullptr, TRUE);
    return LB_OKAY;
}

LRESULT on_set_anchor_index(ListState& s, WPARAM wParam)
{
    if (!valid(s, wParam))
        return LB_ERR;
    s.anchor = static_cast<int>(wParam);
    return LB_OKAY;
}

// Returns the nearest item in the low word and 1 in the high word when the point is above or below
// the items. With 10 items, top 0 and rows of 16, y = 200 is row 12 and gives item 9 with 1. An
// empty list gives item 0 with 1.
LRESULT on_item_from_point(HWND window, ListState& s, LPARAM lParam)
{
    int count = static_cast<int>(s.items.size());
    int index = s.top + GET_Y_LPARAM(lParam) / item_height(window, s);
    RECT r;
    GetClientRect(window, &r);
    // The sign of y is tested separately because the division rounds towards zero: y = -5 would
    // otherwise count as the first row.
    bool outside = index >= count || GET_Y_LPARAM(lParam) < 0;
    return MAKELONG(std::clamp(index, 0, std::max(0, count - 1)), outside ? 1 : 0);
}

// Takes the focus, finds the row under the pointer and changes the selection by the list's style.
// A click below the last item just takes the focus.
LRESULT on_left_button_down(HWND window, Window& w, ListState& s, UINT message, WPARAM wParam,
                            LPARAM lParam)
{
    int count = static_cast<int>(s.items.size());
    SetFocus(window);
    int index = s.top + GET_Y_LPARAM(lParam) / item_height(window, s);
    if (index < 0 || index >= count)
        return 0;
    bool doubleClick = message == WM_LBUTTONDBLCLK && (w.style & LBS_NOTIFY);
    if (w.style & LBS_NOSEL) { // the items of such a list are only shown
        if (doubleClick)
            notify_parent(window, LBN_DBLCLK);
        return 0;
    }
    // Tested before LBS_EXTENDEDSEL, so a list with both styles toggles items on a plain click.
    if (w.style & LBS_MULTIPLESEL) {
        s.items[index].selected = !s.items[index].selected;
        s.current = index;
    } else if (w.style & LBS_EXTENDEDSEL) {
        bool shift = (wParam & MK_SHIFT) != 0, control = (wParam & MK_CONTROL) != 0;
        // A shift click selects from the anchor to the item and leaves the anchor, so the next one
        // pivots on the same item: anchor 2 and a click on 5 select 2 to 5, then a click on 1
        // selects 1 to 2. With control held too, the range is added to what was selected. Without
        // an anchor the click is handled as if shift were up.
        if (shift && s.anchor >= 0) {
            if (!control)
                for (Item& i : s.items)
                    i.selected = false;
            for (int i = std::min(s.anchor, index); i <= std::max(s.anchor, index); ++i)
                s.items[i].selected = true;
        } else if (control) {
            s.items[index].selected = !s.items[index].selected;
            // Toggling moves the anchor as well, so a later shift click ranges from here even if
            // the item was just deselected.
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
    // Sent after selection, anchor and caret are settled, so a parent that asks the list for them
    // gets the new values. A click notifies even when it lands on the current item, unlike a key
    // in a single-selection list.
    notify_selection(window);
    if (doubleClick)
        notify_parent(window, LBN_DBLCLK);
    return 0;
}

LRESULT on_key_down(HWND window, Window& w, ListState& s, WPARAM wParam)
{
    int count = static_cast<int>(s.items.size());
    // With an empty list there is no item for next to name, and the code below indexes items with
    // it.
    if (count == 0 || (w.style & LBS_NOSEL))
        return 0;
    int next = s.current;
    switch (wParam) {
    case VK_UP:
        // The bounds also handle a list with nothing current: from -1, both up and down lead to
        // item 0.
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
        // A page is the number of complete rows: from item 3 with 6 visible it goes to 9, or to
        // the last item if that comes first.
        next = std::min(count - 1, s.current + visible_count(window, s));
        break;
    case VK_SPACE:
        // Space toggles the caret's item in an LBS_MULTIPLESEL list, where the arrow keys move the
        // caret without selecting.
        if ((w.style & LBS_MULTIPLESEL) && s.current >= 0) {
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
    if (multiple(w)) {
        s.current = next;
        // In an extended list the selection follows the caret: the new item becomes the only one
        // selected and the anchor for shift clicks.
        if (w.style & LBS_EXTENDEDSEL) {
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

LRESULT on_char(HWND window, Window& w, ListState& s, WPARAM wParam)
{
    char text[2] = {static_cast<char>(wParam), 0};
    // The search begins behind the current item and wraps, so typing the same letter repeatedly
    // walks through the items that start with it. If the current item is the only match it is
    // found again, and select_single() does not notify.
    int found = find_item(s, s.current, text, false);
    if (found != LB_ERR && !multiple(w) && !(w.style & LBS_NOSEL)) {
        ensure_visible(window, s, found);
        select_single(window, s, found, true);
    }
    return 0;
}

LRESULT on_mouse_wheel(HWND window, ListState& s, WPARAM wParam)
{
    int count = static_cast<int>(s.items.size());
    // Three rows per notch. Turning the wheel towards the user gives a negative delta and so a
    // positive number of lines: -120 moves top down the list by 3.
    int lines = -GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3;
    // The upper limit keeps the last page filled: 20 items with 6 visible rows stop at top 14. A
    // list that fits completely stays at 0.
    s.top = std::clamp(s.top + lines, 0, std::max(0, count - visible_count(window, s)));
    InvalidateRect(window, nullptr, TRUE);
    return 0;
}

} // namespace

// Window procedure of the class. It looks up the window and its ListState and passes both to the
// handler of the message; a window that is not found gets 0.
LRESULT CALLBACK listbox_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto w = find(window);
    if (!w)
        return 0;
    ListState& s = control_state<ListState>(window);
    switch (message) {
    case WM_GETDLGCODE:
        // Makes a dialog leave the arrow keys and characters to the list instead of using them to
        // move between controls.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_PAINT:
        return on_paint(window, s);
    case WM_ERASEBKGND:
        return 1;
    case WM_SETFOCUS:
        return on_set_focus(window, *w, s);
    case WM_KILLFOCUS:
        return on_kill_focus(window, *w, s);
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
        return on_add_string(window, *w, s, message, wParam, lParam);
    case LB_DELETESTRING:
        return on_delete_string(window, s, wParam);
    case LB_RESETCONTENT:
        return on_reset_content(window, s);
    case LB_GETCOUNT:
        return static_cast<LRESULT>(s.items.size());
    case LB_GETTEXT:
        return on_get_text(*w, s, wParam, lParam);
    case LB_GETTEXTLEN:
        return on_get_text_length(*w, s, wParam);
    case LB_GETITEMDATA:
        // A stored value of -1 cannot be told from LB_ERR by the result.
        return valid(s, wParam) ? static_cast<LRESULT>(s.items[wParam].data) : LB_ERR;
    case LB_SETITEMDATA:
        return on_set_item_data(s, wParam, lParam);
    case LB_GETCURSEL:
        return on_get_current_selection(*w, s);
    case LB_SETCURSEL:
        return on_set_current_selection(window, *w, s, wParam);
    case LB_GETSEL:
        return on_get_selection(*w, s, wParam);
    case LB_SETSEL:
        return on_set_selection(window, *w, s, wParam, lParam);
    case LB_SELITEMRANGE:
        return on_select_item_range(window, *w, s, wParam, lParam);
    case LB_GETSELCOUNT:
        return on_get_selection_count(*w, s);
    case LB_GETSELITEMS:
        return on_get_selection_items(*w, s, wParam, lParam);
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
        return on_find_string(s, message, wParam, lParam);
    case LB_SELECTSTRING:
        return on_select_string(window, *w, s, wParam, lParam);
    case LB_GETTOPINDEX:
        return s.top;
    case LB_SETTOPINDEX:
        return on_set_top_index(window, s, wParam);
    case LB_GETITEMHEIGHT:
        return item_height(window, s);
    case LB_SETITEMHEIGHT:
        return on_set_item_height(window, s, lParam);
    case LB_GETITEMRECT:
        return on_get_item_rect(window, s, wParam, lParam);
    case LB_GETCARETINDEX:
        return s.current;
    case LB_SETCARETINDEX:
        return on_set_caret_index(window, s, wParam);
    case LB_GETANCHORINDEX:
        return s.anchor;
    case LB_SETANCHORINDEX:
        return on_set_anchor_index(s, wParam);
    case LB_ITEMFROMPOINT:
        return on_item_from_point(window, s, lParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        return on_left_button_down(window, *w, s, message, wParam, lParam);
    case WM_KEYDOWN:
        return on_key_down(window, *w, s, wParam);
    case WM_CHAR:
        return on_char(window, *w, s, wParam);
    case WM_MOUSEWHEEL:
        return on_mouse_wheel(window, s, wParam);
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace kinemo::user
