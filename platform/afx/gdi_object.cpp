// The GDI object wrappers over the GDI room's object calls, with the thread's temporary objects
// for handles that have no object of their own.

#include <afxwin.h>

#include "afx/handle_maps.h"

namespace {

using PermanentObjects = kinemo::afx::PermanentHandleMap<HGDIOBJ, CGdiObject>;
using TemporaryObjects = kinemo::afx::TemporaryHandleMap<HGDIOBJ, CGdiObject>;

// The class built here has to match the handle's type, because the typed FromHandle methods
// downcast the result without a check. Types with no case of their own, and the 0 that
// GetObjectType gives for an invalid handle, become a plain CGdiObject.
CGdiObject* NewObjectOfType(UINT type)
{
    switch (type) {
    case OBJ_PEN:
    case OBJ_EXTPEN:
        return new CPen;
    case OBJ_BRUSH:
        return new CBrush;
    case OBJ_FONT:
        return new CFont;
    case OBJ_BITMAP:
        return new CBitmap;
    case OBJ_PAL:
        return new CPalette;
    case OBJ_REGION:
        return new CRgn;
    default:
        return new CGdiObject;
    }
}

// Recognises a stock object by comparing the handle with what GetStockObject returns for the
// indexes from WHITE_BRUSH to DC_PEN. The range has a gap, so null results are skipped.
bool IsStockObject(HGDIOBJ handle)
{
    for (int index = WHITE_BRUSH; index <= DC_PEN; ++index)
        if (HGDIOBJ stock = ::GetStockObject(index); stock && stock == handle)
            return true;
    return false;
}

// The screen's DC for the length of a scope, when the caller gives none.
class MeasuringDC
{
  public:
    // Uses the caller's attribute DC when there is one and borrows the screen's otherwise. m_dc
    // can still be null if GetDC fails, so users of get() have to test it.
    explicit MeasuringDC(CDC* pDC) : m_dc(pDC ? pDC->m_hAttribDC : nullptr)
    {
        if (!m_dc)
            m_dc = m_screen = ::GetDC(nullptr);
    }
    ~MeasuringDC()
    {
        // m_screen is set only when the DC was borrowed here, so a caller's DC is never released.
        if (m_screen)
            ::ReleaseDC(nullptr, m_screen);
    }
    // A copy would release the same screen DC a second time.
    MeasuringDC(const MeasuringDC&) = delete;
    MeasuringDC& operator=(const MeasuringDC&) = delete;
    HDC get() const { return m_dc; }

  private:
    HDC m_dc;
    HDC m_screen = nullptr;
};

} // namespace

// IMPLEMENT_DYNCREATE also lets the class be created through its runtime class; IMPLEMENT_DYNAMIC
// gives type information alone.
IMPLEMENT_DYNCREATE(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNCREATE(CPalette, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)

CGdiObject::~CGdiObject()
{
    // A wrapper owns its handle, so destroying it destroys the GDI object too. Call Detach first
    // if the handle has to outlive the wrapper.
    DeleteObject();
}

// Takes ownership of the handle and registers the wrapper, so that FromHandle finds this same
// object again. A null handle is refused, which is how the Create methods report failure: a GDI
// call that fails returns null, and Attach turns that into FALSE. A wrapper that already holds a
// handle keeps it.
BOOL CGdiObject::Attach(HGDIOBJ hObject)
{
    if (hObject == nullptr || m_hObject != nullptr)
        return FALSE;
    m_hObject = hObject;
    PermanentObjects::Add(hObject, this, true);
    return TRUE;
}

// Hands ownership back to the caller and drops the map entry, leaving the wrapper empty and ready
// for another Attach. Returns null if there was no handle.
HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ hObject = m_hObject;
    m_hObject = nullptr;
    if (hObject)
        PermanentObjects::Remove(hObject, this);
    return hObject;
}

BOOL CGdiObject::DeleteObject()
{
    if (m_hObject == nullptr)
        return FALSE;
    // Detaching comes first because GDI may reuse a freed handle value, and a stale map entry
    // would then lead FromHandle to the wrong wrapper. It also means the wrapper is empty
    // afterwards even when the GDI call fails.
    HGDIOBJ hObject = Detach();
    // Stock objects belong to the system.
    if (IsStockObject(hObject))
        return TRUE;
    return ::DeleteObject(hObject);
}

