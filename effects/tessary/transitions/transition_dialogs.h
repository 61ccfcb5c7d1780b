/*
 * Declares a dialog class for each kind of transition settings. CTransitionDialog passes the
 * template id and owner to CEffectDialog and stores the settings by value, so edits stay inside
 * the dialog until the caller reads m_values. Each concrete dialog hooks in at OnInitDialog and
 * OnOK; those that react while open also map message handlers. CTurnDlg follows the same pattern
 * on a different base.
 */
#pragma once
// The transitions' settings dialogs. Each edits a copy of its effect's settings (m_values);
// Customize takes the copy back into the library's variables on OK. The frame's size, where a
// range depends on it, is the start frame's.

#include <transitions/transition_settings.h>

#include <effect_frame/effect_dialog.h>

namespace tessary {

using effect_frame::CEffectDialog;

// A dialog of radios and check boxes only: OnInitDialog and the handlers are the dialog's own.
template <typename Settings> class CTransitionDialog : public CEffectDialog
{
  public:
    // The frame is optional because many of these dialogs have no range that depends on it; those
    // that do demand it in their own constructors.
    CTransitionDialog(UINT templateId, HWND owner, const Settings& values, FrameSize frame = {})
        : CEffectDialog(templateId, owner), m_values(values), m_frame(frame)
    {
    }
    // Public so that the caller can read the result after the dialog closes. It is a copy, so the
    // settings passed in are never altered through it.
    Settings m_values;

  protected:
    // Holds only a value-initialised FrameSize when the derived constructor passes no frame, so
    // check that a real size arrives before deriving a range from it.
    FrameSize m_frame;
};

class CBlindsDlg : public CTransitionDialog<BlindsSettings>
{
  public:
    CBlindsDlg(HWND owner, const BlindsSettings& values, FrameSize frame);

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    // Windows keeps sending WM_PAINT until the update region is validated, so every path through
    // this handler must construct a CPaintDC or call the base handler.
    afx_msg void OnPaint();
    afx_msg void OnCountChanged();
    afx_msg void OnHorizontal();
    afx_msg void OnVertical();
    // The handlers above are not virtual: they run only through entries in this map. The macro
    // also leaves the access level at protected, so private members after it need their own label.
    DECLARE_MESSAGE_MAP()

  private:
    void Reorient(int orientation);
    CVNumEdit m_count;
};

class CBrightnessWipeDlg : public CTransitionDialog<BrightnessWipeSettings>
{
  public:
    CBrightnessWipeDlg(HWND owner, const BrightnessWipeSettings& values);

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};

class CSaturationWipeDlg : public CTransitionDialog<SaturationWipeSettings>
{
  public:
    CSaturationWipeDlg(HWND owner, const SaturationWipeSettings& values);

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};

class CHueWipeDlg : public CTransitionDialog<HueWipeSettings>
{
  public:
    CHueWipeDlg(HWND owner, const HueWipeSettings& values);
    // A change of the hue field; ignored until the dialog's initialisation has finished.
    afx_msg void OnHueChanged();

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    DECLARE_MESSAGE_MAP()

  private:
    // Setting an edit control's text from code also sends EN_CHANGE, so filling the fields would
    // otherwise look like a user's change. False from construction, before any window exists.
    bool m_initialised = false;
    CHueTrackPainter m_huePainter;
    CVNumEdit m_hue;
};

class CWipeDlg : public CTransitionDialog<WipeSettings>
{
  public:
    CWipeDlg(HWND owner, const WipeSettings& values);

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnHorizontal();
    afx_msg void OnVertical();
    DECLARE_MESSAGE_MAP()

  private:
    void ShowDirectionTexts(bool vertical);
};

class CClockDlg : public CTransitionDialog<ClockSettings>
{
  public:
    CClockDlg(HWND owner, const ClockSettings& values);

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};

class CPinwheelDlg : public CTransitionDialog<PinwheelSettings>
{
  public:
    CPinwheelDlg(HWND owner, const PinwheelSettings& values);

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

