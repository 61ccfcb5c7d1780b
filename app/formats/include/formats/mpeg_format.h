#pragma once
// CMpegFormat: MPEG-1 video files (ISO/IEC 11172-1 system streams or 11172-2 video elementary
// streams), file type 107, read only, through the project's own decoder (app/formats/mpeg1).
// The frames are 24-bit pictures appended in display order; the frame range comes from the
// import-options chooser.

#include <formats/buffered_file_stream.h>

#include <afxstr.h>
#include <veloq_error.h>

#include <cstdint>
#include <memory>

class CFrameSet;
class StatusControlBlock;

namespace mpeg1 {
struct DecoderLimits;
struct VlcTables;
} // namespace mpeg1

class CMpegFormat : public CBufferedFileStream
{
  public:
    // The standard's picture rates are kept with the tables, built once here.
    CMpegFormat();
    ~CMpegFormat() override;

    // Stores the arguments for Read: VE_INVALID_PARAMETER for an empty name, no animation or a
    // mode other than the three reading modes.
    VeloqErrorCode Open(const char* fileName, CFrameSet* animation, StreamMode mode,
                        StatusControlBlock* progress);
    // *depth = 24. Outside ReadingFirstFrame the frame count, then the chooser (VE_CANCELLED),
    // then the decoder over the chosen range; the first frame alone in ReadingFirstFrame.
    VeloqErrorCode Read(int* depth);
    // Ends a read: at the last one the name is cleared and the animation and progress unbound.
    VeloqErrorCode Finish();

    // The decoder's side, by file name. Frames are counted from 1.
    VeloqErrorCode CountFrames(const char* fileName, int* count);
    VeloqErrorCode Decode(const char* fileName, CFrameSet* animation, StatusControlBlock* progress,
                          int first, int last, int step);

    // The standard's picture rate of a code (0 for 0, -1 for the reserved codes 9 to 15).
    double GetPictureRate(int code) const;
    const mpeg1::VlcTables& GetTables() const { return *m_tables; }
    void SetLimits(const mpeg1::DecoderLimits& limits);
    int GetOpenCount() const { return m_openCount; }
    const CString& GetName() const { return m_name; }

  private:
    class FileSource;

    std::unique_ptr<mpeg1::VlcTables> m_tables;
    std::unique_ptr<mpeg1::DecoderLimits> m_limits;
    double m_pictureRates[16] = {};
    CString m_name;
    StreamMode m_readMode = StreamMode::Closed;
    StatusControlBlock* m_readProgress = nullptr;
    int m_openCount = 0;
};

// The second codec of the open command: type 107 through CMpegFormat, in the calling form of
// the shell's file reading.
std::unique_ptr<CMpegFormat> CreatePngCodecB();
// Open and Read in one: 0 on success.
VeloqErrorCode ReadCodecFramesB(CMpegFormat* codec, CFrameSet* frames, const CString& fileName,
                                int mode, StatusControlBlock* progress);
VeloqErrorCode FinishCodecFramesB(CMpegFormat* codec);
void DestroyPngCodecB(std::unique_ptr<CMpegFormat>* codec);
