// Raw dialog procedures over the preference block and the global pen table.

#include "hpgl_dialogs.h"

#include "hpgl_filter.h"
#include "hpgl_interpreter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace hpgl {

// Lets the user choose pen colours and a paper setting. The pen dialog works on a private copy of
// the global pen table: scroll bars and edits change the copy, each change repaints a sample, and
// OK copies it back. The paper dialog opens the pen dialog and, on its own OK, writes the global
// pens and the checked paper radio into the preference block. The working copy, the edited pen and
// the update flag are shared by the whole process, so only one pen dialog can be open at a time.
const COLORREF kDialogDefaults[6] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFF00};

namespace {

COLORREF g_working[kPens] = {};
// Index of the pen that the edits and scroll bars currently show; ComposeFromEdits writes to this
// one.
int g_editedPen = 0;
// True while the code itself sets an edit. SetDlgItemInt makes the edit send EN_CHANGE before it
// returns, and the handler uses this to tell such changes from typing.
bool g_updating = false;

// A COLORREF holds red in its lowest byte, so channels 0, 1 and 2 are red, green and blue:
// 0x0000FF gives 255, 0, 0.
int Channel(COLORREF colour, int channel)
{
    return static_cast<int>((colour >> (8 * channel)) & 0xFF);
}

// Draws straight onto the control, outside its own painting, so the colour is lost when the
// control repaints and WM_PAINT has to draw it again.
void PaintSample(HWND dialog, int pen)
{
    HWND sample = GetDlgItem(dialog, kPenFirstSample + pen);
    if (!sample)
        return;
    HDC dc = GetDC(sample);
    if (!dc)
        return;
    RECT client{};
    GetClientRect(sample, &client);
    HBRUSH brush = CreateSolidBrush(g_working[pen]);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    ReleaseDC(sample, dc);
}

void ShowPen(HWND dialog, int pen)
{
    // Without the flag, setting the first edit would compose a colour from one new value and two
    // of the previous pen, and store it in the pen being shown.
    g_updating = true;
    g_editedPen = pen;
    for (int channel = 0; channel < 3; ++channel) {
        int value = Channel(g_working[pen], channel);
        SetDlgItemInt(dialog, kFirstEdit + channel, static_cast<UINT>(value), FALSE);
        HWND bar = GetDlgItem(dialog, kFirstScrollBar + channel);
        SetScrollRange(bar, SB_CTL, 0, 255, FALSE);
        SetScrollPos(bar, SB_CTL, value, TRUE);
    }
    CheckRadioButton(dialog, kPenFirstRadio, kPenFirstRadio + 5, kPenFirstRadio + pen);
    g_updating = false;
}

std::string EditText(HWND dialog, int id)
{
    char text[32] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// The edited pen's colour from the three edits; an edit whose text differs from its value used
// is rewritten.
void ComposeFromEdits(HWND dialog, int changedEdit)
{
    int values[3];
    for (int channel = 0; channel < 3; ++channel) {
        std::string text = EditText(dialog, kFirstEdit + channel);
        values[channel] = EditValue(text);
        // Only the edit being typed in is rewritten: "300" becomes 255, "007" becomes 7 and an
        // empty edit becomes 0. The scroll handler passes 0 to have no edit rewritten.
        if (kFirstEdit + channel == changedEdit && text != std::to_string(values[channel])) {
            g_updating = true;
            SetDlgItemInt(dialog, changedEdit, static_cast<UINT>(values[channel]), FALSE);
            g_updating = false;
        }
    }
    g_working[g_editedPen] = RGB(values[0], values[1], values[2]);
    PaintSample(dialog, g_editedPen);
}

void InitPaper(HWND dialog)
{
    HGLOBAL handle = PreferenceHandle();
    uint8_t* bytes = handle ? static_cast<uint8_t*>(GlobalLock(handle)) : nullptr;
    // Stays 0, the first radio button, when there is no preference block or it cannot be locked.
    int paper = 0;
    if (bytes) {
        std::memcpy(&paper, bytes + block::kPaper, 4);
        GlobalUnlock(handle);
    }
    // A stored value outside 0 to 3 would otherwise name a control that is not in the radio group.
    paper = std::clamp(paper, 0, 3);
    CheckRadioButton(dialog, kPaperFirstRadio, kPaperFirstRadio + 3, kPaperFirstRadio + paper);
}

} // namespace

// Reads a colour channel from typed text. Empty, negative or partly numeric text such as "12a"
// gives 0, and anything above 254 gives 255, including numbers too large for strtol, which returns
// its maximum.
int EditValue(const std::string& text)
{
    if (text.empty())
        return 0;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != 0 || value < 0)
        return 0;
    return value > 254 ? 255 : static_cast<int>(value);
}

// New scroll bar position, kept within 0 to 255. A page is 25 steps, so a page right from 240
// stops at 255.
int ScrollTarget(int code, int position, int thumb)
{
    switch (code) {
    case SB_LINELEFT:
        return std::max(0, position - 1);
    case SB_LINERIGHT:
        return std::min(255, position + 1);
    case SB_PAGELEFT:
        return std::max(0, position - 25);
    case SB_PAGERIGHT:
        return std::min(255, position + 25);
    case SB_THUMBTRACK:
        return std::clamp(thumb, 0, 255);
    case SB_LEFT:
        return 0;
    case SB_RIGHT:
        return 255;
    // Includes the end-of-scroll notice, which must leave the bar where tracking put it.
    default:
        return position;
    }
}

