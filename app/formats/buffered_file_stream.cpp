/*
 * Moves blocks of bytes between memory and a disk file, deflating or inflating them with zlib on
 * request and keeping a CRC of what is written. A stream opens its own file or is attached to a
 * caller's; both ways end in SetUp, and a second opening is refused until Close. Output goes
 * through Write, which feeds the checksum, so a deflated block is summed in its compressed form.
 * Input goes through Read, which reports progress and can cancel; InflateInto then expands it, in
 * one go for ReadBlock or over several calls for ReadInflated.
 */
#include <formats/buffered_file_stream.h>

#include <palisk_guards.h>

#include <formats/crc32.h>
#include <formats/zlib_stream.h>
#include <vdibcore/status_control_block.h>

#include <afxexcept.h>

#include <algorithm>
#include <new>

namespace {

constexpr const char* kUnit = "formats/stream";

// (2 x count) / 3 gives no room at all for one or two bytes, and zlib cannot move without
// output space; the bounds keep every buffer useful and none of them huge.
constexpr uint64_t kSmallestDeflateBuffer = 4096;
constexpr uint64_t kLargestDeflateBuffer = 1u << 20;

// Half as much again as the stored size: 1000 gives 1500. At least 1, since a step of 0 could not
// enlarge a one-byte block in NextCapacity and InflateInto would loop without end.
uint32_t GrowthStep(uint32_t storedSize)
{
    return std::max<uint32_t>(1, static_cast<uint32_t>(storedSize * 3ull / 2));
}

// A block grows by the step, or by half its size when that is more, so that an image stored in
// many small chunks is not copied once per chunk.
uint32_t NextCapacity(uint32_t capacity, uint32_t step, uint32_t limit)
{
    // Added in 64 bits, so the limit cuts the sum before it can wrap. With a step of 1500 and a
    // limit of 4000 a block goes from 1500 to 3000 to 4000.
    uint64_t grown = uint64_t(capacity) + std::max<uint64_t>(step, capacity / 2);
    return static_cast<uint32_t>(std::min<uint64_t>(grown, limit));
}

} // namespace

CBufferedFileStream::CBufferedFileStream() = default;

CBufferedFileStream::~CBufferedFileStream()
{
    // The result of Close is lost here; a writer that must know whether closing worked has to call
    // Close itself.
    if (m_nMode != StreamMode::Closed)
        Close();
}

VeloqErrorCode CBufferedFileStream::OpenFile(const char* fileName, StreamMode mode,
                                             CompressionMethod compression, ChecksumMethod checksum,
                                             StatusControlBlock* progress)
{
    if (fileName == nullptr || mode == StreamMode::Closed || m_nMode != StreamMode::Closed)
        return VE_INVALID_PARAMETER;
    try {
        m_embeddedFile.Open(fileName, mode == StreamMode::Writing ? DiskFileAccess::Write
                                                                  : DiskFileAccess::Read);
    } catch (CException* e) {
        VeloqErrorCode code = FileExceptionToError(e);
        e->Delete();
        return code;
    }
    m_pFile = &m_embeddedFile;
    m_strFileName = fileName;
    return SetUp(mode, compression, checksum, progress);
}

VeloqErrorCode CBufferedFileStream::AttachFile(CDiskFile* file, StreamMode mode,
                                               CompressionMethod compression,
                                               ChecksumMethod checksum,
                                               StatusControlBlock* progress)
{
    if (file == nullptr || !file->IsOpen() || mode == StreamMode::Closed ||
        m_nMode != StreamMode::Closed)
        return VE_INVALID_PARAMETER;
    m_pFile = file;
    m_strFileName = file->GetFileName();
    return SetUp(mode, compression, checksum, progress);
}

