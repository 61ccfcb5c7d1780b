// The linear gradient: the stops, widened by their midpoints, become ramps of three entries
// per pixel of ramp length, and every pixel samples the ramps at its distance along the
// gradient's direction.
#include <transitions/transition_gradient.h>

#include <vdibcore/dib_layout.h>
#include <vdibcore/dib_view.h>
#include <vdibcore/packed_dib.h>

#include <algorithm>
#include <cmath>

namespace tessary {

namespace {

constexpr const char* kUnit = "transition_gradient.cpp";
// The degree-to-radian factor the gradients have always been drawn with.
constexpr double kDegree = 0.017453292519444445;

// One entry of an expanded stop list: location in percent, then blue, green, red or opacity.
struct RampEntry
{
    int64_t location;
    // Colour entries use slots 0 to 2, in the byte order of a 24-bit DIB pixel; opacity entries
    // use slot 0 alone.
    int64_t value[4];
};

// Inserts between neighbours an entry at the midpoint with the mean of their values.
std::vector<RampEntry> Expand(const std::vector<RampEntry>& stops,
                              const std::vector<int16_t>& midpoints, int channels)
{
    // n stops become 2n - 1 entries. midpoints[i] belongs to the gap after stop i, so the list
    // needs at least n - 1 elements; the caller supplies one per stop.
    std::vector<RampEntry> expanded;
    for (size_t i = 0; i < stops.size(); ++i) {
        expanded.push_back(stops[i]);
        if (i + 1 == stops.size())
            break;
        RampEntry middle{};
        const int64_t p = stops[i].location;
        const int64_t q = stops[i + 1].location;
        // The midpoint is a percentage of the gap, not of the whole gradient: stops at 20 and 60
        // with midpoint 25 give 20 + 40 * 25 / 100 = 30.
        middle.location = p + (q - p) * midpoints[i] / 100;
        for (int c = 0; c < channels; ++c)
            middle.value[c] = (stops[i].value[c] + stops[i + 1].value[c]) >> 1;
        expanded.push_back(middle);
    }
    return expanded;
}

// Turning the order round as well as mirroring each location keeps ascending locations ascending:
// 0, 30, 100 becomes 0, 70, 100.
std::vector<RampEntry> Reversed(const std::vector<RampEntry>& entries)
{
    std::vector<RampEntry> reversed(entries.rbegin(), entries.rend());
    for (RampEntry& entry : reversed)
        entry.location = 100 - entry.location;
    return reversed;
}

// The pattern laid back and forth repeats + 1 times over 100 x (repeats + 1).
std::vector<RampEntry> Repeat(std::vector<RampEntry> entries, int64_t repeats)
{
    if (repeats <= 0 || entries.empty())
        return entries;
    // Every pass has to reach from 0 to 100. Only then does the end of one pass coincide with the
    // start of the next, so that the entry skipped below is a true duplicate.
    if (entries.front().location != 0) {
        RampEntry first = entries.front();
        first.location = 0;
        entries.insert(entries.begin(), first);
    }
    if (entries.back().location != 100) {
        RampEntry last = entries.back();
        last.location = 100;
        entries.push_back(last);
    }
    std::vector<RampEntry> laid;
    // Odd passes run backwards, so the colours meet without a jump. Entries at 0, 50, 100 with
    // repeats 1 become 0, 50, 100, 150, 200.
    for (int64_t m = 0; m <= repeats; ++m) {
        std::vector<RampEntry> pass = m % 2 == 0 ? entries : Reversed(entries);
        for (size_t i = 0; i < pass.size(); ++i) {
            // The turning entries are shared by neighbouring passes.
            if (m > 0 && i == 0)
                continue;
            pass[i].location += 100 * m;
            laid.push_back(pass[i]);
        }
    }
    return laid;
}

// Fills ramp (length entries) for one channel from the entries laid over span percent.
void BuildRamp(const std::vector<RampEntry>& entries, int channel, int64_t span,
               std::vector<BYTE>* ramp)
{
    const auto length = static_cast<int64_t>(ramp->size());
    // Scales a location to a ramp index, rounding down: with length 300 and span 200, location 50
    // falls on 75. The entries must not be empty, since entries[0] is read unconditionally.
    auto at = [&](size_t i) { return length * entries[i].location / span; };
    auto put = [&](int64_t j, int64_t value) {
        if (j >= 0 && j < length)
            (*ramp)[static_cast<size_t>(j)] = static_cast<BYTE>(std::clamp<int64_t>(value, 0, 255));
    };
    // Whatever lies before the first entry takes that entry's value.
    int64_t current = std::clamp<int64_t>(at(0), 0, length);
    for (int64_t j = 0; j < current; ++j)
        put(j, entries[0].value[channel]);
    // Each segment starts where the previous one stopped, not at its own location, so no index is
    // left unfilled between them. Where locations run backwards p1 lies below p0, the loops do
    // nothing and current stays put.
    for (size_t i = 0; i + 1 < entries.size(); ++i) {
        const int64_t p0 = current;
        const int64_t p1 = std::clamp<int64_t>(at(i + 1), 0, length);
        const int64_t v0 = entries[i].value[channel];
        const int64_t v1 = entries[i + 1].value[channel];
        if (v1 >= v0) {
            // A rising segment stops three ramp entries, one pixel, short of its target, and the
            // next segment or the tail takes over from there.
            const int64_t end = std::max(p1 - 3, p0);
            int64_t count = end - p0;
            int64_t delta = v1 - v0;
            // The slope is taken over the shortened run. From 0 to 255 over 300 entries, end is
            // 297, delta becomes 255 - 765 / 297 = 253 and count 294, so the last index written,
            // 296, gets 254.
            if (count > 3) {
                delta -= 3 * delta / count;
                count -= 3;
            }
            // When the segment is empty count is 0, but then the loop does not run and nothing is
            // divided.
            for (int64_t j = p0; j < end; ++j)
                put(j, v0 + (j - p0) * delta / count);
            current = end;
        } else {
            const int64_t delta = v1 - v0;
            // A falling segment is measured back from its end: delta and j - p1 are both negative,
            // so their product adds to v1. From 200 to 100 over 100 entries, index 0 gets 200,
            // index 50 gets 150 and index 99 gets 101.
            for (int64_t j = p0; j < p1; ++j)
                put(j, v1 + std::max(delta * (j - p1) / (p1 - p0), -v1));
            current = std::max(p1, p0);
        }
    }
    // Fills the rest with the last value, including the three entries that a rising final segment
    // leaves open.
    for (int64_t j = current; j < length; ++j)
        put(j, entries.back().value[channel]);
}

} // namespace

// Works in four stages: two new DIBs, the direction reduced to a ramp length and projection
// factors, the stops turned into four ramps, and one ramp lookup per pixel. Both results stay in
// local handles until the end, so on failure the caller's handles remain null.
VeloqErrorCode GenerateGradient(int32_t width, int32_t height, MemoryHandle* image,
                                MemoryHandle* opacity, const GradientSpec& spec,
                                COLORREF foreground, COLORREF background)
{
    if (image == nullptr || opacity == nullptr)
        return VE_INVALID_PARAMETER;
    *image = nullptr;
    *opacity = nullptr;
    // NewDib takes the sizes as WORD, so anything larger would be cut off by the casts below.
    if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF)
        return VE_INVALID_PARAMETER;
    MemoryHandle colours = nullptr, opacities = nullptr;
    VeloqErrorCode code = NewDib(&colours, static_cast<WORD>(width), static_cast<WORD>(height), 24,
                                 FALSE, 0, 0, 0, nullptr);
    if (code != VE_SUCCESS)
        return code;
    code = NewDib(&opacities, static_cast<WORD>(width), static_cast<WORD>(height), 8, TRUE, 0, 0, 0,
                  nullptr);
    if (code != VE_SUCCESS) {
        // The first DIB is not yet in the caller's hands, so it has to be freed here.
        PLK_GlobalFree(colours, kUnit, __LINE__);
        return code;
    }

