/*
 * Draws and runs a colour picker made of a hue ring around a square of saturation and lightness.
 * Create works out the geometry, renders ring and square into separate DIBs and merges them into
 * the display copy that OnPaint shows, with two XOR markers on top. A left drag moves a marker,
 * and Report turns the marker pixels back into a colour and posts it to the parent. Only the
 * square depends on the current hue, so a colour change leaves the ring picture as it is. A right
 * drag carries the colour to a colour radio.
 */
#include <common_ui/antialias_draw.h>
#include <common_ui/colour_cells.h>
#include <common_ui/colour_memory.h>
#include <common_ui/colour_wheel.h>
#include <common_ui/common_ui_ids.h>

#include <vdibcore/colour_model.h>
#include <vdibcore/dib_view.h>
#include <vdibcore/dither.h>
#include <vdibcore/packed_dib.h>

#include "colour_format.h"

#include <cmath>
#include <cstring>

namespace {

const char kUnit[] = "colour_wheel.cpp";
constexpr double kHueToAngle = 0.024639942380392157; // 2 pi / 255
constexpr double kAngleToHue = 40.58838639498954;    // 255 / (2 pi)

int RoundHalfUp(double v)
{
    return static_cast<int>(v + 0.5);
}

// Depths of 9 bits and more, and a failed GetDC, come back as 24, because BuildDisplayCopy only
// needs to know whether to dither for 8 bits or fewer.
int ScreenDepth()
{
    HDC screen = ::GetDC(nullptr);
    int depth = 24;
    if (screen != nullptr) {
        depth = ::GetDeviceCaps(screen, PLANES) * ::GetDeviceCaps(screen, BITSPIXEL);
        ::ReleaseDC(nullptr, screen);
    }
    return depth < 9 ? depth : 24;
}

// Clearing the handle makes a repeated call harmless; FreeAll runs from both Create and the
// destructor.
void FreeHandle(MemoryHandle* handle)
{
    if (*handle != nullptr)
        PLK_GlobalFree(*handle, kUnit, __LINE__);
    *handle = nullptr;
}

} // namespace

// The limit of 54 keeps the square wider than one pixel: 54 gives radius 15, half 1 and a side of
// 3, while 53 would give size 52 and half 0, making the side - 1 divisors used elsewhere zero. On
// false the record is left unchanged.
bool ComputeWheelGeometry(int width, int height, WheelGeometry* g)
{
    const int shorter = std::min(width, height);
    if (shorter < 54 || g == nullptr)
        return false;
    g->size = 2 * (shorter / 2);
    g->centreX = g->size / 2;
    g->centreY = g->size / 2;
    // The circle runs through the middle of the band, which takes 10 of the 12 pixels left outside
    // it.
    g->radius = (g->size - 24) / 2;
    const double inner = static_cast<double>(g->radius - 10);
    // The square's corners must stay inside the ring, so half is the inner radius over the square
    // root of 2, less a gap of 2. Size 200 gives radius 88, inner 78, a root of 55.2 and half 53,
    // so the square is 107 wide.
    g->half = static_cast<int>(std::floor(std::sqrt((inner * inner + 1) * 0.5))) - 2;
    g->square = RECT{g->centreX - g->half, g->centreY - g->half, g->centreX + g->half + 1,
                     g->centreY + g->half + 1};
    return true;
}

// The angle starts at the downward axis, with sine for x and cosine for y, so hue 0 lies at the
// top, 64 at the left, 127 at the bottom and 191 at the right. HueAtPoint uses the same
// convention, and the two must change together.
POINT HueMarkerPosition(const WheelGeometry& g, int hue)
{
    const double theta = (hue - 127.5) * kHueToAngle;
    return POINT{g.centreX + RoundHalfUp(g.radius * std::sin(theta)),
                 g.centreY + RoundHalfUp(g.radius * std::cos(theta))};
}

