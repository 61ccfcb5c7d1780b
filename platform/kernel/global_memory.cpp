// Movable global memory. A handle is a value of the layer's own table (handle_table.h), never a
// data pointer; the bytes live in a malloc block that stays put while the block is locked.
#include <windows.h>

#include "kernel/handle_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

using kinemo::kernel::HandleKind;
using kinemo::kernel::HandleTable;

// The flags a block keeps as state and answers through GlobalFlags.
constexpr UINT kStateFlags = GMEM_DISCARDABLE | GMEM_SHARE;

struct Block
{
    void* data = nullptr; // null for a zero-length or discarded block
    SIZE_T size = 0;
    UINT flags = 0; // the state bits of kStateFlags
    UINT lockCount = 0;
    bool discarded = false;
};

struct GlobalHeap
{
    std::mutex lock;
    HandleTable<Block> blocks{HandleKind::GlobalMemory};
    // Block start → handle, so that GlobalHandle of a locked pointer is one look-up.
    std::unordered_map<const void*, uintptr_t> owners;
};

GlobalHeap& global_heap()
{
    // Never destroyed: blocks may be freed by other libraries' exit code after ours ends.
    static GlobalHeap* heap = new GlobalHeap;
    return *heap;
}

uintptr_t handle_value(HGLOBAL handle)
{
    return reinterpret_cast<uintptr_t>(handle);
}

HGLOBAL to_handle(uintptr_t value)
{
    return reinterpret_cast<HGLOBAL>(value);
}

} // namespace

extern "C" HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes)
{
    Block block;
    block.flags = flags & kStateFlags;
    block.size = bytes;
    if (bytes > 0) {
        block.data = (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes) : std::malloc(bytes);
        if (block.data == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    GlobalHeap& heap = global_heap();
    std::lock_guard guard(heap.lock);
    void* data = block.data;
    uintptr_t handle = heap.blocks.insert(block);
    if (data)
        heap.owners.emplace(data, handle);
    return to_handle(handle);
}

extern "C" LPVOID WINAPI GlobalLock(HGLOBAL mem)
{
    GlobalHeap& heap = global_heap();
    std::lock_guard guard(heap.lock);
    Block* block = heap.blocks.find(handle_value(mem));
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (block->data == nullptr) {
        SetLastError(ERROR_DISCARDED);
        return nullptr;
    }
    ++block->lockCount;
    return block->data;
}

extern "C" BOOL WINAPI GlobalUnlock(HGLOBAL mem)
{
    GlobalHeap& heap = global_heap();
    std::lock_guard guard(heap.lock);
    Block* block = heap.blocks.find(handle_value(mem));
    if (block == nullptr || block->lockCount == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    if (--block->lockCount > 0)
        return TRUE;
    SetLastError(NO_ERROR);
    return FALSE;
}

extern "C" HGLOBAL WINAPI GlobalFree(HGLOBAL mem)
{
    if (mem == nullptr)
        return nullptr;
    GlobalHeap& heap = global_heap();
    Block block;
    {
        std::lock_guard guard(heap.lock);
        if (!heap.blocks.remove(handle_value(mem), &block)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return mem;
        }
        if (block.data)
            heap.owners.erase(block.data);
    }
    // As on the platform, a locked block is freed too; its pointers are dead from here on.
    std::free(block.data);
    return nullptr;
}

extern "C" HGLOBAL WINAPI GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags)
{
    GlobalHeap& heap = global_heap();
    std::lock_guard guard(heap.lock);
    Block* block = heap.blocks.find(handle_value(mem));
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }

    if (flags & GMEM_MODIFY) {
        block->flags = (block->flags & ~GMEM_DISCARDABLE) | (flags & GMEM_DISCARDABLE);
        return mem;
    }

    if (bytes == 0) {
        // With GMEM_MOVEABLE this is the platform's discard: only of an unlocked discardable
        // block, and the handle stays valid. Without it the block becomes zero-length.
        bool discard = (flags & GMEM_MOVEABLE) != 0;
        if (block->lockCount > 0 || (discard && !(block->flags & GMEM_DISCARDABLE))) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        if (block->data) {
            heap.owners.erase(block->data);
            std::free(block->data);
        }
        block->data = nullptr;
        block->size = 0;
        block->discarded = discard;
        return mem;
    }

    if (block->lockCount > 0) {
        // A locked block never moves, since its pointers are in use: it may shrink in place only.
        if (bytes > block->size) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        block->size = bytes;
        return mem;
    }

    void* data = std::realloc(block->data, bytes);
    if (data == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if ((flags & GMEM_ZEROINIT) && bytes > block->size)
        std::memset(static_cast<char*>(data) + block->size, 0, bytes - block->size);
    if (data != block->data) {
        if (block->data)
            heap.owners.erase(block->data);
        heap.owners.emplace(data, handle_value(mem));
    }
    block->data = data;
    block->size = bytes;
    block->discarded = false;
    return mem;
}

extern "C" HGLOBAL WINAPI GlobalHandle(LPCVOID pointer)
{
    GlobalHeap& heap = global_heap();
    std::lock_guard guard(heap.lock);
    auto found = heap.owners.find(pointer);
    if (pointer == nullptr || found == heap.owners.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return to_handle(found->second);
}

extern "C" UINT WINAPI GlobalFlags(HGLOBAL mem)
{
    GlobalHeap& heap = global_heap();
    std::lock_guard guard(heap.lock);
    const Block* block = heap.blocks.find(handle_value(mem));
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return GMEM_INVALID_HANDLE;
    }
    return std::min<UINT>(block->lockCount, GMEM_LOCKCOUNT) | block->flags |
           (block->discarded ? GMEM_DISCARDED : 0u);
}

extern "C" SIZE_T WINAPI GlobalSize(HGLOBAL mem)
{
    GlobalHeap& heap = global_heap();
    std::lock_guard guard(heap.lock);
    const Block* block = heap.blocks.find(handle_value(mem));
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return block->size;
}
