// The transitions drawn only with rectangle copies in stored rows: Split, Double Split, Slats
// and Curtains. Masks follow their images.
#include <effect_frame/effect_settings.h>
#include <tessary_library.h>
#include <transitions/transition_effects.h>
#include <transitions/transition_settings.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace tessary {

namespace {

// Distance in pixels that the quarters move per step on each axis, fractions kept so that rounding
// does not add up over a run. DoubleSplitPrep writes it and DoubleSplitStep reads it.
struct DoubleSplitSettings
{
    double advanceX = 0;
    double advanceY = 0;
};

DoubleSplitSettings g_doubleSplit;

bool CheckStep(const HostEffectRecord* record, StepFrames* frames)
{
    return CheckTwoFrameStep(record, StampRule::None, ContextRule::NotNeeded, frames);
}

} // namespace

// Dividing by stepCount + 1 leaves a part of both frames visible in the first and last step: a
// span of 100 in 4 steps advances by 20, from 20 at step 0 to 80 at step 3.
WORD SplitPrep(const HostEffectRecord* record, CWinApp* host)
{
    if (!CheckTwoFramePrep(record, StampRule::None))
        return kEffectRefused;
    const FrameSize size = SizeOf(record->imageA);
    ReadSplit(host, size);
    const int32_t along = g_split.orientation == 1 ? size.height : size.width;
    g_split.advance = double(along) / (record->stepCount + 1.0);
    return kEffectDone;
}

// The start frame is laid down first, whole or as shifted bands, and the end frame's bands then go
// over it or into the space it left. Neighbouring bands move in opposite directions.
WORD SplitStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckStep(record, &frames))
        return kEffectRefused;
    const SplitSettings settings = g_split;
    const int32_t width = frames.output.width();
    const int32_t height = frames.output.height();
    const bool rows = settings.orientation != 1;
    const int32_t along = rows ? width : height;
    const int32_t across = rows ? height : width;
    // At least one band, as bound divides by this number.
    const int32_t bands = settings.bands < 1 ? 1 : settings.bands;
    // Keeps d within the span, so that the remaining length along - d cannot turn negative.
    auto clampToSpan = [&](double value) {
        auto d = static_cast<int32_t>(value);
        return d < 0 ? 0 : d > along ? along : d;
    };
    const int32_t d = clampToSpan((record->stepIndex + 1) * settings.advance + 0.5);
    // A band ends where the next one begins, so the bands tile the frame without gaps even when
    // the division leaves a remainder: 10 pixels in 3 bands give the edges 0, 3, 6 and 10.
    auto bound = [&](int32_t t) { return static_cast<int32_t>(double(t) * across / bands); };
    // One copy in band coordinates: a position along the motion and a length, the whole band
    // across it.
    auto copy = [&](Source source, int32_t t, int32_t from, int32_t to, int32_t length) {
        const int32_t first = bound(t);
        const int32_t size = bound(t + 1) - first;
        if (rows)
            CopyFrameRect(frames, source, from, first, length, size, to, first);
        else
            CopyFrameRect(frames, source, first, from, size, length, first, to);
    };
    if (settings.slideBack) {
        for (int32_t t = 0; t < bands; ++t) {
            // Even bands of rows and odd bands of columns move towards position 0.
            if (rows == (t % 2 == 0))
                copy(Source::Start, t, d, 0, along - d);
            else
                copy(Source::Start, t, 0, d, along - d);
        }
    } else {
        CopyFrameRect(frames, Source::Start, 0, 0, width, height, 0, 0);
    }
    for (int32_t t = 0; t < bands; ++t) {
        const bool even = t % 2 == 0;
        // Where the end frame's band of length d lies in the output.
        const bool atFar = rows == even;
        // The end frame enters on the side its start band moves away from. With a span of 100 and
        // d = 30, a far band lands at 70 and is read from 0 when it slides or from 70 when it is
        // uncovered in place; a near band lands at 0 and is read from 70 or from 0.
        const int32_t place = atFar ? along - d : 0;
        const int32_t from = settings.slideFore ? along - d - place : place;
        copy(Source::End, t, from, place, d);
    }
    return kEffectDone;
}

