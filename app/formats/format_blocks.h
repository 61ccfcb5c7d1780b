#pragma once
// Palisk calls of the formats, tagged with the calling unit, and guards that pair a lock with
// its unlock and free a block that a routine made unless it hands the block over.

#include <palisk.h>

#include <cstdint>

namespace formats {

// Moveable and zero-filled: every block the formats make.
inline constexpr unsigned kBlockFlags = 0x42;

inline MemoryHandle NewBlock(uint64_t size, const char* unit, long line)
{
    if (size == 0 || size > 0xFFFFFFFFu)
        return nullptr;
    return PLK_GlobalAlloc(kBlockFlags, static_cast<unsigned long>(size), unit, line);
}

inline void FreeBlock(MemoryHandle* handle, const char* unit, long line)
{
    if (*handle)
        PLK_GlobalFree(*handle, unit, line);
    *handle = nullptr;
}

inline uint32_t BlockSize(MemoryHandle handle, const char* unit, long line)
{
    return handle ? static_cast<uint32_t>(PLK_GlobalSize(handle, unit, line)) : 0;
}

class LockedBlock
{
  public:
    LockedBlock(MemoryHandle handle, const char* unit, long line)
        : m_handle(handle), m_unit(unit),
          m_data(handle ? static_cast<uint8_t*>(PLK_GlobalLock(handle, unit, line)) : nullptr)
    {
    }
    ~LockedBlock() { Unlock(); }
    LockedBlock(const LockedBlock&) = delete;
    LockedBlock& operator=(const LockedBlock&) = delete;

    uint8_t* data() const { return m_data; }
    explicit operator bool() const { return m_data != nullptr; }
    void Unlock()
    {
        if (m_data)
            PLK_GlobalUnlock(m_handle, m_unit, __LINE__);
        m_data = nullptr;
    }

  private:
    MemoryHandle m_handle;
    const char* m_unit;
    uint8_t* m_data;
};

class OwnedBlock
{
  public:
    OwnedBlock(MemoryHandle handle, const char* unit) : m_handle(handle), m_unit(unit) {}
    ~OwnedBlock()
    {
        if (m_handle)
            PLK_GlobalFree(m_handle, m_unit, __LINE__);
    }
    OwnedBlock(const OwnedBlock&) = delete;
    OwnedBlock& operator=(const OwnedBlock&) = delete;

    MemoryHandle get() const { return m_handle; }
    MemoryHandle* address() { return &m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    MemoryHandle Release()
    {
        MemoryHandle handle = m_handle;
        m_handle = nullptr;
        return handle;
    }
    void Reset(MemoryHandle handle)
    {
        if (m_handle && m_handle != handle)
            PLK_GlobalFree(m_handle, m_unit, __LINE__);
        m_handle = handle;
    }

  private:
    MemoryHandle m_handle;
    const char* m_unit;
};

} // namespace formats