int HueAtPoint(const WheelGeometry& g, int x, int y)
{
    // Passing x before y measures the angle from the downward axis. A point straight to the right
    // gives pi / 2, which becomes 63.75 + 127.5 and is cut to 191.
    const double angle =
        std::atan2(static_cast<double>(x - g.centreX), static_cast<double>(y - g.centreY));
    return static_cast<int>(angle * kAngleToHue + 127.5) & 0xFF;
}

// Scaling by the side less one puts 255 on the last pixel instead of one past it, and the 128
// rounds to the nearest. In a square 107 wide, saturation 128 gives (106 * 128 + 128) / 255 = 53,
// the middle column.
POINT SquareMarkerPosition(const WheelGeometry& g, int saturation, int lightness)
{
    const int width = g.square.right - g.square.left;
    const int height = g.square.bottom - g.square.top;
    return POINT{g.square.left + ((width - 1) * saturation + 128) / 255,
                 g.square.top + ((height - 1) * lightness + 128) / 255};
}

// Reverses SquareMarkerPosition: offset 53 in a side of 107 gives 127.5, which MulDiv rounds to
// 128. A point outside the square gives values outside 0 to 255.
void SquareValuesAt(const WheelGeometry& g, POINT point, int* saturation, int* lightness)
{
    const int width = g.square.right - g.square.left;
    const int height = g.square.bottom - g.square.top;
    *saturation = MulDiv(point.x - g.square.left, 255, width - 1);
    *lightness = MulDiv(point.y - g.square.top, 255, height - 1);
}

// ---- CColorWheelPicker ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CColorWheelPicker, CWnd)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CColorWheelPicker::CColorWheelPicker() : m_background(GetSysColor(COLOR_BTNFACE)) {}

CColorWheelPicker::~CColorWheelPicker()
{
    // The window goes before the DIBs and the palette that its paint handler reads.
    if (m_hWnd != nullptr)
        DestroyWindow();
    FreeAll();
}

void CColorWheelPicker::FreeAll()
{
    FreeHandle(&m_picture);
    FreeHandle(&m_mask);
    FreeHandle(&m_square);
    FreeHandle(&m_display);
    delete m_palette;
    m_palette = nullptr;
}

// The geometry is settled first, so a rectangle with a side under 54 fails before any window
// exists. The window is visible at once, but OnPaint draws nothing while m_display is null.
BOOL CColorWheelPicker::Create(CWnd* parent, UINT id, const RECT& rect)
{
    BeginWaitCursor();
    bool ok = ComputeWheelGeometry(rect.right - rect.left, rect.bottom - rect.top, &m_geometry) &&
              CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, rect, parent, id);
    if (ok) {
        FreeAll();
        const WORD size = static_cast<WORD>(m_geometry.size);
        const WORD side = static_cast<WORD>(m_geometry.square.right - m_geometry.square.left);
        const BYTE r = GetRValue(m_background), g = GetGValue(m_background),
                   b = GetBValue(m_background);
        ok = NewDib(&m_square, side, side, 24, FALSE, r, g, b, nullptr) == VE_SUCCESS &&
             NewDib(&m_picture, size, size, 24, FALSE, r, g, b, nullptr) == VE_SUCCESS &&
             NewDib(&m_mask, size, size, 8, TRUE, 0, 0, 0, nullptr) == VE_SUCCESS && RenderRing() &&
             RenderSquare() && BuildDisplayCopy();
        // SetColor and SetHue skip the markers while there is no geometry, so a colour set before
        // Create gets its markers here.
        m_ringMarker = HueMarkerPosition(m_geometry, m_hue);
        m_squareMarker = SquareMarkerPosition(m_geometry, m_saturation, m_lightness);
    }
    EndWaitCursor();
    return ok ? TRUE : FALSE;
}

BOOL CColorWheelPicker::CreateFromPlaceholder(CWnd* parent, HWND placeholder)
{
    return CreateInPlaceholder(this, parent, placeholder);
}

