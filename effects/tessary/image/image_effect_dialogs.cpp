/*
 * Carries effect settings through their dialogs: values come in through a constructor, are clamped
 * and shown in the controls, and are read back and clamped again in OnOK, where the caller finds
 * them in the dialog's members. The previews keep no settings of their own. They draw from the
 * dialog that owns them and hand mouse positions back to it, and the dialog then updates its
 * fields and repaints the preview. Setting a field can raise the same change notification as
 * typing, so flags and window checks keep the handlers from reading half-attached or just-written
 * fields.
 */
#include <image/image_effect_dialogs.h>

#include <tessary_ids.h>

#include <algorithm>
#include <cstdlib>

namespace tessary {

namespace {

// Counted in preview pixels on either side of a light, so a press is caught in a square of 9 by 9
// pixels.
constexpr int kLightReach = 4;
// The light fields' range in percent of the frame.
constexpr int kLowestLight = -50;
constexpr int kHighestLight = 150;
// The order is the one Path and PressAt rely on: each x is followed by its y, the start before the
// end.
constexpr int kStainedGlassFields[4] = {IDC_LIGHT_START_X, IDC_LIGHT_START_Y, IDC_LIGHT_END_X,
                                        IDC_LIGHT_END_Y};

COLORREF ColourOf(const FillColour& fill)
{
    return RGB(fill.red, fill.green, fill.blue);
}

int TrackPosition(CWnd* dialog, int id)
{
    return static_cast<int>(dialog->SendDlgItemMessage(id, TBM_GETPOS, 0, 0));
}

} // namespace

void SetUpTrack(CWnd* dialog, int id, int minimum, int maximum, int position)
{
    // The range goes first because a trackbar holds its position within the range it has at that
    // moment. Both bounds travel in 16-bit halves of one parameter and must fit there.
    dialog->SendDlgItemMessage(id, TBM_SETRANGE, TRUE, MAKELPARAM(minimum, maximum));
    dialog->SendDlgItemMessage(id, TBM_SETTICFREQ, 10, 0);
    dialog->SendDlgItemMessage(id, TBM_SETPOS, TRUE, std::clamp(position, minimum, maximum));
}

int ReadTrack(CWnd* dialog, int id, int minimum, int maximum)
{
    return std::clamp(TrackPosition(dialog, id), minimum, maximum);
}

// ---- Fill colour ------------------------------------------------------------------------

CFillDialog::CFillDialog(UINT templateId, HWND owner, const FillColour& fill)
    : CFillColourDialog(templateId, owner, fill.opacity, ColourOf(fill))
{
}

FillColour CFillDialog::Fill() const
{
    FillColour fill;
    // Opacity is more than a shade here: the Shear dialog takes zero as the canvas colour and
    // anything else as the custom colour.
    fill.opacity = m_fillOpacity;
    fill.red = GetRValue(m_fillColour);
    fill.green = GetGValue(m_fillColour);
    fill.blue = GetBValue(m_fillColour);
    return fill;
}

// ---- Posterize --------------------------------------------------------------------------

CPosterizeDlg::CPosterizeDlg(HWND owner, int levels)
    : CEffectDialog(IDD_POSTERIZE, owner), m_levels(std::clamp(levels, 2, 8))
{
}

BOOL CPosterizeDlg::OnInitDialog()
{
    CEffectDialog::OnInitDialog();
    AttachField(m_field, IDC_LEVELS, 2, 7, m_levels, -1);
    return TRUE;
}

void CPosterizeDlg::OnOK()
{
    m_levels = std::clamp(m_field.GetIntValue(), 2, 8);
    CEffectDialog::OnOK();
}

// ---- Explode ----------------------------------------------------------------------------

CExplodeDlg::CExplodeDlg(HWND owner, int speed, const FillColour& fill)
    : CFillDialog(IDD_EXPLODE, owner, fill), m_speed(speed)
{
}

BOOL CExplodeDlg::OnInitDialog()
{
    CFillDialog::OnInitDialog();
    // The constructor keeps the speed as it was given, so it is clamped here before the field gets
    // it; 250 is shown as 100.
    AttachField(m_field, IDC_EXPLODE_SPEED, 1, 100, std::clamp(m_speed, 1, 100), -1);
    AttachFillColour();
    return TRUE;
}

void CExplodeDlg::OnOK()
{
    m_speed = std::clamp(m_field.GetIntValue(), 1, 100);
    CFillDialog::OnOK();
}

// ---- Light panes ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CLightPane, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

void CLightPane::ToPercent(CPoint point, int* x, int* y) const
{
    CRect client;
    GetClientRect(&client);
    client.DeflateRect(1, 1);
    // The box stands for the frame, with room around it for lights outside. In an inner pane 200
    // wide it runs from 50 to 150, so the pane's edges lie at -50 and 150 percent, the limits of
    // the light fields. NearLight has to build the same box, or presses would miss the lights.
    const CRect box = MiddleHalf(client);
    *x = PreviewToPercent(point.x - box.left, box.Width());
    *y = PreviewToPercent(point.y - box.top, box.Height());
}

bool NearLight(const CRect& pane, int pointX, int pointY, int pressX, int pressY)
{
    CRect inner = pane;
    inner.DeflateRect(1, 1);
    const CRect box = MiddleHalf(inner);
    // Both points are turned into preview pixels before they are compared, so the reach feels the
    // same in a pane of any size. In a box 200 wide, 2 percent is 4 pixels and still caught, while
    // 3 percent is 6 and is not. The box's offset cancels out in the difference.
    const int dx = PercentToPreview(pointX, box.Width()) - PercentToPreview(pressX, box.Width());
    const int dy = PercentToPreview(pointY, box.Height()) - PercentToPreview(pressY, box.Height());
    return std::abs(dx) <= kLightReach && std::abs(dy) <= kLightReach;
}

void CLightPane::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    DrawLightPreview(dc, client, m_owner->Path());
}

