#pragma once
// The framework's wrappers of GDI objects: CGdiObject owns one object handle and deletes it with
// itself; CPen, CBrush, CFont, CBitmap, CPalette and CRgn create their kind of object. FromHandle
// answers the object that holds a handle, else a temporary one of the right class, deleted when
// the thread is next idle without touching the handle.

#include "afxobj.h"
#include "wingdi.h"

class CDC;

class KINEMO_AFX_EXPORT CGdiObject : public CObject
{
    DECLARE_DYNCREATE(CGdiObject)

  public:
    CGdiObject() = default;
    // Deletes the object it still holds.
    ~CGdiObject() override;

    HGDIOBJ m_hObject = nullptr;

    operator HGDIOBJ() const { return GetSafeHandle(); }
    HGDIOBJ GetSafeHandle() const { return m_hObject; }

    // Holds the handle; FALSE for a null handle or while another is held.
    BOOL Attach(HGDIOBJ hObject);
    // Gives the handle up without deleting it.
    HGDIOBJ Detach();
    // Deletes the held object; FALSE when none is held or the system refuses (the handle is
    // given up either way).
    BOOL DeleteObject();

    int GetObject(int nCount, LPVOID lpObject) const;
    UINT GetObjectType() const;
    // Holds a stock object, which DeleteObject then gives up without deleting.
    BOOL CreateStockObject(int nIndex);
    BOOL UnrealizeObject();
    BOOL operator==(const CGdiObject& other) const { return m_hObject == other.m_hObject; }
    BOOL operator!=(const CGdiObject& other) const { return m_hObject != other.m_hObject; }

    // The object holding the handle (on any thread), else a temporary one of the class its
    // object type calls for; null for a null handle.
    static CGdiObject* PASCAL FromHandle(HGDIOBJ hObject);
    static void PASCAL DeleteTempMap();
};

class KINEMO_AFX_EXPORT CPen : public CGdiObject
{
    DECLARE_DYNAMIC(CPen)

  public:
    CPen() = default;
    // Throws a CResourceException when the system refuses the pen.
    CPen(int nPenStyle, int nWidth, COLORREF crColor);
    static CPen* PASCAL FromHandle(HPEN hPen);
    operator HPEN() const { return static_cast<HPEN>(GetSafeHandle()); }
    BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor);
    BOOL CreatePenIndirect(const LOGPEN* lpLogPen);
    int GetLogPen(LOGPEN* pLogPen) const;
};

class CBitmap;

class KINEMO_AFX_EXPORT CBrush : public CGdiObject
{
    DECLARE_DYNAMIC(CBrush)

  public:
    CBrush() = default;
    // These throw a CResourceException when the system refuses the brush.
    explicit CBrush(COLORREF crColor);
    CBrush(int nIndex, COLORREF crColor); // hatched
    explicit CBrush(CBitmap* pBitmap);
    static CBrush* PASCAL FromHandle(HBRUSH hBrush);
    operator HBRUSH() const { return static_cast<HBRUSH>(GetSafeHandle()); }
    BOOL CreateSolidBrush(COLORREF crColor);
    BOOL CreateHatchBrush(int nIndex, COLORREF crColor);
    BOOL CreatePatternBrush(CBitmap* pBitmap);
    BOOL CreateBrushIndirect(const LOGBRUSH* lpLogBrush);
    BOOL CreateDIBPatternBrush(const void* lpPackedDIB, UINT nUsage);
    // A solid brush of the system colour as it is now (a brush of its own, unlike the
    // system's shared brushes).
    BOOL CreateSysColorBrush(int nIndex);
    int GetLogBrush(LOGBRUSH* pLogBrush) const;
};

class KINEMO_AFX_EXPORT CFont : public CGdiObject
{
    DECLARE_DYNAMIC(CFont)

  public:
    CFont() = default;
    static CFont* PASCAL FromHandle(HFONT hFont);
    operator HFONT() const { return static_cast<HFONT>(GetSafeHandle()); }
    BOOL CreateFontIndirect(const LOGFONT* lpLogFont);
    BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight,
                    BYTE bItalic, BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet,
                    BYTE nOutPrecision, BYTE nClipPrecision, BYTE nQuality, BYTE nPitchAndFamily,
                    LPCSTR lpszFacename);
    // nPointSize in tenths of a point, measured on pDC (the screen when null).
    BOOL CreatePointFont(int nPointSize, LPCSTR lpszFaceName, CDC* pDC = nullptr);
    // lfHeight in tenths of a point.
    BOOL CreatePointFontIndirect(const LOGFONT* lpLogFont, CDC* pDC = nullptr);
    int GetLogFont(LOGFONT* pLogFont) const;
};

