// The framework's exception classes and the AfxThrow functions.

#include <afxexcept.h>

#include "kernel/system_error.h"

#include <cerrno>

// Carries failures as thrown pointers and turns system error numbers into the framework's file
// causes. The throw functions other than the memory one allocate a new object, so whoever catches
// it calls Delete, which frees the object only if m_bAutoDelete is set. ThrowOsError and
// ThrowErrno differ in the number they start from; both end in AfxThrowFileException with a coarse
// cause and a system error code.
IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CException)
IMPLEMENT_DYNAMIC(CUserException, CException)
IMPLEMENT_DYNAMIC(CResourceException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)

CException::CException() : m_bAutoDelete(TRUE) {}

// Pass FALSE for an object that is not on the heap, such as a static one; Delete then leaves it
// alone.
CException::CException(BOOL bAutoDelete) : m_bAutoDelete(bAutoDelete) {}

// Handlers call this instead of a plain delete, since they cannot tell whether the object they
// caught was allocated. The object must not be used afterwards.
void CException::Delete()
{
    if (m_bAutoDelete)
        delete this;
}

CMemoryException::CMemoryException() = default;
CMemoryException::CMemoryException(BOOL bAutoDelete) : CException(bAutoDelete) {}
CNotSupportedException::CNotSupportedException() = default;
CNotSupportedException::CNotSupportedException(BOOL bAutoDelete) : CException(bAutoDelete) {}
CInvalidArgException::CInvalidArgException() = default;
CInvalidArgException::CInvalidArgException(BOOL bAutoDelete) : CException(bAutoDelete) {}
CUserException::CUserException() = default;
CUserException::CUserException(BOOL bAutoDelete) : CException(bAutoDelete) {}
CResourceException::CResourceException() = default;
CResourceException::CResourceException(BOOL bAutoDelete) : CException(bAutoDelete) {}

// The base is built by its default constructor, so Delete will free this object; one made on the
// stack must not be passed to Delete.
CFileException::CFileException(int cause, LONG lOsError, LPCSTR lpszArchiveName)
    : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszArchiveName)
{
}

// Many codes share one cause: ERROR_DISK_FULL and ERROR_HANDLE_DISK_FULL both become diskFull. The
// exact code survives only if the caller stores it as well, as ThrowOsError does. Unlisted codes
// become genericException.
int PASCAL CFileException::OsErrorToException(LONG lOsError)
{
    switch (lOsError) {
    case NO_ERROR:
        return none;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_MOD_NOT_FOUND:
        return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
        return badPath;
    case ERROR_TOO_MANY_OPEN_FILES:
        return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    // A move across devices has no cause of its own and is grouped with the refusals.
    case ERROR_NOT_SAME_DEVICE:
        return accessDenied;
    case ERROR_INVALID_HANDLE:
    case ERROR_BAD_FORMAT:
    case ERROR_FILE_INVALID:
        return invalidFile;
    case ERROR_DIR_NOT_EMPTY:
        return removeCurrentDir;
    case ERROR_NEGATIVE_SEEK:
        return badSeek;
    case ERROR_GEN_FAILURE:
        return hardIO;
    case ERROR_SHARING_VIOLATION:
        return sharingViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return diskFull;
    case ERROR_HANDLE_EOF:
        return endOfFile;
    default:
        return genericException;
    }
}

// The counterpart for errno values, with the same causes. The value must be taken straight after
// the failing call, because a later library call may change errno.
int PASCAL CFileException::ErrnoToException(int nErrno)
{
    switch (nErrno) {
    case 0:
        return none;
    case ENOENT:
        return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return badPath;
    case EMFILE:
    case ENFILE:
        return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST:
    case EISDIR:
    case EXDEV:
        return accessDenied;
    case EBADF:
        return invalidFile;
    case ENOTEMPTY:
    case EBUSY:
        return removeCurrentDir;
    // EINVAL and ESPIPE count as seek errors, so an EINVAL from ftruncate in CFile::SetLength
    // arrives as badSeek.
    case EINVAL:
    case ESPIPE:
        return badSeek;
    case EIO:
        return hardIO;
    case ETXTBSY:
        return sharingViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return diskFull;
    default:
        return genericException;
    }
}

void PASCAL CFileException::ThrowOsError(LONG lOsError, LPCSTR lpszFileName)
{
    AfxThrowFileException(OsErrorToException(lOsError), lOsError, lpszFileName);
}

// The cause comes from errno itself, while the stored code is its translation into a system error.
// A handler can therefore read m_lOsError the same way whether the failure came from ThrowErrno or
// ThrowOsError.
void PASCAL CFileException::ThrowErrno(int nErrno, LPCSTR lpszFileName)
{
    AfxThrowFileException(ErrnoToException(nErrno),
                          static_cast<LONG>(kinemo::kernel::error_from_errno(nErrno)),
                          lpszFileName);
}

CArchiveException::CArchiveException(int cause, LPCSTR lpszArchiveName)
    : m_cause(cause), m_strFileName(lpszArchiveName)
{
}

// Each throw hands out the same object, so it can carry nothing about one particular failure.
void AFXAPI AfxThrowMemoryException()
{
    // A static object that Delete leaves alone, so that throwing it needs no memory.
    static CMemoryException exception(FALSE);
    throw &exception;
}

// The pointer type thrown is the derived class, so handlers may catch either that class or
// CException.
void AFXAPI AfxThrowNotSupportedException()
{
    throw new CNotSupportedException;
}

void AFXAPI AfxThrowInvalidArgException()
{
    throw new CInvalidArgException;
}

void AFXAPI AfxThrowUserException()
{
    throw new CUserException;
}

void AFXAPI AfxThrowResourceException()
{
    throw new CResourceException;
}

void AFXAPI AfxThrowFileException(int cause, LONG lOsError, LPCSTR lpszFileName)
{
    throw new CFileException(cause, lOsError, lpszFileName);
}

void AFXAPI AfxThrowArchiveException(int cause, LPCSTR lpszArchiveName)
{
    throw new CArchiveException(cause, lpszArchiveName);
}