// Expects m_pFile to be set. The mode is stored before SetProgress, which looks at both. A failure
// runs Close, so the stream ends up closed and can be opened again.
VeloqErrorCode CBufferedFileStream::SetUp(StreamMode mode, CompressionMethod compression,
                                          ChecksumMethod checksum, StatusControlBlock* progress)
{
    m_nMode = mode;
    m_nInflateStep = 0;
    VeloqErrorCode code = CreateCompressor(compression);
    if (code == VE_SUCCESS)
        code = CreateChecksum(checksum);
    if (code != VE_SUCCESS) {
        Close();
        return code;
    }
    SetProgress(progress);
    return VE_SUCCESS;
}

// Ends a zlib run that is still open and drops the compressor, checksum and progress block. Only a
// failure to close the embedded file is reported, and the stream counts as closed even then.
VeloqErrorCode CBufferedFileStream::Close()
{
    VeloqErrorCode code = VE_SUCCESS;
    if (m_pZlib) {
        if (m_pZlib->IsInflating())
            m_pZlib->EndInflate();
        if (m_pZlib->IsDeflating())
            m_pZlib->EndDeflate();
    }
    m_pZlib.reset();
    m_pCrc.reset();
    m_nCompression = CompressionMethod::Stored;
    m_nChecksum = ChecksumMethod::None;
    if (IsOnEmbeddedFile()) {
        try {
            m_embeddedFile.Close();
        } catch (CException* e) {
            code = FileExceptionToError(e);
            e->Delete();
            m_embeddedFile.Abort();
        }
    }
    m_pFile = nullptr;
    m_pProgress = nullptr;
    m_nMode = StreamMode::Closed;
    return code;
}

VeloqErrorCode CBufferedFileStream::CreateCompressor(CompressionMethod method)
{
    // Back to Stored first, so after a failure the method still matches the missing compressor.
    m_pZlib.reset();
    m_nCompression = CompressionMethod::Stored;
    if (method == CompressionMethod::Stored)
        return VE_SUCCESS;
    if (method != CompressionMethod::Zlib)
        return VE_INVALID_PARAMETER;
    m_pZlib.reset(new (std::nothrow) CZlibStream);
    if (!m_pZlib)
        return VE_OUT_OF_MEMORY;
    m_nCompression = method;
    return VE_SUCCESS;
}

VeloqErrorCode CBufferedFileStream::CreateChecksum(ChecksumMethod method)
{
    m_pCrc.reset();
    m_nChecksum = ChecksumMethod::None;
    if (method == ChecksumMethod::None)
        return VE_SUCCESS;
    if (method != ChecksumMethod::Crc)
        return VE_INVALID_PARAMETER;
    m_pCrc.reset(new (std::nothrow) Crc32);
    if (!m_pCrc)
        return VE_OUT_OF_MEMORY;
    m_nChecksum = method;
    return VE_SUCCESS;
}

void CBufferedFileStream::SetProgress(StatusControlBlock* progress)
{
    m_pProgress = progress != nullptr && progress->m_pfnProgress != nullptr ? progress : nullptr;
    // Only plain Reading starts the count again; the other modes leave position and total as the
    // caller has them. A length that cannot be read gives a total of 0.
    if (m_pProgress && m_nMode == StreamMode::Reading && m_pFile) {
        m_pProgress->m_nPosition = 0;
        uint64_t length = 0;
        try {
            length = m_pFile->GetLength();
        } catch (CException* e) {
            e->Delete();
        }
        m_pProgress->m_nTotal = static_cast<int32_t>(std::min<uint64_t>(length, INT32_MAX));
    }
}

VeloqErrorCode CBufferedFileStream::Write(const void* buffer, uint32_t count)
{
    if (m_nMode != StreamMode::Writing || m_pFile == nullptr)
        return VE_STREAM_NOT_WRITABLE;
    if (buffer == nullptr && count != 0)
        return VE_INVALID_PARAMETER;
    // The checksum takes the bytes only once they are written. A direct call to WriteUnchecked
    // leaves them out of it.
    VeloqErrorCode code = WriteUnchecked(buffer, count);
    if (code == VE_SUCCESS && m_pCrc)
        m_pCrc->Update(buffer, count);
    return code;
}

