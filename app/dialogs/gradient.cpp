/*
 * Renders box, radial, angular and linear gradients into a 24-bit image and an 8-bit opacity mask.
 * Each renderer turns the spec into stops with positions in percent, reverses and repeats them,
 * and samples them into lookup rows of red, green, blue and opacity. It then maps each pixel to a
 * row index and copies that entry. The index usually runs at three entries per pixel or degree.
 * GradientImages owns both images until HandOver, so an early return frees them and leaves the
 * caller's handles null.
 */
#include <dialogs/gradient.h>

#include <shell/app_services.h>
#include <vdibcore/dib_layout.h>
#include <vdibcore/packed_dib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr const char kUnit[] = "gradient.cpp";
constexpr double kPi = 3.14159265358979323846;

int Clamp100(int value)
{
    return std::clamp(value, 0, 100);
}

COLORREF Resolve(COLORREF colour, COLORREF foreground, COLORREF background)
{
    // The two marker values are compared before the top byte is masked off, because the comparison
    // needs the whole value.
    if (colour == kForegroundStop)
        return foreground & 0xFFFFFF;
    if (colour == kBackgroundStop)
        return background & 0xFFFFFF;
    return colour & 0xFFFFFF;
}

COLORREF Average(COLORREF a, COLORREF b)
{
    return RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2,
               (GetBValue(a) + GetBValue(b)) / 2);
}

// Between each two stops a mixed one at the first's midpoint.
template <typename Stop, typename Value, typename Convert, typename Mix>
void WithMidpoints(const std::vector<Stop>& list, std::vector<int>* positions,
                   std::vector<Value>* values, Convert convert, Mix mix)
{
    positions->clear();
    values->clear();
    for (size_t i = 0; i < list.size(); ++i) {
        const int p = Clamp100(list[i].position);
        const Value v = convert(list[i]);
        if (i > 0) {
            // The last position pushed is that of the previous stop, so the mixed entry has to go
            // in before the current stop. Stops at 0 and 50 with a midpoint of 40 give a mixed
            // entry at 0 + 50 * 40 / 100 = 20. A list of n stops becomes 2n - 1 entries.
            const int p0 = positions->back();
            const int mid = Clamp100(list[i - 1].midpoint);
            positions->push_back(p0 + (p - p0) * mid / 100);
            values->push_back(mix(values->back(), v));
        }
        positions->push_back(p);
        values->push_back(v);
    }
}

// Turning the order round and mirroring each position keeps ascending positions ascending: {0, 20,
// 50} becomes {50, 80, 100}. The mirror is about 100, so this has to run before the list is
// expanded.
template <typename Value> void Reverse(std::vector<int>* positions, std::vector<Value>* values)
{
    std::reverse(positions->begin(), positions->end());
    std::reverse(values->begin(), values->end());
    for (int& p : *positions)
        p = 100 - p;
}

// The list laid out n + 1 times, every second copy mirrored; a stop that the copy before ends
// with at the same place and value is not repeated.
template <typename Value>
void Expand(int repetitions, std::vector<int>* positions, std::vector<Value>* values)
{
    // The source is copied because the output replaces it in the same vectors. With one
    // repetition, positions {0, 100} and values {A, B} become {0, 100, 200} and {A, B, A}: the
    // mirrored copy starts with B at 100 again, and that duplicate is skipped.
    const std::vector<int> p = *positions;
    const std::vector<Value> v = *values;
    positions->clear();
    values->clear();
    const size_t count = p.size();
    for (int copy = 0; copy <= repetitions; ++copy) {
        const int base = copy * 100;
        for (size_t j = 0; j < count; ++j) {
            const size_t at = copy % 2 == 0 ? j : count - 1 - j;
            const int position = base + (copy % 2 == 0 ? p[at] : 100 - p[at]);
            if (!positions->empty() && positions->back() == position && values->back() == v[at])
                continue;
            positions->push_back(position);
            values->push_back(v[at]);
        }
    }
}

