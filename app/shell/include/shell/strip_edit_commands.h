#pragma once
// What the strip's frame-editing commands open: the effect choosers behind one small interface,
// so that a test can put a chooser of its own in their place.

#include <afxwin.h>

#include <functional>
#include <memory>

class CFrameSelection;
class CFrameSet;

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

using EffectChooserFactory =
    std::function<std::unique_ptr<IEffectChooserRun>(UINT templateId, CWnd* parent)>;
// Installs a factory (empty: the program's choosers again); answers the previous one.
EffectChooserFactory SetEffectChooserFactory(EffectChooserFactory factory);
std::unique_ptr<IEffectChooserRun> MakeEffectChooser(UINT templateId, CWnd* parent);

// What an effect command does when its undo step cannot be made.
enum class EUndoMissing
{
    GoOn,         // the change is made, the history reset
    Message5435,  // the insertion message, nothing changes
    ErrorCode102, // the memory error, nothing changes
};
