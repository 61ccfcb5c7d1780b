// The save-option dialogs over one table of their groups, the format-name dialog and its edit,
// and the runners' option record.
#include "formats/save_options.h"

#include "formats/format_services.h"
#include "formats/format_settings.h"
#include "formats/module_image_block.h"
#include "formats_resource_ids.h"

#include <afxcmn.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Fields of the block the dialogs edit.
constexpr uint16_t kVariant = 8;      // 32-bit
constexpr uint16_t kCompression = 12; // 32-bit
// Covers bytes 27 to 30, directly below the one-byte fields at 31 and 32 that the table also
// edits.
constexpr uint16_t kColourMode = 27;  // 32-bit

// One entry per dialog: template id, the types it serves, its radio groups, then the switches for
// quality, extra button and quality tied to the first radio. A group gives its first control, the
// field's offset and width in bits, whether it is a flag, the value of each radio and the index
// for other values. In template 165, the first group stores 8, 16 or 24 in byte 42, and any other
// value found there selects index 2, which is 24. A type should appear in one entry only, as the
// first match wins.
constexpr SaveOptionsTemplate kTemplates[] = {
    {161, {11, 19, 39}, 1, {{1012, kCompression, 32, false, 2, {2, 1}, 0}}, false, false, false},
    {162, {22, 25, 29}, 1, {{1012, kVariant, 32, false, 2, {90, 91}, 0}}, false, false, false},
    {163,
     {8},
     2,
     {{1012, 31, 8, true, 2, {0, 1}, 0}, {1014, 32, 8, true, 2, {1, 0}, 0}},
     false,
     false,
     false},
    {164, {34}, 1, {{1012, kColourMode, 32, false, 2, {2, 3}, 0}}, false, false, false},
    {165,
     {35},
     2,
     {{1012, 42, 8, false, 3, {8, 16, 24}, 2}, {1015, kCompression, 32, false, 2, {2, 1}, 0}},
     false,
     false,
     false},
    {166,
     {31},
     2,
     {{1012, kCompression, 32, false, 3, {7, 8, 1}, 0}, {1986, 625, 16, false, 3, {3, 4, 5}, 2}},
     false,
     false,
     false},
    {167, {20}, 1, {{1012, 37, 8, true, 2, {1, 0}, 0}}, false, false, false},
    {168,
     {28},
     2,
     {{1024, 33, 8, true, 2, {1, 0}, 0}, {1589, 57, 8, true, 2, {1, 0}, 0}},
     false,
     true,
     false},
    {169,
     {10},
     2,
     {{1012, kVariant, 32, false, 2, {40, 41}, 0}, {1024, 33, 8, true, 2, {1, 0}, 0}},
     false,
     true,
     false},
    {170, {17}, 1, {{1012, kVariant, 32, false, 2, {70, 71}, 0}}, true, true, false},
    {171,
     {36},
     2,
     {{1012, kCompression, 32, false, 5, {3, 5, 9, 7, 1}, 0},
      {1024, kColourMode, 32, false, 2, {1, 2}, 0}},
     false,
     false,
     false},
    {172, {33}, 1, {{1012, kVariant, 32, false, 2, {100, 101}, 0}}, false, false, false},
    {173, {38}, 1, {{1012, kVariant, 32, false, 3, {130, 131, 132}, 0}}, false, false, false},
    {174, {24}, 1, {{1012, kVariant, 32, false, 3, {80, 81, 82}, 0}}, false, false, false},
    {175,
     {1, 6},
     2,
     {{1012, kVariant, 32, false, 2, {10, 11}, 0}, {1014, kCompression, 32, false, 2, {1, 7}, 0}},
     false,
     false,
     false},
    {177, {9}, 1, {{1013, kCompression, 32, false, 2, {2, 1}, 0}}, true, false, true},
};

