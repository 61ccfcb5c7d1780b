/*
 * Moves the settings of the new-animation, resize and rotate dialogs between the application's
 * profile, the settings structs and the dialog controls. Load fills a struct from the profile with
 * a default for each missing entry, OnInitDialog shows the struct in the controls, and OnOK checks
 * the fields before it writes them back. The dialog methods call neither Load nor Save, so
 * accepting a dialog does not by itself store anything in the profile. Fractional numbers travel
 * as text through FormatStoredDouble and ParseStoredDouble, both in the profile and in the edit
 * fields.
 */
#include <shell/doc_dialogs.h>

#include "resources/doc_commands_ids.h"

#include <afxwin.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr char kAskEntry[] = "AskSettings";
constexpr char kBackgroundEntry[] = "Background";
constexpr char kTransparentEntry[] = "Transparent";
// A format string, not an entry name: Load and Save both fill it with 1 to 5, giving Wizard1 to
// Wizard5.
constexpr char kWizardEntry[] = "Wizard%d";
constexpr char kWizardValue2Entry[] = "WizardValue2";
constexpr char kKeepEntry[] = "KeepProportions";
constexpr char kUnitEntry[] = "ByPercent";
constexpr char kPercentEntry[] = "Percent";
// Default numbers are kept as text because they pass through the same parser as a stored value, so
// they must stay readable by ParseStoredDouble.
constexpr char kDefaultPercent[] = "100.00";
constexpr char kAngleEntry[] = "Angle";
constexpr char kCustomAngleEntry[] = "CustomAngle";
constexpr char kDefaultAngle[] = "90.00";
constexpr char kEdgeBlendEntry[] = "EdgeBlend";
constexpr char kSelectedEntry[] = "SelectedOnly";
constexpr char kFitEntry[] = "FitCanvas";

// Without an application object the fallback is returned. GetProfileInt yields an unsigned value,
// and the cast brings back negative numbers.
int ProfileInt(const char* section, const char* entry, int fallback)
{
    CWinApp* app = AfxGetApp();
    return app != nullptr ? static_cast<int>(app->GetProfileInt(section, entry, fallback))
                          : fallback;
}

void WriteInt(const char* section, const char* entry, int value)
{
    if (CWinApp* app = AfxGetApp())
        app->WriteProfileInt(section, entry, value);
}

// Text that is present but malformed is treated like a missing entry: the fallback text is parsed
// instead. This relies on ParseStoredDouble leaving the value alone when it fails.
double ProfileDouble(const char* section, const char* entry, const char* fallback)
{
    CWinApp* app = AfxGetApp();
    CString text =
        app != nullptr ? app->GetProfileString(section, entry, fallback) : CString(fallback);
    double value = 0;
    if (!ParseStoredDouble(text, &value))
        ParseStoredDouble(fallback, &value);
    return value;
}

void WriteDouble(const char* section, const char* entry, double value)
{
    if (CWinApp* app = AfxGetApp())
        app->WriteProfileString(section, entry, FormatStoredDouble(value));
}

// A positive whole number of at most the limit in a field; 0 when it holds none.
DWORD FieldNumber(CWnd* dialog, int id, DWORD limit)
{
    BOOL valid = FALSE;
    UINT value = dialog->GetDlgItemInt(id, &valid, FALSE);
    return valid && value >= 1 && value <= limit ? value : 0;
}

// Reads a field by the same rules as a profile entry, so the decimal sign is a point whatever the
// user's locale. The target keeps its old value on failure, which lets callers preset a default.
bool FieldDouble(CWnd* dialog, int id, double* value)
{
    CString text;
    dialog->GetDlgItemText(id, text);
    return ParseStoredDouble(text, value);
}

} // namespace

// Writes fixed notation with two decimals, so 90 becomes 90.00 and anything finer is rounded away
// on a round trip. std::to_chars ignores the locale, which keeps the text readable for
// ParseStoredDouble on any system.
CString FormatStoredDouble(double value)
{
    // One byte is held back from std::to_chars, which does not terminate its output, so the
    // terminator fits even when the result ends at the limit.
    char buffer[64] = {};
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer - 1, value, std::chars_format::fixed, 2);
    *result.ptr = '\0';
    return CString(buffer);
}