void CLightPane::OnLButtonDown(UINT, CPoint point)
{
    int x = 0, y = 0;
    ToPercent(point, &x, &y);
    // A press away from both lights starts no drag and takes no capture.
    if (!m_owner->PressAt(x, y))
        return;
    m_dragging = true;
    // With the capture the pane goes on getting mouse moves from outside its area, which is how
    // DragTo learns that the pointer has left.
    SetCapture();
}

void CLightPane::OnMouseMove(UINT, CPoint point)
{
    if (!m_dragging)
        return;
    CRect client;
    GetClientRect(&client);
    int x = 0, y = 0;
    ToPercent(point, &x, &y);
    // Leaving the pane doesn't end the drag; the flag only tells the dialog to put the light back
    // for as long as the pointer is outside.
    m_owner->DragTo(x, y, client.PtInRect(point) != FALSE);
    Invalidate(FALSE);
    // Paint messages wait behind the mouse input, so the pane is repainted at once to let the
    // light follow the pointer.
    UpdateWindow();
}

void CLightPane::OnLButtonUp(UINT, CPoint)
{
    if (m_dragging) {
        // The flag is cleared first because ReleaseCapture itself sends the message that
        // OnCaptureChanged handles.
        m_dragging = false;
        ReleaseCapture();
    }
}

void CLightPane::OnCaptureChanged(CWnd*)
{
    // When another window takes the capture, no button-up arrives here. Without this the light
    // would go on following the pointer with no button held.
    m_dragging = false;
}

// ---- Light paths ------------------------------------------------------------------------

CLightPathDialog::CLightPathDialog(UINT templateId, HWND owner, int count, const int percent[],
                                   const int ids[])
    : CEffectDialog(templateId, owner), m_count(std::clamp(count, 0, kMostPositions))
{
    // The constructor has already limited m_count to what the member arrays hold. The caller's two
    // arrays need at least that many entries.
    for (int k = 0; k < m_count; ++k) {
        m_percent[k] = percent[k];
        m_ids[k] = ids[k];
    }
}

int CLightPathDialog::Lowest(int) const
{
    return kLowestLight;
}

int CLightPathDialog::Highest(int) const
{
    return kHighestLight;
}