class KINEMO_AFX_EXPORT CBitmap : public CGdiObject
{
    DECLARE_DYNAMIC(CBitmap)

  public:
    CBitmap() = default;
    static CBitmap* PASCAL FromHandle(HBITMAP hBitmap);
    operator HBITMAP() const { return static_cast<HBITMAP>(GetSafeHandle()); }
    // From the current resource module (AfxGetResourceHandle).
    BOOL LoadBitmap(LPCSTR lpszResourceName);
    BOOL LoadBitmap(UINT nIDResource);
    BOOL CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits);
    BOOL CreateBitmapIndirect(const BITMAP* lpBitmap);
    BOOL CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight);
    BOOL CreateDiscardableBitmap(CDC* pDC, int nWidth, int nHeight);
    int GetBitmap(BITMAP* pBitMap) const;
    DWORD GetBitmapBits(DWORD dwCount, LPVOID lpBits) const;
    DWORD SetBitmapBits(DWORD dwCount, const void* lpBits);
    SIZE GetBitmapDimension() const;
};

class KINEMO_AFX_EXPORT CPalette : public CGdiObject
{
    DECLARE_DYNCREATE(CPalette)

  public:
    CPalette() = default;

    operator HPALETTE() const { return static_cast<HPALETTE>(GetSafeHandle()); }

    // A new logical palette, held by this object; FALSE when one is held already or the
    // system refuses the description.
    BOOL CreatePalette(const LOGPALETTE* lpLogPalette);
    // Entries of the palette; 0 when none is held.
    int GetEntryCount() const;
    UINT GetPaletteEntries(UINT nStartIndex, UINT nNumEntries,
                           LPPALETTEENTRY lpPaletteColors) const;
    UINT SetPaletteEntries(UINT nStartIndex, UINT nNumEntries, const PALETTEENTRY* lpPaletteColors);
    static CPalette* PASCAL FromHandle(HPALETTE hPalette);
    BOOL CreateHalftonePalette(CDC* pDC);
    BOOL ResizePalette(UINT nNumEntries);
    UINT GetNearestPaletteIndex(COLORREF crColor) const;
};

class KINEMO_AFX_EXPORT CRgn : public CGdiObject
{
    DECLARE_DYNAMIC(CRgn)

  public:
    CRgn() = default;
    static CRgn* PASCAL FromHandle(HRGN hRgn);
    operator HRGN() const { return static_cast<HRGN>(GetSafeHandle()); }
    BOOL CreateRectRgn(int x1, int y1, int x2, int y2);
    BOOL CreateRectRgnIndirect(LPCRECT lpRect);
    BOOL CreateEllipticRgn(int x1, int y1, int x2, int y2);
    BOOL CreateEllipticRgnIndirect(LPCRECT lpRect);
    BOOL CreateRoundRectRgn(int x1, int y1, int x2, int y2, int x3, int y3);
    BOOL CreatePolygonRgn(const POINT* lpPoints, int nCount, int nMode);
    BOOL CreatePolyPolygonRgn(const POINT* lpPoints, const INT* lpPolyCounts, int nCount,
                              int nPolyFillMode);
    BOOL CreateFromData(const void* lpXForm, int nCount, const RGNDATA* pRgnData);
    // The region this one holds becomes pRgn1 combined with pRgn2 (RGN_AND ... RGN_COPY);
    // answers the region type, ERROR when either is missing.
    int CombineRgn(const CRgn* pRgn1, const CRgn* pRgn2, int nCombineMode);
    int CopyRgn(const CRgn* pRgnSrc);
    BOOL EqualRgn(const CRgn* pRgn) const;
    int OffsetRgn(int x, int y);
    int OffsetRgn(POINT point);
    int GetRgnBox(LPRECT lpRect) const;
    void SetRectRgn(int x1, int y1, int x2, int y2);
    void SetRectRgn(LPCRECT lpRect);
    BOOL PtInRegion(int x, int y) const;
    BOOL PtInRegion(POINT point) const;
    BOOL RectInRegion(LPCRECT lpRect) const;
    int GetRegionData(LPRGNDATA lpRgnData, int nCount) const;
};
