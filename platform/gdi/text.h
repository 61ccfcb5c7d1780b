#pragma once
// Text drawing shared by TextOut, ExtTextOut, DrawText and metafile playback.

#include <cstddef>

#include "gdi/gdi_private.h"

namespace kinemo::gdi {

// Draws text at a logical reference point with the DC's font, colours and alignment.
bool draw_text(Dc& dc, int x, int y, UINT options, const RECT* rect, const char* text,
               size_t length, const INT* dx);
// Width and height of text in logical units.
SIZE text_extent(Dc& dc, const char* text, size_t length);

} // namespace kinemo::gdi
