// The colour value page: the palette bar's display mode, read when the page opens and written
// with the profile the moment a radio button is clicked, whatever the sheet does afterwards.

#include "controls/color_value_page.h"

#include "controls/controls_host.h"
#include "controls/controls_ids.h"
#include "controls/palette_bar.h"

BEGIN_MESSAGE_MAP(CColorValuePage, CPropertyPage)
ON_BN_CLICKED(IDC_VALUE_DECIMAL, OnDecimal)
ON_BN_CLICKED(IDC_VALUE_HEXADECIMAL, OnHexadecimal)
END_MESSAGE_MAP()

CColorValuePage::CColorValuePage() : CPropertyPage(IDD_COLOR_VALUE_PAGE) {}

BOOL CColorValuePage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    const CColorPaletteBar* bar = GetControlsHost().GetPaletteBar();
    const int mode = bar != nullptr ? bar->m_nDisplayMode : 0;
    CheckRadioButton(IDC_VALUE_DECIMAL, IDC_VALUE_HEXADECIMAL,
                     IDC_VALUE_DECIMAL + (mode != 0 ? 1 : 0));
    return TRUE;
}

void CColorValuePage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_VALUE_EXCHANGED, m_nExchanged);
}

void CColorValuePage::OnDecimal()
{
    SetMode(0);
}

void CColorValuePage::OnHexadecimal()
{
    SetMode(1);
}

void CColorValuePage::SetMode(int mode)
{
    if (CColorPaletteBar* bar = GetControlsHost().GetPaletteBar())
        bar->m_nDisplayMode = mode;
    if (CWinApp* app = AfxGetApp())
        app->WriteProfileInt("ColorPalette", "DisplayMode", mode);
}
