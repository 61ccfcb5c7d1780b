// Device-context wrappers over the GDI room, with the thread's temporary objects for DCs that
// the framework hands to handlers.
#include <afxwin.h>

#include "afx/handle_maps.h"

namespace {

using TemporaryDCs = kinemo::afx::TemporaryHandleMap<HDC, CDC>;

} // namespace

// A CDC carries two handles: drawing and changes of state go to m_hDC, while many of the queries
// read m_hAttribDC. Attach sets both to the same DC and Detach clears both. The three derived
// classes obtain their DC in the constructor and must give it back in their own destructor, before
// the base destructor runs.
IMPLEMENT_DYNCREATE(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

CDC::~CDC()
{
    // A handle still attached here is taken as owned and is deleted. The paint, client and window
    // DCs have detached theirs by now, since those must be ended or released instead.
    if (m_hDC)
        DeleteDC();
}

CDC* PASCAL CDC::FromHandle(HDC hDC)
{
    if (!hDC)
        return nullptr;
    // The wrapper only borrows the DC, so it must be detached before it is destroyed;
    // DeleteTempMap does that.
    return TemporaryDCs::Find(hDC, [hDC] {
        auto* temporary = new CDC;
        temporary->m_hDC = temporary->m_hAttribDC = hDC;
        return temporary;
    });
}

void PASCAL CDC::DeleteTempMap()
{
    // Without the Detach, the destructor would delete DCs that belong to somebody else.
    TemporaryDCs::DeleteAll([](CDC& object) { object.Detach(); });
}

BOOL CDC::Attach(HDC hDC)
{
    // Refusing a second handle keeps the first from being lost. On FALSE the object is unchanged
    // and has not taken over the handle passed in.
    if (!hDC || m_hDC)
        return FALSE;
    m_hDC = m_hAttribDC = hDC;
    return TRUE;
}

HDC CDC::Detach()
{
    HDC dc = m_hDC;
    m_hDC = m_hAttribDC = nullptr;
    return dc;
}

BOOL CDC::CreateCompatibleDC(CDC* pDC)
{
    // With no source DC, GDI makes a memory DC that matches the screen. A new memory DC holds a 1
    // by 1 monochrome bitmap, so a bitmap has to be selected before drawing is of use.
    return Attach(::CreateCompatibleDC(pDC ? pDC->m_hDC : nullptr));
}

BOOL CDC::DeleteDC()
{
    // Detaching first leaves both members null whatever GDI answers, so a second call, or the
    // destructor, finds nothing to delete and the call returns FALSE.
    HDC dc = Detach();
    return dc ? ::DeleteDC(dc) : FALSE;
}

int CDC::SaveDC()
{
    return ::SaveDC(m_hDC);
}

BOOL CDC::RestoreDC(int nSavedDC)
{
    // A positive number is one that SaveDC returned; a negative one counts back from the present
    // state, so -1 restores the latest save. States saved after the restored one are dropped.
    return ::RestoreDC(m_hDC, nSavedDC);
}

HGDIOBJ CDC::SelectObject(HGDIOBJ hObject)
{
    return ::SelectObject(m_hDC, hObject);
}

namespace {

template <class Object> Object* SelectInto(HDC dc, Object* object)
{
    // A wrapper with no GDI object is turned away here, so null means either that nothing was
    // selected or that GDI refused.
    if (!dc || !object || !object->m_hObject)
        return nullptr;
    HGDIOBJ previous = ::SelectObject(dc, object->m_hObject);
    // The cast relies on GDI handing back an object of the same kind as the one selected: a pen
    // for a pen, a font for a font. Callers keep the result to select it again before they destroy
    // their own object.
    return previous ? static_cast<Object*>(CGdiObject::FromHandle(previous)) : nullptr;
}

template <class Object> Object* CurrentObject(HDC dc, UINT type)
{
    // The type code must agree with the template argument, because the cast below is unchecked:
    // OBJ_PEN goes with CPen, OBJ_FONT with CFont.
    HGDIOBJ current = dc ? ::GetCurrentObject(dc, type) : nullptr;
    return current ? static_cast<Object*>(CGdiObject::FromHandle(current)) : nullptr;
}

HRGN RegionOf(const CRgn* region)
{
    // A null wrapper becomes a null handle, which SelectClipRgn takes as a request to remove the
    // clipping.
    return region ? static_cast<HRGN>(region->m_hObject) : nullptr;
}

HBRUSH BrushOf(const CBrush* brush)
{
    return brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr;
}

} // namespace

CPen* CDC::SelectObject(CPen* pPen)
{
    return SelectInto(m_hDC, pPen);
}

CBrush* CDC::SelectObject(CBrush* pBrush)
{
    return SelectInto(m_hDC, pBrush);
}

CFont* CDC::SelectObject(CFont* pFont)
{
    return SelectInto(m_hDC, pFont);
}

CBitmap* CDC::SelectObject(CBitmap* pBitmap)
{
    return SelectInto(m_hDC, pBitmap);
}

int CDC::SelectObject(CRgn* pRgn)
{
    // Unlike the other overloads, this one returns the kind of the resulting clip region, not the
    // object that was selected before. GDI works with a copy, so the caller's region stays free to
    // be changed or deleted. A missing region is an error here, whereas SelectClipRgn accepts one.
    if (!m_hDC || !pRgn || !pRgn->m_hObject)
        return ERROR;
    return ::SelectClipRgn(m_hDC, RegionOf(pRgn));
}

CGdiObject* CDC::SelectStockObject(int nIndex)
{
    // Stock objects belong to the system, so the caller has nothing to delete afterwards.
    HGDIOBJ stock = ::GetStockObject(nIndex);
    if (!m_hDC || !stock)
        return nullptr;
    HGDIOBJ previous = ::SelectObject(m_hDC, stock);
    return previous ? CGdiObject::FromHandle(previous) : nullptr;
}

CPalette* CDC::SelectPalette(CPalette* pPalette, BOOL bForceBackground)
{
    if (!m_hDC || !pPalette || !pPalette->m_hObject)
        return nullptr;
    // This only ties the palette to the DC; its colours are mapped to the device when
    // RealizePalette is called.
    HPALETTE previous = ::SelectPalette(m_hDC, *pPalette, bForceBackground);
    return previous ? CPalette::FromHandle(previous) : nullptr;
}

UINT CDC::RealizePalette()
{
    return ::RealizePalette(m_hDC);
}

CPen* CDC::GetCurrentPen() const
{
    return CurrentObject<CPen>(m_hDC, OBJ_PEN);
}

CBrush* CDC::GetCurrentBrush() const
{
    return CurrentObject<CBrush>(m_hDC, OBJ_BRUSH);
}

CFont* CDC::GetCurrentFont() const
{
    return CurrentObject<CFont>(m_hDC, OBJ_FONT);
}

CBitmap* CDC::GetCurrentBitmap() const
{
    return CurrentObject<CBitmap>(m_hDC, OBJ_BITMAP);
}

CPalette* CDC::GetCurrentPalette() const
{
    return CurrentObject<CPalette>(m_hDC, OBJ_PAL);
}

COLORREF CDC::GetTextColor() const
{
    return ::GetTextColor(m_hAttribDC);
}

COLORREF CDC::GetBkColor() const
{
    return ::GetBkColor(m_hAttribDC);
}

int CDC::GetBkMode() const
{
    return ::GetBkMode(m_hAttribDC);
}

int CDC::SetROP2(int nDrawMode)
{
    return ::SetROP2(m_hDC, nDrawMode);
}

int CDC::GetROP2() const
{
    return ::GetROP2(m_hAttribDC);
}

int CDC::SetPolyFillMode(int nPolyFillMode)
{
    return ::SetPolyFillMode(m_hDC, nPolyFillMode);
}

int CDC::SetStretchBltMode(int nStretchMode)
{
    return ::SetStretchBltMode(m_hDC, nStretchMode);
}

UINT CDC::SetTextAlign(UINT nFlags)
{
    return ::SetTextAlign(m_hDC, nFlags);
}

CPoint CDC::SetBrushOrg(int x, int y)
{
    // The zeroed point is what the caller gets if GDI fails. The other origin methods and MoveTo
    // work in the same way.
    POINT previous{};
    ::SetBrushOrgEx(m_hDC, x, y, &previous);
    return CPoint(previous);
}

int CDC::SetMapMode(int nMapMode)
{
    return ::SetMapMode(m_hDC, nMapMode);
}

int CDC::GetMapMode() const
{
    return ::GetMapMode(m_hAttribDC);
}

CPoint CDC::SetViewportOrg(int x, int y)
{
    POINT previous{};
    ::SetViewportOrgEx(m_hDC, x, y, &previous);
    return CPoint(previous);
}

CPoint CDC::GetViewportOrg() const
{
    POINT origin{};
    ::GetViewportOrgEx(m_hAttribDC, &origin);
    return CPoint(origin);
}

CPoint CDC::OffsetViewportOrg(int nWidth, int nHeight)
{
    POINT previous{};
    ::OffsetViewportOrgEx(m_hDC, nWidth, nHeight, &previous);
    return CPoint(previous);
}

CPoint CDC::SetWindowOrg(int x, int y)
{
    POINT previous{};
    ::SetWindowOrgEx(m_hDC, x, y, &previous);
    return CPoint(previous);
}

CPoint CDC::GetWindowOrg() const
{
    POINT origin{};
    ::GetWindowOrgEx(m_hAttribDC, &origin);
    return CPoint(origin);
}

void CDC::LPtoDP(LPPOINT lpPoints, int nCount) const
{
    ::LPtoDP(m_hAttribDC, lpPoints, nCount);
}

// A RECT is laid out as two points, left-top and right-bottom, hence the count of 2. The corners
// are converted one by one and not put in order afterwards, so in a mapping mode whose y axis
// points up, top and bottom may come out exchanged in size.
void CDC::LPtoDP(LPRECT lpRect) const
{
    ::LPtoDP(m_hAttribDC, reinterpret_cast<LPPOINT>(lpRect), 2);
}

void CDC::DPtoLP(LPPOINT lpPoints, int nCount) const
{
    ::DPtoLP(m_hAttribDC, lpPoints, nCount);
}

void CDC::DPtoLP(LPRECT lpRect) const
{
    ::DPtoLP(m_hAttribDC, reinterpret_cast<LPPOINT>(lpRect), 2);
}

int CDC::GetDeviceCaps(int nIndex) const
{
    return ::GetDeviceCaps(m_hAttribDC, nIndex);
}

BOOL CDC::GetTextMetrics(LPTEXTMETRICA lpMetrics) const
{
    return ::GetTextMetricsA(m_hAttribDC, lpMetrics);
}

CSize CDC::GetTextExtent(LPCSTR lpszString, int nCount) const
{
    SIZE size{0, 0};
    // A null string or a count of zero or less skips the call and measures as 0 by 0.
    if (lpszString && nCount > 0)
        ::GetTextExtentPoint32A(m_hAttribDC, lpszString, nCount, &size);
    return CSize(size);
}

CSize CDC::GetTextExtent(const CString& str) const
{
    return GetTextExtent(str, str.GetLength());
}

BOOL CDC::ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCSTR lpszString, UINT nCount,
                     LPINT lpDxWidths)
{
    return ::ExtTextOutA(m_hDC, x, y, nOptions, lpRect, lpszString, nCount, lpDxWidths);
}

