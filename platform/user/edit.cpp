// The EDIT class: single- and multi-line text entry with selection, limit, read-only,
// password and number styles, one level of undo, and the notifications in the platform's order
// (EN_UPDATE before the new text is shown, EN_CHANGE after).

#include <algorithm>
#include <cstring>

#include "user/controls.h"
#include "winbase.h"

namespace kinemo::user {

namespace {

// Runs a text-entry window: edit_proc finds the window and its EditState and passes messages to
// the handlers. Typing, deleting and pasting go through replace_selection, which filters the
// input, applies the limit, saves the undo copy and calls changed to notify and repaint; setting
// the text and undoing write it themselves and then call changed. Arrow keys and the mouse go
// through move_caret, which also scrolls. Positions are byte offsets into text, and lines are
// worked out afresh by display_lines instead of being stored, so a change of text or width needs
// no bookkeeping.
struct EditState : ControlState
{
    std::string text;
    size_t anchor = 0; // where the selection started
    size_t caret = 0;  // where it ends
    size_t limit = 30000;
    bool modified = false;
    bool focused = false;
    // Set from the button press to its release; mouse moves extend the selection only meanwhile.
    bool tracking = false;
    // Zero shows the text as it is.
    char password = 0;
    size_t firstVisible = 0; // single-line: the first character shown
    size_t firstLine = 0;    // multi-line: the first line shown
    // undoText and undoCaret mean something only while canUndo is set.
    std::string undoText;
    size_t undoCaret = 0;
    bool canUndo = false;

    // The anchor lies after the caret when the user selects backwards, so code that needs the ends
    // in order asks these two. Equal ends mean that nothing is selected.
    size_t sel_start() const { return std::min(anchor, caret); }
    size_t sel_end() const { return std::max(anchor, caret); }
};

bool multi(const Window& w)
{
    return (w.style & ES_MULTILINE) != 0;
}

bool read_only(const Window& w)
{
    return (w.style & ES_READONLY) != 0;
}

// The masked string has as many bytes as the text, so positions measured in one hold in the other.
// Multi-line edits ignore the password character.
std::string shown_text(const Window& w, const EditState& s)
{
    if (s.password && !multi(w))
        return std::string(s.text.size(), s.password);
    return s.text;
}

// Splits at each newline and leaves the break, with its carriage return, out of the length:
// "a\r\nb" gives (0, 1) and (3, 1). The loop runs one past the last character, so empty text gives
// one empty line and a closing newline gives an empty last line.
std::vector<std::pair<size_t, size_t>> lines_of(const std::string& text)
{
    std::vector<std::pair<size_t, size_t>> lines; // start, length
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            size_t end = i;
            if (end > start && text[end - 1] == '\r')
                --end;
            lines.emplace_back(start, end - start);
            start = i + 1;
        }
    }
    return lines;
}

int text_width(HWND window, HDC dc, const std::string& text, size_t count);

// The lines a multi-line edit shows: its paragraphs, each wrapped at words to the client width
// unless the control scrolls sideways (ES_AUTOHSCROLL). Each line is (start, length) in the
// text; a wrapped line keeps the spaces it ends with.
std::vector<std::pair<size_t, size_t>> display_lines(HWND window, const std::string& text)
{
    auto paragraphs = lines_of(text);
    auto w = find(window);
    if (!w || !multi(*w) || (w->style & ES_AUTOHSCROLL))
        return paragraphs;
    RECT r;
    GetClientRect(window, &r);
    // Text is drawn from x = 1, and the margin leaves room for the caret after it: a client width
    // of 103 wraps at 100. The lower bound of 1 keeps the limit positive in a tiny window.
    int limit = std::max<int>(1, r.right - 3);
    HDC dc = GetDC(window);
    HGDIOBJ old = select_control_font(window, dc);
    std::vector<std::pair<size_t, size_t>> out;
    for (auto [start, length] : paragraphs) {
        std::string para = text.substr(start, length);
        size_t at = 0;
        do {
            // The most characters from at that fit (widths grow with the count: a binary
            // search keeps long paragraphs quick).
            std::string rest = para.substr(at);
            size_t low = 0, high = rest.size();
            while (low < high) {
                // Rounding up makes the search end: with low 4 and high 5 the middle is 5, whereas
                // rounding down would give 4 again and never move low.
                size_t middle = (low + high + 1) / 2;
                if (text_width(window, dc, rest, middle) <= limit)
                    low = middle;
                else
                    high = middle - 1;
            }
            size_t fit = low;
            while (fit > 0 && fit < rest.size() && (rest[fit] & 0xC0) == 0x80)
                --fit; // not inside a character's bytes
            if (at + fit >= para.size()) {
                out.emplace_back(start + at, para.size() - at);
                break;
            }
            // Break after the last space that fits, else inside the word; spaces after the
            // break stay on this line.
            size_t cut = fit;
            // The search includes the character just after the fitting ones, since a space there
            // can stay on this line. In "hello world" with 5 fitting, the space at 5 is found and
            // the line is "hello ", 6 bytes; with 7 fitting the result is the same.
            size_t space = para.find_last_of(' ', at + fit);
            if (space != std::string::npos && space >= at && space + 1 > at)
                cut = space + 1 - at;
            // At least one byte is taken even when nothing fits, or the loop would not advance.
            cut = std::max<size_t>(cut, 1);
            while (at + cut < para.size() && (para[at + cut] & 0xC0) == 0x80)
                ++cut; // a character too wide for the line still goes whole
            // Spaces that run to the end of the paragraph are taken too; at then equals its size
            // and no empty line follows.
            while (at + cut < para.size() && para[at + cut] == ' ')
                ++cut;
            out.emplace_back(start + at, cut);
            at += cut;
        } while (at < para.size());
    }
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return out;
}

