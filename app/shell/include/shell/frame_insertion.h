#pragma once
// The five ways a layered picture read through a format module becomes frames of an animation
// (the insertion modes of ReadAnimation's generic path). Each refuses with VE_INVALID_PARAMETER
// (101) when the frame set or the canvas is missing or the canvas has no layers, gives every
// new frame the new-animation frame delay, and shows its failure unless quiet; a failure it has
// shown answers VE_ALREADY_REPORTED. An animation without a size takes the picture's.

#include <veloq_error.h>

class CFrameCanvas;
class CFrameSet;

// Mode 0: one frame per layer with a picture, the layer's own image and mask (taken from the
// canvas) at the layer's position. No frame made: string 5343 with the file name.
VeloqErrorCode InsertLayersAsFrames(CFrameSet* frames, CFrameCanvas* canvas, const char* fileName,
                                    bool quiet);
// Mode 1: one frame of all layers composed.
VeloqErrorCode InsertComposedCanvas(CFrameSet* frames, CFrameCanvas* canvas, bool quiet);
// Mode 2: one frame per layer with a picture, from copies of its image and mask, at the
// frame's top-left corner.
VeloqErrorCode InsertLayerCopies(CFrameSet* frames, CFrameCanvas* canvas, bool quiet);
// Mode 3: as mode 2, each copy laid at the layer's position on a transparent frame of the
// animation's size.
VeloqErrorCode InsertLayerCopiesInPlace(CFrameSet* frames, CFrameCanvas* canvas, bool quiet);
// Mode 4: one frame holding copies of all layers (24-bit pictures). An empty animation first
// takes the picture's size and a white background. VE_OUT_OF_MEMORY when a copy cannot be made
// or kept; nothing is inserted then.
VeloqErrorCode InsertCanvasKeepingLayers(CFrameSet* frames, CFrameCanvas* canvas, bool quiet);

// The routine of a mode (the InsertionMode values); a mode outside 0..4 inserts nothing.
VeloqErrorCode InsertCanvasFrames(CFrameSet* frames, CFrameCanvas* canvas, int mode,
                                  const char* fileName, bool quiet);

// The frame delay of the new-animation settings (10 unless stored).
int NewAnimationFrameDelay();
