// The look of menus: measuring popups and bars, drawing items in the classic look, the popup
// window class and where items are on the screen.

#include <algorithm>

#include "user/controls.h"
#include "user/menu_private.h"

namespace kinemo::user::menus {

namespace {

// Left strip of a popup item, kept free for the check or bullet. measure_popup adds this strip and
// the arrow strip to the width, and draw_item keeps the text out of both, so the two must go on
// using the same values.
constexpr int kCheckColumn = 18;
constexpr int kArrowColumn = 18;
// Space on each side of a bar label: a label 30 pixels wide gives an item of 30 + 2 * 7 = 44
// pixels. draw_item centres the label, so the padding does not appear there.
constexpr int kBarPadding = 7;
constexpr int kSeparatorHeight = 9;

} // namespace

// Splits at the first tab into label and accelerator: "&Close\tAlt+F4" gives "&Close" and
// "Alt+F4". Without a tab the second part is empty, and a further tab stays inside the
// accelerator.
std::pair<std::string, std::string> split_tab(const std::string& text)
{
    size_t tab = text.find('\t');
    if (tab == std::string::npos)
        return {text, ""};
    return {text.substr(0, tab), text.substr(tab + 1)};
}

namespace {

SIZE text_size(HDC dc, const std::string& text)
{
    RECT r{0, 0, 0, 0};
    // DT_CALCRECT makes DrawTextA grow r to the text instead of drawing. DT_NOPREFIX is left out,
    // as in draw_item, so an ampersand counts the same way when measuring and when drawing.
    DrawTextA(dc, text.c_str(), -1, &r, DT_SINGLELINE | DT_CALCRECT);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// Selects the font that the bar and popup painting also select, so measured widths fit the drawn
// text. When there is no DC, old is left as it was. Pair each call with release_measuring_dc.
HDC measuring_dc(HWND owner, HGDIOBJ* old)
{
    HDC dc = GetDC(owner);
    if (dc)
        *old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    return dc;
}

void release_measuring_dc(HWND owner, HDC dc, HGDIOBJ old)
{
    if (!dc)
        return;
    // The earlier font goes back in before the DC is released, because the DC belongs to the
    // window and not to this code.
    SelectObject(dc, old);
    ReleaseDC(owner, dc);
}

SIZE owner_measure(HWND owner, const Item& it)
{
    // Width and height start at zero, so an owner that does not answer WM_MEASUREITEM yields an
    // empty size.
    MEASUREITEMSTRUCT mis{ODT_MENU, 0, it.id, 0, 0, it.data};
    SendMessageA(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
    return SIZE{static_cast<LONG>(mis.itemWidth), static_cast<LONG>(mis.itemHeight)};
}

} // namespace

// Works in two passes: first it finds the size of each item and the widest label and accelerator,
// then it places the items column by column. The rectangles are relative to the popup's own
// corner, frame included. An unknown menu gives a default Measured.
Measured measure_popup(HMENU menu, HWND owner)
{
    Measured out;
    auto m = get(menu);
    if (!m)
        return out;
    // A copy, because owner_measure sends a message during the loop and its handler may change the
    // menu. The lock is not held then either.
    std::vector<Item> items = items_of(m);
    HGDIOBJ old = nullptr;
    HDC dc = measuring_dc(owner, &old);
    TEXTMETRICA tm{};
    if (dc)
        GetTextMetricsA(dc, &tm);
    // A row has to hold the check mark as well as the text. Without a DC, tm stays zeroed and the
    // check mark height decides.
    int textHeight = std::max<int>(tm.tmHeight, GetSystemMetrics(SM_CYMENUCHECK));
    // Columns start at MF_MENUBREAK / MF_MENUBARBREAK items.
    struct Column
    {
        size_t first, last;
        int width;
    };
    std::vector<Column> columns;
    std::vector<SIZE> sizes(items.size());
    int labelWidth = 0, accelWidth = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        // The first item opens a column whatever its type, so columns.back() below is valid. A
        // break item starts the next column and is itself its first entry.
        if (i == 0 || (it.type & (MF_MENUBREAK | MF_MENUBARBREAK)))
            columns.push_back(Column{i, i, 0});
        columns.back().last = i;
        SIZE s{0, 0};
        if (it.type & MF_SEPARATOR) {
            s = SIZE{0, kSeparatorHeight};
        } else if (it.type & MF_OWNERDRAW) {
            s = owner_measure(owner, it);
            // The owner reports the width of its own content, so the check column is added here.
            // The height is taken as given.
            s.cx += kCheckColumn;
        } else if (it.type & MF_BITMAP) {
            BITMAP bm{};
            if (it.bitmap && GetObjectA(it.bitmap, sizeof bm, &bm))
                s = SIZE{bm.bmWidth, bm.bmHeight};
            s.cy = std::max<LONG>(s.cy, textHeight + 4);
        } else if (dc) {
            auto [label, accel] = split_tab(it.text);
            SIZE l = text_size(dc, label);
            SIZE a = accel.empty() ? SIZE{0, 0} : text_size(dc, accel);
            // The widest label and accelerator are taken over the whole popup, not per column, so
            // text columns share one minimum width.
            labelWidth = std::max<int>(labelWidth, l.cx);
            accelWidth = std::max<int>(accelWidth, a.cx);
            s = SIZE{0, textHeight + 4};
        }
        sizes[i] = s;
    }
    release_measuring_dc(owner, dc, old);
    // The 12 is the gap between label and accelerator, used when some item has one. Label 60 and
    // accelerator 40 give 18 + 60 + 12 + 40 + 18 = 148; without accelerators it is 18 + 60 + 18 =
    // 96.
    int textColumn = kCheckColumn + labelWidth + (accelWidth ? 12 + accelWidth : 0) + kArrowColumn;
    int x = kPopupFrame;
    int height = 0;
    out.items.resize(items.size());
    // Each column starts again at the top frame and is as wide as its widest item. height ends up
    // as the bottom of the tallest column.
    for (Column& c : columns) {
        int width = textColumn;
        for (size_t i = c.first; i <= c.last; ++i)
            width = std::max<int>(width, sizes[i].cx);
        int y = kPopupFrame;
        for (size_t i = c.first; i <= c.last; ++i) {
            out.items[i] = RECT{x, y, x + width, y + sizes[i].cy};
            y += sizes[i].cy;
        }
        height = std::max(height, y);
        x += width;
    }
    // x and height already include the left and top frame, so one more frame is added for the
    // right and bottom. The minimums keep an empty menu visible as a small box.
    out.size = SIZE{std::max(x, 2 * kPopupFrame + 40) + kPopupFrame,
                    std::max(height, 2 * kPopupFrame + 4) + kPopupFrame};
    return out;
}

// The menu bar of a window: its area and its items in window coordinates.
Measured measure_bar(HWND window, RECT* area)
{
    Measured out;
    auto w = find(window);
    if (!w || !has_menu_bar(*w))
        return out;
    // The scroll bar styles are masked out so that they cannot narrow the bar or shift it.
    RECT in = nonclient_insets(w->style & ~(WS_VSCROLL | WS_HSCROLL), w->exStyle, false);
    int width = w->rect.right - w->rect.left;
    RECT bar{in.left, in.top, width - in.right, in.top + GetSystemMetrics(SM_CYMENU)};
    if (area)
        *area = bar;
    auto m = get(w->menu);
    if (!m)
        return out;
    std::vector<Item> items = items_of(m);
    HGDIOBJ old = nullptr;
    HDC dc = measuring_dc(window, &old);
    int x = bar.left;
    for (const Item& it : items) {
        int itemWidth = 0;
        if (it.type & MF_OWNERDRAW)
            itemWidth = owner_measure(window, it).cx;
        else if (!(it.type & MF_SEPARATOR) && dc)
            itemWidth = text_size(dc, split_tab(it.text).first).cx + 2 * kBarPadding;
        else
            itemWidth = 6;
        // Items follow each other without wrapping. They stop one pixel above the bottom of the
        // bar, so that the last row keeps the bar's own background.
        out.items.push_back(RECT{x, bar.top, x + itemWidth, bar.bottom - 1});
        x += itemWidth;
    }
    release_measuring_dc(window, dc, old);
    out.size = SIZE{bar.right - bar.left, bar.bottom - bar.top};
    return out;
}

namespace {

// The marks of the classic look, in the text colour: a check, a bullet, a submenu arrow.
void draw_mark(HDC dc, int kind, int x, int y, COLORREF color)
{
    // Each pair is the first and last pixel row of one pixel column, both included, going from
    // left to right.
    static const int kCheck[7][2] = {{2, 4}, {3, 5}, {4, 6}, {3, 5}, {2, 4}, {1, 3}, {0, 2}};
    static const int kBullet[5][2] = {{1, 3}, {0, 4}, {0, 4}, {0, 4}, {1, 3}};
    static const int kArrow[4][2] = {{0, 6}, {1, 5}, {2, 4}, {3, 3}};
    HBRUSH brush = CreateSolidBrush(color);
    // FillRect leaves out the right and bottom edge, hence the + 1. The pair {2, 4} with y = 10
    // fills rows 12 to 14.
    auto column = [&](int cx, int top, int bottom) {
        RECT r{x + cx, y + top, x + cx + 1, y + bottom + 1};
        FillRect(dc, &r, brush);
    };
    // Kind 0 is the check, 1 the bullet and anything else the arrow. The bullet is 5 by 5, so it
    // is moved by one pixel each way to sit in the middle of the 7 by 7 area of the check.
    if (kind == 0)
        for (int i = 0; i < 7; ++i)
            column(i, kCheck[i][0], kCheck[i][1]);
    else if (kind == 1)
        for (int i = 0; i < 5; ++i)
            column(i + 1, kBullet[i][0] + 1, kBullet[i][1] + 1);
    else
        for (int i = 0; i < 4; ++i)
            column(i, kArrow[i][0], kArrow[i][1]);
    DeleteObject(brush);
}

} // namespace

// Draws one item into r, given in the coordinates of dc. Owner-drawn items go to the owner whole;
// separators and bitmaps return early, so no text, check or arrow is drawn for them. The text
// colour and background mode of dc are restored at the end.
void draw_item(HDC dc, HWND owner, HMENU menu, const Item& it, RECT r, bool hot, bool bar)
{
    if (it.type & MF_OWNERDRAW) {
        UINT itemState = (hot ? ODS_SELECTED : 0) | ((it.state & MF_CHECKED) ? ODS_CHECKED : 0) |
                         ((it.state & MF_GRAYED) ? ODS_GRAYED : 0) |
                         ((it.state & MF_DISABLED) ? ODS_DISABLED : 0);
        // For menus the window field of DRAWITEMSTRUCT carries the menu handle, hence the cast.
        DRAWITEMSTRUCT dis{
            ODT_MENU, 0, it.id,  ODA_DRAWENTIRE, itemState, reinterpret_cast<HWND>(menu),
            dc,       r, it.data};
        SendMessageA(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    if (it.type & MF_SEPARATOR) {
        // A separator in a bar takes up width but draws nothing. In a popup the line lies around
        // the middle: top 3 and bottom 12 give a middle of 7 and a line rectangle from 6 to 8.
        if (!bar) {
            RECT line{r.left + 1, (r.top + r.bottom) / 2 - 1, r.right - 1,
                      (r.top + r.bottom) / 2 + 1};
            DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
        }
        return;
    }
    bool isEnabled = enabled(it);
    // A hot popup item is filled with the highlight colour, while a hot bar item keeps the menu
    // colour and gets a sunken edge.
    if (hot && !bar) {
        FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    } else {
        FillRect(dc, &r, GetSysColorBrush(COLOR_MENU));
        if (hot && bar) {
            RECT edge = r;
            DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT);
        }
    }
    if (it.type & MF_BITMAP) {
        if (it.bitmap) {
            HDC memory = CreateCompatibleDC(dc);
            HGDIOBJ oldBitmap = SelectObject(memory, it.bitmap);
            BITMAP bm{};
            GetObjectA(it.bitmap, sizeof bm, &bm);
            BitBlt(dc, r.left + (bar ? 0 : kCheckColumn), r.top, bm.bmWidth, bm.bmHeight, memory, 0,
                   0, SRCCOPY);
            // The item's bitmap must be out of the memory DC before that DC is deleted; the item
            // goes on using it.
            SelectObject(memory, oldBitmap);
            DeleteDC(memory);
        }
        return;
    }
    // A disabled item under the highlight is drawn flat in the grey colour. If it is not hot,
    // color serves its marks and the text goes through draw_control_text.
    COLORREF color = hot && !bar ? GetSysColor(isEnabled ? COLOR_HIGHLIGHTTEXT : COLOR_GRAYTEXT)
                                 : GetSysColor(COLOR_MENUTEXT);
    COLORREF oldColor = SetTextColor(dc, color);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    auto [label, accel] = split_tab(it.text);
    if (bar) {
        RECT t = r;
        if (hot)
            OffsetRect(&t, 1, 1);
        if (isEnabled)
            DrawTextA(dc, label.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        else
            draw_control_text(dc, label, t, DT_SINGLELINE | DT_VCENTER | DT_CENTER, false);
    } else {
        // Marks are 7 rows high, so they start 3 above the middle. The check is 7 wide and starts
        // at 6, which leaves 5 pixels before the text at 18.
        int middle = (r.top + r.bottom) / 2;
        if (it.state & MF_CHECKED)
            draw_mark(dc, (it.type & MFT_RADIOCHECK) ? 1 : 0, r.left + 6, middle - 3, color);
        // Label and accelerator share this rectangle, one aligned left and the other right. They
        // do not overlap because measure_popup reserved width for both and the gap.
        RECT t{r.left + kCheckColumn, r.top, r.right - kArrowColumn, r.bottom};
        UINT format = DT_SINGLELINE | DT_VCENTER;
        bool embossed = !isEnabled && !hot;
        if (embossed) {
            draw_control_text(dc, label, t, format | DT_LEFT, false);
            if (!accel.empty())
                draw_control_text(dc, accel, t, format | DT_RIGHT, false);
        } else {
            DrawTextA(dc, label.c_str(), -1, &t, format | DT_LEFT);
            if (!accel.empty())
                DrawTextA(dc, accel.c_str(), -1, &t, format | DT_RIGHT);
        }
        if (it.sub)
            draw_mark(dc, 2, r.right - kArrowColumn + 7, middle - 3, color);
    }
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldColor);
}

} // namespace kinemo::user::menus

namespace kinemo::user {

using namespace menus;

bool has_menu_bar(const Window& w)
{
    // The handle is looked up because the menu may have been destroyed while the window still
    // names it.
    return !(w.style & WS_CHILD) && w.menu && get(w.menu) != nullptr;
}

int menu_bar_height(const Window& w)
{
    // Must stay the same height as the bar rectangle in measure_bar, or the frame and the drawn
    // bar no longer agree.
    return has_menu_bar(w) ? GetSystemMetrics(SM_CYMENU) : 0;
}

void draw_menu_bar(HWND window, HDC dc)
{
    // Starts empty, which is how a window without a bar is recognised below.
    RECT area{};
    Measured m = measure_bar(window, &area);
    if (IsRectEmpty(&area))
        return;
    FillRect(dc, &area, GetSysColorBrush(COLOR_MENU));
    auto w = find(window);
    auto items = items_of(w ? w->menu : nullptr);
    int hot = -1;
    // An item is hot only while the tracker works for this window and its first level is the bar.
    if (t_tracker && !t_tracker->levels.empty() && t_tracker->levels[0].bar &&
        t_tracker->owner == window)
        hot = t_tracker->levels[0].hot;
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    // The items are read a second time after measuring, so the menu may have changed in between.
    // Both bounds keep the index inside each list.
    for (size_t i = 0; i < items.size() && i < m.items.size(); ++i)
        draw_item(dc, window, w->menu, items[i], m.items[i], static_cast<int>(i) == hot, true);
    SelectObject(dc, old);
}

LRESULT CALLBACK menu_popup_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MOUSEACTIVATE:
        // A click in the popup must not take activation away from the owner window.
        return MA_NOACTIVATE;
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(window, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, GetSysColorBrush(COLOR_MENU));
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT r;
        GetClientRect(window, &r);
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
        // The popup window carries its menu handle in its user data, which has to be set before
        // the first paint for items to appear.
        HMENU menu = reinterpret_cast<HMENU>(GetWindowLongPtrA(window, GWLP_USERDATA));
        const Level* level = nullptr;
        if (t_tracker)
            for (const Level& l : t_tracker->levels)
                if (l.window == window)
                    level = &l;
        HWND owner = t_tracker ? t_tracker->owner : GetWindow(window, GW_OWNER);
        auto items = items_of(menu);
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        // Without a tracker level for this window there are no rectangles to draw in, and only the
        // frame is painted.
        if (level) {
            for (size_t i = 0; i < items.size() && i < level->rects.size(); ++i) {
                RECT item = level->rects[i];
                // Level rectangles are in screen coordinates. With the client origin at x = 200,
                // an item at 203 is drawn at 3.
                OffsetRect(&item, -origin.x, -origin.y);
                draw_item(dc, owner, menu, items[i], item, static_cast<int>(i) == level->hot,
                          false);
            }
        }
        SelectObject(dc, old);
        EndPaint(window, &ps);
        return 0;
    }
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace kinemo::user

using namespace kinemo::user;
using namespace kinemo::user::menus;

extern "C" {

BOOL WINAPI GetMenuItemRect(HWND window, HMENU menu, UINT item, LPRECT rect)
{
    if (!rect)
        return FALSE;
    // Open menus come first: their rectangles are already in screen coordinates. Otherwise the
    // menu has to be the window's bar, which is measured anew and moved from window to screen
    // coordinates.
    if (t_tracker) {
        for (const Level& level : t_tracker->levels) {
            if (level.menu == menu && item < level.rects.size()) {
                *rect = level.rects[item];
                return TRUE;
            }
        }
    }
    auto w = find(window);
    if (w && !(w->style & WS_CHILD) && w->menu == menu) {
        Measured m = measure_bar(window, nullptr);
        if (item >= m.items.size())
            return FALSE;
        *rect = m.items[item];
        POINT origin = window_to_screen_offset(*w);
        OffsetRect(rect, origin.x, origin.y);
        return TRUE;
    }
    return FALSE;
}

int WINAPI MenuItemFromPoint(HWND window, HMENU menu, POINT screen)
{
    int count = GetMenuItemCount(menu);
    // For an invalid menu the count is -1, so the loop does not run and the result is -1. PtInRect
    // leaves out the right and bottom edge, so a point on a shared border belongs to one item.
    for (int i = 0; i < count; ++i) {
        RECT r;
        if (GetMenuItemRect(window, menu, static_cast<UINT>(i), &r) && PtInRect(&r, screen))
            return i;
    }
    return -1;
}

} // extern "C"
