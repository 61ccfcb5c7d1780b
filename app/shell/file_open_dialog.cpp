/*
 * Runs an open dialog with its own panel, where two text lines and an info button describe the
 * picked file. A new file name makes ReadFileInformation clear the earlier result and call
 * ReadInto, which takes one of two routes: animations are partly read into m_pFrames, other files
 * have just their header described. The outcome stays in m_nReadStatus and m_nReadType, from which
 * OnInfo chooses the detail dialog. OnFileNameOK checks the chosen names before the dialog may
 * close.
 */
#include <shell/file_open_dialog.h>

#include <shell/animation_files.h>
#include <shell/document_info_dialog.h>
#include <shell/file_info_dialog.h>
#include <shell/file_messages.h>
#include <shell/shell_utilities.h>

#include "resources/file_commands_ids.h"

#include <formats/catalogue_services.h>
#include <formats/filter_catalogue.h>
#include <formats/module_interface.h>
#include <formats/module_jobs.h>
#include <model/frame_set.h>

#include <dlgs.h>
#include <windows.h>

#include <cstring>

namespace {

CString LoadOr(UINT id, const char* fallback)
{
    CString text;
    if (!text.LoadString(id))
        text = fallback;
    return text;
}

// Our own strings with numbers: their conversions are the ones written in the script.
CString FormatNumbers(UINT id, const char* fallback, long long first, long long second)
{
    CString text;
    text.Format(LoadOr(id, fallback), static_cast<int>(first), static_cast<int>(second));
    return text;
}

// Wildcards name no file: such a name is refused rather than looked for.
bool IsMarkedName(const CString& name)
{
    return name.FindOneOf("*?") >= 0;
}

} // namespace

// Depth is bits per sample times samples, counting at least one sample and capped at 24. 8 bits
// with 3 samples give 24 and the true colour wording; 8 bits with 1 sample give 1 << 8, shown as
// 256; 16 bits with 3 samples give 48, cut to 24.
void DescribePictureHeader(int width, int height, int bitsPerSample, int samples, CString* line1,
                           CString* line2)
{
    *line1 = FormatNumbers(IDS_FILE_INFO_SIZE, "%d x %d pixels", width, height);
    if (bitsPerSample <= 1) {
        *line2 = LoadOr(IDS_FILE_INFO_MONOCHROME, "Black and white");
        return;
    }
    long long bits = static_cast<long long>(bitsPerSample) * std::max(samples, 1);
    if (bits > 24)
        bits = 24;
    CString colours;
    if (bits == 24)
        colours = LoadOr(IDS_FILE_TRUE_COLOUR, "16.7 million");
    else
        colours.Format("%lld", 1LL << bits);
    CString format = LoadOr(IDS_FILE_INFO_COLOURS, "%d bits, %s colours");
    line2->Format(format, static_cast<int>(bits), static_cast<LPCSTR>(colours));
}

IMPLEMENT_DYNAMIC(CFileOpenDialog, CFileDialog)

BEGIN_MESSAGE_MAP(CFileOpenDialog, CFileDialog)
ON_BN_CLICKED(CFileOpenDialog::kInfoButton, OnInfo)
ON_BN_CLICKED(CFileOpenDialog::kCloseButton, OnCloseButton)
END_MESSAGE_MAP()

CFileOpenDialog::CFileOpenDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName,
                                 DWORD dwFlags, LPCSTR lpszFilter, CWnd* pParentWnd,
                                 CFilterCatalogue* catalogue)
    : CFileDialog(bOpenFileDialog, lpszDefExt, lpszFileName, dwFlags, lpszFilter, pParentWnd),
      m_pCatalogue(catalogue)
{
    // The Explorer style with a template makes the panel a child window of the system dialog. That
    // is why the dialog's own controls are reached through GetParent(m_hWnd), while GetDlgItem
    // finds those of the panel.
    m_ofn.Flags |= OFN_EXPLORER | OFN_ENABLETEMPLATE;
    m_ofn.hInstance = AfxGetResourceHandle();
    m_ofn.lpTemplateName = MAKEINTRESOURCEA(IDD_FILE_OPEN_PANEL);
}

CFileOpenDialog::~CFileOpenDialog() = default;

BOOL CFileOpenDialog::OnInitDialog()
{
    CFileDialog::OnInitDialog();
    if (CWnd* info = GetDlgItem(kInfoButton))
        info->EnableWindow(FALSE);
    return TRUE;
}