// Divides half the size by stepCount itself, not by one more, so the run closes on the end frame:
// a width of 100 in 5 steps moves 10 per step, and step 4 reaches the half width of 50.
WORD DoubleSplitPrep(const HostEffectRecord* record, CWinApp*)
{
    if (!CheckTwoFramePrep(record, StampRule::None))
        return kEffectRefused;
    const FrameSize size = SizeOf(record->imageA);
    g_doubleSplit.advanceX = size.width * 0.5 / record->stepCount;
    g_doubleSplit.advanceY = size.height * 0.5 / record->stepCount;
    return kEffectDone;
}

// The four quarters of the start frame move out towards the corners, and a growing cross of the
// end frame opens between them.
WORD DoubleSplitStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckStep(record, &frames))
        return kEffectRefused;
    const int32_t width = frames.output.width();
    const int32_t height = frames.output.height();
    const int32_t halfWidth = width / 2;
    const int32_t halfHeight = height / 2;
    // The cap at half the frame keeps the quarter sizes below from going negative.
    auto limit = [](double value, int32_t most) {
        auto v = static_cast<int32_t>(value);
        return v < 0 ? 0 : v > most ? most : v;
    };
    const int32_t dx = limit((record->stepIndex + 1) * g_doubleSplit.advanceX, halfWidth);
    const int32_t dy = limit((record->stepIndex + 1) * g_doubleSplit.advanceY, halfHeight);
    const int32_t quarterWidth = halfWidth - dx;
    const int32_t quarterHeight = halfHeight - dy;
    // Covers the whole output first; the quarters are then laid over it, so whatever they leave
    // free shows the end frame.
    CopyFrameRect(frames, Source::End, 0, 0, width, height, 0, 0);
    // The quarters at position 0 are read from dx and dy on, which cuts off the part that has left
    // the frame. Those on the other side are read from the middle and land dx or dy further on,
    // losing their far edge.
    CopyFrameRect(frames, Source::Start, dx, dy, quarterWidth, quarterHeight, 0, 0);
    CopyFrameRect(frames, Source::Start, dx, halfHeight, quarterWidth, quarterHeight, 0,
                  halfHeight + dy);
    CopyFrameRect(frames, Source::Start, halfWidth, dy, quarterWidth, quarterHeight, halfWidth + dx,
                  0);
    CopyFrameRect(frames, Source::Start, halfWidth, halfHeight, quarterWidth, quarterHeight,
                  halfWidth + dx, halfHeight + dy);
    return kEffectDone;
}

WORD SlatsPrep(const HostEffectRecord* record, CWinApp* host)
{
    if (!CheckTwoFramePrep(record, StampRule::None))
        return kEffectRefused;
    const FrameSize size = SizeOf(record->imageA);
    ReadSlats(host, size);
    const int32_t span = g_slats.orientation != 0 ? size.width : size.height;
    // The size stays fractional: 100 pixels in 8 slats give 12.5. With 4 steps the slats then grow
    // by 2.5 per step and stop short of their full size at the last one.
    g_slats.size = double(span) / g_slats.slats;
    g_slats.advance = g_slats.size / (record->stepCount + 1.0);
    return kEffectDone;
}

