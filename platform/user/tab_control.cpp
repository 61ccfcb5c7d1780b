// The tab control: one row of tabs over a raised page frame. A click or an arrow key changes
// the selection after asking the parent (TCN_SELCHANGING, non-zero refuses) and tells it
// afterwards (TCN_SELCHANGE); TCM_SETCURSEL changes it without notifications.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "commctrl.h"
#include "user/controls.h"

namespace kinemo::user {

namespace {

// Holds a list of tabs with one selected, lays them out from left to right and draws them above a
// page frame. Nothing about the layout is stored: tab_rects measures it anew from font, padding
// and fixed size for painting, hit tests and rectangle queries alike, so these agree. User actions
// and TCM_SETCURFOCUS go through choose, which asks and informs the parent, while the other
// messages edit TabState directly. Insertion and deletion shift the selected and focused indexes
// so that they keep naming the same tabs.
struct Tab
{
    std::string text;
    int image = -1;
    LPARAM param = 0;
    DWORD state = 0;
};

struct TabState : ControlState
{
    std::vector<Tab> tabs;
    // Index of the selected tab, or -1 for none.
    int current = -1;
    // Index of the tab with the focus, or -1; not to be confused with the flag below, which tells
    // whether the control has the keyboard.
    int focus = -1;
    bool focused = false;
    // A positive height replaces the one from the font; the width counts only with TCS_FIXEDWIDTH.
    SIZE fixed{0, 0}; // TCM_SETITEMSIZE
    // Added on both sides of the text, across and down.
    SIZE padding{6, 3};
    HANDLE images = nullptr;
};

int row_height(HWND window, TabState& s)
{
    if (s.fixed.cy > 0)
        return s.fixed.cy;
    HDC dc = GetDC(window);
    HGDIOBJ old = select_control_font(window, dc);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    // Text 13 pixels high with the default padding gives 13 + 2 * 3 + 1 = 20.
    return tm.tmHeight + 2 * s.padding.cy + 1;
}

// The rectangle of each tab, client coordinates (the selected one not yet enlarged).
std::vector<RECT> tab_rects(HWND window, TabState& s)
{
    std::vector<RECT> rects;
    int height = row_height(window, s);
    HDC dc = GetDC(window);
    HGDIOBJ old = select_control_font(window, dc);
    bool fixedWidth = (GetWindowLongA(window, GWL_STYLE) & TCS_FIXEDWIDTH) && s.fixed.cx > 0;
    // Starts at 2, as does the top, because the selected tab is drawn 2 pixels larger on these
    // sides and would otherwise be cut off.
    int x = 2;
    for (const Tab& t : s.tabs) {
        int width = 0;
        if (fixedWidth) {
            width = s.fixed.cx;
        } else {
            SIZE size{0, 0};
            RECT calc{0, 0, 0, 0};
            // DT_CALCRECT only measures and draws nothing. A text 30 wide with the default padding
            // makes a tab of 30 + 12 + 1 = 43, so the first one spans 2..45 and the next starts at
            // 45.
            DrawTextA(dc, t.text.c_str(), -1, &calc, DT_SINGLELINE | DT_CALCRECT);
            size.cx = calc.right;
            width = size.cx + 2 * s.padding.cx + 1;
        }
        rects.push_back(RECT{x, 2, x + width, 2 + height});
        x += width;
    }
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return rects;
}

RECT page_rect(HWND window, TabState& s)
{
    RECT r;
    GetClientRect(window, &r);
    r.top = 2 + row_height(window, s);
    return r;
}

LRESULT notify(HWND window, UINT code)
{
    HWND parent = GetParent(window);
    // Without a parent nobody can refuse, and 0 lets choose go on.
    if (!parent)
        return 0;
    NMHDR hdr{window, static_cast<UINT_PTR>(GetDlgCtrlID(window)), code};
    return SendMessageA(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
}

// Selects a tab as the user does: the parent may refuse.
void choose(HWND window, TabState& s, int index)
{
    // Picking the selected tab again sends no notifications, and a miss from hit, -1, ends here
    // too.
    if (index < 0 || index >= static_cast<int>(s.tabs.size()) || index == s.current)
        return;
    // The parent's handler may destroy the control; the state must not be touched after that,
    // hence the IsWindow test before the writes below.
    if (notify(window, TCN_SELCHANGING) || !IsWindow(window))
        return;
    // Set before TCN_SELCHANGE, so that a parent asking for TCM_GETCURSEL in its handler gets the
    // new tab.
    s.current = index;
    s.focus = index;
    InvalidateRect(window, nullptr, TRUE);
    notify(window, TCN_SELCHANGE);
}

int hit(HWND window, TabState& s, POINT p)
{
    auto rects = tab_rects(window, s);
    // PtInRect leaves out the right and bottom edges, so a point on the border of two tabs belongs
    // to just one. The selected tab is tested at its normal size.
    for (size_t i = 0; i < rects.size(); ++i)
        if (PtInRect(&rects[i], p))
            return static_cast<int>(i);
    return -1;
}

void fill_item(const Tab& t, TCITEMA* item)
{
    if (item->mask & TCIF_TEXT) {
        if (item->pszText && item->cchTextMax > 0) {
            // Cut to fit with room for the terminator: "General" with cchTextMax 4 gives "Gen".
            size_t n = std::min<size_t>(t.text.size(), static_cast<size_t>(item->cchTextMax - 1));
            std::memcpy(item->pszText, t.text.data(), n);
            item->pszText[n] = 0;
        }
    }
    if (item->mask & TCIF_IMAGE)
        item->iImage = t.image;
    if (item->mask & TCIF_PARAM)
        item->lParam = t.param;
    if (item->mask & TCIF_STATE)
        item->dwState = t.state & item->dwStateMask;
}

void apply_item(Tab& t, const TCITEMA* item)
{
    // LPSTR_TEXTCALLBACKA is a marker and not a readable string, so it has to be ruled out before
    // copying; the tab then keeps its text. A null pointer empties it.
    if ((item->mask & TCIF_TEXT) && item->pszText != LPSTR_TEXTCALLBACKA)
        t.text = item->pszText ? item->pszText : "";
    if (item->mask & TCIF_IMAGE)
        t.image = item->iImage;
    if (item->mask & TCIF_PARAM)
        t.param = item->lParam;
    // Only bits in the mask change: state 0011 with mask 0110 and new bits 0100 becomes 0101.
    if (item->mask & TCIF_STATE)
        t.state = (t.state & ~item->dwStateMask) | (item->dwState & item->dwStateMask);
}

void paint(HWND window, TabState& s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    FillRect(dc, &client, face);
    RECT page = page_rect(window, s);
    page.top -= 1;
    // The frame comes before the tabs, so the selected one can cover part of its upper edge.
    DrawEdge(dc, &page, EDGE_RAISED, BF_RECT);
    HGDIOBJ old = select_control_font(window, dc);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    auto rects = tab_rects(window, s);
    bool enabled = IsWindowEnabled(window) != FALSE;
    for (size_t i = 0; i < rects.size(); ++i) {
        RECT r = rects[i];
        bool selected = static_cast<int>(i) == s.current;
        if (selected)
            InflateRect(&r, 2, 2);
        // With a row height of 20 the page's edge is at 21. Other tabs end there, while the
        // selected one reaches to 23, over the edge, and appears joined to the page. BF_BOTTOM is
        // left out below for the same reason.
        r.bottom = page.top + (selected ? 2 : 0);
        FillRect(dc, &r, face);
        DrawEdge(dc, &r, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT | BF_SOFT);
        RECT text = r;
        if (!selected)
            OffsetRect(&text, 0, 1);
        draw_control_text(dc, s.tabs[i].text, text, DT_SINGLELINE | DT_CENTER | DT_VCENTER,
                          enabled);
        if (selected && s.focused) {
            RECT focus = text;
            InflateRect(&focus, -3, -3);
            DrawFocusRect(dc, &focus);
        }
    }
    SelectObject(dc, old);
    EndPaint(window, &ps);
}

} // namespace

namespace {

LRESULT on_insert_item(HWND window, TabState& s, WPARAM wParam, LPARAM lParam)
{
    int count = static_cast<int>(s.tabs.size());
    auto* item = reinterpret_cast<const TCITEMA*>(lParam);
    if (!item)
        return -1;
    // An index past the end appends, and a negative one inserts at the front.
    int at = std::clamp(static_cast<int>(wParam), 0, count);
    Tab t;
    apply_item(t, item);
    s.tabs.insert(s.tabs.begin() + at, t);
    if (s.current < 0)
        s.current = 0; // the first tab inserted is selected
    else if (at <= s.current)
        ++s.current;
    // No test for -1 is needed, as at is never negative.
    if (s.focus >= at)
        ++s.focus;
    InvalidateRect(window, nullptr, TRUE);
    return at;
}

LRESULT on_set_item(HWND window, TabState& s, WPARAM wParam, LPARAM lParam)
{
    int count = static_cast<int>(s.tabs.size());
    auto* item = reinterpret_cast<const TCITEMA*>(lParam);
    if (!item || static_cast<int>(wParam) < 0 || static_cast<int>(wParam) >= count)
        return FALSE;
    apply_item(s.tabs[wParam], item);
    InvalidateRect(window, nullptr, TRUE);
    return TRUE;
}

LRESULT on_get_item(TabState& s, WPARAM wParam, LPARAM lParam)
{
    int count = static_cast<int>(s.tabs.size());
    auto* item = reinterpret_cast<TCITEMA*>(lParam);
    if (!item || static_cast<int>(wParam) < 0 || static_cast<int>(wParam) >= count)
        return FALSE;
    fill_item(s.tabs[wParam], item);
    return TRUE;
}

LRESULT on_delete_item(HWND window, TabState& s, WPARAM wParam)
{
    int count = static_cast<int>(s.tabs.size());
    int index = static_cast<int>(wParam);
    if (index < 0 || index >= count)
        return FALSE;
    s.tabs.erase(s.tabs.begin() + index);
    // The selection and the focus stay on their tabs, or go with them.
    for (int* at : {&s.current, &s.focus}) {
        // With tab 2 selected, deleting tab 0 makes the selection 1. Deleting tab 2 itself leaves
        // none selected: no neighbour is chosen and the parent is not told.
        if (*at == index)
            *at = -1;
        else if (*at > index)
            --*at;
    }
    InvalidateRect(window, nullptr, TRUE);
    return TRUE;
}

LRESULT on_delete_all_items(HWND window, TabState& s)
{
    s.tabs.clear();
    s.current = s.focus = -1;
    InvalidateRect(window, nullptr, TRUE);
    return TRUE;
}

LRESULT on_get_item_rect(HWND window, TabState& s, WPARAM wParam, LPARAM lParam)
{
    int count = static_cast<int>(s.tabs.size());
    auto* r = reinterpret_cast<RECT*>(lParam);
    int index = static_cast<int>(wParam);
    if (!r || index < 0 || index >= count)
        return FALSE;
    *r = tab_rects(window, s)[static_cast<size_t>(index)];
    return TRUE;
}

LRESULT on_set_current_selection(HWND window, TabState& s, WPARAM wParam)
{
    int count = static_cast<int>(s.tabs.size());
    int index = static_cast<int>(wParam);
    // A bad index keeps the present selection. The -1 is also what a valid call returns when
    // nothing was selected before.
    if (index < 0 || index >= count)
        return -1;
    int old = s.current;
    s.current = s.focus = index;
    InvalidateRect(window, nullptr, TRUE);
    return old;
}

LRESULT on_set_current_focus(HWND window, TabState& s, WPARAM wParam)
{
    // Unlike TCM_SETCURSEL this notifies the parent, who can refuse.
    choose(window, s, static_cast<int>(wParam));
    return 0;
}

LRESULT on_hit_test(HWND window, TabState& s, LPARAM lParam)
{
    auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam);
    if (!info)
        return -1;
    int index = hit(window, s, info->pt);
    info->flags = index < 0 ? TCHT_NOWHERE : TCHT_ONITEM;
    return index;
}

LRESULT on_adjust_rect(HWND window, TabState& s, WPARAM wParam, LPARAM lParam)
{
    auto* r = reinterpret_cast<RECT*>(lParam);
    if (!r)
        return 0;
    // The two directions undo each other. With a row height of 20, top is 22, so a control of
    // 0,0,200,100 has the page area 4,24,196,96, and the other way leads back to the same numbers.
    int top = 2 + row_height(window, s);
    if (wParam) { // from a page rectangle to the control's rectangle
        r->left -= 4;
        r->right += 4;
        r->bottom += 4;
        r->top -= top + 2;
    } else { // from the control's rectangle to its page area
        r->left += 4;
        r->right -= 4;
        r->bottom -= 4;
        r->top += top + 2;
    }
    return 0;
}

LRESULT on_set_item_size(HWND window, TabState& s, LPARAM lParam)
{
    LRESULT old = MAKELONG(s.fixed.cx, s.fixed.cy);
    // Read as signed 16-bit values. Zero or less counts as not set, which returns the height to
    // that of the font.
    s.fixed = SIZE{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    InvalidateRect(window, nullptr, TRUE);
    return old;
}

LRESULT on_set_padding(HWND window, TabState& s, LPARAM lParam)
{
    s.padding = SIZE{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    InvalidateRect(window, nullptr, TRUE);
    return 0;
}

LRESULT on_set_image_list(TabState& s, LPARAM lParam)
{
    // The previous handle goes back to the caller and is not freed here.
    HANDLE old = s.images;
    s.images = reinterpret_cast<HANDLE>(lParam);
    return reinterpret_cast<LRESULT>(old);
}

LRESULT on_left_button_down(HWND window, Window& w, TabState& s, LPARAM lParam)
{
    int index = hit(window, s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    // Focus moves before the selection, so the parent's notifications arrive when the control
    // already has the keyboard. A press beside the tabs moves neither.
    if (!(w.style & TCS_FOCUSNEVER) && index >= 0)
        SetFocus(window);
    choose(window, s, index);
    return 0;
}

LRESULT on_left_button_up(HWND window, TabState& s, LPARAM lParam)
{
    if (hit(window, s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) >= 0)
        notify(window, NM_CLICK);
    return 0;
}

LRESULT on_key_down(HWND window, TabState& s, UINT message, WPARAM wParam, LPARAM lParam)
{
    int count = static_cast<int>(s.tabs.size());
    if ((wParam == VK_LEFT || wParam == VK_RIGHT) && count > 0) {
        int from = s.current < 0 ? 0 : s.current;
        // At either end clamping gives the same index again, which choose ignores. With nothing
        // selected, counting starts from tab 0, so right picks tab 1 and left picks tab 0.
        choose(window, s, std::clamp(from + (wParam == VK_RIGHT ? 1 : -1), 0, count - 1));
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT on_focus_changed(HWND window, TabState& s, UINT message)
{
    s.focused = message == WM_SETFOCUS;
    // Only the focus rectangle on the selected tab depends on this flag.
    InvalidateRect(window, nullptr, FALSE);
    return 0;
}

LRESULT on_paint(HWND window, TabState& s)
{
    paint(window, s);
    return 0;
}

} // namespace

LRESULT CALLBACK tab_control_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto w = find(window);
    if (!w)
        return 0;
    TabState& s = control_state<TabState>(window);
    switch (message) {
    case TCM_GETITEMCOUNT:
        return static_cast<LRESULT>(s.tabs.size());
    case TCM_INSERTITEMA:
        return on_insert_item(window, s, wParam, lParam);
    case TCM_SETITEMA:
        return on_set_item(window, s, wParam, lParam);
    case TCM_GETITEMA:
        return on_get_item(s, wParam, lParam);
    case TCM_DELETEITEM:
        return on_delete_item(window, s, wParam);
    case TCM_DELETEALLITEMS:
        return on_delete_all_items(window, s);
    case TCM_GETITEMRECT:
        return on_get_item_rect(window, s, wParam, lParam);
    case TCM_GETCURSEL:
        return s.current;
    case TCM_SETCURSEL:
        return on_set_current_selection(window, s, wParam);
    case TCM_GETCURFOCUS:
        // Falls back to the selection while no tab has the focus, as after the first insertion.
        return s.focus >= 0 ? s.focus : s.current;
    case TCM_SETCURFOCUS:
        return on_set_current_focus(window, s, wParam);
    case TCM_HITTEST:
        return on_hit_test(window, s, lParam);
    case TCM_ADJUSTRECT:
        return on_adjust_rect(window, s, wParam, lParam);
    case TCM_SETITEMSIZE:
        return on_set_item_size(window, s, lParam);
    case TCM_SETPADDING:
        return on_set_padding(window, s, lParam);
    case TCM_GETROWCOUNT:
        return 1;
    case TCM_SETIMAGELIST:
        return on_set_image_list(s, lParam);
    case TCM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(s.images);
    case TCM_SETITEMEXTRA:
        return TRUE;
    case WM_LBUTTONDOWN:
        return on_left_button_down(window, *w, s, lParam);
    case WM_LBUTTONUP:
        return on_left_button_up(window, s, lParam);
    case WM_KEYDOWN:
        return on_key_down(window, s, message, wParam, lParam);
    case WM_GETDLGCODE:
        // Tells a dialog to leave the arrow keys to this control; otherwise they would move
        // between controls and not reach on_key_down.
        return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        return on_focus_changed(window, s, message);
    case WM_PAINT:
        return on_paint(window, s);
    case WM_ERASEBKGND:
        return 1;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace kinemo::user
