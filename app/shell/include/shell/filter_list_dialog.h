#pragma once
// The list of a filter table's formats (template 183): at most 20 entries, added through the
// format-entry dialog (template 182), removed one by one or all; the table gets the list back
// when it changed.

#include <afxwin.h>

#include <cstdint>
#include <functional>
#include <vector>

class CFilterTable;

// One line of the list: its text, its extension text and its flag byte (the item data).
struct FilterListEntry
{
    CString text;
    CString extension;
    uint8_t flag = 0;
};

// Extension texts holding one of these are the table's own patterns, never listed.
extern const char kSpecialExtensionCharacters[];
bool HasSpecialExtensionCharacter(const CString& extension);

class CFilterListDialog : public CDialog
{
  public:
    static constexpr int kMaxListEntries = 20;
    static constexpr int kMaxTableEntries = 50;

    CFilterListDialog(CWnd* parent, CFilterTable* firstTable, CFilterTable* secondTable,
                      bool readOnly = false, int selection = 0);

    // The list from a table's entries (its enumeration from the 1-based selection).
    void FillFromTable(CFilterTable* table, int selection);
    // The same from given entries, as a table enumerates them.
    void FillFromEntries(const std::vector<FilterListEntry>& entries);

    // The entries the table reads; tests and callers give their own, which then stand for the
    // table's enumeration.
    std::function<std::vector<FilterListEntry>(CFilterTable*, int)> m_readEntries;
    // Receives the list on OK when it changed.
    std::function<void(const std::vector<FilterListEntry>&)> m_writeBack;
    // Entries counted in the table, for its limit of 50 (by default the table's own count).
    std::function<int()> m_tableCount;
    // Asks for a new entry's text (by default the format-entry dialog); false when cancelled.
    std::function<bool(CString&)> m_askEntry;

    // The texts of the special-character entries whose flag byte is 0.
    std::vector<CString> m_specialTexts;
    bool IsChanged() const { return m_bChanged; }
    std::vector<FilterListEntry> ListedEntries() const;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnSelectionChange();
    afx_msg void OnAdd();
    afx_msg void OnRemoveSelected();
    afx_msg void OnEdit();
    afx_msg void OnRemoveAll();
    DECLARE_MESSAGE_MAP()

  private:
    // The list box once the dialog has its window; null before.
    CListBox* List();
    void RemoveItems(bool all);
    void UpdateButtons();
    CFilterTable* m_pFirstTable;
    CFilterTable* m_pSecondTable;
    bool m_bReadOnly;
    int m_nSelection;
    bool m_bChanged = false;
    std::vector<FilterListEntry> m_entries; // in the list's order
    CListBox m_list;
};
