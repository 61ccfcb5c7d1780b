#pragma once
// The optimisation wizard (caption 5307): output type, depth and palette, transparency, colour,
// frame options, preview, summary, the run and the report, over one OptimizeSettings record.
// It works on the set handed to it (a working copy) and never on the document: Finish gives
// back the optimised set and its palette mode; Cancel or Back anywhere leave the set as it was.

#include <dialogs/optimize_settings.h>

#include <afxdlgs.h>

#include <cstdint>
#include <memory>

class CExportJob;
class CFrameSet;
class IImageFileServices;

class COptimizeWizard : public CPropertySheet
{
  public:
    // The settings start as the remembered ones; outputType -1 keeps the remembered type.
    COptimizeWizard(CFrameSet* working, CWnd* parent = nullptr, int outputType = -1);
    ~COptimizeWizard() override;

    // ID_WIZFINISH after Finish (the settings are remembered then), IDCANCEL otherwise.
    INT_PTR DoModal() override;

    OptimizeSettings& GetSettings() { return m_settings; }
    CFrameSet* GetSource() const { return m_source; }
    // After Finish: the optimised set (the wizard's until taken) and its palette mode.
    CFrameSet* GetResult() const { return m_result.get(); }
    std::unique_ptr<CFrameSet> TakeResult();
    int GetPaletteMode() const { return m_nPaletteMode; }
    uint64_t GetSourceSize() const { return m_sourceSize; }
    uint64_t GetResultSize() const { return m_resultSize; }
    void SetSourceSize(uint64_t bytes) { m_sourceSize = bytes; }
    void SetImageFileServices(IImageFileServices* services) { m_imageFiles = services; }
    IImageFileServices* GetImageFileServices() const { return m_imageFiles; }

    // The run page's hand-over.
    void StoreResult(std::unique_ptr<CFrameSet> result, int paletteMode, uint64_t resultSize);
    void ClearResult();

  private:
    struct Pages;
    std::unique_ptr<Pages> m_pages;
    CFrameSet* m_source;
    OptimizeSettings m_settings;
    std::unique_ptr<CFrameSet> m_result;
    int m_nPaletteMode = 0;
    uint64_t m_sourceSize = 0;
    uint64_t m_resultSize = 0;
    IImageFileServices* m_imageFiles = nullptr;
};
