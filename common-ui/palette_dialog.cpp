#include <common_ui/colour_memory.h>
#include <common_ui/common_ui_ids.h>
#include <common_ui/palette_dialog.h>

#include <vdibcore/colour_model.h>

#include "colour_format.h"

#include <cstring>

namespace {

const char kUnit[] = "palette_dialog.cpp";
constexpr int kPitch = 18;
CPaletteEditDlg* g_currentPaletteDialog = nullptr;

int DepthEntries(int bitDepth)
{
    return bitDepth == 1 || bitDepth == 4 || bitDepth == 8 ? 1 << bitDepth : 0;
}

void Put32(BYTE* at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<BYTE>(v >> (8 * i));
}

} // namespace

SIZE PaletteGridSize(int bitDepth)
{
    switch (bitDepth) {
    case 1:
        return SIZE{2, 1};
    case 4:
        return SIZE{16, 1};
    case 8:
        return SIZE{16, 16};
    default:
        return SIZE{0, 0};
    }
}

MemoryHandle BuildPaletteGridDib(int bitDepth, const RGBQUAD* palette, int count,
                                 const int order[256], COLORREF pad)
{
    const int entries = DepthEntries(bitDepth);
    if (entries == 0 || order == nullptr)
        return nullptr;
    count = std::clamp(palette != nullptr ? count : 0, 0, entries);
    const SIZE grid = PaletteGridSize(bitDepth);
    const int width = grid.cx * kPitch;
    const int height = grid.cy * kPitch;
    const int stride = ((width * bitDepth + 31) / 32) * 4;
    const unsigned long tableBytes = static_cast<unsigned long>(entries) * 4;
    const unsigned long imageBytes = static_cast<unsigned long>(stride) * height;
    MemoryHandle block = PLK_GlobalAlloc(0x42, 40 + tableBytes + imageBytes, kUnit, __LINE__);
    if (block == nullptr)
        return nullptr;
    auto* bytes = static_cast<BYTE*>(PLK_GlobalLock(block, kUnit, __LINE__));
    if (bytes == nullptr) {
        PLK_GlobalFree(block, kUnit, __LINE__);
        return nullptr;
    }
    Put32(bytes, 40);
    Put32(bytes + 4, static_cast<uint32_t>(width));
    Put32(bytes + 8, static_cast<uint32_t>(height));
    bytes[12] = 1;
    bytes[14] = static_cast<BYTE>(bitDepth);
    Put32(bytes + 20, imageBytes);
    // Every entry of the table is defined, so that no cell indexes past it.
    Put32(bytes + 32, static_cast<uint32_t>(entries));
    Put32(bytes + 36, static_cast<uint32_t>(entries));
    BYTE* table = bytes + 40;
    for (int i = 0; i < entries; ++i) {
        BYTE* e = table + 4 * i;
        if (i < count) {
            e[0] = palette[i].rgbBlue;
            e[1] = palette[i].rgbGreen;
            e[2] = palette[i].rgbRed;
        } else {
            e[0] = GetBValue(pad);
            e[1] = GetGValue(pad);
            e[2] = GetRValue(pad);
        }
        e[3] = 0;
    }
    BYTE* pixels = table + tableBytes;
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom first.
        BYTE* row = pixels + static_cast<size_t>(height - 1 - y) * stride;
        const int gridRow = y / kPitch;
        for (int x = 0; x < width; ++x) {
            const int position = gridRow * 16 + x / kPitch;
            const int index = order[position] & (entries - 1);
            switch (bitDepth) {
            case 1:
                if (index != 0)
                    row[x / 8] = static_cast<BYTE>(row[x / 8] | (0x80 >> (x % 8)));
                break;
            case 4:
                row[x / 2] = static_cast<BYTE>((x % 2) == 0 ? (row[x / 2] & 0x0F) | (index << 4)
                                                            : (row[x / 2] & 0xF0) | index);
                break;
            default:
                row[x] = static_cast<BYTE>(index);
                break;
            }
        }
    }
    PLK_GlobalUnlock(block, kUnit, __LINE__);
    return block;
}

PaletteEntryTexts DescribePaletteEntry(int index, const RGBQUAD& entry, int colorMode,
                                       int displayMode)
{
    PaletteEntryTexts texts;
    texts.index.Format("%u", static_cast<unsigned>(index));
    int values[3] = {entry.rgbRed, entry.rgbGreen, entry.rgbBlue};
    UINT labels[3] = {IDS_LABEL_RED, IDS_LABEL_GREEN, IDS_LABEL_BLUE};
    const char* fallbacks[3] = {"R", "G", "B"};
    if (colorMode == 1) {
        BYTE h = 0, s = 0, l = 0;
        RgbToHsl(entry.rgbRed, entry.rgbGreen, entry.rgbBlue, &h, &s, &l);
        values[0] = h;
        values[1] = s;
        values[2] = l;
        labels[0] = IDS_LABEL_HUE;
        labels[1] = IDS_LABEL_SAT;
        labels[2] = IDS_LABEL_LIGHT;
        fallbacks[0] = "H";
        fallbacks[1] = "S";
        fallbacks[2] = "L";
    }
    const CString a = LoadResourceString(labels[0], fallbacks[0]);
    const CString b = LoadResourceString(labels[1], fallbacks[1]);
    const CString c = LoadResourceString(labels[2], fallbacks[2]);
    if (displayMode != 0)
        texts.components.Format("%s:%X, %s:%X, %s:%X", a.operator LPCSTR(), values[0],
                                b.operator LPCSTR(), values[1], c.operator LPCSTR(), values[2]);
    else
        texts.components.Format("%s:%i, %s:%i, %s:%i", a.operator LPCSTR(), values[0],
                                b.operator LPCSTR(), values[1], c.operator LPCSTR(), values[2]);
    texts.html.Format("#%02X%02X%02X", entry.rgbRed, entry.rgbGreen, entry.rgbBlue);
    return texts;
}