VeloqErrorCode CBufferedFileStream::WriteUnchecked(const void* buffer, uint32_t count)
{
    if (m_pFile == nullptr)
        return VE_STREAM_NOT_WRITABLE;
    try {
        m_pFile->Write(buffer, count);
    } catch (CException* e) {
        VeloqErrorCode code = FileExceptionToError(e);
        e->Delete();
        return code;
    }
    return VE_SUCCESS;
}

// Writes a block, deflated if asked for and if a compressor exists, else as it is. *count goes in
// as the input size and comes out as the bytes written. On failure it is unchanged, though part of
// the block may already be in the file.
VeloqErrorCode CBufferedFileStream::WriteBlock(const void* buffer, uint32_t* count, bool compress)
{
    if (buffer == nullptr || count == nullptr || *count == 0)
        return VE_INVALID_PARAMETER;
    if (m_nMode != StreamMode::Writing)
        return VE_STREAM_NOT_WRITABLE;
    if (!compress || m_nCompression != CompressionMethod::Zlib || !m_pZlib)
        return Write(buffer, *count);

    // Two thirds of the input, held between the bounds: 9000 bytes give 6000, and 3 bytes give
    // 4096. The whole result need not fit, as the loop empties the buffer each time it fills.
    const uint64_t wanted = uint64_t(*count) * 2 / 3;
    const uint32_t bufferSize =
        static_cast<uint32_t>(std::clamp(wanted, kSmallestDeflateBuffer, kLargestDeflateBuffer));
    palisk::OwnedBlock output(palisk::Allocate(bufferSize, palisk::kMoveableZeroed, kUnit), kUnit);
    if (!output)
        return VE_OUT_OF_MEMORY;
    palisk::LockedBlock out(output.get(), kUnit);
    if (!out)
        return VE_OUT_OF_MEMORY;
    VeloqErrorCode code = m_pZlib->BeginDeflate();
    if (code != VE_SUCCESS)
        return code;

    uint32_t inputDone = 0;
    uint32_t outputDone = 0;
    uint64_t written = 0;
    for (;;) {
        // Emptied before the end is tested, so a stream that finishes on a full buffer is still
        // written out, and Deflate is always called with room.
        if (outputDone == bufferSize) {
            code = Write(out.data(), outputDone);
            if (code != VE_SUCCESS)
                break;
            written += outputDone;
            outputDone = 0;
        }
        if (m_pZlib->IsEnded())
            break;
        // With the input used up the wrapper finishes the stream.
        code = m_pZlib->Deflate(buffer, *count, &inputDone, out.data(), bufferSize, &outputDone);
        if (code != VE_SUCCESS)
            break;
    }
    if (code == VE_SUCCESS && outputDone > 0) {
        code = Write(out.data(), outputDone);
        written += outputDone;
    }
    // Ended after a failure too, so that the next block can begin a new stream; the first error is
    // the one returned.
    VeloqErrorCode ended = m_pZlib->EndDeflate();
    if (code == VE_SUCCESS)
        code = ended;
    if (code == VE_SUCCESS)
        *count = static_cast<uint32_t>(std::min<uint64_t>(written, UINT32_MAX));
    return code;
}

bool CBufferedFileStream::IsReadingMode() const
{
    return m_pFile != nullptr &&
           (m_nMode == StreamMode::Reading || m_nMode == StreamMode::ReadingKeepTotals ||
            m_nMode == StreamMode::ReadingFirstFrame);
}

