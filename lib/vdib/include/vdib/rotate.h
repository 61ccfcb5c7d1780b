#pragma once
// Rotation by any angle into a new image large enough to hold the turned picture. Quarter and
// half turns move pixels exactly; other angles map every output pixel back into the source in
// 1024ths and interpolate bilinearly, the background standing in for what lies outside. Palette
// images are interpolated in colour and mapped back to their nearest palette entry; 8-bit grey
// images are interpolated as grey levels.

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

class StatusControlBlock;

// Turns a 1-, 4-, 8- or 24-bit image by angle degrees, clockwise as displayed when clockwise is
// 1 and counter-clockwise when it is 0. The angle is taken without its sign and reduced below
// 360. The background (red, green, blue; its blue byte for grey images) fills the corners; with
// edgeBlend the border pixels mix with it, without it they take the nearest source colour.
// Answers VE_SUCCESS with a new image in *result (owned by the caller), else null there and:
// VE_INVALID_PARAMETER for a null argument, an angle that is not finite or reduces below 0.01, a
// flag other than 0 or 1, a compressed or unreadable image or another depth; VE_OUT_OF_MEMORY when
// memory runs out; VE_CANCELLED when stopped. Progress: a start report, one report per source row
// (quarter and half turns) or per output row, an end report.
VeloqErrorCode RotateDib(StatusControlBlock* status, MemoryHandle image, MemoryHandle* result,
                         double angle, int clockwise, BYTE red, BYTE green, BYTE blue,
                         BOOL edgeBlend);

// The effects' form: no progress, a black background, no edge blend. Mode 0 turns the picture
// counter-clockwise as displayed, so that the corner at angle degrees clockwise from the top left
// comes to the top left; mode 1 turns it back. Any other mode is refused.
VeloqErrorCode RotateDib(MemoryHandle image, MemoryHandle* result, double angle, int mode);