void CLightPathDialog::AttachPositions()
{
    m_pane.SubclassDlgItem(IDC_LIGHT_PREVIEW, this);
    // Attaching a field can raise its change notification while later fields are still waiting.
    // The flag makes OnPositionEdited ignore those until all positions are shown.
    m_showing = true;
    for (int k = 0; k < m_count; ++k) {
        // Stored percents may lie outside the limits, so the member is corrected too and not just
        // the field; the preview draws from the member.
        m_percent[k] = std::clamp(m_percent[k], Lowest(k), Highest(k));
        AttachField(m_fields[k], m_ids[k], Lowest(k), Highest(k), m_percent[k], -1);
    }
    m_showing = false;
}

LightPath CLightPathDialog::Path() const
{
    LightPath path;
    // Reads four positions whatever m_count is, so a dialog that shows the path has to be built
    // with all four.
    path.startX = m_percent[0];
    path.startY = m_percent[1];
    path.endX = m_percent[2];
    path.endY = m_percent[3];
    return path;
}

bool CLightPathDialog::PressAt(int x, int y)
{
    CRect pane;
    m_pane.GetClientRect(&pane);
    // Cleared before the search, so a press that hits nothing leaves no earlier light to be
    // dragged.
    m_dragged = -1;
    // These are the indexes of the two x positions, each with its y behind it. The start is tried
    // first and wins when both lights lie within reach.
    for (int point : {0, 2}) {
        if (NearLight(pane, m_percent[point], m_percent[point + 1], x, y)) {
            StartDrag(point);
            return true;
        }
    }
    return false;
}

void CLightPathDialog::StartDrag(int index)
{
    m_dragged = index;
    // DragTo returns the light to this position while the pointer is outside the pane.
    m_pressed[0] = m_percent[index];
    m_pressed[1] = m_percent[index + 1];
}

void CLightPathDialog::DragTo(int x, int y, bool inside)
{
    if (m_dragged < 0)
        return;
    // A light pressed at 20, 30 jumps back to 20, 30 when the pointer leaves and follows it again
    // on return, because m_dragged is kept.
    SetPosition(m_dragged, inside ? x : m_pressed[0]);
    SetPosition(m_dragged + 1, inside ? y : m_pressed[1]);
}

void CLightPathDialog::SetPosition(int index, int value)
{
    // The member is set before the field, so a notification raised by the field finds the new
    // position already stored. A value of 170 ends up as 150 in both.
    m_percent[index] = std::clamp(value, Lowest(index), Highest(index));
    if (m_fields[index].GetSafeHwnd() != nullptr)
        m_fields[index].SetIntValue(m_percent[index], false, true);
}

void CLightPathDialog::OnPositionEdited()
{
    if (m_showing)
        return;
    for (int k = 0; k < m_count; ++k) {
        // A position whose field is not attached keeps the value it has.
        if (m_fields[k].GetSafeHwnd() != nullptr)
            m_percent[k] = std::clamp(m_fields[k].GetIntValue(), Lowest(k), Highest(k));
    }
    if (m_pane.GetSafeHwnd() != nullptr)
        m_pane.Invalidate(FALSE);
}

// ---- Stained Glass ----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CStainedGlassDlg, CLightPathDialog)
ON_EN_CHANGE(IDC_LIGHT_START_X, OnPositionEdited)
ON_EN_CHANGE(IDC_LIGHT_START_Y, OnPositionEdited)
ON_EN_CHANGE(IDC_LIGHT_END_X, OnPositionEdited)
ON_EN_CHANGE(IDC_LIGHT_END_Y, OnPositionEdited)
END_MESSAGE_MAP()

CStainedGlassDlg::CStainedGlassDlg(HWND owner, const int percent[4],
                                   const StainedGlassSettings& values)
    : CLightPathDialog(IDD_STAINED_GLASS, owner, 4, percent, kStainedGlassFields),
      m_intensityTens(values.intensity / 10), m_numSamples(values.numSamples),
      m_absorptivity(values.absorptivity), m_blendMode(values.blendMode)
{
}

BOOL CStainedGlassDlg::OnInitDialog()
{
    CLightPathDialog::OnInitDialog();
    SetUpTrack(this, IDC_NUM_SAMPLES, 0, 100, m_numSamples);
    SetUpTrack(this, IDC_LIGHT_INTENSITY, 0, 100, m_intensityTens);
    SetUpTrack(this, IDC_ABSORPTIVITY, 0, 100, m_absorptivity);
    // The blend mode is used directly as the index of the list entry, so the entries' order has to
    // match the modes' numbers.
    SendDlgItemMessage(IDC_BLEND_MODE, CB_SETCURSEL, static_cast<WPARAM>(m_blendMode), 0);
    AttachPositions();
    return TRUE;
}

