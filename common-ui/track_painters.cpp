/*
 * Paints how far a value lies into a range, on a device context the caller supplies, either as two
 * plain colours or as a colour channel. Popup tracks take a rectangle whose right and bottom edges
 * lie outside the picture, while strip tracks include both edges, hence the + 1 in their fills.
 * For channels the base painter works out the columns and asks its subclasses for colours:
 * GradientColour and MarkerColour for the popup, BarColour and EdgeColour for the strip. The
 * linked painters also mix in First() and Second(), the other two components of the colour being
 * edited.
 */
#include "common_ui/track_painter.h"

#include <algorithm>

#include <afxwin.h>
#include <vdibcore/colour_model.h>

namespace {

// A set top bit marks a system colour, whose index is in the low 31 bits. It is looked up at each
// drawing, so a changed system colour shows at the next paint.
COLORREF Resolve(COLORREF colour)
{
    return (colour & 0x80000000u) ? GetSysColor(static_cast<int>(colour & 0x7FFFFFFFu)) : colour;
}

// Right and bottom are exclusive. Callers rely on an empty or reversed area drawing nothing, as
// when a split falls on an edge.
void Fill(CDC* dc, int left, int top, int right, int bottom, COLORREF colour)
{
    if (right <= left || bottom <= top)
        return;
    RECT r{left, top, right, bottom};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc->GetSafeHdc(), &r, brush);
    DeleteObject(brush);
}

// The masks wrap instead of clamping: 256 becomes 0 and -1 becomes 255. That suits a hue, but a
// saturation or lightness must already be 0..255.
COLORREF Hsl(int hue, int saturation, int lightness)
{
    BYTE r = 0, g = 0, b = 0;
    HslToRgb(hue & 0xFF, saturation & 0xFF, lightness & 0xFF, &r, &g, &b);
    return RGB(r, g, b);
}

// Moves each channel by exactly 128, so the result stands out from mid grey too, where a
// complement would not: 128 becomes 0 here, but 127 as a complement.
COLORREF Flipped(COLORREF colour)
{
    return colour ^ 0x808080;
}

// Scales towards black, rounding down. The caller keeps 0 <= numerator <= denominator and the
// denominator above zero, or a channel would overflow its byte.
COLORREF Scaled(COLORREF colour, long long numerator, long long denominator)
{
    auto part = [&](int channel) { return static_cast<BYTE>(channel * numerator / denominator); };
    return RGB(part(GetRValue(colour)), part(GetGValue(colour)), part(GetBValue(colour)));
}

int Part(long long numerator, long long denominator, int full)
{
    return static_cast<int>(full * numerator / denominator);
}

} // namespace

// ---- Two colours ------------------------------------------------------------------------------

