#pragma once
// Scope guards over Palisk blocks: a lock paired with its unlock, and a block freed on every path
// out of a routine unless the routine hands it over. A file names its unit once
// (`constexpr const char* kUnit = "...";`) and passes it to every guard; the line a call reports
// is the caller's, from a defaulted palisk::SourceLocation, and a guard's unlock or free on scope
// exit reports the line where the guard was made.

#include <palisk.h>

#include <cstdint>
#include <utility>
#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace palisk {

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
// Where the library has no std::source_location (clang 14 over libstdc++ 12): the line of the
// call whose default argument current() is, from the compiler's builtin.
class SourceLocation
{
  public:
    static constexpr SourceLocation current(unsigned line = __builtin_LINE()) noexcept
    {
        return SourceLocation(line);
    }
    constexpr unsigned line() const noexcept { return m_line; }

  private:
    constexpr explicit SourceLocation(unsigned line) noexcept : m_line(line) {}
    unsigned m_line;
};
#endif

// The flags the code above Palisk allocates with.
inline constexpr unsigned kMoveable = 0x0002;       // GMEM_MOVEABLE
inline constexpr unsigned kMoveableZeroed = 0x0042; // GMEM_MOVEABLE | GMEM_ZEROINIT

// Block sizes are 32-bit in the table: nothing larger is ever asked for.
inline constexpr uint64_t kLargestBlock = 0xFFFFFFFFu;

inline long LineOf(const SourceLocation& where)
{
    return static_cast<long>(where.line());
}

// A new block of bytes; null when bytes is 0 or above kLargestBlock (refused, never truncated).
inline MemoryHandle Allocate(uint64_t bytes, unsigned flags, const char* unit,
                             SourceLocation where = SourceLocation::current())
{
    if (bytes == 0 || bytes > kLargestBlock)
        return nullptr;
    return PLK_GlobalAlloc(flags, static_cast<unsigned long>(bytes), unit, LineOf(where));
}

// Frees *handle if it holds a block and clears it.
inline void Free(MemoryHandle* handle, const char* unit,
                 SourceLocation where = SourceLocation::current())
{
    if (*handle != nullptr)
        PLK_GlobalFree(*handle, unit, LineOf(where));
    *handle = nullptr;
}

// The block's size in bytes; 0 for null.
inline uint64_t SizeOf(MemoryHandle handle, const char* unit,
                       SourceLocation where = SourceLocation::current())
{
    return handle != nullptr ? PLK_GlobalSize(handle, unit, LineOf(where)) : 0;
}

// A block locked for as long as the guard lives, or until Unlock. Null or unlockable handles
// give an empty guard.
class LockedBlock
{
  public:
    LockedBlock(MemoryHandle handle, const char* unit,
                SourceLocation where = SourceLocation::current())
        : m_handle(handle), m_unit(unit), m_line(LineOf(where)),
          m_data(handle != nullptr ? static_cast<uint8_t*>(PLK_GlobalLock(handle, unit, m_line))
                                   : nullptr)
    {
    }
    ~LockedBlock() { UnlockAt(m_line); }
    LockedBlock(const LockedBlock&) = delete;
    LockedBlock& operator=(const LockedBlock&) = delete;

    explicit operator bool() const { return m_data != nullptr; }
    uint8_t* data() const { return m_data; }
    MemoryHandle handle() const { return m_handle; }
    // The size the block was asked for; 0 when it is not locked.
    uint64_t size() const
    {
        return m_data != nullptr ? PLK_GlobalSize(m_handle, m_unit, m_line) : 0;
    }

    void Unlock(SourceLocation where = SourceLocation::current()) { UnlockAt(LineOf(where)); }

  private:
    void UnlockAt(long line)
    {
        if (m_data != nullptr)
            PLK_GlobalUnlock(m_handle, m_unit, line);
        m_data = nullptr;
    }

    MemoryHandle m_handle;
    const char* m_unit;
    long m_line;
    uint8_t* m_data;
};

// A block a routine made or took, freed when the guard goes unless handed over with Release.
class OwnedBlock
{
  public:
    explicit OwnedBlock(const char* unit, SourceLocation where = SourceLocation::current())
        : m_unit(unit), m_line(LineOf(where))
    {
    }
    OwnedBlock(MemoryHandle handle, const char* unit,
               SourceLocation where = SourceLocation::current())
        : m_handle(handle), m_unit(unit), m_line(LineOf(where))
    {
    }
    ~OwnedBlock()
    {
        if (m_handle != nullptr)
            PLK_GlobalFree(m_handle, m_unit, m_line);
    }
    OwnedBlock(const OwnedBlock&) = delete;
    OwnedBlock& operator=(const OwnedBlock&) = delete;
    // Moved into containers; the moved-from guard holds nothing.
    OwnedBlock(OwnedBlock&& other) noexcept
        : m_handle(other.Release()), m_unit(other.m_unit), m_line(other.m_line)
    {
    }
    void swap(OwnedBlock& other) noexcept
    {
        std::swap(m_handle, other.m_handle);
        std::swap(m_unit, other.m_unit);
        std::swap(m_line, other.m_line);
    }

    explicit operator bool() const { return m_handle != nullptr; }
    MemoryHandle get() const { return m_handle; }
    // The held handle itself, for calls that take the block over (and clear it) in place.
    MemoryHandle* address() { return &m_handle; }
    // Where a routine that makes a block puts it; whatever the guard held is freed first.
    MemoryHandle* place(SourceLocation where = SourceLocation::current())
    {
        Reset(nullptr, where);
        return &m_handle;
    }
    MemoryHandle Release()
    {
        MemoryHandle handle = m_handle;
        m_handle = nullptr;
        return handle;
    }
    // Takes another block, freeing the one it held (unless it is the same).
    void Reset(MemoryHandle handle = nullptr, SourceLocation where = SourceLocation::current())
    {
        if (m_handle != nullptr && m_handle != handle)
            PLK_GlobalFree(m_handle, m_unit, LineOf(where));
        m_handle = handle;
    }

  private:
    MemoryHandle m_handle = nullptr;
    const char* m_unit;
    long m_line;
};

// A zero-filled block of bytes made and kept locked for as long as the guard lives; empty when
// the size is 0, above kLargestBlock or the block cannot be made.
class ScratchBlock
{
  public:
    ScratchBlock(uint64_t bytes, const char* unit, SourceLocation where = SourceLocation::current())
        : m_owned(Allocate(bytes, kMoveableZeroed, unit, where), unit, where),
          m_locked(m_owned.get(), unit, where)
    {
    }

    explicit operator bool() const { return static_cast<bool>(m_locked); }
    uint8_t* data() const { return m_locked.data(); }
    // Unlocks the block and hands it over to the caller.
    MemoryHandle Release(SourceLocation where = SourceLocation::current())
    {
        m_locked.Unlock(where);
        return m_owned.Release();
    }

  private:
    OwnedBlock m_owned;
    LockedBlock m_locked;
};

} // namespace palisk
