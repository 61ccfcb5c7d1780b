#pragma once
// The byte side of MPEG-1 reading: where the bytes come from, the system-layer demultiplexer
// (ISO/IEC 11172-1) that takes the first video stream's packets out of packs, and the split of
// the video elementary stream into start-code units.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mpeg1 {

class ByteSource
{
  public:
    virtual ~ByteSource() = default;
    // Up to count bytes; 0 at the end (or on a failure, which Failed() then tells).
    virtual size_t Read(uint8_t* buffer, size_t count) = 0;
    // Back to the first byte; false when that is not possible.
    virtual bool Rewind() = 0;
    virtual bool Failed() const { return false; }
};

class MemorySource : public ByteSource
{
  public:
    MemorySource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    size_t Read(uint8_t* buffer, size_t count) override;
    bool Rewind() override
    {
        m_position = 0;
        return true;
    }

  private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
};

enum class StreamKind
{
    Unknown,
    Elementary, // begins with a sequence header
    System,     // begins with a pack header
    Mpeg2System,
};

// Video elementary-stream bytes out of either stream form.
class VideoDemuxer
{
  public:
    explicit VideoDemuxer(ByteSource* source);

    StreamKind Kind() const { return m_kind; }
    // The next bytes of video; false at the end of the stream.
    bool NextChunk(const uint8_t** data, size_t* size);
    // The file ended inside a packet or a pack header.
    bool Truncated() const { return m_truncated; }

  private:
    int GetByte();
    size_t ReadBytes(uint8_t* out, size_t count);
    bool SkipBytes(size_t count);
    bool NextSystemStartCode(uint8_t* code);
    bool ReadPacket(uint8_t id, const uint8_t** data, size_t* size);

    ByteSource* m_source;
    StreamKind m_kind = StreamKind::Unknown;
    std::vector<uint8_t> m_buffer;
    size_t m_at = 0;
    size_t m_filled = 0;
    bool m_sourceEnded = false;
    std::vector<uint8_t> m_packet;
    int m_videoStream = -1;
    bool m_truncated = false;
    bool m_ended = false;
    std::vector<uint8_t> m_prefix; // bytes read while detecting the kind
};

// One start code of the video stream and the bytes up to the next one.
struct StartCodeUnit
{
    uint8_t code = 0;
    std::vector<uint8_t> payload;
    bool clipped = false; // longer than the limit: the rest was dropped
};

class UnitReader
{
  public:
    UnitReader(VideoDemuxer* demuxer, size_t maxPayload) : m_demuxer(demuxer), m_max(maxPayload) {}
    // The next unit; false at the end of the stream. Bytes before the first start code are
    // dropped.
    bool Next(StartCodeUnit* unit);

  private:
    int GetByte();

    VideoDemuxer* m_demuxer;
    size_t m_max;
    const uint8_t* m_chunk = nullptr;
    size_t m_chunkSize = 0;
    size_t m_at = 0;
    bool m_ended = false;
    bool m_haveCode = false;
    uint8_t m_code = 0;
};

} // namespace mpeg1
