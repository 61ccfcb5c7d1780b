#pragma once
// The adjustment pass of the blend engine: every destination pixel D is turned into an adjusted
// colour A(D) (lookup tables, a hue/saturation/lightness change or a channel mixer), and A(D)
// takes the source's place in the blend of the mode, through the source mask, with the opacity.
// This is how a colour-adjustment layer is composited. The rows never consult blend ranges and
// never write the destination mask.

#include <vlayer/blend_engine.h>

#include <windef.h>

#include <cstdint>

enum AdjustmentType : int32_t
{
    kAdjustLevels = 0,
    kAdjustCurves = 1,
    kAdjustBrightnessContrast = 2,
    kAdjustColourBalance = 3,
    kAdjustHueSaturation = 4,
    kAdjustChannelMixer = 5,
    kAdjustNegative = 6,
    kAdjustThreshold = 7,
    kAdjustPosterize = 8,
};

inline constexpr int32_t kHueDegrees = 360;

// What the pass reads of a colour-adjustment layer's settings; the layer fills it, builds the
// tables and owns them.
struct AdjustmentRecord
{
    int32_t type;
    // Channel mixer: non-zero gives every channel the third group's result.
    int32_t mixerMonochrome;
    // Channel mixer, per output group the red, green and blue coefficients and a constant, in
    // percent; group 0 gives the pixel's blue byte, group 1 green, group 2 red.
    int32_t mixerGroups[3][4];
    // Hue/saturation: non-zero colorizes.
    int32_t colorize;
    // Levels, curves, colour balance: 256-byte tables for blue, green and red.
    const BYTE* channelTables[3];
    // Brightness/contrast, negative, threshold, posterize: one 256-byte table.
    const BYTE* singleTable;
    // Hue/saturation: kHueDegrees entries each, indexed by hue in degrees: the hue shift in
    // degrees, the lightness change in percent and the saturation change.
    const int32_t* hueTables[3];
};

enum AdjustmentHueTable
{
    kHueShiftTable = 0,
    kLightnessChangeTable = 1,
    kSaturationChangeTable = 2,
};

// The row function of an adjustment type in a blend mode for pixels of pixelSize bytes, or null
// where there is none (types outside 0..8, modes outside 0..16, and the combinations the pass
// lacks: types 4 and 5 on 1-byte pixels, modes 3..6 on 1-byte pixels, type 3 on 1-byte pixels
// in other modes than 0 and 9). Sets the block's channel and lookup functions, which FillBlendBlock
// keeps when it is given the adjustment record.
BlendRowFunction SelectAdjustRow(BlendRowParams* block, int32_t type, int32_t mode, int pixelSize);

// Stores the mode's channel function for the adjustment rows (none for 0, 6, 9).
void SelectAdjustChannel(BlendRowParams* block, int32_t mode);

// table[value & 255]: the adjustment rows' lookup function. A null table reads as the identity.
BYTE LookupTableEntry(const BYTE* table, int value);

// A(D) of one pixel of pixelSize bytes for the record's type; false (and nothing written) where
// the type has no adjusted colour at that size. A missing table reads as the identity.
bool AdjustedColour(const AdjustmentRecord& record, const BYTE* pixel, int pixelSize,
                    BYTE* adjusted);

// True when the record holds every table its type reads.
bool AdjustmentTablesPresent(const AdjustmentRecord& record);
