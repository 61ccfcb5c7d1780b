// Wipe and Zoom: the end frame enters through a rectangle that grows with the run, put as it
// is or merged through its mask. Rectangles count rows from the top.
#include <effect_frame/dib_helper.h>
#include <effect_frame/effect_settings.h>
#include <tessary_library.h>
#include <transitions/transition_effects.h>
#include <transitions/transition_settings.h>

#include <vdibcore/division_tables.h>

namespace tessary {

namespace {

bool CheckStep(const HostEffectRecord* record, StepFrames* frames)
{
    return CheckTwoFrameStep(record, StampRule::None, ContextRule::NotNeeded, frames);
}

// A rectangle of one frame: its size, where it lands in the output and where it is read.
struct Piece
{
    // A size can come out as 0, for instance when the wipe has taken the whole span, so Put and
    // TakeAndMerge ask empty() before they form any edges.
    int32_t width;
    int32_t height;
    int32_t x;
    int32_t y;
    int32_t sourceX;
    int32_t sourceY;

    bool empty() const { return width <= 0 || height <= 0; }
};

// An empty piece is nothing to put: the step still draws the rest.
bool Put(const StepFrames& frames, Source source, const Piece& piece)
{
    // PutFrameRect is given the last column and row themselves, hence the minus one: a piece 30
    // wide read from 0 ends at 29. An empty piece would have its end before its start.
    return piece.empty() || PutFrameRect(frames, source, piece.sourceX, piece.sourceY,
                                         piece.sourceX + piece.width - 1,
                                         piece.sourceY + piece.height - 1, piece.x, piece.y);
}

bool TakeAndMerge(const StepFrames& frames, Source source, const Piece& piece)
{
    if (piece.empty())
        return true;
    SubFrame cut;
    // Here the edges are start plus size, without the minus one of Put, and the size asked for
    // equals their difference, so the cut keeps its scale.
    if (!TakeFrameRect(frames, source, piece.sourceX, piece.sourceY, piece.sourceX + piece.width,
                       piece.sourceY + piece.height, piece.width, piece.height, &cut))
        return false;
    return MergeIntoOutput(frames, cut.image, cut.mask, piece.x, piece.y);
}

} // namespace

WORD WipePrep(const HostEffectRecord* record, CWinApp* host)
{
    if (!CheckTwoFramePrep(record, StampRule::None))
        return kEffectRefused;
    const FrameSize size = SizeOf(record->imageA);
    ReadWipe(host);
    // Directions 0 and 1 run along the width, 2 and 3 along the height.
    const int32_t span = g_wipe.direction < 2 ? size.width : size.height;
    g_wipe.advance = double(span) / (record->stepCount + 1.0);
    return InitDivisionTables(0) == VE_SUCCESS ? kEffectDone : kEffectRefused;
}

// Splits the output at p into b, the end frame's part, and a, the start frame's part. The
// direction sets where they lie, the slide flags where they are read, and preserve whether they
// are put or merged.
WORD WipeStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckStep(record, &frames))
        return kEffectRefused;
    const WipeSettings settings = g_wipe;
    const int32_t w = frames.output.width();
    const int32_t h = frames.output.height();
    const int32_t span = settings.direction < 2 ? w : h;
    auto p = static_cast<int32_t>((record->stepIndex + 1) * settings.advance + 0.5);
    // Keeps both pieces inside the frame: w - p and h - p cannot fall below 0.
    p = p < 0 ? 0 : p > span ? span : p;
    const bool fore = settings.slideFore;
    const bool back = settings.slideBack;
    Piece b{}, a{};
    switch (settings.direction) {
    // With w = 100 and p = 30, b lands on columns 0 to 29, read from 70 when it slides in or from
    // 0 when it is uncovered. The start frame takes columns 30 to 99, read from 0 when it is
    // pushed along or from 30 when it stays. The other directions mirror this or turn it to rows.
    case 0:
        b = {p, h, 0, 0, fore ? w - p : 0, 0};
        a = {w - p, h, p, 0, back ? 0 : p, 0};
        break;
    case 1:
        b = {p, h, w - p, 0, fore ? 0 : w - p, 0};
        a = {w - p, h, 0, 0, back ? p : 0, 0};
        break;
    case 2:
        b = {w, p, 0, 0, 0, fore ? h - p : 0};
        a = {w, h - p, 0, p, 0, back ? 0 : p};
        break;
    case 3:
        b = {w, p, 0, h - p, 0, fore ? 0 : h - p};
        a = {w, h - p, 0, 0, 0, back ? p : 0};
        break;
    default:
        // An unknown direction is refused before anything is drawn.
        return kEffectRefused;
    }
    const Piece whole{w, h, 0, 0, 0, 0};
    bool drawn;
    // The two pieces share no pixel and together fill the output, so plain puts need nothing
    // beneath them.
    if (settings.preserve) {
        drawn = Put(frames, Source::Start, a) && Put(frames, Source::End, b);
    } else if (fore) {
        drawn =
            Put(frames, Source::Start, back ? a : whole) && TakeAndMerge(frames, Source::End, b);
    } else {
        // The reverse order: the start frame is merged over the end frame, which is put whole when
        // the start frame slides off it.
        drawn =
            Put(frames, Source::End, back ? whole : b) && TakeAndMerge(frames, Source::Start, a);
    }
    return drawn ? kEffectDone : kEffectRefused;
}

