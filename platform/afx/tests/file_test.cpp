// CFile, CStdioFile and CMemFile: contents, positions, failures with their causes.
#include <afx.h>

#include "kernel/tests/scratch_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The temporary stream is destroyed at the end of the statement, so the text is flushed and the
// file closed before the caller opens it again. Binary mode keeps line ends as given.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Reads through the standard library instead of CFile, so the tests compare what is really on
// disk. Zero bytes survive, and a file that cannot be opened gives an empty string.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The cause of the CFileException the call throws; -1 when it throws none.
template <class Call> int FileExceptionCause(Call call, CString* fileName = nullptr)
{
    // Another type of exception is not caught here and passes on to the calling test.
    try {
        call();
    } catch (CFileException* exception) {
        // Cause and name are copied out first, because the exception must not be touched after
        // Delete.
        int cause = exception->m_cause;
        if (fileName)
            *fileName = exception->m_strFileName;
        exception->Delete();
        return cause;
    }
    return -1;
}

} // namespace

TEST(AfxFile, WritesReadsSeeksAndMeasures)
{
    ScratchFolder folder;
    std::string path = folder.File("data.bin");
    {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        file.Write("hello, world", 12);
        EXPECT_EQ(12u, file.GetPosition());
        EXPECT_EQ(12u, file.GetLength());
        // Offset 7 is the w of "world", so the one-byte write replaces it and the length stays 12.
        // The next seeks give 12 - 2 = 10 from the end, then 10 + 1 = 11 from the current
        // position.
        EXPECT_EQ(7u, file.Seek(7, CFile::begin));
        file.Write("W", 1);
        EXPECT_EQ(10u, file.Seek(-2, CFile::end));
        EXPECT_EQ(11u, file.Seek(1, CFile::current));
        EXPECT_EQ(12u, file.SeekToEnd());
        file.Close();
        file.Close(); // closing twice does nothing
    }
    EXPECT_EQ("hello, World", ReadText(path));

    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeReadWrite));
    // Read adds no terminator; the zeros set here end the five characters for the string
    // comparison.
    char buffer[32] = {};
    EXPECT_EQ(5u, file.Read(buffer, 5));
    EXPECT_STREQ("hello", buffer);
    EXPECT_EQ(7u, file.Read(buffer, sizeof buffer)); // fewer only at the end
    // Reading at the end returns 0 and does not throw.
    EXPECT_EQ(0u, file.Read(buffer, sizeof buffer));

    file.SetLength(5);
    EXPECT_EQ(5u, file.GetLength());
    EXPECT_EQ(5u, file.GetPosition()); // SetLength leaves the position at the new end
    file.SetLength(8);                 // growing adds zeros
    file.SeekToBegin();
    // Filled with x so that the zeros compared below must come from the file and not from the
    // buffer's earlier contents.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(8u, file.Read(buffer, sizeof buffer));
    EXPECT_EQ(0, std::memcmp(buffer, "hello\0\0\0", 8));

    file.Seek(10, CFile::begin); // past the end: the gap reads as zeros after a write
    file.Write("!", 1);
    EXPECT_EQ(11u, file.GetLength());
    // A position before the start is refused, and the file must remain usable, as Flush and Close
    // follow.
    EXPECT_EQ(FileExceptionCause([&] { file.Seek(-1, CFile::begin); }), CFileException::badSeek);
    file.Flush();
    file.Close();
    // The length is explicit because the literal holds zeros: 5 letters, 3 zeros from
    // SetLength(8), 2 from the gap up to offset 10, and the mark make 11.
    EXPECT_EQ(std::string("hello\0\0\0\0\0!", 11), ReadText(path));
}

