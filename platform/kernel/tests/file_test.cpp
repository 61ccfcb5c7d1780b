/*
 * Checks the Win32 file calls against real files: creation modes, access and sharing, seeking,
 * moving, path handling, handle checks, and pipes and devices. The tests make their files in a
 * ScratchFolder and often inspect the outcome by another route, through std::filesystem, the two
 * text helpers or POSIX calls, so that the layer is not used to confirm itself. After a call that
 * should fail they usually read the last-error straight away, since a later call may overwrite it.
 */
#include <windows.h>

#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void WriteText(const std::string& path, const std::string& text)
{
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // the caller goes on. Existing contents are replaced.
    std::ofstream(path, std::ios::binary) << text;
}

// A missing file reads as an empty string here, so callers that care about the difference must
// test for existence separately.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(File, CreationModes)
{
    struct Case
    {
        const char* name;
        DWORD creation;
        bool existsBefore;
        bool opens;
        // Expected even when the open succeeds: CREATE_ALWAYS and OPEN_ALWAYS report
        // ERROR_ALREADY_EXISTS along with a valid handle if the file was there.
        DWORD lastError;
        const char* contentsAfter; // null: no file
    };
    const Case cases[] = {
        {"CREATE_NEW, missing", CREATE_NEW, false, true, NO_ERROR, ""},
        {"CREATE_NEW, existing", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {"CREATE_ALWAYS, missing", CREATE_ALWAYS, false, true, NO_ERROR, ""},
        {"CREATE_ALWAYS, existing", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {"OPEN_EXISTING, missing", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {"OPEN_EXISTING, existing", OPEN_EXISTING, true, true, NO_ERROR, "old"},
        {"OPEN_ALWAYS, missing", OPEN_ALWAYS, false, true, NO_ERROR, ""},
        {"OPEN_ALWAYS, existing", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {"TRUNCATE_EXISTING, missing", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND,
         nullptr},
        {"TRUNCATE_EXISTING, existing", TRUNCATE_EXISTING, true, true, NO_ERROR, ""},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = folder.File("file.bin");
        // The rows share one path, so what the previous row left behind is removed before the
        // starting state is set up.
        fs::remove(path);
        if (c.existsBefore)
            WriteText(path, "old");
        // A value that no row expects, so that a row with NO_ERROR passes only if the open itself
        // cleared the last-error.
        SetLastError(12345);
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  c.creation, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens);
        EXPECT_EQ(GetLastError(), c.lastError);
        if (file != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(file));
        }
        // Needed besides the text comparison, because an empty file and a missing one look the
        // same to ReadText. It also shows that a failed open created nothing.
        EXPECT_EQ(fs::exists(path), c.contentsAfter != nullptr);
        if (c.contentsAfter) {
            EXPECT_EQ(ReadText(path), c.contentsAfter);
        }
    }
}

TEST(File, MissingFolderIsAPathError)
{
    ScratchFolder folder;
    // Here the parent folder is missing, which has its own error, distinct from
    // ERROR_FILE_NOT_FOUND for a missing file in an existing folder.
    std::string path = folder.File("no-such-folder/file.bin");
    EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(
        CreateFileA(folder.Path().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
        INVALID_HANDLE_VALUE); // a folder is not a file
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(File, ReadWriteSeekAndSize)
{
    ScratchFolder folder;
    std::string path = folder.File("data.bin");
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);

    DWORD done = 0;
    ASSERT_TRUE(WriteFile(file, "0123456789", 10, &done, nullptr));
    EXPECT_EQ(done, 10u);
    // Starts at a wrong value so that the check below proves the call stored the high half.
    DWORD high = 77;
    EXPECT_EQ(GetFileSize(file, &high), 10u);
    EXPECT_EQ(high, 0u);

    // The write left the position at 10, so the read needs this seek to find anything.
    EXPECT_EQ(SetFilePointer(file, 3, nullptr, FILE_BEGIN), 3u);
    char buffer[16] = {};
    ASSERT_TRUE(ReadFile(file, buffer, 4, &done, nullptr));
    EXPECT_EQ(done, 4u);
    EXPECT_EQ(std::string(buffer, 4), "3456");
    // The read of 4 bytes from 3 ended at 7, and 7 - 2 is 5.
    EXPECT_EQ(SetFilePointer(file, -2, nullptr, FILE_CURRENT), 5u);
    EXPECT_EQ(SetFilePointer(file, -1, nullptr, FILE_END), 9u);
    // The position is 9 of 10, so a request for 16 bytes succeeds with the single byte that is
    // left.
    ASSERT_TRUE(ReadFile(file, buffer, 16, &done, nullptr));
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(buffer[0], '9');
    ASSERT_TRUE(ReadFile(file, buffer, 16, &done, nullptr)); // at the end: success, nothing
    EXPECT_EQ(done, 0u);

    // 10 - 11 would be position -1. The move is refused, and the last-error tells why.
    EXPECT_EQ(SetFilePointer(file, -11, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));

    // Past the end and a 64-bit position through the high half.
    LONG positionHigh = 1;
    // The two halves form 1 * 2^32 + 5. The low half is returned and the high half comes back
    // through the pointer.
    EXPECT_EQ(SetFilePointer(file, 5, &positionHigh, FILE_BEGIN), 5u);
    EXPECT_EQ(positionHigh, 1);
    // The last-error still held ERROR_NEGATIVE_SEEK, so success has to clear it. Callers depend on
    // that, because a valid low half can equal INVALID_SET_FILE_POINTER.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
    EXPECT_EQ(SetFilePointer(file, 20, nullptr, FILE_BEGIN), 20u);
    ASSERT_TRUE(WriteFile(file, "x", 1, &done, nullptr));
    // One byte written at 20 makes the size 21. The earlier seek beyond 4 GB did not grow the
    // file, as only writing does.
    EXPECT_EQ(GetFileSize(file, nullptr), 21u);
    EXPECT_TRUE(CloseHandle(file));
    std::string contents = ReadText(path);
    EXPECT_EQ(contents.substr(0, 10), "0123456789");
    // Bytes 10 to 19 were skipped over and must read as zeros.
    EXPECT_EQ(contents.substr(10, 10), std::string(10, '\0'));
}

TEST(File, AccessIsCheckedPerHandle)
{
    ScratchFolder folder;
    std::string path = folder.File("data.bin");
    WriteText(path, "abc");
    HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                TRUNCATE_EXISTING, 0, nullptr);
    EXPECT_EQ(reader, INVALID_HANDLE_VALUE); // truncating needs write access
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // Starts at nonzero so that the check below shows a refused write resets the count.
    DWORD done = 9;
    EXPECT_FALSE(WriteFile(reader, "x", 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(done, 0u);
    CloseHandle(reader);

    // No access at all: an existence probe.
    HANDLE probe = CreateFileA(path.c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(probe, INVALID_HANDLE_VALUE);
    // Still 3 bytes, so the refused TRUNCATE_EXISTING above did not empty the file. The size is
    // available even without read access.
    EXPECT_EQ(GetFileSize(probe, nullptr), 3u);
    char byte;
    EXPECT_FALSE(ReadFile(probe, &byte, 1, &done, nullptr));
    CloseHandle(probe);
}

TEST(File, ShareModesAreEnforcedWithinTheProcess)
{
    ScratchFolder folder;
    std::string path = folder.File("shared.bin");
    WriteText(path, "abc");
    // Share modes work both ways: a new open must be allowed by the handles already open, and its
    // own share mode must allow the access they hold.
    auto open = [&](DWORD access, DWORD share) {
        return CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
    };

    HANDLE exclusive = open(GENERIC_READ | GENERIC_WRITE, 0);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    // The new open is willing to share, but the first handle shares nothing, and that is enough to
    // refuse it.
    EXPECT_EQ(open(GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    HANDLE probe = open(0, FILE_SHARE_READ); // no data access: no conflict
    EXPECT_NE(probe, INVALID_HANDLE_VALUE);
    CloseHandle(probe);
    // Deleting counts as an access too, and the open handle does not grant FILE_SHARE_DELETE.
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(exclusive);

    HANDLE reader = open(GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    HANDLE secondReader = open(GENERIC_READ, FILE_SHARE_READ);
    EXPECT_NE(secondReader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(open(GENERIC_WRITE, FILE_SHARE_READ),
              INVALID_HANDLE_VALUE); // readers share no writing
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(secondReader);
    CloseHandle(reader);

    HANDLE deletable = open(GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE);
    ASSERT_NE(deletable, INVALID_HANDLE_VALUE);
    // Allowed while the handle is still open, because that handle shares deletion. The file is
    // looked for only after the handle is closed.
    EXPECT_TRUE(DeleteFileA(path.c_str()));
    CloseHandle(deletable);
    EXPECT_FALSE(fs::exists(path));
}

TEST(File, BackslashesSeparatePathComponents)
{
    ScratchFolder folder;
    // Mixes the host's forward slashes with a backslash, so the layer has to accept both in one
    // name.
    std::string windowsStyle = folder.Path().string() + "\\sub";
    ASSERT_TRUE(CreateDirectoryA(windowsStyle.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(windowsStyle.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    std::string name = windowsStyle + "\\file.txt";
    HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    // A backslash is an ordinary character in POSIX file names. Looking the file up by its
    // separate components proves that a real subfolder was used, not one file with backslashes in
    // its name.
    EXPECT_TRUE(fs::exists(folder.Path() / "sub" / "file.txt"));
    EXPECT_EQ(GetFileAttributesA(name.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesA(windowsStyle.c_str()),
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_TRUE(DeleteFileA(name.c_str()));
    EXPECT_EQ(GetFileAttributesA(name.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(DeleteFileA(name.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(File, MoveReplacesOnlyWhenAsked)
{
    ScratchFolder folder;
    std::string from = folder.File("from.txt");
    std::string to = folder.File("to.txt");
    WriteText(from, "new");
    WriteText(to, "old");
    // Without the replace flag an existing target stops the move, and both files must stay as they
    // were.
    EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(ReadText(to), "old");
    EXPECT_TRUE(fs::exists(from));

    EXPECT_TRUE(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadText(to), "new");
    EXPECT_FALSE(fs::exists(from));

    std::string third = folder.File("third.txt");
    EXPECT_TRUE(MoveFileExA(to.c_str(), third.c_str(), 0));
    EXPECT_EQ(ReadText(third), "new");
    // The source was moved away just above. The replace flag does not excuse a missing source.
    EXPECT_FALSE(MoveFileExA(to.c_str(), third.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(File, FullPathName)
{
    struct Case
    {
        const char* name;
        const char* full;
        const char* filePart; // null: none
    };
    // The names need not exist, as the result is worked out from the text. In the first row ".."
    // removes "b" and "." disappears; in the third ".." at the root stays at the root. A trailing
    // separator is kept and means there is no file part.
    const Case cases[] = {
        {"/a/b/../c/./d.txt", "/a/c/d.txt", "d.txt"},
        {"\\a\\b\\", "/a/b/", nullptr},
        {"/../x", "/x", "x"},
        {"/", "/", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[MAX_PATH];
        LPSTR filePart = nullptr;
        DWORD length = GetFullPathNameA(c.name, MAX_PATH, buffer, &filePart);
        EXPECT_EQ(std::string(buffer), c.full);
        // On success the length leaves out the terminator, while the too-small answer at the end
        // of this test includes it.
        EXPECT_EQ(length, std::string(c.full).size());
        if (c.filePart) {
            EXPECT_STREQ(filePart, c.filePart);
        } else {
            EXPECT_EQ(filePart, nullptr);
        }
    }
    char buffer[MAX_PATH];
    DWORD length = GetFullPathNameA("relative.txt", MAX_PATH, buffer, nullptr);
    // A relative name is completed with the process's current folder, so this expectation is
    // computed at run time.
    EXPECT_EQ(std::string(buffer), (fs::current_path() / "relative.txt").string());
    char tiny[4];
    EXPECT_EQ(GetFullPathNameA("relative.txt", sizeof tiny, tiny, nullptr), length + 1);
}

TEST(File, CloseHandleRefusesWhatIsNoKernelHandle)
{
    ScratchFolder folder;
    std::string path = folder.File("once.bin");
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(file));
    // Nothing was opened in between, so the old value cannot have been given to a new handle.
    EXPECT_FALSE(CloseHandle(file)); // twice
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 4);
    EXPECT_FALSE(CloseHandle(memory)); // a memory handle is not a kernel handle
    // The refused CloseHandle must leave the block intact, so its size is still 4 and it can be
    // freed properly.
    EXPECT_EQ(GlobalSize(memory), 4u);
    GlobalFree(memory);
    DWORD done;
    // The closed handle is refused for writing as well, not only for a second close.
    EXPECT_FALSE(WriteFile(file, "x", 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// A FIFO without a writer would block an ordinary open for ever; folders and devices are no files
// either. Each is refused at once, for reading and for writing, and the last-error says so.
TEST(File, WhatIsNotARegularFileIsRefusedForReadingAtOnce)
{
    ScratchFolder folder;
    const std::string fifo = folder.File("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string paths[] = {fifo, folder.Path().string(), "/dev/null", "/dev/zero"};
    // One clock covers the refusals that follow, so an open that waits on the FIFO for a while
    // shows up in the total.
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& path : paths) {
        for (DWORD access : {DWORD(GENERIC_READ), DWORD(GENERIC_READ | GENERIC_WRITE)}) {
            // OPEN_ALWAYS is tried too because these paths exist, so it must refuse them just as
            // OPEN_EXISTING does and not create anything.
            for (DWORD creation : {DWORD(OPEN_EXISTING), DWORD(OPEN_ALWAYS)}) {
                SetLastError(0);
                HANDLE file = CreateFileA(path.c_str(), access, FILE_SHARE_READ, nullptr, creation,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
                // EXPECT is used so that the remaining paths are still tried; an unexpected handle
                // is closed below to keep it from affecting them.
                EXPECT_EQ(file, INVALID_HANDLE_VALUE) << path;
                EXPECT_NE(GetLastError(), DWORD(NO_ERROR)) << path;
                if (file != INVALID_HANDLE_VALUE)
                    CloseHandle(file);
            }
        }
    }
    // A folder is no place to write either, and a FIFO nobody reads fails the open at once.
    for (const std::string& path : {folder.Path().string(), fifo}) {
        // The FIFO has no reader at this point. POSIX makes a non-blocking open for writing fail
        // in that case, where a blocking one would wait.
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(file, INVALID_HANDLE_VALUE) << path;
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    HANDLE file = CreateFileA(fifo.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(file, INVALID_HANDLE_VALUE);
    // The loop above accepts any error; for a FIFO opened for reading this pins down the exact
    // one.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));

    // A regular file still reads and blocks as usual (the non-blocking open leaves no trace).
    const std::string plain = folder.File("plain");
    WriteText(plain, "bytes");
    file = CreateFileA(plain.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[8] = {};
    DWORD read = 0;
    // Asks for 8 bytes of a 5-byte file, so the count returned must be used to build the string.
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "bytes");
    CloseHandle(file);
}

TEST(File, AWriterWritesToADeviceWithEveryCreationRule)
{
    // CREATE_NEW is left out because the device already exists; it is checked on its own after the
    // loop.
    for (DWORD creation : {DWORD(OPEN_EXISTING), DWORD(OPEN_ALWAYS), DWORD(CREATE_ALWAYS),
                           DWORD(TRUNCATE_EXISTING)}) {
        SetLastError(0);
        HANDLE file = CreateFileA("/dev/null", GENERIC_WRITE, 0, nullptr, creation,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << creation;
        const char text[] = "discarded";
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(file, text, sizeof text, &written, nullptr)) << creation;
        // sizeof counts the terminator, so 10 bytes are written for the 9 letters.
        EXPECT_EQ(written, DWORD(sizeof text));
        EXPECT_TRUE(CloseHandle(file));
    }
    // CREATE_NEW still means a new file.
    EXPECT_EQ(CreateFileA("/dev/null", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                          nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
}

TEST(File, AWriterWritesToAPipeAndSurvivesItsReaderGoing)
{
    ScratchFolder folder;
    const std::string fifo = folder.File("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reader has to be open first, because a writer without one is refused. O_NONBLOCK lets
    // this open return although there is no writer yet.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    HANDLE file = CreateFileA(fifo.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const std::string text = "through the pipe";
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
    EXPECT_EQ(written, DWORD(text.size()));
    char buffer[32] = {};
    // The pipe buffers the 16 bytes, so one thread can write and then read them without a
    // deadlock.
    const ssize_t got = ::read(reader, buffer, sizeof buffer);
    // read returns -1 on failure; that becomes length 0 here, so the comparison fails instead of
    // building a string of enormous size.
    EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<size_t>(got) : 0), text);

    // With the reader gone the write fails instead of ending the process.
    close(reader);
    // By default, writing to a pipe without readers raises SIGPIPE, which ends the process. The
    // layer must turn this into an ordinary failed call.
    EXPECT_FALSE(WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
    // The count still held 16 from the first write, so 0 shows that the failed call reset it.
    EXPECT_EQ(written, DWORD(0));
    EXPECT_TRUE(CloseHandle(file));
}
