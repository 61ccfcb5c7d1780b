/*
 * Answers the memory status from sysconf, sysinfo, the address-space limit and the process's own
 * statm. The caller must set dwLength before the call. Physical memory and swap are added up for
 * the page-file figures, while the virtual figures come from the two helpers. Sources that fail
 * count as zero or leave the default limit in force.
 */
#include <winbase.h>

#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

// What a 64-bit process can address in its user half (47 bits on x86-64 and AArch64).
constexpr uint64_t kUserAddressSpace = uint64_t(1) << 47;

uint64_t address_space_limit()
{
    uint64_t space = sizeof(void*) >= 8 ? kUserAddressSpace : uint64_t(3) << 30;
    struct rlimit limit
    {
    };
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        space = std::min<uint64_t>(space, limit.rlim_cur);
    return space;
}

// The address space the process maps now, from its own status.
uint64_t address_space_used()
{
    // The first number in statm is the total mapped size in pages; it stays 0 if it cannot be
    // read.
    long pages = 0;
    FILE* statm = fopen("/proc/self/statm", "re");
    if (statm) {
        if (fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        fclose(statm);
    }
    return uint64_t(std::max(pages, 0L)) * uint64_t(sysconf(_SC_PAGESIZE));
}

} // namespace

extern "C" BOOL WINAPI GlobalMemoryStatusEx(LPMEMORYSTATUSEX status)
{
    if (status == nullptr || status->dwLength != sizeof(MEMORYSTATUSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const uint64_t page = uint64_t(std::max(sysconf(_SC_PAGESIZE), 1L));
    const uint64_t totalPhys = uint64_t(std::max(sysconf(_SC_PHYS_PAGES), 0L)) * page;
    const uint64_t availPhys = uint64_t(std::max(sysconf(_SC_AVPHYS_PAGES), 0L)) * page;
    uint64_t totalSwap = 0;
    uint64_t freeSwap = 0;
    struct sysinfo info
    {
    };
    if (sysinfo(&info) == 0) {
        // sysinfo counts in units of mem_unit bytes; widening first keeps the product in 64 bits.
        totalSwap = uint64_t(info.totalswap) * info.mem_unit;
        freeSwap = uint64_t(info.freeswap) * info.mem_unit;
    }
    const uint64_t space = address_space_limit();
    // Capped so that space - used below cannot wrap around.
    const uint64_t used = std::min(address_space_used(), space);

    // With 16 GiB in total and 4 available this gives 12 * 100 / 16 = 75.
    status->dwMemoryLoad =
        totalPhys == 0 ? 0 : DWORD((totalPhys - std::min(availPhys, totalPhys)) * 100 / totalPhys);
    status->ullTotalPhys = totalPhys;
    status->ullAvailPhys = availPhys;
    status->ullTotalPageFile = totalPhys + totalSwap;
    status->ullAvailPageFile = availPhys + freeSwap;
    status->ullTotalVirtual = space;
    status->ullAvailVirtual = space - used;
    status->ullAvailExtendedVirtual = 0;
    return TRUE;
}