// Returns the number of bytes written, or 0 without a handle. GetLogPen, GetLogBrush, GetLogFont,
// GetBitmap and GetEntryCount go through here.
int CGdiObject::GetObject(int nCount, LPVOID lpObject) const
{
    if (m_hObject == nullptr)
        return 0;
    return ::GetObject(m_hObject, nCount, lpObject);
}

UINT CGdiObject::GetObjectType() const
{
    if (m_hObject == nullptr)
        return 0;
    return ::GetObjectType(m_hObject);
}

BOOL CGdiObject::CreateStockObject(int nIndex)
{
    if (m_hObject != nullptr)
        return FALSE;
    // The wrapper holds a shared system handle here; DeleteObject recognises it later and lets go
    // of it without freeing it. An index with no stock object gives null, and so FALSE.
    return Attach(::GetStockObject(nIndex));
}

BOOL CGdiObject::UnrealizeObject()
{
    return m_hObject != nullptr && ::UnrealizeObject(m_hObject);
}

// The permanent map is asked first, so a handle with a wrapper of its own yields that very object.
// Otherwise the result is a temporary that lasts until DeleteTempMap, so callers must not store
// the pointer.
CGdiObject* PASCAL CGdiObject::FromHandle(HGDIOBJ hObject)
{
    if (!hObject)
        return nullptr;
    if (CGdiObject* permanent = PermanentObjects::Find(hObject))
        return permanent;
    return TemporaryObjects::Find(hObject, [hObject] {
        CGdiObject* temporary = NewObjectOfType(::GetObjectType(hObject));
        // The handle is set directly because Attach would enter the temporary in the permanent
        // map.
        temporary->m_hObject = hObject;
        return temporary;
    });
}

void PASCAL CGdiObject::DeleteTempMap()
{
    // Detaching empties the temporary, so its destructor finds no handle to delete and the GDI
    // object, which belongs to someone else, survives.
    TemporaryObjects::DeleteAll([](CGdiObject& object) { object.Detach(); });
}

// ---- Pens ---------------------------------------------------------------------------------------

CPen::CPen(int nPenStyle, int nWidth, COLORREF crColor)
{
    // A constructor cannot return FALSE, so failure becomes a resource exception. The CBrush
    // constructors do the same.
    if (!CreatePen(nPenStyle, nWidth, crColor))
        AfxThrowResourceException();
}

CPen* PASCAL CPen::FromHandle(HPEN hPen)
{
    // The cast is unchecked: the handle must really be a pen. The same rule holds for the typed
    // FromHandle methods of the other classes below.
    return static_cast<CPen*>(CGdiObject::FromHandle(hPen));
}

BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor)
{
    // Tested before GDI is called, because Attach would refuse a second handle and the new pen
    // would be left without an owner. The other Create methods check first for the same reason;
    // call DeleteObject before reusing a wrapper.
    if (m_hObject != nullptr)
        return FALSE;
    return Attach(::CreatePen(nPenStyle, nWidth, crColor));
}

BOOL CPen::CreatePenIndirect(const LOGPEN* lpLogPen)
{
    if (m_hObject != nullptr || !lpLogPen)
        return FALSE;
    return Attach(::CreatePenIndirect(lpLogPen));
}

int CPen::GetLogPen(LOGPEN* pLogPen) const
{
    return GetObject(sizeof(LOGPEN), pLogPen);
}

// ---- Brushes ------------------------------------------------------------------------------------

CBrush::CBrush(COLORREF crColor)
{
    if (!CreateSolidBrush(crColor))
        AfxThrowResourceException();
}

CBrush::CBrush(int nIndex, COLORREF crColor)
{
    if (!CreateHatchBrush(nIndex, crColor))
        AfxThrowResourceException();
}

CBrush::CBrush(CBitmap* pBitmap)
{
    if (!CreatePatternBrush(pBitmap))
        AfxThrowResourceException();
}

CBrush* PASCAL CBrush::FromHandle(HBRUSH hBrush)
{
    return static_cast<CBrush*>(CGdiObject::FromHandle(hBrush));
}

BOOL CBrush::CreateSolidBrush(COLORREF crColor)
{
    if (m_hObject != nullptr)
        return FALSE;
    return Attach(::CreateSolidBrush(crColor));
}

