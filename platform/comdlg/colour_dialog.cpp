// The colour dialog: 48 basic colours, 16 custom colours, and when opened full the hue and
// saturation field, the luminance bar, the H/S/L and R/G/B edits and "Add to Custom Colors".
// The cell areas are the rectangles of hidden placeholder controls of the template, so that a
// caller's template may place them or leave them out.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "comdlg/colour_model.h"
#include "comdlg/comdlg_ids.h"
#include "comdlg/comdlg_private.h"

namespace kinemo::comdlg {
namespace {

// Runs the modal colour picker behind ChooseColorA. One ColourDialog lives on that function's
// stack for the whole run, and the dialog procedure finds it again through the window property
// named here. The chosen colour is kept twice, as RGB in current and as hue, saturation and
// luminance in hsl, so code that changes one has to bring the other along. Cell clicks, drags and
// typed numbers change that state, refresh the edits and invalidate the window, and the next
// WM_PAINT draws from the state alone. OK copies the colour and the custom colours back into the
// caller's structure.
constexpr const char* kStateProperty = "kinemo.comdlg.colour";

// The basic colours, row by row as the grid shows them.
constexpr std::array<COLORREF, 48> kBasic = {
    RGB(255, 128, 128), RGB(255, 255, 128), RGB(128, 255, 128), RGB(0, 255, 128),
    RGB(128, 255, 255), RGB(0, 128, 255),   RGB(255, 128, 192), RGB(255, 128, 255),
    RGB(255, 0, 0),     RGB(255, 255, 0),   RGB(128, 255, 0),   RGB(0, 255, 64),
    RGB(0, 255, 255),   RGB(0, 128, 192),   RGB(128, 128, 192), RGB(255, 0, 255),
    RGB(128, 64, 64),   RGB(255, 128, 64),  RGB(0, 255, 0),     RGB(0, 128, 128),
    RGB(0, 64, 128),    RGB(128, 128, 255), RGB(128, 0, 64),    RGB(255, 0, 128),
    RGB(128, 0, 0),     RGB(255, 128, 0),   RGB(0, 128, 0),     RGB(0, 128, 64),
    RGB(0, 0, 255),     RGB(0, 0, 160),     RGB(128, 0, 128),   RGB(128, 0, 255),
    RGB(64, 0, 0),      RGB(128, 64, 0),    RGB(0, 64, 0),      RGB(0, 64, 64),
    RGB(0, 0, 128),     RGB(0, 0, 64),      RGB(64, 0, 64),     RGB(64, 0, 128),
    RGB(0, 0, 0),       RGB(128, 128, 0),   RGB(128, 128, 64),  RGB(128, 128, 128),
    RGB(64, 128, 128),  RGB(192, 192, 192), RGB(64, 0, 64),     RGB(255, 255, 255),
};

// State of one run. It is owned by ChooseColorA and merely pointed to by the window, so nothing in
// the dialog procedure frees it.
struct ColourDialog
{
    // The caller's structure, borrowed; it is read at start-up and for flags later, and written
    // when OK is pressed.
    CHOOSECOLORA* cc = nullptr;
    HookState hook;
    HWND dialog = nullptr;
    COLORREF current = 0;
    // Mouse and edit input is clamped to 0..239 for hue and 0..240 for saturation and luminance,
    // the scales that the drawing arithmetic divides by.
    Hsl hsl;
    std::array<COLORREF, 16> custom{};
    // The slot that "Add to Custom Colors" fills next. Clicking a custom cell moves it there, and
    // each add steps it on, from 15 back to 0.
    int customSlot = 0;
    // Index into the basic grid, or -1 for none. A click in either grid sets that grid's index and
    // resets the other to -1.
    int selectedBasic = -1;
    int selectedCustom = -1;
    bool full = false;
    // True while the code itself writes to the edits, so that the EN_CHANGE messages this causes
    // are not taken for typing.
    bool updating = false;
    int dragging = 0; // 1 the field, 2 the bar
    // Zero until OpenFull has measured the closed dialog; the opening branch does nothing to the
    // width before that.
    LONG closedWidth = 0;
};

ColourDialog* StateOf(HWND dialog)
{
    return static_cast<ColourDialog*>(GetPropA(dialog, kStateProperty));
}

// A placeholder's rectangle in the dialog's client coordinates; false when there is none.
bool AreaOf(HWND dialog, int id, RECT* area)
{
    HWND item = GetDlgItem(dialog, id);
    if (!item)
        return false;
    GetWindowRect(item, area);
    // A null source window means screen coordinates. The count of 2 converts the RECT as its two
    // corner points.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(area), 2);
    return true;
}

// Cells are numbered row by row. In a 160 by 84 area at the origin with 8 columns and 6 rows, a
// cell slot is 20 by 14, so index 10 is column 2, row 1, or 40..60 by 14..28, and the inset makes
// it 42..58 by 16..26. Pixels left over by the division stay unused at the right and bottom.
// Drawing and hit testing both use this, so they agree.
RECT CellOf(const RECT& area, int columns, int rows, int index)
{
    int width = (area.right - area.left) / columns;
    int height = (area.bottom - area.top) / rows;
    int column = index % columns, row = index / columns;
    RECT cell{area.left + column * width, area.top + row * height, area.left + (column + 1) * width,
              area.top + (row + 1) * height};
    InflateRect(&cell, -2, -2);
    return cell;
}

void FillColour(HDC dc, const RECT& r, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    // A repaint makes one brush per block, 2500 for a 200 by 200 field, so each must be deleted
    // here or GDI handles would soon run out.
    DeleteObject(brush);
}

void DrawCells(HDC dc, const RECT& area, int rows, const COLORREF* colours, int count, int selected)
{
    for (int i = 0; i < count; ++i) {
        RECT cell = CellOf(area, 8, rows, i);
        // BF_ADJUST shrinks cell to the inside of the edge, so the fill that follows leaves the
        // edge visible.
        DrawEdge(dc, &cell, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
        FillColour(dc, cell, colours[i]);
        if (i == selected) {
            // Computed afresh because cell has been shrunk by now. Growing it by 2 undoes the
            // inset in CellOf, which puts the frame on the slot's border, outside the sunken edge.
            RECT mark = CellOf(area, 8, rows, i);
            InflateRect(&mark, 2, 2);
            FrameRect(dc, &mark, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        }
    }
}

void Paint(ColourDialog& d, HDC dc)
{
    RECT area;
    if (AreaOf(d.dialog, COLOR_BOX1, &area))
        DrawCells(dc, area, 6, kBasic.data(), 48, d.selectedBasic);
    if (AreaOf(d.dialog, COLOR_CUSTOM1, &area))
        DrawCells(dc, area, 2, d.custom.data(), 16, d.selectedCustom);
    // The grids above show in both states; the controls below belong to the opened part.
    if (!d.full)
        return;
    if (AreaOf(d.dialog, COLOR_RAINBOW, &area)) {
        // Hue across, saturation up, at the middle luminance; drawn in small blocks.
        int width = area.right - area.left, height = area.bottom - area.top;
        constexpr int kStep = 4;
        for (int y = 0; y < height; y += kStep) {
            for (int x = 0; x < width; x += kStep) {
                // Each block takes the colour of its top left pixel. Dividing by width - 1 maps
                // the first pixel to hue 0 and the last to 239, and the max avoids a division by
                // zero in an area one pixel wide.
                Hsl at{(x * 239) / std::max(1, width - 1),
                       240 - (y * 240) / std::max(1, height - 1), 120};
                // Trims the last blocks: with a width of 10 they span 0..4, 4..8 and 8..10.
                RECT block{area.left + x, area.top + y,
                           std::min<LONG>(area.left + x + kStep, area.right),
                           std::min<LONG>(area.top + y + kStep, area.bottom)};
                FillColour(dc, block, RgbOfHsl(at));
            }
        }
        // The reverse of the mapping in OnClick. In a field 101 pixels high, saturation 60 lies at
        // (240 - 60) * 100 / 240 = 75, and a click at 75 gives 240 - 75 * 240 / 100 = 60 again.
        int cx = area.left + d.hsl.hue * (width - 1) / 239;
        int cy = area.top + (240 - d.hsl.saturation) * (height - 1) / 240;
        RECT cross{cx - 5, cy - 1, cx + 6, cy + 2};
        FillRect(dc, &cross, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        RECT upright{cx - 1, cy - 5, cx + 2, cy + 6};
        FillRect(dc, &upright, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    if (AreaOf(d.dialog, COLOR_LUMSCROLL, &area)) {
        int height = area.bottom - area.top;
        for (int y = 0; y < height; y += 2) {
            // The bar uses the current hue and saturation, so a move in the field recolours it.
            // Luminance 240 is at the top.
            Hsl at{d.hsl.hue, d.hsl.saturation, 240 - (y * 240) / std::max(1, height - 1)};
            RECT block{area.left, area.top + y, area.right - 6,
                       std::min<LONG>(area.top + y + 2, area.bottom)};
            FillColour(dc, block, RgbOfHsl(at));
        }
        int my = area.top + (240 - d.hsl.luminance) * (height - 1) / 240;
        POINT arrow[3] = {{area.right - 5, my}, {area.right, my - 4}, {area.right, my + 4}};
        HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_BRUSH));
        Polygon(dc, arrow, 3);
        // The stock brush must not stay selected in a DC that goes back to EndPaint with the
        // caller's expectations; the old one is put back.
        SelectObject(dc, old);
    }
    if (AreaOf(d.dialog, COLOR_CURRENT, &area)) {
        DrawEdge(dc, &area, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
        FillColour(dc, area, d.current);
    }
}

void Redraw(ColourDialog& d)
{
    InvalidateRect(d.dialog, nullptr, FALSE);
}

void SetNumber(HWND dialog, int id, int value)
{
    // A caller's template may lack the edit, in which case there is nothing to show.
    if (GetDlgItem(dialog, id))
        SetDlgItemInt(dialog, id, static_cast<UINT>(value), FALSE);
}

// Brings every edit in line with the current colour.
void ShowValues(ColourDialog& d)
{
    // Setting an edit's text sends EN_CHANGE before the call returns. Without the flag, OnEdit
    // would run after the first SetNumber and read the other edits while they still held the old
    // colour.
    d.updating = true;
    SetNumber(d.dialog, COLOR_HUE, d.hsl.hue);
    SetNumber(d.dialog, COLOR_SAT, d.hsl.saturation);
    SetNumber(d.dialog, COLOR_LUM, d.hsl.luminance);
    SetNumber(d.dialog, COLOR_RED, GetRValue(d.current));
    SetNumber(d.dialog, COLOR_GREEN, GetGValue(d.current));
    SetNumber(d.dialog, COLOR_BLUE, GetBValue(d.current));
    d.updating = false;
    Redraw(d);
}

void SetColour(ColourDialog& d, COLORREF colour)
{
    // Drops the top byte, so that current is a plain RGB value that can be compared with the table
    // entries.
    d.current = colour & 0xFFFFFF;
    d.hsl = HslOfRgb(d.current);
    ShowValues(d);
}

// Returns the edit's number clamped to 0..limit, or the fallback if the edit is missing, empty or
// not wholly a number. With a limit of 255, "300" gives 255, "-5" gives 0 and "12a" gives the
// fallback.
int ReadNumber(HWND dialog, int id, int limit, int fallback)
{
    if (!GetDlgItem(dialog, id))
        return fallback;
    std::string text = ItemText(dialog, id);
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    // Empty text needs its own test, because strtol then stops at the terminating zero just as it
    // does after a complete number.
    if (text.empty() || (end && *end))
        return fallback;
    return static_cast<int>(std::clamp<long>(value, 0, limit));
}

// Handles typing in one edit: rereads its group of three, converts to the other form and refreshes
// the remaining five edits. An unusable entry keeps the value held in the state, so clearing a
// field for a moment does not turn it to 0.
void OnEdit(ColourDialog& d, int id)
{
    if (d.updating)
        return;
    if (id == COLOR_RED || id == COLOR_GREEN || id == COLOR_BLUE) {
        int r = ReadNumber(d.dialog, COLOR_RED, 255, GetRValue(d.current));
        int g = ReadNumber(d.dialog, COLOR_GREEN, 255, GetGValue(d.current));
        int b = ReadNumber(d.dialog, COLOR_BLUE, 255, GetBValue(d.current));
        d.current = RGB(r, g, b);
        d.hsl = HslOfRgb(d.current);
    } else {
        d.hsl.hue = ReadNumber(d.dialog, COLOR_HUE, 239, d.hsl.hue);
        d.hsl.saturation = ReadNumber(d.dialog, COLOR_SAT, 240, d.hsl.saturation);
        d.hsl.luminance = ReadNumber(d.dialog, COLOR_LUM, 240, d.hsl.luminance);
        // hsl is kept as typed and not derived back from the RGB value, since a grey has no hue of
        // its own and the typed hue would be lost.
        d.current = RgbOfHsl(d.hsl);
    }
    d.updating = true;
    for (int other : {COLOR_HUE, COLOR_SAT, COLOR_LUM, COLOR_RED, COLOR_GREEN, COLOR_BLUE}) {
        // The edit being typed in is left alone, as rewriting its text would disturb the caret and
        // the entry. After "300" in red it still reads 300 while the colour uses 255.
        if (other == id)
            continue;
        int value = other == COLOR_HUE     ? d.hsl.hue
                    : other == COLOR_SAT   ? d.hsl.saturation
                    : other == COLOR_LUM   ? d.hsl.luminance
                    : other == COLOR_RED   ? GetRValue(d.current)
                    : other == COLOR_GREEN ? GetGValue(d.current)
                                           : GetBValue(d.current);
        SetNumber(d.dialog, other, value);
    }
    d.updating = false;
    Redraw(d);
}

// Sets the dialog's width for the closed or opened state; the height and position stay. Closing
// must come first once, because it records closedWidth, which the opening branch tests.
void OpenFull(ColourDialog& d, bool full)
{
    d.full = full;
    RECT window;
    GetWindowRect(d.dialog, &window);
    RECT mix;
    LONG width = window.right - window.left;
    if (!full) {
        // Closed: the dialog ends at the right edge of the define button (or its own width).
        if (AreaOf(d.dialog, COLOR_MIX, &mix)) {
            POINT edge{mix.right, 0};
            // The edge is taken to screen coordinates because window is in them too; the
            // difference is then a width that includes the left frame. The right frame and a small
            // margin are added to it.
            ClientToScreen(d.dialog, &edge);
            width = edge.x - window.left + GetSystemMetrics(SM_CXDLGFRAME) + 6;
        }
        d.closedWidth = width;
    } else if (d.closedWidth) {
        // Once opened, the dialog has no way back to the closed state, so the button is disabled.
        if (HWND mixButton = GetDlgItem(d.dialog, COLOR_MIX))
            EnableWindow(mixButton, FALSE);
        width = d.closedWidth;
        RECT area;
        if (AreaOf(d.dialog, COLOR_ADD, &area)) {
            POINT edge{area.right, 0};
            ClientToScreen(d.dialog, &edge);
            width = edge.x - window.left + GetSystemMetrics(SM_CXDLGFRAME) + 6;
        }
    }
    SetWindowPos(d.dialog, nullptr, 0, 0, width, window.bottom - window.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Redraw(d);
}

// Handles a press (drag false) and the moves that follow it (drag true). The grids answer presses
// alone; a drag stays with the part where it began, as recorded in dragging.
void OnClick(ColourDialog& d, POINT at, bool drag)
{
    RECT area;
    if (!drag && AreaOf(d.dialog, COLOR_BOX1, &area) && PtInRect(&area, at)) {
        for (int i = 0; i < 48; ++i) {
            RECT cell = CellOf(area, 8, 6, i);
            if (PtInRect(&cell, at)) {
                d.selectedBasic = i;
                d.selectedCustom = -1;
                SetColour(d, kBasic[static_cast<size_t>(i)]);
            }
        }
        // A press in the gap between two cells selects nothing, but still ends here.
        return;
    }
    if (!drag && AreaOf(d.dialog, COLOR_CUSTOM1, &area) && PtInRect(&area, at)) {
        for (int i = 0; i < 16; ++i) {
            RECT cell = CellOf(area, 8, 2, i);
            if (PtInRect(&cell, at)) {
                d.selectedCustom = i;
                d.selectedBasic = -1;
                d.customSlot = i;
                SetColour(d, d.custom[static_cast<size_t>(i)]);
            }
        }
        return;
    }
    if (!d.full)
        return;
    // A press must hit the field, while a drag goes on outside it and is clamped, so that pulling
    // past an edge reaches the end value.
    if ((drag ? d.dragging == 1 : true) && AreaOf(d.dialog, COLOR_RAINBOW, &area) &&
        (drag || PtInRect(&area, at))) {
        int width = std::max<int>(1, area.right - area.left - 1);
        int height = std::max<int>(1, area.bottom - area.top - 1);
        d.hsl.hue = std::clamp<int>((at.x - area.left) * 239 / width, 0, 239);
        d.hsl.saturation = std::clamp<int>(240 - (at.y - area.top) * 240 / height, 0, 240);
        // Converted from hsl directly, not through SetColour, which would derive hsl from the
        // rounded RGB value. At saturation 0 that would lose the hue being dragged.
        d.current = RgbOfHsl(d.hsl);
        d.dragging = 1;
        ShowValues(d);
        return;
    }
    if ((drag ? d.dragging == 2 : true) && AreaOf(d.dialog, COLOR_LUMSCROLL, &area) &&
        (drag || PtInRect(&area, at))) {
        int height = std::max<int>(1, area.bottom - area.top - 1);
        d.hsl.luminance = std::clamp<int>(240 - (at.y - area.top) * 240 / height, 0, 240);
        d.current = RgbOfHsl(d.hsl);
        d.dragging = 2;
        ShowValues(d);
    }
}

// Loads the caller's values, then sizes the dialog and fills the edits. Without CC_RGBINIT the
// colour starts as black, which also marks the black cell.
INT_PTR OnInit(ColourDialog& d)
{
    CHOOSECOLORA& cc = *d.cc;
    if (cc.lpCustColors)
        std::copy(cc.lpCustColors, cc.lpCustColors + 16, d.custom.begin());
    d.current = (cc.Flags & CC_RGBINIT) ? (cc.rgbResult & 0xFFFFFF) : 0;
    d.hsl = HslOfRgb(d.current);
    // There is no break, so the last match wins: RGB(64, 0, 64) is at both 38 and 46, and 46 gets
    // marked.
    for (size_t i = 0; i < kBasic.size(); ++i)
        if (kBasic[i] == d.current)
            d.selectedBasic = static_cast<int>(i);
    ShowItem(d.dialog, pshHelp, (cc.Flags & CC_SHOWHELP) != 0);
    if (HWND mix = GetDlgItem(d.dialog, COLOR_MIX); mix && (cc.Flags & CC_PREVENTFULLOPEN))
        EnableWindow(mix, FALSE);
    // Runs even when the dialog is to open full, since the second call relies on the width
    // measured here.
    OpenFull(d, false);
    if (cc.Flags & CC_FULLOPEN)
        OpenFull(d, true);
    ShowValues(d);
    return TRUE;
}

INT_PTR CALLBACK ColourDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* d = reinterpret_cast<ColourDialog*>(lParam);
        d->dialog = dialog;
        // Set before OnInit, whose writes to the edits send WM_COMMAND back into this procedure.
        SetPropA(dialog, kStateProperty, d);
        INT_PTR own = OnInit(*d);
        return HookInit(dialog, &d->hook, wParam, own);
    }
    ColourDialog* d = StateOf(dialog);
    // Some messages, such as WM_SETFONT, arrive before WM_INITDIALOG, when no state is attached
    // yet.
    if (!d)
        return FALSE;
    // The caller's hook goes first; a message it takes is not handled below.
    if (HookTakes(dialog, message, wParam, lParam))
        return TRUE;
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(dialog, &paint);
        Paint(*d, dc);
        EndPaint(dialog, &paint);
        return TRUE;
    }
    case WM_LBUTTONDOWN:
        // The halves of lParam are signed. During capture the pointer may be left of or above the
        // client area, and 0xFFFB must read as -5, not 65531.
        OnClick(*d, POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))},
                false);
        // OnClick has set dragging if the press hit the field or the bar; capture then keeps the
        // moves coming when the pointer leaves the window.
        if (d->dragging)
            SetCapture(dialog);
        return TRUE;
    case WM_MOUSEMOVE:
        if (d->dragging && (wParam & MK_LBUTTON))
            OnClick(*d,
                    POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))},
                    true);
        return TRUE;
    case WM_LBUTTONUP:
        if (d->dragging) {
            d->dragging = 0;
            ReleaseCapture();
        }
        return TRUE;
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        int code = HIWORD(wParam);
        switch (id) {
        case IDOK:
            // Cancel skips these writes, so colours added during the run stay out of the caller's
            // array.
            d->cc->rgbResult = d->current;
            if (d->cc->lpCustColors)
                std::copy(d->custom.begin(), d->custom.end(), d->cc->lpCustColors);
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        case pshHelp:
            SendHelp(d->cc->hwndOwner, dialog, reinterpret_cast<LPARAM>(d->cc));
            return TRUE;
        case COLOR_MIX:
            // Checked here as well as by disabling the button, since a WM_COMMAND can also be sent
            // by code.
            if (!(d->cc->Flags & CC_PREVENTFULLOPEN))
                OpenFull(*d, true);
            return TRUE;
        case COLOR_ADD:
            d->custom[static_cast<size_t>(d->customSlot)] = d->current;
            d->selectedCustom = d->customSlot;
            d->customSlot = (d->customSlot + 1) % 16;
            Redraw(*d);
            return TRUE;
        case COLOR_HUE:
        case COLOR_SAT:
        case COLOR_LUM:
        case COLOR_RED:
        case COLOR_GREEN:
        case COLOR_BLUE:
            if (code == EN_CHANGE)
                OnEdit(*d, id);
            return TRUE;
        default:
            return FALSE;
        }
    }
    case WM_DESTROY:
        RemovePropA(dialog, kStateProperty);
        RemovePropA(dialog, kHookProperty);
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace
} // namespace kinemo::comdlg