// One channel: entries offset .. offset + length - 1 of row.
void RenderChannel(const std::vector<int>& positions, const std::vector<int>& values, BYTE* row,
                   int64_t scale, int length, int span)
{
    if (length <= 0 || positions.empty() || span <= 0)
        return;
    auto entryOf = [&](int p) {
        // Scales a position to a row entry in 64 bits, so large scales do not overflow. With scale
        // 1080 and span 100, position 50 lands on entry 540, and position 100 gives 1080, which is
        // clamped to 1079 in a row of that length.
        const int64_t e = int64_t(p) * scale / span;
        return static_cast<int>(std::clamp<int64_t>(e, 0, length - 1));
    };
    int cur = entryOf(positions[0]);
    // Entries before the first stop take its value.
    std::fill(row, row + cur, BYTE(values[0]));
    for (size_t k = 0; k + 1 < positions.size(); ++k) {
        const int start = values[k];
        const int finish = values[k + 1];
        const int end = entryOf(positions[k + 1]);
        const int full = end - cur;
        // Two stops can fall on the same entry, or the next can lie at or behind cur; such a
        // section has nothing to write and would otherwise divide by zero.
        if (full <= 0)
            continue;
        if (finish >= start) {
            // A rising section ends three entries early.
            const int d = finish - start;
            const int n = full - 3;
            // At least 4 entries are needed here so that the divisor n - 3 stays above zero. For a
            // rise from 0 to 100 over 103 entries, n is 100 and increase is 100 - 3 = 97, so entry
            // j gets j * 97 / 97 = j and the last one written is 99.
            if (n >= 4) {
                const int increase = d - 3 * d / n;
                for (int j = 0; j < n; ++j)
                    row[cur + j] = BYTE(start + j * increase / (n - 3));
                // cur stops three entries short of the next stop, so the following section starts
                // there and is that much longer.
                cur += n;
            } else if (n >= 1) {
                for (int j = 0; j < n; ++j)
                    row[cur + j] = BYTE(start + j * d / n);
                cur += n;
            } else {
                // Too short to end early: the plain rule over the whole section.
                for (int j = 0; j < full; ++j)
                    row[cur + j] = BYTE(start + j * d / full);
                cur = end;
            }
        } else {
            // A fall from 100 to 0 over 10 entries writes 100, 90 and so on down to 10. The finish
            // value itself is left to the next section or the closing fill.
            for (int j = 0; j < full; ++j)
                row[cur + j] = BYTE(finish + (start - finish) * (full - j) / full);
            cur = end;
        }
    }
    // The rest of the row holds the last value, including the entries that a final rising section
    // left out.
    std::fill(row + cur, row + length, BYTE(values.back()));
}

// The two new images of a renderer, locked; freed again unless handed over.
class GradientImages
{
  public:
    // After HandOver both handles are null, so this frees images only for a renderer that failed
    // on the way.
    ~GradientImages()
    {
        Unlock();
        if (m_image)
            PLK_GlobalFree(m_image, kUnit, __LINE__);
        if (m_mask)
            PLK_GlobalFree(m_mask, kUnit, __LINE__);
    }

    // The out-parameters emptied first, then both images made.
    VeloqErrorCode Start(int width, int height, MemoryHandle* image, MemoryHandle* mask)
    {
        if (image)
            *image = nullptr;
        if (mask)
            *mask = nullptr;
        if (!image || !mask)
            return VE_INVALID_PARAMETER;
        return Create(width, height);
    }

