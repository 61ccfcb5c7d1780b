#include <model/fixed_block_pool.h>

#include <cstdlib>

namespace {

constexpr uint64_t kHeapAlignment = alignof(std::max_align_t);

void* HeapAllocate(size_t bytes)
{
    return std::malloc(bytes);
}

void HeapRelease(void* block)
{
    std::free(block);
}

constexpr PoolHeap kGeneralHeap = {HeapAllocate, HeapRelease};

uint64_t RoundUp(uint64_t value, uint64_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

bool IsUsableAlignment(uint32_t alignment)
{
    return alignment >= kPoolAlignment && alignment <= kHeapAlignment &&
           (alignment & (alignment - 1)) == 0;
}

} // namespace

CFixedBlockPool::CFixedBlockPool(uint32_t objectSize, uint32_t objectsPerBlock, const char*,
                                 uint32_t alignment, const PoolHeap* heap)
    : m_objectSize(objectSize), m_objectsPerBlock(objectsPerBlock),
      m_heap(heap && heap->allocate && heap->release ? *heap : kGeneralHeap)
{
    uint64_t align = IsUsableAlignment(alignment) ? alignment : kPoolAlignment;
    // A free slot holds the link to the next one, so no slot is smaller than a pointer.
    uint64_t size = objectSize < sizeof(Link) ? sizeof(Link) : objectSize;
    m_slotSize = RoundUp(size, align);
    m_headerSize = RoundUp(sizeof(Link), align);
    // Both factors are below 2^33, so the product cannot wrap.
    m_blockBytes = m_slotSize * objectsPerBlock + m_headerSize;
}

CFixedBlockPool::~CFixedBlockPool()
{
    ReleaseAll();
}

void* CFixedBlockPool::Alloc(size_t size)
{
    if (m_freeList == nullptr)
        NewBlock();
    if (m_freeList == nullptr)
        return nullptr;
    // Only a class derived from a pooled one with fields of its own asks for another size.
    if (size != m_objectSize)
        return nullptr;
    Link* slot = m_freeList;
    m_freeList = slot->next;
    --m_freeCount;
    return slot;
}

void CFixedBlockPool::Free(void* object)
{
    if (object == nullptr || m_released)
        return;
    Link* slot = static_cast<Link*>(object);
    slot->next = m_freeList;
    m_freeList = slot;
    ++m_freeCount;
}

VeloqErrorCode CFixedBlockPool::NewBlock()
{
    if (m_objectsPerBlock == 0)
        return VE_INVALID_PARAMETER;
    // Objects of released blocks may still be freed into the pool; none of them may come back.
    if (m_released || m_blockBytes > SIZE_MAX / 2)
        return VE_OUT_OF_MEMORY;
    auto* block = static_cast<unsigned char*>(m_heap.allocate(static_cast<size_t>(m_blockBytes)));
    if (block == nullptr)
        return VE_OUT_OF_MEMORY;
    Link* header = reinterpret_cast<Link*>(block);
    header->next = m_blocks;
    m_blocks = header;
    ++m_blockCount;
    // Pushed lowest address first, so the highest one is on top of the list.
    unsigned char* slots = block + m_headerSize;
    for (uint64_t i = 0; i < m_objectsPerBlock; ++i) {
        Link* slot = reinterpret_cast<Link*>(slots + i * m_slotSize);
        slot->next = m_freeList;
        m_freeList = slot;
    }
    m_freeCount += m_objectsPerBlock;
    return VE_SUCCESS;
}

void CFixedBlockPool::ReleaseAll()
{
    if (m_released)
        return;
    m_released = true;
    while (m_blocks != nullptr) {
        Link* previous = m_blocks->next;
        m_heap.release(m_blocks);
        m_blocks = previous;
    }
    m_freeList = nullptr;
    m_freeCount = 0;
    m_blockCount = 0;
}