// *count is the room on entry and the bytes read on return. The end of the file is no error here,
// just a smaller count; ReadExact is the one that insists. A cancel is noticed after the read, so
// the data and *count are then filled in and the file has moved on.
VeloqErrorCode CBufferedFileStream::Read(void* buffer, uint32_t* count)
{
    if (count == nullptr || (buffer == nullptr && *count != 0))
        return VE_INVALID_PARAMETER;
    if (!IsReadingMode()) {
        *count = 0;
        return VE_STREAM_NOT_READABLE;
    }
    uint32_t read = 0;
    try {
        read = m_pFile->Read(buffer, *count);
    } catch (CException* e) {
        VeloqErrorCode code = FileExceptionToError(e);
        e->Delete();
        *count = 0;
        return code;
    }
    *count = read;
    if (m_pProgress) {
        // Added in 64 bits and held at INT32_MAX, so a long read cannot turn the position
        // negative.
        int64_t position = int64_t(m_pProgress->m_nPosition) + read;
        m_pProgress->m_nPosition = static_cast<int32_t>(std::min<int64_t>(position, INT32_MAX));
        if (m_pProgress->m_pfnProgress(m_pProgress) == 1)
            return VE_CANCELLED;
    }
    return VE_SUCCESS;
}

VeloqErrorCode CBufferedFileStream::ReadExact(void* buffer, uint32_t count)
{
    uint32_t read = count;
    VeloqErrorCode code = Read(buffer, &read);
    if (code != VE_SUCCESS)
        return code;
    return read == count ? VE_SUCCESS : VE_FILE_READ;
}

// Bounds the lengths that callers take from the file. A position past the end, or a file that
// cannot tell, gives 0, which ReadStoredPart treats as nothing to read.
uint64_t CBufferedFileStream::BytesLeft() const
{
    if (m_pFile == nullptr)
        return 0;
    try {
        uint64_t length = m_pFile->GetLength();
        uint64_t position = m_pFile->GetPosition();
        return position < length ? length - position : 0;
    } catch (CException* e) {
        e->Delete();
        return 0;
    }
}

// Reads at most storedSize bytes, never more than the file still holds, so that a length taken
// from the file cannot make a block larger than the file. No block when nothing was there.
VeloqErrorCode CBufferedFileStream::ReadStoredPart(uint32_t storedSize, MemoryHandle* part,
                                                   uint32_t* length)
{
    *part = nullptr;
    *length = 0;
    const uint32_t wanted = static_cast<uint32_t>(std::min<uint64_t>(storedSize, BytesLeft()));
    if (wanted == 0)
        return VE_SUCCESS;
    palisk::OwnedBlock block(palisk::Allocate(wanted, palisk::kMoveableZeroed, kUnit), kUnit);
    if (!block)
        return VE_OUT_OF_MEMORY;
    uint32_t read = wanted;
    {
        // The inner scope ends the lock before ReallocHandle, which may move the block.
        palisk::LockedBlock data(block.get(), kUnit);
        if (!data)
            return VE_OUT_OF_MEMORY;
        VeloqErrorCode code = Read(data.data(), &read);
        if (code != VE_SUCCESS)
            return code;
    }
    if (read == 0)
        return VE_SUCCESS;
    if (read < wanted) {
        MemoryHandle shrunk =
            ReallocHandle(block.get(), read, palisk::kMoveableZeroed, kUnit, __LINE__);
        if (shrunk == nullptr)
            return VE_OUT_OF_MEMORY;
        // The old handle is let go, not freed, because the shrunk block has taken its place. If
        // the realloc fails, block still owns the old one.
        block.Release();
        block.Reset(shrunk);
    }
    *part = block.Release();
    *length = read;
    return VE_SUCCESS;
}

