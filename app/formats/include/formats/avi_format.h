#pragma once
// CAviFormat: the AVI format object of the file commands, a buffered file stream holding the
// frame source and the export settings.

#include <formats/avi_file.h>
#include <formats/buffered_file_stream.h>
#include <formats/export_settings.h>

class CAviFormat : public CBufferedFileStream
{
  public:
    explicit CAviFormat(CFrameSet* frames);
    ~CAviFormat() override;

    // Opens the file (stored, no checksum); an empty name sets the refusal flag.
    VeloqErrorCode Open(const char* fileName, StreamMode mode,
                        StatusControlBlock* progress = nullptr);
    // ReadAvi of the stream's file: mode 0, preview in ReadingFirstFrame. VE_AVI_REFUSED when
    // refused or not on its own file.
    VeloqErrorCode Read(WORD* depth = nullptr);
    // WriteAvi to the stream's file with the settings, then the file's second clean-up.
    // VE_AVI_REFUSED when refused or not on its own file.
    VeloqErrorCode Write();

    ExportSettings& GetSettings() { return m_settings; }
    CAviFrameSource& GetFrameSource() { return m_source; }

  private:
    CAviFrameSource m_source;
    ExportSettings m_settings;
};
