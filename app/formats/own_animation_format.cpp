// The own-format object on the buffered file stream, and the safe save of the own file.

#include <formats/own_animation_format.h>

#include <model/frame_set.h>

#include <kinemo_replace_file.h>
#include <winbase.h>

#include "own_file_internal.h"

#include <algorithm>

namespace {

// The save's bytes straight into the temporary file of the safe replace.
class HandleSink : public own_file::ByteSink
{
  public:
    explicit HandleSink(HANDLE file) : m_file(file) {}
    VeloqErrorCode Put(const void* data, size_t count) override
    {
        const BYTE* bytes = static_cast<const BYTE*>(data);
        while (count > 0) {
            // WriteFile counts in a DWORD, so larger blocks go out in pieces of at most 1 GiB.
            const DWORD step = static_cast<DWORD>(std::min<size_t>(count, 1u << 30));
            DWORD written = 0;
            // A write that succeeds with zero bytes is a failure too; otherwise the loop would
            // never end.
            if (!WriteFile(m_file, bytes, step, &written, nullptr) || written == 0) {
                m_nError = GetLastError();
                return VE_FILE_NOT_ACCESSIBLE;
            }
            bytes += written;
            count -= written;
        }
        return VE_SUCCESS;
    }
    DWORD GetError() const { return m_nError; }

  private:
    HANDLE m_file;
    DWORD m_nError = NO_ERROR;
};

} // namespace

COwnAnimationFormat::COwnAnimationFormat(CFrameSet* frames)
{
    SetFrameSet(frames);
}

COwnAnimationFormat::~COwnAnimationFormat() = default;

VeloqErrorCode COwnAnimationFormat::Open(const char* fileName, StreamMode mode,
                                         StatusControlBlock* progress)
{
    if (fileName == nullptr || *fileName == '\0') {
        SetRefused(true);
        return VE_INVALID_PARAMETER;
    }
    // Only reading modes go on to OpenFile. Unlike a missing name, a wrong mode does not mark the
    // object as refused.
    if (mode == StreamMode::Writing || mode == StreamMode::Closed)
        return VE_INVALID_PARAMETER;
    return OpenFile(fileName, mode, CompressionMethod::Stored, ChecksumMethod::None, progress);
}

VeloqErrorCode COwnAnimationFormat::Read()
{
    if (IsRefused() || GetFile() == nullptr || GetFrameSet() == nullptr)
        return VE_INVALID_PARAMETER;
    // Mode, name and progress are all fetched before Close, while the stream is still open.
    const bool firstFrameOnly = GetMode() == StreamMode::ReadingFirstFrame;
    // The name outlives Close, which the animation's own read needs the file free of.
    const CString name = GetFileName();
    StatusControlBlock* progress = GetProgress();
    Close();
    return GetFrameSet()->ReadFromFile(name, progress, firstFrameOnly ? TRUE : FALSE);
}

VeloqErrorCode COwnAnimationFormat::SaveFile(const char* fileName, StatusControlBlock* progress)
{
    if (fileName == nullptr || *fileName == '\0') {
        SetRefused(true);
        return VE_INVALID_PARAMETER;
    }
    if (GetFrameSet() == nullptr)
        return VE_INVALID_PARAMETER;
    // Keeps the writer's own result, because the callback can pass back no more than a Windows
    // error code.
    VeloqErrorCode written = VE_SUCCESS;
    const DWORD replaced = KinemoReplaceFile(fileName, [&](HANDLE file) -> DWORD {
        HandleSink sink(file);
        written = own_file::WriteAnimation(*GetFrameSet(), sink, progress);
        if (written == VE_SUCCESS)
            return NO_ERROR;
        // The sink has no error when the writer failed for another reason, such as a cancel. A
        // nonzero code must still go back, or the failure would read as success.
        return sink.GetError() != NO_ERROR ? sink.GetError() : ERROR_GEN_FAILURE;
    });
    // Tested before replaced, so a cancel reaches the caller as VE_CANCELLED and not as
    // VE_FILE_NOT_ACCESSIBLE.
    if (written != VE_SUCCESS)
        return written;
    return replaced == NO_ERROR ? VE_SUCCESS : VE_FILE_NOT_ACCESSIBLE;
}
