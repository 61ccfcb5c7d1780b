/*
 * Runs the save dialogs that tie a file type to its extension, its save options and, in the
 * numbered form, a preview of sequence names. FillChoiceList turns the catalogue's tables into
 * choices, and SetChoices passes them to the dialog as its filter; it has to run before the dialog
 * opens, or no choice is current. The one-based filter index then links the type box to the
 * choices, and a new type resets the options and rewrites the name's extension. The numbered
 * dialog adds check boxes kept in the application profile and a sample refreshed by a timer.
 */
#include <shell/format_file_dialog.h>

#include <shell/animation_files.h>
#include <shell/file_messages.h>

#include "resources/file_commands_ids.h"

#include <dialogs/frame_range_dialog.h>
#include <formats/catalogue_services.h>
#include <formats/filter_catalogue.h>

#include <dlgs.h>

#include <algorithm>
#include <cstring>

namespace {

// The animation types the save table leaves out, offered after its own.
constexpr int kExtraSaveTypes[] = {kFileTypeAvi, kFileTypeFlc, kFileTypeFli, kFileTypeMng,
                                   kFileTypeCursor};

bool ChoiceOfTable(CFileTypeTable& table, int type, SaveTypeChoice* choice)
{
    // Splits a table entry at its first bar. "PNG (*.png)|*.png|" gives the label "PNG (*.png)"
    // and the pattern "*.png"; the trailing bar is cut because SaveChoiceFilter adds its own.
    int index = 0;
    CString whole;
    if (table.IndexOfType(type, &index) != VE_SUCCESS ||
        table.GetEntryText(index, whole, true) != VE_SUCCESS)
        return false;
    int bar = whole.Find('|');
    choice->type = type;
    choice->label = bar >= 0 ? whole.Left(bar) : whole;
    choice->pattern = bar >= 0 ? whole.Mid(bar + 1) : CString();
    choice->pattern.TrimRight('|');
    table.ExtensionOfType(type, choice->extension);
    choice->extension.MakeLower();
    // An entry without a pattern gets one from its extension, so the filter does not end up with
    // an empty pair.
    if (choice->pattern.IsEmpty() && !choice->extension.IsEmpty())
        choice->pattern = "*." + choice->extension;
    return true;
}

} // namespace

std::vector<SaveTypeChoice> FillChoiceList(CFilterCatalogue* catalogue, bool withAnimations)
{
    std::vector<SaveTypeChoice> choices;
    if (!catalogue)
        return choices;
    CFileTypeTable& save = catalogue->SaveTable();
    // Table positions count from 1. An entry whose type or text cannot be read is left out, so a
    // choice's position may differ from its table index.
    for (int i = 1; i <= save.EntryCount(); ++i) {
        int type = 0;
        SaveTypeChoice choice;
        if (save.TypeAtIndex(i, &type) == VE_SUCCESS && ChoiceOfTable(save, type, &choice)) {
            choice.hasOptions = save.GetEntryFlag(type) != 0;
            choices.push_back(choice);
        }
    }
    if (withAnimations) {
        for (int type : kExtraSaveTypes) {
            SaveTypeChoice choice;
            // A type the save table already gave is not offered twice. The others are described by
            // the open table, since the save table does not list them.
            if (SaveChoicePosition(choices, type) == 0 &&
                ChoiceOfTable(catalogue->OpenTable(), type, &choice))
                choices.push_back(choice);
        }
    }
    return choices;
}

CString SaveChoiceFilter(const std::vector<SaveTypeChoice>& choices)
{
    // Builds "label|pattern|" pairs and closes with one more bar: a single choice gives
    // "PNG|*.png||". An empty list falls back to all files, so the dialog still gets a valid
    // filter.
    CString filter;
    for (const SaveTypeChoice& choice : choices)
        filter += choice.label + "|" + choice.pattern + "|";
    if (filter.IsEmpty())
        filter = "All files (*.*)|*.*|";
    return filter + "|";
}

int SaveChoicePosition(const std::vector<SaveTypeChoice>& choices, int type)
{
    // Positions count from 1 like the dialog's filter index, which leaves 0 free to mean that the
    // type is absent.
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i].type == type)
            return static_cast<int>(i) + 1;
    return 0;
}

