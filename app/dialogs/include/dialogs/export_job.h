#pragma once
// The optimisation job: a reduced copy of an animation for one output type, made in five
// phases (analysis, palette, mapping, frame optimisation, result). The progress dialog and the
// optimisation wizard's run page drive it; both hand it a working set and take its result.
// Failures are thrown as integers (ExportJobFailure); README.md lists what each setting does.

#include <dialogs/optimize_settings.h>

#include <afxstr.h>
#include <windef.h>

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

class CFrameSet;
class CProgressCtrl;
class IImageFileServices;

// The thrown codes, and the messages the dialogs show for them.
enum ExportJobFailure : int
{
    kJobOutOfMemory = 1,     // error 102
    kJobUnreadableFrame = 2, // error 203
    kJobStopped = 3,         // message 5431
    kJobImpossible = 4,      // message 5430: the settings cannot be met (no palette file)
};

// The depth of a colour count: 0 or less gives 7, 1 or 2 gives 1, else the smallest n >= 2
// with 2^n >= count, at most 8.
int DepthForColourCount(int colours);

class CExportJob
{
  public:
    // The animation is the set handed in (a working copy); the job never changes it.
    explicit CExportJob(CFrameSet* animation);
    virtual ~CExportJob();
    CExportJob(const CExportJob&) = delete;
    CExportJob& operator=(const CExportJob&) = delete;

    void SetSettings(const OptimizeSettings& settings);
    const OptimizeSettings& GetSettings() const { return m_settings; }
    // The source depth (+20 of the settings is replaced).
    void SetBitDepth(int depth);
    // Every pixel counts in the analysis (the settings ask for it or the colours are unknown).
    void SetFullAnalysis(bool full) { m_fullAnalysis = full; }
    void SetOutputType(int type) { m_settings.outputType = type; }
    // The application palette of kind 3 (copied; null or 0 entries: the core's cube).
    void SetApplicationPalette(const RGBQUAD* entries, int count);
    // The readers of kind 4's palette file; without them kind 4 cannot be met.
    void SetImageFileServices(IImageFileServices* services) { m_imageFiles = services; }
    // The size the source has on disk, for the report (0: computed from its frames).
    void SetSourceSize(uint64_t bytes) { m_sourceSize = bytes; }

    // Resets the result and the stop request.
    void Start();
    // The five phases; each moves the bar (null: none) and pumps window messages every frame.
    void RunAnalysis(CProgressCtrl* bar);
    void RunPalette(CProgressCtrl* bar);
    void RunMapping(CProgressCtrl* bar);
    void RunFrameOptimisation(CProgressCtrl* bar);
    // Builds the result set and writes it into a temporary file through the target's writer,
    // for its size; the target name is the file the result is meant for.
    void RunResult(CProgressCtrl* bar, const char* targetName);
    // Seen at the next frame: the running phase throws kJobStopped.
    void RequestStop() { m_stop = true; }
    bool IsStopRequested() const { return m_stop; }
    // Releases the work data; the result stays until the job goes.
    void Finish();

    // The result (null before RunResult), with the removed positions (GetRemovedIndices), its
    // palette mode, and both sizes.
    CFrameSet* GetResult() const { return m_result.get(); }
    int GetResultPaletteMode() const;
    uint64_t GetResultSize() const { return m_resultSize; }
    uint64_t GetSourceSize() const { return m_sourceSize; }
    // The depth the palette phase used (1..8, 24 for true colour).
    int GetOutputDepth() const { return m_outputDepth; }

  protected:
    // The palette of the adaptive kinds; the FLI job snaps it to its grid.
    virtual int BuildAdaptivePalette(const class CColourHistogram& histogram, int maxColours,
                                     RGBQUAD* palette);
    // Whether local palettes and partial frames are allowed.
    virtual bool AllowsFrameOptimisation() const;
    virtual int MaxDepth() const { return 8; }

    struct Work;
    std::unique_ptr<Work> m_work;

  private:
    void Report(CProgressCtrl* bar, int done, int total);
    void WriteForSize(const char* targetName);

    CFrameSet* m_animation;
    OptimizeSettings m_settings;
    bool m_fullAnalysis = false;
    bool m_stop = false;
    IImageFileServices* m_imageFiles = nullptr;
    std::vector<RGBQUAD> m_appPalette;
    std::unique_ptr<CFrameSet> m_result;
    uint64_t m_resultSize = 0;
    uint64_t m_sourceSize = 0;
    int m_outputDepth = 8;
};

// FLI's job: 64 colours on its 6-bit grid (the writer stores entries >> 2), one palette, whole
// frames.
class CFliExportJob : public CExportJob
{
  public:
    using CExportJob::CExportJob;

  protected:
    int BuildAdaptivePalette(const class CColourHistogram& histogram, int maxColours,
                             RGBQUAD* palette) override;
    bool AllowsFrameOptimisation() const override { return false; }
    int MaxDepth() const override { return 6; }
};

// Keeps a strip's current, anchor and selection consistent with frames removed at the given
// positions, in list order (see CFrameSelection); the list is emptied.
class CFrameSelection;
void FixSelectionForRemovedFrames(CFrameSelection* selection, std::list<int32_t>* removed);

// A new job for the output type: FLI's for type 2, the general one otherwise.
std::unique_ptr<CExportJob> MakeExportJob(int outputType, CFrameSet* animation);
