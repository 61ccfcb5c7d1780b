/*
 * Runs a modal dialog in which a picker, colour grids, six number fields and an HTML code all edit
 * one colour, m_cc.rgbResult. SetColor is the main route: it stores the colour, then refreshes the
 * picker, the preview cell and the fields. Saturation, lightness and HTML edits take shorter
 * routes that do not rewrite the text while it is being typed. The hue is remembered apart from
 * the colour, since greys have none. Once set up, the dialog is also a registered receiver for
 * colours from elsewhere.
 */
#include <common_ui/colour_dialog.h>
#include <common_ui/common_ui_ids.h>

#include <vdibcore/colour_model.h>

#include <afxcomdlg.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// The innermost dialog inside DoModal, or null when none is running.
CColorDlg* g_currentColorDialog = nullptr;
// The order must match the Channel values, which index m_fields, and the painter arrays in
// OnInitDialog and OnLinkColors.
const UINT kFieldIds[6] = {IDC_COLOR_RED, IDC_COLOR_GREEN, IDC_COLOR_BLUE,
                           IDC_COLOR_HUE, IDC_COLOR_SAT,   IDC_COLOR_LIGHT};

HWND ItemHandle(CWnd* dialog, int id)
{
    CWnd* item = dialog->GetDlgItem(id);
    return item != nullptr ? item->GetSafeHwnd() : nullptr;
}

} // namespace

// Computes an 8 by 6 palette; other indexes give black. Each pair of rows has one main channel,
// and column 7 is a grey ramp. Index 20 is column 4 of row 2, so green is 0xFF and the others are
// 0x40.
COLORREF BasicDialogColor(int index)
{
    if (index < 0 || index >= 48)
        return 0;
    const int column = index % 8;
    const int row = index / 8;
    int channels[3] = {0, 0, 0};
    if (column == 7) {
        static const int kGreys[6] = {0x00, 0x20, 0x40, 0x80, 0xC0, 0xFF};
        const int v = kGreys[row];
        return RGB(v, v, v);
    }
    const int primary = row / 2;
    static const int kPrimary[4] = {0xFF, 0x40, 0x80, 0xC0};
    static const int kOthers[3] = {0x40, 0x80, 0xC0};
    int others = 0;
    int level = 0xFF;
    // Columns 0 to 3 vary the main channel with the others at 0; columns 4 to 6 keep it full and
    // raise the others, which gives paler tints.
    if (column < 4)
        level = kPrimary[column];
    else
        others = kOthers[column - 4];
    for (int k = 0; k < 3; ++k)
        channels[k] = k == primary ? level : others;
    // Odd rows raise the next channel as well, giving yellow, cyan and magenta; the modulo wraps
    // from blue to red. Index 9 becomes RGB(0x40, 0x40, 0).
    if (row % 2 == 1)
        channels[(primary + 1) % 3] = level;
    return RGB(channels[0], channels[1], channels[2]);
}

