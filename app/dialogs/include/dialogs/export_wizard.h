#pragma once
// The export wizard (caption 5011): a new video or a combination with the one at the path, the
// fitting of frames to its size, depth and palette, background, compressor, frame rate, frame
// number and the processing of the frames. It fills ExportSettings for the AVI writer; its
// thirteen values are remembered in the profile section "Export".

#include <formats/export_settings.h>

#include <afxdlgs.h>
#include <veloq_error.h>

#include <memory>
#include <string>
#include <vector>

class CFrameSet;

// The page templates, in the order the pages are added.
enum ExportPage : int
{
    kExportStart = 30759,
    kExportSize = 30766,
    kExportDepth = 30761,
    kExportPalette = 30764,
    kExportBackground = 30765,
    kExportCompressor = 30762,
    kExportRate = 30760,
    kExportFrameNumber = 30758,
    kExportProcessing = 30763,
};

// What the navigation depends on.
struct ExportRoute
{
    bool newFile = true;
    int kind = 0;
    int depth = 24;
    bool sizeDiffers = false; // combining with a video of another frame size
    bool background = false;  // transparent background and the frame-property flag
};
// The page Next (or Back) goes to from a page; 0 for Finish (Next of the processing page) and
// for no page (Back of the start page).
int ExportNextPage(int page, const ExportRoute& route);
int ExportBackPage(int page, const ExportRoute& route);

// The palette page after a change: the options corrected, and which radios are enabled.
struct ExportPaletteState
{
    int first;
    int second;
    bool first0, first1, first2, first3, first4; // 1237, 1236, 1238, 1235, 1215
    bool browse;                                 // 1234
    bool second0, second1, second2;              // 1203, 1204, 1205
};
ExportPaletteState ExportPaletteRules(int depth, int first, int second);

// Where a w x h frame goes on a W x H video in size modes 4 (top left) and 5 (centred, halves
// cut toward zero).
POINT FitOrigin(int sizeMode, int videoWidth, int videoHeight, int width, int height);

// The compressors that accept the test image and can really build a stream, as descriptions
// and handler codes, the uncompressed entry (string 5374) first. 110 for a depth other than 8
// or 24, 102 when the first frame cannot be reached; every file made is removed.
struct CompressorList
{
    std::vector<std::string> descriptions;
    std::vector<DWORD> handlers;
};
VeloqErrorCode EnumerateVideoCompressors(CFrameSet* animation, int depth,
                                         const AVICOMPRESSOPTIONS& options, CompressorList* list);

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

    CFrameSet* GetAnimation() const { return m_settings.animation; }
    // The size test: the existing video's frame size differs from the animation's (false for a
    // new file or an unreadable video); the video's size in *size when given.
    bool SizeDiffers(SIZE* size = nullptr) const;
    ExportRoute Route() const;
    // The frames as handed in, restored before every processing run and after a failed one.
    bool RestoreOriginalFrames();
    bool HasProcessed() const { return m_processed; }
    void SetProcessed(bool processed) { m_processed = processed; }

  private:
    struct Pages;
    std::unique_ptr<Pages> m_pages;
    ExportSettings m_settings;
    std::unique_ptr<CFrameSet> m_original;
    std::vector<uint8_t> m_format;
    bool m_processed = false;
};

// True when every frame already uses the animation's global palette in palette mode 4 (the
// state the processing page leaves at 8 bits or fewer): the export then needs no optimisation.
bool FramesUseGlobalPaletteMode4(const CFrameSet& animation);
