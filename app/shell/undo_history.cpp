/*
 * Records changes to an animation as copies of its frames, settings and selection, and undoes or
 * redoes them by exchanging the copy with the present state. A caller gets an action from
 * CreateAction before it changes the frame set, then hands it to Add, which takes ownership. Undo
 * and Redo move actions between two stacks whose last element is used next; after a Swap the
 * action holds the other state, so one object serves both directions. A group turns several
 * actions into one step. A byte budget drops the steps furthest from the present, and a depth
 * count marks the saved state.
 */
#include <shell/undo_history.h>

#include <shell/animation_doc.h>
#include <shell/document_ids.h>

#include <model/frame_selection.h>

#include <afxdocview.h>

#include <algorithm>
#include <new>

namespace {

uint64_t FrameBytes(const CAnimFrame* frame)
{
    if (frame == nullptr)
        return 0;
    // One record per frame: its counters are 32 bits wide.
    CMemoryUseRecord record;
    frame->AddMemoryUse(&record);
    return record.GetTotal();
}

// A copy of a frame that knows the set's format; null when it cannot be made.
CAnimFrame* CopyFrame(const CFrameSet& frames, const CAnimFrame* source)
{
    CAnimFrame* copy = nullptr;
    try {
        copy = new CAnimFrame;
    } catch (...) {
        return nullptr;
    }
    if (copy == nullptr)
        return nullptr;
    copy->SetFormatSource(const_cast<CFrameSet*>(&frames));
    if ((*copy = *source) != VE_SUCCESS) {
        delete copy;
        return nullptr;
    }
    return copy;
}

void DeleteFrames(std::vector<CAnimFrame*>& frames)
{
    for (CAnimFrame* frame : frames)
        delete frame;
    frames.clear();
}

} // namespace

// ---- Captured states ------------------------------------------------------------------------

void UndoSelectionState::CaptureFrom(const CFrameSelection& selection)
{
    flags.assign(static_cast<size_t>(std::max(selection.GetCount(), 0)), 0);
    for (size_t i = 0; i < flags.size(); ++i)
        flags[i] = selection.IsSelected(static_cast<int>(i)) ? 1 : 0;
    current = selection.GetCurrent();
    anchor = selection.GetAnchor();
}

// Rebuilds the selection for the captured number of frames, so the set should have those frames
// back first; Swap keeps that order.
void UndoSelectionState::RestoreInto(CFrameSelection& selection) const
{
    int count = static_cast<int>(flags.size());
    selection.Init(count);
    for (int i = 0; i < count; ++i)
        if (flags[static_cast<size_t>(i)])
            selection.Select(i, 1);
    if (current >= 0 && current < count)
        selection.SetCurrent(current);
    if (anchor >= 0 && anchor < count)
        selection.SetAnchor(anchor);
}

VeloqErrorCode UndoSettingsState::CaptureFrom(const CFrameSet& frames)
{
    width = frames.GetWidth();
    height = frames.GetHeight();
    bitDepth = frames.GetBitDepth();
    greyFlag = frames.GetFormat().GetGreyFlag();
    background = frames.GetBackgroundColour();
    transparent = frames.GetTransparentFlag();
    loopCount = frames.GetLoopCount();
    texts[0] = frames.GetInfoText1();
    texts[1] = frames.GetInfoText2();
    texts[2] = frames.GetInfoText3();
    extraValue = frames.GetExtraValue();
    currentLayer = frames.GetCurrentLayer();
    return palette.CopyFrom(*frames.GetGlobalPalette());
}

void UndoSettingsState::AssignFrom(const UndoSettingsState& other)
{
    width = other.width;
    height = other.height;
    bitDepth = other.bitDepth;
    greyFlag = other.greyFlag;
    background = other.background;
    transparent = other.transparent;
    loopCount = other.loopCount;
    for (int i = 0; i < 3; ++i)
        texts[i] = other.texts[i];
    extraValue = other.extraValue;
    currentLayer = other.currentLayer;
    palette.CopyFrom(other.palette);
}

VeloqErrorCode UndoSettingsState::RestoreInto(CFrameSet& frames) const
{
    // The palette goes first because its copy can report an error: the set's size, depth and other
    // values are then still untouched.
    VeloqErrorCode code = frames.GetGlobalPalette()->CopyFrom(palette);
    if (code != VE_SUCCESS)
        return code;
    frames.SetSize(width, height);
    frames.SetBitDepth(bitDepth);
    frames.GetFormat().SetGreyFlag(greyFlag);
    frames.SetBackgroundColour(background);
    frames.SetTransparentFlag(transparent);
    frames.SetLoopCount(loopCount);
    frames.SetInfoText1(texts[0]);
    frames.SetInfoText2(texts[1]);
    frames.SetInfoText3(texts[2]);
    frames.SetExtraValue(extraValue);
    frames.SetCurrentLayer(currentLayer);
    return VE_SUCCESS;
}