TEST(AfxFile, NamesAndModes)
{
    ScratchFolder folder;
    std::string path = folder.File("name.txt");
    WriteText(path, "old contents");
    {
        // modeNoTruncate keeps what is there.
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite);
        // The 12 characters of "old contents" are still there although modeCreate is set.
        EXPECT_EQ(12u, file.GetLength());
        EXPECT_STREQ("name.txt", file.GetFileName());
        // The expected side is normalised, so redundant separators or dot parts in the scratch
        // path are not expected back from GetFilePath.
        EXPECT_EQ(fs::path(path).lexically_normal().string(),
                  std::string(static_cast<LPCSTR>(file.GetFilePath())));
    }
    {
        // Each CFile sits in its own block and is closed before the next open, which keeps the
        // sharing rules out of this test.
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        EXPECT_EQ(0u, file.GetLength()); // modeCreate alone truncates
    }
    // Backslashes separate folders as well.
    std::string windowsStyle = folder.Path().string() + "\\name.txt";
    CFile file;
    EXPECT_TRUE(file.Open(windowsStyle.c_str(), CFile::modeRead));
    // The name must be split at the backslash too; otherwise the last folder would appear in front
    // of it.
    EXPECT_STREQ("name.txt", file.GetFileName());
}

// Tries each row through both ways of reporting: the constructor throws, while Open returns FALSE
// and fills in the exception object passed to it. Both must agree on the cause.
TEST(AfxFile, FailuresThrowWithTheirCause)
{
    ScratchFolder folder;
    std::string missing = folder.File("missing.bin");
    std::string noFolder = folder.File("no/such/folder/file.bin");
    std::string present = folder.File("present.bin");
    WriteText(present, "x");

    struct Case
    {
        const char* what;
        std::string path;
        UINT flags;
        int cause;
    };
    // The two missing-folder rows show that modeCreate makes a file but not the folders above it.
    // The bad access mode is paired with a file that exists, so the flags alone make it fail.
    const Case cases[] = {
        {"missing file", missing, CFile::modeRead, CFileException::fileNotFound},
        {"missing folder", noFolder, CFile::modeRead, CFileException::badPath},
        {"creating in a missing folder", noFolder, CFile::modeCreate | CFile::modeWrite,
         CFileException::badPath},
        {"a folder", folder.Path().string(), CFile::modeRead, CFileException::accessDenied},
        {"a bad access mode", present, 3, CFileException::genericException},
        {"an empty name", "", CFile::modeRead, CFileException::badPath},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CString name;
        EXPECT_EQ(c.cause, FileExceptionCause([&] { CFile file(c.path.c_str(), c.flags); }, &name));
        // The exception repeats the path exactly as passed, even when it is empty.
        EXPECT_EQ(c.path, std::string(static_cast<LPCSTR>(name)));

        CFileException error;
        CFile file;
        EXPECT_FALSE(file.Open(c.path.c_str(), c.flags, &error));
        EXPECT_EQ(c.cause, error.m_cause);
        EXPECT_NE(0, error.m_lOsError);
        // After a failed Open the object must still count as closed.
        EXPECT_EQ(CFile::hFileNull, file.m_hFile);
    }
}

TEST(AfxFile, ShareModesHoldBetweenOpens)
{
    ScratchFolder folder;
    std::string path = folder.File("shared.bin");
    WriteText(path, "abc");
    struct Case
    {
        UINT first;
        UINT second;
        bool secondOpens;
    };
    // In the refused rows the first open's share mode forbids the access the second asks for. With
    // shareDenyWrite a second reader gets in and a writer does not; shareCompat shuts out the
    // second open just as shareExclusive does.
    const Case cases[] = {
        {CFile::modeRead | CFile::shareExclusive, CFile::modeRead | CFile::shareDenyNone, false},
        {CFile::modeRead | CFile::shareCompat, CFile::modeRead | CFile::shareDenyNone, false},
        {CFile::modeRead | CFile::shareDenyWrite, CFile::modeRead | CFile::shareDenyNone, true},
        {CFile::modeRead | CFile::shareDenyWrite, CFile::modeRead | CFile::shareDenyWrite, true},
        {CFile::modeRead | CFile::shareDenyWrite, CFile::modeWrite | CFile::shareDenyNone, false},
        {CFile::modeRead | CFile::shareDenyNone, CFile::modeWrite | CFile::shareDenyNone, true},
        {CFile::modeWrite | CFile::shareDenyRead, CFile::modeRead | CFile::shareDenyNone, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.first << " then " << c.second);
        // Stays open while the second open is tried. Both objects end with the loop pass, so no
        // row meets a file still held by the row before.
        CFile first(path.c_str(), c.first);
        CFileException error;
        CFile second;
        // Open returns a BOOL, so comparing it with FALSE first gives a bool to set against the
        // table.
        EXPECT_EQ(c.secondOpens, second.Open(path.c_str(), c.second, &error) != FALSE);
        if (!c.secondOpens) {
            EXPECT_EQ(CFileException::sharingViolation, error.m_cause);
        }
    }
}

