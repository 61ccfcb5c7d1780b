#pragma once
// Swirl: every output pixel takes the source pixel found by turning it back about the centre by
// an angle that is the whole angle at the centre and falls linearly to 0 at the corners' distance.
// Nearest pixel, no interpolation; where the source falls outside the image the fill stays.

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

// Swirls a 24-bit image or an 8-bit grey-ramp image by angle radians into a new image of its
// size and format, filled first with (red, green, blue) (for grey images, the nearest grey).
// Takes no status block and reports nothing. Answers VE_SUCCESS with the new image in *result
// (owned by the caller), else null there and: VE_INVALID_PARAMETER for a null argument, an empty,
// compressed or unreadable image, another format or an angle that is not finite; NewDib's code when
// the output cannot be made; VE_OUT_OF_MEMORY when a lock fails.
VeloqErrorCode SwirlDib(MemoryHandle image, MemoryHandle* result, double angle, BYTE red,
                        BYTE green, BYTE blue);