// The line that holds a position: a position where a wrapped line ends belongs to the next.
size_t line_of(const std::vector<std::pair<size_t, size_t>>& lines, size_t pos)
{
    // The starts ascend, so the first match from the back is the line wanted. A position past the
    // text falls on the last line.
    for (size_t i = lines.size(); i-- > 0;)
        if (lines[i].first <= pos)
            return i;
    return 0;
}

// The positions one character before and after the caret: a line break "\r\n" is one step.
size_t previous_position(const EditState& s)
{
    if (s.caret == 0)
        return 0;
    // In "a\r\nb" the caret steps from 3 to 1, never resting between the two bytes. The test for 2
    // comes first to keep the indexes inside the text.
    bool lineBreak = s.caret >= 2 && s.text[s.caret - 1] == '\n' && s.text[s.caret - 2] == '\r';
    return s.caret - (lineBreak ? 2 : 1);
}

size_t next_position(const EditState& s)
{
    if (s.caret >= s.text.size())
        return s.text.size();
    bool lineBreak =
        s.text[s.caret] == '\r' && s.caret + 1 < s.text.size() && s.text[s.caret + 1] == '\n';
    return s.caret + (lineBreak ? 2 : 1);
}

// UpdateWindow paints at once instead of waiting for the queue, so a parent handling EN_CHANGE
// finds the new text on the screen. Both notifications run the parent's code, so the text and
// caret must be in their final state before this is called.
void changed(HWND window, EditState& s, bool notify)
{
    s.modified = true;
    if (notify)
        notify_parent(window, EN_UPDATE);
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    if (notify)
        notify_parent(window, EN_CHANGE);
}

// Replaces the selection with text as typed or pasted; false when nothing could be inserted.
bool replace_selection(HWND window, EditState& s, std::string insert, bool undoable)
{
    auto w = find(window);
    // Filtering comes before the limit, so characters that are dropped take up no room.
    if (w->style & ES_NUMBER)
        insert.erase(
            std::remove_if(insert.begin(), insert.end(), [](char c) { return c < '0' || c > '9'; }),
            insert.end());
    if (!multi(*w))
        insert.erase(std::remove_if(insert.begin(), insert.end(),
                                    [](char c) { return c == '\r' || c == '\n'; }),
                     insert.end());
    if (w->style & ES_UPPERCASE)
        for (char& c : insert)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (w->style & ES_LOWERCASE)
        for (char& c : insert)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t start = s.sel_start(), end = s.sel_end();
    // The selection is counted as gone already: with a limit of 10, 8 bytes of text and 3
    // selected, 5 more fit. Text that a program set beyond the limit gives a room of 0, not a
    // wrapped unsigned number.
    size_t room = s.limit - std::min(s.limit, s.text.size() - (end - start));
    bool truncated = insert.size() > room;
    if (truncated)
        insert.resize(room);
    // With nothing to insert or delete, the undo copy and the modified flag stay as they were. An
    // empty insert over a selection goes on, which is how deleting works.
    if (insert.empty() && start == end) {
        if (truncated)
            notify_parent(window, EN_MAXTEXT);
        return false;
    }
    if (undoable) {
        // The copy is taken before the text is replaced, and it overwrites the one before.
        s.undoText = s.text;
        s.undoCaret = s.caret;
        s.canUndo = true;
    }
    s.text.replace(start, end - start, insert);
    // The selection collapses behind the insert: "X" over positions 1 to 3 of "hello" gives "hXlo"
    // with the caret at 2.
    s.anchor = s.caret = start + insert.size();
    changed(window, s, true);
    if (truncated)
        notify_parent(window, EN_MAXTEXT);
    return true;
}

// Measures with the font selected into dc, so callers must select the control's font first.
int text_width(HWND window, HDC dc, const std::string& text, size_t count)
{
    (void)window;
    SIZE size{0, 0};
    if (count)
        GetTextExtentPoint32A(dc, text.data(), static_cast<int>(count), &size);
    return size.cx;
}

