// Resource Interchange File Format (Microsoft Multimedia Programming Interface and Data
// Specifications 1.0, chapter 2): the chunk tree that the RIFF file reader fills and the writer
// walks.
#include <formats/riff_chunk.h>

#include <cstring>
#include <new>

// Keeps one node of a chunk tree: a header, and either raw data or children owned through
// unique_ptr. IsContainer tells the two kinds apart: SetData refuses a container, and AddChild
// drops any data the node held. SetData keeps cksize equal to the data length, while adding or
// removing children leaves cksize as it was, so a tree edited by hand can hold stale sizes. Errors
// come back as codes, and null output pointers are rejected before anything changes.
RiffChunk::RiffChunk() = default;

// Deep copy: copying a child runs this constructor again, so the whole subtree is duplicated.
// m_parent is not taken from other, because the copy is not in that parent's child list.
RiffChunk::RiffChunk(const RiffChunk& other) : m_header(other.m_header)
{
    if (!other.m_children.empty()) {
        m_children.reserve(other.m_children.size());
        for (const auto& child : other.m_children) {
            m_children.push_back(std::make_unique<RiffChunk>(*child));
            // Without this the copied child would not lead back to the new node.
            m_children.back()->m_parent = this;
        }
    } else {
        m_data = other.m_data;
    }
}

RiffChunk::~RiffChunk() = default;

// A bad_alloc from any level of the recursive copy ends here; the partial copy frees itself and
// *copy keeps its former value.
VeloqErrorCode RiffChunk::Clone(const RiffChunk& source, std::unique_ptr<RiffChunk>* copy)
{
    if (copy == nullptr)
        return VE_INVALID_PARAMETER;
    try {
        *copy = std::make_unique<RiffChunk>(source);
    } catch (const std::bad_alloc&) {
        return VE_OUT_OF_MEMORY;
    }
    return VE_SUCCESS;
}

VeloqErrorCode RiffChunk::GetHeader(RiffChunkHeader* header) const
{
    if (header == nullptr)
        return VE_INVALID_PARAMETER;
    *header = m_header;
    return VE_SUCCESS;
}

VeloqErrorCode RiffChunk::SetHeader(const RiffChunkHeader* header)
{
    if (header == nullptr)
        return VE_INVALID_PARAMETER;
    m_header = *header;
    return VE_SUCCESS;
}

VeloqErrorCode RiffChunk::GetId(uint32_t* id) const
{
    if (id == nullptr)
        return VE_INVALID_PARAMETER;
    *id = m_header.ckid;
    return VE_SUCCESS;
}

VeloqErrorCode RiffChunk::SetId(uint32_t id)
{
    m_header.ckid = id;
    return VE_SUCCESS;
}

VeloqErrorCode RiffChunk::GetType(uint32_t* type) const
{
    if (type == nullptr)
        return VE_INVALID_PARAMETER;
    *type = m_header.fccType;
    return VE_SUCCESS;
}

VeloqErrorCode RiffChunk::SetType(uint32_t type)
{
    m_header.fccType = type;
    return VE_SUCCESS;
}

VeloqErrorCode RiffChunk::GetSize(uint32_t* size) const
{
    if (size == nullptr)
        return VE_INVALID_PARAMETER;
    *size = m_header.cksize;
    return VE_SUCCESS;
}

VeloqErrorCode RiffChunk::SetData(const void* bytes, uint32_t size)
{
    if ((bytes == nullptr && size != 0) || IsContainer())
        return VE_INVALID_PARAMETER;
    try {
        // Filled before the swap, so a failed allocation leaves the old data and cksize intact,
        // and bytes may even point into this chunk's own data.
        std::vector<uint8_t> copy(size);
        if (size != 0)
            std::memcpy(copy.data(), bytes, size);
        m_data.swap(copy);
    } catch (const std::bad_alloc&) {
        return VE_OUT_OF_MEMORY;
    }
    m_header.cksize = size;
    return VE_SUCCESS;
}

bool RiffChunk::IsContainer() const
{
    // The id alone is enough, so an empty LIST is a container; a child makes a node of any other
    // id one too.
    return m_header.ckid == kRiffId || m_header.ckid == kListId || !m_children.empty();
}

VeloqErrorCode RiffChunk::ChildAt(int index, RiffChunk** child) const
{
    if (child == nullptr || index < 0 || index >= ChildCount())
        return VE_INVALID_PARAMETER;
    *child = m_children[static_cast<size_t>(index)].get();
    return VE_SUCCESS;
}

VeloqErrorCode RiffChunk::AddChild(RiffChunk* child)
{
    std::unique_ptr<RiffChunk> owned(child);
    if (child == nullptr || child == this)
        return VE_INVALID_PARAMETER;
    try {
        // If growing the vector throws, owned still holds the child and deletes it on return, so
        // the caller must not use the pointer after that failure.
        m_children.push_back(std::move(owned));
    } catch (const std::bad_alloc&) {
        return VE_OUT_OF_MEMORY;
    }
    child->m_parent = this;
    // A node with children owns them instead of data.
    m_data.clear();
    m_data.shrink_to_fit();
    return VE_SUCCESS;
}

VeloqErrorCode RiffChunk::RemoveFirstChild(RiffChunk** child)
{
    if (child == nullptr || m_children.empty())
        return VE_INVALID_PARAMETER;
    *child = m_children.front().release();
    // release() left a null slot that must go, or ChildAt would hand out null. Later children move
    // down one index, and the caller now owns the removed node.
    m_children.erase(m_children.begin());
    (*child)->m_parent = nullptr;
    return VE_SUCCESS;
}