// The mask gives each pixel's coverage and its angle gives the hue, at a fixed saturation and
// lightness. Nothing here depends on the picked colour, so later colour changes need not run it
// again.
bool CColorWheelPicker::RenderRing()
{
    const WheelGeometry& g = m_geometry;
    if (DrawAntialiasedEllipse(m_mask, 12, 12, g.size - 13, g.size - 13, 0, 20.0, 1.0) != 0)
        return false;
    vdibcore::DibView mask(m_mask, kUnit);
    vdibcore::DibView picture(m_picture, kUnit);
    if (!mask || !picture)
        return false;
    for (int y = g.square.top; y < g.square.bottom; ++y)
        for (int x = g.square.left; x < g.square.right; ++x)
            mask.RowFromTop(y)[x] = 255;
    const int inner = (g.radius - 13) * (g.radius - 13);
    // The radius is size / 2 - 12, so both starting values come to 0 and the loops cover the whole
    // picture.
    const int first = std::max(g.centreY - g.radius - 12, 0);
    const int left = std::max(g.centreX - g.radius - 12, 0);
    const int br = GetRValue(m_background), bg = GetGValue(m_background),
              bb = GetBValue(m_background);
    for (int y = first; y < g.size; ++y) {
        const uint8_t* m = mask.RowFromTop(y);
        uint8_t* p = picture.RowFromTop(y);
        const int dy = y - g.centreY;
        for (int x = left; x < g.size; ++x) {
            const int coverage = m[x];
            const int dx = x - g.centreX;
            if (coverage == 0 || dx * dx + dy * dy < inner)
                continue;
            BYTE r = 0, gr = 0, b = 0;
            HslToRgb(HueAtPoint(g, x, y), 240, 120, &r, &gr, &b);
            int cr = r, cg = gr, cb = b;
            // Edge pixels are mixed with the background for a smooth rim: red 255 over 192 at
            // coverage 51 gives (255 * 51 + 192 * 204) / 255 = 204.
            if (coverage < 255) {
                cr = (cr * coverage + br * (255 - coverage)) / 255;
                cg = (cg * coverage + bg * (255 - coverage)) / 255;
                cb = (cb * coverage + bb * (255 - coverage)) / 255;
            }
            p[3 * x] = static_cast<uint8_t>(cb);
            p[3 * x + 1] = static_cast<uint8_t>(cg);
            p[3 * x + 2] = static_cast<uint8_t>(cr);
        }
    }
    return true;
}

// Saturation grows to the right and lightness downward, as SquareMarkerPosition expects. Dividing
// by the side less one makes the edges exactly 0 and 255.
bool CColorWheelPicker::RenderSquare()
{
    vdibcore::DibView square(m_square, kUnit);
    if (!square)
        return false;
    const int width = static_cast<int>(square.width());
    const int height = static_cast<int>(square.height());
    for (int i = 0; i < height; ++i) {
        uint8_t* row = square.RowFromTop(i);
        const int lightness = i * 255 / (height - 1);
        for (int j = 0; j < width; ++j) {
            BYTE r = 0, g = 0, b = 0;
            HslToRgb(m_hue, j * 255 / (width - 1), lightness, &r, &g, &b);
            row[3 * j] = b;
            row[3 * j + 1] = g;
            row[3 * j + 2] = r;
        }
    }
    return true;
}