int CFileOpenDialog::TypeOfFilter(int filterIndex) const
{
    return m_pCatalogue ? TypeOfFilterIndex(m_pCatalogue->OpenTable(), filterIndex) : 0;
}

// Fills the lines and the read state for one file. It relies on ReadFileInformation to reset them
// beforehand, since an early return here leaves the members as they stand.
VeloqErrorCode CFileOpenDialog::ReadInto(const CString& path)
{
    HANDLE probe =
        ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe == INVALID_HANDLE_VALUE)
        return VE_FILE_READ;
    ::CloseHandle(probe);
    // A missing catalogue gives type 0 and ends the call here, so the code below can use
    // m_pCatalogue without testing it.
    int type = m_pCatalogue ? FileTypeOfName(m_pCatalogue, path, 0) : 0;
    if (type == 0)
        return VE_UNKNOWN_FILE_TYPE;
    if (FindAnimationFileType(type)) {
        if (!m_pFrames)
            m_pFrames = std::make_unique<CFrameSet>();
        if (ReadAnimationPreview(type, path, m_pFrames.get()) != VE_SUCCESS)
            return VE_FILE_READ;
        // Only the animation route sets the status, and only after the preview succeeded, so a
        // nonzero status tells OnInfo that m_pFrames was filled from this file.
        m_nReadStatus = 1;
        m_nReadType = type;
        if (m_pFrames->GetWidth() > 0 && m_pFrames->GetHeight() > 0) {
            m_strLine1 = FormatNumbers(IDS_FILE_INFO_SIZE, "%d x %d pixels", m_pFrames->GetWidth(),
                                       m_pFrames->GetHeight());
            if (CWnd* info = GetDlgItem(kInfoButton))
                info->EnableWindow(TRUE);
        }
        return VE_SUCCESS;
    }
    ModuleParamBlock block;
    // With the block zeroed, a size that DescribeFile leaves unset reads as 0 and is refused
    // below.
    std::memset(static_cast<void*>(&block), 0, sizeof block);
    int32_t found = 0;
    if (CFormatJobs(m_pCatalogue).DescribeFile(path, &block, &found) != VE_SUCCESS)
        return VE_FILE_READ;
    if (block.file.width <= 0 || block.file.height <= 0)
        return VE_FILE_READ;
    DescribePictureHeader(block.file.width, block.file.height, block.file.bitsPerPixel,
                          block.file.secondValue, &m_strLine1, &m_strLine2);
    if (CWnd* info = GetDlgItem(kInfoButton))
        info->EnableWindow(TRUE);
    return VE_SUCCESS;
}

void CFileOpenDialog::ReadFileInformation(const CString& path)
{
    if (CWnd* info = GetDlgItem(kInfoButton))
        info->EnableWindow(FALSE);
    // The unreadable text is the starting state, so an empty path, for which ReadInto is not
    // called, shows it as well.
    m_strLine1 = LoadOr(IDS_FILE_INFO_UNREADABLE, "The file cannot be read.");
    m_strLine2.Empty();
    if (m_pFrames)
        m_pFrames->DeleteAllFrames();
    m_nReadStatus = 0;
    m_nReadType = 0;
    // Nothing is shown for a file that cannot be read: the panel's first line says it.
    if (!path.IsEmpty() && ReadInto(path) != VE_SUCCESS) {
        m_strLine1 = LoadOr(IDS_FILE_INFO_UNREADABLE, "The file cannot be read.");
        m_strLine2.Empty();
        m_nReadStatus = 0;
        if (CWnd* info = GetDlgItem(kInfoButton))
            info->EnableWindow(FALSE);
    }
    if (m_hWnd) {
        SetDlgItemText(kFirstLine, m_strLine1);
        SetDlgItemText(kSecondLine, m_strLine2);
    }
}

void CFileOpenDialog::OnFileNameChange()
{
    ReadFileInformation(GetPathName());
}

