// The system layer of ISO/IEC 11172-1 (packs, system headers, packets) as far as reading one
// video stream needs it, and the start codes of ISO/IEC 11172-2.
#include <mpeg1/stream.h>

#include <algorithm>
#include <cstring>

namespace mpeg1 {

namespace {

// Turns a byte source into video start-code units in two stages. VideoDemuxer decides from the
// first start code whether the source is a bare video stream or a packed one, and NextChunk then
// hands out runs of video bytes, either straight from the buffer or cut out of packets. UnitReader
// joins those runs and splits them at start codes, so a code may lie across two runs. The chunk
// pointers aim into the demuxer's own buffers and hold only until its next call. When the data
// runs out, both readers stay ended; m_truncated records that a pack, system header or packet was
// cut short.
constexpr size_t kBufferSize = 64 * 1024;
constexpr uint8_t kPackStart = 0xBA;
constexpr uint8_t kSystemHeader = 0xBB;
constexpr uint8_t kEndCode = 0xB9;
constexpr uint8_t kSequenceHeader = 0xB3;
constexpr uint8_t kPrivateStream2 = 0xBF;
constexpr uint8_t kFirstStreamId = 0xBC;

} // namespace

size_t MemorySource::Read(uint8_t* buffer, size_t count)
{
    // A request past the end gives a short count and then 0, which the demuxer takes as the end of
    // the source.
    const size_t n = std::min(count, m_size - m_position);
    if (n != 0)
        std::memcpy(buffer, m_data + m_position, n);
    m_position += n;
    return n;
}

VideoDemuxer::VideoDemuxer(ByteSource* source) : m_source(source), m_buffer(kBufferSize)
{
    // The kind is told by the first start code in the first buffer: a pack or a sequence header.
    while (m_filled < m_buffer.size()) {
        // A source may return less than was asked for, so reads repeat until the buffer is full or
        // one gives 0.
        const size_t n = m_source->Read(m_buffer.data() + m_filled, m_buffer.size() - m_filled);
        if (n == 0) {
            m_sourceEnded = true;
            break;
        }
        m_filled += n;
    }
    for (size_t i = 0; i + 3 < m_filled; ++i) {
        if (m_buffer[i] != 0 || m_buffer[i + 1] != 0 || m_buffer[i + 2] != 1)
            continue;
        const uint8_t code = m_buffer[i + 3];
        if (code == kPackStart) {
            // The top two bits after the pack code tell the layers apart: 0x44 masks to 0x40 and
            // means MPEG-2, while the MPEG-1 byte 0x21 masks to 0.
            const bool mpeg2 = i + 4 < m_filled && (m_buffer[i + 4] & 0xC0) == 0x40;
            m_kind = mpeg2 ? StreamKind::Mpeg2System : StreamKind::System;
        } else if (code == kSequenceHeader) {
            m_kind = StreamKind::Elementary;
        }
        // Reading resumes at this start code, so NextChunk still sees the pack or sequence header
        // itself.
        m_at = i;
        break;
    }
    if (m_kind == StreamKind::Unknown || m_kind == StreamKind::Mpeg2System)
        m_ended = true;
}

int VideoDemuxer::GetByte()
{
    if (m_at == m_filled) {
        if (m_sourceEnded)
            return -1;
        m_at = 0;
        // The refill overwrites the buffer from its start, so a pointer NextChunk gave into it is
        // stale from here on.
        m_filled = m_source->Read(m_buffer.data(), m_buffer.size());
        if (m_filled == 0) {
            m_sourceEnded = true;
            return -1;
        }
    }
    return m_buffer[m_at++];
}

size_t VideoDemuxer::ReadBytes(uint8_t* out, size_t count)
{
    size_t done = 0;
    while (done < count) {
        if (m_at == m_filled && GetByte() >= 0)
            --m_at; // refilled: take it again below
        if (m_at == m_filled)
            break;
        // Copies by runs: with 100 bytes wanted and 30 buffered, it takes 30, refills and takes
        // 70. A result below count means that the source ended.
        const size_t n = std::min(count - done, m_filled - m_at);
        std::memcpy(out + done, m_buffer.data() + m_at, n);
        m_at += n;
        done += n;
    }
    return done;
}

bool VideoDemuxer::SkipBytes(size_t count)
{
    while (count > 0) {
        if (m_at == m_filled && GetByte() >= 0)
            --m_at;
        if (m_at == m_filled)
            return false;
        const size_t n = std::min(count, m_filled - m_at);
        m_at += n;
        count -= n;
    }
    return true;
}

bool VideoDemuxer::NextSystemStartCode(uint8_t* code)
{
    // All ones cannot match the prefix, so three real bytes must come before a code. After 00 00
    // 01 BA the register is 0x000001BA; shifted right by 8 it is 1, and BA is the code.
    uint32_t last = 0xFFFFFFFF;
    for (;;) {
        const int b = GetByte();
        if (b < 0)
            return false;
        last = last << 8 | uint32_t(b);
        if ((last >> 8 & 0xFFFFFF) == 0x000001) {
            *code = uint8_t(b);
            return true;
        }
    }
}

// False means either a packet to pass over or one cut short, and NextChunk tells them apart by
// m_truncated. The body is read whole before the id is judged, so bytes inside an audio packet are
// not scanned for start codes.
bool VideoDemuxer::ReadPacket(uint8_t id, const uint8_t** data, size_t* size)
{
    uint8_t lengthBytes[2];
    if (ReadBytes(lengthBytes, 2) < 2) {
        m_truncated = true;
        return false;
    }
    // Big-endian, counting the bytes that follow: 0x01 0x20 gives 288.
    const size_t length = size_t(lengthBytes[0]) << 8 | lengthBytes[1];
    m_packet.resize(length);
    if (ReadBytes(m_packet.data(), length) < length) {
        m_truncated = true;
        return false;
    }
    size_t at = 0;
    if (id != kPrivateStream2) {
        for (int stuffing = 0; at < length && m_packet[at] == 0xFF && stuffing < 16; ++stuffing)
            ++at;
        // STD buffer scale and size.
        if (at < length && (m_packet[at] & 0xC0) == 0x40)
            at += 2;
        if (at >= length)
            return false;
        // The marker byte is part of the bytes skipped: 0x21 passes over 5, 0x31 over 10 and 0x0F
        // over itself alone.
        const uint8_t flags = m_packet[at];
        if ((flags & 0xF0) == 0x20)
            at += 5; // PTS
        else if ((flags & 0xF0) == 0x30)
            at += 10; // PTS and DTS
        else if (flags == 0x0F)
            at += 1;
        else
            return false; // not a packet of this layer
        // Without this check a header longer than its packet would make length - at wrap to a huge
        // size.
        if (at > length)
            return false;
    }
    if ((id & 0xF0) != 0xE0)
        return false; // audio, padding, private and reserved streams
    // The first video packet fixes the stream id; packets with another video id are dropped, so
    // two streams do not mix.
    if (m_videoStream < 0)
        m_videoStream = id;
    if (id != m_videoStream || at == length)
        return false;
    *data = m_packet.data() + at;
    *size = length - at;
    return true;
}

bool VideoDemuxer::NextChunk(const uint8_t** data, size_t* size)
{
    if (m_ended)
        return false;
    if (m_kind == StreamKind::Elementary) {
        if (m_at == m_filled && GetByte() >= 0)
            --m_at;
        if (m_at == m_filled) {
            m_ended = true;
            return false;
        }
        *data = m_buffer.data() + m_at;
        *size = m_filled - m_at;
        // The whole run is handed out at once, so the next call has to refill.
        m_at = m_filled;
        return true;
    }
    for (;;) {
        uint8_t code = 0;
        if (!NextSystemStartCode(&code)) {
            m_ended = true;
            return false;
        }
        if (code == kPackStart) {
            uint8_t pack[8];
            if (ReadBytes(pack, sizeof pack) < sizeof pack) {
                m_truncated = true;
                m_ended = true;
                return false;
            }
            if ((pack[0] & 0xF0) != 0x20) {
                // An MPEG-2 pack inside: not this layer.
                m_kind = (pack[0] & 0xC0) == 0x40 ? StreamKind::Mpeg2System : m_kind;
                if (m_kind == StreamKind::Mpeg2System) {
                    m_ended = true;
                    return false;
                }
            }
        } else if (code == kSystemHeader) {
            uint8_t lengthBytes[2];
            if (ReadBytes(lengthBytes, 2) < 2 ||
                !SkipBytes(size_t(lengthBytes[0]) << 8 | lengthBytes[1])) {
                m_truncated = true;
                m_ended = true;
                return false;
            }
        } else if (code == kEndCode) {
            m_ended = true;
            return false;
        } else if (code >= kFirstStreamId) {
            // These codes are followed by a length, which lets ReadPacket step over the packets it
            // does not want.
            if (ReadPacket(code, data, size))
                return true;
            if (m_truncated) {
                m_ended = true;
                return false;
            }
        }
        // Any other start code here is damage: the scan goes on to the next one.
    }
}

int UnitReader::GetByte()
{
    while (m_at == m_chunkSize) {
        if (m_ended || !m_demuxer->NextChunk(&m_chunk, &m_chunkSize)) {
            m_ended = true;
            return -1;
        }
        m_at = 0;
    }
    return m_chunk[m_at++];
}

bool UnitReader::Next(StartCodeUnit* unit)
{
    // The code that ends one unit opens the next, so it waits in m_code between calls. Only the
    // first call has to search, and it drops whatever precedes the first start code.
    uint32_t last = 0xFFFFFFFF;
    while (!m_haveCode) {
        const int b = GetByte();
        if (b < 0)
            return false;
        last = last << 8 | uint32_t(b);
        if ((last >> 8 & 0xFFFFFF) == 0x000001) {
            m_code = uint8_t(b);
            m_haveCode = true;
        }
    }
    unit->code = m_code;
    unit->payload.clear();
    unit->clipped = false;
    last = 0xFFFFFFFF;
    for (;;) {
        const int b = GetByte();
        // The end of the data closes the last unit, which is still delivered; with m_haveCode
        // cleared, the next call returns false.
        if (b < 0) {
            m_haveCode = false;
            return true;
        }
        last = last << 8 | uint32_t(b);
        if ((last >> 8 & 0xFFFFFF) == 0x000001) {
            // The three prefix bytes went into the payload.
            unit->payload.resize(unit->payload.size() - std::min<size_t>(3, unit->payload.size()));
            m_code = uint8_t(b);
            return true;
        }
        // Past m_max the bytes are dropped but still scanned, so the next start code is found
        // however long the unit is.
        if (unit->payload.size() < m_max)
            unit->payload.push_back(uint8_t(b));
        else
            unit->clipped = true;
    }
}

} // namespace mpeg1
