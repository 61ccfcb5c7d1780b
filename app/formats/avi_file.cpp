// CAviFile and CAviStream: an AVI file and its streams through the platform's vfw room.

#include <formats/avi_file.h>

#include <algorithm>
#include <cstring>

// Reading and writing share two classes: a file object that owns its stream objects, and streams
// that hold the library's interfaces and release them in Close. Opening an existing file builds
// one entry per video stream, each with a frame decoder; opening with OF_CREATE builds none, and
// CreateStream adds them. Samples are then written one at a time at a running position, or frames
// are read by index. Streams borrow the file's interface while being opened, so the file has to be
// open first. The last function turns a stream's rate into a frame delay.
CAviFile::~CAviFile()
{
    Close();
}

HRESULT CAviFile::Open(const char* path, UINT mode)
{
    // An earlier file is closed even when the new path is then refused, so a failed call leaves
    // nothing of it open.
    Close();
    if (path == nullptr || *path == '\0')
        return AVIERR_BADPARAM;
    HRESULT result = AVIFileOpenA(&m_pFile, path, mode, nullptr);
    if (result != AVIERR_OK)
        return result;
    m_strFileName = path;
    result = AVIFileInfoA(m_pFile, &m_info, sizeof m_info);
    if (result != AVIERR_OK) {
        Close();
        return result;
    }
    // A file being created has no streams to list; CreateStream fills the list instead.
    if ((mode & OF_CREATE) == 0) {
        for (int i = 0;; ++i) {
            auto* stream = new CAviStream;
            if (stream->OpenForReading(this, i) != AVIERR_OK) {
                delete stream;
                // Past the last video stream, or one that cannot be decoded: no more.
                PAVISTREAM probe = nullptr;
                // OpenForReading fails both for a missing stream and for one without a decoder.
                // Asking for the bare stream tells them apart: if it exists, a null entry takes
                // its place, so that index i in the list stays the i-th video stream of the file.
                if (AVIFileGetStream(m_pFile, &probe, streamtypeVIDEO, i) != AVIERR_OK)
                    break;
                AVIStreamRelease(probe);
                m_streams.push_back(nullptr);
                continue;
            }
            m_streams.push_back(stream);
        }
    }
    return AVIERR_OK;
}

void CAviFile::Close()
{
    // Streams go before the file they came from. Null entries for undecodable streams need no
    // test, as deleting null does nothing.
    for (CAviStream* stream : m_streams)
        delete stream;
    for (CAviStream* stream : m_released)
        delete stream;
    m_streams.clear();
    m_released.clear();
    if (m_pFile != nullptr)
        AVIFileRelease(m_pFile);
    m_pFile = nullptr;
    m_info = AVIFILEINFOA{};
    m_strFileName.Empty();
}

// The new stream joins the list only once it is fully created, and the file then owns it; a failed
// one is deleted and leaves the list unchanged.
HRESULT CAviFile::CreateStream(const AVISTREAMINFOA& info, AVICOMPRESSOPTIONS* options)
{
    if (m_pFile == nullptr)
        return AVIERR_BADHANDLE;
    auto* stream = new CAviStream;
    const HRESULT result = stream->Create(this, info, options);
    if (result != AVIERR_OK) {
        delete stream;
        return result;
    }
    m_streams.push_back(stream);
    return AVIERR_OK;
}

// Null has two meanings here: the index is out of range, or the stream exists but could not be
// decoded.
CAviStream* CAviFile::StreamAt(int index) const
{
    if (index < 0 || index >= int(m_streams.size()))
        return nullptr;
    return m_streams[size_t(index)];
}

CAviStream::~CAviStream()
{
    Close();
}

HRESULT CAviStream::Create(CAviFile* file, const AVISTREAMINFOA& info, AVICOMPRESSOPTIONS* options)
{
    // An object holds one stream at a time; Close has to come before it can be used again.
    if (m_pStream != nullptr)
        return -1;
    if (file == nullptr || file->GetInterface() == nullptr)
        return AVIERR_BADHANDLE;
    m_info = info;
    HRESULT result = AVIFileCreateStreamA(file->GetInterface(), &m_pStream, &m_info);
    if (result != AVIERR_OK)
        return result;
    // Only the 40 bytes of a BITMAPINFOHEADER are kept; a shorter format is passed over.
    if (options != nullptr && options->lpFormat != nullptr && options->cbFormat >= 40)
        std::memcpy(&m_decodeFormat, options->lpFormat, 40);
    // The information is read back from the stream, so m_info and the name show what the library
    // holds and not just what was asked for.
    AVIStreamInfoA(m_pStream, &m_info, sizeof m_info);
    m_strName = m_info.szName;
    if (options != nullptr) {
        // With options, samples go through a compressing stream laid over the plain one. Without
        // them m_pCompressed stays null and samples go to the plain stream.
        result = AVIMakeCompressedStream(&m_pCompressed, m_pStream, options, nullptr);
        if (result != AVIERR_OK) {
            Close();
            return result;
        }
    }
    return AVIERR_OK;
}