// 8-bit and 16-bit fields come back unsigned, other widths as a signed 32-bit value.
int FieldValue(const SaveOptionsGroup& group, const ModuleImageBlock& block)
{
    if (group.width == 8)
        return block.U8(group.offset);
    if (group.width == 16)
        return block.U16(group.offset);
    return block.I32(group.offset);
}

// An id without a table entry gives VE_INVALID_PARAMETER; a null block is caught further on, in
// RunSaveOptions.
VeloqErrorCode RunTemplate(int templateId, ModuleImageBlock* block, bool allowExtra)
{
    const SaveOptionsTemplate* options = SaveOptionsTemplateById(templateId);
    return options ? RunSaveOptions(*options, block, allowExtra) : VE_INVALID_PARAMETER;
}

} // namespace

const SaveOptionsTemplate* SaveOptionsTemplateOfType(int type)
{
    for (const SaveOptionsTemplate& options : kTemplates) {
        for (int listed : options.types) {
            // Unused places in types are zero, so without the first test a type of 0 would match
            // the first entry that has a spare place.
            if (listed != 0 && listed == type)
                return &options;
        }
    }
    return nullptr;
}

const SaveOptionsTemplate* SaveOptionsTemplateById(int templateId)
{
    for (const SaveOptionsTemplate& options : kTemplates) {
        if (options.templateId == templateId)
            return &options;
    }
    return nullptr;
}

// Turns the field into the radio to select. Flags compare only zero against nonzero: with values
// {1, 0}, a byte of 5 selects index 0. Other groups need an exact match, and an unlisted value
// gives otherIndex, so the dialog opens with a radio selected.
int SaveOptionsIndexOf(const SaveOptionsGroup& group, const ModuleImageBlock& block)
{
    int value = FieldValue(group, block);
    for (int index = 0; index < group.count; ++index) {
        if (group.flag ? (value != 0) == (group.values[index] != 0) : value == group.values[index])
            return index;
    }
    return group.otherIndex;
}

// The reverse of SaveOptionsIndexOf, though not an exact round trip: a flag byte of 5 is written
// back as 1, and an unlisted number becomes the value at otherIndex.
void SaveOptionsStore(const SaveOptionsGroup& group, int index, ModuleImageBlock& block)
{
    // An index can be -1, which DDX_Radio yields when no radio in the group is checked.
    if (index < 0 || index >= group.count)
        index = group.otherIndex;
    int value = group.values[index];
    if (group.width == 8)
        block.SetU8(group.offset, static_cast<uint8_t>(value));
    else if (group.width == 16)
        block.SetU16(group.offset, static_cast<uint16_t>(value));
    else
        block.SetI32(group.offset, value);
}

int ClampQuality(int value)
{
    return std::clamp(value, kQualityMinimum, kQualityMaximum);
}

// Text without a leading number gives the minimum, while "12abc" is read as 12 before clamping.
// strtol saturates on overflow, and clamping as long before the cast keeps huge input from
// wrapping in int.
int ClampQualityText(const char* text)
{
    if (!text)
        return kQualityMinimum;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text)
        return kQualityMinimum;
    return static_cast<int>(std::clamp<long>(value, kQualityMinimum, kQualityMaximum));
}

// Loads the stored options into the block, lets the user edit them and stores them again. With
// show false it stops after loading. A cancelled dialog or the extra button returns before saving,
// so the stored options stay as they were, though the block already holds the loaded values.
VeloqErrorCode ShowSaveOptions(CProfileSettings* profile, int type, ModuleImageBlock* block,
                               const char* section, bool show, bool allowExtra)
{
    if (!block)
        return VE_INVALID_PARAMETER;
    if (VeloqErrorCode error = LoadFormatOptions(profile, kWritingOptions, type, block, section))
        return error;
    if (!show)
        return VE_SUCCESS;
    // These two types have no entry in the table, so they skip the dialog and go straight to
    // saving, where another unlisted type is an error.
    if (type != 7 && type != 37) {
        const SaveOptionsTemplate* options = SaveOptionsTemplateOfType(type);
        if (!options)
            return VE_INVALID_PARAMETER;
        if (VeloqErrorCode answer = RunSaveOptions(*options, block, allowExtra))
            return answer;
    }
    return SaveFormatOptions(profile, kWritingOptions, type, block, section);
}

