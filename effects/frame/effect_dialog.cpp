/*
 * Gives effect dialogs their common handling of number fields, radio groups, colour swatches and
 * preview areas, and adds a dialog part for choosing a fill. Radio groups are translated between
 * button ids and choices counted from 0. The fill dialog keeps its state in an opacity and a
 * colour: its handlers update both, and its radio buttons mirror whether the opacity is 0.
 */
#include <effect_frame/effect_dialog.h>

#include <effect_frame/effect_lib_app.h>

namespace effect_frame {

IMPLEMENT_DYNAMIC(CEffectDialog, CDialog)

BEGIN_MESSAGE_MAP(CEffectDialog, CDialog)
ON_COMMAND(kHelpButton, OnHelpButton)
END_MESSAGE_MAP()

CEffectDialog::CEffectDialog(UINT templateId, HWND owner)
    : CDialog(templateId, owner != nullptr ? CWnd::FromHandle(owner) : nullptr)
{
    // The framework's help command takes its topic from this id, so each dialog's help follows its
    // template.
    m_nIDHelp = templateId;
}

CEffectDialog::~CEffectDialog() = default;

// The field is given the address of the dialog's own painter, which all fields share, so it must
// not be used after the dialog is gone.
bool CEffectDialog::AttachField(CVNumEdit& field, int id, int minimum, int maximum, int value,
                                int popupLength, int scale)
{
    return field.Attach(id, this, minimum, maximum, value, &m_painter, popupLength, 3, 500, scale,
                        3, true, true);
}

bool CEffectDialog::AttachFraction(CVNumEdit& field, int id, double minimum, double maximum,
                                   double value, int popupLength)
{
    return field.AttachDouble(id, this, minimum, maximum, value, &m_painter, popupLength, 3, 500, 0,
                              3, true, true);
}

void CEffectDialog::CheckChoice(int first, int last, int choice)
{
    // For buttons 100 to 102, choice 1 checks 101, while choice 5 is outside the group and passes
    // 103.
    const bool inGroup = choice >= 0 && choice <= last - first;
    // An id outside the group clears every button of it.
    CheckRadioButton(first, last, inGroup ? first + choice : last + 1);
}

int CEffectDialog::CheckedChoice(int first, int last) const
{
    const int checked = GetCheckedRadioButton(first, last);
    // No checked button is reported as 0, which lies outside the group and so becomes -1.
    return checked >= first && checked <= last ? checked - first : -1;
}

bool CEffectDialog::AttachColour(CColorSwatch& swatch, int id, ColorPickerSettings* settings,
                                 COLORREF colour)
{
    // When the running application is not a CEffectLibApp, the settings go to the swatch just as
    // the caller left them.
    if (CEffectLibApp* app = LibraryApp())
        app->FillColorPickerSettings(settings);
    if (!swatch.SubclassDlgItem(id, this))
        return false;
    swatch.SetImageFormat(settings);
    swatch.SetColor(colour, true);
    swatch.SetRegistryKey(kColourKey);
    return true;
}

CRect CEffectDialog::PlaceholderRect(int placeholder) const
{
    CWnd* item = GetDlgItem(placeholder);
    if (item == nullptr)
        return CRect(0, 0, 0, 0);
    CRect rect;
    // The rectangle arrives in screen coordinates and has to be converted before it can be used
    // for drawing or placing inside the dialog.
    item->GetWindowRect(&rect);
    ScreenToClient(&rect);
    return rect;
}

// Leaves a margin inside the placeholder, 2 pixels at left and top and 3 at right and bottom: 100
// by 80 becomes 95 by 75. An empty rectangle is passed on unchanged.
CRect CEffectDialog::PreviewRect(int placeholder) const
{
    CRect rect = PlaceholderRect(placeholder);
    if (rect.IsRectEmpty())
        return rect;
    rect.left += 2;
    rect.top += 2;
    rect.right -= 3;
    rect.bottom -= 3;
    return rect;
}

void CEffectDialog::OnHelpButton()
{
    OnHelp();
}

BEGIN_MESSAGE_MAP(CFillColourDialog, CEffectDialog)
ON_BN_CLICKED(kFillCanvas, OnFillCanvas)
ON_BN_CLICKED(kFillCustom, OnFillCustom)
ON_BN_CLICKED(kFillSwatch, OnFillSwatch)
END_MESSAGE_MAP()

CFillColourDialog::CFillColourDialog(UINT templateId, HWND owner, BYTE opacity, COLORREF colour)
    : CEffectDialog(templateId, owner), m_fillOpacity(opacity), m_fillColour(colour),
      m_fillSwatch(static_cast<int>(templateId), true, false)
{
}

// Needs the dialog's controls to exist, so it belongs in the dialog's initialisation. Any opacity
// other than 0 selects the custom button.
bool CFillColourDialog::AttachFillColour()
{
    CheckRadioButton(kFillCanvas, kFillCustom, m_fillOpacity != 0 ? kFillCustom : kFillCanvas);
    return AttachColour(m_fillSwatch, kFillSwatch, &m_fillPicker, m_fillColour);
}

// Only the opacity changes; the colour is kept for a return to the custom fill.
void CFillColourDialog::OnFillCanvas()
{
    m_fillOpacity = 0;
}

void CFillColourDialog::OnFillCustom()
{
    m_fillOpacity = 255;
}

void CFillColourDialog::OnFillSwatch()
{
    // A cancelled pick must not switch the dialog over to the custom fill.
    if (m_fillSwatch.GetSafeHwnd() == nullptr || m_fillSwatch.WasCancelled())
        return;
    m_fillColour = m_fillSwatch.GetColor();
    // Setting the check by message raises no click notification, so OnFillCustom does not run and
    // the opacity is set here as well.
    SendDlgItemMessage(kFillCanvas, BM_SETCHECK, BST_UNCHECKED, 0);
    SendDlgItemMessage(kFillCustom, BM_SETCHECK, BST_CHECKED, 0);
    m_fillOpacity = 255;
}

} // namespace effect_frame