void CDC::FillRect(LPCRECT lpRect, CBrush* pBrush)
{
    ::FillRect(m_hDC, lpRect, BrushOf(pBrush));
}

void CDC::FrameRect(LPCRECT lpRect, CBrush* pBrush)
{
    ::FrameRect(m_hDC, lpRect, BrushOf(pBrush));
}

// Inverting the same rectangle a second time brings the old pixels back.
void CDC::InvertRect(LPCRECT lpRect)
{
    ::InvertRect(m_hDC, lpRect);
}

void CDC::Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight)
{
    // Turns edges into a size: left 10 and right 30 give a width of 20. The rectangle must not be
    // null, as it is read without a test.
    Draw3dRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left,
               lpRect->bottom - lpRect->top, clrTopLeft, clrBottomRight);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight)
{
    // The top and left lines stop one pixel short, so the bottom-right colour owns both shared
    // corners. For a 10 by 5 box at 0,0 the top line covers x 0 to 8 and the left line y 0 to 3;
    // the right line then fills x 9 for y 0 to 4, and the bottom line y 4 for x 0 to 9.
    FillSolidRect(x, y, cx - 1, 1, clrTopLeft);
    FillSolidRect(x, y, 1, cy - 1, clrTopLeft);
    FillSolidRect(x + cx - 1, y, 1, cy, clrBottomRight);
    FillSolidRect(x, y + cy - 1, cx, 1, clrBottomRight);
}