// Accepts a number only if it fills the whole text apart from spaces at either end: " 12.5 " gives
// 12.5, while "12.5x", "12,5" and an empty text fail. The target is written on success alone.
bool ParseStoredDouble(const char* text, double* value)
{
    if (text == nullptr || value == nullptr)
        return false;
    while (*text == ' ')
        ++text;
    const char* end = text + std::strlen(text);
    while (end > text && end[-1] == ' ')
        --end;
    double parsed = 0;
    // std::from_chars does not skip leading spaces and stops quietly at the first foreign
    // character, hence the trimming above and the check that it reached the end. It also reads
    // "inf" and "nan", which the finite test rejects.
    auto result = std::from_chars(text, end, parsed);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(parsed))
        return false;
    *value = parsed;
    return true;
}

// ---- Settings -----------------------------------------------------------------------------

void NewAnimationSettings::Load()
{
    ask = ProfileInt(kNewAnimationSection, kAskEntry, 0);
    width = ProfileInt(kNewAnimationSection, kWizardWidthEntry, 100);
    height = ProfileInt(kNewAnimationSection, kWizardHeightEntry, 100);
    // A stored size outside the canvas's range falls back to the default.
    if (width < 1 || width > kLargestCanvasSide)
        width = 100;
    if (height < 1 || height > kLargestCanvasSide)
        height = 100;
    // The kind is taken over unchecked here; CNewAnimationDlg::OnInitDialog brings it into range
    // before it selects a button.
    backgroundKind = ProfileInt(kNewAnimationSection, kBackgroundEntry, kBackgroundColour);
    // Only a stored 1 counts as set; any other number reads as off.
    transparent = ProfileInt(kNewAnimationSection, kTransparentEntry, 0) == 1;
    for (int i = 0; i < 5; ++i) {
        CString entry;
        entry.Format(kWizardEntry, i + 1);
        wizardValues[i] = ProfileInt(kNewAnimationSection, entry, 0);
    }
    wizardDelay = static_cast<int16_t>(ProfileInt(kNewAnimationSection, kWizardDelayEntry, 10));
    wizardValue1 = ProfileInt(kNewAnimationSection, kWizardRepeatEntry, 1);
    wizardValue2 = ProfileInt(kNewAnimationSection, kWizardValue2Entry, 0);
}

void NewAnimationSettings::Save() const
{
    WriteInt(kNewAnimationSection, kAskEntry, ask);
    WriteInt(kNewAnimationSection, kWizardWidthEntry, static_cast<int>(width));
    WriteInt(kNewAnimationSection, kWizardHeightEntry, static_cast<int>(height));
    WriteInt(kNewAnimationSection, kBackgroundEntry, backgroundKind);
    WriteInt(kNewAnimationSection, kTransparentEntry, transparent ? 1 : 0);
    for (int i = 0; i < 5; ++i) {
        CString entry;
        entry.Format(kWizardEntry, i + 1);
        WriteInt(kNewAnimationSection, entry, wizardValues[i]);
    }
    WriteInt(kNewAnimationSection, kWizardDelayEntry, wizardDelay);
    WriteInt(kNewAnimationSection, kWizardRepeatEntry, wizardValue1);
    WriteInt(kNewAnimationSection, kWizardValue2Entry, wizardValue2);
}

// Only the proportions flag, the unit and the percentage come from the profile. Width, height,
// method and layerFlag keep what they held before the call, and Save leaves them out likewise.
void ResizeSettings::Load()
{
    keepProportions = ProfileInt(kResizeSection, kKeepEntry, 0);
    byPercent = ProfileInt(kResizeSection, kUnitEntry, 0);
    percent = ProfileDouble(kResizeSection, kPercentEntry, kDefaultPercent);
}

void ResizeSettings::Save() const
{
    WriteInt(kResizeSection, kKeepEntry, keepProportions);
    WriteInt(kResizeSection, kUnitEntry, byPercent);
    WriteDouble(kResizeSection, kPercentEntry, percent);
}

