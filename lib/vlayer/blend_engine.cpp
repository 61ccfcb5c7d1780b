/*
 * Blends one row of source pixels into a destination row in the plain form of the formulas, and
 * chooses the row function for a mode. A caller fills a BlendRowParams with FillBlendBlock, which
 * also stores the mode's channel function, then runs on it the row that SelectBlendRow returned
 * for the same mode. Each row folds mask, opacity and blend ranges into one alpha per pixel,
 * leaves the pixel alone when that is 0, and otherwise writes the colour and, unless keepMask is
 * set, the destination's new coverage. The generic and weighted rows do nothing without a channel
 * function, so both calls must be given the same mode.
 */
#include <vlayer/blend_engine.h>

#include "blend_kernels.h"

#include <cstring>

namespace vlayer {

// Weighs the source by alpha / unionAlpha; a null mask counts as 255 throughout. With ms 255,
// opacity 128 and an opaque destination, alpha is 128 and w about half of 65536, so source 255
// over destination 0 gives 128.
template <int N> void ReferenceNormalRow(BlendRowParams* block)
{
    const uint32_t opacity = ClampOpacity(block->opacity);
    BYTE* d = block->destination;
    const BYTE* s = block->source;
    for (int32_t i = 0; i < block->width; ++i, d += N, s += N) {
        uint32_t ms = block->sourceMask ? block->sourceMask[i] : 255;
        uint32_t md = block->destinationMask ? block->destinationMask[i] : 255;
        uint32_t alpha = Coverage(block->ranges, d, s, md, ms, N, T(ms * opacity));
        if (alpha == 0)
            continue;
        // Coverage of both layers together: md 128 and alpha 128 give 128 + T(127 x 128) = 192. It
        // cannot be 0 here because alpha is not, and Share needs a divisor of 1..255.
        uint32_t unionAlpha = md + T((255 - md) * alpha);
        uint32_t w = Share(alpha, unionAlpha);
        for (int c = 0; c < N; ++c)
            d[c] = MixShare(d[c], s[c], w);
        if (block->destinationMask && !block->keepMask)
            block->destinationMask[i] = static_cast<BYTE>(unionAlpha);
    }
}

// The channel function's result is mixed twice, with the source where the destination lacks
// coverage and with the destination where the source mask does; the two mixes are then joined by
// the source's share of the union.
template <int N> void ReferenceGenericRow(BlendRowParams* block)
{
    if (block->channelFunction == nullptr)
        return;
    const uint32_t opacity = ClampOpacity(block->opacity);
    BYTE* d = block->destination;
    const BYTE* s = block->source;
    for (int32_t i = 0; i < block->width; ++i, d += N, s += N) {
        uint32_t ms = block->sourceMask ? block->sourceMask[i] : 255;
        uint32_t md = block->destinationMask ? block->destinationMask[i] : 255;
        // Mask and opacity stay apart here, unlike in the normal row: the channel function takes
        // op, the mixes below take ms, and only alpha holds both.
        uint32_t op = Coverage(block->ranges, d, s, md, ms, N, opacity);
        uint32_t alpha = T(ms * op);
        if (alpha == 0)
            continue;
        uint32_t unionAlpha = md + T((255 - md) * alpha);
        uint32_t w = Share(alpha, unionAlpha);
        BYTE over[N];
        BYTE under[N];
        if (md != 0) {
            BYTE blended[N];
            // The last term, the destination share, stays 0 because the generic and hue-chroma
            // functions read only the opacity and its inverse.
            BlendTerms terms{op, 255 - op, alpha, unionAlpha, md, 0};
            block->channelFunction(blended, d, s, N, terms);
            for (int c = 0; c < N; ++c) {
                // Both weights add up to 255, so the sum stays within T's range. Result 100,
                // source 200 and md 51 give (5100 + 40800) / 255 = 180.
                over[c] = static_cast<BYTE>(T(blended[c] * md + s[c] * (255 - md)));
                under[c] = static_cast<BYTE>(T(blended[c] * ms + d[c] * (255 - ms)));
            }
        } else {
            // With md 0 the union equals alpha and w is the full 65536, so the source simply
            // replaces a colour that has no coverage.
            std::memcpy(over, s, N);
            std::memcpy(under, d, N);
        }
        for (int c = 0; c < N; ++c)
            d[c] = MixShare(under[c], over[c], w);
        if (block->destinationMask && !block->keepMask)
            block->destinationMask[i] = static_cast<BYTE>(unionAlpha);
    }
}

// Here the channel function returns the finished colour, with coverage already weighed in through
// the terms, so no mix follows.
template <int N> void ReferenceWeightedRow(BlendRowParams* block)
{
    if (block->channelFunction == nullptr)
        return;
    const uint32_t opacity = ClampOpacity(block->opacity);
    BYTE* d = block->destination;
    const BYTE* s = block->source;
    for (int32_t i = 0; i < block->width; ++i, d += N, s += N) {
        uint32_t ms = block->sourceMask ? block->sourceMask[i] : 255;
        uint32_t md = block->destinationMask ? block->destinationMask[i] : 255;
        uint32_t op = Coverage(block->ranges, d, s, md, ms, N, opacity);
        uint32_t alpha = T(ms * op);
        if (alpha == 0)
            continue;
        uint32_t unionAlpha = md + T((255 - md) * alpha);
        // The last term is the destination's share of the union in 0..255, rounded down: md 128 in
        // a union of 192 gives 32640 / 192 = 170.
        BlendTerms terms{op, 255 - op, alpha, unionAlpha, md, md * 255 / unionAlpha};
        BYTE result[N];
        block->channelFunction(result, d, s, N, terms);
        std::memcpy(d, result, N);
        if (block->destinationMask && !block->keepMask)
            block->destinationMask[i] = static_cast<BYTE>(unionAlpha);
    }
}

// Replaces a pixel whole or not at all: alpha decides how many pixels pass the threshold pattern,
// not how strongly they mix.
template <int N> void ReferenceDissolveRow(BlendRowParams* block)
{
    const uint32_t opacity = ClampOpacity(block->opacity);
    BYTE* d = block->destination;
    const BYTE* s = block->source;
    // Unsigned, so that a negative coordinate still picks an entry of the 128 x 128 table.
    uint32_t x = static_cast<uint32_t>(block->sourceX);
    const uint32_t y = static_cast<uint32_t>(block->sourceY);
    // A step of -1 becomes 0xFFFFFFFF, and adding it wraps x to x - 1, so the pattern can also be
    // followed leftwards.
    const uint32_t step = static_cast<uint32_t>(static_cast<int32_t>(block->xStep));
    for (int32_t i = 0; i < block->width; ++i, d += N, s += N, x += step) {
        uint32_t ms = block->sourceMask ? block->sourceMask[i] : 255;
        uint32_t md = block->destinationMask ? block->destinationMask[i] : 255;
        uint32_t alpha = Coverage(block->ranges, d, s, md, ms, N, T(ms * opacity));
        // Alpha 0 needs its own test, since a threshold of 0 would let it pass.
        if (alpha == 0 || alpha < DissolveThreshold(x, y))
            continue;
        std::memcpy(d, s, N);
        // A pixel that passed is wholly source, so its coverage becomes 255 and not the union.
        if (block->destinationMask && !block->keepMask)
            block->destinationMask[i] = 255;
    }
}

void ReferenceLuminosityRow(BlendRowParams* block)
{
    const uint32_t opacity = ClampOpacity(block->opacity);
    BYTE* d = block->destination;
    const BYTE* s = block->source;
    for (int32_t i = 0; i < block->width; ++i, d += 3, s += 3) {
        uint32_t ms = block->sourceMask ? block->sourceMask[i] : 255;
        uint32_t md = block->destinationMask ? block->destinationMask[i] : 255;
        uint32_t alpha = Coverage(block->ranges, d, s, md, ms, 3, T(ms * opacity));
        if (alpha == 0)
            continue;
        // LuminosityPixel requires md above 0; a transparent destination takes the source bytes
        // exactly, without a trip through hue and chroma.
        if (md == 0)
            std::memcpy(d, s, 3);
        else
            LuminosityPixel(d, s, alpha, md);
        if (block->destinationMask && !block->keepMask)
            block->destinationMask[i] = static_cast<BYTE>(md + T((255 - md) * alpha));
    }
}

// The header only declares these templates, so the fast rows in the other source file need these
// instantiations to link their fallbacks.
template void ReferenceNormalRow<1>(BlendRowParams*);
template void ReferenceNormalRow<3>(BlendRowParams*);
template void ReferenceGenericRow<1>(BlendRowParams*);
template void ReferenceGenericRow<3>(BlendRowParams*);
template void ReferenceWeightedRow<1>(BlendRowParams*);
template void ReferenceWeightedRow<3>(BlendRowParams*);
template void ReferenceDissolveRow<1>(BlendRowParams*);
template void ReferenceDissolveRow<3>(BlendRowParams*);

} // namespace vlayer

