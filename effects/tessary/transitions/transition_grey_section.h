#pragma once
// Drawing masks with the system's drawing functions: an 8-bit grey DIB section (every pixel
// value its own grey level) in a memory device context, and its copy as a packed grey DIB in a
// Palisk block, the form the effects use.

#include <palisk.h>
#include <windows.h>

namespace tessary {

// A memory context compatible with the screen, the grey palette selected and realised, no
// bitmap selected; writes the new all-black section, the context's previous palette and the
// grey palette, all owned by the caller. Null (nothing written, nothing left) on any failure,
// the section's included.
HDC CreateGreyDibSectionDC(HBITMAP* bitmap, HPALETTE* previousPalette, HPALETTE* greyPalette,
                           int width, int height);

// 0 with a new grey packed DIB of the section's pixels in *dib (owned by the caller); 101 for
// a null argument or a section that is not 8-bit (nothing written); 102 when memory is short.
int DibFromDibSection(HBITMAP section, MemoryHandle* dib);

} // namespace tessary