void RotateSettings::Load()
{
    angle = ProfileDouble(kRotateSection, kAngleEntry, kDefaultAngle);
    customAngle = ClampCustomAngle(ProfileDouble(kRotateSection, kCustomAngleEntry, kDefaultAngle));
    edgeBlend = ProfileInt(kRotateSection, kEdgeBlendEntry, 1);
    selectedOnly = ProfileInt(kRotateSection, kSelectedEntry, 0) != 0;
    fitCanvas = ProfileInt(kRotateSection, kFitEntry, 1) != 0;
    // The choice has no entry of its own but is derived from the stored angle, so the angle must
    // be loaded first.
    choice = RotateChoiceOf(angle);
}

void RotateSettings::Save() const
{
    WriteDouble(kRotateSection, kCustomAngleEntry, ClampCustomAngle(customAngle));
    WriteInt(kRotateSection, kEdgeBlendEntry, edgeBlend);
    WriteInt(kRotateSection, kSelectedEntry, selectedOnly ? 1 : 0);
    WriteInt(kRotateSection, kFitEntry, fitCanvas ? 1 : 0);
    // Stores the result of EffectiveAngle() rather than the angle field, since this entry is what
    // Load later derives the choice from.
    WriteDouble(kRotateSection, kAngleEntry, EffectiveAngle());
}

// ---- CNewAnimationDlg ---------------------------------------------------------------------

CNewAnimationDlg::CNewAnimationDlg(NewAnimationSettings& settings, CWnd* parent)
    : CDialog(IDD_NEW_ANIMATION, parent), m_settings(settings)
{
}

