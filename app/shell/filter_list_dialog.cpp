/*
 * Shows the entries of a filter table in a list box and lets the user add, rename and remove them.
 * The work is done on a copy: FillFromEntries loads m_entries, the button handlers change it
 * together with the list box and set m_bChanged, and OnOK hands it to m_writeBack. Position i in
 * the list box and m_entries[i] must name the same entry, so the list box must not sort. Reading,
 * counting and asking for text go through function members.
 */
#include <shell/filter_list_dialog.h>

#include <shell/association_dialog.h>

#include "resources/small_dialogs_ids.h"

#include <formats/catalogue_services.h>
#include <formats/filter_table.h>
#include <formats/save_options.h>

#include <afxdlgs.h>

#include <cstring>

const char kSpecialExtensionCharacters[] = "*?";

bool HasSpecialExtensionCharacter(const CString& extension)
{
    return std::strpbrk(static_cast<LPCSTR>(extension), kSpecialExtensionCharacters) != nullptr;
}

namespace {

// A missing table or a refused enumeration gives an empty list. An entry that cannot be read is
// left out, so the result may be shorter than count.
std::vector<FilterListEntry> EnumerateTable(CFilterTable* table, int selection)
{
    std::vector<FilterListEntry> entries;
    int first = 0, count = 0;
    if (!table || BeginFormatEnumeration(table, selection, &first, &count) != VE_SUCCESS)
        return entries;
    for (int i = 0; i < count; ++i) {
        FilterListEntry entry;
        if (FormatEntryAt(table, first + i, entry.text, entry.extension, &entry.flag) == VE_SUCCESS)
            entries.push_back(entry);
    }
    return entries;
}

} // namespace

BEGIN_MESSAGE_MAP(CFilterListDialog, CDialog)
ON_LBN_SELCHANGE(IDC_FILTER_LIST, OnSelectionChange)
ON_BN_CLICKED(IDC_FILTER_ADD, OnAdd)
ON_BN_CLICKED(IDC_FILTER_REMOVE, OnRemoveSelected)
ON_BN_CLICKED(IDC_FILTER_EDIT, OnEdit)
ON_BN_CLICKED(IDC_FILTER_REMOVE_ALL, OnRemoveAll)
END_MESSAGE_MAP()

CFilterListDialog::CFilterListDialog(CWnd* parent, CFilterTable* firstTable,
                                     CFilterTable* secondTable, bool readOnly, int selection)
    : CDialog(IDD_FILTER_LIST, parent), m_pFirstTable(firstTable), m_pSecondTable(secondTable),
      m_bReadOnly(readOnly), m_nSelection(selection)
{
    m_readEntries = EnumerateTable;
    // The table is looked up when the count is asked for, not here, with the same preference for
    // the first table as in OnInitDialog.
    m_tableCount = [this] {
        CFilterTable* table = m_pFirstTable ? m_pFirstTable : m_pSecondTable;
        return table ? table->EntryCount() : 0;
    };
    // The text goes in as the initial name and is changed only when true is returned; a cancelled
    // or empty answer counts as no change.
    m_askEntry = [this](CString& text) {
        CFormatNameDlg ask(this);
        ask.m_strName = text;
        if (ask.DoModal() != IDOK || ask.m_strName.IsEmpty())
            return false;
        text = ask.m_strName;
        return true;
    };
}

void CFilterListDialog::FillFromTable(CFilterTable* table, int selection)
{
    FillFromEntries(m_readEntries ? m_readEntries(table, selection)
                                  : std::vector<FilterListEntry>{});
}

// Works without a window too: List() is then null and only m_entries and m_specialTexts are
// filled.
void CFilterListDialog::FillFromEntries(const std::vector<FilterListEntry>& entries)
{
    CListBox* list = List();
    if (list)
        list->ResetContent();
    m_entries.clear();
    m_specialTexts.clear();
    CString marker;
    marker.LoadString(IDS_FILTER_ASSOCIATED);
    for (const FilterListEntry& entry : entries) {
        // Entries whose extension holds * or ? never reach the list box or m_entries; the texts of
        // those with flag 0 are kept apart in m_specialTexts.
        if (HasSpecialExtensionCharacter(entry.extension)) {
            if (entry.flag == 0)
                m_specialTexts.push_back(entry.text);
            continue;
        }
        if (int(m_entries.size()) >= kMaxListEntries)
            break;
        // The marker is added only to this displayed copy, so it does not get into the text that
        // is written back.
        CString shown = entry.text;
        if (!entry.extension.IsEmpty()) {
            CString key = "." + entry.extension;
            if (IsExtensionOurs(kKinemoFileClass, key))
                shown += marker;
        }
        m_entries.push_back(entry);
        if (list) {
            const int at = list->AddString(shown);
            list->SetItemData(at, entry.flag);
        }
    }
}

