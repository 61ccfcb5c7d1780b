/*
 * Shows a colour in a window and lets the user change it with the mouse or the space bar. The
 * input handlers call Pick, which calls ColorChooser; that loads the recent colours, runs a popup,
 * palette dialog or colour dialog through the installed ColorPickers object, and records the
 * result with RememberChoice. Pick then stores the colour and, when asked, repaints and notifies
 * the parent. The settings record decides which dialog and which history apply, and swatches
 * without a record share one static record. The pickers and the cursor id are global, so changing
 * them affects all swatches.
 */
#include <common_ui/colour_dialog.h>
#include <common_ui/colour_swatch.h>
#include <common_ui/common_ui_ids.h>
#include <common_ui/palette_dialog.h>
#include <common_ui/recent_colours.h>

#include <vdibcore/palette_search.h>

#include <afxcomdlg.h>

#include "colour_format.h"

namespace {

ColorPickers g_defaultPickers;
// Not owned: an object given to SetColorPickers must live until it is replaced. Null brings back
// the default, so this pointer is never null.
ColorPickers* g_pickers = &g_defaultPickers;
UINT g_swatchCursor = IDC_COMMON_UI_EYEDROPPER;

// What a swatch without a record acts with: the effect dialogs' record.
ColorPickerSettings& FallbackSettings()
{
    // Depth, palette and grey fields are set afresh on each call; other fields, such as
    // displayMode, keep their values between calls and are shared.
    static ColorPickerSettings record;
    record.bitDepth = 24;
    record.AdoptPalette(nullptr, 0);
    record.greyscale = record.paletteIsGrey = 0;
    return record;
}

// Gives the first entry with the same red, green and blue, ignoring the reserved byte, or -1 when
// there is no match or no palette.
int ExactIndexIn(const ColorPickerSettings& s, COLORREF colour)
{
    if (s.palette == nullptr)
        return -1;
    for (int i = 0; i < s.paletteEntryCount; ++i) {
        const RGBQUAD& e = s.palette[i];
        if (e.rgbRed == GetRValue(colour) && e.rgbGreen == GetGValue(colour) &&
            e.rgbBlue == GetBValue(colour))
            return i;
    }
    return -1;
}

} // namespace

// ---- The pickers ------------------------------------------------------------------------------

bool ColorPickers::RunPopup(CColorSwatch* swatch, const RecentColorsOffer& offer,
                            ColorPickerSettings* settings, int* resultCode)
{
    CRecentColorsPopup popup(offer.standardCount, offer.standard, offer.standardMarks,
                             offer.historyCount, offer.history, offer.historyMarks, offer.current,
                             swatch);
    popup.SetSettings(settings);
    // The code is passed on only after OK, so a cancelled popup leaves *resultCode as the caller
    // set it.
    if (popup.DoModal() != IDOK)
        return false;
    *resultCode = popup.GetResult();
    return true;
}

bool ColorPickers::RunPaletteDialog(CColorSwatch*, ColorPickerSettings* settings, int* index,
                                    COLORREF* chosen)
{
    CPaletteEditDlg dialog(nullptr);
    dialog.SetSettings(settings);
    // The index goes in before the dialog runs and is written back, together with its colour, only
    // after OK.
    dialog.m_selectedIndex = *index;
    if (dialog.DoModal() != IDOK)
        return false;
    *index = dialog.m_selectedIndex;
    *chosen = dialog.m_selectedColor;
    return true;
}

bool ColorPickers::RunSystemDialog(CColorSwatch* swatch, COLORREF current, UINT flags,
                                   COLORREF* chosen)
{
    CColorDialog dialog(current, flags, swatch);
    if (dialog.DoModal() != IDOK)
        return false;
    *chosen = dialog.GetColor();
    return true;
}

bool ColorPickers::RunColorDialog(CColorSwatch* swatch, COLORREF current, UINT flags,
                                  int displayMode, COLORREF* chosen)
{
    CColorDlg dialog(current, flags, swatch);
    dialog.SetHexDisplay(displayMode);
    if (dialog.DoModal() != IDOK)
        return false;
    *chosen = dialog.GetColor();
    return true;
}

void SetColorPickers(ColorPickers* pickers)
{
    g_pickers = pickers != nullptr ? pickers : &g_defaultPickers;
}

ColorPickers* GetColorPickers()
{
    return g_pickers;
}

void SetSwatchCursorId(UINT id)
{
    g_swatchCursor = id;
}

UINT GetSwatchCursorId()
{
    return g_swatchCursor;
}