    VeloqErrorCode Create(int width, int height)
    {
        // The upper limit keeps the WORD casts below from cutting off a dimension. A failure
        // further down leaves what was already made in the members, for the destructor to release.
        if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF)
            return VE_INVALID_PARAMETER;
        VeloqErrorCode code =
            NewDib(&m_image, WORD(width), WORD(height), 24, FALSE, 0, 0, 0, nullptr);
        if (code != VE_SUCCESS)
            return code;
        code = NewDib(&m_mask, WORD(width), WORD(height), 8, TRUE, 0, 0, 0, nullptr);
        if (code != VE_SUCCESS)
            return code;
        m_imageBits = static_cast<BYTE*>(PLK_GlobalLock(m_image, kUnit, __LINE__));
        m_maskBits = static_cast<BYTE*>(PLK_GlobalLock(m_mask, kUnit, __LINE__));
        if (!m_imageBits || !m_maskBits)
            return VE_OUT_OF_MEMORY;
        // Pixel start and stride are read from the finished bitmaps, since rows in a DIB are
        // padded and the pixels follow a header.
        DibLayout imageLayout, maskLayout;
        if (!ReadDibLayout(m_imageBits, PLK_GlobalSize(m_image, kUnit, __LINE__), DibCheck::Pixels,
                           &imageLayout) ||
            !ReadDibLayout(m_maskBits, PLK_GlobalSize(m_mask, kUnit, __LINE__), DibCheck::Pixels,
                           &maskLayout))
            return VE_INVALID_PARAMETER;
        m_imagePixels = DibPixels(m_imageBits, imageLayout);
        m_maskPixels = DibPixels(m_maskBits, maskLayout);
        m_imageStride = size_t(imageLayout.stride);
        m_maskStride = size_t(maskLayout.stride);
        return VE_SUCCESS;
    }

    // (x, y) in stored order: y = 0 is the first stored row.
    void Put(int x, int y, const GradientRows& rows, size_t i)
    {
        // A 24-bit DIB stores blue, green, red. The mask has one byte per pixel, so x is not
        // multiplied there.
        BYTE* pixel = m_imagePixels + size_t(y) * m_imageStride + size_t(x) * 3;
        pixel[0] = rows.blue[i];
        pixel[1] = rows.green[i];
        pixel[2] = rows.red[i];
        m_maskPixels[size_t(y) * m_maskStride + size_t(x)] = rows.opacity[i];
    }

    void HandOver(MemoryHandle* image, MemoryHandle* mask)
    {
        // Unlocking needs the handles, so it comes before they are cleared. Clearing them passes
        // ownership to the caller and keeps the destructor from freeing the images.
        Unlock();
        *image = m_image;
        *mask = m_mask;
        m_image = nullptr;
        m_mask = nullptr;
    }

  private:
    void Unlock()
    {
        if (m_imageBits)
            PLK_GlobalUnlock(m_image, kUnit, __LINE__);
        if (m_maskBits)
            PLK_GlobalUnlock(m_mask, kUnit, __LINE__);
        // Null pointers mark the images as unlocked, so the destructor's call after HandOver does
        // nothing.
        m_imageBits = m_maskBits = nullptr;
    }

    MemoryHandle m_image = nullptr;
    MemoryHandle m_mask = nullptr;
    BYTE* m_imageBits = nullptr;
    BYTE* m_maskBits = nullptr;
    BYTE* m_imagePixels = nullptr;
    BYTE* m_maskPixels = nullptr;
    size_t m_imageStride = 0;
    size_t m_maskStride = 0;
};

// Working arrays for a renderer: reversed when asked, expanded for the repetitions.
GradientStops PrepareStops(const GradientSpec& spec, bool reverse)
{
    GradientStops stops;
    BuildColorStops(spec, &stops);
    // Reversal comes first because it mirrors about 100, the width of a single copy.
    if (reverse)
        ReverseColorStops(&stops);
    if (spec.repetitions > 0)
        ExpandStopPositions(&stops, spec.repetitions);
    return stops;
}

bool CentreInside(int width, int height, int cx, int cy)
{
    return cx >= 0 && cy >= 0 && cx < width && cy < height;
}

// The four pixels mirrored about the centre that lie in the image.
void PutMirrored(GradientImages& images, const GradientRows& rows, size_t i, int cx, int cy, int dx,
                 int dy, int width, int height)
{
    const int xs[2] = {cx + dx, cx - dx};
    const int ys[2] = {cy + dy, cy - dy};
    // An offset of zero has no mirror image, so the loop runs once and the same pixel is not
    // written twice.
    for (int a = 0; a < (dx == 0 ? 1 : 2); ++a)
        for (int b = 0; b < (dy == 0 ? 1 : 2); ++b)
            if (xs[a] >= 0 && xs[a] < width && ys[b] >= 0 && ys[b] < height)
                images.Put(xs[a], ys[b], rows, i);
}

} // namespace

void GradientRows::Resize(size_t length)
{
    // assign also clears old contents, and the four channels keep one common length, which index
    // checks elsewhere rely on.
    red.assign(length, 0);
    green.assign(length, 0);
    blue.assign(length, 0);
    opacity.assign(length, 0);
}