// ---- CPaletteEditDlg --------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPaletteEditDlg, CDialog)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_CBN_SELENDOK(IDC_PALETTE_SORT, OnSortChanged)
END_MESSAGE_MAP()

CPaletteEditDlg::CPaletteEditDlg(CWnd* parent) : CDialog(IDD_COMMON_UI_PALETTE, parent)
{
    EnableAutomation();
    for (int i = 0; i < 256; ++i)
        m_displayOrder[i] = i;
}

CPaletteEditDlg::~CPaletteEditDlg()
{
    if (g_currentPaletteDialog == this)
        g_currentPaletteDialog = nullptr;
}

CPaletteEditDlg* CPaletteEditDlg::GetCurrent()
{
    return g_currentPaletteDialog;
}

INT_PTR CPaletteEditDlg::DoModal()
{
    CPaletteEditDlg* previous = g_currentPaletteDialog;
    g_currentPaletteDialog = this;
    const INT_PTR answer = CDialog::DoModal();
    g_currentPaletteDialog = previous;
    return answer;
}

void CPaletteEditDlg::SetSettings(ColorPickerSettings* settings)
{
    m_settings = settings;
}

int CPaletteEditDlg::BitDepth() const
{
    return m_settings != nullptr ? m_settings->bitDepth : 0;
}

void CPaletteEditDlg::ApplySortOrder()
{
    const int count = std::clamp(m_entryCount, 0, 256);
    switch (m_sortOrder) {
    case 0:
        for (int i = 0; i < count; ++i)
            m_displayOrder[i] = i;
        break;
    case 1:
        if (m_palette != nullptr)
            SortPaletteIndicesByLuminance(m_displayOrder, m_palette, count);
        break;
    case 2:
        if (m_palette != nullptr)
            SortPaletteIndices(m_displayOrder, m_palette, count);
        break;
    default:
        break;
    }
}

void CPaletteEditDlg::FindSelectedPosition()
{
    for (int p = 0; p < 256; ++p) {
        if (m_displayOrder[p] == m_selectedIndex) {
            m_selectedPosition = p;
            return;
        }
    }
}

BOOL CPaletteEditDlg::OnInitDialog()
{
    if (m_settings != nullptr) {
        m_sortOrder = m_settings->sortOrder;
        // No more entries than the depth can index.
        const int most = DepthEntries(m_settings->bitDepth);
        m_entryCount = std::clamp(m_settings->paletteEntryCount, 0, most != 0 ? most : 256);
        m_palette = m_settings->palette;
        if (m_palette == nullptr)
            m_entryCount = 0;
        m_paletteSize = m_entryCount * 4;
    }
    ApplySortOrder();
    FindSelectedPosition();
    const CString texts =
        LoadResourceString(IDS_PALETTE_SORT_ORDERS, "Palette order\nLuminance\nHue");
    int start = 0;
    for (int i = 0; i < 3; ++i) {
        int end = texts.Find('\n', start);
        if (end < 0)
            end = texts.GetLength();
        const CString entry = texts.Mid(start, end - start);
        SendDlgItemMessage(IDC_PALETTE_SORT, CB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(static_cast<LPCSTR>(entry)));
        start = std::min(end + 1, texts.GetLength());
    }
    return CDialog::OnInitDialog();
}

void CPaletteEditDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_CBIndex(pDX, IDC_PALETTE_SORT, m_sortOrder);
}

POINT CPaletteEditDlg::GridOrigin() const
{
    POINT origin{};
    if (CWnd* area = GetDlgItem(IDC_PALETTE_GRID)) {
        CRect r;
        area->GetWindowRect(&r);
        ScreenToClient(&r);
        origin = POINT{r.left, r.top};
    }
    return origin;
}

int CPaletteEditDlg::HitTest(int x, int y) const
{
    const POINT g = GridOrigin();
    const int cx = x - (g.x + 4);
    const int cy = y - (g.y + 4);
    if (cx < 0 || cy < 0)
        return -1;
    const int column = cx / m_cellWidth;
    const int row = cy / m_cellHeight;
    const SIZE grid = PaletteGridSize(BitDepth());
    if (column >= grid.cx || row >= grid.cy)
        return -1;
    const int position = column + 16 * row;
    return position < m_entryCount ? position : -1;
}

