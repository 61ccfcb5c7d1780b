// Colour quantisation. The Oklab space (B. Ottosson, 2020) is near enough to uniform for plain
// Euclidean distances; median cut gives the start, a few k-means rounds over the weighted
// histogram move the entries to the centroids of what they stand for.
#include <vdib/quantize.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// A fixed number of rounds with no test for convergence, which bounds the work at rounds x entries
// x centres.
constexpr int kRefineRounds = 6;

// Linear light for each sRGB byte, computed once on first use; the language makes the
// initialisation of the local static thread-safe. Bytes 0..10 fall on the straight part of the
// curve (10 / 255 = 0.0392), bytes from 11 on the power part.
const std::array<float, 256>& LinearTable()
{
    static const std::array<float, 256> table = [] {
        std::array<float, 256> values{};
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            values[i] = float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        return values;
    }();
    return table;
}

// The inverse of LinearTable. The first clamp matters because an Oklab colour can lie outside the
// RGB cube: a negative value must not reach the rounding, nor one above 1 overflow the byte.
BYTE ToByte(double linear)
{
    linear = std::clamp(linear, 0.0, 1.0);
    const double c =
        linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    return BYTE(std::lround(std::clamp(c, 0.0, 1.0) * 255.0));
}

// A run of neighbouring entries. The boxes together cover the working list without overlap, and
// splitting one reorders entries only inside its own run.
struct Box
{
    size_t first; // entries [first, end) of the working list
    size_t end;
    double error; // weighted squared spread, the split priority
    // The axis of largest spread, 0 for l, 1 for a, 2 for b; a split sorts along it.
    int axis;
};

double Component(const OklabColour& colour, int axis)
{
    return axis == 0 ? colour.l : axis == 1 ? colour.a : colour.b;
}

// The spread of a box and its widest axis.
void Measure(const std::vector<CColourHistogram::Entry>& entries, Box* box)
{
    // The spread per axis is the weighted sum of squares minus the squared sum over the weight.
    // Two entries of weight 1 at 0.2 and 0.6 give 0.40 - 0.64 / 2 = 0.08. It grows with the
    // weight, so well-covered colours attract splits.
    double weight = 0, sum[3] = {}, squares[3] = {};
    for (size_t i = box->first; i < box->end; ++i) {
        const auto& entry = entries[i];
        weight += entry.weight;
        for (int axis = 0; axis < 3; ++axis) {
            const double value = Component(entry.colour, axis);
            sum[axis] += entry.weight * value;
            squares[axis] += entry.weight * value * value;
        }
    }
    box->error = 0;
    box->axis = 0;
    // Starts below 0 so that an axis of zero spread can still be chosen; on a tie the lower axis
    // stays.
    double widest = -1;
    for (int axis = 0; axis < 3; ++axis) {
        const double spread = weight > 0 ? squares[axis] - sum[axis] * sum[axis] / weight : 0;
        box->error += spread;
        if (spread > widest) {
            widest = spread;
            box->axis = axis;
        }
    }
    // A single entry cannot be split, yet rounding may leave it a tiny spread; forcing 0 keeps the
    // cut from choosing it.
    if (box->end - box->first < 2)
        box->error = 0;
}

} // namespace

// Bytes are made linear, mixed into three cone-like responses, compressed by the cube root and
// mixed again into lightness and the two axes. The order matters, since the matrices apply to
// linear light and to the roots respectively.
OklabColour RgbToOklab(BYTE red, BYTE green, BYTE blue)
{
    const auto& linear = LinearTable();
    const double r = linear[red], g = linear[green], b = linear[blue];
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {float(0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s),
            float(1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s),
            float(0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s)};
}

