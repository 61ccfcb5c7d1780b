// The colour-picker window over the controls library's palette dialog: its cell view in item
// 1324's place, the entry editor and the revert, and the palette branch of the editor's
// swatches.

#include "controls/color_picker.h"

#include <common_ui/colour_cells.h>
#include <common_ui/colour_swatch.h>

#include <algorithm>
#include <cstring>

#include "controls/controls_host.h"
#include "controls/controls_ids.h"

namespace {

// Runs the palette dialog with a child view that paints the cells and passes clicks back to the
// dialog. InstallEditorColorControls registers the pickers object; a swatch's request then creates
// a window, gives it the settings, the index and the shared edited palette, and runs it modally.
// OnInitDialog creates the view, points the dialog at the caller's entries and takes a copy of
// them. A double click writes into those entries at once, not on OK, and Revert copies the saved
// ones back.
const char* const kUnit = "color_picker";
CColorPickerWnd* g_currentPicker = nullptr;
EditedPalette* g_editedPalette = nullptr;

// The cells of the picker's palette, drawn through the display correction when it is on;
// clicks go to the window as its own.
class CPaletteCellView : public CWnd
{
  public:
    explicit CPaletteCellView(CColorPickerWnd* picker) : m_picker(picker) {}

  protected:
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point)
    {
        Forward(WM_LBUTTONDOWN, nFlags, point);
    }
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point)
    {
        Forward(WM_LBUTTONDBLCLK, nFlags, point);
    }
    // MFC calls this last when the window is destroyed, so the view must come from new, and
    // m_pCellView does not own it.
    void PostNcDestroy() override { delete this; }
    DECLARE_MESSAGE_MAP()

  private:
    void Forward(UINT message, UINT flags, CPoint point)
    {
        // The picker's hit test works in its own client coordinates, so the point is converted
        // before it is packed into the message.
        MapWindowPoints(m_picker, &point, 1);
        m_picker->SendMessage(message, flags, MAKELPARAM(point.x, point.y));
    }
    CColorPickerWnd* m_picker;
};

BEGIN_MESSAGE_MAP(CPaletteCellView, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

void CPaletteCellView::OnPaint()
{
    // Constructed before any early return, because it validates the update region; without it
    // Windows would keep sending WM_PAINT.
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    const int depth = m_picker->m_settings != nullptr ? m_picker->m_settings->bitDepth : 0;
    // The limit matches the size of the local array below.
    const int count = std::clamp(m_picker->m_entryCount, 0, 256);
    if (m_picker->m_palette == nullptr || count == 0)
        return;
    RGBQUAD shown[256];
    // Correction works on this copy, so the palette being edited keeps its true colours.
    std::memcpy(shown, m_picker->m_palette, sizeof(RGBQUAD) * static_cast<size_t>(count));
    if (m_picker->m_bCorrectionActive) {
        IControlsHost& host = GetControlsHost();
        for (int i = 0; i < count; ++i) {
            const COLORREF c =
                host.CorrectColor(RGB(shown[i].rgbRed, shown[i].rgbGreen, shown[i].rgbBlue));
            shown[i] = RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0};
        }
    }
    MemoryHandle dib = BuildPaletteGridDib(depth, shown, count, m_picker->m_displayOrder,
                                           GetSysColor(COLOR_BTNFACE));
    if (dib == nullptr)
        return;
    if (auto* bytes = static_cast<BYTE*>(PLK_GlobalLock(dib, kUnit, __LINE__))) {
        const auto* info = reinterpret_cast<const BITMAPINFO*>(bytes);
        // The pixels follow the 40-byte header and a colour table of four bytes per entry: at
        // depth 8 that is 40 + 256 * 4 = 1064 bytes in.
        const BYTE* bits = bytes + 40 + (static_cast<size_t>(1) << depth) * 4;
        const int width = info->bmiHeader.biWidth, height = info->bmiHeader.biHeight;
        ::StretchDIBits(dc.GetSafeHdc(), 4, 4, width, height, 0, 0, width, height, bits, info,
                        DIB_RGB_COLORS, SRCCOPY);
        PLK_GlobalUnlock(dib, kUnit, __LINE__);
    }
    // Reached after a failed lock too, so the bitmap is released either way.
    PLK_GlobalFree(dib, kUnit, __LINE__);
}