// Moves block fields into dialog members, runs the dialog and moves them back on OK only; any
// other answer leaves the block unchanged. The loops rely on groups and m_nIndex sharing one
// index.
VeloqErrorCode RunSaveOptions(const SaveOptionsTemplate& options, ModuleImageBlock* block,
                              bool allowExtra)
{
    if (!block)
        return VE_INVALID_PARAMETER;
    CSaveOptionsDlg dialog(options, nullptr);
    for (int group = 0; group < options.groupCount; ++group)
        dialog.m_nIndex[group] = SaveOptionsIndexOf(options.groups[group], *block);
    if (options.quality)
        dialog.m_nQuality = ClampQuality(block->U16(kQualityOffset));
    dialog.m_bExtraAllowed = allowExtra ? 1 : 0;
    INT_PTR answer = dialog.DoModal();
    // DoModal returns -1 when the dialog could not be created, which must not be taken for a
    // cancel.
    if (answer == -1)
        return VE_INVALID_PARAMETER;
    // The extra button also ends the dialog with IDCANCEL, so m_bExtraUsed is what separates it
    // from a real cancel.
    if (answer != IDOK)
        return dialog.m_bExtraUsed ? VE_EXTRA_BUTTON : VE_CANCELLED;
    for (int group = 0; group < options.groupCount; ++group)
        SaveOptionsStore(options.groups[group], dialog.m_nIndex[group], *block);
    // Written whenever the template has a quality, even while its controls are disabled by the
    // chosen radio.
    if (options.quality)
        block->SetU16(kQualityOffset, static_cast<uint16_t>(ClampQuality(dialog.m_nQuality)));
    return VE_SUCCESS;
}

// This and the functions after it each bind one template id. There is none for 176, which has no
// table entry.
VeloqErrorCode RunSaveOptions161(ModuleImageBlock* block)
{
    return RunTemplate(161, block, false);
}
VeloqErrorCode RunSaveOptions162(ModuleImageBlock* block)
{
    return RunTemplate(162, block, false);
}
VeloqErrorCode RunSaveOptions163(ModuleImageBlock* block)
{
    return RunTemplate(163, block, false);
}
VeloqErrorCode RunSaveOptions164(ModuleImageBlock* block)
{
    return RunTemplate(164, block, false);
}
VeloqErrorCode RunSaveOptions165(ModuleImageBlock* block)
{
    return RunTemplate(165, block, false);
}
VeloqErrorCode RunSaveOptions166(ModuleImageBlock* block)
{
    return RunTemplate(166, block, false);
}
VeloqErrorCode RunSaveOptions167(ModuleImageBlock* block)
{
    return RunTemplate(167, block, false);
}
// Templates 168, 169 and 170 are the entries with the extra button, so only their functions pass
// allowExtra on.
VeloqErrorCode RunSaveOptions168(ModuleImageBlock* block, bool allowExtra)
{
    return RunTemplate(168, block, allowExtra);
}
VeloqErrorCode RunSaveOptions169(ModuleImageBlock* block, bool allowExtra)
{
    return RunTemplate(169, block, allowExtra);
}
VeloqErrorCode RunSaveOptions170(ModuleImageBlock* block, bool allowExtra)
{
    return RunTemplate(170, block, allowExtra);
}
VeloqErrorCode RunSaveOptions171(ModuleImageBlock* block)
{
    return RunTemplate(171, block, false);
}
VeloqErrorCode RunSaveOptions172(ModuleImageBlock* block)
{
    return RunTemplate(172, block, false);
}
VeloqErrorCode RunSaveOptions173(ModuleImageBlock* block)
{
    return RunTemplate(173, block, false);
}
VeloqErrorCode RunSaveOptions174(ModuleImageBlock* block)
{
    return RunTemplate(174, block, false);
}
VeloqErrorCode RunSaveOptions175(ModuleImageBlock* block)
{
    return RunTemplate(175, block, false);
}
// The one template where the selected radio decides whether the quality controls are enabled.
VeloqErrorCode RunSaveOptions177(ModuleImageBlock* block)
{
    return RunTemplate(177, block, false);
}