void BuildColorStops(const GradientSpec& spec, COLORREF foreground, COLORREF background,
                     GradientStops* stops)
{
    stops->span = 100;
    if (spec.colorStops && !spec.colorStops->empty()) {
        WithMidpoints(
            *spec.colorStops, &stops->colourPositions, &stops->colours,
            [&](const ColorStop& s) { return Resolve(s.colour, foreground, background); }, Average);
    } else {
        // Without colour stops the gradient runs from background to foreground; without opacity
        // stops it is fully opaque.
        stops->colourPositions = {0, 100};
        stops->colours = {background & 0xFFFFFF, foreground & 0xFFFFFF};
    }
    if (spec.opacityStops && !spec.opacityStops->empty()) {
        WithMidpoints(
            *spec.opacityStops, &stops->opacityPositions, &stops->opacities,
            [](const OpacityStop& s) { return BYTE(Clamp100(s.opacity) * 255 / 100); },
            [](BYTE a, BYTE b) { return BYTE((a + b) / 2); });
    } else {
        stops->opacityPositions = {0, 100};
        stops->opacities = {255, 255};
    }
}

void BuildColorStops(const GradientSpec& spec, GradientStops* stops)
{
    IAppServices* app = GetAppServices();
    // Black on white stands in when there are no application services to ask for the current
    // colours.
    BuildColorStops(spec, app ? app->GetForegroundColor() : RGB(0, 0, 0),
                    app ? app->GetBackgroundColor() : RGB(255, 255, 255), stops);
}

void ReverseColorStops(GradientStops* stops)
{
    Reverse(&stops->colourPositions, &stops->colours);
    Reverse(&stops->opacityPositions, &stops->opacities);
}

void ExpandStopPositions(GradientStops* stops, int repetitions)
{
    if (repetitions <= 0)
        return;
    Expand(repetitions, &stops->colourPositions, &stops->colours);
    Expand(repetitions, &stops->opacityPositions, &stops->opacities);
    // Colours and opacities now both cover this wider span, for example 300 for two repetitions,
    // and RenderColorStops divides by it.
    stops->span = (repetitions + 1) * 100;
}

void RenderColorStops(const GradientStops& stops, GradientRows* rows, int scale, int length,
                      int offset)
{
    // The window offset to offset + length - 1 has to lie inside the rows; otherwise nothing is
    // written and they keep their contents.
    if (length <= 0 || offset < 0 || size_t(offset) + size_t(length) > rows->Length())
        return;
    std::vector<int> red, green, blue, opacity;
    for (COLORREF c : stops.colours) {
        red.push_back(GetRValue(c));
        green.push_back(GetGValue(c));
        blue.push_back(GetBValue(c));
    }
    for (BYTE o : stops.opacities)
        opacity.push_back(o);
    RenderChannel(stops.colourPositions, red, rows->red.data() + offset, scale, length, stops.span);
    RenderChannel(stops.colourPositions, green, rows->green.data() + offset, scale, length,
                  stops.span);
    RenderChannel(stops.colourPositions, blue, rows->blue.data() + offset, scale, length,
                  stops.span);
    RenderChannel(stops.opacityPositions, opacity, rows->opacity.data() + offset, scale, length,
                  stops.span);
}

