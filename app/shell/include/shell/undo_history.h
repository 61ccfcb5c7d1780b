#pragma once
// The document's undo and redo history. An action is made by a command before it changes the
// animation and captures what the change will touch (frames, settings, the selection); undoing
// swaps the captured state with the present one, so redo is the same swap back. The history keeps
// its actions within a memory budget, oldest dropped first, and remembers where the document was
// last saved.

#include <model/frame.h>
#include <model/frame_set.h>

#include <afxstr.h>
#include <veloq_error.h>
#include <windef.h>

#include <cstdint>
#include <memory>
#include <vector>

class CAnimationDoc;
class CFrameSelection;

// What an action captures: OR-ed together.
enum EUndoScope : unsigned
{
    // Copies of the selected frames; the change keeps their count and places.
    kUndoSelectedFrames = 1,
    // Every frame (count and order too): insertion, deletion, reordering, resizing.
    kUndoAllFrames = 2,
    // The animation's settings: size, depth, loop count, background, transparency, texts, global
    // palette and its mode.
    kUndoSettings = 4,
    // One frame named by its index (a painting tool's frame); its count and place stay.
    kUndoOneFrame = 8,
};

// The selection as a command found it: flags, current and anchor.
struct UndoSelectionState
{
    std::vector<BYTE> flags;
    int current = -1;
    int anchor = -1;

    void CaptureFrom(const CFrameSelection& selection);
    void RestoreInto(CFrameSelection& selection) const;
};

// The settings of an animation, as far as a command can change them.
struct UndoSettingsState
{
    LONG width = 0;
    LONG height = 0;
    WORD bitDepth = 24;
    BYTE greyFlag = 0;
    COLORREF background = 0;
    BYTE transparent = 1;
    int16_t loopCount = 0;
    CString texts[3];
    int32_t extraValue = 0;
    int32_t currentLayer = 0;
    CAnimPalette palette;

    VeloqErrorCode CaptureFrom(const CFrameSet& frames);
    VeloqErrorCode RestoreInto(CFrameSet& frames) const;
    void AssignFrom(const UndoSettingsState& other);
};

class CUndoAction
{
  public:
    // nameId names the command in the menu texts, descriptionId describes it.
    CUndoAction(UINT nameId, UINT descriptionId);
    virtual ~CUndoAction();
    CUndoAction(const CUndoAction&) = delete;
    CUndoAction& operator=(const CUndoAction&) = delete;

    // The string of the menu texts and of the undo and redo lists.
    UINT GetMenuStringId() const { return m_nNameId; }
    UINT GetDescriptionId() const { return m_nDescriptionId; }

    // The bytes a capture of scope would copy from frames (selection for kUndoSelectedFrames,
    // frame for kUndoOneFrame).
    static uint64_t MeasureCapture(const CFrameSet& frames, const CFrameSelection* selection,
                                   unsigned scope, int frame = -1);
    // Copies what scope names. VE_OUT_OF_MEMORY when a copy cannot be made (nothing kept then).
    virtual VeloqErrorCode Capture(const CFrameSet& frames, const CFrameSelection* selection,
                                   unsigned scope, int frame = -1);
    // Swaps the captured state with the animation's (and the selection's when given): the first
    // swap undoes, the next one redoes.
    virtual VeloqErrorCode Swap(CFrameSet& frames, CFrameSelection* selection);
    // The bytes the action holds.
    virtual uint64_t GetMemoryUse() const;
    unsigned GetScope() const { return m_nScope; }

  private:
    UINT m_nNameId;
    UINT m_nDescriptionId;
    unsigned m_nScope = 0;
    // The captured frames: at their indices (selected frames), or all of them in order.
    std::vector<int> m_indices;
    std::vector<CAnimFrame*> m_frames;
    bool m_bHasSettings = false;
    UndoSettingsState m_settings;
    bool m_bHasSelection = false;
    UndoSelectionState m_selection;
    uint64_t m_nBytes = 0;
};

// The actions recorded between BeginGroup and EndGroup, undone and redone as one.
class CUndoGroupAction : public CUndoAction
{
  public:
    CUndoGroupAction(UINT nameId, UINT descriptionId);
    ~CUndoGroupAction() override;

    // The document and the selection the group was opened on (a drag's source strip).
    void SetContext(CAnimationDoc* document, CFrameSelection* selection);
    CAnimationDoc* GetDocument() const { return m_pDocument; }
    CFrameSelection* GetSelection() const { return m_pSelection; }

