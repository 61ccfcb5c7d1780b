#pragma once
// The base of the format objects that work on a file through CDiskFile: it binds the file and
// the animation, knows whether the file is written or read, reads and writes blocks as they are
// or through zlib, keeps a CRC-32 of what it writes, reports reading progress and turns file
// exceptions into VeloqErrorCode values.
//
// Blocks are Palisk blocks (moveable, zero-filled) handed to the caller unlocked. A stored block
// may come back shorter than asked when the file ends early: a caller that needs every byte
// compares the size or uses ReadExact.

#include <formats/disk_file.h>

#include <afxstr.h>
#include <palisk.h>
#include <veloq_error.h>

#include <cstdint>
#include <memory>

class CFrameSet;
class CZlibStream;
class Crc32;
class StatusControlBlock;

enum class StreamMode : int
{
    Closed = 0,
    Writing = 1,
    // Reading with relative seeks; the progress total becomes the file's length.
    Reading = 2,
    // Reading with relative seeks; the progress block is left as the caller set it.
    ReadingKeepTotals = 3,
    // Sequential reading for a first-frame preview: no relative seeks.
    ReadingFirstFrame = 4,
};

enum class CompressionMethod : int
{
    Stored = 0,
    Zlib = 1,
};

enum class ChecksumMethod : int
{
    None = 0,
    Crc = 1,
};

class CBufferedFileStream
{
  public:
    // What an inflating read produces at most unless the caller allows less.
    static constexpr uint32_t kInflateCeiling = 256u << 20;

    CBufferedFileStream();
    virtual ~CBufferedFileStream();
    CBufferedFileStream(const CBufferedFileStream&) = delete;
    CBufferedFileStream& operator=(const CBufferedFileStream&) = delete;

    // Opens the embedded file (created for Writing, else an existing one) and sets the mode,
    // the companions and the progress block. VE_INVALID_PARAMETER for a bad mode or a stream
    // already open.
    VeloqErrorCode OpenFile(const char* fileName, StreamMode mode, CompressionMethod compression,
                            ChecksumMethod checksum, StatusControlBlock* progress);
    // The same on a file the caller opened and keeps: Close leaves it open.
    VeloqErrorCode AttachFile(CDiskFile* file, StreamMode mode, CompressionMethod compression,
                              ChecksumMethod checksum, StatusControlBlock* progress);
    // Releases the companions, ends an unfinished inflate and closes the embedded file.
    VeloqErrorCode Close();

    // VE_OUT_OF_MEMORY when the object cannot be made; method 0 releases it.
    VeloqErrorCode CreateCompressor(CompressionMethod method);
    VeloqErrorCode CreateChecksum(ChecksumMethod method);
    // Dropped when null or without a callback; in Reading mode position 0, total the length.
    void SetProgress(StatusControlBlock* progress);