VeloqErrorCode RenderBoxGradient(int width, int height, int cx, int cy, MemoryHandle* image,
                                 MemoryHandle* mask, GradientSpec spec)
{
    GradientImages images;
    VeloqErrorCode code = images.Start(width, height, image, mask);
    if (code != VE_SUCCESS)
        return code;
    if (!CentreInside(width, height, cx, cy))
        return VE_INVALID_PARAMETER;
    const int rx = width - cx - 1;
    const int uy = height - cy - 1;
    const int maxdx = std::max(cx, rx);
    const int maxdy = std::max(cy, uy);
    // v and h are the reaches of the vertical and horizontal ramps from the centre, at least as
    // large as maxdy and maxdx, so the offsets used below have entries in the rows.
    const int v = std::max(cy, height - cy);
    const int h = cx >= width / 2 ? cx : width - cx;
    // An image one pixel wide gives h = 0, which the slope could not be divided by.
    if (cx == 0 && (v == 0 || width < 2))
        return VE_INVALID_PARAMETER;
    if (h <= 0)
        return VE_INVALID_PARAMETER;
    // The diagonal's slope in 1/256 units. The minimum of 1 keeps the division by slope valid for
    // very flat shapes, where v * 256 / h rounds to zero.
    const int64_t slope = std::max<int64_t>(1, int64_t(v) * 256 / h);
    GradientStops stops = PrepareStops(spec, spec.reverse != 0);
    GradientRows rows;
    // One set of rows holds two ramps: entries 0 to v for the vertical distance, then h + 1
    // entries for the horizontal distance, starting at v + 1.
    rows.Resize(size_t(v) + size_t(h) + 2);
    RenderColorStops(stops, &rows, v + 1, v + 1, 0);
    RenderColorStops(stops, &rows, h + 1, h + 1, v + 1);
    const size_t last = rows.Length() - 1;
    for (int dy = 0; dy <= maxdy; ++dy) {
        // With v = 50 and h = 100 the slope is 128, so at dy = 10 the limit is 20: pixels with dx
        // below 20 use vertical entry 10, the others use horizontal entry v + 1 + dx.
        const int64_t limit = int64_t(dy) * 256 / slope;
        for (int dx = 0; dx <= maxdx; ++dx) {
            const size_t i = dx < limit ? size_t(dy) : size_t(v) + 1 + size_t(dx);
            PutMirrored(images, rows, std::min(i, last), cx, cy, dx, dy, width, height);
        }
    }
    images.HandOver(image, mask);
    return VE_SUCCESS;
}

VeloqErrorCode RenderRadialGradient(int width, int height, int cx, int cy, MemoryHandle* image,
                                    MemoryHandle* mask, GradientSpec spec)
{
    GradientImages images;
    VeloqErrorCode code = images.Start(width, height, image, mask);
    if (code != VE_SUCCESS)
        return code;
    if (!CentreInside(width, height, cx, cy))
        return VE_INVALID_PARAMETER;
    const int maxdx = std::max(cx, width - cx - 1);
    const int maxdy = std::max(cy, height - cy - 1);
    // Three entries per pixel of distance to the farthest corner. For offsets 30 and 40 the
    // distance is 50, so length is 151 and the corner uses index 150, the last one.
    const int length = int(3.0 * std::sqrt(double(maxdx) * maxdx + double(maxdy) * maxdy) + 1.0);
    if (length <= 0)
        return VE_INVALID_PARAMETER;
    GradientStops stops = PrepareStops(spec, spec.reverse != 0);
    GradientRows rows;
    rows.Resize(size_t(length));
    RenderColorStops(stops, &rows, length, length, 0);
    const size_t last = rows.Length() - 1;
    for (int dy = 0; dy <= maxdy; ++dy) {
        for (int dx = 0; dx <= maxdx; ++dx) {
            const size_t i = size_t(3.0 * std::sqrt(double(dx) * dx + double(dy) * dy));
            PutMirrored(images, rows, std::min(i, last), cx, cy, dx, dy, width, height);
        }
    }
    images.HandOver(image, mask);
    return VE_SUCCESS;
}

VeloqErrorCode RenderAngularGradient(int width, int height, int cx, int cy, MemoryHandle* image,
                                     MemoryHandle* mask, GradientSpec spec)
{
    GradientImages images;
    VeloqErrorCode code = images.Start(width, height, image, mask);
    if (code != VE_SUCCESS)
        return code;
    if (!CentreInside(width, height, cx, cy))
        return VE_INVALID_PARAMETER;
    // Three entries for each of the 360 degrees.
    constexpr int kEntries = 1080;
    GradientStops stops = PrepareStops(spec, spec.reverse != 0);
    GradientRows rows;
    rows.Resize(kEntries);
    RenderColorStops(stops, &rows, kEntries, kEntries, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // atan2 gives -180 to 180 degrees. A pixel straight left of the centre has 180 and
            // takes entry 0; one straight right has 0 and takes entry 540, as does the centre
            // itself.
            const double a = std::atan2(double(y - cy), double(x - cx)) * 180.0 / kPi;
            const int i = std::clamp(int(3.0 * (180.0 - a)), 0, kEntries - 1);
            images.Put(x, y, rows, size_t(i));
        }
    }
    images.HandOver(image, mask);
    return VE_SUCCESS;
}