    void Append(CUndoAction* action);
    // The actions dropped (a change went unrecorded inside the group).
    void Clear();
    int GetCount() const { return static_cast<int>(m_actions.size()); }

    VeloqErrorCode Swap(CFrameSet& frames, CFrameSelection* selection) override;
    uint64_t GetMemoryUse() const override;

  private:
    CAnimationDoc* m_pDocument = nullptr;
    CFrameSelection* m_pSelection = nullptr;
    std::vector<CUndoAction*> m_actions;
    // The next Swap undoes (true) or redoes.
    bool m_bUndoNext = true;
};

class CUndoHistory
{
  public:
    // 256 MB unless the owner sets another budget.
    static constexpr uint64_t kDefaultBudget = 256ull << 20;

    CUndoHistory();
    ~CUndoHistory();
    CUndoHistory(const CUndoHistory&) = delete;
    CUndoHistory& operator=(const CUndoHistory&) = delete;

    void SetOwner(CAnimationDoc* owner) { m_pOwner = owner; }
    CAnimationDoc* GetOwner() const { return m_pOwner; }
    void SetBudget(uint64_t bytes);
    uint64_t GetBudget() const { return m_nBudget; }
    // The bytes the history's actions hold.
    uint64_t GetMemoryUse() const;

    // A new action capturing scope of frames, or null when it alone would exceed the budget
    // or a copy failed (*code VE_OUT_OF_MEMORY then). The caller adds or deletes it.
    CUndoAction* CreateAction(UINT nameId, UINT descriptionId, const CFrameSet& frames,
                              const CFrameSelection* selection, unsigned scope,
                              VeloqErrorCode* code = nullptr, int frame = -1);
    // Takes the action (inside an open group it joins the group); the redo actions are dropped,
    // then the oldest until the history fits its budget. False (the action stays the caller's)
    // without an action. The selection is the one the action was made for; the action restores
    // whatever selection Undo is given.
    bool Add(CUndoAction* action, CFrameSelection* selection);
    // Every action dropped: a change went unrecorded, so what was recorded no longer applies and
    // the saved state cannot be reached again.
    void Reset();

    // The action Undo (Redo) would apply after i further steps; null when there is none. While a
    // group is open, GetUndoAction(0) is the group.
    CUndoAction* GetUndoAction(int i = 0) const;
    CUndoAction* GetRedoAction(int i = 0) const;
    int GetUndoCount() const { return static_cast<int>(m_undo.size()); }
    int GetRedoCount() const { return static_cast<int>(m_redo.size()); }
    // Applies one action to the owner's frames and the selection (may be null). False when there
    // is nothing to apply or the swap failed (the history is reset then).
    bool Undo(CFrameSelection* selection);
    bool Redo(CFrameSelection* selection);
    // The same on the given frames (a history without an owner).
    bool Undo(CFrameSet& frames, CFrameSelection* selection);
    bool Redo(CFrameSet& frames, CFrameSelection* selection);

    // Groups nest; the outermost EndGroup keeps the group when keep is set and it holds an
    // action, and discards it (undoing nothing) otherwise.
    void BeginGroup(UINT nameId, UINT descriptionId);
    void EndGroup(bool keep);
    bool InGroup() const { return m_pGroup != nullptr; }

    // The menu item of ID_EDIT_UNDO or ID_EDIT_REDO: the action's text, or false (the item keeps
    // its text) when there is none.
    bool GetMenuText(UINT commandId, CString& text) const;

    // The document was saved at the present state.
    void SetSavePoint();
    // Whether the present state differs from the saved one.
    bool IsAwayFromSavePoint() const;

  private:
    // One action from the top of one list swapped and put on the other.
    bool Step(std::vector<CUndoAction*>& from, std::vector<CUndoAction*>& to, CFrameSet& frames,
              CFrameSelection* selection);
    void DropRedo();
    void DropOldestToFit();

    CAnimationDoc* m_pOwner = nullptr;
    uint64_t m_nBudget = kDefaultBudget;
    std::vector<CUndoAction*> m_undo; // oldest first
    std::vector<CUndoAction*> m_redo; // next redo last
    CUndoGroupAction* m_pGroup = nullptr;
    int m_nGroupDepth = 0;
    // The number of undo actions at the saved state; unknown once the way back to it is gone.
    int m_nSavedDepth = 0;
    bool m_bSavePointKnown = true;
};
