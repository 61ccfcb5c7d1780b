#pragma once
// The runner that reads a file through its format module onto a layered picture: what the
// shell's insertion routines turn into frames. The canvas must have an owner, whose format gets
// the file's size and depth.

#include <veloq_error.h>

class CFilterCatalogue;
class CFrameCanvas;

// Reads path onto the canvas. A module that lays no layers itself hands one picture (with its
// mask when it has one); that picture becomes the canvas's one layer at the origin. 101 for a
// missing argument or a canvas without owner, VE_UNKNOWN_FILE_TYPE when the module delivered
// nothing; on a failure the canvas keeps no layer of this read.
VeloqErrorCode LoadFileIntoCanvas(CFilterCatalogue* catalogue, const char* path,
                                  CFrameCanvas* canvas);
