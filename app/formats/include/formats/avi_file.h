#pragma once
// The AVI file layer over the platform's vfw room: a file with its streams, one stream read
// frame by frame or written sample by sample, the frame source that reads a video into a frame
// set, and the writer of a frame set as a video (new, or combined with the video at the path).

#include <formats/export_settings.h>
#include <model/frame_set.h>

#include <afxstr.h>
#include <veloq_error.h>
#include <vfw.h>

#include <cstdint>
#include <vector>

class StatusControlBlock;
class CAviStream;

class CAviFile
{
  public:
    static constexpr UINT kRead = OF_SHARE_DENY_WRITE;                         // 0x20
    static constexpr UINT kCreate = OF_CREATE | OF_WRITE | OF_SHARE_EXCLUSIVE; // 0x1021

    CAviFile() = default;
    ~CAviFile();
    CAviFile(const CAviFile&) = delete;
    CAviFile& operator=(const CAviFile&) = delete;

    // AVIERR_OK or the room's error; reads the file information and, for reading, makes one
    // stream object per video stream in index order (not opened).
    HRESULT Open(const char* path, UINT mode);
    void Close();
    // A video stream from the information and, with options, its compressed stream.
    HRESULT CreateStream(const AVISTREAMINFOA& info, AVICOMPRESSOPTIONS* options);
    // Null outside 0..count - 1.
    CAviStream* StreamAt(int index) const;
    int StreamCount() const { return int(m_streams.size()); }

    PAVIFILE GetInterface() const { return m_pFile; }
    const AVIFILEINFOA& GetInfo() const { return m_info; }
    const CString& GetFileName() const { return m_strFileName; }

  private:
    CString m_strFileName;
    AVIFILEINFOA m_info{};
    PAVIFILE m_pFile = nullptr;
    std::vector<CAviStream*> m_streams;
    std::vector<CAviStream*> m_released;
};

// The name of a stream, the lower level of a stream object.
class CAviStreamName
{
  public:
    const CString& GetName() const { return m_strName; }

  protected:
    CString m_strName;
};

class CAviStream : public CAviStreamName
{
  public:
    CAviStream() = default;
    ~CAviStream();
    CAviStream(const CAviStream&) = delete;
    CAviStream& operator=(const CAviStream&) = delete;

    // -1 when open already; else the room's answer. The info is the stream's to be; a 40-byte
    // format in the options is kept as the decode format.
    HRESULT Create(CAviFile* file, const AVISTREAMINFOA& info, AVICOMPRESSOPTIONS* options);
    // The index-th video stream, frames decoded to 24 bits at the frame rectangle's size.
    HRESULT OpenForReading(CAviFile* file, int index);
    void Close();
    // The format of the samples written (header and colours).
    HRESULT SetFormat(const void* format, LONG size);

    const AVISTREAMINFOA& GetInfo() const { return m_info; }
    LONG GetLength() const;
    double GetDuration() const;  // seconds; 0 at a rate of 0
    double GetFrameRate() const; // frames per second; 0 at a scale of 0
    const BITMAPINFOHEADER& GetDecodeFormat() const { return m_decodeFormat; }

    // One sample at the end; the length grows by one on success.
    HRESULT WriteSample(const void* bytes, LONG size);
    // The frame at index as a packed DIB into bytes (at most capacity bytes). False when it cannot
    // be decoded or does not fit; *size receives the DIB's size.
    bool ReadSample(LONG index, void* bytes, size_t capacity, size_t* size = nullptr);
    // The decoded frame itself, valid until the next read; null on failure.
    const BITMAPINFOHEADER* ReadFrame(LONG index);

  private:
    BITMAPINFOHEADER m_decodeFormat{};
    AVISTREAMINFOA m_info{};
    LONG m_nWritten = 0;
    PAVISTREAM m_pStream = nullptr;
    PAVISTREAM m_pCompressed = nullptr;
    PGETFRAME m_pGetFrame = nullptr;
};

// A frame set a video is read into.
class CAviFrameSource : public CFrameSet
{
  public:
    CAviFrameSource() = default;
    ~CAviFrameSource() override;

    // Mode 0 reads (the range through the import-options chooser unless preview, which takes
    // the first frame), mode 1 only counts the frames (FrameCount). 0, VE_CANCELLED,
    // VE_FILE_READ (cannot be opened or no frame decoded), VE_READ_BUDGET_EXCEEDED (frames read
    // before it kept). depth receives the first frame's bits per pixel (0 first).
    VeloqErrorCode ReadAvi(const char* path, StatusControlBlock* progress, CFrameSet* animation,
                           WORD* depth, int mode, BOOL preview);
    // The video's length in frames; -1 when no stream information can be read.
    int FrameCount() const;

  private:
    void Release();
    VeloqErrorCode Open(const char* path);

    PAVIFILE m_pFile = nullptr;
    PAVISTREAM m_pStream = nullptr;
    PGETFRAME m_pGetFrame = nullptr;
};

// The largest delay a read gives (hundredths of a second).
inline constexpr int kAviLongestDelay = 0x7FFF;

// Delay in hundredths for frames of a stream at rate / scale, every step-th frame taken.
int AviFrameDelay(DWORD rate, DWORD scale, int step);

// The animation as an AVI at path (replaced only after a complete write). 0, VE_CANCELLED,
// VE_INVALID_PARAMETER (frames of differing size, depth or colours; a rate out of range; an
// existing video of another size), VE_FILE_READ (the existing video cannot be read),
// VE_OUT_OF_MEMORY (past 1 GiB), VE_FILE_WRITE, VE_FILE_NOT_ACCESSIBLE.
VeloqErrorCode WriteAvi(const char* path, StatusControlBlock* progress, CFrameSet* animation,
                        const ExportSettings& settings);
