#pragma once
// The blend engine: one row of a source laid over one row of a destination through 8-bit
// coverage masks (0 transparent, 255 opaque), with an opacity and one of seventeen blend modes,
// keeping the destination's coverage up to date. Pixels are one byte (grey) or three (blue,
// green, red). All arithmetic is on bytes through the division tables, which must be built.
//
// A caller fills one BlendRowParams per row with FillBlendBlock and calls the row function
// that SelectBlendRow chose once from the mode and the pixel size. Most modes share one generic
// row and differ only in the channel function the block carries.

#include <windef.h>

#include <cstdint>

struct AdjustmentRecord;
struct BlendRowParams;

// The blend-mode numbers that layers, effect settings and files store.
enum BlendMode : int32_t
{
    kBlendNormal = 0,
    kBlendDarken = 1,
    kBlendLighten = 2,
    kBlendHue = 3,
    kBlendSaturation = 4,
    kBlendColour = 5,
    kBlendLuminosity = 6,
    kBlendMultiply = 7,
    kBlendScreen = 8,
    kBlendDissolve = 9,
    kBlendOverlay = 10,
    kBlendHardLight = 11,
    kBlendSoftLight = 12,
    kBlendDifference = 13,
    kBlendDodge = 14,
    kBlendBurn = 15,
    kBlendExclusion = 16,
};

inline constexpr int32_t kBlendModeCount = 17;

// What the effect dialogs call modes 0, 1 and 2; null for every other number.
const char* EffectBlendModeName(int32_t mode);

// Weakens the source where the source or destination colours fall outside chosen ranges; filled
// by its owner (the layer's blend-range builder), only read here.
struct BlendRanges
{
    // The ranges apply only when this is greater than 0.
    int32_t enableCount;
    // Non-zero switches the source (destination) luma table off.
    int32_t sourceLumaOff;
    int32_t destinationLumaOff;
    // Weight bytes indexed by the value of a luma or channel.
    BYTE sourceLuma[256];
    BYTE sourceRed[256];
    BYTE sourceGreen[256];
    BYTE sourceBlue[256];
    BYTE destinationLuma[256];
    BYTE destinationRed[256];
    BYTE destinationGreen[256];
    BYTE destinationBlue[256];
};
static_assert(sizeof(BlendRanges) == 12 + 8 * 256);

// What a mode's channel function may use of the pixel being blended.
struct BlendTerms
{
    uint32_t opacity;          // op, the pixel's effective opacity
    uint32_t inverseOpacity;   // 255 - op
    uint32_t alpha;            // the source's effective coverage
    uint32_t unionAlpha;       // the coverage of the result, never 0
    uint32_t destinationAlpha; // the destination's coverage
    uint32_t destinationShare; // destinationAlpha x 255 / unionAlpha (weighted modes)
};

// The mode's function of one pixel of pixelSize bytes: for the channel and hue-chroma modes the
// blended colour B (before the coverage mix), for soft light, dodge and burn the new colour.
using BlendChannelFunction = void (*)(BYTE* result, const BYTE* destination, const BYTE* source,
                                      int pixelSize, const BlendTerms& terms);
// table[value & 255]; set and used by the adjustment pass only.
using BlendLookupFunction = BYTE (*)(const BYTE* table, int value);
using BlendRowFunction = void (*)(BlendRowParams* block);

struct BlendRowParams
{
    // sizeof(BlendRowParams); compare with sizeof, the figure differs between builds.
    uint32_t size;
    BYTE* destination;
    // Null: every pixel counts as coverage 255 and the mask is never written.
    BYTE* destinationMask;
    const BYTE* source;
    // Null: every pixel counts as coverage 255.
    const BYTE* sourceMask;
    int32_t width;
    // 0..255; rows clamp anything else.
    int32_t opacity;
    const BlendRanges* ranges;
    // Source column of the first pixel and source row of the row (dissolve only).
    int32_t sourceX;
    int32_t sourceY;
    // Non-zero: the destination mask is not written.
    BYTE keepMask;
    // Added to the source x per pixel (dissolve only).
    int16_t xStep;
    const AdjustmentRecord* adjustment;
    BlendChannelFunction channelFunction;
    BlendLookupFunction lookupFunction;
};

// Which form of a row function to use: the specialised one, or the plain per-pixel form that is
// its reference. Both give the same bytes.
enum class BlendPath
{
    Fast,
    Reference,
};

// Fills the first thirteen fields (size from sizeof, x step from the last argument) and, when
// adjustment is null, the channel function of the mode (none for 0, 6, 9 and unknown modes);
// with an adjustment the channel and lookup functions are left as they are. Answers block.
BlendRowParams* FillBlendBlock(BlendRowParams* block, BYTE* destination, BYTE* destinationMask,
                               const BYTE* source, const BYTE* sourceMask, int32_t width,
                               int32_t opacity, const BlendRanges* ranges, int32_t sourceX,
                               int32_t sourceY, BYTE keepMask, int32_t mode,
                               const AdjustmentRecord* adjustment, int16_t xStep);

// The row function of a mode for pixels of pixelSize bytes (1 or 3), or null where there is
// none: hue, saturation, colour and luminosity on 1-byte pixels, modes outside 0..16, other
// pixel sizes. A null row function must never be called.
BlendRowFunction SelectBlendRow(int32_t mode, int pixelSize, BlendPath path = BlendPath::Fast);

// The mode's channel function as FillBlendBlock sets it, or null.
BlendChannelFunction BlendChannelOf(int32_t mode);
