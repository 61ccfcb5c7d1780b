#pragma once
// The byte counts a frame set, its frames, their canvases and layers and the vector objects
// report about themselves: object bytes, handle bytes and two counts that picture objects fill.

#include <cstdint>

class CMemoryUseRecord
{
  public:
    CMemoryUseRecord() = default;

    void Reset()
    {
        m_nObjectBytes = 0;
        m_nHandleBytes = 0;
        m_nPictureBytes = 0;
        m_nPictureHandleBytes = 0;
    }
    // Counter by counter; the counters wrap as 32-bit values do.
    void Add(const CMemoryUseRecord& other)
    {
        m_nObjectBytes += other.m_nObjectBytes;
        m_nHandleBytes += other.m_nHandleBytes;
        m_nPictureBytes += other.m_nPictureBytes;
        m_nPictureHandleBytes += other.m_nPictureHandleBytes;
    }
    // The sum of the four counters, in 64 bits so that a large animation does not wrap.
    uint64_t GetTotal() const
    {
        return uint64_t{m_nObjectBytes} + m_nHandleBytes + m_nPictureBytes + m_nPictureHandleBytes;
    }

    void AddObjectBytes(uint64_t bytes) { m_nObjectBytes += static_cast<uint32_t>(bytes); }
    void AddHandleBytes(uint64_t bytes) { m_nHandleBytes += static_cast<uint32_t>(bytes); }

    // Object bytes, handle bytes, and the two counts of picture objects (second and fourth).
    uint32_t m_nObjectBytes = 0;
    uint32_t m_nHandleBytes = 0;
    uint32_t m_nPictureBytes = 0;
    uint32_t m_nPictureHandleBytes = 0;
};