BOOL CNewAnimationDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemInt(IDC_NEW_WIDTH, static_cast<UINT>(m_settings.width), FALSE);
    SetDlgItemInt(IDC_NEW_HEIGHT, static_cast<UINT>(m_settings.height), FALSE);
    int kind = m_settings.backgroundKind;
    if (kind < kBackgroundColour || kind > kWhiteBackground)
        kind = kBackgroundColour;
    // The button is found by adding the kind to the first id, so the three control ids must be
    // consecutive and in the order of the kinds.
    CheckRadioButton(IDC_NEW_BACKGROUND, IDC_NEW_WHITE, IDC_NEW_BACKGROUND + kind);
    CheckDlgButton(IDC_NEW_TRANSPARENT, m_settings.transparent ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

// Both sides are checked before any setting changes. On a bad side the focus goes to it, width
// first, and the dialog stays open because CDialog::OnOK is not reached.
void CNewAnimationDlg::OnOK()
{
    const DWORD width = FieldNumber(this, IDC_NEW_WIDTH, kLargestCanvasSide);
    const DWORD height = FieldNumber(this, IDC_NEW_HEIGHT, kLargestCanvasSide);
    if (width == 0 || height == 0) {
        ::MessageBeep(MB_ICONEXCLAMATION);
        GetDlgItem(width == 0 ? IDC_NEW_WIDTH : IDC_NEW_HEIGHT)->SetFocus();
        return;
    }
    m_settings.width = static_cast<LONG>(width);
    m_settings.height = static_cast<LONG>(height);
    m_settings.backgroundKind = IsDlgButtonChecked(IDC_NEW_FOREGROUND) == BST_CHECKED ? 1
                                : IsDlgButtonChecked(IDC_NEW_WHITE) == BST_CHECKED    ? 2
                                                                                      : 0;
    m_settings.transparent = IsDlgButtonChecked(IDC_NEW_TRANSPARENT) == BST_CHECKED;
    CDialog::OnOK();
}

// ---- CResizeDlg ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CResizeDlg, CDialog)
ON_EN_CHANGE(IDC_RESIZE_WIDTH, OnWidthChanged)
ON_EN_CHANGE(IDC_RESIZE_HEIGHT, OnHeightChanged)
ON_EN_CHANGE(IDC_RESIZE_PERCENT_VALUE, OnPercentChanged)
ON_BN_CLICKED(IDC_RESIZE_PIXELS, OnUnitChanged)
ON_BN_CLICKED(IDC_RESIZE_PERCENT, OnUnitChanged)
END_MESSAGE_MAP()

CResizeDlg::CResizeDlg(ResizeSettings& settings, CWnd* parent)
    : CDialog(IDD_RESIZE, parent), m_settings(settings), m_nOldWidth(settings.width),
      m_nOldHeight(settings.height)
{
}

// Shows the old size, which the constructor took from the settings, and fills the controls. In
// percent mode the size fields are then recalculated, so a 200 x 100 image with a stored 50
// percent opens showing 100 x 50.
BOOL CResizeDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Setting an edit field's text sends EN_CHANGE just as typing does. The flag makes the change
    // handlers ignore these fills, so one field cannot overwrite another during setup.
    m_bCoupling = true;
    CString format, text;
    if (!format.LoadString(IDS_RESIZE_OLD_FORMAT))
        format = "%d x %d";
    // The casts match the %d placeholders, as Format cannot check its arguments. A replacement
    // text in the resources needs two integer placeholders as well.
    text.Format(format, static_cast<int>(m_nOldWidth), static_cast<int>(m_nOldHeight));
    SetDlgItemText(IDC_RESIZE_OLD_SIZE, text);
    SetDlgItemInt(IDC_RESIZE_WIDTH, m_settings.width, FALSE);
    SetDlgItemInt(IDC_RESIZE_HEIGHT, m_settings.height, FALSE);
    SetDlgItemText(IDC_RESIZE_PERCENT_VALUE, FormatStoredDouble(m_settings.percent));
    CheckRadioButton(IDC_RESIZE_PIXELS, IDC_RESIZE_PERCENT,
                     m_settings.byPercent ? IDC_RESIZE_PERCENT : IDC_RESIZE_PIXELS);
    CheckDlgButton(IDC_RESIZE_KEEP, m_settings.keepProportions ? BST_CHECKED : BST_UNCHECKED);
    int method = m_settings.method;
    if (method < kResizeAutomatic || method > kResizeBicubic)
        method = kResizeAutomatic;
    // As the method is added to the first id, the control ids must run in step with the method
    // values.
    CheckRadioButton(IDC_RESIZE_AUTOMATIC, IDC_RESIZE_BICUBIC, IDC_RESIZE_AUTOMATIC + method);
    // The note tells that the other layers follow the first one's new size.
    if (CWnd* note = GetDlgItem(IDC_RESIZE_LAYER_NOTE))
        note->ShowWindow(m_settings.layerFlag ? SW_SHOW : SW_HIDE);
    // Cleared before ApplyPercent, which raises and clears the flag itself. The flag does not
    // nest, so a call made while it is set would end the protection early.
    m_bCoupling = false;
    if (m_settings.byPercent)
        ApplyPercent();
    EnableFields();
    return TRUE;
}

// Gives the user either the percentage or the two sizes with the proportions box, never both. Must
// be called again whenever the unit changes.
void CResizeDlg::EnableFields()
{
    const bool percent = IsDlgButtonChecked(IDC_RESIZE_PERCENT) == BST_CHECKED;
    GetDlgItem(IDC_RESIZE_WIDTH)->EnableWindow(!percent);
    GetDlgItem(IDC_RESIZE_HEIGHT)->EnableWindow(!percent);
    GetDlgItem(IDC_RESIZE_KEEP)->EnableWindow(!percent);
    GetDlgItem(IDC_RESIZE_PERCENT_VALUE)->EnableWindow(percent);
}

