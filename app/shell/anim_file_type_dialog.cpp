/*
 * Asks for a name and one of six animation file types. One table fixes the order of the list, and
 * AnimFileTypeAtPosition turns a row into its type both when the list is filled and when a row is
 * chosen. Rows count from 0 while m_nChosen counts from 1, so the code shifts by one between them.
 * OnOK checks the name and stores it.
 */
#include <shell/anim_file_type_dialog.h>

#include <shell/animation_files.h>
#include <shell/file_messages.h>

#include "resources/file_commands_ids.h"

#include <formats/catalogue_services.h>

#include <cstring>

namespace {

// The order here is the order of the rows. The number of entries is repeated as 6 in the bounds
// check, the fill loop and the clamp of m_nChosen, so they must change together.
constexpr int kPositionTypes[] = {kFileTypeGif, kFileTypeMng, kFileTypeFlc,
                                  kFileTypeFli, kFileTypeAvi, kFileTypeOwn};

} // namespace

int AnimFileTypeAtPosition(int position)
{
    return position >= 0 && position < 6 ? kPositionTypes[position] : 0;
}

BEGIN_MESSAGE_MAP(CAnimFileTypeDlg, CDialog)
ON_CBN_SELCHANGE(CAnimFileTypeDlg::kTypeList, OnSelChange)
END_MESSAGE_MAP()

CAnimFileTypeDlg::CAnimFileTypeDlg(CFilterCatalogue* catalogue, CWnd* parent)
    : CDialog(IDD_ANIM_FILE_TYPE, parent), m_pCatalogue(catalogue)
{
    std::memset(m_info.bytes, 0, sizeof m_info.bytes);
}

BOOL CAnimFileTypeDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    HWND list = ::GetDlgItem(m_hWnd, kTypeList);
    for (int position = 0; position < 6; ++position) {
        char label[kDescriptionLength] = {};
        DescribeFileType(m_pCatalogue, label, AnimFileTypeAtPosition(position), 0);
        ::SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
    }
    // A value outside 1 to 6 selects the first row.
    if (m_nChosen < 1 || m_nChosen > 6)
        m_nChosen = 1;
    ::SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(m_nChosen - 1), 0);
    SetDlgItemText(kName, m_strName);
    UpdateDescription();
    return TRUE;
}

void CAnimFileTypeDlg::DescribeType(int type, char* buffer)
{
    DescribeFileType(m_pCatalogue, buffer, type, 0);
}

void CAnimFileTypeDlg::UpdateDescription()
{
    m_nType = AnimFileTypeAtPosition(m_nChosen - 1);
    char text[kDescriptionLength] = {};
    ::GetDlgItemTextA(m_hWnd, kDescription, text, kDescriptionLength);
    DescribeType(m_nType, text);
    // Ends the text whatever DescribeType wrote up to the last byte.
    text[kDescriptionLength - 1] = '\0';
    SetDlgItemText(kDescription, text);
}

void CAnimFileTypeDlg::OnSelChange()
{
    LRESULT selection = ::SendDlgItemMessageA(m_hWnd, kTypeList, CB_GETCURSEL, 0, 0);
    if (selection == CB_ERR)
        return;
    int chosen = static_cast<int>(selection) + 1;
    if (chosen != m_nChosen) {
        m_nChosen = chosen;
        UpdateDescription();
    }
}

void CAnimFileTypeDlg::OnOK()
{
    CString name;
    GetDlgItemText(kName, name);
    name.TrimLeft();
    name.TrimRight();
    // Each refusal returns before CDialog::OnOK, so the dialog stays open and m_strName keeps its
    // old value.
    if (name.IsEmpty()) {
        ShowFileMessage(IDS_TYPE_NAME_EMPTY, nullptr, MB_ICONINFORMATION);
        return;
    }
    VeloqErrorCode check = CheckSaveFileName(name);
    if (check == 210) {
        ShowFileMessage(IDS_SAVE_NAME_REFUSED, name, MB_ICONINFORMATION);
        return;
    }
    if (check == 211) {
        ShowFileMessage(IDS_SAVE_FOLDER_REFUSED, name, MB_ICONINFORMATION);
        return;
    }
    m_strName = name;
    CDialog::OnOK();
}
