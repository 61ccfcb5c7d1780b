#pragma once
// CFlcFormat: FLIC animations (FLI, magic 0xAF11; FLC, magic 0xAF12) read into and written from
// a frame set. FLIC has one frame rate per file: the writer repeats a frame for its delay, the
// reader merges identical neighbours back into one longer frame. The frames are palette images
// of 8 bits; every frame keeps its own colour table.

#include <formats/buffered_file_stream.h>
#include <formats/import_options.h>

#include <cstdint>

class CFrameSet;
class StatusControlBlock;

// What a read accepts at most; the fuzz target lowers them.
struct FlcLimits
{
    uint64_t maxPixels = uint64_t(1) << 26;
    uint32_t maxFrames = 5000;
};

class CFlcFormat : public CBufferedFileStream
{
  public:
    static constexpr uint16_t kFliMagic = 0xAF11;
    static constexpr uint16_t kFlcMagic = 0xAF12;

    explicit CFlcFormat(CFrameSet* frames);
    ~CFlcFormat() override;

    // Opens the file (stored, no checksum) for Read (a reading mode) or Write (Writing). An empty
    // name sets the refusal flag and answers VE_INVALID_PARAMETER.
    VeloqErrorCode Open(const char* fileName, StreamMode mode,
                        StatusControlBlock* progress = nullptr);

    // FLI: magic 0xAF11, 64-level colours, line deltas, 320 x 200 only.
    void SetFli(bool fli) { m_fli = fli; }
    bool IsFli() const { return m_fli; }
    void SetLimits(const FlcLimits& limits) { m_limits = limits; }

    // The bound frame set as FLI or FLC: 0, VE_CANCELLED, VE_INVALID_PARAMETER (no palette image
    // at 0, 0; an FLI not 320 x 200, after message 5197), VE_OUT_OF_MEMORY or a file error.
    VeloqErrorCode Write();
    // The file's frames appended to the bound frame set, after the memory warning and the import
    // options (neither in ReadingFirstFrame): 0, VE_CANCELLED, VE_INVALID_PARAMETER (refused),
    // VE_OUT_OF_MEMORY (a limit), VE_READ_BUDGET_EXCEEDED, VE_FILE_READ (the file ends inside a
    // frame or its header), VE_NOT_FLC. Frames appended before a failure stay.
    VeloqErrorCode Read();
    // Write into a temporary beside fileName that replaces it after a complete write only.
    VeloqErrorCode SaveFile(const char* fileName, StatusControlBlock* progress = nullptr);

    // The options of the last Read.
    const ImportOptions& GetImportOptions() const { return m_options; }

  private:
    struct Header;
    VeloqErrorCode ReadHeader(Header* header);
    VeloqErrorCode ReadFrames(const Header& header);

    bool m_fli = false;
    FlcLimits m_limits;
    ImportOptions m_options;
};
