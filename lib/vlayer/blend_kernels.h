#pragma once
// The arithmetic that the reference rows and the fast rows of the blend engine share: the table
// readers, the coverage function, and each mode's function of one channel or one pixel. Kept in
// one place so that the two forms of a row can differ only in how they walk a row.

#include <vlayer/blend_engine.h>

#include <vdibcore/colour_model.h>
#include <vdibcore/division_tables.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace vlayer {

// t(x): x / 255 rounded, for x up to 255 x 255.
inline uint32_t T(uint32_t product)
{
    return DivisionQuotient(product);
}

// R[a][u]: a / u in 16.16, for u in 1..255.
inline uint32_t Share(uint32_t alpha, uint32_t unionAlpha)
{
    return ReciprocalShare(static_cast<BYTE>(alpha), static_cast<BYTE>(unionAlpha));
}

inline uint32_t ClampOpacity(int32_t opacity)
{
    return static_cast<uint32_t>(std::clamp(opacity, 0, 255));
}

// The luma the blend ranges weigh, of a blue-green-red pixel.
inline uint32_t RangeLuma(const BYTE* pixel)
{
    return (pixel[1] * 59u + pixel[2] * 30u + pixel[0] * 11u) / 100u;
}

// The pixel's opacity after the blend ranges: the given opacity without an enabled record.
inline uint32_t Coverage(const BlendRanges* ranges, const BYTE* destination, const BYTE* source,
                         uint32_t destinationAlpha, uint32_t sourceAlpha, int pixelSize,
                         uint32_t opacity)
{
    if (ranges == nullptr || ranges->enableCount <= 0)
        return opacity;
    uint32_t weight = 255;
    if (pixelSize == 3) {
        if (sourceAlpha != 0 && ranges->sourceLumaOff == 0)
            weight = ranges->sourceLuma[RangeLuma(source)];
        if (destinationAlpha != 0 && ranges->destinationLumaOff == 0)
            weight = T(weight * ranges->destinationLuma[RangeLuma(destination)]);
        if (sourceAlpha != 0) {
            weight = T(weight * ranges->sourceRed[source[2]]);
            weight = T(weight * ranges->sourceGreen[source[1]]);
            weight = T(weight * ranges->sourceBlue[source[0]]);
        }
        if (destinationAlpha != 0) {
            weight = T(weight * ranges->destinationRed[destination[2]]);
            weight = T(weight * ranges->destinationGreen[destination[1]]);
            weight = T(weight * ranges->destinationBlue[destination[0]]);
        }
    } else {
        if (sourceAlpha != 0)
            weight = T(weight * ranges->sourceRed[source[0]]);
        if (destinationAlpha != 0)
            weight = T(weight * ranges->destinationRed[destination[0]]);
    }
    return T(weight * opacity);
}

// (c2 x (65536 - w) + c1 x w) / 65536 rounded: the source's share w of a union coverage.
inline BYTE MixShare(uint32_t under, uint32_t over, uint32_t share)
{
    return static_cast<BYTE>((under * (65536 - share) + over * share + 32768) >> 16);
}

// Channel functions of the generic row: Apply(D, S, op, 255 - op) = B. Full(D, S) is
// Apply(D, S, 255, 0), the mode's own result f, since t(f x 255 + D x 0) = f exactly.
struct DarkenChannel
{
    static uint32_t Full(uint32_t d, uint32_t s) { return std::min(d, s); }
    static BYTE Apply(uint32_t d, uint32_t s, uint32_t op, uint32_t inverse)
    {
        return static_cast<BYTE>(T(Full(d, s) * op + d * inverse));
    }
};

struct LightenChannel
{
    static uint32_t Full(uint32_t d, uint32_t s) { return std::max(d, s); }
    static BYTE Apply(uint32_t d, uint32_t s, uint32_t op, uint32_t inverse)
    {
        return static_cast<BYTE>(T(Full(d, s) * op + d * inverse));
    }
};

struct MultiplyChannel
{
    static uint32_t Full(uint32_t d, uint32_t s) { return T(s * d); }
    static BYTE Apply(uint32_t d, uint32_t s, uint32_t op, uint32_t inverse)
    {
        return static_cast<BYTE>(T(Full(d, s) * op + d * inverse));
    }
};