// ---- CUndoAction ----------------------------------------------------------------------------

CUndoAction::CUndoAction(UINT nameId, UINT descriptionId)
    : m_nNameId(nameId), m_nDescriptionId(descriptionId)
{
}

CUndoAction::~CUndoAction()
{
    DeleteFrames(m_frames);
}

namespace {

// The indices of the frames a capture of scope copies.
std::vector<int> FramesOfScope(const CFrameSet& frames, const CFrameSelection* selection,
                               unsigned scope, int frame)
{
    std::vector<int> indices;
    int count = frames.GetFrameCount();
    // The frame bits are ranked: all frames wins over one frame, and that over the selected ones.
    // A frame out of range or a missing selection gives an empty list, not an error.
    if (scope & kUndoAllFrames) {
        for (int i = 0; i < count; ++i)
            indices.push_back(i);
    } else if (scope & kUndoOneFrame) {
        if (frame >= 0 && frame < count)
            indices.push_back(frame);
    } else if ((scope & kUndoSelectedFrames) && selection != nullptr) {
        for (int i = 0; i < count && i < selection->GetCount(); ++i)
            if (selection->IsSelected(i))
                indices.push_back(i);
    }
    return indices;
}

} // namespace

// Works out the cost of a capture without copying, from the same list of frames that Capture uses.
// The selection counts one byte per frame, so 40 bytes for 40 frames, whichever scope is given.
uint64_t CUndoAction::MeasureCapture(const CFrameSet& frames, const CFrameSelection* selection,
                                     unsigned scope, int frame)
{
    uint64_t bytes = sizeof(CUndoAction);
    for (int index : FramesOfScope(frames, selection, scope, frame))
        bytes += FrameBytes(frames.GetFrame(index));
    if (scope & kUndoSettings)
        bytes += sizeof(UndoSettingsState) + frames.GetGlobalPalette()->GetByteSize();
    if (selection != nullptr)
        bytes += static_cast<uint64_t>(std::max(selection->GetCount(), 0));
    return bytes;
}

// Copies the state named by scope, with m_frames[i] as the copy of frame m_indices[i]. If a copy
// fails, the frames and indices made so far are dropped and VE_OUT_OF_MEMORY is returned, whatever
// the cause.
VeloqErrorCode CUndoAction::Capture(const CFrameSet& frames, const CFrameSelection* selection,
                                    unsigned scope, int frame)
{
    DeleteFrames(m_frames);
    m_nScope = scope;
    m_indices = FramesOfScope(frames, selection, scope, frame);
    for (int index : m_indices) {
        CAnimFrame* copy = CopyFrame(frames, frames.GetFrame(index));
        if (copy == nullptr) {
            DeleteFrames(m_frames);
            m_indices.clear();
            return VE_OUT_OF_MEMORY;
        }
        m_frames.push_back(copy);
    }
    m_bHasSettings = (scope & kUndoSettings) != 0;
    if (m_bHasSettings && m_settings.CaptureFrom(frames) != VE_SUCCESS) {
        DeleteFrames(m_frames);
        m_indices.clear();
        return VE_OUT_OF_MEMORY;
    }
    m_bHasSelection = selection != nullptr;
    if (m_bHasSelection)
        m_selection.CaptureFrom(*selection);
    // The current frame belongs to the frame order.
    if (scope & kUndoAllFrames)
        m_indices.push_back(frames.GetCurrentFrame());
    // Measured once, here: Swap does not renew the figure, so the action goes on counting with the
    // size of the state first captured.
    m_nBytes = MeasureCapture(frames, selection, scope, frame);
    return VE_SUCCESS;
}

