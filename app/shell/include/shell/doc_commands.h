#pragma once
// The document's frame commands' working parts: the new-animation settings, the resize and
// rotate arithmetic and their frame passes, the mirror and flip of one picture, and the seam
// through which the two new-animation wizards are reached.

#include <dialogs/new_animation_wizard.h>

#include <afxstr.h>
#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

#include <vector>

class CFrameSet;
class StatusControlBlock;
struct ProgressRecord;

// ---- New animation ------------------------------------------------------------------------

// The settings live in the wizard's section (kNewAnimationSection), which its pages read again.
inline constexpr LONG kLargestCanvasSide = 32767;

// How the first frame of a new animation is filled.
enum EBackgroundKind : int
{
    kBackgroundColour = 0,
    kForegroundColour = 1,
    kWhiteBackground = 2,
};

struct NewAnimationSettings
{
    // 1: the dialog is shown for the next new document.
    int ask = 0;
    LONG width = 100;
    LONG height = 100;
    int backgroundKind = kBackgroundColour;
    // The "transparent background" switch.
    BOOL transparent = FALSE;
    // The animation wizard's further choices, stored as they come back (EWizardValue).
    int wizardValues[5] = {0, 0, 0, 0, 0};
    int wizardDelay = 10;
    // The wizard's repeat count and its repeat choice (1: counted, else for ever).
    int wizardValue1 = 1;
    int wizardValue2 = 0;

    void Load();
    void Save() const;
};

// What each of the five stored wizard values holds.
enum EWizardValue : int
{
    kWizardSizeChoice = 0,     // 1: the stored width and height, else the first picture's size
    kWizardBackgroundFlag = 1, // 1: transparent, else the background colour
    kWizardPlacement = 2,      // 0 top left, 1 centred
    kWizardColours = 3,        // 1: the pictures adapted to one palette
    kWizardEveryFrame = 4,     // 1: every frame of an animation file, else its first
};

// What the animation wizard hands over on Finish.
struct AnimationWizardResult
{
    std::vector<CString> files;
    // Placement of each picture on the canvas (EPlacementMode), and whether it is scaled to fit.
    int placement = 4;
    BOOL fit = FALSE;
    int delay = 10;
    // The canvas takes the first picture's size instead of the settings' one.
    bool sizeFromFirst = false;
    COLORREF background = RGB(255, 255, 255);
    bool transparent = false;
    // Every frame of an animation file, or its first only.
    bool everyFrame = true;
    // 0 plays for ever.
    int loopCount = 0;
};

// The pictures of read (every frame, or the first only) as new frames at the end of made: each
// rendered, placed by the placement mode (EPlacementMode), scaled to fit when asked, and given
// the delay.
VeloqErrorCode AppendPicturesAsFrames(CFrameSet& read, CFrameSet& made, int placement, BOOL fit,
                                      int delay, bool everyFrame = true);

// The two wizards of the new-animation commands, installed by the dialogs' room. Each answers
// ID_WIZFINISH when the user finished it.
class INewAnimationWizards
{
  public:
    virtual ~INewAnimationWizards() = default;
    // Seeded with the settings, opened on the page; on Finish the settings and result are filled.
    virtual int RunAnimationWizard(NewAnimationSettings& settings, int startPage,
                                   AnimationWizardResult& result) = 0;
    // The text animation into the fresh, empty frame set.
    virtual int RunTextWizard(CFrameSet& frames) = 0;
};
// Installs the wizards (null: none); answers the previous ones.
INewAnimationWizards* SetNewAnimationWizards(INewAnimationWizards* wizards);
INewAnimationWizards* GetNewAnimationWizards();

// The page a failed wizard list reopens on.
inline constexpr int kWizardFilesPage = 4;

// ---- Resize -------------------------------------------------------------------------------

enum EResizeMethod : int
{
    kResizeAutomatic = 0,
    kResizeArea = 1,
    kResizeBicubic = 2,
};

