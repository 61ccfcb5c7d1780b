/*
 * Runs the settings dialogs of the transitions. A dialog works on m_values, its own copy of the
 * settings: OnInitDialog fills the controls from it, change handlers update it where a preview or
 * a range depends on it, and OnOK completes it before the base class ends the dialog. The caller
 * takes m_values over in its OK step, so the copy can be edited freely until then. Change messages
 * may come in before a field is attached, so handlers that can run that early test GetSafeHwnd.
 * Previews are painted from m_values, never straight from the controls.
 */
#include <transitions/transition_dialogs.h>

#include <tessary_ids.h>
#include <transitions/transition_dialog_ids.h>
#include <transitions/transition_previews.h>

#include <algorithm>

namespace tessary {

namespace {

// A range's upper end never below its lower one, so that a frame thinner than the smallest
// count still gives a usable field.
int Upper(int lower, int upper)
{
    // For a frame of size 0, Upper(2, 0) gives 2, so the field's range is 2 to 2 rather than
    // upside down.
    return std::max(lower, upper);
}

void SetItemString(CWnd* dialog, int id, UINT stringId)
{
    // If the string cannot be loaded, text stays empty and the item is blanked.
    CString text;
    text.LoadString(stringId);
    dialog->SetDlgItemText(id, text);
}

bool Checked(const CWnd* dialog, int id)
{
    // Only a full check counts; the indeterminate state reads as off.
    return dialog->IsDlgButtonChecked(id) == BST_CHECKED;
}

void Check(CWnd* dialog, int id, bool on)
{
    dialog->CheckDlgButton(id, on ? BST_CHECKED : BST_UNCHECKED);
}

// Pens and brushes of system colours for one preview paint, put back when it ends.
class PreviewTools
{
  public:
    PreviewTools(CDC& dc, int penColour, int brushColour)
        : m_dc(dc), m_pen(PS_SOLID, 1, GetSysColor(penColour)), m_brush(GetSysColor(brushColour))
    {
        // The former pen and brush are kept, because the device context needs them back before
        // ours are deleted.
        m_oldPen = dc.SelectObject(&m_pen);
        m_oldBrush = dc.SelectObject(&m_brush);
    }
    ~PreviewTools()
    {
        // Runs before the members are destroyed, so neither the pen nor the brush is deleted while
        // still selected.
        m_dc.SelectObject(m_oldPen);
        m_dc.SelectObject(m_oldBrush);
    }
    PreviewTools(const PreviewTools&) = delete;
    PreviewTools& operator=(const PreviewTools&) = delete;