// Exchanges the captured parts with the present ones, so a second call brings back the start.
// Frames come first, then settings, then selection. An error in the settings leaves the frames
// already exchanged, and Step answers any error by giving up the whole history.
VeloqErrorCode CUndoAction::Swap(CFrameSet& frames, CFrameSelection* selection)
{
    if (m_nScope & kUndoAllFrames) {
        // The present frames leave the set whole, the captured ones come back in their order.
        std::vector<CAnimFrame*> present;
        int presentCurrent = frames.GetCurrentFrame();
        // Taken from the end, so a removal does not shift the frames still to come: three frames
        // arrive as 2, 1, 0 and are then reversed to 0, 1, 2.
        for (int i = frames.GetFrameCount() - 1; i >= 0; --i)
            present.push_back(frames.RemoveFrameAt(i));
        std::reverse(present.begin(), present.end());
        auto putBack = [&frames](std::vector<CAnimFrame*>& list) {
            for (size_t i = 0; i < list.size(); ++i)
                if (frames.InsertFrameAt(static_cast<int>(i), list[i]) != VE_SUCCESS)
                    return i;
            return list.size();
        };
        size_t placed = putBack(m_frames);
        if (placed != m_frames.size()) {
            // Takes the placed frames out again, last one first. m_frames still lists them, so the
            // action goes on owning them and the returned pointers can be ignored.
            for (size_t i = placed; i-- > 0;)
                frames.RemoveFrameAt(static_cast<int>(i));
            putBack(present);
            frames.SetCurrentFrame(presentCurrent);
            return VE_OUT_OF_MEMORY;
        }
        // In this scope m_indices is one longer than m_frames, its last entry being the current
        // frame. Three frames with the second one current give 0, 1, 2, 1.
        int current = m_indices.empty() ? -1 : m_indices.back();
        m_frames.swap(present);
        // The two states may differ in length. Undoing a deletion can put five frames back and
        // leave the action holding four, so the list is rebuilt to match.
        m_indices.assign(m_frames.size(), 0);
        for (size_t i = 0; i < m_indices.size(); ++i)
            m_indices[i] = static_cast<int>(i);
        m_indices.push_back(presentCurrent);
        if (current >= 0 && current < frames.GetFrameCount())
            frames.SetCurrentFrame(current);
    } else if (!m_frames.empty()) {
        // All positions are checked before the first frame moves, so a set that has become too
        // short is refused unchanged.
        for (int index : m_indices)
            if (index < 0 || index >= frames.GetFrameCount())
                return VE_INVALID_PARAMETER;
        for (size_t i = 0; i < m_indices.size(); ++i) {
            // Taking out and putting in at the same place keeps later positions valid: with
            // indices 2 and 5, removing frame 2 moves frame 5 to 4, and the insertion moves it
            // back before its turn.
            CAnimFrame* present = frames.RemoveFrameAt(m_indices[i]);
            if (frames.InsertFrameAt(m_indices[i], m_frames[i]) != VE_SUCCESS) {
                // Removing a frame leaves room for one: this does not fail.
                frames.InsertFrameAt(m_indices[i], present);
                return VE_OUT_OF_MEMORY;
            }
            m_frames[i] = present;
        }
    }
    if (m_bHasSettings) {
        UndoSettingsState present;
        VeloqErrorCode code = present.CaptureFrom(frames);
        if (code == VE_SUCCESS)
            code = m_settings.RestoreInto(frames);
        if (code != VE_SUCCESS)
            return code;
        m_settings.AssignFrom(present);
    }
    if (m_bHasSelection && selection != nullptr) {
        UndoSelectionState present;
        present.CaptureFrom(*selection);
        m_selection.RestoreInto(*selection);
        m_selection = present;
    }
    return VE_SUCCESS;
}

uint64_t CUndoAction::GetMemoryUse() const
{
    return m_nBytes;
}

// ---- CUndoGroupAction -----------------------------------------------------------------------

CUndoGroupAction::CUndoGroupAction(UINT nameId, UINT descriptionId)
    : CUndoAction(nameId, descriptionId)
{
}

CUndoGroupAction::~CUndoGroupAction()
{
    Clear();
}

void CUndoGroupAction::SetContext(CAnimationDoc* document, CFrameSelection* selection)
{
    m_pDocument = document;
    m_pSelection = selection;
}

void CUndoGroupAction::Append(CUndoAction* action)
{
    if (action != nullptr)
        m_actions.push_back(action);
}

void CUndoGroupAction::Clear()
{
    for (CUndoAction* action : m_actions)
        delete action;
    m_actions.clear();
}

VeloqErrorCode CUndoGroupAction::Swap(CFrameSet& frames, CFrameSelection* selection)
{
    // Undone last first, redone in the order they were made.
    size_t count = m_actions.size();
    // With actions A, B and C, undoing takes indices 2, 1, 0 and redoing 0, 1, 2, so each Swap
    // meets the state its action was made for.
    for (size_t k = 0; k < count; ++k) {
        CUndoAction* action = m_actions[m_bUndoNext ? count - 1 - k : k];
        VeloqErrorCode code = action->Swap(frames, selection);
        if (code != VE_SUCCESS)
            return code;
    }
    m_bUndoNext = !m_bUndoNext;
    return VE_SUCCESS;
}