BOOL CBrush::CreateHatchBrush(int nIndex, COLORREF crColor)
{
    if (m_hObject != nullptr)
        return FALSE;
    return Attach(::CreateHatchBrush(nIndex, crColor));
}

BOOL CBrush::CreatePatternBrush(CBitmap* pBitmap)
{
    // A bitmap wrapper without a handle is refused like a null pointer. The brush merely reads the
    // bitmap's handle, which stays with pBitmap.
    if (m_hObject != nullptr || !pBitmap || !pBitmap->m_hObject)
        return FALSE;
    return Attach(::CreatePatternBrush(static_cast<HBITMAP>(pBitmap->m_hObject)));
}

BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* lpLogBrush)
{
    if (m_hObject != nullptr || !lpLogBrush)
        return FALSE;
    return Attach(::CreateBrushIndirect(lpLogBrush));
}

BOOL CBrush::CreateDIBPatternBrush(const void* lpPackedDIB, UINT nUsage)
{
    if (m_hObject != nullptr || !lpPackedDIB)
        return FALSE;
    // A packed DIB is one block of memory: the header, directly followed by the colour table and
    // the pixels. nUsage says whether that table holds RGB values or palette indexes.
    return Attach(::CreateDIBPatternBrushPt(lpPackedDIB, nUsage));
}

BOOL CBrush::CreateSysColorBrush(int nIndex)
{
    // Copies the colour as it is now into a brush of its own, so a later change of the system
    // colours does not reach it.
    return CreateSolidBrush(::GetSysColor(nIndex));
}

int CBrush::GetLogBrush(LOGBRUSH* pLogBrush) const
{
    return GetObject(sizeof(LOGBRUSH), pLogBrush);
}

// ---- Fonts --------------------------------------------------------------------------------------

CFont* PASCAL CFont::FromHandle(HFONT hFont)
{
    return static_cast<CFont*>(CGdiObject::FromHandle(hFont));
}

BOOL CFont::CreateFontIndirect(const LOGFONT* lpLogFont)
{
    if (m_hObject != nullptr || !lpLogFont)
        return FALSE;
    return Attach(::CreateFontIndirectA(lpLogFont));
}

BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight,
                       BYTE bItalic, BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet,
                       BYTE nOutPrecision, BYTE nClipPrecision, BYTE nQuality, BYTE nPitchAndFamily,
                       LPCSTR lpszFacename)
{
    if (m_hObject != nullptr)
        return FALSE;
    return Attach(::CreateFontA(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic,
                                bUnderline, cStrikeOut, nCharSet, nOutPrecision, nClipPrecision,
                                nQuality, nPitchAndFamily, lpszFacename));
}

// nPointSize is in tenths of a point, so 120 asks for 12 points. It travels in lfHeight, which
// CreatePointFontIndirect then converts into a real height.
BOOL CFont::CreatePointFont(int nPointSize, LPCSTR lpszFaceName, CDC* pDC)
{
    LOGFONT logFont{};
    // The zeroed structure would otherwise ask for ANSI_CHARSET, whose value is 0.
    logFont.lfCharSet = DEFAULT_CHARSET;
    logFont.lfHeight = nPointSize;
    if (lpszFaceName) {
        size_t length = 0;
        // Stops at 31 characters, one less than LF_FACESIZE, so the zeroed last element remains as
        // the terminator of a longer name.
        while (length + 1 < LF_FACESIZE && lpszFaceName[length])
            ++length;
        for (size_t i = 0; i < length; ++i)
            logFont.lfFaceName[i] = lpszFaceName[i];
    }
    return CreatePointFontIndirect(&logFont, pDC);
}

// Reads lfHeight as tenths of a point, not as logical units, and works on a copy so the caller's
// structure stays unchanged.
BOOL CFont::CreatePointFontIndirect(const LOGFONT* lpLogFont, CDC* pDC)
{
    if (!lpLogFont)
        return FALSE;
    MeasuringDC dc(pDC);
    LOGFONT logFont = *lpLogFont;
    // Tenths of a point to device pixels, then to the DC's logical units; a negative height
    // asks for the character height rather than the cell's.
    int dpi = dc.get() ? ::GetDeviceCaps(dc.get(), LOGPIXELSY) : 96;
    // There are 72 points to the inch, hence 720 tenths: 120 at 96 dpi is 120 * 96 / 720 = 16
    // pixels. Two points are converted rather than one so that the DC's origin cancels out in the
    // subtraction below.
    POINT points[2] = {{0, 0}, {0, ::MulDiv(lpLogFont->lfHeight, dpi, 720)}};
    if (dc.get())
        ::DPtoLP(dc.get(), points, 2);
    int height = points[1].y - points[0].y;
    // The difference comes out negative in mapping modes whose y axis points up, and for a
    // negative input height. Taking the absolute value first makes the result negative in those
    // cases too; the 16 pixels above become -16 in MM_TEXT.
    logFont.lfHeight = -(height < 0 ? -height : height);
    return CreateFontIndirect(&logFont);
}