TEST(AfxFile, ReadingAndWritingTheWrongWayOrClosedThrow)
{
    ScratchFolder folder;
    std::string path = folder.File("file.bin");
    WriteText(path, "abc");
    // Reader and writer are open at the same time further down, so both need shareDenyNone.
    CFile reader(path.c_str(), CFile::modeRead | CFile::shareDenyNone);
    char byte = 0;
    EXPECT_EQ(CFileException::accessDenied, FileExceptionCause([&] { reader.Write("x", 1); }));
    // Changing the length counts as writing, even though no bytes are passed.
    EXPECT_EQ(CFileException::accessDenied, FileExceptionCause([&] { reader.SetLength(0); }));
    // Without modeCreate the existing contents are kept, which the final read of 'a' depends on.
    CFile writer(path.c_str(), CFile::modeWrite | CFile::shareDenyNone);
    EXPECT_EQ(CFileException::accessDenied, FileExceptionCause([&] { writer.Read(&byte, 1); }));
    // Never opened, so the cause is invalidFile rather than accessDenied: there is no handle whose
    // access could be wrong.
    CFile closed;
    EXPECT_EQ(CFileException::invalidFile, FileExceptionCause([&] { closed.Read(&byte, 1); }));
    EXPECT_EQ(CFileException::invalidFile, FileExceptionCause([&] { closed.GetLength(); }));
    closed.Abort(); // never throws
    // The refused calls must have left the reader's position at 0 and the contents alone.
    EXPECT_EQ(1u, reader.Read(&byte, 1));
    EXPECT_EQ('a', byte);
}

TEST(AfxFile, RemoveRenameAndTheirFailures)
{
    ScratchFolder folder;
    std::string a = folder.File("a.txt");
    std::string b = folder.File("b.txt");
    WriteText(a, "A");
    CFile::Rename(a.c_str(), b.c_str());
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ("A", ReadText(b));

    // Creates the first name again so that both exist and the rename has a target in its way.
    WriteText(a, "new A");
    EXPECT_EQ(CFileException::accessDenied,
              FileExceptionCause([&] { CFile::Rename(a.c_str(), b.c_str()); }))
        << "renaming onto an existing file is refused";
    // A plain POSIX rename would silently replace the target, so the old contents are checked as
    // well as the cause.
    EXPECT_EQ("A", ReadText(b));

    CFile::Remove(a.c_str());
    EXPECT_FALSE(fs::exists(a));
    CString name;
    EXPECT_EQ(CFileException::fileNotFound,
              FileExceptionCause([&] { CFile::Remove(a.c_str()); }, &name));
    EXPECT_EQ(a, std::string(static_cast<LPCSTR>(name)));
    // Now the source is gone while the target still exists, and the missing source is what gets
    // reported.
    EXPECT_EQ(CFileException::fileNotFound,
              FileExceptionCause([&] { CFile::Rename(a.c_str(), b.c_str()); }));
    {
        // POSIX would let an open file be unlinked; here the exclusive open must block it. The
        // block closes the file so that the Remove after it succeeds.
        CFile open(b.c_str(), CFile::modeRead | CFile::shareExclusive);
        EXPECT_EQ(CFileException::sharingViolation,
                  FileExceptionCause([&] { CFile::Remove(b.c_str()); }));
    }
    CFile::Remove(b.c_str());
}