uint64_t CUndoGroupAction::GetMemoryUse() const
{
    uint64_t bytes = sizeof(CUndoGroupAction);
    for (const CUndoAction* action : m_actions)
        bytes += action->GetMemoryUse();
    return bytes;
}

// ---- CUndoHistory ---------------------------------------------------------------------------

CUndoHistory::CUndoHistory() = default;

CUndoHistory::~CUndoHistory()
{
    delete m_pGroup;
    for (CUndoAction* action : m_undo)
        delete action;
    for (CUndoAction* action : m_redo)
        delete action;
}

// Takes effect at once, but the newest undo step stays even if it alone exceeds the budget.
void CUndoHistory::SetBudget(uint64_t bytes)
{
    m_nBudget = bytes;
    DropOldestToFit();
}

uint64_t CUndoHistory::GetMemoryUse() const
{
    uint64_t bytes = m_pGroup != nullptr ? m_pGroup->GetMemoryUse() : 0;
    for (const CUndoAction* action : m_undo)
        bytes += action->GetMemoryUse();
    for (const CUndoAction* action : m_redo)
        bytes += action->GetMemoryUse();
    return bytes;
}

// The caller owns the result until Add. A capture of exactly the budget is still accepted; one
// above it gives null and VE_OUT_OF_MEMORY, like a failed allocation.
CUndoAction* CUndoHistory::CreateAction(UINT nameId, UINT descriptionId, const CFrameSet& frames,
                                        const CFrameSelection* selection, unsigned scope,
                                        VeloqErrorCode* code, int frame)
{
    VeloqErrorCode answer = VE_OUT_OF_MEMORY;
    CUndoAction* action = nullptr;
    // Measured before anything is copied: an action over the budget is never made.
    if (CUndoAction::MeasureCapture(frames, selection, scope, frame) <= m_nBudget) {
        action = new (std::nothrow) CUndoAction(nameId, descriptionId);
        if (action != nullptr) {
            answer = action->Capture(frames, selection, scope, frame);
            if (answer != VE_SUCCESS) {
                delete action;
                action = nullptr;
            }
        }
    }
    if (code != nullptr)
        *code = action != nullptr ? VE_SUCCESS : answer;
    return action;
}

bool CUndoHistory::Add(CUndoAction* action, CFrameSelection*)
{
    if (action == nullptr)
        return false;
    // While a group is open the action joins it; redo steps and budget are left alone until
    // EndGroup adds the group itself.
    if (m_pGroup != nullptr && action != m_pGroup) {
        m_pGroup->Append(action);
        return true;
    }
    // This has to come before the push, as DropRedo compares the saved depth with the undo size.
    // With a saved depth of 3, two undo steps and one redo step, the save is lost; after the push
    // the size would be 3 too and the loss would go unnoticed.
    DropRedo();
    m_undo.push_back(action);
    DropOldestToFit();
    return true;
}

void CUndoHistory::Reset()
{
    for (CUndoAction* action : m_undo)
        delete action;
    for (CUndoAction* action : m_redo)
        delete action;
    m_undo.clear();
    m_redo.clear();
    // An open group is emptied but not deleted, since EndGroup still uses it.
    if (m_pGroup != nullptr)
        m_pGroup->Clear();
    m_nSavedDepth = 0;
    m_bSavePointKnown = false;
}

// Counts back from the newest step: with A, B and C on the stack, 0 is C and 2 is A. An open group
// takes place 0 and moves C to 1.
CUndoAction* CUndoHistory::GetUndoAction(int i) const
{
    if (i < 0)
        return nullptr;
    if (m_pGroup != nullptr) {
        if (i == 0)
            return m_pGroup;
        --i;
    }
    int count = static_cast<int>(m_undo.size());
    return i < count ? m_undo[static_cast<size_t>(count - 1 - i)] : nullptr;
}

CUndoAction* CUndoHistory::GetRedoAction(int i) const
{
    int count = static_cast<int>(m_redo.size());
    if (i < 0 || i >= count || m_pGroup != nullptr)
        return nullptr;
    return m_redo[static_cast<size_t>(count - 1 - i)];
}

bool CUndoHistory::Undo(CFrameSelection* selection)
{
    return m_pOwner != nullptr && Undo(m_pOwner->FrameSet(), selection);
}

bool CUndoHistory::Redo(CFrameSelection* selection)
{
    return m_pOwner != nullptr && Redo(m_pOwner->FrameSet(), selection);
}

bool CUndoHistory::Undo(CFrameSet& frames, CFrameSelection* selection)
{
    return Step(m_undo, m_redo, frames, selection);
}

