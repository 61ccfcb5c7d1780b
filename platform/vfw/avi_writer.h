#pragma once
// The RIFF AVI 1.0 writer: one video stream, samples appended to movi as they come, idx1 and the
// final header fields written when the file is released.

#include <vfw.h>

#include <cstdint>
#include <vector>

namespace kinemo::vfw {

class AviWriter
{
  public:
    // Takes the handle, open for writing on an empty file.
    explicit AviWriter(HANDLE file);
    ~AviWriter();
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    bool HasStream() const { return m_hasStream; }
    HRESULT SetInfo(const AVISTREAMINFOA& info);
    AVISTREAMINFOA Info() const;
    // Until the first sample; the format then stays.
    HRESULT SetFormat(const std::vector<uint8_t>& format);
    const std::vector<uint8_t>& Format() const { return m_format; }
    HRESULT WriteSample(const uint8_t* data, size_t size, bool key);
    long Length() const { return long(m_index.size()); }
    // idx1, the sizes and the header; the handle closed. The first failure of the file.
    HRESULT Finish();

  private:
    struct Entry
    {
        uint32_t flags;
        uint32_t offset;
        uint32_t size;
    };
    bool Put(const void* data, size_t size);
    bool PutAt(uint64_t position, const void* data, size_t size);
    std::vector<uint8_t> Headers() const;
    HRESULT Start();

    HANDLE m_file;
    AVISTREAMINFOA m_info{};
    std::vector<uint8_t> m_format;
    bool m_hasStream = false;
    bool m_started = false;
    bool m_finished = false;
    HRESULT m_error = AVIERR_OK;
    uint64_t m_position = 0;
    uint64_t m_moviTag = 0; // position of "movi"
    uint32_t m_chunkId = 0;
    uint32_t m_largest = 0;
    std::vector<Entry> m_index;
};

} // namespace kinemo::vfw
