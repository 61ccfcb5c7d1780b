#pragma once
// A free list of equal-sized slots carved out of blocks taken from the general heap, one pool per
// class of the model's many small objects. Blocks are kept until the pool is destroyed (at
// program exit for the pools of the classes); objects still alive then are not destroyed.
//
// A block is a header holding the link to the previous block, then the slots. Links are
// pointers, so a slot holds at least one pointer and both header and slots are rounded up to the
// pool's alignment (8 unless a class needs more).

#include <veloq_error.h>

#include <cstddef>
#include <cstdint>

// Objects per block of the pools of the model's classes.
inline constexpr uint32_t kAdjustmentLayersPerBlock = 32;
inline constexpr uint32_t kFramesPerBlock = 8;
inline constexpr uint32_t kDrawingObjectsPerBlock = 24;
inline constexpr uint32_t kHandleHoldersPerBlock = 32;
inline constexpr uint32_t kFurtherObjectsPerBlock = 40;
inline constexpr uint32_t kImageObjectsPerBlock = 32;

inline constexpr uint32_t kPoolAlignment = 8;

// Where a pool's blocks come from; tests give one that refuses.
struct PoolHeap
{
    void* (*allocate)(size_t bytes);
    void (*release)(void* block);
};

class CFixedBlockPool
{
  public:
    // No memory is taken yet. The name is not kept. The alignment is a power of two no larger
    // than the heap's own (16); anything else is taken as kPoolAlignment.
    CFixedBlockPool(uint32_t objectSize, uint32_t objectsPerBlock, const char* name,
                    uint32_t alignment = kPoolAlignment, const PoolHeap* heap = nullptr);
    ~CFixedBlockPool();
    CFixedBlockPool(const CFixedBlockPool&) = delete;
    CFixedBlockPool& operator=(const CFixedBlockPool&) = delete;

    // A free slot, taking a new block first when none is free; null when no block can be had or
    // when size is not the pool's object size (a block may have been taken all the same).
    void* Alloc(size_t size);
    // Returns a slot to the front of the free list. Null is ignored, and so is everything after
    // the pool has released its blocks.
    void Free(void* object);
    // Takes one block and puts its slots on the free list so that the highest address is handed
    // out first; VE_OUT_OF_MEMORY when the heap refuses or the pool is released,
    // VE_INVALID_PARAMETER when the pool holds no slots per block.
    VeloqErrorCode NewBlock();
    // Gives every block back to the heap, once; the pool then hands out nothing more.
    void ReleaseAll();

    uint32_t GetObjectSize() const { return m_objectSize; }
    uint64_t GetSlotSize() const { return m_slotSize; }
    uint32_t GetObjectsPerBlock() const { return m_objectsPerBlock; }
    uint64_t GetHeaderSize() const { return m_headerSize; }
    uint64_t GetBlockBytes() const { return m_blockBytes; }
    // For tests and the memory-use report.
    uint32_t GetBlockCount() const { return m_blockCount; }
    uint64_t GetFreeCount() const { return m_freeCount; }
    const void* GetNewestBlock() const { return m_blocks; }

  private:
    struct Link
    {
        Link* next;
    };

    uint32_t m_objectSize;
    uint64_t m_slotSize;
    uint32_t m_objectsPerBlock;
    uint64_t m_headerSize;
    uint64_t m_blockBytes;
    Link* m_freeList = nullptr;
    Link* m_blocks = nullptr;
    PoolHeap m_heap;
    uint32_t m_blockCount = 0;
    uint64_t m_freeCount = 0;
    bool m_released = false;
};

// In a class body: allocation and release of the class's objects through its pool. A failed
// allocation makes the new-expression answer null.
#define KINEMO_DECLARE_POOLED(class_name)                                                          \
  public:                                                                                          \
    static void* operator new(size_t size) noexcept;                                               \
    static void operator delete(void* object) noexcept;                                            \
    static CFixedBlockPool& GetPool();

// In one source file: the class's pool, made on first use so that it exists before any static
// object that allocates from it, and released at exit after them.
#define KINEMO_IMPLEMENT_POOLED(class_name, objects_per_block, pool_name)                          \
    CFixedBlockPool& class_name::GetPool()                                                         \
    {                                                                                              \
        static CFixedBlockPool pool(sizeof(class_name), objects_per_block, pool_name,              \
                                    alignof(class_name) > kPoolAlignment ? alignof(class_name)     \
                                                                         : kPoolAlignment);        \
        return pool;                                                                               \
    }                                                                                              \
    void* class_name::operator new(size_t size) noexcept                                           \
    {                                                                                              \
        return GetPool().Alloc(size);                                                              \
    }                                                                                              \
    void class_name::operator delete(void* object) noexcept                                        \
    {                                                                                              \
        GetPool().Free(object);                                                                    \
    }
