/*
 * Checks GlobalMemoryStatusEx against figures from sysconf and against an address-space limit set
 * in a child process.
 */
#include <gtest/gtest.h>

#include <winbase.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(KernelMemoryStatus, RefusesAWrongLengthAndReadsTheMachine)
{
    // Zeroing leaves dwLength at 0, which is the wrong length the first call must refuse.
    MEMORYSTATUSEX status{};
    EXPECT_FALSE(GlobalMemoryStatusEx(&status));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

    status.dwLength = sizeof status;
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    EXPECT_EQ(status.ullTotalPhys, uint64_t(sysconf(_SC_PHYS_PAGES)) * page);
    EXPECT_LE(status.ullAvailPhys, status.ullTotalPhys);
    EXPECT_GE(status.ullTotalPageFile, status.ullTotalPhys);
    EXPECT_LE(status.ullAvailVirtual, status.ullTotalVirtual);
    EXPECT_LE(status.dwMemoryLoad, 100u);
}

// The address space shrinks to the process's limit, which a child sets for itself.
TEST(KernelMemoryStatus, TheAddressSpaceIsTheProcessLimit)
{
    // 64 GiB. The value is widened first, because 64 << 30 does not fit in an int.
    constexpr rlim_t kLimit = rlim_t(64) << 30;
    // The limit ends with the child, so the test process keeps its own.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit limit
        {
        };
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = kLimit;
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(2);
        MEMORYSTATUSEX status{};
        status.dwLength = sizeof status;
        // Status 0 is a match, 1 a mismatch and 2 a limit that could not be set, which skips the
        // test. _exit leaves without running the exit handlers inherited from the test process.
        _exit(GlobalMemoryStatusEx(&status) && status.ullTotalVirtual == kLimit ? 0 : 1);
    }
    int result = 0;
    ASSERT_EQ(waitpid(child, &result, 0), child);
    ASSERT_TRUE(WIFEXITED(result));
    if (WEXITSTATUS(result) == 2)
        GTEST_SKIP() << "the address-space limit cannot be set here";
    EXPECT_EQ(WEXITSTATUS(result), 0);
}

} // namespace