BOOL CDC::DrawEdge(LPRECT lpRect, UINT nEdge, UINT nFlags)
{
    return ::DrawEdge(m_hDC, lpRect, nEdge, nFlags);
}

BOOL CDC::DrawFrameControl(LPRECT lpRect, UINT nType, UINT nState)
{
    return ::DrawFrameControl(m_hDC, lpRect, nType, nState);
}

BOOL CDC::FillRgn(CRgn* pRgn, CBrush* pBrush)
{
    return ::FillRgn(m_hDC, RegionOf(pRgn), BrushOf(pBrush));
}

BOOL CDC::FrameRgn(CRgn* pRgn, CBrush* pBrush, int nWidth, int nHeight)
{
    return ::FrameRgn(m_hDC, RegionOf(pRgn), BrushOf(pBrush), nWidth, nHeight);
}

BOOL CDC::InvertRgn(CRgn* pRgn)
{
    return ::InvertRgn(m_hDC, RegionOf(pRgn));
}

BOOL CDC::PaintRgn(CRgn* pRgn)
{
    return ::PaintRgn(m_hDC, RegionOf(pRgn));
}

int CDC::SelectClipRgn(CRgn* pRgn)
{
    // A null region removes the clipping altogether, so that drawing reaches the whole DC again.
    return ::SelectClipRgn(m_hDC, RegionOf(pRgn));
}

