// CFile: the framework's file over the kernel room's handles (CreateFileA and the calls on its
// handles), so that share modes hold between CFile and every other open of the process. What
// the kernel room has no call for (length, flushing, status) works on the same descriptor or
// path directly.

#include <afxexcept.h>
#include <afxfile.h>

#include "kernel/file.h"
#include "kernel/path.h"
#include "kernel/system_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

using kinemo::kernel::FileObject;
using kinemo::kernel::find_kernel_object_of;
using kinemo::kernel::native_path;

// Wraps one file handle and reports failures as CFileException objects. Open turns the framework's
// mode and share flags into CreateFileA arguments and is the step that makes the object own its
// handle; reads, writes and seeks then go through that handle. Length changes, flushing and status
// reach the descriptor behind it through find_kernel_object_of. Close reports a failure by
// throwing, while Abort gives the handle up silently, which is why the destructor and error paths
// use Abort.
IMPLEMENT_DYNAMIC(CFile, CObject)

// INVALID_HANDLE_VALUE is not a constant expression, so the class's own code compares with it
// directly: a static CFile may be built before this is.
const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

namespace {

// Makes a name absolute. GetFullPathNameA returns the length without the terminator when the
// buffer was big enough, and the size needed with it when not: a need of 300 enlarges the 260
// bytes to 300, and the next call returns 299, which fits. The attempts are limited because the
// current folder may change between calls. On failure the name is returned as given.
CString FullPath(LPCSTR name)
{
    std::vector<char> buffer(MAX_PATH);
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD length =
            GetFullPathNameA(name, static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (length == 0)
            break;
        if (length < buffer.size())
            return CString(buffer.data(), static_cast<int>(length));
        buffer.resize(length);
    }
    return CString(name);
}

// Translates statx data into the framework's status. A file counts as read-only when no one has a
// write bit, so 0444 is read-only and 0644 is not; it counts as hidden when the name after the
// last slash starts with a dot.
void FillStatus(const struct statx& info, LPCSTR fullName, CFileStatus& rStatus)
{
    rStatus.m_mtime = CTime(info.stx_mtime.tv_sec);
    rStatus.m_atime = CTime(info.stx_atime.tv_sec);
    // Not every file system records a creation time; the modification time stands in when the mask
    // says it is absent.
    rStatus.m_ctime =
        (info.stx_mask & STATX_BTIME) ? CTime(info.stx_btime.tv_sec) : rStatus.m_mtime;
    rStatus.m_size = info.stx_size;
    rStatus.m_mode = info.stx_mode & 07777;
    rStatus.m_attribute = CFile::normal;
    if (S_ISDIR(info.stx_mode))
        rStatus.m_attribute |= CFile::directory;
    if ((info.stx_mode & 0222) == 0)
        rStatus.m_attribute |= CFile::readOnly;
    const char* name = fullName ? std::strrchr(fullName, '/') : nullptr;
    if (name && name[1] == '.')
        rStatus.m_attribute |= CFile::hidden;
    size_t length = fullName ? std::strlen(fullName) : 0;
    // The strict comparison leaves room for the terminator. A name that does not fit is left empty
    // instead of being cut to a different path.
    if (length < sizeof rStatus.m_szFullName)
        std::memcpy(rStatus.m_szFullName, fullName ? fullName : "", length + 1);
    else
        rStatus.m_szFullName[0] = '\0';
}

constexpr unsigned kStatusMask = STATX_BASIC_STATS | STATX_BTIME;

} // namespace

CFile::CFile() : m_hFile(INVALID_HANDLE_VALUE), m_bCloseOnDelete(FALSE) {}

// Attaches to a handle without owning it: the destructor leaves it open, but an explicit Close or
// Abort still closes it.
CFile::CFile(HANDLE hFile) : m_hFile(hFile), m_bCloseOnDelete(FALSE) {}