bool ParseHtmlColor(const char* text, COLORREF* colour)
{
    if (text == nullptr)
        return false;
    if (*text == '#')
        ++text;
    if (std::strlen(text) != 6)
        return false;
    // The %x conversion would also take a sign, leading spaces or a 0x prefix, so each character
    // is checked first.
    for (int i = 0; i < 6; ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    unsigned int value = 0;
    if (std::sscanf(text, "%x", &value) != 1)
        return false;
    // HTML codes hold red in the high byte, COLORREF in the low one: "#FF8000" becomes RGB(255,
    // 128, 0). A null pointer makes the call a pure syntax check.
    if (colour != nullptr)
        *colour = RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
    return true;
}

// EN_UPDATE and EN_CHANGE lead to the same handler, so a single edit can run it twice. The
// handlers have to cope with repeated calls.
BEGIN_MESSAGE_MAP(CColorDlg, CEditNotifyDialog)
ON_MESSAGE(WM_COLOR_PICKED, OnColorPicked)
ON_BN_CLICKED(IDC_COLOR_ADD_CUSTOM, OnAddCustom)
ON_BN_CLICKED(IDC_COMMON_UI_HELP, OnHelp)
ON_EN_CHANGE(IDC_COLOR_RED, OnChangeRed)
ON_EN_UPDATE(IDC_COLOR_RED, OnChangeRed)
ON_EN_CHANGE(IDC_COLOR_GREEN, OnChangeGreen)
ON_EN_UPDATE(IDC_COLOR_GREEN, OnChangeGreen)
ON_EN_CHANGE(IDC_COLOR_BLUE, OnChangeBlue)
ON_EN_UPDATE(IDC_COLOR_BLUE, OnChangeBlue)
ON_EN_CHANGE(IDC_COLOR_HUE, OnChangeHue)
ON_EN_UPDATE(IDC_COLOR_HUE, OnChangeHue)
ON_EN_CHANGE(IDC_COLOR_SAT, OnChangeSat)
ON_EN_UPDATE(IDC_COLOR_SAT, OnChangeSat)
ON_EN_CHANGE(IDC_COLOR_LIGHT, OnChangeLight)
ON_EN_UPDATE(IDC_COLOR_LIGHT, OnChangeLight)
ON_BN_CLICKED(IDC_COLOR_LINK, OnLinkColors)
END_MESSAGE_MAP()

CColorDlg::CColorDlg(COLORREF start, DWORD flags, CWnd* parent)
    : CEditNotifyDialog(IDD_COMMON_UI_COLOR, parent), m_cc{}, m_oldColor(start)
{
    m_cc.lStructSize = sizeof m_cc;
    m_cc.rgbResult = start;
    // MFC owns this array of 16 and shares it across the process, so what OnOK writes is there for
    // later dialogs.
    m_cc.lpCustColors = CColorDialog::GetSavedCustomColors();
    m_cc.Flags = (start != 0 ? CC_RGBINIT : 0) | flags;
    // Each linked painter gets the addresses of the other two channels of its colour model, so
    // those members must stay current.
    m_linkedRed.SetChannels(&m_green, &m_blue);
    m_linkedGreen.SetChannels(&m_red, &m_blue);
    m_linkedBlue.SetChannels(&m_red, &m_green);
    m_linkedHue.SetChannels(&m_saturation, &m_lightness);
    m_linkedSat.SetChannels(&m_hue, &m_lightness);
    m_linkedLight.SetChannels(&m_hue, &m_saturation);
}

CColorDlg::~CColorDlg()
{
    if (g_currentColorDialog == this)
        g_currentColorDialog = nullptr;
}

CColorDlg* CColorDlg::GetCurrent()
{
    return g_currentColorDialog;
}

INT_PTR CColorDlg::DoModal()
{
    // Keeping the previous pointer lets one colour dialog open on top of another and hand control
    // back.
    CColorDlg* previous = g_currentColorDialog;
    g_currentColorDialog = this;
    const INT_PTR answer = CEditNotifyDialog::DoModal();
    g_currentColorDialog = previous;
    // Undoes the push at the end of OnInitDialog. Receivers pushed later must be gone by now,
    // since only the top one can be popped.
    Register(false);
    return answer;
}

void CColorDlg::ReceiveColor(COLORREF colour, DWORD)
{
    // The colour goes to the innermost dialog, which need not be this object.
    if (g_currentColorDialog != nullptr)
        g_currentColorDialog->SetColor(colour, true);
}

void CColorDlg::DoDataExchange(CDataExchange*) {}

bool CColorDlg::FieldExists(Channel channel)
{
    return m_fields[channel].GetSafeHwnd() != nullptr;
}

void CColorDlg::ShowField(Channel channel, int value)
{
    if (!FieldExists(channel))
        return;
    m_fields[channel].SetIntValue(value, true, false);
    m_fields[channel].Invalidate(TRUE);
}

void CColorDlg::RgbToHslKeepHue(int red, int green, int blue, BYTE* hue, BYTE* saturation,
                                BYTE* lightness)
{
    RgbToHsl(red, green, blue, hue, saturation, lightness);
    // Once the hue field exists, its value replaces the computed hue, for greys and other colours
    // alike. A field showing 170 still says 170 after the colour turns grey.
    if (FieldExists(kHue))
        *hue = static_cast<BYTE>(m_fields[kHue].GetIntValue() & 0xFF);
}

void CColorDlg::GetColorRecord(ColorHlsRgb* record)
{
    record->red = GetRValue(m_cc.rgbResult);
    record->green = GetGValue(m_cc.rgbResult);
    record->blue = GetBValue(m_cc.rgbResult);
    RgbToHslKeepHue(record->red, record->green, record->blue, &record->hue, &record->saturation,
                    &record->lightness);
}

void CColorDlg::UpdateChannelValues(const ColorHlsRgb& record, bool hueFromPicker)
{
    m_red = record.red;
    m_green = record.green;
    m_blue = record.blue;
    m_saturation = record.saturation;
    m_lightness = record.lightness;
    // record.hue is not used: the hue comes from the picker's marker, or from m_rememberedHue when
    // the caller passes false or the picker has no window.
    m_hue = hueFromPicker && m_picker.GetSafeHwnd() != nullptr ? m_picker.GetMarkerHue()
                                                               : m_rememberedHue;
}

void CColorDlg::ShowRgbFields(const ColorHlsRgb& record)
{
    ShowField(kRed, record.red);
    ShowField(kGreen, record.green);
    ShowField(kBlue, record.blue);
}

void CColorDlg::ShowHslFields(const ColorHlsRgb& record, bool hueFromPicker)
{
    const int hue = hueFromPicker && m_picker.GetSafeHwnd() != nullptr ? m_picker.GetMarkerHue()
                                                                       : m_rememberedHue;
    ShowField(kHue, hue);
    ShowField(kSat, record.saturation);
    ShowField(kLight, record.lightness);
}

void CColorDlg::ShowHtmlCode(const ColorHlsRgb& record)
{
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", record.red, record.green, record.blue);
    SetDlgItemTextIfChanged(IDC_COLOR_HTML, text);
}

void CColorDlg::UpdateFields(bool hueFromPicker)
{
    ColorHlsRgb record{};
    GetColorRecord(&record);
    // The channel members are set before the fields redraw, because the linked painters refer to
    // them.
    UpdateChannelValues(record, hueFromPicker);
    ShowRgbFields(record);
    ShowHslFields(record, hueFromPicker);
    ShowHtmlCode(record);
}

void CColorDlg::SetColor(COLORREF colour, bool hueFromPicker)
{
    m_cc.rgbResult = colour;
    if (m_hWnd == nullptr)
        return;
    // The picker is updated before UpdateFields, which may read the hue back from its marker.
    m_picker.SetColor(colour);
    ShowNewColor(colour);
    UpdateFields(hueFromPicker);
}

void CColorDlg::ShowNewColor(COLORREF colour)
{
    m_newCell.SetCellColorAt(0, 0, colour);
}

void CColorDlg::CreateNewColorCell()
{
    m_newCell.SetStyleBits(0x2, true);
    m_newCell.CreateFromPlaceholder(this, ItemHandle(this, IDC_COLOR_NEW));
    ShowNewColor(m_oldColor);
}

// The order matters: a grid gets its dimensions, then its window, then its colours, because the
// cells are created along with the window. Registering as a receiver comes last, when the controls
// are ready for a colour.
BOOL CColorDlg::OnInitDialog()
{
    CEditNotifyDialog::OnInitDialog();
    m_picker.SetColor(m_oldColor);
    m_picker.CreateFromPlaceholder(this, ItemHandle(this, IDC_COLOR_PICKER));
    m_oldCell.SetStyleBits(0x1, false);
    m_oldCell.CreateFromPlaceholder(this, ItemHandle(this, IDC_COLOR_OLD));
    m_oldCell.SetCellColor(0, m_oldColor);
    CreateNewColorCell();
    m_basic.SetStyleBits(0x1, false);
    m_basic.SetDimensions(8, 6);
    m_basic.CreateFromPlaceholder(this, ItemHandle(this, IDC_COLOR_BASIC));
    m_custom.SetDimensions(8, 2);
    m_custom.CreateFromPlaceholder(this, ItemHandle(this, IDC_COLOR_CUSTOM));
    for (int i = 0; i < 16; ++i) {
        if (CColorRadio* cell = m_custom.GetCell(i))
            cell->m_acceptDrop = 1;
    }
    for (int i = 0; i < 48; ++i)
        m_basic.SetCellColor(i, BasicDialogColor(i));
    for (int i = 0; i < 16; ++i)
        m_custom.SetCellColor(i, m_cc.lpCustColors != nullptr ? m_cc.lpCustColors[i] : 0xFFFFFF);

    CWinApp* app = AfxGetApp();
    const bool linked =
        app != nullptr ? app->GetProfileInt("ColorPalette", "LinkedColors", 1) == 1 : true;
    // The fields are not attached yet, so this hue is computed from the starting colour instead of
    // being read from a field.
    ColorHlsRgb record{};
    GetColorRecord(&record);
    m_red = record.red;
    m_green = record.green;
    m_blue = record.blue;
    m_hue = record.hue;
    m_saturation = record.saturation;
    m_lightness = record.lightness;
    m_rememberedHue = record.hue;

    CTrackPainter* plain[6] = {&m_plainRed, &m_plainGreen, &m_plainBlue,
                               &m_plainHue, &m_plainSat,   &m_plainLight};
    for (int i = 0; i < 6; ++i)
        m_fields[i].Attach(static_cast<int>(kFieldIds[i]), this, 0, 255, 0, plain[i], -1, 4, 0, 0,
                           3, true, true);
    CheckDlgButton(IDC_COLOR_LINK, linked ? BST_CHECKED : BST_UNCHECKED);
    // Has to follow Attach, as it skips fields that have no window.
    OnLinkColors();
    const bool hex = app != nullptr && app->GetProfileInt("ColorPalette", "DisplayMode", 0) == 1;
    if (hex) {
        for (CVNumEdit& field : m_fields)
            field.SetPrecision(4);
        for (CVNumEdit& field : m_fields)
            field.SetFormat("%02X");
    }
    UpdateFields(true);
    Register(true);
    return TRUE;
}

void CColorDlg::OnOK()
{
    // Custom cells, including those changed by a drop, reach the shared array here; cancelling
    // leaves the earlier set in place.
    if (m_cc.lpCustColors != nullptr)
        m_custom.GetColors(m_cc.lpCustColors, 16);
    if (CWinApp* app = AfxGetApp())
        app->WriteProfileInt("ColorPalette", "LinkedColors",
                             IsDlgButtonChecked(IDC_COLOR_LINK) == BST_CHECKED ? 1 : 0);
    CEditNotifyDialog::OnOK();
}

LRESULT CColorDlg::OnColorPicked(WPARAM wParam, LPARAM lParam)
{
    // The preview cell already shows the current colour, so a click on it is ignored. A click on
    // the old cell brings the starting colour back.
    if (reinterpret_cast<HWND>(wParam) != m_newCell.GetSafeHwnd())
        SetColor(static_cast<COLORREF>(lParam), true);
    return 1;
}

void CColorDlg::OnAddCustom()
{
    // The check moves on after each call, so repeated presses fill one custom cell after another.
    m_custom.SetCheckedColor(GetColor());
}

void CColorDlg::OnHelp()
{
    if (CWinApp* app = AfxGetApp())
        app->WinHelp(0x20000 + IDD_COMMON_UI_COLOR, HELP_CONTEXT);
}

// Swaps the track painters without touching the colour. Also called from OnInitDialog to apply the
// saved setting.
void CColorDlg::OnLinkColors()
{
    const bool linked = IsDlgButtonChecked(IDC_COLOR_LINK) == BST_CHECKED;
    CTrackPainter* plain[6] = {&m_plainRed, &m_plainGreen, &m_plainBlue,
                               &m_plainHue, &m_plainSat,   &m_plainLight};
    CTrackPainter* joined[6] = {&m_linkedRed, &m_linkedGreen, &m_linkedBlue,
                                &m_linkedHue, &m_linkedSat,   &m_linkedLight};
    for (int i = 0; i < 6; ++i) {
        if (m_fields[i].GetSafeHwnd() != nullptr)
            m_fields[i].SetTrackPainter(linked ? joined[i] : plain[i]);
    }
    if (m_hWnd != nullptr)
        Invalidate(FALSE);
}

// Replaces one channel of the stored colour: 10, 20, 30 with 25 in the green field gives 10, 25,
// 30. The channel must be red, green or blue, as it indexes a three-byte array.
void CColorDlg::OnChangeRgb(Channel channel)
{
    ColorHlsRgb record{};
    GetColorRecord(&record);
    UpdateChannelValues(record, true);
    if (!FieldExists(channel))
        return;
    const int value = m_fields[channel].GetIntValue();
    const int current = channel == kRed     ? record.red
                        : channel == kGreen ? record.green
                                            : record.blue;
    // SetColor writes the fields, which can raise further notifications; stopping on an equal
    // value keeps them from going round again.
    if (value == current)
        return;
    BYTE rgb[3] = {record.red, record.green, record.blue};
    rgb[channel] = static_cast<BYTE>(value & 0xFF);
    SetColor(RGB(rgb[0], rgb[1], rgb[2]), true);
    Invalidate(FALSE);
}

void CColorDlg::OnChangeRed()
{
    OnChangeRgb(kRed);
}

void CColorDlg::OnChangeGreen()
{
    OnChangeRgb(kGreen);
}

void CColorDlg::OnChangeBlue()
{
    OnChangeRgb(kBlue);
}

void CColorDlg::OnChangeHue()
{
    if (m_hWnd == nullptr)
        return;
    if (FieldExists(kHue)) {
        const int hue = m_fields[kHue].GetIntValue() & 0xFF;
        // Must be set before SetColor, which is passed false here and so shows the remembered hue,
        // not the marker's.
        m_rememberedHue = static_cast<BYTE>(hue);
        m_picker.SetHue(hue);
        SetColor(m_picker.GetColor(), false);
    }
    ColorHlsRgb record{};
    GetColorRecord(&record);
    UpdateChannelValues(record, true);
    // The fields now hold the new hue with the saturation and lightness of the picker's colour,
    // and the final colour is built from them.
    if (FieldExists(kHue))
        ApplyHslFields();
}

void CColorDlg::OnChangeSatOrLight(Channel channel)
{
    if (m_hWnd == nullptr)
        return;
    ColorHlsRgb record{};
    GetColorRecord(&record);
    UpdateChannelValues(record, true);
    if (!FieldExists(channel))
        return;
    // The comparison is with values recomputed from the stored RGB colour, not with the number
    // last typed.
    const int current = channel == kSat ? record.saturation : record.lightness;
    if (m_fields[channel].GetIntValue() != current)
        ApplyHslFields();
}

void CColorDlg::OnChangeSat()
{
    OnChangeSatOrLight(kSat);
}

void CColorDlg::OnChangeLight()
{
    OnChangeSatOrLight(kLight);
}

// Builds the colour from the three HSL fields and bypasses SetColor, which would write converted
// values back over the numbers being typed.
void CColorDlg::ApplyHslFields()
{
    // The mask keeps the low byte, so 300 would be taken as 44.
    const int hue = m_fields[kHue].GetIntValue() & 0xFF;
    const int saturation = m_fields[kSat].GetIntValue() & 0xFF;
    const int lightness = m_fields[kLight].GetIntValue() & 0xFF;
    BYTE r = 0, g = 0, b = 0;
    HslToRgb(hue, saturation, lightness, &r, &g, &b);
    // The initialiser is positional and lightness comes before saturation, the reverse of the
    // argument order of HslToRgb.
    ColorHlsRgb record{static_cast<BYTE>(hue),
                       static_cast<BYTE>(lightness),
                       static_cast<BYTE>(saturation),
                       r,
                       g,
                       b};
    UpdateChannelValues(record, true);
    ShowRgbFields(record);
    ShowHtmlCode(record);
    const COLORREF colour = RGB(r, g, b);
    m_cc.rgbResult = colour;
    m_picker.SetColor(colour);
    m_rememberedHue = static_cast<BYTE>(hue);
    // The hue is set after the colour because RGB cannot carry it for greys: with saturation 0,
    // every hue gives the same grey.
    m_picker.SetHue(hue);
    ShowNewColor(colour);
    Invalidate(FALSE);
}

// Handles the HTML code field. Other controls and codes that do not parse return FALSE and leave
// the colour alone, so half-typed text does no harm.
BOOL CColorDlg::OnEditNotify(UINT id, BOOL killFocus)
{
    if (id != IDC_COLOR_HTML)
        return FALSE;
    // Holds nine characters, two more than "#FF8000" needs. A longer entry is cut but still has
    // over six characters after the optional #, so it is refused.
    char text[10] = {};
    GetDlgItemText(IDC_COLOR_HTML, text, sizeof text);
    COLORREF colour = 0;
    if (!ParseHtmlColor(text, &colour))
        return FALSE;
    ColorHlsRgb record{};
    record.red = GetRValue(colour);
    record.green = GetGValue(colour);
    record.blue = GetBValue(colour);
    RgbToHslKeepHue(record.red, record.green, record.blue, &record.hue, &record.saturation,
                    &record.lightness);
    m_cc.rgbResult = colour;
    ShowNewColor(colour);
    m_picker.SetColor(colour);
    m_rememberedHue = record.hue;
    UpdateChannelValues(record, true);
    ShowRgbFields(record);
    ShowHslFields(record, true);
    // Rewriting the code on each keystroke would disturb typing, so "ff8000" becomes "#FF8000"
    // only when killFocus is set.
    if (killFocus)
        ShowHtmlCode(record);
    return TRUE;
}