// Reads one whole stored block and inflates it if it is compressed. *block and *size must come in
// as null and 0, so an earlier block cannot be overwritten and lost. On the stored path an
// exhausted file gives success with no block. outputLimit bounds inflated data only.
VeloqErrorCode CBufferedFileStream::ReadBlock(MemoryHandle* block, uint32_t* size,
                                              uint32_t storedSize, bool compressed,
                                              uint32_t outputLimit)
{
    if (block == nullptr || size == nullptr || *block != nullptr || *size != 0 || storedSize == 0)
        return VE_INVALID_PARAMETER;
    if (!IsReadingMode())
        return VE_STREAM_NOT_READABLE;
    if (!compressed || m_nCompression != CompressionMethod::Zlib || !m_pZlib)
        return ReadStoredPart(storedSize, block, size);

    MemoryHandle stored = nullptr;
    uint32_t length = 0;
    VeloqErrorCode code = ReadStoredPart(storedSize, &stored, &length);
    if (code != VE_SUCCESS)
        return code;
    palisk::OwnedBlock input(stored, kUnit);
    palisk::LockedBlock data(input.get(), kUnit);
    // A null input means that nothing was read, which is let through; only a block that exists but
    // cannot be locked is a failure.
    if (input && !data)
        return VE_OUT_OF_MEMORY;
    return InflateBuffer(data.data(), length, block, size, outputLimit);
}

// Inflates a complete stream held in memory. Input that stops short is an error here and the
// output is discarded, whereas ReadInflated waits for more. Refused while an inflate is open,
// since it would break into a ReadInflated in progress.
VeloqErrorCode CBufferedFileStream::InflateBuffer(const void* input, uint32_t length,
                                                  MemoryHandle* block, uint32_t* size,
                                                  uint32_t outputLimit)
{
    if (block == nullptr || size == nullptr || *block != nullptr || *size != 0 ||
        outputLimit == 0 || (input == nullptr && length != 0))
        return VE_INVALID_PARAMETER;
    if (!m_pZlib || m_pZlib->IsInflating())
        return VE_INVALID_PARAMETER;
    const uint32_t step = GrowthStep(length);
    palisk::OwnedBlock output(
        palisk::Allocate(std::min(step, outputLimit), palisk::kMoveableZeroed, kUnit), kUnit);
    if (!output)
        return VE_OUT_OF_MEMORY;
    VeloqErrorCode code = m_pZlib->BeginInflate();
    if (code != VE_SUCCESS)
        return code;
    // InflateInto may replace the handle as the block grows, so ownership is given up for the call
    // and taken back afterwards whatever the result; after a failure the block is freed on return.
    MemoryHandle produced = output.Release();
    uint32_t producedSize = 0;
    code = InflateInto(input, length, &produced, &producedSize, step, outputLimit);
    output.Reset(produced);
    VeloqErrorCode ended = m_pZlib->EndInflate();
    if (code == VE_SUCCESS)
        code = ended;
    if (code != VE_SUCCESS)
        return code;
    // A stream can end properly without a byte of output: success, with no block.
    if (producedSize == 0)
        return VE_SUCCESS;
    if (producedSize < palisk::SizeOf(output.get(), kUnit)) {
        MemoryHandle shrunk =
            ReallocHandle(output.get(), producedSize, palisk::kMoveableZeroed, kUnit, __LINE__);
        if (shrunk == nullptr)
            return VE_OUT_OF_MEMORY;
        output.Release();
        output.Reset(shrunk);
    }
    *block = output.Release();
    *size = producedSize;
    return VE_SUCCESS;
}

