/*
 * Checks file mappings from creation through views to closing, and the errors for files that
 * cannot back one. The first test follows one temporary file through two mappings, using a byte
 * pattern to show that data reaches the file and that offsets are honoured. The second covers an
 * empty file, a read-only handle and a closed one.
 */
#include <windows.h>

#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

HANDLE OpenReadWrite(const std::string& path)
{
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

unsigned char Pattern(size_t i)
{
    // The value repeats every 256 bytes, so neighbouring offsets differ: Pattern(0) is 3 and
    // Pattern(5001) is 194. A view that wrongly began at its page start, 4096, would show 3 and be
    // caught.
    return static_cast<unsigned char>(i * 7 + 3);
}

} // namespace

// The way the memory-handle library keeps a large block in a temporary file.
TEST(FileMapping, ContentsSurviveUnmappingAndRemapping)
{
    ScratchFolder folder;
    char name[MAX_PATH];
    // With 0 as the unique number the call also creates the file, so the open below finds it there
    // and empty.
    ASSERT_NE(GetTempFileNameA(folder.Path().c_str(), "plk", 0, name), 0u);
    HANDLE file = OpenReadWrite(name);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    constexpr DWORD kSize = 100000; // not a whole number of pages

    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, kSize, nullptr);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(GetFileSize(file, nullptr), kSize); // the empty file grew to the mapping
    auto* view = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, kSize));
    ASSERT_NE(view, nullptr);
    for (size_t i = 0; i < kSize; ++i)
        ASSERT_EQ(view[i], 0) << i;
    for (size_t i = 0; i < kSize; ++i)
        view[i] = Pattern(i);
    ASSERT_TRUE(UnmapViewOfFile(view));
    // The address was released just above, so a second unmap must fail and not touch anything
    // else.
    EXPECT_FALSE(UnmapViewOfFile(view));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));

    view = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, kSize));
    ASSERT_NE(view, nullptr);
    for (size_t i = 0; i < kSize; ++i)
        ASSERT_EQ(view[i], Pattern(i)) << i;
    // A view stays usable after its mapping and its file are closed.
    EXPECT_TRUE(CloseHandle(mapping));
    EXPECT_TRUE(CloseHandle(file));
    // This write happens with both handles closed; the ReadFile near the end looks for it in the
    // file.
    view[0] = 0xAB;
    ASSERT_TRUE(UnmapViewOfFile(view));

    // A new mapping of the whole file (size 0) and a view at an offset inside a page.
    file = OpenReadWrite(name);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    auto* part = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 5001, 300));
    ASSERT_NE(part, nullptr);
    for (size_t i = 0; i < 300; ++i)
        ASSERT_EQ(part[i], Pattern(5001 + i)) << i;
    ASSERT_TRUE(UnmapViewOfFile(part));
    // 99990 + 11 is 100001, one byte more than the file holds.
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, kSize - 10, 11), nullptr); // past the end
    CloseHandle(mapping);

    unsigned char first = 0;
    DWORD done = 0;
    // Mapping and viewing do not move the file position, so this read starts at byte 0.
    ASSERT_TRUE(ReadFile(file, &first, 1, &done, nullptr));
    EXPECT_EQ(first, 0xAB);
    CloseHandle(file);
    EXPECT_TRUE(DeleteFileA(name));
}

TEST(FileMapping, RefusesWhatTheFileDoesNotAllow)
{
    ScratchFolder folder;
    std::string path = folder.File("empty.bin");
    HANDLE file = OpenReadWrite(path);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_INVALID)); // empty and no size
    CloseHandle(file);

    HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // A writable mapping needs a handle with write access; the explicit size of 10 rules out the
    // empty-file error.
    EXPECT_EQ(CreateFileMappingA(reader, nullptr, PAGE_READWRITE, 0, 10, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(reader);
    EXPECT_EQ(CreateFileMappingA(reader, nullptr, PAGE_READWRITE, 0, 10, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}
