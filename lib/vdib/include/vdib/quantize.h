#pragma once
// Palette building for animations: a colour histogram weighted by coverage over any number of
// frames, median cut refined by k-means in the Oklab space, and the nearest-entry search that
// maps pixels onto the result. The exact colours come back when they fit. Everything is
// deterministic: the same histogram gives the same palette.

#include <windef.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

// A perceptual colour: lightness and two opponent axes, about 0..1 and -0.4..0.4.
struct OklabColour
{
    float l;
    float a;
    float b;
};

OklabColour RgbToOklab(BYTE red, BYTE green, BYTE blue);
// Rounded and clamped to 0..255.
void OklabToRgb(const OklabColour& colour, BYTE* red, BYTE* green, BYTE* blue);
// Euclidean distance in Oklab, the unit of the search.
float OklabDistanceSquared(const OklabColour& x, const OklabColour& y);

class CColourHistogram
{
  public:
    // Colours kept one by one up to a limit; beyond it they are summed in 6-bit bins.
    static constexpr size_t kExactLimit = 4096;
    static constexpr size_t kThoroughLimit = 65536;
    explicit CColourHistogram(size_t exactLimit = kExactLimit) : m_exactLimit(exactLimit) {}

    // A pixel of the given weight (its coverage); weight 0 adds nothing.
    void Add(BYTE red, BYTE green, BYTE blue, uint32_t weight);
    // Distinct colours while exact, else the occupied bins.
    size_t GetCount() const;
    bool IsExact() const { return !m_binned; }

    struct Entry
    {
        OklabColour colour;
        double weight;
        uint32_t rgb; // 0xRRGGBB: the exact colour, or the bin's mean
    };
    // Ordered by rgb, so the order does not depend on the order of Add.
    std::vector<Entry> GetEntries() const;

  private:
    void SwitchToBins();

    size_t m_exactLimit;
    bool m_binned = false;
    std::unordered_map<uint32_t, uint64_t> m_exact;
    struct Bin
    {
        uint64_t red = 0, green = 0, blue = 0, weight = 0;
    };
    std::vector<Bin> m_bins;
};

// At most maxColours (1..256) entries into palette (reserved = 0, the rest unchanged); answers
// the count. When the histogram holds at most maxColours exact colours they are the palette,
// ordered by value; an empty histogram gives one black entry.
int BuildQuantizedPalette(const CColourHistogram& histogram, int maxColours, RGBQUAD* palette);

// The nearest entry in Oklab among the first count entries, with a cache of recent colours.
class CPaletteMapper
{
  public:
    CPaletteMapper(const RGBQUAD* palette, int count);
    int Nearest(BYTE red, BYTE green, BYTE blue);
    // Excludes one entry (the transparent one) from every search; -1 for none.
    void Exclude(int index);
    int GetCount() const { return int(m_colours.size()); }

  private:
    int Search(BYTE red, BYTE green, BYTE blue) const;

    std::vector<OklabColour> m_colours;
    int m_excluded = -1;
    static constexpr size_t kCacheSize = 1 << 15;
    std::vector<uint32_t> m_cacheKeys;
    std::vector<int16_t> m_cacheValues;
};