using namespace vlayer;

// Returns a string literal, which must not be freed, or null for a mode without a name here.
const char* EffectBlendModeName(int32_t mode)
{
    switch (mode) {
    case kBlendNormal:
        return "Normal";
    case kBlendDarken:
        return "Shadows";
    case kBlendLighten:
        return "Highlights";
    default:
        return nullptr;
    }
}

// Null for normal, dissolve and luminosity, whose rows use no channel function. The family chosen
// here must match the row in SelectBlendRow, and the fast rows recognise a mode by comparing these
// same pointers.
BlendChannelFunction BlendChannelOf(int32_t mode)
{
    switch (mode) {
    case kBlendDarken:
        return GenericChannelFunction<DarkenChannel>;
    case kBlendLighten:
        return GenericChannelFunction<LightenChannel>;
    case kBlendHue:
        return HueChromaChannelFunction<kBlendHue>;
    case kBlendSaturation:
        return HueChromaChannelFunction<kBlendSaturation>;
    case kBlendColour:
        return HueChromaChannelFunction<kBlendColour>;
    case kBlendMultiply:
        return GenericChannelFunction<MultiplyChannel>;
    case kBlendScreen:
        return GenericChannelFunction<ScreenChannel>;
    case kBlendOverlay:
        return GenericChannelFunction<OverlayChannel>;
    case kBlendHardLight:
        return GenericChannelFunction<HardLightChannel>;
    case kBlendSoftLight:
        return WeightedChannelFunction<SoftLightChannel>;
    case kBlendDifference:
        return GenericChannelFunction<DifferenceChannel>;
    case kBlendDodge:
        return WeightedChannelFunction<DodgeChannel>;
    case kBlendBurn:
        return WeightedChannelFunction<BurnChannel>;
    case kBlendExclusion:
        return GenericChannelFunction<ExclusionChannel>;
    default:
        return nullptr;
    }
}

