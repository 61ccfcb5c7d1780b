// The colour palette bar: the spectrum, the two squares with the swap cell and the value panel,
// taking and giving the application's colours through the controls' host.

#include "controls/palette_bar.h"

#include <common_ui/colour_cells.h>

#include <vdibcore/packed_dib.h>

#include <cstring>

#include "controls/colour_hooks.h"
#include "controls/controls_host.h"
#include "controls/controls_ids.h"
#include "controls/palette_bar_model.h"

namespace {

// Turns mouse positions on the bar into colours and passes them to the host, which holds the
// foreground and background; the bar itself caches only the spectrum picture and the panel's
// values. The spectrum is built on the first paint or pick: DrawSpectrum shows m_hSpectrum, while
// ColorAtPoint reads the 24-bit m_hSpectrumSource, and on shallow screens the two can be different
// blocks. Colours picked from the spectrum pass through TakeColor, which prefers an active
// CColorReceiver to the host. Mouse moves feed CacheParams, which redraws the panel only on a
// change.
const char* const kUnit = "palette_bar";

} // namespace

BEGIN_MESSAGE_MAP(CColorPaletteBar, CDialogBar)
ON_WM_PAINT()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_RBUTTONDOWN()
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CColorPaletteBar::CColorPaletteBar()
{
    if (CWinApp* app = AfxGetApp())
        m_nDisplayMode = app->GetProfileInt("ColorPalette", "DisplayMode", 0);
    LoadLabels(-1);
    m_hArrowCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    // May come back null; OnSetCursor then falls back to the arrow. Cursors from LoadCursor are
    // shared, so the destructor does not destroy them.
    m_hPickCursor = ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDC_CONTROLS_PICK));
}

CColorPaletteBar::~CColorPaletteBar()
{
    FreeSpectrum();
    // FreeSpectrum leaves the palette alone, because it is a separate object from the picture
    // blocks.
    delete m_pSpectrumPalette;
}

void CColorPaletteBar::FreeSpectrum()
{
    // The drawn picture first, the source only when it is another block.
    if (m_hSpectrum != nullptr)
        PLK_GlobalFree(m_hSpectrum, kUnit, __LINE__);
    // On deep screens both handles name one block, and without the comparison it would be freed
    // twice.
    if (m_hSpectrumSource != nullptr && m_hSpectrumSource != m_hSpectrum)
        PLK_GlobalFree(m_hSpectrumSource, kUnit, __LINE__);
    // Null handles are the sign for DrawSpectrum and ColorAtPoint to build the picture again.
    m_hSpectrum = m_hSpectrumSource = nullptr;
}

// The mode is only stored; the five strings are the same for every value. Their order here fixes
// the indices UpdateValueText uses, for example 4 for opacity.
void CColorPaletteBar::LoadLabels(int mode)
{
    const UINT ids[5] = {IDS_BAR_RED, IDS_BAR_GREEN, IDS_BAR_BLUE, IDS_BAR_INDEX, IDS_BAR_OPACITY};
    for (int i = 0; i < 5; ++i)
        m_strLabels[i].LoadString(ids[i]);
    m_nModeWord = static_cast<short>(mode);
}

// Gives a control's rectangle in the bar's client coordinates, shrunk by inset on each side. It is
// worked out on every call, so it follows the control when that moves. On failure the rectangle is
// empty, so a caller may ignore the result and still get no hit from PtInRect.
bool CColorPaletteBar::ItemRect(int id, int inset, RECT* out)
{
    *out = RECT{0, 0, 0, 0};
    HWND item = m_hWnd != nullptr ? ::GetDlgItem(m_hWnd, id) : nullptr;
    if (item == nullptr)
        return false;
    ::GetWindowRect(item, out);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(out), 2);
    ::InflateRect(out, -inset, -inset);
    return true;
}

