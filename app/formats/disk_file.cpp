/*
 * Wraps an MFC CFile for binary reading and writing and turns MFC exceptions into Veloq error
 * codes. A file comes in by name through Open or as an existing handle through Attach.
 * SaveFileSafely lends a caller's writer a CDiskFile over the handle that KinemoReplaceFile
 * supplies, then folds failures of the writer, of MFC and of the helper into one code.
 */
#include <formats/disk_file.h>

#include <afxexcept.h>
#include <kinemo_replace_file.h>
#include <winbase.h>

CDiskFile::CDiskFile() = default;

CDiskFile::~CDiskFile()
{
    // Abort does not throw, while Close can, and an exception must not leave a destructor.
    Abort();
}

void CDiskFile::Open(const char* fileName, DiskFileAccess access)
{
    UINT flags =
        access == DiskFileAccess::Read
            ? CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary
            : CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite | CFile::typeBinary;
    CFileException error;
    if (!m_file.Open(fileName, flags, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, fileName);
}

void CDiskFile::Attach(HANDLE handle, const char* fileName)
{
    // A file still open here is closed first, since its handle is about to be overwritten. From
    // now on Close, Abort or the destructor closes the new handle.
    m_file.Abort();
    m_file.m_hFile = handle;
    m_file.SetFilePath(fileName);
}

bool CDiskFile::IsOpen() const
{
    return m_file.m_hFile != CFile::hFileNull;
}

void CDiskFile::Write(const void* buffer, uint32_t count)
{
    m_file.Write(buffer, count);
}

uint32_t CDiskFile::Read(void* buffer, uint32_t count)
{
    return m_file.Read(buffer, count);
}

uint64_t CDiskFile::Seek(int64_t offset, unsigned origin)
{
    return m_file.Seek(offset, origin);
}

uint64_t CDiskFile::GetPosition() const
{
    return m_file.GetPosition();
}

uint64_t CDiskFile::GetLength() const
{
    return m_file.GetLength();
}

void CDiskFile::WriteWord(uint16_t value)
{
    // Low byte first whatever the host's order: 0x1234 is written as 34 12.
    const BYTE bytes[2] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8)};
    m_file.Write(bytes, sizeof bytes);
}

void CDiskFile::WriteDword(uint32_t value)
{
    const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                           static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
    m_file.Write(bytes, sizeof bytes);
}

void CDiskFile::Close()
{
    m_file.Close();
}

void CDiskFile::Abort()
{
    m_file.Abort();
}

CString CDiskFile::GetFileName() const
{
    return IsOpen() ? m_file.GetFilePath() : CString();
}

VeloqErrorCode FileCauseToError(int cause)
{
    switch (cause) {
    case CFileException::none:
        return VE_SUCCESS;
    case CFileException::fileNotFound:
    case CFileException::accessDenied:
        return VE_FILE_NOT_ACCESSIBLE;
    case CFileException::badPath:
        return VE_INVALID_PARAMETER;
    case CFileException::genericException:
    case CFileException::tooManyOpenFiles:
    default:
        return VE_FILE_READ;
    }
}

VeloqErrorCode FileExceptionToError(const CException* exception)
{
    if (const auto* file = dynamic_cast<const CFileException*>(exception))
        return FileCauseToError(file->m_cause);
    if (dynamic_cast<const CMemoryException*>(exception))
        return VE_OUT_OF_MEMORY;
    return VE_FILE_READ;
}

VeloqErrorCode SaveFileSafely(const char* fileName,
                              const std::function<VeloqErrorCode(CDiskFile& file)>& write)
{
    if (fileName == nullptr || *fileName == '\0' || !write)
        return VE_INVALID_PARAMETER;
    // Stands for the writer's own code on the way through the helper.
    constexpr DWORD kWriterFailed = 0x20000000;
    VeloqErrorCode written = VE_SUCCESS;
    const DWORD error = KinemoReplaceFile(fileName, [&](HANDLE handle) -> DWORD {
        CDiskFile file;
        file.Attach(handle, fileName);
        try {
            written = write(file);
            // Closing inside the try lets a failure at close time replace the writer's success.
            if (written == VE_SUCCESS)
                file.Close();
        } catch (CException* e) {
            written = FileExceptionToError(e);
            e->Delete();
        }
        // After a successful Close nothing is left to do; after a failed writer or an exception
        // this releases the handle.
        file.Abort();
        return written == VE_SUCCESS ? NO_ERROR : kWriterFailed;
    });
    if (error == NO_ERROR)
        return VE_SUCCESS;
    // Bit 29 is kept for application codes, so this value cannot be mistaken for a system error.
    if (error == kWriterFailed)
        return written;
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return VE_FILE_NOT_ACCESSIBLE;
    default:
        return VE_FILE_WRITE;
    }
}