// The character position nearest to client point p.
size_t position_at(HWND window, EditState& s, POINT p)
{
    auto w = find(window);
    HDC dc = GetDC(window);
    HGDIOBJ old = select_control_font(window, dc);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    std::string shown = shown_text(*w, s);
    size_t result = 0;
    if (multi(*w)) {
        auto lines = display_lines(window, shown);
        // Points above the text count as the first visible line and points below it as the last
        // line, which matters while a drag leaves the window. With a height of 16, y = 33 gives
        // (33 - 1) / 16 = 2 lines below firstLine. display_lines returns at least one line, so the
        // subtraction does not wrap.
        size_t line = std::min<size_t>(
            lines.size() - 1, s.firstLine + static_cast<size_t>(std::max<LONG>(0, p.y - 1)) /
                                                std::max<LONG>(1, tm.tmHeight));
        std::string text = shown.substr(lines[line].first, lines[line].second);
        size_t best = 0;
        for (size_t i = 0; i <= text.size(); ++i)
            if (text_width(window, dc, text, i) + 2 <= p.x + 2)
                best = i;
        result = lines[line].first + best;
    } else {
        // Measuring starts at the first visible character; firstVisible is added back to the
        // result.
        std::string visible = shown.substr(std::min(s.firstVisible, shown.size()));
        size_t best = 0;
        for (size_t i = 0; i <= visible.size(); ++i) {
            int x = text_width(window, dc, visible, i) + 1;
            int next = i < visible.size() ? text_width(window, dc, visible, i + 1) + 1 : x;
            // A click past the middle of a character goes behind it: for one from 10 to 18, x = 15
            // is 5 in, more than 4, and gives i + 1, while x = 14 gives i.
            if (x <= p.x)
                best = (p.x - x > (next - x) / 2 && i < visible.size()) ? i + 1 : i;
        }
        result = std::min(s.firstVisible + best, shown.size());
    }
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return result;
}