// Throws when the open fails. The local error lives on the stack, so its values are copied into a
// new exception that the catcher can Delete.
CFile::CFile(LPCSTR lpszFileName, UINT nOpenFlags) : CFile()
{
    CFileException error;
    if (!Open(lpszFileName, nOpenFlags, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
}

// Uses Abort because Close may throw, which a destructor must not do.
CFile::~CFile()
{
    if (m_hFile != INVALID_HANDLE_VALUE && m_bCloseOnDelete)
        CFile::Abort();
}

// Returns FALSE on failure and fills pError if one is given; it does not throw for a failed open.
// A file already open is given up first, so after a failure the object holds no file at all.
BOOL CFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    if (m_hFile != INVALID_HANDLE_VALUE)
        Abort();
    auto fail = [&](DWORD error) {
        if (pError) {
            pError->m_cause = CFileException::OsErrorToException(static_cast<LONG>(error));
            pError->m_lOsError = static_cast<LONG>(error);
            pError->m_strFileName = lpszFileName;
        }
        return FALSE;
    };
    if (!lpszFileName || *lpszFileName == '\0')
        return fail(ERROR_PATH_NOT_FOUND);

    DWORD access;
    // These bits hold one choice out of three and not a set of flags, so the remaining value is
    // refused.
    switch (nOpenFlags & 0x3) {
    case modeRead:
        access = GENERIC_READ;
        break;
    case modeWrite:
        access = GENERIC_WRITE;
        break;
    case modeReadWrite:
        access = GENERIC_READ | GENERIC_WRITE;
        break;
    default:
        return fail(ERROR_INVALID_PARAMETER);
    }
    DWORD share;
    // The flags name what others are denied, the system call what they are allowed, so the sense
    // turns round: shareDenyWrite becomes FILE_SHARE_READ.
    switch (nOpenFlags & 0x70) {
    case shareCompat:
    case shareExclusive:
        share = 0;
        break;
    case shareDenyWrite:
        share = FILE_SHARE_READ;
        break;
    case shareDenyRead:
        share = FILE_SHARE_WRITE;
        break;
    case shareDenyNone:
        share = FILE_SHARE_READ | FILE_SHARE_WRITE;
        break;
    default:
        return fail(ERROR_INVALID_PARAMETER);
    }
    DWORD creation = OPEN_EXISTING;
    // modeCreate alone empties an existing file, and modeNoTruncate keeps its contents. Without
    // modeCreate a missing file is an error, whatever modeNoTruncate says.
    if (nOpenFlags & modeCreate)
        creation = (nOpenFlags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;

    HANDLE file =
        CreateFileA(lpszFileName, access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return fail(GetLastError());
    m_hFile = file;
    m_bCloseOnDelete = TRUE;
    m_strFileName = FullPath(lpszFileName);
    return TRUE;
}

ULONGLONG CFile::GetPosition() const
{
    LONG high = 0;
    DWORD low = SetFilePointer(m_hFile, 0, &high, FILE_CURRENT);
    // The low half may rightly be 0xFFFFFFFF, as at position 0x1FFFFFFFF, so the last error
    // decides whether the call failed.
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
        ThrowLastError();
    return (static_cast<ULONGLONG>(static_cast<DWORD>(high)) << 32) | low;
}

// Moves the position and returns the new one. The values of nFrom are handed on unchanged, so
// begin, current and end must match the system's own move methods.
ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom)
{
    if (nFrom > end)
        CFileException::ThrowOsError(ERROR_INVALID_PARAMETER, m_strFileName);
    // The offset is split into a signed high and an unsigned low half. Ten bytes back is -10,
    // which becomes high -1 and low 0xFFFFFFF6.
    LONG high = static_cast<LONG>(lOff >> 32);
    DWORD low = SetFilePointer(m_hFile, static_cast<LONG>(static_cast<DWORD>(lOff)), &high, nFrom);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
        ThrowLastError();
    return (static_cast<ULONGLONG>(static_cast<DWORD>(high)) << 32) | low;
}

ULONGLONG CFile::GetLength() const
{
    DWORD high = 0;
    DWORD low = GetFileSize(m_hFile, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
        ThrowLastError();
    // A length of 5368709120 bytes arrives as high 1 and low 0x40000000.
    return (static_cast<ULONGLONG>(high) << 32) | low;
}

// Cuts or extends the file and leaves the position at its new end. The shared pointer keeps the
// file object alive while its descriptor is in use.
void CFile::SetLength(ULONGLONG dwNewLen)
{
    std::shared_ptr<FileObject> file = find_kernel_object_of<FileObject>(m_hFile);
    if (!file)
        ThrowLastError();
    if (!file->can_write())
        CFileException::ThrowOsError(ERROR_ACCESS_DENIED, m_strFileName);
    // off_t is signed, so a larger value would turn negative in the cast below.
    if (dwNewLen > static_cast<ULONGLONG>(INT64_MAX))
        CFileException::ThrowOsError(ERROR_INVALID_PARAMETER, m_strFileName);
    if (ftruncate(file->descriptor(), static_cast<off_t>(dwNewLen)) != 0)
        CFileException::ThrowErrno(errno, m_strFileName);
    // ftruncate does not move the position, which could otherwise stay beyond the end of a
    // shortened file.
    Seek(static_cast<LONGLONG>(dwNewLen), begin);
}

// Returns the number of bytes read, which is smaller than asked near the end of the file and 0 at
// the end. A count of 0 succeeds even with a null buffer, since it is tested first.
UINT CFile::Read(void* lpBuf, UINT nCount)
{
    if (nCount == 0)
        return 0;
    if (!lpBuf)
        AfxThrowInvalidArgException();
    DWORD read = 0;
    if (!ReadFile(m_hFile, lpBuf, nCount, &read, nullptr))
        ThrowLastError();
    return read;
}

void CFile::Write(const void* lpBuf, UINT nCount)
{
    if (nCount == 0)
        return;
    if (!lpBuf)
        AfxThrowInvalidArgException();
    DWORD written = 0;
    if (!WriteFile(m_hFile, lpBuf, nCount, &written, nullptr))
        ThrowLastError();
}

// Waits until the written data is on the device. A closed file or one opened only for reading has
// nothing to flush, and EINVAL is passed over because some descriptors, such as pipes, cannot be
// synchronised.
void CFile::Flush()
{
    if (m_hFile == INVALID_HANDLE_VALUE)
        return;
    std::shared_ptr<FileObject> file = find_kernel_object_of<FileObject>(m_hFile);
    if (!file)
        ThrowLastError();
    if (file->can_write() && fdatasync(file->descriptor()) != 0 && errno != EINVAL)
        CFileException::ThrowErrno(errno, m_strFileName);
}

// Closing twice is harmless. The object is reset before the throw, so even after a failed close it
// holds no handle and the destructor does not try again.
void CFile::Close()
{
    if (m_hFile == INVALID_HANDLE_VALUE)
        return;
    BOOL closed = CloseHandle(m_hFile);
    // Read at once, before the string work below can change the last error.
    DWORD error = GetLastError();
    m_hFile = INVALID_HANDLE_VALUE;
    m_bCloseOnDelete = FALSE;
    // The name is copied before it is cleared, because the exception still has to carry it.
    CString name = m_strFileName;
    m_strFileName.Empty();
    if (!closed)
        CFileException::ThrowOsError(static_cast<LONG>(error), name);
}

// Ignores the result of CloseHandle and does not throw. It closes an attached handle as well,
// whatever m_bCloseOnDelete says.
void CFile::Abort()
{
    if (m_hFile != INVALID_HANDLE_VALUE)
        CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
    m_bCloseOnDelete = FALSE;
    m_strFileName.Empty();
}

BOOL CFile::GetStatus(CFileStatus& rStatus) const
{
    std::shared_ptr<FileObject> file = find_kernel_object_of<FileObject>(m_hFile);
    struct statx info;
    // An empty path with AT_EMPTY_PATH asks about the descriptor itself, so the answer is right
    // even if the file was renamed since it was opened.
    if (!file ||
        statx(file->descriptor(), "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, kStatusMask, &info))
        return FALSE;
    rStatus = CFileStatus{};
    FillStatus(info, m_strFileName, rStatus);
    return TRUE;
}

// Accepts both kinds of slash: "docs/a.txt" gives "a.txt". A path without a slash is returned
// whole, and one ending in a slash gives an empty name.
CString CFile::GetFileName() const
{
    const char* path = m_strFileName;
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\')
            name = p + 1;
    }
    return CString(name);
}

CString CFile::GetFilePath() const
{
    return m_strFileName;
}

// Changes only the stored name, as given and without making it absolute; no file is renamed.
void CFile::SetFilePath(LPCSTR lpszNewName)
{
    m_strFileName = lpszNewName;
}

// No flags are passed, so an existing target is an error and is not replaced. The exception names
// the old file.
void PASCAL CFile::Rename(LPCSTR lpszOldName, LPCSTR lpszNewName)
{
    if (!MoveFileExA(lpszOldName, lpszNewName, 0))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), lpszOldName);
}

void PASCAL CFile::Remove(LPCSTR lpszFileName)
{
    if (!DeleteFileA(lpszFileName))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), lpszFileName);
}