// Stores the pointers as given, so the buffers must outlive the row call. Returns the block
// itself, or null for a null block.
BlendRowParams* FillBlendBlock(BlendRowParams* block, BYTE* destination, BYTE* destinationMask,
                               const BYTE* source, const BYTE* sourceMask, int32_t width,
                               int32_t opacity, const BlendRanges* ranges, int32_t sourceX,
                               int32_t sourceY, BYTE keepMask, int32_t mode,
                               const AdjustmentRecord* adjustment, int16_t xStep)
{
    if (block == nullptr)
        return nullptr;
    block->size = sizeof(BlendRowParams);
    block->destination = destination;
    block->destinationMask = destinationMask;
    block->source = source;
    block->sourceMask = sourceMask;
    block->width = width;
    block->opacity = opacity;
    block->ranges = ranges;
    block->sourceX = sourceX;
    block->sourceY = sourceY;
    block->keepMask = keepMask;
    block->xStep = xStep;
    block->adjustment = adjustment;
    // With an adjustment the mode goes unused and channelFunction keeps what the block held
    // before.
    if (adjustment == nullptr)
        block->channelFunction = BlendChannelOf(mode);
    return block;
}

// Returns null for a pixel size other than 1 or 3, for an unknown mode, and for the hue,
// saturation, colour and luminosity modes on one-byte pixels; callers must test for it.
BlendRowFunction SelectBlendRow(int32_t mode, int pixelSize, BlendPath path)
{
    if (pixelSize != 1 && pixelSize != 3)
        return nullptr;
    const bool wide = pixelSize == 3;
    const bool fast = path == BlendPath::Fast;
    switch (mode) {
    case kBlendNormal:
        if (fast)
            return wide ? FastNormalRow<3> : FastNormalRow<1>;
        return wide ? ReferenceNormalRow<3> : ReferenceNormalRow<1>;
    case kBlendDarken:
    case kBlendLighten:
    case kBlendMultiply:
    case kBlendScreen:
    case kBlendOverlay:
    case kBlendHardLight:
    case kBlendDifference:
    case kBlendExclusion:
        if (fast)
            return wide ? FastGenericRow<3> : FastGenericRow<1>;
        return wide ? ReferenceGenericRow<3> : ReferenceGenericRow<1>;
    case kBlendHue:
    case kBlendSaturation:
    case kBlendColour:
        // The hue-chroma row is the generic row with a channel function of whole pixels.
        if (!wide)
            return nullptr;
        return fast ? FastHueChromaRow : ReferenceGenericRow<3>;
    case kBlendLuminosity:
        if (!wide)
            return nullptr;
        return fast ? FastLuminosityRow : ReferenceLuminosityRow;
    case kBlendDissolve:
        if (fast)
            return wide ? FastDissolveRow<3> : FastDissolveRow<1>;
        return wide ? ReferenceDissolveRow<3> : ReferenceDissolveRow<1>;
    case kBlendSoftLight:
    case kBlendDodge:
    case kBlendBurn:
        if (fast)
            return wide ? FastWeightedRow<3> : FastWeightedRow<1>;
        return wide ? ReferenceWeightedRow<3> : ReferenceWeightedRow<1>;
    default:
        return nullptr;
    }
}
