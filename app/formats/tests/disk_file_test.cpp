/*
 * Checks how file failures become error codes and how the disk file class moves bytes. An errno
 * value is first turned into a CFileException cause, and the cause is then mapped to a code; the
 * tests check each step separately and then through real failed opens. The file class reports
 * failures by throwing, so callers have to catch, convert and delete the exception.
 */
#include "formats_test_support.h"

#include <formats/disk_file.h>

#include <afxexcept.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

using formats_test::Bytes;
using formats_test::ReadBytes;
using formats_test::TempFolder;
using formats_test::WriteBytes;

TEST(DiskFileErrors, CausesMapToCodes)
{
    struct Case
    {
        int cause;
        VeloqErrorCode code;
    };
    // Only a missing file, a denied one and a bad path have codes of their own here; the other
    // failures fall together into the general read error, even a full disk.
    const Case cases[] = {
        {CFileException::none, VE_SUCCESS},
        {CFileException::genericException, VE_FILE_READ},
        {CFileException::fileNotFound, VE_FILE_NOT_ACCESSIBLE},
        {CFileException::badPath, VE_INVALID_PARAMETER},
        {CFileException::tooManyOpenFiles, VE_FILE_READ},
        {CFileException::accessDenied, VE_FILE_NOT_ACCESSIBLE},
        {CFileException::invalidFile, VE_FILE_READ},
        {CFileException::badSeek, VE_FILE_READ},
        {CFileException::hardIO, VE_FILE_READ},
        {CFileException::diskFull, VE_FILE_READ},
        {CFileException::endOfFile, VE_FILE_READ},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileCauseToError(c.cause), c.code) << "cause " << c.cause;
}

TEST(DiskFileErrors, ErrnoValuesReachTheirCodes)
{
    struct Case
    {
        int error;
        VeloqErrorCode code;
    };
    const Case cases[] = {
        {0, VE_SUCCESS},
        {ENOENT, VE_FILE_NOT_ACCESSIBLE},
        {ENOTDIR, VE_INVALID_PARAMETER},
        {ENAMETOOLONG, VE_INVALID_PARAMETER},
        {EMFILE, VE_FILE_READ},
        {EACCES, VE_FILE_NOT_ACCESSIBLE},
        {EPERM, VE_FILE_NOT_ACCESSIBLE},
        {EIO, VE_FILE_READ},
        {ENOSPC, VE_FILE_READ},
    };
    for (const Case& c : cases) {
        // Runs both conversions in a row, so a change in either one shows up here.
        EXPECT_EQ(FileCauseToError(CFileException::ErrnoToException(c.error)), c.code)
            << "errno " << c.error;
    }
}

TEST(DiskFileErrors, ExceptionsOfEveryKindHaveACode)
{
    CFileException missing(CFileException::fileNotFound);
    EXPECT_EQ(FileExceptionToError(&missing), VE_FILE_NOT_ACCESSIBLE);
    // FALSE turns off automatic deletion, because these exceptions live on the stack and must not
    // be deleted.
    CMemoryException memory(FALSE);
    EXPECT_EQ(FileExceptionToError(&memory), VE_OUT_OF_MEMORY);
    CNotSupportedException other(FALSE);
    EXPECT_EQ(FileExceptionToError(&other), VE_FILE_READ);
}

namespace {

// Turns the exception from Open into a plain code that can be compared. On success the file object
// goes out of scope at once, so nothing stays open between checks.
VeloqErrorCode OpenCode(const std::string& path, DiskFileAccess access)
{
    CDiskFile file;
    try {
        file.Open(path.c_str(), access);
    } catch (CException* e) {
        VeloqErrorCode code = FileExceptionToError(e);
        // A caught MFC exception belongs to the handler, so the code is taken from it first and
        // then it is deleted.
        e->Delete();
        return code;
    }
    return VE_SUCCESS;
}

} // namespace

TEST(DiskFile, OpeningFailuresCarryTheirCauses)
{
    TempFolder folder;
    const std::string plain = folder.File("plain.bin");
    WriteBytes(plain, Bytes(3, 0));
    EXPECT_EQ(OpenCode(folder.File("absent.bin"), DiskFileAccess::Read), VE_FILE_NOT_ACCESSIBLE);
    // The parent of this path is a file, not a folder, which counts as a bad path and not as a
    // missing file. The 5000-character name below is too long for the file system and gets the
    // same code.
    EXPECT_EQ(OpenCode(plain + "/inside", DiskFileAccess::Read), VE_INVALID_PARAMETER);
    EXPECT_EQ(OpenCode(folder.File(std::string(5000, 'n')), DiskFileAccess::Write),
              VE_INVALID_PARAMETER);
    EXPECT_EQ(OpenCode(plain, DiskFileAccess::Read), VE_SUCCESS);
}

TEST(DiskFile, WritesLittleEndianFieldsReadsAndSeeks)
{
    TempFolder folder;
    const std::string path = folder.File("fields.bin");
    CDiskFile file;
    file.Open(path.c_str(), DiskFileAccess::Write);
    EXPECT_TRUE(file.IsOpen());
    EXPECT_STREQ(file.GetFileName().Right(10), "fields.bin");
    // The word is stored as 34 12 and the double word as D4 C3 B2 A1. With the two letters that
    // makes 2 + 4 + 2 = 8 bytes.
    file.WriteWord(0x1234);
    file.WriteDword(0xA1B2C3D4u);
    file.Write("xy", 2);
    EXPECT_EQ(file.GetPosition(), 8u);
    // Offset 1 holds the high byte of the word, 0x12, so the next write replaces it with 'Z' and
    // leaves the length unchanged.
    EXPECT_EQ(file.Seek(1, CFile::begin), 1u);
    file.Write("Z", 1);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(ReadBytes(path), (Bytes{0x34, 'Z', 0xD4, 0xC3, 0xB2, 0xA1, 'x', 'y'}));

    file.Open(path.c_str(), DiskFileAccess::Read);
    EXPECT_EQ(file.GetLength(), 8u);
    uint8_t buffer[16] = {};
    // Two bytes before the end of 8 is offset 6. Reading 16 from there returns the 2 that remain
    // without throwing, and a further read returns 0.
    EXPECT_EQ(file.Seek(-2, CFile::end), 6u);
    EXPECT_EQ(file.Read(buffer, 16), 2u);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(file.Read(buffer, 16), 0u) << "at the end";
    file.Abort();
    // The second call checks that aborting an already closed file does no harm.
    file.Abort();
    EXPECT_FALSE(file.IsOpen());
}

TEST(DiskFile, WritingAFileOpenedForReadingThrows)
{
    TempFolder folder;
    const std::string path = folder.File("read-only.bin");
    WriteBytes(path, Bytes(3, 0));
    CDiskFile file;
    file.Open(path.c_str(), DiskFileAccess::Read);
    // Starts as success, so the final check also fails if Write does not throw at all. The exact
    // error code is left open.
    VeloqErrorCode code = VE_SUCCESS;
    try {
        file.Write("a", 1);
    } catch (CException* e) {
        code = FileExceptionToError(e);
        e->Delete();
    }
    EXPECT_NE(code, VE_SUCCESS);
}
