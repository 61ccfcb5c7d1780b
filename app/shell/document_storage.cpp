// The temporary storage a document opened for an external program keeps until it closes.
#include <shell/animation_doc.h>
#include <shell/document_files.h>
#include <shell/file_messages.h>

#include "resources/file_commands_ids.h"

#include <windows.h>

CString CreateExternalStorageFile()
{
    char folder[MAX_PATH] = {};
    const DWORD length = ::GetTempPathA(sizeof folder, folder);
    if (length == 0 || length >= sizeof folder)
        return CString();
    char path[MAX_PATH] = {};
    // Made exclusively: a file or link already of that name is never taken over.
    if (::GetTempFileNameA(folder, "~KM", 0, path) == 0)
        return CString();
    return path;
}

void CAnimationDoc::SetUpExternalStorage(LPCSTR pathName)
{
    if (!m_bExternalProgram)
        return;
    if (!m_strTempFile.IsEmpty())
        ::DeleteFileA(m_strTempFile);
    m_strTempFile = CreateExternalStorageFile();
    if (m_strTempFile.IsEmpty()) {
        m_bExternalProgram = 0;
        ShowFileMessage(IDS_FILE_STORAGE_FAILED, pathName, MB_ICONEXCLAMATION);
    }
}
