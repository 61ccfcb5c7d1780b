#pragma once
// The settings page on which colour values are chosen to show in decimal or hexadecimal: the
// choice is the palette bar's display mode and the profile's "ColorPalette" "DisplayMode",
// both changed at once when a radio button is clicked.

#include <afxdlgs.h>

class CColorValuePage : public CPropertyPage
{
  public:
    CColorValuePage();

    int m_nExchanged = 0; // exchanged with item 1380

  protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnDecimal();
    afx_msg void OnHexadecimal();
    DECLARE_MESSAGE_MAP()

  private:
    void SetMode(int mode);
};