    // Direction: t in (0, 360], r its remainder by a half turn, q the quadrant's flip.
    int64_t t = 450 - int64_t{spec.angle};
    // The double remainder keeps negative values in range. Angle 0 gives t = 90, angle 90 gives
    // 360, and angle 500 gives -50, which becomes 310.
    t = ((t - 1) % 360 + 360) % 360 + 1;
    const int64_t r = t % 180;
    // Directions half a turn apart share their geometry, and flip then reverses the stops. It is
    // true exactly for t from 180 to 359; 360 counts as 0.
    bool flip;
    double theta;
    if (t <= 90) {
        flip = false;
        theta = double(t);
    } else if (t <= 180) {
        flip = t == 180;
        theta = double(t - 90);
    } else if (t <= 270) {
        flip = true;
        theta = double(t - 180);
    } else {
        flip = t != 360;
        theta = double(t - 270);
    }
    const double w = width, h = height;
    const auto diagonal = static_cast<int64_t>(std::sqrt(w * w + h * h));
    double tanTheta = 0, tanRest = 1, cosTheta = 1, cosRest = 1, slope = 1;
    int64_t length;
    // Along an axis theta is 90 and its tangent is useless, so these two cases take the side
    // itself as length and skip the trigonometry.
    if (r == 0) {
        length = width;
    } else if (r == 90) {
        length = height;
    } else {
        tanTheta = std::tan(theta * kDegree);
        tanRest = std::tan((90 - theta) * kDegree);
        cosTheta = std::cos(theta * kDegree);
        cosRest = std::cos((90 - theta) * kDegree);
        // This is the rectangle's extent along the direction: h * sin + w * cos below 90, h * cos
        // + w * sin above. A 100 x 100 image at r = 45 gives 141, which the diagonal also allows.
        const double along = r < 90 ? cosTheta * (h / tanRest + w) : (h + w / tanRest) * cosTheta;
        length = std::min<int64_t>(diagonal, static_cast<int64_t>(along));
        // Roughly tan + 1 / tan of theta, which the index formulas below divide by. The test on
        // width avoids dividing by zero for a one-pixel-wide image.
        slope = std::trunc(w * tanRest) / (width > 1 ? w - 1 : 1) + tanTheta;
        if (slope == 0)
            slope = 1;
    }
    // Keeps at least three entries in each ramp, so the clamp on the index has a valid range.
    length = std::max<int64_t>(length, 1);

