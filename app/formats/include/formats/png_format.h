#pragma once
// The MNG and PNG file format object: an MNG animation (Multiple-image Network Graphics,
// version 1.0) of embedded PNG images read into a frame set and written from one, and a single
// PNG file read as a one-frame animation. The embedded images go through the PNG image codec
// this object derives from.

#include <formats/png_image_codec.h>

#include <veloq_error.h>
#include <windef.h>

#include <cstdint>
#include <vector>

class CAnimFrame;
class CFrameSet;
class StatusControlBlock;

class CPngFormat : public CPngImageCodec
{
  public:
    // The keywords of the animation's first, second and third info text, and what joins two
    // values read for the same one.
    static constexpr const char* kInfoKeywords[3] = {"Title", "Author", "Description"};
    static constexpr const char* kInfoSeparator = "\r\n";
    // Frames read before a delay is given keep the model's default.
    static constexpr int32_t kNoDelay = -1;

    // The date and time of the last modification (tIME), in UTC.
    struct TimeStamp
    {
        uint16_t year = 0;
        uint8_t month = 0;
        uint8_t day = 0;
        uint8_t hour = 0;
        uint8_t minute = 0;
        uint8_t second = 0;
        bool set = false;
    };

    // The MNG header as read, and the termination values.
    struct Header
    {
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t ticksPerSecond = 0;
        uint32_t layerCount = 0;
        uint32_t frameCount = 0;
        uint32_t playTime = 0;
        uint32_t profile = 0;
        bool shortForm = false;
    };
    struct Termination
    {
        int action = 0;
        int afterIterations = 0;
        uint32_t delay = 0;
        uint32_t iterationMax = 0;
    };

    explicit CPngFormat(CFrameSet* frames);
    ~CPngFormat() override;

    // Opens the file for Read (a reading mode) or Write (StreamMode::Writing). An empty name
    // sets the refusal flag and answers VE_INVALID_PARAMETER.
    VeloqErrorCode Open(const char* fileName, StreamMode mode,
                        StatusControlBlock* progress = nullptr);

    // An MNG animation or a single PNG image into the bound frame set; *depth (may be null)
    // becomes 24. 551 for another signature. Frames made before a failure stay in the set.
    VeloqErrorCode Read(WORD* depth);
    // The bound frame set as an MNG animation; stops at the first failure.
    VeloqErrorCode Write();
    // Open, Write and Close on a new file beside fileName, which replaces fileName only once
    // everything is written: a failed save leaves the file that was there as it was.
    VeloqErrorCode SaveFile(const char* fileName, StatusControlBlock* progress = nullptr);

    // The time stamp read last; the one to write (else the current time is written).
    const TimeStamp& GetTimeStamp() const { return m_time; }
    void SetTimeStamp(const TimeStamp& stamp) { m_time = stamp; }
    const Header& GetHeader() const { return m_header; }
    const Termination& GetTermination() const { return m_term; }

  private:
    VeloqErrorCode ReadSignatureAndBody();
    VeloqErrorCode ReadAnimation();
    VeloqErrorCode ReadSingleImage();
    VeloqErrorCode ReadChunkBytes(uint32_t length, std::vector<BYTE>* data);
    VeloqErrorCode ReadAnimationChunk(const BYTE* type, uint32_t length, bool* imageRead);
    VeloqErrorCode ReadInfoText(const std::vector<BYTE>& data, bool compressed);
    VeloqErrorCode ReadFraming(const std::vector<BYTE>& data);
    VeloqErrorCode ReadTermination(const std::vector<BYTE>& data);
    void ReadDefinition(const std::vector<BYTE>& data);
    VeloqErrorCode ClipImageMask(MemoryHandle* mask, uint32_t width, uint32_t height) const;
    VeloqErrorCode MakeFrame();
    VeloqErrorCode FillFrame(CAnimFrame* frame, MemoryHandle* image, MemoryHandle* mask,
                             uint32_t width, uint32_t height);
    void FinishRead();
    int32_t DelayInHundredths(uint32_t delay) const;

    VeloqErrorCode WriteHeaderChunks(bool globalPalette);
    VeloqErrorCode WriteFrame(int index, bool globalPalette);

    Header m_header;
    bool m_headerSeen = false;
    int32_t m_x = 0;
    int32_t m_y = 0;
    RECT m_clip = {0, 0, 0, 0};
    int m_objectId = 0;
    int m_doNotShow = 0;
    int m_concrete = 0;
    int m_framingMode = 1;
    int32_t m_pendingDelay = kNoDelay;
    uint16_t m_background[3] = {0, 0, 0};
    Termination m_term;
    TimeStamp m_time;
    BYTE m_palette[768] = {};
    int m_paletteCount = 0;
    // Kept while there is a global palette, not used further.
    std::vector<BYTE> m_globalTransparency;
    CString m_texts[3];
};