// Works on a file that is not open and follows links to their target. On failure rStatus keeps its
// former contents.
BOOL PASCAL CFile::GetStatus(LPCSTR lpszFileName, CFileStatus& rStatus)
{
    std::string path = native_path(lpszFileName);
    struct statx info;
    if (path.empty() || statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, kStatusMask, &info))
        return FALSE;
    rStatus = CFileStatus{};
    FillStatus(info, FullPath(lpszFileName), rStatus);
    return TRUE;
}

// Applies the times, mode and read-only attribute; size, creation time and the other attributes
// are not used. A modification time of 0 leaves both times alone, an access time of 0 borrows the
// modification time, and a mode of 0 keeps the current one.
void PASCAL CFile::SetStatus(LPCSTR lpszFileName, const CFileStatus& status)
{
    std::string path = native_path(lpszFileName);
    struct stat current;
    // An empty path does not reach stat, so errno would be left over from some earlier call;
    // ENOENT is given instead.
    if (path.empty() || stat(path.c_str(), &current) != 0)
        CFileException::ThrowErrno(path.empty() ? ENOENT : errno, lpszFileName);

    if (status.m_mtime.GetTime() != 0) {
        int64_t accessed =
            status.m_atime.GetTime() ? status.m_atime.GetTime() : status.m_mtime.GetTime();
        struct timespec times[2] = {};
        times[0].tv_sec = static_cast<time_t>(accessed);
        times[1].tv_sec = static_cast<time_t>(status.m_mtime.GetTime());
        if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
            CFileException::ThrowErrno(errno, lpszFileName);
    }

    mode_t mode = status.m_mode ? (status.m_mode & 07777) : (current.st_mode & 07777);
    // The attribute wins over the mode: with readOnly, 0644 becomes 0444, and without it 0444 gets
    // the owner's write bit back and becomes 0644.
    if (status.m_attribute & readOnly)
        mode &= ~mode_t{0222};
    else if ((mode & 0222) == 0)
        mode |= S_IWUSR;
    if (mode != (current.st_mode & 07777) && chmod(path.c_str(), mode) != 0)
        CFileException::ThrowErrno(errno, lpszFileName);
}

// Call it directly after the failing call, since another system call in between may replace the
// last error.
void CFile::ThrowLastError() const
{
    CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
}
