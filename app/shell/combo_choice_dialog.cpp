/*
 * Offers ten language names in a combo box and keeps the chosen text and its table index for the
 * caller.
 */
#include <shell/combo_choice_dialog.h>

#include <shell/shell_ids.h>

const char* const kLanguageNames[10] = {"English", "Deutsch", "Français", "Italiano",  "Nederlands",
                                        "한국어",  "Español", "中文",     "Português", "日本語"};

CComboChoiceDlg::CComboChoiceDlg(CWnd* parent) : CDialog(IDD_COMBO_CHOICE, parent) {}

BOOL CComboChoiceDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_combo.SubclassDlgItem(IDC_COMBO_CHOICE, this);
    for (int i = 0; i < 10; ++i) {
        // A sorting combo box may place the string elsewhere, so the table index travels as item
        // data and OnOK reads it from there.
        int item = m_combo.AddString(kLanguageNames[i]);
        if (item >= 0)
            m_combo.SetItemData(item, static_cast<DWORD_PTR>(i));
    }
    m_combo.SetCurSel(0);
    return TRUE;
}

void CComboChoiceDlg::OnOK()
{
    int selection = m_combo.GetCurSel();
    // With nothing selected the dialog ends as cancelled and the result members stay unchanged.
    if (selection < 0) {
        EndDialog(IDCANCEL);
        return;
    }
    m_combo.GetLBText(selection, m_strChosen);
    m_nChosen = static_cast<int>(m_combo.GetItemData(selection));
    EndDialog(IDOK);
}