// ---- CSaveOptionsDlg ----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSaveOptionsDlg, CDialog)
ON_WM_HSCROLL()
ON_EN_CHANGE(IDC_QUALITY_EDIT, OnQualityChange)
ON_EN_KILLFOCUS(IDC_QUALITY_EDIT, OnQualityKillFocus)
ON_CONTROL_RANGE(BN_CLICKED, IDC_OPTION_1013, IDC_OPTION_1014, OnGroupClicked)
ON_BN_CLICKED(IDC_OPTIONS_EXTRA, OnExtra)
END_MESSAGE_MAP()

CSaveOptionsDlg::CSaveOptionsDlg(const SaveOptionsTemplate& options, CWnd* parent)
    : CDialog(static_cast<UINT>(options.templateId), parent), m_options(options)
{
}

BOOL CSaveOptionsDlg::OnInitDialog()
{
    // Must run first: the base class calls DoDataExchange, which checks the radios that
    // UpdateQualityEnabling reads below.
    BOOL answer = CDialog::OnInitDialog();
    if (m_options.quality) {
        SendDlgItemMessage(IDC_QUALITY_SLIDER, TBM_SETRANGE, TRUE,
                           MAKELONG(kQualityMinimum, kQualityMaximum));
        SendDlgItemMessage(IDC_QUALITY_SLIDER, TBM_SETTICFREQ, 5, 0);
        SendDlgItemMessage(IDC_QUALITY_SLIDER, TBM_SETPAGESIZE, 0, 5);
        // Limits typing to two characters; text set by the program is not affected.
        SendDlgItemMessage(IDC_QUALITY_EDIT, EM_LIMITTEXT, 2, 0);
        SetQuality(m_nQuality, true, true);
        UpdateQualityEnabling();
    }
    // The button is part of the template, so when the caller does not allow it, it is hidden, not
    // left out.
    if (m_options.extraButton && !m_bExtraAllowed) {
        if (CWnd* extra = GetDlgItem(IDC_OPTIONS_EXTRA))
            extra->ShowWindow(SW_HIDE);
    }
    return answer;
}

// Only the radio indexes are exchanged here. Quality is kept current in m_nQuality by SetQuality,
// since slider and edit both show it.
void CSaveOptionsDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    for (int group = 0; group < m_options.groupCount; ++group)
        DDX_Radio(pDX, m_options.groups[group].firstControl, m_nIndex[group]);
}

void CSaveOptionsDlg::OnOK()
{
    // OK by the keyboard leaves the edit without a kill-focus first.
    if (m_options.quality)
        OnQualityKillFocus();
    // Comes last because it collects the radios and closes the dialog; the edit has to be read
    // before that.
    CDialog::OnOK();
}

// The single place where m_nQuality changes once the dialog is open. Handlers pass false for the
// control the change came from, so a slider being dragged or an edit being typed in is not
// rewritten under the user.
void CSaveOptionsDlg::SetQuality(int value, bool updateEdit, bool updateSlider)
{
    m_nQuality = ClampQuality(value);
    if (updateSlider)
        SendDlgItemMessage(IDC_QUALITY_SLIDER, TBM_SETPOS, TRUE, m_nQuality);
    if (updateEdit) {
        // Setting the text sends EN_CHANGE before SetDlgItemInt returns; the mark makes
        // OnQualityChange ignore it, so it does not read the text back and move the slider again.
        m_bSettingText = true;
        SetDlgItemInt(IDC_QUALITY_EDIT, static_cast<UINT>(m_nQuality), FALSE);
        m_bSettingText = false;
    }
}

