#pragma once
// The hue ring with its saturation-lightness square: a ring of saturated hues around a square
// of saturation (across) and lightness (down) for the ring's hue. Markers show the colour;
// dragging them picks, a right-button drag drops the colour on an accepting colour cell.

#include <palisk.h>

#include <afxwin.h>

// The picker's layout for a rectangle of width x height.
struct WheelGeometry
{
    int size = 0;
    int centreX = 0;
    int centreY = 0;
    int radius = 0;
    int half = 0;
    RECT square{};
};
// False for a shorter side below 54 pixels, where the square has no room.
bool ComputeWheelGeometry(int width, int height, WheelGeometry* geometry);
// The ring position of a hue (0 at the top) and the hue of a point.
POINT HueMarkerPosition(const WheelGeometry& g, int hue);
int HueAtPoint(const WheelGeometry& g, int x, int y);
// The square position of saturation and lightness, and back.
POINT SquareMarkerPosition(const WheelGeometry& g, int saturation, int lightness);
void SquareValuesAt(const WheelGeometry& g, POINT point, int* saturation, int* lightness);

class CColorWheelPicker : public CWnd
{
  public:
    CColorWheelPicker();
    ~CColorWheelPicker() override;

    BOOL Create(CWnd* parent, UINT id, const RECT& rect);
    BOOL CreateFromPlaceholder(CWnd* parent, HWND placeholder);
    // Answers the previous colour.
    COLORREF SetColor(COLORREF colour);
    COLORREF GetColor() const { return RGB(m_red, m_green, m_blue); }
    // Moves the ring marker to hue and re-renders the square for it.
    void SetHue(int hue);
    // The hue of the ring marker as drawn.
    int GetMarkerHue() const;

    const WheelGeometry& Geometry() const { return m_geometry; }
    POINT RingMarker() const { return m_ringMarker; }
    POINT SquareMarker() const { return m_squareMarker; }
    MemoryHandle DisplayCopy() const { return m_display; }
    MemoryHandle Picture() const { return m_picture; }
    CPalette* DisplayPalette() const { return m_palette; }
    int DragMode() const { return m_dragMode; }

    BYTE m_hue = 0;
    BYTE m_lightness = 0;
    BYTE m_saturation = 0;
    BYTE m_red = 0;
    BYTE m_green = 0;
    BYTE m_blue = 0;

  protected:
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    DECLARE_MESSAGE_MAP()

  private:
    bool RenderRing();
    bool RenderSquare();
    bool BuildDisplayCopy();
    void UpdateAfterHueChange();
    void DrawMarker(CDC* dc, POINT at);
    void DragStep(CPoint point);
    void Report();
    void FreeAll();
    bool InRing(CPoint point) const;
    bool InSquare(CPoint point) const;

    WheelGeometry m_geometry;
    COLORREF m_background;
    MemoryHandle m_picture = nullptr;
    MemoryHandle m_mask = nullptr;
    MemoryHandle m_square = nullptr;
    MemoryHandle m_display = nullptr;
    CPalette* m_palette = nullptr;
    POINT m_ringMarker{};
    POINT m_squareMarker{};
    int m_dragMode = 0;
    POINT m_press{};
};
