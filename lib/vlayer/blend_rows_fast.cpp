// The specialised forms of the blend rows. Each keeps its reference row's results byte for byte
// (a test compares them over random rows); what they gain comes from hoisting the per-row
// decisions out of the pixel loop, inlining the mode's channel function, and taking the exact
// short cuts of the formulas: full coverage (alpha 255) or a transparent destination (Md 0) give
// the source share R[a][a] = R[255][255] = 65536, so the pixel becomes the source colour.

#include "blend_kernels.h"
#include "hue_chroma_fast.h"

#include <cstring>
#include <type_traits>

namespace vlayer {

namespace {

// The same condition under which Coverage looks at the ranges. The fast loops leave Coverage out,
// so the two tests must stay in step.
bool RangesEnabled(const BlendRowParams* block)
{
    return block->ranges != nullptr && block->ranges->enableCount > 0;
}

// The source's coverage at a fixed opacity.
inline uint32_t AlphaOf(const BYTE* quotients, uint32_t ms, uint32_t op)
{
    // T(ms x 255) is exactly ms, so full opacity skips the lookup. The index reaches at most 255 x
    // 255.
    return op == 255 ? ms : quotients[ms * op];
}

template <int N> inline void CopyPixel(BYTE* d, const BYTE* s)
{
    d[0] = s[0];
    if constexpr (N == 3) {
        d[1] = s[1];
        d[2] = s[2];
    }
}

// The first index from i on whose mask byte is not 0 (a cut-out's empty runs, eight at a time).
inline int32_t SkipUncovered(const BYTE* mask, int32_t i, int32_t width)
{
    // Whole words are read only while eight bytes remain, so the read stays inside the mask;
    // memcpy allows any alignment.
    while (i + 8 <= width) {
        uint64_t word;
        std::memcpy(&word, mask + i, sizeof word);
        if (word != 0)
            break;
        i += 8;
    }
    // Finds the exact byte within the word that stopped the loop, or finishes a tail shorter than
    // eight. With width 20 and the first covered byte at 13, i goes to 8 by word and then to 13 by
    // byte.
    while (i < width && mask[i] == 0)
        ++i;
    return i;
}

// The first index from i on whose mask byte is not 255.
inline int32_t SkipCovered(const BYTE* mask, int32_t i, int32_t width)
{
    while (i + 8 <= width) {
        uint64_t word;
        std::memcpy(&word, mask + i, sizeof word);
        // All bits set means eight bytes of 255, whatever the byte order.
        if (word != ~uint64_t{0})
            break;
        i += 8;
    }
    while (i < width && mask[i] == 255)
        ++i;
    return i;
}

// The walk every fast row shares: pixels without coverage are skipped a run at a time; every
// other pixel goes to pixel(i, ms, alpha, md), which answers the new destination coverage.
template <int N, class Pixel> inline void Walk(BlendRowParams* block, uint32_t op, Pixel pixel)
{
    const BYTE* quotients = DivisionTables.quotients;
    const BYTE* sm = block->sourceMask;
    BYTE* dm = block->destinationMask;
    // Null when the mask must be kept, so one test in the loop covers both reasons not to write.
    // The coverage itself is still read through dm.
    BYTE* written = block->keepMask ? nullptr : dm;
    const int32_t width = block->width;
    for (int32_t i = 0; i < width; ++i) {
        uint32_t ms = 255;
        if (sm) {
            if (sm[i] == 0) {
                // The skip moves at least one past i because sm[i] is 0; the - 1 makes up for the
                // loop's own ++i.
                i = SkipUncovered(sm, i, width) - 1;
                continue;
            }
            ms = sm[i];
        }
        // A weak mask byte can still round to nothing: ms 1 at op 100 gives 100 / 255, which is 0.
        // Dropping these here lets each pixel function rely on alpha above 0, and so on a union
        // that is never 0.
        uint32_t alpha = AlphaOf(quotients, ms, op);
        if (alpha == 0)
            continue;
        uint32_t md = dm ? dm[i] : 255;
        // The pixel function writes the colour itself; its answer is dropped when the mask is
        // kept.
        uint32_t unionAlpha = pixel(i, ms, alpha, md);
        if (written)
            written[i] = static_cast<BYTE>(unionAlpha);
    }
}

// Full is set only for opacity 255, where Op::Full equals Op::Apply and saves the weighing against
// the destination. As a template argument it costs no test per pixel.
template <class Op, int N, bool Full> void GenericRun(BlendRowParams* block)
{
    const uint32_t op = ClampOpacity(block->opacity);
    const uint32_t inverse = 255 - op;
    const BYTE* quotients = DivisionTables.quotients;
    BYTE* destination = block->destination;
    const BYTE* source = block->source;
    Walk<N>(block, op, [&](int32_t i, uint32_t ms, uint32_t alpha, uint32_t md) -> uint32_t {
        BYTE* d = destination + i * N;
        const BYTE* s = source + i * N;
        // The union of alpha with nothing is alpha itself, so that is the new coverage.
        if (md == 0) {
            CopyPixel<N>(d, s);
            return alpha;
        }
        // Opaque over opaque: c1 = t(B x 255) = B and c2 = B, so any share gives B.
        if (ms == 255 && md == 255) {
            // Only the mask has to be 255 here, not alpha: a lower opacity is already inside
            // Apply's result, and both mixes would return that result unchanged.
            for (int c = 0; c < N; ++c)
                d[c] = static_cast<BYTE>(Full ? Op::Full(d[c], s[c])
                                              : Op::Apply(d[c], s[c], op, inverse));
            return 255;
        }
        // From here on these are the reference row's steps with the tables read directly. Alpha
        // and unionAlpha both lie in 1..255, which keeps the reciprocal index in range.
        uint32_t unionAlpha = md + quotients[(255 - md) * alpha];
        uint32_t w = DivisionTables.reciprocal[alpha][unionAlpha];
        for (int c = 0; c < N; ++c) {
            // Must be taken before d[c] is overwritten, because under needs the old destination
            // byte as well.
            uint32_t b = Full ? Op::Full(d[c], s[c]) : Op::Apply(d[c], s[c], op, inverse);
            uint32_t over = quotients[b * md + s[c] * (255 - md)];
            uint32_t under = quotients[b * ms + d[c] * (255 - ms)];
            d[c] = MixShare(under, over, w);
        }
        return unionAlpha;
    });
}

// Chooses the form once per row. Opacities above 255 clamp into the first branch; at 0 or below no
// branch runs, since alpha would be 0 at each pixel.
template <class Op, int N> void GenericRun(BlendRowParams* block)
{
    if (ClampOpacity(block->opacity) == 255)
        GenericRun<Op, N, true>(block);
    else if (block->opacity > 0)
        GenericRun<Op, N, false>(block);
}

// Inlines the mode's function, which takes its coverage from the terms alone; the mask value is
// therefore not needed apart from alpha.
template <class Op, int N> void WeightedRun(BlendRowParams* block)
{
    const uint32_t op = ClampOpacity(block->opacity);
    if (op == 0)
        return;
    const BYTE* quotients = DivisionTables.quotients;
    BYTE* destination = block->destination;
    const BYTE* source = block->source;
    Walk<N>(block, op, [&](int32_t i, uint32_t, uint32_t alpha, uint32_t md) -> uint32_t {
        BYTE* d = destination + i * N;
        const BYTE* s = source + i * N;
        // With md 0 this gives alpha, and the share below becomes 0. There is no short cut for a
        // transparent destination in this run: the pixel goes through Op::Apply as in the
        // reference row.
        uint32_t unionAlpha = md + quotients[(255 - md) * alpha];
        if constexpr (std::is_same_v<Op, SoftLightChannel>) {
            // Opaque over opaque: e = t(D x 255) = D and w = R[255][255] = 65536, so D = v.
            if (alpha == 255 && md == 255) {
                for (int c = 0; c < N; ++c)
                    d[c] = static_cast<BYTE>(SoftLightChannel::Value(d[c], s[c]));
                return 255;
            }
        }
        // An opaque destination keeps its whole share without a division.
        uint32_t share = md == 255 ? 255 : md * 255 / unionAlpha;
        // Dodge with d 100, s 128 and both coverages 255 shows the terms at work: the source lifts
        // by 128, the destination scales to 100 x 255 = 25500, and 25500 / 127 rounds down to 200.
        BlendTerms terms{op, 255 - op, alpha, unionAlpha, md, share};
        // Each Apply reads only its own channel, so writing in place needs no result buffer as the
        // reference row does.
        for (int c = 0; c < N; ++c)
            d[c] = Op::Apply(d[c], s[c], terms);
        return unionAlpha;
    });
}

// The three bytes of a pixel as one value, to compare pixels in one step.
inline uint32_t PixelKey(const BYTE* p)
{
    // The key uses the low 24 bits only, which HueChromaRun relies on for its starting value.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16;
}

// Does the work of the generic row for the three hue-chroma modes, on three-byte pixels only, and
// keeps the last colour conversion between pixels.
template <int Mode> void HueChromaRun(BlendRowParams* block)
{
    const uint32_t op = ClampOpacity(block->opacity);
    const uint32_t inverse = 255 - op;
    if (op == 0)
        return;
    const ExactDivisions& divisions = ExactDivisions::Get();
    BYTE* destination = block->destination;
    const BYTE* source = block->source;
    // Flat areas repeat a pair of colours: the conversion of the last pair is kept (a key above
    // 24 bits matches no pixel).
    uint32_t lastD = ~uint32_t{0};
    // Both keys matter, since the result combines parts of both pixels. lastN holds it before
    // opacity and coverage are applied, so it stays valid when only the masks change.
    uint32_t lastS = ~uint32_t{0};
    BYTE lastN[3] = {0, 0, 0};
    Walk<3>(block, op, [&](int32_t i, uint32_t ms, uint32_t alpha, uint32_t md) -> uint32_t {
        BYTE* d = destination + i * 3;
        const BYTE* s = source + i * 3;
        if (md == 0) {
            CopyPixel<3>(d, s);
            return alpha;
        }
        // Keys are taken before the pixel is written, so they describe the old destination colour
        // that the conversion reads.
        const uint32_t keyD = PixelKey(d);
        const uint32_t keyS = PixelKey(s);
        // A run of equal pixel pairs converts once; pixels skipped by the walk or copied over a
        // transparent destination leave the kept pair as it was.
        if (keyD != lastD || keyS != lastS) {
            lastD = keyD;
            lastS = keyS;
            FastHueChromaColour<Mode>(divisions, d, s, lastN);
        }
        // As in GenericRun, two opaque pixels make both mixes equal to the opacity-weighted
        // result, so that is stored at once.
        if (ms == 255 && md == 255) {
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<BYTE>(ExactDivisions::Quotient(lastN[c] * op + d[c] * inverse));
            return 255;
        }
        uint32_t unionAlpha = md + ExactDivisions::Quotient((255 - md) * alpha);
        uint32_t w = divisions.Share(alpha, unionAlpha);
        for (int c = 0; c < 3; ++c) {
            uint32_t b = ExactDivisions::Quotient(lastN[c] * op + d[c] * inverse);
            uint32_t over = ExactDivisions::Quotient(b * md + s[c] * (255 - md));
            uint32_t under = ExactDivisions::Quotient(b * ms + d[c] * (255 - ms));
            d[c] = MixShare(under, over, w);
        }
        return unionAlpha;
    });
}

} // namespace

// Tries the cheapest form first: one block copy without a source mask, then runs of a mask at full
// opacity, then the pixel walk. Enabled ranges make alpha depend on the colours, so they go to the
// reference row.
template <int N> void FastNormalRow(BlendRowParams* block)
{
    if (RangesEnabled(block)) {
        ReferenceNormalRow<N>(block);
        return;
    }
    const uint32_t op = ClampOpacity(block->opacity);
    const int32_t width = block->width;
    // Returning on a width of 0 or less also keeps the conversion to size_t below from turning a
    // negative width into a huge byte count.
    if (op == 0 || width <= 0)
        return;
    BYTE* d = block->destination;
    const BYTE* s = block->source;
    const BYTE* sm = block->sourceMask;
    BYTE* written = block->keepMask ? nullptr : block->destinationMask;
    const size_t bytes = static_cast<size_t>(width) * N;
    // Compared as integers, because ordering pointers into different arrays is not defined. With
    // three-byte pixels and the source one pixel behind, pixel 0 is written and then read as the
    // source of pixel 1, so the first colour repeats along the row; a block copy would not repeat
    // it.
    const auto from = reinterpret_cast<uintptr_t>(s);
    const auto to = reinterpret_cast<uintptr_t>(d);
    // A source just behind its destination in the same row is copied over itself pixel by
    // pixel; only the other placements may copy whole runs.
    const bool runsCopy = from >= to || from + bytes <= to;
    // Alpha is 255 for the whole row, which makes each union 255 and each source share 65536. The
    // copy is a memmove because a source ahead of the destination may still overlap it.
    if (sm == nullptr && op == 255 && runsCopy) {
        // Full coverage everywhere: the row becomes the source and the mask opaque.
        std::memmove(d, s, bytes);
        if (written)
            std::memset(written, 255, static_cast<size_t>(width));
        return;
    }
    if (sm != nullptr && op == 255 && runsCopy) {
        // A cut-out: runs of 0 are skipped, runs of 255 copied, the edge pixels mixed.
        const BYTE* quotients = DivisionTables.quotients;
        const BYTE* dm = block->destinationMask;
        for (int32_t i = 0; i < width;) {
            const uint32_t ms = sm[i];
            if (ms == 0) {
                // Both skips start on a byte that matches, so i advances by at least one and the
                // loop ends.
                i = SkipUncovered(sm, i, width);
                continue;
            }
            if (ms == 255) {
                int32_t end = SkipCovered(sm, i, width);
                std::memmove(d + static_cast<size_t>(i) * N, s + static_cast<size_t>(i) * N,
                             static_cast<size_t>(end - i) * N);
                // A fully covering source makes the union 255 whatever the destination held, so
                // the old coverage is not read for the run.
                if (written)
                    std::memset(written + i, 255, static_cast<size_t>(end - i));
                i = end;
                continue;
            }
            const uint32_t md = dm ? dm[i] : 255;
            BYTE* dp = d + static_cast<size_t>(i) * N;
            const BYTE* sp = s + static_cast<size_t>(i) * N;
            // At full opacity alpha equals ms, and over a transparent destination so does the
            // union; only the other branch has to change it.
            uint32_t unionAlpha = ms;
            if (md == 0) {
                CopyPixel<N>(dp, sp);
            } else {
                // For md 200 and ms 100 the union is 200 + T(55 x 100) = 222, and the source's
                // share is 100 / 222, about 0.45; destination 10 and source 210 then mix to 100.
                unionAlpha = md + quotients[(255 - md) * ms];
                uint32_t w = DivisionTables.reciprocal[ms][unionAlpha];
                for (int c = 0; c < N; ++c)
                    dp[c] = MixShare(dp[c], sp[c], w);
            }
            if (written)
                written[i] = static_cast<BYTE>(unionAlpha);
            ++i;
        }
        return;
    }
    const BYTE* quotients = DivisionTables.quotients;
    // Takes lower opacities and the source just behind its destination. The walk writes one pixel
    // at a time from left to right, as the reference row does, so an overlap repeats in the same
    // way.
    Walk<N>(block, op, [&](int32_t i, uint32_t, uint32_t alpha, uint32_t md) -> uint32_t {
        BYTE* dp = d + static_cast<size_t>(i) * N;
        const BYTE* sp = s + static_cast<size_t>(i) * N;
        // Either case gives the source a share of 65536, so the mix would return the source bytes.
        if (alpha == 255 || md == 0) {
            CopyPixel<N>(dp, sp);
            return alpha == 255 ? 255 : alpha;
        }
        uint32_t unionAlpha = md + quotients[(255 - md) * alpha];
        uint32_t w = DivisionTables.reciprocal[alpha][unionAlpha];
        for (int c = 0; c < N; ++c)
            dp[c] = MixShare(dp[c], sp[c], w);
        return unionAlpha;
    });
}

// Recognises the mode by comparing the block's function pointer with each known instantiation,
// which has a single address across the program. A channel function missing from this list still
// works, through the reference row.
template <int N> void FastGenericRow(BlendRowParams* block)
{
    const BlendChannelFunction f = block->channelFunction;
    if (f == nullptr)
        return;
    if (!RangesEnabled(block)) {
        if (f == GenericChannelFunction<DarkenChannel>)
            return GenericRun<DarkenChannel, N>(block);
        if (f == GenericChannelFunction<LightenChannel>)
            return GenericRun<LightenChannel, N>(block);
        if (f == GenericChannelFunction<MultiplyChannel>)
            return GenericRun<MultiplyChannel, N>(block);
        if (f == GenericChannelFunction<ScreenChannel>)
            return GenericRun<ScreenChannel, N>(block);
        if (f == GenericChannelFunction<OverlayChannel>)
            return GenericRun<OverlayChannel, N>(block);
        if (f == GenericChannelFunction<HardLightChannel>)
            return GenericRun<HardLightChannel, N>(block);
        if (f == GenericChannelFunction<DifferenceChannel>)
            return GenericRun<DifferenceChannel, N>(block);
        if (f == GenericChannelFunction<ExclusionChannel>)
            return GenericRun<ExclusionChannel, N>(block);
    }
    // Reached with enabled ranges or an unlisted function; both need the per-pixel calls of the
    // reference row.
    ReferenceGenericRow<N>(block);
}

// Same recognition for the modes whose function returns the finished colour; the fallback has to
// be the weighted reference row, since the generic one would mix that colour a second time.
template <int N> void FastWeightedRow(BlendRowParams* block)
{
    const BlendChannelFunction f = block->channelFunction;
    if (f == nullptr)
        return;
    if (!RangesEnabled(block)) {
        if (f == WeightedChannelFunction<SoftLightChannel>)
            return WeightedRun<SoftLightChannel, N>(block);
        if (f == WeightedChannelFunction<DodgeChannel>)
            return WeightedRun<DodgeChannel, N>(block);
        if (f == WeightedChannelFunction<BurnChannel>)
            return WeightedRun<BurnChannel, N>(block);
    }
    ReferenceWeightedRow<N>(block);
}

void FastHueChromaRow(BlendRowParams* block)
{
    const BlendChannelFunction f = block->channelFunction;
    if (f == nullptr)
        return;
    if (!RangesEnabled(block)) {
        if (f == HueChromaChannelFunction<kBlendHue>)
            return HueChromaRun<kBlendHue>(block);
        if (f == HueChromaChannelFunction<kBlendSaturation>)
            return HueChromaRun<kBlendSaturation>(block);
        if (f == HueChromaChannelFunction<kBlendColour>)
            return HueChromaRun<kBlendColour>(block);
    }
    // The generic row serves as the fallback because the hue-chroma functions fill the same role
    // there, on a whole pixel at a time.
    ReferenceGenericRow<3>(block);
}

// Shares LuminosityPixel with its reference row, so the saving lies in the ranges, opacity and
// mask choices made before the loop.
void FastLuminosityRow(BlendRowParams* block)
{
    if (RangesEnabled(block)) {
        ReferenceLuminosityRow(block);
        return;
    }
    const uint32_t op = ClampOpacity(block->opacity);
    if (op == 0)
        return;
    const BYTE* quotients = DivisionTables.quotients;
    BYTE* d = block->destination;
    const BYTE* s = block->source;
    const BYTE* sm = block->sourceMask;
    BYTE* dm = block->destinationMask;
    BYTE* written = block->keepMask ? nullptr : dm;
    for (int32_t i = 0; i < block->width; ++i, d += 3, s += 3) {
        uint32_t ms = sm ? sm[i] : 255;
        uint32_t alpha = AlphaOf(quotients, ms, op);
        if (alpha == 0)
            continue;
        uint32_t md = dm ? dm[i] : 255;
        if (md == 0)
            CopyPixel<3>(d, s);
        else
            LuminosityPixel(d, s, alpha, md);
        // Also right after the copy: with md 0 the lookup of 255 x alpha gives alpha.
        if (written)
            written[i] = static_cast<BYTE>(md + quotients[(255 - md) * alpha]);
    }
}

// Never reads the destination's coverage: without ranges a pixel depends only on alpha and the
// threshold, and one that passes becomes opaque.
template <int N> void FastDissolveRow(BlendRowParams* block)
{
    if (RangesEnabled(block)) {
        ReferenceDissolveRow<N>(block);
        return;
    }
    const uint32_t op = ClampOpacity(block->opacity);
    if (op == 0)
        return;
    const BYTE* quotients = DivisionTables.quotients;
    const BYTE* thresholds = DivisionTables.random[static_cast<uint32_t>(block->sourceY) & 127];
    uint32_t x = static_cast<uint32_t>(block->sourceX);
    const uint32_t step = static_cast<uint32_t>(static_cast<int32_t>(block->xStep));
    BYTE* d = block->destination;
    const BYTE* s = block->source;
    const BYTE* sm = block->sourceMask;
    BYTE* written = block->keepMask ? nullptr : block->destinationMask;
    // x moves in the loop header, so skipped pixels advance it too and the pattern stays tied to
    // the position.
    for (int32_t i = 0; i < block->width; ++i, d += N, s += N, x += step) {
        uint32_t alpha = AlphaOf(quotients, sm ? sm[i] : 255, op);
        if (alpha == 0 || alpha < thresholds[x & 127])
            continue;
        CopyPixel<N>(d, s);
        if (written)
            written[i] = 255;
    }
}

// SelectBlendRow takes the addresses of these from another source file, while their bodies are
// only here; a new pixel size would need its own lines.
template void FastNormalRow<1>(BlendRowParams*);
template void FastNormalRow<3>(BlendRowParams*);
template void FastGenericRow<1>(BlendRowParams*);
template void FastGenericRow<3>(BlendRowParams*);
template void FastWeightedRow<1>(BlendRowParams*);
template void FastWeightedRow<3>(BlendRowParams*);
template void FastDissolveRow<1>(BlendRowParams*);
template void FastDissolveRow<3>(BlendRowParams*);

} // namespace vlayer