// Fills all ten slots in both modes and returns how many to offer. In grey mode the first nine
// become greys in steps of 32, from 0 to 256 cut to 255, and the tenth keeps its white.
// RememberChoice relies on this, as it compares with all ten.
int StandardSwatchColors(bool greyMode, COLORREF colours[10])
{
    static const COLORREF kColours[10] = {0x0000FF, 0x00FF00, 0xFF0000, 0x737373, 0xB8B8B8,
                                          0xFFFF00, 0xFF00FF, 0x00FFFF, 0x000000, 0xFFFFFF};
    for (int i = 0; i < 10; ++i)
        colours[i] = kColours[i];
    if (!greyMode)
        return 10;
    for (int i = 0; i < 9; ++i) {
        const int v = std::min(32 * i, 255);
        colours[i] = RGB(v, v, v);
    }
    return 9;
}

// ---- CColorSwatch -----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CColorSwatch, CWnd)
ON_WM_LBUTTONDOWN()
ON_WM_RBUTTONDOWN()
ON_WM_KEYDOWN()
ON_WM_SETCURSOR()
ON_WM_NCHITTEST()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

CColorSwatch::CColorSwatch(int controlId, bool notify, bool ignorePalette)
    : m_ignorePalette(ignorePalette ? 1 : 0), m_notify(notify ? 1 : 0), m_controlId(controlId)
{
}

CColorSwatch::~CColorSwatch()
{
    // The window may outlive this object, so its former window procedure is put back before the
    // object goes.
    if (m_hWnd != nullptr)
        UnsubclassWindow();
}

const ColorPickerSettings& CColorSwatch::Settings() const
{
    return m_settings != nullptr ? *m_settings : FallbackSettings();
}

int CColorSwatch::ExactPaletteIndex(COLORREF colour) const
{
    return ExactIndexIn(Settings(), colour);
}

bool CColorSwatch::IsGreyMode() const
{
    const ColorPickerSettings& s = Settings();
    // m_ignorePalette overrules the record. Otherwise greyscale alone is enough, while
    // paletteIsGrey counts only when a palette is present.
    return !m_ignorePalette && (s.greyscale || (s.palette != nullptr && s.paletteIsGrey));
}

ColorHistoryList& CColorSwatch::CurrentHistory()
{
    return IsGreyMode() ? m_greys : m_colors;
}

// Above 8 bits, or when palettes are ignored, the colour is taken as given with index -1.
// Otherwise it becomes the exact palette entry or, failing that, the one LocateColorInPalette
// returns; without a palette nothing changes. The method does not repaint.
void CColorSwatch::SetColor(COLORREF colour, bool quiet)
{
    const ColorPickerSettings& s = Settings();
    COLORREF result = colour;
    if (s.bitDepth > 8 || m_ignorePalette) {
        m_paletteIndex = -1;
    } else if (s.palette == nullptr || s.paletteEntryCount <= 0) {
        return;
    } else {
        int index = ExactIndexIn(s, colour);
        if (index < 0) {
            index = static_cast<short>(LocateColorInPalette(
                GetRValue(colour), GetGValue(colour), GetBValue(colour),
                reinterpret_cast<const BYTE*>(s.palette), s.paletteEntryCount, 4, nullptr));
        }
        if (index >= 0 && index < s.paletteEntryCount) {
            const RGBQUAD& e = s.palette[index];
            result = RGB(e.rgbRed, e.rgbGreen, e.rgbBlue);
            m_paletteIndex = index;
        } else {
            m_paletteIndex = -1;
        }
    }
    // Compared before m_color is overwritten, and after the palette lookup, so a request that
    // lands on the present colour is no change.
    m_changed = result != m_color && !quiet;
    m_color = result;
}

// Moves the chosen colour to the head of the history and saves it: with A, B, C stored, choosing C
// gives C, A, B. Standard colours are on offer anyway, so they are neither added nor saved, but
// the flags are set for them too.
void CColorSwatch::RememberChoice(COLORREF current, COLORREF chosen)
{
    m_cancelled = 0;
    m_changed = chosen != current;
    const bool grey = IsGreyMode();
    COLORREF standard[10];
    StandardSwatchColors(grey, standard);
    for (COLORREF c : standard) {
        if (c == chosen)
            return;
    }
    ColorHistoryList& history = grey ? m_greys : m_colors;
    if (history.GetCount() == 0 || history.GetAt(0) != chosen) {
        // The head was compared above, so the search starts at 1. Taking out the duplicate first
        // makes room, so a full list loses its tail only to a colour it did not hold.
        for (int i = 1; i < history.GetCount(); ++i) {
            if (history.GetAt(i) == chosen) {
                history.RemoveAt(i);
                break;
            }
        }
        if (history.GetCount() >= history.GetCapacity())
            history.RemoveTail();
        history.AddHead(chosen);
    }
    SaveColorHistory(m_registryKey, grey ? ColorHistoryKind::Greys : ColorHistoryKind::Colours,
                     history);
}

