#pragma once
// The export wizard (caption 5011): a new video or a combination with the one at the path, the
// fitting of frames to its size, depth and palette, background, compressor, frame rate, frame
// number and the processing of the frames. It fills ExportSettings for the AVI writer; its
// thirteen values are remembered in the profile section "Export".

#include <formats/export_settings.h>

#include <afxdlgs.h>

#include <memory>

class CFrameSet;

class CExportWizard : public CPropertySheet
{
  public:
    // The animation is the set to be written (a working copy); the processing page changes it
    // only when it completes, starting again from the frames as handed in on every run.
    CExportWizard(CWnd* parent, CFrameSet* animation, const char* path);
    ~CExportWizard() override;

    // ID_WIZFINISH after Finish, IDCANCEL otherwise.
    INT_PTR DoModal() override;

    ExportSettings& GetSettings() { return m_settings; }
    const ExportSettings& GetSettings() const { return m_settings; }
    void LoadSettings();
    void SaveSettings();

  private:
    struct Pages;
    std::unique_ptr<Pages> m_pages;
    ExportSettings m_settings;
};

// True when every frame already uses the animation's global palette in palette mode 4 (the
// state the processing page leaves at 8 bits or fewer): the export then needs no optimisation.
bool FramesUseGlobalPaletteMode4(const CFrameSet& animation);