// Both axes divide by the same stepCount + 1, so the rectangle keeps the frame's proportions up to
// rounding and reaches the full size in no step: 100 pixels in 4 steps run from 20 to 80.
WORD ZoomPrep(const HostEffectRecord* record, CWinApp* host)
{
    if (!CheckTwoFramePrep(record, StampRule::None))
        return kEffectRefused;
    const FrameSize size = SizeOf(record->imageA);
    ReadZoom(host);
    // Whatever the record's variant, the advances belong to this record's frames.
    g_zoom.advanceX = double(size.width) / (record->stepCount + 1.0);
    g_zoom.advanceY = double(size.height) / (record->stepCount + 1.0);
    return InitDivisionTables(0) == VE_SUCCESS ? kEffectDone : kEffectRefused;
}

WORD ZoomStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckStep(record, &frames))
        return kEffectRefused;
    const ZoomSettings settings = g_zoom;
    const Source background = settings.zoomOut ? Source::End : Source::Start;
    const Source moving = settings.zoomOut ? Source::Start : Source::End;
    // Counts up for zooming in and down for zooming out: with 4 steps, 1 to 4 or 4 to 1. The sum
    // is made in 64 bits so that the largest step index does not overflow.
    const int64_t g = settings.zoomOut ? int64_t{record->stepCount} - record->stepIndex
                                       : int64_t{record->stepIndex} + 1;
    const int32_t w = frames.output.width();
    const int32_t h = frames.output.height();
    // Bounds the value before converting it, since converting a double outside the integer's range
    // is undefined.
    auto rounded = [](double value, int32_t most) {
        auto v = static_cast<int32_t>(value < 0 ? 0 : value > most ? most : value);
        return v;
    };
    const int32_t zw = rounded(g * settings.advanceX + 0.5, w);
    const int32_t zh = rounded(g * settings.advanceY + 0.5, h);
    // w - zw and w + zw are both even or both odd, so the two halvings drop the same fraction and
    // kw comes out equal to zw: w = 100 and zw = 21 give 39 and 60.
    const int32_t left = (w - zw) / 2;
    const int32_t top = (h - zh) / 2;
    const int32_t right = (w + zw) / 2;
    const int32_t bottom = (h + zh) / 2;
    const int32_t kw = right - left;
    const int32_t kh = bottom - top;
    // The background covers the whole output and must go first; the moving frame is laid over its
    // middle.
    if (!PutFrameRect(frames, background, 0, 0, w - 1, h - 1, 0, 0))
        return kEffectRefused;
    // A rectangle that rounds to nothing shows the background alone.
    if (kw <= 0 || kh <= 0)
        return kEffectDone;
    if (settings.scaled) {
        SubFrame scaled;
        // The whole moving frame is shrunk to kw by kh. A frame one pixel wide or high keeps its
        // full size as the edge, as minus one would make it equal to the opposite edge at 0.
        if (!TakeFrameRect(frames, moving, 0, 0, w > 1 ? w - 1 : w, h > 1 ? h - 1 : h, kw, kh,
                           &scaled))
            return kEffectRefused;
        if (!settings.preserve)
            return MergeIntoOutput(frames, scaled.image, scaled.mask, left, top) ? kEffectDone
                                                                                 : kEffectRefused;
        if (PutDibRect(scaled.image, frames.output.handle, 0, 0, kw - 1, kh - 1, left, top) !=
            VE_SUCCESS)
            return kEffectRefused;
        // The mask gets the same rectangle as the image, or the two would no longer match in the
        // output.
        if (frames.masks && PutDibRect(scaled.mask, frames.outputMask.handle, 0, 0, kw - 1, kh - 1,
                                       left, top) != VE_SUCCESS)
            return kEffectRefused;
        return kEffectDone;
    }
    if (settings.preserve) {
        // The window includes its right and bottom edges, but never reaches past the frame.
        const int32_t lastX = right < w ? right : w - 1;
        // At full height bottom equals h, one past the last row, so the edge falls back to h - 1.
        const int32_t lastY = bottom < h ? bottom : h - 1;
        return PutFrameRect(frames, moving, left, top, lastX, lastY, left, top) ? kEffectDone
                                                                                : kEffectRefused;
    }
    // The window is cut and merged at the same position and size, so the moving frame stays still
    // while more or less of it shows.
    SubFrame window;
    if (!TakeFrameRect(frames, moving, left, top, right, bottom, kw, kh, &window))
        return kEffectRefused;
    return MergeIntoOutput(frames, window.image, window.mask, left, top) ? kEffectDone
                                                                         : kEffectRefused;
}

} // namespace tessary
