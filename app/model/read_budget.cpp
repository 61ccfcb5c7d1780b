/*
 * Counts bytes against a limit and refuses a charge that would pass it. A budget fixes its limit
 * when it is built, from its argument or from a process-wide setting with a default based on
 * memory, so later changes of the setting reach only new budgets. ChargeImage works out an image's
 * size first and then goes through Charge.
 */
#include <model/read_budget.h>

#include <winbase.h>

#include <algorithm>
#include <atomic>
#include <limits>

namespace {

constexpr uint64_t kUnlimited = std::numeric_limits<uint64_t>::max();
// Without a memory status the budget still stops the worst files.
constexpr uint64_t kFallbackLimit = uint64_t(1) << 30;
// The 40-byte header plus a full table of 256 four-byte colours, counted at every depth.
constexpr uint64_t kDibOverhead = 40 + 256 * 4;

// Zero means "not set", so storing 0 brings back the default.
std::atomic<uint64_t> g_setting{0};

} // namespace

CReadBudget::CReadBudget() : m_limit(GetReadBudgetLimit()) {}

CReadBudget::CReadBudget(uint64_t limit) : m_limit(limit != 0 ? limit : GetReadBudgetLimit()) {}

VeloqErrorCode CReadBudget::Charge(uint64_t bytes)
{
    // Written as a subtraction because m_used + bytes could wrap round; m_used stays at or below
    // m_limit, so the difference cannot.
    if (bytes > m_limit - m_used)
        return VE_READ_BUDGET_EXCEEDED;
    m_used += bytes;
    return VE_SUCCESS;
}

VeloqErrorCode CReadBudget::ChargeImage(uint64_t width, uint64_t height, unsigned bitsPerPixel,
                                        unsigned masks)
{
    return Charge(ImageBytes(width, height, bitsPerPixel, masks));
}

void CReadBudget::Refund(uint64_t bytes)
{
    // Refunding more than was charged stops at 0 instead of wrapping to a huge count.
    m_used -= std::min(bytes, m_used);
}

uint64_t CReadBudget::ImageBytes(uint64_t width, uint64_t height, unsigned bitsPerPixel,
                                 unsigned masks)
{
    // Exact in 128 bits, then saturated: a file's sizes may be anything.
    using Wide = unsigned __int128;
    // Rows are padded to four bytes: width 5 at 24 bits gives (120 + 31) / 32 * 4 = 16.
    auto rowsOf = [&](unsigned bits) { return (Wide(width) * bits + 31) / 32 * 4 * height; };
    const Wide bytes =
        rowsOf(std::max(bitsPerPixel, 1u)) + kDibOverhead + (rowsOf(8) + kDibOverhead) * masks;
    return bytes > kUnlimited ? kUnlimited : uint64_t(bytes);
}

uint64_t DefaultReadBudgetLimit()
{
    MEMORYSTATUSEX status{};
    // GlobalMemoryStatusEx fails unless the length is filled in first.
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status) || status.ullTotalPhys == 0)
        return kFallbackLimit;
    uint64_t limit = status.ullTotalPhys / 2;
    // The address space of a 32-bit process can be smaller than the physical memory.
    if (status.ullTotalVirtual != 0)
        limit = std::min(limit, status.ullTotalVirtual / 2);
    return std::max<uint64_t>(limit, 1);
}

uint64_t GetReadBudgetLimit()
{
    const uint64_t set = g_setting.load(std::memory_order_relaxed);
    return set != 0 ? set : DefaultReadBudgetLimit();
}

void SetReadBudgetLimit(uint64_t bytes)
{
    g_setting.store(bytes, std::memory_order_relaxed);
}