TEST(AfxFile, StatusReadsAndAppliesTimesAndPermissions)
{
    ScratchFolder folder;
    std::string path = folder.File("status.txt");
    WriteText(path, "12345");
    // Sets the mode outright, since the one given at creation depends on the umask.
    chmod(path.c_str(), 0640);

    CFileStatus status;
    ASSERT_TRUE(CFile::GetStatus(path.c_str(), status));
    EXPECT_EQ(5u, status.m_size);
    EXPECT_EQ(0640u, status.m_mode);
    EXPECT_EQ(0, status.m_attribute & CFile::readOnly);
    EXPECT_EQ(0, status.m_attribute & CFile::directory);
    EXPECT_STREQ(fs::path(path).lexically_normal().c_str(), status.m_szFullName);
    EXPECT_NE(0, status.m_mtime.GetTime());

    // Status taken through an open file must agree with the status looked up by name.
    CFileStatus open;
    {
        CFile file(path.c_str(), CFile::modeRead);
        ASSERT_TRUE(file.GetStatus(open));
    }
    EXPECT_EQ(status.m_size, open.m_size);
    EXPECT_EQ(status.m_mtime, open.m_mtime);
    EXPECT_STREQ(status.m_szFullName, open.m_szFullName);

    // Another file takes this one's time and permissions.
    std::string other = folder.File("other.txt");
    WriteText(other, "x");
    // The copy brings along mode 0640 from the first file, which must then show up on the other
    // one.
    CFileStatus applied = status;
    applied.m_mtime = CTime(1000000000);
    // Set 100 seconds apart from the modification time, so swapping the two would be noticed.
    applied.m_atime = CTime(1000000100);
    CFile::SetStatus(other.c_str(), applied);
    struct stat info;
    ASSERT_EQ(0, stat(other.c_str(), &info));
    EXPECT_EQ(1000000000, info.st_mtime);
    EXPECT_EQ(1000000100, info.st_atime);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(0640u, info.st_mode & 07777);

    // The read-only attribute clears the write bits; clearing it gives the owner's back.
    applied.m_attribute |= CFile::readOnly;
    CFile::SetStatus(other.c_str(), applied);
    ASSERT_EQ(0, stat(other.c_str(), &info));
    // 0640 without its write bits is 0440.
    EXPECT_EQ(0440u, info.st_mode & 07777);
    // Read afresh so that m_mode is now 0440. Clearing the attribute must then add the owner's
    // write bit, 0440 | 0200 = 0640, although the mode itself lacks it.
    CFileStatus readBack;
    ASSERT_TRUE(CFile::GetStatus(other.c_str(), readBack));
    EXPECT_NE(0, readBack.m_attribute & CFile::readOnly);
    readBack.m_attribute &= static_cast<BYTE>(~CFile::readOnly);
    CFile::SetStatus(other.c_str(), readBack);
    ASSERT_EQ(0, stat(other.c_str(), &info));
    EXPECT_EQ(0640u, info.st_mode & 07777);

    CFileStatus none;
    // A missing path is an ordinary FALSE for GetStatus but an exception for SetStatus.
    EXPECT_FALSE(CFile::GetStatus(folder.File("missing").c_str(), none));
    EXPECT_EQ(CFileException::fileNotFound, FileExceptionCause([&] {
                  CFile::SetStatus(folder.File("missing").c_str(), status);
              }));
    ASSERT_TRUE(CFile::GetStatus(folder.Path().c_str(), none));
    EXPECT_NE(0, none.m_attribute & CFile::directory);
}

