// Checker Wipe, Sliding Boxes and Slat Spin: pieces of the frames cut out, moved or turned, and
// merged into the output through their masks. Rectangles count rows from the top.
#include <effect_frame/dib_helper.h>
#include <effect_frame/effect_settings.h>
#include <tessary_library.h>
#include <transitions/transition_effects.h>
#include <transitions/transition_settings.h>

#include <vdib/skew.h>
#include <vdibcore/division_tables.h>
#include <vdibcore/packed_dib.h>

#include <climits>
#include <cmath>

namespace tessary {

namespace {

constexpr const char* kUnit = "transition_pieces.cpp";

struct SlatSpinSettings
{
    // The same default as the profile read in SlatSpinPrep.
    int32_t slats = 9;
    bool spinFirst = true;
    bool spinEnd = true;
};

// Filled by SlatSpinPrep and read by SlatSpinStep, so Prep has to run first.
SlatSpinSettings g_slatSpin;

// The Steps use this to fit counts to the frame at hand, since Prep read them for the size of its
// own record's image.
int32_t Within(int32_t value, int32_t least, int32_t most)
{
    return value < least ? least : value > most ? most : value;
}

bool CheckContextStep(const HostEffectRecord* record, StepFrames* frames)
{
    return CheckTwoFrameStep(record, StampRule::HostRecord, ContextRule::Required, frames);
}

// Takes [left, right) x [top, bottom) of a frame at its own size and merges it at its place;
// an empty rectangle draws nothing.
bool MovePiece(const StepFrames& frames, Source source, int32_t left, int32_t top, int32_t right,
               int32_t bottom, int32_t x, int32_t y)
{
    if (right <= left || bottom <= top)
        return true;
    SubFrame piece;
    // Target size equals source size, so the piece is not scaled.
    if (!TakeFrameRect(frames, source, left, top, right, bottom, right - left, bottom - top,
                       &piece))
        return false;
    return MergeIntoOutput(frames, piece.image, piece.mask, x, y);
}

} // namespace

WORD CheckerWipePrep(const HostEffectRecord* record, CWinApp* host)
{
    if (!CheckTwoFramePrep(record, StampRule::HostRecord))
        return kEffectRefused;
    // The check above has to pass before the record's image is measured.
    ReadCheckerWipe(host, SizeOf(record->imageA));
    return InitDivisionTables(0) == VE_SUCCESS ? kEffectDone : kEffectRefused;
}

// Each row of cells is covered by pairs two cells wide. In every pair the End frame fills a band
// growing from the left and the Start frame fills the rest; odd rows are shifted by one cell,
// which makes the checker pattern.
WORD CheckerWipeStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckContextStep(record, &frames))
        return kEffectRefused;
    const int64_t w = frames.output.width();
    const int64_t h = frames.output.height();
    const int64_t across = Within(g_checker.across, 1, static_cast<int32_t>(w));
    const int64_t down = Within(g_checker.down, 1, static_cast<int32_t>(h));
    // The band grows towards two cells. With w = 100, across = 10 and stepCount 9, stepIndex 4
    // gives 5 * 2 / 10 * 10 = 10, exactly one cell.
    const auto band = static_cast<int64_t>((record->stepIndex + 1) * 2.0 /
                                           (record->stepCount + 1.0) * double(w) / double(across));
    for (int64_t i = 0; i < down; ++i) {
        // Scaling the row number spreads the remainder: 100 rows in 3 bands break at 0, 33, 66 and
        // 100, with no gap or overlap.
        const auto y0 = static_cast<int32_t>(i * h / down);
        const auto y1 = static_cast<int32_t>(i == down - 1 ? h : (i + 1) * h / down);
        const int64_t odd = i % 2;
        // Odd rows start at k = -1, so their first pair hangs half outside the left edge. With
        // cells of 10 it runs from -10 to 10; at a band of 10 its End part is all outside and
        // Start fills 0 to 10.
        for (int64_t k = -odd; k < across + odd; k += 2) {
            const int64_t x0 = k * w / across;
            int64_t x2 = (k + 2) * w / across;
            x2 = x2 > w ? w : x2;
            const int64_t q = x0 <= 0 ? 0 : x0;
            int64_t r = x0 + band;
            r = r <= 0 ? 0 : r > w ? w : r;
            if (q < r && !MovePiece(frames, Source::End, static_cast<int32_t>(q), y0,
                                    static_cast<int32_t>(r), y1, static_cast<int32_t>(q), y0))
                return kEffectRefused;
            // Starts at the column where the End part stopped, so the two pieces meet without
            // overlapping. A pair lying wholly past the right edge draws neither.
            if (r < x2 && !MovePiece(frames, Source::Start, static_cast<int32_t>(r), y0,
                                     static_cast<int32_t>(x2), y1, static_cast<int32_t>(r), y0))
                return kEffectRefused;
        }
    }
    return kEffectDone;
}

