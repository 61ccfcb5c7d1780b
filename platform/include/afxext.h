#pragma once
// The rectangle tracker: a rectangle in a window's client coordinates that the user moves and
// resizes with the mouse by its handles, or draws out as a rubber band.

#include "afxwin.h"

class KINEMO_AFX_EXPORT CRectTracker
{
  public:
    enum StyleFlags
    {
        solidLine = 1,
        dottedLine = 2,
        hatchedBorder = 4,
        resizeInside = 8,
        resizeOutside = 16,
        hatchInside = 32,
    };
    // Corners clockwise from the top left, then the sides from the top, then the inside.
    enum TrackerHit
    {
        hitNothing = -1,
        hitTopLeft = 0,
        hitTopRight = 1,
        hitBottomRight = 2,
        hitBottomLeft = 3,
        hitTop = 4,
        hitRight = 5,
        hitBottom = 6,
        hitLeft = 7,
        hitMiddle = 8,
    };

    CRectTracker();
    CRectTracker(LPCRECT lpSrcRect, UINT nStyle);
    virtual ~CRectTracker() = default;

    CRect m_rect;
    CSize m_sizeMin;
    UINT m_nStyle = 0;
    int m_nHandleSize = 4;

    void Draw(CDC* pDC) const;
    // The rectangle normalised, with what Draw paints outside it.
    void GetTrueRect(LPRECT lpTrueRect) const;
    // Sets the cursor for the part under the mouse pointer; FALSE when the pointer is not over
    // the tracker (the caller then sets its own).
    BOOL SetCursor(CWnd* pWnd, UINT nHitTest) const;
    // The part of the tracker at point (client coordinates).
    int HitTest(CPoint point) const;
    // The handle of a hit on the normalised rectangle for an inverted one, and back.
    int NormalizeHit(int nHandle) const;
    // Follows the mouse from a button press at point until the left button is released (TRUE
    // when that changed the rectangle) or tracking is cancelled by Escape, the right button or
    // a lost capture (FALSE, the rectangle as it was). Without bAllowInvert the rectangle keeps
    // at least m_sizeMin and is never turned inside out.
    BOOL Track(CWnd* pWnd, CPoint point, BOOL bAllowInvert = FALSE, CWnd* pWndClipTo = nullptr);
    // Draws a new rectangle out from point; TRUE when released with a non-empty rectangle.
    BOOL TrackRubberBand(CWnd* pWnd, CPoint point, BOOL bAllowInvert = TRUE);

    // Hooks: the outline while tracking (XOR, so drawing twice erases), each step of the
    // rectangle (may change it), the change after each step, and which handles are shown.
    virtual void DrawTrackerRect(LPCRECT lpRect, CWnd* pWndClipTo, CDC* pDC, CWnd* pWnd);
    virtual void AdjustRect(int nHandle, LPRECT lpRect);
    virtual void OnChangedRect(const CRect& rectOld);
    virtual UINT GetHandleMask() const;

  protected:
    BOOL m_bAllowInvert = FALSE;

  private:
    BOOL TrackHandle(int nHandle, CWnd* pWnd, CPoint point, CWnd* pWndClipTo);
    CRect HandleRect(int nHandle, const CRect& normal) const;
    int HitTestNormal(CPoint point) const;
};