// The editor's pickers: the palette branch runs the colour-picker window.
class EditorColorPickers final : public ColorPickers
{
  public:
    // The index and the colour are written back only on OK; after any other answer the caller's
    // values stand.
    bool RunPaletteDialog(CColorSwatch*, ColorPickerSettings* settings, int* index,
                          COLORREF* chosen) override
    {
        std::unique_ptr<CColorPickerWnd> picker = CreateColorPickerWnd(nullptr);
        picker->SetSettings(settings);
        picker->m_selectedIndex = static_cast<short>(*index);
        picker->m_pEdited = g_editedPalette;
        if (picker->RunColorPickerDialog() != IDOK)
            return false;
        *index = picker->m_selectedIndex;
        *chosen = picker->m_selectedColor;
        return true;
    }
};

EditorColorPickers g_editorPickers;

} // namespace

BEGIN_MESSAGE_MAP(CColorPickerWnd, CPaletteEditDlg)
ON_WM_LBUTTONDBLCLK()
ON_BN_CLICKED(IDC_PICKER_REVERT, OnRevert)
END_MESSAGE_MAP()

CColorPickerWnd::CColorPickerWnd(CWnd* parent) : CPaletteEditDlg(parent) {}

CColorPickerWnd::~CColorPickerWnd()
{
    // Destroying a picker that is not the current one leaves the current one registered.
    if (g_currentPicker == this)
        g_currentPicker = nullptr;
}

std::unique_ptr<CColorPickerWnd> CreateColorPickerWnd(CWnd* parent)
{
    auto picker = std::make_unique<CColorPickerWnd>(parent);
    picker->m_pCellView = nullptr;
    return picker;
}

void SetPickerEditedPalette(EditedPalette* palette)
{
    g_editedPalette = palette;
}

CColorPickerWnd* CColorPickerWnd::GetCurrentPicker()
{
    return g_currentPicker;
}

INT_PTR CColorPickerWnd::RunColorPickerDialog()
{
    g_currentPicker = this;
    m_bCorrectionActive = 0;
    // One scale other than exactly 1.0 is enough to turn correction on; without settings it stays
    // off.
    if (m_settings != nullptr)
        for (double scale : m_settings->scales)
            m_bCorrectionActive |= scale != 1.0;
    const INT_PTR answer = DoModal();
    g_currentPicker = nullptr;
    return answer;
}

BOOL CColorPickerWnd::OnInitDialog()
{
    // The template's item only supplies the rectangle. If it is missing there is no view, and
    // m_pCellView stays null.
    if (CWnd* area = GetDlgItem(IDC_PICKER_CELLS_AREA)) {
        CRect r;
        area->GetWindowRect(&r);
        ScreenToClient(&r);
        auto* view = new CPaletteCellView(this);
        // Windows sends double-click messages only to window classes with CS_DBLCLKS, and the
        // entry editor depends on them.
        const CString viewClass =
            AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW));
        if (view->CreateEx(0, viewClass, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, r, this,
                           IDC_PICKER_CELL_VIEW)) {
            // Placing the view right behind the area item in the Z order also gives it that item's
            // place in the tab order.
            view->SetWindowPos(area, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
            m_pCellView = view;
        } else {
            delete view;
        }
    }
    const BOOL answer = CPaletteEditDlg::OnInitDialog();
    // The palette being edited is the one shown and picked from; it stays as it was for a
    // revert (at most the 256 entries there is room for).
    if (m_pEdited != nullptr && m_pEdited->entries != nullptr) {
        // Writes the limit back into the caller's record: a count of 300 becomes 256, and later
        // copies rely on it.
        m_pEdited->count = std::clamp(m_pEdited->count, 0, 256);
        m_palette = m_pEdited->entries;
        // A count set beforehand may show fewer entries, never more: 16 of 256 shows 16, while 0
        // shows all 256.
        m_entryCount =
            std::min(m_entryCount > 0 ? m_entryCount : m_pEdited->count, m_pEdited->count);
        m_paletteSize = m_entryCount * 4;
        // Saves every entry the record counts, not just those shown, since Revert restores by the
        // record's count.
        std::memcpy(m_savedPalette, m_pEdited->entries,
                    sizeof(RGBQUAD) * static_cast<size_t>(m_pEdited->count));
    }
    EnableRevert(false);
    return answer;
}

