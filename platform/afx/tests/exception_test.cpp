// The exception kinds: what each AfxThrow function throws, how handlers see it, and Delete.
#include <afx.h>

#include <gtest/gtest.h>

#include <cerrno>

// Drives one table of lambdas through a single handler that catches CException pointers. The kind
// is read back through GetRuntimeClass, so the loop needs no handler per type, and a new kind
// needs just one more row.
TEST(AfxException, EachThrowFunctionThrowsItsKind)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing; one that
        // captured a local would not convert to it.
        void (*raise)();
        CRuntimeClass* type;
    };
    const Case cases[] = {
        {"memory", [] { AfxThrowMemoryException(); }, RUNTIME_CLASS(CMemoryException)},
        {"not supported", [] { AfxThrowNotSupportedException(); },
         RUNTIME_CLASS(CNotSupportedException)},
        {"invalid argument", [] { AfxThrowInvalidArgException(); },
         RUNTIME_CLASS(CInvalidArgException)},
        {"user", [] { AfxThrowUserException(); }, RUNTIME_CLASS(CUserException)},
        {"resource", [] { AfxThrowResourceException(); }, RUNTIME_CLASS(CResourceException)},
        {"file", [] { AfxThrowFileException(CFileException::diskFull, ERROR_DISK_FULL, "f"); },
         RUNTIME_CLASS(CFileException)},
        {"archive", [] { AfxThrowArchiveException(CArchiveException::badIndex, "a"); },
         RUNTIME_CLASS(CArchiveException)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset for each row, so a call that returns without throwing fails the comparison after
        // the handler instead of passing on a class left from the row before.
        CRuntimeClass* caught = nullptr;
        try {
            c.raise();
        } catch (CException* exception) { // every kind reaches a handler of the base
            // Taken before Delete, since the exception may not outlive that call. The class record
            // is static and stays valid for the comparison below.
            caught = exception->GetRuntimeClass();
            EXPECT_TRUE(exception->IsKindOf(RUNTIME_CLASS(CException)));
            exception->Delete();
        }
        EXPECT_EQ(c.type, caught);
    }
}

TEST(AfxException, FileAndArchiveExceptionsCarryTheirDetails)
{
    try {
        // Cause, platform error and name are given separately, and each must arrive in its own
        // field. The mapping from one code to another is tested further down.
        AfxThrowFileException(CFileException::sharingViolation, ERROR_SHARING_VIOLATION, "x.bin");
    } catch (CFileException* exception) {
        EXPECT_EQ(CFileException::sharingViolation, exception->m_cause);
        EXPECT_EQ(ERROR_SHARING_VIOLATION, exception->m_lOsError);
        EXPECT_STREQ("x.bin", exception->m_strFileName);
        exception->Delete();
    }
    try {
        // Leaving out the name must give an empty m_strFileName.
        AfxThrowArchiveException(CArchiveException::endOfFile);
    } catch (CArchiveException* exception) {
        EXPECT_EQ(CArchiveException::endOfFile, exception->m_cause);
        EXPECT_TRUE(exception->m_strFileName.IsEmpty());
        exception->Delete();
    }
}

TEST(AfxException, TheMemoryExceptionIsOneObjectThatDeleteKeeps)
{
    // Both pointers outlive their handlers because they are compared, and one is used, after
    // Delete has run. That is valid just for a kind whose object Delete does not free.
    CMemoryException* first = nullptr;
    CMemoryException* second = nullptr;
    try {
        AfxThrowMemoryException();
    } catch (CMemoryException* exception) {
        first = exception;
        exception->Delete();
    }
    try {
        AfxThrowMemoryException();
    } catch (CMemoryException* exception) {
        second = exception;
        exception->Delete();
    }
    // Without this stop, two calls that never threw would leave two equal nulls, and the last
    // check would call through one of them.
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(second->IsKindOf(RUNTIME_CLASS(CMemoryException))); // still alive
}

TEST(AfxException, PlatformErrorsAndErrnoMapToCauses)
{
    struct OsCase
    {
        LONG error;
        int cause;
    };
    // Several codes share a cause, so a cause cannot be turned back into its code:
    // ERROR_PATH_NOT_FOUND and ERROR_INVALID_NAME both give badPath.
    const OsCase osCases[] = {
        {NO_ERROR, CFileException::none},
        {ERROR_FILE_NOT_FOUND, CFileException::fileNotFound},
        {ERROR_PATH_NOT_FOUND, CFileException::badPath},
        {ERROR_INVALID_NAME, CFileException::badPath},
        {ERROR_TOO_MANY_OPEN_FILES, CFileException::tooManyOpenFiles},
        {ERROR_ACCESS_DENIED, CFileException::accessDenied},
        {ERROR_ALREADY_EXISTS, CFileException::accessDenied},
        {ERROR_INVALID_HANDLE, CFileException::invalidFile},
        {ERROR_DIR_NOT_EMPTY, CFileException::removeCurrentDir},
        {ERROR_NEGATIVE_SEEK, CFileException::badSeek},
        {ERROR_GEN_FAILURE, CFileException::hardIO},
        {ERROR_SHARING_VIOLATION, CFileException::sharingViolation},
        {ERROR_DISK_FULL, CFileException::diskFull},
        {ERROR_HANDLE_EOF, CFileException::endOfFile},
        {ERROR_INVALID_PARAMETER, CFileException::genericException},
    };
    for (const OsCase& c : osCases)
        EXPECT_EQ(c.cause, CFileException::OsErrorToException(c.error)) << c.error;

    struct ErrnoCase
    {
        int error;
        int cause;
    };
    // ENOENT and ENOTDIR part ways: a missing name is fileNotFound, while a path that runs through
    // something other than a folder is badPath.
    const ErrnoCase errnoCases[] = {
        {ENOENT, CFileException::fileNotFound},
        {ENOTDIR, CFileException::badPath},
        {EMFILE, CFileException::tooManyOpenFiles},
        {EACCES, CFileException::accessDenied},
        {EBADF, CFileException::invalidFile},
        {ENOSPC, CFileException::diskFull},
        {EIO, CFileException::hardIO},
        {EOVERFLOW, CFileException::genericException},
    };
    for (const ErrnoCase& c : errnoCases)
        EXPECT_EQ(c.cause, CFileException::ErrnoToException(c.error)) << c.error;

    try {
        // The argument is an errno value, but the exception must hold it translated twice: into a
        // cause and into a platform error.
        CFileException::ThrowErrno(ENOENT, "gone");
    } catch (CFileException* exception) {
        EXPECT_EQ(CFileException::fileNotFound, exception->m_cause);
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, exception->m_lOsError); // as a platform error code
        EXPECT_STREQ("gone", exception->m_strFileName);
        exception->Delete();
    }
}
