#pragma once
// What the model's tests share: Palisk started once, a record of the library's lock and unlock
// calls and its complaints, and small DIB builders on top of the imaging core's test helpers.

#include <test_dibs.h>

#include <palisk.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace model_test {

using test_dibs::BlockBytes;
using test_dibs::DibSpec;
using test_dibs::FreeBlock;
using test_dibs::LiveBlocks;
using test_dibs::MakeDib;

struct LibraryCall
{
    std::string text;
    std::string file;
    long line;
    int severity;
};

inline std::vector<LibraryCall>& RecordedCalls()
{
    static std::vector<LibraryCall> calls;
    return calls;
}

inline void RecordCall(const char* text, const char* file, long line, int severity)
{
    RecordedCalls().push_back({text ? text : "", file ? file : "", line, severity});
}

// Records every lock, unlock and complaint of the library while it exists.
class LibraryTrace
{
  public:
    LibraryTrace()
    {
        RecordedCalls().clear();
        m_previous = PLK_SetReportHook(RecordCall);
        PLK_SetTrace(2, 1);
    }
    ~LibraryTrace()
    {
        PLK_SetTrace(0, 1);
        PLK_SetReportHook(m_previous);
    }
    LibraryTrace(const LibraryTrace&) = delete;
    LibraryTrace& operator=(const LibraryTrace&) = delete;

    // Library calls of one kind ("locked" or "unlocked") on a block.
    static int Count(const char* what, MemoryHandle handle)
    {
        char prefix[64];
        std::snprintf(prefix, sizeof prefix, "Palisk: %s block %lu,", what,
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(handle)));
        int count = 0;
        for (const LibraryCall& call : RecordedCalls()) {
            if (call.text.rfind(prefix, 0) == 0)
                ++count;
        }
        return count;
    }
    static int Locks(MemoryHandle handle) { return Count("locked", handle); }
    static int Unlocks(MemoryHandle handle) { return Count("unlocked", handle); }
    static std::vector<LibraryCall> Problems()
    {
        std::vector<LibraryCall> problems;
        for (const LibraryCall& call : RecordedCalls()) {
            if (call.severity == PLK_SEVERITY_PROBLEM)
                problems.push_back(call);
        }
        return problems;
    }

  private:
    PLK_ReportHook m_previous = nullptr;
};

// Palisk started, and every test ends with the blocks it began with.
class ModelTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        test_dibs::EnsurePalisk();
        m_baseline = LiveBlocks();
    }
    void TearDown() override { EXPECT_EQ(LiveBlocks(), m_baseline) << "blocks left behind"; }

  private:
    int m_baseline = 0;
};

// A block of size bytes, zero-filled.
inline MemoryHandle PlainBlock(unsigned long size)
{
    return PLK_GlobalAlloc(0x0042, size, test_dibs::kTestUnit, __LINE__);
}

// The block's library lock count, read by one more lock and unlock.
inline bool IsLockedInLibrary(MemoryHandle handle)
{
    return !test_dibs::IsUnlocked(handle);
}

// A pixel of any depth: test_dibs::PixelAt, and for 16 and 32 bits the little-endian value.
inline uint32_t PixelValue(const std::vector<uint8_t>& bytes, int64_t x, int64_t y)
{
    BITMAPINFOHEADER header = test_dibs::HeaderOf(bytes);
    if (header.biBitCount != 16 && header.biBitCount != 32)
        return test_dibs::PixelAt(bytes, x, y);
    int64_t row = header.biHeight - 1 - y;
    const uint8_t* line = bytes.data() + test_dibs::PixelOffsetOf(header) +
                          row * test_dibs::StrideOf(header.biWidth, header.biBitCount);
    int size = header.biBitCount / 8;
    uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= uint32_t{line[size * x + i]} << (8 * i);
    return value;
}

// Fills the rows of a 16- or 32-bit image (which test_dibs does not write) with noise.
inline void FillWideRows(std::vector<uint8_t>& bytes, uint32_t salt)
{
    BITMAPINFOHEADER header = test_dibs::HeaderOf(bytes);
    if (header.biBitCount != 16 && header.biBitCount != 32)
        return;
    for (size_t i = test_dibs::PixelOffsetOf(header); i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(test_dibs::Noise(static_cast<int64_t>(i), 0, salt));
}

inline std::vector<RGBQUAD> Colours(int count, uint32_t salt = 0)
{
    std::vector<RGBQUAD> colours(count);
    for (int i = 0; i < count; ++i) {
        uint32_t noise = test_dibs::Noise(i, 0, salt);
        colours[i] = {static_cast<BYTE>(noise), static_cast<BYTE>(noise >> 8),
                      static_cast<BYTE>(noise >> 16), 0};
    }
    return colours;
}

} // namespace model_test