// Returns 1 with *chosen set, or 0 with *chosen untouched. Without popup, a record with a palette
// leads to the palette dialog unless m_ignorePalette is set, and the rest goes to a colour dialog.
// chosenIndex may be null, and the colour dialogs do not write it.
int CColorSwatch::ColorChooser(COLORREF current, COLORREF* chosen, int currentIndex,
                               int* chosenIndex, UINT dialogFlags, bool popup)
{
    if (chosen == nullptr)
        return 0;
    const bool grey = IsGreyMode();
    ColorHistoryList& history = grey ? m_greys : m_colors;
    // Read again before each choice, so colours that another swatch saved under the same key are
    // offered as well.
    LoadColorHistory(m_registryKey, grey ? ColorHistoryKind::Greys : ColorHistoryKind::Colours,
                     &history);
    COLORREF standard[10];
    const int offered = StandardSwatchColors(grey, standard);
    ColorPickerSettings* record = m_settings != nullptr ? m_settings : &FallbackSettings();
    ColorPickers* pickers = GetColorPickers();
    auto cancel = [this] {
        m_cancelled = 1;
        m_changed = 0;
        return 0;
    };

    if (popup) {
        // The popup has room for ten.
        const int count = std::min(history.GetCount(), 10);
        COLORREF recent[10] = {};
        BYTE standardMarks[10];
        BYTE recentMarks[10];
        // When this holds, a mark is set only for colours the palette contains exactly; otherwise
        // all offered colours are marked.
        const bool limit = !grey && record->palette != nullptr && !m_ignorePalette;
        for (int i = 0; i < 10; ++i)
            standardMarks[i] = !limit || ExactIndexIn(*record, standard[i]) >= 0;
        for (int i = 0; i < count; ++i) {
            recent[i] = history.GetAt(i);
            recentMarks[i] = !limit || ExactIndexIn(*record, recent[i]) >= 0;
        }
        RecentColorsOffer offer;
        offer.standardCount = offered;
        offer.standard = standard;
        offer.standardMarks = standardMarks;
        offer.historyCount = count;
        offer.history = recent;
        offer.historyMarks = recentMarks;
        offer.current = current;
        int code = -1;
        if (!pickers->RunPopup(this, offer, record, &code))
            return cancel();
        if (code < 0) {
            // A negative code asks for the full dialog, so the method calls itself without popup.
            // That call has set the cancel flags itself, hence the plain 0.
            if (ColorChooser(m_color, chosen, m_paletteIndex, chosenIndex, 10, false) == 0)
                return 0;
            if (m_notify && m_changed && m_hWnd != nullptr)
                Invalidate(TRUE);
        } else {
            // The code is group * 1000 + entry: 1003 is the fourth recent colour and 2000 the
            // foreground. An entry beyond those offered counts as a cancel.
            const int group = code / 1000;
            const int entry = code % 1000;
            if (group == 0 && entry < offered)
                *chosen = standard[entry];
            else if (group == 1 && entry < count)
                *chosen = recent[entry];
            else if (group == 2)
                *chosen = record->foreground;
            else if (group == 3)
                *chosen = record->background;
            else
                return cancel();
        }
        if (chosenIndex != nullptr)
            *chosenIndex = ExactIndexIn(*record, *chosen);
    } else if (record->palette != nullptr && !m_ignorePalette) {
        int index = static_cast<short>(currentIndex);
        COLORREF picked = 0;
        if (!pickers->RunPaletteDialog(this, record, &index, &picked))
            return cancel();
        if (chosenIndex != nullptr)
            *chosenIndex = index;
        *chosen = picked;
        // Reached only after OK, so a cancelled dialog does not store its sort order.
        if (record->storeSortOrder && record->app != nullptr)
            record->app->WriteProfileInt("Palette", "SortOrder", record->sortOrder);
    } else {
        CWinApp* app = AfxGetApp();
        const bool system =
            app != nullptr && app->GetProfileInt("General", "UseStdClrPicker", 0) != 0;
        // This is MFC's shared array of 16 colours, filled in place from the registry and written
        // back only after OK.
        COLORREF* custom = CColorDialog::GetSavedCustomColors();
        LoadCustomColors(m_registryKey, custom);
        COLORREF picked = 0;
        const bool confirmed =
            system
                ? pickers->RunSystemDialog(this, current, dialogFlags, &picked)
                : pickers->RunColorDialog(this, current, dialogFlags, record->displayMode, &picked);
        if (!confirmed)
            return cancel();
        SaveCustomColors(m_registryKey, custom);
        *chosen = picked;
    }
    RememberChoice(current, *chosen);
    return 1;
}

