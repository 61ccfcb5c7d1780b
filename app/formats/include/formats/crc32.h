#pragma once
// The table-driven CRC-32 of ISO 3309 / ITU-T V.42 (reflected polynomial 0xEDB88320), the
// checksum of PNG chunks and of the zlib format's gzip sibling: check value 0xCBF43926 for the
// nine bytes "123456789".

#include <cstdint>

class Crc32
{
  public:
    // Builds the table and starts active from the reset state.
    Crc32();
    virtual ~Crc32() = default;

    // Value 0xFFFFFFFF, active.
    virtual void Reset();
    virtual void Update(const void* buffer, uint32_t count);
    // Inverts the running value, which is answered; the object is inactive until Reset.
    virtual uint32_t Final();

    bool IsActive() const { return m_bActive; }

  private:
    uint32_t m_table[256];
    uint32_t m_nValue = 0xFFFFFFFFu;
    bool m_bActive = true;
};