TEST(AfxStdioFile, LinesInTextAndBinaryMode)
{
    ScratchFolder folder;
    std::string path = folder.File("lines.txt");
    {
        CStdioFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeText);
        file.WriteString("first\n");
        file.WriteString("second\r\n");
        // An empty string adds nothing; the blank line comes from the line feed that opens the
        // next write.
        file.WriteString("");
        file.WriteString("\nlast without end");
    }
    EXPECT_EQ("first\nsecond\r\n\nlast without end", ReadText(path))
        << "lines are written as given";

    struct Case
    {
        UINT type;
        std::vector<std::string> lines;
    };
    // Both modes drop the line feed, but typeBinary leaves the carriage return on "second\r". The
    // last line counts although no line feed ends it.
    const Case cases[] = {
        {CFile::typeText, {"first", "second", "", "last without end"}},
        {0, {"first", "second", "", "last without end"}}, // text is the default
        {CFile::typeBinary, {"first", "second\r", "", "last without end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CStdioFile file(path.c_str(), CFile::modeRead | c.type);
        std::vector<std::string> lines;
        CString line;
        while (file.ReadString(line))
            lines.emplace_back(static_cast<LPCSTR>(line));
        EXPECT_EQ(c.lines, lines);
        // Asking again after the end must keep returning FALSE.
        EXPECT_FALSE(file.ReadString(line));
    }

    CStdioFile file(path.c_str(), CFile::modeRead);
    // Eight bytes hold seven characters and the terminator, so the 16 characters of the last line
    // arrive as 7, 7 and 2. "second\n" just fits, because the dropped carriage return takes no
    // room.
    char buffer[8];
    EXPECT_STREQ("first\n", file.ReadString(buffer, sizeof buffer));  // keeps the line feed
    EXPECT_STREQ("second\n", file.ReadString(buffer, sizeof buffer)); // \r\n becomes \n
    EXPECT_STREQ("\n", file.ReadString(buffer, sizeof buffer));
    EXPECT_STREQ("last wi", file.ReadString(buffer, sizeof buffer)); // cut at nMax - 1
    EXPECT_STREQ("thout e", file.ReadString(buffer, sizeof buffer));
    EXPECT_STREQ("nd", file.ReadString(buffer, sizeof buffer));
    EXPECT_EQ(nullptr, file.ReadString(buffer, sizeof buffer));
}

// Mixes line reads with plain reads, writes and seeks on one object. Each must work from the
// position the caller sees, not from how far the file was read ahead to find a line end.
TEST(AfxStdioFile, PositionsAccountForTheReadAhead)
{
    ScratchFolder folder;
    std::string path = folder.File("mixed.txt");
    WriteText(path, "one\ntwo\nthree\n");
    CStdioFile file(path.c_str(), CFile::modeReadWrite);
    CString line;
    ASSERT_TRUE(file.ReadString(line));
    // "one\n" is 4 bytes, however much was taken in to find its line feed.
    EXPECT_EQ(4u, file.GetPosition());
    char bytes[3] = {};
    EXPECT_EQ(3u, file.Read(bytes, 3)); // a plain read continues where the line ended
    EXPECT_EQ(0, std::memcmp(bytes, "two", 3));
    // The position is 4 + 3 = 7, so this replaces the line feed after "two" and moves on to 8,
    // where "three" begins.
    file.Write("!", 1); // and a write lands there too
    EXPECT_EQ(8u, file.GetPosition());
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_STREQ("three", line);
    file.Seek(0, CFile::begin);
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_STREQ("one", line);
    file.Close();
    // The write replaced one byte, so the length is the same and two lines have become one.
    EXPECT_EQ("one\ntwo!three\n", ReadText(path));
}

TEST(AfxMemFile, GrowsSeeksAndRoundTrips)
{
    // The argument is the growth step, so the 1000-byte write below has to go well beyond it.
    CMemFile file(16);
    std::string text(1000, '\0');
    // The pattern repeats every 26 bytes, which is no multiple of 16, so a block lost or copied to
    // the wrong place would show.
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + i % 26);
    file.Write(text.data(), static_cast<UINT>(text.size()));
    EXPECT_EQ(1000u, file.GetLength());
    EXPECT_EQ(1000u, file.GetPosition());
    file.SeekToBegin();
    std::string back(1000, '\0');
    // Asks for more than the file holds; back has room for 1000, so the read must stop at the end.
    EXPECT_EQ(1000u, file.Read(back.data(), 2000));
    EXPECT_EQ(text, back);
    EXPECT_EQ(0u, file.Read(back.data(), 1));

    EXPECT_EQ(1010u, file.Seek(10, CFile::current)); // past the end
    file.Write("z", 1);
    EXPECT_EQ(1011u, file.GetLength());
    // The seek alone stored nothing; the write at 1010 filled 1000 to 1009 with zeros, so 11 bytes
    // follow from here.
    file.Seek(1000, CFile::begin);
    char gap[11];
    EXPECT_EQ(11u, file.Read(gap, sizeof gap));
    EXPECT_EQ(0, std::memcmp(gap, "\0\0\0\0\0\0\0\0\0\0z", 11));

    file.SetLength(3);
    EXPECT_EQ(3u, file.GetLength());
    EXPECT_EQ(3u, file.GetPosition());
    // With a length of 3, four back from the end would be -1.
    EXPECT_EQ(FileExceptionCause([&] { file.Seek(-4, CFile::end); }), CFileException::badSeek);

    file.SeekToBegin();
    file.SetLength(16);
    // Detach hands the block to the caller, who must free it, and leaves the file empty. The first
    // three bytes have survived both the cut to 3 and the growth to 16.
    BYTE* own = file.Detach();
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(0, std::memcmp(own, "abc", 3));
    EXPECT_EQ(0u, file.GetLength());
    std::free(own);
}

