/*
 * Computes the reflected CRC-32 a byte at a time from a 256-entry table; Final ends a run, and
 * Reset must come before the object takes another.
 */
#include <formats/crc32.h>

Crc32::Crc32()
{
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        m_table[n] = c;
    }
    Reset();
}

void Crc32::Reset()
{
    m_nValue = 0xFFFFFFFFu;
    m_bActive = true;
}

void Crc32::Update(const void* buffer, uint32_t count)
{
    // An inactive checksum has given its value away; bytes after Final belong to no checksum.
    if (!m_bActive || buffer == nullptr)
        return;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    uint32_t value = m_nValue;
    for (uint32_t i = 0; i < count; ++i)
        value = m_table[(value ^ bytes[i]) & 0xFF] ^ (value >> 8);
    m_nValue = value;
}

uint32_t Crc32::Final()
{
    // The inversion is done once, so a repeated call returns the same value.
    if (m_bActive) {
        m_nValue = ~m_nValue;
        m_bActive = false;
    }
    return m_nValue;
}