CString ReplaceNameExtension(const CString& name, const CString& extension)
{
    // Without a separator slash is -1. The dot must stand after the first character of the file
    // name: "a/run.gif" loses ".gif", while "a/.run" and "v1.2/run" are kept whole and have the
    // new extension appended.
    int slash = std::max(name.ReverseFind('/'), name.ReverseFind('\\'));
    int dot = name.ReverseFind('.');
    CString stem = dot > slash + 1 ? name.Left(dot) : name;
    // A path that ends in its separator, an empty name and an empty extension all leave the name
    // as it was.
    if (stem.GetLength() == slash + 1 || extension.IsEmpty())
        return name;
    return stem + "." + extension;
}

// ---- CFormatFileDialog -------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CFormatFileDialog, CFileDialog)

BEGIN_MESSAGE_MAP(CFormatFileDialog, CFileDialog)
ON_BN_CLICKED(CFormatFileDialog::kOptionsButton, OnOptions)
ON_CBN_SELCHANGE(CFormatFileDialog::kTypeCombo, OnTypeCombo)
END_MESSAGE_MAP()

CFormatFileDialog::CFormatFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName,
                                     DWORD dwFlags, LPCSTR lpszFilter, CWnd* pParentWnd)
    : CFileDialog(bOpenFileDialog, lpszDefExt, lpszFileName, dwFlags, lpszFilter, pParentWnd)
{
    m_options.Reset(0);
    // The template is shown as a child panel inside the system dialog. That is why the code below
    // reaches the system's own controls through the parent window and its own through m_hWnd.
    m_ofn.Flags |= OFN_EXPLORER | OFN_ENABLETEMPLATE;
    m_ofn.hInstance = AfxGetResourceHandle();
    m_ofn.lpTemplateName = MAKEINTRESOURCEA(IDD_FORMAT_SAVE_PANEL);
}

void CFormatFileDialog::SetChoices(CFilterCatalogue* catalogue, std::vector<SaveTypeChoice> choices,
                                   int initialType)
{
    m_pCatalogue = catalogue;
    m_choices = std::move(choices);
    CString filter = SaveChoiceFilter(m_choices);
    // The system dialog wants zero-separated strings closed by an empty one. The copy goes through
    // a char buffer, where "PNG|*.png||" becomes two strings and two closing zeros.
    std::vector<char> text(filter.GetLength() + 1, '\0');
    std::memcpy(text.data(), static_cast<LPCSTR>(filter), filter.GetLength());
    for (char& c : text)
        if (c == '|')
            c = '\0';
    // The length is given because the text holds zeros, at which a plain conversion would stop.
    // m_ofn keeps a pointer into m_strFilter, so that string must stay unchanged while the dialog
    // is in use.
    m_strFilter = CString(text.data(), static_cast<int>(text.size()));
    m_ofn.lpstrFilter = m_strFilter;
    int position = SaveChoicePosition(m_choices, initialType);
    // An unknown initial type falls back to the first filter. The index is 1 even with no choices,
    // hence the test for an empty list before indexing.
    m_ofn.nFilterIndex = static_cast<DWORD>(position > 0 ? position : 1);
    m_options.Reset(m_choices.empty() ? 0 : m_choices[m_ofn.nFilterIndex - 1].type);
}

const SaveTypeChoice* CFormatFileDialog::CurrentChoice() const
{
    // The result points into m_choices and lasts until SetChoices replaces that list. Null means
    // the index has no choice behind it, as with the "All files" fallback.
    DWORD index = m_ofn.nFilterIndex;
    return index >= 1 && index <= m_choices.size() ? &m_choices[index - 1] : nullptr;
}

BOOL CFormatFileDialog::OnInitDialog()
{
    CFileDialog::OnInitDialog();
    OnTypeChanged();
    return TRUE;
}

void CFormatFileDialog::OnTypeChange()
{
    OnTypeChanged();
}

