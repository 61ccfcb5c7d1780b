/*
 * Asks for a folder and output options, and shows the full target name as the user edits. The
 * control handlers copy the folder box and chosen type into members, and BuildTargetText joins
 * those with the stem for both the preview and the final check. OnInitDialog fills the lists once
 * the controls exist, then runs the type handler so the preview is right from the start. OnOK
 * closes the dialog only after the data exchange accepts the fields and the user agrees to a
 * target that already exists.
 */
#include <shell/output_folder_dialog.h>

#include <shell/folder_browser.h>

#include "resources/small_dialogs_ids.h"

#include <afxdlgs.h>
#include <afxfile.h>

#include <algorithm>
#include <climits>

// Rejects an empty name and any name holding a control character; it does not look at the disk.
bool IsAcceptableFolderName(const CString& folder)
{
    if (folder.IsEmpty())
        return false;
    for (int i = 0; i < folder.GetLength(); ++i) {
        // The unsigned cast keeps bytes from 0x80 up out of the control range: 0xE9 would be -23
        // as a signed char and fall below 0x20.
        const unsigned char c = static_cast<unsigned char>(folder[i]);
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

BEGIN_MESSAGE_MAP(COutputFolderDialog, CDialog)
ON_EN_CHANGE(IDC_OUTPUT_FOLDER, OnFolderChange)
ON_CBN_SELCHANGE(IDC_OUTPUT_TYPE, OnTypeChange)
ON_BN_CLICKED(IDC_OUTPUT_BROWSE, OnBrowse)
END_MESSAGE_MAP()

COutputFolderDialog::COutputFolderDialog(CWnd* parent, int firstNumber, int secondNumber)
    : CDialog(IDD_OUTPUT_FOLDER, parent), m_nFirstNumber(firstNumber), m_nSecondNumber(secondNumber)
{
    if (!m_typeExtensions.empty())
        m_strExtension = m_typeExtensions.front();
}

// Folder "out", stem "a" and extension ".gif" give "out/a.gif". The extension has to bring its own
// dot, and an empty folder adds no slash, so the result is then a bare file name.
CString COutputFolderDialog::BuildTargetText() const
{
    CString target = m_strFolder;
    if (!target.IsEmpty() && target[target.GetLength() - 1] != '/')
        target += '/';
    target += m_strStem;
    target += m_strExtension;
    return target;
}

BOOL COutputFolderDialog::OnInitDialog()
{
    // Set before the base call, whose data exchange writes it into the edit box. The lower number
    // wins but never below 1: 5 and 3 give 3, 0 and 4 give 1.
    m_nStartNumber = std::clamp(std::min(m_nFirstNumber, m_nSecondNumber), 1, INT_MAX);
    CDialog::OnInitDialog();
    if (CWnd* folder = GetDlgItem(IDC_OUTPUT_FOLDER))
        folder->SendMessage(EM_LIMITTEXT, 260);
    if (CWnd* frames = GetDlgItem(IDC_OUTPUT_FRAMES)) {
        CString all, selected;
        all.LoadString(IDS_OUTPUT_ALL_FRAMES);
        selected.LoadString(IDS_OUTPUT_SELECTED_FRAMES);
        frames->SendMessage(CB_RESETCONTENT);
        frames->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(all)));
        frames->SendMessage(CB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(static_cast<LPCSTR>(selected)));
        // The selection is made here because the base call's data exchange ran before the list had
        // these entries.
        frames->SendMessage(CB_SETCURSEL, m_bSelectedPreset ? 1 : 0);
    }
    if (CWnd* types = GetDlgItem(IDC_OUTPUT_TYPE)) {
        types->SendMessage(CB_RESETCONTENT);
        for (const CString& name : m_typeNames)
            types->SendMessage(CB_ADDSTRING, 0,
                               reinterpret_cast<LPARAM>(static_cast<LPCSTR>(name)));
        types->SendMessage(CB_SETCURSEL, 0);
    }
    if (CWnd* digits = GetDlgItem(IDC_OUTPUT_DIGITS)) {
        digits->SendMessage(CB_RESETCONTENT);
        for (int n = 1; n <= 9; ++n) {
            CString text;
            text.Format("%d", n);
            digits->SendMessage(CB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(static_cast<LPCSTR>(text)));
        }
        digits->SendMessage(CB_SETCURSEL, 0);
    }
    OnTypeChange();
    return TRUE;
}

void COutputFolderDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_OUTPUT_FOLDER, m_strFolder);
    // Checked only when reading from the controls. Fail throws, so the fields below are not read,
    // UpdateData returns FALSE and the focus goes back to the folder box.
    if (pDX->m_bSaveAndValidate && !IsAcceptableFolderName(m_strFolder)) {
        pDX->PrepareEditCtrl(IDC_OUTPUT_FOLDER);
        CString message;
        message.LoadString(IDS_OUTPUT_BAD_FOLDER);
        AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
        pDX->Fail();
    }
    DDX_Text(pDX, IDC_OUTPUT_START, m_nStartNumber);
    DDV_MinMaxInt(pDX, m_nStartNumber, 1, INT_MAX);
    DDX_Check(pDX, IDC_OUTPUT_FLATTEN, m_bFlatten);
    DDX_CBIndex(pDX, IDC_OUTPUT_TYPE, m_nFileType);
    DDX_CBIndex(pDX, IDC_OUTPUT_DIGITS, m_nDigits);
    DDX_CBIndex(pDX, IDC_OUTPUT_FRAMES, m_nFrames);
}

void COutputFolderDialog::UpdateTargetText()
{
    if (CWnd* target = GetDlgItem(IDC_OUTPUT_TARGET))
        target->SetWindowText(BuildTargetText());
}

void COutputFolderDialog::OnFolderChange()
{
    if (CWnd* folder = GetDlgItem(IDC_OUTPUT_FOLDER))
        folder->GetWindowText(m_strFolder);
    UpdateTargetText();
}

void COutputFolderDialog::OnTypeChange()
{
    const int type = GetDlgItem(IDC_OUTPUT_TYPE)
                         ? int(GetDlgItem(IDC_OUTPUT_TYPE)->SendMessage(CB_GETCURSEL))
                         : 0;
    // CB_GETCURSEL gives -1 when nothing is selected; the previous extension then stays.
    if (type >= 0 && size_t(type) < m_typeExtensions.size())
        m_strExtension = m_typeExtensions[size_t(type)];
    OnFolderChange();
}

void COutputFolderDialog::OnBrowse()
{
    if (CWnd* folder = GetDlgItem(IDC_OUTPUT_FOLDER))
        folder->GetWindowText(m_strFolder);
    CFolderBrowser browser(m_strFolder, this);
    // Leaving the browser any other way keeps the folder as typed.
    if (browser.Run() != 1)
        return;
    CString chosen;
    browser.GetPath(chosen);
    m_strFolder = chosen;
    SetDlgItemText(IDC_OUTPUT_FOLDER, m_strFolder);
    UpdateTargetText();
}

void COutputFolderDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    const CString target = BuildTargetText();
    CFileStatus status;
    if (CFile::GetStatus(target, status)) {
        CString format, question;
        if (!format.LoadString(IDS_OUTPUT_EXISTS))
            format = "%s";
        question.Format(format, static_cast<LPCSTR>(target));
        if (AfxMessageBox(question, MB_YESNO | MB_ICONINFORMATION) != IDYES) {
            if (CWnd* folder = GetDlgItem(IDC_OUTPUT_FOLDER))
                folder->SetFocus();
            return;
        }
    }
    // The fields were already read by UpdateData above, so the dialog ends directly instead of
    // through CDialog::OnOK, which would validate them a second time.
    EndDialog(IDOK);
}
