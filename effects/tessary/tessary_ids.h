#pragma once
// Resource ids of the library, shared by its resource script and its code; the ids of what the
// frame reads are the frame's.

#include "effect_frame/frame_ids.h"

// Strings.
#define IDS_TWIST_TRANSITION 1985
#define IDS_SPIRAL_EFFECT 1986
#define IDS_ROTATE_EFFECT 1987
#define IDS_TOP_TO_BOTTOM 1997
#define IDS_BOTTOM_TO_TOP 1998
#define IDS_LEFT_TO_RIGHT 1999
#define IDS_RIGHT_TO_LEFT 2000
#define IDS_SPIN_TRANSITION 2001
#define IDS_TOO_FEW_FRAMES 2002
#define IDS_TEXT_DOES_NOT_FIT 2029

// The effect catalogue (types 4628, 4629).
#define IDR_EFFECT_CATALOGUE 101
#define RT_EFFECT_CATALOGUE_HEADER 4628
#define RT_EFFECT_CATALOGUE_ENTRIES 4629
