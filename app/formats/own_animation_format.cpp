// The own-format object on the buffered file stream, and the safe save of the own file.

#include <formats/own_animation_format.h>

#include <model/frame_set.h>

#include <afxexcept.h>
#include <afxfile.h>
#include <winbase.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The folder part of a path, "." for a bare name.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes the bytes into a temporary file created exclusively beside the target, gives it an
// existing target's permission bits and renames it over the target. Every failure removes the
// temporary file and leaves the target as it was.
VeloqErrorCode ReplaceFileWithBytes(const char* target, const std::vector<BYTE>& bytes)
{
    CFileStatus existing;
    const bool exists = CFile::GetStatus(target, existing) != FALSE;
    if (exists && (existing.m_attribute & CFile::directory) != 0)
        return VE_FILE_NOT_ACCESSIBLE;

    char temporary[MAX_PATH] = {};
    if (GetTempFileNameA(FolderOf(target).c_str(), "~kn", 0, temporary) == 0)
        return VE_FILE_NOT_ACCESSIBLE;
    VeloqErrorCode code = VE_SUCCESS;
    try {
        CFile file(temporary, CFile::modeWrite | CFile::shareExclusive | CFile::typeBinary);
        size_t done = 0;
        while (done < bytes.size()) {
            const UINT step = static_cast<UINT>(std::min<size_t>(bytes.size() - done, 1u << 30));
            file.Write(bytes.data() + done, step);
            done += step;
        }
        file.Flush();
        file.Close();
        if (exists) {
            CFileStatus mode;
            mode.m_mode = existing.m_mode;
            mode.m_attribute = existing.m_attribute & CFile::readOnly;
            CFile::SetStatus(temporary, mode);
        }
    } catch (CException* e) {
        code = FileExceptionToError(e);
        e->Delete();
    }
    if (code == VE_SUCCESS && !MoveFileExA(temporary, target, MOVEFILE_REPLACE_EXISTING))
        code = VE_FILE_NOT_ACCESSIBLE;
    if (code != VE_SUCCESS)
        DeleteFileA(temporary);
    return code;
}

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
    if (mode == StreamMode::Writing || mode == StreamMode::Closed)
        return VE_INVALID_PARAMETER;
    return OpenFile(fileName, mode, CompressionMethod::Stored, ChecksumMethod::None, progress);
}

VeloqErrorCode COwnAnimationFormat::Read()
{
    if (IsRefused() || GetFile() == nullptr || GetFrameSet() == nullptr)
        return VE_INVALID_PARAMETER;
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
    std::vector<BYTE> bytes;
    const VeloqErrorCode code = WriteOwnAnimation(*GetFrameSet(), &bytes, progress);
    if (code != VE_SUCCESS)
        return code;
    return ReplaceFileWithBytes(fileName, bytes);
}