bool CColorSwatch::Pick(UINT flags, bool popup, bool notify)
{
    COLORREF colour = 0;
    int index = -1;
    // Results go to locals, so a cancel leaves m_color and its index alone. The index starts at -1
    // for the colour dialogs, which report none.
    if (ColorChooser(m_color, &colour, m_paletteIndex, &index, flags, popup) == 0)
        return false;
    m_color = colour;
    m_paletteIndex = index;
    if (notify && m_hWnd != nullptr) {
        Invalidate(TRUE);
        // The colour is already stored, so a parent handling WM_COMMAND inside SendMessage finds
        // the new one. The message goes out even when the same colour was chosen again.
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), 0),
                                reinterpret_cast<LPARAM>(m_hWnd));
    }
    return true;
}

void CColorSwatch::OnLButtonDown(UINT nFlags, CPoint point)
{
    bool chose = false;
    if (m_enabled) {
        if (m_notify)
            SetFocus();
        chose = Pick(10, false, m_notify);
    }
    // With m_notify the default handling runs in any case; without it, only when nothing was
    // chosen.
    if (m_notify || !chose)
        DefWindowProc(WM_LBUTTONDOWN, nFlags, MAKELPARAM(point.x, point.y));
}

void CColorSwatch::OnRButtonDown(UINT nFlags, CPoint point)
{
    bool chose = false;
    if (m_enabled) {
        if (m_notify)
            SetFocus();
        // The flags have no effect here, since the popup branch passes its own 10 to the dialog
        // behind it.
        chose = Pick(2, true, m_notify);
    }
    if (m_notify || !chose)
        DefWindowProc(WM_RBUTTONDOWN, nFlags, MAKELPARAM(point.x, point.y));
}

void CColorSwatch::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // Space opens the dialog, or the popup with Ctrl held, and notifies the parent whatever
    // m_notify says.
    if (nChar == VK_SPACE && m_enabled)
        Pick(2, ::GetKeyState(VK_CONTROL) < 0, true);
    DefWindowProc(WM_KEYDOWN, nChar, MAKELPARAM(nRepCnt, nFlags));
}

BOOL CColorSwatch::OnSetCursor(CWnd*, UINT, UINT)
{
    ::SetCursor(LoadModuleCursor(g_swatchCursor));
    // TRUE ends the processing, so the default procedure does not set its own cursor afterwards.
    return TRUE;
}

// Claims the whole client area, so mouse messages arrive even over a subclassed static control,
// which may answer HTTRANSPARENT. The point is in screen coordinates, hence the conversion.
LRESULT CColorSwatch::OnNcHitTest(CPoint point)
{
    CRect client;
    GetClientRect(&client);
    ClientToScreen(&client);
    if (client.PtInRect(point))
        return HTCLIENT;
    return CWnd::OnNcHitTest(point);
}

void CColorSwatch::OnSetFocus(CWnd* pOldWnd)
{
    CWnd::OnSetFocus(pOldWnd);
    // OnPaint draws the focus rectangle, so gaining or losing the focus needs a full repaint.
    Invalidate(TRUE);
}

void CColorSwatch::OnKillFocus(CWnd* pNewWnd)
{
    CWnd::OnKillFocus(pNewWnd);
    Invalidate(TRUE);
}

BOOL CColorSwatch::OnEraseBkgnd(CDC*)
{
    // OnPaint covers the whole client area, so erasing first would only add flicker.
    return TRUE;
}

void CColorSwatch::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CBrush brush(m_color);
    CBrush* old = dc.SelectObject(&brush);
    dc.PatBlt(client.left, client.top, client.Width(), client.Height(), PATCOPY);
    // The brush is destroyed at the end of the scope and must not be selected in the DC by then.
    dc.SelectObject(old);
    if (CWnd::GetFocus() == this) {
        client.DeflateRect(3, 3);
        dc.DrawFocusRect(&client);
    }
}