int CFont::GetLogFont(LOGFONT* pLogFont) const
{
    return GetObject(sizeof(LOGFONT), pLogFont);
}

// ---- Bitmaps ------------------------------------------------------------------------------------

CBitmap* PASCAL CBitmap::FromHandle(HBITMAP hBitmap)
{
    return static_cast<CBitmap*>(CGdiObject::FromHandle(hBitmap));
}

BOOL CBitmap::LoadBitmap(LPCSTR lpszResourceName)
{
    if (m_hObject != nullptr || !lpszResourceName)
        return FALSE;
    return Attach(::LoadBitmapA(AfxGetResourceHandle(), lpszResourceName));
}

BOOL CBitmap::LoadBitmap(UINT nIDResource)
{
    // The id travels inside the pointer value, so id 0 becomes a null name and the other overload
    // returns FALSE.
    return LoadBitmap(MAKEINTRESOURCEA(nIDResource));
}

BOOL CBitmap::CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount,
                           const void* lpBits)
{
    if (m_hObject != nullptr)
        return FALSE;
    return Attach(::CreateBitmap(nWidth, nHeight, nPlanes, nBitcount, lpBits));
}

BOOL CBitmap::CreateBitmapIndirect(const BITMAP* lpBitmap)
{
    if (m_hObject != nullptr || !lpBitmap)
        return FALSE;
    return Attach(::CreateBitmapIndirect(lpBitmap));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight)
{
    if (m_hObject != nullptr || !pDC)
        return FALSE;
    // The format follows the DC given. A fresh memory DC holds a monochrome bitmap, so passing one
    // yields a monochrome result; pass the window or screen DC for colour.
    return Attach(::CreateCompatibleBitmap(pDC->m_hDC, nWidth, nHeight));
}

BOOL CBitmap::CreateDiscardableBitmap(CDC* pDC, int nWidth, int nHeight)
{
    // Makes an ordinary compatible bitmap, so the contents are not discarded.
    return CreateCompatibleBitmap(pDC, nWidth, nHeight);
}

int CBitmap::GetBitmap(BITMAP* pBitMap) const
{
    return GetObject(sizeof(BITMAP), pBitMap);
}

DWORD CBitmap::GetBitmapBits(DWORD dwCount, LPVOID lpBits) const
{
    if (m_hObject == nullptr)
        return 0;
    // Returns the number of bytes copied. The count is narrowed to LONG, so it has to stay within
    // 2147483647.
    return (DWORD)::GetBitmapBits(static_cast<HBITMAP>(m_hObject), (LONG)dwCount, lpBits);
}

DWORD CBitmap::SetBitmapBits(DWORD dwCount, const void* lpBits)
{
    if (m_hObject == nullptr)
        return 0;
    return (DWORD)::SetBitmapBits(static_cast<HBITMAP>(m_hObject), dwCount, lpBits);
}

// This is the size stored with SetBitmapDimensionEx, in tenths of a millimetre, not the size in
// pixels; GetBitmap gives that. Without a handle the result stays 0 by 0.
SIZE CBitmap::GetBitmapDimension() const
{
    SIZE size{0, 0};
    if (m_hObject != nullptr)
        ::GetBitmapDimensionEx(static_cast<HBITMAP>(m_hObject), &size);
    return size;
}

// ---- Palettes -----------------------------------------------------------------------------------

BOOL CPalette::CreatePalette(const LOGPALETTE* lpLogPalette)
{
    if (m_hObject != nullptr)
        return FALSE;
    return Attach(::CreatePalette(lpLogPalette));
}

