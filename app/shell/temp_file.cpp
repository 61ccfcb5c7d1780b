#include <shell/temp_file.h>

#include <afxexcept.h>
#include <afxfile.h>
#include <windows.h>

namespace {

CString FolderOf(const CString& path)
{
    int slash = path.ReverseFind('/');
    int backslash = path.ReverseFind('\\');
    int cut = slash > backslash ? slash : backslash;
    if (cut < 0)
        return CString();
    return cut == 0 ? CString("/") : path.Left(cut);
}

} // namespace

CTempFile::CTempFile(const char* target, const char* fullName) : m_strTarget(target ? target : "")
{
    CFileStatus status;
    if (m_strTarget.IsEmpty() || !CFile::GetStatus(m_strTarget, status)) {
        m_strTempPath = m_strTarget;
        return;
    }
    CString folder = FolderOf(m_strTarget);
    if (folder.IsEmpty()) {
        char full[514] = {};
        const char* name = fullName && *fullName ? fullName : static_cast<LPCSTR>(m_strTarget);
        DWORD length = ::GetFullPathNameA(name, 513, full, nullptr);
        if (length == 0 || length >= 513)
            return;
        m_strTarget = full;
        folder = FolderOf(m_strTarget);
    }
    char temp[MAX_PATH + 1] = {};
    if (::GetTempFileNameA(folder, kPrefix, 0, temp) == 0)
        return;
    m_strTempPath = temp;
    m_bOwned = true;
}

CTempFile::~CTempFile()
{
    if (m_bOwned)
        DeleteTemp();
}

void CTempFile::DeleteTemp()
{
    if (!m_strTempPath.IsEmpty())
        ::DeleteFileA(m_strTempPath);
    m_bOwned = false;
}

uint16_t CTempFile::Commit()
{
    if (!m_bOwned)
        return kCommitted;
    CFileStatus targetStatus;
    CFileStatus tempStatus;
    if (!CFile::GetStatus(m_strTarget, targetStatus) ||
        !CFile::GetStatus(m_strTempPath, tempStatus)) {
        DeleteTemp();
        return kStatusUnreadable;
    }
    DWORD attributes = ::GetFileAttributesA(m_strTarget);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY)) {
        DeleteTemp();
        return kTargetNotWritable;
    }
    // The new file gets the old one's permission bits before anyone can see it by the name, and
    // reaches the disk before the rename, so that a crash leaves the old or the new file whole.
    try {
        CFileStatus applied;
        applied.m_mode = targetStatus.m_mode;
        applied.m_attribute = static_cast<BYTE>(targetStatus.m_attribute & ~CFile::readOnly);
        CFile::SetStatus(m_strTempPath, applied);
        CFile written(m_strTempPath, CFile::modeReadWrite | CFile::modeNoTruncate);
        written.Flush();
        written.Close();
    } catch (CException* exception) {
        exception->Delete();
        DeleteTemp();
        return kStatusUnreadable;
    }
    // rename(2) replaces the target in one step: there is no moment without a file of that name,
    // and nothing to delete first.
    if (!::MoveFileExA(m_strTempPath, m_strTarget, MOVEFILE_REPLACE_EXISTING)) {
        m_bOwned = false;
        return kRenameFailed;
    }
    m_bOwned = false;
    m_strTempPath = m_strTarget;
    return kCommitted;
}