void CColorPaletteBar::GetForegroundRect(RECT* out)
{
    if (out == nullptr)
        return;
    RECT area;
    *out = ItemRect(IDC_BAR_SQUARES, 0, &area) ? LayOutColorSquares(area).foreground
                                               : RECT{0, 0, 0, 0};
}

void CColorPaletteBar::GetBackgroundRect(RECT* out)
{
    if (out == nullptr)
        return;
    RECT area;
    *out = ItemRect(IDC_BAR_SQUARES, 0, &area) ? LayOutColorSquares(area).background
                                               : RECT{0, 0, 0, 0};
}

// Called on every mouse move, so it compares before drawing. Hiding resets the values to -1, and a
// second hide returns at once.
void CColorPaletteBar::CacheParams(bool show, BYTE red, BYTE green, BYTE blue, short index,
                                   short opacity)
{
    if (!show) {
        if (!m_bValueShown)
            return;
        m_bValueShown = 0;
        m_panel = ValuePanel{-1, -1, -1, -1, -1};
        UpdateValueText(nullptr);
        return;
    }
    const ValuePanel next{red, green, blue, index, opacity};
    const bool changed = !m_bValueShown || next.red != m_panel.red || next.green != m_panel.green ||
                         next.blue != m_panel.blue || next.index != m_panel.index ||
                         next.opacity != m_panel.opacity;
    // Both members must be set before UpdateValueText runs, since it takes the values from them
    // and not from arguments.
    m_panel = next;
    m_bValueShown = 1;
    if (changed)
        UpdateValueText(nullptr);
}

// Draws the sample and sets the texts from the cached values. OnPaint passes its own dc;
// CacheParams passes null, and a client DC is opened for the sample.
void CColorPaletteBar::UpdateValueText(CDC* dc)
{
    if (m_hWnd == nullptr)
        return;
    const ValuePanelTexts t =
        FormatValuePanel(m_bValueShown != 0, m_panel.red, m_panel.green, m_panel.blue,
                         m_panel.index, m_panel.opacity, m_nDisplayMode);
    RECT sample;
    if (ItemRect(IDC_BAR_SAMPLE, 2, &sample)) {
        // When the caller brings a dc, this one is the screen's; nothing is drawn to it and it is
        // released at the end of the block.
        CClientDC own(dc == nullptr ? this : nullptr);
        CDC* target = dc != nullptr ? dc : &own;
        if (t.sample) {
            target->FillSolidRect(&sample, RGB(m_panel.red, m_panel.green, m_panel.blue));
        } else {
            target->FillSolidRect(&sample, RGB(0x80, 0x80, 0x80));
            CPen black(PS_SOLID, 1, RGB(0, 0, 0));
            CPen* previous = target->SelectObject(&black);
            target->MoveTo(sample.left, sample.top);
            target->LineTo(sample.right, sample.bottom);
            // LineTo leaves out its end point, so aiming one pixel past the corner lets the stroke
            // reach the corner itself.
            target->MoveTo(sample.left, sample.bottom - 1);
            target->LineTo(sample.right, sample.top - 1);
            // The pen must leave the dc before its destructor runs, because a selected GDI object
            // cannot be deleted properly.
            target->SelectObject(previous);
        }
    }
    SetDlgItemText(IDC_BAR_RED_LABEL, m_strLabels[0]);
    SetDlgItemText(IDC_BAR_GREEN_LABEL, m_strLabels[1]);
    SetDlgItemText(IDC_BAR_BLUE_LABEL, m_strLabels[2]);
    SetDlgItemText(IDC_BAR_OPACITY_LABEL, m_strLabels[4]);
    SetDlgItemText(IDC_BAR_RED, t.red.c_str());
    SetDlgItemText(IDC_BAR_GREEN, t.green.c_str());
    SetDlgItemText(IDC_BAR_BLUE, t.blue.c_str());
    SetDlgItemText(IDC_BAR_OPACITY, t.opacity.c_str());
}