// Inflates input into *block, which grows (up to outputLimit) whenever it is full; *size is what
// the block holds so far. The caller begins and ends the inflate.
VeloqErrorCode CBufferedFileStream::InflateInto(const void* input, uint32_t length,
                                                MemoryHandle* block, uint32_t* size, uint32_t step,
                                                uint32_t outputLimit)
{
    // Success means that the stream ended, VE_ZLIB_STALLED that the input ran out first. inputDone
    // starts again with each call, while *size carries on from the bytes already in the block.
    uint32_t inputDone = 0;
    for (;;) {
        uint32_t capacity = palisk::SizeOf(*block, kUnit);
        if (*size >= capacity) {
            if (capacity >= outputLimit) {
                // Full at the limit: the stream may still end without another byte (its
                // check value can sit in a later part); any further byte is refused.
                uint8_t probe = 0;
                uint32_t probeDone = 0;
                VeloqErrorCode code =
                    m_pZlib->Inflate(input, length, &inputDone, &probe, 1, &probeDone);
                if (probeDone > 0)
                    return VE_DATA_ERROR;
                if (m_pZlib->IsEnded())
                    return VE_SUCCESS;
                // All input is used and the limit is reached, but a later part may still end the
                // stream, so this is reported as a stall.
                if ((code == VE_SUCCESS || code == VE_ZLIB_STALLED) && inputDone == length)
                    return VE_ZLIB_STALLED;
                return code == VE_SUCCESS ? VE_ZLIB_FAILED : code;
            }
            MemoryHandle grown = ReallocHandle(*block, NextCapacity(capacity, step, outputLimit),
                                               palisk::kMoveableZeroed, kUnit, __LINE__);
            // *block still holds the old block here, for the caller to free.
            if (grown == nullptr)
                return VE_OUT_OF_MEMORY;
            *block = grown;
            continue;
        }
        VeloqErrorCode code;
        {
            palisk::LockedBlock out(*block, kUnit);
            if (!out)
                return VE_OUT_OF_MEMORY;
            code = m_pZlib->Inflate(input, length, &inputDone, out.data(), capacity, size);
        }
        if (m_pZlib->IsEnded())
            return VE_SUCCESS;
        if (code != VE_SUCCESS && code != VE_ZLIB_STALLED)
            return code;
        // A full block is grown before the input is looked at, since zlib can have more output
        // waiting after it took the last input byte. Only with room left does used-up input mean a
        // stall.
        if (*size == capacity)
            continue;
        if (inputDone == length)
            return VE_ZLIB_STALLED;
        // zlib stalled with both input and room left: it cannot go on.
        return VE_ZLIB_FAILED;
    }
}

// Inflates a stream stored in several parts, one call per part. The first call passes a null
// *block; VE_ZLIB_STALLED asks for another call with the same block and size and the next part.
// Success ends the stream, and a failure to read or inflate gives up the block. The block is not
// trimmed, so *size alone tells how much data it holds.
VeloqErrorCode CBufferedFileStream::ReadInflated(MemoryHandle* block, uint32_t* size,
                                                 uint32_t storedSize, uint32_t outputLimit)
{
    if (block == nullptr || size == nullptr || outputLimit == 0)
        return VE_INVALID_PARAMETER;
    if (!IsReadingMode())
        return VE_STREAM_NOT_READABLE;
    if (m_nCompression != CompressionMethod::Zlib || !m_pZlib)
        return VE_INVALID_PARAMETER;
    // A block can only be continued while its inflate is still open.
    if (*block != nullptr && !m_pZlib->IsInflating())
        return VE_INVALID_PARAMETER;

    // Worked out before the part is read, because reading lowers BytesLeft. A size of 1000 with
    // 600 bytes left gives a step of 900. A call without a new part keeps the earlier step.
    if (storedSize != 0)
        m_nInflateStep =
            GrowthStep(static_cast<uint32_t>(std::min<uint64_t>(storedSize, BytesLeft())));
    const uint32_t step = std::max<uint32_t>(m_nInflateStep, 1);

    // The zlib state and the block are given up together, as neither can be continued without the
    // other.
    auto fail = [&](VeloqErrorCode code) {
        CancelInflated(block, size);
        return code;
    };
    if (*block == nullptr) {
        // A stream left open by an abandoned earlier read is ended first.
        if (m_pZlib->IsInflating())
            m_pZlib->EndInflate();
        *size = 0;
        *block = palisk::Allocate(std::min(step, outputLimit), palisk::kMoveableZeroed, kUnit);
        if (*block == nullptr)
            return VE_OUT_OF_MEMORY;
        VeloqErrorCode code = m_pZlib->BeginInflate();
        if (code != VE_SUCCESS) {
            palisk::Free(block, kUnit);
            return code;
        }
    }

    MemoryHandle stored = nullptr;
    uint32_t length = 0;
    if (storedSize != 0) {
        VeloqErrorCode code = ReadStoredPart(storedSize, &stored, &length);
        if (code != VE_SUCCESS)
            return fail(code);
    }
    palisk::OwnedBlock input(stored, kUnit);
    palisk::LockedBlock data(input.get(), kUnit);
    if (input && !data)
        return fail(VE_OUT_OF_MEMORY);
    VeloqErrorCode code = InflateInto(data.data(), length, block, size, step, outputLimit);
    if (code != VE_SUCCESS && code != VE_ZLIB_STALLED)
        return fail(code);
    if (m_pZlib->IsEnded()) {
        VeloqErrorCode ended = m_pZlib->EndInflate();
        if (ended != VE_SUCCESS)
            return fail(ended);
        return VE_SUCCESS;
    }
    if (code == VE_ZLIB_STALLED)
        return code;
    return fail(VE_ZLIB_FAILED);
}

