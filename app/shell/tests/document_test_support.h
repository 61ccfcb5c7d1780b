#pragma once
// What the document's, the undo history's and the status bar's tests share: small animations
// with distinct pixels, a byte-exact fingerprint of an animation, a strip view without a window
// and a status display that records what it is told.

#include <shell/animation_doc.h>

#include <model/frame_selection.h>
#include <model/frame_set.h>

#include <afxwin.h>

#include <string>
#include <vector>

namespace shell_test {

// The memory library as the application starts it (once per process).
void EnsureMemoryLibrary();
// count frames of width x height, 24 bits, layers per frame as the set makes them; frame i's
// image holds pixel values that depend on i, its mask covers the left half, its delay is
// 10 * (i + 1) and its comment "frame i".
void MakeFrames(CFrameSet& frames, int count, int width = 4, int height = 3);
// Sets one pixel of a layer's image and mask.
void PaintPixel(CFrameSet& frames, int frame, int layer, int x, int y, BYTE value, BYTE mask);
// Every setting, every frame's delay, comment and layers (name, opacity, blend mode, position,
// image and mask bytes) as text: equal fingerprints are byte-identical animations.
std::string Fingerprint(const CFrameSet& frames);
std::string Fingerprint(const CFrameSelection& selection);

// A dialog script for a wizard: Next until the page stops changing, then Finish.
void FinishWizard(HWND sheet);

// A frame strip the document can be given as its active view.
class FakeStripView : public CView, public IFrameStripServices
{
  public:
    CFrameSelection& GetFrameSelection() override { return m_selection; }
    void RepaintStrip() override { ++repaints; }
    void OnDraw(CDC*) override {}

    CFrameSelection m_selection;
    int repaints = 0;
};

// A document whose active strip, dialogs and undo switch a test sets.
class TestDoc : public CAnimationDoc
{
  public:
    CView* strip = nullptr;
    bool undoEnabled = true;
    bool dialogAnswer = true;
    int dialogRuns = 0;
    AnimationProperties dialogValues;
    bool dialogKeepsValues = false;
    int frameDelay = 0;
    CString frameComment;
    bool* destroyedFlag = nullptr;
    std::string watchedPath;
    bool* watchedFileExisted = nullptr;

    ~TestDoc() override;
    CView* GetActiveStripView() const override { return strip; }

  protected:
    bool IsUndoEnabled() const override { return undoEnabled; }
    bool RunAnimationPropertiesDialog(AnimationProperties& values) override;
    bool RunFramePropertiesDialog(int& delay, CString& comment) override;
};

// What the document tells its status display, in order.
class RecordingDisplay : public IDocumentStatusDisplay
{
  public:
    RecordingDisplay() { m_previous = SetDocumentStatusDisplay(this); }
    ~RecordingDisplay() override { SetDocumentStatusDisplay(m_previous); }

    CAnimationDoc* GetProgressOwner() const override { return owner; }
    void SetProgressOwner(CAnimationDoc* document) override { owner = document; }
    void BeginDocumentProgress(CAnimationDoc* document) override;
    void SetProgressText(const char* text) override;
    void SetProgressPosition(int position) override { positions.push_back(position); }
    void EndDocumentProgress(CAnimationDoc* document) override;
    void RefreshDocumentPanes(CAnimationDoc*, CView*) override { ++refreshes; }
    void DocumentClosing(CAnimationDoc* document) override { closing.push_back(document); }

    CAnimationDoc* owner = nullptr;
    std::vector<std::string> events;
    std::vector<int> positions;
    std::vector<CAnimationDoc*> closing;
    int refreshes = 0;

  private:
    IDocumentStatusDisplay* m_previous = nullptr;
};

} // namespace shell_test