    // Writes through the file object and then updates the checksum with the same bytes.
    VeloqErrorCode Write(const void* buffer, uint32_t count);
    // VE_INVALID_PARAMETER without a buffer or count, VE_STREAM_NOT_WRITABLE outside Writing. With
    // compress and the zlib method the bytes are deflated and *count becomes the number of
    // compressed bytes written.
    VeloqErrorCode WriteBlock(const void* buffer, uint32_t* count, bool compress);
    // Up to *count bytes; *count becomes the number read. VE_CANCELLED when the progress callback
    // answers 1.
    VeloqErrorCode Read(void* buffer, uint32_t* count);
    // Read, and VE_FILE_READ when fewer than count bytes came.
    VeloqErrorCode ReadExact(void* buffer, uint32_t count);
    // A new block of the bytes stored in the next storedSize bytes of the file. The outputs
    // must be empty and storedSize not 0 (VE_INVALID_PARAMETER); VE_STREAM_NOT_READABLE outside the
    // reading modes. Stored: a short read shrinks the block, an empty one gives no block and size
    // 0. Compressed (with the zlib method): the inflated bytes, at most outputLimit of them
    // (VE_DATA_ERROR beyond); VE_ZLIB_STALLED when the stored bytes end before the stream does.
    // Every failure leaves no block.
    VeloqErrorCode ReadBlock(MemoryHandle* block, uint32_t* size, uint32_t storedSize,
                             bool compressed, uint32_t outputLimit = kInflateCeiling);
    // Inflates the next storedSize bytes into *block, continuing the stream and the block of
    // earlier calls (an empty *block begins a new stream). VE_SUCCESS at the stream end;
    // VE_ZLIB_STALLED when the stored bytes are used up first, with block and stream kept for the
    // next part; any other failure ends the stream and leaves no block. At most outputLimit bytes
    // (VE_DATA_ERROR beyond).
    VeloqErrorCode ReadInflated(MemoryHandle* block, uint32_t* size, uint32_t storedSize,
                                uint32_t outputLimit = kInflateCeiling);
    // Ends an inflate that ReadInflated left open (after VE_ZLIB_STALLED) and releases its block.
    void CancelInflated(MemoryHandle* block, uint32_t* size);
    // Relative seeks in the modes Reading and ReadingKeepTotals, else VE_STREAM_NOT_READABLE.
    VeloqErrorCode SkipForward(uint32_t count);
    VeloqErrorCode SkipBack(uint32_t count);
    // The checksum's final value (0 without one); the checksum then starts again.
    uint32_t TakeChecksum();

    StreamMode GetMode() const { return m_nMode; }
    CFrameSet* GetFrameSet() const { return m_pFrameSet; }
    void SetFrameSet(CFrameSet* frameSet) { m_pFrameSet = frameSet; }
    const CString& GetFileName() const { return m_strFileName; }
    CDiskFile* GetFile() const { return m_pFile; }
    bool IsOnEmbeddedFile() const { return m_pFile != nullptr && m_pFile == &m_embeddedFile; }
    bool IsRefused() const { return m_bRefused != 0; }
    void SetRefused(bool refused) { m_bRefused = refused ? 1 : 0; }
    StatusControlBlock* GetProgress() const { return m_pProgress; }
    // Bytes from the position to the end of the file; 0 when closed or unreadable.
    uint64_t BytesLeft() const;

  protected:
    // For writers that patch what they wrote: the position, an absolute seek, and a write that
    // the checksum does not see.
    VeloqErrorCode Tell(uint64_t* position) const;
    VeloqErrorCode SeekTo(uint64_t position);
    VeloqErrorCode WriteUnchecked(const void* buffer, uint32_t count);
    // Inflates a buffer in memory into a new block of at most outputLimit bytes, through the
    // stream's zlib object (which must not be in the middle of ReadInflated).
    VeloqErrorCode InflateBuffer(const void* input, uint32_t length, MemoryHandle* block,
                                 uint32_t* size, uint32_t outputLimit);

    CFrameSet* m_pFrameSet = nullptr;
    CDiskFile* m_pFile = nullptr;
    CDiskFile m_embeddedFile;
    CString m_strFileName;
    StatusControlBlock* m_pProgress = nullptr;
    CompressionMethod m_nCompression = CompressionMethod::Stored;
    std::unique_ptr<CZlibStream> m_pZlib;
    ChecksumMethod m_nChecksum = ChecksumMethod::None;
    std::unique_ptr<Crc32> m_pCrc;
    StreamMode m_nMode = StreamMode::Closed;
    uint8_t m_bRefused = 0;

  private:
    VeloqErrorCode SetUp(StreamMode mode, CompressionMethod compression, ChecksumMethod checksum,
                         StatusControlBlock* progress);
    bool IsReadingMode() const;
    VeloqErrorCode ReadStoredPart(uint32_t storedSize, MemoryHandle* part, uint32_t* length);
    VeloqErrorCode InflateInto(const void* input, uint32_t length, MemoryHandle* block,
                               uint32_t* size, uint32_t step, uint32_t outputLimit);

    // The growth step of ReadInflated, kept from one part to the next.
    uint32_t m_nInflateStep = 0;
};