// Fills a 24-bit DIB of the area's size and, on screens below 24 bits, adds a reduced copy for
// drawing. Every early return leaves both handles null, so the next paint or pick tries again.
void CColorPaletteBar::BuildSpectrum(const RECT& area)
{
    FreeSpectrum();
    const LONG width = area.right - area.left, height = area.bottom - area.top;
    // NewDib takes its sizes as WORD; a larger value would be cut by the cast.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF)
        return;
    MemoryHandle dib = nullptr;
    if (NewDib(&dib, static_cast<WORD>(width), static_cast<WORD>(height), 24, FALSE, 0, 0, 0,
               nullptr) != 0 ||
        dib == nullptr)
        return;
    auto* bytes = static_cast<BYTE*>(PLK_GlobalLock(dib, kUnit, __LINE__));
    if (bytes == nullptr) {
        PLK_GlobalFree(dib, kUnit, __LINE__);
        return;
    }
    const std::vector<COLORREF> pixels = SpectrumPixels(width, height);
    // Rows are padded to four bytes: 10 pixels are 240 bits, (240 + 31) / 32 = 8 words, so 32
    // bytes instead of 30.
    const size_t stride = (static_cast<size_t>(width) * 24 + 31) / 32 * 4;
    // A 24-bit DIB made this way has no colour table, so the pixels begin right after the header.
    const size_t offset = reinterpret_cast<const BITMAPINFOHEADER*>(bytes)->biSize;
    for (LONG y = 0; y < height; ++y) {
        // Bottom-up rows: hue 0 is the top row of the picture.
        BYTE* row = bytes + offset + static_cast<size_t>(height - 1 - y) * stride;
        for (LONG x = 0; x < width; ++x) {
            const COLORREF c = pixels[static_cast<size_t>(y) * width + x];
            // DIB pixels are stored blue, green, red, the reverse of COLORREF.
            row[3 * x] = GetBValue(c);
            row[3 * x + 1] = GetGValue(c);
            row[3 * x + 2] = GetRValue(c);
        }
    }
    PLK_GlobalUnlock(dib, kUnit, __LINE__);
    IControlsHost& host = GetControlsHost();
    // Picks read this same block later, so they see any change the host makes to it here.
    host.PrepareForDisplay(dib);
    m_hSpectrum = m_hSpectrumSource = dib;
    if (host.GetScreenDepth() < 24) {
        // If no reduced copy comes back, the 24-bit block is drawn as well as read.
        if (MemoryHandle reduced = host.ReduceToScreenPalette(dib)) {
            m_hSpectrum = reduced;
            delete m_pSpectrumPalette;
            m_pSpectrumPalette = CreatePaletteFromDIB(reduced);
        }
    }
}

// Answers 0 when the point is on the spectrum and 1 otherwise, so callers compare with 0. It reads
// the full-colour source, so a pick is not limited to the colours of a reduced screen picture.
int CColorPaletteBar::ColorAtPoint(int x, int y, COLORREF* out)
{
    RECT area;
    if (!ItemRect(IDC_BAR_SPECTRUM, 2, &area) || !PtInRect(&area, POINT{x, y}))
        return 1;
    if (m_hSpectrumSource == nullptr)
        BuildSpectrum(area);
    auto* bytes = static_cast<const BYTE*>(PLK_GlobalLock(m_hSpectrumSource, kUnit, __LINE__));
    if (bytes == nullptr)
        return 1;
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(bytes);
    // Rows are stored bottom-up: in a picture 100 high the top line is row 99.
    const LONG column = x - area.left, row = header->biHeight - 1 - (y - area.top);
    int answer = 1;
    // The picture keeps the size it was built with, so a control that has grown since can yield
    // points outside it.
    if (column >= 0 && column < header->biWidth && row >= 0 && row < header->biHeight) {
        const size_t stride = (static_cast<size_t>(header->biWidth) * 24 + 31) / 32 * 4;
        const BYTE* p = bytes + header->biSize + static_cast<size_t>(row) * stride + 3 * column;
        if (out != nullptr)
            *out = RGB(p[2], p[1], p[0]);
        answer = 0;
    }
    PLK_GlobalUnlock(m_hSpectrumSource, kUnit, __LINE__);
    return answer;
}