void paint(HWND window, HDC dc)
{
    auto w = find(window);
    EditState& s = control_state<EditState>(window);
    RECT r;
    GetClientRect(window, &r);
    // Read-only and disabled edits ask for the colors of a static control, others for those of an
    // edit.
    bool readOnlyLook = (w->style & (ES_READONLY | WS_DISABLED)) != 0;
    HBRUSH brush = control_colors(window, dc, readOnlyLook ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    FillRect(dc, &r, brush);
    HGDIOBJ old = select_control_font(window, dc);
    if (w->style & WS_DISABLED)
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    SetBkMode(dc, TRANSPARENT);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    std::string shown = shown_text(*w, s);
    bool showSelection = s.focused || (w->style & ES_NOHIDESEL);
    size_t selStart = s.sel_start(), selEnd = s.sel_end();
    auto draw_run = [&](const std::string& line, size_t lineStart, size_t from, int x, int y) {
        // Unselected and selected pieces of one line, left to right.
        size_t length = line.size();
        // Cuts the selection to the drawn part of this line and makes it relative to the line. For
        // a line at 10 with 5 bytes, a selection from 12 to 20 gives a = 2 and b = 5; one that
        // misses the line gives a == b.
        size_t a = std::clamp(selStart, lineStart + from, lineStart + length) - lineStart;
        size_t b = std::clamp(selEnd, lineStart + from, lineStart + length) - lineStart;
        if (!showSelection)
            a = b = length;
        // Where the line would begin if nothing were scrolled off, so that widths measured from
        // its start give screen positions. It lies left of the window once from is above 0.
        int x0 = x - text_width(window, dc, line, from);
        TextOutA(dc, x, y, line.data() + from, static_cast<int>(a - from));
        if (b > a) {
            int sx = x0 + text_width(window, dc, line, a);
            int ex = x0 + text_width(window, dc, line, b);
            RECT sel{sx, y, ex, y + tm.tmHeight};
            FillRect(dc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
            COLORREF oldColor = SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            TextOutA(dc, sx, y, line.data() + a, static_cast<int>(b - a));
            SetTextColor(dc, oldColor);
        }
        if (length > b)
            TextOutA(dc, x0 + text_width(window, dc, line, b), y, line.data() + b,
                     static_cast<int>(length - b));
    };
    POINT caret{1, 1};
    if (multi(*w)) {
        auto lines = display_lines(window, shown);
        size_t caretLine = line_of(lines, s.caret);
        // Starts above the window so that firstLine lands at 1: with firstLine 3 and a height of
        // 16, y begins at -47 and three lines later is 1.
        int y = 1 - static_cast<int>(s.firstLine) * tm.tmHeight;
        for (size_t i = 0; i < lines.size(); ++i) {
            auto [start, length] = lines[i];
            // Lines out of view are not drawn but are still walked, because the caret's line may
            // be among them.
            if (y + tm.tmHeight > 0 && y < r.bottom)
                draw_run(shown.substr(start, length), start, 0, 1, y);
            // The caret can stand past the line's length, inside its break; the minimum then puts
            // it at the line's end.
            if (i == caretLine)
                caret = POINT{1 + text_width(window, dc, shown.substr(start, length),
                                             std::min(length, s.caret - start)),
                              y};
            y += tm.tmHeight;
        }
    } else {
        // A single line is centered; a font taller than the window starts at the top.
        int y = std::max<LONG>(0, (r.bottom - tm.tmHeight) / 2);
        size_t from = std::min(s.firstVisible, shown.size());
        draw_run(shown, 0, from, 1, y);
        std::string visible = shown.substr(from);
        // A caret before the first visible character gives 0 here instead of a wrapped difference.
        caret = POINT{1 + text_width(window, dc, visible,
                                     std::min(visible.size(), s.caret - std::min(s.caret, from))),
                      y};
    }
    SelectObject(dc, old);
    // The caret is hidden while the control paints; it moves to where the text puts it.
    if (s.focused)
        SetCaretPos(caret.x, caret.y);
}

// Keeps the caret inside the visible part of a single-line edit.
void scroll_to_caret(HWND window, EditState& s)
{
    auto w = find(window);
    if (multi(*w)) {
        // The caret's line comes into view: the lines scroll up or down as needed.
        HDC dc = GetDC(window);
        HGDIOBJ old = select_control_font(window, dc);
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        SelectObject(dc, old);
        ReleaseDC(window, dc);
        RECT r;
        GetClientRect(window, &r);
        // Counts whole lines, and at least one: a client height of 50 and a line height of 16 give
        // 48 / 16 = 3.
        size_t visible =
            static_cast<size_t>(std::max<LONG>(1, (r.bottom - 2) / std::max<LONG>(1, tm.tmHeight)));
        size_t line = line_of(display_lines(window, shown_text(*w, s)), s.caret);
        if (line < s.firstLine)
            s.firstLine = line;
        else if (line >= s.firstLine + visible)
            s.firstLine = line + 1 - visible;
        return;
    }
    // A caret left of the view becomes the first visible character.
    if (s.caret < s.firstVisible) {
        s.firstVisible = s.caret;
        return;
    }
    HDC dc = GetDC(window);
    HGDIOBJ old = select_control_font(window, dc);
    RECT r;
    GetClientRect(window, &r);
    std::string shown = shown_text(*w, s);
    // Drops characters on the left one at a time until the text up to the caret fits. It stops at
    // the caret at the latest, even when one character is wider than the window.
    while (s.firstVisible < s.caret && text_width(window, dc, shown.substr(s.firstVisible),
                                                  s.caret - s.firstVisible) > r.right - 3)
        ++s.firstVisible;
    SelectObject(dc, old);
    ReleaseDC(window, dc);
}

// With extend the anchor stays, so the selection grows or shrinks to the new caret; without it the
// selection collapses there. A position past the end is brought back to it.
void move_caret(HWND window, EditState& s, size_t to, bool extend)
{
    s.caret = std::min(to, s.text.size());
    if (!extend)
        s.anchor = s.caret;
    scroll_to_caret(window, s);
    InvalidateRect(window, nullptr, TRUE);
}

void copy_selection(const EditState& s)
{
    // The empty selection is tested before the clipboard is opened and emptied, so copying nothing
    // keeps what was there.
    if (s.sel_start() == s.sel_end() || !OpenClipboard(nullptr))
        return;
    EmptyClipboard();
    std::string text = s.text.substr(s.sel_start(), s.sel_end() - s.sel_start());
    HGLOBAL mem = GlobalAlloc(0x0002, text.size() + 1);
    if (auto* p = static_cast<char*>(GlobalLock(mem))) {
        // The extra byte is the zero that CF_TEXT data ends with.
        std::memcpy(p, text.c_str(), text.size() + 1);
        GlobalUnlock(mem);
        // Once handed over, the block belongs to the clipboard and must not be freed here.
        SetClipboardData(CF_TEXT, mem);
    }
    CloseClipboard();
}

} // namespace

namespace {

LRESULT on_create(Window& w, EditState& s, LPARAM lParam)
{
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
    if (cs && cs->lpszName)
        s.text = cs->lpszName;
    if (w.style & ES_PASSWORD)
        s.password = '*';
    return 0;
}

// Tells the dialog manager which keys to leave to the edit. DLGC_HASSETSEL marks a control that
// understands EM_SETSEL; a multi-line edit also asks for all keys, so that Enter and Tab reach
// on_char.
LRESULT on_get_dialog_code(Window& w, LPARAM lParam)
{
    LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    if (multi(w))
        code |= DLGC_WANTALLKEYS;
    auto* msg = reinterpret_cast<MSG*>(lParam);
    // Escape is given back to the dialog, which can then cancel as usual. lParam is null when the
    // question is not about one message.
    if (msg && msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE) && multi(w))
        code &= ~DLGC_WANTALLKEYS;
    return code;
}

LRESULT on_set_text(HWND window, Window& w, EditState& s, LPARAM lParam)
{
    s.text = lParam ? reinterpret_cast<const char*>(lParam) : "";
    if (!multi(w))
        s.text.erase(std::remove_if(s.text.begin(), s.text.end(),
                                    [](char c) { return c == '\r' || c == '\n'; }),
                     s.text.end());
    // The limit bounds what the user types; a program may set any text.
    s.anchor = s.caret = 0;
    s.firstVisible = 0;
    s.canUndo = false;
    // A multi-line edit sends neither EN_UPDATE nor EN_CHANGE when a program sets its text.
    bool notify = !multi(w);
    changed(window, s, notify);
    // Must follow changed, which sets the flag: text set by a program does not count as a user's
    // edit.
    s.modified = false;
    return TRUE;
}

LRESULT on_get_text(EditState& s, WPARAM wParam, LPARAM lParam)
{
    char* out = reinterpret_cast<char*>(lParam);
    if (!out || wParam == 0)
        return 0;
    // One byte of the buffer is kept for the zero: with 5 bytes of room, "abcdefg" gives "abcd"
    // and returns 4.
    size_t n = std::min(s.text.size(), static_cast<size_t>(wParam - 1));
    std::memcpy(out, s.text.data(), n);
    out[n] = 0;
    return static_cast<LRESULT>(n);
}

LRESULT on_paint(HWND window)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (dc)
        paint(window, dc);
    EndPaint(window, &ps);
    return 0;
}