// Covers two kinds of attached block: one that is itself the whole file and can never grow, and
// one that is just starting room. They differ in whether Detach returns the caller's own array.
TEST(AfxMemFile, AttachedBlocks)
{
    BYTE fixed[8] = {'f', 'i', 'x', 'e', 'd', '!', '!', '!'};
    {
        CMemFile file(fixed, sizeof fixed); // no growth: the block is the file
        EXPECT_EQ(8u, file.GetLength());
        char read[5] = {};
        file.Read(read, 5);
        EXPECT_EQ(0, std::memcmp(read, "fixed", 5));
        file.SeekToBegin();
        file.Write("FIX", 3);
        // Writes go straight into the caller's array, not into a copy.
        EXPECT_EQ('F', fixed[0]);
        file.SeekToEnd();
        try {
            // The position is at the end, 8 of 8, so even one byte would need growth.
            file.Write("x", 1);
            ADD_FAILURE() << "a fixed block cannot grow";
        } catch (CMemoryException* exception) {
            exception->Delete();
        }
        // The same array comes back. It lives on the stack and must not be freed.
        EXPECT_EQ(fixed, file.Detach());
    }

    BYTE start[4] = {1, 2, 3, 4};
    CMemFile file;
    file.Attach(start, sizeof start, 8); // growable: starts empty, grows into its own block
    EXPECT_EQ(0u, file.GetLength());
    file.Write("ab", 2);
    EXPECT_EQ('a', start[0]);
    // The first two bytes fit the 4-byte array; 2 + 6 = 8 do not, so the contents move to a new
    // block.
    file.Write("cdefgh", 6);
    BYTE* grown = file.Detach();
    ASSERT_NE(nullptr, grown);
    EXPECT_NE(start, grown);
    EXPECT_EQ(0, std::memcmp(grown, "abcdefgh", 8));
    // The array keeps the "ab" written before the move, and its last two bytes are still 3 and 4.
    EXPECT_EQ(0, std::memcmp(start, "ab\3\4", 4)); // the caller's block is left as it was
    // The grown block belongs to the caller after Detach and is freed here; the starting array
    // never is.
    std::free(grown);

    try {
        file.Open("x", CFile::modeRead);
        ADD_FAILURE() << "a memory file has no name to open";
    } catch (CNotSupportedException* exception) {
        exception->Delete();
    }
}