// Scales both sides from the old size, not from the current fields, so repeated changes do not add
// up rounding errors. 640 x 480 at 50 percent gives 320 x 240, and 25 gives 13 because std::lround
// rounds halves away from zero. An unreadable or non-positive percentage leaves the sizes as they
// are. A side may round to 0, which OnOK then refuses.
void CResizeDlg::ApplyPercent()
{
    double percent = 0;
    if (!FieldDouble(this, IDC_RESIZE_PERCENT_VALUE, &percent) || percent <= 0)
        return;
    // Keeps the width and height handlers from reacting, so each side stays its own rounded share
    // of the old size.
    m_bCoupling = true;
    SetDlgItemInt(IDC_RESIZE_WIDTH, static_cast<UINT>(std::lround(m_nOldWidth * percent / 100.0)),
                  FALSE);
    SetDlgItemInt(IDC_RESIZE_HEIGHT, static_cast<UINT>(std::lround(m_nOldHeight * percent / 100.0)),
                  FALSE);
    m_bCoupling = false;
}

void CResizeDlg::OnUnitChanged()
{
    if (IsDlgButtonChecked(IDC_RESIZE_PERCENT) == BST_CHECKED)
        ApplyPercent();
    EnableFields();
}

void CResizeDlg::OnPercentChanged()
{
    if (!m_bCoupling && IsDlgButtonChecked(IDC_RESIZE_PERCENT) == BST_CHECKED)
        ApplyPercent();
}

// Derives the height from the old proportions while the user types: with an old size of 200 x 100,
// a width of 50 gives a height of 25. A blank or zero width leaves the height alone, and an old
// width of 0 is skipped because it is the divisor.
void CResizeDlg::OnWidthChanged()
{
    if (m_bCoupling || IsDlgButtonChecked(IDC_RESIZE_KEEP) != BST_CHECKED || m_nOldWidth == 0)
        return;
    // The full unsigned range is let through here, as the canvas limit is enforced in OnOK.
    const DWORD width = FieldNumber(this, IDC_RESIZE_WIDTH, 0xFFFFFFFFu);
    if (width == 0)
        return;
    // Without the flag, setting the height would trigger OnHeightChanged, which would rewrite the
    // width being typed.
    m_bCoupling = true;
    // The product is formed in double to avoid 32-bit overflow. The result is at least 1: from
    // 1000 x 10, a width of 20 works out at 0.2 and is raised to 1.
    SetDlgItemInt(IDC_RESIZE_HEIGHT,
                  static_cast<UINT>(std::max<long>(
                      1, std::lround(static_cast<double>(width) * m_nOldHeight / m_nOldWidth))),
                  FALSE);
    m_bCoupling = false;
}

// The mirror of OnWidthChanged, with the old height as the divisor: from 200 x 100, a height of 25
// gives a width of 50.
void CResizeDlg::OnHeightChanged()
{
    if (m_bCoupling || IsDlgButtonChecked(IDC_RESIZE_KEEP) != BST_CHECKED || m_nOldHeight == 0)
        return;
    const DWORD height = FieldNumber(this, IDC_RESIZE_HEIGHT, 0xFFFFFFFFu);
    if (height == 0)
        return;
    m_bCoupling = true;
    SetDlgItemInt(IDC_RESIZE_WIDTH,
                  static_cast<UINT>(std::max<long>(
                      1, std::lround(static_cast<double>(height) * m_nOldWidth / m_nOldHeight))),
                  FALSE);
    m_bCoupling = false;
}

