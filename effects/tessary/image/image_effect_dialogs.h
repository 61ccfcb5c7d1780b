#pragma once
// The settings dialogs of the one-image effects. Each edits a copy of its effect's settings (or,
// where a dialog works in other units, the values it shows); Customize takes them back on OK.

#include <effect_frame/effect_dialog.h>

#include <commctrl.h>
#include <image/image_effect_previews.h>
#include <image/image_effect_settings.h>
#include <image_text_ids.h>

namespace tessary {

// A track bar's range (ticks every 10) and position, and its position read back in the range.
void SetUpTrack(CWnd* dialog, int id, int minimum, int maximum, int position);
int ReadTrack(CWnd* dialog, int id, int minimum, int maximum);

// The fill-colour controls that Pinch, Compress, Shear, Spiral, Rotate and Explode share are the
// frame's; these turn an effect's fill into theirs and back.
class CFillDialog : public effect_frame::CFillColourDialog
{
  public:
    CFillDialog(UINT templateId, HWND owner, const FillColour& fill);
    // What the controls hold, as the effect keeps it.
    FillColour Fill() const;
};

class CPosterizeDlg : public effect_frame::CEffectDialog
{
  public:
    CPosterizeDlg(HWND owner, int levels);
    int m_levels;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

  private:
    CVNumEdit m_field;
};

class CExplodeDlg : public CFillDialog
{
  public:
    CExplodeDlg(HWND owner, int speed, const FillColour& fill);
    int m_speed;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

  private:
    CVNumEdit m_field;
};

// The item a light preview is drawn in and dragged on (Stained Glass and Backlight).
class CLightPane : public CWnd
{
  public:
    // The dialog answers what the pane shows and takes what the mouse does.
    struct Owner
    {
        virtual ~Owner() = default;
        virtual LightPath Path() const = 0;
        // A press at a point of the frame in percent; true when something is dragged.
        virtual bool PressAt(int x, int y) = 0;
        // A drag's move, inside the pane or not.
        virtual void DragTo(int x, int y, bool inside) = 0;
    };
    explicit CLightPane(Owner* owner) : m_owner(owner) {}
    // A point of the pane in percent of the frame its middle half shows.
    void ToPercent(CPoint point, int* x, int* y) const;

  protected:
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnCaptureChanged(CWnd* other);
    DECLARE_MESSAGE_MAP()

  private:
    Owner* m_owner;
    bool m_dragging = false;
};

// A light point under a press: within 4 preview pixels of the point on either axis.
bool NearLight(const CRect& pane, int pointX, int pointY, int pressX, int pressY);

// A dialog whose preview shows a light's path (and Backlight's text): the positions in percent
// of the frame, each in its field, the light points dragged on the pane. Positions 0 and 1 are
// the start point, 2 and 3 the end point, and Backlight's 4 and 5 the text's corner.
class CLightPathDialog : public effect_frame::CEffectDialog, public CLightPane::Owner
{
  public:
    static constexpr int kMostPositions = 6;
    int m_percent[kMostPositions] = {};

    LightPath Path() const override;
    bool PressAt(int x, int y) override;
    void DragTo(int x, int y, bool inside) override;

  protected:
    // count positions from percent, their fields on ids.
    CLightPathDialog(UINT templateId, HWND owner, int count, const int percent[], const int ids[]);
    // The position's range: -50 .. 150 % unless the dialog says otherwise.
    virtual int Lowest(int index) const;
    virtual int Highest(int index) const;
    // The pane on the preview item and the fields on their items (from OnInitDialog).
    void AttachPositions();
    // The fields' values into the positions, and the pane repainted.
    afx_msg void OnPositionEdited();
    void SetPosition(int index, int value);
    void StartDrag(int index);

    CLightPane m_pane{this};
    CVNumEdit m_fields[kMostPositions];
    int m_dragged = -1; // the first position of what is dragged
    int m_pressed[2] = {};