void CSaveOptionsDlg::OnHScroll(UINT, UINT, CScrollBar* scrollBar)
{
    if (!m_options.quality || !scrollBar || scrollBar->GetDlgCtrlID() != IDC_QUALITY_SLIDER)
        return;
    // The position is asked from the slider because the one sent with WM_HSCROLL is valid only for
    // thumb movements, not for arrow keys or page clicks.
    SetQuality(static_cast<int>(SendDlgItemMessage(IDC_QUALITY_SLIDER, TBM_GETPOS, 0, 0)), true,
               false);
}

void CSaveOptionsDlg::OnQualityChange()
{
    if (!m_options.quality || m_bSettingText)
        return;
    char text[16] = "";
    GetDlgItemText(IDC_QUALITY_EDIT, text, sizeof text);
    // While the user types, the slider follows a number without rewriting the edit.
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    // With an empty edit the last quality stays until the focus leaves. A number out of range is
    // clamped for the slider and m_nQuality, while the edit keeps what was typed.
    if (end != text)
        SetQuality(static_cast<int>(std::clamp<long>(value, kQualityMinimum, kQualityMaximum)),
                   false, true);
}

// Settles the edit after typing: the clamped number is written back, and an empty edit becomes the
// minimum.
void CSaveOptionsDlg::OnQualityKillFocus()
{
    if (!m_options.quality)
        return;
    char text[16] = "";
    GetDlgItemText(IDC_QUALITY_EDIT, text, sizeof text);
    SetQuality(ClampQualityText(text), true, true);
}

// Also runs for templates with a group at 1014 but no tied quality; UpdateQualityEnabling then
// returns at once.
void CSaveOptionsDlg::OnGroupClicked(UINT)
{
    UpdateQualityEnabling();
}

// Enables slider, edit and label only while the first radio of the first group is checked, which
// in template 177 stands for the value 2. Disabling does not change m_nQuality, so switching back
// shows the same number.
void CSaveOptionsDlg::UpdateQualityEnabling()
{
    if (!m_options.quality || !m_options.qualityOnlyForFirstIndex)
        return;
    const int first = m_options.groups[0].firstControl;
    bool firstChecked = IsDlgButtonChecked(first) == BST_CHECKED;
    for (int id : {IDC_QUALITY_SLIDER, IDC_QUALITY_EDIT, IDC_QUALITY_LABEL}) {
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(firstChecked);
    }
}

void CSaveOptionsDlg::OnExtra()
{
    if (!m_options.extraButton)
        return;
    // Set before EndDialog so that RunSaveOptions can tell this answer from a cancel. The radios
    // are not read back, as this path skips OnOK.
    m_bExtraUsed = 1;
    EndDialog(IDCANCEL);
}

// ---- CFileNameEdit ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CFileNameEdit, CEdit)
ON_WM_CHAR()
END_MESSAGE_MAP()

CFileNameEdit::~CFileNameEdit()
{
    if (m_pTip) {
        // The tip's window may already be gone, destroyed with its parent, while the C++ object
        // still has to be deleted.
        if (m_pTip->GetSafeHwnd())
            m_pTip->DestroyWindow();
        delete m_pTip;
    }
}

// The test against 0x80 comes first, so larger codes are accepted without a search. strchr also
// finds the terminating zero, hence the separate check for 0. Control characters such as backspace
// are not listed and keep working.
bool CFileNameEdit::IsRefusedCharacter(unsigned int character)
{
    return character < 0x80 && std::strchr("\"*./:;<>?\\|", static_cast<int>(character)) &&
           character != 0;
}

void CFileNameEdit::OnChar(UINT nChar, UINT, UINT)
{
    if (IsRefusedCharacter(nChar)) {
        Beep();
        ShowTip();
        return;
    }
    // Passes the message on to the edit control, without which the character would not be entered.
    Default();
}