void CColorPaletteBar::SwapColors()
{
    IControlsHost& host = GetControlsHost();
    // Saved first, because the next call overwrites it. The host is told once, after both colours
    // are in place.
    const COLORREF foreground = host.GetForegroundColor();
    host.SetForegroundColor(host.GetBackgroundColor());
    host.SetBackgroundColor(foreground);
    host.ColorsChanged(1);
}

// Refreshes the settings record from the host before adding the colour, so m_swatch is given the
// current settings.
void CColorPaletteBar::RememberColor(COLORREF colour)
{
    GetControlsHost().FillSettingsRecord(&m_record);
    m_swatch.SetImageFormat(&m_record);
    m_swatch.AddRecentColor(colour);
}

void CColorPaletteBar::EditColor(bool foreground)
{
    IControlsHost& host = GetControlsHost();
    const COLORREF current = foreground ? host.GetForegroundColor() : host.GetBackgroundColor();
    COLORREF chosen = current;
    // Any answer but 1 leaves the host's colour and the recent colours untouched.
    if (host.ChooseColorDlg(current, &chosen, 10) != 1)
        return;
    if (foreground)
        host.SetForegroundColor(chosen);
    else
        host.SetBackgroundColor(chosen);
    host.ColorsChanged(1);
    RememberColor(chosen);
}

void CColorPaletteBar::EditForegroundColor()
{
    EditColor(true);
}

void CColorPaletteBar::EditBackgroundColor()
{
    EditColor(false);
}

void CColorPaletteBar::PickFromRecent(bool foreground)
{
    IControlsHost& host = GetControlsHost();
    host.FillSettingsRecord(&m_record);
    m_swatch.SetImageFormat(&m_record);
    // Must come before the choice: GetColor is written back in either case, and this call makes it
    // the present colour.
    m_swatch.SetColor(foreground ? host.GetForegroundColor() : host.GetBackgroundColor(), true);
    m_swatch.ChooseColorForBar();
    // The swatch's colour whatever the outcome: unchanged when nothing was chosen.
    if (foreground)
        host.SetForegroundColor(m_swatch.GetColor());
    else
        host.SetBackgroundColor(m_swatch.GetColor());
    host.ColorsChanged(2);
}

void CColorPaletteBar::PickForegroundFromRecent()
{
    PickFromRecent(true);
}

void CColorPaletteBar::PickBackgroundFromRecent()
{
    PickFromRecent(false);
}

// An active receiver takes the colour in place of the host, whose colours then stay as they are
// and which gets no ColorsChanged. A second of 0 means the foreground, anything else the
// background.
void CColorPaletteBar::TakeColor(COLORREF colour, int second)
{
    if (CColorReceiver::HasActive()) {
        CColorReceiver::SetFlag(static_cast<BYTE>(second));
        CColorReceiver::Dispatch(colour, static_cast<DWORD>(second));
        return;
    }
    IControlsHost& host = GetControlsHost();
    if (second == 0)
        host.SetForegroundColor(colour);
    else
        host.SetBackgroundColor(colour);
    host.ColorsChanged(1);
}