struct ScreenChannel
{
    static uint32_t Full(uint32_t d, uint32_t s) { return 255 - T((255 - s) * (255 - d)); }
    static BYTE Apply(uint32_t d, uint32_t s, uint32_t op, uint32_t inverse)
    {
        return static_cast<BYTE>(T(Full(d, s) * op + d * inverse));
    }
};

inline uint32_t OverlayOf(uint32_t d, uint32_t s, bool low)
{
    return low ? (s * d) >> 7 : 255 - (((255 - s) * (255 - d)) >> 7);
}

struct OverlayChannel
{
    static uint32_t Full(uint32_t d, uint32_t s) { return OverlayOf(d, s, d < 128); }
    static BYTE Apply(uint32_t d, uint32_t s, uint32_t op, uint32_t inverse)
    {
        return static_cast<BYTE>(T(Full(d, s) * op + d * inverse));
    }
};

struct HardLightChannel
{
    static uint32_t Full(uint32_t d, uint32_t s) { return OverlayOf(d, s, s < 128); }
    static BYTE Apply(uint32_t d, uint32_t s, uint32_t op, uint32_t inverse)
    {
        return static_cast<BYTE>(T(Full(d, s) * op + d * inverse));
    }
};

struct DifferenceChannel
{
    static uint32_t Full(uint32_t d, uint32_t s) { return d > s ? d - s : s - d; }
    static BYTE Apply(uint32_t d, uint32_t s, uint32_t op, uint32_t)
    {
        return static_cast<BYTE>(std::abs(static_cast<int>(d) - static_cast<int>(T(s * op))));
    }
};

struct ExclusionChannel
{
    static uint32_t Full(uint32_t d, uint32_t s) { return T(d * (255 - s) + s * (255 - d)); }
    static BYTE Apply(uint32_t d, uint32_t s, uint32_t op, uint32_t inverse)
    {
        return static_cast<BYTE>(T(Full(d, s) * op + d * inverse));
    }
};

// Channel functions of the weighted row: (D, S, terms) -> the new D.
struct SoftLightChannel
{
    // v of the pulled destination e and the source.
    static uint32_t Value(uint32_t e, uint32_t s)
    {
        if (s <= 128) {
            // 255 - 2S is -1 at S = 128; the sum stays within 0..65025.
            int32_t sum = (255 - 2 * static_cast<int32_t>(s)) * static_cast<int32_t>(T(e * e)) +
                          2 * static_cast<int32_t>(s * e);
            return T(static_cast<uint32_t>(sum));
        }
        return T(2 * (SquareRootByte(static_cast<BYTE>(e)) * (s - 128) + (255 - s) * e));
    }
    static BYTE Apply(uint32_t d, uint32_t s, const BlendTerms& terms)
    {
        uint32_t w = Share(terms.alpha, terms.unionAlpha);
        uint32_t md = terms.destinationAlpha;
        // The destination pulled toward mid-grey where its coverage is low.
        uint32_t e = T(d * md + 128 * (255 - md));
        return static_cast<BYTE>((Value(e, s) * w + d * (65536 - w)) >> 16);
    }
};

struct DodgeChannel
{
    static BYTE Apply(uint32_t d, uint32_t s, const BlendTerms& terms)
    {
        uint32_t lifted = T(s * terms.alpha);
        uint32_t scaled = d * terms.destinationShare;
        if (scaled == 0)
            return 0;
        if (lifted == 255)
            return 255;
        return static_cast<BYTE>(std::min<uint32_t>(255, scaled / (255 - lifted)));
    }
};

struct BurnChannel
{
    static BYTE Apply(uint32_t d, uint32_t s, const BlendTerms& terms)
    {
        uint32_t lowered = T((255 - s) * terms.alpha);
        uint32_t scaled = (255 - d) * terms.destinationShare;
        if (scaled == 0)
            return 255;
        if (lowered == 255)
            return 0;
        uint32_t v = scaled / (255 - lowered);
        return static_cast<BYTE>(v > 255 ? 0 : 255 - v);
    }
};

