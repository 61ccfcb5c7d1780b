#pragma once
// The main window's colour palette bar: a spectrum to pick the application's two colours
// from, their two squares with a swap cell, and a panel reading out the colour under the
// pointer. It keeps no colours of its own: they are the host's.

#include <common_ui/color_picker_settings.h>
#include <common_ui/colour_swatch.h>

#include <palisk.h>

#include <afxbars.h>

class CColorPaletteBar : public CDialogBar
{
  public:
    CColorPaletteBar();
    ~CColorPaletteBar() override;

    void LoadLabels(int mode);
    // Shows a colour (show) or clears the panel; redraws only when something changed.
    void CacheParams(bool show, BYTE red, BYTE green, BYTE blue, short index, short opacity);
    // Redraws the value panel; with no device context, on the bar's own.
    void UpdateValueText(CDC* dc);
    // 0 and the spectrum's colour at a client point inside it, 1 outside.
    int ColorAtPoint(int x, int y, COLORREF* out);
    void GetForegroundRect(RECT* out);
    void GetBackgroundRect(RECT* out);
    void SwapColors();
    void EditForegroundColor();
    void EditBackgroundColor();
    void PickForegroundFromRecent();
    void PickBackgroundFromRecent();
    // Builds the spectrum's pictures for an area of its size (client coordinates).
    void BuildSpectrum(const RECT& area);

    // Fields in the order the callers know.
    int m_nDisplayMode = 0; // 0 decimal with the opacity in percent, 1 hexadecimal
    int m_bValueShown = 0;
    CPalette* m_pSpectrumPalette = nullptr;
    CString m_strLabels[5];                   // red, green, blue, index (not shown), opacity
    MemoryHandle m_hSpectrum = nullptr;       // what is drawn
    MemoryHandle m_hSpectrumSource = nullptr; // 24 bits, what colours are picked from
    HCURSOR m_hArrowCursor = nullptr;
    HCURSOR m_hPickCursor = nullptr;
    struct ValuePanel
    {
        short red = 0, green = 0, blue = 0, index = -1, opacity = -1;
    } m_panel;
    short m_nModeWord = -1;
    CColorSwatch m_swatch{-1, false, false};

  protected:
    afx_msg void OnPaint();
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    DECLARE_MESSAGE_MAP()

  private:
    bool ItemRect(int id, int inset, RECT* out);
    // A colour picked from the spectrum with the left (second 0) or right (1) button: to the
    // receiver on top when one is active, else the application's first or second colour.
    void TakeColor(COLORREF colour, int second);
    void RememberColor(COLORREF colour);
    void EditColor(bool foreground);
    void PickFromRecent(bool foreground);
    void DrawSquares(CDC* dc);
    void DrawSpectrum(CDC* dc);
    void FreeSpectrum();

    ColorPickerSettings m_record; // the embedded swatch's, refilled before each use
};