void CFileOpenDialog::OnFolderChange()
{
    m_strFolder = GetFolderPath();
    if (CWnd* known = GetDlgItem(kFolderKnown))
        known->EnableWindow(!m_strFolder.IsEmpty());
    HWND combo = ::GetDlgItem(::GetParent(m_hWnd), cmb1);
    LRESULT selection = combo ? ::SendMessageA(combo, CB_GETCURSEL, 0, 0) : CB_ERR;
    // The combo counts from 0 and nFilterIndex from 1, so selection 2 becomes index 3.
    // OnFileNameOK and OnInfo read the stored index later.
    if (selection != CB_ERR && static_cast<DWORD>(selection + 1) != m_ofn.nFilterIndex)
        m_ofn.nFilterIndex = static_cast<DWORD>(selection + 1);
    CFileDialog::OnFolderChange();
}

// Returning TRUE keeps the dialog open and FALSE lets it close. Every chosen path is probed, so
// with a multiple selection one file that cannot be opened holds back the whole choice.
BOOL CFileOpenDialog::OnFileNameOK()
{
    if (m_nClosed)
        return FALSE;
    CString typed = GetFileName();
    if (typed.IsEmpty() || IsMarkedName(typed)) {
        ShowFileMessage(IDS_FILE_NAME_MISSING, nullptr, MB_ICONEXCLAMATION);
        return TRUE;
    }
    CString extension;
    // Filter index 1 supplies no extension here; index 2 corresponds to table entry 0, hence the
    // subtraction of 2.
    if (m_ofn.nFilterIndex > 1 && m_pCatalogue) {
        char text[6] = {};
        if (FilterExtension(&m_pCatalogue->OpenTable(), static_cast<int>(m_ofn.nFilterIndex) - 2,
                            text) == VE_SUCCESS)
            extension = text;
    }
    for (POSITION position = GetStartPosition(); position;) {
        CString name = GetNextPathName(position);
        int slash = std::max(name.ReverseFind('/'), name.ReverseFind('\\'));
        CString part = name.Mid(slash + 1);
        if (!extension.IsEmpty() && part.GetLength() > extension.GetLength() &&
            part.Find('.') < 0) {
            // The 1 is for the dot, and reaching MAX_PATH is refused because the terminating null
            // needs a place too: with a three-letter extension a name of 255 characters gives 259
            // and passes, 256 gives 260 and does not.
            if (name.GetLength() + 1 + extension.GetLength() >= MAX_PATH) {
                ShowFileMessage(IDS_FILE_NAME_MISSING, nullptr, MB_ICONEXCLAMATION);
                return TRUE;
            }
            name += "." + extension;
        }
        HANDLE file = ::CreateFileA(name, 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            ShowFileMessage(IDS_FILE_READ_FAILED, name, MB_ICONEXCLAMATION);
            return TRUE;
        }
        ::CloseHandle(file);
    }
    return FALSE;
}

void CFileOpenDialog::OnInfo()
{
    CString path = GetPathName();
    if (path.IsEmpty()) {
        ShowFileMessage(IDS_FILE_INFO_FAILED, nullptr, MB_ICONEXCLAMATION);
        return;
    }
    if (m_nReadStatus && m_pFrames) {
        // The panel read only the start; the types that ask nothing are read whole for the
        // figures now that the user asked for them.
        CFrameSet whole;
        // The pointer starts at the preview and moves to the full read only on success, so a
        // failed read still gives figures. The full set is declared outside the inner block
        // because the pointer may refer to it until the dialog has closed.
        const CFrameSet* shown = m_pFrames.get();
        if (m_nReadType == kFileTypeGif || m_nReadType == kFileTypeMng ||
            m_nReadType == kFileTypeCursor || m_nReadType == kFileTypeOwn) {
            int type = m_nReadType;
            if (ReadAnimation(m_pCatalogue, path, nullptr, &whole, &type, kInsertKeepingLayers, 1,
                              2, true) == VE_SUCCESS)
                shown = &whole;
        }
        CDocumentInfoDlg dialog(this);
        FillDocumentInfo(&dialog, path, m_pCatalogue, m_nReadType, *shown);
        dialog.DoModal();
        return;
    }
    CFileInfoDlg dialog(m_pCatalogue, path, TypeOfFilter(static_cast<int>(m_ofn.nFilterIndex)),
                        this);
    dialog.Run();
    if (dialog.GetResult() != VE_SUCCESS)
        ShowErrorCode(dialog.GetResult());
}

void CFileOpenDialog::OnCloseButton()
{
    // The flag is set before the dialog is ended so that OnFileNameOK, if it still runs, accepts
    // without checking names or showing a message.
    m_nClosed = 1;
    ::EndDialog(::GetParent(m_hWnd), 0);
}