void CColorPaletteBar::DrawSquares(CDC* dc)
{
    RECT area;
    if (!ItemRect(IDC_BAR_SQUARES, 0, &area))
        return;
    const ColorSquares squares = LayOutColorSquares(area);
    IControlsHost& host = GetControlsHost();
    CPen black(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* previousPen = dc->SelectObject(&black);
    auto square = [&](RECT r, COLORREF colour) {
        // The fill and outline start one pixel inside the rectangle at the left and top, while
        // hits are tested on the whole of it.
        r.left += 1;
        r.top += 1;
        // Where the hook is active its map would stand in for the display correction.
        const COLORREF shown = ColorHookActive() ? ColorHookMap(colour) : host.CorrectColor(colour);
        dc->FillSolidRect(&r, shown);
        dc->MoveTo(r.left, r.top);
        dc->LineTo(r.right - 1, r.top);
        dc->LineTo(r.right - 1, r.bottom - 1);
        dc->LineTo(r.left, r.bottom - 1);
        dc->LineTo(r.left, r.top);
    };
    // The background goes first so that the foreground covers the overlap, matching
    // HitColorSquares, which tests the foreground first.
    square(squares.background, host.GetBackgroundColor());
    square(squares.foreground, host.GetForegroundColor());
    // The swap glyph: a bent double arrow between the squares' corners.
    RECT cell = squares.swapCell;
    // Cells of 12 pixels or more either way are trimmed by one at the left and bottom, and get a
    // second barb on each arrow head.
    const bool large = cell.right - cell.left >= 12 || cell.bottom - cell.top >= 12;
    if (large) {
        cell.left += 1;
        cell.bottom -= 1;
    }
    const LONG l = cell.left, t = cell.top, r = cell.right, b = cell.bottom;
    // A cell of 4, 46, 22, 64 is large and becomes 5, 46, 22, 63, so the bend is at 13, 54.
    const LONG mx = (l + r) / 2, my = (t + b) / 2;
    auto line = [&](LONG x0, LONG y0, LONG x1, LONG y1) {
        dc->MoveTo(x0, y0);
        dc->LineTo(x1, y1);
    };
    line(mx, t, mx, my);        // up to the foreground square
    line(mx, my, r - 1, my);    // across to the background square
    line(mx - 2, t + 2, mx, t); // the arrow heads
    line(r - 3, my - 2, r - 1, my);
    if (large) {
        line(mx + 2, t + 2, mx, t);
        line(r - 3, my + 2, r - 1, my);
    }
    dc->SelectObject(previousPen);
}

// Draws the picture at its own size from the area's top-left corner, without scaling it to the
// control.
void CColorPaletteBar::DrawSpectrum(CDC* dc)
{
    RECT area;
    if (!ItemRect(IDC_BAR_SPECTRUM, 2, &area))
        return;
    if (m_hSpectrum == nullptr)
        BuildSpectrum(area);
    // Still null when the build failed; the spectrum is then left out of this paint.
    if (m_hSpectrum == nullptr)
        return;
    auto* bytes = static_cast<BYTE*>(PLK_GlobalLock(m_hSpectrum, kUnit, __LINE__));
    if (bytes == nullptr)
        return;
    const auto* info = reinterpret_cast<const BITMAPINFO*>(bytes);
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // At 8 bits or fewer a biClrUsed of 0 means a full table: 8 bits give 256 entries, 1024 bytes
    // to skip before the pixels.
    const size_t colours = h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : 1u << h.biBitCount) : 0;
    const BYTE* bits = bytes + h.biSize + colours * sizeof(RGBQUAD);
    CPalette* previous = nullptr;
    const bool palette = GetControlsHost().GetScreenDepth() < 24 && m_pSpectrumPalette != nullptr;
    if (palette) {
        // Selected and realized before the pixels are drawn, so that their colours are matched
        // against this palette.
        previous = dc->SelectPalette(m_pSpectrumPalette, FALSE);
        dc->RealizePalette();
    }
    ::StretchDIBits(dc->GetSafeHdc(), area.left, area.top, h.biWidth, h.biHeight, 0, 0, h.biWidth,
                    h.biHeight, bits, info, DIB_RGB_COLORS, SRCCOPY);
    if (palette && previous != nullptr)
        dc->SelectPalette(previous, FALSE);
    PLK_GlobalUnlock(m_hSpectrum, kUnit, __LINE__);
}

void CColorPaletteBar::OnPaint()
{
    CPaintDC dc(this);
    DrawSquares(&dc);
    UpdateValueText(&dc);
    DrawSpectrum(&dc);
}