bool CUndoHistory::Redo(CFrameSet& frames, CFrameSelection* selection)
{
    return Step(m_redo, m_undo, frames, selection);
}

bool CUndoHistory::Step(std::vector<CUndoAction*>& from, std::vector<CUndoAction*>& to,
                        CFrameSet& frames, CFrameSelection* selection)
{
    if (m_pGroup != nullptr || from.empty())
        return false;
    CUndoAction* action = from.back();
    // Off the stack before the Swap, so that Reset after a failure does not delete the action a
    // second time.
    from.pop_back();
    if (action->Swap(frames, selection) != VE_SUCCESS) {
        // The animation is no longer what the rest of the history was made on.
        delete action;
        Reset();
        return false;
    }
    to.push_back(action);
    return true;
}

void CUndoHistory::BeginGroup(UINT nameId, UINT descriptionId)
{
    if (m_nGroupDepth++ == 0)
        m_pGroup = new CUndoGroupAction(nameId, descriptionId);
}

void CUndoHistory::EndGroup(bool keep)
{
    // A call without a matching BeginGroup is ignored. In nested groups only the outermost call
    // gets past this line, so its keep decides and that of the inner calls has no effect.
    if (m_nGroupDepth == 0 || --m_nGroupDepth > 0)
        return;
    CUndoGroupAction* group = m_pGroup;
    // Cleared before Add, or GetMemoryUse would count the group twice, as the open group and as an
    // undo step.
    m_pGroup = nullptr;
    if (keep && group->GetCount() > 0) {
        Add(group, nullptr);
        return;
    }
    bool changed = group->GetCount() > 0;
    delete group;
    // Changes made inside a discarded group are not recorded anywhere.
    if (changed)
        Reset();
}

bool CUndoHistory::GetMenuText(UINT commandId, CString& text) const
{
    CUndoAction* action = commandId == ID_EDIT_UNDO   ? GetUndoAction(0)
                          : commandId == ID_EDIT_REDO ? GetRedoAction(0)
                                                      : nullptr;
    if (action == nullptr)
        return false;
    CString name;
    CString format;
    // Missing resources do not hide the command: the name becomes empty and the format falls back
    // to English. A step named Crop then reads &Undo Crop.
    if (!name.LoadString(action->GetMenuStringId()))
        name.Empty();
    if (!format.LoadString(commandId == ID_EDIT_UNDO ? IDS_UNDO_MENU : IDS_REDO_MENU))
        format = commandId == ID_EDIT_UNDO ? "&Undo %s" : "&Redo %s";
    text.Format(format, static_cast<LPCSTR>(name));
    return true;
}

void CUndoHistory::SetSavePoint()
{
    // The save point is a number of undo steps. Saved at 3, one undo gives 2 and counts as
    // changed; a redo back to 3 counts as saved again.
    m_nSavedDepth = static_cast<int>(m_undo.size());
    m_bSavePointKnown = true;
}

bool CUndoHistory::IsAwayFromSavePoint() const
{
    if (!m_bSavePointKnown)
        return true;
    // Changes in an open group are not in m_undo yet, so the depth alone would miss them.
    if (m_pGroup != nullptr && m_pGroup->GetCount() > 0)
        return true;
    return m_nSavedDepth != static_cast<int>(m_undo.size());
}

void CUndoHistory::DropRedo()
{
    // A saved state among the redo steps can no longer be reached.
    if (!m_redo.empty() && m_nSavedDepth > static_cast<int>(m_undo.size()))
        m_bSavePointKnown = false;
    for (CUndoAction* action : m_redo)
        delete action;
    m_redo.clear();
}

void CUndoHistory::DropOldestToFit()
{
    uint64_t total = GetMemoryUse();
    while (m_undo.size() > 1 && total > m_nBudget) {
        total -= m_undo.front()->GetMemoryUse();
        delete m_undo.front();
        m_undo.erase(m_undo.begin());
        // Losing the oldest step lowers every depth by one. A saved depth of 0 becomes -1: the
        // state before the first step can no longer be reached.
        if (--m_nSavedDepth < 0)
            m_bSavePointKnown = false;
    }
    // Redo steps go before the last undo step.
    while (!m_redo.empty() && total > m_nBudget) {
        total -= m_redo.front()->GetMemoryUse();
        delete m_redo.front();
        m_redo.erase(m_redo.begin());
        // The front redo step is the furthest from the present, so its loss lowers the greatest
        // depth that can be reached. With 1 undo and 2 redo steps left, a saved depth of 4 is out
        // of reach.
        if (m_nSavedDepth > static_cast<int>(m_undo.size()) + static_cast<int>(m_redo.size()))
            m_bSavePointKnown = false;
    }
}
