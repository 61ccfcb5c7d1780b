/*
 * Turns clicks, cursor moves and the space bar into changes of a frame selection that has one
 * current frame and one anchor. Input that has no frame to act on returns early; otherwise the
 * marks, the current frame and the anchor are set in order and FlushChanges closes the batch.
 * Shift selects from the anchor to the current frame, while a plain click or move leaves one frame
 * selected and makes it the new anchor.
 */
#include <shell/frame_strip_selection.h>

#include <model/frame_selection.h>

void SelectByClick(CFrameSelection& selection, bool onFrame, int index, bool down, bool shift,
                   bool ctrl)
{
    int count = selection.GetCount();
    if (count == 0)
        return;
    // A click beside the frames clears the selection; any other index out of range is nothing.
    if (!onFrame) {
        selection.SelectIndexOrAll(-1, 0);
        selection.FlushChanges();
        return;
    }
    if (index < 0 || index >= count)
        return;
    // A press on a selected frame may start a drag of the whole selection, and Ctrl toggles:
    // both are decided when the button comes up.
    if (down && (selection.IsSelected(index) || ctrl))
        return;
    if (shift && ctrl) {
        selection.SetCurrent(index);
        // The range takes the anchor's own state. With anchor 2 selected, a click on 5 selects 2
        // to 5; with it unselected the range is cleared, and the line below selects 5 alone.
        selection.SetRange(FRAME_ANCHOR, FRAME_CURRENT, selection.IsSelected(FRAME_ANCHOR));
        selection.Select(FRAME_CURRENT, 1);
    } else if (shift) {
        selection.SelectIndexOrAll(-1, 0);
        selection.SetCurrent(index);
        selection.SetRange(FRAME_ANCHOR, FRAME_CURRENT, 1);
    } else if (ctrl) {
        selection.SetCurrent(index);
        selection.SetAnchor(FRAME_CURRENT);
        selection.Toggle(FRAME_CURRENT);
    } else {
        selection.SelectIndexOrAll(-1, 0);
        selection.SetCurrent(index);
        selection.SetAnchor(FRAME_CURRENT);
        selection.Select(FRAME_CURRENT, 1);
    }
    selection.FlushChanges();
}

void MoveCurrentFrame(CFrameSelection& selection, int target, bool shift, bool ctrl)
{
    if (target < 0 || target >= selection.GetCount())
        return;
    if (shift) {
        selection.SelectIndexOrAll(-1, 0);
        selection.SetCurrent(target);
        selection.SetRange(FRAME_ANCHOR, FRAME_CURRENT, 1);
    } else if (ctrl) {
        // Marks and anchor stay, so that Space can then act on a frame away from the selection.
        selection.SetCurrent(target);
    } else {
        selection.SelectIndexOrAll(-1, 0);
        selection.SetCurrent(target);
        selection.SetAnchor(FRAME_CURRENT);
        selection.Select(FRAME_CURRENT, 1);
    }
    selection.FlushChanges();
}

void SelectWithSpace(CFrameSelection& selection, bool shift, bool ctrl)
{
    if (selection.GetCount() == 0 || selection.GetCurrent() < 0)
        return;
    if (shift && ctrl) {
        selection.SelectIndexOrAll(-1, 0);
        selection.SetAnchor(FRAME_CURRENT);
        selection.Select(FRAME_CURRENT, 1);
    } else if (shift) {
        selection.SelectIndexOrAll(-1, 0);
        selection.SetRange(FRAME_ANCHOR, FRAME_CURRENT, 1);
    } else if (ctrl) {
        selection.SetAnchor(FRAME_CURRENT);
        selection.Toggle(FRAME_CURRENT);
    } else {
        selection.Select(FRAME_CURRENT, 1);
    }
    selection.FlushChanges();
}