void CFormatFileDialog::OnTypeCombo()
{
    // The type box belongs to the system dialog, the parent of this panel. Its selection counts
    // from 0 and the filter index from 1. If the index already matches, the change has been dealt
    // with and the options are not reset a second time.
    HWND combo = ::GetDlgItem(::GetParent(m_hWnd), cmb1);
    LRESULT selection = combo ? ::SendMessageA(combo, CB_GETCURSEL, 0, 0) : CB_ERR;
    if (selection != CB_ERR && static_cast<DWORD>(selection + 1) != m_ofn.nFilterIndex) {
        m_ofn.nFilterIndex = static_cast<DWORD>(selection + 1);
        OnTypeChanged();
    }
}

void CFormatFileDialog::OnTypeChanged()
{
    const SaveTypeChoice* choice = CurrentChoice();
    if (!choice)
        return;
    // Options chosen for the previous type are dropped here. Types known as animation files skip
    // the save table's options and keep just the reset block.
    m_options.Reset(choice->type);
    if (m_pCatalogue && !FindAnimationFileType(choice->type))
        ShowSaveOptions(&m_pCatalogue->SaveTable(), choice->type, &m_options, 0, false, 1);
    // Set again after ShowSaveOptions so that the block carries the chosen type whatever that call
    // did to it; OnOptions does the same.
    m_options.SetType(choice->type);
    if (m_hWnd) {
        if (CWnd* options = GetDlgItem(kOptionsButton))
            options->EnableWindow(choice->hasOptions);
        HWND parent = ::GetParent(m_hWnd);
        char name[kNameLength + 1] = {};
        ::GetDlgItemTextA(parent, edt1, name, kNameLength);
        // An empty name box stays empty. Otherwise the name takes the new extension, "run.gif"
        // becoming "run.png", unless the result would be longer than kNameLength.
        if (name[0]) {
            CString replaced = ReplaceNameExtension(name, choice->extension);
            if (replaced.GetLength() <= kNameLength)
                ::SetDlgItemTextA(parent, edt1, replaced);
        }
    }
    // Keeps the extension added to a name typed without one in line with the chosen type.
    SetDefExt(choice->extension);
}

void CFormatFileDialog::OnOptions()
{
    const SaveTypeChoice* choice = CurrentChoice();
    if (!choice || !m_pCatalogue || !choice->hasOptions)
        return;
    ShowSaveOptions(&m_pCatalogue->SaveTable(), choice->type, &m_options, 0, true, 1);
    m_options.SetType(choice->type);
    OnOptionsChanged();
}

BOOL CFormatFileDialog::OnFileNameOK()
{
    CString path = GetPathName();
    // The name is checked while the dialog is still open. Returning TRUE keeps it open so the user
    // can correct the name; an accepted name goes on to the base class.
    VeloqErrorCode check = CheckSaveFileName(path);
    if (check == VE_SUCCESS)
        return CFileDialog::OnFileNameOK();
    CString name = GetFileName();
    if (check == 210)
        ShowFileMessage(IDS_SAVE_NAME_REFUSED, name, MB_ICONINFORMATION);
    else if (check == 211)
        ShowFileMessage(IDS_SAVE_FOLDER_REFUSED, path, MB_ICONINFORMATION);
    return TRUE;
}

// ---- CNumberedSaveDialog -----------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CNumberedSaveDialog, CFormatFileDialog)

BEGIN_MESSAGE_MAP(CNumberedSaveDialog, CFormatFileDialog)
ON_BN_CLICKED(CNumberedSaveDialog::kNumbering, OnOptionClicked)
ON_BN_CLICKED(CNumberedSaveDialog::kLongNames, OnOptionClicked)
ON_BN_CLICKED(CNumberedSaveDialog::kShortNames, OnOptionClicked)
ON_BN_CLICKED(CNumberedSaveDialog::kNumberPattern, OnOptionClicked)
ON_BN_CLICKED(CNumberedSaveDialog::kSeparator, OnOptionClicked)
ON_BN_CLICKED(CNumberedSaveDialog::kLengthLimit, OnOptionClicked)
ON_BN_CLICKED(CNumberedSaveDialog::kLayered, OnOptionClicked)
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CNumberedSaveDialog::CNumberedSaveDialog(LPCSTR lpszFileName, DWORD dwFlags, LPCSTR lpszFilter,
                                         CWnd* pParentWnd, bool fixedNumbering)
    : CFormatFileDialog(FALSE, nullptr, lpszFileName, dwFlags, lpszFilter, pParentWnd),
      m_bFixedNumbering(fixedNumbering)
{
    // Replaces the panel the base constructor chose; the rest of its setup is kept.
    m_ofn.lpTemplateName = MAKEINTRESOURCEA(IDD_NUMBERED_SAVE_PANEL);
}