void CStainedGlassDlg::OnOK()
{
    // Takes the positions from the fields once more, so that the result is what the fields hold at
    // the moment of OK.
    OnPositionEdited();
    m_numSamples = ReadTrack(this, IDC_NUM_SAMPLES, 0, 100);
    m_intensityTens = ReadTrack(this, IDC_LIGHT_INTENSITY, 0, 100);
    m_absorptivity = ReadTrack(this, IDC_ABSORPTIVITY, 0, 100);
    const auto blend = static_cast<int>(SendDlgItemMessage(IDC_BLEND_MODE, CB_GETCURSEL, 0, 0));
    // With nothing selected the list answers -1, and the mode the dialog opened with is kept.
    if (blend >= 0 && blend <= 2)
        m_blendMode = blend;
    CLightPathDialog::OnOK();
}

// ---- Gaussian Blur ----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CGaussianBlurDlg::CPreview, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

void CGaussianBlurDlg::CPreview::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // The size and radii come from the dialog at each paint, so OnRadiusEdited only has to store
    // the new radii and invalidate the preview.
    DrawBlurPreview(dc, client, m_dialog->m_width, m_dialog->m_height, m_dialog->m_start,
                    m_dialog->m_end);
}

BEGIN_MESSAGE_MAP(CGaussianBlurDlg, CEffectDialog)
ON_EN_CHANGE(IDC_BLUR_START, OnRadiusEdited)
ON_EN_CHANGE(IDC_BLUR_END, OnRadiusEdited)
END_MESSAGE_MAP()

CGaussianBlurDlg::CGaussianBlurDlg(HWND owner, int width, int height, int start, int end)
    : CEffectDialog(IDD_GAUSSIAN_BLUR, owner), m_width(width), m_height(height),
      m_start(std::clamp(start, 0, 100)), m_end(std::clamp(end, 0, 100))
{
}

BOOL CGaussianBlurDlg::OnInitDialog()
{
    CEffectDialog::OnInitDialog();
    m_preview.SubclassDlgItem(IDC_BLUR_PREVIEW, this);
    AttachField(m_startField, IDC_BLUR_START, 0, 100, m_start, -1);
    AttachField(m_endField, IDC_BLUR_END, 0, 100, m_end, -1);
    return TRUE;
}

void CGaussianBlurDlg::OnRadiusEdited()
{
    // Attaching the start field can notify before the end field exists. Reading on would overwrite
    // m_end before it has been shown.
    if (m_startField.GetSafeHwnd() == nullptr || m_endField.GetSafeHwnd() == nullptr)
        return;
    m_start = std::clamp(m_startField.GetIntValue(), 0, 100);
    m_end = std::clamp(m_endField.GetIntValue(), 0, 100);
    if (m_preview.GetSafeHwnd() != nullptr)
        m_preview.Invalidate(FALSE);
}

void CGaussianBlurDlg::OnOK()
{
    OnRadiusEdited();
    CEffectDialog::OnOK();
}

// ---- Motion Blur ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMotionBlurDlg::CDial, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

void CMotionBlurDlg::CDial::OnPaint()
{
    CPaintDC dc(this);
    DrawDial(dc, m_dialog->DialRect(), m_dialog->m_angle);
}

void CMotionBlurDlg::CDial::OnLButtonDown(UINT, CPoint point)
{
    m_dialog->DialAt(point);
}

void CMotionBlurDlg::CDial::OnMouseMove(UINT flags, CPoint point)
{
    // The dial takes no capture. It turns while the button is held over it, stops when the pointer
    // leaves and goes on if the pointer comes back with the button down.
    if ((flags & MK_LBUTTON) != 0)
        m_dialog->DialAt(point);
}

BEGIN_MESSAGE_MAP(CMotionBlurDlg, CEffectDialog)
ON_EN_CHANGE(IDC_BLUR_ANGLE, OnAngleEdited)
END_MESSAGE_MAP()

CMotionBlurDlg::CMotionBlurDlg(HWND owner, int radius, int angle)
    : CEffectDialog(IDD_MOTION_BLUR, owner), m_radius(std::clamp(radius, 1, 100)),
      m_angle(std::clamp(angle, -180, 180))
{
}

