#pragma once
// Which entries of the handle table are in use. A summary bit per word of entries lets the lowest
// free entry and the nearest used one be found in a few word reads, whatever the table's size.

#include <cstdint>
#include <vector>

namespace kinemo::palisk {

class IndexBitmap
{
  public:
    // Covers indexes 1..count; indexes added are free, indexes removed must be free.
    void Resize(uint32_t count);
    void Clear();

    void SetUsed(uint32_t index);
    void SetFree(uint32_t index);
    bool IsUsed(uint32_t index) const;

    // Each answers 0 when there is no such index.
    uint32_t LowestFree() const;
    uint32_t HighestUsedBelow(uint32_t index) const;
    uint32_t LowestUsedFrom(uint32_t index) const;

    uint32_t Count() const { return m_count; }

  private:
    void UpdateSummary(uint32_t word);
    uint64_t FreeBits(uint32_t word) const;

    std::vector<uint64_t> m_used;    // bit b of word w: index w * 64 + b + 1 is in use
    std::vector<uint64_t> m_hasFree; // bit of word w: word w has a free index
    std::vector<uint64_t> m_hasUsed; // bit of word w: word w has a used index
    uint32_t m_count = 0;
};

} // namespace kinemo::palisk
