#pragma once
// The reporting protocol that every routine taking a StatusControlBlock follows: a start report
// (position 0 of 100), one report per unit of work (the position set to the unit, the total to
// the number of units; a non-zero answer stops the routine) and an end report (position = total).
// Nothing is touched when the block is null or has no callback.

#include <vdibcore/status_control_block.h>

#include <cstdint>

class ProgressReporter
{
  public:
    explicit ProgressReporter(StatusControlBlock* block)
        : m_block(block != nullptr && block->m_pfnProgress != nullptr ? block : nullptr)
    {
    }

    bool Active() const { return m_block != nullptr; }

    // Position 0, total 100; the answer is not looked at.
    void ReportStart()
    {
        if (m_block) {
            m_block->m_nPosition = 0;
            m_block->m_nTotal = 100;
            m_block->m_pfnProgress(m_block);
        }
    }

    void SetTotal(int32_t units)
    {
        if (m_block)
            m_block->m_nTotal = units;
    }

    // True when the callback asks the routine to stop.
    bool ReportUnit(int32_t position)
    {
        if (!m_block)
            return false;
        m_block->m_nPosition = position;
        return m_block->m_pfnProgress(m_block) != 0;
    }

    // Position = total; the answer is not looked at.
    void ReportEnd()
    {
        if (m_block) {
            m_block->m_nPosition = m_block->m_nTotal;
            m_block->m_pfnProgress(m_block);
        }
    }

  private:
    StatusControlBlock* m_block;
};
