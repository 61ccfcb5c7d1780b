/*
 * Runs a dialog with one text field, which data exchange carries to and from m_strValue; a
 * non-empty m_strCaption replaces the template's title.
 */
#include <shell/single_value_dialog.h>

#include "resources/small_dialogs_ids.h"

#include <afxdlgs.h>

CSingleValueDialog::CSingleValueDialog(CWnd* parent) : CDialog(IDD_SINGLE_VALUE, parent) {}

BOOL CSingleValueDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!m_strCaption.IsEmpty())
        SetWindowText(m_strCaption);
    return TRUE;
}

void CSingleValueDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_SINGLE_VALUE, m_strValue);
}
