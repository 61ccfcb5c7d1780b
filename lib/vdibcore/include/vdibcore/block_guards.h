#pragma once
// Palisk calls of the imaging core and of the code built on it, each tagged with the calling
// unit and line, and guards that pair a lock with its unlock and free a block on every path out
// of a routine unless it is handed over.

#include <palisk.h>
#include <winbase.h>

#include <cstdint>

namespace vdibcore {

// Moveable and zero-filled: every image and table block of the core.
inline constexpr unsigned kZeroedBlock = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr unsigned kPlainBlock = GMEM_MOVEABLE;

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
    // The size the block was asked for; 0 when it is not locked.
    uint64_t size() const { return m_data ? PLK_GlobalSize(m_handle, m_unit, __LINE__) : 0; }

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

// Frees a block made by a routine unless the routine hands it over.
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
    // Takes another block, freeing the one it held.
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

// A zero-filled block of bytes that the routine keeps locked while it lives; sizes above what
// Palisk can hold are refused here rather than truncated.
class ScratchBlock
{
  public:
    ScratchBlock(uint64_t bytes, const char* unit, long line)
        : m_owned(bytes != 0 && bytes <= 0xFFFFFFFFu
                      ? PLK_GlobalAlloc(kZeroedBlock, static_cast<unsigned long>(bytes), unit, line)
                      : nullptr,
                  unit),
          m_locked(m_owned.get(), unit, line)
    {
    }

    uint8_t* data() const { return m_locked.data(); }
    explicit operator bool() const { return static_cast<bool>(m_locked); }

  private:
    OwnedBlock m_owned;
    LockedBlock m_locked;
};

} // namespace vdibcore