void CTwoColorTrackPainter::DrawPopupTrack(CDC* dc, const RECT* r, int value, int maximum,
                                           int minimum)
{
    if (dc == nullptr || r == nullptr)
        return;
    const COLORREF fill = Resolve(m_fill);
    const COLORREF rest = Resolve(m_rest);
    // An empty range counts as full, which also avoids a division by zero.
    long long x = r->right;
    if (maximum != minimum) {
        // The final 1 leaves one filled column at the minimum, and the maximum reaches r->right.
        // With left 0, right 101 and a range of 0..100, value 50 gives 100 * 50 / 100 + 1 = 51.
        x = r->left +
            (static_cast<long long>(r->right) - r->left - 1) *
                (static_cast<long long>(value) - minimum) /
                (static_cast<long long>(maximum) - minimum) +
            1;
        x = std::clamp<long long>(x, r->left, r->right);
    }
    Fill(dc, static_cast<int>(x), r->top, r->right, r->bottom, rest);
    Fill(dc, r->left, r->top, static_cast<int>(x), r->bottom, fill);
    // The border goes on last because the fills cover the whole rectangle, edges included.
    dc->Draw3dRect(r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
}

void CTwoColorTrackPainter::DrawStripTrack(CDC* dc, const RECT* r, int value, int maximum,
                                           int minimum)
{
    if (dc == nullptr || r == nullptr)
        return;
    const long long span = static_cast<long long>(r->right) - r->left;
    long long d = span;
    if (maximum != minimum)
        d = span * (static_cast<long long>(value) - minimum) /
            (static_cast<long long>(maximum) - minimum);
    // A value outside the range would otherwise put the split outside the strip; span + 1 is the
    // strip's full width, as its right column is included.
    d = std::clamp<long long>(d, 0, span + 1);
    const int split = static_cast<int>(r->left + d);
    Fill(dc, r->left, r->top, split, r->bottom + 1, Resolve(m_fill));
    Fill(dc, split, r->top, r->right + 1, r->bottom + 1, Resolve(m_rest));
}

// ---- Channels ---------------------------------------------------------------------------------

void CChannelTrackPainter::DrawPopupTrack(CDC* dc, const RECT* r, int value, int, int)
{
    if (dc == nullptr || r == nullptr)
        return;
    const long long n = static_cast<long long>(r->right) - r->left;
    if (n <= 0)
        return;
    // The value is taken as 0..255 whatever the range. The marker is three columns wide and loses
    // what falls outside the track: with n = 256, value 0 marks columns 0 and 1.
    const long long marker = n * value / 255;
    for (long long i = 0; i < n; ++i) {
        const int t = static_cast<int>(i * 255 / n);
        const COLORREF colour =
            i >= marker - 1 && i <= marker + 1 ? MarkerColour(t, value) : GradientColour(t);
        const int x = static_cast<int>(r->left + i);
        Fill(dc, x, r->top, x + 1, r->bottom, colour);
    }
}

void CChannelTrackPainter::DrawStripTrack(CDC* dc, const RECT* r, int value, int maximum,
                                          int minimum)
{
    if (dc == nullptr || r == nullptr)
        return;
    // Here the strip shows the value as one solid hue instead of a bar, so the range plays no
    // part.
    if (FillsStrip()) {
        Fill(dc, r->left, r->top, r->right + 1, r->bottom + 1, Hsl(value, 255, 128));
        return;
    }
    // h = w (value - minimum) / (maximum - minimum) in exact integers: k whole columns and the
    // fraction numerator / denominator of the next. An empty range draws as at the maximum.
    const long long w = static_cast<long long>(r->right) - r->left + 1;
    long long denominator = static_cast<long long>(maximum) - minimum;
    long long numerator = w * (static_cast<long long>(value) - minimum);
    if (denominator == 0) {
        denominator = 1;
        numerator = w;
    } else if (denominator < 0) {
        // A reversed range flips both signs, which keeps the fraction but gives the clamp and the
        // remainder a positive denominator.
        denominator = -denominator;
        numerator = -numerator;
    }
    numerator = std::clamp<long long>(numerator, 0, w * denominator);
    // With w = 101, a range of 0..255 and value 128, the numerator is 12928, so k = 50 and the
    // remainder is 178: fifty full columns, then one at 178/255.
    const long long k = numerator / denominator;
    const long long remainder = numerator - k * denominator;
    const int split = static_cast<int>(r->left + k);
    Fill(dc, split, r->top, r->right + 1, r->bottom + 1, RGB(0, 0, 0));
    Fill(dc, r->left, r->top, split, r->bottom + 1, BarColour(value));
    // Drawn after the black, which already covers this column. At the maximum the remainder is 0,
    // so nothing is painted beyond the strip.
    if (remainder > 0)
        Fill(dc, split, r->top, split + 1, r->bottom + 1, EdgeColour(remainder, denominator));
}

COLORREF CRedTrackPainter::GradientColour(int t) const
{
    return RGB(t, 0, 0);
}
COLORREF CRedTrackPainter::MarkerColour(int, int) const
{
    return RGB(0, 255, 255);
}
COLORREF CRedTrackPainter::BarColour(int) const
{
    return RGB(255, 0, 0);
}
COLORREF CRedTrackPainter::EdgeColour(long long n, long long d) const
{
    return RGB(Part(n, d, 255), 0, 0);
}

COLORREF CGreenTrackPainter::GradientColour(int t) const
{
    return RGB(0, t, 0);
}
COLORREF CGreenTrackPainter::MarkerColour(int, int) const
{
    return RGB(255, 0, 255);
}
COLORREF CGreenTrackPainter::BarColour(int) const
{
    return RGB(0, 255, 0);
}
COLORREF CGreenTrackPainter::EdgeColour(long long n, long long d) const
{
    return RGB(0, Part(n, d, 255), 0);
}

COLORREF CBlueTrackPainter::GradientColour(int t) const
{
    return RGB(0, 0, t);
}
COLORREF CBlueTrackPainter::MarkerColour(int, int) const
{
    return RGB(255, 255, 0);
}
COLORREF CBlueTrackPainter::BarColour(int) const
{
    return RGB(0, 0, 255);
}
COLORREF CBlueTrackPainter::EdgeColour(long long n, long long d) const
{
    return RGB(0, 0, Part(n, d, 255));
}

COLORREF CHueTrackPainter::GradientColour(int t) const
{
    return Hsl(t, 255, 128);
}
// The hue half way round the 256 steps from the column's own, so t = 200 gives 72.
COLORREF CHueTrackPainter::MarkerColour(int t, int) const
{
    return Hsl((t + 128) % 256, 255, 128);
}
COLORREF CHueTrackPainter::BarColour(int value) const
{
    return Hsl(value, 255, 128);
}
// The fraction is ignored: the partial column gets the colour of hue 0 at full strength.
COLORREF CHueTrackPainter::EdgeColour(long long, long long) const
{
    return BarColour(0);
}

COLORREF CSatTrackPainter::GradientColour(int t) const
{
    return Hsl(0, t, 128);
}
COLORREF CSatTrackPainter::MarkerColour(int t, int) const
{
    return Flipped(GradientColour(t));
}
COLORREF CSatTrackPainter::BarColour(int) const
{
    return RGB(255, 0, 0);
}
// Starts from 128 rather than black, so half a column gives 128 + 63 = 191.
COLORREF CSatTrackPainter::EdgeColour(long long n, long long d) const
{
    return RGB(128 + Part(n, d, 127), 0, 0);
}

COLORREF CLightTrackPainter::GradientColour(int t) const
{
    return RGB(t, t, t);
}
// Goes by the value and not the column, so the whole marker has one colour: white up to 128, black
// above.
COLORREF CLightTrackPainter::MarkerColour(int, int value) const
{
    return value <= 128 ? RGB(255, 255, 255) : RGB(0, 0, 0);
}
COLORREF CLightTrackPainter::BarColour(int) const
{
    return RGB(255, 255, 255);
}
COLORREF CLightTrackPainter::EdgeColour(long long n, long long d) const
{
    const int level = Part(n, d, 255);
    return RGB(level, level, level);
}

// In the three linked RGB painters First() and Second() are the other two channels in red, green,
// blue order; here green and blue.
COLORREF CLinkedRedTrackPainter::GradientColour(int t) const
{
    return RGB(t, First(), Second());
}
// The fixed channels are each moved by 128, so the marker differs from the gradient at any t.
COLORREF CLinkedRedTrackPainter::MarkerColour(int, int) const
{
    return RGB(0, First() ^ 0x80, Second() ^ 0x80);
}

COLORREF CLinkedGreenTrackPainter::GradientColour(int t) const
{
    return RGB(First(), t, Second());
}
COLORREF CLinkedGreenTrackPainter::MarkerColour(int, int) const
{
    return RGB(First() ^ 0x80, 0, Second() ^ 0x80);
}

COLORREF CLinkedBlueTrackPainter::GradientColour(int t) const
{
    return RGB(First(), Second(), t);
}
COLORREF CLinkedBlueTrackPainter::MarkerColour(int, int) const
{
    return RGB(First() ^ 0x80, Second() ^ 0x80, 0);
}

// The linked hue, saturation and lightness painters likewise take the two remaining components in
// that order; here saturation and lightness.
COLORREF CLinkedHueTrackPainter::GradientColour(int t) const
{
    return Hsl(t, First(), Second());
}

// First() is the hue here, and the marker takes its opposite at full saturation, whatever the
// column.
COLORREF CHueLinkedTrackPainter::MarkerColour(int, int) const
{
    return Hsl((First() + 128) % 256, 255, 128);
}
COLORREF CHueLinkedTrackPainter::BarColour(int) const
{
    return Hsl(First(), 255, 128);
}
COLORREF CHueLinkedTrackPainter::EdgeColour(long long n, long long d) const
{
    // The 0 is a filler, since this BarColour ignores its argument. The bar's hue fades towards
    // black with the fraction.
    return Scaled(BarColour(0), n, d);
}

COLORREF CLinkedSatTrackPainter::GradientColour(int t) const
{
    return Hsl(First(), t, Second());
}

COLORREF CLinkedLightTrackPainter::GradientColour(int t) const
{
    return Hsl(First(), Second(), t);
}