BOOL CMotionBlurDlg::OnInitDialog()
{
    CEffectDialog::OnInitDialog();
    m_dial.SubclassDlgItem(IDC_BLUR_DIAL, this);
    AttachField(m_radiusField, IDC_BLUR_END, 1, 100, m_radius, -1);
    AttachField(m_angleField, IDC_BLUR_ANGLE, -180, 180, m_angle, -1);
    return TRUE;
}

CRect CMotionBlurDlg::DialRect() const
{
    // The rectangle stays empty until the dial's window is attached.
    CRect dial(0, 0, 0, 0);
    if (m_dial.GetSafeHwnd() != nullptr)
        m_dial.GetClientRect(&dial);
    return dial;
}

void CMotionBlurDlg::DialAt(CPoint point)
{
    int angle = 0;
    // A point that gives no angle leaves the angle, the field and the dial as they were.
    if (!DialAngle(DialRect(), point, &angle))
        return;
    m_angle = angle;
    // Writing the field can notify OnAngleEdited, which would read back the value being set. The
    // flag lets it return at once.
    m_setting = true;
    // Forced: the angle's field may have the focus while the dial is clicked.
    if (m_angleField.GetSafeHwnd() != nullptr)
        m_angleField.SetIntValue(angle, true, true);
    m_setting = false;
    m_dial.Invalidate(TRUE);
}

void CMotionBlurDlg::OnAngleEdited()
{
    if (m_setting || m_angleField.GetSafeHwnd() == nullptr)
        return;
    m_angle = std::clamp(m_angleField.GetIntValue(), -180, 180);
    if (m_dial.GetSafeHwnd() != nullptr)
        m_dial.Invalidate(FALSE);
}

void CMotionBlurDlg::OnOK()
{
    m_radius = std::clamp(m_radiusField.GetIntValue(), 1, 100);
    m_angle = std::clamp(m_angleField.GetIntValue(), -180, 180);
    CEffectDialog::OnOK();
}

// ---- ShakyCam ---------------------------------------------------------------------------

CShakyCamDlg::CShakyCamDlg(HWND owner, int shakiness)
    : CEffectDialog(IDD_SHAKYCAM, owner), m_shakiness(std::clamp(shakiness, 1, 100))
{
}

BOOL CShakyCamDlg::OnInitDialog()
{
    CEffectDialog::OnInitDialog();
    AttachField(m_field, IDC_SHAKINESS, 1, 100, m_shakiness, -1);
    return TRUE;
}

void CShakyCamDlg::OnOK()
{
    m_shakiness = std::clamp(m_field.GetIntValue(), 1, 100);
    CEffectDialog::OnOK();
}

// ---- Pinch and Compress -----------------------------------------------------------------

CPinchDlg::CPinchDlg(HWND owner, int direction, const FillColour& fill, UINT templateId)
    : CFillDialog(templateId, owner, fill), m_direction(direction != 0 ? 1 : 0)
{
}

BOOL CPinchDlg::OnInitDialog()
{
    CFillDialog::OnInitDialog();
    CheckChoice(IDC_HORIZONTAL, IDC_VERTICAL, m_direction);
    AttachFillColour();
    return TRUE;
}

void CPinchDlg::OnOK()
{
    const int direction = CheckedChoice(IDC_HORIZONTAL, IDC_VERTICAL);
    // A negative answer means that neither radio button is checked; the direction from the
    // constructor then stands.
    if (direction >= 0)
        m_direction = direction;
    CFillDialog::OnOK();
}

// ---- Shear ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CShearDlg, CFillDialog)
ON_BN_CLICKED(IDC_SHEAR_WRAPPED, OnWrapped)
ON_BN_CLICKED(IDC_FILL_SWATCH, OnSwatchPicked)
END_MESSAGE_MAP()

CShearDlg::CShearDlg(HWND owner, const ShearSettings& values)
    : CFillDialog(IDD_SHEAR, owner, values.fill), m_values(values)
{
}

