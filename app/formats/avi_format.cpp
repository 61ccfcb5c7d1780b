/*
 * Fits AVI import and export into the open, read and write steps of a format object. For reading,
 * Open goes through OpenFile and Read hands the file name to m_source; for writing, Open only
 * records the name and mode, and Write passes them on to WriteAvi. Read and Write both need a
 * frame set and a matching mode from Open.
 */
#include <formats/avi_format.h>

CAviFormat::CAviFormat(CFrameSet* frames)
{
    SetFrameSet(frames);
    m_settings.animation = frames;
}

CAviFormat::~CAviFormat() = default;

VeloqErrorCode CAviFormat::Open(const char* fileName, StreamMode mode, StatusControlBlock* progress)
{
    if (fileName == nullptr || *fileName == '\0') {
        // The refusal is recorded as well as returned; Read and Write ask IsRefused before
        // anything else.
        SetRefused(true);
        return VE_INVALID_PARAMETER;
    }
    if (mode != StreamMode::Writing)
        return OpenFile(fileName, mode, CompressionMethod::Stored, ChecksumMethod::None, progress);
    // The writer replaces the file only after a complete write: nothing opens it before.
    if (GetMode() != StreamMode::Closed)
        return VE_INVALID_PARAMETER;
    m_strFileName = fileName;
    m_pFile = &m_embeddedFile;
    m_nMode = StreamMode::Writing;
    SetProgress(progress);
    m_settings.path = fileName;
    return VE_SUCCESS;
}

VeloqErrorCode CAviFormat::Read(WORD* depth)
{
    if (IsRefused() || !IsOnEmbeddedFile() || GetFrameSet() == nullptr)
        return VE_AVI_REFUSED;
    const StreamMode mode = GetMode();
    if (mode != StreamMode::Reading && mode != StreamMode::ReadingKeepTotals &&
        mode != StreamMode::ReadingFirstFrame)
        return VE_STREAM_NOT_READABLE;
    // Opening for the first frame only becomes the preview flag, which makes ReadAvi skip its
    // import questions.
    return m_source.ReadAvi(static_cast<const char*>(GetFileName()), GetProgress(), GetFrameSet(),
                            depth, 0, mode == StreamMode::ReadingFirstFrame);
}

VeloqErrorCode CAviFormat::Write()
{
    if (IsRefused() || !IsOnEmbeddedFile() || GetFrameSet() == nullptr)
        return VE_AVI_REFUSED;
    if (GetMode() != StreamMode::Writing)
        return VE_STREAM_NOT_WRITABLE;
    // The frame set may have changed since the constructor stored it in the settings, so it is
    // taken afresh for each write.
    m_settings.animation = GetFrameSet();
    const VeloqErrorCode code =
        WriteAvi(static_cast<const char*>(GetFileName()), GetProgress(), GetFrameSet(), m_settings);
    if (code == VE_SUCCESS)
        m_embeddedFile.Abort();
    return code;
}