// Shows the colour under the pointer and, with a button held, takes it too, so dragging over the
// spectrum keeps changing the colour. The left button wins if both are down. Only the button-down
// handlers call RememberColor, so a drag does not fill the recent colours.
void CColorPaletteBar::OnMouseMove(UINT nFlags, CPoint point)
{
    COLORREF colour = 0;
    if (ColorAtPoint(point.x, point.y, &colour) == 0) {
        // The opacity is -1 and not 0, since FormatValuePanel answers 0 with placeholders.
        CacheParams(true, GetRValue(colour), GetGValue(colour), GetBValue(colour), -1, -1);
        if (nFlags & MK_LBUTTON)
            TakeColor(colour, 0);
        else if (nFlags & MK_RBUTTON)
            TakeColor(colour, 1);
        return;
    }
    RECT foreground, background;
    GetForegroundRect(&foreground);
    GetBackgroundRect(&background);
    IControlsHost& host = GetControlsHost();
    COLORREF shown = 0;
    if (PtInRect(&foreground, point))
        shown = host.GetForegroundColor();
    else if (PtInRect(&background, point))
        shown = host.GetBackgroundColor();
    else {
        CacheParams(false, 0, 0, 0, -1, -1);
        return;
    }
    CacheParams(true, GetRValue(shown), GetGValue(shown), GetBValue(shown), -1, -1);
}

// A spectrum hit is taken and remembered; otherwise the squares are tested, where a hit opens the
// colour dialog or swaps. The base class gets the message in every case.
void CColorPaletteBar::OnLButtonDown(UINT nFlags, CPoint point)
{
    COLORREF colour = 0;
    if (ColorAtPoint(point.x, point.y, &colour) == 0) {
        TakeColor(colour, 0);
        RememberColor(colour);
    } else {
        RECT area;
        if (ItemRect(IDC_BAR_SQUARES, 0, &area)) {
            switch (HitColorSquares(LayOutColorSquares(area), point)) {
            case SquareHit::foreground:
                EditForegroundColor();
                break;
            case SquareHit::background:
                EditBackgroundColor();
                break;
            case SquareHit::swap:
                SwapColors();
                break;
            case SquareHit::none:
                break;
            }
        }
    }
    CDialogBar::OnLButtonDown(nFlags, point);
}

// On a square this opens the recent colours instead of the dialog, and the base class does not see
// the click; everywhere else it does.
void CColorPaletteBar::OnRButtonDown(UINT nFlags, CPoint point)
{
    COLORREF colour = 0;
    if (ColorAtPoint(point.x, point.y, &colour) == 0) {
        TakeColor(colour, 1);
        RememberColor(colour);
        CDialogBar::OnRButtonDown(nFlags, point);
        return;
    }
    RECT foreground, background;
    GetForegroundRect(&foreground);
    GetBackgroundRect(&background);
    if (PtInRect(&foreground, point))
        PickForegroundFromRecent();
    else if (PtInRect(&background, point))
        PickBackgroundFromRecent();
    else
        CDialogBar::OnRButtonDown(nFlags, point);
}

BOOL CColorPaletteBar::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    if (nHitTest != HTCLIENT)
        return CDialogBar::OnSetCursor(pWnd, nHitTest, message);
    POINT point{};
    ::GetCursorPos(&point);
    ScreenToClient(&point);
    RECT spectrum, foreground, background;
    // The result can be ignored, because a missing control leaves an empty rectangle that contains
    // no point.
    ItemRect(IDC_BAR_SPECTRUM, 2, &spectrum);
    GetForegroundRect(&foreground);
    GetBackgroundRect(&background);
    const bool pick =
        PtInRect(&spectrum, point) || PtInRect(&foreground, point) || PtInRect(&background, point);
    ::SetCursor(pick && m_hPickCursor != nullptr ? m_hPickCursor : m_hArrowCursor);
    // TRUE ends the handling of the message, so no default cursor replaces the one just set.
    return TRUE;
}
