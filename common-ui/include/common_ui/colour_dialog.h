#pragma once
// The library's colour dialog: 48 basic and 16 custom colours, the hue ring, six numeric
// fields (red, green, blue, hue, saturation, lightness) with colour gradients, an HTML code
// and the new and old colour. The colour is one RGB value; every control follows it.

#include <common_ui/colour_cells.h>
#include <common_ui/colour_wheel.h>
#include <common_ui/edit_notify_dialog.h>
#include <common_ui/num_edit.h>
#include <common_ui/track_painter.h>

#include <commdlg.h>

struct ColorHlsRgb
{
    BYTE hue;
    BYTE lightness;
    BYTE saturation;
    BYTE red;
    BYTE green;
    BYTE blue;
};

// The basic colour of cell i (0 .. 47) of the 8 x 6 table.
COLORREF BasicDialogColor(int index);
// An HTML code as typed: an optional '#' and exactly six hexadecimal digits; false otherwise.
bool ParseHtmlColor(const char* text, COLORREF* colour);

class CColorDlg : public CEditNotifyDialog, public CColorReceiver
{
  public:
    explicit CColorDlg(COLORREF start = 0, DWORD flags = 0, CWnd* parent = nullptr);
    ~CColorDlg() override;

    INT_PTR DoModal() override;
    BOOL OnEditNotify(UINT id, BOOL killFocus) override;
    // Sets the colour of the dialog being shown, whichever object receives it.
    void ReceiveColor(COLORREF colour, DWORD second) override;

    virtual void ShowNewColor(COLORREF colour);
    virtual void CreateNewColorCell();

    void SetHexDisplay(int hex) { m_hexDisplay = hex; }
    COLORREF GetColor() const { return m_cc.rgbResult; }
    void SetColor(COLORREF colour, bool hueFromPicker);
    void GetColorRecord(ColorHlsRgb* record);
    void RgbToHslKeepHue(int red, int green, int blue, BYTE* hue, BYTE* saturation,
                         BYTE* lightness);
    void UpdateFields(bool hueFromPicker);
    // The colour dialog being run modally in this module, null when none is.
    static CColorDlg* GetCurrent();

    CColorWheelPicker& Picker() { return m_picker; }
    CColorRadioGrid& OldCell() { return m_oldCell; }
    CColorRadioGrid& NewCell() { return m_newCell; }
    CColorRadioGrid& BasicColors() { return m_basic; }
    CColorRadioGrid& CustomColors() { return m_custom; }
    CVNumEdit& Field(int channel) { return m_fields[channel]; }

    CHOOSECOLOR m_cc;
    int m_hue = 0;
    int m_lightness = 0;
    int m_saturation = 0;
    int m_red = 0;
    int m_green = 0;
    int m_blue = 0;
    int m_hexDisplay = 0;
    COLORREF m_oldColor = 0;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg LRESULT OnColorPicked(WPARAM wParam, LPARAM lParam);
    afx_msg void OnAddCustom();
    afx_msg void OnHelp();
    afx_msg void OnLinkColors();
    afx_msg void OnChangeRed();
    afx_msg void OnChangeGreen();
    afx_msg void OnChangeBlue();
    afx_msg void OnChangeHue();
    afx_msg void OnChangeSat();
    afx_msg void OnChangeLight();
    DECLARE_MESSAGE_MAP()

  private:
    enum Channel
    {
        kRed,
        kGreen,
        kBlue,
        kHue,
        kSat,
        kLight
    };
    void UpdateChannelValues(const ColorHlsRgb& record, bool hueFromPicker);
    void ShowRgbFields(const ColorHlsRgb& record);
    void ShowHslFields(const ColorHlsRgb& record, bool hueFromPicker);
    void ShowHtmlCode(const ColorHlsRgb& record);
    void ApplyHslFields();
    void OnChangeRgb(Channel channel);
    void OnChangeSatOrLight(Channel channel);
    bool FieldExists(Channel channel);
    void ShowField(Channel channel, int value);

    CColorWheelPicker m_picker;
    CColorRadioGrid m_oldCell;
    CColorRadioGrid m_newCell;
    CColorRadioGrid m_basic;
    CColorRadioGrid m_custom;
    BYTE m_rememberedHue = 0;
    CVNumEdit m_fields[6];
    CRedTrackPainter m_plainRed;
    CGreenTrackPainter m_plainGreen;
    CBlueTrackPainter m_plainBlue;
    CHueTrackPainter m_plainHue;
    CSatTrackPainter m_plainSat;
    CLightTrackPainter m_plainLight;
    CLinkedRedTrackPainter m_linkedRed;
    CLinkedGreenTrackPainter m_linkedGreen;
    CLinkedBlueTrackPainter m_linkedBlue;
    CLinkedHueTrackPainter m_linkedHue;
    CLinkedSatTrackPainter m_linkedSat;
    CLinkedLightTrackPainter m_linkedLight;
};
