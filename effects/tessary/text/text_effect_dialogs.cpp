/*
 * Runs the settings dialogs: OnInitDialog fills the controls from values the constructor copied,
 * and OnOK reads them back into public members before calling the base OnOK. Most number fields go
 * through CFieldsDialog, whose specs point straight at the integers being edited, so those must
 * outlive the dialog's use of its fields. Backlight builds on a light path dialog instead and
 * keeps its positions in percent, shared by the fields, the preview and the mouse. The effects'
 * global settings are not touched here; the caller stores the members after OK.
 */
#include <text/text_effect_dialogs.h>

#include <algorithm>
#include <cstdint>

namespace tessary {

namespace {

// The largest text size in percent a preview is given: ten frames.
constexpr int kLargestTextPercent = 1000;
// The index of a field here is its index in m_percent. Places 4 and 5 must stay the text's left
// and top, because the bounds, the preview and the dragging address them by number.
constexpr int kBacklightFields[6] = {IDC_LIGHT_START_X, IDC_LIGHT_START_Y, IDC_LIGHT_END_X,
                                     IDC_LIGHT_END_Y,   IDC_TEXT_START_X,  IDC_TEXT_START_Y};

bool Checked(CWnd* dialog, int id)
{
    return dialog->IsDlgButtonChecked(id) == BST_CHECKED;
}

// A frame size times a factor and a text size added, for the fields' bounds, in a range no
// field's arithmetic leaves.
int Bound(int64_t value)
{
    // Callers do their sums in 64 bits, so nothing overflows before this limit of 16777216 either
    // way. Twice a width of 640 passes unchanged as 1280.
    return static_cast<int>(std::clamp<int64_t>(value, -(1 << 24), 1 << 24));
}

} // namespace

// The ids do not follow the index order, so startPos is turned into a button and back through this
// table; index 3, for example, is IDC_START_4.
const int kBounceStartButtons[9] = {IDC_START_9, IDC_START_8, IDC_START_7, IDC_START_4, IDC_START_5,
                                    IDC_START_6, IDC_START_1, IDC_START_2, IDC_START_3};

int TextPercent(int frame, int text)
{
    // Without this an empty frame would divide by zero.
    if (frame < 1)
        return 0;
    // Adding half the frame rounds to the nearest percent: a text of 101 in a frame of 640 gives
    // 10420 / 640 = 16, where plain division would give 15. The 64-bit product keeps a large text
    // from overflowing.
    const int64_t percent = (int64_t{frame} / 2 + int64_t{100} * text) / frame;
    return static_cast<int>(std::clamp<int64_t>(percent, 0, kLargestTextPercent));
}

// ---- Numeric fields ---------------------------------------------------------------------

void CFieldsDialog::AttachFields(std::vector<Field> fields)
{
    // The specs are kept, since ReadFields needs the same pointers and ranges again on OK.
    m_specs = std::move(fields);
    // Fields past the eighth are dropped and neither shown nor read, so a dialog that needs more
    // must raise kMostFields.
    m_specs.resize(std::min<size_t>(m_specs.size(), kMostFields));
    for (size_t k = 0; k < m_specs.size(); ++k) {
        Field& f = m_specs[k];
        // std::clamp needs a low bound no greater than the high one, so a reversed range shrinks
        // to its minimum. The clamp then writes through the pointer: a stored start of 5000 with a
        // top bound of 1280 becomes 1280 before it is shown.
        f.maximum = std::max(f.minimum, f.maximum);
        *f.value = std::clamp(*f.value, f.minimum, f.maximum);
        AttachField(m_fields[k], f.id, f.minimum, f.maximum, *f.value, f.popupLength);
    }
}

// Writes each field straight into the integer its spec points at. The controls must still exist,
// so the OnOK handlers call this before the base OnOK.
void CFieldsDialog::ReadFields()
{
    for (size_t k = 0; k < m_specs.size(); ++k) {
        const Field& f = m_specs[k];
        // A field without a window leaves its integer as it was. Clamping again keeps a typed
        // number outside the range from reaching the settings.
        if (m_fields[k].GetSafeHwnd() != nullptr)
            *f.value = std::clamp(m_fields[k].GetIntValue(), f.minimum, f.maximum);
    }
}

void CFieldsDialog::EnableItems(std::initializer_list<int> ids, bool enable)
{
    for (int id : ids) {
        // An id the dialog template lacks is passed over.
        if (CWnd* item = GetDlgItem(id))
            item->EnableWindow(enable);
    }
}

// ---- Backlight --------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CBacklightTextDlg, CLightPathDialog)
ON_EN_CHANGE(IDC_LIGHT_START_X, OnPositionEdited)
ON_EN_CHANGE(IDC_LIGHT_START_Y, OnPositionEdited)
ON_EN_CHANGE(IDC_LIGHT_END_X, OnPositionEdited)
ON_EN_CHANGE(IDC_LIGHT_END_Y, OnPositionEdited)
ON_EN_CHANGE(IDC_TEXT_START_X, OnPositionEdited)
ON_EN_CHANGE(IDC_TEXT_START_Y, OnPositionEdited)
ON_BN_CLICKED(IDC_CENTER_TEXT, OnCenterText)
END_MESSAGE_MAP()

CBacklightTextDlg::CBacklightTextDlg(HWND owner, const int percent[6], int textWidthPercent,
                                     int textHeightPercent, const BacklightSettings& values)
    : CLightPathDialog(IDD_BACKLIGHT, owner, 6, percent, kBacklightFields),
      m_textWidthPercent(textWidthPercent), m_textHeightPercent(textHeightPercent),
      m_centerText(values.centerText != 0 ? 1 : 0), m_intensityTens(values.intensity / 10),
      m_samplesHalf(values.numSamples / 2), m_absorptivity(values.absorptivity),
      m_flareWidth(values.flareWidth), m_lightColor(values.lightColor)
{
    // Centring overrides the text position passed in, and does so before the window exists, so
    // fields and preview start from the centred place.
    if (m_centerText != 0)
        CentreText();
}

// The text may be moved out until its far edge touches the frame: with a width of 30 percent the
// lowest left is -30.
int CBacklightTextDlg::Lowest(int index) const
{
    if (index == 4)
        return -m_textWidthPercent;
    return index == 5 ? -m_textHeightPercent : CLightPathDialog::Lowest(index);
}

// The text's left and top may go to 101, just past the right or bottom edge.
int CBacklightTextDlg::Highest(int index) const
{
    return index >= 4 ? 101 : CLightPathDialog::Highest(index);
}

void CBacklightTextDlg::CentreText()
{
    // Works in whole percent: a width of 31 gives 50 - 15 = 35. Only m_percent changes here; a
    // caller with open fields must update them itself.
    m_percent[4] = 50 - m_textWidthPercent / 2;
    m_percent[5] = 50 - m_textHeightPercent / 2;
}

BOOL CBacklightTextDlg::OnInitDialog()
{
    CLightPathDialog::OnInitDialog();
    // The bar counts pairs, so its 1 to 100 stand for 2 to 200 samples. The intensity bar below
    // counts tens, up to 1000.
    SetUpTrack(this, IDC_NUM_SAMPLES, 1, 100, m_samplesHalf);
    SetUpTrack(this, IDC_LIGHT_INTENSITY, 0, 100, m_intensityTens);
    SetUpTrack(this, IDC_ABSORPTIVITY, 0, 100, m_absorptivity);
    SetUpTrack(this, IDC_FLARE_TRACK, 0, 100, m_flareWidth);
    AttachColour(m_swatch, IDC_LIGHT_SWATCH, &m_pickerSettings, m_lightColor);
    CheckDlgButton(IDC_CENTER_TEXT, m_centerText != 0 ? BST_CHECKED : BST_UNCHECKED);
    AttachPositions();
    // While centring is on, the text's place follows from its size, so its two fields take no
    // typing.
    m_fields[4].EnableWindow(m_centerText == 0);
    m_fields[5].EnableWindow(m_centerText == 0);
    return TRUE;
}

// The base supplies the lights; the text's rectangle is added from the current percentages, so the
// preview follows edits and drags.
LightPath CBacklightTextDlg::Path() const
{
    LightPath path = CLightPathDialog::Path();
    path.withText = true;
    path.textLeft = m_percent[4];
    path.textTop = m_percent[5];
    path.textWidth = m_textWidthPercent;
    path.textHeight = m_textHeightPercent;
    return path;
}

bool CBacklightTextDlg::PressAt(int x, int y)
{
    if (CLightPathDialog::PressAt(x, y))
        return true;
    // Left and top edges count as inside, right and bottom do not: a text at 35 with a width of 30
    // is hit from 35 to 64.
    if (m_centerText != 0 || x < m_percent[4] || x >= m_percent[4] + m_textWidthPercent ||
        y < m_percent[5] || y >= m_percent[5] + m_textHeightPercent)
        return false;
    // Index 4 stands for the whole text here, and DragTo then moves 4 and 5 together.
    StartDrag(4);
    return true;
}

void CBacklightTextDlg::DragTo(int x, int y, bool inside)
{
    if (m_dragged != 4) {
        CLightPathDialog::DragTo(x, y, inside);
        return;
    }
    // The text centred on the mouse, while it still overlaps the frame.
    const int left = x - m_textWidthPercent / 2, top = y - m_textHeightPercent / 2;
    // Touching an edge is not overlapping: a text 30 wide at -30 ends at 0 and does not count.
    // With the mouse at 50 the same text gets its left at 35.
    const bool overlaps =
        left < 100 && left + m_textWidthPercent > 0 && top < 100 && top + m_textHeightPercent > 0;
    // Once the mouse leaves the pane or the text would leave the frame, both coordinates go back
    // to m_pressed instead of stopping at the edge.
    SetPosition(4, inside && overlaps ? left : m_pressed[0]);
    SetPosition(5, inside && overlaps ? top : m_pressed[1]);
}

void CBacklightTextDlg::OnCenterText()
{
    m_centerText = Checked(this, IDC_CENTER_TEXT) ? 1 : 0;
    m_fields[4].EnableWindow(m_centerText == 0);
    m_fields[5].EnableWindow(m_centerText == 0);
    // Turning centring off moves nothing, so editing goes on from the centred place.
    if (m_centerText != 0) {
        CentreText();
        SetPosition(4, m_percent[4]);
        SetPosition(5, m_percent[5]);
        // Repaints without erasing the background first.
        m_pane.Invalidate(FALSE);
    }
}

void CBacklightTextDlg::OnOK()
{
    // Takes in the position fields once more before the caller reads m_percent.
    OnPositionEdited();
    m_centerText = Checked(this, IDC_CENTER_TEXT) ? 1 : 0;
    m_samplesHalf = ReadTrack(this, IDC_NUM_SAMPLES, 1, 100);
    m_intensityTens = ReadTrack(this, IDC_LIGHT_INTENSITY, 0, 100);
    m_absorptivity = ReadTrack(this, IDC_ABSORPTIVITY, 0, 100);
    m_flareWidth = ReadTrack(this, IDC_FLARE_TRACK, 0, 100);
    // Without a swatch window the colour stays as it was passed in.
    if (m_swatch.GetSafeHwnd() != nullptr)
        m_lightColor = m_swatch.GetColor();
    CLightPathDialog::OnOK();
}

// ---- Bouncing ---------------------------------------------------------------------------

CBounceTextDlg::CBounceTextDlg(HWND owner, const BounceSettings& values)
    : CEffectDialog(IDD_BOUNCE_TEXT, owner), m_values(values)
{
}

BOOL CBounceTextDlg::OnInitDialog()
{
    CEffectDialog::OnInitDialog();
    // Faster at the top: the vertical bar's position runs against the speed.
    SetUpTrack(this, IDC_VERTICAL_SPEED, 1, 7, 8 - m_values.vertSpeed);
    SetUpTrack(this, IDC_HORIZONTAL_SPEED, 1, 7, m_values.horzSpeed);
    const int pos = m_values.startPos;
    // A startPos outside 0 to 8 passes the id after the group's last button, so that no start
    // place is shown as chosen.
    CheckRadioButton(IDC_START_9, IDC_START_3,
                     pos >= 0 && pos < 9 ? kBounceStartButtons[pos] : IDC_START_3 + 1);
    CheckDlgButton(IDC_CONTRAST_COLOUR,
                   m_values.useContrastColor != 0 ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

void CBounceTextDlg::OnOK()
{
    m_values.useContrastColor = Checked(this, IDC_CONTRAST_COLOUR) ? 1 : 0;
    const int checked = GetCheckedRadioButton(IDC_START_9, IDC_START_3);
    for (int k = 0; k < 9; ++k) {
        // With no button chosen, GetCheckedRadioButton gives 0, nothing matches and startPos keeps
        // its value.
        if (kBounceStartButtons[k] == checked)
            m_values.startPos = k;
    }
    m_values.horzSpeed = ReadTrack(this, IDC_HORIZONTAL_SPEED, 1, 7);
    // Undoes the reversal made on opening: a speed of 6 is shown at position 2 and read back as 8
    // - 2 = 6.
    m_values.vertSpeed = 8 - ReadTrack(this, IDC_VERTICAL_SPEED, 1, 7);
    CEffectDialog::OnOK();
}

// ---- Drop Shadow ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDropShadowDlg, CFieldsDialog)
ON_BN_CLICKED(IDC_CENTER_TEXT, OnCenterText)
END_MESSAGE_MAP()

CDropShadowDlg::CDropShadowDlg(HWND owner, const DropShadowSettings& values, int width, int height,
                               int textWidth, int textHeight)
    : CFieldsDialog(IDD_DROP_SHADOW, owner), m_values(values), m_width(width), m_height(height),
      m_textWidth(textWidth), m_textHeight(textHeight)
{
}

// The fields edit m_values in place. Its members are clamped on opening, so even an untouched
// dialog returns values within the ranges below.
BOOL CDropShadowDlg::OnInitDialog()
{
    CFieldsDialog::OnInitDialog();
    DropShadowSettings& v = m_values;
    const int w = m_width, h = m_height, tw = m_textWidth, th = m_textHeight;
    // The light may stand up to one frame outside on either side: -640 to 1280 for a width of 640.
    // The text's left runs from its own width before the frame to its own width past it, so -200
    // to 840 for a text of 200.
    AttachFields({{IDC_LIGHT_END_X, &v.endX, -w, Bound(2LL * w)},
                  {IDC_LIGHT_START_X, &v.startX, -w, Bound(2LL * w)},
                  {IDC_LIGHT_END_Y, &v.endY, -h, Bound(2LL * h)},
                  {IDC_LIGHT_START_Y, &v.startY, -h, Bound(2LL * h)},
                  {IDC_SHADOW_INTENSITY, &v.intensity, 1, 100},
                  {IDC_SHADOW_SIZE, &v.size, 1, 1000},
                  {IDC_SHADOW_TEXT_LEFT, &v.textLeft, Bound(-int64_t{tw}), Bound(int64_t{w} + tw)},
                  {IDC_SHADOW_TEXT_TOP, &v.textTop, Bound(-int64_t{th}), Bound(int64_t{h} + th)}});
    CheckDlgButton(IDC_CENTER_TEXT, v.centerText != 0 ? BST_CHECKED : BST_UNCHECKED);
    EnableItems({IDC_SHADOW_TEXT_LEFT, IDC_SHADOW_TEXT_TOP}, v.centerText == 0);
    return TRUE;
}

void CDropShadowDlg::OnCenterText()
{
    // The greyed fields keep their numbers, so turning centring off again brings back the place
    // typed before.
    m_values.centerText = Checked(this, IDC_CENTER_TEXT) ? 1 : 0;
    EnableItems({IDC_SHADOW_TEXT_LEFT, IDC_SHADOW_TEXT_TOP}, m_values.centerText == 0);
}

void CDropShadowDlg::OnOK()
{
    // Disabled fields are read too, so the text's own place is kept even while centring is on.
    ReadFields();
    m_values.centerText = Checked(this, IDC_CENTER_TEXT) ? 1 : 0;
    CFieldsDialog::OnOK();
}

// ---- Highlight --------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CHighlightTextDlg, CFieldsDialog)
ON_BN_CLICKED(IDC_CENTER_TEXT, OnCenterText)
END_MESSAGE_MAP()

CHighlightTextDlg::CHighlightTextDlg(HWND owner, const HighlightSettings& values, int width,
                                     int height, int textWidth, int textHeight)
    : CFieldsDialog(IDD_HIGHLIGHT_TEXT, owner), m_values(values), m_width(width), m_height(height),
      m_textWidth(textWidth), m_textHeight(textHeight)
{
}

BOOL CHighlightTextDlg::OnInitDialog()
{
    CFieldsDialog::OnInitDialog();
    HighlightSettings& v = m_values;
    // The colour has its own swatch outside the field specs, so ReadFields does not cover it and
    // OnOK fetches it separately.
    AttachColour(m_swatch, IDC_LIGHT_SWATCH, &m_pickerSettings, v.lightColor);
    const int w = m_width, h = m_height, tw = m_textWidth, th = m_textHeight;
    AttachFields(
        {{IDC_HIGHLIGHT_END_X, &v.endX, -w, Bound(2LL * w)},
         {IDC_HIGHLIGHT_START_X, &v.startX, -w, Bound(2LL * w)},
         {IDC_HIGHLIGHT_END_Y, &v.endY, -h, Bound(2LL * h)},
         {IDC_HIGHLIGHT_START_Y, &v.startY, -h, Bound(2LL * h)},
         {IDC_HIGHLIGHT_FLARE, &v.intensity, 1, 100, -1},
         {IDC_HIGHLIGHT_TEXT_LEFT, &v.textLeft, Bound(-int64_t{tw}), Bound(int64_t{w} + tw)},
         {IDC_HIGHLIGHT_TEXT_TOP, &v.textTop, Bound(-int64_t{th}), Bound(int64_t{h} + th)}});
    CheckDlgButton(IDC_CENTER_TEXT, v.centerText != 0 ? BST_CHECKED : BST_UNCHECKED);
    EnableItems({IDC_HIGHLIGHT_TEXT_LEFT, IDC_HIGHLIGHT_TEXT_TOP}, v.centerText == 0);
    return TRUE;
}

void CHighlightTextDlg::OnCenterText()
{
    m_values.centerText = Checked(this, IDC_CENTER_TEXT) ? 1 : 0;
    EnableItems({IDC_HIGHLIGHT_TEXT_LEFT, IDC_HIGHLIGHT_TEXT_TOP}, m_values.centerText == 0);
}

void CHighlightTextDlg::OnOK()
{
    ReadFields();
    m_values.centerText = Checked(this, IDC_CENTER_TEXT) ? 1 : 0;
    // Without a swatch window the light keeps the colour it was opened with.
    if (m_swatch.GetSafeHwnd() != nullptr)
        m_values.lightColor = m_swatch.GetColor();
    CFieldsDialog::OnOK();
}

// ---- Marquee ----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMarqueeDlg, CFieldsDialog)
ON_BN_CLICKED(IDC_CENTER_VERTICALLY, OnCenter)
END_MESSAGE_MAP()

CMarqueeDlg::CMarqueeDlg(HWND owner, int center, int top, int height, int textHeight)
    : CFieldsDialog(IDD_MARQUEE, owner), m_center(center != 0 ? 1 : 0), m_top(top),
      m_height(height), m_textHeight(textHeight)
{
}

BOOL CMarqueeDlg::OnInitDialog()
{
    CFieldsDialog::OnInitDialog();
    // The top runs from just above the frame to just below it: -80 to 480 for a text of 80 in a
    // height of 480.
    AttachFields({{IDC_MARQUEE_TOP, &m_top, -m_textHeight, m_height}});
    CheckDlgButton(IDC_CENTER_VERTICALLY, m_center != 0 ? BST_CHECKED : BST_UNCHECKED);
    EnableItems({IDC_MARQUEE_TOP, IDC_MARQUEE_TOP_LABEL}, m_center == 0);
    return TRUE;
}

void CMarqueeDlg::OnCenter()
{
    // Turning centring on does not rewrite the shown top; the caller puts the centred one in place
    // after OK.
    m_center = Checked(this, IDC_CENTER_VERTICALLY) ? 1 : 0;
    EnableItems({IDC_MARQUEE_TOP, IDC_MARQUEE_TOP_LABEL}, m_center == 0);
}

void CMarqueeDlg::OnOK()
{
    ReadFields();
    m_center = Checked(this, IDC_CENTER_VERTICALLY) ? 1 : 0;
    CFieldsDialog::OnOK();
}

// ---- Flag -------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CTextFlagDlg, CFieldsDialog)
ON_BN_CLICKED(IDC_CENTER_TEXT, OnCenterText)
END_MESSAGE_MAP()

CTextFlagDlg::CTextFlagDlg(HWND owner, const FlagSettings& values, int width, int height,
                           int textWidth, int textHeight)
    : CFieldsDialog(IDD_TEXT_FLAG, owner),
      m_wavelength(static_cast<int>(std::clamp(values.wavelength, -1e7, 1e7))),
      m_amplitude(static_cast<int>(std::clamp(values.amplitude, -1e7, 1e7))), m_values(values),
      m_width(width), m_height(height), m_textWidth(textWidth), m_textHeight(textHeight)
{
}

BOOL CTextFlagDlg::OnInitDialog()
{
    CFieldsDialog::OnInitDialog();
    FlagSettings& v = m_values;
    // The longer side bounds both wave sizes: a frame of 640 by 480 allows wavelengths from -1280
    // to 1280 and amplitudes from 1 to 640.
    const int most = std::max(m_width, m_height);
    const int w = m_width, h = m_height, tw = m_textWidth, th = m_textHeight;
    // The settings hold these two as floating point, while a spec points at an int, so the fields
    // edit separate members. A wavelength of 0 is within the range; the caller replaces it.
    AttachFields({{IDC_WAVELENGTH, &m_wavelength, -2 * most, 2 * most},
                  {IDC_WAVE_HEIGHT, &m_amplitude, 1, most},
                  {IDC_WAVE_ANGLE, &v.direction, -180, 180, -1},
                  {IDC_DISTORTION_ANGLE, &v.distortion, -180, 180, -1},
                  {IDC_FLAG_TEXT_LEFT, &v.textLeft, Bound(-int64_t{tw}), Bound(int64_t{w} + tw)},
                  {IDC_FLAG_TEXT_TOP, &v.textTop, Bound(-int64_t{th}), Bound(int64_t{h} + th)}});
    CheckDlgButton(IDC_CENTER_TEXT, v.centerText != 0 ? BST_CHECKED : BST_UNCHECKED);
    EnableItems({IDC_FLAG_TEXT_LEFT, IDC_FLAG_TEXT_TOP}, v.centerText == 0);
    return TRUE;
}

void CTextFlagDlg::OnCenterText()
{
    m_values.centerText = Checked(this, IDC_CENTER_TEXT) ? 1 : 0;
    EnableItems({IDC_FLAG_TEXT_LEFT, IDC_FLAG_TEXT_TOP}, m_values.centerText == 0);
}

void CTextFlagDlg::OnOK()
{
    // Fills m_wavelength and m_amplitude but not their counterparts in m_values, so the caller has
    // to copy those two over.
    ReadFields();
    m_values.centerText = Checked(this, IDC_CENTER_TEXT) ? 1 : 0;
    CFieldsDialog::OnOK();
}

// ---- Wheel ------------------------------------------------------------------------------

CTextWheelDlg::CTextWheelDlg(HWND owner, bool clockwise)
    : CEffectDialog(IDD_TEXT_WHEEL, owner), m_clockwise(clockwise)
{
}

BOOL CTextWheelDlg::OnInitDialog()
{
    CEffectDialog::OnInitDialog();
    // Choice 0 is clockwise and 1 counter-clockwise, the order OnOK reads back.
    CheckChoice(IDC_CLOCKWISE, IDC_COUNTER_CLOCKWISE, m_clockwise ? 0 : 1);
    return TRUE;
}

void CTextWheelDlg::OnOK()
{
    const int choice = CheckedChoice(IDC_CLOCKWISE, IDC_COUNTER_CLOCKWISE);
    // A negative choice means neither button is marked, and the direction stays as it was.
    if (choice >= 0)
        m_clockwise = choice == 0;
    CEffectDialog::OnOK();
}

} // namespace tessary
