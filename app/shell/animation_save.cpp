/*
 * Writes a frame set to a file by one of two routes. Types in the animation table go to a format
 * writer; the others send one composed frame through a format module. WriteAnimation is the way
 * in: it runs WriteSteps and turns exceptions into a message and a return code. The export wizard
 * and the colour reduction are reached through the shared g_steps, so SetExportSteps has to run
 * before a save that needs reduction. Both work on a clone, which leaves the caller's frames as
 * they were.
 */
#include <shell/animation_save.h>

#include <shell/animation_files.h>
#include <shell/file_messages.h>
#include <shell/frame_export.h>
#include <shell/shell_utilities.h>

#include <formats/disk_file.h>
#include <formats/export_settings.h>
#include <formats/module_image_block.h>
#include <model/frame_set.h>

#include <afxexcept.h>
#include <afxwin.h>

#include <exception>

namespace {

constexpr UINT kFliSizeText = 5197;
constexpr UINT kReductionMissingText = 5580;
constexpr int kFliWidth = 320;
constexpr int kFliHeight = 200;

// Borrowed, never deleted here. While it is null, AVI is written with the stored settings and no
// wizard.
IExportSteps* g_steps = nullptr;

void ShowMessageText(const char* text)
{
    CWinApp* app = AfxGetApp();
    HWND owner = app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : nullptr;
    ::MessageBoxA(owner, text ? text : "", AfxGetAppName(), MB_OK | MB_ICONSTOP);
}

// A module type writes the current frame, composed, through its format module.
VeloqErrorCode WriteThroughModule(CFilterCatalogue* catalogue, const char* fileName,
                                  const ModuleImageBlock* options, CFrameSet* frames, int type)
{
    if (!catalogue || frames->GetFrameCount() == 0)
        return VE_INVALID_PARAMETER;
    // A negative current frame counts as 0, and so does an index that yields no frame.
    int index = frames->GetCurrentFrame() >= 0 ? frames->GetCurrentFrame() : 0;
    if (!frames->GetFrame(index))
        index = 0;
    ModuleImageBlock block;
    if (options)
        block = *options;
    else
        block.Reset(type);
    // The requested type wins over the one carried in the caller's options.
    block.SetType(type);
    return WriteFrameFile(catalogue, fileName, block, frames, index);
}

// The caller's reduced pointer is filled only when colours were reduced here and the write
// succeeded; otherwise it is left untouched.
VeloqErrorCode WriteSteps(CFilterCatalogue* catalogue, const char* fileName,
                          const ModuleImageBlock* options, CFrameSet* frames, int type,
                          StatusControlBlock* progress, std::unique_ptr<CFrameSet>* reduced)
{
    if (!FindAnimationFileType(type))
        return WriteThroughModule(catalogue, fileName, options, frames, type);
    if (!IsWritableType(type))
        return VE_INVALID_PARAMETER;

    ExportSettings settings;
    CFrameSet* source = frames;
    std::unique_ptr<CFrameSet> working;
    // Redirects source as well, so later steps and the writer use the clone. Callers must return
    // if the clone fails.
    auto makeWorkingCopy = [&]() {
        working = std::make_unique<CFrameSet>();
        VeloqErrorCode code = working->CloneFrom(*frames);
        source = working.get();
        return code;
    };
    if (type == kFileTypeAvi) {
        settings.LoadSettings(AfxGetApp());
        if (g_steps) {
            // The wizard's processing page changes the frames it is given: never the document's.
            VeloqErrorCode code = makeWorkingCopy();
            if (code != VE_SUCCESS)
                return code;
            // Cancelling leaves before SaveSettings, so the stored settings keep their earlier
            // values.
            if (!g_steps->RunExportWizard(fileName, working.get(), &settings))
                return VE_CANCELLED;
            settings.SaveSettings(AfxGetApp());
        }
    }
    // Frames are not scaled to fit: a 640x480 set is refused.
    if (type == kFileTypeFli &&
        (frames->GetWidth() != kFliWidth || frames->GetHeight() != kFliHeight)) {
        ShowFileMessage(kFliSizeText, nullptr, MB_ICONSTOP);
        return VE_INVALID_PARAMETER;
    }

    bool reducedHere = false;
    // Tests source, not frames, because the wizard may already have changed the clone's images.
    if (TypeNeedsPaletteImages(type, settings.bitDepth) && !FramesOnPaletteImages(*source)) {
        if (!g_steps) {
            ShowFileMessage(kReductionMissingText, fileName, MB_ICONSTOP);
            return VE_ALREADY_REPORTED;
        }
        // After the AVI wizard a clone exists and must be kept, or its edits would be lost. GIF,
        // FLC and FLI get theirs here.
        if (!working) {
            VeloqErrorCode code = makeWorkingCopy();
            if (code != VE_SUCCESS)
                return code;
        }
        VeloqErrorCode code =
            g_steps->ReduceColours(fileName, type, PaletteModeOfType(type), working.get());
        if (code != VE_SUCCESS)
            return code;
        reducedHere = true;
    }

    std::unique_ptr<CFormatWriter> writer = MakeAnimationWriter(type, &settings);
    if (!writer)
        return VE_OUT_OF_MEMORY;
    VeloqErrorCode code = writer->Write(fileName, source, progress);
    writer.reset();
    if (code == VE_SUCCESS && reducedHere && reduced)
        *reduced = std::move(working);
    return code;
}

} // namespace

IExportSteps* SetExportSteps(IExportSteps* steps)
{
    IExportSteps* previous = g_steps;
    g_steps = steps;
    return previous;
}

// An empty set gives true; one missing frame, or one image without a bitmap handle, gives false.
bool FramesOnPaletteImages(const CFrameSet& frames)
{
    for (int i = 0; i < frames.GetFrameCount(); ++i) {
        const CAnimFrame* frame = frames.GetFrame(i);
        if (!frame || !frame->GetImage()->GetBitmapHandle())
            return false;
    }
    return true;
}

// The depth counts for AVI alone: 8 gives true, 24 gives false.
bool TypeNeedsPaletteImages(int type, int aviBitDepth)
{
    switch (type) {
    case kFileTypeGif:
    case kFileTypeFlc:
    case kFileTypeFli:
        return true;
    case kFileTypeAvi:
        return aviBitDepth <= 8;
    default:
        return false;
    }
}

VeloqErrorCode WriteAnimation(CFilterCatalogue* catalogue, const char* fileName,
                              const ModuleImageBlock* options, CFrameSet* frames, int type,
                              StatusControlBlock* progress, std::unique_ptr<CFrameSet>* reduced)
{
    if (!frames)
        return VE_INVALID_PARAMETER;
    // Noted before writing, so the path is recorded even when the save fails.
    NoteAnimationFilePath(fileName);
    try {
        // A code returned normally is not shown here. VE_ALREADY_REPORTED tells the caller that
        // the user has seen a message.
        return WriteSteps(catalogue, fileName, options, frames, type, progress, reduced);
    } catch (VeloqErrorCode code) {
        ShowErrorCode(code);
    } catch (CException* exception) {
        ShowErrorCode(FileExceptionToError(exception));
        // MFC exceptions are caught by pointer and must be released with Delete.
        exception->Delete();
    } catch (const std::exception& exception) {
        ShowMessageText(exception.what());
    } catch (const char* text) {
        ShowMessageText(text);
    } catch (...) {
        ShowErrorCode(static_cast<VeloqErrorCode>(0xFFFF));
    }
    return VE_ALREADY_REPORTED;
}
