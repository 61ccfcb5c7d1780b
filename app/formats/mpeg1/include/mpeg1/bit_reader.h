#pragma once
// Big-endian bit reading over one start-code unit of MPEG-1 video. Bits past the unit read as
// zeros (which end a slice, as a start code would); Overrun() tells that it happened.

#include <cstddef>
#include <cstdint>

namespace mpeg1 {

class BitReader
{
  public:
    BitReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    // The next count bits (1..24) without moving.
    uint32_t Peek(int count) const
    {
        const size_t byte = m_position >> 3;
        uint32_t word = 0;
        for (size_t i = 0; i < 4; ++i)
            word = word << 8 | (byte + i < m_size ? m_data[byte + i] : 0u);
        return (word << (m_position & 7)) >> (32 - count);
    }
    void Skip(int count) { m_position += size_t(count); }
    uint32_t Get(int count)
    {
        const uint32_t value = Peek(count);
        Skip(count);
        return value;
    }
    bool GetBit() { return Get(1) != 0; }

    bool Overrun() const { return m_position > m_size * 8; }
    size_t BitsLeft() const { return m_position >= m_size * 8 ? 0 : m_size * 8 - m_position; }
    // True when only zero bits are left before the unit's end (the stuffing before a start code).
    bool AtEnd() const
    {
        if (m_position >= m_size * 8)
            return true;
        size_t byte = m_position >> 3;
        if ((m_data[byte] << (m_position & 7) & 0xFF) != 0)
            return false;
        for (++byte; byte < m_size; ++byte) {
            if (m_data[byte] != 0)
                return false;
        }
        return true;
    }

  private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
};

} // namespace mpeg1
