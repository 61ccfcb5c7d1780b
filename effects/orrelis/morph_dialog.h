#pragma once
// Morph's dialog (550): the two grid editing windows over the frames, the morphed picture, the
// fade and warp fields and the grid buttons.

#include <effect_frame/effect_dialog.h>
#include <morph_grid.h>

#include <palisk.h>

namespace orrelis {

// What a grid window posts to its dialog when one of its points has moved (wParam: the window).
inline constexpr UINT kGridPointMoved = WM_APP + 0x21;

// A child window showing a 24-bit image through an 8-bit mask over a checkerboard of 8-pixel
// squares (255 and 192), scaled to its client area. The images stay the caller's.
class CVWndDib : public CWnd
{
  public:
    void SetPicture(MemoryHandle image, MemoryHandle mask);
    // The picture composed over the checkerboard at the image's size, stored rows, 3 bytes a
    // pixel without padding; empty without an image.
    std::vector<BYTE> Composed(int* width, int* height) const;

  protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    // Draws the picture; the grid window draws over it.
    virtual void PaintPicture(CDC& dc, const CRect& client);
    DECLARE_MESSAGE_MAP()

    MemoryHandle m_image = nullptr;
    MemoryHandle m_mask = nullptr;
};

class CGridEditWnd : public CVWndDib
{
  public:
    void SetGrid(CMorphGrid* grid) { m_grid = grid; }
    // The point under a client position (within 3 pixels each way), false when there is none.
    bool PointAt(CPoint position, int* i, int* j) const;
    // A client position as fractions of the client area, y from the bottom.
    CVector2 FractionOf(CPoint position) const;

  protected:
    void PaintPicture(CDC& dc, const CRect& client) override;
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

  private:
    // The drag of point (i, j): capture, cursor confined and hidden, a local loop of moves.
    void Drag(int i, int j);
    CMorphGrid* m_grid = nullptr;
};

class CMorphDlg : public effect_frame::CEffectDialog
{
  public:
    // The four pictures are the record's (frame A and B with their masks); they stay the host's.
    CMorphDlg(HWND owner, const CMorphGrid& start, const CMorphGrid& end, MemoryHandle imageA,
              MemoryHandle maskA, MemoryHandle imageB, MemoryHandle maskB);
    ~CMorphDlg() override;

    CMorphGrid m_start;
    CMorphGrid m_end;
    int m_fade = 50;
    int m_warp = 50;
    // Renders done so far (for tests: Autoproof renders after every change).
    int m_renders = 0;

    // Renders the morphed picture at the current fade and warp; false when the image render
    // failed.
    bool Render();
    MemoryHandle Result() const { return m_result; }

  protected:
    BOOL OnInitDialog() override;
    afx_msg void OnShowView();
    afx_msg void OnFadeChange();
    afx_msg void OnWarpChange();
    afx_msg void OnAutoproof();
    afx_msg void OnRender();
    afx_msg void OnReset();
    afx_msg void OnIncrease();
    afx_msg void OnDecrease();
    afx_msg LRESULT OnPointMoved(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

  private:
    void Changed();
    void EnableButtons();
    void Arrange(int large);
    int PictureWidth() const;
    int PictureHeight() const;

    MemoryHandle m_imageA, m_maskA, m_imageB, m_maskB;
    MemoryHandle m_result = nullptr;
    MemoryHandle m_resultMask = nullptr;
    CGridEditWnd m_startView;
    CVWndDib m_resultView;
    CGridEditWnd m_endView;
    CVNumEdit m_fadeField;
    CVNumEdit m_warpField;
    CRect m_places[3];
    int m_large = 0;
    bool m_linking = false;
};

} // namespace orrelis
