#pragma once
// The settings dialogs of the text effects. Each edits a copy of its effect's settings (Backlight
// its positions in percent of the frame); Customize takes them back on OK.

#include <image/image_effect_dialogs.h>
#include <text/text_effect_settings.h>

#include <vector>

namespace tessary {

// A dialog of numeric fields over integers it edits, attached in one way and read back on OK.
class CFieldsDialog : public effect_frame::CEffectDialog
{
  public:
    using CEffectDialog::CEffectDialog;

  protected:
    struct Field
    {
        int id;
        int* value;
        int minimum, maximum;
        int popupLength = 300;
    };
    // Attaches the fields (at most kMostFields).
    void AttachFields(std::vector<Field> fields);
    void ReadFields();
    // Centre text on: the given items are disabled.
    void EnableItems(std::initializer_list<int> ids, bool enable);

  private:
    static constexpr int kMostFields = 8;
    std::vector<Field> m_specs;
    CVNumEdit m_fields[kMostFields];
};

class CBacklightTextDlg : public CLightPathDialog
{
  public:
    // percent: light start x, y, end x, y, text left, top in percent of the frame; the text's
    // size in percent of the frame.
    CBacklightTextDlg(HWND owner, const int percent[6], int textWidthPercent, int textHeightPercent,
                      const BacklightSettings& values);
    int m_textWidthPercent, m_textHeightPercent;
    int m_centerText;
    int m_intensityTens;
    int m_samplesHalf;
    int m_absorptivity;
    int m_flareWidth;
    COLORREF m_lightColor;

    LightPath Path() const override;
    // The lights first; the text only while it is not centred.
    bool PressAt(int x, int y) override;
    void DragTo(int x, int y, bool inside) override;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    int Lowest(int index) const override;
    int Highest(int index) const override;
    afx_msg void OnCenterText();
    DECLARE_MESSAGE_MAP()

  private:
    void CentreText();
    CColorSwatch m_swatch{IDD_BACKLIGHT, true, false};
    ColorPickerSettings m_pickerSettings;
};

class CBounceTextDlg : public effect_frame::CEffectDialog
{
  public:
    CBounceTextDlg(HWND owner, const BounceSettings& values);
    BounceSettings m_values;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};

// The start places' buttons in the order of their index (top left to bottom right).
extern const int kBounceStartButtons[9];

class CDropShadowDlg : public CFieldsDialog
{
  public:
    // The frame's and the text's size bound the fields.
    CDropShadowDlg(HWND owner, const DropShadowSettings& values, int width, int height,
                   int textWidth, int textHeight);
    DropShadowSettings m_values;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnCenterText();
    DECLARE_MESSAGE_MAP()

  private:
    int m_width, m_height, m_textWidth, m_textHeight;
};

class CHighlightTextDlg : public CFieldsDialog
{
  public:
    CHighlightTextDlg(HWND owner, const HighlightSettings& values, int width, int height,
                      int textWidth, int textHeight);
    HighlightSettings m_values;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnCenterText();
    DECLARE_MESSAGE_MAP()

  private:
    int m_width, m_height, m_textWidth, m_textHeight;
    CColorSwatch m_swatch{IDD_HIGHLIGHT_TEXT, true, false};
    ColorPickerSettings m_pickerSettings;
};

class CMarqueeDlg : public CFieldsDialog
{
  public:
    // top: the top to show, the centred one while Center is on.
    CMarqueeDlg(HWND owner, int center, int top, int height, int textHeight);
    int m_center, m_top;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnCenter();
    DECLARE_MESSAGE_MAP()

  private:
    int m_height, m_textHeight;
};

class CTextFlagDlg : public CFieldsDialog
{
  public:
    CTextFlagDlg(HWND owner, const FlagSettings& values, int width, int height, int textWidth,
                 int textHeight);
    // The wavelength and amplitude in whole pixels, as the fields show them.
    int m_wavelength, m_amplitude;
    FlagSettings m_values;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnCenterText();
    DECLARE_MESSAGE_MAP()

  private:
    int m_width, m_height, m_textWidth, m_textHeight;
};

class CTextWheelDlg : public effect_frame::CEffectDialog
{
  public:
    CTextWheelDlg(HWND owner, bool clockwise);
    bool m_clockwise;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};

// The text's size in percent of the frame's, rounded, as Backlight's preview shows it; sizes too
// large for a preview stop at a bound no field reaches.
int TextPercent(int frame, int text);

} // namespace tessary