// Builds a fresh copy and swaps it into m_display last, so a failed copy or lock leaves the
// previous picture in place. If dithering fails, the 24-bit copy is shown instead.
bool CColorWheelPicker::BuildDisplayCopy()
{
    MemoryHandle copy = nullptr;
    if (CopyDib(m_picture, &copy) != VE_SUCCESS)
        return false;
    {
        vdibcore::DibView target(copy, kUnit);
        vdibcore::DibView square(m_square, kUnit);
        if (!target || !square) {
            // The view's destructor runs only at the end of the scope, so the block is unlocked by
            // hand before it is freed.
            target.Unlock();
            PLK_GlobalFree(copy, kUnit, __LINE__);
            return false;
        }
        const RECT& s = m_geometry.square;
        for (int y = 0; y < square.height(); ++y)
            std::memcpy(target.RowFromTop(s.top + y) + 3 * s.left, square.RowFromTop(y),
                        static_cast<size_t>(3 * square.width()));
    }
    const int depth = ScreenDepth();
    if (depth <= 8) {
        const int bits = depth <= 4 ? 4 : 8;
        MemoryHandle dithered = nullptr;
        if (DitherDib(nullptr, copy, &dithered, bits, 0, nullptr, kDitherOrdered, FALSE, 1 << bits,
                      100) == VE_SUCCESS &&
            dithered != nullptr) {
            PLK_GlobalFree(copy, kUnit, __LINE__);
            copy = dithered;
            // The palette is made from the dithered copy's own colours and has to be replaced
            // along with it.
            delete m_palette;
            m_palette = CreatePaletteFromDIB(copy);
        }
    }
    FreeHandle(&m_display);
    m_display = copy;
    return true;
}

// Returns the colour held before and posts nothing, so a parent may call it while handling
// WM_COLOR_PICKED without causing another notice. The HSL values come first because the markers
// and the square are derived from them.
COLORREF CColorWheelPicker::SetColor(COLORREF colour)
{
    const COLORREF previous = GetColor();
    if (colour == previous)
        return previous;
    m_red = GetRValue(colour);
    m_green = GetGValue(colour);
    m_blue = GetBValue(colour);
    RgbToHsl(m_red, m_green, m_blue, &m_hue, &m_saturation, &m_lightness);
    if (m_geometry.size > 0) {
        m_ringMarker = HueMarkerPosition(m_geometry, m_hue);
        m_squareMarker = SquareMarkerPosition(m_geometry, m_saturation, m_lightness);
    }
    if (m_hWnd != nullptr) {
        RenderSquare();
        BuildDisplayCopy();
        Invalidate(TRUE);
    }
    return previous;
}

void CColorWheelPicker::SetHue(int hue)
{
    // Only the low byte is kept, so 256 is stored as 0.
    m_hue = static_cast<BYTE>(hue);
    if (m_geometry.size > 0)
        m_ringMarker = HueMarkerPosition(m_geometry, m_hue);
    UpdateAfterHueChange();
}

// Reads the hue back from the marker's pixel, so it can differ slightly from m_hue: a ring of
// radius 15 is only about 94 pixels round and cannot separate 256 hues.
int CColorWheelPicker::GetMarkerHue() const
{
    return HueAtPoint(m_geometry, m_ringMarker.x, m_ringMarker.y);
}

void CColorWheelPicker::UpdateAfterHueChange()
{
    if (m_hWnd == nullptr)
        return;
    RenderSquare();
    BuildDisplayCopy();
    // A dithered display gets a new palette with each copy, which affects the ring's pixels too,
    // so the whole picture is repainted. Otherwise only the square has changed.
    if (m_palette != nullptr) {
        CRect all(0, 0, m_geometry.size, m_geometry.size);
        InvalidateRect(&all, FALSE);
    } else {
        InvalidateRect(&m_geometry.square, FALSE);
    }
}

// Reporting the background as erased avoids a flash before OnPaint draws the picture over it.
BOOL CColorWheelPicker::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

// XOR drawing makes a second call at the same place restore the pixels, which is how DragStep
// removes a marker without repainting. The null brush leaves the inside untouched.
void CColorWheelPicker::DrawMarker(CDC* dc, POINT at)
{
    const int oldMode = dc->SetROP2(R2_XORPEN);
    HGDIOBJ oldPen = SelectObject(dc->GetSafeHdc(), GetStockObject(WHITE_PEN));
    HGDIOBJ oldBrush = SelectObject(dc->GetSafeHdc(), GetStockObject(NULL_BRUSH));
    dc->Ellipse(at.x - 5, at.y - 5, at.x + 5, at.y + 5);
    SelectObject(dc->GetSafeHdc(), oldBrush);
    SelectObject(dc->GetSafeHdc(), oldPen);
    dc->SetROP2(oldMode);
}

