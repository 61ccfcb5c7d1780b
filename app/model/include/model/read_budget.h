#pragma once
// The memory one read may take for the frames, images and masks it makes. Every reader of a file
// or a clipboard payload charges the budget with what a frame's blocks will take before it
// allocates them, so a file that declares more than the machine can hold is refused with
// VE_READ_BUDGET_EXCEEDED instead of being allocated until memory runs out.
//
// One budget serves one read: a reader makes it (from the process's setting) at the start and
// hands it to the readers it calls for embedded parts, so a nested read counts against the same
// limit.

#include <veloq_error.h>

#include <cstdint>

class CReadBudget
{
  public:
    // A budget of the process's setting (GetReadBudgetLimit()), nothing charged.
    CReadBudget();
    // A budget of limit bytes (0 gives the setting), nothing charged.
    explicit CReadBudget(uint64_t limit);

    // Counts bytes when they fit in what is left: VE_SUCCESS; else VE_READ_BUDGET_EXCEEDED and
    // nothing counted.
    VeloqErrorCode Charge(uint64_t bytes);
    // A DIB of width x height at bitsPerPixel (rows padded to 32 bits), its header and a table of
    // 256 entries, plus, with masks > 0, as many 8-bit masks of the same size. Overflow-safe.
    VeloqErrorCode ChargeImage(uint64_t width, uint64_t height, unsigned bitsPerPixel,
                               unsigned masks = 0);
    // Gives back bytes charged for blocks a reader released again (never below zero).
    void Refund(uint64_t bytes);

    uint64_t GetLimit() const { return m_limit; }
    uint64_t GetUsed() const { return m_used; }
    uint64_t GetRemaining() const { return m_limit - m_used; }

    // The bytes ChargeImage counts for one such image (saturating at UINT64_MAX).
    static uint64_t ImageBytes(uint64_t width, uint64_t height, unsigned bitsPerPixel,
                               unsigned masks = 0);

  private:
    uint64_t m_limit;
    uint64_t m_used = 0;
};

// The default limit: half of the machine's physical memory, and never more than half of the
// address space the process may use.
uint64_t DefaultReadBudgetLimit();
// The process's setting, which every new budget starts from: the default until set.
uint64_t GetReadBudgetLimit();
// Sets the limit of the budgets made from now on; 0 restores the default. Thread-safe.
void SetReadBudgetLimit(uint64_t bytes);