std::vector<FilterListEntry> CFilterListDialog::ListedEntries() const
{
    return m_entries;
}

CListBox* CFilterListDialog::List()
{
    return m_list.m_hWnd ? &m_list : nullptr;
}

BOOL CFilterListDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Attaching m_list has to come before filling, as List() answers null until then and the list
    // box would stay empty.
    m_list.SubclassDlgItem(IDC_FILTER_LIST, this);
    FillFromTable(m_pFirstTable ? m_pFirstTable : m_pSecondTable, m_nSelection);
    UpdateButtons();
    if (CWnd* removeAll = GetDlgItem(IDC_FILTER_REMOVE_ALL))
        removeAll->EnableWindow(!m_bReadOnly);
    return TRUE;
}

void CFilterListDialog::UpdateButtons()
{
    CListBox* list = List();
    // GetSelCount needs a multiple-selection list box; on a single-selection one it returns
    // LB_ERR, and the remove and edit buttons would stay grey.
    const bool selected = list && list->GetSelCount() > 0;
    if (CWnd* add = GetDlgItem(IDC_FILTER_ADD))
        add->EnableWindow(!m_bReadOnly && int(m_entries.size()) < kMaxListEntries);
    if (CWnd* remove = GetDlgItem(IDC_FILTER_REMOVE))
        remove->EnableWindow(!m_bReadOnly && selected);
    if (CWnd* edit = GetDlgItem(IDC_FILTER_EDIT))
        edit->EnableWindow(!m_bReadOnly && selected && list->GetSelCount() == 1);
}

void CFilterListDialog::OnSelectionChange()
{
    UpdateButtons();
}

void CFilterListDialog::OnAdd()
{
    if (m_bReadOnly || int(m_entries.size()) >= kMaxListEntries)
        return;
    if (m_tableCount && m_tableCount() >= kMaxTableEntries) {
        CString format, message;
        if (!format.LoadString(IDS_FILTER_TABLE_FULL))
            format = "%d";
        message.Format(format, kMaxTableEntries);
        AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CString text;
    if (!m_askEntry || !m_askEntry(text))
        return;
    FilterListEntry entry;
    entry.text = text;
    m_entries.push_back(entry);
    if (CListBox* list = List()) {
        const int at = list->AddString(text);
        list->SetItemData(at, entry.flag);
    }
    m_bChanged = true;
    UpdateButtons();
}

void CFilterListDialog::RemoveItems(bool all)
{
    CListBox* list = List();
    if (!list || m_bReadOnly)
        return;
    // From the end towards the start, so that the indices still to go stay valid.
    for (int i = list->GetCount() - 1; i >= 0; --i) {
        if (!all && list->GetSel(i) <= 0)
            continue;
        list->DeleteString(UINT(i));
        if (size_t(i) < m_entries.size())
            m_entries.erase(m_entries.begin() + i);
        m_bChanged = true;
    }
    UpdateButtons();
    if (CWnd* remove = GetDlgItem(IDC_FILTER_REMOVE))
        remove->EnableWindow(FALSE);
    if (CWnd* edit = GetDlgItem(IDC_FILTER_EDIT))
        edit->EnableWindow(FALSE);
}

void CFilterListDialog::OnRemoveSelected()
{
    RemoveItems(false);
}

void CFilterListDialog::OnRemoveAll()
{
    RemoveItems(true);
}

void CFilterListDialog::OnEdit()
{
    CListBox* list = List();
    if (!list || m_bReadOnly || list->GetSelCount() != 1)
        return;
    int index = -1;
    for (int i = 0; i < list->GetCount() && index < 0; ++i)
        if (list->GetSel(i) > 0)
            index = i;
    if (index < 0 || size_t(index) >= m_entries.size() || !m_askEntry)
        return;
    CString text = m_entries[size_t(index)].text;
    if (!m_askEntry(text))
        return;
    // Only the text is replaced; the entry keeps its extension and flag. InsertString puts the new
    // line at the same index without sorting, which keeps the list box in step with m_entries, and
    // the item data is set again because DeleteString discarded it.
    m_entries[size_t(index)].text = text;
    list->DeleteString(UINT(index));
    list->InsertString(index, text);
    list->SetItemData(index, m_entries[size_t(index)].flag);
    m_bChanged = true;
    UpdateButtons();
}

void CFilterListDialog::OnOK()
{
    // The callback receives the whole list, not the differences, and is not called when nothing
    // was changed.
    if (m_bChanged && m_writeBack)
        m_writeBack(m_entries);
    EndDialog(IDOK);
}