// Also serves a caller that gives up after VE_ZLIB_STALLED. Either pointer may be null.
void CBufferedFileStream::CancelInflated(MemoryHandle* block, uint32_t* size)
{
    if (m_pZlib && m_pZlib->IsInflating())
        m_pZlib->EndInflate();
    if (block)
        palisk::Free(block, kUnit);
    if (size)
        *size = 0;
}

// Moves the file only; the progress position stays. Unlike Read, it refuses ReadingFirstFrame.
VeloqErrorCode CBufferedFileStream::SkipForward(uint32_t count)
{
    if (m_pFile == nullptr ||
        (m_nMode != StreamMode::Reading && m_nMode != StreamMode::ReadingKeepTotals))
        return VE_STREAM_NOT_READABLE;
    try {
        m_pFile->Seek(count, CFile::current);
    } catch (CException* e) {
        VeloqErrorCode code = FileExceptionToError(e);
        e->Delete();
        return code;
    }
    return VE_SUCCESS;
}

VeloqErrorCode CBufferedFileStream::SkipBack(uint32_t count)
{
    if (m_pFile == nullptr ||
        (m_nMode != StreamMode::Reading && m_nMode != StreamMode::ReadingKeepTotals))
        return VE_STREAM_NOT_READABLE;
    try {
        // Widened before the sign changes: negated in 32 bits, 4 would become 4294967292 and seek
        // forward.
        m_pFile->Seek(-static_cast<int64_t>(count), CFile::current);
    } catch (CException* e) {
        VeloqErrorCode code = FileExceptionToError(e);
        e->Delete();
        return code;
    }
    return VE_SUCCESS;
}

// Returns the CRC of the bytes Write has taken since the last call and starts a new one, so
// calling it twice in a row does not give the same sum again. Without a checksum the result is 0.
uint32_t CBufferedFileStream::TakeChecksum()
{
    if (!m_pCrc)
        return 0;
    uint32_t value = m_pCrc->Final();
    m_pCrc->Reset();
    return value;
}

VeloqErrorCode CBufferedFileStream::Tell(uint64_t* position) const
{
    if (m_pFile == nullptr || position == nullptr)
        return VE_INVALID_PARAMETER;
    try {
        *position = m_pFile->GetPosition();
    } catch (CException* e) {
        VeloqErrorCode code = FileExceptionToError(e);
        e->Delete();
        return code;
    }
    return VE_SUCCESS;
}

// An absolute move, allowed while writing as well as reading. Neither the checksum nor the
// progress position follows it.
VeloqErrorCode CBufferedFileStream::SeekTo(uint64_t position)
{
    if (m_pFile == nullptr)
        return VE_INVALID_PARAMETER;
    try {
        m_pFile->Seek(static_cast<int64_t>(position), CFile::begin);
    } catch (CException* e) {
        VeloqErrorCode code = FileExceptionToError(e);
        e->Delete();
        return code;
    }
    return VE_SUCCESS;
}