inline constexpr char kResizeSection[] = "Resize";

struct ResizeSettings
{
    // The size asked for; the dialog starts with the current one.
    DWORD width = 0;
    DWORD height = 0;
    // Set: the first frame's other layers have no mask of their own to follow the first one.
    int layerFlag = 0;
    // Keep proportions (stored).
    int keepProportions = 0;
    int method = kResizeAutomatic;
    // 0: the size is given in pixels, 1: as a percentage (stored).
    int byPercent = 0;
    // The last percentage (stored as text).
    double percent = 100.0;

    void Load();
    void Save() const;
};

// The automatic percentage: per side the unsigned integer quotient new / old (150 / 100 gives 1);
// of the two, the one farther from 1 (the height's on a tie) x 100.
int ResizePercentage(DWORD oldWidth, DWORD oldHeight, DWORD newWidth, DWORD newHeight);
// Bicubic for method 2, or for the automatic method above 100 %; area resampling otherwise.
bool ResizeUsesBicubic(int method, int percentage);

// Every layer of every frame scaled to width x height, the mask through the premultiplied image
// so that transparent colours do not bleed; nothing changes unless every picture was made.
// VE_CANCELLED when the progress stopped it.
VeloqErrorCode ResizeFrames(CFrameSet& frames, LONG width, LONG height, bool bicubic,
                            ProgressRecord* progress);

// ---- Rotate -------------------------------------------------------------------------------

inline constexpr char kRotateSection[] = "Rotate";

enum ERotateChoice : int
{
    kRotate90 = 0,
    kRotate180 = 1,
    kRotate270 = 2,
    kRotateCustom = 3,
};

inline constexpr double kSmallestCustomAngle = 0.01;
inline constexpr double kLargestCustomAngle = 359.99;

struct RotateSettings
{
    // The angle last applied and the custom field's value.
    double angle = 90.0;
    double customAngle = 90.0;
    // Border pixels blend with the transparent corners.
    int edgeBlend = 1;
    BOOL selectedOnly = FALSE;
    BOOL fitCanvas = TRUE;
    int choice = kRotate90;

    // Read with the choice preset from the stored angle and the custom value held in range.
    void Load();
    void Save() const;
    double EffectiveAngle() const;
};

// 90, 180 or 270 exactly pick their choice; anything else is custom.
int RotateChoiceOf(double angle);
double ClampCustomAngle(double angle);
// The canvas a turn by the angle needs: exact for right angles (the sides swapped for a quarter
// turn), the rotated bounding box otherwise.
SIZE RotatedCanvasSize(LONG width, LONG height, double angle);
// Whether the rotation takes only the selected frames.
bool RotatesSelectedOnly(const RotateSettings& settings);

// The frames listed turned clockwise by the angle about their centres (corners transparent);
// with fit the canvas grows to the turned size and the frames not listed are centred on it.
// All or nothing; VE_CANCELLED when the progress stopped it.
VeloqErrorCode RotateFrames(CFrameSet& frames, const std::vector<int>& list, double angle, bool fit,
                            bool edgeBlend, ProgressRecord* progress);

// ---- Mirror and flip ----------------------------------------------------------------------

enum EImageTransform : int
{
    // Left and right exchanged.
    kMirrorImage = 0,
    // Top and bottom exchanged.
    kFlipImage = 1,
};

// A new picture of the same size and depth (1, 4, 8 or 24 bits) with its pixels mirrored or
// flipped. VE_INVALID_PARAMETER for an unreadable picture or another depth.
VeloqErrorCode TransformDib(StatusControlBlock* status, MemoryHandle source, MemoryHandle* result,
                            int transform);

// The current layer of each listed frame, image and mask, transformed; all or nothing.
VeloqErrorCode TransformFrames(CFrameSet& frames, const std::vector<int>& list, int transform,
                               ProgressRecord* progress);
