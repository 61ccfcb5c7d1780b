// The toolbar control: a row of buttons whose images come from bitmap strips, with separators,
// check buttons (in groups), drop-down buttons that ask their parent for a list, states set
// by command, and disabled images drawn embossed.

#include <algorithm>
#include <vector>

#include "commctrl.h"
#include "user/controls.h"
#include "user/frame_classes.h"
#include "user/user_private.h"

namespace kinemo::user {

namespace {

// One added bitmap with its images side by side, each as wide as bitmapSize. Image numbers run on
// from strip to strip in the order of adding.
struct Strip
{
    HBITMAP bitmap = nullptr;
    int first = 0; // the index of its first image
    int count = 0;
};

// What one toolbar window remembers. The place of a button is not stored but summed from the
// widths before it, so a change of the list or the sizes needs a repaint and no further upkeep.
struct ToolbarState : ControlState
{
    std::vector<TBBUTTON> buttons;
    std::vector<Strip> strips;
    // The total over all strips, and so the first index of the next one.
    int images = 0;
    SIZE bitmapSize{16, 15};
    SIZE buttonSize{23, 22};
    // -1 while no press is under way. Deleting a button resets it, as the index might then mean
    // another button.
    int pressed = -1; // the button held by the mouse
    // Follows the pointer during the press; a release with this false sends no command.
    bool pressedInside = false;
};

constexpr int kTop = 2;             // above the buttons
constexpr int kSeparatorWidth = 8;  // a separator without a width of its own
constexpr UINT kFaceKey = 0xC0C0C0; // the image's face colour, drawn as the button face

ToolbarState& state_of(HWND window)
{
    return control_state<ToolbarState>(window);
}

// Hidden comes first, so hidden separators take no room either. A separator has no image and uses
// iBitmap as its width.
int width_of(const ToolbarState& s, const TBBUTTON& b)
{
    if (b.fsState & TBSTATE_HIDDEN)
        return 0;
    if (b.fsStyle & TBSTYLE_SEP)
        return b.iBitmap > 0 ? b.iBitmap : kSeparatorWidth;
    return s.buttonSize.cx;
}

// The index must be valid. With the default sizes, a button, a plain separator and a second button
// put that last one at x 23 + 8 = 31, giving {31, 2, 54, 24}. A hidden button gets an empty
// rectangle.
RECT item_rect(const ToolbarState& s, int index)
{
    int x = 0;
    for (int i = 0; i < index; ++i)
        x += width_of(s, s.buttons[static_cast<size_t>(i)]);
    const TBBUTTON& b = s.buttons[static_cast<size_t>(index)];
    return RECT{x, kTop, x + width_of(s, b), kTop + s.buttonSize.cy};
}

// Separators are passed over, so a command number they carry cannot hide a real button. If two
// buttons share a command, the first one answers.
int index_of(const ToolbarState& s, int command)
{
    for (size_t i = 0; i < s.buttons.size(); ++i)
        if (!(s.buttons[i].fsStyle & TBSTYLE_SEP) && s.buttons[i].idCommand == command)
            return static_cast<int>(i);
    return -1;
}

// Hidden buttons need no test of their own: PtInRect finds no point in a rectangle of width 0.
// Disabled buttons are found, and the caller has to check for them.
int hit(const ToolbarState& s, POINT p)
{
    for (size_t i = 0; i < s.buttons.size(); ++i) {
        RECT r = item_rect(s, static_cast<int>(i));
        if (!(s.buttons[i].fsStyle & TBSTYLE_SEP) && PtInRect(&r, p))
            return static_cast<int>(i);
    }
    return -1;
}

void invalidate_item(HWND window, const ToolbarState& s, int index)
{
    if (index < 0 || index >= static_cast<int>(s.buttons.size()))
        return;
    RECT r = item_rect(s, index);
    InvalidateRect(window, &r, TRUE);
}

// Sets the state bits of a button by command; unchanged states paint nothing.
BOOL change_state(HWND window, ToolbarState& s, int command, BYTE bits, bool on)
{
    // Returns FALSE only for an unknown command; a state that was already right still counts as
    // success.
    int index = index_of(s, command);
    if (index < 0)
        return FALSE;
    TBBUTTON& b = s.buttons[static_cast<size_t>(index)];
    BYTE wanted = on ? static_cast<BYTE>(b.fsState | bits) : static_cast<BYTE>(b.fsState & ~bits);
    if (wanted != b.fsState) {
        // Showing or hiding moves each button to the right of it, so the whole window is
        // repainted; other bits change one button only. Setting TBSTATE_PRESSED on 0x04 gives 0x06
        // and repaints just that rectangle.
        bool layout = ((wanted ^ b.fsState) & TBSTATE_HIDDEN) != 0;
        b.fsState = wanted;
        if (layout)
            InvalidateRect(window, nullptr, TRUE);
        else
            invalidate_item(window, s, index);
    }
    return TRUE;
}

// Finds the bitmap and the offset of an image.
bool image_source(const ToolbarState& s, int image, HBITMAP* bitmap, int* x)
{
    // With strips of 5 and 3 images, image 6 is the second strip's (first = 5) at offset (6 - 5) *
    // 16 = 16. An index outside all strips gives false, and the button is drawn without an image.
    for (const Strip& strip : s.strips) {
        if (image >= strip.first && image < strip.first + strip.count) {
            *bitmap = strip.bitmap;
            *x = (image - strip.first) * s.bitmapSize.cx;
            return true;
        }
    }
    return false;
}

void draw_image(HDC dc, const ToolbarState& s, int image, int x, int y, bool enabled)
{
    HBITMAP bitmap = nullptr;
    int sx = 0;
    if (!image_source(s, image, &bitmap, &sx))
        return;
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, bitmap);
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    // Pixel by pixel: the images are small and the face colour must become the button's own.
    // A disabled image is its shape embossed: light one pixel down and right, shadow above.
    for (int pass = enabled ? 1 : 0; pass < 2; ++pass) {
        for (int iy = 0; iy < s.bitmapSize.cy; ++iy) {
            for (int ix = 0; ix < s.bitmapSize.cx; ++ix) {
                COLORREF c = GetPixel(source, sx + ix, iy);
                // Outside the bitmap, as when a strip is shorter than its count says: the pixel is
                // left as it is.
                if (c == CLR_INVALID)
                    continue;
                // COLORREF keeps red in the low byte; this turns it into the 0xRRGGBB order of the
                // constants.
                UINT rgb = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
                // White counts as background only for the embossed shape; an enabled image keeps
                // its white pixels.
                bool background = rgb == kFaceKey || rgb == 0xFFFFFF;
                // Enabled images start at pass 1 and so are drawn once. Disabled ones need both
                // passes, with the shadow second so that it lies over the light where they meet.
                if (enabled) {
                    SetPixel(dc, x + ix, y + iy, rgb == kFaceKey ? face : c);
                } else if (!background) {
                    if (pass == 0)
                        SetPixel(dc, x + ix + 1, y + iy + 1, light);
                    else
                        SetPixel(dc, x + ix, y + iy, shadow);
                }
            }
        }
    }
    // A bitmap can be in only one memory DC at a time, so it is taken out before the DC goes,
    // ready for the next button that uses the strip.
    SelectObject(source, old);
    DeleteDC(source);
}

void paint(HWND window)
{
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(window, &ps);
    ToolbarState& s = state_of(window);
    RECT client{};
    GetClientRect(window, &client);
    // Fills the whole client area, which is why WM_ERASEBKGND has nothing left to do.
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    bool flat = (GetWindowLongA(window, GWL_STYLE) & TBSTYLE_FLAT) != 0;
    for (size_t i = 0; i < s.buttons.size(); ++i) {
        const TBBUTTON& b = s.buttons[i];
        if (b.fsState & TBSTATE_HIDDEN)
            continue;
        RECT r = item_rect(s, static_cast<int>(i));
        if (b.fsStyle & TBSTYLE_SEP) {
            // A line two pixels wide in the middle: a separator from x 23 to 31 gets it from 26 to
            // 28.
            RECT line{r.left + (r.right - r.left) / 2 - 1, r.top + 2,
                      r.left + (r.right - r.left) / 2 + 1, r.bottom - 2};
            DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
            continue;
        }
        // Pressed and checked look the same: sunken, with the image moved one pixel down and
        // right. Flat toolbars drop only the raised edge of buttons that are up.
        bool down = (b.fsState & (TBSTATE_PRESSED | TBSTATE_CHECKED)) != 0;
        if (down)
            DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
        else if (!flat)
            DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
        // Centres the image; the default sizes leave (23 - 16) / 2 = 3 pixels at the left and (22
        // - 15) / 2 = 3 above.
        int x = r.left + (s.buttonSize.cx - s.bitmapSize.cx) / 2 + (down ? 1 : 0);
        int y = r.top + (s.buttonSize.cy - s.bitmapSize.cy) / 2 + (down ? 1 : 0);
        draw_image(dc, s, b.iBitmap, x, y, (b.fsState & TBSTATE_ENABLED) != 0);
    }
    EndPaint(window, &ps);
}

// Returns only when the parent has handled the notification, so the structure can live on the
// stack. The rectangle is in the toolbar's client coordinates.
void notify_dropdown(HWND window, const TBBUTTON& b, const RECT& r)
{
    NMTOOLBARA nm{};
    nm.hdr.hwndFrom = window;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(window));
    nm.hdr.code = TBN_DROPDOWN;
    nm.iItem = b.idCommand;
    nm.tbButton = b;
    nm.rcButton = r;
    SendMessageA(GetParent(window), WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

// Runs after a press that ended inside the button. It settles the check state first, so a parent
// that asks for it in WM_COMMAND gets the new value.
void click(HWND window, ToolbarState& s, int index)
{
    TBBUTTON& b = s.buttons[static_cast<size_t>(index)];
    if (b.fsStyle & TBSTYLE_CHECK) {
        if ((b.fsStyle & TBSTYLE_GROUP) == TBSTYLE_GROUP) {
            // One of a group: the others in the run of group buttons come up.
            int from = index, to = index;
            // Widens the range to both sides while the neighbours carry the group style. In group,
            // group, separator, group, a click on the second clears only the first, because a
            // separator without that style ends the run.
            while (from > 0 && (s.buttons[static_cast<size_t>(from - 1)].fsStyle & TBSTYLE_GROUP))
                --from;
            while (to + 1 < static_cast<int>(s.buttons.size()) &&
                   (s.buttons[static_cast<size_t>(to + 1)].fsStyle & TBSTYLE_GROUP))
                ++to;
            for (int i = from; i <= to; ++i)
                if (i != index)
                    change_state(window, s, s.buttons[static_cast<size_t>(i)].idCommand,
                                 TBSTATE_CHECKED, false);
            // Sets the state instead of flipping it, so a click on the checked button of a group
            // leaves it checked.
            change_state(window, s, b.idCommand, TBSTATE_CHECKED, true);
        } else {
            change_state(window, s, b.idCommand, TBSTATE_CHECKED, !(b.fsState & TBSTATE_CHECKED));
        }
    }
    // Sent last, since the parent may change the buttons while it handles the command.
    SendMessageA(GetParent(window), WM_COMMAND, MAKEWPARAM(b.idCommand, BN_CLICKED),
                 reinterpret_cast<LPARAM>(window));
}

// Copies the caller's array into the list. A null array or a count below 0 or above 0x4000 is
// refused before anything changes; a count of 0 succeeds.
LRESULT insert(HWND window, ToolbarState& s, int at, const TBBUTTON* buttons, int count)
{
    if (!buttons || count < 0 || count > 0x4000)
        return FALSE;
    // A position past the end appends, and a negative one inserts at the front.
    at = std::clamp(at, 0, static_cast<int>(s.buttons.size()));
    s.buttons.insert(s.buttons.begin() + at, buttons, buttons + count);
    InvalidateRect(window, nullptr, TRUE);
    return TRUE;
}

} // namespace

// Messages that name a button by command go through index_of, those that name it by index check
// the range themselves. A mouse press lives in s.pressed from button down to button up or loss of
// capture.
LRESULT CALLBACK toolbar_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ToolbarState& s = state_of(window);
    switch (message) {
    case WM_PAINT:
        paint(window);
        return 0;
    case WM_ERASEBKGND:
        // Says the background is done, which avoids a flash between erasing and painting.
        return TRUE;
    case TB_BUTTONSTRUCTSIZE:
        // The size is not kept: the list is always read as an array of TBBUTTON.
        return 0;
    case TB_SETBITMAPSIZE:
        // A zero in either half is refused and the old size stays.
        if (LOWORD(lParam) == 0 || HIWORD(lParam) == 0)
            return FALSE;
        s.bitmapSize = SIZE{LOWORD(lParam), HIWORD(lParam)};
        return TRUE;
    case TB_SETBUTTONSIZE:
        if (LOWORD(lParam) == 0 || HIWORD(lParam) == 0)
            return FALSE;
        s.buttonSize = SIZE{LOWORD(lParam), HIWORD(lParam)};
        InvalidateRect(window, nullptr, TRUE);
        return TRUE;
    case TB_GETBUTTONSIZE:
        return MAKELONG(s.buttonSize.cx, s.buttonSize.cy);
    case TB_ADDBITMAP: {
        auto* add = reinterpret_cast<const TBADDBITMAP*>(lParam);
        int count = static_cast<int>(wParam);
        if (!add || count <= 0)
            return -1;
        // Without an instance nID is itself the bitmap handle; with one it is a resource number.
        HBITMAP bitmap = add->hInst ? LoadBitmapA(add->hInst, MAKEINTRESOURCEA(add->nID))
                                    : reinterpret_cast<HBITMAP>(add->nID);
        if (!bitmap)
            return -1;
        // The caller's count, not the width of the bitmap, decides how many image numbers the
        // strip takes.
        s.strips.push_back(Strip{bitmap, s.images, count});
        s.images += count;
        // The index of the first new image: adding 5 and then 3 images returns 0 and then 5.
        return s.images - count;
    }
    case TB_ADDBUTTONSA:
        return insert(window, s, static_cast<int>(s.buttons.size()),
                      reinterpret_cast<const TBBUTTON*>(lParam), static_cast<int>(wParam));
    case TB_INSERTBUTTONA:
        return insert(window, s, static_cast<int>(wParam),
                      reinterpret_cast<const TBBUTTON*>(lParam), 1);
    case TB_DELETEBUTTON: {
        int index = static_cast<int>(wParam);
        if (index < 0 || index >= static_cast<int>(s.buttons.size()))
            return FALSE;
        s.buttons.erase(s.buttons.begin() + index);
        // The held index may now mean another button or none, so the press is dropped and the
        // release that follows sends no command.
        s.pressed = -1;
        InvalidateRect(window, nullptr, TRUE);
        return TRUE;
    }
    case TB_BUTTONCOUNT:
        return static_cast<LRESULT>(s.buttons.size());
    case TB_GETBUTTON: {
        int index = static_cast<int>(wParam);
        auto* out = reinterpret_cast<TBBUTTON*>(lParam);
        if (!out || index < 0 || index >= static_cast<int>(s.buttons.size()))
            return FALSE;
        *out = s.buttons[static_cast<size_t>(index)];
        return TRUE;
    }
    case TB_COMMANDTOINDEX:
        return index_of(s, static_cast<int>(wParam));
    case TB_GETITEMRECT: {
        int index = static_cast<int>(wParam);
        auto* rect = reinterpret_cast<RECT*>(lParam);
        // A hidden button has no place on the bar, so it gets FALSE and the caller's rectangle is
        // left alone.
        if (!rect || index < 0 || index >= static_cast<int>(s.buttons.size()) ||
            (s.buttons[static_cast<size_t>(index)].fsState & TBSTATE_HIDDEN))
            return FALSE;
        *rect = item_rect(s, index);
        return TRUE;
    }
    case TB_SETCMDID: {
        int index = static_cast<int>(wParam);
        if (index < 0 || index >= static_cast<int>(s.buttons.size()))
            return FALSE;
        // Found by index, because the command is the very thing that changes.
        s.buttons[static_cast<size_t>(index)].idCommand = static_cast<int>(lParam);
        return TRUE;
    }
    case TB_ENABLEBUTTON:
        return change_state(window, s, static_cast<int>(wParam), TBSTATE_ENABLED,
                            LOWORD(lParam) != 0);
    case TB_CHECKBUTTON:
        return change_state(window, s, static_cast<int>(wParam), TBSTATE_CHECKED,
                            LOWORD(lParam) != 0);
    case TB_PRESSBUTTON:
        return change_state(window, s, static_cast<int>(wParam), TBSTATE_PRESSED,
                            LOWORD(lParam) != 0);
    case TB_HIDEBUTTON:
        return change_state(window, s, static_cast<int>(wParam), TBSTATE_HIDDEN,
                            LOWORD(lParam) != 0);
    case TB_INDETERMINATE:
        return change_state(window, s, static_cast<int>(wParam), TBSTATE_INDETERMINATE,
                            LOWORD(lParam) != 0);
    case TB_ISBUTTONENABLED:
    case TB_ISBUTTONCHECKED:
    case TB_ISBUTTONPRESSED:
    case TB_ISBUTTONHIDDEN: {
        int index = index_of(s, static_cast<int>(wParam));
        // An unknown command gives the same 0 as a bit that is not set.
        if (index < 0)
            return 0;
        BYTE bit = message == TB_ISBUTTONENABLED   ? TBSTATE_ENABLED
                   : message == TB_ISBUTTONCHECKED ? TBSTATE_CHECKED
                   : message == TB_ISBUTTONPRESSED ? TBSTATE_PRESSED
                                                   : TBSTATE_HIDDEN;
        return (s.buttons[static_cast<size_t>(index)].fsState & bit) != 0;
    }
    case TB_SETSTATE: {
        int index = index_of(s, static_cast<int>(wParam));
        if (index < 0)
            return FALSE;
        TBBUTTON& b = s.buttons[static_cast<size_t>(index)];
        // Replaces the whole state byte, where change_state touches only the bits it is given; a
        // caller has to include TBSTATE_ENABLED to keep the button enabled.
        BYTE wanted = static_cast<BYTE>(LOWORD(lParam));
        if (wanted != b.fsState) {
            bool layout = ((wanted ^ b.fsState) & TBSTATE_HIDDEN) != 0;
            b.fsState = wanted;
            if (layout)
                InvalidateRect(window, nullptr, TRUE);
            else
                invalidate_item(window, s, index);
        }
        return TRUE;
    }
    case TB_GETSTATE: {
        int index = index_of(s, static_cast<int>(wParam));
        // -1 tells an unknown command from a button with no bits set.
        return index < 0 ? -1 : s.buttons[static_cast<size_t>(index)].fsState;
    }
    case TB_AUTOSIZE: {
        DWORD style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
        HWND parent = GetParent(window);
        // Either style leaves placing and sizing to the parent.
        if (parent && !(style & (CCS_NOPARENTALIGN | CCS_NORESIZE))) {
            RECT area{};
            GetClientRect(parent, &area);
            // Top left corner, full width of the parent, and the button height with kTop above and
            // below: 22 + 2 * 2 = 26 by default.
            SetWindowPos(window, nullptr, 0, 0, area.right, s.buttonSize.cy + 2 * kTop,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return 0;
    }
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click; handled alike, so fast clicking
    // loses no press.
    case WM_LBUTTONDBLCLK: {
        int index = hit(s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (index < 0 || !(s.buttons[static_cast<size_t>(index)].fsState & TBSTATE_ENABLED))
            return 0;
        TBBUTTON& b = s.buttons[static_cast<size_t>(index)];
        if (b.fsStyle & TBSTYLE_DROPDOWN) {
            // The list is the parent's to show, while the button stays down.
            change_state(window, s, b.idCommand, TBSTATE_PRESSED, true);
            // Paints the pressed look now, as the parent may not return from the notification
            // until its list is closed.
            UpdateWindow(window);
            // Copied first: the parent may change the buttons during the notification, and b would
            // then no longer refer to this one. The state is cleared by a fresh search for the
            // command.
            int command = b.idCommand;
            notify_dropdown(window, b, item_rect(s, index));
            change_state(window, s, command, TBSTATE_PRESSED, false);
            return 0;
        }
        s.pressed = index;
        s.pressedInside = true;
        change_state(window, s, b.idCommand, TBSTATE_PRESSED, true);
        // Brings the moves and the release here even when the pointer leaves the window.
        SetCapture(window);
        return 0;
    }
    case WM_MOUSEMOVE:
        // The button goes up when the pointer leaves it and down again when it returns, for as
        // long as the press lasts.
        if (s.pressed >= 0 && GetCapture() == window) {
            RECT r = item_rect(s, s.pressed);
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            s.pressedInside = PtInRect(&r, p) != 0;
            change_state(window, s, s.buttons[static_cast<size_t>(s.pressed)].idCommand,
                         TBSTATE_PRESSED, s.pressedInside);
        }
        return 0;
    case WM_LBUTTONUP: {
        int index = s.pressed;
        bool inside = s.pressedInside;
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that handler would
        // otherwise treat the normal end of a press as a lost one.
        s.pressed = -1;
        if (GetCapture() == window)
            ReleaseCapture();
        // Also covers a release that began elsewhere or whose button was deleted meanwhile.
        if (index < 0 || index >= static_cast<int>(s.buttons.size()))
            return 0;
        change_state(window, s, s.buttons[static_cast<size_t>(index)].idCommand, TBSTATE_PRESSED,
                     false);
        // The button is already drawn up at this point, and only a release over it counts as a
        // click.
        if (inside)
            click(window, s, index);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // lParam is the window that gains the capture. When another one takes it, the press ends
        // without a command; the toolbar taking it again itself changes nothing.
        if (s.pressed >= 0 && s.pressed < static_cast<int>(s.buttons.size()) &&
            reinterpret_cast<HWND>(lParam) != window) {
            change_state(window, s, s.buttons[static_cast<size_t>(s.pressed)].idCommand,
                         TBSTATE_PRESSED, false);
            s.pressed = -1;
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace kinemo::user