void CColorWheelPicker::OnPaint()
{
    // Constructed before the early return because it validates the update region; without it
    // Windows would keep sending WM_PAINT.
    CPaintDC dc(this);
    if (m_display == nullptr)
        return;
    CPalette* oldPalette = nullptr;
    if (m_palette != nullptr) {
        oldPalette = dc.SelectPalette(m_palette, TRUE);
        dc.RealizePalette();
    }
    {
        vdibcore::DibView view(m_display, kUnit);
        if (view) {
            const int width = static_cast<int>(view.width());
            const int height = static_cast<int>(view.height());
            StretchDIBits(dc.GetSafeHdc(), 0, 0, width, height, 0, 0, width, height, view.pixels(),
                          reinterpret_cast<const BITMAPINFO*>(view.data()), DIB_RGB_COLORS,
                          SRCCOPY);
        }
    }
    // The markers must follow the picture, since they are XORed onto fresh pixels.
    DrawMarker(&dc, m_ringMarker);
    DrawMarker(&dc, m_squareMarker);
    if (m_palette != nullptr)
        dc.SelectPalette(oldPalette, TRUE);
}

// Compares squared distances, both limits included: radius 15 accepts 25 to 625, which is 5 to 25
// pixels from the centre.
bool CColorWheelPicker::InRing(CPoint point) const
{
    const int dx = point.x - m_geometry.centreX;
    const int dy = point.y - m_geometry.centreY;
    const int d = dx * dx + dy * dy;
    const int inner = (m_geometry.radius - 10) * (m_geometry.radius - 10);
    const int outer = (m_geometry.radius + 10) * (m_geometry.radius + 10);
    return d >= inner && d <= outer;
}

bool CColorWheelPicker::InSquare(CPoint point) const
{
    return ::PtInRect(&m_geometry.square, point) != FALSE;
}

// The drag mode is 0 when idle, 1 for the ring, 2 for the square and 3 for a right-button drag. A
// press moves the marker at once through DragStep, and one made during another drag goes to the
// base class.
void CColorWheelPicker::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (m_dragMode == 0 && m_geometry.size > 0) {
        m_press = point;
        if (InRing(point))
            m_dragMode = 1;
        else if (InSquare(point))
            m_dragMode = 2;
        if (m_dragMode != 0) {
            SetCapture();
            DragStep(point);
            return;
        }
    }
    CWnd::OnLButtonDown(nFlags, point);
}

// A quick second press is a press like the first.
void CColorWheelPicker::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    OnLButtonDown(nFlags, point);
}

void CColorWheelPicker::DragStep(CPoint point)
{
    // Shift locks the drag to the horizontal or vertical line through the press point, whichever
    // the mouse has followed further. From a press at (10, 10), the point (30, 4) becomes (30,
    // 10).
    if (::GetKeyState(VK_SHIFT) < 0) {
        if (std::abs(point.x - m_press.x) >= std::abs(point.y - m_press.y))
            point.y = m_press.y;
        else
            point.x = m_press.x;
    }
    POINT next{};
    if (m_dragMode == 1) {
        const int dx = point.x - m_geometry.centreX;
        const int dy = point.y - m_geometry.centreY;
        // The centre has no direction, so the marker stays where it is.
        if (dx == 0 && dy == 0)
            return;
        // The mouse may be at any distance from the ring; only its angle counts, and the marker is
        // put back on the circle.
        const double phi = std::atan2(static_cast<double>(dx), static_cast<double>(dy));
        next = POINT{m_geometry.centreX + RoundHalfUp(m_geometry.radius * std::sin(phi)),
                     m_geometry.centreY + RoundHalfUp(m_geometry.radius * std::cos(phi))};
        if (next.x == m_ringMarker.x && next.y == m_ringMarker.y)
            return;
    } else {
        // The rectangle's right and bottom are exclusive, so the limits stop one pixel short of
        // them.
        next = POINT{std::clamp<int>(point.x, m_geometry.square.left, m_geometry.square.right - 1),
                     std::clamp<int>(point.y, m_geometry.square.top, m_geometry.square.bottom - 1)};
        if (next.x == m_squareMarker.x && next.y == m_squareMarker.y)
            return;
    }
    POINT& marker = m_dragMode == 1 ? m_ringMarker : m_squareMarker;
    {
        CClientDC dc(this);
        // Erases the old marker, which has to happen before its position is overwritten.
        DrawMarker(&dc, marker);
        marker = next;
        DrawMarker(&dc, marker);
    }
    Report();
}