// Modes 3, 4 and 5: N combines hue and chroma of one pixel with the luma of the other.
template <int Mode> inline void HueChromaColour(const BYTE* d, const BYTE* s, BYTE* n)
{
    int dh, dc, dl, sh, sc, sl;
    RgbToHueChroma(d[2], d[1], d[0], &dh, &dc, &dl);
    RgbToHueChroma(s[2], s[1], s[0], &sh, &sc, &sl);
    int hue = Mode == kBlendSaturation ? dh : sh;
    int chroma = Mode == kBlendHue ? dc : sc;
    HueChromaToRgb(hue, chroma, dl, &n[2], &n[1], &n[0]);
}

// The luminosity mix of an opaque-enough destination (Md > 0, alpha > 0), written to d.
inline void LuminosityPixel(BYTE* d, const BYTE* s, uint32_t alpha, uint32_t md)
{
    uint32_t e = T((255 - md) * alpha);
    uint32_t v = Share(e, e + md);
    BYTE mix[3];
    for (int c = 0; c < 3; ++c)
        mix[c] = MixShare(d[c], s[c], v);
    // Hue and chroma of the mix, the luma weighted between the two pixels' lumas.
    int hue, chroma, unused, ignoredHue, ignoredChroma, destinationLuma, sourceLuma;
    RgbToHueChroma(mix[2], mix[1], mix[0], &hue, &chroma, &unused);
    RgbToHueChroma(d[2], d[1], d[0], &ignoredHue, &ignoredChroma, &destinationLuma);
    RgbToHueChroma(s[2], s[1], s[0], &ignoredHue, &ignoredChroma, &sourceLuma);
    int u = static_cast<int>(T((255 - alpha) * md));
    int a = static_cast<int>(alpha);
    int newLuma = (u * destinationLuma + a * sourceLuma) / (a + u);
    HueChromaToRgb(hue, chroma, newLuma, &d[2], &d[1], &d[0]);
}

// The channel functions in the block's form.
template <class Op>
void GenericChannelFunction(BYTE* result, const BYTE* destination, const BYTE* source,
                            int pixelSize, const BlendTerms& terms)
{
    for (int c = 0; c < pixelSize; ++c)
        result[c] = Op::Apply(destination[c], source[c], terms.opacity, terms.inverseOpacity);
}

template <class Op>
void WeightedChannelFunction(BYTE* result, const BYTE* destination, const BYTE* source,
                             int pixelSize, const BlendTerms& terms)
{
    for (int c = 0; c < pixelSize; ++c)
        result[c] = Op::Apply(destination[c], source[c], terms);
}

template <int Mode>
void HueChromaChannelFunction(BYTE* result, const BYTE* destination, const BYTE* source,
                              int pixelSize, const BlendTerms& terms)
{
    if (pixelSize != 3) {
        // No hue on one byte: the destination stays (the selectors never choose this).
        for (int c = 0; c < pixelSize; ++c)
            result[c] = destination[c];
        return;
    }
    BYTE n[3];
    HueChromaColour<Mode>(destination, source, n);
    for (int c = 0; c < 3; ++c)
        result[c] =
            static_cast<BYTE>(T(n[c] * terms.opacity + destination[c] * terms.inverseOpacity));
}

// The reference rows: every pixel through the coverage function and the block's channel
// function, exactly as the formulas read.
template <int N> void ReferenceNormalRow(BlendRowParams* block);
template <int N> void ReferenceGenericRow(BlendRowParams* block);
template <int N> void ReferenceWeightedRow(BlendRowParams* block);
template <int N> void ReferenceDissolveRow(BlendRowParams* block);
void ReferenceLuminosityRow(BlendRowParams* block);

// The fast rows: the same results; they fall back to the reference rows where they have no
// specialised form (an enabled blend-range record, a channel function they do not know).
template <int N> void FastNormalRow(BlendRowParams* block);
template <int N> void FastGenericRow(BlendRowParams* block);
template <int N> void FastWeightedRow(BlendRowParams* block);
template <int N> void FastDissolveRow(BlendRowParams* block);
void FastHueChromaRow(BlendRowParams* block);
void FastLuminosityRow(BlendRowParams* block);

} // namespace vlayer