  private:
    int m_count;
    int m_ids[kMostPositions] = {};
    bool m_showing = false;
};

class CStainedGlassDlg : public CLightPathDialog
{
  public:
    // percent: the positions (start x, start y, end x, end y) in percent of the frame.
    CStainedGlassDlg(HWND owner, const int percent[4], const StainedGlassSettings& values);
    // Intensity in tens, as its track bar shows it.
    int m_intensityTens;
    int m_numSamples;
    int m_absorptivity;
    int m_blendMode;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    DECLARE_MESSAGE_MAP()
};

// Stored in OnOK: the radius pair shown over the frame's proportions.
class CGaussianBlurDlg : public effect_frame::CEffectDialog
{
  public:
    CGaussianBlurDlg(HWND owner, int width, int height, int start, int end);
    int m_width, m_height;
    int m_start, m_end;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnRadiusEdited();
    DECLARE_MESSAGE_MAP()

  private:
    class CPreview : public CWnd
    {
      public:
        explicit CPreview(CGaussianBlurDlg* dialog) : m_dialog(dialog) {}

      protected:
        afx_msg void OnPaint();
        DECLARE_MESSAGE_MAP()

      private:
        CGaussianBlurDlg* m_dialog;
    };
    CPreview m_preview{this};
    CVNumEdit m_startField, m_endField;
};

class CMotionBlurDlg : public effect_frame::CEffectDialog
{
  public:
    CMotionBlurDlg(HWND owner, int radius, int angle);
    int m_radius, m_angle;
    // The dial's rectangle in its item's client coordinates.
    CRect DialRect() const;
    // A press or a move with the button down on the dial.
    void DialAt(CPoint point);

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnAngleEdited();
    DECLARE_MESSAGE_MAP()

  private:
    class CDial : public CWnd
    {
      public:
        explicit CDial(CMotionBlurDlg* dialog) : m_dialog(dialog) {}

      protected:
        afx_msg void OnPaint();
        afx_msg void OnLButtonDown(UINT flags, CPoint point);
        afx_msg void OnMouseMove(UINT flags, CPoint point);
        DECLARE_MESSAGE_MAP()

      private:
        CMotionBlurDlg* m_dialog;
    };
    CDial m_dial{this};
    CVNumEdit m_radiusField, m_angleField;
    bool m_setting = false;
};

class CShakyCamDlg : public effect_frame::CEffectDialog
{
  public:
    CShakyCamDlg(HWND owner, int shakiness);
    int m_shakiness;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

  private:
    CVNumEdit m_field;
};

// Pinch (509) and Compress (508): a direction and the fill colour.
class CPinchDlg : public CFillDialog
{
  public:
    CPinchDlg(HWND owner, int direction, const FillColour& fill, UINT templateId = IDD_PINCH);
    int m_direction;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};

class CCompressDlg : public CPinchDlg
{
  public:
    CCompressDlg(HWND owner, int direction, const FillColour& fill)
        : CPinchDlg(owner, direction, fill, IDD_COMPRESS)
    {
    }
};

class CShearDlg : public CFillDialog
{
  public:
    CShearDlg(HWND owner, const ShearSettings& values);
    ShearSettings m_values;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnWrapped();
    afx_msg void OnSwatchPicked();
    DECLARE_MESSAGE_MAP()

  private:
    void EnableFill();
    CVNumEdit m_field;
};

class CStretchDlg : public effect_frame::CEffectDialog
{
  public:
    CStretchDlg(HWND owner, const StretchSettings& values);
    StretchSettings m_values;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

  private:
    CVNumEdit m_horizontal, m_vertical;
};

// Spiral (507) and Rotate (544): the largest angle and the fill colour.
class CSpiralDlg : public CFillDialog
{
  public:
    CSpiralDlg(HWND owner, int angle, const FillColour& fill, UINT templateId = IDD_SPIRAL);
    int m_angle;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

  private:
    int m_limit;
    CString m_caption;
    CVNumEdit m_field;
};

class CRotateDlg : public CSpiralDlg
{
  public:
    CRotateDlg(HWND owner, int angle, const FillColour& fill)
        : CSpiralDlg(owner, angle, fill, IDD_ROTATE)
    {
    }
};

class CWaveDlg : public effect_frame::CEffectDialog
{
  public:
    CWaveDlg(HWND owner, const WaveSettings& values, int width, int height);
    WaveSettings m_values;
    // The fields' upper limits in a direction (0 horizontal).
    int AmplitudeLimit(int direction) const;
    int WavelengthLimit(int direction) const;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnHorizontal();
    afx_msg void OnVertical();
    DECLARE_MESSAGE_MAP()

  private:
    void Range(int direction);
    int m_width, m_height;
    CVNumEdit m_amplitude, m_wavelength;
};

} // namespace tessary