// Takes the colour from the marker pixels, so what is posted matches what is shown. It runs for
// each marker move and once more on release.
void CColorWheelPicker::Report()
{
    const int hue = HueAtPoint(m_geometry, m_ringMarker.x, m_ringMarker.y);
    int saturation = 0, lightness = 0;
    SquareValuesAt(m_geometry, m_squareMarker, &saturation, &lightness);
    // Compared before m_hue is overwritten, so that the square is rendered again only when the hue
    // really changes.
    const bool hueMoved = hue != m_hue;
    m_hue = static_cast<BYTE>(hue);
    m_saturation = static_cast<BYTE>(std::clamp(saturation, 0, 255));
    m_lightness = static_cast<BYTE>(std::clamp(lightness, 0, 255));
    HslToRgb(m_hue, m_saturation, m_lightness, &m_red, &m_green, &m_blue);
    if (m_dragMode == 1 && hueMoved)
        UpdateAfterHueChange();
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_COLOR_PICKED, reinterpret_cast<WPARAM>(m_hWnd), GetColor());
}

void CColorWheelPicker::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_dragMode == 1 || m_dragMode == 2) {
        DragStep(point);
        return;
    }
    if (m_dragMode == 3) {
        POINT screen = point;
        ClientToScreen(&screen);
        CColorRadio::ShowDropCursor(screen);
        return;
    }
    CWnd::OnMouseMove(nFlags, point);
}

void CColorWheelPicker::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (m_dragMode == 1 || m_dragMode == 2) {
        ::ReleaseCapture();
        // Report has to run before the mode is cleared, because it redraws the square only in mode
        // 1.
        Report();
        m_dragMode = 0;
        return;
    }
    CWnd::OnLButtonUp(nFlags, point);
}

// The drag may start anywhere in the window, not just on the ring or square, since it carries the
// current colour and not the one under the mouse.
void CColorWheelPicker::OnRButtonDown(UINT nFlags, CPoint point)
{
    if (m_dragMode == 0) {
        SetCapture();
        m_dragMode = 3;
        return;
    }
    CWnd::OnRButtonDown(nFlags, point);
}

void CColorWheelPicker::OnRButtonUp(UINT nFlags, CPoint point)
{
    if (m_dragMode == 3) {
        m_dragMode = 0;
        ::ReleaseCapture();
        POINT screen = point;
        ClientToScreen(&screen);
        // Without an accepting radio under the mouse the drop has no effect.
        if (CColorRadio* target = CColorRadio::AcceptingRadioAt(screen))
            target->PostMessage(WM_COLOR_DROPPED, GetColor(), 0);
        return;
    }
    CWnd::OnRButtonUp(nFlags, point);
}

BOOL CColorWheelPicker::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    // Mode 3 is left out so that the eyedropper does not replace the drop cursor set in
    // OnMouseMove.
    if (nHitTest == HTCLIENT && m_dragMode != 3) {
        POINT p{};
        ::GetCursorPos(&p);
        ScreenToClient(&p);
        if (InRing(p) || InSquare(p)) {
            ::SetCursor(LoadModuleCursor(IDC_COMMON_UI_EYEDROPPER));
            return TRUE;
        }
    }
    return CWnd::OnSetCursor(pWnd, nHitTest, message);
}