int CDC::IntersectClipRect(int x1, int y1, int x2, int y2)
{
    return ::IntersectClipRect(m_hDC, x1, y1, x2, y2);
}

int CDC::IntersectClipRect(LPCRECT lpRect)
{
    // The clip region can only shrink through this call; to widen it again, restore a saved state
    // or select another region.
    return IntersectClipRect(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
}

int CDC::ExcludeClipRect(int x1, int y1, int x2, int y2)
{
    return ::ExcludeClipRect(m_hDC, x1, y1, x2, y2);
}

int CDC::ExcludeClipRect(LPCRECT lpRect)
{
    return ExcludeClipRect(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
}

BOOL CDC::RectVisible(LPCRECT lpRect) const
{
    return ::RectVisible(m_hDC, lpRect);
}

BOOL CDC::Ellipse(int x1, int y1, int x2, int y2)
{
    return ::Ellipse(m_hDC, x1, y1, x2, y2);
}

BOOL CDC::Ellipse(LPCRECT lpRect)
{
    return ::Ellipse(m_hDC, lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
}

BOOL CDC::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3)
{
    return ::RoundRect(m_hDC, x1, y1, x2, y2, x3, y3);
}

BOOL CDC::Polygon(const POINT* lpPoints, int nCount)
{
    return ::Polygon(m_hDC, lpPoints, nCount);
}

BOOL CDC::Polyline(const POINT* lpPoints, int nCount)
{
    return ::Polyline(m_hDC, lpPoints, nCount);
}

BOOL CDC::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    return ::Arc(m_hDC, x1, y1, x2, y2, x3, y3, x4, y4);
}

BOOL CDC::Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    return ::Pie(m_hDC, x1, y1, x2, y2, x3, y3, x4, y4);
}

BOOL CDC::PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop)
{
    return ::PatBlt(m_hDC, x, y, nWidth, nHeight, dwRop);
}

BOOL CDC::StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc,
                     int nSrcWidth, int nSrcHeight, DWORD dwRop)
{
    return ::StretchBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc,
                        nSrcWidth, nSrcHeight, dwRop);
}

COLORREF CDC::SetTextColor(COLORREF crColor)
{
    return ::SetTextColor(m_hDC, crColor);
}

COLORREF CDC::SetBkColor(COLORREF crColor)
{
    return ::SetBkColor(m_hDC, crColor);
}

int CDC::SetBkMode(int nBkMode)
{
    return ::SetBkMode(m_hDC, nBkMode);
}

BOOL CDC::TextOut(int x, int y, LPCSTR lpszString, int nCount)
{
    return ::TextOutA(m_hDC, x, y, lpszString, nCount);
}