    // The stops, with the two colours given for the foreground and background entries.
    auto resolve = [&](COLORREF colour) {
        // A colour made by RGB has a zero high byte, so it cannot be mistaken for either marker.
        return colour == kForegroundStop   ? foreground
               : colour == kBackgroundStop ? background
                                           : colour;
    };
    std::vector<RampEntry> colourStops;
    std::vector<int16_t> colourMidpoints;
    std::vector<ColorStop> givenColours = spec.colourStops;
    if (givenColours.empty())
        givenColours = {{kBackgroundStop, 0, 50}, {kForegroundStop, 100, 50}};
    for (const ColorStop& stop : givenColours) {
        const COLORREF c = resolve(stop.colour);
        colourStops.push_back({stop.location, {GetBValue(c), GetGValue(c), GetRValue(c), 0}});
        colourMidpoints.push_back(stop.midpoint);
    }
    std::vector<RampEntry> opacityStops;
    std::vector<int16_t> opacityMidpoints;
    if (spec.opacityStops.empty()) {
        // Fully opaque at both ends (percent 100 would scale to 254).
        opacityStops = {{0, {255}}, {100, {255}}};
        opacityMidpoints = {50, 50};
    }
    for (const OpacityStop& stop : spec.opacityStops) {
        const auto percent = static_cast<double>(stop.opacityAndLocation & 0xFF);
        const auto value = static_cast<int64_t>(percent * 2.55);
        // The word 0x00640032 means location 100 and opacity 50 percent, which scales to 127.
        opacityStops.push_back({static_cast<int64_t>(stop.opacityAndLocation >> 16), {value}});
        opacityMidpoints.push_back(stop.midpoint);
    }
    std::vector<RampEntry> colourEntries = Expand(colourStops, colourMidpoints, 3);
    std::vector<RampEntry> opacityEntries = Expand(opacityStops, opacityMidpoints, 1);
    // A flipped direction and the invert setting cancel each other. This has to precede Repeat,
    // because Reversed mirrors within 0 to 100 and not within the repeated span.
    if (flip != (spec.invert != 0)) {
        colourEntries = Reversed(colourEntries);
        opacityEntries = Reversed(opacityEntries);
    }
    colourEntries = Repeat(colourEntries, spec.repeats);
    opacityEntries = Repeat(opacityEntries, spec.repeats);
    // Must match the width Repeat lays the passes over; BuildRamp scales locations by it.
    const int64_t span = 100 * (int64_t{spec.repeats} + 1);

