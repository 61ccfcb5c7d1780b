#pragma once
// What the strip's frame-editing commands open: the effect choosers behind one small interface,
// so that a test can put a chooser of its own in their place.

#include <afxwin.h>
#include <veloq_error.h>

#include <functional>
#include <memory>

class CFrameSelection;
class CFrameSet;
struct ProgressRecord;

// One run of an effect chooser (templates 125, 135, 220, 221, 222).
class IEffectChooserRun
{
  public:
    virtual ~IEffectChooserRun() = default;
    // The source documents from the animation and the selection; 0 on success.
    virtual int Prepare(CFrameSet* animation, CFrameSelection* selection) = 0;
    virtual INT_PTR Run() = 0;
    // The rendered frames: the result document and its first and last frame (inclusive).
    virtual void GetResult(CFrameSet** result, int* first, int* last) = 0;
    // The one-image chooser's check box 1429: the result replaces the current frame.
    virtual bool ReplacesCurrent() const { return false; }
};

// A chooser that ran, with the frames it rendered.
struct EffectRun
{
    std::unique_ptr<IEffectChooserRun> chooser;
    CFrameSet* result = nullptr;
    int first = 0;
    int last = -1;
};

using EffectChooserFactory =
    std::function<std::unique_ptr<IEffectChooserRun>(UINT templateId, CWnd* parent)>;
// Installs a factory (empty: the program's choosers again); answers the previous one.
EffectChooserFactory SetEffectChooserFactory(EffectChooserFactory factory);
std::unique_ptr<IEffectChooserRun> MakeEffectChooser(UINT templateId, CWnd* parent);

// Pastes the clipboard's frames into the animation at a position (0-based, before that frame);
// the selection marks the pasted frames. A test's stand-in; without one the strip reads the
// clipboard itself.
using ClipboardFramePaster = std::function<VeloqErrorCode(
    CFrameSet& frames, CFrameSelection& selection, int position, ProgressRecord* progress)>;
ClipboardFramePaster SetClipboardFramePaster(ClipboardFramePaster paster);

// A second tool object of the strip (the crop rectangle's companion): told of events with two
// values; while one is set the frame tools' panel (control 1443) is enabled.
class IStripSecondaryTool
{
  public:
    virtual ~IStripSecondaryTool() = default;
    virtual void Notify(WPARAM first, LPARAM second) = 0;
};

// What an effect command does when its undo step cannot be made.
enum class EUndoMissing
{
    GoOn,         // the change is made, the history reset
    Message5435,  // the insertion message, nothing changes
    ErrorCode102, // the memory error, nothing changes
};