LinearGradientGeometry LinearGeometry(int width, int height, int angle, int repetitions,
                                      bool reverse)
{
    LinearGradientGeometry g;
    g.width = width;
    // Brings negative and large angles into 0 to 359: -90 becomes 270.
    const int a = ((angle % 360) + 360) % 360;
    // f is measured from another axis and lies in 1 to 360: angle 0 gives 90, angle 30 gives 60
    // and angle 90 gives 360. m folds opposite directions together, and r is the angle within its
    // quarter turn.
    int f = 450 - a;
    if (f > 360)
        f -= 360;
    g.m = f % 180;
    const int r = f <= 90 ? f : (f <= 180 ? f - 90 : (f <= 270 ? f - 180 : f - 270));
    // Because m drops the half turn, the opposite direction is drawn by reversing the stops, and a
    // reversal asked for by the caller cancels it. With an odd repetition count the expanded stops
    // read the same from both ends, as in A, B, A, so no flip is needed.
    g.reversed = reverse != (f >= 180 && f <= 359 && repetitions % 2 == 0);
    const double radians = r * kPi / 180.0;
    const double complement = (90 - r) * kPi / 180.0;
    g.tanR = std::tan(radians);
    g.cotR = std::tan(complement);
    g.cosR = std::cos(radians);
    g.sinR = std::cos(complement);
    const double diagonal = std::floor(std::sqrt(double(width) * width + double(height) * height));
    int lengthL = 0, rowN = 0;
    if (g.m == 0) {
        lengthL = rowN = width;
    } else if (g.m == 90) {
        lengthL = rowN = height;
    } else {
        const double across =
            g.m < 90 ? width * g.cosR + height * g.sinR : height * g.cosR + width * g.sinR;
        lengthL = int(std::min(diagonal, across));
        rowN = int(diagonal);
        const double c = std::trunc(width * g.cotR);
        // k divides the index in Index. The divisor width - 1 is why a width of 1 is kept out.
        g.k = width > 1 ? c / double(width - 1) + g.tanR : 1.0;
    }
    // Neutral factors reduce Index to 3 * x for m = 0 and 3 * y for m = 90.
    if (g.m == 0 || g.m == 90 || width == 1) {
        g.tanR = 0;
        g.cotR = g.cosR = g.sinR = g.k = 1;
    }
    // rowLength is the number of entries, while scale is where the last stop falls; entries beyond
    // it repeat the final colour. The minimum of 1 keeps both above zero.
    g.rowLength = 3 * std::max(rowN, 1);
    g.scale = 3 * std::max(lengthL, 1);
    return g;
}

int LinearGradientGeometry::Index(int x, int y) const
{
    double i = 0;
    // Below 90 the distance is measured from the corner x = 0, y = 0; otherwise from the corner at
    // x = width - 1, so it grows as x falls.
    if (m < 90) {
        const double denominator = k * cosR;
        i = denominator != 0 ? 3.0 * (x + y * tanR) * cotR / denominator : 0;
    } else {
        const double denominator = k * sinR;
        i = denominator != 0 ? 3.0 * ((width - 1 - x) * tanR + y) / denominator : 0;
    }
    // The index can run past the rows (the norm uses a truncated width): it stays inside.
    if (!(i > 0))
        return 0;
    return int(std::min(i, double(rowLength - 1)));
}

VeloqErrorCode RenderLinearGradient(int width, int height, MemoryHandle* image, MemoryHandle* mask,
                                    GradientSpec spec)
{
    GradientImages images;
    VeloqErrorCode code = images.Start(width, height, image, mask);
    if (code != VE_SUCCESS)
        return code;
    const LinearGradientGeometry g =
        LinearGeometry(width, height, spec.angle, spec.repetitions, spec.reverse != 0);
    // g.reversed already combines the caller's wish with the direction, so spec.reverse must not
    // be applied again here.
    GradientStops stops = PrepareStops(spec, g.reversed);
    GradientRows rows;
    rows.Resize(size_t(g.rowLength));
    RenderColorStops(stops, &rows, g.scale, g.rowLength, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            images.Put(x, y, rows, size_t(g.Index(x, y)));
    images.HandOver(image, mask);
    return VE_SUCCESS;
}
