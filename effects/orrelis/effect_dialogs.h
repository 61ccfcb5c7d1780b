#pragma once
// The settings dialogs of Noise (601), TV Scanlines (602), Underwater (526, with its wave pane)
// and Page Turn (603). Each edits a copy of its effect's settings; Customize takes the copy back
// on OK.

#include <effect_frame/effect_dialog.h>
#include <orrelis_settings.h>

namespace orrelis {

class CNoiseDlg : public effect_frame::CEffectDialog
{
  public:
    CNoiseDlg(HWND owner, const NoiseSettings& values);
    NoiseSettings m_values;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnRandomOpacity();
    DECLARE_MESSAGE_MAP()

  private:
    void EnableOpacity();
    CVNumEdit m_intensity;
    CVNumEdit m_opacity;
};

class CScanlinesDlg : public effect_frame::CEffectDialog
{
  public:
    // height: the first frame's, the interval's upper limit.
    CScanlinesDlg(HWND owner, const ScanlineSettings& values, int height);
    ScanlineSettings m_values;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnIntervalChange();
    DECLARE_MESSAGE_MAP()

  private:
    int m_height;
    CVNumEdit m_interval;
    CVNumEdit m_width;
    CVNumEdit m_intensity;
};

class CUnderwaterDlg;

// The pane the waves are drawn and edited in: pane pixels from its centre, Y upward.
class CWavePane : public CWnd
{
  public:
    explicit CWavePane(CUnderwaterDlg* dialog) : m_dialog(dialog) {}

  protected:
    afx_msg void OnPaint();
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnCaptureChanged(CWnd* other);
    DECLARE_MESSAGE_MAP()

  private:
    CUnderwaterDlg* m_dialog;
    bool m_dragging = false;
};

class CUnderwaterDlg : public effect_frame::CEffectDialog
{
  public:
    // values: the library's switches, depth and intensity with the profile's waves (fractions).
    CUnderwaterDlg(HWND owner, const UnderwaterSettings& values);
    // On OK: the waves as fractions again.
    UnderwaterSettings m_values;

    // The waves in pane pixels while the dialog runs.
    double m_x[kWaveCount] = {};
    double m_y[kWaveCount] = {};
    int m_chosen = 0;

    // The pane's half width and height.
    CSize HalfPane() const;
    void Choose(int wave);
    void SetChosen(double x, double y);
    // The wave whose end lies within 3 pixels of a pane point, else the first free, else the
    // nearest.
    int WaveAt(double x, double y) const;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnWaveChosen();
    afx_msg void OnWaveEdited();
    afx_msg void OnRemove();
    DECLARE_MESSAGE_MAP()

  private:
    void ShowChosen();
    CWavePane m_pane{this};
    CVNumEdit m_intensity;
    CVNumEdit m_depth;
    CVNumEdit m_waveX;
    CVNumEdit m_waveY;
    bool m_showing = false;
};

class CPageTurnDlg : public effect_frame::CEffectDialog
{
  public:
    // width: the first frame's, the radius's upper limit.
    CPageTurnDlg(HWND owner, const PageTurnSettings& values, int width);
    PageTurnSettings m_values;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

  private:
    int m_width;
    CVNumEdit m_radius;
};

// The radio button of a corner angle (any other angle shows Bottom Left) and back.
int CornerButton(double angle);
double ButtonCorner(int button);

} // namespace orrelis