// Runs RgbToOklab backwards: the inverse matrix, cubes in place of cube roots, then the matrix to
// linear RGB, which ToByte clamps and encodes.
void OklabToRgb(const OklabColour& colour, BYTE* red, BYTE* green, BYTE* blue)
{
    const double l = colour.l + 0.3963377774 * colour.a + 0.2158037573 * colour.b;
    const double m = colour.l - 0.1055613458 * colour.a - 0.0638541728 * colour.b;
    const double s = colour.l - 0.0894841775 * colour.a - 1.2914855480 * colour.b;
    const double l3 = l * l * l, m3 = m * m * m, s3 = s * s * s;
    *red = ToByte(4.0767416621 * l3 - 3.3077115913 * m3 + 0.2309699292 * s3);
    *green = ToByte(-1.2684380046 * l3 + 2.6097574011 * m3 - 0.3413193965 * s3);
    *blue = ToByte(-0.0041960863 * l3 - 0.7034186147 * m3 + 1.7076147010 * s3);
}

// Leaves out the square root, which does not change which of two distances is smaller.
float OklabDistanceSquared(const OklabColour& x, const OklabColour& y)
{
    const float dl = x.l - y.l, da = x.a - y.a, db = x.b - y.b;
    return dl * dl + da * da + db * db;
}

void CColourHistogram::Add(BYTE red, BYTE green, BYTE blue, uint32_t weight)
{
    if (weight == 0)
        return;
    if (!m_binned) {
        m_exact[uint32_t(red) << 16 | uint32_t(green) << 8 | blue] += weight;
        // Tested after the colour went in, so the switch carries its weight along. With the
        // default limit the 4097th distinct colour causes it.
        if (m_exact.size() > m_exactLimit)
            SwitchToBins();
        return;
    }
    // Six high bits of each channel form an 18-bit index: (255, 128, 3) gives 63 << 12 | 32 << 6 |
    // 0 = 260096. The full bytes are summed, so the mean keeps the precision the index drops.
    Bin& bin = m_bins[size_t(red >> 2) << 12 | size_t(green >> 2) << 6 | size_t(blue >> 2)];
    bin.red += uint64_t(red) * weight;
    bin.green += uint64_t(green) * weight;
    bin.blue += uint64_t(blue) * weight;
    bin.weight += weight;
}

// Moves the exact colours into 2^18 bins by the same index and sums as Add. It is a one-way step:
// m_exact stays empty afterwards and the other methods read m_bins instead.
void CColourHistogram::SwitchToBins()
{
    m_binned = true;
    m_bins.assign(size_t(1) << 18, Bin{});
    std::unordered_map<uint32_t, uint64_t> exact;
    // The swap leaves the member empty and lets the old map be freed when this method returns.
    exact.swap(m_exact);
    for (const auto& [rgb, weight] : exact) {
        const uint64_t red = rgb >> 16, green = rgb >> 8 & 255, blue = rgb & 255;
        Bin& bin = m_bins[size_t(red >> 2) << 12 | size_t(green >> 2) << 6 | size_t(blue >> 2)];
        bin.red += red * weight;
        bin.green += green * weight;
        bin.blue += blue * weight;
        bin.weight += weight;
    }
}

size_t CColourHistogram::GetCount() const
{
    if (!m_binned)
        return m_exact.size();
    // Walks all 262,144 bins on each call once the histogram is binned.
    return size_t(std::count_if(m_bins.begin(), m_bins.end(),
                                [](const Bin& bin) { return bin.weight != 0; }));
}

std::vector<CColourHistogram::Entry> CColourHistogram::GetEntries() const
{
    std::vector<Entry> entries;
    if (!m_binned) {
        entries.reserve(m_exact.size());
        for (const auto& [rgb, weight] : m_exact)
            entries.push_back(
                {RgbToOklab(BYTE(rgb >> 16), BYTE(rgb >> 8), BYTE(rgb)), double(weight), rgb});
        // The hash map has no dependable order; sorting by the unique rgb value makes the result
        // repeatable.
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& x, const Entry& y) { return x.rgb < y.rgb; });
        return entries;
    }
    // No sort is needed: the index has red in its top bits, and a rounded mean stays within its
    // bin's four values per channel, so index order is rgb order.
    for (const Bin& bin : m_bins) {
        if (bin.weight == 0)
            continue;
        // Adding half the weight rounds to nearest: a sum of 7 at weight 2 gives (7 + 1) / 2 = 4
        // for the mean 3.5.
        const BYTE red = BYTE((bin.red + bin.weight / 2) / bin.weight);
        const BYTE green = BYTE((bin.green + bin.weight / 2) / bin.weight);
        const BYTE blue = BYTE((bin.blue + bin.weight / 2) / bin.weight);
        entries.push_back({RgbToOklab(red, green, blue), double(bin.weight),
                           uint32_t(red) << 16 | uint32_t(green) << 8 | blue});
    }
    return entries;
}