  private:
    CVNumEdit m_petals;
};

// Iris Wipe (527) and Star Wipe (528).
class CShapeWipeDlg : public CTransitionDialog<ShapeSettings>
{
  public:
    // Both effects share ShapeSettings, so the settings alone do not tell them apart and the
    // caller has to say which one it is.
    CShapeWipeDlg(HWND owner, const ShapeSettings& values, bool star);

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnPaint();
    afx_msg void OnCornersChanged();
    afx_msg void OnShapeChanged();
    afx_msg void OnSpeedChanged();
    DECLARE_MESSAGE_MAP()

  private:
    void Redraw();
    bool m_star;
    CVNumEdit m_corners;
    CVNumEdit m_rotation;
    CVNumEdit m_speed;
    CVNumEdit m_inner;
};

class CCheckerWipeDlg : public CTransitionDialog<CheckerSettings>
{
  public:
    CCheckerWipeDlg(HWND owner, const CheckerSettings& values, FrameSize frame);

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnPaint();
    afx_msg void OnCountChanged();
    DECLARE_MESSAGE_MAP()

  private:
    CVNumEdit m_across;
    CVNumEdit m_down;
};

class CSplitDlg : public CTransitionDialog<SplitSettings>
{
  public:
    CSplitDlg(HWND owner, const SplitSettings& values, FrameSize frame);

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnHorizontal();
    afx_msg void OnVertical();
    DECLARE_MESSAGE_MAP()

  private:
    // Being const, it cannot record the orientation it is asked about; a caller that switches
    // orientation must store that itself.
    int Across(int orientation) const;
    CVNumEdit m_count;
};

class CSlashWipeDlg : public CTransitionDialog<SlashWipeSettings>
{
  public:
    CSlashWipeDlg(HWND owner, const SlashWipeSettings& values, FrameSize frame);

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

  private:
    CVNumEdit m_count;
};

class CMosaicDlg : public CTransitionDialog<MosaicSettings>
{
  public:
    CMosaicDlg(HWND owner, const MosaicSettings& values, FrameSize frame);

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

  private:
    // MosaicStep limits its counts to 1 up to the frame's size, so 100 across on a frame 64 pixels
    // wide draws 64 columns. Counts need not divide the frame: 3 across 10 pixels puts the edges
    // at 0, 3, 7 and 10. Beyond kMosaicSide tiles the random steps repeat.
    CVNumEdit m_across;
    CVNumEdit m_down;
};

class CSlatsDlg : public CTransitionDialog<SlatsSettings>
{
  public:
    CSlatsDlg(HWND owner, const SlatsSettings& values, FrameSize frame);

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnHorizontal();
    afx_msg void OnVertical();
    DECLARE_MESSAGE_MAP()

  private:
    void Reorient(int orientation);
    CVNumEdit m_count;
};

class CCurtainsDlg : public CTransitionDialog<CurtainsSettings>
{
  public:
    CCurtainsDlg(HWND owner, const CurtainsSettings& values);

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};

class CSlidingBoxesDlg : public CTransitionDialog<BoxesSettings>
{
  public:
    CSlidingBoxesDlg(HWND owner, const BoxesSettings& values, FrameSize frame);

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnMovement();
    DECLARE_MESSAGE_MAP()

  private:
    int Span() const;
    // Takes no argument, so whatever it depends on must already be up to date in the dialog before
    // the call.
    void Rerange();
    CVNumEdit m_count;
    CVNumEdit m_spacing;
};

class CZoomDlg : public CTransitionDialog<ZoomSettings>
{
  public:
    CZoomDlg(HWND owner, const ZoomSettings& values);

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};

// Spin (543) and Twist (513): a direction and the fill-colour controls.
class CTurnDlg : public effect_frame::CFillColourDialog
{
  public:
    // Two effects share this class, so the caller supplies the template and caption ids that the
    // other dialogs do not ask for.
    CTurnDlg(UINT templateId, HWND owner, const TurnSettings& values, UINT captionId);
    // Declared again here because this class does not derive from CTransitionDialog; for the same
    // reason it has no m_frame.
    TurnSettings m_values;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

  private:
    CString m_caption;
};

} // namespace tessary
