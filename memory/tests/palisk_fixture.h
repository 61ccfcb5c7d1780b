#pragma once
// What every Palisk test shares: hooks that record what reaches them, and a fixture that starts
// each test on a freshly initialised library and shuts it down with the leak report, so that the
// one process-wide instance is always left uninitialised and without hooks.

#include <palisk.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace palisk_test {

struct Diagnostic
{
    std::string text;
    std::string file;
    long line;
    int severity;
};

// The records of the installed hooks; the library calls them under its lock.
std::vector<Diagnostic>& Reports();
int& Breaks();
void InstallCaptureHooks();
void RemoveCaptureHooks();

// Problems (severity 1) recorded so far.
std::vector<Diagnostic> Problems();

inline MemoryHandle Alloc(unsigned flags, unsigned long size)
{
    return PLK_GlobalAlloc(flags, size, __FILE__, __LINE__);
}

inline void* Lock(MemoryHandle handle)
{
    return PLK_GlobalLock(handle, __FILE__, __LINE__);
}

inline bool Unlock(MemoryHandle handle)
{
    return PLK_GlobalUnlock(handle, __FILE__, __LINE__);
}

inline MemoryHandle Free(MemoryHandle handle)
{
    return PLK_GlobalFree(handle, __FILE__, __LINE__);
}

inline uintptr_t Index(MemoryHandle handle)
{
    return reinterpret_cast<uintptr_t>(handle);
}

inline MemoryHandle HandleAt(uintptr_t index)
{
    return reinterpret_cast<MemoryHandle>(index);
}

unsigned long Capacity();
unsigned long HighestIndex();
int LiveCount();
unsigned long LiveBytes();

class PaliskTest : public testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // Shuts the library down and starts it again with other settings.
    void Restart(unsigned long threshold, int traceLevel = 0);
    void ClearRecords();
};

} // namespace palisk_test