SequenceNameFlags CNumberedSaveDialog::NameFlags() const
{
    // Translates the dialog's state into the name builder's flags. longNames is the reverse of
    // m_bSecondLayout, which is set when the short names button is chosen.
    SequenceNameFlags flags;
    flags.numbering = m_bNumbering ? 1 : 0;
    flags.longNames = m_bSecondLayout ? 0 : 1;
    flags.leadingZeros = m_bNumberPattern ? 1 : 0;
    flags.separator = m_bSeparator ? 1 : 0;
    flags.lengthLimit = m_bLengthLimit ? 1 : 0;
    return flags;
}

CString CNumberedSaveDialog::BuildName(const CString& base, int index, int count,
                                       const CString& extension) const
{
    CString result;
    BuildSequenceFileName(NameFlags(), base, index, count, extension, &result);
    return result;
}

BOOL CNumberedSaveDialog::OnInitDialog()
{
    CFormatFileDialog::OnInitDialog();
    CWinApp* app = AfxGetApp();
    // Reads a profile value as yes or no, with anything but zero as yes. Without an application
    // object the fallback decides.
    auto stored = [app](const char* key, int fallback) {
        return app ? app->GetProfileInt(kSection, key, fallback) != 0 : fallback != 0;
    };
    // Comes after the base class has set the options for the initial type, because the Layered box
    // depends on that type.
    m_bType31 = GetOptions().Type() == kLayeredType;
    m_bNumbering = m_bFixedNumbering || stored("Numbering", 1);
    m_bSecondLayout = stored("ShortNames", 0);
    m_bNumberPattern = stored("LeadingZeros", 1);
    m_bSeparator = stored("Separator", 0);
    m_bLengthLimit = stored("LengthLimit", 1);
    // The box counts only with fixed numbering and the layered type. In other cases the flag
    // starts cleared, whatever the profile holds.
    m_bLayered = m_bFixedNumbering && m_bType31 && stored("Layered", 0);
    CheckDlgButton(kNumbering, m_bNumbering ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kNumberPattern, m_bNumberPattern ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kSeparator, m_bSeparator ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kLengthLimit, m_bLengthLimit ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kLayered, m_bLayered ? BST_CHECKED : BST_UNCHECKED);
    CheckRadioButton(kLongNames, kShortNames, m_bSecondLayout ? kShortNames : kLongNames);
    // With fixed numbering the box is checked and disabled, so the user sees the setting but
    // cannot turn it off.
    if (CWnd* numbering = GetDlgItem(kNumbering))
        numbering->EnableWindow(!m_bFixedNumbering);
    if (CWnd* layered = GetDlgItem(kLayered))
        layered->ShowWindow(m_bFixedNumbering && m_bType31 ? SW_SHOW : SW_HIDE);
    ApplyEnableRule();
    UpdateSample();
    // Typing in the name box reaches none of the click handlers here, so a timer looks for a
    // changed name.
    SetTimer(kSampleTimer, kSampleTimerPeriod, nullptr);
    return TRUE;
}

void CNumberedSaveDialog::ReadControls()
{
    // Fixed numbering wins over the box, here as in OnInitDialog.
    m_bNumbering = m_bFixedNumbering || IsDlgButtonChecked(kNumbering) == BST_CHECKED;
    m_bSecondLayout = IsDlgButtonChecked(kShortNames) == BST_CHECKED;
    m_bNumberPattern = IsDlgButtonChecked(kNumberPattern) == BST_CHECKED;
    m_bSeparator = IsDlgButtonChecked(kSeparator) == BST_CHECKED;
    m_bLengthLimit = IsDlgButtonChecked(kLengthLimit) == BST_CHECKED;
    m_bLayered = IsDlgButtonChecked(kLayered) == BST_CHECKED;
}