LRESULT on_set_focus(HWND window, EditState& s)
{
    // Set before the repaint, since paint shows the selection and places the caret only in a
    // focused edit.
    s.focused = true;
    {
        HDC dc = GetDC(window);
        HGDIOBJ old = select_control_font(window, dc);
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        SelectObject(dc, old);
        ReleaseDC(window, dc);
        // The caret is as tall as the font. Its place is set by the repaint requested below.
        CreateCaret(window, nullptr, 1, tm.tmHeight);
    }
    ShowCaret(window);
    InvalidateRect(window, nullptr, TRUE);
    notify_parent(window, EN_SETFOCUS);
    return 0;
}

LRESULT on_kill_focus(HWND window, EditState& s)
{
    s.focused = false;
    // The caret is shared by the windows of a thread, so it is given up with the focus. The
    // repaint then hides the selection unless ES_NOHIDESEL is set.
    DestroyCaret();
    InvalidateRect(window, nullptr, TRUE);
    notify_parent(window, EN_KILLFOCUS);
    return 0;
}

LRESULT on_left_button_down(HWND window, EditState& s, LPARAM lParam)
{
    // SetFocus sends WM_SETFOCUS before it returns, so the caret is created before move_caret
    // runs. The capture keeps mouse moves coming when the drag leaves the window.
    SetFocus(window);
    SetCapture(window);
    s.tracking = true;
    move_caret(window, s, position_at(window, s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}),
               GetKeyState(VK_SHIFT) < 0);
    return 0;
}

LRESULT on_mouse_move(HWND window, EditState& s, LPARAM lParam)
{
    if (s.tracking)
        move_caret(window, s,
                   position_at(window, s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}), true);
    return 0;
}

LRESULT on_left_button_up(EditState& s)
{
    if (s.tracking) {
        s.tracking = false;
        ReleaseCapture();
    }
    return 0;
}

LRESULT on_left_button_double_click(HWND window, EditState& s)
{
    s.anchor = 0;
    s.caret = s.text.size();
    InvalidateRect(window, nullptr, TRUE);
    return 0;
}