int CPalette::GetEntryCount() const
{
    // For a palette, GetObject writes a 16-bit entry count, so the buffer must be a WORD. A
    // different number of bytes returned means failure and counts as 0 entries.
    WORD count = 0;
    if (GetObject(sizeof count, &count) != sizeof count)
        return 0;
    return count;
}

UINT CPalette::GetPaletteEntries(UINT nStartIndex, UINT nNumEntries,
                                 LPPALETTEENTRY lpPaletteColors) const
{
    if (m_hObject == nullptr)
        return 0;
    return ::GetPaletteEntries(static_cast<HPALETTE>(m_hObject), nStartIndex, nNumEntries,
                               lpPaletteColors);
}

UINT CPalette::SetPaletteEntries(UINT nStartIndex, UINT nNumEntries,
                                 const PALETTEENTRY* lpPaletteColors)
{
    if (m_hObject == nullptr)
        return 0;
    return ::SetPaletteEntries(static_cast<HPALETTE>(m_hObject), nStartIndex, nNumEntries,
                               lpPaletteColors);
}

CPalette* PASCAL CPalette::FromHandle(HPALETTE hPalette)
{
    return static_cast<CPalette*>(CGdiObject::FromHandle(hPalette));
}

BOOL CPalette::CreateHalftonePalette(CDC* pDC)
{
    if (m_hObject != nullptr)
        return FALSE;
    // Unlike CreateCompatibleBitmap, a null pDC is accepted and passed on as a null DC.
    return Attach(::CreateHalftonePalette(pDC ? pDC->m_hDC : nullptr));
}

BOOL CPalette::ResizePalette(UINT nNumEntries)
{
    return m_hObject != nullptr && ::ResizePalette(static_cast<HPALETTE>(m_hObject), nNumEntries);
}

UINT CPalette::GetNearestPaletteIndex(COLORREF crColor) const
{
    // 0 is a valid palette index, so a missing palette is reported as CLR_INVALID, the value GDI
    // itself uses for failure.
    if (m_hObject == nullptr)
        return CLR_INVALID;
    return ::GetNearestPaletteIndex(static_cast<HPALETTE>(m_hObject), crColor);
}

// ---- Regions ------------------------------------------------------------------------------------

CRgn* PASCAL CRgn::FromHandle(HRGN hRgn)
{
    return static_cast<CRgn*>(CGdiObject::FromHandle(hRgn));
}

BOOL CRgn::CreateRectRgn(int x1, int y1, int x2, int y2)
{
    if (m_hObject != nullptr)
        return FALSE;
    // The right and bottom edges are excluded: a region from (0, 0) to (10, 10) contains (9, 9)
    // but not (10, 10).
    return Attach(::CreateRectRgn(x1, y1, x2, y2));
}

BOOL CRgn::CreateRectRgnIndirect(LPCRECT lpRect)
{
    if (m_hObject != nullptr || !lpRect)
        return FALSE;
    return Attach(::CreateRectRgnIndirect(lpRect));
}

BOOL CRgn::CreateEllipticRgn(int x1, int y1, int x2, int y2)
{
    if (m_hObject != nullptr)
        return FALSE;
    return Attach(::CreateEllipticRgn(x1, y1, x2, y2));
}

BOOL CRgn::CreateEllipticRgnIndirect(LPCRECT lpRect)
{
    if (m_hObject != nullptr || !lpRect)
        return FALSE;
    return Attach(::CreateEllipticRgnIndirect(lpRect));
}

BOOL CRgn::CreateRoundRectRgn(int x1, int y1, int x2, int y2, int x3, int y3)
{
    if (m_hObject != nullptr)
        return FALSE;
    // x3 and y3 are the width and height of the ellipse that rounds the corners, not its radii.
    return Attach(::CreateRoundRectRgn(x1, y1, x2, y2, x3, y3));
}

BOOL CRgn::CreatePolygonRgn(const POINT* lpPoints, int nCount, int nMode)
{
    if (m_hObject != nullptr || !lpPoints || nCount <= 0)
        return FALSE;
    return Attach(::CreatePolygonRgn(lpPoints, nCount, nMode));
}

// nCount is the number of polygons, not of points. lpPolyCounts needs that many entries and
// lpPoints their sum: counts of 4 and 3 read 7 points.
BOOL CRgn::CreatePolyPolygonRgn(const POINT* lpPoints, const INT* lpPolyCounts, int nCount,
                                int nPolyFillMode)
{
    if (m_hObject != nullptr || !lpPoints || !lpPolyCounts || nCount <= 0)
        return FALSE;
    return Attach(::CreatePolyPolygonRgn(lpPoints, lpPolyCounts, nCount, nPolyFillMode));
}