void CNumberedSaveDialog::ApplyEnableRule()
{
    // Separator and length limit can be set for long names, the number pattern while numbering is
    // on. Disabled boxes keep their check marks, so ReadControls still reads them and they return
    // as they were.
    for (int id : {int(kSeparator), int(kLengthLimit)})
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(!m_bSecondLayout);
    if (CWnd* pattern = GetDlgItem(kNumberPattern))
        pattern->EnableWindow(m_bNumbering);
}

void CNumberedSaveDialog::OnOptionClicked()
{
    // The order matters: the enable rule and the sample both work from the members that
    // ReadControls fills.
    ReadControls();
    ApplyEnableRule();
    UpdateSample();
}

void CNumberedSaveDialog::OnTypeChanged()
{
    CFormatFileDialog::OnTypeChanged();
    if (m_hWnd)
        OnOptionsChanged();
}

void CNumberedSaveDialog::OnOptionsChanged()
{
    m_bType31 = GetOptions().Type() == kLayeredType;
    if (CWnd* layered = GetDlgItem(kLayered))
        layered->ShowWindow(m_bFixedNumbering && m_bType31 ? SW_SHOW : SW_HIDE);
    UpdateSample();
}

void CNumberedSaveDialog::UpdateSample()
{
    if (!m_hWnd)
        return;
    // Shows the first and last names of a sequence of ten, indexes 0 and 9. The current choice's
    // extension replaces the typed one, as the file will be saved under that type.
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    CString base = dot > 0 ? name.Left(dot) : name;
    CString extension = dot > 0 ? name.Mid(dot + 1) : CString();
    if (const SaveTypeChoice* choice = CurrentChoice())
        if (!choice->extension.IsEmpty())
            extension = choice->extension;
    CString first = BuildName(base, 0, 10, extension);
    CString last = BuildName(base, 9, 10, extension);
    CString format;
    if (!format.LoadString(IDS_NUMBERED_SAMPLE))
        format = "%s ... %s";
    // The names are data: they are put into the string, never used as its format.
    int at = format.Find("%s");
    int second = at >= 0 ? format.Find("%s", at + 2) : -1;
    // For "%s ... %s" the marks are at 0 and 7, so the middle part is the 5 characters from
    // position 2. A text with fewer than two marks is given up for a plain joining of the names.
    if (at >= 0 && second >= 0)
        m_strSample = format.Left(at) + first + format.Mid(at + 2, second - at - 2) + last +
                      format.Mid(second + 2);
    else
        m_strSample = first + " ... " + last;
    SetDlgItemText(kSample, m_strSample);
}

void CNumberedSaveDialog::OnTimer(UINT_PTR id)
{
    if (id != kSampleTimer)
        return;
    CString name = GetFileName();
    // Compares with the name seen at the previous tick, so an unchanged name costs no redraw. A
    // change of letter case alone does not refresh the sample.
    if (name.CompareNoCase(m_strLastName) != 0) {
        m_strLastName = name;
        UpdateSample();
    }
}

void CNumberedSaveDialog::OnDestroy()
{
    KillTimer(kSampleTimer);
    if (CWinApp* app = AfxGetApp()) {
        // Fixed numbering forces the flag on, and storing that would overwrite the user's own
        // choice from the free form of the dialog.
        if (!m_bFixedNumbering)
            app->WriteProfileInt(kSection, "Numbering", m_bNumbering);
        app->WriteProfileInt(kSection, "ShortNames", m_bSecondLayout);
        app->WriteProfileInt(kSection, "LeadingZeros", m_bNumberPattern);
        app->WriteProfileInt(kSection, "Separator", m_bSeparator);
        app->WriteProfileInt(kSection, "LengthLimit", m_bLengthLimit);
        // Stored just where the box was on view; elsewhere the flag may have been cleared without
        // the user's doing.
        if (m_bFixedNumbering && m_bType31)
            app->WriteProfileInt(kSection, "Layered", m_bLayered);
    }
    // The settings are saved on destruction, so they are remembered after Cancel as well as after
    // OK.
    CFormatFileDialog::OnDestroy();
}