LRESULT on_key_down(HWND window, Window& w, EditState& s, WPARAM wParam)
{
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool control = GetKeyState(VK_CONTROL) < 0;
    switch (wParam) {
    case VK_LEFT:
        // A plain arrow with a selection goes to that end of it and no further; the right arrow
        // does the same with the other end.
        if (!shift && s.anchor != s.caret)
            move_caret(window, s, s.sel_start(), false);
        else if (s.caret > 0)
            move_caret(window, s, previous_position(s), shift);
        return 0;
    case VK_RIGHT:
        if (!shift && s.anchor != s.caret)
            move_caret(window, s, s.sel_end(), false);
        else if (s.caret < s.text.size())
            move_caret(window, s, next_position(s), shift);
        return 0;
    case VK_HOME:
    case VK_END:
        // With Control, and in a single-line edit, Home and End go to the ends of the whole text
        // instead.
        if (multi(w) && !control) {
            // The start or end of the caret's line.
            auto lines = display_lines(window, s.text);
            auto [start, length] = lines[line_of(lines, s.caret)];
            size_t end = start + length;
            // line_of counts the end of a wrapped line as the start of the next, so End must stop
            // earlier. With "ab cd" wrapped as (0, 3) and (3, 2), End on the first line steps from
            // 3 back to 2. Spaces before "\r\n" or at the end of the text are kept.
            while (wParam == VK_END && end > start &&
                   (s.text[end - 1] == ' ' && end < s.text.size() && s.text[end] != '\r'))
                --end; // before the spaces a wrapped line ends with
            move_caret(window, s, wParam == VK_HOME ? start : end, shift);
        } else {
            move_caret(window, s, wParam == VK_HOME ? 0 : s.text.size(), shift);
        }
        return 0;
    case VK_UP:
    case VK_DOWN: {
        if (!multi(w))
            return 0;
        // To the same place on the line above or below.
        auto lines = display_lines(window, s.text);
        size_t line = line_of(lines, s.caret);
        if ((wParam == VK_UP && line == 0) || (wParam == VK_DOWN && line + 1 >= lines.size()))
            return 0;
        HDC dc = GetDC(window);
        HGDIOBJ old = select_control_font(window, dc);
        auto [start, length] = lines[line];
        // The place is measured in pixels, as characters differ in width. It is taken anew from
        // the caret at each key press.
        int x = text_width(window, dc, s.text.substr(start, length), s.caret - start);
        auto [toStart, toLength] = lines[wParam == VK_UP ? line - 1 : line + 1];
        std::string target = s.text.substr(toStart, toLength);
        size_t best = 0;
        int bestDistance = INT32_MAX;
        size_t limit = toLength;
        if (wParam == VK_UP || line + 2 < lines.size())
            while (limit > 0 && toStart + limit <= s.text.size() && target[limit - 1] == ' ')
                --limit; // not past the spaces where the line wraps
        // Picks the nearest position, the left one on a tie: with edges at 0, 8, 16 and 24 and x =
        // 13 the distances are 13, 5, 3 and 11, so best is 2.
        for (size_t i = 0; i <= limit; ++i) {
            int d = std::abs(text_width(window, dc, target, i) - x);
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        SelectObject(dc, old);
        ReleaseDC(window, dc);
        move_caret(window, s, toStart + best, shift);
        return 0;
    }
    case VK_DELETE:
        if (read_only(w))
            return 0;
        if (shift) {
            SendMessageA(window, WM_CUT, 0, 0);
            return 0;
        }
        // With no selection the next character, or a whole "\r\n", is selected and then deleted.
        // At the end of the text nothing is selected, and replace_selection leaves everything as
        // it is.
        if (s.anchor == s.caret && s.caret < s.text.size())
            s.caret = next_position(s);
        replace_selection(window, s, "", true);
        return 0;
    case VK_INSERT:
        if (control)
            SendMessageA(window, WM_COPY, 0, 0);
        else if (shift)
            SendMessageA(window, WM_PASTE, 0, 0);
        return 0;
    default:
        return 0;
    }
}

LRESULT on_char(HWND window, Window& w, EditState& s, WPARAM wParam)
{
    unsigned char c = static_cast<unsigned char>(wParam);
    // Control characters carry the letter's place in the alphabet, so Ctrl+C arrives as 3 and
    // Ctrl+V as 22.
    if (c == 1) { // Ctrl+A
        s.anchor = 0;
        s.caret = s.text.size();
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    }
    if (c == 3) {
        SendMessageA(window, WM_COPY, 0, 0);
        return 0;
    }
    // Selecting all and copying are handled above this test, so they work in a read-only edit;
    // what follows would change the text.
    if (read_only(w)) {
        MessageBeep(0);
        return 0;
    }
    if (c == 22) {
        SendMessageA(window, WM_PASTE, 0, 0);
        return 0;
    }
    if (c == 24) {
        SendMessageA(window, WM_CUT, 0, 0);
        return 0;
    }
    if (c == 26) {
        SendMessageA(window, EM_UNDO, 0, 0);
        return 0;
    }
    if (c == 8) {
        // The anchor moves and the caret stays, so the undo copy records the caret where the user
        // had it.
        if (s.anchor == s.caret && s.caret > 0)
            s.anchor = previous_position(s);
        replace_selection(window, s, "", true);
        return 0;
    }
    if (c == '\r') {
        // Enter breaks the line when ES_WANTRETURN is set or the edit is not in a dialog.
        // Otherwise a multi-line edit, having asked for all keys, presses the dialog's default
        // button itself. A single-line edit ignores Enter here.
        if (multi(w) && (w.style & ES_WANTRETURN || !w.parent || !is_dialog(w.parent)))
            replace_selection(window, s, "\r\n", true);
        else if (multi(w) && w.parent) {
            // The high word tells whether the low word holds a default button's id; without one
            // IDOK is used.
            LRESULT def = SendMessageA(w.parent, DM_GETDEFID, 0, 0);
            int id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
            SendMessageA(w.parent, WM_COMMAND, MAKELONG(id, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(w.parent, id)));
        }
        return 0;
    }
    if (c == '\t' && multi(w)) {
        replace_selection(window, s, "\t", true);
        return 0;
    }
    // Other control characters are dropped, a tab in a single-line edit among them.
    if (c < 32)
        return 0;
    // A typed character that is no digit beeps; in pasted text replace_selection drops such
    // characters silently.
    if ((w.style & ES_NUMBER) && (c < '0' || c > '9')) {
        MessageBeep(0);
        return 0;
    }
    replace_selection(window, s, std::string(1, static_cast<char>(c)), true);
    return 0;
}

LRESULT on_get_selection(EditState& s, WPARAM wParam, LPARAM lParam)
{
    DWORD start = static_cast<DWORD>(s.sel_start()), end = static_cast<DWORD>(s.sel_end());
    if (wParam)
        *reinterpret_cast<DWORD*>(wParam) = start;
    if (lParam)
        *reinterpret_cast<DWORD*>(lParam) = end;
    // The two pointers receive full positions, but the packed result has 16 bits for each: 70000
    // is returned as 65535.
    return MAKELONG(std::min<DWORD>(start, 0xFFFF), std::min<DWORD>(end, 0xFFFF));
}

LRESULT on_set_selection(HWND window, EditState& s, WPARAM wParam, LPARAM lParam)
{
    long long start = static_cast<int>(wParam), end = static_cast<int>(lParam);
    long long size = static_cast<long long>(s.text.size());
    // A negative start removes the selection and leaves the caret in place.
    if (start < 0) {
        s.anchor = s.caret;
    } else {
        // A negative end means the end of the text, so 0 and -1 select everything. A start above
        // the end is kept, which puts the caret at the front of the selection.
        if (end < 0 || end > size)
            end = size;
        start = std::min(start, size);
        s.anchor = static_cast<size_t>(start);
        s.caret = static_cast<size_t>(end);
    }
    scroll_to_caret(window, s);
    InvalidateRect(window, nullptr, TRUE);
    return 0;
}

LRESULT on_replace_selection(HWND window, EditState& s, WPARAM wParam, LPARAM lParam)
{
    replace_selection(window, s, lParam ? reinterpret_cast<const char*>(lParam) : "", wParam != 0);
    return 0;
}

LRESULT on_limit_text(EditState& s, WPARAM wParam)
{
    // Zero asks for the largest limit. Text already longer than a new limit is not cut; it only
    // leaves no room for more.
    s.limit = wParam == 0 ? 0x7FFFFFFE : static_cast<size_t>(wParam);
    return 0;
}

LRESULT on_undo(HWND window, EditState& s)
{
    if (!s.canUndo)
        return FALSE;
    // Swaps the current text with the saved one and leaves canUndo set, so a second undo brings
    // the change back: "abc" becomes "ab", then "abc" again.
    std::string redo = s.text;
    size_t redoCaret = s.caret;
    s.text = s.undoText;
    s.anchor = s.caret = std::min(s.undoCaret, s.text.size());
    s.undoText = redo;
    s.undoCaret = redoCaret;
    changed(window, s, true);
    return TRUE;
}

LRESULT on_empty_undo_buffer(EditState& s)
{
    s.canUndo = false;
    return 0;
}

LRESULT on_set_modify(EditState& s, WPARAM wParam)
{
    s.modified = wParam != 0;
    return 0;
}

LRESULT on_set_read_only(HWND window, Window& w, WPARAM wParam)
{
    // The style bit is the only record of this state: read_only tests it before edits, and paint
    // picks its colors by it, hence the repaint.
    if (wParam)
        w.style |= ES_READONLY;
    else
        w.style &= ~ES_READONLY;
    InvalidateRect(window, nullptr, TRUE);
    return TRUE;
}

LRESULT on_set_password_char(HWND window, EditState& s, WPARAM wParam)
{
    s.password = static_cast<char>(wParam);
    InvalidateRect(window, nullptr, TRUE);
    return 0;
}

LRESULT on_scroll_caret(HWND window, EditState& s)
{
    scroll_to_caret(window, s);
    return TRUE;
}

LRESULT on_line_scroll(HWND window, Window& w, EditState& s, LPARAM lParam)
{
    if (multi(w)) {
        long long line = static_cast<long long>(s.firstLine) + static_cast<int>(lParam);
        long long last = static_cast<long long>(display_lines(window, s.text).size()) - 1;
        s.firstLine = static_cast<size_t>(std::clamp<long long>(line, 0, std::max(0LL, last)));
        InvalidateRect(window, nullptr, TRUE);
    }
    return TRUE;
}

LRESULT on_line_index(HWND window, EditState& s, WPARAM wParam)
{
    auto lines = display_lines(window, s.text);
    long long line = static_cast<int>(wParam);
    // A negative number asks for the caret's line, found by sending the window its own line
    // message.
    if (line < 0)
        line = static_cast<long long>(SendMessageA(window, EM_LINEFROMCHAR, s.caret, 0));
    return line < static_cast<long long>(lines.size())
               ? static_cast<LRESULT>(lines[static_cast<size_t>(line)].first)
               : -1;
}

// A character position a line message names; -1 names the caret's.
size_t position_of(const EditState& s, WPARAM wParam)
{
    long long at = static_cast<int>(wParam);
    return at < 0 ? s.caret : static_cast<size_t>(at);
}

LRESULT on_line_from_char(HWND window, EditState& s, WPARAM wParam)
{
    return static_cast<LRESULT>(line_of(display_lines(window, s.text), position_of(s, wParam)));
}

LRESULT on_line_length(HWND window, EditState& s, WPARAM wParam)
{
    auto lines = display_lines(window, s.text);
    // Counts the spaces that a wrapped line ends with but not the bytes of a line break.
    return static_cast<LRESULT>(lines[line_of(lines, position_of(s, wParam))].second);
}

LRESULT on_get_line(HWND window, EditState& s, WPARAM wParam, LPARAM lParam)
{
    auto lines = display_lines(window, s.text);
    char* out = reinterpret_cast<char*>(lParam);
    if (!out || wParam >= lines.size())
        return 0;
    WORD room;
    // The size must be read before the text is copied, because the text overwrites it.
    std::memcpy(&room, out, sizeof room); // the buffer's first word holds its size
    // No terminator is added, so the caller must go by the returned length. A line longer than the
    // room is cut.
    size_t n = std::min<size_t>(room, lines[wParam].second);
    std::memcpy(out, s.text.data() + lines[wParam].first, n);
    return static_cast<LRESULT>(n);
}

LRESULT on_copy(EditState& s)
{
    copy_selection(s);
    return 0;
}

LRESULT on_cut(HWND window, Window& w, EditState& s)
{
    if (read_only(w))
        return 0;
    // Copying comes first, since the deletion collapses the selection that copy_selection reads.
    copy_selection(s);
    replace_selection(window, s, "", true);
    return 0;
}

LRESULT on_clear(HWND window, Window& w, EditState& s)
{
    if (!read_only(w))
        replace_selection(window, s, "", true);
    return 0;
}

LRESULT on_paste(HWND window, Window& w, EditState& s)
{
    if (read_only(w) || !OpenClipboard(nullptr))
        return 0;
    std::string text;
    if (HGLOBAL mem = GetClipboardData(CF_TEXT)) {
        const char* p = static_cast<const char*>(GlobalLock(mem));
        // The block's size bounds the search for the terminator, so text without one is taken up
        // to the end of the block.
        size_t size = GlobalSize(mem);
        if (p)
            text.assign(p, strnlen(p, size));
        GlobalUnlock(mem);
    }
    // The clipboard is closed before the insertion, whose notifications run the parent's code,
    // which may want to open it.
    CloseClipboard();
    replace_selection(window, s, text, true);
    return 0;
}

LRESULT on_enable(HWND window)
{
    // The repaint is needed because paint grays the text and changes the background of a disabled
    // edit.
    InvalidateRect(window, nullptr, TRUE);
    return 0;
}

} // namespace

