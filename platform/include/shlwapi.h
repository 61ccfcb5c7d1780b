#pragma once
// Path helpers of the shell room.

#include "windef.h"

extern "C" {

// Shortens a path to fit a buffer of count characters (the terminator included) by putting
// "..." in place of its middle: the start and the last component stay as long as they fit,
// else the last component is cut and ends in "...". A path that fits is copied; a cut never
// splits a UTF-8 character. FALSE for a null argument or a count of 0; flags must be 0.
BOOL WINAPI PathCompactPathExA(LPSTR out, LPCSTR path, UINT count, DWORD flags);
}