BOOL CRgn::CreateFromData(const void* lpXForm, int nCount, const RGNDATA* pRgnData)
{
    // nCount is the size of the data in bytes, as returned by GetRegionData. lpXForm is not tested
    // because null is allowed and means no transformation.
    if (m_hObject != nullptr || !pRgnData || nCount <= 0)
        return FALSE;
    return Attach(::ExtCreateRegion(lpXForm, (DWORD)nCount, pRgnData));
}

// Writes the result into this wrapper's existing region, so one must have been created beforehand,
// if only an empty one. The return value is the kind of region that results, or ERROR when an
// operand is missing.
int CRgn::CombineRgn(const CRgn* pRgn1, const CRgn* pRgn2, int nCombineMode)
{
    if (m_hObject == nullptr || !pRgn1 || !pRgn1->m_hObject)
        return ERROR;
    HRGN second = nullptr;
    // RGN_COPY uses just the first source, so pRgn2 is ignored and may be null, as CopyRgn relies
    // on.
    if (nCombineMode != RGN_COPY) {
        if (!pRgn2 || !pRgn2->m_hObject)
            return ERROR;
        second = static_cast<HRGN>(pRgn2->m_hObject);
    }
    return ::CombineRgn(static_cast<HRGN>(m_hObject), static_cast<HRGN>(pRgn1->m_hObject), second,
                        nCombineMode);
}

int CRgn::CopyRgn(const CRgn* pRgnSrc)
{
    return CombineRgn(pRgnSrc, nullptr, RGN_COPY);
}

BOOL CRgn::EqualRgn(const CRgn* pRgn) const
{
    // A wrapper without a region equals nothing, not even another empty wrapper.
    if (m_hObject == nullptr || !pRgn || !pRgn->m_hObject)
        return FALSE;
    return ::EqualRgn(static_cast<HRGN>(m_hObject), static_cast<HRGN>(pRgn->m_hObject));
}

int CRgn::OffsetRgn(int x, int y)
{
    if (m_hObject == nullptr)
        return ERROR;
    return ::OffsetRgn(static_cast<HRGN>(m_hObject), x, y);
}

int CRgn::OffsetRgn(POINT point)
{
    return OffsetRgn(point.x, point.y);
}

int CRgn::GetRgnBox(LPRECT lpRect) const
{
    // On this ERROR the caller's rectangle is left untouched, so test the result before reading
    // it.
    if (m_hObject == nullptr || !lpRect)
        return ERROR;
    return ::GetRgnBox(static_cast<HRGN>(m_hObject), lpRect);
}

void CRgn::SetRectRgn(int x1, int y1, int x2, int y2)
{
    // Reshapes the existing region and keeps its handle. Without one, nothing happens and the
    // caller is not told, since there is no return value.
    if (m_hObject != nullptr)
        ::SetRectRgn(static_cast<HRGN>(m_hObject), x1, y1, x2, y2);
}

void CRgn::SetRectRgn(LPCRECT lpRect)
{
    if (lpRect)
        SetRectRgn(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
}

BOOL CRgn::PtInRegion(int x, int y) const
{
    return m_hObject != nullptr && ::PtInRegion(static_cast<HRGN>(m_hObject), x, y);
}

BOOL CRgn::PtInRegion(POINT point) const
{
    return PtInRegion(point.x, point.y);
}

BOOL CRgn::RectInRegion(LPCRECT lpRect) const
{
    // One overlapping part is enough for TRUE; the rectangle need not lie wholly inside.
    return m_hObject != nullptr && lpRect && ::RectInRegion(static_cast<HRGN>(m_hObject), lpRect);
}

int CRgn::GetRegionData(LPRGNDATA lpRgnData, int nCount) const
{
    // A negative count would turn into a huge size in the cast to DWORD, -1 into 4294967295. To
    // size the buffer, call once with a null lpRgnData, which returns the bytes needed, then again
    // with a buffer that large.
    if (m_hObject == nullptr || nCount < 0)
        return 0;
    return (int)::GetRegionData(static_cast<HRGN>(m_hObject), (DWORD)nCount, lpRgnData);
}