BOOL CDC::TextOut(int x, int y, const CString& str)
{
    return ::TextOutA(m_hDC, x, y, str, str.GetLength());
}

int CDC::DrawText(LPCSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat)
{
    // With DT_CALCRECT nothing is drawn, and the measured size is written back to the rectangle. A
    // count of -1 means that the string ends at its terminator.
    return ::DrawTextA(m_hDC, lpszString, nCount, lpRect, nFormat);
}

int CDC::DrawText(const CString& str, LPRECT lpRect, UINT nFormat)
{
    return ::DrawTextA(m_hDC, str, str.GetLength(), lpRect, nFormat);
}

void CDC::FillRect(LPCRECT lpRect, HBRUSH hBrush)
{
    ::FillRect(m_hDC, lpRect, hBrush);
}

// The null string with a count of zero draws no characters, so only the rectangle is painted,
// without the need for a brush. The old background colour is put back so that later text is not
// affected.
void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr)
{
    // The background colour fills an opaque text rectangle, as the framework does it.
    COLORREF previous = ::SetBkColor(m_hDC, clr);
    ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, lpRect, nullptr, 0, nullptr);
    ::SetBkColor(m_hDC, previous);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr)
{
    // Right and bottom lie just outside the filled area: x 2 with cx 3 gives right 5 and fills
    // columns 2 to 4.
    RECT rect{x, y, x + cx, y + cy};
    FillSolidRect(&rect, clr);
}

// The frame is drawn by XOR, so a second call with the same rectangle erases it.
void CDC::DrawFocusRect(LPCRECT lpRect)
{
    ::DrawFocusRect(m_hDC, lpRect);
}

BOOL CDC::Rectangle(int x1, int y1, int x2, int y2)
{
    return ::Rectangle(m_hDC, x1, y1, x2, y2);
}

BOOL CDC::Rectangle(LPCRECT lpRect)
{
    return ::Rectangle(m_hDC, lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
}

CPoint CDC::MoveTo(int x, int y)
{
    POINT previous{};
    ::MoveToEx(m_hDC, x, y, &previous);
    return CPoint(previous);
}

BOOL CDC::LineTo(int x, int y)
{
    // The end point itself is not drawn, but it becomes the current position, so connected lines
    // do not paint their joints twice.
    return ::LineTo(m_hDC, x, y);
}

COLORREF CDC::SetPixel(int x, int y, COLORREF crColor)
{
    // The result is the colour really set, which may differ from the one asked for if the device
    // cannot show it, or -1 if the point lies outside the clip region.
    return ::SetPixel(m_hDC, x, y, crColor);
}

COLORREF CDC::GetPixel(int x, int y) const
{
    return ::GetPixel(m_hDC, x, y);
}

BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc,
                 DWORD dwRop)
{
    // A null source suits only raster operations that read no source, such as BLACKNESS or
    // PATCOPY.
    return ::BitBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc,
                    dwRop);
}

int CDC::GetClipBox(LPRECT lpRect) const
{
    return ::GetClipBox(m_hDC, lpRect);
}

BOOL CDC::PtVisible(int x, int y) const
{
    return ::PtVisible(m_hDC, x, y);
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd->m_hWnd)
{
    // BeginPaint fills m_ps, which the destructor needs, and marks the window's update region as
    // valid. This object is therefore meant for WM_PAINT handling. The window pointer must not be
    // null, unlike in the two classes below.
    Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC()
{
    ::EndPaint(m_hWnd, &m_ps);
    // EndPaint has already given the DC back, so the handle must be dropped before the base
    // destructor can delete it.
    Detach();
}

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr)
{
    // No window means a null handle, for which GetDC returns the DC of the whole screen.
    Attach(::GetDC(m_hWnd));
}

// Detach does two jobs: it supplies the handle to release and leaves the base destructor nothing
// to delete. The window handle was kept because ReleaseDC needs the same one that GetDC was given.
CClientDC::~CClientDC()
{
    ::ReleaseDC(m_hWnd, Detach());
}

CWindowDC::CWindowDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr)
{
    // This DC covers the title bar and borders too, and its origin is the window's top-left corner
    // instead of the client area's.
    Attach(::GetWindowDC(m_hWnd));
}

CWindowDC::~CWindowDC()
{
    ::ReleaseDC(m_hWnd, Detach());
}
