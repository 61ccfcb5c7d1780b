#pragma once
// Resources the frame reads from a library's current resource module: every effect library's
// resource script defines them under these ids, and a language library the strings among them.

// The caption of the effects' message boxes (the product's name).
#define IDS_EFFECT_CAPTION 1984
// The help file's name, found beside the library.
#define IDS_HELP_FILE 1989
// The inverse colour maps (custom type "KTR"), written at build time by effect_colour_maps_gen.
#define IDR_INVERSE_COLOUR_MAPS 253
