// The status bar control: parts with right edges, texts with their border kinds, a simple mode
// with one text, and WM_SETTEXT as the text of part 0. It sits at the bottom of its parent
// unless told not to move.

#include <algorithm>
#include <string>
#include <vector>

#include "commctrl.h"
#include "user/controls.h"
#include "user/frame_classes.h"
#include "user/user_private.h"

namespace kinemo::user {

namespace {

// Shows a row of text fields along the bottom of a parent window, or a single text across the
// whole bar in simple mode. Messages change the parts or the simple text and invalidate what is
// visible; paint then asks part_rect for each place and draw_part for its border and text. The
// simple text is stored apart from the parts, so switching modes loses neither. Size comes from
// the font and the parent: align_to_parent runs at creation and again when a WM_SIZE with a zero
// lParam arrives.
struct Part
{
    // A position in client coordinates, not a width.
    int right = -1; // -1: to the bar's right end
    std::string text;
    UINT type = 0; // SBT_NOBORDERS, SBT_POPOUT
};

struct StatusBarState : ControlState
{
    // Never empty: it starts with one part and SB_SETPARTS refuses a count below 1. WM_GETTEXT and
    // WM_SETTEXT count on part 0 being there.
    std::vector<Part> parts = std::vector<Part>(1);
    bool simple = false;
    Part simplePart;
    // A lower limit for bar_height; the font may ask for more.
    int minHeight = 0;
};

constexpr int kBorderX = 0;    // left edge before the first part
constexpr int kBorderY = 2;    // above and below the parts
constexpr int kBetween = 2;    // between parts
constexpr int kTextMargin = 2; // text inside a part

int bar_height(HWND window, StatusBarState& s)
{
    HDC dc = GetDC(window);
    HGDIOBJ old = select_control_font(window, dc);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    // A font 16 pixels high gives 16 + 2 * 2 + 4 = 24, unless the minimum height is larger.
    return std::max<int>(s.minHeight, tm.tmHeight + 2 * kBorderY + 4);
}

void align_to_parent(HWND window)
{
    DWORD style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
    HWND parent = GetParent(window);
    // Either style leaves position and size entirely to the owner of the bar.
    if (!parent || (style & (CCS_NOPARENTALIGN | CCS_NORESIZE)))
        return;
    RECT area{};
    GetClientRect(parent, &area);
    int height = bar_height(window, control_state<StatusBarState>(window));
    // This sends the bar a WM_SIZE of its own, which normally carries the new size in lParam and
    // so does not lead back here.
    SetWindowPos(window, nullptr, 0, area.bottom - height, area.right, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Works out where a part is drawn. With right edges 100, 200 and -1 in a client width of 300, the
// parts span 0..100, 102..200 and 202..300. In simple mode the index is ignored; otherwise the
// caller must pass a valid one.
RECT part_rect(HWND window, const StatusBarState& s, int index)
{
    RECT client{};
    GetClientRect(window, &client);
    if (s.simple)
        return RECT{kBorderX, kBorderY, client.right, client.bottom - kBorderY};
    int left = kBorderX;
    // Each round replaces left, so the part just before index decides it; part 0 keeps the bar's
    // own border.
    for (int i = 0; i < index; ++i)
        left = (s.parts[static_cast<size_t>(i)].right < 0 ? client.right
                                                          : s.parts[static_cast<size_t>(i)].right) +
               kBetween;
    int right = s.parts[static_cast<size_t>(index)].right;
    if (right < 0)
        right = client.right;
    // Edges beyond the client area are cut to it, so parts that do not fit end up with no width.
    return RECT{std::min<int>(left, client.right), kBorderY, std::min<int>(right, client.right),
                client.bottom - kBorderY};
}

void draw_part(HDC dc, const RECT& r, const Part& part)
{
    if (!(part.type & SBT_NOBORDERS)) {
        RECT edge = r;
        DrawEdge(dc, &edge, (part.type & SBT_POPOUT) ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
    }
    if (part.text.empty())
        return;
    RECT text = r;
    InflateRect(&text, -kTextMargin, -1);
    // A tab centres the text after it, a second one puts it at the right.
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT;
    // A copy, because the leading tabs are taken off for drawing while the stored text must keep
    // them for SB_GETTEXTA.
    std::string shown = part.text;
    if (!shown.empty() && shown[0] == '\t') {
        shown.erase(0, 1);
        format = (format & ~DT_LEFT) | DT_CENTER;
        if (!shown.empty() && shown[0] == '\t') {
            shown.erase(0, 1);
            format = (format & ~DT_CENTER) | DT_RIGHT;
        }
    }
    DrawTextA(dc, shown.c_str(), static_cast<int>(shown.size()), &text, format);
}

void paint(HWND window)
{
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(window, &ps);
    StatusBarState& s = control_state<StatusBarState>(window);
    RECT client{};
    GetClientRect(window, &client);
    // Covers the whole client area, as WM_ERASEBKGND does nothing but claim the work is done.
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ old = select_control_font(window, dc);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    if (s.simple) {
        draw_part(dc, part_rect(window, s, 0), s.simplePart);
    } else {
        for (size_t i = 0; i < s.parts.size(); ++i)
            draw_part(dc, part_rect(window, s, static_cast<int>(i)), s.parts[i]);
    }
    SelectObject(dc, old);
    EndPaint(window, &ps);
}

void invalidate_part(HWND window, const StatusBarState& s, int index)
{
    RECT r = part_rect(window, s, index);
    InvalidateRect(window, &r, TRUE);
}

// Takes the part number from the low byte of wParam and the border kind from the next one: 0x0201
// is part 1 with SBT_POPOUT. The text is copied and null counts as empty. An unknown part gives
// FALSE.
LRESULT set_text(HWND window, StatusBarState& s, WPARAM wParam, const char* text)
{
    int index = static_cast<int>(wParam & 0xFF);
    UINT type = static_cast<UINT>(wParam & 0xFF00);
    Part* part = nullptr;
    if (index == SB_SIMPLEID)
        part = &s.simplePart;
    else if (index < static_cast<int>(s.parts.size()))
        part = &s.parts[static_cast<size_t>(index)];
    if (!part)
        return FALSE;
    std::string value = text ? text : "";
    // An unchanged part is not painted again.
    if (part->text == value && part->type == type)
        return TRUE;
    part->text = std::move(value);
    part->type = type;
    // Repaints only what the current mode shows; a change to the hidden side is stored and appears
    // when the mode is switched.
    if (index == SB_SIMPLEID ? s.simple : !s.simple)
        invalidate_part(window, s, index == SB_SIMPLEID ? 0 : index);
    return TRUE;
}

LRESULT copy_out(const std::string& text, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return 0;
    // One byte is kept for the terminator: "Ready" into a buffer of 5 becomes "Read" and returns
    // 4.
    size_t n = std::min(text.size(), size - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = '\0';
    return static_cast<LRESULT>(n);
}

} // namespace

LRESULT CALLBACK status_bar_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    StatusBarState& s = control_state<StatusBarState>(window);
    switch (message) {
    case WM_CREATE:
        align_to_parent(window);
        return 0;
    case WM_SIZE:
        // The parent tells its bar of a new size by passing WM_SIZE on.
        if (GetParent(window) && lParam == 0)
            align_to_parent(window);
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_PAINT:
        paint(window);
        return 0;
    case WM_ERASEBKGND:
        return TRUE;
    case SB_SETPARTS: {
        int count = static_cast<int>(wParam);
        auto* edges = reinterpret_cast<const int*>(lParam);
        // At most 255 parts, so the highest index is 254 and SB_SIMPLEID, which is 255, cannot be
        // mistaken for a part.
        if (count < 1 || count > 255 || !edges)
            return FALSE;
        std::vector<Part> parts(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            parts[static_cast<size_t>(i)].right = edges[i];
            // Parts present before and after keep their text and kind; new ones start empty. The
            // comma joins the two assignments into one statement, so the condition governs both.
            if (i < static_cast<int>(s.parts.size()))
                parts[static_cast<size_t>(i)].text = s.parts[static_cast<size_t>(i)].text,
                parts[static_cast<size_t>(i)].type = s.parts[static_cast<size_t>(i)].type;
        }
        s.parts = std::move(parts);
        InvalidateRect(window, nullptr, TRUE);
        return TRUE;
    }
    case SB_GETPARTS: {
        auto* edges = reinterpret_cast<int*>(lParam);
        int count = static_cast<int>(s.parts.size());
        // Writes no more edges than the caller has room for, yet returns the full count, so a null
        // array simply asks how many parts there are.
        for (int i = 0; edges && i < std::min<int>(count, static_cast<int>(wParam)); ++i)
            edges[i] = s.parts[static_cast<size_t>(i)].right;
        return count;
    }
    case SB_SETTEXTA:
        return set_text(window, s, wParam, reinterpret_cast<const char*>(lParam));
    case SB_GETTEXTA:
    case SB_GETTEXTLENGTHA: {
        int index = static_cast<int>(wParam & 0xFF);
        const Part* part = index == SB_SIMPLEID ? &s.simplePart
                           : index < static_cast<int>(s.parts.size())
                               ? &s.parts[static_cast<size_t>(index)]
                               : nullptr;
        if (!part)
            return 0;
        if (message == SB_GETTEXTA && lParam) {
            // The caller's buffer holds the text whole, as the message has no size.
            std::copy(part->text.begin(), part->text.end(), reinterpret_cast<char*>(lParam));
            reinterpret_cast<char*>(lParam)[part->text.size()] = '\0';
        }
        // The low word is the length and the high word the border kind: "Ready" with SBT_POPOUT
        // gives 0x02000005.
        return MAKELONG(static_cast<WORD>(part->text.size()), static_cast<WORD>(part->type));
    }
    case SB_GETRECT: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        int index = static_cast<int>(wParam);
        // In simple mode any index is accepted, since there is just one rectangle.
        if (!rect || (!s.simple && (index < 0 || index >= static_cast<int>(s.parts.size()))))
            return FALSE;
        *rect = part_rect(window, s, s.simple ? 0 : index);
        return TRUE;
    }
    case SB_SIMPLE:
        if (s.simple != (wParam != 0)) {
            s.simple = wParam != 0;
            InvalidateRect(window, nullptr, TRUE);
        }
        return 0;
    case SB_ISSIMPLE:
        return s.simple;
    case SB_SETMINHEIGHT:
        // Only stored; the bar takes its new height the next time it is aligned, for example on a
        // WM_SIZE from the parent.
        s.minHeight = static_cast<int>(wParam);
        return 0;
    case SB_GETBORDERS: {
        auto* borders = reinterpret_cast<int*>(lParam);
        if (!borders)
            return FALSE;
        borders[0] = kBorderX;
        borders[1] = kBorderY;
        borders[2] = kBetween;
        return TRUE;
    }
    case WM_SETTEXT:
        // The window's own text is updated too, besides the part. The index passed on has no kind
        // bits, so the part goes back to the plain sunken border.
        DefWindowProcA(window, message, wParam, lParam);
        return set_text(window, s, s.simple ? SB_SIMPLEID : 0,
                        reinterpret_cast<const char*>(lParam));
    case WM_GETTEXT: {
        const Part& part = s.simple ? s.simplePart : s.parts.front();
        return copy_out(part.text, reinterpret_cast<char*>(lParam), static_cast<size_t>(wParam));
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>((s.simple ? s.simplePart : s.parts.front()).text.size());
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace kinemo::user