BOOL CShearDlg::OnInitDialog()
{
    CFillDialog::OnInitDialog();
    AttachField(m_field, IDC_SHEAR_DISTANCE, -32767, 32767,
                std::clamp(m_values.distance, -32767, 32767));
    CheckChoice(IDC_HORIZONTAL, IDC_VERTICAL, m_values.direction != 0 ? 1 : 0);
    CheckDlgButton(IDC_SHEAR_WRAPPED, m_values.wrapped != 0 ? BST_CHECKED : BST_UNCHECKED);
    AttachFillColour();
    // Comes last because it enables the fill radios and picks the one that fits, according to the
    // wrapped setting.
    EnableFill();
    return TRUE;
}

// Wrapped leaves nothing to fill: the fill radios are off while it is on.
void CShearDlg::EnableFill()
{
    const bool fill = m_values.wrapped == 0;
    for (int id : {IDC_CANVAS_COLOUR, IDC_CUSTOM_COLOUR}) {
        if (CWnd* item = GetDlgItem(id))
            item->EnableWindow(fill);
    }
    // When wrapping goes off, the radio is chosen again from the opacity, which is kept while the
    // radios are disabled.
    if (fill)
        CheckRadioButton(IDC_CANVAS_COLOUR, IDC_CUSTOM_COLOUR,
                         m_fillOpacity != 0 ? IDC_CUSTOM_COLOUR : IDC_CANVAS_COLOUR);
}

void CShearDlg::OnWrapped()
{
    m_values.wrapped = IsDlgButtonChecked(IDC_SHEAR_WRAPPED) == BST_CHECKED ? 1 : 0;
    EnableFill();
}

void CShearDlg::OnSwatchPicked()
{
    // A cancelled colour choice must not switch wrapping off.
    if (m_fillSwatch.GetSafeHwnd() == nullptr || m_fillSwatch.WasCancelled())
        return;
    // Choosing a colour means filling: wrapping goes off.
    if (m_values.wrapped != 0) {
        // EnableFill reads this member and not the check box, so it has to be cleared before the
        // call.
        m_values.wrapped = 0;
        CheckDlgButton(IDC_SHEAR_WRAPPED, BST_UNCHECKED);
        EnableFill();
    }
    // This class handles the swatch's click itself, so the common fill handling has to be called
    // from here, whether wrapping was on or not.
    OnFillSwatch();
}

void CShearDlg::OnOK()
{
    m_values.distance = std::clamp(m_field.GetIntValue(), -32767, 32767);
    const int direction = CheckedChoice(IDC_HORIZONTAL, IDC_VERTICAL);
    if (direction >= 0)
        m_values.direction = direction;
    m_values.wrapped = IsDlgButtonChecked(IDC_SHEAR_WRAPPED) == BST_CHECKED ? 1 : 0;
    // The fill is stored even with wrapping on, so the chosen colour is still there when wrapping
    // is switched off later.
    m_values.fill = Fill();
    CFillDialog::OnOK();
}

// ---- Stretch ----------------------------------------------------------------------------

CStretchDlg::CStretchDlg(HWND owner, const StretchSettings& values)
    : CEffectDialog(IDD_STRETCH, owner), m_values(values)
{
}

BOOL CStretchDlg::OnInitDialog()
{
    CEffectDialog::OnInitDialog();
    AttachField(m_horizontal, IDC_STRETCH_HORIZONTAL, 1, 10000,
                std::clamp(m_values.horizontal, 1, 10000));
    AttachField(m_vertical, IDC_STRETCH_VERTICAL, 1, 10000,
                std::clamp(m_values.vertical, 1, 10000));
    return TRUE;
}

void CStretchDlg::OnOK()
{
    m_values.horizontal = std::clamp(m_horizontal.GetIntValue(), 1, 10000);
    m_values.vertical = std::clamp(m_vertical.GetIntValue(), 1, 10000);
    CEffectDialog::OnOK();
}

// ---- Spiral and Rotate ------------------------------------------------------------------

CSpiralDlg::CSpiralDlg(HWND owner, int angle, const FillColour& fill, UINT templateId)
    : CFillDialog(templateId, owner, fill), m_limit(templateId == IDD_SPIRAL ? 32767 : 720)
{
    // The limit depends on the template: an angle of 1000 stands in the Spiral dialog, while any
    // other template cuts it to 720, two full turns.
    m_angle = std::clamp(angle, -m_limit, m_limit);
    if (templateId == IDD_SPIRAL)
        m_caption.LoadString(IDS_SPIRAL_EFFECT);
}