void CResizeDlg::OnOK()
{
    const bool percent = IsDlgButtonChecked(IDC_RESIZE_PERCENT) == BST_CHECKED;
    // Starts from the stored percentage, so accepting in pixel mode keeps it without looking at
    // the disabled field.
    double value = m_settings.percent;
    if (percent && (!FieldDouble(this, IDC_RESIZE_PERCENT_VALUE, &value) || value <= 0)) {
        ::MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    // Recalculates the sizes from the percentage just checked. They are then read back from the
    // fields, so a percentage is held to the same range of 1 to kLargestCanvasSide as typed
    // pixels.
    if (percent)
        ApplyPercent();
    const DWORD width = FieldNumber(this, IDC_RESIZE_WIDTH, kLargestCanvasSide);
    const DWORD height = FieldNumber(this, IDC_RESIZE_HEIGHT, kLargestCanvasSide);
    if (width == 0 || height == 0) {
        ::MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    // Settings are written only after all checks have passed, so a refused entry leaves them
    // untouched.
    m_settings.width = width;
    m_settings.height = height;
    m_settings.byPercent = percent ? 1 : 0;
    m_settings.percent = value;
    m_settings.keepProportions = IsDlgButtonChecked(IDC_RESIZE_KEEP) == BST_CHECKED ? 1 : 0;
    m_settings.method = IsDlgButtonChecked(IDC_RESIZE_AREA) == BST_CHECKED      ? kResizeArea
                        : IsDlgButtonChecked(IDC_RESIZE_BICUBIC) == BST_CHECKED ? kResizeBicubic
                                                                                : kResizeAutomatic;
    CDialog::OnOK();
}

// ---- CRotateDlg ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CRotateDlg, CDialog)
ON_BN_CLICKED(IDC_ROTATE_90, OnChoiceChanged)
ON_BN_CLICKED(IDC_ROTATE_180, OnChoiceChanged)
ON_BN_CLICKED(IDC_ROTATE_270, OnChoiceChanged)
ON_BN_CLICKED(IDC_ROTATE_CUSTOM, OnChoiceChanged)
END_MESSAGE_MAP()

CRotateDlg::CRotateDlg(RotateSettings& settings, CWnd* parent)
    : CDialog(IDD_ROTATE, parent), m_settings(settings)
{
}

BOOL CRotateDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    int choice = m_settings.choice;
    // An unknown choice is shown as the custom angle. The offset below needs the four button ids
    // to be consecutive and in the order of the choices.
    if (choice < kRotate90 || choice > kRotateCustom)
        choice = kRotateCustom;
    CheckRadioButton(IDC_ROTATE_90, IDC_ROTATE_CUSTOM, IDC_ROTATE_90 + choice);
    SetDlgItemText(IDC_ROTATE_ANGLE, FormatStoredDouble(ClampCustomAngle(m_settings.customAngle)));
    CheckDlgButton(IDC_ROTATE_SELECTED, m_settings.selectedOnly ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_ROTATE_FIT, m_settings.fitCanvas ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_ROTATE_SMOOTH, m_settings.edgeBlend ? BST_CHECKED : BST_UNCHECKED);
    // Selecting a button from code sends no click message, so the angle field's state has to be
    // set by a direct call.
    OnChoiceChanged();
    return TRUE;
}

void CRotateDlg::OnChoiceChanged()
{
    GetDlgItem(IDC_ROTATE_ANGLE)
        ->EnableWindow(IsDlgButtonChecked(IDC_ROTATE_CUSTOM) == BST_CHECKED);
}

void CRotateDlg::OnOK()
{
    // Custom is the starting value, so it also stands when none of the fixed angles is checked.
    int choice = kRotateCustom;
    for (int i = kRotate90; i < kRotateCustom; ++i)
        if (IsDlgButtonChecked(IDC_ROTATE_90 + i) == BST_CHECKED)
            choice = i;
    double custom = m_settings.customAngle;
    // The angle field is read even when a fixed angle is chosen, so a custom angle typed earlier
    // is remembered. Unreadable text blocks the dialog only if the custom angle is in use;
    // otherwise the previous custom angle stays.
    if (!FieldDouble(this, IDC_ROTATE_ANGLE, &custom)) {
        if (choice == kRotateCustom) {
            ::MessageBeep(MB_ICONEXCLAMATION);
            return;
        }
        custom = m_settings.customAngle;
    }
    m_settings.choice = choice;
    m_settings.customAngle = ClampCustomAngle(custom);
    m_settings.selectedOnly = IsDlgButtonChecked(IDC_ROTATE_SELECTED) == BST_CHECKED;
    m_settings.fitCanvas = IsDlgButtonChecked(IDC_ROTATE_FIT) == BST_CHECKED;
    m_settings.edgeBlend = IsDlgButtonChecked(IDC_ROTATE_SMOOTH) == BST_CHECKED ? 1 : 0;
    // Comes after the choice and the custom angle are stored, so that EffectiveAngle() is called
    // on the new settings.
    m_settings.angle = m_settings.EffectiveAngle();
    CDialog::OnOK();
}
