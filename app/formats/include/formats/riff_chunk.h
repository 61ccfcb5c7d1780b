#pragma once
// One node of a RIFF chunk tree (Resource Interchange File Format, Microsoft Multimedia
// Programming Interface and Data Specifications 1.0, chapter 2): "RIFF" and "LIST" chunks hold a
// four-character type and children, every other chunk holds its data bytes.

#include <veloq_error.h>

#include <cstdint>
#include <memory>
#include <vector>

constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

inline constexpr uint32_t kRiffId = MakeFourCC('R', 'I', 'F', 'F');
inline constexpr uint32_t kListId = MakeFourCC('L', 'I', 'S', 'T');

// The chunk information record of the multimedia file functions: 20 bytes.
struct RiffChunkHeader
{
    uint32_t ckid = 0;
    // Bytes of data; for "RIFF" and "LIST" the type and the children.
    uint32_t cksize = 0;
    uint32_t fccType = 0;
    // Where the data starts in the file the chunk was read from.
    uint32_t dwDataOffset = 0;
    uint32_t dwFlags = 0;
};
static_assert(sizeof(RiffChunkHeader) == 20);

class RiffChunk
{
  public:
    RiffChunk();
    // A deep copy: the header, then every child or the data. Throws std::bad_alloc.
    RiffChunk(const RiffChunk& other);
    ~RiffChunk();
    RiffChunk& operator=(const RiffChunk&) = delete;

    // A deep copy that answers VE_OUT_OF_MEMORY instead of throwing.
    static VeloqErrorCode Clone(const RiffChunk& source, std::unique_ptr<RiffChunk>* copy);

    VeloqErrorCode GetHeader(RiffChunkHeader* header) const;
    VeloqErrorCode SetHeader(const RiffChunkHeader* header);
    VeloqErrorCode GetId(uint32_t* id) const;
    VeloqErrorCode SetId(uint32_t id);
    VeloqErrorCode GetType(uint32_t* type) const;
    VeloqErrorCode SetType(uint32_t type);
    VeloqErrorCode GetSize(uint32_t* size) const;
    // Replaces the data with a copy of size bytes and sets the size; VE_INVALID_PARAMETER for a
    // container.
    VeloqErrorCode SetData(const void* bytes, uint32_t size);

    uint32_t Id() const { return m_header.ckid; }
    uint32_t Type() const { return m_header.fccType; }
    // The data of a leaf chunk (size bytes), null when it has none.
    const uint8_t* Data() const { return m_data.empty() ? nullptr : m_data.data(); }
    uint32_t DataSize() const { return static_cast<uint32_t>(m_data.size()); }
    // "RIFF" or "LIST", or a chunk that was given children.
    bool IsContainer() const;

    RiffChunk* GetParent() const { return m_parent; }
    void SetParent(RiffChunk* parent) { m_parent = parent; }

    int ChildCount() const { return static_cast<int>(m_children.size()); }
    VeloqErrorCode ChildAt(int index, RiffChunk** child) const;
    // Takes the child over (also on failure) and makes this node its parent.
    VeloqErrorCode AddChild(RiffChunk* child);
    // Hands the first child to the caller, who deletes it.
    VeloqErrorCode RemoveFirstChild(RiffChunk** child);

  private:
    RiffChunkHeader m_header;
    RiffChunk* m_parent = nullptr;
    std::vector<std::unique_ptr<RiffChunk>> m_children;
    std::vector<uint8_t> m_data;
};
