/*
 * Builds an AVI file front to back through a Win32 handle. SetInfo and SetFormat must both succeed
 * before the first WriteSample, which has Start put out provisional headers; samples then go
 * straight to the file while only their index entries stay in memory. Finish appends the index,
 * builds the headers again from the final counts and overwrites the provisional ones in place.
 * Every write runs through Put, whose first failure sticks in m_error and stops later writes, and
 * whose m_position supplies the offsets and sizes.
 */
#include "vfw/avi_writer.h"

#include "vfw/avi_internal.h"

#include <winbase.h>

#include <algorithm>
#include <cstring>

namespace kinemo::vfw {
namespace {

// Low byte first, with bits above 16 dropped: 0x1234 becomes 34 12.
void Put16(std::vector<uint8_t>* out, uint32_t v)
{
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>* out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
void PutTag(std::vector<uint8_t>* out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out->push_back(uint8_t(tag[i]));
}

// A chunk: tag, size, data, the pad byte of an odd size.
void PutChunk(std::vector<uint8_t>* out, const char* tag, const std::vector<uint8_t>& data)
{
    PutTag(out, tag);
    // The size leaves out the pad byte: 5 bytes of data store a 5 but take 14 bytes in the file.
    Put32(out, uint32_t(data.size()));
    const size_t at = out->size();
    out->resize(at + data.size());
    if (!data.empty())
        std::memcpy(out->data() + at, data.data(), data.size());
    if (data.size() & 1)
        out->push_back(0);
}

} // namespace

AviWriter::AviWriter(HANDLE file) : m_file(file) {}

AviWriter::~AviWriter()
{
    // The result is lost here, so a caller that needs it calls Finish first.
    if (!m_finished)
        Finish();
}

HRESULT AviWriter::SetInfo(const AVISTREAMINFOA& info)
{
    if (m_hasStream)
        return AVIERR_UNSUPPORTED;
    m_info = info;
    // The caller's length is ignored; Info counts it from the index.
    m_info.dwLength = 0;
    m_hasStream = true;
    return AVIERR_OK;
}

AVISTREAMINFOA AviWriter::Info() const
{
    AVISTREAMINFOA info = m_info;
    info.dwLength = DWORD(m_index.size());
    info.dwSuggestedBufferSize = std::max(info.dwSuggestedBufferSize, DWORD(m_largest));
    return info;
}

HRESULT AviWriter::SetFormat(const std::vector<uint8_t>& format)
{
    if (format.size() < 40 || format.size() > (1u << 20))
        return AVIERR_BADFORMAT;
    // The headers are already in the file and are later overwritten in place, so only an identical
    // format is accepted.
    if (m_started)
        return format == m_format ? AVIERR_OK : AVIERR_UNSUPPORTED;
    m_format = format;
    BITMAPINFOHEADER header;
    std::memcpy(&header, m_format.data(), 40);
    const bool uncompressed =
        header.biCompression == BI_RGB || header.biCompression == BI_BITFIELDS;
    // "00db" marks uncompressed frames, "00dc" compressed ones; the samples and their idx1 entries
    // share the id.
    m_chunkId = mmioFOURCC('0', '0', 'd', uncompressed ? 'b' : 'c');
    return AVIERR_OK;
}

bool AviWriter::Put(const void* data, size_t size)
{
    if (m_error != AVIERR_OK)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        DWORD written = 0;
        const DWORD part = DWORD(std::min<size_t>(size, 1u << 30));
        // WriteFile may take less than asked, so the loop goes on from what was written; zero
        // bytes count as failure, or it would never end.
        if (!WriteFile(m_file, bytes, part, &written, nullptr) || written == 0) {
            m_error = AVIERR_FILEWRITE;
            return false;
        }
        bytes += written;
        size -= written;
        m_position += written;
    }
    return true;
}

// Put advances m_position, so the append position is restored afterwards. The file pointer is not
// moved back, which is why Finish calls this after its last append.
bool AviWriter::PutAt(uint64_t position, const void* data, size_t size)
{
    LONG high = LONG(position >> 32);
    // INVALID_SET_FILE_POINTER can also be the low half of a valid position; GetLastError tells
    // the two apart.
    if (SetFilePointer(m_file, LONG(position & 0xFFFFFFFF), &high, FILE_BEGIN) ==
            INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR) {
        m_error = AVIERR_FILEWRITE;
        return false;
    }
    const uint64_t end = m_position;
    m_position = position;
    const bool ok = Put(data, size);
    m_position = end;
    return ok;
}

// RIFF header, hdrl with avih and one strl, the movi list's header.
std::vector<uint8_t> AviWriter::Headers() const
{
    BITMAPINFOHEADER format;
    std::memcpy(&format, m_format.data(), 40);
    // Start calls this with no samples, Finish with all of them. The length depends only on the
    // format and the name, both fixed by then, so the second result covers the first exactly.
    const AVISTREAMINFOA info = Info();
    const uint32_t frames = uint32_t(m_index.size());
    const uint64_t rate = info.dwRate;
    const uint64_t scale = info.dwScale;

    std::vector<uint8_t> avih;
    // Microseconds per frame: scale 1 and rate 25 give 40000.
    Put32(&avih, rate ? uint32_t(std::min<uint64_t>(scale * 1000000 / rate, UINT32_MAX)) : 0);
    // Bytes per second if every frame were as large as the largest: 5000 bytes at 25/1 give
    // 125000.
    Put32(&avih, scale ? uint32_t(std::min<uint64_t>(m_largest * rate / scale, UINT32_MAX)) : 0);
    Put32(&avih, 0);
    Put32(&avih, AVIF_HASINDEX);
    Put32(&avih, frames);
    Put32(&avih, 0);
    Put32(&avih, 1);
    Put32(&avih, info.dwSuggestedBufferSize);
    Put32(&avih, uint32_t(format.biWidth));
    Put32(&avih, uint32_t(format.biHeight < 0 ? -format.biHeight : format.biHeight));
    for (int i = 0; i < 4; ++i)
        Put32(&avih, 0);

    std::vector<uint8_t> strh;
    Put32(&strh, streamtypeVIDEO);
    Put32(&strh, info.fccHandler);
    Put32(&strh, info.dwFlags);
    Put16(&strh, info.wPriority);
    Put16(&strh, info.wLanguage);
    Put32(&strh, info.dwInitialFrames);
    Put32(&strh, info.dwScale);
    Put32(&strh, info.dwRate);
    Put32(&strh, info.dwStart);
    Put32(&strh, frames);
    Put32(&strh, info.dwSuggestedBufferSize);
    Put32(&strh, info.dwQuality);
    Put32(&strh, 0);
    Put16(&strh, uint32_t(info.rcFrame.left) & 0xFFFF);
    Put16(&strh, uint32_t(info.rcFrame.top) & 0xFFFF);
    Put16(&strh, uint32_t(info.rcFrame.right) & 0xFFFF);
    Put16(&strh, uint32_t(info.rcFrame.bottom) & 0xFFFF);

    std::vector<uint8_t> strn(info.szName, info.szName + strnlen(info.szName, 63));
    strn.push_back(0);

    std::vector<uint8_t> strl;
    PutTag(&strl, "strl");
    PutChunk(&strl, "strh", strh);
    PutChunk(&strl, "strf", m_format);
    PutChunk(&strl, "strn", strn);

    std::vector<uint8_t> hdrl;
    PutTag(&hdrl, "hdrl");
    PutChunk(&hdrl, "avih", avih);
    PutChunk(&hdrl, "LIST", strl);

    std::vector<uint8_t> out;
    PutTag(&out, "RIFF");
    Put32(&out, 0); // patched by Finish
    PutTag(&out, "AVI ");
    PutChunk(&out, "LIST", hdrl);
    // This list is opened by hand because its length is unknown until the last sample.
    PutTag(&out, "LIST");
    Put32(&out, 0); // patched by Finish
    PutTag(&out, "movi");
    return out;
}

HRESULT AviWriter::Start()
{
    if (m_started)
        return AVIERR_OK;
    if (!m_hasStream || m_format.empty())
        return AVIERR_BADFORMAT;
    const std::vector<uint8_t> headers = Headers();
    // The headers start at position 0 and end with "movi", so this index is also a file position.
    m_moviTag = headers.size() - 4;
    m_started = true;
    return Put(headers.data(), headers.size()) ? AVIERR_OK : m_error;
}

HRESULT AviWriter::WriteSample(const uint8_t* data, size_t size, bool key)
{
    if (m_finished)
        return AVIERR_BADHANDLE;
    HRESULT result = Start();
    if (result != AVIERR_OK)
        return result;
    // The file, its index and what Finish adds stay within the 1.0 limit.
    const uint64_t after = m_position + 8 + size + (size & 1) + (m_index.size() + 1) * 16 + 8;
    // At position 1000 with an empty index, a 5-byte sample gives 1000 + 8 + 5 + 1 + 16 + 8 =
    // 1038. A refusal leaves m_error alone, so a smaller sample may still follow.
    if (size > UINT32_MAX || after > kMaxWrittenBytes)
        return AVIERR_BUFFERTOOSMALL;
    std::vector<uint8_t> head;
    Put32(&head, m_chunkId);
    Put32(&head, uint32_t(size));
    // Counted from the "movi" tag and taken before Put moves on, so the first sample gets 4.
    const uint32_t offset = uint32_t(m_position - m_moviTag);
    static const uint8_t pad = 0;
    if (!Put(head.data(), 8) || (size > 0 && !Put(data, size)) || ((size & 1) && !Put(&pad, 1)))
        return m_error;
    m_index.push_back({key ? uint32_t(AVIIF_KEYFRAME) : 0u, offset, uint32_t(size)});
    m_largest = std::max(m_largest, uint32_t(size));
    return AVIERR_OK;
}

HRESULT AviWriter::Finish()
{
    if (m_finished)
        return m_error;
    m_finished = true;
    if (m_hasStream && !m_format.empty() && m_error == AVIERR_OK) {
        // Without samples the file still gets its headers and an empty index.
        if (Start() == AVIERR_OK) {
            const uint64_t moviEnd = m_position;
            std::vector<uint8_t> idx1;
            for (const Entry& entry : m_index) {
                Put32(&idx1, m_chunkId);
                Put32(&idx1, entry.flags);
                Put32(&idx1, entry.offset);
                Put32(&idx1, entry.size);
            }
            std::vector<uint8_t> chunk;
            PutChunk(&chunk, "idx1", idx1);
            if (Put(chunk.data(), chunk.size())) {
                std::vector<uint8_t> headers = Headers();
                const uint32_t riffSize = uint32_t(m_position - 8);
                // Runs from the "movi" tag to the end of the last sample, leaving out idx1.
                const uint32_t moviSize = uint32_t(moviEnd - (m_moviTag - 4) - 4);
                std::memcpy(&headers[4], &riffSize, 4);
                std::memcpy(&headers[headers.size() - 8], &moviSize, 4);
                PutAt(0, headers.data(), headers.size());
            }
        }
    }
    // The handle is closed even after a failed write, and an earlier error wins over one from
    // closing.
    if (m_file != INVALID_HANDLE_VALUE && m_file != nullptr) {
        if (!CloseHandle(m_file) && m_error == AVIERR_OK)
            m_error = AVIERR_FILEWRITE;
        m_file = INVALID_HANDLE_VALUE;
    }
    return m_error;
}

} // namespace kinemo::vfw