WORD SlatsStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckStep(record, &frames))
        return kEffectRefused;
    const SlatsSettings settings = g_slats;
    const int32_t width = frames.output.width();
    const int32_t height = frames.output.height();
    const bool rows = settings.orientation == 0;
    const int32_t span = rows ? height : width;
    // The start frame goes down whole, since the slats drawn over it cover just their grown part.
    CopyFrameRect(frames, Source::Start, 0, 0, width, height, 0, 0);
    if (settings.slats < 1)
        return kEffectDone;
    // In a wider type and within the span: stepIndex + 1 overflows at the largest step index.
    const double reach = (double(record->stepIndex) + 1.0) * settings.advance;
    const auto grown = static_cast<int32_t>(std::clamp(reach, 0.0, double(span)));
    // From the slat's end of higher positions: its top (stored rows grow upwards) or its right.
    const bool fromHigh = rows ? settings.movement == 0 : settings.movement == 1;
    // Positions are multiplied out from i rather than added up, so the fraction lost in one slat
    // does not shift the next. With a size of 12.5 and 5 grown, slat 1 covers 20 to 24 from its
    // high end or 12 to 16 from its low end.
    for (int32_t i = 0; i < settings.slats; ++i) {
        int32_t first = fromHigh ? static_cast<int32_t>((i + 1) * settings.size) - grown
                                 : static_cast<int32_t>(i * settings.size);
        int32_t length = grown;
        // Settings from another frame's Prep never reach past this one.
        if (first < 0) {
            // Adding the negative start shortens the slat by the part that lies before the frame.
            length += first;
            first = 0;
        }
        if (int64_t{first} + length > span)
            length = span - first;
        // Read and drawn at the same position: the end frame is uncovered in place and does not
        // slide.
        if (rows)
            CopyFrameRect(frames, Source::End, 0, first, width, length, 0, first);
        else
            CopyFrameRect(frames, Source::End, first, 0, length, height, first, 0);
    }
    return kEffectDone;
}

WORD CurtainsPrep(const HostEffectRecord* record, CWinApp* host)
{
    if (!CheckTwoFramePrep(record, StampRule::None))
        return kEffectRefused;
    const FrameSize size = SizeOf(record->imageA);
    ReadCurtains(host);
    const int32_t span = g_curtains.horizontal ? size.width : size.height;
    // Both curtains move at once, so half the span is shared out over the steps: a span of 100 in
    // 5 steps gives 10 per step and 50, the full half, at the last.
    g_curtains.advance = span * 0.5 / record->stepCount;
    return kEffectDone;
}

WORD CurtainsStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckStep(record, &frames))
        return kEffectRefused;
    const CurtainsSettings settings = g_curtains;
    const int32_t width = frames.output.width();
    const int32_t height = frames.output.height();
    const int32_t span = settings.horizontal ? width : height;
    const int32_t half = span / 2;
    auto moved = static_cast<int32_t>((record->stepIndex + 1) * settings.advance);
    // Beyond half the span the curtain lengths below would turn negative.
    moved = moved < 0 ? 0 : moved > half ? half : moved;
    auto strip = [&](Source source, int32_t from, int32_t length, int32_t to) {
        if (settings.horizontal)
            CopyFrameRect(frames, source, from, 0, length, height, to, 0);
        else
            CopyFrameRect(frames, source, 0, from, width, length, 0, to);
    };
    // Opening carries the start frame outwards in two halves and uncovers the end frame in place.
    // With a span of 101 and moved = 20, the pieces are 30, 40 and 31 long and land at 0, 30 and
    // 70, together the whole span.
    if (settings.opening) {
        strip(Source::Start, moved, half - moved, 0);
        strip(Source::End, half - moved, 2 * moved, half - moved);
        // The right (upper) curtain is the rest of the span, its last column included when the
        // span is odd, so that nothing of the output's old content stays.
        strip(Source::Start, half, span - half - moved, half + moved);
    } else {
        // Closing brings the two halves of the end frame in from the sides, their inner edges
        // leading, over a start frame that stays in place. With a span of 101 and moved = 20, the
        // pieces of 20, 61 and 20 land at 0, 20 and 81.
        strip(Source::End, half - moved, moved, 0);
        strip(Source::Start, moved, span - 2 * moved, moved);
        strip(Source::End, half, moved, span - moved);
    }
    return kEffectDone;
}

} // namespace tessary