WORD SlidingBoxesPrep(const HostEffectRecord* record, CWinApp* host)
{
    if (!CheckTwoFramePrep(record, StampRule::HostRecord))
        return kEffectRefused;
    // The tables come before the settings here, so if they fail no settings are read.
    if (InitDivisionTables(0) != VE_SUCCESS)
        return kEffectRefused;
    ReadSlidingBoxes(host, SizeOf(record->imageA));
    return kEffectDone;
}

WORD SlidingBoxesStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckContextStep(record, &frames))
        return kEffectRefused;
    const BoxesSettings settings = g_boxes;
    const int32_t w = frames.output.width();
    const int32_t h = frames.output.height();
    // The first image is laid down whole, and the boxes then cover it; wherever no box has arrived
    // it stays visible.
    if (!MergeIntoOutput(frames, frames.imageA.handle, frames.masks ? frames.maskA.handle : nullptr,
                         0, 0))
        return kEffectRefused;
    const bool vertical = VerticalMovement(settings.movement);
    const int64_t e = vertical ? h : w;
    // Counts read for another frame never make a box thinner than a pixel.
    const int64_t n = settings.boxes > e ? e : settings.boxes;
    if (n < 1)
        return kEffectDone;
    // The distance travelled so far, counting the gaps between boxes. With e = 100, n = 4, spacing
    // 10, stepCount 9 and stepIndex 4 it is 115 * 5 / 10 = 57.
    const int64_t sp = settings.spacing;
    const int64_t t =
        (sp * n - e / n + e) * (int64_t{record->stepIndex} + 1) / (int64_t{record->stepCount} + 1);
    // For these two movements the last box leads and they enter from coordinate 0; otherwise box 0
    // leads and they enter from the far edge.
    const bool leadingLast = settings.movement == 0 || settings.movement == 3;
    for (int64_t i = 0; i < n; ++i) {
        // Neighbouring homes share their boundary, and the sizes absorb the remainder: 100 pixels
        // in 3 boxes give 33, 33 and 34.
        const int64_t home = i * e / n;
        int64_t size = (i * e + e) / n - home;
        int64_t source = home;
        int64_t place;
        if (leadingLast) {
            // With the travel of 57 above, box 3 stands at 57 - 25 = 32 on its way to 75, box 2 at
            // 57 - 50 - 10 = -3, and box 1 at -38 is still outside.
            place = t - e * (n - i) / n - (n - i - 1) * sp;
            if (place > home)
                place = home;
            if (place + size < 0)
                continue;
            // Only the part inside the frame is drawn. Box 2 at -3 loses its first 3 pixels:
            // source 53, size 22, place 0.
            if (place < 0) {
                source = home - place;
                size += place;
                place = 0;
            }
        } else {
            // The mirror case with the same travel: box 0 stands at 43, box 1 at 78 cut to 22
            // pixels, and box 2 at 113 is not drawn yet. A box stops on reaching its home.
            place = i * sp - t + home + e;
            if (place < home)
                place = home;
            if (place >= e)
                continue;
            if (place + size >= e)
                size = e - place;
        }
        if (size < 1)
            continue;
        const auto from = static_cast<int32_t>(source);
        const auto at = static_cast<int32_t>(place);
        const auto length = static_cast<int32_t>(size);
        if (settings.preserve) {
            if (vertical) {
                // The vertical offsets are turned round to count from the bottom, unlike the rows
                // MovePiece takes.
                CopyFrameRect(frames, Source::End, 0, h - from - length, w, length, 0,
                              h - at - length);
            } else {
                CopyFrameRect(frames, Source::End, from, 0, length, h, at, 0);
            }
            continue;
        }
        if (length == 1)
            continue;
        const bool moved = vertical
                               ? MovePiece(frames, Source::End, 0, from, w, from + length, 0, at)
                               : MovePiece(frames, Source::End, from, 0, from + length, h, at, 0);
        if (!moved)
            return kEffectRefused;
    }
    return kEffectDone;
}

WORD SlatSpinPrep(const HostEffectRecord* record, CWinApp* host)
{
    if (!CheckTwoFramePrep(record, StampRule::HostRecord))
        return kEffectRefused;
    const FrameSize size = SizeOf(record->imageA);
    EffectProfile profile(host, kLibraryName, "SlatSpin");
    // Every slat at least one row high.
    g_slatSpin.slats = profile.ReadInt("NumSlats", 9, 1, size.height);
    g_slatSpin.spinFirst = ReadFlag(profile, "SpinFirst", 1);
    g_slatSpin.spinEnd = ReadFlag(profile, "SpinEnd", 1);
    return InitDivisionTables(0) == VE_SUCCESS ? kEffectDone : kEffectRefused;
}

