#pragma once
// Writing a frame set to a file of a type: the steps a type needs before its writer runs (the
// AVI export wizard, the 320 x 200 rule of FLI, the colour reduction of the palette targets), the
// writer itself, and the failures turned into codes. Nothing is written over an old file until
// the new one is complete; a cancel anywhere writes and changes nothing.

#include <veloq_error.h>

#include <memory>

class CFilterCatalogue;
class CFrameSet;
class StatusControlBlock;
struct ExportSettings;
struct ModuleImageBlock;

// The dialogs a save may need: the export wizard and the colour reduction (the remembered
// optimisation settings in the progress dialog, else the optimisation wizard). app/dialogs
// implements them; until one is installed, AVI is written with its stored settings and a
// reduction that is needed refuses the save with a message.
class IExportSteps
{
  public:
    // True when the user finished the wizard on the working copy meant for fileName; the
    // settings are then saved and used, and the working copy is what gets written.
    virtual bool RunExportWizard(const char* fileName, CFrameSet* working,
                                 ExportSettings* settings) = 0;
    // Brings the working copy to palette images for the palette mode: VE_SUCCESS, VE_CANCELLED
    // or another code (shown already).
    // fileName is the file the result is meant for.
    virtual VeloqErrorCode ReduceColours(const char* fileName, int type, int paletteMode,
                                         CFrameSet* working) = 0;

  protected:
    ~IExportSteps() = default;
};
IExportSteps* SetExportSteps(IExportSteps* steps);

// Whether every frame already holds a palette image, so that a palette target can be written
// without a reduction.
bool FramesOnPaletteImages(const CFrameSet& frames);
// Whether the type needs palette images (AVI with a compressor of 8 bits or fewer).
bool TypeNeedsPaletteImages(int type, int aviBitDepth);

// Writes frames to fileName as the type. options: the save dialog's record (module types).
// When a colour reduction ran, *reduced receives the working copy that was written (the caller
// installs it in the document as an undo step; its removed indices name the frames the reduction
// dropped); the frames themselves are never changed.
// VE_INVALID_PARAMETER (101) for no frames, a type without writer or an FLI not 320 x 200 (after
// message 5197); VE_CANCELLED (100) when the user stopped; VE_ALREADY_REPORTED (118) after an
// exception that was shown; else the writer's code.
VeloqErrorCode WriteAnimation(CFilterCatalogue* catalogue, const char* fileName,
                              const ModuleImageBlock* options, CFrameSet* frames, int type,
                              StatusControlBlock* progress, std::unique_ptr<CFrameSet>* reduced);