void CPaletteEditDlg::DrawSelectionFrame(int position, bool on)
{
    if (position < 0 || m_hWnd == nullptr)
        return;
    const POINT g = GridOrigin();
    const int x = g.x + 2 + kPitch * (position % 16);
    const int y = g.y + 2 + kPitch * (position / 16);
    CClientDC dc(this);
    CPen pen(PS_SOLID, 1, on ? RGB(0, 0, 0) : GetSysColor(COLOR_BTNFACE));
    CPen* oldPen = dc.SelectObject(&pen);
    HGDIOBJ oldBrush = SelectObject(dc.GetSafeHdc(), GetStockObject(NULL_BRUSH));
    dc.Rectangle(x, y, x + 17, y + 17);
    SelectObject(dc.GetSafeHdc(), oldBrush);
    dc.SelectObject(oldPen);
}

void CPaletteEditDlg::UpdateColorInfo()
{
    if (m_selectedIndex < 0 || m_palette == nullptr || m_selectedIndex >= m_entryCount)
        return;
    const RGBQUAD& entry = m_palette[m_selectedIndex];
    m_selectedColor = RGB(entry.rgbRed, entry.rgbGreen, entry.rgbBlue);
    const int colorMode = m_settings != nullptr ? m_settings->colorMode : 0;
    const int displayMode = m_settings != nullptr ? m_settings->displayMode : 0;
    const PaletteEntryTexts texts =
        DescribePaletteEntry(m_selectedIndex, entry, colorMode, displayMode);
    SetDlgItemText(IDC_PALETTE_INDEX, texts.index);
    SetDlgItemText(IDC_PALETTE_COLOR, texts.components);
    SetDlgItemText(IDC_PALETTE_HTML, texts.html);
}

void CPaletteEditDlg::OnSortChanged()
{
    m_sortOrder = static_cast<int>(SendDlgItemMessage(IDC_PALETTE_SORT, CB_GETCURSEL));
    if (m_settings != nullptr) {
        m_settings->sortOrder = m_sortOrder;
        m_settings->storeSortOrder = 1;
    }
    ApplySortOrder();
    FindSelectedPosition();
    if (CWnd* area = GetDlgItem(IDC_PALETTE_GRID)) {
        CRect r;
        area->GetWindowRect(&r);
        ScreenToClient(&r);
        InvalidateRect(&r, TRUE);
    }
}

void CPaletteEditDlg::OnLButtonDown(UINT nFlags, CPoint point)
{
    const int position = HitTest(point.x, point.y);
    if (position >= 0) {
        DrawSelectionFrame(m_selectedPosition, false);
        m_selectedPosition = position;
        m_selectedIndex = m_displayOrder[position];
        DrawSelectionFrame(position, true);
        UpdateColorInfo();
    }
    CDialog::OnLButtonDown(nFlags, point);
}

void CPaletteEditDlg::OnPaint()
{
    CPaintDC dc(this);
    const int depth = BitDepth();
    const SIZE grid = PaletteGridSize(depth);
    const POINT g = GridOrigin();
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    if (grid.cx > 0) {
        const int width = grid.cx * kPitch;
        const int height = grid.cy * kPitch;
        if (MemoryHandle dib =
                BuildPaletteGridDib(depth, m_palette, m_entryCount, m_displayOrder, face)) {
            CPalette* palette = CreatePaletteFromDIB(dib);
            CPalette* oldPalette = nullptr;
            if (palette != nullptr) {
                oldPalette = dc.SelectPalette(palette, FALSE);
                dc.RealizePalette();
            }
            if (auto* bytes = static_cast<BYTE*>(PLK_GlobalLock(dib, kUnit, __LINE__))) {
                const auto* info = reinterpret_cast<const BITMAPINFO*>(bytes);
                const BYTE* bits = bytes + 40 + (static_cast<size_t>(1) << depth) * 4;
                StretchDIBits(dc.GetSafeHdc(), g.x + 4, g.y + 4, width, height, 0, 0, width, height,
                              bits, info, DIB_RGB_COLORS, SRCCOPY);
                PLK_GlobalUnlock(dib, kUnit, __LINE__);
            }
            if (palette != nullptr) {
                dc.SelectPalette(oldPalette, FALSE);
                delete palette;
            }
            PLK_GlobalFree(dib, kUnit, __LINE__);
        }
        CBrush bar(face);
        for (int k = 0; k <= grid.cx; ++k) {
            CRect r(g.x + kPitch * k, g.y, g.x + kPitch * k + 4, g.y + height + 4);
            dc.FillRect(&r, &bar);
        }
        for (int k = 0; k <= grid.cy; ++k) {
            CRect r(g.x, g.y + kPitch * k, g.x + width + 4, g.y + kPitch * k + 4);
            dc.FillRect(&r, &bar);
        }
    }
    DrawSelectionFrame(m_selectedPosition, true);
    UpdateColorInfo();
}