namespace {

// The sheared slat and its mask, or nothing when the slat is too small to shear.
bool TurnSlat(const StepFrames& frames, Source source, int32_t first, int32_t last, int32_t width,
              int32_t height, SHORT angle, SubFrame* turned)
{
    // Cuts the slat out at its turned size, then shears image and mask by the same angle so that
    // they still line up. On failure turned holds neither of them.
    SubFrame scaled;
    if (!TakeFrameRect(frames, source, 0, first, frames.output.width() - 1, last, width, height,
                       &scaled))
        return false;
    // Without masks the slat is opaque; its mask still shears, so that the wedges stay clear.
    if (scaled.mask == nullptr &&
        NewDib(&scaled.mask, static_cast<WORD>(width), static_cast<WORD>(height), 8, TRUE, 255, 255,
               255, nullptr) != VE_SUCCESS) {
        scaled.mask = nullptr;
        return false;
    }
    if (SkewDib(nullptr, scaled.image, &turned->image, 0, angle, 0, 0, 0) != VE_SUCCESS) {
        turned->image = nullptr;
        return false;
    }
    if (SkewDib(nullptr, scaled.mask, &turned->mask, 0, angle, 0, 0, 0) != VE_SUCCESS) {
        turned->mask = nullptr;
        // The image was already sheared; it is freed so that the caller never gets an image
        // without its mask.
        PLK_GlobalFree(turned->image, kUnit, __LINE__);
        turned->image = nullptr;
        return false;
    }
    return true;
}

} // namespace

WORD SlatSpinStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckContextStep(record, &frames))
        return kEffectRefused;
    const SlatSpinSettings settings = g_slatSpin;
    if (!settings.spinFirst || !settings.spinEnd)
        return kEffectDone;
    const int64_t w = frames.output.width();
    const int64_t h = frames.output.height();
    const int64_t n = Within(settings.slats, 1, static_cast<int32_t>(h));
    // Runs over nearly 2 because each slat needs a range of 1 for its turn and the starts are
    // spread over another 1, from the top slat to the bottom one.
    const double progress = 2.0 * (record->stepIndex + 1) / (record->stepCount + 1.0);
    // Works from the bottom slat up, so where a sheared slat reaches beyond its own rows the upper
    // one lies on top.
    for (int64_t j = n - 1; j >= 0; --j) {
        const auto first = static_cast<int32_t>(j * h / n);
        // The last row is inclusive: 100 rows in 9 slats put slat 7 on rows 77 to 87 and slat 8 on
        // 88 to 99.
        const auto last = static_cast<int32_t>((j * h + h) / n - 1);
        // The slat's own progress. With 9 slats and progress 0.2, slat 0 is at 0.14 and slat 1 at
        // 0.03, while slat 2 is below 0 and still shows Start; above 1 a slat shows End.
        const double s = progress - (j + 0.5) / n;
        if (s > 1 || s < 0) {
            if (last >= first && !PutFrameRect(frames, s > 1 ? Source::End : Source::Start, 0,
                                               first, static_cast<int32_t>(w - 1), last, 0, first))
                return kEffectRefused;
            continue;
        }
        // The cosine gives the visible width, and its sign tells which side shows: Start while
        // positive, End once the slat has passed its half turn.
        const double c = std::cos(s * kPi);
        const double sn = std::sin(s * kPi);
        if (c == 0)
            continue;
        const auto turnedWidth = static_cast<int32_t>(w * std::fabs(c));
        const auto turnedHeight = static_cast<int32_t>(h / n);
        // The shear follows the turn, in whole degrees. At s = 0.25 the ratio is 0.25 and the
        // angle 14, and the slat has shrunk to 0.7 of its width.
        auto z = static_cast<int32_t>(std::atan(0.25 * sn / std::fabs(c)) * 57.29577951308232);
        // An angle that rounds to 0 is replaced by one degree, so the shear is never called with
        // none.
        if (z == 0)
            z = sn > 0 ? 1 : -1;
        SubFrame turned;
        // A slat that cannot be turned is left out for this frame and the others still draw; only
        // a failed merge refuses the step.
        if (!TurnSlat(frames, c > 0 ? Source::Start : Source::End, first, last, turnedWidth,
                      turnedHeight, static_cast<SHORT>(c > 0 ? z : -z), &turned))
            continue;
        short shearedWidth = 0, shearedHeight = 0;
        DibStats(turned.image, &shearedWidth, &shearedHeight, nullptr, nullptr);
        // Sizes come back as signed shorts; going through WORD keeps those above 32767 positive.
        const int64_t sw = static_cast<WORD>(shearedWidth);
        const int64_t sh = static_cast<WORD>(shearedHeight);
        // Shearing changes the outer size, so the result is centred on the slat using its measured
        // size.
        const auto left = static_cast<int32_t>((w - sw) / 2);
        const auto top = static_cast<int32_t>(first + ((last - first) - sh) / 2);
        if (!MergeIntoOutput(frames, turned.image, turned.mask, left, top))
            return kEffectRefused;
    }
    return kEffectDone;
}

} // namespace tessary
