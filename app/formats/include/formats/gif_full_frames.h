#pragma once
// The full-frame composition that a GIF read needs, for as long as the frame set has none of
// its own: every frame's partial picture (its current layer, placed by its palette image's
// offsets) drawn over what the frames before it left after their disposal methods, and the
// layer given the full-size picture and mask. 2 clears the previous rectangle to the background
// colour with a zero mask; 3 restores what was there before the previous frame was drawn.

#include <veloq_error.h>

class CFrameSet;
class StatusControlBlock;

// Nothing to do (answers 0) unless the palette mode is 1 and a frame has an offset, or the mode
// is 0 and every frame uses the global palette. Sets the transparency flag when a composed
// mask is not fully opaque. 102 when a picture cannot be made; the frames done keep their new
// pictures.
VeloqErrorCode BuildGifFullFrames(CFrameSet* frames, StatusControlBlock* progress);