    std::vector<BYTE> ramps[4];
    for (int channel = 0; channel < 4; ++channel) {
        ramps[channel].assign(static_cast<size_t>(3 * length), 0);
        BuildRamp(channel < 3 ? colourEntries : opacityEntries, channel < 3 ? channel : 0, span,
                  &ramps[channel]);
    }

    {
        // The enclosing braces end both views before the handles are freed or given to the caller.
        vdibcore::DibView colourBlock(colours, kUnit), opacityBlock(opacities, kUnit);
        if (!colourBlock || !opacityBlock) {
            code = VE_INVALID_PARAMETER;
        } else {
            const DibLayout& colourLayout = colourBlock.layout();
            const DibLayout& opacityLayout = opacityBlock.layout();
            const int64_t last = 3 * length - 1;
            for (int64_t y = 0; y < height; ++y) {
                BYTE* out = DibPixels(colourBlock.data(), colourLayout) + y * colourLayout.stride;
                BYTE* alpha =
                    DibPixels(opacityBlock.data(), opacityLayout) + y * opacityLayout.stride;
                for (int64_t x = 0; x < width; ++x) {
                    int64_t index;
                    if (r == 90) {
                        index = 3 * y;
                    } else if (r == 0) {
                        index = 3 * x;
                    } else if (r > 90) {
                        // Beyond 90 the distance grows from the right-hand edge, so x is counted
                        // from there.
                        const double mirrored = double(width - 1 - x);
                        index =
                            static_cast<int64_t>(3 * (y + tanTheta * mirrored) / slope / cosRest);
                    } else {
                        // Apart from rounding this reduces to 3 * (x * cos + y * sin), the pixel's
                        // distance along the direction in thirds of a pixel.
                        index = static_cast<int64_t>(3 * tanRest * (y * tanTheta + x) / slope /
                                                     cosTheta);
                    }
                    // The length was rounded down and the slope is approximate, so a far corner
                    // can land past the last entry.
                    index = std::clamp<int64_t>(index, 0, last);
                    const auto i = static_cast<size_t>(index);
                    out[3 * x] = ramps[0][i];
                    out[3 * x + 1] = ramps[1][i];
                    out[3 * x + 2] = ramps[2][i];
                    alpha[x] = ramps[3][i];
                }
            }
        }
    }
    if (code != VE_SUCCESS) {
        PLK_GlobalFree(colours, kUnit, __LINE__);
        PLK_GlobalFree(opacities, kUnit, __LINE__);
        return code;
    }
    *image = colours;
    *opacity = opacities;
    return VE_SUCCESS;
}

} // namespace tessary
