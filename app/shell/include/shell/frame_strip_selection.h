#pragma once
// How clicks and keys of the frame strip change its frame selection: the click rules, the rules
// of the keys that move the current frame and those of the space bar. Each flushes the changes
// to the selection's owner.

class CFrameSelection;

// A click on frame index (onFrame: the point is over a frame's cell), as the button goes down
// (down) or up.
void SelectByClick(CFrameSelection& selection, bool onFrame, int index, bool down, bool shift,
                   bool ctrl);

// The current frame moves to target under the move rules of the keys.
void MoveCurrentFrame(CFrameSelection& selection, int target, bool shift, bool ctrl);

// The space bar on the current frame.
void SelectWithSpace(CFrameSelection& selection, bool shift, bool ctrl);