// Takes the exact colours when they fit; otherwise cuts the entries into boxes, takes each box's
// mean as a centre, refines the centres and converts them to RGB. The palette must have room for
// the clamped maxColours.
int BuildQuantizedPalette(const CColourHistogram& histogram, int maxColours, RGBQUAD* palette)
{
    maxColours = std::clamp(maxColours, 1, 256);
    std::vector<CColourHistogram::Entry> entries = histogram.GetEntries();
    if (entries.empty()) {
        palette[0] = RGBQUAD{0, 0, 0, 0};
        return 1;
    }
    // The exactness test is needed because a few occupied bins may stand for many more colours,
    // their entries being means.
    if (histogram.IsExact() && entries.size() <= size_t(maxColours)) {
        for (size_t i = 0; i < entries.size(); ++i)
            palette[i] = RGBQUAD{BYTE(entries[i].rgb), BYTE(entries[i].rgb >> 8),
                                 BYTE(entries[i].rgb >> 16), 0};
        return int(entries.size());
    }

    // Median cut: the box with the largest spread is split at the weighted median of its
    // widest axis.
    std::vector<Box> boxes{{0, entries.size(), 0, 0}};
    Measure(entries, &boxes[0]);
    while (int(boxes.size()) < maxColours) {
        auto widest = std::max_element(boxes.begin(), boxes.end(), [](const Box& x, const Box& y) {
            return x.error < y.error;
        });
        // The largest spread is 0, so no box has anything left to divide and the palette ends up
        // with fewer than maxColours entries.
        if (widest->error <= 0)
            break;
        Box box = *widest;
        // Sorts this box's run only, so the index ranges of the other boxes stay valid. The stable
        // sort keeps equal components in their earlier order, which keeps the palette
        // deterministic.
        std::stable_sort(entries.begin() + long(box.first), entries.begin() + long(box.end),
                         [axis = box.axis](const auto& x, const auto& y) {
                             return Component(x.colour, axis) < Component(y.colour, axis);
                         });
        double total = 0;
        for (size_t i = box.first; i < box.end; ++i)
            total += entries[i].weight;
        double running = 0;
        size_t split = box.first + 1;
        // Stopping one short of the end leaves at least one entry in each half. Weights 5, 1, 1, 1
        // split after the first entry (5 >= 4); weights 1, 1, 6 never reach 4 in the loop and
        // split before the last.
        for (size_t i = box.first; i + 1 < box.end; ++i) {
            running += entries[i].weight;
            split = i + 1;
            if (running >= total / 2)
                break;
        }
        Box lower{box.first, split, 0, 0}, upper{split, box.end, 0, 0};
        Measure(entries, &lower);
        Measure(entries, &upper);
        *widest = lower;
        // Must follow the write through widest, because growing the vector can invalidate that
        // iterator.
        boxes.push_back(upper);
    }

    std::vector<OklabColour> centres;
    for (const Box& box : boxes) {
        double weight = 0, l = 0, a = 0, b = 0;
        for (size_t i = box.first; i < box.end; ++i) {
            weight += entries[i].weight;
            l += entries[i].weight * entries[i].colour.l;
            a += entries[i].weight * entries[i].colour.a;
            b += entries[i].weight * entries[i].colour.b;
        }
        // The weight cannot be 0: each box holds at least one entry, and Add lets no colour of
        // weight 0 in.
        centres.push_back({float(l / weight), float(a / weight), float(b / weight)});
    }

    // k-means: each entry to its nearest centre, each centre to the mean of its entries. A
    // centre left without entries keeps its place.
    std::vector<double> sums(centres.size() * 4);
    for (int round = 0; round < kRefineRounds; ++round) {
        // Four running sums per centre: weight, l, a, b. They are cleared each round, or earlier
        // assignments would pull on the new means.
        std::fill(sums.begin(), sums.end(), 0.0);
        for (const auto& entry : entries) {
            size_t best = 0;
            float bestDistance = std::numeric_limits<float>::max();
            for (size_t c = 0; c < centres.size(); ++c) {
                const float distance = OklabDistanceSquared(entry.colour, centres[c]);
                // The strict comparison gives a tie to the lower index, so the assignment is
                // repeatable.
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = c;
                }
            }
            sums[best * 4] += entry.weight;
            sums[best * 4 + 1] += entry.weight * entry.colour.l;
            sums[best * 4 + 2] += entry.weight * entry.colour.a;
            sums[best * 4 + 3] += entry.weight * entry.colour.b;
        }
        for (size_t c = 0; c < centres.size(); ++c) {
            const double weight = sums[c * 4];
            if (weight > 0)
                centres[c] = {float(sums[c * 4 + 1] / weight), float(sums[c * 4 + 2] / weight),
                              float(sums[c * 4 + 3] / weight)};
        }
    }
    // Centres become bytes only now, so rounding does not disturb the refinement. Centres that
    // round to the same RGB value are kept as separate entries.
    for (size_t c = 0; c < centres.size(); ++c) {
        BYTE red, green, blue;
        OklabToRgb(centres[c], &red, &green, &blue);
        palette[c] = RGBQUAD{blue, green, red, 0};
    }
    return int(centres.size());
}