  private:
    // Held by reference, so the tools must be declared after the device context and thus end
    // before it.
    CDC& m_dc;
    CPen m_pen;
    CBrush m_brush;
    CPen* m_oldPen;
    CBrush* m_oldBrush;
};

void DrawCrossed(CDC& dc, const CRect& rect)
{
    // Rectangle also fills with the current brush, which covers an earlier preview before the two
    // diagonals are drawn.
    dc.Rectangle(&rect);
    dc.MoveTo(rect.left, rect.top);
    dc.LineTo(rect.right, rect.bottom);
    dc.MoveTo(rect.right, rect.top);
    dc.LineTo(rect.left, rect.bottom);
}

} // namespace

// ---- Blinds ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CBlindsDlg, CEffectDialog)
ON_WM_PAINT()
ON_EN_CHANGE(IDC_BLINDS_COUNT, OnCountChanged)
ON_EN_UPDATE(IDC_BLINDS_COUNT, OnCountChanged)
ON_BN_CLICKED(IDC_HORIZONTAL, OnHorizontal)
ON_BN_CLICKED(IDC_VERTICAL, OnVertical)
END_MESSAGE_MAP()

CBlindsDlg::CBlindsDlg(HWND owner, const BlindsSettings& values, FrameSize frame)
    : CTransitionDialog(IDD_BLINDS, owner, values, frame)
{
}

BOOL CBlindsDlg::OnInitDialog()
{
    CEffectDialog::OnInitDialog();
    // Orientation 1 stands for vertical bands, which are counted across the width; any other value
    // counts them down the height. A band is at least one pixel, so a 640 x 480 frame allows 640
    // or 480.
    const int across = m_values.orientation == 1 ? m_frame.width : m_frame.height;
    AttachField(m_count, IDC_BLINDS_COUNT, 1, Upper(1, across), m_values.bands);
    CheckChoice(IDC_HORIZONTAL, IDC_VERTICAL, m_values.orientation);
    return TRUE;
}

void CBlindsDlg::OnPaint()
{
    CPaintDC dc(this);
    const CRect area = PreviewRect(IDC_BLINDS_PREVIEW);
    // Dark bands with an outline in the window colour, so that neighbouring bands stay apart to
    // the eye.
    PreviewTools tools(dc, COLOR_WINDOW, COLOR_WINDOWTEXT);
    for (const RECT& band : BlindsPreviewBands(area, m_values.bands, m_values.orientation == 1))
        dc.Rectangle(&band);
}

void CBlindsDlg::OnCountChanged()
{
    // The edit control can report a change before m_count is attached. The stored count must
    // survive that, so nothing is read yet.
    if (m_count.GetSafeHwnd() == nullptr)
        return;
    // Stored at once, because OnPaint draws the bands from m_values.
    m_values.bands = m_count.GetIntValue();
    InvalidateRect(PreviewRect(IDC_BLINDS_PREVIEW), FALSE);
}

void CBlindsDlg::Reorient(int orientation)
{
    m_values.orientation = orientation;
    if (m_count.GetSafeHwnd() != nullptr) {
        const int across = orientation == 1 ? m_frame.width : m_frame.height;
        // The range follows the new orientation: on a 640 x 480 frame, going from vertical to
        // horizontal lowers the top from 640 to 480. The count is read again afterwards, so the
        // preview uses whatever the field then holds.
        m_count.SetIntRange(1, Upper(1, across));
        m_values.bands = m_count.GetIntValue();
    }
    InvalidateRect(PreviewRect(IDC_BLINDS_PREVIEW), FALSE);
}

void CBlindsDlg::OnHorizontal()
{
    Reorient(0);
}

void CBlindsDlg::OnVertical()
{
    Reorient(1);
}

void CBlindsDlg::OnOK()
{
    // Has to come before the base call, which ends the dialog; the caller then takes the values
    // from m_values.
    m_values.bands = m_count.GetIntValue();
    CEffectDialog::OnOK();
}

// ---- Luminance, Saturation and Hue wipes -----------------------------------------------------

CBrightnessWipeDlg::CBrightnessWipeDlg(HWND owner, const BrightnessWipeSettings& values)
    : CTransitionDialog(IDD_LUMINANCE_WIPE, owner, values)
{
}

BOOL CBrightnessWipeDlg::OnInitDialog()
{
    CEffectDialog::OnInitDialog();
    // A choice is the button's place in its id group: brightest first is 0 and darkest first is 1.
    CheckChoice(IDC_BRIGHTEST_FIRST, IDC_DARKEST_FIRST, m_values.darkFirst ? 1 : 0);
    CheckChoice(IDC_FIRST_FRAME, IDC_BOTH_FRAMES, m_values.source);
    return TRUE;
}

void CBrightnessWipeDlg::OnOK()
{
    // A negative answer means that no button is checked, and the value the dialog was opened with
    // stays. The source below is treated the same way.
    if (const int order = CheckedChoice(IDC_BRIGHTEST_FIRST, IDC_DARKEST_FIRST); order >= 0)
        m_values.darkFirst = order == 1;
    if (const int source = CheckedChoice(IDC_FIRST_FRAME, IDC_BOTH_FRAMES); source >= 0)
        m_values.source = source;
    CEffectDialog::OnOK();
}

CSaturationWipeDlg::CSaturationWipeDlg(HWND owner, const SaturationWipeSettings& values)
    : CTransitionDialog(IDD_SATURATION_WIPE, owner, values)
{
}

BOOL CSaturationWipeDlg::OnInitDialog()
{
    CEffectDialog::OnInitDialog();
    // Here place 0 is colour first and place 1 is grey first.
    CheckChoice(IDC_COLOUR_FIRST, IDC_GREY_FIRST, m_values.greyFirst ? 1 : 0);
    CheckChoice(IDC_FIRST_FRAME, IDC_BOTH_FRAMES, m_values.source);
    return TRUE;
}

void CSaturationWipeDlg::OnOK()
{
    // With no button checked, the order and the source keep their former values.
    if (const int order = CheckedChoice(IDC_COLOUR_FIRST, IDC_GREY_FIRST); order >= 0)
        m_values.greyFirst = order == 1;
    if (const int source = CheckedChoice(IDC_FIRST_FRAME, IDC_BOTH_FRAMES); source >= 0)
        m_values.source = source;
    CEffectDialog::OnOK();
}

BEGIN_MESSAGE_MAP(CHueWipeDlg, CEffectDialog)
ON_EN_CHANGE(IDC_HUE_START, OnHueChanged)
ON_EN_UPDATE(IDC_HUE_START, OnHueChanged)
END_MESSAGE_MAP()

CHueWipeDlg::CHueWipeDlg(HWND owner, const HueWipeSettings& values)
    : CTransitionDialog(IDD_HUE_WIPE, owner, values)
{
}

// The three "Order" buttons are 1159, 1160 and 1162: a group of its own, 1161 being none of them.
namespace {

int HueSourceButton(int source)
{
    // Mapped by hand because the ids leave a gap at 1161. An unknown source gives 1163, one past
    // the group, so that none of the three buttons is checked.
    return source == kStartFrame   ? IDC_FIRST_FRAME
           : source == kEndFrame   ? IDC_END_FRAME
           : source == kBothFrames ? IDC_HUE_BOTH_FRAMES
                                   : IDC_HUE_BOTH_FRAMES + 1;
}

} // namespace

BOOL CHueWipeDlg::OnInitDialog()
{
    CEffectDialog::OnInitDialog();
    // The limits 0 and 255 are those of the hue byte that the wipe compares with this value.
    m_hue.Attach(IDC_HUE_START, this, 0, 255, m_values.hue, &m_huePainter, -1, 3, 500, 0, 3, true,
                 true);
    CheckRadioButton(IDC_FIRST_FRAME, IDC_HUE_BOTH_FRAMES, HueSourceButton(m_values.source));
    // Set last, so that change messages sent while the field is being attached do not overwrite
    // the stored hue.
    m_initialised = true;
    return TRUE;
}

void CHueWipeDlg::OnHueChanged()
{
    if (!m_initialised || m_hue.GetSafeHwnd() == nullptr)
        return;
    m_values.hue = m_hue.GetIntValue();
}

void CHueWipeDlg::OnOK()
{
    m_values.hue = m_hue.GetIntValue();
    // The answer is an id, or 0 when nothing is checked. In that case no branch applies and the
    // source stays as it was.
    const int button = GetCheckedRadioButton(IDC_FIRST_FRAME, IDC_HUE_BOTH_FRAMES);
    if (button == IDC_FIRST_FRAME)
        m_values.source = kStartFrame;
    else if (button == IDC_END_FRAME)
        m_values.source = kEndFrame;
    else if (button == IDC_HUE_BOTH_FRAMES)
        m_values.source = kBothFrames;
    CEffectDialog::OnOK();
}

// ---- Wipe -----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWipeDlg, CEffectDialog)
ON_BN_CLICKED(IDC_HORIZONTAL, OnHorizontal)
ON_BN_CLICKED(IDC_VERTICAL, OnVertical)
END_MESSAGE_MAP()

CWipeDlg::CWipeDlg(HWND owner, const WipeSettings& values)
    : CTransitionDialog(IDD_WIPE, owner, values)
{
}

void CWipeDlg::ShowDirectionTexts(bool vertical)
{
    // Only the texts differ between the two orientations; forward and backward keep their buttons,
    // so a choice made before switching stays valid.
    SetItemString(this, IDC_MOVE_FORWARD, vertical ? IDS_TOP_TO_BOTTOM : IDS_LEFT_TO_RIGHT);
    SetItemString(this, IDC_MOVE_BACKWARD, vertical ? IDS_BOTTOM_TO_TOP : IDS_RIGHT_TO_LEFT);
}

BOOL CWipeDlg::OnInitDialog()
{
    CEffectDialog::OnInitDialog();
    // The direction packs two choices: the half tells vertical, the remainder tells reversed. 0 is
    // left to right, 1 right to left, 2 top to bottom and 3 bottom to top.
    const bool vertical = m_values.direction / 2 != 0;
    const bool reversed = m_values.direction % 2 != 0;
    CheckRadioButton(IDC_HORIZONTAL, IDC_VERTICAL, vertical ? IDC_VERTICAL : IDC_HORIZONTAL);
    ShowDirectionTexts(vertical);
    CheckRadioButton(IDC_MOVE_FORWARD, IDC_MOVE_BACKWARD,
                     reversed ? IDC_MOVE_BACKWARD : IDC_MOVE_FORWARD);
    Check(this, IDC_SLIDE_LAST, m_values.slideFore);
    Check(this, IDC_SLIDE_FIRST, m_values.slideBack);
    Check(this, IDC_WIPE_PRESERVE, m_values.preserve);
    return TRUE;
}

void CWipeDlg::OnHorizontal()
{
    // Changes the labels only; the direction itself is put together from the buttons in OnOK.
    ShowDirectionTexts(false);
}

void CWipeDlg::OnVertical()
{
    ShowDirectionTexts(true);
}

void CWipeDlg::OnOK()
{
    const int vertical = Checked(this, IDC_VERTICAL) ? 1 : 0;
    const int reversed = Checked(this, IDC_MOVE_BACKWARD) ? 1 : 0;
    // The reverse of the split in OnInitDialog: vertical and backward give 1 + 2 = 3, bottom to
    // top.
    m_values.direction = reversed + 2 * vertical;
    m_values.slideFore = Checked(this, IDC_SLIDE_LAST);
    m_values.slideBack = Checked(this, IDC_SLIDE_FIRST);
    m_values.preserve = Checked(this, IDC_WIPE_PRESERVE);
    CEffectDialog::OnOK();
}

// ---- Clock and Pinwheel ---------------------------------------------------------------------

CClockDlg::CClockDlg(HWND owner, const ClockSettings& values)
    : CTransitionDialog(IDD_CLOCK, owner, values)
{
}

BOOL CClockDlg::OnInitDialog()
{
    CEffectDialog::OnInitDialog();
    CheckRadioButton(IDC_CLOCKWISE, IDC_COUNTER_CLOCKWISE,
                     m_values.clockwise ? IDC_CLOCKWISE : IDC_COUNTER_CLOCKWISE);
    return TRUE;
}

void CClockDlg::OnOK()
{
    // Clockwise is the first button, so place 0 means true; with none checked the old direction
    // stays.
    if (const int motion = CheckedChoice(IDC_CLOCKWISE, IDC_COUNTER_CLOCKWISE); motion >= 0)
        m_values.clockwise = motion == 0;
    CEffectDialog::OnOK();
}

CPinwheelDlg::CPinwheelDlg(HWND owner, const PinwheelSettings& values)
    : CTransitionDialog(IDD_PINWHEEL, owner, values)
{
}

BOOL CPinwheelDlg::OnInitDialog()
{
    CEffectDialog::OnInitDialog();
    CheckRadioButton(IDC_CLOCKWISE, IDC_COUNTER_CLOCKWISE,
                     m_values.clockwise ? IDC_CLOCKWISE : IDC_COUNTER_CLOCKWISE);
    // Starts at 1 because the wipe divides the full circle by this number.
    AttachField(m_petals, IDC_PINWHEEL_PETALS, 1, kMostPetals, m_values.petals, -1);
    return TRUE;
}

void CPinwheelDlg::OnOK()
{
    // Limited again on OK, so that a number outside the field's range cannot get into the
    // settings.
    m_values.petals = std::clamp(m_petals.GetIntValue(), 1, kMostPetals);
    if (const int motion = CheckedChoice(IDC_CLOCKWISE, IDC_COUNTER_CLOCKWISE); motion >= 0)
        m_values.clockwise = motion == 0;
    CEffectDialog::OnOK();
}

// ---- Iris and Star --------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CShapeWipeDlg, CEffectDialog)
ON_WM_PAINT()
ON_EN_CHANGE(IDC_SHAPE_CORNERS, OnCornersChanged)
ON_EN_UPDATE(IDC_SHAPE_CORNERS, OnCornersChanged)
ON_EN_CHANGE(IDC_SHAPE_ROTATION, OnShapeChanged)
ON_EN_UPDATE(IDC_SHAPE_ROTATION, OnShapeChanged)
ON_EN_CHANGE(IDC_STAR_INNER, OnShapeChanged)
ON_EN_UPDATE(IDC_STAR_INNER, OnShapeChanged)
ON_EN_CHANGE(IDC_SHAPE_SPEED, OnSpeedChanged)
ON_EN_UPDATE(IDC_SHAPE_SPEED, OnSpeedChanged)
END_MESSAGE_MAP()

CShapeWipeDlg::CShapeWipeDlg(HWND owner, const ShapeSettings& values, bool star)
    : CTransitionDialog(star ? IDD_STAR_WIPE : IDD_IRIS_WIPE, owner, values), m_star(star)
{
}

BOOL CShapeWipeDlg::OnInitDialog()
{
    CEffectDialog::OnInitDialog();
    // Limited before the division, so that a stored count of 0 cannot divide by zero.
    const int n = std::clamp(m_values.corners, kFewestCorners, kMostCorners);
    // A regular shape looks the same again after 360 / n degrees, so larger angles add nothing.
    // Whole degrees only: 5 corners give 72 and 7 give 51.
    const int period = 360 / n;
    AttachField(m_corners, IDC_SHAPE_CORNERS, kFewestCorners, kMostCorners, m_values.corners, -1);
    AttachField(m_rotation, IDC_SHAPE_ROTATION, 0, period, m_values.rotation, -1);
    // The sign gives the direction of the turn, so the range reaches one period either way.
    AttachField(m_speed, IDC_SHAPE_SPEED, -period, period, m_values.speed, m_star ? -1 : 300);
    // Only Star attaches this field; in the Iris dialog m_inner stays without a window and must
    // not be read.
    if (m_star)
        AttachField(m_inner, IDC_STAR_INNER, 1, 99, m_values.innerRadius, -1);
    return TRUE;
}

void CShapeWipeDlg::Redraw()
{
    CRect area = PlaceholderRect(IDC_SHAPE_PREVIEW);
    // The same margin as in OnPaint, so that exactly the painted area is redrawn.
    area.DeflateRect(3, 3);
    // TRUE erases the background first. That matters when the new shape gives
    // PreviewKind::Nothing, for which OnPaint draws nothing over the old one.
    InvalidateRect(&area, TRUE);
}

void CShapeWipeDlg::OnCornersChanged()
{
    if (m_corners.GetSafeHwnd() == nullptr)
        return;
    // While a number is being typed the field may hold 0 or too small a count; raising it to the
    // minimum also protects the division below.
    m_values.corners = std::max(m_corners.GetIntValue(), kFewestCorners);
    const int period = 360 / m_values.corners;
    // Rotation and speed are attached after the corners, so an early message can find them
    // missing. Once there, they get the new period and are read again: going from 5 to 8 corners
    // lowers the top from 72 to 45.
    if (m_rotation.GetSafeHwnd() != nullptr) {
        m_rotation.SetIntRange(0, period);
        m_values.rotation = m_rotation.GetIntValue();
    }
    if (m_speed.GetSafeHwnd() != nullptr) {
        m_speed.SetIntRange(-period, period);
        m_values.speed = m_speed.GetIntValue();
    }
    Redraw();
}

void CShapeWipeDlg::OnShapeChanged()
{
    // One handler serves both fields, so each is tested on its own; during OnInitDialog one may
    // exist without the other.
    if (m_rotation.GetSafeHwnd() != nullptr)
        m_values.rotation = m_rotation.GetIntValue();
    if (m_star && m_inner.GetSafeHwnd() != nullptr)
        m_values.innerRadius = m_inner.GetIntValue();
    Redraw();
}

void CShapeWipeDlg::OnSpeedChanged()
{
    // The preview is not redrawn for a change of speed.
    if (m_speed.GetSafeHwnd() != nullptr)
        m_values.speed = m_speed.GetIntValue();
}

void CShapeWipeDlg::OnPaint()
{
    CPaintDC dc(this);
    CRect area = PlaceholderRect(IDC_SHAPE_PREVIEW);
    area.DeflateRect(3, 3);
    const ShapePreview preview = ShapePreviewOf(area, m_values, m_star);
    // Leaves before the drawing tools are made; the CPaintDC above has already validated the
    // window, so no further paint message is due.
    if (preview.kind == PreviewKind::Nothing)
        return;
    PreviewTools tools(dc, m_star ? COLOR_WINDOWFRAME : COLOR_WINDOWTEXT, COLOR_WINDOW);
    if (preview.kind == PreviewKind::Crossed) {
        DrawCrossed(dc, area);
        return;
    }
    // Wipes the area with the window colour, then draws the shape over it with the same pen and
    // brush.
    dc.Rectangle(&area);
    dc.Polygon(preview.corners.data(), static_cast<int>(preview.corners.size()));
}

void CShapeWipeDlg::OnOK()
{
    // The corners are settled first because the other limits follow from them. With 8 corners the
    // period is 45, so a rotation of 72 becomes 45 and a speed of -60 becomes -45.
    m_values.corners = std::clamp(m_corners.GetIntValue(), kFewestCorners, kMostCorners);
    const int period = 360 / m_values.corners;
    m_values.rotation = std::clamp(m_rotation.GetIntValue(), 0, period);
    m_values.speed = std::clamp(m_speed.GetIntValue(), -period, period);
    if (m_star)
        m_values.innerRadius = std::clamp(m_inner.GetIntValue(), 1, 99);
    CEffectDialog::OnOK();
}

// ---- Checker Wipe ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CCheckerWipeDlg, CEffectDialog)
ON_WM_PAINT()
ON_EN_CHANGE(IDC_ACROSS, OnCountChanged)
ON_EN_UPDATE(IDC_ACROSS, OnCountChanged)
ON_EN_CHANGE(IDC_DOWN, OnCountChanged)
ON_EN_UPDATE(IDC_DOWN, OnCountChanged)
END_MESSAGE_MAP()

CCheckerWipeDlg::CCheckerWipeDlg(HWND owner, const CheckerSettings& values, FrameSize frame)
    : CTransitionDialog(IDD_CHECKER_WIPE, owner, values, frame)
{
}

BOOL CCheckerWipeDlg::OnInitDialog()
{
    CEffectDialog::OnInitDialog();
    // At least two cells each way, at most one per pixel of the frame.
    AttachField(m_across, IDC_ACROSS, 2, Upper(2, m_frame.width), m_values.across);
    AttachField(m_down, IDC_DOWN, 2, Upper(2, m_frame.height), m_values.down);
    return TRUE;
}

void CCheckerWipeDlg::OnCountChanged()
{
    // The fields are attached one after the other, so a message caused by the first can arrive
    // while the second has no window; each is read only once it exists.
    if (m_across.GetSafeHwnd() != nullptr)
        m_values.across = m_across.GetIntValue();
    if (m_down.GetSafeHwnd() != nullptr)
        m_values.down = m_down.GetIntValue();
    CRect area = PlaceholderRect(IDC_CHECKER_PREVIEW);
    InvalidateRect(&area, FALSE);
}

void CCheckerWipeDlg::OnPaint()
{
    CPaintDC dc(this);
    CRect area = PlaceholderRect(IDC_CHECKER_PREVIEW);
    area.DeflateRect(2, 2);
    // The frame's size goes in along with the counts, unlike in the Blinds preview, which needs
    // only the bands.
    const CheckerPreview preview = CheckerPreviewOf(area, m_frame, m_values.across, m_values.down);
    if (preview.kind == PreviewKind::Nothing)
        return;
    if (preview.kind == PreviewKind::Crossed) {
        // Crossing lines need a visible pen, whereas the cells below are separated by lines in the
        // window colour. Hence two separate sets of tools.
        PreviewTools tools(dc, COLOR_WINDOWTEXT, COLOR_WINDOW);
        DrawCrossed(dc, area);
        return;
    }
    PreviewTools tools(dc, COLOR_WINDOW, COLOR_WINDOW);
    dc.Rectangle(&area);
    {
        // The inner block puts the old brush back before cells is destroyed at its end.
        CBrush cells(GetSysColor(COLOR_WINDOWTEXT));
        CBrush* old = dc.SelectObject(&cells);
        dc.Rectangle(&preview.box);
        dc.SelectObject(old);
    }
    // The pen still has the window colour, so these lines cut the dark box into cells.
    for (const int x : preview.columns) {
        dc.MoveTo(x, preview.box.top);
        dc.LineTo(x, preview.box.bottom);
    }
    for (const int y : preview.rows) {
        dc.MoveTo(preview.box.left, y);
        dc.LineTo(preview.box.right, y);
    }
}

void CCheckerWipeDlg::OnOK()
{
    // Both fields are attached by the time OK can be pressed, so no window test is needed here.
    m_values.across = m_across.GetIntValue();
    m_values.down = m_down.GetIntValue();
    CEffectDialog::OnOK();
}

// ---- Split ----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSplitDlg, CEffectDialog)
ON_BN_CLICKED(IDC_HORIZONTAL, OnHorizontal)
ON_BN_CLICKED(IDC_VERTICAL, OnVertical)
END_MESSAGE_MAP()

CSplitDlg::CSplitDlg(HWND owner, const SplitSettings& values, FrameSize frame)
    : CTransitionDialog(IDD_SPLIT, owner, values, frame)
{
}

int CSplitDlg::Across(int orientation) const
{
    // Vertical bands share the width, horizontal ones the height, and never fewer than two bands
    // are allowed.
    return Upper(2, orientation == 1 ? m_frame.width : m_frame.height);
}

BOOL CSplitDlg::OnInitDialog()
{
    CEffectDialog::OnInitDialog();
    AttachField(m_count, IDC_SPLIT_COUNT, 2, Across(m_values.orientation), m_values.bands);
    CheckRadioButton(IDC_HORIZONTAL, IDC_VERTICAL,
                     m_values.orientation == 1 ? IDC_VERTICAL : IDC_HORIZONTAL);
    Check(this, IDC_SLIDE_LAST, m_values.slideFore);
    Check(this, IDC_SLIDE_FIRST, m_values.slideBack);
    return TRUE;
}

void CSplitDlg::OnHorizontal()
{
    m_values.orientation = 0;
    // Only the range is changed; the count itself is read in OnOK, and there is no preview that
    // would need it sooner.
    m_count.SetIntRange(2, Across(0));
}

void CSplitDlg::OnVertical()
{
    m_values.orientation = 1;
    m_count.SetIntRange(2, Across(1));
}

void CSplitDlg::OnOK()
{
    // The orientation is not read here, since the two click handlers already keep it in m_values.
    m_values.bands = m_count.GetIntValue();
    m_values.slideFore = Checked(this, IDC_SLIDE_LAST);
    m_values.slideBack = Checked(this, IDC_SLIDE_FIRST);
    CEffectDialog::OnOK();
}

// ---- Slash Wipe -----------------------------------------------------------------------------

CSlashWipeDlg::CSlashWipeDlg(HWND owner, const SlashWipeSettings& values, FrameSize frame)
    : CTransitionDialog(IDD_SLASH_WIPE, owner, values, frame)
{
}

BOOL CSlashWipeDlg::OnInitDialog()
{
    CEffectDialog::OnInitDialog();
    // width + height - 1 is the number of diagonals that cross the frame's pixels: a 4 x 3 frame
    // has 6. For a 0 x 0 frame the sum is -1 and the top becomes 2.
    AttachField(m_count, IDC_SLASH_COUNT, 2, Upper(2, m_frame.width + m_frame.height - 1),
                m_values.slashes);
    return TRUE;
}

void CSlashWipeDlg::OnOK()
{
    m_values.slashes = m_count.GetIntValue();
    CEffectDialog::OnOK();
}

// ---- Mosaic ---------------------------------------------------------------------------------

CMosaicDlg::CMosaicDlg(HWND owner, const MosaicSettings& values, FrameSize frame)
    : CTransitionDialog(IDD_MOSAIC, owner, values, frame)
{
}

BOOL CMosaicDlg::OnInitDialog()
{
    CEffectDialog::OnInitDialog();
    const int width = Upper(1, m_frame.width);
    const int height = Upper(1, m_frame.height);
    // A count stored for a larger frame opens at this frame's limit: 800 across on a frame 640
    // wide shows 640.
    AttachField(m_across, IDC_ACROSS, 1, width, std::min(m_values.across, width));
    AttachField(m_down, IDC_DOWN, 1, height, std::min(m_values.down, height));
    return TRUE;
}

void CMosaicDlg::OnOK()
{
    // These two counts are all that the caller takes back from m_values.
    m_values.across = m_across.GetIntValue();
    m_values.down = m_down.GetIntValue();
    CEffectDialog::OnOK();
}

// ---- Slats ----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSlatsDlg, CEffectDialog)
ON_BN_CLICKED(IDC_HORIZONTAL, OnHorizontal)
ON_BN_CLICKED(IDC_VERTICAL, OnVertical)
END_MESSAGE_MAP()

CSlatsDlg::CSlatsDlg(HWND owner, const SlatsSettings& values, FrameSize frame)
    : CTransitionDialog(IDD_SLATS, owner, values, frame)
{
}

BOOL CSlatsDlg::OnInitDialog()
{
    CEffectDialog::OnInitDialog();
    // Half the span is the limit, so that a slat keeps at least two pixels: 480 rows allow 240
    // slats.
    const int span = m_values.orientation != 0 ? m_frame.width : m_frame.height;
    AttachField(m_count, IDC_SLATS_COUNT, 2, Upper(2, span / 2), m_values.slats);
    // Must follow AttachField because it sets the range of m_count. It also checks the orientation
    // button and fills in the movement texts, and turns a stored orientation other than 0 into 1.
    Reorient(m_values.orientation != 0 ? 1 : 0);
    CheckRadioButton(IDC_MOVE_FORWARD, IDC_MOVE_BACKWARD,
                     m_values.movement != 0 ? IDC_MOVE_BACKWARD : IDC_MOVE_FORWARD);
    return TRUE;
}

void CSlatsDlg::Reorient(int orientation)
{
    m_values.orientation = orientation;
    CheckRadioButton(IDC_HORIZONTAL, IDC_VERTICAL,
                     orientation != 0 ? IDC_VERTICAL : IDC_HORIZONTAL);
    // Vertical slats move sideways and horizontal ones up or down. In the Wipe dialog it is the
    // other way round, because there the button names the movement itself.
    SetItemString(this, IDC_MOVE_FORWARD, orientation != 0 ? IDS_LEFT_TO_RIGHT : IDS_TOP_TO_BOTTOM);
    SetItemString(this, IDC_MOVE_BACKWARD,
                  orientation != 0 ? IDS_RIGHT_TO_LEFT : IDS_BOTTOM_TO_TOP);
    const int span = orientation != 0 ? m_frame.width : m_frame.height;
    m_count.SetIntRange(2, Upper(2, span / 2));
}

void CSlatsDlg::OnHorizontal()
{
    Reorient(0);
}

void CSlatsDlg::OnVertical()
{
    Reorient(1);
}

void CSlatsDlg::OnOK()
{
    m_values.slats = m_count.GetIntValue();
    // The button ids 1002 and 1004 are not neighbours, so only place 0 is tested for and any later
    // place counts as backward.
    if (const int movement = CheckedChoice(IDC_MOVE_FORWARD, IDC_MOVE_BACKWARD); movement >= 0)
        m_values.movement = movement == 0 ? 0 : 1;
    CEffectDialog::OnOK();
}

// ---- Curtains -------------------------------------------------------------------------------

CCurtainsDlg::CCurtainsDlg(HWND owner, const CurtainsSettings& values)
    : CTransitionDialog(IDD_CURTAINS, owner, values)
{
}

BOOL CCurtainsDlg::OnInitDialog()
{
    CEffectDialog::OnInitDialog();
    // Horizontal is the first button and stands for true, so OnOK compares the place with 0.
    CheckRadioButton(IDC_HORIZONTAL, IDC_VERTICAL,
                     m_values.horizontal ? IDC_HORIZONTAL : IDC_VERTICAL);
    CheckRadioButton(IDC_CURTAINS_OPENING, IDC_CURTAINS_CLOSING,
                     m_values.opening ? IDC_CURTAINS_OPENING : IDC_CURTAINS_CLOSING);
    return TRUE;
}

void CCurtainsDlg::OnOK()
{
    if (const int direction = CheckedChoice(IDC_HORIZONTAL, IDC_VERTICAL); direction >= 0)
        m_values.horizontal = direction == 0;
    // Compared by id because 1003 and 1005 are not neighbours; if neither is checked, the old
    // action stays.
    const int action = GetCheckedRadioButton(IDC_CURTAINS_OPENING, IDC_CURTAINS_CLOSING);
    if (action == IDC_CURTAINS_OPENING || action == IDC_CURTAINS_CLOSING)
        m_values.opening = action == IDC_CURTAINS_OPENING;
    CEffectDialog::OnOK();
}

// ---- Sliding Boxes --------------------------------------------------------------------------

namespace {

int BoxesButton(int movement)
{
    // The stored numbers do not follow the order of the ids, so a table is needed rather than an
    // offset. Unknown numbers show as left to right, like 0.
    switch (movement) {
    case 1:
        return IDC_BOXES_BOTTOM_TO_TOP;
    case 2:
        return IDC_BOXES_RIGHT_TO_LEFT;
    case 3:
        return IDC_BOXES_TOP_TO_BOTTOM;
    default:
        return IDC_BOXES_LEFT_TO_RIGHT;
    }
}

int BoxesMovement(int button)
{
    // The reverse of BoxesButton. It gives -1 for other ids, and for the 0 that stands for no
    // checked button.
    switch (button) {
    case IDC_BOXES_BOTTOM_TO_TOP:
        return 1;
    case IDC_BOXES_RIGHT_TO_LEFT:
        return 2;
    case IDC_BOXES_TOP_TO_BOTTOM:
        return 3;
    case IDC_BOXES_LEFT_TO_RIGHT:
        return 0;
    default:
        return -1;
    }
}

} // namespace

// The four buttons share one handler, which asks the group what is checked instead of being told
// which button was clicked.
BEGIN_MESSAGE_MAP(CSlidingBoxesDlg, CEffectDialog)
ON_BN_CLICKED(IDC_BOXES_LEFT_TO_RIGHT, OnMovement)
ON_BN_CLICKED(IDC_BOXES_RIGHT_TO_LEFT, OnMovement)
ON_BN_CLICKED(IDC_BOXES_TOP_TO_BOTTOM, OnMovement)
ON_BN_CLICKED(IDC_BOXES_BOTTOM_TO_TOP, OnMovement)
END_MESSAGE_MAP()

CSlidingBoxesDlg::CSlidingBoxesDlg(HWND owner, const BoxesSettings& values, FrameSize frame)
    : CTransitionDialog(IDD_SLIDING_BOXES, owner, values, frame)
{
}

int CSlidingBoxesDlg::Span() const
{
    // Boxes that move up or down are limited by the height, the others by the width. The answer
    // depends on m_values.movement, which must therefore be current.
    return VerticalMovement(m_values.movement) ? m_frame.height : m_frame.width;
}

BOOL CSlidingBoxesDlg::OnInitDialog()
{
    CEffectDialog::OnInitDialog();
    // On a 640 x 480 frame, sideways movement allows up to 320 boxes and a spacing of up to 320;
    // up or down the limit is 240 for both.
    const int half = Span() / 2;
    AttachField(m_count, IDC_BOXES_COUNT, 2, Upper(2, half), m_values.boxes, 300, 1);
    AttachField(m_spacing, IDC_BOXES_SPACING, 1, Upper(1, half), m_values.spacing, 300, 1);
    Check(this, IDC_PRESERVE, m_values.preserve);
    CheckRadioButton(IDC_BOXES_TOP_TO_BOTTOM, IDC_BOXES_RIGHT_TO_LEFT,
                     BoxesButton(m_values.movement));
    return TRUE;
}

void CSlidingBoxesDlg::Rerange()
{
    const int half = Span() / 2;
    m_count.SetIntRange(2, Upper(2, half));
    m_spacing.SetIntRange(1, Upper(1, half));
}

void CSlidingBoxesDlg::OnMovement()
{
    const int movement =
        BoxesMovement(GetCheckedRadioButton(IDC_BOXES_TOP_TO_BOTTOM, IDC_BOXES_RIGHT_TO_LEFT));
    if (movement < 0)
        return;
    // Stored before Rerange, because Span reads it to pick the side that sets the limits.
    m_values.movement = movement;
    Rerange();
}

void CSlidingBoxesDlg::OnOK()
{
    // The movement is already in m_values from the last click, so only the rest is collected.
    m_values.boxes = m_count.GetIntValue();
    m_values.spacing = m_spacing.GetIntValue();
    m_values.preserve = Checked(this, IDC_PRESERVE);
    CEffectDialog::OnOK();
}

// ---- Zoom -----------------------------------------------------------------------------------

CZoomDlg::CZoomDlg(HWND owner, const ZoomSettings& values)
    : CTransitionDialog(IDD_ZOOM, owner, values)
{
}

BOOL CZoomDlg::OnInitDialog()
{
    CEffectDialog::OnInitDialog();
    Check(this, IDC_ZOOM_SCALED, m_values.scaled);
    Check(this, IDC_PRESERVE, m_values.preserve);
    CheckRadioButton(IDC_ZOOM_IN, IDC_ZOOM_OUT, m_values.zoomOut ? IDC_ZOOM_OUT : IDC_ZOOM_IN);
    return TRUE;
}

void CZoomDlg::OnOK()
{
    // Compared by id, because 1018 and 1020 leave a gap; with neither checked, zoomOut keeps its
    // value.
    const int button = GetCheckedRadioButton(IDC_ZOOM_IN, IDC_ZOOM_OUT);
    if (button == IDC_ZOOM_IN || button == IDC_ZOOM_OUT)
        m_values.zoomOut = button == IDC_ZOOM_OUT;
    m_values.scaled = Checked(this, IDC_ZOOM_SCALED);
    m_values.preserve = Checked(this, IDC_PRESERVE);
    CEffectDialog::OnOK();
}

// ---- Spin and Twist -------------------------------------------------------------------------

CTurnDlg::CTurnDlg(UINT templateId, HWND owner, const TurnSettings& values, UINT captionId)
    : CFillColourDialog(templateId, owner, values.fill.opacity,
                        RGB(values.fill.red, values.fill.green, values.fill.blue)),
      m_values(values)
{
    // Loaded now but shown in OnInitDialog, because the window does not exist yet.
    m_caption.LoadString(captionId);
}

BOOL CTurnDlg::OnInitDialog()
{
    CEffectDialog::OnInitDialog();
    SetWindowText(m_caption);
    CheckRadioButton(IDC_HORIZONTAL, IDC_VERTICAL,
                     m_values.direction != 0 ? IDC_VERTICAL : IDC_HORIZONTAL);
    // Connects the fill controls, whose state the base class holds in m_fillOpacity and
    // m_fillColour.
    AttachFillColour();
    return TRUE;
}

void CTurnDlg::OnOK()
{
    // The place is stored as it is: 0 for horizontal, 1 for vertical.
    if (const int direction = CheckedChoice(IDC_HORIZONTAL, IDC_VERTICAL); direction >= 0)
        m_values.direction = direction;
    // The fill is edited in the base class's members, not in m_values, so it must be copied back
    // or the user's choice would be lost. The colour is split into its three bytes, the reverse of
    // the RGB call in the constructor.
    m_values.fill.opacity = m_fillOpacity;
    m_values.fill.red = GetRValue(m_fillColour);
    m_values.fill.green = GetGValue(m_fillColour);
    m_values.fill.blue = GetBValue(m_fillColour);
    CEffectDialog::OnOK();
}

} // namespace tessary