BOOL CSpiralDlg::OnInitDialog()
{
    CFillDialog::OnInitDialog();
    // The caption is loaded for Spiral only; with other templates it is empty and the title from
    // the template stays.
    if (!m_caption.IsEmpty())
        SetWindowText(m_caption);
    AttachField(m_field, IDC_MAXIMUM_ANGLE, -m_limit, m_limit, m_angle);
    AttachFillColour();
    return TRUE;
}

void CSpiralDlg::OnOK()
{
    m_angle = std::clamp(m_field.GetIntValue(), -m_limit, m_limit);
    CFillDialog::OnOK();
}

// ---- Wave -------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWaveDlg, CEffectDialog)
ON_BN_CLICKED(IDC_HORIZONTAL, OnHorizontal)
ON_BN_CLICKED(IDC_VERTICAL, OnVertical)
END_MESSAGE_MAP()

CWaveDlg::CWaveDlg(HWND owner, const WaveSettings& values, int width, int height)
    : CEffectDialog(IDD_WAVE, owner), m_values(values), m_width(width), m_height(height)
{
    // Any nonzero direction becomes 1, so the radio buttons and both limits agree on it.
    m_values.direction = m_values.direction != 0 ? 1 : 0;
}

int CWaveDlg::AmplitudeLimit(int direction) const
{
    // The amplitude is bounded by the frame's size across the wave. In a frame of 640 by 480 that
    // is 480 for direction 0 and 640 for direction 1. At least 2 is returned, because std::clamp
    // needs an upper bound no lower than the lower one.
    return std::max(direction == 0 ? m_height : m_width, 2);
}

int CWaveDlg::WavelengthLimit(int direction) const
{
    // The wavelength may reach twice the size along the wave: 1280 for direction 0 and 960 for
    // direction 1 in a frame of 640 by 480.
    return std::max(2 * (direction == 0 ? m_width : m_height), 2);
}

BOOL CWaveDlg::OnInitDialog()
{
    CEffectDialog::OnInitDialog();
    CheckChoice(IDC_HORIZONTAL, IDC_VERTICAL, m_values.direction);
    const int d = m_values.direction;
    AttachField(m_amplitude, IDC_AMPLITUDE, 2, AmplitudeLimit(d),
                std::clamp(m_values.amplitude, 2, AmplitudeLimit(d)));
    AttachField(m_wavelength, IDC_WAVELENGTH, 2, WavelengthLimit(d),
                std::clamp(m_values.wavelength, 2, WavelengthLimit(d)));
    return TRUE;
}

void CWaveDlg::Range(int direction)
{
    // Stored even when the fields are not attached yet, since OnOK takes the direction from here
    // and not from the radio buttons.
    m_values.direction = direction;
    if (m_amplitude.GetSafeHwnd() == nullptr || m_wavelength.GetSafeHwnd() == nullptr)
        return;
    // Both values are read before the ranges change, so a narrower range can't alter them first.
    // In a frame of 640 by 480, a wavelength of 1280 becomes 960 on the change to vertical, and
    // changing back doesn't restore it.
    const int amplitude = m_amplitude.GetIntValue(), wavelength = m_wavelength.GetIntValue();
    m_amplitude.SetIntRange(2, AmplitudeLimit(direction));
    m_wavelength.SetIntRange(2, WavelengthLimit(direction));
    m_amplitude.SetIntValue(std::clamp(amplitude, 2, AmplitudeLimit(direction)), true, false);
    m_wavelength.SetIntValue(std::clamp(wavelength, 2, WavelengthLimit(direction)), true, false);
}

void CWaveDlg::OnHorizontal()
{
    Range(0);
}

void CWaveDlg::OnVertical()
{
    Range(1);
}

void CWaveDlg::OnOK()
{
    const int d = m_values.direction;
    m_values.amplitude = std::clamp(m_amplitude.GetIntValue(), 2, AmplitudeLimit(d));
    m_values.wavelength = std::clamp(m_wavelength.GetIntValue(), 2, WavelengthLimit(d));
    CEffectDialog::OnOK();
}

} // namespace tessary