HRESULT CAviStream::OpenForReading(CAviFile* file, int index)
{
    if (m_pStream != nullptr)
        return -1;
    if (file == nullptr || file->GetInterface() == nullptr)
        return AVIERR_BADHANDLE;
    HRESULT result = AVIFileGetStream(file->GetInterface(), &m_pStream, streamtypeVIDEO, index);
    if (result != AVIERR_OK)
        return result;
    AVIStreamInfoA(m_pStream, &m_info, sizeof m_info);
    const LONG width = m_info.rcFrame.right - m_info.rcFrame.left;
    const LONG height = m_info.rcFrame.bottom - m_info.rcFrame.top;
    m_decodeFormat = BITMAPINFOHEADER{};
    m_decodeFormat.biSize = 40;
    m_decodeFormat.biWidth = width;
    m_decodeFormat.biHeight = height;
    m_decodeFormat.biPlanes = 1;
    m_decodeFormat.biBitCount = 24;
    m_decodeFormat.biCompression = BI_RGB;
    // Rows are padded to four bytes: a width of 5 gives 120 bits, (120 + 31) / 32 = 4 words, so 16
    // bytes a row, and 64 bytes for a height of 4. The sum is done in 64 bits so that a large
    // width does not overflow.
    m_decodeFormat.biSizeImage = DWORD((int64_t(width) * 24 + 31) / 32 * 4 * height);
    // The decoder is asked for 24-bit frames in the format built above. Null means that none can
    // deliver them; Close then lets the stream go.
    m_pGetFrame = AVIStreamGetFrameOpen(m_pStream, &m_decodeFormat);
    if (m_pGetFrame == nullptr) {
        Close();
        return AVIERR_NOCOMPRESSOR;
    }
    m_strName = m_info.szName;
    return AVIERR_OK;
}

void CAviStream::Close()
{
    // The frame decoder and the compressing stream both work on m_pStream, so they are released
    // before it. Clearing the pointers makes a second Close harmless.
    if (m_pGetFrame != nullptr)
        AVIStreamGetFrameClose(m_pGetFrame);
    if (m_pCompressed != nullptr)
        AVIStreamRelease(m_pCompressed);
    if (m_pStream != nullptr)
        AVIStreamRelease(m_pStream);
    m_pGetFrame = nullptr;
    m_pCompressed = nullptr;
    m_pStream = nullptr;
    m_info = AVISTREAMINFOA{};
    m_nWritten = 0;
}

HRESULT CAviStream::SetFormat(const void* format, LONG size)
{
    // The compressor, when there is one, must be told the format of its input. The format has to
    // be set before the first sample is written.
    PAVISTREAM target = m_pCompressed != nullptr ? m_pCompressed : m_pStream;
    if (target == nullptr)
        return AVIERR_BADHANDLE;
    return AVIStreamSetFormat(target, 0, const_cast<void*>(format), size);
}

LONG CAviStream::GetLength() const
{
    // A stream without a frame decoder was opened for writing, and its length is the count of
    // samples written so far.
    if (m_pGetFrame == nullptr && m_pStream != nullptr)
        return m_nWritten;
    return m_pStream != nullptr ? AVIStreamLength(m_pStream) : 0;
}

double CAviStream::GetDuration() const
{
    // Seconds: 50 frames at rate 25 and scale 1 last 50 * 1 / 25 = 2.0. A zero rate gives 0.
    return m_info.dwRate == 0 ? 0.0 : double(GetLength()) * double(m_info.dwScale) / m_info.dwRate;
}

double CAviStream::GetFrameRate() const
{
    // Rate 30000 over scale 1001 gives about 29.97 frames a second.
    return m_info.dwScale == 0 ? 0.0 : double(m_info.dwRate) / m_info.dwScale;
}

HRESULT CAviStream::WriteSample(const void* bytes, LONG size)
{
    PAVISTREAM target = m_pCompressed != nullptr ? m_pCompressed : m_pStream;
    if (target == nullptr)
        return AVIERR_BADHANDLE;
    const HRESULT result = AVIStreamWrite(target, m_nWritten, 1, const_cast<void*>(bytes), size,
                                          AVIIF_KEYFRAME, nullptr, nullptr);
    // The position moves only on success, so a sample written after a failure takes the same place
    // and leaves no gap.
    if (result == AVIERR_OK)
        ++m_nWritten;
    return result;
}

// The returned DIB belongs to the frame decoder: copy it before the next read or Close, as
// ReadSample does.
const BITMAPINFOHEADER* CAviStream::ReadFrame(LONG index)
{
    if (m_pGetFrame == nullptr)
        return nullptr;
    return static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(m_pGetFrame, index));
}

bool CAviStream::ReadSample(LONG index, void* bytes, size_t capacity, size_t* size)
{
    const BITMAPINFOHEADER* dib = ReadFrame(index);
    if (dib == nullptr)
        return false;
    const size_t colours = dib->biBitCount <= 8 ? (dib->biClrUsed ? dib->biClrUsed : 256) : 0;
    const size_t total = 40 + colours * 4 + dib->biSizeImage;
    // The size is reported before the buffer is checked, so a caller can pass null bytes to learn
    // it and then call again. A 24-bit frame with 64 bytes of pixels needs 40 + 0 + 64 = 104.
    if (size != nullptr)
        *size = total;
    if (bytes == nullptr || total > capacity)
        return false;
    std::memcpy(bytes, dib, total);
    return true;
}

// The delay is in hundredths of a second and covers step source frames, so skipping frames keeps
// the playing speed. Without a usable rate each source frame counts as 10.
int AviFrameDelay(DWORD rate, DWORD scale, int step)
{
    step = std::max(step, 1);
    if (rate == 0 || scale == 0)
        return std::min(10 * step, kAviLongestDelay);
    int64_t delay;
    // Both divisions are whole: 30000 / 1001 gives 29, and 100 / 29 gives 3. Here rate / scale is
    // at least 1, so the divisor is never zero.
    if (rate >= scale)
        delay = int64_t(100 / (rate / scale)) * step;
    else // below one frame per second: the exact period
        delay = int64_t(100) * scale / rate * step;
    // Above 100 frames a second the division gives 0, which is raised to 1 here.
    return int(std::clamp<int64_t>(delay, 1, kAviLongestDelay));
}