void CFileNameEdit::Beep()
{
    ++m_nBeeps;
    MessageBeep(MB_OK);
}

// Creates the tooltip at the first refused character and reuses it afterwards; the destructor
// frees it.
void CFileNameEdit::ShowTip()
{
    if (!m_pTip) {
        m_pTip = new CToolTipCtrl;
        CWnd* parent = GetParent();
        if (!m_pTip->Create(parent ? parent : this)) {
            delete m_pTip;
            // Back to null, so the next refusal tries again and the destructor does not delete the
            // object twice.
            m_pTip = nullptr;
            return;
        }
        CString text;
        // LoadText is given the text's position counted from kFormatTextBase, not the resource id
        // itself.
        LoadText(text, IDS_FORMAT_TEXT_REFUSED_CHARACTER - kFormatTextBase);
        TOOLINFOA info = {};
        info.cbSize = sizeof info;
        // TTF_IDISHWND makes uId a window handle, here the edit's, and TTF_CENTERTIP centres the
        // tip below that window.
        info.uFlags = TTF_IDISHWND | TTF_CENTERTIP;
        info.hwnd = parent ? parent->GetSafeHwnd() : GetSafeHwnd();
        info.uId = reinterpret_cast<UINT_PTR>(GetSafeHwnd());
        info.lpszText = const_cast<char*>(static_cast<const char*>(text));
        m_pTip->SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info));
        // Takes the tip away after 1.5 seconds.
        m_pTip->SetDelayTime(TTDT_AUTOPOP, 1500);
        // Setting a width in pixels also lets a long text wrap onto more lines.
        m_pTip->SetMaxTipWidth(150);
    }
    m_pTip->SendMessage(TTM_POPUP);
}

// ---- CFormatNameDlg -----------------------------------------------------------------------------

CFormatNameDlg::CFormatNameDlg(CWnd* parent) : CDialog(IDD_FORMAT_NAME, parent) {}

BOOL CFormatNameDlg::OnInitDialog()
{
    // Attached before the base class fills the edit, so that CFileNameEdit handles its messages
    // from the start.
    m_edit.SubclassDlgItem(IDC_FORMAT_NAME_EDIT, this);
    m_edit.LimitText(kLongestFormatName);
    return CDialog::OnInitDialog();
}

void CFormatNameDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_FORMAT_NAME_EDIT, m_strName);
    // Must directly follow the DDX call for the same edit, because DDV routines act on the control
    // exchanged last.
    DDV_MaxChars(pDX, m_strName, kLongestFormatName);
}

// ---- ModuleOptionRecord -------------------------------------------------------------------------

ModuleOptionRecord::ModuleOptionRecord() : m_pBody(&m_body), m_body{}
{
    m_body.size = sizeof(ModuleOptionBody);
    // SetInputs takes 3 in secondDefault to mean that no choice was made.
    m_body.firstDefault = 3;
    m_body.secondDefault = 3;
}

// Zeroes the cleared array only; size, defaults, inputs and values are kept.
void ModuleOptionRecord::Clear()
{
    std::fill(std::begin(m_body.cleared), std::end(m_body.cleared), 0);
}

void ModuleOptionRecord::SetInputs(int32_t value, int32_t flag)
{
    m_body.inputValue = value;
    m_body.flag = flag;
    m_body.flag = 0;
    // The 3 set by the constructor gives mode 0; any other secondDefault is copied, so 2 gives
    // mode 2.
    m_body.mode = m_body.secondDefault == 3 ? 0 : m_body.secondDefault;
}

// Reads a result without trusting count: a count of 7 is treated as 5 and a negative one as 0, so
// index stays within the first five values. An index out of range gives 0, which a caller cannot
// tell from a stored 0.
int32_t ModuleOptionRecord::ValueAt(int index) const
{
    int count = std::clamp(m_body.count, 0, 5);
    return index >= 0 && index < count ? m_body.values[index] : 0;
}
