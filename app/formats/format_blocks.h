#pragma once
// Palisk calls of the formats, tagged with the calling unit, and guards that pair a lock with
// its unlock and free a block that a routine made unless it hands the block over.

#include <palisk.h>
#include <vdibcore/block_guards.h>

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

// The imaging core's guards.
using vdibcore::LockedBlock;
using vdibcore::OwnedBlock;

} // namespace formats