void CColorPickerWnd::DoDataExchange(CDataExchange* pDX)
{
    CPaletteEditDlg::DoDataExchange(pDX);
    // DDX_Text throws when the item does not exist, so a template without it skips the exchange.
    if (GetDlgItem(IDC_PICKER_EXCHANGED) != nullptr)
        DDX_Text(pDX, IDC_PICKER_EXCHANGED, m_nExchanged);
}

void CColorPickerWnd::EnableRevert(bool enable)
{
    if (CWnd* revert = GetDlgItem(IDC_PICKER_REVERT))
        revert->EnableWindow(enable ? TRUE : FALSE);
}

void CColorPickerWnd::InvalidateCells()
{
    if (CWnd* area = GetDlgItem(IDC_PICKER_CELLS_AREA)) {
        CRect r;
        area->GetWindowRect(&r);
        ScreenToClient(&r);
        InvalidateRect(&r, TRUE);
    }
    // The view is a window of its own with its own update region, so it is invalidated separately.
    if (m_pCellView != nullptr)
        m_pCellView->Invalidate(TRUE);
}

// A position is a place in the grid, an index a place in the palette; m_displayOrder maps the
// first to the second. The selection moves before the colour dialog opens and stays there if that
// is cancelled.
void CColorPickerWnd::EditEntryAt(CPoint point)
{
    const int position = HitTest(point.x, point.y);
    if (position < 0)
        return;
    // The old frame has to be removed while m_selectedPosition still names the old cell.
    DrawSelectionFrame(m_selectedPosition, false);
    m_selectedPosition = position;
    m_selectedIndex = m_displayOrder[position];
    DrawSelectionFrame(position, true);
    UpdateColorInfo();
    COLORREF chosen = m_selectedColor;
    if (GetControlsHost().ChooseColorDlg(m_selectedColor, &chosen, 10) != 1)
        return;
    // Without a palette to edit the window only picks.
    if (m_pEdited == nullptr || m_pEdited->entries == nullptr || m_selectedIndex < 0 ||
        m_selectedIndex >= m_pEdited->count)
        return;
    // RGBQUAD stores blue first, the reverse of a COLORREF's byte order.
    m_pEdited->entries[m_selectedIndex] =
        RGBQUAD{GetBValue(chosen), GetGValue(chosen), GetRValue(chosen), 0};
    m_pEdited->modified = 1;
    m_bEdited = 1;
    // Without a target only the entries change and nothing is applied.
    if (m_pEdited->target != nullptr)
        GetControlsHost().ApplyPalette(m_pEdited->target, m_pEdited->entries, m_pEdited->count);
    UpdateColorInfo();
    InvalidateCells();
    EnableRevert(true);
}

// Does nothing until an entry has been edited. The saved entries go back into the caller's array,
// so its pointer stays the same, and the target is given the restored palette.
void CColorPickerWnd::Revert()
{
    if (!m_bEdited || m_pEdited == nullptr || m_pEdited->entries == nullptr)
        return;
    std::memcpy(m_pEdited->entries, m_savedPalette,
                sizeof(RGBQUAD) * static_cast<size_t>(std::clamp(m_pEdited->count, 0, 256)));
    m_pEdited->modified = 0;
    if (m_pEdited->target != nullptr)
        GetControlsHost().ApplyPalette(m_pEdited->target, m_pEdited->entries, m_pEdited->count);
    UpdateColorInfo();
    InvalidateCells();
    EnableRevert(false);
}

// The editor finishes, colour dialog included, before the base class sees the double click.
void CColorPickerWnd::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    EditEntryAt(point);
    CPaletteEditDlg::OnLButtonDblClk(nFlags, point);
}

void CColorPickerWnd::OnRevert()
{
    Revert();
}

void InstallEditorColorControls()
{
    // The registered object is static, so the pointer stays valid after this call.
    SetColorPickers(&g_editorPickers);
    SetSwatchCursorId(IDC_CONTROLS_PICK);
    static const UINT tips[4] = {IDS_RADIO_RGB, IDS_RADIO_RGB_HEX, IDS_RADIO_HLS,
                                 IDS_RADIO_HLS_HEX};
    SetColorRadioTipStrings(tips);
}
