#pragma once
// What the own-file writer, reader and vector-object code share: chunk ids, limits, and the
// little-endian field writer and checked field reader of own-file-format.md.

#include <veloq_error.h>
#include <windef.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

class CArchive;
class CFrameSet;
class CVectorObject;
class CGroupObject;
class StatusControlBlock;

namespace own_file {

constexpr size_t kHeaderBytes = 16;
constexpr uint32_t kLargestText = 65536;
constexpr uint32_t kLargestTableBytes = 768;
constexpr uint32_t kLargestFormatPalette = 256;
// The layer loader's own cap on a stored picture, and on anything this file inflates.
constexpr uint64_t kLargestInflated = 1ull << 30;
constexpr uint64_t kLargestPixels = 1ull << 26;
constexpr uint32_t kLargestLayers = 100;
constexpr int kZlibLevel = 7;

constexpr uint32_t ChunkId(const char (&id)[5])
{
    return uint32_t(BYTE(id[0])) | uint32_t(BYTE(id[1])) << 8 | uint32_t(BYTE(id[2])) << 16 |
           uint32_t(BYTE(id[3])) << 24;
}
constexpr uint32_t kAnim = ChunkId("ANIM");
constexpr uint32_t kPalg = ChunkId("PALG");
constexpr uint32_t kFram = ChunkId("FRAM");
constexpr uint32_t kNent = ChunkId("NENT");
constexpr uint32_t kLayr = ChunkId("LAYR");
constexpr uint32_t kVobj = ChunkId("VOBJ");
constexpr uint32_t kEnd = ChunkId("END ");

// Fields appended little-endian.
class FieldWriter
{
  public:
    explicit FieldWriter(std::vector<BYTE>* bytes) : m_bytes(bytes) {}
    void U8(uint32_t value) { m_bytes->push_back(BYTE(value)); }
    void U16(uint32_t value)
    {
        U8(value);
        U8(value >> 8);
    }
    void U32(uint32_t value)
    {
        U16(value);
        U16(value >> 16);
    }
    void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
    void Bytes(const void* data, size_t count)
    {
        const BYTE* begin = static_cast<const BYTE*>(data);
        m_bytes->insert(m_bytes->end(), begin, begin + count);
    }
    // Throws VE_INVALID_PARAMETER for a text the file cannot hold.
    void Text(const char* text);
    void Rect(const RECT& rect)
    {
        I32(rect.left);
        I32(rect.top);
        I32(rect.right);
        I32(rect.bottom);
    }
    size_t Size() const { return m_bytes->size(); }

  private:
    std::vector<BYTE>* m_bytes;
};

// Fields read from a payload; anything running past it throws VE_FILE_CORRUPTED.
class FieldReader
{
  public:
    FieldReader(const BYTE* data, size_t size) : m_data(data), m_size(size) {}
    uint32_t U8() { return *Take(1); }
    uint32_t U16()
    {
        const BYTE* p = Take(2);
        return uint32_t(p[0]) | uint32_t(p[1]) << 8;
    }
    uint32_t U32()
    {
        const BYTE* p = Take(4);
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    const BYTE* Take(size_t count)
    {
        if (count > m_size - m_position)
            throw VE_FILE_CORRUPTED;
        const BYTE* p = m_data + m_position;
        m_position += count;
        return p;
    }
    // A text of at most kLargestText bytes.
    std::string Text();
    RECT Rect()
    {
        RECT rect;
        rect.left = I32();
        rect.top = I32();
        rect.right = I32();
        rect.bottom = I32();
        return rect;
    }
    size_t Left() const { return m_size - m_position; }
    // Throws VE_FILE_CORRUPTED when bytes are left over.
    void End() const
    {
        if (m_position != m_size)
            throw VE_FILE_CORRUPTED;
    }

  private:
    const BYTE* m_data;
    size_t m_size;
    size_t m_position = 0;
};

// Where the writer's bytes go.
class ByteSink
{
  public:
    virtual ~ByteSink() = default;
    virtual VeloqErrorCode Put(const void* data, size_t count) = 0;
};

// The whole file into the sink; stops at the first failure (VE_CANCELLED when the progress
// callback answers 1).
VeloqErrorCode WriteAnimation(const CFrameSet& set, ByteSink& sink, StatusControlBlock* status);

// The bytes the function stores into an archive; a failing store throws VE_OUT_OF_MEMORY.
std::vector<BYTE> StoreToBytes(const std::function<void(CArchive&)>& store);
// Runs the function on an archive loading exactly these bytes: VE_FILE_CORRUPTED when the loader
// fails or leaves some of them unread.
void LoadExactly(const BYTE* data, uint32_t length, const std::function<void(CArchive&)>& load);

// zlib at the file's level; throws VE_OUT_OF_MEMORY or VE_INVALID_PARAMETER.
std::vector<BYTE> Deflate(const void* data, size_t size);
// Exactly expected bytes out of the stream (at most kLargestInflated, else VE_OUT_OF_MEMORY);
// anything else throws VE_FILE_CORRUPTED.
std::vector<BYTE> Inflate(const BYTE* data, size_t size, uint64_t expected);

// The VOBJ payload of a frame's top-level objects; empty when there are none.
void WriteFrameObjects(const CFrameSet& set, int frame, std::vector<BYTE>* payload);
// The objects of a VOBJ payload, top-level ones in order (owned by the caller). Throws
// VE_FILE_CORRUPTED, VE_OUT_OF_MEMORY; nothing is left behind then.
std::vector<CVectorObject*> ReadFrameObjects(const BYTE* data, size_t size);
// Hands the read objects to the installed store (deleting those it refuses, or all of them
// without a store); the lists are left holding nulls.
void DeliverFrameObjects(CFrameSet& set, std::vector<std::vector<CVectorObject*>>& frames);
void ForgetFrameObjects(CFrameSet& set);

} // namespace own_file