INT_PTR CALLBACK PenDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        // From here on edits touch only the copy, which is what lets Cancel drop them.
        std::memcpy(g_working, GlobalPens(), sizeof g_working);
        ShowPen(dialog, 0);
        return TRUE;
    case WM_PAINT: {
        // The dialog and the sample controls paint first; painted before them, a sample's
        // colour would be covered by the control's own white.
        PAINTSTRUCT paint;
        BeginPaint(dialog, &paint);
        EndPaint(dialog, &paint);
        for (int pen = 0; pen < 6; ++pen) {
            UpdateWindow(GetDlgItem(dialog, kPenFirstSample + pen));
            PaintSample(dialog, pen);
        }
        return TRUE;
    }
    case WM_HSCROLL: {
        HWND bar = reinterpret_cast<HWND>(lParam);
        // lParam is null for a window's own scroll bar; id 0 then fails the range check.
        int id = bar ? GetDlgCtrlID(bar) : 0;
        if (id < kFirstScrollBar || id > kFirstScrollBar + 2)
            return FALSE;
        int target = ScrollTarget(LOWORD(wParam), GetScrollPos(bar, SB_CTL), HIWORD(wParam));
        SetScrollPos(bar, SB_CTL, target, TRUE);
        g_updating = true;
        // Each edit's id is three above that of its scroll bar; the EN_CHANGE branch goes the
        // other way with id - 3.
        SetDlgItemInt(dialog, id + 3, static_cast<UINT>(target), FALSE);
        g_updating = false;
        // The flag kept the edit's notification quiet, so the colour has to be composed here.
        ComposeFromEdits(dialog, 0);
        return TRUE;
    }
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        if (id >= kPenFirstRadio && id <= kPenFirstRadio + 5) {
            ShowPen(dialog, id - kPenFirstRadio);
            return TRUE;
        }
        if (id >= kFirstEdit && id <= kFirstEdit + 2 && HIWORD(wParam) == EN_CHANGE) {
            if (g_updating)
                return TRUE;
            ComposeFromEdits(dialog, id);
            // Read again because ComposeFromEdits may have rewritten the text. Setting the bar's
            // position sends no WM_HSCROLL, so the two controls do not chase each other.
            int value = EditValue(EditText(dialog, id));
            SetScrollPos(GetDlgItem(dialog, id - 3), SB_CTL, value, TRUE);
            return TRUE;
        }
        if (id == kResetButton) {
            // Reset goes to the global table at once, so a later Cancel does not bring the former
            // colours back. The defaults cover the six pens the dialog shows.
            std::memcpy(GlobalPens(), kDialogDefaults, sizeof kDialogDefaults);
            std::memcpy(g_working, GlobalPens(), sizeof g_working);
            for (int pen = 0; pen < 6; ++pen)
                PaintSample(dialog, pen);
            ShowPen(dialog, 0);
            return TRUE;
        }
        if (id == IDOK) {
            std::memcpy(GlobalPens(), g_working, sizeof g_working);
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(dialog, 2);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK PaperDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        InitPaper(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: {
            HGLOBAL handle = PreferenceHandle();
            uint8_t* bytes = handle ? static_cast<uint8_t*>(GlobalLock(handle)) : nullptr;
            if (!bytes) {
                // Without the block nothing can be stored, so the dialog ends with 2, the same
                // result as Cancel.
                EndDialog(dialog, 2);
                return FALSE;
            }
            // Pens chosen in the pen dialog reach the preference block only here; cancelling this
            // dialog leaves the block as it was.
            std::memcpy(bytes + block::kPenColours, GlobalPens(), sizeof(COLORREF) * kPens);
            int32_t paper = 0;
            for (int i = 0; i < 4; ++i)
                if (IsDlgButtonChecked(dialog, kPaperFirstRadio + i) == BST_CHECKED) {
                    paper = i;
                    break;
                }
            std::memcpy(bytes + block::kPaper, &paper, 4);
            GlobalUnlock(handle);
            EndDialog(dialog, 0);
            return FALSE;
        }
        case IDCANCEL:
            EndDialog(dialog, 2);
            return FALSE;
        case kPenButton:
            // The result is not needed: on OK the pen dialog has already written the global table.
            DialogBoxParamA(Instance(), MAKEINTRESOURCEA(kPenDialog), dialog, PenDialogProc, 0);
            SetFocus(GetDlgItem(dialog, IDOK));
            return FALSE;
        case kResetButton:
            // Runs the initialisation again, which rereads the stored paper and drops a selection
            // not yet saved. The pens are not touched.
            SendMessageA(dialog, WM_INITDIALOG, 0, 0);
            return FALSE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

// Returns 0 when the settings were stored and 2 when the user cancelled or there is no preference
// block.
INT_PTR RunPaperDialog(HWND parent)
{
    if (!PreferenceHandle())
        return 2;
    return DialogBoxParamA(Instance(), MAKEINTRESOURCEA(kPaperDialog), parent, PaperDialogProc, 0);
}

} // namespace hpgl