using namespace kinemo::comdlg;

// Shows the dialog and blocks until it closes, which keeps the pointer to the local state valid
// throughout. Returns TRUE for OK and FALSE for cancel or failure; a missing hook and a failed
// dialog also set an extended error.
extern "C" BOOL WINAPI ChooseColorA(LPCHOOSECOLORA cc)
{
    if (!BeginRun(cc, cc ? cc->lStructSize : 0))
        return FALSE;
    ColourDialog d;
    d.cc = cc;
    if (cc->Flags & CC_ENABLEHOOK) {
        if (!cc->lpfnHook) {
            SetExtendedError(CDERR_NOHOOK);
            return FALSE;
        }
        d.hook.hook = cc->lpfnHook;
        d.hook.record = reinterpret_cast<LPARAM>(cc);
    }
    auto* module = reinterpret_cast<HINSTANCE>(cc->hInstance);
    // hInstance has two readings: a handle to template data under CC_ENABLETEMPLATEHANDLE, or the
    // module that holds the named template under CC_ENABLETEMPLATE.
    RunTemplate tmpl = ChooseTemplate(
        (cc->Flags & CC_ENABLETEMPLATEHANDLE) != 0, reinterpret_cast<HGLOBAL>(cc->hInstance),
        (cc->Flags & CC_ENABLETEMPLATE) != 0, module, cc->lpTemplateName, IDD_COMDLG_COLOR);
    if (!tmpl.data)
        return FALSE;
    INT_PTR result = DialogBoxIndirectParamA(tmpl.instance, tmpl.data, cc->hwndOwner,
                                             ColourDialogProc, reinterpret_cast<LPARAM>(&d));
    // Released before the result is examined, so the failure path gives the template back too.
    ReleaseTemplate(tmpl);
    if (result < 0) {
        SetExtendedError(CDERR_DIALOGFAILURE);
        return FALSE;
    }
    return result == 1;
}
