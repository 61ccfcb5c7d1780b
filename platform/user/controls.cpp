// What the built-in controls share: the class table, notifications, font and colours.

#include "user/controls.h"
#include "commctrl.h"
#include "user/menu.h"

namespace kinemo::user {

// Holds the table that pairs each built-in window class with its procedure, style and cursor, and
// the helpers the controls share for notifying and painting. The two exported entry points both go
// through register_builtin_classes. When painting, a control can let control_colors and
// select_control_font prepare the dc, then call draw_control_text, which relies on the font and
// text colour already set there.
const std::vector<BuiltinClass>& builtin_classes()
{
    static const std::vector<BuiltinClass> classes = {
        {"#32770", dialog_proc, CS_DBLCLKS | CS_SAVEBITS, DLGWINDOWEXTRA, IDC_ARROW, nullptr},
        {"Button", button_proc, CS_DBLCLKS | CS_PARENTDC, 0, IDC_ARROW, nullptr},
        {"Static", static_proc, CS_DBLCLKS | CS_PARENTDC, 0, IDC_ARROW, nullptr},
        {"Edit", edit_proc, CS_DBLCLKS | CS_PARENTDC, 0, IDC_IBEAM, nullptr},
        {"ListBox", listbox_proc, CS_DBLCLKS | CS_PARENTDC, 0, IDC_ARROW, nullptr},
        {"ComboBox", combobox_proc, CS_DBLCLKS | CS_PARENTDC, 0, IDC_ARROW, nullptr},
        {"ScrollBar", scrollbar_proc, CS_DBLCLKS | CS_PARENTDC, 0, IDC_ARROW, nullptr},
        {PROGRESS_CLASSA, progress_proc, 0, 0, IDC_ARROW, nullptr},
        {TRACKBAR_CLASSA, trackbar_proc, CS_DBLCLKS, 0, IDC_ARROW, nullptr},
        {"#32768", menu_popup_proc, CS_DBLCLKS | CS_SAVEBITS, 0, IDC_ARROW, nullptr},
        {"ComboLBox", combo_list_proc, CS_DBLCLKS | CS_SAVEBITS, 0, IDC_ARROW, nullptr},
        {UPDOWN_CLASSA, updown_proc, 0, 0, IDC_ARROW, nullptr},
        {WC_TABCONTROLA, tab_control_proc, CS_DBLCLKS, 0, IDC_ARROW, nullptr},
        {TOOLTIPS_CLASSA, tooltip_proc, CS_SAVEBITS, 0, IDC_ARROW, nullptr},
    };
    return classes;
}

// The send is synchronous, so the parent's handler has run, and may have destroyed the control, by
// the time this returns. Id 3 with code 1 travels as 0x00010003; only the id's low 16 bits fit.
void notify_parent(HWND control, UINT code)
{
    auto w = find(control);
    if (!w || !w->parent)
        return;
    SendMessageA(w->parent, WM_COMMAND, MAKELONG(static_cast<WORD>(w->id), code),
                 reinterpret_cast<LPARAM>(control));
}

// Returns the object that was selected before, which the caller has to select back when done with
// dc.
HGDIOBJ select_control_font(HWND control, HDC dc)
{
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    return SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
}

HBRUSH control_colors(HWND control, HDC dc, UINT message)
{
    HWND parent = GetParent(control);
    HBRUSH brush = nullptr;
    if (parent)
        brush = reinterpret_cast<HBRUSH>(SendMessageA(parent, message, reinterpret_cast<WPARAM>(dc),
                                                      reinterpret_cast<LPARAM>(control)));
    // No parent, or a null answer from it, leads to the default handling, which also sets up dc.
    if (!brush)
        brush = reinterpret_cast<HBRUSH>(DefWindowProcA(
            control, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
    return brush;
}

void draw_control_text(HDC dc, const std::string& text, RECT rect, UINT format, bool enabled)
{
    int oldMode = SetBkMode(dc, TRANSPARENT);
    if (enabled) {
        DrawTextA(dc, text.c_str(), -1, &rect, format);
    } else {
        // The highlight copy goes first, one pixel right and down, so that the grey text covers it
        // and leaves only an edge showing.
        COLORREF old = SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
        RECT shifted = rect;
        OffsetRect(&shifted, 1, 1);
        DrawTextA(dc, text.c_str(), -1, &shifted, format);
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        DrawTextA(dc, text.c_str(), -1, &rect, format);
        SetTextColor(dc, old);
    }
    SetBkMode(dc, oldMode);
}

} // namespace kinemo::user

extern "C" {

void WINAPI InitCommonControls(void)
{
    kinemo::user::register_builtin_classes();
}

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* init)
{
    // The size must match exactly; dwICC is not consulted, so the requested classes make no
    // difference.
    if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX))
        return FALSE;
    kinemo::user::register_builtin_classes();
    return TRUE;
}

} // extern "C"