// Answers 0 for a window that find does not know, before any state is looked up. Simple queries
// are answered in place, and messages without a case go to DefWindowProcA.
LRESULT CALLBACK edit_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto w = find(window);
    if (!w)
        return 0;
    EditState& s = control_state<EditState>(window);
    switch (message) {
    case WM_CREATE:
        return on_create(*w, s, lParam);
    case WM_GETDLGCODE:
        return on_get_dialog_code(*w, lParam);
    case WM_SETTEXT:
        return on_set_text(window, *w, s, lParam);
    case WM_GETTEXT:
        return on_get_text(s, wParam, lParam);
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(s.text.size());
    case WM_PAINT:
        return on_paint(window);
    // Claims the background as erased: paint fills the whole client area itself, and erasing first
    // would only add flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_SETFOCUS:
        return on_set_focus(window, s);
    case WM_KILLFOCUS:
        return on_kill_focus(window, s);
    case WM_LBUTTONDOWN:
        return on_left_button_down(window, s, lParam);
    case WM_MOUSEMOVE:
        return on_mouse_move(window, s, lParam);
    case WM_LBUTTONUP:
        return on_left_button_up(s);
    case WM_LBUTTONDBLCLK:
        return on_left_button_double_click(window, s);
    case WM_KEYDOWN:
        return on_key_down(window, *w, s, wParam);
    case WM_CHAR:
        return on_char(window, *w, s, wParam);
    case EM_GETSEL:
        return on_get_selection(s, wParam, lParam);
    case EM_SETSEL:
        return on_set_selection(window, s, wParam, lParam);
    case EM_REPLACESEL:
        return on_replace_selection(window, s, wParam, lParam);
    case EM_LIMITTEXT:
        return on_limit_text(s, wParam);
    case EM_GETLIMITTEXT:
        return static_cast<LRESULT>(s.limit);
    case EM_CANUNDO:
        return s.canUndo;
    case EM_UNDO:
    case WM_UNDO:
        return on_undo(window, s);
    case EM_EMPTYUNDOBUFFER:
        return on_empty_undo_buffer(s);
    case EM_GETMODIFY:
        return s.modified;
    case EM_SETMODIFY:
        return on_set_modify(s, wParam);
    case EM_SETREADONLY:
        return on_set_read_only(window, *w, wParam);
    case EM_SETPASSWORDCHAR:
        return on_set_password_char(window, s, wParam);
    case EM_GETPASSWORDCHAR:
        return static_cast<unsigned char>(s.password);
    case EM_SCROLLCARET:
        return on_scroll_caret(window, s);
    case EM_GETFIRSTVISIBLELINE:
        // A line number for a multi-line edit, but a character position for a single-line one.
        return static_cast<LRESULT>(multi(*w) ? s.firstLine : s.firstVisible);
    case EM_LINESCROLL:
        return on_line_scroll(window, *w, s, lParam);
    case EM_GETLINECOUNT:
        // Wrapped lines count separately, so the number can change with the window's width.
        return multi(*w) ? static_cast<LRESULT>(display_lines(window, s.text).size()) : 1;
    case EM_LINEINDEX:
        return on_line_index(window, s, wParam);
    case EM_LINEFROMCHAR:
        return on_line_from_char(window, s, wParam);
    case EM_LINELENGTH:
        return on_line_length(window, s, wParam);
    case EM_GETLINE:
        return on_get_line(window, s, wParam, lParam);
    case WM_COPY:
        return on_copy(s);
    case WM_CUT:
        return on_cut(window, *w, s);
    case WM_CLEAR:
        return on_clear(window, *w, s);
    case WM_PASTE:
        return on_paste(window, *w, s);
    case WM_ENABLE:
        return on_enable(window);
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace kinemo::user