// Converts the palette once; later changes to the caller's array are not seen. The cache keys
// start at a value no 24-bit colour can equal, so each slot begins as a miss.
CPaletteMapper::CPaletteMapper(const RGBQUAD* palette, int count)
    : m_cacheKeys(kCacheSize, 0xFFFFFFFFu), m_cacheValues(kCacheSize, 0)
{
    for (int i = 0; i < count; ++i)
        m_colours.push_back(RgbToOklab(palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue));
}

void CPaletteMapper::Exclude(int index)
{
    m_excluded = index;
    // Cached answers may name the newly excluded entry, or may have passed over one that is now
    // allowed again. Resetting the keys is enough, as a value is read only after its key matches.
    std::fill(m_cacheKeys.begin(), m_cacheKeys.end(), 0xFFFFFFFFu);
}

int CPaletteMapper::Nearest(BYTE red, BYTE green, BYTE blue)
{
    const uint32_t key = uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
    // A multiplicative hash modulo 2^32 whose top 15 bits pick one of 32768 slots; colour 0x000001
    // goes to slot 20251. Each colour has a single slot, and a colliding one simply replaces it.
    const size_t slot = (key * 2654435761u) >> 17 & (kCacheSize - 1);
    if (m_cacheKeys[slot] == key)
        return m_cacheValues[slot];
    const int index = Search(red, green, blue);
    m_cacheKeys[slot] = key;
    // Stored in 16 bits, so indices must stay below 32768.
    m_cacheValues[slot] = int16_t(index);
    return index;
}

// Compares with every entry but the excluded one; on a tie the lowest index wins. With nothing to
// compare the answer is 0.
int CPaletteMapper::Search(BYTE red, BYTE green, BYTE blue) const
{
    const OklabColour colour = RgbToOklab(red, green, blue);
    int best = 0;
    float bestDistance = std::numeric_limits<float>::max();
    for (int i = 0; i < int(m_colours.size()); ++i) {
        if (i == m_excluded)
            continue;
        const float distance = OklabDistanceSquared(colour, m_colours[size_t(i)]);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}
