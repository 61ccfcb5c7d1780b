#pragma once
// The framework's exceptions. They are thrown as pointers to objects made on the heap and
// caught as pointers; the handler ends one with Delete():
//
//     try { file.Read(buffer, size); } catch (CFileException* e) { ...; e->Delete(); }

#include "afxobj.h"
#include "afxstr.h"

class KINEMO_AFX_EXPORT CException : public CObject
{
    DECLARE_DYNAMIC(CException)
  public:
    CException();
    explicit CException(BOOL bAutoDelete);
    // Frees the object unless it is a static one (the memory exception).
    void Delete();

  protected:
    BOOL m_bAutoDelete;
};

class KINEMO_AFX_EXPORT CMemoryException : public CException
{
    DECLARE_DYNAMIC(CMemoryException)
  public:
    CMemoryException();
    explicit CMemoryException(BOOL bAutoDelete);
};

class KINEMO_AFX_EXPORT CNotSupportedException : public CException
{
    DECLARE_DYNAMIC(CNotSupportedException)
  public:
    CNotSupportedException();
    explicit CNotSupportedException(BOOL bAutoDelete);
};

// A bad index or argument given to a collection or string.
class KINEMO_AFX_EXPORT CInvalidArgException : public CException
{
    DECLARE_DYNAMIC(CInvalidArgException)
  public:
    CInvalidArgException();
    explicit CInvalidArgException(BOOL bAutoDelete);
};

// The user has been told already; the handler stops quietly.
class KINEMO_AFX_EXPORT CUserException : public CException
{
    DECLARE_DYNAMIC(CUserException)
  public:
    CUserException();
    explicit CUserException(BOOL bAutoDelete);
};

class KINEMO_AFX_EXPORT CResourceException : public CException
{
    DECLARE_DYNAMIC(CResourceException)
  public:
    CResourceException();
    explicit CResourceException(BOOL bAutoDelete);
};

class KINEMO_AFX_EXPORT CFileException : public CException
{
    DECLARE_DYNAMIC(CFileException)
  public:
    enum
    {
        none = 0,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };

    explicit CFileException(int cause = none, LONG lOsError = -1, LPCSTR lpszArchiveName = nullptr);

    // The cause for a platform error code (GetLastError) or a C library errno value.
    static int PASCAL OsErrorToException(LONG lOsError);
    static int PASCAL ErrnoToException(int nErrno);
    [[noreturn]] static void PASCAL ThrowOsError(LONG lOsError, LPCSTR lpszFileName = nullptr);
    [[noreturn]] static void PASCAL ThrowErrno(int nErrno, LPCSTR lpszFileName = nullptr);

    int m_cause;
    LONG m_lOsError;
    CString m_strFileName;
};

class KINEMO_AFX_EXPORT CArchiveException : public CException
{
    DECLARE_DYNAMIC(CArchiveException)
  public:
    enum
    {
        none = 0,
        generic = 1,
        readOnly = 2, // storing into an archive that loads
        endOfFile = 3,
        writeOnly = 4, // loading from an archive that stores
        badIndex = 5,
        badClass = 6,
        badSchema = 7,
    };

    explicit CArchiveException(int cause = none, LPCSTR lpszArchiveName = nullptr);

    int m_cause;
    CString m_strFileName;
};
